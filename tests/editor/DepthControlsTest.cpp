// Every place a route's depth is edited works alike: it shows the signed depth, Shift drags at a
// tenth of the rate, a double-click on the number takes a typed depth (held to -100..+100 %), and
// a double-click on the bar sets no depth. Macro depths are drawn in their macro's colour.
#include "EditorTestSupport.h"
#include "MatrixTestSupport.h"
#include "support/GuiTestSupport.h"
#include "ui/matrix/ModulationRoutes.h"
#include "ui/theme/ThemeApplication.h"
#include "ui/widgets/matrix/MatrixPage.h"
#include "ui/widgets/perform/MacroPerformanceCard.h"
#include "ui/widgets/perform/MacroRow.h"
#include "widgets/support/WidgetStage.h"

namespace depth_controls_test
{
using namespace selvane;
using namespace selvane::ui::matrix;

class DepthControls : public test::EditorCase
{
protected:
    // The route and macro depths are written before any widget is built, so every widget starts by
    // showing them. Macro 1's first target gets a destination and a depth of 0.2.
    void SetUp() override
    {
        EditorCase::SetUp();
        auto& tree = processor.getParameterTree();
        test::writeMatrix (tree, { "5 | 1:0.2" });
        test::setPlain (tree, macroDestParamId (1, 1), 1.0f);
        test::setPlain (tree, macroDepthParamId (1, 1), 0.2f);
        page = std::make_unique<ui::widgets::MatrixPage> (processor);
        page->setBounds (0, 0, 1284, 688);
        macroRow = std::make_unique<ui::widgets::MacroRow> (processor, 0);
        macroRow->setBounds (0, 720, 704, 60);
        card = std::make_unique<ui::widgets::MacroPerformanceCard> (processor, 0);
        card->setBounds (760, 700, 300, 236);
        // The card is refreshed after the parameters are written, so its first target row shows
        // them.
        card->refreshFromProcessor();
        stage.setSize (1300, 960);
        // All three widgets share one stage, so inStage maps each of them into the single
        // coordinate space that the window's pointer events use.
        for (juce::Component* c : { (juce::Component*) page.get(), (juce::Component*) macroRow.get(), (juce::Component*) card.get() })
            stage.addAndMakeVisible (*c);
        // The window puts the stage on the desktop, so press, drag, double-click and key events go
        // through real mouse and keyboard handling; pumping lets the first layout and paint
        // finish.
        window = std::make_unique<vimbrel::test::DesktopWindow> (stage, juce::Rectangle<int> (0, 0, 1300, 960));
        vimbrel::test::pumpMessages (40);
    }
    void TearDown() override
    {
        // The window goes first, so the stage leaves the desktop before the widgets it shows are
        // destroyed. The widgets, which were built on processor, go before EditorCase::TearDown.
        window.reset();
        card.reset();
        macroRow.reset();
        page.reset();
        EditorCase::TearDown();
    }

    // Converts an area in c's coordinates to stage coordinates. These match the window's
    // coordinates because the window covers the stage from (0, 0).
    juce::Rectangle<float> inStage (juce::Component& c, juce::Rectangle<int> area)
    {
        return stage.getLocalArea (&c, area).toFloat();
    }

    // One depth control: where its track and its number are (stage coordinates), and the depth
    // parameter it edits.
    struct Control
    {
        const char* name;
        // These are functions rather than stored rectangles because layout, and the number box's
        // place, can change between calls.
        std::function<juce::Rectangle<float>()> track, number;
        std::function<juce::TextEditor*()> editor;
        juce::String parameterId;
    };

    std::vector<Control> controls()
    {
        // Adapts any BipolarBar. The track is the bar's left part, getTrackWidth wide and full
        // height. The lambdas hold b by reference, so the widget must outlive the Control.
        const auto bar = [this] (vimbrel::widgets::BipolarBar& b, const char* name, const juce::String& id) {
            return Control { name,
                             [this, &b] { return inStage (b, { 0, 0, b.getTrackWidth(), b.getHeight() }); },
                             [this, &b] {
                                 (void) vimbrel::test::snapshot (b); // the number's box is placed when painted
                                 return inStage (b, b.getValueBox().reduced (2));
                             },
                             [&b] { return b.getInlineEditor(); },
                             id };
        };
        // The two matrix controls edit route (1, 1) and the two macro controls edit macro 1's
        // first depth, so each pair shares one parameter.
        auto& row = page->getRow (1);
        return { bar (row.getDepthBar(), "matrix row", targetDepthParamId (1, 1)),
                 bar (page->getInspector().getLine (1).getDepthBar(), "slot inspector", targetDepthParamId (1, 1)),
                 bar (macroRow->getDepthBar (0), "macro row", macroDepthParamId (1, 1)),
                 Control { "macro card",
                           [this] { return inStage (*card, card->barBounds (card->targetRowBounds (0))); },
                           [this] { return inStage (*card, ui::widgets::MacroPerformanceCard::targetRowParts (card->targetRowBounds (0)).depth); },
                           [this] { return card->getDepthEditor(); },
                           macroDepthParamId (1, 1) } };
    }

    float stored (const juce::String& id) { return test::real (processor, id); }

    // The depth moved by a 10 px drag from the track's middle, with or without Shift.
    float dragDelta (const Control& c, bool fine)
    {
        // The start is rounded to a whole pixel, so the press lands on one pixel and the drag
        // covers exactly 10 px.
        const auto from = c.track().getCentre().roundToInt().toFloat();
        const juce::ModifierKeys mods (juce::ModifierKeys::leftButtonModifier | (fine ? juce::ModifierKeys::shiftModifier : 0));
        window->press (from, mods);
        // atPress is read after the press, so any change the press itself makes stays out of the
        // returned delta.
        const float atPress = stored (c.parameterId);
        window->dragTo (from.translated (10.0f, 0.0f), mods);
        const float after = stored (c.parameterId);
        window->release (from.translated (10.0f, 0.0f));
        // Pumping lets the gesture finish before the next press.
        vimbrel::test::pumpMessages (20);
        return after - atPress;
    }

    vimbrel::test::WidgetStage stage;
    std::unique_ptr<ui::widgets::MatrixPage> page;
    std::unique_ptr<ui::widgets::MacroRow> macroRow;
    std::unique_ptr<ui::widgets::MacroPerformanceCard> card;
    std::unique_ptr<vimbrel::test::DesktopWindow> window;
};

TEST_F (DepthControls, EachShowsItsSignedDepthFollowsShiftTakesTypedDepthsAndDoubleClickForNone)
{
    for (const auto& c : controls())
    {
        SCOPED_TRACE (c.name);
        ASSERT_FALSE (c.track().isEmpty());
        const auto number = c.number();
        EXPECT_GE (number.getWidth(), 30.0f) << "the signed depth is shown beside the bar";
        EXPECT_FALSE (number.intersects (c.track())) << "the number is not under the bar";
        EXPECT_GE (c.track().getWidth(), 40.0f);

        // Each drag is measured as its own delta from its own press, so the second drag starting
        // at a higher depth does not matter.
        const float plain = dragDelta (c, false);
        const float fine = dragDelta (c, true);
        EXPECT_GT (plain, 0.02f);
        // For example, a plain delta of 0.1 requires a fine delta of 0.01 ± 0.005.
        EXPECT_NEAR (fine, plain * 0.1f, plain * 0.03f + 0.002f) << "Shift drags at a tenth";

        // Typed depths, in percent, held to -100..+100 %; a slip after the number changes nothing.
        for (const auto& [text, expected] :
             std::vector<std::pair<const char*, float>> { { "-42", -0.42f }, { "250", 1.0f }, { "-7.5%", -0.075f }, { "33x", -0.075f } })
        {
            window->doubleClick (c.number().getCentre());
            vimbrel::test::pumpMessages (20);
            auto* editor = c.editor();
            ASSERT_NE (editor, nullptr) << text;
            editor->setText (text, false);
            window->key (juce::KeyPress (juce::KeyPress::returnKey));
            vimbrel::test::pumpMessages (20);
            EXPECT_NEAR (stored (c.parameterId), expected, 0.006f) << text;
            // Return commits the entry and closes the inline editor.
            EXPECT_EQ (c.editor(), nullptr);
        }

        // A double-click on the bar: no depth.
        window->doubleClick (c.track().getCentre().translated (c.track().getWidth() * 0.3f, 0.0f));
        vimbrel::test::pumpMessages (20);
        EXPECT_NEAR (stored (c.parameterId), 0.0f, 1e-4f);
        // The depth is set back to 0.2, and the card and macro row are refreshed, so the next
        // control, which may share this parameter, starts from the same shown depth.
        test::setReal (processor, c.parameterId, 0.2f);
        vimbrel::test::pumpMessages (60);
        card->refreshFromProcessor();
        macroRow->refresh();
    }
}

TEST_F (DepthControls, MacroDepthBarsTakeTheirMacrosColour)
{
    // A fresh row is built for each of the four macros, without a stage, and the fill of its first
    // depth bar is compared with that macro's colour.
    for (int m = 0; m < 4; ++m)
    {
        ui::widgets::MacroRow row (processor, m);
        EXPECT_EQ (row.getDepthBar (0).getFillColour(), ui::widgets::macroColour (m)) << m;
    }
}
} // namespace depth_controls_test
