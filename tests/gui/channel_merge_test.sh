#!/usr/bin/env bash
# "Open from separate RGB": three grayscale TIFF files chosen one after the other become one
# colour document named after them, the red file's values in red, the green's in green, the
# blue's in blue; its file size is the three files' together. A colour file as the red channel
# and a green file of another size are refused with "Bad File Format" and end the command.
source "$(dirname "$0")/lib.sh"

trace_documents
trace_ui
export LC_ALL=C.UTF-8

channels=$SCRATCH/channels
mkdir -p "$channels"
# tiff FILE SPEC W H: an 8-bit grayscale tiled TIFF of ImageMagick's picture SPEC.
tiff()
{
    convert -size "$3x$4" "$2" -colorspace Gray -depth 8 -define tiff:tile-geometry=256x256 \
        -compress none "$channels/$1"
}
tiff red.tif gradient:white-black 512 384
tiff green.tif 'xc:gray(20%)' 512 384
tiff blue.tif 'xc:gray(60%)' 512 384
tiff small.tif xc:black 256 384
convert -size 512x384 xc:orange -depth 8 -define tiff:tile-geometry=256x256 -compress none \
    "$channels/colour.tif"

ensure_window_manager
start_app
window=$(wait_window)
wait_splash_gone

# A colour file as the red channel.
menu_command File '^Open from separate RGB$'
choose_file "Choose Red Channel" "$channels/colour.tif"
dismiss_box "Bad File Format"
grep -q "colour.tif: Bad File Format: Only grayscale images are supported for this operation\.$" \
    "$SCRATCH/app.log" || fail "no refusal of the colour file: $(cat "$SCRATCH/app.log")"

# A green file of another size.
menu_command File '^Open from separate RGB$'
choose_file "Choose Red Channel" "$channels/red.tif"
choose_file "Choose Green Channel" "$channels/small.tif"
dismiss_box "Bad File Format"
grep -q "small.tif: Bad File Format: File is not the same size as previous file\.$" \
    "$SCRATCH/app.log" || fail "no refusal of the small file: $(cat "$SCRATCH/app.log")"
[[ -z $(find_windows '^Choose Blue Channel$') ]] || fail "the command went on after a refusal"

# Three good files.
menu_command File '^Open from separate RGB$'
choose_file "Choose Red Channel" "$channels/red.tif"
choose_file "Choose Green Channel" "$channels/green.tif"
choose_file "Choose Blue Channel" "$channels/blue.tif"
wait_trace "documents 1 current MultiChannel::red:green:blue"
# 20 % and 60 % gray are 51 and 153; the gradient runs from white to black.
wait_status 'X:*\(512\) / Y:*\(384\) | R:* G: 51 B:153 *'
read -r red < <(ui_text --class StatusBarComp | sed 's/.*R: *\([0-9]*\).*/\1/')
((red > 0 && red < 255)) || fail "the red channel shows $red in the middle of the gradient"
total=$(($(stat -c %s "$channels/red.tif") + $(stat -c %s "$channels/green.tif") +
    $(stat -c %s "$channels/blue.tif")))
menu_command File '^File Properties$'
wait_for_window '^File Properties$' >/dev/null
rows=$(ui_text --class '^PropertiesTableComponent$')
grep -qxF "File Size=$total bytes" <<<"$rows" || fail "the merged file size is not $total: $rows"
key_to "$(wait_for_window '^File Properties$')" Escape
stop_app "$APP_PID"
echo "channel merge: ok"
