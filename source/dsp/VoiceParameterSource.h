// The engine's view of the parameters: live value cells and ranges by ID.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <cstdint>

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
    // A count that goes up after any value cell is written, or null when the source keeps none
    // (its cells are then read again every time).
    virtual const std::atomic<std::uint32_t>* getChangeCount() const noexcept { return nullptr; }
};

// Tells a reader of a source's cells whether any may have moved since it last looked. The count
// is read before the cells, so a write that races the reading is seen again at the next look.
class ParameterChangeWatch
{
public:
    void follow (const VoiceParameterSource& source) noexcept
    {
        count = source.getChangeCount();
        valid = false;
    }
    // The next look reads everything, whatever the count says.
    void invalidate() noexcept { valid = false; }
    // True when the cells must be read again now; a true answer counts as having read them.
    bool changed() noexcept
    {
        if (count == nullptr)
            return true;
        const auto now = count->load (std::memory_order_acquire);
        if (valid && now == seen)
            return false;
        seen = now;
        valid = true;
        return true;
    }

private:
    const std::atomic<std::uint32_t>* count = nullptr;
    std::uint32_t seen = 0;
    bool valid = false;
};

// The tree's cells, with a change count raised by the tree's listener calls. Whoever writes a
// cell straight (not through its parameter) calls noteValuesWritten after the write.
class ApvtsVoiceParameterSource final : public VoiceParameterSource,
                                        private juce::AudioProcessorValueTreeState::Listener
{
public:
    explicit ApvtsVoiceParameterSource (juce::AudioProcessorValueTreeState& tree) : state (&tree)
    {
        for (auto* p : tree.processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                tree.addParameterListener (ranged->getParameterID(), this);
    }

    ~ApvtsVoiceParameterSource() override
    {
        for (auto* p : state->processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                state->removeParameterListener (ranged->getParameterID(), this);
    }

    ApvtsVoiceParameterSource (const ApvtsVoiceParameterSource&) = delete;
    ApvtsVoiceParameterSource& operator= (const ApvtsVoiceParameterSource&) = delete;

    const std::atomic<std::uint32_t>* getChangeCount() const noexcept override { return &changes; }
    // Any thread, after the write.
    void noteValuesWritten() const noexcept { changes.fetch_add (1, std::memory_order_release); }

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
    // Called once the tree's adapter holds the new value, on whatever thread set it.
    void parameterChanged (const juce::String&, float) override { noteValuesWritten(); }

    juce::AudioProcessorValueTreeState* state;
    mutable std::atomic<std::uint32_t> changes { 0 };
};

// Reads the four perform-macro values (0..1) for the voice; the processor supplies them.
class MacroSource
{
public:
    virtual ~MacroSource() = default;
    virtual float getPerformMacroValue (int index) const noexcept = 0;
    // All four at once, as the voice takes them every chunk.
    virtual void getPerformMacroValues (float* four) const noexcept
    {
        for (int m = 0; m < 4; ++m)
            four[m] = getPerformMacroValue (m);
    }
};
} // namespace selvane::dsp
