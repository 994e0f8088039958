// The editor's settings side panel: display, appearance and theme files, preset folders and
// dialogs, and the product's version. It holds no settings: every control raises a callback the
// editor handles, and the editor pushes the current values back through the setters.
#pragma once

#include "vimbrel/widgets/ComboBox.h"
#include "vimbrel/widgets/CommandButton.h"
#include "vimbrel/widgets/SectionHeader.h"
#include "vimbrel/widgets/Tab.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace selvane::ui::widgets
{
// A component that is also a file drop target. Its content sits in body, whose resized and paint
// calls come straight back to resizedBody and paintDropZone, so layout and drop-zone drawing work
// in body coordinates while the panel itself takes the drag callbacks.
class SettingsPanel : public juce::Component, public juce::FileDragAndDropTarget
{
public:
    static constexpr int kScaleGroup = 7331, kTooltipGroup = 7332, kModeGroup = 7333;
    // Four entries, the same count as scaleTabs.
    static constexpr std::array<float, 4> kScales { 0.75f, 1.0f, 1.25f, 1.5f };

    SettingsPanel();
    ~SettingsPanel() override;

    // Each callback is an empty std::function until the editor assigns one.
    std::function<void()> onClose;
    std::function<void (float)> onScaleChanged;
    std::function<void (bool)> onTooltipsChanged;
    std::function<void (const juce::String&)> onAppearanceModeChanged;
    std::function<void (const juce::String&)> onThemeSelected;
    std::function<void()> onImportTheme;
    std::function<void()> onOpenThemesFolder;
    std::function<void()> onOpenUserPresetFolder;
    std::function<void()> onResetDialogWarnings;
    // Takes a juce::File, while the drag callbacks below receive paths as strings.
    std::function<void (const juce::File&)> onThemeFileDropped;

    // Display only, without notification.
    void setScale (float scale);
    void setTooltipsEnabled (bool enabled);
    void setAppearanceMode (const juce::String& mode);
    void setSelectedTheme (const juce::String& id);

    // The label's colour follows theme changes through the token it is tagged with.
    static void makeThemedLabel (juce::Label& label, const juce::String& text, const juce::Font& font, juce::Colour colour);

    // JUCE asks this first, and only when it returns true does the panel get the enter, move, exit
    // and drop calls for that drag.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    // JUCE passes x and y relative to this panel, while getDropZone is in body coordinates, so any
    // comparison has to account for the body's position inside the viewport.
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void paint (juce::Graphics&) override;
    void resized() override;
    // Public so Body can call it. It receives the body's own local bounds, not the panel's.
    void resizedBody (juce::Rectangle<int> area);
    // Called from Body::paint, so it draws with the body's Graphics and moves with the scrolled
    // viewport content.
    void paintDropZone (juce::Graphics&);

    // For tests and the editor's checks.
    juce::Button& getScaleTab (int index) { return *scaleTabs[(size_t) index]; }
    juce::Button& getTooltipTab (bool on) { return on ? tooltipsOn : tooltipsOff; }
    // Like getScaleTab, the index goes unchecked into std::array::operator[]. Scale indices run 0
    // to 3 and mode indices 0 to 2, and any other index is undefined behaviour.
    juce::Button& getModeTab (int index) { return *modeTabs[(size_t) index]; }
    juce::ComboBox& getThemeMenu() noexcept { return themeMenu; }
    juce::Button& getImportButton() noexcept { return importButton; }
    juce::Button& getThemesFolderButton() noexcept { return themesFolderButton; }
    juce::Button& getPresetFolderButton() noexcept { return presetFolderButton; }
    juce::Button& getResetWarningsButton() noexcept { return resetWarningsButton; }
    // Dereferences the closeButton unique_ptr, so it must already hold a button.
    juce::Button& getCloseButton() noexcept { return *closeButton; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::Component& getBody() noexcept { return body; }
    const juce::Label& getProductLine() const noexcept { return productLine; }
    const juce::Label& getFrameworkLine() const noexcept { return frameworkLine; }
    // In body coordinates.
    juce::Rectangle<int> getDropZone() const noexcept { return dropZone; }
    const std::vector<int>& getDividers() const noexcept { return dividers; }
    bool isDragOver() const noexcept { return dragOver; }

private:
    // Holds only a reference to the panel, which owns it as a member, so the panel is always alive
    // while Body exists.
    class Body : public juce::Component
    {
    public:
        explicit Body (SettingsPanel& p) : panel (p) {}
        void resized() override { panel.resizedBody (getLocalBounds()); }
        void paint (juce::Graphics& g) override { panel.paintDropZone (g); }

    private:
        SettingsPanel& panel;
    };

    void setDragOver (bool over, int grow);

    juce::Viewport viewport;
    // Initialised with *this while the panel is still being constructed. Body's constructor only
    // stores the reference.
    Body body { *this };
    vimbrel::widgets::SectionHeader header;
    juce::Label subtitle;
    std::unique_ptr<vimbrel::widgets::IconButton> closeButton;

    vimbrel::widgets::SectionHeader displayHeader;
    juce::Label scaleLabel;
    // Held by unique_ptr, unlike the two tooltip tabs, which are built in place with their labels.
    std::array<std::unique_ptr<vimbrel::widgets::Tab>, 4> scaleTabs;
    juce::Label tooltipsLabel;
    vimbrel::widgets::Tab tooltipsOn { "On" }, tooltipsOff { "Off" };

    vimbrel::widgets::SectionHeader appearanceHeader;
    juce::Label modeLabel;
    std::array<std::unique_ptr<vimbrel::widgets::Tab>, 3> modeTabs;
    juce::Label themeLabel;
    vimbrel::widgets::ComboBox themeMenu;
    vimbrel::widgets::CommandButton importButton { "Import JSON", 0 };
    vimbrel::widgets::CommandButton themesFolderButton { "Themes folder", 0 };

    vimbrel::widgets::SectionHeader presetsHeader;
    juce::Label userPresetsLabel;
    vimbrel::widgets::CommandButton presetFolderButton { "Open preset folder", 0 };
    juce::Label dialogsLabel;
    vimbrel::widgets::CommandButton resetWarningsButton { "Reset dialog warnings", 0 };

    vimbrel::widgets::SectionHeader aboutHeader;
    juce::Label productLine, frameworkLine;

    // Read through getDividers, getDropZone and isDragOver, so tests and the editor can inspect
    // layout and drag state.
    std::vector<int> dividers;
    juce::Rectangle<int> dropZone;
    // Starts false, and isDragOver reports it.
    bool dragOver = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPanel)
};
} // namespace selvane::ui::widgets
