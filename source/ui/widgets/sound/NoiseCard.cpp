// The noise card's controls, receding when the level is at its lowest (off).
#include "ui/widgets/sound/NoiseCard.h"
#include "processor/PluginProcessor.h"
#include "ui/shell/Header.h"
#include "ui/theme/HierarchyTier.h"
#include "ui/widgets/common/CardKit.h"
#include "ui/widgets/common/OffSection.h"
#include "ui/widgets/sound/DriveCard.h"

#include <cmath>

namespace selvane::ui::widgets
{
juce::String formatNoiseColour (double value)
{
    const int index = juce::roundToInt (std::isfinite (value) ? value : 0.0);
    return index <= 0 ? "WHITE" : index == 1 ? "PINK" : "BROWN";
}

// The off threshold is inclusive, so -90.0 itself reads OFF, and so does NaN. A level such as
// -12.34 is passed on with one decimal and a " dB" suffix.
juce::String formatNoiseLevel (double db)
{
    if (! std::isfinite (db) || db <= NoiseCard::kOffDb)
        return "OFF";
    return formatSignedNumber (db, 1, false, false, false) + " dB";
}

// The card keeps a reference to the processor's parameter tree, so the tree must outlive it. A
// knob is attached only when its parameter exists; otherwise it stays unbound. Only LEVEL is wired
// as a modulation target.
NoiseCard::NoiseCard (SelvaneAudioProcessor& processor) : tree (processor.getParameterTree())
{
    applyHierarchyTier (*this, HierarchyTier::utility);

    title = std::make_unique<vimbrel::widgets::SectionTitle> ("Noise");
    addAndMakeVisible (*title);

    typeKnob = makeCardKnob ("TYPE", formatNoiseColour);
    typeKnob->setTickValues ({ 0.0, 1.0, 2.0 });
    typeKnob->setTooltip ("Noise colour");
    if (tree.getParameter ("noiseColour") != nullptr)
        typeKnob->attachToParameter (tree, "noiseColour");
    addAndMakeVisible (*typeKnob);

    levelKnob = makeCardKnob ("LEVEL", formatNoiseLevel);
    levelKnob->setTooltip ("Noise level");
    if (tree.getParameter ("noiseLevel") != nullptr)
        levelKnob->attachToParameter (tree, "noiseLevel");
    wireModulationTarget (*levelKnob, processor, "noiseLevel");
    addAndMakeVisible (*levelKnob);

    routingKnob = makeCardKnob ("POST", [] (double v) { return formatPercent (v, 0); });
    routingKnob->setTooltip ("Noise past drive and filter");
    if (tree.getParameter ("noiseRouting") != nullptr)
        routingKnob->attachToParameter (tree, "noiseRouting");
    addAndMakeVisible (*routingKnob);

    // The listener is registered before the direct updateSilent call, so the first look matches
    // the stored level without waiting for a level change.
    levelListener = vimbrel::widgets::AsyncParamListener::forComponent (tree, { "noiseLevel" }, *this, [] (NoiseCard& c) { c.updateSilent(); });
    updateSilent();
}

NoiseCard::~NoiseCard()
{
    // The listener goes first, so no level callback can reach setSilent while the knobs and title
    // it touches are being destroyed.
    levelListener.reset();
    routingKnob.reset();
    levelKnob.reset();
    typeKnob.reset();
    title.reset();
}

void NoiseCard::updateSilent()
{
    auto* level = tree.getParameter ("noiseLevel");
    // A missing level parameter leaves the card sounding.
    setSilent (level != nullptr && finiteParameterValue (*level) <= kOffDb);
}

void NoiseCard::setSilent (bool shouldBeSilent)
{
    silent = shouldBeSilent;
    // The sounding alphas always come from the secondary tier, whichever tier is applied, so
    // showSectionOff has the levels to restore when the card leaves the silent state.
    applyHierarchyTier (*this, silent ? HierarchyTier::utility : HierarchyTier::secondary);
    const auto sounding = hierarchyStyle (HierarchyTier::secondary);
    showSectionOff (*this, *title, { typeKnob.get(), levelKnob.get(), routingKnob.get() }, silent, "OFF", sounding.titleAlpha, sounding.contentAlpha);
}

void NoiseCard::resized()
{
    SectionFrame::resized();
    const int w = getWidth(), h = getHeight();
    // Nothing is laid out before the children exist or while the card has no area.
    if (title == nullptr || routingKnob == nullptr || w <= 0 || h <= 0)
        return;
    title->setBounds (20, 8, juce::jmax (0, w - 40), juce::jmax (0, juce::jmin (h - 8, 22)));
    const juce::Rectangle<int> body (8, 38, juce::jmax (0, w - 16), juce::jmax (0, h - 38));
    if (body.isEmpty())
    {
        // Zero bounds keep the knobs from sitting at stale positions when the body has no room.
        for (auto* knob : { typeKnob.get(), levelKnob.get(), routingKnob.get() })
            knob->setBounds ({});
        return;
    }
    // Three equal columns 8 px apart, each knob centred in its own.
    const int rowHeight = juce::jmin (96, body.getHeight());
    // The row is at most 96 px tall and sits at the bottom of the body.
    const juce::Rectangle<int> row (body.getX(), body.getBottom() - rowHeight, body.getWidth(), rowHeight);
    // Two 8 px gaps come out before the split. At a width of 201 the body is 185 wide, so each
    // column is (185 - 16) / 3 = 56.
    const int column = juce::jmax (0, (row.getWidth() - 16) / 3);
    int x = row.getX();
    for (auto* knob : { typeKnob.get(), levelKnob.get(), routingKnob.get() })
    {
        // The last column takes whatever is left, so it absorbs the integer-division remainder. At
        // a width of 201, POST gets 57 px against 56 for the other two. Knobs are at most 44 px
        // wide, centred in their column.
        const int width = knob == routingKnob.get() ? juce::jmax (0, row.getRight() - x) : column;
        const int kw = juce::jmin (44, width), kh = juce::jmin (96, row.getHeight());
        knob->setBounds (x + (width - kw) / 2, row.getY() + (row.getHeight() - kh) / 2, kw, kh);
        x += width + 8;
    }
}
} // namespace selvane::ui::widgets
