#!/usr/bin/env bash
# The standalone on a JACK server, as a JACK user meets it: a dummy-driver server of the test's
# own (its own name, so the test never meets a user's server), the standalone started from a
# fresh HOME (a first start, so it picks JACK by itself), its audio outputs and MIDI input found
# by the probe client (one client: out_1, out_2 and midi_in), a note played into the MIDI input
# and the outputs recorded: non-silent, finite and at the note's pitch, and JACK kept as the
# choice. Then a stored audio setup that plays to the second playback port only: the standalone
# connects just that one, and keeps the setup on quit. Last, stored setups naming a client that is
# gone or a server no one runs. The server is stopped in every case.
#   standalone_jack.sh <standalone> <probe>
set -u
app="$1"
probe="$2"
shots=""
. "$(dirname "$0")/../gui/standalone_common.sh"
. "$(dirname "$0")/jack_server.sh"
start_server

launch
echo "standalone window $wid"
timeout 60 "$probe" Selvane 48 30
result=$?
[ "$result" -eq 0 ] || { echo "JACK ports now:"; timeout 5 jack_lsp -t; fail "the probe reported $result"; }
# One client, as a patchbay shows it: the two outputs and the MIDI input, nothing else.
ports=$(selvane_ports | sort | tr '\n' ' ')
echo "the standalone's ports: $ports"
[ "$ports" = "Selvane:midi_in Selvane:out_1 Selvane:out_2 " ] || fail "the standalone should be one client with out_1, out_2 and midi_in"

stop

# A stored setup: JACK, the system's playback ports, output channel 2 only ("10" in binary). The
# first start stored its own (JACK, both channels): the file starts afresh.
grep -Eq 'deviceType=("|&quot;)JACK' "$settings" || { grep -A1 audioSetup "$settings"; fail "the first start did not keep JACK"; }
rm -f "$settings"
set_setting 'audioSetup=<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="" audioDeviceRate="48000.0" audioDeviceBufferSize="512" audioDeviceOutChans="10"/>'
launch
connected=""
for _ in $(seq 1 100); do
    connected=$(selvane_connections)
    [ -n "$connected" ] && break
    sleep 0.1
done
echo "connections: $(echo $connected)"
[ "$connected" = "Selvane:out_2->system:playback_2" ] || fail "the stored setup should connect out_2 to system:playback_2 only"
stop
grep -Eq 'deviceType=("|&quot;)JACK' "$settings" || { grep audioSetup "$settings"; fail "the saved audio setup does not name JACK"; }
echo "the stored setup connected out_2 only and was kept"

# Stored setups that cannot open as they were: a client that is gone (the first one there opens)
# and a server no one runs (ALSA opens). The standalone starts as usual and says what it did.
app_log="$home/standalone.log"
for case in gone-client no-server; do
    rm -f "$settings"
    set_setting "audioSetup=<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"$([ $case = gone-client ] && echo gone || echo system)\"/>"
    if [ $case = gone-client ]; then
        launch
        expected='the stored audio device "gone" (JACK) is not available; playing through "system" (JACK) instead'
    else
        JACK_DEFAULT_SERVER="$JACK_DEFAULT_SERVER-absent" launch
        expected='the stored audio device "system" (JACK) is not available (No JACK server answers (is it running?)); playing through "'
    fi
    for _ in $(seq 1 50); do grep -qF "$expected" "$app_log" && break; sleep 0.1; done
    grep -qF "$expected" "$app_log" || { cat "$app_log"; fail "$case: the standalone should say: $expected"; }
    [ $case = no-server ] || [ -n "$(selvane_ports)" ] || fail "$case: the standalone did not open the first JACK client"
    kill "$pid"
    wait "$pid"; status=$?; pid=""
    [ "$status" -eq 0 ] || fail "$case: the standalone exited with status $status"
    echo "$case: $(grep -F 'is not available' "$app_log")"
done

rm -rf "$home"
echo "PASS"
