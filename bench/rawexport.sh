#!/usr/bin/env bash
# A batch export of raw files at web size timed against LibRaw's own
# dcraw_emu on the same files in the same run: COUNT copies of a 24 MP DNG
# exported at 2048 px ("Web 2048 px") by `orlenta-cli run`, beside
# `dcraw_emu -h` (half size) decoding the same files in parallel, one
# process per core. The two alternate, RUNS times each; every time, the
# medians and the ratio are printed.
#   bench/rawexport.sh BUILD_DIR [RUNS] [CPUS] [COUNT]
# BUILD_DIR holds a release build with benchmarks (apps/cli/orlenta-cli and
# bench/bench_decode, which writes the DNG). CPUS, when given, is a taskset
# CPU list (for example 0,1) that both sides run on; dcraw_emu then runs one
# process per CPU of it. COUNT is 20 unless given. The catalog is made once,
# before the timed runs, and the export's time is the whole `orlenta-cli run`
# (start, catalog, export, exit).
set -euo pipefail

build=${1:?usage: rawexport.sh BUILD_DIR [RUNS] [CPUS] [COUNT]}
runs=${2:-5}
cpus=${3:-}
count=${4:-20}
cli="$(cd "$build" && pwd)/apps/cli/orlenta-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/common.sh"

bench_require dcraw_emu libraw-bin
bench_pin "$cpus"
export ORLENTA_CLI_SETTINGS_DIR="$work/settings"

mkdir -p "$work/raws" "$work/out" "$work/half"
"$build/bench/bench_decode" --write-dng="$work/raws/RAW_0000.dng"
for ((i = 1; i < count; ++i)); do
    cp "$work/raws/RAW_0000.dng" "$(printf '%s/raws/RAW_%04d.dng' "$work" "$i")"
done

paths=$(printf '"%s",' "$work"/raws/*.dng)
cat >"$work/import.json" <<EOF
[{"tool": "import_photos", "arguments": {"paths": "$work/raws", "build_previews": false, "skip_duplicates": false}}]
EOF
cat >"$work/export.json" <<EOF
[{"tool": "export_photos", "arguments": {"photos": [${paths%,}], "preset": "Web 2048 px",
  "spec": {"folder": "$work/out", "conflict": "overwrite"}}}]
EOF
"$cli" run "$work/import.json" --catalog "$work/bench.pkcat" >/dev/null 2>&1

ours() {
    rm -f "$work"/out/*
    "$cli" run "$work/export.json" --catalog "$work/bench.pkcat"
    [[ $(ls "$work/out" | wc -l) -eq $count ]]
}
theirs() {
    # Each dcraw_emu writes its PPM next to the file it reads.
    printf '%s\n' "$work"/raws/*.dng | xargs -P "$jobs" -n 1 dcraw_emu -h
}
export -f ours theirs
export cli work count jobs

echo "photos: $count x 6000 x 4000 DNG, runs: $runs, cpus: ${cpus:-all} ($jobs), load: $(cut -d' ' -f1-3 /proc/loadavg)"
a=()
b=()
for ((i = 0; i < runs; ++i)); do
    a+=("$(seconds bash -c ours)")
    b+=("$(seconds bash -c theirs)")
    printf 'run %d: export %7.3f s  dcraw_emu -h %7.3f s  ratio %5.2f\n' "$((i + 1))" "${a[-1]}" "${b[-1]}" \
        "$(echo "${a[-1]} / ${b[-1]}" | bc -l)"
done
ma=$(printf '%s\n' "${a[@]}" | median)
mb=$(printf '%s\n' "${b[@]}" | median)
printf '%-34s ours %7.3f s  reference %7.3f s  ratio %5.2f  (load after: %s)\n' \
    "export $count DNG 2048 px vs dcraw_emu -h" "$ma" "$mb" "$(echo "$ma / $mb" | bc -l)" \
    "$(cut -d' ' -f1-3 /proc/loadavg)"
