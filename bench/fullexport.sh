#!/usr/bin/env bash
# Batch exports at full size timed, and their memory measured, against the
# tools of LibRaw and libvips on the same files in the same run:
#   raw   COUNT (20) copies of a 24 MP DNG exported as "Full-size JPEG" by
#         `orlenta-cli run`, beside `dcraw_emu` full decodes (no -h) of the
#         same files in parallel, one process per core;
#   jpeg  COUNT (100) copies of a 6 MP JPEG exported as "Full-size JPEG",
#         beside `vips copy` of the same files to JPEG in parallel, one
#         process per core.
# The two alternate, RUNS times each; every run and the medians are printed,
# with the ratio of the times and the peak resident memory of each side.
#   bench/fullexport.sh raw|jpeg BUILD_DIR [RUNS] [CPUS] [COUNT]
# BUILD_DIR holds a release build with benchmarks (apps/cli/orlenta-cli and
# bench/bench_decode, which writes the DNG). CPUS, when given, is a taskset
# CPU list (for example 0,1) that both sides run on, the yardstick then one
# process per CPU of it. The catalog is made once, before the timed runs; the
# export's time is the whole `orlenta-cli run` (start, catalog, export, exit).
# Peaks come from /usr/bin/time: ours is the one orlenta-cli process (all of
# its threads); the yardstick's is the largest of its processes (the
# children's maximum that the kernel reports to xargs), not their sum.
set -euo pipefail

mode=${1:?usage: fullexport.sh raw|jpeg BUILD_DIR [RUNS] [CPUS] [COUNT]}
build=${2:?usage: fullexport.sh raw|jpeg BUILD_DIR [RUNS] [CPUS] [COUNT]}
runs=${3:-5}
cpus=${4:-}
case "$mode" in
raw) count=${5:-20} ;;
jpeg) count=${5:-100} ;;
*)
    echo "unknown mode $mode (raw or jpeg)" >&2
    exit 2
    ;;
esac
cli="$(cd "$build" && pwd)/apps/cli/orlenta-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/common.sh"

for tool in /usr/bin/time $([[ $mode == raw ]] && echo dcraw_emu || echo vips); do
    bench_require "$tool"
done
bench_pin "$cpus"
export ORLENTA_CLI_SETTINGS_DIR="$work/settings"

mkdir -p "$work/in" "$work/out" "$work/theirs"
if [[ $mode == raw ]]; then
    ext=dng
    "$build/bench/bench_decode" --write-dng="$work/in/IMG_0000.dng"
    what="$count x 6000 x 4000 DNG"
else
    ext=jpg
    # A 3000 x 2000 photo with detail everywhere: a colour gradient under
    # noise, so that neither side meets flat blocks.
    vips xyz "$work/xy.v" 3000 2000
    vips bandjoin_const "$work/xy.v" "$work/xyz.v" 120
    vips gaussnoise "$work/noise.v" 3000 2000 --sigma 24 --mean 0
    vips bandjoin "$work/noise.v $work/noise.v $work/noise.v" "$work/noise3.v"
    vips linear "$work/xyz.v" "$work/rgb.v" "0.07 0.11 0.9" "20 30 10"
    vips add "$work/rgb.v" "$work/noise3.v" "$work/sum.v"
    vips cast "$work/sum.v" "$work/in/IMG_0000.jpg[Q=92]" uchar
    rm -f "$work"/*.v
    what="$count x 3000 x 2000 JPEG"
fi
for ((i = 1; i < count; ++i)); do
    cp "$work/in/IMG_0000.$ext" "$(printf '%s/in/IMG_%04d.%s' "$work" "$i" "$ext")"
done

paths=$(printf '"%s",' "$work"/in/*."$ext")
cat >"$work/import.json" <<EOF
[{"tool": "import_photos", "arguments": {"paths": "$work/in", "build_previews": false, "skip_duplicates": false}}]
EOF
cat >"$work/export.json" <<EOF
[{"tool": "export_photos", "arguments": {"photos": [${paths%,}], "preset": "Full-size JPEG",
  "spec": {"folder": "$work/out", "conflict": "overwrite"}}}]
EOF
"$cli" run "$work/import.json" --catalog "$work/bench.pkcat" >/dev/null 2>&1

# "SECONDS KILOBYTES" of one run of the command (wall time and peak resident
# set from /usr/bin/time), its output thrown away; fails loudly when the
# command fails.
measure() {
    if ! "${pin[@]}" /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>"$work/stderr"; then
        cat "$work/stderr" >&2
        echo "failed: $*" >&2
        exit 1
    fi
    cat "$work/time"
}

ours() {
    rm -f "$work"/out/*
    measure "$cli" run "$work/export.json" --catalog "$work/bench.pkcat"
    if [[ $(ls "$work/out" | wc -l) -ne $count ]]; then
        echo "the export wrote $(ls "$work/out" | wc -l) of $count files" >&2
        exit 1
    fi
}
theirs() {
    rm -f "$work"/theirs/* "$work"/in/*.ppm
    if [[ $mode == raw ]]; then
        # Each dcraw_emu writes its PPM next to the file it reads.
        printf '%s\n' "$work"/in/*.dng | measure xargs -P "$jobs" -n 1 dcraw_emu
    else
        printf '%s\n' "$work"/in/*.jpg |
            measure xargs -P "$jobs" -I{} sh -c 'vips copy "$1" "$2/$(basename "$1")[Q=92]"' _ {} "$work/theirs"
    fi
}

yard=$([[ $mode == raw ]] && echo "dcraw_emu" || echo "vips copy")
echo "photos: $what, runs: $runs, cpus: ${cpus:-all} ($jobs), load: $(cut -d' ' -f1-3 /proc/loadavg)"
ta=() tb=() ma=() mb=()
for ((i = 0; i < runs; ++i)); do
    ours >"$work/ours.txt"
    read -r t m <"$work/ours.txt"
    ta+=("$t") ma+=("$m")
    theirs >"$work/theirs.txt"
    read -r t m <"$work/theirs.txt"
    tb+=("$t") mb+=("$m")
    printf 'run %d: export %7.2f s %6.0f MB  %s %7.2f s %5.0f MB a process  ratio %5.2f\n' "$((i + 1))" \
        "${ta[-1]}" "$(echo "${ma[-1]} / 1024" | bc -l)" "$yard" "${tb[-1]}" "$(echo "${mb[-1]} / 1024" | bc -l)" \
        "$(echo "${ta[-1]} / ${tb[-1]}" | bc -l)"
done
a=$(printf '%s\n' "${ta[@]}" | median)
b=$(printf '%s\n' "${tb[@]}" | median)
pa=$(printf '%s\n' "${ma[@]}" | sort -g | tail -1)
pb=$(printf '%s\n' "${mb[@]}" | sort -g | tail -1)
printf '%-40s ours %7.2f s, peak %6.0f MB  reference %7.2f s, peak %5.0f MB a process  ratio %5.2f  (load after: %s)\n' \
    "export $count $ext full size vs $yard" "$a" "$(echo "$pa / 1024" | bc -l)" "$b" "$(echo "$pb / 1024" | bc -l)" \
    "$(echo "$a / $b" | bc -l)" "$(cut -d' ' -f1-3 /proc/loadavg)"
