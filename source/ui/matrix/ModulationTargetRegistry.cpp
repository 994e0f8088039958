// The list of modulation destinations: lit for a dragged source, driven by routing mode.
#include "ui/matrix/ModulationTargetRegistry.h"

#include "processor/PluginProcessor.h"
#include "ui/matrix/ModulationRoutes.h"

#include "vimbrel/widgets/Knob.h"
#include "vimbrel/widgets/ScrubField.h"

#include <algorithm>

namespace selvane::ui::matrix
{
namespace
{
struct Publication
{
    // publish keeps at most one entry per processor: a second publish for the same processor
    // replaces the registry in that entry.
    const juce::AudioProcessor* processor;
    ModulationTargetRegistry* registry;
};

// Few editors exist at a time: a short list beats a map here. It outlives every registry, the
// shared one destroyed at exit included, whatever the order of static destruction.
std::vector<Publication>& publications()
{
    static auto* list = new std::vector<Publication>();
    return *list;
}

void setLearnPulse (juce::Component* control, bool on)
{
    // Tries Knob first, then ScrubField. Other component types, and null, are left unchanged.
    if (auto* knob = dynamic_cast<vimbrel::widgets::Knob*> (control))
        knob->setMidiLearnActive (on);
    else if (auto* field = dynamic_cast<vimbrel::widgets::ScrubField*> (control))
        field->setMidiLearnActive (on);
}
} // namespace

ModulationTargetRegistry::ModulationTargetRegistry() = default;

ModulationTargetRegistry::~ModulationTargetRegistry()
{
    auto& list = publications();
    // Removes every publication naming this registry, whatever its processor, so instanceFor never
    // hands out a destroyed registry.
    list.erase (std::remove_if (list.begin(), list.end(), [this] (const Publication& p) { return p.registry == this; }), list.end());
}

void ModulationTargetRegistry::publish (const juce::AudioProcessor& processor, ModulationTargetRegistry& registry)
{
    // The cached parameters point into the previous processor's tree, so switching processors
    // drops them.
    if (registry.publishedFor != &processor)
        registry.cachedParameters.reset();
    registry.publishedFor = &processor;
    for (auto& p : publications())
        if (p.processor == &processor)
        {
            // The newest registry published for a processor replaces the older one in place.
            p.registry = &registry;
            return;
        }
    publications().push_back ({ &processor, &registry });
}

void ModulationTargetRegistry::unpublish (const juce::AudioProcessor& processor, ModulationTargetRegistry& registry)
{
    auto& list = publications();
    // Only the exact pair is removed. If another registry has since been published for the
    // processor, that entry stays.
    list.erase (std::remove_if (list.begin(), list.end(),
                                [&] (const Publication& p) { return p.processor == &processor && p.registry == &registry; }),
                list.end());
}

ModulationTargetRegistry& ModulationTargetRegistry::instanceFor (const juce::AudioProcessor* processor)
{
    if (processor != nullptr)
        for (auto& p : publications())
            if (p.processor == processor)
                return *p.registry;
    // Reached for a null processor and for one with no published registry.
    return fallback();
}

std::shared_ptr<const MatrixParameters> ModulationTargetRegistry::matrixParameters (SelvaneAudioProcessor& processor)
{
    // The shared registry and any processor other than the published one get a fresh lookup on
    // every call. Callers keep their copy alive through the shared_ptr even after publish resets
    // the cache.
    if (publishedFor != &processor || this == &fallback())
        return std::make_shared<const MatrixParameters> (processor);
    if (cachedParameters == nullptr)
        cachedParameters = std::make_shared<const MatrixParameters> (processor);
    return cachedParameters;
}

ModulationTargetRegistry& ModulationTargetRegistry::fallback()
{
    static ModulationTargetRegistry shared;
    return shared;
}

void ModulationTargetRegistry::registerIn (std::vector<Entry>& list, juce::Component& component, int destination,
                                           void (*modulated) (juce::Component&, bool), void (*marker) (juce::Component&, double))
{
    // The count rises on every call, re-registration included, so a poll comparing it notices the
    // change.
    ++registrations;
    // Dead entries are removed first, so a control is matched only against live entries.
    compact (list);
    for (auto& entry : list)
        if (entry.component.get() == &component)
        {
            entry.destination = destination;
            entry.setModulated = modulated;
            entry.setModulationDepthMarker = marker;
            // The next poll then hands the knob its marker again. shownRoutes is left as it was.
            entry.shownMarker = -1.0;
            return;
        }
    list.push_back ({ &component, destination, modulated, marker });
}

void ModulationTargetRegistry::registerScrubField (vimbrel::widgets::ScrubField& field, int destination)
{
    // Scrub fields get no setters; the poll's flag and marker do not apply to them.
    registerIn (scrubFields, field, destination, nullptr, nullptr);
}

void ModulationTargetRegistry::compact (std::vector<Entry>& list)
{
    // Removes entries whose control is gone or whose destination is below 1; remove_if keeps the
    // order of the rest.
    list.erase (std::remove_if (list.begin(), list.end(), [] (const Entry& e) { return ! e.isLive(); }), list.end());
}

void ModulationTargetRegistry::compactKnobs() { compact (knobs); }
void ModulationTargetRegistry::compactScrubFields() { compact (scrubFields); }

std::vector<vimbrel::widgets::Knob*> ModulationTargetRegistry::liveKnobs (int destination)
{
    compactKnobs();
    std::vector<vimbrel::widgets::Knob*> result;
    result.reserve (knobs.size());
    for (auto& entry : knobs)
        if (destination <= 0 || entry.destination == destination)
            if (auto* knob = dynamic_cast<vimbrel::widgets::Knob*> (entry.component.get()))
                result.push_back (knob);
    return result;
}

void ModulationTargetRegistry::highlightDestinations (juce::Colour colour, const std::function<bool (int)>& accepts)
{
    compactKnobs();
    compactScrubFields();
    for (auto& entry : knobs)
        if (auto* knob = dynamic_cast<vimbrel::widgets::Knob*> (entry.component.get()))
            knob->setSourceHighlight (! accepts || accepts (entry.destination), colour);
    for (auto& entry : scrubFields)
        if (auto* field = dynamic_cast<vimbrel::widgets::ScrubField*> (entry.component.get()))
            field->setSourceHighlight (! accepts || accepts (entry.destination), colour);
}

void ModulationTargetRegistry::clearDropHighlights()
{
    // No compaction here: for a dead entry get() gives null, the cast gives null, and the entry is
    // skipped.
    for (auto& entry : knobs)
        if (auto* knob = dynamic_cast<vimbrel::widgets::Knob*> (entry.component.get()))
            knob->setSourceHighlight (false, juce::Colours::transparentBlack);
    for (auto& entry : scrubFields)
        if (auto* field = dynamic_cast<vimbrel::widgets::ScrubField*> (entry.component.get()))
            field->setSourceHighlight (false, juce::Colours::transparentBlack);
}

void ModulationTargetRegistry::pulseDestination (int destination)
{
    // Refused because liveKnobs treats 0 or below as every knob.
    if (destination < 1)
        return;
    for (auto* knob : liveKnobs (destination))
        knob->startPulse();
}

void ModulationTargetRegistry::setSelectedSlot (int slot)
{
    // Out-of-range slots are clamped, so 0 becomes 1 and 12 becomes 8. A clamped value equal to
    // the current slot calls no handler.
    slot = juce::jlimit (1, kSlots, slot);
    if (slot == selectedSlot)
        return;
    selectedSlot = slot;
    if (onSlotSelected)
        onSlotSelected (slot);
}

void ModulationTargetRegistry::setSlotSelectedHandler (std::function<void (int)> handler)
{
    onSlotSelected = std::move (handler);
    // Runs at once with the current slot, so a new handler starts in step with the selection.
    if (onSlotSelected)
        onSlotSelected (selectedSlot);
}

void ModulationTargetRegistry::setRevealHandler (std::function<bool (int)> handler) { onReveal = std::move (handler); }

void ModulationTargetRegistry::revealDestination (int destination)
{
    // The page's result is ignored; the editor's reveal runs either way.
    if (onReveal)
        (void) onReveal (destination);
    if (onEditorReveal)
        onEditorReveal (destination);
}

void ModulationTargetRegistry::exitRoutingMode()
{
    // Routing mode ends in the registry before the knobs are cleared.
    activeSource = 0;
    for (auto* knob : liveKnobs())
        knob->clearRoutingMode();
}

void ModulationTargetRegistry::setLearningControl (juce::Component* control, const juce::String& parameterId)
{
    auto* previous = learningControl.getComponent();
    // The same control passed again keeps its pulse and is switched on again below. A null control
    // only stops the previous pulse and clears the ID.
    if (previous != nullptr && previous != control)
        setLearnPulse (previous, false);
    learningControl = control;
    learningParameterId = control != nullptr ? parameterId : juce::String();
    if (control != nullptr)
        setLearnPulse (control, true);
}

void ModulationTargetRegistry::refreshLearningControl (bool stillArmed)
{
    // Nothing changes while no control is learning or the processor is still armed.
    if (learningParameterId.isEmpty() || stillArmed)
        return;
    // The control may already be gone; a null pointer matches neither cast and is ignored.
    setLearnPulse (learningControl.getComponent(), false);
    learningControl = nullptr;
    learningParameterId.clear();
}
} // namespace selvane::ui::matrix
