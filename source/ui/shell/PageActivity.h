// Which workspace pages hold something now, for the footer's activity dots: the editor's poll
// reads it every tick, so the parameters it needs are looked up once, and what takes a walk
// (the routes, the pattern's steps) is walked again only after a change.
#pragma once

#include "dsp/VoiceParameterSource.h"
#include "ui/matrix/ModulationRoutes.h"

#include <array>
#include <atomic>
#include <cstdint>

class SelvaneAudioProcessor;

namespace selvane::ui
{
class PageActivity
{
public:
    explicit PageActivity (SelvaneAudioProcessor& processor);

    // Indexed by page: Sound, Perform, Pattern, Effects, Matrix. The routes and the pattern are
    // read again only after the processor's counts for them moved; switches and values each call.
    std::array<bool, 5> read (const matrix::MatrixParameters&);

private:
    SelvaneAudioProcessor& processor;
    dsp::ParameterChangeWatch routesWatch;
    bool anyRoute = false;
    std::array<bool, 4> macroAssigned {};
    std::uint32_t patternSeen = 0;
    bool patternRead = false, anyStep = false;
    std::array<std::atomic<float>*, 6> effectEnables {};
    std::atomic<float>* performMode = nullptr;
};
} // namespace selvane::ui
