/*
 * Builds one Row for each non-null parameter and stacks the rows, at a fixed height, in a content
 * component scrolled by a viewport. Each row picks its control from the parameter's type: a combo
 * box for a choice, a toggle for a bool, and otherwise a slider over the normalised 0..1 value. A
 * user edit goes to the parameter as a host gesture. A 20 Hz timer pulls the values back into the
 * rows that can be seen, writing them without notification so the controls do not echo them back
 * to the parameter.
 */
#include "ui/ParameterList.h"

namespace selvane::ui
{
namespace
{
// One host gesture per user edit, so the host records it as one automation move.
void setAsGesture (juce::AudioProcessorParameter& p, float normalised)
{
    p.beginChangeGesture();
    p.setValueNotifyingHost (normalised);
    p.endChangeGesture();
}
} // namespace

class ParameterList::Row : public juce::Component
{
public:
    explicit Row (juce::AudioProcessorParameter& p) : parameter (p)
    {
        name.setText (p.getName (64), juce::dontSendNotification);
        name.setJustificationType (juce::Justification::centredRight);
        addAndMakeVisible (name);

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&p))
        {
            // Item IDs start at 1 because ComboBox keeps 0 for no selection; the selected index
            // read below is still 0-based.
            choices.addItemList (choice->choices, 1);
            choices.onChange = [this, choice] {
                const int index = choices.getSelectedItemIndex();
                // The index is -1 when nothing is selected. Comparing with the current choice
                // keeps a reselected item from opening a needless gesture.
                if (index >= 0 && index != choice->getIndex())
                    setAsGesture (parameter, choice->convertTo0to1 ((float) index));
            };
            addAndMakeVisible (choices);
        }
        else if (dynamic_cast<juce::AudioParameterBool*> (&p) != nullptr)
        {
            toggle.onClick = [this] { setAsGesture (parameter, toggle.getToggleState() ? 1.0f : 0.0f); };
            addAndMakeVisible (toggle);
        }
        else
        {
            slider.setSliderStyle (juce::Slider::LinearHorizontal);
            slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 110, kRowHeight - 6);
            // The slider works on the normalised value with interval 0, so it moves freely; the
            // two text functions below show and parse the value in the parameter's own text.
            slider.setRange (0.0, 1.0, 0.0);
            slider.setDoubleClickReturnValue (true, p.getDefaultValue());
            slider.textFromValueFunction = [this] (double v) { return parameter.getText ((float) v, 32); };
            slider.valueFromTextFunction = [this] (const juce::String& text) {
                return (double) parameter.getValueForText (text);
            };
            // A drag is one gesture from start to end, so moves made while the button is down only
            // set the value, and every other change is wrapped as a whole gesture.
            slider.onDragStart = [this] { parameter.beginChangeGesture(); };
            slider.onDragEnd = [this] { parameter.endChangeGesture(); };
            slider.onValueChange = [this] {
                if (slider.isMouseButtonDown())
                    parameter.setValueNotifyingHost ((float) slider.getValue());
                else
                    setAsGesture (parameter, (float) slider.getValue()); // typed, wheel or keys
            };
            addAndMakeVisible (slider);
        }
        refresh();
        slider.updateText(); // the box was made before it knew the parameter's text
    }

    void refresh()
    {
        const float v = parameter.getValue();
        if (slider.isVisible())
        {
            // The slider is skipped while the mouse is down so polling cannot fight a drag. Only
            // the control added in the constructor is visible, so these checks tell which kind the
            // row has.
            if (! slider.isMouseButtonDown() && slider.getValue() != (double) v)
                slider.setValue (v, juce::dontSendNotification);
        }
        else if (toggle.isVisible())
            toggle.setToggleState (v >= 0.5f, juce::dontSendNotification);
        else if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
            if (choices.getSelectedItemIndex() != choice->getIndex())
                choices.setSelectedItemIndex (choice->getIndex(), juce::dontSendNotification);
    }

    void resized() override
    {
        auto area = getLocalBounds().reduced (4, 2);
        // For example, a 600-pixel-wide row is reduced to 592: 180 go to the name and 8 to the
        // gap, leaving 404 for the control, and a combo box is then narrowed to 240.
        name.setBounds (area.removeFromLeft (180));
        area.removeFromLeft (8);
        // All three controls get the area, but only the visible one shows; the combo box is then
        // capped at 240 pixels wide.
        for (juce::Component* c : { (juce::Component*) &slider, (juce::Component*) &choices, (juce::Component*) &toggle })
            c->setBounds (area);
        choices.setBounds (area.withWidth (juce::jmin (area.getWidth(), 240)));
    }

private:
    juce::AudioProcessorParameter& parameter;
    juce::Label name;
    juce::Slider slider;
    juce::ComboBox choices;
    juce::ToggleButton toggle;
};

ParameterList::ParameterList (const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    for (auto* p : parameters)
        if (p != nullptr)
        {
            rows.push_back (std::make_unique<Row> (*p));
            content.addAndMakeVisible (*rows.back());
        }
    // Passing false means the viewport does not delete the content, which is a member of this
    // class.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);
    // Polling every 50 ms is what keeps the rows following automation and preset changes.
    startTimerHz (20);
}

// Defined here because the unique_ptrs need Row to be complete, and it is only incomplete in the
// header.
ParameterList::~ParameterList() = default;

void ParameterList::resized()
{
    viewport.setBounds (getLocalBounds());
    // The width is taken without the vertical scrollbar, so rows never sit under it. The content
    // is rows × 28 pixels tall; ten rows give 280.
    const int width = viewport.getMaximumVisibleWidth();
    content.setSize (width, (int) rows.size() * kRowHeight);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i]->setBounds (0, (int) i * kRowHeight, width, kRowHeight);
}

void ParameterList::timerCallback()
{
    // Only what can be seen needs to follow.
    const auto visible = viewport.getViewArea();
    for (auto& row : rows)
        if (row->getBounds().intersects (visible))
            row->refresh();
}
} // namespace selvane::ui
