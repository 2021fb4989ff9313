#!/usr/bin/env bash
# The two dialogs. "File Properties" of a real Aperio slide lists its facts (file, "20X", the
# level rows) and has "Label" and "Macro" tabs showing the pictures fitted into 360 pixels; Escape
# closes it. "Viewer Preferences" stores nothing when left by Escape, "Cancel" or the close
# button (the settings file stays byte for byte); "OK" stores both toggles at once, and a slide
# opened afterwards takes them (smoothing off).
source "$(dirname "$0")/lib.sh"

use_slide CMU-1-Small-Region.svs
trace_documents
trace_ui
# Numbers in the properties follow the user's locale; the test reads them plain.
export LC_ALL=C.UTF-8

# A first session leaves a settings file.
ensure_window_manager
start_app
wait_window >/dev/null
stop_app "$APP_PID"
[[ -f $SETTINGS ]] || fail "no settings file after the first session"

start_app "$SLIDE"
window=$(wait_window)
wait_trace "documents 1 current CMU-1-Small-Region.svs"
wait_splash_gone

# ---- File Properties ----
menu_command File '^File Properties$'
dialog=$(wait_for_window '^File Properties$')
rows=$(ui_text --class '^PropertiesTableComponent$')
for row in "File Name=$SLIDE" "Image Format=24 bit RGB" "Compression=JPEG-RGB" \
    "Image Width=2220 pixels" "Image Height=2967 pixels" "Tile Width=240 pixels" \
    "Tile Height=240 pixels" \
    "Magnification=20X" "Layer 1=2220 x 2967 pixels" "Thumbnail=574 x 768 pixels"; do
    grep -qxF "$row" <<<"$rows" || fail "no row '$row' in:
$rows"
done
grep -q '^Description=Aperio Image Library' <<<"$rows" || fail "no description row"
tabs=$(python3 "$UI_TREE" list "$CORVANE_TRACE_UI" --class TabBarButton --title '^(Properties|Label|Macro)$' \
    --left-to-right |
    cut -d' ' -f3-)
[[ $tabs == $'Properties\nLabel\nMacro' ]] || fail "tabs: $tabs"

# check_picture TAB W H: the tab shows a picture of W x H pixels, centred, not blank.
check_picture()
{
    ui_click --class TabBarButton --title "^$1\$"
    ui_find --class '^ImageLabel$'
    local page=($UI_X $UI_Y $UI_W $UI_H)
    sleep 0.5
    local shot
    shot=$(screenshot "dialog_$1")
    python3 - "$shot" "${page[@]}" "$2" "$3" <<'PY' || fail "the $1 tab does not show its picture"
import subprocess, sys
shot = sys.argv[1]
x, y, w, h, pw, ph = map(int, sys.argv[2:8])
raw = subprocess.run(["convert", shot, "-crop", f"{w}x{h}+{x}+{y}", "-depth", "8", "rgb:-"],
                     check=True, capture_output=True).stdout
white = bytes([255, 255, 255])
inked = [(i % w, i // w) for i in range(w * h) if raw[i * 3:i * 3 + 3] != white]
assert inked, "the page is blank"
left, right = min(p[0] for p in inked), max(p[0] for p in inked) + 1
top, bottom = min(p[1] for p in inked), max(p[1] for p in inked) + 1
print(f"picture {right - left} x {bottom - top} at ({left}, {top}) in a {w} x {h} page")
# The picture's own white edges may hide a row or two of its box.
assert abs((right - left) - pw) <= 3 and abs((bottom - top) - ph) <= 3
assert abs(left - (w - pw) // 2) <= 3 and abs(top - (h - ph) // 2) <= 3
PY
}
check_picture Label 300 360
check_picture Macro 360 121
key_to "$dialog" Escape
ui_gone --class '^PropertiesTableComponent$'

# ---- Viewer Preferences ----
before=$(md5sum <"$SETTINGS")
# leave_preferences HOW: opens the dialog, unticks "Show Magnifier" and leaves by HOW.
leave_preferences()
{
    menu_command View '^View Preferences\.\.\.$'
    local box
    box=$(wait_for_window '^Viewer Preferences$')
    ui_find --class ToggleButton --title '^Show Magnifier$'
    [[ $UI_TICKED == 1 ]] || fail "Show Magnifier is not ticked at first"
    ui_click --class ToggleButton --title '^Show Magnifier$'
    for _ in $(seq 50); do
        ui_find --class ToggleButton --title '^Show Magnifier$'
        [[ $UI_TICKED == 0 ]] && break
        sleep 0.1
    done
    # Escape goes to the dialog once a click in its empty middle has given it the focus; a
    # window manager still busy with the focus may let it go to the main window (which ignores
    # it while the dialog is up), so it is pressed again, as a person would.
    ui_find --class '^ViewPrefsDlg$'
    local middle_x=$((UI_X + UI_W / 2)) middle_y=$((UI_Y + UI_H / 2 + 10)) key
    case $1 in
    escape) key=Escape ;;
    close) close_window "$box" ;;
    cancel) ui_click --class TextButton --title '^Cancel$' ;;
    esac
    for _ in 1 2 3; do
        [[ -z ${key:-} ]] && break
        xdotool mousemove "$middle_x" "$middle_y" click 1 sleep 0.3
        key_to "$box" "$key"
        sleep 1
        [[ -z $(find_windows '^Viewer Preferences$') ]] && break
    done
    ui_gone --class ToggleButton --title '^Show Magnifier$'
}
for how in escape cancel close; do
    leave_preferences "$how"
    sleep 0.5
    [[ $(md5sum <"$SETTINGS") == "$before" ]] || fail "leaving by $how changed the settings file"
done

menu_command View '^View Preferences\.\.\.$'
wait_for_window '^Viewer Preferences$' >/dev/null
ui_click --class ToggleButton --title '^Show Magnifier$'
ui_click --class ToggleButton --title '^Smooth Magnified Pixels$'
sleep 0.3
ui_click --class TextButton --title '^OK$'
ui_gone --class ToggleButton --title '^Show Magnifier$'
expect_setting ShowMagnifier 0
expect_setting SmoothZoom 0

# The open slide keeps its smoothing; one opened now starts without.
expect_menu_item() { open_menu View; local items; items=$(menu_items); close_menus; grep -qxF "$1" <<<"$items" || fail "$2: $items"; }
expect_menu_item "1 1 Smooth magnified pixels" "the open slide changed"
second=$SCRATCH/second.svs
ln -s "$SLIDE" "$second"
"$CORVANE" "$second" >>"$SCRATCH/app.log" 2>&1 || fail "hand-over launch failed"
wait_trace "documents 2 current second.svs"
expect_menu_item "1 0 Smooth magnified pixels" "a new slide did not take the preference"
stop_app "$APP_PID"
echo "dialogs: ok"
