#!/usr/bin/env bash
# Runs a command, from a build folder, on the current X display after stating the desktop's theme
# name there through XSETTINGS, as a desktop does (tests/gui/ThemeSettings.cpp): every JUCE program
# on the display then reads it from the X server, where each would otherwise start gsettings to ask
# (tens of milliseconds of CPU in each of the hundreds of GUI test processes of a run). The name is
# gsettings' own answer, asked once, so the tests see the theme they saw before.
#   with-theme-settings.sh <command> [args...]
holder=tests/gui/selvane_theme_settings
theme=$(gsettings get org.gnome.desktop.interface gtk-theme 2> /dev/null | tr -d "'")
if [ -n "$theme" ] && [ -x "$holder" ]; then
    "$holder" "$theme" || echo "== the theme is not stated on the test display: each GUI test asks gsettings"
fi
exec "$@"
