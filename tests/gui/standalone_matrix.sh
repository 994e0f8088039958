#!/usr/bin/env bash
# The Matrix page used as a user uses it, in the standalone under the current X display:
#   run 1 at 100 %: clear slot 1 (the empty state), choose "LFO 1" in row 2's source menu and
#   "CUTOFF" in its destination dropdown (the row turns complete at 35 %), drag its depth bar,
#   give row 3 a source only (a partial route), quit by the close button; the state the
#   standalone saved must hold the route with the dragged depth.
#   run 2 at 150 %: the same routes come back; then both rows are cleared (the empty state).
# Screenshots of each step go to the folder given as the third argument.
# Usage: standalone_matrix.sh <standalone> <selvane_state_tool> [screenshot folder]
set -u
# The editor at 150 % (2006 x 1423 with JUCE's frame) does not fit a 1920 x 1200 screen: run on a
# display of our own that holds it whole.
[ -n "${SELVANE_OWN_DISPLAY:-}" ] || exec "$(dirname "$0")/own_display.sh" 2200x1600 "$0" "$@"
app="$1"
tool="$2"
shots="${3:-$(mktemp -d)}"
. "$(dirname "$0")/standalone_common.sh"
set_setting activePage=4

# Design coordinates of the Matrix page (1332 x 926 editor; the page is the workspace at 24, 110).
# Rows: left column x 24..660, row n (1..4) from y 110 + 82 + (n - 1) * 96, 88 high. Columns of a
# 636 px row: source chip centre 116, destination centre 224, depth bar 285..382, clear 598.
row_y() { echo $((110 + 82 + ($1 - 1) * 96 + 44)); }
source_x=$((24 + 116))
destination_x=$((24 + 224))
depth_left=$((24 + 285)); depth_right=$((24 + 382))
clear_x=$((24 + 598))
# Clears a row by its clear button and waits until the row shows it: clear_row <n>.
clear_row() { toggles 24 $(($(row_y "$1") - 44)) 636 88 $clear_x "$(row_y "$1")"; }


# Run 1, 100 %.
start 1.0
clear_row 1
shot matrix-100-empty
opens_menu $source_x "$(row_y 2)"
park
closes_menu Down Down Down Down Down Down Return   # OFF, Velocity, Key, Mod wheel, Aftertouch, LFO 1
shot matrix-100-partial
opens_menu $destination_x "$(row_y 2)"
closes_menu Down Return                      # the pop-up opens over the box, OFF under the pointer: CUTOFF
shot matrix-100-complete
# Drag the bar from its centre towards the right end: a larger positive depth.
centre=$(((depth_left + depth_right) / 2))
drag $centre "$(row_y 2)" $((depth_right - 12)) "$(row_y 2)" 4
opens_menu $source_x "$(row_y 3)"
park
closes_menu Down Down Return                 # Velocity: row 3 partial
shot matrix-100-complete-and-partial
quit

values mod2Source mod2Target1Dest mod2Target1Depth mod3Source mod1Source
source=$saved_mod2Source; dest=$saved_mod2Target1Dest; depth=$saved_mod2Target1Depth; source3=$saved_mod3Source; first=$saved_mod1Source
echo "saved: mod1Source=$first mod2Source=$source mod2Target1Dest=$dest mod2Target1Depth=$depth mod3Source=$source3"
[ "$first" = "0.0000" ] || fail "slot 1 was not cleared (mod1Source=$first)"
[ "$source" = "5.0000" ] || fail "row 2's source is not LFO 1 (mod2Source=$source)"
[ "$dest" = "1.0000" ] || fail "row 2's destination is not cutoff (mod2Target1Dest=$dest)"
holds "0.4 < $depth && $depth <= 1.0" || fail "the dragged depth was not saved (mod2Target1Depth=$depth)"
[ "$source3" = "1.0000" ] || fail "row 3's source is not velocity (mod3Source=$source3)"
"$tool" render "$settings" "$shots/route.wav" 48 0.5 || fail "the saved state does not render"

# Run 2, 150 %: the saved routes come back; then the page empties.
start 1.5
shot matrix-150-complete-and-partial
clear_row 2
clear_row 3
shot matrix-150-empty
quit
[ "$(value mod2Source)" = "0.0000" ] || fail "clearing row 2 at 150 % did not reach the saved state"

rm -rf "$home"
echo "a route made on the Matrix page was saved with its dragged depth"
