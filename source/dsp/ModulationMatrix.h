// The modulation matrix: 8 user slots and 4 macro slots, each one source to 8 targets,
// turning the 17 source values of a sample into destination sums, absolute values and slot outputs.
#pragma once

#include "dsp/ModulationTargets.h"
#include "dsp/VoiceParameterSource.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace selvane::dsp
{
// Absolute values (0..1) that routes in "abs" mode set for a sample; -1 means not set.
struct ModulationOverrides
{
    static constexpr float kNotSet = -1.0f;

    ModulationOverrides() noexcept { clear(); }
    void clear() noexcept { values.fill (kNotSet); }
    bool isSet (int destination) const noexcept { return values[static_cast<size_t> (destination)] >= 0.0f; }
    float operator[] (int destination) const noexcept { return values[static_cast<size_t> (destination)]; }
    // The destination's base in its own units: the routed absolute value mapped onto the
    // destination's range, or `base` when no absolute value is routed.
    float baseOr (int destination, float base) const noexcept
    {
        return isSet (destination) ? mappedValue (destination) : base;
    }
    // For the level destinations: the base gain from the routed dB, or `baseGain`.
    float gainOr (int destination, float baseGain) const noexcept
    {
        return isSet (destination) ? mappedGain (destination) : baseGain;
    }

    std::array<float, ModDest::count> values {};

private:
    float mappedValue (int destination) const noexcept;
    float mappedGain (int destination) const noexcept;
};

// What an absolute value v (0..1) stands for at each settable destination, in the
// destination's own units (Hz, dB, cents, ...). Destinations that cannot be set return v.
float mapOverride (int destination, float v) noexcept;
// True for the destinations an "abs" route sets: 1..6, 8..11 and 13..34.
bool isSettableDestination (int destination) noexcept;
// How far a route of depth 1 and value 1 moves a destination's sum.
float destinationScale (int destination) noexcept;

// One slot as it plays during a chunk.
struct RouteSlot
{
    struct Target
    {
        int destination = 0;
        float depth = 0.0f;
    };

    int source = 0;                 // 0 skips the slot
    std::array<Target, 8> targets {};
    int mode = 0;                   // 0 up, 1 down, 2 bidir, 3 abs
    int curve = 0;                  // 0 lin, 1 exp
};

class ModulationMatrix
{
public:
    static constexpr int kNumSources = 17;
    static constexpr int kNumMatrixSlots = 8;
    static constexpr int kNumMacroSlots = 4;
    static constexpr int kNumSlots = kNumMatrixSlots + kNumMacroSlots;
    static constexpr int kTargetsPerSlot = 8;

    enum Mode { up = 0, down = 1, bidirectional = 2, absolute = 3 };

    // Binds the route cells by ID; a missing cell reads as off / 0.
    void bind (const VoiceParameterSource& source);
    // Reads the route cells into the slot cache: once per chunk, so route changes act from the next one.
    // With `cellsMayHaveMoved` false (no parameter written since the last call) they are not looked at.
    void cacheRoutes (bool cellsMayHaveMoved = true) noexcept;

    // One host sample: clears the working records, runs the 8 matrix slots then the 4 macro
    // slots over the source values, and leaves the 8 matrix-slot outputs in getSlotOutputs().
    // False when what the slots would write already stood there and nothing was written.
    bool process (const float* sourceValues, ModulationTargets& targets, ModulationOverrides& overrides) noexcept;

    const std::array<float, kNumMatrixSlots>& getSlotOutputs() const noexcept { return slotOutputs; }
    // The cached slot (matrix slots 0..7, then macros 8..11); an off slot for any other index. An
    // off matrix slot keeps the targets it had when its cells were last read.
    const RouteSlot& getSlot (int index) const noexcept
    {
        static const RouteSlot offSlot {};
        return index >= 0 && index < kNumSlots ? slots[static_cast<size_t> (index)] : offSlot;
    }
    // Targets of the cached routes that can do anything (destination set, depth not 0).
    int getNumActiveTargets() const noexcept { return numActive; }
    // True when a counting route of the cached plans reads the source.
    bool readsSource (int source) const noexcept
    {
        return source >= 0 && source < kNumSources && (sourcesRead & (1u << static_cast<unsigned> (source))) != 0;
    }
    void reset() noexcept
    {
        slotOutputs.fill (0.0f);
        fullClearPending = true;
    }
    // The owner wrote entries of the targets beside the routes, or cleared them itself: the next
    // chunk's first pass clears the targets whole instead of keeping what the routes wrote.
    void noteTargetsTouched() noexcept { targetsTouched = true; }

    // Bipolar sources: LFO 1, note random, smooth random, beat phase.
    static bool isBipolarSource (int source) noexcept { return source == 5 || source == 10 || source == 11 || source == 12; }

private:
    struct SlotCells
    {
        std::atomic<float>* source = nullptr;
        std::atomic<float>* mode = nullptr;
        std::atomic<float>* curve = nullptr;
        std::array<std::atomic<float>*, kTargetsPerSlot> destination {};
        std::array<std::atomic<float>*, kTargetsPerSlot> depth {};
    };

    // A slot's counting targets, reduced once per chunk to what a sample needs: every route is
    // linear in the slot's value except the amp's, so a sample costs one multiply-add per sum.
    struct SlotPlan
    {
        int count = 0;                                   // targets that count (destination and depth set)
        float outputPerValue = 0.0f;                     // the slot output for a value of 1
        int numSums = 0;
        std::array<int, kTargetsPerSlot> sums {};        // sums moved, each once
        std::array<float, kTargetsPerSlot> weights {};   // their move for a value of 1: signed depth x scale
        int numAmp = 0;
        std::array<float, kTargetsPerSlot> ampDepths {}; // signed depths of the routes to the amp
        int numOverrides = 0;
        std::array<int, kTargetsPerSlot> overrides {};   // destinations an absolute route sets
    };

    std::array<SlotCells, kNumSlots> cells {};
    std::array<RouteSlot, kNumSlots> slots {};
    std::array<SlotPlan, kNumSlots> plans {};
    int numActive = 0;
    std::array<float, kNumMatrixSlots> slotOutputs {};

    // Clearing all 59 sums and overrides every sample costs more than the routes themselves;
    // within a chunk only the entries the cached routes write can be anything but clear. The
    // first sample after a cache, and any sample given other records, clears them all.
    void clearRecords (ModulationTargets& targets, ModulationOverrides& overrides) noexcept;
    std::array<int, kNumSlots * kTargetsPerSlot> writtenSums {};
    std::array<int, kNumSlots * kTargetsPerSlot> writtenOverrides {};
    int numWrittenSums = 0, numWrittenOverrides = 0;
    bool fullClearPending = true;
    bool targetsTouched = false;

    // The cells' values the plans were built from: 3 per slot, then destination and depth per target.
    static constexpr size_t kNumCells = kNumSlots * (3 + 2 * kTargetsPerSlot);
    std::array<float, kNumCells> cachedCells {};
    // The same cells as pointers in that order, a missing one pointing at a cell that stays 0: the
    // check that nothing moved is then one load and compare per cell.
    inline static const std::atomic<float> absentCell { 0.0f };
    std::array<const std::atomic<float>*, kNumCells> cellsInOrder = allAbsent();
    static std::array<const std::atomic<float>*, kNumCells> allAbsent() noexcept
    {
        std::array<const std::atomic<float>*, kNumCells> a {};
        a.fill (&absentCell);
        return a;
    }
    bool cellsMoved() const noexcept;
    bool plansValid = false;

    // The sources the counting slots read (kNumSources for one that reads as 0), and the bits of
    // the value each was last run with: while none of them moves, the records hold what running
    // the slots again would write.
    std::array<int, kNumSlots> activeSources {};
    int numActiveSlots = 0;
    std::uint32_t sourcesRead = 0; // bit s set when an active slot reads source s
    std::array<std::uint32_t, kNumSlots> lastValueBits {};
    bool recordsHeld = false;
    bool sourcesStood (const float* sourceValues) const noexcept;
    void keepSourceValues (const float* sourceValues) noexcept;
    const ModulationTargets* lastTargets = nullptr;
    const ModulationOverrides* lastOverrides = nullptr;
};
} // namespace selvane::dsp
