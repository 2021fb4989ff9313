#!/usr/bin/env bash
# A slide opened in any way, and more than once, ends on screen whole: after the view reports
# its first complete view, no cell of the fitted picture is left empty and the picture is the
# slide's overview at that size. Opened from the command line, it fits the window the window
# manager gave (maximised after start-up): the picture fills the viewport's limiting side
# within one zoom step. Ways tried: the command line, the recent-files menu after closing, a
# second launch handing the file over, and a hand-over to a viewer that has been idle with no
# document. The arrow keys pan, "+" zooms in, Home fits again. Quitting writes the per-image
# state back.
source "$(dirname "$0")/lib.sh"

use_slide CMU-1-Small-Region.svs
ensure_window_manager
without_overlays
trace_ui
export CORVANE_TRACE_VIEW=$SCRATCH/view.trace
: >"$CORVANE_TRACE_VIEW"
CHECK=$GUI_DIR/view_complete.py
SLIDE_TOOL=$(dirname "$CORVANE")/corvane-slide

# A slide of 8880 x 11868 pixels in 128-pixel JPEG tiles with no stored overview: the fitted
# view needs some thirty tiles of a reduced level, all decoded after the window is up.
big=$SCRATCH/slides/mosaic.tif
mkdir -p "$SCRATCH/slides"
vips extract_band "$SLIDE" "$SCRATCH/rgb.v" 0 --n 3
vips replicate "$SCRATCH/rgb.v" "$SCRATCH/mosaic.v" 4 4
vips copy "$SCRATCH/mosaic.v" \
    "$big[tile,tile-width=128,tile-height=128,pyramid,compression=jpeg,Q=85]"
rm -f "$SCRATCH"/*.v
overview=$SCRATCH/overview.pnm
"$SLIDE_TOOL" overview "$big" --size 1024 -o "$overview" >/dev/null ||
    fail "no overview of the generated slide"

completes() { grep -c ' first-complete-view$' "$CORVANE_TRACE_VIEW" || true; }

# expect_complete NAME SEEN: waits for the first complete view after SEEN earlier ones, then
# checks the screen. Prints nothing; fails with the reason.
expect_complete()
{
    local name=$1 seen=$2 shot out
    for _ in $(seq 600); do
        (($(completes) > seen)) && break
        sleep 0.1
    done
    (($(completes) > seen)) || fail "$name: the view never reported itself complete"
    # What the view reported complete must be on the screen, not merely in the view.
    sleep 1
    window_geometry "$window"
    shot=$(screenshot "complete_$name")
    out=$(/usr/bin/python3 "$CHECK" complete "$shot" "$X" "$Y" "$WIDTH" "$HEIGHT" "$overview") ||
        fail "$name: $out"
    echo "$name: $out"
    read -r _ vw vh iw ih <<<"$(grep ' fit ' "$CORVANE_TRACE_VIEW" | tail -n 1 | cut -d' ' -f2-)"
    out=$(/usr/bin/python3 "$CHECK" fit "$shot" "$X" "$Y" "$WIDTH" "$HEIGHT" "$vw" "$vh") ||
        fail "$name: $out"
    read -r _ _ fw fh <<<"$(/usr/bin/python3 "$CHECK" frame "$shot" "$X" "$Y" "$WIDTH" "$HEIGHT")"
    [[ $fw == "$iw" && $fh == "$ih" ]] ||
        fail "$name: the picture on screen is ${fw}x${fh}, the view fitted ${iw}x${ih}"
    echo "$name: $out"
}

close_document() { menu_command File "^Close File$"; }

# From the command line: the window is maximised by the window manager after the slide opened.
seen=$(completes)
start_app "$big"
first=$APP_PID
window=$(wait_window)
wait_splash_gone
expect_complete command_line "$seen"

# Keys: Right pans a tenth of the viewport, "+" zooms in about the middle, Home fits again.
xdotool windowactivate --sync "$window" 2>/dev/null || true
window_geometry "$window"
read -r fx0 fy0 fw0 fh0 <<<"$(/usr/bin/python3 "$CHECK" frame "$(screenshot keys_0)" "$X" "$Y" "$WIDTH" "$HEIGHT")"
read -r _ vw _ _ _ <<<"$(grep ' fit ' "$CORVANE_TRACE_VIEW" | tail -n 1 | cut -d' ' -f2-)"
xdotool key Right
sleep 1
read -r fx1 fy1 _ _ <<<"$(/usr/bin/python3 "$CHECK" frame "$(screenshot keys_right)" "$X" "$Y" "$WIDTH" "$HEIGHT")"
((fx0 - fx1 == vw / 10 && fy1 == fy0)) ||
    fail "Right moved the picture from $fx0,$fy0 to $fx1,$fy1, expected $((vw / 10)) to the left"
xdotool key plus
sleep 1.5
read -r _ _ fw1 fh1 <<<"$(/usr/bin/python3 "$CHECK" frame "$(screenshot keys_plus)" "$X" "$Y" "$WIDTH" "$HEIGHT" 2>/dev/null || echo 0 0 99999 99999)"
((fw1 > fw0)) || fail "+ did not zoom in (the picture stayed ${fw1} wide)"
seen=$(completes)
xdotool key Home
sleep 1.5
read -r fx2 fy2 fw2 fh2 <<<"$(/usr/bin/python3 "$CHECK" frame "$(screenshot keys_home)" "$X" "$Y" "$WIDTH" "$HEIGHT")"
[[ "$fx2 $fy2 $fw2 $fh2" == "$fx0 $fy0 $fw0 $fh0" ]] ||
    fail "Home left the picture at $fx2,$fy2 ${fw2}x$fh2, fitted it was $fx0,$fy0 ${fw0}x$fh0"
echo "keys: ok"

# Closed and opened again from the recent files, three times.
for round in 1 2 3; do
    close_document
    seen=$(completes)
    menu_command File $'^1\t '
    expect_complete "recent_$round" "$seen"
done

# Handed over by a second launch, twice.
for round in 1 2; do
    close_document
    seen=$(completes)
    timeout 60 "$CORVANE" "$big" >>"$SCRATCH/app.log" 2>&1 || fail "second launch failed"
    expect_complete "second_launch_$round" "$seen"
done
stop_app "$first"

# Handed over to a viewer that has shown no document for a while.
start_app
first=$APP_PID
window=$(wait_window)
wait_splash_gone
sleep 4
seen=$(completes)
timeout 60 "$CORVANE" "$big" >>"$SCRATCH/app.log" 2>&1 || fail "hand-over to an idle viewer failed"
expect_complete idle_hand_over "$seen"

# Quitting lets go of the image and writes its state: a stored turn comes back with the
# viewport's magnifier settings beside it.
stop_app "$first"
store_rotation "$big" 2
start_app "$big"
window=$(wait_window)
wait_splash_gone
stop_app "$APP_PID"
state=$(grep -l 'name="Rot"' "$HOME/.config/Velaxis/"*.xml | grep -v Pyravue || true)
[[ -n $state ]] || fail "no per-image state file after quitting"
grep -q 'name="Rot" val="2"' "$state" || fail "the turn was not written back: $(cat "$state")"
grep -q 'name="MagFactor"' "$state" || fail "quitting did not save the view state: $(cat "$state")"
echo "complete view: ok"
