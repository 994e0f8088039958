/*
 * Shows a modal question over a parent and runs exactly one answer callback after the dialog is
 * gone. ConfirmDialog::show creates a ConfirmDialogOwner, which builds a ConfirmDialogContent,
 * sizes a panel to the content's measured height and shows it over the parent. The content holds
 * the flattened config, three ConfirmChipButtons and a DialogCheckbox. Each way out (a button,
 * Return, accessibility, or the panel closing itself) goes through a `closing` flag, so only the
 * first one counts. The chosen callback is moved out before the panel is dismissed, and it runs
 * after that, because dismissal deletes the content.
 */
#include "vimbrel/widgets/ConfirmDialog.h"

#include "vimbrel/theme/Theme.h"
#include "vimbrel/theme/ThemeJson.h"
#include "vimbrel/theme/Typography.h"
#include "vimbrel/widgets/CommandButton.h"
#include "vimbrel/widgets/DialogOwner.h"
#include "vimbrel/widgets/FocusRing.h"
#include "vimbrel/widgets/PrimaryButton.h"
#include "vimbrel/widgets/SectionFrame.h"

#include <cmath>

namespace vimbrel::widgets
{
namespace
{
// Shared by preferredHeight, resized and paint, so the measured height and the drawn layout agree.
// A button's width is max(96, label width + 32): a 40 px label gets 96, a 100 px label gets 132.
constexpr int padding = 16, buttonHeight = 44, minimumButtonWidth = 96, labelPadding = 32, gap = 8;
constexpr int dialogWidth = 420;
// Five lines of body text; the space between the message and what follows it.
constexpr int maximumMessageHeight = 110, messageGap = 16;

// A function-local static, created on first use. Every ConfirmDialogOwner hands it to its base,
// and getNumOpen reports its size.
dialog_detail::OwnerList& openConfirmDialogs()
{
    static dialog_detail::OwnerList list;
    return list;
}

using dialog_detail::oneParagraph;
using dialog_detail::reducedFloored;

// A command chip whose label is drawn once more in the colour of its emphasis.
class ConfirmChipButton : public CommandButton
{
public:
    // Emphasis 2 selects the destructive CommandButton variant, and anything else selects variant
    // 0. The confirm button of a normal dialog passes emphasis 1, so the base paints it as
    // standard and only the repainted label shows the accent colour.
    ConfirmChipButton (juce::String label, int emphasisToUse) : CommandButton (label, emphasisToUse == 2 ? 2 : 0), emphasis (emphasisToUse)
    {
        setButtonText (label);
        setTitle (label);
        setWantsKeyboardFocus (true);
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        // A starting size only: resized() in the dialog content sets the real bounds.
        setSize (minimumButtonWidth, buttonHeight);
    }
    ~ConfirmChipButton() override = default;

    // Run from a copy: the action deletes this button with its dialog.
    std::function<void()> onPress;

    using CommandButton::clicked;
    // The copy lives on the stack, so the std::function keeps running even if the action deletes
    // this button and its onPress member.
    void clicked() override
    {
        auto action = onPress;
        if (action)
            action();
    }

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override
    {
        CommandButton::paintButton (g, highlighted, down);
        // The label is drawn again over the base painting: disabled, then emphasis 1 in the accent
        // colour, emphasis 2 in the error colour, and otherwise muted.
        const auto colour = ! isEnabled() ? theme::colour::textDisabled
                            : emphasis == 1 ? theme::colour::accentPrimary
                            : emphasis == 2 ? theme::colour::semanticError : theme::colour::textMuted;
        theme::drawText (g, theme::text::button, getButtonText(), getLocalBounds(), theme::colourOf (colour), juce::Justification::centred);
    }

private:
    int emphasis;
};

// A toggle button drawn as a 16 px box with a tick and its label to the right. A focus or hover
// pill sits behind them.
class DialogCheckbox : public PrimaryButton
{
public:
    static constexpr int pillOverhang = 4;

    explicit DialogCheckbox (const juce::String& label) : PrimaryButton (label)
    {
        setClickingTogglesState (true);
        setWantsKeyboardFocus (true);
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }
    ~DialogCheckbox() override = default;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override
    {
        // The focus pill reaches 4 px left of the content: the content starts 4 px in, so the
        // pill is not cut off at the button's edge.
        const int x = pillOverhang, y = 0, w = std::max (0, getWidth() - 2 * pillOverhang), h = getHeight();
        // The content is the label plus 24 px (16 for the box, 8 for the gap), clamped to the
        // inner width w. With a 300 px button, w is 292, so a 100 px label gives a content width
        // of 124.
        const int labelWidth = theme::fontFor (theme::text::label).getStringWidth (getButtonText());
        const int contentWidth = std::max (0, std::min (labelWidth + 24, w));
        // This works out to x or x + 1 because of integer rounding. For w = 292 and content = 124:
        // 4 + 146 - 84 - 62 = 4. The content therefore starts at the left, 4 px in, and is not
        // centred.
        const int left = x + w / 2 - (w - contentWidth) / 2 - contentWidth / 2;
        const int cy = y + h / 2;

        if (highlighted || down || hasKeyboardFocus (false))
        {
            // The pill reaches 4 px past the content on each side and is 30 px tall around the
            // centre line. It is most opaque while pressed, less while hovered, and faintest with
            // focus only.
            const juce::Rectangle<float> pill (static_cast<float> (left - 4), static_cast<float> (cy - 15), static_cast<float> (contentWidth + 8), 30.0f);
            g.setColour (theme::colourOf (theme::colour::surfacePanel).withAlpha (down ? 0.55f : highlighted ? 0.42f : 0.28f));
            g.fillRoundedRectangle (pill, 4.0f);
            drawFocusRingIfFocused (g, pill, *this, focus_ring::rounded, 4.0f);
        }

        // The box is always drawn 16 px square. When the content is narrower than 16, the box
        // shifts left by half the shortfall: a content width of 10 moves it 3 px left.
        const int boxSize = std::min (contentWidth, 16);
        const juce::Rectangle<float> box (static_cast<float> (left + (boxSize - 16) / 2), static_cast<float> (cy - 8), 16.0f, 16.0f);
        const bool ticked = getToggleState();
        const auto border = theme::colourOf (! isEnabled() ? theme::colour::textDisabled : ticked ? theme::colour::accentPrimary : theme::colour::borderSubtle);
        g.setColour (ticked ? theme::colourOf (theme::colour::accentPrimary).withAlpha (0.18f) : juce::Colours::transparentBlack);
        g.fillRoundedRectangle (box, 2.0f);
        g.setColour (border);
        // The 0.5 inset and the 15 px size keep the 1 px outline inside the 16 px box.
        g.drawRoundedRectangle (box.getX() + 0.5f, box.getY() + 0.5f, 15.0f, 15.0f, 2.0f, 1.0f);
        if (ticked)
        {
            // The tick is stroked in the border colour set above: the accent colour while ticked
            // and enabled, the disabled colour otherwise.
            juce::Path tick;
            tick.startNewSubPath (box.getX() + 3.5f, box.getY() + 8.0f);
            tick.lineTo (box.getX() + 7.0f, box.getY() + 12.0f);
            tick.lineTo (box.getX() + 12.5f, box.getY() + 4.0f);
            g.strokePath (tick, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        // This stays between 0 and 8, because boxSize is never more than contentWidth. When the
        // space is tight, the gap shrinks before the label does.
        const int labelGap = std::min (8, contentWidth - boxSize);
        theme::drawText (g, theme::text::label, getButtonText(), { left + boxSize + labelGap, cy - 11, std::max (0, contentWidth - boxSize - labelGap), 22 },
                         theme::colourOf (isEnabled() ? theme::colour::textMuted : theme::colour::textDisabled), juce::Justification::centredLeft);
    }
};

// The panel's content: title, message (with a warning sign for kind 1), optional checkbox and the
// button row. It owns the callbacks and decides which single one runs.
class ConfirmDialogContent : public juce::Component
{
public:
    // Members are initialised in declaration order, and config is declared first. The buttons
    // therefore read labels that have already been flattened. The confirm button gets emphasis 2
    // for kind 1 and emphasis 1 otherwise.
    ConfirmDialogContent (ConfirmDialog::Config c, std::function<void()> confirm, std::function<void()> cancel, std::function<void()> secondary)
        : config (flattened (std::move (c))), onConfirm (std::move (confirm)), onCancel (std::move (cancel)), onSecondary (std::move (secondary)),
          confirmButton (config.confirmLabel, config.kind == 1 ? 2 : 1), secondaryButton (config.secondaryLabel, 1),
          cancelButton (config.cancelLabel, 0), checkbox (config.checkboxLabel)
    {
        setWantsKeyboardFocus (true);
        setInterceptsMouseClicks (true, true);
        setOpaque (false);
        setTitle (config.title);
        setDescription (config.message);

        // Only the confirm button is always shown. The others are added hidden and made visible
        // below when their label is non-empty.
        addAndMakeVisible (confirmButton);
        addChildComponent (cancelButton);
        addChildComponent (secondaryButton);
        addChildComponent (checkbox);
        confirmButton.onPress = [this] { confirmPath(); };
        secondaryButton.onPress = [this] { secondaryPath(); };
        cancelButton.onPress = [this] { cancelPath(); };

        secondaryButton.setVisible (config.secondaryLabel.isNotEmpty());
        cancelButton.setVisible (config.cancelLabel.isNotEmpty());
        checkbox.setVisible (config.checkboxLabel.isNotEmpty());
        // dontSendNotification stops the initial tick from counting as a user click.
        checkbox.setToggleState (config.checkboxTicked, juce::dontSendNotification);
        checkbox.setTitle (config.checkboxLabel);
        checkbox.setTooltip (config.checkboxLabel);
    }
    ~ConfirmDialogContent() override = default;

    // Each way out runs once; the callback is moved out first, because dismissing the panel
    // deletes this content.
    void confirmPath()
    {
        // The first path to run sets closing, and every other path and the dismissal hook then do
        // nothing.
        if (closing)
            return;
        closing = true;
        // The callback is taken before the checkbox callback runs, so it survives even if that
        // callback deletes this content.
        auto callback = std::move (onConfirm);
        if (checkbox.isVisible() && config.onCheckbox)
        {
            // This is a copy, because config belongs to this content and may be destroyed while
            // the checkbox callback is running.
            auto tell = config.onCheckbox;
            juce::Component::SafePointer<ConfirmDialogContent> self (this);
            tell (checkbox.getToggleState());
            if (self == nullptr) // the checkbox callback closed the dialog itself
            {
                // The panel is already gone, so finish is skipped and the confirm callback runs
                // directly.
                if (callback)
                    callback();
                return;
            }
        }
        finish (std::move (callback));
    }

    void cancelPath()
    {
        if (closing)
            return;
        closing = true;
        finish (std::move (onCancel));
    }

    void secondaryPath()
    {
        if (closing)
            return;
        closing = true;
        finish (std::move (onSecondary));
    }

    // The panel closed by itself (Escape, a click outside): the cancel callback, to be run once
    // the dialog is gone; nothing when a path is already running.
    std::function<void()> takeCancelForDismissal()
    {
        // The panel asks for this when it closes itself. An empty function means a button path
        // already owns the outcome.
        if (closing)
            return {};
        closing = true;
        return std::move (onCancel);
    }

    bool keyPressed (const juce::KeyPress& key) override
    {
        // Only a bare Return confirms, and mouse buttons held down are ignored. Shift+Return and
        // other keys return false, so they pass on to other handlers.
        if (key.getKeyCode() == juce::KeyPress::returnKey && key.getModifiers().withoutMouseButtons() == juce::ModifierKeys())
        {
            confirmPath();
            return true;
        }
        return false;
    }

    // The height that holds the title, the message as it wraps (up to its five lines), the
    // checkbox and the buttons with the dialog's spacing, and no more.
    static int preferredHeight (const ConfirmDialog::Config& c, int width)
    {
        // The 22 px warning column is taken off for kind 1, as paint does, and the width is kept
        // at least 1. For kind 1 this is 420 - 32 - 22 = 366.
        const int messageWidth = std::max (1, width - 2 * padding - (c.kind == 1 ? 22 : 0));
        juce::GlyphArrangement lines;
        // Wraps to at most five lines without horizontal squashing (minimum scale 1.0). The 10000
        // px height never limits the wrap.
        lines.addFittedText (theme::fontFor (theme::text::body), c.message, 0.0f, 0.0f, (float) messageWidth, 10000.0f,
                             juce::Justification::topLeft, 5, 1.0f);
        // At least one 22 px line, even for an empty message.
        const int messageHeight = std::max (22, (int) std::ceil (lines.getBoundingBox (0, -1, true).getHeight()));
        // With a two-line message of 44 px and no checkbox: 16 + 22 + 8 + 44 + 16 + 44 + 16 = 166.
        // A checkbox adds 52. The message part is capped at 110.
        return padding + 22 + gap + std::min (messageHeight, maximumMessageHeight) + messageGap
               + (c.checkboxLabel.isNotEmpty() ? buttonHeight + gap : 0) + buttonHeight + padding;
    }

    void resized() override
    {
        auto area = reducedFloored (getLocalBounds(), padding);
        // The button row is taken from the bottom, and the checkbox sits one gap above it.
        auto row = area.removeFromBottom (buttonHeight);
        if (config.checkboxLabel.isNotEmpty())
        {
            area.removeFromBottom (gap);
            checkbox.setBounds (area.removeFromBottom (buttonHeight));
        }
        else
            checkbox.setBounds ({});

        const auto font = theme::fontFor (theme::text::button);
        const auto widthFor = [&] (const juce::String& label) { return std::max (minimumButtonWidth, font.getStringWidth (label) + labelPadding); };
        const int secondaryWidth = config.secondaryLabel.isNotEmpty() ? widthFor (config.secondaryLabel) : 0;
        // Buttons are placed right to left: confirm, then secondary, then cancel, each separated
        // by a gap. Without a secondary button, cancel sits one gap left of confirm. Hidden
        // buttons get empty bounds.
        confirmButton.setBounds (row.removeFromRight (widthFor (config.confirmLabel)));
        row.removeFromRight (gap);
        if (secondaryWidth > 0)
        {
            secondaryButton.setBounds (row.removeFromRight (secondaryWidth));
            row.removeFromRight (gap);
        }
        else
            secondaryButton.setBounds ({});
        cancelButton.setBounds (config.cancelLabel.isNotEmpty() ? row.removeFromRight (widthFor (config.cancelLabel)) : juce::Rectangle<int>());
    }

    void paint (juce::Graphics& g) override
    {
        paintFrame (g, getLocalBounds(), theme::colourOf (theme::colour::surfaceRaised), theme::colourOf (theme::colour::borderSubtle), 8.0f, 1.0f);
        auto area = reducedFloored (getLocalBounds(), padding);
        theme::drawText (g, theme::text::title, config.title, area.removeFromTop (22), theme::colourOf (theme::colour::textPrimary), juce::Justification::centredLeft);
        area.removeFromTop (gap);
        // Removes the same bands as preferredHeight, so the message area matches what was
        // measured.
        area.removeFromBottom (buttonHeight + messageGap);
        if (config.checkboxLabel.isNotEmpty())
            area.removeFromBottom (buttonHeight + gap);
        // The message never takes more than its five-line height of 110 px.
        auto message = area.withHeight (std::min (area.getHeight(), maximumMessageHeight));

        if (config.kind == 1)
        {
            // The 22 px column holds the warning sign, and the text starts to its right. This is
            // the same 22 that preferredHeight subtracts.
            const auto column = message.removeFromLeft (std::min (message.getWidth(), 22));
            const float cx = static_cast<float> (column.getX()) + static_cast<float> (column.getWidth()) * 0.5f;
            // The sign is centred 11 px down, the middle of a 22 px first line. The triangle is 14
            // px tall and about 15 px wide.
            const float cy = static_cast<float> (message.getY()) + 11.0f;
            juce::Path triangle;
            triangle.addTriangle (cx, cy - 7.0f, cx + 7.7f, cy + 7.0f, cx - 7.7f, cy + 7.0f);
            g.setColour (theme::colourOf (theme::colour::semanticWarn));
            g.fillPath (triangle);
            // The mark in whichever of the surface and the text colour stands out more on the sign.
            const auto warn = theme::colourOf (theme::colour::semanticWarn);
            const auto contrast = [&warn] (juce::Colour c) { return theme::contrastRatio (c, warn); };
            const auto surface = theme::colourOf (theme::colour::surfaceRaised), text = theme::colourOf (theme::colour::textPrimary);
            // Whichever of the surface colour and the text colour has the higher contrast against
            // the warning colour is used. A tie goes to the surface colour.
            g.setColour (contrast (surface) >= contrast (text) ? surface : text);
            // Drawn as a mark, not a glyph: its bar and dot.
            g.fillRoundedRectangle (cx - 0.9f, cy - 4.0f, 1.8f, 4.6f, 0.9f);
            g.fillEllipse (cx - 0.9f, cy + 1.6f, 1.8f, 1.8f);
        }

        g.setColour (theme::colourOf (theme::colour::textPrimary));
        g.setFont (theme::fontFor (theme::text::body));
        // The same five lines and 1.0 scale as the measurement in preferredHeight.
        g.drawFittedText (config.message, message, juce::Justification::topLeft, 5, 1.0f);
    }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        // Assistive technology reads the title and message. Its press runs the confirm path and
        // its cancel runs the cancel path, under the same one-shot rule.
        return dialog_detail::makeAccessibilityHandler (
            *this, [this] { return config.title; }, [this] { return config.message; }, [this] { confirmPath(); }, [this] { cancelPath(); });
    }

    // A notice (no cancel button) is answered with its one button.
    juce::Component& getCancelButton() noexcept { return cancelButton.isVisible() ? cancelButton : confirmButton; }
    const ConfirmDialog::Config& getConfig() const noexcept { return config; }

    // Set by the owner right after the panel is made. While it is null, finish only runs the
    // callback.
    FloatingPanel* panel = nullptr;

private:
    // Each text field is reduced to one paragraph by oneParagraph. onCheckbox and the other fields
    // pass through unchanged.
    static ConfirmDialog::Config flattened (ConfirmDialog::Config c)
    {
        for (auto* text : { &c.title, &c.message, &c.confirmLabel, &c.secondaryLabel, &c.cancelLabel, &c.checkboxLabel })
            *text = oneParagraph (*text);
        return c;
    }

    // The callback is a parameter held on the stack, so it outlives the dismissal that deletes
    // this content. It runs only after the dialog is gone.
    void finish (std::function<void()> callback)
    {
        if (panel != nullptr)
            panel->dismiss(); // deletes this content
        if (callback)
            callback();
    }

    ConfirmDialog::Config config;
    std::function<void()> onConfirm, onCancel, onSecondary;
    ConfirmChipButton confirmButton, secondaryButton, cancelButton;
    DialogCheckbox checkbox;
    bool closing = false;
};

// Owns the content and the panel for one shown dialog. It is registered through its base in the
// list that getNumOpen counts.
class ConfirmDialogOwner : public dialog_detail::Owner
{
public:
    ConfirmDialogOwner (ConfirmDialog::Config config, std::function<void()> onConfirm, std::function<void()> onCancel,
                        std::function<void()> onSecondary)
        : dialog_detail::Owner (openConfirmDialogs()),
          content (std::make_unique<ConfirmDialogContent> (std::move (config), std::move (onConfirm), std::move (onCancel), std::move (onSecondary)))
    {
        // The panel is 420 px wide, as tall as the content measures for that width, and given a
        // fixed name.
        makePanel (*content, dialogWidth, ConfirmDialogContent::preferredHeight (content->getConfig(), dialogWidth), "Confirmation dialog");
        content->panel = panel.get();
    }

    ~ConfirmDialogOwner() override { dropPanel(); }

    void open (juce::Component& parent)
    {
        // Focus starts on cancel, or on confirm when the dialog is a notice, so a stray Return or
        // Space does not pick the destructive choice unless it is the only one.
        panel->setFocusTarget (&content->getCancelButton());
        // The lambda is called when the panel closes itself. It hands back the cancel callback, or
        // nothing if a button path is already running.
        showOver (parent, [this] { return content->takeCancelForDismissal(); });
    }

private:
    std::unique_ptr<ConfirmDialogContent> content;
};
} // namespace

void ConfirmDialog::show (juce::Component& parent, Config config, std::function<void()> onConfirm, std::function<void()> onCancel,
                          std::function<void()> onSecondary)
{
    // The pointer is not kept here. show returns as soon as the dialog is open.
    auto* owner = new ConfirmDialogOwner (std::move (config), std::move (onConfirm), std::move (onCancel), std::move (onSecondary));
    owner->open (parent);
}

// The size of the shared list of open confirmation owners.
int ConfirmDialog::getNumOpen() { return static_cast<int> (openConfirmDialogs().size()); }
} // namespace vimbrel::widgets
