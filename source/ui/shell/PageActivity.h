// Which workspace pages hold something now, for the footer's activity dots: the editor's poll
// reads it every tick, so the parameters it needs are looked up once.
#pragma once

#include "ui/matrix/ModulationRoutes.h"

#include <array>
#include <atomic>

class SelvaneAudioProcessor;

namespace selvane::ui
{
class PageActivity
{
public:
    explicit PageActivity (SelvaneAudioProcessor& processor);

    // Indexed by page: Sound, Perform, Pattern, Effects, Matrix.
    std::array<bool, 5> read (const matrix::MatrixParameters&) const;

private:
    SelvaneAudioProcessor& processor;
    std::array<std::atomic<float>*, 6> effectEnables {};
    std::atomic<float>* performMode = nullptr;
};
} // namespace selvane::ui
