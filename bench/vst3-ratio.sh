#!/usr/bin/env bash
# Our VST3 as a JUCE-based host plays it, beside the polyphonic peers: the phrase host's 10 s phrase
# at 48 kHz, in blocks of 64 and 256, through our VST3 loaded by JUCE's own VST3 hosting
# (bench/peers/Vst3PhraseHost.cpp: the host's processBlock with its walk over every parameter's
# change flag, JUCE's wrapper and the processor, all counted) and through each peer with its
# default patch (ZynAddSubFX and synthv1 as LV2 through lilv, amsynth as DSSI, the one plug-in kind
# of it Debian ships here, its ports at their declared defaults; bench/peers/PhraseHost.cpp).
# Prints instructions per sample inside the render loop (callgrind) and ours over each peer's. With
# ROUNDS=n in the environment it also plays the phrase n times through each plug-in on the wall
# clock, in turns (ours, then each peer, TURNS times, 3 by default), keeps each one's best
# real-time factor and prints the speed ratio (ours over the peer's; above 1 we are faster).
#
#   bash bench/vst3-ratio.sh [build dir, default build] [block sizes, default "64 256"]
#
# Installs what it needs when missing (valgrind, lilv, DSSI's headers, the peers' packages).
set -euo pipefail

cd "$(dirname "$0")/.."
build=${1:-build}
blocks=${2:-64 256}
rounds=${ROUNDS:-0}
turns=${TURNS:-3}
peers=(
    "zynaddsubfx lv2 http://zynaddsubfx.sourceforge.net"
    "amsynth dssi /usr/lib/dssi/amsynth_dssi.so"
    "synthv1 lv2 http://synthv1.sourceforge.net/lv2"
)
# synthv1 starts a Qt application even without its editor.
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

source bench/packages.sh
install_missing valgrind liblilv-dev lv2-dev dssi-dev zynaddsubfx-lv2 amsynth synthv1-lv2 dpf-source pkg-config

[[ -f $build/CMakeCache.txt ]] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target Selvane_VST3 selvane_vst3_phrase_host > /dev/null
vst3=$build/Selvane_artefacts/Release/VST3/Selvane.vst3
vst3_host=$build/bench/selvane_vst3_phrase_host
source bench/phrase-host.sh

printf '%-6s %-12s %10s %10s %8s\n' block peer vst3 peer ratio
for block in $blocks; do
    ours=$(host=$vst3_host per_sample "selvane-$block" "$vst3" "$block")
    for entry in "${peers[@]}"; do
        read -r name kind target <<< "$entry"
        peer=$(per_sample "$name-$block" "$kind" "$target" "$block")
        awk -v b="$block" -v n="$name" -v o="$ours" -v p="$peer" 'BEGIN { printf "%-6s %-12s %10s %10s %8.3f\n", b, n, o, p, o / p }'
    done
done
echo "(instructions per sample, 10 s phrase at 48 kHz; ratio = ours / peer)"

((rounds > 0)) || exit 0
# Wall clock: ours and every peer in turn, each turn a fresh process, the best of each's kept.
# The peers' own chatter (servers they start, folders they miss) goes to a log, shown if one fails.
realtime() {
    local x
    x=$("$@" "$rounds" 2> "$out/realtime.log" | awk '/^realtime_x/ { print $2 }')
    if [[ -z $x ]]; then
        echo "$* failed:" >&2
        tail -n 5 "$out/realtime.log" >&2
        return 1
    fi
    echo "$x"
}
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (b > a ? b : a) }'; }
printf '\n%-6s %-12s %10s %10s %8s\n' block peer vst3 peer speed
for block in $blocks; do
    declare -A best_of=()
    for ((turn = 1; turn <= turns; ++turn)); do
        best_of[selvane]=$(best "${best_of[selvane]:-0}" "$(realtime "$vst3_host" "$vst3" "$block")")
        for entry in "${peers[@]}"; do
            read -r name kind target <<< "$entry"
            best_of[$name]=$(best "${best_of[$name]:-0}" "$(realtime "$host" "$kind" "$target" "$block")")
        done
    done
    for entry in "${peers[@]}"; do
        read -r name _ <<< "$entry"
        awk -v b="$block" -v n="$name" -v o="${best_of[selvane]}" -v p="${best_of[$name]}" 'BEGIN { printf "%-6s %-12s %10s %10s %8.2f\n", b, n, o, p, o / p }'
    done
    unset best_of
done
echo "(best real-time factor of ${rounds} rounds x ${turns} turns; speed = ours / peer, above 1 we are faster)"
