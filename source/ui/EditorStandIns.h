// Placeholders for the editor's children that are not built yet. Each holds its place in the
// layout and answers the calls the editor makes, so the frame works end to end now; each is
// replaced by the real component when that lands (swap the member's type in Editor.h and delete
// the placeholder here).
#pragma once

#include "presets/Catalogue.h"
#include "ui/EditorModes.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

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

// The modulation-target registry: the routing-mode state the editor asks about and the knob
// entries the poll walks. A knob entry reaches its knob through the two setters the poll calls,
// so any component with them (a knob, a test's recorder) can be entered.
class ModulationTargetRegistry
{
public:
    static void setInstance (ModulationTargetRegistry* registry) noexcept;
    static ModulationTargetRegistry* instance() noexcept;

    struct KnobEntry
    {
        juce::WeakReference<juce::Component> component;
        int destination = 0;
        void (*setModulated) (juce::Component&, bool) = nullptr;
        void (*setModulationDepthMarker) (juce::Component&, double) = nullptr;
        // The marker last handed to the knob (below 0 before the first): a knob repaints on every
        // marker it is given, so the poll hands it only new ones.
        double shownMarker = -1.0;
    };

    // Enters the knob with its destination, or gives an entered knob the new destination.
    template <typename KnobType>
    void registerKnob (KnobType& knob, int destination)
    {
        compactKnobs();
        for (auto& entry : knobs)
            if (entry.component.get() == &knob)
            {
                entry.destination = destination;
                entry.shownMarker = -1.0;
                return;
            }
        knobs.push_back ({ &knob, destination,
                           [] (juce::Component& c, bool on) { static_cast<KnobType&> (c).setModulated (on); },
                           [] (juce::Component& c, double marker) { static_cast<KnobType&> (c).setModulationDepthMarker (marker); } });
    }

    // Drops entries whose knob is gone or whose destination is below 1.
    void compactKnobs();
    const std::vector<KnobEntry>& getKnobs() const noexcept { return knobs; }
    std::vector<KnobEntry>& getKnobs() noexcept { return knobs; }

    bool hasActiveRoutingSource() const noexcept { return activeRoutingSource > 0; }
    void setActiveRoutingSource (int source) noexcept { activeRoutingSource = source; }
    void exitRoutingMode() noexcept { activeRoutingSource = 0; }
    void clearDropHighlights() noexcept {}

    std::function<void (const juce::String&)> onEditorReveal;
    std::function<void()> onRepaint;

private:
    int activeRoutingSource = 0;
    std::vector<KnobEntry> knobs;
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

class BrowseView : public Region
{
public:
    BrowseView (SelvaneAudioProcessor&, const presets::Catalogue&) : Region ("Browser", true) {}
    void refresh() {}
};

class CoachOverlay : public juce::Component
{
public:
    CoachOverlay() { setInterceptsMouseClicks (false, false); }
};
} // namespace selvane::ui::standins
