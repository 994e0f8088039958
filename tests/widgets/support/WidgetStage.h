// A window-sized parent for the widget under test: a drag-and-drop container, so sources can be
// dragged inside it, and a parent the test can delete the widget from mid-gesture.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vimbrel::test
{
struct WidgetStage : juce::Component,
                     juce::DragAndDropContainer
{
    WidgetStage() { setSize (400, 300); }
};
} // namespace vimbrel::test
