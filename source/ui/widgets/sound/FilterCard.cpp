// The filter card's controls and its live response plot, whose handle drags cutoff and resonance.
#include "ui/widgets/sound/FilterCard.h"
#include "ui/shell/Header.h"
#include "ui/theme/HierarchyTier.h"
#include "ui/theme/Palette.h"
#include "ui/theme/TextStyles.h"
#include "ui/widgets/common/CardKit.h"

#include "vimbrel/theme/SurfacePainter.h"
#include "vimbrel/widgets/FloatCompare.h"
#include "vimbrel/widgets/PrimaryButton.h"

#include <algorithm>
#include <cmath>

namespace selvane::ui::widgets
{
namespace
{
// The order of these IDs is the index order of the parameters array, which the constructor fills
// by position. refresh treats the first six as shaping the curves; a change in any of the last
// four only repaints.
const char* const kStripIds[] { "filterCutoff", "filterReso",   "filterEnvAmount", "filterModel",   "phaseMix",
                                "phaseNotch",   "filterAttack", "filterDecay",     "filterSustain", "filterRelease" };
// Ends of the log frequency axis. A frequency sits at the fraction (log10 f - kLogLow) / (kLogHigh
// - kLogLow) of the plot's width, so the three decades each take a third: 200 Hz gives (2.301 -
// 1.301) / 3 = 1/3.
const double kLogLow = std::log10 (20.0), kLogHigh = std::log10 (20000.0);
// In pixels from the handle's centre: a press farther away than this does not start a drag.
constexpr float kHandleReach = 8.0f;
// The frequency labels' text style: the small one, as the level labels use, so all five fit a
// short axis.
constexpr int kLabelStyle = 14;

} // namespace

// A non-finite value counts as 0; the value is rounded, and anything below 0 reads as the first
// model and anything above 3 as the last. For example 2.6 rounds to 3 and shows PHASE, and -1
// shows LADDER.
juce::String formatFilterModel (double value)
{
    const int index = juce::roundToInt (vimbrel::finiteOr (value, 0.0));
    return index <= 0 ? "LADDER" : index == 1 ? "DIODE" : index == 2 ? "STATE" : "PHASE";
}

// A non-finite amount is formatted as 0 semitones.
juce::String formatFilterEnvelope (double semitones)
{
    return formatSigned (vimbrel::finiteOr (semitones, 0.0), 1, "st");
}

// ---------------------------------------------------------------------------------------------
FilterResponseStrip::FilterResponseStrip (juce::AudioProcessorValueTreeState& state) : tree (state)
{
    holdWhileWindowHidden (*this);
    // A stored value of -1 differs from any normalised value in 0..1, so the first refresh finds
    // every parameter moved and builds both curves.
    drawn.fill (-1.0f);
    juce::StringArray ids;
    // An ID the tree does not know leaves its slot null; realValue and refresh then read 0 for it.
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        parameters[i] = tree.getParameter (kStripIds[i]);
        ids.add (kStripIds[i]);
    }
    // Every one of the ten IDs is listened to, so a change in any of them reaches refresh.
    listener = vimbrel::widgets::AsyncParamListener::forComponent (tree, ids, *this, [] (FilterResponseStrip& s) { s.refresh(); });
    setSize (580, 96);
    // A press here would otherwise hand the keyboard focus up to the card's first focusable control.
    setMouseClickGrabsKeyboardFocus (false);
    // The 15 Hz poll runs only while the strip shows on its page.
    if (onPage.isVisible())
        startTimerHz (15);
}

FilterResponseStrip::~FilterResponseStrip()
{
    // Closes any open cutoff and resonance gestures before the listener and timer go away.
    endDrag();
    listener.reset();
    stopTimer();
}

// The ratio r is taken against a cutoff floored at 1 Hz. Model 3 multiplies three notch factors
// centred at half, at and at double the cutoff. The other models add a resonant bump, scaled by q
// and a per-model constant, to a curve that falls as r^-4.
double FilterResponseStrip::magnitudeAt (double f, double fc, double q, int model, double mix, double depth) noexcept
{
    const double r = f / juce::jmax (fc, 1.0);
    if (model == 3)
    {
        double h = 1.0;
        // Each factor is 1 minus a bell in log(r/k). At its centre, with q 0, mix 1 and depth 1,
        // it is 1 - 0.25 = 0.75, and it tends to 1 far from its centre.
        for (const double k : { 0.5, 1.0, 2.0 })
        {
            const double l = std::log (juce::jmax (r / k, 1.0e-4));
            h *= 1.0 - (0.65 * q + 0.25) * mix * depth * std::exp (-l * l * (6.5 * q + 3.5));
        }
        return h;
    }
    const double k = model == 1 ? 5.0 : model == 2 ? 3.25 : 4.0;
    const double l = std::log (juce::jmax (r, 1.0e-4));
    // At the cutoff, r = 1, so l = 0 and the result is q*k + 1/sqrt(2). Model 0 with q 0.5 gives 2
    // + 0.707 = 2.707. At r = 2 the falling term alone is 1/sqrt(257), about 0.062.
    return std::exp (-l * l * 6.0) * q * k + 1.0 / std::sqrt (1.0 + std::pow (r, 8.0));
}

// Repaints only when the setting actually changes.
void FilterResponseStrip::setShowEnvelopeCurve (bool show)
{
    if (show == showEnvelopeCurve)
        return;
    showEnvelopeCurve = show;
    repaint();
}

// The parameter's value in its own units. A non-finite value is replaced by the default's value,
// and a missing parameter reads as 0.
float FilterResponseStrip::realValue (int index) const
{
    auto* parameter = parameters[static_cast<size_t> (index)];
    if (parameter == nullptr)
        return 0.0f;
    const float value = parameter->convertFrom0to1 (parameter->getValue());
    return std::isfinite (value) ? value : parameter->convertFrom0to1 (parameter->getDefaultValue());
}

void FilterResponseStrip::refresh()
{
    // Normalised values, compared with the ones the paths were last built from.
    std::array<float, count> now {};
    for (size_t i = 0; i < now.size(); ++i)
    {
        // The ternary keeps a null parameter from being dereferenced: it yields the finite 0, so
        // the default is never asked for.
        const float v = parameters[i] != nullptr ? parameters[i]->getValue() : 0.0f;
        // A host may send NaN; the default stands in for it everywhere.
        now[i] = std::isfinite (v) ? v : parameters[i]->getDefaultValue();
    }
    const auto moved = [&] (size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            if (std::abs (now[i] - drawn[i]) >= 1.0e-5f)
                return true;
        return false;
    };
    // Paths that are empty also count as changed, because resized clears them and they must then
    // be rebuilt.
    const bool curveChanged = moved (0, 6) || response.isEmpty() || envelope.isEmpty();
    // A move of less than 1e-5 in every value leaves both the paths and the screen as they are.
    if (! curveChanged && ! moved (6, count))
        return;
    drawn = now;
    // With an empty plot the paths stay empty, so the next refresh tries the rebuild again.
    if (! plot.isEmpty() && curveChanged)
    {
        const double fc = realValue (cutoff), q = realValue (reso), env = realValue (envAmount);
        const int modelIndex = juce::roundToInt (realValue (model));
        const double mix = realValue (phaseMix), depth = realValue (phaseNotch);
        computeResponse (response, fc, q, modelIndex, mix, depth);
        // The envelope curve shows the cutoff shifted by the ENV amount in semitones, kept inside
        // the axis. A cutoff of 1 kHz with +12 st gives 2 kHz; 2 kHz with +48 st would be 32 kHz
        // and is clamped to 20 kHz.
        computeResponse (envelope, juce::jlimit (20.0, 20000.0, fc * std::pow (2.0, env / 12.0)), q, modelIndex, mix, depth);
    }
    repaint();
}

// The path is built from 96 points spaced evenly on the log axis. Each point's magnitude is turned
// into dB and placed vertically with -36 dB at the bottom and +12 dB at the top.
void FilterResponseStrip::computeResponse (juce::Path& path, double fc, double q, int modelIndex, double mix, double depth) const
{
    path.clear();
    if (plot.isEmpty())
        return;
    // Non-finite inputs fall back to a 1 kHz cutoff and zero for the rest, so the path never holds
    // NaN coordinates.
    fc = vimbrel::finiteOr (fc, 1000.0);
    q = vimbrel::finiteOr (q, 0.0);
    mix = vimbrel::finiteOr (mix, 0.0);
    depth = vimbrel::finiteOr (depth, 0.0);
    const auto px = static_cast<float> (plot.getX()), py = static_cast<float> (plot.getY());
    const auto pw = static_cast<float> (plot.getWidth()), ph = static_cast<float> (plot.getHeight());
    // Point 0 is at 20 Hz and point 95 at 20 kHz, since i / 95 runs from 0 to 1.
    for (int i = 0; i < 96; ++i)
    {
        const double f = std::pow (10.0, kLogLow + i / 95.0 * (kLogHigh - kLogLow));
        const double h = magnitudeAt (f, fc, q, modelIndex, mix, depth);
        // Magnitudes are floored at 1e-4, which is -80 dB, so a zero or a negative result still
        // gives a finite level.
        const double level = 20.0 * std::log10 (juce::jmax (vimbrel::finiteOr (h, 1.0), 1.0e-4));
        // For example 0 dB gives (0 + 36) / 48 = 0.75, which puts the point a quarter of the
        // height below the plot's top.
        const auto v = static_cast<float> (juce::jlimit (0.0, 1.0, (level + 36.0) / 48.0));
        const float x = px + pw * static_cast<float> ((std::log10 (juce::jlimit (20.0, 20000.0, f)) - kLogLow) / (kLogHigh - kLogLow));
        const float y = py + ph - ph * v;
        if (i == 0)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }
}

// A non-finite frequency maps to the left edge, and frequencies outside 20 Hz to 20 kHz map to the
// nearer end.
float FilterResponseStrip::xOfFrequency (double hz) const
{
    const double t = (std::log10 (juce::jlimit (20.0, 20000.0, vimbrel::finiteOr (hz, 20.0))) - kLogLow) / (kLogHigh - kLogLow);
    return static_cast<float> (plot.getX()) + static_cast<float> (plot.getWidth()) * static_cast<float> (t);
}

// Returns the origin when there is no cutoff parameter or no plot. Callers such as handleBounds
// check these same conditions first.
juce::Point<float> FilterResponseStrip::cutoffHandlePosition() const
{
    if (parameters[cutoff] == nullptr || plot.isEmpty())
        return {};
    // On the curve at the cutoff (its resonant peak), kept whole inside the plot: near an end of
    // the axis it stands a radius in, on the curve there.
    const double fc = realValue (cutoff);
    const auto pf = plot.toFloat();
    const float r = kHandleRadius;
    // The jmax keeps the upper bound at least as large as the lower one, so in a plot narrower
    // than the handle x settles one radius from the left edge.
    const float x = juce::jlimit (pf.getX() + r, juce::jmax (pf.getX() + r, pf.getRight() - r), xOfFrequency (fc));
    // The frequency is recomputed from the clamped x, so the handle's height is the curve's height
    // where the handle actually stands, not at the cutoff itself.
    const double f = std::pow (10.0, kLogLow + (x - pf.getX()) / juce::jmax (pf.getWidth(), 1.0f) * (kLogHigh - kLogLow));
    const double h = magnitudeAt (f, fc, vimbrel::finiteOr<double> (realValue (reso), 0.0), juce::roundToInt (realValue (model)), vimbrel::finiteOr<double> (realValue (phaseMix), 0.0),
                                  vimbrel::finiteOr<double> (realValue (phaseNotch), 0.0));
    const double level = 20.0 * std::log10 (juce::jmax (vimbrel::finiteOr (h, 1.0), 1.0e-4));
    const auto v = static_cast<float> (juce::jlimit (0.0, 1.0, (level + 36.0) / 48.0));
    const float y = juce::jlimit (pf.getY() + r, juce::jmax (pf.getY() + r, pf.getBottom() - r), pf.getBottom() - pf.getHeight() * v);
    return { x, y };
}

void FilterResponseStrip::resized()
{
    // The plot is inset 8 px on the left, right and top, and 24 px at the bottom, where the
    // frequency labels sit (8 + 24 = 32).
    plot = { 8, 8, juce::jmax (getWidth() - 16, 0), juce::jmax (getHeight() - 32, 0) };
    // Clearing both paths makes the refresh below rebuild them for the new plot size.
    response.clear();
    envelope.clear();
    refresh();
}

void FilterResponseStrip::mouseDown (const juce::MouseEvent& e)
{
    // A press always closes any leftover drag and its gestures first.
    endDrag();
    if (parameters[cutoff] == nullptr || parameters[reso] == nullptr || plot.isEmpty() || ! vimbrel::widgets::isPrimaryPress (e))
        return;
    // Only a primary press within kHandleReach of the handle starts a drag.
    if (e.position.getDistanceFrom (cutoffHandlePosition()) > kHandleReach)
        return;
    dragging = true;
    dragPointer.begin (e.position);
    dragStart = e.position;
    // The cutoff is kept as a fraction of the log axis, so the horizontal motion in mouseDrag adds
    // to it directly.
    dragStartCutoff = (std::log10 (juce::jlimit (20.0, 20000.0, static_cast<double> (realValue (cutoff)))) - kLogLow) / (kLogHigh - kLogLow);
    // The resonance is taken as a value in 0..1, so one plot height of vertical motion covers its
    // whole span.
    dragStartReso = juce::jlimit (0.0f, 1.0f, realValue (reso));
    cutoffGesture.begin (*parameters[cutoff]);
    resoGesture.begin (*parameters[reso]);
}

// Both gestures must still be open, so a drag that endDrag has already ended moves nothing.
void FilterResponseStrip::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging || plot.isEmpty() || ! cutoffGesture.isOpen() || ! resoGesture.isOpen())
        return;
    // From where the press was: across moves the cutoff on the log axis, up raises the
    // resonance; the handle sits on the curve, so neither jumps at the first move.
    const auto pointer = dragPointer.follow (e);
    // A third of the plot's width is one decade. On a 300 px plot, a drag 100 px right from 1 kHz
    // (t about 0.566) gives t about 0.9, which is 10 kHz.
    const double t = juce::jlimit (0.0, 1.0, dragStartCutoff + (pointer.x - dragStart.x) / static_cast<double> (plot.getWidth()));
    const double hz = std::pow (10.0, kLogLow + t * (kLogHigh - kLogLow));
    auto& c = *parameters[cutoff];
    const auto& range = c.getNormalisableRange();
    c.setValueNotifyingHost (c.convertTo0to1 (juce::jlimit (range.start, range.end, static_cast<float> (hz))));
    // Screen y grows downward, so start minus current makes an upward drag raise the resonance.
    // Both results are clamped to the parameter's range before normalising.
    const float q = juce::jlimit (0.0f, 1.0f, dragStartReso + (dragStart.y - pointer.y) / static_cast<float> (plot.getHeight()));
    auto& r = *parameters[reso];
    const auto& resoRange = r.getNormalisableRange();
    r.setValueNotifyingHost (r.convertTo0to1 (juce::jlimit (resoRange.start, resoRange.end, q)));
}

void FilterResponseStrip::mouseUp (const juce::MouseEvent&) { endDrag(); }

// Does nothing when no drag is open, so mouseUp, mouseDown and the destructor can all call it.
void FilterResponseStrip::endDrag()
{
    if (! dragging)
        return;
    dragging = false;
    cutoffGesture.end();
    resoGesture.end();
}

// Places the five axis labels in placingOrder, trying each label's candidate spots in turn. A spot
// is rejected if its ink, widened by 4 px on each side, meets the ink of a label already placed; a
// label with no free spot is left out.
std::vector<FilterResponseStrip::FrequencyLabel> FilterResponseStrip::frequencyLabels() const
{
    constexpr float boxWidth = 32.0f, boxHeight = 12.0f, minimumGap = 4.0f;
    const struct { double hz; const char* text; } labels[] { { 20, "20" }, { 100, "100" }, { 1000, "1k" }, { 10000, "10k" }, { 20000, "20k" } };
    constexpr size_t last = std::size (labels) - 1;
    // The ends first, then the decades that read best on a short axis.
    constexpr size_t placingOrder[] { 0, last, 2, 1, 3 };

    std::vector<FrequencyLabel> placed;
    if (plot.isEmpty())
        return placed;
    const auto font = fontForTextStyle (kLabelStyle);
    const auto bottom = static_cast<float> (plot.getBottom());
    // The ends may use the strip's margins: "20" starts at the plot's left edge, "20k" ends in
    // the right margin, which leaves "10k" room beside it on a short axis.
    // (Clear of the well's own edge.)
    const float rightEnd = juce::jmin (static_cast<float> (getWidth()) - 3.0f, static_cast<float> (plot.getRight()) + 7.0f);
    for (const auto i : placingOrder)
    {
        const float x = xOfFrequency (labels[i].hz);
        // The text width is capped at the 32 px box.
        const float textWidth = juce::jmin (boxWidth, font.getStringWidthFloat (labels[i].text));
        // Where the text may stand, in the order tried: the ends at their edges; a decade centred
        // on its line, else ending just left of it, else starting just right of it.
        std::vector<std::pair<float, juce::Justification>> starts;
        if (i == 0)
            starts.push_back ({ x, juce::Justification::centredLeft });
        else if (i == last)
            starts.push_back ({ rightEnd - textWidth, juce::Justification::centredRight });
        else
            starts = { { x - textWidth / 2.0f, juce::Justification::centred },
                       { x - 2.0f - textWidth, juce::Justification::centredRight },
                       { x + 2.0f, juce::Justification::centredLeft } };
        for (const auto& [inkX, justification] : starts)
        {
            const juce::Rectangle<float> ink (inkX, bottom, textWidth, boxHeight);
            // Collisions are tested on the inks (the text extents), not on the wider boxes, so
            // neighbouring boxes may overlap.
            const bool collides = std::any_of (placed.begin(), placed.end(), [&] (const FrequencyLabel& other) {
                return ink.expanded (minimumGap, 0.0f).intersects (other.ink);
            });
            if (collides)
                continue;
            // The 32 px box is aligned so that, with its justification, the text lands on the
            // chosen ink spot: the left edge for left, the right edge for right, and centred on
            // the decade line otherwise.
            const auto box = justification == juce::Justification::centredLeft    ? juce::Rectangle<float> (inkX, bottom, boxWidth, boxHeight)
                             : justification == juce::Justification::centredRight ? juce::Rectangle<float> (inkX + textWidth - boxWidth, bottom, boxWidth, boxHeight)
                                                                                   : juce::Rectangle<float> (x - boxWidth / 2.0f, bottom, boxWidth, boxHeight);
            placed.push_back ({ labels[i].text, box, ink, justification });
            break;
        }
    }
    // Placement order differs from screen order, so the result is sorted from left to right.
    std::sort (placed.begin(), placed.end(), [] (const auto& a, const auto& b) { return a.box.getX() < b.box.getX(); });

    // Labels under the handle step up out of its way, a row at least and as far as its top: a
    // handle on the plot's bottom edge (no resonance) reaches 6 px into the row above.
    const auto handleBox = juce::Rectangle<float> (12.0f, 12.0f).withCentre (cutoffHandlePosition());
    for (auto& label : placed)
        if (label.box.intersects (handleBox))
        {
            // The label rises by at least one 12 px row, or further so that its bottom meets the
            // handle's top. With the handle centred on the plot's bottom edge, the handle's top is
            // 6 px up and the rise is 12 + 6 = 18.
            const float rise = juce::jmax (boxHeight, label.box.getBottom() - handleBox.getY());
            label.box.translate (0.0f, -rise);
            label.ink.translate (0.0f, -rise);
        }
    return placed;
}

// An empty rectangle when there is no cutoff parameter or no plot, so levelLabels then never moves
// a label.
juce::Rectangle<float> FilterResponseStrip::handleBounds() const
{
    if (parameters[cutoff] == nullptr || plot.isEmpty())
        return {};
    return juce::Rectangle<float> (2.0f * kHandleRadius, 2.0f * kHandleRadius).withCentre (cutoffHandlePosition());
}

std::vector<FilterResponseStrip::FrequencyLabel> FilterResponseStrip::levelLabels() const
{
    std::vector<FrequencyLabel> labels;
    if (plot.isEmpty())
        return labels;
    const auto pf = plot.toFloat();
    const auto font = fontForTextStyle (14);
    const auto handle = handleBounds().expanded (2.0f);
    for (const auto& [db, text] : { std::pair { 12.0f, "+12" }, { 0.0f, "0" }, { -24.0f, "-24" } })
    {
        // The same dB-to-height mapping as the curve. +12 dB lands on the plot's top edge and 0 dB
        // three quarters of the way up; each 12 px box is centred on its line.
        const float y = std::round (pf.getBottom() - pf.getHeight() * (db + 36.0f) / 48.0f);
        const float width = std::ceil (font.getStringWidthFloat (text)) + 2.0f;
        // Right-aligned at the plot's right edge; where the handle stands on it, at the left edge.
        FrequencyLabel label { text, { pf.getRight() - width - 2.0f, y - 6.0f, width, 12.0f }, {}, juce::Justification::centredRight };
        // The handle's box is widened by 2 px before the test, so a label also moves when it only
        // comes close to the handle.
        if (label.box.intersects (handle))
            label = { text, { pf.getX() + 2.0f, y - 6.0f, width, 12.0f }, {}, juce::Justification::centredLeft };
        label.ink = label.box;
        labels.push_back (label);
    }
    return labels;
}

void FilterResponseStrip::paint (juce::Graphics& g)
{
    vimbrel::theme::paintSurface (g, getLocalBounds().toFloat(), vimbrel::theme::surface::displayWell);
    if (plot.isEmpty())
        return;
    const auto pf = plot.toFloat();
    {
        juce::Graphics::ScopedSaveState saved (g);
        // The grid is clipped to the plot, and the saved state is restored before the labels,
        // which sit outside it.
        g.reduceClipRegion (plot);
        g.setColour (palette[token::borderHair].withAlpha (0.14f));
        for (const float db : { -24.0f, -12.0f, 0.0f, 12.0f })
            g.fillRect (pf.getX(), pf.getBottom() - pf.getHeight() * (db + 36.0f) / 48.0f, pf.getWidth(), 1.0f);
        for (const double decade : { 10.0, 100.0, 1000.0, 10000.0 })
            for (int m = 1; m <= 9; ++m)
            {
                const double f = m * decade;
                if (f < 20.0 || f > 20000.0)
                    continue;
                // Each decade's first line and the two axis ends are drawn strongest, lines at 2
                // and 5 fainter, and the rest faintest. The products 2*10 and 2*10000 are exact,
                // so the equality tests hold.
                const float alpha = (m == 1 || f == 20.0 || f == 20000.0) ? 0.28f : (m == 2 || m == 5) ? 0.18f : 0.10f;
                g.setColour (palette[token::borderHair].withAlpha (alpha));
                g.fillRect (std::round (xOfFrequency (f)), pf.getY(), 1.0f, pf.getHeight());
            }
    }

    const auto handleBox = juce::Rectangle<float> (2.0f * kHandleRadius, 2.0f * kHandleRadius).withCentre (cutoffHandlePosition());
    g.setColour (palette[token::textTertiary]);
    g.setFont (fontForTextStyle (kLabelStyle));
    for (const auto& label : frequencyLabels())
        g.drawText (label.text, label.box, label.justification, true);
    g.setFont (fontForTextStyle (14));
    for (const auto& label : levelLabels())
        g.drawText (label.text, label.box, label.justification, true);

    // The envelope curve is skipped when its shift is within 0.01 st of none, where it would only
    // cover the response.
    if (showEnvelopeCurve && std::abs (realValue (envAmount)) > 0.01f)
    {
        g.setColour (palette[token::accentModRing].withAlpha (0.45f));
        g.strokePath (envelope, juce::PathStrokeType (1.0f));
    }
    g.setColour (palette[token::accentDisplay]);
    g.strokePath (response, juce::PathStrokeType (1.5f));
    if (parameters[cutoff] != nullptr)
    {
        g.setColour (palette[token::accentModRing]);
        g.fillEllipse (handleBox);
        g.setColour (palette[token::textPrimary]);
        g.drawEllipse (handleBox, 2.0f);
    }
}

// ---------------------------------------------------------------------------------------------
VoiceFilterPanel::VoiceFilterPanel (juce::AudioProcessorValueTreeState& state, SelvaneAudioProcessor& processor)
    : vimbrel::widgets::BypassablePanel ("FILTER"), tree (state)
{
    // The constructor builds every control before the final resized call. resized also runs
    // earlier, while installEnableControl runs, and returns early until the controls it needs
    // exist.
    applyHierarchyTier (*this, HierarchyTier::primary);

    strip = std::make_unique<FilterResponseStrip> (tree);
    strip->setShowEnvelopeCurve (true);
    // The editor works on the filter's own ADSR group, in attack, decay, sustain, release order,
    // with single-letter labels.
    envelopeEditor = std::make_unique<AdsrEnvelopeEditor> (tree, juce::StringArray { "filterAttack", "filterDecay", "filterSustain", "filterRelease" });
    envelopeEditor->setColourVariant (2);
    envelopeEditor->setKnobLabels ({ "A", "D", "S", "R" });
    for (auto* c : { static_cast<juce::Component*> (strip.get()), static_cast<juce::Component*> (envelopeEditor.get()) })
    {
        addAndMakeVisible (*c);
        registerControl (*c);
    }
    // The same four IDs as the editor's group, in the same order, so knob i is wired to the
    // parameter it shows.
    const char* const envelopeIds[4] { "filterAttack", "filterDecay", "filterSustain", "filterRelease" };
    for (int i = 0; i < 4; ++i)
        wireModulationTarget (envelopeEditor->knob (i), processor, envelopeIds[i]);

    chip = installEnableControl (tree, "filterEnabled", "Filter enabled", "Filter enabled", 22);

    // Detents are set on every knob; a knob whose ID the tree does not know is left unattached
    // rather than failing.
    const auto attach = [this] (vimbrel::widgets::Knob& knob, const char* id) {
        knob.setDetents (knobDetentsFor (id));
        if (tree.getParameter (id) != nullptr)
            knob.attachToParameter (tree, id);
    };
    // One tick for each of the four models that formatFilterModel names.
    modelKnob = makeCardKnob ("MODEL", [] (double v) { return formatFilterModel (v); });
    modelKnob->setTickValues ({ 0.0, 1.0, 2.0, 3.0 });
    modelKnob->setTooltip ("Filter model");
    attach (*modelKnob, "filterModel");

    cutoffKnob = makeCardKnob ("CUTOFF", [] (double v) { return formatFrequency (v); });
    cutoffKnob->setTooltip ("Filter cutoff");
    attach (*cutoffKnob, "filterCutoff");

    resoKnob = makeCardKnob ("RESO", [] (double v) { return formatPercent (v, 0); });
    resoKnob->setTooltip ("Filter resonance");
    attach (*resoKnob, "filterReso");

    for (auto* knob : { modelKnob.get(), cutoffKnob.get(), resoKnob.get() })
    {
        addAndMakeVisible (*knob);
        registerControl (*knob);
    }
    wireModulationTarget (*cutoffKnob, processor, "filterCutoff");
    wireModulationTarget (*resoKnob, processor, "filterReso");

    envKnob = makeCompactCardKnob ("ENV", [] (double v) { return formatFilterEnvelope (v); }, 0, true, false);
    envKnob->setTooltip ("Filter envelope");
    attach (*envKnob, "filterEnvAmount");
    wireModulationTarget (*envKnob, processor, "filterEnvAmount");
    // The ENV knob is not added to the panel. The envelope editor lays it out at the left of its
    // knobs and does not own it.
    envelopeEditor->setAccessory (envKnob.get());

    velocityChip = std::make_unique<vimbrel::widgets::InlineChipSlider> ("VEL");
    velocityChip->setValueFontRole (7);
    velocityChip->setTrackStyle (1);
    velocityChip->attach (tree, "velToFilterEnv");
    velocityChip->setValueFormatter ([] (double v) { return formatPercent (v, 0); });
    velocityChip->setTooltip ("Velocity to filter envelope: soft notes open the filter less");
    velocityChip->setHelpText ("How much a soft note lowers the filter envelope's ENV amount.");
    addAndMakeVisible (*velocityChip);
    registerControl (*velocityChip);

    struct PhaseSpec
    {
        const char* label;
        const char* id;
        const char* tooltip;
        ValueFormatter formatter;
        // MIX and NOTCH become modulation targets; STEREO does not.
        bool target;
    };
    const PhaseSpec phaseSpecs[3] {
        { "MIX", "phaseMix", "Phase filter mix", [] (double v) { return formatPercent (v, 0); }, true },
        { "NOTCH", "phaseNotch", "Phase notch depth", [] (double v) { return formatPercent (v, 0); }, true },
        { "STEREO", "phaseStereo", "Phase stereo: the left and right notches move apart", [] (double v) { return formatPercent (v, 0); }, false },
    };
    for (size_t i = 0; i < phaseKnobs.size(); ++i)
    {
        auto& knob = phaseKnobs[i];
        knob = makeCardKnob (phaseSpecs[i].label, phaseSpecs[i].formatter);
        knob->setCompactLabel (true);
        knob->setTooltip (phaseSpecs[i].tooltip);
        attach (*knob, phaseSpecs[i].id);
        // Added hidden; updatePhaseControls shows these knobs only for model 3.
        addChildComponent (*knob);
        registerControl (*knob);
        if (phaseSpecs[i].target)
            wireModulationTarget (*knob, processor, phaseSpecs[i].id);
    }
    // A change of model reaches updatePhaseControls, which shows or hides the phase row.
    modelListener = vimbrel::widgets::AsyncParamListener::forComponent (tree, { "filterModel" }, *this,
                                                                        [] (VoiceFilterPanel& p) { p.updatePhaseControls(); });
    updatePhaseControls();
    resized();
}

void VoiceFilterPanel::updatePhaseControls()
{
    auto* model = tree.getParameter ("filterModel");
    // The phase row is shown only when the model rounds to 3, which formatFilterModel shows as
    // PHASE. A missing model parameter counts as not phase.
    const bool phase = model != nullptr && juce::roundToInt (vimbrel::finiteOr<double> (model->convertFrom0to1 (model->getValue()), 0.0)) == 3;
    // Returns early only when both the flag and the knobs' actual visibility already match.
    if (phase == phaseShown && phaseKnobs[0]->isVisible() == phase)
        return;
    phaseShown = phase;
    for (auto& knob : phaseKnobs)
        knob->setVisible (phase);
    // The phase row takes space from the envelope column, so the layout is redone.
    resized();
}

VoiceFilterPanel::~VoiceFilterPanel()
{
    // Takes the ENV knob out of the editor before the knob is destroyed below.
    if (envelopeEditor != nullptr)
        envelopeEditor->setAccessory (nullptr);
    // The model listener goes first, so no callback can run against knobs that are already reset.
    modelListener.reset();
    for (auto& knob : phaseKnobs)
        knob.reset();
    velocityChip.reset();
    envKnob.reset();
    resoKnob.reset();
    cutoffKnob.reset();
    modelKnob.reset();
    chip.reset();
    envelopeEditor.reset();
    strip.reset();
}

juce::Rectangle<int> VoiceFilterPanel::getCutoffKnobBounds() const
{
    return cutoffKnob != nullptr ? cutoffKnob->getBounds() : juce::Rectangle<int>();
}

void VoiceFilterPanel::resized()
{
    // The base layout runs first. The velocity chip sits at x = min(150, width - 150) with width
    // min(112, width - 150): a 400 px panel gives x 150 and width 112, and a 200 px panel gives x
    // 50 and width 50.
    BypassablePanel::resized();
    // The panel lays out while the constructor installs the chip, before the rest exists.
    if (strip == nullptr || envelopeEditor == nullptr || resoKnob == nullptr || velocityChip == nullptr || phaseKnobs[2] == nullptr)
        return;
    // In the header row, clear of the title and of the BYPASS badge beside the enable chip.
    velocityChip->setBounds (juce::jmin (150, juce::jmax (0, getWidth() - 150)), 12, juce::jmin (112, juce::jmax (0, getWidth() - 150)), 22);
    // These bounds are cleared first, so any control the early returns below leave unplaced stays
    // zero-sized instead of keeping a stale position.
    for (juce::Component* c : { static_cast<juce::Component*> (strip.get()), static_cast<juce::Component*> (envelopeEditor.get()),
                                static_cast<juce::Component*> (modelKnob.get()), static_cast<juce::Component*> (cutoffKnob.get()),
                                static_cast<juce::Component*> (resoKnob.get()) })
        c->setBounds ({});
    // w and h are the content area inside a 16 px margin on each side.
    const int w = juce::jmax (0, getWidth() - 32), h = juce::jmax (0, getHeight() - 32);
    if (w == 0)
        return;
    // The top 46 px (or all of h, if less) are left for the header row.
    const int skip = juce::jmin (46, h), body = h - skip, top = 16 + skip;
    if (body <= 0)
        return;
    // The left column takes two fifths of the width after a 12 px gap. For example, w = 400 gives
    // left = 2*388/5 = 155, and the envelope column starts at x 183 with width 233.
    const int left = juce::jmin (w, (2 * juce::jmax (w - 12, 0)) / 5);
    if (w - left - 12 >= 1)
    {
        // The phase model's knobs take a compact row over the envelope, whose graph gives way.
        juce::Rectangle<int> column (16 + left + 12, top, w - left - 12, body);
        if (phaseShown)
        {
            // Up to 72 px of the envelope column go to the phase knobs, then 8 px of gap; the
            // editor gets what remains.
            const auto row = column.removeFromTop (juce::jmin (72, column.getHeight()));
            column.removeFromTop (juce::jmin (8, column.getHeight()));
            const int cell = row.getWidth() / 3;
            for (int i = 0; i < 3; ++i)
            {
                // Each of the three cells holds a knob up to 44 px wide, centred in it. A 233 px
                // row gives 77 px cells.
                const int kw = juce::jmin (44, cell);
                phaseKnobs[static_cast<size_t> (i)]->setBounds (row.getX() + i * cell + (cell - kw) / 2, row.getY(), kw, row.getHeight());
            }
        }
        envelopeEditor->setBounds (column);
    }
    // The knob row is at most 96 px tall; the response strip gets the height above it, less an 8
    // px gap when more than 8 px is there.
    const int row = juce::jmin (body, 96), above = body - row;
    strip->setBounds (16, top, left, above > 8 ? above - 8 : above);
    // 148 px fits three 44 px knobs with two 8 px gaps. With left = 155 the band starts at x 19,
    // and the knobs stand at 19, 71 and 123.
    const int band = juce::jmin (left, 148);
    int x = 16 + (left - band) / 2;
    const int end = x + band;
    for (auto* knob : { modelKnob.get(), cutoffKnob.get(), resoKnob.get() })
    {
        // In a narrow band the later knobs shrink, down to zero width, where their space runs out.
        const int width = juce::jmin (44, juce::jmax (0, end - x));
        knob->setBounds (x, top + above, width, row);
        x += width;
        // The 8 px gap is added only while more than 8 px of the band remain.
        if (end - x > 8)
            x += 8;
    }
}
} // namespace selvane::ui::widgets
