// A source chip coloured from the source table: lights destinations while dragged, opens its assignment menu.
#include "ui/widgets/common/SourceChip.h"

#include "ui/matrix/ModulationSources.h"
#include "ui/matrix/ModulationTargetRegistry.h"
#include "ui/matrix/RoutingMode.h"
#include "processor/PluginProcessor.h"
#include "ui/matrix/ModulationRoutes.h"

namespace selvane::ui::widgets
{
SourceChip::SourceChip (const juce::String& id, const juce::String& chipLabel)
    : vimbrel::widgets::SourceChip (id, chipLabel)
{
    setSource (id, chipLabel, {}, false);
    setOnActivate ([this] { activated(); });
    installDragCallbacks();
}

SourceChip::~SourceChip() = default;

void SourceChip::installDragCallbacks()
{
    // The end callback may run after the chip is gone: it holds only the processor, which
    // outlives every editor, and finds that processor's registry when it runs.
    const juce::AudioProcessor* processor = tree != nullptr ? &tree->processor : nullptr;
    setDragCallbacks (
        [processor] (const juce::String& id, juce::Colour glow) {
            // Only the controls a drop would route glow: not those the source already modulates,
            // nor any when the matrix has no room.
            auto& registry = matrix::ModulationTargetRegistry::instanceFor (processor);
            const auto* row = matrix::findModulationSource (id);
            auto* selvane = dynamic_cast<SelvaneAudioProcessor*> (const_cast<juce::AudioProcessor*> (processor));
            if (row == nullptr || selvane == nullptr)
            {
                registry.highlightDestinations (glow);
                return;
            }
            const matrix::MatrixParameters m (*selvane);
            const int source = row->index;
            registry.highlightDestinations (glow, [&m, source] (int d) { return matrix::routeRefusal (m, source, d).isEmpty(); });
        },
        [processor] { matrix::ModulationTargetRegistry::instanceFor (processor).clearDropHighlights(); });
}

void SourceChip::setValueTreeState (juce::AudioProcessorValueTreeState* state)
{
    tree = state;
    installDragCallbacks();
}

std::unique_ptr<SourceChip> makeSourceHandle (juce::AudioProcessorValueTreeState& state, int sourceIndex)
{
    const auto* row = matrix::modulationSourceAt (juce::jlimit (1, matrix::kSourceCount - 1, sourceIndex));
    auto chip = std::make_unique<SourceChip> (row->id, row->chipLabel);
    chip->setValueTreeState (&state);
    chip->setSource (row->id, row->chipLabel, row->name, false);
    chip->setCompact (true);
    return chip;
}

void SourceChip::setClickHandler (std::function<void()> handler) { clickHandler = std::move (handler); }

void SourceChip::setSource (const juce::String& id, const juce::String& newLabel, const juce::String& text, bool isInactive)
{
    label = newLabel;
    vimbrel::widgets::SourceChip::setSource (id, newLabel, text, matrix::modulationSourceColour (id), isInactive);
}

void SourceChip::setSourceBrief (const juce::String& id, const juce::String& newLabel, bool isInactive)
{
    setSource (id, newLabel, {}, isInactive);
}

void SourceChip::activated()
{
    if (clickHandler)
        clickHandler();
    else if (tree != nullptr)
        matrix::showSourceAssignmentMenu (*this, *tree, getSourceId(), label);
}
} // namespace selvane::ui::widgets
