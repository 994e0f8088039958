// Values the user types, pastes or steps into a slider-based control, and setting them as one
// host gesture. Text from outside is checked as UTF-8 first; times are read in the bound
// parameter's own unit.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace vimbrel::widgets
{
class SliderBinding;

namespace value_entry
{
// The clipboard's text when its bytes are well-formed UTF-8, else nothing.
std::optional<juce::String> clipboardText();
// The finite number a text starts with (after blanks), else nothing; an exponent of more than
// four digits is refused rather than read. Infinite results clamp later, as any value does.
std::optional<double> leadingNumber (const juce::String&);
// Typed or pasted text read as the processor reads it: in the bound parameter's units when there
// is one ("250 ms" on a millisecond parameter is 250), else with times in seconds; clamped into
// the range. Nothing for text without a finite number or that is not UTF-8.
std::optional<double> parseTyped (const juce::String& text, const juce::String& parameterId, double minimum, double maximum);

// Sets a slider's value for the user as one gesture (begin, set, end reach the host). Nothing
// happens for NaN or when the value would not change; infinities clamp. `bound` is the slider's
// binding when it has one, compared in the parameter's own steps.
void setValueAsUserGesture (juce::Slider&, const SliderBinding* bound, double value);
// The value an arrow key moves a slider to: 1 % of the travel, or one interval on a stepped range;
// nothing for other keys or with modifiers held.
std::optional<double> arrowKeyTarget (juce::Slider&, const juce::KeyPress&);
} // namespace value_entry
} // namespace vimbrel::widgets
