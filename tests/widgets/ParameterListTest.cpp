// The stand-in editor's parameter rows: they follow host changes by polling, and a user's edit
// reaches the host as one gesture with the parameter's own text conversion.
#include "processor/PluginProcessor.h"
#include "ui/ParameterList.h"
#include "widgets/support/GestureLog.h"
#include "widgets/support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Looks up a row's control through the list's layout: the list's first child must be a Viewport,
// and the row index is used as a child index of the viewed component. Callers pass the parameter's
// index from rowOf, so rows are expected in parameter order. It returns the first visible child of
// the requested type, or nullptr when there is no viewport, no viewed component or no matching
// visible child.
template <typename Control>
Control* controlOfRow (juce::Component& list, int row)
{
    auto* viewport = dynamic_cast<juce::Viewport*> (list.getChildComponent (0));
    if (viewport == nullptr || viewport->getViewedComponent() == nullptr)
        return nullptr;
    auto* rowComponent = viewport->getViewedComponent()->getChildComponent (row);
    for (auto* child : rowComponent->getChildren())
        if (auto* c = dynamic_cast<Control*> (child); c != nullptr && c->isVisible())
            return c;
    return nullptr;
}

class ParameterRows : public ::testing::Test
{
protected:
    SelvaneAudioProcessor processor;
    // Declared after processor, so it is built from the processor's parameters only once the
    // processor exists.
    selvane::ui::ParameterList list { processor.getParameters() };

    // The list is sized before each test, so its rows are laid out before controlOfRow looks for
    // their controls.
    void SetUp() override { list.setSize (800, 600); }
    int rowOf (const juce::String& id) { return processor.getParameterIndex (id); }
    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor.getParameterList()[(size_t) rowOf (id)]; }
};

TEST_F (ParameterRows, HostChangesShowOnTheNextPoll)
{
    auto* slider = controlOfRow<juce::Slider> (list, rowOf ("osc1DcwAttack"));
    ASSERT_NE (slider, nullptr);
    auto& p = parameter ("osc1DcwAttack");
    p.setValueNotifyingHost (0.75f);
    // Rows follow the host by polling, so the slider catches up only after messages are pumped.
    // Its value is in the 0..1 range, and its text must match the parameter's own getText for
    // 0.75.
    EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return std::abs (slider->getValue() - 0.75) < 1e-6; }));
    EXPECT_EQ (slider->getTextFromValue (slider->getValue()), p.getText (0.75f, 32));

    auto* choice = controlOfRow<juce::ComboBox> (list, rowOf ("osc1Wave"));
    ASSERT_NE (choice, nullptr);
    // convertTo0to1 (3.0f) gives the normalised value for the fourth choice, which should show as
    // selected item index 3.
    parameter ("osc1Wave").setValueNotifyingHost (parameter ("osc1Wave").convertTo0to1 (3.0f));
    EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return choice->getSelectedItemIndex() == 3; }));
}

TEST_F (ParameterRows, AUserEditIsOneGestureThroughTheParametersOwnText)
{
    auto& p = parameter ("osc1DcwAttack");
    auto log = std::make_unique<vimbrel::test::GestureLog> (p);
    auto* slider = controlOfRow<juce::Slider> (list, rowOf ("osc1DcwAttack"));
    ASSERT_NE (slider, nullptr);
    // The text goes through the slider's getValueFromText. The synchronous notification makes the
    // begin, value and end steps happen before the log's text is read.
    slider->setValue (slider->getValueFromText ("250 ms"), juce::sendNotificationSync);
    const auto shape = log->text();
    log.reset();

    EXPECT_EQ (shape, "B V E");
    // The value is stored in seconds, so "250 ms" reads back as 0.25.
    EXPECT_NEAR (p.convertFrom0to1 (p.getValue()), 0.25f, 0.001f); // kept in seconds

    auto* toggle = controlOfRow<juce::ToggleButton> (list, rowOf ("syncOsc1"));
    ASSERT_NE (toggle, nullptr);
    const bool before = parameter ("syncOsc1").getValue() >= 0.5f;
    toggle->triggerClick();
    // The click's effect is awaited by pumping, because the click may reach the parameter only
    // through the message loop.
    vimbrel::test::pumpUntil ([&] { return (parameter ("syncOsc1").getValue() >= 0.5f) != before; });
    EXPECT_NE (parameter ("syncOsc1").getValue() >= 0.5f, before);
}
} // namespace
