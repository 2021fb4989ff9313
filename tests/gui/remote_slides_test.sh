#!/usr/bin/env bash
# Slides on a web server (nginx, started here): a URL on the command line shows the slide as the
# local file does; a ".sis" link handed over opens the slide it names; the Open dialog takes a
# typed address; the recent files keep what was opened; a missing slide gives the error box with
# the server's reason. Annotations: the file beside the slide on the server is shown, a local
# copy in the user's data folder is preferred to it. A server that stops answering holds up
# neither closing the document nor quitting, and a file that changes on the server while open is
# reported.
source "$(dirname "$0")/lib.sh"

use_slide CMU-1-Small-Region.svs
trace_documents
trace_ui
ensure_window_manager

served=$SCRATCH/served
mkdir -p "$served"
for name in CMU-1-Small-Region.svs linked.svs typed.svs; do
    ln -s "$SLIDE" "$served/$name"
done
# serve KIND: tests/net/serve.py KIND on the served folder, until this test ends (it stops when
# its standard input, held open here, closes); its port lands in SERVED_PORT.
serve()
{
    local fifo=$SCRATCH/$1.in out=$SCRATCH/$1.out fd
    mkfifo "$fifo"
    /usr/bin/python3 "$GUI_DIR/../net/serve.py" "$1" "$served" <"$fifo" >"$out" 2>>"$SCRATCH/app.log" &
    exec {fd}>"$fifo"
    for _ in $(seq 200); do
        [[ -s $out && $(wc -l <"$out") -ge 2 ]] && break
        sleep 0.1
    done
    SERVED_PORT=$(head -n 1 "$out")
    [[ $SERVED_PORT =~ ^[0-9]+$ ]] || fail "the $1 server did not start"
}
serve nginx
port=$SERVED_PORT
serve faults
faults_port=$SERVED_PORT
base=http://127.0.0.1:$port
url=$base/CMU-1-Small-Region.svs

expect_same() { python3 "$PIXELS" diff "$1" "$2" "$X" "$Y" "$WIDTH" "$HEIGHT" 0 0.02 || fail "$3"; }
# colour_pixels SHOT R G B: how many pixels of the document area are close to that colour.
colour_pixels()
{
    python3 - "$1" "$X" "$Y" "$WIDTH" "$HEIGHT" "$2" "$3" "$4" <<'PY'
import subprocess, sys
shot, x0, y0, w, h, r, g, b = sys.argv[1], *map(int, sys.argv[2:])
width = int(subprocess.run(["identify", "-format", "%w", shot], check=True, capture_output=True,
                           text=True).stdout)
data = subprocess.run(["convert", shot, "-depth", "8", "rgb:-"], check=True,
                      capture_output=True).stdout
count = 0
for y in range(y0 + 110, y0 + h - 40):
    row = (y * width) * 3
    for x in range(x0 + w // 3, x0 + w - 20):
        i = row + x * 3
        if abs(data[i] - r) < 50 and abs(data[i + 1] - g) < 50 and abs(data[i + 2] - b) < 50:
            count += 1
print(count)
PY
}

# The local file and the same slide by URL, each handed to a running viewer.
start_app
window=$(wait_window)
wait_splash_gone
window_geometry "$window"
"$CORVANE" "$SLIDE" >>"$SCRATCH/app.log" 2>&1 || fail "hand-over launch failed"
wait_trace "documents 1 current CMU-1-Small-Region.svs"
local_shot=$(settle local)
menu_command File '^Close File$'
wait_trace "documents 0 current -"
"$CORVANE" "$url" >>"$SCRATCH/app.log" 2>&1 || fail "hand-over launch failed"
wait_trace "documents 1 current CMU-1-Small-Region.svs"
remote_shot=$(settle remote)
python3 "$PIXELS" tissue "$remote_shot" "$X" "$Y" "$WIDTH" "$HEIGHT" 0.1 || fail "no slide shown"
expect_same "$local_shot" "$remote_shot" "the URL does not show what the file shows"

# A link file handed over to the running viewer opens the slide it names.
link=$SCRATCH/link.sis
printf '<?xml version="1.0"?>\n<Link><Image><URL>//127.0.0.1:%s/linked.svs</URL></Image></Link>\n' \
    "$port" >"$link"
"$CORVANE" "$link" >>"$SCRATCH/app.log" 2>&1 || fail "hand-over launch failed"
wait_trace "documents 2 current linked.svs"
linked_shot=$(settle linked)
expect_same "$remote_shot" "$linked_shot" "the link does not show the slide"

# A slide that is not on the server: the box with the server's reason; the viewer goes on.
"$CORVANE" "$base/missing.svs" >>"$SCRATCH/app.log" 2>&1 || fail "hand-over launch failed"
dismiss_box "Error opening file"
grep -q "missing.svs: the server answered 404 Not Found" "$SCRATCH/app.log" ||
    fail "the reason is not logged: $(cat "$SCRATCH/app.log")"

# An address typed into the Open dialog's file-name box.
xdotool key ctrl+o
dialog=$(wait_for_window '^Choose file to load$')
xdotool windowactivate --sync "$dialog"
eval "$(xdotool getwindowgeometry --shell "$dialog" | sed 's/^/DIALOG_/')"
xdotool mousemove $((DIALOG_X + DIALOG_WIDTH / 2)) $((DIALOG_Y + DIALOG_HEIGHT - 64)) click 1
sleep 0.3
xdotool key ctrl+a
xdotool type --delay 10 "$base/typed.svs"
xdotool key Return
wait_trace "documents 3 current typed.svs"
stop_app "$APP_PID"
# In the order of opening; the missing slide never entered.
expect_setting MRU1 "$SLIDE"
expect_setting MRU2 "$url"
expect_setting MRU3 "$link"
expect_setting MRU4 "$base/typed.svs"
expect_setting MRU5 ""

# Annotations beside the slide on the server (a blue rectangle) are shown, with the slide named
# on the command line...
annotation()
{
    cat <<EOF
<Annotations MicronsPerPixel="0.499">
  <Annotation LineColor="$1" Id="1" Name="" Visible="1" Selected="1">
    <Attributes><Attribute Name="Description" Value=""/></Attributes>
    <Regions>
      <Region Id="1" Type="1" Selected="0" Zoom="1" Text="">
        <Vertices><Vertex X="300" Y="300"/><Vertex X="1900" Y="300"/><Vertex X="1900" Y="2600"/><Vertex X="300" Y="2600"/></Vertices>
      </Region>
    </Regions>
  </Annotation>
</Annotations>
EOF
}
annotation 16711680 >"$served/CMU-1-Small-Region.xml"
start_showing CMU-1-Small-Region.svs "$url"
server_notes=$(settle server_notes)
[[ $(colour_pixels "$server_notes" 0 0 255) -gt 300 ]] || fail "the server's annotations are not shown"
stop_app "$APP_PID"

# ...until the slide has local annotations (a red rectangle), kept under the hash of its URL.
hash=$(printf '%s' "$url" | sha256sum | cut -d' ' -f1)
local_notes=$HOME/.config/Velaxis/Remote\ Annotations/$hash.xml
mkdir -p "$(dirname "$local_notes")"
annotation 255 >"$local_notes"
start_showing CMU-1-Small-Region.svs "$url"
mine=$(settle local_notes)
[[ $(colour_pixels "$mine" 255 0 0) -gt 300 ]] || fail "the local annotations are not shown"
[[ $(colour_pixels "$mine" 0 0 255) -lt 50 ]] || fail "the server's annotations are shown too"

# A region drawn on the remote slide is saved to the local file, never to the server.
served_sum=$(md5sum <"$served/CMU-1-Small-Region.xml")
visible_image
ui_click --window 0 --class ToolbarButton --title '^Rectangle Tool$'
sleep 0.2
xdotool mousemove --sync $((IX + 40)) $((IY + 40)) mousedown 1
sleep 0.05
xdotool mousemove --sync $((IX + 120)) $((IY + 100))
sleep 0.05
xdotool mouseup 1
sleep 0.3
menu_command File '^Close File$'
answer_unsaved Yes
(($(grep -c '<Region ' "$local_notes") == 2)) ||
    fail "the drawn region was not saved locally: $(cat "$local_notes")"
[[ $(md5sum <"$served/CMU-1-Small-Region.xml") == "$served_sum" ]] ||
    fail "the server's annotation file changed"
# Opened again, the slide shows both of its regions from the local file.
"$CORVANE" "$url" >>"$SCRATCH/app.log" 2>&1 || fail "hand-over launch failed"
wait_trace "documents 1 current CMU-1-Small-Region.svs"
again=$(settle local_notes_again)
[[ $(colour_pixels "$again" 255 0 0) -gt 300 ]] || fail "the saved annotations are not shown"
stop_app "$APP_PID"

# A server that stops answering for the tiles in the middle of the file: the document closes at
# once all the same (timeouts far longer than the wait for the close).
export CORVANE_HTTP_TIMEOUT_MS=600000
stalling=http://127.0.0.1:$faults_port/stallbytes:262144-1048576/CMU-1-Small-Region.svs
start_showing CMU-1-Small-Region.svs "$stalling"
sleep 2
menu_command File '^Close File$'
for _ in $(seq 100); do
    [[ $(tail -n 1 "$CORVANE_TRACE_DOCS") == "documents 0 current -" ]] && break
    sleep 0.1
done
[[ $(tail -n 1 "$CORVANE_TRACE_DOCS") == "documents 0 current -" ]] ||
    fail "closing a document waiting on the server took more than 10 s"
stop_app "$APP_PID"

# A file that changes on the server while open (its tiles in the middle now come with another
# identity): the viewer says so.
changing=http://127.0.0.1:$faults_port/changebytes:262144-1048576/CMU-1-Small-Region.svs
start_showing CMU-1-Small-Region.svs "$changing"
dismiss_box "Error reading file"
grep -q "changed on the server while it was open" "$SCRATCH/app.log" ||
    fail "the change is not logged: $(cat "$SCRATCH/app.log")"
stop_app "$APP_PID"
# A server that never answers: a note says the slide is being opened, and quitting the viewer
# does not wait for the server.
start_app "http://127.0.0.1:$faults_port/stall/CMU-1-Small-Region.svs"
window=$(wait_window)
wait_splash_gone
window_geometry "$window"
opening=$(screenshot opening)
[[ $(colour_pixels "$opening" 48 48 48) -gt 2000 ]] || fail "no note while the slide opens"
stop_app "$APP_PID"
echo "remote slides: ok ($remote_shot, $mine, $opening)"
