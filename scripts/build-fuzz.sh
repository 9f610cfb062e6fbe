#!/usr/bin/env bash
# Builds the libFuzzer targets under fuzz/ with clang so that they keep
# compiling; it runs none of them. Only the fuzz targets and what they link
# are built: -O1 without debug information (fuzzing wants speed and the
# sanitizers' reports, not a debugger), with ccache when it is installed.
# Run a target by hand, e.g. build/fuzz/fuzz/fuzz_toolargs -runs=20000 fuzz/corpus/toolargs
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/fuzz
# Let ccache reuse objects across clones of the repository in other folders.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros
jobs=$(nproc)
# Debug keeps Q_ASSERT, which a fuzzer should trip over; the flags replace
# the configuration's -g.
cmake -S . -B "$build" -G Ninja \
    -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1" \
    -DORLENTA_FUZZ=ON -DORLENTA_TESTS=OFF -DORLENTA_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_targets
