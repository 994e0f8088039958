#!/usr/bin/env bash
# Builds the tests with clang under a sanitizer (in build-asan or build-tsan) and runs them under Xvfb.
#   address  AddressSanitizer with UndefinedBehaviorSanitizer: the unit, host, CLAP, LV2, validation,
#            widget and editor suites, the standalone quitting whatever its JACK server does, then
#            every fuzz target for SELVANE_FUZZ_SECONDS (default 20) from its corpus.
#   thread   ThreadSanitizer: the tests where threads meet (event ring, editor events, listeners,
#            meter, scope, snapshot, CLAP threads, the editor and two instances beside running audio,
#            widgets bound to a parameter under automation, a host restore beside user gestures,
#            a host's program change under an editor drag, hosts changing programs, states and
#            parameters on their own threads beside timers, editor and audio, and the host told of
#            those changes).
# Usage: tools/test-sanitizers.sh address|thread [jobs]
# SELVANE_SANITIZER_STEP=build or run does only that half (tools/test-all.sh builds one run while
# the tests before it run).
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-}
source tools/jobs.sh
jobs=${2:-$(default_jobs)}
case "$kind" in
    address) dir=build-asan ;;
    thread) dir=build-tsan ;;
    *) echo "usage: $0 address|thread [jobs]" >&2; exit 2 ;;
esac

# -O1 with line tables: readable reports at half the compile time of an optimised debug build.
flags="-O1 -gline-tables-only -DNDEBUG"
step=${SELVANE_SANITIZER_STEP:-all}
if [ "$step" != run ]; then
# In the thread run each test that needs an X display gets one of its own (SELVANE_DISPLAY_PER_TEST):
# its few long tests of the display suites then run side by side instead of in turn. (The address
# run shares its time with the thread build beside it, and runs the widget and editor suites whole.)
cmake -S . -B "$dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$flags" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$flags" \
    -DSELVANE_SANITIZE="$kind" -DSELVANE_BENCH=OFF -DSELVANE_FUZZ_SECONDS="${SELVANE_FUZZ_SECONDS:-20}" \
    -DSELVANE_DISPLAY_PER_TEST=$([ "$kind" = thread ] && echo ON || echo OFF) \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
# Only what the runs below use: the tested suites, the bundles they load and the fuzz targets;
# for the thread run, only the suites its tests are in (selvane_thread_suites), each built from
# only its files that hold such tests.
suites=selvane_sanitizer_suites
[ "$kind" = thread ] && suites=selvane_thread_suites
cmake --build "$dir" -j "$jobs" --target "$suites"
fi
[ "$step" = build ] && exit 0
cd "$dir"
xvfb=(xvfb-run -a -s "-screen 0 1920x1200x24 -noreset")

if [ "$kind" = address ]; then
    # JUCE keeps some singletons until exit; leaks are not what this run looks for.
    export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    # The editor, widget and unit suites run whole, each on an X server of its own, beside the rest:
    # one process a suite in place of one a test, whose start (the sanitizer's, the suite's) costs
    # about half a second of CPU each, and no turn-taking on one display. The release run still
    # runs each of their tests in a process of its own. The longest (the editor suite) first.
    bash ../tools/run-whole-suites.sh tests/editor/selvane_editor_tests tests/widgets/vimbrel_widget_tests \
        tests/selvane_unit_tests &
    whole=$!
    status=0
    "${xvfb[@]}" bash ../tools/with-theme-settings.sh bash ../tools/ctest-run.sh --output-on-failure -j "$jobs" -L 'host|clap|lv2|validation|fuzz' || status=1
    # The standalone while its JACK server stops, dies and returns (on an X server of its own).
    ctest --output-on-failure -R standalone_rejoins_its_jack_server || status=1
    wait "$whole" || status=1
    exit "$status"
else
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/../tools/tsan-suppressions.txt"
    # A suite that gains a test named there joins selvane_thread_suites (tests/CMakeLists.txt).
    threads=$(grep -v '^#' ../tests/thread-tests.txt)
    "${xvfb[@]}" bash ../tools/ctest-run.sh --output-on-failure -j "$jobs" -R "$threads"
fi
