#!/usr/bin/env bash
# Opens the standalone in a fresh HOME and uses the side panels as a user would: the footer's help
# button opens "Sound Help"; Guide me puts the tutorial's card on the LFO 1 chip, then on its
# target (in the middle while the Sound page has no filter card); Assign for me makes the route
# and says so. Then the menu's "Settings..." panel: 125 % makes the window 1665 wide, and choosing
# "Candy Shell" recolours the editor. Screenshots of each step go to the folder given as the
# second argument. Needs xdotool and imagemagick; runs under xvfb-run.
set -u
# A display of its own, large enough for the window at 125 %, so the screenshots are whole.
[ -n "${SELVANE_OWN_DISPLAY:-}" ] || exec "$(dirname "$0")/own_display.sh" 2200x1600 "$0" "$@"
app="$1"
shots="${2:-$(mktemp -d)}"
. "$(dirname "$0")/standalone_common.sh"
launch
sleep 2

scale=100
# The editor fills the window's width and sits at its bottom: its origin follows the window size.
origin() {
    eval "$(xdotool getwindowgeometry --shell "$wid" | grep -E '^(WIDTH|HEIGHT)=')"
    local w=$(( 1332 * scale / 100 )) h=$(( 926 * scale / 100 ))
    ox=$(( (WIDTH - w) / 2 ))
    oy=$(( HEIGHT - h - ox ))
    [ "$ox" -ge 0 ] && [ "$oy" -ge 0 ] || fail "the window is ${WIDTH}x${HEIGHT}, too small for the editor at $scale %"
}
shot() { sleep 0.6; timeout 60 import -window "$wid" "$shots/$1.png" || fail "no screenshot $1"; }
screenShot() {
    sleep 0.6
    eval "$(xdotool getwindowgeometry --shell "$wid" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    timeout 60 import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shots/$1.png" || fail "no screenshot $1"
}
# A click at design coordinates, scaled to the editor's current scale.
click() {
    origin
    xdotool mousemove --window "$wid" $(( ox + $1 * scale / 100 )) $(( oy + $2 * scale / 100 )) click 1
    sleep 0.4
}
keys() { xdotool key --window "$wid" --delay 80 "$@"; sleep 0.3; }
# The mean colour of an area at design coordinates, as "r,g,b".
colourAt() {
    origin
    convert "$shots/$1.png" -crop "$4x$5+$(( ox + $2 * scale / 100 ))+$(( oy + $3 * scale / 100 ))" +repage -resize 1x1\! -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:
}
# Whether an area differs between two screenshots.
differs() { [ "$(colourAt "$1" $3 $4 $5 $6)" != "$(colourAt "$2" $3 $4 $5 $6)" ]; }
# Takes screenshot $2 until an area differs from screenshot $1's: shows <before> <after> x y w h.
# A machine busy with a parallel test run may take seconds to draw what a click opened.
shows() {
    local _
    for _ in $(seq 1 40); do
        shot "$2"
        differs "$1" "$2" "$3" "$4" "$5" "$6" && return 0
    done
    return 1
}

origin
shot 01-opened
click 1286 872 # the footer's help button
shows 01-opened 02-help-sound 900 120 396 60 || fail "the help panel did not open"

click 1098 530 # Guide me
shows 02-help-sound 03-guide-on-lfo-chip 100 300 200 200 || fail "the tutorial did not dim the editor"
# The card leaves the chip for the CUTOFF knob: the editor above the footer changes, then rests.
pictureOf() {
    origin
    convert "$shots/$1.png" -crop "$(( 1332 * scale / 100 ))x$(( 860 * scale / 100 ))+$ox+$oy" +repage -format '%#' info:
}
sleep 1.4
moved=0
for _ in $(seq 1 40); do
    shot 04-guide-on-target
    [ "$(pictureOf 03-guide-on-lfo-chip)" != "$(pictureOf 04-guide-on-target)" ] && { moved=1; break; }
done
[ "$moved" = 1 ] || fail "the card did not move to its target"
sleep 1
shot 04-guide-on-target

click 113 631 # Assign for me on the card beside the filter's CUTOFF
shows 04-guide-on-target 05-assigned-toast 456 750 420 44 || fail "no toast after Assign for me"
differs 04-guide-on-target 05-assigned-toast 40 560 260 100 || fail "the card is still up"

click 201 65 # the menu: Open matrix, Help, Settings...
keys Down Down Down Return
shot 06-settings-100
click 1138 298 # 125%
for _ in $(seq 1 75); do
    sleep 0.4
    eval "$(xdotool getwindowgeometry --shell "$wid" | grep -E '^(WIDTH|HEIGHT)=')"
    [ "$WIDTH" -ge 1665 ] && break
done
scale=125
origin
[ "$WIDTH" -ge 1665 ] || fail "the window is $WIDTH wide at 125 %"
shot 07-settings-125

click 1094 566 # the theme menu, then the next theme after "Selvane"
keys Down Return
shows 07-settings-125 08-candy-shell-125 30 300 400 300 || fail "Candy Shell did not recolour the editor"
grep -q 'name="themeName" val="candyShell"' "$home/.config/Selvane/Selvane.settings" || fail "the theme was not stored"
grep -q 'name="displayScale" val="1.25"' "$home/.config/Selvane/Selvane.settings" || fail "the scale was not stored as 1.25"

kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
rm -rf "$home"
echo "help, tutorial and settings work in the standalone; screenshots in $shots"
