// Typing a value in place: the editor opens selected, commits on Return or a click elsewhere,
// cancels on Escape, and reads typed units the way the processor does.
#include "vimbrel/ProductServices.h"
#include "vimbrel/theme/Theme.h"
#include "vimbrel/theme/Typography.h"
#include "vimbrel/widgets/InlineValueEditor.h"
#include "widgets/support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace editor = vimbrel::widgets::inline_value_editor;
using namespace vimbrel::theme;

namespace
{
// A control that opens the inline editor the way knobs and fields do, and closes it from the
// callbacks.
struct Host : juce::Component
{
    Host() { setWantsKeyboardFocus (true); }

    void open (editor::Config config)
    {
        config.onCommit = [this] (const juce::String& text) {
            commits.add (text);
            if (closeOnCallback)
                field.reset();
        };
        config.onCancel = [this] {
            ++cancels;
            if (closeOnCallback)
                field.reset();
        };
        field = editor::begin (*this, { 10, 10, 100, 24 }, std::move (config));
    }

    void mouseDown (const juce::MouseEvent&) override { grabKeyboardFocus(); }

    std::unique_ptr<juce::TextEditor> field;
    juce::StringArray commits;
    int cancels = 0;
    bool closeOnCallback = true;
};

editor::Config valueConfig (const juce::String& text)
{
    editor::Config config;
    config.text = text;
    config.font = fontFor (text::value);
    return config;
}

// Keys go straight to the editor here: these cases do not depend on the X server's focus.
class InlineEditor : public ::testing::Test
{
protected:
    void key (const juce::KeyPress& k)
    {
        if (host.field != nullptr)
            host.field->keyPressed (k);
        vimbrel::test::pumpMessages (10);
    }

    void type (const juce::String& text)
    {
        host.field->insertTextAtCaret (text);
        vimbrel::test::pumpMessages (5);
    }

    Host host;
};

// Focus and clicks need a real window.
class InlineEditorInAWindow : public ::testing::Test
{
protected:
    Host host;
    vimbrel::test::DesktopWindow window { host, { 200, 200, 240, 60 } };
};

TEST_F (InlineEditorInAWindow, OpensOverTheControlWithItsTextSelectedAndFocused)
{
    host.open (valueConfig ("0.50"));
    ASSERT_NE (host.field, nullptr);
    EXPECT_EQ (host.field->getParentComponent(), &host);
    EXPECT_TRUE (host.field->isVisible());
    EXPECT_EQ (host.field->getBounds(), juce::Rectangle<int> (10, 10, 100, 24));
    EXPECT_EQ (host.field->getText(), "0.50");
    EXPECT_EQ (host.field->getHighlightedRegion(), juce::Range<int> (0, 4));
    EXPECT_TRUE (host.field->hasKeyboardFocus (false));
    EXPECT_FALSE (host.field->isMultiLine());
}

// "Enter value..." chosen from a control's pop-up menu: the window's focus goes out while the
// menu is open, the editor opens and takes the keyboard, then the window's focus comes back and
// JUCE hands it to what had it before (the control under the editor) without telling the editor.
// What is typed then reaches the editor, whether typed at once or after the focus news has gone
// round, and Return commits and closes it.
TEST (InlineEditorInAScene, TakesTheKeyboardBackWhenItsWindowGetsTheFocusBack)
{
    for (const bool typedAtOnce : { false, true })
    {
        SCOPED_TRACE (typedAtOnce ? "typed at once" : "typed after the focus news");
        struct Scene : juce::Component
        {
            Scene() { addAndMakeVisible (host); }
            void resized() override { host.setBounds (10, 10, 220, 40); }
            Host host;
        } scene;
        vimbrel::test::DesktopWindow window { scene, { 200, 200, 240, 60 } };
        auto& host = scene.host;
        host.grabKeyboardFocus();
        ASSERT_TRUE (host.hasKeyboardFocus (false));
        window.peer().handleFocusLoss();
        host.open (valueConfig ("0.50"));
        ASSERT_NE (host.field, nullptr);
        window.peer().handleFocusGain();
        if (! typedAtOnce)
            EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return host.field != nullptr && host.field->hasKeyboardFocus (false); }, 1000));
        for (auto c : juce::String ("250"))
            window.peer().handleKeyPress (juce::KeyPress (static_cast<int> (c), {}, c));
        window.key (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_EQ (host.commits, juce::StringArray { "250" });
        EXPECT_EQ (host.field, nullptr);
    }
}

TEST_F (InlineEditor, ReturnCommitsTheTypedText)
{
    host.open (valueConfig ("0.50"));
    type ("250 ms");
    key (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (host.commits, juce::StringArray { "250 ms" });
    EXPECT_EQ (host.cancels, 0);
    EXPECT_EQ (host.field, nullptr);
}

TEST_F (InlineEditor, EscapeCancelsWithoutCommitting)
{
    host.open (valueConfig ("0.50"));
    type ("9");
    key (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (host.cancels, 1);
    EXPECT_TRUE (host.commits.isEmpty()) << host.commits.joinIntoString ("|");
    EXPECT_EQ (host.field, nullptr);
}

TEST_F (InlineEditorInAWindow, ClickingElsewhereCommits)
{
    host.open (valueConfig ("0.50"));
    window.click ({ 200.0f, 45.0f });
    EXPECT_TRUE (vimbrel::test::pumpUntil ([this] { return ! host.commits.isEmpty(); }));
    EXPECT_EQ (host.commits, juce::StringArray { "0.50" });
}

TEST_F (InlineEditor, EditingEndsOnceEvenWhenTheOwnerKeepsTheEditorOpen)
{
    host.closeOnCallback = false;
    host.open (valueConfig ("1"));
    key (juce::KeyPress (juce::KeyPress::returnKey));
    key (juce::KeyPress (juce::KeyPress::escapeKey));
    host.field->focusLost (juce::Component::focusChangedByMouseClick); // then a click elsewhere
    vimbrel::test::pumpMessages (30);
    EXPECT_EQ (host.commits, juce::StringArray { "1" });
    EXPECT_EQ (host.cancels, 0);
}

TEST_F (InlineEditor, OpeningAgainReplacesTheOpenEditor)
{
    host.closeOnCallback = false;
    host.open (valueConfig ("1"));
    juce::Component::SafePointer<juce::TextEditor> first (host.field.get());
    host.open (valueConfig ("2"));
    vimbrel::test::pumpMessages (30);
    EXPECT_EQ (first, nullptr);
    EXPECT_EQ (host.getNumChildComponents(), 1);
    ASSERT_NE (host.field, nullptr);
    EXPECT_EQ (host.field->getText(), "2");
    EXPECT_FALSE (host.commits.contains ("1")); // the replaced editor is dropped, not committed
}

TEST_F (InlineEditor, ColoursDefaultToTheThemeAndOptionalOnesApplyOnlyWhenGiven)
{
    host.open (valueConfig ("3"));
    const auto& theme = currentTheme();
    EXPECT_EQ (host.field->findColour (juce::TextEditor::textColourId), theme.colour (colour::textPrimary));
    EXPECT_EQ (host.field->findColour (juce::CaretComponent::caretColourId), theme.colour (colour::textPrimary));
    EXPECT_EQ (host.field->findColour (juce::TextEditor::highlightColourId), theme.colour (colour::accentPrimary).withAlpha (0.35f));
    // Without a background of its own it keeps the text-field styling.
    EXPECT_EQ (host.field->findColour (juce::TextEditor::backgroundColourId), theme.colour (colour::surfaceOverlay));

    auto config = valueConfig ("4");
    config.textColour = juce::Colours::orange;
    config.backgroundColour = juce::Colours::black;
    config.outlineColour = juce::Colours::green;
    host.open (config);
    EXPECT_EQ (host.field->findColour (juce::TextEditor::textColourId), juce::Colours::orange);
    EXPECT_EQ (host.field->findColour (juce::CaretComponent::caretColourId), juce::Colours::orange);
    EXPECT_EQ (host.field->findColour (juce::TextEditor::backgroundColourId), juce::Colours::black);
    EXPECT_EQ (host.field->findColour (juce::TextEditor::outlineColourId), juce::Colours::green);
}

TEST_F (InlineEditor, TypedUnitsSetAControlThroughTheProcessorsValueReader)
{
    juce::Slider attack;
    attack.setRange (0.0, 2.0);
    attack.setValue (1.0);
    host.addAndMakeVisible (attack);

    struct Case { const char* typed; double value; };
    for (const auto& c : { Case { "250 ms", 0.25 }, Case { "1.5s", 1.5 }, Case { "9 s", 2.0 }, Case { "fast", 2.0 } })
    {
        auto config = valueConfig ("1.00");
        config.onCommit = [&] (const juce::String& text) {
            if (auto value = vimbrel::product::parseValueText (text, attack.getMinimum(), attack.getMaximum()))
                attack.setValue (*value, juce::sendNotificationSync);
            host.field.reset();
        };
        host.field = editor::begin (host, { 10, 10, 100, 24 }, config);
        type (c.typed);
        key (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_NEAR (attack.getValue(), c.value, 1.0e-9) << c.typed;
        EXPECT_EQ (host.field, nullptr);
    }
}
} // namespace
