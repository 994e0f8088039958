#include "dsp/SynthEngine.h"

#include "dsp/FloatLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace selvane::dsp
{
SynthEngine::SynthEngine (juce::AudioProcessorValueTreeState& tree, const MacroSource* macros)
    : parameterSource (tree), voice (parameterSource, macros)
{
    voice.followProgramSwitch (&programSwitch);
}

void SynthEngine::bindEffectsParameters() { effects.bindParameters (parameterSource); }

void SynthEngine::prepare (double sampleRate, int maximumBlockSize)
{
    voice.prepare (sampleRate, maximumBlockSize);
    effects.prepare (sampleRate, maximumBlockSize);
    scopeTap.reset();
    outputPeakDb.store (kMeterFloorDb, std::memory_order_relaxed);
    gatheredPeak = 0.0f;
    gatheredSamples = 0;
}

void SynthEngine::reset() noexcept
{
    voice.reset();
    effects.reset();
    if (programSwitch.written())
        programSwitch.complete();
    switchFading = false;
    lastBlockPeak = 0.0f;
    scopeTap.reset();
    outputPeakDb.store (kMeterFloorDb, std::memory_order_relaxed);
    gatheredPeak = 0.0f;
    gatheredSamples = 0;
}

void SynthEngine::setPitchBend (int wheelValue) noexcept
{
    const auto v = juce::jlimit (0, 16383, wheelValue);
    voice.setPitchBendSemitones (static_cast<float> (v - 8192) / 8192.0f * 2.0f);
}

void SynthEngine::beginBlock() noexcept
{
    if (switchFading || ! programSwitch.pending())
        return;
    // Nothing to hear: the new program's settings are simply taken, as any edit's would be.
    if (! voice.isAudible() && lastBlockPeak <= kSwitchSilence)
    {
        if (programSwitch.written())
            programSwitch.complete();
        return;
    }
    switchFading = true;
    effects.fadeOutForSwitch();
}

void SynthEngine::finishProgramSwitch() noexcept
{
    const int heldNote = voice.getSoundingNote();
    const float velocity = voice.getNoteState().velocity;
    voice.reset();
    effects.clearTailsAfterSwitch();
    programSwitch.complete();
    switchFading = false;
    if (heldNote >= 0)
        voice.noteOn (heldNote, velocity, false);
}

namespace
{
// The largest magnitude among the block's samples in every channel, in one pass of four lanes
// (a NaN counts as nothing; an infinity is the peak).
float peakMagnitude (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    FloatLanes lanes {};
    float rest = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const float* x = buffer.getReadPointer (ch);
        int k = 0;
        for (; k + 4 <= numSamples; k += 4)
        {
            FloatLanes v;
            std::memcpy (&v, x + k, sizeof v);
            const auto magnitude = reinterpret_cast<FloatLanes> (reinterpret_cast<IntLanes> (v) & 0x7fffffff);
            lanes = magnitude > lanes ? magnitude : lanes;
        }
        for (; k < numSamples; ++k)
            rest = std::max (rest, std::abs (x[k]));
    }
    return std::max ({ lanes[0], lanes[1], lanes[2], lanes[3], rest });
}
} // namespace

float SynthEngine::processOutput (juce::AudioBuffer<float>& buffer, double sampleRate) noexcept
{
    // A program that arrived during the block's render fades what sounds from here on.
    beginBlock();
    effects.holdSettings (programSwitch.pending());
    effects.updateParameters();
    effects.process (buffer);
    scopeTap.write (buffer);
    if (switchFading && effects.isFadedOut() && programSwitch.written())
        finishProgramSwitch();

    const int numSamples = buffer.getNumSamples();
    float blockPeak = 0.0f;
    if (buffer.getNumChannels() > 0 && numSamples > 0 && ! buffer.hasBeenCleared())
        blockPeak = peakMagnitude (buffer, numSamples);
    lastBlockPeak = std::isfinite (blockPeak) ? blockPeak : 0.0f;

    // A host's small blocks would each pay for a logarithm the meter's reader (30 times a second)
    // never sees: they are gathered until kMeterStride samples; a longer block moves it alone.
    if (blockPeak > gatheredPeak && std::isfinite (blockPeak))
        gatheredPeak = blockPeak;
    gatheredSamples += juce::jmax (0, numSamples);
    if (gatheredSamples < kMeterStride)
        return outputPeakDb.load (std::memory_order_relaxed);
    const int meteredSamples = gatheredSamples;
    blockPeak = gatheredPeak;
    gatheredPeak = 0.0f;
    gatheredSamples = 0;

    const float blockLevel = (blockPeak > 0.0f && std::isfinite (blockPeak))
                                 ? juce::jmax (kMeterFloorDb, 20.0f * std::log10 (blockPeak))
                                 : kMeterFloorDb;
    const float fall = sampleRate > 0.0 ? static_cast<float> (meteredSamples * 24.0 / sampleRate) : 1.0f;
    const float previous = outputPeakDb.load (std::memory_order_relaxed);
    const float peak = juce::jmax (kMeterFloorDb, juce::jmax (previous - fall, blockLevel));
    outputPeakDb.store (peak, std::memory_order_relaxed);
    return peak;
}
} // namespace selvane::dsp
