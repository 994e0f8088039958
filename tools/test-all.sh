#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite under Xvfb; then the
# sanitizer runs: AddressSanitizer with UndefinedBehaviorSanitizer over the unit, host, CLAP, LV2 and
# validation suites, the widget and editor suites and the fuzz targets, and ThreadSanitizer over
# the threading tests. Each sanitizer build runs beside the tests before it.
# SELVANE_SKIP_TSAN=1 leaves the ThreadSanitizer run to its own command (README).
# SELVANE_JOBS sets the parallel jobs (default: every core the free memory allows). Any failure
# ends the script with a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."
# Paths relative to the checkout, so a fresh clone elsewhere reuses the compiler cache.
export CCACHE_BASEDIR="$PWD"
bash tools/install-deps.sh
source tools/jobs.sh
jobs=${SELVANE_JOBS:-$(default_jobs)}
echo "== $jobs parallel jobs"
started=$SECONDS
stage() { echo "== $1 (at $((SECONDS - started)) s)"; }

# Each sanitizer build runs beside the tests before it, at the lowest priority: the tests spend
# much of their time waiting on windows, timers and child programs, and the build takes the idle
# cores meanwhile without slowing them. A build's log is printed only if it fails.
logs="$PWD/build-logs"
mkdir -p "$logs"
background=()
end_background() {
    for pid in "${background[@]}"; do
        kill -TERM -- "-$pid" 2> /dev/null || true
    done
}
trap end_background EXIT
build_beside() { # kind
    # Its own session (so that it can be ended whole) is its own scheduling group where the kernel
    # groups by session, and a group shares the cores evenly with the tests' whatever its
    # processes' nice: the build lowers its group first.
    SELVANE_SANITIZER_STEP=build setsid bash -c 'echo 19 > /proc/self/autogroup 2> /dev/null; exec nice -n 19 bash tools/test-sanitizers.sh "$@"' \
        build "$1" "$jobs" > "$logs/$1.log" 2>&1 &
    background+=($!)
}
wait_for_build() { # kind
    if ! wait "${background[-1]}"; then
        cat "$logs/$1.log"
        echo "== the $1 sanitizer build failed"
        exit 1
    fi
    unset 'background[-1]'
}
tsan=1
[ "${SELVANE_SKIP_TSAN:-0}" = 1 ] && tsan=0

# JACK keeps a registry of its servers in /dev/shm and starts no more once eight are listed; a
# server killed outright (an earlier run cut short) stays listed. With no JACK server running,
# what is listed is stale: it goes, so that the tests' own servers can start.
if ! pgrep -x jackd > /dev/null 2>&1 && ! pgrep -x jackdbus > /dev/null 2>&1; then
    rm -rf /dev/shm/jack-shm-registry /dev/shm/jack_db-* /dev/shm/jack-[0-9]* /dev/shm/jack_sem.* /dev/shm/jack_*_[0-9]*_[0-9]* 2> /dev/null || true
fi

stage "release build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
cmake --build build -j "$jobs"

stage "release tests, the address-sanitizer build beside them"
build_beside address
# -noreset: by default Xvfb resets each time its last client leaves, and a test that connects
# while it does is dropped or refused; with many tests starting and ending at once that happens.
(cd build && xvfb-run -a -s "-screen 0 1920x1200x24 -noreset" bash ../tools/with-theme-settings.sh bash ../tools/ctest-run.sh --output-on-failure -j "$jobs")
stage "release tests passed; waiting for the address-sanitizer build"
wait_for_build address

stage "address and undefined-behaviour sanitizer tests, the thread-sanitizer build beside them"
[ "$tsan" = 1 ] && build_beside thread
SELVANE_SANITIZER_STEP=run bash tools/test-sanitizers.sh address "$jobs"

if [ "$tsan" = 1 ]; then
    stage "waiting for the thread-sanitizer build"
    wait_for_build thread
    stage "thread sanitizer tests"
    SELVANE_SANITIZER_STEP=run bash tools/test-sanitizers.sh thread "$jobs"
fi
stage "done"
