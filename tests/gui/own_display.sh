#!/usr/bin/env bash
# Runs a command on an X server of its own, so that GUI scripts can run side by side without
# finding each other's windows: own_display.sh <width>x<height> <command> [args...]
# The server picks a free display number itself and prints it once it accepts clients (a guessed
# number races when several scripts start at once). It is ended with SIGTERM, which frees its
# shared memory, whether the command passes, fails or is interrupted.
set -u
size=$1
shift
scratch=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$scratch/display" 2>"$scratch/server.log" &
server=$!
finish() {
    kill -TERM "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    rm -rf "$scratch"
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

display=""
for _ in $(seq 1 300); do
    display=$(head -n 1 "$scratch/display" 2>/dev/null)
    [ -n "$display" ] && break
    kill -0 "$server" 2>/dev/null || { echo "FAIL: Xvfb did not start"; cat "$scratch/server.log"; exit 1; }
    sleep 0.1
done
[ -n "$display" ] || { echo "FAIL: Xvfb gave no display number"; exit 1; }
export DISPLAY=":$display" SELVANE_OWN_DISPLAY=1
unset XAUTHORITY
"$@" &
child=$!
# Waiting in the background lets the TERM trap run at once when ctest stops the test; the child
# script then gets a TERM of its own and ends its standalone.
trap 'kill -TERM "$child" 2>/dev/null; wait "$child" 2>/dev/null; exit 143' TERM
wait "$child"
