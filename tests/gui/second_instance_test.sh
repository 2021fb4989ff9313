#!/usr/bin/env bash
# A second launch hands its file names to the running viewer and ends: no second window, the
# file lands in the first instance's recent files. A viewer that was killed leaves a socket
# behind that the next start replaces.
source "$(dirname "$0")/lib.sh"

use_slide CMU-1-Small-Region.svs
slides=$SCRATCH/slides
mkdir -p "$slides"
# Only a file that opens becomes a recent file: a link to a real slide.
ln -s "$SLIDE" "$slides/second launch.svs"

start_app
first=$APP_PID
wait_window >/dev/null

cd "$slides"
timeout 60 "$CORVANE" "second launch.svs" >>"$SCRATCH/app.log" 2>&1 ||
    fail "second launch did not end cleanly (status $?)"
cd /
# Give the first instance time to open the name; it must not grow a second window meanwhile.
for _ in $(seq 20); do
    [[ $(count_windows) == 1 ]] || fail "a second main window appeared"
    sleep 0.1
done
kill -0 "$first" 2>/dev/null || fail "first instance is gone"
stop_app "$first"
expect_setting MRU1 "$slides/second launch.svs"

# A crash leaves the socket; the next start must still come up and serve.
start_app
wait_window >/dev/null
kill -KILL "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
[[ -S $HOME/.config/Velaxis/instance.sock ]] || fail "expected the killed viewer's socket"
start_app
restarted=$APP_PID
wait_window >/dev/null
timeout 60 "$CORVANE" >>"$SCRATCH/app.log" 2>&1 || fail "hand-over after a crash failed"
[[ $(count_windows) == 1 ]] || fail "a second main window appeared after the crash"
stop_app "$restarted"
echo "second instance: ok"
