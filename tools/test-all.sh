#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite under Xvfb; then the
# sanitizer runs: AddressSanitizer with UndefinedBehaviorSanitizer over the unit, host, CLAP and
# validation suites and the fuzz targets, and ThreadSanitizer over the threading tests.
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

stage "release build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
cmake --build build -j "$jobs"
stage "release tests"
(cd build && xvfb-run -a -s "-screen 0 1920x1200x24" ctest --output-on-failure -j "$jobs")

stage "address and undefined-behaviour sanitizers"
bash tools/test-sanitizers.sh address "$jobs"

if [ "${SELVANE_SKIP_TSAN:-0}" != 1 ]; then
    stage "thread sanitizer"
    bash tools/test-sanitizers.sh thread "$jobs"
fi
stage "done"
