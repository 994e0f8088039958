// Performance slider, wheel, pressure pad and keyboard: values from the pointer and the keys,
// gestures that always close, and no note left sounding whatever ends a press.
#include "vimbrel/theme/Theme.h"
#include "vimbrel/widgets/PerformanceControls.h"
#include "vimbrel/widgets/PianoKeyboard.h"
#include "widgets/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace vimbrel::widgets;
using namespace vimbrel::theme;

namespace
{
// Reads a colour from the current theme, so expected pixels follow whatever theme is active.
juce::Colour role (ColourRole r) { return currentTheme().colour (r); }

// Builds a synthetic event at a local position, with c as both the event and the originating
// component and one shared time for the event and the press. The default is a left-button press.
// Passing {} as mods gives an event with no button down, which the tests use for releases and
// exits.
juce::MouseEvent mouseAt (juce::Component& c, float x, float y, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), { x, y }, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, { x, y }, now, clicks, false };
}

// Every callback of a performance control as one line of text.
struct ControlLog
{
    // Replaces all three callbacks of the control with lambdas that capture this. The log must
    // therefore outlive any callback the control can still make, including ones made from its
    // destructor. Values are written with two decimals, for example 0.5789 becomes "value 0.58".
    explicit ControlLog (PerformanceControl& c)
    {
        c.onGestureBegin = [this] { lines.add ("begin"); };
        c.onValueChange = [this] (float v) { lines.add ("value " + juce::String (v, 2)); };
        c.onGestureEnd = [this] { lines.add ("end"); };
    }
    juce::String text() const { return lines.joinIntoString (", "); }
    juce::StringArray lines;
};

// With a height of 96 the last row is y = 95. The expected values fit value = 1 − y/95 for the
// slider and pad, and 1 − 2y/95 for the wheel, clamped to the control's range. For example, the
// wheel at y = 47.5 gives 1 − 95/95 = 0, and the slider at y = 200 clamps to 0.
TEST (PerformanceControls, PointerHeightSetsTheValue)
{
    struct Case { const char* name; std::function<std::unique_ptr<PerformanceControl>()> make; float y; float expected; };
    const auto slider = [] { return std::unique_ptr<PerformanceControl> (new PerformanceSlider()); };
    const auto wheel = [] { return std::unique_ptr<PerformanceControl> (new PerformanceWheel()); };
    const auto pad = [] { return std::unique_ptr<PerformanceControl> (new PressurePad()); };
    const Case cases[] { { "slider top", slider, 0.0f, 1.0f }, { "slider bottom row", slider, 95.0f, 0.0f }, { "slider below", slider, 200.0f, 0.0f },
                         { "wheel top", wheel, 0.0f, 1.0f }, { "wheel bottom row", wheel, 95.0f, -1.0f }, { "wheel centre row", wheel, 47.5f, 0.0f },
                         { "wheel above", wheel, -50.0f, 1.0f }, { "pad top", pad, 0.0f, 1.0f }, { "pad bottom row", pad, 95.0f, 0.0f } };
    for (const auto& c : cases)
    {
        auto control = c.make();
        control->setSize (control->getWidth(), 96);
        // Every case starts at 0.5, which differs from each expected value except where the press
        // truly maps there, so a press that changed nothing would fail.
        control->setValue (0.5f, false);
        control->mouseDown (mouseAt (*control, 10.0f, c.y));
        EXPECT_NEAR (control->getValue(), c.expected, 1.0e-6f) << c.name;
        EXPECT_TRUE (control->isDragging());
    }
}

TEST (PerformanceControls, AFlatControlKeepsItsValue)
{
    PerformanceSlider slider;
    slider.setSize (44, 1);
    slider.setValue (0.4f, false);
    // A height of 1 leaves no span to map the pointer onto. The slider keeps 0.4, while the wheel
    // with height 0 is expected to read 0 after the press.
    slider.mouseDown (mouseAt (slider, 10.0f, 0.0f));
    EXPECT_FLOAT_EQ (slider.getValue(), 0.4f);
    PerformanceWheel wheel;
    wheel.setSize (44, 0);
    wheel.setValue (0.4f, false);
    wheel.mouseDown (mouseAt (wheel, 10.0f, 0.0f));
    EXPECT_FLOAT_EQ (wheel.getValue(), 0.0f);
}

// Wheel trace: a press at y = 20 gives 1 − 40/95 ≈ 0.58, and a drag to y = 10 gives ≈ 0.79. The
// release springs back to 0 before "end", so a listener sees the rest value inside the gesture.
// The pad at y = 47.5 gives 1 − 47.5/95 = 0.5, then 0.
TEST (PerformanceControls, TheWheelAndPadSpringBackBeforeTheGestureEnds)
{
    PerformanceWheel wheel;
    ControlLog log (wheel);
    wheel.mouseDown (mouseAt (wheel, 10.0f, 20.0f));
    wheel.mouseDrag (mouseAt (wheel, 10.0f, 10.0f));
    wheel.mouseUp (mouseAt (wheel, 10.0f, 10.0f, {}));
    EXPECT_EQ (log.text(), "begin, value 0.58, value 0.79, value 0.00, end");
    EXPECT_EQ (wheel.getValue(), 0.0f);

    PressurePad pad;
    ControlLog padLog (pad);
    pad.mouseDown (mouseAt (pad, 10.0f, 47.5f));
    pad.mouseUp (mouseAt (pad, 10.0f, 47.5f, {}));
    EXPECT_EQ (padLog.text(), "begin, value 0.50, value 0.00, end");

    PerformanceSlider slider; // stays where it was let go
    ControlLog sliderLog (slider);
    slider.mouseDown (mouseAt (slider, 10.0f, 47.5f));
    slider.mouseUp (mouseAt (slider, 10.0f, 47.5f, {}));
    EXPECT_EQ (sliderLog.text(), "begin, value 0.50, end");
}

// Keys move the value in steps of 0.05 and clamp it. 0.98 up gives 1.0, a second up changes
// nothing and so logs nothing, and down gives 0.95. Space returns the slider to 0. An unhandled
// key returns false. No key opens a gesture.
TEST (PerformanceControls, KeysAndDoubleClicksChangeTheValueWithoutAGesture)
{
    PerformanceSlider slider;
    ControlLog log (slider);
    slider.setValue (0.98f, false);
    EXPECT_TRUE (slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (slider.getValue(), 1.0f);
    EXPECT_TRUE (slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (log.text(), "value 1.00");
    EXPECT_TRUE (slider.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_TRUE (slider.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_FALSE (slider.keyPressed (juce::KeyPress ('a')));
    EXPECT_EQ (log.text(), "value 1.00, value 0.95, value 0.00");

    PerformanceWheel wheel;
    ControlLog wheelLog (wheel);
    wheel.setValue (-0.975f, false);
    wheel.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    // After -1 is reached, the wheel's double-click returns it to 0. Return at 0 is then no change
    // and logs nothing.
    wheel.keyPressed (juce::KeyPress (juce::KeyPress::downKey)); // already at -1: a nearly equal negative is no change
    wheel.mouseDoubleClick (mouseAt (wheel, 10.0f, 10.0f, {}, 2));
    wheel.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (wheelLog.text(), "value -1.00, value 0.00");
}

// NaN is ignored and keeps 0.3. -infinity clamps to -1 and is reported. 1e30 clamps to 1 but is
// not logged, because notify is false.
TEST (PerformanceControls, BadValuesAreClampedOrIgnored)
{
    PerformanceWheel wheel;
    ControlLog log (wheel);
    wheel.setValue (0.3f, true);
    wheel.setValue (std::nanf (""), true);
    EXPECT_FLOAT_EQ (wheel.getValue(), 0.3f);
    wheel.setValue (-INFINITY, true);
    EXPECT_EQ (wheel.getValue(), -1.0f);
    wheel.setValue (1.0e30f, false);
    EXPECT_EQ (wheel.getValue(), 1.0f);
    EXPECT_EQ (log.text(), "value 0.30, value -1.00");
}

// Text shows hundredths, rounded. The wheel marks positive non-zero values with "+" (0.006 gives
// "+1", 0.004 gives "0"). The slider clamps -0.2 to 0. The formatter case gives roundToInt (0.5 ×
// 127 = 63.5) = 64.
TEST (PerformanceControls, ValueTextShowsHundredthsOrTheFormattersText)
{
    struct Case { float value; const char* wheel; const char* slider; };
    const Case cases[] { { 0.35f, "+35", "35" }, { 0.004f, "0", "0" }, { -0.2f, "-20", "0" }, { 1.0f, "+100", "100" }, { 0.006f, "+1", "1" } };
    for (const auto& c : cases)
    {
        PerformanceWheel wheel;
        PerformanceSlider slider;
        wheel.setValue (c.value, false);
        slider.setValue (c.value, false);
        EXPECT_EQ (wheel.getValueText(), c.wheel) << c.value;
        EXPECT_EQ (slider.getValueText(), c.slider) << c.value;
    }
    PerformanceSlider slider;
    slider.setValue (0.5f, false);
    slider.setValueFormatter ([] (float v) { return juce::String (juce::roundToInt (v * 127.0f)) + " cc"; });
    EXPECT_EQ (slider.getValueText(), "64 cc");
}

TEST (PerformanceControls, GesturesAlwaysCloseEvenWithoutAMouseUp)
{
    // Deleted mid-drag (the play overlay or the editor closing): back to rest, gesture closed.
    struct Case { const char* name; std::function<PerformanceControl*()> make; const char* log; };
    // Each control is deleted while pressed at y = 20. The wheel (≈0.58) and the pad (1 − 20/95 ≈
    // 0.79) log a return to 0 before "end". The slider only ends.
    const Case cases[] { { "wheel", [] { return new PerformanceWheel(); }, "begin, value 0.58, value 0.00, end" },
                         { "pad", [] { return new PressurePad(); }, "begin, value 0.79, value 0.00, end" },
                         { "slider", [] { return new PerformanceSlider(); }, "begin, value 0.79, end" } };
    for (const auto& c : cases)
    {
        std::unique_ptr<PerformanceControl> control (c.make());
        ControlLog log (*control);
        control->mouseDown (mouseAt (*control, 10.0f, 20.0f));
        // The control is deleted while its log is still alive, so the callbacks fired from its
        // destructor land in a live log.
        control.reset();
        EXPECT_EQ (log.text(), c.log) << c.name;
    }

    // A second press before the release closes the first gesture.
    PerformanceWheel wheel;
    ControlLog log (wheel);
    wheel.mouseDown (mouseAt (wheel, 10.0f, 20.0f));
    // The second press closes the first gesture with "end" and no spring-back value, then opens a
    // new one at ≈0.79. Only the final release returns the wheel to 0.
    wheel.mouseDown (mouseAt (wheel, 10.0f, 10.0f));
    wheel.mouseUp (mouseAt (wheel, 10.0f, 10.0f, {}));
    EXPECT_EQ (log.text(), "begin, value 0.58, end, begin, value 0.79, value 0.00, end");
}

TEST (PerformanceControls, PaintTheLevelAndTheFocusOutline)
{
    PerformanceSlider slider; // track 11..33 x 26..70
    slider.setValue (0.5f, false);
    auto image = vimbrel::test::snapshot (slider);
    const auto track = role (colour::surfacePanel).overlaidWith (role (colour::borderSubtle).withAlpha (0.45f));
    // At 0.5 the level fills the lower half of the track. Row 66 lies inside it and row 40 above
    // it. Row 0 is matched loosely to the border colour.
    EXPECT_TRUE (vimbrel::test::near (vimbrel::test::pixel (image, 22, 66), track.overlaidWith (role (colour::accentDisplay).withAlpha (0.85f)), 3));
    EXPECT_TRUE (vimbrel::test::near (vimbrel::test::pixel (image, 22, 40), track, 3)); // above the level
    EXPECT_TRUE (vimbrel::test::near (vimbrel::test::pixel (image, 22, 0), role (colour::borderSubtle), 40));

    slider.mouseDown (mouseAt (slider, 10.0f, 47.5f)); // dragging: the level turns live
    image = vimbrel::test::snapshot (slider);
    // The same pixel is expected in the live accent while a press is held.
    EXPECT_TRUE (vimbrel::test::near (vimbrel::test::pixel (image, 22, 66), role (colour::accentLive), 3));
}

//==============================================================================
struct NoteLog
{
    // Counts note-ons and note-offs so tests can check that every press was released, and keeps
    // each velocity in order.
    explicit NoteLog (PianoKeyboard& k)
    {
        k.onNoteOn = [this] (int n, float v) { lines.add ("on " + juce::String (n)); ++ons; velocities.add (v); };
        k.onNoteOff = [this] (int n) { lines.add ("off " + juce::String (n)); ++offs; };
    }
    juce::String text() const { return lines.joinIntoString (", "); }
    juce::StringArray lines;
    juce::Array<float> velocities;
    int ons = 0, offs = 0;
};

class Keyboard : public ::testing::Test
{
protected:
    // 24 keys from C2: 14 white keys of 44 px.
    juce::Point<float> whiteKeyCentre (int note, float y = 80.0f) { return { keyboard.keyBounds (note).getCentreX(), y }; }
    // Helpers feed the keyboard synthetic events at keyboard-local points. A release carries no
    // button.
    void press (juce::Point<float> p) { keyboard.mouseDown (mouseAt (keyboard, p.x, p.y)); }
    void drag (juce::Point<float> p) { keyboard.mouseDrag (mouseAt (keyboard, p.x, p.y)); }
    void release (juce::Point<float> p) { keyboard.mouseUp (mouseAt (keyboard, p.x, p.y, {})); }

    // A keyboard deleted with a key down releases it, so the log must outlive the keyboard's
    // callbacks: they are cleared before the log goes.
    ~Keyboard() override
    {
        // The destructor body runs before members are destroyed, and log, declared after keyboard,
        // is destroyed first. Without clearing these, the keyboard's own destructor would release
        // a held key into a log that no longer exists.
        keyboard.onNoteOn = nullptr;
        keyboard.onNoteOff = nullptr;
    }

    PianoKeyboard keyboard;
    NoteLog log { keyboard };
};

// The top row gives velocity 1.0 and the bottom row (y = 95) gives 0.2. With velocity by position
// off, every press uses 0.8, whatever the height.
TEST_F (Keyboard, VelocityComesFromTheClickHeight)
{
    press ({ 20.0f, 0.0f });
    release ({ 20.0f, 0.0f });
    press ({ 20.0f, 95.0f });
    release ({ 20.0f, 95.0f });
    keyboard.setVelocityByPosition (false);
    press ({ 20.0f, 0.0f });
    EXPECT_EQ (log.velocities, (juce::Array<float> { 1.0f, 0.2f, 0.8f }));
    EXPECT_EQ (keyboard.velocityAt (-500.0f), 0.8f);
    keyboard.setVelocityByPosition (true);
    EXPECT_EQ (keyboard.velocityAt (500.0f), 0.12f);
}

TEST_F (Keyboard, BlackKeysAreHitFirstAndTheEFBoundaryHasNone)
{
    // 616 px over 14 white keys gives k = 44 px per white key, so n·k is the left edge of white
    // key n from C2.
    const float k = 616.0f / 14.0f;
    struct Case { juce::Point<float> at; int note; };
    // The upper part of a boundary belongs to the black key between the two white keys, if there
    // is one. E–F has none. The range is 36..59 (24 keys), so x = 615 is B3, and x = 616 or y = −1
    // is outside the keys and gives −1.
    const Case cases[] { { { 3.0f * k, 10.0f }, 41 },        // E-F boundary, upper part: F
                         { { 3.0f * k - 1.0f, 10.0f }, 40 }, // just left of it: E
                         { { 1.0f * k, 10.0f }, 37 },        // C-D boundary, upper part: C#
                         { { 1.0f * k, 80.0f }, 38 },        // lower part: D
                         { { 615.0f, 80.0f }, 59 },
                         { { 616.0f, 80.0f }, -1 },
                         { { 10.0f, -1.0f }, -1 } };
    for (const auto& c : cases)
        EXPECT_EQ (keyboard.noteAt (c.at), c.note) << c.at.toString();
}

// A drag releases the old note before pressing the new one. Leaving the keys releases 38 with
// nothing pressed, and coming back onto a key presses it afresh.
TEST_F (Keyboard, DraggingAcrossKeysReleasesBeforePressing)
{
    press (whiteKeyCentre (36));
    drag (whiteKeyCentre (38));
    drag ({ 300.0f, 200.0f }); // off the keys
    drag (whiteKeyCentre (40));
    release (whiteKeyCentre (40));
    EXPECT_EQ (log.text(), "on 36, off 36, on 38, off 38, on 40, off 40");
}

TEST_F (Keyboard, KeyRangesAreClamped)
{
    struct Case { int lowest, count, keptLowest, keptCount; };
    // The lowest note clamps to 0..127, and the count to at least 1 and at most the keys up to
    // 127. For example, 120 with 24 keys keeps 120..127, that is 8 keys. INT_MIN with INT_MAX
    // gives 0 and 128 without overflowing.
    const Case cases[] { { 120, 24, 120, 8 }, { -5, 0, 0, 1 }, { INT_MIN, INT_MAX, 0, 128 }, { INT_MAX, INT_MIN, 127, 1 },
                         { 128, 5, 127, 1 }, { -1, -1, 0, 1 }, { 48, 25, 48, 25 } };
    for (const auto& c : cases)
    {
        keyboard.setKeyRange (c.lowest, c.count);
        EXPECT_EQ (keyboard.getLowestNote(), c.keptLowest) << c.lowest << " " << c.count;
        EXPECT_EQ (keyboard.getNumKeys(), c.keptCount) << c.lowest << " " << c.count;
        vimbrel::test::snapshot (keyboard); // paints every range
    }
    // Notes outside 0..127 are ignored by setNoteActive and setNoteMarked, and report inactive.
    for (int note : { INT_MIN, -1, 128, INT_MAX })
    {
        keyboard.setNoteActive (note, true);
        keyboard.setNoteMarked (note, true);
        EXPECT_FALSE (keyboard.isNoteActive (note));
    }
    // Extreme scale arguments must still paint without failing.
    keyboard.setScale (INT_MIN, INT_MAX);
    keyboard.setScale (-1, -1);
    vimbrel::test::snapshot (keyboard);
}

// Switching a note off does not clear its glow at once. Each tick subtracts 0.12, so tick 8 leaves
// 0.04, and the ninth tick would give −0.08 and stops at 0.
TEST_F (Keyboard, ALitKeyGlowsOutOverNineTicks)
{
    keyboard.setNoteActive (60, true);
    EXPECT_EQ (keyboard.getGlow (60), 1.0f);
    keyboard.setNoteActive (60, false);
    for (int tick = 1; tick <= 8; ++tick)
    {
        keyboard.timerCallback();
        EXPECT_NEAR (keyboard.getGlow (60), 1.0f - 0.12f * static_cast<float> (tick), 1.0e-5f) << tick;
    }
    keyboard.timerCallback();
    EXPECT_EQ (keyboard.getGlow (60), 0.0f);
    EXPECT_EQ (log.ons, 0); // lit from outside: no callbacks
}

// Each case presses at (20, 80), on the first white key, then ends the press its own way.
// Afterwards ons must equal offs, the last callback must be an "off", and a surviving keyboard
// must report no pressed key.
TEST_F (Keyboard, NoNoteIsLeftSoundingWhateverEndsThePress)
{
    struct Case { const char* name; std::function<void (std::unique_ptr<PianoKeyboard>&)> end; };
    const Case cases[] {
        { "range moved away", [] (auto& k) { k->setKeyRange (72, 12); } },
        { "key states cleared", [] (auto& k) { k->clearKeyStates(); } },
        { "keyboard deleted", [] (auto& k) { k.reset(); } },
        { "second press without release", [] (auto& k) { k->mouseDown (mouseAt (*k, 300.0f, 80.0f)); k->mouseUp (mouseAt (*k, 300.0f, 80.0f, {})); } },
        { "pointer left with no button", [] (auto& k) { k->mouseExit (mouseAt (*k, 700.0f, 80.0f, {})); } },
    };
    for (const auto& c : cases)
    {
        auto k = std::make_unique<PianoKeyboard>();
        NoteLog notes (*k);
        k->mouseDown (mouseAt (*k, 20.0f, 80.0f));
        c.end (k);
        EXPECT_EQ (notes.ons, notes.offs) << c.name << ": " << notes.text();
        EXPECT_TRUE (notes.lines[notes.lines.size() - 1].startsWith ("off")) << c.name << ": " << notes.text();
        // After the deletion case k is null, so the pressed-key check is skipped.
        if (k != nullptr)
        {
            EXPECT_EQ (k->getPressedKey(), -1) << c.name;
        }
    }
}

// A real desktop window drives the keyboard, placed 20 px down in a scene. c2 is 40 px below the
// centre of key 36. A press moved 44 px right reaches D2 with the button still held. A move to
// (630, 5) is above and right of the keys, and the release there must have already ended note 38.
TEST (KeyboardInAWindow, APressDraggedOutOfTheWindowEndsWithItsNoteOff)
{
    struct Scene : juce::Component
    {
        Scene() { addAndMakeVisible (keyboard); }
        void resized() override { keyboard.setBounds (0, 20, 616, 96); }
        PianoKeyboard keyboard;
    } scene;
    NoteLog notes (scene.keyboard);
    vimbrel::test::DesktopWindow window (scene, { 100, 100, 640, 140 });
    const auto c2 = scene.keyboard.keyBounds (36).getCentre() + juce::Point<float> (0.0f, 40.0f);
    window.moveTo (c2);
    window.press (c2);
    window.press ({ c2.x + 44.0f, c2.y }); // dragged onto D2 (the button is still down)
    window.press ({ 630.0f, 5.0f });       // out of the keys
    window.release ({ 630.0f, 5.0f });
    EXPECT_EQ (notes.text(), "on 36, off 36, on 38, off 38");
}

TEST_F (Keyboard, PaintsActiveOutOfScaleAndLabelledKeys)
{
    keyboard.setKeyRange (48, 24); // C3..B4
    // Bit n of the mask marks the pitch class n semitones above the root.
    keyboard.setScale (0, 0b101010110101); // C major
    keyboard.setNoteActive (64, true);     // E4
    const auto image = vimbrel::test::snapshot (keyboard);
    const auto panel = role (colour::surfacePanel);
    const auto white = role (colour::textPrimary).withAlpha (0.92f).overlaidWith (role (colour::surfaceRaised).withAlpha (0.06f));

    // Samples the snapshot at a key's horizontal centre and a given height.
    const auto centreOf = [&] (int note, float y) { return vimbrel::test::pixel (image, juce::roundToInt (keyboard.keyBounds (note).getCentreX()), juce::roundToInt (y)); };
    EXPECT_TRUE (vimbrel::test::near (centreOf (64, 80.0f), role (colour::accentPrimary), 2));                         // active
    EXPECT_TRUE (vimbrel::test::near (centreOf (62, 70.0f), panel.overlaidWith (white), 2));                              // in scale
    const auto cSharp = keyboard.keyBounds (61);
    // C# out of scale, over D: dimmed but solid, the white key under it does not show through.
    EXPECT_TRUE (vimbrel::test::near (vimbrel::test::pixel (image, juce::roundToInt (cSharp.getCentreX() + 6.0f), 20),
                                      panel.overlaidWith (role (colour::surfaceBase).darker (0.6f).withAlpha (0.55f)), 2));

    keyboard.setScale (0, 0b000000000001); // only C: D is out of scale
    const auto shaded = vimbrel::test::snapshot (keyboard);
    // With only C in the scale, D is drawn with the white at 0.28 alpha.
    EXPECT_TRUE (vimbrel::test::near (vimbrel::test::pixel (shaded, juce::roundToInt (keyboard.keyBounds (62).getCentreX()), 70), panel.overlaidWith (white.withAlpha (0.28f)), 2));

    // "C4" in the octave label colour at the bottom of note 60, and no label on D.
    // Counted above the key's bottom strip; small text is antialiased, so its ink is matched loosely.
    const auto pixelsInBand = [&] (const juce::Image& img, int note, juce::Colour colour, bool like, int tolerance) {
        // The band is the key's bottom 24 px minus its lowest 5 rows (19 rows), inset 3 px on each
        // side, where a label would be drawn.
        auto r = keyboard.keyBounds (note).toNearestInt();
        r = r.withTop (r.getBottom() - 24).withTrimmedBottom (5).reduced (3, 0);
        int count = 0;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                count += vimbrel::test::near (img.getPixelAt (x, y), colour, tolerance) == like ? 1 : 0;
        return count;
    };
    // C4's band must hold some pixels that differ from plain white (ink) and some near the label
    // colour over white. The label colour is matched with a tolerance of 72 because small text is
    // antialiased. D's band must contain no ink.
    EXPECT_GT (pixelsInBand (shaded, 60, panel.overlaidWith (white), false, 24), 5);
    EXPECT_GT (pixelsInBand (shaded, 60, panel.overlaidWith (white).overlaidWith (PianoKeyboard::octaveLabelColour (false)), true, 72), 0);
    EXPECT_EQ (pixelsInBand (shaded, 62, panel.overlaidWith (white.withAlpha (0.28f)), false, 24), 0);
    keyboard.setKeyRange (48, 24);
}
} // namespace
