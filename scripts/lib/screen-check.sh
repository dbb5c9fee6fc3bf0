# shellcheck shell=bash
# Sourced by the scripts that run a guided tour with --screen-check: compares each picture's windows, as
# the program draws them, with what the X server really shows there. Needs DISPLAY and ImageMagick. The
# screen is read with ImageMagick's import, which reads the screen's pixels as they are: xwd -root reads
# each colormap's windows apart and shows a Wine window lying over another Wine window as black.
#
# serve_screen_check FOLDER PID [WINE_DESKTOP]
#   Answers the tour's records in FOLDER until the process PID ends, one line on stdout per picture.
#   WINE_DESKTOP names the Wine desktop the programs draw in (its window's position is added to theirs);
#   none: they draw on the root window. Returns 1 when any picture's windows did not show on the screen,
#   or when the upgrader's window (the role "window") did not stay where it first showed.
#
# A window passes when at most screen_check_tolerance percent of its pixels differ from its picture by
# more than screen_check_fuzz: a window the system shows black, blank or not at all differs in most of
# them. The parts where a window listed after it lies (with room for that one's frame) are left out: the
# record lists them from the bottom one up. The screen may lag behind the program, so a picture gets
# screen_check_wait_s seconds to show up.

screen_check_tolerance=${SCREEN_CHECK_TOLERANCE:-10}
screen_check_fuzz=${SCREEN_CHECK_FUZZ:-12%}
screen_check_wait_s=${SCREEN_CHECK_WAIT_S:-15}
screen_check_frame=40 # room left around another window for its title bar and frame

# Prints the screen position of the Wine desktop's window, or "0 0".
screen_check_origin()
{
    local desktop=$1 info
    if [ -n "$desktop" ] && info=$(xwininfo -name "$desktop - Wine desktop" 2>/dev/null); then
        awk '/Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF } END { print x, y }' \
            <<<"$info"
    else
        echo "0 0"
    fi
}

# screen_check_compare WORK SCREEN RECORD ROLE ORIGIN_X ORIGIN_Y
# Prints the percentage of the role's pixels that differ from its picture.
screen_check_compare()
{
    local work=$1 screen=$2 record=$3 role=$4 ox=$5 oy=$6
    local folder name x y w h other ox2 oy2 ow oh
    folder=$(dirname "$record")
    name=$(basename "$record" .txt)
    read -r x y w h < <(awk -v r="$role" '$1 == r { print $2, $3, $4, $5 }' "$record")

    # The windows above it, in its coordinates and with room for their frames, painted out of both.
    local masks=() above=
    while read -r other ox2 oy2 ow oh; do
        [ "$other" = "$role" ] && above=yes && continue
        [ -z "$above" ] && continue
        masks+=(-draw "rectangle $((ox2 - x - screen_check_frame)),$((oy2 - y - screen_check_frame)) \
$((ox2 - x + ow + screen_check_frame)),$((oy2 - y + oh + screen_check_frame))")
    done <"$record"

    convert "$screen" -crop "${w}x${h}+$((ox + x))+$((oy + y))" +repage -background black -extent "${w}x${h}" \
        -fill magenta "${masks[@]}" -alpha off "$work/seen.png"
    convert "$folder/$name-$role.png" -background black -alpha remove -fill magenta "${masks[@]}" \
        -alpha off "$work/drawn.png"
    local differing
    differing=$(compare -metric AE -fuzz "$screen_check_fuzz" "$work/seen.png" "$work/drawn.png" null: 2>&1 >/dev/null)
    awk -v d="$differing" -v n=$((w * h)) 'BEGIN { printf "%d\n", (d + 0) * 100 / (n > 0 ? n : 1) }'
}

# screen_check_one RECORD DESKTOP: 0 when every window of the record shows on the screen.
screen_check_one()
{
    local record=$1 desktop=$2 work origin roles role percent verdict
    local folder name deadline=$((SECONDS + screen_check_wait_s))
    folder=$(dirname "$record")
    name=$(basename "$record" .txt)
    work=$(mktemp -d)
    roles=$(awk '{ print $1 }' "$record")
    while :; do
        read -r -a origin < <(screen_check_origin "$desktop")
        import -window root "$work/screen.png"
        verdict=
        for role in $roles; do
            percent=$(screen_check_compare "$work" "$work/screen.png" "$record" "$role" "${origin[0]}" "${origin[1]}")
            if [ "$percent" -gt "$screen_check_tolerance" ]; then
                verdict+="${verdict:+, }the $role differs in $percent% of its pixels"
            else
                verdict+="${verdict:+, }$role $percent%"
            fi
        done
        if ! grep -q differs <<<"$verdict"; then
            cp "$work/screen.png" "$folder/$name-screen.png"
            echo "Screen $name: as drawn ($verdict differ)"
            rm -rf "$work"
            return 0
        fi
        [ $SECONDS -ge $deadline ] && break
        sleep 0.25
    done
    cp "$work/screen.png" "$folder/$name-screen.png"
    echo "Screen $name: not as drawn after ${screen_check_wait_s} s: $verdict; see $folder/$name-screen.png" >&2
    rm -rf "$work"
    return 1
}

serve_screen_check()
{
    local folder=$1 pid=$2 desktop=${3:-} failures=0 record name first='' first_name='' at
    while kill -0 "$pid" 2>/dev/null; do
        for record in "$folder"/*.txt; do
            [ -e "$record" ] || continue
            name=$(basename "$record" .txt)
            [ -e "$folder/$name.done" ] && continue
            screen_check_one "$record" "$desktop" || failures=$((failures + 1))
            # Every step and box leaves the window where it was.
            at=$(awk '$1 == "window" { print $2 "," $3 }' "$record")
            if [ -n "$at" ] && [ -z "$first" ]; then
                first=$at first_name=$name
            elif [ -n "$at" ] && [ "$at" != "$first" ]; then
                echo "Screen $name: the window is at $at, not at $first where it was at $first_name" >&2
                failures=$((failures + 1))
            fi
            touch "$folder/$name.done"
        done
        sleep 0.1
    done
    [ $failures -eq 0 ]
}
