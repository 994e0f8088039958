// A source chip's assignment menu of every destination, and entering and leaving routing mode.
#include "ui/matrix/RoutingMode.h"

#include "processor/PluginProcessor.h"
#include "ui/matrix/DestinationNames.h"
#include "ui/matrix/ModulationRoutes.h"
#include "ui/matrix/ModulationSources.h"
#include "ui/matrix/ModulationTargetRegistry.h"
#include "vimbrel/widgets/HeldGesture.h"
#include "vimbrel/widgets/Knob.h"
#include "vimbrel/widgets/ScrubField.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace selvane::ui::matrix
{
std::vector<DestinationChoice> collectDestinations (ModulationTargetRegistry& registry)
{
    // Dead entries are compacted away first. The loop also skips entries whose component is gone
    // or whose destination is below 1.
    registry.compactKnobs();
    registry.compactScrubFields();
    std::vector<DestinationChoice> result;
    int count = 1;
    // The const reference selects the const getters, so both lists can be walked as one braced
    // list of pointers.
    const auto& constRegistry = registry;
    for (const auto* list : { &constRegistry.getKnobs(), &constRegistry.getScrubFields() })
        for (const auto& entry : *list)
        {
            auto* component = entry.component.get();
            if (component == nullptr || entry.destination < 1)
                continue;
            // Named by card and caption; two controls of one destination are one entry.
            const bool listed = std::any_of (result.begin(), result.end(), [&entry] (const DestinationChoice& c) { return c.destination == entry.destination; });
            if (! listed)
            {
                auto name = destinationName (entry.destination);
                if (name.isEmpty())
                    name = component->getTitle().isNotEmpty() ? component->getTitle() : "Destination " + juce::String (count);
                result.push_back ({ entry.destination, name });
            }
            // count rises for every live entry, listed or not, so the fallback number is the
            // position among live controls: unnamed, untitled knobs of destinations 3, 3 and 7
            // give "Destination 1" and "Destination 3".
            ++count;
        }
    return result;
}

juce::PopupMenu buildSourceAssignmentMenu (const std::vector<DestinationChoice>& destinations, int sourceIndex,
                                           const juce::String& label)
{
    juce::PopupMenu menu;
    // No destination gives an empty menu, without even a section header.
    if (destinations.empty())
        return menu;
    menu.addSectionHeader ("Assign " + label);
    // Only a known source (index above 0) offers routing mode.
    if (sourceIndex > 0)
    {
        menu.addItem (kRoutingModeItem, "Routing mode - click destinations to set depth");
        menu.addSeparator();
    }
    // Item ids run from kFirstDestinationItem in vector order, so id minus kFirstDestinationItem
    // indexes the same vector in applySourceAssignment: item 202 is destinations[2].
    int id = kFirstDestinationItem;
    for (const auto& choice : destinations)
        menu.addItem (id++, choice.label);
    return menu;
}

void applySourceAssignment (SelvaneAudioProcessor& processor, int sourceIndex, const std::vector<DestinationChoice>& destinations,
                            int result)
{
    if (result == kRoutingModeItem && sourceIndex > 0)
    {
        enterRoutingMode (processor, sourceIndex);
        return;
    }
    const auto i = result - kFirstDestinationItem;
    // An id past the list, an id below kFirstDestinationItem other than routing mode, or any
    // result for source 0 does nothing. Otherwise makeRoute's reason goes to the registry whatever
    // it is.
    if (sourceIndex > 0 && i >= 0 && i < static_cast<int> (destinations.size()))
        ModulationTargetRegistry::instanceFor (&processor)
            .reportRouteRefused (makeRoute (processor, sourceIndex, destinations[static_cast<size_t> (i)].destination));
}

void showSourceAssignmentMenu (juce::Component& chip, juce::AudioProcessorValueTreeState& tree, const juce::String& sourceId,
                               const juce::String& label)
{
    auto& registry = ModulationTargetRegistry::instanceFor (&tree.processor);
    // With no live destination no menu is shown at all.
    auto destinations = collectDestinations (registry);
    if (destinations.empty())
        return;
    const auto* row = findModulationSource (sourceId);
    // An unknown source id gives index 0: the menu still opens without routing mode, and choosing
    // a destination then does nothing.
    const int sourceIndex = row != nullptr ? row->index : 0;
    auto menu = buildSourceAssignmentMenu (destinations, sourceIndex, label);
    menu.setLookAndFeel (&chip.getLookAndFeel());
    juce::Component::SafePointer<juce::Component> safeChip (&chip);
    // dynamic_cast gives null when the tree belongs to another processor type, and the callback
    // then ignores the result.
    auto* processor = dynamic_cast<SelvaneAudioProcessor*> (&tree.processor);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&chip),
                        [safeChip, processor, sourceIndex, destinations = std::move (destinations)] (int result) {
                            if (result == 0 || safeChip == nullptr || processor == nullptr)
                                return;
                            applySourceAssignment (*processor, sourceIndex, destinations, result);
                        });
}

juce::RangedAudioParameter* routingSlotDepthParameter (SelvaneAudioProcessor& processor, int slot, int destination)
{
    // A slot out of range or a destination below 1 returns null without touching the tree.
    if (slot < 1 || slot > kSlots || destination < 1)
        return nullptr;
    auto& tree = processor.getParameterTree();
    // A target whose destination parameter is not a choice parameter is skipped. The first target
    // whose choice index equals the destination gives the depth parameter.
    for (int t = 1; t <= kTargetsPerSlot; ++t)
        if (auto* dest = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (targetDestParamId (slot, t))))
            if (dest->getIndex() == destination)
                return tree.getParameter (targetDepthParamId (slot, t));
    return nullptr;
}

namespace
{
// One routing-mode drag: the parameter its gesture was begun on, so that its end closes exactly
// that gesture, also when the first move had to create the route.
struct RoutingDrag
{
    vimbrel::widgets::HeldGesture gesture;
    // A drag that could not make its route says so once, not at every move.
    bool refusalShown = false;

    // True once a host replaced the sound under the drag: it then makes and moves nothing.
    bool isOutrun() { return gesture.isOutrun(); }
    void begin (juce::RangedAudioParameter* parameter)
    {
        // Every move calls begin, so a gesture already open on the same parameter is kept. A
        // different parameter closes the old gesture first, and null only closes it.
        if (isOutrun() || (parameter != nullptr && parameter == gesture.getParameter() && gesture.isOpen()))
            return;
        gesture.end();
        if (parameter != nullptr)
            gesture.begin (*parameter);
    }
    void end()
    {
        gesture.end();
        // Clearing refusalShown lets the next drag report a refusal again.
        refusalShown = false;
    }
};

juce::RangedAudioParameter* routeDepthParameter (SelvaneAudioProcessor& processor, int source, int destination)
{
    const auto slot = findRouteSlot (processor, source, destination);
    // Null when the source has no route to the destination.
    return slot > 0 ? routingSlotDepthParameter (processor, slot, destination) : nullptr;
}
} // namespace

void enterRoutingMode (SelvaneAudioProcessor& processor, int source)
{
    auto& registry = ModulationTargetRegistry::instanceFor (&processor);
    // A source of 0 or below leaves routing mode instead.
    if (source <= 0)
    {
        registry.exitRoutingMode();
        return;
    }
    registry.setActiveSource (source);
    const auto colour = modulationSourceColour (source);
    // Only knobs enter routing mode: scrub field entries are not visited, and entries whose
    // component is gone, is not a Knob or has no destination are skipped.
    for (const auto& entry : registry.getKnobs())
    {
        auto* knob = dynamic_cast<vimbrel::widgets::Knob*> (entry.component.get());
        if (knob == nullptr || entry.destination < 1)
            continue;
        const int d = entry.destination;
        // Each knob gets its own RoutingDrag, shared by its begin, move and end callbacks.
        auto drag = std::make_shared<RoutingDrag>();
        auto* p = &processor;
        // The getter reads the depth in its signed range and shows 0 with no route. begin opens a
        // gesture only on an existing route; when there is none yet, the first move creates it.
        knob->setRoutingMode (
            source, colour,
            [p, source, d] {
                auto* parameter = routeDepthParameter (*p, source, d);
                return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : 0.0f;
            },
            [p, source, d, drag] { drag->begin (routeDepthParameter (*p, source, d)); },
            [p, source, d, drag] (float x) {
                if (! std::isfinite (x) || drag->isOutrun())
                    return;
                // A missing route is made on the move. std::exchange returns the old flag and sets
                // it, so a refusal reaches the registry once per drag.
                if (findRouteSlot (*p, source, d) == 0)
                    if (const auto reason = makeRoute (*p, source, d); reason.isNotEmpty() && ! std::exchange (drag->refusalShown, true))
                        ModulationTargetRegistry::instanceFor (p).reportRouteRefused (reason);
                // Looked up again because makeRoute may have just created the route and its depth
                // parameter.
                auto* parameter = routeDepthParameter (*p, source, d);
                if (parameter == nullptr)
                    return;
                // Opens the gesture on this parameter unless it is already open, so the write
                // below falls inside a gesture.
                drag->begin (parameter);
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (juce::jlimit (-1.0f, 1.0f, x)));
            },
            [drag] { drag->end(); });
    }
}

void exitRoutingMode (SelvaneAudioProcessor& processor) { ModulationTargetRegistry::instanceFor (&processor).exitRoutingMode(); }
} // namespace selvane::ui::matrix
