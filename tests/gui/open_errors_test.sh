#!/usr/bin/env bash
# A file that cannot be shown says why: the "Error opening file" box names the file and gives
# the reason on its second line (the log carries the same line). A missing file, a text file
# named ".svs" and a slide in a compression no decoder knows are refused and never become
# recent files; a slide whose every visible tile fails to decode opens, shows its tiles as
# missing and tells the user once. The user's LANG names a locale this machine does not have,
# which must not matter.
source "$(dirname "$0")/lib.sh"
export LANG=zz_ZZ.UTF-8
unset LC_ALL

use_slide unreadable.svs
unreadable=$SLIDE
use_slide unopenable.tiff
unopenable=$SLIDE
slides=$SCRATCH/slides
mkdir -p "$slides"
echo "not a slide" >"$slides/text.svs"

# expect_logged WHAT: the viewer's log holds the line.
expect_logged()
{
    for _ in $(seq 100); do
        grep -qF "$1" "$SCRATCH/app.log" && return
        sleep 0.1
    done
    fail "the log does not say: $1; it holds: $(cat "$SCRATCH/app.log")"
}

start_app "$slides/missing.svs" "$slides/text.svs" "$unopenable"
window=$(wait_window)
wait_for_window '^Error opening file$' >/dev/null
expect_logged "cannot open $slides/missing.svs: no such file"
expect_logged "cannot open $slides/text.svs: not a TIFF file"
expect_logged "cannot open $unopenable: Tiles with compression 52479 cannot be decoded"
stop_app "$APP_PID"
for n in 1 2 3; do
    expect_setting "MRU$n" ""
done

# The damaged slide opens (its tiles are drawn as missing) and the user hears of it once.
: >"$SCRATCH/app.log"
start_app "$unreadable"
window=$(wait_window)
wait_for_window '^Error opening file$' >/dev/null
expect_logged "cannot open $unreadable: No tile of the view could be decoded (tile 0,0 of level 0"
sleep 2
(($(grep -c "No tile of the view" "$SCRATCH/app.log") == 1)) ||
    fail "the failed view was reported more than once: $(cat "$SCRATCH/app.log")"
stop_app "$APP_PID"
expect_setting MRU1 "$unreadable"
echo "open errors: ok"
