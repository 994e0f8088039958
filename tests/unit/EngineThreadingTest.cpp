// The editor's lock-free reads (modulation snapshot, output meter, scope) while the audio
// thread renders, resets and prepares: every value read whole, finite and in its range.
// Meant to run clean under ThreadSanitizer as well as in the normal build.
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
void setValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value)
{
    auto* p = tree.getParameter (id);
    ASSERT_NE (p, nullptr) << id;
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

TEST (EngineThreading, EditorReadsStayWholeWhileTheAudioThreadRendersAndResets)
{
    SelvaneAudioProcessor processor;
    auto& tree = processor.getParameterTree();
    setValue (tree, "lfo1Depth", 1.0f);
    setValue (tree, "lfo1Rate", 9.0f);
    setValue (tree, "mod2Source", 5.0f);       // LFO 1
    setValue (tree, "matrix2Mode", 2.0f);      // bidir
    setValue (tree, "mod2Target1Dest", 7.0f);  // pitch
    setValue (tree, "mod2Target1Depth", 0.1f);
    setValue (tree, "mod3Source", 3.0f);       // mod wheel
    setValue (tree, "matrix3Mode", 3.0f);      // abs
    setValue (tree, "mod3Target1Dest", 4.0f);  // osc1 dcw
    setValue (tree, "mod3Target1Depth", 1.0f);
    setValue (tree, "delayEnable", 1.0f);
    setValue (tree, "reverbEnable", 1.0f);
    setValue (tree, "outputGain", 12.0f);

    constexpr int kBlock = 256;
    processor.prepareToPlay (48000.0, kBlock);
    const float ceiling = std::pow (10.0f, tree.getRawParameterValue ("limiterCeilingDb")->load() / 20.0f);

    std::atomic<bool> done { false };
    std::atomic<int> reads { 0 };
    std::atomic<int> badSnapshot { 0 }, badMeter { 0 }, badScope { 0 };

    std::thread editor ([&] {
        std::vector<float> scope (4096);
        const auto& snapshot = processor.getEngine().getModulationSnapshot();
        while (! done.load (std::memory_order_acquire))
        {
            for (int k = 0; k < selvane::dsp::ModulationSnapshot::kSize; ++k)
            {
                const float v = snapshot.get (k);
                // Sources lie in -1..1; a slot's 8 targets add at most 2 each.
                const float limit = k < selvane::dsp::ModulationSnapshot::kNumSources ? 1.0f : 16.0f;
                if (! std::isfinite (v) || std::abs (v) > limit)
                    badSnapshot.fetch_add (1);
            }
            const float meter = processor.getEngine().getOutputPeakDb();
            if (! std::isfinite (meter) || meter < selvane::dsp::SynthEngine::kMeterFloorDb || meter > 0.0f)
                badMeter.fetch_add (1);
            const int n = processor.readScopeSamples (scope.data(), (int) scope.size());
            for (int i = 0; i < n; ++i)
                if (! std::isfinite (scope[(size_t) i]) || std::abs (scope[(size_t) i]) > ceiling + 1e-6f)
                    badScope.fetch_add (1);
            reads.fetch_add (1);
            std::this_thread::yield();
        }
    });

    // The audio thread: notes, wheel moves, resets from a panic and from the engine itself,
    // and now and then a host's prepare.
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    for (int block = 0; block < 600 || reads.load() < 50; ++block)
    {
        midi.clear();
        if (block % 12 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + block % 24, 0.9f), 3);
        if (block % 12 == 9)
            midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, block % 128), 10);
        if (block % 37 == 0)
            processor.requestPlayStateReset();
        if (block % 53 == 0)
            processor.getEngine().reset();
        if (block % 211 == 0)
            processor.prepareToPlay (48000.0, kBlock);
        processor.processBlock (buffer, midi);
        if (block > 100000)
            break;
    }
    done.store (true, std::memory_order_release);
    editor.join();

    EXPECT_GE (reads.load(), 50);
    EXPECT_EQ (badSnapshot.load(), 0);
    EXPECT_EQ (badMeter.load(), 0);
    EXPECT_EQ (badScope.load(), 0);
}
} // namespace
