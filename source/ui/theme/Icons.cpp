// Loads the embedded SVG icons once, whitened, and draws them in a tint.
#include "ui/theme/Icons.h"

#include "presets/ResourceIndex.h"
#include "vimbrel/Utf8.h"

#include <SelvaneAssets.h>

namespace selvane::ui::icons
{
namespace
{
// A pointer to an icon's bytes and their count. A null pointer with size 0 means the icon has no
// data.
struct EmbeddedSvg
{
    const char* data;
    int size;
};

// Picks the embedded bytes for one IconId. Negative values, `count` and anything above it reach
// the default case and come back empty.
EmbeddedSvg embeddedSvg (int icon)
{
    switch (icon)
    {
        case search: return { SelvaneAssets::search_svg, SelvaneAssets::search_svgSize };
        case settings: return { SelvaneAssets::settings_svg, SelvaneAssets::settings_svgSize };
        case save: return { SelvaneAssets::save_svg, SelvaneAssets::save_svgSize };
        case close: return { SelvaneAssets::x_svg, SelvaneAssets::x_svgSize };
        case chevronLeft: return { SelvaneAssets::chevronleft_svg, SelvaneAssets::chevronleft_svgSize };
        case chevronRight: return { SelvaneAssets::chevronright_svg, SelvaneAssets::chevronright_svgSize };
        case chevronDown: return { SelvaneAssets::chevrondown_svg, SelvaneAssets::chevrondown_svgSize };
        case menu: return { SelvaneAssets::menu_svg, SelvaneAssets::menu_svgSize };
        case play: return { SelvaneAssets::play_svg, SelvaneAssets::play_svgSize };
        case pause: return { SelvaneAssets::pause_svg, SelvaneAssets::pause_svgSize };
        case skipBack: return { SelvaneAssets::skipback_svg, SelvaneAssets::skipback_svgSize };
        case skipForward: return { SelvaneAssets::skipforward_svg, SelvaneAssets::skipforward_svgSize };
        case dice: return { SelvaneAssets::dice5_svg, SelvaneAssets::dice5_svgSize };
        case shuffle: return { SelvaneAssets::shuffle_svg, SelvaneAssets::shuffle_svgSize };
        case refresh: return { SelvaneAssets::refreshccw_svg, SelvaneAssets::refreshccw_svgSize };
        case folderOpen: return { SelvaneAssets::folderopen_svg, SelvaneAssets::folderopen_svgSize };
        case trash: return { SelvaneAssets::trash_svg, SelvaneAssets::trash_svgSize };
        case copy: return { SelvaneAssets::copy_svg, SelvaneAssets::copy_svgSize };
        case link: return { SelvaneAssets::link2_svg, SelvaneAssets::link2_svgSize };
        case pencil: return { SelvaneAssets::pencilline_svg, SelvaneAssets::pencilline_svgSize };
        case info: return { SelvaneAssets::info_svg, SelvaneAssets::info_svgSize };
        case warning: return { SelvaneAssets::trianglealert_svg, SelvaneAssets::trianglealert_svgSize };
        case productIcon:
        {
            // The product icon is found by name in the second embedded set.
            int size = 0;
            // The size is an out-parameter filled by the lookup. createIcon turns away null data
            // or a size of 0 or less, so a resource not found there yields no icon.
            const char* data = BinaryData::getNamedResource ("icon_svg", size);
            return { data, size };
        }
        default: return { nullptr, 0 };
    }
}
} // namespace

std::unique_ptr<juce::Drawable> createWhiteIconFromSvg (const juce::String& svgText)
{
    // Only these exact, case-sensitive spellings are made white. Other colours in the SVG keep
    // their values and are not tinted the same way.
    const auto white = svgText.replace ("currentColor", "#ffffff").replace ("#DBED56", "#ffffff");
    const auto xml = juce::XmlDocument::parse (white);
    // Text that does not parse as XML, or whose root element is not <svg>, gives null instead of a
    // drawing.
    if (xml == nullptr || ! xml->hasTagName ("svg"))
        return nullptr;
    return juce::Drawable::createFromSVG (*xml);
}

std::unique_ptr<juce::Drawable> createIcon (int icon)
{
    const auto svg = embeddedSvg (icon);
    // The bytes are checked as UTF-8 before they are turned into a String. Bad bytes, like missing
    // data, give a null drawing.
    if (svg.data == nullptr || svg.size <= 0 || ! vimbrel::isWellFormedUtf8 (svg.data, static_cast<size_t> (svg.size)))
        return nullptr;
    return createWhiteIconFromSvg (juce::String::fromUTF8 (svg.data, svg.size));
}

vimbrel::svg_icon::Cache& iconCache()
{
    // A function-local static is built once, on the first call from any of the three entry points.
    // It is given `count` slots and createIcon as its loader.
    static vimbrel::svg_icon::Cache cache (count, [] (int icon) { return createIcon (icon); });
    return cache;
}

void drawIcon (juce::Graphics& g, int icon, juce::Rectangle<float> area, juce::Colour colour, float inset)
{
    // Drawing goes through the shared cache, so no SVG is parsed here.
    iconCache().draw (g, icon, area, colour, inset);
}

vimbrel::widgets::IconPainter iconPainter (int icon, int size) { return iconCache().painter (icon, size); }
} // namespace selvane::ui::icons
