#!/usr/bin/env bash
# Measures what a broken or hostile firmware server costs the user, under a private virtual X display:
#
#   (a) the peak resident memory (GNU time) of one process that goes through every hostile case of the
#       test suite: deep, entity-laden and oversize catalogues, stalls, 200 MB images with and without
#       an announced length. The loopback server runs inside the same process, so the figure is an upper
#       bound for the program itself;
#   (b) how long each stall keeps the user waiting with the true limits: an image transfer that sends
#       nothing, a catalogue probe that sends nothing, and a catalogue request that stops mid-body.
#
#   scripts/measure-hostile-server.sh            uses build/ (made by scripts/test.sh)
#   BUILD_DIR=/somewhere scripts/measure-hostile-server.sh
set -euo pipefail

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${BUILD_DIR:-$repo_root/build}
tests=$build_dir/tests/torvix_tests
engine_tests=$build_dir/tests/torvix_engine_tests

bash "$repo_root/scripts/setup.sh" time
[ -x "$tests" ] && [ -x "$engine_tests" ] || {
    cmake -S "$repo_root" -B "$build_dir" >/dev/null &&
        cmake --build "$build_dir" -j"$(nproc)" --target torvix_tests torvix_engine_tests >/dev/null
}

# shellcheck source=lib/xvfb.sh
source "$repo_root/scripts/lib/xvfb.sh"
work=$(mktemp -d)
cleanup()
{
    stop_window_manager
    stop_xvfb
    rm -rf "$work"
}
trap cleanup EXIT
start_xvfb
start_window_manager

echo "(a) peak memory through every hostile case"
/usr/bin/time -v "$tests" --gtest_filter='HostileServer.Catalogue*:HostileServer.Image*' >"$work/out" 2>"$work/time"
grep -E '^\[  (PASSED|FAILED)' "$work/out"
kib=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
echo "    peak resident memory: $((kib / 1024)) MiB ($kib KiB)"

echo "(b) time a stall costs, true limits"
env -u DISPLAY "$engine_tests" --gtest_filter='FirmwareServerStall.*' |
    sed -n 's/^\[       OK \] FirmwareServerStall\.\(.*\) (\([0-9]*\) ms)$/    \1: \2 ms/p; /FAILED/p'
