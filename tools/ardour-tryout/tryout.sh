#!/usr/bin/env bash
# Tries the built VST3 in Ardour 7 as a user would, headless: records notes, programs, edits, automation, save, reload, export, measured.
#   bash tools/ardour-tryout/tryout.sh [path/to/Selvane.vst3]   (needs Debian's ardour, jackd2 and python3)
# A JACK server of its own (dummy driver) and a sequencer client play the notes Ardour records; the
# bundle is copied to a scratch folder that VST3_PATH names, and Ardour's settings and caches stay
# there too. Each Ardour run has an X server of its own (a plug-in's GUI toolkit opens one even
# with no window to show). Prints "tryout: ..." lines and exits non-zero on any fault found.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bundle=$(realpath "${1:-$here/../../build/Selvane_artefacts/Release/VST3/Selvane.vst3}")
[ -d "$bundle" ] || { echo "no bundle at $bundle" >&2; exit 2; }
command -v ardour7-lua >/dev/null || { echo "ardour7-lua missing: apt-get install ardour" >&2; exit 2; }

scratch=$(mktemp -d /tmp/selvane-ardour.XXXXXX)
server=selvane_tryout_$$
export JACK_DEFAULT_SERVER=$server JACK_NO_START_SERVER=1 VST3_PATH=$scratch/vst3
export XDG_CONFIG_HOME=$scratch/config XDG_CACHE_HOME=$scratch/cache
mkdir -p "$VST3_PATH" && cp -a "$bundle" "$VST3_PATH/"
pids=()
# Whatever the run's end, the server and the sequencer go with it (a server that ignores the
# polite signal is made to).
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    sleep 1
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

jackd -n "$server" -d dummy -r 48000 -p 256 >"$scratch/jackd.log" 2>&1 &
pids+=($!)
timeout 10 jack_wait -w >/dev/null 2>&1
# Half a second round: C4 for 6000 samples, then G4. A client that starts while the fresh
# server is still settling can fail to register: it is started again until its port is listed.
for attempt in 1 2 3; do
    jack_midiseq selvane_tryout_seq 24000 0 60 6000 12000 67 6000 >>"$scratch/seq.log" 2>&1 &
    seq_pid=$!
    for _ in $(seq 1 25); do jack_lsp 2>/dev/null | grep -qx 'selvane_tryout_seq:out' && break; sleep 0.2; done
    jack_lsp 2>/dev/null | grep -qx 'selvane_tryout_seq:out' && break
    kill "$seq_pid" 2>/dev/null || true
    wait "$seq_pid" 2>/dev/null || true
done
pids=($seq_pid "${pids[@]}")

# Ardour lists a VST3 only once its scanner has indexed it.
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 /usr/lib/ardour7/ardour-vst3-scanner -f -q "$VST3_PATH/Selvane.vst3"

session=$scratch/session
name=tryout_$$ # a session name of its own for each run
status=0
step() {
    local out
    out=$(timeout 300 xvfb-run -a "$@" 2>>"$scratch/ardour.log") || status=1
    grep -a '^tryout:\|^Error' <<<"$out" || true
    ! grep -aq 'FAULT\|^Error' <<<"$out" || status=1
}
step ardour7-lua "$here/create.lua" "$session" "$name" "$scratch/expected.txt"
step ardour7-lua "$here/check.lua" "$session" "$name" "$scratch/expected.txt"
timeout 300 xvfb-run -a ardour7-export -b float -o "$scratch/export.wav" "$session" "$name" >>"$scratch/ardour.log" 2>&1 || { echo "tryout: export FAULT ($?)"; status=1; }
python3 "$here/measure.py" "$scratch/export.wav" | sed 's/^/tryout: /' || status=1
echo "tryout: files in $scratch"
exit $status
