// Asks the X server whether a window is viewable. JUCE declares its X connection only to files
// that ask for the X headers, and those headers' macros would break the files batched with this
// one: it compiles on its own (see the library's CMakeLists.txt).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "vimbrel/widgets/WindowSight.h"

#if JUCE_LINUX || JUCE_BSD
// Kept by the product's copy of JUCE's window code (deliverables/gui/SkipOpaqueClear.cmake).
namespace juce
{
extern uint32 windowSightEvents;
bool juce_isEmbeddedWindow (ComponentPeer&);
} // namespace juce
#endif

namespace vimbrel::widgets
{
bool isWindowInSight (juce::ComponentPeer& peer)
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    const auto window = (::Window) reinterpret_cast<juce::pointer_sized_uint> (peer.getNativeHandle());
    if (display != nullptr && window != 0)
    {
        XWindowAttributes attributes {};
        juce::XWindowSystemUtilities::ScopedXLock lock;
        // A window the server cannot tell about counts as seen: nothing stops for good on a doubt.
        if (juce::X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) != 0
            && attributes.map_state != IsViewable)
            return false;
    }
#endif
    return ! peer.isMinimised();
}

bool hearsSightChanges (juce::ComponentPeer& peer)
{
#if JUCE_LINUX || JUCE_BSD
    return ! juce::juce_isEmbeddedWindow (peer);
#else
    juce::ignoreUnused (peer);
    return false;
#endif
}

unsigned sightEventCount() noexcept
{
#if JUCE_LINUX || JUCE_BSD
    return juce::windowSightEvents;
#else
    return 0;
#endif
}
} // namespace vimbrel::widgets
