#!/bin/sh
# Builds the library and the cname tool, then migrates the bundled example
# design: every cname of examples/design.cnames rewritten with the cell
# renames of examples/renames.tsv.
set -eu
cd "$(dirname "$0")/.."

./scripts/install-deps.sh build
cmake --preset native >/dev/null
cmake --build --preset native >/dev/null
./build/native/tools/cname rename --map examples/renames.tsv --file examples/design.cnames
