/*
 * Builds a one-line text prompt from three pieces: a chip-styled button, a content component
 * holding the field and both buttons, and an owner that puts the content in a floating panel and
 * shows it over a parent. The editor's hooks, the buttons, the keys and the accessibility actions
 * all lead into acceptPath or cancelPath. Those two share a closing flag, so the first of them to
 * act is the only one. Each path moves its callback out, dismisses the panel (which deletes the
 * content) and only then calls it. A dismissal from outside takes the cancel callback through
 * takeCancelForDismissal instead, and getNumOpen reports the size of the one list every owner is
 * built on.
 */
#include "vimbrel/widgets/NamePromptDialog.h"

#include "vimbrel/theme/Theme.h"
#include "vimbrel/theme/Typography.h"
#include "vimbrel/widgets/DialogOwner.h"
#include "vimbrel/widgets/PrimaryButton.h"
#include "vimbrel/widgets/SectionFrame.h"
#include "vimbrel/widgets/TextFieldStyle.h"

namespace vimbrel::widgets
{
namespace
{
// Pixels: padding insets the card on every side, rowHeight is the field's and each button's
// height, gap sits between the buttons and between title and message, and fieldGap sits between
// field and buttons.
constexpr int padding = 16, rowHeight = 44, buttonWidth = 96, gap = 8, fieldGap = 16, dialogWidth = 420;

dialog_detail::OwnerList& openNamePrompts()
{
    // Built on first use and shared by every prompt owner.
    static dialog_detail::OwnerList list;
    return list;
}

using dialog_detail::oneParagraph;
using dialog_detail::reducedFloored;

class NamePromptChipButton : public PrimaryButton
{
public:
    // An emphasis of 1 draws the label in the accent colour; any other value draws it muted.
    NamePromptChipButton (const juce::String& label, int emphasisToUse) : PrimaryButton (label), emphasis (emphasisToUse)
    {
        setButtonText (label);
        setTitle (label);
        setWantsKeyboardFocus (true);
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        setSize (buttonWidth, rowHeight);
    }
    ~NamePromptChipButton() override = default;

    // Run from a copy: the action deletes this button with its dialog.
    std::function<void()> onPress;

    using juce::Button::clicked;
    void clicked() override
    {
        auto action = onPress;
        if (action)
            action();
    }

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override
    {
        const auto b = getLocalBounds().toFloat();
        g.setColour (theme::colourOf (theme::colour::surfaceRaised));
        g.fillRoundedRectangle (b, 4.0f);
        const bool focused = hasKeyboardFocus (true);
        const float thickness = focused ? 2.0f : 1.0f;
        // The ring is inset by half its thickness so the whole stroke stays inside the bounds: on
        // a focused 96×44 button the 2 px ring spans x 1..95 and y 1..43.
        const juce::Rectangle<float> ring (b.getX() + thickness * 0.5f, b.getY() + thickness * 0.5f, std::max (0.0f, b.getWidth() - thickness),
                                           std::max (0.0f, b.getHeight() - thickness));
        g.setColour (theme::colourOf (focused ? theme::colour::borderFocus : theme::colour::borderSubtle));
        g.drawRoundedRectangle (ring, 4.0f, thickness);
        if (highlighted && isEnabled())
        {
            g.setColour (theme::colourOf (theme::colour::surfaceOverlay).withAlpha (0.24f));
            g.fillRoundedRectangle (b, 4.0f);
        }
        if (down && isEnabled())
        {
            g.setColour (juce::Colours::black.withAlpha (0.18f));
            g.fillRoundedRectangle (b, 4.0f);
        }
        // Disabled wins over emphasis, so a disabled accept button shows the disabled colour
        // rather than the accent.
        const auto colour = ! isEnabled() ? theme::colour::textDisabled : emphasis == 1 ? theme::colour::accentPrimary : theme::colour::textMuted;
        theme::drawText (g, theme::text::button, getButtonText(), getLocalBounds(), theme::colourOf (colour), juce::Justification::centred);
    }

private:
    int emphasis;
};

class NamePromptContent : public juce::Component
{
public:
    // The buttons read config.acceptLabel and config.cancelLabel here; this works because config
    // is declared before both buttons, so it is already flattened when they are built.
    NamePromptContent (NamePromptDialog::Config c, std::function<void (juce::String)> accept, std::function<void()> cancel)
        : config (flattened (std::move (c))), onAccept (std::move (accept)), onCancel (std::move (cancel)),
          acceptButton (config.acceptLabel, 1), cancelButton (config.cancelLabel, 0)
    {
        editor.setText (config.initialText, true);
        editor.setSelectAllWhenFocused (true);
        styleTextEditor (editor, text_field::name);
        editor.onTextChange = [this] { refreshAcceptButton(); };
        editor.onReturnKey = [this] { acceptPath(); };
        editor.onEscapeKey = [this] { cancelPath(); };
        acceptButton.onPress = [this] { acceptPath(); };
        cancelButton.onPress = [this] { cancelPath(); };

        setWantsKeyboardFocus (true);
        setInterceptsMouseClicks (true, true);
        setOpaque (false);
        setTitle (config.title);
        setDescription (config.message);
        addAndMakeVisible (editor);
        addAndMakeVisible (acceptButton);
        addAndMakeVisible (cancelButton);
        // Sets the accept button from the initial text, so a blank initial name starts with accept
        // disabled.
        refreshAcceptButton();
    }
    ~NamePromptContent() override = default;

    void acceptPath()
    {
        // Once any path has set closing, later presses do nothing. For example, a Return arriving
        // after a button click finds the flag set and returns.
        if (closing)
            return;
        const auto text = editor.getText().trim();
        // A blank name, such as "   " which trims to empty, keeps the prompt open and calls
        // nothing.
        if (text.isEmpty())
        {
            refreshAcceptButton();
            return;
        }
        closing = true;
        // The callback and the trimmed text are held in locals because dismiss deletes this
        // content, onAccept with it; the callback therefore runs after the dialog is gone.
        auto callback = std::move (onAccept);
        if (panel != nullptr)
            panel->dismiss(); // deletes this content
        if (callback)
            callback (text);
    }

    void cancelPath()
    {
        if (closing)
            return;
        closing = true;
        // Moved out before dismiss for the same reason as in acceptPath.
        auto callback = std::move (onCancel);
        if (panel != nullptr)
            panel->dismiss(); // deletes this content
        if (callback)
            callback();
    }

    // Hands the cancel callback to whoever dismisses the panel from outside and marks the content
    // as closing, so a later accept or cancel does nothing. Once closing is set it returns an
    // empty function, so the callback can be taken only once.
    std::function<void()> takeCancelForDismissal()
    {
        if (closing)
            return {};
        closing = true;
        return std::move (onCancel);
    }

    // Return and Escape that reach the content itself take the same paths as the editor's hooks;
    // any other key returns false and passes on.
    bool keyPressed (const juce::KeyPress& key) override
    {
        if (key == juce::KeyPress::returnKey)
            acceptPath();
        else if (key == juce::KeyPress::escapeKey)
            cancelPath();
        else
            return false;
        return true;
    }

    // Title, message, field and buttons with the dialog's spacing between them.
    static int preferredHeight (const NamePromptDialog::Config& c)
    {
        // Mirrors resized and paint: with a message this is 16 + 30 + 22 + 12 + 44 + 16 + 44 + 16
        // = 200 px, and without one it is 178.
        return padding + 30 + (c.message.isNotEmpty() ? 22 : 0) + 12 + rowHeight + fieldGap + rowHeight + padding;
    }

    void resized() override
    {
        auto area = reducedFloored (getLocalBounds(), padding);
        area.removeFromTop (30);
        if (config.message.isNotEmpty())
            area.removeFromTop (22);
        area.removeFromTop (12);
        // The button row is placed first: in a card too small for the whole, the field gives
        // way rather than overlapping the buttons.
        auto row = area.removeFromBottom (rowHeight);
        // The gap shrinks before the field does: with 50 px left above the button row it becomes
        // min(16, 50 - 44) = 6, and the field keeps its 44.
        area.removeFromBottom (std::min (fieldGap, std::max (0, area.getHeight() - rowHeight)));
        editor.setBounds (area.removeFromTop (rowHeight));
        // Accept takes the right edge and cancel sits 8 px to its left.
        acceptButton.setBounds (row.removeFromRight (buttonWidth));
        row.removeFromRight (gap);
        cancelButton.setBounds (row.removeFromRight (buttonWidth));
    }

    void paint (juce::Graphics& g) override
    {
        paintFrame (g, getLocalBounds(), theme::colourOf (theme::colour::surfaceRaised), theme::colourOf (theme::colour::borderSubtle), 8.0f, 1.0f);
        auto area = reducedFloored (getLocalBounds(), padding);
        // The 22 px title plus the 8 px gap before the message make up the 30 px that resized
        // reserves for the title row.
        theme::drawText (g, theme::text::title, config.title, area.removeFromTop (22), theme::colourOf (theme::colour::textPrimary), juce::Justification::centredLeft);
        if (config.message.isNotEmpty())
        {
            area.removeFromTop (gap);
            theme::drawText (g, theme::text::body, config.message, area.removeFromTop (22), theme::colourOf (theme::colour::textMuted), juce::Justification::centredLeft);
        }
    }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        // Accessibility actions go through acceptPath and cancelPath, so they obey the same
        // blank-name rule and closing flag.
        return dialog_detail::makeAccessibilityHandler (
            *this, [this] { return config.title; }, [this] { return config.message; }, [this] { acceptPath(); }, [this] { cancelPath(); });
    }

    juce::TextEditor& getEditor() noexcept { return editor; }
    const NamePromptDialog::Config& getConfig() const noexcept { return config; }

    // Set by the owner right after it makes the panel; while it is null, the paths call back
    // without dismissing anything.
    FloatingPanel* panel = nullptr;

private:
    static NamePromptDialog::Config flattened (NamePromptDialog::Config c)
    {
        for (auto* text : { &c.title, &c.message, &c.acceptLabel, &c.cancelLabel })
            *text = oneParagraph (*text);
        return c;
    }

    void refreshAcceptButton() { acceptButton.setEnabled (editor.getText().trim().isNotEmpty()); }

    NamePromptDialog::Config config;
    std::function<void (juce::String)> onAccept;
    std::function<void()> onCancel;
    juce::TextEditor editor;
    NamePromptChipButton acceptButton, cancelButton;
    bool closing = false;
};

class NamePromptOwner : public dialog_detail::Owner
{
public:
    // accessibleTitle is declared before content, so it is copied from config before config is
    // moved into the content.
    NamePromptOwner (NamePromptDialog::Config config, std::function<void (juce::String)> onAccept, std::function<void()> onCancel)
        : dialog_detail::Owner (openNamePrompts()), accessibleTitle (config.accessibleTitle),
          content (std::make_unique<NamePromptContent> (std::move (config), std::move (onAccept), std::move (onCancel)))
    {
        // The height comes from the config the content holds, the same one its paint and resized
        // read.
        makePanel (*content, dialogWidth, NamePromptContent::preferredHeight (content->getConfig()), accessibleTitle);
        content->panel = panel.get();
    }

    ~NamePromptOwner() override { dropPanel(); }

    // Focus goes to the editor, and the dismissal hook takes the cancel callback from the content.
    // The text is selected after showing, so typing replaces the initial name.
    void open (juce::Component& parent)
    {
        auto& editor = content->getEditor();
        panel->setFocusTarget (&editor);
        showOver (parent, [this] { return content->takeCancelForDismissal(); });
        editor.selectAll();
    }

private:
    juce::String accessibleTitle;
    std::unique_ptr<NamePromptContent> content;
};
} // namespace

void NamePromptDialog::show (juce::Component& parent, Config config, std::function<void (juce::String)> onAccept, std::function<void()> onCancel)
{
    // The owner is made with new and its pointer is not kept here.
    auto* owner = new NamePromptOwner (std::move (config), std::move (onAccept), std::move (onCancel));
    owner->open (parent);
}

int NamePromptDialog::getNumOpen() { return static_cast<int> (openNamePrompts().size()); }
} // namespace vimbrel::widgets
