#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need (run as root).
set -euo pipefail
packages=(
    build-essential cmake ninja-build pkg-config ccache
    juce-modules-source dpf-source
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev libgl-dev
    libpng-dev libjpeg-dev libflac-dev libvorbis-dev libogg-dev zlib1g-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth xdotool imagemagick
    jackd2 dpkg-dev desktop-file-utils lintian
    lv2-dev liblilv-dev lilv-utils sordi jalv
    clang libclang-rt-14-dev
    fonts-dejavu-core
    fonts-inter fonts-manrope fonts-jetbrains-mono
    locales-all
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    # jackd2 asks whether to allow real-time priority; the tests run a dummy server and need none.
    echo "jackd2 jackd/tweak_rt_limits boolean false" | debconf-set-selections
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
