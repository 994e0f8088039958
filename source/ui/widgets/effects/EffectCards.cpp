// Builds each effect card's chip, dropdowns and knobs and lays them out.
#include "ui/widgets/effects/EffectCards.h"

namespace selvane::ui::widgets
{
namespace
{
using Layout = EffectCardRecipe::Layout;

// The inset on every side of the inner area; PostEqCard::resized uses it too, so its chips share
// the knob band's margins.
constexpr int kInnerMargin = 16;
// Taken from the inner area's top before any row, whatever the layout.
constexpr int kCardHeaderHeight = 38;
// Height of the choice row and the gap after it; only the choiceRow and threeChoices layouts take
// them.
constexpr int kChoiceRowHeight = 66;
constexpr int kChoiceGap = 12;
// Three of these with two kKnobGap gaps fill kChoiceBand exactly: 3 × 96 + 2 × 8 = 304.
constexpr int kChoiceWidth = 96;
constexpr int kChoiceMinimumWidth = 120; // a lone choice box, however short its choices
// Equal to knobBandWidth (6) = 6 × 44 + 5 × 8 = 304, so the multiband card's three choices span
// the same width as its six knobs.
constexpr int kChoiceBand = 304;

// Lays `count` items of `itemWidth` out left to right from x, `gap` apart, each as wide as the
// band still allows (down to 0).
template <typename Place>
void placeInBand (int x, int bandWidth, int count, int itemWidth, int gap, Place&& place)
{
    // Items never pass the band's end: with a band of 100, three items of 44 and gaps of 8, the
    // first is 44 wide, the gap 8, the second 44, the last gap shrinks to 4 and the third item
    // gets 0.
    int remaining = bandWidth;
    for (int i = 0; i < count; ++i)
    {
        const int w = juce::jmin (itemWidth, remaining);
        place (i, x, w);
        x += w;
        remaining -= w;
        if (i + 1 < count)
        {
            const int skip = juce::jmin (gap, remaining);
            x += skip;
            remaining -= skip;
        }
    }
}

ValueFormatter percent() { return [] (double v) { return formatPercent (v, 0); }; }

// With no knobs the band is 0: jmax keeps the gap count from going negative. Four knobs give 4 ×
// 44 + 3 × 8 = 200.
int knobBandWidth (int knobCount) { return knobCount * EffectCard::kKnobWidth + juce::jmax (0, knobCount - 1) * EffectCard::kKnobGap; }

// A knob entry's trailing flags are detent, modulation target and bipolar in that order, so the
// three drive amounts are modulation targets and MIX alone has a detent.
EffectCardRecipe multibandDriveSpec()
{
    return { "MULTIBAND DRIVE", "mbdEnable", "Multiband drive enable", "Enable multiband drive.", Layout::threeChoices,
             {
                 { "LOW MODE", "mbdLowMode", "Multiband low mode", "Low drive mode" },
                 { "MID MODE", "mbdMidMode", "Multiband mid mode", "Mid drive mode" },
                 { "HIGH MODE", "mbdHighMode", "Multiband high mode", "High drive mode" },
             },
             {
                 { "LOW", "mbdLowAmount", formatSignedDecibels, "Low drive", false, true },
                 { "MID", "mbdMidAmount", formatSignedDecibels, "Mid drive", false, true },
                 { "HIGH", "mbdHighAmount", formatSignedDecibels, "High drive", false, true },
                 { "X-LOW", "mbdLowCross", formatFrequency, "Low crossover" },
                 { "X-HI", "mbdHighCross", formatFrequency, "High crossover" },
                 { "MIX", "mbdMix", percent(), "Multiband mix", true },
             } };
}

EffectCardRecipe modFxSpec()
{
    return { "MOD FX", "modFxEnable", "Mod FX enable", "Enable mod FX.", Layout::choiceRow,
             { { "MODE", "modFxMode", "Mod FX mode", "Effect type" } },
             {
                 { "RATE", "modFxRate", formatRate, "Mod FX rate", false, true },
                 { "DEPTH", "modFxDepth", percent(), "Sweep depth", false, true },
                 { "FDBK", "modFxFeedback", percent(), "Mod FX feedback" },
                 { "MIX", "modFxMix", percent(), "Mod FX mix", true },
             } };
}

EffectCardRecipe postEqSpec()
{
    // TILT is the only bipolar knob in these recipes, and it also has a detent.
    return { "POST EQ", "postEqEnable", "Post EQ enable", "Enable post EQ.", Layout::knobsOnly, {},
             {
                 { "TILT", "postEqTilt", formatSignedDecibels, "Spectral tilt", true, false, true },
                 { "NOTCH", "postEqNotchHz", formatFrequency, "Notch frequency", false, true },
                 { "DEPTH", "postEqNotchDepth", percent(), "Notch depth" },
             } };
}

EffectCardRecipe feedbackSpec()
{
    // No enable id, chip title or help text: the constructor installs no chip for this card, and
    // its chip pointer stays null.
    return { "FEEDBACK", nullptr, nullptr, nullptr, Layout::choiceRow,
             { { "POSITION", "feedbackPosition", "Feedback position", "Where the feedback is taken: before the drive or after the filter" } },
             {
                 { "AMOUNT", "feedbackAmount", percent(), "Feedback amount", false, true },
                 { "TONE", "feedbackTone", formatFrequency, "Feedback tone (low-pass)" },
             } };
}

EffectCardRecipe delaySpec()
{
    return { "DELAY", "delayEnable", "Delay enable", "Enable master delay.", Layout::choiceRow,
             { { "MODE", "delayPingPong", "Delay mode", "Delay mode" } },
             {
                 { "TIME", "delayTimeMs", formatTime, "Delay time" },
                 { "FDBK", "delayFeedback", percent(), "Delay feedback" },
                 { "TONE", "delayTone", formatFrequency, "Delay tone" },
                 { "MIX", "delayMix", percent(), "Delay mix", true },
             } };
}

EffectCardRecipe reverbSpec()
{
    return { "REVERB", "reverbEnable", "Reverb enable", "Enable plate reverb.", Layout::knobsOnly, {},
             {
                 { "PRE", "reverbPredelayMs", formatWholeMilliseconds, "Pre-delay" },
                 { "BW", "reverbBandwidth", percent(), "Reverb bandwidth" },
                 { "DECAY", "reverbDecay", percent(), "Reverb decay" },
                 { "DAMP", "reverbDamping", percent(), "Reverb damping" },
                 { "MIX", "reverbMix", percent(), "Reverb mix", true },
             } };
}

EffectCardRecipe bitCrushSpec()
{
    return { "BIT CRUSH", "crushEnable", "Bit crush enable", "Enable bit crusher.", Layout::choiceRow,
             { { "DITHER", "crushDither", "Crush dither", "Dither shape" } },
             {
                 { "BITS", "crushBits", formatBits, "Bit depth" },
                 { "RATE", "crushRateHz", formatFrequency, "Crush rate" },
                 { "JITT", "crushJitter", percent(), "Clock jitter" },
                 { "MIX", "crushMix", percent(), "Crush mix", true },
             } };
}

EffectCardRecipe limiterSpec()
{
    // resized places a twoKnobs row exactly as it places a knobsOnly one: centred in the room
    // under the header.
    return { "LIMITER", "limiterEnable", "Limiter enable", "Enable final output limiter.", Layout::twoKnobs, {},
             {
                 { "CEIL", "limiterCeilingDb", formatDecibels, "Limiter ceiling", true },
                 { "REL", "limiterReleaseMs", formatTime, "Limiter release" },
             } };
}
} // namespace

EffectCard::EffectCard (const EffectCardRecipe& recipe, juce::AudioProcessorValueTreeState& tree, SelvaneAudioProcessor& processor)
    : vimbrel::widgets::BypassablePanel (recipe.title), layout (recipe.layout)
{
    // Only a recipe with an enable id gets a chip in the header.
    if (recipe.enableId != nullptr)
        chip = installEnableControl (tree, recipe.enableId, recipe.chipTitle, recipe.helpText, 22);

    for (const auto& choice : recipe.choices)
    {
        // The dropdown stays owned by dropdowns while its box shows it; both vectors grow in step,
        // so index i names the same choice in each.
        auto dropdown = std::make_unique<vimbrel::widgets::ChoiceDropdown> (tree, choice.parameterId, choice.spokenName);
        dropdown->setJustification (juce::Justification::centredLeft);
        dropdown->setCompact (true);
        dropdown->getComboBox().setTooltip (choice.tooltip);
        auto box = std::make_unique<vimbrel::widgets::FieldBox> (choice.label);
        box->setCompact (true);
        box->setContent (dropdown.get());
        dropdowns.push_back (std::move (dropdown));
        fieldBoxes.push_back (std::move (box));
    }
    // Only the boxes are added here as the card's children and registered, not the dropdowns.
    for (auto& box : fieldBoxes)
    {
        addAndMakeVisible (*box);
        registerControl (*box);
    }

    for (const auto& k : recipe.knobs)
    {
        auto knob = makeCompactCardKnob (k.label, k.formatter, 0, k.bipolar, false);
        // Only knobs flagged as detented ask knobDetentsFor for their parameter's detents.
        if (k.detent)
            knob->setDetents (knobDetentsFor (k.parameterId));
        knob->setTooltip (k.tooltip);
        // knobIds grows in step with knobs, which lets findKnob turn a parameter id into an index.
        knobIds.add (k.parameterId);
        knobs.push_back (std::move (knob));
    }
    for (auto& knob : knobs)
        addAndMakeVisible (*knob);
    for (auto& knob : knobs)
        registerControl (*knob);

    // A recipe id the tree does not hold leaves that knob unbound, so the knob exists and is laid
    // out but follows no parameter.
    for (size_t i = 0; i < knobs.size(); ++i)
        if (tree.getParameter (recipe.knobs[i].parameterId) != nullptr)
            knobs[i]->attachToParameter (tree, recipe.knobs[i].parameterId);
    for (size_t i = 0; i < knobs.size(); ++i)
        if (recipe.knobs[i].modulationTarget)
            wireModulationTarget (*knobs[i], processor, recipe.knobs[i].parameterId);

    // Every layout during construction stopped at the empty-knobs check, so this is the first to
    // place the controls. Called from this constructor it runs EffectCard::resized even for a
    // subclass, whose own controls do not exist yet.
    resized();
}

// pop_back destroys each vector's elements newest first, an order std::vector's own destructor
// does not promise.
EffectCard::~EffectCard()
{
    // Knobs (with their bindings) first, then the boxes, their dropdowns and the chip.
    while (! knobs.empty())
        knobs.pop_back();
    while (! fieldBoxes.empty())
        fieldBoxes.pop_back();
    while (! dropdowns.empty())
        dropdowns.pop_back();
    chip.reset();
}

vimbrel::widgets::Knob* EffectCard::findKnob (const juce::String& parameterId) const
{
    // indexOf gives -1 for an unknown id, hence null, and the first match for a repeated one.
    const int index = knobIds.indexOf (parameterId);
    return index >= 0 ? knobs[static_cast<size_t> (index)].get() : nullptr;
}

void EffectCard::resized()
{
    BypassablePanel::resized();
    // The panel lays out while the constructor installs the chip, before the controls exist.
    if (knobs.empty())
        return;

    const auto local = getLocalBounds();
    // Below 32 px of width or height the inner area shrinks to zero size instead of turning
    // negative.
    const juce::Rectangle<int> inner (local.getX() + kInnerMargin, local.getY() + kInnerMargin, juce::jmax (0, local.getWidth() - 2 * kInnerMargin),
                                      juce::jmax (0, local.getHeight() - 2 * kInnerMargin));
    int top = inner.getY();
    // Hands out height from the top down and never past the inner bottom: with an inner height of
    // 100 the header gets 38, the choice row 62 instead of 66 and the gap 0.
    const auto take = [&] (int wanted) {
        const int h = juce::jmin (wanted, inner.getBottom() - top);
        top += h;
        return h;
    };
    take (kCardHeaderHeight);

    switch (layout)
    {
        case Layout::choiceRow:
        {
            // The box is as wide as its dropdown's ideal width, raised to 120 and capped by the
            // inner width: an ideal of 90 gives 120, and an inner width of 100 gives 100.
            const int y = top;
            const int h = take (kChoiceRowHeight);
            // As wide as its longest choice, not the card: two or three short words read as a
            // choice, not as a banner.
            if (! fieldBoxes.empty())
                fieldBoxes.front()->setBounds (inner.getX(), y, juce::jmin (inner.getWidth(), juce::jmax (kChoiceMinimumWidth, dropdowns.front()->getIdealWidth())), h);
            take (kChoiceGap);
            break;
        }
        case Layout::twoKnobs: break;
        case Layout::threeChoices:
        {
            const int y = top;
            const int h = take (kChoiceRowHeight);
            // The band is centred and at most 304 wide: at an inner width of 250 the three boxes
            // come out 96, 96 and 42 wide.
            const int band = juce::jmin (inner.getWidth(), kChoiceBand);
            placeInBand (inner.getX() + (inner.getWidth() - band) / 2, band, static_cast<int> (fieldBoxes.size()), kChoiceWidth, kKnobGap,
                         [&] (int i, int x, int w) { fieldBoxes[static_cast<size_t> (i)]->setBounds (x, y, w, h); });
            take (kChoiceGap);
            break;
        }
        case Layout::knobsOnly: break;
    }

    // Short of room, the row rises by half the shortfall and keeps its height. Without a choice
    // row above it, it stands in the middle of the room under the header (and above what the
    // card keeps at its bottom), so no half of the card is left empty.
    const bool centred = layout == Layout::knobsOnly || layout == Layout::twoKnobs;
    // The room left under the header or choice row; only centred layouts subtract bottomReserve,
    // clamped to that room. For PostEqCard with an inner height of 268: 268 − 36 − 38 = 194.
    const int remaining = inner.getBottom() - (centred ? juce::jmin (bottomReserve, inner.getBottom() - top) : 0) - top;
    // With 194 of room the row starts (194 − 96) / 2 = 49 below top; with 80 the 16 missing pixels
    // lift it 8 above top. A choice-row card with room to spare keeps the row right at top.
    const int rowTop = remaining < kKnobRowHeight ? top - (kKnobRowHeight - remaining) / 2
                       : centred                  ? top + (remaining - kKnobRowHeight) / 2
                                                  : top;
    const int count = static_cast<int> (knobs.size());
    // The knob band is centred and shrinks with the card; placeInBand then narrows the last knobs
    // first, down to 0.
    const int band = juce::jmin (inner.getWidth(), knobBandWidth (count));
    placeInBand (inner.getX() + (inner.getWidth() - band) / 2, band, count, kKnobWidth, kKnobGap,
                 [&] (int i, int x, int w) { knobs[static_cast<size_t> (i)]->setBounds (x, rowTop, w, kKnobRowHeight); });
}

MultibandDriveCard::MultibandDriveCard (juce::AudioProcessorValueTreeState& tree, SelvaneAudioProcessor& processor)
    : EffectCard (multibandDriveSpec(), tree, processor)
{
}

ModFxCard::ModFxCard (juce::AudioProcessorValueTreeState& tree, SelvaneAudioProcessor& processor) : EffectCard (modFxSpec(), tree, processor) {}

PostEqCard::PostEqCard (juce::AudioProcessorValueTreeState& tree, SelvaneAudioProcessor& processor) : EffectCard (postEqSpec(), tree, processor)
{
    monoLowChip.setValueFontRole (7);
    monoLowChip.attach (tree, "monoLowEnabled");
    monoLowChip.setTooltip ("Mono low: the lows in mono");
    monoLowChip.setHelpText ("Folds the stereo width below the BELOW frequency into the middle, for a bass that stays centred.");
    addAndMakeVisible (monoLowChip);

    monoLowFrequency.setValueFontRole (7);
    monoLowFrequency.setTrackStyle (1);
    monoLowFrequency.attach (tree, "monoLowFreq");
    monoLowFrequency.setValueFormatter ([] (double hz) { return formatFrequency (hz); });
    monoLowFrequency.setTooltip ("Mono low frequency");
    monoLowFrequency.setHelpText ("Below this frequency the sound is mono.");
    addAndMakeVisible (monoLowFrequency);
    // 36 is the 12 px gap plus the 24 px chip height that resized sets under the knob row; it is
    // set after the base constructor's layouts, which ran with 0.
    bottomReserve = 12 + 24; // the gap over the mono-low chips and the chips
    // Needed because the base constructor's resized call ran EffectCard::resized, before these
    // chips existed and without this reserve.
    resized();
}

PostEqCard::~PostEqCard() = default;

void PostEqCard::resized()
{
    EffectCard::resized();
    // Centred in the room the knob row leaves below it: the two chips side by side.
    constexpr int chipWidth = 120, chipHeight = 24, gap = 8;
    // At a width of 300 the inner width is 268, the band min (268, 248) = 248, x = 16 + 10 = 26,
    // each chip 120 wide and the second at 154; at a width of 200 the band is 168 and each chip
    // 80.
    const int inner = juce::jmax (0, getWidth() - 2 * kInnerMargin);
    const int band = juce::jmin (inner, 2 * chipWidth + gap);
    const int x = kInnerMargin + (inner - band) / 2;
    const int each = juce::jmax (0, (band - gap) / 2);
    // The chips sit 12 px above the inner bottom, filling the bottomReserve the knob row is kept
    // out of; on a short card y is clamped at 0.
    const int y = juce::jmax (0, getHeight() - kInnerMargin - 12 - chipHeight);
    monoLowChip.setBounds (x, y, each, chipHeight);
    monoLowFrequency.setBounds (x + each + gap, y, juce::jmax (0, band - each - gap), chipHeight);
}

// The recipe has no enable id, so this card has a choice row and two knobs but no enable chip.
FeedbackCard::FeedbackCard (juce::AudioProcessorValueTreeState& tree, SelvaneAudioProcessor& processor)
    : EffectCard (feedbackSpec(), tree, processor)
{
    getHeader().setBadgeText ("LOOP");
    getHeader().setTooltip ("A loop inside the voice: part of the sound returns to the drive's input");
}

DelayCard::DelayCard (juce::AudioProcessorValueTreeState& tree, SelvaneAudioProcessor& processor) : EffectCard (delaySpec(), tree, processor) {}

ReverbCard::ReverbCard (juce::AudioProcessorValueTreeState& tree, SelvaneAudioProcessor& processor) : EffectCard (reverbSpec(), tree, processor) {}

BitCrushCard::BitCrushCard (juce::AudioProcessorValueTreeState& tree, SelvaneAudioProcessor& processor)
    : EffectCard (bitCrushSpec(), tree, processor)
{
}

LimiterCard::LimiterCard (juce::AudioProcessorValueTreeState& tree, SelvaneAudioProcessor& processor) : EffectCard (limiterSpec(), tree, processor) {}
} // namespace selvane::ui::widgets
