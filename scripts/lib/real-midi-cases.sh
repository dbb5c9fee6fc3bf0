#!/bin/bash
# The cases that run through the real USB-MIDI stack, inside the virtual machine of
# scripts/test-real-midi.sh (started by vm-guest.sh). Each case runs in a process of its own with a time
# limit, starts its controllers (torvix-usb-controller behind USB MIDI gadgets on dummy_hcd) and
# trellan-upgrade against the firmware server on the loopback interface, and checks the exit code, the
# output and what each controller received (real-midi-check.py).
#
#   real-midi-cases.sh              every case (or those $case_filter names), then the summary
#   real-midi-cases.sh one NAME     one case, in this process
set -uo pipefail
# shellcheck source=/dev/null
source "$tv_results/guest.env"

server_program=$build_dir/torvix-firmware-server

# shellcheck source=real-midi-helpers.sh
source "$repo_root/scripts/lib/real-midi-helpers.sh"

# ---- The cases -------------------------------------------------------------------------------------
case_list() {
    local model=$1
    start_controller 0 --model "$model" || return 1
    cli list list || return 1
    cli list-json --json list
    expect_status 0 list-json || return 1
    grep -qF "${port_of[$model]} MIDI 1" "$case_dir/list.out" || fail "list does not show the port" || return 1
    grep -F "${port_of[$model]} MIDI 1" "$case_dir/list.out" | grep -qF "normal   ${model_text[$model]}" ||
        fail "list does not recognise the model: $(grep -F "${port_of[$model]}" "$case_dir/list.out")" || return 1
    expect_listed_json "$case_dir/list-json.out" "${port_of[$model]} MIDI 1" "$model" || return 1
    expect_controller 0 --untouched
}

case_upgrade_latest() {
    local model=$1
    start_controller 0 --model "$model" || return 1
    cli upgrade upgrade --latest --yes
    expect_status 0 upgrade || return 1
    expect_controller 0 --sessions full --image "$server_dir/images/${newest_image[$model]}" --mode normal
}

case_upgrade_file() {
    local model=$1
    start_controller 0 --model "$model" || return 1
    cli upgrade upgrade --file "$server_dir/images/${older_image[$model]}" --yes
    expect_status 0 upgrade || return 1
    expect_controller 0 --sessions full --image "$server_dir/images/${older_image[$model]}" --mode normal
}

case_recover() {
    local model=$1
    start_controller 0 --model "$model" --stuck || return 1
    cli recover recover --model "$model" --latest --yes
    expect_status 0 recover || return 1
    expect_controller 0 --sessions full --image "$server_dir/images/${newest_image[$model]}" --mode normal
}

case_unplugged_at_block_30() {
    start_controller 0 --model 171 --unplug-at-block 30 || return 1
    cli upgrade upgrade --latest --yes
    expect_status 5 upgrade || return 1
    controller_in_mode 0 unplugged || fail "the controller is $(controller_mode 0), not unplugged" || return 1
    # Plugged back in, it comes up in upgrade mode: its firmware is incomplete.
    switch_off_and_on 0
    wait_until 15 port_listed "Torvix firmware upgrade" || fail "it did not come back in upgrade mode" || return 1
    cli recover recover --model 171 --latest --yes
    expect_status 0 recover || return 1
    expect_controller 0 --sessions 30,full --image "$server_dir/images/${newest_image[171]}" --mode normal
}

case_restart() {
    start_controller 0 --model 171 --restart-ms "$1" || return 1
    cli upgrade upgrade --latest --yes
    expect_status 0 upgrade || return 1
    expect_controller 0 --sessions full --image "$server_dir/images/${newest_image[171]}" --mode normal
}

case_two_of_the_same_model() {
    start_controller 0 --model 171 || return 1
    start_controller 1 --model 171 || return 1
    cli upgrade upgrade --latest --yes
    expect_status 3 upgrade || return 1
    expect_controller 0 --untouched || return 1
    expect_controller 1 --untouched
}

case_one_stuck_one_normal() {
    start_controller 0 --model 171 --stuck || return 1
    start_controller 1 --model 158 || return 1
    cli upgrade upgrade --latest --yes
    expect_status 3 upgrade || return 1
    expect_controller 0 --untouched || return 1
    expect_controller 1 --untouched
}

# signal_during_writes SIGNAL: the signal arrives while the blocks are written; the upload ends whole.
case_signal_during_writes() {
    local signal=$1
    start_controller 0 --model 171 || return 1
    timeout 120 "$cli_program" --server "$(cat "$server_dir/url")" --public-key "$(cat "$server_dir/key")" \
        upgrade --latest --yes >"$case_dir/upgrade.out" 2>"$case_dir/upgrade.err" </dev/null &
    local pid=$!
    wait_until 60 grep -q '^  20%' "$case_dir/upgrade.err" || fail "the upload did not reach 20%" || return 1
    kill "-$signal" "$pid"
    cli_status=0
    wait "$pid" || cli_status=$?
    expect_status 0 upgrade || return 1
    grep -q "finish" "$case_dir/upgrade.err" || fail "no word that the upload finishes first" || return 1
    expect_controller 0 --sessions full --image "$server_dir/images/${newest_image[171]}" --mode normal
}

# The request on the normal port, closed before the upload opens the upgrade port; then the same again
# on the ports of the re-enumerated controller, whose sequencer identifiers all differ from the first.
case_port_closed_and_reopened() {
    start_controller 0 --model 171 || return 1
    cli upgrade upgrade --file "$server_dir/images/${older_image[171]}" --yes
    expect_status 0 upgrade || return 1
    wait_until 20 controller_in_mode 0 normal || fail "the controller did not come back" || return 1
    wait_until 15 port_listed "Trellan-X Olvex V2 MIDI 1" || fail "the host did not list it again" || return 1
    cli again upgrade --latest --yes
    expect_status 0 again || return 1
    local first_blocks=$((($(stat -c %s "$server_dir/images/${older_image[171]}") + 511) / 512))
    expect_controller 0 --sessions "$first_blocks!,full" --image "$server_dir/images/${newest_image[171]}" --mode normal
}

# What each layer calls a controller, against tests/fixtures/real-midi-names.json, which the unit tests
# check the recognition rules on: the three models, the upgrade port, a product string the kernel cuts at
# 31 bytes, and upgrade-mode names with the phrase after other words, one of them cut inside it.
# USB product string|model|mode
names=(
    "Trellan-M Olvex|157|normal"
    "Trellan-X Olvex V1|158|normal"
    "Trellan-X Olvex V2|171|normal"
    "Torvix firmware upgrade|171|upgrade"
    "Trellan-X Olvex V2 Performance Keyboard Controller|171|normal"
    "Trellan Torvix firmware upgrade|171|upgrade"
    "Olvex V2 Torvix firmware upgrade|171|upgrade"
)
case_names() {
    local fixture=$repo_root/tests/fixtures/real-midi-names.json recorded=$case_dir/names.jsonl entry
    : >"$recorded"
    for entry in "${names[@]}"; do
        IFS='|' read -r product model mode <<<"$entry"
        if [[ $mode == upgrade ]]; then
            start_controller 0 --model "$model" --stuck --upgrade-name "$product" || return 1
        else
            start_controller 0 --model "$model" --normal-name "$product" || return 1
        fi
        python3 "$repo_root/scripts/lib/real-midi-names.py" "$recorded" "$product" "$model" "$mode" "$cli_program" ||
            fail "names of \"$product\" not recorded" || return 1
        stop_controller 0
        wait_until 15 port_gone "${product:0:24}" || fail "\"$product\" did not go away" || return 1
    done
    python3 - "$recorded" "$fixture" "$run_dir/names.json" <<'PYTHON' || fail "$(cat "$case_dir/names.diff")" || return 1
import json, sys
recorded = [json.loads(line) for line in open(sys.argv[1])]
with open(sys.argv[3], "w") as f:
    json.dump(recorded, f, indent=2)
    f.write("\n")
fixture = json.load(open(sys.argv[2]))
problems = []
for seen, kept in zip(recorded, fixture):
    for key in seen:
        if seen[key] != kept.get(key):
            problems.append("%s of %r: %r, the fixture says %r" % (key, seen["usbProductString"], seen[key], kept.get(key)))
if len(recorded) != len(fixture):
    problems.append("%d names recorded, %d in the fixture" % (len(recorded), len(fixture)))
if problems:
    open(sys.argv[1].replace("names.jsonl", "names.diff"), "w").write(
        "; ".join(problems[:3]) + " (the names seen are in " + sys.argv[3] + ")")
    sys.exit(1)
PYTHON
}

# upload_figures SIZE: the upload of an image of SIZE bytes by a controller that answers at once, timed
# on the controller's side, into figures.txt (docs/benchmarks.md): from the connect packet's first message
# to the reset packet's last, against the protocol's floor for that stretch (the paced packets, and one
# 33 ms slice for each write packet and for the connect and erase replies), and the gaps between one
# write packet's last message and the next one's first.
case_upload_figures() {
    local size=$1 image=$case_dir/TRELLAN-X_OLVEX_V2_$1.bin
    head -c "$size" /dev/urandom >"$image"
    start_controller 0 --model 171 --stuck --erase-ms 0 --reply-latency-ms 0 || return 1
    cli recover recover --model 171 --file "$image" --yes
    expect_status 0 recover || return 1
    expect_controller 0 --sessions full --image "$image" --mode normal || return 1
    python3 - "$case_dir/controller0.json" "$size" >>"$run_dir/figures.txt" <<'PYTHON'
import json, sys
report, size = json.load(open(sys.argv[1])), int(sys.argv[2])
packets = report["packets"]
blocks = -(-size // 512)
window = packets[-1]["lastMs"] - packets[0]["firstMs"]
floor = 17 * 1 + 17 * 1 + 17 * 2 + 33 * (blocks + 2)
gaps = report["writeGapsMs"]
crossing = sorted(p["lastMs"] - p["firstMs"] for p in packets if p["command"] == 1)
print("upload %d B: %d blocks, %.1f ms, floor %d ms, %.3f x floor, write gaps min %s ms median %s ms, "
      "a write packet's crossing median %.1f ms"
      % (size, blocks, window, floor, window / floor,
         "%.1f" % gaps["min"] if gaps["count"] else "-", "%.1f" % gaps["median"] if gaps["count"] else "-",
         crossing[len(crossing) // 2]))
PYTHON
}

# The kernel cuts this product string after a space; --port without it finds the port.
case_port_name_cut_after_a_space() {
    start_controller 0 --model 171 --normal-name "Trellan-X Olvex V2 Performance Keyboard Controller" || return 1
    cli upgrade upgrade --port "Trellan-X Olvex V2 Performance" --latest --yes
    expect_status 0 upgrade || return 1
    expect_controller 0 --sessions full --image "$server_dir/images/${newest_image[171]}" --mode normal
}

# name|function and its arguments|time limit in seconds
cases=(
    "list 157|case_list 157|60"
    "list 158|case_list 158|60"
    "list 171|case_list 171|60"
    "upgrade --latest 157|case_upgrade_latest 157|120"
    "upgrade --latest 158|case_upgrade_latest 158|120"
    "upgrade --latest 171|case_upgrade_latest 171|120"
    "upgrade --file 157|case_upgrade_file 157|120"
    "upgrade --file 158|case_upgrade_file 158|120"
    "upgrade --file 171|case_upgrade_file 171|120"
    "recover 157|case_recover 157|120"
    "recover 158|case_recover 158|120"
    "recover 171|case_recover 171|120"
    "unplugged at block 30, then recover|case_unplugged_at_block_30|180"
    "restart of 3 s|case_restart 3000|120"
    "restart of 10 s|case_restart 10000|120"
    "two controllers of the same model|case_two_of_the_same_model|60"
    "one stuck and one normal|case_one_stuck_one_normal|60"
    "Ctrl-C during the writes|case_signal_during_writes INT|120"
    "SIGHUP during the writes|case_signal_during_writes HUP|120"
    "request and upload on ports closed and reopened|case_port_closed_and_reopened|120"
    "names at every layer|case_names|180"
    "upgrade --port of a name cut after a space|case_port_name_cut_after_a_space|120"
    "upload figures, 512 B|case_upload_figures 512|90"
    "upload figures, 16 KiB|case_upload_figures 16384|90"
    "upload figures, 63487 B|case_upload_figures 63487|120"
)
# shellcheck source=real-midi-window-cases.sh
source "$repo_root/scripts/lib/real-midi-window-cases.sh"
# shellcheck source=real-midi-wine-cases.sh
source "$repo_root/scripts/lib/real-midi-wine-cases.sh"

# ---- Running ---------------------------------------------------------------------------------------
start_server() {
    rm -rf "$server_dir"
    mkdir -p "$server_dir"
    "$server_program" --base-url-file "$server_dir/url" --public-key-file "$server_dir/key" \
        --images "$server_dir/images" --signatures-file "$server_dir/signatures" >"$server_dir/log" 2>&1 &
    server_pid=$!
    wait_until 15 test -s "$server_dir/url"
}

run_one() {
    local name=$1
    case_dir=$run_dir/cases/$(echo "$name" | tr -c 'A-Za-z0-9.\n-' _)
    mkdir -p "$case_dir"
    local entry
    for entry in "${cases[@]}"; do
        IFS='|' read -r label command _ <<<"$entry"
        if [[ $label == "$name" ]]; then
            # shellcheck disable=SC2086
            $command
            local status=$?
            stop_controller 0
            stop_controller 1
            return $status
        fi
    done
    echo "no case named $name" >&2
    return 2
}

selected() {
    [[ ${#case_filter[@]} -eq 0 ]] && return 0
    local word
    for word in "${case_filter[@]}"; do
        [[ $1 == "$word"* ]] && return 0
    done
    return 1
}

run_all() {
    start_server || {
        echo "the firmware server did not start" >"$run_dir/summary.txt"
        return 1
    }
    local passed=0 failed=0 number=0 entry label limit
    for entry in "${cases[@]}"; do
        IFS='|' read -r label _ limit <<<"$entry"
        selected "$label" || continue
        number=$((number + 1))
        local dir
        dir=$run_dir/cases/$(echo "$label" | tr -c 'A-Za-z0-9.\n-' _)
        local start status=0
        start=$(date +%s%N)
        timeout --kill-after=5 "$limit" bash "${BASH_SOURCE[0]}" one "$label" >/dev/null 2>&1 || status=$?
        local took
        took=$(awk -v ns=$(($(date +%s%N) - start)) 'BEGIN { printf "%.1f", ns / 1e9 }')
        if [[ $status -eq 0 ]]; then
            passed=$((passed + 1))
            echo "ok $number $label ($took s)" >>"$run_dir/cases.txt"
        else
            failed=$((failed + 1))
            local why
            why=$(head -n 3 "$dir/failure" 2>/dev/null | tr '\n' ' ')
            [[ $status -eq 124 || $status -eq 137 ]] && why="timed out after $limit s. $why"
            echo "FAILED $number $label ($took s): $why" >>"$run_dir/cases.txt"
            # A case that was cut short may have left its controllers running.
            local pidfile
            for pidfile in "$dir"/controller*.pid; do
                [[ -f $pidfile ]] && kill -TERM "$(cat "$pidfile")" 2>/dev/null
            done
            sleep 1
        fi
    done
    kill "$server_pid" 2>/dev/null
    echo "$passed passed, $failed failed" >"$run_dir/summary.txt"
    [[ $failed -eq 0 && $passed -gt 0 ]] && echo "ok" >"$run_dir/summary-status"
}

if [[ ${1:-} == one ]]; then
    run_one "$2"
else
    run_all
fi
