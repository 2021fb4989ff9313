#!/usr/bin/env bash
# A first start shows the main window (azure background, file-label strip under the toolbar)
# and the 228 x 59 splash; the splash goes away by itself after its four seconds.
source "$(dirname "$0")/lib.sh"

start_app
window=$(wait_window)
splash=$(wait_for_window "$SPLASH_TITLE")
window_geometry "$splash"
[[ $WIDTH == 228 && $HEIGHT == 59 ]] || fail "splash is ${WIDTH}x$HEIGHT, expected 228x59"

window_geometry "$window"
(( WIDTH >= 576 && HEIGHT >= 400 )) || fail "main window is only ${WIDTH}x$HEIGHT"
sleep 1 # let the first paint settle
shot=$(screenshot startup)
python3 "$GUI_DIR/pixels.py" "$shot" "$X" "$Y" "$WIDTH" "$HEIGHT"

# The splash deletes itself; allow generous slack on a loaded machine.
for _ in $(seq 40); do
    [[ -z $(find_windows "$SPLASH_TITLE") ]] && break
    sleep 0.5
done
[[ -z $(find_windows "$SPLASH_TITLE") ]] || fail "splash still shown 24 s after start"
[[ $(count_windows) == 1 ]] || fail "expected one main window"

stop_app "$APP_PID"
echo "startup window: ok ($shot)"
