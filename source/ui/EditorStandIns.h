// Placeholders for the editor's children that are not built yet. Each holds its place in the
// layout and answers the calls the editor makes, so the frame works end to end now; each is
// replaced by the real component when that lands (swap the member's type in Editor.h and delete
// the placeholder here).
#pragma once

#include "presets/Catalogue.h"
#include "ui/EditorModes.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

class SelvaneAudioProcessor;

namespace selvane::ui::standins
{
// A region drawn as an empty frame in the look-and-feel's colours.
class Region : public juce::Component
{
public:
    explicit Region (const juce::String& name, bool takesFocus = false);
    void paint (juce::Graphics&) override;
};

} // namespace selvane::ui::standins
