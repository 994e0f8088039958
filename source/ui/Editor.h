// The product's editor: a fixed 1332 x 926 design space under one display scale, with its
// regions, overlay modes, keyboard shortcuts, tooltips and per-user settings.
#pragma once

#include "presets/Catalogue.h"
#include "ui/browser/BrowseView.h"
#include "ui/learning/HelpPanel.h"
#include "ui/learning/LearningCatalogue.h"
#include "ui/matrix/ModulationAmounts.h"
#include "ui/matrix/ModulationRoutes.h"
#include "ui/matrix/ModulationTargetRegistry.h"
#include "ui/settings/SettingsPanel.h"
#include "ui/settings/SettingsStore.h"
#include "ui/shell/EditorActions.h"
#include "ui/shell/EditorMenus.h"
#include "ui/shell/EditorModes.h"
#include "ui/shell/Header.h"
#include "ui/shell/PageActivity.h"
#include "ui/shell/RoutingModeBanner.h"
#include "ui/shell/StatusFooter.h"
#include "ui/shell/WorkspaceHost.h"
#include "ui/theme/LookAndFeel.h"
#include "vimbrel/widgets/CommandButton.h"
#include "vimbrel/widgets/Deferred.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include "vimbrel/widgets/SharedTimer.h"

class SelvaneAudioProcessor;

namespace selvane::ui
{
// True when the environment variable, trimmed, is "1", "true", "yes" or "on" in any case.
bool isEnvironmentFlagSet (const char* name);

class Editor : public juce::AudioProcessorEditor,
               public juce::DragAndDropContainer,
               public juce::DarkModeSettingListener,
               private vimbrel::widgets::SharedTimer
{
public:
    static constexpr int kDesignWidth = 1332, kDesignHeight = 926;
    static constexpr float kMinScale = 0.75f, kMaxScale = 1.5f;

    explicit Editor (SelvaneAudioProcessor& processor);
    // With the preset catalogue read through other resources (tests: a catalogue with entries
    // that are not embedded).
    Editor (SelvaneAudioProcessor& processor, const presets::ResourceLookup& catalogueResources);
    ~Editor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void parentHierarchyChanged() override;
    // Tab walks the editor's controls card by card in reading order and wraps round inside it:
    // never onto the controls of a window around it.
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    void dragOperationEnded (const juce::DragAndDropTarget::SourceDetails&) override;
    void darkModeSettingChanged() override;

    // remember: false for a scale the window's screen imposes, which leaves the user's choice stored.
    void setDisplayScale (float scale, bool remember = true);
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
    // Clears "Don't show again" and says so.
    void resetDialogWarnings();

    //==============================================================================
    // The header's menus: each is built from its model when it opens, so enabled states are
    // read then. The models are what the pop-ups show, for tests and tools.
    MenuModel makeGlobalMenu();
    MenuModel makeCompareMenu();
    MenuModel makeSoundActionsMenu();
    void showGlobalMenu();
    void showCompareMenu (juce::Component& anchor);
    void showSoundActionsMenu (juce::Component& anchor);
    void openMatrixPage();

    // Runs the continuation at once when nothing unsaved would be lost (or the warning is
    // switched off); otherwise asks: Discard runs it, Save As saves first, Cancel drops it.
    void requestPresetReplacement (std::function<void()> continuation);
    // Factory presets by catalogue position (from 1), clamped to the catalogue.
    void loadPresetByIndex (int position);
    void applyFactoryPresetAt (int position);
    void confirmLoadInitPreset();
    // Captures the sound as snapshot A or B and says so briefly.
    void captureSnapshot (bool a);
    void applyInitPreset();
    void loadPresetFromFile();
    void launchPresetFileChooser();
    // A chosen preset file (none: the chooser was cancelled).
    void loadPresetFile (const juce::File& file);
    // What the browser loaded: a factory preset has taken its identity; a user file's is recorded.
    void recordLoadedPreset (const views::LoadedPreset& loaded);
    void renamePreset (const juce::String& name);
    void promptPresetName (const juce::String& proposedName, std::function<void (juce::String)> onAccept);
    // Save (no prompt) and Save as... (prompt); a failure is shown and leaves the preset unsaved.
    void saveCurrentPreset (bool promptForName);
    // Save as..., then the continuation, which runs only after a save that succeeded.
    void savePresetAsThen (std::function<void()> continuation);
    // The display name of a factory file name (from the catalogue), else empty.
    juce::String displayNameForPresetKey (const juce::String& key) const;

    // The guided tutorial: only "modulate-filter-cutoff" starts, and only while the matrix has
    // room for its route (or holds it already).
    void startTutorial (const juce::String& id);
    void endTutorial (bool restoreFocus);
    void refreshTutorialCoachBounds();
    // "Assign for me": routes LFO 1 to Filter Cutoff and ends the tutorial.
    void assignTutorialRoute();

    // Custom themes. A text or file that cannot be read shows "Theme import failed" and changes
    // nothing; one that can becomes the "custom" theme.
    void importThemeJson (const juce::String& text);
    void importThemeFile (const juce::File& file);
    void chooseThemeJson();
    void openThemesFolder();
    // Tests take the import error here instead of the alert.
    std::function<void (const juce::String&)> onThemeImportError;
    const juce::String& getLastThemeImportError() const noexcept { return lastThemeImportError; }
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

    // Tooltips sit above the content and its overlays whenever they show. JUCE's tooltip window
    // asks the X server where the mouse is eight times a second, and its desktop-wide mouse
    // listener ten more: that polling runs only while the mouse moves, presses or scrolls over
    // the editor (or leaves it), and rests a second after the last such event. A tip is up by
    // then (it shows after half a second of stillness) and stays until the mouse wakes it again.
    class TooltipLayer : public juce::TooltipWindow
    {
    public:
        static constexpr juce::uint32 kRestAfterMs = 1000;

        explicit TooltipLayer (juce::Component& parent);
        ~TooltipLayer() override;
        void visibilityChanged() override;
        bool isPolling() const noexcept { return polling; }
        // The tip sits below the control it describes (above it near the bottom), clear of the
        // control and of its neighbours in the row, not at the mouse.
        juce::String getTipFor (juce::Component&) override;
        void moved() override;
        void resized() override;
        static juce::Rectangle<int> placeBeside (juce::Rectangle<int> control, juce::Rectangle<int> tip, juce::Rectangle<int> area);

    private:
        enum class Kind { other, press, wheel };
        void noteMouse (const juce::MouseEvent&, Kind);
        juce::Component::SafePointer<juce::Component> tipSource;
        bool placing = false;
        void wake();
        void rest();
        juce::Timer& poll() noexcept;

        struct Activity : juce::MouseListener
        {
            explicit Activity (TooltipLayer& l) : layer (l) {}
            void mouseEnter (const juce::MouseEvent& e) override { layer.noteMouse (e, Kind::other); }
            void mouseExit (const juce::MouseEvent& e) override { layer.noteMouse (e, Kind::other); }
            void mouseMove (const juce::MouseEvent& e) override { layer.noteMouse (e, Kind::other); }
            void mouseDrag (const juce::MouseEvent& e) override { layer.noteMouse (e, Kind::other); }
            void mouseUp (const juce::MouseEvent& e) override { layer.noteMouse (e, Kind::other); }
            void mouseDown (const juce::MouseEvent& e) override { layer.noteMouse (e, Kind::press); }
            void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails&) override { layer.noteMouse (e, Kind::wheel); }
            TooltipLayer& layer;
        };
        struct RestCheck : vimbrel::widgets::SharedTimer
        {
            explicit RestCheck (TooltipLayer& l) : layer (l) {}
            void timerCallback() override;
            TooltipLayer& layer;
        };

        juce::Component& owner;
        Activity activity { *this };
        RestCheck restCheck { *this };
        const bool canPoll;
        bool polling;
        juce::uint32 lastMouseMs;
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
    matrix::ModulationTargetRegistry& getRegistry() noexcept { return registry; }
    views::WorkspaceHost* getWorkspaceHost() noexcept { return workspaceHost.get(); }
    widgets::SettingsPanel& getSettingsPanel() noexcept { return settingsPanel; }
    Header& getHeader() noexcept { return header; }
    widgets::StatusFooter& getFooter() noexcept { return footer; }
    RoutingModeBanner& getRoutingBanner() noexcept { return routingBanner; }
    int getPresetIndex() const noexcept { return presetIndex; }
    widgets::HelpPanel& getHelpPanel() noexcept { return helpPanel; }
    const learning::Catalogue& getLearningCatalogue() const noexcept { return learningCatalogue; }
    views::BrowseView& getBrowser() noexcept { return *browser; }
    EditorActions& getActions() noexcept { return actions; }
    const presets::Catalogue& getCatalogue() const noexcept { return presetCatalogue; }

    // The tutorial's card: dims the content, rings the current target and passes every click
    // outside the card to the controls underneath, so the chip can be dragged onto the knob.
    class CoachOverlay : public juce::Component
    {
    public:
        static constexpr int kCardWidth = 300, kCardHeight = 128, kMargin = 24;

        CoachOverlay();
        ~CoachOverlay() override;
        bool hitTest (int x, int y) override;
        void paint (juce::Graphics&) override;
        bool keyPressed (const juce::KeyPress&) override;
        void resized() override;

        void setStep (const juce::String& text, juce::Rectangle<int> target, bool showAssign);
        juce::Rectangle<int> cardBounds() const;

        const juce::String& getStepText() const noexcept { return stepText; }
        juce::Rectangle<int> getTarget() const noexcept { return target; }
        juce::Button& getAssignButton() noexcept { return assignButton; }
        juce::Button& getCancelButton() noexcept { return cancelButton; }

        std::function<void()> onCancel;
        std::function<void()> onAssign;

    private:
        vimbrel::widgets::CommandButton cancelButton { "Cancel", 0 };
        vimbrel::widgets::CommandButton assignButton { "Assign for me", 1 };
        juce::String stepText;
        juce::Rectangle<int> target;
        bool showAssign = false;
    };
    CoachOverlay* getCoachOverlay() noexcept { return coachOverlay.get(); }
    int getTutorialStep() const noexcept { return tutorialStep; }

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
    void wirePanels();
    void showThemeImportError (const juce::String& message);
    // The themes folder, made with its template when new; a template that cannot be written is
    // reported.
    juce::File prepareThemesFolder();
    void showMenu (MenuModel model, juce::Component* anchor);
    // Saves under the name, asking first when the file holds a preset of another name; then
    // refreshes and runs the continuation.
    // `named`: the name was typed in the name prompt (Save As), where any existing file is asked
    // about, the loaded preset's own too; a plain Save writes its own file without a question.
    void saveUnderName (const juce::String& name, bool named, std::function<void()> continuation);
    void writePresetThen (const juce::String& name, std::function<void()> continuation);
    void showError (const juce::String& text);
    void stepScale (bool up);
    // One undo or redo step from the keyboard.
    void undoFromKeys (bool redo);

    SelvaneAudioProcessor& processor;
    // The poll's parameters, looked up once: their IDs never change.
    matrix::MatrixParameters matrixParameters { processor };
    matrix::ModulationPublisher modulationPublisher { matrixParameters, processor };
    PageActivity pageActivity { processor };
    matrix::ModulationTargetRegistry registry;
    EditorActions actions;
    LookAndFeel lookAndFeel;
    presets::Catalogue presetCatalogue;
    learning::Catalogue learningCatalogue;
    std::unique_ptr<TooltipLayer> tooltipLayer;
    juce::Component content;
    Header header;
    widgets::StatusFooter footer;
    RoutingModeBanner routingBanner;
    widgets::SettingsPanel settingsPanel;
    widgets::HelpPanel helpPanel;
    std::unique_ptr<views::WorkspaceHost> workspaceHost;
    std::unique_ptr<views::BrowseView> browser;
    std::unique_ptr<CoachOverlay> coachOverlay;
    MainPage activePage = MainPage::Sound;
    EditorMode mode = EditorMode::Workspace;
    juce::Component::SafePointer<juce::Component> overlayFocusReturn;
    juce::Component::SafePointer<juce::Component> tutorialFocusReturn;
    juce::String tutorialId;
    int tutorialStep = 0;
    // Counts starts, so a delay set by an earlier start does nothing to a later one.
    int tutorialRun = 0;
    // The tutorial's move from the chip to the drag, dropped with the editor.
    vimbrel::widgets::DeferredCall tutorialChipStep;
    juce::String lastThemeImportError;
    int presetIndex = 1;
    // Pop-ups this editor opened that have not answered yet: closing the editor dismisses them.
    int openMenus = 0;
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
    // While the window shows, the editor's polls and animations tick from its refreshes.
    vimbrel::widgets::SharedClockFrames clockFrames { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};
} // namespace selvane::ui
