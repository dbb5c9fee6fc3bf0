# The upgrader's window through the real USB-MIDI stack, sourced by real-midi-cases.sh: torvix-window-tour
# runs the window as it ships (the system's MIDI, the writer's lock) on an Xvfb of its own with twm, and
# the guided tour leads it through an upgrade against torvix-usb-controller and the loopback firmware
# server, saving a picture of each step into the case's folder. The tour checks what the window shows and
# the flash's SHA-256 the controller keeps up to date; the case checks the controller's report after it.

window_tour_program=$build_dir/torvix-window-tour

# shellcheck source=xvfb.sh
source "$repo_root/scripts/lib/xvfb.sh"

# window_tour ROUTE MODEL: the tour against controller 0, its output in tour.out; sets cli_status.
window_tour() {
    local route=$1 model=$2
    start_xvfb >"$case_dir/xvfb.log" 2>&1 || fail "Xvfb did not start: $(tail -n 2 "$case_dir/xvfb.log")" ||
        return 1
    start_window_manager 2>>"$case_dir/xvfb.log" || fail "twm did not start" || return 1
    cli_status=0
    # An identity of its own beside any other upgrader; the writer's lock is still the shipped one.
    TORVIX_UPGRADER_INSTANCE=window-tour timeout --kill-after=5 200 "$window_tour_program" \
        --server "$(cat "$server_dir/url")" --public-key "$(cat "$server_dir/key")" \
        --controller-status "$case_dir/controller0.status" --controller-pid "$(cat "$case_dir/controller0.pid")" \
        --flash-digest "$case_dir/controller0.sha256" --signatures-file "$server_dir/signatures" \
        --model "$model" --route "$route" --deadline-s 180 "$case_dir/pictures" \
        >"$case_dir/tour.out" 2>"$case_dir/tour.err" </dev/null || cli_status=$?
    stop_window_manager
    stop_xvfb
    [[ $cli_status -eq 0 ]] || fail "the tour ended with $cli_status: $(grep -m 1 'failed' "$case_dir/tour.out")"
}

# window_controller ARGUMENTS...: controller 0, which also keeps its flash's SHA-256 up to date.
window_controller() {
    start_controller 0 --flash-digest "$case_dir/controller0.sha256" "$@"
}

case_window_upgrade() {
    window_controller --model 171 || return 1
    window_tour upgrade 171 || return 1
    expect_controller 0 --sessions full --image "$server_dir/images/${newest_image[171]}" --mode normal
}

case_window_recovery() {
    window_controller --model 171 --stuck || return 1
    window_tour recovery 171 || return 1
    expect_controller 0 --sessions full --image "$server_dir/images/${newest_image[171]}" --mode normal
}

# Unplugged at block 30, the window says so; switched off and on, the controller comes back in upgrade
# mode, and the way back the wizard offers installs the whole image.
case_window_unplugged() {
    window_controller --model 171 --unplug-at-block 30 || return 1
    window_tour unplugged 171 || return 1
    expect_controller 0 --sessions 30,full --image "$server_dir/images/${newest_image[171]}" --mode normal
}

cases+=(
    "window: upgrade through the real stack|case_window_upgrade|240"
    "window: way back of a stuck controller|case_window_recovery|240"
    "window: unplugged during the upload, then the way back|case_window_unplugged|300"
)
