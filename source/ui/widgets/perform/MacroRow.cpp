// One macro's row in the target editor: its destination menus, depth drags and the clear-all button.
#include "ui/widgets/perform/MacroRow.h"

#include "processor/PluginProcessor.h"
#include "ui/ParameterValues.h"
#include "ui/matrix/DestinationNames.h"
#include "ui/theme/Icons.h"
#include "ui/theme/TextStyles.h"

#include <cmath>

namespace selvane::ui::widgets
{
namespace
{
// Names are cut to this many characters for display; macroNameForDisplay scans at most twice as
// many, so leading blanks can be trimmed before the cut.
constexpr int kMaxShownNameLength = 128;
// When a destination is picked, a depth whose magnitude is below this counts as silent, and the
// new route gets kNewTargetDepth instead.
constexpr float kSilentDepth = 0.001f;
// Room right of a depth bar's track for its signed readout ("-100%").
constexpr int kDepthReadoutWidth = 50;
// Menu item ids: the choice index + 1, so that "(unassigned)" (index 0) is not the dismissal id 0.
constexpr int kItemIdOffset = 1;
} // namespace

// The index is clamped to 0..3, so any value picks one of the four macro colours; -1 gives the
// first.
juce::Colour macroColour (int index) { return palette[kMacroColours[(size_t) juce::jlimit (0, 3, index)]]; }

juce::String macroTargetParameterId (int macroIndex, int targetIndex, const char* suffix)
{
    // Both indices are 0-based and the id is 1-based: macro 0, target 2 and suffix "Depth" give
    // "macro1Target3Depth".
    return "macro" + juce::String (macroIndex + 1) + "Target" + juce::String (targetIndex + 1) + suffix;
}

// Turns a stored name into one line for a label. C0 and C1 controls, DEL and the Unicode line and
// paragraph separators become spaces. The result is trimmed and then cut to kMaxShownNameLength
// characters. For example, a name of 300 letters reads 256 characters and keeps the first 128.
juce::String macroNameForDisplay (const juce::String& storedName)
{
    juce::String text;
    text.preallocateBytes ((size_t) juce::jmin (storedName.getNumBytesAsUTF8(), (size_t) kMaxShownNameLength * 4) + 1);
    int length = 0;
    // The scan stops after 256 characters, so a huge stored name costs no more than that.
    for (auto p = storedName.getCharPointer(); ! p.isEmpty() && length < kMaxShownNameLength * 2; ++length)
    {
        const auto c = p.getAndAdvance();
        text += (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == 0x2028 || c == 0x2029) ? juce::juce_wchar (' ') : c;
    }
    text = text.trim();
    // The trailing trim is repeated because the cut can end inside a run of spaces.
    if (text.length() > kMaxShownNameLength)
        text = text.substring (0, kMaxShownNameLength).trimEnd();
    return text;
}

// Colours are set only when the stamp differs from `applied`, so refresh can call this every time
// cheaply. The stamp mixes the four palette colours it uses with the plain flag. A theme change or
// a switch between plain and boxed makes it differ and sets the colours again. The caller's
// `applied` starts at 0.
void styleMacroNameField (juce::Label& field, bool plain, juce::uint64& applied)
{
    const juce::uint64 stamp = (juce::uint64) palette[token::textPrimary].getARGB() << 32 ^ palette[token::bgSurface2].getARGB()
                               ^ (juce::uint64) palette[token::borderHair].getARGB() << 16 ^ (juce::uint64) palette[token::accentSelection].getARGB() << 8
                               ^ (plain ? 1u : 2u);
    if (stamp == applied)
        return;
    applied = stamp;
    field.setColour (juce::Label::textColourId, palette[token::textPrimary]);
    field.setColour (juce::Label::backgroundColourId, plain ? juce::Colours::transparentBlack : palette[token::bgSurface2].withAlpha (0.72f));
    field.setColour (juce::Label::outlineColourId, plain ? juce::Colours::transparentBlack : palette[token::borderHair].withAlpha (0.72f));
    field.setColour (juce::Label::textWhenEditingColourId, palette[token::textPrimary]);
    field.setColour (juce::Label::backgroundWhenEditingColourId, palette[token::bgSurface2]);
    field.setColour (juce::Label::outlineWhenEditingColourId, palette[token::accentSelection]);
    // The label carries its theme text token in its properties under this key.
    field.getProperties().set ("selvane.theme.label", "text.primary");
}

// For each target slot the Dest and Depth parameters are looked up by id. A Dest that is not a
// choice parameter leaves both its pointers null, so destinationIndex reports 0 for that slot.
MacroTargetParameters::MacroTargetParameters (juce::AudioProcessorValueTreeState& tree, int macroIndex)
{
    for (int t = 0; t < kMacroTargetsPerMacro; ++t)
    {
        const auto dest = macroTargetParameterId (macroIndex, t, "Dest"), depth = macroTargetParameterId (macroIndex, t, "Depth");
        destinations[(size_t) t] = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (dest));
        depths[(size_t) t] = tree.getParameter (depth);
        rawDestinations[(size_t) t] = destinations[(size_t) t] != nullptr ? tree.getRawParameterValue (dest) : nullptr;
        rawDepths[(size_t) t] = tree.getRawParameterValue (depth);
    }
}

// Returns 0 ("unassigned") for a slot out of range, a missing parameter, a non-finite value or an
// index outside 1..choices-1. Otherwise the raw value is rounded: 2.6 gives 3 when there are more
// than three choices.
int MacroTargetParameters::destinationIndex (int target) const noexcept
{
    if (target < 0 || target >= kMacroTargetsPerMacro || rawDestinations[(size_t) target] == nullptr)
        return 0;
    // The raw value, not getIndex: a value a host sent as NaN rounds to nothing sensible.
    const float value = rawDestinations[(size_t) target]->load (std::memory_order_relaxed);
    if (! std::isfinite (value))
        return 0;
    const int index = juce::roundToInt (value);
    return index > 0 && index < destinations[(size_t) target]->choices.size() ? index : 0;
}

// The raw depth is clamped to -1..1; NaN, infinity, a missing parameter or a bad slot give 0.
float MacroTargetParameters::depth (int target) const noexcept
{
    if (target < 0 || target >= kMacroTargetsPerMacro || rawDepths[(size_t) target] == nullptr)
        return 0.0f;
    const float d = rawDepths[(size_t) target]->load (std::memory_order_relaxed);
    return std::isfinite (d) ? juce::jlimit (-1.0f, 1.0f, d) : 0.0f;
}

// An out-of-range slot returns a default MacroTarget. `slot` is 1-based, and an unassigned slot is
// named "UNASSIGNED" with its depth still read.
MacroTarget MacroTargetParameters::read (int target) const
{
    MacroTarget result;
    if (target < 0 || target >= kMacroTargetsPerMacro)
        return result;
    result.slot = target + 1;
    result.destinationIndex = destinationIndex (target);
    result.assigned = result.destinationIndex > 0;
    result.destinationName = result.assigned ? destinations[(size_t) target]->choices[result.destinationIndex] : juce::String ("UNASSIGNED");
    result.depth = depth (target);
    return result;
}

// Returns true only when the label's text was replaced. Text the user is typing is left alone, and
// no change notification is sent, so onTextChange does not write the name back.
bool showTextUnlessEditing (juce::Label& label, const juce::String& text)
{
    if (label.isBeingEdited() || label.getText() == text)
        return false;
    label.setText (text, juce::dontSendNotification);
    return true;
}

//==============================================================================
MacroRow::MacroRow (SelvaneAudioProcessor& p, int index)
    : processor (p),
      macroIndex (juce::jlimit (0, 3, index)),
      parameters (p.getParameterTree(), macroIndex),
      clearButton ("Clear macro routing", icons::iconPainter (icons::close, 16))
{

    // The name opens for editing on a single or double click, and losing focus keeps what was
    // typed.
    nameField.setEditable (true, true, false);
    nameField.setJustificationType (juce::Justification::centredLeft);
    nameField.setFont (fontForTextStyle (13));
    styleMacroNameField (nameField, false, nameFieldColours);
    nameField.setTooltip ("Macro name");
    nameField.setTitle ("Macro " + juce::String (macroIndex + 1) + " name");
    // The trimmed text is stored as the macro's name whenever the label reports a change.
    nameField.onTextChange = [this] { processor.setPerformMacroName (macroIndex, nameField.getText().trim()); };
    addAndMakeVisible (nameField);

    // Each shown target gets a menu button and a depth bar. The bar is added hidden, and refresh
    // shows it once the slot is assigned.
    for (int t = 0; t < kShownTargets; ++t)
    {
        auto button = std::make_unique<vimbrel::widgets::CommandButton> (juce::String(), 0);
        button->setIcon (icons::iconPainter (icons::chevronDown, 14), 14);
        button->setTooltip ("Macro target " + juce::String (t + 1));
        button->setTitle ("Macro " + juce::String (macroIndex + 1) + " target " + juce::String (t + 1));
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        button->onClick = [this, t] { showDestinationMenu (t); };
        button->setOpensMenu (true);
        addAndMakeVisible (*button);
        targetButtons[(size_t) t] = std::move (button);

        auto& bar = depthBars[(size_t) t];
        bar.setTooltip ("Macro target " + juce::String (t + 1) + " depth");
        bar.setInteractive (true);
        // The signed depth beside the track, which a double-click on it lets the player type.
        bar.setShowValue (true);
        bar.setFillColour (macroColour (macroIndex));
        bar.onGestureBegin = [this, t] { beginDepthGesture (t); };
        // A value is written only while this target's gesture is open in both the flag and the
        // held gesture, and only when it is finite. The depth is clamped to -1..1 and converted to
        // the parameter's 0..1 range.
        bar.onValueChange = [this, t] (float v) {
            if (auto* depth = depths[(size_t) t]; depth != nullptr && depthGestureOpen[(size_t) t] && depthHeld[(size_t) t].isOpen() && std::isfinite (v))
                depth->setValueNotifyingHost (depth->convertTo0to1 (juce::jlimit (-1.0f, 1.0f, v)));
        };
        bar.onGestureEnd = [this, t] { endDepthGesture (t); };
        addChildComponent (bar);
    }

    clearButton.setTitle ("Clear macro routing");
    clearButton.setTooltip ("Clear macro routing");
    clearButton.setHelpText ("Remove this macro's destination assignment.");
    clearButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    clearButton.onClick = [this] { clearRouting(); };
    addAndMakeVisible (clearButton);

    setSize (kDefaultWidth, kDefaultHeight);
    refresh();
}

// The destructor ends any open depth gesture first, so the host sees every begin matched. It then
// clears the bars' callbacks, so they hold no calls into the row as it goes away.
MacroRow::~MacroRow()
{
    endOpenGestures();
    for (auto& bar : depthBars)
        bar.onGestureBegin = bar.onGestureEnd = nullptr;
}

//==============================================================================
MacroRow::Layout MacroRow::computeLayout (juce::Rectangle<int> r)
{
    // Lays out the row from left to right: badge 44, dot 22, gap 16, name 108 and gap 8. Then it
    // takes the clear button 44 and a gap of 8 from the right, and splits the rest into target
    // columns. Every take is capped at what remains, so a narrow row gives zero-width pieces,
    // never negative ones.
    Layout layout;
    // A target column (button, gap, depth bar with its readout) needs 44 px: on the page's shorter
    // rows the margins above and below give way first, so the bars and readouts are never cut.
    const int margin = juce::jlimit (0, 8, (r.getHeight() - 44) / 2);
    auto inner = juce::Rectangle<int> (r.getX() + 16, r.getY() + margin, juce::jmax (0, r.getWidth() - 32), juce::jmax (0, r.getHeight() - 2 * margin));
    const auto takeLeft = [&inner] (int w) { return inner.removeFromLeft (juce::jmin (w, inner.getWidth())); };
    layout.badge = takeLeft (44);
    layout.dot = takeLeft (22);
    takeLeft (16);
    layout.name = takeLeft (108);
    takeLeft (8);
    layout.clear = inner.removeFromRight (juce::jmin (44, inner.getWidth()));
    inner.removeFromRight (juce::jmin (8, inner.getWidth()));
    // The three 4 px gaps are taken out and the rest is split four ways, with a floor of 96 px: an
    // inner width of 600 gives 147. Under the floor, the last columns shrink to whatever is left.
    const int w = juce::jmax ((inner.getWidth() - 12) / 4, 96);
    for (int t = 0; t < kShownTargets; ++t)
    {
        if (t > 0)
            takeLeft (4);
        layout.targets[(size_t) t] = takeLeft (w);
    }
    return layout;
}

void MacroRow::resized()
{
    const auto layout = computeLayout (getLocalBounds());
    // The name field and the clear button keep 8 px from the row's edges where the targets took them.
    const int boxHeight = juce::jmax (22, getHeight() - 16);
    nameField.setBounds (layout.name.withSizeKeepingCentre (layout.name.getWidth(), juce::jmin (boxHeight, layout.name.getHeight())));
    const int clearSide = juce::jmin (44, boxHeight, layout.clear.getHeight());
    clearButton.setBounds (layout.clear.withSizeKeepingCentre (juce::jmin (clearSide, layout.clear.getWidth()), clearSide));
    for (int t = 0; t < kShownTargets; ++t)
    {
        const auto column = layout.targets[(size_t) t];
        // A 44 px band is centred in the column: button 22, gap 4, bar 18. On a shorter band the
        // gap is dropped first.
        auto band = column.withSizeKeepingCentre (column.getWidth(), juce::jmin (44, column.getHeight()));
        targetButtons[(size_t) t]->setBounds (band.removeFromTop (juce::jmin (22, band.getHeight())));
        if (band.getHeight() >= 5)
            band.removeFromTop (4);
        depthBars[(size_t) t].setBounds (band.removeFromTop (juce::jmin (18, band.getHeight())));
        // The track leaves kDepthReadoutWidth for the readout, with at least 24 px of track: a 147
        // px column gets a 97 px track.
        depthBars[(size_t) t].setTrackWidth (juce::jmax (24, column.getWidth() - kDepthReadoutWidth));
    }
}

void MacroRow::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    g.setColour (palette[token::bgSurface].withAlpha (0.56f));
    g.fillRoundedRectangle (b, 2.0f);
    g.setColour (palette[token::borderHair].withAlpha (0.64f));
    // The outline is inset by a pixel and shifted half a pixel, so the 1 px line falls on pixel
    // centres inside the bounds.
    g.drawRoundedRectangle (b.withTrimmedRight (1.0f).withTrimmedBottom (1.0f).translated (0.5f, 0.5f), 2.0f, 1.0f);

    const auto layout = computeLayout (getLocalBounds());
    // The badge reads "M1" to "M4" from the clamped macro index.
    drawStyledText (g, 13, "M" + juce::String (macroIndex + 1), layout.badge, palette[token::textSecondary],
                    juce::Justification::centredLeft);
    g.setColour (macroColour (macroIndex));
    g.fillEllipse (layout.dot.toFloat().withSizeKeepingCentre (8.0f, 8.0f));
}

//==============================================================================
juce::String MacroRow::destinationText (int target) const
{
    // Slots beyond kAllTargets count as unassigned, and so does an index of 0.
    const int index = target >= 0 && target < kAllTargets ? parameters.destinationIndex (target) : 0;
    return index > 0 ? matrix::destinationName (index) : kUnassigned;
}

// Re-syncs the row with the parameters. The name label is skipped while it is being edited, and a
// bar is skipped while it is being dragged, so a refresh never fights the user's input. Unassigned
// targets get a dimmed button and a hidden bar.
void MacroRow::refresh()
{
    styleMacroNameField (nameField, false, nameFieldColours);
    showTextUnlessEditing (nameField, macroNameForDisplay (processor.getPerformMacroName (macroIndex)));
    for (int t = 0; t < kShownTargets; ++t)
    {
        const auto text = destinationText (t);
        const bool unassigned = text == kUnassigned;
        auto& button = *targetButtons[(size_t) t];
        button.setButtonText (text);
        button.setAlpha (unassigned ? 0.62f : 1.0f);
        auto& bar = depthBars[(size_t) t];
        if (depths[(size_t) t] != nullptr && ! bar.isDragging())
        {
            const float d = depthOf (t);
            // setValue is skipped when the value is unchanged.
            if (d != bar.getValue())
                bar.setValue (d);
        }
        bar.setVisible (! unassigned);
    }
}

// The flag keeps a second begin from opening the parameter's gesture twice.
void MacroRow::beginDepthGesture (int target)
{
    auto* depth = depths[(size_t) target];
    if (depth == nullptr || depthGestureOpen[(size_t) target])
        return;
    depthGestureOpen[(size_t) target] = true;
    depthHeld[(size_t) target].begin (*depth);
}

// The flag makes this safe to call repeatedly: the held gesture is ended once.
void MacroRow::endDepthGesture (int target)
{
    if (! depthGestureOpen[(size_t) target])
        return;
    depthGestureOpen[(size_t) target] = false;
    depthHeld[(size_t) target].end();
}

void MacroRow::endOpenGestures()
{
    for (int t = 0; t < kShownTargets; ++t)
        endDepthGesture (t);
}

//==============================================================================
juce::PopupMenu MacroRow::buildDestinationMenu (int target) const
{
    // Item ids are the choice index plus kItemIdOffset. "Unassigned" has id 1 and is ticked when
    // the slot is unassigned. Choice 5 has id 6. A target with no choice parameter gets an empty
    // menu.
    juce::PopupMenu menu;
    auto* dest = target >= 0 && target < kShownTargets ? destinations[(size_t) target] : nullptr;
    if (dest == nullptr)
        return menu;
    const int currentIndex = parameters.destinationIndex (target);
    menu.addItem (kItemIdOffset, kUnassigned, true, currentIndex == 0);
    menu.addSeparator();
    for (int i = 1; i < dest->choices.size(); ++i)
        // The macros' own values are no targets of a macro.
        if (! dest->choices[i].startsWith ("macro "))
            menu.addItem (i + kItemIdOffset, matrix::destinationName (i), true, i == currentIndex);
    return menu;
}

void MacroRow::applyDestinationMenuResult (int target, int itemId)
{
    auto* dest = target >= 0 && target < kShownTargets ? destinations[(size_t) target] : nullptr;
    const int index = itemId - kItemIdOffset;
    // Result 0 is a dismissed menu. The id is checked again against the choice count and the macro
    // entries, so a stale or foreign id changes nothing.
    if (dest == nullptr || itemId <= 0 || index >= dest->choices.size() || dest->choices[index].startsWith ("macro "))
        return;
    auto& tree = processor.getParameterTree();
    {
        // Both writes go through one GestureGroup, which lives until the closing brace, before
        // refresh reads the values back.
        GestureGroup group;
        setChoiceIndex (tree, dest->paramID, index, &group);
        // A newly assigned target whose depth is near zero gets kNewTargetDepth, so the route is
        // heard at once. A depth that is already set is kept.
        if (index > 0 && depths[(size_t) target] != nullptr && std::abs (depthOf (target)) < kSilentDepth)
            setParameterValue (tree, depths[(size_t) target]->paramID, kNewTargetDepth, &group);
    }
    refresh();
}

void MacroRow::showDestinationMenu (int target)
{
    if (target < 0 || target >= kShownTargets || destinations[(size_t) target] == nullptr)
        return;
    auto& button = *targetButtons[(size_t) target];
    // The menu is at least as wide as its button, uses at most three columns and opens inside the
    // top-level component when there is one.
    auto options = juce::PopupMenu::Options().withTargetComponent (&button).withMinimumWidth (button.getWidth()).withMaximumNumColumns (3);
    if (auto* top = getTopLevelComponent(); top != nullptr && top != this)
        options = options.withParentComponent (top);
    // The row can be deleted before the asynchronous menu returns. The callback checks the
    // SafePointer before it applies the choice.
    juce::Component::SafePointer<MacroRow> safe (this);
    auto menu = buildDestinationMenu (target);
    menu.setLookAndFeel (&getLookAndFeel());
    menu.showMenuAsync (options, [safe, target] (int result) {
        if (safe != nullptr)
            safe->applyDestinationMenuResult (target, result);
    });
}

// Clears every slot up to kAllTargets, not just the shown ones. The parameters are collected
// first, and nothing is written when all destinations and depths are already zero. A non-finite
// depth counts as something to clear.
void MacroRow::clearRouting()
{
    std::vector<juce::RangedAudioParameter*> all;
    bool anything = false;
    for (int t = 0; t < kAllTargets; ++t)
    {
        if (auto* dest = destinations[(size_t) t])
        {
            all.push_back (dest);
            anything = anything || static_cast<juce::AudioProcessorParameter*> (dest)->getValue() != 0.0f;
        }
        if (auto* depth = depths[(size_t) t])
        {
            all.push_back (depth);
            anything = anything || depthOf (t) != 0.0f || ! std::isfinite (depth->getValue());
        }
    }
    if (anything)
    {
        // Every gesture open before the first write and closed after the last: one undo step,
        // while the host still sees each parameter's own begin and end.
        for (auto* parameter : all)
            parameter->beginChangeGesture();
        for (auto* parameter : all)
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (0.0f));
        // The gestures end in the reverse of their begin order.
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            (*it)->endChangeGesture();
    }
    refresh();
}
} // namespace selvane::ui::widgets
