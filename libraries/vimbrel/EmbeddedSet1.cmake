# Embedded set 1: the seven typefaces and the 22 interface icons, referenced by variable
# (no name lookup), generated into the namespace SelvaneAssets (header SelvaneAssets.h).
#
# The typefaces come from Debian's font packages (tools/install-deps.sh installs them). Each is
# copied under a name that says its role, so the variable names stay the same whichever face
# fills a role: textregular_otf, textitalic_otf, textsemibold_otf, textbold_otf,
# wideregular_ttf, widebold_ttf, monoregular_ttf.

set(SELVANE_FONT_DIR "/usr/share/fonts" CACHE PATH "Where the installed font packages put their files")

set(_set1_fonts
    "opentype/inter/Inter-Regular.otf|text-regular.otf|fonts-inter"
    "opentype/inter/Inter-Italic.otf|text-italic.otf|fonts-inter"
    "opentype/inter/Inter-SemiBold.otf|text-semibold.otf|fonts-inter"
    "opentype/inter/Inter-Bold.otf|text-bold.otf|fonts-inter"
    "truetype/manrope/Manrope-Regular.ttf|wide-regular.ttf|fonts-manrope"
    "truetype/manrope/Manrope-Bold.ttf|wide-bold.ttf|fonts-manrope"
    "truetype/jetbrains-mono/JetBrainsMono-Regular.ttf|mono-regular.ttf|fonts-jetbrains-mono")

set(_set1_dir ${CMAKE_CURRENT_BINARY_DIR}/set1)
set(_set1_files)
foreach(entry IN LISTS _set1_fonts)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 source)
    list(GET fields 1 role_name)
    list(GET fields 2 package)
    if(NOT EXISTS "${SELVANE_FONT_DIR}/${source}")
        message(FATAL_ERROR "Typeface ${SELVANE_FONT_DIR}/${source} is missing: install the Debian package "
                            "${package} (bash tools/install-deps.sh installs everything the build needs).")
    endif()
    configure_file("${SELVANE_FONT_DIR}/${source}" "${_set1_dir}/fonts/${role_name}" COPYONLY)
    list(APPEND _set1_files "${_set1_dir}/fonts/${role_name}")
endforeach()

file(GLOB _set1_icons CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/icons/*.svg)
list(LENGTH _set1_icons _set1_icon_count)
if(NOT _set1_icon_count EQUAL 22)
    message(FATAL_ERROR "resources/icons must hold the 22 interface icons (found ${_set1_icon_count})")
endif()
# The generator only watches its list of inputs: re-run configuration when an icon changes,
# which rewrites that list and so regenerates the data.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_set1_icons})
list(APPEND _set1_files ${_set1_icons})

juce_add_binary_data(SelvaneAssets NAMESPACE SelvaneAssets HEADER_NAME SelvaneAssets.h SOURCES ${_set1_files})
set_target_properties(SelvaneAssets PROPERTIES POSITION_INDEPENDENT_CODE TRUE)
