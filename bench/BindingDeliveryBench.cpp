// The idle cost of controls bound to parameters: one tick of the shared delivery timer (30 a
// second) with every parameter of the product bound to a knob, when nothing changed and when
// automation moved every one of them.
#include "processor/PluginProcessor.h"
#include "vimbrel/widgets/Knob.h"
#include "vimbrel/widgets/ParameterBinding.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <thread>
#include <vector>

namespace
{
void bindingDeliveryTick (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const bool everythingMoved = state.range (0) == 1;
    SelvaneAudioProcessor processor;
    std::vector<std::unique_ptr<vimbrel::widgets::Knob>> knobs;
    juce::Array<juce::RangedAudioParameter*> bound;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            auto knob = std::make_unique<vimbrel::widgets::Knob>();
            knob->attachToParameter (processor.getParameterTree(), ranged->getParameterID());
            knobs.push_back (std::move (knob));
            bound.add (ranged);
        }

    float v = 0.0f;
    for (auto _ : state)
    {
        if (everythingMoved)
        {
            state.PauseTiming();
            // As automation on another thread would: each binding only raises its flag.
            v = v > 0.5f ? 0.25f : 0.75f;
            std::thread automation ([&] {
                for (auto* p : bound)
                    p->setValueNotifyingHost (v);
            });
            automation.join();
            state.ResumeTiming();
        }
        vimbrel::widgets::MessageThreadDelivery::deliverPending();
    }
    state.counters["bindings"] = (double) vimbrel::widgets::MessageThreadDelivery::numClients();
}
BENCHMARK (bindingDeliveryTick)->ArgName ("everythingMoved")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
} // namespace
