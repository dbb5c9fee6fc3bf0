#!/usr/bin/env bash
# Runs the Windows programs built by scripts/build-windows.sh under Wine, with no display: the engine's and
# the command line's tests, and trellan-upgrade.exe --version.
#
#   scripts/test-windows.sh                         everything
#   scripts/test-windows.sh --gtest_filter=Ab.*     arguments go to the engine's test program
#   BUILD_DIR=/somewhere scripts/test-windows.sh
#
# The Wine prefix is private to the build folder; its server is started once and ended at the end.
set -euo pipefail

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${BUILD_DIR:-$repo_root/build-windows}

# Debian keeps the 64-bit loader and server off the PATH.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

for program in "$build_dir/trellan-upgrade.exe" "$build_dir/tests/torvix_engine_tests.exe"; do
    if [ ! -f "$program" ]; then
        echo "$program is missing: run scripts/build-windows.sh first" >&2
        exit 1
    fi
done

export WINEPREFIX=$build_dir/wine-prefix
export WINEDEBUG=-all
# Neither the .NET nor the browser runtime is needed, and Wine would offer to install both.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

# One server for every program of the run, the prefix's creation included.
mkdir -p "$WINEPREFIX"
"$wineserver" --persistent
trap '"$wineserver" --kill || true' EXIT
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    started=$SECONDS
    "$wine" wineboot --init >/dev/null 2>&1
    # No sound driver: Wine lists no MIDI device here anyway, and without a sound card its ALSA driver
    # only fills the log.
    "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d '' /f >/dev/null
    echo "Created the Wine prefix in $((SECONDS - started)) s"
fi

status=0

version=$(sed -n 's/^project(TrellanUpgrader VERSION \([0-9.]*\).*/\1/p' "$repo_root/CMakeLists.txt")
printed=$("$wine" "$build_dir/trellan-upgrade.exe" --version | tr -d '\r')
if [ "$printed" = "trellan-upgrade $version" ]; then
    echo "trellan-upgrade.exe --version: $printed"
else
    echo "trellan-upgrade.exe --version printed '$printed', not 'trellan-upgrade $version'" >&2
    status=1
fi

# The tests find the command lines and the fuzz corpus where the build put them.
cd "$build_dir/tests"
"$wine" torvix_engine_tests.exe --gtest_brief=1 "$@" || status=1

exit $status
