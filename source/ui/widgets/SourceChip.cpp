/*
 * Adapts the library's source chip to this program's modulation matrix. Its colour comes from the
 * source ID through setSource. Dragging it highlights drop destinations in the processor's target
 * registry, and the end of the drag clears them. Activating it runs the click handler if one was
 * set, and otherwise opens the assignment menu when a parameter tree is known. setValueTreeState
 * rebuilds the drag callbacks so they capture that tree's processor.
 */
#include "ui/widgets/SourceChip.h"

#include "ui/matrix/ModulationSources.h"
#include "ui/matrix/ModulationTargetRegistry.h"
#include "ui/matrix/RoutingMode.h"

namespace selvane::ui::widgets
{
SourceChip::SourceChip (const juce::String& sourceId, const juce::String& chipLabel)
    : vimbrel::widgets::SourceChip (sourceId, chipLabel)
{
    setSource (sourceId, chipLabel, {}, false);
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
        [processor] (const juce::String&, juce::Colour colour) {
            matrix::ModulationTargetRegistry::instanceFor (processor).highlightDestinations (colour);
        },
        [processor] { matrix::ModulationTargetRegistry::instanceFor (processor).clearDropHighlights(); });
}

void SourceChip::setValueTreeState (juce::AudioProcessorValueTreeState* state)
{
    tree = state;
    installDragCallbacks();
}

void SourceChip::setClickHandler (std::function<void()> handler) { clickHandler = std::move (handler); }

void SourceChip::setSource (const juce::String& sourceId, const juce::String& newLabel, const juce::String& description, bool inactive)
{
    label = newLabel;
    // label keeps this text for the assignment menu that activated opens.
    vimbrel::widgets::SourceChip::setSource (sourceId, newLabel, description, matrix::modulationSourceColour (sourceId), inactive);
}

void SourceChip::setSourceBrief (const juce::String& sourceId, const juce::String& newLabel, bool inactive)
{
    setSource (sourceId, newLabel, {}, inactive);
}

void SourceChip::activated()
{
    // With neither a handler nor a tree, activation does nothing.
    if (clickHandler)
        clickHandler();
    else if (tree != nullptr)
        matrix::showSourceAssignmentMenu (*this, *tree, getSourceId(), label);
}
} // namespace selvane::ui::widgets
