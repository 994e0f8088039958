// Placeholders for the editor's children that are not built yet. Each holds its place in the
// layout and answers the calls the editor makes, so the frame works end to end now; each is
// replaced by the real component when that lands (swap the member's type in Editor.h and delete
// the placeholder here).
#pragma once

#include "presets/Catalogue.h"
#include "ui/EditorModes.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class SelvaneAudioProcessor;

namespace selvane::ui::standins
{
// A region drawn as an empty frame in the look-and-feel's colours.
class Region : public juce::Component
{
public:
    explicit Region (const juce::String& name, bool takesFocus = false);
    void paint (juce::Graphics&) override;
};

// The modulation-target registry: only the routing-mode state the editor asks about.
class ModulationTargetRegistry
{
public:
    static void setInstance (ModulationTargetRegistry* registry) noexcept;
    static ModulationTargetRegistry* instance() noexcept;

    bool hasActiveRoutingSource() const noexcept { return activeRoutingSource > 0; }
    void setActiveRoutingSource (int source) noexcept { activeRoutingSource = source; }
    void exitRoutingMode() noexcept { activeRoutingSource = 0; }
    void clearDropHighlights() noexcept {}

    std::function<void (const juce::String&)> onEditorReveal;
    std::function<void()> onRepaint;

private:
    int activeRoutingSource = 0;
};

// Undo and redo over the processor's history, as the A/B and randomise actions will offer them.
class EditorActions
{
public:
    explicit EditorActions (SelvaneAudioProcessor& processor);
    bool undo();
    bool redo();

private:
    juce::UndoManager& history;
};

struct LearningCatalogue
{
};

class Header : public Region
{
public:
    explicit Header (SelvaneAudioProcessor&) : Region ("Header") {}
};

class StatusFooter : public Region
{
public:
    explicit StatusFooter (juce::AudioProcessorValueTreeState&) : Region ("Footer") {}
    void setActivePage (MainPage) {}
    void setHelpPage (MainPage) {}
};

class SettingsPanel : public Region
{
public:
    SettingsPanel() : Region ("Settings", true) {}
    void setScale (float) {}
    void setTooltipsEnabled (bool) {}
    void setSelectedTheme (const juce::String&) {}
    void setAppearanceMode (const juce::String&) {}
};

class HelpPanel : public Region
{
public:
    explicit HelpPanel (const LearningCatalogue&) : Region ("Help", true) {}
    void setPage (MainPage) {}
};

class CoachOverlay : public juce::Component
{
public:
    CoachOverlay() { setInterceptsMouseClicks (false, false); }
};
} // namespace selvane::ui::standins
