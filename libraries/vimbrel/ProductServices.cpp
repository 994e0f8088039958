/*
 * Connects the library's product hooks to this product: typed value text goes to the processor's
 * parsers, drop highlights to the UI painter, and font faces to the embedded resources. Each
 * function forwards its arguments unchanged, except embeddedFace, which maps a face to its
 * resource.
 */
#include "vimbrel/ProductServices.h"

#include "processor/ValueText.h"
#include "ui/theme/DropHighlight.h"

#include <SelvaneAssets.h>

namespace vimbrel::product
{
std::optional<double> parseValueText (const juce::String& text, double minimum, double maximum)
{
    // Clamping and unit handling are done by selvane::parseValueText, not here.
    return selvane::parseValueText (text, minimum, maximum);
}

std::optional<double> parseValueTextFor (const juce::String& parameterId, const juce::String& text, double minimum, double maximum)
{
    return selvane::parseValueTextFor (parameterId, text, minimum, maximum);
}

void paintDropHighlight (juce::Graphics& g, const juce::Rectangle<float>& bounds, juce::Colour colour, bool active, bool error, float cornerRadius)
{
    selvane::ui::paintDropHighlight (g, bounds, colour, active, error, cornerRadius);
}

EmbeddedFile embeddedFace (Face face)
{
    // Pairs a resource pointer with its int size, converted to size_t for EmbeddedFile.
    const auto file = [] (const char* data, int size) { return EmbeddedFile { data, static_cast<size_t> (size) }; };
    switch (face)
    {
        case Face::text: return file (SelvaneAssets::textregular_otf, SelvaneAssets::textregular_otfSize);
        case Face::textItalic: return file (SelvaneAssets::textitalic_otf, SelvaneAssets::textitalic_otfSize);
        case Face::textSemibold: return file (SelvaneAssets::textsemibold_otf, SelvaneAssets::textsemibold_otfSize);
        case Face::textBold: return file (SelvaneAssets::textbold_otf, SelvaneAssets::textbold_otfSize);
        case Face::wide: return file (SelvaneAssets::wideregular_ttf, SelvaneAssets::wideregular_ttfSize);
        case Face::wideBold: return file (SelvaneAssets::widebold_ttf, SelvaneAssets::widebold_ttfSize);
        case Face::mono: return file (SelvaneAssets::monoregular_ttf, SelvaneAssets::monoregular_ttfSize);
    }
    // Reached only for a value outside the enumerators; it returns a null pointer with size zero.
    return {};
}
} // namespace vimbrel::product
