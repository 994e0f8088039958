#!/usr/bin/env bash
# Runs GoogleTest suites whole, side by side, each in one process on an X server of its own, from a
# build folder (the current one): run-whole-suites.sh <suite executable>... (paths in that folder).
# Prints a suite's whole output when it fails; non-zero status if any fails.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
suites=("$@")
pids=()
for suite in "${suites[@]}"; do
    (cd "$(dirname "$suite")" && "$here/tests/gui/own_display.sh" 1920x1200 "./$(basename "$suite")" \
        --gtest_brief=1 > "$(basename "$suite").log" 2>&1) &
    pids+=($!)
done
status=0
for i in "${!suites[@]}"; do
    log="$(dirname "${suites[$i]}")/$(basename "${suites[$i]}").log"
    if wait "${pids[$i]}"; then
        echo "== ${suites[$i]}: $(grep -E '^\[  PASSED  \]' "$log")"
    else
        echo "== ${suites[$i]} FAILED:"
        cat "$log"
        status=1
    fi
done
exit "$status"
