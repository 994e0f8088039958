// One matrix row's controls and menus, kept in step with its slot's parameters.
#include "ui/widgets/matrix/RoutingRow.h"

#include "ui/matrix/DestinationNames.h"
#include "ui/matrix/ModulationSources.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/theme/TextStyles.h"
#include "ui/widgets/matrix/MatrixPage.h"
#include "vimbrel/theme/DevicePictures.h"
#include "vimbrel/theme/SurfacePainter.h"
#include "vimbrel/theme/Theme.h"

#include <cmath>
#include <utility>

namespace selvane::ui::widgets
{
namespace
{
// A depth counts as audible only when its magnitude is above this; for example, 0.00005 leaves a
// target neither routed by depth nor content.
constexpr float kAudibleDepth = 0.0001f;

// Joins prefix, slot number and suffix: ("matrix", 3, "Mode") gives "matrix3Mode".
juce::String slotId (const char* prefix, int slot, const char* suffix) { return prefix + juce::String (slot) + suffix; }
// Target ids follow one pattern: targetId (2, 5, "Depth") gives "mod2Target5Depth".
juce::String targetId (int slot, int target, const char* what)
{
    return "mod" + juce::String (slot) + "Target" + juce::String (target) + what;
}

// Lists the ids the row's listener watches: source, mode and curve, then a destination and a depth
// for each of the eight targets, 19 ids in all.
juce::StringArray rowParameterIds (int slot)
{
    juce::StringArray ids { slotId ("mod", slot, "Source"), slotId ("matrix", slot, "Mode"), slotId ("matrix", slot, "Curve") };
    for (int t = 1; t <= 8; ++t)
    {
        ids.add (targetId (slot, t, "Dest"));
        ids.add (targetId (slot, t, "Depth"));
    }
    return ids;
}

// Writes inside a gesture the caller keeps open.
void writeRealValue (juce::RangedAudioParameter* parameter, float value)
{
    // Takes a real value, converts it into the parameter's normalised range and notifies the host.
    // A null parameter is skipped, so a failed lookup can be passed straight in.
    if (parameter != nullptr)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
} // namespace

//==============================================================================
SlotParameters::SlotParameters (juce::AudioProcessorValueTreeState& tree, int n) : slot (juce::jlimit (1, 8, n))
{
    // Each lookup is cast to the type the row expects. A missing id or a parameter of another type
    // leaves the pointer null, which every accessor below reads as 0. The slot was clamped to
    // 1..8, so the ids always name a real slot.
    source = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (slotId ("mod", slot, "Source")));
    mode = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (slotId ("matrix", slot, "Mode")));
    curve = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (slotId ("matrix", slot, "Curve")));
    for (int t = 1; t <= 8; ++t)
    {
        // Target t is stored at index t - 1; the same offset is used wherever these arrays are
        // read.
        destinations[static_cast<size_t> (t - 1)] = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (targetId (slot, t, "Dest")));
        depths[static_cast<size_t> (t - 1)] = tree.getParameter (targetId (slot, t, "Depth"));
    }
}

int SlotParameters::sourceIndex() const noexcept { return source != nullptr ? source->getIndex() : 0; }
int SlotParameters::modeIndex() const noexcept { return mode != nullptr ? mode->getIndex() : 0; }
int SlotParameters::curveIndex() const noexcept { return curve != nullptr ? curve->getIndex() : 0; }

int SlotParameters::destinationIndex (int target) const noexcept
{
    // Targets outside 1..8 read as unrouted rather than indexing past the array.
    auto* d = target >= 1 && target <= 8 ? destinations[static_cast<size_t> (target - 1)] : nullptr;
    return d != nullptr ? d->getIndex() : 0;
}

float SlotParameters::depth (int target) const noexcept
{
    auto* d = target >= 1 && target <= 8 ? depths[static_cast<size_t> (target - 1)] : nullptr;
    if (d == nullptr)
        return 0.0f;
    // getValue is normalised, so it is converted back to the real depth first. The result is
    // clamped to -1..1, and NaN or infinity reads as 0, so later comparisons against kAudibleDepth
    // stay meaningful.
    const auto value = d->convertFrom0to1 (d->getValue());
    return std::isfinite (value) ? juce::jlimit (-1.0f, 1.0f, value) : 0.0f;
}

int SlotParameters::routeState() const noexcept
{
    // A slot is used when its source is anything but the first choice.
    const bool used = sourceIndex() > 0;
    bool any = false;
    for (int t = 1; t <= 8; ++t)
    {
        const bool routed = destinationIndex (t) > 0, audible = std::abs (depth (t)) > kAudibleDepth;
        // Returns 2 at the first target that has a destination and an audible depth in a used
        // slot. Otherwise the slot is 1 when the source is set, or when any target holds only one
        // of the two. Example: source set, target 3 routed with depth 0, gives 1.
        if (used && routed && audible)
            return 2;
        any = any || routed || audible;
    }
    return used || any ? 1 : 0;
}

SlotParameters::RouteCounts SlotParameters::routeCounts() const noexcept
{
    const bool used = sourceIndex() > 0;
    RouteCounts counts;
    for (int t = 1; t <= 8; ++t)
    {
        // Unlike routeState, every target is judged on its own. A routed and audible target in an
        // unused slot therefore counts as partial, not complete.
        const bool routed = destinationIndex (t) > 0, audible = std::abs (depth (t)) > kAudibleDepth;
        if (used && routed && audible)
            ++counts.complete;
        else if (routed || audible)
            ++counts.partial;
    }
    // A used slot whose targets hold nothing still reports one partial route, so a source set on
    // its own is never counted as empty.
    if (used && counts.complete == 0 && counts.partial == 0)
        counts.partial = 1;
    return counts;
}

int SlotParameters::leadTarget() const noexcept
{
    for (int t = 1; t <= 8; ++t)
        if (destinationIndex (t) > 0)
            return t;
    // Falls back to target 1 so the row always has a target to bind and edit, even when nothing is
    // routed.
    return 1;
}

int SlotParameters::routedTargets() const noexcept
{
    int count = 0;
    for (int t = 1; t <= 8; ++t)
        count += destinationIndex (t) > 0 ? 1 : 0;
    return count;
}

bool SlotParameters::hasContent() const noexcept
{
    // Unlike routeState, a mode or curve moved off its first choice counts as content by itself,
    // so the clear button appears for it.
    if (sourceIndex() >= 1 || modeIndex() >= 1 || curveIndex() >= 1)
        return true;
    for (int t = 1; t <= 8; ++t)
        if (destinationIndex (t) > 0 || std::abs (depth (t)) > kAudibleDepth)
            return true;
    return false;
}

//==============================================================================
class RoutingRow::HoverRelay : public juce::MouseListener
{
public:
    explicit HoverRelay (RoutingRow& r) : row (r) {}
    // The relay is added with nested events on, so moving over any child control also counts as
    // hovering the row.
    void mouseEnter (const juce::MouseEvent&) override { row.hoverFromMouse(); }
    void mouseMove (const juce::MouseEvent&) override { row.hoverFromMouse(); }
    void mouseExit (const juce::MouseEvent&) override { row.exitFromMouse(); }
    // A click anywhere in the row selects it first, then the hover state is refreshed.
    void mouseDown (const juce::MouseEvent&) override
    {
        if (row.onSelect)
            row.onSelect();
        row.hoverFromMouse();
    }

private:
    RoutingRow& row;
};

class RoutingRow::FocusRelay : public juce::FocusChangeListener
{
public:
    // Registers with the desktop here and deregisters in the destructor, so no focus callback
    // reaches a destroyed relay.
    explicit FocusRelay (RoutingRow& r) : row (r) { juce::Desktop::getInstance().addFocusChangeListener (this); }
    ~FocusRelay() override { juce::Desktop::getInstance().removeFocusChangeListener (this); }
    void globalFocusChanged (juce::Component* focused) override
    {
        // Focus moving to nothing leaves the selection as it is.
        if (focused == nullptr)
            return;
        auto& dropdown = row.getDestinationDropdown();
        // Focus landing on the chip, the destination box or anything inside them selects the row,
        // so keyboard focus selects as a click does.
        const auto inside = [focused] (juce::Component& c) { return focused == &c || c.isParentOf (focused); };
        if ((inside (row.chip) || inside (dropdown)) && row.onSelect)
            row.onSelect();
    }

private:
    RoutingRow& row;
};

namespace
{
// A pick in the destination pop-up (never a host change, which updates the box silently).
class DestinationPick : public juce::ComboBox::Listener
{
public:
    explicit DestinationPick (std::function<void()> fn) : picked (std::move (fn)) {}
    // Listens to whichever combo box bindLeadTarget created last; it is moved to each new box when
    // the lead target changes.
    void comboBoxChanged (juce::ComboBox*) override { picked(); }

private:
    std::function<void()> picked;
};
} // namespace

RoutingRow::RoutingRow (juce::AudioProcessorValueTreeState& parameterTree, int n)
    : tree (parameterTree),
      slot (juce::jlimit (1, 8, n)),
      parameters (parameterTree, slot),
      slotText (slot),
      clearButton ("Clear modulation slot", icons::iconPainter (icons::close, 16)),
      rowColour (palette[token::accentPrimary])
{
    addAndMakeVisible (chip);
    chip.setDraggable (false);
    chip.setClickHandler ([this] { showSourceMenu(); });

    // Created before bindLeadTarget, which registers it on the destination box it builds.
    destinationPick = std::make_unique<DestinationPick> ([this] { destinationPicked(); });
    leadTarget = parameters.leadTarget();
    bindLeadTarget();

    depthBar.setTooltip ("Mod depth");
    depthBar.setInteractive (true);
    // The gesture stays on the parameter it began on, even if the lead target moves meanwhile.
    depthBar.onGestureBegin = [this] {
        // Reads the lead target as it is when the drag starts. Later writes go to this captured
        // parameter, and depthHeld tracks the open gesture.
        depthGesture = parameters.depths[static_cast<size_t> (leadTarget - 1)];
        if (depthGesture != nullptr)
            depthHeld.begin (*depthGesture);
    };
    depthBar.onValueChange = [this] (float v) {
        // A NaN or infinite drag value is dropped, as is any value once depthHeld reports being
        // outrun. Every other value is clamped to -1..1 before it is written.
        if (std::isfinite (v) && ! depthHeld.isOutrun())
            writeRealValue (depthGesture, juce::jlimit (-1.0f, 1.0f, v));
    };
    depthBar.onGestureEnd = [this] {
        // syncDepthBar ignores updates while the bar is being dragged, so the bar is re-read from
        // the parameter once the drag ends.
        depthGesture = nullptr;
        depthHeld.end();
        syncDepthBar();
    };
    // Hidden until syncSourceChip finds the slot complete.
    addChildComponent (depthBar);

    // Mode and curve controls exist only when their parameters were found, so every later use
    // checks them for null.
    if (parameters.mode != nullptr)
    {
        mode = std::make_unique<vimbrel::widgets::SegmentedControl> (*parameters.mode, juce::StringArray { "+", "-", juce::String (juce::CharPointer_UTF8 ("\xc2\xb1")), "ABS" });
        // One tip per label given to the control above, in the same order.
        const char* tips[] = { "Increase only", "Decrease only", "Bidirectional", "Absolute value" };
        for (int i = 0; i < mode->getNumCells(); ++i)
            mode->getCell (i).setTooltip (tips[i]);
        addAndMakeVisible (*mode);
    }
    if (parameters.curve != nullptr)
    {
        curve = std::make_unique<vimbrel::widgets::SegmentedControl> (*parameters.curve, juce::StringArray { "LIN", "EXP" });
        curve->getCell (0).setTooltip ("Linear response");
        curve->getCell (1).setTooltip ("Exponential response");
        addAndMakeVisible (*curve);
    }

    clearButton.setTitle ("Clear modulation slot");
    clearButton.setTooltip ("Clear modulation slot");
    clearButton.setHelpText ("Remove the source, destination, and amount from this slot.");
    clearButton.onClick = [this] { clearSlot(); };
    // Added hidden; syncSourceChip shows it once the slot has content.
    addChildComponent (clearButton);

    // However many of the row's parameters changed, the row refreshes once a delivery.
    listener = vimbrel::widgets::AsyncParamListener::forComponentOnce (tree, rowParameterIds (slot), *this,
                                                                   [] (RoutingRow& row) { row.refreshFromParameters(); });
    hoverRelay = std::make_unique<HoverRelay> (*this);
    // With nested events on, the relay hears the pointer over every child as well as the row
    // itself.
    addMouseListener (hoverRelay.get(), true);
    focusRelay = std::make_unique<FocusRelay> (*this);

    setSize (kDefaultWidth, kDefaultHeight);
    // The first sync sets state, colour, alpha and visibility from the current parameter values
    // before anything is painted.
    syncSourceChip();
    syncDepthBar();
}

RoutingRow::~RoutingRow()
{
    // The listener goes first, so no queued refresh can reach a row that is partly destroyed.
    listener.reset();
    focusRelay.reset();
    removeMouseListener (hoverRelay.get());
    hoverRelay.reset();
    // destinationPick is declared after destination, so it is destroyed first; the box must drop
    // it here before that happens.
    destination->getComboBox().removeListener (destinationPick.get());
}

void RoutingRow::bindLeadTarget()
{
    if (destination != nullptr)
    {
        // Binding to the same target is a no-op, so refreshes that keep the lead target leave the
        // box and its listener untouched.
        if (destinationTarget == leadTarget)
            return;
        destination->getComboBox().removeListener (destinationPick.get());
        removeChildComponent (destination.get());
    }
    destinationTarget = leadTarget;
    // A dropdown is bound to one parameter id, so a new one is built for each lead target.
    // Example: the lead moving from 1 to 3 binds "mod<slot>Target3Dest".
    destination = std::make_unique<vimbrel::widgets::ChoiceDropdown> (tree, targetId (slot, leadTarget, "Dest"), "Modulation destination");
    matrix::makeDestinationList (*destination);
    destination->getComboBox().setTooltip ("Mod destination");
    destination->getComboBox().addListener (destinationPick.get());
    addAndMakeVisible (*destination);
    // Lays out the new box at once; it has no bounds until resized runs.
    resized();
}

// Builds a temporary SlotParameters so a caller can query any slot without a row; each call
// repeats all the lookups.
int RoutingRow::routeState (juce::AudioProcessorValueTreeState& tree, int slot) { return SlotParameters (tree, slot).routeState(); }
bool RoutingRow::hasContent (juce::AudioProcessorValueTreeState& tree, int slot) { return SlotParameters (tree, slot).hasContent(); }

void RoutingRow::refreshFromParameters()
{
    syncSourceChip();
    syncDepthBar();
}

void RoutingRow::setSelected (bool shouldBeSelected)
{
    // An unchanged selection causes no repaint.
    if (selected == shouldBeSelected)
        return;
    selected = shouldBeSelected;
    repaint();
}

void RoutingRow::syncSourceChip()
{
    // Clamped to the source table, so a choice index beyond kSourceCount - 1 cannot read past it.
    const int source = juce::jlimit (0, matrix::kSourceCount - 1, parameters.sourceIndex());
    const auto& row = matrix::kModulationSources[source];
    chip.setSourceBrief (row.id, row.shortLabel, source == 0);
    chip.setDraggable (false);

    // The route state and the lead target are recomputed before bindLeadTarget, which rebinds the
    // box only if the lead has moved.
    state = parameters.routeState();
    content = parameters.hasContent();
    leadTarget = parameters.leadTarget();
    // Counts routed targets other than the shown one. Example: targets 2, 4 and 7 routed gives
    // lead 2, three routed, extraTargets 2, shown as "+2". With nothing routed, lead 1 is unrouted
    // and this gives 0.
    extraTargets = parameters.routedTargets() - (parameters.destinationIndex (leadTarget) > 0 ? 1 : 0);
    bindLeadTarget();
    rowColour = source != 0 ? matrix::modulationSourceColour (source) : palette[token::textDisabled];
    const bool complete = state == 2;
    // Controls are at defaults when mode and curve are both on their first choice in a slot that
    // is not complete.
    const bool atDefaults = ! complete && parameters.modeIndex() == 0 && parameters.curveIndex() == 0;

    // An empty or unfinished slot recedes, its texts still at 3:1 (the rule for disabled text).
    chip.setAlpha (complete ? 1.0f : state == 1 ? 0.86f : 0.78f);
    destination->setAlpha (complete ? 1.0f : state == 1 ? 0.8f : 0.78f);
    // A long name is cut short in the box: the tip names it whole.
    const int routed = parameters.destinationIndex (leadTarget);
    destination->getComboBox().setTooltip (routed > 0 ? "Mod destination: " + matrix::destinationName (routed) : juce::String ("Mod destination"));
    // The depth bar appears only for a complete slot; until then there is no finished route for it
    // to edit.
    depthBar.setVisible (complete);
    depthBar.setAlpha (complete ? 1.0f : 0.0f);
    const float controlsAlpha = complete ? 1.0f : atDefaults ? 0.78f : 0.86f;
    if (mode != nullptr)
        mode->setAlpha (controlsAlpha);
    if (curve != nullptr)
        curve->setAlpha (controlsAlpha);
    // With no content the button is disabled and hidden, and updateClearButtonAlpha then sets its
    // alpha to 0.
    clearButton.setEnabled (content);
    clearButton.setVisible (content);
    updateClearButtonAlpha();
    repaint();
}

void RoutingRow::updateClearButtonAlpha()
{
    const bool complete = state == 2;
    float alpha = 0.0f;
    if (content)
        alpha = hovered ? (complete ? 1.0f : 0.72f) : (complete ? 0.88f : state == 1 ? 0.62f : 0.42f);
    clearButton.setAlpha (alpha);
}

void RoutingRow::syncDepthBar()
{
    // Skips the update while the bar is being dragged, so refreshes caused by the drag's own
    // writes do not pull the bar away from the pointer.
    if (parameters.depths[static_cast<size_t> (leadTarget - 1)] != nullptr && ! depthBar.isDragging())
        depthBar.setValue (parameters.depth (leadTarget));
}

void RoutingRow::destinationPicked()
{
    // A route picked here gets an audible depth at once, as a dropped source does; host changes
    // never come this way, so presets, undo and automation keep their depth. The pick is written
    // first, as the dropdown would (it then finds nothing left to write), so that the host sees the
    // destination's gesture end before the depth's begins.
    const int picked = destination->getComboBox().getSelectedItemIndex();
    // Uses destinationTarget, the target the box is actually bound to, rather than the lead target
    // recomputed since.
    const auto t = static_cast<size_t> (destinationTarget - 1);
    // Returns with no writes when the index is 0 or nothing is selected (-1).
    if (picked <= 0 || parameters.destinations[t] == nullptr)
        return;
    auto* dest = parameters.destinations[t];
    // Writes only when the parameter differs from the pick, so no empty gesture is sent.
    if (dest->getIndex() != picked)
    {
        dest->beginChangeGesture();
        writeRealValue (dest, static_cast<float> (picked));
        dest->endChangeGesture();
    }
    auto* depth = parameters.depths[t];
    // Only a depth under 0.001 in magnitude gets kNewRouteDepth; an existing depth such as -0.5 is
    // kept.
    if (depth == nullptr || std::abs (parameters.depth (destinationTarget)) >= 0.001f)
        return;
    depth->beginChangeGesture();
    writeRealValue (depth, kNewRouteDepth);
    depth->endChangeGesture();
}

void RoutingRow::clearSlot()
{
    if (! parameters.hasContent())
        return;
    std::vector<juce::RangedAudioParameter*> all { parameters.source, parameters.mode, parameters.curve };
    for (int t = 0; t < 8; ++t)
    {
        all.push_back (parameters.destinations[static_cast<size_t> (t)]);
        all.push_back (parameters.depths[static_cast<size_t> (t)]);
    }
    // Missing parameters are removed so the loops below can dereference every entry.
    all.erase (std::remove (all.begin(), all.end(), nullptr), all.end());
    // Every gesture open before the first write and closed after the last: one undo step, while
    // the host still sees each parameter's own begin and end.
    for (auto* p : all)
        p->beginChangeGesture();
    // The first choice of each choice ("off", "up", "lin") and a depth of 0 are all real value 0.
    for (auto* p : all)
        writeRealValue (p, 0.0f);
    // Gestures end in the reverse order they began, so they nest.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        (*it)->endChangeGesture();
}

juce::PopupMenu RoutingRow::buildSourceMenu() const
{
    juce::PopupMenu menu;
    const int current = parameters.sourceIndex();
    // Item ids are 1-based because a PopupMenu result of 0 means the menu was dismissed.
    for (int i = 0; i < matrix::kSourceCount; ++i)
        menu.addItem (i + 1, matrix::kModulationSources[i].name, true, i == current);
    return menu;
}

void RoutingRow::applySourceMenuResult (int result)
{
    auto* source = parameters.source;
    const int index = result - 1;
    // Result 0 (dismissed), an id past the table, or the current source does nothing. Example:
    // result 4 selects index 3.
    if (source == nullptr || result <= 0 || index >= matrix::kSourceCount || index == source->getIndex())
        return;
    source->beginChangeGesture();
    writeRealValue (source, static_cast<float> (index));
    source->endChangeGesture();
}

void RoutingRow::showSourceMenu()
{
    if (parameters.source == nullptr)
        return;
    if (onSelect)
        onSelect();
    auto options = juce::PopupMenu::Options()
                       .withTargetComponent (&chip)
                       .withMinimumWidth (chip.getWidth())
                       .withMaximumNumColumns (1)
                       .withStandardItemHeight (44);
    // The menu is parented to the top-level window when the row is not itself that window.
    if (auto* top = getTopLevelComponent(); top != nullptr && top != this)
        options = options.withParentComponent (top);
    // The row may be deleted while the menu is open, so the callback checks the SafePointer before
    // applying the result.
    juce::Component::SafePointer<RoutingRow> safe (this);
    auto menu = buildSourceMenu();
    // The menu uses the row's look and feel.
    menu.setLookAndFeel (&getLookAndFeel());
    menu.showMenuAsync (options, [safe] (int result) {
        if (safe != nullptr)
            safe->applySourceMenuResult (result);
    });
}

void RoutingRow::hoverFromMouse()
{
    if (! hovered)
    {
        hovered = true;
        updateClearButtonAlpha();
        repaint();
    }
    // onHover fires on every move, not only on entry, with the lead target's destination index.
    if (onHover)
        onHover (parameters.destinationIndex (leadTarget));
}

void RoutingRow::exitFromMouse()
{
    // Moving from one child into another still leaves the mouse inside the row, so the hover is
    // kept.
    if (isMouseOver (true) || ! hovered)
        return;
    hovered = false;
    updateClearButtonAlpha();
    repaint();
}

//==============================================================================
void RoutingRow::resized()
{
    const auto columns = MatrixPage::columnBounds (getLocalBounds());
    // Each size is capped by its column, so a narrow column gets a smaller control rather than one
    // that overflows.
    const auto centred = [] (juce::Rectangle<int> column, int w, int h) {
        return column.withSizeKeepingCentre (juce::jmin (w, column.getWidth()), juce::jmin (h, column.getHeight()));
    };
    chip.setBounds (centred (columns[MatrixPage::source], 96, 44));
    destination->setBounds (centred (columns[MatrixPage::destination], 148, 44));
    clearButton.setBounds (centred (columns[MatrixPage::clear], 44, 44));
    if (curve != nullptr)
        curve->setBounds (centred (columns[MatrixPage::curve], 88, 44));
    if (mode != nullptr)
        mode->setBounds (centred (columns[MatrixPage::mode], 152, 44));
    const auto depthColumn = columns[MatrixPage::depth];
    const int w = depthColumn.getWidth();
    depthBar.setBounds (centred (depthColumn, w, 44));
    // The number stays readable down to the width of a row of half the page.
    depthBar.setShowValue (w >= 88);
    // Examples: w = 160 gives a track of 108, w = 100 gives 56, and w = 60 gives 96.
    depthBar.setTrackWidth (w >= 148 ? w - 52 : w >= 88 ? w - 44 : 96);
}

juce::uint64 RoutingRow::backgroundKey (float scale) const
{
    // FNV-1a over what the picture shows.
    juce::uint64 h = 14695981039346656037ull;
    // Each value is fed low byte first, eight bytes at a time.
    const auto mix = [&h] (juce::uint64 v) {
        for (int i = 0; i < 8; ++i, v >>= 8)
            h = (h ^ (v & 0xff)) * 1099511628211ull;
    };
    // Width fills the high 32 bits and height the low 32 bits.
    mix ((juce::uint64) getWidth() << 32 | (juce::uint32) getHeight());
    // Scale enters in thousandths, so 1.5 mixes 1500.
    mix ((juce::uint64) juce::roundToInt (scale * 1000.0f));
    // State takes the low byte, with hovered, selected and enabled in bits 8, 9 and 10.
    mix ((juce::uint64) state | (juce::uint64) hovered << 8 | (juce::uint64) selected << 9 | (juce::uint64) isEnabled() << 10);
    mix (rowColour.getARGB());
    // These are the palette colours paintBackground reads directly.
    for (auto t : { token::bgGround, token::semanticWarn, token::accentSelection, token::borderHair, token::borderFocus })
        mix (palette[t].getARGB());
    const auto& theme = vimbrel::theme::currentTheme();
    // Every theme colour and surface style is mixed in, so a theme change gives a new key and a
    // redraw.
    for (int role = 0; role < vimbrel::theme::colour::count; ++role)
        mix (theme.colour (role).getARGB());
    for (int role = 0; role < vimbrel::theme::surface::count; ++role)
    {
        const auto style = theme.surfaceStyle (role);
        for (float f : { style.radius, style.stroke, style.topLift, style.bottomShade, style.midPoint, style.highlightAlpha })
            mix ((juce::uint64) juce::roundToInt (f * 1000.0f));
        mix ((juce::uint64) style.shadow);
    }
    return h;
}

void RoutingRow::paintBackground (juce::Graphics& g, juce::Rectangle<float> b)
{
    const bool complete = state == 2, partial = state == 1, empty = state == 0;

    vimbrel::theme::SurfaceState surface;
    surface.variant = vimbrel::theme::variant::row;
    surface.hovered = hovered;
    surface.selected = selected;
    surface.on = complete;
    surface.enabled = isEnabled();
    surface.inactive = empty;
    surface.warning = partial;
    vimbrel::theme::paintControlSurface (g, b, surface);

    // Empty rows are dimmed with ground colour; partial rows are tinted with the warning colour,
    // more strongly on hover.
    if (empty)
    {
        g.setColour (palette[token::bgGround].withAlpha (0.28f));
        g.fillRoundedRectangle (b.reduced (1.0f), 2.0f);
    }
    else if (partial)
    {
        g.setColour (palette[token::semanticWarn].withAlpha (hovered ? 0.10f : 0.06f));
        g.fillRoundedRectangle (b.reduced (1.0f), 2.0f);
    }

    // A 3-pixel strip on the left edge, inset 1 pixel top and bottom. jmax keeps its height at 0
    // or above for rows under 2 pixels tall.
    const auto strip = juce::Rectangle<float> (b.getX(), b.getY() + 1.0f, 3.0f, juce::jmax (0.0f, b.getHeight() - 2.0f));
    if (complete)
    {
        g.setColour (rowColour.withAlpha (hovered ? 0.95f : 0.72f));
        g.fillRoundedRectangle (strip, 2.0f);
    }
    else if (partial)
    {
        g.setColour (palette[token::semanticWarn].withAlpha (hovered ? 0.58f : 0.38f));
        g.fillRoundedRectangle (strip, 2.0f);
    }

    const auto columns = MatrixPage::columnBounds (getLocalBounds());
    // Joins the source and destination columns with a line, strongest when the slot is both
    // complete and selected.
    if (complete || selected)
    {
        const float y = static_cast<float> (columns[MatrixPage::source].getCentreY());
        g.setColour (rowColour.withAlpha (complete && selected ? 0.42f : complete ? 0.26f : 0.16f));
        g.drawLine (static_cast<float> (columns[MatrixPage::source].getRight()), y,
                    static_cast<float> (columns[MatrixPage::destination].getX()), y, 1.0f);
    }
    if (selected)
    {
        // Unmistakable against the complete and partial tints in every theme: a wash of the
        // selection colour and a full-strength outline, whatever the row's state.
        // The selection fill is a ground-like colour; the outline takes the focus colour, which
        // every theme keeps in strong contrast with its ground.
        g.setColour (palette[token::accentSelection].withAlpha (0.55f));
        g.fillRoundedRectangle (b.reduced (1.0f), 2.0f);
        g.setColour (palette[token::borderFocus]);
        g.drawRoundedRectangle (b.reduced (1.25f), 2.0f, 2.5f);
        // And a solid bar down the left edge, over the state strip, that no tint resembles.
        g.fillRoundedRectangle (juce::Rectangle<float> (b.getX() + 1.0f, b.getY() + 1.0f, 6.0f, juce::jmax (0.0f, b.getHeight() - 2.0f)), 2.0f);
    }
    // The hairline fades with the state: full for complete, 0.62 for partial, 0.34 for empty.
    g.setColour (palette[token::borderHair].withAlpha (complete ? 1.0f : partial ? 0.62f : 0.34f));
    g.drawRoundedRectangle (b.reduced (0.5f), 2.0f, 1.0f);
}

void RoutingRow::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int w = juce::roundToInt ((float) getWidth() * scale), h = juce::roundToInt ((float) getHeight() * scale);
    // The picture cache is used only for a finite positive scale and at most 8192 physical pixels
    // per side; otherwise the background is painted directly.
    if (scale > 0.0f && std::isfinite (scale) && w > 0 && h > 0 && w <= 8192 && h <= 8192)
    {
        const auto key = backgroundKey (scale);
        // On a miss in slot 0, slot 1 is swapped in. Two looks that alternate, such as hovered and
        // not hovered, then both reuse their pictures.
        if (backgroundKeys[0] != key || ! backgrounds[0].isValid())
        {
            std::swap (backgrounds[0], backgrounds[1]);
            std::swap (backgroundKeys[0], backgroundKeys[1]);
        }
        // When neither slot matches, slot 0 is redrawn; the picture swapped into slot 1 is kept.
        if (backgroundKeys[0] != key || ! backgrounds[0].isValid())
        {
            // The image has physical-pixel size and starts cleared. The scale transform lets
            // paintBackground keep working in logical units.
            backgrounds[0] = juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
            juce::Graphics picture (backgrounds[0]);
            picture.addTransform (juce::AffineTransform::scale (scale));
            paintBackground (picture, getLocalBounds().toFloat());
            backgroundKeys[0] = key;
        }
        juce::Graphics::ScopedSaveState save (g);
        // Undoes the scale so the cached image lands pixel for pixel.
        g.addTransform (juce::AffineTransform::scale (1.0f / scale));
        g.setOpacity (1.0f);
        vimbrel::theme::drawImageAtFast (g, backgrounds[0], 0, 0);
    }
    else
    {
        paintBackground (g, getLocalBounds().toFloat());
    }

    // Text is drawn on every paint, outside the cached picture.
    const bool complete = state == 2, partial = state == 1;
    g.setFont (captionFont());
    g.setColour (selected ? palette[token::textPrimary]
                          : complete ? palette[token::textSecondary] : partial ? palette[token::textTertiary] : palette[token::textDisabled]);
    auto slotColumn = MatrixPage::columnBounds (getLocalBounds())[MatrixPage::slotNumber];
    // Two digits, so slot 3 shows as "03".
    g.drawText (juce::String::formatted ("%02d", slot), slotColumn, juce::Justification::centredLeft, true);
    if (extraTargets > 0)
    {
        // The slot routes more than the row shows: the inspector lists them.
        const auto badge = slotColumn.withTrimmedTop (slotColumn.getHeight() / 2 + 6).withHeight (16);
        // The badge sits in the lower half of the slot column: in the row colour when the slot is
        // complete, otherwise in the warning colour.
        drawStyledText (g, 14, "+" + juce::String (extraTargets), badge, complete ? rowColour : palette[token::semanticWarn],
                        juce::Justification::centredLeft);
    }
}
} // namespace selvane::ui::widgets
