/*
 * Renders five gallery pages, each returned as a Sheet image at the given scale, from real library
 * widgets driven into the states worth showing. Each sample is built on the stack, configured
 * through its public calls or synthetic mouse events, and snapped out of any running animation
 * with finishAnimations. Samples that need keyboard focus are first put in a window by OnScreen
 * and given time with settle. Then the sample is drawn with Sheet::place and any overlay is
 * dismissed before its locals go away. The helpers share no state beyond the JUCE desktop, its
 * animator and the current theme.
 */
#include "OverlayPages.h"

#include "GallerySheet.h"

#include "vimbrel/theme/SurfacePainter.h"
#include "vimbrel/theme/Theme.h"
#include "vimbrel/theme/Typography.h"
#include "vimbrel/widgets/ConfirmDialog.h"
#include "vimbrel/widgets/FloatingPanel.h"
#include "vimbrel/widgets/NamePromptDialog.h"
#include "vimbrel/widgets/PeakLevelMeter.h"
#include "vimbrel/widgets/PerformanceControls.h"
#include "vimbrel/widgets/PianoKeyboard.h"
#include "vimbrel/widgets/StepPhraseGrid.h"
#include "vimbrel/widgets/Toast.h"

namespace juce
{
// The platform's single-step dispatcher, as the widget tests use it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace gallery
{
namespace
{
using namespace vimbrel::theme;
using namespace vimbrel::widgets;

// Left edge of the first column; the other column offsets are added to it.
constexpr int margin = 24;

// Reads from whichever theme is current at paint time, so the colours follow any theme change made
// before a sample is drawn.
juce::Colour role (ColourRole r) { return currentTheme().colour (r); }

// Without a primary display, as in a headless run, no window can be opened, so OnScreen does
// nothing and focus stays where it was.
bool haveDisplay() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; }

// Pumps the message loop for about ms milliseconds: each pass dispatches every pending message,
// then sleeps 2 ms. Focus changes, repaints and asynchronous callbacks posted by the widgets
// therefore run before a sample is captured.
void settle (int ms = 60)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (ms);
    while (juce::Time::getMillisecondCounter() < end)
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        juce::Thread::sleep (2);
    }
}

// Builds a left-button event at p with full pressure, one click and no drag, with c as both event
// component and originator. It lets the gallery call a widget's mouse handlers directly, with no
// real pointer.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, p, now, 1, false };
}

// Depth-first search in child order: each child is tested before its own children, and the first
// match wins. The default predicate accepts any component of Type, and nullptr means nothing
// matched.
template <typename Type>
Type* find (juce::Component& root, const std::function<bool (Type&)>& matches = [] (Type&) { return true; })
{
    for (auto* child : root.getChildren())
    {
        if (auto* typed = dynamic_cast<Type*> (child); typed != nullptr && matches (*typed))
            return typed;
        if (auto* found = find<Type> (*child, matches))
            return found;
    }
    return nullptr;
}

// A stand-in page behind overlays: a canvas with a few controls on it.
struct Backdrop : juce::Component
{
    // Lays out six tiles in three columns and two rows on 150 and 130 pixel pitches. For i = 4
    // that is column 1, row 1, so the tile sits at (166, 146), sized 136 by 116.
    void paint (juce::Graphics& g) override
    {
        paintSurface (g, getLocalBounds().toFloat(), surface::appCanvas);
        for (int i = 0; i < 6; ++i)
        {
            const juce::Rectangle<float> tile (16.0f + static_cast<float> (i % 3) * 150.0f, 16.0f + static_cast<float> (i / 3) * 130.0f, 136.0f, 116.0f);
            paintSurface (g, tile, surface::card);
            drawText (g, text::label, "SECTION " + juce::String (i + 1), tile.reduced (10.0f, 8.0f).removeFromTop (16.0f).toNearestInt(),
                      role (colour::textMuted), juce::Justification::centredLeft);
            SurfaceState s;
            paintControlSurface (g, tile.reduced (16.0f, 40.0f), s);
        }
    }
};

// Static text used as the floating panel's content; it only paints and keeps no state.
struct PanelContent : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        drawText (g, text::title, "Panel content", getLocalBounds().removeFromTop (26), role (colour::textPrimary), juce::Justification::centredLeft);
        drawText (g, text::body, "Anything the owner puts in the card.", getLocalBounds().withTrimmedTop (30).removeFromTop (20),
                  role (colour::textMuted), juce::Justification::centredLeft);
    }
};

// Shows a component in a window for a moment so a child can take the keyboard focus, then
// takes it back out.
struct OnScreen
{
    // Bringing the window to the front and then settling lets the peer and focus messages be
    // dispatched before any child asks for focus.
    explicit OnScreen (juce::Component& c) : component (c)
    {
        if (! haveDisplay())
            return;
        component.addToDesktop (0);
        component.setVisible (true);
        component.toFront (true);
        settle();
    }
    // Removes the window only if the constructor actually added one, so the component is drawn
    // later as a plain child-free image source.
    ~OnScreen()
    {
        if (component.isOnDesktop())
            component.removeFromDesktop();
    }
    juce::Component& component;
};

// Cancelling with the flag true jumps each animation to its end position. This covers the first
// FloatingPanel found anywhere below root and every direct child of root, which is where the
// toasts sit.
void finishAnimations (juce::Component& root)
{
    auto& animator = juce::Desktop::getInstance().getAnimator();
    if (auto* panel = find<FloatingPanel> (root))
        animator.cancelAnimation (panel, true);
    for (auto* toast : root.getChildren())
        animator.cancelAnimation (toast, true);
}
} // namespace

// Draws the same panel twice: frame 0 fades in and is snapped to its final place, and frame 1
// slides from the bottom and is frozen part way.
juce::Image floatingPanelPage (float scale)
{
    Sheet sheet (1080, 420, "Floating panel: final frame and mid-slide", scale);
    for (int frame = 0; frame < 2; ++frame)
    {
        Backdrop backdrop;
        backdrop.setSize (480, 300);
        PanelContent content;
        FloatingPanel panel;
        backdrop.addChildComponent (panel);
        panel.setContent (&content);
        panel.setPreferredContentSize (300, 160);
        panel.setEntryStyle (frame == 0 ? FloatingPanel::fade : FloatingPanel::fromBottom);
        panel.show();
        // For frame 0 the animation is cancelled at its end position. For frame 1 it stops where
        // it is, and the next line sets the mid-slide position by hand.
        juce::Desktop::getInstance().getAnimator().cancelAnimation (&panel, frame == 0);
        if (frame == 1)
            panel.setTopLeftPosition (0, 110); // part way up from below
        // Frame 0 lands at x = 24 and frame 1 at x = 544.
        const int x = margin + frame * 520;
        sheet.heading (frame == 0 ? "shown: dim outside the card" : "sliding in from the bottom", x, 56);
        sheet.place (backdrop, x, 76, frame == 0 ? "card 324 x 184, content inset 12" : "entry style fromBottom, 240 ms");
        // The panel is dismissed while it still exists; the locals then go in reverse order, panel
        // first, so the panel never outlives its content or backdrop.
        panel.dismiss();
    }
    return sheet.image();
}

// Four confirm dialogs in a two-by-two grid, two name prompts on a third row, and one extra prompt
// in a third column.
juce::Image dialogsPage (float scale)
{
    Sheet sheet (1580, 1100, "Confirmation and name-prompt dialogs", scale);
    struct Sample { const char* caption; int kind; bool secondary, checkbox, ticked, focusCheckbox; };
    const Sample samples[] { { "kind 0, cancel focused", 0, false, false, false, false },
                             { "kind 0 with secondary and checkbox", 0, true, true, false, false },
                             { "kind 1 (destructive), checkbox ticked", 1, false, true, true, false },
                             { "kind 1 with secondary, checkbox focused", 1, true, true, false, true } };
    for (int i = 0; i < 4; ++i)
    {
        const auto& s = samples[i];
        Backdrop parent;
        parent.setSize (500, 330);
        OnScreen window (parent);
        ConfirmDialog::Config config;
        config.title = s.kind == 1 ? "Clear the pattern?" : "Unsaved changes";
        config.message = s.kind == 1 ? "All 16 steps are cleared. This cannot be undone."
                                     : "The preset \"Glass Bass\" has changes that are not saved. Loading another preset discards them.";
        config.kind = s.kind;
        config.confirmLabel = s.kind == 1 ? "Clear" : "Discard";
        config.cancelLabel = "Cancel";
        if (s.secondary)
            config.secondaryLabel = "Save first";
        if (s.checkbox)
            config.checkboxLabel = "Do not ask again";
        config.checkboxTicked = s.ticked;
        ConfirmDialog::show (parent, config, nullptr, nullptr, nullptr);
        finishAnimations (parent);
        // The button is found by its text, so it must match checkboxLabel exactly; if no such
        // button exists, the sample is drawn without the focus change.
        if (s.focusCheckbox)
            if (auto* box = find<juce::Button> (parent, [] (juce::Button& b) { return b.getButtonText() == "Do not ask again"; }))
            {
                box->grabKeyboardFocus();
                settle();
            }
        // i = 3 goes to (544, 426): column 1, row 1.
        sheet.place (parent, margin + (i % 2) * 520, 56 + (i / 2) * 370, s.caption);
        if (auto* panel = find<FloatingPanel> (parent))
            panel->dismiss();
    }

    for (int i = 0; i < 2; ++i)
    {
        Backdrop parent;
        parent.setSize (500, 260);
        OnScreen window (parent);
        NamePromptDialog::Config config;
        config.title = "Save preset";
        // For i == 0, message and initial text are empty, which gives the empty-prompt state named
        // in the caption.
        config.message = i == 1 ? "In the user folder" : "";
        config.initialText = i == 1 ? "Glass Bass 2" : "";
        NamePromptDialog::show (parent, config, nullptr, nullptr);
        finishAnimations (parent);
        settle();
        sheet.place (parent, margin + i * 520, 56 + 2 * 370, i == 0 ? "name prompt, empty: Save disabled" : "name prompt, filled and selected");
        if (auto* panel = find<FloatingPanel> (parent))
            panel->dismiss();
    }

    // The chips on their own: focused name-prompt chip and both emphases.
    {
        Backdrop parent;
        parent.setSize (500, 260);
        OnScreen window (parent);
        NamePromptDialog::Config config;
        config.title = "Rename";
        config.initialText = "Pluck";
        NamePromptDialog::show (parent, config, nullptr, nullptr);
        finishAnimations (parent);
        // Focus is moved to the Cancel chip before settling so the focused border is painted in
        // the capture.
        if (auto* cancel = find<juce::Button> (parent, [] (juce::Button& b) { return b.getButtonText() == "Cancel"; }))
            cancel->grabKeyboardFocus();
        settle();
        sheet.place (parent, margin + 1040, 56, "Cancel chip focused (2 px border)");
        if (auto* panel = find<FloatingPanel> (parent))
            panel->dismiss();
    }
    // A last short pump dispatches what is still queued after the final dismissal, before the
    // image is returned.
    settle (10);
    return sheet.image();
}

// Toasts in four tones, three stacked per backdrop, then six meters side by side.
juce::Image toastsAndMetersPage (float scale)
{
    Sheet sheet (1280, 520, "Toasts and peak level meters", scale);
    const char* toneNames[] { "info", "success", "warning", "error" };
    for (int tone = 0; tone < 4; ++tone)
    {
        Backdrop parent;
        parent.setSize (460, 200);
        // The tone index is passed as the toast's tone and also picks the caption prefix.
        for (int i = 0; i < 3; ++i)
            Toast::show (parent, juce::String (toneNames[tone]) + ": " + (i == 2 ? "Tutorial route assigned" : i == 1 ? "Matrix full: 8 of 8 routes used" : "Dialog warnings reset"),
                         tone, 1600);
        finishAnimations (parent);
        sheet.place (parent, margin + (tone % 2) * 480, 56 + (tone / 2) * 230, juce::String ("tone ") + toneNames[tone] + ", three stacked");
        // Deletes whatever the toasts added as children of parent before parent goes out of scope.
        parent.deleteAllChildren();
    }

    sheet.heading ("meters: bar at the level, peak held 6 dB above", margin + 980, 56);
    const float levels[] { -60.0f, -20.0f, -6.0f, -3.0f, 0.0f, 6.0f };
    for (int i = 0; i < 6; ++i)
    {
        PeakLevelMeter meter;
        meter.setSize (14, 180);
        // The meter is first driven 6 dB higher for one step to set its held peak, then given the
        // real level. For -20 the peak sits at -14 and the bar at -20 after ten more advances.
        meter.setLevel (levels[i] + 6.0f);
        meter.advance();
        meter.setLevel (levels[i]); // the bar falls back to the level under its held peak
        for (int t = 0; t < 10; ++t)
            meter.advance();
        // Zero decimals, so the caption reads like "-60".
        sheet.place (meter, margin + 980 + i * 36, 84, juce::String (levels[i], 0));
    }
    return sheet.image();
}

juce::Image performancePage (float scale)
{
    Sheet sheet (1000, 620, "Performance slider, wheel and pad; keyboard", scale);
    // Maps 0..1 onto 0..127 with rounding: 0.8 gives 101.6, shown as "102".
    const auto percent = [] (float v) { return juce::String (juce::roundToInt (v * 127.0f)); };
    struct Column { const char* caption; float value; bool drag, focus, formatter; };
    const Column columns[] { { "rest", 0.0f, false, false, false }, { "dragging", 0.62f, true, false, false },
                             { "focused", 0.35f, false, true, false }, { "formatter", 0.8f, false, false, true } };
    int x = margin;
    for (const auto& c : columns)
    {
        PerformanceSlider slider;
        PerformanceWheel wheel;
        PressurePad pad;
        int cx = x;
        // The slider, wheel and pad of a column are handled alike through their common base and
        // placed left to right, 12 pixels apart.
        for (PerformanceControl* control : { static_cast<PerformanceControl*> (&slider), static_cast<PerformanceControl*> (&wheel), static_cast<PerformanceControl*> (&pad) })
        {
            // The wheel gets a negative value scaled by 0.8 (0.62 becomes -0.496), except in the
            // rest column, where it stays 0.
            const float value = control == &wheel ? (c.value == 0.0f ? 0.0f : -c.value * 0.8f) : c.value;
            if (c.formatter)
                control->setValueFormatter (percent);
            if (c.drag)
            {
                // The drag column presses at a height derived from the value. For the slider that
                // is (1 - 0.62) * 95 = 36.1; for the wheel, with -0.496, it is 1.496 * 0.5 * 95 ≈
                // 71.1.
                const float y = control == &wheel ? (1.0f - value) * 0.5f * 95.0f : (1.0f - value) * 95.0f;
                control->mouseDown (mouseAt (*control, { 10.0f, y }));
            }
            else
                control->setValue (value, false);
            // Only the slider gets the column caption; focus, when asked for, goes to all three
            // controls in turn.
            sheet.place (*control, cx, 76, control == &slider ? juce::String (c.caption) : juce::String(), c.focus);
            cx += control->getWidth() + 12;
        }
        // The next column starts 20 pixels past this one's last control plus its 12-pixel gap.
        x = cx + 20;
        // end the drags quietly
        for (PerformanceControl* control : { static_cast<PerformanceControl*> (&slider), static_cast<PerformanceControl*> (&wheel), static_cast<PerformanceControl*> (&pad) })
            control->mouseUp (mouseAt (*control, { 10.0f, 10.0f }, {}));
    }

    sheet.heading ("keyboard: E2 and G2 active, A2 marked, C3 glowing, D#3 hovered; C minor shading below", margin, 220);
    PianoKeyboard keyboard;
    keyboard.setNoteActive (40, true);
    keyboard.setNoteActive (43, true);
    keyboard.setNoteMarked (45, true);
    keyboard.setNoteMarked (49, true);
    keyboard.setNoteActive (48, true);
    keyboard.setNoteActive (48, false);
    // Note 48 was switched on and off, so three timer ticks leave its glow part way through
    // fading.
    for (int t = 0; t < 3; ++t)
        keyboard.timerCallback();
    // Hovers over note 51's key centre, so the hover state is painted.
    keyboard.mouseMove (mouseAt (keyboard, keyboard.keyBounds (51).getCentre(), {}));
    sheet.place (keyboard, margin, 244, "24 keys from C2, lit keys in accent, glow fading, marked ring");

    PianoKeyboard scaled;
    scaled.setScale (0, 0b010110101101); // C natural minor
    scaled.setNoteActive (51, true);
    scaled.setNoteMarked (44, true);
    sheet.place (scaled, margin, 370, "C minor: out-of-scale keys shaded, active D#3");

    PianoKeyboard short_;
    short_.setSize (300, 60);
    short_.setKeyRange (120, 24);
    sheet.place (short_, margin, 492, "setKeyRange (120, 24): 8 keys");
    return sheet.image();
}

juce::Image stepGridPage (float scale)
{
    Sheet sheet (1760, 1000, "Step phrase grid", scale);
    {
        // A default-constructed grid with no steps set.
        StepPhraseGrid grid;
        sheet.place (grid, margin, 56, "empty: hint pills, one a beat");
    }
    {
        StepPhraseGrid grid;
        grid.setScale (9, 0b101101011010 >> 0); // any scale set: rows shaded
        grid.setScale (0, 0b101010110101);       // C major
        grid.setRootNote (36);
        grid.setPlayheadStep (6);
        grid.setStep (0, { 36, false, true, 1.0f });
        grid.setStep (1, { 36, true, false, 1.0f });
        grid.setStep (2, { 40, false, false, 0.2f });
        grid.setStep (4, { 43, false, false, 0.72f });
        grid.setStep (5, { 43, true, false, 0.72f });
        grid.setStep (6, { 43, true, false, 0.72f });
        grid.setStep (8, { 48, false, true, 0.9f });
        grid.setStep (10, { 47, false, false, 0.05f });
        grid.setStep (12, { 45, false, false, 0.5f });
        grid.setStep (13, { 100, false, false, 0.5f }); // outside the window: not drawn
        grid.setStep (14, { 41, false, true, 0.72f });
        grid.mouseMove (mouseAt (grid, grid.cellBounds (11, 3).getCentre(), {}));
        sheet.place (grid, margin + 860, 56, "C major, root C, ties, accents, velocities 0.05..1, playhead at 7, note-tool hover");
    }
    {
        StepPhraseGrid grid;
        grid.setTool (StepPhraseGrid::eraseTool);
        grid.setStep (3, { 40, false, false, 0.72f });
        grid.mouseMove (mouseAt (grid, grid.cellBounds (3, 8).getCentre(), {}));
        sheet.place (grid, margin, 520, "erase tool hover");
    }
    {
        StepPhraseGrid grid;
        grid.setNumSteps (128);
        grid.setNoteRange (48, 13);
        // Each step gets note 48 + (i * 5) % 13, the first flag on every fourth step from 1, the
        // second flag on every eighth from 0, and velocity 0.3 + 0.7 * (i % 5) / 4. For i = 3 that
        // is note 50 with velocity 0.825.
        for (int i = 0; i < 128; ++i)
            grid.setStep (i, { 48 + (i * 5) % 13, i % 4 == 1, i % 8 == 0, 0.3f + 0.7f * static_cast<float> (i % 5) / 4.0f });
        // Ten horizontal wheel steps scroll the 128-step grid away from its start before the
        // playhead is set.
        for (int i = 0; i < 10; ++i)
            grid.mouseWheelMove (mouseAt (grid, { 400.0f, 200.0f }, {}), { -1.0f, 0.0f, false, false, false });
        grid.setPlayheadStep (64);
        sheet.place (grid, margin + 860, 520, "128 steps scrolled to step 61, horizontal bar shown");
    }
    return sheet.image();
}
} // namespace gallery
