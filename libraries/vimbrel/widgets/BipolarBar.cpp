/*
 * A horizontal bar for a signed amount from -1 to 1: the fill grows left or right from a centre
 * tick, and an optional percent readout sits to the right of the track. Drags, wheel, arrow keys,
 * double-clicks and typed entries all go through applyValue, which fires onValueChange only when
 * the value really moves. Each input is wrapped in a begin/end gesture pair, and gestureOpen keeps
 * those calls balanced. Paint records the readout's hit box in valueBox, so the mouse handlers
 * test against the last painted layout.
 */
#include "vimbrel/widgets/BipolarBar.h"

#include "vimbrel/theme/Theme.h"
#include "vimbrel/theme/Typography.h"
#include "vimbrel/widgets/FloatCompare.h"
#include "vimbrel/widgets/InlineValueEditor.h"
#include "vimbrel/widgets/PrimaryButton.h"
#include "vimbrel/widgets/ValueEntry.h"

#include <cmath>

namespace vimbrel::widgets
{
namespace
{
namespace role = theme::colour;

// Rounds to the nearest whole percent: 0.254 gives 25 and -0.004 gives 0.
int wholePercent (float value) { return juce::roundToInt (value * 100.0f); }
} // namespace

BipolarBar::BipolarBar()
{
    setSize (304, 44);
    setTitle ("Bipolar amount");
    setTooltip ("Adjust signed amount.");
}

BipolarBar::~BipolarBar()
{
    editor.reset();
    // A bar deleted mid-drag (its editor window closing) still ends the owner's gesture.
    endGesture();
}

juce::String BipolarBar::readoutText (float v)
{
    // The zero case keeps a rounded-away value from reading "+0%"; otherwise 0.25 reads "+25%" and
    // -0.5 reads "-50%".
    const auto n = wholePercent (finiteOr (v));
    return n == 0 ? juce::String ("0%") : juce::String::formatted ("%+d%%", n);
}

void BipolarBar::setValue (float v)
{
    // Sets the value from outside (the owner mirroring its parameter): no callback and no gesture,
    // unlike applyValue.
    value = juce::jlimit (-1.0f, 1.0f, finiteOr (v));
    repaint();
}

void BipolarBar::showStateForPicture (bool isHovered, bool isDragging, bool isFocused)
{
    hovered = isHovered;
    pictureDragging = isDragging;
    pictureFocused = isFocused;
    repaint();
}

void BipolarBar::setTrackWidth (int width)
{
    trackWidth = juce::jmax (1, width);
    repaint();
}

void BipolarBar::setShowValue (bool show)
{
    showValue = show;
    repaint();
}

void BipolarBar::setFillColour (juce::Colour colour)
{
    fillColour = colour;
    repaint();
}

void BipolarBar::setInteractive (bool on)
{
    if (on == interactive)
        return;
    interactive = on;
    // The cursor and keyboard focus follow the mode; mouseMove refines the cursor over the
    // readout.
    setMouseCursor (on ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);
    setWantsKeyboardFocus (on);
}

void BipolarBar::applyValue (float v)
{
    const auto clamped = juce::jlimit (-1.0f, 1.0f, finiteOr (v));
    // Repeats within float tolerance are dropped, so a drag that holds still does not call the
    // owner again.
    if (vimbrel::approximatelyEqual (clamped, value))
        return;
    value = clamped;
    repaint();
    // The callback is copied first, so the call still runs if it replaces onValueChange or deletes
    // the bar.
    if (auto callback = onValueChange)
        callback (value);
}

void BipolarBar::beginGesture()
{
    // Closes any gesture still open, so the owner never sees two begins without an end.
    endGesture();
    gestureOpen = true;
    if (auto callback = onGestureBegin)
        callback();
}

void BipolarBar::endGesture()
{
    if (! gestureOpen)
        return;
    gestureOpen = false;
    if (auto callback = onGestureEnd)
        callback();
}

void BipolarBar::applyAsGesture (float v)
{
    // Each owner callback may delete the bar, so each later step checks the pointer first.
    juce::Component::SafePointer<BipolarBar> weak (this);
    beginGesture();
    if (weak != nullptr)
        applyValue (v);
    if (weak != nullptr)
        endGesture();
}

float BipolarBar::valueAt (float x) const noexcept
{
    const auto half = (float) trackWidth / 2.0f;
    if (! (half > 0.0f))
        return 0.0f;
    // Maps x across the track to -1..1 around its middle: with a 304 px track, half is 152 and x =
    // 228 gives (228 - 152) / 152 = 0.5; points past either end clamp.
    return juce::jlimit (-1.0f, 1.0f, (x - half) / half);
}

// valueBox is set in paint, so before the first paint, or with the readout hidden, no point is on
// it.
bool BipolarBar::isOnValueBox (juce::Point<int> p) const noexcept { return showValue && ! valueBox.isEmpty() && valueBox.contains (p); }

//==============================================================================
void BipolarBar::mouseMove (const juce::MouseEvent& e)
{
    if (! interactive)
        return;
    setMouseCursor (isOnValueBox (e.getPosition()) ? juce::MouseCursor::IBeamCursor : juce::MouseCursor::LeftRightResizeCursor);
}

void BipolarBar::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void BipolarBar::mouseExit (const juce::MouseEvent&)
{
    // Only hover: JUCE sends an exit while the button is still down when a modal component
    // opens mid-drag, and the gesture must still end at the mouse-up.
    hovered = false;
    repaint();
}

void BipolarBar::mouseDown (const juce::MouseEvent& e)
{
    // A press on the readout belongs to its double-click: it moves nothing. Nor does a
    // right-click (the bar has no menu) or a middle click.
    if (! interactive || isOnValueBox (e.getPosition()) || ! isPrimaryPress (e))
        return;
    dragging = true;
    dragPointer.begin (e.position);
    juce::Component::SafePointer<BipolarBar> weak (this);
    beginGesture();
    // The gesture's begin callback may delete the bar; the first value is applied only if it
    // survives.
    if (weak != nullptr)
        applyValue (valueAt (e.getPosition().x));
}

void BipolarBar::mouseDrag (const juce::MouseEvent& e)
{
    // The position comes through dragPointer rather than straight from the event.
    if (interactive && dragging)
        applyValue (valueAt (dragPointer.follow (e).x));
}

void BipolarBar::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;
    dragging = false;
    endGesture();
    repaint();
}

void BipolarBar::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! interactive)
    {
        // A bar that is only a display hands the wheel to the base component rather than using it.
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }
    const auto step = wheel.isReversed ? -0.02f : 0.02f;
    // Each wheel step is its own gesture: a deltaY of 0.1 moves 0.02 * 0.1 * 5 = 0.01 (one
    // percent), with the sign flipped for reversed wheels.
    applyAsGesture (value + step * wheel.deltaY * 5.0f);
}

bool BipolarBar::keyPressed (const juce::KeyPress& key)
{
    if (! interactive)
        return false;
    // Arrow keys move two percent per press; Return and Space reset to zero.
    if (key == juce::KeyPress::leftKey || key == juce::KeyPress::downKey)
        applyAsGesture (value - 0.02f);
    else if (key == juce::KeyPress::rightKey || key == juce::KeyPress::upKey)
        applyAsGesture (value + 0.02f);
    else if (key == juce::KeyPress::returnKey || key == juce::KeyPress::spaceKey)
        applyAsGesture (0.0f);
    else
        return false;
    return true;
}

void BipolarBar::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! interactive || ! isPrimaryPress (e))
        return;
    if (! isOnValueBox (e.getPosition()))
    {
        // A double-click on the track resets to zero; only one on the readout opens the editor.
        applyAsGesture (0.0f);
        return;
    }
    inline_value_editor::Config config;
    const auto n = wholePercent (value);
    // The editor shows the signed percent without its '%' sign, for example "+25".
    config.text = n == 0 ? juce::String ("0") : juce::String::formatted ("%+d", n);
    config.font = theme::fontFor (theme::text::value);
    config.justification = juce::Justification::centredLeft;
    config.border = { 1, 8, 1, 8 };
    config.onCommit = [this] (const juce::String& text) {
        // Typed text is read as a percent within -100..100 and scaled back to -1..1. The editor is
        // dropped before the value is applied, because applying may call back into the owner.
        const auto parsed = value_entry::parseTyped (text, {}, -100.0, 100.0);
        editor.reset();
        if (parsed)
            applyAsGesture ((float) *parsed * 0.01f);
        repaint();
    };
    config.onCancel = [this] {
        editor.reset();
        repaint();
    };
    editor.reset();
    editor = inline_value_editor::begin (*this, valueBox, std::move (config));
}

void BipolarBar::focusGained (FocusChangeType) { repaint(); }
void BipolarBar::focusLost (FocusChangeType) { repaint(); }

//==============================================================================
void BipolarBar::paint (juce::Graphics& g)
{
    const auto& theme = theme::currentTheme();
    const auto bounds = getLocalBounds().toFloat();
    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const auto t = juce::jmin (w, (float) trackWidth);
    // The track is 8 px tall, centred vertically, and no wider than the component; whatever width
    // is left goes to the readout.
    const juce::Rectangle<float> track (x, y + (h - 8.0f) / 2.0f, t, 8.0f);
    const auto rest = w - t;

    g.setColour (theme.colour (role::borderSubtle));
    g.fillRoundedRectangle (track, 2.0f);

    const bool focused = hasKeyboardFocus (false) || pictureFocused;
    if (interactive && (hovered || dragging || pictureDragging || focused))
    {
        g.setColour (focused ? theme.colour (role::borderFocus) : theme.colour (role::textMuted));
        g.drawRoundedRectangle ({ track.getX() - 2.0f, track.getY() - 2.0f, juce::jmax (0.0f, t + 4.0f), 12.0f }, 2.0f, focused ? 2.0f : 1.0f);
    }

    const auto c = x + t / 2.0f;
    // The fill starts at the track's centre: with t = 304 and value -0.5, it is 76 px wide and
    // ends at the centre.
    const auto fillWidth = std::abs (value) * t / 2.0f;
    // A transparent fill colour means the theme's display accent is used.
    g.setColour (fillColour.isTransparent() ? theme.colour (role::accentDisplay) : fillColour);
    g.fillRoundedRectangle ({ value >= 0.0f ? c : c - fillWidth, track.getY(), fillWidth, 8.0f }, 2.0f);

    g.setColour (theme.colour (role::textMuted));
    g.fillRect (juce::Rectangle<float> (c - 0.5f, y + h / 2.0f - 11.0f, 1.0f, 22.0f));

    if (! showValue)
    {
        valueBox = {};
        return;
    }
    const auto gap = juce::jmin (rest, 8.0f);
    // The readout starts up to 8 px after the track and is at most 44 px wide; with no room left
    // its width is 0.
    const juce::Rectangle<int> readout (juce::roundToInt (x + t + gap), juce::roundToInt (y), juce::roundToInt (juce::jmax (0.0f, juce::jmin (rest - gap, 44.0f))),
                                        juce::roundToInt (h));
    // The hit box is 2 px larger than the drawn readout so a double-click near its edge still
    // opens the editor.
    valueBox = readout.expanded (2);
    valueBox.setSize (juce::jmax (0, valueBox.getWidth()), juce::jmax (0, valueBox.getHeight()));
    theme::drawText (g, theme::text::value, readoutText (value), readout, theme.colour (role::textPrimary), juce::Justification::centredLeft);
}
} // namespace vimbrel::widgets
