#!/usr/bin/env bash
# Opens the standalone on the current screen from a stored scale (and a stored window position,
# "-" for none) and checks that its window lies wholly on the screen, title bar included, with the
# editor at the expected scale. One case per
# argument: "<stored scale> <stored x,y or -> <expected scale> [<key> <scale after the key>]": a
# scale key grows the window from its corner, and it then lies on the screen too when it fits
# there. "corner" in place of a key drags the window's corner to the screen's corner: the window
# grows up to the screen's edge and no further. A scale the screen imposed is not stored: the one chosen before stays, unless a key chose
# another. Needs xdotool; runs on a display of its own (own_display.sh) whose size the cases are
# written for.
set -u
app="$1"
shift
shots=""
. "$(dirname "$0")/standalone_common.sh"
# Its own JACK server name, which no one runs: the window is all this test looks at.
export JACK_DEFAULT_SERVER="selvane-fits-screen-$$"
read -r screen_w screen_h < <(xdotool getdisplaygeometry)

# Waits (up to 30 s: a loaded machine is slow) until the window shows an editor at a scale, wholly
# on the screen, and fails saying what it shows instead: on_screen <scale> <what led there>.
on_screen() {
    local want_w want_h fits
    read -r want_w want_h < <(awk -v s="$1" 'BEGIN { printf "%.0f %.0f\n", 1332 * s, 926 * s }')
    for _ in $(seq 1 150); do
        refind
        eval "$(xdotool getwindowgeometry --shell "$wid" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
        sized=0; fits=0
        [ $((WIDTH - want_w)) -ge 0 ] && [ $((WIDTH - want_w)) -lt 64 ] && [ $((HEIGHT - want_h)) -ge 0 ] \
            && [ $((HEIGHT - want_h)) -lt 100 ] && sized=1
        [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le "$screen_w" ] && [ $((Y + HEIGHT)) -le "$screen_h" ] && fits=1
        [ $sized = 1 ] && [ $fits = 1 ] && break
        sleep 0.2
    done
    echo "$2 on ${screen_w}x${screen_h}: window ${WIDTH}x${HEIGHT} at $X,$Y"
    [ $sized = 1 ] || fail "$2: the window is ${WIDTH}x${HEIGHT}, not an editor of ${want_w}x${want_h} (scale $1) in its frame"
    [ $fits = 1 ] || fail "$2: the window ${WIDTH}x${HEIGHT} at $X,$Y is not wholly on the ${screen_w}x${screen_h} screen"
}

# Drags the window's bottom-right corner (JUCE's frame, 4 px wide) to the screen's bottom-right
# corner: the window grows with the editor's proportions, and must stop where it still lies wholly
# on the screen: corner_drag <what led there>.
corner_drag() {
    local x0 y0 w0 h0 steps=12 i
    refind
    eval "$(xdotool getwindowgeometry --shell "$wid" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    x0=$X; y0=$Y; w0=$WIDTH; h0=$HEIGHT
    xdotool mousemove $((x0 + w0 - 2)) $((y0 + h0 - 2)); sleep 0.3
    xdotool mousedown 1; sleep 0.2
    for i in $(seq 1 $steps); do
        xdotool mousemove $((x0 + w0 - 2 + (screen_w - x0 - w0 + 1) * i / steps)) $((y0 + h0 - 2 + (screen_h - y0 - h0 + 1) * i / steps))
        sleep 0.1
    done
    sleep 0.3; xdotool mouseup 1
    for _ in $(seq 1 50); do
        sleep 0.2
        eval "$(xdotool getwindowgeometry --shell "$wid" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
        [ "$WIDTH" -gt "$w0" ] && break
    done
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$wid" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    echo "$1 on ${screen_w}x${screen_h}: window ${WIDTH}x${HEIGHT} at $X,$Y (was ${w0}x${h0} at $x0,$y0)"
    [ "$WIDTH" -gt "$w0" ] || fail "$1: the window did not grow"
    [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le "$screen_w" ] && [ $((Y + HEIGHT)) -le "$screen_h" ] \
        || fail "$1: the window ${WIDTH}x${HEIGHT} at $X,$Y is not wholly on the ${screen_w}x${screen_h} screen"
    # Stopped at the screen's edge, not short of it.
    [ $((X + WIDTH)) -ge $((screen_w - 24)) ] || [ $((Y + HEIGHT)) -ge $((screen_h - 24)) ] \
        || fail "$1: the window ${WIDTH}x${HEIGHT} at $X,$Y stopped short of the screen's edge"
}

for case in "$@"; do
    read -r stored position expected key after <<< "$case"
    rm -f "$settings"
    set_setting "displayScale=$stored"
    [ "$position" != - ] && set_setting "windowX=${position%,*}" "windowY=${position#*,}"
    launch
    on_screen "$expected" "stored $stored at $position"
    expected=$stored
    if [ "${key:-}" = corner ]; then
        corner_drag "stored $stored, then its corner dragged to the screen's corner"
    elif [ -n "${key:-}" ]; then
        xdotool windowfocus --sync "$wid" 2>/dev/null; sleep 0.3; xdotool key "$key"
        on_screen "$after" "stored $stored, then $key"
        expected=$after
    fi
    stop
    kept=$(sed -n 's/.*name="displayScale" val="\([^"]*\)".*/\1/p' "$settings")
    if [ "${key:-}" = corner ]; then
        # The scale the drag chose is kept, whatever it is.
        holds "$kept > $stored" || fail "stored $stored: the scale kept on quitting is $kept, not the larger one dragged to"
    else
        holds "$kept == $expected" || fail "stored $stored: the scale kept on quitting is $kept, not $expected"
    fi
done
rm -rf "$home"
echo "every window fitted its screen"
