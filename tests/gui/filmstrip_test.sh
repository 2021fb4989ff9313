#!/usr/bin/env bash
# The filmstrip: each open document gets a row with its own picture and file name, the active
# document's row is selected, a click on a row makes its document the active one, and closing a
# document takes its row away.
source "$(dirname "$0")/lib.sh"

use_slide CMU-1-Small-Region.svs
BOXES=$SHARED_DATA/boxes.tiff
[[ -f $BOXES ]] || { echo "skipped: no $BOXES"; exit 77; }
trace_documents
trace_ui
ensure_window_manager

ROW=184 # a 160-pixel cell and the 24-pixel caption

# row_check SHOT: prints for each of the two rows the share of non-white pixels of its cell and
# its mean colour; fails unless both show a picture and the two differ.
row_check()
{
    python3 - "$1" "$FX" "$FY" "$FW" <<'PY'
import subprocess, sys
shot, fx, fy, fw = sys.argv[1], *map(int, sys.argv[2:5])
w, h = map(int, subprocess.run(["identify", "-format", "%w %h", shot], check=True,
                               capture_output=True, text=True).stdout.split())
data = subprocess.run(["convert", shot, "-depth", "8", "rgb:-"], check=True,
                      capture_output=True).stdout
means = []
for row in range(2):
    inked, total, sums = 0, 0, [0, 0, 0]
    for y in range(fy + row * 184 + 4, fy + row * 184 + 156, 2):
        for x in range(fx + 4, fx + min(fw, 160) - 4, 2):
            i = (y * w + x) * 3
            p = data[i:i + 3]
            total += 1
            if min(p) < 235:
                inked += 1
                sums = [s + v for s, v in zip(sums, p)]
    share = inked / total
    mean = [round(s / max(1, inked)) for s in sums]
    print(f"row {row}: {share:.3f} of the cell drawn, mean {mean}")
    if share < 0.05:
        sys.exit(f"row {row} shows no picture")
    means.append(mean)
if sum(abs(a - b) for a, b in zip(*means)) < 30:
    sys.exit("the two rows show the same picture")
PY
}

start_app "$SLIDE" "$BOXES"
window=$(wait_window)
wait_trace "documents 2 current boxes.tiff"
wait_splash_gone
window_geometry "$window"
ui_find --class '^ImageViewList$'
read -r FX FY FW FH <<<"$UI_X $UI_Y $UI_W $UI_H"
shot=$(settle filmstrip_two)
row_check "$shot" || fail "the filmstrip rows are not the documents' pictures"

# A click on the first row activates the slide, on the second the boxes again.
xdotool mousemove --sync $((FX + 80)) $((FY + ROW / 2)) click 1
wait_trace "documents 2 current CMU-1-Small-Region.svs"
xdotool mousemove --sync $((FX + 80)) $((FY + ROW + ROW / 2)) click 1
wait_trace "documents 2 current boxes.tiff"

# Closing the active document takes its row away; the slide's row stays.
menu_command File "^Close File$"
wait_trace "documents 1 current CMU-1-Small-Region.svs"
after=$(settle filmstrip_one)
python3 - "$after" "$FX" "$FY" <<'PY' || fail "the closed document's row is still drawn"
import subprocess, sys
shot, fx, fy = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
w = int(subprocess.run(["identify", "-format", "%w", shot], check=True, capture_output=True,
                       text=True).stdout)
data = subprocess.run(["convert", shot, "-depth", "8", "rgb:-"], check=True,
                      capture_output=True).stdout
# Rows are white; below the last one the list shows its dark background.
white = sum(1 for y in range(fy + 184 + 4, fy + 184 + 156, 2) for x in range(fx + 4, fx + 156, 2)
            if min(data[(y * w + x) * 3:(y * w + x) * 3 + 3]) >= 235)
sys.exit(1 if white > 10 else 0)
PY

stop_app "$APP_PID"
echo "filmstrip: ok"
