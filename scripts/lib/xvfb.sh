# Sourced by the scripts that need a virtual X display of their own.
# start_xvfb: starts Xvfb on the first free display from :99 upward, exports DISPLAY and sets
# xvfb_pid; stop_xvfb ends it. -noreset keeps the server's atoms alive between clients.

xvfb_pid=

start_xvfb()
{
    local n tries
    for n in $(seq 99 199); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
        xvfb_pid=$!
        for tries in $(seq 1 100); do
            if ! kill -0 "$xvfb_pid" 2>/dev/null; then
                break # lost a race for this number: try the next one
            fi
            if xdpyinfo -display ":$n" >/dev/null 2>&1; then
                export DISPLAY=":$n"
                return 0
            fi
            sleep 0.1
        done
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=
    done
    echo "could not start Xvfb on any display from :99 to :199" >&2
    return 1
}

stop_xvfb()
{
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
}

display_reachable()
{
    [ -n "${DISPLAY:-}" ] && xdpyinfo -display "$DISPLAY" >/dev/null 2>&1
}

twm_pid=

# start_window_manager: twm on $DISPLAY, as a desktop has one. twm's default configuration asks for
# fonts that a bare Xvfb lacks, and twm then exits: it gets the built-in "fixed" font instead.
start_window_manager()
{
    local twmrc
    twmrc=$(mktemp)
    printf '%s\n' 'TitleFont "fixed"' 'ResizeFont "fixed"' 'MenuFont "fixed"' 'IconFont "fixed"' \
        'IconManagerFont "fixed"' 'RandomPlacement' >"$twmrc"
    twm -display "$DISPLAY" -f "$twmrc" >/dev/null 2>&1 &
    twm_pid=$!
    sleep 1
    rm -f "$twmrc"
    if ! kill -0 "$twm_pid" 2>/dev/null; then
        twm_pid=
        echo "twm did not start on $DISPLAY" >&2
        return 1
    fi
}

stop_window_manager()
{
    [ -n "$twm_pid" ] && kill "$twm_pid" 2>/dev/null || true
    twm_pid=
}
