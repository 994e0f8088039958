// One oscillator card's controls, wave cells, DCW display, route badges and copy from the other one.
#include "ui/widgets/sound/OscCard.h"
#include "processor/PluginProcessor.h"
#include "processor/ValueText.h"
#include "processor/Vocabularies.h"
#include "ui/shell/Header.h"
#include "ui/theme/HierarchyTier.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/theme/TextStyles.h"
#include "ui/widgets/common/CardKit.h"
#include "ui/widgets/common/OffSection.h"
#include "ui/widgets/sound/DriveCard.h"
#include "vimbrel/widgets/FloatCompare.h"

#include <atomic>
#include <cmath>

namespace selvane::ui::widgets
{
namespace
{
// Content alpha while osc 2 follows osc 1; applyLook uses full alpha otherwise.
constexpr float kFollowAlpha = 0.42f;
constexpr float kLevelOffDb = -90.0f; // the level knob reads "OFF" here
// The same string is measured for the pill's width and drawn inside it, so the text and the pill
// always match.
const char* const kFollowText = "CONTROLLED BY OSC 1";
// Appended to "osc1" or "osc2" to form the ten parameter ids that the copy button transfers.
const char* const kCopySuffixes[] { "Wave", "DcwDepth", "DcwAttack", "DcwDecay", "DcwSustain", "DcwRelease", "Level", "PulseWidth", "Semitone", "Fine" };

// Each card gets its own radio group, so selecting a wave on one card never clears the cells of
// the other. The first call returns 4001.
int nextRadioGroup()
{
    static std::atomic<int> counter { 4000 };
    return ++counter;
}

// Only positive values get a "+": 3.4 reads "+3 st", 0 reads "0 st", and negatives carry their own
// minus.
juce::String semitoneText (double v)
{
    const int st = juce::roundToInt (vimbrel::finiteOr (v));
    return (st >= 1 ? "+" : "") + juce::String (st) + " st";
}

juce::String levelText (double v)
{
    v = vimbrel::finiteOr (v);
    if (v <= -90.0)
        return "OFF";
    return formatSigned (v, 1, "dB");
}

juce::String percentText (double v) { return formatShareText (vimbrel::finiteOr (v)); }

// Converts the parameter's normalised value back to its real range and rounds it to a choice
// index. A null parameter or a non-finite value yields 0.
int choiceIndex (juce::RangedAudioParameter* parameter)
{
    if (parameter == nullptr)
        return 0;
    const float v = parameter->convertFrom0to1 (parameter->getValue());
    return std::isfinite (v) ? juce::roundToInt (v) : 0;
}
} // namespace

// Any osc number other than 2 becomes 1, so the prefix is always "osc1" or "osc2".
OscCard::OscCard (SelvaneAudioProcessor& p, int osc)
    : processor (p), tree (p.getParameterTree()), oscillator (osc == 2 ? 2 : 1), prefix ("osc" + juce::String (oscillator)),
      matrixParameters (p.getParameterTree()), radioGroup (nextRadioGroup())
{
    holdWhileWindowHidden (*this);
    // n names this oscillator and m the other one. Titles, tooltips and ids are built from them.
    const juce::String n (oscillator), m (oscillator == 1 ? 2 : 1);
    applyHierarchyTier (*this, HierarchyTier::primary);

    title = std::make_unique<vimbrel::widgets::SectionTitle> ("Osc " + n);
    addAndMakeVisible (*title);

    // Only the second card gets the relation choice, and updateFollowState only reads the relation
    // for oscillator 2.
    if (oscillator == 2)
    {
        relation = std::make_unique<vimbrel::widgets::HeaderChoice> (tree, "oscRelation", "Osc relation");
        relation->getComboBox().setTooltip ("Oscillator relationship");
        addAndMakeVisible (*relation);
    }

    // The badge is added hidden and inactive; updateModulationBadge decides when it shows.
    badge = std::make_unique<SourceChip> ("off", "");
    badge->setDraggable (false);
    badge->setCompact (true);
    badge->setInactive (true);
    addChildComponent (*badge);

    copyButton = std::make_unique<vimbrel::widgets::IconButton> ("Copy OSC " + m + " to OSC " + n, icons::iconPainter (icons::copy, 14));
    copyButton->setTooltip ("Copy OSC " + m + " settings to OSC " + n);
    copyButton->onClick = [this] { copySettingsFromOtherOsc(); };
    addAndMakeVisible (*copyButton);

    visualiser = std::make_unique<DcwVisualiser> (tree, oscillator);
    addAndMakeVisible (*visualiser);

    // Cell i stands for Wave choice index i. A click writes the parameter through selectWave, and
    // the toggle states come back through waveListener and syncWaveCells.
    for (int i = 0; i < 10; ++i)
    {
        auto& cell = cells[static_cast<size_t> (i)];
        cell = std::make_unique<WaveCell> (i);
        cell->setRadioGroupId (radioGroup, juce::dontSendNotification);
        cell->onClick = [this, i] { selectWave (i); };
        addAndMakeVisible (*cell);
    }

    struct KnobSpec
    {
        // index is the slot in knobs that the built knob is moved into. suffix is appended to
        // prefix to form the parameter id.
        int index;
        const char* label;
        const char* suffix;
        int sizeClass;
        bool bipolar, detents;
        juce::String tooltip;
        ValueFormatter formatter;
    };
    const KnobSpec specs[] {
        { semitoneKnob, "SEMI", "Semitone", 0, true, true, "Osc " + n + " semitone", semitoneText },
        { fineKnob, "FINE", "Fine", 0, true, true, "Osc " + n + " fine pitch",
          [] (double v) { return formatSigned (vimbrel::finiteOr (v), 0, "ct"); } },
        { pulseWidthKnob, "PW", "PulseWidth", 0, false, false, "Osc " + n + " pulse width", percentText },
        { shapeKnob, "SHAPE", "DcwDepth", 1, false, false, "Phase distortion", percentText },
        { levelKnob, "OSC LVL", "Level", 1, false, true, "Osc " + n + " mix level", levelText },
    };
    // Detents are set only for SEMI, FINE and OSC LVL. A knob is bound only to a parameter that
    // exists, but it is registered as a modulation target in either case.
    for (const auto& knobRow : specs)
    {
        const auto id = prefix + knobRow.suffix;
        auto knob = makeCompactCardKnob (knobRow.label, knobRow.formatter, knobRow.sizeClass, knobRow.bipolar, false);
        knob->setCompactLabel (true);
        if (knobRow.detents)
            knob->setDetents (knobDetentsFor (id));
        knob->setTooltip (knobRow.tooltip);
        if (tree.getParameter (id) != nullptr)
            knob->attachToParameter (tree, id);
        wireModulationTarget (*knob, processor, id);
        knobs[static_cast<size_t> (knobRow.index)] = std::move (knob);
    }
    for (auto& knob : knobs)
        addAndMakeVisible (*knob);

    syncChip = std::make_unique<vimbrel::widgets::InlineChipToggle> ("SYNC");
    syncChip->setValueFontRole (7);
    syncChip->attach (tree, "syncOsc" + n);
    syncChip->setTooltip ("Sync osc " + n + " to osc " + m);
    syncChip->setHelpText ("Hard sync: OSC " + n + " restarts its wave each time OSC " + m + " starts a cycle.");
    addAndMakeVisible (*syncChip);

    // The labels, the id list and envelopeSuffixes must keep the same A, D, S, R order, because
    // knob(i) is wired to the i-th suffix.
    envelope = std::make_unique<AdsrEnvelopeEditor> (
        tree, juce::StringArray { prefix + "DcwAttack", prefix + "DcwDecay", prefix + "DcwSustain", prefix + "DcwRelease" });
    envelope->setKnobLabels ({ "A", "D", "S", "R" });
    envelope->setColourVariant (3);
    envelope->setGraphHeightRange (36, 44);
    for (int i = 0; i < 4; ++i)
        envelope->knob (i).setCompactLabel (true);
    addAndMakeVisible (*envelope);
    const char* const envelopeSuffixes[4] { "DcwAttack", "DcwDecay", "DcwSustain", "DcwRelease" };
    for (int i = 0; i < 4; ++i)
        wireModulationTarget (envelope->knob (i), processor, prefix + envelopeSuffixes[i]);

    waveListener = vimbrel::widgets::AsyncParamListener::forComponent (tree, { prefix + "Wave" }, *this, [] (OscCard& c) { c.syncWaveCells(); });
    relationListener = vimbrel::widgets::AsyncParamListener::forComponent (tree, { "oscRelation" }, *this,
                                                                           [] (OscCard& c) { c.updateFollowState(); });
    levelListener = vimbrel::widgets::AsyncParamListener::forComponent (tree, { prefix + "Level" }, *this, [] (OscCard& c) { c.updateSilent(); });

    // If the card starts neither following nor silent, setFollowing and updateSilent return early
    // and applyLook never runs, which leaves the primary tier set above.
    syncWaveCells();
    updateModulationBadge();
    updateFollowState();
    updateSilent();
    // The badge is polled by the timer, which starts only when onPage reports visible; the three
    // listeners do not cover matrix routing.
    if (onPage.isVisible())
        startTimerHz (kBadgeHz);
}

OscCard::~OscCard()
{
    // The timer stops first, so no updateModulationBadge call can reach members that are already
    // reset.
    stopTimer();
    // Controls go before what they listen to: the envelope and knobs (with their bindings)
    // first, then the listeners, cells and header.
    envelope.reset();
    syncChip.reset();
    for (auto& knob : knobs)
        knob.reset();
    levelListener.reset();
    relationListener.reset();
    waveListener.reset();
    for (auto& cell : cells)
        cell.reset();
    copyButton.reset();
    badge.reset();
    relation.reset();
    title.reset();
    visualiser.reset();
}

void OscCard::selectWave (int index)
{
    auto* parameter = tree.getParameter (prefix + "Wave");
    // Re-clicking the current wave writes nothing, so it opens no gesture and leaves no undo step.
    if (parameter == nullptr || choiceIndex (parameter) == index)
        return;
    // The write is wrapped in a begin and end gesture, so the host records the selection as one
    // change.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (index)));
    parameter->endChangeGesture();
}

void OscCard::syncWaveCells()
{
    // An index outside 0 to 9 leaves every cell off. dontSendNotification keeps these state
    // changes from raising change notifications.
    const int index = choiceIndex (tree.getParameter (prefix + "Wave"));
    for (int i = 0; i < 10; ++i)
        cells[static_cast<size_t> (i)]->setToggleState (i == index, juce::dontSendNotification);
}

// All source values are read before any write. Values are copied in normalised form, and a pair is
// skipped when either parameter is missing.
void OscCard::copySettingsFromOtherOsc()
{
    const juce::String other = "osc" + juce::String (oscillator == 1 ? 2 : 1);
    std::vector<std::pair<juce::RangedAudioParameter*, float>> writes;
    for (const auto* suffix : kCopySuffixes)
    {
        auto* source = tree.getParameter (other + suffix);
        auto* destination = tree.getParameter (prefix + suffix);
        if (source != nullptr && destination != nullptr)
            writes.emplace_back (destination, source->getValue());
    }
    // All ten gestures open before the first write and close after the last: the undo history
    // takes the copy as one step, and a host still sees each parameter's begin and end.
    for (auto& [parameter, value] : writes)
        parameter->beginChangeGesture();
    for (auto& [parameter, value] : writes)
        parameter->setValueNotifyingHost (value);
    // The gestures close in reverse order, so they nest inside one another.
    for (auto it = writes.rbegin(); it != writes.rend(); ++it)
        it->first->endChangeGesture();
}

void OscCard::updateFollowState()
{
    // Only osc 2 can follow, and only when the relation parameter is at choice index 2.
    setFollowing (oscillator == 2 && choiceIndex (tree.getParameter ("oscRelation")) == 2);
}

void OscCard::setFollowing (bool f)
{
    // An unchanged state does nothing, which also keeps the constructor's first call from
    // restyling a card that is not following.
    if (f == following)
        return;
    following = f;
    applyLook();
    if (f)
        updateModulationBadge();
    // resized is needed because showing the follow badge can change how the header row divides its
    // width.
    resized();
    repaint();
}

void OscCard::updateSilent()
{
    auto* level = tree.getParameter (prefix + "Level");
    // Uses the same -90 dB inclusive threshold as levelText. A missing parameter means sounding.
    const bool s = level != nullptr && finiteParameterValue (*level) <= kLevelOffDb;
    if (s == silent)
        return;
    silent = s;
    applyLook();
    repaint();
}

void OscCard::applyLook()
{
    // Following wins: the veil says why nothing here can be changed. A silent card stays live
    // (its level knob is how it comes back) but reads as off, like the noise card.
    // A silent card looks as a switched-off section does.
    const bool dim = following || silent;
    // Following takes the utility tier at alpha 0.42 with every control disabled and no OFF look.
    // Silent alone takes the utility tier and the OFF look at full alpha. Neither is primary.
    const bool off = silent && ! following;
    applyHierarchyTier (*this, dim ? HierarchyTier::utility : HierarchyTier::primary);
    const float alpha = following ? kFollowAlpha : 1.0f;
    // The display stays enabled for its looks, but writes nothing under the veil.
    visualiser->setDragEnabled (! following);
    std::vector<juce::Component*> controls { copyButton.get(), envelope.get(), syncChip.get(), visualiser.get(), badge.get() };
    for (auto& knob : knobs)
        controls.push_back (knob.get());
    for (auto& cell : cells)
        controls.push_back (cell.get());
    showSectionOff (*this, *title, controls, off, "OFF", 1.0f, alpha);
    // Set after showSectionOff, so while following the title badge reads "FROM OSC 1".
    if (following)
        title->setBadgeText ("FROM OSC 1");
    for (auto* control : controls)
        if (control != visualiser.get() && control != badge.get())
            control->setEnabled (! following);
}

OscCard::RouteInfo OscCard::routeInfoFor (int destination) const
{
    // A slot below 1 means no matrix slot feeds this destination.
    const int slot = matrix::findSlotForDestination (matrixParameters, destination);
    if (slot < 1)
        return {};
    // The source parameters' choices are the source vocabulary; the index is -1 when missing.
    const int sourceIndex = matrixParameters.sourceIndex (slot);
    auto* depth = matrix::depthParameterForDestination (matrixParameters, destination);
    // Source index 0 counts as no source. Any index outside the vocabulary also gives an empty
    // RouteInfo, which callers test through its empty label.
    if (depth == nullptr || sourceIndex <= 0 || sourceIndex >= kModSourceChoices.size())
        return {};
    const float value = depth->convertFrom0to1 (depth->getValue());
    // The depth is read in its real range, and a non-finite value becomes 0.
    return { kModSourceChoices[sourceIndex], std::isfinite (value) ? value : 0.0f };
}

juce::String OscCard::sourceIdForLabel (const juce::String& label)
{
    // The first match wins, in this order: "DCW ENV 2" maps to dcw2Env, but a label with both a 1
    // and a 2 after DCW maps to dcw1Env. A label that matches nothing falls back to lfo1.
    const auto upper = label.toUpperCase();
    if (upper.contains ("LFO")) return "lfo1";
    if (upper.contains ("VEL")) return "velocity";
    if (upper.contains ("KEY")) return "key";
    if (upper.contains ("WHEEL")) return "modwheel";
    if (upper.contains ("AFTER")) return "aftertouch";
    if (upper.contains ("DCW") && upper.contains ("1")) return "dcw1Env";
    if (upper.contains ("DCW") && upper.contains ("2")) return "dcw2Env";
    return "lfo1";
}

juce::String OscCard::badgeTextFor (float depth)
{
    // The depth is scaled to a rounded percent: -0.254 gives "-25", 0.5 gives "+50", and 0 gives
    // "+0".
    const int percent = juce::roundToInt ((std::isfinite (depth) ? depth : 0.0f) * 100.0f);
    return (percent >= 0 ? "+" : "") + juce::String (percent);
}

void OscCard::showBadge (bool show)
{
    // Layout is redone only when visibility really changes, because the header row makes room for
    // a visible badge.
    if (badge->isVisible() == show)
        return;
    badge->setVisible (show);
    resized();
}

void OscCard::updateModulationBadge()
{
    if (following)
    {
        showBadge (true);
        // A fixed chip is used while following. Storing "OSC1" as the label makes the next route
        // comparison differ, so the chip is refreshed once following ends.
        if (badgeId != "osc1Follow" || badgeLabel != "OSC1")
        {
            badgeId = "osc1Follow";
            badgeLabel = "OSC1";
            badge->setSourceBrief (badgeId, badgeLabel, false);
        }
        return;
    }
    const auto level = routeInfoFor (oscillator == 1 ? ModDest::osc1Level : ModDest::osc2Level);
    const auto dcw = routeInfoFor (oscillator == 1 ? ModDest::osc1Dcw : ModDest::osc2Dcw);
    const RouteInfo* chosen = nullptr;
    // The level route wins ties and any depth of equal or larger magnitude: with level at 0.3 and
    // DCW at -0.5, the DCW route is chosen and reads "-50".
    if (level.label.isNotEmpty() && std::abs (level.depth) >= std::abs (dcw.depth))
        chosen = &level;
    else if (dcw.label.isNotEmpty())
        chosen = &dcw;
    if (chosen == nullptr)
    {
        showBadge (false);
        badgeId.clear();
        badgeLabel.clear();
        return;
    }
    const auto id = sourceIdForLabel (chosen->label);
    const auto text = badgeTextFor (chosen->depth);
    // The chip is updated only when its id or text changes, since this runs at the timer's rate.
    if (id != badgeId || text != badgeLabel)
    {
        badgeId = id;
        badgeLabel = text;
        badge->setSourceBrief (id, text, false);
    }
    showBadge (true);
}

void OscCard::timerCallback() { updateModulationBadge(); }

juce::Rectangle<int> OscCard::veilBounds() const
{
    // The veil exists only while following, inset 4 px on every side.
    if (! following)
        return {};
    return { 4, 4, juce::jmax (0, getWidth() - 8), juce::jmax (0, getHeight() - 8) };
}

juce::Rectangle<int> OscCard::veilPillBounds() const
{
    const auto veil = veilBounds();
    if (veil.isEmpty())
        return {};
    // The pill is 24 px wider than its text. It is centred on the visualiser and clamped inside
    // the veil, or held at the veil's left edge when the veil is narrower than the pill.
    const int width = static_cast<int> (std::ceil (fontForTextStyle (13).getStringWidthFloat (kFollowText))) + 24;
    // Over the DCW display it stands for, clear of the envelope's readouts in the right column.
    const int x = juce::jlimit (veil.getX(), juce::jmax (veil.getX(), veil.getRight() - width), visualiser->getBounds().getCentreX() - width / 2);
    return { x, visualiser->getBounds().getCentreY() - 9, width, 18 };
}

juce::Rectangle<int> OscCard::followNoteBounds() const
{
    // The note shows only when the card is following or silent and the title could not fit its own
    // badge. Its right edge is the badge's left minus 8 when the badge sits on the second line,
    // else 184, the right end of the title row.
    if (! (following || silent) || title->layoutBadge (title->getLocalBounds()).getWidth() > 0)
        return {};
    const int right = badgeOnSecondLine ? badge->getX() - 8 : 184;
    return { 20, kSecondLineY, juce::jmax (0, right - 20), kSecondLineHeight };
}

void OscCard::paintOverChildren (juce::Graphics& g)
{
    // What the title badge says when the title row has no room for it: under the title (over
    // the veil when there is one).
    const auto veil = veilBounds();
    if (veil.isEmpty())
    {
        if (const auto note = followNoteBounds(); ! note.isEmpty())
            vimbrel::widgets::off_look::paintBadge (g, note, "OFF", false);
        return;
    }
    // The whole card but the left column's title row (title and relation choice stay clear).
    const auto v = veil.toFloat();
    const float rowBottom = static_cast<float> (kSecondLineY) - 2.0f;
    const float column = 212.0f;
    // One outline: the left column from under its title row, the right column from the top.
    juce::Path outline;
    outline.startNewSubPath (v.getX(), rowBottom);
    // A card that reaches past x 212 gets a stepped outline; a narrower card gets a plain
    // rectangle below the title row.
    if (v.getRight() > column)
    {
        outline.lineTo (column, rowBottom);
        outline.lineTo (column, v.getY());
        outline.lineTo (v.getRight(), v.getY());
    }
    else
        outline.lineTo (v.getRight(), rowBottom);
    outline.lineTo (v.getRight(), v.getBottom());
    outline.lineTo (v.getX(), v.getBottom());
    outline.closeSubPath();
    // The 2 px corner rounding is applied to the whole stepped outline, which is then filled with
    // a faint ground colour and stroked in accent.
    const auto shape = outline.createPathWithRoundedCorners (2.0f);
    g.setColour (palette[token::bgGround].withAlpha (0.34f));
    g.fillPath (shape);
    g.setColour (palette[token::accentPrimary].withAlpha (0.22f));
    g.strokePath (shape, juce::PathStrokeType (1.0f));
    if (const auto note = followNoteBounds(); ! note.isEmpty())
        drawStyledText (g, 13, "FROM OSC 1", note, palette[token::accentPrimaryText], juce::Justification::centredLeft);

    const auto pill = veilPillBounds().toFloat();
    g.setColour (palette[token::bgSurface2].withAlpha (0.94f));
    g.fillRoundedRectangle (pill, 2.0f);
    g.setColour (palette[token::accentPrimary].withAlpha (0.62f));
    // The 0.5 px inset puts the 1 px stroke on pixel centres; the height 17 is the pill's 18 less
    // one.
    g.drawRoundedRectangle (pill.getX() + 0.5f, pill.getY() + 0.5f, pill.getWidth() - 1.0f, 17.0f, 2.0f, 1.0f);
    drawStyledText (g, 13, kFollowText, pill.toNearestInt(), palette[token::accentPrimaryText], juce::Justification::centred);
}

void OscCard::resized()
{
    // The header block is the left column's: the DCW envelope takes the right one from y 16.
    const int blockWidth = 204, blockHeight = 96;
    // The title row spans x 20 to 184 (164 px wide), starting at y 8 and at most 22 px tall.
    juce::Rectangle<int> row (20, juce::jmin (8, blockHeight), juce::jmax (blockWidth - 40, 0), juce::jmin (blockHeight - 8, 22));
    const bool badgeShown = badge->isVisible();
    const int choiceWidth = relation != nullptr ? juce::jmax (62, relation->getIdealWidth()) : 0;
    // The relation choice and the copy button are never cut short: on card 2 they need more than
    // the 100 px the title's 64 would leave, so there the title yields down to its own text.
    const int wholeControls = relation != nullptr ? choiceWidth + 36 : 28;
    const int titleText = vimbrel::widgets::measureTextWidth (vimbrel::theme::fontFor (vimbrel::theme::text::overline),
                                                              title->getText().toUpperCase());
    const int titleFloor = juce::jmin (64, titleText + 8);
    // For card 2 with a 62 px choice and a 40 px title text, the floor is 48 and widest = max(100,
    // min(98, 116)) = 100. With the badge shown, the trailing area is min(158, 100) = 100.
    const int widest = juce::jmax (row.getWidth() - 64, juce::jmin (wholeControls, row.getWidth() - titleFloor), 0);
    // The badge asks for 60 px more, but the trailing area never exceeds widest.
    const int trailingWidth = juce::jmin (juce::jmax (wholeControls + (badgeShown ? 60 : 0), 28), widest);
    auto trailing = row.removeFromRight (trailingWidth).translated (0, 4);
    const auto titleArea = row.withTrimmedRight (juce::jmin (8, row.getWidth()));
    // A child without room gets no area rather than keeping stale bounds over the title.
    const auto place = [] (juce::Component* c, juce::Rectangle<int> r) {
        if (c != nullptr)
            c->setBounds (r.isEmpty() ? juce::Rectangle<int>() : r);
    };
    place (title.get(), titleArea);
    if (relation != nullptr)
    {
        // In the example, 100 px becomes 62 for the choice, 8 for a gap, 28 for the copy button
        // and the last 2 for a gap, leaving 0 for the badge, which therefore drops to the second
        // line.
        place (relation.get(), trailing.removeFromRight (juce::jmin (choiceWidth, trailing.getWidth())));
        trailing.removeFromRight (juce::jmin (8, trailing.getWidth()));
    }
    const auto copyArea = trailing.removeFromRight (juce::jmin (28, trailing.getWidth()));
    place (copyButton.get(), juce::Rectangle<int> (copyArea.getX(), copyArea.getCentreY() - 14, copyArea.getWidth(), 28));
    trailing.removeFromRight (juce::jmin (8, trailing.getWidth()));
    // A badge too narrow for its text would read as a stray sliver: it shows whole, in the row
    // when there is room, else on the line under it at the row's right.
    badgeOnSecondLine = badgeShown && trailing.getWidth() < kBadgeWidth;
    if (badgeOnSecondLine)
        place (badge.get(), juce::Rectangle<int> (20 + juce::jmax (0, blockWidth - 40 - kBadgeWidth), kSecondLineY, kBadgeWidth, kSecondLineHeight));
    else
        place (badge.get(), juce::Rectangle<int> (trailing.getRight() - (badgeShown ? kBadgeWidth : 0), trailing.getCentreY() - 9,
                                                  badgeShown ? kBadgeWidth : 0, 18));

    visualiser->setBounds (16, 62, 172, 126);
    // In the gap between the DCW display and the wave cells, under the display's left edge.
    syncChip->setBounds (16, 198, 84, 24);
    envelope->setBounds (232, 16, 172, 120);

    const juce::Rectangle<int> grid (16, 232, 172, 56);
    for (int i = 0; i < 10; ++i)
        cells[static_cast<size_t> (i)]->setBounds (grid.getX() + (i % 5) * 36, grid.getY() + (i / 5) * 32, 28, 24);

    auto area = juce::Rectangle<int> (232, 136, 172, 160);
    // With the height capped at 159, 69 for row one and a 12 px gap leave exactly 78 for row two.
    area.setHeight (juce::jmin (area.getHeight(), 159));
    const auto row1 = area.removeFromTop (69);
    area.removeFromTop (12);
    const auto row2 = area.removeFromTop (juce::jmin (area.getHeight(), 78));
    // Three 39 px knobs at a 50 px step span 139 px, centred in 172 to start at x 248.
    const int x1 = row1.getX() + (row1.getWidth() - 139) / 2;
    const int rowOne[3] { semitoneKnob, fineKnob, pulseWidthKnob };
    for (int i = 0; i < 3; ++i)
        knobs[static_cast<size_t> (rowOne[i])]->setBounds (x1 + i * 50, row1.getY(), 39, row1.getHeight());
    // Two 55 px knobs at a 73 px step span 128 px, centred to start at x 254.
    const int x2 = row2.getX() + (row2.getWidth() - 128) / 2;
    knobs[shapeKnob]->setBounds (x2, row2.getY(), 55, row2.getHeight());
    knobs[levelKnob]->setBounds (x2 + 73, row2.getY(), 55, row2.getHeight());
}
} // namespace selvane::ui::widgets
