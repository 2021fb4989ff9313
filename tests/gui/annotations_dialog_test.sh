#!/usr/bin/env bash
# The "Annotations" dialog: deleting a layer that holds regions asks first and "No" keeps it;
# a layer is added, renamed, recoloured through "Choose Layer Color" and an empty one deleted
# without a question; every change is in the set at once, so the file saved on closing holds it.
# Undo walks every one of these changes back (to the saved file, byte for byte) and redo forth.
source "$(dirname "$0")/lib.sh"

use_slide CMU-1-Small-Region.svs
trace_documents
trace_ui

annotated_case Tumour a

ensure_window_manager

# edit_layers: opens the slide and makes every kind of layer change through the dialog.
edit_layers()
{
    start_app "$slide"
    window=$(wait_window)
    wait_trace "documents 1 current case.svs"
    wait_splash_gone

    menu_command View '^Edit Annotations\.\.\.$'
    dialog=$(wait_for_window '^Annotations$')

    # "Del" on layer 1 (it holds a region) asks; "No" keeps it.
    ui_click --class DrawableButton --name '^Del$'
    wait_for_window '^Delete Layer$' >/dev/null
    ui_click --class TextButton --title '^No$'
    ui_gone --class TextButton --title '^No$'
    ui_find --class TableListBox --name '^LayerTable$'
    layers="$UI_X,$UI_Y,$UI_W,$UI_H"

    # "Add" makes layer 2 and selects it; its name is typed into its row.
    ui_click --class DrawableButton --name '^Add$'
    ui_find --class 'TextHolderComponent' --within "$layers" --nth 1
    xdotool mousemove $((UI_X + UI_W / 2)) $((UI_Y + UI_H / 2)) click 1
    sleep 0.2
    xdotool type --delay 5 "Stroma"
    xdotool key Return
    sleep 0.3

    # Layer 2's colour: the first slider (red) of "Choose Layer Color" pushed to its right end.
    ui_click --name '^Color$' --within "$layers" --nth 1
    wait_for_window '^Choose Layer Color$' >/dev/null
    ui_find --name '^ColorDlg$'
    chooser="$UI_X,$UI_Y,$UI_W,$UI_H"
    ui_find --class Slider --name '^red$' --within "$chooser"
    for _ in $(seq 10); do
        xdotool mousemove $((UI_X + UI_W - 2)) $((UI_Y + UI_H / 2)) sleep 0.2 click 1
        sleep 0.3
        [[ $(python3 "$UI_TREE" text "$CORVANE_TRACE_UI" --class Label --within "$chooser") == FFFF00 ]] &&
            break
    done
    [[ $(python3 "$UI_TREE" text "$CORVANE_TRACE_UI" --class Label --within "$chooser") == FFFF00 ]] ||
        fail "the red slider did not move: $(python3 "$UI_TREE" text "$CORVANE_TRACE_UI" --class Label --within "$chooser")"
    ui_click --class TextButton --title '^OK$' --within "$chooser"
    ui_gone --name '^ColorDlg$'
    sleep 0.5

    # A third layer, empty: "Del" takes it without a question.
    ui_click --class DrawableButton --name '^Add$'
    sleep 0.3
    ui_click --class DrawableButton --name '^Del$'
    sleep 0.5
    [[ -z $(find_windows '^Delete Layer$') ]] || fail "deleting an empty layer asked"

    ui_click --class TextButton --title '^OK$'
    for _ in $(seq 50); do [[ -z $(find_windows '^Annotations$') ]] && break; sleep 0.1; done
    [[ -z $(find_windows '^Annotations$') ]] || fail "OK did not close the dialog"
}

# press KEY N: presses KEY N times in the main window (more undo or redo steps than there are
# changes: the extra ones do nothing).
press()
{
    for _ in $(seq "$2"); do
        key_to "$window" "$1"
        sleep 0.15
    done
}

# Every change undone, redone and undone again: back at the saved state, closing asks nothing
# and the file is as it was, byte for byte.
edit_layers
press ctrl+z 12
press ctrl+y 12
press ctrl+z 12
ui_click --class 'DocumentWindowButton$' --name '^TabClose$'
closed_as_saved "every change undone"

# Undone and redone, the changes are all there to be saved.
edit_layers
press ctrl+z 12
press ctrl+shift+z 12
ui_click --class 'DocumentWindowButton$' --name '^TabClose$'
answer_unsaved Yes
stop_app "$APP_PID"

python3 - "$SCRATCH/case.xml" <<'PY' || fail "the saved layers are not what the dialog made: $(cat "$SCRATCH/case.xml")"
import sys
import xml.etree.ElementTree as ET
layers = ET.parse(sys.argv[1]).getroot().findall("Annotation")
assert [(l.get("Id"), l.get("Name")) for l in layers] == [("1", "Tumour"), ("2", "Stroma")]
assert len(layers[0].findall("./Regions/Region")) == 1
colour = int(layers[1].get("LineColor"))
assert colour & 0xFF == 255 and colour != 65280, colour   # red at full
PY
echo "annotations dialog: ok"
