// A small processor whose parameter tree the listener and menu tests drive.
#pragma once

#include "processor/ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vimbrel::test
{
class ParameterHost : public juce::AudioProcessor
{
public:
    // The tree is built from layout() in the initialiser and is named "PARAMS". The null undo
    // manager means changes made through it cannot be undone.
    ParameterHost() : state (*this, nullptr, "PARAMS", layout()) {}

    // Being static, this can run in the constructor's initialiser before the tree exists, and
    // other code can build the same layout without a host.
    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        l.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "power", 1 }, "Power", true));
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "level", 1 }, "Level", 0.0f, 1.0f, 0.5f));
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "cutoff", 1 }, "Cutoff", 20.0f, 20000.0f, 1000.0f));
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "gain", 1 }, "Gain", -60.0f, 6.0f, 0.0f));
        // Five choices with index 0 ("ladder") as the default, while "wave" below defaults to
        // index 1 ("square").
        l.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "mode", 1 }, "Mode",
                                                             juce::StringArray { "ladder", "diode", "state", "phase", "comb" }, 0));
        l.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "wave", 1 }, "Wave",
                                                             juce::StringArray { "saw", "square", "pulse", "sine" }, 1));
        // A choice with a single entry, so its normalised range has only one legal value.
        l.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "single", 1 }, "Single", juce::StringArray { "only" }, 0));
        // Controls: a plain unit range without steps, the product's geometric frequency range (mid travel
        // 632.46 Hz), a stepped one and a time read in milliseconds (its ID ends in "Ms").
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "blend", 1 }, "Blend",
                                                            juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "filterCutoff", 1 }, "Filter cutoff",
                                                            selvane::geometricRange (20.0f, 20000.0f), 1000.0f));
        // An integer parameter of 49 steps from -24 to 24, centred on 0.
        l.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "transpose", 1 }, "Transpose", -24, 24, 0));
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "delayTimeMs", 1 }, "Delay time",
                                                            selvane::geometricRange (1.0f, 1500.0f), 250.0f));
        return l;
    }

    // Sets a parameter from its plain value, as automation would.
    void set (const juce::String& id, float plainValue)
    {
        // The id must be one of layout()'s IDs, because the returned pointer is used without a
        // check.
        auto* p = state.getParameter (id);
        // The plain value goes through the parameter's own range. For "gain" (-60..6, linear), a
        // plain value of -27 becomes (-27 + 60) / 66 = 0.5 before listeners are notified.
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    // Reads the plain value back from the tree's atomic. For a choice this is its index as a
    // float, for example 1.0 for "square".
    float get (const juce::String& id) { return state.getRawParameterValue (id)->load(); }

    // Gives the parameter object itself, for its range, text conversion or gesture calls; the same
    // id rule as set() applies.
    juce::RangedAudioParameter& parameter (const juce::String& id) { return *state.getParameter (id); }

    const juce::String getName() const override { return "ParameterHost"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    // No audio, editor, programs or saved state: every remaining pure virtual is answered with an
    // empty or fixed result.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // Public and declared after nothing else, so code outside can attach listeners or attachments
    // straight to the tree that set(), get() and parameter() use.
    juce::AudioProcessorValueTreeState state;
};
} // namespace vimbrel::test
