# cmake -DIN=<JUCE's juce_gui_basics folder> -DOUT=<folder> -P: writes the copy of JUCE's
# juce_gui_basics unit the product compiles, with its Linux window code mended:
# - Before each paint, JUCE cleared the frame's region of its 32-bit image to transparent black
#   even for a window whose component is opaque, which paints every pixel of it anyway (JUCE
#   never clears on servers without 32-bit images, and relies on that there). For an animation it
#   was the largest single cost of a frame (half of the message thread's instructions on the idle
#   Sound page at 150 %). A component that is not opaque is still cleared for.
# - A small frame (a few thousand pixels: the LFO preview's 30 frames a second) goes to the X
#   server through the connection itself instead of through the shared-memory image. Sent
#   through shared memory, the server answers each frame with a completion event, which wakes the
#   message thread once more a frame; that wake-up cost more than the frame's pixels do through
#   the connection. Large frames still go through shared memory.
# - Events already read into Xlib's queue are taken by the event loop within a frame (below).
# - The events that can change whether a window can be seen are counted (below).
# Fails when the source no longer holds a text mended, so a new JUCE is looked at, not missed.
include(${CMAKE_CURRENT_LIST_DIR}/../MendText.cmake)

file(READ "${IN}/native/juce_linux_Windowing.cpp" windowing)
# JUCE's files have Windows line ends; the copies are written with plain ones.
string(REPLACE "\r\n" "\n" windowing "${windowing}")
mend(clear
    "if (XWindowSystem::getInstance()->canUseARGBImages())\n                    for (auto& i : originalRepaintRegion)\n                        image.clear ("
    "if (XWindowSystem::getInstance()->canUseARGBImages() && ! peer.getComponent().isOpaque())\n                    for (auto& i : originalRepaintRegion)\n                        image.clear (")
# The frame's pixels counted: a frame this small or smaller is sent through the connection.
mend(smallFrameFlag
    "static int numAlwaysOnTopPeers = 0;\n"
    "static int numAlwaysOnTopPeers = 0;\n\n// Set while a frame small enough to go through the X connection is sent (see the copy's\n// XBitmapImage::blitToWindow).\nstatic bool blitThroughConnection = false;\nstatic constexpr int maxPixelsThroughConnection = 16384;\n")
mend(smallFrameBlit
    "                for (auto& i : originalRepaintRegion)\n                   XWindowSystem::getInstance()->blitToWindow (peer.windowH, image, i, totalArea);\n"
    "                int framePixels = 0;\n                for (auto& i : originalRepaintRegion)\n                    framePixels += i.getWidth() * i.getHeight();\n                blitThroughConnection = framePixels <= maxPixelsThroughConnection;\n                for (auto& i : originalRepaintRegion)\n                   XWindowSystem::getInstance()->blitToWindow (peer.windowH, image, i, totalArea);\n                blitThroughConnection = false;\n")
# Events Xlib has already read from the connection wait in its queue, and the event loop, which
# waits for the connection to become readable, does not see them until something else arrives:
# the completion check before each paint reads whatever came with it, so a click could wait
# there, unanswered, until the pointer next moved. Each vertical blank (the message thread) looks
# whether anything waits in the queue, and if so sends the message window (which the loop skips)
# an event of its own, so the connection becomes readable and the loop takes everything queued.
mend(wakeForQueued
    "class LinuxComponentPeer  : public ComponentPeer,"
    "extern ::Window juce_messageWindowHandle;\n\nstatic void wakeForQueuedXEvents()\n{\n    auto* display = XWindowSystem::getInstance()->getDisplay();\n    if (display == nullptr || juce_messageWindowHandle == 0)\n        return;\n    XWindowSystemUtilities::ScopedXLock xLock;\n    if (X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready) == 0)\n        return;\n    XEvent wake {};\n    wake.xclient.type = ClientMessage;\n    wake.xclient.display = display;\n    wake.xclient.window = juce_messageWindowHandle;\n    wake.xclient.format = 32;\n    X11Symbols::getInstance()->xSendEvent (display, juce_messageWindowHandle, False, NoEventMask, &wake);\n    X11Symbols::getInstance()->xFlush (display);\n}\n\nclass LinuxComponentPeer  : public ComponentPeer,")
# A count of the events that can change whether a window can be seen (its own mapping, and the
# window manager's state properties on it), so that a watcher asks the X server about a window
# of its own only after one: without it, it had to ask a few times a second in case. A window
# embedded in another's (a plug-in's in its host) hears nothing when that one is hidden, and is
# still asked after: juce_isEmbeddedWindow tells which a peer is.
mend(sightEventCount
    "static bool blitThroughConnection = false;\n"
    "static bool blitThroughConnection = false;\n\nuint32 windowSightEvents = 0;\n")
mend(embeddedPeer
    "bool LinuxComponentPeer::isActiveApplication = false;\n"
    "bool LinuxComponentPeer::isActiveApplication = false;\n\nbool juce_isEmbeddedWindow (ComponentPeer&);\nbool juce_isEmbeddedWindow (ComponentPeer& peer)\n{\n    auto* linuxPeer = dynamic_cast<LinuxComponentPeer*> (&peer);\n    return linuxPeer == nullptr || linuxPeer->getParentWindow() != 0;\n}\n")
mend(wakeOnVBlank
    "            repainter->dispatchDeferredRepaints();\n    }\n"
    "            repainter->dispatchDeferredRepaints();\n\n        wakeForQueuedXEvents();\n    }\n")
apply_mends(windowing "${IN}/native/juce_linux_Windowing.cpp" "see deliverables/gui/SkipOpaqueClear.cmake")
string(PREPEND windowing "// Generated from ${IN}/native/juce_linux_Windowing.cpp by SkipOpaqueClear.cmake: do not edit.\n")

# The window system's image: a frame marked small goes through the connection, with no completion
# event to wait for, so it leaves no paint pending.
file(READ "${IN}/native/x11/juce_linux_XWindowSystem.cpp" windowSystem)
string(REPLACE "\r\n" "\n" windowSystem "${windowSystem}")
set(mends)
mend(pendingPaint
    "        if (isUsingXShm())\n            XWindowSystem::getInstance()->addPendingPaintForWindow (window);\n"
    "        if (isUsingXShm() && ! blitThroughConnection)\n            XWindowSystem::getInstance()->addPendingPaintForWindow (window);\n")
mend(sightEventsMapping
    "        case DestroyNotify:\n        case UnmapNotify:\n            break;\n\n        case MapNotify:\n            peer->handleBroughtToFront();\n"
    "        case DestroyNotify:\n            break;\n\n        case UnmapNotify:\n            ++windowSightEvents;\n            break;\n\n        case MapNotify:\n            ++windowSightEvents;\n            peer->handleBroughtToFront();\n")
mend(sightEventsState
    "void XWindowSystem::propertyNotifyEvent (LinuxComponentPeer* peer, const XPropertyEvent& event) const\n{\n"
    "void XWindowSystem::propertyNotifyEvent (LinuxComponentPeer* peer, const XPropertyEvent& event) const\n{\n    if (event.atom == atoms.state || event.atom == atoms.windowState)\n        ++windowSightEvents;\n\n")
mend(putImage
    "        if (isUsingXShm())\n            X11Symbols::getInstance()->xShmPutImage"
    "        if (isUsingXShm() && ! blitThroughConnection)\n            X11Symbols::getInstance()->xShmPutImage")
apply_mends(windowSystem "${IN}/native/x11/juce_linux_XWindowSystem.cpp" "see deliverables/gui/SkipOpaqueClear.cmake")
string(PREPEND windowSystem "// Generated from ${IN}/native/x11/juce_linux_XWindowSystem.cpp by SkipOpaqueClear.cmake: do not edit.\n")

# The unit includes its parts by paths relative to itself: from the copy they are JUCE's, but
# for the window code, which is the mended copies.
file(READ "${IN}/juce_gui_basics.cpp" unit)
string(REPLACE "\r\n" "\n" unit "${unit}")
set(mends)
mend(windowing "#include \"native/juce_linux_Windowing.cpp\"" "#include \"${OUT}/native/juce_linux_Windowing.cpp\"")
mend(windowSystem "#include \"native/x11/juce_linux_XWindowSystem.cpp\"" "#include \"${OUT}/native/x11/juce_linux_XWindowSystem.cpp\"")
apply_mends(unit "${IN}/juce_gui_basics.cpp" "see deliverables/gui/SkipOpaqueClear.cmake")
string(REGEX REPLACE "#include \"([^/\"][^\"]*)\"" "#include \"${IN}/\\1\"" unit "${unit}")
string(REPLACE "#include \"${IN}/${OUT}/" "#include \"${OUT}/" unit "${unit}")
string(PREPEND unit "// Generated from ${IN}/juce_gui_basics.cpp by SkipOpaqueClear.cmake: do not edit.\n")

file(MAKE_DIRECTORY "${OUT}/native/x11")
write_mended("${OUT}/native/juce_linux_Windowing.cpp" "${windowing}")
write_mended("${OUT}/native/x11/juce_linux_XWindowSystem.cpp" "${windowSystem}")
write_mended("${OUT}/juce_gui_basics.cpp" "${unit}")
