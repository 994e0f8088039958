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
. "$(dirname "$0")/standalone_common.sh"

# Starts at 100 % once the editor has its size and has painted.
begin() {
    start 1.0
    ox=$border
    oy=$top
    [ "$ox" -ge 0 ] && [ "$oy" -ge 0 ] || fail "the window is ${WIDTH}x${HEIGHT}, too small for the editor at 100 %"
    park
}

# The pointer away from the header, so no tooltip covers what a screenshot compares.
park() { xdotool mousemove --window "$wid" $(( ox + 660 )) $(( oy + 600 )); sleep 1; }

# Takes screenshot `$1` until the command after it holds, for up to 30 seconds: a busy machine
# may take a while to show what a key did.
shotUntil() {
    local name="$1" end=$((SECONDS + 30))
    shift
    while [ "$SECONDS" -lt "$end" ]; do
        shot "$name"
        "$@" && return 0
    done
    return 1
}
sameText() { [ "$(crop "$1" $3)" == "$(crop "$2" $3)" ]; }
otherText() { ! sameText "$@"; }
fileSaved() { [ -f "$home/.config/Selvane/User/E2E Quiet.xml" ]; }
# The header names the saved preset: the file is there and the name shows bright (not dimmed by
# the prompt on its way out) and other than the modified name before the save.
savedShown() {
    fileSaved && otherText 02-master-minus-20 03-saved "$nameArea" \
        && brightText 03-saved $nameArea
}
# Whether an area of a screenshot holds any bright pixels (text that is not dimmed).
brightText() { [ "$(convert "$shots/$1.png" -crop "$4x$5+$(( ox + $2 ))+$(( oy + $3 ))" +repage -colorspace Gray -threshold 50% -format '%[fx:mean>0]' info:)" = 1 ]; }

shot() { sleep 0.6; timeout 60 import -window "$wid" "$shots/$1.png" || fail "no screenshot $1"; }
# Pop-up menus are windows of their own: taken from the screen, over the window's area.
screenShot() {
    sleep 0.6
    eval "$(xdotool getwindowgeometry --shell "$wid" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    timeout 60 import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shots/$1.png" || fail "no screenshot $1"
}
# The text in an area, as bright pixels only: hover and focus shading do not count.
crop() { convert "$shots/$1.png" -crop "$4x$5+$(( ox + $2 ))+$(( oy + $3 ))" +repage -colorspace Gray -threshold 50% -format '%#' info:; }
# Other tests may open windows on the same display meanwhile: the focus is taken back each time.
focus() { xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"; }
click() { focus; xdotool mousemove --window "$wid" $(( ox + $1 )) $(( oy + $2 )) click 1; sleep 0.3; }
keys() { focus; xdotool key --window "$wid" --delay 80 "$@"; sleep 0.3; }
typed() { focus; xdotool type --window "$wid" --delay 60 -- "$1"; sleep 0.3; }

# Editor positions (design pixels): the SOUND button, the MASTER chip, the browser's search field.
sound=(936 65)
master=(1194 65)
search=(600 156)
masterArea="1150 52 100 26" # the value text
nameArea="236 52 240 26" # the preset name

setMaster() { # types a value into the MASTER chip
    focus
    xdotool mousemove --window "$wid" $(( ox + master[0] )) $(( oy + master[1] )) click --repeat 2 --delay 80 1
    sleep 0.4
    keys ctrl+a
    typed "$1"
    keys Return
    park
}

# Pop-up menus are windows of their own: keys go to one once it is up, and the next step waits
# until it has closed. Dialogs and panels are drawn inside the editor: a region of the editor's
# middle, where every dialog stands, shows when one has opened or closed.
dialog_place="566 420 200 80"
soundMenu() { # opens the SOUND menu and chooses the item `$1` steps down (screenshot `$2` of it open)
    pops "${sound[@]}"
    [ -n "${2:-}" ] && screenShot "$2"
    for _ in $(seq 2 "$1"); do keys Down; done
    menu_keys Down Return
}
# The SOUND menu's item `$1` steps down, once the dialog it opens is up (screenshot `$2` of the menu).
soundDialog() { changes $dialog_place soundMenu "$@"; }

namePrompt() { # "Save preset as...", the name typed but not yet confirmed: name, screenshot of the menu, of the prompt
    soundDialog 5 "${2:-}"
    keys ctrl+a
    typed "$1"
    [ -n "${3:-}" ] && shot "$3"
}

# MASTER set by typing, tried again (after Escape) while the chip does not show a value other than
# in screenshot `$3`: masterTo <value> <screenshot> <reference screenshot>.
masterTo() {
    for _ in 1 2 3; do
        setMaster "$1"
        shot "$2"
        otherText "$3" "$2" "$masterArea" && return 0
        keys Escape
    done
    fail "MASTER did not take $1 dB"
}

#--- first run: save, init, load back
begin
shot 01-opened
masterTo -20 02-master-minus-20 01-opened
namePrompt "E2E Quiet" 02a-sound-menu 02b-name-prompt
keys Return
shotUntil 03-saved fileSaved || fail "no file ~/.config/Selvane/User/E2E Quiet.xml"
shotUntil 03-saved savedShown || fail "the header does not name the saved preset"
gain=$(grep -oE 'id="outputGain" value="[^"]*"' "$home/.config/Selvane/User/E2E Quiet.xml")
echo "$gain" | grep -qE 'value="-20(\.0*)?"' || fail "the saved file does not hold MASTER at -20 dB: $gain"
grep -q 'displayName="E2E Quiet"' "$home/.config/Selvane/User/E2E Quiet.xml" || fail "the file does not hold the name"

soundDialog 2
shot 04-init-question
keys Tab
keys Return
shotUntil 05-init-loaded sameText 01-opened 05-init-loaded "$masterArea" || fail "the init preset did not bring MASTER back to its -6 dB"

changes 24 110 1284 60 soundMenu 1
shot 06-browser
for _ in 1 2 3; do
    click "${search[@]}"
    keys ctrl+a
    typed "e2e"
    shot 07-search
    keys Return
    park
    shotUntil 08-user-preset-loaded sameText 02-master-minus-20 08-user-preset-loaded "$masterArea" && break
done
sameText 02-master-minus-20 08-user-preset-loaded "$masterArea" || fail "the saved preset did not bring MASTER back to -20 dB"
[ "$(crop 03-saved $nameArea)" == "$(crop 08-user-preset-loaded $nameArea)" ] || fail "the header does not show the saved preset as after saving"
stop
echo "the saved user preset restores the sound"

#--- second run: a folder where the file must go
rm -f "$home/.config/Selvane/User/E2E Quiet.xml"
mkdir -p "$home/.config/Selvane/User/E2E Quiet.xml"
begin
shot 10-opened
# The other two menus, and the question a modified preset raises.
pops 201 65
screenShot 10a-global-menu
menu_keys Escape
pops 800 65
screenShot 10b-compare-menu
menu_keys Escape
masterTo -12 11-edited 10-opened
soundDialog 2
shot 11a-unsaved-changes
changes $dialog_place keys Escape
namePrompt "E2E Quiet"
changes 24 798 1284 36 keys Return    # the band above the footer, where the failure's toast shows
shot 12-save-failed
[ -d "$home/.config/Selvane/User/E2E Quiet.xml" ] || fail "the folder in the way was replaced"
[ "$(crop 11-edited $nameArea)" == "$(crop 12-save-failed $nameArea)" ] || fail "the header changed after a failed save"
stop
echo "a failed save keeps the preset unsaved"

rm -rf "$home"
echo "screenshots in $shots"
