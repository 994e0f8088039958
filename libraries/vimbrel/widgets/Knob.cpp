/*
 * Implements a rotary knob built on juce::Slider that turns a value, and can also edit modulation
 * depths, step through choices and open menus or an inline text editor. Presses branch in
 * mouseDown: a popup-menu click opens the context menu, routing mode or a Ctrl/ring press starts a
 * depth drag that runs through DepthDrag and the host's begin/set/end hooks, Alt resets the value,
 * and anything else becomes a slider drag, which snapValue pulls towards detents. paint draws the
 * halo, the ring, face and track from a shared picture cache, then the value arc, ticks,
 * modulation overlays and pointer. It also records valueArea, which the mouse handlers and
 * beginInlineEdit read, so the value text only reacts after a first paint. One 30 Hz timer
 * advances pulsePhase for both the drop pulse and the MIDI-learn glow.
 */
#include "vimbrel/widgets/Knob.h"

#include "vimbrel/theme/DevicePictures.h"
#include "vimbrel/theme/Theme.h"
#include "vimbrel/theme/Typography.h"
#include "vimbrel/widgets/InlineValueEditor.h"
#include "vimbrel/widgets/PrimaryButton.h"
#include "vimbrel/widgets/ValueEntry.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vimbrel::widgets
{
namespace
{
using juce::MathConstants;
namespace role = theme::colour;

constexpr float startAngle = 1.25f * MathConstants<float>::pi;
constexpr float travel = 1.5f * MathConstants<float>::pi;
// Twelve o'clock is written as 2π rather than 0 so that it lies inside the [1.25π, 2.75π] sweep.
// Bipolar and overlay arcs end here, and 0 would send them the long way round.
constexpr float topAngle = MathConstants<float>::twoPi;
// Used only to tint the inner stripe of overlays whose style is 1 (green) or 2 (amber).
const juce::Colour styleGreen (110, 232, 158);
const juce::Colour styleAmber (255, 200, 78);

// A non-finite value shows as 0.00. Two decimals, no scientific notation, so 0.5 becomes "0.50".
juce::String knobTwoDecimals (double v) { return juce::String (std::isfinite (v) ? v : 0.0, 2, false); }

// Maps a phase in [0, 1) to 0..1 along a sine: 0 → 0.5, 0.25 → 1, 0.75 → 0. Callers scale it into
// an alpha.
float pulseBrightness (float phase) { return 0.5f + 0.5f * std::sin (MathConstants<float>::twoPi * phase); }

// An arc in JUCE's arc angles (0 at twelve o'clock, clockwise), stroked with butt ends.
void strokeArc (juce::Graphics& g, juce::Point<float> c, float radius, float from, float to, float width)
{
    // The negated comparisons also reject NaN sizes. Equal angles would make an empty path.
    if (! (radius > 0.0f) || ! (width > 0.0f) || from == to)
        return;
    juce::Path arc;
    // addCentredArc sweeps from its first angle to its second, so ordering them lets callers pass
    // the ends either way round, as the bipolar arc does when the value is past the top.
    arc.addCentredArc (c.x, c.y, radius, radius, 0.0f, juce::jmin (from, to), juce::jmax (from, to), true);
    // Butt caps end the stroke exactly at the given angles, so arcs meet the top cleanly.
    g.strokePath (arc, juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

juce::Rectangle<float> circle (juce::Point<float> c, float diameter) { return juce::Rectangle<float> (diameter, diameter).withCentre (c); }
} // namespace

// Size classes 0, 2 and 3 have their own sizes. Class 1 and any other number fall to the default
// row.
Knob::Geometry Knob::geometryForClass (int sizeClass) noexcept
{
    switch (sizeClass)
    {
        case 0: return { 44, 28, 30, 40, 3.5f, 4.25f, 5, 3, 4 };
        case 2: return { 56, 38, 40, 52, 5, 5.75f, 6, 4, 4.5f };
        case 3: return { 80, 58, 60, 74, 7, 8, 8, 5.5f, 5 };
        default: return { 48, 30, 34, 44, 4, 4.75f, 5.5f, 3.25f, 4 };
    }
}

// Preferred component width and height per class, with the same fallback as geometryForClass.
juce::Point<int> Knob::defaultSize (int sizeClass) noexcept
{
    switch (sizeClass)
    {
        case 0: return { 44, 96 };
        case 2: return { 96, 108 };
        case 3: return { 96, 132 };
        default: return { 96, 100 };
    }
}

Knob::Geometry Knob::geometry() const noexcept
{
    // Scales the class geometry down to fit the component and never up, because size is capped at
    // the class diameter. Example: class 3 (diameter 80) in a 96×60 component gives size 60 and k
    // = 0.75, so every length is multiplied by 0.75. An empty component gives k = 0 and all-zero
    // geometry.
    auto g = geometryForClass (sizeClass);
    const auto size = juce::jmax (0.0f, juce::jmin ((float) getWidth(), (float) getHeight(), g.diameter));
    const auto k = size / g.diameter;
    for (auto* v : { &g.diameter, &g.trackDiameter, &g.faceDiameter, &g.ringDiameter, &g.strokeUnit, &g.dragStroke, &g.hitBand,
                     &g.ringSpacing, &g.markerDiameter })
        *v *= k;
    return g;
}

// Returns x unchanged unless a drag is in progress. Otherwise the nearest valid detent within its
// capture radius is chosen; a tie keeps the earlier one. Inside 35 % of the width the value snaps
// exactly; further out a smoothstep pull fades to zero at the capture edge, scaled by strength.
// Example: detent 0.5, width 0.1, strength 1, x = 0.57 gives distance 0.07 and inner 0.035. Then t
// = 1 − 0.035/0.065 ≈ 0.462 and pull ≈ 0.442, so the result is 0.57 − 0.07·0.442 ≈ 0.539.
double Knob::snapToDetents (double x, bool dragging, bool fine, const std::vector<Detent>& detents)
{
    if (! dragging || detents.empty() || ! std::isfinite (x))
        return x;
    const Detent* chosen = nullptr;
    double best = 0.0;
    for (const auto& d : detents)
    {
        // The method is static and may be handed any list, so it filters again what setDetents
        // already filters.
        if (! (std::isfinite (d.value) && std::isfinite (d.width) && std::isfinite (d.strength) && d.width > 0.0 && d.strength > 0.0))
            continue;
        const auto distance = std::abs (x - d.value);
        // Fine (Shift) drags capture only within a quarter of the width, so precise moves near a
        // detent are not swallowed.
        const auto capture = fine ? d.width * 0.25 : d.width;
        if (distance <= capture && (chosen == nullptr || distance < best))
        {
            chosen = &d;
            best = distance;
        }
    }
    if (chosen == nullptr)
        return x;
    auto w = chosen->width, s = chosen->strength;
    if (fine)
    {
        w *= 0.25;
        // In fine mode the pull also weakens to 35 % of the detent's strength.
        s *= 0.35;
    }
    const auto inner = 0.35 * w;
    if (best <= inner)
        return chosen->value;
    // The floor on the divisor keeps a vanishingly small width from dividing by zero.
    const auto t = 1.0 - (best - inner) / juce::jmax (w - inner, 2.220446049250313e-16);
    const auto h = juce::jlimit (0.0, 1.0, t);
    // Strength is clamped here again because a caller of this static method may pass one above 1.
    const auto pull = h * h * (3.0 - 2.0 * h) * juce::jlimit (0.0, 1.0, s);
    return x + (chosen->value - x) * pull;
}

Knob::Knob (int sizeClassToUse, bool isBipolar, bool isModulated)
    : sizeClass (sizeClassToUse), bipolar (isBipolar), modulated (isModulated)
{
    holdWhileWindowHidden (*this);
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // stopAtEnd = true: dragging past either end stops there instead of wrapping round the circle.
    setRotaryParameters (startAngle, startAngle + travel, true);
    // The default is a continuous 0..1 range; attachToParameter's binding is what ties it to a
    // parameter.
    setRange (0.0, 1.0, 0.0);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    const auto size = defaultSize (sizeClass);
    setSize (size.x, size.y);
}

Knob::~Knob()
{
    // JUCE 7.0.5 leaves a menu open when its target is deleted: close it, so a depth drag in it
    // ends now; its result then finds no widget and does nothing.
    if (menuShowing)
        juce::PopupMenu::dismissAllActiveMenus();
    // Whatever is in progress ends before the members go: the host must see every gesture end.
    stopTimer();
    endDepthDrag();
    editor.reset();
    binding.reset();
}

void Knob::attachToParameter (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId)
{
    // The old binding is dropped first. An id the state does not know leaves the knob unbound.
    binding.reset();
    if (auto* parameter = state.getParameter (parameterId))
    {
        binding = std::make_unique<SliderBinding> (*parameter, *this);
        // Choice and bool parameters switch on choiceStepping. Nothing here switches it off again,
        // so only setChoiceStepping(false) does.
        if (dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr || dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
            choiceStepping = true;
    }
}

void Knob::setChoiceStepping (bool on) { choiceStepping = on; }

juce::String Knob::getParameterId() const { return binding != nullptr ? binding->getParameterId() : juce::String(); }

juce::StringArray Knob::choiceTexts() const
{
    juce::StringArray texts;
    // An interval below 1, including 0 for a continuous range, steps by 1.
    const auto step = juce::jmax (1.0, getInterval());
    // The half-step slack keeps the maximum despite rounding, and the list stops at 64 entries.
    // Example: range 0..3 with interval 1 yields four texts, for 0, 1, 2 and 3.
    for (auto v = getMinimum(); v <= getMaximum() + step * 0.5 && texts.size() < 64; v += step)
        texts.add (valueFormatter ? valueFormatter (v) : juce::String (v, 2));
    return texts;
}

juce::PopupMenu Knob::buildChoiceMenu() const
{
    juce::PopupMenu menu;
    const auto texts = choiceTexts();
    const auto step = juce::jmax (1.0, getInterval());
    // The index of the current choice, rounded, so a value slightly off a step still ticks the
    // right entry.
    const auto current = juce::roundToInt ((getValue() - getMinimum()) / step);
    for (int i = 0; i < texts.size(); ++i)
        menu.addItem (i + 1, texts[i], true, i == current);
    return menu;
}

void Knob::showChoiceMenu()
{
    modulation::showMenuAt (*this, buildChoiceMenu(), menuShowing, makeChoiceMenuResultHandler(), getWidth());
}

std::function<void (int)> Knob::makeChoiceMenuResultHandler()
{
    // Called only while the knob lives.
    return modulation::guardedMenuResult (*this, menuShowing, [this] (int result) {
        // Result 0 (dismissed) changes nothing. Otherwise the id maps back to min + (id − 1)·step.
        if (result > 0)
            setValueAsUserGesture (getMinimum() + (result - 1) * juce::jmax (1.0, getInterval()));
    });
}

// One choice per choiceStepPixels of travel (right or up) from the press; the slider's open
// drag gesture carries each change to the parameter.
void Knob::stepChoiceTo (juce::Point<float> pointer)
{
    // Rightward and upward moves both count as positive, because screen y grows downward.
    const auto travel = (pointer.x - dragDownPoint.x) + (dragDownPoint.y - pointer.y);
    // Truncation moves toward zero, so a partial step does nothing. Example: 2.5 step-lengths
    // right gives +2, and 2.5 down gives −2.
    const auto steps = static_cast<int> (std::trunc (travel / choiceStepPixels));
    const auto step = juce::jmax (1.0, getInterval());
    // Stepping is always measured from the value at the press (choiceAtDown) and clamped into the
    // range, so moving back returns to earlier choices.
    const auto target = juce::jlimit (getMinimum(), getMaximum(), choiceAtDown + steps * step);
    // Values are only sent when the choice changes, not on every mouse move.
    if (! juce::approximatelyEqual (target, getValue()))
        setValue (target, juce::sendNotificationSync);
}

//==============================================================================
void Knob::setLabel (const juce::String& text)
{
    if (text == label)
        return;
    label = text;
    // The label doubles as the component title.
    setTitle (label);
    repaint();
}

void Knob::setArcMuted (bool muted)
{
    if (muted == arcMuted)
        return;
    arcMuted = muted;
    repaint();
}

void Knob::setCompactLabel (bool compact)
{
    if (compact == compactLabel)
        return;
    compactLabel = compact;
    repaint();
}

void Knob::setValueParser (std::function<std::optional<double> (const juce::String&)> parser) { valueParser = std::move (parser); }

void Knob::setValueFormatter (std::function<juce::String (double)> formatter)
{
    valueFormatter = std::move (formatter);
    repaint();
}

// The formatter wins. Without one the value shows with two decimals, as knobTwoDecimals does.
juce::String Knob::getValueText() const { return valueFormatter ? valueFormatter (getValue()) : knobTwoDecimals (getValue()); }

void Knob::setTickValues (std::vector<double> values)
{
    ticks.clear();
    // Non-finite tick values are dropped, so paint never has to place NaN.
    for (auto v : values)
        if (std::isfinite (v))
            ticks.push_back (v);
    repaint();
}

void Knob::setDetents (std::vector<Detent> list)
{
    detents.clear();
    // Invalid detents are dropped and strength is capped at 1. An empty list turns snapping off.
    for (auto d : list)
        if (std::isfinite (d.value) && std::isfinite (d.width) && std::isfinite (d.strength) && d.width > 0.0 && d.strength > 0.0)
            detents.push_back ({ d.value, d.width, juce::jmin (d.strength, 1.0) });
}

void Knob::setTooltip (const juce::String& text)
{
    baseTooltip = text;
    updateTooltip();
}

// Pushes the composed text from getTooltip to the base class, so every hook change that calls this
// refreshes what hover shows.
void Knob::updateTooltip() { juce::SettableTooltipClient::setTooltip (getTooltip()); }

juce::String Knob::getTooltip()
{
    juce::String extra;
    // The routing-mode hint takes priority over the modulation summary. The two are never shown
    // together.
    if (routingActive)
        extra = "Routing mode - drag to set depth, Esc to exit";
    else if (const auto summary = hooks.summaryText(); summary.isNotEmpty())
        extra = summary + "  -  " + modulation::depthDragKeyName() + "-drag to adjust, right-click for every route";
    auto text = baseTooltip;
    if (extra.isNotEmpty())
        text << (baseTooltip.isNotEmpty() ? "\n" : "") << extra;
    return text;
}

//==============================================================================
void Knob::setModulatable (bool on)
{
    drop.modulatable = on;
    // Turning modulation off also clears the hover and source highlight, so no stale halo stays
    // drawn.
    if (! on)
        drop.hover = sourceHighlight = false;
    repaint();
}

void Knob::setModulated (bool on)
{
    if (on == modulated)
        return;
    modulated = on;
    updateTooltip();
    repaint();
}

void Knob::setModulationRoutes (std::function<std::vector<modulation::Route>()> routes) { hooks.routes = std::move (routes); }

void Knob::setModulationSources (juce::StringArray names, std::function<void (int)> handler)
{
    hooks.sourceNames = std::move (names);
    hooks.modulateFrom = std::move (handler);
}

void Knob::setModulationSummaryHooks (std::function<juce::String()> summary, std::function<void()> remove)
{
    hooks.summary = std::move (summary);
    hooks.remove = std::move (remove);
    updateTooltip();
}

void Knob::setModulationDepthHooks (std::function<float()> get, std::function<void()> begin, std::function<void (float)> set,
                                    std::function<void()> end)
{
    hooks.getDepth = std::move (get);
    hooks.beginDepth = std::move (begin);
    hooks.setDepth = std::move (set);
    hooks.endDepth = std::move (end);
    updateTooltip();
}

void Knob::setModulationOverlayProvider (std::function<std::vector<ModulationOverlay>()> provider)
{
    overlayProvider = std::move (provider);
    updateTooltip();
    repaint();
}

void Knob::setModulationColourProvider (std::function<juce::Colour()> provider)
{
    hooks.colour = std::move (provider);
    repaint();
}

void Knob::setMidiLearnHandler (std::function<void()> handler) { hooks.midiLearn = std::move (handler); }
void Knob::setRevealInMatrixHandler (std::function<void()> handler) { hooks.revealInMatrix = std::move (handler); }

void Knob::setMidiLearnActive (bool on)
{
    if (on == learnActive)
        return;
    learnActive = on;
    // The timer is shared with the drop pulse. It only stops when neither learn nor the pulse
    // still needs it, and the phase then resets so the next animation starts from the same
    // brightness.
    if (on)
        startTimerHz (30);
    else if (! pulseActive)
    {
        stopTimer();
        pulsePhase = 0.0f;
    }
    repaint();
}

void Knob::setModulationDepthMarker (double marker)
{
    // The marker is a proportion of the travel, so NaN becomes 0 and anything else is clamped to
    // [0, 1].
    depthMarker = std::isfinite (marker) ? juce::jlimit (0.0, 1.0, marker) : 0.0;
    repaint();
}

void Knob::setSourceHighlight (bool on, juce::Colour colour)
{
    if (on == sourceHighlight && colour == highlightColour)
        return;
    sourceHighlight = on;
    highlightColour = colour;
    repaint();
}

void Knob::setRoutingMode (int sourceId, juce::Colour colour, std::function<float()> get, std::function<void()> begin,
                           std::function<void (float)> set, std::function<void()> end)
{
    // A source id of 0 or less leaves routing mode off, though the given hooks are still stored.
    routingActive = sourceId > 0;
    routingSource = sourceId;
    routingColour = colour;
    routingGet = std::move (get);
    routingBegin = std::move (begin);
    routingSet = std::move (set);
    routingEnd = std::move (end);
    updateTooltip();
    repaint();
}

void Knob::clearRoutingMode()
{
    // Only a drag begun in routing mode belongs to it; a plain depth drag runs on to its mouse-up.
    if (depthDrag != nullptr && depthDrag->routing)
        endDepthDrag();
    routingActive = false;
    routingSource = 0;
    routingGet = nullptr;
    routingBegin = nullptr;
    routingSet = nullptr;
    routingEnd = nullptr;
    updateTooltip();
    repaint();
}

// Forces hover, press, focus and depth-drag looks without a mouse. paint ORs each flag with the
// live state, so these can only add looks, never hide them.
void Knob::showStateForPicture (bool hovered, bool pressed, bool focused, bool depthDragging)
{
    pictureHovered = hovered;
    picturePressed = pressed;
    pictureFocused = focused;
    pictureDepthDrag = depthDragging;
    repaint();
}

void Knob::startPulse()
{
    pulseActive = true;
    // The pulse lasts one second from now. timerCallback and paint both end it once the deadline
    // has passed.
    pulseDeadline = juce::Time::getMillisecondCounter() + 1000;
    startTimerHz (30);
    repaint();
}

void Knob::timerCallback()
{
    // Advancing 1/30 per tick at 30 Hz makes one brightness cycle per second. The floor wraps the
    // phase back into [0, 1).
    pulsePhase += 1.0f / 30.0f;
    pulsePhase -= std::floor (pulsePhase);
    if (pulseActive && juce::Time::getMillisecondCounter() > pulseDeadline)
    {
        pulseActive = false;
        if (! learnActive)
        {
            stopTimer();
            pulsePhase = 0.0f;
        }
    }
    repaint();
}

//==============================================================================
juce::PopupMenu Knob::buildContextMenu() const { return modulation::buildContextMenu (hooks, learnActive); }

std::function<void (int)> Knob::makeMenuResultHandler()
{
    return modulation::guardedMenuResult (*this, menuShowing, [this] (int result) { handleMenuResult (result); });
}

void Knob::showContextMenu()
{
    modulation::showMenuAt (*this, buildContextMenu(), menuShowing, [this] (int result) { handleMenuResult (result); });
}

void Knob::handleMenuResult (int result)
{
    modulation::MenuActions actions;
    // Reset uses the slider's double-click return value, the same default that Alt-click and
    // double-click use.
    actions.resetToDefault = [this] { setValueAsUserGesture (getDoubleClickReturnValue()); };
    // The raw number is copied, not the formatted text, so pasteValue's leading-number parse reads
    // it back exactly.
    actions.copyValue = [this] { juce::SystemClipboard::copyTextToClipboard (juce::String (getValue())); };
    actions.pasteValue = [this] { pasteValue(); };
    actions.enterValue = [this] { beginInlineEdit(); };
    actions.modulationChanged = [this] (bool isModulated) { setModulated (isModulated); };
    modulation::handleMenuResult (result, hooks, actions);
}

void Knob::pasteValue()
{
    // Nothing happens if the clipboard is empty or does not start with a number.
    if (const auto text = value_entry::clipboardText())
        if (const auto number = value_entry::leadingNumber (*text))
            setValueAsUserGesture (*number);
}

void Knob::setValueAsUserGesture (double value) { value_entry::setValueAsUserGesture (*this, binding.get(), value); }

//==============================================================================
void Knob::beginInlineEdit()
{
    // valueArea is only filled by paint, and emptied when the value row has no height, so no
    // editor opens before the first paint or on a knob too short for the row.
    if (valueArea.isEmpty())
        return;
    inline_value_editor::Config config;
    config.text = getValueText();
    config.font = theme::fontFor (theme::text::value);
    config.justification = juce::Justification::centred;
    // The value row is as wide as the knob, and the knob clips what lies outside it: the editor
    // stays inside, its side margins shrink to what the text leaves over, and text still wider
    // is narrowed as the value row narrows it, so that a small knob's "20.0 kHz" opens whole
    // instead of cut to "20.0 k".
    const auto area = valueArea.getIntersection (getLocalBounds());
    // Example: a 60 px area leaves room = 56. An 80 px wide text is narrowed by the 0.7 floor to
    // 56 px; a 64 px text gets scale 0.875.
    const auto room = static_cast<float> (juce::jmax (1, area.getWidth() - 4));
    if (const auto wide = config.font.getStringWidthFloat (config.text); wide > room)
        config.font.setHorizontalScale (config.font.getHorizontalScale() * juce::jmax (0.7f, room / wide));
    const auto textWidth = static_cast<int> (std::ceil (config.font.getStringWidthFloat (config.text)));
    // Example: a 60 px area with 50 px of text gives (60 − 50)/2 − 1 = 4 px sides. Wider text
    // bottoms out at 1 px, and short text gets at most 8 px.
    const int side = juce::jlimit (1, 8, (area.getWidth() - textWidth) / 2 - 1);
    config.border = { 1, side, 1, side };
    config.onCommit = [this] (const juce::String& text) {
        // A custom parser replaces parseTyped entirely. parseTyped gets the parameter id (empty
        // when unbound) and the slider's range.
        const auto parsed = valueParser ? valueParser (text)
                                        : value_entry::parseTyped (text, binding != nullptr ? binding->getParameterId() : juce::String(),
                                                                   getMinimum(), getMaximum());
        // The text is parsed before the reset, so it is never read after the editor that passed it
        // is gone. A failed parse just closes the editor, leaving the value as it was.
        editor.reset();
        if (parsed)
            setValueAsUserGesture (*parsed);
        repaint();
    };
    config.onCancel = [this] {
        editor.reset();
        repaint();
    };
    // Any editor already open is destroyed before the new one, so only one exists at a time.
    editor.reset();
    editor = inline_value_editor::begin (*this, area, std::move (config));
}

bool Knob::keyPressed (const juce::KeyPress& key)
{
    // Keys that arrowKeyTarget does not map return false, so they pass on to the parent.
    const auto target = value_entry::arrowKeyTarget (*this, key);
    if (! target)
        return false;
    setValueAsUserGesture (*target);
    return true;
}

//==============================================================================
bool Knob::isOnRingBand (juce::Point<float> p) const
{
    const auto g = geometry();
    // The knob's circle sits centred horizontally at the top of the component, half a diameter
    // down.
    const juce::Point<float> c ((float) getWidth() * 0.5f, g.diameter * 0.5f);
    // A press counts as on the ring if its distance from the centre is within hitBand of the
    // ring's radius.
    return std::abs (p.getDistanceFrom (c) - g.ringDiameter * 0.5f) <= g.hitBand;
}

void Knob::setDragParameters (bool shift)
{
    // fineDrag also narrows detent capture in snapValue. Shift scales velocity-mode sensitivity to
    // a tenth.
    fineDrag = shift;
    setVelocityModeParameters (shift ? 0.1 : 1.0, 1, 0.0, false, juce::ModifierKeys::ctrlAltCommandModifiers);
}

void Knob::mouseMove (const juce::MouseEvent& e)
{
    if (routingActive)
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    else if (valueArea.contains (e.getPosition()))
        setMouseCursor (choiceStepping ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::IBeamCursor);
    else
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    juce::Slider::mouseMove (e);
}

void Knob::mouseDown (const juce::MouseEvent& e)
{
    // Both flags reset on every press. lastPressWasDepthDrag deliberately survives until the
    // double-click callback, which reads it.
    pressIsDepthDrag = lastPressWasDepthDrag = false;
    if (e.mods.isPopupMenu())
    {
        showContextMenu();
        return;
    }
    // A middle press is a slip: it neither turns, sets a depth nor resets (nor its drag, release
    // or double-click).
    if (! isPrimaryPress (e))
        return;
    // In routing mode any primary press sets the depth, wherever it lands.
    if (routingActive && routingSet)
    {
        beginDepthDrag (e);
        return;
    }
    // A depth drag needs the knob to be modulated and some depth source present. It starts with
    // Ctrl/Cmd anywhere, or on the ring band when both get and set depth hooks exist.
    if (modulated && (hooks.setDepth || routingSet || overlayProvider)
        && (e.mods.isCommandDown() || (hooks.getDepth && hooks.setDepth && isOnRingBand (e.position))))
    {
        beginDepthDrag (e);
        return;
    }
    if (e.mods.isAltDown())
    {
        setValueAsUserGesture (getDoubleClickReturnValue());
        return;
    }
    setDragParameters (e.mods.isShiftDown());
    // The press point and value are kept: dragPointer follows from here for Shift scaling, and
    // choice stepping counts travel from dragDownPoint and choiceAtDown.
    dragPointer.begin (e.position);
    dragDownPoint = e.position;
    choiceAtDown = getValue();
    // Only choice knobs treat a press on the value text specially, opening the list on release in
    // mouseUp.
    pressOnValueText = choiceStepping && valueArea.contains (e.getPosition());
    juce::Slider::mouseDown (e);
}

void Knob::beginDepthDrag (const juce::MouseEvent& e)
{
    endDepthDrag(); // never two open depth gestures
    pressIsDepthDrag = lastPressWasDepthDrag = true;
    // Depth follows vertical travel from the original press, not from the last drag event.
    dragStartY = e.getMouseDownY();
    // The drag starts from the depth of the route it edits (the depth hooks'), so that a route
    // from another source drawn first on the ring does not set where it starts.
    float start = 0.0f;
    if (routingActive && routingGet)
        start = routingGet();
    else if (hooks.getDepth && hooks.setDepth)
        start = hooks.getDepth();
    else if (const auto list = overlayProvider ? overlayProvider() : std::vector<ModulationOverlay>(); ! list.empty())
        start = list.front().amount;
    // Whatever the source, the starting depth passes through sanitisedDepth before use.
    dragStartDepth = modulation::sanitisedDepth (start);

    // The drag keeps the hooks it began with: routing mode changing meanwhile cannot split it.
    auto drag = std::make_unique<DepthDrag>();
    drag->routing = routingActive;
    // If routing mode has no set hook the drag falls back to the knob's own depth setter, while
    // end still comes from routing mode.
    drag->set = routingActive && routingSet ? routingSet : hooks.setDepth;
    drag->end = routingActive ? routingEnd : hooks.endDepth;
    // Each begin hook runs once per drag and is matched by exactly one end call in endDepthDrag.
    auto begin = routingActive ? routingBegin : hooks.beginDepth;
    depthDrag = std::move (drag);
    if (begin)
        begin();
    repaint();
}

void Knob::endDepthDrag()
{
    if (depthDrag == nullptr)
        return;
    // The hook is moved out and the drag cleared before it runs, so an end hook that re-enters
    // this knob (say through clearRoutingMode) finds no drag and cannot end it twice.
    const auto end = std::move (depthDrag->end);
    depthDrag.reset();
    if (end)
        end();
    repaint();
}

void Knob::mouseDrag (const juce::MouseEvent& e)
{
    if (! isPrimaryPress (e))
        return;
    if (pressIsDepthDrag)
    {
        // pressIsDepthDrag stays set, so the rest of this press is ignored rather than turning the
        // value.
        if (depthDrag == nullptr)
            return; // ended by clearRoutingMode
        // Each pixel of upward travel adds 0.01 (0.0025 with Shift), clamped to [−1, 1]. Example:
        // start 0.2 and 30 px up gives 0.5, or 0.275 with Shift.
        const auto depth = juce::jlimit (-1.0f, 1.0f, dragStartDepth + (float) (dragStartY - e.getPosition().y) * (e.mods.isShiftDown() ? 0.0025f : 0.01f));
        // The setter is copied first, so the drag can be ended during the call without the running
        // function being destroyed under it.
        if (auto set = depthDrag->set)
            set (depth);
        repaint();
        return;
    }
    // Shift is re-read on every move, so fine mode can be toggled mid-drag.
    setDragParameters (e.mods.isShiftDown());
    // The slider follows a pointer that moves a tenth as far with Shift.
    const auto pointer = dragPointer.follow (e);
    // Choice knobs skip the slider's own drag and set whole steps directly. A disabled knob or an
    // empty range does not move.
    if (choiceStepping)
    {
        if (isEnabled() && getMaximum() > getMinimum())
            stepChoiceTo (pointer);
        return;
    }
    // The slider sees the followed pointer instead of the real mouse, which is how Shift slows the
    // drag.
    juce::Slider::mouseDrag (e.withNewPosition (pointer));
}

void Knob::mouseUp (const juce::MouseEvent& e)
{
    if (! isPrimaryPress (e))
        return;
    if (pressIsDepthDrag)
    {
        // The release ends the depth gesture, or does nothing if clearRoutingMode already ended
        // it.
        pressIsDepthDrag = false;
        endDepthDrag();
        return;
    }
    juce::Slider::mouseUp (e);
    // A click (no drag) on a choice knob's value text opens the list of choices.
    if (pressOnValueText && e.mouseWasClicked() && ! e.mods.isPopupMenu() && isEnabled())
        showChoiceMenu();
    pressOnValueText = false;
}

void Knob::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Two presses that each set a route's depth (routing mode, the ring, Ctrl) are not a reset
    // of the parameter.
    if (lastPressWasDepthDrag || ! isPrimaryPress (e))
        return;
    // For choice knobs the first click already opened the list, so the double-click adds nothing.
    if (valueArea.contains (e.getPosition()) && choiceStepping)
        return; // the first click opened the list
    if (valueArea.contains (e.getPosition()))
        beginInlineEdit();
    else
        setValueAsUserGesture (getDoubleClickReturnValue());
}

double Knob::snapValue (double attemptedValue, DragMode mode)
{
    // Detents pull the value first, then the slider's own interval snapping applies to the result.
    return juce::Slider::snapValue (snapToDetents (attemptedValue, mode != notDragging, fineDrag, detents), mode);
}

//==============================================================================
void Knob::routeDropped()
{
    // A dropped route marks the knob modulated at once and starts the one-second pulse.
    setModulated (true);
    startPulse();
    menuAfterDrop.run ([this] { showContextMenu(); });
}

//==============================================================================
juce::Colour Knob::modulationColour() const
{
    if (hooks.colour)
        if (const auto c = hooks.colour(); ! c.isTransparent())
            return c;
    return theme::colourOf (role::accentModRing);
}

std::vector<Knob::ModulationOverlay> Knob::overlays() const
{
    std::vector<ModulationOverlay> list;
    if (overlayProvider)
        list = overlayProvider();
    // Without a provider list, the knob's own depth hook supplies a single overlay in the
    // modulation colour.
    if (list.empty() && hooks.getDepth)
        list.push_back ({ modulationColour(), modulation::sanitisedDepth (hooks.getDepth()), 0, 0 });
    for (auto& o : list)
        o.amount = modulation::sanitisedDepth (o.amount);
    return list;
}

namespace
{
// Paints the ring (when given), the face and the track around (0, 0).
void paintStaticLayers (juce::Graphics& g, const Knob::Geometry& geo, const Knob::StaticLook& look)
{
    // Drawn around the origin; callers translate to the knob centre first.
    const juce::Point<float> c;
    if (! look.ring.isTransparent())
    {
        g.setColour (look.ring);
        g.drawEllipse (circle (c, geo.ringDiameter), 0.58f * geo.strokeUnit);
    }
    const auto faceBox = circle (c, geo.faceDiameter);
    const auto base = look.base;
    const auto edge = base.darker (look.pressed ? 0.62f : 0.48f);
    if (! look.pressed)
    {
        g.setColour (juce::Colours::black.withAlpha (0.24f));
        // The shadow is offset 1 px left and grown by 2 px, so it shows 1 px on each side and 2 px
        // below the face.
        g.fillEllipse (faceBox.getX() - 1.0f, faceBox.getY(), geo.faceDiameter + 2.0f, geo.faceDiameter + 2.0f);
    }
    auto top = base.brighter (0.13f), bottom = base.darker (0.24f);
    if (look.pressed)
        std::swap (top, bottom);
    juce::ColourGradient gradient (top, c.x, faceBox.getY(), bottom, c.x, faceBox.getBottom(), false);
    gradient.addColour (0.46, base);
    g.setGradientFill (gradient);
    g.fillEllipse (faceBox);
    if (! look.pressed)
    {
        // A faint highlight spot up and left of centre. It is left out while pressed.
        g.setColour (base.brighter (0.22f).withAlpha (0.2f));
        g.fillEllipse (juce::Rectangle<float> (0.28f * geo.faceDiameter, 0.18f * geo.faceDiameter)
                           .withCentre ({ c.x - 0.15f * geo.faceDiameter, c.y - 0.18f * geo.faceDiameter }));
    }
    g.setColour (edge.withAlpha (0.72f));
    g.drawEllipse (faceBox.reduced (0.5f), 1.0f);
    g.setColour (look.track);
    // The track always spans the full 270° sweep, whatever the value.
    strokeArc (g, c, geo.trackDiameter * 0.5f, startAngle, startAngle + travel, 2.0f);
}

// A cache key plus its picture: geometry, colours as ARGB, press state, device scale and sub-pixel
// phase must all match for a reuse.
struct CachedLayers
{
    std::array<float, 9> geometry;
    juce::uint32 ring, base, track;
    bool pressed;
    float scaleX, scaleY, phaseX, phaseY;
    juce::Image image;
};

// Released with JUCE's other shared objects at shutdown, before the images' owners go.
struct LayerCache : juce::DeletedAtShutdown
{
    // Clearing the instance lets getInstance build a fresh cache if anything paints after shutdown
    // began.
    ~LayerCache() override { clearSingletonInstance(); }
    std::vector<CachedLayers> entries;
    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (LayerCache)
};
} // namespace

JUCE_IMPLEMENT_SINGLETON (LayerCache)

void Knob::paintCachedLayers (juce::Graphics& g, juce::Point<float> c, const Geometry& geo, const StaticLook& look)
{
    // Message thread only, like all painting; a small cache that starts over when full. The
    // picture is drawn in device pixels at the sub-pixel place the knob lands on, so it is copied,
    // not resampled, at any display scale.
    auto& cache = LayerCache::getInstance()->entries;
    const auto half = geo.diameter * 0.5f + 2.0f; // room for the shadow and the ring's stroke
    // A zero diameter, or a placement that placeInDevice declines, falls back to drawing the
    // layers straight into g every time.
    const auto placement = geo.diameter > 0.0f ? theme::placeInDevice (g, { c.x - half, c.y - half, 2.0f * half, 2.0f * half }, 0.0f, 1024 * 1024)
                                               : std::nullopt;
    if (! placement.has_value())
    {
        juce::Graphics::ScopedSaveState save (g);
        g.addTransform (juce::AffineTransform::translation (c));
        paintStaticLayers (g, geo, look);
        return;
    }
    const auto& p = *placement;
    const std::array<float, 9> key { geo.diameter, geo.trackDiameter, geo.faceDiameter, geo.ringDiameter, geo.strokeUnit,
                                     geo.dragStroke, geo.hitBand, geo.ringSpacing, geo.markerDiameter };
    auto found = std::find_if (cache.begin(), cache.end(), [&] (const CachedLayers& e) {
        // Floats are compared exactly. Any change in scale or sub-pixel phase makes a new picture
        // rather than a resampled old one.
        return e.geometry == key && e.ring == look.ring.getARGB() && e.base == look.base.getARGB() && e.track == look.track.getARGB()
               && e.pressed == look.pressed && e.scaleX == p.toDevice.mat00 && e.scaleY == p.toDevice.mat11
               && e.phaseX == p.phase.x && e.phaseY == p.phase.y && e.image.getWidth() == p.width && e.image.getHeight() == p.height;
    });
    if (found == cache.end())
    {
        // When 256 pictures are held the whole cache is dropped and refilled on demand, not
        // trimmed one by one.
        if (cache.size() >= 256)
            cache.clear();
        auto image = theme::makeDevicePicture (p);
        {
            juce::Graphics ig (image);
            theme::prepareDeviceContext (ig, p);
            ig.addTransform (juce::AffineTransform::translation (c));
            paintStaticLayers (ig, geo, look);
        }
        cache.push_back ({ key, look.ring.getARGB(), look.base.getARGB(), look.track.getARGB(), look.pressed, p.toDevice.mat00,
                           p.toDevice.mat11, p.phase.x, p.phase.y, image });
        // The just-added entry; push_back may have moved the others, so the iterator is taken
        // afresh.
        found = cache.end() - 1;
    }
    theme::drawDevicePicture (g, found->image, p);
}

void Knob::paint (juce::Graphics& g)
{
    // The pulse is also ended here, so a late timer tick cannot leave it showing past its
    // deadline.
    if (pulseActive && juce::Time::getMillisecondCounter() > pulseDeadline)
        pulseActive = false;

    const auto& theme = theme::currentTheme();
    const auto geo = geometry();
    const auto bounds = getLocalBounds().toFloat();
    const juce::Point<float> c (bounds.getX() + bounds.getWidth() * 0.5f, bounds.getY() + geo.diameter * 0.5f);
    const auto ringRect = circle (c, geo.ringDiameter);
    const auto ringR = geo.ringDiameter * 0.5f;
    const auto modColour = modulationColour();

    // Halo while a source is dragged.
    const auto haloColour = highlightColour.isTransparent() ? modColour : highlightColour;
    // A hover that is not accepting draws the refusal look. The two branches below only run for
    // accepted hovers, or with no hover at all.
    if (drop.hover && ! drop.accepting)
    {
        // A drop here would be refused (the product says why): a thin dashed ring, no target dot.
        juce::Path ring;
        ring.addEllipse (ringRect);
        juce::Path dashed;
        const float dashes[] { 3.0f, 3.0f };
        juce::PathStrokeType (1.2f).createDashedStroke (dashed, ring, dashes, 2);
        g.setColour (theme.colour (role::textMuted).withAlpha (0.8f));
        g.fillPath (dashed);
    }
    else if (drop.hover)
    {
        const auto stroke = juce::jmax (0.48f * geo.strokeUnit, 1.8f);
        g.setColour (haloColour.withAlpha (0.88f));
        g.drawEllipse (ringRect, stroke);
        g.setColour (haloColour.withAlpha (0.96f));
        g.fillEllipse (circle ({ c.x, ringRect.getY() + stroke + 1.0f }, 5.0f));
    }
    else if (sourceHighlight && ! pulseActive)
    {
        g.setColour (haloColour.withAlpha (0.34f));
        g.drawEllipse (ringRect.reduced (0.5f), juce::jmax (0.24f * geo.strokeUnit, 1.0f));
    }

    // Ring, face and track: the same for most knobs of a page, so painted once into a shared
    // picture per look and scale (stroking and filling these paths is most of a knob's cost).
    juce::Colour steadyRing;
    // The pulsing ring changes every frame, so it is drawn directly. Only the steady ring, passed
    // as steadyRing, goes into the cached picture, and it is left transparent (skipped) otherwise.
    if ((modulated || pulseActive) && ! drop.hover)
    {
        if (pulseActive)
        {
            g.setColour (modColour.withAlpha (0.1f + 0.9f * pulseBrightness (pulsePhase)));
            g.drawEllipse (ringRect, 0.58f * geo.strokeUnit);
        }
        else
            steadyRing = modColour.withAlpha (0.34f);
    }
    const auto faceBox = circle (c, geo.faceDiameter);
    const bool depthDragging = depthDrag != nullptr || pictureDepthDrag;
    const bool focused = hasKeyboardFocus (false) || pictureFocused;
    auto base = theme.colour (role::surfaceOverlay).brighter (isMouseOverOrDragging (false) || pictureHovered || depthDragging ? 0.08f : 0.02f);
    // In routing mode the face takes on the routing colour, mixed 55 % toward it.
    if (routingActive && ! routingColour.isTransparent())
        base = base.interpolatedWith (routingColour.withAlpha (0.55f), 0.55f);
    const bool pressed = isMouseButtonDown (true) || picturePressed;
    // Hover, routing tint and press all change the cache key, so each of these looks gets its own
    // picture.
    paintCachedLayers (g, c, geo, { steadyRing, base, theme.colour (role::borderSubtle), pressed });
    const auto trackR = geo.trackDiameter * 0.5f;

    if (routingActive)
    {
        g.setColour (routingColour.withAlpha (0.1f + 0.9f * pulseBrightness (pulsePhase)));
        g.drawEllipse (ringRect.expanded (2.0f), 1.25f);
    }

    // Track and value arc.
    const auto proportion = juce::jlimit (0.0, 1.0, valueToProportionOfLength (getValue()));
    // A non-finite proportion falls back to the start angle.
    const auto valueAngle = startAngle + travel * (float) (std::isfinite (proportion) ? proportion : 0.0);
    auto valueColour = theme.colour (role::textPrimary).withAlpha (pressed || focused ? 0.86f : 0.7f);
    if (learnActive)
    {
        const auto accent = theme.colour (role::accentPrimary);
        valueColour = accent.withMultipliedAlpha (0.5f + 0.5f * pulseBrightness (pulsePhase));
    }
    // Muting wins over the normal colour but not over the MIDI-learn glow.
    if (arcMuted && ! learnActive)
        valueColour = theme.colour (role::textMuted).withAlpha (0.42f);
    g.setColour (valueColour);
    const float arcWidth = arcMuted ? 1.5f : 3.0f;
    // Bipolar arcs run from the value to the top. Example: proportion 0.25 gives 1.625π, so the
    // arc covers 1.625π..2π; past the top, strokeArc reorders the ends.
    if (bipolar)
        strokeArc (g, c, trackR, valueAngle, topAngle, arcWidth);
    else
        strokeArc (g, c, trackR, startAngle, valueAngle, arcWidth);

    // Ticks.
    if (! ticks.empty())
    {
        size_t nearest = 0;
        // The tick nearest the value is drawn longer and brighter. A tie keeps the earlier tick.
        for (size_t i = 1; i < ticks.size(); ++i)
            if (std::abs (ticks[i] - getValue()) < std::abs (ticks[nearest] - getValue()))
                nearest = i;
        const auto ri = trackR + 0.55f * geo.strokeUnit;
        // Ticks start just outside the track and are capped 1 px inside the knob's circle.
        const auto ro = juce::jmin (ri + 1.35f * geo.strokeUnit, geo.diameter * 0.5f - 1.0f);
        // The plain ticks share one path: one fill instead of one per tick.
        juce::Path plain, near;
        for (size_t i = 0; i < ticks.size(); ++i)
        {
            auto p = valueToProportionOfLength (ticks[i]);
            p = std::isfinite (p) ? juce::jlimit (0.0, 1.0, p) : 0.0;
            // Subtracting π/2 turns JUCE's arc angle (0 at top) into the cos/sin angle for a
            // y-down screen: cos(θ − π/2) = sin θ and sin(θ − π/2) = −cos θ.
            const auto a = startAngle + travel * (float) p - MathConstants<float>::halfPi;
            const juce::Point<float> direction (std::cos (a), std::sin (a));
            const bool isNearest = i == nearest;
            const auto from = c + direction * (isNearest ? ri - 1.4f : ri);
            const auto to = c + direction * (isNearest ? ro + 1.2f : ro);
            (isNearest ? near : plain).addLineSegment ({ from, to }, isNearest ? juce::jmax (0.52f * geo.strokeUnit, 1.35f) : juce::jmax (0.34f * geo.strokeUnit, 0.9f));
        }
        g.setColour (theme.colour (role::borderSubtle).withAlpha (0.82f));
        g.fillPath (plain);
        g.setColour (theme.colour (role::textPrimary).withAlpha (0.92f));
        g.fillPath (near);
    }

    // Modulation overlays.
    if (modulated)
    {
        const auto list = overlays();
        const auto spacing = juce::jmax (geo.ringSpacing, 2.0f);
        int matrixIndex = 0, macroIndex = 0;
        for (const auto& o : list)
        {
            // Kind 1 overlays stack outward beyond the ring; all others stack inward from it. Only
            // the first three of each are drawn.
            const bool macro = o.kind == 1;
            const int index = macro ? macroIndex++ : matrixIndex++;
            // Skipped overlays are still counted, so the index and the "+N" total include
            // near-zero routes.
            if (index >= 3 || std::abs (o.amount) < 0.001f)
                continue;
            // Amount −1..1 spans the full travel: −1 is the start, 0 is the top (2π), +1 is the
            // end. Each arc runs from there to the top.
            const auto a = startAngle + travel * (o.amount + 1.0f) * 0.5f;
            const auto colour = o.colour.isTransparent() ? modColour : o.colour;
            if (macro)
            {
                const auto radius = juce::jmin (ringR + 0.28f * geo.strokeUnit + (float) index * spacing, geo.diameter * 0.5f - 1.0f);
                g.setColour (colour.withAlpha (index == 0 ? 0.92f : 0.7f));
                strokeArc (g, c, radius, a, topAngle, juce::jmax ((index == 0 ? 0.62f : 0.48f) * geo.strokeUnit, 1.0f));
                continue;
            }
            const auto radius = ringR - (float) index * spacing;
            // Only the innermost matrix arc thickens while a depth drag is open.
            const bool dragged = index == 0 && depthDragging;
            g.setColour (colour.withAlpha (dragged ? 1.0f : (index == 0 ? 0.86f : 0.66f)));
            strokeArc (g, c, radius, a, topAngle, dragged ? geo.dragStroke : (index == 0 ? 0.95f : 0.58f) * geo.strokeUnit);
            if (o.style == 1 || o.style == 2)
            {
                g.setColour ((o.style == 1 ? styleGreen : styleAmber).withAlpha (0.9f));
                strokeArc (g, c, radius - 0.42f * geo.strokeUnit, a, topAngle, juce::jmax (0.24f * geo.strokeUnit, 0.9f));
            }
        }
        // Example: five matrix overlays show "+2" near the ring's top right.
        if (matrixIndex > 3)
        {
            g.setColour (modColour);
            g.setFont (theme::fontFor (theme::text::labelSmall));
            g.drawText ("+" + juce::String (matrixIndex - 3), juce::Rectangle<float> (c.x + ringR - 12.0f, c.y - ringR - 4.0f, 14.0f, 10.0f),
                        juce::Justification::centred, false);
        }
        // The marker is a 0..1 proportion of the travel, converted to a cos/sin angle as for the
        // ticks.
        const auto markerAngle = startAngle + travel * (float) depthMarker - MathConstants<float>::halfPi;
        g.setColour (modColour);
        g.fillEllipse (circle (c + juce::Point<float> (std::cos (markerAngle), std::sin (markerAngle)) * ringR, geo.markerDiameter));
    }

    // The focus ring goes over the modulation arcs, which would otherwise hide it where they pass.
    if (focused)
    {
        g.setColour (theme.colour (role::borderFocus));
        g.drawEllipse (faceBox.expanded (2.0f), 2.0f);
    }

    // Pointer.
    g.setColour (theme.colour (role::textPrimary));
    // The pointer dot sits at 31 % of the track diameter. (sin, −cos) places a JUCE arc angle
    // directly.
    const auto pointerR = 0.31f * geo.trackDiameter;
    g.fillEllipse (circle (c + juce::Point<float> (std::sin (valueAngle), -std::cos (valueAngle)) * pointerR, 4.0f));

    // Label and value rows.
    const int rowH = compactLabel ? 15 : 22;
    // The rows start below the knob's circle, or below the whole component when it is shorter than
    // the diameter.
    const int knobHeight = juce::jmin (getHeight(), (int) geo.diameter);
    auto rows = getLocalBounds().withTrimmedTop (knobHeight);
    const auto labelRow = rows.removeFromTop (juce::jmin (rowH, rows.getHeight()));
    const auto valueRow = rows.removeFromTop (juce::jmin (rowH, rows.getHeight()));
    theme::drawText (g, compactLabel ? theme::text::labelSmall : theme::text::label, label, labelRow, theme.colour (role::textMuted),
                     juce::Justification::centred);
    // Compact knobs stand shoulder to shoulder (the envelope rows): their values keep 3 px clear
    // of each side, narrowing to fit, so neighbouring values never touch.
    theme::drawText (g, theme::text::value, getValueText(), valueRow.reduced (compactLabel ? juce::jmin (3, valueRow.getWidth() / 4) : 0, 0),
                     theme.colour (role::textPrimary), juce::Justification::centred);
    // The hit area is 4 px wider on each side and 2 px taller than the drawn row, for easier
    // clicks. It is updated only here, so after a resize it stays stale until the next paint.
    valueArea = { valueRow.getX() - 4, valueRow.getY() - 2, juce::jmax (0, valueRow.getWidth() + 8), juce::jmax (0, valueRow.getHeight() + 4) };
    if (valueRow.isEmpty())
        valueArea = {};
}
} // namespace vimbrel::widgets
