#!/usr/bin/env bash
# The Pattern page used as a user uses it, in the standalone under the current X display:
#   run 1 at 100 %: the empty state; choose "1 BAR", click eight cells in a rising line, click
#   PREVIEW LOOP, then CLEAR (its dialog, cancelled); quit by the close button. The saved state's
#   pattern holds 16 steps and the eight notes, and the sequencer plays them from that state, in
#   order, each within 20 cents (an offline render: Xvfb has no audio device).
#   run 2 at 150 %: the same notes come back; the CLEAR dialog; cleared.
# Screenshots of each step go to the folder given as the third argument.
# Usage: standalone_pattern.sh <standalone> <selvane_state_tool> [screenshot folder]
set -u
app="$1"
tool="$2"
shots="${3:-$(mktemp -d)}"
. "$(dirname "$0")/standalone_common.sh"
set_setting activePage=2

# Design coordinates of the Pattern page (1332 x 926 editor; the page is the workspace at 24, 110,
# 1284 x 688). Control row centres at y 210: PREVIEW LOOP x 176, the length box x 712. At one bar
# the grid's cells are 76.14 x 28.92 px from (80, 284) with the label column left of it; the
# bottom row is note 36, so note n sits in row 48 - n.
cell_x() { awk -v c="$1" 'BEGIN { printf "%.0f\n", 24 + 56 + 76.14 * c + 38 }'; }
cell_y() { awk -v n="$1" 'BEGIN { printf "%.0f\n", 110 + 174 + 28.92 * (48 - n) + 14 }'; }
controls_y=210
loop_x=176
length_x=712
clear_x=1252     # the header's CLEAR action (right-most, 96 px), y 132
clear_y=132
# The dialog stands over the editor, centred: its title, where a script sees it open and close, and
# its Clear button.
dialog_title="470 405 110 25"
dialog_clear_x=812
dialog_clear_y=497
# Part of the grid right of the length box's pop-up: its cells narrow and widen with the length.
grid_part="900 600 300 100"
# The inside of a cell, clear of its grid lines: cell_inner <step> <note>.
cell_inner() { look $(($(cell_x "$1") - 20)) $(($(cell_y "$2") - 6)) 40 12; }
# Waits (up to a minute) until a step's note shows: its cell looks other than the empty step 8 in
# its row. shows_note <step> <note>
shows_note() {
    local end=$((SECONDS + 60))
    while [ "$SECONDS" -lt "$end" ]; do
        [ "$(cell_inner "$1" "$2")" != "$(cell_inner 8 "$2")" ] && return 0
        sleep 0.2
    done
    fail "step $1's note $2 did not show on the grid"
}

# Run 1, 100 %.
start 1.0
shot pattern-100-empty
# The box's pop-up opens with its current item highlighted: a fresh state has 16 steps, so one
# step down is "2 BARS" and one back up "1 BAR".
# The grid takes the new length a moment after the menu closes: the cells are clicked once it has.
menu $length_x $controls_y
changes $grid_part menu_keys Down Return
shot pattern-100-two-bars
menu $length_x $controls_y
changes $grid_part menu_keys Up Return
for s in 0 1 2 3 4 5 6 7; do click "$(cell_x $s)" "$(cell_y $((36 + s)))"; done
click $loop_x $controls_y
shows_note 7 43
shot pattern-100-notes
# CLEAR once only: under load at 150 % its click was seen to open the dialog more than 15 s
# late, and a second click then closed it again, leaving the Clear click for the grid.
changes $dialog_title click $clear_x $clear_y
shot pattern-100-clear-dialog
changes $dialog_title keys Escape
quit

xml=$("$tool" xml "$settings") || fail "the saved state cannot be read"
python3 - "$xml" <<'PY' || fail "the saved pattern is not the one written"
import sys, xml.etree.ElementTree as ET
root = ET.fromstring(sys.argv[1])
pattern = root.find(".//PATTERN")
assert pattern is not None, "no PATTERN"
count = int(pattern.get("stepCount"))
steps = pattern.findall("STEP")
notes = {int(s.get("index")): int(s.get("note")) for s in steps if int(s.get("note", "-1")) >= 0}
print("stepCount", count, "notes", notes)
assert count == 16, count
assert len(steps) == 8, len(steps)
assert notes == {i: 36 + i for i in range(8)}, notes
PY
"$tool" sequence "$settings" 16 > "$shots/sequence.txt" || fail "the saved state does not play"
cat "$shots/sequence.txt"
python3 - "$shots/sequence.txt" <<'PY' || fail "the sequencer did not play the written notes in order"
import sys
lines = [l.split() for l in open(sys.argv[1]) if l.startswith("step")]
for k in range(8):
    step, note, pitch = int(lines[k][1]), int(lines[k][3]), lines[k][5]
    assert step == k and note == 36 + k, (k, note)
    assert pitch != "-" and abs(float(pitch) - (36 + k)) * 100 <= 20, (k, pitch)
for k in range(8, 16):
    assert int(lines[k][3]) == -1, (k, lines[k])
PY

# Run 2, 150 %: the notes come back; CLEAR asks, then clears.
start 1.5
# The page takes the saved notes a moment after it first paints, and CLEAR on a grid without
# notes clears at once, with no dialog to confirm.
shows_note 0 36
shot pattern-150-notes
changes $dialog_title click $clear_x $clear_y
shot pattern-150-clear-dialog
changes $dialog_title click $dialog_clear_x $dialog_clear_y
shot pattern-150-empty
quit
python3 - "$("$tool" xml "$settings")" <<'PY' || fail "clearing at 150 % did not reach the saved state"
import sys, xml.etree.ElementTree as ET
pattern = ET.fromstring(sys.argv[1]).find(".//PATTERN")
assert all(int(s.get("note", "-1")) < 0 for s in pattern.findall("STEP"))
PY

rm -rf "$home"
echo "a pattern written on the Pattern page was saved and plays back in order"
