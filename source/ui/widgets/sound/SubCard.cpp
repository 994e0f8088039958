// The sub card's controls, with its shape picked from the sine and the ten phase-distortion waves.
#include "ui/widgets/sound/SubCard.h"
#include "processor/PluginProcessor.h"
#include "processor/Vocabularies.h"
#include "ui/ParameterValues.h"
#include "ui/shell/Header.h"
#include "ui/theme/HierarchyTier.h"
#include "ui/widgets/common/CardKit.h"
#include "ui/widgets/common/OffSection.h"
#include "ui/widgets/perform/PerformControls.h"
#include "ui/widgets/sound/DriveCard.h"
#include "vimbrel/widgets/ValueEntry.h"

#include <array>
#include <cmath>
#include <functional>

namespace selvane::ui::widgets
{
namespace
{
int choiceIndexOf (const juce::RangedAudioParameter* parameter)
{
    // A missing parameter counts as choice 0, so callers never have to check for null themselves.
    if (parameter == nullptr)
        return 0;
    const float v = parameter->convertFrom0to1 (parameter->getValue());
    // A stored value that is not finite falls back to the parameter's default index rather than to
    // 0, so the card shows the same choice that a reset would give.
    return std::isfinite (v) ? juce::roundToInt (v) : juce::roundToInt (parameter->convertFrom0to1 (parameter->getDefaultValue()));
}
} // namespace

juce::String formatSubShape (double shape)
{
    // A non-finite shape reads as the sine, for example 5.4 rounds to 5, which is wave 3.
    const int s = juce::jlimit (1, 11, juce::roundToInt (std::isfinite (shape) ? shape : 1.0));
    // Shapes 2 to 11 index the wave labels 0 to 9.
    return s == 1 ? juce::String ("SINE") : juce::String (kWaveforms[s - 2].shortLabel);
}

juce::String formatSubLevel (double db)
{
    // Anything from -90 dB down reads OFF, not only the -120 dB floor, so -95 shows OFF.
    if (! std::isfinite (db) || db <= SubCard::kOffDb)
        return "OFF";
    return formatSignedNumber (db, 1, false, false, false) + " dB";
}

std::optional<double> parseSubLevel (const juce::String& text)
{
    // Typed "off" maps to the range's floor, below the OFF threshold, so the level ends truly at
    // the bottom.
    if (text.trim().equalsIgnoreCase ("off"))
        return SubCard::kFloorDb;
    // Other text is parsed within -120 to 0 dB.
    return vimbrel::widgets::value_entry::parseTyped (text, "subLevel", SubCard::kFloorDb, 0.0);
}

juce::String formatSubOctave (double index)
{
    // Index 0 gives "-2", 2 gives "0" (no plus sign on zero), 3 gives "+1"; a non-finite index is
    // read as 1 and shows "-1".
    const int octave = juce::jlimit (0, 4, juce::roundToInt (std::isfinite (index) ? index : 1.0)) - 2;
    return (octave > 0 ? "+" : "") + juce::String (octave);
}

SubCard::SubCard (SelvaneAudioProcessor& processor)
    : tree (processor.getParameterTree()), subMode (tree.getParameter ("subMode")), subWave (tree.getParameter ("subWave"))
{
    applyHierarchyTier (*this, HierarchyTier::utility);

    title = std::make_unique<vimbrel::widgets::SectionTitle> ("Sub");
    addAndMakeVisible (*title);

    // SHAPE is not attached to a parameter: its value changes go through applyShape, and the
    // parameters come back to it through syncShapeFromParameters.
    shapeKnob = makeCardKnob ("SHAPE", formatSubShape);
    shapeKnob->setRange (1.0, 11.0, 1.0);
    shapeKnob->setDoubleClickReturnValue (true, 1.0); // a reset picks the sine, the parameters' default
    shapeKnob->setTickValues ({ 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 11.0 });
    shapeKnob->setChoiceStepping (true);
    shapeKnob->setTooltip ("Sub wave");
    shapeKnob->onValueChange = [this] { applyShape(); };
    shapeKnob->onDragStart = [this] { beginShapeDrag(); };
    shapeKnob->onDragEnd = [this] { endShapeDrag(); };

    levelKnob = makeCardKnob ("LEVEL", formatSubLevel);
    levelKnob->setTooltip ("Sub level");
    // The floor reads "OFF", so "off" may be typed for it as well as the number.
    levelKnob->setValueParser ([] (const juce::String& text) { return parseSubLevel (text); });
    // Each attachment is skipped when its parameter is missing, so the card still builds without
    // it.
    if (tree.getParameter ("subLevel") != nullptr)
        levelKnob->attachToParameter (tree, "subLevel");
    // The level is wired as a modulation target, so modulation routes can point at it.
    wireModulationTarget (*levelKnob, processor, "subLevel");

    dcwKnob = makeCardKnob ("DCW", [] (double v) { return formatPercent (v, 0); });
    dcwKnob->setTooltip ("Sub DCW depth (phase-distortion shapes)");
    if (tree.getParameter ("subDcwDepth") != nullptr)
        dcwKnob->attachToParameter (tree, "subDcwDepth");
    wireModulationTarget (*dcwKnob, processor, "subDcwDepth");

    // The knobs are added to the row in the order SHAPE, DCW, LEVEL, which is also the order their
    // slots are widened in resized.
    for (auto* knob : { shapeKnob.get(), dcwKnob.get(), levelKnob.get() })
        knob->setCompactLabel (true);
    knobRow = std::make_unique<vimbrel::widgets::KnobRow> (0);
    knobRow->setSpacing (1);
    knobRow->setKnobs ({ shapeKnob.get(), dcwKnob.get(), levelKnob.get() });
    addAndMakeVisible (*knobRow);

    // Two rows of chips above the knobs: the tuning (SEMI, FINE), then OCT and DIRT.
    const struct
    {
        // The chips are held by reference, so the loop below sets up the card's own members.
        vimbrel::widgets::InlineChipSlider& chip;
        const char* id;
        const char* tooltip;
        std::function<juce::String (double)> format;
    } chips[] {
        { semitoneChip, "subSemitone", "Sub semitone", [] (double v) { return formatSignedNumber (std::isfinite (v) ? v : 0.0, 0, true, false, false) + " st"; } },
        { fineChip, "subFine", "Sub fine pitch", [] (double v) { return formatSignedNumber (std::isfinite (v) ? v : 0.0, 0, true, false, false) + " ct"; } },
        { octaveChip, "subOctave", "Sub octave", formatSubOctave },
        { dirtChip, "subDriveSend", "Sub dirt: how much of the sub goes into the drive", [] (double v) { return formatPercent (v, 0); } },
    };
    for (const auto& c : chips)
    {
        c.chip.setValueFontRole (7);
        c.chip.setTrackStyle (1);
        if (tree.getParameter (c.id) != nullptr)
            c.chip.attach (tree, c.id);
        c.chip.setValueFormatter (c.format);
        c.chip.setTooltip (c.tooltip);
        addAndMakeVisible (c.chip);
    }
    // OCT is the only chip that takes typed text through a parser; this is set after the loop,
    // since the table gives no parser.
    octaveChip.setValueParser ([] (const juce::String& text) { return parseOctaveChoice (text); });

    // The routing choice exists only if its parameter does, and every use of it below checks for
    // null.
    if (tree.getParameter ("subRouting") != nullptr)
    {
        routingChoice = std::make_unique<vimbrel::widgets::HeaderChoice> (tree, "subRouting", "Sub routing");
        routingChoice->getComboBox().setTooltip ("Sub routing: into the drive (DIRT sets how much), or clean past it");
        addAndMakeVisible (*routingChoice);
    }

    // Both listeners call back asynchronously, so parameter changes from the host or from
    // automation reach the card on the message thread.
    levelListener = vimbrel::widgets::AsyncParamListener::forComponent (tree, { "subLevel" }, *this, [] (SubCard& c) { c.updateLevelState(); });
    shapeListener = vimbrel::widgets::AsyncParamListener::forComponent (tree, { "subMode", "subWave" }, *this,
                                                                        [] (SubCard& c) { c.syncShapeFromParameters(); });
    // An initial sync places SHAPE and the OFF state before any parameter changes.
    syncShapeFromParameters();
    updateLevelState();
}

SubCard::~SubCard()
{
    // Any open SHAPE drag is closed first, so the host gets its end notices before the gestures
    // are destroyed.
    endShapeDrag();
    // The listeners go before the knobs their callbacks touch.
    shapeListener.reset();
    levelListener.reset();
    routingChoice.reset();
    knobRow.reset();
    dcwKnob.reset();
    levelKnob.reset();
    shapeKnob.reset();
    title.reset();
}

void SubCard::beginShapeDrag()
{
    // Calling this again while dragging does nothing, so one drag never opens the same gesture
    // twice.
    if (shapeDragging)
        return;
    shapeDragging = true;
    if (subMode != nullptr)
        modeGesture.begin (*subMode);
    if (subWave != nullptr)
        waveGesture.begin (*subWave);
}

void SubCard::endShapeDrag()
{
    if (! shapeDragging)
        return;
    shapeDragging = false;
    // The gestures end in the reverse of the order in which they began.
    waveGesture.end();
    modeGesture.end();
}

void SubCard::writeChoice (juce::RangedAudioParameter* parameter, int index)
{
    // Writing the index the parameter already holds is skipped, so the host sees no change that is
    // not real.
    if (parameter == nullptr || choiceIndexOf (parameter) == index)
        return;
    if (! shapeDragging)
    {
        // Keys, wheel and typed values: each write a gesture of its own.
        setChoiceIndex (tree, parameter->getParameterID(), index);
        return;
    }
    // A host's program change under the drag ended it: the new sound stays.
    if (modeGesture.isOutrun() || waveGesture.isOutrun())
        return;
    const auto& range = parameter->getNormalisableRange();
    // Inside a drag the value goes straight to the parameter, so it belongs to the gesture already
    // open; the index is first clamped to the range, for example 12 becomes the range's end.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (juce::jlimit (range.start, range.end, static_cast<float> (index))));
}

void SubCard::applyShape()
{
    // This set stops the knob's own setValue from writing the parameters back while they are being
    // read.
    if (updating)
        return;
    const int s = juce::roundToInt (shapeKnob->getValue());
    if (s < 1)
        return;
    // The sine changes only the mode; the stored wave is kept, so moving back to a wave restores
    // it.
    if (s == 1)
        writeChoice (subMode, 0);
    else
    {
        // For example, SHAPE 5 sets mode 1 and wave 3.
        writeChoice (subMode, 1);
        writeChoice (subWave, s - 2);
    }
    // The knob snaps back to whatever the parameters now hold, so a write that was skipped
    // (outrun, or a missing parameter) does not leave the knob showing a shape that is not set.
    syncShapeFromParameters();
}

void SubCard::syncShapeFromParameters()
{
    const bool sine = subMode != nullptr && choiceIndexOf (subMode) == 0;
    // Without a mode parameter it is never read as the sine; a wave outside 0 to 9 is clamped
    // first, so the shape stays within 2 to 11.
    const double shape = sine ? 1.0 : juce::jlimit (0, 9, choiceIndexOf (subWave)) + 2.0;
    const juce::ScopedValueSetter<bool> guard (updating, true);
    shapeKnob->setValue (shape, juce::dontSendNotification);
    repaint();
}

void SubCard::updateLevelState()
{
    if (levelKnob == nullptr)
        return;
    // Judged on the parameter: the knob's own update may still be on its way.
    auto* level = tree.getParameter ("subLevel");
    off = level != nullptr && finiteParameterValue (*level) <= kOffDb;
    // Silence drops the card to the utility tier, and a sounding level restores the secondary
    // tier.
    applyHierarchyTier (*this, off ? HierarchyTier::utility : HierarchyTier::secondary);
    // The secondary tier's alphas are passed as the look for the sounding state, so that is what
    // the content returns to.
    const auto sounding = hierarchyStyle (HierarchyTier::secondary);
    showSectionOff (*this, *title, { knobRow.get(), &semitoneChip, &fineChip, &octaveChip, &dirtChip, routingChoice.get() }, off, "OFF",
                    sounding.titleAlpha, sounding.contentAlpha);
}

void SubCard::resized()
{
    SectionFrame::resized();
    const int w = getWidth(), h = getHeight();
    if (title == nullptr || knobRow == nullptr || w < 1 || h < 1)
        return;
    // The routing choice closes the header row on the right, as the relation does on OSC 2.
    const int choiceWidth = routingChoice != nullptr ? juce::jmin (routingChoice->getIdealWidth(), juce::jmax (0, w - 40 - 48)) : 0;
    // The title's width subtracts the choice and an 8 px gap, and is clamped at zero on narrow
    // cards.
    title->setBounds (20, juce::jmin (8, h), juce::jmax (w - 40 - (choiceWidth > 0 ? choiceWidth + 8 : 0), 0), juce::jmax (0, juce::jmin (h - 8, 22)));
    if (routingChoice != nullptr)
        routingChoice->setBounds (w - 20 - choiceWidth, juce::jmin (9, h), choiceWidth, juce::jmax (0, juce::jmin (h - 9, 20)));
    // Two rows of chips sit under the header, the knob row takes the rest (a few px short of a
    // knob's full height: the compact labels need less).
    const int chipsWidth = juce::jmax (w - 32, 0), half = juce::jmax (0, (chipsWidth - 6) / 2);
    int chipTop = juce::jmin (34, h);
    using ChipPair = std::array<vimbrel::widgets::InlineChipSlider*, 2>;
    for (const auto& pair : { ChipPair { &semitoneChip, &fineChip }, ChipPair { &octaveChip, &dirtChip } })
    {
        // Rows are squeezed to whatever height is left, down to zero, so a short card never gets
        // negative bounds.
        const int chipHeight = juce::jmax (0, juce::jmin (18, h - chipTop));
        pair[0]->setBounds (16, chipTop, half, chipHeight);
        pair[1]->setBounds (16 + half + 6, chipTop, juce::jmax (0, chipsWidth - half - 6), chipHeight);
        // The rows sit 3 px apart; at full height they fall at y 34 and 55, so the knobs start at
        // 76.
        chipTop = juce::jmin (chipTop + chipHeight + 3, h);
    }
    const int top = juce::jmin (chipTop, h);
    // The values (and their typing boxes) stay clear of the card's bottom edge.
    const juce::Rectangle<int> body (8, top, juce::jmax (w - 16, 0), juce::jmax (0, h - top - 6));
    const int rowHeight = juce::jmin (96, body.getHeight());
    // The knob row is aligned to the bottom of the body, and any height above 96 px stays empty
    // above it.
    knobRow->setBounds (body.getX(), body.getBottom() - rowHeight, body.getWidth(), rowHeight);
    // Each knob takes its whole slot, its dial as before: the value line gets the slot's width,
    // so the widest level ("-100.0 dB") shows whole.
    const int slot = (body.getWidth() - 2 * 1) / 3;
    for (auto* knob : { shapeKnob.get(), dcwKnob.get(), levelKnob.get() })
        knob->setBounds (knob->getBounds().withSizeKeepingCentre (juce::jmax (knob->getWidth(), slot), knob->getHeight()));
}
} // namespace selvane::ui::widgets
