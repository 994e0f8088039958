#include "dsp/VoiceChannel.h"

#include "dsp/FastMath.h"
#include "dsp/PdWave.h"
#include "dsp/SampleGuards.h"

namespace selvane::dsp
{
void VoiceChannel::prepare (double coreRate) noexcept
{
    sub.prepare (coreRate);
    sub.setWaveFunction (&pdWave);
    dcBlocker.prepare (coreRate, kDcBlockHz);
    for (auto& s : shapers)
        s.prepare (coreRate);
    for (auto& f : filters)
        f.prepare (coreRate);
    reset();
}

void VoiceChannel::reset() noexcept
{
    sub.reset();
    resetSignal();
}

void VoiceChannel::resetSignal() noexcept
{
    dcBlocker.reset();
    for (auto& s : shapers)
        s.reset();
    for (auto& f : filters)
        f.reset();
    filtersResting = false;
    feedbackSignal = feedbackLow = 0.0f;
}

SELVANE_FLATTEN void VoiceChannel::processApart (VoiceChannel& a, VoiceChannel& b, const FloatLanes* in, const FloatLanes* subOut,
                                                 FloatLanes* out, FloatLanes* dry, const ChannelControls* controls,
                                                 const CoreShares* shares, int count) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        const auto& c = controls[k / 2];
        const auto& s = shares[k];
        float dryA, dryB;
        const float yA = a.process (in[k][0], subOut[k][0], c, s, dryA);
        const float yB = b.process (in[k][1], subOut[k][1], c, s, dryB);
        out[k] = floatLanes (yA, yB);
        dry[k] = floatLanes (dryA, dryB);
    }
}

// The states, controls and shares are locals, as in pairLoop.
SELVANE_FLATTEN void VoiceChannel::fadeLoop (const PairLoop& p) noexcept
{
    VoiceChannel& a = p.a;
    VoiceChannel& b = p.b;
    // One drive and filter set of both channels: set 0 runs the order faded from, set 1 the new one.
    struct Set
    {
        VoiceFilter& filterA;
        VoiceFilter& filterB;
        channellanes::FadingModelLanes filter;
        DriveShaper& shaperA;
        DriveShaper& shaperB;
        bool shapersInLanes;
        DriveShaper::PairSettings drive;
        DriveShaper::PairHistory history;
        int order;

        Set (VoiceChannel& a, VoiceChannel& b, int set, int chainOrder) noexcept
            : filterA (a.filter (set)), filterB (b.filter (set)), filter (channellanes::FadingModelLanes::take (filterA, filterB)),
              shaperA (a.shaper (set)), shaperB (b.shaper (set)), shapersInLanes (DriveShaper::canRunPaired (shaperA, shaperB)),
              drive (DriveShaper::pairSettings (shaperA)), history (DriveShaper::takeHistory (shaperA, shaperB)), order (chainOrder)
        {
        }
        // runChain() in each lane.
        FloatLanes run (FloatLanes x, const ChannelControls& c) noexcept
        {
            const auto driveStage = [&] (FloatLanes v) {
                if (c.driveMix <= 0.0f)
                    return v;
                const FloatLanes shaped = shapersInLanes ? DriveShaper::processHeld (drive, history, v)
                                                         : floatLanes (shaperA.process (v[0]), shaperB.process (v[1]));
                return (shaped * c.postDriveGain - v) * c.driveMix + v;
            };
            const auto filterStage = [&] (FloatLanes v) {
                const FloatLanes f = filter.process (v, filterA, filterB);
                return (f - v) * c.filterEnable + v;
            };
            if (order == driveThenFilter)
                return filterStage (driveStage (x));
            return driveStage (filterStage (x));
        }
        void giveBack() noexcept
        {
            filter.giveBack (filterA, filterB);
            if (shapersInLanes)
                DriveShaper::giveHistory (shaperA, shaperB, history);
        }
    };
    Set from (a, b, 0, p.shares[0].previousOrder), to (a, b, 1, p.shares[0].order);

    FloatLanes dcInput = floatLanes (a.dcBlocker.getPreviousInput(), b.dcBlocker.getPreviousInput());
    FloatLanes dcOutput = floatLanes (a.dcBlocker.getPreviousOutput(), b.dcBlocker.getPreviousOutput());
    const FloatLanes dcCoefficient = floatLanes (a.dcBlocker.getCoefficient(), b.dcBlocker.getCoefficient());
    FloatLanes low = floatLanes (a.feedbackLow, b.feedbackLow);
    FloatLanes tap = floatLanes (a.feedbackSignal, b.feedbackSignal);
    for (int k = 0; k < p.count; ++k)
    {
        const ChannelControls c = p.controls[k / 2];
        const CoreShares s = p.shares[k];
        const FloatLanes blocked = channellanes::blockDc (p.in[k], dcInput, dcOutput, dcCoefficient);
        const FloatLanes fed = c.feedbackAmount * tap;
        const FloatLanes x = fed * (1.0f - s.post) + s.send * p.subOut[k] + blocked;
        FloatLanes y = from.run (x, c);
        y += (to.run (x, c) - y) * s.fadeIn;
        y += fed * s.post;
        if (c.feedbackAmount > 0.0f)
        {
            low = flushTiny (low + (y - low) * c.feedbackCoefficient);
            tap = kFeedbackLimit * channellanes::tanh (low * (1.0f / kFeedbackLimit));
        }
        else
            tap = low = FloatLanes {};
        p.out[k] = y;
        p.dry[k] = p.subOut[k] * s.dry;
    }

    a.dcBlocker.setState (dcInput[0], dcOutput[0]);
    b.dcBlocker.setState (dcInput[1], dcOutput[1]);
    a.feedbackLow = low[0];
    b.feedbackLow = low[1];
    a.feedbackSignal = tap[0];
    b.feedbackSignal = tap[1];
    from.giveBack();
    to.giveBack();
}

void VoiceChannel::finishPositionFade() noexcept
{
    const auto resting = static_cast<size_t> (active);
    active ^= 1;
    shapers[resting].reset();
    filters[resting].reset();
}

} // namespace selvane::dsp
