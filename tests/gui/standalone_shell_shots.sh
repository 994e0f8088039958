#!/usr/bin/env bash
# Screenshots of the editor's shell for people to look at: the browser, the settings panel, a
# confirm dialog, a name prompt, a tooltip and a pop-up menu, at 100 % and 150 % in a dark and a
# light theme. standalone_shell_shots.sh <standalone> <folder>; runs on its own display
# (own_display.sh 2400x1800 ...). Needs xdotool and ImageMagick.
set -u
app="$1"
shots="${2:-$(mktemp -d)}"
. "$(dirname "$0")/standalone_common.sh"

dialog_place="566 420 200 80"   # the editor's middle, where its dialogs stand
panel_place="900 120 396 300"   # the side panels' top, over the page's right side
# Pop-up menus and tooltips may be windows of their own: taken from the screen over the window.
screenShot() {
    sleep 0.8
    eval "$(xdotool getwindowgeometry --shell "$wid" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    timeout 60 import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shots/$1.png" || fail "screenshot $1"
    echo "screenshot $shots/$1.png"
}

for look in "dark dark" "candyShell light"; do
    set -- $look
    theme=$1 mode=$2
    for scale in 1 1.5; do
        tag="${theme}-${mode}-${scale/./}"
        rm -rf "$home/.config/Selvane/User"
        set_setting "themeName=$theme" "appearanceMode=$mode" "showTooltips=1"
        start "$scale"
        # The A/B button's tooltip: the pointer rests on it.
        move 828 65; sleep 2.5; screenShot "$tag-tooltip-ab"
        # The SOUND menu; its Save As opens the name prompt, where typing replaces the proposal.
        pops 936 65; screenShot "$tag-menu-sound"
        park; changes $dialog_place menu_keys Down Down Down Down Down Return; shot "$tag-name-prompt"
        xdotool type --delay 80 "Bass One"; shot "$tag-name-prompt-typed"
        changes $dialog_place keys Escape
        # Load init preset asks first: a confirm dialog.
        menu 936 65; changes $dialog_place menu_keys Down Down Return; shot "$tag-confirm"
        changes $dialog_place keys Escape
        # The browser, and a category chosen on its rail.
        opens 24 110 1284 60 click 720 65; shot "$tag-browser"
        click 150 390; shot "$tag-browser-category"
        # A search: the count of matches shows at the end of the field.
        click 600 160; changes 348 194 516 200 xdotool type --delay 60 "sub"; shot "$tag-browser-search"
        changes 24 110 1284 60 keys Escape
        # The main menu, and the settings panel from it.
        pops 206 65; screenShot "$tag-menu-main"
        park; changes $panel_place menu_keys Down Down Down Return; steady_look $panel_place >/dev/null; shot "$tag-settings"
        keys Escape
        stop
    done
done
rm -rf "$home"
