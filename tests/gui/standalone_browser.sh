#!/usr/bin/env bash
# Opens the standalone in a fresh HOME holding one user preset, "E2E Quiet" (output -20 dB), and
# uses the preset browser as a user would: BROWSE, type a search, Return loads the first result and
# closes the browser; the header then shows the preset and its MASTER level. Then the same for the
# factory preset "init clean", which brings the header back to how it started. Screenshots of the
# results and of the header after each load go to the folder given as the second argument. Needs
# xdotool and imagemagick; runs under xvfb-run.
set -u
app="$1"
shots="${2:-$(mktemp -d)}"
. "$(dirname "$0")/standalone_common.sh"
mkdir -p "$home/.config/Selvane/User"
cat > "$home/.config/Selvane/User/e2e_quiet.xml" <<'PRESET'
<?xml version="1.0" encoding="UTF-8"?>
<PARAMS displayName="E2E Quiet" tags="test, quiet">
  <description>A fixture preset for the end-to-end check.</description>
  <PARAM id="outputGain" value="-20"/>
</PARAMS>
PRESET

# Waits for the window to take the editor's size at 100 % and for its first paint.
start 1.0
ox=$border
oy=$top
[ "$ox" -ge 0 ] && [ "$oy" -ge 0 ] || fail "the window is ${WIDTH}x${HEIGHT}, too small for the editor at 100 %"

shot() { timeout 60 import -window "$wid" "$shots/$1.png" || fail "no screenshot $1"; }
crop() { convert "$shots/$1.png" -crop "$4x$5+$(( ox + $2 ))+$(( oy + $3 ))" +repage -format '%#' info:; }
click() { xdotool mousemove --window "$wid" $(( ox + $1 )) $(( oy + $2 )) click 1; }
# Areas of the editor: the preset name in the header, the MASTER chip, the workspace.
name_area="290 43 250 44"
master_area="1104 43 180 44"
workspace_area="24 110 1284 60"

# Waits (up to 30 s: each shot can take seconds on a loaded machine) until an area differs from
# (or, with "same", equals) the same area of another shot.
await() { # mode shot-name reference area...
    local mode=$1 name=$2 reference=$3 end=$((SECONDS + 30)); shift 3
    while [ "$SECONDS" -lt "$end" ]; do
        sleep 0.3
        shot "$name"
        if [ "$mode" = same ]; then [ "$(crop "$name" "$@")" = "$(crop "$reference" "$@")" ] && return 0
        else [ "$(crop "$name" "$@")" != "$(crop "$reference" "$@")" ] && return 0; fi
    done
    return 1
}

search() { # text
    click 618 156                       # the search field
    xdotool key ctrl+a BackSpace
    xdotool type --delay 30 "$1"
}

shot start
click 720 65                            # BROWSE
await differ browser-open start $workspace_area || fail "BROWSE did not open the browser"
search quiet
await differ results-quiet browser-open 348 194 516 200 || fail "typing did not change the results"
search "e2e quiet"
await differ results-e2e-quiet results-quiet 348 194 516 200 || fail "the results did not narrow"
xdotool key Return
await differ loaded-e2e-quiet start $name_area || fail "the header does not show the loaded preset"
await differ loaded-e2e-quiet start $master_area || fail "MASTER did not change with the preset"
# Same as at the start but for text antialiasing, which may differ in its last bit after a repaint.
same_but_antialiasing() { # shot reference x y w h
    local g="$5x$6+$(( ox + $3 ))+$(( oy + $4 ))"
    convert "$shots/$1.png" -crop "$g" +repage "$shots/$1-area.png"
    convert "$shots/$2.png" -crop "$g" +repage "$shots/$2-area.png"
    [ "$(compare -metric AE -fuzz 2% "$shots/$1-area.png" "$shots/$2-area.png" null: 2>&1)" = 0 ]
}
same_but_antialiasing loaded-e2e-quiet start $workspace_area || fail "the browser did not close after the load"
echo "E2E Quiet loaded: the header and MASTER changed and the browser closed"

click 720 65
await differ browser-again loaded-e2e-quiet $workspace_area || fail "BROWSE did not open the browser again"
search "init clean"
await differ results-init-clean browser-again 348 194 516 200 || fail "the results did not change"
xdotool key Return
await same loaded-init-clean start $name_area || fail "the header does not show init clean again"
await same loaded-init-clean start $master_area || fail "MASTER is not back at the init preset's level"
echo "init clean loaded: the header and MASTER are as at the start"

stop
rm -rf "$home"
echo "screenshots in $shots"
