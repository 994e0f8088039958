// Value texts hosts show, and typed values read back through every unit family.
#include "processor/PluginProcessor.h"
#include "processor/ValueText.h"

#include <gtest/gtest.h>
#include <cmath>
#include <optional>

namespace
{
// Each test gets a fresh processor. param looks a parameter up by id, and textOf converts a plain
// value to its normalised form and asks getText for it, as a host shows a value.
class ValueTextTest : public ::testing::Test
{
protected:
    SelvaneAudioProcessor processor;
    juce::RangedAudioParameter& param (const char* id) { return *processor.getParameterTree().getParameter (id); }

    // The maxLength of 100 is long enough that no expected text is cut.
    juce::String textOf (const char* id, float value, int maxLength = 100)
    {
        auto& p = param (id);
        return p.getText (p.convertTo0to1 (value), maxLength);
    }
};

TEST_F (ValueTextTest, EachUnitFamilyFormatsAsUsersRead)
{
    struct Case { const char* id; float value; const char* text; };
    // Precision follows size: 2500 shows "2.50 kHz" and 20000 "20.0 kHz"; 999.6 rounds up to "1.00
    // kHz" and 99.96 to "100 Hz"; 0.994 shows "99.4%" but 0.5537 shows "55%"; a level at -90 shows
    // OFF.
    const Case cases[] {
        { "filterCutoff", 20000, "20.0 kHz" }, { "filterCutoff", 2500, "2.50 kHz" },
        { "filterCutoff", 440, "440 Hz" }, { "filterCutoff", 80, "80.0 Hz" }, { "mbdHighCross", 800.133f, "800 Hz" },
        { "filterCutoff", 999.6f, "1.00 kHz" }, { "filterCutoff", 99.96f, "100 Hz" },
        { "osc1Semitone", 7, "+7 st" }, { "osc1Semitone", -7, "-7 st" }, { "patternRoot", 60, "60" }, { "arpOctaves", 3, "3" },
        { "osc1Fine", -12, "-12.0 ct" }, { "osc2Detune", 5.5f, "5.5 ct" },
        { "ampAttack", 0.005f, "5.0 ms" }, { "ampAttack", 0.25f, "250 ms" },
        { "ampAttack", 1.5f, "1.50 s" }, { "ampAttack", 3, "3.0 s" }, { "glideTime", 0.5f, "500 ms" },
        { "delayTimeMs", 250, "250 ms" }, { "delayTimeMs", 5, "5.0 ms" }, { "limiterReleaseMs", 80, "80 ms" },
        { "outputGain", -6, "-6.00 dB" }, { "outputGain", -60, "-60.0 dB" },
        { "lfo1Phase", 90, "90 deg" },
        { "filterReso", 0.5f, "50%" }, { "filterReso", 0.05f, "5.0%" }, { "filterReso", 1, "100%" }, { "filterReso", 0.994f, "99.4%" }, { "filterReso", 0.5537f, "55%" },
        { "mod1Target1Depth", 0.5f, "0.50" }, { "lfo1Rate", 1, "1.00 Hz" }, { "lfo1Rate", 12.5f, "12.5 Hz" },
        { "reeseBeat", 0, "0.00 Hz" }, { "lfoSyncBpm", 120, "120 BPM" }, { "crushBits", 12, "12 bits" },
        { "filterEnvAmount", 24, "+24.0 st" }, { "filterEnvAmount", -12, "-12.0 st" }, { "filterEnvAmount", 0, "0.0 st" },
        { "subLevel", -90, "OFF" }, { "osc1Level", -90, "OFF" }, { "noiseLevel", -90, "OFF" }, { "subLevel", -89.5f, "-89.5 dB" },
        { "delayFeedback", 0.4f, "40%" }, { "modFxFeedback", 0.95f, "95.0%" },
        // Shares whose names would read as a time, an angle or decibels are still percentages.
        { "reverbDecay", 0.6f, "60%" }, { "phaseMix", 0.5f, "50%" }, { "phaseNotch", 1, "100%" },
        { "pdMorphAmount", 0.25f, "25%" }, { "feedbackAmount", 0.5f, "50%" },
        { "osc2PhaseOffset", -90, "-90 deg" }, { "mbdLowAmount", 6, "6.00 dB" }, { "ampRelease", 0.5f, "500 ms" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (textOf (c.id, c.value), juce::String (c.text)) << c.id << " " << c.value;
}

TEST_F (ValueTextTest, TextIsCutToTheHostsMaximumLength)
{
    // A length of 3 cuts "250 ms" to "250"; a length of 0 leaves the whole text.
    EXPECT_EQ (textOf ("delayTimeMs", 250, 3), "250");
    EXPECT_EQ (textOf ("delayTimeMs", 250, 0), "250 ms");
}

// parseValueText takes text and a plain range and returns an optional clamped into it: "50000"
// gives 20000 and "0" gives 20. A k multiplies by 1000. In 0..1 a bare "50" reads as 50% and gives
// 0.5, "0.3" stays 0.3, and "150" ends at 1. In -1..1, "-50" gives -1.
TEST (ParseValueText, ReadsUnitsPercentagesAndThousands)
{
    struct Case { const char* text; double min, max; double expected; };
    const Case cases[] {
        { "2.5k", 20, 20000, 2500 }, { "1.2 kHz", 20, 20000, 1200 }, { "50000", 20, 20000, 20000 },
        { "0", 20, 20000, 20 }, { "250ms", 0.001, 8, 0.25 }, { "2 s", 0.001, 8, 2 }, { "2secs", 0.001, 8, 2 },
        { "50", 0, 1, 0.5 }, { "50%", 0, 1, 0.5 }, { "150", 0, 1, 1 }, { "0.3", 0, 1, 0.3 },
        { "\xe2\x88\x92" "50%", -1, 1, -0.5 }, { "-50", -1, 1, -1 }, { "-3 dB", -12, 24, -3 }, { "6db", -12, 24, 6 },
        { "12 cents", -50, 50, 12 }, { "7\xc2\xa2", -50, 50, 7 }, { "  440 HZ ", 20, 20000, 440 },
        { " 12 ", -50, 50, 12 }, { "- 12 dB", -24, 24, -12 }, { "2.5 k", 20, 20000, 2500 }, { "50 %", 0, 1, 0.5 },
    };
    for (const auto& c : cases)
    {
        // The bytes are decoded as UTF-8 so the Unicode minus and the cent sign arrive as single
        // characters.
        const auto v = selvane::parseValueText (juce::String (juce::CharPointer_UTF8 (c.text)), c.min, c.max);
        ASSERT_TRUE (v.has_value()) << c.text;
        EXPECT_NEAR (*v, c.expected, 1e-9) << c.text;
    }
}

// Empty text, a lone sign or unit, NaN, infinities, and exponents whose value is not finite all
// yield no value.
TEST (ParseValueText, TextWithoutAFiniteNumberHasNoValue)
{
    // The long exponents were found by fuzzing: JUCE's number reader overflows on them.
    for (const char* text : { "abc", "", "-", "+", "   ", "k", "%", "ms", "nan", "inf", "-inf", "1e400", "NaN dB",
                              "0e4444104740104474444400000000", "1e-99999999999 ms" })
        EXPECT_FALSE (selvane::parseValueText (text, 20, 20000).has_value()) << text;
}

TEST (ParseValueText, ANumberWithMoreThanItsUnitAfterItHasNoValue)
{
    // A slip of the keyboard is refused whole rather than read up to the slip.
    for (const char* text : { "12abc", "440 Hzz", "1.2 kHz!", "50%%", "2.5kk", "-3 dB 4", "1e", "3-", "0.5.5", "7 st.", "12 dBs",
                              "90 deg x", "2 secs ago", "k5", "%50",
                              // Two numbers typed apart are not one number run together.
                              "12 3", "1 000", "0. 5", "2 ,5", "-1 2 dB", "4\t\t4 Hz" })
        EXPECT_FALSE (selvane::parseValueText (juce::String (juce::CharPointer_UTF8 (text)), -20000, 20000).has_value()) << text;
    // The units the readouts show still read, the degree sign among them.
    EXPECT_EQ (selvane::parseValueText (juce::String (juce::CharPointer_UTF8 ("+90\xc2\xb0")), -180, 180), 90.0);
}

// For the millisecond delay time, seconds typed are converted: "1.2 s" gives 1200. A bare number
// stays in milliseconds, and "3000ms" is clamped to the end, 1500.
TEST (ParseValueText, TypedTimesConvertIntoAMillisecondParametersOwnUnit)
{
    struct Case { const char* text; double expected; };
    const Case cases[] { { "250 ms", 250 }, { "250", 250 }, { "1.2 s", 1200 }, { "0.5sec", 500 }, { "3000ms", 1500 } };
    for (const auto& c : cases)
    {
        const auto v = selvane::parseValueTextFor ("delayTimeMs", c.text, 1, 1500);
        ASSERT_TRUE (v.has_value()) << c.text;
        EXPECT_NEAR (*v, c.expected, 1e-9) << c.text;
    }
}

TEST_F (ValueTextTest, HostTypedTextGoesThroughTheSameParser)
{
    struct Case { const char* id; const char* text; float expected; };
    const Case cases[] {
        { "filterCutoff", "1.2 kHz", 1200 }, { "ampAttack", "250ms", 0.25f }, { "delayTimeMs", "250 ms", 250 },
        { "filterReso", "50", 0.5f }, { "outputGain", "-3 dB", -3 }, { "osc1Semitone", "7 st", 7 },
    };
    for (const auto& c : cases)
    {
        auto& p = param (c.id);
        // The tolerance is relative with a small floor: 1200 allows 0.1201, and 0.25 allows about
        // 0.000125.
        EXPECT_NEAR (p.convertFrom0to1 (p.getValueForText (c.text)), c.expected, std::abs (c.expected) * 1e-4f + 1e-4f) << c.id;
    }
}

TEST_F (ValueTextTest, SharesShowAsPercentagesAndReadEveryHabit)
{
    for (const auto* id : { "delayFeedback", "modFxFeedback", "reverbDecay", "phaseMix", "pdMorphAmount", "feedbackAmount" })
        EXPECT_EQ (param (id).getLabel(), "%") << id;
    // Typed values as users type them: the value expected, or (null) the value left as it was.
    struct Case { const char* id; const char* text; std::optional<float> expected; };
    // Commas read as decimal points, and the units of the texts these shares once showed (dB, deg,
    // ms) are tolerated. "600 ms" on reverbDecay still gives 0.6, not a conversion to seconds.
    const Case cases[] {
        { "delayFeedback", "40%", 0.4f }, { "delayFeedback", "40 %", 0.4f }, { "delayFeedback", "0.4", 0.4f },
        { "delayFeedback", "40", 0.4f }, { "delayFeedback", "0.40 dB", 0.4f }, { "modFxFeedback", "0.95 dB", 0.95f },
        { "modFxFeedback", "0.95", 0.95f }, { "delayFeedback", "0,4", 0.4f }, { "delayFeedback", "+0.4", 0.4f },
        { "delayFeedback", "1e-3", 0.001f }, { "delayFeedback", "\xe2\x88\x9e", std::nullopt },
        { "delayFeedback", "", std::nullopt }, { "outputGain", "-0 dB", 0.0f }, { "outputGain", "-2,5 dB", -2.5f },
        // The texts these shares showed before, typed back, are the same amounts.
        { "reverbDecay", "60%", 0.6f }, { "reverbDecay", "600 ms", 0.6f }, { "phaseMix", "0.5 deg", 0.5f },
        { "pdMorphAmount", "0.25 dB", 0.25f }, { "feedbackAmount", "50%", 0.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        auto& p = param (c.id);
        // Each case starts from a quarter of the range's end, so a refused text is seen as the
        // value staying there.
        p.setValueNotifyingHost (p.convertTo0to1 (0.25f * p.getNormalisableRange().end));
        // Read back through the normalised value, so the comparison uses the value the parameter
        // actually holds after snapping.
        const float before = p.convertFrom0to1 (p.getValue());
        const float value = p.convertFrom0to1 (p.getValueForText (juce::String (juce::CharPointer_UTF8 (c.text))));
        ASSERT_TRUE (std::isfinite (value));
        EXPECT_NEAR (value, c.expected.value_or (before), 1.0e-6f);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
        // Once set, a negative zero such as "-0 dB" must not show a minus sign.
        EXPECT_FALSE (p.getCurrentValueAsText().startsWith ("-0")) << p.getCurrentValueAsText();
    }
}

TEST_F (ValueTextTest, TextThatIsNotANumberLeavesAFloatParameterWhereItWas)
{
    auto& cutoff = param ("filterCutoff");
    cutoff.setValueNotifyingHost (cutoff.convertTo0to1 (880.0f));
    // Refused text, trailing junk included, leaves the cutoff at 880 within half a hertz.
    for (const char* text : { "abc", "nan", "inf", "", "12abc", "1.2 kHzz" })
        EXPECT_NEAR (cutoff.convertFrom0to1 (cutoff.getValueForText (text)), 880.0f, 0.5f) << text;
}

TEST_F (ValueTextTest, SwitchesAndChoicesReadForgivingText)
{
    auto& legato = param ("legato");
    // Any nonzero number reads as on, so "7" counts; empty text and "0" read as off.
    for (const char* on : { "On", "TRUE", "1", "7" })
        EXPECT_EQ (legato.getValueForText (on), 1.0f) << on;
    for (const char* off : { "off", "no", "0", "" })
        EXPECT_EQ (legato.getValueForText (off), 0.0f) << off;
    EXPECT_EQ (legato.getText (1.0f, 100), "on");

    auto& relation = param ("oscRelation"); // "free", "edit", "follow"
    // The choice index is rounded from the plain value. Out-of-range numbers are clamped ("7"
    // gives 2, "-3" gives 0), and unknown text gives 0 rather than keeping the value as the float
    // cutoff does.
    const auto indexOf = [&] (const char* text) { return juce::roundToInt (relation.convertFrom0to1 (relation.getValueForText (text))); };
    EXPECT_EQ (indexOf (" Edit "), 1);
    EXPECT_EQ (indexOf ("2"), 2);
    EXPECT_EQ (indexOf ("7"), 2);
    EXPECT_EQ (indexOf ("-3"), 0);
    EXPECT_EQ (indexOf ("abc"), 0);
    EXPECT_EQ (relation.getText (1.0f, 100), "follow");
    EXPECT_EQ (relation.getText (0.0f, 100), "free");
}

TEST (ValueTextLabels, UnitLabelsFollowTheIds)
{
    SelvaneAudioProcessor processor;
    struct Case { const char* id; const char* label; };
    const Case cases[] {
        { "osc1Semitone", "st" }, { "patternRoot", "st" }, { "filterCutoff", "Hz" }, { "osc2DetuneHz", "Hz" },
        { "outputGain", "dB" }, { "mbdLowAmount", "dB" }, { "feedbackAmount", "%" }, { "pdMorphAmount", "%" },
        { "delayTimeMs", "ms" }, { "osc2PhaseOffset", "deg" }, { "phaseMix", "%" }, { "reverbDecay", "%" }, { "osc1Fine", "ct" }, { "ampSustain", "%" }, { "lfo1Rate", "Hz" }, { "glideTime", "" }, { "filterEnvAmount", "st" }, { "reeseBeat", "Hz" },
        { "crushBits", "bits" }, { "lfoSyncBpm", "BPM" },
        { "arpOctaves", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (processor.getParameterTree().getParameter (c.id)->getLabel(), c.label) << c.id;
}
} // namespace

namespace
{
// Where every parameter's text is read back: its ends, default and middle, and random points.
std::vector<float> probePoints (juce::RangedAudioParameter& p, juce::Random& random)
{
    // The probe points are normalised values: both ends, the default, the middle, then 20 random
    // points.
    std::vector<float> points { 0.0f, 1.0f, p.getDefaultValue(), 0.5f };
    for (int i = 0; i < 20; ++i)
        points.push_back (random.nextFloat());
    // Just either side of where a text changes its precision or unit, and of zero.
    const auto& range = p.getNormalisableRange();
    // Thresholds are in plain units. Each gives five neighbours; 1000, for one, gives 999.9, 1000,
    // 1000.1, 999.996 and 1000.004. Three float steps upward in normalised space follow each one.
    for (const double threshold : { -10.0, -0.005, 0.0, 0.005, 0.01, 0.1, 0.9, 1.0, 2.0, 10.0, 90.0, 100.0, 1000.0, 10000.0 })
    {
        for (const double nearBy : { threshold * (1.0 - 1.0e-4), threshold, threshold * (1.0 + 1.0e-4), threshold - 0.004, threshold + 0.004 })
        {
            // Points at or outside the ends are skipped, since the ends are already probed as 0
            // and 1.
            if (nearBy <= range.start || nearBy >= range.end)
                continue;
            float n = p.convertTo0to1 ((float) nearBy);
            points.push_back (n);
            for (int step = 0; step < 3; ++step)
                points.push_back (n = std::nextafter (n, 1.0f));
        }
    }
    return points;
}

TEST (ValueTextRoundTrip, EveryParametersTextReadsBackAsItself)
{
    SelvaneAudioProcessor processor;
    juce::Random random (13);
    // The count is pinned, so adding or removing a parameter fails here first and the lists in
    // these tests get checked.
    ASSERT_EQ (processor.getParameterList().size(), 361u);
    int failures = 0;
    for (auto* p : processor.getParameterList())
    {
        for (const float n : probePoints (*p, random))
        {
            // As a host does: the text of a value, that text typed back, its value shown again.
            const auto shown = p->getText (p->convertTo0to1 (p->convertFrom0to1 (n)), 128);
            const auto typedBack = p->getValueForText (shown);
            const auto again = p->getText (typedBack, 128);
            // Every mismatch is counted, but only the first 40 are reported, which keeps the
            // output readable; the final check fails on the count.
            if (shown != again && ++failures <= 40)
                ADD_FAILURE() << p->getParameterID() << " at " << p->convertFrom0to1 (n) << ": \"" << shown << "\" reads back as \"" << again << "\"";
        }
    }
    EXPECT_EQ (failures, 0);
}
} // namespace

namespace
{
// One rule for every parameter's text: at its minimum, default and maximum a host shows the unit
// the cards show (or OFF for a level at its floor), and the text reads back as the same value.
TEST (ValueTextTable, EveryParameterShowsItsUnitAtMinimumDefaultAndMaximum)
{
    SelvaneAudioProcessor processor;
    ASSERT_EQ (processor.getParameterList().size(), 361u);
    // Values with no unit: positions, counts and the routes' depths.
    const juce::StringArray unitless { "patternRoot", "arpOctaves" };
    for (auto* p : processor.getParameterList())
    {
        // Only float parameters are checked here; others are skipped before the cast below.
        if (dynamic_cast<juce::AudioParameterFloat*> (p) == nullptr)
            continue; // switches and choices show their words
        auto* f = static_cast<juce::RangedAudioParameter*> (p);
        const auto id = f->getParameterID();
        // Depths of mod and macro routes may show a bare number when they carry no label.
        const bool depth = id.endsWith ("Depth") && (id.startsWith ("mod") || id.startsWith ("macro"));
        for (const float n : { 0.0f, f->getDefaultValue(), 1.0f })
        {
            const auto text = f->getText (n, 128);
            const auto label = f->getLabel();
            // OFF is accepted only for an id ending in Level whose value is at or below -90.
            if (text == "OFF")
                EXPECT_TRUE (id.endsWith ("Level") && f->convertFrom0to1 (n) <= -90.0f) << id << " reads OFF only where a level is silent";
            else if (unitless.contains (id) || (depth && label.isEmpty()))
                EXPECT_TRUE (text.containsOnly ("+-.0123456789")) << id << ": \"" << text << "\"";
            else if (text.endsWith (" ms") || text.endsWith (" s"))
                EXPECT_TRUE (label.isEmpty() || label == "ms") << id << ": a time's unit follows its size, no fixed label";
            else
            {
                EXPECT_FALSE (label.isEmpty()) << id << " has no unit: \"" << text << "\"";
                EXPECT_TRUE (text.endsWith (label)) << id << ": \"" << text << "\" without its unit " << label;
            }
            // Text to value to text: the same.
            EXPECT_EQ (f->getText (f->getValueForText (text), 128), text) << id;
            // Times always read "<number> ms" or "<number> s", spaced.
            if (text.endsWith ("ms") || text.endsWith (" s"))
                EXPECT_TRUE (text.endsWith (" ms") || text.endsWith (" s")) << id << ": \"" << text << "\"";
            // Whole counts without a fraction.
            if (label == "bits" && std::abs (f->convertFrom0to1 (n) - std::round (f->convertFrom0to1 (n))) < 1.0e-4f)
                EXPECT_FALSE (text.containsChar ('.')) << id << ": \"" << text << "\"";
        }
    }
}

TEST (ParseValueText, ReadsTheUnitsTheTextsShowAndTheOldForms)
{
    struct Case { const char* text; double min, max; double expected; };
    // "OFF" in any case reads as the range's minimum, -90, and "99 bits" is clamped to the
    // maximum, 16.
    const Case cases[] {
        { "+24.0 st", -48, 48, 24 }, { "24", -48, 48, 24 }, { "-12st", -48, 48, -12 }, { "OFF", -90, 12, -90 }, { "off", -90, 12, -90 },
        { "-90 dB", -90, 12, -90 }, { "120 BPM", 40, 240, 120 }, { "120", 40, 240, 120 }, { "12 bits", 4, 16, 12 },
        { "1.00 Hz", 0.05, 20, 1.0 }, { "90 deg", -180, 180, 90 }, { "-12.0 ct", -100, 100, -12 }, { "99 bits", 4, 16, 16 },
    };
    for (const auto& c : cases)
    {
        const auto v = selvane::parseValueText (c.text, c.min, c.max);
        ASSERT_TRUE (v.has_value()) << c.text;
        EXPECT_NEAR (*v, c.expected, 1.0e-9) << c.text;
    }
}
} // namespace
