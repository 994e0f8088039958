#include "vimbrel/widgets/ModulationTarget.h"

#include "vimbrel/widgets/ParameterBinding.h"

#include "vimbrel/ProductServices.h"
#include "vimbrel/Utf8.h"
#include "vimbrel/theme/Theme.h"
#include "vimbrel/theme/Typography.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vimbrel::widgets
{
namespace modulation
{
int sourceIdOf (const juce::var& description)
{
    if (description.isInt() || description.isInt64())
    {
        const auto id = static_cast<juce::int64> (description);
        return id >= 1 && id <= 7 ? static_cast<int> (id) : 0;
    }
    if (description.isString())
    {
        static const char* names[] { "velocity", "key", "modwheel", "aftertouch", "lfo1", "dcw1Env", "dcw2Env" };
        const auto text = description.toString();
        for (int i = 0; i < 7; ++i)
            if (text == names[i])
                return i + 1;
    }
    return 0;
}

float sanitisedDepth (float depth) noexcept { return std::isfinite (depth) ? juce::jlimit (-1.0f, 1.0f, depth) : 0.0f; }

juce::PopupMenu buildContextMenu (const Hooks& hooks, bool learnActive)
{
    juce::PopupMenu menu;
    bool lastWasSeparator = true; // also "the menu is empty"
    const auto separator = [&] {
        if (! lastWasSeparator)
            menu.addSeparator();
        lastWasSeparator = true;
    };
    const auto add = [&] (int id, const juce::String& text) {
        menu.addItem (id, text);
        lastWasSeparator = false;
    };

    const auto summary = hooks.summaryText();
    if (! hooks.sourceNames.isEmpty() && hooks.modulateFrom)
    {
        juce::PopupMenu sources;
        for (int i = 0; i < hooks.sourceNames.size(); ++i)
            sources.addItem (item::modulateFromFirst + i, hooks.sourceNames[i]);

        if (summary.isNotEmpty())
        {
            menu.addSectionHeader (summary);
            lastWasSeparator = false;
            if (hooks.getDepth && hooks.setDepth)
            {
                const auto colour = hooks.colour ? hooks.colour() : juce::Colours::transparentBlack;
                menu.addCustomItem (item::depthSlider,
                                    std::make_unique<DepthSliderItem> (colour, sanitisedDepth (hooks.getDepth()), hooks.beginDepth,
                                                                       hooks.setDepth, hooks.endDepth),
                                    nullptr, juce::String());
                separator();
            }
            menu.addSubMenu ("Modulate from", sources);
            lastWasSeparator = false;
            if (hooks.remove)
                add (item::removeModulation, "Remove modulation");
            separator();
        }
        else
        {
            menu.addSubMenu ("Modulate from", sources);
            lastWasSeparator = false;
        }
    }

    if (hooks.midiLearn)
        add (item::midiLearn, learnActive ? "Cancel MIDI learn" : "MIDI learn");
    add (item::resetToDefault, "Reset to default");
    add (item::copyValue, "Copy value");
    add (item::pasteValue, "Paste value");
    add (item::enterValue, "Enter value...");
    if (hooks.revealInMatrix)
    {
        separator();
        add (item::revealInMatrix, "Reveal in matrix");
    }
    return menu;
}

std::optional<juce::String> clipboardText()
{
    // JUCE copies the clipboard's bytes into the string unchecked; text that is not strict UTF-8
    // is refused before anything reads it.
    const auto text = juce::SystemClipboard::getTextFromClipboard();
    const auto* raw = text.toRawUTF8();
    if (! isWellFormedUtf8 (raw, std::strlen (raw)))
        return std::nullopt;
    return text;
}

std::optional<double> leadingNumber (const juce::String& input)
{
    const auto text = input.trimStart().substring (0, 64).toStdString();
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    const auto digitsFrom = [&] (size_t from) {
        size_t j = from;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9')
            ++j;
        return j;
    };
    auto end = digitsFrom (i);
    bool anyDigit = end > i;
    if (end < text.size() && text[end] == '.')
    {
        const auto fractionEnd = digitsFrom (end + 1);
        anyDigit = anyDigit || fractionEnd > end + 1;
        end = fractionEnd;
    }
    if (! anyDigit)
        return std::nullopt;
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E'))
    {
        auto e = end + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-'))
            ++e;
        const auto exponentEnd = digitsFrom (e);
        if (exponentEnd - e > 4)
            return std::nullopt;
        if (exponentEnd > e)
            end = exponentEnd;
    }
    const auto value = std::strtod (text.substr (0, end).c_str(), nullptr);
    if (std::isnan (value))
        return std::nullopt;
    return value;
}

std::optional<double> parseTyped (const juce::String& text, const juce::String& parameterId, double minimum, double maximum)
{
    const auto* raw = text.toRawUTF8();
    if (! isWellFormedUtf8 (raw, std::strlen (raw)))
        return std::nullopt;
    if (parameterId.isNotEmpty())
        return product::parseValueTextFor (parameterId, text, minimum, maximum);
    return product::parseValueText (text, minimum, maximum);
}

void setValueAsUserGesture (juce::Slider& slider, const SliderBinding* bound, double value)
{
    if (std::isnan (value))
        return;
    auto target = juce::jlimit (slider.getMinimum(), slider.getMaximum(), value);
    if (const auto interval = slider.getInterval(); interval > 0.0)
        target = juce::jlimit (slider.getMinimum(), slider.getMaximum(),
                               slider.getMinimum() + interval * std::round ((target - slider.getMinimum()) / interval));
    if (bound != nullptr)
    {
        auto& parameter = bound->getParameter();
        if (parameter.convertTo0to1 ((float) target) == parameter.getValue())
            return;
    }
    else if (target == slider.getValue())
        return;
    // JUCE's slider would set the value outside any gesture; the host sees begin, set, end.
    const juce::Slider::ScopedDragNotification gesture (slider);
    slider.setValue (target, juce::sendNotificationSync);
}

std::optional<double> arrowKeyTarget (juce::Slider& slider, const juce::KeyPress& key)
{
    if (key.getModifiers().isAnyModifierKeyDown())
        return std::nullopt;
    int direction = 0;
    if (key == juce::KeyPress::rightKey || key == juce::KeyPress::upKey)
        direction = 1;
    else if (key == juce::KeyPress::leftKey || key == juce::KeyPress::downKey)
        direction = -1;
    if (direction == 0)
        return std::nullopt;
    // 1 % of the travel, not of the raw range: on a skewed range that would jump from 20 Hz to 220 Hz.
    const auto interval = slider.getInterval();
    if (interval > 0.0)
        return slider.getValue() + direction * interval;
    return slider.proportionOfLengthToValue (juce::jlimit (0.0, 1.0, slider.valueToProportionOfLength (slider.getValue()) + direction * 0.01));
}
} // namespace modulation

//==============================================================================
DepthSliderItem::DepthSliderItem (juce::Colour c, float d, std::function<void()> begin, std::function<void (float)> set,
                                  std::function<void()> end)
    : juce::PopupMenu::CustomComponent (false),
      colour (c.isTransparent() ? juce::Colours::white : c),
      depth (modulation::sanitisedDepth (d)),
      beginHook (std::move (begin)),
      setHook (std::move (set)),
      endHook (std::move (end))
{
    setSize (200, 24);
}

DepthSliderItem::~DepthSliderItem()
{
    if (dragging)
    {
        dragging = false;
        if (auto end = endHook)
            end();
    }
}

void DepthSliderItem::mouseDown (const juce::MouseEvent& e)
{
    if (dragging) // a second press before the release: the first gesture ends first
        if (auto end = endHook)
            end();
    dragging = true;
    if (auto begin = beginHook)
        begin();
    setDepthFromX (e.position.x);
}

void DepthSliderItem::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging)
        setDepthFromX (e.position.x);
}

void DepthSliderItem::mouseUp (const juce::MouseEvent&)
{
    if (dragging)
    {
        dragging = false;
        if (auto end = endHook)
            end();
    }
    repaint();
    triggerMenuItem();
}

void DepthSliderItem::setDepthFromX (float x)
{
    const auto half = static_cast<float> (juce::jmax (getWidth() - 16, 0)) * 0.5f;
    const auto value = (x - (8.0f + half)) / juce::jmax (half, 1.0f);
    depth = std::isfinite (value) ? juce::jlimit (-1.0f, 1.0f, value) : 0.0f;
    if (auto set = setHook)
        set (depth);
    repaint();
}

juce::String DepthSliderItem::getDepthText() const
{
    const auto percent = juce::roundToInt (depth * 100.0f);
    return (percent >= 0 ? "+" : "") + juce::String (percent) + "%";
}

void DepthSliderItem::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto white = juce::Colours::white;
    const auto centreY = bounds.getY() + 8.0f + juce::jmax (bounds.getHeight() - 16.0f, 0.0f) * 0.5f;
    const auto trackWidth = juce::jmax (bounds.getWidth() - 16.0f, 0.0f);
    const auto centreX = bounds.getX() + 8.0f + trackWidth * 0.5f;
    const auto thumbX = centreX + depth * trackWidth * 0.5f;

    g.setColour (white.withAlpha (0.18f));
    g.fillRoundedRectangle ({ bounds.getX() + 8.0f, centreY - 1.0f, trackWidth, 2.0f }, 1.0f);
    g.setColour (white.withAlpha (0.35f));
    g.fillRect (juce::Rectangle<float> (centreX - 0.5f, centreY - 4.0f, 1.0f, 8.0f));
    g.setColour (colour.withAlpha (dragging ? 1.0f : 0.85f));
    g.fillRoundedRectangle (juce::Rectangle<float> (juce::jmin (centreX, thumbX), centreY - 2.0f, std::abs (thumbX - centreX), 4.0f), 2.0f);
    g.setColour (colour);
    g.fillEllipse (thumbX - 5.0f, centreY - 5.0f, 10.0f, 10.0f);
    g.setColour (white.withAlpha (0.8f));
    g.setFont (theme::fontFor (theme::text::value));
    g.drawText (getDepthText(), getLocalBounds(), juce::Justification::centredRight, true);
}

void DepthSliderItem::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealWidth = 200;
    idealHeight = 24;
}
} // namespace vimbrel::widgets
