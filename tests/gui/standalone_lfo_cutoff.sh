#!/usr/bin/env bash
# The main road of modulation, in the standalone as a user takes it:
#   run 1 at 100 %: on the Sound page CUTOFF is dragged down to about 800 Hz and LFO DEPTH up to
#   100 %; the footer's LFO 1 chip is dragged onto CUTOFF (its ring shows); the Matrix page then
#   lists LFO 1 -> CUTOFF. One drag on each further card (oscillator 1's SHAPE, sub LEVEL, noise
#   LEVEL, link DRIFT, the LFO preview across). Quit by the close button. The saved state must
#   hold the route in slot 2 (slot 1 keeps velocity -> amp) and every dragged value, and its
#   offline render of a held note must swing the spectral centroid at the LFO's rate, several
#   times more than the same state without the route.
#   run 2 at 150 %: the Sound and Matrix pages as saved, for review.
# Usage: standalone_lfo_cutoff.sh <standalone> <selvane_state_tool> [screenshot folder]
set -u
# At 150 % the window (2006 x 1423 with its frame) needs a display larger than 1920 x 1200.
[ -n "${SELVANE_OWN_DISPLAY:-}" ] || exec "$(dirname "$0")/own_display.sh" 2200x1600 "$0" "$@"
app="$1"
tool="$2"
shots="${3:-$(mktemp -d)}"
. "$(dirname "$0")/standalone_common.sh"
set_setting activePage=0

# Design coordinates (1332 x 926 editor; the Sound page is the workspace at 24, 110). Knob dials
# are the top 44 px of their 44 x 96 boxes. A knob moves its full travel over 250 px of drag.
cutoff_x=115; cutoff_y=708          # filter CUTOFF, at 20 kHz: 800 Hz is 0.534 of its log travel
depth_x=1181; depth_y=722           # LFO DEPTH
sub_level_x=1269; sub_level_y=260
noise_level_x=1204; noise_level_y=400
drift_x=535; drift_y=240
preview_x=1206; preview_y=611
osc_shape_x=305; osc_shape_y=418   # oscillator 1's SHAPE (DCW depth): harmonics for the filter to move
lfo_chip_x=610; lfo_chip_y=872      # the footer's first source chip
matrix_tab_x=492; matrix_tab_y=872
sound_tab_x=76; sound_tab_y=872

between() { holds "$2 <= $1 && $1 <= $3"; }
# A footer tab, once its page's header shows (selecting a page twice is the same as once, so a
# click a loaded machine dropped is made again): tab <x> <y>.
tab() { opens 24 110 1284 60 click "$1" "$2"; }

# Run 1, 100 %.
start 1.0
shot lfo-cutoff-100-before
# 20 kHz -> 800 Hz: 0.466 of the travel, 116.5 px down.
drag $cutoff_x $cutoff_y $cutoff_x $((cutoff_y + 117)) 20
drag $depth_x $depth_y $depth_x $((depth_y - 270)) 20
drops $lfo_chip_x $lfo_chip_y $cutoff_x $cutoff_y 16
shot lfo-cutoff-100-routed
# One drag on each further card; oscillator 1's SHAPE all the way up, so the filter has partials
# to move.
drag $osc_shape_x $osc_shape_y $osc_shape_x $((osc_shape_y - 270)) 20
drag $sub_level_x $sub_level_y $sub_level_x $((sub_level_y - 40))
drag $noise_level_x $noise_level_y $noise_level_x $((noise_level_y - 40))
drag $drift_x $drift_y $drift_x $((drift_y - 50))
drag $preview_x $preview_y $((preview_x + 24)) $preview_y
shot lfo-cutoff-100-cards
tab $matrix_tab_x $matrix_tab_y
shot lfo-cutoff-100-matrix
tab $sound_tab_x $sound_tab_y
quit

values mod1Source mod2Source mod2Target1Dest mod2Target1Depth filterCutoff lfo1Depth lfo1Rate osc1DcwDepth subLevel noiseLevel oscDrift
[ "$saved_mod1Source" = "1.0000" ] || fail "slot 1 lost its velocity source"
[ "$saved_mod2Source" = "5.0000" ] || fail "slot 2's source is not LFO 1"
[ "$saved_mod2Target1Dest" = "1.0000" ] || fail "slot 2's destination is not cutoff"
[ "$saved_mod2Target1Depth" = "0.3500" ] || fail "the new route's depth is not 0.35"
between "$saved_filterCutoff" 650 1000 || fail "CUTOFF was not dragged to about 800 Hz"
[ "$saved_lfo1Depth" = "1.0000" ] || fail "LFO DEPTH was not dragged to 100 %"
between "$saved_lfo1Rate" 1.05 20 || fail "the preview's drag across did not raise the LFO rate"
[ "$saved_osc1DcwDepth" = "1.0000" ] || fail "oscillator 1's SHAPE was not dragged to 100 %"
between "$saved_subLevel" -89.99 0 || fail "sub LEVEL did not move up"
between "$saved_noiseLevel" -89.99 0 || fail "noise LEVEL did not move up"
between "$saved_oscDrift" 0.01 1 || fail "DRIFT did not move up"

with=$("$tool" swing "$settings") || fail "the saved state does not render"
without=$("$tool" swing "$settings" mod2Source=0) || fail "the state without the route does not render"
echo "with the route: $with; without: $without (LFO rate $saved_lfo1Rate Hz)"
spread_with=${with#spread=}; spread_with=${spread_with%% *}; rate_with=${with##*rate=}
spread_without=${without#spread=}; spread_without=${spread_without%% *}
holds "$spread_with > 4 * ($spread_without > 1.0 ? $spread_without : 1.0)" || fail "the route does not move the spectrum"
holds "($rate_with - $saved_lfo1Rate) <= 0.15 * $saved_lfo1Rate && ($saved_lfo1Rate - $rate_with) <= 0.15 * $saved_lfo1Rate" \
    || fail "the centroid swings at $rate_with Hz, not at the LFO's $saved_lfo1Rate Hz"

# Run 2, 150 %: the saved sound and its route, for review.
start 1.5
shot lfo-cutoff-150-sound
tab $matrix_tab_x $matrix_tab_y
shot lfo-cutoff-150-matrix
tab $sound_tab_x $sound_tab_y
quit

rm -rf "$home"
echo "LFO 1 dragged onto CUTOFF made a route that the Matrix page lists and the render hears at the LFO's rate"
