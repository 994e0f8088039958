// A note played into the built VST3 bundle comes out finite and in tune.
#include "host/BuiltVst3.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <vector>

namespace
{
using selvane::testing::upwardCrossingFrequency;

TEST (Vst3Voice, NotePlayedThroughTheHostSoundsFiniteAndInTune)
{
    juce::PluginDescription description;
    ASSERT_TRUE (selvane::testing::findBuiltVst3 (description)) << "no plug-in in " << SELVANE_VST3_PATH;

    struct Case { double rate; int note; double hz; };
    // Each case pairs a rate with a note and its pitch: note 69 at 440 Hz, 57 an octave lower at
    // 220, 81 an octave higher at 880.
    for (const auto& c : { Case { 48000.0, 69, 440.0 }, Case { 44100.0, 57, 220.0 }, Case { 96000.0, 81, 880.0 } })
    {
        SCOPED_TRACE (c.rate);
        auto plugin = selvane::testing::loadBuiltVst3 (description, c.rate, 512);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (c.rate, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        std::vector<float> left;
        // About a second of blocks: at 48000 Hz, 48000 / 512 = 93 blocks, or 47616 samples.
        for (int b = 0; b < (int) c.rate / 512; ++b)
        {
            midi.clear();
            // The note starts at the first block's first sample and is held to the end, with no
            // note-off.
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, c.note, 0.9f), 0);
            buffer.clear();
            plugin->processBlock (buffer, midi);
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
        }
        for (float v : left)
            ASSERT_TRUE (std::isfinite (v));
        // Crossings before sample 4096 are skipped, so the note's onset stays out of the pitch,
        // which must land within 0.05 Hz.
        EXPECT_NEAR (upwardCrossingFrequency (left, c.rate, 4096), c.hz, 0.05);
        plugin->releaseResources();
    }
}
} // namespace
