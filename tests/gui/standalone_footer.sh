#!/usr/bin/env bash
# Opens the standalone in a fresh HOME and uses its header and footer as a user would: clicks each
# footer tab (the tab gets its bar and the workspace changes page), then drags the MASTER chip
# (the preset name in the header changes: it gains its modified mark). Screenshots of each step go
# to the folder given as the second argument. Needs xdotool and imagemagick; runs under xvfb-run.
set -u
app="$1"
shots="${2:-$(mktemp -d)}"
. "$(dirname "$0")/standalone_common.sh"
launch
sleep 2

# The editor (1332 x 926 at 100 %) sits in the window's frame: equal borders left, right and
# below, the title bar above.
eval "$(xdotool getwindowgeometry --shell "$wid" | grep -E '^(WIDTH|HEIGHT)=')"
ox=$(( (WIDTH - 1332) / 2 ))
oy=$(( HEIGHT - 926 - ox ))
[ "$ox" -ge 0 ] && [ "$oy" -ge 0 ] || fail "the window is ${WIDTH}x${HEIGHT}, too small for the editor at 100 %"

shot() { timeout 60 import -window "$wid" "$shots/$1.png" || fail "no screenshot $1"; }
pixel() { convert "$shots/$1.png" -format "%[pixel:p{$(( ox + $2 )),$(( oy + $3 ))}]" info:; }
crop_differs() { # shot-a shot-b x y w h
    local a b
    a=$(convert "$shots/$1.png" -crop "$5x$6+$(( ox + $3 ))+$(( oy + $4 ))" +repage -format '%#' info:)
    b=$(convert "$shots/$2.png" -crop "$5x$6+$(( ox + $3 ))+$(( oy + $4 ))" +repage -format '%#' info:)
    [ "$a" != "$b" ]
}

pages=(sound perform pattern effects matrix)
previous=""
for i in 4 1 2 3 0; do
    x=$(( 24 + 104 * i + 52 ))
    xdotool mousemove --window "$wid" $(( ox + x )) $(( oy + 872 )) click 1
    name="footer-tab-${pages[$i]}"
    # The selected tab's bar along its bottom edge, in the accent colour; the tab beside it has none.
    other=$(( (i + 1) % 5 ))
    for _ in $(seq 1 10); do
        sleep 0.3
        shot "$name"
        bar=$(pixel "$name" "$x" 893)
        plain=$(pixel "$name" $(( 24 + 104 * other + 52 )) 893)
        [ "$bar" != "$plain" ] && break
    done
    [ "$bar" != "$plain" ] || fail "tab ${pages[$i]} shows no selection bar ($bar)"
    if [ -n "$previous" ]; then
        crop_differs "$previous" "$name" 24 110 1284 60 || fail "the workspace did not change to ${pages[$i]}"
    fi
    echo "tab ${pages[$i]} selected, bar $bar"
    previous="$name"
done

shot before-master
xdotool mousemove --window "$wid" $(( ox + 1194 )) $(( oy + 65 )) mousedown 1
for step in $(seq 1 8); do xdotool mousemove --window "$wid" $(( ox + 1194 )) $(( oy + 65 - 5 * step )); sleep 0.05; done
xdotool mouseup 1
for _ in $(seq 1 10); do
    sleep 0.3
    shot after-master
    crop_differs before-master after-master 226 43 300 44 && break
done
crop_differs before-master after-master 1080 43 180 44 || fail "the MASTER chip did not move"
crop_differs before-master after-master 226 43 300 44 || fail "the preset name did not change after the MASTER drag"
echo "the MASTER drag marks the preset modified"

kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
rm -rf "$home"
echo "screenshots in $shots"
