# Shared set-up for the GUI tests; sourced by each *_test.sh with the corvane binary as $1.
# Gives each test a fresh HOME, starts and stops the real viewer, takes screenshots.
set -euo pipefail

CORVANE=${1:?usage: $0 CORVANE_BINARY [SHARED_DATA]}
SHARED_DATA=${2:-}
GUI_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
MAIN_TITLE='^Corvane Digital Pathology Viewer - Version 1\.3$'
SPLASH_TITLE='^Corvane Digital Pathology Viewer$'
# Screenshots stay beside the build for a person to look at.
SHOT_DIR=$(cd "$(dirname "$CORVANE")/.." && pwd)/gui-shots
mkdir -p "$SHOT_DIR"

[[ -n ${DISPLAY:-} ]] || { echo "no X display (run through ./test.sh)" >&2; exit 1; }
[[ -x $CORVANE ]] || { echo "no corvane binary at $CORVANE" >&2; exit 1; }
CORVANE=$(cd "$(dirname "$CORVANE")" && pwd)/$(basename "$CORVANE")

SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/corvane-gui.XXXXXX")
export HOME=$SCRATCH/home
mkdir -p "$HOME"
# Nothing of the real session may leak in: the hand-over socket would otherwise be looked for
# in the session's runtime folder.
unset XDG_RUNTIME_DIR XDG_CONFIG_HOME
SETTINGS=$HOME/.config/Velaxis/Pyravue.xml
APP_PIDS=()
WM_PID=

cleanup()
{
    local pid
    for pid in "${APP_PIDS[@]}"; do
        kill -KILL "$pid" 2>/dev/null || true
    done
    if [[ -n $WM_PID ]]; then
        kill "$WM_PID" 2>/dev/null || true
        wait "$WM_PID" 2>/dev/null || true
    fi
    rm -rf "$SCRATCH"
}
trap cleanup EXIT

fail()
{
    echo "FAIL: $*" >&2
    exit 1
}

# start_app [ARGS...]: starts the viewer in the background; its pid lands in APP_PID.
start_app()
{
    "$CORVANE" "$@" >>"$SCRATCH/app.log" 2>&1 &
    APP_PID=$!
    APP_PIDS+=("$APP_PID")
}

# find_windows TITLE_REGEX: ids of the mapped windows with that title. X errors are normal here
# (a window may vanish while xdotool looks at it, and the server briefly refuses connections
# after a client is killed), so an empty answer is asked again a few times.
find_windows()
{
    local ids
    for _ in 1 2 3 4 5; do
        ids=$(xdotool search --onlyvisible --name "$1" 2>/dev/null) || true
        [[ -n $ids ]] && break
        sleep 0.1
    done
    [[ -z $ids ]] || echo "$ids"
}

# wait_for_window TITLE_REGEX: waits up to 60 s for such a window; prints its id.
wait_for_window()
{
    local id
    for _ in $(seq 600); do
        id=$(find_windows "$1" | head -n 1)
        [[ -n $id ]] && { echo "$id"; return; }
        sleep 0.1
    done
    fail "no window titled $1 appeared; log: $(cat "$SCRATCH/app.log")"
}

wait_window() { wait_for_window "$MAIN_TITLE"; }

# count_windows: number of mapped main windows.
count_windows() { find_windows "$MAIN_TITLE" | grep -c . || true; }

# stop_app PID [SIGNAL]: asks the viewer to quit and waits for it; fails unless it exits 0.
stop_app()
{
    local pid=$1 signal=${2:-TERM} status=0
    kill "-$signal" "$pid"
    for _ in $(seq 300); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && fail "viewer did not quit within 30 s of SIG$signal"
    wait "$pid" || status=$?
    [[ $status -eq 0 ]] || fail "viewer exited with status $status after SIG$signal; log: $(cat "$SCRATCH/app.log")"
}

# window_geometry WID: sets X, Y, WIDTH, HEIGHT to the window's client area on the screen
# (xwininfo's absolute position is right under reparenting window managers too).
window_geometry()
{
    local info
    info=$(xwininfo -id "$1") || fail "no window $1"
    X=$(awk '/Absolute upper-left X:/ { print $NF }' <<<"$info")
    Y=$(awk '/Absolute upper-left Y:/ { print $NF }' <<<"$info")
    WIDTH=$(awk '/^ *Width:/ { print $NF }' <<<"$info")
    HEIGHT=$(awk '/^ *Height:/ { print $NF }' <<<"$info")
}

# screenshot NAME: the whole screen as $SHOT_DIR/NAME.png; prints the path.
screenshot()
{
    local path=$SHOT_DIR/$1.png
    import -window root "$path"
    echo "$path"
}

# setting KEY: the value stored under KEY in the application settings file (empty if absent).
setting()
{
    python3 - "$SETTINGS" "$1" <<'PY'
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
assert root.tag == "PROPERTIES", root.tag
for value in root.findall("VALUE"):
    if value.get("name") == sys.argv[2]:
        print(value.get("val"))
        break
PY
}

# expect_setting KEY VALUE
expect_setting()
{
    local actual
    actual=$(setting "$1")
    [[ $actual == "$2" ]] || fail "setting $1 is '$actual', expected '$2'"
}

# ensure_window_manager: starts openbox for this test unless the display already has a window
# manager (never replace someone else's).
has_window_manager()
{
    local id
    id=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # *//p')
    [[ -n $id ]] && xprop -id "$id" >/dev/null 2>&1
}

ensure_window_manager()
{
    has_window_manager && return
    openbox --sm-disable >"$SCRATCH/wm.log" 2>&1 &
    WM_PID=$!
    for _ in $(seq 100); do
        has_window_manager && return
        sleep 0.1
    done
    fail "window manager did not start: $(cat "$SCRATCH/wm.log")"
}

# The screenshot checks of slides (tissue share, changes, shifts, turns).
PIXELS=$GUI_DIR/slide_pixels.py

# use_slide NAME: SLIDE becomes the shared slide NAME; without it the test is skipped (77).
use_slide()
{
    SLIDE=$SHARED_DATA/$1
    [[ -f $SLIDE ]] || { echo "skipped: no $SLIDE"; exit 77; }
}

# trace_documents: the viewer writes its document list to a fresh trace (read by wait_trace).
trace_documents()
{
    export CORVANE_TRACE_DOCS=$SCRATCH/documents.trace
    : >"$CORVANE_TRACE_DOCS"
}

# wait_trace LINE: waits up to 60 s for the document trace (the file CORVANE_TRACE_DOCS names,
# which the test sets before starting the viewer) to end with LINE.
wait_trace()
{
    for _ in $(seq 600); do
        [[ $(tail -n 1 "$CORVANE_TRACE_DOCS") == "$1" ]] && return
        sleep 0.1
    done
    fail "document trace ends with '$(tail -n 1 "$CORVANE_TRACE_DOCS")', expected '$1'"
}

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

# settle NAME: screenshots until two in a row agree (tiles decoded, no animation, no scrolling)
# over the document area of the window at X, Y, WIDTH, HEIGHT; prints the last one's path.
settle()
{
    local previous current
    previous=$(screenshot "$1-0")
    for i in $(seq 1 60); do
        sleep 0.5
        current=$(screenshot "$1-$i")
        if python3 "$PIXELS" diff "$previous" "$current" "$X" "$Y" "$WIDTH" \
            "$HEIGHT" 0 0.001 >/dev/null 2>&1; then
            echo "$current"
            return
        fi
        previous=$current
    done
    fail "the picture did not settle ($1)"
}

# menu_item ROW_Y [MENU_X]: opens the File menu (or the one at MENU_X) of the window at X, Y
# and clicks the item whose middle lies ROW_Y pixels below the window's top (rows of the
# toolkit's default look: items 21 pixels high under a 24-pixel menu bar, the separator 11).
# The toolkit's pop-up is a window titled "menu"; a loaded machine may take a while to show it.
menu_item()
{
    local menu_x=${2:-23}
    xdotool mousemove $((X + menu_x)) $((Y + 11)) click 1
    wait_for_window '^menu$' >/dev/null
    # The toolkit ignores a release that comes too soon after the pop-up opened.
    sleep 0.3
    xdotool mousemove $((X + menu_x + 37)) $((Y + $1)) click 1
    for _ in $(seq 100); do
        [[ -z $(find_windows '^menu$') ]] && return
        sleep 0.1
    done
    fail "the menu did not close after a click on its row $1"
}
# Rows of the File menu with one recent file, and of the View menu.
CLOSE_FILE=58 EXPORT_FILE=79 RECENT_1=111 EXIT=133
VIEW_MENU=77 ZOOM_IN=37 ZOOM_OUT=58

# store_rotation PATH QUARTER_TURNS: writes the per-image view state of the file PATH (as the
# viewer names it) holding only that rotation, as a previous session would have left it. Only
# while the file is not open: closing it writes the state again.
store_rotation()
{
    python3 - "$HOME/.config/Velaxis" "$1" "$2" <<'PY'
import os, sys
folder, name, turns = sys.argv[1:4]
h = 0
for c in name:
    c = c.upper() if "a" <= c <= "z" else c
    h = (h * 101 + ord(c)) % (1 << 64)
os.makedirs(folder, exist_ok=True)
with open(f"{folder}/{h:x}.xml", "w") as out:
    out.write('<?xml version="1.0" encoding="UTF-8"?>\n'
              f'<PROPERTIES>\n  <VALUE name="Rot" val="{turns}"/>\n</PROPERTIES>\n')
PY
}
