#!/usr/bin/env bash
# Measures the Windows programs under Wine against the same programs on Linux, side by side in one run,
# alternating between the two:
#
#   (a) the guided tour: TrellanSimulator --tour from start to exit (the whole program's wall time), on
#       one private Xvfb; under Wine inside a Wine desktop, as scripts/test-windows.sh runs it. A run counts
#       only when the tour passes. The tour's own "Time taken" is printed too.
#   (b) the upload through the command line's simulation: trellan-upgrade-sim recover --sim-stuck
#       --model 171 --file <image> --yes, from its "Connecting..." line to its "Your firmware has been
#       upgraded!" line (perl, Time::HiRes, reading both streams through one pipe), for 512 B, 16 KiB and
#       63487 B, against the upload's floor.
#
#   scripts/measure-windows-tour.sh              5 measured runs of each, after one warm-up run of each
#   RUNS=9 scripts/measure-windows-tour.sh
#   MEASURE=tour scripts/measure-windows-tour.sh    only (a); MEASURE=upload only (b)
#
# Builds TrellanSimulator and trellan-upgrade-sim into build/ (Linux) and build-windows/ (with
# scripts/build-windows.sh), in the default build type of each (RelWithDebInfo). The Wine prefix is the
# one of scripts/test-windows.sh (build-windows/wine-prefix), made here if missing.
#
# The floor of (b) is the one of docs/benchmarks.md (17 × 1 ms before the connect packet's messages and
# before the erase packet's, 17 × 2 ms before the reset packet's, one 33 ms slice per write packet and one
# for the reset reply) plus the simulation's own waits: one slice for the connect reply, and the emulated
# erase, whose reply comes 1 s late, rounded up to whole slices (31).
set -euo pipefail

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
linux_build=${LINUX_BUILD_DIR:-$repo_root/build}
windows_build=${BUILD_DIR:-$repo_root/build-windows}
runs=${RUNS:-5}
measure=${MEASURE:-all}

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$repo_root}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
cmake -S "$repo_root" -B "$linux_build" >/dev/null
nice -n 10 cmake --build "$linux_build" -j2 --target TrellanSimulator trellan-upgrade-sim >/dev/null
BUILD_DIR=$windows_build bash "$repo_root/scripts/build-windows.sh" TrellanSimulator trellan-upgrade-sim \
    >/dev/null

export WINEPREFIX=$windows_build/wine-prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

# shellcheck source=lib/xvfb.sh
source "$repo_root/scripts/lib/xvfb.sh"
work=$(mktemp -d)
mkdir -p "$WINEPREFIX"
"$wineserver" --persistent
trap '"$wineserver" --kill || true; stop_xvfb; rm -rf "$work"' EXIT
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$wine" wineboot --init >/dev/null 2>&1
    "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d '' /f >/dev/null
fi
# The first program of a server starts Wine's services, which keep its output open: not a measured one.
"$wine" winepath -w / >/dev/null 2>&1 </dev/null

# shellcheck source=lib/summarise.sh
source "$repo_root/scripts/lib/summarise.sh"

median()
{
    summarise | awk '{ print $2 }'
}

echo "Linux build: $linux_build; Windows build: $windows_build; $runs measured runs each;" \
    "$(nproc) processors, load $(cut -d' ' -f1 /proc/loadavg); $("$wine" --version)"
echo

# One tour; appends the program's wall time and the tour's own time (s) to the two files, or says why not.
tour_once()
{
    local label=$1 walls=$2 tours=$3 counted=$4
    shift 4
    local started ended
    started=$(date +%s.%N)
    if ! timeout 300 "$@" >"$work/tour.txt" 2>&1 || ! grep -q '^Tour passed' "$work/tour.txt"; then
        echo "  $label: tour failed, not counted: $(tail -n 1 "$work/tour.txt" | tr -d '\r')"
        return 0
    fi
    ended=$(date +%s.%N)
    if [ "$counted" = yes ]; then
        awk -v a="$started" -v b="$ended" 'BEGIN { printf "%.2f\n", b - a }' >>"$walls"
        sed -n 's/^ *Time taken: *\([0-9.]*\) s.*/\1/p' "$work/tour.txt" | tr -d '\r' >>"$tours"
    fi
}

measure_tour()
{
    start_xvfb
    local display=$DISPLAY
    unset DISPLAY
    # In a Wine desktop, as scripts/test-windows.sh runs it.
    "$wine" reg add 'HKCU\Software\Wine\AppDefaults\TrellanSimulator.exe\Explorer' /v Desktop /d torvix /f \
        >/dev/null
    "$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v torvix /d 1280x800 /f >/dev/null

    local folder_windows
    folder_windows=$("$wine" winepath -w "$work/tour-windows" 2>/dev/null | tr -d '\r')
    : >"$work/linux-wall" && : >"$work/linux-tour" && : >"$work/wine-wall" && : >"$work/wine-tour"
    echo "(a) The guided tour, start to exit (s); in brackets the tour's own \"Time taken\""
    for i in $(seq 0 "$runs"); do
        local counted=yes
        [ "$i" -eq 0 ] && counted=no
        tour_once "Linux, run $i" "$work/linux-wall" "$work/linux-tour" $counted \
            env DISPLAY="$display" "$linux_build/TrellanSimulator" --tour "$work/tour-linux"
        tour_once "Wine, run $i" "$work/wine-wall" "$work/wine-tour" $counted \
            env DISPLAY="$display" "$wine" "$windows_build/TrellanSimulator.exe" --tour "$folder_windows"
    done
    echo "  Linux: $(summarise <"$work/linux-wall")  [$(summarise <"$work/linux-tour")]"
    echo "  Wine:  $(summarise <"$work/wine-wall")  [$(summarise <"$work/wine-tour")]"
    awk -v w="$(median <"$work/wine-wall")" -v l="$(median <"$work/linux-wall")" \
        'BEGIN { if (l > 0) printf "  Wine / Linux, medians: %.2f (target <= 1.5)\n", w / l }'
    stop_xvfb
    echo
}

# Milliseconds from "Connecting..." to the success line of one upload, or nothing when it failed.
upload_ms()
{
    perl -MTime::HiRes=time -e '
        open(my $out, "-|", @ARGV) or die "cannot start $ARGV[0]: $!";
        my ($from, $to);
        while (my $line = <$out>) {
            $from = time if !defined $from && $line =~ /^Connecting\.\.\./;
            $to = time if $line =~ /^Your firmware has been upgraded!/;
        }
        close $out;
        printf "%.1f\n", ($to - $from) * 1000 if defined $from && defined $to && $? == 0;' \
        -- sh -c 'exec "$@" 2>&1' sh "$@"
}

measure_upload()
{
    echo "(b) The upload through trellan-upgrade-sim recover, \"Connecting...\" to \"upgraded!\" (ms)"
    local size blocks floor image
    for size in 512 16384 63487; do
        blocks=$(((size + 511) / 512))
        floor=$(awk -v b="$blocks" 'BEGIN { printf "%.1f\n", 17 * 4 + 33 * (b + 1) + 33 + 31 * 33 }')
        image=$work/trellan-x-olvex-v2-measured-$size.bin
        head -c "$size" /dev/urandom >"$image"
        local image_windows
        image_windows=$("$wine" winepath -w "$image" 2>/dev/null | tr -d '\r')
        : >"$work/linux-upload" && : >"$work/wine-upload"
        for i in $(seq 0 "$runs"); do
            local linux wine_ms
            linux=$(upload_ms "$linux_build/trellan-upgrade-sim" recover --sim-stuck --model 171 --file "$image" --yes)
            wine_ms=$(upload_ms "$wine" "$windows_build/trellan-upgrade-sim.exe" recover --sim-stuck --model 171 \
                --file "$image_windows" --yes)
            [ -z "$linux" ] && echo "  $size B, Linux, run $i: failed, not counted"
            [ -z "$wine_ms" ] && echo "  $size B, Wine, run $i: failed, not counted"
            if [ "$i" -gt 0 ]; then
                [ -n "$linux" ] && echo "$linux" >>"$work/linux-upload"
                [ -n "$wine_ms" ] && echo "$wine_ms" >>"$work/wine-upload"
            fi
        done
        echo "  $size B ($blocks blocks), floor $floor ms"
        echo "    Linux: $(summarise <"$work/linux-upload")"
        echo "    Wine:  $(summarise <"$work/wine-upload")"
        for system in Linux Wine; do
            echo "    $system, wall / floor: $(awk -v f="$floor" '{ printf "%.3f\n", $1 / f }' \
                "$work/${system,,}-upload" | summarise)"
        done
    done
}

[ "$measure" = all ] || [ "$measure" = tour ] && measure_tour
[ "$measure" = all ] || [ "$measure" = upload ] && measure_upload
exit 0
