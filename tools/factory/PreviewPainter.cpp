/*
 * Paints a preset's preview picture from a render of its phrase and encodes it as PNG. columnPeaks
 * covers the span from the first note-on to where the sound has fallen 60 dB below its peak,
 * splits it into one slice per pixel column, and takes each slice's largest absolute sample over
 * both channels. paintPreview fills a rounded well in the built-in dark theme's colours. On it,
 * each column becomes a vertically centred bar whose half height is that peak, capped at 1, times
 * half the inner area. Columns at or above the tenth-loudest peak take the primary accent.
 */
#include "PreviewPainter.h"

#include "vimbrel/theme/Theme.h"

#include <algorithm>
#include <cmath>

namespace selvane::factory
{
namespace
{
constexpr float kInset = 3.0f;        // the well's border and a little air
constexpr double kFloorBelowPeak = 0.001; // -60 dB: where the picture's time axis ends
constexpr double kMinimumAfterRelease = 0.25;
constexpr double kEnvelopeReach = 0.025; // seconds either side of a column: longer than a low note's period

// The columns' peak levels over the part of the render worth seeing: from the first note to
// where the sound has fallen 60 dB below its peak.
std::vector<double> columnPeaks (const Render& r, int columns)
{
    const double peak = samplePeak (r);
    // The search for the end never stops before kMinimumAfterRelease past the last note-off, even
    // if the tail is already quiet. Scanning back from the last sample finds the latest one above
    // the floor; a peak of 0.5 puts the floor at 0.0005.
    int last = r.at (r.lastOff + kMinimumAfterRelease);
    for (int i = r.samples() - 1; i > last; --i)
        if (std::max (std::abs (r.left[(size_t) i]), std::abs (r.right[(size_t) i])) > peak * kFloorBelowPeak)
        {
            last = i;
            break;
        }
    const int first = r.at (r.firstOn);
    // At least one sample per column. A 314-pixel area over 2 s at 48 kHz gives about 305.7
    // samples each.
    const double perColumn = std::max (1.0, (last - first) / (double) columns);
    // At 48 kHz this is 1200 samples on each side. Neighbouring columns overlap, so a slow cycle
    // cannot leave a column empty between its peaks.
    const int reach = (int) std::lround (kEnvelopeReach * r.sampleRate);
    std::vector<double> peaks ((size_t) columns, 0.0);
    for (int c = 0; c < columns; ++c)
    {
        const int a = std::max (first, first + (int) (c * perColumn) - reach);
        const int b = std::min (r.samples(), first + (int) ((c + 1) * perColumn) + reach);
        for (int i = a; i < b; ++i)
            peaks[(size_t) c] = std::max ({ peaks[(size_t) c], (double) std::abs (r.left[(size_t) i]), (double) std::abs (r.right[(size_t) i]) });
    }
    return peaks;
}
} // namespace

juce::Image paintPreview (const Render& render)
{
    const auto& theme = vimbrel::theme::builtInDarkTheme();
    const auto well = theme.surfaceStyle (vimbrel::theme::surface::displayWell);

    juce::Image image (juce::Image::ARGB, kPreviewWidth, kPreviewHeight, true);
    juce::Graphics g (image);
    const auto bounds = image.getBounds().toFloat();
    g.setColour (theme.colour (well.fill));
    g.fillRoundedRectangle (bounds, well.radius);
    g.setColour (theme.colour (well.border));
    g.drawRoundedRectangle (bounds.reduced (0.5f * well.stroke), well.radius, well.stroke);

    const auto area = bounds.reduced (kInset);
    const int columns = (int) area.getWidth();
    const auto peaks = columnPeaks (render, columns);

    auto sorted = peaks;
    std::sort (sorted.begin(), sorted.end(), std::greater<>());
    // Sorted descending, so index columns/10 - 1 holds the threshold. The 314 columns of a
    // 320-pixel image inset by 3 give index 30, the 31st loudest. Below 10 columns it is the
    // loudest.
    const double loudTenth = sorted[(size_t) std::max (0, columns / 10 - 1)];

    const float centre = area.getCentreY(), half = 0.5f * area.getHeight();
    for (int c = 0; c < columns; ++c)
    {
        const float h = (float) std::min (1.0, peaks[(size_t) c]) * half;
        if (h <= 0.0f)
            continue;
        // With a zero threshold, fewer than a tenth of the columns sound, and none is marked.
        const bool loud = peaks[(size_t) c] >= loudTenth && loudTenth > 0.0;
        g.setColour (theme.colour (loud ? vimbrel::theme::colour::accentPrimary : vimbrel::theme::colour::accentDisplay));
        g.fillRect (juce::Rectangle<float> (area.getX() + (float) c, centre - h, 1.0f, 2.0f * h));
    }
    return image;
}

juce::MemoryBlock encodePng (const juce::Image& image)
{
    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out (bytes, false);
    juce::PNGImageFormat png;
    png.writeImageToStream (image, out);
    // flush trims the block to the bytes written before it is returned.
    out.flush();
    return bytes;
}
} // namespace selvane::factory
