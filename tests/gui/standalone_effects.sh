#!/usr/bin/env bash
# The Effects page used as a user uses it, in the standalone under the current X display:
#   run 1 at 100 %: mod FX, delay and reverb switched on by their chips (multiband drive, post EQ
#   and bit crush stay bypassed, the limiter on), delay MODE set to ping-pong, one knob dragged up
#   on each of the seven cards, bypassed or not; quit by the close button. The state the
#   standalone saved must hold every one of those edits.
#   run 2 at 150 %: the same page comes back as it was left.
# Screenshots of each run go to the folder given as the third argument.
# Usage: standalone_effects.sh <standalone> <selvane_state_tool> [screenshot folder]
set -u
# The editor at 150 % does not fit a 1920 x 1200 screen: run on a display of our own that holds it.
[ -n "${SELVANE_OWN_DISPLAY:-}" ] || exec "$(dirname "$0")/own_display.sh" 2200x1600 "$0" "$@"
app="$1"
tool="$2"
shots="${3:-$(mktemp -d)}"
. "$(dirname "$0")/standalone_common.sh"
set_setting activePage=3

# Design coordinates (1332 x 926 editor; the Effects page is the workspace at 24, 110, 1284 wide).
# The racks' card areas are 1252 px wide from x 16 of the page: the 196 px feedback card and three
# voice cards of 336 px from page y 86 (voice 0 is the multiband drive), and four master cards of
# 301 px from page y 388, all 248 high, 16 px apart.
page_x=24; page_y=110
voice_w=336; master_w=301; feedback_w=196
card_x() { # <rack: voice|master> <index>
    if [ "$1" = voice ]; then echo $((page_x + 16 + feedback_w + 16 + $2 * (voice_w + 16))); else echo $((page_x + 16 + $2 * (master_w + 16))); fi
}
card_y() { if [ "$1" = voice ]; then echo $((page_y + 86)); else echo $((page_y + 388)); fi; }
card_w() { if [ "$1" = voice ]; then echo $voice_w; else echo $master_w; fi; }
# The enable chip: 22 px at the right end of the header row (20 px in from the card's right edge).
chip_xy() { echo "$(($(card_x "$1" "$2") + $(card_w "$1") - 20 - 11)) $(($(card_y "$1") + 8 + 4 + 11))"; }
# The first knob's centre: the knob band (band px) centred in the inner area (16 px margins); the
# row starts 132 px down the card after a choice row, 54 px without one.
knob_xy() { # <rack> <index> <band> <top>
    local inner=$(($(card_w "$1") - 32))
    echo "$(($(card_x "$1" "$2") + 16 + (inner - $3) / 2 + 22)) $(($(card_y "$1") + $4 + 48))"
}

# Clicks a card's enable chip and waits until the chip shows its new state (a card switched on
# repaints, which a later step must not take for its own effect): chip <rack> <index>.
chip() {
    local x y
    read -r x y < <(chip_xy "$1" "$2")
    toggles $((x - 11)) $((y - 11)) 22 22 "$x" "$y"
}
# Press at a design point and move up in steps with the button held.
drag_up() { drag "$1" "$2" "$1" $(($2 - $3)) 5; } # <x> <y> <pixels>

# Run 1, 100 %.
start 1.0
shot effects-100-defaults
chip voice 1     # mod FX on
chip master 0    # delay on
chip master 1    # reverb on
# Delay MODE: the compact box under its label, 76..120 down the card; the pop-up opens over it
# with STEREO under the pointer.
opens_menu $(($(card_x master 0) + 60)) $(($(card_y master) + 98))
closes_menu Down Return
drag_up $(knob_xy voice 0 304 132) 30     # multiband LOW (bypassed)
drag_up $(knob_xy voice 1 200 132) 30     # mod FX RATE
drag_up $(knob_xy voice 2 148 54) 30      # post EQ TILT (bypassed)
drag_up $((page_x + 16 + 16 + (feedback_w - 32 - 96) / 2 + 22)) $((page_y + 86 + 132 + 48)) 30 # feedback AMOUNT
# MONO LOW: the first of the two 120 px chips centred 28 px above the post EQ card's bottom.
mono_x=$(($(card_x voice 2) + 16 + (voice_w - 32 - 248) / 2 + 60)); mono_y=$(($(card_y voice) + 248 - 16 - 12 - 12))
toggles $((mono_x - 60)) $((mono_y - 12)) 120 24 $mono_x $mono_y
drag_up $(knob_xy master 0 200 132) 30    # delay TIME
drag_up $(knob_xy master 1 252 54) 30     # reverb PRE
drag_up $(knob_xy master 2 200 132) 30    # bit crush BITS (bypassed)
drag_up $(knob_xy master 3 96 132) 30     # limiter CEIL
move 4 4
shot effects-100-some-bypassed
quit

values modFxEnable delayEnable reverbEnable mbdEnable postEqEnable crushEnable limiterEnable delayPingPong \
    mbdLowAmount modFxRate postEqTilt delayTimeMs reverbPredelayMs crushBits limiterCeilingDb feedbackAmount monoLowEnabled
check() { # <id> <condition on v, in awk> <what>
    local name="saved_$1"
    awk -v v="${!name}" "BEGIN { exit !($2) }" || fail "$3 ($1=${!name})"
}
check modFxEnable "v == 1" "the mod FX chip did not switch it on"
check delayEnable "v == 1" "the delay chip did not switch it on"
check reverbEnable "v == 1" "the reverb chip did not switch it on"
check mbdEnable "v == 0" "multiband drive should stay bypassed"
check postEqEnable "v == 0" "post EQ should stay bypassed"
check crushEnable "v == 0" "bit crush should stay bypassed"
check limiterEnable "v == 1" "the limiter should stay on"
check delayPingPong "v == 1" "the delay MODE choice did not pick ping-pong"
check mbdLowAmount "v > 0.5" "the multiband LOW drag (on a bypassed card) did not move it"
check modFxRate "v > 0.65" "the mod FX RATE drag did not move it"
check postEqTilt "v > 0.5" "the post EQ TILT drag (on a bypassed card) did not move it"
check delayTimeMs "v > 260" "the delay TIME drag did not move it"
check reverbPredelayMs "v > 12" "the reverb PRE drag did not move it"
check crushBits "v > 12.2" "the bit crush BITS drag (on a bypassed card) did not move it"
check limiterCeilingDb "v > -0.29" "the limiter CEIL drag did not move it"
check feedbackAmount "v > 0.05" "the feedback AMOUNT drag did not move it"
check monoLowEnabled "v == 0" "the MONO LOW chip did not switch it off"

# Run 2, 150 %: the page comes back as it was left.
start 1.5
move 4 4
shot effects-150-some-bypassed
quit

rm -rf "$home"
echo "the Effects page's chips, choice and one knob per card reached the saved state"
