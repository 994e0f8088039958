#include "ui/widgets/sound/NoiseCard.h"
#include "processor/PluginProcessor.h"
#include "ui/shell/Header.h"
#include "ui/theme/HierarchyTier.h"
#include "ui/widgets/common/CardKit.h"
#include "ui/widgets/sound/DriveCard.h"

#include <cmath>

namespace selvane::ui::widgets
{
juce::String formatNoiseColour (double value)
{
    const int index = juce::roundToInt (std::isfinite (value) ? value : 0.0);
    return index <= 0 ? "WHITE" : index == 1 ? "PINK" : "BROWN";
}

juce::String formatNoiseLevel (double db)
{
    if (! std::isfinite (db) || db <= NoiseCard::kOffDb)
        return "OFF";
    return formatSignedNumber (db, 1, false, false, false) + " dB";
}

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

    levelListener = vimbrel::widgets::AsyncParamListener::forComponent (tree, { "noiseLevel" }, *this, [] (NoiseCard& c) { c.updateSilent(); });
    updateSilent();
}

NoiseCard::~NoiseCard()
{
    levelListener.reset();
    levelKnob.reset();
    typeKnob.reset();
    title.reset();
}

void NoiseCard::updateSilent()
{
    auto* level = tree.getParameter ("noiseLevel");
    setSilent (level != nullptr && finiteParameterValue (*level) <= kOffDb);
}

void NoiseCard::setSilent (bool shouldBeSilent)
{
    silent = shouldBeSilent;
    applyHierarchyTier (*this, silent ? HierarchyTier::utility : HierarchyTier::secondary);
    const auto sounding = hierarchyStyle (HierarchyTier::secondary);
    const float off = hierarchyStyle (HierarchyTier::utility).offAlpha;
    title->setAlpha (silent ? off : sounding.titleAlpha);
    for (auto* knob : { typeKnob.get(), levelKnob.get() })
        knob->setAlpha (silent ? off : sounding.contentAlpha);
    title->setBadgeText (silent ? "OFF" : "");
    repaint();
}

void NoiseCard::resized()
{
    SectionFrame::resized();
    const int w = getWidth(), h = getHeight();
    if (title == nullptr || levelKnob == nullptr || w <= 0 || h <= 0)
        return;
    title->setBounds (20, 8, juce::jmax (0, w - 40), juce::jmax (0, juce::jmin (h - 8, 22)));
    const juce::Rectangle<int> body (8, 38, juce::jmax (0, w - 16), juce::jmax (0, h - 38));
    if (body.isEmpty())
    {
        typeKnob->setBounds ({});
        levelKnob->setBounds ({});
        return;
    }
    const int rowHeight = juce::jmin (96, body.getHeight());
    const juce::Rectangle<int> row (body.getX(), body.getBottom() - rowHeight, body.getWidth(), rowHeight);
    const int leftWidth = juce::jmax (0, (row.getWidth() - 8) / 2);
    const int gap = juce::jmin (8, row.getWidth() - leftWidth);
    const int rightWidth = row.getWidth() - leftWidth - gap;
    const auto place = [&] (vimbrel::widgets::Knob& knob, int x, int halfWidth) {
        const int kw = juce::jmin (44, halfWidth), kh = juce::jmin (96, row.getHeight());
        knob.setBounds (x + (halfWidth - kw) / 2, row.getY() + (row.getHeight() - kh) / 2, kw, kh);
    };
    place (*typeKnob, row.getX(), leftWidth);
    place (*levelKnob, row.getX() + leftWidth + gap, rightWidth);
}
} // namespace selvane::ui::widgets
