# Where the four deliverables, the desktop entry and the icon go, and the Debian package of them.
#
#   cmake --install build --prefix /usr            every user: /usr/lib/vst3, /usr/lib/clap,
#                                                  /usr/lib/lv2, /usr/bin/selvane,
#                                                  /usr/share/applications, icons
#   cmake --install build --component per-user     this user: ~/.vst3, ~/.clap, ~/.lv2,
#                                                  ~/.local/bin/selvane, ~/.local/share/applications
#                                                  and icons
#   (cd build && cpack)                            build/selvane_<version>_<arch>.deb, for /usr
#
# VST3, CLAP and LV2 hosts look in lib/vst3, lib/clap and lib/lv2 under /usr (not the multiarch
# library folder) and in ~/.vst3, ~/.clap and ~/.lv2 for one user.
set(SELVANE_USER_HOME "$ENV{HOME}" CACHE PATH "The home folder the per-user install component writes to")
set(SELVANE_DESKTOP_ID com.orrimat.selvane)

set(selvane_vst3_bundle "${CMAKE_BINARY_DIR}/Selvane_artefacts/$<CONFIG>/VST3/Selvane.vst3")
set(selvane_lv2_bundle "${CMAKE_BINARY_DIR}/Selvane_artefacts/$<CONFIG>/LV2/Selvane.lv2")
set(selvane_linux_resources "${CMAKE_SOURCE_DIR}/resources/linux")

# Every user: found through PATH, so the entry names the program only.
set(SELVANE_DESKTOP_EXEC selvane)
configure_file(${selvane_linux_resources}/${SELVANE_DESKTOP_ID}.desktop.in
    ${CMAKE_BINARY_DIR}/install/system/${SELVANE_DESKTOP_ID}.desktop @ONLY)
# One user: ~/.local/bin is not on every desktop session's PATH, so the entry names the file.
set(SELVANE_DESKTOP_EXEC "${SELVANE_USER_HOME}/.local/bin/selvane")
configure_file(${selvane_linux_resources}/${SELVANE_DESKTOP_ID}.desktop.in
    ${CMAKE_BINARY_DIR}/install/per-user/${SELVANE_DESKTOP_ID}.desktop @ONLY)

# selvane_install_deliverables(<component> <vst3 dir> <clap dir> <lv2 dir> <bin dir> <share dir> <desktop file> [EXCLUDE_FROM_ALL])
function(selvane_install_deliverables component vst3 clap lv2 bin share desktop)
    install(DIRECTORY "${selvane_vst3_bundle}" DESTINATION "${vst3}" USE_SOURCE_PERMISSIONS
        COMPONENT ${component} ${ARGN})
    if(TARGET Selvane_LV2) # not in the thread-sanitized build
        install(DIRECTORY "${selvane_lv2_bundle}" DESTINATION "${lv2}" USE_SOURCE_PERMISSIONS
            COMPONENT ${component} ${ARGN})
    endif()
    install(TARGETS Selvane_CLAP LIBRARY DESTINATION "${clap}" COMPONENT ${component} ${ARGN})
    install(PROGRAMS "$<TARGET_FILE:Selvane_Standalone>" DESTINATION "${bin}" RENAME selvane
        COMPONENT ${component} ${ARGN})
    install(FILES "${desktop}" DESTINATION "${share}/applications" COMPONENT ${component} ${ARGN})
    install(FILES "${selvane_linux_resources}/${SELVANE_DESKTOP_ID}.svg"
        DESTINATION "${share}/icons/hicolor/scalable/apps" COMPONENT ${component} ${ARGN})
endfunction()

selvane_install_deliverables(deliverables lib/vst3 lib/clap lib/lv2 bin share
    ${CMAKE_BINARY_DIR}/install/system/${SELVANE_DESKTOP_ID}.desktop)
selvane_install_deliverables(per-user "${SELVANE_USER_HOME}/.vst3" "${SELVANE_USER_HOME}/.clap" "${SELVANE_USER_HOME}/.lv2"
    "${SELVANE_USER_HOME}/.local/bin" "${SELVANE_USER_HOME}/.local/share"
    ${CMAKE_BINARY_DIR}/install/per-user/${SELVANE_DESKTOP_ID}.desktop EXCLUDE_FROM_ALL)

# The Debian package: the system-wide layout under /usr. The libraries the binaries link are
# found by dpkg-shlibdeps; those JUCE opens at run time (X11 and its extensions) are named here,
# and JACK is recommended: without it the standalone offers ALSA only.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME selvane)
set(CPACK_PACKAGE_VENDOR "Orrimat")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Monophonic phase-distortion synthesizer (standalone, VST3, CLAP and LV2)")
set(CPACK_PACKAGE_DESCRIPTION
    "A monophonic phase-distortion synthesizer for bass, lead, texture and percussion sounds: a standalone program for ALSA and JACK, a VST3 plug-in, a CLAP plug-in and an LV2 plug-in.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://orrimat.com")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Orrimat")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxrender1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack-0.125")
include(CPack)
