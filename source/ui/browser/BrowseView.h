// The preset browser: scopes, search and tag filter over factory and user presets, favourites,
// the selected preset's details, its audition, and loading it.
#pragma once

#include "presets/Catalogue.h"
#include "ui/browser/PresetHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class SelvaneAudioProcessor;

namespace selvane::ui::views
{
class PresetPreviewController;

struct ScopeRow
{
    juce::String id;
    juce::String label;
    int count = 0;
};

// A load that applied: what the editor records as the preset's identity.
struct LoadedPreset
{
    juce::String key;
    PresetKind kind = PresetKind::factory;
    juce::String displayName;
};

class BrowseView : public juce::Component
{
public:
    BrowseView (SelvaneAudioProcessor& processor, const presets::Catalogue& catalogue);
    // Over another host (tests record the calls through it); the host outlives the view.
    BrowseView (PresetHost& host, const presets::Catalogue& catalogue);
    ~BrowseView() override;

    std::function<void()> onClose;
    // Only a load that applied is reported, and only then does the browser ask to close.
    std::function<void (const LoadedPreset&)> onPresetLoaded;
    // Runs the load action after the editor's unsaved-changes confirmation (or never).
    std::function<void (std::function<void()>)> confirmBeforeLoad;

    // Rescans the user folder and rebuilds, keeping the scope, search text and tag filter. The
    // view reads no preset until its first refresh: the editor refreshes it each time it shows it.
    void refresh();
    // Ends a running audition, bringing back the sound from before it. The editor calls it before
    // leaving the browser and before any command that reads or replaces the sound.
    void stopAudition();

    bool keyPressed (const juce::KeyPress&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    // Hidden, the view lets its search field go (the text stays): see BrowseView.cpp.
    void visibilityChanged() override;

    // What the browser shows, for tests and tools.
    std::vector<juce::String> getResultKeys() const;
    juce::String getResultsHeader() const;
    int getSelectedRow() const;
    std::vector<ScopeRow> getScopes() const;
    juce::String getTagFilter() const;
    PresetPreviewController& getPreviewController();

    class Impl;

private:
    std::unique_ptr<PresetHost> ownHost;
    std::unique_ptr<Impl> impl;
};
} // namespace selvane::ui::views
