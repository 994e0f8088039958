// Unit-aware value texts and typed-value parsing shared by hosts and every widget.
#pragma once

#include <juce_core/juce_core.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <optional>

namespace selvane
{
// The unit a parameter keeps its times in: typed times convert into it.
enum class TimeBase
{
    seconds,
    milliseconds
};

// Milliseconds for parameters whose ID ends with "Ms", seconds otherwise.
TimeBase timeBaseFor (const juce::String& parameterId);

// The texts of times and bit depths, for hosts and cards alike: "5.0 ms", "250 ms", "1.50 s",
// "3.0 s"; "12 bits", "10.5 bits".
juce::String formatMillisecondsText (double milliseconds);
juce::String formatSecondsText (double seconds);
juce::String formatBitsText (double bits);
// Rates: "0.35 Hz", "9.99 Hz", "12.5 Hz" (two places below what shows as 10 Hz, one from there).
juce::String formatRateText (double hz);

// Frequencies: "56.3 Hz", "440 Hz", "2.47 kHz", "12.5 kHz".
juce::String formatFrequencyText (double hz);
// Shares of 0 .. 1 as percentages: "0.5%", "55%", "99.4%", "100%".
juce::String formatShareText (double share);

// Value text of a float parameter, chosen from its ID, display name and range.
juce::String formatParameterValue (const juce::String& parameterId,
                                   const juce::String& displayName,
                                   const juce::NormalisableRange<float>& range,
                                   float value,
                                   int maximumLength);

// Typed text with units ("2.5k", "250 ms", "-3 dB", "50%") to a value clamped into
// [minimum, maximum]; no value when the text is not one finite number and at most one unit
// ("12abc" has none).
std::optional<double> parseValueText (const juce::String& text,
                                      double minimum,
                                      double maximum,
                                      TimeBase timeBase = TimeBase::seconds);

// The same, reading times in the unit of the named parameter.
std::optional<double> parseValueTextFor (const juce::String& parameterId,
                                         const juce::String& text,
                                         double minimum,
                                         double maximum);

// The unit label a float parameter shows beside its value.
juce::String unitLabelFor (const juce::String& parameterId, const juce::NormalisableRange<float>& range);
} // namespace selvane
