#!/usr/bin/env bash
# Starts the standalone under the current X display and checks that a window titled "Selvane"
# appears, then that SIGTERM (logout, shutdown), sent as soon as the window exists, ends it as its
# close button does: it exits by itself with status 0, saves its state and leaves none of its X
# shared-memory images behind. Needs xdotool; the test runs under xvfb-run.
set -u
. "$(dirname "$0")/stuck.sh"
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
if [ -z "$found" ]; then
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$home"
    echo "no window titled Selvane"; exit 1
fi
echo "window $found titled Selvane"

# At once: the window is there while the standalone still opens its audio devices (seconds on a
# busy machine), and a session can end it then as at any other time.
kill -TERM "$pid"
for _ in $(seq 1 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
if kill -0 "$pid" 2>/dev/null; then
    stuck_report "$pid"
    kill -KILL "$pid"; wait "$pid" 2>/dev/null; rm -rf "$home"
    echo "SIGTERM did not end the standalone within 30 s"; exit 1
fi
wait "$pid"; status=$?
settings="$home/.config/Selvane/Selvane.settings"
saved=no; grep -q 'name="filterState"' "$settings" 2>/dev/null && saved=yes
# Segments it created and did not remove (a removed one still attached shows mode 1000 or above).
leaked=$(awk -v p="$pid" 'NR > 1 && $5 == p && $3 + 0 < 1000 { n++ } END { print n + 0 }' /proc/sysvipc/shm)
rm -rf "$home"
[ "$status" -eq 0 ] || { echo "SIGTERM ended the standalone with status $status"; exit 1; }
[ "$saved" = yes ] || { echo "the standalone quit on SIGTERM without saving its state"; exit 1; }
[ "$leaked" -eq 0 ] || { echo "the standalone left $leaked shared-memory segments behind"; exit 1; }
echo "SIGTERM quit it cleanly: status 0, state saved, no shared memory left"
