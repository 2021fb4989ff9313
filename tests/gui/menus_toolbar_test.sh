#!/usr/bin/env bash
# Every menu item and toolbar button, enabled or greyed and ticked as the commands say: without
# a document, with a colour slide, and after splitting it into channels. The navigator and
# magnifier items stay greyed while no viewport has one. The toolbar's buttons stand in their
# order with their labels as tooltips, and trigger their commands.
source "$(dirname "$0")/lib.sh"

use_slide CMU-1-Small-Region.svs
trace_documents
trace_ui

ensure_window_manager
start_app
window=$(wait_window)
wait_splash_gone
ui_find --window 0 --class ToolbarButton --title '^Open Image$'

expect_menu File "1 0 Open File
0 0 Close File
1 0 Open from separate RGB
0 0 Export to file...
0 0 File Properties
1 0 Exit"
expect_menu Edit "0 0 Undo
0 0 Redo
0 0 Copy to Clipboard"
expect_menu View "0 0 Zoom In
0 0 Zoom Out
0 0 View Image Thumbnail
1 1 View Filmstrip
0 0 View Magnifier
0 0 Edit Annotations...
0 0 Smooth magnified pixels
1 0 View Preferences..."
expect_menu Image "0 0 Split into channels
0 0 Close image channels
0 0 Advanced graphing
0 0 Adjust Image Levels"
expect_menu Windows "0 0 Windowed view
0 1 Tabbed view
0 0 Tile Horizontally
0 0 Tile Vertically
0 0 Scroll lock"

labels="Open Image
Copy to Clipboard
Output Crop Tool
File Properties
Split Image into RGB Channels
Split Image into Grayscale Channels
Adjust Image Levels
Zoom In
Zoom Out
Rotate Left
Rotate Right
Joystick Mode
Arrow Tool
Rectangle Tool
Ellipse Tool
Freehand Tool
Ruler Tool"
[[ $(python3 "$UI_TREE" tips "$CORVANE_TRACE_UI" --window 0 --class ToolbarButton) == "$labels" ]] ||
    fail "toolbar tooltips: $(python3 "$UI_TREE" tips "$CORVANE_TRACE_UI" --window 0 --class ToolbarButton)"
# Buttons left to right in that order.
python3 - "$CORVANE_TRACE_UI" <<'PY' || fail "toolbar buttons are not in a row"
import json, sys
xs = [r["x"] for r in map(json.loads, open(sys.argv[1])) if "ToolbarButton" in r["class"]]
assert len(xs) == 17 and xs == sorted(xs), xs
PY
expected_toolbar()
{
    # ENABLED flags for the labels above; nothing on the toolbar is ticked.
    local flags=($1) i=0 line
    while IFS= read -r line; do
        echo "${flags[i]} 0 $line"
        i=$((i + 1))
    done <<<"$labels"
}
without=$(expected_toolbar "1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0")
[[ $(toolbar_items) == "$without" ]] || fail "toolbar without a document:
$(toolbar_items)"

# A colour slide, opened from the command line by a second launch.
"$CORVANE" "$SLIDE" >>"$SCRATCH/app.log" 2>&1 || fail "hand-over launch failed"
wait_trace "documents 1 current CMU-1-Small-Region.svs"
with=$(expected_toolbar "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1")
for _ in $(seq 50); do
    [[ $(toolbar_items) == "$with" ]] && break
    sleep 0.1
done
[[ $(toolbar_items) == "$with" ]] || fail "toolbar with a document:
$(toolbar_items)"
expect_menu File "1 0 Open File
1 0 Close File
1 0 Open from separate RGB
1 0 Export to file...
1 0 File Properties
1 0 1	 $SLIDE
1 0 Exit"
expect_menu Edit "0 0 Undo
0 0 Redo
1 0 Copy to Clipboard"
expect_menu View "1 0 Zoom In
1 0 Zoom Out
1 1 View Image Thumbnail
1 1 View Filmstrip
1 1 View Magnifier
1 0 Edit Annotations...
1 1 Smooth magnified pixels
1 0 View Preferences..."
expect_menu Image "1 0 Split into channels
0 0 Close image channels
1 0 Advanced graphing
1 0 Adjust Image Levels"
expect_menu Windows "1 0 Windowed view
1 1 Tabbed view
1 0 Tile Horizontally
1 0 Tile Vertically
0 0 Scroll lock"

# "Smooth magnified pixels" turns off and on again.
menu_command View '^Smooth magnified pixels$'
open_menu View
items=$(menu_items)
grep -qx "1 0 Smooth magnified pixels" <<<"$items" || fail "smoothing did not turn off: $items"
close_menus
menu_command View '^Smooth magnified pixels$'

# The toolbar's Rotate Right turns the view (the status bar's sizes swap), Rotate Left back.
ui_click --window 0 --class ToolbarButton --title '^Rotate Right$'
wait_status '*\(2967\) / Y:*\(2220\)*'
ui_click --window 0 --class ToolbarButton --title '^Rotate Left$'
wait_status '*\(2220\) / Y:*\(2967\)*'

# Split into RGB channels: three channel documents; splitting the same way stays on, the other
# way not; the channels can be closed; with four documents the views can be locked.
menu_command Image '^Split into channels$' '^Split into RGB channels$'
wait_trace "documents 4 current CMU-1-Small-Region.svs:Blue"
tabs=$(python3 "$UI_TREE" list "$CORVANE_TRACE_UI" --class TabBarButton)
grep -q ':Red$' <<<"$tabs" || fail "no red channel tab: $tabs"
open_menu Image
ui_find --popup --class 'ItemComponent$' --title '^Split into channels$'
xdotool mousemove $((UI_X + UI_W / 2)) $((UI_Y + UI_H / 2))
ui_find --popup --class 'ItemComponent$' --title '^Split into grayscale channels$'
actual=$(menu_items)
close_menus
[[ $actual == "1 0 Split into channels
1 0 Close image channels
1 0 Advanced graphing
1 0 Adjust Image Levels
1 0 Split into RGB channels
0 0 Split into grayscale channels" ]] || fail "Image menu after the split:
$actual"
expect_menu Windows "1 0 Windowed view
1 1 Tabbed view
1 0 Tile Horizontally
1 0 Tile Vertically
1 0 Scroll lock"
# A channel view is not an annotated document: it closes without a question.
menu_command Image '^Close image channels$'
wait_trace "documents 1 current CMU-1-Small-Region.svs"
expect_menu Image "1 0 Split into channels
0 0 Close image channels
1 0 Advanced graphing
1 0 Adjust Image Levels"

# The toolbar's Open Image opens the file dialog.
ui_click --window 0 --class ToolbarButton --title '^Open Image$'
wait_for_window '^Choose file to load$' >/dev/null
xdotool key Escape
stop_app "$APP_PID"
echo "menus and toolbar: ok"
