#!/usr/bin/env bash
# Looks inside the idle standalone on one page (developer tooling; not part of the test command):
#   bench/editor-probe.sh <build dir> <scale> <page> <probe> [seconds=10]
# page 0-4 (Sound, Perform, Pattern, Effects, Matrix); probe:
#   syscalls   strace -c -f over the idle stretch: the system calls a second, by call
#   callgrind  the standalone under callgrind, instrumented over the idle stretch only; prints the
#              instructions a second of each thread and keeps the profiles in $SELVANE_PROBE_OUT
#   perf       perf record -g of the process over the idle stretch: its share by library
#   perfstat   perf stat of each thread over the idle stretch: CPU time, user and kernel cycles,
#              user instructions and context switches a second (where a thread's time goes when
#              its instructions are few: wake-ups and the kernel, or cold memory)
#   xsyscalls, xperfstat  as syscalls and perfstat, for the standalone's X server: what the
#              page's frames cost the server, and how often it wakes
#   xtrace     strace -tt -T of the X server: its last 40 calls, each frame's request as it came
#              (through shared memory, 40 bytes and a completion event back; through the
#              connection, the pixels themselves) with the time of each call
#   xperf      perf record of the X server (user space only): its share by library and function
#   baresyscalls, barecallgrind, bareperfstat  as syscalls, callgrind and perfstat, for
#              bench/selvane_bare_window of the editor's size (the floor, measured the same way;
#              the page argument is ignored)
# (Each thread's share of a core and its wake-ups: bench/editor-idle.sh with SELVANE_IDLE_THREADS=1.)
# Runs on an X server and a JACK dummy server of its own, as bench/editor-idle.sh does. With
# SELVANE_PROBE_STATE a state file to start from; SELVANE_PROBE_NOTE=1 loops a note through
# jack_midiseq while it measures; SELVANE_PROBE_APP another standalone (an older build).
set -u
here=$(cd "$(dirname "$0")" && pwd)
[ -n "${SELVANE_OWN_DISPLAY:-}" ] || exec "$here/../tests/gui/own_display.sh" 2200x1600 "$0" "$@"
build=$(cd "$1" && pwd)
scale=$2
page=$3
probe=$4
seconds=${5:-10}
app="${SELVANE_PROBE_APP:-$build/Selvane_artefacts/Release/Standalone/Selvane}"
out=${SELVANE_PROBE_OUT:-/tmp/editor-probe}
mkdir -p "$out"
shots=""
. "$here/../tests/gui/standalone_common.sh"
. "$here/../tests/platform/jack_server.sh"
rest_pointer() { xdotool mousemove 2190 1590; }
# strace's summary of the calls a second, most first.
syscalls() {
    timeout -s INT "$seconds" strace -c -f -p "$1" -o "$home/strace" >/dev/null 2>&1
    awk -v s="$seconds" 'NF >= 5 && $1 ~ /^[0-9.]+$/ { printf "  %-20s %8.1f/s\n", $NF, $4 / s }' "$home/strace" | sort -k2 -nr | head -25
}

# The instructions a second of each thread of a process started under callgrind, over the idle
# stretch only.
callgrind_idle() {
    callgrind_control -i on "$1" >/dev/null
    sleep "$seconds"
    callgrind_control -i off "$1" >/dev/null
    callgrind_control -d "idle" "$1" >/dev/null
    sleep 2
    for f in "$out"/callgrind."$1".*-*; do
        [ -s "$f" ] || continue
        ir=$(callgrind_annotate "$f" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1; exit }')
        [ -n "$ir" ] && printf "  %s %.2f M instructions/s\n" "$(basename "$f")" "$(awk -v i="$ir" -v s="$seconds" 'BEGIN { print i / s / 1e6 }')"
    done
}
perfstat_idle() {
    perf stat --per-thread -x, -e task-clock,cycles:u,cycles:k,instructions:u,context-switches -p "$1" \
        -o "$out/perfstat" -- sleep "$seconds" >/dev/null 2>&1
    # One line a thread and event: thread-tid,value,unit,event,...; printed a second each.
    awk -F, -v s="$seconds" 'NF >= 4 && $2 ~ /^[0-9.]+$/ && $2 > 0 { printf "  %-28s %-16s %12.1f/s\n", $1, $4, $2 / s }' "$out/perfstat"
}

start_server 48000
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
case $probe in
    baresyscalls | barecallgrind | bareperfstat)
        read -r w h < <(awk -v s="$scale" 'BEGIN { printf "%.0f %.0f\n", 1332 * s, 926 * s }')
        if [ "$probe" = barecallgrind ]; then
            valgrind --tool=callgrind --instr-atstart=no --separate-threads=yes --callgrind-out-file="$out/callgrind.%p" \
                "$build/bench/selvane_bare_window" "$w" "$h" >/dev/null 2>&1 &
        else
            "$build/bench/selvane_bare_window" "$w" "$h" >/dev/null 2>&1 &
        fi
        pid=$!
        for _ in $(seq 1 150); do
            xdotool search --onlyvisible --name '^SelvaneBare$' >/dev/null 2>&1 && break
            sleep 0.2
        done
        rest_pointer
        sleep "${SELVANE_PROBE_SETTLE:-4}"
        case $probe in
            baresyscalls) syscalls "$pid" ;;
            barecallgrind) callgrind_idle "$pid" ;;
            bareperfstat) perfstat_idle "$pid" ;;
        esac
        kill "$pid"; wait "$pid" 2>/dev/null; pid=""
        stop_server
        exit 0
        ;;
esac
[ -n "${SELVANE_PROBE_STATE:-}" ] && cp "$SELVANE_PROBE_STATE" "$settings"
set_setting "activePage=0"
if [ "$probe" = callgrind ]; then
    real_app=$app
    app="$home/under-callgrind"
    printf '#!/bin/sh\nexec valgrind --tool=callgrind --instr-atstart=no --separate-threads=yes --callgrind-out-file=%s/callgrind.%%p "%s" "$@"\n' "$out" "$real_app" >"$app"
    chmod +x "$app"
fi
start "$scale"
[ "$page" = 0 ] || { click $((24 + page * 104 + 52)) 872; }
rest_pointer
if [ -n "${SELVANE_PROBE_NOTE:-}" ]; then
    # A note of half a second every second, looped.
    jack_midiseq Sequencer 48000 0 60 24000 >/dev/null 2>&1 &
    seq_pid=$!
    sleep 1
    jack_connect Sequencer:out "$(timeout 5 jack_lsp | grep -m1 '^Selvane.*midi.*in\|^Selvane.*MIDI.*in\|^Selvane.*events' )" 2>/dev/null \
        || echo "note: could not connect jack_midiseq ($(timeout 5 jack_lsp | grep '^Selvane' | tr '\n' ' '))"
fi
sleep "${SELVANE_PROBE_SETTLE:-4}"
case $probe in
    syscalls) syscalls "$pid" ;;
    # The wrapper execs valgrind: the standalone's pid is valgrind's.
    callgrind) callgrind_idle "$pid" ;;
    perf)
        perf record -q -F 4000 -g -p "$pid" -o "$out/perf.data" -- sleep "$seconds" >/dev/null 2>&1
        perf report -i "$out/perf.data" --no-children --sort dso --stdio 2>/dev/null | grep -v '^#' | grep -v '^$' | head -20
        ;;
    perfstat) perfstat_idle "$pid" ;;
    xsyscalls | xtrace | xperf | xperfstat)
        # own_display.sh started this script and its X server.
        xserver=$(pgrep -P "$PPID" -x Xvfb | head -n 1)
        case $probe in
            xsyscalls) syscalls "$xserver" ;;
            xtrace) timeout -s INT "$seconds" strace -tt -T -p "$xserver" -o "$out/xtrace" >/dev/null 2>&1; tail -n 40 "$out/xtrace" ;;
            xperfstat) perfstat_idle "$xserver" ;;
            xperf)
                perf record -q -F 4000 -e cycles:u -p "$xserver" -o "$out/xperf.data" -- sleep "$seconds" >/dev/null 2>&1
                perf report -i "$out/xperf.data" --no-children --sort dso,symbol --stdio 2>/dev/null | grep -v '^#' | grep -v '^$' | head -25
                ;;
        esac
        ;;
    *) echo "unknown probe $probe" ;;
esac
[ -n "${seq_pid:-}" ] && { kill "$seq_pid"; wait "$seq_pid" 2>/dev/null; }
stop
stop_server
