// Any text as a theme document: the readers answer without crashing or hanging, and a theme
// they accept has every surface measure finite. The product's import path (classification, the
// token-section reader, the library forms) runs on every text too, without the alert: a refused
// text leaves the palette as it was.
#include "ui/theme/Palette.h"
#include "ui/theme/ThemeFiles.h"
#include "vimbrel/theme/ThemeJson.h"
#include "vimbrel/Utf8.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
void check (bool condition)
{
    if (! condition)
        std::abort();
}

void checkUsable (const vimbrel::theme::ThemeLoadResult& result)
{
    if (! result.accepted)
        return;
    for (const auto& [role, style] : result.theme.surfaces)
        for (float v : { style.radius, style.stroke, style.topLift, style.bottomShade, style.midPoint, style.highlightAlpha })
            check (std::isfinite (v));
    for (const auto& [level, elevation] : result.theme.elevations)
        check (std::isfinite (elevation.opacity));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t*, std::size_t);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace vimbrel::theme;
    // A juce::String holds valid UTF-8: whoever reads a theme file checks its bytes first.
    const auto* bytes = reinterpret_cast<const char*> (data);
    if (! vimbrel::isWholeText (bytes, size))
        return 0;
    const auto text = juce::String::fromUTF8 (bytes, static_cast<int> (size));
    if (const auto result = loadThemeJson (text))
        checkUsable (*result);
    if (const auto result = readThemeV2 (text))
        checkUsable (*result);
    if (const auto result = readThemeV3 (text))
        checkUsable (*result);
    if (isThemeV1 (text))
    {
        juce::String error;
        juce::ignoreUnused (migrateThemeV1 (text, &error));
    }
    juce::ignoreUnused (parseColourText (text, true), parseColourText (text, false));

    const auto before = selvane::ui::palette;
    if (selvane::ui::installThemeText (text).isNotEmpty())
        check (before.base == selvane::ui::palette.base && before.derived == selvane::ui::palette.derived);
    juce::String error;
    const auto parsed = selvane::ui::parseThemeText (text, error);
    if (error.isEmpty() && ! selvane::ui::isLibraryThemeForm (parsed, text))
        juce::ignoreUnused (selvane::ui::applyTokenSectionTheme (parsed, nullptr));
    return 0;
}
