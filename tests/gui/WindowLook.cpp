// Reads a region of a window straight from the X server, for the GUI scripts' polls: what
// ImageMagick's `import -window <id> -crop <region>` gives, without its start and its read and
// conversion of the whole window first (about 0.35 core-seconds a read, where this takes a few
// milliseconds; the scripts read hundreds of times while they wait for the editor).
//   selvane_window_look <window> <x> <y> <w> <h> rgb     the region's pixels as 8-bit RGB bytes
//   selvane_window_look <window> <x> <y> <w> <h> spread  their standard deviation, 0 to 1 (each
//                                                        channel's, the three averaged)
// The region is clipped to the window, as ImageMagick's crop is. Exits non-zero, printing nothing,
// when the window cannot be read (gone, unmapped) or the region misses it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
bool failed = false;
int noteError (Display*, XErrorEvent*)
{
    failed = true;
    return 0;
}

// Where a channel's bits sit in a pixel, and its value scaled to 8 bits.
struct Channel
{
    int shift = 0, bits = 0;
    explicit Channel (unsigned long mask)
    {
        for (; mask != 0 && (mask & 1) == 0; mask >>= 1)
            ++shift;
        for (; (mask & 1) != 0; mask >>= 1)
            ++bits;
    }
    uint8_t of (unsigned long pixel) const
    {
        if (bits == 0)
            return 0;
        const unsigned long value = (pixel >> shift) & ((1ul << bits) - 1);
        return static_cast<uint8_t> (bits >= 8 ? value >> (bits - 8) : value * 255 / ((1ul << bits) - 1));
    }
};

// Each channel's sample standard deviation, the three averaged, as ImageMagick's overall figure is.
double spreadOf (const std::vector<uint8_t>& rgb)
{
    const size_t pixels = rgb.size() / 3;
    if (pixels < 2)
        return 0.0;
    double spread = 0.0;
    for (size_t channel = 0; channel < 3; ++channel)
    {
        double sum = 0.0;
        for (size_t i = channel; i < rgb.size(); i += 3)
            sum += rgb[i] / 255.0;
        const double mean = sum / static_cast<double> (pixels);
        double squares = 0.0;
        for (size_t i = channel; i < rgb.size(); i += 3)
            squares += (rgb[i] / 255.0 - mean) * (rgb[i] / 255.0 - mean);
        spread += std::sqrt (squares / static_cast<double> (pixels - 1)) / 3.0;
    }
    return spread;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 7 || (std::strcmp (argv[6], "rgb") != 0 && std::strcmp (argv[6], "spread") != 0))
    {
        std::fprintf (stderr, "usage: %s <window> <x> <y> <w> <h> rgb|spread\n", argv[0]);
        return 2;
    }
    const auto window = static_cast<Window> (std::strtoul (argv[1], nullptr, 0));
    int x = std::atoi (argv[2]), y = std::atoi (argv[3]);
    int w = std::atoi (argv[4]), h = std::atoi (argv[5]);

    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return 1;
    XSetErrorHandler (noteError);
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (display, window, &attributes) == 0 || failed || attributes.map_state != IsViewable)
        return 1;
    if (x < 0)
    {
        w += x;
        x = 0;
    }
    if (y < 0)
    {
        h += y;
        y = 0;
    }
    w = std::min (w, attributes.width - x);
    h = std::min (h, attributes.height - y);
    if (w <= 0 || h <= 0)
        return 1;
    XImage* image = XGetImage (display, window, x, y, static_cast<unsigned> (w), static_cast<unsigned> (h), AllPlanes, ZPixmap);
    XSync (display, False);
    if (image == nullptr || failed)
        return 1;

    const Channel red (image->red_mask), green (image->green_mask), blue (image->blue_mask);
    std::vector<uint8_t> rgb;
    rgb.reserve (static_cast<size_t> (w) * static_cast<size_t> (h) * 3);
    for (int row = 0; row < h; ++row)
        for (int column = 0; column < w; ++column)
        {
            const unsigned long pixel = XGetPixel (image, column, row);
            rgb.push_back (red.of (pixel));
            rgb.push_back (green.of (pixel));
            rgb.push_back (blue.of (pixel));
        }
    XDestroyImage (image);
    XCloseDisplay (display);

    if (std::strcmp (argv[6], "rgb") == 0)
        return std::fwrite (rgb.data(), 1, rgb.size(), stdout) == rgb.size() ? 0 : 1;
    std::printf ("%g\n", spreadOf (rgb));
    return 0;
}
