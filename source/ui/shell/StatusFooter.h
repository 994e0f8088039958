// The editor's bottom bar: the five page tabs with their activity dots, the modulation source
// chips, the audio status readout and the help button. The editor's poll pushes the rate, the CPU
// load and each page's activity into it; the tabs select pages through the editor.
#pragma once

#include "ui/widgets/common/SourceChip.h"
#include "vimbrel/widgets/CommandButton.h"
#include "vimbrel/widgets/InlineChips.h"
#include "vimbrel/widgets/Tab.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace selvane::ui::widgets
{
// How `paintMacroRing` draws a value ring.
struct MacroRingStyle
{
    juce::Colour discColour, trackColour, valueColour;
    float activeTrackAlpha = 1.0f;
    float inset = 0.0f;
    float discGrowth = 0.0f;
    float trackThickness = 2.0f;
    float valueThickness = 2.0f;
    float threshold = 0.0f;
};

// A disc with a track arc from -0.78 pi to +0.78 pi (clockwise from 12 o'clock) and, above the
// threshold, the value's share of it; values past 1 draw the whole arc.
void paintMacroRing (juce::Graphics&, juce::Rectangle<float> area, float value, const MacroRingStyle&);

// Chips of these natural widths placed left to right in a strip: the spare width is shared out,
// 8 px gaps sit between them, and chips that find no room get empty bounds.
std::vector<juce::Rectangle<int>> layOutChipStrip (const std::vector<int>& naturalWidths, int left, int top, int stripWidth,
                                                   int height);

// "ON · 48 kHz · CPU 7%".
juce::String audioStatusText (double sampleRate, float cpuLoadPercent);
// What the readout says with no output device open: "OFF · " and the reason, by default that
// there is no output device.
juce::String audioOffText (const juce::String& reason = {});

class StatusFooter : public juce::Component
{
public:
    static constexpr int kPageCount = 5, kRowHeight = 44, kChipStripLeft = 550, kChipStripWidth = 408;
    static constexpr double kStartSampleRate = 48000.0;
    static constexpr float kWarnCpuLoad = 70.0f;

    explicit StatusFooter (juce::AudioProcessorValueTreeState& tree);
    ~StatusFooter() override;

    std::function<void (int page)> onPageSelected;
    std::function<void()> onHelp;
    // Opens the program's audio settings; while set, the audio readout is a button that calls it.
    void setAudioSettingsAction (std::function<void()> action);
    // False when no output device is open: the readout says so (with the reason, when one is
    // given) in place of the rate and load.
    void setAudioOutputOpen (bool open, const juce::String& reason = {});
    bool isAudioOutputOpen() const noexcept { return outputOpen; }

    void setActivePage (int page);
    void setHelpPage (int page);
    void setPageActivity (int page, bool active);
    // A rate that is not a finite number above 0 keeps the last one.
    void setSampleRate (double hz);
    // Not finite or below 0 reads as 0.
    void setCpuLoad (float percent);
    juce::Rectangle<int> lfoChipBounds() const;
    // Takes the chip and readout colours from the palette again after a theme change.
    void refreshColours();

    int getActivePage() const noexcept { return activePage; }
    bool isPageActive (int page) const noexcept { return page >= 0 && page < kPageCount && activity[(size_t) page]; }
    juce::String getAudioStatusText() const { return statusText; }
    juce::Colour getAudioStatusColour() const noexcept { return statusColour; }

    // A page tab; a modulation source dragged over it for a moment opens its page, so a source
    // can be carried from one page to a knob on another.
    class FooterButton : public vimbrel::widgets::Tab,
                         public juce::DragAndDropTarget,
                         private juce::Timer
    {
    public:
        explicit FooterButton (const juce::String& pageName);
        std::function<void()> onDragDwell;
        bool isInterestedInDragSource (const SourceDetails&) override;
        void itemDragEnter (const SourceDetails&) override { startTimer (350); }
        void itemDragExit (const SourceDetails&) override { stopTimer(); }
        void itemDropped (const SourceDetails&) override { stopTimer(); }
        void setTexts (const juce::String& description, const juce::String& activeStatus, const juce::String& idleStatus);
        void setActive (bool);
        void setLast (bool);
        bool isActive() const noexcept { return active; }
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    private:
        void refreshStatusText();
        void timerCallback() override
        {
            stopTimer();
            if (onDragDwell)
                onDragDwell();
        }

        juce::String description, activeStatus, idleStatus;
        bool active = false, last = false;
    };

    FooterButton& getTab (int page) { return *tabs[(size_t) juce::jlimit (0, kPageCount - 1, page)]; }
    juce::Button& getHelpButton() noexcept { return *helpButton; }
    juce::Button& getAudioSettingsButton() noexcept { return *audioSettingsButton; }
    vimbrel::widgets::InlineChipReadout& getAudioReadout() noexcept { return readout; }
    const std::vector<std::unique_ptr<widgets::SourceChip>>& getSourceChips() const noexcept { return chips; }
    // "MORE": a tray over the footer with all sixteen sources, each to be dragged onto a knob.
    widgets::SourceChip& getMoreSourcesChip() noexcept { return *moreChip; }
    void setMoreSourcesShown (bool);
    bool isMoreSourcesShown() const noexcept;
    // The tray's chips, in source order (velocity .. macro 4); empty until first shown.
    const std::vector<std::unique_ptr<widgets::SourceChip>>& getMoreSourceChips() const noexcept { return trayChips; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void selectPage (int page, bool notify);
    void rebuildAudioStatus();
    int rowTop() const noexcept { return (getHeight() - kRowHeight) / 2; }

    double sampleRate = kStartSampleRate;
    float cpuLoad = 0.0f;
    bool outputOpen = true;
    juce::String offReason;
    std::function<void()> audioSettingsAction;
    std::unique_ptr<juce::Button> audioSettingsButton;
    int activePage = 0;
    std::array<bool, kPageCount> activity {};
    std::array<std::unique_ptr<FooterButton>, kPageCount> tabs;
    std::unique_ptr<vimbrel::widgets::IconButton> helpButton;
    vimbrel::widgets::InlineChipReadout readout { "AUDIO" };
    // For the chips' assignment menu, once the product's own source chips replace the library's.
    juce::AudioProcessorValueTreeState* tree;
    std::vector<std::unique_ptr<widgets::SourceChip>> chips;
    std::unique_ptr<widgets::SourceChip> moreChip;
    std::unique_ptr<juce::Component> tray;
    std::vector<std::unique_ptr<widgets::SourceChip>> trayChips;
    juce::String statusText;
    juce::Colour statusColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusFooter)
};
} // namespace selvane::ui::widgets
