// The preset browser's right-hand column: the selected preset's name, tags, audition, description,
// try-this actions, signal flow, routes, macro snapshot and metadata, with the close, load and
// favourite buttons. It keeps what it shows by value.
#pragma once

#include "presets/Catalogue.h"
#include "ui/browser/PresetDigest.h"
#include "ui/browser/PresetPreview.h"
#include "vimbrel/widgets/CommandButton.h"
#include "vimbrel/widgets/EmptyState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace selvane::ui::views
{
// A five-pointed star, first point up; filled or outlined 1.4 px wide.
void paintStar (juce::Graphics&, juce::Rectangle<float> area, juce::Colour, bool filled);

class TextButton : public vimbrel::widgets::CommandButton
{
public:
    TextButton (juce::String text, vimbrel::widgets::IconPainter icon);
};

class FavouriteButton : public vimbrel::widgets::IconButton
{
public:
    FavouriteButton();
    bool favourite = false;
};

class PreviewPlayButton : public vimbrel::widgets::IconButton
{
public:
    PreviewPlayButton();
    PresetPreviewController::State state = PresetPreviewController::State::NoPreview;
};

struct TagChipArea
{
    juce::Rectangle<int> area;
    juce::String tag;
};

// Where the SIGNAL FLOW chips go in an area: every one of them, shrunk and then wrapped onto more
// lines as the width asks, an arrow's gap before each but the first.
std::vector<juce::Rectangle<int>> layoutFlowChips (juce::Rectangle<int> area, const std::vector<juce::String>& items);

class DetailPanel : public juce::Component
{
public:
    explicit DetailPanel (PresetHost& host);
    ~DetailPanel() override;

    std::function<void()> onClose, onLoad, onFavourite;
    std::function<void (juce::String)> onTagClicked;

    // What the panel shows; a null entry shows the empty state. The entry is copied.
    void setEntry (const presets::Catalogue::Entry* entry, PresetKind kind, const PresetDigest& digest,
                   const juce::String& categoryLabel, bool isFavourite, bool isCurrent);
    void setFavourite (bool isFavourite);
    // The preview button follows the controller (after a stop from outside).
    void syncPreviewButton();

    PresetPreviewController& getPreview() noexcept { return preview; }
    const std::vector<TagChipArea>& getTagChipAreas() const noexcept { return tagChipAreas; }
    bool hasEntry() const noexcept { return entry.has_value(); }

    void mouseDown (const juce::MouseEvent&) override;
    juce::MouseCursor getMouseCursor() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void paintHeader (juce::Graphics&, juce::Rectangle<int> area);
    void paintPreviewStatus (juce::Graphics&, juce::Rectangle<int> area);
    int paintSectionHeading (juce::Graphics&, juce::Rectangle<int>& area, const char* title);

    std::optional<presets::Catalogue::Entry> entry;
    PresetKind kind = PresetKind::factory;
    PreviewSubject subject;
    juce::String categoryLabel;
    bool isFavourite = false, isCurrent = false;
    PresetDigest digest;
    PresetPreviewController preview;
    std::unique_ptr<TextButton> loadButton, closeButton;
    std::unique_ptr<FavouriteButton> favouriteButton;
    std::unique_ptr<PreviewPlayButton> previewButton;
    vimbrel::widgets::EmptyState emptyState;
    std::vector<TagChipArea> tagChipAreas;
};
} // namespace selvane::ui::views
