#!/usr/bin/env bash
# Document windows. In windowed mode a newly opened image gets a window 64 pixels smaller than
# the document area each way; tiling horizontally stacks full-width windows, each a third of
# the height (the first takes the remainder), vertically side by side. A minimised window
# becomes a 128-pixel strip at the bottom, the next right of it; minimising again restores it
# where it was; maximising a strip brings the tabs back. Only the current tab has a close
# button, and it closes that document. Views locked together in "Set Locked Views" scroll
# together; unlocked ones do not.
source "$(dirname "$0")/lib.sh"

use_slide CMU-1-Small-Region.svs
trace_documents
trace_ui

second=$SCRATCH/second.svs third=$SCRATCH/third.svs
ln -s "$SLIDE" "$second"
ln -s "$SLIDE" "$third"

ensure_window_manager
start_app "$SLIDE" "$second"
window=$(wait_window)
wait_trace "documents 2 current second.svs"
wait_splash_gone

ui_find --class '^MainComponent$'
read -r AX AY AW AH <<<"$UI_X $UI_Y $UI_W $UI_H"

# windows: "X Y W H" of each floating window relative to the document area, in the order of
# the documents' names given.
windows()
{
    local name
    for name in "$@"; do
        ui_find --class '^MyMultiDocumentPanelWindow$' --name "^$name\$"
        echo "$((UI_X - AX)) $((UI_Y - AY)) $UI_W $UI_H"
    done
}

# wait_windows EXPECTED NAMES...: the windows' bounds become EXPECTED (one line per name).
wait_windows()
{
    local expected=$1 actual
    shift
    for _ in $(seq 50); do
        actual=$(windows "$@")
        [[ $actual == "$expected" ]] && return
        sleep 0.1
    done
    fail "windows:
$actual
expected:
$expected"
}

# ---- windowed mode and a new window's size ----
menu_command Windows '^Windowed view$'
ui_find --class '^MyMultiDocumentPanelWindow$' --name '^second\.svs$'
"$CORVANE" "$third" >>"$SCRATCH/app.log" 2>&1 || fail "hand-over launch failed"
wait_trace "documents 3 current third.svs"
ui_find --class '^ViewportHolder$' --name '^third\.svs$'
[[ "$UI_W $UI_H" == "$((AW - 64)) $((AH - 64))" ]] ||
    fail "a new window's content is $UI_W x $UI_H, expected $((AW - 64)) x $((AH - 64))"

# ---- tiling ----
names=(CMU-1-Small-Region.svs second.svs third.svs)
share=$((AH / 3)) first=$((AH - AH / 3 * 2))
menu_command Windows '^Tile Horizontally$'
wait_windows "0 0 $AW $first
0 $first $AW $share
0 $((first + share)) $AW $share" "${names[@]}"
share=$((AW / 3)) first=$((AW - AW / 3 * 2))
menu_command Windows '^Tile Vertically$'
wait_windows "0 0 $first $AH
$first 0 $share $AH
$((first + share)) 0 $share $AH" "${names[@]}"

# ---- minimised strips ----
# window_button NAME BUTTON: clicks the title-bar button (minimise, maximise) of the window
# of document NAME.
window_button()
{
    ui_find --class '^MyMultiDocumentPanelWindow$' --name "^$1\$"
    ui_click --class 'DocumentWindowButton$' --name "^$2\$" --within "$UI_X,$UI_Y,$UI_W,$UI_H"
}
window_button CMU-1-Small-Region.svs minimise
for _ in $(seq 50); do
    ui_find --class '^MyMultiDocumentPanelWindow$' --name '^CMU-1-Small-Region\.svs$'
    [[ $UI_W == 128 ]] && break
    sleep 0.1
done
h=$UI_H
((h > 0 && h < 60)) || fail "a minimised window is $h pixels high, expected its title bar"
wait_windows "0 $((AH - h)) 128 $h" CMU-1-Small-Region.svs
window_button second.svs minimise
wait_windows "0 $((AH - h)) 128 $h
128 $((AH - h)) 128 $h" CMU-1-Small-Region.svs second.svs
# Minimising the second strip again puts it back where tiling left it (clear of the first).
window_button second.svs minimise
wait_windows "$first 0 $share $AH" second.svs
# Maximising the first strip: tabs again.
window_button CMU-1-Small-Region.svs maximise
ui_gone --class '^MyMultiDocumentPanelWindow$'
[[ $(python3 "$UI_TREE" count "$CORVANE_TRACE_UI" --class TabBarButton --name 'svs$') == 3 ]] ||
    fail "not three tabs after maximising"

# ---- tab close buttons ----
[[ $(python3 "$UI_TREE" count "$CORVANE_TRACE_UI" --class 'DocumentWindowButton$' --name '^TabClose$') == 1 ]] ||
    fail "more than the current tab shows a close button"
ui_click --class TabBarButton --name '^CMU-1-Small-Region\.svs$'
wait_trace "documents 3 current CMU-1-Small-Region.svs"
ui_click --class 'DocumentWindowButton$' --name '^TabClose$'
wait_trace "documents 2 current second.svs"
[[ $(python3 "$UI_TREE" count "$CORVANE_TRACE_UI" --class TabBarButton --name '^CMU-1') == 0 ]] ||
    fail "the closed document's tab is still there"

# ---- scroll lock ----
share=$((AW / 2)) first=$((AW - AW / 2))
menu_command Windows '^Tile Vertically$'
wait_windows "0 0 $first $AH
$first 0 $share $AH" second.svs third.svs

# position NAME: the scroll position of the view of document NAME, "FX FY" in thousandths.
position() { python3 "$UI_TREE" scroll "$CORVANE_TRACE_UI" --name "^$1\$"; }

# drag_view NAME DX DY: drags the picture of the view of document NAME.
drag_view()
{
    visible_image "^$1\$"
    local cx=$((IX + IW / 2)) cy=$((IY + IH / 2))
    xdotool mousemove "$cx" "$cy" mousedown 1 mousemove_relative --sync -- $(($2 / 2)) $(($3 / 2)) \
        mousemove_relative --sync -- $(($2 - $2 / 2)) $(($3 - $3 / 2)) mouseup 1
    sleep 0.5
}

before=$(position third.svs)
drag_view second.svs -120 -90
[[ $(position third.svs) == "$before" ]] || fail "an unlocked view followed another"

menu_command Windows '^Scroll lock$'
wait_for_window '^Set Locked Views$' >/dev/null
ui_find --class 'LockToggle$' --title '^Locked 2$'
ui_click --class ToggleButton --title '^Check All$'
ui_find --class 'LockToggle$' --title '^Locked 2$'
[[ $UI_TICKED == 1 ]] || fail "Check All did not tick the rows"
ui_click --class TextButton --title '^OK$'
ui_gone --class ToggleButton --title '^Check All$'
# together: the two views are at the same fractions (within the rounding of one pixel).
together()
{
    local a b
    read -r -a a <<<"$(position second.svs)"
    read -r -a b <<<"$(position third.svs)"
    ((${a[0]} - ${b[0]} <= 3 && ${b[0]} - ${a[0]} <= 3 && ${a[1]} - ${b[1]} <= 3 &&
        ${b[1]} - ${a[1]} <= 3))
}
drag_view third.svs 150 100
for _ in $(seq 30); do
    together && break
    sleep 0.1
done
together || fail "locked views are at $(position second.svs) and $(position third.svs)"
[[ $(position third.svs) != "$before" ]] || fail "the drag did not move the view"
stop_app "$APP_PID"
echo "document windows: ok"
