// One tick of the editor's 20 Hz status poll with 64 registered knobs and every matrix slot and
// target in use. Target: under 0.3 ms.
#include "processor/PluginProcessor.h"
#include "ui/Editor.h"
#include "ui/matrix/ModulationRoutes.h"
#include "vimbrel/widgets/Knob.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace
{
// setPlain takes a plain value, such as a slot number, a destination index or a depth, and
// converts it to the parameter's 0..1 range before notifying the host. An id the tree lacks is
// skipped without error, so a mistyped id leaves that route at its default.
void setPlain (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value)
{
    if (auto* p = tree.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (value));
}

void statusPollTickWithAFullMatrix (benchmark::State& state)
{
    using namespace selvane::ui::matrix;
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    auto& tree = processor.getParameterTree();
    for (int slot = 1; slot <= kSlots; ++slot)
    {
        setPlain (tree, sourceParamId (slot), (float) slot);
        for (int target = 1; target <= kTargetsPerSlot; ++target)
        {
            // Destinations spread over 1..58. For example, slot 2, target 3 gives (14 + 3) % 58 +
            // 1 = 18.
            setPlain (tree, targetDestParamId (slot, target), (float) ((slot * 7 + target) % 58 + 1));
            setPlain (tree, targetDepthParamId (slot, target), 0.25f);
        }
    }
    processor.prepareToPlay (48000.0, 256);

    selvane::ui::Editor editor (processor);
    std::vector<std::unique_ptr<vimbrel::widgets::Knob>> knobs;
    // Knobs go on destinations i % 58 + 1, so knobs 58..63 wrap to destinations 1..6 and those six
    // destinations each get two knobs.
    for (int i = 0; i < 64; ++i)
    {
        knobs.push_back (std::make_unique<vimbrel::widgets::Knob>());
        editor.getRegistry().registerKnob (*knobs.back(), i % 58 + 1);
    }
    for (auto _ : state)
        editor.pollStatus();
    // Reports how many knobs the registry holds, so a registry that drops or merges the duplicates
    // shows in the output.
    state.counters["knobs"] = (double) editor.getRegistry().getKnobs().size();
}
// Measured in wall-clock time rather than the main thread's CPU time.
BENCHMARK (statusPollTickWithAFullMatrix)->Unit (benchmark::kMicrosecond)->UseRealTime();
} // namespace
