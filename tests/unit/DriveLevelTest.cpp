// With auto make-up on, turning the drive up keeps the level: every curve, the single drive and
// the multiband drive, on the init patch and on two bass presets (one through a resonant
// low-pass its envelope sweeps), within 2 dB of drive 0 over the whole amount range. Without it
// the level falls as the curves squash.
//
// The level is the voice's, before the output limiter: a hard fold at the same loudness has
// peaks 6-10 dB higher (reese classic at 24 dB: crest factor 9 -> 18.5 dB), so on a preset
// levelled close to the ceiling the limiter takes up to 4.6 dB more off it, as it should.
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

// RMS in dB of a held note (both channels, after the first 150 ms) through the processor, with
// the output limiter off.
double heldNoteLevelDb (const char* preset, const std::vector<Setting>& settings)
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

TEST (DriveLevel, AutoMakeupHoldsTheLevelOfDriveZeroForEveryCurve)
{
    for (const char* patch : kPatches)
        for (int mode = 0; mode < 3; ++mode)
        {
            const double reference = heldNoteLevelDb (patch, { { "drive", 0.0f }, { "driveMode", (float) mode }, { "driveAutoMakeup", 1.0f } });
            for (float db = 3.0f; db <= 24.0f; db += 3.0f)
            {
                const double level = heldNoteLevelDb (patch, { { "drive", db }, { "driveMode", (float) mode }, { "driveAutoMakeup", 1.0f } });
                EXPECT_NEAR (level - reference, 0.0, 2.0) << (patch != nullptr ? patch : "init") << ", " << kModes[mode] << " at " << db << " dB";
            }
        }
}

TEST (DriveLevel, AutoMakeupHoldsTheLevelOfDriveZeroInTheMultibandDrive)
{
    for (const char* patch : kPatches)
        for (int mode = 0; mode < 3; ++mode)
        {
            const auto bands = [mode] (float db) {
                return std::vector<Setting> { { "mbdEnable", 1.0f },      { "driveAutoMakeup", 1.0f }, { "mbdLowAmount", db },
                                              { "mbdMidAmount", db },     { "mbdHighAmount", db },      { "mbdLowMode", (float) mode + 1.0f },
                                              { "mbdMidMode", (float) mode + 1.0f }, { "mbdHighMode", (float) mode + 1.0f } };
            };
            const double reference = heldNoteLevelDb (patch, bands (0.0f));
            for (float db = 3.0f; db <= 24.0f; db += 3.0f)
                EXPECT_NEAR (heldNoteLevelDb (patch, bands (db)) - reference, 0.0, 2.0)
                    << (patch != nullptr ? patch : "init") << ", bands " << kModes[mode] << " at " << db << " dB";
        }
}

TEST (DriveLevel, WithoutAutoMakeupTheLevelFallsAsTheCurveSquashes)
{
    const double reference = heldNoteLevelDb (nullptr, { { "drive", 0.0f } });
    EXPECT_LT (heldNoteLevelDb (nullptr, { { "drive", 24.0f } }) - reference, -10.0);
}
} // namespace
