#!/usr/bin/env python3
"""Times OpenSlide, the reference reader, on the workload of `corvane-slide bench`.

Usage: slide_openslide.py SLIDE [--level L] [--tiles N] [--rounds R]

Reads the level's first N tile-aligned areas in raster order (tile size at each tile's origin,
clipped at the level's edge), the same tiles as `corvane-slide bench --tiles N`, with
openslide_read_region on one thread; and times openslide_open. Every round uses a freshly opened
handle, so no tile comes from OpenSlide's cache. Prints one JSON object of medians; exits 1 when
the slide does not open or a read fails.

OpenSlide is called through ctypes on the C library itself: a pixel buffer is reused and nothing
is converted, so the figure is OpenSlide's own cost (the call overhead is microseconds against
about a millisecond per tile).
"""

import argparse
import ctypes
import json
import statistics
import sys
import time

OPEN_ROUNDS = 21


def load_library():
    lib = ctypes.CDLL("libopenslide.so.0")
    lib.openslide_open.argtypes = [ctypes.c_char_p]
    lib.openslide_open.restype = ctypes.c_void_p
    lib.openslide_close.argtypes = [ctypes.c_void_p]
    lib.openslide_get_error.argtypes = [ctypes.c_void_p]
    lib.openslide_get_error.restype = ctypes.c_char_p
    lib.openslide_get_level_dimensions.argtypes = [
        ctypes.c_void_p, ctypes.c_int32, ctypes.POINTER(ctypes.c_int64),
        ctypes.POINTER(ctypes.c_int64)]
    lib.openslide_get_property_value.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    lib.openslide_get_property_value.restype = ctypes.c_char_p
    lib.openslide_read_region.argtypes = [
        ctypes.c_void_p, ctypes.POINTER(ctypes.c_uint32), ctypes.c_int64, ctypes.c_int64,
        ctypes.c_int32, ctypes.c_int64, ctypes.c_int64]
    lib.openslide_get_version.restype = ctypes.c_char_p
    return lib


def open_slide(lib, path):
    handle = lib.openslide_open(path.encode())
    if not handle:
        return None, "not a slide OpenSlide reads"
    error = lib.openslide_get_error(handle)
    if error:
        lib.openslide_close(handle)
        return None, error.decode(errors="replace")
    return handle, None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("slide")
    parser.add_argument("--level", type=int, default=0)
    parser.add_argument("--tiles", type=int, default=100)
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    lib = load_library()

    handle, error = open_slide(lib, args.slide)
    if not handle:
        print("slide_openslide: %s: %s" % (args.slide, error), file=sys.stderr)
        return 1
    width, height = ctypes.c_int64(), ctypes.c_int64()
    lib.openslide_get_level_dimensions(handle, args.level, ctypes.byref(width),
                                       ctypes.byref(height))
    prefix = "openslide.level[%d]." % args.level
    tile_w = lib.openslide_get_property_value(handle, (prefix + "tile-width").encode())
    tile_h = lib.openslide_get_property_value(handle, (prefix + "tile-height").encode())
    lib.openslide_close(handle)
    if width.value <= 0 or not tile_w or not tile_h:
        print("slide_openslide: %s: no tiled level %d" % (args.slide, args.level),
              file=sys.stderr)
        return 1
    tile_w, tile_h = int(tile_w), int(tile_h)
    columns = -(-width.value // tile_w)
    rows = -(-height.value // tile_h)
    # The level's downsample maps level pixels to the level-0 coordinates read_region takes.
    downsample = 1.0
    if args.level > 0:
        handle, _ = open_slide(lib, args.slide)
        value = lib.openslide_get_property_value(
            handle, ("openslide.level[%d].downsample" % args.level).encode())
        lib.openslide_close(handle)
        downsample = float(value) if value else 1.0

    areas = []
    for k in range(args.tiles):
        index = k % (columns * rows)
        x, y = (index % columns) * tile_w, (index // columns) * tile_h
        areas.append((int(x * downsample), int(y * downsample), min(tile_w, width.value - x),
                      min(tile_h, height.value - y)))
    pixels = (ctypes.c_uint32 * (tile_w * tile_h))()

    rates, cpu_per_tile = [], []
    for _ in range(args.rounds):
        handle, error = open_slide(lib, args.slide)
        if not handle:
            print("slide_openslide: %s: %s" % (args.slide, error), file=sys.stderr)
            return 1
        wall_start, cpu_start = time.perf_counter(), time.thread_time()
        for x, y, w, h in areas:
            lib.openslide_read_region(handle, pixels, x, y, args.level, w, h)
        wall, cpu = time.perf_counter() - wall_start, time.thread_time() - cpu_start
        error = lib.openslide_get_error(handle)
        lib.openslide_close(handle)
        if error:
            print("slide_openslide: %s: %s" % (args.slide, error.decode(errors="replace")),
                  file=sys.stderr)
            return 1
        rates.append(args.tiles / wall if wall > 0 else 0.0)
        cpu_per_tile.append(cpu / args.tiles * 1e6)

    opens = []
    for _ in range(OPEN_ROUNDS):
        start = time.perf_counter()
        handle = lib.openslide_open(args.slide.encode())
        opens.append(time.perf_counter() - start)
        if handle:
            lib.openslide_close(handle)

    print(json.dumps({
        "file": args.slide,
        "openslide_version": lib.openslide_get_version().decode(),
        "level": args.level,
        "tiles": args.tiles,
        "rounds": args.rounds,
        "tile_size": [tile_w, tile_h],
        "tiles_per_second": statistics.median(rates),
        "cpu_us_per_tile": statistics.median(cpu_per_tile),
        "open_ms": statistics.median(opens) * 1e3,
    }, indent=2))
    return 0


if __name__ == "__main__":
    sys.exit(main())
