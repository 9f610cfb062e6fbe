#!/usr/bin/env bash
# Installs what is missing, checks that a second install run would do nothing,
# that includes respect the layers and that lupdate files every string under a
# context the code uses, builds Orlenta with AddressSanitizer and
# UndefinedBehaviorSanitizer (warnings are errors), builds the fuzz targets
# with clang, builds the release configuration's pipeline and image tests and
# runs them, and runs every test of the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/check-install-deps.sh
bash scripts/check-layers.sh
bash scripts/check-translations.sh

build=build/test
# scripts/screenshot.sh builds in the same folder with the same options; a
# lock on it makes the later of two runs wait. Only this shell holds it:
# every command below runs with descriptor 9 closed.
mkdir -p "$build"
exec 9>"$build.lock"
if ! flock -n 9; then
    echo "Waiting for another build in $build to finish..." >&2
    flock 9
fi
# Let ccache reuse objects across clones of the repository in other folders.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# Objects built with a precompiled header are cached only with this sloppiness.
export CCACHE_SLOPPINESS=pch_defines,time_macros
jobs=$(nproc)
# -g1 keeps the line tables the sanitizers' stack traces need and leaves out
# the variable records, which took a third of the compile time. Each test
# area is compiled as one unit, and the glue layers in units of a few files:
# their files share most headers, so parsing them once a unit saves more
# than half of their compile time.
cmake -S . -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
    -DORLENTA_SANITIZE=ON -DORLENTA_WERROR=ON \
    -DORLENTA_TESTS=ON -DORLENTA_BENCH=OFF -DORLENTA_UNITY_TESTS=ON -DORLENTA_UNITY_LIBS=ON >/dev/null 9>&-
cmake --build "$build" -j "$jobs" 9>&-
# The build compiles most files in units of several; each of those must
# also compile alone, as the default build compiles it.
bash scripts/check-includes.sh "$build" 9>&-

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# --- The fuzz targets -------------------------------------------------------
# Built (with clang) so that they keep compiling; none of them runs here.
bash scripts/build-fuzz.sh 9>&-

# --- The release build -------------------------------------------------------
# What users run: the release flags (-O3, no sanitizers). The pipeline and
# image tests, whose results promise the same bits whichever code path a
# pixel takes, run in it too; only what they need is built, in a folder of
# its own.
release=build/test-release
cmake -S . -B "$release" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release \
    -DORLENTA_SANITIZE=OFF -DORLENTA_WERROR=ON \
    -DORLENTA_TESTS=ON -DORLENTA_BENCH=OFF -DORLENTA_UNITY_TESTS=ON -DORLENTA_UNITY_LIBS=ON >/dev/null 9>&-
cmake --build "$release" -j "$jobs" --target test_pipeline test_image 9>&-
ctest --test-dir "$release" --output-on-failure -j "$jobs" -R '^(pipeline|image)$' 9>&-

# --- Every test area in the sanitizer build ---------------------------------
# Last, so that ctest's closing summary is the whole suite's.
ctest --test-dir "$build" --output-on-failure -j "$jobs" 9>&-
