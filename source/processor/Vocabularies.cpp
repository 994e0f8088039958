/*
 * Defines the fixed name tables for modulation sources, modulation destinations and waveforms,
 * plus the rows that tie parameter IDs to destination numbers. A name's position in each choice
 * list is its number, and the two lookups scan the rows in a linear pass to map between a
 * parameter ID and that number.
 */
#include "processor/Vocabularies.h"

namespace selvane
{
// Seventeen names in ModSource order: "off" is 0, and "macro 4" is 16.
const juce::StringArray kModSourceChoices {
    "off", "velocity", "key", "mod wheel", "aftertouch", "lfo 1", "dcw env osc 1", "dcw env osc 2",
    "filter env", "amp env", "note random", "smooth random", "beat phase",
    "macro 1", "macro 2", "macro 3", "macro 4"
};

// The position of each name is its destination number, in ModDest order: "amp" is 3, "pitch" is 7
// and "resonance" is 14.
const juce::StringArray kModDestinationChoices {
    "off", "cutoff", "drive", "amp", "osc1 dcw", "osc2 dcw", "sub level", "pitch", "osc1 level",
    "osc2 level", "osc2 detune", "osc2 detune hz", "osc2 phase", "sub dcw", "resonance", "filter env",
    "drift", "lfo1 rate", "lfo1 depth", "output", "noise level", "osc1 pw", "osc2 pw", "pd morph",
    "reese beat", "reese spread", "phase mix", "phase notch", "feedback", "mbd low", "mbd mid",
    "mbd high", "modfx rate", "modfx depth", "eq notch hz", "osc1 dcw atk", "osc1 dcw dec",
    "osc1 dcw sus", "osc1 dcw rel", "osc2 dcw atk", "osc2 dcw dec", "osc2 dcw sus", "osc2 dcw rel",
    "amp atk", "amp dec", "amp sus", "amp rel", "filter atk", "filter dec", "filter sus", "filter rel",
    "macro 1", "macro 2", "macro 3", "macro 4", "osc1 semi", "osc1 fine", "osc2 semi", "osc2 fine"
};

// Each row pairs a parameter ID with its position in the destination choices. For example,
// "filterReso" maps to 14, which is "resonance". The numbers 0, 3 and 7 have no row, so the array
// holds 56 rows for 58 destinations.
const ModDestinationRow kModDestinations[56] {
    { "filterCutoff", 1 }, { "drive", 2 }, { "osc1DcwDepth", 4 }, { "osc2DcwDepth", 5 },
    { "subLevel", 6 }, { "osc1Level", 8 }, { "osc2Level", 9 }, { "osc2Detune", 10 },
    { "osc2DetuneHz", 11 }, { "osc2PhaseOffset", 12 }, { "subDcwDepth", 13 }, { "filterReso", 14 },
    { "filterEnvAmount", 15 }, { "oscDrift", 16 }, { "lfo1Rate", 17 }, { "lfo1Depth", 18 },
    { "outputGain", 19 }, { "noiseLevel", 20 }, { "osc1PulseWidth", 21 }, { "osc2PulseWidth", 22 },
    { "pdMorphAmount", 23 }, { "reeseBeat", 24 }, { "reeseSpread", 25 }, { "phaseMix", 26 },
    { "phaseNotch", 27 }, { "feedbackAmount", 28 }, { "mbdLowAmount", 29 }, { "mbdMidAmount", 30 },
    { "mbdHighAmount", 31 }, { "modFxRate", 32 }, { "modFxDepth", 33 }, { "postEqNotchHz", 34 },
    { "osc1DcwAttack", 35 }, { "osc1DcwDecay", 36 }, { "osc1DcwSustain", 37 }, { "osc1DcwRelease", 38 },
    { "osc2DcwAttack", 39 }, { "osc2DcwDecay", 40 }, { "osc2DcwSustain", 41 }, { "osc2DcwRelease", 42 },
    { "ampAttack", 43 }, { "ampDecay", 44 }, { "ampSustain", 45 }, { "ampRelease", 46 },
    { "filterAttack", 47 }, { "filterDecay", 48 }, { "filterSustain", 49 }, { "filterRelease", 50 },
    { "macro1Value", 51 }, { "macro2Value", 52 }, { "macro3Value", 53 }, { "macro4Value", 54 },
    { "osc1Semitone", 55 }, { "osc1Fine", 56 }, { "osc2Semitone", 57 }, { "osc2Fine", 58 }
};

// Compares the exact, case-sensitive text and returns the first matching row's number.
int modDestinationIndexOf (const juce::String& parameterId)
{
    for (const auto& row : kModDestinations)
        if (parameterId == row.parameterId)
            return row.index;
    // No match gives 0, which is "off".
    return 0;
}

juce::String modDestinationParameterId (int destination)
{
    // Indices 0, 3 and 7, and anything outside 1..58, match no row.
    for (const auto& row : kModDestinations)
        if (row.index == destination)
            return row.parameterId;
    return {};
}

// Each index equals the row's position in the array.
const WaveformInfo kWaveforms[kNumWaveforms] {
    { 0, "saw", "SAW", "Sawtooth" },
    { 1, "square", "SQR", "Square" },
    { 2, "pulse", "PLS", "Pulse" },
    { 3, "sinepulse", "SPLS", "Short pulse" },
    { 4, "halfsine", "HALF", "Half sine" },
    { 5, "ressaw", "RSAW", "Resonant saw" },
    { 6, "restriangle", "RTRI", "Resonant triangle" },
    { 7, "restrapezoid", "RTRP", "Resonant trapezoid" },
    { 8, "pwm", "PWM", "Pulse-width modulation" },
    { 9, "respulse", "RPLS", "Resonant pulse" },
};

juce::StringArray waveformChoices()
{
    juce::StringArray ids;
    // Rows are added in array order, so a choice's position is the waveform's index.
    for (const auto& w : kWaveforms)
        ids.add (w.id);
    return ids;
}
} // namespace selvane
