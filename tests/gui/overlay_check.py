#!/usr/bin/env python3
"""Checks of the navigator and the magnifier against the viewer's window-tree trace and
screenshots.

Usage:
  overlay_check.py corner TRACE
      The navigator (class ImagePreview) must sit in the top-right corner of the document's
      visible area; prints its "X Y W H" on the screen.
  overlay_check.py magnifier TRACE [--inner]
      The magnifier (class MagnifyZoom) must sit in the bottom-right corner of the document's
      visible area; prints its "X Y W H" on the screen. With --inner: prints "X Y W H" of that
      visible area instead.
  overlay_check.py image-point TRACE SX SY
      Prints the image point (view pixels from the image's top-left corner) under the screen
      point (SX, SY).
  overlay_check.py magnified SHOT X Y W H REGION MAX [TURNS]
      The screenshot's rectangle must be the picture REGION, turned clockwise by TURNS quarter
      turns (default 0), enlarged to W x H with the cubic
      B-spline (pixel centres aligned, edge pixels repeated), within MAX levels per channel,
      leaving out the outermost pixel all round (the magnifier's frame); prints the largest
      and the mean difference.
  overlay_check.py rect TRACE SHOT [TOLERANCE]
      The green (0, 255, 0) outline drawn in the navigator must mark the share of the slide
      the viewport shows, as the trace gives it (visible image area / whole image), within
      TOLERANCE thumbnail pixels (default 3) on each edge; prints "X Y W H" of the found
      outline in navigator pixels.
Exits non-zero with the reason on a mismatch.
"""
import json
import subprocess
import sys


def load_trace(path):
    with open(path, encoding="utf-8") as f:
        return [json.loads(line) for line in f if line.strip()]


def geometry(rows, overlay="ImagePreview"):
    """The overlay, viewport (margins), its visible inner area and the view, from the trace."""
    for i, r in enumerate(rows):
        if r["class"] != "MyViewport":
            continue
        after = rows[i + 1:]
        inner = next((c for c in after if "Viewport::AccessibilityIgnoredComponent" in c["class"]),
                     None)
        view = next((c for c in after if c["class"] == "ImageView"), None)
        found = next((c for c in after if c["class"] == overlay), None)
        if inner and view and found:
            return found, r, inner, view
    sys.exit(f"no {overlay} with its document view in the trace")


def bspline(t, np):
    t = np.abs(t)
    return np.where(t < 1, (4 - 6 * t * t + 3 * t ** 3) / 6,
                    np.where(t < 2, (2 - t) ** 3 / 6, 0.0))


def weights(source, target, np):
    """Rows of the matrix that enlarges `source` samples to `target` with the cubic B-spline."""
    centre = (np.arange(target) + 0.5) * source / target - 0.5
    first = np.floor(centre).astype(int) - 1
    m = np.zeros((target, source))
    for k in range(4):
        tap = first + k
        m[np.arange(target), tap.clip(0, source - 1)] += bspline(centre - tap, np)
    return m


def enlarge(picture, width, height, np):
    rows, cols = weights(picture.shape[0], height, np), weights(picture.shape[1], width, np)
    out = np.einsum("yi,ijc,xj->yxc", rows, picture.astype(np.float64), cols)
    return np.clip(np.rint(out), 0, 255).astype(np.int32)


def load_shot(path):
    data = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                          capture_output=True).stdout
    w, h = (int(v) for v in subprocess.run(["identify", "-format", "%w %h", path], check=True,
                                           capture_output=True, text=True).stdout.split())
    return w, h, data


def green_box(shot, nav):
    sw, _, data = shot
    xs, ys = [], []
    for y in range(nav["y"], nav["y"] + nav["h"]):
        for x in range(nav["x"], nav["x"] + nav["w"]):
            i = (y * sw + x) * 3
            if data[i + 1] > 230 and data[i] < 40 and data[i + 2] < 40:
                xs.append(x - nav["x"])
                ys.append(y - nav["y"])
    if not xs:
        sys.exit("no green outline in the navigator")
    return min(xs), min(ys), max(xs) + 1 - min(xs), max(ys) + 1 - min(ys)


def expected_box(nav, viewport, inner, view):
    mx, my = viewport["w"], viewport["h"]
    iw, ih = view["w"] - 2 * mx, view["h"] - 2 * my
    left = inner["x"] - (view["x"] + mx)
    top = inner["y"] - (view["y"] + my)
    fx, fy = nav["w"] / iw, nav["h"] / ih
    x0, y0 = left * fx, top * fy
    x1, y1 = (left + inner["w"]) * fx, (top + inner["h"]) * fy
    # What of the outline lies inside the navigator is what can be seen.
    cx0, cy0 = max(0, round(x0)), max(0, round(y0))
    cx1, cy1 = min(nav["w"], round(x1)), min(nav["h"], round(y1))
    return cx0, cy0, cx1 - cx0, cy1 - cy0


def main():
    mode = sys.argv[1]
    if mode == "magnified":
        import numpy as np  # Debian's python3-numpy: run this mode with /usr/bin/python3
        shot = load_shot(sys.argv[2])
        x, y, w, h = (int(v) for v in sys.argv[3:7])
        region, limit = load_shot(sys.argv[7]), int(sys.argv[8])
        turns = int(sys.argv[9]) if len(sys.argv) > 9 else 0
        picture = np.rot90(np.frombuffer(region[2], np.uint8).reshape(region[1], region[0], 3),
                           -turns)
        want = enlarge(picture, w, h, np)
        got = np.frombuffer(shot[2], np.uint8).reshape(shot[1], shot[0], 3)[y:y + h, x:x + w]
        d = np.abs(got.astype(np.int32) - want)[1:-1, 1:-1]
        print(int(d.max()), round(float(d.mean()), 2))
        if d.max() > limit:
            sys.exit(f"differs by up to {d.max()} levels (mean {d.mean():.2f})")
        return 0
    if mode == "magnifier":
        mag, _, inner, _ = geometry(load_trace(sys.argv[2]), "MagnifyZoom")
        if sys.argv[3:] == ["--inner"]:
            print(inner["x"], inner["y"], inner["w"], inner["h"])
            return 0
        right, bottom = inner["x"] + inner["w"], inner["y"] + inner["h"]
        if mag["x"] + mag["w"] != right or mag["y"] + mag["h"] != bottom:
            sys.exit(f"magnifier at {mag['x']},{mag['y']} {mag['w']}x{mag['h']}, not in the "
                     f"corner ({right}, {bottom}) of the visible area")
        print(mag["x"], mag["y"], mag["w"], mag["h"])
        return 0
    nav, viewport, inner, view = geometry(load_trace(sys.argv[2]))
    if mode == "image-point":
        sx, sy = int(sys.argv[3]), int(sys.argv[4])
        print(sx - (view["x"] + viewport["w"]), sy - (view["y"] + viewport["h"]))
        return 0
    if mode == "corner":
        right, top = inner["x"] + inner["w"], inner["y"]
        if nav["x"] + nav["w"] != right or nav["y"] != top:
            sys.exit(f"navigator at {nav['x']},{nav['y']} {nav['w']}x{nav['h']}, not in the "
                     f"corner ({right}, {top}) of the visible area")
        print(nav["x"], nav["y"], nav["w"], nav["h"])
        return 0
    if mode == "rect":
        tolerance = int(sys.argv[4]) if len(sys.argv) > 4 else 3
        found = green_box(load_shot(sys.argv[3]), nav)
        want = expected_box(nav, viewport, inner, view)
        print(*found)
        if any(abs(a - b) > tolerance for a, b in zip(found, want)):
            sys.exit(f"outline {found} in the navigator, expected {want} (x y w h)")
        return 0
    sys.exit(f"unknown mode {mode}")


if __name__ == "__main__":
    sys.exit(main())
