// The sub, noise, oscillator link and LFO cards of the Sound page: what they show for the values a
// host or a preset may hold, which changes they act on (only a user's own), and the preview.
#include "EditorTestSupport.h"
#include "dsp/Lfo.h"
#include "support/GuiTestSupport.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/HierarchyTier.h"
#include "ui/theme/Palette.h"
#include "ui/theme/ThemeApplication.h"
#include "ui/widgets/sound/DetuneBar.h"
#include "ui/widgets/sound/FilterCard.h"
#include "ui/widgets/sound/LfoCard.h"
#include "ui/widgets/sound/NoiseCard.h"
#include "ui/widgets/sound/OscCard.h"
#include "ui/widgets/sound/SingleCanvasView.h"
#include "ui/widgets/sound/SubCard.h"
#include "vimbrel/theme/DevicePictures.h"
#include "widgets/support/GestureLog.h"
#include "widgets/support/WidgetStage.h"

#include <cmath>
#include <mutex>
#include <thread>

using namespace selvane;
using namespace selvane::ui::widgets;
using vimbrel::test::GestureLog;

namespace
{
using selvane::test::param;
using selvane::test::real;
using selvane::test::setReal;
void setRealFromAnotherThread (SelvaneAudioProcessor& p, const juce::String& id, float v)
{
    std::thread host ([&] { setReal (p, id, v); });
    host.join();
}
const juce::String minus ("-"); // the one minus sign of every readout

// B and E of several parameters in one order, to see which gesture holds which.
class SharedGestureLog : private juce::AudioProcessorParameter::Listener
{
public:
    SharedGestureLog (std::initializer_list<std::pair<juce::String, juce::RangedAudioParameter*>> watched)
    {
        for (auto& [name, p] : watched)
        {
            names.push_back (name);
            parameters.push_back (p);
            p->addListener (this);
        }
    }
    ~SharedGestureLog() override
    {
        for (auto* p : parameters)
            p->removeListener (this);
    }
    juce::String text() const
    {
        const std::scoped_lock lock (mutex);
        return entries.joinIntoString (" ");
    }

private:
    juce::String nameOf (int index) const
    {
        for (size_t i = 0; i < parameters.size(); ++i)
            if (parameters[i]->getParameterIndex() == index)
                return names[i];
        return "?";
    }
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int index, bool starting) override
    {
        const std::scoped_lock lock (mutex);
        entries.add ((starting ? "B" : "E") + nameOf (index));
    }
    std::vector<juce::String> names;
    std::vector<juce::RangedAudioParameter*> parameters;
    mutable std::mutex mutex;
    juce::StringArray entries;
};
} // namespace

// ---------------------------------------------------------------------------------------------
TEST (SubCard, ShapeShowsTheModeAndWavePairAndWritesItBack)
{
    SelvaneAudioProcessor p;
    SubCard sub (p);
    struct Shown
    {
        float mode, wave;
        double shape;
        const char* text;
    };
    // From the parameters, as a preset or automation sets them.
    const Shown shown[] {
        { 0, 0, 1, "SINE" }, { 0, 9, 1, "SINE" }, // a wave under the sine mode leaves SHAPE at 1
        { 1, 0, 2, "SAW" },  { 1, 1, 3, "SQR" },  { 1, 3, 5, "SPLS" }, { 1, 9, 11, "RPLS" },
    };
    for (const auto& c : shown)
    {
        setRealFromAnotherThread (p, "subMode", c.mode);
        setRealFromAnotherThread (p, "subWave", c.wave);
        ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return sub.getShapeKnob().getValue() == c.shape; })) << c.mode << " " << c.wave;
        EXPECT_EQ (sub.getShapeKnob().getValueText(), c.text);
    }
    for (const auto& [value, text] : { std::pair { 0.4, "SINE" }, { 12.0, "RPLS" }, { std::nan (""), "SINE" } })
        EXPECT_EQ (formatSubShape (value), text) << value;

    // From the knob: a drag from 1 to 3 is one gesture on each parameter, the writes in order.
    setReal (p, "subMode", 0);
    setReal (p, "subWave", 0);
    vimbrel::test::pumpMessages (60);
    GestureLog mode (param (p, "subMode")), wave (param (p, "subWave"));
    auto& knob = sub.getShapeKnob();
    knob.onDragStart();
    knob.setValue (2.0, juce::sendNotificationSync);
    knob.setValue (3.0, juce::sendNotificationSync);
    knob.onDragEnd();
    EXPECT_EQ (mode.text(), "B V E");
    EXPECT_EQ (wave.text(), "B V E"); // 0 was already the wave: only the move to 1 is written
    EXPECT_FLOAT_EQ (real (p, "subMode"), 1.0f);
    EXPECT_FLOAT_EQ (real (p, "subWave"), 1.0f);
    // Back to 1 outside a drag (a key, the wheel): one complete gesture, the wave kept.
    mode.clear();
    wave.clear();
    knob.setValue (1.0, juce::sendNotificationSync);
    EXPECT_EQ (mode.text(), "B V E");
    EXPECT_TRUE (wave.empty());
    EXPECT_EQ (knob.getValueText(), "SINE");
}

TEST (SubCard, LoadingAStateSetsShapeWithoutWritingAnythingBack)
{
    SelvaneAudioProcessor p;
    setReal (p, "subMode", 1);
    setReal (p, "subWave", 9);
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    setReal (p, "subMode", 0);
    setReal (p, "subWave", 2);

    SubCard sub (p);
    GestureLog mode (param (p, "subMode")), wave (param (p, "subWave"));
    p.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return sub.getShapeKnob().getValue() == 11.0; }));
    vimbrel::test::pumpMessages (60);
    EXPECT_EQ (mode.count ('B') + wave.count ('B'), 0);
    EXPECT_FLOAT_EQ (real (p, "subWave"), 9.0f);
    EXPECT_EQ (mode.count ('V'), 1) << "the load's own write only";
}

// The off look is judged on the parameter, whichever way it changed; the text rounds, the test
// does not.
TEST (SubAndNoiseCards, OffAtTheFloorOnlyWithBadgeAndDimming)
{
    SelvaneAudioProcessor p;
    SubCard sub (p);
    NoiseCard noise (p);
    struct Case
    {
        const char* id;
        float db;
        bool off;
        juce::String text;
    };
    const Case cases[] {
        { "noiseLevel", -90.0f, true, "OFF" },
        { "noiseLevel", -89.96f, false, minus + "90.0 dB" },
        { "noiseLevel", -89.9f, false, minus + "89.9 dB" },
        { "noiseLevel", 0.0f, false, "0.0 dB" },
        { "subLevel", -120.0f, true, "OFF" },
        { "subLevel", -119.9f, true, "OFF" },
        // From -90 dB the sub is silent, as the oscillators and the noise are: OFF as theirs.
        { "subLevel", -90.0f, true, "OFF" },
        { "subLevel", -89.9f, false, minus + "89.9 dB" },
    };
    const auto utility = ui::hierarchyStyle (ui::utility), secondary = ui::hierarchyStyle (ui::secondary);
    for (const bool automated : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.db) + (automated ? " automated" : " from the editor"));
            const bool isNoise = juce::String (c.id) == "noiseLevel";
            // Away first, so every case is a change the card must follow.
            setReal (p, c.id, -30.0f);
            vimbrel::test::pumpMessages (60);
            if (automated)
                setRealFromAnotherThread (p, c.id, c.db);
            else
                setReal (p, c.id, c.db);
            auto& title = isNoise ? noise.getTitle() : sub.getTitle();
            auto& level = isNoise ? noise.getLevelKnob() : sub.getLevelKnob();
            ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return (title.getBadgeText() == "OFF") == c.off && std::abs (level.getValue() - c.db) < 1.0e-3; }));
            EXPECT_EQ (level.getValueText(), c.text);
            EXPECT_EQ (isNoise ? noise.isSilent() : sub.isOff(), c.off);
            auto& frame = isNoise ? static_cast<vimbrel::widgets::SectionFrame&> (noise) : static_cast<vimbrel::widgets::SectionFrame&> (sub);
            EXPECT_EQ (frame.getProperties()[ui::kHierarchyTierProperty].toString(), c.off ? "utility" : "secondary");
            // Component alphas are kept in 8 bits.
            EXPECT_NEAR (title.getAlpha(), secondary.titleAlpha, 0.003f) << "the title over the off band stays legible";
            EXPECT_EQ (frame.hasOffBand(), c.off);
            EXPECT_EQ (title.isBadgeStrong(), c.off);
            const float content = isNoise ? noise.getTypeKnob().getAlpha() : sub.getKnobRow().getAlpha();
            EXPECT_NEAR (content, c.off ? utility.offAlpha : secondary.contentAlpha, 0.003f);
        }
    for (const auto& [value, text] : { std::pair { 0.0, "WHITE" }, { 1.0, "PINK" }, { 2.0, "BROWN" }, { -1.0, "WHITE" } })
        EXPECT_EQ (formatNoiseColour (value), text);
}

// ---------------------------------------------------------------------------------------------
namespace
{
class LinkBar : public ::testing::Test
{
protected:
    void SetUp() override { vimbrel::test::pumpMessages (60); }
    void chooseUnit (int index)
    {
        auto& box = bar.getUnitChoice()->getComboBox();
        box.setSelectedItemIndex (index, juce::sendNotificationSync);
        heard();
    }
    // The bar hears of a unit change on the shared clock's next delivery tick.
    static void heard()
    {
        EXPECT_TRUE (vimbrel::test::pumpUntilDelivered()) << "no delivery tick came";
        vimbrel::test::pumpMessages (80);
    }

    SelvaneAudioProcessor p;
    DetuneBar bar { p };
};
} // namespace

TEST_F (LinkBar, TheUnitPickedOnTheCardCarriesTheDetuneOverAtFourHundredFortyHertz)
{
    struct Case
    {
        const char* from;
        float value;
        int unit;
        const char* to;
        float expected, tolerance;
        juce::String text;
    };
    const Case cases[] {
        { "osc2Detune", 12.0f, 1, "osc2DetuneHz", 3.0604f, 0.001f, "+3.1 Hz" }, // (2^(12/1200) - 1) x 440
        { "osc2DetuneHz", 3.0604f, 0, "osc2Detune", 12.0f, 0.01f, "+12 ct" },
        { "osc2DetuneHz", -20.0f, 0, "osc2Detune", -80.5f, 0.05f, "-81 ct" },
        { "osc2Detune", 100.0f, 1, "osc2DetuneHz", 20.0f, 0.0f, "+20.0 Hz" },   // 26.2 Hz, the range's end
        { "osc2Detune", -100.0f, 1, "osc2DetuneHz", -20.0f, 0.0f, "-20.0 Hz" }, // -24.7 Hz
        { "osc2DetuneHz", 20.0f, 0, "osc2Detune", 77.0f, 0.1f, "+77 ct" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " " + juce::String (c.value));
        chooseUnit (c.unit == 1 ? 0 : 1);
        setReal (p, c.from, c.value);
        chooseUnit (c.unit);
        EXPECT_EQ (bar.getBoundDetuneId(), c.to);
        EXPECT_NEAR (real (p, c.to), c.expected, c.tolerance);
        EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return bar.getKnob (DetuneBar::detuneKnob).getValueText() == c.text; }))
            << bar.getKnob (DetuneBar::detuneKnob).getValueText();
    }
    EXPECT_DOUBLE_EQ (detuneHzToCents (-440.0), 0.0); // no positive ratio
}

TEST_F (LinkBar, AUnitChangeFromElsewhereRebindsWithoutConverting)
{
    setReal (p, "osc2Detune", 12.0f);
    setReal (p, "osc2DetuneHz", -5.0f);
    struct Case
    {
        const char* origin;
        std::function<void()> change;
    };
    juce::MemoryBlock hzState;
    setReal (p, "detuneMode", 1);
    p.getStateInformation (hzState);
    setReal (p, "detuneMode", 0);
    vimbrel::test::pumpMessages (60);
    const Case cases[] {
        { "automation", [&] { setRealFromAnotherThread (p, "detuneMode", 1); } },
        { "a host on the message thread", [&] { setReal (p, "detuneMode", 0); } },
        { "a state load", [&] { p.setStateInformation (hzState.getData(), static_cast<int> (hzState.getSize())); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.origin);
        const int unitBefore = juce::roundToInt (real (p, "detuneMode"));
        c.change();
        heard();
        const int unit = juce::roundToInt (real (p, "detuneMode"));
        EXPECT_NE (unit, unitBefore) << "the case changed the unit";
        EXPECT_EQ (bar.getBoundDetuneId(), unit == 1 ? "osc2DetuneHz" : "osc2Detune");
        EXPECT_FLOAT_EQ (real (p, "osc2Detune"), 12.0f);
        EXPECT_FLOAT_EQ (real (p, "osc2DetuneHz"), -5.0f);
    }

    // The user's pick converts inside its gesture: one undo takes back the unit and the detune,
    // and the undo itself converts nothing.
    setReal (p, "detuneMode", 0);
    heard();
    p.getUndoManager().clearUndoHistory();
    chooseUnit (1);
    EXPECT_NEAR (real (p, "osc2DetuneHz"), 3.0604f, 0.001f);
    p.getUndoManager().undo();
    heard();
    EXPECT_FLOAT_EQ (real (p, "detuneMode"), 0.0f);
    EXPECT_FLOAT_EQ (real (p, "osc2DetuneHz"), -5.0f);
    EXPECT_FLOAT_EQ (real (p, "osc2Detune"), 12.0f);
    EXPECT_EQ (bar.getBoundDetuneId(), "osc2Detune");
}

TEST_F (LinkBar, DetuneAndPhaseTexts)
{
    struct Case
    {
        juce::String text, expected;
    };
    const Case cases[] {
        { formatDetuneCents (0.4), "0 ct" },   { formatDetuneCents (12.0), "+12 ct" }, { formatDetuneCents (-5.0), "-5 ct" },
        { formatDetuneHz (1.5), "+1.5 Hz" },   { formatDetuneHz (0.0), "0.0 Hz" },     { formatDetuneHz (-2.0), "-2.0 Hz" },
        { formatPhaseOffset (90.0), juce::String (juce::CharPointer_UTF8 ("+90\xc2\xb0")) },
        { formatPhaseOffset (-45.0), juce::String (juce::CharPointer_UTF8 ("-45\xc2\xb0")) },
        { formatDetuneHz (std::nan ("")), "0.0 Hz" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.text, c.expected);
}

// Which changes "edit" copies to the other oscillator: a user's own edit, and nothing else.
TEST_F (LinkBar, EditMirrorsOnlyAUsersChangeByRelationParameterAndOrigin)
{
    enum Origin { user, automation, stateLoad, undo, hostOnMessageThread };
    struct Case
    {
        int relation;
        const char* changed;
        const char* other;
        Origin origin;
        bool mirrored;
    };
    const Case cases[] {
        { 1, "osc1Semitone", "osc2Semitone", user, true },
        { 1, "osc2Fine", "osc1Fine", user, true },
        { 1, "osc1Wave", "osc2Wave", user, true },
        { 1, "osc2DcwRelease", "osc1DcwRelease", user, true },
        { 0, "osc1Semitone", "osc2Semitone", user, false },
        { 2, "osc1Semitone", "osc2Semitone", user, false },
        { 1, "osc1Semitone", "osc2Semitone", automation, false },
        { 1, "osc1Semitone", "osc2Semitone", hostOnMessageThread, false },
        { 1, "osc1Semitone", "osc2Semitone", stateLoad, false },
        { 1, "osc1Semitone", "osc2Semitone", undo, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.changed) + " relation " + juce::String (c.relation) + " origin " + juce::String (static_cast<int> (c.origin)));
        setReal (p, "oscRelation", 0.0f);
        auto& changed = param (p, c.changed);
        auto& other = param (p, c.other);
        const float start = changed.getDefaultValue();
        changed.setValueNotifyingHost (start);
        other.setValueNotifyingHost (start);
        setReal (p, "oscRelation", static_cast<float> (c.relation));
        const float target = start < 0.5f ? start + 0.3f : start - 0.3f;
        juce::MemoryBlock state;
        switch (c.origin)
        {
            case user:
                changed.beginChangeGesture();
                changed.setValueNotifyingHost (target);
                changed.endChangeGesture();
                break;
            case automation:
            {
                std::thread host ([&] { changed.setValueNotifyingHost (target); });
                host.join();
                break;
            }
            case hostOnMessageThread: changed.setValueNotifyingHost (target); break;
            case stateLoad:
                // A state saved in "edit" with different oscillators loads as saved.
                changed.setValueNotifyingHost (target);
                p.getStateInformation (state);
                changed.setValueNotifyingHost (start);
                p.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
                break;
            case undo:
                // A value set outside any gesture, then undone: the undo is no edit of the user's.
                vimbrel::test::pumpMessages (40);
                p.getParameterTree().copyState();
                p.getUndoManager().beginNewTransaction();
                changed.setValueNotifyingHost (target);
                p.getParameterTree().copyState();
                p.getUndoManager().beginNewTransaction();
                changed.setValueNotifyingHost (start);
                p.getParameterTree().copyState();
                p.getUndoManager().beginNewTransaction();
                p.getUndoManager().undo();
                break;
        }
        vimbrel::test::pumpMessages (80);
        ASSERT_GT (std::abs (changed.getValue() - start), 0.1f) << "the change happened";
        EXPECT_NEAR (other.getValue(), c.mirrored ? changed.getValue() : start, 1.0e-6f);
    }
}

// A drag on oscillator 1 in "edit": oscillator 2 ends equal, its gestures inside the user's, the
// dragged parameter never written by the mirror, and one undo takes back both.
class SoundPageCards : public test::EditorCase
{
};

TEST_F (SoundPageCards, AnEditDragEndsWithBothOscillatorsEqualAndOneUndoRevertsBoth)
{
    auto& shown = openEditor();
    vimbrel::test::DesktopWindow window (shown, { 0, 0, shown.getWidth(), shown.getHeight() });
    shown.getWorkspaceHost()->setPage (0);
    auto& view = *shown.getWorkspaceHost()->getSoundView();
    setReal (processor, "oscRelation", 1.0f);
    vimbrel::test::pumpMessages (80);
    processor.getUndoManager().clearUndoHistory();

    auto& one = *dynamic_cast<OscCard*> (view.getCard (ui::views::SingleCanvasView::oscillator1));
    auto& knob = one.getKnob (OscCard::semitoneKnob);
    GestureLog dragged (param (processor, "osc1Semitone"));
    SharedGestureLog order ({ { "1", &param (processor, "osc1Semitone") }, { "2", &param (processor, "osc2Semitone") } });
    const auto centre = shown.getLocalArea (&knob, knob.getLocalBounds()).getCentre().toFloat();
    window.drag (centre, centre.translated (0, -60));
    vimbrel::test::pumpMessages (80);

    ASSERT_NE (real (processor, "osc1Semitone"), 0.0f);
    EXPECT_FLOAT_EQ (real (processor, "osc2Semitone"), real (processor, "osc1Semitone"));
    EXPECT_EQ (dragged.count ('B'), 1);
    EXPECT_TRUE (dragged.balanced());
    // Every value of osc 1 rose with the drag: none came back from the mirror.
    float last = -1000.0f;
    for (const auto& e : dragged.copy())
        if (e.kind == 'V')
        {
            EXPECT_GT (e.value, last);
            last = e.value;
        }
    const auto text = order.text();
    EXPECT_TRUE (text.startsWith ("B1 B2 E2")) << text;
    EXPECT_TRUE (text.endsWith ("E2 E1")) << text;

    processor.getUndoManager().undo();
    vimbrel::test::pumpMessages (80);
    EXPECT_FLOAT_EQ (real (processor, "osc1Semitone"), 0.0f);
    EXPECT_FLOAT_EQ (real (processor, "osc2Semitone"), 0.0f);
}

// ---------------------------------------------------------------------------------------------
TEST (LfoCard, RateTextsInBothModes)
{
    SelvaneAudioProcessor p;
    auto* rate = &param (p, "lfo1Rate");
    auto* sync = &param (p, "lfo1Sync");
    const auto hzAt = [&] (float normalised) { return rate->convertFrom0to1 (normalised); };
    struct Case
    {
        float sync;
        double hz;
        juce::String text;
    };
    const Case cases[] {
        { 1, hzAt (0.0f), "1/1" },  { 1, hzAt (1.0f), "1/32" }, { 1, hzAt (0.5f), "1/8" }, { 1, hzAt (3.0f / 9.0f), "1/4" },
        { 0, 9.999, "10.0 Hz" },    { 0, 10.0, "10.0 Hz" }, // shown as 10: one place, as the host reads it      { 0, 0.35, "0.35 Hz" },    { 0, 12.5, "12.5 Hz" },
        { 0, std::nan (""), "1.00 Hz" }, // the rate's default
    };
    for (const auto& c : cases)
    {
        setReal (p, "lfo1Sync", c.sync);
        EXPECT_EQ (lfoRateText (rate, sync, c.hz), c.text) << c.sync << " " << c.hz;
    }
    EXPECT_EQ (lfoRateText (rate, nullptr, 2.0), "2.00 Hz");
    // The voice's table in the voice's order.
    for (int i = 0; i < dsp::Lfo::kNumDivisions; ++i)
        EXPECT_EQ (lfoDivisionLabel (i), juce::StringArray ({ "1/1", "1/2", "1/3", "1/4", "1/6", "1/8", "1/12", "1/16", "1/24", "1/32" })[i]);
}

TEST (LfoCard, TheRateKnobReadsTheModeAfterAnyChangeOfIt)
{
    SelvaneAudioProcessor p;
    LfoCard card (p.getParameterTree(), p);
    vimbrel::test::pumpMessages (40);
    auto& knob = card.getRateKnob();
    EXPECT_EQ (knob.getValueText(), "1.00 Hz");
    setRealFromAnotherThread (p, "lfo1Sync", 1.0f);
    EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return card.getModeDropdown().getComboBox().getSelectedItemIndex() == 1; }));
    EXPECT_EQ (knob.getValueText(), lfoDivisionLabel (dsp::Lfo::divisionIndexFor (param (p, "lfo1Rate").getNormalisableRange(), 1.0f)));
}

TEST (LfoPreview, ScrollsAtTheVoicesTempoAndWraps)
{
    SelvaneAudioProcessor p;
    LfoPreviewStrip strip (p.getParameterTree());
    strip.setTempoSource ([&p] { return lfoPreviewTempo (p); });
    setReal (p, "lfo1Sync", 1.0f);
    auto& rate = param (p, "lfo1Rate");
    rate.setValueNotifyingHost (3.0f / 9.0f); // "1/4"
    setReal (p, "lfoSyncBpm", 120.0f);
    EXPECT_NEAR (strip.cyclesPerSecond(), 2.0, 1.0e-9) << "unprepared: the sync tempo";
    strip.setPhase (0.0f);
    strip.advance();
    EXPECT_NEAR (strip.getPhase(), 1.0f / 15.0f, 1.0e-6f);

    // Prepared, in a host at 140 BPM: the host's tempo, as the voice plays it.
    struct PlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (140.0);
            return info;
        }
    } host;
    p.setPlayHead (&host);
    p.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_NEAR (strip.cyclesPerSecond(), 140.0 / 60.0, 1.0e-6);
    p.setPlayHead (nullptr);

    setReal (p, "lfo1Sync", 0.0f);
    setReal (p, "lfo1Rate", 3.0f);
    EXPECT_NEAR (strip.cyclesPerSecond(), 3.0, 1.0e-5);
    strip.setPhase (15.95f);
    strip.advance(); // + 0.1
    EXPECT_NEAR (strip.getPhase(), 0.05f, 1.0e-4f);
    p.releaseResources();
}

TEST (LfoPreview, CurveShapesFlatDepthAndHostNaNs)
{
    SelvaneAudioProcessor p;
    LfoPreviewStrip strip (p.getParameterTree());
    strip.setBounds (0, 0, 172, 126); // plot 156 x 110, centre at 63
    struct Case
    {
        float shape, depth;
        bool flat;
        float halfHeight; // of the drawn curve
    };
    const Case cases[] {
        { 0, 1.0f, false, 44.0f },   // 110 x 0.4
        { 2, 0.5f, false, 22.0f },
        { 1, 0.01f, true, 9.68f },   // 0.22 x 44: a zero depth still shows the shape
        { 0, std::nanf (""), false, 0.0f }, // the default depth (0): flat
    };
    for (const auto& c : cases)
    {
        setReal (p, "lfo1Shape", c.shape);
        if (std::isfinite (c.depth))
            param (p, "lfo1Depth").setValueNotifyingHost (c.depth);
        else
            param (p, "lfo1Depth").setValue (c.depth);
        strip.setPhase (0.0f);
        strip.buildCurve();
        const auto box = strip.getCurve().getBounds();
        ASSERT_EQ (strip.getCurve().isEmpty(), false);
        EXPECT_TRUE (std::isfinite (box.getHeight()));
        const bool expectFlat = std::isfinite (c.depth) ? c.flat : true;
        EXPECT_EQ (strip.isFlat(), expectFlat) << c.shape;
        if (c.halfHeight > 0.0f)
        {
            EXPECT_NEAR (box.getHeight() / 2.0f, c.halfHeight, 0.05f) << c.shape;
        }
        EXPECT_NEAR (box.getCentreY(), 63.0f, 0.5f) << c.shape;
    }
    // A host's NaN rate scrolls at the default rate.
    param (p, "lfo1Rate").setValue (std::nanf (""));
    EXPECT_NEAR (strip.cyclesPerSecond(), 1.0, 1.0e-5);
    EXPECT_EQ (LfoPreviewStrip::heldValue (7), LfoPreviewStrip::heldValue (7));
    for (juce::uint32 n = 0; n < 64; ++n)
        EXPECT_TRUE (std::abs (LfoPreviewStrip::heldValue (n)) <= 1.0f);
    EXPECT_FLOAT_EQ (LfoPreviewStrip::shapeValue (1, 0.0), 1.0f);
    EXPECT_FLOAT_EQ (LfoPreviewStrip::shapeValue (1, 0.5), -1.0f);
    EXPECT_FLOAT_EQ (LfoPreviewStrip::shapeValue (2, 0.49), 1.0f);
    EXPECT_FLOAT_EQ (LfoPreviewStrip::shapeValue (2, 0.5), -1.0f);
}

// An animation frame repaints only the band the curve sweeps (now and at the last frame) and
// leaves out frames that move it less than a device pixel: what the window then shows, frame by
// frame, is what a whole paint of the strip shows, through depth and shape changes (the band
// growing and shrinking), slow rates and the phase's wrap.
TEST (LfoPreview, FramesRepaintTheCurvesBandAndShowWhatAWholePaintShows)
{
    SelvaneAudioProcessor p;
    param (p, "lfo1Depth").setValueNotifyingHost (0.0f); // the flat look first (the blank starts at 100 %)
    LfoPreviewStrip strip (p.getParameterTree());
    strip.setBounds (0, 0, 172, 126);
    // As the window does: the area cleared, then painted.
    const auto paint = [&] (juce::Image& image, juce::Rectangle<int> area) {
        image.clear (area);
        juce::Graphics g (image);
        g.reduceClipRegion (area);
        strip.paintEntireComponent (g, true);
    };
    const auto whole = [&] {
        juce::Image image (juce::Image::ARGB, 172, 126, true);
        paint (image, strip.getLocalBounds());
        return image;
    };
    const auto differing = [] (const juce::Image& a, const juce::Image& b) {
        int n = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                n += vimbrel::test::near (a.getPixelAt (x, y), b.getPixelAt (x, y), 1) ? 0 : 1;
        return n;
    };
    auto shown = whole();
    (void) strip.nextFrame(); // the first frame sets what is shown
    paint (shown, strip.getLocalBounds());
    float shownPhase = strip.getPhase();

    struct Step
    {
        const char* what;
        std::function<void()> change;
        int frames, minRepaints, maxRepaints, maxBandHeight;
    };
    const Step steps[] {
        { "1 Hz, depth 0 (the flat look)", [] {}, 12, 12, 12, 25 },
        { "depth 1", [&] { param (p, "lfo1Depth").setValueNotifyingHost (1.0f); }, 8, 8, 8, 114 },
        { "triangle (sharp corners)", [&] { setReal (p, "lfo1Shape", 1.0f); }, 8, 8, 8, 114 },
        { "sample and hold", [&] { setReal (p, "lfo1Shape", 3.0f); }, 8, 8, 8, 114 },
        { "square, depth 0.3", [&] { setReal (p, "lfo1Shape", 2.0f); param (p, "lfo1Depth").setValueNotifyingHost (0.3f); }, 8, 8, 8, 114 },
        { "the slowest rate: frames left out", [&] { setReal (p, "lfo1Rate", 0.05f); }, 30, 2, 8, 114 },
        { "the phase wraps", [&] { setReal (p, "lfo1Rate", 1.0f); strip.setPhase (15.99f); }, 3, 3, 3, 114 },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.change();
        int repaints = 0;
        for (int i = 0; i < step.frames; ++i)
        {
            const auto before = whole();
            const auto area = strip.nextFrame();
            if (area.has_value())
            {
                ++repaints;
                EXPECT_LE (area->getHeight(), step.maxBandHeight);
                paint (shown, *area);
                shownPhase = strip.getPhase();
                const auto now = whole();
                EXPECT_EQ (differing (shown, now), 0) << "frame " << i;
                if (i > 0)
                {
                    EXPECT_GT (differing (before, now), 0) << "it moves";
                }
            }
            else
            {
                // Left out: the curve has moved less than a pixel since it was last shown.
                EXPECT_LT (std::abs (strip.getPhase() - shownPhase) * 0.5f * 156.0f, 1.0f);
            }
        }
        EXPECT_GE (repaints, step.minRepaints);
        EXPECT_LE (repaints, step.maxRepaints);
    }
}

// The curve filled as one shape through a run per device pixel column looks like the line
// stroked, for every shape, the flat look and full depth, at 100 % and 150 %, phases where an
// edge falls on the plot's end included: after 3 x 3 averaging every channel within 40 levels
// (100 at the square's and steps' corners, where the stroke's mitres jut out past the runs' square
// ends: up to 58 levels at 100 %, 95 at 150 %), and at most one pixel in 200 more than 96 levels
// apart.
TEST (LfoPreview, TheCurveFilledAsColumnRunsLooksLikeTheStrokedLine)
{
    // The bounds hold for the default look, whatever look an earlier test left.
    ui::palette = ui::Palette();
    ui::installPaletteTheme();
    SelvaneAudioProcessor p;
    LfoPreviewStrip strip (p.getParameterTree());
    strip.setBounds (0, 0, 280, 96);
    const auto channel = [] (const juce::Image& image, int x, int y, int c) {
        const auto px = image.getPixelAt (x, y);
        return c == 0 ? px.getRed() : c == 1 ? px.getGreen() : px.getBlue();
    };
    for (const int shape : { 0, 1, 2, 3 })
        for (const float depth : { 0.0f, 1.0f })
            for (const float phase : { 0.0f, 0.37f, 0.5f })
                for (const float scale : { 1.0f, 1.5f })
                {
                    SCOPED_TRACE (juce::String ("shape ") + juce::String (shape) + ", depth " + juce::String (depth) + ", phase "
                                  + juce::String (phase) + ", scale " + juce::String (scale));
                    setReal (p, "lfo1Shape", static_cast<float> (shape));
                    param (p, "lfo1Depth").setValueNotifyingHost (depth);
                    strip.setPhase (phase);
                    const int w = juce::roundToInt (280 * scale), h = juce::roundToInt (96 * scale);
                    const auto picture = [&] (bool stroked) {
                        strip.setCurveStroked (stroked);
                        return vimbrel::test::render (w, h, [&] (juce::Graphics& g) {
                            g.addTransform (juce::AffineTransform::scale (scale));
                            strip.paint (g);
                        });
                    };
                    const auto filled = picture (false), stroked = picture (true);
                    strip.setCurveStroked (false);
                    if (const auto folder = juce::SystemStats::getEnvironmentVariable ("SELVANE_PREVIEW_SHOTS", {}); folder.isNotEmpty())
                        for (auto [image, suffix] : { std::pair { filled, "filled" }, std::pair { stroked, "stroked" } })
                        {
                            juce::File file (folder + "/lfo_" + juce::String (shape) + "_" + juce::String (depth) + "_" + juce::String (phase) + "_"
                                             + juce::String (scale) + "_" + suffix + ".png");
                            file.deleteFile();
                            juce::FileOutputStream out (file);
                            juce::PNGImageFormat().writeImageToStream (image, out);
                        }
                    int blurred = 0, far = 0, inked = 0;
                    for (int y = 1; y < h - 1; ++y)
                        for (int x = 1; x < w - 1; ++x)
                        {
                            bool isFar = false;
                            for (int c = 0; c < 3; ++c)
                            {
                                int sumA = 0, sumB = 0;
                                for (int dy = -1; dy <= 1; ++dy)
                                    for (int dx = -1; dx <= 1; ++dx)
                                    {
                                        sumA += channel (filled, x + dx, y + dy, c);
                                        sumB += channel (stroked, x + dx, y + dy, c);
                                    }
                                blurred = std::max (blurred, std::abs (sumA - sumB) / 9);
                                isFar = isFar || std::abs (channel (filled, x, y, c) - channel (stroked, x, y, c)) > 96;
                            }
                            far += isFar ? 1 : 0;
                            inked += filled.getPixelAt (x, y) != stroked.getPixelAt (x, y) ? 1 : 0;
                        }
                    EXPECT_LE (blurred, depth > 0.5f && (shape == 2 || shape == 3) ? 100 : 40);
                    EXPECT_LE (far, w * h / 200);
                    EXPECT_GT (inked, 0) << "the two ways differ: the comparison compares something";
                }
}

// The well and the curve are written into the frame's pixels: the well's pixels are the same bits
// as its picture drawn through Graphics, and the curve looks as the outline of its runs filled (the
// two work out a pixel's share of the shape differently: single pixels differ by a few levels),
// for every shape, flat and at full depth, with the strip at an offset in the frame, whole and
// through a region of rectangles side by side and stacked, as frames ask for; at 100 % and at
// 150 %, where the strip's plot lands on whole device pixels and where it lands between them (the
// curve then goes through Graphics); the sine, copied from its scroll picture, at a phase past
// its wrap too.
TEST (LfoPreview, TheWellAndCurveWrittenAsPixelsLookAsDrawnThroughGraphics)
{
    SelvaneAudioProcessor p;
    // On a card's fill, as on the page: the well's rounded corners show it, so its picture is opaque.
    struct Card : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff2a2d34)); }
    } card;
    card.setBounds (0, 0, 204, 320);
    LfoPreviewStrip strip (p.getParameterTree());
    card.addAndMakeVisible (strip);
    strip.setBounds (16, 62, 172, 126);
    const juce::Point<int> origin (13, 7);
    struct Placement
    {
        float scale;
        int unitsIn; // the strip's offset in the scaled space: odd units put its plot between device pixels at 150 %
    };
    for (const auto placement : { Placement { 1.0f, 0 }, Placement { 1.5f, 0 }, Placement { 1.5f, 1 } })
        for (const int shape : { 0, 1, 2, 3 })
            for (const float depth : { 0.0f, 1.0f })
                for (const bool region : { false, true })
                    for (const float phase : { 0.37f, 15.9f })
                {
                    if (shape != 0 && phase != 0.37f)
                        continue;
                    const float s = placement.scale;
                    const int in = placement.unitsIn;
                    SCOPED_TRACE (juce::String ("scale ") + juce::String (s) + ", offset " + juce::String (in) + ", shape " + juce::String (shape)
                                  + ", depth " + juce::String (depth) + (region ? ", region" : ", whole") + ", phase " + juce::String (phase));
                    setReal (p, "lfo1Shape", static_cast<float> (shape));
                    param (p, "lfo1Depth").setValueNotifyingHost (depth);
                    strip.setPhase (phase);
                    const auto device = [&] (float x, float y) {
                        return juce::Point<float> (origin.x + s * (in + x), origin.y + s * (in + y));
                    };
                    const auto picture = [&] (bool direct) {
                        strip.setDirectPixels (direct);
                        // A frame at another place in the frame's pixels first, as a window's
                        // region moves from frame to frame: what is kept must not hold it.
                        vimbrel::test::render (juce::roundToInt (40 + 190 * s), juce::roundToInt (40 + 135 * s), [&] (juce::Graphics& g) {
                            g.setOrigin ({ 2, 31 });
                            g.addTransform (juce::AffineTransform::scale (s));
                            g.setOrigin ({ in, in });
                            strip.paint (g);
                        });
                        auto image = vimbrel::test::render (juce::roundToInt (20 + 190 * s), juce::roundToInt (20 + 135 * s), [&] (juce::Graphics& g) {
                            g.setOrigin (origin);
                            // The frame's region in device pixels, as a window's repaint gives it.
                            juce::RectangleList<int> parts;
                            for (const auto r : { juce::Rectangle<float> (0, 0, 40, 126), { 60, 20, 50, 30 }, { 60, 70, 50, 40 },
                                                  { 130, 0, 42, 61 }, { 130, 61, 30, 65 } })
                                parts.add ((r * s).getSmallestIntegerContainer());
                            if (region && ! g.reduceClipRegion (parts))
                                return;
                            g.addTransform (juce::AffineTransform::scale (s));
                            g.setOrigin ({ in, in });
                            if (g.reduceClipRegion (strip.getLocalBounds())) // as a component's paint is
                                strip.paint (g);
                        });
                        strip.setDirectPixels (true);
                        return image;
                    };
                    const auto written = picture (true);
                    EXPECT_EQ (strip.wasScrolled(), shape == 0 && in == 0);
                    const auto drawn = picture (false);
                    const auto plotTopLeft = device (7, 2), plotBottomRight = device (165, 124), wellPoint = device (90, 4);
                    int blurred = 0, far = 0, wellDiffers = 0, inked = 0;
                    for (int y = 1; y < written.getHeight() - 1; ++y)
                        for (int x = 1; x < written.getWidth() - 1; ++x)
                        {
                            const bool same = written.getPixelAt (x, y) == drawn.getPixelAt (x, y);
                            // Outside the plot the curve never inks: there the bits are the picture's.
                            if (x < std::floor (plotTopLeft.x) || x >= std::ceil (plotBottomRight.x) || y < std::floor (plotTopLeft.y)
                                || y >= std::ceil (plotBottomRight.y))
                                wellDiffers += same ? 0 : 1;
                            inked += written.getPixelAt (x, y) != written.getPixelAt ((int) wellPoint.x, (int) wellPoint.y) ? 1 : 0;
                            for (int c = 0; c < 3; ++c)
                            {
                                const auto channel = [c] (const juce::Image& image, int px, int py) {
                                    const auto colour = image.getPixelAt (px, py);
                                    return c == 0 ? colour.getRed() : c == 1 ? colour.getGreen() : colour.getBlue();
                                };
                                int sumA = 0, sumB = 0;
                                for (int dy = -1; dy <= 1; ++dy)
                                    for (int dx = -1; dx <= 1; ++dx)
                                    {
                                        sumA += channel (written, x + dx, y + dy);
                                        sumB += channel (drawn, x + dx, y + dy);
                                    }
                                blurred = std::max (blurred, std::abs (sumA - sumB) / 9);
                                far += std::abs (channel (written, x, y) - channel (drawn, x, y)) > 32 ? 1 : 0;
                            }
                        }
                    EXPECT_EQ (wellDiffers, 0);
                    EXPECT_LE (blurred, 6);
                    EXPECT_EQ (far, 0);
                    EXPECT_GT (inked, 1000) << "the well and curve were painted";
                }
}

TEST (LfoPreview, AnimatesOnlyWhileShownAndEndsADragWhenHidden)
{
    SelvaneAudioProcessor p;
    vimbrel::test::WidgetStage stage;
    juce::Component holder;
    auto strip = std::make_unique<LfoPreviewStrip> (p.getParameterTree());
    holder.setBounds (0, 0, 300, 200);
    holder.addAndMakeVisible (*strip);
    strip->setBounds (16, 16, 172, 126);
    EXPECT_FALSE (strip->isAnimating());
    stage.addAndMakeVisible (holder);
    vimbrel::test::DesktopWindow window (stage, { 100, 100, 400, 300 });
    EXPECT_TRUE (strip->isAnimating());

    GestureLog rate (param (p, "lfo1Rate")), depth (param (p, "lfo1Depth"));
    strip->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 50, 50 }, {}, 0, 0, 0, 0, 0, strip.get(), strip.get(),
                                        juce::Time::getCurrentTime(), { 50, 50 }, juce::Time::getCurrentTime(), 1, false));
    holder.setVisible (false);
    EXPECT_FALSE (strip->isAnimating());
    EXPECT_FALSE (strip->isDragging());
    EXPECT_EQ (rate.text(), "B E");
    EXPECT_EQ (depth.text(), "B E");
    holder.setVisible (true);
    EXPECT_TRUE (strip->isAnimating());

    strip->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 50, 50 }, {}, 0, 0, 0, 0, 0, strip.get(), strip.get(),
                                        juce::Time::getCurrentTime(), { 50, 50 }, juce::Time::getCurrentTime(), 1, false));
    strip.reset(); // destroyed mid-drag
    EXPECT_TRUE (rate.balanced());
    EXPECT_TRUE (depth.balanced());
}

// ---------------------------------------------------------------------------------------------
// Two controls on one parameter: a drag on one is one gesture per parameter and the other writes
// nothing back.
TEST_F (SoundPageCards, TwoControlsOnOneParameterADragOnEitherIsOneGesturePerParameter)
{
    auto& shown = openEditor();
    vimbrel::test::DesktopWindow window (shown, { 0, 0, shown.getWidth(), shown.getHeight() });
    shown.getWorkspaceHost()->setPage (0);
    auto& view = *shown.getWorkspaceHost()->getSoundView();
    vimbrel::test::pumpMessages (60);
    auto& filter = *dynamic_cast<VoiceFilterPanel*> (view.getCard (ui::views::SingleCanvasView::filter));
    auto& lfo = *dynamic_cast<LfoCard*> (view.getCard (ui::views::SingleCanvasView::lfo));
    setReal (processor, "filterCutoff", 1000.0f);
    setReal (processor, "filterReso", 0.3f);
    param (processor, "lfo1Depth").setValueNotifyingHost (0.5f);
    vimbrel::test::pumpMessages (120);

    struct Case
    {
        const char* name;
        std::function<void()> drag;
        const char* first;
        const char* second; // null: a one-parameter control
    };
    const auto dragFrom = [&] (juce::Component& c, juce::Point<float> local, juce::Point<float> by) {
        const auto at = shown.getLocalPoint (&c, local);
        window.drag (at, at + by);
    };
    const Case cases[] {
        { "strip", [&] { filter.getStrip().refresh(); dragFrom (filter.getStrip(), filter.getStrip().cutoffHandlePosition(), { -20, -10 }); }, "filterCutoff", "filterReso" },
        { "CUTOFF", [&] { dragFrom (filter.getCutoffKnob(), filter.getCutoffKnob().getLocalBounds().getCentre().toFloat(), { 0, -30 }); }, "filterCutoff", nullptr },
        { "RESO", [&] { dragFrom (filter.getResoKnob(), filter.getResoKnob().getLocalBounds().getCentre().toFloat(), { 0, -30 }); }, "filterReso", nullptr },
        { "preview", [&] { dragFrom (lfo.getPreview(), lfo.getPreview().getLocalBounds().getCentre().toFloat(), { 25, -25 }); }, "lfo1Rate", "lfo1Depth" },
        { "RATE", [&] { dragFrom (lfo.getRateKnob(), lfo.getRateKnob().getLocalBounds().getCentre().toFloat(), { 0, -30 }); }, "lfo1Rate", nullptr },
        { "DEPTH", [&] { dragFrom (lfo.getDepthKnob(), lfo.getDepthKnob().getLocalBounds().getCentre().toFloat(), { 0, -30 }); }, "lfo1Depth", nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GestureLog first (param (processor, c.first));
        std::unique_ptr<GestureLog> second;
        if (c.second != nullptr)
            second = std::make_unique<GestureLog> (param (processor, c.second));
        const float before = param (processor, c.first).getValue();
        c.drag();
        vimbrel::test::pumpMessages (80);
        EXPECT_NE (param (processor, c.first).getValue(), before);
        for (auto* log : { &first, second.get() })
        {
            if (log == nullptr)
                continue;
            EXPECT_EQ (log->count ('B'), 1) << log->text();
            EXPECT_EQ (log->count ('E'), 1);
            EXPECT_TRUE (log->balanced());
            // Every value inside the gesture: nothing written after it by the other control.
            const auto entries = log->copy();
            ASSERT_FALSE (entries.empty());
            EXPECT_EQ (entries.front().kind, 'B');
            EXPECT_EQ (entries.back().kind, 'E');
        }
    }
}

TEST (SoundCardsAtAnySize, SubNoiseLinkAndLfoLayOutWithoutNegativeSizes)
{
    SelvaneAudioProcessor p;
    SubCard sub (p);
    NoiseCard noise (p);
    DetuneBar link (p);
    LfoCard lfo (p.getParameterTree(), p);
    LfoPreviewStrip preview (p.getParameterTree());
    std::function<void (juce::Component&)> check = [&] (juce::Component& c) {
        EXPECT_GE (c.getWidth(), 0) << c.getName();
        EXPECT_GE (c.getHeight(), 0) << c.getName();
        for (auto* child : c.getChildren())
            check (*child);
    };
    for (const auto size : { juce::Point<int> (0, 0), { 1, 1 }, { 30, 30 }, { 4000, 4000 } })
        for (juce::Component* c : std::initializer_list<juce::Component*> { &sub, &noise, &link, &lfo, &preview })
        {
            c->setBounds (0, 0, size.x, size.y);
            check (*c);
            const auto image = juce::Image (juce::Image::ARGB, juce::jmax (1, juce::jmin (size.x, 600)), juce::jmax (1, juce::jmin (size.y, 600)), true);
            juce::Graphics g (image);
            c->paintEntireComponent (g, false);
        }
    // The link bar's tall layout: the content moves down and keeps its three 72 px rows.
    link.setBounds (0, 0, 204, 600);
    EXPECT_EQ (link.getKnob (DetuneBar::detuneKnob).getY(), 16 + 38 + (600 - 32 - 38 - 240) / 2);
}

// The preview animates on the Sound page only: another page shown stops it, coming back starts it.
TEST_F (SoundPageCards, ThePreviewAnimatesOnlyWhileItsPageIsShown)
{
    auto& shown = openEditor();
    vimbrel::test::DesktopWindow window (shown, { 0, 0, shown.getWidth(), shown.getHeight() });
    auto& host = *shown.getWorkspaceHost();
    host.setPage (0);
    vimbrel::test::pumpMessages (40);
    auto& preview = dynamic_cast<LfoCard*> (host.getSoundView()->getCard (ui::views::SingleCanvasView::lfo))->getPreview();
    EXPECT_TRUE (preview.isAnimating());
    for (const int page : { 1, 2, 3, 4 })
    {
        host.setPage (page);
        vimbrel::test::pumpMessages (20);
        EXPECT_FALSE (preview.isAnimating()) << "page " << page;
    }
    host.setPage (0);
    vimbrel::test::pumpMessages (20);
    EXPECT_TRUE (preview.isAnimating());
}

// Behind another page the Sound page's displays do no work; shown again, they catch up at once,
// before their next tick.
TEST_F (SoundPageCards, DisplaysBehindAHiddenPageRestAndCatchUpAsItShows)
{
    auto& shown = openEditor();
    vimbrel::test::DesktopWindow window (shown, { 0, 0, shown.getWidth(), shown.getHeight() });
    auto& host = *shown.getWorkspaceHost();
    host.setPage (0);
    vimbrel::test::pumpMessages (40);
    auto& dcw = dynamic_cast<OscCard*> (host.getSoundView()->getCard (ui::views::SingleCanvasView::oscillator1))->getVisualiser();
    setReal (processor, "osc1DcwDepth", 0.2f);
    EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return std::abs (dcw.getShapedDepth() - 0.2f) < 1.0e-4f; }));

    host.setPage (3);
    const int resamples = dcw.getResampleCount();
    setReal (processor, "osc1DcwDepth", 0.7f);
    vimbrel::test::pumpMessages (200);
    EXPECT_EQ (dcw.getResampleCount(), resamples) << "hidden: no poll";
    host.setPage (0);
    EXPECT_NEAR (dcw.getShapedDepth(), 0.7f, 1.0e-4f) << "shown: caught up without waiting for a tick";
}

// Drags interrupted: a card hidden or destroyed mid-drag leaves no gesture open, and a unit change
// from elsewhere during a DETUNE drag neither cuts the drag's gesture nor writes the new unit's
// parameter outside one.
TEST (SoundCardDrags, InterruptedDragsLeaveNoGestureOpen)
{
    SelvaneAudioProcessor p;
    vimbrel::test::WidgetStage stage;
    vimbrel::test::DesktopWindow window (stage, { 100, 100, 600, 400 });
    GestureLog mode (param (p, "subMode")), wave (param (p, "subWave"));
    {
        auto sub = std::make_unique<SubCard> (p);
        stage.addAndMakeVisible (*sub);
        sub->setBounds (0, 0, 204, 150);
        auto& knob = sub->getShapeKnob();
        const auto centre = stage.getLocalArea (&knob, knob.getLocalBounds()).getCentre().toFloat().translated (0, -26);
        window.drag (centre, centre.translated (0, -80), {}, 5, false); // still held
        EXPECT_EQ (mode.count ('B'), 1);
        sub->setVisible (false);
        EXPECT_TRUE (mode.balanced() && wave.balanced()) << mode.text() << " / " << wave.text();
        sub->setVisible (true);
        window.release (centre.translated (0, -80));
        mode.clear();
        wave.clear();
        window.drag (centre, centre.translated (0, -40), {}, 5, false);
        sub.reset(); // destroyed while held
        EXPECT_TRUE (mode.balanced() && wave.balanced()) << mode.text() << " / " << wave.text();
        window.release (centre.translated (0, -40));
    }

    DetuneBar bar (p);
    stage.addAndMakeVisible (bar);
    bar.setBounds (0, 0, 204, 300);
    vimbrel::test::pumpMessages (60);
    GestureLog cents (param (p, "osc2Detune")), hertz (param (p, "osc2DetuneHz"));
    auto& detune = bar.getKnob (DetuneBar::detuneKnob);
    const auto at = stage.getLocalArea (&detune, detune.getLocalBounds()).getCentre().toFloat().translated (0, -26);
    window.drag (at, at.translated (0, -20), {}, 4, false);
    setRealFromAnotherThread (p, "detuneMode", 1.0f);
    // Heard by the bar on the next delivery tick, while the knob is still held.
    ASSERT_TRUE (vimbrel::test::pumpUntilDelivered()) << "no delivery tick came";
    vimbrel::test::pumpMessages (100);
    EXPECT_EQ (bar.getBoundDetuneId(), "osc2Detune") << "rebound only on release";
    window.dragTo (at.translated (0, -40));
    window.release (at.translated (0, -40));
    vimbrel::test::pumpMessages (40);
    EXPECT_EQ (cents.count ('B'), 1);
    EXPECT_TRUE (cents.balanced());
    EXPECT_TRUE (hertz.empty()) << hertz.text();
    EXPECT_EQ (bar.getBoundDetuneId(), "osc2DetuneHz");
    EXPECT_FLOAT_EQ (real (p, "osc2DetuneHz"), 0.0f);
}

// At 150 % the content is scaled, and JUCE leaves opaque children's areas out of their parents'
// paint only where no transform stands between: a frame of the preview must not paint what lies
// behind the editor, nor leave a pixel of its region unpainted, also where the strip's edges fall
// between device pixels. The frame's region painted alone must look as the whole editor has it
// (within two levels: a shape cut by the region's edge is blended a level apart).
TEST_F (SoundPageCards, AFrameAt150PaintsNothingBehindTheEditorAndEveryPixelOfItsRegion)
{
    auto& shown = openEditor();
    shown.setDisplayScale (1.5f);
    auto& host = *shown.getWorkspaceHost();
    host.setPage (0);
    auto& preview = dynamic_cast<LfoCard*> (host.getSoundView()->getCard (ui::views::SingleCanvasView::lfo))->getPreview();
    struct Behind : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            ++paints;
            g.fillAll (juce::Colours::magenta);
        }
        int paints = 0;
    } behind;
    behind.setBounds (shown.getLocalBounds());
    behind.addAndMakeVisible (shown);
    const auto placed = preview.getPosition();
    struct Case
    {
        const char* what;
        int units;     // the strip moved by: one unit at 150 % puts its edges between the editor's pixels
        float shift;   // device pixels: a half puts every edge between two
        int area;      // 0 the strip, 1 a band across its edges, 2 its card (whose corners show the editor's ground)
    };
    for (const auto& c : { Case { "the strip", 0, 0.0f, 0 }, Case { "the strip, shifted half a pixel", 0, 0.5f, 0 },
                           Case { "a band across the strip's edges, shifted", 0, 0.5f, 1 },
                           Case { "a band across the edges of the strip moved a unit", 1, 0.0f, 1 },
                           Case { "the strip moved a unit", 1, 0.0f, 0 }, Case { "the card", 0, 0.0f, 2 },
                           Case { "the card, shifted", 0, 0.5f, 2 } })
    {
        SCOPED_TRACE (c.what);
        preview.setTopLeftPosition (placed + juce::Point<int> (c.units, c.units));
        const auto strip = shown.getLocalArea (&preview, preview.getLocalBounds().toFloat());
        const auto paintInto = [&] (juce::Graphics& g) {
            g.addTransform (juce::AffineTransform::translation (c.shift, c.shift));
            behind.paintEntireComponent (g, false);
        };
        const auto whole = vimbrel::test::render (shown.getWidth() + 1, shown.getHeight() + 1, paintInto);
        const auto* parent = preview.getParentComponent();
        const auto area = c.area == 2   ? shown.getLocalArea (parent, parent->getLocalBounds().toFloat())
                          : c.area == 1 ? strip.reduced (0.0f, 20.0f).expanded (9.0f, 0.0f)
                                        : strip;
        const auto region = (area + juce::Point<float> (c.shift, c.shift)).getSmallestIntegerContainer();
        behind.paints = 0;
        const auto frame = vimbrel::test::render (
            whole.getWidth(), whole.getHeight(),
            [&] (juce::Graphics& g) {
                g.reduceClipRegion (region);
                paintInto (g);
            },
            juce::Colours::cyan);
        EXPECT_EQ (behind.paints, 0);
        int differing = 0;
        for (int y = region.getY(); y < region.getBottom(); ++y)
            for (int x = region.getX(); x < region.getRight(); ++x)
                differing += vimbrel::test::near (frame.getPixelAt (x, y), whole.getPixelAt (x, y), 2) ? 0 : 1;
        EXPECT_EQ (differing, 0);
    }
    preview.setTopLeftPosition (placed);
    behind.removeChildComponent (&shown);
}

// The animated preview is opaque and keeps what lies behind it in a picture: it must look exactly
// as the strip drawn over its card does, after a theme change and at another scale too.
TEST_F (SoundPageCards, TheOpaquePreviewLooksAsItDoesDrawnOverItsCardInEveryThemeAndScale)
{
    auto& shown = openEditor();
    auto& host = *shown.getWorkspaceHost();
    host.setPage (0);
    auto& preview = dynamic_cast<LfoCard*> (host.getSoundView()->getCard (ui::views::SingleCanvasView::lfo))->getPreview();
    EXPECT_TRUE (preview.isOpaque());

    juce::Image first;
    const auto check = [&] (const char* what) {
        const auto area = shown.getLocalArea (&preview, preview.getLocalBounds().toFloat()).getSmallestIntegerContainer();
        const auto opaque = shown.createComponentSnapshot (area, true, 1.0f);
        // The reference: the strip transparent, the card painted under it, nothing kept as a picture.
        preview.setOpaque (false);
        vimbrel::theme::setDevicePicturesEnabled (false);
        const auto drawnOver = shown.createComponentSnapshot (area, true, 1.0f);
        vimbrel::theme::setDevicePicturesEnabled (true);
        preview.setOpaque (true);
        int differing = 0, largest = 0;
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto p = opaque.getPixelAt (x, y), q = drawnOver.getPixelAt (x, y);
                const int d = std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                          std::abs (p.getBlue() - q.getBlue()) });
                largest = std::max (largest, d);
                differing += d > 3 ? 1 : 0;
            }
        EXPECT_LE (differing, 4) << what;
        EXPECT_LE (largest, 16) << what;
        return opaque;
    };
    shown.setDisplayScale (1.0f);
    first = check ("first paint");
    check ("second paint, from the picture");

    shown.selectTheme (ui::kBuiltInThemes[2].id);
    const auto recoloured = check ("another theme");
    EXPECT_NE (recoloured.getPixelAt (1, 1).toString(), first.getPixelAt (1, 1).toString());

    shown.setDisplayScale (1.5f);
    check ("at 150 %");
    shown.selectTheme (ui::kBuiltInThemes[0].id);
    check ("at 150 %, the first theme again");
}
