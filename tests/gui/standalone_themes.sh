#!/usr/bin/env bash
# Starts the standalone once for every built-in theme in light and in dark, each from a fresh HOME
# whose settings file names the theme and the appearance, saves a screenshot of each window and
# checks the editor's ground (just inside the window's bottom-left corner, below the footer)
# against that palette's ground colour. Needs xdotool and ImageMagick's import and convert; runs
# under xvfb-run.
#   standalone_themes.sh <standalone executable> <folder for the screenshots>
set -u
app="$1"
out="${2:-theme-screenshots}"
mkdir -p "$out"

# theme id, appearance, bg.ground of that half
cases="
dark dark 030D0A
dark light F6FAF9
candyShell dark 180A02
candyShell light FBF2E2
phaseMatrix dark 030508
phaseMatrix light F2F5FC
puttyTerminal dark 010805
puttyTerminal light F2F9F4
graphiteBloom dark 080909
graphiteBloom light F4F8F7
orrimatBox dark EAD9BE
orrimatBox light F5EDD6
"

. "$(dirname "$0")/stuck.sh"
failures=0
pid=""
# Stopped from outside (a test timeout, the display wrapper): still end the standalone by SIGTERM.
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; for _ in $(seq 1 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done; kill -KILL "$pid" 2>/dev/null; exit 1' TERM INT
while read -r theme mode ground; do
    [ -z "$theme" ] && continue
    home=$(mktemp -d)
    mkdir -p "$home/.config/Selvane"
    cat > "$home/.config/Selvane/Selvane.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="themeName" val="$theme"/>
  <VALUE name="appearanceMode" val="$mode"/>
</PROPERTIES>
XML
    HOME="$home" "$app" >/dev/null 2>&1 &
    pid=$!
    window=""
    for _ in $(seq 1 300); do
        kill -0 "$pid" 2>/dev/null || break
        window=$(xdotool search --name '^Selvane$' 2>/dev/null | head -n 1)
        [ -n "$window" ] && break
        sleep 0.2
    done
    shot="$out/$theme-$mode.png"
    seen=""
    if [ -n "$window" ]; then
        # A loaded machine can take seconds to lay out and paint the first frame: look again
        # until the ground shows or 60 s pass (each look can itself take seconds there).
        until_time=$((SECONDS + 60))
        while [ "$SECONDS" -lt "$until_time" ]; do
            sleep 0.5
            # The newest visible window: the first one found can be replaced (or still be unmapped)
            # while the editor takes its theme and size, and a look at it then shows nothing.
            window=$(xdotool search --onlyvisible --name '^Selvane$' 2>/dev/null | tail -n 1)
            [ -n "$window" ] || continue
            rm -f "$shot"
            timeout 60 import -window "$window" "$shot" 2>/dev/null
            if [ -f "$shot" ]; then
                height=$(identify -format '%h' "$shot")
                seen=$(convert "$shot" -crop "1x1+10+$((height - 10))" -depth 8 -format '%[hex:u.p{0,0}]' info:- 2>/dev/null | cut -c1-6)
            fi
            [ "${seen^^}" = "$ground" ] && break
            kill -0 "$pid" 2>/dev/null || break
        done
    fi
    alive=no; kill -0 "$pid" 2>/dev/null && alive=yes
    # SIGTERM saves and quits; a standalone still there 30 s later is a fault of its own, said so
    # (waiting on it without a bound would only end in the test's time limit, saying nothing).
    kill "$pid" 2>/dev/null
    for _ in $(seq 1 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    if kill -0 "$pid" 2>/dev/null; then
        echo "$theme $mode: the standalone did not quit within 30 s of SIGTERM"
        stuck_report "$pid"
        kill -9 "$pid" 2>/dev/null
        failures=$((failures + 1))
    fi
    wait "$pid" 2>/dev/null
    rm -rf "$home"
    if [ "${seen^^}" = "$ground" ]; then
        echo "$theme $mode: ground $seen ($shot)"
    else
        echo "$theme $mode: expected ground $ground, saw '${seen}' (window '${window}', running: $alive)"
        failures=$((failures + 1))
    fi
done <<< "$cases"

[ "$failures" -eq 0 ] || { echo "$failures of 12 themes did not show their ground"; exit 1; }
echo "all 12 built-in palettes shown"
