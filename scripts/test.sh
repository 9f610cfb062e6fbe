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

# The environment every test runs in.
test_environment() {
    export QT_QPA_PLATFORM=offscreen
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
    export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
}

# --- The fuzz targets and the release build, beside the rest -----------------
# The fuzz targets are built (with clang) so that they keep compiling; none
# of them runs here. The release build is what users run: the release flags
# (-O3, no sanitizers). The pipeline and image tests, whose results promise
# the same bits whichever code path a pixel takes, run in it too; only what
# they need is built, in a folder of its own.
# Neither needs the sanitizer build, whose tests leave the cores idle now and
# then (a test that waits for a window or a child process, the last test
# running alone). So both start now, at the lowest priority: they take the
# cycles that the sanitizer build, the include check and the sanitizer tests
# leave, and the rest once those end. Their output waits in a log, printed
# after the sanitizer tests.
release=build/test-release
side_log=build/test-side.log
side_builds() {
    set -euo pipefail
    # A session of its own is a scheduling group of its own, whose weight
    # against the other groups its processes' nice value does not lower;
    # the group's own nice value does.
    if [ -w /proc/self/autogroup ]; then
        echo 19 >/proc/self/autogroup
    fi
    bash scripts/build-fuzz.sh
    cmake -S . -B "$release" -G Ninja \
        -DCMAKE_BUILD_TYPE=Release \
        -DORLENTA_SANITIZE=OFF -DORLENTA_WERROR=ON \
        -DORLENTA_TESTS=ON -DORLENTA_BENCH=OFF -DORLENTA_UNITY_TESTS=ON -DORLENTA_UNITY_LIBS=ON >/dev/null
    cmake --build "$release" -j "$jobs" --target test_pipeline test_image
    test_environment
    ctest --test-dir "$release" --output-on-failure -j "$jobs" -R '^(pipeline|image)$'
}
# A session of its own, so that a failing or interrupted run stops all of it.
side=
stop_side() {
    if [ -n "$side" ]; then
        kill -- "-$side" 2>/dev/null || true
    fi
}
trap stop_side EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
setsid nice -n 19 bash -c "$(declare -f side_builds test_environment)
    release='$release' jobs=$jobs side_builds" >"$side_log" 2>&1 </dev/null 9>&- &
side=$!

# --- The sanitizer build ------------------------------------------------------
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

# --- Every test area in the sanitizer build ---------------------------------
test_environment
tests_status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" 9>&- | tee "$build/ctest.log" 9>&- || tests_status=$?

side_status=0
wait "$side" || side_status=$?
side=
echo
echo "--- The fuzz targets and the release build, built beside the above ---"
cat "$side_log"
if [ "$side_status" -ne 0 ]; then
    echo "The fuzz targets or the release build failed (exit $side_status)" >&2
fi
# The sanitizer tests' closing summary once more, so that the run closes
# with the whole suite's.
echo
echo "--- Every test area in the sanitizer build ---"
sed -n '/% tests passed, /,$p' "$build/ctest.log"
[ "$tests_status" -eq 0 ] && [ "$side_status" -eq 0 ]
