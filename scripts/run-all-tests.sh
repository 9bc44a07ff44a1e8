#!/bin/sh
# Runs every test: the Linux build, the same tests under the address and
# undefined-behaviour sanitizers, the 32- and 64-bit Windows DLLs' tests under
# wine, the native tests under valgrind memcheck, and the fuzz targets (replaying their
# corpora, then fuzzing for FUZZ_SECONDS each). Installs what is missing.
set -u
cd "$(dirname "$0")/.."

./scripts/install-deps.sh build windows fuzz memcheck || exit 1

passed=0
failed=0
failures=""

# stage NAME COMMAND...: runs one stage and keeps the count.
stage() {
    name=$1
    shift
    echo "==== $name"
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        failures="$failures $name"
        echo "==== $name FAILED"
    fi
}

build() {
    cmake --preset "$1" >/dev/null && cmake --build --preset "$1"
}

stage native-build build native
stage native-tests ctest --preset native
stage asan-build build asan
stage asan-tests ctest --preset asan
stage windows-build build mingw
stage windows-tests ctest --preset mingw
stage windows64-build build mingw64
stage windows64-tests ctest --preset mingw64
stage memcheck ./tests/memcheck.sh build/native
stage fuzz ./fuzz/run.sh

echo
[ -n "$failures" ] && echo "failed stages:$failures"
echo "stages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
