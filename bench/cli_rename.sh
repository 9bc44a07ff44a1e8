#!/bin/sh
# Times a rename of 10^6 generated cnames (3 to 10 levels, most with
# bindings) with a 2,000-row table: the bare loop over the library (read a
# line, dsGetUpdatedCPath, write), `cname rename` with one job and, when the
# tool takes -j, with two, and the ordered worker processes on the same
# rename with one and two jobs. Prints the median wall time of RUNS runs of
# each, its ratio to the bare loop and the peak resident memory.
#
#   bench/cli_rename.sh [BUILD_DIR] [LINES] [RUNS]
#
# BUILD_DIR defaults to build/release, the release preset's own.
set -eu
cd "$(dirname "$0")/.."

build=${1:-build/release}
lines=${2:-1000000}
runs=${3:-3}

cmake --preset release -B "$build" >/dev/null
cmake --build "$build" -j2 --target cname bare_rename parallel_rename >/dev/null

data=$build/bench/rename-input-$lines
if [ ! -f "$data/lines.cnames" ]; then
    /usr/bin/python3 bench/make_rename_input.py "$data" "$lines"
fi
table=$data/renames.tsv
input=$data/lines.cnames
tool=$build/tools/cname
[ -x "$tool" ] || tool=$(find "$build" -name cname -type f -perm -u+x | head -1)
bare=$build/bench/bare_rename
parallel=$build/bench/parallel_rename

# measure NAME COMMAND...: runs the command RUNS times with the input on
# standard input and the output thrown away; prints "NAME SECONDS KBYTES",
# the median wall time and the largest peak resident memory.
measure() {
    name=$1
    shift
    samples=""
    peak=0
    i=0
    while [ "$i" -lt "$runs" ]; do
        if [ -x /usr/bin/time ]; then
            /usr/bin/time -f '%e %M' -o "$data/time.out" "$@" <"$input" >/dev/null 2>"$data/$name.err" || true
            read -r seconds kbytes <"$data/time.out"
        else
            start=$(date +%s.%N)
            "$@" <"$input" >/dev/null 2>"$data/$name.err" || true
            end=$(date +%s.%N)
            seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')
            kbytes=0
        fi
        samples="$samples $seconds"
        [ "$kbytes" -gt "$peak" ] && peak=$kbytes
        i=$((i + 1))
    done
    median=$(echo "$samples" | tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
    echo "$name $median $peak"
}

results=$data/results.txt
: >"$results"
measure bare_loop "$bare" "$table" >>"$results"
measure "cname_rename_-j1" "$tool" rename --map "$table" --file "$input" >>"$results"
if "$tool" rename --help 2>&1 | grep -q -- '-j'; then
    measure "cname_rename_-j1_explicit" "$tool" rename -j 1 --map "$table" --file "$input" >>"$results"
    measure "cname_rename_-j2" "$tool" rename -j 2 --map "$table" --file "$input" >>"$results"
fi
measure "ordered_workers_-j1" "$parallel" 1 "$table" >>"$results"
measure "ordered_workers_-j2" "$parallel" 2 "$table" >>"$results"

# The same bytes from every variant.
"$bare" "$table" <"$input" | cksum >"$data/bare.sum"
"$parallel" 2 "$table" <"$input" | cksum >"$data/parallel.sum"
cmp -s "$data/bare.sum" "$data/parallel.sum" || echo "WARNING: the ordered workers wrote other bytes than the bare loop"

echo ""
echo "rename of $lines lines, $(wc -l <"$table") table rows, median of $runs runs:"
echo ""
echo "| run | seconds | ratio to bare loop | peak memory (MB) |"
echo "|---|---:|---:|---:|"
awk 'NR == 1 { base = $2 }
     { printf "| %s | %.2f | %.2f | %.1f |\n", $1, $2, (base > 0 ? $2 / base : 0), $3 / 1024 }' "$results"
echo ""
for jobs in 1 2; do
    echo "ordered_workers_-j$jobs, last run: $(grep 'processor seconds' "$data/ordered_workers_-j$jobs.err")"
done
echo "(with two idle cores, -j 2 takes about the larger of the parent's and half the workers' processor time)"
echo ""
echo "Targets (reported, not enforced): cname rename -j 1 within 1.25x of the bare loop, -j 2 at most 0.65x."
