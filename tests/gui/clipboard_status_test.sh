#!/usr/bin/env bash
# The status bar and Copy to Clipboard on a real slide. At 100 % the status bar's position is
# the slide's pixel under the pointer and its value that pixel's colour (OpenSlide reads the
# same pixel; the screen shows it); the zoom field carries the objective magnification. Ctrl+C
# then offers the visible part of the view to other programs: xclip lists image/png and
# image/bmp, and both, read back (the BMP by the incremental protocol: it is megabytes at
# 1920 x 1080), hold exactly the pixels on the screen.
source "$(dirname "$0")/lib.sh"

use_slide CMU-1-Small-Region.svs
trace_documents
trace_ui

ensure_window_manager
without_overlays
start_showing CMU-1-Small-Region.svs "$SLIDE"

# rgb_at PNG X Y: "R G B" of one pixel of a picture.
rgb_at()
{
    convert "$1" -crop "1x1+$2+$3" -depth 8 rgb:- | od -An -tu1 | xargs
}

# At the fit the zoom field shows the objective magnification for that zoom (20X slide).
text=$(ui_text --class StatusBarComp)
[[ $text =~ \|\ ([0-9.]+)%\ \(([0-9.]+)X\)\ \| ]] || fail "no zoom in the status bar: $text"
awk -v z="${BASH_REMATCH[1]}" -v m="${BASH_REMATCH[2]}" \
    'BEGIN { exit !(m - 20 * z / 100 < 0.051 && 20 * z / 100 - m < 0.051) }' ||
    fail "zoom ${BASH_REMATCH[1]}% shows ${BASH_REMATCH[2]}X, not for a 20X objective"

# Zoom in to 100 % (the zoom field turns green only above 100 %).
for _ in $(seq 10); do
    [[ $(ui_text --class StatusBarComp) == *"| 100% (20X) |"* ]] && break
    menu_command View '^Zoom In$'
done
[[ $(ui_text --class StatusBarComp) == *"| 100% (20X) |"* ]] ||
    fail "not at 100 %: $(ui_text --class StatusBarComp)"
settle clip_100 >/dev/null

# The readout is the slide's own pixel, at three places.
reference=$SCRATCH/reference.png
for offset in "0 0" "-300 -200" "250 150"; do
    read -r dx dy <<<"$offset"
    wait_status 'X:*' "$dx" "$dy"
    text=$(python3 "$UI_TREE" text "$CORVANE_TRACE_UI" --class StatusBarComp)
    [[ $text =~ ^X:([0-9]+)\ \(2220\)\ /\ Y:([0-9]+)\ \(2967\)\ \|\ R:\ *([0-9]+)\ G:\ *([0-9]+)\ B:\ *([0-9]+) ]] ||
        fail "status bar: $text"
    sx=${BASH_REMATCH[1]} sy=${BASH_REMATCH[2]}
    shown="${BASH_REMATCH[3]} ${BASH_REMATCH[4]} ${BASH_REMATCH[5]}"
    openslide-write-png "$SLIDE" "$sx" "$sy" 0 1 1 "$reference"
    slide=$(rgb_at "$reference" 0 0)
    [[ $shown == "$slide" ]] || fail "status bar at ($sx, $sy) shows $shown, the slide has $slide"
    # The pointer is on that pixel of the screen.
    read -r px py < <(xdotool getmouselocation | sed 's/x:\([0-9]*\) y:\([0-9]*\).*/\1 \2/')
    screen=$(rgb_at "$(screenshot clip_pointer)" "$px" "$py")
    [[ $screen == "$slide" ]] || fail "the screen shows $screen at the pointer, the slide $slide"
done

# Ctrl+C with the pointer away from the view.
xdotool mousemove $((X + 400)) $((Y + 74))
key_to "$window" ctrl+c
for _ in $(seq 50); do
    targets=$(xclip -selection clipboard -t TARGETS -o 2>/dev/null) && break
    sleep 0.1
done
grep -qx image/png <<<"$targets" || fail "no image/png among the targets: $targets"
grep -qx image/bmp <<<"$targets" || fail "no image/bmp among the targets: $targets"
xclip -selection clipboard -t image/png -o >"$SCRATCH/copy.png" || fail "reading image/png failed"
xclip -selection clipboard -t image/bmp -o >"$SCRATCH/copy.bmp" || fail "reading image/bmp failed"
[[ $(head -c 2 "$SCRATCH/copy.bmp") == BM ]] || fail "image/bmp is no bitmap file"

visible_image
ui_find --class '^ZoomControl$'
shot=$(screenshot clip_screen)
python3 - "$shot" "$SCRATCH/copy.png" "$SCRATCH/copy.bmp" "$IX" "$IY" "$IW" "$IH" \
    "$UI_X" "$UI_Y" "$UI_W" "$UI_H" <<'PY' || fail "the copied picture is not the view"
import subprocess, sys

def pixels(path):
    w, h = map(int, subprocess.run(["identify", "-format", "%w %h", path], check=True,
                                   capture_output=True, text=True).stdout.split())
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                         capture_output=True).stdout
    return w, h, raw

(sw, _, shot), (pw, ph, png), (bw, bh, bmp) = (pixels(p) for p in sys.argv[1:4])
ix, iy, iw, ih, zx, zy, zw, zh = map(int, sys.argv[4:12])
assert (pw, ph) == (iw, ih), f"PNG is {pw} x {ph}, the view shows {iw} x {ih}"
assert (bw, bh) == (pw, ph) and bmp == png, "PNG and BMP differ"
# Compared row by row, leaving out the zoom control over the view and the outermost rows and
# columns (the image's frame line may lie on the edge of the visible part).
bad = rows = 0
for y in range(1, ih - 1):
    sy = iy + y
    spans = [(1, iw - 1)]
    if zy <= sy < zy + zh:
        spans = [(a, min(b, zx - ix)) for a, b in spans] + [(max(1, zx + zw - ix), iw - 1)]
    for a, b in spans:
        if b <= a:
            continue
        rows += 1
        if shot[(sy * sw + ix + a) * 3:(sy * sw + ix + b) * 3] != png[(y * pw + a) * 3:(y * pw + b) * 3]:
            bad += 1
print(f"copied {iw} x {ih}; row spans differing from the screen: {bad} of {rows}")
assert bad == 0
PY
stop_app "$APP_PID"
echo "clipboard and status bar: ok"
