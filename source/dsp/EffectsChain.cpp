#include "dsp/EffectsChain.h"

#include "dsp/SampleGuards.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace selvane::dsp
{
namespace
{
constexpr int kMinimumMonoChunk = 64;
constexpr float kMatchTolerance = 1.0e-6f;

float read (const std::atomic<float>* cell, float fallback) noexcept
{
    if (cell == nullptr)
        return fallback;
    const float v = cell->load (std::memory_order_relaxed);
    return std::isfinite (v) ? v : fallback;
}

bool isOn (const std::atomic<float>* cell, bool fallback) noexcept
{
    return read (cell, fallback ? 1.0f : 0.0f) > 0.5f;
}
} // namespace

void EffectsChain::bindParameters (const VoiceParameterSource& source)
{
    auto bind = [&source] (const char* id) { return source.getRawValue (id); };
    cells.delayEnable = bind ("delayEnable");
    cells.delayPingPong = bind ("delayPingPong");
    cells.delayTimeMs = bind ("delayTimeMs");
    cells.delayFeedback = bind ("delayFeedback");
    cells.delayTone = bind ("delayTone");
    cells.delayMix = bind ("delayMix");
    cells.reverbEnable = bind ("reverbEnable");
    cells.reverbPredelayMs = bind ("reverbPredelayMs");
    cells.reverbBandwidth = bind ("reverbBandwidth");
    cells.reverbDecay = bind ("reverbDecay");
    cells.reverbDamping = bind ("reverbDamping");
    cells.reverbMix = bind ("reverbMix");
    cells.crushEnable = bind ("crushEnable");
    cells.crushBits = bind ("crushBits");
    cells.crushRateHz = bind ("crushRateHz");
    cells.crushJitter = bind ("crushJitter");
    cells.crushDither = bind ("crushDither");
    cells.crushMix = bind ("crushMix");
    cells.outputGain = bind ("outputGain");
    cells.limiterEnable = bind ("limiterEnable");
    cells.limiterCeilingDb = bind ("limiterCeilingDb");
    cells.limiterReleaseMs = bind ("limiterReleaseMs");
    parameterWatch.follow (source);
    settingsTaken = false;
}

void EffectsChain::prepare (double rate, int maximumBlockSize)
{
    sampleRate = rate > 0.0 ? rate : 44100.0;
    // The blocks take the current settings first, so that they start there without a glide.
    updateParameters();
    delay.prepare (sampleRate);
    reverb.prepare (sampleRate);
    crusher.prepare (sampleRate);
    limiter.prepare (sampleRate);
    outputGain.prepare (sampleRate, kGainRampSeconds);
    switchFade.prepare (sampleRate, kSwitchFadeSeconds);
    switchFade.snap (1.0f);
    monoFold.prepare (sampleRate, kMonoFoldFadeSeconds);
    monoFold.snap (0.0f);
    const auto chunk = static_cast<size_t> (std::max (kMinimumMonoChunk, maximumBlockSize));
    monoLeft.assign (chunk, 0.0f);
    monoRight.assign (chunk, 0.0f);
    outputGain.snap (outputGain.getTarget());
    settingsTaken = false; // the delay times in samples follow the new rate
}

void EffectsChain::reset() noexcept
{
    delay.clear();
    reverb.clear();
    crusher.reset();
    limiter.reset();
    monoFold.snap (0.0f);
    switchFade.snap (1.0f);
    settingsHeld = false;
    settingsTaken = false;
}

void EffectsChain::clearTailsAfterSwitch() noexcept
{
    // The limiter keeps its gain: what it delays was faded already.
    delay.clear();
    reverb.clear();
    crusher.reset();
    switchFade.snap (1.0f);
    settingsHeld = false;
    settingsTaken = false;
}

std::array<float, EffectsChain::kNumCells> EffectsChain::readCells() const noexcept
{
    const std::atomic<float>* const all[kNumCells] {
        cells.delayEnable, cells.delayPingPong, cells.delayTimeMs, cells.delayFeedback, cells.delayTone,
        cells.delayMix, cells.reverbEnable, cells.reverbPredelayMs, cells.reverbBandwidth, cells.reverbDecay,
        cells.reverbDamping, cells.reverbMix, cells.crushEnable, cells.crushBits, cells.crushRateHz,
        cells.crushJitter, cells.crushDither, cells.crushMix, cells.outputGain, cells.limiterEnable,
        cells.limiterCeilingDb, cells.limiterReleaseMs,
    };
    std::array<float, kNumCells> values;
    for (size_t i = 0; i < kNumCells; ++i)
        values[i] = all[i] != nullptr ? all[i]->load (std::memory_order_relaxed) : 0.0f;
    return values;
}

void EffectsChain::updateParameters() noexcept
{
    // Every setter below does nothing when given what it was given before: with no cell changed
    // since the last block (bit for bit, so a damaged value is no exception), they are passed by.
    if (settingsHeld || (! parameterWatch.changed() && settingsTaken))
        return;
    const auto values = readCells();
    if (settingsTaken && std::memcmp (values.data(), takenCells.data(), sizeof (values)) == 0)
        return;
    takenCells = values;
    settingsTaken = true;

    delay.setEnabled (isOn (cells.delayEnable, false));
    delay.setPingPong (isOn (cells.delayPingPong, false));
    delay.setTimeSeconds (read (cells.delayTimeMs, 250.0f) * 0.001f);
    delay.setFeedback (read (cells.delayFeedback, 0.4f));
    delay.setTone (read (cells.delayTone, 6000.0f));
    delay.setMix (read (cells.delayMix, 0.3f));

    reverb.setEnabled (isOn (cells.reverbEnable, false));
    reverb.setPredelaySeconds (read (cells.reverbPredelayMs, 10.0f) * 0.001f);
    reverb.setBandwidth (read (cells.reverbBandwidth, 0.7f));
    reverb.setDecay (read (cells.reverbDecay, 0.6f));
    reverb.setDamping (read (cells.reverbDamping, 0.4f));
    reverb.setMix (read (cells.reverbMix, 0.25f));

    crusher.setEnabled (isOn (cells.crushEnable, false));
    crusher.setBits (read (cells.crushBits, 12.0f));
    crusher.setRateHz (read (cells.crushRateHz, 22050.0f));
    crusher.setJitter (read (cells.crushJitter, 0.0f));
    crusher.setDither (isOn (cells.crushDither, false));
    crusher.setMix (read (cells.crushMix, 0.5f));

    const float db = read (cells.outputGain, kUnboundOutputGainDb);
    outputGain.setTarget (db <= kSilenceDb ? 0.0f : std::pow (10.0f, std::min (db, 24.0f) / 20.0f));

    limiter.setEnabled (isOn (cells.limiterEnable, true));
    limiter.setCeilingDb (read (cells.limiterCeilingDb, PeakLimiter::kDefaultCeilingDb));
    limiter.setReleaseMs (read (cells.limiterReleaseMs, PeakLimiter::kDefaultReleaseMs));
}

StateCensus EffectsChain::tailCensus() const noexcept
{
    auto c = delay.census();
    c += reverb.census();
    return c;
}

bool EffectsChain::samplesMatch (float a, float b) noexcept
{
    const float scale = std::max (1.0f, std::max (std::abs (a), std::abs (b)));
    return std::abs (a - b) <= kMatchTolerance * scale;
}

void EffectsChain::processBlock (float* left, float* right, int n, Running running) noexcept
{
    const bool switching = ! switchFade.isAtRest (1.0f);
    const bool steadyGain = ! outputGain.isRamping() && ! switching;
    const float g = outputGain.getCurrent();
    const auto applyGain = [left, right, n, g] {
        for (int i = 0; i < n; ++i)
        {
            left[i] *= g;
            right[i] *= g;
        }
    };

    // What reaches the lines and the limiter must be finite, or it would circulate there for
    // ever. Written as a select on every sample, so the loop runs a vector's width at a time.
    constexpr float kLargest = std::numeric_limits<float>::max();
    for (int i = 0; i < n; ++i)
    {
        left[i] = std::abs (left[i]) <= kLargest ? left[i] : 0.0f;
        right[i] = std::abs (right[i]) <= kLargest ? right[i] : 0.0f;
    }

    // Each block takes the whole stretch in turn: none feeds back into one before it.
    if (running.delay)
        delay.processBlock (left, right, n);
    if (running.reverb)
        reverb.processBlock (left, right, n);
    if (running.crusher)
        crusher.processBlock (left, right, n);

    if (steadyGain)
        applyGain();
    else
        for (int i = 0; i < n; ++i)
        {
            const float gain = switching ? outputGain.next() * switchFade.next() : outputGain.next();
            left[i] *= gain;
            right[i] *= gain;
        }
    // On or off, the limiter delays by its look-ahead, so the latency the host knows holds.
    limiter.processBlock (left, right, n);
    for (int i = 0; i < n; ++i)
    {
        left[i] = isFiniteSample (left[i]) ? left[i] : 0.0f;
        right[i] = isFiniteSample (right[i]) ? right[i] : 0.0f;
    }
}

void EffectsChain::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (numChannels < 1 || numSamples < 1)
        return;

    // Blocks that are off with nothing fading or ringing are passed by for the whole block.
    const Running running { ! delay.isResting(), ! reverb.isResting(), ! crusher.isResting() };
    if (! running.delay)
        delay.rest();

    // Silence into resting blocks and a limiter at rest comes out as silence: an idle instance
    // costs next to nothing.
    if (buffer.hasBeenCleared() && ! running.delay && ! running.reverb && ! running.crusher && limiter.isSilent()
        && monoFold.isAtRest (0.0f))
    {
        outputGain.skip (numSamples);
        switchFade.skip (numSamples);
        return;
    }

    if (numChannels == 1)
    {
        processMono (buffer.getWritePointer (0), numSamples, running);
        return;
    }

    processBlock (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples, running);
}

void EffectsChain::processMono (float* samples, int numSamples, Running running) noexcept
{
    // Whether the effects left the two sides equal is decided once per chunk, not per
    // sample: switching the fold sample by sample would crackle. A change of decision
    // glides over 5 ms.
    const int chunkSize = static_cast<int> (monoLeft.size());
    if (chunkSize < 1)
        return;

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int n = std::min (chunkSize, numSamples - start);
        std::copy_n (samples + start, n, monoLeft.data());
        std::copy_n (samples + start, n, monoRight.data());
        processBlock (monoLeft.data(), monoRight.data(), n, running);
        bool sidesMatch = true;
        for (int i = 0; i < n; ++i)
            sidesMatch = sidesMatch && samplesMatch (monoLeft[static_cast<size_t> (i)], monoRight[static_cast<size_t> (i)]);

        monoFold.setTarget (sidesMatch ? 0.0f : 1.0f);
        for (int i = 0; i < n; ++i)
        {
            const float l = monoLeft[static_cast<size_t> (i)];
            const float sum = (l + monoRight[static_cast<size_t> (i)]) * kMonoFoldGain;
            const float fold = monoFold.next();
            samples[start + i] = fold <= 0.0f ? l : (fold >= 1.0f ? sum : l + (sum - l) * fold);
        }
    }
}
} // namespace selvane::dsp
