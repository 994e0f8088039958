#!/usr/bin/env bash
# The Sound page's switches used as a user uses them, in the standalone at 100 %: oscillator 1's
# SYNC, the drive's POST position, the LFO's RETRIG and the reese LOCK on the link card clicked,
# then quit by the close button. The state the standalone saved must hold all four. RETRIG is
# clicked first while the link's RESET is EACH (it is implied then, and the click does nothing),
# then once more after RESET is turned to FREE.
# Usage: standalone_sound_switches.sh <standalone> <selvane_state_tool> [screenshot folder]
set -u
[ -n "${SELVANE_OWN_DISPLAY:-}" ] || exec "$(dirname "$0")/own_display.sh" 2200x1600 "$0" "$@"
app="$1"
tool="$2"
shots="${3:-$(mktemp -d)}"
. "$(dirname "$0")/standalone_common.sh"
set_setting activePage=0

# Design coordinates (1332 x 926 editor; the Sound page is the workspace at 24, 110, its cards
# below a 52 px header): oscillator 1's card at 24, 162 with SYNC at 16, 198 (84 x 24); the link
# card at 456, 162 with LOCK in its third row (76 x 22 from 107, 248); the drive card at 888, 486
# with PRE | POST at 16, 191 (76 x 20); the LFO card at 1104, 486 with RETRIG at 16, 191 (96 x 20);
# the link card's RESET knob at 622, 237.
start 1.0
click 82 372     # osc 1 SYNC
click 961 687    # drive POST
click 601 421    # reese LOCK
click 1168 687   # LFO RETRIG at RESET EACH: implied, the click changes nothing
drag 622 237 622 337   # link RESET down to FREE
click 1168 687   # LFO RETRIG, now the user's switch
park
shot sound-100-switches
quit

values syncOsc1 drivePosition lfo1Retrig reeseLock phaseMode
holds "$saved_phaseMode == 0" || fail "RESET was not turned to FREE ($saved_phaseMode)"
for id in syncOsc1 drivePosition lfo1Retrig reeseLock; do
    name="saved_$id"
    holds "${!name} == 1" || fail "$id was not switched by its control (${!name})"
done
rm -rf "$home"
echo "SYNC, POST, RETRIG and LOCK reached the saved state"
