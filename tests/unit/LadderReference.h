// The resonant ladder's step written the plain way, the saturator's clamp and the tiny-value flush
// on the chain: what the engine's faster step is held to bit for bit. It counts the steps that
// clamped and flushed, so that a test can show it took both paths.
#pragma once

#include "dsp/LadderFilter.h"

#include <cmath>

namespace selvane::test
{
struct LadderPaths
{
    int clamped = 0, flushed = 0;
};

// One step of `r` (its state only) on `in`; returns the output.
inline float plainLadderStep (selvane::dsp::LadderFilter& r, float in, LadderPaths& paths)
{
    paths.clamped += std::abs (r.predicted) > selvane::dsp::kTanhUnclampedBound ? 1 : 0;
    const float fedBack = selvane::dsp::fastTanh (r.predicted);
    const float unflushed = r.prediction.nextUnflushed (r.stages, in, fedBack);
    paths.flushed += unflushed != 0.0f && std::abs (unflushed) < selvane::dsp::kFlushThreshold ? 1 : 0;
    r.predicted = r.prediction.next (r.stages, in, fedBack);
    return r.stages.process ((1.0f + 0.5f * r.k) * in - r.k * fedBack);
}
} // namespace selvane::test
