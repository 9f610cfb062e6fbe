#!/usr/bin/env bash
# Builds the window program and its shell tests, runs the shell_screenshot
# test (the program started on a 12-photo catalog writes its main window as a
# PNG) and prints where the picture is.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/test
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros
cmake -S . -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
    -DORLENTA_SANITIZE=ON -DORLENTA_WERROR=ON \
    -DORLENTA_TESTS=ON -DORLENTA_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target PelkamorOrlenta test_shell

export QT_QPA_PLATFORM=offscreen
export ORLENTA_SCREENSHOT_DIR="$PWD/$build/screenshots"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
ctest --test-dir "$build" --output-on-failure -R '^shell_screenshot$'
echo "The main window: $PWD/$build/screenshots/main-window.png"
