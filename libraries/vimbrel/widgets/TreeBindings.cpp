/*
 * Keeps a slider, a button or a combo box in step with one tree parameter in both directions. Each
 * binding looks the parameter up once. When no parameter has that ID, the constructor returns
 * before it registers a listener or creates a ParameterBinding, so no callback ever runs.
 * Parameter changes reach the control through the ParameterBinding callback, which calls follow()
 * to show the value. User edits go back through the same ParameterBinding's gesture calls. The
 * ignoreCallbacks flags keep the notifications that follow() itself causes from being written back
 * to the parameter.
 */
#include "vimbrel/widgets/TreeBindings.h"

namespace vimbrel::widgets
{
TreeSliderBinding::TreeSliderBinding (juce::AudioProcessorValueTreeState& state, const juce::String& id, juce::Slider& s)
    : slider (s), parameterId (id), parameter (state.getParameter (id))
{
    if (parameter == nullptr)
        return;

    // The parameter's own mapping, steps and skew, as JUCE's slider attachment sets them.
    const auto range = parameter->getNormalisableRange();
    auto* p = parameter;
    // The ends come from the parameter's range. Mapping to and from 0..1 goes through the
    // parameter itself, so the slider's range depends on that parameter staying alive while the
    // slider uses it. Snapping uses a copy of the range.
    juce::NormalisableRange<double> sliderRange {
        static_cast<double> (range.start), static_cast<double> (range.end),
        [p] (double, double, double normalised) { return static_cast<double> (p->convertFrom0to1 (static_cast<float> (normalised))); },
        [p] (double, double, double value) { return static_cast<double> (p->convertTo0to1 (static_cast<float> (value))); },
        [range] (double, double, double value) { return static_cast<double> (range.snapToLegalValue (static_cast<float> (value))); }
    };
    // The interval and skew fields are copied as well, so the slider's stepping and skew match the
    // parameter.
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange (sliderRange);
    // A double-click goes to the parameter's default value, turned from its 0..1 form into the
    // slider's units.
    slider.setDoubleClickReturnValue (true, static_cast<double> (parameter->convertFrom0to1 (parameter->getDefaultValue())));
    slider.addListener (this);
    binding = std::make_unique<ParameterBinding> (*parameter, [this] (float) { follow(); });
    // This runs after the listener is added, but follow() sets ignoreCallbacks, so showing the
    // starting value writes nothing back.
    follow();
}

TreeSliderBinding::~TreeSliderBinding()
{
    if (parameter == nullptr)
        return;
    slider.removeListener (this);
    if (gestureOpen) // the slider is going away mid-drag: the host still gets its end
        binding->endGesture();
    binding.reset();
}

void TreeSliderBinding::follow()
{
    // A synchronous notification makes sliderValueChanged run inside this scope, where it sees the
    // flag set. An asynchronous one would arrive after the flag is restored and would be written
    // back to the parameter as a user edit.
    const juce::ScopedValueSetter<bool> ignoring (ignoreCallbacks, true);
    slider.setValue (static_cast<double> (parameter->convertFrom0to1 (parameter->getValue())), juce::sendNotificationSync);
}

void TreeSliderBinding::sliderValueChanged (juce::Slider*)
{
    if (ignoreCallbacks)
        return;
    const auto value = static_cast<float> (slider.getValue());
    if (! dragActive)
    {
        // A change outside a drag (typed value, key, double-click) becomes its own begin, set and
        // end.
        binding->setValueAsCompleteGesture (value);
        return;
    }
    // The comparison is made in the parameter's 0..1 form, so a drag step that lands on the same
    // parameter value is dropped.
    if (parameter->convertTo0to1 (value) == parameter->getValue())
        return;
    if (! gestureOpen) // opened by the first change, so a click that moves nothing tells the host nothing
    {
        gestureOpen = true;
        binding->beginGesture();
    }
    // Outrun by a host's replacement, the drag writes nothing and the slider shows the new value.
    if (binding->isGestureOutrun())
        follow();
    else
        binding->setValueAsPartOfGesture (value);
}

// This only marks the drag. The gesture opens on the first change that actually moves the
// parameter.
void TreeSliderBinding::sliderDragStarted (juce::Slider*) { dragActive = true; }

void TreeSliderBinding::sliderDragEnded (juce::Slider*)
{
    dragActive = false;
    // If a drag moved nothing, no begin was sent, so no end is sent either.
    if (! gestureOpen)
        return;
    gestureOpen = false;
    binding->endGesture();
}

TreeButtonBinding::TreeButtonBinding (juce::AudioProcessorValueTreeState& state, const juce::String& id, juce::Button& b)
    : button (b), parameter (state.getParameter (id))
{
    if (parameter == nullptr)
        return;
    button.addListener (this);
    binding = std::make_unique<ParameterBinding> (*parameter, [this] (float) { follow(); });
    follow();
}

TreeButtonBinding::~TreeButtonBinding()
{
    // The binding is destroyed first, so no parameter change calls follow() while the listener is
    // being removed.
    binding.reset();
    if (parameter != nullptr)
        button.removeListener (this);
}

void TreeButtonBinding::follow()
{
    // The threshold is on the normalised value: 0.49 shows as off and 0.5 as on. The toggle is set
    // without a notification, so buttonClicked does not fire, and repaint shows the new state.
    button.setToggleState (parameter->getValue() >= 0.5f, juce::dontSendNotification);
    button.repaint();
}

void TreeButtonBinding::buttonClicked (juce::Button*)
{
    // The state after the click is written as normalised 1 or 0, turned into the parameter's own
    // value.
    binding->setValueAsCompleteGesture (parameter->convertFrom0to1 (button.getToggleState() ? 1.0f : 0.0f));
}

TreeComboBoxBinding::TreeComboBoxBinding (juce::AudioProcessorValueTreeState& state, const juce::String& id, juce::ComboBox& b)
    : box (b), parameter (state.getParameter (id))
{
    if (parameter == nullptr)
        return;
    box.addListener (this);
    binding = std::make_unique<ParameterBinding> (*parameter, [this] (float) { follow(); });
    follow();
}

TreeComboBoxBinding::~TreeComboBoxBinding()
{
    binding.reset();
    if (parameter != nullptr)
        box.removeListener (this);
}

int TreeComboBoxBinding::indexOfParameter() const
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        return choice->getIndex();
    // The normalised value is spread over the items. For example, 0.5 with 5 items gives round(0.5
    // × 4) = 2. With no items, or with one, the result is 0.
    return juce::roundToInt (parameter->getValue() * static_cast<float> (juce::jmax (0, box.getNumItems() - 1)));
}

void TreeComboBoxBinding::follow()
{
    // follow() is public, so it checks the parameter itself rather than relying on the
    // constructor.
    if (parameter == nullptr)
        return;
    const int index = indexOfParameter();
    // An index the box has no item for yet (for example, before its items are added) is left
    // unshown until follow() is called again.
    if (index == box.getSelectedItemIndex() || index >= box.getNumItems())
        return;
    const juce::ScopedValueSetter<bool> ignoring (ignoreCallbacks, true);
    box.setSelectedItemIndex (index, juce::dontSendNotification);
}

void TreeComboBoxBinding::comboBoxChanged (juce::ComboBox*)
{
    if (ignoreCallbacks)
        return;
    const int index = box.getSelectedItemIndex();
    if (index < 0 || index == indexOfParameter())
        return;
    if (dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr)
    {
        // A choice parameter's plain value is its index, so the index is written as is.
        binding->setValueAsCompleteGesture (static_cast<float> (index));
        return;
    }
    const int items = box.getNumItems();
    // For example, index 3 of 5 items gives 3/4 = 0.75, turned into the parameter's value. A box
    // with a single item writes 0.
    binding->setValueAsCompleteGesture (parameter->convertFrom0to1 (items > 1 ? static_cast<float> (index) / static_cast<float> (items - 1) : 0.0f));
}
} // namespace vimbrel::widgets
