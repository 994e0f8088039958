// The Effects page: a page header over two serial racks of effect cards, the VOICE rack (the
// voice's feedback path and the stages inside the voice) above the MASTER rack (the chain after
// it), arrows showing the order.
#pragma once

#include "ui/shell/PageHeader.h"
#include "ui/widgets/effects/EffectCards.h"

#include "vimbrel/widgets/SectionFrame.h"

#include <memory>
#include <vector>

class SelvaneAudioProcessor;

namespace selvane::ui::widgets
{
// A titled, rounded rack that lays its cards out side by side (it does not own them).
class FxRackSection : public juce::Component
{
public:
    explicit FxRackSection (juce::String title);
    ~FxRackSection() override;

    // Replaces the cards, shows every non-null one as a child and lays them out; a null entry
    // keeps its slot empty.
    void setCards (std::vector<juce::Component*>);
    const std::vector<juce::Component*>& getCards() const noexcept { return cards; }
    // Gives one card of the list a width of its own; the others share what is left equally.
    void setFixedWidth (juce::Component* card, int width);
    // A card that is a loop beside the chain rather than a stage of it: no flow arrow leaves it,
    // and the gap after it shows a loop mark instead.
    void setLoopCard (juce::Component*);
    // The neighbouring cards joined by a flow arrow, left to right.
    std::vector<std::pair<juce::Component*, juce::Component*>> flowPairs() const;
    // The loop mark: a ring with an arrowhead, centred in the gap after the loop card.
    static juce::Path loopMark (juce::Rectangle<int> left, juce::Rectangle<int> right);
    juce::Label& getTitleLabel() noexcept { return title; }

    // The width each of n cards gets in a card area this wide, `gap` px apart: never negative.
    static int cardWidthFor (int areaWidth, int n) noexcept;
    // The mark drawn in the gap from one card to the next: a stem and a solid head; empty when
    // the gap is too narrow for it.
    static juce::Path signalFlowMark (juce::Rectangle<int> left, juce::Rectangle<int> right);

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int kCardGap = 16;

private:
    juce::Label title;
    std::vector<juce::Component*> cards;
    std::vector<std::pair<juce::Component*, int>> fixedWidths;
    juce::Component* loopCard = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxRackSection)
};

class FxPage : public vimbrel::widgets::SectionFrame
{
public:
    explicit FxPage (SelvaneAudioProcessor&);
    ~FxPage() override;

    primitives::PageHeader& getHeader() noexcept { return header; }
    FxRackSection& getVoiceRack() noexcept { return voiceRack; }
    FxRackSection& getMasterRack() noexcept { return masterRack; }
    // The seven cards in rack order: multiband drive, mod FX, post EQ, delay, reverb, bit
    // crusher, limiter.
    std::vector<EffectCard*> getCards() const;
    // The voice's feedback path, first in the VOICE rack.
    FeedbackCard& getFeedbackCard() noexcept { return *feedback; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    SelvaneAudioProcessor& processor;
    primitives::PageHeader header;
    FxRackSection voiceRack { "VOICE" };
    FxRackSection masterRack { "MASTER" };
    std::unique_ptr<FeedbackCard> feedback;
    std::unique_ptr<MultibandDriveCard> multibandDrive;
    std::unique_ptr<ModFxCard> modFx;
    std::unique_ptr<PostEqCard> postEq;
    std::unique_ptr<DelayCard> delay;
    std::unique_ptr<ReverbCard> reverb;
    std::unique_ptr<BitCrushCard> bitCrush;
    std::unique_ptr<LimiterCard> limiter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxPage)
};
} // namespace selvane::ui::widgets
