# Sourced by the standalone scripts: start the standalone from a scratch HOME, find its window,
# drive it in design coordinates, take screenshots and quit. The caller sets before sourcing:
#   app     the standalone executable
#   shots   the folder for screenshots (may be empty when the script takes none)
# and gets: home, settings (the settings file the standalone reads and writes), pid, wid, and the
# functions below. Needs xdotool, ImageMagick's import and python3.
home=$(mktemp -d)
settings="$home/.config/Selvane/Selvane.settings"
mkdir -p "$(dirname "$settings")"
[ -n "${shots:-}" ] && mkdir -p "$shots"
pid=""
wid=""

fail() { echo "FAIL: $*"; [ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$home"; exit 1; }
# Stopped from outside (a test timeout, the display wrapper): still end the standalone by SIGTERM.
trap 'fail "stopped by a signal"' TERM INT

# Sets string values of the settings file: set_setting name=value...
set_setting() {
    python3 - "$settings" "$@" <<'PY'
import sys, xml.etree.ElementTree as ET, os
path = sys.argv[1]
root = ET.parse(path).getroot() if os.path.exists(path) else ET.Element("PROPERTIES")
for pair in sys.argv[2:]:
    key, val = pair.split("=", 1)
    e = next((v for v in root.findall("VALUE") if v.get("name") == key), None)
    if e is None:
        e = ET.SubElement(root, "VALUE", name=key)
    e.set("val", val)
ET.ElementTree(root).write(path, encoding="UTF-8", xml_declaration=True)
PY
}

# Starts the standalone and waits (up to a minute: a loaded machine is slow) for its window.
launch() {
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
}

# Starts the standalone at a display scale and waits until its window has the editor's size:
# start <scale>. Sets border, top (the editor's origin inside the window) and scale.
start() {
    scale=$1
    set_setting "displayScale=$scale"
    launch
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

# Quits by the window's close button, so the standalone saves its state.
quit() {
    eval "$(xdotool getwindowgeometry --shell "$wid" | grep -E '^(WIDTH|HEIGHT)=')"
    # A window wider than the screen has its close button off screen, out of the pointer's reach:
    # move it left until its right edge is on screen.
    read -r screen_w _ < <(xdotool getdisplaygeometry)
    if [ "$WIDTH" -gt "$screen_w" ]; then xdotool windowmove "$wid" $((screen_w - WIDTH)) 0; sleep 0.5; fi
    xdotool mousemove --window "$wid" $((WIDTH - 18)) 17 click 1
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    kill -0 "$pid" 2>/dev/null && fail "the close button did not quit the standalone"
    wait "$pid" 2>/dev/null; pid=""
}

# Ends the standalone by SIGTERM, which saves and quits as the close button does (at 150 % the
# close button may lie off the screen).
stop() { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; pid=""; }

# A parameter's saved value in real units: value <id>. Needs tool (selvane_state_tool).
value() { "$tool" get "$settings" "$1" | sed -n 's/^[^=]*=\([^ ]*\).*/\1/p'; }
