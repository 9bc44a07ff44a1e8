#!/bin/sh
# Builds the fuzz targets (the fuzz preset, clang with the address and
# undefined-behaviour sanitizers), replays each committed corpus, then fuzzes
# each target for FUZZ_SECONDS (default 60). Exits non-zero when any input
# crashes a target; prints the executions per second of each.
#
#   fuzz/run.sh [build-dir]        default build/fuzz, or FUZZ_BUILD_DIR
#
# New inputs go to <build-dir>/fuzz/found/<target>, crashes to
# <build-dir>/fuzz/crash-<target>-*; the committed corpus is only read.
# A crash worth keeping is copied into fuzz/corpus/<target>/ by hand.
set -u
cd "$(dirname "$0")/.."

build=${1:-${FUZZ_BUILD_DIR:-build/fuzz}}
seconds=${FUZZ_SECONDS:-60}
max_len=${FUZZ_MAX_LEN:-4096}
targets="fuzz_parse_print fuzz_rewrite fuzz_build fuzz_cname_input"

cmake --preset fuzz -B "$build" >/dev/null || exit 1
cmake --build "$build" -j2 --target $targets || exit 1

status=0
summary=""
for target in $targets; do
    program=$build/fuzz/$target
    corpus=fuzz/corpus/$target
    found=$build/fuzz/found/$target
    log=$build/fuzz/$target.log
    mkdir -p "$found"

    echo "==== $target: replaying $corpus"
    if ! "$program" -runs=0 "$corpus" >"$log.replay" 2>&1; then
        tail -n 40 "$log.replay"
        echo "==== $target: a committed input fails"
        status=1
        summary="$summary
  $target: a committed input fails"
        continue
    fi

    echo "==== $target: fuzzing for $seconds s"
    "$program" -max_len="$max_len" -max_total_time="$seconds" -timeout=10 \
        -dict=fuzz/cname.dict -print_final_stats=1 \
        -artifact_prefix="$build/fuzz/crash-$target-" \
        "$found" "$corpus" >"$log" 2>&1
    result=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    if [ "$result" -ne 0 ]; then
        tail -n 60 "$log"
        echo "==== $target: crashed (exit $result); the input is in $build/fuzz/crash-$target-*"
        status=1
        summary="$summary
  $target: CRASHED after ${runs:-?} runs"
    else
        summary="$summary
  $target: ${runs:-?} runs in $seconds s, ${speed:-?} exec/s"
    fi
done

echo "==== fuzzing summary:$summary"
exit $status
