// The ADSR knob row, the graph with draggable handles, the editor made of both and the AMP ENV card.
#include "ui/widgets/sound/EnvelopeEditors.h"
#include "processor/PluginProcessor.h"
#include "processor/ValueText.h"
#include "ui/theme/HierarchyTier.h"
#include "ui/theme/Palette.h"
#include "ui/widgets/common/CardKit.h"

#include "vimbrel/theme/SurfacePainter.h"
#include "vimbrel/widgets/DragCursor.h"
#include "vimbrel/widgets/PrimaryButton.h"

#include <cmath>

namespace selvane::ui::widgets
{
namespace
{
// Below this height the knob row is hidden, and the graph fills the row with a reduced vertical
// margin.
constexpr int kCompactHeight = 44;  // below it the graph fills the row
constexpr int kKnobRowHeight = 96;
// resized leaves this much below the graph: an 8 px gap plus the 96 px knob row.
constexpr int kKnobArea = 104;      // what the knobs need under a graph, with its margins
// A handle point is picked within 18 px, and a segment within 10 px. Points are tested first, so a
// point always beats a segment near it.
constexpr float kPointReach = 18.0f, kSegmentReach = 10.0f;
// The drag halo's radius: the graph keeps this much room on every side so no halo is cut.
constexpr float kHaloRadius = 9.0f;
// Attack, decay, the sustain plateau and release each get up to a quarter of the graph's width.
constexpr float kStageShare = 0.25f; // of the width, per stage

// The attack, decay, sustain and release values drawn in place of any value that is negative or
// NaN.
constexpr std::array<float, 4> kDefaults { 0.1f, 0.1f, 0.7f, 0.2f };

const char* const kTooltips[4] { "Attack time", "Decay time", "Sustain level", "Release time" };

// Projects p onto ab with t clamped to 0..1, so the distance is to the nearest point of the
// segment. A zero-length segment measures to a. For example, a = (0,0), b = (10,0) and p = (15,3)
// give t = 1.5, clamped to 1, and a distance of sqrt(34), about 5.83.
float distanceToSegment (juce::Point<float> p, juce::Point<float> a, juce::Point<float> b)
{
    const auto ab = b - a;
    const float lengthSquared = ab.x * ab.x + ab.y * ab.y;
    const float t = lengthSquared > 0.0f ? juce::jlimit (0.0f, 1.0f, ((p - a).x * ab.x + (p - a).y * ab.y) / lengthSquared) : 0.0f;
    return p.getDistanceFrom (a + ab * t);
}

struct VariantColours
{
    juce::Colour line, fill;
};

// Variant 0, and any number it does not list, gets the display colour with a transparent fill.
// paint skips the fill for variant 0 only.
VariantColours coloursFor (int variant)
{
    switch (variant)
    {
        case 1: return { palette[token::accentDisplay], palette[token::accentDisplay].withAlpha (0.12f) };
        case 2: return { palette[token::accentModRing], palette[token::accentModRing].withAlpha (0.1f) };
        case 3: return { palette[token::sourceDcw1], palette[token::sourceDcw1].withAlpha (0.1f) };
        default: return { palette[token::accentDisplay], juce::Colours::transparentBlack };
    }
}

// Clamps the value to 0..1. A non-finite value takes the fallback instead.
float finiteNormalised (float value, float fallback) { return std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : fallback; }
} // namespace

juce::String formatEnvelopeTime (double seconds) { return formatSecondsText (std::isfinite (seconds) ? seconds : 0.0); }

juce::String formatEnvelopeLevel (double level)
{
    return formatShareText (std::isfinite (level) ? level : 0.0);
}

// ---------------------------------------------------------------------------------------------
AdsrRow::AdsrRow (juce::AudioProcessorValueTreeState& state, const juce::StringArray& ids) : tree (state)
{
    holdWhileWindowHidden (*this);
    std::vector<juce::Component*> rowKnobs;
    for (size_t i = 0; i < 4; ++i)
    {
        // An id with no parameter leaves a null entry. The knob stays unbound, and the graph shows
        // 0 for that stage.
        parameters[i] = tree.getParameter (ids[static_cast<int> (i)]);
        knobs[i] = std::make_unique<vimbrel::widgets::Knob> (0, false, false);
        knobs[i]->setLabel (labels[static_cast<int> (i)]);
        knobs[i]->setTooltip (kTooltips[i]);
        if (parameters[i] != nullptr)
            knobs[i]->attachToParameter (tree, ids[static_cast<int> (i)]);
        rowKnobs.push_back (knobs[i].get());
    }
    knobRow.setKnobs (rowKnobs);
    knobRow.setSpacing (1);
    addAndMakeVisible (knobRow);
    setSize (280, 141);
    // The timer that polls the parameters for the graph starts here only when onPage is visible.
    if (onPage.isVisible())
        startTimerHz (kTimerHz);
}

AdsrRow::~AdsrRow()
{
    // The timer is stopped first, so no callback runs while the drag's gestures are being closed.
    stopTimer();
    endDrag();
}

void AdsrRow::setLabels (const juce::StringArray& newLabels)
{
    for (int i = 0; i < 4; ++i)
    {
        // A list with fewer than four labels leaves empty labels for the rest, because
        // StringArray's operator[] gives an empty string out of range.
        labels.set (i, newLabels[i]);
        knobs[static_cast<size_t> (i)]->setLabel (newLabels[i]);
    }
    repaint();
}

void AdsrRow::setGraphHeightRange (int minimum, int maximum)
{
    // The minimum is at least 16 and never above the maximum. (10, 50) gives 16..50, while (80,
    // 40) gives 40..40.
    graphMinimum = juce::jmax (16, juce::jmin (minimum, maximum));
    graphMaximum = juce::jmax (graphMinimum, maximum);
    resized();
    repaint();
}

void AdsrRow::setGraphOnly (bool only)
{
    if (only == graphOnly)
        return;
    graphOnly = only;
    // graphOnly implies showGraph. setShowGraph keeps the same rule from the other side by
    // clearing graphOnly when the graph is hidden.
    if (only)
        showGraph = true;
    resized();
    repaint();
}

void AdsrRow::setShowGraph (bool show)
{
    if (show == showGraph)
        return;
    showGraph = show;
    if (! show)
        graphOnly = false;
    resized();
    repaint();
}

void AdsrRow::setColourVariant (int variant)
{
    if (variant == colourVariant)
        return;
    colourVariant = variant;
    repaint();
}

juce::Rectangle<float> AdsrRow::graphArea() const
{
    const float w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    const float m = kHaloRadius;
    if (graphOnly)
        return { m, m, juce::jmax (0.0f, w - 2.0f * m), juce::jmax (0.0f, h - 2.0f * m) };
    if (getHeight() < kCompactHeight)
    {
        // In a compact row the vertical margin shrinks to at most a quarter of the height. At 30
        // px it is 7.5 px, which leaves a 15 px graph.
        const float my = juce::jmin (m, h / 4.0f);
        return { m, my, juce::jmax (0.0f, w - 2.0f * m), juce::jmax (0.0f, h - 2.0f * my) };
    }
    if (showGraph && getHeight() >= graphMinimum + 120)
    {
        // The graph takes what is left after a 16 px margin and the knob area, clamped to the
        // configured range. At a height of 260 that is 140 px before clamping, and the returned
        // area is 140 + 8 - 9 = 139 px tall.
        const int graphHeight = juce::jlimit (graphMinimum, graphMaximum, juce::jmax (0, getHeight() - 16) - kKnobArea);
        // The knob row starts where the graph ends, as before; the halo may reach into it.
        return { m, m, juce::jmax (0.0f, w - 2.0f * m), juce::jmax (0.0f, static_cast<float> (graphHeight) + 8.0f - m) };
    }
    // Any other layout has no graph. The empty rectangle makes paint and handleAt do nothing.
    return {};
}

bool AdsrRow::graphDrawn() const
{
    // Uses the same conditions as graphArea's three non-empty cases. Hover and mouse-down check it
    // before hit-testing.
    return getHeight() < kCompactHeight || (showGraph && (graphOnly || getHeight() >= graphMinimum + 120));
}

AdsrRow::Points AdsrRow::envelopePoints (std::array<float, 4> values, juce::Rectangle<float> area)
{
    Points points {};
    for (size_t i = 0; i < 4; ++i)
        if (! (values[i] >= 0.0f)) // not yet seen (or not a number)
            values[i] = kDefaults[i];
    // Each value is capped at 1, so no stage is wider than its quarter.
    const float a = juce::jmin (values[0], 1.0f), d = juce::jmin (values[1], 1.0f), s = juce::jmin (values[2], 1.0f),
                r = juce::jmin (values[3], 1.0f);
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    if (! (w > 0.0f && h > 0.0f && std::isfinite (w) && std::isfinite (h)))
        return points;
    // For example, with w = 200 and h = 100 at the origin, q is 50. Values 0.1, 0.1, 0.7 and 0.2
    // give points (5,0), (10,30), (60,30) and (70,100).
    const float q = w * kStageShare;
    const float sustainY = y + (1.0f - s) * h;
    points.p[0] = { x + q * a, y };
    points.p[1] = { points.p[0].x + q * d, sustainY };
    // The sustain plateau is always exactly one quarter wide, whatever the values are.
    points.p[2] = { points.p[1].x + q, sustainY };
    points.p[3] = { points.p[2].x + q * r, y + h };
    return points;
}

// Returns 1..4 for the attack, decay, sustain and release points, and 5..8 for the segment ending
// at that point. It returns 0 when nothing is in reach.
int AdsrRow::handleAt (std::array<float, 4> values, juce::Rectangle<float> area, juce::Point<float> position)
{
    if (area.isEmpty() || ! area.expanded (kPointReach).contains (position))
        return 0;
    const auto points = envelopePoints (values, area);

    int best = 0;
    float bestDistance = kPointReach;
    for (int i = 0; i < 4; ++i)
    {
        const float distance = position.getDistanceFrom (points.p[static_cast<size_t> (i)]);
        // A distance equal to the reach still counts for the first candidate. After that only a
        // strictly closer one wins, so a tie keeps the earlier handle.
        if (distance <= bestDistance && (best == 0 || distance < bestDistance))
        {
            best = i + 1;
            bestDistance = distance;
        }
    }
    if (best != 0)
        return best;

    // The first segment starts at the bottom left, so handle 5 is the attack's rise.
    const juce::Point<float> segmentStarts[4] { area.getBottomLeft(), points.p[0], points.p[1], points.p[2] };
    bestDistance = kSegmentReach;
    for (int i = 0; i < 4; ++i)
    {
        const float distance = distanceToSegment (position, segmentStarts[i], points.p[static_cast<size_t> (i)]);
        if (distance <= bestDistance && (best == 0 || distance < bestDistance))
        {
            best = i + 5;
            bestDistance = distance;
        }
    }
    return best;
}

std::array<bool, 4> AdsrRow::movedBy (int handle)
{
    switch (handle)
    {
        case 1: case 5: return { true, false, false, false };
        // The decay point sits on the sustain level, so dragging it (or its segment) moves both
        // decay and sustain.
        case 2: case 6: return { false, true, true, false };
        case 3: case 7: return { false, false, true, false };
        case 4: case 8: return { false, false, false, true };
        default: return {};
    }
}

std::array<float, 4> AdsrRow::dragValues (int handle, std::array<float, 4> start, float dx, float dy)
{
    auto values = start;
    // mouseDrag has already multiplied dx by kStageShare, so this division cancels it. Moving
    // rangePixels pixels sideways therefore changes a time by a full 1.0, the same as moving
    // rangePixels pixels vertically changes the sustain.
    const float stages = dx / kStageShare; // a stage's full value spans its quarter
    switch (handle)
    {
        case 1: case 5: values[0] = start[0] + stages; break;
        case 2: case 6: values[1] = start[1] + stages; values[2] = start[2] + dy; break;
        case 3: case 7: values[2] = start[2] + dy; break;
        case 4: case 8: values[3] = start[3] + stages; break;
        default: break;
    }
    for (auto& v : values)
        v = finiteNormalised (v, 0.0f);
    return values;
}

void AdsrRow::refreshFromParameters()
{
    bool changed = false;
    for (size_t i = 0; i < 4; ++i)
    {
        const float value = parameters[i] != nullptr ? finiteNormalised (parameters[i]->getValue(), parameters[i]->getDefaultValue()) : 0.0f;
        // The 1e-5 tolerance keeps rounding noise in the polled values from causing repaints.
        if (std::abs (value - shown[i]) > 1.0e-5f)
        {
            shown[i] = value;
            changed = true;
        }
    }
    if (changed)
        repaintGraph();
}

void AdsrRow::timerCallback()
{
    // A drag whose owner stopped showing gets no mouse-up: end it here at the latest.
    if (dragHandle != 0 && ! isShowing())
        endDrag();
    refreshFromParameters();
}

// Only the top strip, up to the graph's largest height plus its margin, is repainted. The knob row
// below is left alone.
void AdsrRow::repaintGraph() { repaint (0, 0, getWidth(), graphMaximum + 8); }

void AdsrRow::paint (juce::Graphics& g)
{
    // The well is painted whenever a graph is asked for, even when the row is too short to draw
    // one.
    if (graphOnly || showGraph)
        vimbrel::theme::paintSurface (g, getLocalBounds().toFloat(), vimbrel::theme::surface::displayWell);
    if (! graphDrawn())
        return;
    const auto area = graphArea();
    if (area.isEmpty())
        return;
    const auto points = envelopePoints (shown, area);
    const bool dragging = dragHandle != 0;
    const int active = dragging ? dragHandle : hoverHandle;

    if (active != 0)
    {
        const auto colour = dragging ? palette[token::accentLive] : palette[token::accentModRing];
        // Handles 1..4 get a halo around their point. Handles 5..8 highlight the segment at index
        // active - 5.
        if (active <= 4)
        {
            const auto centre = points.p[static_cast<size_t> (active - 1)];
            g.setColour (colour.withAlpha (dragging ? 0.38f : 0.24f));
            g.fillEllipse (juce::Rectangle<float> (2.0f * kHaloRadius, 2.0f * kHaloRadius).withCentre (centre));
            g.setColour (colour.withAlpha (dragging ? 1.0f : 0.82f));
            g.drawEllipse (juce::Rectangle<float> (14.0f, 14.0f).withCentre (centre), 1.5f);
        }
        else
        {
            const juce::Point<float> starts[4] { area.getBottomLeft(), points.p[0], points.p[1], points.p[2] };
            const juce::Line<float> segment (starts[active - 5], points.p[static_cast<size_t> (active - 5)]);
            g.setColour (colour.withAlpha (dragging ? 0.38f : 0.24f));
            g.drawLine (segment, 10.0f);
            g.setColour (colour.withAlpha (dragging ? 0.95f : 0.72f));
            g.drawLine (segment, 2.5f);
        }
    }

    juce::Path path;
    path.startNewSubPath (area.getBottomLeft());
    for (const auto& p : points.p)
        path.lineTo (p);
    const auto colours = coloursFor (colourVariant);
    // Variant 0 is drawn as a line without a fill.
    if (colourVariant != 0)
    {
        auto fill = path;
        fill.lineTo (area.getBottomLeft());
        fill.closeSubPath();
        g.setColour (colours.fill);
        g.fillPath (fill);
    }
    g.setColour (colours.line);
    g.strokePath (path, juce::PathStrokeType (1.5f));
    g.setColour (colours.line.withAlpha (0.95f));
    for (const auto& p : points.p)
        g.fillEllipse (juce::Rectangle<float> (8.0f, 8.0f).withCentre (p));
}

void AdsrRow::resized()
{
    const int w = getWidth(), h = getHeight();
    // The knob row is hidden in graph-only mode and in a compact row. Its bounds are emptied as
    // well.
    if (graphOnly || h < kCompactHeight)
    {
        knobRow.setVisible (false);
        knobRow.setBounds ({});
        return;
    }
    knobRow.setVisible (true);
    if (showGraph && h >= graphMinimum + 120)
    {
        const auto graph = graphArea();
        auto rest = getLocalBounds().withTop (juce::roundToInt (graph.getBottom()));
        // The 8 px gap is taken only when more than 8 px remain.
        if (rest.getHeight() > 8)
            rest.removeFromTop (8);
        rest = rest.reduced (8, 0);
        knobRow.setSpacing (6);
        knobRow.setBounds (rest.withHeight (juce::jmin (rest.getHeight(), kKnobRowHeight)));
    }
    else
    {
        // Without a graph the knobs run across the full height, with 8 px side margins.
        auto rest = juce::Rectangle<int> (8, 0, juce::jmax (0, w - 16), h);
        knobRow.setSpacing (1);
        knobRow.setBounds (rest.withHeight (juce::jmin (rest.getHeight(), kKnobRowHeight)));
    }
}

void AdsrRow::updateHover (juce::Point<float> position)
{
    // Hovering never finds a handle when no graph is drawn.
    const int handle = graphDrawn() ? handleAt (shown, graphArea(), position) : 0;
    if (handle == hoverHandle)
        return;
    hoverHandle = handle;
    setMouseCursor (handle != 0 ? vimbrel::widgets::dragCursor() : juce::MouseCursor::NormalCursor);
    repaintGraph();
}

void AdsrRow::mouseMove (const juce::MouseEvent& e) { updateHover (e.position); }
void AdsrRow::mouseEnter (const juce::MouseEvent& e) { updateHover (e.position); }

void AdsrRow::mouseExit (const juce::MouseEvent&)
{
    // During a drag the hover highlight stays, even after the pointer leaves the row.
    if (dragHandle != 0 || hoverHandle == 0)
        return;
    hoverHandle = 0;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaintGraph();
}

void AdsrRow::mouseDown (const juce::MouseEvent& e)
{
    // A second pointer pressing while a drag runs would nest the gestures: ignore it. Only the
    // first button drags a handle.
    if (dragHandle != 0 || ! graphDrawn() || ! vimbrel::widgets::isPrimaryPress (e))
        return;
    const int handle = handleAt (shown, graphArea(), e.position);
    if (handle == 0)
        return;
    dragHandle = hoverHandle = handle;
    dragStart = e.position;
    dragPointer.begin (e.position);
    // The start values come from what is shown. A negative shown value falls back to the parameter
    // itself.
    for (size_t i = 0; i < 4; ++i)
        startValues[i] = shown[i] >= 0.0f ? shown[i]
                                          : (parameters[i] != nullptr ? finiteNormalised (parameters[i]->getValue(), 0.0f) : 0.0f);
    const auto moved = movedBy (handle);
    // Gestures are opened only for the parameters this handle moves. gestureOpen records which
    // ones endDrag must close.
    for (size_t i = 0; i < 4; ++i)
        if (moved[i] && parameters[i] != nullptr)
        {
            gestures[i].begin (*parameters[i]);
            gestureOpen[i] = true;
        }
    setMouseCursor (vimbrel::widgets::dragCursor());
    repaintGraph();
}

void AdsrRow::mouseDrag (const juce::MouseEvent& e)
{
    if (dragHandle == 0)
        return;
    const auto pointer = dragPointer.follow (e);
    const float dx = (pointer.x - dragStart.x) * kStageShare / rangePixels;
    const float dy = (dragStart.y - pointer.y) / rangePixels;
    const auto values = dragValues (dragHandle, startValues, dx, dy);
    for (size_t i = 0; i < 4; ++i)
        if (gestureOpen[i] && gestures[i].isOpen() && parameters[i]->getValue() != values[i])
            parameters[i]->setValueNotifyingHost (values[i]);
}

void AdsrRow::mouseUp (const juce::MouseEvent& e)
{
    if (dragHandle == 0)
        return;
    endDrag();
    // Clearing hoverHandle makes updateHover recompute it. The highlight and cursor then match
    // where the button was released.
    hoverHandle = 0;
    updateHover (e.position);
    repaintGraph();
}

void AdsrRow::endDrag()
{
    if (dragHandle == 0)
        return;
    // dragHandle is cleared first, so a second endDrag (from mouseUp, the timer or the destructor)
    // returns early. std::exchange closes each open gesture exactly once.
    dragHandle = 0;
    for (size_t i = 0; i < 4; ++i)
        if (std::exchange (gestureOpen[i], false))
            gestures[i].end();
    repaintGraph();
}

// ---------------------------------------------------------------------------------------------
AdsrEnvelopeEditor::AdsrEnvelopeEditor (juce::AudioProcessorValueTreeState& state, const juce::StringArray& ids)
    : graph (state, ids), knobs (state, ids)
{
    // This copy draws only the graph, and the second AdsrRow below supplies the knobs.
    graph.setGraphOnly (true);
    // A press on the graph drags a handle; it leaves the keyboard focus where it was rather than
    // passing it on to the first knob.
    graph.setMouseClickGrabsKeyboardFocus (false);
    graph.setGraphHeightRange (graphMinimum, graphMaximum);
    knobs.setShowGraph (false);
    knobs.setLabels ({ "A", "D", "S", "R" });
    for (int i = 0; i < 4; ++i)
        knobs.knob (i).setValueFormatter (i == 2 ? ValueFormatter (formatEnvelopeLevel) : ValueFormatter (formatEnvelopeTime));
    addAndMakeVisible (graph);
    addAndMakeVisible (knobs);

    // The four envelopes are sources of their own: each offers itself where it is drawn.
    const auto group = ids.isEmpty() ? juce::String() : ids[0];
    // The number comes from the first id's prefix, for example "ampAttack" gives 9. Ids that match
    // none of the prefixes give 0, and no source handle is made.
    const int source = group.startsWith ("osc1Dcw") ? 6 : group.startsWith ("osc2Dcw") ? 7 : group.startsWith ("filter") ? 8 : group.startsWith ("amp") ? 9 : 0;
    if (source > 0)
    {
        sourceHandle = makeSourceHandle (state, source);
        addAndMakeVisible (*sourceHandle);
    }
}

AdsrEnvelopeEditor::~AdsrEnvelopeEditor() = default;

void AdsrEnvelopeEditor::setKnobLabels (const juce::StringArray& labels) { knobs.setLabels (labels); }

void AdsrEnvelopeEditor::setAccessory (juce::Component* component)
{
    // The old accessory is removed only when it differs from the new one and is still this
    // editor's child.
    if (auto* old = accessory.getComponent(); old != nullptr && old != component && old->getParentComponent() == this)
        removeChildComponent (old);
    accessory = component;
    if (component != nullptr)
        addAndMakeVisible (component);
    resized();
}

void AdsrEnvelopeEditor::setGraphHeightRange (int minimum, int maximum)
{
    graphMinimum = juce::jmax (0, minimum);
    graphMaximum = juce::jmax (graphMinimum, maximum);
    graph.setGraphHeightRange (graphMinimum, graphMaximum);
    resized();
}

void AdsrEnvelopeEditor::setColourVariant (int variant)
{
    graph.setColourVariant (variant);
    knobs.setColourVariant (variant);
}

void AdsrEnvelopeEditor::resized()
{
    auto rest = getLocalBounds();
    const int h = rest.getHeight();
    if (rest.getWidth() <= 0 || h <= 0)
        return;
    int graphHeight = graphMinimum;
    // For example, at h = 200 the room is 200 - 96 - 8 = 96. If that reaches the minimum, the
    // graph gets min(96, graphMaximum). Otherwise it keeps the minimum and the knobs get less
    // height.
    if (const int room = h - juce::jmin (h, kKnobRowHeight) - 8; room >= graphMinimum)
        graphHeight = juce::jmin (room, graphMaximum);
    graph.setBounds (rest.removeFromTop (juce::jmin (graphHeight, rest.getHeight())));
    if (sourceHandle != nullptr)
    {
        const auto g = graph.getBounds();
        // The source handle sits in the graph's top-right corner, at most 64 by 20 px.
        sourceHandle->setBounds (g.getRight() - juce::jmin (g.getWidth(), 64), g.getY(), juce::jmin (g.getWidth(), 64), juce::jmin (g.getHeight(), 20));
    }
    if (rest.getHeight() > 8)
        rest.removeFromTop (8);
    if (auto* extra = accessory.getComponent())
    {
        // The accessory gets a column at most 44 px wide on the left, centred at the knob row's
        // height, followed by the gap.
        auto column = rest.removeFromLeft (juce::jmin (rest.getWidth(), 44));
        extra->setBounds (column.withSizeKeepingCentre (column.getWidth(), juce::jmin (column.getHeight(), kKnobRowHeight)));
        rest.removeFromLeft (juce::jmin (gap, rest.getWidth()));
    }
    knobs.setBounds (rest);
}

// ---------------------------------------------------------------------------------------------
AmpEnvelopePanel::AmpEnvelopePanel (juce::AudioProcessorValueTreeState& state, SelvaneAudioProcessor& processor)
    : editor (state, { "ampAttack", "ampDecay", "ampSustain", "ampRelease" })
{
    applyHierarchyTier (*this, HierarchyTier::primary);
    addAndMakeVisible (title);
    addAndMakeVisible (editor);
    // Variant 1 is the display colour with a 12 % fill.
    editor.setColourVariant (1);
    editor.setKnobLabels ({ "A", "D", "S", "R" });
    const char* const ids[4] { "ampAttack", "ampDecay", "ampSustain", "ampRelease" };
    // Each of the four knobs is offered as a modulation target for its own parameter.
    for (int i = 0; i < 4; ++i)
        wireModulationTarget (editor.knob (i), processor, ids[i]);
}

AmpEnvelopePanel::~AmpEnvelopePanel() = default;

void AmpEnvelopePanel::resized()
{
    const int w = getWidth(), h = getHeight();
    if (w < 1 || h < 1)
        title.setBounds ({});
    else
        title.setBounds (20, juce::jmin (h, 8), juce::jmax (0, w - 40), juce::jmax (0, juce::jmin (22, h - 8)));
    // The editor starts below a title margin of at most 46 px. At h = 300 it is placed at y = 62
    // with a height of 222. At h = 60 the margin is 28 and the height is 0.
    const int m = juce::jmin (juce::jmax (0, h - 32), 46);
    editor.setBounds (16, 16 + m, juce::jmax (0, w - 32), juce::jmax (0, h - 32 - m));
}
} // namespace selvane::ui::widgets
