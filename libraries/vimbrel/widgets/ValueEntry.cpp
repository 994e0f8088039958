/*
 * Turns what the user types, pastes or steps with arrow keys into a slider value, and applies it.
 * Outside text is checked as well-formed UTF-8 before any parsing. leadingNumber scans the number
 * prefix by hand and hands only that prefix to strtod. parseTyped passes checked text to the
 * product's parsers, using the per-parameter one when an ID is given. setValueAsUserGesture clamps
 * and snaps a value, then sets it inside a drag notification, and arrowKeyTarget works out where a
 * key would move the slider.
 */
#include "vimbrel/widgets/ValueEntry.h"

#include "vimbrel/ProductServices.h"
#include "vimbrel/Utf8.h"
#include "vimbrel/widgets/ParameterBinding.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vimbrel::widgets::value_entry
{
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
    // Only the first 64 characters after leading blanks are scanned; a longer number is cut short.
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
    // For example, "-12.5e3x" takes sign, "12", ".", "5" and "e3", ending before "x". ".5" counts
    // as a number, but "." or "-" alone does not.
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
        // An exponent of more than four digits, such as "1e99999", gives nothing.
        if (exponentEnd - e > 4)
            return std::nullopt;
        // A bare "e", as in "2e" or "2e+", is left out, so strtod reads just "2".
        if (exponentEnd > e)
            end = exponentEnd;
    }
    // strtod only sees the scanned prefix. A large exponent such as "9e999" gives infinity, which
    // is returned as it is.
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
    // The value is snapped to the interval grid measured from the minimum. For example, with
    // minimum 0, interval 0.5 and value 1.3, the result is 1.5. The second clamp catches rounding
    // past the maximum: with a maximum of 1.2, the 1.5 becomes 1.2.
    auto target = juce::jlimit (slider.getMinimum(), slider.getMaximum(), value);
    if (const auto interval = slider.getInterval(); interval > 0.0)
        target = juce::jlimit (slider.getMinimum(), slider.getMaximum(),
                               slider.getMinimum() + interval * std::round ((target - slider.getMinimum()) / interval));
    if (bound != nullptr)
    {
        auto& parameter = bound->getParameter();
        // The comparison is made in the parameter's 0..1 float form, so a target that falls on the
        // current parameter step sends nothing to the host.
        if (parameter.convertTo0to1 ((float) target) == parameter.getValue())
            return;
    }
    else if (target == slider.getValue())
        return;
    // JUCE's slider would set the value outside any gesture; the host sees begin, set, end.
    const juce::Slider::ScopedDragNotification gesture (slider);
    // A synchronous notification makes the binding's listener write the value while the drag
    // notification is still open, before its destructor ends the gesture.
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
    // The interval step is not clamped here. A caller passing it to setValueAsUserGesture gets it
    // clamped there.
    if (interval > 0.0)
        return slider.getValue() + direction * interval;
    // The step is made in slider proportion and clamped to 0..1. For example, at proportion 0.995,
    // an up key gives 1.0, the maximum.
    return slider.proportionOfLengthToValue (juce::jlimit (0.0, 1.0, slider.valueToProportionOfLength (slider.getValue()) + direction * 0.01));
}
} // namespace vimbrel::widgets::value_entry
