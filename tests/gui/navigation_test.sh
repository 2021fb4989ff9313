#!/usr/bin/env bash
# Moving about a slide in its viewport. The left button held in an edge zone scrolls toward
# that edge in 20-pixel steps and stops on release; the pointer merely resting there scrolls
# nothing. Joystick mode pans continuously by a tenth of the pointer's offset from the anchor,
# not at all within 9 pixels of it, and stops when turned off. A quarter turn shows the picture
# turned clockwise (1, as "Rotate Right" leaves it) or counter-clockwise (3, "Rotate Left").
# The commands "Joystick Mode", "Rotate Right" and "Rotate Left" have no key and no menu item;
# only the toolbar offers them (its buttons are tested with the window). So joystick mode comes
# from the middle button, the other way in, and the turn from the per-image state a rotation
# leaves, read when the file is opened again.
source "$(dirname "$0")/lib.sh"

use_slide CMU-1-Small-Region.svs
trace_documents
trace_ui
export CORVANE_TRACE_VIEW=$SCRATCH/view.trace
without_overlays
OPENED="documents 1 current CMU-1-Small-Region.svs"

# shift_between A B WHAT: sets DX, DY to how far the picture moved from shot A to shot B.
shift_between()
{
    try_shift "$@" || fail "$3: no shift found"
}

# try_shift A B WHAT: as shift_between, but returns non-zero when no shift matches (on a loaded
# machine a late tile may still refine the picture between the shots).
try_shift()
{
    local out
    out=$(python3 "$PIXELS" shift "$1" "$2" "$VX" "$VY" "$VW" "$VH") || return 1
    read -r DX DY _ <<<"$out"
    echo "$3: moved by ($DX, $DY)"
}

# expect_still A B WHAT: the document area is the same in both shots.
expect_still()
{
    python3 "$PIXELS" diff "$1" "$2" "$X" "$Y" "$WIDTH" "$HEIGHT" 0 0.001 >/dev/null ||
        fail "$3"
}

# expect_turn REFERENCE SHOT DEGREES WHAT: SHOT shows REFERENCE's picture turned clockwise.
expect_turn()
{
    local out degrees
    # The zoom control's 64-pixel column at the viewport's left is not part of the picture.
    out=$(python3 "$PIXELS" turn "$1" "$2" $((VX + 64)) "$VY" $((VW - 64)) "$VH") ||
        fail "$4: $out"
    read -r degrees _ <<<"$out"
    echo "$4: turned $out"
    [[ $degrees == "$3" ]] || fail "$4: the picture is turned $degrees degrees, expected $3"
}

sign() { echo $(($1 > 0 ? 1 : $1 < 0 ? -1 : 0)); }

start_showing CMU-1-Small-Region.svs "$SLIDE"
viewport_geometry
# The slide opens fitted in the middle, tissue across the viewport.
fitted=$(settle nav_fitted)
python3 "$PIXELS" tissue "$fitted" "$X" "$Y" "$WIDTH" "$HEIGHT" 0.1 || fail "no slide shown"
# Six wheel steps in about the middle reach the full-resolution level (at 66 %), larger than
# the viewport.
xdotool mousemove --sync $((VX + VW / 2)) $((VY + VH / 2))
xdotool click --repeat 6 --delay 150 4
wait_zoom_complete
shot=$(settle nav_full_resolution)

# Edge zones: where the pointer goes (20-pixel zones inside the scroll bars, clear of the zoom
# control at the top left) and which way the picture must move (signs of x and y).
edge_cases=(
    "right $((VX + VW - 10)) $((VY + VH / 2)) -1 0"
    "bottom $((VX + VW / 2)) $((VY + VH - 10)) 0 -1"
    "left $((VX + 10)) $((VY + VH * 2 / 3)) 1 0"
    "top $((VX + VW / 2)) $((VY + 10)) 0 1"
)
for case in "${edge_cases[@]}"; do
    read -r zone px py want_x want_y <<<"$case"
    xdotool mousemove --sync "$px" "$py"
    resting=$(settle "nav_${zone}_resting")
    expect_still "$shot" "$resting" "the pointer resting in the $zone edge zone scrolled"
    # Each step is 20 pixels every 20 ms while the button is down; a loaded machine may let
    # the release through before the first step, so the hold grows until something moved.
    DX=0 DY=0
    for hold in 0.05 0.2 0.8 0.8; do
        xdotool mousedown 1 sleep "$hold" mouseup 1
        shot=$(settle "nav_${zone}_scrolled")
        if ! try_shift "$resting" "$shot" "$zone edge zone held $hold s"; then
            # Tiles uncovered by the scroll may still have been on their way.
            sleep 2
            shot=$(settle "nav_${zone}_scrolled_later")
            try_shift "$resting" "$shot" "$zone edge zone held $hold s, looked at later" ||
                fail "$zone edge zone held $hold s: no shift found"
        fi
        [[ $DX != 0 || $DY != 0 ]] && break
        resting=$shot
    done
    [[ $(sign "$DX") == "$want_x" && $(sign "$DY") == "$want_y" ]] ||
        fail "the $zone edge zone moved the picture by ($DX, $DY), expected the signs ($want_x, $want_y)"
    if ((DX % 20 != 0 || DY % 20 != 0)); then
        # Only the step that reaches the end of the scroll range may be shorter; after it the
        # zone is off and another hold moves nothing.
        moved="($DX, $DY)"
        xdotool mousedown 1 sleep 0.2 mouseup 1
        again=$(settle "nav_${zone}_at_the_end")
        shift_between "$shot" "$again" "$zone edge zone held again"
        [[ $DX == 0 && $DY == 0 ]] ||
            fail "the $zone edge zone moved the picture by $moved, not in 20-pixel steps"
    fi
done

# Joystick: the middle button sets the anchor; the pan per 20 ms step is the pointer's offset
# from it divided by 10 and truncated, so (9, -9) pans nothing and (50, 30) pans (5, 3) per
# step: the picture moves up and left with x:y = 5:3 however many steps ran.
ax=$((VX + VW / 2 + 40)) ay=$((VY + VH / 2 + 20))
for hold in 0.1 0.4 1.2; do
    xdotool mousemove --sync "$ax" "$ay"
    idle=$(settle nav_joystick_idle)
    xdotool click 2
    on=$(settle nav_joystick_on)
    xdotool mousemove --sync $((ax + 9)) $((ay - 9))
    dead=$(settle nav_joystick_dead_zone)
    shift_between "$on" "$dead" "joystick 9 pixels off the anchor"
    [[ $DX == 0 && $DY == 0 ]] || fail "joystick panned within 9 pixels of the anchor"
    xdotool mousemove --sync $((ax + 50)) $((ay + 30)) sleep "$hold" click 2
    # Turned off, the picture settles although the pointer stays off the anchor.
    off=$(settle nav_joystick_off)
    shift_between "$idle" "$off" "joystick (50, 30) off the anchor for $hold s"
    [[ $DX != 0 || $DY != 0 ]] && break
done
((DX < 0 && DY < 0)) || fail "joystick moved the picture by ($DX, $DY), expected up and left"
((3 * DX - 5 * DY <= 3 && 5 * DY - 3 * DX <= 3)) ||
    fail "joystick moved the picture by ($DX, $DY), not in steps of (5, 3)"

# Quarter turns: the state a rotation leaves comes back when the file is opened again, fitted
# in the middle as at first, so the picture is the first one turned.
for case in "1 90 right" "3 270 left"; do
    read -r turns degrees name <<<"$case"
    menu_command File "^Close File$"
    wait_trace "documents 0 current -"
    store_rotation "$SLIDE" "$turns"
    menu_command File "^1\t"
    wait_trace "$OPENED"
    turned=$(settle "nav_turned_$name")
    expect_turn "$fitted" "$turned" "$degrees" "rotation $turns"
done

stop_app "$APP_PID"
echo "navigation: ok"
