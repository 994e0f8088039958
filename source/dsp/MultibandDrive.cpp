/*
 * Three-band saturator: each sample is split by the low crossover into a low band and a rest, the
 * rest by the high crossover into mid and high, and the low band is then sent through an all-pass
 * at the high split's frequency. Each band drives its own left/right DriveShaper pair. The wet
 * signal blends the recombined bands with the shaped sum by `mix`, and the output fades between
 * input and wet by `activeLevel`, which steps by `levelStep` toward the enabled state. The block
 * path can hold shaper histories for a whole stretch, and when two bands share a curve it runs
 * them side by side in four lanes; PairStream keeps those parts across calls.
 */
#include "dsp/MultibandDrive.h"
#include "dsp/CompilerHints.h"

namespace selvane::dsp
{
namespace
{
// A Q of 1/sqrt(2), the Butterworth value, for the low band's alignment all-pass.
constexpr float kButterworthQ = 0.70710677f;
}

void MultibandDrive::prepare (double rate) noexcept
{
    unpark();
    // A zero or negative rate falls back to 44100, so the filter coefficients and the fade length
    // stay finite.
    sampleRate = rate > 0.0 ? rate : 44100.0;
    lowSplit.prepare (sampleRate);
    highSplit.prepare (sampleRate);
    lowSplit.setFrequency (lowCross);
    highSplit.setFrequency (highCross);
    // The alignment follows the high split's frequency, so it is rebuilt for the new rate.
    updateAlignment();
    for (auto& band : shapers)
        for (auto& s : band)
            s.prepare (sampleRate);
    // The fade length in samples, rounded to the nearest. For example, a 0.01 s fade at 48000 Hz
    // gives 480 samples and a step of 1/480.
    const int length = static_cast<int> (sampleRate * kFadeSeconds + 0.5);
    // Lengths of 0 or 1 give a step of 1, so the fade finishes in one sample and the division
    // never sees zero.
    levelStep = 1.0f / static_cast<float> (length < 2 ? 1 : length);
    // Starting at the target level means that preparing never fades in or out.
    activeLevel = isTargetOn() ? 1.0f : 0.0f;
    reset();
}

void MultibandDrive::updateAlignment() noexcept
{
    // Built from the split's own frequency rather than `highCross`, so the all-pass matches the
    // filter that the mid and high bands actually went through.
    lowAlignment = BiquadCoefficientLanes { BiquadCoefficients::allPassFromTan (tanOfFrequency (highSplit.getFrequency(), sampleRate),
                                                                                  kButterworthQ) };
}

void MultibandDrive::reset() noexcept
{
    unpark();
    lowSplit.clear();
    highSplit.clear();
    lowAlignmentState.clear();
    for (auto& band : shapers)
        for (auto& s : band)
            s.reset();
}

void MultibandDrive::copyLeftToRight() noexcept
{
    unpark();
    lowSplit.copyLane (0, 1);
    highSplit.copyLane (0, 1);
    lowAlignmentState.copyLane (0, 1);
    for (auto& band : shapers)
        band[1] = band[0];
}

void MultibandDrive::updateMakeup (bool autoMakeup, int channels) noexcept
{
    for (auto& band : shapers)
    {
        float target = 1.0f;
        if (autoMakeup && band[0].getDriveDb() > 0.0f)
        {
            float in = 0.0f, out = 0.0f;
            // The band index, taken from the row's offset within `shapers`.
            const int b = static_cast<int> (&band - shapers);
            // Only the first two channels add to the energies, whatever `channels` says.
            for (int ch = 0; ch < std::min (channels, 2); ++ch)
            {
                // A stream's pairs keep their levels in lanes until the drive's other work.
                if (const auto* lanes = parkedHistory (b))
                {
                    // In the four-lane quad, the first pass band holds lanes 0 and 1 and the
                    // second holds lanes 2 and 3.
                    if (lanes == &parked->quad)
                    {
                        in += lanes->inEnergy[ch + (b == parked->second ? 2 : 0)];
                        out += lanes->outEnergy[ch + (b == parked->second ? 2 : 0)];
                    }
                    else
                    {
                        in += lanes->pairInputEnergy (ch);
                        out += lanes->pairOutputEnergy (ch);
                    }
                    continue;
                }
                in += band[ch].inputEnergy();
                out += band[ch].outputEnergy();
            }
            // The makeup is chosen from the summed input and output energies, starting from the
            // current makeup target.
            target = DriveShaper::matchingMakeup (in, out, band[0].getMakeupTarget());
        }
        // Both channels get the same target, so a band with no positive drive, or with auto makeup
        // off, goes back to a gain of 1.
        for (auto& s : band)
            s.setMakeupTarget (target);
    }
}

void MultibandDrive::setEnabled (bool shouldBeOn) noexcept
{
    enabled = shouldBeOn;
}

void MultibandDrive::setMix (float value) noexcept
{
    // A NaN or infinite mix reads as 0, which is dry.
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
    // A change of less than 1e-6 Hz is ignored, which saves a coefficient update.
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
    // The alignment is rebuilt only when the split's frequency really moved, not on every request.
    if (highSplit.getFrequency() != before)
        updateAlignment();
}

void MultibandDrive::setBandDriveDb (int band, float db) noexcept
{
    band = clampBand (band);
    if (std::abs (db - bandDb[band]) < 1.0e-6f)
        return;
    bandDb[band] = db;
    forEachShaper (band, [db] (DriveShaper& s) { s.setDriveDb (db); });
}

void MultibandDrive::setBandMode (int band, int mode) noexcept
{
    band = clampBand (band);
    // Skips the call only when the stored mode and both shapers' current modes already match. A
    // shaper still changing to another mode therefore gets the request again.
    if (mode == bandMode[band] && mode == shapers[band][0].getMode() && mode == shapers[band][1].getMode())
        return;
    bandMode[band] = mode;
    forEachShaper (band, [mode] (DriveShaper& s) { s.requestMode (mode); });
}

void MultibandDrive::setBandModeNow (int band, int mode) noexcept
{
    band = clampBand (band);
    bandMode[band] = mode;
    // Unlike setBandMode, this switches the shapers at once through setModeNow, with no request
    // step.
    forEachShaper (band, [mode] (DriveShaper& s) { s.setModeNow (mode); });
}

float MultibandDrive::process (float x) noexcept
{
    // Mono runs in lane 0 with lane 1 fed silence, and only lane 0 is returned.
    return processLanes<1> (floatLanes (x, 0.0f))[0];
}

SELVANE_FLATTEN void MultibandDrive::processPair (float& left, float& right) noexcept
{
    const FloatLanes y = processLanes<2> (floatLanes (left, right));
    left = y[0];
    right = y[1];
}

SELVANE_FLATTEN FloatLanes MultibandDrive::processPair (FloatLanes x) noexcept
{
    return processLanes<2> (x);
}

SELVANE_FLATTEN void MultibandDrive::processPair (FloatLanes* x, int count) noexcept
{
    unpark();
    const bool on = isTargetOn();
    // Off and fully faded out: the block passes through untouched.
    if (! on && activeLevel <= 0.0f)
        return;
    // Band settings stay through the stretch: the shapers that can share a register keep their
    // history there until its end.
    bool held[3];
    DriveShaper::PairHistory history[3];
    for (int b = 0; b < 3; ++b)
    {
        held[b] = DriveShaper::canRunPaired (shapers[b][0], shapers[b][1]);
        if (held[b])
            history[b] = DriveShaper::takeHistory (shapers[b][0], shapers[b][1]);
    }
    // A held pair runs both channels with one shared history. Otherwise each channel's shaper runs
    // on its own and the upper lanes are 0.
    const auto shape = [&] (int b, FloatLanes band) {
        auto& pair = shapers[b];
        return held[b] ? pair[0].processHeld (history[b], band) : FloatLanes { pair[0].process (band[0]), pair[1].process (band[1]), 0.0f, 0.0f };
    };
    // Every exit path must call this before returning or resetting, or the shapers lose the
    // history that was moved into the locals.
    const auto giveBack = [&] {
        for (int b = 0; b < 3; ++b)
            if (held[b])
                DriveShaper::giveHistory (shapers[b][0], shapers[b][1], history[b]);
    };
    // Switched on (so not fading out within the stretch), with two bands' pairs on the same
    // curve: the bands run in passes, those two pairs side by side in four lanes.
    if (int first, second; on && choosePassBands (held, first, second))
    {
        // Runs in stretches of at most kPassLength, because runPasses keeps its bands in
        // fixed-size stack arrays.
        for (int done = 0; done < count; done += kPassLength)
            runPasses (x + done, std::min (kPassLength, count - done), held, history, first, second);
        giveBack();
        return;
    }
    // The level and mix in locals: the stores to x would otherwise reload them every sample.
    float level = activeLevel;
    const float step = levelStep, wetMix = mix;
    for (int k = 0; k < count; ++k)
    {
        FloatLanes lowBand, rest, midBand, highBand;
        lowSplit.processLanes (x[k], lowBand, rest);
        highSplit.processLanes (rest, midBand, highBand);
        lowBand = lowAlignmentState.process (lowAlignment, lowBand);

        // The dry reference is the recombined bands, not `x`, so at mix 0 the wet signal still
        // carries the splitters' phase.
        const FloatLanes bands = lowBand + midBand + highBand;
        const FloatLanes shaped = shape (low, lowBand) + shape (mid, midBand) + shape (high, highBand);
        // For example, with mix 0.25, bands 0.4 and shaped 0.8 give a wet value of 0.4 + 0.4 *
        // 0.25 = 0.5.
        const FloatLanes wet = bands + (shaped - bands) * wetMix;
        if (on)
            level = std::min (1.0f, level + step);
        else if ((level = std::max (0.0f, level - step)) <= 0.0f)
        {
            // Faded out: reset, and the rest of the stretch passes as it is.
            activeLevel = level;
            // Histories go back before reset, so that reset clears the shapers' own state.
            giveBack();
            reset();
            return;
        }
        // For example, with level 0.5, x 0.2 and wet 0.6, the output is 0.2 + 0.5 * 0.4 = 0.4.
        x[k] = x[k] + level * (wet - x[k]);
    }
    activeLevel = level;
    giveBack();
}

bool MultibandDrive::choosePassBands (const bool* held, int& first, int& second) const noexcept
{
    // Tries the pairs (0,1), (0,2) and (1,2) in that order and takes the first where both bands
    // are held and their curves can share a quad.
    for (first = 0; first < 2; ++first)
        for (second = first + 1; second < 3; ++second)
            if (held[first] && held[second] && DriveShaper::canRunQuad (shapers[first][0], shapers[second][0]))
                return true;
    return false;
}

SELVANE_FLATTEN void MultibandDrive::runPasses (FloatLanes* x, int count, const bool* held, DriveShaper::PairHistory* history,
                                                int first, int second) noexcept
{
    // The splits hear nothing of the shapers: the bands of the whole pass come first.
    FloatLanes bands[3][kPassLength], shaped[3][kPassLength];
    // The splitters do not depend on the shapers, so all bands of the pass are computed before any
    // shaping.
    MultibandSplitter::splitThreeBands (lowSplit, highSplit, lowAlignment, lowAlignmentState, x, bands[low], bands[mid], bands[high], count);

    const auto settings = DriveShaper::quadSettings (shapers[first][0], shapers[second][0]);
    auto quad = DriveShaper::PairHistory::joined (history[first], history[second]);
    // Takes lanes 0 and 1 of `a`, then lanes 0 and 1 of `b`.
    const auto join = [] (FloatLanes a, FloatLanes b) { return __builtin_shufflevector (a, b, 0, 1, 4, 5); };
    // Moves lanes 2 and 3 down to 0 and 1, with zeros above them.
    const auto upper = [] (FloatLanes v) { return __builtin_shufflevector (v, FloatLanes {}, 2, 3, 4, 5); };
    for (int k = 0; k < count; ++k)
    {
        const FloatLanes y = DriveShaper::processQuad (settings, quad, join (bands[first][k], bands[second][k]));
        shaped[first][k] = join (y, FloatLanes {});
        shaped[second][k] = upper (y);
    }
    // The joined history is split back so that each band's pair holds its own history again.
    history[first] = quad.lowerPair();
    history[second] = quad.upperPair();

    // The third band's pair takes two samples at a time in the four lanes.
    const int other = 3 - first - second;
    auto& pair = shapers[other];
    int paired = 0;
    // Two samples go in each call while at least two remain. With an odd count, the last sample
    // falls to the loop below.
    if (held[other])
        for (; paired + 2 <= count; paired += 2)
        {
            const FloatLanes y = pair[0].processHeldTwice (history[other], bands[other][paired], bands[other][paired + 1]);
            shaped[other][paired] = join (y, FloatLanes {});
            shaped[other][paired + 1] = upper (y);
        }
    for (int k = paired; k < count; ++k)
    {
        const FloatLanes band = bands[other][k];
        shaped[other][k] = held[other] ? pair[0].processHeld (history[other], band)
                                       : FloatLanes { pair[0].process (band[0]), pair[1].process (band[1]), 0.0f, 0.0f };
    }

    // Switched on, the level only rises (fadedOutAfterStep (true)); once at 1 it holds there.
    float level = activeLevel;
    const float step = levelStep, wetMix = mix;
    const auto mixIn = [&] (int k, float gain) {
        const FloatLanes bandSum = bands[low][k] + bands[mid][k] + bands[high][k];
        const FloatLanes shapedSum = shaped[low][k] + shaped[mid][k] + shaped[high][k];
        const FloatLanes wet = bandSum + (shapedSum - bandSum) * wetMix;
        x[k] = x[k] + gain * (wet - x[k]);
    };
    int k = 0;
    // While the fade is rising, the level is stepped each sample. Once it reaches 1, the second
    // loop mixes at full gain with no per-sample min.
    for (; k < count && level < 1.0f; ++k)
        mixIn (k, level = std::min (1.0f, level + step));
    for (; k < count; ++k)
        mixIn (k, 1.0f);
    activeLevel = level;
}

MultibandDrive::PairStream::PairStream (MultibandDrive& d) noexcept : drive (d)
{
    // When the drive is off, or no two bands can share a quad, `parts` stays null.
    if (! drive.isTargetOn())
        return;
    const auto& shapers = drive.shapers;
    bool paired[3];
    for (int b = 0; b < 3; ++b)
        paired[b] = DriveShaper::canRunPaired (shapers[b][0], shapers[b][1]);
    int first, second;
    if (! drive.choosePassBands (paired, first, second))
        return;
    auto& kept = drive.parked;
    // Kept parts are reused when the same bands are chosen and the third band's held state has not
    // changed. Only their settings are refreshed, so their histories and split state carry on.
    if (kept && kept->first == first && kept->second == second && kept->otherHeld == paired[3 - first - second])
        kept->refresh (drive);
    else
    {
        drive.unpark();
        kept.emplace (drive, first, second, paired[3 - first - second]);
    }
    // Points into the drive's own `parked` storage, so the parts belong to the drive, not to this
    // stream.
    parts = &*kept;
}

MultibandDrive::PairStream::Parts::Parts (MultibandDrive& drive, int firstBand, int secondBand, bool otherBandHeld) noexcept
    : first (firstBand), second (secondBand), other (3 - firstBand - secondBand), otherHeld (otherBandHeld),
      otherPair (&drive.shapers[other]), level (drive.activeLevel), step (drive.levelStep), wetMix (drive.mix),
      bands3 (MultibandSplitter::ThreeBands::take (drive.lowSplit, drive.highSplit, drive.lowAlignment, drive.lowAlignmentState)),
      quadSettings (DriveShaper::quadSettings (drive.shapers[first][0], drive.shapers[second][0])),
      quad (DriveShaper::PairHistory::joined (DriveShaper::takeHistory (drive.shapers[first][0], drive.shapers[first][1]),
                                              DriveShaper::takeHistory (drive.shapers[second][0], drive.shapers[second][1]))),
      otherHistory (otherHeld ? DriveShaper::takeHistory (drive.shapers[other][0], drive.shapers[other][1]) : DriveShaper::PairHistory {})
{
}

// Copies only the settings and the fade state. The histories and split state stay as the parts
// hold them.
void MultibandDrive::PairStream::Parts::refresh (MultibandDrive& drive) noexcept
{
    otherPair = &drive.shapers[other];
    level = drive.activeLevel;
    step = drive.levelStep;
    wetMix = drive.mix;
    bands3.takeCoefficients (drive.lowSplit, drive.highSplit, drive.lowAlignment);
    quadSettings = DriveShaper::quadSettings (drive.shapers[first][0], drive.shapers[second][0]);
}

void MultibandDrive::PairStream::Parts::giveBack (MultibandDrive& drive) const noexcept
{
    auto& shapers = drive.shapers;
    DriveShaper::giveHistory (shapers[first][0], shapers[first][1], quad.lowerPair());
    DriveShaper::giveHistory (shapers[second][0], shapers[second][1], quad.upperPair());
    if (otherHeld)
        DriveShaper::giveHistory (shapers[other][0], shapers[other][1], otherHistory);
    // Hands the split filters' state back along with the shaper histories.
    bands3.giveBack (drive.lowSplit, drive.highSplit, drive.lowAlignmentState);
}

void MultibandDrive::PairStream::finish() noexcept
{
    if (parts == nullptr)
        return;
    // Only the fade level goes back to the drive. The histories stay parked until giveBack.
    drive.activeLevel = parts->level;
    parts = nullptr;
}

// The splits in lanes, the bands' shapers one channel at a time, taken inline.
template <int channels>
SELVANE_FLATTEN FloatLanes MultibandDrive::processLanes (FloatLanes x) noexcept
{
    unpark();
    const bool on = isTargetOn();
    if (! on && activeLevel <= 0.0f)
        return x;

    FloatLanes lowBand, rest, midBand, highBand;
    lowSplit.processLanes (x, lowBand, rest);
    highSplit.processLanes (rest, midBand, highBand);
    lowBand = lowAlignmentState.process (lowAlignment, lowBand);

    const FloatLanes bands = lowBand + midBand + highBand;
    FloatLanes shaped {};
    if constexpr (channels == 2)
        shaped = DriveShaper::processPair (shapers[low][0], shapers[low][1], lowBand)
                 + DriveShaper::processPair (shapers[mid][0], shapers[mid][1], midBand)
                 + DriveShaper::processPair (shapers[high][0], shapers[high][1], highBand);
    else
        shaped[0] = shapers[low][0].process (lowBand[0]) + shapers[mid][0].process (midBand[0]) + shapers[high][0].process (highBand[0]);
    const FloatLanes wet = bands + (shaped - bands) * mix;

    // Steps `activeLevel` toward the target. When it reaches 0 with the drive off, the state is
    // reset and the input comes back unchanged.
    if (fadedOutAfterStep (on))
    {
        reset();
        return x;
    }
    // Crossfades the input toward the wet signal by the stepped level.
    return x + activeLevel * (wet - x);
}
} // namespace selvane::dsp
