#!/usr/bin/env bash
# Screenshots of every dialog the editor opens, for people to look at: the preset file chooser
# (from the SOUND menu), the theme file chooser and a failed import's notice (from the settings
# panel), and the audio settings (from the footer's audio readout), at 100 % and 150 % in a dark
# and a light theme, and the help panel beside them. standalone_dialog_shots.sh <standalone> <folder>; runs on its own display
# (own_display.sh 2400x1800 ...). Needs xdotool and ImageMagick.
set -u
app="$1"
shots="${2:-$(mktemp -d)}"
. "$(dirname "$0")/standalone_common.sh"

themes="$home/.config/Selvane/Themes"
presets="$home/.config/Selvane/User"
dialog_place="566 420 200 80"   # the editor's middle, where its dialogs stand
panel_place="900 120 396 300"   # the side panels' top, over the page's right side
for look in "dark dark" "candyShell light"; do
    set -- $look
    theme=$1 mode=$2
    for scale in 1 1.5; do
        tag="${theme}-${mode}-${scale/./}"
        mkdir -p "$themes" "$presets"
        printf '{\n  "name": "Broken",\n  "colors": { "text.primary": "#FFFFFF" "surface.base": "#000000" }\n}\n' > "$themes/a-broken.json"
        echo '<?xml version="1.0"?><SelvanePreset name="Long Name Of A User Preset"/>' > "$presets/Bass One.xml"
        set_setting "themeName=$theme" "appearanceMode=$mode"
        start "$scale"
        # SOUND > Load preset from file... Each dialog is drawn over the editor's middle: every
        # step waits until that region shows it open, or closed.
        menu 936 65; changes $dialog_place menu_keys Down Down Down Down Down Down Return; shot "$tag-dialog-preset-file"
        changes $dialog_place keys Escape
        # The settings panel, its Import theme JSON button: the theme chooser, then the broken file.
        menu 206 65; changes $panel_place menu_keys Down Down Down Return; steady_look $panel_place >/dev/null
        changes $dialog_place click 1042 618; shot "$tag-dialog-theme-file"
        changes $dialog_place keys Down Return; shot "$tag-dialog-theme-failed"
        changes $dialog_place keys Return; changes $panel_place keys Escape
        # The footer's audio readout opens the audio settings.
        changes $dialog_place click 1187 871; shot "$tag-dialog-audio"
        changes $dialog_place keys Escape
        # The footer's help button: the page's help panel, once it has slid in and rests.
        opens 900 120 396 60 click 1285 871; steady_look $panel_place >/dev/null; shot "$tag-help"
        keys Escape
        stop
    done
done
rm -rf "$home"
