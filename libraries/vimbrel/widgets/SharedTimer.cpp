#include "vimbrel/widgets/SharedTimer.h"

#include "vimbrel/widgets/WindowSight.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <vector>

namespace vimbrel::widgets
{
// The one clock: runs while any SharedTimer does. Lives for the whole process (a stopped
// juce::Timer holds nothing of JUCE's), so a timer stopped from inside a tick never deletes it.
class SharedClock : private juce::Timer
{
public:
    static constexpr double tickMs = 1000.0 / SharedTimer::tickHz;
    // While frames drive the ticks, the timer only checks that they still come: a window's peer
    // can go without telling anyone (JUCE deletes it on removeFromDesktop).
    static constexpr int watchMs = 250;
    // Frames further apart than this count as stopped: the clock's timer ticks again.
    static constexpr double framesLostMs = 100.0;

    static SharedClock& get()
    {
        static auto* clock = new SharedClock();
        return *clock;
    }

    void add (SharedTimer& timer)
    {
        if (std::find (timers.begin(), timers.end(), &timer) == timers.end())
            timers.push_back (&timer);
        if (! isTimerRunning())
        {
            followingFrames = false;
            startTimerHz (SharedTimer::tickHz);
        }
    }

    // A timer removed while a tick runs leaves an empty slot, swept after the tick.
    void remove (SharedTimer& timer) noexcept
    {
        const auto found = std::find (timers.begin(), timers.end(), &timer);
        if (found == timers.end())
            return;
        if (ticking)
        {
            *found = nullptr;
            return;
        }
        timers.erase (found);
        // Stopped at once, not on the next tick: a host that closes the editor and deletes the
        // last instance shuts JUCE down within that tick, and a clock still marked running then
        // would never be started again for the next instance.
        if (timers.empty())
            stop();
    }

    bool isRunning() const noexcept { return isTimerRunning(); }

    bool isHidden (const juce::Component& c) const noexcept
    {
        if (hiddenWindows.empty())
            return false;
        const auto* top = c.getTopLevelComponent();
        return std::any_of (hiddenWindows.begin(), hiddenWindows.end(), [top] (const auto& w) { return w.getComponent() == top; });
    }

    void setHidden (juce::Component& topLevel, bool hidden)
    {
        // A window deleted while marked leaves no entry behind for a later one at its address.
        hiddenWindows.erase (std::remove (hiddenWindows.begin(), hiddenWindows.end(), nullptr), hiddenWindows.end());
        const auto found = std::find_if (hiddenWindows.begin(), hiddenWindows.end(), [&] (const auto& w) { return w.getComponent() == &topLevel; });
        if (hidden == (found != hiddenWindows.end()))
            return;
        if (hidden)
        {
            hiddenWindows.emplace_back (&topLevel);
            return;
        }
        hiddenWindows.erase (found);
        // What the held timers would have drawn meanwhile shows at once, not a frozen picture.
        topLevel.repaint();
    }
    bool isFollowingFrames() const noexcept { return followingFrames; }

    void addWatched (const juce::Component& c) { watched.push_back (&c); }
    void removeWatched (const juce::Component& c) noexcept { watched.erase (std::remove (watched.begin(), watched.end(), &c), watched.end()); }

    bool isWatched (const juce::Component& c) const noexcept
    {
        const auto* top = c.getTopLevelComponent();
        return std::any_of (watched.begin(), watched.end(),
                            [top] (const auto* w) { return w->getTopLevelComponent() == top && w->getPeer() != nullptr; });
    }

    // A refresh of some window that lends its frames.
    void frame()
    {
        const double now = juce::Time::getMillisecondCounterHiRes();
        const double gap = now - lastFrameMs;
        lastFrameMs = now;
        if (gap > 0.0 && gap < framesLostMs)
            frameGapMs = gap;
        if (timers.empty())
            return;
        if (! followingFrames)
        {
            followingFrames = true;
            startTimer (watchMs);
            // Ticks go on from the last one the timer gave, not in a burst.
            nextTickMs = std::max (nextTickMs, now);
        }
        // The first frame at or past the tick's time, within half a frame: on average exactly
        // 30 ticks a second whatever the display's rate.
        if (now + 0.5 * frameGapMs < nextTickMs)
            return;
        nextTickMs += tickMs;
        if (nextTickMs < now)
            nextTickMs = now + tickMs; // late: no burst to catch up
        tick (now);
    }

    void addFrameSource() noexcept { ++frameSources; }

    void removeFrameSource()
    {
        if (--frameSources == 0 && followingFrames)
            fallBackToTimer();
    }

private:
    void stop()
    {
        stopTimer();
        followingFrames = false;
    }

    void fallBackToTimer()
    {
        followingFrames = false;
        if (! timers.empty())
            startTimerHz (SharedTimer::tickHz);
    }

    void timerCallback() override
    {
        const double now = juce::Time::getMillisecondCounterHiRes();
        if (followingFrames)
        {
            if (now - lastFrameMs < framesLostMs)
                return;
            fallBackToTimer();
        }
        nextTickMs = now + tickMs;
        tick (now);
    }

    void tick (double now)
    {
        constexpr double halfTick = 0.5 * tickMs;
        ticking = true;
        // Timers started during the tick are appended and wait for the next one.
        const auto count = timers.size();
        for (size_t i = 0; i < count; ++i)
        {
            auto* timer = timers[i];
            if (timer == nullptr || timer->intervalMs <= 0 || now + halfTick < timer->dueMs)
                continue;
            // Left due: the first tick after the window shows again calls it.
            if (timer->heldTo != nullptr && isHidden (*timer->heldTo))
                continue;
            timer->dueMs += timer->intervalMs;
            if (timer->dueMs < now)
                timer->dueMs = now + timer->intervalMs; // late: no burst to catch up
            timer->timerCallback();                      // may stop, start or delete any timer
        }
        ticking = false;
        timers.erase (std::remove (timers.begin(), timers.end(), nullptr), timers.end());
        if (timers.empty())
            stop();
    }

    std::vector<SharedTimer*> timers;
    std::vector<juce::Component::SafePointer<juce::Component>> hiddenWindows;
    // The components whose frames' watchers ask after their windows' sight.
    std::vector<const juce::Component*> watched;
    bool ticking = false;
    bool followingFrames = false;
    int frameSources = 0;
    double lastFrameMs = 0.0, frameGapMs = 0.0, nextTickMs = 0.0;
};

SharedTimer::~SharedTimer() { stopTimer(); }

void SharedTimer::startTimer (int intervalMilliseconds)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (intervalMilliseconds <= 0)
    {
        stopTimer();
        return;
    }
    intervalMs = intervalMilliseconds;
    dueMs = juce::Time::getMillisecondCounterHiRes() + intervalMs;
    SharedClock::get().add (*this);
}

bool SharedTimer::isClockRunning() noexcept { return SharedClock::get().isRunning(); }

bool SharedTimer::isClockFollowingFrames() noexcept { return SharedClock::get().isFollowingFrames(); }

bool SharedTimer::isWindowHidden (const juce::Component& c) noexcept { return SharedClock::get().isHidden (c); }

bool SharedTimer::isWindowWatched (const juce::Component& c) noexcept { return SharedClock::get().isWatched (c); }

void SharedTimer::setWindowHidden (juce::Component& topLevel, bool hidden)
{
    JUCE_ASSERT_MESSAGE_THREAD
    SharedClock::get().setHidden (topLevel, hidden);
}

void SharedTimer::startTimerHz (int timesPerSecond) { startTimer (timesPerSecond > 0 ? juce::jmax (1, 1000 / timesPerSecond) : 0); }

void SharedTimer::stopTimer() noexcept
{
    if (intervalMs <= 0)
        return;
    intervalMs = 0;
    SharedClock::get().remove (*this);
}

//==============================================================================
struct SharedClockFrames::Attachment
{
    // How often the window system is asked whether the window can be seen (two round trips to
    // the X server, each waking the message thread): a hidden window's animations wait for the
    // answer, so it is asked more often then; one going out of sight only paints a little longer.
    // A window of the process's own that can be seen is asked again only after an event that can
    // change that: it hears of each. One embedded in a host's hears nothing of the host's window
    // and is asked every inSightCheckMs.
    static constexpr double inSightCheckMs = 500.0, hiddenCheckMs = 100.0;

    explicit Attachment (juce::Component& c)
        : component (c), vblank (&c, [this] {
              watchSight();
              SharedClock::get().frame();
          })
    {
        SharedClock::get().addWatched (component);
    }

    ~Attachment()
    {
        SharedClock::get().removeWatched (component);
        if (auto* top = markedHidden.getComponent())
            SharedTimer::setWindowHidden (*top, false);
    }

    // The refresh callbacks keep coming while the window is unmapped (JUCE runs them off a timer).
    void watchSight()
    {
        auto* peer = component.getPeer();
        if (peer == nullptr)
            return;
        const double now = juce::Time::getMillisecondCounterHiRes();
        // Read before asking: an event that comes while the answer is on its way is asked after.
        const auto events = sightEventCount();
        if (peer == askedPeer && events == eventsSeen && (now < nextCheckMs || (markedHidden == nullptr && hearsSightChanges (*peer))))
            return;
        askedPeer = peer;
        eventsSeen = events;
        const bool hidden = ! isWindowInSight (*peer);
        nextCheckMs = now + (hidden ? hiddenCheckMs : inSightCheckMs);
        auto* top = component.getTopLevelComponent();
        if (auto* marked = markedHidden.getComponent(); marked != nullptr && (! hidden || marked != top))
        {
            markedHidden = nullptr;
            SharedTimer::setWindowHidden (*marked, false);
        }
        if (hidden && markedHidden == nullptr)
        {
            markedHidden = top;
            SharedTimer::setWindowHidden (*top, true);
        }
    }

    juce::Component& component;
    juce::Component::SafePointer<juce::Component> markedHidden;
    // The peer last asked about, and the count of sight events then.
    const juce::ComponentPeer* askedPeer = nullptr;
    unsigned eventsSeen = 0;
    double nextCheckMs = 0.0;
    juce::VBlankAttachment vblank;
};

SharedClockFrames::SharedClockFrames (juce::Component& inWindow)
{
    JUCE_ASSERT_MESSAGE_THREAD
    SharedClock::get().addFrameSource();
    attachment = std::make_unique<Attachment> (inWindow);
}

SharedClockFrames::~SharedClockFrames()
{
    attachment.reset();
    SharedClock::get().removeFrameSource();
}
} // namespace vimbrel::widgets
