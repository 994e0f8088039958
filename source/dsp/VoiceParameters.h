// The voice's parameter cells, bound once by ID and read with a fixed default when absent.
#pragma once

#include "dsp/VoiceParameterSource.h"

#include <array>
#include <atomic>
#include <cmath>

namespace selvane::dsp
{
enum class VoiceParam
{
    phaseMode,
    mode,
    detuneMode,
    stereoWidth,
    osc1Wave,
    osc2Wave,
    subWave,
    subMode,
    subOctave,
    subSemitone,
    subFine,
    syncOsc1,
    syncOsc2,
    oscRelation,
    driveMode,
    drivePosition,
    driveAutoMakeup,
    filterModel,
    noiseColour,
    subRouting,
    velToFilterEnv,
    velToDrive,
    osc2PhaseOffset,
    lfo1Retrig,
    glideTime,
    octave,
    osc1Level,
    osc2Level,
    subLevel,
    subDriveSend,
    drive,
    osc2Detune,
    osc2DetuneHz,
    osc1DcwDepth,
    osc2DcwDepth,
    oscDrift,
    subDcwDepth,
    filterCutoff,
    filterReso,
    filterEnvAmount,
    lfo1Rate,
    lfo1Depth,
    lfo1Phase,
    noiseLevel,
    noiseRouting,
    osc1PulseWidth,
    osc2PulseWidth,
    osc1Semitone,
    osc1Fine,
    osc2Semitone,
    osc2Fine,
    driveGain,
    driveMix,
    filterEnabled,
    monoLowEnabled,
    monoLowFreq,
    reeseBeat,
    reeseSpread,
    reeseLock,
    pdMorphAmount,
    phaseMix,
    phaseStereo,
    phaseNotch,
    feedbackAmount,
    feedbackTone,
    feedbackPosition,
    mbdEnable,
    mbdMix,
    mbdLowAmount,
    mbdMidAmount,
    mbdHighAmount,
    mbdLowCross,
    mbdHighCross,
    mbdLowMode,
    mbdMidMode,
    mbdHighMode,
    modFxEnable,
    modFxMode,
    modFxRate,
    modFxDepth,
    modFxFeedback,
    modFxMix,
    postEqEnable,
    postEqTilt,
    postEqNotchHz,
    postEqNotchDepth,
    lfo1Shape,
    lfo1Sync,
    count
};

// Parameter IDs, index-parallel to VoiceParam.
extern const char* const kVoiceParamIds[static_cast<int> (VoiceParam::count)];

// The attack, decay, sustain and release cells of one envelope group.
struct EnvelopeCells
{
    std::atomic<float>* attack = nullptr;
    std::atomic<float>* decay = nullptr;
    std::atomic<float>* sustain = nullptr;
    std::atomic<float>* release = nullptr;
};

enum EnvelopeGroup { ampGroup = 0, filterGroup = 1, dcw1Group = 2, dcw2Group = 3, numEnvelopeGroups = 4 };
// Prefixes of the groups, index-parallel to EnvelopeGroup.
extern const char* const kEnvelopeGroupPrefixes[numEnvelopeGroups];

// A cell's value, or `absent` when the cell is missing or holds no finite number.
inline float readCell (const std::atomic<float>* cell, float absent) noexcept
{
    if (cell == nullptr)
        return absent;
    const float v = cell->load (std::memory_order_relaxed);
    return std::isfinite (v) ? v : absent;
}

struct VoiceParameterCells
{
    void bind (const VoiceParameterSource& source);

    float get (VoiceParam p, float absent) const noexcept { return readCell (cells[static_cast<size_t> (p)], absent); }
    bool isBound (VoiceParam p) const noexcept { return cells[static_cast<size_t> (p)] != nullptr; }

    std::array<std::atomic<float>*, static_cast<size_t> (VoiceParam::count)> cells {};
    std::array<EnvelopeCells, numEnvelopeGroups> envelopes {};
};
} // namespace selvane::dsp
