// Pictures of static drawing kept in device pixels: rendered once at the exact sub-pixel place
// and scale the drawing would land on, then copied pixel for pixel. A display scale of 150 % puts
// half the components at half-pixel positions; a picture rendered at a whole pixel and drawn
// scaled would be resampled (blurred, and slower than drawing it again).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <optional>

namespace vimbrel::theme
{
// Where an area of user space lands in the context's device pixels.
struct DevicePlacement
{
    juce::AffineTransform toDevice;  // the context's whole transform: scale and translation only
    juce::Point<int> origin;         // device pixel of the picture's top left, margin included
    juce::Point<float> phase;        // the area's offset from its whole device pixel, 0..1
    int width = 0, height = 0;       // the picture's size in device pixels, margin included
    int margin = 0;                  // device pixels around the area for edges and shadows
    float scale = 1.0f;
};

// The placement of `area` (user space) in the context's device pixels with `marginUser` user
// units around it, or nothing when the context is not the software renderer, rotates or skews,
// or the picture would be empty or larger than `mostPixels`.
std::optional<DevicePlacement> placeInDevice (juce::Graphics&, juce::Rectangle<float> area, float marginUser,
                                              int64_t mostPixels = 4096 * 4096);

// On by default. Off, no placement is given and everything paints directly: what tests compare
// the pictures with.
void setDevicePicturesEnabled (bool);
// Off, pictures are copied through Graphics even where their pixels can be blended directly into
// the frame; for tests that compare the two.
void setDevicePicturesBlendDirect (bool direct);
// Graphics::fillAll with an opaque colour written straight into the frame where it can be (the
// same pixels); otherwise fillAll itself. Off with the switch above.
void fillAllOpaque (juce::Graphics&, juce::Colour);
// Graphics::fillRoundedRectangle with the current colour, the pixels inside `inner` (a rectangle
// the shape covers whole: inset from its sides by its corner radius and more) blended straight
// into the frame where they can be and the rest by Graphics: the same pixels. Off with the switch
// above.
void fillRoundedRectangleFast (juce::Graphics&, juce::Rectangle<float> bounds, float radius, juce::Rectangle<int> inner);
// A frame: Graphics::fillRoundedRectangle of `area` in `fill`, then (when `borderWidth` is above 0
// and `border` shows) Graphics::drawRoundedRectangle of `area` inset by half a unit in `border`.
// The same pixels; where the whole frame is repainted its edges (corners and sides, where the
// shapes are not solid) come from per-layer pictures kept in device pixels and `inner` (as for
// fillRoundedRectangleFast) is blended straight into the frame, so a repaint builds no edge
// tables. Off with the switches above.
void paintFrameFast (juce::Graphics&, juce::Rectangle<int> area, juce::Colour fill, juce::Colour border, float radius,
                     float borderWidth, juce::Rectangle<int> inner);

// GlyphArrangement::draw in the context's colour: the same pixels. Where the software renderer
// would draw every glyph whole inside the clip, each glyph is blended from what the renderer
// leaves on a transparent picture, kept per arrangement, colour and transform, instead of its
// edge table being copied, moved, clipped and filled (and rebuilt when JUCE's small glyph cache
// has let it go). `serial` names the arrangement: a new or changed arrangement needs a new one.
// Off with the switches above.
void drawGlyphsFast (juce::Graphics&, const juce::GlyphArrangement&, juce::uint64 serial);

// Graphics::drawImageAt: the same pixels, blended straight into the frame where JUCE would copy
// the image untransformed (see drawDevicePicture). Off with the switches above.
void drawImageAtFast (juce::Graphics&, const juce::Image&, int x, int y);

// A transparent ARGB picture for the placement, and a context on it whose user space is the
// caller's (the area drawn at its own coordinates lands where it lands on the device).
juce::Image makeDevicePicture (const DevicePlacement&, bool opaque = false);
void prepareDeviceContext (juce::Graphics& pictureContext, const DevicePlacement&);

// Copies the picture onto the context at the placement's whole device pixel: no resampling.
void drawDevicePicture (juce::Graphics&, const juce::Image&, const DevicePlacement&);

// A fingerprint of everything the current theme paints with: colours, surface styles, elevations.
uint64_t themeFingerprint();
} // namespace vimbrel::theme
