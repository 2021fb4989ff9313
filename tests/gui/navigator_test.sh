#!/usr/bin/env bash
# The thumbnail navigator: the whole slide in the top-right corner of the document's viewport,
# a green outline over the part the viewport shows that follows zooming and panning, a click
# beside the outline that moves the view there, and a thumbnail that turns with the slide.
source "$(dirname "$0")/lib.sh"

use_slide CMU-1-Small-Region.svs
trace_documents
trace_ui
export CORVANE_TRACE_VIEW=$SCRATCH/view.trace
ensure_window_manager
OPENED="documents 1 current CMU-1-Small-Region.svs"
CHECK=$GUI_DIR/overlay_check.py

# expect_outline NAME: after the picture settled, the outline marks what the viewport shows.
expect_outline()
{
    local shot out
    shot=$(settle "navigator_$1")
    sleep 0.3 # the window tree is written every 100 ms
    out=$(python3 "$CHECK" rect "$CORVANE_TRACE_UI" "$shot") || fail "$1: $out"
    read -r RX RY RW RH <<<"$out"
    echo "$1: outline at ($RX, $RY) $RW x $RH"
}

start_showing CMU-1-Small-Region.svs "$SLIDE"
viewport_geometry
ui_find --class '^ImagePreview$'
corner=$(python3 "$CHECK" corner "$CORVANE_TRACE_UI") || fail "$corner"
read -r NX NY NW NH <<<"$corner"
# The slide (2220 x 2967) is portrait: the thumbnail is 160 high.
[[ $NH == 160 && $NW -lt 160 ]] || fail "navigator is $NW x $NH, expected a portrait 160 high"
fitted=$(settle navigator_fitted)
python3 "$PIXELS" tissue "$fitted" "$X" "$Y" "$WIDTH" "$HEIGHT" 0.1 || fail "no slide shown"

# Zoomed in about the middle past full resolution (at 66 % after six wheel steps), the
# outline shrinks to the visible part.
xdotool mousemove --sync $((VX + VW / 2)) $((VY + VH / 2))
xdotool click --repeat 9 --delay 150 4
wait_zoom_complete
expect_outline zoomed
((RW < NW && RH < NH / 2)) || fail "zoomed in, the outline is still $RW x $RH"
zoomed_at="$RX $RY"

# Panned with the keys, the outline follows.
xdotool key --delay 100 Right Right Down
expect_outline panned
[[ "$RX $RY" != "$zoomed_at" ]] || fail "the outline did not follow the pan"
((RX > ${zoomed_at% *})) || fail "the outline moved left on a pan to the right"

# A click just beside the outline (to its left, or right when there is no room) centres the
# view there: the picture moves the other way by a little over half the viewport, and the
# outline is centred on the click.
before=$(settle navigator_before_click)
if ((RX > RW / 2 + 4)); then cx=$((RX - 2)); else cx=$((RX + RW + 1)); fi
cy=$((RY + RH / 2))
xdotool mousemove --sync $((NX + cx)) $((NY + cy)) click 1
xdotool mousemove --sync $((VX + 80)) $((VY + VH - 40))
expect_outline clicked
after=$(settle navigator_after_click)
out=$(python3 "$PIXELS" shift "$before" "$after" "$VX" "$VY" "$VW" "$VH") ||
    fail "no picture shift after the click in the navigator: $out"
read -r DX DY _ <<<"$out"
echo "click in the navigator moved the picture by ($DX, $DY)"
if ((cx < RX)); then ((DX > 0)) || fail "a click left of the outline moved the picture by $DX"; fi
# Level with the outline's middle, the click moves the picture sideways only (a thumbnail
# pixel is about 30 screen pixels here).
((DY * DY <= 40 * 40)) || fail "a click level with the outline moved the picture by $DY up or down"
(((RX + RW / 2 - cx) ** 2 <= 9 && (RY + RH / 2 - cy) ** 2 <= 9)) ||
    fail "the outline ($RX, $RY) $RW x $RH is not centred on the click ($cx, $cy)"

# Turned a quarter (the per-image state, read when the file is opened again) the thumbnail
# is landscape, and the outline keeps marking the visible part.
menu_command File "^Close File$"
wait_trace "documents 0 current -"
store_rotation "$SLIDE" 1
menu_command File "^1\t"
wait_trace "$OPENED"
settle navigator_turned >/dev/null
sleep 0.3
corner=$(python3 "$CHECK" corner "$CORVANE_TRACE_UI") || fail "$corner"
read -r _ _ TW TH <<<"$corner"
[[ $TW == 160 && $TH == "$NW" ]] || fail "turned, the navigator is $TW x $TH, expected 160 x $NW"

# On the turned slide the outline marks the visible part too, and follows a pan.
xdotool mousemove --sync $((VX + VW / 2)) $((VY + VH / 2))
xdotool click --repeat 9 --delay 150 4
wait_zoom_complete
expect_outline turned_zoomed
((RW < TW && RH < TH / 2)) || fail "turned and zoomed in, the outline is still $RW x $RH"
turned_at=$RX
xdotool key --delay 100 Right Right
expect_outline turned_panned
((RX > turned_at)) || fail "turned, the outline did not follow a pan to the right"

# Turned back from the toolbar, the thumbnail is portrait again.
ui_click --window 0 --class ToolbarButton --title '^Rotate Left$'
settle navigator_turned_back >/dev/null
sleep 0.3
corner=$(python3 "$CHECK" corner "$CORVANE_TRACE_UI") || fail "$corner"
read -r _ _ TW TH <<<"$corner"
[[ $TW == "$NW" && $TH == 160 ]] || fail "turned back, the navigator is $TW x $TH, expected $NW x 160"
expect_outline turned_back

stop_app "$APP_PID"
echo "navigator: ok"
