#!/bin/sh
# Installs the build into a fresh prefix, checks what lands there, and builds
# and runs the consumer example against it: through find_package(norvane),
# and through pkg-config, also after the prefix has been moved.
#
#   install_test.sh BUILD_DIR CONSUMER_DIR LIBDIR WORK_DIR C_COMPILER
set -eu
build=$1 consumer=$2 libdir=$3 work=$4 cc=$5

fail() {
    echo "install_test: $*" >&2
    exit 1
}

# A library built with the sanitizers loads their runtime after the
# consumer's own libraries.
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
export ASAN_OPTIONS

rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install failed; see $work/install.log"

for file in include/norvane.h "$libdir/libnorvane.so" "$libdir/libnorvane.so.1" \
    "$libdir/pkgconfig/norvane.pc" "$libdir/cmake/norvane/norvaneConfig.cmake" \
    "$libdir/cmake/norvane/norvaneConfigVersion.cmake" "$libdir/cmake/norvane/norvaneTargets.cmake"; do
    [ -e "$prefix/$file" ] || fail "$file is not installed"
done
soname=$(objdump -p "$prefix/$libdir/libnorvane.so" | awk '$1 == "SONAME" { print $2 }')
[ "$soname" = libnorvane.so.1 ] || fail "SONAME is '$soname', expected libnorvane.so.1"

expected="depth 2
parent @work.top(sch):I1
renamed @work.top(sch):I1@newlib.mid(sym2):I2(3)"

check_run() {
    label=$1
    shift
    actual=$("$@") || fail "$label: $* failed"
    [ "$actual" = "$expected" ] || fail "$label wrote:
$actual"
}

# The tool, where it was built, finds the installed library by itself.
if [ -e "$build/tools/cname" ]; then
    [ -x "$prefix/bin/cname" ] || fail "bin/cname is not installed"
    if [ -e "$build/tools/cname.1" ]; then
        grep -q '^\.SH "COMMAND TREE"' "$prefix/share/man/man1/cname.1" ||
            fail "share/man/man1/cname.1 is not installed with a section for each command"
    fi
    parent=$(echo '@work.top(sch):I1(2)@c.mid(v):I2' | env -u LD_LIBRARY_PATH "$prefix/bin/cname" print --up 1) ||
        fail "the installed cname does not run"
    [ "$parent" = '@work.top(sch):I1(2)' ] || fail "the installed cname printed '$parent'"
fi

# find_package(norvane CONFIG) and norvane::norvane.
cmake -S "$consumer" -B "$work/cmake-build" -G Ninja -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" >"$work/consumer-cmake.log" 2>&1 ||
    fail "configuring the consumer failed; see $work/consumer-cmake.log"
cmake --build "$work/cmake-build" >>"$work/consumer-cmake.log" 2>&1 ||
    fail "building the consumer failed; see $work/consumer-cmake.log"
check_run "the CMake-built consumer" "$work/cmake-build/consumer"

# pkg-config, from the prefix where it was installed and from a new place:
# norvane.pc finds the prefix from where it lies.
build_with_pkg_config() {
    root=$1
    flags=$(PKG_CONFIG_PATH="$root/$libdir/pkgconfig" pkg-config --cflags --libs norvane) ||
        fail "pkg-config does not know norvane under $root"
    # shellcheck disable=SC2086 # the flags are words
    "$cc" -Wall -Wextra -Werror "$consumer/consumer.c" $flags -o "$work/consumer-pc" ||
        fail "building the consumer with pkg-config failed"
    check_run "the pkg-config consumer under $root" env LD_LIBRARY_PATH="$root/$libdir" "$work/consumer-pc"
}
build_with_pkg_config "$prefix"
mv "$prefix" "$work/moved"
build_with_pkg_config "$work/moved"
echo "install_test: installed, and the consumer built and ran both ways"
