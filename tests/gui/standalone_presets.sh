#!/usr/bin/env bash
# Opens the standalone in a fresh HOME and saves a user preset as a user would: MASTER set to
# -20 dB, SOUND > "Save preset as..." named "E2E Quiet", SOUND > "Load init preset..." > "Load
# Init" (MASTER back at the init level), then BROWSE, "e2e", Return: the saved preset brings
# -20 dB back. A second run finds a folder where the file must go: the save fails with a toast
# and the header keeps its modified mark. Screenshots of each step go to the folder given as the
# second argument. Needs xdotool and imagemagick; runs under xvfb-run.
set -u
app="$1"
shots="${2:-$(mktemp -d)}"
home=$(mktemp -d)
mkdir -p "$shots"
pid=""

fail() { echo "FAIL: $*"; [ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$home"; exit 1; }

start() {
    HOME="$home" "$app" >/dev/null 2>&1 &
    pid=$!
    wid=""
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || fail "the standalone exited early"
        wid=$(xdotool search --name '^Selvane$' 2>/dev/null | head -n 1)
        [ -n "$wid" ] && break
        sleep 0.2
    done
    [ -n "$wid" ] || fail "no window titled Selvane"
    sleep 2
    eval "$(xdotool getwindowgeometry --shell "$wid" | grep -E '^(WIDTH|HEIGHT)=')"
    ox=$(( (WIDTH - 1332) / 2 ))
    oy=$(( HEIGHT - 926 - ox ))
    [ "$ox" -ge 0 ] && [ "$oy" -ge 0 ] || fail "the window is ${WIDTH}x${HEIGHT}, too small for the editor at 100 %"
}

stop() { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; pid=""; }

shot() { sleep 0.6; import -window "$wid" "$shots/$1.png" || fail "no screenshot $1"; }
# Pop-up menus are windows of their own: taken from the screen, over the window's area.
screenShot() {
    sleep 0.6
    eval "$(xdotool getwindowgeometry --shell "$wid" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shots/$1.png" || fail "no screenshot $1"
}
# The text in an area, as bright pixels only: hover and focus shading do not count.
crop() { convert "$shots/$1.png" -crop "$4x$5+$(( ox + $2 ))+$(( oy + $3 ))" +repage -colorspace Gray -threshold 50% -format '%#' info:; }
click() { xdotool mousemove --window "$wid" $(( ox + $1 )) $(( oy + $2 )) click 1; sleep 0.3; }
keys() { xdotool key --window "$wid" --delay 80 "$@"; sleep 0.3; }
typed() { xdotool type --window "$wid" --delay 60 -- "$1"; sleep 0.3; }

# Editor positions (design pixels): the SOUND button, the MASTER chip, the browser's search field.
sound=(936 65)
master=(1194 65)
search=(600 156)
masterArea="1150 52 100 26" # the value text
nameArea="236 52 240 26" # the preset name

setMaster() { # types a value into the MASTER chip
    xdotool mousemove --window "$wid" $(( ox + master[0] )) $(( oy + master[1] )) click --repeat 2 --delay 80 1
    sleep 0.4
    keys ctrl+a
    typed "$1"
    keys Return
}

soundMenu() { # opens the SOUND menu and chooses the item `$1` steps down (screenshot `$2` of it open)
    click "${sound[@]}"
    sleep 0.4
    [ -n "${2:-}" ] && screenShot "$2"
    for _ in $(seq 1 "$1"); do keys Down; done
    keys Return
}

saveAs() { # name, screenshot of the menu, screenshot of the prompt
    soundMenu 5 "${2:-}"
    sleep 0.4
    keys ctrl+a
    typed "$1"
    [ -n "${3:-}" ] && shot "$3"
    keys Return
}

#--- first run: save, init, load back
start
shot 01-opened
setMaster "-20"
shot 02-master-minus-20
saveAs "E2E Quiet" 02a-sound-menu 02b-name-prompt
shot 03-saved
[ -f "$home/.config/Selvane/User/E2E Quiet.xml" ] || fail "no file ~/.config/Selvane/User/E2E Quiet.xml"
grep -q 'displayName="E2E Quiet"' "$home/.config/Selvane/User/E2E Quiet.xml" || fail "the file does not hold the name"

soundMenu 2
shot 04-init-question
keys Tab
keys Return
shot 05-init-loaded
[ "$(crop 02-master-minus-20 $masterArea)" != "$(crop 05-init-loaded $masterArea)" ] || fail "the init preset left MASTER at -20 dB"

soundMenu 1
shot 06-browser
click "${search[@]}"
typed "e2e"
shot 07-search
keys Return
shot 08-user-preset-loaded
[ "$(crop 02-master-minus-20 $masterArea)" == "$(crop 08-user-preset-loaded $masterArea)" ] || fail "the saved preset did not bring MASTER back to -20 dB"
[ "$(crop 03-saved $nameArea)" == "$(crop 08-user-preset-loaded $nameArea)" ] || fail "the header does not show the saved preset as after saving"
stop
echo "the saved user preset restores the sound"

#--- second run: a folder where the file must go
rm -f "$home/.config/Selvane/User/E2E Quiet.xml"
mkdir -p "$home/.config/Selvane/User/E2E Quiet.xml"
start
# The other two menus, and the question a modified preset raises.
click 201 65
screenShot 10a-global-menu
keys Escape
click 800 65
screenShot 10b-compare-menu
keys Escape
setMaster "-12"
shot 11-edited
soundMenu 2
shot 11a-unsaved-changes
keys Escape
sleep 0.4
saveAs "E2E Quiet"
shot 12-save-failed
[ -d "$home/.config/Selvane/User/E2E Quiet.xml" ] || fail "the folder in the way was replaced"
[ "$(crop 11-edited $nameArea)" == "$(crop 12-save-failed $nameArea)" ] || fail "the header changed after a failed save"
stop
echo "a failed save keeps the preset unsaved"

rm -rf "$home"
echo "screenshots in $shots"
