// The host's tempo, position and transport through LV2 time events. Hosts send a position when
// it changes (a start, a locate, a new tempo), not in every block; the sequencer and arpeggiator
// must keep to the host's clock in between, as the processor does under a host clock reported in
// every block.
#include "Lv2ReferenceSupport.h"

#include <gtest/gtest.h>

namespace selvane::testing
{
namespace
{
constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 256;
constexpr int kBlocks = 160;

// The host clock a VST3 or CLAP host reports in every block.
struct EveryBlockClock final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> info;
    juce::Optional<PositionInfo> getPosition() const override { return info; }
};

struct Transport
{
    double bpm;
    double startBeat;
    bool rolling;
    // Blocks at which the host sends a position (it always does at the first).
    std::vector<int> sentAt;
};

double beatAt (const Transport& t, int block)
{
    return t.rolling ? t.startBeat + (double) block * kBlock * t.bpm / (60.0 * kRate) : t.startBeat;
}

// The arpeggiator over a held chord, with the host position sent only in the given blocks, or
// never when there is no transport.
std::vector<float> playThroughLv2 (const Transport* t)
{
    Lv2Instance plugin (kRate, kBlock);
    std::vector<float> out;
    for (int block = 0; block < kBlocks; ++block)
    {
        EventSequence events;
        if (block == 0)
        {
            events.set (0, "performMode", 2.0f);
            events.noteOn (0, 48);
            events.noteOn (0, 55);
        }
        if (t != nullptr && (block == 0 || std::find (t->sentAt.begin(), t->sentAt.end(), block) != t->sentAt.end()))
            events.position (0, { t->bpm, beatAt (*t, block), t->rolling ? 1.0f : 0.0f, 0, (int64_t) block * kBlock });
        plugin.run (kBlock, &events);
        out.insert (out.end(), plugin.left.begin(), plugin.left.end());
    }
    return out;
}

std::vector<float> playWithClockInEveryBlock (const Transport& t)
{
    auto processor = referenceProcessor (kRate, (int) kBlock);
    for (auto* parameter : processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged->getParameterID() == "performMode")
            ranged->setValueNotifyingHost (ranged->convertTo0to1 (2.0f));
    EveryBlockClock clock;
    processor->setPlayHead (&clock);
    juce::AudioBuffer<float> audio (2, (int) kBlock);
    juce::MidiBuffer midi;
    std::vector<float> out;
    for (int block = 0; block < kBlocks; ++block)
    {
        midi.clear();
        if (block == 0)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
            midi.addEvent (juce::MidiMessage::noteOn (1, 55, (juce::uint8) 100), 0);
        }
        juce::AudioPlayHead::PositionInfo info;
        info.setBpm (t.bpm);
        info.setPpqPosition (beatAt (t, block));
        info.setIsPlaying (t.rolling);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        clock.info = info;
        audio.clear();
        processor->processBlock (audio, midi);
        out.insert (out.end(), audio.getReadPointer (0), audio.getReadPointer (0) + kBlock);
    }
    return out;
}

TEST (Lv2Time, TheArpeggiatorKeepsTheHostsClockBetweenPositionEvents)
{
    struct Case { const char* what; Transport transport; };
    for (const auto& c : { Case { "a position in every block at 90 bpm", { 90.0, 0.0, true, {} } },
                           Case { "one position at 90 bpm", { 90.0, 0.0, true, {} } },
                           Case { "one position at 174 bpm, mid-bar", { 174.0, 2.5, true, {} } },
                           Case { "positions now and then at 140 bpm", { 140.0, 8.0, true, { 17, 40, 41, 99 } } },
                           Case { "stopped at beat 3", { 120.0, 3.0, false, {} } } })
    {
        SCOPED_TRACE (c.what);
        auto transport = c.transport;
        if (std::string (c.what).find ("every block") != std::string::npos)
            for (int b = 1; b < kBlocks; ++b)
                transport.sentAt.push_back (b);
        const auto lv2 = playThroughLv2 (&transport);
        EXPECT_TRUE (allFinite (lv2));
        EXPECT_GT (rms (lv2), 1.0e-3);
        EXPECT_EQ (sampleDifference (lv2, playWithClockInEveryBlock (transport)), "");
    }
}

TEST (Lv2Time, TheHostsTempoSetsTheArpeggiatorsPace)
{
    const Transport slow { 80.0, 0.0, true, {} }, fast { 160.0, 0.0, true, {} };
    EXPECT_NE (sampleDifference (playThroughLv2 (&slow), playThroughLv2 (&fast)), "");
    // Without any position the instrument plays on its own tempo.
    const auto own = playThroughLv2 (nullptr);
    EXPECT_TRUE (allFinite (own));
    EXPECT_GT (rms (own), 1.0e-3);
}
} // namespace
} // namespace selvane::testing
