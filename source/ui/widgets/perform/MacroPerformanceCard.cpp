// A macro's playing card (name, dice, value ring, target bars) and its assignment inspector.
#include "ui/widgets/perform/MacroPerformanceCard.h"

#include "processor/PluginProcessor.h"
#include "ui/matrix/DestinationNames.h"
#include "ui/shell/StatusFooter.h"
#include "ui/theme/Icons.h"
#include "ui/theme/ThemeApplication.h"
#include "ui/theme/TextStyles.h"
#include "vimbrel/widgets/FloatCompare.h"
#include "vimbrel/widgets/FocusRing.h"
#include "vimbrel/widgets/InlineValueEditor.h"
#include "vimbrel/widgets/PrimaryButton.h"
#include "vimbrel/widgets/ValueEntry.h"

#include <cmath>

namespace selvane::ui::widgets
{
namespace
{
// The card's content sits 16 px inside its edges. The body starts 26 px below the inner top, under
// the 22 px header. Target rows repeat every 26 px but are 22 px tall, which leaves a 4 px gap
// between rows.
constexpr int kInset = 16, kCardHeaderHeight = 22, kBodyOffset = 26, kRowPitch = 26, kRowHeight = 22;
// The depth percentage takes the right-most 44 px of a target row. One-line rows draw their 44 px
// bar just left of that text.
constexpr int kTextColumn = 44, kBarWidth = 44;
// Rows at least this tall put the bar under the name (the short cards beside the target editor
// have 18 px rows, the full cards 22).
constexpr int kTwoLineRowHeight = 16;
// A vertical drag of 210 px sweeps the whole 0..1 value. For example, dragging 105 px upwards adds
// 0.5.
constexpr double kValuePixels = 210.0;
// A horizontal drag of 120 px changes a depth by 1.0, so crossing the full -1..+1 range takes 240
// px.
constexpr double kDepthPixels = 120.0;
// At most four assigned targets get a row. Further assigned slots are skipped by paint and by
// every hit test, since all of them stop counting at this limit.
constexpr int kShownTargetRows = 4;
} // namespace

// The index is clamped to 0..3, so 7 becomes 3. parameters and diceButton read macroIndex, so the
// class must declare it before them, because members initialise in declaration order.
MacroPerformanceCard::MacroPerformanceCard (SelvaneAudioProcessor& p, int index)
    : processor (p),
      macroIndex (juce::jlimit (0, 3, index)),
      parameters (p.getParameterTree(), macroIndex),
      diceButton ("Randomize macro value " + juce::String (macroIndex + 1), icons::iconPainter (icons::dice, 14))
{
    // Label::setEditable: editing opens on a single or a double click, and losing focus keeps what
    // was typed rather than discarding it.
    nameField.setEditable (true, true, false);
    nameField.setJustificationType (juce::Justification::centred);
    // When embedded typeface 2 is missing, the default font in bold at the same 11 px height is
    // used instead.
    auto face = embeddedTypeface (2);
    auto font = face != nullptr ? juce::Font (face).withHeight (11.0f) : juce::Font (11.0f, juce::Font::bold);
    font.setExtraKerningFactor (0.08f);
    nameField.setFont (font);
    styleMacroNameField (nameField, true, nameFieldColours);
    nameField.setTooltip ("Macro name");
    nameField.setTitle ("Macro " + juce::String (macroIndex + 1) + " name");
    // Every keystroke stores the trimmed text as the macro's name. The processor's name write
    // count then changes, and the next refreshFromProcessor reads the name back.
    nameField.onTextChange = [this] { processor.setPerformMacroName (macroIndex, nameField.getText().trim()); };
    addAndMakeVisible (nameField);

    diceButton.setTitle ("Randomize macro " + juce::String (macroIndex + 1) + " value");
    diceButton.setTooltip ("Randomize this macro's main value. Target amounts are changed by dragging their bars.");
    diceButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // The dice uses the current variationAmount, which setVariationAmount keeps within 0..1.
    diceButton.onClick = [this] { processor.randomisePerformMacro (macroIndex, variationAmount); };
    addAndMakeVisible (diceButton);
    // Created here rather than in the initialiser list. resized dereferences it, so it must exist
    // before the first layout.
    sourceHandle = makeSourceHandle (processor.getParameterTree(), 13 + macroIndex);
    addAndMakeVisible (*sourceHandle);
    // The header reads left to right (name, source handle, dice) whatever their heights.
    vimbrel::widgets::focus_order::setReadingGroup (*this, true);

    // Takes keyboard focus so that paint can draw the focus ring around the card.
    setWantsKeyboardFocus (true);
    shownValue = -1.0f; // so that the first read counts as a change
    // From now on targetsWatch.changed() reports whether the engine's parameter source may have
    // moved any target. refreshFromProcessor relies on it to skip comparing targets.
    targetsWatch.follow (processor.getEngine().getParameterSource());
    // Fills the name, value and targets before the first paint.
    refreshFromProcessor();
}

// Closes any host gesture a drag still holds open, so none is left unbalanced.
MacroPerformanceCard::~MacroPerformanceCard() { endDrags(); }

void MacroPerformanceCard::setVariationAmount (float amount)
{
    // Non-finite input falls back to 0.3, and anything else is held to 0..1. So 1.5 gives 1.0 and
    // NaN gives 0.3.
    variationAmount = std::isfinite (amount) ? juce::jlimit (0.0f, 1.0f, amount) : 0.3f;
}

juce::String MacroPerformanceCard::targetDepthParameterId (int slot) const
{
    return macroTargetParameterId (macroIndex, slot, "Depth");
}

juce::RangedAudioParameter* MacroPerformanceCard::macroValueParameter() const
{
    // The ID is built from the one-based index, so macro 0 reads "macro1Value". The result may be
    // null, and mouseDown only opens a value gesture when it is not.
    return processor.getParameterTree().getParameter ("macro" + juce::String (macroIndex + 1) + "Value");
}

juce::RangedAudioParameter* MacroPerformanceCard::depthParameter (int slot) const
{
    // An out-of-range slot yields null. mouseDown and setTargetDepth treat null as having no
    // parameter to write.
    return slot >= 0 && slot < kMacroTargetsPerMacro ? parameters.depths[(size_t) slot] : nullptr;
}

juce::String MacroPerformanceCard::getShownDestination (int slot) const
{
    // The slot is clamped, so -1 reads slot 0 and 9 reads the last slot. An unassigned target
    // shows as an empty string.
    const auto& target = targets[(size_t) juce::jlimit (0, kMacroTargetsPerMacro - 1, slot)];
    return target.assigned ? matrix::destinationName (target.destinationIndex) : juce::String();
}

// Polled repeatedly. It repaints only when the name, the value or a target differs from what was
// last shown, so an idle card costs a few comparisons.
void MacroPerformanceCard::refreshFromProcessor()
{
    // The count is read before the name, so a write racing the read is read again next time.
    if (const auto writes = processor.getMacroNameWriteCount(); ! nameRead || writes != nameWritesSeen)
    {
        nameWritesSeen = writes;
        // nameRead forces the very first call to read the name, even when the write count happens
        // to equal the initial nameWritesSeen.
        nameRead = true;
        storedName = processor.getPerformMacroName (macroIndex);
    }
    const auto& name = storedName;
    // finiteOr turns a non-finite value into a finite one, so the comparisons and the ring never
    // see NaN.
    const float value = vimbrel::finiteOr (processor.getPerformMacroValue (macroIndex));

    // Every poll, and not only on a change: the field may have been left showing what was typed,
    // or the theme may have changed. The shown text is worked out again only for a new name.
    styleMacroNameField (nameField, true, nameFieldColours);
    // An empty nameText forces the first computation, even when the stored name equals
    // nameShownFrom's initial value.
    if (name != nameShownFrom || nameText.isEmpty())
    {
        nameShownFrom = name;
        const auto shown = macroNameForDisplay (name);
        // A name that displays as empty falls back to "M" plus the one-based index, for example
        // "M3".
        nameText = shown.isEmpty() ? "M" + juce::String (macroIndex + 1) : shown;
    }
    // Leaves the field alone while the user is typing in it.
    showTextUnlessEditing (nameField, nameText);

    // A target's name follows from its destination: the numbers are compared, and the targets
    // read whole only when one moved (or was never read: its slot is still 0).
    bool same = name == shownName && vimbrel::approximatelyEqual (value, shownValue);
    // changed() is called on every poll, not only when the name and value match, so a move is
    // reported once and then consumed.
    const bool targetsMayHaveMoved = targetsWatch.changed();
    // The targets are compared only when the name and value are unchanged and the watch reports a
    // possible move. Otherwise the card either returns at once or rereads everything below.
    for (int t = 0; same && targetsMayHaveMoved && t < kMacroTargetsPerMacro; ++t)
        same = targets[(size_t) t].slot == t + 1 && parameters.destinationIndex (t) == targets[(size_t) t].destinationIndex
               && vimbrel::approximatelyEqual (parameters.depth (t), targets[(size_t) t].depth);
    if (same)
        return;
    shownName = name;
    shownValue = value;
    // Any difference rereads all target slots, not only the one that moved.
    for (int t = 0; t < kMacroTargetsPerMacro; ++t)
        targets[(size_t) t] = parameters.read (t);
    repaint();
}

//==============================================================================
juce::Rectangle<int> MacroPerformanceCard::innerArea() const
{
    const auto b = getLocalBounds();
    // Each size is clamped at zero. A card 20 px wide gets an inner width of 0, not -12.
    return { b.getX() + kInset, b.getY() + kInset, juce::jmax (0, b.getWidth() - 2 * kInset), juce::jmax (0, b.getHeight() - 2 * kInset) };
}

juce::Rectangle<int> MacroPerformanceCard::bodyArea() const
{
    const auto inner = innerArea();
    // The body is what lies below the 26 px header band. An inner area shorter than that leaves an
    // empty body.
    return inner.withTrimmedTop (juce::jmin (kBodyOffset, inner.getHeight()));
}

int MacroPerformanceCard::ringColumnWidth() const
{
    const int w = innerArea().getWidth();
    // The ring column is two fifths of the inner width, held to 112..148 px and never wider than
    // the inner area. Width 300 gives 120, and width 100 gives 100.
    return juce::jmin (juce::jmin (juce::jmax (w * 2 / 5, 112), 148), w);
}

juce::Rectangle<int> MacroPerformanceCard::ringBounds() const
{
    const auto body = bodyArea();
    const int c = ringColumnWidth();
    // The ring side is first held to 104..124 px, then the next line shrinks it to fit. With a
    // body 90 px tall and a 120 px column, 104 becomes 90.
    int s = juce::jlimit (104, 124, juce::jmin (body.getHeight(), c));
    s = juce::jmin (s, body.getHeight(), c);
    return body.withWidth (c).withSizeKeepingCentre (s, s);
}

juce::Rectangle<int> MacroPerformanceCard::targetsArea() const
{
    const auto inner = innerArea();
    const auto body = bodyArea();
    // Targets begin 16 px right of the ring column. The offset is capped at the inner width, so a
    // narrow card gives an empty area rather than one past the edge.
    const int left = inner.getX() + juce::jmin (inner.getWidth(), ringColumnWidth() + 16);
    return { left, body.getY(), inner.getRight() - left, body.getHeight() };
}

int MacroPerformanceCard::shownTargetCount() const
{
    int n = 0;
    for (const auto& t : targets)
        n += t.assigned ? 1 : 0;
    // Counts assigned slots, capped at the four rows that can be shown.
    return juce::jmin (n, kShownTargetRows);
}

juce::Rectangle<int> MacroPerformanceCard::targetRowBounds (int row) const
{
    const auto area = targetsArea();
    // At least one row, so the pitch division below never divides by zero when nothing is
    // assigned.
    const int rows = juce::jmax (shownTargetCount(), 1);
    // The block is rows times 26 minus the trailing 4 px gap, so 3 rows need 74 px. It is capped
    // at the area height and centred vertically.
    const int b = juce::jmin (area.getHeight(), rows * kRowPitch - 4);
    const auto block = area.withSizeKeepingCentre (area.getWidth(), b);
    // A block shorter than the rows need (the short cards beside the target editor) is shared
    // evenly: cut off at the bottom, the last row would lose its depth bar and crowd its text.
    const int pitch = juce::jmin (kRowPitch, (b + 4) / rows);
    const int offset = juce::jmin (b, pitch * row);
    return { block.getX(), block.getY() + offset, block.getWidth(),
             juce::jmax (0, juce::jmin (b - pitch * row, pitch - 4, kRowHeight)) };
}

MacroPerformanceCard::TargetRowParts MacroPerformanceCard::targetRowParts (juce::Rectangle<int> row)
{
    TargetRowParts parts;
    auto rest = row;
    // The depth text always takes the right 44 px, or the whole row if it is narrower.
    parts.depth = rest.removeFromRight (juce::jmin (kTextColumn, rest.getWidth()));
    if (row.getHeight() >= kTwoLineRowHeight)
    {
        // The bar's height is the row height less 14, held to 3..7 px. A 22 px row gives 7, and an
        // 18 px row gives 4.
        const int barHeight = juce::jlimit (3, 7, row.getHeight() - 14);
        parts.bar = rest.withTop (rest.getBottom() - barHeight);
        // The name sits above the bar with a 1 px gap. The depth text is cut to the name's height
        // so the two share a baseline.
        parts.name = rest.withBottom (parts.bar.getY() - 1);
        parts.depth = parts.depth.withHeight (parts.name.getHeight());
        return parts;
    }
    const int x = row.getRight() - kTextColumn - kBarWidth;
    // One-line rows put a 44 px bar just left of the depth text. Its height is the row height less
    // 10, or zero for rows under 11 px.
    parts.bar = { x, row.getY() + 5, kBarWidth, row.getHeight() < 11 ? 0 : row.getHeight() - 10 };
    // The name stops 4 px before the bar, and its right edge never falls left of its own start.
    parts.name = rest.withRight (juce::jmax (rest.getX(), x - 4));
    return parts;
}

int MacroPerformanceCard::targetIndexAt (juce::Point<int> point) const
{
    int row = 0;
    // Rows are counted over assigned slots in the same order paint uses, so a row maps back to the
    // slot drawn in it.
    for (int slot = 0; slot < kMacroTargetsPerMacro && row < kShownTargetRows; ++slot)
    {
        if (! targets[(size_t) slot].assigned)
            continue;
        const auto bar = barBounds (targetRowBounds (row++));
        // The hit area reaches 3 px beyond the bar on each side and 5 px above and below, so thin
        // bars are easy to grab.
        if (bar.expanded (3, 5).contains (point))
            return slot;
    }
    return -1;
}

juce::String MacroPerformanceCard::depthText (float depth)
{
    const int p = juce::roundToInt (vimbrel::finiteOr (depth) * 100.0f);
    // A depth of 0.004 rounds to "0%", 0.25 reads "+25%" and -0.5 reads "-50%".
    return p == 0 ? juce::String ("0%") : (p > 0 ? "+" : "") + juce::String (p) + "%";
}

void MacroPerformanceCard::resized()
{
    const auto inner = innerArea();
    auto header = inner.withHeight (juce::jmin (kCardHeaderHeight, inner.getHeight()));
    // The header is cut from the right: the dice, a 4 px gap, the source handle, another gap, and
    // then 22 px off the left. Every cut is clamped to the width left, so a narrow card yields
    // zero-width pieces.
    const auto dice = header.removeFromRight (juce::jmin (22, header.getWidth()));
    diceButton.setBounds (dice.withSizeKeepingCentre (dice.getWidth(), juce::jmin (22, dice.getHeight())));
    header.removeFromRight (juce::jmin (4, header.getWidth()));
    sourceHandle->setBounds (header.removeFromRight (juce::jmin (58, header.getWidth())).withSizeKeepingCentre (juce::jmin (58, header.getWidth()), juce::jmin (20, header.getHeight())));
    header.removeFromRight (juce::jmin (4, header.getWidth()));
    header.removeFromLeft (juce::jmin (22, header.getWidth()));
    nameField.setBounds (header);
}

//==============================================================================
void MacroPerformanceCard::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto colour = macroColour (macroIndex);
    const bool any = shownTargetCount() > 0;

    g.setColour (palette[token::bgSurface]);
    g.fillRoundedRectangle (bounds, 2.0f);
    const bool lit = hovered || draggingValue;
    // The outline takes the macro colour while hovered or while the value is dragged. It is drawn
    // 1.5 px thick during a value drag.
    g.setColour (lit ? colour.withAlpha (0.84f) : palette[token::borderHair].withAlpha (0.86f));
    g.drawRoundedRectangle (bounds.getX() + 0.5f, bounds.getY() + 0.5f, juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                            juce::jmax (0.0f, bounds.getHeight() - 1.0f), 2.0f, draggingValue ? 1.5f : 1.0f);
    // The accent stripe, like the ring's value arc below, dims when the macro has no shown
    // targets.
    g.setColour (colour.withAlpha (any ? 0.9f : 0.35f));
    g.fillRoundedRectangle (bounds.getX() + 12.0f, bounds.getY() + 12.0f, 32.0f, 3.0f, 1.5f);

    const auto ring = ringBounds();
    MacroRingStyle style;
    style.discColour = palette[token::bgSurface2];
    style.trackColour = palette[token::borderHair].withAlpha (0.72f);
    style.valueColour = colour.withAlpha (any ? 0.92f : 0.36f);
    style.activeTrackAlpha = 0.24f;
    style.inset = 4.0f;
    style.discGrowth = 4.0f;
    style.trackThickness = 3.0f;
    style.valueThickness = 4.0f;
    style.threshold = 0.0001f;
    if (! ring.isEmpty())
        paintMacroRing (g, ring.toFloat(), juce::jlimit (0.0f, 1.0f, shownValue), style);
    // The number is clamped, so the -1 set by the constructor shows as 0% if it is ever painted.
    drawStyledText (g, 13, juce::String (juce::roundToInt (juce::jlimit (0.0f, 1.0f, shownValue) * 100.0f)) + "%", ring,
                    palette[any ? token::textPrimary : token::textDisabled], juce::Justification::centred);

    const auto font = fontForTextStyle (13);
    int row = 0;
    for (int slot = 0; slot < kMacroTargetsPerMacro && row < kShownTargetRows; ++slot)
    {
        const auto& target = targets[(size_t) slot];
        if (! target.assigned)
            continue;
        const auto parts = targetRowParts (targetRowBounds (row++));
        const float depth = juce::jlimit (-1.0f, 1.0f, target.depth);
        g.setFont (font);
        g.setColour (legibleOn (colour, palette[token::bgSurface]));
        g.drawText (depthText (depth), parts.depth, juce::Justification::centredRight, true);

        const auto bar = parts.bar;
        g.setColour (palette[token::textTertiary].withAlpha (0.28f));
        g.fillRoundedRectangle (bar.toFloat(), 2.0f);
        const int centreX = bar.getX() + bar.getWidth() / 2;
        // The fill grows from the bar's centre: rightwards for a positive depth, leftwards for a
        // negative one. On a 44 px bar, a depth of -0.5 fills the 11 px left of the centre.
        const int length = juce::roundToInt ((float) bar.getWidth() * 0.5f * std::abs (depth));
        const auto fill = depth >= 0.0f ? juce::Rectangle<int> (centreX, bar.getY(), length, bar.getHeight())
                                        : juce::Rectangle<int> (centreX - length, bar.getY(), length, bar.getHeight());
        g.setColour (colour.withAlpha (0.86f));
        g.fillRoundedRectangle (fill.toFloat(), 2.0f);
        g.setColour (palette[token::borderHair].withAlpha (0.6f));
        g.drawVerticalLine (centreX, (float) bar.getY(), (float) bar.getBottom());
        // The target being dragged gets an outline around its bar.
        if (slot == draggedTarget)
        {
            g.setColour (colour.withAlpha (0.82f));
            g.drawRoundedRectangle (bar.toFloat().expanded (2.0f, 3.0f), 3.0f, 1.0f);
        }
        g.setFont (font);
        g.setColour (palette[token::textSecondary]);
        g.drawFittedText (getShownDestination (slot), parts.name, juce::Justification::centredLeft, 1, kNameSqueeze);
    }
    // No row was drawn, which means no slot is assigned.
    if (row == 0)
        drawStyledText (g, 5, "NO TARGETS", targetsArea(), palette[token::textDisabled], juce::Justification::centred);

    vimbrel::widgets::drawFocusRingIfFocused (g, getLocalBounds().toFloat(), *this, vimbrel::widgets::focus_ring::rounded, 2.0f);
}

//==============================================================================
juce::MouseCursor MacroPerformanceCard::getMouseCursor()
{
    const auto position = getMouseXYRelative();
    // Bars are tested before the ring zone, so a bar wins wherever the two overlap.
    if (targetIndexAt (position) >= 0)
        return juce::MouseCursor::LeftRightResizeCursor;
    if (ringZone().contains (position))
        return juce::MouseCursor::UpDownResizeCursor;
    return juce::MouseCursor::NormalCursor;
}

void MacroPerformanceCard::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void MacroPerformanceCard::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void MacroPerformanceCard::mouseDown (const juce::MouseEvent& e)
{
    // A second pointer pressing while a drag runs would begin a gesture over the open one. The
    // card has no menu: only the first button drags.
    if (draggingValue || draggedTarget >= 0 || ! vimbrel::widgets::isPrimaryPress (e))
        return;
    const auto position = e.getPosition();
    if (const int slot = targetIndexAt (position); slot >= 0)
    {
        draggedTarget = slot;
        draggingPointer = e.source.getIndex();
        // The start depth and start x are kept so the drag adds to the depth the target had,
        // rather than jumping to the pointer.
        targetDragStartDepth = targets[(size_t) slot].depth;
        targetDragStartX = position.x;
        dragPointer.begin (e.position);
        // The gesture opens only when the parameter exists. depthGestureOpen then gates each write
        // in mouseDrag.
        if (auto* depth = depthParameter (slot))
        {
            depthGestureOpen = true;
            depthGesture.begin (*depth);
        }
        repaint();
    }
    else if (ringZone().contains (position))
    {
        valueDragStartValue = shownValue;
        valueDragStartY = position.y;
        dragPointer.begin (e.position);
        draggingValue = true;
        draggingPointer = e.source.getIndex();
        if (auto* value = macroValueParameter())
            valueGesture.begin (*value);
        // Writes the current value with the same third argument as every drag step and the
        // release, so the press, the steps and the release form one run.
        processor.setPerformMacroValue (macroIndex, shownValue, 1);
        repaint();
    }
}

void MacroPerformanceCard::mouseDrag (const juce::MouseEvent& e)
{
    // Only the pointer that started the drag moves it or ends it.
    if (e.source.getIndex() != draggingPointer)
        return;
    // A host's program change under the drag ended its gesture: the drag is over, and the card
    // shows the sound the host chose.
    if (valueGesture.isOutrun() || depthGesture.isOutrun())
    {
        endDrags();
        refreshFromProcessor();
        repaint();
        return;
    }
    // Shift slows the drag to a tenth from wherever it is.
    const auto pointer = dragPointer.follow (e);
    if (draggedTarget >= 0)
    {
        // For example, a start depth of 0.2 with the pointer 60 px to the right gives 0.2 + 60/120
        // = 0.7. The result is held to -1..+1.
        const float d = juce::jlimit (-1.0f, 1.0f, (float) ((pointer.x - targetDragStartX) / kDepthPixels) + targetDragStartDepth);
        if (auto* depth = depthParameter (draggedTarget); depth != nullptr && depthGestureOpen)
            depth->setValueNotifyingHost (depth->convertTo0to1 (d));
        // The local copy updates at once, so the bar follows the pointer before the next poll.
        targets[(size_t) draggedTarget].depth = d;
        repaint();
    }
    else if (draggingValue)
    {
        // Moving up increases the value. A start of 0.5 moved 42 px up gives 0.5 + 42/210 = 0.7,
        // held to 0..1.
        const float v = juce::jlimit (0.0f, 1.0f, (float) ((valueDragStartY - pointer.y) / kValuePixels) + valueDragStartValue);
        shownValue = v;
        processor.setPerformMacroValue (macroIndex, v, 1);
        repaint();
    }
}

void MacroPerformanceCard::mouseUp (const juce::MouseEvent& e)
{
    if (e.source.getIndex() != draggingPointer)
        return;
    // Read before endDrags, which resets draggedTarget to -1.
    const bool wasTarget = draggedTarget >= 0;
    endDrags();
    if (wasTarget)
        refreshFromProcessor();
    repaint();
}

void MacroPerformanceCard::endDrags()
{
    // When no drag is open this only resets draggingPointer, which lets the destructor call it
    // unconditionally.
    if (draggedTarget >= 0)
    {
        depthGesture.end();
        depthGestureOpen = false;
        draggedTarget = -1;
    }
    if (draggingValue)
    {
        draggingValue = false;
        if (! valueGesture.isOutrun())
            processor.setPerformMacroValue (macroIndex, shownValue, 1);
        valueGesture.end();
    }
    draggingPointer = -1;
}

int MacroPerformanceCard::depthTextIndexAt (juce::Point<int> point) const
{
    int row = 0;
    for (int slot = 0; slot < kMacroTargetsPerMacro && row < kShownTargetRows; ++slot)
        if (targets[(size_t) slot].assigned && targetRowParts (targetRowBounds (row++)).depth.contains (point))
            return slot;
    return -1;
}

void MacroPerformanceCard::setTargetDepth (int slot, float depth)
{
    auto* parameter = depthParameter (slot);
    if (parameter == nullptr || ! std::isfinite (depth))
        return;
    const float d = juce::jlimit (-1.0f, 1.0f, depth);
    // Wraps the write in one begin/end gesture, so a host records it as one change. A missing
    // parameter or a non-finite depth changes nothing.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (d));
    parameter->endChangeGesture();
    targets[(size_t) slot].depth = d;
    repaint();
}

void MacroPerformanceCard::editTargetDepth (int slot)
{
    int row = 0;
    juce::Rectangle<int> area;
    // Finds the slot's row by counting assigned slots up to it. With 4 rows of 26 px pitch in a
    // 100 px block, a fifth row's height works out to 0, so the rectangle is empty and the
    // function returns.
    for (int s = 0; s <= slot && s < kMacroTargetsPerMacro; ++s)
        if (targets[(size_t) s].assigned)
            area = targetRowParts (targetRowBounds (row++)).depth;
    if (area.isEmpty())
        return;
    vimbrel::widgets::inline_value_editor::Config config;
    const int percent = juce::roundToInt (juce::jlimit (-1.0f, 1.0f, targets[(size_t) slot].depth) * 100.0f);
    // The editor opens showing a signed whole percent without the sign character, such as "+25" or
    // "-40", and "0" for zero.
    config.text = percent == 0 ? juce::String ("0") : juce::String::formatted ("%+d", percent);
    config.font = fontForTextStyle (13);
    config.justification = juce::Justification::centredRight;
    config.border = { 0, 2, 0, 2 };
    config.onCommit = [this, slot] (const juce::String& text) {
        depthEditor.reset();
        // Typed depths are read in percent and held to -100..+100 %.
        if (const auto typed = vimbrel::widgets::value_entry::parseTyped (text, {}, -100.0, 100.0))
            setTargetDepth (slot, (float) *typed * 0.01f);
        repaint();
    };
    config.onCancel = [this] {
        depthEditor.reset();
        repaint();
    };
    // Any editor still open is closed before a new one begins.
    depthEditor.reset();
    depthEditor = vimbrel::widgets::inline_value_editor::begin (*this, area.expanded (2, 3), std::move (config));
}

void MacroPerformanceCard::mouseDoubleClick (const juce::MouseEvent& e)
{
    // JUCE delivers the double-click after the second release, so no drag is open here.
    if (draggingValue || draggedTarget >= 0 || ! vimbrel::widgets::isPrimaryPress (e))
        return;
    // A target's bar goes back to no depth; its number opens for a typed depth.
    if (const int slot = targetIndexAt (e.getPosition()); slot >= 0)
    {
        setTargetDepth (slot, 0.0f);
        return;
    }
    if (const int slot = depthTextIndexAt (e.getPosition()); slot >= 0)
    {
        editTargetDepth (slot);
        return;
    }
    if (! ringZone().contains (e.getPosition()))
        return;
    // Resets to zero. The processor is written once with each of the third-argument values 0, 1
    // and 2.
    shownValue = 0.0f;
    processor.setPerformMacroValue (macroIndex, 0.0f, 0);
    processor.setPerformMacroValue (macroIndex, 0.0f, 1);
    processor.setPerformMacroValue (macroIndex, 0.0f, 2);
    repaint();
}

//==============================================================================
MacroAssignmentInspector::MacroAssignmentInspector (SelvaneAudioProcessor& processor)
{
    // One row for each of the four macros, indexed 0..3 as the cards are.
    for (int i = 0; i < 4; ++i)
    {
        rows[(size_t) i] = std::make_unique<MacroRow> (processor, i);
        addAndMakeVisible (*rows[(size_t) i]);
    }
}

MacroAssignmentInspector::~MacroAssignmentInspector() = default;

void MacroAssignmentInspector::refresh()
{
    for (auto& row : rows)
        row->refresh();
}

void MacroAssignmentInspector::resized()
{
    auto area = getLocalBounds();
    // The top 22 px is left for the column headings that paint draws. The 8 px gap below them is
    // taken only when more than 8 px remain.
    area.removeFromTop (juce::jmin (22, area.getHeight()));
    if (area.getHeight() > 8)
        area.removeFromTop (8);
    auto block = area.removeFromTop (juce::jmin (252, area.getHeight()));
    // Three 4 px gaps come out of the block before it is shared by four. A 252 px block gives rows
    // of 60 px, and the last row takes whatever rounding leaves.
    const int h = juce::jmax (0, (block.getHeight() - 12) / 4);
    for (int i = 0; i < 4; ++i)
    {
        if (i < 3)
        {
            rows[(size_t) i]->setBounds (block.removeFromTop (juce::jmin (h, block.getHeight())));
            block.removeFromTop (juce::jmin (4, block.getHeight()));
        }
        else
        {
            rows[(size_t) i]->setBounds (block);
        }
    }
}

void MacroAssignmentInspector::paint (juce::Graphics& g)
{
    // The columns are laid out for a 60 px row at full width, so the headings line up with the
    // rows. strip moves each column into the 22 px band that resized keeps free.
    const auto layout = MacroRow::computeLayout ({ 0, 0, getWidth(), 60 });
    const auto strip = [] (juce::Rectangle<int> column) { return column.withY (0).withHeight (22); };
    g.setFont (fontForTextStyle (13));
    g.setColour (palette[token::textTertiary]);
    g.drawText ("MACRO", strip (layout.badge.getUnion (layout.dot)), juce::Justification::centredLeft, true);
    g.drawText ("NAME", strip (layout.name), juce::Justification::centredLeft, true);
    g.drawText ("TARGETS", strip (layout.targets[0].getUnion (layout.targets[3])), juce::Justification::centredLeft, true);
}
} // namespace selvane::ui::widgets
