// The editor's look-and-feel: JUCE's buttons, combo boxes and labels drawn as product controls,
// the product's fonts in menus, alerts and slider pop-ups, and the palette's colours in pop-up
// menus and combo-box texts.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace selvane::ui
{
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();

    // Copies the palette into the colour ids JUCE draws its stock parts with (pop-up menus,
    // combo-box texts, the file browser and device settings in the editor's dialogs). The editor
    // calls it after every change of palette; menus opened later use the new colours.
    void followPalette();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    juce::Font getPopupMenuFont() override;
    juce::Path getTickShape (float height) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    juce::Font getSliderPopupFont (juce::Slider&) override;

    // JUCE's file browser and device settings (shown in the editor's own dialogs) in the palette.
    void drawFileBrowserRow (juce::Graphics&, int width, int height, const juce::File& file, const juce::String& filename,
                             juce::Image* icon, const juce::String& fileSizeDescription, const juce::String& fileTimeDescription,
                             bool isDirectory, bool isItemSelected, int itemIndex, juce::DirectoryContentsDisplayComponent&) override;
    const juce::Drawable* getDefaultFolderImage() override;
    const juce::Drawable* getDefaultDocumentFileImage() override;
    juce::Button* createFileBrowserGoUpButton() override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

private:
    std::unique_ptr<juce::Drawable> folderIcon, documentIcon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};
} // namespace selvane::ui
