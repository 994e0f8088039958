// A host changes program on its own thread while the user drags a control of the open editor:
// the drag's gesture ends once, while the pointer still rests, and the drag writes nothing over
// the sound the host chose; the release that follows tells the host nothing more.
#include "EditorTestSupport.h"
#include "support/GuiTestSupport.h"
#include "support/MessageLoop.h"
#include "ui/matrix/ModulationRoutes.h"
#include "ui/matrix/RoutingMode.h"
#include "ui/widgets/perform/MacroPerformanceCard.h"
#include "ui/widgets/sound/DriveCard.h"
#include "ui/widgets/sound/EnvelopeEditors.h"
#include "ui/widgets/sound/FilterCard.h"
#include "ui/widgets/sound/WaveDisplays.h"
#include "vimbrel/widgets/Knob.h"
#include "vimbrel/widgets/ScrubField.h"

#include <functional>
#include <optional>
#include <map>
#include <mutex>

using namespace selvane;
using namespace selvane::ui::widgets;

namespace
{
// Gesture begins and ends per parameter index, as the host hears them, from any thread.
class GestureCounts final : public juce::AudioProcessorListener
{
public:
    explicit GestureCounts (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~GestureCounts() override { processor.removeListener (this); }

    // "index: begins/ends" for every parameter touched, in index order.
    std::string text() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        std::string out;
        for (const auto& [index, count] : counts)
            out += std::to_string (index) + ":" + std::to_string (count.first) + "/" + std::to_string (count.second) + " ";
        return out;
    }
    int ends() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        int n = 0;
        for (const auto& entry : counts)
            n += entry.second.second;
        return n;
    }
    bool balanced() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        for (const auto& entry : counts)
            if (entry.second.first != entry.second.second)
                return false;
        return true;
    }
    bool eachOnce() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        bool once = ! counts.empty();
        for (const auto& entry : counts)
            once = once && entry.second.first == 1 && entry.second.second == 1;
        return once;
    }

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        ++counts[index].first;
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        ++counts[index].second;
    }

    juce::AudioProcessor& processor;
    mutable std::mutex mutex;
    std::map<int, std::pair<int, int>> counts;
};

// The first showing component of type T that `accept` takes, depth first.
template <typename T>
T* findShowing (juce::Component& root, const std::function<bool (T&)>& accept = {})
{
    for (auto* child : root.getChildren())
    {
        if (! child->isShowing())
            continue;
        if (auto* found = dynamic_cast<T*> (child); found != nullptr && (! accept || accept (*found)))
            return found;
        if (auto* deeper = findShowing<T> (*child, accept))
            return deeper;
    }
    return nullptr;
}

std::vector<float> valuesOf (SelvaneAudioProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameterList())
        values.push_back (parameter != nullptr ? parameter->getValue() : 0.0f);
    return values;
}

class HostProgramDuringDrag : public selvane::test::EditorCase
{
};

// Where a drag starts on a control of a page, in the editor's coordinates, and which way it goes.
struct DragCase
{
    const char* name;
    ui::MainPage page;
    std::function<std::optional<juce::Point<float>> (juce::Component& editor)> start;
    juce::Point<float> step;
    // Puts the page in the state the drag needs (routing mode, say); the drag's end undoes it.
    std::function<void (SelvaneAudioProcessor&)> before = {};
    std::function<void (SelvaneAudioProcessor&)> after = {};
};

template <typename T>
std::optional<juce::Point<float>> at (juce::Component& editor, const std::function<juce::Point<float> (T&)>& where,
                                      const std::function<bool (T&)>& accept = {})
{
    auto* control = findShowing<T> (editor, accept);
    if (control == nullptr)
        return std::nullopt;
    return editor.getLocalPoint (control, where (*control));
}

TEST_F (HostProgramDuringDrag, EndsTheDragsGestureOnceAndTheDragWritesNothingMore)
{
    using vimbrel::widgets::Knob;
    using vimbrel::widgets::ScrubField;
    const auto centre = [] (auto& c) { return c.getLocalBounds().getCentre().toFloat(); };
    const DragCase cases[] {
        { "cutoff knob", ui::MainPage::Sound,
          [&] (juce::Component& e) { return at<Knob> (e, centre, [] (Knob& k) { return k.getParameterId() == "filterCutoff"; }); },
          { 0.0f, -6.0f } },
        { "scrub field", ui::MainPage::Pattern,
          [&] (juce::Component& e) { return at<ScrubField> (e, centre, [] (ScrubField& s) { return s.isEnabled(); }); },
          { 6.0f, -6.0f } },
        { "filter response handle", ui::MainPage::Sound,
          [] (juce::Component& e) {
              return at<FilterResponseStrip> (e, [] (FilterResponseStrip& s) { return s.cutoffHandlePosition(); });
          },
          { 6.0f, -4.0f } },
        { "envelope point", ui::MainPage::Sound,
          [] (juce::Component& e) {
              return at<AdsrRow> (e, [] (AdsrRow& row) {
                  return AdsrRow::envelopePoints (row.getShownValues(), row.graphArea()).p[1];
              });
          },
          { 5.0f, 3.0f } },
        { "wave shape display", ui::MainPage::Sound, [&] (juce::Component& e) { return at<DcwVisualiser> (e, centre); }, { 0.0f, -5.0f } },
        { "drive display", ui::MainPage::Sound, [&] (juce::Component& e) { return at<DriveThumbnail> (e, centre); }, { 0.0f, -5.0f } },
        { "macro ring", ui::MainPage::Perform,
          [] (juce::Component& e) {
              return at<MacroPerformanceCard> (e, [] (MacroPerformanceCard& c) { return c.ringBounds().getCentre().toFloat(); });
          },
          { 0.0f, -6.0f } },
        // In routing mode a drag on a knob sets the depth of the active source's route to it.
        { "routing-mode knob", ui::MainPage::Sound,
          [&] (juce::Component& e) { return at<Knob> (e, centre, [] (Knob& k) { return k.getParameterId() == "filterCutoff"; }); },
          { 0.0f, -6.0f },
          [] (SelvaneAudioProcessor& p) {
              constexpr int lfo1 = 5, cutoff = 1;
              ASSERT_EQ (ui::matrix::makeRoute (ui::matrix::MatrixParameters (p), lfo1, cutoff), "");
              ui::matrix::enterRoutingMode (p, lfo1);
          },
          [] (SelvaneAudioProcessor& p) { ui::matrix::exitRoutingMode (p); } },
    };

    auto& editor = openEditor();
    vimbrel::test::DesktopWindow window (editor, editor.getBounds().withPosition (0, 0));
    GestureCounts counts (processor);
    int program = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        editor.setActivePage (c.page);
        processor.setCurrentProgram (program++ % 2 == 0 ? 3 : 9);
        vimbrel::test::pumpMessages (400);
        const auto start = c.start (editor);
        ASSERT_TRUE (start.has_value()) << "no such control showing";
        if (c.before)
            c.before (processor);
        GestureCounts drag (processor);

        window.drag (*start, *start + c.step * 3.0f, {}, 3, false);
        ASSERT_NE (drag.text(), "") << "the drag began no gesture";
        ASSERT_EQ (drag.ends(), 0);
        const auto chosen = program++ % 2 == 0 ? 3 : 9;
        ASSERT_TRUE (selvane::testing::onHostThread ([&] {
            processor.setCurrentProgram (chosen);
            return true;
        }));
        const auto hostSound = valuesOf (processor);

        // The pointer rests: the gesture ends by itself, once.
        vimbrel::test::pumpMessages (250);
        EXPECT_TRUE (drag.eachOnce()) << drag.text();
        // The drag goes on and lets go: nothing written, nothing more told.
        window.dragTo (*start + c.step * 6.0f);
        window.dragTo (*start + c.step * 9.0f);
        window.release (*start + c.step * 9.0f);
        vimbrel::test::pumpMessages (100);
        if (c.after)
            c.after (processor);
        EXPECT_TRUE (drag.eachOnce()) << drag.text();
        EXPECT_EQ (processor.getCurrentProgram(), chosen);
        EXPECT_TRUE (valuesOf (processor) == hostSound) << "the drag wrote over the host's program";
    }
    // Over all the cases every begin the host heard had its one end.
    EXPECT_TRUE (counts.balanced()) << counts.text();
}
} // namespace
