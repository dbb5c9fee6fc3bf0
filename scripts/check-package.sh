#!/usr/bin/env bash
# Builds the Debian package from a configured and built tree and proves it is sound: the control
# data is right, it holds the application, its desktop entry, icon, manual pages, copyright and
# changelog and nothing else, lintian finds nothing in it (when lintian is installed), and the
# installed program starts: with no display it must refuse with a clear message and a failure status
# instead of hanging or crashing.
#
#   scripts/check-package.sh BUILD_DIR
#
# Exit status 0 when everything holds; otherwise 1, with the reason on stderr.
set -euo pipefail

fail()
{
    echo "check-package: FAILED: $*" >&2
    exit 1
}

if [ $# -ne 1 ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
[ -d "$1" ] || fail "no build directory $1"
build_dir=$(cd "$1" && pwd)
[ -f "$build_dir/CPackConfig.cmake" ] || fail "$build_dir has no CPackConfig.cmake: configure it with CMake first"

for tool in cpack dpkg dpkg-deb timeout; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup.sh installs what is needed)"
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/check-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# ---- Build the package --------------------------------------------------------------------------
# Into the scratch directory, so that runs never share CPack's staging area or leave files behind.
if ! (cd "$build_dir" && cpack -G DEB -B "$scratch/out") >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log" >&2
    fail "cpack could not build the package (is TrellanUpgrader built in $build_dir?)"
fi

shopt -s nullglob
debs=("$scratch"/out/*.deb)
shopt -u nullglob
[ ${#debs[@]} -eq 1 ] || fail "cpack made ${#debs[@]} .deb files, expected exactly one"
deb=${debs[0]}

# ---- Control data -------------------------------------------------------------------------------
dpkg -I "$deb" >"$scratch/info.txt" 2>&1 || {
    cat "$scratch/info.txt" >&2
    fail "dpkg -I cannot read $(basename "$deb")"
}

field()
{
    dpkg-deb --field "$deb" "$1"
}

expect_field()
{
    local actual
    actual=$(field "$1")
    [ "$actual" = "$2" ] || fail "control field $1 is '$actual', expected '$2'"
}

expect_field Package trellan-upgrader
# The one version, from project() in CMakeLists.txt.
version=$(sed -n 's/^project([A-Za-z]* VERSION \([0-9.]*\).*/\1/p' "$repo_root/CMakeLists.txt")
[ -n "$version" ] || fail "no version in project() of CMakeLists.txt"
expect_field Version "$version"
expect_field Architecture "$(dpkg --print-architecture)"
expect_field Section sound
[[ "$(field Maintainer)" == *@torvix.example* ]] || fail "Maintainer '$(field Maintainer)' has no @torvix.example address"
[ -n "$(field Description)" ] || fail "the package has no Description"
depends=$(field Depends)
# libc6 comes only from dpkg-shlibdeps, libx11-6 only from our own list: both must be there.
[[ "$depends" == *libc6* ]] || fail "Depends '$depends' lacks libc6: dpkg-shlibdeps did not run"
[[ "$depends" == *libx11-6* ]] || fail "Depends '$depends' lacks libx11-6"
[[ "$depends" == *ca-certificates* ]] || fail "Depends '$depends' lacks ca-certificates: HTTPS would fail"
expect_field Suggests alsa-utils

# ---- File list ----------------------------------------------------------------------------------
expected_files=(
    ./usr/bin/TrellanUpgrader
    ./usr/bin/trellan-upgrade
    ./usr/share/man/man1/TrellanUpgrader.1.gz
    ./usr/share/man/man1/trellan-upgrade.1.gz
    ./usr/share/applications/trellan-upgrader.desktop
    ./usr/share/icons/hicolor/scalable/apps/trellan-upgrader.svg
    ./usr/share/doc/trellan-upgrader/copyright
    ./usr/share/doc/trellan-upgrader/changelog.gz
    ./usr/share/lintian/overrides/trellan-upgrader
)

dpkg -c "$deb" >"$scratch/contents.txt" || fail "dpkg -c cannot list $(basename "$deb")"
# Every entry that is not a directory: type and mode first, path sixth.
awk '$1 !~ /^d/ { print $6 }' "$scratch/contents.txt" | sort >"$scratch/files.txt"
printf '%s\n' "${expected_files[@]}" | sort >"$scratch/expected.txt"
if ! diff -u "$scratch/expected.txt" "$scratch/files.txt" >"$scratch/files.diff"; then
    cat "$scratch/files.diff" >&2
    fail "the package's files differ from the expected list (- missing, + unexpected)"
fi
for program in TrellanUpgrader trellan-upgrade; do
    grep -Eq "^-rwxr-xr-x .* \./usr/bin/$program\$" "$scratch/contents.txt" ||
        fail "usr/bin/$program is not an executable file with mode 0755"
done

# ---- Unpack and inspect -------------------------------------------------------------------------
root=$scratch/root
dpkg -x "$deb" "$root" || fail "dpkg -x could not unpack $(basename "$deb")"

desktop=$root/usr/share/applications/trellan-upgrader.desktop
if command -v desktop-file-validate >/dev/null; then
    # Hints (such as one for several main categories) are advice; warnings and errors are not.
    if ! desktop-file-validate "$desktop" >"$scratch/desktop.txt" 2>&1 ||
        grep -Eq ': (warning|error):' "$scratch/desktop.txt"; then
        cat "$scratch/desktop.txt" >&2
        fail "desktop-file-validate rejects the desktop entry"
    fi
else
    echo "check-package: desktop-file-validate not installed, desktop entry not validated" >&2
fi

desktop_value()
{
    sed -n "s/^$1=//p" "$desktop" | head -n 1
}
exec_name=$(desktop_value Exec)
exec_name=${exec_name%% *}
[ -x "$root/usr/bin/$exec_name" ] || fail "the desktop entry runs '$exec_name', which the package does not put in /usr/bin"
icon_name=$(desktop_value Icon)
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon_name.svg" ] ||
    fail "the desktop entry's icon '$icon_name' is not in the package"
grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/$icon_name.svg" || fail "the icon is not an SVG image"

grep -q '^StartupWMClass=TrellanM&X Olvex Konfa$' "$desktop" ||
    fail "the desktop entry's StartupWMClass is not the window's class"
zcat "$root/usr/share/man/man1/trellan-upgrade.1.gz" | grep -q 'recover' ||
    fail "the manual page of trellan-upgrade does not describe its commands"

# The copyright file names the system's copy of the licence, which must be the project's LICENSE.
copyright=$root/usr/share/doc/trellan-upgrader/copyright
head -n 1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
    fail "the copyright file is not in Debian's machine-readable format"
grep -q '/usr/share/common-licenses/GPL-3' "$copyright" || fail "the copyright file does not name /usr/share/common-licenses/GPL-3"
if [ -f /usr/share/common-licenses/GPL-3 ]; then
    cmp -s "$repo_root/LICENSE" /usr/share/common-licenses/GPL-3 ||
        fail "LICENSE is not the text of /usr/share/common-licenses/GPL-3, which the copyright file names"
fi
# The changelog's newest entry is this version's.
zcat "$root/usr/share/doc/trellan-upgrader/changelog.gz" | head -n 1 | grep -q "^trellan-upgrader ($version) " ||
    fail "the changelog's newest entry is not version $version (packaging/debian/changelog)"
zcat "$root/usr/share/man/man1/TrellanUpgrader.1.gz" | grep -q '^\.SH "EXIT STATUS"' ||
    fail "the manual page of TrellanUpgrader has no EXIT STATUS section"

# ---- lintian --------------------------------------------------------------------------------------
# Every tag, information included, fails the check: the package's own override list
# (packaging/debian/lintian-overrides) names the few that stay, each with its reason, and an override
# that no longer matches is reported too.
# A sanitizer's build is made without the release's hardening flags: lintian's hardening tags say so,
# and are no fault of such a build's package.
suppressed=()
if grep -Eq '^TORVIX_(SANITIZE|TSAN):BOOL=(ON|1|TRUE|YES)$' "$build_dir/CMakeCache.txt" 2>/dev/null; then
    suppressed=(--suppress-tags hardening-no-bindnow,hardening-no-fortify-functions,hardening-no-relro,hardening-no-pie)
fi
if command -v lintian >/dev/null; then
    lintian --display-info --fail-on error,warning,info "${suppressed[@]}" "$deb" >"$scratch/lintian.txt" 2>&1 || {
        cat "$scratch/lintian.txt" >&2
        fail "lintian finds fault with $(basename "$deb")"
    }
else
    echo "check-package: lintian not installed, the package not checked with it" >&2
fi

# ---- Start the installed program without a display ------------------------------------------------
# Under an identity of its own: an upgrader the user has open would otherwise take this start over.
export TORVIX_UPGRADER_INSTANCE=package-check-$$
# JUCE leaves the lock's file behind.
trap 'rm -rf "$scratch"; rm -f "/var/tmp/juceAppLock_TrellanM&X Olvex Konfa $TORVIX_UPGRADER_INSTANCE" "/tmp/juceAppLock_TrellanM&X Olvex Konfa $TORVIX_UPGRADER_INSTANCE"' EXIT
status=0
env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$root/usr/bin/TrellanUpgrader" </dev/null \
    >"$scratch/stdout.txt" 2>"$scratch/stderr.txt" || status=$?

show_output()
{
    echo "--- stdout:" >&2
    cat "$scratch/stdout.txt" >&2
    echo "--- stderr:" >&2
    cat "$scratch/stderr.txt" >&2
}

if [ "$status" -eq 124 ]; then
    show_output
    fail "the installed TrellanUpgrader did not exit within 20 s without a display"
elif [ "$status" -eq 0 ]; then
    show_output
    fail "the installed TrellanUpgrader exited with status 0 without a display (is another instance running?)"
elif [ "$status" -gt 128 ]; then
    show_output
    fail "the installed TrellanUpgrader died from signal $((status - 128)) without a display"
fi
if ! grep -Fq "no display" "$scratch/stderr.txt"; then
    show_output
    fail "the installed TrellanUpgrader exited with status $status but did not say \"no display\" on stderr"
fi

upgrader_version=$(env -u DISPLAY timeout 20 "$root/usr/bin/TrellanUpgrader" --version 2>/dev/null) ||
    fail "the installed TrellanUpgrader --version failed"
[ "$upgrader_version" = "Trellan-M&X Olvex Upgrader $version" ] ||
    fail "TrellanUpgrader --version says '$upgrader_version'"

# ---- The installed command line: its version, and a list of the ports with no MIDI support -------
cli=$root/usr/bin/trellan-upgrade
cli_version=$(env -u DISPLAY timeout 20 "$cli" --version 2>/dev/null) ||
    fail "the installed trellan-upgrade --version failed"
[ "$cli_version" = "trellan-upgrade $version" ] || fail "trellan-upgrade --version says '$cli_version'"
env -u DISPLAY timeout 20 "$cli" list >"$scratch/list.txt" 2>"$scratch/list-errors.txt" ||
    fail "the installed trellan-upgrade list failed"
[ -s "$scratch/list.txt" ] || fail "trellan-upgrade list printed nothing"
[ ! -s "$scratch/list-errors.txt" ] ||
    fail "trellan-upgrade list wrote errors: $(head -n 3 "$scratch/list-errors.txt")"

# Every option of every command, as the installed program's own help names it, is in its manual page.
zcat "$root/usr/share/man/man1/trellan-upgrade.1.gz" | sed -e 's/\\-/-/g' -e 's/\\f[BRI]//g' >"$scratch/man.txt"
for command in list versions upgrade recover; do
    for option in $(env -u DISPLAY "$cli" "$command" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
        grep -q -- "$option" "$scratch/man.txt" ||
            fail "the manual page of trellan-upgrade does not name $option of its $command command"
    done
    grep -q "^\.SS \"$command\"" "$scratch/man.txt" ||
        fail "the manual page of trellan-upgrade has no section for its $command command"
done

# Each manual page's EXIT STATUS lists the codes its program's --help lists, no more and no fewer.
for program in TrellanUpgrader trellan-upgrade; do
    help_codes=$(env -u DISPLAY "$root/usr/bin/$program" --help | sed -n '/^Exit codes:/,$s/^  \([0-9]\+\)  .*/\1/p')
    man_codes=$(zcat "$root/usr/share/man/man1/$program.1.gz" |
        awk '/^\.SH/ { section = $0; next } section == ".SH \"EXIT STATUS\"" && previous == ".TP" { print } { previous = $0 }')
    if [ -z "$help_codes" ] || [ "$help_codes" != "$man_codes" ]; then
        fail "the manual page of $program lists the exit codes '${man_codes//$'\n'/ }', its --help '${help_codes//$'\n'/ }'"
    fi
done

echo "check-package: $(basename "$deb") installs and starts"
