// Lays out the Matrix page's rows and slot inspector, counts its routes and follows the selected slot.
#include "ui/widgets/matrix/MatrixPage.h"

#include "processor/PluginProcessor.h"
#include "ui/matrix/DestinationNames.h"
#include "ui/matrix/ModulationRoutes.h"
#include "ui/matrix/ModulationSources.h"
#include "ui/matrix/ModulationTargetRegistry.h"
#include "ui/theme/HierarchyTier.h"
#include "ui/theme/Palette.h"
#include "ui/theme/TextStyles.h"

#include <cmath>

namespace selvane::ui::widgets
{
namespace
{
// Gaps between the columns: narrower left of the depth bar, which takes what they give.
constexpr int kGap = 8, kLeftGap = 6;
// The depth bar's room in a row of half the page: a track of 70 px beside its number (about
// 2.9 % a pixel over -100..+100 %), from narrower slot numbers and left gaps.
constexpr int kMinimumDepthWidth = 114;

// Builds the slot parameter IDs: 3 per slot plus 2 for each of its 8 targets gives 19, and eight
// slots give 152. The listener watches these IDs.
juce::StringArray matrixParameterIds()
{
    juce::StringArray ids;
    for (int n = 1; n <= 8; ++n)
    {
        ids.add ("mod" + juce::String (n) + "Source");
        ids.add ("matrix" + juce::String (n) + "Mode");
        ids.add ("matrix" + juce::String (n) + "Curve");
        for (int t = 1; t <= 8; ++t)
        {
            ids.add ("mod" + juce::String (n) + "Target" + juce::String (t) + "Dest");
            ids.add ("mod" + juce::String (n) + "Target" + juce::String (t) + "Depth");
        }
    }
    return ids;
}
} // namespace

std::array<juce::Rectangle<int>, MatrixPage::columnCount> MatrixPage::columnBounds (juce::Rectangle<int> row)
{
    std::array<juce::Rectangle<int>, columnCount> result;
    // 16 px of padding on each side. A row 32 px wide or narrower returns every column as zero
    // width.
    const int inner = juce::jmax (0, row.getWidth() - 32);
    auto rest = juce::Rectangle<int> (row.getX() + 16, row.getY(), inner, row.getHeight());
    // Every column starts as a zero-width rectangle at the left edge, so the early return below
    // still hands back valid rectangles.
    result.fill (rest.withWidth (0));
    if (inner == 0)
        return result;

    // Depth is 0 here because it gets whatever lies between the left and right groups.
    int widths[columnCount] = { 32, 96, 148, 0, 152, 88, 44 };
    // At the nominal widths a row of the page's half width leaves the depth bar too little room:
    // destination, mode and curve give up the same share of their width so that it keeps its
    // narrowest track (the source chip keeps its width, or its label would not fit).
    const int fixed = widths[slotNumber] + widths[source] + widths[clear] + 3 * kLeftGap + 3 * kGap + kMinimumDepthWidth;
    const int scalable = widths[destination] + widths[mode] + widths[curve];
    // When inner is at or below fixed, the nominal widths stay and the clamped takes below simply
    // run out of room.
    if (inner - fixed < scalable && inner > fixed)
        for (auto c : { destination, mode, curve })
            widths[c] = widths[c] * (inner - fixed) / scalable;

    // Each take is clamped to what remains, so a cramped row yields zero-width columns rather than
    // negative ones.
    const auto takeLeft = [&rest] (int w) { return rest.removeFromLeft (juce::jmin (w, rest.getWidth())); };
    const auto takeRight = [&rest] (int w) { return rest.removeFromRight (juce::jmin (w, rest.getWidth())); };
    result[slotNumber] = takeLeft (widths[slotNumber]);
    takeLeft (kLeftGap);
    result[source] = takeLeft (widths[source]);
    takeLeft (kLeftGap);
    result[destination] = takeLeft (widths[destination]);
    // The right-hand columns are cut from the right edge in the order clear, curve, mode. Depth
    // keeps the middle that is left after one more left gap.
    result[clear] = takeRight (widths[clear]);
    takeRight (kGap);
    result[curve] = takeRight (widths[curve]);
    takeRight (kGap);
    result[mode] = takeRight (widths[mode]);
    takeRight (kGap);
    takeLeft (kLeftGap);
    result[depth] = rest;
    return result;
}

juce::String MatrixPage::statusText (int active, int partial)
{
    // Zero active routes reads "0 ACTIVE ROUTES". The partial part is appended only when there are
    // partial routes.
    auto text = juce::String (active) + " ACTIVE ROUTE" + (active == 1 ? "" : "S");
    if (partial > 0)
        text << ", " << partial << " PARTIAL ROUTE" << (partial == 1 ? "" : "S");
    return text;
}

//==============================================================================
MatrixPage::MatrixPage (SelvaneAudioProcessor& p)
    : processor (p), registry (matrix::ModulationTargetRegistry::instanceFor (&p))
{
    auto& tree = processor.getParameterTree();
    getProperties().set ("selvaneHierarchyTier", "secondary");
    setFillColour (palette[token::bgSurface]);
    setBorderColour (palette[token::borderHair].withAlpha (0.54f));
    setBorderWidth (1.0f);
    setContentInset (0);

    header.setTitle ("Matrix");
    header.setSubtitle ("Route modulation to any highlighted destination");
    header.setStatus ("0 ACTIVE ROUTES");
    addAndMakeVisible (header);

    emptyState.setHeading ("No modulation routes");
    emptyState.setMessage ("Drag a source onto a highlighted control to create modulation.");
    emptyState.setActionText ("Show me");
    // onShowMe is checked when the button is pressed, so it may be assigned after construction.
    emptyState.onAction = [this] {
        if (onShowMe)
            onShowMe();
    };
    // Added hidden; refreshRouteCount decides whether the empty state or the inspector shows.
    addChildComponent (emptyState);

    for (int n = 1; n <= 8; ++n)
    {
        auto row = std::make_unique<RoutingRow> (tree, n);
        // Selection goes through the registry, which calls the slot-selected handler below and so
        // reaches selectSlot.
        row->onSelect = [this, n] { registry.setSelectedSlot (n); };
        row->onHover = [this] (int d) {
            // A destination below 1 means the hover has nothing to pulse.
            if (d < 1)
                return;
            registry.pulseDestination (d);
            if (registry.onRepaint)
                registry.onRepaint (d);
        };
        addAndMakeVisible (*row);
        rows[static_cast<size_t> (n - 1)] = std::move (row);
    }

    inspector = std::make_unique<MatrixSlotInspector> (tree);
    addChildComponent (*inspector);

    // Through the SafePointer, a handler call that arrives after the page is deleted does nothing.
    juce::Component::SafePointer<MatrixPage> safe (this);
    registry.setSlotSelectedHandler ([safe] (int slot) {
        if (safe != nullptr)
            safe->selectSlot (slot);
    });
    // Searches slots 1 to 8 and targets 1 to 8 in order, skipping slots without a source. It
    // selects the first target routed to destination d and returns true, or returns false when
    // none is found.
    registry.setRevealHandler ([safe] (int d) {
        if (safe == nullptr || d < 1)
            return false;
        auto& matrixTree = safe->processor.getParameterTree();
        for (int n = 1; n <= 8; ++n)
        {
            SlotParameters slot (matrixTree, n);
            if (slot.sourceIndex() < 1)
                continue;
            for (int t = 1; t <= 8; ++t)
                if (slot.destinationIndex (t) == d)
                {
                    safe->selectRoute (n, t);
                    return true;
                }
        }
        return false;
    });

    // One recount a delivery, however many of the 152 parameters changed.
    listener = vimbrel::widgets::AsyncParamListener::forComponentOnce (tree, matrixParameterIds(), *this,
                                                                   [] (MatrixPage& page) { page.refreshFromParameters(); });
    // The first count runs at once, so the header, empty state and inspector are right before any
    // parameter changes.
    refreshRouteCount();
}

MatrixPage::~MatrixPage()
{
    // The handlers are cleared before the page goes, so the registry keeps no callbacks into it.
    registry.setSlotSelectedHandler ({});
    registry.setRevealHandler ({});
    listener.reset();
}

void MatrixPage::refreshFromParameters() { refreshRouteCount(); }

void MatrixPage::selectSlot (int slot)
{
    // Out-of-range slots are clamped, so 0 becomes 1 and 9 becomes 8.
    slot = juce::jlimit (1, 8, slot);
    selectedSlot = slot;
    for (auto& row : rows)
        row->setSelected (row->getSlot() == slot);
    // setSlot resets the selected target to the slot's lead target, so it is called only on a real
    // change.
    if (inspector->getSlot() != slot)
        inspector->setSlot (slot);
}

void MatrixPage::selectRoute (int slot, int target)
{
    // The registry calls selectSlot only on a change; the target is set either way, after it.
    registry.setSelectedSlot (slot);
    selectSlot (slot);
    // This runs after selectSlot, so the requested target replaces the lead target that setSlot
    // may have just chosen.
    inspector->setSelectedTarget (target);
}

void MatrixPage::refreshRouteCount()
{
    // Every target counts: a slot routing one source to three destinations is three routes.
    int active = 0, partial = 0;
    auto& tree = processor.getParameterTree();
    for (int n = 1; n <= 8; ++n)
    {
        const auto counts = SlotParameters (tree, n).routeCounts();
        active += counts.complete;
        partial += counts.partial;
    }
    header.setStatus (statusText (active, partial));
    activeCount = active;
    partialCount = partial;
    // The empty state and the inspector are never visible together.
    emptyState.setVisible (active == 0 && partial == 0);
    inspector->setVisible (active > 0 || partial > 0);
    // The lines are refreshed even while the inspector is hidden, so they are current when it
    // reappears.
    inspector->refresh();
}

void MatrixPage::resized()
{
    if (inspector == nullptr) // the frame lays out while the constructor styles it
        return;
    auto area = getContentBounds();
    const auto take = [&area] (int h) { return area.removeFromTop (juce::jmin (h, area.getHeight())); };
    const auto gap = [&area, &take] (int h) {
        // A gap is taken only when strictly more than h px remain.
        if (area.getHeight() > h)
            take (h);
    };
    header.setBounds (take (44));
    gap (8);
    captionStrip = take (22);
    gap (8);
    auto block = take (376);
    // Two columns with 12 px between. The 376 px block minus three 8 px row gaps gives rows (376 -
    // 24) / 4 = 88 px tall.
    const int columnWidth = (block.getWidth() - 12) / 2;
    const auto left = block.withWidth (columnWidth);
    const auto right = block.withLeft (left.getRight() + 12);
    const int rowHeight = juce::jmax (0, (block.getHeight() - 24) / 4);
    for (int column = 0; column < 2; ++column)
    {
        auto c = column == 0 ? left : right;
        for (int i = 0; i < 4; ++i)
        {
            // The fourth row takes whatever is left of its column.
            auto bounds = i < 3 ? c.removeFromTop (juce::jmin (rowHeight, c.getHeight())) : c;
            // Rows are placed column by column: slots 1 to 4 on the left, 5 to 8 on the right.
            rows[static_cast<size_t> (column * 4 + i)]->setBounds (bounds);
            if (i < 3)
                c.removeFromTop (juce::jmin (8, c.getHeight()));
        }
    }
    area.removeFromTop (juce::jmin (16, area.getHeight()));
    emptyState.setBounds (area);
    // The empty state and the inspector share the space under the rows; only one of them is
    // visible.
    inspector->setBounds (area);
}

void MatrixPage::paint (juce::Graphics& g)
{
    // The caption strip is empty until the first resized().
    if (captionStrip.isEmpty())
        return;
    // The strip is halved with the same 12 px gap as the rows, so each caption sits over its
    // column in columnBounds.
    const int half = (captionStrip.getWidth() - 12) / 2;
    const auto colour = palette[token::textTertiary];
    for (auto strip : { captionStrip.withWidth (half), captionStrip.withLeft (captionStrip.getX() + half + 12) })
    {
        const auto c = columnBounds (strip);
        // The clear column has no caption.
        drawStyledText (g, 14, "SLOT", c[slotNumber], colour, juce::Justification::centredLeft);
        drawStyledText (g, 14, "SOURCE", c[source], colour, juce::Justification::centredLeft);
        drawStyledText (g, 14, "DESTINATION", c[destination], colour, juce::Justification::centredLeft);
        drawStyledText (g, 14, "DEPTH", c[depth], colour, juce::Justification::centredLeft);
        drawStyledText (g, 14, "MODE", c[mode], colour, juce::Justification::centred);
        drawStyledText (g, 14, "CURVE", c[curve], colour, juce::Justification::centred);
    }
}

//==============================================================================
MatrixSlotInspector::MatrixSlotInspector (juce::AudioProcessorValueTreeState& state) : tree (state)
{
    for (int t = 1; t <= 8; ++t)
    {
        auto line = std::make_unique<SlotTargetLine> (tree, t);
        line->onSelect = [this, t] { setSelectedTarget (t); };
        addAndMakeVisible (*line);
        lines[static_cast<size_t> (t - 1)] = std::move (line);
    }
    // Starts on slot 1 with that slot's lead target highlighted.
    selectedTarget = SlotParameters (tree, slot).leadTarget();
    lines[static_cast<size_t> (selectedTarget - 1)]->setSelected (true);
}

MatrixSlotInspector::~MatrixSlotInspector() = default;

void MatrixSlotInspector::setSlot (int n)
{
    n = juce::jlimit (1, 8, n);
    // Returns early only when the slot is unchanged and the lines already show it; otherwise every
    // line is re-pointed.
    if (n == slot && lines[0]->getSlot() == n)
        return;
    slot = n;
    for (auto& line : lines)
        line->setSlot (slot);
    // Each slot change moves the selection to the new slot's lead target.
    setSelectedTarget (SlotParameters (tree, slot).leadTarget());
    repaint();
}

void MatrixSlotInspector::setSelectedTarget (int t)
{
    selectedTarget = juce::jlimit (1, 8, t);
    for (auto& line : lines)
        line->setSelected (line->getTarget() == selectedTarget);
    repaint();
}

void MatrixSlotInspector::refresh()
{
    for (auto& line : lines)
        line->refresh();
    repaint();
}

MatrixSlotInspector::Texts MatrixSlotInspector::texts() const
{
    // Falls back to the given text when the parameter is missing or is not a choice.
    const auto choiceText = [this] (const juce::String& id, const juce::String& fallback) {
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (id)))
            return choice->getCurrentChoiceName().toUpperCase();
        return fallback;
    };
    const auto n = juce::String (slot);
    const SlotParameters parameters (tree, slot);
    Texts t;
    // For example, slot 3 with target 5 selected reads "SLOT 03 - TARGET 5".
    t.title = "SLOT " + juce::String::formatted ("%02d", slot) + " - TARGET " + juce::String (selectedTarget);
    const bool used = parameters.sourceIndex() > 0;
    const int d = parameters.destinationIndex (selectedTarget);
    const float depth = parameters.depth (selectedTarget);
    // A depth within 0.0001 of zero counts as silent.
    const bool audible = std::abs (depth) > 0.0001f;
    // A free target beside the slot's routes is just free; the slot is incomplete only when
    // nothing in it routes yet.
    const bool holds = d > 0 || audible;
    const bool slotHoldsOthers = parameters.routedTargets() > 0 || parameters.routeCounts().complete > 0;
    // State is 2 when the slot has a source and this target has both a destination and an audible
    // depth. It is 1 when the target has only part of that, or when the slot has a source but
    // nothing else routed. Example: source set, this target empty, another target routed gives 0,
    // which shows as "FREE TARGET".
    t.state = used && d > 0 && audible ? 2 : holds || (used && ! slotHoldsOthers) ? 1 : 0;
    if (t.state == 2)
    {
        t.route = choiceText ("mod" + n + "Source", "OFF") + " -> " + matrix::destinationName (d);
        t.depth = vimbrel::widgets::BipolarBar::readoutText (depth);
        t.mode = choiceText ("matrix" + n + "Mode", "+");
        t.curve = choiceText ("matrix" + n + "Curve", "LIN");
    }
    else
    {
        // State 0 with nothing routed anywhere in the slot reads "NO ROUTE SELECTED".
        t.route = t.state == 1 ? "INCOMPLETE ROUTE" : slotHoldsOthers ? "FREE TARGET" : "NO ROUTE SELECTED";
        t.depth = t.mode = t.curve = "--";
    }
    return t;
}

void MatrixSlotInspector::resized()
{
    auto box = getLocalBounds().reduced (12);
    // Reserves 30 px at the top for the title line that paint draws there.
    box.removeFromTop (juce::jmin (30, box.getHeight()));
    const int columnWidth = (box.getWidth() - 12) / 2;
    // Line height is capped at 38 px with 4 px between rows. Targets 1 to 4 go in the left column,
    // 5 to 8 in the right.
    const int lineHeight = juce::jmin (38, juce::jmax (0, (box.getHeight() - 12) / 4));
    for (int t = 1; t <= 8; ++t)
    {
        const int column = (t - 1) / 4, row = (t - 1) % 4;
        lines[static_cast<size_t> (t - 1)]->setBounds (box.getX() + column * (columnWidth + 12), box.getY() + row * (lineHeight + 4),
                                                      columnWidth, lineHeight);
    }
}

void MatrixSlotInspector::paint (juce::Graphics& g)
{
    vimbrel::widgets::paintFrame (g, getLocalBounds(), palette[token::bgSurface].withAlpha (0.72f),
                                  palette[token::borderHair].withAlpha (0.72f), 2.0f, 1.0f);

    const auto t = texts();
    auto line = getLocalBounds().reduced (12).removeFromTop (24);
    const auto take = [&line] (int w) { return line.removeFromLeft (juce::jmin (w, line.getWidth())); };
    drawStyledText (g, 14, t.title, take (150), palette[token::textTertiary], juce::Justification::centredLeft);
    // The dot takes the source's colour only for a complete route; otherwise it is drawn as
    // disabled.
    const auto dotColour = t.state == 2 ? matrix::modulationSourceColour (SlotParameters (tree, slot).sourceIndex())
                                        : palette[token::textDisabled];
    g.setColour (dotColour);
    g.fillEllipse (take (8).withSizeKeepingCentre (8, 8).toFloat());
    take (8);

    // Three 96 px cells with 8 px gaps make the 312 px field block on the right. The route text
    // gets what is left in the middle.
    auto fields = line.removeFromRight (juce::jmin (3 * 104, line.getWidth()));
    const auto routeColour = t.state == 2 ? palette[token::textPrimary] : t.state == 1 ? palette[token::textSecondary] : palette[token::textDisabled];
    drawStyledText (g, 2, t.route, line, routeColour, juce::Justification::centredLeft);
    const std::pair<const char*, juce::String> cells[] = { { "DEPTH", t.depth }, { "MODE", t.mode }, { "CURVE", t.curve } };
    for (const auto& [caption, value] : cells)
    {
        auto cell = fields.removeFromLeft (juce::jmin (96, fields.getWidth()));
        fields.removeFromLeft (juce::jmin (8, fields.getWidth()));
        // Each cell gives its caption 44 px and its value the remaining 52 px.
        drawStyledText (g, 14, caption, cell.removeFromLeft (juce::jmin (44, cell.getWidth())), palette[token::textTertiary],
                        juce::Justification::centredLeft);
        drawStyledText (g, 6, value, cell, palette[token::textSecondary], juce::Justification::centredLeft);
    }
}
} // namespace selvane::ui::widgets
