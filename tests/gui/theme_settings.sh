#!/usr/bin/env bash
# The theme selvane_theme_settings states on a display is what JUCE reads there: a dark name reads
# as dark whatever gsettings would answer (its answer on a test machine is a light theme), and a
# second holder on the same display is refused rather than taking the settings over.
#   theme_settings.sh <selvane_theme_settings> <selvane_dark_mode_probe>   (on a display of its own)
set -u
holder=$1
probe=$2
"$holder" "Selvane-Test-Dark" || { echo "FAIL: the holder did not start"; exit 1; }
answer=$("$probe")
[ "$answer" = dark ] || { echo "FAIL: a dark theme name stated on the display read as '$answer'"; exit 1; }
if "$holder" "Adwaita" 2> /dev/null; then
    echo "FAIL: a second holder took the display's settings"
    exit 1
fi
answer=$("$probe")
[ "$answer" = dark ] || { echo "FAIL: after a refused second holder the display read '$answer'"; exit 1; }
echo "PASS"
