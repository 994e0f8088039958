// The voice's signal-path controls: what the control pass hands the sub, noise, drive,
// filter, feedback, multiband drive, modulation effects and post EQ, and the three switches.
#include "dsp/Voice.h"

#include <algorithm>
#include <cmath>

namespace selvane::dsp
{
namespace
{
// Bounds on what routes can add, so no route can drive a block to infinity or NaN.
constexpr float kMaxCutoffShiftSemitones = 144.0f;
constexpr float kMaxNotchShiftSemitones = 120.0f;
constexpr float kMinCutoffHz = 20.0f, kMaxCutoffHz = 20000.0f;
constexpr float kMinNotchHz = 50.0f, kMaxNotchHz = 12000.0f;
constexpr float kInaudibleGain = 3.2e-5f;     // just above -90 dB

// clamp that also turns NaN into the low bound.
inline float bounded (float v, float low, float high) noexcept
{
    return v > low ? (v < high ? v : high) : low;
}

int bandShaperMode (float choice, int followMode) noexcept
{
    // 0 "follow" takes the main drive's mode; 1..3 are soft, diode, fold.
    const int c = static_cast<int> (choice);
    return c >= 1 && c <= 3 ? c - 1 : followMode;
}
} // namespace

//==============================================================================
void Voice::Switch::set (int value, int length) noexcept
{
    if (value == current)
        return;
    previous = current;
    current = value;
    counter = length;
}

float Voice::Switch::step (int length) noexcept
{
    const float t = 1.0f - static_cast<float> (counter) / static_cast<float> (length);
    if (--counter <= 0)
    {
        counter = 0;
        previous = current;
    }
    return (3.0f - 2.0f * t) * t * t;
}

bool Voice::effectTailSounding() const noexcept
{
    return modFx.getPeak (0) > kEffectTailFloor || modFx.getPeak (1) > kEffectTailFloor;
}

void Voice::resetSignalPath() noexcept
{
    for (auto& c : channels)
        c.resetSignal();
    multiband.reset();
    for (auto& n : noise)
        n.reset();
    postEq.clear();
    for (auto& dc : outputDcBlockers)
        dc.reset();
    monoLowSide.reset();
    for (auto* s : { &drivePosition, &subRouting, &feedbackPosition })
        s->setNow (s->current);
    twinCores = true;
}

//==============================================================================
void Voice::applyDiscreteSignalSettings (bool now) noexcept
{
    const int driveMode = std::clamp (static_cast<int> (param (VoiceParam::driveMode, 0.0f)), 0, DriveShaper::kNumModes - 1);
    const int model = std::clamp (static_cast<int> (param (VoiceParam::filterModel, 0.0f)), 0, VoiceFilter::kNumModels - 1);
    for (auto& c : channels)
    {
        c.forEachShaper ([=] (DriveShaper& s) { now ? s.setModeNow (driveMode) : s.requestMode (driveMode); });
        c.forEachFilter ([=] (VoiceFilter& f) { now ? f.setModelNow (model) : f.requestModel (model); });
    }

    const int colour = static_cast<int> (param (VoiceParam::noiseColour, 0.0f));
    for (auto& n : noise)
        n.colour = colour;

    const int position = static_cast<int> (param (VoiceParam::drivePosition, 0.0f)) == 1 ? VoiceChannel::filterThenDrive
                                                                                        : VoiceChannel::driveThenFilter;
    const int routing = static_cast<int> (param (VoiceParam::subRouting, 0.0f)) == 1 ? 1 : 0;
    const int feedbackPost = param (VoiceParam::feedbackPosition, 0.0f) > 0.5f ? 1 : 0;
    if (now)
    {
        drivePosition.setNow (position);
        subRouting.setNow (routing);
        feedbackPosition.setNow (feedbackPost);
    }
    else
    {
        // A new order during a running crossfade: the chain that was fading in becomes the
        // one faded from.
        if (position != drivePosition.current && drivePosition.counter > 0)
        {
            for (auto& c : channels)
                c.finishPositionFade();
            drivePosition.counter = 0;
        }
        drivePosition.set (position, switchFadeLength);
        subRouting.set (routing, switchFadeLength);
        feedbackPosition.set (feedbackPost, switchFadeLength);
    }

    multibandOn = param (VoiceParam::mbdEnable, 0.0f) > 0.5f;
    const int followMode = channels[0].shaper (0).getMode();
    const int bandModes[3] { bandShaperMode (param (VoiceParam::mbdLowMode, 0.0f), followMode),
                             bandShaperMode (param (VoiceParam::mbdMidMode, 0.0f), followMode),
                             bandShaperMode (param (VoiceParam::mbdHighMode, 0.0f), followMode) };
    multiband.setEnabled (multibandOn);
    for (int b = 0; b < 3; ++b)
        now ? multiband.setBandModeNow (b, bandModes[b]) : multiband.setBandMode (b, bandModes[b]);

    const bool modFxOn = param (VoiceParam::modFxEnable, 0.0f) > 0.5f;
    const int fxMode = static_cast<int> (param (VoiceParam::modFxMode, 0.0f));
    modFx.setEnabled (modFxOn);
    modFx.setMode (fxMode);
    postEqOn = param (VoiceParam::postEqEnable, 0.0f) > 0.5f;
    postEq.setEnabled (postEqOn);
    discreteSettling = discreteSettingsInMotion();
}

bool Voice::discreteSettingsInMotion() noexcept
{
    // A shaper's queued mode lands at the end of its crossfade, and the sets swap at the end of a
    // position crossfade: either changes the drive mode the multiband's "follow" reads.
    bool fading = drivePosition.counter > 0;
    // A right channel that mirrors the left fades as the left does.
    for (size_t ch = 0; ch < (rightMirrorsLeft ? 1u : channels.size()); ++ch)
        channels[ch].forEachShaper ([&fading] (DriveShaper& s) { fading = fading || s.isFading(); });
    return fading;
}

//==============================================================================
void Voice::updateSignalPath (float filterEnv) noexcept
{
    // Each destination's base is its smoothed knob, or what an absolute route sets in its place; the
    // route sums move it from there. The knobs' smoothers advance either way, so they are where the
    // knobs are when such a route goes away.
    const auto& m = modulation;
    const auto& o = overrides;
    auto& t = ramps.target;

    // Noise first: pre-filter noise differs between the channels, so it parts twin channels.
    const float routing = bounded (nextSmoothed (noiseRouting), 0.0f, 1.0f);
    const float noiseLevel = routedGain (o.gainOr (ModDest::noiseLevel, nextSmoothed (noiseGain)), m[ModDest::noiseLevel]);
    t[rampPreNoise] = (1.0f - routing) * noiseLevel;
    t[rampPostNoise] = noiseLevel * routing;

    const float spread = bounded (nextSmoothed (phaseStereo), 0.0f, 1.0f);
    if (twinChannels && (t[rampPreNoise] != 0.0f || ramps.current[rampPreNoise] != 0.0f || spread != 0.0f))
        splitTwinChannels();
    const int activeChannels = twinChannels ? 1 : 2;

    // Sub: the note's pitch times its ratio, below 0.45 of the core rate.
    t[rampSubIncrement] = bounded (chunk.subRatio * noteFrequency * inverseHostRate * 0.5f, 0.0f, 0.45f);
    t[rampSubDcw] = bounded (o.baseOr (ModDest::subDcw, nextSmoothed (subDcw)) + m[ModDest::subDcw], 0.0f, 1.0f);
    const float subLevel = routedGain (o.gainOr (ModDest::subLevel, nextSmoothed (subGain)), m[ModDest::subLevel]);
    // The default -90 dB sub costs a sine per core sample for nothing.
    t[rampSubGain] = subLevel < kInaudibleGain ? 0.0f : subLevel;
    t[rampSubSend] = bounded (nextSmoothed (subSend), 0.0f, 1.0f);

    // Drive; with auto make-up on, the shapers hold their measured level (updateDriveMakeup).
    const float drive = bounded (o.baseOr (ModDest::drive, nextSmoothed (driveDb)) * nextSmoothed (driveVelocity) + m[ModDest::drive], 0.0f,
                               DriveShaper::kMaxDriveDb);
    t[rampPostDriveGain] = nextSmoothed (driveGain);
    t[rampDriveMix] = bounded (nextSmoothed (driveMix), 0.0f, 1.0f);
    t[rampFilterEnable] = bounded (nextSmoothed (filterEnable), 0.0f, 1.0f);

    // Filter: cutoff moved by the envelope (its amount scaled by velocity) and routes.
    const float envAmount = o.baseOr (ModDest::filterEnv, nextSmoothed (filterEnvAmount)) * nextSmoothed (filterEnvVelocity)
                            + m[ModDest::filterEnv];
    // At an amount of 0 the envelope (always finite) adds a signed 0: the cutoff does not hear it.
    filterEnvHeard = envAmount != 0.0f;
    const float shift = bounded (envAmount * filterEnv + m[ModDest::cutoff], -kMaxCutoffShiftSemitones, kMaxCutoffShiftSemitones);
    const float baseCutoff = o.baseOr (ModDest::cutoff, nextFrequency (cutoffHz));
    const float cutoff = bounded (shift == 0.0f ? baseCutoff : baseCutoff * cutoffExp2 (shift / 12.0f), kMinCutoffHz, kMaxCutoffHz);
    const float resonance = bounded (o.baseOr (ModDest::resonance, nextSmoothed (filterReso)) + m[ModDest::resonance], 0.0f, 1.0f);
    const float mix = bounded (o.baseOr (ModDest::phaseMix, nextSmoothed (phaseMix)) + m[ModDest::phaseMix], 0.0f, 1.0f);
    const float notch = bounded (o.baseOr (ModDest::phaseNotch, nextSmoothed (phaseNotch)) + m[ModDest::phaseNotch], 0.0f, 1.0f);

    // Set B rests outside a position crossfade; it takes the settings when one starts.
    const bool bothSets = drivePosition.counter > 0;
    for (int ch = 0; ch < activeChannels; ++ch)
    {
        auto& channel = channels[static_cast<size_t> (ch)];
        // Left and right phase stages shift apart by the stereo amount.
        const float side = ch == 0 ? -spread : spread;
        channel.forEachRunningSet (bothSets, [=] (DriveShaper& s, VoiceFilter& f) {
            s.setDriveDb (drive);
            f.updateCoefficients (cutoff);
            f.updateResonance (resonance);
            if (f.usesModel (VoiceFilter::phase))
            {
                f.setPhaseMix (mix);
                f.setPhaseNotch (notch);
                f.setPhaseSpread (side);
            }
        });
    }

    updateDriveMakeup (bothSets, activeChannels, cutoff, resonance);
    updateMultiband();

    t[rampFeedback] = bounded (o.baseOr (ModDest::feedback, nextSmoothed (feedbackAmount)) + m[ModDest::feedback], 0.0f, 1.0f)
                                 * kMaxFeedback;
    const float tone = nextSmoothed (feedbackTone);
    if (tone != appliedFeedbackTone)
    {
        appliedFeedbackTone = tone;
        feedbackCoefficient = static_cast<float> (1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * tone / coreRate));
    }

    // Host-rate settings, used by the post stage across the tick while an effect or the EQ is on.
    if (! modFx.isEnabled() && ! postEqOn)
        return;
    auto& post = tickPost;
    post.modFxRate = bounded (o.baseOr (ModDest::modFxRate, nextSmoothed (modFxRate)) + m[ModDest::modFxRate], 0.05f, 8.0f);
    post.modFxDepth = bounded (o.baseOr (ModDest::modFxDepth, nextSmoothed (modFxDepth)) + m[ModDest::modFxDepth], 0.0f, 1.0f);
    post.modFxFeedback = bounded (nextSmoothed (modFxFeedback), 0.0f, 0.95f);
    post.modFxMix = bounded (nextSmoothed (modFxMix), 0.0f, 1.0f);
    post.tilt = bounded (nextSmoothed (postEqTilt), -12.0f, 12.0f);
    const float notchShift = bounded (m[ModDest::eqNotchHz], -kMaxNotchShiftSemitones, kMaxNotchShiftSemitones);
    const float notchBase = o.baseOr (ModDest::eqNotchHz, nextFrequency (notchHz));
    post.notchHz = bounded (notchShift == 0.0f ? notchBase : notchBase * notchExp2 (notchShift / 12.0f), kMinNotchHz, kMaxNotchHz);
    post.notchDepth = bounded (nextSmoothed (postEqNotchDepth), 0.0f, 1.0f);
}

void Voice::updateDriveMakeup (bool bothSets, int activeChannels, float cutoff, float resonance) noexcept
{
    // A low-pass after the drive hears only what the curve leaves below its cutoff, lifted near it
    // by the resonance: the levels are compared through a linear copy of that filter, so the
    // fold's added highs do not count as level and the partials at the peak count as heard.
    // With AUTO off nothing reads the levels: they are taken unweighted, the cheap way.
    const int model = static_cast<int> (param (VoiceParam::filterModel, 0.0f));
    const bool lowPassAfter = chunk.autoMakeup && drivePosition.current == VoiceChannel::driveThenFilter
                              && ramps.target[rampFilterEnable] > 0.5f && model != VoiceFilter::phase;
    float weighting = 1.0f, feedback = 0.0f;
    if (lowPassAfter)
    {
        const double g = std::tan (juce::MathConstants<double>::pi * std::clamp (static_cast<double> (cutoff), 20.0, 0.45 * coreRate) / coreRate);
        weighting = static_cast<float> (g / (1.0 + g));
        const float perResonance = model == VoiceFilter::diode   ? DiodeFilter::kResonanceToFeedback
                                   : model == VoiceFilter::state ? StateFilter::kResonanceToFeedback
                                                                 : LadderFilter::kResonanceToFeedback;
        // Below self-oscillation: the copy is linear, with no saturation to hold a runaway peak.
        constexpr float kMaxCopyFeedback = 3.5f;
        feedback = std::min (perResonance * resonance, kMaxCopyFeedback);
    }
    // One target for both channels of a set, from their levels together, so the image stays put.
    makeupFollowing = false;
    for (int set = 0; set < (bothSets ? 2 : 1); ++set)
    {
        auto& left = channels[0].shaper (set);
        float target = 1.0f;
        if (chunk.autoMakeup && left.getDriveDb() > 0.0f)
        {
            makeupFollowing = true;
            float in = 0.0f, out = 0.0f;
            for (int ch = 0; ch < activeChannels; ++ch)
            {
                const auto& s = channels[static_cast<size_t> (ch)].shaper (set);
                in += s.inputEnergy();
                out += s.outputEnergy();
            }
            target = DriveShaper::matchingMakeup (in, out, left.getMakeupTarget());
        }
        for (int ch = 0; ch < activeChannels; ++ch)
        {
            channels[static_cast<size_t> (ch)].shaper (set).setMakeupTarget (target);
            channels[static_cast<size_t> (ch)].shaper (set).setLevelWeighting (weighting, feedback);
        }
    }
}

void Voice::updateMultiband() noexcept
{
    // Off and faded out, nothing is heard: the controls wait (their ramps resume) until it is on.
    if (! multibandOn && ! multiband.isRunning())
        return;

    const auto& m = modulation;
    const auto& o = overrides;
    const float mix = bounded (nextSmoothed (mbdMix), 0.0f, 1.0f);
    const float low = bounded (nextFrequency (lowCrossHz), 20.0f, 2000.0f);
    const float high = bounded (nextFrequency (highCrossHz), 200.0f, 20000.0f);
    const float bands[3] { bounded (o.baseOr (ModDest::mbdLow, nextSmoothed (mbdLow)) + m[ModDest::mbdLow], 0.0f, DriveShaper::kMaxDriveDb),
                           bounded (o.baseOr (ModDest::mbdMid, nextSmoothed (mbdMid)) + m[ModDest::mbdMid], 0.0f, DriveShaper::kMaxDriveDb),
                           bounded (o.baseOr (ModDest::mbdHigh, nextSmoothed (mbdHigh)) + m[ModDest::mbdHigh], 0.0f, DriveShaper::kMaxDriveDb) };
    multiband.setMix (mix);
    multiband.setLowCrossover (low);
    multiband.setHighCrossover (high);
    for (int b = 0; b < 3; ++b)
        multiband.setBandDriveDb (b, bands[b]);
    multiband.updateMakeup (chunk.autoMakeup, twinChannels ? 1 : 2);
}

void Voice::fillTailControls (int n) noexcept
{
    // Only the effects' tails sound: no routes, no noise, no amp.
    for (size_t i = 0; i < static_cast<size_t> (n); ++i)
    {
        ampGain[i] = postNoiseLeft[i] = postNoiseRight[i] = 0.0f;
        auto& post = postControls[i];
        post.modFxRate = bounded (smoothers[modFxRate].getNextValue(), 0.05f, 8.0f);
        post.modFxDepth = bounded (smoothers[modFxDepth].getNextValue(), 0.0f, 1.0f);
        post.modFxFeedback = bounded (smoothers[modFxFeedback].getNextValue(), 0.0f, 0.95f);
        post.modFxMix = bounded (smoothers[modFxMix].getNextValue(), 0.0f, 1.0f);
        post.tilt = bounded (smoothers[postEqTilt].getNextValue(), -12.0f, 12.0f);
        post.notchHz = bounded (frequencySmoothers[notchHz].getNextValue(), kMinNotchHz, kMaxNotchHz);
        post.notchDepth = bounded (smoothers[postEqNotchDepth].getNextValue(), 0.0f, 1.0f);
    }
}
} // namespace selvane::dsp
