#!/usr/bin/env bash
# The idle standalone's CPU against a bare JUCE window of its size, page by page, and its memory
# after visiting every page (developer tooling; not part of the test command).
#   bench/editor-idle.sh <build dir> [rounds=3] [seconds=10] [scales="1.0 1.5"]
# Runs on an X server of its own and a JACK dummy server of its own (48 kHz, 512 frames). Each
# round, at each scale: the bare window (bench/selvane_bare_window: an empty opaque component in
# JUCE's window and the standalone's own JACK device playing silence) idles for <seconds>, then
# the standalone starts from a scratch HOME on the Sound page and idles for <seconds> on each page
# in turn, chosen with the footer's tabs; the pointer rests outside both windows. The two take
# turns in which goes first from round to round. Run it under `taskset -c 2-7` on this machine.
# CPU: the process's threads' run time (/proc/<pid>/task/*/schedstat, ns) over the idle stretch,
# as a share of one core; the ratio is each page's share over the same round's bare window.
# Memory: RssAnon (/proc/<pid>/status) once the first page has settled and after each page.
# SELVANE_IDLE_PAGES picks the pages (default "0 1 2 3 4": Sound, Perform, Pattern, Effects,
# Matrix); SELVANE_IDLE_SETTLE the seconds each page settles before it is measured (default 3);
# SELVANE_IDLE_APP another standalone to measure (an older build, for a before and after);
# SELVANE_IDLE_PERF a folder to keep a `perf record -g` of each idle stretch in;
# SELVANE_IDLE_STATE a state file (selvane_state_tool seed ...) to start from instead of the init;
# SELVANE_IDLE_CPU a core list the measured processes (bare window, standalone: every thread) are
# pinned to once started, while the X and JACK servers stay where the script runs.
set -u
here=$(cd "$(dirname "$0")" && pwd)
[ -n "${SELVANE_OWN_DISPLAY:-}" ] || exec "$here/../tests/gui/own_display.sh" 2200x1600 "$0" "$@"
build=$(cd "$1" && pwd)
rounds=${2:-3}
seconds=${3:-10}
scales=${4:-1.0 1.5}
pages=${SELVANE_IDLE_PAGES:-0 1 2 3 4}
settle=${SELVANE_IDLE_SETTLE:-3}
app="${SELVANE_IDLE_APP:-$build/Selvane_artefacts/Release/Standalone/Selvane}"
bare="$build/bench/selvane_bare_window"
shots=""
for f in "$app" "$bare"; do [ -x "$f" ] || { echo "FAIL: $f is not built"; exit 1; }; done
. "$here/../tests/gui/standalone_common.sh"
. "$here/../tests/platform/jack_server.sh"
page_names=(Sound Perform Pattern Effects Matrix)
results="$home/results"
: >"$results"

# Our own X server: the parent of this script (own_display.sh) started it.
xserver=$(pgrep -P "$PPID" -x Xvfb | head -n 1)
# Run time of every thread of a process, in ns.
run_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f\n", s }'; }
rss_anon_kb() { awk '/^RssAnon:/ { print $2 }' /proc/"$1"/status; }
# Rests the pointer in the screen's corner, outside every window.
rest_pointer() { xdotool mousemove 2190 1590; }
# Each thread's name, run time in ns and voluntary context switches (its wake-ups), one a line.
thread_ns() {
    for t in /proc/"$1"/task/*; do
        echo "$(tr ' ' _ <"$t/comm") $(cut -d' ' -f1 "$t/schedstat") $(awk '/^voluntary_ctxt_switches:/ { print $2 }' "$t/status")"
    done 2>/dev/null
}
# Idles for <seconds> and prints the process's and the X server's share of one core, in %. With
# SELVANE_IDLE_THREADS=1 each thread's share goes to standard error as well.
idle_share() {
    local p0 x0 t0 p1 x1 t1
    [ -n "${SELVANE_IDLE_THREADS:-}" ] && thread_ns "$1" >"$home/threads0"
    p0=$(run_ns "$1"); x0=$(run_ns "$xserver"); t0=$(date +%s%N)
    if [ -n "${SELVANE_IDLE_PERF:-}" ]; then
        mkdir -p "$SELVANE_IDLE_PERF"
        perf record -q -F 2000 -g -p "$1" -o "$SELVANE_IDLE_PERF/$(cat /proc/"$1"/comm)-$round-$scale-${page:-bare}.data" -- sleep "$seconds" >/dev/null 2>&1
    else
        sleep "$seconds"
    fi
    p1=$(run_ns "$1"); x1=$(run_ns "$xserver"); t1=$(date +%s%N)
    if [ -n "${SELVANE_IDLE_THREADS:-}" ]; then
        thread_ns "$1" | awk -v t="$((t1 - t0))" 'NR == FNR { before[FNR] = $2; wakes[FNR] = $3; next } { printf "    %s %.3f%% %.0f/s\n", $1, 100 * ($2 - before[FNR]) / t, 1e9 * ($3 - wakes[FNR]) / t }' "$home/threads0" - >&2
    fi
    awk -v p="$((p1 - p0))" -v x="$((x1 - x0))" -v t="$((t1 - t0))" 'BEGIN { printf "%.3f %.3f\n", 100 * p / t, 100 * x / t }'
}
record() { echo "$*" >>"$results"; echo "$*"; }
pin() { [ -z "${SELVANE_IDLE_CPU:-}" ] || taskset -a -pc "$SELVANE_IDLE_CPU" "$1" >/dev/null; }

measure_bare() {
    local scale=$1 w h share page=""
    read -r w h < <(awk -v s="$scale" 'BEGIN { printf "%.0f %.0f\n", 1332 * s, 926 * s }')
    "$bare" "$w" "$h" >/dev/null 2>&1 &
    local bare_pid=$!
    pin "$bare_pid"
    for _ in $(seq 1 150); do
        xdotool search --onlyvisible --name '^SelvaneBare$' >/dev/null 2>&1 && break
        sleep 0.2
    done
    rest_pointer
    sleep "$settle"
    share=$(idle_share "$bare_pid")
    record "$round $scale bare - $share $(rss_anon_kb "$bare_pid")"
    kill "$bare_pid" 2>/dev/null
    wait "$bare_pid" 2>/dev/null
}

measure_standalone() {
    local scale=$1 page share
    [ -n "${SELVANE_IDLE_STATE:-}" ] && cp "$SELVANE_IDLE_STATE" "$settings"
    set_setting "activePage=0"
    start "$scale"
    pin "$pid"
    selvane_ports | grep -q . || fail "the standalone has no JACK ports"
    rest_pointer
    sleep "$settle"
    record "$round $scale start - - - $(rss_anon_kb "$pid")"
    for page in $pages; do
        # The footer's page tabs: 104 wide from x 24, in the row at y 872.
        [ "$page" = 0 ] || { click $((24 + page * 104 + 52)) 872; rest_pointer; }
        sleep "$settle"
        share=$(idle_share "$pid")
        record "$round $scale ${page_names[$page]} $page $share $(rss_anon_kb "$pid")"
    done
    stop
}

start_server 48000
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); CPUs allowed: $(taskset -pc $$ | sed 's/.*: //')"
echo "round scale case page cpu% xserver% rss_anon_kB"
for round in $(seq 1 "$rounds"); do
    for scale in $scales; do
        if [ $((round % 2)) = 1 ]; then
            measure_bare "$scale"; measure_standalone "$scale"
        else
            measure_standalone "$scale"; measure_bare "$scale"
        fi
    done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
stop_server

# Per scale and page: the medians of the shares, the median of the rounds' ratios to the bare
# window (and their range), and the anonymous memory's growth from the start.
echo
echo "scale page cpu%_median bare%_median ratio_median ratio_range xserver%_median rss_growth_MB_max"
awk '
function median(list,   n, a, i, j, t) {
    n = split(list, a, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
$3 == "bare" { bare[$1 " " $2] = $5; bares[$2] = bares[$2] " " $5; next }
$3 == "start" { start[$1 " " $2] = $7; next }
{ rows[++n] = $0 }
END {
    for (i = 1; i <= n; i++) {
        split(rows[i], f, " ")
        key = f[2] " " f[3]
        if (!(key in seen)) { seen[key] = 1; order[++m] = key }
        cpu[key] = cpu[key] " " f[5]; xs[key] = xs[key] " " f[6]
        r = f[5] / bare[f[1] " " f[2]]; ratio[key] = ratio[key] " " r
        if (!(key in lo) || r < lo[key]) lo[key] = r
        if (!(key in hi) || r > hi[key]) hi[key] = r
        g = (f[7] - start[f[1] " " f[2]]) / 1024
        if (!(key in grow) || g > grow[key]) grow[key] = g
    }
    for (k = 1; k <= m; k++) {
        key = order[k]; split(key, f, " ")
        printf "%s %s %.2f %.2f %.2f %.2f-%.2f %.2f %.1f\n", f[1], f[2], median(cpu[key]), median(bares[f[1]]), median(ratio[key]), lo[key], hi[key], median(xs[key]), grow[key]
    }
}' "$results"
rm -rf "$home"
