#!/usr/bin/env bash
# Starts the standalone under the current X display and checks that a window titled
# "Selvane" appears. Needs xdotool; the test runs under xvfb-run.
set -u
app="$1"
home=$(mktemp -d)
HOME="$home" "$app" >/dev/null 2>&1 &
pid=$!
found=""
for _ in $(seq 1 300); do
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "the standalone exited early"; rm -rf "$home"; exit 1
    fi
    found=$(xdotool search --name '^Selvane$' 2>/dev/null | head -n 1)
    [ -n "$found" ] && break
    sleep 0.2
done
if [ -n "$found" ] && [ -n "${SELVANE_SCREENSHOT:-}" ] && command -v import >/dev/null; then
    sleep 1; timeout 60 import -window root "$SELVANE_SCREENSHOT" || true
fi
kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
rm -rf "$home"
if [ -z "$found" ]; then echo "no window titled Selvane"; exit 1; fi
echo "window $found titled Selvane"
