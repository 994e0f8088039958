// The Sound page's noise card: TYPE (white, pink, brown), LEVEL and POST (the share of the noise
// that goes past the drive and filter). The lowest level, -90 dB, is off: the card then recedes
// to the utility tier and shows "OFF".
#pragma once

#include "vimbrel/widgets/AsyncListeners.h"
#include "vimbrel/widgets/Knob.h"
#include "vimbrel/widgets/SectionFrame.h"
#include "vimbrel/widgets/SectionHeader.h"

#include <memory>

class SelvaneAudioProcessor;

namespace selvane::ui::widgets
{
juce::String formatNoiseColour (double value);
// "OFF" at -90 dB and below, else the level with one decimal and a true minus sign.
juce::String formatNoiseLevel (double db);

class NoiseCard : public vimbrel::widgets::SectionFrame
{
public:
    static constexpr double kOffDb = -90.0;

    explicit NoiseCard (SelvaneAudioProcessor&);
    ~NoiseCard() override;

    // The silent or the sounding look; the knobs stay usable either way.
    void setSilent (bool);
    bool isSilent() const noexcept { return silent; }

    vimbrel::widgets::SectionTitle& getTitle() noexcept { return *title; }
    vimbrel::widgets::Knob& getTypeKnob() noexcept { return *typeKnob; }
    vimbrel::widgets::Knob& getLevelKnob() noexcept { return *levelKnob; }
    vimbrel::widgets::Knob& getRoutingKnob() noexcept { return *routingKnob; }

    void resized() override;

private:
    // Off is judged on the parameter, not on the knob, whose own update may not have run yet.
    void updateSilent();

    juce::AudioProcessorValueTreeState& tree;
    std::unique_ptr<vimbrel::widgets::SectionTitle> title;
    std::unique_ptr<vimbrel::widgets::Knob> typeKnob, levelKnob, routingKnob;
    std::unique_ptr<vimbrel::widgets::AsyncParamListener> levelListener;
    bool silent = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoiseCard)
};
} // namespace selvane::ui::widgets
