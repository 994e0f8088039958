// Whether a window can be seen on screen, asked of the window system.
#pragma once

namespace juce
{
class ComponentPeer;
}

namespace vimbrel::widgets
{
// False while the window is unmapped, sits in a window that is (a host hiding its own window
// hides an embedded editor's with it), or is minimised. A round trip to the X server each call:
// ask a few times a second at most.
bool isWindowInSight (juce::ComponentPeer&);
// Whether every change to this window's sight reaches the process as an event (see
// sightEventCount): true for a window of its own; false for one embedded in another's (a host
// hiding its window tells the plug-in's nothing), or where the events are not counted.
bool hearsSightChanges (juce::ComponentPeer&);
// Goes up on each event that can change whether a window of this process's own can be seen
// (mapped, unmapped, minimised or restored). The message thread's.
unsigned sightEventCount() noexcept;
} // namespace vimbrel::widgets
