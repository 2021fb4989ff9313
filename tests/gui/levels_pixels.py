#!/usr/bin/python3
"""Pixel checks of the levels adjustment and the intensity graph against the slide itself.

Usage:
  levels_pixels.py levels SHOT X Y W H REGION BLACK WHITE GAMMA_POSITION [MX MY MW MH]
      The screen area X, Y, W, H shows the slide at 100 % through the levels curve (black
      point, white point, gamma position, applied to every channel): finds where the slide
      lies on the screen, then requires every pixel of the area (less the rectangle MX, MY, MW,
      MH, a dialog over it) to equal the reference formula applied to REGION (the whole
      full-resolution level as corvane-slide region writes it, binary PPM). Prints the offset.
  levels_pixels.py same SHOT_A SHOT_B X Y W H
      The two shots are identical in the area.
  levels_pixels.py row TRACE ROW REGION_ROW
      The graph trace's samples of ROW (lines "row R key K values...") equal the one-row PPM
      for keys 0, 1, 2 (red, green, blue).
  levels_pixels.py plot SHOT TRACE ROW
      The bluish pixels of the plot on SHOT lie where the trace's blue samples of ROW put the
      curve (the trace's "plot" line gives the plot's place and scales).
Each mode exits non-zero with the reason on a mismatch.
"""
import math
import subprocess
import sys

import numpy as np


def load_shot(path):
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True,
                          capture_output=True, text=True).stdout.split()
    w, h = int(size[0]), int(size[1])
    data = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                          capture_output=True).stdout
    return np.frombuffer(data, np.uint8).reshape(h, w, 3).astype(np.int32)


def load_ppm(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    if fields[0] != b"P6" or int(fields[3]) != 255:
        sys.exit(f"FAIL: {path} is not an 8-bit binary PPM")
    w, h = int(fields[1]), int(fields[2])
    return np.frombuffer(data[pos:pos + w * h * 3], np.uint8).reshape(h, w, 3).astype(np.int32)


def curve(black, white, position):
    """The levels formula for every 8-bit input."""
    gamma = 10.0 ** (1.0 - 2.0 * position)
    d = max(white - black, 0.0)
    out = []
    for i in range(256):
        f = (i - black) * 255.0 / d if d > 0 else i - black
        f = min(max(f, 0.0), 255.0)
        if gamma != 1.0:
            f = min(max((f / 255.0) ** (1.0 / gamma) * 255.0, 0.0), 255.0)
        out.append(math.floor(f + 0.5))
    return np.array(out, np.int32)


def locate(area, reference):
    """Where area's top-left lies in reference, by phase correlation of a textured patch."""
    gray_area = area.sum(axis=2).astype(np.float64)
    gray_ref = reference.sum(axis=2).astype(np.float64)
    ph, pw = min(256, gray_area.shape[0]), min(256, gray_area.shape[1])
    best, patch_at = -1.0, (0, 0)
    for y in range(0, gray_area.shape[0] - ph + 1, ph // 2):
        for x in range(0, gray_area.shape[1] - pw + 1, pw // 2):
            spread = gray_area[y:y + ph, x:x + pw].std()
            if spread > best:
                best, patch_at = spread, (y, x)
    if best < 5:
        sys.exit("FAIL: the screen area shows no texture to locate the slide by")
    py, px = patch_at
    patch = gray_area[py:py + ph, px:px + pw]
    patch = patch - patch.mean()
    rh, rw = gray_ref.shape
    f_ref = np.fft.rfft2(gray_ref - gray_ref.mean())
    f_patch = np.fft.rfft2(patch, s=(rh, rw))
    corr = np.fft.irfft2(f_ref * np.conj(f_patch), s=(rh, rw))
    oy, ox = np.unravel_index(np.argmax(corr), corr.shape)
    # The area's origin in the reference.
    return oy - py, ox - px


def mode_levels(args):
    shot = load_shot(args[0])
    x, y, w, h = map(int, args[1:5])
    reference = load_ppm(args[5])
    black, white, position = float(args[6]), float(args[7]), float(args[8])
    mask = list(map(int, args[9:13])) if len(args) >= 13 else None
    expected_all = curve(black, white, position)[reference]
    area = shot[y:y + h, x:x + w]
    keep = np.ones((h, w), bool)
    if mask:
        mx, my, mw, mh = mask
        keep[max(0, my - y):max(0, my - y + mh), max(0, mx - x):max(0, mx - x + mw)] = False
    masked = area.copy()
    masked[~keep] = 0
    oy, ox = locate(masked, expected_all)
    if oy < 0 or ox < 0 or oy + h > reference.shape[0] or ox + w > reference.shape[1]:
        sys.exit(f"FAIL: the slide found at ({ox}, {oy}) does not cover the area {w}x{h}")
    expected = expected_all[oy:oy + h, ox:ox + w]
    differ = (area != expected).any(axis=2) & keep
    count = int(differ.sum())
    if count:
        ys, xs = np.nonzero(differ)
        sy, sx = ys[0], xs[0]
        sys.exit(f"FAIL: {count} of {int(keep.sum())} pixels differ from the levels curve "
                 f"(first at screen {x + sx},{y + sy}: {area[sy, sx].tolist()} instead of "
                 f"{expected[sy, sx].tolist()}, slide pixel {ox + sx},{oy + sy})")
    print(f"{ox} {oy} {int(keep.sum())}")


def mode_same(args):
    a, b = load_shot(args[0]), load_shot(args[1])
    x, y, w, h = map(int, args[2:6])
    differ = (a[y:y + h, x:x + w] != b[y:y + h, x:x + w]).any(axis=2)
    if differ.any():
        ys, xs = np.nonzero(differ)
        sys.exit(f"FAIL: {int(differ.sum())} pixels differ, the first at {x + xs[0]},{y + ys[0]}")


def trace_lines(path):
    rows, plots = {}, []
    for line in open(path):
        f = line.split()
        if f and f[0] == "row":
            rows.setdefault(int(f[1]), {})[int(f[3])] = list(map(int, f[4:]))
        elif f and f[0] == "plot":
            plots.append((int(f[1]), list(map(float, f[2:]))))
    return rows, plots


def mode_row(args):
    rows, _ = trace_lines(args[0])
    row = int(args[1])
    pixels = load_ppm(args[2])[0]
    if row not in rows:
        sys.exit(f"FAIL: the graph trace has no row {row} (rows {sorted(rows)})")
    for key in (0, 1, 2):
        got = rows[row].get(key)
        if got is None:
            sys.exit(f"FAIL: row {row} has no samples of key {key}")
        want = pixels[:, key].tolist()
        if got != want:
            bad = next(i for i in range(min(len(got), len(want))) if got[i] != want[i]) \
                if len(got) == len(want) else -1
            sys.exit(f"FAIL: row {row} key {key}: {len(got)} samples, first difference at "
                     f"column {bad}")


def mode_plot(args):
    shot = load_shot(args[0])
    rows, plots = trace_lines(args[1])
    row = int(args[2])
    placed = [p for r, p in plots if r == row]
    if row not in rows or not placed:
        sys.exit(f"FAIL: no samples or plot place of row {row} in the trace")
    px, py, width, h_scale, v_scale, v_offset = placed[-1]
    blue = np.array(rows[row][2], np.float64)
    # Stored samples are inverted; y = (255 - value) * vScale + vOffset.
    ys = (255.0 - blue) * v_scale + v_offset
    columns = int(width)
    checked = outside = 0
    for cx in range(2, columns - 2):
        # The polyline of a pixel column spans the samples of that column and its neighbours.
        first = int(max(0, (cx - 2) / h_scale))
        last = int(min(len(ys) - 1, (cx + 2) / h_scale + 1))
        lo, hi = ys[first:last + 1].min(), ys[first:last + 1].max()
        sx = int(px) + cx
        for yy in range(0, 256):
            r, g, b = shot[int(py) + yy, sx]
            if b > r + 80 and b > g + 80:
                checked += 1
                if yy < lo - 2 or yy > hi + 2:
                    outside += 1
    if checked < columns:
        sys.exit(f"FAIL: only {checked} blue curve pixels in a plot {columns} pixels wide")
    if outside > checked * 0.02:
        sys.exit(f"FAIL: {outside} of {checked} blue curve pixels lie off the sampled values")
    print(f"{checked} {outside}")


if __name__ == "__main__":
    modes = {"levels": mode_levels, "same": mode_same, "row": mode_row, "plot": mode_plot}
    if len(sys.argv) < 2 or sys.argv[1] not in modes:
        sys.exit(__doc__)
    modes[sys.argv[1]](sys.argv[2:])
