// Parameter and change listeners deliver on the message thread, coalesce bursts, never allocate
// on the changing thread while an update is pending, and skip components that are gone.
#include "support/AllocationCounter.h"
#include "vimbrel/widgets/AsyncListeners.h"
#include "widgets/support/GuiTestSupport.h"
#include "widgets/support/ParameterHost.h"

#include <gtest/gtest.h>

#include <thread>

using vimbrel::widgets::AsyncChangeListener;
using vimbrel::widgets::AsyncParamListener;

namespace
{
struct Counter : juce::Component
{
    int calls = 0;
    juce::StringArray ids;
};

class AsyncParams : public ::testing::Test
{
protected:
    // Runs the message loop for five rounds before each test starts, through the shared GUI
    // helper.
    void SetUp() override { vimbrel::test::pumpMessages (5); }

    vimbrel::test::ParameterHost host;
};

TEST_F (AsyncParams, AChangeOnAnotherThreadArrivesOnTheMessageThreadWithItsId)
{
    juce::StringArray received;
    bool onMessageThread = true;
    // The listener follows both "cutoff" and "gain". The callback records each id it gets.
    // onMessageThread starts true and is ANDed on every call, so a single call off the message
    // thread leaves it false for the rest of the test.
    AsyncParamListener listener (host.state, { "cutoff", "gain" }, [&] (const juce::String& id) {
        received.add (id);
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
    });

    // The change is made on a thread that is not the message thread. That thread is joined before
    // the check below, so a callback made synchronously by set() would already show in received.
    std::thread audio ([this] { host.set ("gain", -12.0f); });
    audio.join();
    EXPECT_TRUE (received.isEmpty()); // never called on the changing thread
    // pumpUntil keeps running messages until the predicate holds; the ASSERT stops the test if it
    // never does.
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return received.size() == 1; }));
    EXPECT_EQ (received[0], "gain");
    EXPECT_TRUE (onMessageThread);
}

TEST_F (AsyncParams, ABurstOfChangesCoalescesIntoOneCallbackPerParameterReadingTheLatestValue)
{
    // Calls are counted per id, so coalescing is checked parameter by parameter rather than in
    // total.
    std::map<juce::String, int> calls;
    float cutoffSeen = 0.0f;
    AsyncParamListener listener (host.state, { "cutoff", "gain" }, [&] (const juce::String& id) {
        ++calls[id];
        // The value is read from the host when the callback runs, not when it is posted. After
        // writes of 100 * i for i = 1..50, the call should see 100 * 50 = 5000.
        if (id == "cutoff")
            cutoffSeen = host.get ("cutoff");
    });

    std::thread audio ([this] {
        // Fifty writes to cutoff and one to gain, all made before any message can run; each id
        // should still be delivered exactly once.
        for (int i = 1; i <= 50; ++i)
            host.set ("cutoff", 100.0f * static_cast<float> (i));
        host.set ("gain", -3.0f);
    });
    audio.join();
    // Delivery waits for the next tick of the shared clock, which a loaded machine delays: wait for
    // it, then a few ticks more, in which a second call would come.
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return calls["cutoff"] > 0 && calls["gain"] > 0; }));
    vimbrel::test::pumpMessages (120);

    EXPECT_EQ (calls["cutoff"], 1);
    EXPECT_EQ (calls["gain"], 1);
    EXPECT_NEAR (cutoffSeen, 5000.0f, 1.0f);

    // Once the burst has been delivered the listener posts again, so this single change is a
    // second call, not one swallowed by the first.
    host.set ("cutoff", 300.0f); // a later change is delivered again
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return calls["cutoff"] > 1; }));
    vimbrel::test::pumpMessages (120);
    EXPECT_EQ (calls["cutoff"], 2);
}

TEST_F (AsyncParams, ChangesWhileAnUpdateIsPendingNeitherAllocateNorPostAgain)
{
    int calls = 0;
    // This uses the form whose callback takes no id. It is still called once per followed
    // parameter, which is why two calls are expected.
    AsyncParamListener listener (host.state, { "cutoff", "gain" }, [&] { ++calls; });
    // allocations starts at 1, so if the thread never stores a count, the check for zero fails
    // instead of passing.
    std::size_t allocations = 1;
    const juce::String cutoff ("cutoff"), gain ("gain"), other ("not followed");
    std::thread audio ([&] {
        // This first change is made before the counter exists, so whatever posting it needs is not
        // counted.
        listener.parameterChanged (cutoff, 1.0f); // raises the one pending flag
        selvane::testing::ScopedAllocationCounter counter;
        for (int i = 0; i < 1000; ++i)
        {
            listener.parameterChanged (cutoff, static_cast<float> (i));
            listener.parameterChanged (gain, static_cast<float> (i));
            // An id the listener does not follow must not allocate or post either.
            listener.parameterChanged (other, 0.0f);
        }
        allocations = counter.count();
    });
    audio.join();
    EXPECT_EQ (allocations, 0u);
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return calls >= 2; }));
    vimbrel::test::pumpMessages (120);
    EXPECT_EQ (calls, 2);
}

TEST_F (AsyncParams, AComponentDeletedBeforeDeliveryIsSkipped)
{
    int delivered = 0;
    auto component = std::make_unique<Counter>();
    // The callback receives the bound Counter rather than an id.
    auto listener = AsyncParamListener::forComponent (host.state, { "cutoff" }, *component, [&] (Counter& c) {
        ++c.calls;
        ++delivered;
    });
    host.set ("cutoff", 500.0f);
    // The component is deleted before any message runs, so the delivery already posted finds it
    // gone.
    component.reset();
    vimbrel::test::pumpMessages (120);
    EXPECT_EQ (delivered, 0);

    auto alive = std::make_unique<Counter>();
    // This variant passes the id as well. Only gain changes, so "gain" must be the only id
    // recorded.
    auto withId = AsyncParamListener::forComponentWithParameterId (host.state, { "cutoff", "gain" }, *alive,
                                                                  [] (Counter& c, const juce::String& id) { c.ids.add (id); });
    host.set ("gain", -1.0f);
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return ! alive->ids.isEmpty(); }));
    vimbrel::test::pumpMessages (120);
    EXPECT_EQ (alive->ids, juce::StringArray { "gain" });
}

TEST_F (AsyncParams, AListenerDestroyedWithAnUpdatePendingNeverCallsBack)
{
    int calls = 0;
    // The listener is built on the heap so it can be destroyed while a delivery is pending.
    auto listener = std::make_unique<AsyncParamListener> (host.state, juce::StringArray { "cutoff" }, [&] { ++calls; });
    host.set ("cutoff", 800.0f);
    listener.reset();
    vimbrel::test::pumpMessages (120);
    EXPECT_EQ (calls, 0);
    host.set ("cutoff", 900.0f); // unregistered: nothing follows it any more
    vimbrel::test::pumpMessages (10);
    EXPECT_EQ (calls, 0);
}

TEST_F (AsyncParams, ACallbackMayDestroyItsOwnListener)
{
    int calls = 0;
    std::unique_ptr<AsyncParamListener> listener;
    // The callback destroys the very listener that is calling it. Cutoff and gain are both
    // pending, yet only one call may happen: the second id must not be delivered once the listener
    // is gone.
    listener = std::make_unique<AsyncParamListener> (host.state, juce::StringArray { "cutoff", "gain" }, [&] (const juce::String&) {
        ++calls;
        listener.reset();
    });
    host.set ("cutoff", 700.0f);
    host.set ("gain", -2.0f);
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return calls > 0; }));
    vimbrel::test::pumpMessages (120);
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (listener, nullptr);
}

TEST_F (AsyncParams, AnEmptyCallbackIsNeverCalled)
{
    // Both callback forms are given an empty std::function.
    AsyncParamListener withoutId (host.state, { "cutoff" }, std::function<void()>());
    AsyncParamListener withId (host.state, { "cutoff" }, std::function<void (const juce::String&)>());
    host.set ("cutoff", 1200.0f);
    vimbrel::test::pumpMessages (20); // nothing to call, nothing breaks
    SUCCEED();
}

TEST (AsyncChanges, BroadcastsReachLiveComponentsOnly)
{
    juce::ChangeBroadcaster broadcaster;
    int plain = 0;
    AsyncChangeListener listener (broadcaster, [&] { ++plain; });

    auto component = std::make_unique<Counter>();
    int delivered = 0;
    auto bound = AsyncChangeListener::forComponent (broadcaster, *component, [&] (Counter& c) { ++c.calls; ++delivered; });

    broadcaster.sendChangeMessage();
    vimbrel::test::pumpMessages (20);
    EXPECT_EQ (plain, 1);
    EXPECT_EQ (delivered, 1);

    broadcaster.sendChangeMessage();
    // The component goes after the broadcast but before the pump. The plain listener still counts,
    // but the bound one must skip the dead component.
    component.reset();
    vimbrel::test::pumpMessages (20);
    EXPECT_EQ (plain, 2);
    EXPECT_EQ (delivered, 1);

    bound.reset();
    // A listener with an empty callback is added; the synchronous send below must pass over it
    // without trouble.
    AsyncChangeListener empty (broadcaster, {});
    // A synchronous send needs no pumping, so plain rises to 3 at once. The bound listener has
    // already been reset, so it cannot count.
    broadcaster.sendSynchronousChangeMessage();
    EXPECT_EQ (plain, 3);
}
} // namespace
