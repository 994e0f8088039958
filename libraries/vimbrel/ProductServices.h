// The product services the library calls, in one place: typed values are read the way the
// processor reads them, and typefaces come from the product's embedded resources.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace vimbrel::product
{
// Typed text with units ("2.5k", "250 ms", "-3 dB", "50%") to a value clamped into
// [minimum, maximum]; nothing when the text holds no number.
std::optional<double> parseValueText (const juce::String& text, double minimum, double maximum);

enum class Face
{
    text,
    textItalic,
    textSemibold,
    textBold,
    wide,
    wideBold,
    mono
};

struct EmbeddedFile
{
    const void* data = nullptr;
    size_t size = 0;
};

// The embedded font file of a face.
EmbeddedFile embeddedFace (Face);
} // namespace vimbrel::product
