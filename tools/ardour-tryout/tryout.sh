#!/usr/bin/env bash
# Tries the built VST3 or LV2 in Ardour 7 as a user would, headless: records notes, programs, edits, automation, save, reload, export, measured.
#   bash tools/ardour-tryout/tryout.sh [path/to/Selvane.vst3 or Selvane.lv2]   (needs Debian's ardour, jackd2, gdb and python3)
# With no path it tries the built VST3 and then the built LV2.
# A JACK server of its own (dummy driver) and a sequencer client play the notes Ardour records; the
# bundle is copied to a scratch folder that VST3_PATH or LV2_PATH names, and Ardour's settings and
# caches stay there too. The LV2 run also opens and saves the session once more: the plug-in's
# state Ardour keeps must not change but for the automated parameter. Each Ardour run has an X server of its own (a plug-in's GUI toolkit opens one even
# with no window to show). Prints "tryout: ..." lines and exits non-zero on any fault found.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -eq 0 ]; then
    # The built VST3, then the built LV2: a run of its own each.
    status=0
    for built in VST3/Selvane.vst3 LV2/Selvane.lv2; do
        bash "$0" "$here/../../build/Selvane_artefacts/Release/$built" || status=1
    done
    exit $status
fi
bundle=$(realpath "$1")
[ -d "$bundle" ] || { echo "no bundle at $bundle" >&2; exit 2; }
format=VST3
[[ $bundle == *.lv2 ]] && format=LV2
command -v ardour7-lua >/dev/null || { echo "ardour7-lua missing: apt-get install ardour" >&2; exit 2; }

# JACK keeps its servers' registry in /dev/shm and starts none once eight are listed; a run cut
# short leaves its server listed. As root each run gets a /dev/shm of its own (a mount namespace
# of its own), so neither earlier runs nor other servers on the machine count.
if [ "$(id -u)" = 0 ] && [ -z "${SELVANE_TRYOUT_PRIVATE_SHM:-}" ] && command -v unshare >/dev/null; then
    exec unshare --mount --propagation private env SELVANE_TRYOUT_PRIVATE_SHM=1 bash "$0" "$bundle"
fi
[ -n "${SELVANE_TRYOUT_PRIVATE_SHM:-}" ] && mount -t tmpfs -o size=1g tmpfs /dev/shm

scratch=$(mktemp -d /tmp/selvane-ardour.XXXXXX)
server=selvane_tryout_$$
export JACK_DEFAULT_SERVER=$server JACK_NO_START_SERVER=1 VST3_PATH=$scratch/vst3 LV2_PATH=$scratch/lv2
export XDG_CONFIG_HOME=$scratch/config XDG_CACHE_HOME=$scratch/cache
mkdir -p "$VST3_PATH" "$LV2_PATH"
if [ "$format" = LV2 ]; then cp -a "$bundle" "$LV2_PATH/"; else cp -a "$bundle" "$VST3_PATH/"; fi
pids=()
# Whatever the run's end, the server and the sequencer go with it (a server that ignores the
# polite signal for ten seconds is made to). The server is given the time to leave JACK's list of
# servers: one killed outright stays listed, and JACK starts no more once eight are.
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for _ in $(seq 1 100); do
        alive=0
        for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && alive=1; done
        [ "$alive" = 0 ] && break
        sleep 0.1
    done
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

jackd -n "$server" -d dummy -r 48000 -p 256 >"$scratch/jackd.log" 2>&1 &
pids+=($!)
# A server that does not come up (it crashed at start under load) is a failed set-up, said so.
timeout 10 jack_wait -w >/dev/null 2>&1 || { echo "tryout: set-up: the JACK server did not start (see $scratch/jackd.log)"; exit 3; }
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

# Ardour lists a VST3 only once its scanner has indexed it (an LV2 it finds by LV2_PATH).
[ "$format" = VST3 ] && LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 /usr/lib/ardour7/ardour-vst3-scanner -f -q "$VST3_PATH/Selvane.vst3"

session=$scratch/session
name=tryout_$$ # a session name of its own for each run
status=0
step() {
    local out
    out=$(timeout 300 xvfb-run -a "$@" 2>>"$scratch/ardour.log") || status=1
    grep -a '^tryout:\|^Error' <<<"$out" || true
    ! grep -aq 'FAULT\|^Error' <<<"$out" || status=1
}
# Ardour 7.3's exporter itself now and then aborts as it tears its export graph down, after the
# file is written ("double free or corruption" in AudioGrapher's destructors; it does so with no
# plug-in on the track too): such an abort is reported and the export made again, twice at most.
# On a loaded machine it also now and then never starts: its main thread waits for its butler,
# which waits in its own transport work while every process thread idles (seen once in a dozen
# exports with two busy cores). Such a wait is shown by the exporter's stacks, kept beside the
# logs, and the export made again; a wait anywhere else is a fault.
# Any other failure is a fault.
export_to() {
    local rc pid stacks
    for attempt in 1 2 3; do
        rc=0
        setsid xvfb-run -a ardour7-export -b float -o "$1" "$session" "$name" >"$scratch/export.log" 2>&1 &
        pid=$!
        for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 1; done
        if kill -0 "$pid" 2>/dev/null; then
            stacks=$scratch/export-stacks-$attempt.txt
            gdb -batch -p "$(pgrep -s "$pid" -x ardour7-export | head -n 1)" -ex "thread apply all bt 8" >"$stacks" 2>&1 || true
            kill -- -"$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
            rc=124
            cat "$scratch/export.log" >>"$scratch/ardour.log"
            if grep -q 'Butler::wait_until_finished' "$stacks" && [ "$attempt" -lt 3 ]; then
                echo "tryout: Ardour's exporter waited for its butler for five minutes (stacks in $stacks), exporting again"
                continue
            fi
            break
        fi
        wait "$pid" || rc=$?
        cat "$scratch/export.log" >>"$scratch/ardour.log"
        [ "$rc" = 0 ] && return 0
        if [ "$rc" = 134 ] && grep -aq 'double free or corruption\|munmap_chunk\|free(): invalid' "$scratch/export.log" && [ "$attempt" -lt 3 ]; then
            echo "tryout: Ardour's exporter aborted in its own teardown (attempt $attempt), exporting again"
            continue
        fi
        break
    done
    echo "tryout: export FAULT ($rc)"
    status=1
}
echo "tryout: $format"
step ardour7-lua "$here/create.lua" "$session" "$name" "$scratch/expected.txt" "$format" "$here"
# The edits as the plug-in itself saved them, at each round's end and at the save: what it
# plays, not what Ardour shows.
if [ ! -s "$scratch/expected.txt.saved" ]; then
    echo "tryout: no edits to compare: the session was not made (the step above failed)"
elif python3 "$here/saved.py" "$session" "$scratch/expected.txt.saved" | sed 's/^/tryout: /'; then
    echo "tryout: the plug-in saved the edits: ok"
else
    echo "tryout: the plug-in's saved state lost an edit: FAULT"; status=1
fi
if [ "$format" = LV2 ]; then
    # The saved session exported twice, each time opened afresh: the same samples.
    export_to "$scratch/first.wav"
    export_to "$scratch/second.wav"
    python3 "$here/measure.py" "$scratch/first.wav" "$scratch/second.wav" | sed 's/^/tryout: two exports of the saved session, /' || status=1
    # The plug-in state Ardour keeps, before and after the session is opened and saved again: the
    # same but for the automated cutoff, which holds wherever playback left it.
    before=$(find "$session/plugins" -name state.ttl | sort -V | tail -n 1)
    step ardour7-lua "$here/resave.lua" "$session" "$name"
    after=$(find "$session/plugins" -name state.ttl | sort -V | tail -n 1)
    echo "tryout: states ${before#$session/} and ${after#$session/}"
    if python3 "$here/lv2state.py" "$before" "$after" filterCutoff | sed 's/^/tryout: state after open and save: /'; then
        echo "tryout: plug-in state kept through open and save: ok"
    else
        echo "tryout: plug-in state changed by open and save: FAULT"; status=1
    fi
fi
step ardour7-lua "$here/check.lua" "$session" "$name" "$scratch/expected.txt" "$format" "$here"
export_to "$scratch/export.wav"
python3 "$here/measure.py" "$scratch/export.wav" | sed 's/^/tryout: /' || status=1
echo "tryout: files in $scratch"
exit $status
