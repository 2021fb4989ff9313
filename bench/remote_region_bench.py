#!/usr/bin/env python3
"""A 1920 x 1080 region of level 0 read over HTTP: corvane-slide against GDAL's /vsicurl/.

Usage: bench/remote_region_bench.py BUILD_DIR SLIDE [--runs N] [--delay-ms MS]

Serves SLIDE's folder twice in the same run: with Debian's nginx (no added delay) and with the
test fault server adding MS milliseconds (default 20) to every answer. For each server it runs
`corvane-slide region URL` and `gdal_translate -srcwin ... /vsicurl/URL` alternately, N times
each (default 7), on the region at the centre of level 0, and counts the requests each run made
on the server. Both programs start fresh every run, so neither has anything cached. The URL's
region is also checked to be byte-identical to the local file's.

Prints one JSON object: median and worst seconds, requests, and our time / GDAL's time.
Exits 1 when a run fails.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "net"))
import servers  # noqa: E402


def level0_size(tool, slide):
    info = json.loads(subprocess.run([tool, "info", slide], check=True,
                                     capture_output=True).stdout)
    level = info["images"][0]["levels"][0]
    return level["width"], level["height"]


def timed(command):
    start = time.perf_counter()
    result = subprocess.run(command, capture_output=True)
    seconds = time.perf_counter() - start
    if result.returncode != 0:
        raise RuntimeError("%s failed: %s" % (command[0], result.stderr.decode(errors="replace")))
    return seconds


def measure(tool, url, region, out, runs, count_requests):
    x, y, w, h = region
    ours = ["region", url, "--chain-level", "0", "--x", str(x), "--y", str(y),
            "--width", str(w), "--height", str(h), "-o", out + ".ppm"]
    gdal = ["gdal_translate", "-q", "-srcwin", str(x), str(y), str(w), str(h),
            "/vsicurl/" + url, out + ".tif"]
    figures = {"corvane_s": [], "gdal_s": [], "corvane_requests": [], "gdal_requests": []}
    for _ in range(runs):
        for name, command in (("corvane", [tool, *ours]), ("gdal", gdal)):
            before = count_requests()
            figures[name + "_s"].append(timed(command))
            figures[name + "_requests"].append(count_requests() - before)
    return figures


def summary(figures):
    ours, gdal = figures["corvane_s"], figures["gdal_s"]
    return {
        "corvane_median_s": round(statistics.median(ours), 4),
        "corvane_worst_s": round(max(ours), 4),
        "gdal_median_s": round(statistics.median(gdal), 4),
        "gdal_worst_s": round(max(gdal), 4),
        "time_ratio_corvane_to_gdal": round(statistics.median(ours) / statistics.median(gdal), 3),
        "corvane_requests": statistics.median(figures["corvane_requests"]),
        "gdal_requests": statistics.median(figures["gdal_requests"]),
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("slide")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--delay-ms", type=int, default=20)
    args = parser.parse_args()
    tool = os.path.join(args.build, "bin", "corvane-slide")
    if shutil.which("gdal_translate") is None:
        print("needs gdal_translate (Debian gdal-bin)", file=sys.stderr)
        return 2
    folder, name = os.path.split(os.path.abspath(args.slide))
    width, height = level0_size(tool, args.slide)
    region = (width // 2 - 960, height // 2 - 540, 1920, 1080)
    work = tempfile.mkdtemp(prefix="corvane-remote-bench-")
    result = {"slide": args.slide, "region": region, "runs": args.runs,
              "load": open("/proc/loadavg").read().split()[:3]}
    try:
        out = os.path.join(work, "out")
        subprocess.run([tool, "region", args.slide, "--chain-level", "0", "--x", str(region[0]),
                        "--y", str(region[1]), "--width", "1920", "--height", "1080",
                        "-o", out + ".local.ppm"], check=True)
        with servers.nginx(folder) as web:
            url = web.url(name)
            figures = measure(tool, url, region, out, args.runs, lambda: len(web.log_lines()))
            same = open(out + ".ppm", "rb").read() == open(out + ".local.ppm", "rb").read()
            result["nginx_no_delay"] = summary(figures)
        with servers.faults(folder) as faulty:
            url = faulty.url(name, "delay:%d" % args.delay_ms)
            figures = measure(tool, url, region, out, args.runs,
                              lambda: sum(count for path, count in
                                          faulty.stats()["per_path"].items()
                                          if not path.startswith("/_")))
            same = same and open(out + ".ppm", "rb").read() == open(out + ".local.ppm",
                                                                        "rb").read()
            result["delay_%d_ms" % args.delay_ms] = summary(figures)
        result["url_region_equals_local"] = same
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(json.dumps(result, indent=1))
    return 0 if result["url_region_equals_local"] else 1


if __name__ == "__main__":
    sys.exit(main())
