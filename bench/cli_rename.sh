#!/bin/sh
# Times a rename of 10^6 generated cnames (3 to 10 levels, most with
# bindings) with a 2,000-row table: the bare loop over the state path (read
# a line, parse it in rename mode, print, release, write: bare_rename_state,
# what dsGetUpdatedCPath did before its rewrite pass), the bare loop over the
# library (the same with dsGetUpdatedCPath) and `cname rename` with one job
# and with two worker processes, the latter also on a fifth of the lines, to
# show that its memory does not grow with the input. Prints the median wall
# time of RUNS runs of each, its ratio to the state path's loop and the peak
# resident memory.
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
cmake --build "$build" -j2 --target cname bare_rename bare_rename_state >/dev/null

data=$build/bench/rename-input-$lines
if [ ! -f "$data/lines.cnames" ]; then
    /usr/bin/python3 bench/make_rename_input.py "$data" "$lines"
fi
table=$data/renames.tsv
input=$data/lines.cnames
tool=$build/tools/cname
[ -x "$tool" ] || tool=$(find "$build" -name cname -type f -perm -u+x | head -1)
bare=$build/bench/bare_rename
bareState=$build/bench/bare_rename_state
short=$data/short.cnames
head -n $((lines / 5)) "$input" >"$short"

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
measure bare_loop_state_path "$bareState" "$table" >>"$results"
measure bare_loop "$bare" "$table" >>"$results"
measure "cname_rename_-j1" "$tool" rename -j 1 --map "$table" --file "$input" >>"$results"
measure "cname_rename_-j2" "$tool" rename -j 2 --map "$table" --file "$input" >>"$results"
measure "cname_rename_-j2_fifth" "$tool" rename -j 2 --map "$table" --file "$short" >>"$results"

# The same bytes from every variant.
"$bare" "$table" <"$input" | cksum >"$data/bare.sum"
"$bareState" "$table" <"$input" | cksum >"$data/bare-state.sum"
cmp -s "$data/bare.sum" "$data/bare-state.sum" || echo "WARNING: the bare loop wrote other bytes than the state path's loop"
for jobs in 1 2; do
    "$tool" rename -q -j "$jobs" --map "$table" --file "$input" 2>/dev/null | cksum >"$data/cname-$jobs.sum"
    cmp -s "$data/bare.sum" "$data/cname-$jobs.sum" || echo "WARNING: cname -j $jobs wrote other bytes than the bare loop"
done

echo ""
echo "rename of $lines lines, $(wc -l <"$table") table rows, median of $runs runs:"
echo ""
echo "| run | seconds | ratio to the state path's loop | peak memory (MB) |"
echo "|---|---:|---:|---:|"
awk 'NR == 1 { base = $2 }
     { printf "| %s | %.2f | %.2f | %.1f |\n", $1, $2, (base > 0 ? $2 / base : 0), $3 / 1024 }' "$results"
echo ""
echo "(cname_rename_-j2_fifth: the same run on the first fifth of the lines, for its memory)"
echo "Targets (reported, not enforced): cname rename -j 1 at most 0.30x of the state path's loop, -j 2 at most 0.18x."
