// The product services the library calls, in one place: typed values are read the way the
// processor reads them, and typefaces come from the product's embedded resources.
#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace vimbrel::product
{
// Typed text with units ("2.5k", "250 ms", "-3 dB", "50%") to a value clamped into
// [minimum, maximum]; nothing when the text holds no number.
std::optional<double> parseValueText (const juce::String& text, double minimum, double maximum);
// The same, reading times in the unit of the named parameter ("250 ms" on a millisecond one is 250).
std::optional<double> parseValueTextFor (const juce::String& parameterId, const juce::String& text, double minimum, double maximum);

// The product's glow frame over a drop target: stronger while `active` (a source is over it) than
// while a drag is in progress elsewhere; a transparent colour means the theme's mod-ring accent.
void paintDropHighlight (juce::Graphics& g, const juce::Rectangle<float>& bounds, juce::Colour colour,
                         bool active, bool error, float cornerRadius);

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
