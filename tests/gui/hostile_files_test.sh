#!/usr/bin/env bash
# Hostile files met the way a user meets them, in the real viewer: settings files that crashed
# or froze it at start, annotation files beside a slide, special files named to it, a
# hand-over flood, and a slide with a cell detector's hundred thousand regions. Each ends with
# the window up, at most one box, and the viewer quitting when asked.
source "$(dirname "$0")/lib.sh"

use_slide CMU-1-Small-Region.svs
ensure_window_manager
slides=$SCRATCH/slides
mkdir -p "$slides"
CONFIG=$HOME/.config/Velaxis

# error_boxes: the number of "Error opening file" boxes on the screen.
error_boxes() { find_windows '^Error opening file$' | grep -c . || true; }

# --- Settings files ------------------------------------------------------------------------
# Each of these crashed the viewer, froze it at its splash or took seconds before its window.
python3 - "$SCRATCH/settings" <<'PY'
import os, sys
out = sys.argv[1]
os.makedirs(out)
cases = {
    "entity_after_form_feed": '\f<!DOCTYPE PROPERTIES [<!ENTITY e "&e;">]><PROPERTIES>'
                              '<VALUE name="ServerURL" val="&e;"/></PROPERTIES>',
    "instruction_then_text": '<PROPERTIES><VALUE name="a"><x><?p?>text</x></VALUE></PROPERTIES>',
    "ampersand_in_a_tag": '<PROPERTIES><VALUE &<x/></PROPERTIES>',
    "deep_nesting": "<PROPERTIES>" + "<a>" * 300000 + "</a>" * 300000 + "</PROPERTIES>",
    "many_entries": "<PROPERTIES>" + "".join(f'<VALUE name="k{i}" val="v"/>' for i in range(40000))
                    + "</PROPERTIES>",
}
for name, text in cases.items():
    with open(os.path.join(out, name), "w") as f:
        f.write(text)
PY
for case in "$SCRATCH"/settings/*; do
    name=$(basename "$case")
    rm -rf "$CONFIG"
    mkdir -p "$CONFIG"
    cp "$case" "$SETTINGS"
    : >"$SCRATCH/app.log"
    start_app
    wait_window >/dev/null
    stop_app "$APP_PID"
    cmp -s "$case" "$CONFIG/Pyravue.xml.bak" || fail "$name: not set aside as Pyravue.xml.bak"
    grep -q "settings file .*Pyravue.xml" "$SCRATCH/app.log" || fail "$name: nothing said"
    expect_setting FilmstripVisible 1
done
echo "settings files: ok"

# --- Annotation files beside the slide -----------------------------------------------------
rm -rf "$CONFIG"
trace_documents
for text in '\f<!DOCTYPE a [<!ENTITY a "&a;">]><Annotations Name="&a;"/>' \
    '<Annotations><Annotation Id="1"><Regions><Region Id="1"><?p?>text</Region></Regions></Annotation></Annotations>' \
    '<Annotations><Annotation &<x/></Annotations>'; do
    ln -sf "$SLIDE" "$slides/hostile.svs"
    printf "$text" >"$slides/hostile.xml"
    cp "$slides/hostile.xml" "$SCRATCH/hostile.before"
    : >"$CORVANE_TRACE_DOCS"
    start_app "$slides/hostile.svs"
    wait_window >/dev/null
    wait_trace "documents 1 current hostile.svs"
    stop_app "$APP_PID"
    cmp -s "$slides/hostile.xml" "$SCRATCH/hostile.before" || fail "the annotation file changed"
done
echo "annotation files: ok"

# --- Special files named to the viewer -------------------------------------------------------
mkfifo "$slides/pipe.svs"
mkdir "$slides/folder.svs"
ln -s "$slides/loop.svs" "$slides/loop.svs"
: >"$CORVANE_TRACE_DOCS"
start_app "$slides/pipe.svs" "$slides/folder.svs" /dev/zero "$slides/loop.svs"
wait_window >/dev/null
wait_for_window '^Error opening file$' >/dev/null
sleep 1
[[ $(error_boxes) == 1 ]] || fail "$(error_boxes) error boxes for four special files"
for reason in "named pipe" "is a directory" "is a device" "symbolic link loop"; do
    grep -q "$reason" "$SCRATCH/app.log" || fail "no line saying '$reason'"
done
stop_app "$APP_PID"
echo "special files: ok"

# --- A hand-over flood -----------------------------------------------------------------------
start_app
first=$APP_PID
wait_window >/dev/null
names=()
for i in $(seq 3000); do names+=("$slides/missing-$i.svs"); done
timeout 60 "$CORVANE" "${names[@]}" >>"$SCRATCH/app.log" 2>&1 || fail "the flooding launch failed"
wait_for_window '^Error opening file$' >/dev/null
sleep 2
[[ $(error_boxes) == 1 ]] || fail "$(error_boxes) error boxes for one hand-over"
rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$first/status")
((rss < 400000)) || fail "the viewer grew to $rss kB"
opened=$(grep -c "cannot open .*missing-" "$SCRATCH/app.log" || true)
((opened == 20)) || fail "a hand-over tried $opened names"
stop_app "$first"
echo "hand-over flood: ok"

# --- A slide with a hundred thousand regions -------------------------------------------------
ln -sf "$SLIDE" "$slides/cells.svs"
python3 - "$slides/cells.xml" <<'PY'
import random, sys
random.seed(5)
with open(sys.argv[1], "w") as f:
    f.write('<Annotations MicronsPerPixel="0.5"><Annotation Id="1"><Regions>')
    for i in range(100000):
        x, y = random.uniform(0, 2200), random.uniform(0, 2950)
        f.write(f'<Region Id="{i + 1}" Type="0" Zoom="1"><Vertices><Vertex X="{x:.1f}" Y="{y:.1f}"/>'
                f'<Vertex X="{x + 6:.1f}" Y="{y:.1f}"/><Vertex X="{x + 6:.1f}" Y="{y + 6:.1f}"/>'
                f'<Vertex X="{x:.1f}" Y="{y + 6:.1f}"/></Vertices></Region>')
    f.write("</Regions></Annotation></Annotations>")
PY
: >"$CORVANE_TRACE_DOCS"
start_showing cells.svs "$slides/cells.svs"
# The regions come: the document area turns green with them.
for _ in $(seq 120); do
    shot=$(screenshot cells)
    green=$(python3 - "$GUI_DIR" "$shot" "$X" "$Y" "$WIDTH" "$HEIGHT" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from pixels import load
width, height, data = load(sys.argv[2])
x, y, w, h = map(int, sys.argv[3:])
count = 0
for row in range(y, min(height, y + h)):
    line = data[3 * (row * width + x):3 * (row * width + min(width, x + w))]
    count += sum(1 for i in range(0, len(line), 3) if line[i:i + 3] == b"\x00\xff\x00")
print(count)
PY
)
    ((green > 5000)) && break
    sleep 0.5
done
((green > 5000)) || fail "the regions were not drawn ($green green pixels)"
stop_app "$APP_PID"
echo "large annotation set: ok"
