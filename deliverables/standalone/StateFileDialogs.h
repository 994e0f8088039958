// The standalone's "Save current state..." and "Load a saved state..." in the editor's own file
// dialogs (its theme and display scale). The folder and name start where the last state file
// was (the client's "lastStateFile" setting), and each save or load records the file it used.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace selvane::standalone
{
// Writes the processor's state to the file the user names, replacing an existing one only after
// asking, through a temporary file renamed over it; a failure says so in a notice.
void saveStateWithDialog (juce::Component& parent, juce::AudioProcessor&, juce::PropertySet* settings);
// Restores the state from the file the user picks; a file that cannot be read or holds no state
// says so in a notice and changes nothing.
void loadStateWithDialog (juce::Component& parent, juce::AudioProcessor&, juce::PropertySet* settings);
} // namespace selvane::standalone
