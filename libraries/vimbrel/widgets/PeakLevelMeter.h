// A vertical output meter: its owner feeds levels in dB; the bar rises at once, falls back
// smoothly and carries a peak-hold line. Its ballistics step in ticks of 1/60 s; it is drawn from
// the editor's shared clock, two ticks a frame, so that it repaints in the same frames as the
// editor's other animations rather than in frames of its own.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "vimbrel/widgets/SharedTimer.h"

namespace vimbrel::widgets
{
class PeakLevelMeter : public juce::Component, private SharedTimer
{
public:
    static constexpr float floorDb = -120.0f;
    static constexpr float fallPerTickDb = 0.6f;      // 36 dB per second
    static constexpr int holdTicks = 60;              // one second
    static constexpr float peakFallPerTickDb = 0.23333333f; // about 14 dB per second

    PeakLevelMeter();
    ~PeakLevelMeter() override;

    // The latest level; non-finite values and those below -120 dB count as -120 dB, levels
    // above the top of the scale as the top.
    void setLevel (float db);

    float getShownDb() const noexcept { return shownDb; }
    float getPeakDb() const noexcept { return peakDb; }

    void paint (juce::Graphics&) override;
    // Steps the ballistics by this many ticks of 1/60 s and repaints if anything moved; public so
    // its owner's tests can step it.
    void advance (int ticks = 1);

private:
    static constexpr int ticksPerSecond = 60;
    void timerCallback() override;

    float minDb = -60.0f, maxDb = 6.0f;
    float warnDb = -6.0f, clipDb = -0.5f;
    float inputDb = floorDb, shownDb = floorDb, peakDb = floorDb;
    int holdTicksLeft = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PeakLevelMeter)
};
} // namespace vimbrel::widgets
