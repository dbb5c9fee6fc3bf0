#!/usr/bin/env bash
# Cross-builds the Windows programs on Debian with MinGW-w64 into build-windows/.
#
#   scripts/build-windows.sh                  the libraries (once, cached), the programs and the tests
#                                             scripts/test-windows.sh runs, then the installer
#   scripts/build-windows.sh <targets...>     only these targets, no installer
#   BUILD_DIR=/somewhere scripts/build-windows.sh
#
# The libraries Debian ships no MinGW build of are built from Debian's source packages into
# ${XDG_CACHE_HOME:-~/.cache}/trellan-windows-deps (TORVIX_WINDOWS_CACHE to move it); see
# scripts/lib/windows-deps.sh.
set -euo pipefail

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${BUILD_DIR:-$repo_root/build-windows}

bash "$repo_root/scripts/setup.sh" \
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev \
    ninja-build nasm patch autoconf automake libtool wine wine64 nsis librsvg2-bin icoutils python3-pefile

# shellcheck source=lib/windows-deps.sh
source "$repo_root/scripts/lib/windows-deps.sh"
deps_build_all

# Compiler caches are shared between clones and build directories when paths are relative.
export CCACHE_BASEDIR=$repo_root CCACHE_NOHASHDIR=1

# Debian's JUCE package sits outside the toolchain's search roots; its Linux juceaide runs as it is.
cmake -S "$repo_root" -B "$build_dir" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$repo_root/cmake/WindowsToolchain.cmake" \
    -DTORVIX_WINDOWS_DEPS="$deps_prefix" \
    -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 >/dev/null

if [ $# -gt 0 ]; then
    nice -n 15 cmake --build "$build_dir" -j2 --target "$@"
    exit 0
fi
nice -n 15 cmake --build "$build_dir" -j2 --target TrellanUpgrader trellan-upgrade trellan-catalogue \
    TrellanSimulator trellan-upgrade-sim torvix_engine_tests torvix_tests

# The installer, with the programs stripped, beside them: trellan-upgrader-<version>-win64.exe
(cd "$build_dir" && cpack -G NSIS >/dev/null) || {
    echo "cpack failed; its log: $build_dir/_CPack_Packages/win64/NSIS/NSISOutput.log" >&2
    exit 1
}
ls -l "$build_dir"/trellan-upgrader-*-win64.exe
