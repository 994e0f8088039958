#!/usr/bin/env bash
# Opens the standalone in a fresh HOME and uses the side panels as a user would: the footer's help
# button opens "Sound Help"; Guide me puts the tutorial's card on the LFO 1 chip, then beside its
# target, the filter's CUTOFF; Assign for me makes the route and says so. Then the menu's
# "Settings..." panel: 125 % makes the window 1665 wide, and choosing "Candy Shell" recolours the
# editor. Screenshots of each step go to the folder given as the second argument. Needs xdotool
# and imagemagick; runs under xvfb-run.
#
# Every step waits for what its click opens to show (and to rest, where it slides or moves) before
# the next click: a machine busy with a parallel test run may take seconds to draw it, and a click
# into a panel still on its way, or keys sent before a menu is up, would land elsewhere.
set -u
# A display of its own, large enough for the window at 125 %, so the screenshots are whole.
[ -n "${SELVANE_OWN_DISPLAY:-}" ] || exec "$(dirname "$0")/own_display.sh" 2200x1600 "$0" "$@"
app="$1"
shots="${2:-$(mktemp -d)}"
. "$(dirname "$0")/standalone_common.sh"

start 1
shot 01-opened

# The help panel slides in over the page's right side: wait until it is there and at rest.
opens 900 120 396 60 click 1286 872
steady_look 900 120 396 420 >/dev/null
shot 02-help-sound

# Guide me dims the editor and shows the card on the LFO 1 chip; a moment later the card moves
# beside CUTOFF and offers Assign for me.
card_place="40 560 260 100"
before_card=$(look $card_place)
opens 100 300 200 200 click 1098 530
shot 03-guide-on-lfo-chip
# The card stays on the chip for 1.2 s. Assign for me below shows whether it came: only the card
# beside CUTOFF offers it, and a click made before it came is made again.
sleep 1.2
steady_look $card_place >/dev/null
shot 04-guide-on-target
[ "$(look $card_place)" != "$before_card" ] || fail "the card did not come beside CUTOFF"
on_target=$(look $card_place)

# Assign for me: the toast says so and the card goes.
opens 456 750 420 44 click 113 631
shot 05-assigned-toast
looks_other "$on_target" 150 $card_place || fail "the card is still up"

# The menu: Open matrix, Help, Settings...
settings_place="900 120 396 300"
before_settings=$(steady_look $settings_place)
opens_menu 201 65
closes_menu Down Down Down Return
looks_other "$before_settings" 150 $settings_place || fail "Settings... did not open the settings panel"
steady_look $settings_place >/dev/null
shot 06-settings-100

# 125 %: the window grows to the editor's new size. A click a loaded machine dropped is made again.
grown() {
    local _
    for _ in $(seq 1 75); do
        refind
        eval "$(xdotool getwindowgeometry --shell "$wid" | grep -E '^(WIDTH|HEIGHT)=')"
        [ "$WIDTH" -ge 1665 ] && return 0
        sleep 0.2
    done
    return 1
}
click 1138 298
grown || { echo "the window is $WIDTH wide 15 s after 125 %: once more"; click 1138 298; grown; } \
    || fail "the window is $WIDTH wide at 125 %"
# The editor keeps its place in the frame: equal borders left, right and below.
scale=1.25
read -r want_w want_h < <(awk 'BEGIN { printf "%.0f %.0f\n", 1332 * 1.25, 926 * 1.25 }')
for _ in $(seq 1 75); do
    eval "$(xdotool getwindowgeometry --shell "$wid" | grep -E '^(WIDTH|HEIGHT)=')"
    [ "$HEIGHT" -ge "$want_h" ] && break
    sleep 0.2
done
border=$(((WIDTH - want_w) / 2)); top=$((HEIGHT - want_h - border))
[ "$border" -ge 0 ] && [ "$top" -ge 0 ] || fail "the window is ${WIDTH}x${HEIGHT}, too small for the editor at 125 %"
painted 1270 856 32 32
shot 07-settings-125

# The theme menu, then the next theme after "Selvane".
page_place="30 300 400 300"
before_theme=$(steady_look $page_place)
opens_menu 1094 566
closes_menu Down Return
looks_other "$before_theme" 150 $page_place || fail "Candy Shell did not recolour the editor"
shot 08-candy-shell-125

stored() {
    local _
    for _ in $(seq 1 150); do grep -q "$1" "$settings" && return 0; sleep 0.2; done
    return 1
}
stored 'name="themeName" val="candyShell"' || fail "the theme was not stored"
stored 'name="displayScale" val="1.25"' || fail "the scale was not stored as 1.25"

stop
rm -rf "$home"
echo "help, tutorial and settings work in the standalone; screenshots in $shots"
