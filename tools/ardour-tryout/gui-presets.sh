#!/usr/bin/env bash
# Plays the VST3 or the LV2 in Ardour 7's GUI as a musician does, driven by xdotool on an X server of its own:
# chooses presets from the plug-in window's preset menu with the editor open (Ardour must answer
# after every choice), then chooses "warm twin drift", turns cutoff and resonance in the editor,
# saves, quits, reopens the session and compares the two values with the saved ones.
# Then ten presets in quick succession from the keyboard; the transport rolls with the drive
# automated while presets are chosen and the editor is closed and opened again (the drive must
# still follow its automation, Ardour must answer, the editor must draw); and the edits come the
# given gap after "warm twin drift" (default 1 s; 0.2 is a musician turning a knob at once).
#   bash tools/ardour-tryout/gui-presets.sh [path/to/Selvane.vst3 or Selvane.lv2] [choices] [gap]   (default 20, 1)
# Ardour keeps no value of the LV2's parameters of its own (they are the plug-in's): there the two
# values are read from the plug-in state each save holds.
# Needs Debian's ardour, jackd2, xvfb, openbox, xdotool, x11-utils, imagemagick and gdb; runs as root (it
# gives JACK a /dev/shm of its own, so servers of other runs on the machine are not counted).
# Prints "gui: ..." lines, leaves screenshots and logs in a scratch folder, exits non-zero on a
# freeze or a lost edit. Everything it starts is ended on exit.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bundle=$(realpath "${1:-$here/../../build/Selvane_artefacts/Release/VST3/Selvane.vst3}")
choices=${2:-20}
gap=${3:-1}
[ -d "$bundle" ] || { echo "no bundle at $bundle" >&2; exit 2; }
format=VST3
[[ $bundle == *.lv2 ]] && format=LV2
for tool in ardour ardour7-lua jackd Xvfb openbox xdotool xwininfo import convert gdb unshare; do
    command -v $tool >/dev/null || { echo "$tool missing" >&2; exit 2; }
done

# A private /dev/shm: JACK keeps its servers' registry there, and it admits only a few servers.
if [ -z "${SELVANE_GUI_PRIVATE_SHM:-}" ]; then
    exec unshare --mount --propagation private env SELVANE_GUI_PRIVATE_SHM=1 bash "$0" "$bundle" "$choices" "$gap"
fi
mount -t tmpfs -o size=1g tmpfs /dev/shm

scratch=$(mktemp -d /tmp/selvane-gui.XXXXXX)
shots=$scratch/shots
mkdir -p "$shots" "$scratch/logs"
say() { echo "gui: $*"; }
display=57
while [ -e /tmp/.X11-unix/X$display ] || [ -e /tmp/.X$display-lock ]; do display=$((display + 1)); done
server=selvane_gui_$$
export DISPLAY=:$display JACK_DEFAULT_SERVER=$server JACK_NO_START_SERVER=1 VST3_PATH=$scratch/vst3 LV2_PATH=$scratch/lv2
export XDG_CONFIG_HOME=$scratch/config XDG_CACHE_HOME=$scratch/cache
# The copy keeps the bundle's times: Ardour takes its scanner's entry only when the entry is newer
# than the module, so a module stamped in the same second as the scan goes unlisted.
mkdir -p "$VST3_PATH" "$LV2_PATH"
if [ $format = LV2 ]; then cp -a "$bundle" "$LV2_PATH/"; else cp -a "$bundle" "$VST3_PATH/"; fi

pids=()
ardour_pid=
cleanup() {
    [ -n "$ardour_pid" ] && kill "$ardour_pid" 2>/dev/null || true
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    sleep 1
    [ -n "$ardour_pid" ] && kill -9 "$ardour_pid" 2>/dev/null || true
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

Xvfb :$display -screen 0 1920x1080x24 -nolisten tcp >"$scratch/logs/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$scratch/logs/openbox.log" 2>&1 &
pids+=($!)
jackd -n "$server" -d dummy -r 48000 -p 256 >"$scratch/logs/jackd.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do jack_lsp >/dev/null 2>&1 && break; sleep 0.2; done

# Ardour lists a VST3 only once its scanner has indexed it (an LV2 it finds by LV2_PATH).
[ $format = LV2 ] || LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 /usr/lib/ardour7/ardour-vst3-scanner -f -q "$VST3_PATH/Selvane.vst3"
name=gui_$$
session=$scratch/session
lua() { timeout 120 ardour7-lua "$here/gui-session.lua" "$@" 2>>"$scratch/logs/lua.log" | grep -a '^gui:\|^Error' || true; }
lua create "$session" "$name" $format "$here"

# Ardour as a returning user on JACK: no first-run wizard, no engine dialog, no memory warning,
# the mixer in front on a window that fills the screen.
mkdir -p "$XDG_CONFIG_HOME/ardour7"
touch "$XDG_CONFIG_HOME/ardour7/.a7"
cat >"$XDG_CONFIG_HOME/ardour7/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config/>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="JACK" driver="" device="" input-device="" output-device="" sample-rate="0" buffer-size="256" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF
cat >"$XDG_CONFIG_HOME/ardour7/instant.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<instant>
  <no-memory-warning/>
  <Main x="0" y="0" w="1900" h="1040" current-tab="mixer"/>
</instant>
EOF

shot() { import -window root "$shots/$1.png" 2>/dev/null; }
hash_of() { import -window root -crop "$1" png:- 2>/dev/null | md5sum | cut -c1-12; }
wait_window() { # title pattern, seconds: prints the window id
    for _ in $(seq 1 $(($2 * 5))); do
        xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 | grep . && return 0
        sleep 0.2
    done
    return 1
}
main_thread_stack() { timeout 60 gdb -p "$ardour_pid" -batch -ex "thread apply all bt 25" >"$scratch/logs/$1.bt" 2>&1 || true; }

# Ctrl+S in Ardour's main window; the saved session is copied to $scratch/<label>.ardour.
save_session() {
    main=$(xdotool search --name "$name - Ardour" | head -1)
    xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
    xdotool key --window "$main" ctrl+s
    sleep 3
    # Ardour's title starts with "*" while the session holds unsaved changes: a save just made
    # that is already undone by something the plug-in reported is worth knowing.
    local title
    title=$(xdotool getwindowname "$main" 2>/dev/null || true)
    [[ $title == \** ]] && say "$1: the session reads as changed again 3 s after saving ($title)"
    cp "$session/$name.ardour" "$scratch/$1.ardour"
    # Each save of the LV2 writes the plug-in's state to a folder of its own.
    if [ $format = LV2 ]; then
        local newest
        newest=$(find "$session/plugins" -name state.ttl -printf '%T@ %p\n' | sort -n | tail -n 1 | cut -d' ' -f2-)
        cp "$newest" "$scratch/$1.state.ttl"
    fi
}
quit_ardour() {
    xdotool key --window "$main" ctrl+q
    for _ in $(seq 1 30); do kill -0 "$ardour_pid" 2>/dev/null || break; sleep 0.5; done
    # Ardour asks before it quits a session it thinks unsaved: noted, and quit without saving
    # (the session was saved just before), by the dialog's "Just quit".
    local asked
    if asked=$(xdotool search --onlyvisible --name "Unsaved Session" 2>/dev/null | head -1) && [ -n "$asked" ]; then
        shot "unsaved-dialog-$1"
        say "$1: Ardour asked to save a session saved moments before (screenshot unsaved-dialog-$1)"
        local info ax ay ah
        info=$(xwininfo -id "$asked")
        ax=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info")
        ay=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")
        ah=$(awk '/Height:/ {print $NF}' <<<"$info")
        # The middle of the dialog's three buttons along its foot.
        xdotool mousemove $((ax + 160)) $((ay + ah - 24)) click 1
        for _ in $(seq 1 30); do kill -0 "$ardour_pid" 2>/dev/null || break; sleep 0.5; done
    fi
    if kill -0 "$ardour_pid" 2>/dev/null; then
        shot "quit-stuck-$1"
        main_thread_stack "quit-$1"
        say "Ardour did not quit: FAULT (stacks in logs/quit-$1.bt)"
        exit 1
    fi
    ardour_pid=
}
start_ardour() {
    (ulimit -l unlimited 2>/dev/null || true; exec ardour "$session/$name.ardour") >"$scratch/logs/ardour-$1.log" 2>&1 &
    main=$(wait_window "$name - Ardour" 60) || { shot "$1-no-main-window"; say "Ardour's window did not come: FAULT"; exit 1; }
    ardour_pid=$(xdotool getwindowpid "$main")
    sleep 3
}

# The plug-in's window, opened from the mixer strip when Ardour has not reopened it, at the
# screen's top left. Sets plug (window id), px, py, pw (its inside's place and width).
open_editor() {
    plug=$(wait_window "Synth: Selvane" 3) || {
        xdotool mousemove 435 207 click --repeat 2 --delay 80 1
        plug=$(wait_window "Synth: Selvane" 5) || {
            # Ardour showed its editor page: Alt+M brings the mixer.
            xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
            xdotool key --window "$main" alt+m
            sleep 1
            xdotool mousemove 435 207 click --repeat 2 --delay 80 1
            plug=$(wait_window "Synth: Selvane" 20) || { shot "$1-no-editor"; say "the plug-in window did not open: FAULT"; exit 1; }
        }
    }
    xdotool windowmove "$plug" 0 0
    sleep 1
    local info
    info=$(xwininfo -id "$plug")
    px=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info")
    py=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")
    pw=$(awk '/Width:/ {print $NF}' <<<"$info")
    combo=330x40+$((px + pw - 400))+$py
    say "plug-in window $plug at $px,$py, $pw wide"
    xdotool mousemove 1700 900
}
# Ardour's preset menu: the drop-down left of the "+" button, at a fixed distance from the
# window's right edge whatever the name's length.
open_menu() {
    local closed
    closed=$(hash_of 40x400+$((px + pw - 270))+300)
    xdotool mousemove $((px + pw - 231)) $((py + 18)) click 1
    for _ in $(seq 1 25); do
        sleep 0.2
        [ "$(hash_of 40x400+$((px + pw - 270))+300)" != "$closed" ] && return 0
    done
    return 1
}
value_of() { # parameter name, session file
    if [ $format = LV2 ]; then
        local id=filterCutoff
        [ "$1" = resonance ] && id=filterReso
        [ "$1" = drive ] && id=drive
        python3 "$here/lv2state.py" --value "${2%.ardour}.state.ttl" $id
    else
        grep -o "<Controllable name=\"$1\" [^>]*>" "$2" | head -1 | sed 's/.* value="\([^"]*\)".*/\1/'
    fi
}
start_ardour first
open_editor first
shot editor-open

# Presets from the menu, a different one each time: 1 to 5 entries further down the list, and
# back up it for every other twenty choices, so the menu's end is never reached.
made=0 frozen=0 names=()
for i in $(seq 1 "$choices"); do
    before=$(hash_of "$combo")
    if ! open_menu; then
        frozen=$((frozen + 1))
        shot "freeze-$i"
        main_thread_stack "freeze-$i"
        say "choice $i: the preset menu did not open within 5 s: FREEZE (stacks in logs/freeze-$i.bt)"
        break
    fi
    steps=$(((i * 7) % 5 + 1))
    way=Down
    [ $(((i - 1) / 20 % 2)) = 0 ] || way=Up
    for _ in $(seq 1 $steps); do xdotool key $way; sleep 0.05; done
    xdotool key Return
    xdotool mousemove 1700 900
    made=$((made + 1))
    sleep 1.5
    shot "choice-$(printf %02d "$i")"
    names+=("$shots/choice-$(printf %02d "$i").png")
    answered=yes
    timeout 5 xdotool getactivewindow >/dev/null 2>&1 || answered=NO
    changed=yes
    [ "$(hash_of "$combo")" != "$before" ] || changed=NO
    say "choice $i: $steps $way, name changed $changed, X answered $answered"
    [ $changed = yes ] || frozen=$((frozen + 1))
done
open_menu || { frozen=$((frozen + 1)); main_thread_stack freeze-last; say "the menu did not open after the last choice: FREEZE"; }
xdotool key Escape
say "presets chosen $made of $choices, freezes $frozen"
# One picture of every choice: Ardour's preset name beside the one the plug-in shows.
summary() { # output, then screenshots
    local out=$1 rows=() f
    shift
    for f in "$@"; do
        convert "$f" \( +clone -crop 330x40+$((px + pw - 400))+$py +repage \) \( -clone 0 -crop 330x30+$((px + 293))+$((py + 85)) +repage \) \
            -delete 0 +append -background black -fill white -pointsize 14 -size 90x label:"$(basename "$f" .png)" +swap +append "$f.row.png"
        rows+=("$f.row.png")
    done
    [ ${#rows[@]} -eq 0 ] || convert "${rows[@]}" -append "$out"
    rm -f "${rows[@]}"
}
summary "$shots/summary-choices.png" "${names[@]}"

# Ten presets as fast as a musician flicks through them with the keyboard, then Ardour must
# still answer and the plug-in show the name Ardour shows (summary-quick.png).
quick=()
for i in $(seq 1 10); do
    open_menu || { frozen=$((frozen + 1)); main_thread_stack "quick-$i"; say "quick choice $i: the menu did not open: FREEZE"; break; }
    xdotool key Down; sleep 0.05; xdotool key Return
    xdotool mousemove 1700 900
    sleep 0.25
done
sleep 1.5
shot quick-end
quick+=("$shots/quick-end.png")
summary "$shots/summary-quick.png" "${quick[@]}"
timeout 5 xdotool getactivewindow >/dev/null 2>&1 || { frozen=$((frozen + 1)); say "X did not answer after the quick choices: FREEZE"; }
say "ten quick choices made"

# The transport rolls with the drive automated: presets chosen, and the editor closed and opened
# again three times, while it plays. The editor must draw whole each time (not one colour), and
# the drive must still follow its automation once the presets are in.
roll() {
    xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
    xdotool key --window "$main" space
    sleep 0.5
}
drawn() { # screenshot: the editor's inside has more than one colour
    python3 -c "import sys; sys.exit(float(sys.argv[1]) < 0.01)" \
        "$(convert "$1" -crop 900x600+$((px + 50))+$((py + 100)) +repage -colorspace gray -format '%[fx:standard_deviation]' info:)"
}
roll
for i in 1 2 3; do
    open_menu || { frozen=$((frozen + 1)); main_thread_stack "playing-$i"; say "playing, choice $i: the menu did not open: FREEZE"; break; }
    for _ in $(seq 1 $((i + 1))); do xdotool key Down; sleep 0.05; done
    xdotool key Return
    xdotool mousemove 1700 900
    sleep 1
done
shot playing-chosen
reopened_ok=0
for i in 1 2 3; do
    # The close button of the window's frame, as a user closes it.
    xdotool mousemove $((px + pw - 11)) $((py - 10)) click 1
    xdotool mousemove 1700 900
    sleep 1
    if xdotool search --onlyvisible --name "Synth: Selvane" >/dev/null 2>&1; then say "playing: the editor did not close ($i)"; fi
    open_editor "playing-$i"
    sleep 1.5
    shot "playing-reopened-$i"
    if drawn "$shots/playing-reopened-$i.png"; then reopened_ok=$((reopened_ok + 1)); else say "playing: the editor opened again did not draw ($i): FAULT"; fi
    timeout 5 xdotool getactivewindow >/dev/null 2>&1 || { frozen=$((frozen + 1)); say "playing: X did not answer after reopening the editor: FREEZE"; }
done
say "editor closed and opened while playing: drawn $reopened_ok of 3"
roll
sleep 1
save_session played
# The drive as Ardour holds it (a VST3's: 0..1) and as the plug-in saved it (dB).
drive=$(value_of drive "$scratch/played.ardour")
plugin_drive=$drive
[ $format = LV2 ] || plugin_drive=$(python3 "$here/saved.py" --value "$scratch" played drive)
say "drive after presets chosen while it plays automated: $drive (the plug-in's: $plugin_drive dB)"
in_range() { python3 -c "import sys; v = float(sys.argv[1]) / float(sys.argv[2]); sys.exit(not 0.29 <= v <= 0.61)" "$@"; }
{ { [ $format = LV2 ] || in_range "$drive" 1; } && in_range "$plugin_drive" 24; } \
    || { say "the drive no longer follows its automation after the presets: FAULT"; playing_fault=1; }

# "warm twin drift" is the sixth entry above the menu's end; then, after the gap, cutoff and
# resonance turned up in the editor.
open_menu || { say "the menu did not open: FAULT"; exit 1; }
xdotool key End
sleep 0.3
for _ in 1 2 3 4 5 6; do xdotool key Up; sleep 0.05; done
xdotool key Return
xdotool mousemove 1700 900
sleep "$gap"
shot warm-chosen
drag() {
    xdotool mousemove "$1" "$2"
    sleep 0.3
    xdotool mousedown 1
    for _ in $(seq 1 12); do xdotool mousemove_relative -- 0 "-$3"; sleep 0.05; done
    sleep 0.2
    xdotool mouseup 1
    sleep 0.5
}
drag $((px + 116)) $((py + 743)) 5
drag $((px + 167)) $((py + 743)) 4
xdotool mousemove 1700 900
sleep 1
shot edited
save_session saved
preset=$(grep -o 'last-preset-label="[^"]*"' "$scratch/saved.ardour" | head -1)
cutoff=$(value_of cutoff "$scratch/saved.ardour")
resonance=$(value_of resonance "$scratch/saved.ardour")
say "saved: $preset cutoff $cutoff resonance $resonance"
status=0
[ "$preset" = 'last-preset-label="warm twin drift"' ] || { say "the preset chosen was not warm twin drift: FAULT"; status=1; }

quit_ardour first

# Reopened in the GUI: the editor shows the values (screenshot), and a second save writes what
# Ardour holds now.
start_ardour reopen
open_editor reopen
sleep 2
shot reopened
save_session reopened
# The filter's values as the editor showed them: chosen, edited, reopened.
for f in warm-chosen edited reopened; do
    convert "$shots/$f.png" -crop 460x70+$((px + 20))+$((py + 750)) +repage -background black -fill white -pointsize 14 -size 100x label:"$f" +swap +append "$shots/$f.row.png"
done
convert "$shots/warm-chosen.row.png" "$shots/edited.row.png" "$shots/reopened.row.png" -append "$shots/summary-edits.png"
rm -f "$shots"/*.row.png
quit_ardour reopened
kept=0
for p in cutoff resonance; do
    saved=$(value_of $p "$scratch/saved.ardour")
    now=$(value_of $p "$scratch/reopened.ardour")
    if python3 -c "import sys; sys.exit(abs(float('$saved') - float('$now')) > 1e-6)"; then
        kept=$((kept + 1))
    else
        say "edit lost after reopening in the GUI: $p saved $saved now $now"
    fi
done
say "edits kept after reopening in the GUI: $kept of 2"
# And read back headless, from a copy of the first save (Ardour's own values: the VST3's alone).
[ $format = LV2 ] || mkdir -p "$scratch/headless" && cp -r "$session/." "$scratch/headless/" && cp "$scratch/saved.ardour" "$scratch/headless/$name.ardour"
[ $format = LV2 ] || lua read "$scratch/headless" "$name" cutoff resonance
# On a loss, the order of the host's and the plug-in's calls while the session is restored.
if [ $kept != 2 ] && [ $format = VST3 ]; then
    mkdir -p "$scratch/traced" && cp -r "$session/." "$scratch/traced/" && cp "$scratch/saved.ardour" "$scratch/traced/$name.ardour"
    env LD_LIBRARY_PATH=/usr/lib/ardour7 ARDOUR_DATA_PATH=/usr/share/ardour7 ARDOUR_CONFIG_PATH=/etc/ardour7 \
        ARDOUR_DLL_PATH=/usr/lib/ardour7 VAMP_PATH=/usr/lib/ardour7/vamp \
        timeout 300 gdb -batch -x "$here/restore-order.gdb" --args /usr/lib/ardour7/luasession \
        "$here/gui-session.lua" read "$scratch/traced" "$name" cutoff resonance >"$scratch/logs/restore-order.log" 2>&1 || true
    grep -a '^===' "$scratch/logs/restore-order.log" | uniq -c | sed 's/^/gui: restore order: /' || true
    say "stacks of each call in logs/restore-order.log"
fi
[ $frozen = 0 ] && [ $kept = 2 ] && [ $reopened_ok = 3 ] && [ -z "${playing_fault:-}" ] || status=1
say "files in $scratch"
exit $status
