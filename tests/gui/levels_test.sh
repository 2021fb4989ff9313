#!/usr/bin/env bash
# "Adjust Image Levels" on a real slide at 100 %: moving the black point changes the view's
# pixels exactly as the levels formula says (the slide's own pixels, read with corvane-slide,
# put through it), live while the dialog is open; "Cancel" gives back the very picture from
# before the dialog; "OK" keeps the adjustment, which comes back when the slide is opened again.
source "$(dirname "$0")/lib.sh"

use_slide CMU-1-Small-Region.svs
trace_documents
trace_ui
export CORVANE_TRACE_VIEW=$SCRATCH/view.trace
OPENED="documents 1 current CMU-1-Small-Region.svs"
LEVELS=$GUI_DIR/levels_pixels.py
CLI=$(dirname "$CORVANE")/corvane-slide
BLACK=60
LEVELS_ID=AAF8278D-3551-40AA-BDE1-4D6BCB346BE6

# The slide's full-resolution pixels, as the reference the screen is compared with.
REGION=$SCRATCH/region.ppm
"$CLI" region "$SLIDE" --chain-level 0 --x 0 --y 0 --width 2220 --height 2967 -o "$REGION" ||
    fail "corvane-slide could not read the slide"

# The document's viewport on the screen, less the zoom control, which covers 8 + 60 pixels at
# its left.
picture_geometry()
{
    viewport_geometry
    VX=$((VX + 72)) VW=$((VW - 72))
}

# zoom_to_full NAME BLACK: wheel steps in the middle of the slide until the viewport shows the
# full-resolution level at 100 %, which is when its pixels are the slide's own (through the
# curve of black point BLACK); the fitted zoom depends on the window, so the steps are counted
# by looking. Prints the last shot.
# park_pointer: the pointer on the empty end of the menu bar, where nothing it hovers changes
# (over the status bar a tooltip may come and go between two shots).
park_pointer() { xdotool mousemove --sync $((X + WIDTH - 40)) $((Y + 11)); }

zoom_to_full()
{
    local shot
    for step in $(seq 12); do
        xdotool mousemove --sync $((VX + VW / 2)) $((VY + VH / 2))
        xdotool click 4
        wait_zoom_complete
        park_pointer
        shot=$(settle "$1-$step")
        if /usr/bin/python3 "$LEVELS" levels "$shot" "$VX" "$VY" "$VW" "$VH" "$REGION" "$2" 255 \
            0.5 >/dev/null 2>&1; then
            echo "$shot"
            return
        fi
    done
    fail "twelve wheel steps never showed the slide at 100 %"
}

# expect_levels SHOT BLACK [MASK...]: the viewport shows the slide through the curve.
expect_levels()
{
    local out
    out=$(/usr/bin/python3 "$LEVELS" levels "$1" "$VX" "$VY" "$VW" "$VH" "$REGION" "$2" 255 0.5 \
        "${@:3}") || fail "black point $2: $out"
    echo "black point $2: slide at ${out% *} matches over ${out##* } pixels"
}

# open_levels_dialog: DX, DY: the dialog's place; its layout puts MinVal's text at (16, 169)
# of the content, under the toolkit's 26-pixel title bar.
open_levels_dialog()
{
    menu_command Image "^Adjust Image Levels$"
    dialog=$(wait_for_window '^Adjust Image Levels$')
    window_geometry_of "$dialog"
}

# window_geometry_of WID: DX, DY, DW, DH of the dialog window.
window_geometry_of()
{
    local X Y WIDTH HEIGHT
    window_geometry "$1"
    DX=$X DY=$Y DW=$WIDTH DH=$HEIGHT
    [[ $DW == 288 && $DH == 260 ]] || fail "the levels dialog is ${DW}x$DH, expected 288x260"
}

# set_black VALUE: types the black point into "MinVal".
set_black()
{
    xdotool mousemove --sync $((DX + 16 + 14)) $((DY + 26 + 169 + 8)) click 1
    sleep 0.3
    xdotool key ctrl+a type "$1"
    xdotool key Return
}

press_dialog_button()
{
    case $1 in
        OK) xdotool mousemove --sync $((DX + 16 + 32)) $((DY + 26 + 260 - 64 + 12)) click 1 ;;
        Cancel) xdotool mousemove --sync $((DX + 288 - 80 + 32)) $((DY + 26 + 260 - 64 + 12)) click 1 ;;
    esac
    for _ in $(seq 100); do
        [[ -z $(find_windows '^Adjust Image Levels$') ]] && return
        sleep 0.1
    done
    fail "the levels dialog did not close on $1"
}

ensure_window_manager
without_overlays
start_showing CMU-1-Small-Region.svs "$SLIDE"
picture_geometry
settle levels_fitted >/dev/null
plain=$(zoom_to_full levels_plain 0)
expect_levels "$plain" 0

# Live: the black point moves while the dialog is open (it covers part of the view).
open_levels_dialog
set_black "$BLACK"
live=$(settle levels_live)
expect_levels "$live" "$BLACK" "$DX" "$DY" "$DW" "$DH"
press_dialog_button Cancel
park_pointer
cancelled=$(settle levels_cancelled)
# The slide's picture, pixel for pixel (the zoom control's antialiased edge may come back one
# level apart after the repaint, and is not part of it).
/usr/bin/python3 "$LEVELS" same "$plain" "$cancelled" "$VX" "$VY" "$VW" "$VH" ||
    fail "Cancel did not give back the picture from before the dialog"

# Closing the window counts as Cancel too.
open_levels_dialog
set_black 120
settle levels_before_close >/dev/null
xdotool key Escape
for _ in $(seq 100); do [[ -z $(find_windows '^Adjust Image Levels$') ]] && break; sleep 0.1; done
[[ -z $(find_windows '^Adjust Image Levels$') ]] || fail "Escape did not close the levels dialog"
closed=$(settle levels_escaped)
# The picture, that is: the keyboard focus may come back to another control than before.
/usr/bin/python3 "$LEVELS" same "$plain" "$closed" "$VX" "$VY" "$VW" "$VH" ||
    fail "closing the dialog with Escape did not give back the picture"

# OK keeps it.
open_levels_dialog
set_black "$BLACK"
settle levels_before_ok >/dev/null
press_dialog_button OK
kept=$(settle levels_kept)
expect_levels "$kept" "$BLACK"

# The adjustment is stored with the image and comes back when it is opened again.
menu_command File "^Close File$"
wait_trace "documents 0 current -"
state=$(grep -l "Filter:$LEVELS_ID" "$HOME/.config/Velaxis/"*.xml 2>/dev/null | head -n 1)
[[ -n $state ]] || fail "no view-state file holds the levels filter"
/usr/bin/python3 - "$state" "$LEVELS_ID" "$BLACK" <<'PY' || fail "the stored levels state is wrong"
import base64, struct, sys, xml.etree.ElementTree as ET
state, ident, black = sys.argv[1], sys.argv[2], float(sys.argv[3])
values = {v.get("name"): v.get("val") for v in ET.parse(state).getroot().findall("VALUE")}
raw = base64.b64decode(values["Filter:" + ident])
assert len(raw) == 144, len(raw)
mode, b, w, mid, gamma = struct.unpack("<i4d", raw[:36])
assert (mode, b, w, gamma) == (3, black, 255.0, 0.5), (mode, b, w, gamma)
PY
menu_command File $'^1\t '
wait_trace "$OPENED"
settle levels_reopened >/dev/null
reopened=$(zoom_to_full levels_reopened "$BLACK")
expect_levels "$reopened" "$BLACK"

stop_app "$APP_PID"
echo "levels: ok"
