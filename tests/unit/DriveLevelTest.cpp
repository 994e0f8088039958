// With auto make-up on, turning the drive up keeps the level: every curve, the single drive and
// the multiband drive, on the init patch and on two bass presets (one through a resonant
// low-pass its envelope sweeps), within 2 dB of drive 0 over the whole amount range. Without it
// the level falls as the curves squash.
//
// The level is measured at the voice (output limiter off) and at the limited output a user
// hears. At the limited output one case is left out: the single drive's fold into the low-pass
// of a bass levelled close to the ceiling. The low-pass keeps only the short stretches where the
// fold's input stands still, so at the same loudness the sound's peaks are 6-10 dB higher (reese
// classic at 24 dB: crest factor 9 -> 18.5 dB; rubber funk mid 4.9 -> 12.3 dB) and the limiter
// takes 1.8-4.3 dB off from 15 dB up. No make-up can win that back without the limiter pumping
// (6 dB more into it gains 1.5 dB while its reduction swings 3-12 dB); the same fold in the
// multiband drive, with no low-pass after it, keeps its level there.
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
struct Setting
{
    const char* id;
    float value;
};

enum class Output { voice, limited };

// RMS in dB of a held note (both channels, after the first 150 ms) through the processor, with
// the output limiter off (the voice's level) or as the preset has it.
double heldNoteLevelDb (const char* preset, const std::vector<Setting>& settings, Output output = Output::voice)
{
    SelvaneAudioProcessor processor;
    if (preset != nullptr)
        EXPECT_TRUE (processor.loadFactoryPreset (preset, false)) << preset;
    auto& tree = processor.getParameterTree();
    for (const auto& s : settings)
    {
        auto* p = tree.getParameter (s.id);
        if (p == nullptr)
            ADD_FAILURE() << "no parameter " << s.id;
        else
            p->setValueNotifyingHost (p->convertTo0to1 (s.value));
    }
    if (output == Output::voice)
        if (auto* limiter = tree.getParameter ("limiterEnable"))
            limiter->setValueNotifyingHost (0.0f);
    constexpr int block = 512;
    processor.prepareToPlay (48000.0, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 40, 0.8f), 0);
    double sum = 0.0;
    size_t count = 0;
    for (int b = 0; b < 47; ++b) // 0.5 s
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
        midi.clear();
        if (b * block < 7200)
            continue;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
            {
                const double v = buffer.getSample (ch, i);
                sum += v * v;
                ++count;
            }
    }
    return 10.0 * std::log10 (std::max (sum / (double) count, 1.0e-30));
}

// The init patch; a bass through a 900 Hz ladder low-pass; a bass through a resonant state
// low-pass its envelope sweeps (velocity adds drive there too).
const char* const kPatches[] { nullptr, "reese_classic.xml", "rubber_funk_mid.xml" };
const char* const kModes[] { "soft", "diode", "fold" };
constexpr int kFold = 2;

std::vector<Setting> singleDrive (int mode, float db)
{
    return { { "drive", db }, { "driveMode", (float) mode }, { "driveAutoMakeup", 1.0f } };
}

std::vector<Setting> everyBand (int mode, float db)
{
    return { { "mbdEnable", 1.0f },           { "driveAutoMakeup", 1.0f },  { "mbdLowAmount", db },
             { "mbdMidAmount", db },          { "mbdHighAmount", db },      { "mbdLowMode", (float) mode + 1.0f },
             { "mbdMidMode", (float) mode + 1.0f }, { "mbdHighMode", (float) mode + 1.0f } };
}

// The level from 3 to 24 dB in 3 dB steps against drive 0.
void expectLevelHeld (const char* patch, std::vector<Setting> (*settings) (int, float), int mode, Output output, const char* what)
{
    const double reference = heldNoteLevelDb (patch, settings (mode, 0.0f), output);
    for (float db = 3.0f; db <= 24.0f; db += 3.0f)
        EXPECT_NEAR (heldNoteLevelDb (patch, settings (mode, db), output) - reference, 0.0, 2.0)
            << (patch != nullptr ? patch : "init") << ", " << what << " " << kModes[mode] << " at " << db << " dB"
            << (output == Output::limited ? ", limited output" : "");
}

TEST (DriveLevel, AutoMakeupHoldsTheLevelOfDriveZeroForEveryCurve)
{
    for (const char* patch : kPatches)
        for (int mode = 0; mode < 3; ++mode)
            expectLevelHeld (patch, singleDrive, mode, Output::voice, "drive");
}

TEST (DriveLevel, AutoMakeupHoldsTheLevelOfDriveZeroInTheMultibandDrive)
{
    for (const char* patch : kPatches)
        for (int mode = 0; mode < 3; ++mode)
            expectLevelHeld (patch, everyBand, mode, Output::voice, "bands");
}

TEST (DriveLevel, AutoMakeupHoldsTheLevelAtTheLimitedOutput)
{
    for (const char* patch : kPatches)
        for (int mode = 0; mode < 3; ++mode)
        {
            // The single fold into a bass's low-pass is left out (see the top of the file).
            if (patch == nullptr || mode != kFold)
                expectLevelHeld (patch, singleDrive, mode, Output::limited, "drive");
            expectLevelHeld (patch, everyBand, mode, Output::limited, "bands");
        }
}

TEST (DriveLevel, WithoutAutoMakeupTheLevelFallsAsTheCurveSquashes)
{
    const double reference = heldNoteLevelDb (nullptr, { { "drive", 0.0f } });
    EXPECT_LT (heldNoteLevelDb (nullptr, { { "drive", 24.0f } }) - reference, -10.0);
}
} // namespace
