// The Osc Link card: detune in cents or Hz, and linked edits mirrored onto the other oscillator.
#include "ui/widgets/sound/DetuneBar.h"
#include "processor/PluginProcessor.h"
#include "processor/ValueText.h"
#include "ui/shell/Header.h"
#include "ui/theme/HierarchyTier.h"
#include "ui/theme/Palette.h"
#include "ui/widgets/common/CardKit.h"
#include "vimbrel/widgets/FloatCompare.h"

#include <cmath>
#include <utility>

namespace selvane::ui::widgets
{
namespace
{
// Cents and hertz convert at A440, so a detune in hertz is an offset from 440 Hz. For example,
// 1200 cents converts to (2 − 1) × 440 = 440 Hz, and −1200 cents to −220 Hz.
constexpr double kReferenceHz = 440.0;
// Two normalised values this close count as equal, so mirror writes nothing.
constexpr float kMirrorTolerance = 1.0e-6f;
// Both oscillators' id lists are built from this one array, so index i of the osc1 list and index
// i of the osc2 list name the same control.
const char* const kLinkedSuffixes[] { "Wave", "DcwDepth", "DcwAttack", "DcwDecay", "DcwSustain", "DcwRelease", "Level", "PulseWidth", "Semitone", "Fine" };

// Maps the parameter's normalised value back to its real range and rounds it to a choice index. A
// non-finite value falls back to the rounded default, and a null parameter gives −1. Callers
// compare the result with 1 or 2, so −1 matches neither.
int choiceIndexOf (const juce::RangedAudioParameter* parameter)
{
    if (parameter == nullptr)
        return -1;
    const float v = parameter->convertFrom0to1 (parameter->getValue());
    return std::isfinite (v) ? juce::roundToInt (v) : juce::roundToInt (parameter->convertFrom0to1 (parameter->getDefaultValue()));
}

juce::String signedWhole (double v, const juce::String& unit)
{
    const int whole = juce::roundToInt (vimbrel::finiteOr (v));
    return (whole >= 1 ? "+" : "") + juce::String (whole) + unit;
}

// Unit index 1 selects the hertz parameter. Any other index, including −1 from a missing
// detuneMode, selects the cents parameter.
juce::String detuneIdForUnit (int unitIndex) { return unitIndex == 1 ? "osc2DetuneHz" : "osc2Detune"; }
} // namespace

double detuneCentsToHz (double cents) { return (std::pow (2.0, cents / 1200.0) - 1.0) * kReferenceHz; }

// This is the inverse of detuneCentsToHz: −220 Hz gives a ratio of 0.5, which is −1200 cents. At
// −440 Hz or below the ratio is not positive, so the result is 0 instead of a log of a
// non-positive number.
double detuneHzToCents (double hz)
{
    const double ratio = (hz + kReferenceHz) / kReferenceHz;
    return ratio > 0.0 && std::isfinite (ratio) ? 1200.0 * std::log2 (ratio) : 0.0;
}

juce::String formatDetuneCents (double cents) { return signedWhole (cents, " ct"); }
juce::String formatDetuneHz (double hz) { return formatSigned (vimbrel::finiteOr (hz), 1, "Hz"); }
juce::String formatPhaseOffset (double degrees) { return signedWhole (degrees, juce::String (juce::CharPointer_UTF8 ("\xc2\xb0"))); }

// Index 0 or below is FREE, 1 is 1ST, and 2 or above is EACH, matching the RESET knob's ticks 0, 1
// and 2.
juce::String formatPhaseReset (double index)
{
    const int i = juce::roundToInt (vimbrel::finiteOr (index));
    return i <= 0 ? "FREE" : i == 1 ? "1ST" : "EACH";
}

juce::String formatReeseBeat (double hz) { return formatRateText (vimbrel::finiteOr (hz)); }

// For example, 2 gives "osc2Wave" through "osc2Fine", in the array's order.
juce::StringArray linkedOscillatorIds (int oscillator)
{
    juce::StringArray ids;
    for (const auto* suffix : kLinkedSuffixes)
        ids.add ("osc" + juce::String (oscillator) + suffix);
    return ids;
}

// ---------------------------------------------------------------------------------------------
DetuneBar::DetuneBar (SelvaneAudioProcessor& p) : processor (p), tree (p.getParameterTree())
{
    applyHierarchyTier (*this, HierarchyTier::secondary);

    title = std::make_unique<vimbrel::widgets::SectionTitle> ("Osc Link");
    addAndMakeVisible (*title);

    // index is the knob's slot in knobs. A null id leaves the knob unbound here, because DETUNE
    // gets its parameter from syncDetuneBinding.
    struct Control
    {
        int index;
        const char* label;
        const char* id; // bound here; DETUNE is bound by its unit
        const char* tooltip;
        ValueFormatter formatter;
    };
    const Control controls[] {
        { detuneKnob, "DETUNE", nullptr, "Osc 2 detune", nullptr },
        { driftKnob, "DRIFT", "oscDrift", "Oscillator drift", [] (double v) { return formatPercent (v, 0); } },
        { phaseKnob, "PHASE", "osc2PhaseOffset", "Osc 2 phase offset", formatPhaseOffset },
        { stereoKnob, "STEREO", "stereoWidth", "Stereo width", [] (double v) { return formatPercent (v, 0); } },
        { morphKnob, "MORPH", "pdMorphAmount", "Wave morph", [] (double v) { return formatPercent (v, 0); } },
        { modeKnob, "MODE", "mode", "Osc combine mode", [] (double v) { return juce::String (juce::roundToInt (vimbrel::finiteOr (v)) > 0 ? "RING" : "MIX"); } },
        { resetKnob, "RESET", "phaseMode", "Phase reset on a new note: free-running, first note after silence, or each note", formatPhaseReset },
        { beatKnob, "BEAT", "reeseBeat", "Reese beat: hertz added to osc 2", formatReeseBeat },
        { spreadKnob, "SPREAD", "reeseSpread", "Reese spread: osc 2's detune across the stereo field",
          [] (double v) { return formatPercent (v, 0); } },
    };
    for (const auto& control : controls)
    {
        auto knob = makeCardKnob (control.label, control.formatter);
        knob->setTooltip (control.tooltip);
        if (control.id != nullptr)
        {
            knob->setDetents (knobDetentsFor (control.id));
            if (control.index == modeKnob)
                knob->setTickValues ({ 0.0, 1.0 });
            if (control.index == resetKnob)
                knob->setTickValues ({ 0.0, 1.0, 2.0 });
            // A missing parameter leaves the knob unattached rather than failing.
            if (tree.getParameter (control.id) != nullptr)
                knob->attachToParameter (tree, control.id);
            // Only these five are wired as modulation targets here; DETUNE is wired whenever
            // syncDetuneBinding rebinds it.
            if (control.index == driftKnob || control.index == phaseKnob || control.index == morphKnob || control.index == beatKnob
                || control.index == spreadKnob)
                wireModulationTarget (*knob, processor, control.id);
        }
        knob->setCompactLabel (true);
        addAndMakeVisible (*knob);
        // Stored by index, so the later knobs[detuneKnob] and similar lookups find the right knob.
        knobs[static_cast<size_t> (control.index)] = std::move (knob);
    }
    lockChip = std::make_unique<vimbrel::widgets::InlineChipToggle> ("LOCK");
    lockChip->setValueFontRole (7);
    lockChip->attach (tree, "reeseLock");
    lockChip->setTooltip ("Reese lock: osc 2 takes osc 1's wave, shape and pulse width");
    lockChip->setHelpText ("Locks oscillator 2 to oscillator 1's wave, DCW depth and pulse width, so only BEAT and SPREAD tell them apart.");
    addAndMakeVisible (*lockChip);
    // When a unit change arrived mid-drag, the rebind happens on release. std::exchange clears the
    // flag, so later drags do not rebind again.
    knobs[detuneKnob]->onDragEnd = [this] {
        if (std::exchange (rebindAfterDrag, false))
            syncDetuneBinding (false);
    };

    // The unit choice exists only when detuneMode does; resized treats a null unitChoice as zero
    // width.
    if (tree.getParameter ("detuneMode") != nullptr)
    {
        unitChoice = std::make_unique<vimbrel::widgets::HeaderChoice> (tree, "detuneMode", "Detune unit");
        unitChoice->getComboBox().setTooltip ("Detune unit");
        addAndMakeVisible (*unitChoice);
    }

    // Any unit change rebinds DETUNE; only the user's own (seen by the parameter listener) converts.
    unitListener = vimbrel::widgets::AsyncParamListener::forComponent (tree, { "detuneMode" }, *this,
                                                                       [] (DetuneBar& bar) { bar.syncDetuneBinding (false); });
    // paint draws the link line from oscRelation, so a relation change only needs a repaint.
    relationListener = vimbrel::widgets::AsyncParamListener::forComponent (tree, { "oscRelation" }, *this, [] (DetuneBar& bar) { bar.repaint(); });

    // Each pair is watched in both directions, so a gesture on either oscillator mirrors onto the
    // other. A pair with either side missing is skipped.
    const auto one = linkedOscillatorIds (1), two = linkedOscillatorIds (2);
    for (int i = 0; i < one.size(); ++i)
    {
        auto* a = tree.getParameter (one[i]);
        auto* b = tree.getParameter (two[i]);
        if (a != nullptr && b != nullptr)
        {
            watched.push_back ({ a, b, 0 });
            watched.push_back ({ b, a, 0 });
        }
    }
    // A null partner marks the unit parameter; parameterValueChanged converts for it instead of
    // mirroring.
    if (auto* unit = tree.getParameter ("detuneMode"))
        watched.push_back ({ unit, nullptr, 0 });
    for (auto& w : watched)
        w.parameter->addListener (this);

    // The first call finds boundDetuneId empty, so it binds DETUNE to the current unit without
    // converting anything.
    syncDetuneBinding (false);
}

DetuneBar::~DetuneBar()
{
    // Removed under each parameter's own lock: no callback runs here after this.
    for (auto& w : watched)
        w.parameter->removeListener (this);
    relationListener.reset();
    unitListener.reset();
    lockChip.reset();
    for (auto& knob : knobs)
        knob.reset();
    unitChoice.reset();
    title.reset();
}

// An oscRelation index of 1 means linked edits and 2 means following. Any other index, including a
// missing parameter, is neither.
bool DetuneBar::isLinkedEdit() const { return choiceIndexOf (tree.getParameter ("oscRelation")) == 1; }
bool DetuneBar::isFollowing() const { return choiceIndexOf (tree.getParameter ("oscRelation")) == 2; }

void DetuneBar::syncDetuneBinding (bool convert)
{
    const auto target = detuneIdForUnit (choiceIndexOf (tree.getParameter ("detuneMode")));
    auto& knob = *knobs[detuneKnob];
    // Repeated notifications for the already bound unit end here without touching the knob.
    if (target == boundDetuneId)
        return;
    if (knob.isMouseButtonDown() && ! convert)
    {
        // A unit change from elsewhere during a DETUNE drag: the drag ends on the parameter it
        // began on (its gesture intact), and the knob follows the unit when it is released.
        rebindAfterDrag = true;
        return;
    }
    // Conversion needs a previous binding; the first bind has nothing to carry over.
    if (convert && boundDetuneId.isNotEmpty())
        convertDetune (boundDetuneId, target);
    boundDetuneId = target;
    const bool cents = target == "osc2Detune";
    knob.setValueFormatter (cents ? ValueFormatter (formatDetuneCents) : ValueFormatter (formatDetuneHz));
    knob.setDetents (knobDetentsFor (target));
    if (tree.getParameter (target) != nullptr)
        knob.attachToParameter (tree, target);
    wireModulationTarget (knob, processor, target);
}

// Carries the current detune value over to the other unit's parameter. For example, 100 cents
// becomes (2^(1/12) − 1) × 440 ≈ 26.2 Hz, which is then clamped to the target range, snapped, and
// normalised.
void DetuneBar::convertDetune (const juce::String& fromId, const juce::String& toId)
{
    auto* from = tree.getParameter (fromId);
    auto* to = tree.getParameter (toId);
    if (from == nullptr || to == nullptr)
        return;
    const float old = from->convertFrom0to1 (from->getValue());
    if (! std::isfinite (old))
        return;
    const double value = fromId == "osc2Detune" ? detuneCentsToHz (old) : detuneHzToCents (old);
    const auto& range = to->getNormalisableRange();
    // The value is clamped to the range before snapping, and clamped again to [0, 1] after
    // normalising, so an out-of-range conversion lands on the nearest end.
    const float normalised = juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (range.snapToLegalValue (juce::jlimit (range.start, range.end, static_cast<float> (value)))));
    // With writing set, parameterValueChanged ignores this write, so it is neither mirrored nor
    // converted back.
    const juce::ScopedValueSetter<bool> own (writing, true);
    to->beginChangeGesture();
    to->setValueNotifyingHost (normalised);
    to->endChangeGesture();
}

// Linear search by host parameter index. Each watched parameter appears once as a parameter, so
// the first match is the only one.
int DetuneBar::watchedIndexOf (int parameterIndex) const noexcept
{
    for (size_t i = 0; i < watched.size(); ++i)
        if (watched[i].parameter->getParameterIndex() == parameterIndex)
            return static_cast<int> (i);
    return -1;
}

// Open gestures are counted per watched parameter and only on the message thread. jmax keeps the
// count at zero if an end arrives without a begin.
void DetuneBar::parameterGestureChanged (int parameterIndex, bool starting)
{
    if (juce::Thread::getCurrentThreadId() != messageThread)
        return;
    const int i = watchedIndexOf (parameterIndex);
    if (i < 0)
        return;
    auto& open = watched[static_cast<size_t> (i)].openGestures;
    open = starting ? open + 1 : juce::jmax (0, open - 1);
}

void DetuneBar::parameterValueChanged (int parameterIndex, float newValue)
{
    // Changes are acted on only on the message thread, never during this bar's own writes, and
    // only while a gesture is open. Changes without a gesture, such as host automation, are
    // neither mirrored nor converted.
    if (juce::Thread::getCurrentThreadId() != messageThread || writing)
        return;
    const int i = watchedIndexOf (parameterIndex);
    if (i < 0 || watched[static_cast<size_t> (i)].openGestures <= 0)
        return;
    if (watched[static_cast<size_t> (i)].partner == nullptr)
    {
        // The user picked a unit: the detune is carried over inside their gesture (one undo step).
        syncDetuneBinding (true);
        return;
    }
    mirror (i, newValue);
}

// The partner receives the same normalised value, not a value converted between ranges. Nothing is
// written unless edits are linked and the value is finite.
void DetuneBar::mirror (int i, float value)
{
    if (! isLinkedEdit() || ! std::isfinite (value))
        return;
    auto* partner = watched[static_cast<size_t> (i)].partner;
    if (std::abs (partner->getValue() - value) <= kMirrorTolerance)
        return;
    // Nested in the user's gesture, so the undo history takes both oscillators as one step.
    const juce::ScopedValueSetter<bool> own (writing, true);
    partner->beginChangeGesture();
    partner->setValueNotifyingHost (value);
    partner->endChangeGesture();
}

// The link line appears only when following or in linked edit, and it is brighter when following.
// It runs along y 34 from x 8, width − 16 long, with a 10 px cap at each end; at width 200 the
// length is 184 and the right cap starts at x 182.
void DetuneBar::paint (juce::Graphics& g)
{
    SectionFrame::paint (g);
    const bool following = isFollowing();
    if (! following && ! isLinkedEdit())
        return;
    const float length = static_cast<float> (juce::jmax (getWidth() - 16, 0));
    const auto colour = palette[token::accentPrimary];
    g.setColour (colour.withAlpha (following ? 0.34f : 0.2f));
    g.fillRect (juce::Rectangle<float> (8.0f, 34.0f, length, 1.0f));
    g.setColour (colour.withAlpha (following ? 0.9f : 0.72f));
    g.fillRoundedRectangle (8.0f, 33.0f, 10.0f, 2.0f, 1.0f);
    g.fillRoundedRectangle (8.0f + length - 10.0f, 33.0f, 10.0f, 2.0f, 1.0f);
}

void DetuneBar::resized()
{
    SectionFrame::resized();
    if (title == nullptr || knobs[spreadKnob] == nullptr || lockChip == nullptr)
        return;
    const int width = getWidth(), height = getHeight();
    // The detune unit closes the header row, as the relation choice does on OSC 2.
    const int unitWidth = unitChoice != nullptr ? juce::jmin (52, juce::jmax (0, width - 40 - 64)) : 0;
    title->setBounds (20, juce::jmin (8, height), juce::jmax (width - 40 - (unitWidth > 0 ? unitWidth + 8 : 0), 0),
                      juce::jmax (0, juce::jmin (height - 8, 22)));
    if (unitChoice != nullptr)
        unitChoice->setBounds (width - 20 - unitWidth, juce::jmin (12, height), unitWidth, juce::jmax (0, juce::jmin (height - 12, 22)));

    // Three rows of compact knobs: the oscillator pair, the blend, and the reese pair.
    const int w = juce::jmax (width - 32, 0), h = juce::jmax (height - 32, 0);
    // The knob rows start below a header of up to 38 px, or less when the card is short.
    int top = 16 + juce::jmin (38, h);
    int remaining = h - juce::jmin (38, h);
    constexpr int rowHeight = 72, rowGap = 12;
    // Spare height centres the three-row block. For example, h = 400 leaves remaining = 362; the
    // block is 3 × 72 + 2 × 12 = 240, so top moves down by 61.
    if (remaining > 3 * rowHeight + 2 * rowGap)
    {
        top += (remaining - 3 * rowHeight - 2 * rowGap) / 2;
        remaining = 3 * rowHeight + 2 * rowGap;
    }
    // Each part takes a column of w / columns; the last one takes what is left.
    const auto row = [&] (int columns, std::initializer_list<juce::Component*> parts) {
        // Each row takes up to 72 px, then a gap of up to 12 px, both taken out of remaining. A
        // short card therefore squashes the later rows, down to zero height.
        const int rh = juce::jmin (remaining, rowHeight);
        const int n = static_cast<int> (parts.size());
        const int cell = columns > 0 ? w / columns : 0;
        int x = 16;
        int i = 0;
        for (auto* part : parts)
        {
            // The last part takes the rest of the width. For example, with w = 200, 4 columns and
            // 3 parts, the cells are 50, 50 and 16 + 200 − 116 = 100.
            const int cw = ++i < n ? cell : 16 + w - x;
            if (auto* knob = dynamic_cast<vimbrel::widgets::Knob*> (part))
            {
                // A knob is at most 44 px wide and sits centred in its cell.
                const int kw = juce::jmin (44, cw);
                knob->setBounds (x + (cw - kw) / 2, top, kw, rh);
            }
            else
            {
                // A chip sits where a knob's dial would, centred in its cell.
                const int chipWidth = juce::jmin (cw, 76), chipHeight = juce::jmin (rh, 22);
                part->setBounds (x + (cw - chipWidth) / 2, top + (rh - chipHeight) / 2, chipWidth, chipHeight);
            }
            x += cw;
        }
        remaining -= rh;
        top += rh;
        const int gap = juce::jmin (remaining, rowGap);
        remaining -= gap;
        top += gap;
    };
    row (4, { knobs[detuneKnob].get(), knobs[driftKnob].get(), knobs[phaseKnob].get(), knobs[resetKnob].get() });
    row (3, { knobs[stereoKnob].get(), knobs[morphKnob].get(), knobs[modeKnob].get() });
    // Four columns for three parts give the lock chip the last two columns' width.
    row (4, { knobs[beatKnob].get(), knobs[spreadKnob].get(), lockChip.get() });
}
} // namespace selvane::ui::widgets
