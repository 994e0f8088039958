// Lays out the Sound page's header and its nine voice cards in two rows on the design grid.
#include "ui/widgets/sound/SingleCanvasView.h"
#include "processor/PluginProcessor.h"
#include "ui/theme/HierarchyTier.h"
#include "ui/widgets/sound/DetuneBar.h"
#include "ui/widgets/sound/DriveCard.h"
#include "ui/widgets/sound/EnvelopeEditors.h"
#include "ui/widgets/sound/FilterCard.h"
#include "ui/widgets/sound/LfoCard.h"
#include "ui/widgets/sound/NoiseCard.h"
#include "ui/widgets/sound/OscCard.h"
#include "ui/widgets/sound/SubCard.h"

#include <cmath>

namespace selvane::ui::views
{
namespace
{
constexpr int kGrid = 8;
constexpr int kCanvasHeaderHeight = 44;
constexpr int kHeaderTextInset = 20;
constexpr int kHeaderGap = 8;
constexpr int kRowGap = 12;

struct Column
{
    int x, width;
};

// x offsets from the grid's left edge and widths, 12 px apart and 1284 px in all.
constexpr Column kColumns[SingleCanvasView::cardCount] {
    { 0, 420 },    // oscillator 1
    { 648, 420 },  // oscillator 2
    { 432, 204 },  // oscillator link
    { 1080, 204 }, // sub
    { 1080, 204 }, // noise
    { 0, 420 },    // filter
    { 432, 420 },  // amp envelope
    { 864, 204 },  // drive
    { 1080, 204 }, // LFO
};

int floorToGrid (int value) { return static_cast<int> (std::floor (static_cast<double> (value) / kGrid)) * kGrid; }
int nearest (double value) { return static_cast<int> (std::lround (value)); }
} // namespace

SingleCanvasView::Layout SingleCanvasView::layoutFor (juce::Rectangle<int> bounds)
{
    Layout layout;
    const juce::Rectangle<int> b (floorToGrid (bounds.getX()), floorToGrid (bounds.getY()), floorToGrid (bounds.getWidth()),
                                  floorToGrid (bounds.getHeight()));
    if (b.getWidth() < kGrid || b.getHeight() < kGrid)
        return layout;
    layout.laidOut = true;

    auto rest = b;
    layout.header = rest.removeFromTop (juce::jmin (kCanvasHeaderHeight, rest.getHeight()));
    if (rest.getHeight() > kHeaderGap)
        rest.removeFromTop (kHeaderGap);

    const double h = rest.getHeight(), y0 = rest.getY();
    // Rows that would have no height are laid out empty rather than upside down.
    const double m = juce::jmax (0.0, h / 2.0 - 6.0), q = juce::jmax (0.0, h / 4.0 - 9.0);
    const double row2 = y0 + m + kRowGap;

    const auto place = [&] (int card, double y, double height) {
        const auto& column = kColumns[card];
        layout.cards[static_cast<size_t> (card)] = { b.getX() + column.x, nearest (y), column.width, nearest (height) };
    };
    place (oscillator1, y0, m);
    place (oscillatorLink, y0, m);
    place (oscillator2, y0, m);
    place (sub, y0, q);
    place (noise, y0 + q + kRowGap, q);
    place (filter, row2, m);
    place (ampEnvelope, row2, m);
    place (drive, row2, m);
    place (lfo, row2, m);
    return layout;
}

juce::String SingleCanvasView::flowLine (bool driveAfterFilter, bool feedbackOn, bool feedbackAfterFilter)
{
    // The feedback loop (FB) is taken after both stages and enters again ahead of them, or after
    // them: it is drawn where it enters.
    juce::StringArray stages { driveAfterFilter ? "FILTER" : "DRIVE", driveAfterFilter ? "DRIVE" : "FILTER" };
    if (feedbackOn)
        stages.insert (feedbackAfterFilter ? 2 : 0, "FB");
    return (feedbackOn ? "OSC 1 + 2 -> " : "OSC 1 + OSC 2 -> ") + stages.joinIntoString (" -> ") + " -> AMP";
}

void SingleCanvasView::updateFlowLine (juce::AudioProcessorValueTreeState& tree)
{
    const auto value = [&tree] (const char* id) {
        auto* p = tree.getParameter (id);
        return p != nullptr ? p->convertFrom0to1 (p->getValue()) : 0.0f;
    };
    header.setSubtitle (flowLine (value ("drivePosition") > 0.5f, value ("feedbackAmount") > 0.0f, value ("feedbackPosition") > 0.5f));
}

SingleCanvasView::SingleCanvasView (SelvaneAudioProcessor& processor)
{
    applyHierarchyTier (*this, HierarchyTier::secondary);
    setContentInset (0);

    header.setTitle ("Sound");
    header.setStatus ("SIGNAL FLOW");
    addAndMakeVisible (header);

    auto& tree = processor.getParameterTree();
    updateFlowLine (tree);
    flowListener = vimbrel::widgets::AsyncParamListener::forComponent (tree, { "drivePosition", "feedbackAmount", "feedbackPosition" }, *this,
                                                                       [&tree] (SingleCanvasView& v) { v.updateFlowLine (tree); });
    for (int i = 0; i < cardCount; ++i)
    {
        auto& card = cards[static_cast<size_t> (i)];
        switch (i)
        {
            case oscillator1: card = std::make_unique<widgets::OscCard> (processor, 1); break;
            case oscillator2: card = std::make_unique<widgets::OscCard> (processor, 2); break;
            case ampEnvelope: card = std::make_unique<widgets::AmpEnvelopePanel> (tree, processor); break;
            case drive: card = std::make_unique<widgets::DriveCard> (tree, processor); break;
            case filter: card = std::make_unique<widgets::VoiceFilterPanel> (tree, processor); break;
            case oscillatorLink: card = std::make_unique<widgets::DetuneBar> (processor); break;
            case sub: card = std::make_unique<widgets::SubCard> (processor); break;
            case noise: card = std::make_unique<widgets::NoiseCard> (processor); break;
            case lfo: card = std::make_unique<widgets::LfoCard> (tree, processor); break;
            default:
                card = std::make_unique<vimbrel::widgets::SectionFrame>();
                applyHierarchyTier (*card, HierarchyTier::utility);
                break;
        }
    }
    for (auto& card : cards)
        addAndMakeVisible (*card);
}

SingleCanvasView::~SingleCanvasView()
{
    flowListener.reset();
    // Cards go in reverse order of building: the LFO first, oscillator 1 last.
    for (auto it = cards.rbegin(); it != cards.rend(); ++it)
        it->reset();
}

juce::Rectangle<int> SingleCanvasView::tutorialTargetBounds() const
{
    if (auto* panel = dynamic_cast<widgets::VoiceFilterPanel*> (cards[filter].get()))
    {
        const auto knob = panel->getCutoffKnobBounds();
        return knob.isEmpty() ? knob : knob + panel->getPosition();
    }
    return {};
}

juce::Component* SingleCanvasView::getCard (int card) const
{
    return card >= 0 && card < cardCount ? cards[static_cast<size_t> (card)].get() : nullptr;
}

void SingleCanvasView::resized()
{
    const auto layout = layoutFor (getLocalBounds());
    if (! layout.laidOut)
        return;
    header.setBounds (layout.header);
    // The page's frame runs round its header: the texts keep the cards' title inset from its
    // border on both sides (the header ends short of the frame's right edge on the 8 px grid).
    header.setTextInsets (kHeaderTextInset, juce::jmax (0, kHeaderTextInset - (getWidth() - layout.header.getRight())));
    for (size_t i = 0; i < cards.size(); ++i)
        if (cards[i] != nullptr)
            cards[i]->setBounds (layout.cards[i]);
}
} // namespace selvane::ui::views
