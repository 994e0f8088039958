// Plug-in state save and restore, and the host's program list.
#include "processor/PluginProcessor.h"
#include "processor/StateXml.h"

void SelvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void SelvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = selvane::parseStateXml (data, sizeInBytes))
        if (xml->hasTagName (parameters.state.getType()))
        {
            auto state = juce::ValueTree::fromXml (*xml);
            selvane::removeNonFiniteValues (state);
            parameters.replaceState (state);
        }
}

int SelvaneAudioProcessor::getNumPrograms() { return 1; }
int SelvaneAudioProcessor::getCurrentProgram() { return currentProgram; }
void SelvaneAudioProcessor::setCurrentProgram (int index) { currentProgram = juce::jmax (0, index); }
const juce::String SelvaneAudioProcessor::getProgramName (int) { return {}; }
