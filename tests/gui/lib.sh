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
# The X server outlives each test (test.sh starts it with -noreset): every test starts, as after
# a reset, with the pointer in the middle of the screen (not resting on a button whose tooltip
# would cover what is checked) and no key held.
read -r screen_w screen_h < <(xdotool getdisplaygeometry 2>/dev/null || echo "1920 1080")
xdotool mousemove $((screen_w / 2)) $((screen_h / 2)) \
    keyup Control_L Control_R Shift_L Shift_R Alt_L Alt_R Super_L >/dev/null 2>&1 || true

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
    local id end=$((SECONDS + 60))
    while ((SECONDS < end)); do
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
    # A loaded X server now and then refuses a connection; openbox then exits at once and a
    # second start succeeds.
    local try
    for try in 1 2 3; do
        openbox --sm-disable >"$SCRATCH/wm.log" 2>&1 &
        WM_PID=$!
        for _ in $(seq 100); do
            has_window_manager && return
            kill -0 "$WM_PID" 2>/dev/null || break
            sleep 0.1
        done
        kill -0 "$WM_PID" 2>/dev/null && break # running but silent: another start would not help
        sleep 0.5
    done
    fail "window manager did not start: $(cat "$SCRATCH/wm.log")"
}

# viewport_geometry: VX, VY, VW, VH: the visible area of the document's viewport on the screen
# for the window at X, Y, WIDTH, HEIGHT. Left of it the filmstrip (160 + an 8-pixel scroll bar
# + 1) and the panel's outline; above it the menu bar (24), toolbar and file label (64) and the
# tab bar (30); right of and below it the viewport's 8-pixel scroll bars, the outline and, at
# the bottom, the status rows.
viewport_geometry()
{
    VX=$((X + 170)) VY=$((Y + 118)) VW=$((WIDTH - 179)) VH=$((HEIGHT - 167))
}

# wait_zoom_complete: the view's trace (CORVANE_TRACE_VIEW, exported before the viewer
# starts) says the last zoom shows every tile (a loaded machine may pause decoding longer than
# settle's half second).
wait_zoom_complete()
{
    sleep 0.5
    for _ in $(seq 300); do
        [[ $(grep -E ' (zoom-start|zoom-complete)' "$CORVANE_TRACE_VIEW" | tail -n 1) == \
            *zoom-complete* ]] && return
        sleep 0.1
    done
    fail "the zoom never completed"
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

# The window tree: the viewer writes every visible component (menus and dialogs included) with
# its screen bounds to a trace, which ui_tree.py reads (see its usage for the FILTERS).
UI_TREE=$GUI_DIR/ui_tree.py

# trace_ui: the viewer writes its window tree to a fresh trace; call before start_app.
trace_ui()
{
    export CORVANE_TRACE_UI=$SCRATCH/ui.trace
    rm -f "$CORVANE_TRACE_UI"
}

# ui_find FILTERS...: waits up to 30 s for a visible component matching FILTERS; sets UI_X,
# UI_Y, UI_W, UI_H (on the screen), UI_ENABLED and UI_TICKED.
ui_find()
{
    local out
    for _ in $(seq 300); do
        if out=$(python3 "$UI_TREE" find "$CORVANE_TRACE_UI" "$@" 2>/dev/null); then
            read -r UI_X UI_Y UI_W UI_H UI_ENABLED UI_TICKED <<<"$out"
            return
        fi
        sleep 0.1
    done
    fail "nothing matches $* in the window tree"
}

# ui_gone FILTERS...: waits up to 30 s until nothing matches FILTERS.
ui_gone()
{
    for _ in $(seq 300); do
        [[ $(python3 "$UI_TREE" count "$CORVANE_TRACE_UI" "$@") == 0 ]] && return
        sleep 0.1
    done
    fail "still in the window tree: $*"
}

# ui_text FILTERS...: what the first matching component shows (waits for it).
ui_text()
{
    ui_find "$@"
    python3 "$UI_TREE" text "$CORVANE_TRACE_UI" "$@"
}

# ui_click FILTERS...: clicks the middle of the first matching component.
ui_click()
{
    ui_find "$@"
    xdotool mousemove $((UI_X + UI_W / 2)) $((UI_Y + UI_H / 2)) click 1
}

# open_menu NAME: opens the menu bar's menu NAME and waits for its pop-up. The pointer comes
# from below so that the menu bar sees it arrive; a click the menu bar let pass (it happens
# now and then) is tried again.
open_menu()
{
    ui_gone --popup
    ui_find --window 0 --class 'MenuBarComponent::AccessibleItemComponent' --title "^$1\$"
    local mx=$((UI_X + UI_W / 2)) my=$((UI_Y + UI_H / 2))
    for _ in 1 2 3 4 5; do
        xdotool mousemove "$mx" $((my + 40)) sleep 0.1 mousemove "$mx" "$my" sleep 0.2 click 1
        for _ in $(seq 30); do
            if [[ $(python3 "$UI_TREE" count "$CORVANE_TRACE_UI" --popup --class 'ItemComponent$') != 0 ]]; then
                # The toolkit ignores a release that comes too soon after the pop-up opened.
                sleep 0.3
                return
            fi
            sleep 0.1
        done
        xdotool key Escape
        sleep 0.3
    done
    fail "the menu $1 did not open"
}

# menu_items: "ENABLED TICKED TITLE" of the items of the open pop-ups, separators left out.
menu_items()
{
    python3 "$UI_TREE" list "$CORVANE_TRACE_UI" --popup --class 'ItemComponent$' --title .
}

# close_menus: Escape until no pop-up is left.
close_menus()
{
    for _ in 1 2 3; do
        [[ $(python3 "$UI_TREE" count "$CORVANE_TRACE_UI" --popup) == 0 ]] && return
        xdotool key Escape
        sleep 0.3
    done
    ui_gone --popup
}

# menu_command MENU ITEM [SUBITEM]: picks the item whose title matches the regex ITEM from the
# menu MENU (through the submenu ITEM when SUBITEM is given) and waits for the pop-up to close.
menu_command()
{
    open_menu "$1"
    ui_find --popup --class 'ItemComponent$' --title "$2"
    if [[ -n ${3:-} ]]; then
        # A submenu opens when the pointer rests on its item.
        xdotool mousemove $((UI_X + UI_W / 2)) $((UI_Y + UI_H / 2))
        ui_find --popup --class 'ItemComponent$' --title "$3"
        xdotool mousemove $((UI_X + 5)) $((UI_Y + UI_H / 2))
        sleep 0.3
    fi
    xdotool mousemove $((UI_X + UI_W / 2)) $((UI_Y + UI_H / 2)) click 1
    ui_gone --popup
}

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

# without_overlays: the viewer starts with the magnifier and the navigator hidden (call before
# start_app). The magnifier's picture follows the pointer and the navigator stays in its corner
# while the slide moves or turns under it: checks of the slide's own picture would see them.
without_overlays()
{
    mkdir -p "$(dirname "$SETTINGS")"
    printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' '<PROPERTIES>' \
        '  <VALUE name="ShowMagnifier" val="0"/>' '  <VALUE name="ThumbnailVisible" val="0"/>' \
        '</PROPERTIES>' >"$SETTINGS"
}

# expect_menu MENU EXPECTED: the items of MENU, as menu_items prints them, must be EXPECTED
# (one "ENABLED TICKED TITLE" line per item).
expect_menu()
{
    local actual
    open_menu "$1"
    actual=$(menu_items)
    close_menus
    [[ $actual == "$2" ]] || fail "menu $1:
$actual
expected:
$2"
}

# toolbar_items: "ENABLED TICKED LABEL" of the toolbar's buttons, left to right.
toolbar_items()
{
    python3 "$UI_TREE" list "$CORVANE_TRACE_UI" --window 0 --class ToolbarButton
}

# visible_image [NAME]: IX, IY, IW, IH: the part of the image visible on the screen of the
# document view named NAME (a regex; the first view without it). Waits for one.
visible_image()
{
    local out
    for _ in $(seq 300); do
        if out=$(python3 "$UI_TREE" image "$CORVANE_TRACE_UI" --name "${1:-}" 2>/dev/null); then
            read -r IX IY IW IH <<<"$out"
            return
        fi
        sleep 0.1
    done
    fail "no document view shows its image"
}

# pointer_over_view [DX DY]: moves the pointer to the middle of the visible image of the active
# document (offset by DX, DY) and waits until the status bar shows a readout there.
pointer_over_view()
{
    visible_image
    local px=$((IX + IW / 2 + ${1:-0})) py=$((IY + IH / 2 + ${2:-0}))
    for _ in $(seq 50); do
        xdotool mousemove $((px + 1)) $((py + 1)) sleep 0.05 mousemove "$px" "$py"
        sleep 0.2
        [[ $(python3 "$UI_TREE" text "$CORVANE_TRACE_UI" --class StatusBarComp) == X:* ]] && return
    done
    fail "no readout in the status bar at ($px, $py)"
}

# wait_status GLOB [DX DY]: moves the pointer over the view (see pointer_over_view) until the
# status bar's fields (joined by " | ") match GLOB.
wait_status()
{
    local text
    for _ in $(seq 30); do
        pointer_over_view "${2:-0}" "${3:-0}"
        text=$(python3 "$UI_TREE" text "$CORVANE_TRACE_UI" --class StatusBarComp)
        # shellcheck disable=SC2053
        [[ $text == $1 ]] && return
        sleep 0.2
    done
    fail "the status bar shows '$text', expected $1"
}

# key_to WINDOW KEYS...: activates WINDOW (waiting at most 5 s: a window manager may refuse)
# and types KEYS into whatever has the focus then.
key_to()
{
    local target=$1
    shift
    timeout 5 xdotool windowactivate --sync "$target" >/dev/null 2>&1 || true
    xdotool key "$@"
}

# choose_file TITLE PATH: in the toolkit's file dialog titled TITLE, types PATH into its file
# box and opens it.
choose_file()
{
    local box
    box=$(wait_for_window "^$1\$")
    ui_find --class '^juce::FileChooserDialogBox$' --name "^$1\$"
    local area="$UI_X,$UI_Y,$UI_W,$UI_H"
    ui_click --class '^juce::TextEditor$' --within "$area"
    sleep 0.2
    xdotool key ctrl+a
    xdotool type --delay 5 "$2"
    # Return takes the dialog to the file's folder and selects it; "Open" takes it.
    xdotool key Return
    sleep 0.5
    ui_click --class TextButton --name '^Open$' --within "$area"
    for _ in $(seq 100); do
        [[ $(find_windows "^$1\$") != "$box" ]] && return
        sleep 0.1
    done
    fail "the dialog $1 did not close"
}

# start_showing NAME [ARGS]: starts the viewer with ARGS and waits until it shows the one
# document NAME with the splash gone; sets window and X, Y, WIDTH, HEIGHT.
start_showing()
{
    local name=$1
    shift
    start_app "$@"
    window=$(wait_window)
    wait_trace "documents 1 current $name"
    wait_splash_gone
    window_geometry "$window"
}

# answer_unsaved BUTTON: waits for the "Unsaved Annotations" question and answers it; after
# "Yes" or "No" the document must close.
answer_unsaved()
{
    wait_for_window '^Unsaved Annotations$' >/dev/null
    ui_click --class TextButton --title "^$1\$"
    [[ $1 == Cancel ]] || wait_trace "documents 0 current -"
}

# closed_as_saved WHAT: the tab of annotated_case's slide closed without a question, its file is
# as it was, and the viewer quits.
closed_as_saved()
{
    wait_trace "documents 0 current -"
    [[ -z $(find_windows '^Unsaved Annotations$') ]] || fail "$1, yet asked"
    [[ $(md5sum <"$SCRATCH/case.xml") == "$saved" ]] || fail "$1, yet the file changed"
    stop_app "$APP_PID"
}

# dismiss_box TITLE: waits for a message box titled TITLE and closes it with Return. The key is
# pressed again while the box stays: the window manager may still be moving focus to a window
# that was mapped just before the box, and the key then goes there.
dismiss_box()
{
    local box
    box=$(wait_for_window "^$1\$")
    for _ in $(seq 5); do
        key_to "$box" Return
        for _ in $(seq 20); do
            box=$(find_windows "^$1\$" | head -n 1)
            [[ -z $box ]] && return
            sleep 0.1
        done
    done
    fail "the box $1 did not close"
}

# close_window WID: what the close button of the window manager's title bar does: asks the
# window manager (EWMH _NET_CLOSE_WINDOW) to close the window, which sends it WM_DELETE_WINDOW.
close_window()
{
    python3 - "$1" <<'PY' || fail "could not ask the window manager to close $1"
import ctypes, ctypes.util, sys

x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XFlush.argtypes = x.XCloseDisplay.argtypes = [ctypes.c_void_p]

class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]

class Event(ctypes.Union):
    _fields_ = [("message", ClientMessage), ("pad", ctypes.c_long * 24)]

display = x.XOpenDisplay(None)
assert display, "no display"
root = x.XDefaultRootWindow(display)
event = Event()
event.message.type = 33  # ClientMessage
event.message.window = int(sys.argv[1])
event.message.message_type = x.XInternAtom(display, b"_NET_CLOSE_WINDOW", 0)
event.message.format = 32
event.message.data[0] = 0  # time
event.message.data[1] = 2  # source: a pager or the user's own tool
mask = (1 << 19) | (1 << 20)  # SubstructureNotify | SubstructureRedirect
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                         ctypes.c_void_p]
assert x.XSendEvent(display, root, 0, mask, ctypes.byref(event))
x.XFlush(display)
x.XCloseDisplay(display)
PY
}

# annotated_case [LAYER_NAME [REGION_TEXT [SELECTED]]]: $SCRATCH/case.svs, a link to the slide,
# with an annotation file beside it holding one green rectangle (slide pixels 500,600 to
# 1500,2000); sets `slide` to it and `saved` to the file's checksum.
annotated_case()
{
    slide=$SCRATCH/case.svs
    ln -sf "$SLIDE" "$slide"
    cat >"$SCRATCH/case.xml" <<XML
<Annotations MicronsPerPixel="0.4990">
  <Annotation LineColor="65280" Id="1" Name="${1:-}" Visible="1" Selected="0">
    <Regions>
      <Region Id="1" Type="1" Selected="${3:-0}" Zoom="1" Text="${2:-}" NegativeROA="0" Analyze="0">
        <Vertices>
          <Vertex X="500" Y="600"/>
          <Vertex X="1500" Y="600"/>
          <Vertex X="1500" Y="2000"/>
          <Vertex X="500" Y="2000"/>
        </Vertices>
      </Region>
    </Regions>
  </Annotation>
</Annotations>
XML
    saved=$(md5sum <"$SCRATCH/case.xml")
}
