#!/usr/bin/env bash
# Measures how long the firmware server's client keeps the user waiting while a host name's lookup
# hangs: the test program torvix_firmware_fetch runs with the test resolver torvix_stalling_resolver
# preloaded, which holds the lookup of stalling-resolver.invalid up for 20 s (and says so), as a
# resolver that gets no answer would.
#
#   (a) an image download abandoned after 0.5 s, as quitting the window or Ctrl-C in the command line
#       does, with the true limits;
#   (b) the same for the catalogue;
#   (c) the catalogue with the true limits and no abandon: its probe may take 3 s to connect.
#
#   scripts/measure-resolver-stall.sh           uses build/ (made by scripts/test.sh), 5 runs of each
#   RUNS=10 scripts/measure-resolver-stall.sh   more runs
#   BUILD_DIR=/somewhere scripts/measure-resolver-stall.sh
#
# Prints each run's time from the program's start to its exit (wall clock, outside the program), then
# median, min and max.
set -euo pipefail

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${BUILD_DIR:-$repo_root/build}
runs=${RUNS:-5}

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$repo_root}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
[ -f "$build_dir/CMakeCache.txt" ] || cmake -S "$repo_root" -B "$build_dir" >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target torvix_firmware_fetch torvix_stalling_resolver >/dev/null
fetch=$build_dir/tests/torvix_firmware_fetch
resolver=$(find "$build_dir/tests" -maxdepth 1 -name 'libtorvix_stalling_resolver.so' | head -n 1)
base=https://stalling-resolver.invalid/

measure()
{
    local label=$1
    shift
    local times=()
    echo "$label"
    for ((run = 1; run <= runs; run++)); do
        local start end output
        start=$(date +%s%N)
        output=$(LD_PRELOAD=$resolver ASAN_OPTIONS=verify_asan_link_order=0 "$fetch" "$@" 2>&1)
        end=$(date +%s%N)
        grep -q 'stalling resolver' <<<"$output" || { echo "    the lookup did not go through the stalling resolver: $output"; exit 1; }
        times+=($(((end - start) / 1000000)))
        echo "    run $run: ${times[-1]} ms ($(grep -v 'stalling resolver' <<<"$output"))"
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END {
        printf "    median %d ms, min %d ms, max %d ms\n", t[int((NR + 1) / 2)], t[1], t[NR] }'
}

measure "(a) image download abandoned after 500 ms" image "$base" 0 500
measure "(b) catalogue abandoned after 500 ms" catalogue "$base" 0 500
measure "(c) catalogue, true limits (3 s to connect)" catalogue "$base" 0 0
