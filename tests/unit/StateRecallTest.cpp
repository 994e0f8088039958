// Exact recall in the processor: a restored value stays the very value stored, and a patch plays
// the same samples after every prepare, whatever the voice played before.
#include "PerformTestSupport.h"
#include "StateTestSupport.h"

namespace selvane::testing
{
namespace
{
juce::MemoryBlock documentWith (const std::vector<std::pair<const char*, const char*>>& values)
{
    juce::String text ("<PARAMS selvaneStateVersion=\"2\">");
    for (const auto& [id, value] : values)
        text << "<PARAM id=\"" << id << "\" value=\"" << value << "\"/>";
    return wrapStateText (text + "</PARAMS>");
}

TEST (StateRecall, ARestoredValueIsKeptExactlyWhereItsNormalisedFormWouldMoveIt)
{
    // Values a host set through normalised values, each of which moved by a rounding step when
    // a fresh instance took it through its normalised form.
    const std::vector<std::pair<const char*, const char*>> stored {
        { "feedbackTone", "797.3816528320312" }, { "delayTone", "555.93359375" },
        { "delayTimeMs", "36.82685470581055" },  { "osc1PulseWidth", "0.5240751504898071" },
        { "crushRateHz", "263.6709594726562" },  { "osc2DcwAttack", "0.04627206176519394" },
    };
    const auto block = documentWith (stored);
    for (int instance = 0; instance < 2; ++instance)
    {
        SelvaneAudioProcessor fresh;
        ASSERT_TRUE (restore (fresh, block));
        if (instance == 1)
        {
            ASSERT_TRUE (restore (fresh, block)); // onto itself too
        }
        const auto saved = savedXml (fresh);
        ASSERT_NE (saved, nullptr);
        for (const auto& [id, value] : stored)
        {
            SCOPED_TRACE (id);
            EXPECT_EQ (rawValue (fresh, id), juce::String (value).getFloatValue());
            const auto* child = saved->getChildByAttribute ("id", id);
            ASSERT_NE (child, nullptr);
            EXPECT_EQ (child->getStringAttribute ("value"), value);
        }
    }
}

// A phrase with a legato note and a release into the tail, from a fresh prepare.
std::vector<float> playPhrase (SelvaneAudioProcessor& p)
{
    constexpr int block = 512;
    p.releaseResources();
    p.prepareToPlay (48000.0, block);
    std::vector<float> heard;
    juce::AudioBuffer<float> buffer (2, block);
    for (int b = 0; b < 60; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            midi.addEvent (on (45, 90), 11);
        if (b == 10)
            midi.addEvent (on (52, 127), 100);
        if (b == 20)
            midi.addEvent (off (52), 5);
        if (b == 25)
            midi.addEvent (off (45), 300);
        if (b == 30)
            midi.addEvent (on (57, 40), 0);
        if (b == 40)
            midi.addEvent (off (57), 200);
        buffer.clear();
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            heard.insert (heard.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + block);
    }
    return heard;
}

TEST (StateRecall, APatchPlaysTheSameAfterEveryPrepare)
{
    // Each of these kept something from the previous run through a prepare: a switch that
    // started settled instead of fading in, a setting inside a follow threshold, or the
    // sample-and-hold generator drawn once more by the reset a restore asks for.
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, const char*>> values;
    };
    const Case cases[] {
        { "equaliser", { { "postEqEnable", "1" }, { "postEqTilt", "-12" } } },
        { "modulation effect", { { "modFxEnable", "1" }, { "modFxMix", "1" } } },
        { "multiband drive", { { "mbdEnable", "1" }, { "mbdMidAmount", "16" } } },
        { "sample-and-hold LFO on pitch",
          { { "lfo1Shape", "3" }, { "lfo1Depth", "0.7" }, { "mod8Source", "5" }, { "mod8Target7Dest", "7" }, { "mod8Target7Depth", "0.2" } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SelvaneAudioProcessor p;
        ASSERT_TRUE (restore (p, documentWith (c.values)));
        const auto first = playPhrase (p);
        const auto second = playPhrase (p);
        const auto third = playPhrase (p);
        EXPECT_TRUE (first == second);
        EXPECT_TRUE (second == third);
    }
}
} // namespace
} // namespace selvane::testing
