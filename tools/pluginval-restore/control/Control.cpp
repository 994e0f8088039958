// The plainest JUCE plug-in with programs: a "wave" choice first, 300 other parameters, and eight
// programs that each set the wave with setValueNotifyingHost, as JUCE's documentation shows.
#include <juce_audio_utils/juce_audio_utils.h>

class ControlProcessor : public juce::AudioProcessor
{
public:
    ControlProcessor() : AudioProcessor (BusesProperties().withOutput ("Out", juce::AudioChannelSet::stereo()))
    {
        juce::StringArray names;
        for (int i = 0; i < 10; ++i)
            names.add ("w" + juce::String (i));
        addParameter (wave = new juce::AudioParameterChoice ({ "wave", 1 }, "wave", names, 0));
        for (int i = 0; i < 300; ++i)
            addParameter (new juce::AudioParameterFloat ({ "fill" + juce::String (i), 1 }, "fill " + juce::String (i), 0.0f, 1.0f, 0.5f));
    }
    const juce::String getName() const override { return "ControlPv"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0; }
    int getNumPrograms() override { return 8; }
    int getCurrentProgram() override { return program; }
    void setCurrentProgram (int index) override
    {
        program = juce::jlimit (0, 7, index);
        wave->setValueNotifyingHost (wave->convertTo0to1 ((float) ((program * 3 + 1) % 10)));
    }
    const juce::String getProgramName (int index) override { return "p" + juce::String (index); }
    void changeProgramName (int, const juce::String&) override {}
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& b, juce::MidiBuffer&) override { b.clear(); }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override
    {
        struct E : juce::AudioProcessorEditor { explicit E (AudioProcessor& p) : AudioProcessorEditor (p) { setSize (200, 100); } void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::grey); } };
        return new E (*this);
    }
    void getStateInformation (juce::MemoryBlock& out) override
    {
        juce::XmlElement x ("S");
        x.setAttribute ("program", program);
        for (auto* p : getParameters())
            x.setAttribute ("p" + juce::String (p->getParameterIndex()), p->getValue());
        copyXmlToBinary (x, out);
    }
    void setStateInformation (const void* d, int n) override
    {
        if (auto x = getXmlFromBinary (d, n))
        {
            program = x->getIntAttribute ("program");
            for (auto* p : getParameters())
                p->setValueNotifyingHost ((float) x->getDoubleAttribute ("p" + juce::String (p->getParameterIndex()), p->getValue()));
        }
    }

private:
    juce::AudioParameterChoice* wave = nullptr;
    int program = 0;
};

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new ControlProcessor(); }
