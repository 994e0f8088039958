// The voice's render loop: chunks, the per-chunk and per-sample control, the 2x core and the post stage.
#include "dsp/CompilerHints.h"
#include "dsp/FastMath.h"
#include "dsp/Voice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace selvane::dsp
{
namespace
{
// Bounds on what routes can add, so no route can drive the voice to infinity.
constexpr float kMaxPitchSemitones = 96.0f;
constexpr float kMaxLevelBoostDb = 24.0f;
constexpr float kRenderSilenceDb = -90.0f;
constexpr float kDriftCents = 60.0f;
constexpr float kMaxBeatHz = 40.0f;
constexpr float kMonoSumGain = 0.7071068f;
constexpr float kMaxLevelGain = 15.848932f; // +24 dB

// The channels' sink in a paired stretch: the multiband drive on each host sample's core samples
// as they come, then their store with the sub's dry share added.
class MultibandThenStore
{
public:
    MultibandThenStore (MultibandDrive::PairStream& s, const FloatLanes* stretchOut, float* l, float* r) noexcept
        : stream (s), base (stretchOut), left (l), right (r)
    {
    }
    void hold (FloatLanes* x, const FloatLanes* d, int count) noexcept
    {
        stream.hold (x, count);
        held = x;
        dry = d;
    }
    template <int part> void work() noexcept
    {
        const bool pair = stream.holding() == 2;
        stream.template work<part>();
        if constexpr (part == 6)
            if (pair)
            {
                store (0);
                store (1);
            }
    }
    void flush() noexcept
    {
        const int count = stream.flush();
        for (int j = 0; j < count; ++j)
            store (j);
    }

private:
    void store (int j) noexcept
    {
        const auto m = held + j - base;
        left[m] = held[j][0] + dry[j][0];
        right[m] = held[j][1] + dry[j][1];
    }
    MultibandDrive::PairStream& stream;
    const FloatLanes* base;
    float* left;
    float* right;
    FloatLanes* held = nullptr;
    const FloatLanes* dry = nullptr;
};
} // namespace

float Voice::routedGain (float baseGain, float routedDb) noexcept
{
    if (routedDb == 0.0f)
        return baseGain;
    if (! (routedDb > kRenderSilenceDb)) // NaN too
        return 0.0f;
    return baseGain * std::pow (10.0f, std::min (routedDb, kMaxLevelBoostDb) / 20.0f);
}

// Here, beside the render loops that take it inline once per host sample.
CoreShares Voice::nextCoreShares (const CoreControls& c) noexcept
{
    CoreShares s;
    // "clean post" sends nothing into drive and filter; the crossfade moves the share smoothly.
    const float currentSend = subRouting.current == 1 ? 0.0f : c.subSend;
    if (subRouting.counter > 0)
    {
        const float previousSend = subRouting.previous == 1 ? 0.0f : c.subSend;
        s.send = previousSend + (currentSend - previousSend) * subRouting.step (switchFadeLength);
    }
    else
        s.send = currentSend;
    s.dry = 1.0f - s.send;

    const auto current = static_cast<float> (feedbackPosition.current);
    if (feedbackPosition.counter > 0)
    {
        const auto previous = static_cast<float> (feedbackPosition.previous);
        s.post = previous + (current - previous) * feedbackPosition.step (switchFadeLength);
    }
    else
        s.post = current;

    s.order = drivePosition.current;
    s.previousOrder = drivePosition.previous;
    s.fadeIn = drivePosition.counter > 0 ? drivePosition.step (switchFadeLength) : 1.0f;
    return s;
}

void Voice::render (juce::AudioBuffer<float>& buffer, int start, int count) noexcept
{
    const int chunkSize = workBuffer.getNumSamples();
    if (count <= 0 || chunkSize < 1 || start < 0)
        return;
    // Decaying filter states must not turn into denormals, whoever calls.
    const juce::ScopedNoDenormals noDenormals;
    // Never write past the end of what the host handed over.
    count = std::min (count, buffer.getNumSamples() - start);
    if (count <= 0)
        return;

    for (int done = 0; done < count;)
    {
        const int n = std::min (chunkSize, count - done);
        chunkPosition = clock + done;
        if (! renderChunk (buffer, start + done, n))
            break;
        done += n;
    }
    // The clock runs through silence too, so the ticks stay where they were.
    clock += count;
}

void Voice::setControlInterval (int samples) noexcept
{
    controlInterval = std::clamp (samples, 1, kMaxControlInterval);
    tickRemaining = 0;
    dropRest();
}

bool Voice::renderChunk (juce::AudioBuffer<float>& buffer, int start, int n) noexcept
{
    // Once the amp has ended only a modulation effect's tail still sounds: the core stands still.
    const bool tailOnly = ! isSounding();
    if (tailOnly)
    {
        tickRemaining = 0; // whatever comes next starts a tick of its own
        if (! postTailSounding())
            return false;
    }

    // The settings below are read again only when a parameter was written since the last chunk;
    // with none, what they set stands as it is.
    // While a new program arrives the voice plays on with the settings it has: the engine fades
    // it out and starts the new program afresh.
    const bool settingsHeld = programSwitch != nullptr && programSwitch->pending();
    const bool parametersMoved = ! settingsHeld && parameterWatch.changed();
    if (parametersMoved || settingsHeld)
        dropRest();
    if (parametersMoved || (discreteSettling && ! settingsHeld))
        applyParameterChanges();
    if (parametersMoved)
        updateParameterTargets();
    updateControllerTargets();
    if (! tailOnly)
    {
        updateEnvelopeSettings (false, parametersMoved);
        cacheRoutes (parametersMoved);
        if (parametersMoved)
            retargetHeldNote();
    }
    updateLfo (parametersMoved);
    if (parametersMoved)
        readChunkSettings();

    if (tailOnly)
    {
        // The tail's effects hear silence; a sounding chunk's decimator writes every sample.
        workBuffer.clear (0, n);
        fillTailControls (n);
        ampEndSample = -1;
        chunkTwin = false;
        return addPostStage (buffer, start, n);
    }

    if (rightMirrorsLeft)
    {
        // A copy of the left side with the same steps since: it compares as the left does with itself.
        twinChannels = twinCores && units[0].hasSameStateAsItself() && units[2].hasSameStateAsItself();
        if (! twinChannels)
            copyLeftSideToRight();
    }
    else
        twinChannels = twinCores && units[1].hasSameStateAs (units[0]) && units[3].hasSameStateAs (units[2]);
    if (! twinChannels)
        twinCores = false; // the two cores are about to hear different signals
    twinRightFadeOver = units[2].fadeRemaining == 0;
    twinRightEnvelopeHeld = units[2].dcwEnvelope.isHeld();

    // Every path below writes each core sample of the chunk: no clearing first.
    float* coreLeft = coreBuffer.getWritePointer (0);
    float* coreRight = coreBuffer.getWritePointer (1);

    ampEndSample = n;
    chunkPostNoise = false;
    chunkLength = n;
    for (int i = 0; i < n;)
    {
        if (tickRemaining == 0)
            startTick (i);
        const int run = std::min (tickRemaining, n - i);
        // Oscillator 2 at level 0 with nothing moving and nobody synced to it only keeps time:
        // its phase catches up at once after the stretch, exactly as sample by sample.
        oscillator2Resting = ! ramps.moving && ramps.current[rampOsc2Gain] == 0.0f && ! units[0].syncEnabled
                             && ! units[1].syncEnabled && units[2].isSteadyBesideFade() && rightOscillator2SteadyBesideFade();
        // With no switch fading, twin channels take the stretch in one pass after the oscillators
        // while only the oscillators' controls move (a glide, a new note's shape, vibrato); channels
        // apart run side by side, moving, switching or not (half the work of one pass each).
        // Otherwise sample by sample.
        const bool switching = switchFading();
        if (twinChannels && ! ramps.channelsMoving && ! switching)
        {
            renderSteadyStretch (i, run, n, coreLeft, coreRight);
            i += run;
        }
        else if (! twinChannels)
        {
            renderPairedStretch (i, run, n, coreLeft, coreRight);
            i += run;
        }
        else
        {
            sampleLanes = loadLanes (false);
            for (const int end = i + run; i < end; ++i)
                renderTickSample (i, n, coreLeft, coreRight);
            if (sampleLanes != nullptr)
                sampleLanes->store (units);
            sampleLanes = nullptr;
        }
        if (oscillator2Resting)
        {
            units[2].skipSteady (2 * run);
            if (! twinChannels)
                units[3].skipSteady (2 * run);
            oscillator2Resting = false;
        }
        tickRemaining -= run;
    }

    // Twin sides take the left's decimation twice. Twin to the chunk's end, every path wrote the
    // right's core samples as copies of the left's (the sides only ever part within a chunk).
    jassert (! twinChannels || std::memcmp (coreLeft, coreRight, sizeof (float) * static_cast<size_t> (2 * n)) == 0);
    if (! (twinChannels && decimator.processTwin (coreLeft, workBuffer.getWritePointer (0), workBuffer.getWritePointer (1), n)))
        decimator.processPair (coreLeft, coreRight, workBuffer.getWritePointer (0), workBuffer.getWritePointer (1), n);
    chunkTwin = twinChannels;
    if (twinChannels)
    {
        // The sides stay one: the right is brought up to date only when they part.
        rightMirrorsLeft = true;
        twinChannels = false;
    }

    for (int s = 0; s < 4; ++s)
        smoothers[static_cast<size_t> (filterAttack + s)].skip (n);

    // What routes left for the next chunk and the next note-on.
    for (size_t k = 0; k < envelopeTimeOffsets.size(); ++k)
        envelopeTimeOffsets[k] = modulation[ModDest::osc1DcwAttack + static_cast<int> (k)];
    oscillator2PhaseModulation = modulation[ModDest::osc2Phase];

    publishSnapshot();
    return addPostStage (buffer, start, n);
}

//==============================================================================
void Voice::startTick (int i) noexcept
{
    const auto phase = static_cast<int> ((chunkPosition + i) % controlInterval);
    tickLength = controlInterval - phase;
    tickRemaining = tickLength;
    tickPosition = 0;
    // A tick that reaches the chunk's end is the one the snapshot shows.
    tickShown = chunkLength - i <= tickLength;
    controlTick (tickLength);
}

PdOscillatorLanes* Voice::loadLanes (bool always, bool twinUnits) noexcept
{
    bool scalarStep = always;
    for (size_t u = 0; u < units.size() && ! scalarStep; ++u)
        scalarStep = ! (twinChannels && (u & 1) != 0) && ! (oscillator2Resting && u >= 2) && ! units[u].isSteady();
    const bool twins = twinChannels || twinUnits;
    if (! scalarStep || ! PdOscillatorLanes::canRun (units, twins))
        return nullptr;
    unitLanes.load (units, twins);
    oscillator2Resting = false;
    return &unitLanes;
}

bool Voice::unitsAlikeOnBothSides() const noexcept
{
    // The ramps give units 0 and 1 the same controls; 2 and 3 the same but for their pitches.
    const auto same = [] (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; };
    const auto& r = ramps;
    return same (r.current[rampFrequency2Left], r.current[rampFrequency2Right])
           && same (r.target[rampFrequency2Left], r.target[rampFrequency2Right])
           && (! r.moving || same (r.step[rampFrequency2Left], r.step[rampFrequency2Right])) && units[1].hasSameStateAs (units[0])
           && units[3].hasSameStateAs (units[2]);
}

SELVANE_FLATTEN void Voice::renderSteadyStretch (int first, int count, int n, float* coreLeft, float* coreRight) noexcept
{
    const auto& c = tickControls;
    std::array<float, 2 * kMaxControlInterval> mixLeft, mixRight;
    // One held oscillator heard alone on twin channels (the init patch) runs in a loop of its own.
    const bool loneUnit = twinChannels && oscillator2Resting && ! chunk.ringMode && c.osc1Gain != 0.0f
                          && units[0].isSteadyBesideFade() && ! ramps.moving;
    // The oscillators' controls may move sample by sample; the channels' stand still.
    const bool unitsMoving = ramps.moving;
    // The same while only pitches and levels move (a glide, a bend): two core samples at a time at
    // each host sample's pitch, oscillator 2 keeping time unheard. Its shape stays, so it stays steady.
    const auto& r = ramps.current;
    const auto& t = ramps.target;
    const bool loneGliding = twinChannels && unitsMoving && ! ramps.shapesMoving && ! chunk.ringMode && r[rampOsc2Gain] == 0.0f
                             && t[rampOsc2Gain] == 0.0f && r[rampOsc1Gain] != 0.0f && t[rampOsc1Gain] != 0.0f
                             && units[0].isSteady() && units[2].isSteady();
    PdOscillatorLanes* const lanes = loneUnit || loneGliding ? nullptr : loadLanes (false);
    // With no ramp moving and no noise drawn after the filter, the host samples' bookkeeping
    // takes the stretch at once; so it does while a glide moves the pitches alone.
    const bool tickByStretch = ! unitsMoving && r[rampPostNoise] == 0.0f;
    const bool pitchesByStretch = loneGliding && ramps.pitchesOnly && r[rampPostNoise] == 0.0f;
    if (tickByStretch)
        renderTickStretch (first, count, n);
    // Gliding, the two units hear nothing of the rest of the host sample: each host sample's
    // pitch and depth are kept, and each unit then runs the stretch in a loop of its own.
    std::array<PdOscillator::SteadyControls, kMaxControlInterval> glide1, glide2;
    std::array<float, kMaxControlInterval> glideGains;
    PdOscillator::GlideRun glideRun1, glideRun2; // set and read only by a pitches-only stretch
    if (pitchesByStretch)
    {
        // renderTickSample's steps with nothing but the pitches moving: the amp, the noise and
        // the post settings stand, and only the tick's last sample lands every ramp at once.
        // Each unit sums its own pitch as it goes.
        const bool lands = tickPosition + count == tickLength;
        renderTickStretch (first, count, n);
        const auto runOf = [this, count, lands] (int k, float depth) {
            const auto h = static_cast<size_t> (k);
            return PdOscillator::GlideRun { ramps.current[h], ramps.step[h], ramps.target[h], depth, count, lands };
        };
        glideRun1 = runOf (rampFrequency1, units[0].dcwDepth);
        glideRun2 = runOf (rampFrequency2Left, units[2].dcwDepth);
        ramps.advancePitches (lands ? count - 1 : count);
        glideGains[0] = c.osc1Gain;
        // Landing moves the pitches alone too: nothing else has moved since the tick set it.
        if (lands)
            ramps.landPitches();
        applyPitchRamps();
    }
    else if (loneGliding)
        for (int k = 0; k < count; ++k)
        {
            renderTickSample (first + k, n, nullptr, nullptr);
            const auto h = static_cast<size_t> (k);
            glide1[h] = { units[0].frequency, units[0].dcwDepth };
            glide2[h] = { units[2].frequency, units[2].dcwDepth };
            glideGains[h] = c.osc1Gain;
        }
    // The lone unit alone with its bookkeeping done has nothing left to do sample by sample.
    else if (! (tickByStretch && loneUnit))
        for (int k = 0; k < count; ++k)
        {
            if (! tickByStretch)
                renderTickSample (first + k, n, nullptr, nullptr);
            if (lanes != nullptr && unitsMoving)
                lanes->readControls (units);
            if (! loneUnit)
                for (int j = 0; j < 2; ++j)
                    mixOscillators (c, mixLeft[static_cast<size_t> (2 * k + j)], mixRight[static_cast<size_t> (2 * k + j)], lanes);
        }
    if (lanes != nullptr)
        lanes->store (units);
    if (loneGliding)
    {
        if (pitchesByStretch && ! units[0].renderGlidePairs (mixLeft.data(), glideRun1))
        {
            PdOscillator::controlsOf (glideRun1, glide1.data());
            units[0].renderSteadyPairs (mixLeft.data(), glide1.data(), count);
        }
        else if (! pitchesByStretch)
            units[0].renderSteadyPairs (mixLeft.data(), glide1.data(), count);
        if (pitchesByStretch && ! units[2].skipGlidePairs (glideRun2))
        {
            PdOscillator::controlsOf (glideRun2, glide2.data());
            units[2].skipSteadyPairs (glide2.data(), count);
        }
        else if (! pitchesByStretch)
            units[2].skipSteadyPairs (glide2.data(), count);
        // Only the pitches moved: one level for the stretch.
        if (pitchesByStretch)
            for (size_t k = 0; k < static_cast<size_t> (2 * count); ++k)
                mixLeft[k] *= glideGains[0];
        else
            for (size_t k = 0; k < static_cast<size_t> (2 * count); ++k)
                mixLeft[k] *= glideGains[k / 2];
    }
    if (loneUnit)
    {
        units[0].renderSteady (mixLeft.data(), 2 * count);
        for (int k = 0; k < 2 * count; ++k)
            mixLeft[static_cast<size_t> (k)] *= c.osc1Gain;
    }
    const CoreShares shares = nextCoreShares (c);
    float* left = coreLeft + 2 * first;
    float* right = coreRight + 2 * first;
    // A running multiband drive takes the channels' output before the sub's dry share is added.
    const bool multibandRunning = multiband.isRunning();
    std::array<float, 2 * kMaxControlInterval> dryLeft, dryRight;
    channels[0].processBlock (mixLeft.data(), left, multibandRunning ? dryLeft.data() : nullptr, 2 * count, c.channel, shares);
    if (! twinChannels)
        channels[1].processBlock (mixRight.data(), right, multibandRunning ? dryRight.data() : nullptr, 2 * count, c.channel, shares);
    if (multibandRunning)
        for (size_t k = 0; k < static_cast<size_t> (2 * count); ++k)
        {
            if (twinChannels)
                left[k] = multiband.process (left[k]) + dryLeft[k];
            else
            {
                multiband.processPair (left[k], right[k]);
                left[k] += dryLeft[k];
                right[k] += dryRight[k];
            }
        }
    if (twinChannels)
        std::copy_n (left, 2 * count, right);
}

SELVANE_FLATTEN void Voice::renderPairedStretch (int first, int count, int n, float* coreLeft, float* coreRight) noexcept
{
    const auto& c = tickControls;
    std::array<FloatLanes, 2 * kMaxControlInterval> mix, subs, out, dry;
    auto& controls = pairedControls;
    auto& shares = pairedShares;
    // The subs get the same settings; started together, they play the same samples and one serves both.
    const bool twinSubs = channels[1].sub.hasSameStateAs (channels[0].sub);
    std::array<float, kMaxControlInterval> preNoise, postNoise;
    // Twin subs hear nothing of the oscillators either: each host sample's settings are kept and
    // the sub runs the stretch after them.
    std::array<float, kMaxControlInterval> subGains, subIncrements, subDcws;
    bool anyNoise = false;
    // The core samples before which the drive position's crossfade ends; none while it is -1.
    int fadeEnd = -1;
    noiseByStretch = true;
    // The four oscillator units step as one through the stretch, unless a restart is fading; held
    // units too, as the channels apart run each side's unit of their own (in lanes, half the work).
    const bool twinUnits = unitsAlikeOnBothSides();
    PdOscillatorLanes* const lanes = loadLanes (true, twinUnits);
    if (lanes != nullptr)
        lanes->renderEnvelopesAhead (2 * count); // a step for each core sample
    const bool unitsStand = ramps.moving && ramps.unitsStand();
    for (int k = 0; k < count; ++k)
    {
        // The units' controls move only while the ramps do (the last step lands on the targets).
        const bool unitsMoving = ramps.moving && ! unitsStand;
        // A pitches-only step short of the tick's end moves the units' frequencies alone.
        const bool pitchesOnly = ramps.pitchesOnly && tickPosition + 1 != tickLength;
        renderTickSample (first + k, n, nullptr, nullptr);
        if (lanes != nullptr && unitsMoving)
        {
            if (pitchesOnly)
                lanes->readFrequencies (units);
            else
                lanes->readControls (units);
        }
        const auto h = static_cast<size_t> (k);
        preNoise[h] = c.preNoiseGain;
        postNoise[h] = ramps.current[rampPostNoise];
        anyNoise = anyNoise || preNoise[h] != 0.0f || postNoise[h] != 0.0f;
        controls[h] = c.channel;
        const bool switching = switchFading();
        // Through a switch's crossfade each core sample takes a step of its own.
        shares[2 * h] = nextCoreShares (c);
        shares[2 * h + 1] = switching ? nextCoreShares (c) : shares[2 * h];
        if (fadeEnd < 0 && shares[2 * h].fadeIn < 1.0f && drivePosition.counter == 0)
            fadeEnd = shares[2 * h + 1].fadeIn < 1.0f ? 2 * static_cast<int> (h) + 2 : 2 * static_cast<int> (h) + 1;
        if (twinSubs)
        {
            subGains[h] = c.channel.subGain;
            subIncrements[h] = channels[0].sub.getIncrement();
            subDcws[h] = channels[0].sub.getDcwDepth();
        }
        // In lanes, the two core samples' mix for both channels at once: unit 0 and 1 beside their
        // partners 2 and 3, in mixOscillators' operations.
        const bool hear1 = c.osc1Gain != 0.0f && (! chunk.ringMode || c.osc2Gain != 0.0f);
        const bool hear2 = c.osc2Gain != 0.0f && (! chunk.ringMode || c.osc1Gain != 0.0f);
        const IntLanes heard { hear1 ? -1 : 0, hear1 ? -1 : 0, hear2 ? -1 : 0, hear2 ? -1 : 0 };
        const FloatLanes gain1 = floatLanes (c.osc1Gain), gain2 = floatLanes (c.osc2Gain);
        std::array<FloatLanes, 2> stepped;
        if (lanes != nullptr)
            lanes->stepTwice (heard, stepped.data());
        for (size_t m = 2 * h; m < 2 * h + 2; ++m)
        {
            if (lanes != nullptr)
            {
                const FloatLanes u = stepped[m - 2 * h];
                const FloatLanes u2 = __builtin_shufflevector (u, FloatLanes {}, 2, 3, 4, 5);
                const FloatLanes u1 = __builtin_shufflevector (u, FloatLanes {}, 0, 1, 4, 5);
                mix[m] = chunk.ringMode ? (gain2 * u2) * (gain1 * u1) : gain2 * u2 + gain1 * u1;
            }
            else
            {
                float left, right;
                mixOscillators (c, left, right, nullptr);
                mix[m] = floatLanes (left, right);
            }
            // The subs hear nothing of the channels: they can run ahead of them.
            if (twinSubs)
                continue;
            if (c.channel.subGain != 0.0f)
            {
                const float subLeft = c.channel.subGain * channels[0].sub.process();
                subs[m] = floatLanes (subLeft, c.channel.subGain * channels[1].sub.process());
            }
            else
                subs[m] = FloatLanes {};
        }
    }
    if (lanes != nullptr)
        lanes->store (units, twinUnits);
    noiseByStretch = false;
    if (anyNoise)
        addStretchNoise (first, count, preNoise.data(), postNoise.data(), mix.data());
    if (twinSubs)
    {
        channels[0].sub.renderPairs (subIncrements.data(), subDcws.data(), subGains.data(), subs.data(), count);
        channels[1].sub = channels[0].sub;
    }
    // The channels run in pieces, one call site so the flattened stretch holds their loop once.
    // A position crossfade that ends inside the stretch hands them their new chain right after its
    // last core sample, as sample by sample; a host sample split there runs its core samples alone
    // (a piece's controls at from / 2 serve its first two core samples).
    std::array<int, 5> cuts { 0, 2 * count, 2 * count, 2 * count, 2 * count };
    int pieces = 1;
    if (fadeEnd >= 0)
    {
        cuts = { 0, fadeEnd & ~1, fadeEnd, (fadeEnd + 1) & ~1, 2 * count };
        pieces = 4;
    }
    const auto runChannels = [&] (auto&& sink) {
        for (int p = 0; p < pieces; ++p)
        {
            const auto from = static_cast<size_t> (cuts[static_cast<size_t> (p)]);
            const int length = cuts[static_cast<size_t> (p) + 1] - static_cast<int> (from);
            if (p == 2)
                for (auto& channel : channels)
                    channel.finishPositionFade();
            if (length > 0)
                VoiceChannel::processPair (channels[0], channels[1], mix.data() + from, subs.data() + from, out.data() + from,
                                           dry.data() + from, controls.data() + from / 2, shares.data() + from, length, sink);
        }
    };
    float* left = coreLeft + 2 * first;
    float* right = coreRight + 2 * first;
    // A running multiband drive takes each host sample's core samples inside the channels' loop.
    MultibandDrive::PairStream stream (multiband);
    if (stream.running())
    {
        runChannels (MultibandThenStore (stream, out.data(), left, right));
        stream.finish();
        return;
    }
    runChannels (NoPairSink {});
    multiband.processPair (out.data(), 2 * count);
    for (size_t m = 0; m < static_cast<size_t> (2 * count); ++m)
    {
        left[m] = out[m][0] + dry[m][0];
        right[m] = out[m][1] + dry[m][1];
    }
}

void Voice::addStretchNoise (int first, int count, const float* preGains, const float* postGains, FloatLanes* mix) noexcept
{
    int draws = 0;
    for (int k = 0; k < count; ++k)
        draws += (postGains[k] != 0.0f ? 1 : 0) + (preGains[k] != 0.0f ? 2 : 0);
    std::array<FloatLanes, 3 * kMaxControlInterval> drawn;
    NoiseSource::nextPairs (noise[0], noise[1], drawn.data(), draws);
    const FloatLanes* d = drawn.data();
    for (int k = 0; k < count; ++k)
    {
        const auto index = static_cast<size_t> (first + k);
        if (postGains[k] != 0.0f)
        {
            postNoiseLeft[index] = (*d)[0] * postGains[k];
            postNoiseRight[index] = (*d)[1] * postGains[k];
            ++d;
        }
        if (preGains[k] != 0.0f)
            for (int m = 2 * k; m < 2 * k + 2; ++m)
                mix[m] = mix[m] + preGains[k] * *d++;
    }
}

void Voice::renderTickSample (int i, int n, float* coreLeft, float* coreRight) noexcept
{
    const int j = tickPosition++;
    if (ramps.moving)
    {
        const bool last = tickPosition == tickLength;
        if (ramps.pitchesOnly && ! last)
        {
            ramps.advancePitches();
            applyPitchRamps();
        }
        else
        {
            ramps.advance (last);
            applyRamps();
        }
        if (sampleLanes != nullptr)
            sampleLanes->readControls (units);
    }
    const auto& r = ramps.current;
    const auto index = static_cast<size_t> (i);
    ampGain[index] = tickAmp[static_cast<size_t> (j)] * r[rampAmp];
    if (ampEndSample == n && j >= tickAmpEnd)
        ampEndSample = i;

    const float postNoise = r[rampPostNoise];
    chunkPostNoise = chunkPostNoise || postNoise != 0.0f;
    // In a paired stretch the noise is drawn after the oscillators, in the same order.
    postNoiseLeft[index] = postNoise != 0.0f && ! noiseByStretch ? noise[0].next() * postNoise : 0.0f;
    postNoiseRight[index] = postNoise != 0.0f && ! noiseByStretch ? noise[1].next() * postNoise : 0.0f;
    if (modFx.isEnabled() || postEqOn)
        postControls[index] = tickPost;

    if (coreLeft != nullptr)
        renderCoreSamples (tickControls, coreLeft + 2 * i, coreRight + 2 * i);
}

void Voice::renderTickStretch (int first, int count, int n) noexcept
{
    const int j = tickPosition;
    tickPosition += count;
    const float amp = ramps.current[rampAmp];
    const float* const from = tickAmp.data() + j;
    float* const gains = ampGain.data() + first;
    for (int k = 0; k < count; ++k)
        gains[k] = from[k] * amp;
    if (ampEndSample == n && j + count > tickAmpEnd)
        ampEndSample = first + std::max (tickAmpEnd - j, 0);
    std::fill_n (postNoiseLeft.data() + first, count, 0.0f);
    std::fill_n (postNoiseRight.data() + first, count, 0.0f);
    if (modFx.isEnabled() || postEqOn)
        std::fill_n (postControls.data() + first, count, tickPost);
}

void Voice::mixOscillators (const CoreControls& c, float& mixLeft, float& mixRight, PdOscillatorLanes* lanes) noexcept
{
    // A unit nobody hears (its level is 0, or in ring mode either level is 0) only moves on.
    const bool hear1 = c.osc1Gain != 0.0f && (! chunk.ringMode || c.osc2Gain != 0.0f);
    const bool hear2 = c.osc2Gain != 0.0f && (! chunk.ringMode || c.osc1Gain != 0.0f);
    const auto run = [] (PdOscillator& u, bool heard) {
        if (heard)
            return u.process();
        u.advance();
        return 0.0f;
    };
    const auto combine = [this, &c] (float osc1, float osc2) {
        return chunk.ringMode ? (c.osc2Gain * osc2) * (c.osc1Gain * osc1) : c.osc2Gain * osc2 + c.osc1Gain * osc1;
    };
    if (lanes != nullptr)
    {
        const IntLanes heard { hear1 ? -1 : 0, hear1 ? -1 : 0, hear2 ? -1 : 0, hear2 ? -1 : 0 };
        const FloatLanes u = lanes->step (heard);
        mixLeft = combine (u[0], u[2]);
        mixRight = twinChannels ? mixLeft : combine (u[1], u[3]);
    }
    else if (twinChannels)
    {
        const float u0 = run (units[0], hear1);
        const float u2 = oscillator2Resting ? 0.0f : run (units[2], hear2);
        mixLeft = mixRight = combine (u0, u2);
        return;
    }
    else
    {
        // Unit order matters for hard sync: 0 and 1 see their masters' previous sample.
        const float u0 = run (units[0], hear1);
        const float u1 = run (units[1], hear1);
        const float u2 = oscillator2Resting ? 0.0f : run (units[2], hear2);
        const float u3 = oscillator2Resting ? 0.0f : run (units[3], hear2);
        mixLeft = combine (u0, u2);
        mixRight = combine (u1, u3);
    }
    if (c.preNoiseGain != 0.0f && ! noiseByStretch)
    {
        mixLeft += c.preNoiseGain * noise[0].next();
        mixRight += c.preNoiseGain * noise[1].next();
    }
}

void Voice::applyRamps() noexcept
{
    const auto& r = ramps.current;
    auto& c = tickControls;
    c.osc1Gain = r[rampOsc1Gain];
    c.osc2Gain = r[rampOsc2Gain];
    c.preNoiseGain = r[rampPreNoise];
    c.subSend = r[rampSubSend];
    c.channel.subGain = r[rampSubGain];
    c.channel.postDriveGain = r[rampPostDriveGain];
    c.channel.driveMix = r[rampDriveMix];
    c.channel.filterEnable = r[rampFilterEnable];
    c.channel.feedbackAmount = r[rampFeedback];
    for (size_t u = 0; u < units.size(); ++u)
    {
        auto& unit = units[u];
        unit.dcwDepth = r[u < 2 ? rampDcw1 : rampDcw2];
        unit.params.pulseWidth = r[u < 2 ? rampPw1 : rampPw2];
        unit.params.morph = r[rampMorph];
    }
    units[0].frequency = units[1].frequency = r[rampFrequency1];
    units[2].frequency = r[rampFrequency2Left];
    units[3].frequency = r[rampFrequency2Right];
    if (c.channel.subGain != 0.0f)
        for (auto& channel : channels)
        {
            channel.sub.setIncrement (r[rampSubIncrement]);
            channel.sub.setDcwDepth (r[rampSubDcw]);
        }
}

void Voice::applyPitchRamps() noexcept
{
    const auto& r = ramps.current;
    units[0].frequency = units[1].frequency = r[rampFrequency1];
    units[2].frequency = r[rampFrequency2Left];
    units[3].frequency = r[rampFrequency2Right];
    if (tickControls.channel.subGain != 0.0f)
        for (auto& channel : channels)
        {
            channel.sub.setIncrement (r[rampSubIncrement]);
            channel.sub.setDcwDepth (r[rampSubDcw]);
        }
}

void Voice::stepTickSources (int length) noexcept
{
    tickStartEnvelopes = { ampEnvelope, filterEnvelope, dcw1Envelope, dcw2Envelope };
    // The amp envelope gives every sample of the tick: it is the one control heard as it is.
    tickAmpEnd = ampEnvelope.render (tickAmp.data(), length);
    const auto span = [length] (Envelope& e, float& first) {
        first = e.getNextSample();
        return length > 1 ? e.advance (length - 1) : first;
    };
    sources[8] = span (filterEnvelope, firstSources[8]);
    firstSources[9] = tickAmp[0];
    sources[9] = tickAmp[static_cast<size_t> (length - 1)];
    sources[6] = span (dcw1Envelope, firstSources[6]);
    sources[7] = span (dcw2Envelope, firstSources[7]);
    sources[3] = spanSmoothed (wheel, firstSources[3]);
    sources[4] = spanSmoothed (aftertouch, firstSources[4]);
    sources[1] = spanSmoothed (noteVelocity, firstSources[1]);
    for (int m = 0; m < 4; ++m)
    {
        const auto k = static_cast<size_t> (13 + m);
        sources[k] = spanSmoothed (static_cast<Smoothed> (macro1 + m), firstSources[k]);
    }

    firstSources[11] = smoothRandom.next();
    sources[11] = length > 1 ? smoothRandom.skip (length - 1) : firstSources[11];

    // The beat runs on at the rate the last tick left it.
    if (beatPhase != beatSourcePhase) // stands still without a spread
    {
        beatSourcePhase = beatPhase;
        beatSourceValue = fastmath::sin2Pi (beatPhase);
    }
    firstSources[12] = beatSourceValue;
    sources[12] = beatIncrement == 0.0f || length == 1
                      ? beatSourceValue
                      : fastmath::sin2Pi (fastmath::wrap (beatPhase + beatIncrement * static_cast<float> (length - 1)));

    firstSources[2] = sources[2] = note.key;
    firstSources[10] = sources[10] = note.random;
}

void Voice::controlTick (int length) noexcept
{
    if (note.current != static_cast<double> (note.target))
    {
        const double distance = note.current - static_cast<double> (note.target);
        const double base = 1.0 - note.glideCoefficient;
        if (length != 1 && (base != glideDecayBase || length != glideDecayLength))
        {
            glideDecayBase = base;
            glideDecayLength = length;
            glideDecay = std::pow (base, static_cast<double> (length));
        }
        note.current = static_cast<double> (note.target) + (length == 1 ? distance * base : distance * glideDecay);
    }

    stepTickSources (length);

    const float rate = nextSmoothed (lfoRate);
    const float phaseDegrees = nextSmoothed (lfoPhase);
    lfo.update (rate + lfoRateOffset, rate, phaseDegrees);
    const float depthBase = nextSmoothed (lfoDepth);
    const float depth = std::clamp (depthBase + lfoDepthOffset, 0.0f, 1.0f);
    // At depth 0 the LFO's source value is 0 whatever its shape; it only moves on.
    float lfoFirst = 0.0f, lfoLast = 0.0f;
    // Nobody hears it when no route reads it and the snapshot will not show this tick: it moves
    // on in the same steps, its value left uncomputed.
    const bool lfoRead = tickShown || matrix.readsSource (kLfoSource);
    if (depth > 0.0f && lfoRead)
    {
        lfoFirst = lfoLast = lfo.next();
        if (length > 1)
        {
            lfo.skip (length - 2);
            lfoLast = lfo.next();
        }
    }
    else if (depth > 0.0f)
    {
        lfo.skip();
        if (length > 1)
        {
            lfo.skip (length - 2);
            lfo.skip();
        }
    }
    else
        lfo.skip (length);
    firstSources[5] = lfoFirst * depth;
    sources[5] = lfoLast * depth;

    const bool routesWritten = matrix.process (sources.data(), modulation, overrides);
    // At rest with the same inputs the rest of the pass would write what it wrote: only the beat keeps time.
    if (passResting && ! routesWritten && note.current == tickNote && twinChannels == restTwin
        && (! filterEnvHeard || std::memcmp (&sources[8], &restFilterEnv, sizeof (float)) == 0) && ! switchFading())
    {
        if (beatMoving)
            beatPhase = fastmath::wrap (beatPhase + beatIncrement * static_cast<float> (tickLength));
        applyRamps();
        ++restingTicks;
        return;
    }
    if (chunk.follow)
    {
        matrix.noteTargetsTouched();
        auto& o = overrides.values;
        o[ModDest::osc2Dcw] = o[ModDest::osc1Dcw];
        o[ModDest::osc2Pw] = o[ModDest::osc1Pw];
        o[ModDest::osc2Level] = o[ModDest::osc1Level];
        auto& sums = modulation.sums;
        sums[ModDest::osc2Dcw] = sums[ModDest::osc1Dcw];
        sums[ModDest::osc2Pw] = sums[ModDest::osc1Pw];
        sums[ModDest::osc2Level] = sums[ModDest::osc1Level];
        sums[ModDest::osc2Semi] = sums[ModDest::osc1Semi];
        for (int k = 0; k < 4; ++k)
            sums[static_cast<size_t> (ModDest::osc2DcwAttack + k)] = sums[static_cast<size_t> (ModDest::osc1DcwAttack + k)];
    }

    updatePitch();

    // Oscillator shape: DCW depth, pulse width and morph.
    auto& t = ramps.target;
    const float dcw1Base = nextSmoothed (osc1DcwDepth);
    const float dcw2Own = nextSmoothed (osc2DcwDepth);
    // An absolute route replaces a base; Reese lock gives oscillator 2 oscillator 1's base only when none does.
    t[rampDcw1] = std::clamp (overrides.baseOr (ModDest::osc1Dcw, dcw1Base) + modulation[ModDest::osc1Dcw], 0.0f, 1.0f);
    t[rampDcw2] = std::clamp (overrides.baseOr (ModDest::osc2Dcw, chunk.reeseLock ? dcw1Base : dcw2Own)
                                  + modulation[ModDest::osc2Dcw], 0.0f, 1.0f);
    const float pw1 = std::clamp (overrides.baseOr (ModDest::osc1Pw, nextSmoothed (osc1PulseWidth)) + modulation[ModDest::osc1Pw],
                                  0.05f, 0.95f);
    const float pw2Own = nextSmoothed (osc2PulseWidth);
    t[rampPw1] = pw1;
    t[rampPw2] = std::clamp (overrides.baseOr (ModDest::osc2Pw, chunk.reeseLock ? pw1 : pw2Own) + modulation[ModDest::osc2Pw],
                             0.05f, 0.95f);
    t[rampMorph] = std::clamp (overrides.baseOr (ModDest::pdMorph, nextSmoothed (pdMorph)) + modulation[ModDest::pdMorph],
                               0.0f, 1.0f);

    t[rampOsc1Gain] = routedGain (overrides.gainOr (ModDest::osc1Level, nextSmoothed (osc1Gain)), modulation[ModDest::osc1Level]);
    t[rampOsc2Gain] = routedGain (overrides.gainOr (ModDest::osc2Level, nextSmoothed (osc2Gain)), modulation[ModDest::osc2Level]);
    updateSignalPath (sources[8]);

    const float outputDb = overrides.baseOr (ModDest::output, 0.0f) + modulation[ModDest::output];
    const float outputFactor = routedGain (1.0f, outputDb);
    // Up to 96 routes multiply into the amp factor; past +24 dB either way it is no longer a level.
    const float ampRoutes = std::clamp (overrides.baseOr (ModDest::amp, 1.0f) * modulation.ampFactor, -kMaxLevelGain, kMaxLevelGain);
    t[rampAmp] = outputFactor * ampRoutes;

    // Routes to the LFO act from the next tick; an absolute value acts as an offset from the knob.
    lfoRateOffset = (overrides.isSet (ModDest::lfo1Rate) ? mapOverride (ModDest::lfo1Rate, overrides[ModDest::lfo1Rate]) - rate : 0.0f)
                    + modulation[ModDest::lfo1Rate];
    lfoDepthOffset = (overrides.isSet (ModDest::lfo1Depth) ? overrides[ModDest::lfo1Depth] - depthBase : 0.0f)
                     + modulation[ModDest::lfo1Depth];

    ramps.start (length, snapRamps);
    snapRamps = false;
    // A new note without glide jumps to its pitch, as the oscillators' phases do.
    if (note.current != tickNote && note.glideCoefficient >= 1.0)
        for (int k : { rampFrequency1, rampFrequency2Left, rampFrequency2Right, rampSubIncrement })
            ramps.jump (k);
    tickNote = note.current;
    applyRamps();
    tickControls.channel.feedbackCoefficient = feedbackCoefficient;
    passResting = restingPassAllowed && controlPassRests();
    restTwin = twinChannels;
    restFilterEnv = sources[8];
}

bool Voice::controlPassRests() noexcept
{
    if (ramps.moving || note.current != static_cast<double> (note.target) || driftMoving || makeupFollowing || multibandOn
        || multiband.isRunning() || switchFading() || discreteSettling)
        return false;
    // Once found at rest they stay so until a target is set, which drops this.
    if (! smoothersSettled)
        smoothersSettled = std::none_of (smoothers.begin(), smoothers.end(), [] (const auto& s) { return s.isSmoothing(); })
                           && std::none_of (frequencySmoothers.begin(), frequencySmoothers.end(),
                                            [] (const auto& s) { return s.isSmoothing(); });
    return smoothersSettled;
}

void Voice::updatePitch() noexcept
{
    const float bendAndRoutes = std::clamp (nextSmoothed (bend) + modulation[ModDest::pitch], -kMaxPitchSemitones, kMaxPitchSemitones);
    const float f = 440.0f * noteExp2 ((static_cast<float> (note.current) + bendAndRoutes - 69.0f) / 12.0f);
    noteFrequency = f;

    // An absolute route sets the spread (stereo width included) and the beat outright.
    const float spreadBase = nextSmoothed (reeseSpread) + nextSmoothed (stereoWidth);
    const float spread = std::clamp (overrides.baseOr (ModDest::reeseSpread, spreadBase) + modulation[ModDest::reeseSpread], 0.0f, 1.0f);
    const float side = 1.0f - 2.0f * spread;
    const float beat = std::clamp (overrides.baseOr (ModDest::reeseBeat, nextSmoothed (reeseBeat)) + modulation[ModDest::reeseBeat],
                                   0.0f, kMaxBeatHz);

    // Both detune smoothers advance; the chunk's mode picks one.
    const float cents = overrides.baseOr (ModDest::osc2Detune, nextSmoothed (osc2DetuneCents));
    const float hz = overrides.baseOr (ModDest::osc2DetuneHz, nextSmoothed (osc2DetuneHz));
    float left, right;
    if (chunk.detuneInHz)
    {
        const float maxHz = 0.45f * static_cast<float> (coreRate);
        const float d = std::clamp (hz + modulation[ModDest::osc2DetuneHz], -maxHz, maxHz) + beat;
        left = f + d;
        right = f + side * d;
    }
    else
    {
        const float octaves = std::clamp (cents + modulation[ModDest::osc2Detune], -kMaxPitchSemitones * 100.0f,
                                          kMaxPitchSemitones * 100.0f) / 1200.0f;
        left = f * detuneLeftExp2 (octaves) + beat;
        right = f * detuneRightExp2 (side * octaves) + side * beat;
    }
    beatIncrement = std::abs (left - right) * inverseHostRate;
    beatMoving = left != right; // without a spread the beat stands still
    if (beatMoving)
        beatPhase = fastmath::wrap (beatPhase + beatIncrement * static_cast<float> (tickLength));

    float drift = 1.0f;
    const float amount = overrides.baseOr (ModDest::drift, nextSmoothed (driftAmount)) + modulation[ModDest::drift];
    driftMoving = amount > 0.0f;
    if (driftMoving)
    {
        const float walk = driftWalk.skip (tickLength);
        drift = driftExp2 (walk * std::min (amount, 1.0f) * kDriftCents / 1200.0f);
    }

    const auto offsetOctaves = [] (float semitones) {
        return std::clamp (semitones, -kMaxPitchSemitones, kMaxPitchSemitones) / 12.0f;
    };
    const float f1 = osc1OffsetExp2 (offsetOctaves (nextSmoothed (osc1PitchOffset) + modulation[ModDest::osc1Semi])) * f / drift;
    const float o2 = osc2OffsetExp2 (offsetOctaves (nextSmoothed (osc2PitchOffset) + modulation[ModDest::osc2Semi])) * drift;
    auto& t = ramps.target;
    t[rampFrequency1] = f1;
    t[rampFrequency2Left] = o2 * left;
    t[rampFrequency2Right] = o2 * right;
    // Pitches that part the two sides part the twin channels before either moves.
    if (twinChannels && (t[rampFrequency2Left] != t[rampFrequency2Right]
                         || ramps.current[rampFrequency2Left] != ramps.current[rampFrequency2Right]))
        splitTwinChannels();
}

// The core's per-sample path, with the oscillator mix and both channels taken inline.
SELVANE_FLATTEN void Voice::renderCoreSamples (const CoreControls& c, float* left, float* right) noexcept
{
    // Outside a switch's crossfade the shares stand still: one reckoning serves both core samples.
    const bool switching = switchFading();
    CoreShares steadyShares;
    if (! switching)
        steadyShares = nextCoreShares (c);
    for (int j = 0; j < 2; ++j)
    {
        const CoreShares shares = switching ? nextCoreShares (c) : steadyShares;
        float mixLeft, mixRight;
        mixOscillators (c, mixLeft, mixRight, sampleLanes);
        float dryLeft, dryRight;
        float l = channels[0].process (mixLeft, c.channel, shares, dryLeft);
        if (twinChannels)
        {
            if (multiband.isRunning())
                l = multiband.process (l);
            left[j] = right[j] = l + dryLeft;
        }
        else
        {
            float r = channels[1].process (mixRight, c.channel, shares, dryRight);
            if (multiband.isRunning())
                multiband.processPair (l, r);
            left[j] = l + dryLeft;
            right[j] = r + dryRight;
        }
        if (shares.fadeIn < 1.0f && drivePosition.counter == 0)
            for (auto& channel : channels)
                channel.finishPositionFade();
    }
}

void Voice::copyLeftSideToRight() noexcept
{
    units[1].copyStateFrom (units[0]);
    units[3].copyStateFrom (units[2]);
    channels[1] = channels[0];
    multiband.copyLeftToRight();
    rightMirrorsLeft = false;
}

void Voice::splitTwinChannels() noexcept
{
    copyLeftSideToRight();
    twinChannels = false;
    twinCores = false;
}

namespace
{
// The output's last steps on one sample: DC blocked, then mono-low (the side signal loses what
// lies below the mono-low frequency). Gives 0, or NaN for a non-finite sample.
inline float finishSample (TwoStepHighPass& dcLeft, TwoStepHighPass& dcRight, OnePoleHighPass& monoLowSide, float monoLow, float x,
                           float y, float& left, float& right) noexcept
{
    x = dcLeft.process (x);
    y = dcRight.process (y);
    const float mid = 0.5f * (x + y);
    float side = 0.5f * (x - y);
    side += (monoLowSide.process (side) - side) * monoLow;
    left = mid + side;
    right = mid - side;
    return left * 0.0f + right * 0.0f;
}
} // namespace

inline float Voice::finishPostSample (float x, float y, float& left, float& right, bool monoLowMoving) noexcept
{
    const float monoLow = smoothers[monoLowEnable].getNextValue();
    if (monoLowMoving)
        monoLowSide.setCutoff (smoothers[monoLowFreq].getNextValue());
    return finishSample (outputDcBlockers[0], outputDcBlockers[1], monoLowSide, monoLow, x, y, left, right);
}

bool Voice::addPostStage (juce::AudioBuffer<float>& buffer, int start, int n) noexcept
{
    float* left = workBuffer.getWritePointer (0);
    float* right = workBuffer.getWritePointer (1);

    // A chunk the amp sounds in leaves a residue behind it; the quiet run counts from its end.
    if (ampEndSample >= 0)
    {
        postResidue = true;
        postQuiet = 0;
    }

    const bool postActive = modFx.isEnabled() || postEqOn;
    const bool modFxRunning = modFx.isEnabled() || effectTailSounding() || modFx.getPeak (0) != 0.0f || modFx.getPeak (1) != 0.0f;
    // A resting frequency smoother gives its target every sample: the cutoff is set once.
    const bool monoLowMoving = smoothers[monoLowFreq].isSmoothing();
    if (! monoLowMoving)
        monoLowSide.setCutoff (smoothers[monoLowFreq].getTargetValue());

    float nonFinite = 0.0f; // stays 0 unless a sample is NaN or infinite
    bool ended = false;
    const bool twinDone = ! modFxRunning && ! monoLowMoving && addTwinPostStage (n, ended);
    // With the amp sounding to the chunk's end nothing stops early: the blocks take the chunk in
    // passes, the modulation effect and EQ a run of unchanged settings at a time.
    const bool inPasses = ! twinDone && ampEndSample >= n;
    if (inPasses)
        nonFinite = addPostStageInPasses (n, postActive, modFxRunning, monoLowMoving);
    for (int i = 0; i < (twinDone || inPasses ? 0 : n); ++i)
    {
        // After the amp's end the stages behind it play out what they hold; the voice falls
        // silent at the first sample after a quiet run, wherever the chunk happens to end.
        if (i > ampEndSample && postTailEnded())
        {
            n = i;
            ended = true;
            break;
        }
        const auto index = static_cast<size_t> (i);
        const float amp = fadedAmp (ampGain[index]);
        // The amp shapes the post-filter noise too.
        float x = (postNoiseLeft[index] + left[i]) * amp;
        float y = (postNoiseRight[index] + right[i]) * amp;

        // The settings hold across a control tick: the blocks hear of them when they move.
        const auto& post = postControls[index];
        const bool postMoved = postActive && (i == 0 || ! (post == postControls[index - 1]));
        if (postMoved && modFx.isEnabled())
        {
            modFx.setRate (post.modFxRate);
            modFx.setDepth (post.modFxDepth);
            modFx.setFeedback (post.modFxFeedback);
            modFx.setMix (post.modFxMix);
        }
        // Off and silent, the effects have nothing to add.
        if (modFxRunning)
        {
            modFx.processPair (x, y);
        }

        if (postMoved && postEqOn)
        {
            postEq.setTilt (post.tilt);
            postEq.setNotchFrequency (post.notchHz);
            postEq.setNotchDepth (post.notchDepth);
        }
        postEq.processPair (x, y);
        nonFinite += finishPostSample (x, y, left[i], right[i], monoLowMoving);
        if (i >= ampEndSample)
            notePostOutput (left[i], right[i]);
    }

    if (twinDone)
        for (int i = 0; i < n; ++i)
            nonFinite += left[i] * 0.0f;
    if (nonFinite != 0.0f) // also true for NaN
    {
        // Something upstream blew up: drop the chunk and start from silence rather than pass it on.
        reset();
        return false;
    }

    const int channelCount = buffer.getNumChannels();
    if (channelCount >= 2)
    {
        buffer.addFrom (0, start, left, n);
        buffer.addFrom (1, start, right, n);
    }
    else if (channelCount == 1)
    {
        float* out = buffer.getWritePointer (0, start);
        for (int i = 0; i < n; ++i)
            out[i] += (left[i] + right[i]) * kMonoSumGain;
    }
    if (ended)
        silencePostStage();
    return ! ended;
}

void Voice::silencePostStage() noexcept
{
    // What is left is under the floor: zeroed, the next note starts from exact silence.
    postEq.clear();
    for (auto& dc : outputDcBlockers)
        dc.reset();
    monoLowSide.reset();
    postResidue = false;
    postQuiet = 0;
}

float Voice::addPostStageInPasses (int n, bool postActive, bool modFxRunning, bool monoLowMoving) noexcept
{
    float* left = workBuffer.getWritePointer (0);
    float* right = workBuffer.getWritePointer (1);
    for (int i = 0; i < n; ++i)
    {
        const auto index = static_cast<size_t> (i);
        const float amp = fadedAmp (ampGain[index]);
        left[i] = (postNoiseLeft[index] + left[i]) * amp;
        right[i] = (postNoiseRight[index] + right[i]) * amp;
    }

    for (int i = 0; i < n;)
    {
        // The settings hold across a control tick: the blocks hear of them when they move.
        int end = n;
        if (postActive)
        {
            const auto& post = postControls[static_cast<size_t> (i)];
            end = i + 1;
            // Compared as bytes, a few wide compares a sample: the samples of a tick hold copies of
            // one value. Where bytes differ but values match (+0 and -0) the run only splits, and
            // the setters pass over a value they already hold.
            while (end < n && std::memcmp (&postControls[static_cast<size_t> (end)], &post, sizeof (PostControls)) == 0)
                ++end;
            if (modFx.isEnabled())
            {
                modFx.setRate (post.modFxRate);
                modFx.setDepth (post.modFxDepth);
                modFx.setFeedback (post.modFxFeedback);
                modFx.setMix (post.modFxMix);
            }
            if (postEqOn)
            {
                postEq.setTilt (post.tilt);
                postEq.setNotchFrequency (post.notchHz);
                postEq.setNotchDepth (post.notchDepth);
            }
        }
        // Off and silent, the effects have nothing to add.
        if (modFxRunning)
            modFx.processPairBlock (left + i, right + i, end - i);
        postEq.processPairBlock (left + i, right + i, end - i);
        i = end;
    }

    float nonFinite = 0.0f;
    if (monoLowMoving)
    {
        for (int i = 0; i < n; ++i)
            nonFinite += finishPostSample (left[i], right[i], left[i], right[i], true);
        return nonFinite;
    }
    // finishPostSample with the filters and the smoother in locals: the buffers' stores could
    // otherwise reach them, and each sample would write them out and read them back.
    TwoStepHighPass dcLeft = outputDcBlockers[0], dcRight = outputDcBlockers[1];
    OnePoleHighPass side = monoLowSide;
    auto monoLowShare = smoothers[monoLowEnable];
    for (int i = 0; i < n; ++i)
        nonFinite += finishSample (dcLeft, dcRight, side, monoLowShare.getNextValue(), left[i], right[i], left[i], right[i]);
    outputDcBlockers[0] = dcLeft;
    outputDcBlockers[1] = dcRight;
    monoLowSide = side;
    smoothers[monoLowEnable] = monoLowShare;
    return nonFinite;
}

bool Voice::addTwinPostStage (int& n, bool& ended) noexcept
{
    if (! chunkTwin || chunkPostNoise || fadeInCounter > 0 || ! postEq.isBypassed()
        || ! monoLowSide.isAtRest() || ! outputDcBlockers[1].hasSameStateAs (outputDcBlockers[0]))
        return false;
    float* left = workBuffer.getWritePointer (0);
    float* right = workBuffer.getWritePointer (1);
    auto& blocker = outputDcBlockers[0];
    const int sounding = std::min (n, ampEndSample);
    if (sounding > 0)
        blocker.processScaled (left, ampGain.data(), sounding);
    // From the amp's end the blocker plays out its residue, as the general loop would.
    for (int i = std::max (sounding, 0); i < n; ++i)
    {
        if (i > ampEndSample && postTailEnded())
        {
            n = i;
            ended = true;
            break;
        }
        left[i] = blocker.process (left[i] * ampGain[static_cast<size_t> (i)]);
        notePostOutput (left[i], left[i]);
    }
    std::copy_n (left, n, right);
    outputDcBlockers[1] = blocker;
    smoothers[monoLowEnable].skip (n); // the side is 0 and the mono-low filter rests: only time moves
    return true;
}

void Voice::publishSnapshot() noexcept
{
    // The sources at the chunk's last sample, on the line from the tick's first to its last.
    const float share = tickLength > 1 ? static_cast<float> (tickPosition - 1) / static_cast<float> (tickLength - 1) : 1.0f;
    for (size_t k = 0; k < sources.size(); ++k)
    {
        const float first = firstSources[k];
        snapshot.set (static_cast<int> (k), share >= 1.0f ? sources[k] : first + (sources[k] - first) * share);
    }
    const auto& outputs = matrix.getSlotOutputs();
    for (int k = 0; k < ModulationSnapshot::kNumSlots; ++k)
        snapshot.set (ModulationSnapshot::kNumSources + k, outputs[static_cast<size_t> (k)]);
}
} // namespace selvane::dsp
