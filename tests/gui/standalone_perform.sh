#!/usr/bin/env bash
# The Perform page used as a user uses it, in the standalone under the current X display:
#   run 1 at 100 %: the predicted voice scope; macro 1's ring dragged up 105 px (0 -> 0.5); EDIT
#   TARGETS; in row 1 the clear button, then CUTOFF picked for target 1 and the name "WOBBLE"
#   typed with Return; quit by the close button. The saved state holds macro 1 at 0.5 routed to
#   cutoff at depth 0.5 with every other target off, and the name with that first target in its
#   MACROS table.
#   run 2 at 150 %: the same macro comes back; the scope view and the target editor.
# Screenshots of each step go to the folder given as the third argument. (The live scope needs
# audio, which Xvfb has not: the editor tests check it in-process.)
# Usage: standalone_perform.sh <standalone> <selvane_state_tool> [screenshot folder]
set -u
# The editor at 150 % (2006 x 1423 with JUCE's frame) does not fit a 1920 x 1200 screen: run on a
# display of our own that holds it whole.
[ -n "${SELVANE_OWN_DISPLAY:-}" ] || exec "$(dirname "$0")/own_display.sh" 2200x1600 "$0" "$@"
app="$1"
tool="$2"
shots="${3:-$(mktemp -d)}"
. "$(dirname "$0")/standalone_common.sh"
set_setting activePage=1

# Design coordinates of the Perform page (1332 x 926 editor; the page is the workspace at 24, 110,
# 1284 x 688). Header actions (y 132): EDIT TARGETS x 1156, RESET x 1260. With the scope shown the
# cards fill y 605..798 and macro 1's ring is centred at (96, 714). With the target editor shown,
# row 1 (macro 1) spans y 599..645: name field x 176, target 1's button (361, 618), clear x 1270.
edit_x=1156; header_y=132
ring_x=96; ring_y=714
row1_name_x=176; row1_y=622
target1_x=361; target1_y=618
clear_x=1270

# Run 1, 100 %.
start 1.0
shot perform-100-scope
# Macro 1's ring: up 105 px in small steps, one pixel per step at the end.
move $ring_x $ring_y; xdotool mousedown 1; sleep 0.2
for dy in 10 30 50 70 90 100 104 105; do move $ring_x $((ring_y - dy)); done
xdotool mouseup 1; sleep 0.5
shot perform-100-ring
# The target editor takes the scope's place: wait for it before clicking in its rows.
opens 30 580 400 80 click $edit_x $header_y
toggles 30 599 1270 46 $clear_x $row1_y
opens_menu $target1_x $target1_y
park
shot perform-100-target-menu                 # destinations by card and caption ("FILTER · CUTOFF")
closes_menu Down Down Return                 # "(unassigned)", then the first destination: cutoff
# The name field takes keys once its editor is up.
toggles $((row1_name_x - 40)) 605 80 34 $row1_name_x $row1_y
keys ctrl+a
xdotool type --window "$wid" --delay 80 "WOBBLE"; sleep 0.3
keys Return
shot perform-100-edit-targets
quit

values macro1Value $(for t in 1 2 3 4 5 6 7 8; do echo macro1Target${t}Dest macro1Target${t}Depth; done)
holds "$saved_macro1Value - 0.5 < 0.01 && 0.5 - $saved_macro1Value < 0.01" || fail "macro 1's dragged value was not saved ($saved_macro1Value)"
[ "$saved_macro1Target1Dest" = "1.0000" ] || fail "target 1 is not cutoff (macro1Target1Dest=$saved_macro1Target1Dest)"
[ "$saved_macro1Target1Depth" = "0.5000" ] || fail "target 1's depth is not 0.5 (macro1Target1Depth=$saved_macro1Target1Depth)"
for t in 2 3 4 5 6 7 8; do
    dest="saved_macro1Target${t}Dest"; depth="saved_macro1Target${t}Depth"
    [ "${!dest}" = "0.0000" ] || fail "target $t still routes (macro1Target${t}Dest=${!dest})"
    [ "${!depth}" = "0.0000" ] || fail "target $t keeps a depth (macro1Target${t}Depth=${!depth})"
done
xml=$("$tool" xml "$settings") || fail "the saved state does not decode"
echo "$xml" | grep -o '<PARAM id="macro1Target1Dest"[^>]*>' | head -n 1
echo "$xml" | python3 -c '
import sys, xml.etree.ElementTree as ET
root = ET.fromstring(sys.stdin.read())
macros = root.find(".//MACROS")
first = next((m for m in (macros if macros is not None else []) if m.get("index") == "0"), None)
print("MACROS index 0:", None if first is None else dict(first.attrib))
if first is None or first.get("name") != "WOBBLE":
    sys.exit(1)
# The table repeats the first target as the page left it, not the macro as it was before.
sys.exit(0 if first.get("dest") == "filterCutoff" and abs(float(first.get("depth", "nan")) - 0.5) < 1e-4 else 2)
' || fail "the saved MACROS table does not hold the name WOBBLE with target 1 (cutoff at 0.5)"

# Run 2, 150 %: the macro comes back; both views.
start 1.5
shot perform-150-scope
opens 30 580 400 80 click $edit_x $header_y
shot perform-150-edit-targets
quit

rm -rf "$home"
echo "a macro played, renamed and assigned on the Perform page was saved"
