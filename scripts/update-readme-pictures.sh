#!/usr/bin/env bash
# Runs both guided tours on a virtual display of their own, so the pictures look the same on every
# machine, and puts them into docs/tour/ and docs/recovery-tour/ for the README. A folder changes only
# when its tour passes.
#
#   scripts/update-readme-pictures.sh    (BUILD_DIR as for run.sh)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

pictures=$(mktemp -d)
trap 'rm -rf "$pictures"' EXIT

for tour in tour recovery-tour; do
    # Without DISPLAY, run.sh starts a private Xvfb for the tour.
    env -u DISPLAY bash "$root/scripts/run.sh" "--$tour" "$pictures/$tour"

    shopt -s nullglob
    new=("$pictures/$tour"/*.png)
    if [ ${#new[@]} -eq 0 ]; then
        echo "update-readme-pictures.sh: the $tour left no pictures" >&2
        exit 1
    fi

    mkdir -p "$root/docs/$tour"
    rm -f "$root/docs/$tour"/*.png
    cp "${new[@]}" "$root/docs/$tour/"
    echo "Updated $root/docs/$tour: ${#new[@]} pictures"
done
