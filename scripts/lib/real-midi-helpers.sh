# Helpers for the cases of real-midi-cases.sh, inside the virtual machine of scripts/test-real-midi.sh:
# the controllers (torvix-usb-controller behind USB MIDI gadgets on dummy_hcd), trellan-upgrade against
# the loopback firmware server, and the checks of what each controller received. Sourced; expects
# build_dir, repo_root and run_dir.

cli_program=$build_dir/trellan-upgrade
controller_program=$build_dir/torvix-usb-controller
check=$repo_root/scripts/lib/real-midi-check.py
server_dir=$run_dir/server

# A case's own folder, its logs and the controllers' reports.
case_dir=

declare -A port_of=([157]="Trellan-M Olvex" [158]="Trellan-X Olvex V1" [171]="Trellan-X Olvex V2")
declare -A model_text=([157]="Trellan-M Olvex (product 157)" [158]="Trellan-X Olvex (product 158)"
    [171]="Trellan-X Olvex 2.0 (product 171)")
declare -A newest_image=([157]="trellan-m-olvex-1.11.bin" [158]="trellan-x-olvex-v1-1.11.bin"
    [171]="trellan-x-olvex-v2-1.11.bin")
declare -A older_image=([157]="trellan-m-olvex-1.10.bin" [158]="trellan-x-olvex-v1-1.10.bin"
    [171]="trellan-x-olvex-v2-1.10.bin")

fail() {
    echo "$*" >>"$case_dir/failure"
    return 1
}

# wait_until SECONDS COMMAND...: polls every 50 ms.
wait_until() {
    local limit=$1
    shift
    local deadline=$(($(date +%s%N) + limit * 1000000000))
    until "$@"; do
        (($(date +%s%N) > deadline)) && return 1
        sleep 0.05
    done
}

# The host side's sequencer lists a port of this name (or beginning so).
port_listed() { grep -qF ": \"$1" /proc/asound/seq/clients; }
port_gone() { ! port_listed "$1"; }

# start_controller NUMBER ARGUMENTS...: controller NUMBER (0 or 1) on dummy_udc.NUMBER; waits until the
# host lists the port its status names.
start_controller() {
    local number=$1
    shift
    local status=$case_dir/controller$number.status
    rm -f "$status"
    "$controller_program" --udc "dummy_udc.$number" --gadget "torvix$number" --card-index $((10 + number)) \
        --report "$case_dir/controller$number.json" --status "$status" "$@" \
        >"$case_dir/controller$number.log" 2>&1 &
    echo $! >"$case_dir/controller$number.pid"
    wait_until 15 test -s "$status" || fail "controller $number did not start" || return 1
    local name
    name=$(cut -d' ' -f3- "$status")
    # The kernel names the port after the product string and " MIDI 1", cut at 31 bytes.
    wait_until 15 port_listed "${name:0:24}" || fail "the host did not list \"$name\"" || return 1
}

# Ends controller NUMBER; its report is written then.
stop_controller() {
    local pidfile=$case_dir/controller$1.pid
    [[ -f $pidfile ]] || return 0
    local pid
    pid=$(cat "$pidfile")
    kill -TERM "$pid" 2>/dev/null
    wait_until 15 bash -c "! kill -0 $pid 2>/dev/null" || kill -KILL "$pid" 2>/dev/null
    rm -f "$pidfile"
}

# switch_off_and_on NUMBER: what a user does with a stuck or unplugged controller.
switch_off_and_on() { kill -USR1 "$(cat "$case_dir/controller$1.pid")"; }

controller_mode() { cut -d' ' -f1 "$case_dir/controller$1.status" 2>/dev/null; }
controller_in_mode() { [[ $(controller_mode "$1") == "$2" ]]; }

# cli NAME ARGUMENTS...: trellan-upgrade against the loopback server, its output in NAME.out and
# NAME.err; sets cli_status.
cli_status=0
cli() {
    local name=$1
    shift
    cli_status=0
    timeout 120 "$cli_program" --server "$(cat "$server_dir/url")" --public-key "$(cat "$server_dir/key")" "$@" \
        >"$case_dir/$name.out" 2>"$case_dir/$name.err" </dev/null || cli_status=$?
}

expect_status() {
    [[ $cli_status -eq $1 ]] || fail "exit code $cli_status, not $1: $(tail -n 2 "$case_dir/$2.err")"
}

# expect_controller NUMBER CHECK-ARGUMENTS...: the controller's report, after it has ended.
expect_controller() {
    local number=$1
    shift
    # A controller that restarts after the upload is given the time to come back in the mode expected.
    local argument previous=
    for argument in "$@"; do
        [[ $previous == --mode ]] && wait_until 20 controller_in_mode "$number" "$argument"
        previous=$argument
    done
    stop_controller "$number"
    local problems
    problems=$(python3 "$check" "$case_dir/controller$number.json" "$@" 2>&1) ||
        fail "controller $number: $problems"
}

# expect_listed_json FILE PORT MODEL: the last line of FILE, list --json's report, shows PORT in normal
# mode with both directions and MODEL recognised.
expect_listed_json() {
    python3 - "$1" "$2" "$3" <<'EOF' || fail "list --json: $(tail -c 300 "$1")"
import json, sys
ports = json.loads(open(sys.argv[1]).read().splitlines()[-1])["ports"]
assert any(p["name"] == sys.argv[2] and p["model"] == int(sys.argv[3]) and p["mode"] == "normal"
           and p["input"] and p["output"] for p in ports), ports
EOF
}
