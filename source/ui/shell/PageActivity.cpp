// Reads which workspace pages hold something now, from parameters looked up once.
#include "ui/shell/PageActivity.h"
#include "processor/PluginProcessor.h"
#include "ui/shell/EditorModes.h"

#include <cmath>

namespace selvane::ui
{
namespace
{
constexpr int kPatternSteps = 128;
constexpr float kMacroRest = 0.0001f;

// A switch that is not there reads as halfway, which is off.
bool isOn (const std::atomic<float>* raw) noexcept
{
    return raw != nullptr && raw->load (std::memory_order_relaxed) > 0.5f;
}
} // namespace

PageActivity::PageActivity (SelvaneAudioProcessor& p) : processor (p)
{
    auto& tree = processor.getParameterTree();
    const char* const enables[] { "mbdEnable", "modFxEnable", "postEqEnable", "delayEnable", "reverbEnable", "crushEnable" };
    for (size_t i = 0; i < effectEnables.size(); ++i)
        effectEnables[i] = tree.getRawParameterValue (enables[i]);
    performMode = tree.getRawParameterValue ("performMode");
    routesWatch.follow (processor.getEngine().getParameterSource());
}

std::array<bool, 5> PageActivity::read (const matrix::MatrixParameters& m)
{
    if (routesWatch.changed())
    {
        anyRoute = matrix::countActiveRoutes (m) > 0;
        // An assigned first target: what the processor names as the macro's destination, read
        // as its index (the name is built from a parameter looked up by ID each time).
        for (int macro = 0; macro < 4; ++macro)
            macroAssigned[(size_t) macro] = m.macroDestinationIndex (macro + 1, 1) > 0;
    }
    // The count is read before the steps, so a write racing the walk is walked again next time.
    if (const auto writes = processor.getPatternWriteCount(); ! patternRead || writes != patternSeen)
    {
        patternSeen = writes;
        patternRead = true;
        anyStep = false;
        for (int step = 0; step < kPatternSteps && ! anyStep; ++step)
            anyStep = processor.getPatternStepNote (step) >= 0;
    }

    std::array<bool, 5> active {};
    active[(size_t) MainPage::Matrix] = anyRoute;
    active[(size_t) MainPage::Pattern] = anyStep;

    for (const auto* enable : effectEnables)
        if (isOn (enable))
        {
            active[(size_t) MainPage::Effects] = true;
            break;
        }

    bool perform = isOn (performMode) || processor.isPatternPreviewing() || processor.isLatched();
    for (int macro = 0; macro < 4 && ! perform; ++macro)
        perform = std::abs (processor.getPerformMacroValue (macro)) > kMacroRest || macroAssigned[(size_t) macro];
    active[(size_t) MainPage::Perform] = perform;
    return active;
}
} // namespace selvane::ui
