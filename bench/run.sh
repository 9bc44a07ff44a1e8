#!/bin/sh
# Builds the release preset and runs the benchmark suite: five repetitions,
# medians only, the JSON results kept beside the program. Then prints a table
# of the medians (processor time per operation, allocations per operation,
# ratio to the floor where a workload has one) and how the figures stand
# against their targets. With valgrind installed it adds callgrind's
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

# The JSON has one key per line; every benchmark entry is an object whose
# aggregate_name says which statistic it holds.
awk '
function value(line) {
    sub(/^[^:]*: */, "", line)
    sub(/,$/, "", line)
    gsub(/"/, "", line)
    return line
}
/^ *\{/ { run = ""; statistic = ""; perOp = ""; allocs = ""; bytes = ""; familyIndex = 0; instance = 0; next }
/"family_index":/ { familyIndex = value($0) + 0 }
/"per_family_instance_index":/ { instance = value($0) + 0 }
/"run_name":/ { run = value($0); sub(/\/manual_time$/, "", run) }
/"aggregate_name":/ { statistic = value($0) }
/"time_per_op":/ { perOp = value($0) * 1e9 }
/"allocs_per_op":/ { allocs = value($0) + 0 }
/"bytes_per_level":/ { bytes = value($0) + 0 }
/^ *\},?$/ {
    if (statistic == "median" && run != "" && !(run in ns)) {
        # In the order the workloads are registered, whatever order they ran in.
        key = familyIndex * 1000 + instance
        for (i = ++count; i > 1 && sortKey[i - 1] > key; --i) {
            order[i] = order[i - 1]
            sortKey[i] = sortKey[i - 1]
        }
        order[i] = run
        sortKey[i] = key
        ns[run] = perOp
        allocations[run] = allocs
        if (bytes != "") perLevel[run] = bytes
    }
    run = ""
}
function ratio(a, b) { return (a in ns) && (b in ns) && ns[b] > 0 ? ns[a] / ns[b] : "" }
function verdict(ok) { return ok ? "met" : "MISSED" }
END {
    floorOf["parse_release"] = "floor_parse"
    floorOf["print"] = "floor_print"
    print ""
    print "| workload | median ns/op | allocs/op | ratio to floor |"
    print "|---|---:|---:|---:|"
    for (i = 1; i <= count; ++i) {
        name = order[i]
        shown = ""
        if (name in floorOf) shown = sprintf("%.2f (%s)", ratio(name, floorOf[name]), floorOf[name])
        printf "| %s | %.1f | %.2f | %s |\n", name, ns[name], allocations[name], shown
    }
    print ""
    print "Times are processor time per operation: per cname for parse, query and print, per text for"
    print "rename, per registration for register, per level for the deep workloads."
    print ""
    print "Targets (reported, not enforced):"
    r = ratio("parse_release", "floor_parse")
    if (r != "")
        printf "- parse_release: %.2fx floor_parse (<= 1.5: %s), %.2f allocs/op (<= 25: %s)\n", r,
               verdict(r <= 1.5), allocations["parse_release"], verdict(allocations["parse_release"] <= 25)
    r = ratio("print", "floor_print")
    if (r != "")
        printf "- print: %.2fx floor_print (<= 2: %s), %.2f allocs/op (0: %s)\n", r, verdict(r <= 2),
               allocations["print"], verdict(allocations["print"] == 0)
    split("deep deep_parse deep_print deep_release", family, " ")
    for (f = 1; f <= 4; ++f) {
        r = ratio(family[f] "/10000", family[f] "/100")
        if (r != "")
            printf "- %s per level: /10000 is %.2fx /100 (<= 1.3: %s)\n", family[f], r, verdict(r <= 1.3)
    }
    if ("parse_release" in perLevel)
        printf "\nMemory of a state of R: %.1f bytes per level (record, sequences and names, malloc chunks)\n",
               perLevel["parse_release"]
    for (i = 1; i <= count; ++i)
        if (order[i] ~ /^deep_parse\// && order[i] in perLevel)
            printf "Memory of a state of %s: %.1f bytes per level\n", order[i], perLevel[order[i]]
}
' "$results"

# instructions LOOP COUNT UNITS: callgrind's count for COUNT operations of
# the program's --loop=LOOP, per operation and per UNITS of one operation.
instructions() {
    valgrind --tool=callgrind --toggle-collect='*runMeasured*' --callgrind-out-file=/dev/null \
        "$program" --loop="$1:$2" 2>&1 >/dev/null |
        sed -n 's/.*I *refs: *//p' | tr -d ',' | awk -v n="$2" -v units="$3" '{ printf "%.0f", $1 / n / units }'
}

if [ "${NORVANE_BENCH_CALLGRIND:-1}" != 0 ] && command -v valgrind >/dev/null 2>&1; then
    echo ""
    echo "Instructions per operation (callgrind, the operation's loop only; the deep ones per level):"
    echo ""
    echo "| workload | instructions/op | ratio |"
    echo "|---|---:|---:|"
    floorParse=$(instructions floor_parse 20000 1)
    parse=$(instructions parse_release 20000 1)
    floorPrint=$(instructions floor_print 20000 1)
    print=$(instructions print 20000 1)
    rename=$(instructions rename 20000 1)
    deep100=$(instructions deep/100 2000 100)
    deep10000=$(instructions deep/10000 20 10000)
    ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
    echo "| floor_parse | $floorParse | |"
    echo "| parse_release | $parse | $(ratio "$parse" "$floorParse") to floor_parse |"
    echo "| floor_print | $floorPrint | |"
    echo "| print | $print | $(ratio "$print" "$floorPrint") to floor_print |"
    echo "| rename | $rename | |"
    echo "| deep/100 | $deep100 | |"
    echo "| deep/10000 | $deep10000 | $(ratio "$deep10000" "$deep100") to deep/100 |"
fi
