#!/usr/bin/env bash
# Fails when a source file does not compile on its own. The test build
# compiles the test areas and the glue layers in units of several files, and
# inside a unit a file that lacks an include still compiles when an earlier
# file of the unit brought the header in; the default build compiles each
# file alone and stops at it. So every file of a unit but its first is
# compiled here alone, syntax only, with its unit's command: the same flags,
# include paths and precompiled header, which holds Qt headers only and
# which the default build uses too. The files that the test build compiles
# alone, each unit's first among them, are checked by that build.
#   bash scripts/check-includes.sh             # in build/include-check
#   bash scripts/check-includes.sh build/test  # in a configured test build
# Without a folder it configures build/include-check with the test build's
# options; either way it generates the moc files and precompiled headers the
# units need, and builds nothing else.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -gt 0 ]; then
    build=$1
else
    build=build/include-check
    cmake -S . -B "$build" -G Ninja \
        -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
        -DORLENTA_SANITIZE=ON -DORLENTA_WERROR=ON \
        -DORLENTA_TESTS=ON -DORLENTA_BENCH=OFF -DORLENTA_UNITY_TESTS=ON -DORLENTA_UNITY_LIBS=ON >/dev/null
fi
build=$(cd "$build" && pwd)
if [ ! -f "$build/compile_commands.json" ]; then
    echo "check-includes: $build has no compile_commands.json; configure it first" >&2
    exit 1
fi
jobs=$(nproc)
work="$build/check-includes"
mkdir -p "$work"

# The compile commands, one a line, unescaped from their JSON strings (CMake
# escapes only backslashes and double quotes in them). With Ninja every
# command runs in the top of the build folder.
sed -n 's/^  "command": "\(.*\)",$/\1/p' "$build/compile_commands.json" |
    sed 's/\\\(.\)/\1/g' >"$work/all-commands"

# The moc files the sources include, as the build's moc step writes them;
# an up-to-date target costs a time-stamp check.
find "$build" -name AutogenInfo.json -print0 |
    xargs -0 -r -I{} -P "$jobs" cmake -E cmake_autogen {} "" >/dev/null

# The precompiled headers, built here from the build's own commands when the
# build has not made them or their header list changed since.
: >"$work/pch-commands"
while IFS= read -r command; do
    header=${command##* }
    header=${header%.cxx}
    if [ ! "$header.gch" -nt "$header" ]; then
        printf '%s\n' "$command" >>"$work/pch-commands"
    fi
done < <(grep ' -c [^ ]*/cmake_pch\.hxx\.cxx$' "$work/all-commands" || true)

# One command a file of a unit, the first of each unit left out: the unit's
# command with the file in place of the unit and no output.
: >"$work/commands"
while IFS= read -r command; do
    unit=${command##* }
    flags=${command%% -o *}
    sed -n 's/^#include "\(.*\)"$/\1/p' "$unit" | tail -n +2 |
        while IFS= read -r file; do
            printf '%s -fsyntax-only %s\n' "$flags" "$file"
        done >>"$work/commands"
done < <(grep ' -c [^ ]*/Unity/unity_[0-9]*_cxx\.cxx$' "$work/all-commands" || true)

# Runs one command in the build folder; on failure prints the file and the
# compiler's messages in one piece, so parallel failures do not interleave.
cat >"$work/compile-one.sh" <<'EOF'
cd "$1"
if ! out=$(eval "$2" 2>&1); then
    printf '\n%s does not compile on its own:\n%s\n' "${2##* }" "$out"
    exit 1
fi
EOF

cd "$build"
if [ -s "$work/pch-commands" ]; then
    tr '\n' '\0' <"$work/pch-commands" |
        xargs -0 -r -n 1 -P "$jobs" bash "$work/compile-one.sh" "$build"
fi
count=$(wc -l <"$work/commands")
if ! tr '\n' '\0' <"$work/commands" |
    xargs -0 -r -n 1 -P "$jobs" bash "$work/compile-one.sh" "$build"; then
    echo "check-includes: some of $count files compiled in units do not compile on their own" >&2
    exit 1
fi
