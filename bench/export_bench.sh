#!/usr/bin/env bash
# The export's speed and memory against libvips in the same run: a region of level 0 written as
# an LZW TIFF and as a JPEG at quality 90, by `corvane-slide export` and by `vips crop` (which
# reads the slide through OpenSlide). Runs alternate ours and vips; the figures are medians of
# the wall-clock ratios (target at most 0.7 each) with the worst run beside them, our peak
# resident memory (target under 150 MB) and the cores our export kept busy (CPU seconds per wall
# second, out of the machine's).
#
# vips takes the slide as RGBA from OpenSlide: its TIFF has four samples (its JPEG drops alpha).
#
# Builds nothing. Usage: bench/export_bench.sh BUILD_DIR SLIDE [RUNS=5] [X=8192 Y=8192 SIZE=8192]
# Prints one JSON object; exits 1 when a run fails, 3 when a target is missed.
set -euo pipefail
if [[ $# -lt 2 ]]; then
  echo "usage: $0 BUILD_DIR SLIDE [RUNS] [X Y SIZE]" >&2
  exit 2
fi
build=$1
slide=$2
runs=${3:-5}
x=${4:-8192}
y=${5:-8192}
size=${6:-8192}
tool=$build/bin/corvane-slide
[[ -x $tool ]] || { echo "no $tool: build the corvane-slide target first" >&2; exit 2; }
[[ -f $slide ]] || { echo "no slide $slide (see ../shared/scripts/make-bench-slides.sh)" >&2; exit 2; }
command -v vips >/dev/null || { echo "no vips (libvips-tools)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# measure NAME COMMAND...: appends "NAME wall user sys maxrss_kb" to the results.
measure()
{
  local name=$1
  shift
  /usr/bin/time -f "$name %e %U %S %M" -a -o "$work/results" "$@" >/dev/null
  rm -f "$work"/out.*
}

for _ in $(seq "$runs"); do
  measure ours_lzw "$tool" export "$slide" --level 0 --x "$x" --y "$y" --width "$size" \
    --height "$size" --format tiff-lzw -o "$work/out.tif"
  measure vips_lzw vips crop "$slide" "$work/out.tif[compression=lzw]" "$x" "$y" "$size" "$size"
  measure ours_jpeg "$tool" export "$slide" --level 0 --x "$x" --y "$y" --width "$size" \
    --height "$size" --format jpeg --quality 90 -o "$work/out.jpg"
  measure vips_jpeg vips crop "$slide" "$work/out.jpg[Q=90]" "$x" "$y" "$size" "$size"
done

/usr/bin/python3 - "$work/results" "$runs" "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)" \
  "$size" <<'PY'
import json, statistics, sys

path, runs, cores, load, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], int(sys.argv[5])
rows = {}
for line in open(path):
    parts = line.split()
    if len(parts) != 5:
        continue
    name, wall, user, system, rss = parts[0], *map(float, parts[1:])
    rows.setdefault(name, []).append({"wall": wall, "cpu": user + system, "rss_mb": rss / 1024})

report = {"region": "%d x %d of level 0" % (size, size), "runs": runs, "cores": cores,
          "load_average": load}
missed = []
for kind in ("lzw", "jpeg"):
    ours, vips = rows["ours_" + kind], rows["vips_" + kind]
    ratios = [o["wall"] / v["wall"] for o, v in zip(ours, vips)]
    figures = {
        "ours_wall_s": statistics.median(r["wall"] for r in ours),
        "vips_wall_s": statistics.median(r["wall"] for r in vips),
        "wall_ratio": statistics.median(ratios),
        "wall_ratio_worst": max(ratios),
        "ours_cores_busy": statistics.median(r["cpu"] / r["wall"] for r in ours),
        "ours_peak_rss_mb": max(r["rss_mb"] for r in ours),
        "vips_peak_rss_mb": max(r["rss_mb"] for r in vips),
    }
    report[kind] = {k: round(v, 3) for k, v in figures.items()}
    if figures["wall_ratio"] > 0.7:
        missed.append(kind + " wall ratio")
    if figures["ours_peak_rss_mb"] >= 150:
        missed.append(kind + " memory")
report["missed"] = missed
print(json.dumps(report, indent=2))
sys.exit(3 if missed else 0)
PY
