#!/usr/bin/env bash
# Screenshots of every page for review, at 100 % and 150 %, from a state with something to see:
# a factory sequence preset (notes in its pattern) with LFO 1 routed to the cutoff, delay and
# reverb on while the other effects stay bypassed. Each page must paint more than its ground.
# Usage: standalone_review.sh <standalone> <selvane_state_tool> [screenshot folder]
set -u
# The editor at 150 % does not fit a 1920 x 1200 screen: run on a display of our own that holds it.
[ -n "${SELVANE_OWN_DISPLAY:-}" ] || exec "$(dirname "$0")/own_display.sh" 2200x1600 "$0" "$@"
app="$1"
tool="$2"
shots="${3:-$(mktemp -d)}"
. "$(dirname "$0")/standalone_common.sh"

"$tool" seed "$settings" acid_seq_303.xml mod2Source=5 mod2Target1Dest=1 mod2Target1Depth=0.35 \
    delayEnable=1 reverbEnable=1 || fail "could not seed the state"

pages="sound perform pattern effects matrix"
for scale in 1.0 1.5; do
    index=0
    for page in $pages; do
        set_setting "activePage=$index"
        start "$scale"
        name="$page-$(awk -v s="$scale" 'BEGIN { printf "%.0f\n", s * 100 }')"
        park
        painted 24 110 1284 688   # the page itself, not only the footer start waits for
        shot "$name"
        stop
        # A page that paints must show more than a handful of colours.
        colours=$(convert "$shots/$name.png" -format '%k' info:- 2>/dev/null)
        [ "${colours:-0}" -gt 50 ] || fail "the $page page at $scale shows only ${colours:-0} colours"
        index=$((index + 1))
    done
done
rm -rf "$home"
echo "screenshots of all five pages at 100 % and 150 % in $shots"
