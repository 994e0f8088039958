// The pages' drawn controls (graphs, thumbnails, a macro's ring) have no menu: a right press, where
// a user looks for one, or a middle press (a slip) moves nothing, dragged or double-clicked. The
// first button still drags each.
#include "EditorTestSupport.h"
#include "support/GuiTestSupport.h"
#include "ui/shell/WorkspaceHost.h"
#include "ui/widgets/sound/DriveCard.h"
#include "ui/widgets/sound/EnvelopeEditors.h"
#include "ui/widgets/sound/FilterCard.h"
#include "ui/widgets/sound/LfoCard.h"
#include "ui/widgets/sound/OscCard.h"
#include "ui/widgets/sound/SingleCanvasView.h"

namespace selvane::test
{
namespace
{
using ui::views::SingleCanvasView;

class SecondaryPress : public EditorCase
{
protected:
    std::vector<float> values()
    {
        std::vector<float> v;
        for (auto* p : processor.getParameters())
            v.push_back (p->getValue());
        for (int m = 0; m < 4; ++m)
            v.push_back (processor.getPerformMacroValue (m));
        return v;
    }
};

TEST_F (SecondaryPress, DrawnControlsMoveOnlyForTheFirstButton)
{
    // The editor is opened by the fixture and used at its own size; the window below covers
    // exactly its bounds, so window points and editor-local points coincide.
    auto& e = openEditor();
    // Putting the editor on the desktop lets the window's synthetic presses and drags reach
    // whichever child lies under the pointer, as a user's would.
    vimbrel::test::DesktopWindow window (e, { 0, 0, e.getWidth(), e.getHeight() });
    auto& host = *e.getWorkspaceHost();
    // Looks up a Sound page card by its slot; each surface below casts it by reference to the card
    // type it expects, so a wrong slot throws std::bad_cast instead of reading a wrong component.
    const auto card = [&host] (SingleCanvasView::Card c) -> juce::Component& { return *host.getSoundView()->getCard (c); };
    const auto centre = [] (juce::Component& c) { return c.getLocalBounds().getCentre().toFloat(); };

    // One drawn control to try: the page it lives on, how to find it once that page is shown, and
    // where on it the press starts, in the control's own coordinates.
    struct Surface
    {
        const char* name;
        ui::MainPage page;
        std::function<juce::Component&()> component;
        std::function<juce::Point<float> (juce::Component&)> at;
    };
    // Most surfaces are pressed at their centre; the filter strip is pressed on its cutoff handle,
    // the amp envelope on its fourth point (the release end) and the macro card on its ring, since
    // elsewhere on them a press may hit nothing.
    const Surface surfaces[] {
        { "drive thumbnail", ui::MainPage::Sound, [&] () -> juce::Component& { return dynamic_cast<ui::widgets::DriveCard&> (card (SingleCanvasView::drive)).getThumbnail(); }, centre },
        { "LFO preview", ui::MainPage::Sound, [&] () -> juce::Component& { return dynamic_cast<ui::widgets::LfoCard&> (card (SingleCanvasView::lfo)).getPreview(); }, centre },
        { "DCW picture", ui::MainPage::Sound, [&] () -> juce::Component& { return dynamic_cast<ui::widgets::OscCard&> (card (SingleCanvasView::oscillator1)).getVisualiser(); }, centre },
        { "filter handle", ui::MainPage::Sound, [&] () -> juce::Component& { return dynamic_cast<ui::widgets::VoiceFilterPanel&> (card (SingleCanvasView::filter)).getStrip(); },
          [] (juce::Component& c) { return dynamic_cast<ui::widgets::FilterResponseStrip&> (c).cutoffHandlePosition(); } },
        { "amp envelope", ui::MainPage::Sound, [&] () -> juce::Component& { return dynamic_cast<ui::widgets::AmpEnvelopePanel&> (card (SingleCanvasView::ampEnvelope)).getEditor().getGraphRow(); },
          [] (juce::Component& c) {
              auto& row = dynamic_cast<ui::widgets::AdsrRow&> (c);
              return ui::widgets::AdsrRow::envelopePoints (row.getShownValues(), row.graphArea()).p[3];
          } },
        { "macro ring", ui::MainPage::Perform, [&] () -> juce::Component& { return host.perform.getCard (0); },
          [] (juce::Component& c) { return dynamic_cast<ui::widgets::MacroPerformanceCard&> (c).ringBounds().getCentre().toFloat(); } },
    };
    // The two buttons that must leave every value alone; the first button is tried only
    // afterwards, as the control run.
    const std::pair<const char*, juce::ModifierKeys::Flags> buttons[] {
        { "right", juce::ModifierKeys::rightButtonModifier },
        { "middle", juce::ModifierKeys::middleButtonModifier },
    };
    for (const auto& s : surfaces)
    {
        // The page is switched before the component is fetched and checked with isShowing, since
        // the lookup and the presses only mean something on the page that is shown.
        e.setActivePage (s.page);
        vimbrel::test::pumpMessages (20);
        auto& c = s.component();
        ASSERT_TRUE (c.isShowing()) << s.name;
        // The start point is converted from the control's coordinates into the editor's, which the
        // window's pointer calls use.
        const auto from = e.getLocalPoint (&c, s.at (c));
        // The path goes 12 px left and 14 px up, so it crosses both axes that a graph or ring
        // could read.
        const juce::Point<float> by (-12.0f, -14.0f);
        for (const auto& [buttonName, button] : buttons)
        {
            const auto before = values();
            window.moveTo (from);
            // Five presses with the button held, at the start and then a quarter, half, three
            // quarters and all of the way along by, walk the pointer along the path with that
            // button down.
            for (int i = 0; i <= 4; ++i)
                window.press (from + by * (float) i / 4.0f, juce::ModifierKeys (button));
            window.release (from + by);
            vimbrel::test::pumpMessages (10);
            // values() compares every parameter and the four macros at once, so a change anywhere,
            // not just in the pressed control's own parameter, fails the check.
            EXPECT_TRUE (values() == before) << s.name << ", " << buttonName << " drag";
            window.doubleClick (from, juce::ModifierKeys (button));
            vimbrel::test::pumpMessages (10);
            EXPECT_TRUE (values() == before) << s.name << ", " << buttonName << " double-click";
            // A menu or editor the presses might have opened goes before the next try.
            juce::Component::unfocusAllComponents();
            // Escape is sent to the editor as a key press, and the page is set again on the next
            // line, so whatever the presses opened or switched is gone before the next button is
            // tried.
            e.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
            e.setActivePage (s.page);
            vimbrel::test::pumpMessages (10);
        }
        // The first-button drag along the same path must change some value; it shows that the
        // press point really lands on a live control, so the unchanged values above are not simply
        // a missed target.
        const auto before = values();
        window.drag (from, from + by);
        vimbrel::test::pumpMessages (10);
        EXPECT_FALSE (values() == before) << s.name << ": the first button drags it";
    }
}
} // namespace
} // namespace selvane::test
