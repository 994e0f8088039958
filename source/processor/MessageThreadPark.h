// Lets a host thread work on what the message thread owns (the parameter tree, its undo history,
// the processor's timers) by holding the message thread still at a message boundary meanwhile.
#pragma once

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace selvane
{
namespace messageThreadPark
{
inline thread_local int heldDepth = 0;
inline thread_local bool heldForReal = false;
struct Park;
// The hand-over this thread holds the message thread still by, while it does.
inline thread_local Park* heldPark = nullptr;
// Set when the message thread last failed to come: it is most likely blocked by whoever called
// us (a host holding its own message loop while it waits on this call), so later calls wait
// only briefly until it comes again.
inline std::atomic<bool> lastWaitFailed { false };
// Set on a thread whose last wait failed and whose work then ended before the message thread
// came: its host holds the message loop for the length of each call (JUCE's hosting does, with
// the plug-in's editor on the host's run loop), so the message thread comes again between the
// calls but never during one, and each call of that thread would otherwise wait the full time.
// Cleared once a wait of that thread succeeds.
inline thread_local bool callerBlocksTheLoop = false;
constexpr int kBriefWaitMs = 5;

// One hand-over between a waiting thread and the message thread.
struct Park
{
    enum class State { requested, held, released, cancelled, cameLate, reclaimed };
    std::mutex lock;
    std::condition_variable changed;
    State state = State::requested;
    // Set when the waiting thread took the message thread's identity for a while: the message
    // thread takes it back before the waiting thread goes on.
    bool lent = false;
};

struct HeldScope
{
    explicit HeldScope (bool held) noexcept : wasHeld (heldForReal)
    {
        ++heldDepth;
        heldForReal = held;
    }
    ~HeldScope()
    {
        --heldDepth;
        heldForReal = wasHeld;
    }
    const bool wasHeld;
};
} // namespace messageThreadPark

// True on the message thread and on a thread that holds the message thread still.
inline bool isMessageThreadOrHoldsIt() noexcept
{
    // A thread that holds a MessageManagerLock (as JUCE's own hosting does around state calls) has
    // the message thread parked already.
    return (messageThreadPark::heldDepth > 0 && messageThreadPark::heldForReal) || juce::MessageManager::existsAndIsLockedByCurrentThread();
}

// True while this thread runs work given to runWithMessageThreadHeld, held or not.
inline bool isInsideHeldWork() noexcept
{
    return messageThreadPark::heldDepth > 0;
}

// Runs work on the calling thread. On the message thread, or on a thread that already holds it
// still, the work runs at once. From any other thread a message is posted that, once the message
// thread takes it, keeps that thread waiting until the work is done: nothing of its timers,
// editor or undo history runs beside the work, and the message thread calls no host while the
// host waits for us. A message thread that does not come within timeoutMs (blocked, or waiting
// on this very thread, as a host does that holds its own message loop while it calls us) is not
// waited for any longer: the work then runs beside it, as the host would have it run without us,
// and until the message thread comes again later calls wait only a few milliseconds for it.
// Returns whether the message thread was held.
inline bool runWithMessageThreadHeld (const std::function<void()>& work, int timeoutMs = 1000)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || isMessageThreadOrHoldsIt() || isInsideHeldWork())
    {
        // Nested work takes what the outer work had, without waiting a second time.
        work();
        return isMessageThreadOrHoldsIt();
    }

    using messageThreadPark::Park;
    auto park = std::make_shared<Park>();
    const bool posted = juce::MessageManager::callAsync ([park] {
        std::unique_lock<std::mutex> l (park->lock);
        if (park->state != Park::State::requested)
        {
            // The waiter gave up on us, but the message thread runs again: later calls wait for it
            // the whole time once more.
            messageThreadPark::lastWaitFailed.store (false);
            park->state = Park::State::cameLate;
            return;
        }
        park->state = Park::State::held;
        park->changed.notify_all();
        park->changed.wait (l, [&] { return park->state == Park::State::released; });
        if (park->lent)
        {
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
            park->state = Park::State::reclaimed;
            park->changed.notify_all();
        }
    });

    bool held = false;
    if (posted)
    {
        std::unique_lock<std::mutex> l (park->lock);
        const bool brief = messageThreadPark::lastWaitFailed.load() || messageThreadPark::callerBlocksTheLoop;
        const int wait = brief ? std::min (timeoutMs, messageThreadPark::kBriefWaitMs) : timeoutMs;
        held = park->changed.wait_for (l, std::chrono::milliseconds (wait),
                                       [&] { return park->state == Park::State::held; });
        if (! held)
            park->state = Park::State::cancelled;
        messageThreadPark::lastWaitFailed.store (! held);
        if (held)
            messageThreadPark::callerBlocksTheLoop = false;
    }

    // Whatever the work does, the message thread is let go afterwards.
    struct Release
    {
        std::shared_ptr<Park> park;
        bool held;
        ~Release()
        {
            if (! held)
            {
                // Still not come when the work is done: the caller holds the loop for its calls.
                if (park != nullptr)
                {
                    const std::lock_guard<std::mutex> l (park->lock);
                    if (park->state == Park::State::cancelled)
                        messageThreadPark::callerBlocksTheLoop = true;
                }
                return;
            }
            std::unique_lock<std::mutex> l (park->lock);
            park->state = Park::State::released;
            park->changed.notify_all();
            // A lent identity is back with the message thread before this thread goes on.
            if (park->lent)
                park->changed.wait (l, [&] { return park->state == Park::State::reclaimed; });
        }
    } release { park, held };

    const messageThreadPark::HeldScope scope (held);
    const auto previousPark = std::exchange (messageThreadPark::heldPark, held ? park.get() : nullptr);
    work();
    messageThreadPark::heldPark = previousPark;
    return held;
}

// Runs work as the message thread would run it, on the calling thread: at once on the message
// thread; on a thread that holds it still (runWithMessageThreadHeld), with the message thread's
// identity lent to the caller meanwhile (the held thread takes it back when let go), so that
// what the work calls acts as it acts on the message thread. False, running nothing, elsewhere.
inline bool runAsMessageThread (const std::function<void()>& work)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr)
        return false;
    if (mm->isThisTheMessageThread())
    {
        work();
        return true;
    }
    auto* park = messageThreadPark::heldPark;
    if (park == nullptr || ! messageThreadPark::heldForReal)
        return false;
    {
        const std::lock_guard<std::mutex> l (park->lock);
        park->lent = true;
    }
    mm->setCurrentThreadAsMessageThread();
    work();
    return true;
}
} // namespace selvane
