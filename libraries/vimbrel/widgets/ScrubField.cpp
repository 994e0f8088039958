/*
 * A value field built on a vertical JUCE slider that paints itself. Dragging up or down changes
 * the value at a steady rate, a double-click opens an inline text editor, and Alt-click resets to
 * the double-click value. Typed, pasted, reset and key-stepped values all go through
 * setValueAsUserGesture with the binding, and text goes through readText first. The owner installs
 * modulation hooks that supply a summary (shown as a badge and in the tooltip), menu actions for
 * depth and routes, and a colour; the field only calls them. A pulse timer animates the MIDI-learn
 * outline while learning is on.
 */
#include "vimbrel/widgets/ScrubField.h"

#include "vimbrel/ProductServices.h"
#include "vimbrel/theme/SurfacePainter.h"
#include "vimbrel/theme/Theme.h"
#include "vimbrel/theme/Typography.h"
#include "vimbrel/widgets/InlineValueEditor.h"
#include "vimbrel/widgets/PrimaryButton.h"
#include "vimbrel/widgets/ValueEntry.h"

#include <cmath>

namespace vimbrel::widgets
{
namespace
{
namespace scrubRole = theme::colour;


// Width in whole pixels, rounded up: a text 40.2 pixels wide counts as 41.
int textWidth (const juce::Font& font, const juce::String& text) { return (int) std::ceil (font.getStringWidthFloat (text)); }
} // namespace

// Layout 1 and any unknown layout are 148 wide, layouts 0 and 2 are 96 wide, and layout 3 is 44
// high, room for the two rows paint gives it.
juce::Point<int> ScrubField::defaultSize (int layout) noexcept
{
    switch (layout)
    {
        case 0: return { 96, 22 };
        case 1: return { 148, 22 };
        case 2: return { 96, 22 };
        case 3: return { 96, 44 };
        default: return { 148, 22 };
    }
}

ScrubField::ScrubField (int layoutToUse, bool plusSign) : layout (layoutToUse), showPlusSign (plusSign)
{
    pulseTimer.holdWhileWindowHidden (*this);
    // The slider draws no text box, since paint draws everything. The vertical style makes up and
    // down drags change the value.
    setSliderStyle (juce::Slider::LinearVertical);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // A steady drag: the value follows the mouse at one rate however slowly it moves, a tenth
    // of it with Shift (the slider's velocity mode let slow drags through untouched).
    setVelocityBasedMode (false);
    // A press does not jump the value to the mouse position; only movement from the press point
    // changes it.
    setSliderSnapsToMousePosition (false);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    setWantsKeyboardFocus (true);
    const auto size = defaultSize (layout);
    setSize (size.x, size.y);
}

ScrubField::~ScrubField()
{
    // JUCE 7.0.5 leaves a menu open when its target is deleted: close it, so a depth drag in it
    // ends now; its result then finds no widget and does nothing.
    if (menuShowing)
        juce::PopupMenu::dismissAllActiveMenus();
    // Whatever is in progress ends before the members go: the host must see every gesture end.
    pulseTimer.stopTimer();
    editor.reset();
    binding.reset();
}

void ScrubField::attachToParameter (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId)
{
    // Any earlier binding is dropped first, so attaching to an ID the state lacks leaves the field
    // unbound rather than on the old parameter.
    binding.reset();
    if (auto* parameter = state.getParameter (parameterId))
        binding = std::make_unique<SliderBinding> (*parameter, *this);
}


//==============================================================================
void ScrubField::setLabel (const juce::String& text)
{
    label = text;
    updateTitle();
    repaint();
}

void ScrubField::setAccessibleTitle (const juce::String& text)
{
    accessibleTitle = text;
    updateTitle();
    repaint();
}

// The accessible title takes precedence over the visible label; when it is empty, the label is
// used.
void ScrubField::updateTitle() { setTitle (accessibleTitle.isNotEmpty() ? accessibleTitle : label); }

void ScrubField::setSuffix (const juce::String& text) { suffix = text; }
void ScrubField::setDecimalPlaces (int places) { decimalPlaces = juce::jlimit (0, 6, places); }

void ScrubField::setValueFormatter (std::function<juce::String (double)> formatter)
{
    valueFormatter = std::move (formatter);
    repaint();
}

void ScrubField::setValueParser (std::function<std::optional<double> (const juce::String&)> parser) { valueParser = std::move (parser); }

void ScrubField::setTooltipText (const juce::String& text)
{
    baseTooltip = text;
    updateTooltip();
}

void ScrubField::updateTooltip() { setTooltip (getTooltip()); }

// Starts from the base tooltip. When the summary hook returns text, that summary and the depth
// hint follow on a new line, or begin the text when there is no base tooltip.
juce::String ScrubField::getTooltip()
{
    auto text = baseTooltip;
    if (const auto summary = hooks.summaryText(); summary.isNotEmpty())
        text << (baseTooltip.isNotEmpty() ? "\n" : "") << summary << "  -  click badge or right-click for depth";
    return text;
}

void ScrubField::setModulationRoutes (std::function<std::vector<modulation::Route>()> routes) { hooks.routes = std::move (routes); }

//==============================================================================
void ScrubField::setModulatable (bool on)
{
    // Turning modulation off also clears drop hover and the source highlight, so no drop
    // decoration outlives it.
    drop.modulatable = on;
    if (! on)
        drop.hover = sourceHighlight = false;
    repaint();
}


void ScrubField::setModulationSources (juce::StringArray names, std::function<void (int)> handler)
{
    hooks.sourceNames = std::move (names);
    hooks.modulateFrom = std::move (handler);
}

void ScrubField::setModulationSummaryHooks (std::function<juce::String()> summary, std::function<void()> remove)
{
    hooks.summary = std::move (summary);
    hooks.remove = std::move (remove);
    updateTooltip();
    repaint();
}

void ScrubField::setModulationDepthHooks (std::function<float()> get, std::function<void()> begin, std::function<void (float)> set,
                                          std::function<void()> end)
{
    hooks.getDepth = std::move (get);
    hooks.beginDepth = std::move (begin);
    hooks.setDepth = std::move (set);
    hooks.endDepth = std::move (end);
    updateTooltip();
    repaint();
}

void ScrubField::setModulationColourProvider (std::function<juce::Colour()> provider)
{
    hooks.colour = std::move (provider);
    repaint();
}

void ScrubField::setMidiLearnHandler (std::function<void()> handler) { hooks.midiLearn = std::move (handler); }
void ScrubField::setRevealInMatrixHandler (std::function<void()> handler) { hooks.revealInMatrix = std::move (handler); }

void ScrubField::setMidiLearnActive (bool on)
{
    learnActive = on;
    // Learning animates at 30 Hz. Stopping resets the phase, so every pulse begins from the same
    // point.
    if (on)
        pulseTimer.startTimerHz (30);
    else
    {
        pulseTimer.stopTimer();
        pulsePhase = 0.0f;
    }
    repaint();
}

void ScrubField::PulseTimer::timerCallback()
{
    // Advances by one thirtieth and wraps into 0 to 1. At 30 Hz one pulse therefore lasts a
    // second: after 30 ticks the phase is back near 0.
    field.pulsePhase += 1.0f / 30.0f;
    field.pulsePhase -= std::floor (field.pulsePhase);
    field.repaint();
}

void ScrubField::showStateForPicture (bool isHovered, bool isDragging, bool isFocused, bool isEditing)
{
    // Sets the look flags without real input. pictureFocused is combined with real keyboard focus
    // in paint, and isEditing opens the real inline editor, which a later false does not close.
    hovered = isHovered;
    dragging = isDragging;
    pictureFocused = isFocused;
    if (isEditing)
        enterEditMode();
    repaint();
}

void ScrubField::setSourceHighlight (bool on, juce::Colour colour)
{
    // Repaints only when the flag or the colour changes.
    if (on == sourceHighlight && colour == highlightColour)
        return;
    sourceHighlight = on;
    highlightColour = colour;
    repaint();
}

//==============================================================================
juce::PopupMenu ScrubField::buildContextMenu() const { return modulation::buildContextMenu (hooks, learnActive); }

std::function<void (int)> ScrubField::makeMenuResultHandler()
{
    return modulation::guardedMenuResult (*this, menuShowing, [this] (int result) { handleMenuResult (result); });
}

void ScrubField::showContextMenu()
{
    // menuShowing goes along with the menu, and the destructor reads it to dismiss a menu that is
    // still open.
    modulation::showMenuAt (*this, buildContextMenu(), menuShowing, [this] (int result) { handleMenuResult (result); });
}

void ScrubField::handleMenuResult (int result)
{
    // Supplies the field's own actions to the shared menu handler, while the hooks cover the
    // modulation items. Paste reads the clipboard through readText, so a pasted value is parsed
    // like typed text, and text that does not parse changes nothing.
    modulation::MenuActions actions;
    actions.resetToDefault = [this] { setValueAsUserGesture (getDoubleClickReturnValue()); };
    actions.copyValue = [this] { juce::SystemClipboard::copyTextToClipboard (juce::String (getValue())); };
    actions.pasteValue = [this] {
        if (const auto text = value_entry::clipboardText())
            if (const auto value = readText (*text))
                setValueAsUserGesture (*value);
    };
    actions.enterValue = [this] { enterEditMode(); };
    modulation::handleMenuResult (result, hooks, actions);
}

std::optional<double> ScrubField::readText (const juce::String& text) const
{
    // A custom parser, when set, replaces the standard one and is called through a copy. Otherwise
    // value_entry::parseTyped gets the bound parameter's ID, or an empty string when unbound,
    // along with the slider's range.
    if (valueParser)
    {
        auto parser = valueParser;
        return parser (text); // NaN is refused by the gesture, infinities clamp there
    }
    return value_entry::parseTyped (text, binding != nullptr ? binding->getParameterId() : juce::String(), getMinimum(), getMaximum());
}

void ScrubField::setValueAsUserGesture (double value) { value_entry::setValueAsUserGesture (*this, binding.get(), value); }

//==============================================================================
void ScrubField::enterEditMode()
{
    // Opening twice is ignored. The editor starts from the formatter's text, or from the value to
    // two decimal places, without the plus sign or suffix that getValueText adds.
    if (editing)
        return;
    editing = true;
    inline_value_editor::Config config;
    config.text = valueFormatter ? valueFormatter (getValue()) : juce::String (getValue(), 2, false);
    config.font = theme::fontFor (theme::text::value);
    config.justification = juce::Justification::centred;
    config.border = { 1, 8, 1, 8 };
    // The text is parsed before the editor is reset, and the value is set only after editing is
    // cleared. Text that does not parse closes the editor and keeps the old value.
    config.onCommit = [this] (const juce::String& text) {
        const auto value = readText (text);
        editor.reset();
        editing = false;
        if (value)
            setValueAsUserGesture (*value);
        repaint();
    };
    config.onCancel = [this] {
        editor.reset();
        editing = false;
        repaint();
    };
    const auto bounds = getLocalBounds();
    // The editor sits 8 pixels in from each side and 2 from the top and bottom, the same box
    // resized gives it; at 96 by 22 that is 80 by 18.
    editor = inline_value_editor::begin (*this, { bounds.getX() + 8, bounds.getY() + 2, juce::jmax (0, bounds.getWidth() - 16),
                                                  juce::jmax (0, bounds.getHeight() - 4) },
                                         std::move (config));
    repaint();
}

void ScrubField::resized()
{
    juce::Slider::resized();
    // Keeps an open editor in the same inset box when the field changes size.
    if (editor != nullptr)
    {
        const auto bounds = getLocalBounds();
        editor->setBounds (bounds.getX() + 8, bounds.getY() + 2, juce::jmax (0, bounds.getWidth() - 16), juce::jmax (0, bounds.getHeight() - 4));
    }
}

//==============================================================================
void ScrubField::mouseEnter (const juce::MouseEvent& e)
{
    hovered = true;
    repaint();
    juce::Slider::mouseEnter (e);
}

void ScrubField::mouseExit (const juce::MouseEvent& e)
{
    hovered = false;
    repaint();
    juce::Slider::mouseExit (e);
}

void ScrubField::mouseDown (const juce::MouseEvent& e)
{
    // The order decides what a press does. A popup-menu press, or any press on the badge, opens
    // the menu; then non-primary presses are dropped; Alt resets; anything else starts a drag.
    // badgeArea comes from the last paint and is empty when no badge was drawn.
    if (e.mods.isPopupMenu() || (! badgeArea.isEmpty() && badgeArea.contains (e.getPosition())))
    {
        showContextMenu();
        return;
    }
    // A middle press is a slip: it neither drags nor resets (its release and double-click neither).
    if (! isPrimaryPress (e))
        return;
    if (e.mods.isAltDown())
    {
        setValueAsUserGesture (getDoubleClickReturnValue());
        return;
    }
    // The pressed look is shown only when no editor is open.
    if (editor == nullptr)
    {
        dragging = true;
        repaint();
    }
    // The press point is recorded so that mouseDrag can give the slider the position
    // dragPointer.follow returns instead of the raw mouse position.
    dragPointer.begin (e.position);
    juce::Slider::mouseDown (e);
}

void ScrubField::mouseDrag (const juce::MouseEvent& e)
{
    // Drags by other buttons are ignored, matching the presses mouseDown refused.
    if (isPrimaryPress (e))
        juce::Slider::mouseDrag (e.withNewPosition (dragPointer.follow (e)));
}

void ScrubField::mouseUp (const juce::MouseEvent& e)
{
    // Only a primary release ends the drag look and reaches the slider.
    if (! isPrimaryPress (e))
        return;
    dragging = false;
    repaint();
    juce::Slider::mouseUp (e);
}

void ScrubField::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (isPrimaryPress (e))
        enterEditMode();
}

bool ScrubField::keyPressed (const juce::KeyPress& key)
{
    const auto target = value_entry::arrowKeyTarget (*this, key);
    // A key for which value_entry::arrowKeyTarget gives no value is reported unhandled, so JUCE
    // passes it on to other components.
    if (! target)
        return false;
    setValueAsUserGesture (*target);
    return true;
}

void ScrubField::focusGained (FocusChangeType) { repaint(); }
void ScrubField::focusLost (FocusChangeType) { repaint(); }

//==============================================================================
void ScrubField::routeDropped()
{
    menuAfterDrop.run ([this] { showContextMenu(); });
}

//==============================================================================
juce::String ScrubField::getValueText() const
{
    // With the plus sign on, it is added only to a positive value whose text lacks one. The suffix
    // is appended after a space only if the text does not already end with it: 3 with suffix dB
    // reads +3.00 dB.
    auto text = valueFormatter ? valueFormatter (getValue()) : juce::String (getValue(), 2, false);
    if (showPlusSign && getValue() > 0.0 && ! text.startsWith ("+"))
        text = "+" + text;
    if (suffix.isNotEmpty() && ! text.endsWith (suffix))
        text << " " << suffix;
    return text;
}

juce::String ScrubField::badgeText (const juce::String& summary)
{
    // Keeps only what follows the first "Modulating:", matched without regard to case, and
    // shortens known source names. A summary without that marker gives no badge. For example,
    // "Modulating: Velocity 50 %" becomes "VEL 50%".
    const auto marker = summary.indexOfIgnoreCase ("Modulating:");
    if (marker < 0)
        return {};
    auto text = summary.substring (marker + juce::String ("Modulating:").length()).trim();
    text = text.replace (juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")), " ")
               .replace (" %", "%")
               .replace ("Velocity", "VEL")
               .replace ("Mod wheel", "MW")
               .replace ("Aftertouch", "AT")
               .replace ("DCW env osc 1", "DCW1")
               .replace ("DCW env osc 2", "DCW2")
               .replace ("LFO 1", "LFO");
    return text.trim();
}

ScrubField::BadgeLayout ScrubField::layoutBadge (juce::Rectangle<int> area, const juce::String& text, const juce::Font& font)
{
    // The badge row is at most 16 high and is centred vertically; under 14 in either direction, no
    // badge is drawn.
    const juce::Rectangle<int> row (area.getX(), area.getY() + juce::jmax ((area.getHeight() - 16) / 2, 0), area.getWidth(),
                                    juce::jlimit (0, 16, area.getHeight()));
    if (row.getWidth() < 14 || row.getHeight() < 14)
        return {};
    // The whole text is tried first, then its first word. A pill needs the text width plus 18 and
    // at least 32, and is centred across the row: a text 30 wide needs 48, so in a row only 40
    // wide the first word is tried. When neither fits, a 14 by 14 dot stands in.
    for (const auto& candidate : { text, text.upToFirstOccurrenceOf (" ", false, false) })
    {
        const auto needed = textWidth (font, candidate) + 18;
        if (row.getWidth() >= needed && row.getWidth() >= 32)
        {
            const auto width = juce::jmax (needed, 32);
            return { BadgeShape::pill, row.withSizeKeepingCentre (width, row.getHeight()).withY (row.getY()), candidate };
        }
    }
    return { BadgeShape::dot, row.withSizeKeepingCentre (14, 14), {} };
}

juce::Rectangle<int> ScrubField::innerBox() const
{
    const auto bounds = getLocalBounds();
    // The field less 8 pixels on each side; the text is drawn inside it and the badge space is
    // measured from it.
    return { bounds.getX() + 8, bounds.getY(), juce::jmax (0, bounds.getWidth() - 16), bounds.getHeight() };
}

juce::Rectangle<int> ScrubField::freeBadgeSpace (int tw, int lw) const
{
    // The room a badge may take beside the text. Layout 0 gives the space left of the centred
    // value, layouts 1 and 2 the space between the label and the value, layout 3 none, and any
    // other layout the space left of the value. 4 pixels stay free at each end. In layout 0 with
    // an inner box 80 wide at x 8 and a value 30 wide, end is 8 + 40 - 15 = 33, so the space
    // starts at 12 and is 17 wide.
    const auto inner = innerBox();
    int start = inner.getX(), end = inner.getX();
    switch (layout)
    {
        case 0:
            end = inner.getX() + inner.getWidth() / 2 - tw / 2;
            break;
        case 1:
        case 2:
            start = inner.getX() + lw;
            end = inner.getRight() - tw;
            break;
        case 3: return {};
        default: end = inner.getX() + inner.getWidth() - tw; break;
    }
    const auto bounds = getLocalBounds();
    return { start + 4, bounds.getY(), juce::jmax (0, end - start - 8), bounds.getHeight() };
}

void ScrubField::paint (juce::Graphics& g)
{
    // Cleared first and set again only when a badge is drawn, so a press never hits a badge that
    // is no longer shown.
    badgeArea = {};
    const auto& theme = theme::currentTheme();
    const auto bounds = getLocalBounds().toFloat();
    const bool focused = hasKeyboardFocus (false) || pictureFocused;

    theme::SurfaceState state;
    state.hovered = hovered;
    state.pressed = dragging;
    // An open editor gets the focused text-input surface.
    state.focused = editing || focused;
    state.enabled = isEnabled();
    // A drop here would be refused (the product says why): no glow, a thin dashed outline.
    const bool refusing = drop.hover && ! drop.accepting;
    state.dropCandidate = sourceHighlight && ! refusing;
    state.dropHover = drop.hover && ! refusing;
    state.learning = learnActive;
    state.variant = editing ? theme::variant::textInput : theme::variant::scrubValue;
    theme::paintControlSurface (g, bounds, state);

    // Only one decoration is drawn, chosen in this order: the refusal outline, then drop hover,
    // then the source highlight.
    if (refusing)
    {
        juce::Path outline;
        outline.addRoundedRectangle (bounds.reduced (0.6f), 2.0f);
        juce::Path dashed;
        const float dashes[] { 3.0f, 3.0f };
        juce::PathStrokeType (1.2f).createDashedStroke (dashed, outline, dashes, 2);
        g.setColour (theme.colour (scrubRole::textMuted).withAlpha (0.8f));
        g.fillPath (dashed);
    }
    else if (drop.hover)
        product::paintDropHighlight (g, bounds, highlightColour, true, false, 2.0f);
    else if (sourceHighlight)
        product::paintDropHighlight (g, bounds, highlightColour.isTransparent() ? juce::Colour (0xff55b9ff) : highlightColour, false, false, 2.0f);

    if (learnActive)
    {
        // The alpha factor swings between 0.5 and 1 over one pulse: phase 0 gives 0.75, a quarter
        // gives 1, and three quarters gives 0.5.
        g.setColour (theme.colour (scrubRole::accentPrimary).withMultipliedAlpha (0.5f + 0.5f * (0.5f + 0.5f * std::sin (juce::MathConstants<float>::twoPi * pulsePhase))));
        g.drawRoundedRectangle ({ bounds.getX() + 0.5f, bounds.getY() + 0.5f, juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                                  juce::jmax (0.0f, bounds.getHeight() - 1.0f) },
                                2.0f, 2.0f);
    }

    // While editing, the editor shows the text; value, label, badge and underline are all left
    // out.
    if (editing)
        return;

    const auto inner = innerBox();
    const auto valueFont = theme::fontFor (theme::text::value);
    const auto labelFont = theme::fontFor (theme::text::label);
    const auto valueText = getValueText();
    const auto valueColour = isEnabled() ? theme.colour (scrubRole::textPrimary) : theme.colour (scrubRole::textDisabled);
    const auto labelColour = theme.colour (scrubRole::textMuted);
    // Stays 0 unless layout 1 or 2 draws a label, and freeBadgeSpace subtracts it. The width is
    // measured on the label in upper case.
    int labelWidth = 0;
    switch (layout)
    {
        case 0: theme::drawText (g, theme::text::value, valueText, inner, valueColour, juce::Justification::centred); break;
        case 1:
        case 2:
            if (label.isNotEmpty())
            {
                labelWidth = textWidth (labelFont, label.toUpperCase());
                theme::drawText (g, theme::text::label, label, inner.withWidth (labelWidth), labelColour, juce::Justification::centredLeft);
                // The value gets what lies right of the label plus an 8-pixel gap, never more than
                // the inner width.
                theme::drawText (g, theme::text::value, valueText, inner.withTrimmedLeft (juce::jmin (labelWidth + 8, inner.getWidth())),
                                 valueColour, juce::Justification::centredRight);
            }
            else
                theme::drawText (g, theme::text::value, valueText, inner, valueColour, juce::Justification::centredRight);
            break;
        case 3:
        {
            auto rows = inner;
            const auto labelRow = rows.removeFromTop (juce::jmin (rows.getHeight(), 18));
            if (label.isNotEmpty())
                theme::drawText (g, theme::text::label, label, labelRow, labelColour, juce::Justification::centred);
            theme::drawText (g, theme::text::value, valueText, rows, valueColour, juce::Justification::centred);
            break;
        }
        default: break;
    }

    if (hooks.summary)
    {
        if (const auto text = badgeText (hooks.summaryText()); text.isNotEmpty())
        {
            const auto colour = hooks.colour ? hooks.colour() : theme.colour (scrubRole::accentModRing);
            const auto badgeFont = theme::fontFor (theme::text::labelSmall);
            // The badge goes into the space the value and label leave, with the value measured in
            // the value font.
            const auto badge = layoutBadge (freeBadgeSpace (textWidth (valueFont, valueText), labelWidth), text, badgeFont);
            badgeArea = badge.bounds;
            const auto r = badge.bounds.toFloat();
            if (badge.shape == BadgeShape::pill)
            {
                g.setColour (theme.colour (scrubRole::surfaceRaised).interpolatedWith (colour, 0.28f).withAlpha (0.68f));
                g.fillRoundedRectangle (r, 2.0f);
                if (focused)
                {
                    g.setColour (theme.colour (scrubRole::borderFocus));
                    g.drawRoundedRectangle (r.reduced (0.5f), 2.0f, 2.0f);
                }
                else
                {
                    g.setColour (colour.withAlpha (0.82f));
                    g.drawRoundedRectangle (r.reduced (0.5f), 2.0f, 1.0f);
                }
                // d is the room at the pill's left for the 5-pixel dot: 7 on any pill wider than
                // 15. The text starts after it and ends 4 pixels before the right edge.
                const auto d = juce::jmin (juce::jmax (r.getWidth() - 8.0f, 0.0f), 7.0f);
                g.setColour (colour);
                g.fillEllipse (juce::Rectangle<float> (5.0f, 5.0f).withCentre ({ r.getX() + 4.0f + d / 2.0f, r.getCentreY() }));
                theme::drawText (g, theme::text::labelSmall, badge.text,
                                 juce::Rectangle<float> (r.getX() + d + 4.0f, r.getY(), juce::jmax (r.getWidth() - 8.0f, 0.0f) - d, r.getHeight()).toNearestInt(),
                                 theme.colour (scrubRole::textPrimary), juce::Justification::centredLeft);
            }
            else if (badge.shape == BadgeShape::dot)
            {
                // The dot is the 14-pixel square shrunk by 3 on each side, an 8-pixel circle, with
                // a focus ring 2 pixels outside it.
                const auto m = juce::jmin (r.getWidth(), r.getHeight());
                const juce::Rectangle<float> box (r.getX() + r.getWidth() / 2.0f - m / 2.0f + 3.0f, r.getY() + r.getHeight() / 2.0f - m / 2.0f + 3.0f,
                                                  juce::jmax (0.0f, m - 6.0f), juce::jmax (0.0f, m - 6.0f));
                g.setColour (colour);
                g.fillEllipse (box);
                if (focused)
                {
                    g.setColour (theme.colour (scrubRole::borderFocus));
                    g.drawEllipse (box.expanded (2.0f), 2.0f);
                }
            }
        }
    }

    g.setColour (theme.colour (scrubRole::accentDisplay).withAlpha (hovered || dragging ? 0.68f : 0.34f));
    g.fillRoundedRectangle ({ bounds.getX() + 6.0f, bounds.getBottom() - 2.0f, juce::jmax (bounds.getWidth() - 12.0f, 0.0f), 1.0f }, 0.5f);
}
} // namespace vimbrel::widgets
