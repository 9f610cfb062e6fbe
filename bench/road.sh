#!/usr/bin/env bash
# The whole road timed against LibRaw's own dcraw_emu and vipsthumbnail on the
# same file in the same run: medians of paired runs, in seconds.
#   bench/road.sh BUILD_DIR [RUNS] [CPUS]
# BUILD_DIR holds a release build with benchmarks (apps/cli/orlenta-cli and
# bench/bench_decode, which writes the 24 MP DNG every program reads); CPUS,
# when given, is a taskset CPU list (for example 0-1) that every program runs on.
# Programs that are not installed are reported as skipped, never installed.
set -euo pipefail

build=${1:?usage: road.sh BUILD_DIR [RUNS] [CPUS]}
runs=${2:-5}
cpus=${3:-}
cli="$build/apps/cli/orlenta-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/common.sh"
bench_pin "$cpus"

# Runs the named pair of commands RUNS times each, alternating, and prints
# both medians and their ratio.
pair() {
    local name=$1 ours=$2 theirs=$3
    local a=() b=()
    for ((i = 0; i < runs; ++i)); do
        a+=("$(eval "seconds $ours")")
        b+=("$(eval "seconds $theirs")")
    done
    local ma mb
    ma=$(printf '%s\n' "${a[@]}" | median)
    mb=$(printf '%s\n' "${b[@]}" | median)
    printf '%-34s ours %7.3f s  reference %7.3f s  ratio %5.2f\n' "$name" "$ma" "$mb" "$(echo "$ma / $mb" | bc -l)"
}

have() { command -v "$1" >/dev/null 2>&1; }

"$build/bench/bench_decode" --write-dng="$work/x.dng"
echo "photo: 6000 x 4000 DNG written by bench_decode, runs: $runs, cpus: ${cpus:-all}, load: $(cut -d' ' -f1-3 /proc/loadavg)"

if have dcraw_emu; then
    pair "render 2048 px vs dcraw_emu -h -T" \
        "\"$cli\" render \"$work/x.dng\" -o \"$work/x.jpg\" --size 2048" \
        "dcraw_emu -h -T -Z \"$work/d.tiff\" \"$work/x.dng\""
else
    echo "dcraw_emu: skipped (not installed)"
fi

if have vipsthumbnail && have dcraw_emu; then
    # vipsthumbnail reads the full-size JPEG of the same photo.
    dcraw_emu -T -Z "$work/full.tiff" "$work/x.dng"
    vips copy "$work/full.tiff" "$work/full.jpg[Q=90]" >/dev/null 2>&1 || true
    if [[ -f "$work/full.jpg" ]]; then
        pair "render 2048 px vs vipsthumbnail" \
            "\"$cli\" render \"$work/x.dng\" -o \"$work/x.jpg\"" \
            "vipsthumbnail -s 2048 -o \"$work/v.jpg\" \"$work/full.jpg\""
    else
        echo "vipsthumbnail: skipped (no full-size JPEG could be written)"
    fi
else
    echo "vipsthumbnail: skipped (not installed)"
fi

echo "export vs rawtherapee-cli: skipped (no other raw developer is run here)"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
