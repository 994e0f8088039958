#!/usr/bin/env bash
# Instructions per sample of the same 10 s phrase at 48 kHz, in blocks of 64 and 256, through our
# CLAP plug-in and through each peer's LV2 plug-in with its default patch (Calf Monosynth,
# ZynAddSubFX, synthv1), all counted by callgrind inside the phrase host's render loop
# (bench/peers/PhraseHost.cpp; the host's own work there is left out), and our cost over each
# peer's. With ROUNDS=n in the environment it also plays the phrase n times through each plug-in on
# the wall clock, ours and each peer in turn, TURNS times (default 3), and prints the speed ratio
# (our best real-time factor over the peer's; above 1 we are faster).
#
#   bash bench/peer-ratio.sh [build dir, default build] [block sizes, default "64 256"]
#
# Installs what it needs when missing (valgrind, lilv, the peers' LV2 bundles, the CLAP headers).
set -euo pipefail

cd "$(dirname "$0")/.."
build=${1:-build}
blocks=${2:-64 256}
rounds=${ROUNDS:-0}
turns=${TURNS:-3}
peers=(
    "calf-monosynth http://calf.sourceforge.net/plugins/Monosynth"
    "zynaddsubfx http://zynaddsubfx.sourceforge.net"
    "synthv1 http://synthv1.sourceforge.net/lv2"
)
# synthv1 starts a Qt application even without its editor.
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

source bench/packages.sh
install_missing valgrind liblilv-dev lv2-dev dssi-dev calf-plugins zynaddsubfx-lv2 synthv1-lv2 dpf-source pkg-config

[[ -f $build/CMakeCache.txt ]] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target Selvane_CLAP > /dev/null
clap=$build/Selvane_artefacts/Release/CLAP/Selvane.clap
source bench/phrase-host.sh

printf '%-6s %-15s %10s %10s %8s\n' block peer selvane peer ratio
for block in $blocks; do
    ours=$(per_sample "selvane-$block" clap "$clap" "$block")
    for entry in "${peers[@]}"; do
        read -r name uri <<< "$entry"
        peer=$(per_sample "$name-$block" lv2 "$uri" "$block")
        awk -v b="$block" -v n="$name" -v o="$ours" -v p="$peer" 'BEGIN { printf "%-6s %-15s %10s %10s %8.3f\n", b, n, o, p, o / p }'
    done
done
echo "(instructions per sample, 10 s phrase at 48 kHz; ratio = ours / peer)"

((rounds > 0)) || exit 0
# Wall clock: ours and the peer in turn, the best of each's rounds kept.
realtime() { "$host" "$@" "$rounds" | awk '/^realtime_x/ { print $2 }'; }
printf '\n%-6s %-15s %10s %10s %8s\n' block peer selvane peer speed
for block in $blocks; do
    for entry in "${peers[@]}"; do
        read -r name uri <<< "$entry"
        best_ours=0 best_peer=0
        for ((turn = 1; turn <= turns; ++turn)); do
            o=$(realtime clap "$clap" "$block")
            p=$(realtime lv2 "$uri" "$block")
            best_ours=$(awk -v a="$best_ours" -v b="$o" 'BEGIN { print (b > a ? b : a) }')
            best_peer=$(awk -v a="$best_peer" -v b="$p" 'BEGIN { print (b > a ? b : a) }')
        done
        awk -v b="$block" -v n="$name" -v o="$best_ours" -v p="$best_peer" 'BEGIN { printf "%-6s %-15s %10s %10s %8.2f\n", b, n, o, p, o / p }'
    done
done
echo "(best real-time factor of ${rounds} rounds x ${turns} turns each; speed = ours / peer, above 1 we are faster)"
