#!/usr/bin/env bash
# Runs the Windows programs built by scripts/build-windows.sh under Wine: with no display, the engine's and
# the command line's tests, trellan-upgrade.exe --version, the programs' version resources, and the
# installer (what it asks about an upgrader installed already, silent installs that replace one installed
# elsewhere and reinstall the same version, the installed command line, and a silent uninstall that
# leaves nothing); on
# a private X display, the window tests and the simulator's guided tour, with what the screen showed of
# each of its pictures.
#
#   scripts/test-windows.sh                         everything
#   scripts/test-windows.sh --gtest_filter=Ab.*     arguments go to the engine's test program
#   WINDOW_TESTS=Ab.* scripts/test-windows.sh       a filter for the window tests (gtest's)
#   BUILD_DIR=/somewhere scripts/test-windows.sh
#
# The Wine prefix is private to the build folder; its server is started once and ended at the end, and
# the X display with it.
set -euo pipefail

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${BUILD_DIR:-$repo_root/build-windows}

# The tour's screen check reads the screen and compares pictures with ImageMagick.
bash "$repo_root/scripts/setup.sh" imagemagick

# Debian keeps the 64-bit loader and server off the PATH.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

version=$(sed -n 's/^project(TrellanUpgrader VERSION \([0-9.]*\).*/\1/p' "$repo_root/CMakeLists.txt")
installer=$build_dir/trellan-upgrader-$version-win64.exe

for program in "$build_dir/trellan-upgrade.exe" "$build_dir/tests/torvix_engine_tests.exe" \
    "$build_dir/tests/torvix_tests.exe" "$build_dir/TrellanSimulator.exe" "$installer"; do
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

# shellcheck source=lib/xvfb.sh
source "$repo_root/scripts/lib/xvfb.sh"
# shellcheck source=lib/screen-check.sh
source "$repo_root/scripts/lib/screen-check.sh"

# One server for every program of the run, the prefix's creation included. Its programs go before the
# display they draw on.
mkdir -p "$WINEPREFIX"
"$wineserver" --persistent
# What each test program printed, so that the names of the tests that failed close the run, where a
# shortened log still shows them.
test_logs=$(mktemp -d)
trap '"$wineserver" --kill || true; stop_xvfb; rm -rf "$test_logs"' EXIT
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    started=$SECONDS
    "$wine" wineboot --init >/dev/null 2>&1
    # No sound driver: Wine lists no MIDI device here anyway, and without a sound card its ALSA driver
    # only fills the log.
    "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d '' /f >/dev/null
    echo "Created the Wine prefix in $((SECONDS - started)) s"
fi

# The version resource of every program built, the two shipped ones at least, against project(VERSION).
check_version_resources() {
    local programs=("$build_dir/TrellanUpgrader.exe" "$build_dir/trellan-upgrade.exe")
    local optional
    for optional in trellan-catalogue TrellanSimulator trellan-upgrade-sim; do
        [ -f "$build_dir/$optional.exe" ] && programs+=("$build_dir/$optional.exe")
    done
    # Debian's python3-pefile belongs to the system's Python, whatever python3 comes first on the PATH.
    /usr/bin/python3 "$repo_root/scripts/lib/check-version-resource.py" "$version" "${programs[@]}"
}

# Where the installer puts things, as seen from Linux, and the registry keys it writes.
install_folder="$WINEPREFIX/drive_c/Program Files/Trellan Olvex Upgrader"
start_menu_folder="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Trellan-M&X Olvex Upgrader"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TrellanUpgrader'
maker_key='HKLM\Software\Torvix'

# Prints whatever of the installation is still there.
installation_leftovers() {
    [ -e "$install_folder" ] && echo "the folder $install_folder"
    [ -e "$start_menu_folder" ] && echo "the Start-menu folder $start_menu_folder"
    "$wine" reg query "$uninstall_key" >/dev/null 2>&1 && echo "the registry key $uninstall_key"
    "$wine" reg query "$maker_key" >/dev/null 2>&1 && echo "the registry key $maker_key"
    return 0
}

# What the installer asks about an upgrader installed already, for each kind of installed version: its
# question, built into a small silent program of its own by Debian's makensis.
check_installer_questions() {
    local folder results
    folder=$(mktemp -d)
    if ! makensis -V1 -DSOURCE="$repo_root" -DOUTFILE="$folder/questions.exe" \
        "$repo_root/tests/windows/InstalledBeforeTest.nsi" >"$folder/makensis.txt" 2>&1; then
        cat "$folder/makensis.txt" >&2
        rm -rf "$folder"
        echo "makensis could not build tests/windows/InstalledBeforeTest.nsi" >&2
        return 1
    fi
    "$wine" "$folder/questions.exe" || true
    results=$(tr -d '\r' <"$folder/questions.txt" 2>/dev/null || true)
    rm -rf "$folder"
    if [ -z "$results" ] || grep -q '^FAILED' <<<"$results"; then
        echo "The installer's questions about an upgrader installed already:" >&2
        echo "${results:-(none were asked)}" >&2
        return 1
    fi
    echo "Installer: asks to reinstall the same version, to upgrade an older one, to replace a newer one" \
        "($(grep -c '^ok' <<<"$results") cases)"
}

# Installs silently into another folder, then into the default folder twice (replacing the upgrader
# installed elsewhere, then reinstalling the same version), runs the installed command line,
# uninstalls silently and checks that nothing is left.
check_installer() {
    local failures=0
    local old_folder="$WINEPREFIX/drive_c/TorvixOldUpgrader"
    # /D= takes no quotes: a folder without spaces.
    "$wine" "$installer" /S '/D=C:\TorvixOldUpgrader' || { echo "The silent install into C:\TorvixOldUpgrader failed" >&2; return 1; }
    [ -f "$old_folder/TrellanUpgrader.exe" ] || { echo "The silent install put nothing into C:\TorvixOldUpgrader" >&2; return 1; }
    local round
    for round in "replacing the one installed elsewhere" "reinstalling the same version"; do
        "$wine" "$installer" /S || { echo "The silent install failed, $round" >&2; return 1; }
    done
    if [ -e "$old_folder" ]; then
        echo "The installer left the upgrader installed before in C:\TorvixOldUpgrader" >&2
        failures=1
    fi

    local shortcut="$start_menu_folder/Trellan-M&X Olvex Upgrader.lnk"
    local expected
    for expected in TrellanUpgrader.exe trellan-upgrade.exe LICENSE.txt Uninstall.exe; do
        [ -f "$install_folder/$expected" ] || { echo "The install has no $expected" >&2; failures=1; }
    done
    if ! tr -d '\0' <"$shortcut" 2>/dev/null | grep -q 'TrellanUpgrader.exe'; then
        echo "No Start-menu shortcut to TrellanUpgrader.exe at $shortcut" >&2
        failures=1
    fi
    local registered
    registered=$("$wine" reg query "$uninstall_key" /v DisplayVersion 2>/dev/null | tr -d '\r' |
        sed -n 's/.*REG_SZ *//p')
    [ "$registered" = "$version" ] ||
        { echo "The uninstall key has version '$registered', not '$version'" >&2; failures=1; }
    local printed
    printed=$("$wine" 'C:\Program Files\Trellan Olvex Upgrader\trellan-upgrade.exe' --version | tr -d '\r')
    [ "$printed" = "trellan-upgrade $version" ] ||
        { echo "The installed trellan-upgrade.exe --version printed '$printed'" >&2; failures=1; }

    # The uninstaller copies itself to a temporary folder, starts that copy and returns at once: wait for
    # the copy's work to show, generously.
    "$wine" 'C:\Program Files\Trellan Olvex Upgrader\Uninstall.exe' /S ||
        { echo "The silent uninstall failed" >&2; return 1; }
    local waited=0 left
    while left=$(installation_leftovers) && [ -n "$left" ] && [ $waited -lt 60 ]; do
        sleep 1
        waited=$((waited + 1))
    done
    if [ -n "$left" ]; then
        echo "The uninstaller left behind:" >&2
        echo "$left" >&2
        failures=1
    fi
    [ $failures -eq 0 ] && echo "Installer $(basename "$installer"): installed, ran and uninstalled without leftovers"
    return $failures
}

status=0

check_version_resources || status=1
check_installer_questions || status=1
check_installer || status=1

printed=$("$wine" "$build_dir/trellan-upgrade.exe" --version | tr -d '\r')
if [ "$printed" = "trellan-upgrade $version" ]; then
    echo "trellan-upgrade.exe --version: $printed"
else
    echo "trellan-upgrade.exe --version printed '$printed', not 'trellan-upgrade $version'" >&2
    status=1
fi

# The tests find the command lines and the fuzz corpus where the build put them.
(cd "$build_dir/tests" && "$wine" torvix_engine_tests.exe --gtest_brief=1 "$@") 2>&1 |
    tee "$test_logs/engine.txt" || status=1

# ---- Windows on a display: the window tests and the guided tour ---------------------------------------------
# Wine draws on an Xvfb of this run's own, never on a display another session holds. The programs run in a
# Wine desktop (one X window holding all of theirs): Wine then moves the keyboard focus and closes windows
# itself, where with bare X windows each closing window costs about 2 s. The other checks keep no display.
window_display=

start_window_display()
{
    [ -n "$window_display" ] && return 0
    start_xvfb
    window_display=$DISPLAY
    unset DISPLAY
    local program
    for program in torvix_tests.exe TrellanSimulator.exe TrellanUpgrader.exe; do
        "$wine" reg add "HKCU\\Software\\Wine\\AppDefaults\\$program\\Explorer" /v Desktop /d torvix /f >/dev/null
    done
    "$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v torvix /d 1280x800 /f >/dev/null
}

# The wizard's, the application's and the simulator's tests, in one process. Wine says at every look at
# drive Z: (the Unix root, which the file chooser lists) that it cannot read its volume label: left out.
# A window test that hangs ends the run after 30 minutes rather than holding it.
run_window_tests()
{
    start_window_display
    (cd "$build_dir/tests" &&
        DISPLAY=$window_display timeout 1800 "$wine" torvix_tests.exe --gtest_brief=1 \
            --gtest_filter="${WINDOW_TESTS:-*}" 2>&1 | grep -v '^wine: Read access denied for device' |
            tee "$test_logs/window.txt")
}

# The guided tour passes only when the emulated controller's flash holds the image it chose, and when the
# screen showed each of its pictures' windows as the program drew them, the upgrader's window staying
# where it was (scripts/lib/screen-check.sh).
run_guided_tour()
{
    start_window_display
    local folder output started tour_pid tour_status=0 screen_status=0
    folder=$(mktemp -d)
    output=$folder/tour.txt
    started=$SECONDS
    DISPLAY=$window_display timeout 300 "$wine" "$build_dir/TrellanSimulator.exe" --tour \
        "$("$wine" winepath -w "$folder/pictures" 2>/dev/null | tr -d '\r')" \
        --screen-check "$("$wine" winepath -w "$folder/screen" 2>/dev/null | tr -d '\r')" >"$output" 2>&1 &
    tour_pid=$!
    DISPLAY=$window_display serve_screen_check "$folder/screen" "$tour_pid" torvix >"$folder/screen.txt" 2>&1 ||
        screen_status=1
    wait "$tour_pid" || tour_status=$?
    if [ $tour_status -eq 0 ] && grep -q "verified in the controller's flash" "$output" && [ $screen_status -eq 0 ]; then
        echo "TrellanSimulator.exe --tour: $(grep '^Tour passed' "$output" | tr -d '\r') ($((SECONDS - started)) s);" \
            "the screen showed all $(grep -c ': as drawn' "$folder/screen.txt") pictures' windows as drawn"
        rm -rf "$folder"
    else
        cat "$output" "$folder/screen.txt" >&2
        echo "TrellanSimulator.exe --tour failed; its pictures: $folder/pictures, the screen's: $folder/screen" >&2
        return 1
    fi
}

run_window_tests || status=1
run_guided_tour || status=1

failed=$(cat "$test_logs"/*.txt 2>/dev/null | tr -d '\r' |
    sed -n 's/^\[  FAILED  \] \([A-Za-z_][^ ,]*\.[^ ,]*\).*/\1/p' | sort -u || true)
if [ -n "$failed" ]; then
    echo "Failed under Wine:"
    printf '  %s\n' $failed
fi
exit $status
