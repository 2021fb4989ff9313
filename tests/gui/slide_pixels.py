#!/usr/bin/env python3
"""Pixel checks on screenshots of an open slide.

Usage:
  slide_pixels.py tissue SHOT X Y W H MIN_FRACTION
      The share of stained-tissue pixels (pink to purple: red and blue above green, not near
      white) in the document area must reach MIN_FRACTION.
  slide_pixels.py diff SHOT_A SHOT_B X Y W H MIN_FRACTION MAX_FRACTION
      The share of document-area pixels that differ clearly between the two shots must lie
      in [MIN_FRACTION, MAX_FRACTION].
X, Y, W, H: the main window's client area on the screen. The document area is taken as the
window less its left third (filmstrip), its top 110 rows (menu, toolbar, label, tabs) and its
bottom 40 rows (status bar). Prints the share; exits non-zero with the reason on a mismatch.
"""
import subprocess
import sys


def load(path):
    data = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                          capture_output=True).stdout
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True,
                          capture_output=True, text=True).stdout.split()
    return int(size[0]), int(size[1]), data


def samples(x0, y0, w, h):
    for y in range(y0 + 110, y0 + h - 40, 3):
        for x in range(x0 + w // 3, x0 + w - 20, 3):
            yield x, y


def pixel(shot, x, y):
    sw, _, data = shot
    i = (y * sw + x) * 3
    return data[i], data[i + 1], data[i + 2]


def is_tissue(p):
    r, g, b = p
    return r > g + 20 and b > g + 10 and min(r, g, b) < 225


def main():
    mode = sys.argv[1]
    if mode == "tissue":
        shot = load(sys.argv[2])
        x0, y0, w, h = (int(v) for v in sys.argv[3:7])
        want = float(sys.argv[7])
        points = list(samples(x0, y0, w, h))
        share = sum(1 for x, y in points if is_tissue(pixel(shot, x, y))) / max(1, len(points))
        print(f"tissue share {share:.3f}")
        if share < want:
            sys.exit(f"FAIL: tissue share {share:.3f} below {want}")
    elif mode == "diff":
        a, b = load(sys.argv[2]), load(sys.argv[3])
        x0, y0, w, h = (int(v) for v in sys.argv[4:8])
        low, high = float(sys.argv[8]), float(sys.argv[9])
        points = list(samples(x0, y0, w, h))
        changed = sum(1 for x, y in points
                      if max(abs(u - v) for u, v in zip(pixel(a, x, y), pixel(b, x, y))) > 40)
        share = changed / max(1, len(points))
        print(f"changed share {share:.3f}")
        if not low <= share <= high:
            sys.exit(f"FAIL: changed share {share:.3f} outside [{low}, {high}]")
    else:
        sys.exit(f"unknown mode {mode}")


if __name__ == "__main__":
    main()
