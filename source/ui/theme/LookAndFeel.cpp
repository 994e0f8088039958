// Draws JUCE's stock buttons, combo boxes, labels, menus and alerts in the product's fonts and palette colours.
#include "ui/theme/LookAndFeel.h"
#include "ui/theme/Palette.h"
#include "ui/theme/TextStyles.h"

#include "vimbrel/theme/SurfacePainter.h"
#include "vimbrel/widgets/ContentDialog.h"

namespace selvane::ui
{
namespace
{
// These are text-style indices for fontForTextStyle. This one is for text buttons; the next serves
// alerts, menus and file rows; then combo box and slider-popup values; then alert titles.
constexpr int kButtonTextStyle = 13;
constexpr int kPopupTextStyle = 4;
constexpr int kValueTextStyle = 6;
constexpr int kTitleTextStyle = 1;

// Small buttons shrink their text so it keeps 4 px above and below, down to 8 px.
constexpr int kSmallButtonHeight = 20;
// With the 8 px taken off the height, any button under 16 px high gets 8 px text.
constexpr float kSmallestButtonFont = 8.0f;

constexpr float kButtonTextInset = 8.0f;

constexpr float kDisabledWellAlpha = 0.24f;
// One blend strength serves both the scheme's highlightedFill and PopupMenu's highlighted
// background, so highlighted rows match wherever they are drawn.
constexpr float kMenuHighlightAlpha = 0.22f;

// JUCE's stock parts read the look-and-feel's scheme: made from the palette, none of them keeps
// JUCE's own colours.
juce::LookAndFeel_V4::ColourScheme paletteScheme()
{
    using Ui = juce::LookAndFeel_V4::ColourScheme::UIColour;
    // JUCE's dark scheme is only the starting object that the palette entries below overwrite.
    juce::LookAndFeel_V4::ColourScheme scheme = juce::LookAndFeel_V4::getDarkColourScheme();
    scheme.setUIColour (Ui::windowBackground, palette[token::bgSurface]);
    scheme.setUIColour (Ui::widgetBackground, palette[token::bgSurface2]);
    scheme.setUIColour (Ui::menuBackground, palette[token::bgSurface]);
    scheme.setUIColour (Ui::outline, palette[token::borderHair]);
    scheme.setUIColour (Ui::defaultText, palette[token::textPrimary]);
    scheme.setUIColour (Ui::defaultFill, palette[token::accentPrimary]);
    scheme.setUIColour (Ui::highlightedText, palette[token::textPrimary]);
    // The accent at 0.22 alpha is composited over bgSurface2 to give an opaque highlight colour
    // rather than a translucent one.
    scheme.setUIColour (Ui::highlightedFill, palette[token::bgSurface2].overlaidWith (palette[token::accentPrimary].withAlpha (kMenuHighlightAlpha)));
    scheme.setUIColour (Ui::menuText, palette[token::textPrimary]);
    return scheme;
}

// Builds the file-browser icons: a filled path with a 1 px stroke in its own colour.
std::unique_ptr<juce::Drawable> iconOf (const juce::Path& outline, juce::Colour fill, juce::Colour stroke)
{
    auto icon = std::make_unique<juce::DrawablePath>();
    icon->setPath (outline);
    icon->setFill (fill);
    icon->setStrokeFill (stroke);
    icon->setStrokeType (juce::PathStrokeType (1.0f));
    return icon;
}
} // namespace

// The base class needs a scheme to be built. followPalette replaces it at once, so a new instance
// already matches the palette.
LookAndFeel::LookAndFeel() : juce::LookAndFeel_V4 (juce::LookAndFeel_V4::getDarkColourScheme()) { followPalette(); }

// Colours and icons are copied from the palette at the moment of the call. After the palette
// changes, this has to run again for this look-and-feel to follow.
void LookAndFeel::followPalette()
{
    setColourScheme (paletteScheme());
    {
        juce::Path folder;
        // The folder is a 20 x 13 body at y = 3, with an 8 x 4 tab overlapping its top-left
        // corner.
        folder.addRoundedRectangle (0.0f, 3.0f, 20.0f, 13.0f, 1.5f);
        folder.addRoundedRectangle (0.0f, 1.0f, 8.0f, 4.0f, 1.0f);
        folderIcon = iconOf (folder, palette[token::accentPrimary].withAlpha (0.35f), palette[token::accentPrimary]);
        juce::Path page;
        // The page is 14 x 18, with the top-right corner cut diagonally from (10, 0) to (14, 4).
        page.startNewSubPath (0.0f, 0.0f);
        page.lineTo (10.0f, 0.0f);
        page.lineTo (14.0f, 4.0f);
        page.lineTo (14.0f, 18.0f);
        page.lineTo (0.0f, 18.0f);
        page.closeSubPath();
        documentIcon = iconOf (page, palette[token::bgSurface2], palette[token::textSecondary]);
    }
    // Menus open as windows of their own over the editor: opaque colours, so the window can be.
    const auto menuBackground = palette[token::bgSurface];
    setColour (juce::PopupMenu::backgroundColourId, menuBackground);
    setColour (juce::PopupMenu::textColourId, palette[token::textPrimary]);
    setColour (juce::PopupMenu::headerTextColourId, palette[token::textSecondary]);
    // This is the same accent blend as the scheme's highlightedFill, laid over the menu background
    // instead of bgSurface2.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, menuBackground.overlaidWith (palette[token::accentPrimary].withAlpha (kMenuHighlightAlpha)));
    setColour (juce::PopupMenu::highlightedTextColourId, palette[token::textPrimary]);
    // Tooltips look like menus: readable on light themes too.
    setColour (juce::TooltipWindow::backgroundColourId, menuBackground);
    setColour (juce::TooltipWindow::textColourId, palette[token::textPrimary]);
    setColour (juce::TooltipWindow::outlineColourId, palette[token::borderHair]);
    // A combo box hands this to its text label whenever it is re-parented: the colour that the
    // theme walk gives captions.
    setColour (juce::ComboBox::textColourId, palette[token::textSecondary]);
}

// The colour JUCE passes in is ignored. The surface comes only from the button's state and its
// variant, which is `command` unless the button carries another.
void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    vimbrel::theme::SurfaceState state;
    state.variant = vimbrel::theme::surfaceVariantOf (button, vimbrel::theme::variant::command);
    state.hovered = shouldDrawButtonAsHighlighted;
    state.pressed = shouldDrawButtonAsDown;
    state.on = button.getToggleState();
    // Passing false counts only focus on the button itself, not on a child of it.
    state.focused = button.hasKeyboardFocus (false);
    state.enabled = button.isEnabled();
    vimbrel::theme::paintControlSurface (g, button.getLocalBounds().toFloat(), state);
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    auto font = fontForTextStyle (kButtonTextStyle);
    // An 18 px button gets 10 px text and a 14 px button gets 8 px. Buttons 20 px or taller keep
    // the style's own height.
    if (buttonHeight < kSmallButtonHeight)
        font.setHeight (juce::jmax (kSmallestButtonFont, static_cast<float> (buttonHeight) - 8.0f));
    return font;
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted, bool)
{
    // Disabled takes precedence; otherwise hover or toggled-on gives the control text colour, and
    // the resting state is secondary text.
    const auto colour = ! button.isEnabled()                                           ? palette[token::textDisabled]
                        : (shouldDrawButtonAsHighlighted || button.getToggleState()) ? palette[token::controlText]
                                                                                      : palette[token::textSecondary];
    g.setColour (colour);
    g.setFont (getTextButtonFont (button, button.getHeight()));
    const auto bounds = button.getLocalBounds().toFloat();
    // The text keeps 8 px clear on each side. Buttons narrower than 16 px get a width of 0 rather
    // than a negative one.
    const juce::Rectangle<float> area (bounds.getX() + kButtonTextInset, bounds.getY(),
                                       juce::jmax (0.0f, bounds.getWidth() - 2.0f * kButtonTextInset), bounds.getHeight());
    const auto text = vimbrel::widgets::isTextAsIs (button) ? button.getButtonText() : button.getButtonText().toUpperCase();
    // The text is kept to one line, so drawFittedText squeezes or shortens any text that is too
    // long.
    g.drawFittedText (text, area.toNearestInt(), juce::Justification::centred, 1);
}

juce::Font LookAndFeel::getAlertWindowTitleFont() { return fontForTextStyle (kTitleTextStyle); }
juce::Font LookAndFeel::getAlertWindowMessageFont() { return fontForTextStyle (kPopupTextStyle); }
juce::Font LookAndFeel::getAlertWindowFont() { return fontForTextStyle (kPopupTextStyle); }
juce::Font LookAndFeel::getPopupMenuFont() { return fontForTextStyle (kPopupTextStyle); }

juce::Path LookAndFeel::getTickShape (float height)
{
    // Menus scale the tick to fill the row's whole height: a margin inside the shape (two bare
    // points, which draw nothing) keeps it the size of the text beside it.
    auto tick = juce::LookAndFeel_V4::getTickShape (height);
    const auto b = tick.getBounds();
    // These two bare points stretch the bounds by 35% of the tick on each side, to 1.7 times its
    // size. Scaled to a row, the tick fills about 59% of it.
    tick.startNewSubPath (b.getX() - 0.35f * b.getWidth(), b.getY() - 0.35f * b.getHeight());
    tick.startNewSubPath (b.getRight() + 0.35f * b.getWidth(), b.getBottom() + 0.35f * b.getHeight());
    return tick;
}

void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // The background goes through findColour, so an override of backgroundColourId on this
    // look-and-feel is used. A 1 px hairline border goes on top.
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
    g.setColour (palette[token::borderHair]);
    g.drawRect (0, 0, width, height);
}

juce::Component* LookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    // A menu kept inside the window ignores the display scale, which the editor applies as a
    // transform below the window: it opens in the outermost scaled component that holds its
    // target instead, so that it is as large as the control it drops from.
    auto* parent = options.getParentComponent();
    auto* target = options.getTargetComponent();
    // With no parent, no target, or a target outside the parent, the parent is returned as it is,
    // which may be null.
    if (parent == nullptr || target == nullptr || ! parent->isParentOf (target))
        return parent;
    juce::Component* scaled = nullptr;
    // The walk climbs from the target up to the parent, leaving the parent out. Each transformed
    // ancestor overwrites `scaled`, so the outermost one below the parent wins.
    for (auto* c = target; c != parent; c = c->getParentComponent())
        if (c->isTransformed())
            scaled = c;
    return scaled != nullptr ? scaled : parent;
}

void LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int, juce::ComboBox& box)
{
    const bool enabled = box.isEnabled();
    vimbrel::theme::SurfaceState state;
    // The box's surface uses the `choice` variant unless the box carries another. Hover is read
    // from the box itself, not from its children.
    state.variant = vimbrel::theme::surfaceVariantOf (box, vimbrel::theme::variant::choice);
    state.hovered = box.isMouseOver (false);
    state.pressed = isButtonDown;
    state.focused = box.hasKeyboardFocus (false);
    state.enabled = enabled;
    const auto w = static_cast<float> (width), h = static_cast<float> (height);
    vimbrel::theme::paintControlSurface (g, { 0.0f, 0.0f, w, h }, state);

    const bool compact = vimbrel::theme::isCompactChoice (box);
    // The arrow zone sits against the right edge: 20 px wide for compact boxes, 30 px otherwise.
    const float zoneWidth = compact ? 20.0f : 30.0f;
    const float x = w - zoneWidth;

    g.setColour (palette[token::dropdownBgActive].withAlpha (enabled ? 0.72f : kDisabledWellAlpha));
    // The well is inset 1 px on every side inside the zone, and shrinks to 0 rather than going
    // negative for tiny boxes.
    g.fillRoundedRectangle (x + 1.0f, 1.0f, juce::jmax (zoneWidth - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f), 2.0f);

    g.setColour (palette[token::dropdownBorder].withAlpha (enabled ? 0.82f : kDisabledWellAlpha));
    // A 24 px box gets a 14 px divider starting at y = 5. Boxes 10 px high or less get none.
    const float dividerHeight = juce::jmax (h - 2.0f, 0.0f) - 8.0f;
    if (dividerHeight > 0.0f)
        g.fillRect (x + 1.0f, 5.0f, 1.0f, dividerHeight);

    // The chevron is 8 px wide and 4 px tall, centred 9 or 15 px in from the right edge.
    const float cx = compact ? w - 9.0f : w - 15.0f, cy = h / 2.0f;
    juce::Path chevron;
    chevron.startNewSubPath (cx - 4.0f, cy - 2.0f);
    chevron.lineTo (cx, cy + 2.0f);
    chevron.lineTo (cx + 4.0f, cy - 2.0f);
    g.setColour (enabled ? palette[token::dropdownMark] : palette[token::textDisabled]);
    g.strokePath (chevron, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox&) { return fontForTextStyle (kValueTextStyle); }

void LookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The text ends before the arrow's zone (20 or 30 px wide), never against it.
    if (vimbrel::theme::isCompactChoice (box))
        label.setBounds (5, 1, box.getWidth() - 26, box.getHeight() - 2);
    else
        label.setBounds (8, 1, box.getWidth() - 44, box.getHeight() - 2);
    // The font and justification are set on every layout pass, so the label follows the box's own
    // justification.
    label.setFont (fontForTextStyle (kValueTextStyle));
    label.setJustificationType (box.getJustificationType());
}

void LookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // The background is filled even while the label is being edited.
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    if (! label.isBeingEdited())
    {
        // A disabled label draws both its text and its outline at half alpha.
        const float alpha = label.isEnabled() ? 1.0f : 0.5f;
        const auto font = getLabelFont (label);
        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);
        const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        // The line count is how many font heights fit in the area, but never fewer than 1. A 40 px
        // area with 13 px text allows 3 lines.
        const int lines = juce::jmax (1, static_cast<int> (std::floor (static_cast<float> (area.getHeight()) / font.getHeight())));
        // Paths, file and device names and versions read as they are; the product's own labels in capitals.
        const auto text = vimbrel::widgets::isTextAsIs (label) ? label.getText() : label.getText().toUpperCase();
        // Only a label that is the text of a ComboBox takes the one-line path.
        if (dynamic_cast<juce::ComboBox*> (label.getParentComponent()) != nullptr)
        {
            // A box's choice reads on one line: squeezed a little, then cut short with an ellipsis.
            // A "CARD · CONTROL" name too long for its box shows the control alone, the part that
            // tells routes apart (the tooltip and the list still name the card).
            const juce::String separator (juce::CharPointer_UTF8 (" \xc2\xb7 "));
            auto shown = text;
            const float squeeze = label.getMinimumHorizontalScale() > 0.0f ? label.getMinimumHorizontalScale()
                                                                              : juce::Font::getDefaultMinimumHorizontalScaleFactor();
            // `room` is the widest text that squeezing can still fit. A 100 px area at a 0.7 scale
            // fits about 143 px of text.
            const float room = static_cast<float> (area.getWidth()) / squeeze;
            // The text is cut only when it overflows `room` and holds the separator. The last
            // separator is used, so "A · B · C" becomes "C".
            if (font.getStringWidthFloat (shown) > room && shown.contains (separator))
                shown = shown.fromLastOccurrenceOf (separator, false, false);
            // The label's horizontal alignment is kept, but the text is always centred vertically.
            g.drawFittedText (shown, area, label.getJustificationType().getOnlyHorizontalFlags() | juce::Justification::verticallyCentred, 1,
                              label.getMinimumHorizontalScale());
        }
        else
            g.drawFittedText (text, area, label.getJustificationType(), lines, label.getMinimumHorizontalScale());
        // This colour is for the drawRect below, which runs in every case.
        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds());
}

// Labels keep the font they were given; no text style is applied here.
juce::Font LookAndFeel::getLabelFont (juce::Label& label) { return label.getFont(); }

juce::Font LookAndFeel::getSliderPopupFont (juce::Slider&) { return fontForTextStyle (kValueTextStyle); }
} // namespace selvane::ui

namespace selvane::ui
{
void LookAndFeel::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File&, const juce::String& filename,
                                      juce::Image*, const juce::String&, const juce::String&, bool isDirectory, bool isItemSelected, int,
                                      juce::DirectoryContentsDisplayComponent& list)
{
    auto* listComponent = dynamic_cast<juce::Component*> (&list);
    // Colours come from the list component when it is one, otherwise from this look-and-feel.
    const auto colourOf = [&] (int id) { return listComponent != nullptr ? listComponent->findColour (id) : findColour (id); };
    if (isItemSelected)
        g.fillAll (colourOf (juce::DirectoryContentsDisplayComponent::highlightColourId));
    // The icon column is at most 32 px, or the row height plus 8 for short rows. A 20 px row gets
    // a 28 px column.
    const int iconColumn = juce::jmin (32, height + 8);
    // The icon fits the column less 10 px, 3 px in from the top and bottom. It is centred and can
    // only be scaled down, never up.
    if (auto* icon = isDirectory ? getDefaultFolderImage() : getDefaultDocumentFileImage())
        icon->drawWithin (g, juce::Rectangle<float> (6.0f, 3.0f, (float) iconColumn - 10.0f, (float) height - 6.0f),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    g.setColour (colourOf (isItemSelected ? juce::DirectoryContentsDisplayComponent::highlightedTextColourId
                                          : juce::DirectoryContentsDisplayComponent::textColourId));
    g.setFont (fontForTextStyle (kPopupTextStyle));
    // The filename starts after the icon column and stops 4 px before the right edge, on a single
    // line.
    g.drawFittedText (filename, iconColumn, 0, juce::jmax (0, width - iconColumn - 4), height, juce::Justification::centredLeft, 1);
}

// The icons belong to this look-and-feel. followPalette replaces them, which destroys the old
// ones, so these pointers hold only until that next call.
const juce::Drawable* LookAndFeel::getDefaultFolderImage() { return folderIcon.get(); }
const juce::Drawable* LookAndFeel::getDefaultDocumentFileImage() { return documentIcon.get(); }

juce::Button* LookAndFeel::createFileBrowserGoUpButton()
{
    // The button is returned as a raw pointer created with new, and the caller takes ownership of
    // it.
    auto* button = new juce::DrawableButton ("up", juce::DrawableButton::ImageOnButtonBackground);
    juce::Path arrow;
    // The arrow points up from (50, 100) to (50, 0) in a 100-unit box, with a 40-unit shaft and a
    // head 100 wide and 50 long. The button scales it to fit.
    arrow.addArrow ({ 50.0f, 100.0f, 50.0f, 0.0f }, 40.0f, 100.0f, 50.0f);
    juce::DrawablePath image;
    image.setFill (palette[token::textSecondary]);
    image.setPath (arrow);
    // The DrawableButton keeps its own copy of the image, so the local DrawablePath can go out of
    // scope.
    button->setImages (&image);
    button->setTooltip ("Up one folder");
    return button;
}
} // namespace selvane::ui
