// The Effects page: its two racks and the seven effect cards, each control driven as a user
// drives it in the editor, the bypassed look, the value texts and the layouts at any size.
#include "EditorTestSupport.h"
#include "processor/Vocabularies.h"
#include "support/GuiTestSupport.h"
#include "ui/matrix/ModulationRoutes.h"
#include "ui/theme/Palette.h"
#include "ui/widgets/effects/FxPage.h"
#include "widgets/support/GestureLog.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

using namespace selvane;
using namespace selvane::ui::widgets;
using vimbrel::test::GestureLog;

namespace
{
using selvane::test::param;
using selvane::test::real;
using selvane::test::setReal;

// Card positions in FxPage::getCards().
enum Card
{
    // The values index FxPage::getCards() after a size_t cast: 0 to 2 are the voice rack's cards
    // and 3 to 6 the master rack's, left to right, as the layout test's bounds for cards[i] and
    // cards[3 + i] show.
    multibandDrive,
    modFx,
    postEq,
    delay,
    reverb,
    bitCrush,
    limiter
};

// Describes one card's enable chip: the card's header title, the parameter the chip drives, and
// the chip's accessible title and help text, each compared exactly with what the card shows.
struct EnableRow
{
    Card card;
    const char* title;
    const char* parameterId;
    const char* chipTitle;
    const char* helpText;
};

// Has one row for each Card value, so every card's chip is clicked once and then followed from
// another thread.
const EnableRow kEnables[] {
    { multibandDrive, "MULTIBAND DRIVE", "mbdEnable", "Multiband drive enable", "Enable multiband drive." },
    { modFx, "MOD FX", "modFxEnable", "Mod FX enable", "Enable mod FX." },
    { postEq, "POST EQ", "postEqEnable", "Post EQ enable", "Enable post EQ." },
    { delay, "DELAY", "delayEnable", "Delay enable", "Enable master delay." },
    { reverb, "REVERB", "reverbEnable", "Reverb enable", "Enable plate reverb." },
    { bitCrush, "BIT CRUSH", "crushEnable", "Bit crush enable", "Enable bit crusher." },
    { limiter, "LIMITER", "limiterEnable", "Limiter enable", "Enable final output limiter." },
};

// index is the choice's position on its card, passed to getChoice. items are the combo box's item
// texts in order. The test presses Down once and expects the plain value 1, so each listed
// parameter must start on its first item.
struct ChoiceRow
{
    Card card;
    int index;
    const char* parameterId;
    const char* tooltip;
    juce::StringArray items;
};

// Only the multiband drive has more than one choice, one per band. The post EQ, reverb and limiter
// have no row because they have no choice.
const ChoiceRow kChoices[] {
    { multibandDrive, 0, "mbdLowMode", "Low drive mode", { "FOLLOW", "SOFT", "DIODE", "FOLD" } },
    { multibandDrive, 1, "mbdMidMode", "Mid drive mode", { "FOLLOW", "SOFT", "DIODE", "FOLD" } },
    { multibandDrive, 2, "mbdHighMode", "High drive mode", { "FOLLOW", "SOFT", "DIODE", "FOLD" } },
    { modFx, 0, "modFxMode", "Effect type", { "CHORUS", "FLANGER", "PHASER" } },
    { delay, 0, "delayPingPong", "Delay mode", { "STEREO", "PING-PONG" } },
    { bitCrush, 0, "crushDither", "Dither shape", { "OFF", "TPDF" } },
};

// Describes one knob, found by parameter id. detent says whether snapValue pulls a value near the
// parameter's first detent. destination is both the index modDestinationIndexOf must return and
// whether the knob accepts an LFO drop.
struct KnobRow
{
    Card card;
    const char* label;
    const char* parameterId;
    const char* tooltip;
    bool detent;
    int destination; // 0: not a modulation target
    int dragY = -30;  // a knob at the top of its range is dragged down
};

// Has 28 rows (6 + 4 + 3 + 4 + 5 + 4 + 2). The control test compares that count with the sum of
// every card's getNumKnobs, so a knob added to a card without a row here fails. Only the six rows
// with destinations 29 to 34 are modulation targets.
const KnobRow kKnobs[] {
    { multibandDrive, "LOW", "mbdLowAmount", "Low drive", false, 29 },
    { multibandDrive, "MID", "mbdMidAmount", "Mid drive", false, 30 },
    { multibandDrive, "HIGH", "mbdHighAmount", "High drive", false, 31 },
    { multibandDrive, "X-LOW", "mbdLowCross", "Low crossover", false, 0 },
    { multibandDrive, "X-HI", "mbdHighCross", "High crossover", false, 0 },
    { multibandDrive, "MIX", "mbdMix", "Multiband mix", true, 0, 30 },
    { modFx, "RATE", "modFxRate", "Mod FX rate", false, 32 },
    { modFx, "DEPTH", "modFxDepth", "Sweep depth", false, 33 },
    { modFx, "FDBK", "modFxFeedback", "Mod FX feedback", false, 0 },
    { modFx, "MIX", "modFxMix", "Mod FX mix", true, 0 },
    { postEq, "TILT", "postEqTilt", "Spectral tilt", true, 0 },
    { postEq, "NOTCH", "postEqNotchHz", "Notch frequency", false, 34 },
    { postEq, "DEPTH", "postEqNotchDepth", "Notch depth", false, 0 },
    { delay, "TIME", "delayTimeMs", "Delay time", false, 0 },
    { delay, "FDBK", "delayFeedback", "Delay feedback", false, 0 },
    { delay, "TONE", "delayTone", "Delay tone", false, 0 },
    { delay, "MIX", "delayMix", "Delay mix", true, 0 },
    { reverb, "PRE", "reverbPredelayMs", "Pre-delay", false, 0 },
    { reverb, "BW", "reverbBandwidth", "Reverb bandwidth", false, 0 },
    { reverb, "DECAY", "reverbDecay", "Reverb decay", false, 0 },
    { reverb, "DAMP", "reverbDamping", "Reverb damping", false, 0 },
    { reverb, "MIX", "reverbMix", "Reverb mix", true, 0 },
    { bitCrush, "BITS", "crushBits", "Bit depth", false, 0 },
    { bitCrush, "RATE", "crushRateHz", "Crush rate", false, 0 },
    { bitCrush, "JITT", "crushJitter", "Clock jitter", false, 0 },
    { bitCrush, "MIX", "crushMix", "Crush mix", true, 0 },
    { limiter, "CEIL", "limiterCeilingDb", "Limiter ceiling", true, 0 },
    { limiter, "REL", "limiterReleaseMs", "Limiter release", false, 0 },
};

// A normalised value away from the parameter's present one, as automation would send.
float remoteValueFor (juce::RangedAudioParameter& parameter) { return parameter.getValue() < 0.5f ? 0.9f : 0.1f; }

// Passes when the control changed the normalised value and the GestureLog saw exactly one begin
// ('B') and one end ('E'). A drag that sends many value steps must still be a single host gesture.
void expectOneGesture (const GestureLog& log, float before, juce::RangedAudioParameter& parameter)
{
    EXPECT_NE (parameter.getValue(), before) << "the control moved its parameter";
    EXPECT_EQ (log.count ('B'), 1) << log.text();
    EXPECT_EQ (log.count ('E'), 1) << log.text();
    EXPECT_TRUE (log.balanced()) << log.text();
}

// Sets the value from another thread, as host automation does, and waits for the control.
void expectFollowsAnotherThread (juce::RangedAudioParameter& parameter, const std::function<bool()>& shows)
{
    // Always lands at least 0.4 away from the present value (0.3 goes to 0.9, 0.5 goes to 0.1), so
    // a control still showing the old value cannot pass the wait by chance.
    const float remote = remoteValueFor (parameter);
    // The thread is joined before pumping, so the change has been made when the wait starts. The
    // control can only show it by picking it up on the message thread.
    std::thread automation ([&] { parameter.setValueNotifyingHost (remote); });
    automation.join();
    EXPECT_TRUE (vimbrel::test::pumpUntil (shows, 1000)) << "a change from another thread shows";
}

// Turns the normalised value into the parameter's own units. For a choice parameter that is the
// item index, which the choice checks compare with the combo box's selected index.
float plain (juce::RangedAudioParameter& parameter) { return parameter.convertFrom0to1 (parameter.getValue()); }
} // namespace

// Puts the editor in a desktop window so clicks, keys and drags go through real mouse and focus
// handling rather than direct calls.
class EffectsPage : public test::EditorCase
{
protected:
    // The Effects page is made active before the window is created, and 50 message rounds let it
    // lay out and appear before the isShowing check.
    FxPage& showPage()
    {
        auto& opened = openEditor();
        opened.setActivePage (ui::MainPage::Effects);
        // The window covers the editor exactly from the origin, so the editor-local points that
        // centreOf returns serve as window coordinates.
        window = std::make_unique<vimbrel::test::DesktopWindow> (opened, juce::Rectangle<int> (0, 0, opened.getWidth(), opened.getHeight()));
        vimbrel::test::pumpMessages (50);
        auto& page = opened.getWorkspaceHost()->effects;
        EXPECT_TRUE (page.isShowing());
        return page;
    }
    void TearDown() override
    {
        window.reset(); // off the desktop before the editor goes
        EditorCase::TearDown();
    }
    // Maps the component's bounds into the editor's space and takes their centre as floats, the
    // form window->click and window->drag take.
    juce::Point<float> centreOf (juce::Component& c) { return editor->getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat(); }

    // Stays empty until showPage, and TearDown releases it before the base class closes the
    // editor.
    std::unique_ptr<vimbrel::test::DesktopWindow> window;
};

TEST_F (EffectsPage, EveryControlEditsItsParameterFollowsAnotherThreadAndOnlyTheListedKnobsTakeAnLfoDrop)
{
    auto& page = showPage();
    const auto cards = page.getCards();
    // Reads the modulation matrix's parameters, so a route made by an LFO drop can be looked up
    // afterwards.
    const ui::matrix::MatrixParameters matrix (processor);
    // Stands for a drag from LFO 1 with the description "lfo1" and no source component. It is
    // handed straight to the knobs' drop-target methods.
    const juce::DragAndDropTarget::SourceDetails lfo (juce::var ("lfo1"), nullptr, {});

    for (const auto& row : kEnables)
    {
        SCOPED_TRACE (row.parameterId);
        auto& card = *cards[(size_t) row.card];
        EXPECT_EQ (card.getHeader().getText(), row.title);
        auto& chip = card.getEnableChip();
        // This is an assertion because the click and gesture checks below would drive the wrong
        // parameter if the chip were bound elsewhere.
        ASSERT_EQ (chip.getParameter(), processor.getParameterTree().getParameter (row.parameterId));
        EXPECT_EQ (chip.getTitle(), row.chipTitle);
        EXPECT_EQ (chip.getHelpText(), row.helpText);
        auto& parameter = param (processor, row.parameterId);
        const float before = parameter.getValue();
        // The log is attached before the click so the whole gesture, begin to end, is recorded.
        GestureLog log (parameter);
        window->click (centreOf (chip));
        vimbrel::test::pumpMessages (30);
        expectOneGesture (log, before, parameter);
        // A card counts as enabled exactly when its parameter is at or above the 0.5 midpoint,
        // whichever way the click moved it.
        EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return card.isSectionEnabled() == (parameter.getValue() >= 0.5f); }));
        // The chip's toggle and the card's enabled state must both follow the remote value, and
        // agree with each other.
        expectFollowsAnotherThread (parameter, [&] { return chip.getToggleState() == (parameter.getValue() >= 0.5f) && card.isSectionEnabled() == chip.getToggleState(); });
    }

    for (const auto& row : kChoices)
    {
        SCOPED_TRACE (row.parameterId);
        auto& card = *cards[(size_t) row.card];
        // Guards getChoice against an index the card does not have.
        ASSERT_LT (row.index, card.getNumChoices());
        auto& box = card.getChoice (row.index).getComboBox();
        EXPECT_EQ (box.getTooltip(), row.tooltip);
        juce::StringArray items;
        for (int i = 0; i < box.getNumItems(); ++i)
            items.add (box.getItemText (i));
        EXPECT_EQ (items, row.items);

        auto& parameter = param (processor, row.parameterId);
        const float before = parameter.getValue();
        GestureLog log (parameter);
        // Focus must be on the box for the Down key to reach it. Down moves the selection from
        // item 0 to item 1, which the plain-value check then expects.
        box.grabKeyboardFocus();
        window->key (juce::KeyPress (juce::KeyPress::downKey));
        vimbrel::test::pumpMessages (30);
        expectOneGesture (log, before, parameter);
        EXPECT_EQ (juce::roundToInt (plain (parameter)), 1);
        expectFollowsAnotherThread (parameter, [&] { return box.getSelectedItemIndex() == juce::roundToInt (plain (parameter)); });
    }

    int knobsSeen = 0;
    for (const auto& row : kKnobs)
    {
        SCOPED_TRACE (row.parameterId);
        auto& card = *cards[(size_t) row.card];
        // Returns null when no knob on the card shows this parameter id, hence the assertion.
        auto* knob = card.findKnob (row.parameterId);
        ASSERT_NE (knob, nullptr);
        ++knobsSeen;
        EXPECT_EQ (knob->getTitle(), row.label);
        EXPECT_EQ (knob->getTooltip(), row.tooltip);
        // A detent pulls a value near its centre while dragging; a knob without one turns freely.
        const auto& range = param (processor, row.parameterId).getNormalisableRange();
        // Picks a test point: the first detent's value for a detented knob, otherwise the range
        // midpoint. For a 0..1 range without a detent, centre is 0.5 and near is 0.5 + 0.2 × 0.01
        // = 0.502, which snapValue must return unchanged.
        const double centre = row.detent ? knobDetentsFor (row.parameterId).at (0).value : (range.start + range.end) / 2.0;
        const double near = centre + 0.2 * (row.detent ? knobDetentsFor (row.parameterId).at (0).width : 0.01 * (range.end - range.start));
        // A detented knob must move near, 0.2 of the detent's width off its value, to something
        // else. A free knob must leave it as it is.
        EXPECT_EQ (knob->snapValue (near, juce::Slider::absoluteDrag) != near, row.detent);

        auto& parameter = param (processor, row.parameterId);
        const float before = parameter.getValue();
        GestureLog log (parameter);
        const auto at = centreOf (*knob);
        // Knobs turn on vertical drags. The row's dragY, -30 up unless the table says otherwise,
        // must move the value without reaching a limit it already sits on.
        window->drag (at, at.translated (0, static_cast<float> (row.dragY)));
        vimbrel::test::pumpMessages (30);
        expectOneGesture (log, before, parameter);
        expectFollowsAnotherThread (parameter, [&] {
            // The tolerance scales with the range span. A span of 20000 allows 0.2, so large-unit
            // parameters are not failed by float rounding.
            return std::abs (knob->getValue() - plain (parameter)) < 1.0e-5 * (range.end - range.start);
        });

        // Only a modulation target takes an LFO drop.
        EXPECT_EQ (knob->isInterestedInDragSource (lfo), row.destination > 0);
        if (row.destination > 0)
        {
            EXPECT_EQ (modDestinationIndexOf (row.parameterId), row.destination);
            // Called directly rather than dragged, so the route is made without a real
            // drag-and-drop session.
            knob->itemDropped (lfo);
            // A slot number of 1 or more means the matrix now has a route from LFO 1 to this
            // destination.
            EXPECT_GE (ui::matrix::findRouteSlot (matrix, ModSource::lfo1, row.destination), 1) << "LFO 1 routes to " << row.destination;
            // The drop opens the knob's menu, and it must be closed before the next row's drag or
            // it would catch the mouse.
            EXPECT_TRUE (vimbrel::test::closeMenuOnceOpen()) << "the drop opens the knob's menu";
        }
    }
    // Sums the knobs the cards report, to compare with the rows the table supplied.
    int knobsOnCards = 0;
    for (auto* card : cards)
        knobsOnCards += card->getNumKnobs();
    EXPECT_EQ (knobsSeen, knobsOnCards) << "every knob on the page is in the table";
}

// Turns the delay off and on again, checking that the header and the enable chip keep full alpha
// while the field and the knobs dim.
TEST_F (EffectsPage, ABypassedCardDimsAndShowsBypassButStillEdits)
{
    auto& page = showPage();
    auto& card = *page.getCards()[delay];
    // Sets the parameter to 1 first, so the test starts from an enabled card whatever the delay's
    // default is.
    setReal (processor, "delayEnable", 1.0f);
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return card.isSectionEnabled(); }));
    // Checks the card's whole appearance for one state: alpha is what the knobs and the first
    // field box should show, and badge is the header's badge text.
    const auto looks = [&] (float alpha, const juce::String& badge) {
        EXPECT_EQ (card.getHeader().getBadgeText(), badge);
        // Component alpha is kept in 8 bits.
        EXPECT_FLOAT_EQ (card.getHeader().getAlpha(), 1.0f) << "the title over the band stays legible";
        // The off band is present exactly when the card is dimmed.
        EXPECT_EQ (card.hasOffBand(), alpha < 1.0f);
        // 1/255 is about 0.0039, so 0.005 covers the rounding of a stored alpha.
        EXPECT_NEAR (card.getFieldBox (0).getAlpha(), alpha, 0.005f);
        for (int i = 0; i < card.getNumKnobs(); ++i)
            EXPECT_NEAR (card.getKnob (i).getAlpha(), alpha, 0.005f) << i;
        EXPECT_FLOAT_EQ (card.getEnableChip().getAlpha(), 1.0f) << "the switch itself never dims";
    };
    looks (1.0f, "");

    // Switched off by automation on another thread.
    std::thread automation ([&] { param (processor, "delayEnable").setValueNotifyingHost (0.0f); });
    // Joined before the wait, as in expectFollowsAnotherThread, so only the message-thread refresh
    // is left to happen.
    automation.join();
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return ! card.isSectionEnabled(); }));
    looks (vimbrel::widgets::BypassablePanel::bypassedAlpha, "BYPASSED");

    // Dragging a knob on the bypassed card must still raise its value with one gesture begin, and
    // the card and knob must stay enabled: bypass dims by alpha only.
    auto& mix = *card.findKnob ("delayMix");
    GestureLog log (param (processor, "delayMix"));
    const float before = real (processor, "delayMix");
    const auto at = centreOf (mix);
    window->drag (at, at.translated (0, -40));
    vimbrel::test::pumpMessages (20);
    EXPECT_GT (real (processor, "delayMix"), before);
    EXPECT_EQ (log.count ('B'), 1);
    EXPECT_TRUE (card.isEnabled() && mix.isEnabled());

    // A real click on the chip, not a parameter set, must bring the card back, so the chip is
    // tested as the way out of bypass.
    window->click (centreOf (card.getEnableChip()));
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return card.isSectionEnabled(); }));
    EXPECT_FLOAT_EQ (real (processor, "delayEnable"), 1.0f);
    looks (1.0f, "");
}

// Switches to another theme on a shown page and compares the rack title and every card against
// fixed colours. The streamed texts name the palette token each constant stands for.
TEST_F (EffectsPage, AThemeChangeRecoloursTheRackTitlesAndCardsAndKeepsTheirCorners)
{
    auto& page = showPage();
    editor->selectTheme ("puttyTerminal");
    EXPECT_EQ (page.getVoiceRack().getTitleLabel().findColour (juce::Label::textColourId).getARGB(), 0xFF66C888u) << "text.secondary";
    for (auto* card : page.getCards())
    {
        EXPECT_EQ (card->getFillColour().getARGB(), 0xFF031408u) << "bg.surface";
        // Compared after the switch, so the palette lookup gives the new theme's hairline colour
        // at 0.54 alpha.
        EXPECT_EQ (card->getBorderColour(), ui::palette[ui::token::borderHair].withAlpha (0.54f));
        EXPECT_FLOAT_EQ (card->getCornerRadius(), 4.0f);
    }
    // Switches back to dark at the end so the theme chosen here does not outlast this test.
    editor->selectTheme ("dark");
}

TEST (EffectCards, KnobTextsUseEachParameterUnit)
{
    // No editor or window is needed here: a page built on a bare processor already formats values.
    SelvaneAudioProcessor p;
    FxPage page (p);
    const auto cards = page.getCards();
    struct Case
    {
        Card card;
        const char* id;
        float value;
        juce::String text;
    };
    // The cases sit on the formatting borders. 99 and 150 ms stay in ms while 1500 ms shows as
    // 1.50 s. 999.6 Hz rounds up to 1.00 kHz. 9.6 bits keeps a decimal while 12 bits shows none.
    const Case cases[] {
        { delay, "delayTimeMs", 99.0f, "99 ms" },        { delay, "delayTimeMs", 150.0f, "150 ms" },
        { delay, "delayTimeMs", 1500.0f, "1.50 s" },     { delay, "delayTone", 999.6f, "1.00 kHz" },
        { delay, "delayTone", 12000.0f, "12.0 kHz" },    { delay, "delayFeedback", 0.4f, "40%" },
        { multibandDrive, "mbdHighCross", 2500.0f, "2.50 kHz" }, { multibandDrive, "mbdLowAmount", 6.0f, "+6.0 dB" },
        { modFx, "modFxRate", 0.35f, "0.35 Hz" },        { postEq, "postEqTilt", -3.5f, "-3.5 dB" },
        { postEq, "postEqNotchHz", 1200.0f, "1.20 kHz" }, { reverb, "reverbPredelayMs", 20.0f, "20 ms" },
        { bitCrush, "crushBits", 9.6f, "9.6 bits" }, { bitCrush, "crushBits", 12.0f, "12 bits" },      { bitCrush, "crushRateHz", 44100.0f, "44.1 kHz" },
        { limiter, "limiterCeilingDb", -0.3f, "-0.3 dB" }, { limiter, "limiterReleaseMs", 80.0f, "80 ms" },
    };
    for (const auto& c : cases)
    {
        auto* knob = cards[(size_t) c.card]->findKnob (c.id);
        ASSERT_NE (knob, nullptr) << c.id;
        setReal (p, c.id, c.value);
        // The knob takes parameter changes through the message loop, so the text is read only once
        // the knob shows the new value.
        ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return std::abs (knob->getValue() - real (p, c.id)) < 1.0e-3; })) << c.id;
        EXPECT_EQ (knob->getValueText(), c.text) << c.id << " " << c.value;
    }
}

// ---------------------------------------------------------------------------------------------
TEST (EffectsLayout, RacksShareTheirWidthAndNeverGiveNegativeWidths)
{
    SelvaneAudioProcessor p;
    FxPage page (p);
    // Vertically the page splits as a 44 px header, 8 px, a 286 px voice rack, 16 px, then a 286
    // px master rack ending at 640.
    page.setBounds (0, 0, 1000, 640);
    const auto cards = page.getCards();
    EXPECT_EQ (page.getHeader().getBounds(), juce::Rectangle<int> (0, 0, 1000, 44));
    EXPECT_EQ (page.getVoiceRack().getBounds(), juce::Rectangle<int> (0, 52, 1000, 286));
    EXPECT_EQ (page.getMasterRack().getBounds(), juce::Rectangle<int> (0, 354, 1000, 286));
    // Card area 968 px, cards 16 px apart: the feedback card's own 196 px, then three voice cards
    // sharing the rest ((968 - 196 - 16 - 32) / 3 = 241, the last taking 242), and four master
    // cards of 230 px.
    const int voiceX[] { 228, 485, 742 }, voiceW[] { 241, 241, 242 }, masterX[] { 16, 262, 508, 754 };
    EXPECT_EQ (page.getFeedbackCard().getBounds(), juce::Rectangle<int> (16, 34, FeedbackCard::kWidth, 248));
    // The voice cards follow the 196 px feedback card and a 16 px gap: 16 + 196 + 16 = 228 for the
    // first, then 228 + 241 + 16 = 485.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (cards[(size_t) i]->getBounds(), juce::Rectangle<int> (voiceX[i], 34, voiceW[i], 248)) << i;
    // Each master card is (968 - 3 × 16) / 4 = 230 px wide, so x steps by 246 from 16.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (cards[(size_t) (3 + i)]->getBounds(), juce::Rectangle<int> (masterX[i], 34, 230, 248)) << i;
    EXPECT_EQ (page.getVoiceRack().getTitleLabel().getBounds(), juce::Rectangle<int> (16, 4, 968, 22));
    EXPECT_EQ (page.getVoiceRack().getTitleLabel().getText(), "VOICE");
    EXPECT_EQ (page.getMasterRack().getTitleLabel().getText(), "MASTER");
    EXPECT_EQ (page.getMasterRack().getTitleLabel().getProperties()["selvane.theme.label"].toString(), "text.secondary");
    for (auto* card : cards)
    {
        EXPECT_EQ (card->getProperties()["selvaneHierarchyTier"].toString(), "secondary");
        EXPECT_FLOAT_EQ (card->getCornerRadius(), 4.0f);
    }

    struct Case
    {
        int areaWidth, n, width;
    };
    // cardWidthFor divides the area left after the gaps between n cards: (968 - 32) / 3 = 312 and
    // (968 - 48) / 4 = 230. 48 or 20 px with four cards leaves nothing, so the width is 0. One
    // card has no gap, so 10 stays 10. Zero cards give 0 rather than a division by zero.
    const Case widths[] { { 968, 3, 312 }, { 968, 4, 230 }, { 48, 4, 0 }, { 20, 4, 0 }, { 0, 3, 0 }, { 10, 1, 10 }, { 100, 0, 0 } };
    for (const auto& c : widths)
        EXPECT_EQ (FxRackSection::cardWidthFor (c.areaWidth, c.n), c.width) << c.areaWidth << " / " << c.n;

    // A master rack 72 px wide: a 40 px card area narrower than its three gaps.
    FxRackSection rack ("MASTER");
    juce::Component a, b, c, d;
    // The null slot checks that setCards skips an empty entry and still lays out the others.
    rack.setCards ({ &a, &b, nullptr, &d });
    // With 16 px margins the card area is x 16 to 56. The three cards must stay inside it with no
    // negative width, even though the gaps alone would exceed it.
    rack.setBounds (0, 0, 72, 200);
    for (auto* card : { &a, &b, &d })
    {
        EXPECT_GE (card->getWidth(), 0);
        EXPECT_GE (card->getX(), 16);
        EXPECT_LE (card->getRight(), 56);
    }
    EXPECT_EQ (c.getParentComponent(), nullptr) << "a null slot shows nothing";

    // A page shorter than its header: the racks get no height.
    page.setBounds (0, 0, 1000, 40);
    // The header keeps the whole height it is given, and the racks get 0, not a negative height.
    EXPECT_EQ (page.getHeader().getHeight(), 40);
    EXPECT_EQ (page.getVoiceRack().getHeight(), 0);
    EXPECT_EQ (page.getMasterRack().getHeight(), 0);
}

TEST (EffectsLayout, KnobRowsAndChoiceRowsOfTheFourLayouts)
{
    SelvaneAudioProcessor p;
    FxPage page (p);
    auto cards = page.getCards();
    // Every card gets the same size, so the expected positions differ only by each card's layout.
    // The inner width is 312 - 32 = 280 and the room under the header is 248 - 16 - 38 - 16 = 178.
    for (auto* card : cards)
        card->setBounds (0, 0, 312, 248);
    // Inner area x 16..296, from y 16; the header takes 38 px.
    struct Case
    {
        Card card;
        int knobTop, firstKnobX;
    };
    const Case rows[] {
        { delay, 16 + 38 + 66 + 12, 16 + (280 - 200) / 2 },       { bitCrush, 132, 56 }, { modFx, 132, 56 },
        // Without a choice row, in the middle of the room under the header (the post EQ's above
        // its mono-low chips and their 12 px gap): no half of the card stays empty.
        { limiter, 54 + (178 - 96) / 2, 16 + (280 - 96) / 2 },
        { postEq, 54 + (178 - 36 - 96) / 2, 16 + (280 - 148) / 2 },
        { reverb, 54 + (178 - 96) / 2, 16 + (280 - 252) / 2 },
        { multibandDrive, 132, 16 + (280 - 280) / 2 },            // 304 px band over 280 px: MIX gets what is left
    };
    // The delay's row sits under its choice at 16 + 38 + 66 + 12 = 132. Its four 44 px knobs with
    // 8 px gaps make 200 px, centred as 16 + (280 - 200) / 2 = 56. The limiter's two knobs make 96
    // px, centred both ways, giving a top of 54 + (178 - 96) / 2 = 95.
    for (const auto& r : rows)
    {
        auto& card = *cards[(size_t) r.card];
        EXPECT_EQ (card.getKnob (0).getBounds(), juce::Rectangle<int> (r.firstKnobX, r.knobTop, 44, 96)) << card.getHeader().getText();
        // Knobs in a row follow one another with 8 px gaps, whatever widths they end up with.
        for (int i = 1; i < card.getNumKnobs(); ++i)
            EXPECT_EQ (card.getKnob (i).getX(), card.getKnob (i - 1).getRight() + 8) << card.getHeader().getText() << " " << i;
    }
    // Five 44 px knobs and five gaps take 260 px of the 280, leaving 20 px for MIX.
    EXPECT_EQ (cards[multibandDrive]->getKnob (5).getWidth(), 280 - 5 * 52);
    // A lone choice is as wide as its longest choice (at least 120 px), not the card.
    for (const auto c : { delay, modFx, bitCrush })
    {
        // Each of these cards' only choice starts at the inner top-left (16, 54), just under the
        // header, and is 66 px tall.
        const auto& box = cards[(size_t) c]->getFieldBox (0);
        EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (16, 54, juce::jmax (120, cards[(size_t) c]->getChoice (0).getIdealWidth()), 66))
            << cards[(size_t) c]->getHeader().getText();
        EXPECT_LT (box.getWidth(), 200) << "two or three short words, not a banner";
    }
    // The two band-mode boxes are 96 px wide with 8 px gaps (16, 120, 224). The third gets what is
    // left up to x 296, which is 72.
    const int choiceX[] { 16, 120, 224 };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (cards[multibandDrive]->getFieldBox (i).getBounds(), juce::Rectangle<int> (choiceX[i], 54, i < 2 ? 96 : 72, 66)) << i;

    // 200 px tall: 52 px remain for the row, which rises by half the 44 px shortfall.
    cards[delay]->setBounds (0, 0, 230, 200);
    // The row keeps its 96 px height and moves up instead of shrinking.
    EXPECT_EQ (cards[delay]->getKnob (0).getY(), 132 - 22);
    EXPECT_EQ (cards[delay]->getKnob (0).getHeight(), 96);

    // Narrow: the six-knob band runs out and the last knobs get what remains, down to 0.
    cards[multibandDrive]->setBounds (0, 0, 32 + 160, 248);
    // The inner width is 160. Three knobs and their gaps take 3 × 52 = 156, the fourth gets the 4
    // px left, and the gap after it leaves nothing for the last two.
    const int expected[] { 44, 44, 44, 4, 0, 0 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (cards[multibandDrive]->getKnob (i).getWidth(), expected[i]) << i;
}

TEST (EffectsLayout, EveryCardAndRackLaysOutAndPaintsAtAnySize)
{
    SelvaneAudioProcessor p;
    FxPage page (p);
    FxRackSection rack ("VOICE");
    // A standalone rack is checked alongside the page's own rack, so the null slot given below is
    // laid out too.
    std::vector<juce::Component*> all { &page, &page.getVoiceRack(), &rack };
    for (auto* card : page.getCards())
        all.push_back (card);
    juce::Component a, b;
    rack.setCards ({ &a, nullptr, &b });
    // Walks every descendant, so a negative size anywhere under a card is caught, not only on the
    // card itself.
    std::function<void (juce::Component&)> check = [&] (juce::Component& c) {
        EXPECT_GE (c.getWidth(), 0) << c.getName() << " in " << c.getParentComponent();
        EXPECT_GE (c.getHeight(), 0) << c.getName();
        for (auto* child : c.getChildren())
            check (*child);
    };
    for (const auto size : { juce::Point<int> (0, 0), { 1, 1 }, { 30, 30 }, { 5000, 5000 } })
        for (auto* c : all)
        {
            c->setBounds (0, 0, size.x, size.y);
            check (*c);
            // Each image side is clamped to 1..600, so the zero size still gets a valid image and
            // 5000 px does not allocate a huge one, while painting still runs at the component's
            // full size.
            juce::Image image (juce::Image::ARGB, juce::jmax (1, juce::jmin (size.x, 600)), juce::jmax (1, juce::jmin (size.y, 600)), true);
            juce::Graphics g (image);
            c->paintEntireComponent (g, false);
        }
}

TEST (EffectsLayout, ArrowsJoinNeighbouringCardsAndTheTitleIsUnderlined)
{
    SelvaneAudioProcessor p;
    FxPage page (p);
    page.setBounds (0, 0, 1000, 640);
    auto& rack = page.getVoiceRack();
    // The rack is 1000 px wide with cards from y 34. The multiband drive spans x 228 to 469 and
    // the mod FX starts at 485.
    const auto image = vimbrel::test::snapshot (rack);
    // Taken as the background colour, which each mark pixel is compared with under a tolerance of
    // 3.
    const auto panel = vimbrel::test::pixel (image, 218, 120); // between cards, off the mark
    // The signal-flow mark fills the 16 px gap between the multiband drive and the mod FX (x
    // 469..485), 46 px below their tops: a stem from the left card into a solid head 10 px tall at
    // the right one.
    for (const int x : { 472, 477, 482 })
        EXPECT_FALSE (vimbrel::test::near (vimbrel::test::pixel (image, x, 34 + 46), panel, 3)) << x;
    // Three pixels above the stem inside the head must be coloured, so the head is filled rather
    // than an outline.
    EXPECT_FALSE (vimbrel::test::near (vimbrel::test::pixel (image, 479, 34 + 46 - 3), panel, 3)) << "the head is solid, not a chevron";
    // Eight pixels above the stem is background, so the mark is narrower than a bar filling the
    // gap's height.
    EXPECT_TRUE (vimbrel::test::near (vimbrel::test::pixel (image, 477, 34 + 46 - 8), panel, 3)) << "a mark, not a bar";
    // The feedback card (x 16..212) is a loop inside the voice, not a stage before the multiband
    // drive: its gap shows a ring, open in the middle, and no stem.
    EXPECT_TRUE (vimbrel::test::near (vimbrel::test::pixel (image, 220, 34 + 46), panel, 3)) << "no stem through the loop's gap";
    // Five pixels below the stem's height in the feedback gap must be coloured: that is the ring's
    // edge.
    EXPECT_FALSE (vimbrel::test::near (vimbrel::test::pixel (image, 220, 34 + 46 + 5), panel, 3)) << "the loop's ring";
    // Two 100 px cards with a 16 px gap (x 100 to 116) give a mark in x 101 to 115, 14 px wide,
    // and y 41 to 51, 10 px tall, one pixel in from each card's edge.
    const auto mark = FxRackSection::signalFlowMark ({ 0, 0, 100, 100 }, { 116, 0, 100, 100 });
    EXPECT_EQ (mark.getBounds().getSmallestIntegerContainer(), juce::Rectangle<int> (101, 41, 14, 10));
    // A 4 px gap is too narrow, so signalFlowMark returns an empty path.
    EXPECT_TRUE (FxRackSection::signalFlowMark ({ 0, 0, 100, 100 }, { 104, 0, 100, 100 }).isEmpty()) << "no room, no mark";
    // The accent stroke under the title, strongest at the left.
    EXPECT_FALSE (vimbrel::test::near (vimbrel::test::pixel (image, 10, 26), vimbrel::test::pixel (image, 10, 20), 3));
}

// The page's controls come and go on the message thread while another thread automates every
// parameter they show: nothing races, and no refresh reaches a deleted control (run under the
// thread sanitizer by name).
TEST (EffectsPageAutomatedControlLifetimes, PagesBuiltAndDeletedWhileAnotherThreadAutomates)
{
    SelvaneAudioProcessor p;
    std::vector<juce::RangedAudioParameter*> automated;
    // Collects every parameter the tables name, so each control kind on the page is being
    // automated while pages come and go.
    for (const auto& row : kEnables)
        automated.push_back (&param (p, row.parameterId));
    for (const auto& row : kChoices)
        automated.push_back (&param (p, row.parameterId));
    for (const auto& row : kKnobs)
        automated.push_back (&param (p, row.parameterId));
    std::atomic<bool> running { true };
    // Each pass sets parameter n to ((i + n) mod 7) / 6, one of seven steps from 0 to 1 that
    // shifts every pass. For example, n = 2 in pass 5 gives 0 and in pass 6 gives 1/6, so each
    // value changes on every pass.
    std::thread automation ([&] {
        for (int i = 0; running.load(); ++i)
        {
            for (size_t n = 0; n < automated.size(); ++n)
            {
                // Each value is wrapped in a begin and end gesture, as a host's automation would
                // be.
                automated[n]->beginChangeGesture();
                automated[n]->setValueNotifyingHost (static_cast<float> ((i + static_cast<int> (n)) % 7) / 6.0f);
                automated[n]->endChangeGesture();
            }
            // Yielding gives the message thread room to build and destroy pages between bursts.
            std::this_thread::yield();
        }
    });
    // Each page is destroyed at the end of its round while the automation thread may still be
    // changing the parameters it listened to.
    for (int round = 0; round < 40; ++round)
    {
        auto page = std::make_unique<FxPage> (p);
        page->setBounds (0, 0, 1284, 640);
        // Rounds that pump let queued refreshes run against a live page. The others destroy the
        // page with deliveries still pending.
        if (round % 4 == 0)
            vimbrel::test::pumpMessages (2); // let some deliveries run before the page goes
        // Every eighth round also paints the page, so painting overlaps the automation as well.
        if (round % 8 == 0)
            vimbrel::test::snapshot (*page);
    }
    // The automation is stopped and joined before the final pump, so no new change can arrive
    // after it.
    running.store (false);
    automation.join();
    vimbrel::test::pumpMessages (30); // late deliveries find nothing
    // Passing depends on finishing without a crash or a reported race, so no value is checked.
    SUCCEED();
}
