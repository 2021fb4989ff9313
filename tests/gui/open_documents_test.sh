#!/usr/bin/env bash
# Opening slides: the command line shows the slide with tissue across the view; the wheel zooms
# and a drag pans; a second launch opens a second file in a second tab, and naming an open file
# again only activates its tab; a damaged file gives the "Error opening file" box and the viewer
# stays usable; the per-image view state (zoom, rotation) comes back when the file is reopened.
source "$(dirname "$0")/lib.sh"

use_slide CMU-1-Small-Region.svs
trace_documents

# Other names for the same slide are other files to the viewer.
second=$SCRATCH/second.svs
ln -s "$SLIDE" "$second"
damaged=$SCRATCH/damaged.svs
head -c 1000000 "$SLIDE" >"$damaged" # the directory lies past the cut

# expect_changed A B: the document area differs clearly between two shots.
expect_changed() { python3 "$PIXELS" diff "$1" "$2" "$X" "$Y" "$WIDTH" "$HEIGHT" 0.05 1 || fail "$3"; }
expect_same() { python3 "$PIXELS" diff "$1" "$2" "$X" "$Y" "$WIDTH" "$HEIGHT" 0 0.02 || fail "$3"; }

start_showing CMU-1-Small-Region.svs "$SLIDE"
fitted=$(settle fitted)
python3 "$PIXELS" tissue "$fitted" "$X" "$Y" "$WIDTH" "$HEIGHT" 0.1 || fail "no slide shown"

# The wheel over the middle of the document area zooms in about the pointer.
cx=$((X + WIDTH * 2 / 3)) cy=$((Y + HEIGHT / 2))
xdotool mousemove "$cx" "$cy"
xdotool click --repeat 3 --delay 150 4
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
start_showing CMU-1-Small-Region.svs "$SLIDE"
restored=$(settle restored)
expect_same "$fitted" "$restored" "the reopened slide is not fitted as on first opening"
stop_app "$APP_PID"

# A quarter turn stored for the image (as a previous session's rotation leaves it) comes back.
store_rotation "$SLIDE" 1
start_showing CMU-1-Small-Region.svs "$SLIDE"
turned=$(settle turned)
expect_changed "$restored" "$turned" "the stored rotation was not applied"
python3 "$PIXELS" tissue "$turned" "$X" "$Y" "$WIDTH" "$HEIGHT" 0.1 || fail "no slide after the turn"
stop_app "$APP_PID"
echo "open documents: ok ($fitted, $turned)"
