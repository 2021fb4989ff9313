#!/usr/bin/env bash
# Under a window manager the main window starts maximised with the native title bar, the
# layout holds at that size, and closing the window through the window manager quits cleanly.
source "$(dirname "$0")/lib.sh"

ensure_window_manager
start_app
window=$(wait_window)
state=
for _ in $(seq 100); do
    state=$(xprop -id "$window" _NET_WM_STATE 2>/dev/null || true)
    [[ $state == *_NET_WM_STATE_MAXIMIZED_VERT* && $state == *_NET_WM_STATE_MAXIMIZED_HORZ* ]] && break
    sleep 0.1
done
[[ $state == *_NET_WM_STATE_MAXIMIZED_VERT* && $state == *_NET_WM_STATE_MAXIMIZED_HORZ* ]] ||
    fail "window not maximised: $state"

sleep 1
window_geometry "$window"
eval "$(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print "SCREEN_W=" d[1] "; SCREEN_H=" d[2] }')"
(( WIDTH > SCREEN_W * 9 / 10 && HEIGHT > SCREEN_H * 8 / 10 )) ||
    fail "maximised window is only ${WIDTH}x$HEIGHT on a ${SCREEN_W}x$SCREEN_H screen"
# On a loaded machine the layout may follow the new size a moment after the window state, and
# the window manager may still change its frame (and so the window's size) after maximising.
for i in $(seq 20); do
    window_geometry "$window"
    shot=$(screenshot "maximised-$i")
    python3 "$GUI_DIR/pixels.py" "$shot" "$X" "$Y" "$WIDTH" "$HEIGHT" >/dev/null 2>&1 && break
    sleep 0.25
done
python3 "$GUI_DIR/pixels.py" "$shot" "$X" "$Y" "$WIDTH" "$HEIGHT"

# Only an own window manager is known to close on Alt+F4; someone else's may not.
if [[ -n $WM_PID ]]; then
    xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
    xdotool key --clearmodifiers alt+F4
    for _ in $(seq 300); do
        kill -0 "$APP_PID" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$APP_PID" 2>/dev/null && fail "closing the window did not quit the viewer"
    status=0
    wait "$APP_PID" || status=$?
    [[ $status -eq 0 ]] || fail "viewer exited with status $status after its window closed"
    expect_setting JPEGQuality 50
else
    stop_app "$APP_PID"
fi
echo "maximised start: ok ($shot)"
