#!/usr/bin/env bash
# The slide-reading acceptance figures in one run, against references measured in the same run:
#   loadTile on one thread / bare libjpeg-turbo on the same assembled tile bytes   (>= 0.85)
#   loadTile on one thread / OpenSlide read_region of the same tile areas          (>= 4)
#   loadTile on two threads / on one thread                                        (>= 1.8)
#   OpenSlide's open time / ours (header and first directory)                      (> 1)
# Each figure is the median over RUNS runs of `corvane-slide bench` (itself the median of five
# rotating rounds) and of bench/slide_openslide.py, run alternately. CPU time per tile is shown
# beside every wall-clock ratio: on a shared machine the wall-clock thread speedup is bounded by
# the cores other processes leave free (thread_cores_obtained: CPU seconds per wall second of the
# two-thread phase), CPU time per tile is not.
#
# Builds nothing. Usage: bench/slide_bench.sh BUILD_DIR SLIDE [RUNS=5] [TILES=1000]
# Prints one JSON object; exits 1 when a run fails, 3 when a target is missed.
set -euo pipefail
if [[ $# -lt 2 ]]; then
  echo "usage: $0 BUILD_DIR SLIDE [RUNS] [TILES]" >&2
  exit 2
fi
build=$1
slide=$2
runs=${3:-5}
tiles=${4:-1000}
here=$(cd "$(dirname "$0")" && pwd)
tool=$build/bin/corvane-slide
[[ -x $tool ]] || { echo "no $tool: build the corvane-slide target first" >&2; exit 2; }
[[ -f $slide ]] || { echo "no slide $slide" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for run in $(seq "$runs"); do
  "$tool" bench "$slide" --level 0 --threads 2 --tiles "$tiles" >"$work/corvane-$run.json"
  python3 "$here/slide_openslide.py" "$slide" --level 0 --tiles "$tiles" >"$work/openslide-$run.json"
done

python3 - "$work" "$runs" "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)" <<'PY'
import json, statistics, sys

work, runs, cores, load = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
ours = [json.load(open("%s/corvane-%d.json" % (work, r))) for r in range(1, runs + 1)]
ref = [json.load(open("%s/openslide-%d.json" % (work, r))) for r in range(1, runs + 1)]

def median(values):
    return statistics.median(values)

def per_run(f):
    return median([f(o, s) for o, s in zip(ours, ref)])

figures = {
    "ratio_to_bare": per_run(lambda o, s: o["single_thread_tiles_per_second"] / o["bare_tiles_per_second"]),
    "ratio_to_bare_cpu": per_run(lambda o, s: o["bare_cpu_us_per_tile"] / o["single_thread_cpu_us_per_tile"]),
    "ratio_to_bare_offset_rows": per_run(
        lambda o, s: o["single_thread_tiles_per_second"] / o["bare_offset_rows_tiles_per_second"]),
    "ratio_to_bare_offset_rows_cpu": per_run(
        lambda o, s: o["bare_offset_rows_cpu_us_per_tile"] / o["single_thread_cpu_us_per_tile"]),
    "ratio_to_openslide": per_run(lambda o, s: o["single_thread_tiles_per_second"] / s["tiles_per_second"]),
    "ratio_to_openslide_cpu": per_run(lambda o, s: s["cpu_us_per_tile"] / o["single_thread_cpu_us_per_tile"]),
    "thread_speedup": per_run(lambda o, s: o["tiles_per_second"] / o["single_thread_tiles_per_second"]),
    "thread_cpu_per_tile_ratio": per_run(lambda o, s: o["cpu_per_tile_ratio"]),
    # What the two threads got from the machine (below 2: other processes held a core).
    "thread_cores_obtained": per_run(lambda o, s: o["cores_obtained"]),
    "open_ratio_openslide_to_ours": per_run(lambda o, s: s["open_ms"] / o["open_ms"]),
}
targets = {
    "ratio_to_bare": 0.85,
    "ratio_to_openslide": 4.0,
    "thread_speedup": 1.8,
    "open_ratio_openslide_to_ours": 1.0,
}
result = {
    "slide": ours[0]["file"],
    "runs": runs,
    "tiles": ours[0]["tiles"],
    "cores": cores,
    "load_average_after": load,
    "ratios": {k: round(v, 3) for k, v in figures.items()},
    "targets": {k: {"at_least": t, "met": figures[k] >= t} for k, t in targets.items()},
    "medians": {
        "ours_single_thread_tiles_per_second": round(median([o["single_thread_tiles_per_second"] for o in ours]), 1),
        "ours_two_threads_tiles_per_second": round(median([o["tiles_per_second"] for o in ours]), 1),
        "ours_single_thread_cpu_us_per_tile": round(median([o["single_thread_cpu_us_per_tile"] for o in ours]), 1),
        "ours_two_threads_cpu_us_per_tile": round(median([o["cpu_us_per_tile"] for o in ours]), 1),
        "bare_tiles_per_second": round(median([o["bare_tiles_per_second"] for o in ours]), 1),
        "bare_cpu_us_per_tile": round(median([o["bare_cpu_us_per_tile"] for o in ours]), 1),
        "bare_offset_rows_tiles_per_second": round(median([o["bare_offset_rows_tiles_per_second"] for o in ours]), 1),
        "openslide_tiles_per_second": round(median([s["tiles_per_second"] for s in ref]), 1),
        "openslide_cpu_us_per_tile": round(median([s["cpu_us_per_tile"] for s in ref]), 1),
        "ours_open_ms": round(median([o["open_ms"] for o in ours]), 4),
        "openslide_open_ms": round(median([s["open_ms"] for s in ref]), 4),
    },
}
print(json.dumps(result, indent=2))
sys.exit(0 if all(v["met"] for v in result["targets"].values()) else 3)
PY
