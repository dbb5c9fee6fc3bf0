#!/usr/bin/env bash
# Installs what is missing, builds the programs and starts the simulator (the upgrader with an emulated
# controller and a firmware server of its own).
#
#   scripts/run.sh                   with an X display: the simulator, to click through yourself;
#                                    without one: the guided tour on a virtual display
#   scripts/run.sh --tour [folder]   the guided tour, also with a display; pictures into the folder
#                                    (default: tour/ in the build directory)
#   scripts/run.sh --recovery-tour [folder]
#                                    the guided tour of the way back for a controller stuck in
#                                    upgrade mode (default folder: recovery-tour/ in the build directory)
#   scripts/run.sh --model 157       another emulated controller: 157, 158 or 171 (the default)
#   scripts/run.sh --stuck           the controller starts as after an interrupted upgrade
#   scripts/run.sh --catalogue unsigned|tampered
#                                    the firmware server's catalogue without its signature, or changed
#                                    after signing, to see the upgrader refuse it (with a display only:
#                                    the tours take the signed catalogue)
#   BUILD_DIR=/somewhere scripts/run.sh
#
# Other arguments go to CMake unchanged. The tour's exit status is 0 only when the emulated
# controller ends up holding the firmware it chose.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${BUILD_DIR:-"$root/build"}

tour=no
tour_option=--tour
tour_folder=
simulator_args=()
cmake_args=()
while [ $# -gt 0 ]; do
    case "$1" in
    --tour | --recovery-tour)
        tour=yes
        tour_option=$1
        if [ $# -gt 1 ] && [[ "$2" != -* ]]; then
            tour_folder=$2
            shift
        fi
        ;;
    --stuck)
        simulator_args+=(--stuck)
        ;;
    --model)
        [ $# -gt 1 ] || { echo "run.sh: --model needs 157, 158 or 171" >&2; exit 2; }
        simulator_args+=(--model "$2")
        shift
        ;;
    --catalogue)
        [ $# -gt 1 ] || { echo "run.sh: --catalogue needs signed, unsigned or tampered" >&2; exit 2; }
        simulator_args+=(--catalogue "$2")
        shift
        ;;
    *)
        cmake_args+=("$1")
        ;;
    esac
    shift
done

bash "$root/scripts/setup.sh"

# Compiler caches are shared between clones and build directories when paths are relative.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

cmake -S "$root" -B "$build_dir" ${cmake_args[@]+"${cmake_args[@]}"} >/dev/null
# Every program README names, so that each of its commands works after this one.
cmake --build "$build_dir" -j"$(nproc)" --target programs
simulator="$build_dir/TrellanSimulator"

# shellcheck source=lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"

if [ "$tour" = no ] && display_reachable; then
    exec "$simulator" ${simulator_args[@]+"${simulator_args[@]}"}
fi

tour_folder=${tour_folder:-"$build_dir/${tour_option#--}"}
mkdir -p "$tour_folder"
tour_folder=$(cd "$tour_folder" && pwd)

trap stop_xvfb EXIT
trap 'exit 130' INT TERM

if display_reachable; then
    echo "Guided tour on display $DISPLAY"
else
    start_xvfb
    echo "No X display: guided tour on the virtual display $DISPLAY"
fi

status=0
"$simulator" ${simulator_args[@]+"${simulator_args[@]}"} "$tour_option" "$tour_folder" || status=$?
echo
echo "Pictures of the tour: $tour_folder"
exit "$status"
