// The engine's view of the parameters: live value cells and ranges by ID.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>

namespace selvane::dsp
{
class VoiceParameterSource
{
public:
    virtual ~VoiceParameterSource() = default;
    // The parameter's live value in its own units, or null when no parameter has the ID.
    virtual std::atomic<float>* getRawValue (const juce::String& parameterId) const = 0;
    // The parameter's own range, or the fallback when no parameter has the ID.
    virtual juce::NormalisableRange<float> getRange (const juce::String& parameterId,
                                                     const juce::NormalisableRange<float>& fallback) const = 0;
};

class ApvtsVoiceParameterSource final : public VoiceParameterSource
{
public:
    explicit ApvtsVoiceParameterSource (juce::AudioProcessorValueTreeState& tree) : state (&tree) {}

    std::atomic<float>* getRawValue (const juce::String& parameterId) const override
    {
        return state->getRawParameterValue (parameterId);
    }

    juce::NormalisableRange<float> getRange (const juce::String& parameterId,
                                             const juce::NormalisableRange<float>& fallback) const override
    {
        if (auto* p = state->getParameter (parameterId))
            return p->getNormalisableRange();
        return fallback;
    }

private:
    juce::AudioProcessorValueTreeState* state;
};

// Reads the four perform-macro values (0..1) for the voice; the processor supplies them.
class MacroSource
{
public:
    virtual ~MacroSource() = default;
    virtual float getPerformMacroValue (int index) const noexcept = 0;
};
} // namespace selvane::dsp
