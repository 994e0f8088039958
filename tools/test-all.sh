#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
cmake --build build -j "$jobs"
cd build
xvfb-run -a -s "-screen 0 1920x1200x24" ctest --output-on-failure -j "$jobs"
