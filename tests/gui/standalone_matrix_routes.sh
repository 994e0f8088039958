#!/usr/bin/env bash
# Every route a drop makes is on the Matrix page, in the standalone as a user takes it:
#   run 1 at 100 %, dark: the footer's LFO 1 chip dropped on CUTOFF, RESO and DRIFT (each drop's
#   menu closed with Escape). LFO 1 takes slot 2 (slot 1 keeps velocity -> amp) and routes the
#   three there. On the Matrix page the header counts four routes; "Reveal in matrix" on DRIFT
#   selects slot 2's target 3 in the inspector, whose depth is dragged left of centre there; RESO's
#   target is cleared there. A fourth drop on CUTOFF is refused (already routed). Quit by the close
#   button: the saved state must hold cutoff and drift, drift's depth negative, and no resonance.
#   run 2 at 150 %, light: the Matrix page as saved, slot 2 selected, for review.
# Usage: standalone_matrix_routes.sh <standalone> <selvane_state_tool> [screenshot folder]
set -u
[ -n "${SELVANE_OWN_DISPLAY:-}" ] || exec "$(dirname "$0")/own_display.sh" 2200x1600 "$0" "$@"
app="$1"
tool="$2"
shots="${3:-$(mktemp -d)}"
. "$(dirname "$0")/standalone_common.sh"
set_setting activePage=0 themeName=dark appearanceMode=dark

# Design coordinates (1332 x 926 editor; the workspace at 24, 110).
cutoff_x=115; cutoff_y=708
reso_x=165; reso_y=708
drift_x=557; drift_y=244
lfo_chip_x=610; lfo_chip_y=872; lfo_x0=$lfo_chip_x
matrix_tab_x=492; matrix_tab_y=872
sound_tab_x=76; sound_tab_y=872
# The Matrix page's inspector below the rows: target line t (1..4) of the left column centred at
# y 644 + (t - 1) * 41; in a line the depth track runs 262..568 and the clear button sits at 640.
line_y() { echo $((644 + ($1 - 1) * 41)); }
track_centre=415; clear_x=640
row2_x=400; row2_y=$((110 + 82 + 96 + 20))

# Opens a knob's menu and picks "Reveal in matrix", its last item; waits until the Matrix page's
# header shows, before anything is done on that page.
reveal() { changes 24 110 1284 60 reveal_item "$1" "$2"; }
reveal_item() { pops "$1" "$2" 3; menu_keys Up Return; }
# The band above the footer where toasts show.
toast_band="24 798 1284 36"

# Run 1, 100 %, dark.
start 1.0
drops $lfo_chip_x $lfo_chip_y $cutoff_x $cutoff_y 16
drops $lfo_chip_x $lfo_chip_y $reso_x $reso_y 16
drops $lfo_chip_x $lfo_chip_y $drift_x $drift_y 16
shot routes-100-dark-sound
# Dropped again on CUTOFF: the knob does not look ready while the chip is over it (the chip's
# picture trails the pointer, clear of the knob), and the drop is refused with a toast saying why.
move $lfo_chip_x $lfo_chip_y; xdotool mousedown 1; sleep 0.2
for i in $(seq 1 12); do move "$(calc "$lfo_x0 + ($cutoff_x - $lfo_x0) * $i / 12")" "$(calc "$lfo_chip_y + ($cutoff_y - $lfo_chip_y) * $i / 12")"; done
shot routes-100-dark-dragging-onto-routed
changes $toast_band xdotool mouseup 1
shot routes-100-dark-refused
reveal $drift_x $drift_y
shot routes-100-dark-matrix
# On the page: drift's depth dragged left of centre, then resonance's target cleared.
drag $track_centre "$(line_y 3)" $((track_centre - 100)) "$(line_y 3)"
toggles 262 $(($(line_y 2) - 15)) 400 30 $clear_x "$(line_y 2)"
shot routes-100-dark-edited
opens 24 110 1284 60 click $sound_tab_x $sound_tab_y
quit

values mod2Source mod2Target1Dest mod2Target1Depth mod2Target2Dest mod2Target2Depth mod2Target3Dest mod2Target3Depth mod2Target4Dest
echo "saved: slot 2 source $saved_mod2Source: $saved_mod2Target1Dest@$saved_mod2Target1Depth $saved_mod2Target2Dest@$saved_mod2Target2Depth $saved_mod2Target3Dest@$saved_mod2Target3Depth $saved_mod2Target4Dest"
[ "$saved_mod2Source" = "5.0000" ] || fail "slot 2's source is not LFO 1"
[ "$saved_mod2Target1Dest" = "1.0000" ] || fail "target 1 is not cutoff"
[ "$saved_mod2Target1Depth" = "0.3500" ] || fail "cutoff's depth changed"
[ "$saved_mod2Target2Dest" = "0.0000" ] || fail "resonance's target was not cleared on the Matrix page"
[ "$saved_mod2Target2Depth" = "0.0000" ] || fail "resonance's depth was not cleared on the Matrix page"
[ "$saved_mod2Target3Dest" = "16.0000" ] || fail "target 3 is not drift"
holds "$saved_mod2Target3Depth < -0.3" || fail "drift's depth dragged left of centre was not stored negative ($saved_mod2Target3Depth)"
[ "$saved_mod2Target4Dest" = "0.0000" ] || fail "a fourth target appeared"

# Run 2, 150 %, light: the Matrix page as saved.
set_setting activePage=4 themeName=dark appearanceMode=light
start 1.5
click $row2_x $row2_y
shot routes-150-light-matrix
stop

# Run 3, 100 %, light: routing mode from the LFO 1 chip's menu says how to leave it.
set_setting activePage=0
start 1.0
menu $lfo_chip_x $lfo_chip_y
menu_keys Down Return                             # "Routing mode - click destinations to set depth"
shot routes-100-light-routing-mode
keys Escape
shot routes-100-light-routing-mode-left
quit
[ "$(value mod2Target3Dest)" = "16.0000" ] || fail "routing mode changed a route without a drag"

# Run 4, 150 %, dark: the Matrix page as saved.
set_setting activePage=4 themeName=dark appearanceMode=dark
start 1.5
click $row2_x $row2_y
shot routes-150-dark-matrix
stop

rm -rf "$home"
echo "three routes dropped from LFO 1 were on the Matrix page, edited and cleared there"
