#!/usr/bin/env bash
# Installs what is missing, builds Orlenta in release mode (the same build as
# scripts/run.sh) and makes the Debian package with CPack. Prints the path of
# the package, which installs with: sudo apt install ./pelkamor-orlenta_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=build/release
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# Objects built with a precompiled header are cached only with this sloppiness.
export CCACHE_SLOPPINESS=pch_defines,time_macros
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DORLENTA_TESTS=OFF -DORLENTA_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)"

out="$PWD/build/package"
mkdir -p "$out"
rm -f "$out"/pelkamor-orlenta_*.deb
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >/dev/null
rm -rf "$out/_CPack_Packages"
deb=$(find "$out" -maxdepth 1 -name 'pelkamor-orlenta_*.deb')
echo "The package: $deb"
