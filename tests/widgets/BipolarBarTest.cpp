// The bipolar bar: position to value on its own track width, one gesture per press, wheel, key and
// typed value, a readout in whole percent, and the gesture still ending when a modal component
// opens mid-drag.
#include "vimbrel/theme/Theme.h"
#include "vimbrel/widgets/BipolarBar.h"
#include "widgets/support/GuiTestSupport.h"
#include "widgets/support/WidgetStage.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace
{
using vimbrel::widgets::BipolarBar;
using juce::Point;
namespace role = vimbrel::theme::colour;

// Builds an interactive bar at a start value and logs each gesture as B, each value as V with four
// decimals, and each end as E. The bar sits in a 400 by 300 desktop window, so the cases use
// coordinates inside that window.
struct BarStage
{
    BarStage (float start = 0.0f)
    {
        bar = std::make_unique<BipolarBar>();
        bar->setInteractive (true);
        bar->setValue (start);
        bar->onGestureBegin = [this] { log.add ("B"); };
        bar->onValueChange = [this] (float v) { log.add ("V(" + juce::String (v, 4) + ")"); };
        bar->onGestureEnd = [this] { log.add ("E"); };
        stage.addAndMakeVisible (*bar);
        window = std::make_unique<vimbrel::test::DesktopWindow> (stage, juce::Rectangle<int> (100, 100, 400, 300));
        vimbrel::test::snapshot (*bar); // lays out the value box
    }
    ~BarStage() { window.reset(); }

    // Joins the log with single spaces, for example "B V(0.5000) E". An empty log gives the empty
    // string that the cases with no gesture expect.
    juce::String text() const { return log.joinIntoString (" "); }

    vimbrel::test::WidgetStage stage;
    std::unique_ptr<BipolarBar> bar;
    juce::StringArray log;
    std::unique_ptr<vimbrel::test::DesktopWindow> window;
};

struct BarCase
{
    const char* name;
    float start;
    std::function<void (BarStage&)> act;
    float expected;
    const char* log;
};

// gtest calls this to print a parameter, so a failure shows the case name rather than raw bytes.
void PrintTo (const BarCase& c, std::ostream* os) { *os << c.name; }

// Only deltaY and isReversed are set; every other field stays zeroed.
juce::MouseWheelDetails wheel (float deltaY, bool reversed)
{
    juce::MouseWheelDetails w {};
    w.deltaY = deltaY;
    w.isReversed = reversed;
    return w;
}

// This is the float just above -1/3, toward zero. A press at x 84 maps to (84 - 126) / 126 = -1/3,
// within a float step of this start, and the expected log "B E" holds no value change.
const float justAboveMinusThird = std::nextafter (-1.0f / 3.0f, 0.0f);

const BarCase barCases[] {
    { "press at the centre", 0.3f, [] (BarStage& s) { s.window->click ({ 126, 22 }); }, 0.0f, "B V(0.0000) E" },
    { "press three quarters along", 0.0f, [] (BarStage& s) { s.window->click ({ 189, 22 }); }, 0.5f, "B V(0.5000) E" },
    { "drag to the left edge", 0.0f, [] (BarStage& s) { s.window->drag ({ 189, 22 }, { 0, 22 }, {}, 3); }, -1.0f,
      "B V(0.5000) V(0.0000) V(-0.5000) V(-1.0000) E" },
    { "wheel up", 0.0f, [] (BarStage& s) { s.window->wheel ({ 126, 22 }, wheel (0.1f, false)); },
      0.01f, "B V(0.0100) E" },
    { "wheel up, reversed", 0.0f, [] (BarStage& s) { s.window->wheel ({ 126, 22 }, wheel (0.1f, true)); },
      -0.01f, "B V(-0.0100) E" },
    { "Left arrow", 0.5f, [] (BarStage& s) { s.bar->grabKeyboardFocus(); s.window->key (juce::KeyPress (juce::KeyPress::leftKey)); }, 0.48f, "B V(0.4800) E" },
    { "Right arrow", 0.5f, [] (BarStage& s) { s.bar->grabKeyboardFocus(); s.window->key (juce::KeyPress (juce::KeyPress::rightKey)); }, 0.52f, "B V(0.5200) E" },
    { "Return", 0.5f, [] (BarStage& s) { s.bar->grabKeyboardFocus(); s.window->key (juce::KeyPress (juce::KeyPress::returnKey)); }, 0.0f, "B V(0.0000) E" },
    { "Space", -0.5f, [] (BarStage& s) { s.bar->grabKeyboardFocus(); s.window->key (juce::KeyPress (juce::KeyPress::spaceKey)); }, 0.0f, "B V(0.0000) E" },
    { "type 50 into the readout", 0.35f,
      [] (BarStage& s) {
          // Double-clicking the readout at x 280 opens the inline editor with the value in whole
          // percent: 0.35 shows "+35".
          s.window->doubleClick ({ 280, 22 });
          ASSERT_NE (s.bar->getInlineEditor(), nullptr);
          EXPECT_EQ (s.bar->getInlineEditor()->getText(), "+35");
          s.window->type ("50");
          s.window->key (juce::KeyPress (juce::KeyPress::returnKey));
      },
      0.5f, "B V(0.5000) E" },
    { "type 150", 0.35f,
      [] (BarStage& s) {
          // 150 percent is clamped to 1.0.
          s.window->doubleClick ({ 280, 22 });
          s.window->type ("150");
          s.window->key (juce::KeyPress (juce::KeyPress::returnKey));
      },
      1.0f, "B V(1.0000) E" },
    { "type abc", 0.35f,
      [] (BarStage& s) {
          s.window->doubleClick ({ 280, 22 });
          // Text that is not a number makes no gesture at all: the value stays 0.35 and the log
          // stays empty.
          s.window->type ("abc");
          s.window->key (juce::KeyPress (juce::KeyPress::returnKey));
      },
      0.35f, "" },
    { "type 50 and a slip", 0.35f,
      [] (BarStage& s) {
          s.window->doubleClick ({ 280, 22 });
          // A number followed by a stray letter is rejected whole, not read as 50.
          s.window->type ("50o");
          s.window->key (juce::KeyPress (juce::KeyPress::returnKey));
      },
      0.35f, "" },
    { "type 50, then Escape", 0.35f,
      [] (BarStage& s) {
          s.window->doubleClick ({ 280, 22 });
          s.window->type ("50");
          // Escape closes the editor without committing the typed 50.
          s.window->key (juce::KeyPress (juce::KeyPress::escapeKey));
          EXPECT_EQ (s.bar->getInlineEditor(), nullptr);
      },
      0.35f, "" },
    { "type -50, then focus moves away", 0.35f,
      [] (BarStage& s) {
          // This is a local focusable component. Moving focus to it commits the typed -50 and
          // closes the editor.
          juce::Component elsewhere;
          elsewhere.setWantsKeyboardFocus (true);
          s.stage.addAndMakeVisible (elsewhere);
          elsewhere.setBounds (300, 200, 20, 20);
          s.window->doubleClick ({ 280, 22 });
          s.window->type ("-50");
          elsewhere.grabKeyboardFocus();
          vimbrel::test::pumpMessages (20);
          EXPECT_EQ (s.bar->getInlineEditor(), nullptr);
      },
      -0.5f, "B V(-0.5000) E" },
    { "a press on the readout", 0.35f, [] (BarStage& s) { s.window->click ({ 280, 22 }); }, 0.35f, "" },
    { "double-click on the track resets", 0.35f, [] (BarStage& s) { s.window->doubleClick ({ 126, 22 }); }, 0.0f, "B V(0.0000) E B E B E" },
    { "a modal component opens mid-drag", 0.0f,
      [] (BarStage& s) {
          // The final false leaves the button held. With a half-track of 126 px, the moves from
          // 189 to 220 in two steps pass x 189, 204.5 and 220, giving 0.5, 78.5 / 126 = 0.623 and
          // 94 / 126 = 0.746.
          s.window->drag ({ 189, 22 }, { 220, 22 }, {}, 2, false);
          juce::Component modal;
          modal.setSize (50, 50);
          s.stage.addAndMakeVisible (modal);
          modal.enterModalState (false);
          vimbrel::test::pumpMessages (10);
          // The modal component is open when the button is released, and the expected log still
          // ends the gesture with E.
          s.window->release ({ 220, 22 });
          modal.exitModalState (0);
      },
      0.746f, "B V(0.5000) V(0.6230) V(0.7460) E" }, // the half-way move at x 204.5, not rounded to 204
    { "a press on a value one float step from it", justAboveMinusThird, [] (BarStage& s) { s.window->click ({ 84, 22 }); },
      justAboveMinusThird, "B E" },
    { "bar deleted mid-drag", 0.0f,
      [] (BarStage& s) {
          // Moving from 189 to 200 in one step gives (200 - 126) / 126 = 0.5873. The bar is then
          // deleted with the button held, and the expected log still closes with E.
          s.window->drag ({ 189, 22 }, { 200, 22 }, {}, 1, false);
          s.bar.reset();
          s.window->release ({ 200, 22 });
      },
      std::numeric_limits<float>::quiet_NaN(), "B V(0.5000) V(0.5873) E" },
};

class BipolarBarGestures : public ::testing::TestWithParam<BarCase>
{
};

TEST_P (BipolarBarGestures, EveryUserEditIsOneGesture)
{
    const auto& c = GetParam();
    BarStage s (c.start);
    c.act (s);
    vimbrel::test::pumpMessages (10);
    // The bar is null after the deletion case, so its expected NaN is never compared.
    if (s.bar != nullptr)
    {
        EXPECT_NEAR (s.bar->getValue(), c.expected, 1e-3f);
    }
    EXPECT_EQ (s.text(), juce::String (c.log));
}

INSTANTIATE_TEST_SUITE_P (Table, BipolarBarGestures, ::testing::ValuesIn (barCases));

TEST (BipolarBar, ReadoutInWholePercentHalvesToEven)
{
    // Readouts round to whole percent, halves to even: 0.125 gives 12.5, which reads +12, while
    // 0.375 gives 37.5, which reads +38. -0.004 reads 0% with no sign, and NaN reads 0%.
    const std::pair<float, const char*> cases[] { { 0.356f, "+36%" }, { -0.004f, "0%" }, { 0.125f, "+12%" }, { 0.375f, "+38%" },
                                                  { 1.0f, "+100%" }, { -1.0f, "-100%" }, { -0.356f, "-36%" },
                                                  { std::numeric_limits<float>::quiet_NaN(), "0%" } };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (BipolarBar::readoutText (value), juce::String (text)) << value;
}

TEST (BipolarBar, ANonInteractiveBarOnlyTracksHover)
{
    BarStage s (0.2f);
    s.bar->setInteractive (false);
    s.window->moveTo ({ 50, 22 });
    EXPECT_TRUE (s.bar->isHovered());
    s.window->click ({ 189, 22 });
    s.window->doubleClick ({ 126, 22 });
    s.bar->grabKeyboardFocus();
    s.window->key (juce::KeyPress (juce::KeyPress::returnKey));
    // With the bar non-interactive, the click, the double-click and Return all leave the value and
    // the log untouched, while hover is still followed.
    EXPECT_EQ (s.bar->getValue(), 0.2f);
    EXPECT_TRUE (s.log.isEmpty());
    s.window->moveTo ({ 390, 290 });
    EXPECT_FALSE (s.bar->isHovered());
}

TEST (BipolarBar, NonFiniteInputsReadAsNeutral)
{
    BipolarBar bar;
    bar.setValue (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (bar.getValue(), 0.0f);
    bar.setValue (std::numeric_limits<float>::infinity());
    EXPECT_EQ (bar.getValue(), 0.0f);
    bar.setValue (5.0f);
    EXPECT_EQ (bar.getValue(), 1.0f);
    // The minimum int track width is clamped to 1, and the bar must still paint some pixels.
    bar.setTrackWidth (std::numeric_limits<int>::min());
    EXPECT_EQ (bar.getTrackWidth(), 1);
    const auto image = vimbrel::test::snapshot (bar);
    EXPECT_GT (vimbrel::test::countPixelsUnlike (image, image.getBounds(), juce::Colours::transparentBlack), 0);
}

TEST (BipolarBar, PaintsFillTrackAndCentreMark)
{
    const auto& theme = vimbrel::theme::currentTheme();
    BipolarBar bar;
    bar.setValue (0.5f);
    // A fixed opaque background lets the centre mark be checked as a blend against a known colour.
    const auto background = juce::Colour (0xff181818);
    const auto image = vimbrel::test::render (304, 44, [&] (juce::Graphics& g) { bar.paintEntireComponent (g, false); }, background);
    using vimbrel::test::near;
    using vimbrel::test::pixel;
    // At 0.5 the fill ends near x 189, so x 188 shows the accent and x 191 shows the unfilled
    // track.
    EXPECT_TRUE (near (pixel (image, 188, 22), theme.colour (role::accentDisplay), 3));
    EXPECT_TRUE (near (pixel (image, 191, 22), theme.colour (role::borderSubtle), 3));
    // The centre mark at x 126, above the track, is expected to be half text-muted and half
    // background.
    const auto mark = pixel (image, 126, 12);
    EXPECT_FALSE (near (mark, background, 8));
    EXPECT_TRUE (near (mark, background.interpolatedWith (theme.colour (role::textMuted), 0.5f), 12));

    // Narrower than its track: a shorter track, the same mouse mapping.
    bar.setSize (150, 44);
    // At width 150 the value box is either empty or pushed to x 148 or beyond. The track row, y 18
    // to 26, must still cover more than 140 of the 150 columns.
    const auto narrow = vimbrel::test::snapshot (bar);
    EXPECT_TRUE (bar.getValueBox().isEmpty() || bar.getValueBox().getX() >= 148);
    EXPECT_GT (vimbrel::test::countPixelsUnlike (narrow, { 0, 18, 150, 8 }, juce::Colours::transparentBlack), 140 * 8);
}
} // namespace
