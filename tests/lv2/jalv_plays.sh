#!/usr/bin/env bash
# The LV2 in jalv, a JACK host, as a user runs it: a dummy-driver JACK server of the test's own
# (its own name, so the test never meets a user's server), jalv's GTK host loading the built bundle
# by its URI with the editor open, a screenshot of the editor, then a note played into jalv's MIDI
# input by the probe client and the outputs recorded: heard and finite. Run on an X server of its
# own (own_display.sh); everything started here is stopped in every case.
#   jalv_plays.sh <bundle folder's parent> <probe> <screenshot folder>
set -u
export LV2_PATH="$1"
probe="$2"
shots="$3"
mkdir -p "$shots"
export JACK_DEFAULT_SERVER="selvane-lv2-$$-$RANDOM"
export JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1
scratch=$(mktemp -d)
server="" host=""
stop() { # pid
    [ -n "$1" ] || return 0
    kill -TERM "$1" 2>/dev/null
    for _ in $(seq 1 50); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$1" 2>/dev/null
    wait "$1" 2>/dev/null
}
finish() { stop "$host"; stop "$server"; rm -rf "$scratch"; }
trap finish EXIT
fail() { echo "FAIL: $*"; for log in "$scratch"/*.log; do echo "== $log"; tail -n 20 "$log"; done; exit 1; }

jackd --no-realtime -t 5000 -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$scratch/jackd.log" 2>&1 &
server=$!
up=""
for _ in $(seq 1 100); do
    kill -0 "$server" 2>/dev/null || fail "jackd did not start"
    timeout 5 jack_lsp >/dev/null 2>&1 && { up=1; break; }
    sleep 0.1
done
[ -n "$up" ] || fail "jackd did not answer"

# A fresh HOME: no settings or presets of the user's, and jalv finds the plug-in by LV2_PATH only.
HOME="$scratch" jalv.gtk3 -s -n SelvaneLV2 -x https://orrimat.com/plugins/selvane >"$scratch/jalv.log" 2>&1 &
host=$!
window=""
for _ in $(seq 1 300); do
    kill -0 "$host" 2>/dev/null || fail "jalv ended"
    window=$(xdotool search --onlyvisible --name '^Selvane$' 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || fail "jalv showed no Selvane window"
grep -q 'UI:.*selvane:UI' "$scratch/jalv.log" || fail "jalv did not load the plug-in's own editor"
sleep 2 # the editor's first paint
import -window root "$shots/jalv-editor.png" || fail "no screenshot"
echo "editor shown in window $window: $shots/jalv-editor.png"

timeout 60 "$probe" SelvaneLV2 48 30 || fail "the probe reported $?"
kill -0 "$host" 2>/dev/null || fail "jalv ended while playing"
echo "jalv played the note"
