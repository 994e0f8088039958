#!/usr/bin/env bash
# Runs the widget and editor suites whole, side by side, each on an X server of its own, from a
# build folder (the current one). Prints a suite's whole output when it fails; non-zero status if any fails.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
suites=(tests/widgets/vimbrel_widget_tests tests/editor/selvane_editor_tests)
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
