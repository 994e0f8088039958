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
export LV2_PATH=$PWD/$build/Selvane_artefacts/Release/LV2
host=$build/bench/phrase_host
mkdir -p "$(dirname "$host")"
if [[ ! -x $host || bench/peers/PhraseHost.cpp -nt $host ]]; then
    # shellcheck disable=SC2046
    c++ -std=c++17 -O2 -o "$host" bench/peers/PhraseHost.cpp -I/usr/share/dpf/distrho/src \
        $(pkg-config --cflags --libs lilv-0) -ldl
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
per_sample() { # name, then the phrase host's arguments
    local name=$1
    shift
    valgrind --tool=callgrind --collect-atstart=no '--toggle-collect=*renderPhrase*' '--toggle-collect=*uncounted*' \
        --callgrind-out-file="$out/$name.cg" "$host" "$@" > "$out/$name.log" 2>&1 \
        || { echo "$name failed:" >&2; tail -n 5 "$out/$name.log" >&2; return 1; }
    awk '/^(summary|totals):/ { printf "%.1f\n", $2 / 480000; exit }' "$out/$name.cg"
}

printf '%-6s %10s %10s %18s\n' block clap lv2 'lv2 extra a block'
for block in $blocks; do
    clap_cost=$(per_sample "clap-$block" clap "$clap" "$block")
    lv2_cost=$(per_sample "lv2-$block" lv2 https://orrimat.com/plugins/selvane "$block")
    awk -v b="$block" -v c="$clap_cost" -v l="$lv2_cost" 'BEGIN { printf "%-6s %10s %10s %18.0f\n", b, c, l, (l - c) * b }'
done
