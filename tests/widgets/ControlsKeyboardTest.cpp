// Keyboard traversal over the second set of controls, and texts from outside in every label.
#include "ui/theme/LookAndFeel.h"
#include "vimbrel/widgets/BypassToggleChip.h"
#include "vimbrel/widgets/ChoiceDropdown.h"
#include "vimbrel/widgets/ComboBox.h"
#include "vimbrel/widgets/CommandButton.h"
#include "vimbrel/widgets/EmptyState.h"
#include "vimbrel/widgets/InlineChips.h"
#include "vimbrel/widgets/PresetNavigator.h"
#include "vimbrel/widgets/SectionFrame.h"
#include "vimbrel/widgets/SectionHeader.h"
#include "vimbrel/widgets/SegmentedControl.h"
#include "vimbrel/widgets/Tab.h"
#include "widgets/support/GuiTestSupport.h"
#include "widgets/support/ParameterHost.h"

#include <gtest/gtest.h>

namespace
{
using namespace vimbrel;
using namespace vimbrel::widgets;

// Tab must visit each expected stop in turn, and each stop must draw the focus ring colour across
// more than a third of its row 1. The title is no stop. The segmented control gives one stop per
// cell, the dropdown its combo box, and the navigator three buttons.
TEST (ControlsKeyboard, TabVisitsEveryFocusableControlInOrderAndDrawsItsRing)
{
    test::ParameterHost host;
    selvane::ui::LookAndFeel lookAndFeel; // draws the dropdown's box
    struct Window : juce::Component
    {
        // The window is declared after the look and feel, so it is destroyed first and detaches it
        // while the look and feel still exists.
        ~Window() override { setLookAndFeel (nullptr); }
    } window;
    window.setLookAndFeel (&lookAndFeel);
    CommandButton command ("Save", 0);
    IconButton icon ("Menu", {});
    Tab tab ("Voice");
    SectionTitle title ("Not a stop");
    BypassToggleChip chip (host.state, "power", "On", "");
    InlineChipSlider slider ("Amount");
    InlineChipToggle toggle ("Mono");
    SegmentedControl segmented (*dynamic_cast<juce::AudioParameterChoice*> (host.state.getParameter ("wave")), { "a", "b" });
    ChoiceDropdown dropdown (host.state, "mode", "Mode");
    ComboBox combo;
    PresetNavigator navigator;

    // Each control sits 48 px below the one before, so top-to-bottom order matches this vector.
    const std::vector<juce::Component*> order { &command, &icon, &tab, &title, &chip, &slider, &toggle, &segmented, &dropdown, &combo, &navigator };
    int y = 0;
    for (auto* c : order)
    {
        window.addAndMakeVisible (c);
        // The navigator gets 420 px to fit its buttons, the chip 22 px of height, and every other
        // control 160 x 44.
        c->setBounds (0, y, c == &navigator ? 420 : 160, c == &chip ? 22 : 44);
        y += 48;
    }
    const std::vector<juce::Component*> stops { &command, &icon, &tab, &chip, &slider, &toggle, &segmented.getCell (0), &segmented.getCell (1),
                                                &dropdown.getComboBox(), &combo, &navigator.getPreviousButton(), &navigator.getNextButton(),
                                                &navigator.getBrowseButton() };

    // After the loop y is 11 x 48 = 528, the height that holds every control.
    vimbrel::test::DesktopWindow desktop (window, { 20, 20, 440, y });
    // The X server's focus for the new window can arrive late on a busy machine, and JUCE then
    // hands focus back to the component that had it: start tabbing once the window holds it.
    vimbrel::test::pumpUntil ([&] { return window.getPeer() != nullptr && window.getPeer()->isFocused(); });
    // Focus starts on the first stop, so each Tab press should move to the next entry of stops.
    command.grabKeyboardFocus();
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return command.hasKeyboardFocus (false); }));
    const auto ring = theme::currentTheme().colour (theme::colour::borderFocus);
    for (size_t i = 0; i < stops.size(); ++i)
    {
        auto* stop = stops[i];
        ASSERT_TRUE (stop->hasKeyboardFocus (false)) << "stop " << i << " " << stop->getTitle();
        const auto image = vimbrel::test::snapshot (*stop);
        int ringPixels = 0;
        // Counts the pixels on row 1 within 24 of the ring colour.
        for (int x = 0; x < image.getWidth(); ++x)
            ringPixels += vimbrel::test::near (image.getPixelAt (x, 1), ring, 24) ? 1 : 0;
        EXPECT_GT (ringPixels, image.getWidth() / 3) << "stop " << i << " " << stop->getTitle();
        desktop.key (juce::KeyPress (juce::KeyPress::tabKey));
    }
}

// Each label-bearing widget gets the same outside text: empty, very long, several multi-byte UTF-8
// texts and bare control characters. Its snapshot must still be as wide as the component.
TEST (ControlsText, TextsFromOutsideAreFittedWithoutCrashing)
{
    test::ParameterHost host;
    const juce::String texts[] { "", juce::String::repeatedString ("Wide ", 2000), juce::String::fromUTF8 ("\xf0\x9f\x8e\xb9\xf0\x9f\x94\x8a"),
                                 juce::String::fromUTF8 ("a\xcc\x81\xcc\x82\xcc\x83\xcc\x84 z\xcd\xa3\xcd\xa4"),
                                 juce::String::fromUTF8 ("\xd9\x85\xd8\xb1\xd8\xb4\xd8\xad \xd7\xa1\xd7\x99\xd7\xa0\xd7\xaa"), "\t\r\n" };
    for (const auto& text : texts)
    {
        InlineChipReadout readout (text);
        readout.setValueText (text);
        readout.setSize (120, 30);
        InlineChipSlider slider (text);
        slider.setValueFormatter ([text] (double) { return text; });
        slider.setSize (120, 30);
        InlineChipToggle toggle (text);
        toggle.setSize (120, 30);
        Tab tab (text);
        EmptyState empty;
        empty.setHeading (text);
        empty.setMessage (text);
        empty.setActionText (text);
        empty.setSize (400, 300);
        BypassablePanel panel (text);
        panel.setSize (300, 120);
        FieldBox field (text);
        field.setSize (200, 80);
        // "single" has one choice, so the second cell has none behind it and is disabled; both
        // cells still paint the text.
        SegmentedControl segmented (*dynamic_cast<juce::AudioParameterChoice*> (host.state.getParameter ("single")), { text, text });
        segmented.setSize (100, 44);
        PresetNavigator navigator;
        navigator.setPresetName (text);
        for (auto* c : std::initializer_list<juce::Component*> { &readout, &slider, &toggle, &tab, &empty, &panel, &field, &segmented, &navigator })
        {
            const auto image = vimbrel::test::snapshot (*c);
            EXPECT_EQ (image.getWidth(), c->getWidth());
        }
        EXPECT_GE (commandButtonWidthFor (text, false), 44);
        // The empty state's message height at 312 px wide must stay at or under 66, even for the
        // 10000-word text.
        EXPECT_LE (empty.getMessageHeight (312), 66);
    }
}
} // namespace
