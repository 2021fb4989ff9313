#!/usr/bin/env bash
# Export to file: File > "Export to file..." opens "File Output Options"; OK asks for a file
# name, a name without extension gets ".tif", and the file holds the slide's pixels exactly as
# `corvane-slide region` reads them. Asked for that name again, the viewer asks before replacing
# the file: Cancel keeps it, Replace writes a new one. An export cancelled half-way through its
# progress window leaves the previous file byte for byte and nothing beside it. The choices are
# stored as the export settings.
source "$(dirname "$0")/lib.sh"

use_slide CMU-1-Small-Region.svs
ensure_window_manager
trace_documents
trace_ui
SLIDE_TOOL=$(dirname "$CORVANE")/corvane-slide
[[ -x $SLIDE_TOOL ]] || fail "no corvane-slide beside $CORVANE"
OUT=$SCRATCH/exports
mkdir -p "$OUT"

# window_at NAME PREFIX: sets PREFIX_X, PREFIX_Y, PREFIX_W, PREFIX_H to the named window's area
# (X, Y, WIDTH and HEIGHT stay the main window's).
window_at()
{
    local id main=("$X" "$Y" "$WIDTH" "$HEIGHT")
    id=$(wait_for_window "$1")
    window_geometry "$id"
    eval "$2_X=$X $2_Y=$Y $2_W=$WIDTH $2_H=$HEIGHT"
    X=${main[0]} Y=${main[1]} WIDTH=${main[2]} HEIGHT=${main[3]}
}

wait_gone()
{
    for _ in $(seq 600); do
        [[ -z $(find_windows "$1") ]] && return
        sleep 0.1
    done
    fail "the window $1 is still there"
}

open_export_dialog()
{
    menu_command File '^Export to file\.\.\.$'
    wait_for_window '^File Output Options$' >/dev/null
}

# OK of the options dialog: its bottom right corner.
options_ok()
{
    window_at '^File Output Options$' D
    xdotool mousemove $((D_X + D_W - 56)) $((D_Y + D_H - 25)) click 1
    wait_gone '^File Output Options$'
}

# choose_file PATH: types the name into the file chooser's name box and confirms it; the chooser
# first moves to the folder the path names, then takes the name.
choose_file()
{
    window_at '^Choose file to save$' C
    xdotool mousemove $((C_X + C_W / 2)) $((C_Y + C_H - 63)) click 1
    sleep 0.3
    xdotool key ctrl+a
    xdotool type --delay 10 "$1"
    xdotool key Return
    sleep 0.5
    [[ -n $(find_windows '^Choose file to save$') ]] && xdotool key Return
    wait_gone '^Choose file to save$'
}

inode() { stat -c %i "$1"; }

expect_only()
{
    local listing
    listing=$(ls -A "$OUT")
    [[ $listing == "$1" ]] || fail "the export folder holds '$listing', expected '$1'"
}

start_app "$SLIDE"
window=$(wait_window)
wait_trace "documents 1 current CMU-1-Small-Region.svs"
sleep 5
window_geometry "$window"

# Through the menu; the name comes without extension.
open_export_dialog
screenshot export_dialog >/dev/null
options_ok
choose_file "$OUT/first"
for _ in $(seq 600); do
    [[ -f $OUT/first.tif && -z $(find_windows '^Exporting\.\.\.$') ]] && break
    sleep 0.1
done
[[ -f $OUT/first.tif ]] || fail "no first.tif written; log: $(cat "$SCRATCH/app.log")"
expect_only first.tif
"$SLIDE_TOOL" region "$SLIDE" --chain-level 0 --x 0 --y 0 --width 2220 --height 2967 \
    -o "$SCRATCH/region.ppm" || fail "corvane-slide region failed"
/usr/bin/python3 - "$OUT/first.tif" "$SCRATCH/region.ppm" <<'PY' || fail "the exported pixels differ"
import sys
import numpy
from PIL import Image
exported = numpy.asarray(Image.open(sys.argv[1]))
region = numpy.asarray(Image.open(sys.argv[2]))
print("exported", exported.shape, "region", region.shape)
sys.exit(0 if exported.shape == region.shape and (exported == region).all() else 1)
PY
first_inode=$(inode "$OUT/first.tif")
first_sum=$(md5sum <"$OUT/first.tif")

# The same name again: the viewer asks; Cancel keeps the file and asks for another name.
open_export_dialog
options_ok
choose_file "$OUT/first"
wait_for_window '^File Exists$' >/dev/null
screenshot export_file_exists >/dev/null
xdotool key Escape
wait_gone '^File Exists$'
wait_for_window '^Choose file to save$' >/dev/null
[[ $(inode "$OUT/first.tif") == "$first_inode" ]] || fail "Cancel replaced the file"
# Asked again: Replace writes a new file in its place.
choose_file "$OUT/first.tif"
wait_for_window '^File Exists$' >/dev/null
xdotool key Return
wait_gone '^File Exists$'
for _ in $(seq 600); do
    [[ $(inode "$OUT/first.tif") != "$first_inode" && -z $(find_windows '^Exporting\.\.\.$') ]] &&
        break
    sleep 0.1
done
[[ $(inode "$OUT/first.tif") != "$first_inode" ]] || fail "Replace did not replace the file"
[[ $(md5sum <"$OUT/first.tif") == "$first_sum" ]] || fail "the replaced export differs"
expect_only first.tif
stop_app "$APP_PID"
expect_setting LastExportFormat 1
expect_setting LastSaveFolderPath "$OUT"
expect_setting JPEGQuality 50

# Cancel half-way: every tile is made slow so the progress window stays up.
replaced_inode=$(inode "$OUT/first.tif")
export CORVANE_EXPORT_TILE_DELAY_MS=150
start_app "$SLIDE"
unset CORVANE_EXPORT_TILE_DELAY_MS
window=$(wait_window)
wait_trace "documents 1 current CMU-1-Small-Region.svs"
sleep 5
window_geometry "$window"
open_export_dialog
options_ok
choose_file "$OUT/first.tif"
wait_for_window '^File Exists$' >/dev/null
xdotool key Return
window_at '^Exporting\.\.\.$' P
sleep 2
screenshot export_progress >/dev/null
xdotool mousemove $((P_X + P_W / 2)) $((P_Y + P_H - 27)) click 1
wait_gone '^Exporting\.\.\.$'
sleep 1
[[ -z $(find_windows '^Error$') ]] || fail "a cancelled export reported an error"
[[ $(inode "$OUT/first.tif") == "$replaced_inode" ]] || fail "the cancelled export replaced the file"
[[ $(md5sum <"$OUT/first.tif") == "$first_sum" ]] || fail "the cancelled export changed the file"
expect_only first.tif
stop_app "$APP_PID"
echo "export: ok"
