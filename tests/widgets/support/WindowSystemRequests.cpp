// JUCE's own connection is reached through its X declarations, which this file configures before
// JUCE's header: it compiles alone, off the precompiled header and the batches
// (tests/widgets/CMakeLists.txt).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/support/WindowSystemRequests.h"

namespace vimbrel::test
{
unsigned long requestsToTheWindowSystem()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return 0;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    return NextRequest (display) - 1;
}
} // namespace vimbrel::test
