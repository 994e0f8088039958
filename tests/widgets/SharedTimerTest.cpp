// The shared clock: rates, timers that stop, start or delete timers from inside a tick, and ticks
// that follow a window's refreshes, one paint for all they repaint.
#include "support/GuiTestSupport.h"
#include "support/WindowSystemRequests.h"
#include "vimbrel/widgets/PeakLevelMeter.h"
#include "vimbrel/widgets/SharedTimer.h"

#include <gtest/gtest.h>

#include <algorithm>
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

namespace
{
// Counts the frames a window paints: JUCE's Linux window asks the look of its top component for
// a context once per paint.
struct PaintCountingLook : juce::LookAndFeel_V4
{
    std::unique_ptr<juce::LowLevelGraphicsContext> createGraphicsContext (const juce::Image& image, juce::Point<int> origin,
                                                                          const juce::RectangleList<int>& clip) override
    {
        ++paints;
        largestPaint = std::max (largestPaint, clip.getBounds().getWidth() * clip.getBounds().getHeight());
        return juce::LookAndFeel_V4::createGraphicsContext (image, origin, clip);
    }
    int paints = 0;
    int largestPaint = 0;
};

struct Opaque : juce::Component
{
    Opaque() { setOpaque (true); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
};

// A window on the desktop, of its own or inside a host's window (as a plug-in's editor sits), and
// the window whose hiding hides it: its own, or the host's.
struct PlacedWindow
{
    explicit PlacedWindow (bool embedded)
    {
        if (embedded)
            hostShown = std::make_unique<vimbrel::test::DesktopWindow> (host, juce::Rectangle<int> (0, 0, 300, 200));
        window.setBounds (0, 0, 200, 100);
        window.addToDesktop (0, embedded ? host.getPeer()->getNativeHandle() : nullptr);
        window.setVisible (true);
    }
    ~PlacedWindow()
    {
        window.removeFromDesktop();
        hostShown.reset();
        vimbrel::test::pumpMessages (20);
    }
    juce::ComponentPeer& hiding() { return hostShown != nullptr ? *host.getPeer() : *window.getPeer(); }

    Opaque host, window;
    std::unique_ptr<vimbrel::test::DesktopWindow> hostShown;
};
} // namespace

TEST (SharedTimers, TickFromTheWindowsRefreshesWhileItIsOnTheDesktopAndFromTheirOwnTimerOtherwise)
{
    Opaque window;
    auto frames = std::make_unique<vimbrel::widgets::SharedClockFrames> (window);
    Counter fast, slow;
    fast.startTimerHz (30);
    slow.startTimerHz (20);
    EXPECT_FALSE (SharedTimer::isClockFollowingFrames()) << "no window yet";

    const auto rates = [&] (const char* when) {
        SCOPED_TRACE (when);
        fast.calls = slow.calls = 0;
        vimbrel::test::pumpMessages (1000);
        EXPECT_GE (fast.calls, 20);
        EXPECT_LE (fast.calls, 32);
        EXPECT_GE (slow.calls, 12);
        EXPECT_LE (slow.calls, 22);
    };
    {
        vimbrel::test::DesktopWindow shown (window, { 0, 0, 200, 100 });
        ASSERT_TRUE (vimbrel::test::pumpUntil ([] { return SharedTimer::isClockFollowingFrames(); }));
        rates ("following the window's refreshes");
        EXPECT_TRUE (SharedTimer::isClockFollowingFrames());
    }
    // The window's peer went without a word: the clock notices the refreshes stopped.
    EXPECT_TRUE (vimbrel::test::pumpUntil ([] { return ! SharedTimer::isClockFollowingFrames(); }, 1000));
    rates ("the window closed");

    {
        vimbrel::test::DesktopWindow shownAgain (window, { 0, 0, 200, 100 });
        ASSERT_TRUE (vimbrel::test::pumpUntil ([] { return SharedTimer::isClockFollowingFrames(); }));
        frames.reset();
        EXPECT_FALSE (SharedTimer::isClockFollowingFrames()) << "the last lender gone, the timer ticks at once";
        rates ("the window no longer lending its refreshes");
    }
    fast.stopTimer();
    slow.stopTimer();
    EXPECT_FALSE (SharedTimer::isClockRunning());
}

TEST (SharedTimers, WhatOneTickRepaintsGoesOutInOneFrame)
{
    // Two animations at different rates repainting two parts of one window, with a level meter
    // fed at 20 Hz beside them: together they cost one paint a tick, not one each.
    Opaque window, left, right;
    window.addAndMakeVisible (left);
    window.addAndMakeVisible (right);
    vimbrel::widgets::PeakLevelMeter meter;
    window.addAndMakeVisible (meter);
    left.setBounds (0, 0, 100, 100);
    right.setBounds (100, 0, 100, 100);
    meter.setBounds (200, 0, 10, 100);
    PaintCountingLook look;
    window.setLookAndFeel (&look);
    vimbrel::widgets::SharedClockFrames frames (window);
    vimbrel::test::DesktopWindow shown (window, { 0, 0, 210, 100 });

    Counter fast, slow, feed;
    fast.onTick = [&] { left.repaint(); };
    slow.onTick = [&] { right.repaint(); };
    bool loud = false;
    feed.onTick = [&] { meter.setLevel ((loud = ! loud) ? -3.0f : -30.0f); };
    fast.startTimerHz (30);
    slow.startTimerHz (20);
    feed.startTimerHz (20);
    ASSERT_TRUE (vimbrel::test::pumpUntil ([] { return SharedTimer::isClockFollowingFrames(); }));
    vimbrel::test::pumpMessages (300);
    look.paints = 0;
    fast.calls = 0;
    vimbrel::test::pumpMessages (1000);
    EXPECT_GE (fast.calls, 20);
    EXPECT_LE (look.paints, fast.calls + 1);
    fast.stopTimer();
    slow.stopTimer();
    feed.stopTimer();
    window.setLookAndFeel (nullptr);
}

TEST (SharedTimers, HeldTimersWaitWhileTheirWindowIsOutOfSightAndCatchUpWhenItShows)
{
    // The window unmapped itself (as a window manager minimises it), or the host's window it sits
    // in unmapped (as a host hides its plug-in window): a held animation neither ticks nor paints
    // until the window can be seen again, then it goes on and the window is painted whole; a
    // timer not held to it keeps its rate throughout.
    struct Case { const char* what; bool embedded; };
    for (const auto& c : { Case { "own window unmapped", false }, Case { "the host's window unmapped", true } })
    {
        SCOPED_TRACE (c.what);
        PaintCountingLook look;
        Opaque animated;
        PlacedWindow placed (c.embedded);
        auto& window = placed.window;
        window.setLookAndFeel (&look);
        window.addAndMakeVisible (animated);
        animated.setBounds (0, 0, 50, 50);
        {
            vimbrel::widgets::SharedClockFrames frames (window);
            Counter held, free;
            held.onTick = [&] { animated.repaint(); };
            held.holdWhileWindowHidden (animated);
            held.startTimerHz (30);
            free.startTimerHz (30);
            ASSERT_TRUE (vimbrel::test::pumpUntil ([] { return SharedTimer::isClockFollowingFrames(); }));
            ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return held.calls > 3 && look.paints > 3; }));
            EXPECT_FALSE (SharedTimer::isWindowHidden (animated));

            auto& hidden = placed.hiding();
            hidden.setVisible (false);
            ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return SharedTimer::isWindowHidden (animated); }, 1000));
            vimbrel::test::pumpMessages (100);
            held.calls = free.calls = look.paints = look.largestPaint = 0;
            vimbrel::test::pumpMessages (700);
            EXPECT_EQ (held.calls, 0);
            EXPECT_EQ (look.paints, 0);
            EXPECT_GE (free.calls, 10);

            hidden.setVisible (true);
            EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return ! SharedTimer::isWindowHidden (animated) && held.calls > 3; }, 1000));
            EXPECT_GT (look.paints, 0);
            EXPECT_GE (look.largestPaint, window.getWidth() * window.getHeight()) << "the whole window painted on its return";
            held.stopTimer();
            free.stopTimer();
        }
        window.setLookAndFeel (nullptr);
    }
}

TEST (SharedTimers, AWindowOfItsOwnIsAskedWhetherItCanBeSeenOnlyAfterAnEventThatCanChangeIt)
{
    // Asking is a round trip to the X server, which wakes the message thread twice. A window of
    // the process's own hears of every change (its mapping, the window manager's state on it), so
    // while it sits in sight nothing is asked; one embedded in a host's window hears nothing when
    // the host hides its own, so it is still asked every so often. Either way a hidden window is
    // found out.
    struct Case { const char* what; bool embedded; };
    for (const auto& c : { Case { "a window of its own", false }, Case { "a window in a host's", true } })
    {
        SCOPED_TRACE (c.what);
        PlacedWindow placed (c.embedded);
        auto& window = placed.window;
        {
            vimbrel::widgets::SharedClockFrames frames (window);
            Counter ticks;
            ticks.startTimerHz (30);
            ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return SharedTimer::isClockFollowingFrames() && ticks.calls > 3; }));
            vimbrel::test::pumpMessages (300);
            const auto before = vimbrel::test::requestsToTheWindowSystem();
            vimbrel::test::pumpMessages (1600);
            const auto asked = vimbrel::test::requestsToTheWindowSystem() - before;
            if (c.embedded)
                EXPECT_GE (asked, 3u) << "asked at least twice";
            else
                EXPECT_EQ (asked, 0u);
            EXPECT_FALSE (SharedTimer::isWindowHidden (window));

            auto& hidden = placed.hiding();
            hidden.setVisible (false);
            EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return SharedTimer::isWindowHidden (window); }, 1000)) << "hidden";
            hidden.setVisible (true);
            EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return ! SharedTimer::isWindowHidden (window); }, 1000)) << "shown again";
            ticks.stopTimer();
        }
    }
}
