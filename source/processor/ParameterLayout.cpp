/*
 * Builds the synth's parameter layout as a flat list of float, choice and bool parameters, each
 * wrapped in a local subclass whose text conversion suits both typing and display.
 * createParameterLayout adds them through addFloat, addChoice and addBool. The order of those
 * calls is the order of the layout, and the total is checked against kNumParameters. Float
 * parameters take their display text and unit label from the shared value-text helpers. When a
 * value is typed, valueShowingAs searches nearby for a value that shows the typed text again.
 */
#include "processor/ParameterLayout.h"
#include "processor/ValueText.h"
#include "processor/Vocabularies.h"

#include <cmath>
#include <cstdlib>

namespace selvane
{
namespace
{
// atoi reads an optional sign and leading digits and gives 0 when there are none, so "3 steps"
// reads as 3 and "on" reads as 0.
int leadingInteger (const juce::String& text) { return std::atoi (text.toRawUTF8()); }

// A maximum of 0 or below leaves the text whole, which is why valueShowingAs passes 0 when it
// compares full texts.
juce::String cutTo (const juce::String& text, int maximumLength)
{
    return (maximumLength > 0 && maximumLength < text.length()) ? text.substring (0, maximumLength) : text;
}

// On/off parameter with "on"/"off" texts.
class B final : public juce::AudioParameterBool
{
public:
    B (const juce::ParameterID& id, const juce::String& nameToUse, bool defaultValue)
        : juce::AudioParameterBool (id, nameToUse, defaultValue,
                                    juce::AudioParameterBoolAttributes()
                                        .withStringFromValueFunction ([] (bool v, int maxLen) { return cutTo (v ? "on" : "off", maxLen); })
                                        .withValueFromStringFunction ([] (const juce::String& text) {
                                            // "on" or "true" in any case, or text starting with a
                                            // nonzero integer such as "1", switches it on.
                                            // Anything else, "off" included, switches it off.
                                            return text.equalsIgnoreCase ("on") || text.equalsIgnoreCase ("true") || leadingInteger (text) != 0;
                                        }))
    {
    }
    ~B() override = default;
};

// Choice parameter with forgiving text lookup.
class C final : public juce::AudioParameterChoice
{
public:
    C (const juce::ParameterID& id, const juce::String& nameToUse, const juce::StringArray& choicesToUse, int defaultIndex)
        : juce::AudioParameterChoice (id, nameToUse, choicesToUse, defaultIndex,
                                      juce::AudioParameterChoiceAttributes()
                                          .withStringFromValueFunction ([choicesToUse] (int index, int maxLen) {
                                              // An empty choice list shows as empty text.
                                              // Otherwise the index is clamped into the list
                                              // before it is shown.
                                              if (choicesToUse.isEmpty())
                                                  return juce::String();
                                              return cutTo (choicesToUse[juce::jlimit (0, choicesToUse.size() - 1, index)], maxLen);
                                          })
                                          .withValueFromStringFunction ([choicesToUse] (const juce::String& text) {
                                              // Typed text is first matched against the choice
                                              // names, ignoring case and surrounding spaces.
                                              const auto trimmed = text.trim();
                                              for (int i = 0; i < choicesToUse.size(); ++i)
                                                  if (choicesToUse[i].equalsIgnoreCase (trimmed))
                                                      return i;
                                              // When no name matches, a leading integer is read as
                                              // an index. Negative values give 0 and large values
                                              // give the last choice, so with five choices "9"
                                              // picks index 4.
                                              const int n = leadingInteger (trimmed);
                                              if (n < 0)
                                                  return 0;
                                              return juce::jmin (n, choicesToUse.size() < 2 ? 0 : choicesToUse.size() - 1);
                                          }))
    {
    }
    ~C() override = default;
};

juce::AudioParameterFloatAttributes floatAttrsFor (const juce::String& id, const juce::String& name,
                                                   const juce::NormalisableRange<float>& range)
{
    auto attrs = juce::AudioParameterFloatAttributes();
    // Only outputGain gets the host's output-gain category, and only the macro values are marked
    // as meta parameters.
    if (id == "outputGain")
        attrs = attrs.withCategory (juce::AudioProcessorParameter::outputGain);
    if (id.startsWith ("macro") && id.endsWith ("Value"))
        attrs = attrs.withMeta (true);
    attrs = attrs.withLabel (unitLabelFor (id, range));
    // The id, name and range are captured by value, so the display text of each float follows the
    // unit rules for its own id and range.
    attrs = attrs.withStringFromValueFunction ([id, name, range] (float v, int maxLen) {
        return formatParameterValue (id, name, range, v, maxLen);
    });
    return attrs;
}

// The value for a typed text that shows again as exactly that text, where there is one near
// the number read. A text can show a value more finely than a skewed range holds it in single
// precision; the value then lands a step beside the number and shows as a neighbouring text.
// Both ways a host goes are checked: the normalised value, and the plain value taken through
// the normalised form once more (as a host holding plain values does).
float valueShowingAs (const juce::String& typed, float number, const juce::NormalisableRange<float>& range,
                      const juce::String& id, const juce::String& name)
{
    // The search moves outward from the number's normalised position one representable float at a
    // time, checking both directions up to 16 steps away. It returns the first candidate that
    // shows the typed text. If none does, the number as read is returned.
    constexpr int kMostSteps = 16;
    const auto text = typed.trim();
    const auto shows = [&] (float normalised) {
        return formatParameterValue (id, name, range, range.convertFrom0to1 (normalised), 0) == text;
    };
    // The number is clamped into the range first, so an out-of-range entry starts from the nearer
    // end.
    const float start = range.convertTo0to1 (juce::jlimit (range.start, range.end, number));
    for (int step = 0; step <= kMostSteps; ++step)
    {
        for (const float towards : { 0.0f, 1.0f })
        {
            float normalised = start;
            // std::nextafter moves one representable float towards 0 or 1, so at step k the
            // candidate is k floats below the start and then k floats above it.
            for (int i = 0; i < step; ++i)
                normalised = std::nextafter (normalised, towards);
            const float value = range.convertFrom0to1 (normalised);
            // held is the normalised value the parameter would actually store. Converting the
            // plain value back does not always return the candidate exactly, so the check is made
            // on what is stored.
            const float held = range.convertTo0to1 (value);
            if (shows (held) && shows (range.convertTo0to1 (range.convertFrom0to1 (held))))
                return value;
            // At step 0 both directions give the same candidate, so the upward pass is skipped.
            if (step == 0)
                break;
        }
    }
    return number;
}

// Continuous or stepped number with unit-aware texts. Text that holds no number
// leaves the value where it is instead of jumping to the range's start.
class P final : public juce::AudioParameterFloat
{
public:
    P (const juce::ParameterID& id, const juce::String& nameToUse, juce::NormalisableRange<float> rangeToUse, float defaultValue)
        : juce::AudioParameterFloat (id, nameToUse, rangeToUse, defaultValue,
                                     floatAttrsFor (id.getParamID(), nameToUse, rangeToUse)
                                         .withValueFromStringFunction ([this, paramId = id.getParamID(), nameToUse, rangeToUse] (const juce::String& text) {
                                             // The range bounds are handed to the parser. A parsed
                                             // number is then refined so that it shows as the
                                             // typed text again.
                                             if (auto v = parseValueTextFor (paramId, text, rangeToUse.start, rangeToUse.end))
                                                 return valueShowingAs (text, static_cast<float> (*v), rangeToUse, paramId, nameToUse);
                                             // With no number in the text, get() returns the
                                             // parameter's current plain value, so the value stays
                                             // where it was.
                                             return get();
                                         }))
    {
    }
    ~P() override = default;
};

// Every parameter is version 1 unless addFloat is given another version; only the macro values use
// 2.
juce::ParameterID pid (const juce::String& id, int version = 1) { return { id, version }; }

juce::NormalisableRange<float> linear (float start, float end) { return { start, end }; }
// An interval of 1 with a skew of 1 gives whole-number steps spaced evenly.
juce::NormalisableRange<float> stepped (float start, float end) { return { start, end, 1.0f, 1.0f }; }

void addFloat (ParameterList& p, const juce::String& id, const juce::String& name, juce::NormalisableRange<float> r, float def, int version = 1)
{
    p.push_back (std::make_unique<P> (pid (id, version), name, r, def));
}

void addChoice (ParameterList& p, const juce::String& id, const juce::String& name, const juce::StringArray& choices, int def)
{
    p.push_back (std::make_unique<C> (pid (id), name, choices, def));
}

void addBool (ParameterList& p, const juce::String& id, const juce::String& name, bool def)
{
    p.push_back (std::make_unique<B> (pid (id), name, def));
}

// Default indices into kOctaves pick by position: index 1 is "-1" and index 2 is "0".
const juce::StringArray kOctaves { "-2", "-1", "0", "+1", "+2" };
const juce::StringArray kDivisions { "1/4", "1/4t", "1/8", "1/8t", "1/16", "1/16t", "1/32" };
const juce::StringArray kBandModes { "follow", "soft", "diode", "fold" };

struct MacroTargetDefault
{
    // Index into kModDestinationChoices, the same list the macro target dest choices use.
    int dest;
    float depth;
};

// Destinations and depths of macro targets 1-4; targets 5-8 are off.
constexpr MacroTargetDefault kMacroTargetDefaults[4][4] {
    { { 2, 0.35f }, { 15, 0.25f }, { 14, 0.18f }, { 30, 0.22f } },
    { { 16, 0.4f }, { 18, 0.25f }, { 17, 0.2f }, { 33, 0.22f } },
    { { 1, -0.4f }, { 6, 0.35f }, { 13, 0.2f }, { 29, 0.22f } },
    { { 20, 0.55f }, { 1, 0.18f }, { 4, 0.14f }, { 34, 0.18f } },
};
} // namespace

// JUCE maps a normalised x to a + (b - a) * x^(1/skew). Making x = 0.5 land on the geometric mean
// sqrt(ab) gives skew = log 0.5 / log((sqrt(ab) - a) / (b - a)). For 20..20000 the mean is about
// 632, the ratio is about 0.0307 and the skew about 0.199. A range with an end at 0 or below has
// no geometric mean and keeps the skew of 0.4.
juce::NormalisableRange<float> geometricRange (float a, float b)
{
    float skew = 0.4f;
    if (a > 0.0f && b > 0.0f)
        skew = std::log (0.5f) / std::log ((std::sqrt (a * b) - a) / (b - a));
    return { a, b, 0.0f, skew };
}

// Adds four parameters in the order attack, decay, sustain, release, with ids such as "ampAttack".
// The three times span 0.001 to 8 on a geometric range and sustain spans 0 to 1.
void makeAdsrParameters (ParameterList& p, const juce::String& idPrefix, const juce::String& namePrefix,
                         float attack, float decay, float sustain, float release)
{
    addFloat (p, idPrefix + "Attack", namePrefix + " attack", geometricRange (0.001f, 8.0f), attack);
    addFloat (p, idPrefix + "Decay", namePrefix + " decay", geometricRange (0.001f, 8.0f), decay);
    addFloat (p, idPrefix + "Sustain", namePrefix + " sustain", linear (0.0f, 1.0f), sustain);
    addFloat (p, idPrefix + "Release", namePrefix + " release", geometricRange (0.001f, 8.0f), release);
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    ParameterList p;
    // The reservation matches the count that the assertion at the end expects.
    p.reserve (kNumParameters);
    const auto waves = waveformChoices();
    const auto G = geometricRange;
    const juce::String arrow (juce::CharPointer_UTF8 ("\xe2\x86\x92"));

    addChoice (p, "osc1Wave", "osc 1 wave", waves, 0);
    addFloat (p, "osc1DcwDepth", "osc 1 dcw", linear (0, 1), 0);
    makeAdsrParameters (p, "osc1Dcw", "osc 1 dcw", 0.005f, 0.5f, 0.8f, 0.3f);
    addFloat (p, "osc1Level", "osc 1 level", linear (-90, 6), 0);
    addFloat (p, "osc1PulseWidth", "osc 1 pw", linear (0.05f, 0.95f), 0.5f);
    addFloat (p, "osc1Semitone", "osc 1 semitone", stepped (-24, 24), 0);
    addFloat (p, "osc1Fine", "osc 1 fine", stepped (-50, 50), 0);
    addBool (p, "syncOsc1", "osc 1 sync", false);

    addChoice (p, "osc2Wave", "osc 2 wave", waves, 0);
    addFloat (p, "osc2DcwDepth", "osc 2 dcw", linear (0, 1), 0);
    makeAdsrParameters (p, "osc2Dcw", "osc 2 dcw", 0.005f, 0.5f, 0.8f, 0.3f);
    addFloat (p, "osc2Level", "osc 2 level", linear (-90, 6), -90);
    addFloat (p, "osc2Detune", "osc 2 detune", linear (-100, 100), 0);
    addFloat (p, "osc2DetuneHz", "osc 2 detune hz", linear (-20, 20), 0);
    addChoice (p, "detuneMode", "detune mode", { "ct", "hz" }, 0);
    addFloat (p, "osc2PhaseOffset", "osc 2 phase", linear (-180, 180), 0);
    addFloat (p, "osc2PulseWidth", "osc 2 pw", linear (0.05f, 0.95f), 0.5f);
    addFloat (p, "osc2Semitone", "osc 2 semitone", stepped (-24, 24), 0);
    addFloat (p, "osc2Fine", "osc 2 fine", stepped (-50, 50), 0);
    addBool (p, "syncOsc2", "osc 2 sync", false);
    addChoice (p, "oscRelation", "osc relation", { "free", "edit", "follow" }, 0);
    addFloat (p, "oscDrift", "drift", linear (0, 1), 0);

    addChoice (p, "subMode", "sub mode", { "sine", "pd" }, 0);
    addChoice (p, "subWave", "sub wave", waves, 0);
    addChoice (p, "subOctave", "sub octave", kOctaves, 1);
    addFloat (p, "subSemitone", "sub semitone", stepped (-12, 12), 0);
    addFloat (p, "subFine", "sub fine", stepped (-50, 50), 0);
    addFloat (p, "subDcwDepth", "sub dcw", linear (0, 1), 0);
    addFloat (p, "subLevel", "sub", linear (-120, 0), -90);
    addFloat (p, "subDriveSend", "sub drive send", linear (0, 1), 1);
    addChoice (p, "subRouting", "sub routing", { "drive blend", "clean post" }, 0);

    addFloat (p, "noiseLevel", "noise level", linear (-90, 0), -90);
    addChoice (p, "noiseColour", "noise colour", { "white", "pink", "brown" }, 0);
    addFloat (p, "noiseRouting", "noise routing", linear (0, 1), 0);
    addChoice (p, "mode", "mode", { "mix", "ring" }, 0);

    addFloat (p, "driveMix", "drive mix", linear (0, 1), 1);
    addFloat (p, "drive", "drive", linear (0, 24), 0);
    addFloat (p, "velToDrive", "vel" + arrow + "drive", linear (0, 1), 0);
    addFloat (p, "driveGain", "drive makeup", linear (-12, 24), 0);
    addBool (p, "driveAutoMakeup", "auto makeup", false);
    addChoice (p, "driveMode", "drive mode", { "soft", "diode", "fold" }, 0);
    addChoice (p, "drivePosition", "drive position", { "pre filter", "post filter" }, 0);
    addFloat (p, "feedbackAmount", "feedback", linear (0, 1), 0);
    addFloat (p, "feedbackTone", "feedback tone", G (80, 12000), 2500);
    addChoice (p, "feedbackPosition", "feedback position", { "pre drive", "post filter" }, 0);

    addBool (p, "filterEnabled", "filter enabled", true);
    addFloat (p, "filterCutoff", "cutoff", G (20, 20000), 20000);
    addFloat (p, "filterReso", "resonance", linear (0, 1), 0);
    addFloat (p, "filterEnvAmount", "env amount", linear (-48, 48), 0);
    addFloat (p, "velToFilterEnv", "vel" + arrow + "filter", linear (0, 1), 0);
    addChoice (p, "filterModel", "filter model", { "ladder", "diode", "state", "phase" }, 0);
    addFloat (p, "phaseMix", "phase mix", linear (0, 1), 0.5f);
    addFloat (p, "phaseStereo", "phase stereo", linear (0, 1), 0);
    addFloat (p, "phaseNotch", "phase notch", linear (0, 1), 1);
    makeAdsrParameters (p, "filter", "filter", 0.005f, 0.5f, 0.6f, 0.3f);
    makeAdsrParameters (p, "amp", "amp", 0.005f, 0.1f, 1.0f, 0.2f);

    // glideTime starts at 0, so geometricRange falls back to its fixed skew of 0.4 here.
    addFloat (p, "glideTime", "glide", G (0, 2), 0);
    addBool (p, "legato", "legato", false);
    // Default index 2 is "per". For stereoMode just below, index 1 is "mono".
    addChoice (p, "phaseMode", "phase", { "free", "1st", "per" }, 2);
    addChoice (p, "stereoMode", "stereo", { "wide", "mono" }, 1);
    addFloat (p, "stereoWidth", "stereo width", linear (0, 1), 0);
    // Default index 2 in kOctaves is "0", while subOctave above defaults to index 1, "-1".
    addChoice (p, "octave", "octave", kOctaves, 2);
    addFloat (p, "reeseBeat", "beat", linear (0, 20), 0);
    addFloat (p, "reeseSpread", "spread", linear (0, 1), 0);
    addBool (p, "reeseLock", "lock", false);
    addFloat (p, "pdMorphAmount", "pd morph", linear (0, 1), 0);
    addBool (p, "monoLowEnabled", "mono low", true);
    addFloat (p, "monoLowFreq", "mono low freq", G (40, 300), 120);
    addFloat (p, "outputGain", "output", linear (-60, 6), -6);

    addFloat (p, "lfo1Rate", "lfo 1 rate", G (0.05f, 20), 1);
    addFloat (p, "lfo1Depth", "lfo 1 depth", linear (0, 1), 0);
    addChoice (p, "lfo1Shape", "lfo 1 shape", { "sine", "tri", "sqr", "s&h" }, 0);
    addChoice (p, "lfo1Sync", "lfo 1 sync", { "free", "sync" }, 0);
    addFloat (p, "lfoSyncBpm", "sync bpm", linear (40, 240), 120);
    addFloat (p, "lfo1Phase", "lfo 1 phase", linear (-180, 180), 0);
    addChoice (p, "lfo1Retrig", "lfo 1 retrig", { "free", "retrig" }, 0);

    addBool (p, "mbdEnable", "mb drive on", false);
    addFloat (p, "mbdMix", "mb drive mix", linear (0, 1), 1);
    addFloat (p, "mbdLowAmount", "mb low", linear (0, 24), 0);
    addFloat (p, "mbdMidAmount", "mb mid", linear (0, 24), 0);
    addFloat (p, "mbdHighAmount", "mb high", linear (0, 24), 0);
    addFloat (p, "mbdLowCross", "mb low xover", G (60, 600), 200);
    addFloat (p, "mbdHighCross", "mb high xover", G (800, 8000), 2200);
    addChoice (p, "mbdLowMode", "mb low mode", kBandModes, 0);
    addChoice (p, "mbdMidMode", "mb mid mode", kBandModes, 0);
    addChoice (p, "mbdHighMode", "mb high mode", kBandModes, 0);

    addBool (p, "modFxEnable", "mod fx on", false);
    addChoice (p, "modFxMode", "mod fx mode", { "chorus", "flanger", "phaser" }, 0);
    addFloat (p, "modFxRate", "mod fx rate", G (0.05f, 8), 0.6f);
    addFloat (p, "modFxDepth", "mod fx depth", linear (0, 1), 0.5f);
    addFloat (p, "modFxFeedback", "mod fx fdbk", linear (0, 0.95f), 0);
    addFloat (p, "modFxMix", "mod fx mix", linear (0, 1), 0.5f);

    addBool (p, "postEqEnable", "post eq on", false);
    addFloat (p, "postEqTilt", "tilt", linear (-12, 12), 0);
    addFloat (p, "postEqNotchHz", "notch hz", G (80, 8000), 800);
    addFloat (p, "postEqNotchDepth", "notch depth", linear (0, 1), 0);

    addBool (p, "delayEnable", "delay on", false);
    addChoice (p, "delayPingPong", "delay mode", { "stereo", "ping-pong" }, 0);
    addFloat (p, "delayTimeMs", "delay time", G (1, 1500), 250);
    addFloat (p, "delayFeedback", "delay fdbk", linear (0, 0.95f), 0.4f);
    addFloat (p, "delayTone", "delay tone", G (200, 20000), 6000);
    addFloat (p, "delayMix", "delay mix", linear (0, 1), 0.3f);

    addBool (p, "reverbEnable", "reverb on", false);
    addFloat (p, "reverbPredelayMs", "reverb predelay", linear (0, 200), 10);
    addFloat (p, "reverbBandwidth", "reverb bandwidth", linear (0, 1), 0.7f);
    addFloat (p, "reverbDecay", "reverb decay", linear (0, 0.95f), 0.6f);
    addFloat (p, "reverbDamping", "reverb damping", linear (0, 1), 0.4f);
    addFloat (p, "reverbMix", "reverb mix", linear (0, 1), 0.25f);

    addBool (p, "crushEnable", "crush on", false);
    addFloat (p, "crushBits", "crush bits", linear (4, 16), 12);
    addFloat (p, "crushRateHz", "crush rate", G (100, 96000), 22050);
    addFloat (p, "crushJitter", "crush jitter", linear (0, 1), 0);
    addChoice (p, "crushDither", "crush dither", { "off", "tpdf" }, 0);
    addFloat (p, "crushMix", "crush mix", linear (0, 1), 0.5f);

    addChoice (p, "keyRoot", "key", { "c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b" }, 0);
    addChoice (p, "keyScale", "scale",
               { "chromatic", "major", "minor", "harm minor", "dorian", "phrygian", "lydian", "mixolydian",
                 "locrian", "pent major", "pent minor", "blues" }, 0);
    addChoice (p, "performMode", "perform mode", { "off", "sequencer", "arp" }, 0);
    addChoice (p, "holdReleaseMode", "hold release", { "stop", "finish loop", "latch" }, 0);
    addBool (p, "seqRetrigger", "seq retrigger", false);
    addFloat (p, "patternRoot", "pattern root", stepped (0, 127), 60);
    // Default index 4 of kDivisions is "1/16", and arpRate below uses the same default.
    addChoice (p, "patternSyncDiv", "pattern division", kDivisions, 4);
    addChoice (p, "arpMode", "arp mode", { "up", "down", "up-down", "random", "as played" }, 0);
    addChoice (p, "arpRate", "arp rate", kDivisions, 4);
    addFloat (p, "arpOctaves", "arp octaves", stepped (1, 4), 1);
    addFloat (p, "arpGate", "arp gate", linear (0.05f, 1), 0.5f);
    addFloat (p, "arpSwing", "arp swing", linear (0, 0.75f), 0);

    // The four macro values are the only version-2 parameters in the layout.
    for (int m = 1; m <= 4; ++m)
        addFloat (p, "macro" + juce::String (m) + "Value", "macro " + juce::String (m) + " value", linear (0, 1), 0, 2);

    for (int n = 1; n <= 8; ++n)
    {
        const auto slot = juce::String (n);
        // Slot 1 defaults to the velocity source and every other slot to off.
        addChoice (p, "mod" + slot + "Source", "mod " + slot + " src", kModSourceChoices, n == 1 ? ModSource::velocity : ModSource::off);
        addChoice (p, "matrix" + slot + "Mode", "mod " + slot + " mode", { "up", "down", "bidir", "abs" }, 0);
        addChoice (p, "matrix" + slot + "Curve", "mod " + slot + " curve", { "lin", "exp" }, 0);
        for (int t = 1; t <= 8; ++t)
        {
            const auto target = juce::String (t);
            // Only slot 1's first target defaults to amp at depth 0.5. That gives the default
            // routing of velocity to amp, and every other target starts off at depth 0.
            const bool velocityToAmp = n == 1 && t == 1;
            addChoice (p, "mod" + slot + "Target" + target + "Dest", "mod " + slot + " target " + target + " dst",
                       kModDestinationChoices, velocityToAmp ? ModDest::amp : ModDest::off);
            addFloat (p, "mod" + slot + "Target" + target + "Depth", "mod " + slot + " target " + target + " depth",
                      linear (-1, 1), velocityToAmp ? 0.5f : 0.0f);
        }
    }

    for (int m = 1; m <= 4; ++m)
    {
        const auto macro = juce::String (m);
        for (int t = 1; t <= 8; ++t)
        {
            const auto target = juce::String (t);
            // Targets 1 to 4 take their entry from the table, so macro 2 target 3 defaults to
            // destination index 17 at depth 0.2. Targets 5 to 8 get destination index 0 at depth
            // 0.
            const auto def = t <= 4 ? kMacroTargetDefaults[m - 1][t - 1] : MacroTargetDefault { 0, 0.0f };
            addChoice (p, "macro" + macro + "Target" + target + "Dest", "macro " + macro + " target " + target + " dst",
                       kModDestinationChoices, def.dest);
            addFloat (p, "macro" + macro + "Target" + target + "Depth", "macro " + macro + " target " + target + " depth",
                      linear (-1, 1), def.depth);
        }
    }

    addBool (p, "limiterEnable", "limiter on", true);
    addFloat (p, "limiterCeilingDb", "limiter ceiling", linear (-12, 0), -0.3f);
    addFloat (p, "limiterReleaseMs", "limiter release", linear (10, 500), 80);

    // The number of adds must equal kNumParameters. A mismatch trips this assertion in debug
    // builds.
    jassert (p.size() == kNumParameters);
    // Each unique_ptr is moved from the list into the layout, which then owns the parameters.
    return { p.begin(), p.end() };
}
} // namespace selvane
