#!/usr/bin/env bash
# Instructions per sample of the same 10 s phrase at 48 kHz, in blocks of 64 and 256, through our
# CLAP plug-in and through ZynAddSubFX's LV2 plug-in with its default patch, both counted by
# callgrind inside the phrase host's render loop (bench/peers/PhraseHost.cpp; the host's own work
# there is left out), and their ratio.
#
#   bash bench/peer-ratio.sh [build dir, default build] [block sizes, default "64 256"]
#
# Installs what it needs when missing (valgrind, lilv, the peer's LV2 bundle, the CLAP headers).
set -euo pipefail

cd "$(dirname "$0")/.."
build=${1:-build}
blocks=${2:-64 256}
peer_uri=http://zynaddsubfx.sourceforge.net

missing=()
for package in valgrind liblilv-dev lv2-dev zynaddsubfx-lv2 dpf-source pkg-config; do
    dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if ((${#missing[@]})); then
    echo "installing ${missing[*]}"
    [[ $(id -u) == 0 ]] && sudo= || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
fi

[[ -f $build/CMakeCache.txt ]] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target Selvane_CLAP > /dev/null
clap=$build/Selvane_artefacts/Release/CLAP/Selvane.clap
source bench/phrase-host.sh

printf '%-6s %14s %14s %8s\n' block selvane zynaddsubfx ratio
for block in $blocks; do
    ours=$(per_sample "selvane-$block" clap "$clap" "$block")
    peer=$(per_sample "zyn-$block" lv2 "$peer_uri" "$block")
    awk -v b="$block" -v o="$ours" -v p="$peer" 'BEGIN { printf "%-6s %14s %14s %8.3f\n", b, o, p, o / p }'
done
echo "(instructions per sample, 10 s phrase at 48 kHz; ratio = ours / peer, at most 1 is the target)"
