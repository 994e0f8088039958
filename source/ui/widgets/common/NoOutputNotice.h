// Where the player plays or watches the sound (the Pattern page's keys, the scope) while no
// output device is open: a notice over it saying that nothing can sound, which opens the audio
// settings when clicked (where the program has them).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace selvane::ui::widgets
{
// False only where the program knows that no output device is open (the standalone).
bool isAudioOutputOpen();

class NoOutputNotice : public juce::Component,
                       public juce::SettableTooltipClient
{
public:
    explicit NoOutputNotice (juce::String what);

    // Shows or hides the notice as the output is closed or open; true when that changed.
    bool follow (bool outputOpen);
    juce::String getText() const;

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    juce::String what;
};
} // namespace selvane::ui::widgets
