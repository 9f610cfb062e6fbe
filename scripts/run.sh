#!/usr/bin/env bash
# Installs what is missing, builds Orlenta in release mode (benchmarks
# included) and runs the main job: the window program, or with "cli" first
# the console program orlenta-cli (see below).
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

# "cli": the console program orlenta-cli with the arguments that follow;
# without any, its version and a small script (scripts/demo.json) on a fresh
# catalog in a scratch folder, whose settings stay in that folder too. Also
# what runs when the window program is not built.
cli="$build/apps/cli/orlenta-cli"
run_cli() {
    if [ $# -gt 0 ]; then
        exec "$cli" "$@"
    fi
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    "$cli" --version
    ORLENTA_CLI_SETTINGS_DIR="$scratch/settings" \
        "$cli" run scripts/demo.json --catalog "$scratch/Demo"
}
if [ "${1:-}" = cli ]; then
    shift
    run_cli "$@"
    exit
fi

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
run_cli "$@"
