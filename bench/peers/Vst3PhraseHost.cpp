// Renders the peer benches' 10 s phrase at 48 kHz through a VST3 plug-in loaded by JUCE's own
// VST3 hosting (juce_audio_processors, as the host tests load ours), in blocks of a given size.
// Everything a JUCE-based host does for a block happens inside renderPhrase(), which
// bench/vst3-ratio.sh counts with callgrind: the host's processBlock (its walk over every
// parameter's change flag, the MIDI and audio hand-over) and the plug-in's work. Building the
// block's MIDI buffer and summing the output are the host's own work and left out.
//
//   vst3_phrase_host <path/to/bundle.vst3> <block> [rounds]
//
// With VST3_PROGRAM=n in the environment the host chooses the plug-in's program n (as a host's
// program list does) before it plays; without it the plug-in plays its default patch.
//
// Prints the output's RMS and, with rounds, the best round's real-time factor ("realtime_x"),
// as bench/peers/PhraseHost.cpp does for CLAP and LV2 plug-ins.
#include "Phrase.h"
#include "tests/support/ScratchHome.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
__attribute__ ((noinline)) void uncountedMidiEvents (juce::MidiBuffer& midi, int start, const NoteEvent* first, const NoteEvent* last)
{
    midi.clear();
    for (const auto* e = first; e != last; ++e)
        midi.addEvent (e->on ? juce::MidiMessage::noteOn (1, e->key, kVelocity) : juce::MidiMessage::noteOff (1, e->key, (juce::uint8) 0),
                       e->frame - start);
}

// The host's buffer for a block of count samples, over the output's own memory (and scratch
// channels for a plug-in with inputs), so that nothing is copied.
__attribute__ ((noinline)) void uncountedBlockBuffer (juce::AudioBuffer<float>& buffer, std::vector<float*>& channels, int count)
{
    buffer.setDataToReferTo (channels.data(), int (channels.size()), count);
}

int run (const char* path, int block, int rounds)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, path);
    if (found.isEmpty())
    {
        std::fprintf (stderr, "no VST3 plug-in in %s\n", path);
        return 1;
    }
    juce::String error;
    auto plugin = format.createInstanceFromDescription (*found[0], kRate, block, error);
    if (plugin == nullptr)
    {
        std::fprintf (stderr, "%s did not load: %s\n", path, error.toRawUTF8());
        return 1;
    }
    plugin->setNonRealtime (false);
    plugin->prepareToPlay (kRate, block);
    if (const char* program = std::getenv ("VST3_PROGRAM"); program != nullptr && *program != 0)
    {
        const int index = std::atoi (program);
        if (index < 0 || index >= plugin->getNumPrograms())
        {
            std::fprintf (stderr, "no program %d (%d programs)\n", index, plugin->getNumPrograms());
            return 1;
        }
        plugin->setCurrentProgram (index);
        std::printf ("program %d %s\n", index, plugin->getProgramName (index).toRawUTF8());
    }
    const int channelCount = std::max (2, std::max (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()));

    Output out;
    out.left.resize (size_t (block));
    out.right.resize (size_t (block));
    std::vector<std::vector<float>> scratch (size_t (channelCount - 2), std::vector<float> (size_t (block)));
    std::vector<float*> channels { out.left.data(), out.right.data() };
    for (auto& c : scratch)
        channels.push_back (c.data());
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    midi.ensureSize (256);

    // VST3_DUMP=<file>: the first phrase's output as interleaved 32-bit floats, to compare renders.
    const char* dumpPath = std::getenv ("VST3_DUMP");
    std::vector<float> dump;
    const BlockRenderer render = [&] (int start, int count, const NoteEvent* first, const NoteEvent* last) {
        uncountedMidiEvents (midi, start, first, last);
        uncountedBlockBuffer (buffer, channels, count);
        plugin->processBlock (buffer, midi);
        if (dumpPath != nullptr && out.frames < kPhraseFrames)
            for (int i = 0; i < count; ++i)
                dump.insert (dump.end(), { out.left[size_t (i)], out.right[size_t (i)] });
        uncountedOutputSum (out, count);
    };
    renderPhrase (render, block, phrase());
    if (dumpPath != nullptr)
        if (FILE* file = std::fopen (dumpPath, "wb"))
        {
            std::fwrite (dump.data(), sizeof (float), dump.size(), file);
            std::fclose (file);
        }
    timePhrase (render, block, phrase(), rounds);

    std::printf ("rms %.6f\n", out.rms());
    std::printf ("hash %016llx\n", (unsigned long long) out.hash);
    std::printf ("parameters %d\n", plugin->getParameters().size());
    plugin->releaseResources();
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const int block = argc == 3 || argc == 4 ? std::atoi (argv[2]) : 0;
    const int rounds = argc == 4 ? std::atoi (argv[3]) : 0;
    if (block < 1 || block > 8192 || rounds < 0)
    {
        std::fprintf (stderr, "usage: %s <bundle.vst3> <block> [rounds]\n", argv[0]);
        return 2;
    }
    const selvane::test::ScratchHome home;
    const juce::ScopedJuceInitialiser_GUI juce;
    return run (argv[1], block, rounds);
}
