#!/usr/bin/env bash
# Remakes the README's pictures: the Sound, Perform and Pattern pages of the standalone, from a
# build, on an X server and a dummy JACK server of their own (so the footer shows a running
# device), at 100 %, trimmed to the editor and reduced to docs/screenshots/<page>.png.
#   bash tools/readme-screenshots.sh [build folder]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
[ -n "${SELVANE_OWN_DISPLAY:-}" ] || {
    cmake --build "$build" --target Selvane_Standalone selvane_state_tool
    exec tests/gui/own_display.sh 1600x1200 "$0" "$@"
}
set +e
app="$build/Selvane_artefacts/Release/Standalone/Selvane"
tool="$build/tests/gui/selvane_state_tool"
out="$PWD/docs/screenshots"
shots=$(mktemp -d)
. tests/gui/standalone_common.sh

export JACK_DEFAULT_SERVER="selvane-shots-$$-$RANDOM" JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -t 5000 -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >/dev/null 2>&1 &
server=$!
trap 'kill -TERM "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$shots"' EXIT
for _ in $(seq 1 100); do timeout 5 jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done

# A factory sequence preset (a pattern to show) with LFO 1 on the cutoff and two effects on.
"$tool" seed "$settings" acid_seq_303.xml mod2Source=5 mod2Target1Dest=1 mod2Target1Depth=0.35 \
    delayEnable=1 reverbEnable=1 || fail "could not seed the state"

mkdir -p "$out"
index=0
for page in sound perform pattern; do
    set_setting "activePage=$index"
    start 1.0
    park
    shot "$page"
    stop
    # The editor without the window frame, at 60 %, in a palette of 256 colours.
    convert "$shots/$page.png" -crop "1332x926+$border+$top" +repage -resize 60% -strip \
        -colors 256 -define png:compression-level=9 "PNG8:$out/$page.png" || fail "cannot convert $page"
    echo "docs/screenshots/$page.png ($(stat -c %s "$out/$page.png") bytes)"
    index=$((index + 1))
done
rm -rf "$home"
