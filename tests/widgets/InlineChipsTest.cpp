// Inline chips: the shared painter's layout and colours, the slider's drags, keys and typed
// values, the toggle, and the readout.
#include "vimbrel/theme/SurfacePainter.h"
#include "vimbrel/theme/Theme.h"
#include "vimbrel/widgets/CommandButton.h"
#include "vimbrel/widgets/InlineChips.h"
#include "widgets/support/GestureLog.h"
#include "widgets/support/GuiTestSupport.h"
#include "widgets/support/ParameterHost.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using namespace vimbrel;
using namespace vimbrel::widgets;
using vimbrel::test::near;
using vimbrel::test::pixel;

juce::Colour roleColour (theme::ColourRole r) { return theme::currentTheme().colour (r); }

// The label is measured in capitals in the small label font, matching how the chip paints it.
int labelWidth (const juce::String& label) { return measureTextWidth (theme::fontFor (theme::text::labelSmall), label.toUpperCase()); }

// Rows add up to the width: an 8 px edge, the label, the gap, the value, the glyph reserve and an
// 8 px edge; empty label, 200 wide, line track: 8 + 168 + 16 + 8 = 200; boxed track with "Rate": 8
// + rate + 8 + (164 - rate) + 12 + 8 = 200; a long label in 60 px is clipped to 28 so the value
// keeps 8 px.
TEST (InlineChipLayout, LabelGapValueAndGlyphReserve)
{
    const int rate = labelWidth ("Rate"), mono = labelWidth ("Mono");
    struct Case { juce::String label; int width; InlineChipKind kind; int track; juce::Rectangle<int> label_; int gap; juce::Rectangle<int> value; int reserve; };
    const Case cases[] {
        { "", 200, inline_chip::slider, inline_chip::lineTrack, {}, 0, { 8, 0, 168, 30 }, 16 },
        { "Rate", 200, inline_chip::slider, inline_chip::boxedTrack, { 8, 0, rate, 30 }, 8, { 16 + rate, 0, 164 - rate, 30 }, 12 },
        { "Rate", 200, inline_chip::slider, inline_chip::statusTrack, { 8, 0, rate, 30 }, 8, { 16 + rate, 0, 160 - rate, 30 }, 16 },
        { "Mono", 200, inline_chip::toggle, 0, { 8, 0, mono, 30 }, 8, { 16 + mono, 0, 150 - mono, 30 }, 26 },
        { "Mono", 100, inline_chip::toggle, 0, { 8, 0, mono, 30 }, 8, {}, 26 }, // under 44 px left: no value word
        { "Rate", 200, inline_chip::readout, 0, { 8, 0, rate, 30 }, 8, { 16 + rate, 0, 176 - rate, 30 }, 0 },
        { "A very long label", 60, inline_chip::readout, 0, { 8, 0, 28, 30 }, 8, { 44, 0, 8, 30 }, 0 },
        { "Rate", 10, inline_chip::slider, 0, {}, 0, {}, 0 },
    };
    for (const auto& c : cases)
    {
        InlineChipSpec look;
        look.label = c.label;
        look.kind = c.kind;
        look.trackStyle = c.track;
        const auto layout = layoutInlineChip ({ 0, 0, c.width, 30 }, look);
        const auto where = c.label + " " + juce::String (c.width) + " kind " + juce::String (c.kind);
        // The label's width is always compared, its position only when the expected label has one.
        EXPECT_EQ (layout.label.getWidth(), c.label_.getWidth()) << where;
        if (! c.label_.isEmpty())
        {
            EXPECT_EQ (layout.label, c.label_) << where;
        }
        EXPECT_EQ (layout.gap, c.gap) << where;
        EXPECT_EQ (layout.value.isEmpty(), c.value.isEmpty()) << where;
        if (! c.value.isEmpty())
        {
            EXPECT_EQ (layout.value, c.value) << where;
        }
        EXPECT_EQ (layout.glyphReserve, c.reserve) << where;
    }
}

// Units keep their case as written ("48 kHz", "-6.0 dB", "12 ms"); only the label is capitals.
TEST (InlineChipPaint, ValueKeepsItsCaseAndReadoutKeepsEnabledColours)
{
    // Each value is drawn as written and in capitals; more than 10 differing pixels show the
    // painter keeps the written case.
    const std::pair<const char*, const char*> values[] { { "12 ms", "12 MS" }, { "48 kHz", "48 KHZ" }, { "-6.0 dB", "-6.0 DB" } };
    for (const auto& [written, capitals] : values)
    {
        InlineChipSpec asWritten, upper;
        asWritten.valueText = written;
        upper.valueText = capitals;
        asWritten.kind = upper.kind = inline_chip::readout;
        // With no surface only the text is painted, so any difference comes from the text.
        asWritten.drawSurface = upper.drawSurface = false;
        const auto a = vimbrel::test::render (120, 30, [&] (juce::Graphics& g) { drawInlineChip (g, { 0, 0, 120, 30 }, asWritten); });
        const auto b = vimbrel::test::render (120, 30, [&] (juce::Graphics& g) { drawInlineChip (g, { 0, 0, 120, 30 }, upper); });
        int differing = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 120; ++x)
                differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        EXPECT_GT (differing, 10) << written;
    }

    // Disabling the readout must leave every pixel unchanged.
    InlineChipReadout readout ("Voices");
    readout.setSize (140, 30);
    readout.setValueText ("8");
    const auto enabled = vimbrel::test::snapshot (readout);
    readout.setEnabled (false);
    const auto disabled = vimbrel::test::snapshot (readout);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 140; ++x)
            ASSERT_EQ (enabled.getPixelAt (x, y), disabled.getPixelAt (x, y)) << x << ", " << y;

    // A red value colour must show in the right half of the readout, where the value is drawn.
    const auto red = juce::Colour (0xffff2020);
    readout.setValueColour (red);
    const auto coloured = vimbrel::test::snapshot (readout);
    int redPixels = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 70; x < 140; ++x)
            redPixels += near (coloured.getPixelAt (x, y), red, 30) ? 1 : 0;
    EXPECT_GT (redPixels, 3);

    // The readout takes no clicks, for itself or its children.
    bool self = true, children = true;
    readout.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);
}

TEST (InlineChipPaint, LineTrackAlphaFollowsHoverAndDrag)
{
    struct Case { bool hovered, pressed, enabled; float alpha; };
    // Alphas for idle, hovered, dragged and disabled-while-dragged; the last row keeps hover and
    // press set but expects 0.10.
    const Case cases[] { { false, false, true, 0.18f }, { true, false, true, 0.44f }, { true, true, true, 0.68f }, { true, true, false, 0.10f } };
    for (const auto& c : cases)
    {
        InlineChipSpec look;
        look.hovered = c.hovered;
        look.pressed = c.pressed;
        look.enabled = c.enabled;
        const auto chip = vimbrel::test::render (160, 30, [&] (juce::Graphics& g) { drawInlineChip (g, { 0, 0, 160, 30 }, look); }, juce::Colours::black);
        const auto surface = vimbrel::test::render (160, 30, [&] (juce::Graphics& g) {
            theme::SurfaceState s;
            s.hovered = c.hovered;
            s.pressed = c.pressed;
            s.enabled = c.enabled;
            s.variant = theme::variant::scrubValue;
            theme::paintControlSurface (g, { 0, 0, 160, 30 }, s);
        }, juce::Colours::black);
        // The expected line pixel is the plain scrub surface at the same point overlaid with the
        // display accent at the row's alpha, so the line lies on row 27 of the 30 px chip.
        const auto expected = pixel (surface, 60, 27).overlaidWith (roleColour (theme::colour::accentDisplay).withAlpha (c.alpha));
        EXPECT_TRUE (near (pixel (chip, 60, 27), expected, 3)) << c.alpha << ": " << pixel (chip, 60, 27).toString() << " vs " << expected.toString();
        // Grips near the right edge count as shown when the pixel differs from the bare surface;
        // they follow hover or press only, not enabled.
        const bool gripsShown = ! near (pixel (chip, 148, 24), pixel (surface, 148, 24), 2);
        EXPECT_EQ (gripsShown, c.hovered || c.pressed) << c.alpha;
    }
}

class ChipSliderTest : public ::testing::Test
{
protected:
    test::ParameterHost host;
    juce::Component window;
    InlineChipSlider chip { "Amount" };
    juce::Slider reference; // the slider base alone, set up the same way
    juce::TextEditor elsewhere;
    std::unique_ptr<vimbrel::test::DesktopWindow> desktop;
    // Bound after `host` is built, since members are initialised in declaration order.
    juce::RangedAudioParameter& amount = *host.state.getParameter ("level");

    void SetUp() override
    {
        // The value is set before attaching, so the chip starts at 0.25.
        host.set ("level", 0.25f);
        chip.attach (host.state, "level");
        reference.setSliderStyle (juce::Slider::LinearVertical);
        reference.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        reference.setRange (0.0, 1.0, 0.0);
        reference.setVelocityBasedMode (true);
        reference.setVelocityModeParameters (0.25, 1, 0.0, false);
        reference.setValue (0.25, juce::dontSendNotification);
        for (auto* c : std::initializer_list<juce::Component*> { &chip, &reference, &elsewhere })
            window.addAndMakeVisible (c);
        chip.setBounds (10, 10, 160, 30);
        reference.setBounds (10, 60, 160, 30);
        elsewhere.setBounds (10, 110, 160, 24);
        desktop = std::make_unique<vimbrel::test::DesktopWindow> (window, juce::Rectangle<int> { 80, 80, 200, 150 });
    }
    // The desktop window goes before the components it shows.
    void TearDown() override { desktop.reset(); }

    // Synthesised events straight to the slider: the keyboard modifiers of events that go
    // through the window peer come from the real keyboard, not from the event.
    static juce::MouseEvent event (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods, juce::Point<float> down, int clicks = 1)
    {
        const auto t = juce::Time::getCurrentTime();
        // The event comes from the main mouse source with pressure 1, both the event and
        // originating component set to `c`, the time now, and counts as dragged whenever `p`
        // differs from `down`.
        return { juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, t, down, t, clicks, p != down };
    }
    // Enter, press, five equal moves of dy / 5, then release; the moves carry the held left button
    // and the release carries only `extra`.
    static void drag (juce::Slider& slider, float dy, juce::ModifierKeys extra)
    {
        const auto held = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | extra.getRawFlags());
        const juce::Point<float> from (80.0f, 15.0f);
        slider.mouseEnter (event (slider, from, extra, from));
        slider.mouseDown (event (slider, from, held, from));
        for (int i = 1; i <= 5; ++i)
            slider.mouseDrag (event (slider, from.translated (0.0f, dy * static_cast<float> (i) / 5.0f), held, from));
        slider.mouseUp (event (slider, from.translated (0.0f, dy), extra, from));
    }
    // Converts the parameter's 0..1 value back into its own range.
    double value() const { return static_cast<double> (amount.convertFrom0to1 (amount.getValue())); }
};

TEST_F (ChipSliderTest, DragsUpAtASteadyRateAndATenthOfItWithShift)
{
    ASSERT_NEAR (chip.getValue(), 0.25, 1e-6);
    for (bool shift : { false, true })
    {
        host.set ("level", 0.25f);
        // The host's change may reach the chip later, so the test waits for it before dragging.
        vimbrel::test::pumpUntil ([&] { return std::abs (chip.getValue() - 0.25) < 1e-6; });
        // Created after the reset, so the log holds only the drag's gesture.
        test::GestureLog log (amount);
        const auto mods = shift ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier) : juce::ModifierKeys();
        drag (chip, -40.0f, mods);
        // 40 px of the 200 that cross the range, a tenth of that with Shift, on the parameter's 0.01 steps
        EXPECT_NEAR (value(), shift ? 0.27 : 0.45, 0.006) << shift;
        EXPECT_EQ (log.shape(), juce::String (juce::CharPointer_UTF8 ("B V\xe2\x80\xa6 E"))) << shift;
    }
}

TEST_F (ChipSliderTest, ResetTypedValuesAndArrowKeys)
{
    {
        test::GestureLog log (amount);
        const juce::Point<float> p (80.0f, 15.0f);
        // An Alt-click sets 0.5 in one gesture.
        chip.mouseDown (event (chip, p, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier), p));
        chip.mouseUp (event (chip, p, juce::ModifierKeys (juce::ModifierKeys::altModifier), p));
        EXPECT_NEAR (value(), 0.5, 1e-6);
        EXPECT_EQ (log.text(), "B V E");
    }

    enum Finish { returnKey, focusLoss, escape };
    struct Case { const char* typed; Finish finish; double expected; const char* log; };
    // A typed value commits on Return or focus loss; text that does not parse, Escape, empty text
    // and a value equal to the current one leave the value alone and log no gesture.
    const Case cases[] {
        { "0.7", returnKey, 0.7, "B V E" }, { "abc", returnKey, 0.7, "" },  { "0.3", focusLoss, 0.3, "B V E" },
        { "0.9", escape, 0.3, "" },         { "0.3", returnKey, 0.3, "" },  { "1", returnKey, 1.0, "B V E" },
        { "", returnKey, 1.0, "" },         { "0.2x", returnKey, 1.0, "" },
    };
    for (const auto& c : cases)
    {
        test::GestureLog log (amount);
        // The chip sits at 10,10 in the window, so this double click lands at 80,15 inside it.
        desktop->doubleClick ({ 90.0f, 25.0f });
        ASSERT_TRUE (chip.isEditing()) << c.typed;
        ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return chip.getEditor()->hasKeyboardFocus (false); }));
        EXPECT_EQ (chip.getEditor()->getText(), chip.getValueText());
        desktop->type (c.typed);
        switch (c.finish)
        {
            case returnKey: desktop->key (juce::KeyPress (juce::KeyPress::returnKey)); break;
            case escape: desktop->key (juce::KeyPress (juce::KeyPress::escapeKey)); break;
            case focusLoss: elsewhere.grabKeyboardFocus(); break;
        }
        EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return ! chip.isEditing(); })) << c.typed;
        EXPECT_NEAR (value(), c.expected, 1e-6) << c.typed;
        EXPECT_EQ (log.text(), c.log) << c.typed;
    }

    host.set ("level", 0.25f);
    vimbrel::test::pumpUntil ([&] { return std::abs (chip.getValue() - 0.25) < 1e-6; });
    chip.grabKeyboardFocus();
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return chip.hasKeyboardFocus (false); }));
    test::GestureLog log (amount);
    // Each arrow key moves 0.01 and is its own gesture: up gives 0.26, two downs give 0.24.
    desktop->key (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_NEAR (value(), 0.26, 1e-6);
    desktop->key (juce::KeyPress (juce::KeyPress::downKey));
    desktop->key (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_NEAR (value(), 0.24, 1e-6);
    EXPECT_EQ (log.text(), "B V E B V E B V E");
}

TEST (InlineChipSlider, WithoutABindingDoubleClickDoesNothing)
{
    juce::Component window;
    InlineChipSlider chip ("Free");
    window.addAndMakeVisible (chip);
    chip.setBounds (0, 0, 160, 30);
    vimbrel::test::DesktopWindow desktop (window, { 80, 80, 160, 30 });
    desktop.doubleClick ({ 80.0f, 15.0f });
    EXPECT_FALSE (chip.isEditing());

    // 0.012 * 1000 rounds to 12, giving "12 ms"; without a formatter the value shows with two
    // decimals.
    chip.setValueFormatter ([] (double v) { return juce::String (juce::roundToInt (v * 1000.0)) + " ms"; });
    chip.setValue (0.012);
    EXPECT_EQ (chip.getValueText(), "12 ms");
    chip.setValueFormatter ({});
    chip.setValue (0.5);
    EXPECT_EQ (chip.getValueText(), "0.50");
}

TEST (InlineChipSlider, ParserReadsTypedTextWhenSet)
{
    test::ParameterHost host;
    juce::Component window;
    InlineChipSlider chip ("Amount");
    chip.attach (host.state, "level");
    // The parser knows only "half"; any other text gives no value.
    chip.setValueParser ([] (const juce::String& text) -> std::optional<double> {
        if (text == "half")
            return 0.5;
        return std::nullopt;
    });
    chip.setValueFormatter ([] (double v) { return juce::String (v, 1) + " x"; });
    window.addAndMakeVisible (chip);
    chip.setBounds (0, 0, 160, 30);
    host.set ("level", 0.9f);
    vimbrel::test::pumpUntil ([&] { return std::abs (chip.getValue() - 0.9) < 1e-6; });
    vimbrel::test::DesktopWindow desktop (window, { 80, 80, 160, 30 });
    desktop.doubleClick ({ 80.0f, 15.0f });
    ASSERT_TRUE (chip.isEditing());
    EXPECT_EQ (chip.getEditor()->getText(), "0.9 x"); // the formatter's text, not upper-cased
    desktop.type ("half");
    desktop.key (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_NEAR (host.get ("level"), 0.5f, 1e-6f);
}

TEST (InlineChipSlider, TypedTimesAreReadInTheParametersUnit)
{
    test::ParameterHost host;
    juce::Component window;
    InlineChipSlider chip ("Delay");
    chip.attach (host.state, "delayTimeMs");
    chip.setValueFormatter ([] (double v) { return juce::String (juce::roundToInt (v)) + " ms"; });
    window.addAndMakeVisible (chip);
    chip.setBounds (0, 0, 160, 30);
    vimbrel::test::DesktopWindow desktop (window, { 80, 80, 160, 30 });
    auto& delay = *host.state.getParameter ("delayTimeMs");
    struct Case { const char* typed; float expected; const char* log; };
    // Returning the shown text unchanged logs nothing, "0.5 s" is read as 500 ms, "250 ms" as 250,
    // and a bare "250" equals the current value and logs nothing.
    const Case cases[] { { nullptr, 250.0f, "" }, { "0.5 s", 500.0f, "B V E" }, { "250 ms", 250.0f, "B V E" }, { "250", 250.0f, "" } };
    for (const auto& c : cases)
    {
        const auto what = c.typed != nullptr ? c.typed : "the shown text";
        test::GestureLog log (delay);
        desktop.doubleClick ({ 80.0f, 15.0f });
        ASSERT_TRUE (chip.isEditing()) << what;
        if (c.typed != nullptr)
            desktop.type (c.typed);
        desktop.key (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_NEAR (host.get ("delayTimeMs"), c.expected, 0.5f) << what;
        EXPECT_EQ (log.text(), c.log) << what;
    }
}

TEST (InlineChipToggle, ClickAndReturnFlipInOneGestureHostChangesOnlyRepaint)
{
    test::ParameterHost host;
    juce::Component window;
    InlineChipToggle toggle ("Power");
    toggle.attach (host.state, "power");
    window.addAndMakeVisible (toggle);
    toggle.setBounds (0, 0, 160, 30);
    // The toggle starts on, so the first flip turns it off.
    EXPECT_TRUE (toggle.getToggleState());
    auto& power = *host.state.getParameter ("power");

    test::GestureLog log (power);
    toggle.triggerClick();
    // `triggerClick` completes later, so the test waits for the gesture to appear.
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return ! log.text().isEmpty(); }));
    EXPECT_EQ (log.text(), "B V E");
    EXPECT_EQ (host.get ("power"), 0.0f);

    vimbrel::test::DesktopWindow desktop (window, { 80, 80, 160, 30 });
    toggle.grabKeyboardFocus();
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return toggle.hasKeyboardFocus (false); }));
    log.clear();
    desktop.key (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (log.text(), "B V E");
    EXPECT_EQ (host.get ("power"), 1.0f);

    log.clear();
    // The host value is changed from another thread, then the toggle must follow it on the message
    // thread.
    std::thread automation ([&] { host.set ("power", 0.0f); });
    automation.join();
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return ! toggle.getToggleState(); }));
    // The extra pumping gives any late gesture time to show up; only the host's value change may
    // be logged.
    vimbrel::test::pumpMessages (30);
    EXPECT_EQ (log.text(), "V");
}
} // namespace
