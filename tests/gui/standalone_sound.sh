#!/usr/bin/env bash
# The Sound page used as a user uses it, in the standalone on an X display of its own:
#   run 1 at 100 %: a screenshot of the page; the footer's LFO 1 chip dragged onto oscillator 1's
#   SHAPE knob routes LFO 1 to the osc 1 DCW (slot 2, as slot 1 keeps velocity -> amp), the drop
#   menu awaited and closed with Escape; quit by the close button. The saved state must hold the route, and
#   its offline render (LFO depth 1, a held note) must move the spectrum at the LFO rate where the
#   same state without the route stays steady.
#   run 2 at 150 %: screenshots with oscillator 2 free, then following oscillator 1.
# Usage: standalone_sound.sh <standalone> <selvane_state_tool> [screenshot folder]
set -u
# The editor at 150 % does not fit a 1920 x 1200 screen: run on a display of our own that holds it.
[ -n "${SELVANE_OWN_DISPLAY:-}" ] || exec "$(dirname "$0")/own_display.sh" 2200x1600 "$0" "$@"
app="$1"
tool="$2"
shots="${3:-$(mktemp -d)}"
. "$(dirname "$0")/standalone_common.sh"
set_setting activePage=0

# Design coordinates (1332 x 926 editor; the Sound page is the workspace at 24, 110, its cards
# below a 52 px header). Oscillator 1's card at 24, 162; its SHAPE knob's centre at 281, 256 in
# the card; oscillator 2's relation choice ends at 184 in its card's header row. The footer's LFO 1 chip is the first of its chip strip, at 574 + a little, y 872.
shape_x=$((24 + 281)); shape_y=$((162 + 256))
lfo_x=$((24 + 550 + 30)); lfo_y=872
relation_x=$((24 + 648 + 184 - 36)); relation_y=$((162 + 8 + 4 + 11))

# Run 1, 100 %.
start 1.0
shot sound-100
move $lfo_x $lfo_y; xdotool mousedown 1; sleep 0.3
steps=12
for i in $(seq 1 $steps); do
    move "$(calc "$lfo_x + ($shape_x - $lfo_x) * $i / $steps")" "$(calc "$lfo_y + ($shape_y - $lfo_y) * $i / $steps")"
done
shot sound-100-dragging-lfo
xdotool mouseup 1
await_menu                                   # the knob's menu opens once the route is made
shot sound-100-dropped
menu_keys Escape
quit

values mod2Source mod2Target1Dest mod2Target1Depth mod1Source
source=$saved_mod2Source; dest=$saved_mod2Target1Dest; depth=$saved_mod2Target1Depth; first=$saved_mod1Source
echo "saved: mod1Source=$first mod2Source=$source mod2Target1Dest=$dest mod2Target1Depth=$depth"
[ "$first" = "1.0000" ] || fail "slot 1 lost its velocity source (mod1Source=$first)"
[ "$source" = "5.0000" ] || fail "slot 2's source is not LFO 1 (mod2Source=$source)"
[ "$dest" = "4.0000" ] || fail "slot 2's destination is not osc 1 DCW (mod2Target1Dest=$dest)"
[ "$depth" = "0.3500" ] || fail "the new route's depth is not 0.35 (mod2Target1Depth=$depth)"
with=$("$tool" spread "$settings" lfo1Depth=1) || fail "the saved state does not render"
without=$("$tool" spread "$settings" lfo1Depth=1 mod2Source=0) || fail "the state without the route does not render"
echo "centroid spread with the route: $with Hz, without: $without Hz"
holds "$with > 4 * ($without > 1.0 ? $without : 1.0)" || fail "the LFO route does not move the spectrum"

# Run 2, 150 %: oscillator 2 free, then following.
start 1.5
shot sound-150
opens_menu $relation_x $relation_y
park
closes_menu Down Down Return                 # FREE, EDIT, FOLLOW
shot sound-150-following
# At 150 % the window is wider than the test screen and its close button lies off it.
stop

rm -rf "$home"
echo "the LFO 1 chip dropped on oscillator 1's SHAPE knob made a route that is heard"
