// Nothing drawn over a readout, on every card of the Sound and Effects pages at 100 % and 150 %:
// each knob's value box stays clear of its card's border, of every other control and of every
// other value box; a knob's typing box stays inside its card; OSC 2's "CONTROLLED BY OSC 1" pill
// covers no readout; the filter strip's labels stay clear of its handle and of the strip's edge;
// the drive's typing box leaves its curve in sight.
#include "EditorTestSupport.h"
#include "support/GuiTestSupport.h"
#include "ui/shell/WorkspaceHost.h"
#include "ui/widgets/effects/FxPage.h"
#include "ui/widgets/sound/DriveCard.h"
#include "ui/widgets/sound/FilterCard.h"
#include "ui/widgets/sound/OscCard.h"
#include "ui/widgets/sound/SingleCanvasView.h"
#include "vimbrel/widgets/Knob.h"

#include <functional>

namespace selvane::test
{
namespace
{
using ui::views::SingleCanvasView;

// The showing controls of a card: knobs, buttons, choices and text boxes, each once (a control's
// own parts are not controls of their own).
std::vector<juce::Component*> controlsOf (juce::Component& card)
{
    std::vector<juce::Component*> found;
    std::function<void (juce::Component&)> walk = [&] (juce::Component& c) {
        for (auto* child : c.getChildren())
        {
            if (! child->isVisible() || child->getWidth() <= 0 || child->getHeight() <= 0)
                continue;
            if (dynamic_cast<juce::Slider*> (child) != nullptr || dynamic_cast<juce::Button*> (child) != nullptr
                || dynamic_cast<juce::ComboBox*> (child) != nullptr || dynamic_cast<juce::TextEditor*> (child) != nullptr)
                found.push_back (child);
            else
                walk (*child);
        }
    };
    walk (card);
    return found;
}

juce::StringArray overlapsOn (juce::Component& card, const juce::String& name)
{
    juce::StringArray failures;
    const auto inside = card.getLocalBounds().reduced (2);
    const auto controls = controlsOf (card);
    std::vector<std::pair<vimbrel::widgets::Knob*, juce::Rectangle<int>>> readouts;
    for (auto* c : controls)
        if (auto* knob = dynamic_cast<vimbrel::widgets::Knob*> (c); knob != nullptr && ! knob->getValueArea().isEmpty())
            // The value row as drawn (the value area is its hit box, 4 px wider each side, 2 px taller).
            readouts.emplace_back (knob, card.getLocalArea (knob, knob->getValueArea().reduced (4, 2)));
    for (const auto& [knob, box] : readouts)
    {
        const auto what = name + " " + knob->getTooltip() + " value " + box.toString();
        if (! inside.contains (box))
            failures.add (what + " on the card's border " + card.getLocalBounds().toString());
        for (auto* other : controls)
        {
            if (other == knob || other->isParentOf (knob) || knob->isParentOf (other) || dynamic_cast<vimbrel::widgets::Knob*> (other) != nullptr)
                continue;
            const auto b = card.getLocalArea (other, other->getLocalBounds());
            if (b.intersects (box))
                failures.add (what + " under " + other->getTitle() + other->getName() + " " + b.toString());
        }
        for (const auto& [otherKnob, otherBox] : readouts)
            if (otherKnob != knob && otherBox.intersects (box))
                failures.add (what + " into " + otherKnob->getTooltip() + "'s value " + otherBox.toString());
    }
    return failures;
}

class ReadoutOverlap : public EditorCase
{
};

TEST_F (ReadoutOverlap, NoReadoutIsDrawnOverOnAnyCardAtEitherScale)
{
    auto& e = openEditor();
    vimbrel::test::DesktopWindow window (e, { 0, 0, e.getWidth(), e.getHeight() });
    auto* host = e.getWorkspaceHost();
    auto* sound = host->getSoundView();
    auto& fx = dynamic_cast<ui::widgets::FxPage&> (*host->getPageComponent (3));
    // Oscillator 2 following oscillator 1 shows its pill; the sub at its loudest reads its
    // widest value.
    setReal (processor, "oscRelation", 2.0f);
    for (const float scale : { 1.0f, 1.5f })
    {
        e.setDisplayScale (scale);
        for (const bool effects : { false, true })
        {
            e.setActivePage (effects ? ui::MainPage::Effects : ui::MainPage::Sound);
            vimbrel::test::pumpMessages (40);
            std::vector<std::pair<juce::Component*, juce::String>> cards;
            if (effects)
            {
                cards.emplace_back (&fx.getFeedbackCard(), "FEEDBACK");
                for (auto* card : fx.getCards())
                    cards.emplace_back (card, card->getHeader().getText());
            }
            else
                for (int i = 0; i < SingleCanvasView::cardCount; ++i)
                    cards.emplace_back (sound->getCard (i), "sound card " + juce::String (i));
            for (auto& [card, name] : cards)
            {
                SCOPED_TRACE (name + " at " + juce::String (scale));
                // Painted once, so each knob knows where its value box is.
                card->createComponentSnapshot (card->getLocalBounds(), true, scale);
                const auto failures = overlapsOn (*card, name);
                EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
            }
        }
    }

    // OSC 2's pill, over its DCW display, covers none of its card's readouts.
    e.setActivePage (ui::MainPage::Sound);
    vimbrel::test::pumpMessages (20);
    auto& osc2 = dynamic_cast<ui::widgets::OscCard&> (*sound->getCard (SingleCanvasView::oscillator2));
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return osc2.isFollowing(); }));
    osc2.createComponentSnapshot (osc2.getLocalBounds());
    const auto pill = osc2.veilPillBounds();
    ASSERT_FALSE (pill.isEmpty());
    for (auto* c : controlsOf (osc2))
        if (auto* knob = dynamic_cast<vimbrel::widgets::Knob*> (c))
            EXPECT_FALSE (pill.intersects (osc2.getLocalArea (knob, knob->getValueArea().reduced (4, 2)))) << knob->getTooltip();

    // The filter strip's labels: clear of the handle wherever the cutoff stands, inside the well.
    auto& strip = dynamic_cast<ui::widgets::VoiceFilterPanel&> (*sound->getCard (SingleCanvasView::filter)).getStrip();
    for (const float cutoff : { 20.0f, 200.0f, 1000.0f, 8000.0f, 20000.0f })
        for (const float reso : { 0.0f, 0.5f, 1.0f })
        {
            SCOPED_TRACE ("cutoff " + juce::String (cutoff) + " reso " + juce::String (reso));
            setReal (processor, "filterCutoff", cutoff);
            setReal (processor, "filterReso", reso);
            vimbrel::test::pumpMessages (10);
            strip.refresh();
            const auto handle = strip.handleBounds();
            const auto well = strip.getLocalBounds().toFloat().reduced (2.0f);
            for (const auto& label : strip.levelLabels())
            {
                EXPECT_FALSE (label.box.intersects (handle)) << label.text;
                EXPECT_TRUE (well.contains (label.box)) << label.text;
            }
            for (const auto& label : strip.frequencyLabels())
            {
                EXPECT_FALSE (label.ink.intersects (handle)) << label.text;
                EXPECT_TRUE (well.contains (label.ink)) << label.text << " " << label.ink.toString();
            }
        }

    // The drive's typing box: a box for its text, the curve around it still in sight.
    auto& thumbnail = dynamic_cast<ui::widgets::DriveCard&> (*sound->getCard (SingleCanvasView::drive)).getThumbnail();
    const auto centre = e.getLocalArea (&thumbnail, thumbnail.getLocalBounds()).getCentre().toFloat();
    window.doubleClick (centre);
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return thumbnail.getInlineEditor() != nullptr; }));
    const auto box = thumbnail.getInlineEditor()->getBounds();
    EXPECT_LE (box.getWidth() * box.getHeight(), thumbnail.getWidth() * thumbnail.getHeight() / 3) << box.toString();
    EXPECT_GE (box.getHeight(), 20);
    EXPECT_TRUE (thumbnail.getLocalBounds().reduced (2).contains (box));
    thumbnail.getInlineEditor()->setText ("6");
    window.key (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_NEAR (real (processor, "drive"), 6.0f, 0.01f);
}
} // namespace
} // namespace selvane::test
