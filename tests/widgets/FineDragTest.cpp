// Drags under a player's hand: Shift moves every kind of drag control a tenth as far, a choice
// knob steps one choice per short drag and opens its list from the value text, and a chip
// follows a slow drag at the same rate as a brisk one.
#include "vimbrel/widgets/BipolarBar.h"
#include "vimbrel/widgets/InlineChips.h"
#include "vimbrel/widgets/Knob.h"
#include "vimbrel/widgets/PerformanceControls.h"
#include "vimbrel/widgets/ScrubField.h"
#include "widgets/support/GestureLog.h"
#include "widgets/support/GuiTestSupport.h"
#include "widgets/support/ParameterHost.h"
#include "widgets/support/WidgetStage.h"

#include <gtest/gtest.h>

namespace
{
using juce::Point;
using Mods = juce::ModifierKeys;
using namespace vimbrel::widgets;

// One control on its own window, a way to read its value and the point a drag starts from.
struct Rig
{
    // Each rig owns its own parameter host, so every case and every drag starts from freshly set
    // values.
    vimbrel::test::ParameterHost host;
    vimbrel::test::WidgetStage stage;
    std::unique_ptr<juce::Component> control;
    // Reads the value each kind of control is measured by: the knob rig reads the parameter's 0..1
    // value, the chip rig the host's value, and the bar and slider rigs their own widget value.
    std::function<double (Rig&)> read;
    // Where `dragBy` presses; it is passed to the window helpers as it stands.
    Point<float> start;
    // Declared last, so the window is destroyed before the control and the stage it shows.
    std::unique_ptr<vimbrel::test::DesktopWindow> window;

    // Must run after `control` is set; it adds the control to the stage, opens the window at
    // screen position 100,100, 400 x 300, and takes one snapshot of the control before any input.
    void show()
    {
        stage.addAndMakeVisible (*control);
        window = std::make_unique<vimbrel::test::DesktopWindow> (stage, juce::Rectangle<int> (100, 100, 400, 300));
        vimbrel::test::snapshot (*control);
    }
    double value() { return read (*this); }

    // Presses at the start, moves by `by` in `steps` equal moves with the modifiers held, and
    // returns how far the value moved from where the press left it.
    double dragBy (Point<float> by, Mods mods = {}, int steps = 10)
    {
        // Moving to the start first sends the hover before the press, as a real pointer would.
        window->moveTo (start);
        window->press (start, mods.withFlags (Mods::leftButtonModifier));
        // Read after the press, so any change the press itself makes is left out of the result.
        const auto atPress = value();
        // Move i lands at start + by * i / steps; with by (0, -40) and 10 steps that is 4 px per
        // move, ending exactly at start + by.
        for (int i = 1; i <= steps; ++i)
            window->dragTo (start + by * (static_cast<float> (i) / static_cast<float> (steps)), mods);
        // Measured before the release, so whatever the release does is not counted.
        const auto moved = value() - atPress;
        window->release (start + by);
        // Lets queued messages run before the caller drops or reuses the rig.
        vimbrel::test::pumpMessages (10);
        return moved;
    }
    ~Rig() { window.reset(); }
};

// The start value is set before the knob is attached, so the knob picks it up on attaching.
std::unique_ptr<Rig> knobRig (const juce::String& id, float start)
{
    auto rig = std::make_unique<Rig>();
    rig->host.set (id, start);
    auto knob = std::make_unique<Knob> (1);
    knob->attachToParameter (rig->host.state, id);
    rig->control = std::move (knob);
    rig->read = [id] (Rig& r) { return (double) r.host.parameter (id).getValue(); };
    rig->start = { 48.0f, 24.0f };
    rig->show();
    return rig;
}

// `host.get` gives the value in the parameter's own units, which is why the "mode" chip test below
// counts whole choices.
std::unique_ptr<Rig> chipRig (const juce::String& id, float start)
{
    auto rig = std::make_unique<Rig>();
    rig->host.set (id, start);
    auto chip = std::make_unique<InlineChipSlider> ("GLIDE");
    chip->setSize (120, 24);
    chip->attach (rig->host.state, id);
    rig->control = std::move (chip);
    rig->read = [id] (Rig& r) { return (double) r.host.get (id); };
    rig->start = { 60.0f, 12.0f };
    rig->show();
    return rig;
}

// One row of the Shift test: a label, a factory giving a fresh rig, the drag to make and the
// expected plain distance.
struct FineCase
{
    const char* name;
    std::function<std::unique_ptr<Rig>()> make;
    Point<float> drag;
    // A value of 0 skips the plain-distance check, as for the performance slider.
    double normal; // how far a plain drag moves the value
};

// GoogleTest prints the case's name for the parameter in test names and failure output.
void PrintTo (const FineCase& c, std::ostream* os) { *os << c.name; }

class ShiftDrag : public ::testing::TestWithParam<FineCase>
{
};

// Expected plain distances: 40 px at 250 px per range moves a knob by 0.16, a chip by 40 /
// fullDragPixels and the bar by 40 / 100 = 0.4.
const FineCase fineCases[] {
    { "knob, 40 px up", [] { return knobRig ("blend", 0.5f); }, { 0, -40 }, 40.0 / 250.0 },
    { "knob, 40 px right", [] { return knobRig ("blend", 0.5f); }, { 40, 0 }, 40.0 / 250.0 },
    { "chip, 40 px up", [] { return chipRig ("blend", 0.5f); }, { 0, -40 }, 40.0 / InlineChipSlider::fullDragPixels },
    { "scrub field, 40 px up",
      [] {
          auto rig = std::make_unique<Rig>();
          rig->host.set ("blend", 0.5f);
          auto field = std::make_unique<ScrubField> (1, false);
          field->attachToParameter (rig->host.state, "blend");
          rig->control = std::move (field);
          rig->read = [] (Rig& r) { return (double) r.host.get ("blend"); };
          rig->start = { 74.0f, 11.0f };
          rig->show();
          return rig;
      },
      { 0, -40 }, 40.0 / 250.0 },
    { "bipolar bar, 40 px right",
      [] {
          auto rig = std::make_unique<Rig>();
          auto bar = std::make_unique<BipolarBar>();
          bar->setSize (240, 20);
          bar->setTrackWidth (200);
          bar->setShowValue (false);
          bar->setInteractive (true);
          rig->control = std::move (bar);
          rig->read = [] (Rig& r) { return (double) dynamic_cast<BipolarBar&> (*r.control).getValue(); };
          rig->start = { 100.0f, 10.0f };
          rig->show();
          return rig;
      },
      { 40, 0 }, 40.0 / 100.0 },
    { "performance slider, 40 px up",
      [] {
          auto rig = std::make_unique<Rig>();
          auto slider = std::make_unique<PerformanceSlider>();
          slider->setSize (40, 200);
          rig->control = std::move (slider);
          rig->read = [] (Rig& r) { return (double) dynamic_cast<PerformanceControl&> (*r.control).getValue(); };
          rig->start = { 20.0f, 120.0f };
          rig->show();
          return rig;
      },
      { 0, -40 }, 0.0 },
};

INSTANTIATE_TEST_SUITE_P (EveryKindOfControl, ShiftDrag, ::testing::ValuesIn (fineCases));

TEST_P (ShiftDrag, MovesATenthAsFar)
{
    const auto& c = GetParam();
    // Each drag gets a fresh rig, so the plain and Shift drags both start from the same value.
    const auto plain = c.make()->dragBy (c.drag);
    const auto fine = c.make()->dragBy (c.drag, Mods::shiftModifier);
    // Guards the ratio below against a plain drag that moved nothing.
    ASSERT_GT (std::abs (plain), 1.0e-3) << "a plain drag moves the value";
    if (c.normal > 0.0)
        EXPECT_NEAR (plain, c.normal, 0.01 * c.normal + 1.0e-4);
    EXPECT_NEAR (fine / plain, 0.1, 0.01) << "plain " << plain << ", with Shift " << fine;
}

TEST (ShiftDrag, PressingShiftMidDragMakesNoJump)
{
    // The knob keeps the value it had when Shift went down and scales only the movement made after
    // that: 20 px plain gives 0.58, then 20 px with Shift adds 20 / 10 / 250 = 0.008.
    auto rig = knobRig ("blend", 0.5f);
    rig->window->moveTo (rig->start);
    rig->window->press (rig->start);
    rig->window->dragTo (rig->start + Point<float> (0, -20));
    const auto before = rig->value();
    EXPECT_NEAR (before, 0.5 + 20.0 / 250.0, 1.0e-4);
    rig->window->dragTo (rig->start + Point<float> (0, -20), Mods::shiftModifier);
    EXPECT_NEAR (rig->value(), before, 1.0e-6) << "Shift alone moves nothing";
    rig->window->dragTo (rig->start + Point<float> (0, -40), Mods::shiftModifier);
    EXPECT_NEAR (rig->value(), before + 2.0 / 250.0, 1.0e-4);
    rig->window->dragTo (rig->start + Point<float> (0, -40));
    EXPECT_NEAR (rig->value(), before + 2.0 / 250.0, 1.0e-4) << "releasing Shift moves nothing";
    rig->window->release (rig->start + Point<float> (0, -40));
}

// The host's "mode" parameter has five choices; each row starts on the second.
struct StepCase
{
    const char* name;
    Point<float> drag;
    Mods mods;
    int expected;
};

void PrintTo (const StepCase& c, std::ostream* os) { *os << c.name; }

class ChoiceKnob : public ::testing::TestWithParam<StepCase>
{
};

// Rows step one choice per 20 px and clamp at the fifth choice; with Shift a drag counts a tenth,
// so 40 px is 4 px and stays, while 200 px is 20 px and steps once.
const StepCase stepCases[] {
    { "15 px up stays", { 0, -15 }, {}, 1 },
    { "20 px up steps once", { 0, -20 }, {}, 2 },
    { "40 px up steps twice", { 0, -40 }, {}, 3 },
    { "45 px right steps twice", { 45, 0 }, {}, 3 },
    { "25 px down steps back", { 0, 25 }, {}, 0 },
    { "200 px up stops at the last", { 0, -200 }, {}, 4 },
    { "40 px up with Shift stays", { 0, -40 }, Mods::shiftModifier, 1 },
    { "200 px up with Shift steps once", { 0, -200 }, Mods::shiftModifier, 2 },
};

INSTANTIATE_TEST_SUITE_P (Drags, ChoiceKnob, ::testing::ValuesIn (stepCases));

TEST_P (ChoiceKnob, StepsOneChoicePerTwentyPixels)
{
    const auto& c = GetParam();
    auto rig = knobRig ("mode", 1.0f);
    vimbrel::test::GestureLog log (rig->host.parameter ("mode"));
    // Twenty moves per drag, so 20 px arrives as 1 px moves.
    rig->dragBy (c.drag, c.mods, 20);
    EXPECT_EQ (juce::roundToInt (rig->host.get ("mode")), c.expected);
    // The gesture log must close every begin it opens, with at most one begin for the whole drag.
    EXPECT_TRUE (log.balanced());
    EXPECT_LE (log.count ('B'), 1) << "one drag, at most one gesture";
}

TEST (ChoiceKnob, AClickOnTheValueTextOpensTheListAndAChoiceIsOneGesture)
{
    auto rig = knobRig ("mode", 1.0f);
    auto& knob = dynamic_cast<Knob&> (*rig->control);
    // The formatter maps choice index 0..4 to the names, which `choiceTexts` then lists in order.
    knob.setValueFormatter ([] (double v) { return juce::StringArray { "LADDER", "DIODE", "STATE", "PHASE", "COMB" }[juce::roundToInt (v)]; });
    ASSERT_TRUE (knob.isChoiceStepping());
    EXPECT_EQ (knob.choiceTexts().joinIntoString (","), "LADDER,DIODE,STATE,PHASE,COMB");
    EXPECT_EQ (knob.buildChoiceMenu().getNumItems(), 5);

    // The click lands on the centre of the value text area, which opens the choice list as a modal
    // menu.
    rig->window->click (knob.getValueArea().getCentre().toFloat());
    EXPECT_TRUE (vimbrel::test::pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }, 1000))
        << "the list opens";
    juce::PopupMenu::dismissAllActiveMenus();
    vimbrel::test::pumpMessages (20);
    EXPECT_EQ (juce::roundToInt (rig->host.get ("mode")), 1) << "opening the list changes nothing";

    vimbrel::test::GestureLog log (rig->host.parameter ("mode"));
    // Menu result 4 selects index 3, so result ids are the choice index plus one, and the change
    // arrives as one begin, value, end gesture.
    knob.makeChoiceMenuResultHandler() (4); // PHASE
    EXPECT_EQ (juce::roundToInt (rig->host.get ("mode")), 3);
    EXPECT_EQ (log.shape(), "B V E");
    // Result 0 means the menu closed with no choice and leaves the value as it was.
    knob.makeChoiceMenuResultHandler() (0); // dismissed
    EXPECT_EQ (juce::roundToInt (rig->host.get ("mode")), 3);
}

TEST (ChoiceKnob, AContinuousKnobNeverSteps)
{
    auto rig = knobRig ("blend", 0.5f);
    EXPECT_FALSE (dynamic_cast<Knob&> (*rig->control).isChoiceStepping());
}

// Drags of a pixel per move, as a slow hand makes them.
TEST (ChipDrag, FollowsSlowDragsAtASteadyRate)
{
    // Steps equal pixels, so every move is 1 px, and the chip must still move pixels /
    // fullDragPixels.
    for (const int pixels : { 15, 60, 100 })
    {
        SCOPED_TRACE (pixels);
        auto rig = chipRig ("blend", 0.0f);
        const auto moved = rig->dragBy ({ 0.0f, -static_cast<float> (pixels) }, {}, pixels);
        EXPECT_NEAR (moved, pixels / static_cast<double> (InlineChipSlider::fullDragPixels), 1.0e-3);
    }
}

TEST (ChipDrag, AFewChoicesStepOnePerTwentyPixels)
{
    // The "mode" chip steps one whole choice per 20 px: 20 px gives 1 and 60 px gives 3.
    auto rig = chipRig ("mode", 0.0f);
    EXPECT_NEAR (rig->dragBy ({ 0, -20 }, {}, 20), 1.0, 1.0e-6);
    auto again = chipRig ("mode", 0.0f);
    EXPECT_NEAR (again->dragBy ({ 0, -60 }, {}, 60), 3.0, 1.0e-6);
}
} // namespace
