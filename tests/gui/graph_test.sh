#!/usr/bin/env bash
# "Advanced graphing" on a real slide: the docked graph shows the row in the middle of the
# visible part of the slide in full-resolution pixels, its samples are that row's pixels as
# corvane-slide reads them, the plot draws them where its scales say, the down arrow steps to
# the next row, and the row comes back with the graph after it was closed.
source "$(dirname "$0")/lib.sh"

use_slide CMU-1-Small-Region.svs
trace_documents
trace_ui
export CORVANE_TRACE_GRAPH=$SCRATCH/graph.trace
: >"$CORVANE_TRACE_GRAPH"
OPENED="documents 1 current CMU-1-Small-Region.svs"
CHECK=$GUI_DIR/levels_pixels.py
CLI=$(dirname "$CORVANE")/corvane-slide
HEIGHT_PX=2967

# wait_graph_row ROW: waits until the graph trace holds the samples of ROW.
wait_graph_row()
{
    for _ in $(seq 300); do
        grep -q "^plot $1 " "$CORVANE_TRACE_GRAPH" && return
        sleep 0.1
    done
    fail "the graph never showed row $1; trace: $(cut -c1-40 "$CORVANE_TRACE_GRAPH")"
}

# expect_row ROW: the graph's samples of ROW are the slide's pixels of that row.
expect_row()
{
    "$CLI" region "$SLIDE" --chain-level 0 --x 0 --y "$1" --width 2220 --height 1 \
        -o "$SCRATCH/row$1.ppm" || fail "corvane-slide could not read row $1"
    /usr/bin/python3 "$CHECK" row "$CORVANE_TRACE_GRAPH" "$1" "$SCRATCH/row$1.ppm" ||
        fail "the graph's samples of row $1 are not the slide's"
}

ensure_window_manager
start_showing CMU-1-Small-Region.svs "$SLIDE"
settle graph_fitted >/dev/null

# The fitted slide shows all its rows: the middle one at full resolution.
menu_command Image "^Advanced graphing$"
row=$((HEIGHT_PX / 2))
wait_graph_row "$row"
expect_row "$row"
shot=$(settle graph_shown)
out=$(/usr/bin/python3 "$CHECK" plot "$shot" "$CORVANE_TRACE_GRAPH" "$row") ||
    fail "the plot does not draw the samples: $out"
echo "graph of row $row: $out (blue curve pixels, off the samples)"

# The down arrow, with the plot clicked for the keyboard, shows the next row.
read -r _ _ plot_x plot_y plot_w _ <<<"$(grep "^plot $row " "$CORVANE_TRACE_GRAPH" | tail -n 1)"
xdotool mousemove --sync $((plot_x + plot_w / 2)) $((plot_y + 128)) sleep 0.3 click 1
xdotool key Down
wait_graph_row $((row + 1))
expect_row $((row + 1))

# Closed, the graph stores its row with the image; opened again it shows that row.
menu_command Image "^Advanced graphing$"
for _ in $(seq 50); do
    state=$(grep -l 'name="GraphIsValid" val="1"' "$HOME/.config/Velaxis/"*.xml 2>/dev/null | head -n 1)
    [[ -n $state ]] && break
    sleep 0.1
done
[[ -n $state ]] || fail "closing the graph stored no graph state"
grep -q "name=\"GraphRow\" val=\"$((row + 1))\"" "$state" || fail "the stored row is not $((row + 1))"
: >"$CORVANE_TRACE_GRAPH"
menu_command Image "^Advanced graphing$"
wait_graph_row $((row + 1))

stop_app "$APP_PID"
echo "graph: ok"
