// Every envelope editor of the Sound page, dragged with the mouse as a user drags it: the same
// pixels move a value by the same amount in each (the DCW envelopes' small graphs included), and
// the keyboard focus stays where it was rather than landing on the editor's first knob.
#include "EditorTestSupport.h"
#include "support/GuiTestSupport.h"
#include "ui/shell/WorkspaceHost.h"
#include "ui/widgets/sound/EnvelopeEditors.h"
#include "ui/widgets/sound/FilterCard.h"
#include "ui/widgets/sound/OscCard.h"
#include "ui/widgets/sound/SingleCanvasView.h"

namespace selvane::test
{
namespace
{
using ui::views::SingleCanvasView;
using ui::widgets::AdsrEnvelopeEditor;
using ui::widgets::AdsrRow;

class EnvelopeDrag : public EditorCase
{
};

TEST_F (EnvelopeDrag, EveryEditorMovesItsValuesAtOneRatePerPixel)
{
    auto& e = openEditor();
    vimbrel::test::DesktopWindow window (e, { 0, 0, e.getWidth(), e.getHeight() });
    e.setActivePage (ui::MainPage::Sound);
    vimbrel::test::pumpMessages (20);
    auto* sound = e.getWorkspaceHost()->getSoundView();
    struct Editor
    {
        const char* prefix;
        AdsrEnvelopeEditor* editor;
    };
    const Editor editors[] {
        { "amp", &dynamic_cast<ui::widgets::AmpEnvelopePanel&> (*sound->getCard (SingleCanvasView::ampEnvelope)).getEditor() },
        { "filter", &dynamic_cast<ui::widgets::VoiceFilterPanel&> (*sound->getCard (SingleCanvasView::filter)).getEnvelope() },
        { "osc1Dcw", &dynamic_cast<ui::widgets::OscCard&> (*sound->getCard (SingleCanvasView::oscillator1)).getEnvelope() },
        { "osc2Dcw", &dynamic_cast<ui::widgets::OscCard&> (*sound->getCard (SingleCanvasView::oscillator2)).getEnvelope() },
    };
    setReal (processor, "osc2Level", 0.0f); // a sounding oscillator 2, its card live
    struct Move
    {
        int handle; // 3 the sustain end, 4 the release end
        juce::Point<float> by;
        const char* stage;
        float expected; // normalised
    };
    const Move moves[] {
        { 4, { 20.0f, 0.0f }, "Release", 20.0f / AdsrRow::rangePixels },
        { 3, { 0.0f, -10.0f }, "Sustain", 10.0f / AdsrRow::rangePixels },
        { 4, { -12.0f, 0.0f }, "Release", -12.0f / AdsrRow::rangePixels },
    };
    for (const auto& ed : editors)
    {
        auto& row = ed.editor->getGraphRow();
        EXPECT_LE (row.getHeight(), 220) << ed.prefix;
        for (const auto& m : moves)
        {
            SCOPED_TRACE (juce::String (ed.prefix) + " " + m.stage + " by " + m.by.toString());
            const juce::String id = juce::String (ed.prefix) + m.stage;
            param (processor, id).setValueNotifyingHost (0.4f);
            param (processor, juce::String (ed.prefix) + "Sustain").setValueNotifyingHost (0.5f);
            vimbrel::test::pumpMessages (10);
            row.refreshFromParameters();
            juce::Component::unfocusAllComponents();
            const auto point = AdsrRow::envelopePoints (row.getShownValues(), row.graphArea()).p[(size_t) m.handle - 1];
            ASSERT_EQ (AdsrRow::handleAt (row.getShownValues(), row.graphArea(), point), m.handle);
            const auto from = e.getLocalPoint (&row, point);
            const float before = param (processor, id).getValue();
            window.drag (from, from + m.by);
            vimbrel::test::pumpMessages (10);
            EXPECT_NEAR (param (processor, id).getValue() - before, m.expected, 0.004f);
            for (int k = 0; k < 4; ++k)
                EXPECT_FALSE (ed.editor->knob (k).hasKeyboardFocus (true)) << "knob " << k << " took the focus from a graph drag";
        }
    }
}
} // namespace
} // namespace selvane::test
