#!/usr/bin/env bash
# Measures trellan-upgrade from the outside, with public tools only (GNU time, perl, a C++ compiler):
#
#   (a) the peak resident memory of a simulated upgrade of a 63487-byte image file
#       (trellan-upgrade-sim upgrade --file ... --yes; a run counts only when it ends with status 0),
#       of trellan-upgrade list, and of an empty program linked with the same shared libraries as each,
#       which is what loading them costs before the program does anything;
#   (b) the time from starting `list` to its first line on standard output, for trellan-upgrade (the
#       system's MIDI service) and trellan-upgrade-sim (which first sets up its emulated controller
#       and its firmware server).
#
#   scripts/measure-command-line.sh           Release build in build-bench/, 10 measured runs of each
#   RUNS=20 scripts/measure-command-line.sh   more runs
#   BUILD_DIR=/somewhere scripts/measure-command-line.sh
#
# Each measurement gets one unmeasured warm-up run first. Prints every run, then median, min and max.
# The upload's own speed through the command line is measured by torvix_bench (CommandLineUpload).
set -euo pipefail

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${BUILD_DIR:-$repo_root/build-bench}
runs=${RUNS:-10}
image_bytes=63487

bash "$repo_root/scripts/setup.sh" time

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$repo_root}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S "$repo_root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build_dir" -j"$(nproc)" --target trellan-upgrade trellan-upgrade-sim >/dev/null
cli=$build_dir/trellan-upgrade
sim=$build_dir/trellan-upgrade-sim
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build_dir/CMakeCache.txt")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DISPLAY

# shellcheck source=lib/summarise.sh
source "$repo_root/scripts/lib/summarise.sh"

# Peak RSS in KiB of a command line, or nothing when it failed.
peak_kib()
{
    /usr/bin/time -f "%M" -o "$work/time" "$@" >"$work/out" 2>&1 || return 0
    tail -n 1 "$work/time"
}

# The label, then the command line: one warm-up run and $runs measured ones.
measure_memory()
{
    local label=$1
    shift
    : >"$work/values"
    for i in $(seq 0 "$runs"); do
        kib=$(peak_kib "$@")
        if [ -z "$kib" ]; then
            echo "  $label, run $i: failed, not counted: $(tail -n 1 "$work/out")"
            continue
        fi
        [ "$i" -gt 0 ] && awk -v k="$kib" 'BEGIN { printf "%.2f\n", k * 1024 / 1e6 }' >>"$work/values"
    done
    echo "  $label (MB): $(summarise <"$work/values")"
}

# An empty program that loads the same shared libraries as the given binary.
library_floor_program()
{
    local binary=$1 output=$2 libraries=()
    while read -r library; do
        libraries+=("-l:$library")
    done < <(readelf -d "$binary" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p')
    echo 'int main() { return 0; }' >"$work/empty.cpp"
    c++ -O2 "$work/empty.cpp" -o "$output" -Wl,--no-as-needed "${libraries[@]}"
}

echo "Build: $build_dir ($build_type); $runs measured runs each; $(nproc) processors, load $(cut -d' ' -f1 /proc/loadavg)"
echo

echo "(a) Peak resident memory (GNU time's maximum resident set size, in MB of 10^6 bytes)"
head -c "$image_bytes" /dev/urandom >"$work/trellan-x-olvex-v2-measured.bin"
measure_memory "trellan-upgrade-sim upgrade --file ($image_bytes bytes) --yes" \
    "$sim" upgrade --file "$work/trellan-x-olvex-v2-measured.bin" --yes
measure_memory "trellan-upgrade list" "$cli" list
library_floor_program "$sim" "$work/sim-libraries"
library_floor_program "$cli" "$work/cli-libraries"
measure_memory "empty program, trellan-upgrade-sim's libraries" "$work/sim-libraries"
measure_memory "empty program, trellan-upgrade's libraries" "$work/cli-libraries"
echo

echo "(b) From start to the first line of list on standard output (perl, Time::HiRes)"
for program in "$cli" "$sim"; do
    : >"$work/values"
    for i in $(seq 0 "$runs"); do
        ms=$(perl -MTime::HiRes=time -e '
            my $start = time;
            open(my $out, "-|", @ARGV) or die "cannot start $ARGV[0]: $!";
            my $line = <$out>;
            my $first = time;
            1 while <$out>;
            close $out;
            printf "%.1f\n", ($first - $start) * 1000;' -- "$program" list 2>/dev/null)
        [ "$i" -gt 0 ] && echo "$ms" >>"$work/values"
    done
    echo "  $(basename "$program") list (ms): $(summarise <"$work/values")"
done
