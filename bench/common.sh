# Shared pieces of the bench scripts that time the program against another
# tool in the same run. Source it after `set -euo pipefail`, with $work set
# to the script's scratch folder.

# bench_pin CPUS: with a taskset CPU list (for example 0,1), every timed
# command runs on those CPUs and $jobs is their number; without one, $jobs is
# every core's.
bench_pin() {
    pin=()
    jobs=$(nproc)
    if [[ -n "${1:-}" ]]; then
        pin=(taskset -c "$1")
        jobs=$(taskset -c "$1" nproc)
    fi
}

# bench_require TOOL [PACKAGE]: ends the script with a note (and success)
# when the yardstick TOOL is not installed; nothing is installed here.
bench_require() {
    if ! command -v "$1" >/dev/null 2>&1; then
        echo "$1: not installed${2:+ ($2)}; nothing to compare with"
        exit 0
    fi
}

# seconds COMMAND...: the wall seconds of one run of the command, pinned as
# bench_pin said. Its standard output goes to $bench_stdout (thrown away
# unless set); when it fails, its standard error is shown and the script ends.
seconds() {
    local start end
    start=$(date +%s.%N)
    if ! "${pin[@]}" "$@" >"${bench_stdout:-/dev/null}" 2>"$work/stderr"; then
        cat "$work/stderr" >&2
        echo "failed: $*" >&2
        exit 1
    fi
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

# The median of the numbers on standard input, one a line.
median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
