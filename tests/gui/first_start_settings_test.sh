#!/usr/bin/env bash
# A first start without settings writes the defaults on SIGTERM; SIGINT also quits cleanly
# and keeps them; a hand-edited, odd value does not stop the viewer; a hidden filmstrip stays
# hidden and gives its room to the document area.
source "$(dirname "$0")/lib.sh"

[[ ! -e $SETTINGS ]] || fail "scratch home already has settings"
start_app
wait_window >/dev/null
[[ ! -e $SETTINGS ]] || fail "settings written before anything changed"
stop_app "$APP_PID" TERM

[[ -f $SETTINGS ]] || fail "no $SETTINGS after quitting"
expect_setting ThumbnailVisible 1
expect_setting FilmstripVisible 1
expect_setting JPEGQuality 50
expect_setting LastExportFormat 1
expect_setting ServerURL localhost/server
expect_setting LastFolderPath "$HOME/Documents"
expect_setting LastSaveFolderPath "$HOME/Documents"
expect_setting MRU1 ""
[[ ! -e $HOME/.config/Velaxis/instance.sock ]] || fail "hand-over socket left behind"

start_app
wait_window >/dev/null
stop_app "$APP_PID" INT
expect_setting JPEGQuality 50
expect_setting FilmstripVisible 1

# Odd values read as the toolkit converts them and are written back the same way.
sed -i 's/name="JPEGQuality" val="50"/name="JPEGQuality" val="best"/' "$SETTINGS"
start_app
wait_window >/dev/null
stop_app "$APP_PID"
expect_setting JPEGQuality 0

sed -i 's/name="FilmstripVisible" val="1"/name="FilmstripVisible" val="0"/' "$SETTINGS"
start_app
window=$(wait_window)
sleep 1
window_geometry "$window"
shot=$(screenshot filmstrip_hidden)
python3 "$GUI_DIR/pixels.py" "$shot" "$X" "$Y" "$WIDTH" "$HEIGHT" --filmstrip-hidden
stop_app "$APP_PID"
expect_setting FilmstripVisible 0
echo "first start settings: ok"
