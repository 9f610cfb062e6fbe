#!/usr/bin/env bash
# Installs what is missing, builds Orlenta in release mode (benchmarks
# included) and runs the main job.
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

# The window program opens its default catalog; without a display it writes
# its screenshot instead and says where.
window="$build/apps/window/PelkamorOrlenta"
if [ -x "$window" ]; then
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
        exec "$window" "$@"
    fi
    shot="$PWD/$build/screenshots/main-window.png"
    mkdir -p "$(dirname "$shot")"
    "$window" --screenshot="$shot"
    echo "No display: the window program wrote its screenshot to $shot"
    exit 0
fi

if [ -x "$build/apps/cli/orlenta-cli" ]; then
    exec "$build/apps/cli/orlenta-cli" "$@"
fi
echo "Built the shared libraries and benchmarks in $build."
echo "The console program does not exist yet, so there is nothing to run."
