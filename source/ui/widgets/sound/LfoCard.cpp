// The LFO card's controls and its animated two-cycle preview, dragged for rate and depth.
#include "ui/widgets/sound/LfoCard.h"
#include "dsp/Lfo.h"
#include "processor/PluginProcessor.h"
#include "processor/ValueText.h"
#include "processor/Vocabularies.h"
#include "ui/matrix/ModulationRoutes.h"
#include "ui/theme/TextStyles.h"
#include "ui/widgets/sound/DriveCard.h"
#include "ui/theme/HierarchyTier.h"
#include "ui/theme/Palette.h"
#include "ui/widgets/common/Backdrop.h"
#include "ui/widgets/common/CardKit.h"

#include "vimbrel/theme/DevicePictures.h"
#include "vimbrel/theme/SurfacePainter.h"

#include <cmath>
#include <cstring>

namespace selvane::ui::widgets
{
namespace
{
constexpr double kRatePixelsPerUnit = 240.0, kDepthPixelsPerUnit = 200.0;
constexpr float kWrapCycles = 16.0f;
constexpr float kFlatDepth = 0.02f, kFlatAmplitude = 0.22f;
constexpr double kFallbackTempo = 120.0;
// The output meter above this, a note or its tail sounds (the meter falls 24 dB a second after).
constexpr float kSoundingDb = -80.0f;
// The division lengths are the voice's own (dsp::Lfo::kDivisionBeats); these are their names.
const char* const kDivisionLabels[dsp::Lfo::kNumDivisions] { "1/1", "1/2", "1/3", "1/4", "1/6", "1/8", "1/12", "1/16", "1/24", "1/32" };

bool isSynced (const juce::RangedAudioParameter* sync)
{
    if (sync == nullptr)
        return false;
    const float v = sync->convertFrom0to1 (sync->getValue());
    return std::isfinite (v) && juce::roundToInt (v) == 1;
}

float finiteRealValue (const juce::RangedAudioParameter& p)
{
    const float v = p.convertFrom0to1 (p.getValue());
    return std::isfinite (v) ? v : p.convertFrom0to1 (p.getDefaultValue());
}

juce::String shapeText (double v)
{
    const int s = juce::roundToInt (std::isfinite (v) ? v : 0.0);
    return s <= 0 ? "SINE" : s == 1 ? "TRI" : s == 2 ? "SQR" : "S&H";
}
} // namespace

juce::String lfoDivisionLabel (int index) { return kDivisionLabels[juce::jlimit (0, dsp::Lfo::kNumDivisions - 1, index)]; }

double lfoPreviewTempo (SelvaneAudioProcessor& processor)
{
    if (processor.getCurrentSampleRate() > 0.0)
    {
        const double tempo = processor.getHostTempo();
        if (std::isfinite (tempo) && tempo > 0.0)
            return tempo;
    }
    if (auto* bpm = processor.getParameterTree().getParameter ("lfoSyncBpm"))
        return finiteRealValue (*bpm);
    return kFallbackTempo;
}

juce::String lfoRateText (const juce::RangedAudioParameter* rate, const juce::RangedAudioParameter* sync, double hz)
{
    if (! std::isfinite (hz))
        hz = rate != nullptr ? rate->convertFrom0to1 (rate->getDefaultValue()) : 1.0;
    if (rate != nullptr && isSynced (sync))
        return lfoDivisionLabel (dsp::Lfo::divisionIndexFor (rate->getNormalisableRange(), static_cast<float> (hz)));
    return formatRateText (hz);
}

// ---------------------------------------------------------------------------------------------
LfoPreviewStrip::LfoPreviewStrip (juce::AudioProcessorValueTreeState& tree)
    : rate (tree.getParameter ("lfo1Rate")), depth (tree.getParameter ("lfo1Depth")), shape (tree.getParameter ("lfo1Shape")),
      sync (tree.getParameter ("lfo1Sync")), syncBpm (tree.getParameter ("lfoSyncBpm")),
      rateGesture (rate, true, kRatePixelsPerUnit), depthGesture (depth, false, kDepthPixelsPerUnit)
{
    holdWhileWindowHidden (*this);
    curve.preallocateSpace (3 * kPoints + 8);
    // Opaque: a frame repaints the strip alone, not the card and page behind it.
    setOpaque (true);
    setSize (280, 96);
    setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
    // A press here would otherwise hand the keyboard focus up to the card's mode dropdown.
    setMouseClickGrabsKeyboardFocus (false);
    updateTimer();
}

LfoPreviewStrip::~LfoPreviewStrip()
{
    stopTimer();
    endDrag();
}

void LfoPreviewStrip::setTempoSource (std::function<double()> source) { tempoSource = std::move (source); }

float LfoPreviewStrip::normalisedOr (const juce::RangedAudioParameter* p, float fallback) const
{
    if (p == nullptr)
        return fallback;
    const float v = p->getValue();
    return std::isfinite (v) ? v : p->getDefaultValue();
}

float LfoPreviewStrip::realOr (const juce::RangedAudioParameter* p, float fallback) const
{
    return p != nullptr ? finiteRealValue (*p) : fallback;
}

double LfoPreviewStrip::cyclesPerSecond() const
{
    double f = realOr (rate, 1.0f);
    if (isSynced (sync))
    {
        double bpm = tempoSource ? tempoSource() : realOr (syncBpm, static_cast<float> (kFallbackTempo));
        if (! std::isfinite (bpm) || bpm <= 0.0)
            bpm = kFallbackTempo;
        const double beats = rate != nullptr ? dsp::Lfo::kDivisionBeats[dsp::Lfo::divisionIndexFor (rate->getNormalisableRange(), static_cast<float> (f))]
                                             : 0.5;
        f = beats > 0.0 ? bpm / 60.0 / beats : 0.0;
    }
    return std::isfinite (f) ? f : 0.0;
}

void LfoPreviewStrip::advance()
{
    phase += static_cast<float> (cyclesPerSecond() / kFrameHz);
    if (! std::isfinite (phase))
        phase = 0.0f;
    while (phase > kWrapCycles)
        phase -= kWrapCycles;
}

void LfoPreviewStrip::setSoundingSource (std::function<bool()> source) { soundingSource = std::move (source); }

bool LfoPreviewStrip::isWatched()
{
    // A sounding note counts as something done: the full rate lasts a while after its tail.
    if (soundingSource && soundingSource())
        activity.noteActivity();
    const std::array<float, 4> settings { normalisedOr (rate, 0.0f), normalisedOr (depth, 0.0f), normalisedOr (shape, 0.0f),
                                          normalisedOr (sync, 0.0f) };
    if (settingsSeen && settings != lastSettings)
        activity.noteActivity();
    lastSettings = settings;
    settingsSeen = true;
    return activity.isActive (kWatchedForMs);
}

std::optional<juce::Rectangle<int>> LfoPreviewStrip::tick()
{
    // The phase moves on every tick either way, so a frame shows the LFO where it is, and the
    // full rate resumes from there with no jump of its own.
    if (isWatched() || ++idleTicks >= kIdleFrameStride)
    {
        const auto area = nextFrame();
        if (area.has_value())
            idleTicks = 0;
        return area;
    }
    advance();
    return std::nullopt;
}

void LfoPreviewStrip::timerCallback()
{
    if (const auto area = tick())
        repaint (*area);
}

std::optional<juce::Rectangle<int>> LfoPreviewStrip::nextFrame()
{
    advance();
    const int s = juce::roundToInt (realOr (shape, 0.0f));
    const float d = normalisedOr (depth, 0.5f);
    const auto band = curveBand();
    // The curve is shown scrolled by whole device pixels, (phase / 2) of the plot's width: until
    // the phase reaches another one it looks the same, and the frame is left out.
    float devicePixels = juce::Component::getApproximateScaleFactorForComponent (this);
    if (auto* peer = getPeer())
        devicePixels *= static_cast<float> (peer->getPlatformScaleFactor());
    const double cycle = 0.5 * juce::jmax (0, getWidth() - 16) * devicePixels;
    const bool samePlace = cycle >= 1.0 ? std::lround (phase * cycle) == std::lround (framePhase * cycle)
                                        : std::abs (phase - framePhase) * cycle < 1.0;
    if (s == frameShape && d == frameDepth && band == frameBand && samePlace)
        return std::nullopt;
    const auto area = band.getUnion (frameBand);
    framePhase = phase;
    frameShape = s;
    frameDepth = d;
    frameBand = band;
    return area.isEmpty() ? std::nullopt : std::optional<juce::Rectangle<int>> (area);
}

juce::Rectangle<int> LfoPreviewStrip::curveArea() const
{
    // The plot inset by 8 px, with room for the stroke; the well's edge never changes.
    return getLocalBounds().reduced (6);
}

std::pair<float, bool> LfoPreviewStrip::amplitude() const
{
    const float d = normalisedOr (depth, 0.5f);
    const bool isFlat = d < kFlatDepth;
    return { isFlat ? kFlatAmplitude : d, isFlat };
}

juce::Rectangle<int> LfoPreviewStrip::curveBand() const
{
    // Every shape stays within +-1, so the curve's points lie within the amplitude of the centre
    // line. Filled as column runs, its ink reaches past them by at most half the line's width,
    // with a pixel more for anti-aliasing. Stroked, a sharp corner's mitre (the triangle's peaks,
    // the square's and steps' edges) reaches up to three widths (JUCE's limit); the sine turns too
    // gently between points to grow one.
    constexpr float kSmoothReach = 0.5f * 1.5f + 1.0f, kCornerReach = 3.0f * 1.5f + 1.0f;
    const int s = juce::roundToInt (realOr (shape, 0.0f));
    const bool smooth = ! curveStroked || (s != 1 && s != 2 && s != 3);
    const auto area = curveArea();
    const float plotHeight = static_cast<float> (juce::jmax (0, getHeight() - 16));
    const float yc = 8.0f + plotHeight * 0.5f;
    const float reach = amplitude().first * plotHeight * 0.4f + (smooth ? kSmoothReach : kCornerReach);
    const int top = static_cast<int> (std::floor (yc - reach)), bottom = static_cast<int> (std::ceil (yc + reach));
    return area.getIntersection ({ area.getX(), top, area.getWidth(), bottom - top });
}

void LfoPreviewStrip::showingChanged()
{
    // No mouse-up may reach a strip that stopped showing: its drag ends here.
    if (! isShowing())
        endDrag();
    activity.follow();
    updateTimer();
}

void LfoPreviewStrip::updateTimer()
{
    if (isShowing())
    {
        if (! isTimerRunning())
            startTimerHz (kFrameHz);
    }
    else
        stopTimer();
}

float LfoPreviewStrip::heldValue (juce::uint32 h) noexcept
{
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return static_cast<float> ((h & 0xffffu) / 32767.5 - 1.0);
}

float LfoPreviewStrip::shapeValue (int s, double p) noexcept
{
    const double cycle = p - std::floor (p);
    switch (s)
    {
        case 1: return static_cast<float> (std::abs (cycle - 0.5) * 4.0 - 1.0);
        case 2: return cycle < 0.5 ? 1.0f : -1.0f;
        case 3: return heldValue (static_cast<juce::uint32> (static_cast<juce::int64> (std::floor (p))));
        default: return static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * p));
    }
}

void LfoPreviewStrip::buildCurve() { computeCurve (true); }

void LfoPreviewStrip::computeCurve (bool asPath, float devicePixelsPerCycle, int endPoints)
{
    curve.clear();
    const auto b = getLocalBounds();
    const juce::Rectangle<float> plot (static_cast<float> (b.getX() + 8), static_cast<float> (b.getY() + 8),
                                       static_cast<float> (juce::jmax (0, b.getWidth() - 16)), static_cast<float> (juce::jmax (0, b.getHeight() - 16)));
    if (plot.getWidth() <= 0.0f)
        return;
    const float rawShape = realOr (shape, 0.0f);
    const int s = juce::roundToInt (rawShape);
    const auto [a, isFlat] = amplitude();
    flat = isFlat;
    const float yc = plot.getY() + plot.getHeight() * 0.5f;
    const float scale = a * plot.getHeight() * 0.4f;
    // The sine's points step by a fixed angle: a rotation per point instead of a sine each
    // (over 256 steps in doubles the two agree to about 1e-13).
    const double step = 2.0 * juce::MathConstants<double>::twoPi / (kPoints - 1);
    const double rotateCos = std::cos (step), rotateSin = std::sin (step);
    const double shownPhase = devicePixelsPerCycle >= 1.0f && std::isfinite (devicePixelsPerCycle)
                                  ? std::round (static_cast<double> (phase) * devicePixelsPerCycle) / devicePixelsPerCycle
                                  : static_cast<double> (phase);
    double sinNow = std::sin (juce::MathConstants<double>::twoPi * shownPhase);
    double cosNow = std::cos (juce::MathConstants<double>::twoPi * shownPhase);
    const bool sine = s != 1 && s != 2 && s != 3;
    const bool endsOnly = endPoints > 0 && ! asPath && 2 * endPoints < kPoints;
    for (int i = 0; i < kPoints; ++i)
    {
        if (endsOnly && i == endPoints)
        {
            // On to the last points; the rotation starts again from their first angle.
            i = kPoints - endPoints;
            const double angle = juce::MathConstants<double>::twoPi * (shownPhase + 2.0 * i / static_cast<double> (kPoints - 1));
            sinNow = std::sin (angle);
            cosNow = std::cos (angle);
        }
        const double t = i / static_cast<double> (kPoints - 1);
        float value;
        if (sine)
        {
            value = static_cast<float> (sinNow);
            const double nextSin = sinNow * rotateCos + cosNow * rotateSin;
            cosNow = cosNow * rotateCos - sinNow * rotateSin;
            sinNow = nextSin;
        }
        else
            value = shapeValue (s, 2.0 * t + shownPhase);
        const float y = yc - scale * value;
        curveYs[static_cast<size_t> (i)] = y;
        if (! asPath)
            continue;
        const float x = plot.getX() + plot.getWidth() * static_cast<float> (t);
        if (i == 0)
            curve.startNewSubPath (x, y);
        else
            curve.lineTo (x, y);
    }
}

void LfoPreviewStrip::paintBackground (juce::Graphics& g, const std::optional<DirectPixels>& direct, juce::Rectangle<int> leaveOut)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto placement = vimbrel::theme::placeInDevice (g, bounds, 0.0f, 2048 * 2048);
    // Opaque, the strip shows what lies behind it itself (it always is; tests compare both ways).
    if (! placement.has_value())
    {
        if (isOpaque())
            paintBackdrop (*this, g);
        vimbrel::theme::paintSurface (g, bounds, vimbrel::theme::surface::displayWell);
        paintCentreLine (g);
        return;
    }
    const auto& p = *placement;
    backgroundOrigin = p.origin;
    uint64_t key = (isOpaque() ? backdropFingerprint (*this) : 1u) ^ static_cast<uint64_t> (centreLineColour().getARGB()) << 7;
    for (float f : { p.toDevice.mat00, p.toDevice.mat11, p.phase.x, p.phase.y, bounds.getWidth(), bounds.getHeight() })
        key = (key ^ static_cast<uint64_t> (juce::roundToInt (f * 4096.0f))) * uint64_t { 0x100000001b3 };
    if (key != backgroundKey || ! background.isValid() || background.getWidth() != p.width || background.getHeight() != p.height)
    {
        background = vimbrel::theme::makeDevicePicture (p);
        {
            juce::Graphics picture (background);
            vimbrel::theme::prepareDeviceContext (picture, p);
            if (isOpaque())
                paintBackdrop (*this, picture);
            vimbrel::theme::paintSurface (picture, bounds, vimbrel::theme::surface::displayWell);
            paintCentreLine (picture);
        }
        backgroundKey = key;
        // The strip's own pixels of the picture (its margin aside).
        backgroundOpaque = true;
        const juce::Image::BitmapData pixels (background, juce::Image::BitmapData::readOnly);
        for (int y = p.margin; y < p.height - p.margin && backgroundOpaque; ++y)
            for (int x = p.margin; x < p.width - p.margin && backgroundOpaque; ++x)
                backgroundOpaque = pixels.getLinePointer (y)[x * pixels.pixelStride + juce::PixelARGB::indexA] == 255;
    }
    backgroundInside = { p.origin.x + p.margin, p.origin.y + p.margin, p.width - 2 * p.margin, p.height - 2 * p.margin };
    if (direct.has_value() && canCopyBackground())
    {
        if (leaveOut.isEmpty())
            return copyBackground (*direct, backgroundInside);
        copyAreas.clear();
        copyAreas.add (backgroundInside);
        copyAreas.subtract (leaveOut);
        for (const auto& area : copyAreas)
            copyBackground (*direct, area);
        return;
    }
    vimbrel::theme::drawDevicePicture (g, background, p);
}

void LfoPreviewStrip::copyBackground (const DirectPixels& direct, juce::Rectangle<int> area)
{
    // Copying an opaque pixel over the frame's gives the same bits as blending it: each row of
    // the clip goes in as one copy instead of a blend per pixel. The placement's device pixels
    // are the frame's.
    const juce::Image::BitmapData pixels (background, juce::Image::BitmapData::readOnly);
    area = area.getIntersection (backgroundInside);
    for (const auto& r : direct.clip)
    {
        const auto part = r.getIntersection (area);
        for (int y = part.getY(); y < part.getBottom(); ++y)
            std::memcpy (direct.line (y) + part.getX(), pixels.getPixelPointer (part.getX() - backgroundOrigin.x, y - backgroundOrigin.y),
                         static_cast<size_t> (part.getWidth()) * sizeof (juce::PixelARGB));
    }
}

juce::Rectangle<int> LfoPreviewStrip::scrollColumns (const DirectPixels& direct, int left, int right) const
{
    // Two cycles across the plot: a cycle spans a whole number of columns only for an even width.
    const int plotWidth = right - left;
    const int s = juce::roundToInt (realOr (shape, 0.0f));
    if ((s == 1 || s == 2 || s == 3) || plotWidth % 2 != 0 || plotWidth / 2 < 8)
        return {};
    const auto area = curveArea().toFloat().transformedBy (direct.toDevice);
    const int top = static_cast<int> (std::floor (area.getY())), bottom = static_cast<int> (std::ceil (area.getBottom()));
    return { left + 2, top, plotWidth - 4, bottom - top };
}

bool LfoPreviewStrip::writeScrolledSine (const DirectPixels& direct, int left, int right, float centre, float height, float lineWidth,
                                         juce::Colour colour)
{
    const int plotWidth = right - left, cycle = plotWidth / 2;
    const auto inner = scrollColumns (direct, left, right);
    if (inner.isEmpty() || ! canCopyBackground())
        return false;
    const int top = inner.getY(), bottom = inner.getBottom();
    const juce::Rectangle<int> plotInPicture (left - backgroundOrigin.x, top - backgroundOrigin.y, plotWidth, bottom - top);
    if (plotInPicture.isEmpty() || ! background.getBounds().contains (plotInPicture))
        return false;

    uint64_t key = backgroundKey;
    for (float f : { static_cast<float> (plotInPicture.getX()), static_cast<float> (plotInPicture.getY()), static_cast<float> (plotWidth),
                     static_cast<float> (bottom - top), centre - static_cast<float> (top), height, lineWidth, static_cast<float> (colour.getARGB() & 0xffff),
                     static_cast<float> (colour.getARGB() >> 16) })
        key = (key ^ static_cast<uint64_t> (juce::roundToInt (f * 4096.0f))) * uint64_t { 0x100000001b3 };
    if (key != scrollKey)
    {
        // Refused (rows that are not even) stays refused until the look changes.
        scroll.clear();
        scrollKey = key;
        // Each row of the well must be one colour across the plot, or the picture's rows would
        // not be the well's wherever they land.
        const juce::Image::BitmapData pixels (background, juce::Image::BitmapData::readOnly);
        for (int y = plotInPicture.getY(); y < plotInPicture.getBottom(); ++y)
        {
            const auto* row = reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (plotInPicture.getX(), y));
            for (int x = 1; x < plotWidth; ++x)
                if (row[x].getNativeARGB() != row[0].getNativeARGB())
                    return false;
        }
        scrollWidth = plotWidth + cycle;
        scrollRows = bottom - top;
        scroll.resize (static_cast<size_t> (scrollWidth * scrollRows));
        for (int y = 0; y < scrollRows; ++y)
            std::fill_n (scroll.data() + y * scrollWidth, scrollWidth,
                         *reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (plotInPicture.getX(), plotInPicture.getY() + y)));
        // The sine from phase 0 over three cycles, 128 points a cycle.
        constexpr int perCycle = 128;
        const int points = 3 * perCycle + 1;
        scrollYs.resize (static_cast<size_t> (points));
        for (int i = 0; i < points; ++i)
            scrollYs[static_cast<size_t> (i)] = centre - static_cast<float> (top)
                                                - height * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * i / perCycle));
        const juce::Rectangle<float> plot (0.0f, 0.0f, static_cast<float> (scrollWidth), static_cast<float> (scrollRows));
        scrollRuns.build (scrollYs.data(), points, plot, 1.0f, lineWidth);
        const juce::RectangleList<int> whole (juce::Rectangle<int> (0, 0, scrollWidth, scrollRows));
        writeTraceRuns (DirectPixels { reinterpret_cast<juce::uint8*> (scroll.data()), static_cast<size_t> (scrollWidth) * sizeof (juce::PixelARGB), whole, {} },
                        scrollRuns.getTops(), scrollRuns.getBottoms(), plot, colour);
    }
    if (scroll.empty())
        return false;

    // Column x of the plot shows cycle position (x - left) / cycle + phase: the picture's column
    // (x - left) + the phase in whole columns. Its rows start at this frame's top: a frame's
    // pixels are placed where its region lies, which moves from frame to frame.
    const int shift = ((static_cast<int> (std::lround (static_cast<double> (phase) * cycle)) % cycle) + cycle) % cycle;
    scrolled = true;
    for (const auto& r : direct.clip)
    {
        const auto part = r.getIntersection (inner);
        for (int y = part.getY(); y < part.getBottom(); ++y)
            std::memcpy (direct.line (y) + part.getX(), scroll.data() + (y - top) * scrollWidth + (part.getX() - left + shift),
                         static_cast<size_t> (part.getWidth()) * sizeof (juce::PixelARGB));
    }
    return true;
}

juce::Colour LfoPreviewStrip::centreLineColour() const { return palette[token::borderHair].withAlpha (0.18f); }

void LfoPreviewStrip::paintCentreLine (juce::Graphics& g) const
{
    if (getWidth() <= 16)
        return;
    const float left = 8.0f, right = static_cast<float> (getWidth() - 8);
    const float yc = 8.0f + static_cast<float> (juce::jmax (0, getHeight() - 16)) * 0.5f;
    g.setColour (centreLineColour());
    g.fillRect (juce::Rectangle<float> (left, yc - 0.5f, right - left, 1.0f));
}

void LfoPreviewStrip::paint (juce::Graphics& g)
{
    // The well and the curve are written into the frame's pixels where they can be.
    const auto direct = directPixels ? directPixelsOf (g, true) : std::nullopt;
    scrolled = false;
    const auto b = getLocalBounds();
    const juce::Rectangle<float> plot (static_cast<float> (b.getX() + 8), static_cast<float> (b.getY() + 8),
                                       static_cast<float> (juce::jmax (0, b.getWidth() - 16)), static_cast<float> (juce::jmax (0, b.getHeight() - 16)));
    // Worked out in device pixels, a run a column; the plot's sides must fall on whole ones (at
    // 150 % they do where the strip sits on an even unit), else the outline is filled. There the
    // sine may come from the scroll picture, and the well is not copied under it first.
    std::optional<juce::Rectangle<float>> snapped;
    juce::Rectangle<int> fromScroll;
    if (direct.has_value() && ! curveStroked && getWidth() > 16)
    {
        const auto devicePlot = plot.transformedBy (direct->toDevice);
        const auto whole = [] (float v) { return std::abs (v - std::round (v)) < 1.0e-3f; };
        if (whole (devicePlot.getX()) && whole (devicePlot.getRight()))
        {
            snapped = juce::Rectangle<float>::leftTopRightBottom (std::round (devicePlot.getX()), devicePlot.getY(), std::round (devicePlot.getRight()),
                                                                  devicePlot.getBottom());
            fromScroll = scrollColumns (*direct, juce::roundToInt (snapped->getX()), juce::roundToInt (snapped->getRight()));
        }
    }
    paintBackground (g, direct, fromScroll);
    const float deviceScale = direct.has_value() ? direct->toDevice.mat00 : g.getInternalContext().getPhysicalPixelScaleFactor();
    const float devicePixelsPerCycle = 0.5f * static_cast<float> (juce::jmax (0, getWidth() - 16)) * deviceScale;
    const float width = 1.5f;
    // The end columns' runs read the heights within their reach of the plot's ends.
    constexpr int kEndColumns = 3;
    const auto endPoints = [&] {
        if (fromScroll.isEmpty())
            return 0;
        const float step = snapped->getWidth() / static_cast<float> (kPoints - 1);
        return juce::jmin (kPoints / 2, static_cast<int> (std::ceil ((kEndColumns + 2.0f + width * deviceScale) / step)) + 2);
    };
    computeCurve (curveStroked, devicePixelsPerCycle, endPoints());
    if (getWidth() <= 16)
        return;
    const float lineWidth = flat ? 1.0f : width;
    const auto colour = flat ? palette[token::textSecondary].withAlpha (0.34f) : palette[token::accentDisplay];
    g.setColour (colour);
    if (curveStroked)
        return g.strokePath (curve, juce::PathStrokeType (lineWidth));
    // Filled as a run per device pixel column: no stroker, and no mitres reaching past the band.
    if (snapped.has_value())
    {
        const auto& t = direct->toDevice;
        const auto toDevice = [&] {
            for (size_t i = 0; i < curveYs.size(); ++i)
                deviceYs[i] = curveYs[i] * t.mat11 + t.mat12;
        };
        toDevice();
        const int left = juce::roundToInt (snapped->getX()), right = juce::roundToInt (snapped->getRight());
        const float centre = (plot.getY() + plot.getHeight() * 0.5f) * t.mat11 + t.mat12;
        if (! writeScrolledSine (*direct, left, right, centre, amplitude().first * plot.getHeight() * 0.4f * t.mat11, lineWidth * t.mat00, colour))
        {
            if (! fromScroll.isEmpty())
            {
                // What was left to the scroll picture (where the well was copied, not drawn).
                if (canCopyBackground())
                    copyBackground (*direct, fromScroll);
                computeCurve (false, devicePixelsPerCycle);
                toDevice();
            }
            runs.build (deviceYs.data(), kPoints, *snapped, 1.0f, lineWidth * t.mat00);
            return writeTraceRuns (DirectPixels { direct->data, direct->lineStride, direct->clip, {} }, runs.getTops(), runs.getBottoms(),
                                   *snapped, colour);
        }
        // The end columns as every frame works them out; a column's pixels take its
        // neighbours' runs too, so three are worked out at each end.
        runs.build (deviceYs.data(), kPoints, *snapped, 1.0f, lineWidth * t.mat00, kEndColumns);
        juce::RectangleList<int> ends;
        for (const auto& r : direct->clip)
        {
            ends.addWithoutMerging (r.getIntersection ({ left, r.getY(), 2, r.getHeight() }));
            ends.addWithoutMerging (r.getIntersection ({ right - 2, r.getY(), 2, r.getHeight() }));
        }
        ends.consolidate();
        return writeTraceRuns (DirectPixels { direct->data, direct->lineStride, ends, {} }, runs.getTops(), runs.getBottoms(), *snapped, colour);
    }
    runs.build (curveYs.data(), kPoints, plot, g.getInternalContext().getPhysicalPixelScaleFactor(), lineWidth);
    runs.outline (runOutline);
    g.fillPath (runOutline);
}

void LfoPreviewStrip::mouseDown (const juce::MouseEvent& e)
{
    rateGesture.begin (e);
    depthGesture.begin (e);
}

void LfoPreviewStrip::mouseDrag (const juce::MouseEvent& e)
{
    rateGesture.dragTo (e);
    depthGesture.dragTo (e);
    repaint();
}

void LfoPreviewStrip::mouseUp (const juce::MouseEvent&) { endDrag(); }

void LfoPreviewStrip::endDrag()
{
    rateGesture.end();
    depthGesture.end();
}

// ---------------------------------------------------------------------------------------------
LfoCard::LfoCard (juce::AudioProcessorValueTreeState& state, SelvaneAudioProcessor& processor) : tree (state)
{
    holdWhileWindowHidden (*this);
    applyHierarchyTier (*this, HierarchyTier::secondary);

    title = std::make_unique<vimbrel::widgets::SectionTitle> ("LFO");
    addAndMakeVisible (*title);

    preview = std::make_unique<LfoPreviewStrip> (tree);
    auto* p = &processor;
    preview->setTempoSource ([p] { return lfoPreviewTempo (*p); });
    preview->setSoundingSource ([p] { return p->getEngine().getOutputPeakDb() > kSoundingDb; });
    addAndMakeVisible (*preview);

    if (tree.getParameter ("lfo1Sync") != nullptr)
    {
        modeDropdown = std::make_unique<vimbrel::widgets::ChoiceDropdown> (tree, "lfo1Sync", "LFO mode");
        modeDropdown->setJustification (juce::Justification::centredLeft);
        modeDropdown->getComboBox().setTooltip ("LFO mode");
        addAndMakeVisible (*modeDropdown);
    }

    const auto attach = [this] (vimbrel::widgets::Knob& knob, const char* id) {
        knob.setDetents (knobDetentsFor (id));
        if (tree.getParameter (id) != nullptr)
            knob.attachToParameter (tree, id);
    };
    rateKnob = makeCardKnob ("RATE", [this] (double v) { return rateText (v); });
    rateKnob->setTooltip ("LFO rate");
    attach (*rateKnob, "lfo1Rate");
    wireModulationTarget (*rateKnob, processor, "lfo1Rate");

    depthKnob = makeCardKnob ("DEPTH", [] (double v) { return formatPercent (v, 0); });
    depthKnob->setTooltip ("LFO depth");
    attach (*depthKnob, "lfo1Depth");
    wireModulationTarget (*depthKnob, processor, "lfo1Depth");

    shapeKnob = makeCardKnob ("SHAPE", shapeText);
    shapeKnob->setTickValues ({ 0.0, 1.0, 2.0, 3.0 });
    shapeKnob->setTooltip ("LFO shape");
    attach (*shapeKnob, "lfo1Shape");

    phaseKnob = makeCardKnob ("PHASE", [] (double degrees) {
        const int whole = juce::roundToInt (std::isfinite (degrees) ? degrees : 0.0);
        return (whole >= 1 ? "+" : "") + juce::String (whole) + juce::String (juce::CharPointer_UTF8 ("\xc2\xb0"));
    });
    phaseKnob->setTooltip ("LFO start phase");
    attach (*phaseKnob, "lfo1Phase");

    knobRow = std::make_unique<vimbrel::widgets::KnobRow> (0);
    knobRow->setSpacing (6);
    knobRow->setKnobs ({ rateKnob.get(), depthKnob.get(), shapeKnob.get(), phaseKnob.get() });
    addAndMakeVisible (*knobRow);

    sourceHandle = makeSourceHandle (tree, 5);
    addAndMakeVisible (*sourceHandle);
    retriggerChip = std::make_unique<vimbrel::widgets::InlineChipToggle> ("RETRIG");
    retriggerChip->setValueFontRole (7);
    retriggerChip->attach (tree, "lfo1Retrig");
    retriggerChip->setTooltip (kRetriggerTooltip);
    retriggerChip->setHelpText ("On: every new note starts the LFO from the beginning of its cycle. Off: it runs freely.");
    addAndMakeVisible (*retriggerChip);

    syncListener = vimbrel::widgets::AsyncParamListener::forComponent (tree, { "lfo1Sync" }, *this, [] (LfoCard& card) {
        card.rateKnob->repaint();
        card.preview->repaint();
    });
    phaseResetListener = vimbrel::widgets::AsyncParamListener::forComponent (tree, { "phaseMode" }, *this,
                                                                             [] (LfoCard& card) { card.updateRetriggerImplied(); });
    updateRetriggerImplied();
    updateSilentRoutes();
    if (onPage.isVisible())
        startTimerHz (4);
}

void LfoCard::updateRetriggerImplied()
{
    // The voice restarts the LFO with the oscillators' phases when a note resets them: at EACH
    // that is every note, whatever RETRIG says.
    auto* reset = tree.getParameter ("phaseMode");
    const float mode = reset != nullptr ? reset->convertFrom0to1 (reset->getValue()) : 0.0f;
    const bool implied = std::isfinite (mode) && juce::roundToInt (mode) == 2;
    retriggerChip->setImpliedOn (implied);
    retriggerChip->setTooltip (implied ? kRetriggerImpliedTooltip : kRetriggerTooltip);
}

LfoCard::~LfoCard()
{
    stopTimer();
    phaseResetListener.reset();
    syncListener.reset();
    retriggerChip.reset();
    knobRow.reset();
    phaseKnob.reset();
    shapeKnob.reset();
    depthKnob.reset();
    rateKnob.reset();
    modeDropdown.reset();
    preview.reset();
    title.reset();
}

void LfoCard::updateSilentRoutes()
{
    bool silent = false;
    if (auto* depth = tree.getParameter ("lfo1Depth"); depth != nullptr && std::abs (finiteParameterValue (*depth)) <= matrix::kSilentDepth)
    {
        const matrix::MatrixParameters m (tree);
        for (int slot = 1; slot <= matrix::kSlots && ! silent; ++slot)
            if (m.sourceIndex (slot) == ModSource::lfo1)
                for (int target = 1; target <= matrix::kTargetsPerSlot && ! silent; ++target)
                    silent = m.destinationIndex (slot, target) >= 1 && std::abs (m.depth (slot, target)) > matrix::kSilentDepth;
    }
    if (silent == silentRoutes)
        return;
    silentRoutes = silent;
    depthKnob->setTooltip (silent ? "LFO depth - at 0 the LFO's routes are silent: raise it to hear them" : "LFO depth");
    repaint (silentNoteBounds().expanded (2));
}

juce::Rectangle<int> LfoCard::silentNoteBounds() const
{
    if (preview == nullptr)
        return {};
    const auto area = preview->getBounds();
    const int width = juce::jmin (area.getWidth() - 8, static_cast<int> (std::ceil (fontForTextStyle (13).getStringWidthFloat (kSilentNote))) + 16);
    return { area.getCentreX() - width / 2, area.getY() + 6, width, 18 };
}

void LfoCard::paintOverChildren (juce::Graphics& g)
{
    if (! silentRoutes)
        return;
    const auto pill = silentNoteBounds().toFloat();
    g.setColour (palette[token::bgSurface2].withAlpha (0.94f));
    g.fillRoundedRectangle (pill, 2.0f);
    g.setColour (palette[token::semanticWarn].withAlpha (0.8f));
    g.drawRoundedRectangle (pill.reduced (0.5f), 2.0f, 1.0f);
    drawStyledText (g, 13, kSilentNote, pill.toNearestInt(), palette[token::semanticWarn], juce::Justification::centred);
}

juce::String LfoCard::rateText (double hz) const { return lfoRateText (tree.getParameter ("lfo1Rate"), tree.getParameter ("lfo1Sync"), hz); }

void LfoCard::resized()
{
    SectionFrame::resized();
    if (title != nullptr)
        title->setBounds (20, 8, modeDropdown != nullptr ? 60 : 164, 22);
    if (modeDropdown != nullptr)
        modeDropdown->setBounds (88, 12, 96, 22);
    if (preview != nullptr)
        preview->setBounds (16, 62, 172, 126);
    if (knobRow != nullptr)
        knobRow->setBounds (8, 216, 188, 96); // four knobs: their rings keep clear of the card's edges
    // Under the preview's left edge, as the drive card's chips sit under its thumbnail.
    if (retriggerChip != nullptr)
        retriggerChip->setBounds (16, 191, 96, 20);
    if (sourceHandle != nullptr)
        sourceHandle->setBounds (120, 191, 68, 20);
}
} // namespace selvane::ui::widgets
