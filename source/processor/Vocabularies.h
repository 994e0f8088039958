// The fixed vocabularies that tie parameters, voice and editor together by number.
#pragma once

#include <juce_core/juce_core.h>

namespace selvane
{
extern const juce::StringArray kModSourceChoices;      // 17: "off" and the 16 sources
extern const juce::StringArray kModDestinationChoices; // 59: "off" and 58 destinations

struct ModDestinationRow
{
    const char* parameterId;
    int index;
};

// Destinations that a parameter stands for; "amp" (3) and "pitch" (7) have no row.
extern const ModDestinationRow kModDestinations[56];

// Destination index of a parameter ID (exact, case-sensitive); 0 when it is none.
int modDestinationIndexOf (const juce::String& parameterId);
// Parameter ID a destination stands for; empty for "off", "amp", "pitch" and indices out of range.
juce::String modDestinationParameterId (int destination);

struct WaveformInfo
{
    int index;
    const char* id;
    const char* shortLabel;
    const char* displayName;
};

inline constexpr int kNumWaveforms = 10;
extern const WaveformInfo kWaveforms[kNumWaveforms];

// The ten waveform ids in index order: the choices of the three wave parameters.
juce::StringArray waveformChoices();

namespace ModSource
{
    enum : int
    {
        off = 0, velocity, key, modWheel, aftertouch, lfo1, dcwEnv1, dcwEnv2, filterEnv, ampEnv,
        noteRandom, smoothRandom, beatPhase, macro1, macro2, macro3, macro4, count
    };
}

namespace ModDest
{
    enum : int
    {
        off = 0, cutoff, drive, amp, osc1Dcw, osc2Dcw, subLevel, pitch, osc1Level, osc2Level,
        osc2Detune, osc2DetuneHz, osc2Phase, subDcw, resonance, filterEnv, drift, lfo1Rate, lfo1Depth,
        output, noiseLevel, osc1Pw, osc2Pw, pdMorph, reeseBeat, reeseSpread, phaseMix, phaseNotch,
        feedback, mbdLow, mbdMid, mbdHigh, modFxRate, modFxDepth, eqNotchHz,
        osc1DcwAtk, osc1DcwDec, osc1DcwSus, osc1DcwRel, osc2DcwAtk, osc2DcwDec, osc2DcwSus, osc2DcwRel,
        ampAtk, ampDec, ampSus, ampRel, filterAtk, filterDec, filterSus, filterRel,
        macro1, macro2, macro3, macro4, osc1Semi, osc1Fine, osc2Semi, osc2Fine, count
    };
}
} // namespace selvane
