#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vimbrel::widgets
{
// The cursor over things that are picked up and dragged (source chips, the pressure pad, envelope
// handles). JUCE 7.0.5 builds its own dragging hand on Linux by decoding a built-in GIF whose
// reader indexes before the start of its table (undefined behaviour the sanitizer run stops on),
// so the hand is drawn here instead (the picture once per process; the cursor per component, so
// none outlives the window system at exit).
juce::MouseCursor dragCursor();
} // namespace vimbrel::widgets
