// The cards' shared knob makers, value formats (time, rate, frequency, decibels, percent) and label setup.
#include "ui/widgets/common/CardKit.h"
#include "processor/ValueText.h"
#include "processor/Vocabularies.h"
#include "ui/matrix/ModulationWiring.h"
#include "ui/shell/Header.h"
#include "ui/theme/Palette.h"
#include "vimbrel/widgets/FloatCompare.h"

#include <cmath>

namespace selvane::ui::widgets
{
namespace
{
// Rounds halves to the even neighbour before converting: 2.5 gives "2" and 3.5 gives "4".
juce::String wholeNumber (double value) { return juce::String (static_cast<juce::int64> (roundHalfEven (value))); }

struct DetentGroup
{
    // Every parameter ID listed gets this detent; its three numbers are passed to the knob as they
    // stand.
    std::initializer_list<const char*> ids;
    vimbrel::widgets::Knob::Detent detent;
};

// Tested in order; an ID in none of them has no detent.
const DetentGroup kDetentGroups[] {
    { { "outputGain", "osc1Level", "osc2Level", "driveGain", "postEqTilt", "filterEnvAmount", "limiterCeilingDb" }, { 0.0, 0.5, 0.82 } },
    { { "osc1Semitone", "osc2Semitone", "subSemitone" }, { 0.0, 0.5, 0.82 } },
    { { "osc1Fine", "osc2Fine", "subFine", "osc2Detune" }, { 0.0, 1.25, 0.82 } },
    { { "osc2PhaseOffset", "lfo1Phase" }, { 0.0, 3.0, 0.78 } },
    { { "osc2DetuneHz" }, { 0.0, 0.35, 0.82 } },
    { { "driveMix", "mbdMix", "modFxMix", "delayMix", "reverbMix", "crushMix", "phaseMix" }, { 0.5, 0.04, 0.76 } },
};
} // namespace

std::unique_ptr<vimbrel::widgets::Knob> makeCardKnob (const juce::String& label, ValueFormatter formatter)
{
    return makeCompactCardKnob (label, std::move (formatter), 0, false, false);
}

std::unique_ptr<vimbrel::widgets::Knob> makeCompactCardKnob (const juce::String& label, ValueFormatter formatter, int sizeClass,
                                                             bool bipolar, bool modulated)
{
    auto knob = std::make_unique<vimbrel::widgets::Knob> (sizeClass, bipolar, modulated);
    knob->setLabel (label);
    // An empty formatter leaves the knob's own value text in place.
    if (formatter)
        knob->setValueFormatter (std::move (formatter));
    return knob;
}

std::vector<vimbrel::widgets::Knob::Detent> knobDetentsFor (const juce::String& parameterId)
{
    // The first group that lists the ID wins, and the result holds at most one detent. An ID
    // listed twice takes the earlier group's detent.
    for (const auto& group : kDetentGroups)
        for (const auto* id : group.ids)
            if (parameterId == id)
                return { group.detent };
    return {};
}

double roundHalfEven (double value) noexcept
{
    // NaN and the infinities give 0, so callers that convert to an integer get a finite value.
    if (! std::isfinite (value))
        return 0.0;
    return std::nearbyint (value); // the default rounding mode sends halves to the even neighbour
}

juce::String formatPercent (double value, int style)
{
    const auto text = formatShareText (vimbrel::finiteOr (value));
    // Style 1 replaces the text's last character with a space and a percent sign; any other style
    // keeps the text as given.
    return style == 1 ? text.dropLastCharacters (1) + " %" : text;
}

juce::String formatFrequency (double hz) { return formatFrequencyText (vimbrel::finiteOr (hz)); }

juce::String formatRate (double hz) { return formatRateText (vimbrel::finiteOr (hz)); }

juce::String formatTime (double milliseconds) { return formatMillisecondsText (vimbrel::finiteOr (milliseconds)); }

juce::String formatWholeMilliseconds (double ms) { return wholeNumber (vimbrel::finiteOr (ms)) + " ms"; }

juce::String formatDecibels (double db) { return juce::String::formatted ("%.1f dB", vimbrel::finiteOr (db)); }

juce::String formatSignedDecibels (double db)
{
    return formatSigned (db, 1, "dB");
}

juce::String formatSigned (double value, int decimals, const juce::String& unit)
{
    const double scale = std::pow (10.0, juce::jlimit (0, 6, decimals));
    // decimals is clamped to 0..6 for the scale but passed to the formatter unclamped. Rounding
    // can leave minus zero: −0.04 with one decimal rounds to −0.0, which compares equal to 0.0 and
    // is replaced, so the formatter gets plain zero.
    const double rounded = std::round (vimbrel::finiteOr (value) * scale) / scale;
    return formatSignedNumber (rounded == 0.0 ? 0.0 : rounded, decimals, true, false, false) + (unit.isEmpty() ? juce::String() : " " + unit);
}

juce::String formatBits (double bits) { return formatBitsText (vimbrel::finiteOr (bits)); }

juce::String formatTimeUnit (bool spaced, const juce::String& unit) { return spaced ? " " + unit : unit; }

juce::String formatSeconds (double seconds, int decimals, bool spaced, std::optional<double> zeroThreshold)
{
    seconds = vimbrel::finiteOr (seconds);
    // Below the threshold the text is "0 ms" ("0ms" unspaced). Under one second it is whole
    // milliseconds, so 0.4567 gives "457 ms". From one second on it is seconds with the given
    // decimals, negative decimals counting as 0.
    if (zeroThreshold.has_value() && seconds < *zeroThreshold)
        return "0" + formatTimeUnit (spaced, "ms");
    if (seconds < 1.0)
        return juce::String (juce::roundToInt (seconds * 1000.0)) + formatTimeUnit (spaced, "ms");
    return juce::String (seconds, juce::jmax (0, decimals)) + formatTimeUnit (spaced, "s");
}

void wireModulationTarget (vimbrel::widgets::Knob& knob, SelvaneAudioProcessor& processor, const juce::String& parameterId)
{
    matrix::wireKnob (knob, processor, parameterId, modDestinationIndexOf (parameterId));
}

void setupThemedLabel (juce::Label& label, const juce::String& text, const juce::Font& font, juce::Colour colour)
{
    // The token name is stored on the label only when the colour matches one; otherwise any
    // earlier value of the property stays.
    const auto token = tokenNameForColour (colour);
    if (token.isNotEmpty())
        label.getProperties().set ("selvane.theme.label", token);
    label.setText (text, juce::dontSendNotification);
    label.setFont (font);
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (juce::Justification::centredLeft);
    // Clicks and drags pass through the label and its children to whatever lies beneath.
    label.setInterceptsMouseClicks (false, false);
}
} // namespace selvane::ui::widgets
