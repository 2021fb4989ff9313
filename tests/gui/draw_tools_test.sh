#!/usr/bin/env bash
# Each drawing tool, chosen from the toolbar and dragged over the slide with the mouse, leaves a
# region whose vertices in the saved file are the full-resolution pixels under the pointer
# (within a pixel), at the fitted 25 %, after a quarter turn (on the level as drawn, whose last
# rows are cut off) and at 100 %, and a ruler at 100 % is as long as it was dragged; the ruler measures in microns with the slide's 0.499 microns per pixel. A
# click without a drag draws nothing, and the crop rectangle stays the view's (it is not saved
# with the annotations) and opens the export of that region.
source "$(dirname "$0")/lib.sh"

use_slide CMU-1-Small-Region.svs
trace_documents
trace_ui

slide=$SCRATCH/case.svs
ln -s "$SLIDE" "$slide"

ensure_window_manager
start_app "$slide"
window=$(wait_window)
wait_trace "documents 1 current case.svs"
wait_splash_gone

# drag_tool TOOL X1 Y1 X2 Y2 [X Y ...]: chooses TOOL on the toolbar and drags with the left
# button from the first point through the others (offsets from the image's top-left corner).
drag_tool()
{
    local tool=$1
    shift
    ui_click --window 0 --class ToolbarButton --title "^$tool\$"
    sleep 0.2
    xdotool mousemove --sync $((IX + $1)) $((IY + $2)) mousedown 1
    shift 2
    while (($# >= 2)); do
        sleep 0.05
        xdotool mousemove --sync $((IX + $1)) $((IY + $2))
        shift 2
    done
    sleep 0.05
    xdotool mouseup 1
    sleep 0.3
}

# The slide (2220 x 2967) is fitted at 25 %: every screen pixel is four slide pixels (the level
# shown is 555 x 741, its last three slide rows cut off).
visible_image
[[ "$IW $IH" == "555 741" ]] || fail "the fitted image is $IW x $IH, expected 555 x 741 (25 %)"
drag_tool "Rectangle Tool" 300 400 200 250 100 120   # drawn up and to the left
drag_tool "Ellipse Tool" 50 60 150 200
drag_tool "Arrow Tool" 400 100 500 300
drag_tool "Ruler Tool" 60 300 360 700                  # 300 x 400 view pixels: 2000 slide pixels
drag_tool "Freehand Tool" 200 600 210 600 220 610 240 640 240 680
drag_tool "Ruler Tool" 250 250                         # a click: no region
drag_tool "Output Crop Tool" 10 10 500 700
options=$(wait_for_window '^File Output Options$')
xdotool windowactivate --sync "$options" key Escape
for _ in $(seq 100); do
    [[ -z $(find_windows '^File Output Options$') ]] && break
    sleep 0.1
done
[[ -z $(find_windows '^File Output Options$') ]] || fail "Escape did not close the export options"

# A quarter turn right: the image is now 741 x 555 on the screen.
ui_click --window 0 --class ToolbarButton --title '^Rotate Right$'
# The turn keeps the view's offset; Home fits the turned slide again.
pointer_over_view
key_to "$window" Home
for _ in $(seq 50); do
    visible_image
    [[ "$IW $IH" == "741 555" ]] && break
    sleep 0.1
done
[[ "$IW $IH" == "741 555" ]] || fail "the turned image is $IW x $IH"
drag_tool "Rectangle Tool" 100 50 300 200

# Zoom in to 100 % (still turned): one screen pixel is one slide pixel, so a ruler of 300 x 400
# screen pixels is 500 slide pixels long wherever it lies.
for _ in $(seq 10); do
    [[ $(python3 "$UI_TREE" text "$CORVANE_TRACE_UI" --class StatusBarComp) == *'| 100% '* ]] &&
        break
    ui_click --window 0 --class ToolbarButton --title '^Zoom In$'
    sleep 0.5
done
wait_status '*| 100% *'
visible_image
drag_tool "Ruler Tool" 100 100 400 500

# Turned back, still at 100 %: an arrow lies on the slide pixels under the pointer.
ui_click --window 0 --class ToolbarButton --title '^Rotate Left$'
sleep 0.5
visible_image
sleep 0.3 # the window tree is written every 100 ms
image_point() { python3 "$GUI_DIR/overlay_check.py" image-point "$CORVANE_TRACE_UI" "$@"; }
read -r AX AY <<<"$(image_point $((IX + 150)) $((IY + 120)))"
read -r BX BY <<<"$(image_point $((IX + 400)) $((IY + 300)))"
export AX AY BX BY
drag_tool "Arrow Tool" 150 120 400 300

# Closing saves the annotations on "Yes".
ui_click --class 'DocumentWindowButton$' --name '^TabClose$'
answer_unsaved Yes
stop_app "$APP_PID"
[[ -f $SCRATCH/case.xml ]] || fail "no annotation file was written"

python3 - "$SCRATCH/case.xml" <<'PY' || fail "the saved regions are not where they were drawn: $(cat "$SCRATCH/case.xml")"
import sys
import xml.etree.ElementTree as ET

import os

H = 741 * 4            # the rows the level shown at 25 % holds
def full(x, y):        # 25 %, no turn
    return (x * 4.0, y * 4.0)
def turned(x, y):      # 25 %, a quarter turn right: the slide's bottom edge on the left
    return (y * 4.0, H - x * 4.0)
def at(x, y):          # 100 %, no turn: the image point the window tree gave
    return (float(os.environ[x]), float(os.environ[y]))
def box(a, b):
    lo = (min(a[0], b[0]), min(a[1], b[1]))
    hi = (max(a[0], b[0]), max(a[1], b[1]))
    return [lo, (hi[0], lo[1]), hi, (lo[0], hi[1])]

expected = [
    ("1", box(full(300, 400), full(100, 120))),
    ("2", [full(50, 60), full(150, 200)]),
    ("3", [full(400, 100), full(500, 300)]),
    ("4", [full(60, 300), full(360, 700)]),
    ("0", [full(200, 600), full(210, 600), full(220, 610), full(240, 640), full(240, 680)]),
    ("1", box(turned(100, 50), turned(300, 200))),
]
after_ruler = [("3", [at("AX", "AY"), at("BX", "BY")])]
root = ET.parse(sys.argv[1]).getroot()
assert root.get("MicronsPerPixel") == "0.499", root.get("MicronsPerPixel")
regions = root.findall("./Annotation/Regions/Region")
got = [(r.get("Type"), [(float(v.get("X")), float(v.get("Y"))) for v in r.find("Vertices")])
       for r in regions]
assert len(got) == len(expected) + 2, got
for (gt, gv), (et, ev) in zip(got[:6] + got[7:], expected + after_ruler):
    assert gt == et, (gt, et)
    assert len(gv) == len(ev), (gt, gv, ev)
    for g, e in zip(gv, ev):
        assert abs(g[0] - e[0]) <= 1 and abs(g[1] - e[1]) <= 1, (gt, gv, ev)
ruler = regions[3]
assert ruler.get("Length") == "2000.0", ruler.get("Length")
assert ruler.get("LengthMicrons") == "998.0", ruler.get("LengthMicrons")
full_ruler = regions[6]
assert full_ruler.get("Type") == "4" and full_ruler.get("Zoom") == "1", full_ruler.attrib
assert full_ruler.get("Length") == "500.0", full_ruler.get("Length")
assert full_ruler.get("LengthMicrons") == "249.5", full_ruler.get("LengthMicrons")
(ax, ay), (bx, by) = [(float(v.get("X")), float(v.get("Y"))) for v in full_ruler.find("Vertices")]
assert abs((bx - ax) - 400) <= 1 and abs((by - ay) + 300) <= 1, (ax, ay, bx, by)  # turned
assert [r.get("Id") for r in regions] == ["1", "2", "3", "4", "5", "6", "7", "8"]
PY
echo "draw tools: ok"
