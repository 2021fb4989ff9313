#!/usr/bin/env bash
# The menus: a dismissed menu leaves nothing of itself behind; "Zoom Out" and "Zoom In" of the
# View menu change the picture's scale; "Close File" closes the open slide (the file label
# empties and the item turns off), the recent-file item opens it again, and "Exit" ends the
# viewer cleanly.
source "$(dirname "$0")/lib.sh"

use_slide CMU-1-Small-Region.svs
trace_documents
trace_ui

start_app "$SLIDE"
window=$(wait_window)
wait_trace "documents 1 current CMU-1-Small-Region.svs"
# The splash sits over the middle of the window for its four seconds.
sleep 5
window_geometry "$window"

first=$(settle menu_first)
# A menu opened and dismissed leaves no picture of itself on the window.
open_menu File
close_menus
dismissed=$(settle menu_dismissed)
python3 "$PIXELS" diff "$first" "$dismissed" "$X" "$Y" "$WIDTH" "$HEIGHT" 0 0.001 ||
    fail "the closed menu's picture stayed on the window"
menu_command View "^Zoom Out$"
out=$(settle menu_zoomed_out)
python3 "$PIXELS" diff "$first" "$out" "$X" "$Y" "$WIDTH" "$HEIGHT" 0.05 1 ||
    fail "Zoom Out did not change the picture"
menu_command View "^Zoom In$"
back=$(settle menu_zoomed_in)
# The step is anchored at the pointer (over the menu), so only the scale comes back.
python3 "$PIXELS" diff "$out" "$back" "$X" "$Y" "$WIDTH" "$HEIGHT" 0.05 1 ||
    fail "Zoom In did not change the picture"

menu_command File "^Close File$"
wait_trace "documents 0 current -"
sleep 0.5
shot=$(screenshot file_menu_closed)
python3 "$GUI_DIR/pixels.py" "$shot" "$X" "$Y" "$WIDTH" "$HEIGHT" || fail "file label not emptied"

menu_command File "^1\t"
wait_trace "documents 1 current CMU-1-Small-Region.svs"

open_menu File
ui_click --popup --class 'ItemComponent$' --title '^Exit$'
for _ in $(seq 300); do
    kill -0 "$APP_PID" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$APP_PID" 2>/dev/null && fail "Exit did not end the viewer"
status=0
wait "$APP_PID" || status=$?
[[ $status -eq 0 ]] || fail "viewer exited with status $status"
expect_setting MRU1 "$SLIDE"
expect_setting MRU2 ""
echo "file menu: ok"
