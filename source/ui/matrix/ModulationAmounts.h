// Shows the live modulation on every registered knob: the matrix slots' outputs and the perform
// macros summed per destination, as a modulated flag and a depth marker.
#pragma once

#include "dsp/ModulationSnapshot.h"
#include "dsp/VoiceParameterSource.h"
#include "ui/matrix/ModulationTargetRegistry.h"
#include "ui/matrix/ModulationRoutes.h"

namespace selvane::dsp
{
class MacroSource;
}

namespace selvane::ui::matrix
{
// Destination indices 1..63 carry amounts; 0 and the rest are ignored.
constexpr int kAmountSlots = 64;

// The amount each destination is moved by now: a used slot adds its whole output to every
// destination it targets; a macro adds value x depth per target. Values that are not finite count
// as 0.
std::array<float, kAmountSlots> modulationAmounts (const MatrixParameters&, const dsp::MacroSource&,
                                                   const dsp::ModulationSnapshot&);

// Per destination, a fingerprint of the routes to it (slot, target, source and depth of each, and
// each macro target's depth and its macro's value); 0 when nothing routes there.
std::array<std::uint64_t, kAmountSlots> routeSignatures (const MatrixParameters&, const dsp::MacroSource&);

// The routes as the matrix and macro-target parameters hold them, read in one pass.
struct RouteLayout
{
    static RouteLayout read (const MatrixParameters&);
    // Whether a used slot or a macro target holds the destination.
    bool holds (int destination) const noexcept;

    std::array<int, kSlots> sources {};
    std::array<std::array<int, kTargetsPerSlot>, kSlots> destinations {};
    std::array<std::array<float, kTargetsPerSlot>, kSlots> depths {};
    std::array<std::array<int, kTargetsPerMacro>, kMacros> macroDestinations {};
    std::array<std::array<float, kTargetsPerMacro>, kMacros> macroDepths {};
};

// Drops dead knob entries, then gives each live knob its modulated flag and its marker
// (0.5 + 0.5 x amount, within 0..1); knobs and scrub fields whose routes changed are repainted.
void publishModulationAmounts (const MatrixParameters&, const dsp::MacroSource&, const dsp::ModulationSnapshot&,
                               ModulationTargetRegistry&);

// The same for a caller that publishes every tick (the editor): the routes are read from the
// parameters again only after a parameter moved (the parameter source's change count), and the
// controls are visited only when a live amount, a route, a macro's value or the registered
// controls changed since the last tick.
class ModulationPublisher
{
public:
    // The parameters' change count is the engine's.
    ModulationPublisher (const MatrixParameters&, SelvaneAudioProcessor&);
    void publish (const dsp::MacroSource&, const dsp::ModulationSnapshot&, ModulationTargetRegistry&);
    // The layout as of the last publish.
    const RouteLayout& getLayout() const noexcept { return layout; }

private:
    const MatrixParameters& matrix;
    dsp::ParameterChangeWatch routesWatch;
    RouteLayout layout;
    std::array<float, kMacros> macroValues {};
    std::array<float, kAmountSlots> amounts {};
    std::array<std::uint64_t, kAmountSlots> signatures {};
    std::uint32_t registrations = 0;
    bool published = false;
};
// The same with the processor's parameters, engine snapshot and the registry of its editor.
void publishModulationAmounts (SelvaneAudioProcessor&);
void publishModulationAmounts (SelvaneAudioProcessor&, const dsp::ModulationSnapshot&);
} // namespace selvane::ui::matrix
