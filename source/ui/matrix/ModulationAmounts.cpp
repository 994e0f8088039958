// Sums the matrix slots' and perform macros' live depths per destination and hands them to the knobs.
#include "ui/matrix/ModulationAmounts.h"
#include "dsp/VoiceParameterSource.h"
#include "processor/PluginProcessor.h"
#include "vimbrel/widgets/FloatCompare.h"

#include <cmath>

namespace selvane::ui::matrix
{
namespace
{
// Destination 0 (off) and indices at or past kAmountSlots are never summed, hashed or used as
// indices; every array access by destination checks this first.
bool isCarried (int destination) noexcept { return destination >= 1 && destination < kAmountSlots; }

// Each macro's value as the amounts and fingerprints take it.
std::array<float, kMacros> macroValuesOf (const dsp::MacroSource& macros)
{
    std::array<float, kMacros> values {};
    // Each value goes through finiteOr before anything stores it, so the sums and fingerprints
    // below read the same macro values.
    for (int macro = 0; macro < kMacros; ++macro)
        values[(size_t) macro] = vimbrel::finiteOr (macros.getPerformMacroValue (macro));
    return values;
}

// Builds one 64-bit fingerprint per destination that mixes in every route reaching it: position,
// source and depth for slot routes, and position, macro value and depth for macro routes. Equal
// fingerprints mean the routes to a control are unchanged, so showOnControls can skip its repaint.
std::array<std::uint64_t, kAmountSlots> routeSignatures (const RouteLayout& layout, const std::array<float, kMacros>& macroValues)
{
    std::array<std::uint64_t, kAmountSlots> signatures {};
    const auto mix = [&signatures] (int d, std::int64_t a, std::int64_t b, std::int64_t c) {
        auto& h = signatures[(size_t) d];
        for (const auto v : { a, b, c })
            h = (h ^ (std::uint64_t) v) * 1099511628211ull + 0x9e3779b97f4a7c15ull;
    };
    // Rounds to steps of 1/10000, so float noise below that does not change a fingerprint; for
    // example, 0.25 and 0.25004 both become 2500.
    const auto quantised = [] (float v) { return (std::int64_t) std::lround (vimbrel::finiteOr (v) * 10000.0f); };
    for (int slot = 1; slot <= kSlots; ++slot)
        if (const int source = layout.sources[(size_t) slot - 1]; source > 0)
            for (int target = 1; target <= kTargetsPerSlot; ++target)
                if (const int d = layout.destinations[(size_t) slot - 1][(size_t) target - 1]; isCarried (d))
                    mix (d, slot * 16 + target, source, quantised (layout.depths[(size_t) slot - 1][(size_t) target - 1]));
    for (int macro = 1; macro <= kMacros; ++macro)
    {
        const auto value = quantised (macroValues[(size_t) macro - 1]);
        for (int target = 1; target <= kTargetsPerMacro; ++target)
            if (const int d = layout.macroDestinations[(size_t) macro - 1][(size_t) target - 1]; isCarried (d))
                mix (d, -(macro * 16 + target), value, quantised (layout.macroDepths[(size_t) macro - 1][(size_t) target - 1]));
    }
    return signatures;
}

std::array<float, kAmountSlots> modulationAmounts (const RouteLayout& layout, const std::array<float, kMacros>& macroValues,
                                                   const dsp::ModulationSnapshot& snapshot)
{
    std::array<float, kAmountSlots> amounts {};
    for (int slot = 1; slot <= kSlots; ++slot)
    {
        if (layout.sources[(size_t) slot - 1] <= 0)
            continue;
        // Slot outputs follow the kNumSources source values in the snapshot: slot 1 reads index
        // kNumSources, slot 2 reads the next one.
        const float output = vimbrel::finiteOr (snapshot.get (dsp::ModulationSnapshot::kNumSources + slot - 1));
        for (int target = 1; target <= kTargetsPerSlot; ++target)
            if (const int d = layout.destinations[(size_t) slot - 1][(size_t) target - 1]; isCarried (d))
                amounts[(size_t) d] += output;
    }
    for (int macro = 1; macro <= kMacros; ++macro)
    {
        const float value = macroValues[(size_t) macro - 1];
        // A macro at or within kSilentDepth of zero adds nothing; a live one adds depth × value
        // per target, so depth 0.5 at value 0.6 adds 0.3.
        if (std::abs (value) <= kSilentDepth)
            continue;
        for (int target = 1; target <= kTargetsPerMacro; ++target)
            if (const int d = layout.macroDestinations[(size_t) macro - 1][(size_t) target - 1]; isCarried (d))
                amounts[(size_t) d] += layout.macroDepths[(size_t) macro - 1][(size_t) target - 1] * value;
    }
    return amounts;
}

// Gives each live knob its modulated flag and marker, and repaints the controls whose routes changed.
void showOnControls (const RouteLayout& layout, const std::array<float, kAmountSlots>& amounts,
                     const std::array<std::uint64_t, kAmountSlots>& signatures, ModulationTargetRegistry& registry)
{
    // Rings, badges and route menus are painted from the routes themselves: a control repaints
    // when what routes to it changes, not only when its live amount moves.
    const auto followRoutes = [&signatures] (ModulationTargetRegistry::Entry& entry, juce::Component& control) {
        // A control whose destination is out of range compares against fingerprint 0.
        const auto signature = isCarried (entry.destination) ? signatures[(size_t) entry.destination] : 0;
        if (signature != entry.shownRoutes)
        {
            entry.shownRoutes = signature;
            control.repaint();
        }
    };

    // Which destinations a route or macro holds, worked out once rather than per knob.
    std::array<bool, kAmountSlots> held {};
    for (int d = 1; d < kAmountSlots; ++d)
        held[(size_t) d] = layout.holds (d);
    // Destinations outside the precomputed range fall back to a direct scan of the layout.
    const auto isHeld = [&] (int d) { return isCarried (d) ? held[(size_t) d] : layout.holds (d); };

    for (auto& entry : registry.getKnobs())
    {
        auto* knob = entry.component.get();
        // Knobs that are gone, or that lack either callback, are skipped.
        if (knob == nullptr || entry.setModulated == nullptr || entry.setModulationDepthMarker == nullptr)
            continue;
        const int d = entry.destination;
        float amount = isCarried (d) ? amounts[(size_t) d] : 0.0f;
        // Outputs near the float limit can still sum past it.
        if (! std::isfinite (amount))
            amount = 0.0f;
        // A knob shows as modulated when its live amount is audible, or whenever a route points at
        // it, even from a macro resting at zero.
        const bool modulated = std::abs (amount) > kSilentDepth || isHeld (d);
        entry.setModulated (*knob, modulated);
        followRoutes (entry, *knob);
        // Maps amounts −1..1 onto 0..1 with zero at 0.5; for example, 0.4 gives 0.7, and anything
        // beyond ±1 is clamped.
        const double marker = juce::jlimit (0.0, 1.0, 0.5 + 0.5 * (double) amount);
        // The callback runs only when the marker moved, so a steady knob is not updated on every
        // call.
        if (marker != entry.shownMarker)
        {
            entry.shownMarker = marker;
            entry.setModulationDepthMarker (*knob, marker);
        }
    }
    for (auto& entry : registry.getScrubFields())
        if (auto* field = entry.component.get(); field != nullptr && entry.destination >= 1)
            followRoutes (entry, *field);
}
} // namespace

RouteLayout RouteLayout::read (const MatrixParameters& m)
{
    RouteLayout layout;
    for (int slot = 1; slot <= kSlots; ++slot)
    {
        layout.sources[(size_t) slot - 1] = m.sourceIndex (slot);
        for (int target = 1; target <= kTargetsPerSlot; ++target)
        {
            layout.destinations[(size_t) slot - 1][(size_t) target - 1] = m.destinationIndex (slot, target);
            layout.depths[(size_t) slot - 1][(size_t) target - 1] = m.depth (slot, target);
        }
    }
    for (int macro = 1; macro <= kMacros; ++macro)
        for (int target = 1; target <= kTargetsPerMacro; ++target)
        {
            layout.macroDestinations[(size_t) macro - 1][(size_t) target - 1] = m.macroDestinationIndex (macro, target);
            layout.macroDepths[(size_t) macro - 1][(size_t) target - 1] = m.macroDepth (macro, target);
        }
    return layout;
}

bool RouteLayout::holds (int destination) const noexcept
{
    // Only slots with a source count as holding a destination, but macro targets count whatever
    // the macro's value.
    for (size_t slot = 0; slot < (size_t) kSlots; ++slot)
        if (sources[slot] > 0)
            for (const int d : destinations[slot])
                if (d == destination)
                    return true;
    for (const auto& targets : macroDestinations)
        for (const int d : targets)
            if (d == destination)
                return true;
    return false;
}

std::array<std::uint64_t, kAmountSlots> routeSignatures (const MatrixParameters& m, const dsp::MacroSource& macros)
{
    return routeSignatures (RouteLayout::read (m), macroValuesOf (macros));
}

std::array<float, kAmountSlots> modulationAmounts (const MatrixParameters& m, const dsp::MacroSource& macros,
                                                   const dsp::ModulationSnapshot& snapshot)
{
    return modulationAmounts (RouteLayout::read (m), macroValuesOf (macros), snapshot);
}

void publishModulationAmounts (const MatrixParameters& m, const dsp::MacroSource& macros,
                               const dsp::ModulationSnapshot& snapshot, ModulationTargetRegistry& registry)
{
    registry.compactKnobs();
    const auto layout = RouteLayout::read (m);
    const auto values = macroValuesOf (macros);
    // Recomputes everything on every call; only the values stored on each entry stop repeated
    // markers and repaints.
    showOnControls (layout, modulationAmounts (layout, values, snapshot), routeSignatures (layout, values), registry);
}

ModulationPublisher::ModulationPublisher (const MatrixParameters& m, SelvaneAudioProcessor& processor) : matrix (m)
{
    routesWatch.follow (processor.getEngine().getParameterSource());
}

void ModulationPublisher::publish (const dsp::MacroSource& macros, const dsp::ModulationSnapshot& snapshot,
                                   ModulationTargetRegistry& registry)
{
    registry.compactKnobs();
    // The first call, or any change in the registered controls, forces a push so newly registered
    // controls receive their state.
    bool changed = ! published || registry.getRegistrations() != registrations;
    // The layout is re-read only when routesWatch.changed() is true, which spares reading every
    // matrix parameter on each call.
    if (routesWatch.changed())
    {
        layout = RouteLayout::read (matrix);
        changed = true;
    }
    if (const auto values = macroValuesOf (macros); values != macroValues)
    {
        macroValues = values;
        changed = true;
    }
    // Fingerprints depend only on the layout and macro values, so they are recomputed only when
    // one of those changed.
    if (changed)
        signatures = routeSignatures (layout, macroValues);
    // Amounts follow the live snapshot and are compared on every call; when neither they nor
    // anything above changed, the call returns without touching controls.
    if (const auto now = modulationAmounts (layout, macroValues, snapshot); now != amounts)
    {
        amounts = now;
        changed = true;
    }
    if (! changed)
        return;
    published = true;
    // The registrations are stored only after a push, so the next call compares against what was
    // last shown.
    registrations = registry.getRegistrations();
    showOnControls (layout, amounts, signatures, registry);
}

void publishModulationAmounts (SelvaneAudioProcessor& processor, const dsp::ModulationSnapshot& snapshot)
{
    // Builds a matrix view and looks up this processor's registry on every call, then takes the
    // stateless path.
    publishModulationAmounts (MatrixParameters (processor), processor, snapshot, ModulationTargetRegistry::instanceFor (&processor));
}

void publishModulationAmounts (SelvaneAudioProcessor& processor)
{
    publishModulationAmounts (processor, processor.getEngine().getModulationSnapshot());
}
} // namespace selvane::ui::matrix
