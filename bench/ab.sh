#!/bin/sh
# A/B of two builds of the library in one run: builds the library of an
# earlier commit (from `git archive`, in a directory of its own) and of the
# working tree (the release preset), then runs bench/ab_bench on both, the
# repetitions of both interleaved in random order, and prints the medians
# of parse, print and rename side by side with B's ratio to A. With valgrind
# installed it adds callgrind's instruction counts per operation, which the
# load of a shared machine does not sway (NORVANE_BENCH_CALLGRIND=0 skips
# them).
#
#   bench/ab.sh COMMIT [BUILD_DIR]      A: COMMIT's library, B: the working tree's
#
# BUILD_DIR defaults to build/release.
set -eu
cd "$(dirname "$0")/.."

commit=${1:?usage: bench/ab.sh COMMIT [BUILD_DIR]}
build=${2:-build/release}

cmake --preset release -B "$build" >/dev/null
cmake --build "$build" -j2 --target norvane ab_bench >/dev/null

old=$build/ab/$(git rev-parse --short "$commit")
if [ ! -f "$old/built" ]; then
    rm -rf "$old"
    mkdir -p "$old/source"
    git archive "$commit" | tar -x -C "$old/source"
    # Only the library: a commit's tests and tools are not needed here.
    cmake -S "$old/source" -B "$old/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVANE_BUILD_TESTS=OFF \
        -DNORVANE_BUILD_TOOLS=OFF >/dev/null
    cmake --build "$old/build" -j2 --target norvane >/dev/null
    touch "$old/built"
fi
# The two files must differ in name: the dynamic loader keeps one object per
# path.
a=$old/libnorvane-A.so
b=$build/ab/libnorvane-B.so
cp "$(find "$old/build" -name 'libnorvane.so.*.*.*' | head -1)" "$a"
cp "$(find "$build/dll" -name 'libnorvane.so.*.*.*' | head -1)" "$b"

program=$build/bench/ab_bench
results=$build/ab/results.json
"$program" "$a" "$b" --benchmark_repetitions=9 --benchmark_report_aggregates_only=true \
    --benchmark_enable_random_interleaving=true \
    --benchmark_out="$results" --benchmark_out_format=json >/dev/null
echo "A: $commit   B: the working tree"
/usr/bin/python3 bench/summary.py ab "$results"

if [ "${NORVANE_BENCH_CALLGRIND:-1}" != 0 ] && command -v valgrind >/dev/null 2>&1; then
    echo ""
    echo "| workload | A instructions/op | B instructions/op | B/A |"
    echo "|---|---:|---:|---:|"
    for workload in parse_release print rename; do
        counts=""
        for which in A B; do
            total=$(valgrind --tool=callgrind --toggle-collect='*runMeasured*' --callgrind-out-file=/dev/null \
                "$program" "$a" "$b" --loop="$workload/$which:20000" 2>&1 | sed -n 's/.*I *refs: *//p' | tr -d ',')
            counts="$counts ${total:-0}"
        done
        echo "$workload$counts" | awk '{ printf "| %s | %d | %d | %.3f |\n", $1, $2 / 20000, $3 / 20000, ($2 > 0 ? $3 / $2 : 0) }'
    done
fi
