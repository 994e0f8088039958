# Where the four deliverables, the desktop entry and the icon go, and the Debian package of them.
#
#   cmake --install build --prefix /usr            every user: /usr/lib/vst3, /usr/lib/clap,
#                                                  /usr/lib/lv2, /usr/bin/selvane,
#                                                  /usr/share/applications, icons
#   cmake --install build --component per-user     this user: ~/.vst3, ~/.clap, ~/.lv2,
#                                                  ~/.local/bin/selvane, ~/.local/share/applications
#                                                  and icons
#   (cd build && cpack)                            build/selvane_<version>_<arch>.deb, for /usr, with
#                                                  the licences, changelog and manual page
#
# VST3, CLAP and LV2 hosts look in lib/vst3, lib/clap and lib/lv2 under /usr (not the multiarch
# library folder) and in ~/.vst3, ~/.clap and ~/.lv2 for one user.
set(SELVANE_DESKTOP_ID com.orrimat.selvane)

set(selvane_vst3_bundle "${CMAKE_BINARY_DIR}/Selvane_artefacts/$<CONFIG>/VST3/Selvane.vst3")
set(selvane_lv2_bundle "${CMAKE_BINARY_DIR}/Selvane_artefacts/$<CONFIG>/LV2/Selvane.lv2")
set(selvane_linux_resources "${CMAKE_SOURCE_DIR}/resources/linux")

# Every user: found through PATH, so the entry names the program only.
set(SELVANE_DESKTOP_EXEC selvane)
configure_file(${selvane_linux_resources}/${SELVANE_DESKTOP_ID}.desktop.in
    ${CMAKE_BINARY_DIR}/install/system/${SELVANE_DESKTOP_ID}.desktop @ONLY)

# selvane_install_deliverables(<component> <vst3 dir> <clap dir> <lv2 dir> <bin dir> <share dir> <desktop file or ""> [EXCLUDE_FROM_ALL])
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
    if(desktop)
        install(FILES "${desktop}" DESTINATION "${share}/applications" COMPONENT ${component} ${ARGN})
    endif()
    install(FILES "${selvane_linux_resources}/${SELVANE_DESKTOP_ID}.svg"
        DESTINATION "${share}/icons/hicolor/scalable/apps" COMPONENT ${component} ${ARGN})
    # An install with --strip (and cpack) strips the program and the VST3 and LV2 modules too,
    # which are installed as files rather than as targets.
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            file(GLOB binaries \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${bin}/selvane\"
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${vst3}/Selvane.vst3/Contents/*/Selvane.so\"
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${lv2}/Selvane.lv2/libSelvane.so\")
            foreach(binary IN LISTS binaries)
                execute_process(COMMAND [[${CMAKE_STRIP}]] \"\${binary}\")
            endforeach()
        endif()
    " COMPONENT ${component} ${ARGN})
endfunction()

selvane_install_deliverables(deliverables lib/vst3 lib/clap lib/lv2 bin share
    ${CMAKE_BINARY_DIR}/install/system/${SELVANE_DESKTOP_ID}.desktop)

# What Debian asks of every package beside the program: the licences of everything the binaries
# hold (the embedded typefaces' too), a changelog and a manual page, compressed as Debian does.
set(SELVANE_PACKAGE_MAINTAINER "Orrimat <packages@orrimat.com>")
# The build's date, or SOURCE_DATE_EPOCH's for a reproducible build.
string(TIMESTAMP SELVANE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${selvane_linux_resources}/changelog.in ${CMAKE_BINARY_DIR}/install/system/changelog @ONLY)
configure_file(${selvane_linux_resources}/selvane.1 ${CMAKE_BINARY_DIR}/install/system/selvane.1 COPYONLY)
foreach(page changelog selvane.1)
    execute_process(COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/install/system/${page} RESULT_VARIABLE gzipped)
    if(NOT gzipped EQUAL 0)
        message(FATAL_ERROR "gzip could not compress ${page} for the install")
    endif()
endforeach()
install(FILES ${selvane_linux_resources}/copyright ${CMAKE_BINARY_DIR}/install/system/changelog.gz
    DESTINATION share/doc/selvane COMPONENT deliverables)
install(FILES ${CMAKE_BINARY_DIR}/install/system/selvane.1.gz DESTINATION share/man/man1 COMPONENT deliverables)
# Lintian's notes on what the package does on purpose.
install(FILES ${selvane_linux_resources}/lintian-overrides DESTINATION share/lintian/overrides RENAME selvane
    COMPONENT deliverables)
# One user: the home of whoever runs the install, read as it runs. The component's rules install
# under the prefix, which the first of them sets to that home.
install(CODE [[
    if(NOT IS_ABSOLUTE "$ENV{HOME}")
        message(FATAL_ERROR "The per-user install needs HOME to name the user's home folder")
    endif()
    set(CMAKE_INSTALL_PREFIX "$ENV{HOME}")
]] COMPONENT per-user EXCLUDE_FROM_ALL)
selvane_install_deliverables(per-user .vst3 .clap .lv2 .local/bin .local/share "" EXCLUDE_FROM_ALL)
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/PerUserDesktopEntry.cmake COMPONENT per-user EXCLUDE_FROM_ALL)

# The Debian package: the system-wide layout under /usr. The libraries the binaries link are
# found by dpkg-shlibdeps; those JUCE opens at run time (X11 and its extensions) are named here,
# and JACK is recommended: without it the standalone offers ALSA only.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME selvane)
set(CPACK_PACKAGE_VENDOR "Orrimat")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Monophonic phase-distortion synthesizer (standalone, VST3, CLAP and LV2)")
set(CPACK_PACKAGE_DESCRIPTION
    "A monophonic phase-distortion synthesizer for bass, lead, texture and\npercussion sounds: a standalone program for ALSA and JACK, a VST3 plug-in,\na CLAP plug-in and an LV2 plug-in.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://orrimat.com")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SELVANE_PACKAGE_MAINTAINER}")
# The binaries go without their symbol tables (a release build makes no debugging information to
# ship apart).
set(CPACK_STRIP_FILES TRUE)

set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxrender1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack-0.125")
include(CPack)
