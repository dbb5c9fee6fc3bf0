#!/usr/bin/env bash
# Installs what is missing, builds the upgrader and starts it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${BUILD_DIR:-"$root/build"}

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build_dir" "$@" >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target TrellanUpgrader
exec "$build_dir/TrellanUpgrader"
