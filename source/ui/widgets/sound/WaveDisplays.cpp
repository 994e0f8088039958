// Paints the wave toggle cells and the DCW visualiser, which also drags the oscillator's DCW depth.
#include "ui/widgets/sound/WaveDisplays.h"
#include "dsp/PdWave.h"
#include "processor/Vocabularies.h"
#include "ui/theme/Palette.h"

#include "vimbrel/theme/SurfacePainter.h"

#include <cmath>
#include "vimbrel/widgets/FocusRing.h"

namespace selvane::ui::widgets
{
namespace
{
// This is passed to the drag gesture as the drag's pixels per unit of DCW depth.
constexpr double kDcwPixelsPerUnit = 150.0;
// The smallest change in depth that makes the visualiser resample.
constexpr float kResampleStep = 0.005f;
// The traces span plus or minus 20/17, which is about 1.18, so a sample at ±1 sits inside the plot
// with room to spare.
constexpr float kTraceRange = 20.0f / 17.0f;

juce::Path polyline (std::initializer_list<juce::Point<float>> points)
{
    // An empty list of points gives an empty path.
    juce::Path p;
    bool first = true;
    for (const auto& point : points)
    {
        if (first)
            p.startNewSubPath (point);
        else
            p.lineTo (point);
        first = false;
    }
    return p;
}

// The resonant waves are drawn from the waveform function itself at a fixed moderate DCW.
juce::Path sampledGlyph (int wave)
{
    juce::Path p;
    for (int i = 0; i < 40; ++i)
    {
        // i / 39 runs the phase from 0 to 1 inclusive, so the glyph reaches both ends of its 28 px
        // width.
        const float phase = static_cast<float> (i) / 39.0f;
        const float x = phase * 28.0f;
        // Clamped to ±1 and flipped: a value of 1 lands at y 0.5 and -1 at y 8.5, the same box as
        // the hand-drawn glyphs.
        const float y = 4.5f - 4.0f * juce::jlimit (-1.0f, 1.0f, dsp::pdWave (wave, phase, 0.38f, 4.0f));
        if (i == 0)
            p.startNewSubPath (x, y);
        else
            p.lineTo (x, y);
    }
    return p;
}

juce::Path buildGlyph (int wave)
{
    // Each glyph is drawn in a box 28 wide, from 0.5 to 8.5 down.
    switch (wave)
    {
        case 1: return polyline ({ { 0, 0.5f }, { 14, 0.5f }, { 14, 8.5f }, { 28, 8.5f } });
        case 2: return polyline ({ { 0, 8.5f }, { 7, 8.5f }, { 7, 0.5f }, { 14, 0.5f }, { 14, 8.5f }, { 28, 8.5f } });
        case 3:
            return polyline ({ { 0, 8.5f }, { 4, 8.5f }, { 4, 0.5f }, { 10, 0.5f }, { 10, 8.5f }, { 18, 8.5f }, { 18, 0.5f },
                               { 24, 0.5f }, { 24, 8.5f }, { 28, 8.5f } });
        case 4:
        {
            juce::Path p;
            p.startNewSubPath (0, 8.5f);
            p.lineTo (4, 8.5f);
            p.cubicTo (8, 8.5f, 8, 0.5f, 14, 0.5f);
            p.cubicTo (20, 0.5f, 20, 8.5f, 24, 8.5f);
            p.lineTo (28, 8.5f);
            return p;
        }
        case 5:
        case 6:
        case 7:
        // Only these waves are sampled from the DSP function; the others are drawn by hand.
        case 9: return sampledGlyph (wave);
        case 8: return polyline ({ { 0, 0.5f }, { 10, 0.5f }, { 10, 8.5f }, { 28, 8.5f } });
        // Wave 0, and any other index, draws a ramp from top left to bottom right that rises
        // straight back up.
        default: return polyline ({ { 0, 0.5f }, { 28, 8.5f }, { 28, 0.5f } });
    }
}

// Any index outside the waveform table maps to wave 0.
int validWave (int index) { return index >= 0 && index < kNumWaveforms ? index : 0; }

// The choice index the parameter holds, 0 for a stored value that is not finite.
int choiceIndexOf (const juce::RangedAudioParameter& parameter)
{
    const float value = parameter.convertFrom0to1 (parameter.getValue());
    return std::isfinite (value) ? juce::roundToInt (value) : 0;
}
} // namespace

const juce::Path& waveGlyph (int waveIndex)
{
    // The glyphs are built once on the first call and then shared by every cell.
    static const std::array<juce::Path, kNumWaveforms> glyphs = [] {
        std::array<juce::Path, kNumWaveforms> all;
        for (int i = 0; i < kNumWaveforms; ++i)
            all[static_cast<size_t> (i)] = buildGlyph (i);
        return all;
    }();
    // A bad index gets wave 0's glyph instead of reading outside the array.
    return glyphs[static_cast<size_t> (validWave (waveIndex))];
}

// ---------------------------------------------------------------------------------------------
WaveCell::WaveCell (int index) : vimbrel::widgets::PrimaryButton (juce::String()), waveIndex (index)
{
    // Each click toggles the state, so the owner can treat the cells as a radio group.
    setClickingTogglesState (true);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setSize (44, 44);
    // The index is checked only for the tooltip lookup; painting checks it again through
    // waveGlyph.
    setTooltip (kWaveforms[validWave (index)].displayName);
}

void WaveCell::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto bounds = getLocalBounds().toFloat();
    vimbrel::theme::SurfaceState state;
    state.on = getToggleState();
    state.enabled = isEnabled();
    state.focused = hasKeyboardFocus (false);
    state.hovered = highlighted;
    state.pressed = down;
    state.variant = vimbrel::theme::variant::waveCell;
    vimbrel::theme::paintControlSurface (g, bounds, state);

    const bool on = getToggleState();
    // Disabled cells keep only the surface; the custom fill and border are drawn only when the
    // cell is enabled.
    if (isEnabled())
    {
        // Insetting by half a pixel puts the 1 px border on whole pixels.
        const auto inner = juce::Rectangle<float> (bounds.getX() + 0.5f, bounds.getY() + 0.5f, juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                                                   juce::jmax (0.0f, bounds.getHeight() - 1.0f));
        juce::Colour fill, border;
        float borderWidth = 1.0f;
        if (on)
        {
            fill = palette[token::accentPrimary].withAlpha (highlighted ? 1.0f : 0.96f);
            border = palette[token::bgGround].withAlpha (0.7f);
            borderWidth = 1.5f;
        }
        else if (! highlighted)
        {
            fill = palette[token::bgSurface2].brighter (0.09f);
            border = palette[token::borderHair].brighter (0.12f);
        }
        else
        {
            fill = palette[token::bgSurface2].brighter (0.18f);
            border = palette[token::controlBorderHover];
            borderWidth = 1.5f;
        }
        g.setColour (fill);
        g.fillRoundedRectangle (inner, 2.0f);
        g.setColour (border);
        g.drawRoundedRectangle (inner, 2.0f, borderWidth);
    }

    // The checks run in order: disabled, then selected (ground colour on the accent fill), then
    // hovered, then resting.
    const auto glyphColour = ! isEnabled() ? palette[token::textDisabled]
                             : on          ? palette[token::bgGround]
                             : highlighted ? palette[token::textPrimary]
                                           : palette[token::textSecondary];
    const auto box = bounds.reduced (2.0f);
    // The 28 by 9 glyph box is fitted into the cell less 2 px a side; a 44 px cell gives min(40/9,
    // 40/28), about 1.43, so the glyph is 40 px wide.
    const float scale = juce::jmin (juce::jmax (0.0f, bounds.getHeight() - 4.0f) / 9.0f, juce::jmax (0.0f, bounds.getWidth() - 4.0f) / 28.0f);
    // A cell too small to hold the glyph draws none, and no focus ring either.
    if (scale <= 0.0f)
        return;
    // The glyph's box runs from 0 to 28 across and 0.5 to 8.5 down.
    const auto transform = juce::AffineTransform::translation (-14.0f, -4.5f).scaled (scale).translated (box.getCentreX(), box.getCentreY());
    g.setColour (glyphColour);
    g.strokePath (waveGlyph (waveIndex), juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded), transform);

    // Over the cell's own fill, which covers the surface's focus state.
    vimbrel::widgets::drawFocusRingIfFocused (g, getLocalBounds().toFloat(), *this, vimbrel::widgets::focus_ring::rounded, 4.0f);
}

// ---------------------------------------------------------------------------------------------
juce::Path makeTracePath (const std::vector<float>& samples, juce::Rectangle<float> area)
{
    juce::Path path;
    // An empty area, or fewer than two samples, gives an empty path.
    if (area.isEmpty() || samples.size() < 2)
        return path;
    const float low = -kTraceRange, high = kTraceRange;
    // Dividing by count - 1 puts the first sample on the left edge and the last on the right edge.
    const auto count = static_cast<float> (samples.size() - 1);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        // A sample that is not finite is drawn as 0, on the centre line.
        const float v = std::isfinite (samples[i]) ? samples[i] : 0.0f;
        const float x = area.getX() + static_cast<float> (i) / count * area.getWidth();
        // The low end of the range maps to the bottom of the area, so a value of 0 lands at its
        // vertical middle.
        const float y = area.getY() + area.getHeight() - (juce::jlimit (low, high, v) - low) / (high - low) * area.getHeight();
        if (i == 0)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }
    return path;
}

// The parameter IDs come from the oscillator number, for example "osc2DcwDepth" and "osc2Wave";
// either may be null, and then resample never fills the traces.
DcwVisualiser::DcwVisualiser (juce::AudioProcessorValueTreeState& state, int oscillatorIndex)
    : tree (state), oscillator (oscillatorIndex),
      depthParameter (state.getParameter ("osc" + juce::String (oscillatorIndex) + "DcwDepth")),
      waveParameter (state.getParameter ("osc" + juce::String (oscillatorIndex) + "Wave")),
      gesture (depthParameter, false, kDcwPixelsPerUnit)
{
    holdWhileWindowHidden (*this);
    setOpaque (false);
    setSize (96, 96);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    // This first resample fills both traces before the first paint.
    resample();
    // The 30 Hz poll starts only while the visualiser is on a visible page.
    if (onPage.isVisible())
        startTimerHz (30);
}

DcwVisualiser::~DcwVisualiser()
{
    // The timer stops before the gesture ends, so no poll can run against a half-destroyed
    // component.
    stopTimer();
    gesture.end();
}

void DcwVisualiser::setDragEnabled (bool enabled)
{
    dragEnabled = enabled;
    // Turning dragging off in the middle of a drag closes that drag's gesture.
    if (! enabled)
        gesture.end();
    setMouseCursor (enabled ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::NormalCursor);
}

// Returns true only when it resampled and asked for a repaint.
bool DcwVisualiser::resample()
{
    if (depthParameter == nullptr || waveParameter == nullptr)
        return false;
    const int wave = choiceIndexOf (*waveParameter);
    float depth = depthParameter->convertFrom0to1 (depthParameter->getValue());
    if (! std::isfinite (depth)) // a host may send anything: the display shows the default then
        depth = depthParameter->convertFrom0to1 (depthParameter->getDefaultValue());
    // A step of exactly 0.005 counts, whatever float rounding did to it.
    if (wave == shownWave && std::abs (depth - shownDepth) < kResampleStep - 1.0e-6f)
        return false;
    shownWave = wave;
    shownDepth = depth;
    // shownWave keeps the raw index for the comparison, while the DSP call gets a clamped one.
    const int w = juce::jlimit (0, kNumWaveforms - 1, wave);
    reference.resize (kSamples);
    shaped.resize (kSamples);
    // The reference is the same wave at depth 0, so the two traces show exactly how far the DCW
    // bends it.
    const auto plain = dsp::pdWaveShape (w, 0.0f, dsp::kPdResonanceRatio);
    const auto distorted = dsp::pdWaveShape (w, depth, dsp::kPdResonanceRatio);
    for (int i = 0; i < kSamples; ++i)
    {
        // The phase runs from 0 up to, but not including, 1, so the trace does not repeat its
        // start at the end.
        const float phase = static_cast<float> (i) / static_cast<float> (kSamples);
        reference[static_cast<size_t> (i)] = dsp::pdWaveAt (plain, phase);
        shaped[static_cast<size_t> (i)] = dsp::pdWaveAt (distorted, phase);
    }
    // This counts the times the traces were rebuilt; a skipped call leaves it unchanged.
    ++resampleCount;
    repaint();
    return true;
}

void DcwVisualiser::timerCallback()
{
    // A drag on a component that has gone off screen would get no mouse-up, so its gesture is
    // closed here.
    if (gesture.isDragging() && ! isShowing())
        gesture.end();
    // The depth and wave are polled rather than listened to, and resample skips the work when
    // nothing has moved enough.
    resample();
}

void DcwVisualiser::paint (juce::Graphics& g)
{
    vimbrel::theme::paintSurface (g, getLocalBounds().toFloat(), vimbrel::theme::surface::displayWell);
    const auto plot = getLocalBounds().toFloat().reduced (4.0f);
    if (plot.getWidth() < 4.0f || plot.getHeight() < 4.0f)
        return;
    g.setColour (palette[token::borderHair]);
    // The zero line is drawn even before there are any samples.
    g.fillRect (juce::Rectangle<float> (plot.getX(), std::floor (plot.getCentreY()), plot.getWidth(), 1.0f));
    if (reference.empty() || shaped.empty())
        return;
    // The plain reference is drawn first, thinner and dimmer, so the shaped trace lies on top of
    // it.
    g.setColour (palette[token::textTertiary].withAlpha (0.72f));
    g.strokePath (makeTracePath (reference, plot), juce::PathStrokeType (1.0f));
    g.setColour (palette[token::accentDisplay]);
    g.strokePath (makeTracePath (shaped, plot), juce::PathStrokeType (1.5f));
}

void DcwVisualiser::mouseDown (const juce::MouseEvent& e)
{
    if (dragEnabled)
        gesture.begin (e);
}

void DcwVisualiser::mouseDrag (const juce::MouseEvent& e)
{
    if (dragEnabled)
        gesture.dragTo (e);
}

// The gesture ends on mouse-up whether or not dragging is enabled.
void DcwVisualiser::mouseUp (const juce::MouseEvent&) { gesture.end(); }
} // namespace selvane::ui::widgets
