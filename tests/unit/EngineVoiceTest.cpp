// The engine's note handling over the voice, and a note played through the processor's block.
#include "VoiceHarness.h"
#include "processor/PluginProcessor.h"

namespace
{
// Zero release times on all four envelopes must make noteOff silence the voice at once, not start
// a fade; only residue in stages after the amp may still sound.
TEST (EngineVoice, NoteOffWithZeroReleasesSilencesEveryEnvelopeAtOnce)
{
    SelvaneAudioProcessor p;
    auto& tree = p.getParameterTree();
    for (const char* id : { "ampRelease", "filterRelease", "osc1DcwRelease", "osc2DcwRelease" })
        tree.getRawParameterValue (id)->store (0.0f); // below the knobs' range, as a damaged state could hold
    auto& engine = p.getEngine();
    // The raw stores above skip setValueNotifyingHost, so this call comes after them and before
    // prepare and reset.
    engine.noteParameterValuesWritten();
    engine.prepare (48000.0, 512);
    engine.reset();
    engine.noteOn (60, 1.0f, false);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    engine.render (buffer, 0, 512);
    const float note = buffer.getMagnitude (0, 0, 512);
    ASSERT_GT (note, 0.1f);

    // noteOff takes no note number here; the checks below expect it to end the one sounding voice.
    engine.noteOff();
    EXPECT_FALSE (engine.getVoice().isSounding());
    EXPECT_EQ (engine.getSoundingNote(), -1);
    // Only what the stages behind the amp still hold plays out (the output DC blocker's
    // residue), and then nothing at all.
    buffer.clear();
    engine.render (buffer, 0, 512);
    // The first block after noteOff must stay under a quarter of the note's peak; a peak of 0.4
    // allows at most 0.1.
    EXPECT_LT (buffer.getMagnitude (0, 512), 0.25f * note);
    // 48 blocks of 512 samples is 24576 samples, about half a second at 48 kHz, for the residue to
    // reach exact zero.
    for (int block = 0; block < 48; ++block)
    {
        buffer.clear();
        engine.render (buffer, 0, 512);
    }
    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
}

TEST (EngineVoice, SoundingNoteIsTheNoteReceivedBeforeTheOctaveShift)
{
    SelvaneAudioProcessor p;
    p.getParameterTree().getRawParameterValue ("octave")->store (3.0f); // +1
    auto& engine = p.getEngine();
    engine.noteParameterValuesWritten();
    EXPECT_EQ (engine.getSoundingNote(), -1);
    engine.prepare (48000.0, 512);
    engine.reset();
    engine.noteOn (60, 1.0f, false);
    EXPECT_EQ (engine.getSoundingNote(), 60);
    // The voice's pitch target is 72, twelve semitones above the received 60, while
    // getSoundingNote still reports 60.
    EXPECT_EQ (engine.getVoice().getNoteState().target, 72.0f);
    engine.reset();
    // reset brings the sounding note back to -1, the same value as before any note.
    EXPECT_EQ (engine.getSoundingNote(), -1);
    EXPECT_EQ (engine.getLatencySamples(), 1 + selvane::dsp::PeakLimiter::kLatencySamples); // the 2x core and the limiter's look-ahead
}

TEST (EngineVoice, MidiNoteThroughTheProcessorSoundsInTune)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        SelvaneAudioProcessor p;
        p.prepareToPlay (rate, 256);
        EXPECT_EQ (p.getLatencySamples(), 1 + selvane::dsp::PeakLimiter::kLatencySamples);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        std::vector<float> out;
        // The cast binds before the division, so this is about one second of blocks: 172 at 44100,
        // 187 at 48000, 375 at 96000.
        for (int b = 0; b < (int) rate / 256; ++b)
        {
            midi.clear();
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 69, 0.9f), 17);
            p.processBlock (buffer, midi);
            // Only channel 0 is gathered for the pitch and level checks.
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 256);
        }
        ASSERT_TRUE (selvane::testing::allFinite (out));
        EXPECT_NEAR (selvane::testing::zeroCrossingFrequency (out, rate, 4000), 440.0, 0.05);
        EXPECT_GT (selvane::testing::rmsOf (out, 4000), 0.1f);
    }
}
} // namespace
