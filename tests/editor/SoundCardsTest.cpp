// The Sound page's cards: the card kit's formatters and detents, the envelope editors, the drive
// card, the wave displays and the oscillator cards, each control driven as a user drives it.
#include "dsp/DriveShaper.h"
#include "EditorTestSupport.h"
#include "processor/Vocabularies.h"
#include "support/GuiTestSupport.h"
#include "ui/matrix/ModulationRoutes.h"
#include "ui/theme/Palette.h"
#include "ui/theme/TextStyles.h"
#include "ui/widgets/common/CardKit.h"
#include "ui/widgets/common/ParameterDragGesture.h"
#include "ui/widgets/sound/DetuneBar.h"
#include "ui/widgets/sound/DriveCard.h"
#include "ui/widgets/sound/EnvelopeEditors.h"
#include "ui/widgets/sound/FilterCard.h"
#include "ui/widgets/sound/LfoCard.h"
#include "ui/widgets/sound/NoiseCard.h"
#include "ui/widgets/sound/OscCard.h"
#include "ui/widgets/sound/SingleCanvasView.h"
#include "ui/widgets/sound/SubCard.h"
#include "ui/widgets/sound/WaveDisplays.h"
#include "vimbrel/widgets/ValueEntry.h"
#include "widgets/support/GestureLog.h"
#include "widgets/support/WidgetStage.h"

#include <cmath>
#include <thread>

using namespace selvane;
using namespace selvane::ui::widgets;
using vimbrel::test::GestureLog;

namespace
{
using selvane::test::param;
using selvane::test::real;
using selvane::test::setReal;
// Writes a normalised 0 to 1 value through setValueNotifyingHost, so listeners and the host are
// told, as automation would tell them.
void setNormalised (SelvaneAudioProcessor& p, const juce::String& id, float v) { param (p, id).setValueNotifyingHost (v); }

// Builds a plain left-free event at position, with c as both event and original component, no
// modifiers and one click, so a test can call a component's mouse handlers directly without a
// window.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                             juce::Time::getCurrentTime(), position, juce::Time::getCurrentTime(), 1, false);
}
} // namespace

TEST (CardKit, ValueTextsRoundAsTheCardsShowThem)
{
    struct Case
    {
        juce::String text, expected;
    };
    // Each text is formatted when the table is built; the pairs show where the unit changes and
    // how halves, negatives and NaN are rounded and shown.
    const Case cases[] {
        { formatTime (99.4), "99 ms" },
        { formatTime (100.0), "100 ms" },
        { formatTime (1500.0), "1.50 s" },
        { formatFrequency (999.6), "1.00 kHz" }, // it shows as 1000: the unit follows
        { formatFrequency (999.4), "999 Hz" },
        { formatFrequency (2470.0), "2.47 kHz" },
        { formatFrequency (-1500.0), "-1.50 kHz" },
        { formatFrequency (12480.0), "12.5 kHz" },
        { formatFrequency (440.4), "440 Hz" },
        { formatFrequency (99.96), "100 Hz" }, // shown whole, as the text on that side reads back
        { formatFrequency (56.34), "56.3 Hz" },
        { formatPercent (0.004, 0), "0.4%" },
        { formatPercent (0.104, 0), "10.4%" }, // rounds whole to 10: a tenth, as 10.4 typed back reads
        { formatPercent (0.125, 0), "13%" }, // halves away from zero, as the host text rounds
        { formatPercent (0.135, 0), "14%" },
        { formatPercent (0.994, 0), "99.4%" },
        { formatPercent (0.996, 0), "100%" },
        { formatPercent (0.25, 1), "25 %" },
        { formatSignedDecibels (-3.5), "-3.5 dB" },
        { formatSignedDecibels (6.0), "+6.0 dB" },
        { formatSignedDecibels (-0.04), "0.0 dB" },
        { formatWholeMilliseconds (20.5), "20 ms" },
        { formatRate (0.35), "0.35 Hz" },
        { formatDecibels (-3.54), "-3.5 dB" },
        { formatBits (12.0), "12 bits" }, { formatBits (10.5), "10.5 bits" },
        { formatTime (std::nan ("")), "0.0 ms" },
        // The envelope knobs: the parameters' own time text.
        { formatEnvelopeTime (0.0123), "12 ms" },
        { formatEnvelopeTime (0.9996), "1.00 s" },
        { formatEnvelopeTime (1.0), "1.00 s" },
        { formatEnvelopeTime (8.0), "8.0 s" },
        { formatEnvelopeLevel (0.554), "55%" },
        // The glide chip's use: spaced, two decimals, a zero threshold.
        { formatSeconds (0.0004, 2, true, 0.0005), "0 ms" },
        { formatSeconds (0.25, 2, true, 0.0005), "250 ms" },
        { formatSeconds (1.5, 2, true, 0.0005), "1.50 s" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.text, c.expected);
}

// The mod effect's and the free LFO's rate readouts are the host's text for the same value,
// across each range (the LFO's once showed "10.00 Hz" where the host read "10.0 Hz").
TEST (CardKit, RateReadoutsAreTheHostsText)
{
    // A plain processor is enough here: only its parameters' own getText is compared, and no
    // editor is needed.
    SelvaneAudioProcessor processor;
    auto& tree = processor.getParameterTree();
    auto* lfoRate = dynamic_cast<juce::RangedAudioParameter*> (tree.getParameter ("lfo1Rate"));
    ASSERT_NE (lfoRate, nullptr);
    struct Case
    {
        const char* id;
        std::function<juce::String (double)> card;
    };
    // The mod effect's card uses formatRate; the LFO card's readout goes through lfoRateText with
    // the LFO rate parameter and no second argument.
    const Case cases[] { { "modFxRate", [] (double hz) { return formatRate (hz); } },
                         { "lfo1Rate", [lfoRate] (double hz) { return lfoRateText (lfoRate, nullptr, hz); } } };
    for (const auto& c : cases)
    {
        auto* parameter = tree.getParameter (c.id);
        ASSERT_NE (parameter, nullptr) << c.id;
        std::vector<float> values;
        // 1001 evenly spaced normalised points cover the whole range, mapped to real values as a
        // knob would show them.
        for (int i = 0; i <= 1000; ++i)
            values.push_back (parameter->convertFrom0to1 ((float) i / 1000.0f));
        // Values close to 10 Hz and 1 Hz, where the number of decimals can change, are added after
        // a round trip through the parameter's range, so each is the value the parameter can
        // really hold; values outside the range are skipped.
        for (const float v : { 9.994f, 9.995f, 9.996f, 9.9999f, 10.0f, 0.995f })
            if (parameter->getNormalisableRange().getRange().contains (v))
                values.push_back (parameter->convertFrom0to1 (parameter->convertTo0to1 (v))); // as the parameter holds it
        for (const float v : values)
            EXPECT_EQ (c.card (v), parameter->getText (parameter->convertTo0to1 (v), 0)) << c.id << " " << v;
    }
}

TEST (CardKit, DetentsCatchPerParameterGroup)
{
    struct Case
    {
        const char* id;
        bool has;
        double value, width, strength;
    };
    const Case cases[] {
        { "phaseMix", true, 0.5, 0.04, 0.76 },   { "driveMix", true, 0.5, 0.04, 0.76 },  { "osc2Level", true, 0.0, 0.5, 0.82 },
        { "subSemitone", true, 0.0, 0.5, 0.82 }, { "osc2Detune", true, 0.0, 1.25, 0.82 }, { "lfo1Phase", true, 0.0, 3.0, 0.78 },
        { "osc2DetuneHz", true, 0.0, 0.35, 0.82 }, { "driveGain", true, 0.0, 0.5, 0.82 }, { "filterCutoff", false, 0, 0, 0 },
        { "drive", false, 0, 0, 0 },             { "PhaseMix", false, 0, 0, 0 },          { "", false, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        // knobDetentsFor gives one detent for each listed id and none otherwise; the match is
        // exact, so "PhaseMix" and an empty id get none.
        const auto detents = knobDetentsFor (c.id);
        ASSERT_EQ (detents.size(), c.has ? 1u : 0u) << c.id;
        if (c.has)
        {
            EXPECT_DOUBLE_EQ (detents[0].value, c.value) << c.id;
            EXPECT_DOUBLE_EQ (detents[0].width, c.width) << c.id;
            EXPECT_DOUBLE_EQ (detents[0].strength, c.strength) << c.id;
        }
    }
}

TEST (CardKit, ThemedLabelFollowsOnlyPaletteColours)
{
    juce::Label a, b;
    // A colour taken from the palette tags the label with its token's name, so a theme change can
    // recolour it; any other colour is set once and carries no tag.
    setupThemedLabel (a, "RACK", juce::Font (12.0f), ui::palette[ui::token::textSecondary]);
    setupThemedLabel (b, "RACK", juce::Font (12.0f), juce::Colour (0xff123457));
    EXPECT_EQ (a.getProperties()["selvane.theme.label"].toString(), "text.secondary");
    EXPECT_FALSE (b.getProperties().contains ("selvane.theme.label"));
    EXPECT_EQ (b.findColour (juce::Label::textColourId), juce::Colour (0xff123457));
    bool self = true, children = true;
    // A themed label lets mouse clicks pass through it and through its children, so it never
    // blocks the control beneath it.
    a.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);
}

// ---------------------------------------------------------------------------------------------
TEST (EnvelopeGraph, PointsHandlesAndDragsOnATwoHundredByHundredArea)
{
    // Each of the four stages gets a quarter of the 200 px width, 50 px; values of -1 are drawn as
    // the values named in the comment below.
    const juce::Rectangle<float> area (0, 0, 200, 100);
    const std::array<float, 4> unseen { -1, -1, -1, -1 };
    // Each stage owns 50 px: attack 0.1 and decay 0.1 take 5 px each, the sustain 50, the release 0.2 10.
    const auto points = AdsrRow::envelopePoints (unseen, area).p;
    EXPECT_NEAR (points[0].x, 5.0f, 0.01f);
    EXPECT_NEAR (points[1].x, 10.0f, 0.01f);
    EXPECT_NEAR (points[2].x, 60.0f, 0.01f);
    EXPECT_NEAR (points[3].x, 70.0f, 0.01f);
    // The decay end sits at the 0.7 sustain level: 100 − 0.7 × 100 = 30 px from the top.
    EXPECT_NEAR (points[1].y, 30.0f, 0.01f);
    // An empty area gives points at the origin instead of anything non-finite.
    EXPECT_EQ (AdsrRow::envelopePoints (unseen, {}).p[2], juce::Point<float>());

    struct Hit
    {
        juce::Point<float> at;
        int handle;
    };
    // Handles 1 to 4 are the attack peak, decay end, sustain end and release end; 7 is picked on
    // the sustain segment; 0 means none.
    const Hit hits[] {
        { points[0], 1 }, { points[3].translated (-5, 0), 4 },
        { points[1].translated (15, 0), 2 },        // 15 px from the decay end, on the sustain segment: the point wins
        { { 35.0f, 35.0f }, 7 },                      // 5 px under the sustain segment
        { { 150.0f, 60.0f }, 0 },                     // nothing within reach
        { { -30.0f, 50.0f }, 0 },                     // outside the grown area
    };
    for (const auto& h : hits)
        EXPECT_EQ (AdsrRow::handleAt (unseen, area, h.at), h.handle) << h.at.toString();

    struct Drag
    {
        int handle;
        float dx, dy;
        std::array<float, 4> expected;
    };
    // dx and dy are fractions of the area's width and height, with dy positive upward. For
    // example, handle 6 moves by dx 0.025, which is 5 px or 0.1 of a stage, so decay rises 0.1;
    // its dy of −0.2 lowers sustain from 0.7 to 0.5. Handle 8 moves by dx −0.125, 25 px or 0.5 of
    // a stage, which would take release from 0.2 to −0.3, so it stops at 0.
    const std::array<float, 4> start { 0.1f, 0.1f, 0.7f, 0.2f };
    const Drag drags[] {
        { 1, 0.0625f, 0.0f, { 0.35f, 0.1f, 0.7f, 0.2f } }, // the attack peak 12.5 px right: a quarter of its 50
        { 5, 2.0f, 0.0f, { 1.0f, 0.1f, 0.7f, 0.2f } },     // capped at 1
        { 6, 0.025f, -0.2f, { 0.1f, 0.2f, 0.5f, 0.2f } },
        { 3, 0.1f, 0.1f, { 0.1f, 0.1f, 0.8f, 0.2f } },     // the sustain end moves the level only
        { 8, -0.125f, 0.0f, { 0.1f, 0.1f, 0.7f, 0.0f } },
        { 4, 0.05f, 0.3f, { 0.1f, 0.1f, 0.7f, 0.4f } },    // the release end moves the release only
    };
    for (const auto& d : drags)
    {
        const auto values = AdsrRow::dragValues (d.handle, start, d.dx, d.dy);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR (values[i], d.expected[i], 1.0e-5f) << "handle " << d.handle << " value " << i;
    }

    // A dragged point lands under the pointer, and the others stay where they were.
    for (int handle = 1; handle <= 4; ++handle)
    {
        // Handle 3 gets no sideways move, since it moves the level only, and handles 1 and 4 get
        // no vertical move, since they move time only; the others move both ways.
        const juce::Point<float> by (handle == 3 ? 0.0f : 6.0f, handle == 1 || handle == 4 ? 0.0f : -10.0f);
        // The pixel move is turned into area fractions, with y negated because screen y grows
        // downward while a level rises, then drawn again from the dragged values.
        const auto moved = AdsrRow::envelopePoints (AdsrRow::dragValues (handle, start, by.x / 200.0f, -by.y / 100.0f), area).p;
        const auto before = AdsrRow::envelopePoints (start, area).p;
        EXPECT_LT (moved[(size_t) handle - 1].getDistanceFrom (before[(size_t) handle - 1] + by), 0.01f) << "handle " << handle;
        // The points before it keep their places across (the decay end shares the sustain level).
        for (int other = 1; other < handle; ++other)
            EXPECT_NEAR (moved[(size_t) other - 1].x, before[(size_t) other - 1].x, 0.01f) << handle << " moved " << other;
    }
}

TEST (EnvelopeEditor, GraphAndKnobRowSharesOfTheHeight)
{
    SelvaneAudioProcessor p;
    // The editor is given the four amp parameter ids; it is never shown, since only its layout is
    // read.
    AdsrEnvelopeEditor editor (p.getParameterTree(), { "ampAttack", "ampDecay", "ampSustain", "ampRelease" });
    struct Case
    {
        int height, minimum, maximum, graph, knobs;
    };
    // Each case fits graph = clamp(height − 104, minimum, maximum) and knobs = height − 8 − graph.
    // For example, 150 gives a 46 px graph and 96 px knobs; 400 caps the graph at 204 and leaves
    // 188 px for the knobs.
    const Case cases[] { { 150, 44, 204, 46, 96 }, { 140, 44, 204, 44, 88 }, { 400, 44, 204, 204, 188 },
                         { 120, 36, 44, 36, 76 },  { 300, 36, 44, 44, 248 } };
    for (const auto& c : cases)
    {
        editor.setGraphHeightRange (c.minimum, c.maximum);
        editor.setBounds (0, 0, 280, c.height);
        EXPECT_EQ (editor.getGraphRow().getHeight(), c.graph) << c.height;
        EXPECT_EQ (editor.getKnobRow().getHeight(), c.knobs) << c.height;
    }
}

TEST (EnvelopeEditor, AGraphDragIsOneGesturePerMovedParameterAndNeverNests)
{
    SelvaneAudioProcessor p;
    vimbrel::test::WidgetStage stage;
    vimbrel::test::DesktopWindow window (stage, { 100, 100, 400, 300 });
    AdsrEnvelopeEditor editor (p.getParameterTree(), { "ampAttack", "ampDecay", "ampSustain", "ampRelease" });
    stage.addAndMakeVisible (editor);
    editor.setBounds (0, 0, 280, 150);
    auto& row = editor.getGraphRow();
    // The row is refreshed first so the shown values, and so the points below, match the
    // parameters.
    row.refreshFromParameters();
    const auto points = AdsrRow::envelopePoints (row.getShownValues(), row.graphArea()).p;
    // Logs of begin (B), value (V) and end (E) calls on each parameter's gesture; attack is
    // watched to prove the drag touches no parameter it did not move.
    GestureLog decay (param (p, "ampDecay")), sustain (param (p, "ampSustain")), attack (param (p, "ampAttack"));

    row.mouseDown (mouseAt (row, points[1]));
    // A second press while the first is held must neither start a second drag nor take over the
    // first.
    row.mouseDown (mouseAt (row, points[0])); // a second pointer while the first drags
    // Moving the decay end right and down changes decay and sustain, each in one gesture of its
    // own.
    row.mouseDrag (mouseAt (row, points[1].translated (20, 5)));
    row.mouseUp (mouseAt (row, points[1].translated (20, 5)));
    EXPECT_EQ (decay.shape(), "B V E");
    EXPECT_EQ (sustain.shape(), "B V E");
    EXPECT_TRUE (attack.empty());

    // A drag that loses its window (the page switched, the editor closed) ends its gestures.
    decay.clear();
    row.mouseDown (mouseAt (row, points[1]));
    // Removing the editor from its parent mid-drag ends the open gesture with no value written.
    stage.removeChildComponent (&editor);
    EXPECT_EQ (decay.text(), "B E");
    stage.addAndMakeVisible (editor);
    decay.clear();
    {
        // The row is made and destroyed inside this block while its press is still held; its
        // destructor must end the gesture it began.
        auto doomed = std::make_unique<AdsrRow> (p.getParameterTree(), juce::StringArray { "ampAttack", "ampDecay", "ampSustain", "ampRelease" });
        doomed->setGraphOnly (true);
        doomed->setBounds (0, 0, 200, 100);
        doomed->refreshFromParameters();
        const auto pts = AdsrRow::envelopePoints (doomed->getShownValues(), doomed->graphArea()).p;
        doomed->mouseDown (mouseAt (*doomed, pts[1]));
    }
    EXPECT_EQ (decay.text(), "B E") << "a row destroyed mid-drag ends its gesture";
}

// ---------------------------------------------------------------------------------------------
TEST (DragGesture, OneMousePressIsOneBalancedGesture)
{
    SelvaneAudioProcessor p;
    auto& drive = param (p, "drive");
    GestureLog log (drive);
    struct Case
    {
        int pixelsUp;
        float expected;
    };
    // With 200 px for the whole range, 100 px up from 0.25 adds 0.5, giving 0.75; 300 px up would
    // reach 1.75, and 400 px down would reach −1.75, and both are clamped to the range.
    for (const auto& c : { Case { 100, 0.75f }, Case { 300, 1.0f }, Case { -400, 0.0f } })
    {
        drive.setValueNotifyingHost (0.25f);
        log.clear();
        ParameterDragGesture gesture (&drive, false, 200.0);
        gesture.begin ({ 10, 200 });
        // The drag still measures from y 200: the second begin neither starts a new gesture nor
        // moves the start point, as the 0.75 result shows.
        gesture.begin ({ 10, 100 }); // a second touch: ignored
        gesture.dragTo ({ 10, 200 - c.pixelsUp });
        gesture.end();
        // Ending twice sends only one end, so the log stays "B V E".
        gesture.end();
        EXPECT_FLOAT_EQ (drive.getValue(), c.expected) << c.pixelsUp;
        EXPECT_EQ (log.text(), "B V E") << c.pixelsUp;
    }
    log.clear();
    {
        // Going out of scope mid-drag ends the begun gesture, with no value written in between.
        ParameterDragGesture gesture (&drive, true, 0.0); // 1 px per unit
        gesture.begin ({});
    }
    EXPECT_EQ (log.text(), "B E") << "a gesture destroyed mid-drag is ended";
    // A gesture with no parameter ignores all calls and never reports dragging.
    ParameterDragGesture none (nullptr, false, 100.0);
    none.begin ({});
    none.dragTo ({ 0, -50 });
    EXPECT_FALSE (none.isDragging());
}

// The engine's static curve, sampled from its own shaper (held at each input, so that its
// anti-aliasing reads the curve itself).
static float engineCurve (float db, int mode, float x)
{
    // A new shaper for each sample, so no state from one input reaches the next.
    selvane::dsp::DriveShaper s;
    s.prepare (88200.0);
    s.setModeNow (mode);
    s.setDriveDb (db);
    s.process (x);
    return s.process (x);
}

TEST (DriveCard, ThumbnailDrawsTheCurveTheEngineApplies)
{
    // The thumbnail's plot area, 164 by 118 px, is inset 4 px inside the 172 by 126 px thumbnail.
    const juce::Rectangle<float> plot (4.0f, 4.0f, 164.0f, 118.0f);
    for (int mode = 0; mode < 3; ++mode)
        for (float db : { 0.0f, 1.5f, 3.0f, 6.0f, 12.0f, 18.0f, 24.0f })
        {
            const auto path = driveCurvePath (plot, db, (float) mode);
            // The path's points, read back into (input, value) and set against the engine's curve
            // at the same scale (the curve's own peak over the drawn inputs).
            std::vector<juce::Point<float>> points;
            // Only each path element's end point is kept; the curve is checked at the points the
            // path was drawn through.
            for (juce::Path::Iterator it (path); it.next();)
                points.push_back ({ it.x1, it.y1 });
            ASSERT_GE (points.size(), 96u);
            // Maps x across the plot to an input from −1 at the left edge to +1 at the right.
            const auto inputOf = [&plot] (juce::Point<float> p) { return (p.x - plot.getX()) / plot.getWidth() * 2.0f - 1.0f; };
            float peak = 0.0f;
            // The drawn curve is scaled to its own peak, so the engine's curve is divided by its
            // largest magnitude over the same inputs before they are compared.
            for (const auto& p : points)
                peak = std::max (peak, std::abs (engineCurve (db, mode, inputOf (p))));
            float largestError = 0.0f, largestBend = 0.0f;
            for (const auto& p : points)
            {
                const float x = inputOf (p);
                // A value of ±1 is drawn 0.45 of the plot's height away from its centre line,
                // about 53 px of 118.
                const float drawn = (plot.getCentreY() - p.y) / (0.45f * plot.getHeight());
                largestError = std::max (largestError, std::abs (drawn - engineCurve (db, mode, x) / peak));
                largestBend = std::max (largestBend, std::abs (drawn - x)); // against the straight line
            }
            EXPECT_LT (largestError, 0.005f) << "mode " << mode << " at " << db << " dB";
            if (db >= 6.0f)
                EXPECT_GT (largestBend, 0.1f) << "mode " << mode << " at " << db << " dB is drawn straight";
            if (db == 0.0f)
                EXPECT_LT (largestBend, 1.0e-4f) << "0 dB passes the input: the straight line";
            // The fold is drawn with a dozen points to each of its folds, so it never aliases
            // into a zigzag it does not have.
            if (mode == 2)
            {
                // The fold's gain estimate: at 24 dB, 10^1.2 ≈ 15.85, so g ≈ 14.85 × 6 + 1 ≈ 90,
                // which needs at least 12 × 90 / π ≈ 344 points; at 0 dB g is 1, needing about 4.
                const float g = (std::pow (10.0f, db / 20.0f) - 1.0f) * 6.0f + 1.0f;
                EXPECT_GE ((float) points.size(), 12.0f * g / juce::MathConstants<float>::pi) << db << " dB";
            }
        }
    // Bad values draw something finite.
    for (float mode : { std::nanf (""), 7.0f, -3.0f })
        for (float v : driveTransferCurve (std::nanf (""), mode))
            EXPECT_TRUE (std::isfinite (v));
}

TEST (DriveCard, LevelReadoutShowsWhatTheDriveTakesAwayOrThatAutoHoldsIt)
{
    SelvaneAudioProcessor p;
    // The thumbnail reads the parameter tree directly, so its readout changes as soon as a
    // parameter is set, without a message pump.
    DriveThumbnail thumbnail (p.getParameterTree());
    auto& tree = p.getParameterTree();
    const auto set = [&tree] (const char* id, float v) {
        auto* parameter = tree.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (v));
    };
    EXPECT_EQ (thumbnail.levelReadout(), "LEVEL 0.0 dB");
    set ("drive", 24.0f);
    // The readout shows the level change at 24 dB in the default mode 0, rounded to one decimal;
    // it is more than 15 dB down.
    const float soft = driveLevelChangeDb (24.0f, 0.0f);
    EXPECT_LT (soft, -15.0f);
    EXPECT_EQ (thumbnail.levelReadout(), "LEVEL " + juce::String (soft, 1) + " dB");
    // With auto makeup on, the level is held, so the readout says so instead of showing a number.
    set ("driveAutoMakeup", 1.0f);
    EXPECT_EQ (thumbnail.levelReadout(), "LEVEL HELD");
}

TEST (DriveCard, TypedAmountsAreClampedAndBadTextChangesNothing)
{
    SelvaneAudioProcessor p;
    vimbrel::test::WidgetStage stage;
    vimbrel::test::DesktopWindow window (stage, { 100, 100, 400, 300 });
    DriveThumbnail thumbnail (p.getParameterTree());
    stage.addAndMakeVisible (thumbnail);
    thumbnail.setBounds (10, 10, 172, 126);
    struct Case
    {
        juce::String text;
        float expected; // dB; NaN: unchanged
    };
    const float unchanged = std::nanf ("");
    // The range tops out at 24 dB and bottoms at 0 dB, so "30" and a huge string of nines clamp to
    // 24 and the Unicode minus 6 clamps to 0; "1e400", which does not fit a number, nan, inf,
    // junk, or a unit with extra letters leave the value unchanged.
    const Case cases[] {
        { "", unchanged }, { " ", unchanged }, { "abc", unchanged }, { "12 dB", 12.0f }, { juce::CharPointer_UTF8 ("\xe2\x88\x92" "6"), 0.0f },
        { "1e400", unchanged }, { "nan", unchanged }, { "inf", unchanged }, { juce::String::repeatedString ("9", 10000), 24.0f }, // a very large number: the top of the range
        { juce::String::repeatedString ("x", 10000), unchanged },
        { "30", 24.0f }, { "6", 6.0f }, { "6 dBs", unchanged }, { "6x", unchanged },
    };
    for (const auto& c : cases)
    {
        // Each case starts from 3 dB, so "unchanged" means the value is still exactly 3 and no
        // gesture was opened.
        setReal (p, "drive", 3.0f);
        GestureLog log (param (p, "drive"));
        thumbnail.mouseDoubleClick (mouseAt (thumbnail, { 50, 50 }));
        auto* editor = thumbnail.getInlineEditor();
        ASSERT_NE (editor, nullptr);
        editor->setText (c.text, false);
        window.key (juce::KeyPress (juce::KeyPress::returnKey));
        // Return closes the inline editor whether or not the text was taken.
        EXPECT_EQ (thumbnail.getInlineEditor(), nullptr) << c.text.substring (0, 20);
        if (std::isnan (c.expected))
        {
            EXPECT_FLOAT_EQ (real (p, "drive"), 3.0f) << c.text.substring (0, 20);
            EXPECT_TRUE (log.empty());
        }
        else
        {
            EXPECT_FLOAT_EQ (real (p, "drive"), c.expected) << c.text.substring (0, 20);
            EXPECT_EQ (log.text(), "B V E");
        }
    }

    // Return and then a click elsewhere commit once.
    GestureLog log (param (p, "drive"));
    thumbnail.mouseDoubleClick (mouseAt (thumbnail, { 50, 50 }));
    thumbnail.getInlineEditor()->setText ("9", false);
    window.key (juce::KeyPress (juce::KeyPress::returnKey));
    // After Return has committed and closed the editor, a click elsewhere must not commit a second
    // time.
    window.click ({ 350, 250 });
    EXPECT_EQ (log.text(), "B V E");
    // Destroyed while its editor is open: nothing written, nothing left behind.
    log.clear();
    {
        // A thumbnail destroyed with its inline editor open must write nothing, even after the
        // queued messages are delivered.
        auto doomed = std::make_unique<DriveThumbnail> (p.getParameterTree());
        stage.addAndMakeVisible (*doomed);
        doomed->setBounds (10, 150, 172, 126);
        doomed->mouseDoubleClick (mouseAt (*doomed, { 20, 20 }));
        ASSERT_NE (doomed->getInlineEditor(), nullptr);
    }
    vimbrel::test::pumpMessages (50);
    EXPECT_TRUE (log.empty());
}

TEST (DriveCard, EnableChipWritesWholeValuesAndBypassesBelowHalf)
{
    SelvaneAudioProcessor p;
    DriveCard card (p.getParameterTree(), p);
    card.setBounds (0, 0, 204, 312);
    // A mix of 0.3 is below half, so the card shows the section as bypassed and dims its mode
    // knob.
    setReal (p, "driveMix", 0.3f);
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return ! card.isSectionEnabled(); }));
    EXPECT_NEAR (card.getModeKnob().getAlpha(), vimbrel::widgets::BypassablePanel::bypassedAlpha, 0.01f);
    // The chip writes whole values, 1.0 to enable and 0.0 to bypass, instead of toggling around
    // the mix it found.
    card.getEnableChip().triggerClick();
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return card.isSectionEnabled(); }));
    EXPECT_FLOAT_EQ (real (p, "driveMix"), 1.0f);
    card.getEnableChip().triggerClick();
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return ! card.isSectionEnabled(); }));
    EXPECT_FLOAT_EQ (real (p, "driveMix"), 0.0f);
    // Mode 0 reads SOFT and mode 2 reads FOLD on the mode knob.
    EXPECT_EQ (card.getModeKnob().getValueText(), "SOFT");
    setReal (p, "driveMode", 2.0f);
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return card.getModeKnob().getValueText() == "FOLD"; }));
}

// ---------------------------------------------------------------------------------------------
TEST (DcwDisplay, ResamplesOnlyPastTheStepAndDrawsFiniteTraces)
{
    SelvaneAudioProcessor p;
    DcwVisualiser display (p.getParameterTree(), 1);
    display.setBounds (0, 0, 172, 126);
    EXPECT_EQ (display.getReference(), display.getShaped()) << "at depth 0 both traces coincide";
    // The snapshot taken at depth 0 is checked for accent pixels at the end of the test.
    const auto snapshotAtZero = vimbrel::test::snapshot (display);

    struct Step
    {
        float depth;
        int wave;
        bool resamples;
    };
    // A resample happens only when the depth moves at least 0.005 from the last depth drawn, or
    // when the wave changes. For example, 0.5 then 0.504 is no resample, 0.505 is one, and 0.501
    // is again within 0.005 of 0.505; a NaN depth always resamples.
    const Step steps[] { { 0.5f, 0, true }, { 0.504f, 0, false }, { 0.505f, 0, true }, { 0.501f, 0, false }, { 0.501f, 3, true },
                         { 1.0f, 3, true },  { std::nanf (""), 3, true } };
    for (const auto& s : steps)
    {
        setNormalised (p, "osc1DcwDepth", s.depth);
        setReal (p, "osc1Wave", static_cast<float> (s.wave));
        EXPECT_EQ (display.resample(), s.resamples) << s.depth << " wave " << s.wave;
        for (float v : display.getShaped())
            ASSERT_TRUE (std::isfinite (v));
    }
    EXPECT_EQ (display.getShaped(), display.getReference()) << "a NaN depth draws the default depth 0";

    // Both traces lie on one line at depth 0: the plain trace's pixels are hidden under the shaped one.
    const auto accent = ui::palette[ui::token::accentDisplay];
    int accentPixels = 0;
    // Counts pixels close to the display's accent inside the plot, from 6 px in; over 150 means
    // the shaped trace is drawn on top of the plain trace, not hidden under it.
    for (int x = 6; x < 166; ++x)
        for (int y = 6; y < 120; ++y)
            accentPixels += vimbrel::test::near (vimbrel::test::pixel (snapshotAtZero, x, y), accent, 40) ? 1 : 0;
    EXPECT_GT (accentPixels, 150);
}

TEST (WaveCells, GlyphsTooltipsAndOutOfRangeIndices)
{
    for (int i = 0; i < kNumWaveforms; ++i)
    {
        WaveCell cell (i);
        EXPECT_EQ (cell.getTooltip(), juce::String (kWaveforms[i].displayName));
        EXPECT_FALSE (waveGlyph (i).isEmpty());
        // Every glyph fits within 28 px wide and 8.5 px high, the space a cell gives it.
        EXPECT_TRUE (waveGlyph (i).getBounds().getWidth() <= 28.01f && waveGlyph (i).getBounds().getBottom() <= 8.51f);
    }
    // Out-of-range indices fall back to wave 0: the same glyph object, so glyphs are shared, not
    // rebuilt, and the "Sawtooth" tooltip.
    for (int index : { 12, -1 })
    {
        WaveCell cell (index);
        EXPECT_EQ (cell.getTooltip(), "Sawtooth");
        EXPECT_EQ (&waveGlyph (index), &waveGlyph (0));
    }
    WaveCell on (2);
    on.setToggleState (true, juce::dontSendNotification);
    const auto image = vimbrel::test::snapshot (on);
    // Pixel (4, 4), near a corner, is inside the filled background of a toggled cell.
    EXPECT_TRUE (vimbrel::test::near (vimbrel::test::pixel (image, 4, 4), ui::palette[ui::token::accentPrimary], 12))
        << "the toggled cell is filled in the accent";
}

// ---------------------------------------------------------------------------------------------
class OscCards : public ::testing::Test
{
protected:
    SelvaneAudioProcessor p;
    // Card one and card two share one processor; they sit at the same bounds but are never put on
    // the desktop.
    OscCard one { p, 1 }, two { p, 2 };
    void SetUp() override
    {
        one.setBounds (0, 0, 420, 312);
        two.setBounds (0, 0, 420, 312);
    }
    // Writes a matrix slot's source as its index in kModSourceChoices, then that slot's first
    // target's destination and depth, all as real values.
    void route (int slot, const char* source, int destination, float depth)
    {
        setReal (p, ui::matrix::sourceParamId (slot), static_cast<float> (kModSourceChoices.indexOf (source)));
        setReal (p, ui::matrix::targetDestParamId (slot, 1), static_cast<float> (destination));
        setReal (p, ui::matrix::targetDepthParamId (slot, 1), depth);
    }
};

TEST_F (OscCards, FollowingVeilsAndDisablesCardTwoOnly)
{
    // Oscillator 2's level is raised to −6 dB first, so the card is not dimmed for being silent
    // and only the following can dim it.
    setReal (p, "osc2Level", -6.0f); // sounding: only the following dims it
    // Relation 2 makes oscillator 2 follow oscillator 1; the cards see it on their next poll,
    // hence pumpUntil.
    setReal (p, "oscRelation", 2.0f);
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return two.isFollowing(); }));
    EXPECT_FALSE (one.isFollowing());
    EXPECT_EQ (two.getTitle().getBadgeText(), "FROM OSC 1");
    EXPECT_EQ (one.getTitle().getBadgeText(), "");
    // While following, card two disables its own shape, waves and copy button, dims its envelope
    // to 0.42 and badges itself OSC1; card one is untouched.
    EXPECT_FALSE (two.getKnob (OscCard::shapeKnob).isEnabled());
    EXPECT_FALSE (two.getWaveCell (4).isEnabled());
    EXPECT_FALSE (two.getCopyButton().isEnabled());
    EXPECT_NEAR (two.getEnvelope().getAlpha(), 0.42f, 0.01f);
    EXPECT_TRUE (one.getKnob (OscCard::shapeKnob).isEnabled());
    EXPECT_EQ (two.getBadge().getLabel(), "OSC1");

    // The DCW display under the veil writes nothing.
    GestureLog log (param (p, "osc2DcwDepth"));
    auto& display = two.getVisualiser();
    // A full press, drag and release on the veiled display must open no gesture on its depth.
    display.mouseDown (mouseAt (display, { 40, 60 }));
    display.mouseDrag (mouseAt (display, { 40, 10 }));
    display.mouseUp (mouseAt (display, { 40, 10 }));
    EXPECT_TRUE (log.empty());

    const auto image = vimbrel::test::snapshot (two);
    const auto pill = two.veilPillBounds();
    ASSERT_FALSE (pill.isEmpty());
    // Three pixels inside the pill's left edge, at its vertical centre, must be the pill's own
    // surface colour, not the veil's.
    EXPECT_TRUE (vimbrel::test::near (vimbrel::test::pixel (image, pill.getX() + 3, pill.getCentreY()),
                                      ui::palette[ui::token::bgSurface2], 24))
        << "the pill is drawn over the veil";
    EXPECT_TRUE (one.veilBounds().isEmpty());

    setReal (p, "oscRelation", 1.0f);
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return ! two.isFollowing(); }));
    EXPECT_TRUE (two.getKnob (OscCard::shapeKnob).isEnabled());
    EXPECT_FLOAT_EQ (two.getEnvelope().getAlpha(), 1.0f);
    // Badges are recomputed only on request; with no route to the card, the badge is hidden.
    two.updateModulationBadge();
    EXPECT_FALSE (two.getBadge().isVisible()) << "no route: no badge";
}

// An oscillator whose level is off is heard not at all: its card reads as off, as the noise
// card does, and comes back as its level rises; following oscillator 1 says so first.
TEST_F (OscCards, ACardWhoseLevelIsOffIsDimmedUntilItSounds)
{
    // The default oscillator 2 level is off, so card two starts out silent.
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return two.isSilent(); })) << "oscillator 2 starts off";
    EXPECT_FALSE (one.isSilent());
    EXPECT_EQ (two.getTitle().getBadgeText(), "OFF");
    // Dimmed as a switched-off card is: plainly off, its texts still readable.
    EXPECT_LT (two.getKnob (OscCard::shapeKnob).getAlpha(), 0.8f);
    EXPECT_LT (two.getWaveCell (2).getAlpha(), 0.8f);
    // Of the dimmed controls, the level knob stays enabled, since raising it is the way back.
    EXPECT_TRUE (two.getKnob (OscCard::levelKnob).isEnabled()) << "its level knob brings it back";
    EXPECT_FLOAT_EQ (one.getKnob (OscCard::shapeKnob).getAlpha(), 1.0f);

    setReal (p, "osc2Level", -12.0f);
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return ! two.isSilent(); }));
    EXPECT_EQ (two.getTitle().getBadgeText(), "");
    EXPECT_FLOAT_EQ (two.getKnob (OscCard::shapeKnob).getAlpha(), 1.0f);

    // Off and following at once, the title shows FROM OSC 1, not OFF, and the level knob is
    // disabled too, since the card follows.
    setReal (p, "osc2Level", -90.0f);
    setReal (p, "oscRelation", 2.0f);
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return two.isSilent() && two.isFollowing(); }));
    EXPECT_EQ (two.getTitle().getBadgeText(), "FROM OSC 1");
    EXPECT_FALSE (two.getKnob (OscCard::levelKnob).isEnabled());
}

// The LFO card tells a player why a route from it is not heard: DEPTH is 0.
TEST (LfoCardState, SaysItsRoutesAreSilentWhileItsDepthIsZero)
{
    SelvaneAudioProcessor p;
    LfoCard card (p.getParameterTree(), p);
    card.setBounds (0, 0, 204, 320);
    // Depth 0 with no route from LFO 1 says nothing; silence is reported only for a route that
    // exists.
    setReal (p, "lfo1Depth", 0.0f);
    card.updateSilentRoutes();
    EXPECT_FALSE (card.routesAreSilent()) << "no route, nothing to say";

    // assignRoute adds a route from LFO 1 to destination 1; the card checks the routes only when
    // updateSilentRoutes is called.
    ASSERT_TRUE (ui::matrix::assignRoute (ui::matrix::MatrixParameters (p), ModSource::lfo1, 1));
    card.updateSilentRoutes();
    EXPECT_TRUE (card.routesAreSilent());
    EXPECT_TRUE (card.getDepthKnob().getTooltip().contains ("silent"));
    const auto image = vimbrel::test::snapshot (card);
    const auto note = card.silentNoteBounds();
    ASSERT_FALSE (note.isEmpty());
    // The note is drawn inside the preview's bounds, with the surface colour at its left edge.
    EXPECT_TRUE (card.getPreview().getBounds().contains (note)) << "over the preview";
    EXPECT_TRUE (vimbrel::test::near (vimbrel::test::pixel (image, note.getX() + 3, note.getCentreY()), ui::palette[ui::token::bgSurface2], 24));

    setReal (p, "lfo1Depth", 0.5f);
    card.updateSilentRoutes();
    EXPECT_FALSE (card.routesAreSilent());
    EXPECT_EQ (card.getDepthKnob().getTooltip(), "LFO depth");
    setReal (p, "lfo1Depth", 0.0f);
    // Removing all modulation to destination 1 leaves LFO 1 without a route, so a depth of 0 says
    // nothing again.
    ui::matrix::removeModulationTo (ui::matrix::MatrixParameters (p), 1);
    card.updateSilentRoutes();
    EXPECT_FALSE (card.routesAreSilent()) << "a silent route (depth 0) is no route";
}

// The blanks a player starts from carry LFO depth 100 %: a route dropped from LFO 1 is heard.
TEST (InitPresets, CarryFullLfoDepth)
{
    // Each preset is loaded into a fresh processor, so no preset's depth can leak into the next.
    for (const char* name : { "init_clean.xml", "init_shape.xml", "init_reese.xml", "init_sub.xml", "init_performance_canvas.xml" })
    {
        SelvaneAudioProcessor p;
        ASSERT_TRUE (p.loadFactoryPreset (name, false)) << name;
        EXPECT_FLOAT_EQ (real (p, "lfo1Depth"), 1.0f) << name;
    }
}

TEST_F (OscCards, TheBadgeShowsTheStrongestRouteAndLevelWinsTies)
{
    struct Case
    {
        float level, dcw;
        const char* source;
        juce::String text;
    };
    // The badge shows the strongest route by magnitude, as a signed percentage. At 0.2 against
    // −0.2 the level route wins the tie and shows "+20"; at −0.3 the DCW route from velocity is
    // stronger and shows "−30".
    const Case cases[] { { 0.2f, -0.2f, "lfo 1", "+20" }, { 0.2f, -0.3f, "velocity", "-30" } };
    for (const auto& c : cases)
    {
        route (2, "lfo 1", ModDest::osc1Level, c.level);
        route (3, "velocity", ModDest::osc1Dcw, c.dcw);
        one.updateModulationBadge();
        EXPECT_TRUE (one.getBadge().isVisible());
        EXPECT_EQ (one.getBadge().getLabel(), c.text);
        EXPECT_EQ (one.getBadge().getSourceId(), OscCard::sourceIdForLabel (c.source));
    }
    struct Label
    {
        const char* label;
        const char* id;
    };
    // Each source label maps to a source id; a label with no id of its own, here "filter env",
    // gets "lfo1".
    for (const auto& l : { Label { "lfo 1", "lfo1" }, Label { "velocity", "velocity" }, Label { "key", "key" }, Label { "mod wheel", "modwheel" },
                           Label { "aftertouch", "aftertouch" }, Label { "dcw env osc 1", "dcw1Env" }, Label { "dcw env osc 2", "dcw2Env" },
                           Label { "filter env", "lfo1" } })
        EXPECT_EQ (OscCard::sourceIdForLabel (l.label), l.id);
    EXPECT_EQ (OscCard::badgeTextFor (0.0f), "+0");
}

TEST_F (OscCards, HeaderControlsAndTextsShowWholeInEveryState)
{
    using vimbrel::widgets::measureTextWidth;
    namespace theme = vimbrel::theme;
    struct Case { float relation; bool routed; };
    // Relations 0, 1 and 2, each with and without routes; relation 1 is tried only routed.
    const Case cases[] { { 0.0f, false }, { 0.0f, true }, { 1.0f, true }, { 2.0f, false }, { 2.0f, true } };
    // The header: the title row, 164 px from x 20, and the line under it, above the DCW display.
    const juce::Rectangle<int> row (20, 0, 164, OscCard::kSecondLineY + OscCard::kSecondLineHeight);
    for (const auto& c : cases)
    {
        setReal (p, "oscRelation", c.relation);
        route (2, "lfo 1", ModDest::osc1Level, c.routed ? 0.3f : 0.0f);
        route (3, "lfo 1", ModDest::osc2Level, c.routed ? -0.3f : 0.0f);
        // For unrouted cases the two slots' sources are also set to 0, so no route remains even at
        // depth 0.
        if (! c.routed)
            for (int slot : { 2, 3 })
                setReal (p, ui::matrix::sourceParamId (slot), 0.0f);
        // Waits until each card's follow state matches the relation, since the cards see it on
        // their poll.
        ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return two.isFollowing() == (c.relation == 2.0f); }));
        for (auto* card : { &one, &two })
        {
            card->updateModulationBadge();
            vimbrel::test::snapshot (*card);
            const auto where = "card " + std::to_string (card->getOscillator()) + ", relation " + std::to_string (c.relation)
                               + (c.routed ? ", routed" : "");
            auto& title = card->getTitle();
            std::vector<juce::Rectangle<int>> placed { title.getBounds() };

            // Controls are whole where they are: the copy button always, the relation choice on
            // card 2 at its ideal width, the badge at its full width or not at all.
            const auto copy = card->getCopyButton().getBounds();
            EXPECT_EQ (copy.getWidth(), 28) << where;
            EXPECT_EQ (copy.getHeight(), 28) << where;
            placed.push_back (copy);
            if (auto* relation = card->getRelationChoice())
            {
                EXPECT_GE (relation->getWidth(), relation->getIdealWidth()) << where;
                placed.push_back (relation->getBounds());
            }
            const auto badge = card->getBadge().getBounds();
            if (card->getBadge().isVisible() && ! badge.isEmpty())
            {
                EXPECT_EQ (badge.getWidth(), OscCard::kBadgeWidth) << where;
                placed.push_back (badge);
            }
            // Every card shows its badge whole when a route reaches it (card 1 beside the copy
            // button, card 2 on the line under its title row), and card 2 says whom it follows.
            if (c.routed || card->isFollowing())
                EXPECT_FALSE (badge.isEmpty()) << where;
            if (card->isFollowing())
            {
                const auto note = card->followNoteBounds();
                EXPECT_GE (note.getWidth(), measureTextWidth (ui::fontForTextStyle (13), "FROM OSC 1")) << where;
                placed.push_back (note);
            }

            // Every placed box must lie inside the header's box, and no two may overlap.
            for (size_t i = 0; i < placed.size(); ++i)
            {
                EXPECT_TRUE (row.contains (placed[i])) << where << ": " << placed[i].toString();
                for (size_t j = i + 1; j < placed.size(); ++j)
                    EXPECT_FALSE (placed[i].intersects (placed[j])) << where << ": " << placed[i].toString() << " over " << placed[j].toString();
            }

            // The title's text and any badge beside it fit whole, at 100 % and at 150 %.
            const auto titleBadge = title.layoutBadge (title.getLocalBounds());
            for (float scale : { 1.0f, 1.5f })
            {
                const auto font = [scale] (theme::TextRole role) { auto f = theme::fontFor (role); return f.withHeight (f.getHeight() * scale); };
                // At each scale, the uppercased title in the overline font, plus a 4 px gap and
                // the uppercased badge text in the label font, must fit in the title's width at
                // that scale.
                int needed = measureTextWidth (font (theme::text::overline), title.getText().toUpperCase());
                if (! titleBadge.isEmpty())
                {
                    const int badgeText = measureTextWidth (font (theme::text::label), title.getBadgeText().toUpperCase());
                    EXPECT_LE (badgeText, juce::roundToInt (titleBadge.getWidth() * scale)) << where;
                    needed += juce::roundToInt (4 * scale) + badgeText;
                }
                EXPECT_LE (needed, juce::roundToInt (title.getWidth() * scale)) << where << " at " << scale;
            }
        }
    }
}

TEST_F (OscCards, CopyIsOneUndoStepOfTenHostGestures)
{
    const char* suffixes[] { "Wave", "DcwDepth", "DcwAttack", "DcwDecay", "DcwSustain", "DcwRelease", "Level", "PulseWidth", "Semitone", "Fine" };
    // Oscillator 2's ten parameters get distinct values, 0.05 to 0.86 in steps of 0.09, so each
    // copied value can be told apart.
    for (int i = 0; i < 10; ++i)
        setNormalised (p, juce::String ("osc2") + suffixes[i], 0.05f + 0.09f * static_cast<float> (i));
    std::vector<float> before, source;
    std::vector<std::unique_ptr<GestureLog>> logs;
    for (const auto* s : suffixes)
    {
        before.push_back (param (p, juce::String ("osc1") + s).getValue());
        source.push_back (param (p, juce::String ("osc2") + s).getValue());
        logs.push_back (std::make_unique<GestureLog> (param (p, juce::String ("osc1") + s)));
    }
    // A new undo transaction starts just before the copy, so the single undo below reverts the
    // copy and nothing written earlier.
    p.getUndoManager().beginNewTransaction();
    one.getCopyButton().triggerClick();
    vimbrel::test::pumpMessages (20);
    for (size_t i = 0; i < 10; ++i)
    {
        EXPECT_FLOAT_EQ (param (p, juce::String ("osc1") + suffixes[i]).getValue(), source[i]) << suffixes[i];
        EXPECT_FLOAT_EQ (param (p, juce::String ("osc2") + suffixes[i]).getValue(), source[i]) << suffixes[i];
        // Each of the ten parameters gets exactly one begin and one end, as a host would see from
        // ten separate edits.
        EXPECT_EQ (logs[i]->count ('B'), 1) << suffixes[i];
        EXPECT_EQ (logs[i]->count ('E'), 1) << suffixes[i];
    }
    p.getUndoManager().undo();
    for (size_t i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ (param (p, juce::String ("osc1") + suffixes[i]).getValue(), before[i]) << "one undo restores " << suffixes[i];
}

TEST_F (OscCards, ClickingTheSelectedWaveWritesNothing)
{
    GestureLog log (param (p, "osc1Wave"));
    // Wave 0 is already selected, so clicking it opens no gesture at all.
    one.getWaveCell (0).triggerClick();
    vimbrel::test::pumpMessages (20);
    EXPECT_TRUE (log.empty());
    one.getWaveCell (6).triggerClick();
    vimbrel::test::pumpMessages (20);
    EXPECT_EQ (log.text(), "B V E");
    EXPECT_FLOAT_EQ (real (p, "osc1Wave"), 6.0f);
    // The cell toggles follow the parameter on the card's poll, not at the click.
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return one.getWaveCell (6).getToggleState() && ! one.getWaveCell (0).getToggleState(); }));
}

TEST (SoundCards, LayOutAtAnySizeWithoutNegativeSizes)
{
    SelvaneAudioProcessor p;
    OscCard one (p, 1), two (p, 2);
    AmpEnvelopePanel amp (p.getParameterTree(), p);
    DriveCard drive (p.getParameterTree(), p);
    DcwVisualiser display (p.getParameterTree(), 1);
    DriveThumbnail thumbnail (p.getParameterTree());
    VoiceFilterPanel filter (p.getParameterTree(), p);
    FilterResponseStrip strip (p.getParameterTree());
    // One of each card and display; 0 × 0, 1 × 1 and 4000 × 4000 bounds are each laid out and
    // painted.
    std::vector<juce::Component*> all { &one, &two, &amp, &drive, &display, &thumbnail, &filter, &strip };
    // Declared as a std::function so it can call itself; it walks every descendant, since a
    // child's layout can go negative even when its parent's does not.
    std::function<void (juce::Component&)> check = [&] (juce::Component& c) {
        EXPECT_GE (c.getWidth(), 0) << c.getName();
        EXPECT_GE (c.getHeight(), 0) << c.getName();
        for (auto* child : c.getChildren())
            check (*child);
    };
    for (const auto size : { juce::Point<int> (0, 0), { 1, 1 }, { 4000, 4000 } })
        for (auto* c : all)
        {
            c->setBounds (0, 0, size.x, size.y);
            check (*c);
            // The image is clamped to between 1 and 600 px a side, so zero sizes still get a
            // canvas and the 4000 px case paints only part of the component.
            const auto image = juce::Image (juce::Image::ARGB, juce::jmax (1, juce::jmin (size.x, 600)), juce::jmax (1, juce::jmin (size.y, 600)), true);
            juce::Graphics g (image);
            c->paintEntireComponent (g, false);
        }
}

// ---------------------------------------------------------------------------------------------
// Every control of the Sound page's cards, driven in the editor on the desktop.
namespace
{
using View = ui::views::SingleCanvasView;

enum class Gesture
{
    knobDrag,  // press at the centre, drag 30 px up
    click,
    graphDrag, // the attack peak of the envelope graph, 12 px right
    displayDrag,
    stripDrag, // the response strip's handle, 30 px left and 20 px up
    choice,    // the dropdown's other entry picked, as its pop-up picks it
    previewAcross, // the LFO preview, 30 px right
    previewUp      // the LFO preview, 30 px up
};

// One Sound page control: how to find it in the view, the parameter it writes, its modulation
// destination index, the gesture that drives it, and the value written to it from another thread.
struct ControlRow
{
    const char* name;
    std::function<juce::Component* (View&)> control;
    juce::String parameterId;
    int destination; // 0: not a modulation target
    Gesture gesture;
    float remoteValue; // normalised value set from another thread
    int dragY = -30;   // a sustain at the top is dragged down, the three-step MODE further
    std::function<void (SelvaneAudioProcessor&)> before = {}; // the state the row starts from
    std::function<bool (View&, SelvaneAudioProcessor&)> showsValue = {}; // for a control not bound 1:1
};

template <typename Card>
Card& card (View& view, int slot)
{
    // The slot's card is cast to the type the row expects; each row names the type its slot holds.
    return *dynamic_cast<Card*> (view.getCard (slot));
}

// Where a drag on the control starts: a knob's dial at its middle (a knob wider or taller than its
// dial has the ring's band at its centre, where a modulated knob's press sets a depth), else the
// control's centre.
juce::Point<float> pressPoint (juce::Component& root, juce::Component& control)
{
    // The y is half the smaller of the knob's height and its dial's diameter, the dial's centre,
    // so a knob taller than its dial is pressed on the dial and not at the middle of its whole
    // bounds.
    if (auto* knob = dynamic_cast<vimbrel::widgets::Knob*> (&control))
        return root.getLocalPoint (knob, juce::Point<float> (knob->getWidth() * 0.5f, juce::jmin ((float) knob->getHeight(), knob->geometry().diameter) * 0.5f));
    return root.getLocalArea (&control, control.getLocalBounds()).getCentre().toFloat();
}

std::vector<ControlRow> soundPageControls()
{
    std::vector<ControlRow> rows;
    for (int n : { 1, 2 })
    {
        // Rows for both oscillators are built alike; only the slot, the "osc1" or "osc2" id prefix
        // and the fixed destination numbers differ.
        const int slot = n == 1 ? View::oscillator1 : View::oscillator2;
        const juce::String osc ("osc" + juce::String (n));
        const auto knobOf = [slot] (int index) { return [slot, index] (View& v) -> juce::Component* { return &card<OscCard> (v, slot).getKnob (index); }; };
        const auto envelopeKnob = [slot] (int index) { return [slot, index] (View& v) -> juce::Component* { return &card<OscCard> (v, slot).getEnvelope().knob (index); }; };
        // Destination 0 marks a control that is not a modulation target, so the drop check is
        // skipped for it.
        rows.push_back ({ "wave cell 3", [slot] (View& v) -> juce::Component* { return &card<OscCard> (v, slot).getWaveCell (3); }, osc + "Wave", 0, Gesture::click, 7.0f / 9.0f });
        rows.push_back ({ "SEMI", knobOf (OscCard::semitoneKnob), osc + "Semitone", modDestinationIndexOf (osc + "Semitone"), Gesture::knobDrag, 0.75f });
        rows.push_back ({ "FINE", knobOf (OscCard::fineKnob), osc + "Fine", modDestinationIndexOf (osc + "Fine"), Gesture::knobDrag, 0.25f });
        rows.push_back ({ "PW", knobOf (OscCard::pulseWidthKnob), osc + "PulseWidth", n == 1 ? 21 : 22, Gesture::knobDrag, 0.2f });
        rows.push_back ({ "SHAPE", knobOf (OscCard::shapeKnob), osc + "DcwDepth", n == 1 ? 4 : 5, Gesture::knobDrag, 0.6f });
        rows.push_back ({ "DCW display", [slot] (View& v) -> juce::Component* { return &card<OscCard> (v, slot).getVisualiser(); }, osc + "DcwDepth", 0, Gesture::displayDrag, 0.3f });
        rows.push_back ({ "OSC LVL", knobOf (OscCard::levelKnob), osc + "Level", n == 1 ? 8 : 9, Gesture::knobDrag, 0.5f });
        const char* suffixes[4] { "DcwAttack", "DcwDecay", "DcwSustain", "DcwRelease" };
        // The DCW envelope's four knobs are destinations 35 to 38 on oscillator 1 and 39 to 42 on
        // oscillator 2, in attack, decay, sustain, release order.
        for (int i = 0; i < 4; ++i)
            rows.push_back ({ "DCW envelope knob", envelopeKnob (i), osc + suffixes[i], (n == 1 ? 35 : 39) + i, Gesture::knobDrag, 0.4f });
        rows.push_back ({ "DCW envelope graph", [slot] (View& v) -> juce::Component* { return &card<OscCard> (v, slot).getEnvelope().getGraphRow(); },
                          osc + "DcwAttack", 0, Gesture::graphDrag, 0.3f });
    }
    const char* amp[4] { "ampAttack", "ampDecay", "ampSustain", "ampRelease" };
    // The amp envelope's knobs are destinations 43 to 46; the sustain knob, index 2, is dragged
    // down by 30 px instead of up.
    for (int i = 0; i < 4; ++i)
        rows.push_back ({ "amp knob", [i] (View& v) -> juce::Component* { return &card<AmpEnvelopePanel> (v, View::ampEnvelope).getEditor().knob (i); },
                          amp[i], 43 + i, Gesture::knobDrag, 0.4f, i == 2 ? 30 : -30 });
    rows.push_back ({ "amp graph", [] (View& v) -> juce::Component* { return &card<AmpEnvelopePanel> (v, View::ampEnvelope).getEditor().getGraphRow(); },
                      "ampAttack", 0, Gesture::graphDrag, 0.3f });
    rows.push_back ({ "drive chip", [] (View& v) -> juce::Component* { return &card<DriveCard> (v, View::drive).getEnableChip(); }, "driveMix", 0,
                      Gesture::click, 0.2f });
    rows.push_back ({ "AMOUNT", [] (View& v) -> juce::Component* { return &card<DriveCard> (v, View::drive).getAmountKnob(); }, "drive", 2,
                      Gesture::knobDrag, 0.5f });
    rows.push_back ({ "drive thumbnail", [] (View& v) -> juce::Component* { return &card<DriveCard> (v, View::drive).getThumbnail(); }, "drive", 0,
                      Gesture::displayDrag, 0.25f });
    // The three-step MODE knob is dragged 150 px, far enough to leave its first step.
    rows.push_back ({ "MODE", [] (View& v) -> juce::Component* { return &card<DriveCard> (v, View::drive).getModeKnob(); }, "driveMode", 0,
                      Gesture::knobDrag, 1.0f, -150 });

    const auto filter = [] (View& v) -> VoiceFilterPanel& { return card<VoiceFilterPanel> (v, View::filter); };
    rows.push_back ({ "filter chip", [filter] (View& v) -> juce::Component* { return &filter (v).getEnableChip(); }, "filterEnabled", 0, Gesture::click, 0.0f });
    rows.push_back ({ "filter MODEL", [filter] (View& v) -> juce::Component* { return &filter (v).getModelKnob(); }, "filterModel", 0,
                      Gesture::knobDrag, 1.0f / 3.0f, -150 });
    // The cutoff, dragged down by 30 px, is modulation destination 1.
    rows.push_back ({ "CUTOFF", [filter] (View& v) -> juce::Component* { return &filter (v).getCutoffKnob(); }, "filterCutoff", 1, Gesture::knobDrag, 0.3f, 30 }); // starts fully open
    rows.push_back ({ "RESO", [filter] (View& v) -> juce::Component* { return &filter (v).getResoKnob(); }, "filterReso", 14, Gesture::knobDrag, 0.6f });
    rows.push_back ({ "ENV", [filter] (View& v) -> juce::Component* { return &filter (v).getEnvKnob(); }, "filterEnvAmount", 15, Gesture::knobDrag, 0.8f });
    rows.push_back ({ "response strip", [filter] (View& v) -> juce::Component* { return &filter (v).getStrip(); }, "filterCutoff", 0,
                      Gesture::stripDrag, 0.7f });
    const char* filterEnvelope[4] { "filterAttack", "filterDecay", "filterSustain", "filterRelease" };
    // The filter envelope's knobs are destinations 47 to 50; its sustain is dragged down as well.
    for (int i = 0; i < 4; ++i)
        rows.push_back ({ "filter envelope knob", [filter, i] (View& v) -> juce::Component* { return &filter (v).getEnvelope().knob (i); },
                          filterEnvelope[i], 47 + i, Gesture::knobDrag, 0.4f, i == 2 ? 30 : -30 });
    rows.push_back ({ "filter envelope graph", [filter] (View& v) -> juce::Component* { return &filter (v).getEnvelope().getGraphRow(); },
                      "filterAttack", 0, Gesture::graphDrag, 0.3f });

    // SHAPE shows the pair: 1 for the sine, else the wave + 2.
    const auto subShapeShows = [] (View& v, SelvaneAudioProcessor& p) {
        // The two sub rows share one knob, so its shown value is checked against both parameters
        // at once: 1 while subMode is below 0.5, else subWave + 2.
        const double expected = real (p, "subMode") < 0.5f ? 1.0 : real (p, "subWave") + 2.0;
        return std::abs (card<SubCard> (v, View::sub).getShapeKnob().getValue() - expected) < 1.0e-6;
    };
    const auto sub = [] (View& v) -> SubCard& { return card<SubCard> (v, View::sub); };
    rows.push_back ({ "sub SHAPE (mode)", [sub] (View& v) -> juce::Component* { return &sub (v).getShapeKnob(); }, "subMode", 0, Gesture::knobDrag, 0.0f,
                      -30, {}, subShapeShows });
    rows.push_back ({ "sub SHAPE (wave)", [sub] (View& v) -> juce::Component* { return &sub (v).getShapeKnob(); }, "subWave", 0, Gesture::knobDrag, 1.0f,
                      -150, {}, subShapeShows });
    rows.push_back ({ "sub LEVEL", [sub] (View& v) -> juce::Component* { return &sub (v).getLevelKnob(); }, "subLevel", 6, Gesture::knobDrag, 0.5f });
    // DIRT is a chip, but it is driven by a drag like a knob, 30 px down.
    rows.push_back ({ "sub DIRT", [sub] (View& v) -> juce::Component* { return &sub (v).getDirtChip(); }, "subDriveSend", 0, Gesture::knobDrag, 0.3f, 30 });

    rows.push_back ({ "sub OCT", [sub] (View& v) -> juce::Component* { return &sub (v).getOctaveChip(); }, "subOctave", 0, Gesture::knobDrag, 0.0f, -150 });
    rows.push_back ({ "sub DCW", [sub] (View& v) -> juce::Component* { return &sub (v).getDcwKnob(); }, "subDcwDepth", 13, Gesture::knobDrag, 0.7f });
    rows.push_back ({ "sub routing", [sub] (View& v) -> juce::Component* { return &sub (v).getRoutingChoice(); }, "subRouting", 0, Gesture::choice, 0.0f });
    rows.push_back ({ "osc 1 SYNC", [] (View& v) -> juce::Component* { return &card<OscCard> (v, View::oscillator1).getSyncChip(); }, "syncOsc1", 0, Gesture::click, 0.0f });
    rows.push_back ({ "drive VEL", [] (View& v) -> juce::Component* { return &card<DriveCard> (v, View::drive).getVelocityKnob(); }, "velToDrive", 0, Gesture::knobDrag, 0.5f });
    rows.push_back ({ "drive GAIN", [] (View& v) -> juce::Component* { return &card<DriveCard> (v, View::drive).getGainKnob(); }, "driveGain", 0, Gesture::knobDrag, 0.8f });
    rows.push_back ({ "drive AUTO", [] (View& v) -> juce::Component* { return &card<DriveCard> (v, View::drive).getMakeupChip(); }, "driveAutoMakeup", 0, Gesture::click, 0.0f });

    const auto noise = [] (View& v) -> NoiseCard& { return card<NoiseCard> (v, View::noise); };
    rows.push_back ({ "noise POST", [noise] (View& v) -> juce::Component* { return &noise (v).getRoutingKnob(); }, "noiseRouting", 0, Gesture::knobDrag, 0.5f });
    rows.push_back ({ "noise TYPE", [noise] (View& v) -> juce::Component* { return &noise (v).getTypeKnob(); }, "noiseColour", 0, Gesture::knobDrag, 0.0f, -150 });
    rows.push_back ({ "noise LEVEL", [noise] (View& v) -> juce::Component* { return &noise (v).getLevelKnob(); }, "noiseLevel", 20, Gesture::knobDrag, 0.5f });

    const auto link = [] (View& v) -> DetuneBar& { return card<DetuneBar> (v, View::oscillatorLink); };
    const auto linkKnob = [link] (int index) { return [link, index] (View& v) -> juce::Component* { return &link (v).getKnob (index); }; };
    rows.push_back ({ "DETUNE (cents)", linkKnob (DetuneBar::detuneKnob), "osc2Detune", 10, Gesture::knobDrag, 0.75f });
    rows.push_back ({ "detune unit", [link] (View& v) -> juce::Component* { return link (v).getUnitChoice(); }, "detuneMode", 0, Gesture::choice, 0.0f });
    // The same detune knob serves both units; this row first switches detuneMode to 1, so the knob
    // is bound to osc2DetuneHz.
    rows.push_back ({ "DETUNE (Hz)", linkKnob (DetuneBar::detuneKnob), "osc2DetuneHz", 11, Gesture::knobDrag, 0.25f, -30,
                      [] (SelvaneAudioProcessor& p) { setNormalised (p, "detuneMode", 1.0f); } });
    rows.push_back ({ "DRIFT", linkKnob (DetuneBar::driftKnob), "oscDrift", 16, Gesture::knobDrag, 0.4f });
    rows.push_back ({ "PHASE", linkKnob (DetuneBar::phaseKnob), "osc2PhaseOffset", 12, Gesture::knobDrag, 0.25f });
    rows.push_back ({ "STEREO", linkKnob (DetuneBar::stereoKnob), "stereoWidth", 0, Gesture::knobDrag, 0.6f });
    rows.push_back ({ "MORPH", linkKnob (DetuneBar::morphKnob), "pdMorphAmount", 23, Gesture::knobDrag, 0.6f });
    rows.push_back ({ "link MODE", linkKnob (DetuneBar::modeKnob), "mode", 0, Gesture::knobDrag, 0.0f, -150 });
    rows.push_back ({ "link RESET", linkKnob (DetuneBar::resetKnob), "phaseMode", 0, Gesture::knobDrag, 0.5f, 150 }); // starts at EACH, the top
    rows.push_back ({ "reese BEAT", linkKnob (DetuneBar::beatKnob), "reeseBeat", 24, Gesture::knobDrag, 0.3f });
    rows.push_back ({ "reese SPREAD", linkKnob (DetuneBar::spreadKnob), "reeseSpread", 25, Gesture::knobDrag, 0.3f });
    rows.push_back ({ "reese LOCK", [link] (View& v) -> juce::Component* { return &link (v).getLockChip(); }, "reeseLock", 0, Gesture::click, 0.0f });
    // Setting the filter model to 3, the phase model as in magnitudeAt's cases, makes the phase
    // knobs the ones driven by this row and the next two.
    rows.push_back ({ "phase MIX", [filter] (View& v) -> juce::Component* { return &filter (v).getPhaseKnob (0); }, "phaseMix", 26, Gesture::knobDrag, 0.2f, -30,
                      [] (SelvaneAudioProcessor& p) { setReal (p, "filterModel", 3.0f); } });
    rows.push_back ({ "phase NOTCH", [filter] (View& v) -> juce::Component* { return &filter (v).getPhaseKnob (1); }, "phaseNotch", 27, Gesture::knobDrag, 0.2f, 30 });
    rows.push_back ({ "phase STEREO", [filter] (View& v) -> juce::Component* { return &filter (v).getPhaseKnob (2); }, "phaseStereo", 0, Gesture::knobDrag, 0.6f });

    const auto lfo = [] (View& v) -> LfoCard& { return card<LfoCard> (v, View::lfo); };
    rows.push_back ({ "LFO mode", [lfo] (View& v) -> juce::Component* { return &lfo (v).getModeDropdown(); }, "lfo1Sync", 0, Gesture::choice, 0.0f });
    rows.push_back ({ "LFO SHAPE", [lfo] (View& v) -> juce::Component* { return &lfo (v).getShapeKnob(); }, "lfo1Shape", 0, Gesture::knobDrag, 0.0f, -150 });
    rows.push_back ({ "LFO RATE", [lfo] (View& v) -> juce::Component* { return &lfo (v).getRateKnob(); }, "lfo1Rate", 17, Gesture::knobDrag, 0.3f });
    rows.push_back ({ "LFO DEPTH", [lfo] (View& v) -> juce::Component* { return &lfo (v).getDepthKnob(); }, "lfo1Depth", 18, Gesture::knobDrag, 0.6f, 30 }); // starts at 100 %
    rows.push_back ({ "LFO PHASE", [lfo] (View& v) -> juce::Component* { return &lfo (v).getPhaseKnob(); }, "lfo1Phase", 0, Gesture::knobDrag, 0.8f });
    rows.push_back ({ "LFO RETRIG", [lfo] (View& v) -> juce::Component* { return &lfo (v).getRetriggerChip(); }, "lfo1Retrig", 0, Gesture::click, 0.0f });
    // The preview's two rows write different parameters: a sideways drag moves the rate, an upward
    // drag the depth.
    rows.push_back ({ "LFO preview across", [lfo] (View& v) -> juce::Component* { return &lfo (v).getPreview(); }, "lfo1Rate", 0, Gesture::previewAcross, 0.7f });
    rows.push_back ({ "LFO preview up", [lfo] (View& v) -> juce::Component* { return &lfo (v).getPreview(); }, "lfo1Depth", 0, Gesture::previewUp, 0.2f });
    return rows;
}

// Whether the control shows the parameter's current value.
bool shows (juce::Component& control, juce::RangedAudioParameter& parameter, const ControlRow& row)
{
    // The value is compared in the parameter's real units, except where the control itself reads
    // normalised values, as the graph and the inline toggle do.
    const float value = parameter.convertFrom0to1 (parameter.getValue());
    if (auto* knob = dynamic_cast<vimbrel::widgets::Knob*> (&control))
        return std::abs (knob->getValue() - value) < 1.0e-3;
    if (auto* cell = dynamic_cast<WaveCell*> (&control))
    {
        // A wave cell shows the value when the cell of its parent card at the rounded wave index
        // is the toggled one.
        auto* osc = cell->getParentComponent();
        return dynamic_cast<OscCard*> (osc)->getWaveCell (juce::roundToInt (value)).getToggleState();
    }
    if (auto* graph = dynamic_cast<AdsrRow*> (&control))
        return std::abs (graph->getShownValues()[0] - parameter.getValue()) < 1.0e-4f;
    if (auto* display = dynamic_cast<DcwVisualiser*> (&control))
        return display->getShaped() != display->getReference();
    if (auto* chip = dynamic_cast<vimbrel::widgets::BypassToggleChip*> (&control))
        return chip->getToggleState() == (value >= 0.5f);
    if (auto* toggle = dynamic_cast<vimbrel::widgets::InlineChipToggle*> (&control))
        return toggle->getToggleState() == (parameter.getValue() >= 0.5f);
    if (auto* dropdown = dynamic_cast<vimbrel::widgets::ChoiceDropdown*> (&control))
        return dropdown->getComboBox().getSelectedItemIndex() == juce::roundToInt (value);
    juce::ignoreUnused (row);
    return true; // the thumbnail paints the value it reads; its knob shows it
}
} // namespace

class SoundPage : public test::EditorCase
{
};

TEST_F (SoundPage, EveryControlEditsItsParameterFollowsItAndTakesAnLfoDrop)
{
    auto& opened = openEditor();
    vimbrel::test::DesktopWindow window (opened, { 0, 0, opened.getWidth(), opened.getHeight() });
    // Page 0 is the Sound page; the messages pumped afterwards let its cards lay out and read the
    // parameters before any press.
    opened.getWorkspaceHost()->setPage (0);
    auto& view = *opened.getWorkspaceHost()->getSoundView();
    vimbrel::test::pumpMessages (50);
    const ui::matrix::MatrixParameters matrix (processor);

    for (const auto& row : soundPageControls())
    {
        SCOPED_TRACE (juce::String (row.name) + " " + row.parameterId);
        auto* control = row.control (view);
        ASSERT_NE (control, nullptr);
        // A row's starting state is written and then fully delivered, so the press below meets the
        // control as it looks in that state.
        if (row.before)
        {
            row.before (processor);
            // Past the listeners' delivery tick, which a loaded machine can hold back.
            ASSERT_TRUE (vimbrel::test::pumpUntilDelivered());
            vimbrel::test::pumpMessages (120);
        }
        auto& parameter = param (processor, row.parameterId);
        const float before = parameter.getValue();
        // The log starts after the starting state is set, so only the gesture's own begin and end
        // calls are counted.
        GestureLog log (parameter);

        const auto centre = pressPoint (opened, *control);
        switch (row.gesture)
        {
            case Gesture::knobDrag: window.drag (centre, centre.translated (0, static_cast<float> (row.dragY))); break;
            case Gesture::displayDrag: window.drag (centre, centre.translated (0, -30)); break;
            case Gesture::click: window.click (centre); break;
            case Gesture::previewAcross: window.drag (centre, centre.translated (30, 0)); break;
            case Gesture::previewUp: window.drag (centre, centre.translated (0, -30)); break;
            case Gesture::choice:
            {
                auto& box = dynamic_cast<vimbrel::widgets::ChoiceDropdown*> (control)->getComboBox();
                // Picks whichever of the first two entries is not selected, synchronously, so the
                // parameter changes before the pump.
                box.setSelectedItemIndex (box.getSelectedItemIndex() == 0 ? 1 : 0, juce::sendNotificationSync);
                break;
            }
            case Gesture::stripDrag:
            {
                auto& strip = *dynamic_cast<FilterResponseStrip*> (control);
                // The strip is pressed on its cutoff handle, converted into editor coordinates,
                // not at its centre.
                const auto at = opened.getLocalPoint (&strip, strip.cutoffHandlePosition());
                window.drag (at, at.translated (-30, -20));
                break;
            }
            case Gesture::graphDrag:
            {
                auto& graph = *dynamic_cast<AdsrRow*> (control);
                // The graph is refreshed so the attack peak is found where the current parameters
                // put it.
                graph.refreshFromParameters();
                const auto peak = AdsrRow::envelopePoints (graph.getShownValues(), graph.graphArea()).p[0];
                const auto at = opened.getLocalPoint (&graph, peak);
                window.drag (at, at.translated (12, 0));
                break;
            }
        }
        vimbrel::test::pumpMessages (30);
        EXPECT_NE (parameter.getValue(), before) << "the control moved its parameter";
        EXPECT_EQ (log.count ('B'), 1);
        EXPECT_EQ (log.count ('E'), 1);
        EXPECT_TRUE (log.balanced());

        // The write comes from a thread that is joined at once, so the value changes off the
        // message thread and the control must pick it up through its own delivery.
        std::thread automation ([&] { parameter.setValueNotifyingHost (row.remoteValue); });
        automation.join();
        EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return row.showsValue ? row.showsValue (view, processor) : shows (*control, parameter, row); }, 1000))
            << "a change from another thread shows";

        if (row.destination > 0)
        {
            auto* knob = dynamic_cast<vimbrel::widgets::Knob*> (control);
            ASSERT_NE (knob, nullptr);
            // A drag source whose description is "lfo1", with no source component, as a drag from
            // the LFO would describe itself.
            const juce::DragAndDropTarget::SourceDetails lfo (juce::var ("lfo1"), nullptr, {});
            ASSERT_TRUE (knob->isInterestedInDragSource (lfo));
            knob->itemDropped (lfo);
            // Matrix slots are numbered from 1, so a result of 1 or more means a route from LFO 1
            // to this row's destination exists.
            EXPECT_GE (ui::matrix::findRouteSlot (matrix, ModSource::lfo1, row.destination), 1) << "LFO 1 routes to " << row.destination;
            EXPECT_TRUE (vimbrel::test::closeMenuOnceOpen()) << "the drop opens the knob's menu";
        }
    }
}

// Shift-drag moves each drag control of the page a tenth as far as the same drag without it;
// the choice knobs step instead (the widget suite covers them).
TEST_F (SoundPage, ShiftDragMovesEveryDragControlATenthAsFar)
{
    auto& opened = openEditor();
    vimbrel::test::DesktopWindow window (opened, { 0, 0, opened.getWidth(), opened.getHeight() });
    opened.getWorkspaceHost()->setPage (0);
    auto& view = *opened.getWorkspaceHost()->getSoundView();
    vimbrel::test::pumpMessages (50);

    for (const auto& row : soundPageControls())
    {
        // Clicks and choices do not drag, and choice-stepping knobs move by whole steps, so all
        // three are skipped.
        if (row.gesture == Gesture::click || row.gesture == Gesture::choice)
            continue;
        auto* control = row.control (view);
        ASSERT_NE (control, nullptr);
        if (auto* knob = dynamic_cast<vimbrel::widgets::Knob*> (control); knob != nullptr && knob->isChoiceStepping())
            continue;
        SCOPED_TRACE (juce::String (row.name) + " " + row.parameterId);
        if (row.before)
            row.before (processor);
        auto& parameter = param (processor, row.parameterId);

        const auto movedBy = [&] (juce::ModifierKeys mods) {
            // Each run starts at the middle of the range and waits for the control to show it, so
            // the plain and Shift drags begin from the same place.
            parameter.setValueNotifyingHost (0.5f);
            // Past the listeners' delivery tick, which a loaded machine can hold back.
            EXPECT_TRUE (vimbrel::test::pumpUntilDelivered());
            vimbrel::test::pumpMessages (120);
            juce::Point<float> from = pressPoint (opened, *control);
            // Only the sign of dragY is used: every row moves 30 px, so long-drag rows such as
            // MODE are compared over the same distance as the rest.
            juce::Point<float> by (0.0f, row.dragY > 0 ? 30.0f : -30.0f);
            if (row.gesture == Gesture::previewAcross)
                by = { 30.0f, 0.0f };
            else if (auto* strip = dynamic_cast<FilterResponseStrip*> (control))
            {
                from = opened.getLocalPoint (strip, strip->cutoffHandlePosition());
                by = { -30.0f, -20.0f };
            }
            else if (auto* graph = dynamic_cast<AdsrRow*> (control))
            {
                graph->refreshFromParameters();
                // The graph is pressed on its attack peak and moved 8 px right, smaller than
                // elsewhere so the plain drag stays within range.
                from = opened.getLocalPoint (graph, AdsrRow::envelopePoints (graph->getShownValues(), graph->graphArea()).p[0]);
                by = { 8.0f, 0.0f };
            }
            // The drag is sent in 10 steps, with or without Shift held through all of them.
            window.drag (from, from + by, mods, 10);
            vimbrel::test::pumpMessages (30);
            return parameter.getValue() - 0.5f;
        };
        const auto plain = movedBy ({});
        const auto fine = movedBy (juce::ModifierKeys::shiftModifier);
        ASSERT_GT (std::abs (plain), 1.0e-3f);
        // A stepped parameter lands on its steps: a tenth, give or take one step.
        const auto range = parameter.getNormalisableRange();
        // One step in normalised units: for example, an interval of 1 on a range from −12 to 12 is
        // 1 / 24 ≈ 0.042.
        const float step = range.interval > 0.0f ? range.interval / (range.end - range.start) : 0.0f;
        // The Shift drag must cover a tenth of the plain one, give or take 4 % of the plain move
        // or one step, whichever is larger.
        EXPECT_NEAR (fine, 0.1f * plain, juce::jmax (0.04f * std::abs (plain), step)) << "plain " << plain << ", with Shift " << fine;
    }
}

// One rule for every knob readout of the Sound and Effects pages: a bipolar value carries its
// sign, the minus is the ASCII one, and a value typed as it reads shows the same text again.
TEST_F (SoundPage, EveryKnobReadoutFollowsOneValueTextRule)
{
    auto& opened = openEditor();
    auto& host = *opened.getWorkspaceHost();
    host.setPage (0);
    vimbrel::test::pumpMessages (30);
    std::vector<vimbrel::widgets::Knob*> knobs;
    // Gathers every knob bound to a parameter that moves smoothly, from the Sound view and the
    // effects page; more than 40 are expected.
    const std::function<void (juce::Component&)> collect = [&] (juce::Component& c) {
        if (auto* knob = dynamic_cast<vimbrel::widgets::Knob*> (&c); knob != nullptr && knob->getParameterId().isNotEmpty() && ! knob->isChoiceStepping())
            knobs.push_back (knob);
        for (auto* child : c.getChildren())
            collect (*child);
    };
    collect (*host.getSoundView());
    collect (host.effects);
    ASSERT_GT (knobs.size(), 40u);

    const juce::String unicodeMinus (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
    for (auto* knob : knobs)
    {
        const auto id = knob->getParameterId();
        auto& parameter = param (processor, id);
        const auto range = parameter.getNormalisableRange();
        // A range that runs from below zero to above it is bipolar, so its non-zero readouts must
        // carry a sign.
        const bool bipolar = range.start < 0.0f && range.end > 0.0f;
        for (const float normalised : { 0.0f, 0.013f, 0.37f, 0.5f, 0.77f, 1.0f })
        {
            parameter.setValueNotifyingHost (normalised);
            // The result is not asserted; the value read below is whatever the knob shows after at
            // most 500 of waiting.
            vimbrel::test::pumpUntil ([&] { return std::abs (knob->getValue() - parameter.convertFrom0to1 (normalised)) < 1.0e-4; }, 500);
            const auto value = knob->getValue();
            const auto text = knob->getValueText();
            SCOPED_TRACE (id + " at " + juce::String (value) + ": " + text);
            EXPECT_FALSE (text.contains (unicodeMinus));
            // A readout with no digit from 1 to 9 shows zero, which needs no sign.
            const bool showsZero = text.retainCharacters ("123456789").isEmpty();
            if (bipolar && ! showsZero && text != "OFF")
                EXPECT_TRUE (text.startsWithChar (value > 0.0 ? '+' : '-')) << "a bipolar value carries its sign";

            // Typed back as it reads, through the knob's own reader, it reads the same.
            if (text == "OFF")
                continue;
            // The knob's own range is passed to the reader, so typed values are clamped as a
            // user's would be.
            const auto typed = vimbrel::widgets::value_entry::parseTyped (text, id, knob->getMinimum(), knob->getMaximum());
            ASSERT_TRUE (typed.has_value()) << "the readout reads back";
            knob->setValue (*typed, juce::sendNotificationSync);
            vimbrel::test::pumpMessages (5);
            // Setting the parsed value must give back the same text, so a readout never changes on
            // being typed back.
            EXPECT_EQ (knob->getValueText(), text) << "typed " << *typed;
        }
    }
}

// The units that readouts got wrong, and the cutoff typed as a round number.
TEST_F (SoundPage, ReadoutsShowTheirParametersTrueUnit)
{
    auto& opened = openEditor();
    auto& view = *opened.getWorkspaceHost()->getSoundView();
    const auto filter = [&] () -> VoiceFilterPanel& { return card<VoiceFilterPanel> (view, View::filter); };
    struct Case
    {
        const char* id;
        float value;
        std::function<vimbrel::widgets::Knob&()> knob;
        const char* expected;
    };
    // Each case sets the real value and reads the knob's text: semitones for the envelope amount,
    // a unit that follows the rounding (999.7 Hz reads as 1.00 kHz), signed cents and decibels,
    // and −0.04 dB reading as 0.0 dB.
    const Case cases[] {
        { "filterEnvAmount", 24.0f, [&] () -> vimbrel::widgets::Knob& { return filter().getEnvKnob(); }, "+24.0 st" },
        { "filterEnvAmount", -6.5f, [&] () -> vimbrel::widgets::Knob& { return filter().getEnvKnob(); }, "-6.5 st" },
        { "filterCutoff", 1000.0f, [&] () -> vimbrel::widgets::Knob& { return filter().getCutoffKnob(); }, "1.00 kHz" },
        { "filterCutoff", 999.7f, [&] () -> vimbrel::widgets::Knob& { return filter().getCutoffKnob(); }, "1.00 kHz" },
        { "osc1Fine", -12.0f, [&] () -> vimbrel::widgets::Knob& { return card<OscCard> (view, View::oscillator1).getKnob (OscCard::fineKnob); }, "-12 ct" },
        { "osc1Fine", 7.0f, [&] () -> vimbrel::widgets::Knob& { return card<OscCard> (view, View::oscillator1).getKnob (OscCard::fineKnob); }, "+7 ct" },
        { "osc1Level", 3.0f, [&] () -> vimbrel::widgets::Knob& { return card<OscCard> (view, View::oscillator1).getKnob (OscCard::levelKnob); }, "+3.0 dB" },
        { "osc1Level", -0.04f, [&] () -> vimbrel::widgets::Knob& { return card<OscCard> (view, View::oscillator1).getKnob (OscCard::levelKnob); }, "0.0 dB" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        setReal (processor, c.id, c.value);
        vimbrel::test::pumpMessages (60);
        EXPECT_EQ (c.knob().getValueText(), c.expected);
    }
    EXPECT_EQ (formatBits (9.6), "9.6 bits");
    EXPECT_EQ (formatSignedDecibels (2.9), "+2.9 dB");
    EXPECT_EQ (formatSignedDecibels (-2.9), "-2.9 dB");
}

// On the page the LFO card finds a silent route by itself, within its poll.
TEST_F (SoundPage, TheLfoCardFindsSilentRoutesOnItsOwn)
{
    auto& opened = openEditor();
    opened.getWorkspaceHost()->setPage (0);
    // The card is left to its own poll here, with no call to updateSilentRoutes.
    auto& lfo = card<LfoCard> (*opened.getWorkspaceHost()->getSoundView(), View::lfo);
    setReal (processor, "lfo1Depth", 0.0f);
    ASSERT_TRUE (ui::matrix::assignRoute (ui::matrix::MatrixParameters (processor), ModSource::lfo1, 1));
    EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return lfo.routesAreSilent(); }, 2000));
    setReal (processor, "lfo1Depth", 1.0f);
    EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return ! lfo.routesAreSilent(); }, 2000));
}

// The copy button writes all ten suffixes from the other oscillator (card 2 shown here; card 1's
// copy is covered with the undo step above).
TEST_F (SoundPage, CardTwoCopiesOscillatorOneAndItsRelationChoiceWritesTheRelation)
{
    auto& opened = openEditor();
    auto& view = *opened.getWorkspaceHost()->getSoundView();
    auto& two = card<OscCard> (view, View::oscillator2);
    // Oscillator 1 gets a semitone and a wave that differ from oscillator 2's defaults, so the
    // copy shows.
    setReal (processor, "osc1Semitone", 7.0f);
    setReal (processor, "osc1Wave", 5.0f);
    two.getCopyButton().triggerClick();
    vimbrel::test::pumpMessages (20);
    EXPECT_FLOAT_EQ (real (processor, "osc2Semitone"), 7.0f);
    EXPECT_FLOAT_EQ (real (processor, "osc2Wave"), 5.0f);
    EXPECT_FLOAT_EQ (real (processor, "osc2Level"), real (processor, "osc1Level"));
    ASSERT_NE (two.getRelationChoice(), nullptr);
    GestureLog log (param (processor, "oscRelation"));
    // Menu ids start at 1, so id 3 is the third entry, relation 2, under which card two follows.
    two.getRelationChoice()->getComboBox().setSelectedId (3, juce::sendNotificationSync);
    vimbrel::test::pumpMessages (20);
    EXPECT_FLOAT_EQ (real (processor, "oscRelation"), 2.0f);
    EXPECT_TRUE (log.balanced());
    EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return two.isFollowing(); }));
}

// The frequency labels of the filter strip, as wide as the Sound page makes it and wider: no
// label runs into another, in the drawn pixels as in their boxes, none hides under the handle,
// and both ends always show.
// The handle sits whole inside the plot, on the curve at the cutoff (its resonant peak), and a
// drag from it moves it without a jump.
TEST (FilterStrip, TheHandleSitsOnTheCurveInsideThePlot)
{
    for (const float hz : { 20.0f, 120.0f, 1000.0f, 8000.0f, 20000.0f })
        for (const float q : { 0.0f, 0.5f, 1.0f })
        {
            SCOPED_TRACE (juce::String (hz) + " Hz, resonance " + juce::String (q));
            SelvaneAudioProcessor p;
            FilterResponseStrip strip (p.getParameterTree());
            // The strip's height here, 124 px, leaves its plot room for the handle's 12 px box at
            // every position tried.
            strip.setBounds (0, 0, 150, 124);
            setReal (p, "filterCutoff", hz);
            setReal (p, "filterReso", q);
            strip.refresh();
            const auto handle = strip.cutoffHandlePosition();
            const auto plot = strip.getPlot().toFloat();
            // The handle's whole 12 by 12 px box must lie inside the plot, not just its centre.
            EXPECT_TRUE (plot.contains (juce::Rectangle<float> (12.0f, 12.0f).withCentre (handle))) << handle.toString();
            // The curve's height at the handle's x: where a vertical line through it meets the path.
            float curveY = -1.0f;
            juce::PathFlatteningIterator it (strip.getResponsePath());
            while (it.next())
                if ((it.x1 - handle.x) * (it.x2 - handle.x) <= 0.0f && it.x1 != it.x2)
                {
                    curveY = it.y1 + (it.y2 - it.y1) * (handle.x - it.x1) / (it.x2 - it.x1);
                    break;
                }
            ASSERT_GE (curveY, 0.0f);
            // The handle can come within 6 px, half its box, of the plot's edges, so the curve's y
            // is clamped to that band before the two are compared, within 3 px.
            const float inside = juce::jlimit (plot.getY() + 6.0f, plot.getBottom() - 6.0f, curveY);
            EXPECT_NEAR (handle.y, inside, 3.0f) << "on the curve (or as near as the plot allows)";
        }
}

TEST_F (SoundPage, TheFilterStripsFrequencyLabelsNeverRunIntoEachOther)
{
    auto& opened = openEditor();
    opened.getWorkspaceHost()->setPage (0);
    auto& view = *opened.getWorkspaceHost()->getSoundView();
    const auto pageStrip = card<VoiceFilterPanel> (view, View::filter).getStrip().getBounds();
    ASSERT_GT (pageStrip.getWidth(), 0);

    struct Handle
    {
        const char* where;
        float cutoffHz, reso;
    };
    // The handle is placed at the top (1 kHz, full resonance) and at both bottom corners, where it
    // would most likely cover a label.
    const Handle handles[] { { "top", 1000.0f, 1.0f }, { "bottom right", 20000.0f, 0.0f }, { "bottom left", 20.0f, 0.0f } };
    for (const int width : { pageStrip.getWidth(), 120, 200, 300, 580 })
        for (const auto& h : handles)
        {
            SCOPED_TRACE (juce::String (width) + " px, handle " + h.where);
            SelvaneAudioProcessor p;
            FilterResponseStrip strip (p.getParameterTree());
            strip.setBounds (0, 0, width, pageStrip.getHeight());
            setReal (p, "filterCutoff", h.cutoffHz);
            setNormalised (p, "filterReso", h.reso);
            strip.refresh();
            const auto labels = strip.frequencyLabels();
            ASSERT_GE (labels.size(), 2u);
            EXPECT_EQ (labels.front().text, "20");
            EXPECT_EQ (labels.back().text, "20k");
            if (width >= pageStrip.getWidth())
            {
                // From the page's own width upward all five labels show; narrower strips may drop
                // inner ones, but never the two ends.
                EXPECT_EQ (labels.size(), 5u) << "all five labels, from the page's own size up";
            }
            const auto handle = juce::Rectangle<float> (12.0f, 12.0f).withCentre (strip.cutoffHandlePosition());
            for (size_t i = 0; i < labels.size(); ++i)
            {
                // No label's box may touch the handle's box, and no two labels' inked extents may
                // overlap.
                EXPECT_FALSE (labels[i].box.intersects (handle)) << labels[i].text << " under the handle";
                for (size_t j = i + 1; j < labels.size(); ++j)
                {
                    EXPECT_FALSE (labels[i].ink.intersects (labels[j].ink)) << labels[i].text << " runs into " << labels[j].text;
                }
            }
            // The pixel check runs only for the top handle, which clears the band under the plot
            // where the labels are drawn.
            if (h.reso < 1.0f)
                continue;

            // In the picture: each label is its own run of inked columns under the plot.
            const auto image = vimbrel::test::snapshot (strip);
            const auto plot = strip.getPlot();
            // A column is inked when any pixel 2 to 10 px below the plot differs by more than 40
            // from column 2's pixel in the same row, which stands for the background.
            const auto inked = [&] (int x) {
                for (int y = plot.getBottom() + 2; y < plot.getBottom() + 11; ++y)
                    if (! vimbrel::test::near (vimbrel::test::pixel (image, x, y), vimbrel::test::pixel (image, 2, y), 40))
                        return true;
                return false;
            };
            // A run is counted where ink starts after at least 4 blank columns; blank starts at 4,
            // so a label at the first column counts too.
            int runs = 0, blank = 4;
            for (int x = plot.getX() - 1; x <= plot.getRight() + 1; ++x)
            {
                if (inked (x) && blank >= 4)
                    ++runs;
                blank = inked (x) ? 0 : blank + 1;
            }
            // As many runs as labels means each label is drawn apart from its neighbours by at
            // least 4 clear columns.
            EXPECT_EQ (runs, (int) labels.size());
        }
}

TEST_F (OscCards, KnobTextsOfTheOscillator)
{
    // One minus sign (ASCII) and a sign on every bipolar value, as on every readout of the page.
    const juce::String minus ("-");
    struct Case
    {
        const char* id;
        int knob;
        float value;
        juce::String text;
    };
    const Case cases[] {
        { "osc1Semitone", OscCard::semitoneKnob, 7.0f, "+7 st" },  { "osc1Semitone", OscCard::semitoneKnob, 0.0f, "0 st" },
        { "osc1Semitone", OscCard::semitoneKnob, -12.0f, "-12 st" }, { "osc1Fine", OscCard::fineKnob, -5.0f, minus + "5 ct" },
        { "osc1PulseWidth", OscCard::pulseWidthKnob, 0.25f, "25%" }, { "osc1DcwDepth", OscCard::shapeKnob, 0.5f, "50%" },
        { "osc1Level", OscCard::levelKnob, -90.0f, "OFF" },          { "osc1Level", OscCard::levelKnob, -6.0f, minus + "6.0 dB" },
        { "osc1Level", OscCard::levelKnob, 3.0f, "+3.0 dB" },       { "osc1Fine", OscCard::fineKnob, 5.0f, "+5 ct" },
    };
    for (const auto& c : cases)
    {
        // Values are set in real units, and the test waits until the knob shows each one before
        // reading its text.
        setReal (p, c.id, c.value);
        ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return std::abs (one.getKnob (c.knob).getValue() - c.value) < 1.0e-4; }));
        EXPECT_EQ (one.getKnob (c.knob).getValueText(), c.text) << c.id << " " << c.value;
    }
}

// A host may send any value through automation, NaN included: every display still draws.
TEST (SoundCards, NonFiniteParameterValuesDrawFiniteDisplays)
{
    SelvaneAudioProcessor p;
    OscCard one (p, 1);
    AmpEnvelopePanel amp (p.getParameterTree(), p);
    DriveCard drive (p.getParameterTree(), p);
    one.setBounds (0, 0, 420, 312);
    amp.setBounds (0, 0, 420, 312);
    drive.setBounds (0, 0, 204, 312);
    for (const auto* id : { "osc1DcwDepth", "osc1Wave", "osc1DcwAttack", "osc1DcwSustain", "ampAttack", "ampDecay", "ampSustain", "ampRelease",
                            "drive", "driveMode", "driveMix" })
    {
        // Set without notifying: JUCE's value-tree adapter would serialise the NaN through an int
        // conversion (undefined behaviour in JUCE itself). The displays read the parameters anyway.
        param (p, id).setValue (std::nanf (""));
    }
    // The displays never get a notification, so after the pumps they read the NaN values straight
    // from the parameters.
    vimbrel::test::pumpMessages (120);
    one.getVisualiser().resample();
    for (float v : one.getVisualiser().getShaped())
        ASSERT_TRUE (std::isfinite (v));
    amp.getEditor().getGraphRow().refreshFromParameters();
    for (float v : amp.getEditor().getGraphRow().getShownValues())
        EXPECT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &one, &amp, &drive })
        EXPECT_FALSE (vimbrel::test::snapshot (*c).isNull());
}

// ---------------------------------------------------------------------------------------------
TEST (FilterStrip, ModelledMagnitudes)
{
    struct Case
    {
        double f, fc, q;
        int model;
        double mix, depth, expectedDb, tolerance;
    };
    // The model 0 cases fit a magnitude of 1 / √(1 + (f / fc)^8): 1/√2 (−3 dB) at the cutoff and
    // 1/√257, about −24.1 dB, an octave above. Full resonance adds 4 for the ladder and 5 for the
    // diode at the cutoff, about +13.5 and +15.1 dB.
    const Case cases[] {
        { 50.0, 1000.0, 0.0, 0, 0, 0, 0.0, 0.01 },                                        // well below: flat
        { 1000.0, 1000.0, 0.0, 0, 0, 0, 20.0 * std::log10 (1.0 / std::sqrt (2.0)), 1.0e-9 }, // -3 dB at the cutoff
        { 2000.0, 1000.0, 0.0, 0, 0, 0, 20.0 * std::log10 (1.0 / std::sqrt (257.0)), 1.0e-9 }, // about -24 dB an octave above
        { 1000.0, 1000.0, 1.0, 0, 0, 0, 20.0 * std::log10 (4.0 + 1.0 / std::sqrt (2.0)), 1.0e-9 }, // the ladder's resonant bump
        { 1000.0, 1000.0, 1.0, 1, 0, 0, 20.0 * std::log10 (5.0 + 1.0 / std::sqrt (2.0)), 1.0e-9 }, // the diode's
        { 1000.0, 1000.0, 0.7, 3, 0.0, 1.0, 0.0, 1.0e-12 },                               // phase, mix 0: flat
        { 500.0, 1000.0, 0.7, 3, 1.0, 0.0, 0.0, 1.0e-12 },                                // phase, depth 0: flat
    };
    for (const auto& c : cases)
        EXPECT_NEAR (20.0 * std::log10 (FilterResponseStrip::magnitudeAt (c.f, c.fc, c.q, c.model, c.mix, c.depth)), c.expectedDb, c.tolerance)
            << c.f << " Hz, model " << c.model;
    // The phase model with full mix and depth falls below half its amplitude, about −6 dB, at its
    // cutoff.
    EXPECT_LT (FilterResponseStrip::magnitudeAt (1000.0, 1000.0, 0.5, 3, 1.0, 1.0), 0.5) << "the phase model notches at its cutoff";
}

TEST (FilterStrip, ADragCatchesTheHandleWithinEightPixelsAndIsOneGesturePerParameter)
{
    SelvaneAudioProcessor p;
    vimbrel::test::WidgetStage stage;
    vimbrel::test::DesktopWindow window (stage, { 100, 100, 700, 200 });
    FilterResponseStrip strip (p.getParameterTree());
    stage.addAndMakeVisible (strip);
    strip.setBounds (0, 0, 580, 120);
    setReal (p, "filterCutoff", 1000.0f);
    setNormalised (p, "filterReso", 0.5f);
    strip.refresh();
    const auto handle = strip.cutoffHandlePosition();
    const auto plot = strip.getPlot().toFloat();
    // 9 px from the handle misses it and opens no gesture at all; 8 px is still near enough to
    // catch it.
    for (const float offset : { 9.0f, 8.0f })
    {
        SCOPED_TRACE (offset);
        setReal (p, "filterCutoff", 1000.0f);
        setNormalised (p, "filterReso", 0.5f);
        GestureLog cutoff (param (p, "filterCutoff")), reso (param (p, "filterReso"));
        // The target is a quarter of the way across the plot and three quarters of the way up.
        const auto target = plot.getBottomLeft().translated (plot.getWidth() * 0.25f, -plot.getHeight() * 0.75f);
        window.drag (handle.translated (offset, 0.0f), target);
        vimbrel::test::pumpMessages (10);
        if (offset > 8.0f)
        {
            EXPECT_TRUE (cutoff.text().isEmpty()) << cutoff.text();
            EXPECT_TRUE (reso.text().isEmpty()) << reso.text();
            continue;
        }
        // From the press: across the log axis by the pointer's travel, resonance up by its rise,
        // so the handle (on the curve) never jumps at the first move.
        const auto from = handle.translated (offset, 0.0f);
        // The drag is relative to the press point: 1 kHz sits (3 − 1.301) / 3 ≈ 0.566 along the
        // three decades from 20 Hz, and the pointer's travel over the plot's width is added to
        // that, so the handle does not jump to the pointer at the first move.
        const float axis = (std::log10 (1000.0f) - std::log10 (20.0f)) / 3.0f + (target.x - from.x) / plot.getWidth();
        EXPECT_NEAR (real (p, "filterCutoff"), std::pow (10.0f, std::log10 (20.0f) + axis * 3.0f), 1.0f);
        // Resonance starts from its 0.5 and rises by the pointer's rise over the plot's height,
        // kept within 0 to 1.
        EXPECT_NEAR (param (p, "filterReso").getValue(), juce::jlimit (0.0f, 1.0f, 0.5f + (from.y - target.y) / plot.getHeight()), 0.01f);
        for (auto* log : { &cutoff, &reso })
        {
            EXPECT_EQ (log->count ('B'), 1);
            EXPECT_EQ (log->count ('E'), 1);
            EXPECT_TRUE (log->balanced());
        }
    }

    // Dragging to the left edge ends at the parameter's lowest cutoff; hiding the strip mid-drag ends
    // both gestures.
    GestureLog cutoff (param (p, "filterCutoff")), reso (param (p, "filterReso"));
    const auto at = strip.cutoffHandlePosition();
    strip.mouseDown (mouseAt (strip, at));
    strip.mouseDrag (mouseAt (strip, { -50.0f, at.y }));
    // Past the left edge the cutoff stops at 20 Hz, or at the parameter's lowest value if that is
    // higher.
    EXPECT_FLOAT_EQ (real (p, "filterCutoff"), juce::jmax (20.0f, param (p, "filterCutoff").getNormalisableRange().start));
    // Hiding the strip mid-drag ends the drag, and each open gesture is closed, as balanced shows.
    strip.setVisible (false);
    EXPECT_FALSE (strip.isDragging());
    EXPECT_TRUE (cutoff.balanced());
    EXPECT_TRUE (reso.balanced());
}

TEST (FilterStrip, NonFiniteHostValuesDrawFiniteCurvesAndAnEmptyPlotIgnoresDrags)
{
    SelvaneAudioProcessor p;
    FilterResponseStrip strip (p.getParameterTree());
    strip.setBounds (0, 0, 300, 96);
    // Normalised NaN values are sent through the host path to all six parameters the curve reads.
    for (const char* id : { "filterCutoff", "filterReso", "phaseMix", "phaseNotch", "filterEnvAmount", "filterModel" })
        setNormalised (p, id, std::numeric_limits<float>::quiet_NaN());
    strip.refresh();
    for (const auto* path : { &strip.getResponsePath(), &strip.getEnvelopePath() })
    {
        ASSERT_FALSE (path->isEmpty());
        const auto b = path->getBounds();
        EXPECT_TRUE (std::isfinite (b.getX()) && std::isfinite (b.getY()) && std::isfinite (b.getWidth()) && std::isfinite (b.getHeight()));
    }
    const auto handle = strip.cutoffHandlePosition();
    EXPECT_TRUE (std::isfinite (handle.x) && std::isfinite (handle.y));
    juce::Image image (juce::Image::ARGB, 300, 96, true);
    juce::Graphics g (image);
    strip.paintEntireComponent (g, false);

    // At 16 by 32 px there is no plot, so the handle is reported at the origin and presses there
    // write nothing.
    strip.setBounds (0, 0, 16, 32);
    EXPECT_TRUE (strip.getPlot().isEmpty());
    EXPECT_EQ (strip.cutoffHandlePosition(), juce::Point<float>());
    GestureLog cutoff (param (p, "filterCutoff"));
    strip.mouseDown (mouseAt (strip, {}));
    strip.mouseDrag (mouseAt (strip, { 10.0f, 10.0f }));
    strip.mouseUp (mouseAt (strip, { 10.0f, 10.0f }));
    EXPECT_TRUE (cutoff.text().isEmpty());
}

TEST (FilterCard, KnobTextsAndTheCutoffKnobPlace)
{
    // formatFilterModel rounds and clamps to its four names: −1 reads LADDER, 2.4 reads STATE, 7
    // reads PHASE and NaN reads LADDER.
    const std::pair<juce::String, juce::String> texts[] {
        { formatFilterModel (-1.0), "LADDER" }, { formatFilterModel (1.0), "DIODE" }, { formatFilterModel (2.4), "STATE" },
        { formatFilterModel (7.0), "PHASE" },   { formatFilterModel (std::nan ("")), "LADDER" },
        // The envelope moves the cutoff in semitones.
        { formatFilterEnvelope (12.0), "+12.0 st" }, { formatFilterEnvelope (-6.0), "-6.0 st" }, { formatFilterEnvelope (0.0), "0.0 st" },
    };
    for (const auto& [text, expected] : texts)
        EXPECT_EQ (text, expected);

    SelvaneAudioProcessor p;
    VoiceFilterPanel panel (p.getParameterTree(), p);
    panel.setBounds (0, 0, 420, 300);
    // Inner 388 px: a 150 px left column, a 148 px knob band centred in it, the knobs 8 px apart.
    EXPECT_EQ (panel.getStrip().getBounds(), juce::Rectangle<int> (16, 62, 150, 222 - 96 - 8));
    // The three 44 px knobs, 8 px apart, take 3 × 44 + 2 × 8 = 148 px; centred in the 150 px
    // column from x 16, they start at x 17, then 69 and 121.
    EXPECT_EQ (panel.getModelKnob().getBounds(), juce::Rectangle<int> (17, 62 + 126, 44, 96));
    EXPECT_EQ (panel.getCutoffKnobBounds(), juce::Rectangle<int> (69, 62 + 126, 44, 96));
    EXPECT_EQ (panel.getResoKnob().getBounds(), juce::Rectangle<int> (121, 62 + 126, 44, 96));
    // The envelope starts 12 px right of the column, at 16 + 150 + 12 = 178, and its 226 px end at
    // 404, 16 px inside the panel's right edge.
    EXPECT_EQ (panel.getEnvelope().getBounds(), juce::Rectangle<int> (178, 62, 226, 222));
}

TEST (SoundPageHeader, FlowLineFollowsTheDrivePositionAndTheFeedbackPath)
{
    struct Case
    {
        float drivePosition, feedbackAmount, feedbackPosition;
        const char* expected;
    };
    // With no feedback the line names both oscillators and has no FB step; with feedback it reads
    // "OSC 1 + 2" and puts FB ahead of drive and filter at position 0 or after them at position 1,
    // while drive position 1 puts the filter before the drive.
    const Case cases[] {
        { 0, 0, 0, "OSC 1 + OSC 2 -> DRIVE -> FILTER -> AMP" },
        { 1, 0, 0, "OSC 1 + OSC 2 -> FILTER -> DRIVE -> AMP" },
        { 0, 0, 1, "OSC 1 + OSC 2 -> DRIVE -> FILTER -> AMP" }, // no feedback: its position says nothing
        { 0, 0.5f, 0, "OSC 1 + 2 -> FB -> DRIVE -> FILTER -> AMP" },
        { 1, 0.5f, 0, "OSC 1 + 2 -> FB -> FILTER -> DRIVE -> AMP" },
        { 0, 0.5f, 1, "OSC 1 + 2 -> DRIVE -> FILTER -> FB -> AMP" },
        { 1, 0.5f, 1, "OSC 1 + 2 -> FILTER -> DRIVE -> FB -> AMP" },
    };
    SelvaneAudioProcessor p;
    ui::views::SingleCanvasView view (p);
    auto& tree = p.getParameterTree();
    EXPECT_EQ (view.getHeader().getSubtitle(), cases[0].expected) << "the default: drive before the filter";
    for (const auto& c : cases)
    {
        for (const auto& [id, value] : { std::pair<const char*, float> { "drivePosition", c.drivePosition },
                                         { "feedbackAmount", c.feedbackAmount },
                                         { "feedbackPosition", c.feedbackPosition } })
        {
            auto* parameter = tree.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
        // The header follows on its timer, which a loaded machine can hold back past 40 ms.
        for (int waited = 0; waited < 2000 && view.getHeader().getSubtitle() != c.expected; waited += 20)
            vimbrel::test::pumpMessages (20);
        EXPECT_EQ (view.getHeader().getSubtitle(), c.expected);
    }
}
