/*
 * Implements the shared behaviour of the playing surfaces and the geometry each one draws. A mouse
 * press opens a gesture (`onGestureBegin`), drags send values through `setValue` and
 * `onValueChange`, and the release closes it through `endGesture`, which can first send the value
 * back to 0. Each subclass only maps a pointer height to a value in `valueAtY` and paints its own
 * track above the shared panel, value text and label. Keys change the value directly, with no
 * gesture.
 */
#include "vimbrel/widgets/PerformanceControls.h"
#include "vimbrel/widgets/DragCursor.h"

#include "vimbrel/theme/Theme.h"
#include "vimbrel/theme/Typography.h"
#include "vimbrel/widgets/FloatCompare.h"
#include "vimbrel/widgets/PrimaryButton.h"

#include <cmath>

namespace vimbrel::widgets
{
namespace
{
// An arrow key moves the value by 0.05: 20 presses cross the slider or pad and 40 cross the wheel.
constexpr float keyStep = 0.05f;
// This is the height of the value text band at the top and of the label band at the bottom.
constexpr int textBand = 22;
} // namespace

PerformanceControl::PerformanceControl (juce::String text, float minimumValue, bool springsBack, const juce::String& accessibleTitle)
    : label (std::move (text)), minimum (minimumValue), springBack (springsBack)
{
    setWantsKeyboardFocus (true);
    setTitle (accessibleTitle);
    setHelpText (label);
}

// Deleted in the middle of a drag (the play overlay or the editor closing): the value returns
// to rest and the gesture is closed, so no bend or pressure stays stuck at the receiver.
PerformanceControl::~PerformanceControl()
{
    if (dragging)
        endGesture (springBack);
}

void PerformanceControl::setValue (float newValue, bool notify)
{
    // NaN is how `valueAtY` asks to leave the value alone, so it is dropped before clamping.
    if (std::isnan (newValue))
        return;
    const float clamped = juce::jlimit (minimum, 1.0f, newValue);
    // An unchanged value neither repaints nor notifies, so repeated drag events at the same height
    // send nothing.
    if (vimbrel::approximatelyEqual (clamped, value))
        return;
    value = clamped;
    repaint();
    if (notify && onValueChange)
        onValueChange (value);
}

void PerformanceControl::setLabel (juce::String text)
{
    label = std::move (text);
    setHelpText (label);
    repaint();
}

void PerformanceControl::setValueFormatter (std::function<juce::String (float)> formatter)
{
    valueFormatter = std::move (formatter);
    repaint();
}

juce::String PerformanceControl::getValueText() const
{
    if (valueFormatter)
        return valueFormatter (value);
    // The value is shown in hundredths: 0.374 shows as "37" and -0.5 as "-50". The `>= 1` test
    // keeps a tiny bend that rounds to 0 from showing as "+0".
    const int hundredths = juce::roundToInt (value * 100.0f);
    return (showsPlusSign() && hundredths >= 1 ? "+" : "") + juce::String (hundredths);
}

void PerformanceControl::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void PerformanceControl::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void PerformanceControl::mouseDown (const juce::MouseEvent& e)
{
    // The strip has no menu: a right or middle press plays nothing.
    if (! isPrimaryPress (e))
        return;
    // A second press without a release (another pointer) closes the open gesture first, so
    // begin and end calls always pair up.
    if (dragging)
        endGesture (false);
    // The state changes and `onGestureBegin` come before the first `setValue`, so the receiver
    // sees the gesture open before its first value.
    grabKeyboardFocus();
    dragging = true;
    dragPointer.begin (e.position);
    if (onGestureBegin)
        onGestureBegin();
    setValue (valueAtY (e.position.y), true);
}

void PerformanceControl::mouseDrag (const juce::MouseEvent& e)
{
    // Only a drag that began with a primary press moves the value. The height comes from
    // `dragPointer`'s followed position, not from the raw event.
    if (dragging)
        setValue (valueAtY (dragPointer.follow (e).y), true);
}

void PerformanceControl::mouseUp (const juce::MouseEvent&)
{
    if (dragging)
        endGesture (springBack);
}

void PerformanceControl::mouseDoubleClick (const juce::MouseEvent& e)
{
    // For every surface 0 is the rest value: the bottom of the slider and the pad, and the centre
    // of the wheel.
    if (isPrimaryPress (e))
        setValue (0.0f, true);
}

bool PerformanceControl::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::upKey)
        setValue (value + keyStep, true);
    else if (key == juce::KeyPress::downKey)
        setValue (value - keyStep, true);
    else if (key == juce::KeyPress::spaceKey || key == juce::KeyPress::returnKey)
        setValue (0.0f, true);
    else
        return false;
    // Returning false for any other key lets it pass on to the parent components.
    return true;
}

void PerformanceControl::endGesture (bool returnToRest)
{
    // The return to rest is sent before `dragging` clears and `onGestureEnd` fires, so the final 0
    // still arrives inside the gesture.
    if (returnToRest)
        setValue (0.0f, true);
    dragging = false;
    if (onGestureEnd)
        onGestureEnd();
    repaint();
}

void PerformanceControl::paintPanelAndText (juce::Graphics& g) const
{
    const auto b = getLocalBounds().toFloat();
    g.setColour (theme::colourOf (theme::colour::surfacePanel));
    g.fillRoundedRectangle (b, 2.0f);
    const bool focused = hasKeyboardFocus (false);
    g.setColour (theme::colourOf (focused ? theme::colour::borderFocus : theme::colour::borderSubtle));
    g.drawRoundedRectangle (b.reduced (0.5f), 2.0f, focused ? 2.0f : 1.0f);

    // On a control shorter than 22 px the two text bands shrink to its height.
    const int band = std::min (getHeight(), textBand);
    theme::drawText (g, theme::text::bodySmall, getValueText(), { 0, 0, getWidth(), band },
                     theme::colourOf (dragging ? theme::colour::textPrimary : theme::colour::textMuted), juce::Justification::centred);
    theme::drawText (g, theme::text::label, label, { 0, getHeight() - band, getWidth(), band },
                     theme::colourOf (hovered ? theme::colour::textPrimary : theme::colour::textMuted), juce::Justification::centred);
}

juce::Rectangle<float> PerformanceControl::trackBounds() const
{
    // For example, a 44 x 96 control gives a body of 66, a track height of 66 - 22 = 44 starting
    // at y 26 (ending at 70), and a width of 22 at x 11. The `max` and `min` calls keep the sizes
    // from going negative on tiny controls.
    const float body = static_cast<float> (std::max (getHeight() - 30, 0));
    const float t = body - std::min (body, static_cast<float> (textBand));
    return { 11.0f, 26.0f, static_cast<float> (std::max (getWidth() - 22, 0)), t };
}

//==============================================================================
PerformanceSlider::PerformanceSlider() : PerformanceControl ("MOD", 0.0f, false, "Performance slider")
{
    setSize (44, 96);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

float PerformanceSlider::valueAtY (float y) const
{
    // A height of 0 or 1 would divide by zero or by a negative number, so NaN leaves the value
    // where it is.
    if (getHeight() <= 1)
        return std::nanf ("");
    // The top pixel row gives 1 and the bottom row (height - 1) gives 0. At a height of 96, y =
    // 47.5 gives 0.5.
    return juce::jlimit (0.0f, 1.0f, 1.0f - y / static_cast<float> (getHeight() - 1));
}

void PerformanceSlider::paint (juce::Graphics& g)
{
    paintPanelAndText (g);
    const auto track = trackBounds();
    g.setColour (theme::colourOf (theme::colour::borderSubtle).withAlpha (0.45f));
    g.fillRoundedRectangle (track, 2.0f);
    // The filled part rises from the bottom of the track in proportion to the value.
    const float level = track.getHeight() * value;
    if (level > 0.0f)
    {
        g.setColour (dragging ? theme::colourOf (theme::colour::accentLive) : theme::colourOf (theme::colour::accentDisplay).withAlpha (0.85f));
        g.fillRoundedRectangle (track.withTop (track.getBottom() - level), 2.0f);
    }
}

//==============================================================================
PerformanceWheel::PerformanceWheel() : PerformanceControl ("PITCH", -1.0f, true, "Performance wheel")
{
    setSize (44, 96);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

float PerformanceWheel::valueAtY (float y) const
{
    // A degenerate height gives the wheel's rest value rather than NaN.
    if (getHeight() <= 1)
        return 0.0f;
    // The top row gives +1, the bottom row -1 and the middle 0. At a height of 96, y = 23.75 gives
    // +0.5.
    return juce::jlimit (-1.0f, 1.0f, 1.0f - 2.0f * y / static_cast<float> (getHeight() - 1));
}

void PerformanceWheel::paint (juce::Graphics& g)
{
    paintPanelAndText (g);
    const auto track = trackBounds();
    g.setColour (theme::colourOf (theme::colour::borderSubtle).withAlpha (0.45f));
    g.fillRoundedRectangle (track, 2.0f);

    const float centre = track.getCentreY();
    g.setColour (theme::colourOf (theme::colour::textMuted).withAlpha (0.65f));
    g.fillRect (track.getX() - 4.0f, centre, track.getWidth() + 8.0f, 1.0f);

    // The thumb (8 px high) travels inside the track: at full bend it meets the track's end.
    const float travel = std::max (track.getHeight() - 8.0f, 0.0f);
    // A positive bend moves the thumb up. With a 44 px track the travel is 36, so at value 1 the
    // thumb centre sits 18 px above the centre and its 4 px half-height reaches the track's top.
    const float position = centre - travel * value / 2.0f;
    g.setColour (dragging ? theme::colourOf (theme::colour::accentPrimary).withAlpha (0.55f) : theme::colourOf (theme::colour::accentDisplay).withAlpha (0.32f));
    // The `min` and `abs` let the band between the centre and the thumb be drawn for negative
    // bends as well.
    g.fillRoundedRectangle (juce::Rectangle<float> (track.getX(), std::min (centre, position), track.getWidth(), std::abs (centre - position)), 2.0f);

    g.setColour (theme::colourOf (dragging ? theme::colour::accentLive : theme::colour::accentDisplay));
    g.fillRoundedRectangle (track.getX() - 2.0f, position - 4.0f, track.getWidth() + 4.0f, 8.0f, 2.0f);
}

//==============================================================================
PressurePad::PressurePad() : PerformanceControl ("PRESS", 0.0f, true, "Pressure pad")
{
    setSize (96, 96);
    setMouseCursor (dragCursor());
}

float PressurePad::valueAtY (float y) const
{
    if (getHeight() <= 1)
        return std::nanf ("");
    return juce::jlimit (0.0f, 1.0f, 1.0f - y / static_cast<float> (getHeight() - 1));
}

void PressurePad::paint (juce::Graphics& g)
{
    paintPanelAndText (g);
    const auto b = getLocalBounds().toFloat();
    g.setColour (theme::colourOf (theme::colour::accentSecondary).withAlpha (0.35f));
    g.drawRoundedRectangle (b.reduced (3.5f), 2.0f, 1.0f);

    // The pad uses the same band arithmetic as `trackBounds` but with a larger area. At 96 x 96
    // the pad is 80 wide and 48 high, starting at (8, 24).
    const float body = static_cast<float> (std::max (getHeight() - 26, 0));
    const float t = body - std::min (body, static_cast<float> (textBand));
    const juce::Rectangle<float> pad (8.0f, 24.0f, static_cast<float> (std::max (getWidth() - 16, 0)), t);
    g.setColour (theme::colourOf (theme::colour::borderSubtle).withAlpha (0.35f));
    g.fillRect (pad.getX(), std::floor (pad.getCentreY()), pad.getWidth(), 1.0f);
    g.fillRect (std::floor (pad.getCentreX()), pad.getY(), 1.0f, pad.getHeight());

    if (value > 0.0f)
    {
        // The fill rises with the pressure but leaves 6 px of headroom at the top of the pad.
        const float rise = value * std::max (t - 6.0f, 0.0f);
        g.setColour (theme::colourOf (theme::colour::accentSecondary).withAlpha (dragging ? 0.34f : 0.22f));
        g.fillRoundedRectangle (pad.withTop (pad.getBottom() - rise), 2.0f);
    }

    // The dot grows with the pressure but stays inside the pad, clear of the value above it.
    const float radius = std::min (5.0f + 7.0f * value, std::max (std::min (t, pad.getWidth()) * 0.5f, 0.0f));
    // The dot's centre travels from the pad's bottom at 0 to its top at 1, clamped so the circle
    // stays inside. The upper bound is raised to the lower bound so the range is valid when the
    // pad is shorter than the dot. For example, with t = 48 and value 0.5 (radius 8.5), the wanted
    // centre is 48 and the range is 32.5 to 63.5.
    const float cy = juce::jlimit (pad.getY() + radius, std::max (pad.getY() + radius, pad.getY() + t - radius), pad.getY() + t - t * value);
    g.setColour (theme::colourOf (dragging ? theme::colour::accentLive : theme::colour::accentSecondary));
    g.fillEllipse (pad.getCentreX() - radius, cy - radius, 2.0f * radius, 2.0f * radius);
}
} // namespace vimbrel::widgets
