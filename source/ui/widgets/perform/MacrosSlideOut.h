// The Perform page: the page header, the VOICE / PHRASE strip, the voice scope, and the four
// macro cards under their title row with the variate-all dice and its amount; on demand the
// target editor ("WHAT THIS CHANGES") takes the scope's place. It keeps no sound state: it
// follows the processor's macros by their change broadcast and a 24 Hz poll.
#pragma once

#include "ui/shell/PageHeader.h"
#include "ui/widgets/common/ShowingCheck.h"
#include "ui/widgets/perform/MacroPerformanceCard.h"
#include "ui/widgets/perform/PerformControls.h"
#include "ui/widgets/perform/VoiceScope.h"
#include "vimbrel/widgets/AsyncListeners.h"
#include "vimbrel/widgets/CommandButton.h"
#include "vimbrel/widgets/SectionFrame.h"

#include <array>
#include <memory>
#include "vimbrel/widgets/SharedTimer.h"

class SelvaneAudioProcessor;

namespace selvane::ui::widgets
{
class MacrosSlideOut : public vimbrel::widgets::SectionFrame,
                       private vimbrel::widgets::SharedTimer
{
public:
    static constexpr int kTimerHz = 24;

    explicit MacrosSlideOut (SelvaneAudioProcessor&);
    ~MacrosSlideOut() override;

    // The poll: every card, then the inspector. Public so tests can step it. Does nothing while
    // the page is not showing; showing it again refreshes at once.
    void timerCallback() override;
    void refreshAll();

    void setEditTargetsShown (bool);
    bool isEditTargetsShown() const noexcept { return editTargetsShown; }
    // 0.3 -> 0.6 -> 0.15 -> 0.3.
    static float nextVariationAmount (float current) noexcept;
    float getVariationAmount() const noexcept { return variationAmount; }

    primitives::PageHeader& getHeader() noexcept { return header; }
    vimbrel::widgets::CommandButton& getEditTargetsButton() noexcept { return editTargetsButton; }
    vimbrel::widgets::IconButton& getVariateAllButton() noexcept { return variateAllButton; }
    vimbrel::widgets::CommandButton& getVariationAmountButton() noexcept { return variationAmountButton; }
    vimbrel::widgets::CommandButton& getResetButton() noexcept { return resetButton; }
    juce::Label& getMacrosCaption() noexcept { return macrosCaption; }
    juce::Label& getTargetsCaption() noexcept { return targetsCaption; }
    PerformControls& getPerformControls() noexcept { return *performControls; }
    VoiceScope& getVoiceScope() noexcept { return voiceScope; }
    MacroPerformanceCard& getCard (int index) { return *cards[(size_t) juce::jlimit (0, 3, index)]; }
    MacroAssignmentInspector& getInspector() noexcept { return inspector; }

    void paint (juce::Graphics&) override {}
    void resized() override;
    void visibilityChanged() override;
    // Escape hides the target editor first; with it hidden the key goes on (to the editor, which
    // leaves the page).
    bool keyPressed (const juce::KeyPress&) override;

private:
    void updateEditTargetsButton();
    void updateVariationLabel();

    SelvaneAudioProcessor& processor;
    primitives::PageHeader header;
    juce::Label macrosCaption, targetsCaption;
    vimbrel::widgets::CommandButton editTargetsButton { "EDIT TARGETS", 0 };
    vimbrel::widgets::IconButton variateAllButton;
    vimbrel::widgets::CommandButton variationAmountButton { {}, 0 };
    vimbrel::widgets::CommandButton resetButton { "RESET", 0 };
    std::unique_ptr<PerformControls> performControls;
    VoiceScope voiceScope;
    std::array<std::unique_ptr<MacroPerformanceCard>, 4> cards;
    MacroAssignmentInspector inspector;
    std::unique_ptr<vimbrel::widgets::AsyncChangeListener> changeListener;
    ShowingCheck showingCheck;
    bool editTargetsShown = false;
    float variationAmount = 0.3f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacrosSlideOut)
};
} // namespace selvane::ui::widgets
