#!/bin/sh
# Runs every test: the Linux build, the same tests under the address and
# undefined-behaviour sanitizers, the 32- and 64-bit Windows DLLs' tests under
# wine, the native tests under valgrind memcheck, the Python package's tests
# against the native build, and the fuzz targets (replaying their
# corpora, then fuzzing for FUZZ_SECONDS each, 40 unless set). Installs
# what is missing.
set -u
cd "$(dirname "$0")/.."

./scripts/install-deps.sh build windows fuzz memcheck python || exit 1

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

# The Python package's tests with Debian's interpreter, which has pytest and
# Hypothesis, against the native build. pytest exits with 5 when it
# collected no test: that fails the stage like any other status.
python_tests() {
    root=$(pwd)
    (cd python && NORVANE_BUILD_DIR="$root/build/native" \
        NORVANE_LIBRARY="$root/build/native/dll/norvane/libnorvane.so.1" /usr/bin/python3 -m pytest -q)
    status=$?
    [ "$status" -eq 5 ] && echo "python-tests: pytest found no tests" >&2
    return "$status"
}

stage native-build build native
stage native-tests ctest --preset native
stage python-tests python_tests
stage asan-build build asan
stage asan-tests ctest --preset asan
stage windows-build build mingw
stage windows-tests ctest --preset mingw
stage windows64-build build mingw64
stage windows64-tests ctest --preset mingw64
stage memcheck ./tests/memcheck.sh build/native
# Four targets at 40 s keep the whole run near 12 minutes on two cores;
# fuzz/run.sh alone fuzzes longer.
stage fuzz env FUZZ_SECONDS="${FUZZ_SECONDS:-40}" ./fuzz/run.sh

echo
[ -n "$failures" ] && echo "failed stages:$failures"
echo "stages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
