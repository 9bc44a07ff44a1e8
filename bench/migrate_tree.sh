#!/bin/sh
# Times the migration of a design tree in place against copying it: a tree
# of FILES files holding LINES generated cnames in all (those of
# make_rename_input.py, with its 2,000-row table) is copied with `cp -r`,
# then migrated with `cname rename --in-place -j JOBS`. Prints the wall and
# processor times of each (GNU time) and the projection of the migration to
# 10^8 lines.
#
#   bench/migrate_tree.sh [BUILD_DIR] [LINES] [FILES] [JOBS]
#
# BUILD_DIR defaults to build/release; LINES to 10000000, FILES to 1000,
# JOBS to 2. The tree is written under BUILD_DIR/migrate-tree (about 120
# bytes a line, twice while the migration stages its temporaries).
set -eu
cd "$(dirname "$0")/.."

build=${1:-build/release}
lines=${2:-10000000}
files=${3:-1000}
jobs=${4:-2}
cname=$build/tools/cname
work=$build/migrate-tree
[ -x "$cname" ] || { echo "migrate_tree: no $cname; build the release preset first" >&2; exit 2; }

rm -rf "$work"
mkdir -p "$work"
python3 bench/make_rename_input.py "$work/input" "$lines" >/dev/null
mkdir -p "$work/tree"
# FILES files of about equal size, in ten folders, cut at line ends.
(cd "$work/tree" && split -n "l/$files" -d -a 4 --additional-suffix=.cnames ../input/lines.cnames part)
i=0
for f in "$work"/tree/part*.cnames; do
    d="$work/tree/block$((i % 10))"
    mkdir -p "$d"
    mv "$f" "$d/"
    i=$((i + 1))
done
rm "$work/input/lines.cnames"
sync

# timed NAME COMMAND...: "NAME wall-seconds cpu-seconds".
timed() {
    name=$1
    shift
    /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || {
        cat "$work/stderr" >&2
        exit 1
    }
    read -r wall user sys <"$work/time"
    echo "$name $wall $(echo "$user + $sys" | bc)"
}

echo "tree: $lines lines in $files files ($(du -sh "$work/tree" | cut -f1))"
echo "run wall-seconds cpu-seconds"
timed cp_r cp -r "$work/tree" "$work/copy"
rm -rf "$work/copy"
timed cp_r_sync sh -c "cp -r '$work/tree' '$work/copy' && sync"
rm -rf "$work/copy"
sync
result=$(timed "cname_rename_in_place_-j$jobs" "$cname" rename --map "$work/input/renames.tsv" --in-place \
    --file "$work/tree" --include '*.cnames' -j "$jobs" -q)
echo "$result"
wall=$(echo "$result" | cut -d' ' -f2)
echo "projected to 10^8 lines: $(echo "scale=1; $wall * 100000000 / $lines" | bc) s wall"
rm -rf "$work"
