// The source chip: a click activates, a drag carries the source id once per press and always
// ends, keys and accessibility activate, and help text and drag image follow the label.
#include "vimbrel/theme/Theme.h"
#include "vimbrel/theme/Typography.h"
#include "vimbrel/widgets/SourceChip.h"
#include "widgets/support/GuiTestSupport.h"
#include "widgets/support/WidgetStage.h"

#include <gtest/gtest.h>

namespace
{
using vimbrel::widgets::SourceChip;
using juce::Point;

// Tallies of what the chip reported through its callbacks: activations, drag starts and drag ends,
// plus the id and colour carried by the last drag start.
struct Counts
{
    int activate = 0, start = 0, end = 0;
    juce::String id;
    juce::Colour colour;
};

// Builds a chip with id "lfo1" and an orange colour, routes its callbacks into counts, and puts it
// on the desktop at (100, 100) in a 400 by 300 window.
struct ChipStage
{
    // Without a container the chip sits in the plain component rather than the WidgetStage, and
    // the "no drag-and-drop container" case expects no drag to start there.
    explicit ChipStage (bool withContainer = true)
    {
        chip = std::make_unique<SourceChip> ("lfo1", "LFO 1");
        chip->setSource ("lfo1", "LFO 1", {}, juce::Colours::orange, false);
        chip->setOnActivate ([this] { ++counts.activate; });
        // The end callback holds a pointer to counts, a member the stage still owns after the chip
        // is reset mid-drag, so a late end still lands in a live tally.
        chip->setDragCallbacks (
            [this] (const juce::String& id, juce::Colour c) {
                ++counts.start;
                counts.id = id;
                counts.colour = c;
            },
            [c = &counts] { ++c->end; });
        // The cast gives both branches of the conditional the common type juce::Component&.
        auto& parent = withContainer ? static_cast<juce::Component&> (stage) : plain;
        plain.setSize (400, 300);
        parent.addAndMakeVisible (*chip);
        chip->setTopLeftPosition (20, 20);
        window = std::make_unique<vimbrel::test::DesktopWindow> (parent, juce::Rectangle<int> (100, 100, 400, 300));
    }
    ~ChipStage() { window.reset(); }

    // The chip's top left is at (20, 20), so this point is 40 px in and 22 px down, half the 44 px
    // height the help text test expects.
    Point<float> centre() const { return { 60, 42 }; }

    Counts counts;
    vimbrel::test::WidgetStage stage;
    juce::Component plain;
    std::unique_ptr<SourceChip> chip;
    std::unique_ptr<vimbrel::test::DesktopWindow> window;
};

// act performs the gesture on a fresh stage; activate, start and end are the counts expected once
// messages have been pumped.
struct ChipCase
{
    const char* name;
    bool container;
    std::function<void (ChipStage&)> act;
    int activate, start, end;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo (const ChipCase& c, std::ostream* os) { *os << c.name; }

const ChipCase chipCases[] {
    { "click without movement", true, [] (ChipStage& s) { s.window->click (s.centre()); }, 1, 0, 0 },
    { "drag 10 px", true,
      [] (ChipStage& s) {
          s.window->drag (s.centre(), s.centre() + Point<float> (10, 0), {}, 5, false);
          EXPECT_EQ (s.counts.end, 0);
          EXPECT_TRUE (s.stage.isDragAndDropActive());
          // Releasing ends the drag; the start must have carried the id and colour given to
          // setSource.
          s.window->release (s.centre() + Point<float> (10, 0));
          EXPECT_EQ (s.counts.id, "lfo1");
          EXPECT_EQ (s.counts.colour, juce::Colours::orange);
      },
      0, 1, 1 },
    { "drag, Escape, keep moving, release", true,
      [] (ChipStage& s) {
          s.window->drag (s.centre(), s.centre() + Point<float> (10, 0), {}, 5, false);
          ASSERT_TRUE (s.stage.isDragAndDropActive());
          // Escape cancels the drag, but the later moves and the release must neither start a
          // second drag nor report a second end: the row expects one start and one end.
          s.window->key (juce::KeyPress (juce::KeyPress::escapeKey));
          vimbrel::test::pumpMessages (30);
          EXPECT_FALSE (s.stage.isDragAndDropActive());
          for (int i = 1; i <= 5; ++i)
              s.window->dragTo (s.centre() + Point<float> (10.0f + 10.0f * (float) i, 0));
          s.window->release (s.centre() + Point<float> (60, 0));
      },
      0, 1, 1 },
    { "chip deleted mid-drag", true,
      [] (ChipStage& s) {
          s.window->drag (s.centre(), s.centre() + Point<float> (10, 0), {}, 5, false);
          // Even with the chip destroyed while dragging, the row expects the end to be reported
          // exactly once.
          s.chip.reset();
          s.window->release (s.centre() + Point<float> (10, 0));
      },
      0, 1, 1 },
    { "not draggable", true,
      [] (ChipStage& s) {
          // With dragging off, a press that moves 10 px gives neither a drag nor an activation.
          s.chip->setDraggable (false);
          s.window->drag (s.centre(), s.centre() + Point<float> (10, 0));
      },
      0, 0, 0 },
    { "no drag-and-drop container", false, [] (ChipStage& s) { s.window->drag (s.centre(), s.centre() + Point<float> (10, 0)); }, 0, 0, 0 },
    { "Return", true,
      [] (ChipStage& s) {
          // Keys reach the chip through the window only when it holds focus.
          s.chip->grabKeyboardFocus();
          EXPECT_TRUE (s.window->key (juce::KeyPress (juce::KeyPress::returnKey)));
      },
      1, 0, 0 },
    { "Space", true,
      [] (ChipStage& s) {
          s.chip->grabKeyboardFocus();
          EXPECT_TRUE (s.window->key (juce::KeyPress (juce::KeyPress::spaceKey)));
      },
      1, 0, 0 },
    { "another key", true,
      [] (ChipStage& s) {
          s.chip->grabKeyboardFocus();
          // Any other key is refused, so it can pass to other components.
          EXPECT_FALSE (s.chip->keyPressed (juce::KeyPress ('a')));
      },
      0, 0, 0 },
    { "accessibility press and show menu", true,
      [] (ChipStage& s) {
          // Each action activates once, hence two activations.
          auto* handler = s.chip->getAccessibilityHandler();
          ASSERT_NE (handler, nullptr);
          EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::press));
          EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::showMenu));
      },
      2, 0, 0 },
};

class SourceChipGestures : public ::testing::TestWithParam<ChipCase>
{
};

// The 20 ms pump lets callbacks queued by the gesture arrive before the counts are compared.
TEST_P (SourceChipGestures, OneActivationOrOneBalancedDragPerPress)
{
    const auto& c = GetParam();
    ChipStage s (c.container);
    c.act (s);
    vimbrel::test::pumpMessages (20);
    EXPECT_EQ (s.counts.activate, c.activate);
    EXPECT_EQ (s.counts.start, c.start);
    EXPECT_EQ (s.counts.end, c.end);
}

INSTANTIATE_TEST_SUITE_P (Table, SourceChipGestures, ::testing::ValuesIn (chipCases));

// Help text leads with the description, or else the label, then adds the drag sentence or the
// choose sentence depending on draggability; with both empty only the sentence remains.
TEST (SourceChip, HelpTextLeadsWithDescriptionOrLabel)
{
    const juce::String drag = "Drag to a destination, or press Return to choose a modulation destination.";
    const juce::String choose = "Choose a modulation source.";
    SourceChip chip ("velocity", "Velocity");
    EXPECT_EQ (chip.getWidth(), 156);
    EXPECT_EQ (chip.getHeight(), 44);
    EXPECT_EQ (chip.getHelpText(), "Velocity. " + drag);
    EXPECT_EQ (chip.getTooltip(), chip.getHelpText());
    chip.setDraggable (false);
    EXPECT_EQ (chip.getHelpText(), "Velocity. " + choose);
    chip.setSource ("velocity", "Velocity", "Note velocity", {}, false);
    EXPECT_EQ (chip.getHelpText(), "Note velocity. " + choose);
    chip.setSource ("velocity", "", "", {}, false);
    EXPECT_EQ (chip.getHelpText(), choose);
}

TEST (SourceChip, DragImageWidthFollowsTheLabel)
{
    const auto font = vimbrel::theme::fontFor (vimbrel::theme::text::label);
    struct Case
    {
        juce::String label;
        int width;
    };
    // Expected width is the label's text width rounded up plus 56, clamped to 72..148. An empty
    // label gives the 72 floor; ten repeats of a long name hit the 148 ceiling.
    const Case cases[] {
        { "", 72 },
        { "LFO 1", juce::jlimit (72, 148, (int) std::ceil (font.getStringWidthFloat ("LFO 1")) + 56) },
        { "Aftertouch", juce::jlimit (72, 148, (int) std::ceil (font.getStringWidthFloat ("Aftertouch")) + 56) },
        { juce::String::repeatedString ("Very long source name ", 10), 148 },
    };
    for (const auto& c : cases)
    {
        SourceChip chip ("key", c.label);
        const auto image = chip.createDragImage();
        EXPECT_EQ (image.getWidth(), c.width) << c.label;
        EXPECT_EQ (image.getHeight(), 34);
    }
}
} // namespace

namespace
{
// Pixel (21, 22) lies in the source dot: red for a red source, and for no colour neither red nor
// the muted text colour. On the drag image, (13, 17) shows the mod ring colour when the source has
// no colour, otherwise the source's own.
TEST (SourceChip, ATransparentColourDrawsAHollowDotAndTheModRingOnTheDragImage)
{
    const auto& theme = vimbrel::theme::currentTheme();
    SourceChip none ("key", "Key");
    SourceChip coloured ("key", "Key");
    coloured.setSource ("key", "Key", {}, juce::Colours::red, false);
    const auto hollow = vimbrel::test::snapshot (none);
    const auto filled = vimbrel::test::snapshot (coloured);
    EXPECT_TRUE (vimbrel::test::near (vimbrel::test::pixel (filled, 21, 22), juce::Colours::red, 4));
    EXPECT_FALSE (vimbrel::test::near (vimbrel::test::pixel (hollow, 21, 22), juce::Colours::red, 60));
    EXPECT_FALSE (vimbrel::test::near (vimbrel::test::pixel (hollow, 21, 22), theme.colour (vimbrel::theme::colour::textMuted), 20));

    const auto image = none.createDragImage();
    EXPECT_TRUE (vimbrel::test::near (vimbrel::test::pixel (image, 13, 17), theme.colour (vimbrel::theme::colour::accentModRing), 4));
    EXPECT_TRUE (vimbrel::test::near (vimbrel::test::pixel (coloured.createDragImage(), 13, 17), juce::Colours::red, 4));
}
} // namespace
