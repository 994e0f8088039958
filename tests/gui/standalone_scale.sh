#!/usr/bin/env bash
# Opens the standalone with a stored display scale of 1.25 in a fresh HOME, checks the editor's size
# at 125 %, after Ctrl+= and after Ctrl+- twice, quits through the window's close button and checks
# that the one settings file holds the editor's scale and the client's window position.
# Screenshots go to the folder given as the second argument. Needs xdotool and imagemagick; runs
# under xvfb-run.
set -u
app="$1"
shots="${2:-}"
. "$(dirname "$0")/standalone_common.sh"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="displayScale" val="1.25"/>\n</PROPERTIES>\n' > "$settings"

launch

chrome=""
# Waits until the window shows an editor of the expected size; JUCE's title bar and border around
# it are the same at every scale.
expect_editor() {
    local want_w=$1 want_h=$2 label=$3 WIDTH HEIGHT
    # Up to 30 s: a loaded machine takes seconds to rescale.
    for _ in $(seq 1 150); do
        refind
        eval "$(xdotool getwindowgeometry --shell "$wid" | grep -E '^(WIDTH|HEIGHT)=')"
        local this="$((WIDTH - want_w))x$((HEIGHT - want_h))"
        if [ -z "$chrome" ] && [ $((WIDTH - want_w)) -ge 0 ] && [ $((WIDTH - want_w)) -lt 64 ] \
            && [ $((HEIGHT - want_h)) -ge 0 ] && [ $((HEIGHT - want_h)) -lt 100 ]; then
            chrome="$this"
        fi
        if [ "$this" = "$chrome" ]; then
            echo "editor ${want_w}x${want_h} at $label (window ${WIDTH}x${HEIGHT})"
            sleep 0.5
            [ -n "$shots" ] && command -v import >/dev/null && timeout 60 import -window root "$shots/standalone-$label.png"
            return 0
        fi
        sleep 0.2
    done
    fail "at $label the window is ${WIDTH}x${HEIGHT}, not an editor of ${want_w}x${want_h} in a frame of ${chrome:-?}"
}

sleep 1
expect_editor 1665 1158 125
# Each key once the editor has taken the last one's size, to the window's focus (a rescale can
# replace the window, and a key sent meanwhile would go nowhere).
zoom() { refind; xdotool windowfocus --sync "$wid" 2>/dev/null; sleep 0.3; xdotool key "$1"; }
zoom ctrl+equal
expect_editor 1998 1389 150
zoom ctrl+minus
expect_editor 1665 1158 125-again
zoom ctrl+minus
expect_editor 1332 926 100

eval "$(xdotool getwindowgeometry --shell "$wid" | grep -E '^(WIDTH|HEIGHT)=')"
xdotool mousemove --window "$wid" $((WIDTH - 18)) 17 click 1
for _ in $(seq 1 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$pid" 2>/dev/null && { stuck_report "$pid"; fail "the close button did not quit the standalone"; }
wait "$pid" 2>/dev/null

for key in displayScale showTooltips activePage windowX windowY; do
    grep -q "name=\"$key\"" "$settings" || fail "$settings lacks $key"
done
grep -q 'name="displayScale" val="1\(\.0*\)\?"' "$settings" || fail "the stored scale is not 1.0: $(grep displayScale "$settings")"
[ -e "$home/.config/Selvane.settings" ] && fail "the client wrote a settings file of its own"
rm -rf "$home"
echo "one settings file holds the scale and the window position"
