#!/usr/bin/env python3
"""Checks of the slide picture in a screenshot of the viewer.

Usage:
  view_complete.py frame SHOT X Y W H
      Prints "LEFT TOP WIDTH HEIGHT" of the slide's picture: the inside of the black one-pixel
      frame the view draws around the image, searched in the window's client area right of the
      filmstrip (whose rows are framed too).
  view_complete.py complete SHOT X Y W H OVERVIEW
      The picture inside the frame is the whole slide, with no cell left empty: no 32 x 32
      block of pure white (an empty cell; JPEG-coded slides never hold one), and the picture
      matches the slide's own overview (OVERVIEW, a PNM of the whole image) scaled to it.
  view_complete.py fit SHOT X Y W H VIEWPORT_W VIEWPORT_H
      The picture fits the viewport and fills its limiting side within one zoom step (the
      largest ratio between two steps is 1.32).
Each mode exits non-zero with the reason on a mismatch.
"""
import subprocess
import sys

import numpy as np

MAX_MEAN_DIFFERENCE = 24
FILMSTRIP_WIDTH = 169  # a 160-pixel cell, an 8-pixel scroll bar and the panel's edge
STEP = 1.32


def load(path):
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True,
                          capture_output=True, text=True).stdout.split()
    data = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                          capture_output=True).stdout
    return np.frombuffer(data, np.uint8).reshape(int(size[1]), int(size[0]), 3)


def frame(shot, x, y, w, h):
    """The image inside the view's frame: a black rectangle whose four edges are unbroken."""
    area = shot[y:y + h, x:x + w].astype(np.int32)
    black = area.sum(axis=2) == 0
    for top in range(h):
        row = black[top]
        if row.sum() < 50:
            continue
        xs = np.flatnonzero(row)
        runs = np.split(xs, np.flatnonzero(np.diff(xs) != 1) + 1)
        for run in runs:
            left, right = int(run[0]), int(run[-1])
            if right - left < 50 or left < FILMSTRIP_WIDTH:
                continue
            column = black[top:, left]
            height = len(column) if column.all() else int(np.argmin(column))
            bottom = top + height - 1
            if height < 50 or not black[bottom, left:right + 1].all() \
                    or not black[top:bottom + 1, right].all():
                continue
            return x + left + 1, y + top + 1, right - left - 1, bottom - top - 1
    sys.exit("FAIL: no frame around the slide in the window")


def resize_nearest(picture, width, height):
    rows = (np.arange(height) * picture.shape[0] // height).clip(0, picture.shape[0] - 1)
    cols = (np.arange(width) * picture.shape[1] // width).clip(0, picture.shape[1] - 1)
    return picture[rows][:, cols]


def main():
    mode, shot_path = sys.argv[1], sys.argv[2]
    x, y, w, h = map(int, sys.argv[3:7])
    shot = load(shot_path)
    left, top, width, height = frame(shot, x, y, w, h)
    if mode == "frame":
        print(left, top, width, height)
        return
    if mode == "fit":
        vw, vh = map(int, sys.argv[7:9])
        if width > vw or height > vh:
            sys.exit(f"FAIL: the picture {width}x{height} is larger than the viewport {vw}x{vh}")
        if width * STEP < vw and height * STEP < vh:
            sys.exit(f"FAIL: the picture {width}x{height} leaves more than one zoom step of the "
                     f"viewport {vw}x{vh} unused")
        print(f"fit {width}x{height} in {vw}x{vh}")
        return
    if mode != "complete":
        sys.exit(f"unknown mode {mode}")
    picture = shot[top:top + height, left:left + width]
    white = (picture == 255).all(axis=2)
    for by in range(0, height - 31, 16):
        for bx in range(0, width - 31, 16):
            if white[by:by + 32, bx:bx + 32].all():
                sys.exit(f"FAIL: an empty cell at {left + bx},{top + by} of the picture "
                         f"{left},{top} {width}x{height}")
    overview = resize_nearest(load(sys.argv[7]), width, height)
    difference = np.abs(picture.astype(np.int32) - overview.astype(np.int32)).mean()
    if difference > MAX_MEAN_DIFFERENCE:
        sys.exit(f"FAIL: the picture differs from the slide's overview by {difference:.1f} "
                 "on average")
    print(f"complete {width}x{height}, {difference:.1f} from the overview")


if __name__ == "__main__":
    main()
