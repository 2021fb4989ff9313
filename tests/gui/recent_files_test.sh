#!/usr/bin/env bash
# Names on the command line that open become recent files (resolved against the launch folder),
# those that do not are left out, entries survive a restart, and a sixth file drops the oldest.
source "$(dirname "$0")/lib.sh"

use_slide CMU-1-Small-Region.svs
slides=$SCRATCH/slides
mkdir -p "$slides"
# Links to one real slide: each name is a file of its own to the viewer.
for name in a.svs "with blank.tif" c.tiff d.svs e.svs f.svs; do
    ln -s "$SLIDE" "$slides/$name"
done

cd "$slides"
start_app a.svs "with blank.tif" missing.svs
window=$(wait_window)
wait_for_window '^Error opening file$' >/dev/null
sleep 1
window_geometry "$window"
shot=$(screenshot recent_files)
python3 "$GUI_DIR/pixels.py" "$shot" "$X" "$Y" "$WIDTH" "$HEIGHT" --label-text
stop_app "$APP_PID"
expect_setting MRU1 "$slides/a.svs"
expect_setting MRU2 "$slides/with blank.tif"
expect_setting MRU3 ""
grep -q "missing.svs" "$SCRATCH/app.log" || fail "no diagnostic for the missing file"

# A restart without names keeps the list as it was.
cd /
start_app
wait_window >/dev/null
stop_app "$APP_PID"
expect_setting MRU1 "$slides/a.svs"
expect_setting MRU2 "$slides/with blank.tif"

# Opening a listed file again keeps its place; filling to six drops the oldest.
start_app "$slides/a.svs" "$slides/c.tiff" "$slides/d.svs" "$slides/e.svs" "$slides/f.svs"
wait_window >/dev/null
stop_app "$APP_PID"
expect_setting MRU1 "$slides/with blank.tif"
expect_setting MRU2 "$slides/c.tiff"
expect_setting MRU5 "$slides/f.svs"
echo "recent files: ok"
