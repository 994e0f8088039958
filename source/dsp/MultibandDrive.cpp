#include "dsp/MultibandDrive.h"
#include "dsp/CompilerHints.h"

namespace selvane::dsp
{
namespace
{
constexpr float kButterworthQ = 0.70710677f;
}

void MultibandDrive::prepare (double rate) noexcept
{
    sampleRate = rate > 0.0 ? rate : 44100.0;
    lowSplit.prepare (sampleRate);
    highSplit.prepare (sampleRate);
    lowSplit.setFrequency (lowCross);
    highSplit.setFrequency (highCross);
    updateAlignment();
    for (auto& s : shapers)
        s.prepare (sampleRate);
    const int length = static_cast<int> (sampleRate * kFadeSeconds + 0.5);
    levelStep = 1.0f / static_cast<float> (length < 2 ? 1 : length);
    activeLevel = isTargetOn() ? 1.0f : 0.0f;
    reset();
}

void MultibandDrive::updateAlignment() noexcept
{
    lowAlignment = BiquadCoefficients::allPassFromTan (tanOfFrequency (highSplit.getFrequency(), sampleRate), kButterworthQ);
}

void MultibandDrive::reset() noexcept
{
    lowSplit.clear();
    highSplit.clear();
    lowAlignmentState.clear();
    for (auto& s : shapers)
        s.reset();
}

void MultibandDrive::setEnabled (bool shouldBeOn) noexcept
{
    enabled = shouldBeOn;
}

void MultibandDrive::setMix (float value) noexcept
{
    const float m = std::isfinite (value) ? std::clamp (value, 0.0f, 1.0f) : 0.0f;
    // A move of 1e-6 or more, or reaching or leaving exactly 0, which switches the block.
    if (std::abs (m - mix) >= 1.0e-6f || (m == 0.0f) != (mix == 0.0f))
        mix = m;
}

void MultibandDrive::setLowCrossover (float hz) noexcept
{
    if (! std::isfinite (hz))
        return;
    const float f = std::clamp (hz, 20.0f, 2000.0f);
    if (std::abs (f - lowCross) < 1.0e-6f)
        return;
    lowCross = f;
    lowSplit.setFrequency (f);
}

void MultibandDrive::setHighCrossover (float hz) noexcept
{
    if (! std::isfinite (hz))
        return;
    const float f = std::clamp (hz, 200.0f, 20000.0f);
    if (std::abs (f - highCross) < 1.0e-6f)
        return;
    highCross = f;
    const float before = highSplit.getFrequency();
    highSplit.setFrequency (f);
    if (highSplit.getFrequency() != before)
        updateAlignment();
}

void MultibandDrive::setBandDriveDb (int band, float db) noexcept
{
    band = clampBand (band);
    if (std::abs (db - bandDb[band]) < 1.0e-6f)
        return;
    bandDb[band] = db;
    shapers[band].setDriveDb (db);
}

void MultibandDrive::setBandMode (int band, int mode) noexcept
{
    band = clampBand (band);
    if (mode == bandMode[band] && mode == shapers[band].getMode())
        return;
    bandMode[band] = mode;
    shapers[band].requestMode (mode);
}

void MultibandDrive::setBandModeNow (int band, int mode) noexcept
{
    band = clampBand (band);
    bandMode[band] = mode;
    shapers[band].setModeNow (mode);
}

// With the three bands' shapers taken inline.
SELVANE_FLATTEN float MultibandDrive::process (float x) noexcept
{
    const bool on = isTargetOn();
    if (! on && activeLevel <= 0.0f)
        return x;

    float lowBand = 0.0f, rest = 0.0f, midBand = 0.0f, highBand = 0.0f;
    lowSplit.process (x, lowBand, rest);
    highSplit.process (rest, midBand, highBand);
    lowBand = lowAlignmentState.process (lowAlignment, lowBand);

    const float bands = lowBand + midBand + highBand;
    const float shaped = shapers[low].process (lowBand) + shapers[mid].process (midBand) + shapers[high].process (highBand);
    const float wet = bands + (shaped - bands) * mix;

    if (on)
        activeLevel = std::min (1.0f, activeLevel + levelStep);
    else
    {
        activeLevel = std::max (0.0f, activeLevel - levelStep);
        if (activeLevel <= 0.0f)
        {
            reset();
            return x;
        }
    }
    return x + activeLevel * (wet - x);
}
} // namespace selvane::dsp
