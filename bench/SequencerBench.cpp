// Cost of the phrase sequencer and arpeggiator per block, alone and as a share of the whole
// audio block. The fastest setting is 1/32 at 600 BPM: the note rate of 1/64 at 300 BPM.
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>
#include <chrono>

namespace
{
constexpr double kRate = 48000.0;
constexpr double kFastTempo = 600.0;
constexpr int kFastestDivision = 6; // 1/32

// Both the arpeggiator rate and the pattern sync take the fastest division, so either perform mode
// runs at the top note rate the file names.
selvane::SequencerSettings fastSettings (int performMode)
{
    selvane::SequencerSettings s;
    s.performMode = performMode;
    s.arpRate = kFastestDivision;
    s.patternSyncDiv = kFastestDivision;
    s.arpMode = 2;
    s.arpOctaves = 4;
    s.arpGate = 0.5f;
    s.arpSwing = 0.3f;
    s.scaleMask = selvane::scaleMaskFor (1);
    return s;
}

void fillPattern (selvane::PatternSequencer& sequencer)
{
    // Every fifth step (i % 5 == 4) gets note -1 and the rest get notes 48 to 71: for example, i =
    // 3 gives 48 + 21 = 69. Every third step, starting at step 0, is accented.
    for (int i = 0; i < selvane::PatternSequencer::kMaxSteps; ++i)
        sequencer.setStep (i, { i % 5 == 4 ? -1 : 48 + (i * 7) % 24, i % 3 == 0 ? selvane::PatternStep::kAccent : 0, 0.72f });
    sequencer.setStepCount (selvane::PatternSequencer::kMaxSteps);
}

// A host playing at a fixed tempo, its position moving on with every block.
class PlayingHost final : public juce::AudioPlayHead
{
public:
    // Each call reports the fixed fast tempo, always playing, at the current `ppq`. The timed loop
    // advances `ppq` itself, so the position moves only between blocks.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (kFastTempo);
        info.setPpqPosition (ppq);
        info.setIsPlaying (true);
        return info;
    }
    double ppq = 0.0;
};

// Five held notes; the count 5 passed to `process` must match this array's length.
const selvane::NoteStackEntry kChord[] { { 48, 0.9f }, { 55, 0.7f }, { 60, 0.8f }, { 63, 0.6f }, { 67, 1.0f } };

// Sequencer alone (the reported time is per block): performMode 1 = the 128-step pattern, 2 = the arpeggiator.
void sequencerProcess (benchmark::State& state)
{
    const int block = static_cast<int> (state.range (1));
    selvane::PatternSequencer sequencer;
    sequencer.setSampleRate (kRate);
    sequencer.setSettings (fastSettings (static_cast<int> (state.range (0))));
    fillPattern (sequencer);
    selvane::SequencerEvent events[selvane::PatternSequencer::kMaxEvents];

    double position = 0.0;
    for (auto _ : state)
    {
        // The transport is set before every block, so the sequencer always sees the position that
        // the previous block's advance produced.
        sequencer.setTransport (kFastTempo, position, true);
        benchmark::DoNotOptimize (sequencer.process (block, kChord, 5, events));
        // The advance in quarter notes is block * BPM / (60 * rate). For a 512 block: 512 * 600 /
        // 2,880,000 ≈ 0.107 beats.
        position += block * kFastTempo / (60.0 * kRate);
    }
}

// The whole audio block with the arpeggiator at full speed, and the sequencer's share of it.
void processBlockWithArpeggiator (benchmark::State& state)
{
    const int block = static_cast<int> (state.range (0));
    SelvaneAudioProcessor processor;
    auto& tree = processor.getParameterTree();
    const auto setParameter = [&tree] (const char* id, float value)
    {
        auto* p = tree.getParameter (id);
        // The values below are plain parameter values, mapped to the normalised range before they
        // are set.
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    };
    setParameter ("performMode", 2.0f);
    setParameter ("arpRate", (float) kFastestDivision);
    setParameter ("arpMode", 2.0f);
    setParameter ("arpOctaves", 4.0f);
    PlayingHost host;
    // The play head points at a local, so it is cleared at the end before `host` goes out of
    // scope.
    processor.setPlayHead (&host);
    processor.prepareToPlay (kRate, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (const auto& e : kChord)
        midi.addEvent (juce::MidiMessage::noteOn (1, e.note, e.velocity), 0);
    // The chord's note-ons go in through one untimed block; after `clear`, the timed blocks
    // receive no new MIDI.
    processor.processBlock (buffer, midi);
    midi.clear();

    // The same sequencer work measured alone, for the share.
    selvane::PatternSequencer alone;
    alone.setSampleRate (kRate);
    alone.setSettings (fastSettings (2));
    selvane::SequencerEvent events[selvane::PatternSequencer::kMaxEvents];
    constexpr int kAloneBlocks = 20000;
    const auto aloneStart = std::chrono::steady_clock::now();
    for (int i = 0; i < kAloneBlocks; ++i)
    {
        // The position is computed from the block index, at the same rate as the timed loop's
        // advance.
        alone.setTransport (kFastTempo, i * block * kFastTempo / (60.0 * kRate), true);
        benchmark::DoNotOptimize (alone.process (block, kChord, 5, events));
    }
    // Mean seconds per block over the 20000 untimed sequencer blocks.
    const double aloneSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - aloneStart).count() / kAloneBlocks;

    const selvane::bench::RealTimeMeter meter;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        host.ppq += block * kFastTempo / (60.0 * kRate);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    processor.setPlayHead (nullptr);
    // The mean wall time per iteration includes the `ppq` update. Clamping to at least one
    // iteration avoids a division by zero.
    const double blockSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count()
                                / static_cast<double> (std::max<benchmark::IterationCount> (state.iterations(), 1));
    meter.report (state, kRate, block);
    state.counters["sequencer_ns_per_block"] = aloneSeconds * 1.0e9;
    // For example, 2 µs alone in a 40 µs block reports 5 %.
    if (blockSeconds > 0.0)
        state.counters["sequencer_share_pct"] = 100.0 * aloneSeconds / blockSeconds;
}
} // namespace

// Two modes times three block sizes gives six runs.
BENCHMARK (sequencerProcess)->ArgsProduct ({ { 1, 2 }, { 64, 512, 4096 } })->ArgNames ({ "mode", "block" });
BENCHMARK (processBlockWithArpeggiator)->Arg (64)->Arg (512)->Arg (4096)->ArgName ("block");
