// Every parameter a player sets has a control on one of the editor's pages: the test operates each
// control of the pages (and the header's chips) once, as a user would, and records which
// parameters moved.
#include "EditorTestSupport.h"
#include "support/GuiTestSupport.h"
#include "ui/shell/WorkspaceHost.h"

#include "vimbrel/widgets/BypassToggleChip.h"
#include "vimbrel/widgets/InlineChips.h"

#include <map>
#include <set>

namespace selvane::test
{
namespace
{
// Parameters set elsewhere than by a control of their own, each with its reason.
juce::String exceptionReason (const juce::String& id)
{
    if (id.matchesWildcard ("mod*Source", false) || id.matchesWildcard ("matrix*Mode", false) || id.matchesWildcard ("matrix*Curve", false)
        || id.matchesWildcard ("mod*Target*", false))
        return "the matrix table: edited slot by slot on the Matrix page's routing rows";
    if (id.matchesWildcard ("macro*Target*", false))
        return "the macro table: edited in the Perform page's assignment inspector";
    if (id.matchesWildcard ("macro?Value", false))
        return "the macros: played by dragging the Perform page's macro rings, which are no sliders";
    if (id == "stereoMode")
        return "a hidden value kept for old states: only their migration reads it (into stereoWidth, the STEREO knob)";
    return {};
}

void collect (juce::Component& c, std::vector<juce::Component*>& out)
{
    out.push_back (&c);
    for (auto* child : c.getChildren())
        collect (*child, out);
}

std::vector<float> valuesOf (juce::AudioProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

// Sets another value the way a user would; false for a component that is no parameter control.
bool operate (juce::Component& c, bool slidersOnly)
{
    if (auto* slider = dynamic_cast<juce::Slider*> (&c))
    {
        const double v = slider->getValue(), lo = slider->getMinimum(), hi = slider->getMaximum();
        slider->setValue (v - lo > hi - v ? lo : hi, juce::sendNotificationSync);
        return true;
    }
    if (slidersOnly)
        return false;
    if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
    {
        if (box->getNumItems() < 2)
            return false;
        box->setSelectedItemIndex (box->getSelectedItemIndex() == 0 ? 1 : 0, juce::sendNotificationSync);
        return true;
    }
    if (auto* button = dynamic_cast<juce::Button*> (&c))
    {
        // Toggles and radio cells only: a command button may open a dialog or replace the sound.
        if (! button->getClickingTogglesState() && button->getRadioGroupId() == 0)
            return false;
        button->setToggleState (! button->getToggleState(), juce::sendNotificationSync);
        return true;
    }
    return false;
}

class ParameterReach : public EditorCase
{
protected:
    // Parameter ID -> what reached it, from operating every control once in each of the states:
    // some controls show or bind only in one (the DETUNE knob in Hz, the phase filter's knobs).
    std::map<juce::String, juce::String> reach()
    {
        openEditor();
        std::map<juce::String, juce::String> reached;
        const std::vector<std::vector<std::pair<juce::String, float>>> states { {}, { { "detuneMode", 1.0f }, { "filterModel", 3.0f } } };
        for (const auto& state : states)
        {
            for (const auto& [id, value] : state)
                setReal (processor, id, value);
            vimbrel::test::pumpMessages (100);
            walk (reached);
            for (const auto& [id, value] : state)
                param (processor, id).setValueNotifyingHost (param (processor, id).getDefaultValue());
            vimbrel::test::pumpMessages (100);
        }
        return reached;
    }

    void walk (std::map<juce::String, juce::String>& reached)
    {
        auto& e = *editor;
        std::vector<std::pair<juce::Component*, bool>> controls;
        std::vector<juce::Component*> all;
        collect (*e.getWorkspaceHost(), all);
        for (auto* c : all)
            controls.emplace_back (c, false);
        all.clear();
        collect (e.getHeader(), all);
        collect (e.getFooter(), all);
        for (auto* c : all)
            controls.emplace_back (c, true);

        auto& parameters = processor.getParameters();
        for (auto& [control, slidersOnly] : controls)
        {
            const auto before = valuesOf (processor);
            if (! operate (*control, slidersOnly))
                continue;
            ++operated;
            const auto after = valuesOf (processor);
            for (int i = 0; i < parameters.size(); ++i)
                if (after[(size_t) i] != before[(size_t) i])
                {
                    auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
                    const auto name = control->getName().isNotEmpty() ? control->getName() : juce::String (typeid (*control).name());
                    reached.emplace (p->getParameterID(), name);
                    // Back to where it was, so the next control starts from the same sound.
                    parameters[i]->setValueNotifyingHost (before[(size_t) i]);
                }
        }
    }

    int operated = 0;
};

TEST_F (ParameterReach, EverySoundAndPhraseParameterHasAControlOnAPage)
{
    const auto reached = reach();
    EXPECT_GT (operated, 300) << "the walk found the pages' controls, twice";

    juce::StringArray missing;
    int excepted = 0;
    for (auto* parameter : processor.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
        if (exceptionReason (id).isNotEmpty())
        {
            ++excepted;
            continue;
        }
        if (reached.count (id) == 0)
            missing.add (id);
    }
    EXPECT_TRUE (missing.isEmpty()) << missing.size() << " parameters no control reaches: " << missing.joinIntoString (", ");
    EXPECT_EQ (excepted, 8 * 3 + 8 * 8 * 2 + 4 * 8 * 2 + 4 + 1) << "the matrix and macro tables, the macros and stereoMode";
}
} // namespace
} // namespace selvane::test
