// The preview picture of a factory preset: the amplitude envelope of its phrase as a filled
// waveform on a display well, its loudest tenth marked.
#pragma once

#include "PhraseRender.h"

#include <juce_graphics/juce_graphics.h>

namespace selvane::factory
{
constexpr int kPreviewWidth = 320, kPreviewHeight = 96;

juce::Image paintPreview (const Render& render);
// PNG bytes of an image, written the same way every time.
juce::MemoryBlock encodePng (const juce::Image& image);
} // namespace selvane::factory
