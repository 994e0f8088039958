// Helpers for driving the processor as a host would: blocks, MIDI, transport, parameters.
#pragma once

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace selvane::testing
{
// Stands in for the host's transport. When hasPosition is false, getPosition returns an empty
// Optional, as a host with no position would. Otherwise it returns whatever a test wrote into
// info.
class FakePlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        return info;
    }

    bool hasPosition = true;
    PositionInfo info;
};

// Records what the host hears of parameter changes and gestures, in order.
class HostRecorder final : public juce::AudioProcessorListener
{
public:
    // Each Call holds one listener callback. Only Set carries a meaningful value; Begin and End
    // store 0.
    struct Call
    {
        enum Kind
        {
            Begin,
            Set,
            End
        };
        Kind kind;
        int index;
        float value;
    };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        calls.push_back ({ Call::Set, index, value });
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        calls.push_back ({ Call::Begin, index, 0.0f });
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        calls.push_back ({ Call::End, index, 0.0f });
    }
    // Structural changes are ignored, so calls holds only parameter values and gestures.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    // Keeps the recorded order, so a test can check the Begin, Set, End sequence of one parameter
    // on its own.
    std::vector<Call> callsFor (int index) const
    {
        std::vector<Call> out;
        for (const auto& c : calls)
            if (c.index == index)
                out.push_back (c);
        return out;
    }

    std::vector<Call> calls;
};

// A processor prepared at a given rate, with helpers to set parameters and play blocks.
class ProcessorHarness
{
public:
    explicit ProcessorHarness (double rate = 48000.0, int block = 256) : sampleRate (rate), blockSize (block)
    {
        // The play head is attached and told to report no position before prepareToPlay. The
        // processor therefore starts as under a host without transport until a test sets
        // hasPosition.
        processor.setPlayHead (&playHead);
        playHead.hasPosition = false;
        processor.prepareToPlay (rate, block);
        // Reserves room for event data, so adding a block's messages does not have to grow the
        // MIDI buffer.
        midi.ensureSize (4096);
    }

    // playHead is declared after processor, so it is destroyed first. Detaching it here means the
    // processor never keeps a pointer to a destroyed play head.
    ~ProcessorHarness() { processor.setPlayHead (nullptr); }

    // Sets a parameter in its own units, as the host would (normalised, notifying).
    void set (const juce::String& id, float value)
    {
        auto* p = processor.getParameterTree().getParameter (id);
        // In a void function, ASSERT_NE returns at once. The streamed id names the parameter the
        // tree did not know.
        ASSERT_NE (p, nullptr) << id;
        // Takes plain units and converts them to 0..1 before setting. Listeners such as
        // HostRecorder hear the change just as a host edit would produce it.
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    float raw (const juce::String& id)
    {
        // Reads the plain value the processor uses, not the normalised one.
        return processor.getParameterTree().getRawParameterValue (id)->load();
    }

    // One block of the given length with these messages at their positions.
    void block (const std::vector<std::pair<juce::MidiMessage, int>>& messages = {}, int numSamples = -1)
    {
        // A negative length means the harness's block size. For example, block({}, 64) plays 64
        // samples, while block() plays 256 by default.
        const int n = numSamples < 0 ? blockSize : numSamples;
        // The 4096-sample allocation is kept when n fits, and the earlier contents are not
        // preserved.
        buffer.setSize (2, n, false, false, true);
        // Cleared first, so messages from the previous block are not played again.
        midi.clear();
        for (const auto& [m, pos] : messages)
            midi.addEvent (m, pos);
        processor.processBlock (buffer, midi);
    }

    int soundingNote() { return processor.getEngine().getSoundingNote(); }

    SelvaneAudioProcessor processor;
    FakePlayHead playHead;
    juce::AudioBuffer<float> buffer { 2, 4096 };
    juce::MidiBuffer midi;
    double sampleRate;
    int blockSize;
};

inline juce::MidiMessage on (int note, int velocity = 100, int channel = 1)
{
    // The velocity is cast to the byte overload of noteOn, so it is expected in 0..127.
    return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity);
}

inline juce::MidiMessage off (int note, int channel = 1)
{
    return juce::MidiMessage::noteOff (channel, note);
}

inline juce::MidiMessage cc (int controller, int value, int channel = 1)
{
    return juce::MidiMessage::controllerEvent (channel, controller, value);
}

inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    // Checks every sample of every channel and stops at the first NaN or infinity.
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;
    return true;
}
} // namespace selvane::testing
