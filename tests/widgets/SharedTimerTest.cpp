// The shared clock: rates, and timers that stop, start or delete timers from inside a tick.
#include "support/GuiTestSupport.h"
#include "vimbrel/widgets/SharedTimer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using vimbrel::widgets::SharedTimer;

namespace
{
struct Counter : SharedTimer
{
    int calls = 0;
    std::function<void()> onTick;
    void timerCallback() override
    {
        ++calls;
        if (onTick)
            onTick();
    }
};
} // namespace

TEST (SharedTimers, KeepTheirRateUpToTheClocksAndStopWhenAsked)
{
    struct Case { int hz; int low; int high; };
    // Over one second: a slow timer keeps its rate; a fast one gets every tick of the 30 Hz clock,
    // no more. A loaded machine delivers late, never early: the lower bounds are loose.
    const Case cases[] { { 5, 3, 6 }, { 20, 10, 22 }, { 60, 12, 32 } };
    Counter timers[3];
    for (int i = 0; i < 3; ++i)
        timers[i].startTimerHz (cases[i].hz);
    vimbrel::test::pumpMessages (1000);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_GE (timers[i].calls, cases[i].low) << cases[i].hz << " Hz";
        EXPECT_LE (timers[i].calls, cases[i].high) << cases[i].hz << " Hz";
        timers[i].stopTimer();
        EXPECT_FALSE (timers[i].isTimerRunning());
    }
    const int before = timers[2].calls;
    vimbrel::test::pumpMessages (200);
    EXPECT_EQ (timers[2].calls, before);
}

TEST (SharedTimers, ATickSurvivesTimersStoppedStartedAndDeletedByOthers)
{
    auto doomed = std::make_unique<Counter>();
    Counter stopper, starter, late, selfStopping;
    auto* doomedRaw = doomed.get();
    // The first timer of the tick deletes one later in the list, stops another and starts a third.
    stopper.onTick = [&] {
        doomed.reset();
        selfStopping.stopTimer();
        if (! late.isTimerRunning())
            late.startTimerHz (30);
    };
    selfStopping.onTick = [&] { selfStopping.stopTimer(); };
    stopper.startTimerHz (30);
    doomedRaw->startTimerHz (30);
    selfStopping.startTimerHz (30);
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return late.calls >= 3; }, 3000));
    EXPECT_EQ (doomed, nullptr);
    EXPECT_EQ (selfStopping.calls, 0); // stopped before its turn in the first tick
    EXPECT_GE (stopper.calls, 3);
}

TEST (SharedTimers, TheClockStopsWithItsLastTimerAtOnce)
{
    // Outside a tick (an editor closed by its host) and inside one (a timer stopping itself): in
    // either case the clock stops before JUCE may shut down, so the next editor starts it again.
    struct Case { const char* name; bool fromItsOwnTick; };
    for (const auto& c : { Case { "stopped from outside", false }, Case { "stopped inside its tick", true } })
    {
        SCOPED_TRACE (c.name);
        Counter timer;
        if (c.fromItsOwnTick)
            timer.onTick = [&] { timer.stopTimer(); };
        timer.startTimerHz (30);
        ASSERT_TRUE (SharedTimer::isClockRunning());
        if (c.fromItsOwnTick)
            ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return timer.calls > 0; }));
        else
            timer.stopTimer();
        EXPECT_FALSE (SharedTimer::isClockRunning());
        timer.startTimerHz (30);
        EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return timer.calls >= 2; }));
        timer.stopTimer();
    }
}
