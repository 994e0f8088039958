// Preset documents from outside: whatever the text, applying it leaves every parameter finite and
// inside its range, a refused document changes nothing, and the processor still plays a finite note.
#include "processor/PluginProcessor.h"
#include "processor/StateDocument.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
SelvaneAudioProcessor& processor()
{
    // Made once and never destroyed: the fuzzer ends the process with exit().
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto& p = *new SelvaneAudioProcessor();
    juce::ignoreUnused (juce);
    static bool prepared = [] { p.prepareToPlay (48000.0, 256); return true; }();
    juce::ignoreUnused (prepared);
    return p;
}

void check (bool condition)
{
    if (! condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t*, std::size_t);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& p = processor();
    const auto* text = reinterpret_cast<const char*> (data);
    // Files are read as the browser reads them: UTF-8 checked first, then the bounded reader.
    if (size == 0 || size > (std::size_t) selvane::kMaxStateBytes || ! juce::CharPointer_UTF8::isValidString (text, (int) size))
        return 0;
    const auto xml = selvane::parseStateText (juce::String::fromUTF8 (text, (int) size));
    if (xml == nullptr)
        return 0;

    juce::MemoryBlock before;
    p.getStateInformation (before);
    if (! p.applyPresetXml (*xml, (size & 1) != 0))
    {
        juce::MemoryBlock after;
        p.getStateInformation (after);
        check (after == before);
    }

    for (auto* parameter : p.getParameters())
    {
        const float v = parameter->getValue();
        check (std::isfinite (v) && v >= 0.0f && v <= 1.0f);
    }

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 48, 0.8f), 0);
    midi.addEvent (juce::MidiMessage::noteOff (1, 48), 200);
    for (int b = 0; b < 2; ++b)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
        midi.clear();
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < buffer.getNumSamples(); ++s)
                check (std::isfinite (buffer.getSample (ch, s)));
    }
    return 0;
}
