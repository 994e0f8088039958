// The Sound page: a page header over the nine voice cards in two rows.
#pragma once

#include "ui/shell/PageHeader.h"

#include "vimbrel/widgets/AsyncListeners.h"
#include "vimbrel/widgets/SectionFrame.h"

#include <array>
#include <memory>

class SelvaneAudioProcessor;

namespace selvane::ui::views
{
class SingleCanvasView : public vimbrel::widgets::SectionFrame
{
public:
    // The card slots in the order the cards are built and laid out.
    enum Card : int
    {
        oscillator1,
        oscillator2,
        oscillatorLink,
        sub,
        noise,
        filter,
        ampEnvelope,
        drive,
        lfo,
        cardCount
    };

    struct Layout
    {
        bool laidOut = false; // false when the bounds are under 8 px either way
        juce::Rectangle<int> header;
        std::array<juce::Rectangle<int>, cardCount> cards;
    };

    // Where the header and the cards go for a view of these local bounds.
    static Layout layoutFor (juce::Rectangle<int> bounds);

    explicit SingleCanvasView (SelvaneAudioProcessor&);
    ~SingleCanvasView() override;

    // The filter card's cutoff knob in this view's coordinates; empty without a filter card.
    juce::Rectangle<int> tutorialTargetBounds() const;

    primitives::PageHeader& getHeader() noexcept { return header; }
    // The component in a card's slot (an empty frame until the card is built).
    juce::Component* getCard (int card) const;

    void resized() override;

    // The header's signal flow: the drive before or after the filter, and the feedback loop (FB)
    // while it is on, where it enters: ahead of both stages or after them.
    static juce::String flowLine (bool driveAfterFilter, bool feedbackOn, bool feedbackAfterFilter);

private:
    void updateFlowLine (juce::AudioProcessorValueTreeState&);

    primitives::PageHeader header;
    std::unique_ptr<vimbrel::widgets::AsyncParamListener> flowListener;
    // The cards in their slots; a slot whose card is not built yet holds an empty frame.
    std::array<std::unique_ptr<vimbrel::widgets::SectionFrame>, cardCount> cards;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SingleCanvasView)
};
} // namespace selvane::ui::views
