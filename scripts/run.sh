#!/usr/bin/env bash
# Installs what is missing, builds Orlenta in release mode (benchmarks
# included) and runs the main job: the window program, or with "cli" first
# the console program orlenta-cli (see below).
set -euo pipefail
cd "$(dirname "$0")/.."

# Installing and building report on standard error, so that standard output
# carries only what the program prints (an up-to-date build says nothing
# there either).
bash scripts/install-deps.sh >&2

build=build/release
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# Objects built with a precompiled header are cached only with this sloppiness.
export CCACHE_SLOPPINESS=pch_defines,time_macros
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DORLENTA_TESTS=OFF -DORLENTA_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" >&2

# "cli": the console program orlenta-cli with the arguments that follow;
# without any, its version and a demo in a fresh folder $build/demo: three
# small photos written with vips, a new catalog that imports them, rates and
# develops one (scripts/demo.json), and a picture of that photo rendered to a
# file. The program's settings stay in that folder too. Also what runs when
# the window program is not built.
cli="$PWD/$build/apps/cli/orlenta-cli"
demo_photo() { # NAME, red, green and blue gains of an x/y gradient
    local v="$demo/photos/$1"
    vips xyz "$v-xy.v" 600 400
    vips bandjoin_const "$v-xy.v" "$v-xyz.v" 160
    vips linear "$v-xyz.v" "$v-rgb.v" "$2 $3 $4" "20 30 10"
    vips cast "$v-rgb.v" "$v.jpg" uchar
    rm -f "$v"-*.v
}
run_cli() {
    if [ $# -gt 0 ]; then
        exec "$cli" "$@"
    fi
    "$cli" --version
    demo="$PWD/$build/demo"
    rm -rf "$demo"
    mkdir -p "$demo/photos"
    demo_photo harbour 0.35 0.45 0.9
    demo_photo meadow 0.2 0.55 0.3
    demo_photo sunset 0.4 0.3 0.25
    export ORLENTA_CLI_SETTINGS_DIR="$demo/settings"
    cd "$demo"
    echo "Wrote three photos to $demo/photos."
    echo "orlenta-cli run scripts/demo.json --catalog Demo.pkcat: import them into a new catalog, rate" \
        "and develop harbour.jpg, find it by its rating (one JSON line per tool call):"
    "$cli" run "$OLDPWD/scripts/demo.json" --catalog Demo.pkcat
    echo "orlenta-cli render photos/harbour.jpg -o harbour-developed.jpg --size 480 --catalog Demo.pkcat:"
    "$cli" render photos/harbour.jpg -o harbour-developed.jpg --size 480 --catalog Demo.pkcat
    echo "The catalog, the photos and the rendered picture stay in $demo."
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
