#!/usr/bin/env bash
# Builds everything and runs the whole test suite under a private virtual X display.
#
#   scripts/test.sh                          build/ inside the repository
#   scripts/test.sh -DTORVIX_SANITIZE=ON     build-asan/ (AddressSanitizer + UBSan)
#   scripts/test.sh -DTORVIX_TSAN=ON         build-tsan/ (ThreadSanitizer)
#   BUILD_DIR=/somewhere scripts/test.sh     any other build directory
#
# Extra arguments go to CMake unchanged. The exit status is ctest's.
set -euo pipefail

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

bash "$repo_root/scripts/setup.sh"

# Each sanitizer gets a build directory of its own, so switching does not rebuild everything.
default_dir=build
for arg in "$@"; do
    case "${arg^^}" in
    -DTORVIX_SANITIZE=ON | -DTORVIX_SANITIZE=1 | -DTORVIX_SANITIZE=TRUE | -DTORVIX_SANITIZE=YES)
        default_dir=build-asan
        ;;
    -DTORVIX_TSAN=ON | -DTORVIX_TSAN=1 | -DTORVIX_TSAN=TRUE | -DTORVIX_TSAN=YES)
        default_dir=build-tsan
        ;;
    esac
done
build_dir=${BUILD_DIR:-$repo_root/$default_dir}

# Compiler caches are shared between clones and build directories when paths are relative.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$repo_root}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

cmake -S "$repo_root" -B "$build_dir" "$@"
cmake --build "$build_dir" -j"$(nproc)"

# shellcheck source=lib/xvfb.sh
source "$repo_root/scripts/lib/xvfb.sh"
cleanup()
{
    stop_window_manager
    stop_xvfb
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A display of our own (other sessions on this machine may hold some), with a window manager: the
# focus tests need one.
start_xvfb
start_window_manager
echo "Running the tests on display $DISPLAY"

status=0
# Most tests wait on a clock, a server or the emulated controller rather than compute, so several run
# per core; fewer under a sanitizer, whose builds compute several times as much. TEST_JOBS sets another
# number.
per_core=6
[[ $default_dir == build ]] || per_core=2
jobs=${TEST_JOBS:-$(($(nproc) * per_core))}
(cd "$build_dir" && ctest --output-on-failure -j"$jobs" --timeout 600) || status=$?
exit "$status"
