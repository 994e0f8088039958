// An audition keyboard: plays notes with velocity from the click height, shows keys lit and
// marked from outside, shades keys outside a scale and lets played keys glow out.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include "vimbrel/widgets/SharedTimer.h"

namespace vimbrel::widgets
{
class PianoKeyboard : public juce::Component, private SharedTimer
{
public:
    PianoKeyboard();
    // Releases a key still held, so no note is left sounding.
    ~PianoKeyboard() override;

    std::function<void (int note, float velocity)> onNoteOn;
    std::function<void (int note)> onNoteOff;

    // Lowest note clamped to 0..127, count to 1..128 - lowest; a held key that falls outside
    // the new range is released first.
    void setKeyRange (int lowestNote, int numKeys);
    // Root pitch class and a 12-bit mask of the pitch classes in the scale, relative to the root.
    void setScale (int root, int mask);
    void setNoteActive (int note, bool on);
    void setNoteMarked (int note, bool on);
    // Releases a held key, then clears every lit, marked and glowing key.
    void clearKeyStates();
    void setVelocityByPosition (bool shouldUsePosition) { velocityByPosition = shouldUsePosition; }

    int getLowestNote() const noexcept { return lowestNote; }
    int getNumKeys() const noexcept { return numKeys; }
    int getPressedKey() const noexcept { return pressedKey; }
    bool isNoteActive (int note) const noexcept { return isNote (note) && active[static_cast<size_t> (note)]; }
    bool isNoteMarked (int note) const noexcept { return isNote (note) && marked[static_cast<size_t> (note)]; }
    float getGlow (int note) const noexcept { return isNote (note) ? glow[static_cast<size_t> (note)] : 0.0f; }

    // The key under a point (black keys first), or -1.
    int noteAt (juce::Point<float> position) const;
    float velocityAt (float y) const;
    juce::Rectangle<float> keyBounds (int note) const;
    static bool isBlackKey (int note) noexcept;
    // In the current theme: a white key's colour, and the colour of the octave name on a key that
    // is not lit (the accent, unless it fails the contrast the ground colour gives).
    static juce::Colour whiteKeyColour (bool outOfScale);
    static juce::Colour octaveLabelColour (bool outOfScale);
    static constexpr float kLabelContrast = 3.0f;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    // The focus ring comes and goes with the keyboard focus.
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }
    // One glow step; public so tests can step it.
    void timerCallback() override;

private:
    static bool isNote (int note) noexcept { return note >= 0 && note < 128; }
    int whiteKeyCount() const;
    int whiteIndex (int note) const;
    float keyWidth() const;
    bool isOutOfScale (int note) const;
    void press (int note, float velocity);
    void release (int note);
    void startGlowTimer();

    int lowestNote = 36, numKeys = 24;
    int pressedKey = -1, hoveredKey = -1;
    int scaleRoot = 0, scaleMask = 0xFFF;
    bool velocityByPosition = true;
    std::array<bool, 128> active {}, marked {};
    std::array<float, 128> glow {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoKeyboard)
};
} // namespace vimbrel::widgets
