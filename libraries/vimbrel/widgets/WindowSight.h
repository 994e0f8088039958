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
} // namespace vimbrel::widgets
