// The hooks that make a control a modulation destination: drops, menu routes, depths, tooltip and overlays.
#include "ui/matrix/ModulationWiring.h"

#include "processor/PluginProcessor.h"
#include "ui/matrix/ModulationRoutes.h"
#include "ui/matrix/ModulationSources.h"
#include "ui/matrix/ModulationTargetRegistry.h"
#include "vimbrel/widgets/BipolarBar.h"
#include "vimbrel/widgets/HeldGesture.h"
#include "vimbrel/widgets/ScrubField.h"

#include <cmath>
#include <memory>

namespace selvane::ui::matrix
{
namespace
{
// Any non-finite value (NaN or infinity) reads as 0, so a broken depth or macro value shows as no
// modulation instead of reaching jlimit or the readout.
float finiteDepthValue (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }

// Names of sources 1 through kLastControlSource in source order, so entry i of the array names
// source i + 1; entry 0 of kModulationSources is never listed.
juce::StringArray controlSourceNames()
{
    juce::StringArray names;
    for (int s = 1; s <= kLastControlSource; ++s)
        names.add (kModulationSources[s].name);
    return names;
}

// One route's label: the source name, a separator, then the depth as BipolarBar formats it, after
// a non-finite depth becomes 0 and the rest is clamped to -1..1.
juce::String routeText (const MatrixParameters& m, const NamedRoute& route)
{
    return juce::String (kModulationSources[route.source].name) + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "))
           + vimbrel::widgets::BipolarBar::readoutText (juce::jlimit (-1.0f, 1.0f, finiteDepthValue (m.depth (route.slot, route.target))));
}

// The depth a menu slider or a Ctrl-drag edits: the first route to the destination, or one route
// given by slot and target. Held from begin to end so that one drag writes one parameter and
// closes the gesture it opened. Depths are signed, as stored.
struct MenuDepth
{
    std::shared_ptr<const MatrixParameters> matrix;
    int destination = 0;
    int slot = 0, target = 0; // 0: the first route, looked up at each call
    vimbrel::widgets::HeldGesture gesture;

    // With a fixed slot the target stays fixed, but the source is read again from that slot; with
    // slot 0 the route is summaryRoute's at each call, so a Ctrl-drag follows whichever route is
    // first when it runs.
    NamedRoute route() const { return slot > 0 ? NamedRoute { slot, target, matrix->sourceIndex (slot) } : summaryRoute (*matrix, destination); }
    juce::RangedAudioParameter* named() const
    {
        const auto r = route();
        // Null when there is no route, which makes begin open nothing and set write nothing.
        return r.slot > 0 ? matrix->getTree().getParameter (targetDepthParamId (r.slot, r.target)) : nullptr;
    }
    float get() const
    {
        const auto r = route();
        // A missing route reads as depth 0.
        return r.slot > 0 ? juce::jlimit (-1.0f, 1.0f, finiteDepthValue (matrix->depth (r.slot, r.target))) : 0.0f;
    }
    void begin()
    {
        // Ending first means a begin that arrives with no end for the previous one does not leave
        // a gesture open.
        end();
        if (auto* p = named())
            gesture.begin (*p);
    }
    void set (float x)
    {
        // A host that replaced the sound mid-drag owns the value now.
        if (! std::isfinite (x) || gesture.isOutrun())
            return;
        // While a gesture is open, writes go to the parameter it was opened on, even if the routes
        // changed since. Otherwise each write is wrapped in its own begin and end, so the host
        // still sees a complete gesture.
        const bool held = gesture.isOpen();
        auto* target = held ? static_cast<juce::RangedAudioParameter*> (gesture.getParameter()) : named();
        if (target == nullptr)
            return;
        if (! held)
            target->beginChangeGesture();
        // x is clamped to -1..1 in the stored signed range, then converted to the parameter's
        // normalised 0..1 value.
        target->setValueNotifyingHost (target->convertTo0to1 (juce::jlimit (-1.0f, 1.0f, x)));
        if (! held)
            target->endChangeGesture();
    }
    void end() { gesture.end(); }
};

template <typename Control>
void installCommonHooks (Control& control, SelvaneAudioProcessor& processor, const juce::String& parameterId, int d,
                         const std::shared_ptr<const MatrixParameters>& matrix)
{
    auto* p = &processor;
    // The callback treats position as a source index and ignores anything outside
    // 1..kLastControlSource. makeRoute tries the route, and the registry is given its returned
    // reason, which is empty when routed (as dropHandler reads it).
    control.setModulationSources (controlSourceNames(), [matrix, p, d] (int position) {
        if (position >= 1 && position <= kLastControlSource)
            ModulationTargetRegistry::instanceFor (p).reportRouteRefused (makeRoute (*matrix, position, d));
    });
    // Each route gets its own heading and slider in the menu.
    control.setModulationRoutes ([matrix, d] {
        // Built anew each time the hook runs, so the menu lists the routes as they are then. Each
        // route gets its own MenuDepth pinned to its slot and target, and its slider starts from
        // the depth read at build time.
        std::vector<vimbrel::widgets::modulation::Route> routes;
        for (const auto& r : controlRoutes (*matrix, d))
        {
            auto depth = std::make_shared<MenuDepth>();
            depth->matrix = matrix;
            depth->destination = d;
            depth->slot = r.slot;
            depth->target = r.target;
            routes.push_back ({ "Modulating: " + routeText (*matrix, r), modulationSourceColour (r.source), depth->get(),
                                [depth] { depth->begin(); }, [depth] (float x) { depth->set (x); }, [depth] { depth->end(); },
                                "Modulating: " + juce::String (kModulationSources[r.source].name) });
        }
        return routes;
    });
    // The tooltip is computed when asked; the second hook removes every route to this destination.
    control.setModulationSummaryHooks ([matrix, d] { return modulationTooltip (*matrix, d); },
                                       [matrix, d] { removeModulationTo (*matrix, d); });
    // Slot 0 makes this MenuDepth follow summaryRoute, so the depth hooks edit whichever route is
    // first to the destination at the time.
    auto depth = std::make_shared<MenuDepth>();
    depth->matrix = matrix;
    depth->destination = d;
    control.setModulationDepthHooks ([depth] { return depth->get(); }, [depth] { depth->begin(); },
                                     [depth] (float x) { depth->set (x); }, [depth] { depth->end(); });
    control.setModulationColourProvider ([matrix, d] { return destinationColour (*matrix, d); });

    // SafePointer turns null once the control is deleted, so the handler never touches a deleted
    // component.
    juce::Component::SafePointer<juce::Component> safe (&control);
    control.setMidiLearnHandler ([p, parameterId, safe] {
        auto& registry = ModulationTargetRegistry::instanceFor (p);
        // Pressing learn on the control already armed toggles it off: learning is cancelled, the
        // registry forgets the learning control and the control's indicator is stopped. The casts
        // are needed because only the Component base is held.
        if (p->isMidiLearnArmed (parameterId))
        {
            p->cancelMidiLearn();
            registry.setLearningControl (nullptr, {});
            if (auto* c = safe.getComponent(); c != nullptr)
            {
                if (auto* knob = dynamic_cast<vimbrel::widgets::Knob*> (c))
                    knob->setMidiLearnActive (false);
                else if (auto* field = dynamic_cast<vimbrel::widgets::ScrubField*> (c))
                    field->setMidiLearnActive (false);
            }
            return;
        }
        p->armMidiLearn (parameterId);
        // Arming replaces any earlier armed control: its pulse ends here.
        registry.setLearningControl (safe.getComponent(), parameterId);
    });
    control.setRevealInMatrixHandler ([p, d] { ModulationTargetRegistry::instanceFor (p).revealDestination (d); });
}

template <typename Control>
void clearHooks (Control& control)
{
    // Every hook is replaced by an empty function, so the control keeps no captured matrix or
    // processor pointer once it is no longer a destination.
    control.setModulatable (false);
    control.setModulationSources ({}, {});
    control.setModulationSummaryHooks ({}, {});
    control.setModulationRoutes ({});
    control.setModulationDepthHooks ({}, {}, {}, {});
    control.setModulationColourProvider ({});
    control.setMidiLearnHandler ({});
    control.setRevealInMatrixHandler ({});
}
} // namespace

NamedRoute summaryRoute (const MatrixParameters& m, int destination)
{
    // Slots are scanned from 1. The first slot whose source is a control source
    // (1..kLastControlSource) and which has a target for the destination wins; slots with no
    // source or a higher source are skipped. No match gives all zeros, read by callers as slot 0.
    for (int slot = 1; slot <= kSlots; ++slot)
    {
        const int source = m.sourceIndex (slot);
        if (source < 1 || source > kLastControlSource)
            continue;
        if (const int target = findTargetForDestination (m, slot, destination); target > 0)
            return { slot, target, source };
    }
    return {};
}

std::vector<NamedRoute> controlRoutes (const MatrixParameters& m, int destination)
{
    std::vector<NamedRoute> routes;
    // A destination below 1 matches no route and returns an empty list at once.
    if (destination < 1)
        return routes;
    for (int slot = 1; slot <= kSlots; ++slot)
    {
        const int source = m.sourceIndex (slot);
        if (source < 1 || source > kLastControlSource)
            continue;
        // Unlike summaryRoute, every target of a slot is checked, so one slot aiming two targets
        // at the destination gives two entries.
        for (int target = 1; target <= kTargetsPerSlot; ++target)
            if (m.destinationIndex (slot, target) == destination)
                routes.push_back ({ slot, target, source });
    }
    return routes;
}

juce::String modulationTooltip (const MatrixParameters& m, int destination)
{
    juce::StringArray parts;
    for (const auto& route : controlRoutes (m, destination))
        parts.add (routeText (m, route));
    // The entries are joined with commas after a single prefix; with no control route the result
    // is an empty string.
    return parts.isEmpty() ? juce::String() : "Modulating: " + parts.joinIntoString (", ");
}

juce::String modulationTooltip (SelvaneAudioProcessor& processor, int destination)
{
    // Builds a temporary MatrixParameters over the processor for this one call.
    return modulationTooltip (MatrixParameters (processor), destination);
}

std::vector<vimbrel::widgets::Knob::ModulationOverlay> modulationOverlays (const MatrixParameters& m, SelvaneAudioProcessor& processor,
                                                                           int destination)
{
    std::vector<vimbrel::widgets::Knob::ModulationOverlay> overlays;
    if (destination < 1)
        return overlays;
    // One overlay per slot with any source from 1 up, including sources above kLastControlSource,
    // using only the slot's first target for the destination.
    for (int slot = 1; slot <= kSlots; ++slot)
    {
        const int source = m.sourceIndex (slot);
        if (source < 1)
            continue;
        if (const int target = findTargetForDestination (m, slot, destination); target > 0)
            overlays.push_back ({ modulationSourceColour (source), juce::jlimit (-1.0f, 1.0f, finiteDepthValue (m.depth (slot, target))), 0, 0 });
    }
    for (int macro = 1; macro <= kMacros; ++macro)
    {
        // The macro's live value (0-based in the processor, clamped to 0..1) scales each of its
        // depths: a depth of 0.5 with the macro at 0.4 draws 0.2, and a negative depth stays
        // negative.
        const float value = juce::jlimit (0.0f, 1.0f, finiteDepthValue (processor.getPerformMacroValue (macro - 1)));
        // Macro m takes the colour of source 12 + m, so macro 1 uses 13 and macro 4 uses 16, which
        // is kLastControlSource.
        for (int target = 1; target <= kTargetsPerMacro; ++target)
            if (m.macroDestinationIndex (macro, target) == destination)
                overlays.push_back ({ modulationSourceColour (12 + macro),
                                      juce::jlimit (-1.0f, 1.0f, finiteDepthValue (m.macroDepth (macro, target))) * value, 0, 1 });
    }
    return overlays;
}

std::vector<vimbrel::widgets::Knob::ModulationOverlay> modulationOverlays (SelvaneAudioProcessor& processor, int destination)
{
    return modulationOverlays (MatrixParameters (processor), processor, destination);
}

juce::Colour destinationColour (const MatrixParameters& m, int destination)
{
    // Colour of the source in the first slot that routes to the destination; with no such slot the
    // result is transparent black, so nothing is tinted.
    const int slot = findSlotForDestination (m, destination);
    return slot > 0 ? modulationSourceColour (m.sourceIndex (slot)) : juce::Colours::transparentBlack;
}

juce::Colour destinationColour (SelvaneAudioProcessor& processor, int destination)
{
    return destinationColour (MatrixParameters (processor), destination);
}

namespace
{
// A drop on a knob or scrub field: a refused one changes nothing and says why, and the control
// looks ready only for drops that will route (the same rule decides both).
std::function<bool (int)> dropHandler (std::shared_ptr<const MatrixParameters> matrix, SelvaneAudioProcessor* p, int d)
{
    // A source outside 1..kLastControlSource is refused with false and no report. Any other drop
    // tries the route with makeRoute, hands the reason to the registry and accepts only when the
    // reason is empty.
    return [matrix, p, d] (int source) {
        if (source < 1 || source > kLastControlSource)
            return false;
        const auto reason = makeRoute (*matrix, source, d);
        ModulationTargetRegistry::instanceFor (p).reportRouteRefused (reason);
        return reason.isEmpty();
    };
}

std::function<bool (int)> dropCheck (std::shared_ptr<const MatrixParameters> matrix, int d)
{
    // routeRefusal judges the same drop but reports nothing, so hovering a source only decides
    // whether the control looks ready.
    return [matrix, d] (int source) { return source >= 1 && source <= kLastControlSource && routeRefusal (*matrix, source, d).isEmpty(); };
}
} // namespace

void wireKnob (vimbrel::widgets::Knob& knob, SelvaneAudioProcessor& processor, const juce::String& parameterId, int d)
{
    auto& registry = ModulationTargetRegistry::instanceFor (&processor);
    if (! isWirableDestination (d))
    {
        // Entered with no destination, so that an earlier entry of this knob is swept.
        registry.registerKnob (knob, 0);
        registry.compactKnobs();
        // Clearing follows the sweep, so the knob ends with no modulated mark, drop handlers,
        // overlay provider or other hook that could call into the processor.
        clearHooks (knob);
        knob.setModulated (false);
        knob.setModulationDropHandler ({});
        knob.setModulationDropCheck ({});
        knob.setModulationOverlayProvider ({});
        return;
    }
    // The matrix view comes from the registry and is shared by every hook installed below.
    const auto matrix = registry.matrixParameters (processor);
    registry.registerKnob (knob, d);
    knob.setModulatable (true);
    // The modulated mark reflects the routes as they are at wiring time.
    knob.setModulated (findSlotForDestination (*matrix, d) > 0);
    auto* p = &processor;
    knob.setModulationDropHandler (dropHandler (matrix, p, d));
    knob.setModulationDropCheck (dropCheck (matrix, d));
    installCommonHooks (knob, processor, parameterId, d, matrix);
    // Overlays are computed each time the knob asks, so they read live depths and macro values.
    knob.setModulationOverlayProvider ([matrix, p, d] { return modulationOverlays (*matrix, *p, d); });
}

void wireScrubField (vimbrel::widgets::ScrubField& field, SelvaneAudioProcessor& processor, const juce::String& parameterId, int d)
{
    auto& registry = ModulationTargetRegistry::instanceFor (&processor);
    if (! isWirableDestination (d))
    {
        registry.registerScrubField (field, 0);
        registry.compactScrubFields();
        clearHooks (field);
        field.setModulationDropHandler ({});
        field.setModulationDropCheck ({});
        return;
    }
    const auto matrix = registry.matrixParameters (processor);
    // Wired as in wireKnob, except that a scrub field gets no modulated mark and no overlay
    // provider.
    registry.registerScrubField (field, d);
    field.setModulatable (true);
    field.setModulationDropHandler (dropHandler (matrix, &processor, d));
    field.setModulationDropCheck (dropCheck (matrix, d));
    installCommonHooks (field, processor, parameterId, d, matrix);
}
} // namespace selvane::ui::matrix
