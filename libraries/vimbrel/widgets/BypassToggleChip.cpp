/*
 * A round on/off button kept in step with one parameter of the state tree. A click flips the
 * toggle state, and writeParameter then writes 1 or 0 to the parameter as a single host gesture.
 * An async parameter listener calls followParameter, which copies the parameter back into the
 * toggle without notification and then tells onStateChange. The parameter pointer is looked up
 * once in the constructor and may be null: the chip then reads as on, and clicks write nothing.
 */
#include "vimbrel/widgets/BypassToggleChip.h"

#include "vimbrel/theme/Theme.h"

namespace vimbrel::widgets
{
namespace
{
// The test is on the normalised value, so 0.5 or more is on and 0.49 is off. A missing parameter
// counts as on.
bool parameterSaysOn (const juce::RangedAudioParameter* parameter) { return parameter == nullptr || parameter->getValue() >= 0.5f; }
} // namespace

BypassToggleChip::BypassToggleChip (juce::AudioProcessorValueTreeState& stateToUse, const juce::String& id, const juce::String& title,
                                    const juce::String& helpText)
    : PrimaryButton (juce::String()), state (&stateToUse), parameterId (id), parameter (stateToUse.getParameter (id))
{
    setClickingTogglesState (true);
    setTitle (title);
    setHelpText (helpText);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (true);
    setSize (22, 22);
    // Set without notification so that building the chip does not run onClick and write the
    // parameter back.
    setToggleState (parameterSaysOn (parameter), juce::dontSendNotification);
    // The callback is handed the chip itself, so it captures no pointer of its own.
    listener = AsyncParamListener::forComponent (*state, juce::StringArray { parameterId }, *this,
                                                 [] (BypassToggleChip& chip) { chip.followParameter(); });
    // Clicking toggles the state before onClick runs, so writeParameter reads the new state.
    onClick = [this] { writeParameter(); };
}

BypassToggleChip::~BypassToggleChip()
{
    // The listener is dropped at the start of the destructor, before the chip's other members and
    // its bases are destroyed.
    listener.reset();
}

void BypassToggleChip::writeParameter()
{
    if (parameter == nullptr)
        return;
    // The begin/end bracket makes the host record the write as one edit.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (getToggleState() ? 1.0f : 0.0f);
    parameter->endChangeGesture();
}

void BypassToggleChip::followParameter()
{
    const bool on = parameterSaysOn (parameter);
    // No notification here, so following the parameter never fires onClick and writes the same
    // value back in a loop.
    setToggleState (on, juce::dontSendNotification);
    repaint();
    if (onStateChange)
        onStateChange (on);
}

void BypassToggleChip::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    using namespace theme::colour;
    const auto b = getLocalBounds().toFloat();
    const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    const bool on = getToggleState();
    const bool focused = hasKeyboardFocus (false);
    const bool enabled = isEnabled();
    const auto accent = theme::colourOf (accentPrimary);

    // Focus takes priority for the ring colour. Otherwise an on chip uses the accent and an off
    // chip uses the subtle border, each stronger when hovered.
    const auto ring = focused ? theme::colourOf (borderFocus)
                      : on    ? accent.withAlpha (highlighted ? 0.92f : 0.74f)
                              : theme::colourOf (borderSubtle).withAlpha (highlighted ? 0.82f : 0.56f);

    // For example, an off chip that is hovered but not pressed gets 0.30; if it is disabled that
    // becomes 0.30 × 0.45 = 0.135.
    float discAlpha = down ? 0.34f : highlighted ? (on ? 0.28f : 0.30f) : 0.20f;
    if (! enabled)
        discAlpha *= 0.45f;
    g.setColour ((on ? accent : theme::colourOf (surfaceOverlay)).withAlpha (discAlpha));
    g.fillEllipse (x + 1.0f, y + 1.0f, w - 2.0f, h - 2.0f);

    // The halo is drawn 1px outside the bounds, only while the chip is on and either hovered or
    // focused.
    if (on && (highlighted || focused))
    {
        g.setColour (accent.withAlpha (highlighted ? 0.16f : 0.10f));
        g.drawEllipse (x - 1.0f, y - 1.0f, w + 2.0f, h + 2.0f, 2.0f);
    }

    g.setColour (ring);
    g.drawEllipse (x + 1.5f, y + 1.5f, w - 3.0f, h - 3.0f, highlighted || down || focused ? 2.0f : 1.0f);

    if (on)
    {
        g.setColour (accent.withAlpha (0.18f));
        g.fillEllipse (x + 6.5f, y + 6.5f, w - 13.0f, h - 13.0f);
        g.setColour (theme::colourOf (surfaceRaised).withAlpha (0.32f));
        g.fillEllipse (x + 9.0f, y + 9.0f, w - 18.0f, h - 18.0f);
    }

    const auto glyph = ! enabled ? theme::colourOf (textDisabled) : on ? accent : theme::colourOf (textMuted).brighter (highlighted ? 0.18f : 0.04f);
    // The glyph box is inset 6px on each side and clamped to zero, so a tiny chip gets an empty
    // box rather than a negative one. At the default 22×22 size the box is 10×10, giving rx = ry =
    // 5.
    const juce::Rectangle<float> box (x + 6.0f, y + 6.0f, juce::jmax (0.0f, w - 12.0f), juce::jmax (0.0f, h - 12.0f));
    const float rx = box.getWidth() * 0.5f, ry = box.getHeight() * 0.5f, cx = box.getX() + rx;
    juce::Path power;
    // The arc runs from 0.7 to 2π − 0.7 radians, measured from the top. This leaves a gap at the
    // top where the stem goes.
    power.addCentredArc (cx, box.getY() + ry + 0.8f, rx, ry, 0.0f, 0.7f, juce::MathConstants<float>::twoPi - 0.7f, true);
    power.startNewSubPath (cx, box.getY() - 0.5f);
    power.lineTo (cx, box.getY() + ry + 1.0f);
    g.setColour (glyph);
    g.strokePath (power, juce::PathStrokeType (on ? 1.8f : 1.45f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Off, the switch is struck through: the state reads without knowing which look is "on".
    if (! on)
    {
        // The inset is 22% of the shorter side; for a 22px chip that is 4.84px.
        const float inset = juce::jmin (w, h) * 0.22f;
        g.setColour (theme::colourOf (surfaceRaised));
        // A wide line in the surface colour is drawn first, then a thin line over it. The result
        // is a stroke outlined against the glyph beneath.
        g.drawLine (x + w - inset, y + inset, x + inset, y + h - inset, 3.4f);
        g.setColour (enabled ? theme::colourOf (textPrimary).withAlpha (0.86f) : theme::colourOf (textDisabled));
        g.drawLine (x + w - inset, y + inset, x + inset, y + h - inset, 1.6f);
    }
}
} // namespace vimbrel::widgets
