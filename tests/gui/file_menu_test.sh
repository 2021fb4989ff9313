#!/usr/bin/env bash
# The menus: "Zoom Out" and "Zoom In" of the View menu change the picture's scale;
# "Close File" closes the open slide (the file label empties and the item turns off), the
# recent-file item opens it again, and "Exit" ends the viewer cleanly.
source "$(dirname "$0")/lib.sh"

SLIDE=$SHARED_DATA/CMU-1-Small-Region.svs
[[ -f $SLIDE ]] || { echo "skipped: no $SLIDE"; exit 77; }
export CORVANE_TRACE_DOCS=$SCRATCH/documents.trace
: >"$CORVANE_TRACE_DOCS"

wait_trace()
{
    for _ in $(seq 600); do
        [[ $(tail -n 1 "$CORVANE_TRACE_DOCS") == "$1" ]] && return
        sleep 0.1
    done
    fail "document trace ends with '$(tail -n 1 "$CORVANE_TRACE_DOCS")', expected '$1'"
}

# menu_item ROW_Y [MENU_X]: opens the File menu (or the one at MENU_X) and clicks the item whose
# middle lies ROW_Y pixels below the window's top (rows of the toolkit's default look: items 21
# pixels high under a 24-pixel menu bar, the separator 11).
menu_item()
{
    local menu_x=${2:-23}
    xdotool mousemove $((X + menu_x)) $((Y + 11)) click 1
    sleep 0.8
    xdotool mousemove $((X + menu_x + 37)) $((Y + $1)) click 1
}
CLOSE_FILE=58 RECENT_1=90 EXIT=112
VIEW_MENU=77 ZOOM_IN=37 ZOOM_OUT=58

# settle NAME: screenshots until two in a row agree; prints the last one's path.
settle()
{
    local previous current
    previous=$(screenshot "$1-0")
    for i in $(seq 1 60); do
        sleep 0.5
        current=$(screenshot "$1-$i")
        if python3 "$GUI_DIR/slide_pixels.py" diff "$previous" "$current" "$X" "$Y" "$WIDTH" \
            "$HEIGHT" 0 0.001 >/dev/null 2>&1; then
            echo "$current"
            return
        fi
        previous=$current
    done
    fail "the picture did not settle ($1)"
}

start_app "$SLIDE"
window=$(wait_window)
wait_trace "documents 1 current CMU-1-Small-Region.svs"
# The splash sits over the middle of the window for its four seconds.
sleep 5
window_geometry "$window"

first=$(settle menu_first)
menu_item $ZOOM_OUT $VIEW_MENU
out=$(settle menu_zoomed_out)
python3 "$GUI_DIR/slide_pixels.py" diff "$first" "$out" "$X" "$Y" "$WIDTH" "$HEIGHT" 0.2 1 ||
    fail "Zoom Out did not change the picture"
menu_item $ZOOM_IN $VIEW_MENU
back=$(settle menu_zoomed_in)
# The step is anchored at the pointer (over the menu), so only the scale comes back.
python3 "$GUI_DIR/slide_pixels.py" diff "$out" "$back" "$X" "$Y" "$WIDTH" "$HEIGHT" 0.2 1 ||
    fail "Zoom In did not change the picture"

menu_item $CLOSE_FILE
wait_trace "documents 0 current -"
sleep 0.5
shot=$(screenshot file_menu_closed)
python3 "$GUI_DIR/pixels.py" "$shot" "$X" "$Y" "$WIDTH" "$HEIGHT" || fail "file label not emptied"

menu_item $RECENT_1
wait_trace "documents 1 current CMU-1-Small-Region.svs"

menu_item $EXIT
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
