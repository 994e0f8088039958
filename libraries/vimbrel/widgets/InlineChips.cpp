/*
 * Lays out and paints the three inline chips and runs their input. Each chip's paint fills an
 * InlineChipSpec on the stack and hands it to drawInlineChip, which paints the themed surface and
 * the slider track or toggle switch, then asks layoutInlineChip where the label and value text go.
 * The slider turns primary-button drags, arrow keys and double-click typing into value changes;
 * typed text reaches it through an inline editor that it owns and closes again. The toggle draws
 * itself on, and disables itself, while setImpliedOn holds it.
 */
#include "vimbrel/widgets/InlineChips.h"

#include "vimbrel/theme/SurfacePainter.h"
#include "vimbrel/theme/Theme.h"
#include "vimbrel/theme/ThemeJson.h"
#include "vimbrel/widgets/CommandButton.h"
#include "vimbrel/widgets/InlineValueEditor.h"
#include "vimbrel/widgets/ValueEntry.h"

namespace vimbrel::widgets
{
namespace
{
// The default slider formatter, two decimal places: 0.5 reads "0.50".
juce::String twoDecimals (double value) { return juce::String (value, 2); }

// The status track style wins over the chip's kind; a readout, or any kind not listed, gets the
// readout variant.
theme::SurfaceVariant surfaceVariantFor (const InlineChipSpec& look)
{
    if (look.trackStyle == inline_chip::statusTrack)
        return theme::variant::statusChip;
    switch (look.kind)
    {
        case inline_chip::slider: return theme::variant::scrubValue;
        case inline_chip::toggle: return theme::variant::toggle;
        default: return theme::variant::readout;
    }
}

// The chip's label colour: muted text, taken toward the primary text just far enough to keep the
// ratio on the chip's own fill (light themes' value wells sit close to the muted grey).
juce::Colour labelColourFor (const InlineChipSpec& look)
{
    using namespace theme::colour;
    const auto muted = theme::colourOf (look.enabled ? textMuted : textDisabled);
    if (! look.drawSurface)
        return muted;
    const auto& t = theme::currentTheme();
    // The surface fill is made opaque so the contrast below is measured against one solid colour.
    auto ground = t.colour (t.surfaceStyle (theme::surfaceStyleFor (surfaceVariantFor (look)).surface).fill).withAlpha (1.0f);
    // The boxed slider's well darkens the ground as drawInlineChipBoxedTrack's unpressed fill
    // does: black at 0.20 on a dark theme, 0.3 × 0.20 = 0.06 on a light one.
    if (look.kind == inline_chip::slider && look.trackStyle == inline_chip::boxedTrack)
        ground = ground.overlaidWith (juce::Colours::black.withAlpha ((t.dark ? 1.0f : 0.3f) * (look.enabled ? 0.20f : 0.10f)));
    // The ratio the moved label must reach before the walk toward the primary text stops.
    const float minimum = 6.0f;
    const auto ratio = [ground] (juce::Colour c) { return theme::contrastRatio (c, ground); };
    // Disabled text keeps its own colour where it holds 3:1; text that must move is taken to 4.5:1
    // with a margin (the fill is a gradient, and a card may dim the chip with its content).
    if (! look.enabled && ratio (ground.overlaidWith (muted)) >= 3.6f)
        return muted;
    // Both ends are laid over the ground first, so the blend runs between colours as they show on
    // the chip.
    const auto solid = ground.overlaidWith (muted), primary = ground.overlaidWith (theme::colourOf (textPrimary));
    // Eleven tries from muted (0.0) to primary (1.0) in tenths; step 3 is 30 % of the way. The
    // first blend reaching the minimum is used; if none does, the primary text is.
    for (int step = 0; step <= 10; ++step)
        if (const auto c = solid.interpolatedWith (primary, (float) step * 0.1f); ratio (c) >= minimum)
            return c;
    return primary;
}

// A 1 px underline, inset 8 px at each side and 3 px above the bottom, whose alpha follows the
// state. Hover, press or focus adds three short vertical ticks.
void drawLineTrack (juce::Graphics& g, juce::Rectangle<int> bounds, const InlineChipSpec& look)
{
    const float x = static_cast<float> (bounds.getX()), y = static_cast<float> (bounds.getY());
    const float w = static_cast<float> (bounds.getWidth()), h = static_cast<float> (bounds.getHeight());
    const bool active = look.hovered || look.pressed || look.focused;
    const float alpha = ! look.enabled ? 0.10f : look.pressed ? 0.68f : active ? 0.44f : 0.18f;
    g.setColour (theme::colourOf (theme::colour::accentDisplay).withAlpha (alpha));
    // The width is clamped so a chip narrower than 16 px draws a zero-width line, not a negative
    // one.
    g.fillRoundedRectangle (x + 8.0f, y + h - 3.0f, juce::jmax (0.0f, w - 16.0f), 1.0f, 0.5f);
    if (! active)
        return;
    // A press lengthens the ticks by 1 px downward.
    const float bottom = y + h - (look.pressed ? 3.0f : 4.0f);
    for (float offset : { 12.0f, 9.0f, 6.0f })
    {
        // Tick positions are rounded to whole pixels, 12, 9 and 6 px in from the right edge.
        const float lineX = static_cast<float> (juce::roundToInt (x + w - offset));
        g.drawLine (lineX, y + h - 7.0f, lineX, bottom, 1.0f);
    }
}
} // namespace

InlineChipLayout layoutInlineChip (juce::Rectangle<int> bounds, const InlineChipSpec& look)
{
    InlineChipLayout layout;
    // Text lives 8 px in from each side; a chip under 16 px wide gets an empty content rectangle.
    juce::Rectangle<int> content (bounds.getX() + 8, bounds.getY(), juce::jmax (0, bounds.getWidth() - 16), juce::jmax (0, bounds.getHeight()));
    // Room kept at the right for the glyph: 12 px for a boxed slider, 16 for other sliders, 26 for
    // a toggle (its switch spans 26 to 6 px from the right edge), none for a readout.
    const int reserve = look.kind == inline_chip::slider ? (look.trackStyle == inline_chip::boxedTrack ? 12 : 16)
                        : look.kind == inline_chip::toggle ? 26
                                                           : 0;
    layout.glyphReserve = juce::jmin (reserve, content.getWidth());
    content.removeFromRight (layout.glyphReserve);

    if (look.label.isNotEmpty())
    {
        // Measured in upper case because that is how the label is drawn.
        const int measured = measureTextWidth (theme::fontFor (theme::text::labelSmall), look.label.toUpperCase());
        // The label keeps at least 16 px for the rest when the content has that much. With 100 px
        // of content and a 120 px label it gets min(120, 84, 100) = 84, then an 8 px gap.
        const int width = juce::jmin (measured, juce::jmax (0, content.getWidth() - 16), content.getWidth());
        layout.label = content.removeFromLeft (width);
        layout.gap = juce::jmin (8, content.getWidth());
        content.removeFromLeft (layout.gap);
    }

    // A toggle narrower than 44 px at this point shows no value text. For a 120 px toggle with a
    // 40 px label: 104 − 26 − 40 − 8 = 30, so only the label and switch are drawn.
    if (! (look.kind == inline_chip::toggle && content.getWidth() < 44))
        layout.value = content;
    return layout;
}

// Surface and track first, text last so it sits on top. A chip without a surface (the readout)
// draws text only.
void drawInlineChip (juce::Graphics& g, juce::Rectangle<int> bounds, const InlineChipSpec& look)
{
    if (look.drawSurface)
    {
        theme::SurfaceState s;
        s.hovered = look.hovered;
        s.pressed = look.pressed;
        s.on = look.on;
        s.focused = look.focused;
        s.enabled = look.enabled;
        s.variant = surfaceVariantFor (look);
        theme::paintControlSurface (g, bounds.toFloat(), s);

        using namespace theme::colour;
        if (look.kind == inline_chip::slider && look.trackStyle == inline_chip::boxedTrack)
            drawInlineChipBoxedTrack (g, bounds.toFloat(), theme::colourOf (accentDisplay), theme::colourOf (borderSubtle), look.hovered, look.pressed,
                                      look.focused, look.enabled);
        else if (look.kind == inline_chip::slider)
            drawLineTrack (g, bounds, look);
        else if (look.kind == inline_chip::toggle)
            drawInlineChipSwitch (g, bounds.toFloat(), theme::colourOf (accentPrimary), theme::colourOf (borderSubtle), look.on, look.hovered || look.pressed,
                                  look.enabled);
    }

    // The layout is worked out again from the same bounds, so the text lands where
    // layoutInlineChip reports it.
    const auto layout = layoutInlineChip (bounds, look);
    using namespace theme::colour;
    if (! layout.label.isEmpty())
    {
        g.setFont (theme::fontFor (theme::text::labelSmall));
        g.setColour (labelColourFor (look));
        g.drawFittedText (look.label.toUpperCase(), layout.label, juce::Justification::centredLeft, 1);
    }
    // The value needs both a non-empty rectangle and non-empty text.
    if (! layout.value.isEmpty() && look.valueText.isNotEmpty())
    {
        g.setFont (theme::fontFor (look.valueTextRole));
        // A colour set on the spec replaces the theme's, enabled or not.
        g.setColour (look.hasValueColour ? look.valueColour : theme::colourOf (look.enabled ? textPrimary : textDisabled));
        g.drawFittedText (look.valueText, layout.value, juce::Justification::centredRight, 1);
    }
}

void drawInlineChipBoxedTrack (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour display, juce::Colour border, bool hovered, bool pressed,
                               bool focused, bool enabled)
{
    // The well is inset 3 px on each side and clamped to zero for tiny bounds.
    const juce::Rectangle<float> r (b.getX() + 3.0f, b.getY() + 3.0f, juce::jmax (0.0f, b.getWidth() - 6.0f), juce::jmax (0.0f, b.getHeight() - 6.0f));
    const bool active = hovered || pressed || focused;

    // On a light theme the well is a faint tint: a dark one puts its label grey on grey.
    const float depth = theme::currentTheme().dark ? 1.0f : 0.3f;
    g.setColour (juce::Colours::black.withAlpha (depth * (! enabled ? 0.10f : pressed ? 0.28f : 0.20f)));
    g.fillRoundedRectangle (r, 2.0f);
    // The outline on a light theme blends in a fixed part: 0.3 × 0.38 + 0.7 × 0.14 ≈ 0.21 when
    // enabled.
    g.setColour (juce::Colours::black.withAlpha (depth * (enabled ? 0.38f : 0.16f) + (1.0f - depth) * 0.14f));
    g.drawRoundedRectangle (r, 2.0f, 1.0f);

    g.setColour (juce::Colours::white.withAlpha (! enabled ? 0.025f : active ? 0.11f : 0.055f));
    // A highlight 1 px below the well's top, rounded to a whole pixel.
    const float highlightY = static_cast<float> (juce::roundToInt (r.getY() + 1.0f));
    g.drawLine (r.getX() + 2.0f, highlightY, r.getRight() - 2.0f, highlightY, 1.0f);

    const float a = ! enabled ? 0.12f : active ? 0.58f : 0.26f;
    // The top of the grip: the grip is centred vertically, 10 px for the display line and 8 px for
    // the border line.
    const float t = r.getY() + r.getHeight() / 2.0f - 5.0f;
    const float grip1 = static_cast<float> (juce::roundToInt (r.getRight() - 8.0f));
    const float grip2 = static_cast<float> (juce::roundToInt (r.getRight() - 5.0f));
    g.setColour (display.withAlpha (a));
    g.drawLine (grip1, t, grip1, t + 10.0f, 1.0f);
    g.setColour (border.withAlpha (a * 0.72f));
    g.drawLine (grip2, t + 1.0f, grip2, t + 9.0f, 1.0f);
}

void drawInlineChipSwitch (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour accent, juce::Colour border, bool on, bool active, bool enabled)
{
    // A 20 × 10 track, 6 px in from the right edge and vertically centred, inside the 26 px that
    // layoutInlineChip reserves.
    const juce::Rectangle<float> track (b.getX() + b.getWidth() - 26.0f, b.getY() + b.getHeight() / 2.0f - 5.0f, 20.0f, 10.0f);
    if (on)
        g.setColour (accent.withAlpha (enabled ? 0.72f : 0.24f));
    else
        g.setColour (border.withAlpha (! enabled ? 0.12f : active ? 0.34f : 0.20f));
    g.fillRoundedRectangle (track, 5.0f);
    if (! on)
    {
        g.setColour (border.withAlpha (! enabled ? 0.14f : active ? 0.42f : 0.28f));
        // The outline is inset half a pixel, so its 1 px stroke stays within the track.
        g.drawRoundedRectangle (track.getX() + 0.5f, track.getY() + 0.5f, 19.0f, 9.0f, 5.0f, 1.0f);
    }
    g.setColour (juce::Colours::white.withAlpha (! enabled ? 0.24f : on ? 0.90f : 0.62f));
    // The 7 px knob sits 5 px from the track's left end when off and 15 px when on.
    const float cx = track.getX() + (on ? 15.0f : 5.0f), cy = track.getY() + 5.0f;
    g.fillEllipse (cx - 3.5f, cy - 3.5f, 7.0f, 7.0f);
}

// The readout takes no mouse clicks, for itself or for its children.
InlineChipReadout::InlineChipReadout (juce::String labelText) : label (std::move (labelText)) { setInterceptsMouseClicks (false, false); }

InlineChipReadout::~InlineChipReadout() = default;

void InlineChipReadout::setLabel (juce::String text)
{
    label = std::move (text);
    repaint();
}

void InlineChipReadout::setValueText (juce::String text)
{
    valueText = std::move (text);
    repaint();
}

void InlineChipReadout::setValueColour (juce::Colour colour)
{
    valueColour = colour;
    // No setter clears this, so once a colour is set the theme's is not used again.
    hasValueColour = true;
    repaint();
}

void InlineChipReadout::setValueFontRole (theme::TextRole role)
{
    valueTextRole = role;
    repaint();
}

void InlineChipReadout::paint (juce::Graphics& g)
{
    InlineChipSpec look;
    look.label = label;
    look.valueText = valueText;
    look.enabled = true; // a readout reads the same whether its component is enabled or not
    look.drawSurface = false;
    look.kind = inline_chip::readout;
    look.valueTextRole = valueTextRole;
    look.valueColour = valueColour;
    look.hasValueColour = hasValueColour;
    drawInlineChip (g, getLocalBounds(), look);
}

// The vertical style makes the slider map vertical drags to the value. There is no text box
// because the chip draws its own value. The range 0 to 1 with interval 0 is continuous.
InlineChipSlider::InlineChipSlider (juce::String labelText) : label (std::move (labelText)), formatter (twoDecimals)
{
    setSliderStyle (juce::Slider::LinearVertical);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setRange (0.0, 1.0, 0.0);
    // A steady drag: the value follows the mouse at one rate however slowly it moves (the
    // slider's velocity mode let slow drags through untouched).
    setVelocityBasedMode (false);
    setSliderSnapsToMousePosition (false);
    // Only an initial value; mouseDown sets it again for each press from the current range.
    setMouseDragSensitivity (fullDragPixels);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    setTitle (label);
}

InlineChipSlider::~InlineChipSlider()
{
    // The editor goes before the binding, the same order the member declarations give.
    editor.reset();
    binding.reset();
}

void InlineChipSlider::attach (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId)
{
    // The old binding is destroyed before the new one is made, so the slider is never bound twice
    // at once.
    binding.reset();
    binding = std::make_unique<TreeSliderBinding> (state, parameterId, *this);
}

void InlineChipSlider::setLabel (juce::String text)
{
    label = std::move (text);
    setTitle (label);
    repaint();
}

void InlineChipSlider::setTrackStyle (int style)
{
    trackStyle = style;
    repaint();
}

void InlineChipSlider::setValueFormatter (std::function<juce::String (double)> newFormatter)
{
    // An empty function brings back twoDecimals.
    formatter = newFormatter ? std::move (newFormatter) : std::function<juce::String (double)> (twoDecimals);
    repaint();
}

void InlineChipSlider::setValueParser (std::function<std::optional<double> (const juce::String&)> newParser) { parser = std::move (newParser); }

void InlineChipSlider::setValueFontRole (theme::TextRole role)
{
    valueTextRole = role;
    repaint();
}

void InlineChipSlider::paint (juce::Graphics& g)
{
    InlineChipSpec look;
    look.label = label;
    // The value text is formatted afresh from the current value on every paint.
    look.valueText = formatter (getValue());
    look.hovered = hovered;
    look.pressed = dragging;
    look.focused = hasKeyboardFocus (false);
    look.enabled = isEnabled();
    look.trackStyle = trackStyle;
    look.kind = inline_chip::slider;
    look.valueTextRole = valueTextRole;
    drawInlineChip (g, getLocalBounds(), look);
}

void InlineChipSlider::mouseEnter (const juce::MouseEvent& e)
{
    hovered = true;
    repaint();
    juce::Slider::mouseEnter (e);
}

void InlineChipSlider::mouseExit (const juce::MouseEvent& e)
{
    hovered = false;
    // Leaving clears the pressed look as well as the hover.
    dragging = false;
    repaint();
    juce::Slider::mouseExit (e);
}

int InlineChipSlider::dragPixelsForRange() const noexcept
{
    // A few choices (an octave) step one per choiceStepPixels; anything else crosses its whole
    // range in fullDragPixels.
    const auto interval = getInterval();
    // Range 0 to 12 with interval 1 gives 12 steps, so 240 px. Interval 0, or 100 steps, falls
    // back to 200 px.
    const auto steps = interval > 0.0 ? (getMaximum() - getMinimum()) / interval : 0.0;
    if (steps >= 1.0 && steps <= 16.0)
        return juce::roundToInt (steps * choiceStepPixels);
    return fullDragPixels;
}

// Only the primary button drags: the chip has no menu for a right-click to open.
void InlineChipSlider::mouseDown (const juce::MouseEvent& e)
{
    // A press that isPrimaryPress rejects never reaches the slider, so no drag or gesture starts.
    if (! isPrimaryPress (e))
        return;
    dragging = true;
    repaint();
    // Recomputed on each press, since the range or interval may have changed since construction.
    setMouseDragSensitivity (dragPixelsForRange());
    // The start is recorded so later drags can be fed the position dragPointer.follow returns,
    // which gives the header's Shift rate.
    dragPointer.begin (e.position);
    juce::Slider::mouseDown (e);
}

void InlineChipSlider::mouseDrag (const juce::MouseEvent& e)
{
    // Only a drag that this chip's own mouseDown started moves the value.
    if (dragging && isPrimaryPress (e))
        juce::Slider::mouseDrag (e.withNewPosition (dragPointer.follow (e)));
}

void InlineChipSlider::mouseUp (const juce::MouseEvent& e)
{
    // A release with no drag of ours, such as after a secondary press, is not passed to the
    // slider.
    if (! dragging)
        return;
    dragging = false;
    repaint();
    juce::Slider::mouseUp (e);
}

void InlineChipSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    // An unbound chip, or a binding without a parameter, ignores the double-click.
    if (! isPrimaryPress (e) || binding == nullptr || binding->getParameter() == nullptr)
        return;
    inline_value_editor::Config config;
    config.text = formatter (getValue());
    config.font = theme::fontFor (theme::text::value);
    config.justification = juce::Justification::centredRight;
    // The 8 px side borders match the chip's text inset, so the typed text starts where the drawn
    // value was.
    config.border = juce::BorderSize<int> (1, 8, 1, 8);
    config.leftIndent = 8;
    config.topIndent = 0;
    // Both may destroy the editor that runs them; they touch only this chip afterwards.
    config.onCommit = [this] (const juce::String& text) { commitTypedText (text); };
    config.onCancel = [this] { closeEditor(); };
    editor = inline_value_editor::begin (*this, getLocalBounds(), std::move (config));
}

void InlineChipSlider::commitTypedText (const juce::String& text)
{
    // Without a parser the text is read as the processor reads it, times in the bound
    // parameter's own unit ("250 ms" on a millisecond parameter).
    const auto value = parser ? parser (text) : value_entry::parseTyped (text, binding->getParameterId(), getMinimum(), getMaximum());
    // Text that does not parse changes nothing, but the editor still closes.
    if (value.has_value())
        value_entry::setValueAsUserGesture (*this, nullptr, *value);
    closeEditor();
}

void InlineChipSlider::closeEditor()
{
    // This destroys the editor whose callback called it, so nothing after this touches the editor.
    editor.reset();
    repaint();
}

bool InlineChipSlider::keyPressed (const juce::KeyPress& key)
{
    // A disabled slider handles no arrow-key steps of its own.
    if (! isEnabled())
        return juce::Slider::keyPressed (key);
    // When arrowKeyTarget gives a target, it is written as a user gesture and the key is consumed.
    // Other keys go to the slider.
    if (const auto target = value_entry::arrowKeyTarget (*this, key))
    {
        value_entry::setValueAsUserGesture (*this, nullptr, *target);
        return true;
    }
    return juce::Slider::keyPressed (key);
}

InlineChipToggle::InlineChipToggle (juce::String labelText)
    : PrimaryButton (labelText), label (std::move (labelText)), formatter ([] (bool on) { return juce::String (on ? "ON" : "OFF"); })
{
    // A click flips the toggle state, which the binding carries to the parameter.
    setClickingTogglesState (true);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle (label);
}

InlineChipToggle::~InlineChipToggle()
{
    binding.reset();
}

void InlineChipToggle::attach (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId)
{
    binding.reset();
    binding = std::make_unique<TreeButtonBinding> (state, parameterId, *this);
}

void InlineChipToggle::setValueFontRole (theme::TextRole role)
{
    valueTextRole = role;
    repaint();
}

void InlineChipToggle::setImpliedOn (bool implied)
{
    // Setting the same value again does nothing, so setEnabled is not called again.
    if (implied == impliedOn)
        return;
    impliedOn = implied;
    // An implied chip is disabled, so clicks cannot change its parameter. Clearing the flag
    // enables the chip whatever its enabled state was before.
    setEnabled (! implied);
    repaint();
}

void InlineChipToggle::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    InlineChipSpec look;
    look.label = label;
    // While implied, the chip reads and draws on whatever its own toggle state; that state is left
    // as it is.
    look.valueText = formatter (impliedOn || getToggleState());
    look.hovered = highlighted;
    look.pressed = down;
    look.on = impliedOn || getToggleState();
    look.focused = hasKeyboardFocus (false);
    look.enabled = isEnabled();
    look.kind = inline_chip::toggle;
    look.valueTextRole = valueTextRole;
    drawInlineChip (g, getLocalBounds(), look);
}
} // namespace vimbrel::widgets
