#!/usr/bin/env bash
# Measures how heavy the upgrader is, with public tools only, under a private virtual X display:
#
#   (a) the peak resident memory of TrellanSimulator through its whole guided tour (GNU time's
#       "Maximum resident set size"); a run counts only when the tour ends with status 0;
#   (b) the time from starting TrellanUpgrader until its start-up warning, the window titled
#       "Trellan-M&X Olvex Upgrader About To Start", is on screen (mapped and viewable), found by
#       polling the X server with xdotool; the warning is then cancelled with Escape, as a user would.
#       GNU time also gives the upgrader's own peak resident memory up to that point.
#
#   scripts/measure-weight.sh             Release build in build-bench/, 10 measured runs of each
#   RUNS=20 scripts/measure-weight.sh     more runs
#   BUILD_DIR=/somewhere scripts/measure-weight.sh
#   MEASURE=start scripts/measure-weight.sh   only (b); MEASURE=tour only (a)
#
# Each measurement gets one unmeasured warm-up run first. Prints every run, then median, min and max.
# Only one TrellanUpgrader may run on a machine at a time: a start that quits before showing its
# warning (another instance is running) is retried and not counted.
set -euo pipefail

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${BUILD_DIR:-$repo_root/build-bench}
runs=${RUNS:-10}
measure=${MEASURE:-tour start}
warning_title="Trellan-M&X Olvex Upgrader About To Start"
poll_seconds=0.005

# GNU time and xdotool are needed here only, not by the build or the tests.
bash "$repo_root/scripts/setup.sh" time xdotool

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$repo_root}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S "$repo_root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
targets=()
[[ " $measure " == *" tour "* ]] && targets+=(TrellanSimulator)
[[ " $measure " == *" start "* ]] && targets+=(TrellanUpgrader)
cmake --build "$build_dir" -j"$(nproc)" --target "${targets[@]}" >/dev/null
upgrader=$build_dir/TrellanUpgrader
simulator=$build_dir/TrellanSimulator
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build_dir/CMakeCache.txt")

work=$(mktemp -d)
app_pid=
# shellcheck source=lib/xvfb.sh
source "$repo_root/scripts/lib/xvfb.sh"
cleanup()
{
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    stop_window_manager
    stop_xvfb
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A display of our own, with a window manager as a desktop has one.
start_xvfb
start_window_manager
display=$DISPLAY

# shellcheck source=lib/summarise.sh
source "$repo_root/scripts/lib/summarise.sh"

now_ns() { date +%s%N; }

echo "Build: $build_dir ($build_type); display $display; $runs measured runs each"
echo

#---------------------------------------------------------------------------------------------------
measure_tour()
{
    echo "(a) Peak resident memory of TrellanSimulator through the guided tour"
    : >"$work/tour-rss"
    for i in $(seq 0 "$runs"); do
        status=0
        /usr/bin/time -f "%M %e" -o "$work/time" "$simulator" --tour "$work/tour-$i" \
            >"$work/tour-$i.log" 2>&1 || status=$?
        # GNU time writes "Command exited with non-zero status N" first when the program fails.
        rss_kib=$(awk 'END { print $1 }' "$work/time")
        seconds=$(awk 'END { print $2 }' "$work/time")
        label="run $i"
        [ "$i" -eq 0 ] && label="warm-up"
        if [ "$status" -ne 0 ]; then
            echo "  $label: the tour failed (status $status), not counted:"
            tail -n 3 "$work/tour-$i.log" | sed 's/^/    /'
            continue
        fi
        mib=$(awk -v k="$rss_kib" 'BEGIN { printf "%.1f", k / 1024 }')
        echo "  $label: peak RSS $mib MiB ($rss_kib KiB), tour took $seconds s"
        [ "$i" -gt 0 ] && echo "$mib" >>"$work/tour-rss"
        rm -rf "$work/tour-$i"
    done
    echo "  Peak RSS (MiB): $(summarise <"$work/tour-rss")"
    echo
}

#---------------------------------------------------------------------------------------------------
measure_start()
{
    echo "(b) From starting TrellanUpgrader to its start-up warning on screen"
    : >"$work/start-ms"
    : >"$work/start-rss"
    i=0
    attempts=0
    while [ "$i" -le "$runs" ]; do
        attempts=$((attempts + 1))
        if [ "$attempts" -gt $((runs * 3 + 5)) ]; then
            echo "  giving up: too many starts did not show the warning" >&2
            break
        fi

        start=$(now_ns)
        /usr/bin/time -f "%M" -o "$work/time" "$upgrader" >"$work/app.log" 2>&1 &
        app_pid=$!
        window=
        shown=
        deadline=$((start + 10000000000))
        while :; do
            window=$(xdotool search --onlyvisible --name "^${warning_title}\$" 2>/dev/null | head -n 1 || true)
            if [ -n "$window" ]; then
                shown=$(now_ns)
                break
            fi
            kill -0 "$app_pid" 2>/dev/null || break
            [ "$(now_ns)" -gt "$deadline" ] && break
            sleep "$poll_seconds"
        done

        if [ -z "$shown" ]; then
            # Quit early (another instance) or hung: close what is left of it and try again.
            child=$(ps -o pid= --ppid "$app_pid" 2>/dev/null | tr -d ' ' || true)
            [ -n "$child" ] && kill "$child" 2>/dev/null || true
            wait "$app_pid" 2>/dev/null || true
            app_pid=
            echo "  start $attempts: no warning appeared, retrying ($(tail -n 1 "$work/app.log"))"
            sleep 1
            continue
        fi

        # Cancel the warning as a user would: the program quits.
        xdotool key --window "$window" Escape 2>/dev/null || true
        for _ in $(seq 1 100); do
            kill -0 "$app_pid" 2>/dev/null || break
            sleep 0.05
        done
        if kill -0 "$app_pid" 2>/dev/null; then
            child=$(ps -o pid= --ppid "$app_pid" 2>/dev/null | tr -d ' ' || true)
            [ -n "$child" ] && kill "$child" 2>/dev/null || true
        fi
        wait "$app_pid" 2>/dev/null || true
        app_pid=

        ms=$(awk -v a="$start" -v b="$shown" 'BEGIN { printf "%.0f", (b - a) / 1e6 }')
        rss_kib=$(awk 'END { print $1 }' "$work/time")
        mib=$(awk -v k="$rss_kib" 'BEGIN { printf "%.1f", k / 1024 }')
        if [ "$i" -eq 0 ]; then
            echo "  warm-up: $ms ms"
        else
            echo "  run $i: $ms ms to the warning; peak RSS until it was cancelled $mib MiB"
            echo "$ms" >>"$work/start-ms"
            echo "$mib" >>"$work/start-rss"
        fi
        i=$((i + 1))
    done
    echo "  Start to warning (ms, polled every ${poll_seconds}s plus one xdotool query of ~3 ms):"
    echo "    $(summarise <"$work/start-ms")"
    echo "  TrellanUpgrader peak RSS up to the warning (MiB): $(summarise <"$work/start-rss")"
}

[[ " $measure " == *" tour "* ]] && measure_tour
[[ " $measure " == *" start "* ]] && measure_start
exit 0
