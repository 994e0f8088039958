// Confirmation and name-prompt dialogs: one callback per dialog, run after the dialog is gone,
// whichever way it closes; focus, layout and painting; and no dialog outlives its parent.
#include "vimbrel/theme/Theme.h"
#include "vimbrel/theme/Typography.h"
#include "vimbrel/widgets/ConfirmDialog.h"
#include "vimbrel/widgets/FloatingPanel.h"
#include "vimbrel/widgets/NamePromptDialog.h"
#include "widgets/support/GuiTestSupport.h"

#include <gtest/gtest.h>

using namespace vimbrel::widgets;
using namespace vimbrel::theme;

namespace
{
// Tests compare rendered pixels against the theme in force at run time rather than fixed values,
// so they follow whichever theme is current.
juce::Colour role (ColourRole r) { return currentTheme().colour (r); }

// Depth-first search that tests each direct child before descending into it, then moves to the
// next sibling, so the first match in that order wins. The root itself is never tested. The
// default predicate accepts any component of the type, and null comes back when nothing matches.
template <typename Type>
Type* find (juce::Component& root, const std::function<bool (Type&)>& matches = [] (Type&) { return true; })
{
    for (auto* child : root.getChildren())
    {
        if (auto* typed = dynamic_cast<Type*> (child); typed != nullptr && matches (*typed))
            return typed;
        if (auto* found = find<Type> (*child, matches))
            return found;
    }
    return nullptr;
}

// Matches the exact label, so an empty string finds the first button whose text is empty, such as
// a part hidden because its label was left unset.
juce::Button* button (juce::Component& root, const juce::String& text)
{
    return find<juce::Button> (root, [&] (juce::Button& b) { return b.getButtonText() == text; });
}

// The first child of the first FloatingPanel is the component the tests treat as the dialog's
// content. It is null while no panel is shown, or when the panel holds nothing.
juce::Component* contentOf (juce::Component& root)
{
    auto* panel = find<FloatingPanel> (root);
    return panel == nullptr || panel->getNumChildComponents() == 0 ? nullptr : panel->getChildComponent (0);
}

// Records each callback, and whether the dialog still existed when it ran.
struct Recorder
{
    // The newest child of the parent is taken to be the dialog, so this must run right after
    // show() and before anything else adds a child. The SafePointer then turns null once that
    // component is deleted.
    void watch (juce::Component& parent) { owner = parent.getChildComponent (parent.getNumChildComponents() - 1); }

    // The suffix appears only when the dialog still exists as the callback runs. Expected logs
    // without it therefore prove each callback ran after the dialog was deleted.
    std::function<void()> note (const juce::String& name)
    {
        return [this, name] { lines.add (name + (owner == nullptr ? "" : " (dialog alive)")); };
    }
    // Joined in call order, for example "checkbox off, confirm" when the checkbox is reported
    // first.
    juce::String text() const { return lines.joinIntoString (", "); }

    // TearDown requires this to be null, so every test must leave its last watched dialog deleted.
    juce::Component::SafePointer<juce::Component> owner;
    juce::StringArray lines;
};

// Passing false leaves that label empty, and the tests rely on an empty label meaning the part is
// not shown.
ConfirmDialog::Config confirmConfig (bool withCheckbox = true, bool withSecondary = true)
{
    ConfirmDialog::Config c;
    c.title = "Unsaved changes";
    c.message = "The preset has changes that are not saved.";
    c.confirmLabel = "Discard";
    c.cancelLabel = "Keep";
    if (withSecondary)
        c.secondaryLabel = "Save first";
    if (withCheckbox)
        c.checkboxLabel = "Do not ask again";
    return c;
}

// Fixture with a parent that is not on the desktop; dialogs are driven by direct calls such as
// keyPressed, triggerClick and dismiss.
class Dialogs : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Pumps first so that deferred closes and posted callbacks finish before the open counts
        // and the watched pointer are checked.
        vimbrel::test::pumpMessages (5);
        EXPECT_EQ (ConfirmDialog::getNumOpen(), 0);
        EXPECT_EQ (NamePromptDialog::getNumOpen(), 0);
        EXPECT_EQ (recorder.owner, nullptr);
    }

    void showConfirm (ConfirmDialog::Config config = confirmConfig())
    {
        // The suffix is the reverse of note(): the expected "checkbox off" without " (dialog
        // gone)" shows the checkbox is reported while the dialog still exists, whereas confirm
        // runs after it is gone.
        config.onCheckbox = [this] (bool ticked) { recorder.lines.add (juce::String ("checkbox ") + (ticked ? "on" : "off") + (recorder.owner == nullptr ? " (dialog gone)" : "")); };
        // Callbacks are passed in the order confirm, cancel, secondary, each wrapped to record
        // whether the dialog outlived it.
        ConfirmDialog::show (parent, config, recorder.note ("confirm"), recorder.note ("cancel"), recorder.note ("secondary"));
        recorder.watch (parent);
        ASSERT_EQ (ConfirmDialog::getNumOpen(), 1);
    }

    void showPrompt (const juce::String& initialText)
    {
        NamePromptDialog::Config config;
        config.title = "Save preset";
        config.initialText = initialText;
        // The accept callback receives the name, which is logged in brackets so that trimming or
        // stray whitespace shows up in the comparison.
        NamePromptDialog::show (
            parent, config,
            [this] (juce::String name) { recorder.lines.add ("accept [" + name + "]" + (recorder.owner == nullptr ? "" : " (dialog alive)")); },
            recorder.note ("cancel"));
        recorder.watch (parent);
        ASSERT_EQ (NamePromptDialog::getNumOpen(), 1);
    }

public:
    juce::Component parent;
    Recorder recorder;
};

class DialogsInAWindow : public Dialogs
{
protected:
    // Lets the parent hold keyboard focus inside the window, so keys typed into the window have a
    // component to land on.
    DialogsInAWindow() { parent.setWantsKeyboardFocus (true); }

public:
    // Puts the parent in a real desktop window at these screen bounds, so clicks and key presses
    // travel through a peer as user input does.
    vimbrel::test::DesktopWindow window { parent, { 100, 100, 900, 640 } };
};

//==============================================================================
TEST_F (DialogsInAWindow, EachWayOutOfAConfirmationRunsItsOneCallbackAfterTheDialogIsGone)
{
    // The name labels failures, act performs one way of closing the dialog, and log is the exact
    // record expected afterwards.
    struct Case { const char* name; std::function<void (DialogsInAWindow&)> act; const char* log; };
    // window.click takes points in the parent's space, so each button's screen centre is shifted
    // by the parent's screen position before clicking.
    const auto clickOn = [] (const char* text) {
        return [text] (DialogsInAWindow& t) {
            auto* b = button (t.parent, text);
            ASSERT_NE (b, nullptr) << text;
            t.window.click (b->getScreenBounds().getCentre().toFloat() - t.parent.getScreenPosition().toFloat());
        };
    };
    // Checks that the content announces itself as a dialog window titled with the configured
    // title, then invokes the action. The cases below expect press to confirm and toggle to
    // cancel.
    const auto accessibility = [] (juce::AccessibilityActionType action) {
        return [action] (DialogsInAWindow& t) {
            auto* handler = contentOf (t.parent)->getAccessibilityHandler();
            ASSERT_NE (handler, nullptr);
            EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::dialogWindow);
            EXPECT_EQ (handler->getTitle(), "Unsaved changes");
            handler->getActions().invoke (action);
        };
    };
    // Return confirms only once the content has the focus. Left on the initial focus, which is the
    // cancel button, Return cancels; the next test checks where the focus starts.
    const Case cases[] {
        { "confirm button", clickOn ("Discard"), "checkbox off, confirm" },
        { "Return reaching the content", [] (auto& t) { contentOf (t.parent)->grabKeyboardFocus(); t.window.key (juce::KeyPress (juce::KeyPress::returnKey)); },
          "checkbox off, confirm" },
        { "Return on the focused cancel button", [] (auto& t) { t.window.key (juce::KeyPress (juce::KeyPress::returnKey)); }, "cancel" },
        { "cancel button", clickOn ("Keep"), "cancel" },
        { "Escape", [] (auto& t) { t.window.key (juce::KeyPress (juce::KeyPress::escapeKey)); }, "cancel" },
        { "click outside", [] (auto& t) { t.window.click ({ 10.0f, 10.0f }); }, "cancel" },
        { "secondary", clickOn ("Save first"), "secondary" },
        { "accessibility press", accessibility (juce::AccessibilityActionType::press), "checkbox off, confirm" },
        { "accessibility toggle", accessibility (juce::AccessibilityActionType::toggle), "cancel" },
    };
    // Each case opens a fresh dialog on the same parent and recorder, so the log is cleared before
    // each one.
    for (const auto& c : cases)
    {
        recorder.lines.clear();
        showConfirm();
        c.act (*this);
        // Waits up to a second for the dialog to be deleted, then pumps more messages so that
        // callbacks posted after the deletion land before the log is compared.
        vimbrel::test::pumpUntil ([this] { return recorder.owner == nullptr; }, 1000);
        vimbrel::test::pumpMessages (20);
        EXPECT_EQ (recorder.text(), c.log) << c.name;
        EXPECT_EQ (ConfirmDialog::getNumOpen(), 0) << c.name;
        EXPECT_EQ (recorder.owner, nullptr) << c.name;
    }
}

TEST_F (DialogsInAWindow, FocusStartsOnCancelAndATickedCheckboxIsReported)
{
    auto config = confirmConfig();
    // The checkbox starts ticked, so the first click unticks it and the second ticks it again; the
    // report carries the state at confirm time, which is "on".
    config.checkboxTicked = true;
    showConfirm (config);
    // The focus arrives with the window's focus-in, late on a machine busy with sanitizer runs.
    EXPECT_TRUE (vimbrel::test::pumpUntil ([this] { auto* b = button (parent, "Keep"); return b != nullptr && b->hasKeyboardFocus (false); }, 5000));
    auto* checkbox = button (parent, "Do not ask again");
    // A hand's clicks come a tenth of a second apart at least. Closer, the second press can meet
    // the button's timer still flashing the first one's pressed look, which drops the click.
    for (const bool ticked : { false, true })
    {
        // The checkbox is found after the focus wait, when the dialog's layout is complete.
        window.click (checkbox->getScreenBounds().getCentre().toFloat() - parent.getScreenPosition().toFloat());
        vimbrel::test::pumpMessages (150);
        EXPECT_EQ (checkbox->getToggleState(), ticked);
    }
    window.click (button (parent, "Discard")->getScreenBounds().getCentre().toFloat() - parent.getScreenPosition().toFloat());
    // A 5000 ms limit, matching the focus wait above, for slow machines.
    vimbrel::test::pumpUntil ([this] { return recorder.owner == nullptr; }, 5000);
    EXPECT_EQ (recorder.text(), "checkbox on, confirm");
}

// Without a checkbox nothing is reported even though onCheckbox is set. Return through keyPressed
// logs "confirm" before this test pumps any messages.
TEST_F (Dialogs, TheCheckboxIsReportedOnlyWhenShownAndConfirmed)
{
    showConfirm (confirmConfig (false));
    contentOf (parent)->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (recorder.text(), "confirm");
    recorder.lines.clear();
    showConfirm();
    // triggerClick posts its click as a message in JUCE, so the log is only checked after pumping
    // until the dialog is gone.
    button (parent, "Save first")->triggerClick();
    vimbrel::test::pumpUntil ([this] { return recorder.owner == nullptr; });
    EXPECT_EQ (recorder.text(), "secondary");
}

TEST_F (Dialogs, ADismissalDuringAPathRunsNothingMore)
{
    auto config = confirmConfig();
    // The config is built inside a lambda so that onCheckbox can capture the fixture and reach the
    // panel that is shown.
    ConfirmDialog::show (
        parent, [&] {
            config.onCheckbox = [this] (bool) {
                recorder.lines.add ("checkbox");
                // Expected log "checkbox, gone, confirm": the dismissal deletes the dialog at once
                // and adds no cancel, and the confirm path still delivers its single callback.
                find<FloatingPanel> (parent)->dismiss(); // the panel closes under the running path
                recorder.lines.add (recorder.owner == nullptr ? "gone" : "alive");
            };
            return config;
        }(),
        recorder.note ("confirm"), recorder.note ("cancel"), recorder.note ("secondary"));
    recorder.watch (parent);
    // Taken before the key press, because the content is deleted while keyPressed runs.
    auto* content = contentOf (parent);
    content->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (recorder.text(), "checkbox, gone, confirm");
}

TEST_F (Dialogs, ButtonsAreSizedFromTheirLabelsAndHiddenPartsTakeNoSpace)
{
    parent.setSize (1200, 800);
    auto config = confirmConfig (false, false);
    config.confirmLabel = "OK";
    config.cancelLabel = "Cancel";
    showConfirm (config);
    auto* ok = button (parent, "OK");
    auto* cancel = button (parent, "Cancel");
    // A short label still gets a 96 px wide, 44 px high chip. The cancel chip sits 8 px to its
    // left, and the confirm chip ends 16 px from the content's right edge.
    EXPECT_EQ (ok->getWidth(), 96);
    EXPECT_EQ (ok->getHeight(), 44);
    EXPECT_EQ (cancel->getRight(), ok->getX() - 8);
    EXPECT_EQ (ok->getRight(), contentOf (parent)->getWidth() - 16);
    EXPECT_FALSE (button (parent, "")->isVisible()); // the secondary button
    EXPECT_TRUE (button (parent, "")->getBounds().isEmpty());
    // dismiss() reports cancel without any message pumping, so the log can be read straight away.
    find<FloatingPanel> (parent)->dismiss();
    EXPECT_EQ (recorder.text(), "cancel");

    recorder.lines.clear();
    auto wide = confirmConfig (true, true);
    const juce::String longLabel ("Discard the changes and load it anyway");
    wide.confirmLabel = longLabel;
    showConfirm (wide);
    // Expected width is the label's measured width plus 32, capped at the content width minus 32.
    // A label measuring 300 px gives 332, unless the content is narrower than 364.
    const int labelWidth = fontFor (text::button).getStringWidth (longLabel);
    EXPECT_EQ (button (parent, longLabel)->getWidth(), std::min (labelWidth + 32, contentOf (parent)->getWidth() - 32));
    EXPECT_TRUE (button (parent, "Save first")->isVisible());
    // The checkbox row has the same 44 px height as the button chips.
    EXPECT_EQ (button (parent, "Do not ask again")->getHeight(), 44);
    find<FloatingPanel> (parent)->dismiss();
    EXPECT_EQ (recorder.text(), "cancel");
}

TEST_F (Dialogs, TheNameFieldNeverOverlapsTheButtons)
{
    parent.setSize (1200, 800);
    for (const char* message : { "", "In the user folder" })
    {
        NamePromptDialog::Config config;
        config.title = "Save preset";
        config.message = message;
        // Null callbacks are accepted; the dialog is only laid out and then dismissed.
        NamePromptDialog::show (parent, config, nullptr, nullptr);
        auto* editor = find<juce::TextEditor> (parent);
        auto* save = button (parent, "Save");
        auto* cancel = button (parent, "Cancel");
        // With or without a message, the field must end at or above the top of the Save chip and
        // stay at least 40 px tall.
        EXPECT_LE (editor->getBottom(), save->getY()) << message;
        EXPECT_GE (editor->getHeight(), 40) << message;
        EXPECT_EQ (save->getRight(), contentOf (parent)->getWidth() - 16);
        EXPECT_EQ (cancel->getRight(), save->getX() - 8);
        EXPECT_EQ (save->getWidth(), 96);
        find<FloatingPanel> (parent)->dismiss();
    }
}

// A dialog is as tall as what it holds: the space between the message's last line and the
// first control below it is the dialog's spacing, whatever the message and the parts shown.
TEST_F (Dialogs, DialogsAreSizedToTheirContent)
{
    parent.setSize (1200, 800);
    struct Case
    {
        const char* message;
        bool checkbox;
    };
    const Case cases[] = {
        { "Short.", false },
        { "Short, with a checkbox.", true },
        { "A longer message that wraps over two or three lines of the dialog, so the card grows to hold every one of them.", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        auto config = confirmConfig (c.checkbox, false);
        config.message = c.message;
        showConfirm (config);
        auto* content = contentOf (parent);
        ASSERT_NE (content, nullptr);
        // Starts at the content's bottom and keeps the smallest y of any visible, non-empty child,
        // which is the topmost control.
        int firstControl = content->getHeight();
        for (auto* child : content->getChildren())
            if (child->isVisible() && ! child->getBounds().isEmpty())
                firstControl = std::min (firstControl, child->getY());
        const auto image = vimbrel::test::snapshot (*content);
        // Sampled at x = 6, inside the 16 px padding and halfway down, so that it reads the card
        // surface and not text.
        const auto surface = vimbrel::test::pixel (image, 6, content->getHeight() / 2);
        int lastInk = -1;
        // Scanning begins at y = 16 + 22 + 4 = 42, below the padding and the title row, so title
        // glyphs are not taken for message ink. Each scanned row spans the content width minus 16
        // px margins on each side.
        for (int y = 16 + 22 + 4; y < firstControl; ++y)
            if (vimbrel::test::countPixelsUnlike (image, { 16, y, content->getWidth() - 32, 1 }, surface, 24) > 0)
                lastInk = y;
        ASSERT_GE (lastInk, 0) << "the message is drawn";
        // The last inked row must lie 8 to 28 px above the first control, whether the message is
        // one line or wraps over several.
        EXPECT_LE (firstControl - lastInk, 28);
        EXPECT_GE (firstControl - lastInk, 8);
        find<FloatingPanel> (parent)->dismiss();
        // Each dismissal logs a cancel, which is cleared so it does not carry into the next case.
        recorder.lines.clear();
    }

    // The name field keeps the same spacing from the buttons, with and without a message.
    for (const char* message : { "", "In the user folder" })
    {
        NamePromptDialog::Config config;
        config.title = "Save preset";
        config.message = message;
        NamePromptDialog::show (parent, config, nullptr, nullptr);
        auto* field = find<juce::TextEditor> (parent);
        auto* save = button (parent, "Save");
        // The field is 44 px high, sits 12 to 24 px above Save, and Save ends at most 16 px from
        // the bottom of the content.
        EXPECT_EQ (field->getHeight(), 44) << message;
        EXPECT_GE (save->getY() - field->getBottom(), 12) << message;
        EXPECT_LE (save->getY() - field->getBottom(), 24) << message;
        EXPECT_LE (contentOf (parent)->getHeight() - save->getBottom(), 16) << message;
        find<FloatingPanel> (parent)->dismiss();
    }
}

TEST_F (Dialogs, ADestructiveQuestionShowsAWarningAndAnErrorColouredConfirm)
{
    parent.setSize (1200, 800);
    for (int kind : { 0, 1 })
    {
        auto config = confirmConfig (false, false);
        // Kind 1 is the destructive question; kind 0 serves as the contrast case in which neither
        // the warning nor the error colour should appear.
        config.kind = kind;
        config.message = {};
        showConfirm (config);
        auto* content = contentOf (parent);
        const auto image = vimbrel::test::snapshot (*content);
        // The triangle sits at the message's left: 16 px padding, title 22, gap 8, then 11 down.
        const auto triangle = vimbrel::test::pixel (image, 16 + 11, 16 + 22 + 8 + 11 + 4);
        EXPECT_EQ (vimbrel::test::near (triangle, role (colour::semanticWarn), 3), kind == 1) << kind;

        auto* confirm = button (parent, "Discard");
        const auto chip = vimbrel::test::snapshot (*confirm);
        const auto labelColour = role (kind == 1 ? colour::semanticError : colour::accentPrimary);
        // Some pixels differ from the label colour, so the chip is not flooded with it, while more
        // than 10 match it, so the label really is drawn in that colour.
        EXPECT_GT (vimbrel::test::countPixelsUnlike (chip, chip.getBounds(), labelColour, 20), 0);
        int labelPixels = 0;
        for (int y = 0; y < chip.getHeight(); ++y)
            for (int x = 0; x < chip.getWidth(); ++x)
                labelPixels += vimbrel::test::near (chip.getPixelAt (x, y), labelColour, 20) ? 1 : 0;
        EXPECT_GT (labelPixels, 10) << kind;
        find<FloatingPanel> (parent)->dismiss();
    }
    // Two dismissals, one per kind, give exactly two cancels.
    EXPECT_EQ (recorder.text(), "cancel, cancel");
}

TEST_F (Dialogs, AnyTitleAndMessageShowsWithinItsLines)
{
    parent.setSize (900, 640);
    // The cases are an empty string, one unbroken 10000-character word, 20 short lines, and two
    // non-ASCII UTF-8 strings.
    const juce::String texts[] { {}, juce::String::repeatedString ("x", 10000), juce::String::repeatedString ("line\n", 20),
                                 juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb9 \xf0\x9f\x94\x8a")),
                                 juce::String (juce::CharPointer_UTF8 ("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd8\xb3\xd9\x84\xd8\xa7\xd9\x85")) };
    for (const auto& text : texts)
    {
        auto config = confirmConfig();
        config.title = text;
        config.message = text;
        // An empty text would leave the checkbox label empty and so hide the checkbox, which this
        // check needs as a reference.
        config.checkboxLabel = text.isEmpty() ? juce::String ("tick") : text;
        showConfirm (config);
        // At most five lines: the band between the message and the checkbox stays empty.
        auto* content = contentOf (parent);
        const auto image = vimbrel::test::snapshot (*content);
        int checkboxTop = content->getHeight(); // the highest control: the checkbox over the buttons
        for (auto* child : content->getChildren())
            if (child->isVisible() && ! child->getBounds().isEmpty())
                checkboxTop = std::min (checkboxTop, child->getY());
        // The 8 rows from checkboxTop − 14 to checkboxTop − 7 must all match the surface pixel
        // beside them within 4. For a checkbox at y = 200 those are rows 186 to 193, so the
        // message must be cut off above that band.
        EXPECT_EQ (vimbrel::test::countPixelsUnlike (image, { 16, checkboxTop - 14, content->getWidth() - 32, 8 },
                                                     vimbrel::test::pixel (image, 8, checkboxTop - 10), 4),
                   0)
            << text.substring (0, 20);
        find<FloatingPanel> (parent)->dismiss();

        NamePromptDialog::Config prompt;
        prompt.title = text;
        prompt.message = text;
        prompt.initialText = text;
        NamePromptDialog::show (parent, prompt, nullptr, nullptr);
        // No assertion follows; the prompt only has to lay out and paint such text.
        vimbrel::test::snapshot (parent);
        find<FloatingPanel> (parent)->dismiss();
    }
}

TEST_F (DialogsInAWindow, AParentDeletedUnderAnOpenDialogTakesTheDialogWithItQuietly)
{
    for (bool prompt : { false, true })
    {
        auto host = std::make_unique<juce::Component>();
        host->setBounds (parent.getLocalBounds());
        parent.addAndMakeVisible (*host);
        if (prompt)
            NamePromptDialog::show (*host, {}, [this] (juce::String) { recorder.lines.add ("accept"); }, recorder.note ("cancel"));
        else
            ConfirmDialog::show (*host, confirmConfig(), recorder.note ("confirm"), recorder.note ("cancel"), recorder.note ("secondary"));
        recorder.watch (*host);
        // Pumps so that the dialog has finished opening, including its modal state, before its
        // parent is deleted.
        vimbrel::test::pumpMessages (20);
        host.reset();
        // The open counts drop to zero as soon as the host is deleted, before any messages are
        // pumped.
        EXPECT_EQ (ConfirmDialog::getNumOpen() + NamePromptDialog::getNumOpen(), 0);
        EXPECT_TRUE (vimbrel::test::pumpUntil ([this] { return recorder.owner == nullptr; }, 1000)) << prompt;
        // An empty log shows that losing the parent runs neither confirm nor cancel.
        EXPECT_EQ (recorder.text(), "") << prompt;
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << prompt;
    }

    // A new window takes clicks.
    struct Clickable : juce::Component
    {
        void mouseDown (const juce::MouseEvent&) override { ++clicks; }
        int clicks = 0;
    } target;
    vimbrel::test::DesktopWindow other (target, { 300, 300, 100, 60 });
    other.click ({ 50.0f, 30.0f });
    EXPECT_EQ (target.clicks, 1);
}

//==============================================================================
TEST_F (DialogsInAWindow, TheNamePromptAcceptsOnlyATrimmedNonEmptyName)
{
    // The prompt starts empty, so Save is disabled and Return must do nothing.
    showPrompt ({});
    auto* editor = find<juce::TextEditor> (parent);
    auto* save = button (parent, "Save");
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return editor->hasKeyboardFocus (false); }));
    EXPECT_FALSE (save->isEnabled());

    window.type ("   ");
    EXPECT_FALSE (save->isEnabled());
    window.key (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (NamePromptDialog::getNumOpen(), 1); // spaces only: still open
    EXPECT_EQ (recorder.text(), "");

    // The field now holds "   bass one  ", and the accepted name is that text with both ends
    // trimmed.
    window.type ("bass one  ");
    EXPECT_TRUE (save->isEnabled());
    window.key (juce::KeyPress (juce::KeyPress::returnKey)); // handled by the editor's own callback
    EXPECT_TRUE (vimbrel::test::pumpUntil ([this] { return recorder.owner == nullptr; }));
    EXPECT_EQ (recorder.text(), "accept [bass one]");
}

TEST_F (DialogsInAWindow, TheNamePromptStartsWithItsTextSelectedAndCancelsOnEscape)
{
    // "Init" has four characters, so the range (0, 4) means the whole proposed name is selected.
    showPrompt ("Init");
    auto* editor = find<juce::TextEditor> (parent);
    EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return editor->hasKeyboardFocus (false); }));
    EXPECT_EQ (editor->getHighlightedRegion(), juce::Range<int> (0, 4));
    EXPECT_TRUE (button (parent, "Save")->isEnabled());
    window.key (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (vimbrel::test::pumpUntil ([this] { return recorder.owner == nullptr; }));
    EXPECT_EQ (recorder.text(), "cancel");
}

// A prompt chosen from a pop-up menu opens while the menu's window still has the keyboard; when
// the focus comes back, JUCE hands it to what had it before (the menu's button, under the
// dialog). The field takes it instead: the first keys typed replace the proposed name.
TEST_F (DialogsInAWindow, ThePromptKeepsTheKeyboardWhenItsWindowGetsTheFocusBack)
{
    juce::TextButton menuButton ("SOUND");
    menuButton.setBounds (10, 10, 80, 30);
    parent.addAndMakeVisible (menuButton);
    // The button holds focus first, to stand in for the menu's button that JUCE would hand the
    // focus back to.
    menuButton.grabKeyboardFocus();
    ASSERT_TRUE (menuButton.hasKeyboardFocus (false));
    {
        juce::Component menu;
        menu.setWantsKeyboardFocus (true);
        vimbrel::test::DesktopWindow menuWindow (menu, { 400, 400, 120, 80 });
        menu.grabKeyboardFocus();
        // Waits until the main window has lost focus, so the prompt opens in the state a pop-up
        // menu leaves behind.
        ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return ! window.peer().isFocused(); }, 1000));
        vimbrel::test::pumpMessages (50);
        showPrompt ("Init");
    }
    window.peer().grabFocus();
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return window.peer().isFocused(); }, 1000));
    auto* editor = find<juce::TextEditor> (parent);
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return editor->hasKeyboardFocus (false); }, 1000));
    EXPECT_EQ (editor->getHighlightedRegion(), juce::Range<int> (0, 4));
    // Typing over the full selection replaces the proposed name rather than adding to it.
    window.type ("Bass");
    EXPECT_EQ (editor->getText(), "Bass");
    window.key (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (vimbrel::test::pumpUntil ([this] { return recorder.owner == nullptr; }));
}

TEST_F (DialogsInAWindow, PastedNamesStayOnOneLine)
{
    showPrompt ({});
    auto* editor = find<juce::TextEditor> (parent);
    // 100000 characters first, then text with line breaks, a tab and a control character. The
    // checks require only that no line break survives and that the field stays single-line.
    editor->insertTextAtCaret (juce::String::repeatedString ("n", 100000));
    editor->insertTextAtCaret ("a\nb\rc\td");
    editor->insertTextAtCaret (juce::String::charToString (7));
    EXPECT_FALSE (editor->getText().containsAnyOf ("\n\r"));
    EXPECT_FALSE (editor->isMultiLine());
    window.key (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (vimbrel::test::pumpUntil ([this] { return recorder.owner == nullptr; }));
    ASSERT_EQ (recorder.lines.size(), 1);
    // Only the start is checked, because the length the field keeps is not part of this test.
    EXPECT_TRUE (recorder.lines[0].startsWith ("accept [nnn"));
}

TEST_F (DialogsInAWindow, TheFocusedNamePromptChipHasATwoPixelFocusBorder)
{
    showPrompt ("Pad");
    auto* cancel = button (parent, "Cancel");
    // Which chip holds the focus after two tabs depends on the traversal order, so the test uses
    // whichever of Cancel and Save has it.
    window.key (juce::KeyPress (juce::KeyPress::tabKey)); // from the field to Save
    window.key (juce::KeyPress (juce::KeyPress::tabKey));
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return cancel->hasKeyboardFocus (false) || button (parent, "Save")->hasKeyboardFocus (false); }));
    auto* focused = cancel->hasKeyboardFocus (false) ? cancel : button (parent, "Save");
    auto* other = focused == cancel ? button (parent, "Save") : cancel;
    const auto on = vimbrel::test::snapshot (*focused), off = vimbrel::test::snapshot (*other);
    const int middle = focused->getWidth() / 2;
    // The focused chip's top two rows match the focus border colour at the middle column, and row
    // 3 must not. The other chip has only row 0 in the subtle border colour.
    for (int y : { 0, 1 }) // two rows of border.focus on the focused chip, one of border.subtle on the other
        EXPECT_TRUE (vimbrel::test::near (vimbrel::test::pixel (on, middle, y), role (colour::borderFocus), 3)) << y;
    EXPECT_FALSE (vimbrel::test::near (vimbrel::test::pixel (on, middle, 3), role (colour::borderFocus), 20));
    EXPECT_TRUE (vimbrel::test::near (vimbrel::test::pixel (off, middle, 0), role (colour::borderSubtle), 3));
    EXPECT_FALSE (vimbrel::test::near (vimbrel::test::pixel (off, middle, 1), role (colour::borderSubtle), 3));
    window.key (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (vimbrel::test::pumpUntil ([this] { return recorder.owner == nullptr; }));
}
} // namespace
