// A program change while a note still sounds: what rings fades out with the settings it had, and
// the new program starts afresh (a held key plays it again), never louder than either program
// playing that note alone and with no step beyond what the programs make themselves.
#include "unit/SignalProbe.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <optional>

namespace selvane::testing
{
namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr int kNote = 57;
constexpr int kBlocks = (int) (0.9 * kRate) / kBlock;
constexpr int kSwitchBlock = (int) (0.4 * kRate) / kBlock;
constexpr int kReleaseBlock = (int) (0.3 * kRate) / kBlock;

int programOf (SelvaneAudioProcessor& p, const char* file)
{
    const auto programs = p.getFactoryPrograms();
    for (size_t i = 0; i < programs.size(); ++i)
        if (programs[i].xml == file)
            return (int) i;
    ADD_FAILURE() << "no program " << file;
    return 0;
}

// The sequencer and arpeggiator off, so the key alone plays the voice.
void keyPlaysVoice (SelvaneAudioProcessor& p)
{
    if (auto* mode = p.getParameterTree().getParameter ("performMode"))
        mode->setValueNotifyingHost (0.0f);
}

struct Plan
{
    const char* first;
    std::optional<const char*> second; // chosen at kSwitchBlock
    bool released;                     // the key goes up at kReleaseBlock
    int noteOnBlock = 0;
};

// Left channel of the whole render.
std::vector<float> play (const Plan& plan)
{
    SelvaneAudioProcessor p;
    p.setCurrentProgram (programOf (p, plan.first));
    keyPlaysVoice (p);
    p.prepareToPlay (kRate, kBlock);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    std::vector<float> out;
    for (int b = 0; b < kBlocks; ++b)
    {
        if (plan.second && b == kSwitchBlock)
        {
            p.setCurrentProgram (programOf (p, *plan.second));
            keyPlaysVoice (p);
        }
        midi.clear();
        if (b == plan.noteOnBlock)
            midi.addEvent (juce::MidiMessage::noteOn (1, kNote, 0.9f), 0);
        if (plan.released && b == kReleaseBlock)
            midi.addEvent (juce::MidiMessage::noteOff (1, kNote), 0);
        buffer.clear();
        p.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + kBlock);
    }
    return out;
}

constexpr size_t kWindow = (size_t) (0.01 * kRate);

double windowRms (const std::vector<float>& x, size_t w) { return rmsOf (x, w * kWindow, (w + 1) * kWindow); }

TEST (ProgramSwitch, ARingingNoteNeverGetsLouderThanEitherProgramAloneAndNeverClicks)
{
    const std::pair<const char*, const char*> pairs[] {
        { "ambient_glide.xml", "snare_pd.xml" },          { "widescreen_lead.xml", "hihat_white.xml" },
        { "pure_drone.xml", "acid_diode_squelch.xml" },   { "lunar_chorus_pad.xml", "industrial_fold.xml" },
        { "dub_glacier.xml", "bass_impact.xml" },         { "hihat_white.xml", "ambient_glide.xml" },
    };
    for (const auto& [from, to] : pairs)
        for (const bool released : { false, true })
        {
            SCOPED_TRACE (std::string (from) + " -> " + to + (released ? ", releasing" : ", held"));
            const auto switched = play ({ from, to, released });
            const auto first = play ({ from, std::nullopt, released });
            const auto second = play ({ to, std::nullopt, released });
            // A held key plays the new program once the old sound has faded (4 ms, within the
            // block of the switch), as a note struck at the next block would.
            std::vector<float> restarted (switched.size(), 0.0f);
            if (! released)
                restarted = play ({ to, std::nullopt, false, kSwitchBlock + 1 });

            ASSERT_TRUE (allFinite (switched));
            const size_t from0 = (size_t) (kSwitchBlock * kBlock);
            for (size_t w = from0 / kWindow; (w + 1) * kWindow <= switched.size(); ++w)
            {
                const double level = windowRms (switched, w);
                const double alone = std::max ({ windowRms (first, w), windowRms (second, w), windowRms (restarted, w) });
                if (level < 1.0e-3) // -60 dBFS
                    continue;
                EXPECT_LE (toDb (level), toDb (alone) + 1.0) << "at " << (double) (w * kWindow) / kRate << " s";
            }
            const float ownSteps = std::max ({ largestStep (first, from0), largestStep (second, from0), largestStep (restarted, from0) });
            EXPECT_LE (largestStep (switched, from0), ownSteps * 1.1f + 1.0e-3f);
        }
}

// Nothing sounding: the new program's settings are taken at once, exactly as if it had been
// chosen before the note (no fade, no reset).
TEST (ProgramSwitch, WithNothingSoundingTheNewProgramPlaysAsIfChosenFirst)
{
    const auto switched = play ({ "ambient_glide.xml", "snare_pd.xml", false, kSwitchBlock + 1 });
    const auto direct = play ({ "snare_pd.xml", std::nullopt, false, kSwitchBlock + 1 });
    ASSERT_GT (peakOf (direct), 0.01f);
    for (size_t i = 0; i < direct.size(); ++i)
        ASSERT_EQ (switched[i], direct[i]) << "sample " << i;
}
} // namespace
} // namespace selvane::testing
