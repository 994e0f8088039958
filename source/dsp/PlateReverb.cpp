#include "dsp/PlateReverb.h"
#include "dsp/CompilerHints.h"
#include "dsp/FastMath.h"

#include "dsp/SampleGuards.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace selvane::dsp
{
namespace
{
constexpr int kDiffuserLengths[4] { 142, 107, 379, 277 };
constexpr float kDiffuserCoefficients[4] { 0.75f, 0.75f, 0.625f, 0.625f };
constexpr int kLeftTankLengths[4] { 672, 4453, 1800, 3720 };
constexpr int kRightTankLengths[4] { 908, 4217, 2656, 3163 };
constexpr float kTankFirstAllpass = -0.7f;
constexpr float kModulationReference = 8.0f; // samples at the reference rate
constexpr float kOutputTapGain = 0.6f;
// The right tank's modulation runs 2.094 radians (a third of a cycle) ahead.
constexpr float kRightPhaseCos = -0.49965779f, kRightPhaseSin = 0.86622289f;

// Output taps: {tank (0 left, 1 right), stage, reference length, sign}.
struct TapRecipe
{
    int tank, stage, length;
    float sign;
};
constexpr TapRecipe kLeftOutputTaps[7] {
    { 1, PlateReverb::firstDelay, 266, 1.0f },       { 1, PlateReverb::firstDelay, 2974, 1.0f },
    { 1, PlateReverb::modulatedAllpass, 1913, -1.0f }, { 1, PlateReverb::secondDelay, 1996, 1.0f },
    { 0, PlateReverb::firstDelay, 1990, -1.0f },      { 0, PlateReverb::modulatedAllpass, 187, -1.0f },
    { 0, PlateReverb::secondDelay, 1066, -1.0f },
};
constexpr TapRecipe kRightOutputTaps[7] {
    { 0, PlateReverb::firstDelay, 353, 1.0f },       { 0, PlateReverb::firstDelay, 3627, 1.0f },
    { 0, PlateReverb::modulatedAllpass, 1228, -1.0f }, { 0, PlateReverb::secondDelay, 2673, 1.0f },
    { 1, PlateReverb::firstDelay, 2111, -1.0f },      { 1, PlateReverb::modulatedAllpass, 335, -1.0f },
    { 1, PlateReverb::secondDelay, 121, -1.0f },
};

int lineSize (int length, int headroom) noexcept
{
    return nextPowerOfTwo (length + headroom);
}

// A stretch's reads of a two-lane line as pairs: for sample i, lane 0 of slot first + i - backLeft
// and lane 1 of slot first + i - backRight.
void gatherPairs (const float* pairs, int mask, int first, int backLeft, int backRight, int count, float* out) noexcept
{
    const int left = (first - backLeft) & mask, right = (first - backRight) & mask;
    if (left + count > mask + 1 || right + count > mask + 1)
    {
        for (int i = 0; i < count; ++i)
        {
            out[2 * i] = pairs[2 * ((first + i - backLeft) & mask)];
            out[2 * i + 1] = pairs[2 * ((first + i - backRight) & mask) + 1];
        }
        return;
    }
    const float* fromLeft = pairs + 2 * left;
    const float* fromRight = pairs + 2 * right;
    int i = 0;
    for (; i + 2 <= count; i += 2)
    {
        FloatLanes a, b;
        std::memcpy (&a, fromLeft + 2 * i, sizeof a);
        std::memcpy (&b, fromRight + 2 * i, sizeof b);
        const FloatLanes both = __builtin_shufflevector (a, b, 0, 5, 2, 7);
        std::memcpy (out + 2 * i, &both, sizeof both);
    }
    for (; i < count; ++i)
    {
        out[2 * i] = fromLeft[2 * i];
        out[2 * i + 1] = fromRight[2 * i + 1];
    }
}

// A stretch's pairs written from slot first on.
void scatterPairs (float* pairs, int mask, int first, int count, const float* in) noexcept
{
    const int start = first & mask;
    if (start + count <= mask + 1)
    {
        std::memcpy (pairs + 2 * start, in, sizeof (float) * 2 * static_cast<size_t> (count));
        return;
    }
    for (int i = 0; i < count; ++i)
        storeLeftRight (pairs + 2 * ((first + i) & mask), floatLanes (in[2 * i], in[2 * i + 1]));
}
} // namespace

//==============================================================================
void PlateReverb::TankLine::prepare (int leftLength, int rightLength, int headroom)
{
    length[0] = std::max (1, leftLength);
    length[1] = std::max (1, rightLength);
    const int leftSize = lineSize (length[0], headroom);
    const int rightSize = lineSize (length[1], headroom);
    const int size = std::max (leftSize, rightSize);
    pairs.assign (static_cast<size_t> (2 * size), 0.0f);
    mask = size - 1;
    ownMask = IntLanes { leftSize - 1, rightSize - 1, 0, 0 };
    lengthLanes = floatLanes (static_cast<float> (length[0]), static_cast<float> (length[1]));
}

//==============================================================================
int PlateReverb::scaled (int referenceLength) const noexcept
{
    return std::max (1, static_cast<int> (std::round (scale * static_cast<float> (referenceLength))));
}

void PlateReverb::prepare (double rate)
{
    if (rate > 0.0)
    {
        sampleRate = rate;
        scale = static_cast<float> (rate / kReferenceRate);
    }
    else
    {
        sampleRate = 44100.0;
        scale = static_cast<float> (44100.0 / kReferenceRate);
    }

    const int predelaySize = nextPowerOfTwo (static_cast<int> (std::ceil (4.0 + kMaxPredelaySeconds * sampleRate)));
    predelayLine.assign (static_cast<size_t> (predelaySize), 0.0f);
    predelayMask = predelaySize - 1;
    predelayCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / (kPredelayGlideSeconds * sampleRate)));
    int longest = predelaySize;

    for (int i = 0; i < 4; ++i)
    {
        auto& d = diffusers[i];
        d.length = scaled (kDiffuserLengths[i]);
        const int size = lineSize (d.length, 4);
        d.samples.assign (static_cast<size_t> (size), 0.0f);
        d.mask = size - 1;
        longest = std::max (longest, size);
        shortestDiffuser = i == 0 ? d.length : std::min (shortestDiffuser, d.length);
    }

    // The modulated allpasses need room for the swing on top of their length.
    modulationDepth = kModulationReference * scale;
    const int swingRoom = std::max (32, static_cast<int> (std::ceil (modulationDepth)) + 4);
    for (int i = 0; i < 4; ++i)
    {
        tank[i].prepare (scaled (kLeftTankLengths[i]), scaled (kRightTankLengths[i]), i == modulatedAllpass ? swingRoom : 4);
        longest = std::max (longest, tank[i].mask + 1);
    }
    clockMask = longest - 1;
    applyDecay();
    // The nearest read of each stage: the allpass at its length, the delays one nearer (they
    // read after the write), the modulated allpass its swing and interpolation nearer.
    tankReach = std::numeric_limits<int>::max();
    for (int t = 0; t < 2; ++t)
    {
        tankReach = std::min (tankReach, tank[firstAllpass].length[t]);
        tankReach = std::min (tankReach, tank[firstDelay].length[t] - 1);
        tankReach = std::min (tankReach, tank[modulatedAllpass].length[t] - static_cast<int> (std::ceil (modulationDepth)) - 3);
        tankReach = std::min (tankReach, tank[secondDelay].length[t] - 1);
    }

    for (int t = 0; t < 7; ++t)
    {
        tapsLeft[t] = scaled (kLeftOutputTaps[t].length);
        tapsRight[t] = scaled (kRightOutputTaps[t].length);
    }

    lfo.setStep (6.283185307179586 / sampleRate);

    bandwidthCoefficient = 0.995f * bandwidth + 0.005f;
    dampingCoefficient = 1.0f - 0.95f * damping;
    enableLevel.prepare (sampleRate, kSwitchFadeSeconds);
    enableLevel.snap (enabled ? 1.0f : 0.0f);
    mixLevel.prepare (sampleRate, kSwitchFadeSeconds);
    mixLevel.snap (mix);
    predelayTarget = -1.0f;
    setPredelaySeconds (predelaySeconds);

    // Once this many samples wrote nothing but zeros, every line holds silence.
    silentThreshold = longest;

    clear();
}

void PlateReverb::clear() noexcept
{
    clearLine (predelayLine);
    predelayCurrent = predelayTarget;
    for (auto& d : diffusers)
        clearLine (d.samples);
    for (auto& line : tank)
        clearLine (line.pairs);
    clock = 0;
    bandwidthState = 0.0f;
    dampingState = FloatLanes {};
    cross = FloatLanes {};
    // The first sample reads one step on from phase 0.
    lfo.restart();
    lfo.advance();
    // Every line was just emptied: an idle reverb costs nothing from here on.
    silentSamples = silentThreshold;
}

void PlateReverb::setEnabled (bool shouldBeOn) noexcept
{
    enabled = shouldBeOn;
    enableLevel.setTarget (shouldBeOn ? 1.0f : 0.0f);
}

void PlateReverb::setPredelaySeconds (float seconds) noexcept
{
    if (! std::isfinite (seconds))
        return;
    predelaySeconds = seconds;
    const double longest = std::min (kMaxPredelaySeconds, (static_cast<double> (predelayLine.size()) - 2.0) / sampleRate);
    const double s = std::clamp (static_cast<double> (seconds), 0.0, std::max (0.0, longest));
    const auto samples = static_cast<float> (std::floor (sampleRate * s));
    if (std::abs (samples - predelayTarget) >= 1.0e-6f)
        predelayTarget = samples;
}

void PlateReverb::setBandwidth (float amount) noexcept
{
    const float b = std::isfinite (amount) ? std::clamp (amount, 0.0f, 1.0f) : 0.7f;
    if (std::abs (b - bandwidth) < 1.0e-6f)
        return;
    bandwidth = b;
    bandwidthCoefficient = 0.995f * bandwidth + 0.005f;
}

void PlateReverb::setDecay (float amount) noexcept
{
    const float d = std::isfinite (amount) ? std::clamp (amount, 0.0f, kMaxDecay) : 0.6f;
    if (std::abs (d - decay) < 1.0e-6f)
        return;
    decay = d;
    applyDecay();
}

void PlateReverb::applyDecay() noexcept
{
    modulatedCoefficient = std::clamp (0.5f * decay + 0.25f, 0.25f, 0.5f);
}

void PlateReverb::setDamping (float amount) noexcept
{
    const float d = std::isfinite (amount) ? std::clamp (amount, 0.0f, 1.0f) : 0.4f;
    if (std::abs (d - damping) < 1.0e-6f)
        return;
    damping = d;
    dampingCoefficient = 1.0f - 0.95f * damping;
}

void PlateReverb::setMix (float amount) noexcept
{
    if (! std::isfinite (amount))
        return;
    mix = std::clamp (amount, 0.0f, 1.0f);
    mixLevel.setTarget (mix);
}

std::vector<float> PlateReverb::tankLine (int tankIndex, TankStage stage) const
{
    const auto& line = tank[stage];
    const int size = line.mask + 1;
    std::vector<float> samples;
    samples.reserve (static_cast<size_t> (size));
    for (int k = 0; k < size; ++k)
        samples.push_back (line.pairs[static_cast<size_t> (2 * ((clock + k) & line.mask) + (tankIndex == 0 ? 0 : 1))]);
    return samples;
}

StateCensus PlateReverb::census() const noexcept
{
    StateCensus c;
    c.addAll (predelayLine);
    for (const auto& d : diffusers)
        c.addAll (d.samples);
    for (const auto& line : tank)
        c.addAll (line.pairs);
    for (float v : { bandwidthState, dampingState[0], dampingState[1], cross[0], cross[1] })
        c.add (v);
    return c;
}

SELVANE_FLATTEN void PlateReverb::process (float& left, float& right) noexcept
{
    if (predelayLine.empty())
        return;

    float wetShare = 0.0f;
    const Step s = step (left, right, wetShare);
    if (s == Step::nonFinite)
        clear(); // a non-finite value would circulate forever
    if (s != Step::ran || wetShare <= 0.0f)
        return;
    const FloatLanes out = kOutputTapGain * tapSum (clock) * wetShare + floatLanes (left, right) * (1.0f - wetShare);
    left = out[0];
    right = out[1];
}

FloatLanes PlateReverb::tapSum (int after) const noexcept
{
    FloatLanes wet {};
    for (int t = 0; t < 7; ++t)
    {
        const auto& l = kLeftOutputTaps[t];
        const auto& r = kRightOutputTaps[t];
        wet += floatLanes (l.sign, r.sign) * floatLanes (readTap (l.tank, l.stage, after - tapsLeft[t]), readTap (r.tank, r.stage, after - tapsRight[t]));
    }
    return wet;
}

inline PlateReverb::Step PlateReverb::step (float left, float right, float& wetShare) noexcept
{
    const float level = enableLevel.next();
    wetShare = mixLevel.next() * level;
    return runLines ((left + right) * 0.5f * level);
}

inline float PlateReverb::predelayAndBandwidth (float in, int now) noexcept
{
    // Predelay, read after the write so that a predelay of 0 passes straight through.
    const int predelayWrite = now & predelayMask;
    predelayLine[static_cast<size_t> (predelayWrite)] = in;
    predelayCurrent += (predelayTarget - predelayCurrent) * predelayCoefficient;
    const float pos = static_cast<float> (predelayWrite) - predelayCurrent;
    const float floorPos = fastmath::floor (pos); // std::floor's value without the library call
    const int i = static_cast<int> (floorPos) & predelayMask;
    const float older = predelayLine[static_cast<size_t> (i)];
    const float newer = predelayLine[static_cast<size_t> ((i + 1) & predelayMask)];
    const float predelayed = older + (newer - older) * (pos - floorPos);

    bandwidthState = flushTiny (bandwidthState + (predelayed - bandwidthState) * bandwidthCoefficient);
    return bandwidthState;
}

inline PlateReverb::Step PlateReverb::runLines (float in) noexcept
{
    if (in == 0.0f && silentSamples >= silentThreshold)
        return Step::skipped; // every line holds silence and nothing comes in: the output is the input

    float activity = std::abs (in);
    const int now = clock;
    float x = predelayAndBandwidth (in, now);
    for (int k = 0; k < 4; ++k)
    {
        auto& d = diffusers[k];
        const float coefficient = kDiffuserCoefficients[k];
        const float f = d.samples[static_cast<size_t> ((now - d.length) & d.mask)];
        const float v = flushTiny (x - coefficient * f);
        d.samples[static_cast<size_t> (now & d.mask)] = v;
        activity += std::abs (v);
        x = coefficient * v + f;
    }
    return runTanks (x, activity);
}

// The four diffusers over a stretch, four samples at a time: each reads at least four samples
// back, so a group never reads what it writes.
void PlateReverb::diffuseStretch (float* x, float* activity, int count) noexcept
{
    const int first = clock;
    for (int k = 0; k < 4; ++k)
    {
        // The line's shape in locals: the stores below could otherwise alias it.
        const int mask = diffusers[k].mask, length = diffusers[k].length;
        const float coefficient = kDiffuserCoefficients[k];
        float* samples = diffusers[k].samples.data();
        int i = 0;
        for (; i + 4 <= count; i += 4)
        {
            const int read = (first + i - length) & mask;
            const int write = (first + i) & mask;
            if (read > mask - 3 || write > mask - 3)
            {
                for (int j = i; j < i + 4; ++j)
                {
                    const float f = samples[(first + j - length) & mask];
                    const float v = flushTiny (x[j] - coefficient * f);
                    samples[(first + j) & mask] = v;
                    activity[j] += std::abs (v);
                    x[j] = coefficient * v + f;
                }
                continue;
            }
            FloatLanes f, in, counted;
            std::memcpy (&f, samples + read, sizeof f);
            std::memcpy (&in, x + i, sizeof in);
            std::memcpy (&counted, activity + i, sizeof counted);
            const FloatLanes v = flushTiny (in - coefficient * f);
            std::memcpy (samples + write, &v, sizeof v);
            counted += absLanes (v);
            const FloatLanes out = coefficient * v + f;
            std::memcpy (activity + i, &counted, sizeof counted);
            std::memcpy (x + i, &out, sizeof out);
        }
        for (; i < count; ++i)
        {
            const float f = samples[(first + i - length) & mask];
            const float v = flushTiny (x[i] - coefficient * f);
            samples[(first + i) & mask] = v;
            activity[i] += std::abs (v);
            x[i] = coefficient * v + f;
        }
    }
}

inline PlateReverb::Step PlateReverb::runTanks (float x, float activity) noexcept
{
    const int now = clock;

    // 1 Hz modulation.
    const float sine = lfo.sine(), cosine = lfo.cosine();
    lfo.advance();
    const float modLeft = sine * modulationDepth;
    const float modRight = (sine * kRightPhaseCos + cosine * kRightPhaseSin) * modulationDepth;

    // The two tanks, left in lane 0 and right in lane 1.
    const FloatLanes decayLanes = floatLanes (decay);
    FloatLanes tankActivity {};
    const auto writeAndCount = [&tankActivity, now] (TankLine& line, FloatLanes v) {
        storeLeftRight (&line.pairs[static_cast<size_t> (2 * (now & line.mask))], v);
        tankActivity += absLanes (v);
    };

    auto& first = tank[firstAllpass];
    const FloatLanes tankInput = flushTiny (floatLanes (x) + decayLanes * cross);
    const FloatLanes f0 = readBack (first, now - first.length[0], now - first.length[1]);
    const FloatLanes v0 = flushTiny (tankInput - kTankFirstAllpass * f0);
    writeAndCount (first, v0);
    const FloatLanes y0 = kTankFirstAllpass * v0 + f0;

    // A plain delay is written, then read from the advanced position.
    auto& firstDelayLine = tank[firstDelay];
    writeAndCount (firstDelayLine, flushTiny (y0));
    const FloatLanes delayed = readBack (firstDelayLine, now + 1 - firstDelayLine.length[0], now + 1 - firstDelayLine.length[1]);
    dampingState = flushTiny (dampingState + (delayed - dampingState) * dampingCoefficient);

    auto& modulated = tank[modulatedAllpass];
    const IntLanes nowLanes { now, now, now, now };
    const FloatLanes readPos = __builtin_convertvector (nowLanes & modulated.ownMask, FloatLanes)
                               - (modulated.lengthLanes + floatLanes (modLeft, modRight));
    const FloatLanes readFloor = floorLanes (readPos);
    // The slot each tank's own line would hold at readFloor, in the shared line.
    const IntLanes slot = (nowLanes & ~modulated.ownMask) + __builtin_convertvector (readFloor, IntLanes);
    const FloatLanes olderPair = readBack (modulated, slot[0], slot[1]);
    const FloatLanes newerPair = readBack (modulated, slot[0] + 1, slot[1] + 1);
    const FloatLanes f2 = olderPair + (newerPair - olderPair) * (readPos - readFloor);
    const FloatLanes v2 = flushTiny (dampingState * decayLanes - modulatedCoefficient * f2);
    writeAndCount (modulated, v2);
    const FloatLanes y2 = modulatedCoefficient * v2 + f2;

    auto& secondDelayLine = tank[secondDelay];
    writeAndCount (secondDelayLine, flushTiny (y2));
    const FloatLanes tankOutput = readBack (secondDelayLine, now + 1 - secondDelayLine.length[0], now + 1 - secondDelayLine.length[1]);
    cross = flushTiny (swapLeftRight (tankOutput) * decayLanes);
    clock = (now + 1) & clockMask;

    activity += tankActivity[0];
    activity += tankActivity[1];
    if (! isFiniteSample (activity))
        return Step::nonFinite;
    silentSamples = activity == 0.0f ? std::min (silentSamples + 1, silentThreshold) : 0;
    return Step::ran;
}

void PlateReverb::readTanks (TankReads& reads, int count) const noexcept
{
    const int now = clock;
    const auto& first = tank[firstAllpass];
    const auto& firstDelayLine = tank[firstDelay];
    const auto& secondDelayLine = tank[secondDelay];
    gatherPairs (first.pairs.data(), first.mask, now, first.length[0], first.length[1], count, reads.first);
    gatherPairs (firstDelayLine.pairs.data(), firstDelayLine.mask, now + 1, firstDelayLine.length[0], firstDelayLine.length[1], count, reads.delayed);
    gatherPairs (secondDelayLine.pairs.data(), secondDelayLine.mask, now + 1, secondDelayLine.length[0], secondDelayLine.length[1], count, reads.output);
    // An odd count leaves half a vector over: silence there.
    for (float* slack : { reads.first, reads.output, reads.damped })
        slack[2 * count] = slack[2 * count + 1] = 0.0f;
}

int PlateReverb::runTanksStretch (const float* x, const float* activity, const TankReads& reads, const Swing& modulation,
                                  int count, Stretch& stretch) noexcept
{
    const int now = clock;
    // Pairs of lanes a sample, two samples to a vector; the slack past count is never written.
    constexpr int kPairs = TankReads::kPairs;
    const int rounded = (count + 3) & ~3;
    const float* const firstRead = reads.first;
    const float* const tankOutput = reads.output;
    const float* const dampedOut = reads.damped;

    // The modulated allpass's reads, all from before the stretch's first write.
    auto& first = tank[firstAllpass];
    auto& firstDelayLine = tank[firstDelay];
    auto& modulated = tank[modulatedAllpass];
    auto& secondDelayLine = tank[secondDelay];
    alignas (16) float modulatedRead[kPairs];
    {
        const float* pairs = modulated.pairs.data();
        const int lineMask = modulated.mask;
        for (int i = 0; i < rounded; i += 4)
        {
            const IntLanes nowLanes = (IntLanes { now + i, now + i + 1, now + i + 2, now + i + 3 }) & clockMask;
            FloatLanes laneReads[2];
            for (int lane = 0; lane < 2; ++lane)
            {
                FloatLanes swing;
                std::memcpy (&swing, &modulation[lane][i], sizeof swing);
                const int ownMask = modulated.ownMask[lane];
                const FloatLanes readPos = __builtin_convertvector (nowLanes & ownMask, FloatLanes)
                                           - (floatLanes (modulated.lengthLanes[lane]) + swing);
                const FloatLanes readFloor = floorLanes (readPos);
                const FloatLanes fraction = readPos - readFloor;
                const IntLanes slot = (nowLanes & ~ownMask) + __builtin_convertvector (readFloor, IntLanes);
                // The swing moves far less than a sample a sample: the four reads mostly start one
                // slot apart, so their pairs lie in a row, read as two runs of vectors.
                const int firstSlot = slot[0] & lineMask;
                FloatLanes older, newer;
                if (firstSlot <= lineMask - 4 && slotsInARow (slot))
                {
                    const PairsInARow p = readPairsInARow (pairs + 2 * firstSlot);
                    older = lane == 0 ? p.olderLeft : p.olderRight;
                    newer = lane == 0 ? p.newerLeft : p.newerRight;
                }
                else
                    for (int k = 0; k < 4; ++k)
                    {
                        older[k] = pairs[2 * (slot[k] & lineMask) + lane];
                        newer[k] = pairs[2 * ((slot[k] + 1) & lineMask) + lane];
                    }
                laneReads[lane] = older + (newer - older) * fraction;
            }
            const FloatLanes firstTwo = __builtin_shufflevector (laneReads[0], laneReads[1], 0, 4, 1, 5);
            const FloatLanes lastTwo = __builtin_shufflevector (laneReads[0], laneReads[1], 2, 6, 3, 7);
            std::memcpy (modulatedRead + 2 * i, &firstTwo, sizeof firstTwo);
            std::memcpy (modulatedRead + 2 * i + 4, &lastTwo, sizeof lastTwo);
        }
    }

    // What each tank takes from the other's output: a sample's cross comes from the sample before.
    const float decayValue = decay;
    const FloatLanes decayLanes = floatLanes (decayValue);
    alignas (16) float crossIn[kPairs + 2];
    storeLeftRight (crossIn, cross);
    for (int i = 0; i < 2 * count; i += 4)
    {
        FloatLanes output;
        std::memcpy (&output, tankOutput + i, sizeof output);
        const FloatLanes crossed = flushTiny (__builtin_shufflevector (output, output, 1, 0, 3, 2) * decayLanes);
        std::memcpy (crossIn + i + 2, &crossed, sizeof crossed);
    }

    // Each stage's writes go straight into its line where the stretch does not wrap there (no read
    // of the stretch lies in its slots), else through a scratch copy; so too an odd stretch, whose
    // last vector reaches half a slot past it. After a non-finite sample the caller clears every
    // line, so writes past it do no harm.
    alignas (16) float scratch[4][kPairs];
    const auto destination = [now, count, &scratch] (TankLine& line, int stage) {
        const int start = now & line.mask;
        return (count & 1) == 0 && start + count <= line.mask + 1 ? line.pairs.data() + 2 * start : scratch[stage];
    };
    float* const firstWrite = destination (first, firstAllpass);
    float* const delayWrite = destination (firstDelayLine, firstDelay);
    float* const modulatedWrite = destination (modulated, modulatedAllpass);
    float* const secondWrite = destination (secondDelayLine, secondDelay);

    // The input allpass and the first delay's input.
    alignas (16) float tankActivity[kPairs];
    for (int i = 0; i < 2 * count; i += 4)
    {
        FloatLanes f0, crossed;
        std::memcpy (&f0, firstRead + i, sizeof f0);
        std::memcpy (&crossed, crossIn + i, sizeof crossed);
        const float next = i / 2 + 1 < count ? x[i / 2 + 1] : 0.0f;
        const FloatLanes in = FloatLanes { x[i / 2], x[i / 2], next, next };
        const FloatLanes tankInput = flushTiny (in + decayLanes * crossed);
        const FloatLanes v0 = flushTiny (tankInput - kTankFirstAllpass * f0);
        const FloatLanes y0 = flushTiny (kTankFirstAllpass * v0 + f0);
        const FloatLanes counted = (floatLanes (0.0f) + absLanes (v0)) + absLanes (y0);
        std::memcpy (firstWrite + i, &v0, sizeof v0);
        std::memcpy (delayWrite + i, &y0, sizeof y0);
        std::memcpy (tankActivity + i, &counted, sizeof counted);
    }


    // The modulated allpass and the second delay's input.
    const float modulatedK = modulatedCoefficient;
    for (int i = 0; i < 2 * count; i += 4)
    {
        FloatLanes d, f2, counted;
        std::memcpy (&d, dampedOut + i, sizeof d);
        std::memcpy (&f2, modulatedRead + i, sizeof f2);
        std::memcpy (&counted, tankActivity + i, sizeof counted);
        const FloatLanes v2 = flushTiny (d * decayLanes - modulatedK * f2);
        const FloatLanes y2 = flushTiny (modulatedK * v2 + f2);
        counted = (counted + absLanes (v2)) + absLanes (y2);
        std::memcpy (modulatedWrite + i, &v2, sizeof v2);
        std::memcpy (secondWrite + i, &y2, sizeof y2);
        std::memcpy (tankActivity + i, &counted, sizeof counted);
    }

    // Each sample's activity, the lines and the diffusers' together; the first non-finite one
    // ends the stretch there.
    int ran = 0;
    int silent = silentSamples;
    // Four at a time while every sum is finite and above zero: each of those samples ran and
    // none was silent.
    for (; ran + 4 <= count; ran += 4)
    {
        FloatLanes sum, lines, more;
        std::memcpy (&sum, activity + ran, sizeof sum);
        std::memcpy (&lines, tankActivity + 2 * ran, sizeof lines);
        std::memcpy (&more, tankActivity + 2 * ran + 4, sizeof more);
        sum += __builtin_shufflevector (lines, more, 0, 2, 4, 6);
        sum += __builtin_shufflevector (lines, more, 1, 3, 5, 7);
        // A sum is never negative: above zero and at most the largest float is finite and not silent.
        const IntLanes sounding = (sum > 0.0f) & (sum <= std::numeric_limits<float>::max());
        if ((sounding[0] & sounding[1] & sounding[2] & sounding[3]) == 0)
            break;
        const IntLanes after = (IntLanes { now + ran + 1, now + ran + 2, now + ran + 3, now + ran + 4 }) & clockMask;
        std::memcpy (stretch.clockAfter + ran, &after, sizeof after);
        for (int k = ran; k < ran + 4; ++k)
            stretch.ran[k] = true;
        silent = 0;
    }
    for (; ran < count; ++ran)
    {
        float sum = activity[ran];
        sum += tankActivity[2 * ran];
        sum += tankActivity[2 * ran + 1];
        stretch.clockAfter[ran] = (now + ran + 1) & clockMask;
        if (! isFiniteSample (sum))
            break;
        stretch.ran[ran] = true;
        silent = sum == 0.0f ? std::min (silent + 1, silentThreshold) : 0;
    }
    const int written = ran < count ? ran + 1 : count;
    const float* const writes[4] { firstWrite, delayWrite, modulatedWrite, secondWrite };
    for (int stage = 0; stage < 4; ++stage)
        if (writes[stage] == scratch[stage])
            scatterPairs (tank[stage].pairs.data(), tank[stage].mask, now, written, scratch[stage]);
    clock = (now + written) & clockMask;
    if (ran < count)
    {
        stretch.ran[ran] = false;
        return ran; // the caller clears every line and state
    }
    silentSamples = silent;
    cross = loadLeftRight (crossIn + 2 * count, crossIn + 2 * count + 1);
    return count;
}

SELVANE_FLATTEN void PlateReverb::processBlock (float* left, float* right, int n) noexcept
{
    if (predelayLine.empty())
        return;

    // The lines run sample by sample; the output taps are read afterwards, four samples at a
    // time. A tap reads far enough back that the rest of a stretch never overwrites it.
    for (int start = 0; start < n; start += kStretch)
    {
        const int count = std::min (kStretch, n - start);
        float* l = left + start;
        float* r = right + start;
        Stretch stretch;
        int pending = 0;
        int i = 0;
        // No sample of the stretch can be passed by (the lines cannot fall silent within it):
        // the input, predelay and diffusers run over the whole stretch first, then the tanks.
        if (silentSamples + count < silentThreshold && shortestDiffuser >= 4)
        {
            float in[kStretch], x[kStretch], activity[kStretch];
            // With the tanks in passes, their modulation turns here, beside the bandwidth low-pass.
            const bool tanksInPasses = count <= tankReach;
            alignas (16) Swing swing;
            TankReads reads;
            if (tanksInPasses)
                readTanks (reads, count);
            {
                // predelayAndBandwidth over the stretch, its states and the ramps held in locals.
                // With the tanks in passes the low-passes' chains set this loop's pace (the
                // phasor turns once every four samples), so the work beside them comes free.
                LinearRamp enable = enableLevel, share = mixLevel;
                FourStepPhasor osc = lfo;
                const float depth = modulationDepth;
                float* const predelayed = predelayLine.data();
                const int lineMask = predelayMask;
                const float target = predelayTarget, glideK = predelayCoefficient, bandwidthK = bandwidthCoefficient;
                float current = predelayCurrent, band = bandwidthState;
                // The tanks' damping low-pass, its own chain beside the bandwidth low-pass's.
                const float dampingK = dampingCoefficient;
                FloatLanes damped = dampingState;
                for (int j = 0; j < count; ++j)
                {
                    const float level = enable.next();
                    stretch.wetShare[j] = share.next() * level;
                    in[j] = (l[j] + r[j]) * 0.5f * level;
                    activity[j] = std::abs (in[j]);
                    const int write = (clock + j) & lineMask;
                    predelayed[write] = in[j];
                    current += (target - current) * glideK;
                    const float pos = static_cast<float> (write) - current;
                    const float floorPos = fastmath::floor (pos);
                    const int k = static_cast<int> (floorPos) & lineMask;
                    const float older = predelayed[k];
                    const float newer = predelayed[(k + 1) & lineMask];
                    band = flushTiny (band + ((older + (newer - older) * (pos - floorPos)) - band) * bandwidthK);
                    x[j] = band;
                    if (tanksInPasses)
                    {
                        const float sine = osc.sine(), cosine = osc.cosine();
                        osc.advance();
                        swing[0][j] = sine * depth;
                        swing[1][j] = (sine * kRightPhaseCos + cosine * kRightPhaseSin) * depth;
                        damped = flushTiny (damped + (loadLeftRight (reads.delayed + 2 * j, reads.delayed + 2 * j + 1) - damped) * dampingK);
                        storeLeftRight (reads.damped + 2 * j, damped);
                    }
                }
                dampingState = damped;
                for (int j = count; j < kStretch + 4; ++j)
                    swing[0][j] = swing[1][j] = 0.0f;
                lfo = osc;
                enableLevel = enable;
                mixLevel = share;
                predelayCurrent = current;
                bandwidthState = band;
            }
            diffuseStretch (x, activity, count);
            if (tanksInPasses)
                i = runTanksStretch (x, activity, reads, swing, count, stretch);
            else
                for (; i < count; ++i)
                {
                    const Step s = runTanks (x[i], activity[i]);
                    stretch.ran[i] = s == Step::ran;
                    stretch.clockAfter[i] = clock;
                    if (s == Step::nonFinite)
                        break;
                }
            // After a clear the rest of the stretch starts again from the input.
            while (i < count)
            {
                addWet (l, r, stretch, pending, i);
                clear(); // a non-finite value would circulate forever
                pending = ++i;
                for (; i < count; ++i)
                {
                    const Step s = runLines (in[i]);
                    stretch.ran[i] = s == Step::ran;
                    stretch.clockAfter[i] = clock;
                    if (s == Step::nonFinite)
                        break;
                }
            }
        }
        for (; i < count; ++i)
        {
            const Step s = step (l[i], r[i], stretch.wetShare[i]);
            stretch.ran[i] = s == Step::ran;
            stretch.clockAfter[i] = clock;
            if (s == Step::nonFinite)
            {
                addWet (l, r, stretch, pending, i);
                clear(); // a non-finite value would circulate forever
                pending = i + 1;
            }
        }
        addWet (l, r, stretch, pending, count);
    }
}

void PlateReverb::addWet (float* left, float* right, const Stretch& stretch, int from, int to) const noexcept
{
    int i = from;
    const int base = to - from >= 4 ? stretch.clockAfter[from] : 0;
    const std::uint32_t wrapping = to - from >= 4 ? wrappingGroups (base) : 0;
    for (; i + 4 <= to; i += 4)
    {
        // Four samples whose clock moved on by one each from the first (none passed by, no wrap
        // of the clock), and no tap's four slots wrapping.
        const int after = stretch.clockAfter[i];
        if (after != base + (i - from) || stretch.clockAfter[i + 3] != after + 3 || ((wrapping >> ((i - from) / 4)) & 1u) != 0)
        {
            for (int k = i; k < i + 4; ++k)
                addWetAt (left[k], right[k], stretch, k);
            continue;
        }
        FloatLanes wetLeft {}, wetRight {};
        for (int t = 0; t < 7; ++t)
        {
            const auto& l = kLeftOutputTaps[t];
            const auto& r = kRightOutputTaps[t];
            wetLeft += l.sign * readFourTaps (l.tank, l.stage, after - tapsLeft[t]);
            wetRight += r.sign * readFourTaps (r.tank, r.stage, after - tapsRight[t]);
        }
        FloatLanes share, dryLeft, dryRight;
        std::memcpy (&share, &stretch.wetShare[i], sizeof share);
        std::memcpy (&dryLeft, left + i, sizeof dryLeft);
        std::memcpy (&dryRight, right + i, sizeof dryRight);
        const IntLanes heard = share > 0.0f;
        const FloatLanes outLeft = kOutputTapGain * wetLeft * share + dryLeft * (1.0f - share);
        const FloatLanes outRight = kOutputTapGain * wetRight * share + dryRight * (1.0f - share);
        const FloatLanes newLeft = heard ? outLeft : dryLeft;
        const FloatLanes newRight = heard ? outRight : dryRight;
        std::memcpy (left + i, &newLeft, sizeof newLeft);
        std::memcpy (right + i, &newRight, sizeof newRight);
    }
    for (; i < to; ++i)
        addWetAt (left[i], right[i], stretch, i);
}

void PlateReverb::addWetAt (float& left, float& right, const Stretch& stretch, int i) const noexcept
{
    const float wetShare = stretch.wetShare[i];
    if (! stretch.ran[i] || wetShare <= 0.0f)
        return;
    const FloatLanes out = kOutputTapGain * tapSum (stretch.clockAfter[i]) * wetShare + floatLanes (left, right) * (1.0f - wetShare);
    left = out[0];
    right = out[1];
}

std::uint32_t PlateReverb::wrappingGroups (int after) const noexcept
{
    std::uint32_t groups = 0;
    const auto mark = [&groups, after] (const TankLine& line, int back) {
        // Slot (after - back + o) & mask lies in the line's last three, so that its four in a row
        // wrap, for o in toEnd - 2 .. toEnd: the group of four holding o there, if any (a line
        // longer than a stretch and a group wraps once within it).
        const int toEnd = line.mask - ((after - back) & line.mask);
        if ((toEnd & 3) != 3 && toEnd < kStretch)
            groups |= 1u << (toEnd >> 2);
    };
    for (int t = 0; t < 7; ++t)
    {
        const auto& left = tank[kLeftOutputTaps[t].stage];
        const auto& right = tank[kRightOutputTaps[t].stage];
        if (left.mask < kStretch + 3 || right.mask < kStretch + 3)
            return ~0u; // lines this short: every group read sample by sample
        mark (left, tapsLeft[t]);
        mark (right, tapsRight[t]);
    }
    return groups;
}

FloatLanes PlateReverb::readFourTaps (int tankIndex, int stage, int slot) const noexcept
{
    const auto& line = tank[stage];
    const float* p = &line.pairs[static_cast<size_t> (2 * (slot & line.mask))];
    FloatLanes first, second;
    std::memcpy (&first, p, sizeof first);
    std::memcpy (&second, p + 4, sizeof second);
    return tankIndex == 0 ? __builtin_shufflevector (first, second, 0, 2, 4, 6) : __builtin_shufflevector (first, second, 1, 3, 5, 7);
}
} // namespace selvane::dsp
