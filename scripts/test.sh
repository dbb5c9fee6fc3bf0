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

xvfb_pid=
twm_pid=
twmrc=
cleanup()
{
    [ -n "$twm_pid" ] && kill "$twm_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null || true
    [ -n "$twmrc" ] && rm -f "$twmrc" || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A display of our own, from :99 upward: other sessions on this machine may hold some.
start_display()
{
    local n
    for n in $(seq 99 199); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
        xvfb_pid=$!
        local tries
        for tries in $(seq 1 100); do
            if ! kill -0 "$xvfb_pid" 2>/dev/null; then
                break # lost a race for this number: try the next one
            fi
            if xdpyinfo -display ":$n" >/dev/null 2>&1; then
                display=":$n"
                return 0
            fi
            sleep 0.1
        done
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=
    done
    echo "test.sh: could not start Xvfb on any display from :99 to :199" >&2
    return 1
}

display=
start_display

# Without a window manager the first window of a process can die with BadAtom. twm's default
# configuration asks for fonts that a bare Xvfb lacks, and twm then exits: give it the built-in one.
twmrc=$(mktemp)
cat >"$twmrc" <<'TWMRC'
TitleFont "fixed"
ResizeFont "fixed"
MenuFont "fixed"
IconFont "fixed"
IconManagerFont "fixed"
RandomPlacement
TWMRC
twm -display "$display" -f "$twmrc" >/dev/null 2>&1 &
twm_pid=$!
sleep 1
if ! kill -0 "$twm_pid" 2>/dev/null; then
    echo "test.sh: twm did not start on $display" >&2
    exit 1
fi

export DISPLAY=$display
echo "Running the tests on display $DISPLAY"

status=0
(cd "$build_dir" && ctest --output-on-failure -j2 --timeout 600) || status=$?
exit "$status"
