// The side panel that explains the current workspace page from the learning catalogue: summary,
// up to three things to try, the page's guided tutorial and related topics.
#pragma once

#include "ui/learning/LearningCatalogue.h"
#include "vimbrel/widgets/CommandButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace selvane::ui::widgets
{
class HelpPanel : public juce::Component
{
public:
    static constexpr float kBodyFontHeight = 15.0f;
    static constexpr int kLineHeight = 22;
    static constexpr int kMaxTryThis = 3;

    // The catalogue must outlive the panel.
    explicit HelpPanel (const learning::Catalogue& catalogue);
    ~HelpPanel() override;

    std::function<void()> onClose;
    std::function<void (const juce::String&)> onStartTutorial;

    // A selvane::ui::MainPage value; anything but 1..4 is Sound.
    void setPage (int page);
    int getPage() const noexcept { return page; }

    // Where each part of the panel goes; any rectangle may be empty.
    struct Layout
    {
        juce::Rectangle<int> content, close, overline, title, summary;
        juce::Rectangle<int> tryThisHeading;
        std::array<juce::Rectangle<int>, kMaxTryThis> tryThisItems;
        int tryThisCount = 0;
        juce::Rectangle<int> guidedHeading, tutorialTitle, tutorialSummary, guideButton;
        juce::Rectangle<int> relatedHeading, relatedText;
    };
    Layout computeLayout() const;
    Layout computeLayout (juce::Rectangle<int> bounds) const;
    // The height that holds this page's help and nothing empty under it, at the panel's width.
    int preferredHeight() const;

    // The catalogue id and display name of a page.
    static juce::String pageId (int page);
    static juce::String pageName (int page);
    // The height the text takes at this width and font, at most maxLines lines of 22 px.
    static int measureTextHeight (const juce::String& text, int width, const juce::Font& font, int maxLines);
    // The regular face at 15 px.
    static juce::Font bodyFont();
    // The related topics joined by " / ", each by its title (its id when untitled).
    static juce::String relatedLine (const learning::Page& page);

    juce::Button& getGuideButton() noexcept { return guideButton; }
    juce::Button& getCloseButton() noexcept { return *closeButton; }

    bool keyPressed (const juce::KeyPress&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void startTutorial();
    void placeButtons (const Layout&);

    const learning::Catalogue& catalogue;
    int page = 0;
    std::unique_ptr<vimbrel::widgets::IconButton> closeButton;
    vimbrel::widgets::CommandButton guideButton { "Guide me", 1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpPanel)
};
} // namespace selvane::ui::widgets
