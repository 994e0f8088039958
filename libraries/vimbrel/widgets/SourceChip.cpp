/*
 * Implements a focusable chip for one modulation source. It either starts a drag-and-drop that
 * carries its source id, or runs the activation callback on a click without movement, on Return or
 * Space, or on an accessibility press or show-menu action. A press arms at most one drag:
 * mouseDrag calls the drag-start callback with the id and colour, then hands a padded picture of
 * the chip to the enclosing drag container, and mouseUp (or the destructor, if the chip goes
 * first) reports the end. Callbacks may delete the chip, so each runs from a copy, and the mouse
 * handlers check a SafePointer before touching members again. The hover, press, drag and focus
 * flags feed paint, which draws the themed surface, an optional grip column, the source dot and
 * the label.
 */
#include "vimbrel/widgets/SourceChip.h"
#include "vimbrel/widgets/DragCursor.h"

#include "vimbrel/theme/SurfacePainter.h"
#include "vimbrel/theme/Theme.h"
#include "vimbrel/theme/Typography.h"

#include <cmath>

namespace vimbrel::widgets
{
namespace
{
namespace role = theme::colour;
}

// The chip starts draggable, so it shows the drag cursor. The help text is built here and again by
// each setter that changes its inputs.
SourceChip::SourceChip (const juce::String& id, const juce::String& text) : sourceId (id), label (text)
{
    setSize (156, 44);
    setWantsKeyboardFocus (true);
    setMouseCursor (dragCursor());
    setTitle (label);
    refreshHelpText();
}

SourceChip::~SourceChip()
{
    // Destinations stay lit until the drag ends: a chip deleted mid-drag still ends it.
    if (dragging)
    {
        dragging = false;
        if (auto end = onDragEnd)
            end();
    }
}

void SourceChip::setOnActivate (std::function<void()> callback) { onActivate = std::move (callback); }

void SourceChip::setDragCallbacks (std::function<void (const juce::String&, juce::Colour)> start, std::function<void()> end)
{
    onDragStart = std::move (start);
    onDragEnd = std::move (end);
}

// Replaces everything the chip shows at once and keeps the draggable and compact settings. Unlike
// the single-flag setters, it repaints even when nothing changed.
void SourceChip::setSource (const juce::String& id, const juce::String& text, const juce::String& desc, juce::Colour c, bool isInactive)
{
    sourceId = id;
    label = text;
    description = desc;
    colour = c;
    inactive = isInactive;
    setTitle (label);
    refreshHelpText();
    repaint();
}

// A chip that is not draggable uses the pointing-hand cursor and a help text that only offers to
// choose a source.
void SourceChip::setDraggable (bool on)
{
    if (on == draggable)
        return;
    draggable = on;
    setMouseCursor (on ? dragCursor() : juce::MouseCursor::PointingHandCursor);
    refreshHelpText();
    repaint();
}

void SourceChip::setCompact (bool on)
{
    if (on == compact)
        return;
    compact = on;
    repaint();
}

void SourceChip::setInactive (bool on)
{
    if (on == inactive)
        return;
    inactive = on;
    repaint();
}

// These are the flags paint reads; the next real mouse event overwrites hovered, pressed and
// dragging, while pictureFocused is combined with the real keyboard focus.
void SourceChip::showStateForPicture (bool h, bool p, bool d, bool f)
{
    pictureFocused = f;
    hovered = h;
    pressed = p;
    dragging = d;
    repaint();
}

void SourceChip::refreshHelpText()
{
    const juce::String hint = draggable ? "Drag to a destination, or press Return to choose a modulation destination."
                                        : "Choose a modulation source.";
    // The description wins over the label. For example, label LFO 1 with no description on a
    // draggable chip gives "LFO 1. Drag to a destination, or press Return to choose a modulation
    // destination."; with both empty only the hint remains.
    const auto lead = description.isNotEmpty() ? description : label;
    helpText = lead.isNotEmpty() ? lead + ". " + hint : hint;
    setHelpText (helpText);
}

void SourceChip::activate()
{
    // Runs a copy of the callback, so the callable stays alive even if it replaces onActivate or
    // deletes the chip while running.
    if (auto callback = onActivate)
        callback();
}

//==============================================================================
void SourceChip::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void SourceChip::mouseExit (const juce::MouseEvent&)
{
    hovered = pressed = false;
    repaint();
}

void SourceChip::mouseDown (const juce::MouseEvent&)
{
    // Taking focus lets Return and Space reach keyPressed afterwards; clearing the per-press drag
    // flags lets this press start a new drag.
    grabKeyboardFocus();
    dragging = false;
    dragStartedThisPress = false;
    pressed = true;
    repaint();
}

void SourceChip::mouseDrag (const juce::MouseEvent& e)
{
    // One drag per press: after Escape cancels it, moving on starts no second one.
    if (! draggable || dragStartedThisPress)
        return;
    // Without an enclosing drag container, or while another drag is running, no drag starts and
    // dragStartedThisPress stays false, so a later move in the same press may try again.
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    if (container == nullptr || container->isDragAndDropActive())
        return;
    dragging = true;
    dragStartedThisPress = true;
    // onDragStart may delete the chip, so the pointer is checked before the image is built or any
    // member is read.
    juce::Component::SafePointer<SourceChip> weak (this);
    if (auto start = onDragStart)
        start (sourceId, colour);
    if (weak == nullptr)
        return;
    // The picture trails the pointer below and to the right, clear of the control it is over.
    const auto chipImage = createDragImage();
    // The chip picture is copied into a larger transparent image at (kDragImageGap,
    // kDragImageGap): a 96 by 34 picture with a gap of 20 gives a 116 by 54 image.
    juce::Image image (juce::Image::ARGB, chipImage.getWidth() + kDragImageGap, chipImage.getHeight() + kDragImageGap, true);
    {
        juce::Graphics g (image);
        g.drawImageAt (chipImage, kDragImageGap, kDragImageGap);
    }
    // A zero offset puts the pointer at the image's top-left corner, so the visible chip appears
    // 20 pixels below and right of it; the drag carries sourceId as its description and is not
    // allowed into other windows.
    const juce::Point<int> pointerAtCorner;
    container->startDragging (juce::var (sourceId), this, juce::ScaledImage (image, 1.0), false, &pointerAtCorner, &e.source);
}

void SourceChip::mouseUp (const juce::MouseEvent& e)
{
    // Either callback may delete the chip, so the pointer is checked before the flags are cleared.
    juce::Component::SafePointer<SourceChip> weak (this);
    // A drag that ran reports its end and never activates. A press that moved past the mouse-drag
    // threshold without starting a drag, for example on a non-draggable chip, activates nothing
    // either.
    if (dragging)
    {
        dragging = false;
        if (auto end = onDragEnd)
            end();
    }
    else if (! e.mouseWasDraggedSinceMouseDown())
        activate();
    if (weak == nullptr)
        return;
    dragging = pressed = false;
    repaint();
}

bool SourceChip::keyPressed (const juce::KeyPress& key)
{
    // Only Return and Space are consumed; other keys return false and go on to the parent.
    if (key == juce::KeyPress::returnKey || key == juce::KeyPress::spaceKey)
    {
        activate();
        return true;
    }
    return false;
}

std::unique_ptr<juce::AccessibilityHandler> SourceChip::createAccessibilityHandler()
{
    juce::Component::SafePointer<SourceChip> weak (this);
    const auto act = [weak] {
        if (auto* chip = weak.getComponent())
            chip->activate();
    };
    // The chip is exposed as a button, and both press and show-menu run activate through a
    // SafePointer, so an action arriving after the chip is deleted does nothing.
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::button,
                                                         juce::AccessibilityActions()
                                                             .addAction (juce::AccessibilityActionType::press, act)
                                                             .addAction (juce::AccessibilityActionType::showMenu, act));
}

//==============================================================================
void SourceChip::paintGripDots (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour c)
{
    // Six 3-pixel dots in two columns and three rows, 7 pixels apart. The x offsets -5 and 2 span
    // centre-5 to centre+5, and the y offsets -8.5, -1.5 and 5.5 span centre-8.5 to centre+8.5, so
    // the block is centred on the area.
    g.setColour (c);
    const auto centre = area.getCentre();
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            g.fillEllipse (centre.x - 5.0f + 7.0f * (float) i, centre.y - 8.5f + 7.0f * (float) j, 3.0f, 3.0f);
}

void SourceChip::paint (juce::Graphics& g)
{
    const auto& theme = theme::currentTheme();
    const auto bounds = getLocalBounds().toFloat();
    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();

    theme::SurfaceState state;
    state.hovered = hovered;
    state.pressed = pressed;
    state.focused = hasKeyboardFocus (false) || pictureFocused;
    state.enabled = isEnabled();
    state.inactive = inactive;
    state.draggable = draggable;
    state.dragging = dragging;
    state.variant = theme::variant::statusChip;
    theme::paintControlSurface (g, bounds, state);

    auto contentWidth = w;
    if (draggable)
    {
        // The grip column sits at the right edge, 28 pixels wide (22 when compact) but never wider
        // than the chip, with a divider inset 8 pixels top and bottom that strengthens while
        // hovered or pressed.
        const auto grip = juce::jmin (w, compact ? 22.0f : 28.0f);
        g.setColour (theme.colour (role::borderSubtle).withAlpha (hovered || pressed ? 0.72f : 0.42f));
        g.fillRect (juce::Rectangle<float> (x + w - grip, y + 8.0f, 1.0f, juce::jmax (0.0f, h - 16.0f)));
        const bool active = hovered || pressed || dragging;
        juce::Colour dots;
        // Dots are dim while disabled; while hovered, pressed or dragging they take the source
        // colour (muted text if that colour is transparent); otherwise they are muted.
        if (! isEnabled())
            dots = theme.colour (role::textDisabled).withAlpha (0.38f);
        else if (active)
            dots = (colour.isTransparent() ? theme.colour (role::textMuted) : colour).withAlpha (0.95f);
        else
            dots = theme.colour (role::textMuted).withAlpha (0.72f);
        paintGripDots (g, { x + w - grip, y, grip, h }, dots);
        contentWidth -= grip;
    }

    // A transparent colour is treated like an inactive chip, so a source without a colour still
    // shows a ring.
    const bool hollow = inactive || colour.isTransparent();
    // The source's dot: filled in its colour, or a faint ring while the chip is inactive.
    const auto paintDot = [&] (float left, float top, float diameter) {
        if (hollow)
        {
            g.setColour (theme.colour (role::textMuted).withAlpha (0.4f));
            g.drawEllipse (left + 0.5f, top + 0.5f, diameter - 1.0f, diameter - 1.0f, 1.0f);
        }
        else
        {
            g.setColour (colour);
            g.fillEllipse (left, top, diameter, diameter);
        }
    };
    juce::Rectangle<float> labelArea;
    // In compact mode the dot is 6 pixels, 4 pixels in, and the label starts 10 pixels further
    // right within the width left of the grip. At 156 wide with the grip, c is 156 - 22 - 8 = 126,
    // so the label spans x + 14 to x + 130.
    if (compact)
    {
        paintDot (x + 4.0f, y + h / 2.0f - 3.0f, 6.0f);
        const auto c = juce::jmax (0.0f, contentWidth - 8.0f);
        labelArea = { x + 4.0f + juce::jmin (c, 10.0f), y, c - juce::jmin (c, 10.0f), h };
    }
    else
    {
        // Full size ignores contentWidth and reserves a fixed 36 pixels (24 when not draggable)
        // after a 16-pixel inset. At 156 wide and draggable, a is 104, so the label starts at x +
        // 34 and is 86 wide.
        const auto dotLeft = x + 16.0f;
        paintDot (dotLeft, y + h / 2.0f - 5.0f, 10.0f);
        const auto a = juce::jmax (0.0f, juce::jmax (0.0f, w - 16.0f) - (draggable ? 36.0f : 24.0f));
        labelArea = { dotLeft + juce::jmin (a, 18.0f), y, a - juce::jmin (a, 18.0f), h };
    }
    theme::drawText (g, theme::text::label, label, labelArea.toNearestInt().withY ((int) y).withHeight ((int) h),
                     inactive ? theme.colour (role::textMuted) : theme.colour (role::textPrimary), juce::Justification::centredLeft);
}

juce::Image SourceChip::createDragImage() const
{
    const auto& theme = theme::currentTheme();
    const auto font = theme::fontFor (theme::text::label);
    // Width follows the label: 40 pixels of text gives 96, and very short or very long labels are
    // held between 72 and 148 pixels.
    const auto width = juce::jlimit (72, 148, (int) std::ceil (font.getStringWidthFloat (label)) + 56);
    juce::Image image (juce::Image::ARGB, width, 34, true);
    juce::Graphics g (image);
    // p is the inner width inside a 1-pixel margin on each side; the fill, outline, label and grip
    // are all placed from it, so the picture grows with the label.
    const auto p = (float) juce::jmax (0, width - 2);
    const auto accent = colour.isTransparent() ? theme.colour (role::accentModRing) : colour;

    g.setColour (theme.colour (role::surfaceRaised).withAlpha (0.94f));
    g.fillRoundedRectangle ({ 1.0f, 1.0f, p, 32.0f }, 2.0f);
    g.setColour (accent);
    g.drawRoundedRectangle ({ 1.5f, 1.5f, juce::jmax (0.0f, p - 1.0f), 31.0f }, 2.0f, 1.5f);
    // The 8-pixel dot at y 13 is centred in the 34-pixel height; the label runs from x 23 and
    // stops short of the 22-pixel grip area at the right.
    g.fillEllipse (9.0f, 13.0f, 8.0f, 8.0f);
    theme::drawText (g, theme::text::label, label, { 23, 1, juce::jmax (0, (int) p - 50), 32 }, theme.colour (role::textPrimary),
                     juce::Justification::centredLeft);
    paintGripDots (g, { p - 21.0f, 1.0f, 22.0f, 32.0f }, (colour.isTransparent() ? theme.colour (role::textMuted) : colour).withAlpha (0.95f));
    return image;
}
} // namespace vimbrel::widgets
