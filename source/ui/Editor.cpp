#include "ui/Editor.h"
#include "processor/PluginProcessor.h"

namespace selvane::ui
{
Editor::Editor (SelvaneAudioProcessor& p) : juce::AudioProcessorEditor (p), processor (p), parameterList (p.getParameters())
{
    addAndMakeVisible (parameterList);
    setResizable (true, true);
    setResizeLimits (600, 400, 1998, 1389);
    setSize (1332, 926);
}

Editor::~Editor() = default;

void Editor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void Editor::resized() { parameterList.setBounds (getLocalBounds()); }
} // namespace selvane::ui
