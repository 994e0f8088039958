// The audio block under hosts' odd rates, sizes and layouts, and the engine's output meter.
#include "processor/PluginProcessor.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace
{
bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;
    return true;
}

class FakePlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};

TEST (AllocationCounter, SeesAllocationsAndReleasesOnThisThread)
{
    selvane::testing::ScopedAllocationCounter allocations;
    int* volatile x = new int (3);
    delete x;
    std::vector<float> v (16);
    EXPECT_EQ (allocations.count(), 2u);
    EXPECT_EQ (allocations.releases(), 1u);
}

TEST (ProcessorBlock, ReportsTailBusesAndLatency)
{
    SelvaneAudioProcessor p;
    EXPECT_EQ (p.getName(), "Selvane");
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 8.0);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_EQ (p.getBusCount (true), 0);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Out");
    EXPECT_EQ (p.getMainBusNumOutputChannels(), 2);

    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout));
    layout.outputBuses.set (0, juce::AudioChannelSet::create5point1());
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout));
}

// A note played at sample k sounds from sample k + latency on: the latency hosts are told is the
// one the sound has, at every rate, wherever in a block the note falls, before and after a prepare.
TEST (ProcessorBlock, TheReportedLatencyIsWhereANoteStartsToSound)
{
    {
        SelvaneAudioProcessor unprepared;
        EXPECT_EQ (unprepared.getLatencySamples(), 1 + selvane::dsp::PeakLimiter::kLatencySamples);
    }
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int k : { 0, 100, 510 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, note at " + juce::String (k));
            SelvaneAudioProcessor p;
            p.prepareToPlay (rate, 512);
            EXPECT_EQ (p.getLatencySamples(), 1 + selvane::dsp::PeakLimiter::kLatencySamples);
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            p.processBlock (buffer, midi);
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), k);
            p.processBlock (buffer, midi);
            std::vector<float> heard (buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
            midi.clear();
            p.processBlock (buffer, midi);
            heard.insert (heard.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
            int onset = 0;
            while (onset < (int) heard.size() && heard[(size_t) onset] == 0.0f)
                ++onset;
            EXPECT_EQ (onset, k + p.getLatencySamples());
        }
}

TEST (ProcessorBlock, OddRatesSizesAndLayoutsRenderFiniteOutputWithoutAllocating)
{
    SelvaneAudioProcessor p;
    struct Case { double rate; int block; int channels; };
    const Case cases[] {
        { 8000, 1, 2 }, { 22050, 17, 2 }, { 44100, 512, 2 }, { 48000, 8192, 2 }, { 96000, 64, 1 },
        { 192000, 333, 2 }, { 384000, 8192, 2 }, { 44100, 256, 6 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.block) + " samples, " + juce::String (c.channels) + " ch");
        p.prepareToPlay (c.rate, c.block);
        juce::AudioBuffer<float> buffer (c.channels, c.block);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);
        for (int i = 0; i < 8; ++i)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + i, 0.8f), 0);
            midi.addEvent (juce::MidiMessage::noteOff (1, 48 + i), c.block - 1);
            buffer.setSample (0, 0, std::numeric_limits<float>::quiet_NaN()); // hosts may hand over garbage
            selvane::testing::ScopedAllocationCounter allocations;
            p.processBlock (buffer, midi);
            EXPECT_EQ (allocations.count(), 0u);
            EXPECT_EQ (allocations.releases(), 0u);
            ASSERT_TRUE (allFinite (buffer));
        }
        juce::AudioBuffer<float> empty (2, 0);
        p.processBlock (empty, midi);
    }
}

TEST (ProcessorBlock, ZeroLengthBlockLeavesTheLoadMeasureAlone)
{
    SelvaneAudioProcessor p;
    p.prepareToPlay (48000, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    const float load = p.getCpuLoadPercent();
    juce::AudioBuffer<float> empty (2, 0);
    p.processBlock (empty, midi);
    EXPECT_EQ (p.getCpuLoadPercent(), load);
}

TEST (ProcessorBlock, SmallBlocksStillMoveTheLoadMeasure)
{
    // A host's 16-sample blocks are measured one in several, never none.
    SelvaneAudioProcessor p;
    p.prepareToPlay (48000, 16);
    juce::AudioBuffer<float> buffer (2, 16);
    juce::MidiBuffer midi;
    for (int i = 0; i < 64; ++i)
        p.processBlock (buffer, midi);
    EXPECT_GT (p.getCpuLoadPercent(), 0.0f);
}

TEST (ProcessorBlock, HostTempoIsTakenWhenUsableAndTheParameterOtherwise)
{
    SelvaneAudioProcessor p;
    FakePlayHead head;
    p.setPlayHead (&head);
    p.prepareToPlay (48000, 128);
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;

    struct Case { double hostBpm; bool hostHasBpm; float parameterBpm; double expected; };
    const Case cases[] {
        { 300, true, 120, 300 },                                        // no clamp on a host tempo
        { 0, false, 300, 240 },                                          // parameter clamped to 40..240
        { std::numeric_limits<double>::quiet_NaN(), true, 90, 90 },      // NaN ignored
        { std::numeric_limits<double>::infinity(), true, 100, 100 },     // infinity ignored
        { -20, true, 130, 130 },                                         // negative ignored
        { 0, true, 20, 40 },                                             // zero ignored, parameter clamped
    };
    auto* bpmParam = p.getParameterTree().getParameter ("lfoSyncBpm");
    for (const auto& c : cases)
    {
        head.info = {};
        if (c.hostHasBpm)
            head.info.setBpm (c.hostBpm);
        bpmParam->setValueNotifyingHost (bpmParam->convertTo0to1 (juce::jlimit (40.0f, 240.0f, c.parameterBpm)));
        if (c.parameterBpm > 240.0f || c.parameterBpm < 40.0f)
        {
            p.getParameterTree().getRawParameterValue ("lfoSyncBpm")->store (c.parameterBpm);
            p.getEngine().noteParameterValuesWritten();
        }
        p.processBlock (buffer, midi);
        EXPECT_DOUBLE_EQ (p.getHostTempo(), c.expected) << c.hostBpm << " / " << c.parameterBpm;
    }
    p.setPlayHead (nullptr);
}

TEST (EngineMeter, JumpsUpAtOnceAndFalls24DbPerSecond)
{
    SelvaneAudioProcessor p;
    auto& engine = p.getEngine();
    // Output gain is -6 dB by default and the limiter holds peaks below -0.3 dB: set the gain
    // to 0 dB and the limiter off, before prepare so that no gain ramp runs, so that the peak
    // leaves at full scale.
    p.getParameterTree().getRawParameterValue ("outputGain")->store (0.0f);
    p.getParameterTree().getRawParameterValue ("limiterEnable")->store (0.0f);
    p.getEngine().noteParameterValuesWritten();
    engine.prepare (48000, 480);
    juce::AudioBuffer<float> block (2, 480);
    block.clear();
    block.setSample (0, 10, 1.0f);
    EXPECT_NEAR (engine.processOutput (block, 48000), 0.0f, 1e-4f);
    block.clear();
    EXPECT_NEAR (engine.processOutput (block, 48000), -0.24f, 1e-4f);
    for (int i = 0; i < 600; ++i)
        engine.processOutput (block, 48000);
    EXPECT_EQ (engine.getOutputPeakDb(), -120.0f);
}

// The engine with the output gain at 0 dB and the limiter off, so that a sample leaves as it came.
selvane::dsp::SynthEngine& engineAtFullScale (SelvaneAudioProcessor& p, int blockSize)
{
    p.getParameterTree().getRawParameterValue ("outputGain")->store (0.0f);
    p.getParameterTree().getRawParameterValue ("limiterEnable")->store (0.0f);
    auto& engine = p.getEngine();
    engine.noteParameterValuesWritten();
    engine.prepare (48000, blockSize);
    return engine;
}

// The meter reads the block's largest magnitude in either channel, wherever it lies: in the
// block's uneven end, a negative one, one between. (The output comes 64 samples late: a sample
// put at 64 leaves at 128.)
TEST (EngineMeter, ShowsTheLargestMagnitudeWhereverItLies)
{
    struct Case
    {
        int channel, sample;
        float value;
    };
    const Case cases[] { { 0, 0, 0.5f }, { 1, 65, -0.7f }, { 0, 64, 0.3f }, { 1, 31, -0.9f } };
    for (const auto& c : cases)
    {
        SelvaneAudioProcessor p;
        auto& engine = engineAtFullScale (p, 130);
        juce::AudioBuffer<float> block (2, 130); // longer than the meter's stride, not a multiple of four
        block.clear();
        block.setSample (1 - c.channel, 7, 0.1f);
        block.setSample (c.channel, c.sample, c.value);
        EXPECT_NEAR (engine.processOutput (block, 48000), 20.0f * std::log10 (std::abs (c.value)), 1e-4f)
            << "channel " << c.channel << ", sample " << c.sample;
    }
}

TEST (EngineMeter, SmallBlocksMoveItTogetherOnceTheyAddUpToItsStride)
{
    // Sixteen-sample blocks: the meter stands until eight of them have passed, then shows the
    // loudest of the eight and the fall over all 128 samples.
    SelvaneAudioProcessor p;
    auto& engine = engineAtFullScale (p, 16);
    juce::AudioBuffer<float> block (2, 16);
    const float peaks[] { 0.1f, 0.5f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 0.125f };
    for (size_t b = 0; b < std::size (peaks); ++b)
    {
        block.clear();
        if (peaks[b] > 0.0f)
            block.setSample (1, 3, -peaks[b]);
        const float shown = engine.processOutput (block, 48000);
        if (b + 1 < std::size (peaks))
            EXPECT_EQ (shown, -120.0f) << b;
        else
            EXPECT_NEAR (shown, 20.0f * std::log10 (0.5f), 1e-4f);
    }
    block.clear();
    for (int b = 0; b < 8; ++b)
        engine.processOutput (block, 48000);
    EXPECT_NEAR (engine.getOutputPeakDb(), 20.0f * std::log10 (0.5f) - 128 * 24.0f / 48000.0f, 1e-4f);
}

TEST (EngineControls, BendWheelAndPressureAreClamped)
{
    SelvaneAudioProcessor p;
    auto& engine = p.getEngine();
    struct Case { int wheel; float semitones; };
    for (const auto& c : { Case { 16383, 1.99976f }, Case { 0, -2.0f }, Case { -5, -2.0f }, Case { 20000, 1.99976f }, Case { 8192, 0.0f } })
    {
        engine.setPitchBend (c.wheel);
        EXPECT_NEAR (engine.getVoice().getPitchBendSemitones(), c.semitones, 1e-5f) << c.wheel;
    }
    engine.setModWheel (1.5f);
    EXPECT_EQ (engine.getVoice().getModWheel(), 1.0f);
    engine.setPressure (-0.2f);
    EXPECT_EQ (engine.getVoice().getPressure(), 0.0f);
}
} // namespace
