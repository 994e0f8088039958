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
        # SOUND > Load preset from file...
        menu 936 65; menu_keys Down Down Down Down Down Down Return; sleep 1.5; shot "$tag-dialog-preset-file"
        keys Escape; sleep 0.8
        # The settings panel, its Import theme JSON button: the theme chooser, then the broken file.
        menu 206 65; menu_keys Down Down Down Return; sleep 1
        click 1042 618; sleep 1.5; shot "$tag-dialog-theme-file"
        keys Down Return; sleep 1.5; shot "$tag-dialog-theme-failed"
        keys Return; sleep 0.8; keys Escape; sleep 0.5
        # The footer's audio readout opens the audio settings.
        click 1187 871; sleep 2.5; shot "$tag-dialog-audio"
        keys Escape; sleep 0.5
        # The footer's help button: the page's help panel.
        click 1285 871; sleep 1.5; shot "$tag-help"
        keys Escape
        stop
    done
done
rm -rf "$home"
