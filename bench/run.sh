#!/bin/sh
# Builds the release preset and runs the benchmark suite: five repetitions,
# medians only, the JSON results kept beside the program. Then prints a table
# of the medians (processor time per operation, allocations per operation,
# ratio to the floor where a workload has one) and how the figures stand
# against their targets, through bench/summary.py and Debian's python3. With valgrind installed it adds callgrind's
# instruction counts per operation for the workloads with a floor, which the
# load of a shared machine does not sway (NORVANE_BENCH_CALLGRIND=0 skips
# them).
#
#   bench/run.sh [BUILD_DIR] [-- FLAGS FOR THE BENCHMARK PROGRAM]
#
# BUILD_DIR defaults to build/release, the release preset's own.
set -eu
cd "$(dirname "$0")/.."

build=build/release
if [ $# -gt 0 ] && [ "$1" != "--" ]; then
    build=$1
    shift
fi
if [ $# -gt 0 ] && [ "$1" = "--" ]; then shift; fi

cmake --preset release -B "$build" >/dev/null
cmake --build "$build" -j2 --target norvane_bench

program=$build/bench/norvane_bench
results=$build/bench/results.json
# The repetitions of all workloads run interleaved in random order, so that a
# change in the machine's load falls on a workload and its floor alike.
"$program" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_enable_random_interleaving=true \
    --benchmark_out="$results" --benchmark_out_format=json "$@"

python=/usr/bin/python3
"$python" bench/summary.py results "$results"

# instructions NAME LOOP COUNT UNITS: "NAME TOTAL COUNT UNITS", TOTAL being
# callgrind's count for COUNT operations of the program's --loop=LOOP.
instructions() {
    total=$(valgrind --tool=callgrind --toggle-collect='*runMeasured*' --callgrind-out-file=/dev/null \
        "$program" --loop="$2:$3" 2>&1 >/dev/null | sed -n 's/.*I *refs: *//p' | tr -d ',')
    echo "$1 ${total:-0} $3 $4"
}

if [ "${NORVANE_BENCH_CALLGRIND:-1}" != 0 ] && command -v valgrind >/dev/null 2>&1; then
    {
        instructions floor_parse floor_parse 20000 1
        instructions parse_release parse_release 20000 1
        instructions floor_print floor_print 20000 1
        instructions print print 20000 1
        instructions rename_state_path rename_state_path 20000 1
        instructions rename rename 20000 1
        instructions deep/100 deep/100 2000 100
        instructions deep/10000 deep/10000 20 10000
    } | "$python" bench/summary.py instructions
fi
