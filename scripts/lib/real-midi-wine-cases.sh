# The Windows command line, trellan-upgrade.exe of scripts/build-windows.sh, under Wine inside the virtual
# machine of scripts/test-real-midi.sh: Wine's ALSA driver gives WinMM the same USB ports the Linux cases
# use. Sourced by real-midi-cases.sh after its own table, to which it adds its cases.
#
# What Wine 8 does there, and how the cases allow for it:
# - Its WinMM lists only the MIDI devices present when the program started. A controller that restarts in
#   firmware upgrade mode after the request never appears to the program that asked: the upgrade case
#   checks the request and the program's word that the controller did not come back, then writes the
#   image as a recovery in a new process, which finds the controller already in upgrade mode.
# - Its ALSA MIDI driver often crashes as the process exits (status 139), after the program's work is
#   done. Every run takes --json, whose report is the program's last line and carries its exit code; a
#   139 counts only when that report was printed whole.
# - An .exe started from the shared host folder dies at once: the program runs from a copy in memory.

wine_loader=/usr/lib/wine/wine64
wine_server=/usr/lib/wine/wineserver
wine_root=/run/torvix-wine
wine_program=$wine_root/bin/trellan-upgrade.exe
export WINEPREFIX=$wine_root/prefix WINEDEBUG=-all
# Neither the .NET nor the browser runtime is needed, and Wine would offer to install both.
export WINEDLLOVERRIDES="mscoree,mshtml="

# The prefix, the program's copy and one server for every Wine case of the run: made by the first case
# that needs them (a fresh prefix costs about half a minute under emulation), reused by the others.
wine_ready() {
    [[ -f $wine_root/ready ]] && return 0
    # A case that ran out of time while making it leaves it half made: the others need not wait as long.
    [[ -f $wine_root/begun ]] && { fail "the Wine prefix was not made in an earlier case"; return 1; }
    local built=$windows_build_dir/trellan-upgrade.exe
    [[ -f $built ]] ||
        fail "$built is missing: run scripts/build-windows.sh first (or set WINDOWS_BUILD_DIR)" || return 1
    [[ -x $wine_loader ]] || fail "Wine is not installed ($wine_loader is missing)" || return 1
    rm -rf "$wine_root"
    mkdir -p "$wine_root/bin" "$WINEPREFIX"
    touch "$wine_root/begun"
    cp "$built" "$wine_root/bin/"
    local library
    for library in "$windows_build_dir"/*.dll; do
        [[ -f $library ]] && cp "$library" "$wine_root/bin/"
    done
    local start
    start=$(date +%s%N)
    # Started apart from the cases' process groups, so that it outlives each case.
    setsid "$wine_server" --persistent </dev/null >/dev/null 2>&1
    "$wine_loader" wineboot --init >"$wine_root/wineboot.log" 2>&1 ||
        fail "wineboot failed: $(tail -n 2 "$wine_root/wineboot.log")" || return 1
    echo "wineboot: $(seconds_since "$start") s" >>"$case_dir/wine.log"
    start=$(date +%s%N)
    # Wine's ALSA driver is what hands WinMM the USB ports.
    "$wine_loader" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d alsa /f >>"$wine_root/wineboot.log" 2>&1 ||
        fail "the Audio driver could not be set: $(tail -n 2 "$wine_root/wineboot.log")" || return 1
    echo "the Audio driver set: $(seconds_since "$start") s" >>"$case_dir/wine.log"
    touch "$wine_root/ready"
}

# seconds_since NANOSECONDS: the time since then, in seconds.
seconds_since() { awk -v ns=$(($(date +%s%N) - $1)) 'BEGIN { printf "%.1f", ns / 1e9 }'; }

# A host path as the Windows program names it: Wine's drive Z: is the root.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# wine_cli NAME ARGUMENTS...: trellan-upgrade.exe --json under Wine against the loopback server, its output
# in NAME.out and NAME.err (line ends made Unix's); sets cli_status to the exit code its report gives.
wine_cli() {
    local name=$1
    shift
    wine_ready || return 1
    local status=0 start
    start=$(date +%s%N)
    timeout 150 "$wine_loader" "$wine_program" --server "$(cat "$server_dir/url")" \
        --public-key "$(cat "$server_dir/key")" --json "$@" \
        >"$case_dir/$name.raw.out" 2>"$case_dir/$name.raw.err" </dev/null || status=$?
    tr -d '\r' <"$case_dir/$name.raw.out" >"$case_dir/$name.out"
    tr -d '\r' <"$case_dir/$name.raw.err" >"$case_dir/$name.err"
    echo "$name: status $status after $(seconds_since "$start") s" >>"$case_dir/wine.log"
    local reported
    reported=$(python3 -c '
import json, sys
lines = [line for line in open(sys.argv[1]) if line.strip()]
report = json.loads(lines[-1]) if lines else None
print(report["exitCode"] if isinstance(report, dict) and isinstance(report.get("exitCode"), int) else "")
' "$case_dir/$name.out" 2>/dev/null)
    if [[ -z $reported ]]; then
        cli_status=$status
        fail "$name: no report as the last line (exit status $status): $(tail -n 2 "$case_dir/$name.err")"
        return 1
    fi
    # Wine's crash at exit comes after the report, which the program prints last: the report's exit code
    # stands then. Any other status must be the one the report gives.
    if [[ $status -eq 139 ]]; then
        echo "$name: crashed at exit after its report" >>"$case_dir/wine.log"
    elif [[ $status -ne $reported ]]; then
        cli_status=$status
        fail "$name: exit status $status, but its report says $reported"
        return 1
    fi
    cli_status=$reported
}

# expect_said NAME TEXT: the program's messages (standard error, with --json) include TEXT.
expect_said() {
    grep -qF -- "$2" "$case_dir/$1.err" || fail "$1 did not say \"$2\": $(tail -n 2 "$case_dir/$1.err")"
}

case_wine_list() {
    local model=$1 port="${port_of[$1]} MIDI 1"
    start_controller 0 --model "$model" || return 1
    wine_cli list list || return 1
    expect_status 0 list || return 1
    grep -F "$port" "$case_dir/list.err" | grep -qF "normal   ${model_text[$model]}" ||
        fail "list does not recognise the model: $(grep -F "${port_of[$model]}" "$case_dir/list.err")" || return 1
    expect_listed_json "$case_dir/list.out" "$port" "$model" || return 1
    expect_controller 0 --untouched
}

case_wine_recover() {
    local model=$1
    start_controller 0 --model "$model" --stuck || return 1
    wine_cli recover recover --model "$model" --latest --yes || return 1
    expect_status 0 recover || return 1
    expect_said recover "Your firmware has been upgraded!" || return 1
    expect_controller 0 --sessions full --image "$server_dir/images/${newest_image[$model]}" --mode normal
}

# The request, then the word that the controller did not come back (Wine's WinMM cannot show a running
# program the re-enumerated port), then the upload as a recovery in a new process.
case_wine_upgrade_file() {
    local model=$1 image=$server_dir/images/${older_image[$1]}
    start_controller 0 --model "$model" || return 1
    wine_cli upgrade upgrade --file "$(windows_path "$image")" --yes || return 1
    expect_status 5 upgrade || return 1
    expect_said upgrade "Asked the controller to restart in firmware upgrade mode" || return 1
    expect_said upgrade "did not come back as \"Torvix firmware upgrade\" within 15 s" || return 1
    controller_in_mode 0 upgrade || fail "the controller is $(controller_mode 0), not in upgrade mode" || return 1
    wait_until 15 port_listed "Torvix firmware upgrade" || fail "the host does not list the upgrade port" || return 1
    wine_cli recover recover --model "$model" --file "$(windows_path "$image")" --yes || return 1
    expect_status 0 recover || return 1
    expect_said recover "Your firmware has been upgraded!" || return 1
    expect_controller 0 --sessions full --image "$image" --mode normal
}

cases+=(
    "wine list 157|case_wine_list 157|240"
    "wine list 158|case_wine_list 158|90"
    "wine list 171|case_wine_list 171|90"
    "wine recover 158|case_wine_recover 158|180"
    "wine upgrade --file 171, then recover --file|case_wine_upgrade_file 171|240"
)
