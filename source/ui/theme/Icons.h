// The editor's icon set: 23 embedded SVG icons, loaded white once and drawn tinted.
#pragma once

#include "vimbrel/widgets/SvgIconCache.h"

namespace selvane::ui::icons
{
enum IconId : int
{
    search,
    settings,
    save,
    close,
    chevronLeft,
    chevronRight,
    chevronDown,
    menu,
    play,
    pause,
    skipBack,
    skipForward,
    dice,
    shuffle,
    refresh,
    folderOpen,
    trash,
    copy,
    link,
    pencil,
    info,
    warning,
    productIcon,
    count
};

// The one cache of the 23 icons, created on first use.
vimbrel::svg_icon::Cache& iconCache();

// The icon's drawing, white; null for an index outside 0..22 or an icon that cannot be read.
std::unique_ptr<juce::Drawable> createIcon (int icon);
// An SVG text made white ("currentColor" and the accent "#DBED56") and parsed; null when unreadable.
std::unique_ptr<juce::Drawable> createWhiteIconFromSvg (const juce::String& svgText);

// The icon tinted in the colour, centred in the area reduced by the inset.
void drawIcon (juce::Graphics&, int icon, juce::Rectangle<float> area, juce::Colour colour, float inset = 0.0f);
// A painter that draws the icon at size x size px; empty when the icon cannot be loaded.
vimbrel::widgets::IconPainter iconPainter (int icon, int size);
} // namespace selvane::ui::icons
