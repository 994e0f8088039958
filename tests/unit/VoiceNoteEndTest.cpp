// How a note ends: the stages behind the amp (modulation effect, post EQ, output DC blocker,
// mono-low) play out what they hold, with no step, and then give exact zeros.
#include "VoiceHarness.h"
#include "processor/PluginProcessor.h"

namespace
{
using namespace selvane::testing;

// Index one past the last sample that is not exactly 0.
size_t soundingEnd (const std::vector<float>& x)
{
    size_t end = x.size();
    while (end > 0 && x[end - 1] == 0.0f)
        --end;
    return end;
}

struct EndCase
{
    const char* name;
    std::vector<Setting> settings;
    int note = 48;
};

// No step after `from` may stand out of the signal: each stays within twice the largest of the
// 5 ms before it, give or take -100 dBFS.
void expectNoStepStandsOut (const std::vector<float>& x, size_t from, double rate)
{
    const auto window = (size_t) (0.005 * rate);
    for (size_t i = std::max (from, window + 1); i < x.size(); ++i)
    {
        const float step = std::abs (x[i] - x[i - 1]);
        if (step <= 1.0e-5f)
            continue;
        const float own = largestStep (x, i - window, i);
        if (step > 2.0f * own + 1.0e-5f)
        {
            ADD_FAILURE() << "a step of " << toDb (step) << " dB at sample " << i << " where the signal's own were "
                          << toDb (own) << " dB";
            return;
        }
    }
}

// A held note released over 30 ms. From the amp's end on no step stands out of the signal, and
// the output reaches exact zeros and stays there.
TEST (VoiceNoteEnd, StagesBehindTheAmpPlayOutWithoutAStepThenFallToExactZeros)
{
    const std::vector<EndCase> cases {
        { "init patch", {} },
        { "low note with sub", { { "subLevel", 0.0f } }, 28 },
        { "diode drive", { { "driveMode", 1.0f }, { "drive", 24.0f }, { "osc1DcwDepth", 1.0f }, { "osc1DcwSustain", 1.0f } }, 36 },
        { "fold drive", { { "driveMode", 2.0f }, { "drive", 18.0f }, { "osc1Wave", 8.0f }, { "osc1PulseWidth", 0.15f } }, 40 },
        { "chorus", { { "modFxEnable", 1.0f }, { "driveMode", 1.0f }, { "drive", 20.0f } }, 36 },
        { "flanger and post EQ",
          { { "modFxEnable", 1.0f }, { "modFxMode", 1.0f }, { "postEqEnable", 1.0f }, { "postEqTilt", -10.0f },
            { "postEqNotchDepth", 1.0f }, { "postEqNotchHz", 120.0f }, { "driveMode", 1.0f }, { "drive", 20.0f } }, 33 },
        { "post EQ", { { "postEqEnable", 1.0f }, { "postEqTilt", 9.0f }, { "postEqNotchDepth", 0.8f }, { "drive", 12.0f }, { "driveMode", 1.0f } }, 30 },
        { "wide with mono-low and post noise",
          { { "osc2Level", 0.0f }, { "reeseSpread", 1.0f }, { "osc2Detune", 25.0f }, { "noiseLevel", -12.0f },
            { "noiseRouting", 1.0f }, { "driveMode", 1.0f }, { "drive", 16.0f } }, 31 },
    };
    for (const double rate : { 48000.0, 96000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + " at " + std::to_string ((int) rate));
            VoiceRig rig (rate, 256);
            applyAll (rig, c.settings);
            rig.set ("ampRelease", 0.03f);
            rig.voice.prepare (rate, 256);
            rig.voice.noteOn (c.note, 1.0f, false);
            const auto held = rig.render ((int) (0.3 * rate));
            rig.voice.noteOff();
            const auto tail = rig.render ((int) (1.5 * rate));
            ASSERT_GT (peakOf (held.left), 0.01f);
            const auto ampEnd = (size_t) (0.03 * rate);
            for (const auto* x : { &tail.left, &tail.right })
            {
                const size_t end = soundingEnd (*x);
                EXPECT_LT (end, x->size() - (size_t) (0.2 * rate)) << "still sounding at the render's end";
                expectNoStepStandsOut (*x, ampEnd, rate);
                EXPECT_LE (std::abs ((*x)[end - 1]), 1.0e-5f) << "the jump to exact zero";
            }
            EXPECT_FALSE (rig.voice.isSounding());
            // Silent means silent: nothing more comes out, and a render costs nothing.
            const auto after = rig.render (4096);
            EXPECT_EQ (peakOf (after.left), 0.0f);
            EXPECT_EQ (peakOf (after.right), 0.0f);
        }
}

// Factory presets of the short categories played through the processor with delay and reverb
// off (so the voice's own end is heard): the last sample before exact zeros is no tick.
TEST (VoiceNoteEnd, ShortFactoryPresetsEndWithoutATick)
{
    const char* presets[] { "phase_kick_snap.xml", "snare_pd.xml", "tom_drop.xml", "industrial_pipe_hit.xml",
                            "jungle_ghost_snare.xml", "pitched_perc.xml", "marimba_wood.xml", "synth_clav.xml",
                            "harpsichord.xml", "kalimba_pd.xml" };
    for (const double rate : { 48000.0, 96000.0 })
        for (const char* preset : presets)
        {
            SCOPED_TRACE (std::string (preset) + " at " + std::to_string ((int) rate));
            SelvaneAudioProcessor p;
            ASSERT_TRUE (p.loadFactoryPreset (preset, false));
            for (const char* id : { "delayEnable", "reverbEnable", "performMode" })
                if (auto* parameter = p.getParameterTree().getParameter (id))
                    parameter->setValueNotifyingHost (0.0f);
            constexpr int block = 256;
            p.prepareToPlay (rate, block);
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            std::vector<float> left, right;
            const int blocks = (int) (2.5 * rate) / block;
            for (int b = 0; b < blocks; ++b)
            {
                midi.clear();
                if (b == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 48, 0.9f), 5);
                if (b == (int) (0.15 * rate) / block)
                    midi.addEvent (juce::MidiMessage::noteOff (1, 48), 100);
                buffer.clear();
                p.processBlock (buffer, midi);
                left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
                right.insert (right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + block);
            }
            ASSERT_GT (peakOf (left), 0.01f);
            for (const auto* x : { &left, &right })
            {
                const size_t end = soundingEnd (*x);
                ASSERT_GT (end, 0u);
                EXPECT_LT (end, x->size() - (size_t) (0.1 * rate)) << "still sounding at the render's end";
                EXPECT_LE (std::abs ((*x)[end - 1]), 1.0e-5f) << "the jump to exact zero, " << toDb (std::abs ((*x)[end - 1])) << " dBFS";
                expectNoStepStandsOut (*x, (size_t) (0.15 * rate), rate);
            }
        }
}
} // namespace
