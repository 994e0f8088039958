#!/usr/bin/env bash
# The standalone on a JACK server, as a JACK user meets it: a dummy-driver server of the test's
# own (its own name, so the test never meets a user's server), the standalone started from a
# fresh HOME (a first start, so it picks JACK by itself), its audio outputs and MIDI input found
# by the probe client, a note played into the MIDI input and the outputs recorded: non-silent and
# finite, and JACK kept as the choice. Then a stored audio setup that plays to the second playback port only: the standalone
# connects just that one, and keeps the setup on quit. Last, the server goes away under a running
# standalone, which keeps running and quits as usual. The server is stopped in every case.
#   standalone_jack.sh <standalone> <probe>
set -u
app="$1"
probe="$2"
shots=""
. "$(dirname "$0")/../gui/standalone_common.sh"

export JACK_DEFAULT_SERVER="selvane-test-$$-$RANDOM"
export JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1
server=""
log="$home/jackd.log"
stop_server() {
    [ -n "$server" ] || return 0
    kill -TERM "$server" 2>/dev/null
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
trap 'stop_server' EXIT

jackd --no-realtime -t 5000 -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$log" 2>&1 &
server=$!
up=""
for _ in $(seq 1 100); do
    kill -0 "$server" 2>/dev/null || { cat "$log"; fail "jackd did not start"; }
    timeout 5 jack_lsp >/dev/null 2>&1 && { up=1; break; }
    sleep 0.1
done
[ -n "$up" ] || { cat "$log"; fail "jackd did not answer"; }
echo "JACK server $JACK_DEFAULT_SERVER is up"

# A sound card of sorts as well: ALSA's default device discards what it is given. JUCE's device
# manager would take it first; a first start with a JACK server running must take JACK.
printf 'pcm.!default { type null }\n' >"$home/.asoundrc"
launch
echo "standalone window $wid"
timeout 60 "$probe" Selvane 48 30
result=$?
[ "$result" -eq 0 ] || { echo "JACK ports now:"; timeout 5 jack_lsp -t; fail "the probe reported $result"; }

stop

# A stored setup: JACK, the system's playback ports, output channel 2 only ("10" in binary). The
# first start stored its own (JACK, both channels): the file starts afresh.
grep -Eq 'deviceType=("|&quot;)JACK' "$settings" || { grep -A1 audioSetup "$settings"; fail "the first start did not keep JACK"; }
rm -f "$settings"
set_setting 'audioSetup=<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="" audioDeviceRate="48000.0" audioDeviceBufferSize="512" audioDeviceOutChans="10"/>'
launch
connected=""
for _ in $(seq 1 100); do
    connected=$(timeout 5 jack_lsp -c 2>/dev/null | awk '/^Selvane:/ { port = $1; next } /^ / && port != "" { print port "->" $1 } /^[^ ]/ { port = "" }')
    [ -n "$connected" ] && break
    sleep 0.1
done
echo "connections: $(echo $connected)"
[ "$connected" = "Selvane:out_2->system:playback_2" ] || fail "the stored setup should connect out_2 to system:playback_2 only"
stop
grep -Eq 'deviceType=("|&quot;)JACK' "$settings" || { grep audioSetup "$settings"; fail "the saved audio setup does not name JACK"; }
echo "the stored setup connected out_2 only and was kept"

launch
sleep 1
stop_server
sleep 2
kill -0 "$pid" 2>/dev/null || fail "the standalone ended with the JACK server"
kill "$pid" 2>/dev/null
status=""
for _ in $(seq 1 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$pid" 2>/dev/null && fail "the standalone did not quit after the server went away"
wait "$pid"; status=$?; pid=""
[ "$status" -eq 0 ] || fail "the standalone exited with status $status after the server went away"
echo "the standalone outlived the server and quit cleanly"
rm -rf "$home"
echo "PASS"
