#!/bin/sh
# Builds the library and the cname tool, then migrates the bundled example
# design tree as a user would: a copy of examples/design/ in
# build/example-migration/ has every cname rewritten in place with the cell
# renames of examples/renames.tsv, the cname files (*.cnames) and the
# second column of the timing annotations (*.tsv) alike, each run writing a
# report of what it changed. First it shows the design's hierarchy, two
# levels deep, as cname tree draws it.
set -eu
cd "$(dirname "$0")/.."

./scripts/install-deps.sh build
cmake --preset native >/dev/null
cmake --build --preset native >/dev/null

cname=./build/native/tools/cname
tree=build/example-migration
rm -rf "$tree" "$tree-report.json" "$tree-annotations-report.json"
cp -R examples/design "$tree"

echo "The hierarchy of examples/design.cnames, two levels deep:"
"$cname" tree --depth 2 --file examples/design.cnames
echo

echo "Migrating $tree in place with the renames of examples/renames.tsv:"
"$cname" rename --map examples/renames.tsv --in-place --file "$tree" --include '*.cnames' \
    --report "$tree-report.json"
"$cname" rename --map examples/renames.tsv --in-place --file "$tree" --include '*.tsv' --field 2 \
    --report "$tree-annotations-report.json"
echo "Reports: $tree-report.json and $tree-annotations-report.json"
echo "What changed: diff -r examples/design $tree"
