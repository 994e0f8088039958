#include "ui/matrix/ModulationWiring.h"

#include "processor/PluginProcessor.h"
#include "ui/matrix/ModulationRoutes.h"
#include "ui/matrix/ModulationSources.h"
#include "ui/matrix/ModulationTargetRegistry.h"
#include "vimbrel/widgets/ScrubField.h"

#include <cmath>
#include <memory>

namespace selvane::ui::matrix
{
namespace
{
float finiteOrZero (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }

juce::StringArray controlSourceNames()
{
    juce::StringArray names;
    for (int s = 1; s <= kLastControlSource; ++s)
        names.add (kModulationSources[s].name);
    return names;
}

// The depth the menu shows and edits: the route the summary names, held from begin to end so
// that one slider drag writes one parameter and closes the gesture it opened.
struct MenuDepth
{
    std::shared_ptr<const MatrixParameters> matrix;
    int destination = 0;
    juce::RangedAudioParameter* open = nullptr;

    juce::RangedAudioParameter* named() const
    {
        const auto route = summaryRoute (*matrix, destination);
        return route.slot > 0 ? matrix->getTree().getParameter (targetDepthParamId (route.slot, route.target)) : nullptr;
    }
    float get() const
    {
        const auto route = summaryRoute (*matrix, destination);
        return route.slot > 0 ? std::abs (matrix->depth (route.slot, route.target)) : 0.0f;
    }
    void begin()
    {
        end();
        open = named();
        if (open != nullptr)
            open->beginChangeGesture();
    }
    void set (float x)
    {
        if (! std::isfinite (x))
            return;
        auto* target = open != nullptr ? open : named();
        if (target == nullptr)
            return;
        const bool ownGesture = open == nullptr;
        if (ownGesture)
            target->beginChangeGesture();
        target->setValueNotifyingHost (target->convertTo0to1 (juce::jlimit (0.0f, 1.0f, std::abs (x))));
        if (ownGesture)
            target->endChangeGesture();
    }
    void end()
    {
        if (open != nullptr)
            open->endChangeGesture();
        open = nullptr;
    }
};

template <typename Control>
void installCommonHooks (Control& control, SelvaneAudioProcessor& processor, const juce::String& parameterId, int d,
                         const std::shared_ptr<const MatrixParameters>& matrix)
{
    auto* p = &processor;
    control.setModulationSources (controlSourceNames(), [matrix, d] (int position) {
        if (position >= 1 && position <= kLastControlSource)
            assignRoute (*matrix, position, d);
    });
    control.setModulationSummaryHooks ([matrix, d] { return modulationTooltip (*matrix, d); },
                                       [matrix, d] { removeModulationTo (*matrix, d); });
    auto depth = std::make_shared<MenuDepth>();
    depth->matrix = matrix;
    depth->destination = d;
    control.setModulationDepthHooks ([depth] { return depth->get(); }, [depth] { depth->begin(); },
                                     [depth] (float x) { depth->set (x); }, [depth] { depth->end(); });
    control.setModulationColourProvider ([matrix, d] { return destinationColour (*matrix, d); });

    juce::Component::SafePointer<juce::Component> safe (&control);
    control.setMidiLearnHandler ([p, parameterId, safe] {
        auto& registry = ModulationTargetRegistry::instanceFor (p);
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
    control.setModulatable (false);
    control.setModulationSources ({}, {});
    control.setModulationSummaryHooks ({}, {});
    control.setModulationDepthHooks ({}, {}, {}, {});
    control.setModulationColourProvider ({});
    control.setMidiLearnHandler ({});
    control.setRevealInMatrixHandler ({});
}
} // namespace

NamedRoute summaryRoute (const MatrixParameters& m, int destination)
{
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

juce::String modulationTooltip (const MatrixParameters& m, int destination)
{
    const auto route = summaryRoute (m, destination);
    if (route.slot == 0)
        return {};
    const int percent = juce::roundToInt (std::abs (juce::jlimit (-1.0f, 1.0f, finiteOrZero (m.depth (route.slot, route.target)))) * 100.0f);
    return juce::String ("Modulating: ") + kModulationSources[route.source].name + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 +"))
           + juce::String (percent) + "%";
}

juce::String modulationTooltip (SelvaneAudioProcessor& processor, int destination)
{
    return modulationTooltip (MatrixParameters (processor), destination);
}

std::vector<vimbrel::widgets::Knob::ModulationOverlay> modulationOverlays (const MatrixParameters& m, SelvaneAudioProcessor& processor,
                                                                           int destination)
{
    std::vector<vimbrel::widgets::Knob::ModulationOverlay> overlays;
    if (destination < 1)
        return overlays;
    for (int slot = 1; slot <= kSlots; ++slot)
    {
        const int source = m.sourceIndex (slot);
        if (source < 1)
            continue;
        if (const int target = findTargetForDestination (m, slot, destination); target > 0)
            overlays.push_back ({ modulationSourceColour (source),
                                  std::abs (juce::jlimit (-1.0f, 1.0f, finiteOrZero (m.depth (slot, target)))), 0, 0 });
    }
    for (int macro = 1; macro <= kMacros; ++macro)
    {
        const float value = juce::jlimit (0.0f, 1.0f, finiteOrZero (processor.getPerformMacroValue (macro - 1)));
        for (int target = 1; target <= kTargetsPerMacro; ++target)
            if (m.macroDestinationIndex (macro, target) == destination)
                overlays.push_back ({ modulationSourceColour (12 + macro),
                                      juce::jlimit (-1.0f, 1.0f, finiteOrZero (m.macroDepth (macro, target))) * value, 0, 1 });
    }
    return overlays;
}

std::vector<vimbrel::widgets::Knob::ModulationOverlay> modulationOverlays (SelvaneAudioProcessor& processor, int destination)
{
    return modulationOverlays (MatrixParameters (processor), processor, destination);
}

juce::Colour destinationColour (const MatrixParameters& m, int destination)
{
    const int slot = findSlotForDestination (m, destination);
    return slot > 0 ? modulationSourceColour (m.sourceIndex (slot)) : juce::Colours::transparentBlack;
}

juce::Colour destinationColour (SelvaneAudioProcessor& processor, int destination)
{
    return destinationColour (MatrixParameters (processor), destination);
}

void wireKnob (vimbrel::widgets::Knob& knob, SelvaneAudioProcessor& processor, const juce::String& parameterId, int d)
{
    auto& registry = ModulationTargetRegistry::instanceFor (&processor);
    if (! isWirableDestination (d))
    {
        // Entered with no destination, so that an earlier entry of this knob is swept.
        registry.registerKnob (knob, 0);
        registry.compactKnobs();
        clearHooks (knob);
        knob.setModulated (false);
        knob.setModulationDropHandler ({});
        knob.setModulationOverlayProvider ({});
        return;
    }
    const auto matrix = registry.matrixParameters (processor);
    registry.registerKnob (knob, d);
    knob.setModulatable (true);
    knob.setModulated (findSlotForDestination (*matrix, d) > 0);
    knob.setModulationDropHandler ([matrix, d] (int source) {
        return source >= 1 && source <= kLastControlSource && assignRoute (*matrix, source, d);
    });
    installCommonHooks (knob, processor, parameterId, d, matrix);
    auto* p = &processor;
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
        return;
    }
    const auto matrix = registry.matrixParameters (processor);
    registry.registerScrubField (field, d);
    field.setModulatable (true);
    field.setModulationDropHandler ([matrix, d] (int source) {
        if (source >= 1 && source <= kLastControlSource)
            assignRoute (*matrix, source, d);
    });
    installCommonHooks (field, processor, parameterId, d, matrix);
}
} // namespace selvane::ui::matrix
