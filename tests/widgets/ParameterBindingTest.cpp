// Parameter bindings: automation on another thread only stores a value and raises a flag (no
// message, lock or allocation there); one shared timer on the message thread delivers it.
#include "support/AllocationCounter.h"
#include "vimbrel/widgets/Knob.h"
#include "vimbrel/widgets/ParameterBinding.h"
#include "vimbrel/widgets/ScrubField.h"
#include "widgets/support/GuiTestSupport.h"
#include "widgets/support/ParameterHost.h"

#include <gtest/gtest.h>
#include <atomic>
#include <thread>

namespace
{
using vimbrel::widgets::MessageThreadDelivery;

TEST (ParameterBinding, AutomationOffTheMessageThreadIsDeliveredByTheTimerWithoutAllocating)
{
    vimbrel::test::ParameterHost host;
    vimbrel::widgets::Knob knob;
    knob.attachToParameter (host.state, "filterCutoff");
    vimbrel::widgets::ScrubField field;
    field.attachToParameter (host.state, "filterCutoff");
    auto& parameter = host.parameter ("filterCutoff");

    std::size_t allocations = 1;
    std::thread audio ([&] {
        selvane::testing::ScopedAllocationCounter counter;
        for (int i = 0; i < 1000; ++i)
        {
            parameter.beginChangeGesture();
            parameter.setValueNotifyingHost ((float) (i % 100) / 100.0f);
            parameter.endChangeGesture();
        }
        parameter.setValueNotifyingHost (0.75f);
        allocations = counter.count();
    });
    audio.join();
    EXPECT_EQ (allocations, 0u);
    EXPECT_NE (knob.valueToProportionOfLength (knob.getValue()), 0.75); // not delivered on the changing thread
    EXPECT_TRUE (vimbrel::test::pumpUntil ([&] {
        return std::abs (knob.valueToProportionOfLength (knob.getValue()) - 0.75) < 1e-4
               && std::abs (field.valueToProportionOfLength (field.getValue()) - 0.75) < 1e-4;
    }));

    // On the message thread the value arrives at once.
    host.set ("filterCutoff", 20.0f);
    EXPECT_EQ (knob.getValue(), 20.0);
}

TEST (ParameterBinding, TheSharedTimerRunsOnlyWhileSomethingIsBound)
{
    vimbrel::test::ParameterHost host;
    const auto before = MessageThreadDelivery::numClients();
    {
        vimbrel::widgets::Knob knob;
        knob.attachToParameter (host.state, "blend");
        EXPECT_EQ (MessageThreadDelivery::numClients(), before + 1);
        knob.attachToParameter (host.state, "cutoff"); // binding again replaces the binding
        EXPECT_EQ (MessageThreadDelivery::numClients(), before + 1);
    }
    EXPECT_EQ (MessageThreadDelivery::numClients(), before);
}

// Runs in the thread-sanitizer build: automation on another thread while the message thread
// creates, binds, paints and deletes knobs and scrub fields on the same parameter.
TEST (ParameterBindingThreads, AutomationWhileWidgetsComeAndGo)
{
    vimbrel::test::ParameterHost host;
    auto& parameter = host.parameter ("blend");
    std::atomic<bool> running { true };
    std::thread automation ([&] {
        int i = 0;
        while (running.load())
        {
            parameter.beginChangeGesture();
            for (int k = 0; k < 8; ++k)
                parameter.setValueNotifyingHost ((float) ((i++) % 1000) / 1000.0f);
            parameter.endChangeGesture();
        }
    });
    for (int round = 0; round < 200; ++round)
    {
        auto knob = std::make_unique<vimbrel::widgets::Knob> (round % 4);
        auto field = std::make_unique<vimbrel::widgets::ScrubField> (round % 5);
        knob->attachToParameter (host.state, "blend");
        field->attachToParameter (host.state, "blend");
        vimbrel::test::snapshot (*knob);
        vimbrel::test::snapshot (*field);
        if (round % 20 == 0)
            MessageThreadDelivery::deliverPending();
    }
    running = false;
    automation.join();
    vimbrel::test::pumpMessages (50);
    SUCCEED();
}
} // namespace
