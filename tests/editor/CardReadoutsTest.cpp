// Every readout of the Sound page's cards shows its value whole (no line cut short with three dots)
// at 100 % and 150 %: with the sound at its defaults, at every parameter's minimum and maximum, and
// each knob and chip at the widest text its range can show. The percentages, frequencies and rates
// of both pages read as the host's text of the same value.
#include "DrawnText.h"
#include "EditorTestSupport.h"
#include "support/GuiTestSupport.h"
#include "ui/shell/WorkspaceHost.h"
#include "ui/widgets/effects/FxPage.h"
#include "ui/widgets/sound/SingleCanvasView.h"
#include "vimbrel/theme/Typography.h"
#include "vimbrel/widgets/InlineChips.h"
#include "vimbrel/widgets/Knob.h"

namespace selvane::test
{
namespace
{
using Card = ui::views::SingleCanvasView::Card;
// Each card of the Sound page, with the name used in failure messages.
const std::pair<Card, const char*> soundCards[] {
    { Card::oscillator1, "osc 1" }, { Card::oscillator2, "osc 2" },    { Card::oscillatorLink, "osc link" },
    { Card::sub, "sub" },           { Card::noise, "noise" },          { Card::filter, "filter" },
    { Card::ampEnvelope, "amp" },   { Card::drive, "drive" },          { Card::lfo, "lfo" },
};

void setEveryParameter (SelvaneAudioProcessor& p, std::function<float (juce::RangedAudioParameter&)> value)
{
    // value returns a normalised 0 to 1 value for each ranged parameter. Messages are pumped
    // afterwards so the editor can take the changes in before any drawing is checked.
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ranged->setValueNotifyingHost (value (*ranged));
    vimbrel::test::pumpMessages (80);
}

// The texts of a card drawn cut short, each with where it was drawn.
juce::StringArray cutTexts (juce::Component& card, float scale)
{
    juce::StringArray cut;
    // The card is rendered at the given scale. Boxes are divided back by the scale, so the
    // reported positions read in unscaled pixels: a box at (150, 30) at 150 % is reported at (100,
    // 20).
    for (const auto& run : drawn::runsOf (drawn::render (card, scale, true).glyphs))
        if (run.cut)
            cut.add ("\"" + run.text + "\" at " + (run.box.toFloat() / scale).toNearestInt().toString());
    return cut;
}

void collectSliders (juce::Component& c, std::vector<juce::Slider*>& out)
{
    // A hidden component is skipped along with all of its children, so only readouts that can be
    // seen are collected.
    if (! c.isVisible())
        return;
    if (dynamic_cast<vimbrel::widgets::Knob*> (&c) != nullptr || dynamic_cast<vimbrel::widgets::InlineChipSlider*> (&c) != nullptr)
        out.push_back (static_cast<juce::Slider*> (&c));
    for (auto* child : c.getChildren())
        collectSliders (*child, out);
}

juce::String valueTextOf (juce::Slider& s)
{
    if (auto* knob = dynamic_cast<vimbrel::widgets::Knob*> (&s))
        return knob->getValueText();
    // Anything that is not a Knob is taken for a chip; only sliders collected by collectSliders
    // reach this point.
    return static_cast<vimbrel::widgets::InlineChipSlider&> (s).getValueText();
}

// Each knob and chip of a card at the widest text its range can show, the others as they are:
// every text the card then draws cut short, at 100 % and 150 %. The value is only shown, not written.
void addCutAtTheWidestTexts (juce::Component& card, const juce::String& name, juce::StringArray& failures)
{
    // Widths are measured in the value font, apart from the card's layout; the card's actual
    // drawing is then judged by cutTexts.
    const auto font = vimbrel::theme::fontFor (vimbrel::theme::text::value);
    std::vector<juce::Slider*> sliders;
    collectSliders (card, sliders);
    for (auto* s : sliders)
    {
        const double was = s->getValue(), lo = s->getMinimum(), hi = s->getMaximum();
        double widest = lo;
        float widestWidth = -1.0f;
        // Samples 2401 points across the range, each snapped as the slider would snap it, so
        // stepped ranges yield only values the slider can hold.
        constexpr int steps = 2400;
        for (int i = 0; i <= steps; ++i)
        {
            const double v = s->snapValue (lo + (hi - lo) * i / steps, juce::Slider::notDragging);
            s->setValue (v, juce::dontSendNotification);
            const float w = font.getStringWidthFloat (valueTextOf (*s));
            // A strict comparison keeps the first value among texts of equal width.
            if (w > widestWidth)
            {
                widestWidth = w;
                widest = s->getValue();
            }
        }
        // dontSendNotification here and when restoring leaves the parameter untouched; only the
        // shown text changes.
        s->setValue (widest, juce::dontSendNotification);
        const auto shown = valueTextOf (*s);
        for (const float scale : { 1.0f, 1.5f })
            for (const auto& text : cutTexts (card, scale))
                failures.add (name + ", " + s->getTooltip() + " at \"" + shown + "\", " + juce::String (juce::roundToInt (scale * 100)) + " %: " + text);
        s->setValue (was, juce::dontSendNotification);
    }
    // A card with no visible knob or chip fails, so it cannot pass the check without testing
    // anything.
    EXPECT_FALSE (sliders.empty()) << name;
}

class CardReadouts : public EditorCase
{
};

void collectBoundKnobs (juce::Component& c, std::vector<vimbrel::widgets::Knob*>& out)
{
    if (! c.isVisible())
        return;
    // Only knobs bound to a parameter ID, because the test compares them with that parameter's own
    // text.
    if (auto* knob = dynamic_cast<vimbrel::widgets::Knob*> (&c); knob != nullptr && knob->getParameterId().isNotEmpty())
        out.push_back (knob);
    for (auto* child : c.getChildren())
        collectBoundKnobs (*child, out);
}

TEST_F (CardReadouts, PercentagesFrequenciesAndRatesReadAsTheHostsText)
{
    auto& e = openEditor();
    std::vector<vimbrel::widgets::Knob*> knobs;
    // Each page is made active before collecting from it, since hidden components are skipped.
    e.setActivePage (ui::MainPage::Sound);
    vimbrel::test::pumpMessages (20);
    collectBoundKnobs (*e.getWorkspaceHost()->getSoundView(), knobs);
    e.setActivePage (ui::MainPage::Effects);
    vimbrel::test::pumpMessages (20);
    collectBoundKnobs (e.getWorkspaceHost()->effects, knobs);

    // Across each range, and either side of where the texts change precision or unit.
    const float edges[] { 0.0995f, 0.1005f, 0.8995f, 0.9005f, 0.995f, 99.94f, 99.96f, 999.4f, 999.6f, 9994.0f, 9996.0f, 9.994f, 9.996f };
    juce::StringArray checked, failures;
    for (auto* knob : knobs)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameterTree().getParameter (knob->getParameterId()));
        ASSERT_NE (p, nullptr) << knob->getParameterId();
        // The unit is the text after the last space: "440 Hz" gives "Hz". A text without a space,
        // such as "50%", is kept whole and still ends in "%".
        const auto unitOf = [p] (float value) { return p->getText (p->convertTo0to1 (value), 0).fromLastOccurrenceOf (" ", false, false); };
        const auto unit = unitOf (p->getNormalisableRange().start);
        // "kHz" also ends with "Hz", so a range whose low end reads in kHz is checked too.
        if (! unit.endsWith ("%") && ! unit.endsWith ("Hz"))
            continue;
        checked.add (knob->getParameterId());
        std::vector<float> values;
        // 401 evenly spaced normalised positions, from 0 to 1 inclusive.
        for (int i = 0; i <= 400; ++i)
            values.push_back (p->convertFrom0to1 ((float) i / 400.0f));
        for (const float v : edges)
            if (p->getNormalisableRange().getRange().contains (v))
                values.push_back (p->convertFrom0to1 (p->convertTo0to1 (v))); // as the parameter holds it
        const double was = knob->getValue();
        for (const float v : values)
        {
            knob->setValue (v, juce::dontSendNotification);
            const auto host = p->getText (p->convertTo0to1 (v), 0);
            // Failures are capped at 40 to keep the report readable.
            if (knob->getValueText() != host && failures.size() < 40)
                failures.add (knob->getParameterId() + " at " + juce::String (v) + ": the card shows \"" + knob->getValueText() + "\", the host \"" + host + "\"");
        }
        knob->setValue (was, juce::dontSendNotification);
    }
    // Guards against a page layout that hides these knobs and lets the comparison pass without
    // testing them.
    for (const char* id : { "filterCutoff", "filterReso", "reeseBeat", "mbdHighCross", "delayMix", "crushRateHz", "ampSustain" })
        EXPECT_TRUE (checked.contains (id)) << id << " was not found on either page";
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
}

TEST_F (CardReadouts, EveryReadoutOfEverySoundCardShowsWholeAtBothScales)
{
    auto& e = openEditor();
    e.setActivePage (ui::MainPage::Sound);
    auto* sound = e.getWorkspaceHost()->getSoundView();
    ASSERT_NE (sound, nullptr);
    juce::StringArray failures;
    // Collects every cut-short text of every card at both scales, labelled with the state under
    // test.
    const auto check = [&] (const juce::String& state) {
        for (const auto& [card, name] : soundCards)
            for (const float scale : { 1.0f, 1.5f })
                for (const auto& text : cutTexts (*sound->getCard (card), scale))
                    failures.add (juce::String (name) + ", " + state + ", " + juce::String (juce::roundToInt (scale * 100)) + " %: " + text);
    };

    const struct
    {
        const char* name;
        std::function<float (juce::RangedAudioParameter&)> value;
    } states[] {
        { "defaults", [] (juce::RangedAudioParameter& q) { return q.getDefaultValue(); } },
        { "every parameter at its minimum", [] (juce::RangedAudioParameter&) { return 0.0f; } },
        { "every parameter at its maximum", [] (juce::RangedAudioParameter&) { return 1.0f; } },
    };
    for (const auto& state : states)
    {
        setEveryParameter (processor, state.value);
        check (state.name);
    }

    // Each knob and chip at the widest text it can show, the sound at its defaults; the value is
    // only shown, not written.
    setEveryParameter (processor, [] (juce::RangedAudioParameter& q) { return q.getDefaultValue(); });
    for (const auto& [card, name] : soundCards)
        addCutAtTheWidestTexts (*sound->getCard (card), name, failures);
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
}

TEST_F (CardReadouts, EveryReadoutOfEveryEffectsCardShowsWholeAtItsWidestText)
{
    auto& e = openEditor();
    e.setActivePage (ui::MainPage::Effects);
    vimbrel::test::pumpMessages (20);
    auto& page = e.getWorkspaceHost()->effects;
    juce::StringArray failures;
    // The feedback card is checked on its own, in addition to those returned by getCards.
    addCutAtTheWidestTexts (page.getFeedbackCard(), "feedback", failures);
    for (auto* card : page.getCards())
        addCutAtTheWidestTexts (*card, card->getName().isNotEmpty() ? card->getName() : juce::String ("an effects card"), failures);
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
}
} // namespace
} // namespace selvane::test
