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
bool isCarried (int destination) noexcept { return destination >= 1 && destination < kAmountSlots; }

bool isMacroTarget (const MatrixParameters& m, int destination)
{
    for (int macro = 1; macro <= kMacros; ++macro)
        for (int target = 1; target <= kTargetsPerMacro; ++target)
            if (m.macroDestinationIndex (macro, target) == destination)
                return true;
    return false;
}
} // namespace

std::array<std::uint64_t, kAmountSlots> routeSignatures (const MatrixParameters& m, const dsp::MacroSource& macros)
{
    std::array<std::uint64_t, kAmountSlots> signatures {};
    const auto mix = [&signatures] (int d, std::int64_t a, std::int64_t b, std::int64_t c) {
        auto& h = signatures[(size_t) d];
        for (const auto v : { a, b, c })
            h = (h ^ (std::uint64_t) v) * 1099511628211ull + 0x9e3779b97f4a7c15ull;
    };
    const auto quantised = [] (float v) { return (std::int64_t) std::lround (vimbrel::finiteOr (v) * 10000.0f); };
    for (int slot = 1; slot <= kSlots; ++slot)
        if (const int source = m.sourceIndex (slot); source > 0)
            for (int target = 1; target <= kTargetsPerSlot; ++target)
                if (const int d = m.destinationIndex (slot, target); isCarried (d))
                    mix (d, slot * 16 + target, source, quantised (m.depth (slot, target)));
    for (int macro = 1; macro <= kMacros; ++macro)
    {
        const auto value = quantised (macros.getPerformMacroValue (macro - 1));
        for (int target = 1; target <= kTargetsPerMacro; ++target)
            if (const int d = m.macroDestinationIndex (macro, target); isCarried (d))
                mix (d, -(macro * 16 + target), value, quantised (m.macroDepth (macro, target)));
    }
    return signatures;
}

std::array<float, kAmountSlots> modulationAmounts (const MatrixParameters& m, const dsp::MacroSource& macros,
                                                   const dsp::ModulationSnapshot& snapshot)
{
    std::array<float, kAmountSlots> amounts {};
    for (int slot = 1; slot <= kSlots; ++slot)
    {
        if (m.sourceIndex (slot) <= 0)
            continue;
        const float output = vimbrel::finiteOr (snapshot.get (dsp::ModulationSnapshot::kNumSources + slot - 1));
        for (int target = 1; target <= kTargetsPerSlot; ++target)
            if (const int d = m.destinationIndex (slot, target); isCarried (d))
                amounts[(size_t) d] += output;
    }
    for (int macro = 1; macro <= kMacros; ++macro)
    {
        const float value = vimbrel::finiteOr (macros.getPerformMacroValue (macro - 1));
        if (std::abs (value) <= kSilentDepth)
            continue;
        for (int target = 1; target <= kTargetsPerMacro; ++target)
            if (const int d = m.macroDestinationIndex (macro, target); isCarried (d))
                amounts[(size_t) d] += m.macroDepth (macro, target) * value;
    }
    return amounts;
}

void publishModulationAmounts (const MatrixParameters& m, const dsp::MacroSource& macros,
                               const dsp::ModulationSnapshot& snapshot, ModulationTargetRegistry& registry)
{
    registry.compactKnobs();
    const auto amounts = modulationAmounts (m, macros, snapshot);
    const auto signatures = routeSignatures (m, macros);
    // Rings, badges and route menus are painted from the routes themselves: a control repaints
    // when what routes to it changes, not only when its live amount moves.
    const auto followRoutes = [&signatures] (ModulationTargetRegistry::Entry& entry, juce::Component& control) {
        const auto signature = isCarried (entry.destination) ? signatures[(size_t) entry.destination] : 0;
        if (signature != entry.shownRoutes)
        {
            entry.shownRoutes = signature;
            control.repaint();
        }
    };

    // Which destinations a route or macro holds, worked out once a tick rather than per knob.
    std::array<bool, kAmountSlots> held {};
    for (int slot = 1; slot <= kSlots; ++slot)
        if (m.sourceIndex (slot) > 0)
            for (int target = 1; target <= kTargetsPerSlot; ++target)
                if (const int d = m.destinationIndex (slot, target); isCarried (d))
                    held[(size_t) d] = true;
    for (int macro = 1; macro <= kMacros; ++macro)
        for (int target = 1; target <= kTargetsPerMacro; ++target)
            if (const int d = m.macroDestinationIndex (macro, target); isCarried (d))
                held[(size_t) d] = true;
    const auto isHeld = [&] (int d) {
        return isCarried (d) ? held[(size_t) d] : findSlotForDestination (m, d) > 0 || isMacroTarget (m, d);
    };

    for (auto& entry : registry.getKnobs())
    {
        auto* knob = entry.component.get();
        if (knob == nullptr || entry.setModulated == nullptr || entry.setModulationDepthMarker == nullptr)
            continue;
        const int d = entry.destination;
        float amount = isCarried (d) ? amounts[(size_t) d] : 0.0f;
        // Outputs near the float limit can still sum past it.
        if (! std::isfinite (amount))
            amount = 0.0f;
        const bool modulated = std::abs (amount) > kSilentDepth || isHeld (d);
        entry.setModulated (*knob, modulated);
        followRoutes (entry, *knob);
        const double marker = juce::jlimit (0.0, 1.0, 0.5 + 0.5 * (double) amount);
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

void publishModulationAmounts (SelvaneAudioProcessor& processor, const dsp::ModulationSnapshot& snapshot)
{
    publishModulationAmounts (MatrixParameters (processor), processor, snapshot, ModulationTargetRegistry::instanceFor (&processor));
}

void publishModulationAmounts (SelvaneAudioProcessor& processor)
{
    publishModulationAmounts (processor, processor.getEngine().getModulationSnapshot());
}
} // namespace selvane::ui::matrix
