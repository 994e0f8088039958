#!/usr/bin/env bash
# Instructions per host sample of the same 10 s phrase at 48 kHz through our CLAP and our LV2
# (the init patch), counted by callgrind inside the phrase host's render loop
# (bench/peers/PhraseHost.cpp; the host's own work there is left out), and what the LV2 adds per block.
#
#   bash bench/lv2-cost.sh [build dir, default build] [block sizes, default "64 256"]
set -euo pipefail

cd "$(dirname "$0")/.."
build=${1:-build}
blocks=${2:-64 256}
command -v valgrind > /dev/null || { echo "valgrind is missing (apt-get install valgrind)" >&2; exit 1; }

[[ -f $build/CMakeCache.txt ]] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target Selvane_CLAP Selvane_LV2 > /dev/null
clap=$build/Selvane_artefacts/Release/CLAP/Selvane.clap
export LV2_PATH=$(realpath "$build")/Selvane_artefacts/Release/LV2
source bench/phrase-host.sh

printf '%-6s %10s %10s %18s\n' block clap lv2 'lv2 extra a block'
for block in $blocks; do
    clap_cost=$(per_sample "clap-$block" clap "$clap" "$block")
    lv2_cost=$(per_sample "lv2-$block" lv2 https://orrimat.com/plugins/selvane "$block")
    awk -v b="$block" -v c="$clap_cost" -v l="$lv2_cost" 'BEGIN { printf "%-6s %10s %10s %18.0f\n", b, c, l, (l - c) * b }'
done
