// The editor's workspace: five pages, one shown at a time, the shown one taking the focus.
#pragma once

#include "ui/widgets/effects/FxPage.h"
#include "ui/widgets/matrix/MatrixPage.h"
#include "ui/widgets/pattern/PlayOverlay.h"
#include "ui/widgets/perform/MacrosSlideOut.h"
#include "ui/widgets/sound/SingleCanvasView.h"

class SelvaneAudioProcessor;

namespace selvane::ui::views
{
class WorkspaceHost : public juce::Component
{
    // First member: pages are destroyed in reverse, the Matrix page first, the sound view last.
    std::unique_ptr<SingleCanvasView> soundView;

public:
    // Page indices: Sound 0, Perform 1, Pattern 2, Effects 3, Matrix 4.
    static constexpr int kPageCount = 5;

    explicit WorkspaceHost (SelvaneAudioProcessor&);
    ~WorkspaceHost() override;

    // Shows the page and gives it the focus; nothing when it is already shown. Values outside
    // 0..4 hide every page.
    void setPage (int page);
    int getPage() const noexcept { return currentPage; }
    // The current page takes the keyboard focus.
    void focusCurrentPage();
    // The Sound page's tutorial target in this host's coordinates; empty without it.
    juce::Rectangle<int> tutorialTargetBounds() const;

    // The page component of an index, or null.
    juce::Component* getPageComponent (int page) const;
    SingleCanvasView* getSoundView() const noexcept { return soundView.get(); }

    void resized() override;

    widgets::MacrosSlideOut perform;
    widgets::PlayOverlay pattern;
    widgets::FxPage effects;
    widgets::MatrixPage matrix;

private:
    void updatePageVisibility();

    std::array<juce::Component*, kPageCount> pages {};
    int currentPage = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WorkspaceHost)
};
} // namespace selvane::ui::views
