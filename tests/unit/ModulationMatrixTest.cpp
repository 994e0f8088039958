// The modulation matrix on its own: slot arithmetic, polarity and curve, absolute routes,
// macro slots and bad route values.
#include "dsp/ModulationMatrix.h"

#include <gtest/gtest.h>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>

namespace
{
using selvane::dsp::ModulationMatrix;
using selvane::dsp::ModulationOverrides;
using selvane::dsp::ModulationTargets;
namespace ModDest = selvane::dsp::ModDest;

// Source indices as the matrix reads them from the sources array: off is 0 and macro1 to macro4
// are 13 to 16, so the fixture's array needs 17 entries. The slot values written to the "Source"
// cells use these same numbers.
enum Source { off = 0, velocity, key, modWheel, aftertouch, lfo1, dcw1, dcw2, filterEnv, ampEnv, noteRandom,
              smoothRandom, beatPhase, macro1, macro2, macro3, macro4 };

// Route cells by ID; only the cells a test creates exist.
class RouteCells final : public selvane::dsp::VoiceParameterSource
{
public:
    // Looks a cell up by ID and returns a null pointer for any ID that was never set. The empty
    // matrix near the end of the last bad-values test relies on this to see every route cell as
    // absent.
    std::atomic<float>* getRawValue (const juce::String& id) const override
    {
        const auto it = cells.find (id.toStdString());
        return it != cells.end() ? it->second.get() : nullptr;
    }
    // Ignores the ID and hands back the caller's fallback, so the matrix's own default range
    // applies to every cell.
    juce::NormalisableRange<float> getRange (const juce::String&, const juce::NormalisableRange<float>& fallback) const override
    {
        return fallback;
    }
    // Creates the cell at 0 on first use and afterwards stores into that same atomic. A pointer
    // returned earlier by getRawValue therefore sees later values, which is how the tests change
    // routes after the matrix was bound.
    void set (const juce::String& id, float v)
    {
        auto& cell = cells[id.toStdString()];
        if (cell == nullptr)
            cell = std::make_unique<std::atomic<float>> (0.0f);
        cell->store (v);
    }

private:
    // Atomics can be neither copied nor moved, so each one lives behind a unique_ptr and keeps its
    // address for the life of the map.
    std::map<std::string, std::unique_ptr<std::atomic<float>>> cells;
};

// A matrix over route cells; every route cell exists and starts off.
struct MatrixFixture
{
    // Creates every cell before bind: 8 mod slots with Source, Mode and Curve plus 8 Dest/Depth
    // pairs each, and 4 macro slots with 8 pairs each. That is 8 × 19 + 4 × 16 = 216 cells, all at
    // 0, so every slot starts off.
    MatrixFixture()
    {
        for (int n = 1; n <= 8; ++n)
        {
            cells.set ("mod" + juce::String (n) + "Source", 0.0f);
            cells.set ("matrix" + juce::String (n) + "Mode", 0.0f);
            cells.set ("matrix" + juce::String (n) + "Curve", 0.0f);
            for (int t = 1; t <= 8; ++t)
                for (const char* prefix : { "mod", "macro" })
                {
                    // Macro targets exist only for slots 1 to 4; the mod prefix covers slots 1 to
                    // 8.
                    if (juce::String (prefix) == "macro" && n > 4)
                        continue;
                    const auto target = juce::String (prefix) + juce::String (n) + "Target" + juce::String (t);
                    cells.set (target + "Dest", 0.0f);
                    cells.set (target + "Depth", 0.0f);
                }
        }
        matrix.bind (cells);
    }

    // Writes the slot's source, mode and curve, then fills targets 1, 2, … in the order given.
    // Targets past the end of the list keep whatever they held before, which is 0 unless a test
    // set them.
    void route (int slot, int source, int mode, int curve, std::initializer_list<std::pair<int, float>> routes)
    {
        const juce::String n (slot);
        cells.set ("mod" + n + "Source", (float) source);
        cells.set ("matrix" + n + "Mode", (float) mode);
        cells.set ("matrix" + n + "Curve", (float) curve);
        int t = 1;
        for (const auto& [dest, depth] : routes)
            target ("mod", slot, t++, dest, depth);
    }

    void target (const char* prefix, int slot, int t, int dest, float depth)
    {
        // Builds IDs such as "macro3Target1Dest" and "mod2Target1Depth", the same pattern the
        // constructor used.
        const auto id = juce::String (prefix) + juce::String (slot) + "Target" + juce::String (t);
        cells.set (id + "Dest", (float) dest);
        cells.set (id + "Depth", depth);
    }

    // One sample with the given source values (index 0 stays 0).
    void run (std::initializer_list<std::pair<int, float>> values)
    {
        // Zeroes every source first, so a source left out of the list reads 0 rather than its
        // value from the last run.
        sources.fill (0.0f);
        for (const auto& [s, v] : values)
            sources[(size_t) s] = v;
        // Re-caches before each sample, so cell changes made since the last run take effect here.
        // Calling process alone keeps the old cache.
        matrix.cacheRoutes();
        matrix.process (sources.data(), targets, overrides);
    }

    // Takes a 1-based slot as used in cell IDs and reads the 0-based slot output array.
    float slotOutput (int slot) const { return matrix.getSlotOutputs()[(size_t) (slot - 1)]; }

    RouteCells cells;
    ModulationMatrix matrix;
    std::array<float, 17> sources {};
    ModulationTargets targets;
    ModulationOverrides overrides;
};

TEST (ModulationMatrix, VelocityToAmpScalesTowardTheVelocityUpOrDown)
{
    // The route has depth 0.5. With velocity 1, up returns the factor to 1 while down lowers it to
    // 0.5; at velocity 0.5 both give 0.875. The slot output is ±depth × velocity, for example −0.5
    // × 0.5 = −0.25 for down.
    struct Case { int mode; float velocity; float factor; };
    const Case cases[] {
        { ModulationMatrix::up, 0.0f, 1.0f }, { ModulationMatrix::up, 0.5f, 0.875f }, { ModulationMatrix::up, 1.0f, 1.0f },
        { ModulationMatrix::down, 0.0f, 1.0f }, { ModulationMatrix::down, 0.5f, 0.875f }, { ModulationMatrix::down, 1.0f, 0.5f },
    };
    for (const auto& c : cases)
    {
        MatrixFixture f;
        f.route (1, velocity, c.mode, 0, { { ModDest::amp, 0.5f } });
        f.run ({ { velocity, c.velocity } });
        EXPECT_NEAR (f.targets.ampFactor, c.factor, 1e-6f) << "mode " << c.mode << ", velocity " << c.velocity;
        EXPECT_NEAR (f.slotOutput (1), (c.mode == ModulationMatrix::down ? -0.5f : 0.5f) * c.velocity, 1e-6f);
    }
}

TEST (ModulationMatrix, PolarityFollowsTheModeAndTheCurveKeepsTheSign)
{
    // Depth is 1, so the sum equals the shaped source. Up maps lfo1 from −1..1 onto 0..1, so 0
    // gives 0.5. Bidirectional maps key from 0..1 onto −1..1, so 63.5/127 = 0.5 gives 0. Curve 1
    // squares the size and keeps the sign: −0.5 gives −0.25. Down maps noteRandom 1 to −1 and −1
    // to 0.
    struct Case { int source; float value; int mode; int curve; float sum; };
    const Case cases[] {
        { lfo1, -1.0f, ModulationMatrix::up, 0, 0.0f },       // bipolar made unipolar: never below 0
        { lfo1, 1.0f, ModulationMatrix::up, 0, 1.0f },
        { lfo1, 0.0f, ModulationMatrix::up, 0, 0.5f },
        { lfo1, -1.0f, ModulationMatrix::bidirectional, 0, -1.0f },
        { lfo1, 1.0f, ModulationMatrix::bidirectional, 0, 1.0f },
        { key, 63.5f / 127.0f, ModulationMatrix::bidirectional, 0, 0.0f }, // unipolar made bipolar
        { key, 0.0f, ModulationMatrix::bidirectional, 0, -1.0f },
        { lfo1, -0.5f, ModulationMatrix::bidirectional, 1, -0.25f },      // squared, sign kept
        { modWheel, 0.5f, ModulationMatrix::up, 1, 0.25f },
        { noteRandom, -1.0f, ModulationMatrix::down, 0, 0.0f },
        { noteRandom, 1.0f, ModulationMatrix::down, 0, -1.0f },
    };
    for (const auto& c : cases)
    {
        MatrixFixture f;
        f.route (1, c.source, c.mode, c.curve, { { ModDest::osc1Dcw, 1.0f } });
        f.run ({ { c.source, c.value } });
        EXPECT_NEAR (f.targets[ModDest::osc1Dcw], c.sum, 1e-6f)
            << "source " << c.source << " = " << c.value << ", mode " << c.mode << ", curve " << c.curve;
    }
}

TEST (ModulationMatrix, EachDestinationMovesByItsScale)
{
    // sum names the entry that should move, which differs from dest for the fine-tune routes:
    // osc1Fine and osc2Fine add into the Semi sums at 0.5 per unit. With depth −0.5 and the wheel
    // at 1, each sum is −0.5 × its scale, for example −24 for cutoff.
    struct Case { int dest; int sum; float moved; };
    const Case cases[] {
        { ModDest::cutoff, ModDest::cutoff, 48.0f },      { ModDest::drive, ModDest::drive, 24.0f },
        { ModDest::pitch, ModDest::pitch, 48.0f },        { ModDest::osc1Level, ModDest::osc1Level, 60.0f },
        { ModDest::osc2Detune, ModDest::osc2Detune, 100.0f }, { ModDest::osc2Phase, ModDest::osc2Phase, 180.0f },
        { ModDest::osc1Pw, ModDest::osc1Pw, 0.45f },      { ModDest::modFxRate, ModDest::modFxRate, 8.0f },
        { ModDest::ampAttack, ModDest::ampAttack, 4.0f }, { ModDest::ampSustain, ModDest::ampSustain, 1.0f },
        { ModDest::osc1Semi, ModDest::osc1Semi, 12.0f },  { ModDest::osc1Fine, ModDest::osc1Semi, 0.5f },
        { ModDest::osc2Fine, ModDest::osc2Semi, 0.5f },
    };
    for (const auto& c : cases)
    {
        MatrixFixture f;
        f.route (1, modWheel, ModulationMatrix::up, 0, { { c.dest, -0.5f } });
        f.run ({ { modWheel, 1.0f } });
        EXPECT_NEAR (f.targets[c.sum], -0.5f * c.moved, 1e-5f) << "destination " << c.dest;
        float others = 0.0f;
        // Every other destination must stay exactly 0, so a route that leaked into a neighbouring
        // entry fails here.
        for (int d = 1; d < ModDest::count; ++d)
            others += d == c.sum ? 0.0f : std::abs (f.targets[d]);
        EXPECT_EQ (others, 0.0f) << "destination " << c.dest;
    }
}

TEST (ModulationMatrix, AbsoluteRoutesSetSettableDestinationsAndActAsUpElsewhere)
{
    MatrixFixture f;
    f.route (1, modWheel, ModulationMatrix::absolute, 0, { { ModDest::cutoff, 0.3f } });
    f.run ({ { modWheel, 0.5f } });
    ASSERT_TRUE (f.overrides.isSet (ModDest::cutoff));
    // The override holds the source value 0.5, not depth × value, and cutoff maps it onto a 20 Hz
    // to 20 kHz curve: 20 × 1000^0.5 ≈ 632.456 Hz. baseOr returns that in place of the 5000 knob
    // value, and the additive cutoff sum stays 0.
    EXPECT_NEAR (f.overrides.baseOr (ModDest::cutoff, 5000.0f), 632.456f, 0.01f); // 20 x 1000^0.5, whatever the knob
    EXPECT_EQ (f.targets[ModDest::cutoff], 0.0f);
    EXPECT_NEAR (f.slotOutput (1), 0.5f, 1e-6f); // the value, not depth x value

    // Pitch cannot be set: the route moves it as in "up", and the output counts both.
    f.route (2, modWheel, ModulationMatrix::absolute, 0, { { ModDest::pitch, 0.25f } });
    f.run ({ { modWheel, 0.5f } });
    EXPECT_FALSE (f.overrides.isSet (ModDest::pitch));
    // Pitch has no override, so the absolute route acts as up: 0.25 × 0.5 × 48 = 6. Slot 2's
    // output adds the value and the depth-scaled move: 0.5 + 0.125.
    EXPECT_NEAR (f.targets[ModDest::pitch], 0.25f * 0.5f * 48.0f, 1e-5f);
    EXPECT_NEAR (f.slotOutput (2), 0.5f + 0.25f * 0.5f, 1e-6f);

    // An absolute value outside 0..1 is clamped there.
    f.route (3, lfo1, ModulationMatrix::absolute, 0, { { ModDest::drive, 1.0f } });
    f.run ({ { lfo1, 1.0f } });
    EXPECT_EQ (f.overrides[ModDest::drive], 1.0f);
}

TEST (ModulationMatrix, TheLaterAbsoluteRouteWinsAndAdditiveRoutesAddOnTop)
{
    // Slot 2's override replaces slot 1's, leaving 0.2 from aftertouch. Slot 3's up route adds
    // only to the sum: 0.5 × 0.4 = 0.2 on resonance.
    MatrixFixture f;
    f.route (1, modWheel, ModulationMatrix::absolute, 0, { { ModDest::resonance, 1.0f } });
    f.route (2, aftertouch, ModulationMatrix::absolute, 0, { { ModDest::resonance, 1.0f } });
    f.route (3, velocity, ModulationMatrix::up, 0, { { ModDest::resonance, 0.5f } });
    f.run ({ { modWheel, 0.9f }, { aftertouch, 0.2f }, { velocity, 0.4f } });
    EXPECT_FLOAT_EQ (f.overrides[ModDest::resonance], 0.2f);
    EXPECT_FLOAT_EQ (f.targets[ModDest::resonance], 0.2f);
}

TEST (ModulationMatrix, OverridesMapOntoEachDestinationsRange)
{
    struct Case { int dest; float v; float base; };
    // Expected bases after mapping a 0..1 override: cutoff 20 to 20000, drive 0.5 to 12, osc1Level
    // 1 to +6 dB, osc2Detune 0 to −100. The tolerance is 0.1 % of the base, or 1e-3 when the base
    // is below 1.
    const Case cases[] {
        { ModDest::cutoff, 0.0f, 20.0f },      { ModDest::cutoff, 1.0f, 20000.0f },  { ModDest::drive, 0.5f, 12.0f },
        { ModDest::subLevel, 0.25f, -90.0f },  { ModDest::osc1Level, 1.0f, 6.0f },   { ModDest::osc2Detune, 0.0f, -100.0f },
        { ModDest::osc2DetuneHz, 1.0f, 20.0f }, { ModDest::filterEnv, 0.5f, 0.0f }, { ModDest::lfo1Rate, 1.0f, 20.0f },
        { ModDest::output, 1.0f, 6.0f },       { ModDest::noiseLevel, 0.0f, -90.0f }, { ModDest::osc2Pw, 1.0f, 0.95f },
        { ModDest::modFxRate, 1.0f, 8.0f },    { ModDest::eqNotchHz, 0.5f, 800.0f }, { ModDest::phaseNotch, 0.3f, 0.3f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (selvane::dsp::mapOverride (c.dest, c.v), c.base, 1e-3f * std::max (1.0f, std::abs (c.base))) << c.dest;

    ModulationOverrides o;
    // gainOr gives the knob's gain when the entry is not set. A set level maps 0..1 onto −90..+6
    // dB, so 90/96 is 0 dB (gain 1), and 0 gives a gain of exactly 0.
    EXPECT_EQ (o.gainOr (ModDest::osc1Level, 0.7f), 0.7f); // not set: the knob's gain
    o.values[ModDest::osc1Level] = 0.0f;                     // -90 dB
    EXPECT_EQ (o.gainOr (ModDest::osc1Level, 0.7f), 0.0f);
    o.values[ModDest::osc1Level] = 90.0f / 96.0f;            // 0 dB
    EXPECT_NEAR (o.gainOr (ModDest::osc1Level, 0.7f), 1.0f, 1e-5f);
}

TEST (ModulationMatrix, MacroSlotsRunTheirTargetsFromTheMacroValue)
{
    MatrixFixture f;
    // Macro 3 target 1: −0.4 × 1.0 × 48 = −19.2 on cutoff. Macro 1 target 8: 1.0 × 0.25 × 24 = 6
    // on drive.
    f.target ("macro", 3, 1, ModDest::cutoff, -0.4f);
    f.target ("macro", 1, 8, ModDest::drive, 1.0f);
    f.run ({ { macro3, 1.0f }, { macro1, 0.25f } });
    EXPECT_NEAR (f.targets[ModDest::cutoff], -19.2f, 1e-5f);
    EXPECT_NEAR (f.targets[ModDest::drive], 6.0f, 1e-5f);
    for (int s = 1; s <= 8; ++s)
        EXPECT_EQ (f.slotOutput (s), 0.0f); // macro slots have no slot output
}

TEST (ModulationMatrix, RoutesThatCannotActChangeNothing)
{
    // Slot 1 routes to a macro and to cutoff at depth 0, so no sum moves, yet its output still
    // counts 1.0 from the wheel. Source 40 reads as 0, destination 300 is skipped, and the off
    // slot outputs 0. ampFactor stays at its neutral 1.
    MatrixFixture f;
    f.route (1, modWheel, ModulationMatrix::up, 0, { { ModDest::macro2, 1.0f }, { ModDest::cutoff, 0.0f } });
    f.route (2, 40, ModulationMatrix::up, 0, { { ModDest::pitch, 1.0f } }); // no such source: value 0
    f.route (3, modWheel, ModulationMatrix::up, 0, { { 300, 1.0f } });     // no such destination
    f.route (4, off, ModulationMatrix::up, 0, { { ModDest::pitch, 1.0f } });
    f.run ({ { modWheel, 1.0f } });
    for (int d = 0; d < ModDest::count; ++d)
        EXPECT_EQ (f.targets[d], 0.0f) << d;
    EXPECT_EQ (f.targets.ampFactor, 1.0f);
    EXPECT_EQ (f.slotOutput (1), 1.0f); // a route to a macro still counts in its slot's output
    EXPECT_EQ (f.slotOutput (4), 0.0f);
}

TEST (ModulationMatrix, BadCellValuesReadAsSafeOnes)
{
    MatrixFixture f;
    // Mode 7 and curve 5 read as up and linear, and depth 3 reads as 1, giving 0.5 × 1 × 48 = 24
    // on pitch. Slot 2's NaN source reads as off, so its pitch target adds nothing.
    f.route (1, modWheel, 7, 5, { { ModDest::pitch, 3.0f } }); // mode and curve unknown, depth too large
    f.cells.set ("mod2Source", std::numeric_limits<float>::quiet_NaN());
    f.target ("mod", 2, 1, ModDest::pitch, 1.0f);
    // An infinite depth fed by a NaN aftertouch must leave drive at 0 rather than spread a
    // non-finite value.
    f.route (3, aftertouch, ModulationMatrix::up, 0, { { ModDest::drive, std::numeric_limits<float>::infinity() } });
    f.run ({ { modWheel, 0.5f }, { aftertouch, std::numeric_limits<float>::quiet_NaN() } });
    EXPECT_NEAR (f.targets[ModDest::pitch], 0.5f * 48.0f, 1e-5f); // mode up, curve lin, depth 1
    EXPECT_EQ (f.targets[ModDest::drive], 0.0f);
    // getSlot is 0-based and also covers the macro slots: index 8 is macro 1's slot and plays
    // source 13. An index past the last slot, such as 12, gives an off slot.
    EXPECT_EQ (f.matrix.getSlot (0).mode, ModulationMatrix::up);
    EXPECT_EQ (f.matrix.getSlot (0).targets[0].depth, 1.0f);
    EXPECT_EQ (f.matrix.getSlot (1).source, 0);
    EXPECT_EQ (f.matrix.getSlot (12).source, 0);  // out of range: an off slot
    EXPECT_EQ (f.matrix.getSlot (8).source, 13);  // macro 1's slot plays macro 1

    // Missing cells are off: a matrix bound to nothing does nothing.
    RouteCells none;
    ModulationMatrix empty;
    empty.bind (none);
    empty.cacheRoutes();
    ModulationTargets t;
    ModulationOverrides o;
    std::array<float, 17> sources;
    // All sources are 1, so any route surviving from absent cells would show up in the cutoff sum
    // or overrides.
    sources.fill (1.0f);
    empty.process (sources.data(), t, o);
    EXPECT_EQ (empty.getNumActiveTargets(), 0);
    EXPECT_EQ (t[ModDest::cutoff], 0.0f);
    EXPECT_FALSE (o.isSet (ModDest::cutoff));
}

TEST (ModulationMatrix, RouteChangesActFromTheNextCacheAndEachSampleStartsAfresh)
{
    MatrixFixture f;
    f.route (1, modWheel, ModulationMatrix::absolute, 0, { { ModDest::pitch, 1.0f }, { ModDest::drive, 1.0f } });
    f.run ({ { modWheel, 1.0f } });
    f.cells.set ("mod1Source", 0.0f);
    // The source cell is off now, but the routes stay cached until the next cacheRoutes. Pitch
    // reads 48 rather than 96 because every sample starts its sums from 0.
    f.matrix.process (f.sources.data(), f.targets, f.overrides); // routes still cached
    EXPECT_EQ (f.targets[ModDest::pitch], 48.0f); // not 96: the sums start from 0 every sample
    EXPECT_TRUE (f.overrides.isSet (ModDest::drive));
    // Re-caching drops the off slot entirely: its sum, its override and its slot output all return
    // to empty.
    f.run ({ { modWheel, 1.0f } });
    EXPECT_EQ (f.targets[ModDest::pitch], 0.0f);
    EXPECT_FALSE (f.overrides.isSet (ModDest::drive));
    EXPECT_EQ (f.slotOutput (1), 0.0f);
}

TEST (ModulationMatrix, EntriesWrittenBesideTheRoutesAreClearedByTheNextCacheOrOtherRecords)
{
    // Within a chunk the matrix clears only what its routes write; the voice writes beside them
    // (oscillator 2's entries under follow) and says so, and those must not outlive the chunk.
    MatrixFixture f;
    f.route (1, modWheel, ModulationMatrix::up, 0, { { ModDest::pitch, 1.0f } });
    f.run ({ { modWheel, 1.0f } });
    // Writes entries no route owns and reports them with noteTargetsTouched. The next process must
    // clear them even though the matrix normally clears only what its own routes write.
    f.targets.sums[ModDest::osc2Dcw] = 0.5f;
    f.overrides.values[ModDest::osc2Dcw] = 0.3f;
    f.matrix.noteTargetsTouched();
    f.run ({ { modWheel, 1.0f } });
    EXPECT_EQ (f.targets[ModDest::pitch], 48.0f);
    EXPECT_EQ (f.targets[ModDest::osc2Dcw], 0.0f);
    EXPECT_FALSE (f.overrides.isSet (ModDest::osc2Dcw));

    ModulationTargets other;
    ModulationOverrides otherOverrides;
    other.sums.fill (7.0f);
    other.ampFactor = 3.0f;
    otherOverrides.values.fill (0.5f);
    // A targets record the matrix has not written before is cleared in full: sums to 0, ampFactor
    // to 1, overrides unset. Only the cached pitch route fills it.
    f.matrix.process (f.sources.data(), other, otherOverrides); // no new cache
    EXPECT_EQ (other[ModDest::pitch], 48.0f);
    EXPECT_EQ (other[ModDest::cutoff], 0.0f);
    EXPECT_EQ (other.ampFactor, 1.0f);
    EXPECT_FALSE (otherOverrides.isSet (ModDest::cutoff));
}

TEST (ModulationMatrix, ACellMovedBetweenChunksPlaysAsIfItHadBeenSetFromTheStart)
{
    // Unchanged cells keep the plans; whichever cell moves, the next chunk plays what a matrix
    // given the final cells from the start plays. An off slot's targets are only looked at again
    // when its source moves, so they are edited while it is off.
    struct Case { const char* what; std::function<void (MatrixFixture&)> move; };
    // In the last case the move itself runs a chunk while slot 1 is off. Its new target is read
    // only when its source changes afterwards.
    const Case cases[] {
        { "an on slot's depth", [] (MatrixFixture& f) { f.target ("mod", 2, 1, ModDest::pitch, -0.25f); } },
        { "an on slot's mode", [] (MatrixFixture& f) { f.cells.set ("matrix2Mode", (float) ModulationMatrix::down); } },
        { "a macro slot's destination", [] (MatrixFixture& f) { f.target ("macro", 4, 8, ModDest::drive, 0.5f); } },
        { "an off slot's targets, then its source", [] (MatrixFixture& f) {
              f.target ("mod", 1, 3, ModDest::drive, 1.0f);
              f.run ({ { modWheel, 1.0f }, { macro4, 0.5f } });
              f.cells.set ("mod1Source", (float) modWheel);
          } },
    };
    for (const auto& c : cases)
    {
        const auto setUp = [] (MatrixFixture& f) {
            f.route (1, off, ModulationMatrix::up, 0, { { ModDest::cutoff, 0.5f } });
            f.route (2, modWheel, ModulationMatrix::up, 0, { { ModDest::pitch, 0.5f } });
            f.target ("macro", 4, 8, ModDest::cutoff, 0.5f);
        };
        // moved runs three chunks on the first routes before the change; fresh gets the final
        // cells before its first run. Every sum, slot 1's output and the active-target count must
        // match.
        MatrixFixture moved, fresh;
        setUp (moved);
        for (int chunk = 0; chunk < 3; ++chunk)
            moved.run ({ { modWheel, 1.0f }, { macro4, 0.5f } });
        c.move (moved);
        moved.run ({ { modWheel, 1.0f }, { macro4, 0.5f } });
        setUp (fresh);
        c.move (fresh);
        fresh.run ({ { modWheel, 1.0f }, { macro4, 0.5f } });
        for (int d = 0; d < ModDest::count; ++d)
            EXPECT_EQ (moved.targets[d], fresh.targets[d]) << c.what << ", destination " << d;
        EXPECT_EQ (moved.slotOutput (1), fresh.slotOutput (1)) << c.what;
        EXPECT_EQ (moved.matrix.getNumActiveTargets(), fresh.matrix.getNumActiveTargets()) << c.what;
    }
}
} // namespace

TEST (ModulationMatrix, SamplesBetweenCachesFollowTheirSourcesAndOnlyTheSourcesRouted)
{
    // Within a chunk a sample whose routed sources stand keeps the last sample's records; any
    // routed source that moves (a NaN, -0 and a macro included) is heard at once, an unrouted one never.
    MatrixFixture f;
    f.route (1, modWheel, ModulationMatrix::up, 0, { { ModDest::pitch, 1.0f }, { ModDest::amp, 0.5f } });
    f.route (2, lfo1, ModulationMatrix::absolute, 0, { { ModDest::drive, 1.0f } });
    f.target ("macro", 2, 1, ModDest::cutoff, 0.5f);
    f.run ({ { modWheel, 0.5f }, { lfo1, 0.0f } });
    // readsSource is true only for sources that a cached route reads: the wheel and lfo1 from the
    // two mod slots, and macro 2 from its macro slot. Unrouted and out-of-range indices such as −1
    // and 17 give false.
    EXPECT_TRUE (f.matrix.readsSource (modWheel) && f.matrix.readsSource (lfo1) && f.matrix.readsSource (macro2));
    EXPECT_FALSE (f.matrix.readsSource (aftertouch) || f.matrix.readsSource (macro1) || f.matrix.readsSource (-1)
                  || f.matrix.readsSource (17));

    struct Step
    {
        const char* what;
        float wheel, lfo, macro, aftertouch;
    };
    // Each step changes one source, in order, and keeps the earlier changes. ASSERT_EQ fails on
    // NaN, so the NaN-wheel step also requires the wheel to give records that a fresh matrix
    // reproduces exactly.
    const Step steps[] {
        { "all standing", 0.5f, 0.0f, 0.0f, 0.0f },   { "an unrouted source moves", 0.5f, 0.0f, 0.0f, 0.7f },
        { "the wheel moves", 1.0f, 0.0f, 0.0f, 0.7f }, { "standing again", 1.0f, 0.0f, 0.0f, 0.7f },
        { "the LFO to -0", 1.0f, -0.0f, 0.0f, 0.7f },  { "the LFO moves", 1.0f, 0.5f, 0.0f, 0.7f },
        { "the macro moves", 1.0f, 0.5f, 0.25f, 0.7f }, { "the wheel NaN", std::nanf (""), 0.5f, 0.25f, 0.7f },
        { "back from NaN", 0.25f, 0.5f, 0.25f, 0.7f },
    };
    for (const auto& s : steps)
    {
        // What a matrix with the same routes gives for these sources alone.
        MatrixFixture fresh;
        fresh.route (1, modWheel, ModulationMatrix::up, 0, { { ModDest::pitch, 1.0f }, { ModDest::amp, 0.5f } });
        fresh.route (2, lfo1, ModulationMatrix::absolute, 0, { { ModDest::drive, 1.0f } });
        fresh.target ("macro", 2, 1, ModDest::cutoff, 0.5f);
        fresh.run ({ { modWheel, s.wheel }, { lfo1, s.lfo }, { macro2, s.macro }, { aftertouch, s.aftertouch } });

        f.sources[modWheel] = s.wheel;
        f.sources[lfo1] = s.lfo;
        f.sources[macro2] = s.macro;
        f.sources[aftertouch] = s.aftertouch;
        // No re-cache between steps, so f carries each step's records into the next, while fresh
        // computes them from scratch for comparison.
        f.matrix.process (f.sources.data(), f.targets, f.overrides); // no new cache
        for (int d = 0; d < ModDest::count; ++d)
        {
            ASSERT_EQ (f.targets[d], fresh.targets[d]) << s.what << ", destination " << d;
            ASSERT_EQ (f.overrides[d], fresh.overrides[d]) << s.what << ", destination " << d;
        }
        ASSERT_EQ (f.targets.ampFactor, fresh.targets.ampFactor) << s.what;
        for (int slot = 1; slot <= 8; ++slot)
            ASSERT_EQ (f.slotOutput (slot), fresh.slotOutput (slot)) << s.what << ", slot " << slot;
    }
}
