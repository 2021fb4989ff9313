#!/usr/bin/env python3
"""OpenSlide's cost for the view benchmark's full-resolution screen.

Usage: view_bench.py SLIDE [--rounds R] [--width W] [--height H]

Times OpenSlide(SLIDE) plus read_region of a W x H area (default 1920 x 1080) at the centre of
level 0, each round on a fresh handle so nothing comes from OpenSlide's cache. Prints one JSON
object of medians; exits 1 when the slide does not open.
"""

import argparse
import json
import statistics
import sys
import time

import openslide


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("slide")
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--width", type=int, default=1920)
    parser.add_argument("--height", type=int, default=1080)
    args = parser.parse_args()

    opens, reads = [], []
    for _ in range(max(1, args.rounds)):
        t0 = time.perf_counter()
        try:
            slide = openslide.OpenSlide(args.slide)
        except (openslide.OpenSlideError, OSError) as error:
            print(f"view_bench.py: cannot open {args.slide}: {error}", file=sys.stderr)
            return 1
        t1 = time.perf_counter()
        width, height = slide.dimensions
        x = max(0, width // 2 - args.width // 2)
        y = max(0, height // 2 - args.height // 2)
        slide.read_region((x, y), 0, (args.width, args.height))
        t2 = time.perf_counter()
        slide.close()
        opens.append((t1 - t0) * 1000.0)
        reads.append((t2 - t1) * 1000.0)

    totals = [o + r for o, r in zip(opens, reads)]
    print(json.dumps({
        "openslide_open_ms": round(statistics.median(opens), 2),
        "openslide_read_region_ms": round(statistics.median(reads), 2),
        "openslide_open_read_ms": round(statistics.median(totals), 2),
        "rounds": len(totals),
    }))
    return 0


if __name__ == "__main__":
    sys.exit(main())
