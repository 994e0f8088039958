#!/usr/bin/env bash
# Starts the standalone under the current X display and checks that a window titled
# "Selvane" appears, then that SIGTERM (what a session sends as it logs out) quits it as the close
# button does: a clean exit, its state saved, and no X shared-memory image left behind.
# Needs xdotool and ipcs; the test runs under xvfb-run.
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
if [ -z "$found" ]; then kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$home"; echo "no window titled Selvane"; exit 1; fi
echo "window $found titled Selvane"

kill -TERM "$pid"
status=0
wait "$pid" || status=$?
settings="$home/.config/Selvane/Selvane.settings"
saved=$(grep -c 'name="filterState"' "$settings" 2>/dev/null)
rm -rf "$home"
[ "$status" -eq 0 ] || { echo "SIGTERM ended the standalone with status $status instead of quitting"; exit 1; }
[ "${saved:-0}" -gt 0 ] || { echo "SIGTERM quit without saving the state"; exit 1; }
# Segments the standalone created and did not mark for removal (ipcs -m -p: shmid owner cpid lpid;
# ipcs -m: key shmid owner perms bytes nattch status).
left=$(ipcs -m -p | awk -v pid="$pid" '$3 == pid { print $1 }' | while read -r id; do
    ipcs -m | awk -v id="$id" '$2 == id && $7 != "dest" { print id }'; done)
[ -z "$left" ] || { echo "SIGTERM left shared-memory segments $left behind"; exit 1; }
echo "SIGTERM quits cleanly and saves"
