// Controls bound to parameters come and go on the message thread while another thread automates
// those parameters: nothing races, and no refresh reaches a deleted control (run under the
// thread and address sanitizers).
#include "vimbrel/widgets/BypassToggleChip.h"
#include "vimbrel/widgets/ChoiceDropdown.h"
#include "vimbrel/widgets/InlineChips.h"
#include "vimbrel/widgets/SegmentedControl.h"
#include "widgets/support/GuiTestSupport.h"
#include "widgets/support/ParameterHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using namespace vimbrel::widgets;

TEST (AutomatedControlLifetimes, CreatedAndDeletedWhileAnotherThreadAutomates)
{
    vimbrel::test::ParameterHost host;
    auto& mode = *dynamic_cast<juce::AudioParameterChoice*> (host.state.getParameter ("mode"));
    std::atomic<bool> running { true };
    std::thread automation ([&] {
        auto* power = host.state.getParameter ("power");
        auto* amount = host.state.getParameter ("level");
        auto* wave = host.state.getParameter ("wave");
        for (int i = 0; running.load(); ++i)
        {
            for (auto* p : { power, amount, wave, static_cast<juce::RangedAudioParameter*> (&mode) })
            {
                p->beginChangeGesture();
                p->setValueNotifyingHost (static_cast<float> (i % 7) / 6.0f);
                p->endChangeGesture();
            }
            if (i % 64 == 0)
                std::this_thread::yield();
        }
    });

    for (int round = 0; round < 200; ++round)
    {
        juce::Component parent;
        auto segmented = std::make_unique<SegmentedControl> (mode, juce::StringArray { "a", "b", "c", "d", "e" });
        auto chip = std::make_unique<BypassToggleChip> (host.state, "power", "On", "");
        auto slider = std::make_unique<InlineChipSlider> ("Amount");
        slider->attach (host.state, "level");
        auto dropdown = std::make_unique<ChoiceDropdown> (host.state, "wave", "Wave");
        for (auto* c : std::initializer_list<juce::Component*> { segmented.get(), chip.get(), slider.get(), dropdown.get() })
            parent.addAndMakeVisible (c);
        parent.setSize (400, 44);
        if (round % 4 == 0)
            vimbrel::test::pumpMessages (1); // let some refreshes run before the controls go
        vimbrel::test::snapshot (parent);
        // deleted in a different order each time, with refreshes pending
        if (round % 2 == 0)
        {
            segmented.reset();
            dropdown.reset();
        }
        chip.reset();
        slider.reset();
    }
    running.store (false);
    automation.join();
    vimbrel::test::pumpMessages (30); // late deliveries find nothing
    SUCCEED();
}
} // namespace
