#!/usr/bin/env bash
# The Matrix page used as a user uses it, in the standalone under the current X display:
#   run 1 at 100 %: clear slot 1 (the empty state), choose "LFO 1" in row 2's source menu and
#   "CUTOFF" in its destination dropdown (the row turns complete at 35 %), drag its depth bar,
#   give row 3 a source only (a partial route), quit by the close button; the state the
#   standalone saved must hold the route with the dragged depth.
#   run 2 at 150 %: the same routes come back; then both rows are cleared (the empty state).
# Screenshots of each step go to the folder given as the third argument.
# Usage: standalone_matrix.sh <standalone> <selvane_state_tool> [screenshot folder]
set -u
# The editor at 150 % (2006 x 1423 with JUCE's frame) does not fit a 1920 x 1200 screen: run on a
# display of our own that holds it whole.
if [ -z "${SELVANE_MATRIX_DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    SELVANE_MATRIX_DISPLAY=1 exec xvfb-run -a -s "-screen 0 2200x1600x24" "$0" "$@"
fi
app="$1"
tool="$2"
shots="${3:-$(mktemp -d)}"
mkdir -p "$shots"
home=$(mktemp -d)
settings="$home/.config/Selvane/Selvane.settings"
mkdir -p "$(dirname "$settings")"
pid=""
fail() { echo "FAIL: $*"; [ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$home"; exit 1; }

# Design coordinates of the Matrix page (1332 x 926 editor; the page is the workspace at 24, 110).
# Rows: left column x 24..660, row n (1..4) from y 110 + 82 + (n - 1) * 96, 88 high. Columns of a
# 636 px row: source chip centre 116, destination centre 224, depth bar 285..382, clear 598.
row_y() { echo $((110 + 82 + ($1 - 1) * 96 + 44)); }
source_x=$((24 + 116))
destination_x=$((24 + 224))
depth_left=$((24 + 285)); depth_right=$((24 + 382))
clear_x=$((24 + 598))

start() { # <scale>
    scale=$1
    python3 - "$settings" "$scale" <<'PY'
import sys, xml.etree.ElementTree as ET, os
path, scale = sys.argv[1], sys.argv[2]
root = ET.parse(path).getroot() if os.path.exists(path) else ET.Element("PROPERTIES")
for key, val in (("displayScale", scale), ("activePage", "4")):
    e = next((v for v in root.findall("VALUE") if v.get("name") == key), None)
    if e is None:
        e = ET.SubElement(root, "VALUE", name=key)
    e.set("val", val)
ET.ElementTree(root).write(path, encoding="UTF-8", xml_declaration=True)
PY
    HOME="$home" "$app" >/dev/null 2>&1 &
    pid=$!
    wid=""
    for _ in $(seq 1 300); do
        kill -0 "$pid" 2>/dev/null || fail "the standalone exited early"
        wid=$(xdotool search --name '^Selvane$' 2>/dev/null | head -n 1)
        [ -n "$wid" ] && break
        sleep 0.2
    done
    [ -n "$wid" ] || fail "no window titled Selvane"
    want_w=$(python3 -c "print(round(1332 * $scale))"); want_h=$(python3 -c "print(round(926 * $scale))")
    for _ in $(seq 1 50); do
        eval "$(xdotool getwindowgeometry --shell "$wid" | grep -E '^(WIDTH|HEIGHT)=')"
        [ $((WIDTH - want_w)) -ge 0 ] && [ $((WIDTH - want_w)) -lt 64 ] && [ $((HEIGHT - want_h)) -ge 0 ] && break
        sleep 0.2
    done
    # JUCE's frame: equal borders left, right and below, the title bar above.
    border=$(((WIDTH - want_w) / 2)); top=$((HEIGHT - want_h - border))
    echo "window ${WIDTH}x${HEIGHT} at ${scale}: content origin ${border},${top}"
    xdotool windowactivate --sync "$wid" 2>/dev/null; xdotool windowfocus --sync "$wid" 2>/dev/null
    sleep 1.5
}
# Screen point of a design coordinate.
px() { python3 -c "print(round($border + $1 * $scale), round($top + $2 * $scale))"; }
move() { read -r x y < <(px "$1" "$2"); xdotool mousemove --window "$wid" "$x" "$y"; sleep 0.2; }
click() { move "$1" "$2"; xdotool click 1; sleep 0.6; }
# Keys to an open pop-up menu. JUCE highlights the item under the pointer: `park` moves it off a
# menu that opened over it, so that the arrow keys start from the top.
park() { move 4 4; sleep 0.3; }
keys() { for k in "$@"; do xdotool key --window "$wid" "$k"; sleep 0.12; done; sleep 0.4; }
shot() { sleep 0.6; timeout 60 import -window "$wid" "$shots/$1.png" || fail "screenshot $1"; echo "screenshot $shots/$1.png"; }
quit() {
    eval "$(xdotool getwindowgeometry --shell "$wid" | grep -E '^(WIDTH|HEIGHT)=')"
    xdotool mousemove --window "$wid" $((WIDTH - 18)) 17 click 1
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    kill -0 "$pid" 2>/dev/null && fail "the close button did not quit the standalone"
    wait "$pid" 2>/dev/null; pid=""
}
value() { "$tool" get "$settings" "$1" | sed -n 's/^[^=]*=\([^ ]*\).*/\1/p'; }

# Run 1, 100 %.
start 1.0
click $clear_x "$(row_y 1)"
shot matrix-100-empty
click $source_x "$(row_y 2)"
park
keys Down Down Down Down Down Down Return   # OFF, Velocity, Key, Mod wheel, Aftertouch, LFO 1
shot matrix-100-partial
click $destination_x "$(row_y 2)"
keys Down Return                             # the pop-up opens over the box, OFF under the pointer: CUTOFF
shot matrix-100-complete
# Drag the bar from its centre towards the right end: a larger positive depth.
centre=$(((depth_left + depth_right) / 2))
move $centre "$(row_y 2)"; xdotool mousedown 1; sleep 0.2
for x in $((centre + 10)) $((centre + 20)) $((centre + 30)) $((depth_right - 12)); do move "$x" "$(row_y 2)"; done
xdotool mouseup 1; sleep 0.5
click $source_x "$(row_y 3)"
park
keys Down Down Return                        # Velocity: row 3 partial
shot matrix-100-complete-and-partial
quit

source=$(value mod2Source); dest=$(value mod2Target1Dest); depth=$(value mod2Target1Depth); source3=$(value mod3Source); first=$(value mod1Source)
echo "saved: mod1Source=$first mod2Source=$source mod2Target1Dest=$dest mod2Target1Depth=$depth mod3Source=$source3"
[ "$first" = "0.0000" ] || fail "slot 1 was not cleared (mod1Source=$first)"
[ "$source" = "5.0000" ] || fail "row 2's source is not LFO 1 (mod2Source=$source)"
[ "$dest" = "1.0000" ] || fail "row 2's destination is not cutoff (mod2Target1Dest=$dest)"
python3 -c "import sys; sys.exit(0 if 0.4 < $depth <= 1.0 else 1)" || fail "the dragged depth was not saved (mod2Target1Depth=$depth)"
[ "$source3" = "1.0000" ] || fail "row 3's source is not velocity (mod3Source=$source3)"
"$tool" render "$settings" "$shots/route.wav" 48 0.5 || fail "the saved state does not render"

# Run 2, 150 %: the saved routes come back; then the page empties.
start 1.5
shot matrix-150-complete-and-partial
click $clear_x "$(row_y 2)"
click $clear_x "$(row_y 3)"
shot matrix-150-empty
quit
[ "$(value mod2Source)" = "0.0000" ] || fail "clearing row 2 at 150 % did not reach the saved state"

rm -rf "$home"
echo "a route made on the Matrix page was saved with its dragged depth"
