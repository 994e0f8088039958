#!/usr/bin/env bash
# Opens the standalone in a fresh HOME and uses its header and footer as a user would: clicks each
# footer tab (the tab gets its bar and the workspace changes page), then drags the MASTER chip
# (the preset name in the header changes: it gains its modified mark). Screenshots of each step go
# to the folder given as the second argument. Needs xdotool and imagemagick; runs under xvfb-run.
set -u
app="$1"
shots="${2:-$(mktemp -d)}"
. "$(dirname "$0")/standalone_common.sh"
# Waits for the window to take the editor's size at 100 % (under load it comes late), then works
# in the editor's coordinates: ox, oy is its origin inside the window's frame.
start 1.0
ox=$border
oy=$top
[ "$ox" -ge 0 ] && [ "$oy" -ge 0 ] || fail "the window is ${WIDTH}x${HEIGHT}, too small for the editor at 100 %"

shot() { timeout 60 import -window "$wid" "$shots/$1.png" || fail "no screenshot $1"; }
pixel() { convert "$shots/$1.png" -format "%[pixel:p{$(( ox + $2 )),$(( oy + $3 ))}]" info:; }
crop_differs() { # shot-a shot-b x y w h
    local a b
    a=$(convert "$shots/$1.png" -crop "$5x$6+$(( ox + $3 ))+$(( oy + $4 ))" +repage -format '%#' info:)
    b=$(convert "$shots/$2.png" -crop "$5x$6+$(( ox + $3 ))+$(( oy + $4 ))" +repage -format '%#' info:)
    [ "$a" != "$b" ]
}
# Runs a check every 0.3 s until it passes or the seconds run out: within <seconds> <check...>
within() {
    local end=$(( SECONDS + $1 ))
    shift
    until "$@"; do
        [ "$SECONDS" -ge "$end" ] && return 1
        sleep 0.3
    done
}

pages=(sound perform pattern effects matrix)
previous=""
# The selected tab has its bar along its bottom edge, in the accent colour, and the tab beside it
# has none; the workspace no longer shows the previous page.
tab_shown() {
    shot "$name"
    bar=$(pixel "$name" "$x" 893)
    plain=$(pixel "$name" $(( 24 + 104 * other + 52 )) 893)
    [ "$bar" != "$plain" ] || return 1
    [ -z "$previous" ] || crop_differs "$previous" "$name" 24 110 1284 60
}
for i in 4 1 2 3 0; do
    x=$(( 24 + 104 * i + 52 ))
    name="footer-tab-${pages[$i]}"
    other=$(( (i + 1) % 5 ))
    bar=""
    # A click that a busy standalone has not taken yet is clicked again: selecting a page twice
    # is the same as once.
    for _ in 1 2 3; do
        xdotool mousemove --window "$wid" $(( ox + x )) $(( oy + 872 )) click 1
        within 15 tab_shown && break
    done
    tab_shown || fail "tab ${pages[$i]} shows no selection bar ($bar) or the workspace did not change"
    echo "tab ${pages[$i]} selected, bar $bar"
    previous="$name"
done

shot before-master
# The MASTER chip moved and the header's preset name changed (it gains its modified mark).
master_dragged() {
    shot after-master
    crop_differs before-master after-master 1080 43 180 44 && crop_differs before-master after-master 226 43 300 44
}
for _ in 1 2; do
    xdotool mousemove --window "$wid" $(( ox + 1194 )) $(( oy + 65 )) mousedown 1
    for step in $(seq 1 8); do xdotool mousemove --window "$wid" $(( ox + 1194 )) $(( oy + 65 - 5 * step )); sleep 0.05; done
    xdotool mouseup 1
    within 15 master_dragged && break
done
crop_differs before-master after-master 1080 43 180 44 || fail "the MASTER chip did not move"
crop_differs before-master after-master 226 43 300 44 || fail "the preset name did not change after the MASTER drag"
echo "the MASTER drag marks the preset modified"

stop
rm -rf "$home"
echo "screenshots in $shots"
