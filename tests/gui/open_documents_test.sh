#!/usr/bin/env bash
# Opening slides: the command line shows the slide with tissue across the view; the wheel zooms
# and a drag pans; a second launch opens a second file in a second tab, and naming an open file
# again only activates its tab; a damaged file gives the "Error opening file" box and the viewer
# stays usable; the per-image view state (zoom, rotation) comes back when the file is reopened.
source "$(dirname "$0")/lib.sh"

SLIDE=$SHARED_DATA/CMU-1-Small-Region.svs
[[ -f $SLIDE ]] || { echo "skipped: no $SLIDE"; exit 77; }
TISSUE=$GUI_DIR/slide_pixels.py
export CORVANE_TRACE_DOCS=$SCRATCH/documents.trace
: >"$CORVANE_TRACE_DOCS"

# Other names for the same slide are other files to the viewer.
second=$SCRATCH/second.svs
ln -s "$SLIDE" "$second"
damaged=$SCRATCH/damaged.svs
head -c 1000000 "$SLIDE" >"$damaged" # the directory lies past the cut

# wait_trace LINE: waits up to 60 s for the document trace to end with LINE.
wait_trace()
{
    for _ in $(seq 600); do
        [[ $(tail -n 1 "$CORVANE_TRACE_DOCS") == "$1" ]] && return
        sleep 0.1
    done
    fail "document trace ends with '$(tail -n 1 "$CORVANE_TRACE_DOCS")', expected '$1'"
}

# settle NAME: screenshots until two in a row agree (tiles decoded, no animation); prints the
# last one's path.
settle()
{
    local previous current
    previous=$(screenshot "$1-0")
    for i in $(seq 1 60); do
        sleep 0.5
        current=$(screenshot "$1-$i")
        if python3 "$TISSUE" diff "$previous" "$current" "$X" "$Y" "$WIDTH" "$HEIGHT" 0 0.001 \
            >/dev/null 2>&1; then
            echo "$current"
            return
        fi
        previous=$current
    done
    fail "the picture did not settle ($1)"
}

# expect_changed A B: the document area differs clearly between two shots.
expect_changed() { python3 "$TISSUE" diff "$1" "$2" "$X" "$Y" "$WIDTH" "$HEIGHT" 0.2 1 || fail "$3"; }
expect_same() { python3 "$TISSUE" diff "$1" "$2" "$X" "$Y" "$WIDTH" "$HEIGHT" 0 0.02 || fail "$3"; }

# wait_splash_gone: the splash comes with each start and goes after four seconds; it must not
# be in the screenshots.
wait_splash_gone()
{
    for _ in $(seq 30); do
        [[ -n $(find_windows "$SPLASH_TITLE") ]] && break
        sleep 0.1
    done
    for _ in $(seq 100); do
        [[ -z $(find_windows "$SPLASH_TITLE") ]] && return
        sleep 0.2
    done
    fail "splash still shown"
}

start_app "$SLIDE"
window=$(wait_window)
wait_trace "documents 1 current CMU-1-Small-Region.svs"
wait_splash_gone
window_geometry "$window"
fitted=$(settle fitted)
python3 "$TISSUE" tissue "$fitted" "$X" "$Y" "$WIDTH" "$HEIGHT" 0.3 || fail "no slide shown"

# The wheel over the middle of the document area zooms out about the pointer.
cx=$((X + WIDTH * 2 / 3)) cy=$((Y + HEIGHT / 2))
xdotool mousemove "$cx" "$cy"
xdotool click --repeat 3 --delay 150 5
zoomed=$(settle zoomed)
expect_changed "$fitted" "$zoomed" "the wheel did not change the picture"

# A drag pans.
xdotool mousedown 1 mousemove_relative --sync -- -150 -100 mousemove_relative --sync -- -50 -30 mouseup 1
panned=$(settle panned)
expect_changed "$zoomed" "$panned" "the drag did not move the picture"

# A second launch hands its file over: a second tab; naming the first again activates it.
"$CORVANE" "$second" >>"$SCRATCH/app.log" 2>&1 || fail "hand-over launch failed"
wait_trace "documents 2 current second.svs"
"$CORVANE" "$SLIDE" >>"$SCRATCH/app.log" 2>&1 || fail "hand-over launch failed"
wait_trace "documents 2 current CMU-1-Small-Region.svs"
back=$(settle back)
expect_same "$panned" "$back" "the reactivated tab does not show the panned view"

# A damaged file: the error box; Return closes it and the viewer goes on.
"$CORVANE" "$damaged" >>"$SCRATCH/app.log" 2>&1 || fail "hand-over launch failed"
box=$(wait_for_window '^Error opening file$')
xdotool windowactivate --sync "$box" key Return 2>/dev/null || xdotool key Return
for _ in $(seq 100); do
    [[ -z $(find_windows '^Error opening file$') ]] && break
    sleep 0.1
done
[[ -z $(find_windows '^Error opening file$') ]] || fail "the error box did not close on Return"
"$CORVANE" "$second" >>"$SCRATCH/app.log" 2>&1 || fail "hand-over launch failed"
wait_trace "documents 2 current second.svs"
"$CORVANE" "$SLIDE" >>"$SCRATCH/app.log" 2>&1 || fail "hand-over launch failed"
wait_trace "documents 2 current CMU-1-Small-Region.svs"
stop_app "$APP_PID"

# The zoom and position are not part of the per-image state: a reopened slide is fitted anew.
start_app "$SLIDE"
window=$(wait_window)
wait_trace "documents 1 current CMU-1-Small-Region.svs"
wait_splash_gone
window_geometry "$window"
restored=$(settle restored)
expect_same "$fitted" "$restored" "the reopened slide is not fitted as on first opening"
stop_app "$APP_PID"

# A quarter turn stored for the image (as a previous session's rotation leaves it) comes back.
python3 - "$HOME/.config/Velaxis" "$SLIDE" <<'PY'
import sys
folder, name = sys.argv[1], sys.argv[2]
h = 0
for c in name:
    c = c.upper() if "a" <= c <= "z" else c
    h = (h * 101 + ord(c)) % (1 << 64)
with open(f"{folder}/{h:x}.xml", "w") as out:
    out.write('<?xml version="1.0" encoding="UTF-8"?>\n'
              '<PROPERTIES>\n  <VALUE name="Rot" val="1"/>\n</PROPERTIES>\n')
PY
start_app "$SLIDE"
window=$(wait_window)
wait_trace "documents 1 current CMU-1-Small-Region.svs"
wait_splash_gone
window_geometry "$window"
turned=$(settle turned)
expect_changed "$restored" "$turned" "the stored rotation was not applied"
python3 "$TISSUE" tissue "$turned" "$X" "$Y" "$WIDTH" "$HEIGHT" 0.2 || fail "no slide after the turn"
stop_app "$APP_PID"
echo "open documents: ok ($fitted, $turned)"
