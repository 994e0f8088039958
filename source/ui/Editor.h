// The product's editor: a fixed 1332 x 926 design space under one display scale, with its
// regions, overlay modes, keyboard shortcuts, tooltips and per-user settings.
#pragma once

#include "presets/Catalogue.h"
#include "ui/EditorModes.h"
#include "ui/EditorStandIns.h"
#include "ui/Header.h"
#include "ui/LookAndFeel.h"
#include "ui/PageActivity.h"
#include "ui/SettingsStore.h"
#include "ui/StatusFooter.h"
#include "ui/WorkspaceHost.h"
#include "ui/matrix/ModulationRoutes.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class SelvaneAudioProcessor;

namespace selvane::ui
{
// True when the environment variable, trimmed, is "1", "true", "yes" or "on" in any case.
bool isEnvironmentFlagSet (const char* name);

class Editor : public juce::AudioProcessorEditor,
               public juce::DragAndDropContainer,
               public juce::DarkModeSettingListener,
               private juce::Timer
{
public:
    static constexpr int kDesignWidth = 1332, kDesignHeight = 926;
    static constexpr float kMinScale = 0.75f, kMaxScale = 1.5f;

    explicit Editor (SelvaneAudioProcessor& processor);
    ~Editor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void parentHierarchyChanged() override;
    void dragOperationEnded (const juce::DragAndDropTarget::SourceDetails&) override;
    void darkModeSettingChanged() override;

    void setDisplayScale (float scale);
    void saveDisplayScale();
    void setMode (EditorMode);
    void closeOverlays();
    void setActivePage (MainPage);
    void setShowTooltips (bool shouldShow);
    void paintDebugGrid (juce::Graphics&);

    void saveThemeSettings (const juce::String& name, const juce::String& json);
    void applyAppearanceMode (const juce::String& mode);
    // Resolves the stored theme and appearance into the palette and the library's theme, then
    // recolours and repaints every open editor (the palette is shared by the whole process).
    void applyTheme();
    // A theme chosen in the settings panel: a built-in id, "untitled", or anything else as "dark".
    void selectTheme (const juce::String& id);
    void setSuppressUnsavedChangesWarning (bool suppress);

    void endTutorial (bool restoreFocus);
    void refreshTutorialCoachBounds();
    // The header's preset strip: position in the catalogue, name (else the catalogue entry's),
    // " *" while modified.
    void refreshPresetDisplay();
    // Takes the catalogue position of the factory preset with this file name; none leaves it.
    void syncPresetIndexFromKey (const juce::String& key);
    // One tick of the 20 Hz status poll: meter and tempo, modulation rings, tutorial completion,
    // audio readout, page activity and the preset identity.
    void pollStatus();

    float getDisplayScale() const noexcept { return displayScale; }
    EditorMode getMode() const noexcept { return mode; }
    MainPage getActivePage() const noexcept { return activePage; }
    bool isShowingTooltips() const noexcept { return showTooltips; }
    bool isShowingDebugGrid() const noexcept { return debugGrid; }
    const juce::String& getThemeName() const noexcept { return themeName; }
    const juce::String& getAppearanceMode() const noexcept { return appearanceMode; }
    bool isTutorialRunning() const noexcept { return tutorialId.isNotEmpty(); }
    juce::Component& getContent() noexcept { return content; }

    // Tooltips sit above the content and its overlays whenever they show.
    class TooltipLayer : public juce::TooltipWindow
    {
    public:
        explicit TooltipLayer (juce::Component& parent) : juce::TooltipWindow (&parent, 500) {}
        void visibilityChanged() override;
    };

    // Keeps the window at the design ratio and snaps it to a whole display scale, leaving the edge
    // opposite a dragged one where it was.
    class SnapScaleConstrainer : public juce::ComponentBoundsConstrainer
    {
    public:
        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                          const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                          bool isStretchingBottom, bool isStretchingRight) override;
    };

    // The children that later work replaces; reachable so tests and that work can drive them.
    standins::ModulationTargetRegistry& getRegistry() noexcept { return registry; }
    views::WorkspaceHost* getWorkspaceHost() noexcept { return workspaceHost.get(); }
    standins::SettingsPanel& getSettingsPanel() noexcept { return settingsPanel; }
    Header& getHeader() noexcept { return header; }
    widgets::StatusFooter& getFooter() noexcept { return footer; }
    int getPresetIndex() const noexcept { return presetIndex; }
    standins::HelpPanel& getHelpPanel() noexcept { return helpPanel; }
    // A stand-in start of the guided tutorial: what Escape and page changes need of it.
    void startTutorial (const juce::String& id);

private:
    // The window around the editor may hold focusable parts of its own (the standalone's options
    // button takes the focus when the window opens): shortcuts typed there reach the editor too.
    class WindowShortcuts : public juce::KeyListener
    {
    public:
        explicit WindowShortcuts (Editor& e) : editor (e) {}
        ~WindowShortcuts() override { attachTo (nullptr); }
        void attachTo (juce::Component* window);
        bool keyPressed (const juce::KeyPress&, juce::Component* origin) override;

    private:
        Editor& editor;
        juce::Component::SafePointer<juce::Component> attached;
    };

    void timerCallback() override;
    void layOutContent();
    // Reads the theme name and appearance other editors may have stored, walks the content and
    // repaints.
    void refreshThemeFromSettings();
    // The stored custom theme ("themeJson"), once theme files can be read; false falls back.
    bool applyStoredCustomTheme();
    void writeSetting (juce::StringRef key, const juce::var& value);
    void reportSaveFailure();
    void stepScale (bool up);

    SelvaneAudioProcessor& processor;
    // The poll's parameters, looked up once: their IDs never change.
    matrix::MatrixParameters matrixParameters { processor };
    PageActivity pageActivity { processor };
    standins::ModulationTargetRegistry registry;
    standins::EditorActions actions;
    LookAndFeel lookAndFeel;
    presets::Catalogue presetCatalogue;
    standins::LearningCatalogue learningCatalogue;
    std::unique_ptr<TooltipLayer> tooltipLayer;
    juce::Component content;
    Header header;
    widgets::StatusFooter footer;
    standins::SettingsPanel settingsPanel;
    standins::HelpPanel helpPanel;
    std::unique_ptr<views::WorkspaceHost> workspaceHost;
    std::unique_ptr<standins::BrowseView> browser;
    std::unique_ptr<standins::CoachOverlay> coachOverlay;
    MainPage activePage = MainPage::Sound;
    EditorMode mode = EditorMode::Workspace;
    juce::Component::SafePointer<juce::Component> overlayFocusReturn;
    juce::Component::SafePointer<juce::Component> tutorialFocusReturn;
    juce::String tutorialId;
    int tutorialStep = 0;
    int presetIndex = 1;
    bool lastDirty = false;
    // The identity the header shows: a host may replace it with the dirty flag clean throughout.
    juce::String shownPresetName, shownPresetSource;
    float displayScale = 1.0f;
    bool showTooltips = true;
    bool debugGrid = false;
    juce::String themeName { "dark" };
    juce::String appearanceMode { "dark" };
    std::shared_ptr<SettingsStore> settings;
    SnapScaleConstrainer constrainer;
    WindowShortcuts windowShortcuts { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};
} // namespace selvane::ui
