#!/usr/bin/env bash
# Builds the window program and its shell tests, runs the shell_screenshot
# test (the program started on a 12-photo catalog writes its main window as a
# PNG) and prints where the picture is.
#
# It shares build/test with scripts/test.sh: the configure options below are
# that script's, so one reuses what the other built, and a lock on the folder
# makes a second run wait for the first instead of building over it.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/test
mkdir -p "$build"
# The lock is held on descriptor 9 by this shell alone: every command below
# runs with it closed, so no process a test leaves behind can keep it.
exec 9>"$build.lock"
if ! flock -n 9; then
    echo "Waiting for another build in $build to finish..." >&2
    flock 9
fi
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros
cmake -S . -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
    -DORLENTA_SANITIZE=ON -DORLENTA_WERROR=ON \
    -DORLENTA_TESTS=ON -DORLENTA_BENCH=OFF -DORLENTA_UNITY_TESTS=ON -DORLENTA_UNITY_LIBS=ON >/dev/null 9>&-
cmake --build "$build" -j "$(nproc)" --target PelkamorOrlenta test_shell 9>&-

export QT_QPA_PLATFORM=offscreen
export ORLENTA_SCREENSHOT_DIR="$PWD/$build/screenshots"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
ctest --test-dir "$build" --output-on-failure -R '^shell_screenshot$' 9>&-
echo "The main window: $PWD/$build/screenshots/main-window.png"
