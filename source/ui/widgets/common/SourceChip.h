// The product's source chip: coloured from the source table, it lights every registered
// destination while it is dragged and, when activated, offers its assignment menu.
#pragma once

#include "vimbrel/widgets/SourceChip.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace selvane::ui::widgets
{
class SourceChip : public vimbrel::widgets::SourceChip
{
public:
    SourceChip (const juce::String& sourceId, const juce::String& label);
    ~SourceChip() override;

    // Enables the assignment menu over this tree's processor.
    void setValueTreeState (juce::AudioProcessorValueTreeState*);
    // Replaces the assignment menu by the owner's handler.
    void setClickHandler (std::function<void()>);
    void setSource (const juce::String& sourceId, const juce::String& label, const juce::String& description, bool inactive);
    void setSourceBrief (const juce::String& sourceId, const juce::String& label, bool inactive);

    const juce::String& getLabel() const noexcept { return label; }

private:
    void activated();
    void installDragCallbacks();

    juce::AudioProcessorValueTreeState* tree = nullptr;
    std::function<void()> clickHandler;
    juce::String label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SourceChip)
};

// A compact chip for one source (1..16) where the source lives (its envelope, the LFO card, a
// macro card, the footer's tray): dragged onto a knob or field, it routes that source there.
std::unique_ptr<SourceChip> makeSourceHandle (juce::AudioProcessorValueTreeState&, int sourceIndex);
} // namespace selvane::ui::widgets
