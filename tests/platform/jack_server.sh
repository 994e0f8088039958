# Sourced by the standalone's JACK scripts after standalone_common.sh: a dummy-driver JACK server
# of the script's own (its own name, so that a script never meets a user's server or another
# script's), started, stopped, killed and started again under that name. Sets JACK_DEFAULT_SERVER
# for every client the script starts; the server is gone when the script ends, however it ends.
export JACK_DEFAULT_SERVER="selvane-test-$$-$RANDOM"
export JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1
server=""
server_log="$home/jackd.log"

# Starts the server (at 48 kHz, or the rate given) and waits until clients can join it.
start_server() {
    jackd --no-realtime -t 5000 -n "$JACK_DEFAULT_SERVER" -d dummy -r "${1:-48000}" -p 512 >>"$server_log" 2>&1 &
    server=$!
    for _ in $(seq 1 100); do
        kill -0 "$server" 2>/dev/null || { cat "$server_log"; fail "jackd did not start"; }
        timeout 5 jack_lsp >/dev/null 2>&1 && { echo "JACK server $JACK_DEFAULT_SERVER is up"; return 0; }
        sleep 0.1
    done
    cat "$server_log"
    fail "jackd did not answer"
}
# Stops the server as its user would (SIGTERM), or with stop_server KILL as a crash would.
stop_server() {
    [ -n "$server" ] || return 0
    kill "-${1:-TERM}" "$server" 2>/dev/null
    for _ in $(seq 1 50); do kill -0 "$server" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    server=""
}
# As standalone_common.sh's, but the server goes too (a bare `wait` would wait for it).
fail() {
    echo "FAIL: $*"
    [ -n "$pid" ] && { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }
    stop_server
    rm -rf "$home"
    exit 1
}
# A server killed outright leaves its clients' semaphores in /dev/shm.
trap 'stop_server; rm -f /dev/shm/jack_sem.*_"$JACK_DEFAULT_SERVER"_* /dev/shm/jack_"$JACK_DEFAULT_SERVER"_*' EXIT

# The ports of the standalone's clients (every client whose name starts with Selvane), one a line.
selvane_ports() { timeout 5 jack_lsp 2>/dev/null | grep '^Selvane'; }
# The connections from the standalone's client, "Selvane:out_1->system:playback_1", one a line.
selvane_connections() {
    timeout 5 jack_lsp -c 2>/dev/null | awk '/^Selvane:/ { port = $1; next } /^ / && port != "" { print port "->" $1 } /^[^ ]/ { port = "" }'
}

# A sound card of sorts as well: ALSA's default device discards what it is given. JUCE's device
# manager would take it first; a start with a JACK server running must take JACK.
printf 'pcm.!default { type null }\n' >"$home/.asoundrc"
