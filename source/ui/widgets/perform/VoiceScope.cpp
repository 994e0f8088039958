// Draws the Perform page's scope: the live or predicted trace over its bar spectrum.
#include "ui/widgets/perform/VoiceScope.h"

#include "dsp/PdWave.h"
#include "processor/PluginProcessor.h"
#include "ui/theme/Palette.h"
#include "ui/theme/TextStyles.h"
#include "vimbrel/theme/SurfacePainter.h"
#include "vimbrel/theme/Theme.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace selvane::ui::widgets
{
namespace
{
constexpr float kAudiblePeak = 0.0001f;
constexpr float kSilentLevelDb = -60.0f;
constexpr float kSelectorWidth = 148.0f, kSelectorHeight = 44.0f, kSegmentWidth = kSelectorWidth / 3.0f;
constexpr float kBadgeWidth = 38.0f;
// How far the trace reaches past its points: the shape it is filled as reaches at most half the
// line's width up and down, plus a pixel of edge smoothing, and not past the plot's sides.
// Stroked, a mitred joint of the 1.5 px line reaches at most three line widths out.
constexpr float kTraceReach = 2.0f, kStrokedTraceReach = 6.0f;
// The line the trace shows: 1.5 px wide at any scale.
constexpr float kTraceWidth = 1.5f;
// A bar top moved by less than this is not repainted: its edge's shading changes by about one
// level in 255.
constexpr float kBarTolerance = 0.05f;
const char* const kViewNames[] { "OSC 1", "OSC 2", "MIX" };

float finiteScopeValue (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }

// A raw parameter value, or the fallback when the parameter is missing or not a number.
float rawValue (const std::atomic<float>* raw, float fallback)
{
    if (raw == nullptr)
        return fallback;
    const float v = raw->load (std::memory_order_relaxed);
    return std::isfinite (v) ? v : fallback;
}

float levelGain (const std::atomic<float>* raw)
{
    if (raw == nullptr)
        return 1.0f;
    const float db = rawValue (raw, 0.0f);
    return db > kSilentLevelDb ? std::pow (10.0f, db / 20.0f) : 0.0f;
}

float frac (float x) noexcept { return x - std::floor (x); }

// What the display well's picture shows: its size in device pixels and the theme's look of it.
juce::uint64 backgroundKeyFor (int width, int height)
{
    juce::uint64 h = 14695981039346656037ull; // FNV-1a
    const auto mix = [&h] (juce::uint64 v) {
        for (int i = 0; i < 8; ++i, v >>= 8)
            h = (h ^ (v & 0xff)) * 1099511628211ull;
    };
    mix ((juce::uint64) (juce::uint32) width << 32 | (juce::uint32) height);
    const auto& theme = vimbrel::theme::currentTheme();
    for (int role = 0; role < vimbrel::theme::colour::count; ++role)
        mix (theme.colour (role).getARGB());
    const auto style = theme.surfaceStyle (vimbrel::theme::surface::displayWell);
    for (float f : { style.radius, style.stroke, style.topLift, style.bottomShade, style.midPoint, style.highlightAlpha })
        mix ((juce::uint64) juce::roundToInt (f * 1000.0f));
    mix ((juce::uint64) style.shadow);
    return h;
}

} // namespace

bool VoiceScope::PredictionInputs::operator== (const PredictionInputs& o) const noexcept
{
    return wave1 == o.wave1 && wave2 == o.wave2 && depth1 == o.depth1 && depth2 == o.depth2 && level1 == o.level1
        && level2 == o.level2 && phaseOffset == o.phaseOffset && view == o.view;
}

VoiceScope::VoiceScope (SelvaneAudioProcessor& p) : processor (p)
{
    // Looked up once: the idle scope reads them every tick.
    auto& tree = processor.getParameterTree();
    predictionValues = { tree.getRawParameterValue ("osc1Wave"),     tree.getRawParameterValue ("osc2Wave"),
                         tree.getRawParameterValue ("osc1DcwDepth"), tree.getRawParameterValue ("osc2DcwDepth"),
                         tree.getRawParameterValue ("osc1Level"),    tree.getRawParameterValue ("osc2Level"),
                         tree.getRawParameterValue ("osc2PhaseOffset") };
    for (int i = 0; i < kSamples; ++i)
        window[(size_t) i] = 0.5f * (1.0f - std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) (kSamples - 1)));
    trace.preallocateSpace (3 * kSamples + 8);
    addChildComponent (noOutputNotice);
    setOpaque (true);
    setSize (580, 204);
    startTimerHz (kTimerHz);
}

VoiceScope::~VoiceScope() { stopTimer(); }

//==============================================================================
VoiceScope::PredictionInputs VoiceScope::readPredictionInputs() const
{
    PredictionInputs in;
    in.wave1 = juce::jlimit (0, 9, juce::roundToInt (rawValue (predictionValues.wave1, 0.0f)));
    in.wave2 = juce::jlimit (0, 9, juce::roundToInt (rawValue (predictionValues.wave2, 0.0f)));
    in.depth1 = juce::jlimit (0.0f, 1.0f, rawValue (predictionValues.depth1, 0.0f));
    in.depth2 = juce::jlimit (0.0f, 1.0f, rawValue (predictionValues.depth2, 0.0f));
    in.level1 = levelGain (predictionValues.level1);
    in.level2 = levelGain (predictionValues.level2);
    in.phaseOffset = rawValue (predictionValues.phaseOffset, 0.0f);
    in.view = view;
    return in;
}

void VoiceScope::renderPrediction (const PredictionInputs& in, float* destination) noexcept
{
    const float* gains = dsp::pdWaveRmsGains();
    const int w1 = juce::jlimit (0, 9, in.wave1), w2 = juce::jlimit (0, 9, in.wave2);
    const auto shape1 = dsp::pdWaveShape (w1, in.depth1, dsp::kPdResonanceRatio);
    const auto shape2 = dsp::pdWaveShape (w2, in.depth2, dsp::kPdResonanceRatio);
    const float g1 = gains[w1] * in.level1, g2 = gains[w2] * in.level2;
    const float offset = finiteScopeValue (in.phaseOffset) / 360.0f;
    for (int i = 0; i < kSamples; ++i)
    {
        const float t = (float) i / (float) (kSamples / 2);
        const float s1 = in.view == osc2View ? 0.0f : dsp::pdWaveAt (shape1, frac (t)) * g1;
        const float s2 = in.view == osc1View ? 0.0f : dsp::pdWaveAt (shape2, frac (t + offset)) * g2;
        destination[i] = in.view == osc1View ? s1 : in.view == osc2View ? s2 : (s1 + s2) * 0.5f;
    }
}

//==============================================================================
bool VoiceScope::fetchLiveBuffer()
{
    const bool sounding = processor.getLastNote() >= 0 || processor.getSequencerNote() >= 0;
    if (! sounding)
    {
        // Nothing to show of it: the tap is only drained, so that a note starts from fresh samples.
        processor.discardScopeSamples();
        if (idleTicks < kIdleTicksToPredicted)
            ++idleTicks;
        return false;
    }
    // Everything the tap holds: reading only 1024 oldest-first would leave the trace behind.
    const int n = juce::jlimit (0, kTapCapacity, processor.readScopeSamples (scratch.data(), kTapCapacity));
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        auto& s = scratch[(size_t) i];
        s = finiteScopeValue (s);
        peak = std::max (peak, std::abs (s));
    }
    if (! (n > 0 && peak > kAudiblePeak))
    {
        if (idleTicks < kIdleTicksToPredicted)
            ++idleTicks;
        return false;
    }

    idleTicks = 0;
    if (n >= kSamples)
    {
        std::memcpy (buffer.data(), scratch.data() + (n - kSamples), sizeof (float) * kSamples);
    }
    else
    {
        // A short read rolls the trace on: the newest 1024 samples, newest last.
        if (bufferHoldsPrediction)
            buffer.fill (0.0f);
        std::memmove (buffer.data(), buffer.data() + n, sizeof (float) * (size_t) (kSamples - n));
        std::memcpy (buffer.data() + (kSamples - n), scratch.data(), sizeof (float) * (size_t) n);
    }
    bufferHoldsPrediction = false;
    predicted = false;
    return true;
}

bool VoiceScope::updatePrediction()
{
    const auto inputs = readPredictionInputs();
    if (bufferHoldsPrediction && inputs == shownInputs)
        return false;
    renderPrediction (inputs, buffer.data());
    shownInputs = inputs;
    bufferHoldsPrediction = true;
    return true;
}

void VoiceScope::updateTriggerAndGain()
{
    float peak = 0.0f;
    for (auto s : buffer)
        peak = std::max (peak, std::abs (s));
    triggerIndex = 0;
    if (predicted)
    {
        if (0.3f * peak >= 0.001f)
        {
            const float low = -0.3f * peak;
            bool armed = false;
            for (int i = 1; i < kSamples / 2; ++i)
            {
                if (armed && buffer[(size_t) i] >= 0.0f)
                {
                    triggerIndex = i;
                    break;
                }
                armed = armed || buffer[(size_t) i] <= low;
            }
        }
        smoothedPeak = peak;
        displayGain = 1.0f;
        return;
    }
    smoothedPeak += (peak - smoothedPeak) * (peak > smoothedPeak ? 0.35f : 0.05f);
    const float target = smoothedPeak < 0.001f ? 1.0f : juce::jlimit (1.0f, 4.0f, 0.85f / smoothedPeak);
    displayGain += (target - displayGain) * 0.2f;
}

void VoiceScope::updateSpectrum()
{
    work.fill (0.0f);
    for (int i = 0; i < kSamples; ++i)
        work[(size_t) i] = buffer[(size_t) i] * window[(size_t) i];
    fft.performFrequencyOnlyForwardTransform (work.data(), true);
    for (int i = 0; i < kBins; ++i)
        spectrum[(size_t) i] = 0.4f * finiteScopeValue (work[(size_t) i]) + 0.6f * spectrum[(size_t) i];
}

void VoiceScope::timerCallback()
{
    showing = showingCheck (*this);
    noOutputNotice.follow (isAudioOutputOpen());
    if (! showing)
    {
        // Hidden: keep the tap drained, so that showing again starts from fresh samples.
        processor.discardScopeSamples();
        if (idleTicks < kIdleTicksToPredicted)
            ++idleTicks;
        return;
    }
    const bool wasPredicted = predicted;
    bool changed = fetchLiveBuffer();
    if (! changed && idleTicks >= kIdleTicksToPredicted)
    {
        changed = updatePrediction();
        predicted = true;
    }
    if (! changed && wasPredicted == predicted)
        return;
    updateTriggerAndGain();
    updateSpectrum();
    repaintInk (! wasPredicted && ! predicted);
}

void VoiceScope::setView (int newView)
{
    view = juce::jlimit (0, 2, newView);
    if (processor.getLastNote() < 0 && processor.getSequencerNote() < 0)
    {
        updatePrediction();
        predicted = true;
        updateTriggerAndGain();
        updateSpectrum();
    }
    repaintInk (false);
}

void VoiceScope::visibilityChanged()
{
    showing = isShowing();
    inkShown = false;
}

void VoiceScope::parentHierarchyChanged()
{
    showing = isShowing();
    inkShown = false;
}

void VoiceScope::resized()
{
    inkShown = false;
    const auto b = getLocalBounds();
    noOutputNotice.setBounds (b.withSizeKeepingCentre (juce::jmin (b.getWidth() - 32, 440), juce::jmin (b.getHeight() - 16, 48)));
}

//==============================================================================
int VoiceScope::barCount() const { return juce::jlimit (0, kMaxBars, (int) (plotArea().getWidth() * 0.25f)); }

float VoiceScope::barLevel (int bar, int count) const noexcept
{
    // Bins from 20 to the top on a log scale, 80 dB tall.
    const float lowBin = std::log10 (20.0f), span = std::log10 ((float) kBins) - lowBin;
    const int bin = juce::jlimit (1, kBins - 1, (int) std::pow (10.0f, lowBin + (float) bar / (float) count * span));
    const float magnitude = std::max (spectrum[(size_t) bin], 0.000001f) / (float) kSamples;
    return juce::jlimit (0.0f, 1.0f, (20.0f * std::log10 (magnitude) + 80.0f) / 80.0f);
}

int VoiceScope::traceSliceCount() const
{
    // Slices about 64 px wide: a trace that swings through the whole height over a cycle still
    // covers a part of it across a slice, and a frame sends the X server some twenty copies.
    // Stroked, the line's joints reach further sideways than a slice's margin, so it keeps one
    // band.
    if (traceStroked)
        return 1;
    return juce::jlimit (1, kMaxTraceSlices, (int) std::ceil (plotArea().getWidth() / 64.0f));
}

VoiceScope::Ink VoiceScope::measureInk() const
{
    Ink ink;
    const auto plot = plotArea();
    const float x0 = plot.getX(), y0 = plot.getY(), w = plot.getWidth(), h = plot.getHeight();
    const int points = predicted ? kSamples / 2 : kSamples;
    const int start = predicted ? juce::jlimit (0, kSamples - points, triggerIndex) : 0;
    const float step = w / (float) (points - 1), sliceWidth = w / (float) traceSliceCount();
    ink.slices = traceSliceCount();
    for (int s = 0; s < ink.slices; ++s)
    {
        // The points whose line can ink the slice's columns: a column's run reaches three
        // quarters of a pixel sideways and its edges lean towards its neighbours', so two
        // pixels either side (in component pixels, at least a device pixel at any scale),
        // and the points just beyond, whose lines cross the slice's edges.
        const float from = std::round (x0 + (float) s * sliceWidth) - 2.0f, to = std::round (x0 + (float) (s + 1) * sliceWidth) + 2.0f;
        const int k0 = juce::jlimit (0, points - 1, (int) std::floor ((from - x0) / step));
        const int k1 = juce::jlimit (0, points - 1, (int) std::ceil ((to - x0) / step));
        float low = 1.0f, high = -1.0f;
        for (int k = k0; k <= k1; ++k)
        {
            const float v = juce::jlimit (-1.0f, 1.0f, displayGain * buffer[(size_t) (start + k)]);
            low = std::min (low, v);
            high = std::max (high, v);
        }
        ink.traceTops[(size_t) s] = y0 + h * 0.5f - 0.45f * h * high;
        ink.traceBottoms[(size_t) s] = y0 + h * 0.5f - 0.45f * h * low;
    }
    ink.bars = barCount();
    for (int i = 0; i < ink.bars; ++i)
        ink.barTops[(size_t) i] = y0 + h - barLevel (i, ink.bars) * h;
    return ink;
}

void VoiceScope::repaintInk (bool onlyChanges)
{
    const auto ink = measureInk();
    if (! (onlyChanges && inkShown && ink.bars == shownInk.bars && ink.slices == shownInk.slices))
    {
        shownInk = ink;
        inkShown = true;
        repaint();
        return;
    }
    // In each slice, the band the trace covered there and the band it covers now, and the bars
    // in it whose tops moved (from the highest to the lowest of their old and new tops): one
    // rectangle a slice. A loud note swings through most of the height within a cycle, but a
    // slice holds a fraction of a cycle, so the slices leave much of the plot alone that one
    // band across it would not. Each rectangle goes to the X server as a copy of its own, so
    // the bars join their slice's rectangle rather than cut it into more.
    const auto plot = plotArea();
    const float reach = traceStroked ? kStrokedTraceReach : kTraceReach;
    const float sliceWidth = plot.getWidth() / (float) ink.slices;
    std::array<float, kMaxTraceSlices> tops {}, bottoms {};
    for (int s = 0; s < ink.slices; ++s)
    {
        tops[(size_t) s] = std::min (ink.traceTops[(size_t) s], shownInk.traceTops[(size_t) s]) - reach;
        bottoms[(size_t) s] = std::max (ink.traceBottoms[(size_t) s], shownInk.traceBottoms[(size_t) s]) + reach;
    }
    shownInk.traceTops = ink.traceTops;
    shownInk.traceBottoms = ink.traceBottoms;
    const float pitch = plot.getWidth() / (float) std::max (1, ink.bars);
    for (int i = 0; i < ink.bars; ++i)
    {
        const float was = shownInk.barTops[(size_t) i], now = ink.barTops[(size_t) i];
        if (std::abs (now - was) < kBarTolerance)
            continue;
        shownInk.barTops[(size_t) i] = now;
        // The bar's columns with a pixel either side, and the slices they fall in.
        const float x = plot.getX() + (float) i * pitch;
        const int s0 = juce::jlimit (0, ink.slices - 1, (int) std::floor ((x - 1.0f - plot.getX()) / sliceWidth));
        const int s1 = juce::jlimit (0, ink.slices - 1, (int) std::floor ((x + pitch + 1.0f - plot.getX()) / sliceWidth));
        for (int s = s0; s <= s1; ++s)
        {
            tops[(size_t) s] = std::min (tops[(size_t) s], std::min (was, now) - 1.0f);
            bottoms[(size_t) s] = std::max (bottoms[(size_t) s], std::max (was, now) + 1.0f);
        }
    }
    for (int s = 0; s < ink.slices; ++s)
    {
        // Whole pixels between slices: rectangles that overlap by a column would be cut into
        // more.
        const float left = s == 0 ? plot.getX() - reach : std::round (plot.getX() + (float) s * sliceWidth);
        const float right = s + 1 == ink.slices ? plot.getRight() + reach : std::round (plot.getX() + (float) (s + 1) * sliceWidth);
        repaint (juce::Rectangle<float> (left, tops[(size_t) s], right - left, bottoms[(size_t) s] - tops[(size_t) s])
                     .getSmallestIntegerContainer());
    }
}

//==============================================================================
juce::Rectangle<float> VoiceScope::plotArea() const { return getLocalBounds().toFloat().reduced (8.0f); }

juce::Rectangle<float> VoiceScope::selectorBounds() const
{
    const auto plot = plotArea();
    return { plot.getRight() - (kSelectorWidth + 4.0f), plot.getY() + 4.0f, kSelectorWidth, kSelectorHeight };
}

juce::Rectangle<float> VoiceScope::liveBadgeBounds() const
{
    const auto selector = selectorBounds();
    return { selector.getX() - (kBadgeWidth + 8.0f), selector.getY(), kBadgeWidth, kSelectorHeight };
}

void VoiceScope::mouseDown (const juce::MouseEvent& e)
{
    const auto selector = selectorBounds();
    if (! selector.contains (e.position))
        return;
    setView ((int) ((e.position.x - selector.getX()) / kSegmentWidth));
}

void VoiceScope::paintBackground (juce::Graphics& g)
{
    // The display well's gradients cost more than everything drawn on it: kept as an opaque
    // picture in device pixels over the editor's ground colour (what shows at its rounded
    // corners), redrawn only for a new size, scale or theme. Opaque, a live frame repaints
    // nothing behind the scope and copies the picture instead of blending it.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int w = juce::roundToInt ((float) getWidth() * scale), h = juce::roundToInt ((float) getHeight() * scale);
    if (! (scale > 0.0f && std::isfinite (scale) && w > 0 && h > 0 && w <= 8192 && h <= 8192))
    {
        g.fillAll (palette[token::bgGround]);
        vimbrel::theme::paintSurface (g, getLocalBounds().toFloat(), vimbrel::theme::surface::displayWell);
        return;
    }
    const auto key = backgroundKeyFor (w, h) ^ (juce::uint64) palette[token::bgGround].getARGB();
    if (key != backgroundKey || ! background.isValid())
    {
        background = juce::Image (juce::Image::RGB, w, h, false, juce::SoftwareImageType());
        {
            juce::Graphics picture (background);
            picture.fillAll (palette[token::bgGround]);
            picture.addTransform (juce::AffineTransform::scale (scale));
            vimbrel::theme::paintSurface (picture, getLocalBounds().toFloat(), vimbrel::theme::surface::displayWell);
        }
        findBackgroundRows();
        backgroundKey = key;
    }

    if (scale == 1.0f && backgroundRight > backgroundLeft)
    {
        // Device pixels are the component's: the well's inside, one colour per row, is filled
        // with those colours (a plain store per pixel) and only its edges are copied from the
        // picture, pixel for pixel the same as copying all of it at a fraction of the cost.
        // Written as words where the frame's pixels can be reached: JUCE's own fill stores them
        // one at a time.
        if (const auto direct = directPixels ? directPixelsOf (g) : std::nullopt)
        {
            for (const auto& band : backgroundBands)
            {
                const auto colour = band.colour.getPixelARGB();
                juce::uint32 value;
                std::memcpy (&value, &colour, sizeof (value));
                direct->forEachRun ({ backgroundLeft, band.top, backgroundRight - backgroundLeft, band.bottom - band.top }, [&] (int y, int x0, int x1) {
                    auto* row = direct->words (y);
                    std::fill (row + x0, row + x1, value);
                });
            }
        }
        else
        {
            for (const auto& band : backgroundBands)
            {
                g.setColour (band.colour);
                g.fillRect (backgroundLeft, band.top, backgroundRight - backgroundLeft, band.bottom - band.top);
            }
        }
        juce::RectangleList<int> edges ({ 0, 0, backgroundLeft, h });
        edges.add ({ backgroundRight, 0, w - backgroundRight, h });
        juce::Graphics::ScopedSaveState save (g);
        if (g.reduceClipRegion (edges))
        {
            g.setOpacity (1.0f);
            g.drawImageAt (background, 0, 0);
        }
        return;
    }
    juce::Graphics::ScopedSaveState save (g);
    g.addTransform (juce::AffineTransform::scale (1.0f / scale));
    g.setOpacity (1.0f);
    g.drawImageAt (background, 0, 0);
}

void VoiceScope::findBackgroundRows()
{
    // The widest span of columns in which every row of the picture is one colour, and that
    // span's rows grouped into bands of one colour.
    backgroundBands.clear();
    backgroundLeft = backgroundRight = 0;
    const juce::Image::BitmapData pixels (background, juce::Image::BitmapData::readOnly);
    const int w = pixels.width, h = pixels.height, centre = w / 2;
    int left = 0, right = w;
    for (int y = 0; y < h && left < right; ++y)
    {
        const auto colour = pixels.getPixelColour (centre, y);
        int l = centre, r = centre + 1;
        while (l > left && pixels.getPixelColour (l - 1, y) == colour)
            --l;
        while (r < right && pixels.getPixelColour (r, y) == colour)
            ++r;
        left = l;
        right = r;
    }
    if (right - left < 32)
        return;
    for (int y = 0; y < h; ++y)
    {
        const auto colour = pixels.getPixelColour (centre, y);
        if (backgroundBands.empty() || backgroundBands.back().colour != colour)
            backgroundBands.push_back ({ colour, y, y + 1 });
        else
            backgroundBands.back().bottom = y + 1;
    }
    backgroundLeft = left;
    backgroundRight = right;
}

void VoiceScope::buildTraceRuns (juce::Rectangle<float> plot, int start, int points, float scale, bool asPath)
{
    trace.clear();
    if (points < 2 || plot.isEmpty())
        return;
    const float y0 = plot.getY(), h = plot.getHeight();
    for (int k = 0; k < points; ++k)
        pointYs[(size_t) k] = y0 + h * 0.5f - 0.45f * h * juce::jlimit (-1.0f, 1.0f, displayGain * buffer[(size_t) (start + k)]);
    runs.build (pointYs.data(), points, plot, scale, kTraceWidth);
    // One shape, x-monotone, keeping only the points where it bends: the edge table then walks
    // a few hundred lines instead of two and a half thousand.
    if (asPath)
        runs.outline (trace);
}

void VoiceScope::paint (juce::Graphics& g)
{
    paintBackground (g);
    const auto plot = plotArea();
    if (plot.isEmpty())
        return;
    const float x0 = plot.getX(), y0 = plot.getY(), w = plot.getWidth(), h = plot.getHeight();
    const bool live = ! predicted;

    const int count = barCount();
    if (count > 0)
    {
        const float pitch = w / (float) count;
        g.setColour (live ? palette[token::accentDisplay].withAlpha (0.24f) : palette[token::textTertiary].withAlpha (0.16f));
        for (int i = 0; i < count; ++i)
        {
            const float level = barLevel (i, count);
            g.fillRect (x0 + (float) i * pitch, y0 + h - level * h, 0.85f * pitch, level * h);
        }
    }

    const int points = live ? kSamples : kSamples / 2;
    const int start = live ? 0 : juce::jlimit (0, kSamples - points, triggerIndex);
    g.setColour (live ? palette[token::accentDisplay] : palette[token::textSecondary].withAlpha (0.72f));
    if (! traceStroked)
    {
        // Filled, not stroked: JUCE's stroker and the edge table of the stroke's outline over
        // 1024 points were most of a live frame's cost.
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto direct = directPixels && scale == 1.0f && plot.getX() == std::floor (plot.getX()) && plot.getRight() == std::floor (plot.getRight())
                                ? directPixelsOf (g)
                                : std::nullopt;
        buildTraceRuns (plot, start, points, scale, ! direct.has_value());
        if (direct)
            writeTraceRuns (*direct, runs.getTops(), runs.getBottoms(), plot, live ? palette[token::accentDisplay] : palette[token::textSecondary].withAlpha (0.72f));
        else
            g.fillPath (trace);
    }
    else
    {
        trace.clear();
        for (int k = 0; k < points; ++k)
        {
            const float x = x0 + (float) k / (float) (points - 1) * w;
            const float y = y0 + h * 0.5f - 0.45f * h * juce::jlimit (-1.0f, 1.0f, displayGain * buffer[(size_t) (start + k)]);
            if (k == 0)
                trace.startNewSubPath (x, y);
            else
                trace.lineTo (x, y);
        }
        g.strokePath (trace, juce::PathStrokeType (kTraceWidth));
    }

    // A live frame repaints only the trace's band and the bars that moved: the badge and the
    // selector are drawn only where that reaches them.
    const auto badge = liveBadgeBounds(), selector = selectorBounds();
    const bool badgeReached = live && g.clipRegionIntersects (badge.getSmallestIntegerContainer());
    if (! (badgeReached || g.clipRegionIntersects (selector.getSmallestIntegerContainer())))
        return;
    if (overlayKept && g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f)
    {
        // A loud note's band reaches them on every frame, and their text and rounded outlines
        // cost more than the trace: at 100 % they are kept as a picture, drawn again only for a
        // new view, state, size or theme.
        const auto area = (live ? badge.getUnion (selector) : selector).getSmallestIntegerContainer();
        const auto key = backgroundKey ^ ((juce::uint64) (view + 1) << 56) ^ ((juce::uint64) (live ? 1 : 0) << 60)
                       ^ ((juce::uint64) (juce::uint32) area.getX() << 20) ^ (juce::uint64) (juce::uint32) area.getY();
        if (key != overlayKey || ! overlay.isValid() || overlay.getBounds() != area.withZeroOrigin())
        {
            overlay = juce::Image (juce::Image::ARGB, std::max (1, area.getWidth()), std::max (1, area.getHeight()), true, juce::SoftwareImageType());
            juce::Graphics picture (overlay);
            picture.setOrigin (-area.getPosition());
            if (live)
                paintLiveBadge (picture);
            paintSelector (picture, live);
            overlayKey = key;
        }
        g.setOpacity (1.0f);
        g.drawImageAt (overlay, area.getX(), area.getY());
        return;
    }
    if (badgeReached)
        paintLiveBadge (g);
    paintSelector (g, live);
}

void VoiceScope::paintLiveBadge (juce::Graphics& g) const
{
    const auto badge = liveBadgeBounds();
    // Solid, so the trace passes under it rather than through its text.
    g.setColour (palette[token::bgSurface2]);
    g.fillRoundedRectangle (badge, 2.0f);
    g.setColour (palette[token::accentLive].withAlpha (0.18f));
    g.fillRoundedRectangle (badge, 2.0f);
    g.setColour (palette[token::accentLive].withAlpha (0.55f));
    g.drawRoundedRectangle (badge.getX() + 0.5f, badge.getY() + 0.5f, badge.getWidth() - 1.0f, badge.getHeight() - 1.0f, 2.0f, 1.0f);
    drawStyledText (g, 13, "LIVE", badge.toNearestInt(), palette[token::textPrimary].withAlpha (0.8f), juce::Justification::centred);
}

void VoiceScope::paintSelector (juce::Graphics& g, bool live) const
{
    const auto selector = selectorBounds();
    // Solid, so the trace passes under it; live, only its text steps back.
    const float f = live ? 0.7f : 1.0f;
    g.setColour (palette[token::bgSurface2]);
    g.fillRoundedRectangle (selector, 3.0f);
    g.setColour (palette[token::borderHair]);
    g.drawRoundedRectangle (selector.getX() + 0.5f, selector.getY() + 0.5f, selector.getWidth() - 1.0f, selector.getHeight() - 1.0f, 3.0f, 1.0f);
    // The chosen view reads at a glance: a filled segment with an accent edge.
    const juce::Rectangle<float> chosen (selector.getX() + (float) view * kSegmentWidth + 2.0f, selector.getY() + 2.0f, kSegmentWidth - 4.0f,
                                         kSelectorHeight - 4.0f);
    g.setColour (palette[token::accentSelection].withAlpha (0.5f));
    g.fillRoundedRectangle (chosen, 2.0f);
    g.setColour (palette[token::accentPrimary].withAlpha (0.8f));
    g.drawRoundedRectangle (chosen.reduced (0.5f), 2.0f, 1.0f);
    g.setColour (palette[token::borderHair].withAlpha (0.65f * f));
    for (int i = 1; i < 3; ++i)
        g.drawVerticalLine (juce::roundToInt (selector.getX() + (float) i * kSegmentWidth), selector.getY() + 3.0f, selector.getY() + 41.0f);
    for (int i = 0; i < 3; ++i)
    {
        const auto segment = juce::Rectangle<float> (selector.getX() + (float) i * kSegmentWidth, selector.getY(), kSegmentWidth, kSelectorHeight);
        drawStyledText (g, 13, kViewNames[i], segment.toNearestInt(),
                        (i == view ? palette[token::textPrimary] : palette[token::textSecondary]).withAlpha (f), juce::Justification::centred);
    }
}
} // namespace selvane::ui::widgets
