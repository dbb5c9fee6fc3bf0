#!/usr/bin/env bash
# Runs the guided tour on a virtual display of its own, so the pictures look the same on every
# machine, and puts them into docs/tour/ for the README. Nothing changes there unless the tour passes.
#
#   scripts/update-readme-pictures.sh    (BUILD_DIR as for run.sh)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

pictures=$(mktemp -d)
trap 'rm -rf "$pictures"' EXIT

# Without DISPLAY, run.sh starts a private Xvfb for the tour.
env -u DISPLAY bash "$root/scripts/run.sh" --tour "$pictures"

shopt -s nullglob
new=("$pictures"/*.png)
if [ ${#new[@]} -eq 0 ]; then
    echo "update-readme-pictures.sh: the tour left no pictures" >&2
    exit 1
fi

mkdir -p "$root/docs/tour"
rm -f "$root/docs/tour"/*.png
cp "${new[@]}" "$root/docs/tour/"
echo "Updated $root/docs/tour: ${#new[@]} pictures"
