// The editor's look-and-feel: JUCE's buttons, combo boxes and labels drawn as product controls,
// and the product's fonts in menus, alerts and slider pop-ups.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace selvane::ui
{
// Anything not overridden here is drawn by LookAndFeel_V4. A component uses these overrides once
// this look-and-feel is set on it or on one of its parents, or made the default.
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();

    // A TextButton's paint calls this and then drawButtonText, passing the highlight and down
    // flags taken from the button's mouse state.
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    juce::Font getPopupMenuFont() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    // Places the combo box's inner label, which is a juce::Label, so drawLabel and getLabelFont
    // below paint it as well.
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    juce::Font getSliderPopupFont (juce::Slider&) override;

private:
    // Forbids copying and, in debug builds, counts live instances so that one still alive at
    // shutdown is reported as a leak.
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};
} // namespace selvane::ui
