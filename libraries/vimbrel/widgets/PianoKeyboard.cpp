/*
 * Draws a range of MIDI notes as a keyboard and turns mouse presses into `onNoteOn` and
 * `onNoteOff` calls for one pressed key at a time. Notes lit from outside through `setNoteActive`
 * glow; a 30 Hz timer fades the glow, and it shows once the note goes off. Key geometry is derived
 * from the number of white keys in the range. Black keys are centred on the boundary before the
 * next white key and are drawn and hit-tested on top. A 12-bit scale mask dims notes outside the
 * scale. Colours are picked per palette so white keys read light and black keys dark.
 */
#include "vimbrel/widgets/PianoKeyboard.h"

#include "vimbrel/theme/Theme.h"
#include "vimbrel/theme/ThemeJson.h"
#include "vimbrel/theme/Typography.h"
#include "vimbrel/widgets/FocusRing.h"

namespace vimbrel::widgets
{
namespace
{
// The black key's width is a fraction of a white key's width; its height is a fraction of the
// component's height.
constexpr float blackWidthRatio = 0.58f, blackHeightRatio = 0.62f;
// Glow falls by 0.12 a timer tick, so a full glow fades out in 9 ticks at 30 Hz, about 0.3 s.
constexpr float glowStep = 0.12f;
// This velocity is used whenever velocity does not follow the click height.
constexpr float fixedVelocity = 0.8f;

// The keys are drawn from the text colour where it is the palette's light side (dark palettes);
// where the text is dark (light palettes) white keys take the raised surface and black keys the
// text, so that white keys are light and black keys dark in every palette.
bool keysFromText() { return theme::relativeLuminance (theme::colourOf (theme::colour::textPrimary)) >= theme::relativeLuminance (theme::colourOf (theme::colour::surfaceBase)); }

juce::Colour blackKeyColour()
{
    return keysFromText() ? theme::colourOf (theme::colour::surfaceBase).darker (0.6f) : theme::colourOf (theme::colour::textPrimary);
}
} // namespace

PianoKeyboard::PianoKeyboard()
{
    holdWhileWindowHidden (*this);
    setSize (616, 96);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (true);
    setTitle ("Piano keyboard");
    setHelpText ("Play audition notes.");
}

PianoKeyboard::~PianoKeyboard()
{
    stopTimer();
    release (pressedKey);
}

juce::Colour PianoKeyboard::whiteKeyColour (bool outOfScale)
{
    const auto white = keysFromText() ? theme::colourOf (theme::colour::textPrimary).withAlpha (0.92f).overlaidWith (theme::colourOf (theme::colour::surfaceRaised).withAlpha (0.06f))
                                      : theme::colourOf (theme::colour::surfaceRaised).brighter (0.15f);
    // Out-of-scale white keys are faded so the panel shows through.
    return outOfScale ? white.withAlpha (0.28f) : white;
}

juce::Colour PianoKeyboard::octaveLabelColour (bool outOfScale)
{
    // The accent where it reads on the key; where a palette's accent is as light (or as dark) as
    // its keys, the black keys' side: the ground colour, or the text where the keys are light.
    const auto key = theme::colourOf (theme::colour::surfacePanel).overlaidWith (whiteKeyColour (outOfScale));
    // Contrast is measured with the label colour composited over the key, so a translucent label
    // is judged as it is actually seen.
    const auto contrast = [&key] (juce::Colour c) { return theme::contrastRatio (key.overlaidWith (c), key); };
    const auto alpha = outOfScale ? 0.5f : 1.0f;
    const auto accent = theme::colourOf (theme::colour::accentPrimary).withAlpha (alpha);
    const auto ground = (keysFromText() ? theme::colourOf (theme::colour::surfaceBase) : theme::colourOf (theme::colour::textPrimary)).withAlpha (alpha);
    // The accent is kept if it reaches the required contrast, or if it reads at least as well as
    // the fallback.
    if (contrast (accent) >= kLabelContrast || contrast (accent) >= contrast (ground))
        return accent;
    return ground;
}

bool PianoKeyboard::isBlackKey (int note) noexcept
{
    // The double modulo maps negative notes into 0 to 11 as well. For example, -1 gives 11, which
    // is a white key.
    switch (((note % 12) + 12) % 12)
    {
        case 1: case 3: case 6: case 8: case 10: return true;
        default: return false;
    }
}

void PianoKeyboard::setKeyRange (int lowest, int count)
{
    lowestNote = juce::jlimit (0, 127, lowest);
    // The count is clamped so the range never passes note 127: a lowest note of 120 with a count
    // of 20 gives 8 keys. A count of zero or less gives a single key.
    numKeys = count <= 0 ? 1 : juce::jlimit (1, 128 - lowestNote, count);
    if (pressedKey >= 0 && (pressedKey < lowestNote || pressedKey >= lowestNote + numKeys))
        release (pressedKey);
    if (hoveredKey >= 0 && (hoveredKey < lowestNote || hoveredKey >= lowestNote + numKeys))
        hoveredKey = -1;
    repaint();
}

void PianoKeyboard::setScale (int root, int mask)
{
    // Bit i of the mask stands for the pitch class i semitones above the root. Masking to 12 bits
    // keeps higher bits from affecting the full-scale test.
    scaleRoot = ((root % 12) + 12) % 12;
    scaleMask = mask & 0xFFF;
    repaint();
}

void PianoKeyboard::setNoteActive (int note, bool on)
{
    if (! isNote (note) || active[static_cast<size_t> (note)] == on)
        return;
    active[static_cast<size_t> (note)] = on;
    if (on)
    {
        // The glow starts at full. While the note is active the key is drawn in solid accent, so
        // the glow is only seen fading after the note goes off.
        glow[static_cast<size_t> (note)] = 1.0f;
        startGlowTimer();
    }
    repaint();
}

void PianoKeyboard::setNoteMarked (int note, bool on)
{
    if (! isNote (note) || marked[static_cast<size_t> (note)] == on)
        return;
    marked[static_cast<size_t> (note)] = on;
    repaint();
}

void PianoKeyboard::clearKeyStates()
{
    // Releasing first sends a note-off for the held key before all the state is cleared.
    release (pressedKey);
    active.fill (false);
    marked.fill (false);
    glow.fill (0.0f);
    pressedKey = -1;
    stopTimer();
    repaint();
}

int PianoKeyboard::whiteKeyCount() const
{
    int count = 0;
    for (int n = lowestNote; n < lowestNote + numKeys; ++n)
        count += isBlackKey (n) ? 0 : 1;
    // The result is at least 1, so `keyWidth` never divides by zero, even for a range made only of
    // a black key.
    return std::max (1, count);
}

int PianoKeyboard::whiteIndex (int note) const
{
    int index = 0;
    // For a black key this counts the white keys before it, so its x lands on the boundary where
    // it is centred. For example, with the range starting at 60, note 61 has index 1 and sits on
    // the boundary at one key width.
    for (int n = lowestNote; n < note; ++n)
        index += isBlackKey (n) ? 0 : 1;
    return index;
}

float PianoKeyboard::keyWidth() const { return static_cast<float> (getWidth()) / static_cast<float> (whiteKeyCount()); }

juce::Rectangle<float> PianoKeyboard::keyBounds (int note) const
{
    if (note < lowestNote || note >= lowestNote + numKeys)
        return {};
    const float k = keyWidth();
    const float x = static_cast<float> (whiteIndex (note)) * k;
    if (isBlackKey (note))
        return { x - blackWidthRatio * k * 0.5f, 0.0f, blackWidthRatio * k, blackHeightRatio * static_cast<float> (getHeight()) };
    return { x, 0.0f, k, static_cast<float> (getHeight()) };
}

int PianoKeyboard::noteAt (juce::Point<float> p) const
{
    if (! getLocalBounds().toFloat().contains (p))
        return -1;
    // Black keys lie over the white keys, so they are tested first: a click on a black key never
    // reaches the white key beneath it.
    for (int n = lowestNote; n < lowestNote + numKeys; ++n)
        if (isBlackKey (n) && keyBounds (n).contains (p))
            return n;
    for (int n = lowestNote; n < lowestNote + numKeys; ++n)
        if (! isBlackKey (n) && keyBounds (n).contains (p))
            return n;
    return -1;
}

float PianoKeyboard::velocityAt (float y) const
{
    if (! velocityByPosition || getHeight() <= 1)
        return fixedVelocity;
    // The top of a key plays at velocity 1.0, the middle at about 0.6 and the bottom row at 0.2.
    // The 0.12 floor only applies to positions below the bottom row.
    return juce::jlimit (0.12f, 1.0f, (1.0f - y / static_cast<float> (getHeight() - 1)) * 0.8f + 0.2f);
}

bool PianoKeyboard::isOutOfScale (int note) const
{
    // A full mask never dims anything. For example, with root 2 and note 61, (61 - 2) mod 12 = 11,
    // so bit 11 decides.
    return scaleMask != 0xFFF && (scaleMask & (1 << ((((note - scaleRoot) % 12) + 12) % 12))) == 0;
}

void PianoKeyboard::startGlowTimer()
{
    if (! isTimerRunning())
        startTimerHz (30);
}

void PianoKeyboard::press (int note, float velocity)
{
    // A miss from `noteAt` (-1) plays nothing and leaves no key pressed.
    if (note < 0)
        return;
    pressedKey = note;
    // A note already lit from outside is not restarted, but `onNoteOn` still fires.
    if (isNote (note) && ! active[static_cast<size_t> (note)])
    {
        active[static_cast<size_t> (note)] = true;
        glow[static_cast<size_t> (note)] = 1.0f;
        startGlowTimer();
        repaint();
    }
    if (onNoteOn)
        onNoteOn (note, velocity);
}

void PianoKeyboard::release (int note)
{
    if (note < 0)
        return;
    if (pressedKey == note)
        pressedKey = -1;
    if (isNote (note) && active[static_cast<size_t> (note)])
    {
        active[static_cast<size_t> (note)] = false;
        repaint();
    }
    // The note-off is sent even when the key was not lit, so every `onNoteOn` from a press is
    // paired with one.
    if (onNoteOff)
        onNoteOff (note);
}

void PianoKeyboard::mouseDown (const juce::MouseEvent& e)
{
    // A second pointer pressing while a key is held: the held key ends first.
    release (pressedKey);
    grabKeyboardFocus();
    press (noteAt (e.position), velocityAt (e.position.y));
}

void PianoKeyboard::mouseDrag (const juce::MouseEvent& e)
{
    const int note = noteAt (e.position);
    // Gliding across the keys ends the old note and starts the new one. Dragging off the keyboard
    // releases the note and starts nothing, since `press` ignores -1.
    if (note == pressedKey)
        return;
    release (pressedKey);
    press (note, velocityAt (e.position.y));
}

void PianoKeyboard::mouseUp (const juce::MouseEvent&) { release (pressedKey); }

void PianoKeyboard::mouseMove (const juce::MouseEvent& e)
{
    const int note = noteAt (e.position);
    if (note != hoveredKey)
    {
        hoveredKey = note;
        repaint();
    }
}

void PianoKeyboard::mouseExit (const juce::MouseEvent& e)
{
    // While a button is held, the drag keeps arriving here and handles the release. With no button
    // down, the key is released when the pointer leaves.
    if (! e.mods.isAnyMouseButtonDown())
        release (pressedKey);
    if (hoveredKey != -1)
    {
        hoveredKey = -1;
        repaint();
    }
}

void PianoKeyboard::timerCallback()
{
    bool glowing = false;
    for (auto& level : glow)
        if (level > 0.0f)
        {
            level = std::max (0.0f, level - glowStep);
            glowing = glowing || level > 0.0f;
        }
    // The repaint also runs on the tick where the last glow reaches 0, so the final faded frame is
    // drawn before the timer stops.
    repaint();
    if (! glowing)
        stopTimer();
}

void PianoKeyboard::paint (juce::Graphics& g)
{
    g.fillAll (theme::colourOf (theme::colour::surfacePanel));
    const float k = keyWidth();
    const float h = static_cast<float> (getHeight());
    const auto whiteBase = whiteKeyColour (false);
    const auto blackBase = blackKeyColour();
    const auto accent = theme::colourOf (theme::colour::accentPrimary);
    const auto accentText = theme::colourOf (theme::colour::accentPrimaryText);
    const auto base = theme::colourOf (theme::colour::surfaceBase);
    const auto subtle = theme::colourOf (theme::colour::borderSubtle);
    const auto markRing = [&] (juce::Rectangle<float> r) {
        g.setColour (accent.withAlpha (0.9f));
        g.drawRoundedRectangle (r.getX() + 1.5f, r.getY() + 1.5f, std::max (0.0f, r.getWidth() - 3.0f), std::max (0.0f, r.getHeight() - 3.0f), 2.0f, 2.5f);
    };

    // The keys are painted in two passes: the white keys first, then the black keys over them.
    for (int n = lowestNote; n < lowestNote + numKeys; ++n)
    {
        if (isBlackKey (n))
            continue;
        const auto i = static_cast<size_t> (n);
        const bool outOfScale = isOutOfScale (n);
        // The 1 px inset on each side leaves a 2 px gap between neighbouring white keys.
        const juce::Rectangle<float> r (static_cast<float> (whiteIndex (n)) * k + 1.0f, 1.0f, std::max (k - 2.0f, 0.0f), std::max (h - 2.0f, 0.0f));
        auto colour = outOfScale ? whiteBase.withAlpha (0.28f) : whiteBase;
        if (active[i])
            colour = accent;
        else if (n == hoveredKey)
            colour = colour.brighter (0.06f);
        g.setColour (colour);
        g.fillRoundedRectangle (r, 2.0f);
        if (! active[i] && glow[i] > 0.0f)
        {
            g.setColour (accent.withAlpha (glow[i] * 0.55f));
            g.fillRoundedRectangle (r, 2.0f);
        }
        g.setColour (base.withAlpha (active[i] ? 0.12f : 0.22f));
        // A darker strip along the bottom 4 px shades the key's front edge. It is kept inside the
        // key when the key is shorter than that.
        g.fillRect (r.withTop (std::max (r.getY(), r.getBottom() - 4.0f)));
        if (marked[i] && ! active[i])
            markRing (r);
        g.setColour (subtle.withAlpha (0.4f));
        g.drawRoundedRectangle (r, 2.0f, 1.0f);

        // Each C carries its octave number, with MIDI 60 shown as "C4".
        if (n % 12 == 0)
        {
            // The label band is 20 px, or 32% of the key when that is larger, but never taller
            // than the key. Below 5 px no text height is left.
            const float band = std::min (std::max (20.0f, 0.32f * r.getHeight()), r.getHeight());
            const float textHeight = band < 5.0f ? 0.0f : band - 4.0f;
            const juce::Rectangle<float> textArea (r.getX(), r.getBottom() - (band - 2.0f), r.getWidth(), textHeight);
            const auto textColour = active[i] ? accentText : octaveLabelColour (outOfScale);
            theme::drawText (g, theme::text::micro, "C" + juce::String (n / 12 - 1), textArea.toNearestInt(), textColour, juce::Justification::centred);
        }
    }

    for (int n = lowestNote; n < lowestNote + numKeys; ++n)
    {
        if (! isBlackKey (n))
            continue;
        const auto i = static_cast<size_t> (n);
        const auto key = keyBounds (n);
        const juce::Rectangle<float> r (key.getX() + 1.0f, 1.0f, std::max (key.getWidth() - 2.0f, 0.0f), std::max (key.getHeight() - 2.0f, 0.0f));
        auto colour = isOutOfScale (n) ? blackBase.withAlpha (0.55f) : blackBase;
        if (active[i])
            colour = accent;
        else if (n == hoveredKey)
            colour = colour.brighter (0.18f);
        // A dimmed key stays solid: the white keys under it must not show through.
        if (! colour.isOpaque())
        {
            g.setColour (theme::colourOf (theme::colour::surfacePanel));
            g.fillRoundedRectangle (r, 2.0f);
        }
        g.setColour (colour);
        g.fillRoundedRectangle (r, 2.0f);

        const bool glowing = ! active[i] && glow[i] > 0.0f;
        if (glowing)
        {
            g.setColour (accent.withAlpha (glow[i] * 0.6f));
            g.fillRoundedRectangle (r, 2.0f);
        }
        // Active and idle black keys get a 2 px highlight along their top, which is left off while
        // a key is glowing.
        if (active[i])
            g.setColour (accentText.withAlpha (0.25f));
        else if (! glowing)
            g.setColour (juce::Colours::white.withAlpha (static_cast<juce::uint8> (18)));
        if (active[i] || ! glowing)
            g.fillRect (r.withHeight (std::min (2.0f, r.getHeight())));
        if (marked[i] && ! active[i])
            markRing (r);
        g.setColour (active[i] ? accentText : subtle.withAlpha (0.6f));
        g.drawRoundedRectangle (r, 2.0f, 1.0f);
    }

    drawFocusRingIfFocused (g, getLocalBounds().toFloat(), *this, focus_ring::rectangle, 0.0f);
}
} // namespace vimbrel::widgets
