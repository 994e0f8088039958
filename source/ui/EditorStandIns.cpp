#include "ui/EditorStandIns.h"
#include "processor/PluginProcessor.h"

#include <algorithm>

namespace selvane::ui::standins
{
Region::Region (const juce::String& name, bool takesFocus)
{
    setName (name);
    setWantsKeyboardFocus (takesFocus);
}

void Region::paint (juce::Graphics& g)
{
    auto& lf = getLookAndFeel();
    if (isOpaque() || getWantsKeyboardFocus())
        g.fillAll (lf.findColour (juce::ResizableWindow::backgroundColourId));
    g.setColour (lf.findColour (juce::GroupComponent::outlineColourId).withMultipliedAlpha (0.5f));
    g.drawRect (getLocalBounds());
}

namespace
{
ModulationTargetRegistry* publishedRegistry = nullptr;
}

void ModulationTargetRegistry::setInstance (ModulationTargetRegistry* registry) noexcept { publishedRegistry = registry; }
ModulationTargetRegistry* ModulationTargetRegistry::instance() noexcept { return publishedRegistry; }

void ModulationTargetRegistry::compactKnobs()
{
    knobs.erase (std::remove_if (knobs.begin(), knobs.end(),
                                 [] (const KnobEntry& e) { return e.component.get() == nullptr || e.destination < 1; }),
                 knobs.end());
}

EditorActions::EditorActions (SelvaneAudioProcessor& processor) : history (processor.getUndoManager()) {}

bool EditorActions::undo() { return history.canUndo() && history.undo(); }
bool EditorActions::redo() { return history.canRedo() && history.redo(); }
} // namespace selvane::ui::standins
