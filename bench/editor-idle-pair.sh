#!/usr/bin/env bash
# The idle standalone's CPU against a bare JUCE window of its size, the two measured at the same
# time, page by page (developer tooling; not part of the test command).
#   bench/editor-idle-pair.sh <build dir> [rounds=6] [seconds=10] [scales="1.0 1.5"]
#   bench/editor-idle-pair.sh --summary <rows file> ["<core> <core>"]
# editor-idle.sh measures the two one after the other, so whatever else the machine does in one
# stretch and not the other lands in their ratio; at one or two per cent of a core that swings a
# single round's ratio by a factor of two. Here each side has an X server (Xvfb, 2200x1600) and a
# JACK dummy server (48 kHz, 512 frames) of its own, and both sides idle over the same stretch of
# wall clock. Each round, at each scale: the bare window (bench/selvane_bare_window) and the
# standalone (from a scratch HOME, on the Sound page) start, then for each page in turn, chosen
# with the footer's tabs on the standalone's display, both settle and idle for <seconds>; the
# pointers rest outside both windows. Run it under `taskset -c <the pair>` (and nice).
# Where the two sides run, SELVANE_PAIR_PLACE:
#   swapped (default) each side's three processes (the measured one, its X server, its JACK
#           server) on one core of the pair, the other side's on the other, the two sides
#           swapping cores every SELVANE_PAIR_SWAP seconds (default 0.5) through each stretch, so
#           each spends as long on each core: what lands on one core (another process, a kernel
#           thread) hits both sides alike, and each side's processes stay together on one core;
#   shared  every process free to run on either core;
#   split   each side on one core for a whole round, the cores swapped from round to round (what
#           lands on one core then hits one side: the JACK control below swings 0.4-1.9).
# CPU: the threads' run time (/proc/<pid>/task/*/schedstat, ns) over the stretch, as a share of
# one core, for each side's measured process, X server and JACK server; the ratio is the page's
# share over the bare window's in the same stretch. "+X" adds each side's X server, which is the
# work each one causes there (an Xvfb idles at nearly nothing).
# Summary per scale and page: medians of the shares, the median of the rounds' ratios with their
# quartiles and range, the ratio of the summed run times (every round's stretches pooled), the
# medians on each core of the pair (split only: a core that favoured one side would show there),
# and the same ratio for the two JACK servers, which do the same work whatever the page: how far
# the measure itself swings.
# SELVANE_PAIR_CORES the two cores (default "6 7"); SELVANE_IDLE_PAGES, SELVANE_IDLE_SETTLE and
# SELVANE_IDLE_APP as for editor-idle.sh; SELVANE_PAIR_RESULTS a file to keep the raw rows in.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# Per scale and page, from the rows a run recorded: summary <rows file> <core> <core>.
summary() {
    local core_a=$2 core_b=$3
    echo "scale page app%_med bare%_med ratio_med ratio_q1-q3 ratio_range pooled app+X/bare+X_med app_x%_med bare_x%_med ratio_med_on_${core_a} ratio_med_on_${core_b} jack_ratio_med jack_ratio_range"
awk -v ca="$core_a" -v cb="$core_b" '
function sorted(list, a,   n, i, j, t) {
    n = split(list, a, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n
}
function median_or_dash(list) { return list == "" ? "-" : sprintf("%.2f", quantile(list, 0.5)) }
function quantile(list, q,   a, n, x, i) {
    n = sorted(list, a)
    if (n == 0) return 0
    x = 1 + (n - 1) * q; i = int(x)
    return i >= n ? a[n] : a[i] + (x - i) * (a[i + 1] - a[i])
}
{
    key = $2 " " $3
    if (!(key in seen)) { seen[key] = 1; order[++m] = key }
    r = $6 > 0 ? $5 / $6 : 0
    app[key] = app[key] " " $5; bare[key] = bare[key] " " $6; ratio[key] = ratio[key] " " r
    xa[key] = xa[key] " " $7; xb[key] = xb[key] " " $8
    withx[key] = withx[key] " " (($6 + $8) > 0 ? ($5 + $7) / ($6 + $8) : 0)
    sa[key] += $5; sb[key] += $6
    jack[key] = jack[key] " " ($10 > 0 ? $9 / $10 : 0)
    if ($4 == ca) on_a[key] = on_a[key] " " r; else if ($4 == cb) on_b[key] = on_b[key] " " r
}
END {
    for (k = 1; k <= m; k++) {
        key = order[k]
        printf "%s %.2f %.2f %.2f %.2f-%.2f %.2f-%.2f %.2f %.2f %.2f %.2f %s %s %.2f %.2f-%.2f\n", key, quantile(app[key], 0.5), quantile(bare[key], 0.5),
            quantile(ratio[key], 0.5), quantile(ratio[key], 0.25), quantile(ratio[key], 0.75), quantile(ratio[key], 0), quantile(ratio[key], 1),
            (sb[key] > 0 ? sa[key] / sb[key] : 0), quantile(withx[key], 0.5), quantile(xa[key], 0.5), quantile(xb[key], 0.5),
            median_or_dash(on_a[key]), median_or_dash(on_b[key]), quantile(jack[key], 0.5), quantile(jack[key], 0), quantile(jack[key], 1)
    }
}' "$1"
}
# `--summary <rows file> [cores]` prints the summary of rows kept from an earlier run.
if [ "${1:-}" = --summary ]; then
    read -r a b <<< "${3:-6 7}"
    summary "$2" "$a" "$b"
    exit 0
fi
build=$(cd "$1" && pwd)
rounds=${2:-6}
seconds=${3:-10}
scales=${4:-1.0 1.5}
read -r core_a core_b <<< "${SELVANE_PAIR_CORES:-6 7}"
pages=${SELVANE_IDLE_PAGES:-0 1 2 3 4}
place=${SELVANE_PAIR_PLACE:-swapped}
swap_period=${SELVANE_PAIR_SWAP:-0.5}
case "$place" in swapped | shared | split) ;; *) echo "FAIL: SELVANE_PAIR_PLACE is swapped, shared or split"; exit 1 ;; esac
settle=${SELVANE_IDLE_SETTLE:-3}
app="${SELVANE_IDLE_APP:-$build/Selvane_artefacts/Release/Standalone/Selvane}"
bare="$build/bench/selvane_bare_window"
shots=""
for f in "$app" "$bare"; do [ -x "$f" ] || { echo "FAIL: $f is not built"; exit 1; }; done
. "$here/../tests/gui/standalone_common.sh"
page_names=(Sound Perform Pattern Effects Matrix)
results="${SELVANE_PAIR_RESULTS:-$home/results}"
: >"$results"

# Each side's servers; the standalone's are the script's own DISPLAY and JACK_DEFAULT_SERVER (the
# helpers of standalone_common.sh drive that display), the bare window's are named on its commands.
x_pids=()
jack_pids=()
bare_pid=""
cleanup() {
    [ -n "$pid" ] && { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }
    [ -n "$bare_pid" ] && { kill "$bare_pid" 2>/dev/null; wait "$bare_pid" 2>/dev/null; }
    local p
    for p in "${jack_pids[@]}" "${x_pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
    for p in "${jack_pids[@]}" "${x_pids[@]}"; do wait "$p" 2>/dev/null; done
    rm -f /dev/shm/jack_sem.*_h16ed-pair-$$-* /dev/shm/jack_h16ed-pair-$$-*
    rm -rf "$home"
}
trap cleanup EXIT
export JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1
printf 'pcm.!default { type null }\n' >"$home/.asoundrc"

# Starts an Xvfb that picks its own display number; sets x_display and x_pid.
start_x() {
    local file="$home/display-$1"
    Xvfb -displayfd 3 -screen 0 2200x1600x24 -nolisten tcp -noreset 3>"$file" 2>"$home/xvfb-$1.log" &
    x_pid=$!
    x_pids+=("$x_pid")
    x_display=""
    for _ in $(seq 1 300); do
        x_display=$(head -n 1 "$file" 2>/dev/null)
        [ -n "$x_display" ] && break
        kill -0 "$x_pid" 2>/dev/null || { cat "$home/xvfb-$1.log"; fail "Xvfb did not start"; }
        sleep 0.1
    done
    [ -n "$x_display" ] || fail "Xvfb gave no display number"
    x_display=":$x_display"
}
# Starts a JACK dummy server under a name and waits until clients can join it; sets jack_pid.
start_jack() {
    jackd --no-realtime -t 5000 -n "$1" -d dummy -r 48000 -p 512 >>"$home/jackd-$1.log" 2>&1 &
    jack_pid=$!
    jack_pids+=("$jack_pid")
    for _ in $(seq 1 100); do
        kill -0 "$jack_pid" 2>/dev/null || { cat "$home/jackd-$1.log"; fail "jackd $1 did not start"; }
        JACK_DEFAULT_SERVER=$1 timeout 5 jack_lsp >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    fail "jackd $1 did not answer"
}
unset XAUTHORITY
start_x app; app_x=$x_pid; export DISPLAY=$x_display
start_x bare; bare_x=$x_pid; bare_display=$x_display
start_jack "h16ed-pair-$$-app"; app_jack=$jack_pid; export JACK_DEFAULT_SERVER="h16ed-pair-$$-app"
start_jack "h16ed-pair-$$-bare"; bare_jack=$jack_pid; bare_server="h16ed-pair-$$-bare"

run_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f\n", s }'; }
rss_anon_kb() { awk '/^RssAnon:/ { print $2 }' /proc/"$1"/status; }
rest_pointers() { xdotool mousemove 2190 1590; DISPLAY=$bare_display xdotool mousemove 2190 1590; }
# Every thread of each process to one core (threads started later inherit it): pin <core> <pid>...
pin() { local c=$1 p; shift; for p in "$@"; do taskset -a -pc "$c" "$p" >/dev/null; done; }
record() { echo "$*" >>"$results"; echo "$*"; }
# Swaps the two sides between the two cores every <period> seconds, every thread of each side's
# processes together, for <total> seconds: python3 -c "$swap_cores" <period> <total> <core> <core>
# <pid,pid,...> <pid,pid,...>. One process for the whole stretch (a taskset for each swap would
# cost more than what is measured).
swap_cores='
import os, sys, time
period, total = float(sys.argv[1]), float(sys.argv[2])
cores = (int(sys.argv[3]), int(sys.argv[4]))
sides = [[int(p) for p in arg.split(",")] for arg in sys.argv[5:7]]
def pin(pids, core):
    for p in pids:
        try:
            tasks = os.listdir("/proc/%d/task" % p)
        except OSError:
            continue
        for t in tasks:
            try:
                os.sched_setaffinity(int(t), {core})
            except OSError:
                pass
end, flip = time.monotonic() + total, 0
while time.monotonic() < end:
    pin(sides[0], cores[flip]); pin(sides[1], cores[1 - flip])
    flip = 1 - flip
    time.sleep(period)
'
# How many ports of clients whose names start with a prefix a server has: ports_of <server> <prefix>.
ports_of() { JACK_DEFAULT_SERVER=$1 timeout 5 jack_lsp 2>/dev/null | grep -c "^$2"; }

# One stretch: both sides' six run times read together before and after; prints the shares, in
# % of a core: app, bare, app's X, bare's X, app's JACK, bare's JACK.
stretch() {
    local procs=("$pid" "$bare_pid" "$app_x" "$bare_x" "$app_jack" "$bare_jack") before=() after=() t0 t1 p swapper=""
    if [ "$place" = swapped ]; then
        python3 -c "$swap_cores" "$swap_period" "$((seconds + 2))" "$core_a" "$core_b" "$pid,$app_x,$app_jack" "$bare_pid,$bare_x,$bare_jack" &
        swapper=$!
        sleep 0.5 # past the interpreter's start
    fi
    for p in "${procs[@]}"; do before+=("$(run_ns "$p")"); done; t0=$(date +%s%N)
    sleep "$seconds"
    for p in "${procs[@]}"; do after+=("$(run_ns "$p")"); done; t1=$(date +%s%N)
    [ -z "$swapper" ] || { kill "$swapper" 2>/dev/null; wait "$swapper" 2>/dev/null; }
    local i out=""
    for i in 0 1 2 3 4 5; do out+=" $(awk -v d="$((after[i] - before[i]))" -v t="$((t1 - t0))" 'BEGIN { printf "%.3f", 100 * d / t }')"; done
    echo "${out# }"
}

round_at() {
    local scale=$1 app_core=$2 bare_core=$3 w h page shares
    read -r w h < <(awk -v s="$scale" 'BEGIN { printf "%.0f %.0f\n", 1332 * s, 926 * s }')
    pin "$app_core" "$app_x" "$app_jack"
    pin "$bare_core" "$bare_x" "$bare_jack"
    DISPLAY=$bare_display JACK_DEFAULT_SERVER=$bare_server "$bare" "$w" "$h" >/dev/null 2>&1 &
    bare_pid=$!
    pin "$bare_core" "$bare_pid"
    for _ in $(seq 1 150); do
        DISPLAY=$bare_display xdotool search --onlyvisible --name '^SelvaneBare$' >/dev/null 2>&1 && break
        sleep 0.2
    done
    set_setting "activePage=0"
    start "$scale"
    pin "$app_core" "$pid"
    [ "$(ports_of "$JACK_DEFAULT_SERVER" Selvane)" -gt 0 ] || fail "the standalone has no JACK ports"
    [ "$(ports_of "$bare_server" SelvaneBare)" -gt 0 ] || fail "the bare window has no JACK ports"
    rest_pointers
    for page in $pages; do
        # The footer's page tabs: 104 wide from x 24, in the row at y 872.
        [ "$page" = 0 ] || { click $((24 + page * 104 + 52)) 872; rest_pointers; }
        sleep "$settle"
        shares=$(stretch)
        record "$round $scale ${page_names[$page]} $([ "$place" = split ] && echo "$app_core" || echo "$place") $shares $(rss_anon_kb "$pid")"
    done
    stop
    kill "$bare_pid" 2>/dev/null; wait "$bare_pid" 2>/dev/null; bare_pid=""
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); CPUs allowed: $(taskset -pc $$ | sed 's/.*: //'); cores $core_a $core_b, $place"
echo "round scale page app_core app% bare% app_x% bare_x% app_jack% bare_jack% app_rss_anon_kB"
for round in $(seq 1 "$rounds"); do
    for scale in $scales; do
        if [ "$place" = swapped ]; then round_at "$scale" "$core_a" "$core_b"
        elif [ "$place" = shared ]; then round_at "$scale" "$core_a,$core_b" "$core_a,$core_b"
        elif [ $((round % 2)) = 1 ]; then round_at "$scale" "$core_a" "$core_b"; else round_at "$scale" "$core_b" "$core_a"; fi
    done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

echo
summary "$results" "$core_a" "$core_b"
