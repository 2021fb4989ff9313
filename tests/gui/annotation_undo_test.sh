#!/usr/bin/env bash
# Undo and redo from the keyboard: a rectangle drawn and undone leaves nothing unsaved (closing
# asks nothing and the file stays as it was); so does one labelled and deleted with every step
# walked back and forth; a label undone and redone is saved; drawn, undone and redone, then
# reshaped by its handle, a rectangle is saved on "Yes" as it was left.
source "$(dirname "$0")/lib.sh"

use_slide CMU-1-Small-Region.svs
trace_documents
trace_ui

annotated_case
ensure_window_manager

# draw_and KEYS...: opens the slide, draws a rectangle (labelled LABEL when set), types each of
# KEYS (Delete answered with "Yes"), closes the tab.
draw_and()
{
    start_app "$slide"
    window=$(wait_window)
    wait_trace "documents 1 current case.svs"
    wait_splash_gone
    visible_image
    ui_click --window 0 --class ToolbarButton --title '^Rectangle Tool$'
    sleep 0.2
    xdotool mousemove --sync $((IX + 20)) $((IY + 20)) mousedown 1 sleep 0.05 \
        mousemove --sync $((IX + 60)) $((IY + 50)) sleep 0.05 \
        mousemove --sync $((IX + 90)) $((IY + 80)) sleep 0.05 mouseup 1
    sleep 0.3
    if [[ -n ${LABEL:-} ]]; then
        # The selected rectangle's label: a double click makes it editable, Return commits.
        ui_find --class '^AnnotationLabel$'
        xdotool mousemove --sync $((UI_X + UI_W / 2)) $((UI_Y + UI_H / 2)) click --repeat 2 1
        sleep 0.3
        xdotool type --delay 5 "$LABEL"
        xdotool key Return
        sleep 0.3
    fi
    local key
    for key in "$@"; do
        key_to "$window" "$key"
        sleep 0.3
        # Deleting a region asks first.
        if [[ $key == Delete ]]; then
            wait_for_window '^Delete Annotation$' >/dev/null
            ui_click --class TextButton --title '^Yes$'
            ui_gone --class TextButton --title '^Yes$'
        fi
    done
    if [[ -n ${DRAG_HANDLE:-} ]]; then
        xdotool mousemove --sync $((IX + 90)) $((IY + 80)) sleep 0.2 mousedown 1 sleep 0.05 \
            mousemove --sync $((IX + 110)) $((IY + 100)) sleep 0.05 \
            mousemove --sync $((IX + 130)) $((IY + 120)) sleep 0.05 mouseup 1
        sleep 0.3
    fi
    ui_click --class 'DocumentWindowButton$' --name '^TabClose$'
}

draw_and ctrl+z
closed_as_saved "undone to the saved state"

# Labelled and deleted, then every step walked back, forth and back again: nothing unsaved.
LABEL=Necrosis draw_and Delete ctrl+z ctrl+z ctrl+z ctrl+y ctrl+y ctrl+y ctrl+z ctrl+z ctrl+z
closed_as_saved "label and delete undone"

# The deletion and the label undone, the label redone: the rectangle is saved with its text.
LABEL=Necrosis draw_and Delete ctrl+z ctrl+z ctrl+y
answer_unsaved Yes
stop_app "$APP_PID"
python3 - "$SCRATCH/case.xml" <<'PY' || fail "the labelled rectangle was not saved: $(cat "$SCRATCH/case.xml")"
import sys
import xml.etree.ElementTree as ET
regions = ET.parse(sys.argv[1]).getroot().findall("./Annotation/Regions/Region")
assert [r.get("Text") for r in regions] == ["", "Necrosis"], [r.get("Text") for r in regions]
PY
annotated_case

# Redone, the rectangle is selected again; its bottom-right handle is dragged before closing.
DRAG_HANDLE=1 draw_and ctrl+z ctrl+y ctrl+z ctrl+shift+z
answer_unsaved Yes
stop_app "$APP_PID"
python3 - "$SCRATCH/case.xml" <<'PY' || fail "the redone, edited rectangle was not saved: $(cat "$SCRATCH/case.xml")"
import sys
import xml.etree.ElementTree as ET
regions = ET.parse(sys.argv[1]).getroot().findall("./Annotation/Regions/Region")
assert len(regions) == 2
# Drawn from (20, 20) to (90, 80) screen pixels at 25 %, its corner then dragged to (130, 120).
vertices = [(float(v.get("X")), float(v.get("Y"))) for v in regions[1].find("Vertices")]
want = [(80, 80), (520, 80), (520, 480), (80, 480)]
assert all(abs(g[0] - w[0]) <= 1 and abs(g[1] - w[1]) <= 1 for g, w in zip(vertices, want)), vertices
PY
echo "annotation undo: ok"
