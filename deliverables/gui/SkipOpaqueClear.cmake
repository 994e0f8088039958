# cmake -DIN=<JUCE's juce_gui_basics folder> -DOUT=<folder> -P: writes the copy of JUCE's
# juce_gui_basics unit the product compiles, with its Linux window code mended: before each
# paint, JUCE cleared the frame's region of its 32-bit image to transparent black even for a
# window whose component is opaque, which paints every pixel of it anyway (JUCE never clears on
# servers without 32-bit images, and relies on that there). For an animation it was the
# largest single cost of a frame (half of the message thread's instructions on the idle Sound
# page at 150 %). A component that is not opaque is still cleared for.
# Fails when the source no longer holds the text mended, so a new JUCE is looked at, not missed.
include(${CMAKE_CURRENT_LIST_DIR}/../MendText.cmake)

file(READ "${IN}/native/juce_linux_Windowing.cpp" windowing)
# JUCE's files have Windows line ends; the copies are written with plain ones.
string(REPLACE "\r\n" "\n" windowing "${windowing}")
mend(clear
    "if (XWindowSystem::getInstance()->canUseARGBImages())\n                    for (auto& i : originalRepaintRegion)\n                        image.clear ("
    "if (XWindowSystem::getInstance()->canUseARGBImages() && ! peer.getComponent().isOpaque())\n                    for (auto& i : originalRepaintRegion)\n                        image.clear (")
apply_mends(windowing "${IN}/native/juce_linux_Windowing.cpp" "see deliverables/gui/SkipOpaqueClear.cmake")
string(PREPEND windowing "// Generated from ${IN}/native/juce_linux_Windowing.cpp by SkipOpaqueClear.cmake: do not edit.\n")

# The unit includes its parts by paths relative to itself: from the copy they are JUCE's, but
# for the window code, which is the mended copy.
file(READ "${IN}/juce_gui_basics.cpp" unit)
string(REPLACE "\r\n" "\n" unit "${unit}")
set(mends)
mend(windowing "#include \"native/juce_linux_Windowing.cpp\"" "#include \"${OUT}/native/juce_linux_Windowing.cpp\"")
apply_mends(unit "${IN}/juce_gui_basics.cpp" "see deliverables/gui/SkipOpaqueClear.cmake")
string(REGEX REPLACE "#include \"([^/\"][^\"]*)\"" "#include \"${IN}/\\1\"" unit "${unit}")
string(REPLACE "#include \"${IN}/${OUT}/" "#include \"${OUT}/" unit "${unit}")
string(PREPEND unit "// Generated from ${IN}/juce_gui_basics.cpp by SkipOpaqueClear.cmake: do not edit.\n")

file(MAKE_DIRECTORY "${OUT}/native")
write_mended("${OUT}/native/juce_linux_Windowing.cpp" "${windowing}")
write_mended("${OUT}/juce_gui_basics.cpp" "${unit}")
