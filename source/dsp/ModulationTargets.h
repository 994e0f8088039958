// What the modulation routes do to the voice in one sample: one sum per destination.
#pragma once

#include <array>
#include <cstddef>

namespace selvane::dsp
{
// Destination indices, as the route parameters store them.
namespace ModDest
{
enum : int
{
    off = 0, cutoff, drive, amp, osc1Dcw, osc2Dcw, subLevel, pitch, osc1Level, osc2Level, osc2Detune,
    osc2DetuneHz, osc2Phase, subDcw, resonance, filterEnv, drift, lfo1Rate, lfo1Depth, output, noiseLevel,
    osc1Pw, osc2Pw, pdMorph, reeseBeat, reeseSpread, phaseMix, phaseNotch, feedback, mbdLow, mbdMid, mbdHigh,
    modFxRate, modFxDepth, eqNotchHz,
    osc1DcwAttack, osc1DcwDecay, osc1DcwSustain, osc1DcwRelease,
    osc2DcwAttack, osc2DcwDecay, osc2DcwSustain, osc2DcwRelease,
    ampAttack, ampDecay, ampSustain, ampRelease,
    filterAttack, filterDecay, filterSustain, filterRelease,
    macro1, macro2, macro3, macro4,
    osc1Semi, osc1Fine, osc2Semi, osc2Fine,
    count
};
} // namespace ModDest

// Sums of all routes per destination (the two fine destinations add into their semitone sums)
// and the product of the routes to the amp.
struct ModulationTargets
{
    void clear() noexcept
    {
        sums.fill (0.0f);
        ampFactor = 1.0f;
    }
    float operator[] (int destination) const noexcept { return sums[static_cast<size_t> (destination)]; }
    // One route's share: `amount` (depth x value) moves the destination's sum by its scale;
    // at the amp it scales the amp factor, with `value` the route's source value.
    void add (int destination, float amount, float value) noexcept;

    std::array<float, ModDest::count> sums {};
    float ampFactor = 1.0f;
};
} // namespace selvane::dsp
