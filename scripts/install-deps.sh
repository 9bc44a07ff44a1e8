#!/bin/sh
# Installs, as root with apt-get, whatever of the named groups is missing:
#   build    compilers, CMake, Ninja, GoogleTest, pkg-config, CLI11, nlohmann-json,
#            Python 3 (the binary checks), help2man (cname's manual page),
#            Graphviz (the test that 'cname tree --dot' draws)
#   windows  the mingw-w64 cross compilers for both Windows targets, 32- and
#            64-bit wine, GoogleTest sources, LLVM's import-library and
#            MSVC-ABI tools (llvm-dlltool, clang, lld-link)
#   python   Python 3 with pytest and Hypothesis, venv, setuptools and wheel
#            (an offline pip install of the package), binutils (objdump tags a
#            wheel that carries the library), mypy (the package is checked
#            with --strict), Dask and its distributed scheduler (the example
#            that renames a tree on a cluster)
#   fuzz     clang and its sanitizer and libFuzzer runtimes
#   bench    Google Benchmark, Python 3 for the summary, and perf for profiles
#   memcheck valgrind
set -eu

packages=""
for group in "$@"; do
    case "$group" in
    build) packages="$packages g++ cmake ninja-build libgtest-dev pkgconf libcli11-dev nlohmann-json3-dev python3 patch help2man graphviz" ;;
    windows) packages="$packages mingw-w64 g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine32:i386 wine64 googletest llvm clang lld" ;;
    python) packages="$packages python3 python3-pytest python3-hypothesis python3-venv python3-setuptools python3-wheel binutils mypy python3-dask python3-distributed" ;;
    fuzz) packages="$packages clang libclang-rt-dev" ;;
    bench) packages="$packages libbenchmark-dev python3 linux-perf time bc" ;;
    memcheck) packages="$packages valgrind" ;;
    *) echo "install-deps: unknown group $group" >&2; exit 2 ;;
    esac
done

missing=""
for package in $packages; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    case "$status" in
    *"install ok installed"*) ;;
    *) missing="$missing $package" ;;
    esac
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: missing packages:$missing (run as root to install them)" >&2
    exit 1
fi
case "$missing" in
*:i386*) dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386 ;;
esac
echo "install-deps: installing$missing" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends $missing >/dev/null
