#!/usr/bin/env bash
# The standalone while its JACK server comes and goes, on a dummy-driver server of the test's own.
# Each case starts the standalone on a stored JACK setup, does something to the server, then quits
# the standalone (SIGTERM, as a desktop session ends it): it must exit 0 and save its settings
# (the processor's state, the window position and the JACK setup) whatever the server did:
#   running      nothing happens to the server; a MIDI source the user disconnects from the
#                standalone stays disconnected when its program quits and starts again
#   stopped      the server stops (SIGTERM) and stays away: the standalone waits for it
#   killed       the server dies (SIGKILL) and stays away
#   restarted    the server stops and starts again at another sample rate: within a few seconds
#                the standalone is the same one client again, connected to the playback ports,
#                and the MIDI source connected to its input before (a keyboard's bridge, gone with
#                the server and back after it) is connected again: its note sounds at its pitch
#                at the new rate
#   rejoining    the server stops and starts again, and the standalone is told to quit at once,
#                while it may be joining the new server
#   quitting     the standalone is told to quit and the server stops at the same moment
# Cases run twice: a fault that shows once in a few runs gets more chances to show.
#   standalone_jack_server_events.sh <standalone> <probe>
set -u
app="$1"
probe="$2"
shots=""
. "$(dirname "$0")/../gui/standalone_common.sh"
. "$(dirname "$0")/jack_server.sh"
app_log="$home/standalone.log"
marker=-12345

# Waits until the standalone's outputs are connected to the playback ports: rejoined <seconds>.
rejoined() {
    local connections
    for _ in $(seq 1 $(($1 * 10))); do
        connections=$(selvane_connections | tr '\n' ' ')
        [ "$connections" = "Selvane:out_1->system:playback_1 Selvane:out_2->system:playback_2 " ] && return 0
        sleep 0.1
    done
    echo "connections: $connections"
    return 1
}

# Quits the standalone (unless it was told already: a second SIGTERM ends it at once) and checks
# that it exits 0 within a minute and saved its settings: quit_and_check <case> [told].
quit_and_check() {
    local status
    [ -n "${2:-}" ] || kill "$pid" 2>/dev/null
    for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    kill -0 "$pid" 2>/dev/null && fail "$1: the standalone did not quit"
    wait "$pid"; status=$?; pid=""
    [ "$status" -eq 0 ] || { cat "$app_log"; fail "$1: the standalone exited with status $status"; }
    grep -q 'name="filterState" val="[^"]' "$settings" || fail "$1: the processor's state was not saved"
    grep -q "name=\"windowX\" val=\"$marker\"" "$settings" && fail "$1: the window position was not saved"
    grep -Eq 'deviceType=("|&quot;)JACK' "$settings" || { grep audioSetup "$settings"; fail "$1: the saved audio setup does not name JACK"; }
    echo "$1: exit 0, settings saved"
}

for round in 1 2; do
    for case in running stopped killed restarted rejoining quitting; do
        [ -n "$server" ] || start_server
        rm -f "$settings"
        set_setting 'audioSetup=<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="" audioDeviceRate="48000.0" audioDeviceBufferSize="512"/>' \
            "windowX=$marker"
        launch
        rejoined 30 || fail "$case: the standalone did not connect to the playback ports"
        case $case in
            running)
                source_up() {
                    timeout -k 1 30 jack_midiseq keys 4800000 4700000 60 10 >/dev/null 2>&1 &
                    keys=$!
                    for _ in $(seq 1 50); do timeout 5 jack_lsp 2>/dev/null | grep -qx keys:out && break; sleep 0.1; done
                }
                source_up
                timeout 5 jack_connect keys:out Selvane:midi_in || fail "running: keys:out would not connect to the standalone"
                for _ in $(seq 1 300); do grep -q 'keeps keys:out connected' "$app_log" && break; sleep 0.1; done
                timeout 5 jack_disconnect keys:out Selvane:midi_in || fail "running: keys:out would not disconnect"
                # The standalone decides a watch or two after the disconnection that it was the user's.
                for _ in $(seq 1 300); do grep -q 'forgets keys:out' "$app_log" && break; sleep 0.1; done
                grep -q 'forgets keys:out' "$app_log" || fail "running: the standalone did not see keys:out disconnected"
                kill "$keys" 2>/dev/null; wait "$keys" 2>/dev/null
                source_up
                sleep 1.5
                connections=$(timeout 5 jack_lsp -c keys:out 2>/dev/null | tr '\n' ' ')
                kill "$keys" 2>/dev/null; wait "$keys" 2>/dev/null
                case "$connections" in *Selvane:midi_in*) fail "running: the standalone connected again a source the user had disconnected ($connections)" ;; esac
                ;;
            stopped | killed)
                [ "$case" = killed ] && stop_server KILL || stop_server
                sleep 2
                kill -0 "$pid" 2>/dev/null || fail "$case: the standalone ended with the server"
                grep -q 'The JACK server went away' "$app_log" || fail "$case: the standalone did not notice the server going"
                ;;
            restarted)
                # A source that holds its port and stays silent (its one note is a minute and
                # a half away); its program ends by itself, whatever the test does (killed when
                # asked twice: its signal handler can hang closing its client).
                timeout -k 1 30 jack_midiseq keys 4800000 4700000 60 10 >/dev/null 2>&1 &
                keys=$!
                for _ in $(seq 1 50); do timeout 5 jack_lsp 2>/dev/null | grep -qx keys:out && break; sleep 0.1; done
                timeout 5 jack_connect keys:out Selvane:midi_in || fail "restarted: keys:out would not connect to the standalone"
                # The standalone looks at its connections four times a second; on a busy machine
                # its tick can come late, and the server stops only once it has seen the source.
                for _ in $(seq 1 300); do grep -q 'keeps keys:out connected' "$app_log" && break; sleep 0.1; done
                grep -q 'keeps keys:out connected' "$app_log" || {
                    # Seen once in many runs: what the server and the standalone say, for the next look.
                    echo "keys:out's connections: $(timeout 5 jack_lsp -c keys:out 2>&1 | tr '\n' ' ')"
                    tail -n 40 "$app_log"
                    fail "restarted: the standalone did not see keys:out connected to it"
                }
                stop_server
                kill "$keys" 2>/dev/null
                wait "$keys" 2>/dev/null
                sleep 1.5
                start_server 44100
                rejoined 5 || fail "restarted: the standalone did not rejoin the server within 5 seconds"
                ports=$(selvane_ports | sort | tr '\n' ' ')
                [ "$ports" = "Selvane:midi_in Selvane:out_1 Selvane:out_2 " ] || fail "restarted: the standalone's ports are $ports"
                timeout 60 "$probe" Selvane 57 30 keys:out \
                    || fail "restarted: the MIDI source connected before the restart did not play the standalone after it"
                ;;
            rejoining)
                stop_server
                sleep 1.5
                start_server
                ;;
            quitting)
                kill "$pid"
                stop_server
                ;;
        esac
        quit_and_check "$case (round $round)" $([ "$case" = quitting ] && echo told)
    done
done
rm -rf "$home"
echo "PASS"
