// The Matrix page: the eight matrix slots as routing rows in two columns, a header counting the
// complete and partial routes, and below them the selected slot's inspector listing and editing
// all eight of its targets, or an empty state while no slot holds anything.
#pragma once

#include "ui/shell/PageHeader.h"
#include "ui/widgets/matrix/RoutingRow.h"
#include "ui/widgets/matrix/SlotTargetLine.h"
#include "vimbrel/widgets/EmptyState.h"
#include "vimbrel/widgets/SectionFrame.h"

#include <array>
#include <memory>

class SelvaneAudioProcessor;

namespace selvane::ui::matrix
{
class ModulationTargetRegistry;
}

namespace selvane::ui::widgets
{
// The selected slot: a line naming its selected route, then all eight targets, each with its
// destination, signed depth and clear button.
class MatrixSlotInspector : public juce::Component
{
public:
    explicit MatrixSlotInspector (juce::AudioProcessorValueTreeState&);
    ~MatrixSlotInspector() override;

    // Shows a slot with its first routed target selected.
    void setSlot (int slot);
    int getSlot() const noexcept { return slot; }
    void setSelectedTarget (int target);
    int getSelectedTarget() const noexcept { return selectedTarget; }
    // Reads every target again.
    void refresh();
    SlotTargetLine& getLine (int target) { return *lines[static_cast<size_t> (juce::jlimit (1, 8, target) - 1)]; }

    // The selected target: state 2 complete, 1 partial, 0 empty.
    struct Texts
    {
        juce::String title, route, depth, mode, curve;
        int state = 0;
    };
    Texts texts() const;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::AudioProcessorValueTreeState& tree;
    int slot = 1, selectedTarget = 1;
    std::array<std::unique_ptr<SlotTargetLine>, 8> lines;
};

class MatrixPage : public vimbrel::widgets::SectionFrame
{
public:
    enum Column
    {
        slotNumber,
        source,
        destination,
        depth,
        mode,
        curve,
        clear,
        columnCount
    };
    // The column grid shared by the caption strip and every row.
    static std::array<juce::Rectangle<int>, columnCount> columnBounds (juce::Rectangle<int> row);
    // "1 ACTIVE ROUTE, 2 PARTIAL ROUTES".
    static juce::String statusText (int active, int partial);

    explicit MatrixPage (SelvaneAudioProcessor&);
    ~MatrixPage() override;

    std::function<void()> onShowMe;

    void selectSlot (int slot);
    // Selects the slot's row and the target's line in the inspector.
    void selectRoute (int slot, int target);
    void refreshRouteCount();

    int getSelectedSlot() const noexcept { return selectedSlot; }
    int getActiveCount() const noexcept { return activeCount; }
    int getPartialCount() const noexcept { return partialCount; }
    RoutingRow& getRow (int slot) { return *rows[static_cast<size_t> (juce::jlimit (1, 8, slot) - 1)]; }
    primitives::PageHeader& getHeader() noexcept { return header; }
    vimbrel::widgets::EmptyState& getEmptyState() noexcept { return emptyState; }
    MatrixSlotInspector& getInspector() noexcept { return *inspector; }
    juce::Rectangle<int> getCaptionStrip() const noexcept { return captionStrip; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void refreshFromParameters();

    SelvaneAudioProcessor& processor;
    // The registry of the editor that builds the page: published before the page and gone after it.
    matrix::ModulationTargetRegistry& registry;
    primitives::PageHeader header;
    vimbrel::widgets::EmptyState emptyState;
    std::array<std::unique_ptr<RoutingRow>, 8> rows;
    std::unique_ptr<MatrixSlotInspector> inspector;
    std::unique_ptr<vimbrel::widgets::AsyncParamListener> listener;
    juce::Rectangle<int> captionStrip;
    int activeCount = 0, partialCount = 0, selectedSlot = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MatrixPage)
};
} // namespace selvane::ui::widgets
