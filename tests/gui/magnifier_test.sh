#!/usr/bin/env bash
# The magnifier: in the bottom-right corner of the document's viewport, it shows the
# neighbourhood of the pointer enlarged. At full resolution (100 %) it is the slide's own
# pixels around the pointer, a half (factor 2) or a quarter (factor 4, chosen from its
# right-click menu) of its size, enlarged with a cubic B-spline: compared with the slide tool's
# region of the full-resolution level enlarged by the test's own spline. It follows the pointer
# and the slide's turn, and can be dragged anywhere it can still be grabbed.
source "$(dirname "$0")/lib.sh"

use_slide CMU-1-Small-Region.svs
trace_documents
trace_ui
ensure_window_manager
OPENED="documents 1 current CMU-1-Small-Region.svs"
CHECK=$GUI_DIR/overlay_check.py
SLIDE_TOOL=$(dirname "$CORVANE")/corvane-slide

# expect_magnified NAME FACTOR [TURNED]: the magnifier shows the full-resolution pixels around
# the pointer enlarged FACTOR times; with TURNED, the slide is turned a quarter clockwise (its
# level 0 is 2967 high).
expect_magnified()
{
    local name=$1 factor=$2 turns=${3:-0} px py ix iy w h shot out
    read -r px py < <(xdotool getmouselocation | sed 's/x:\([0-9]*\) y:\([0-9]*\).*/\1 \2/')
    sleep 0.3 # the window tree is written every 100 ms
    read -r ix iy <<<"$(python3 "$CHECK" image-point "$CORVANE_TRACE_UI" "$px" "$py")"
    w=$((MW / factor)) h=$((MH / factor))
    if ((turns == 0)); then
        region=(--x $((ix - w / 2)) --y $((iy - h / 2)) --width "$w" --height "$h")
    else
        # View point (vx, vy) shows slide point (vy, 2966 - vx).
        region=(--x $((iy - h / 2)) --y $((2967 - ix - w / 2)) --width "$h" --height "$w")
    fi
    "$SLIDE_TOOL" region "$SLIDE" --chain-level 0 "${region[@]}" -o "$SCRATCH/$name.pnm" \
        >/dev/null || fail "$name: no region"
    shot=$(settle "magnifier_$name")
    out=$(/usr/bin/python3 "$CHECK" magnified "$shot" "$MX" "$MY" "$MW" "$MH" \
        "$SCRATCH/$name.pnm" 2 "$turns") || fail "$name: $out"
    echo "$name: image point ($ix, $iy), largest and mean difference $out"
}

# to_full_resolution: wheel steps about the middle until the status bar tells 100 %.
to_full_resolution()
{
    xdotool mousemove --sync $((VX + VW / 2)) $((VY + VH / 2))
    for _ in $(seq 14); do
        [[ $(ui_text --class '^StatusBarComp$') == *"| 100% ("* ]] && return
        xdotool click 4
        sleep 0.5
    done
    [[ $(ui_text --class '^StatusBarComp$') == *"| 100% ("* ]] || fail "never at 100 %"
}

start_showing CMU-1-Small-Region.svs "$SLIDE"
viewport_geometry
ui_find --class '^MagnifyZoom$'
out=$(python3 "$CHECK" magnifier "$CORVANE_TRACE_UI") || fail "$out"
read -r MX MY MW MH <<<"$out"
[[ $MW == 160 && $MH == 128 ]] || fail "the magnifier is $MW x $MH, expected 160 x 128"

to_full_resolution

# Over tissue left of the middle, then 37 pixels further right and down: the picture follows.
xdotool mousemove --sync $((VX + VW / 2 - 200)) $((VY + VH / 2))
expect_magnified factor2 2
xdotool mousemove --sync $((VX + VW / 2 - 163)) $((VY + VH / 2 + 37))
expect_magnified factor2_moved 2

# The right-click menu offers the three factors with 200 % ticked; 400 % is taken.
# A click the X server delivers before the pointer's arrival is tried again.
xdotool mousemove --sync $((MX + MW / 2)) $((MY + MH / 2))
for _ in 1 2 3; do
    sleep 0.3
    xdotool click 3
    for _ in $(seq 20); do
        [[ $(python3 "$UI_TREE" count "$CORVANE_TRACE_UI" --popup --title '^200%$') != 0 ]] && break 2
        sleep 0.1
    done
done
ui_find --popup --title '^200%$'
[[ $UI_TICKED == 1 ]] || fail "200% is not ticked in the magnifier's menu"
ui_find --popup --title '^300%$'
ui_click --popup --title '^400%$'
ui_gone --popup
xdotool mousemove --sync $((VX + VW / 2 - 200)) $((VY + VH / 2))
expect_magnified factor4 4

# Dragged far beyond the top-left corner it stays wholly inside; far beyond the bottom-right
# one, 20 pixels of it stay inside to grab it by.
read -r IX IY IW IH <<<"$(python3 "$CHECK" magnifier "$CORVANE_TRACE_UI" --inner)"
# drag_magnifier DX DY: drags it by (DX, DY), kept on the screen.
drag_magnifier()
{
    local x=$((MX + 20 + $1)) y=$((MY + 20 + $2))
    x=$((x < 0 ? 0 : x > 1919 ? 1919 : x)) y=$((y < 0 ? 0 : y > 1079 ? 1079 : y))
    xdotool mousemove --sync $((MX + 20)) $((MY + 20)) mousedown 1
    xdotool mousemove --sync $(((MX + 20 + x) / 2)) $(((MY + 20 + y) / 2))
    xdotool mousemove --sync "$x" "$y" mouseup 1
    sleep 0.5
    ui_find --class '^MagnifyZoom$'
    MX=$UI_X MY=$UI_Y
}
drag_magnifier -3000 -3000
[[ $MX == "$IX" && $MY == "$IY" ]] ||
    fail "dragged up and left, the magnifier is at ($MX, $MY), not at ($IX, $IY)"
drag_magnifier $((IW + 200)) $((IH + 200))
[[ $MX == $((IX + IW - 20)) && $MY == $((IY + IH - 20)) ]] ||
    fail "dragged down and right, the magnifier is at ($MX, $MY): 20 pixels should stay inside"

# Turned a quarter (a per-image state holding only the turn, read when the file is opened
# again), the magnifier shows the turned slide at its first 200 %.
menu_command File "^Close File$"
wait_trace "documents 0 current -"
store_rotation "$SLIDE" 1
menu_command File "^1\t"
wait_trace "$OPENED"
ui_find --class '^MagnifyZoom$'
MX=$UI_X MY=$UI_Y
to_full_resolution
xdotool mousemove --sync $((VX + VW / 2 - 200)) $((VY + VH / 2))
expect_magnified turned 2 1

stop_app "$APP_PID"
echo "magnifier: ok"
