#include "dsp/ModulationMatrix.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace selvane::dsp
{
namespace
{
// Sum moved by a route of depth 1 and value 1, by destination index. The amp (3) scales a
// factor instead; the macro destinations (51..54) do nothing in the voice.
constexpr float kScales[ModDest::count] {
    0.0f,                                    // off
    48.0f, 24.0f, 1.0f, 1.0f, 1.0f, 60.0f,   // cutoff, drive, amp, osc1 dcw, osc2 dcw, sub level
    48.0f, 60.0f, 60.0f, 100.0f, 20.0f,      // pitch, osc1 level, osc2 level, detune, detune hz
    180.0f, 1.0f, 1.0f, 48.0f, 1.0f,         // osc2 phase, sub dcw, resonance, filter env, drift
    20.0f, 1.0f, 24.0f, 60.0f,               // lfo1 rate, lfo1 depth, output, noise level
    0.45f, 0.45f, 1.0f, 20.0f, 1.0f,         // osc1 pw, osc2 pw, pd morph, reese beat, reese spread
    1.0f, 1.0f, 1.0f,                        // phase mix, phase notch, feedback
    24.0f, 24.0f, 24.0f, 8.0f, 1.0f, 48.0f,  // mbd low, mid, high, modfx rate, modfx depth, eq notch
    4.0f, 4.0f, 1.0f, 4.0f,                  // osc1 dcw envelope: attack, decay, sustain, release
    4.0f, 4.0f, 1.0f, 4.0f,                  // osc2 dcw envelope
    4.0f, 4.0f, 1.0f, 4.0f,                  // amp envelope
    4.0f, 4.0f, 1.0f, 4.0f,                  // filter envelope
    0.0f, 0.0f, 0.0f, 0.0f,                  // macro 1..4
    12.0f, 0.5f, 12.0f, 0.5f,                // osc1 semi, osc1 fine, osc2 semi, osc2 fine
};

// The sum a destination adds into: each fine destination shares its oscillator's semitone sum.
constexpr int sumOf (int destination) noexcept
{
    if (destination == ModDest::osc1Fine)
        return ModDest::osc1Semi;
    if (destination == ModDest::osc2Fine)
        return ModDest::osc2Semi;
    return destination;
}

float readCell (const std::atomic<float>* cell) noexcept
{
    if (cell == nullptr)
        return 0.0f;
    const float v = cell->load (std::memory_order_relaxed);
    return std::isfinite (v) ? v : 0.0f;
}

// A choice cell as an index; anything out of range (or not a number) is `outside`.
int readIndex (const std::atomic<float>* cell, int limit, int outside) noexcept
{
    const float v = readCell (cell);
    if (v < 0.0f || v >= static_cast<float> (limit) + 1.0f)
        return outside;
    return static_cast<int> (v);
}

float decibelsToGain (float db) noexcept
{
    constexpr float kSilenceDb = -90.0f;
    return db <= kSilenceDb ? 0.0f : std::pow (10.0f, db / 20.0f);
}
} // namespace

//==============================================================================
bool isSettableDestination (int d) noexcept
{
    return (d >= ModDest::cutoff && d <= ModDest::subLevel) || (d >= ModDest::osc1Level && d <= ModDest::osc2DetuneHz)
           || (d >= ModDest::subDcw && d <= ModDest::eqNotchHz);
}

float destinationScale (int d) noexcept
{
    return d > 0 && d < ModDest::count ? kScales[d] : 0.0f;
}

float mapOverride (int d, float v) noexcept
{
    switch (d)
    {
        case ModDest::cutoff: return 20.0f * std::pow (1000.0f, v);
        case ModDest::drive: return 24.0f * v;
        case ModDest::subLevel: return 120.0f * v - 120.0f;
        case ModDest::osc1Level:
        case ModDest::osc2Level: return 96.0f * v - 90.0f;
        case ModDest::osc2Detune: return 200.0f * v - 100.0f;
        case ModDest::osc2DetuneHz: return 40.0f * v - 20.0f;
        case ModDest::filterEnv: return 96.0f * v - 48.0f;
        case ModDest::lfo1Rate: return 0.05f * std::pow (400.0f, v);
        case ModDest::output: return 66.0f * v - 60.0f;
        case ModDest::noiseLevel: return 90.0f * v - 90.0f;
        case ModDest::osc1Pw:
        case ModDest::osc2Pw: return 0.9f * v + 0.05f;
        case ModDest::reeseBeat: return 20.0f * v; // the beat parameter's own range
        case ModDest::mbdLow:
        case ModDest::mbdMid:
        case ModDest::mbdHigh: return 24.0f * v;
        case ModDest::modFxRate: return 0.05f * std::pow (160.0f, v);
        case ModDest::eqNotchHz: return 80.0f * std::pow (100.0f, v);
        default: return v;
    }
}

float ModulationOverrides::mappedValue (int d) const noexcept
{
    return mapOverride (d, values[static_cast<size_t> (d)]);
}

float ModulationOverrides::mappedGain (int d) const noexcept
{
    return decibelsToGain (mapOverride (d, values[static_cast<size_t> (d)]));
}

//==============================================================================
void ModulationTargets::add (int d, float amount, float value) noexcept
{
    if (d == ModDest::amp)
    {
        // Depth m of the way from 1 to the source value (or to its complement for a negative amount).
        const float m = std::min (std::abs (amount), 1.0f);
        const float w = amount >= 0.0f ? value : 1.0f - value;
        ampFactor *= (1.0f - m) + m * w;
        return;
    }
    const float scale = destinationScale (d);
    if (scale != 0.0f)
        sums[static_cast<size_t> (sumOf (d))] += amount * scale;
}

//==============================================================================
void ModulationMatrix::bind (const VoiceParameterSource& source)
{
    plansValid = false;
    for (int s = 0; s < kNumSlots; ++s)
    {
        auto& c = cells[static_cast<size_t> (s)];
        const bool isMacro = s >= kNumMatrixSlots;
        const juce::String n (isMacro ? s - kNumMatrixSlots + 1 : s + 1);
        const juce::String prefix = isMacro ? "macro" + n : "mod" + n;
        c.source = isMacro ? nullptr : source.getRawValue (prefix + "Source");
        c.mode = isMacro ? nullptr : source.getRawValue ("matrix" + n + "Mode");
        c.curve = isMacro ? nullptr : source.getRawValue ("matrix" + n + "Curve");
        for (int t = 0; t < kTargetsPerSlot; ++t)
        {
            const auto target = prefix + "Target" + juce::String (t + 1);
            c.destination[static_cast<size_t> (t)] = source.getRawValue (target + "Dest");
            c.depth[static_cast<size_t> (t)] = source.getRawValue (target + "Depth");
        }
    }
    size_t r = 0;
    for (const auto& c : cells)
    {
        for (auto* cell : { c.source, c.mode, c.curve })
            cellsInOrder[r++] = cell;
        for (size_t t = 0; t < kTargetsPerSlot; ++t)
        {
            cellsInOrder[r++] = c.destination[t];
            cellsInOrder[r++] = c.depth[t];
        }
    }
    for (auto& cell : cellsInOrder)
        if (cell == nullptr)
            cell = &absentCell;
}

bool ModulationMatrix::cellsMoved() const noexcept
{
    // Compared bit for bit, without a branch per cell: the plans are made from the bits alone, so
    // equal bits (a damaged value too) make the same plans.
    const auto bits = [] (float v) {
        std::uint32_t b;
        std::memcpy (&b, &v, sizeof (b));
        return b;
    };
    const auto change = [this, &bits] (size_t i) {
        return bits (cellsInOrder[i]->load (std::memory_order_relaxed)) ^ bits (cachedCells[i]);
    };
    constexpr size_t cellsPerSlot = 3 + 2 * kTargetsPerSlot;
    static_assert ((cellsPerSlot - 3) % 4 == 0);
    std::uint32_t moved = 0;
    for (size_t s = 0, first = 0; s < kNumSlots; ++s, first += cellsPerSlot)
    {
        moved |= change (first) | change (first + 1) | change (first + 2);
        // An off matrix slot's targets move nothing; they are read again when its source changes.
        if (s < kNumMatrixSlots && slots[s].source == 0)
            continue;
        for (size_t i = first + 3; i < first + cellsPerSlot; i += 4) // four at a time: no loop step each
            moved |= change (i) | change (i + 1) | change (i + 2) | change (i + 3);
    }
    return moved != 0;
}

void ModulationMatrix::cacheRoutes (bool cellsMayHaveMoved) noexcept
{
    // What the routes wrote stands into the next chunk unless the owner touched the targets.
    fullClearPending = fullClearPending || targetsTouched;
    targetsTouched = false;

    // Routes rarely change between chunks: when no cell moved, the plans stand as they are.
    if (plansValid && (! cellsMayHaveMoved || ! cellsMoved()))
        return;
    fullClearPending = true;
    for (size_t i = 0; i < kNumCells; ++i)
        cachedCells[i] = cellsInOrder[i]->load (std::memory_order_relaxed);
    plansValid = true;

    numActive = 0;
    numActiveSlots = 0;
    sourcesRead = 0;
    numWrittenSums = numWrittenOverrides = 0;
    for (int s = 0; s < kNumSlots; ++s)
    {
        const auto si = static_cast<size_t> (s);
        const auto& c = cells[si];
        auto& slot = slots[si];
        const bool isMacro = s >= kNumMatrixSlots;
        // An index above the last source counts as a source whose value is 0.
        slot.source = isMacro ? kNumSources - kNumMacroSlots + (s - kNumMatrixSlots) : readIndex (c.source, 1 << 20, 0);
        slot.mode = isMacro ? up : readIndex (c.mode, absolute, up);
        slot.curve = isMacro ? 0 : readIndex (c.curve, 1, 0);

        auto& plan = plans[si];
        plan = SlotPlan {};
        for (int t = 0; t < kTargetsPerSlot; ++t)
        {
            const auto ti = static_cast<size_t> (t);
            const int d = readIndex (c.destination[ti], 1 << 20, 0);
            const float k = std::clamp (readCell (c.depth[ti]), -1.0f, 1.0f);
            slot.targets[ti] = { d, k };
            if (slot.source == 0 || d == 0 || k == 0.0f)
                continue;
            ++plan.count;

            if (slot.mode == absolute)
            {
                plan.outputPerValue += 1.0f; // the value itself counts in the output
                if (isSettableDestination (d))
                {
                    plan.overrides[static_cast<size_t> (plan.numOverrides++)] = d;
                    continue;
                }
            }
            // Otherwise the route acts as in mode "up" (or "down").
            const float signedDepth = slot.mode == down ? -k : k;
            plan.outputPerValue += signedDepth;
            if (d == ModDest::amp)
            {
                plan.ampDepths[static_cast<size_t> (plan.numAmp++)] = signedDepth;
                continue;
            }
            const float scale = destinationScale (d);
            if (scale == 0.0f)
                continue; // a macro destination, or none: it counts in the output and moves nothing
            const int sum = sumOf (d);
            int i = 0;
            while (i < plan.numSums && plan.sums[static_cast<size_t> (i)] != sum)
                ++i;
            if (i == plan.numSums)
            {
                plan.sums[static_cast<size_t> (plan.numSums++)] = sum;
                plan.weights[static_cast<size_t> (i)] = 0.0f;
            }
            plan.weights[static_cast<size_t> (i)] += signedDepth * scale;
        }
        numActive += plan.count;
        if (plan.count > 0)
        {
            activeSources[static_cast<size_t> (numActiveSlots++)] = std::min (slot.source, kNumSources);
            if (slot.source < kNumSources)
                sourcesRead |= 1u << static_cast<unsigned> (slot.source);
        }
        for (int i = 0; i < plan.numSums; ++i)
            writtenSums[static_cast<size_t> (numWrittenSums++)] = plan.sums[static_cast<size_t> (i)];
        for (int i = 0; i < plan.numOverrides; ++i)
            writtenOverrides[static_cast<size_t> (numWrittenOverrides++)] = plan.overrides[static_cast<size_t> (i)];
    }
}

void ModulationMatrix::clearRecords (ModulationTargets& targets, ModulationOverrides& overrides) noexcept
{
    if (fullClearPending || &targets != lastTargets || &overrides != lastOverrides)
    {
        targets.clear();
        overrides.clear();
        fullClearPending = false;
        lastTargets = &targets;
        lastOverrides = &overrides;
        return;
    }
    for (int i = 0; i < numWrittenSums; ++i)
        targets.sums[static_cast<size_t> (writtenSums[static_cast<size_t> (i)])] = 0.0f;
    targets.ampFactor = 1.0f;
    for (int i = 0; i < numWrittenOverrides; ++i)
        overrides.values[static_cast<size_t> (writtenOverrides[static_cast<size_t> (i)])] = ModulationOverrides::kNotSet;
}

namespace
{
std::uint32_t bitsOf (float v) noexcept
{
    std::uint32_t b;
    std::memcpy (&b, &v, sizeof (b));
    return b;
}
} // namespace

bool ModulationMatrix::sourcesStood (const float* sourceValues) const noexcept
{
    std::uint32_t moved = 0;
    for (size_t i = 0; i < static_cast<size_t> (numActiveSlots); ++i)
    {
        const int source = activeSources[i];
        moved |= (source < kNumSources ? bitsOf (sourceValues[source]) : 0u) ^ lastValueBits[i];
    }
    return moved == 0;
}

void ModulationMatrix::keepSourceValues (const float* sourceValues) noexcept
{
    for (size_t i = 0; i < static_cast<size_t> (numActiveSlots); ++i)
    {
        const int source = activeSources[i];
        lastValueBits[i] = source < kNumSources ? bitsOf (sourceValues[source]) : 0u;
    }
}

bool ModulationMatrix::process (const float* sourceValues, ModulationTargets& targets, ModulationOverrides& overrides) noexcept
{
    // The same records as last time, no cache since and every counting slot's source where it was
    // (a held note's velocity, macros at rest): what the slots would write is already there.
    if (recordsHeld && ! fullClearPending && &targets == lastTargets && &overrides == lastOverrides && sourcesStood (sourceValues))
        return false;
    recordsHeld = false;
    clearRecords (targets, overrides);
    slotOutputs.fill (0.0f);
    keepSourceValues (sourceValues);
    recordsHeld = true;
    if (numActive == 0)
        return true;

    for (int s = 0; s < kNumSlots; ++s)
    {
        const auto si = static_cast<size_t> (s);
        const auto& plan = plans[si];
        if (plan.count == 0)
            continue;
        const auto& slot = slots[si];

        float v = slot.source < kNumSources ? sourceValues[slot.source] : 0.0f;
        if (! std::isfinite (v))
            v = 0.0f;
        if (slot.mode == bidirectional)
        {
            if (! isBipolarSource (slot.source))
                v = 2.0f * v - 1.0f;
        }
        else if (isBipolarSource (slot.source))
        {
            v = 0.5f * v + 0.5f;
        }
        if (slot.curve == 1)
            v *= std::abs (v);

        // At a value of 0 (a macro or the wheel at rest, say) no sum moves and the amp factor
        // stays 1, so only the absolute routes below have anything to do.
        if (v != 0.0f)
        {
            for (int i = 0; i < plan.numSums; ++i)
                targets.sums[static_cast<size_t> (plan.sums[static_cast<size_t> (i)])] += plan.weights[static_cast<size_t> (i)] * v;
            for (int i = 0; i < plan.numAmp; ++i)
                targets.add (ModDest::amp, plan.ampDepths[static_cast<size_t> (i)] * v, v);
        }
        // A later absolute route to the same destination replaces an earlier one.
        const float absoluteValue = std::clamp (v, 0.0f, 1.0f);
        for (int i = 0; i < plan.numOverrides; ++i)
            overrides.values[static_cast<size_t> (plan.overrides[static_cast<size_t> (i)])] = absoluteValue;

        if (s < kNumMatrixSlots)
            slotOutputs[si] = plan.outputPerValue * v;
    }
    return true;
}
} // namespace selvane::dsp
