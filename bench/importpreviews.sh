#!/usr/bin/env bash
# An import with previews timed against libvips' own vipsthumbnail on the
# same files in the same run: COUNT JPEGs of 6 MP (3000 x 2000) imported in
# place into a fresh catalog with previews on, until the preview task ends
# (bench_importpreviews: the standard preview, 2560 px long edge, and the
# 320 px thumbnail of every photo, JPEG quality 85), beside vipsthumbnail
# making the same two sizes of every file, one process per core (xargs -P).
# The two alternate, RUNS times each; every run and the medians and their
# ratio are printed, with the time until the first screenful of thumbnails
# (48 cells) arrived in the program's grid from the import's start, beside
# vipsthumbnail making the 320 px thumbnails of those 48 files in parallel.
# The first screen counts from the start of the folder's scan, as the scan is
# part of the import here; the time from the import's own start (after the
# scan, where the import dialog's Import button starts it) is printed too.
# Each run also says when the import announced its first photos and when the
# first of those thumbnails arrived; with IMPORT_TRACE=1 in the environment,
# the program's timeline of each run (announcements, every thumbnail, the
# batch's start and end) is printed after it.
#   bench/importpreviews.sh BUILD_DIR [RUNS] [CPUS] [COUNT]
# BUILD_DIR holds a release build with benchmarks (bench/bench_importpreviews).
# CPUS, when given, is a taskset CPU list (for example 0,1) that both sides
# run on; vipsthumbnail then runs one process per CPU of it. COUNT is 1000
# unless given. Each vipsthumbnail keeps to one thread (VIPS_CONCURRENCY=1
# unless set): with a process on every core, its own worker threads would
# only crowd the cores, which makes the yardstick slower, most of all on a
# busy machine.
set -euo pipefail

build=${1:?usage: importpreviews.sh BUILD_DIR [RUNS] [CPUS] [COUNT]}
runs=${2:-3}
cpus=${3:-}
count=${4:-1000}
program="$(cd "$build" && pwd)/bench/bench_importpreviews"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/common.sh"

for tool in vips vipsthumbnail; do
    bench_require "$tool" libvips-tools
done
bench_pin "$cpus"
bench_stdout="$work/stdout"
# The program's settings and remembered catalogs stay in the scratch folder.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
export QT_QPA_PLATFORM=offscreen
export VIPS_CONCURRENCY=${VIPS_CONCURRENCY:-1}

# Eight different photo-like pictures (a coloured gradient with grain), copied
# round to COUNT files; every file is read and decoded in full either way.
mkdir -p "$work/photos" "$work/vips"
for ((k = 0; k < 8; ++k)); do
    v="$work/src$k"
    vips xyz "$v-xy.v" 3000 2000
    vips bandjoin_const "$v-xy.v" "$v-xyz.v" $((60 + 20 * k))
    vips linear "$v-xyz.v" "$v-rgb.v" "0.0$((3 + k)) 0.0$((9 - k)) 0.05" "20 30 10"
    vips gaussnoise "$v-noise.v" 3000 2000 --sigma 12 --mean 0
    vips add "$v-rgb.v" "$v-noise.v" "$v-sum.v"
    vips cast "$v-sum.v" "$v.jpg[Q=92]" uchar
    rm -f "$v"-*.v
done
for ((i = 0; i < count; ++i)); do
    cp "$work/src$((i % 8)).jpg" "$(printf '%s/photos/IMG_%05d.jpg' "$work" "$i")"
done

ours() {
    rm -rf "$work/catalog"
    mkdir -p "$work/catalog"
    "$program" --import="$work/photos" --catalog="$work/catalog/bench.pkcat" ${IMPORT_TRACE:+--trace}
}
theirs() {
    rm -f "$work"/vips/*
    # Every file twice: once for each size.
    for f in "$work"/photos/*.jpg; do
        printf '2560 %s\n320 %s\n' "$f" "$f"
    done | xargs -P "$jobs" -n 2 sh -c \
        'vipsthumbnail -s "$0" -o "'"$work"'/vips/%s_$0.jpg[Q=85]" "$1"'
    [[ $(ls "$work/vips" | wc -l) -eq $((2 * count)) ]]
}
screen() {
    rm -f "$work"/vips/*
    ls "$work"/photos/*.jpg | head -48 | xargs -P "$jobs" -n 1 vipsthumbnail -s 320 -o "$work/vips/%s_320.jpg[Q=85]"
}
export -f ours theirs screen
export program work count jobs

echo "photos: $count x 3000 x 2000 JPEG, runs: $runs, cpus: ${cpus:-all} ($jobs), VIPS_CONCURRENCY=$VIPS_CONCURRENCY, load: $(cut -d' ' -f1-3 /proc/loadavg)"
a=()
b=()
screens=()
afterScan=()
c=()
for ((i = 0; i < runs; ++i)); do
    a+=("$(seconds bash -c ours)")
    line=$(cat "$work/stdout")
    screens+=("$(awk '{ print $4 / 1000 }' <<<"$line")")
    afterScan+=("$(awk '{ print ($4 - $12) / 1000 }' <<<"$line")")
    steps=$(awk '{ printf "%.3f s after the scan; scan %.3f s, photos announced %.3f s, first thumbnail %.3f s", ($4 - $12) / 1000, $12 / 1000, $10 / 1000, $14 / 1000 }' <<<"$line")
    if [[ -n "${IMPORT_TRACE:-}" ]]; then
        cat "$work/stderr"
    fi
    b+=("$(seconds bash -c theirs)")
    c+=("$(seconds bash -c screen)")
    printf 'run %d: import with previews %7.3f s (first screen %5.3f s; %s)  vipsthumbnail %7.3f s (48 thumbnails %5.3f s)  ratio %5.2f  load %s\n' \
        "$((i + 1))" "${a[-1]}" "${screens[-1]}" "$steps" "${b[-1]}" "${c[-1]}" "$(echo "${a[-1]} / ${b[-1]}" | bc -l)" \
        "$(cut -d' ' -f1 /proc/loadavg)"
done
ma=$(printf '%s\n' "${a[@]}" | median)
mb=$(printf '%s\n' "${b[@]}" | median)
ms=$(printf '%s\n' "${screens[@]}" | median)
mi=$(printf '%s\n' "${afterScan[@]}" | median)
mc=$(printf '%s\n' "${c[@]}" | median)
printf '%-40s ours %7.3f s  reference %7.3f s  ratio %5.2f  first screen %5.3f s (%5.3f s after the scan; vipsthumbnail: %5.3f s)  (load after: %s)\n' \
    "import $count JPEG with previews vs vipsthumbnail" "$ma" "$mb" "$(echo "$ma / $mb" | bc -l)" "$ms" "$mi" "$mc" \
    "$(cut -d' ' -f1-3 /proc/loadavg)"
