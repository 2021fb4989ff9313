#!/usr/bin/env bash
# Runs view_bench on SLIDE under its own Xvfb and OpenSlide on the same full-resolution screen
# (open plus read_region of 1920 x 1080 at the centre of level 0), then prints the ratios.
#   bench/view_bench.sh SLIDE [--runs N]
# VIEW_BENCH names the program (default build/bin/view_bench); HOME points at a scratch folder so
# the viewer's per-image settings never touch the real home.
set -euo pipefail
[[ $# -ge 1 ]] || { echo "usage: $0 SLIDE [--runs N]" >&2; exit 2; }
slide=$1
shift
runs=10
[[ ${1:-} == --runs && -n ${2:-} ]] && runs=$2
here=$(cd "$(dirname "$0")" && pwd)
program=${VIEW_BENCH:-$here/../build/bin/view_bench}
[[ -x $program ]] || { echo "no view_bench at $program (set VIEW_BENCH)" >&2; exit 1; }
[[ -r $slide ]] || { echo "cannot read $slide" >&2; exit 1; }

view_json=$("$here/with_xvfb.sh" "$program" "$slide" --runs "$runs")
openslide_json=$(/usr/bin/python3 "$here/view_bench.py" "$slide" --rounds "$runs")

echo "$view_json"
echo "$openslide_json"
/usr/bin/python3 - "$view_json" "$openslide_json" <<'PY'
import json, sys
view, ref = json.loads(sys.argv[1]), json.loads(sys.argv[2])
both = ref["openslide_open_read_ms"]
print(json.dumps({
    # Corvane open to complete first (fitted) view against OpenSlide open + one level-0 screen.
    "first_view_vs_openslide_open_read": round(view["first_complete_view_ms"] / both, 3),
    # Corvane zoom to a complete full-resolution screen against the same OpenSlide work.
    "zoom_full_res_vs_openslide_open_read": round(view["zoom_full_res_complete_ms"] / both, 3),
    "zoom_full_res_vs_openslide_read_region": round(
        view["zoom_full_res_complete_ms"] / ref["openslide_read_region_ms"], 3),
}))
PY
