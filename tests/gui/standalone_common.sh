# Sourced by the standalone scripts: start the standalone from a scratch HOME, find its window,
# drive it in design coordinates, take screenshots and quit. The caller sets before sourcing:
#   app     the standalone executable
#   shots   the folder for screenshots (may be empty when the script takes none)
#   app_log where the standalone's output goes (optional; by default nowhere)
# and gets: home, settings (the settings file the standalone reads and writes), pid, wid, and the
# functions below. Needs xdotool, ImageMagick's import, awk and perl. The helpers run hundreds of times
# per script: they start no interpreter slower than awk or perl (on a busy machine python3 takes
# seconds just to start).
. "$(dirname "${BASH_SOURCE[0]}")/stuck.sh"
home=$(mktemp -d)
settings="$home/.config/Selvane/Selvane.settings"
mkdir -p "$(dirname "$settings")"
[ -n "${shots:-}" ] && mkdir -p "$shots"
pid=""
wid=""

# A failing step leaves the screen as it was (failed.png beside the screenshots) for a look later.
fail() {
    echo "FAIL: $*"
    [ -n "$wid" ] && echo "window $(xdotool getwindowgeometry "$wid" 2>&1 | tr '\n' ' '); pointer $(xdotool getmouselocation 2>&1)"
    [ -n "${shots:-}" ] && [ -n "${DISPLAY:-}" ] && timeout 30 import -window root "$shots/failed.png" 2>/dev/null
    ends_by_sigterm; rm -rf "$home"; exit 1
}
# Stopped from outside (a test timeout, the display wrapper): still end the standalone by SIGTERM.
trap 'fail "stopped by a signal"' TERM INT

# Sets string values of the settings file: set_setting name=value...
set_setting() {
    perl -e '
        my $path = shift;
        my $xml = "";
        if (open my $in, "<", $path) { local $/; $xml = <$in>; close $in; }
        $xml = qq{<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES/>\n} unless $xml =~ /<PROPERTIES\b/;
        $xml =~ s{<PROPERTIES\s*/>}{<PROPERTIES>\n</PROPERTIES>};
        for my $pair (@ARGV) {
            my ($key, $val) = split /=/, $pair, 2;
            for ($val) { s/&/&amp;/g; s/</&lt;/g; s/>/&gt;/g; s/"/&quot;/g; }
            $xml =~ s{</PROPERTIES>}{  <VALUE name="$key" val="$val"/>\n</PROPERTIES>}
                unless $xml =~ s{(<VALUE\s+name="\Q$key\E"\s+val=")[^"]*(")}{$1$val$2};
        }
        open my $out, ">", "$path.new" or die "cannot write $path.new\n";
        print $out $xml;
        close $out or die "cannot write $path.new\n";
        rename "$path.new", $path or die "cannot rename $path.new\n";
    ' "$settings" "$@" || fail "cannot write $settings"
}

# Arithmetic on decimals: calc <awk expression> prints its value; holds <awk condition> succeeds
# when it is true.
calc() { awk "BEGIN { print $* }"; }
holds() { awk "BEGIN { exit !($*) }"; }

# Starts the standalone and waits (up to a minute: a loaded machine is slow) for its window.
launch() {
    HOME="$home" "$app" >"${app_log:-/dev/null}" 2>&1 &
    pid=$!
    wid=""
    for _ in $(seq 1 300); do
        kill -0 "$pid" 2>/dev/null || fail "the standalone exited early"
        wid=$(xdotool search --onlyvisible --name '^Selvane$' 2>/dev/null | tail -n 1)
        # The first window can be replaced a moment later, as the editor takes its size: a window
        # counts once it is still there a second after it was found.
        if [ -n "$wid" ]; then
            sleep 1
            xdotool getwindowgeometry "$wid" >/dev/null 2>&1 && break
            wid=""
        fi
        sleep 0.2
    done
    [ -n "$wid" ] || fail "no window titled Selvane"
}

# Looks the window up again when it is gone: applying a stored scale can replace the first window.
refind() {
    xdotool getwindowgeometry "$wid" >/dev/null 2>&1 && return 0
    wid=$(xdotool search --onlyvisible --name '^Selvane$' 2>/dev/null | tail -n 1)
}

# Starts the standalone at a display scale and waits until its window has the editor's size:
# start <scale>. Sets border, top (the editor's origin inside the window) and scale.
start() {
    scale=$1
    set_setting "displayScale=$scale"
    launch
    read -r want_w want_h < <(awk -v s="$scale" 'BEGIN { printf "%.0f %.0f\n", 1332 * s, 926 * s }')
    # Applying a stored scale can replace the first window with a new one: look the window up
    # again until the newest one has the size (up to 30 s on a loaded machine).
    local found geometry
    WIDTH=""; HEIGHT=""
    for _ in $(seq 1 150); do
        kill -0 "$pid" 2>/dev/null || fail "the standalone exited early"
        found=$(xdotool search --onlyvisible --name '^Selvane$' 2>/dev/null | tail -n 1)
        if [ -n "$found" ] && geometry=$(xdotool getwindowgeometry --shell "$found" 2>/dev/null); then
            wid=$found
            eval "$(grep -E '^(WIDTH|HEIGHT)=' <<< "$geometry")"
            [ $((WIDTH - want_w)) -ge 0 ] && [ $((WIDTH - want_w)) -lt 64 ] && [ $((HEIGHT - want_h)) -ge 0 ] && break
        fi
        sleep 0.2
    done
    [ -n "$WIDTH" ] || fail "no visible window titled Selvane at $scale"
    # JUCE's frame: equal borders left, right and below, the title bar above.
    border=$(((WIDTH - want_w) / 2)); top=$((HEIGHT - want_h - border))
    echo "window ${WIDTH}x${HEIGHT} at ${scale}: content origin ${border},${top}"
    xdotool windowactivate --sync "$wid" 2>/dev/null; xdotool windowfocus --sync "$wid" 2>/dev/null
    # A window of the right size can still be blank on a loaded machine: input sent before the
    # editor's first paint may land before its components are there.
    painted 1270 856 32 32 # the footer's help button, on every page
    echo "window placed: $(xdotool getwindowgeometry "$wid" 2>&1 | tr "\n" " ")"
    sleep 1.5
}

# A window region's pixels as 8-bit RGB bytes, and their standard deviation (0 to 1): region_rgb
# and region_spread <x> <y> <w> <h>, in window pixels. Read by selvane_window_look when the test
# names it (SELVANE_WINDOW_LOOK), else by ImageMagick's import, which gives the same bytes and
# figure at some 0.35 core-seconds a read.
region_rgb() {
    if [ -x "${SELVANE_WINDOW_LOOK:-}" ]; then
        timeout 60 "$SELVANE_WINDOW_LOOK" "$wid" "$1" "$2" "$3" "$4" rgb 2>/dev/null
    else
        timeout 60 import -window "$wid" -crop "${3}x${4}+${1}+${2}" -depth 8 rgb:- 2>/dev/null
    fi
}
region_spread() {
    if [ -x "${SELVANE_WINDOW_LOOK:-}" ]; then
        timeout 60 "$SELVANE_WINDOW_LOOK" "$wid" "$1" "$2" "$3" "$4" spread
    else
        timeout 60 import -window "$wid" -crop "${3}x${4}+${1}+${2}" +repage -format '%[fx:standard_deviation]' info:
    fi
}

# Waits (up to 30 s) until a design region shows more than one flat colour: the editor has painted
# it. painted <x> <y> <w> <h>
painted() {
    local x y w h _
    read -r x y < <(px "$1" "$2")
    read -r w h < <(awk -v s="$scale" -v w="$3" -v h="$4" 'BEGIN { printf "%.0f %.0f\n", w * s, h * s }')
    for _ in $(seq 1 150); do
        holds "$(region_spread "$x" "$y" "$w" "$h" 2>/dev/null || echo 0) > 0.01" && return 0
        sleep 0.2
    done
    fail "the editor did not paint $*"
}

# Screen point of a design coordinate.
px() { awk -v b="$border" -v t="$top" -v s="$scale" -v x="$1" -v y="$2" 'BEGIN { printf "%.0f %.0f\n", b + x * s, t + y * s }'; }
move() { read -r x y < <(px "$1" "$2"); xdotool mousemove --window "$wid" "$x" "$y"; sleep 0.2; }
click() { move "$1" "$2"; xdotool click 1; sleep 0.6; }
# Press at one design point, move in small steps to another (`move` waits 0.2 s; a drag's steps
# go faster), release: drag <x0> <y0> <x1> <y1> [steps].
drag() {
    local steps=${5:-12} x y
    move "$1" "$2"; xdotool mousedown 1; sleep 0.2
    while read -r x y; do
        xdotool mousemove --window "$wid" "$x" "$y"; sleep 0.05
    done < <(awk -v b="$border" -v t="$top" -v s="$scale" -v x0="$1" -v y0="$2" -v x1="$3" -v y1="$4" -v n="$steps" \
        'BEGIN { for (i = 1; i <= n; i++) printf "%.0f %.0f\n", b + (x0 + (x1 - x0) * i / n) * s, t + (y0 + (y1 - y0) * i / n) * s }')
    sleep 0.2; xdotool mouseup 1; sleep 0.6
}
# Drags a modulation source's chip onto a control, which opens the control's menu once the route
# is made, waits for that menu and closes it with Escape: drops <x0> <y0> <x1> <y1> [steps]. On a
# loaded machine the menu can take seconds to open, and an Escape sent before it is lost while the
# menu then stays open over the next click. A drag whose release the toolkit read before its
# last moves (a stalled message thread sees the button already up) drops nothing: when no menu has
# come 15 s later and the control, seen with the pointer away, looks as it did before (a made
# route rings it), the drag is made once more.
drops() {
    local control="$(($3 > 40 ? $3 - 40 : 0)) $(($4 > 40 ? $4 - 40 : 0)) 80 80" before _
    park
    before=$(steady_look $control)
    drag "$@"
    for _ in $(seq 1 75); do [ "$(popups)" -gt 0 ] && break; sleep 0.2; done
    if [ "$(popups)" -eq 0 ]; then
        park
        if [ "$(steady_look $control)" = "$before" ]; then
            echo "nothing dropped on $3 $4 15 s after the drag: once more"
            drag "$@"
        fi
    fi
    await_menu
    menu_keys Escape
}
# Keys to an open pop-up menu. JUCE highlights the item under the pointer: `park` moves it off a
# menu that opened over it, so that the arrow keys start from the top.
park() { move 4 4; sleep 0.3; }
keys() { for k in "$@"; do xdotool key --window "$wid" "$k"; sleep 0.12; done; sleep 0.4; }
# Pop-up menus that open in a window of their own (a combo box's, the header's): the standalone's
# visible windows other than the main one. Menus that open inside the editor, to follow its
# display scale, are not windows: a script waits for those with `changes`.
popups() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -cvx "$wid"; }
# Waits until a pop-up menu is on screen (up to 30 s: on a loaded machine it can take seconds to
# open). Keys sent before it is up would go to the editor.
await_menu() {
    local _
    for _ in $(seq 1 150); do [ "$(popups)" -gt 0 ] && return 0; sleep 0.2; done
    echo "the standalone's windows: $(xdotool search --pid "$pid" 2>/dev/null | tr '\n' ' ')(main $wid)"
    fail "no pop-up menu opened"
}
# Clicks a control that opens a pop-up menu in a window of its own and waits for it:
# pops <x> <y> [mouse button, default 1]. A click that opened nothing in 15 s (CI saw one left
# unanswered in Xlib's queue, which the window code now takes within a frame) is made once more; a
# second click on a control whose menu is still on its way does nothing (one menu at a time).
pops() {
    local _
    move "$1" "$2"; xdotool click "${3:-1}"; sleep 0.6
    for _ in $(seq 1 75); do [ "$(popups)" -gt 0 ] && break; sleep 0.2; done
    if [ "$(popups)" -eq 0 ]; then
        echo "no pop-up menu 15 s after the click at $1 $2: once more"
        move "$1" "$2"; xdotool click "${3:-1}"; sleep 0.6
    fi
    await_menu
}
# As `pops`, then parks the pointer: menu <x> <y>.
menu() { pops "$1" "$2"; park; }
# Keys to an open pop-up menu that end it (Return, Escape): waits until it has closed.
menu_keys() {
    keys "$@"
    local _
    for _ in $(seq 1 150); do [ "$(popups)" -eq 0 ] && break; sleep 0.2; done
    [ "$(popups)" -eq 0 ] || fail "the pop-up menu stayed open after $*"
}
# A design region's pixels, as a checksum: look <x> <y> <w> <h>.
look() {
    local x y w h
    read -r x y < <(px "$1" "$2")
    read -r w h < <(awk -v s="$scale" -v w="$3" -v h="$4" 'BEGIN { printf "%.0f %.0f\n", w * s, h * s }')
    region_rgb "$x" "$y" "$w" "$h" | md5sum
}
# Runs a command, then waits (up to 30 s) until a design region looks other than it did before:
# changes <x> <y> <w> <h> <command...>. Dialogs and panels are drawn inside the editor, so this
# is how a script knows one has opened before it clicks in it.
changes() {
    local region="$1 $2 $3 $4" before
    shift 4
    before=$(look $region)
    "$@"
    looks_other "$before" 150 $region || fail "nothing changed at $region after $*"
}
# True once a design region looks other than `before`, within <tries> reads 0.2 s apart:
# looks_other <before> <tries> <x> <y> <w> <h>.
looks_other() {
    local before="$1" tries="$2" _
    shift 2
    for _ in $(seq 1 "$tries"); do [ "$(look "$@")" != "$before" ] && return 0; sleep 0.2; done
    return 1
}
# A design region's pixels once two reads 0.2 s apart agree (nothing is being drawn there), or
# after 3 s when something in it keeps moving: steady_look <x> <y> <w> <h>.
steady_look() {
    local a b _
    b=$(look "$@")
    for _ in $(seq 1 15); do
        sleep 0.2; a=$b; b=$(look "$@")
        [ "$a" = "$b" ] && break
    done
    echo "$b"
}
# Clicks a control that opens a pop-up menu, in a window of its own or inside the editor, and
# waits (up to 30 s) until the menu is on screen: opens_menu <x> <y>. A menu inside the editor
# is seen by the design region around the control, 240 x 240 from 120 left of it and 40 above
# (where a menu opens over or under its control), which the pointer rests on first so that its
# hover look is not taken for the menu.
opens_menu() {
    local before _
    menu_region="$(($1 > 120 ? $1 - 120 : 0)) $(($2 > 40 ? $2 - 40 : 0)) 240 240"
    move "$1" "$2"; sleep 0.3
    before=$(steady_look $menu_region)
    xdotool click 1
    for _ in $(seq 1 150); do
        if [ "$(popups)" -gt 0 ]; then menu_in_window=1; sleep 0.3; return 0; fi
        if [ "$(steady_look $menu_region)" != "$before" ]; then menu_in_window=0; return 0; fi
        sleep 0.2
    done
    fail "no pop-up menu opened at $1 $2"
}
# Keys to a menu that opens_menu opened, the last of which ends it: waits until it has gone.
closes_menu() {
    local before _
    [ "${menu_in_window:-1}" = 1 ] && { menu_keys "$@"; return; }
    before=$(steady_look $menu_region)
    keys "$@"
    for _ in $(seq 1 150); do [ "$(steady_look $menu_region)" != "$before" ] && return 0; sleep 0.2; done
    fail "the menu inside the editor did not close after $*"
}
# As `changes`, for a click that opens something and does nothing more if repeated while it is
# not yet open: when nothing has changed 15 s after it (a click a loaded X server or app dropped),
# it is made once more. Not for a control a second click would undo: under load a click at 150 %
# was seen to take effect more than 15 s late.
opens() {
    local region="$1 $2 $3 $4" before
    shift 4
    before=$(look $region)
    "$@"
    looks_other "$before" 75 $region && return 0
    echo "nothing changed at $region 15 s after $*: once more"
    "$@"
    looks_other "$before" 150 $region || fail "nothing changed at $region after $*, twice"
}
# Clicks a control whose own look the click changes (a switch, a chip, a row's clear button) and
# waits (up to 30 s) until a design region around it looks other than it did with the pointer
# already resting there, so that its hover look is not taken for the click's effect:
# toggles <x> <y> <w> <h> <at_x> <at_y>. A click that only toggles is not made twice.
toggles() {
    local region="$1 $2 $3 $4" before
    move "$5" "$6"; sleep 0.3
    before=$(steady_look $region)
    xdotool click 1
    looks_other "$before" 150 $region || fail "nothing changed at $region after a click at $5 $6"
}
shot() { sleep 0.6; timeout 60 import -window "$wid" "$shots/$1.png" || fail "screenshot $1"; echo "screenshot $shots/$1.png"; }

# Quits by the window's close button, so the standalone saves its state.
quit() {
    eval "$(xdotool getwindowgeometry --shell "$wid" | grep -E '^(WIDTH|HEIGHT)=')"
    # A window wider than the screen has its close button off screen, out of the pointer's reach:
    # move it left until its right edge is on screen.
    read -r screen_w _ < <(xdotool getdisplaygeometry)
    if [ "$WIDTH" -gt "$screen_w" ]; then xdotool windowmove "$wid" $((screen_w - WIDTH)) 0; sleep 0.5; fi
    xdotool mousemove --window "$wid" $((WIDTH - 18)) 17 click 1
    # Saving and closing can take seconds on a machine busy with a parallel test run, and there a
    # click can come to nothing: when the window is still up 15 s later, the button is clicked
    # once more (a second click on a closing window does nothing).
    for _ in $(seq 1 75); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    if kill -0 "$pid" 2>/dev/null && xdotool getwindowgeometry "$wid" >/dev/null 2>&1; then
        echo "the standalone's window is still up 15 s after its close button: once more"
        xdotool mousemove --window "$wid" $((WIDTH - 18)) 17 click 1 2>/dev/null
    fi
    for _ in $(seq 1 225); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    if kill -0 "$pid" 2>/dev/null; then
        stuck_report "$pid"
        xdotool getwindowgeometry "$wid" >/dev/null 2>&1 && fail "the close button did not quit the standalone, twice"
        fail "the standalone's window closed but it did not exit within a minute"
    fi
    wait "$pid" 2>/dev/null; pid=""
}

# Ends the standalone by SIGTERM and waits up to 30 s for it to quit. One still there is a fault of
# its own: said so, with its threads, and killed (a wait without a bound would only end in the
# test's time limit, saying nothing). Fails only then.
ends_by_sigterm() {
    local _
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null
    for _ in $(seq 1 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    if kill -0 "$pid" 2>/dev/null; then
        stuck_report "$pid"
        kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; pid=""
        return 1
    fi
    wait "$pid" 2>/dev/null; pid=""
}
# Ends the standalone by SIGTERM, which saves and quits as the close button does (at 150 % the
# close button may lie off the screen).
stop() { ends_by_sigterm || fail "the standalone did not quit within 30 s of SIGTERM"; }

# A parameter's saved value in real units: value <id>. Needs tool (selvane_state_tool).
value() { "$tool" get "$settings" "$1" | sed -n 's/^[^=]*=\([^ ]*\).*/\1/p'; }
# Several saved values from one start of the tool: values <id>... sets saved_<id> for each.
values() {
    local out line id
    out=$("$tool" get "$settings" "$@") || fail "cannot read $* from the saved state"
    while IFS= read -r line; do
        id=${line%%=*}; line=${line#*=}
        printf -v "saved_$id" '%s' "${line%% *}"
        echo "saved $id=${line%% *}"
    done <<< "$out"
    for id in "$@"; do line="saved_$id"; [ -n "${!line:-}" ] || fail "no saved value for $id"; done
}
