#!/bin/sh
# Runs the native test programs of a build under valgrind's memcheck and
# exits non-zero on any memory error or any definitely or indirectly lost
# block. The allocation-failure program is left out: it brings its own
# malloc and free, which memcheck would replace.
#
#   tests/memcheck.sh [build-dir]      default build/native
set -u
cd "$(dirname "$0")/.."

build=${1:-build/native}
if [ ! -d "$build/tests" ]; then
    echo "memcheck: no test programs under $build/tests; build the native preset first" >&2
    exit 2
fi
if ! command -v valgrind >/dev/null 2>&1; then
    echo "memcheck: valgrind is not installed (scripts/install-deps.sh memcheck)" >&2
    exit 2
fi

programs=$(find "$build/tests" -name CMakeFiles -prune -o -type f -perm -u+x -name '*_test' -print |
    grep -v '/alloc_failure_test$' | sort)
if [ -z "$programs" ]; then
    echo "memcheck: no test programs found under $build/tests" >&2
    exit 2
fi

logs=$build/memcheck
mkdir -p "$logs"
status=0
for program in $programs; do
    name=$(basename "$program")
    log=$logs/$name.log
    start=$(date +%s)
    valgrind --tool=memcheck --error-exitcode=1 --leak-check=full \
        --errors-for-leak-kinds=definite,indirect \
        "$program" --gtest_brief=1 >"$log" 2>&1
    result=$?
    seconds=$(($(date +%s) - start))
    if [ "$result" -eq 0 ]; then
        echo "memcheck: $name clean (${seconds} s)"
    else
        echo "memcheck: $name FAILED with exit $result (${seconds} s); the report is in $log"
        grep -E '^==[0-9]+== .+' "$log" | grep -vE 'Memcheck, a memory|Copyright|Using Valgrind|Command:' | head -n 40
        status=1
    fi
done
exit $status
