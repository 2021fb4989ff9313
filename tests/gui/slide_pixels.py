#!/usr/bin/env python3
"""Pixel checks on screenshots of an open slide.

Usage:
  slide_pixels.py tissue SHOT X Y W H MIN_FRACTION
      The share of stained-tissue pixels (pink to purple: red and blue above green, not near
      white) in the document area must reach MIN_FRACTION.
  slide_pixels.py diff SHOT_A SHOT_B X Y W H MIN_FRACTION MAX_FRACTION
      The share of document-area pixels that differ clearly between the two shots must lie
      in [MIN_FRACTION, MAX_FRACTION].
  slide_pixels.py shift SHOT_A SHOT_B VX VY VW VH
      How far the picture moved inside the viewport area (VX, VY, VW, VH) from A to B: prints
      "DX DY ERROR", meaning A's picture lies at (+DX, +DY) in B, with ERROR the mean absolute
      gray difference there. Moves of up to two thirds of the area are found. Fails when no
      offset matches or A shows no texture.
  slide_pixels.py turn SHOT_A SHOT_B VX VY VW VH
      Which quarter turn takes the picture in the viewport area of A to that of B (wherever
      the turned picture then lies): prints "DEGREES ERROR" with DEGREES clockwise (0, 90, 180
      or 270), then the errors of all four; fails unless exactly one turn matches.
X, Y, W, H (tissue, diff): the main window's client area on the screen. The document area is
taken as the window less its left third (filmstrip), its top 110 rows (menu, toolbar, label,
tabs) and its bottom 40 rows (status bar). Each mode exits non-zero with the reason on a
mismatch.
"""
import re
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


# A picture moved by whole pixels matches itself exactly; JPEG noise and a tile drawn a pixel
# apart stay well below this mean gray difference, another part of a slide lies far above it.
MATCH_LIMIT = 12
# Gray standard deviation a patch needs before its position means anything (white glass has
# none).
MIN_TEXTURE = 8
# Offsets are searched exhaustively on pictures shrunk by this factor, then refined.
COARSE = 8


class Gray:
    def __init__(self, w, h, data):
        self.w, self.h, self.data = w, h, data


def load_gray(path, x, y, w, h):
    data = subprocess.run(["convert", path, "-crop", f"{w}x{h}+{x}+{y}", "+repage",
                           "-colorspace", "gray", "-depth", "8", "gray:-"], check=True,
                          capture_output=True).stdout
    if len(data) != w * h:
        sys.exit(f"FAIL: {path} does not hold the area {w}x{h}+{x}+{y}")
    return Gray(w, h, data)


def shrink(img, f):
    w, h = img.w // f, img.h // f
    out = bytearray(w * h)
    for y in range(h):
        acc = [0] * w
        for r in range(y * f, y * f + f):
            row = img.data[r * img.w:r * img.w + w * f]
            for x in range(w):
                acc[x] += sum(row[x * f:x * f + f])
        out[y * w:(y + 1) * w] = bytes(v // (f * f) for v in acc)
    return Gray(w, h, bytes(out))


def turned(img, quarters):
    """The picture turned clockwise by quarter turns."""
    w, h, d = img.w, img.h, img.data
    if quarters == 0:
        return img
    if quarters == 2:
        return Gray(w, h, d[::-1])
    if quarters == 1:  # the new row y is the old column y read upwards
        return Gray(h, w, b"".join(d[x::w][::-1] for x in range(w)))
    return Gray(h, w, b"".join(d[x::w] for x in reversed(range(w))))


def best_match(a, b, patch, offsets, step):
    """The offset at which the patch (x, y, w, h) of a best matches b, sampled every step
    pixels: (mean error, dx, dy)."""
    px, py, pw, ph = patch
    ia, ib = [], []
    for y in range(py, py + ph, step):
        for x in range(px, px + pw, step):
            ia.append(y * a.w + x)
            ib.append(y * b.w + x)
    va = [a.data[i] for i in ia]
    bd = b.data
    best = None
    for dx, dy in offsets:
        off = dy * b.w + dx
        err = sum(abs(u - bd[j + off]) for u, j in zip(va, ib))
        if best is None or err < best[0]:
            best = (err, dx, dy)
    if best is None:
        sys.exit("FAIL: the pictures are too small to compare")
    return best[0] / len(va), best[1], best[2]


def thirds(img):
    """The nine patches of a 3 x 3 grid over the picture, the middle one first."""
    w, h = img.w // 3, img.h // 3
    cells = [(1, 1)] + [(i, j) for j in range(3) for i in range(3) if (i, j) != (1, 1)]
    return [(i * w, j * h, w, h) for i, j in cells]


def offsets_inside(patch, b, xs, ys):
    px, py, pw, ph = patch
    return [(dx, dy) for dy in ys for dx in xs
            if 0 <= px + dx and px + pw + dx <= b.w and 0 <= py + dy and py + ph + dy <= b.h]


def texture(img, patch):
    px, py, pw, ph = patch
    values = [img.data[y * img.w + x] for y in range(py, py + ph, 2) for x in range(px, px + pw, 2)]
    mean = sum(values) / len(values)
    return (sum((v - mean) ** 2 for v in values) / len(values)) ** 0.5


def locate(a, b):
    """How far a's picture moved to lie in b: (mean error, dx, dy). Each textured third of a
    is searched over every offset that keeps it inside b, so moves of up to two thirds of the
    area are found; the best two are refined at full resolution."""
    ca, cb = shrink(a, COARSE), shrink(b, COARSE)
    candidates = []
    for cell, (patch, full) in enumerate(zip(thirds(ca), thirds(a))):
        if texture(a, full) < MIN_TEXTURE:
            continue
        err, cx, cy = best_match(ca, cb, patch, offsets_inside(patch, cb, range(-cb.w, cb.w),
                                                               range(-cb.h, cb.h)), 2)
        candidates.append((err, cell, cx, cy))
    if not candidates:
        sys.exit("FAIL: the first picture shows no texture to follow")
    results = []
    r = COARSE + 2
    for _, cell, cx, cy in sorted(candidates)[:2]:
        patch = thirds(a)[cell]
        _, dx, dy = best_match(a, b, patch, offsets_inside(
            patch, b, range(cx * COARSE - r, cx * COARSE + r + 1),
            range(cy * COARSE - r, cy * COARSE + r + 1)), 4)
        results.append(best_match(a, b, patch, offsets_inside(
            patch, b, range(dx - 2, dx + 3), range(dy - 2, dy + 3)), 1))
    return min(results)


def content(img, limit=235):
    """The picture cropped to the box of its pixels darker than the white background."""
    dark = re.compile(rb"[\x00-%c]" % (limit - 1))
    rows = [y for y in range(img.h) if min(img.data[y * img.w:(y + 1) * img.w]) < limit]
    if not rows:
        sys.exit("FAIL: the picture is blank")
    top, bottom = rows[0], rows[-1] + 1
    left, right = img.w, 0
    for y in range(top, bottom):
        row = img.data[y * img.w:(y + 1) * img.w]
        first = dark.search(row)
        if first:
            left = min(left, first.start())
            right = max(right, img.w - dark.search(row[::-1]).start())
    w = right - left
    return Gray(w, bottom - top,
                b"".join(img.data[y * img.w + left:y * img.w + right] for y in range(top, bottom)))


def same_picture_error(a, b):
    """Mean difference of two cropped pictures of (nearly) one size; infinite otherwise."""
    if abs(a.w - b.w) > 4 or abs(a.h - b.h) > 4:
        return float("inf")
    w, h = min(a.w, b.w), min(a.h, b.h)
    diffs = [abs(a.data[y * a.w + x] - b.data[y * b.w + x])
             for y in range(0, h, 2) for x in range(0, w, 2)]
    return sum(diffs) / max(1, len(diffs))


def load_pair(args):
    x0, y0, w, h = (int(v) for v in args[2:6])
    return load_gray(args[0], x0, y0, w, h), load_gray(args[1], x0, y0, w, h)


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
    elif mode == "shift":
        a, b = load_pair(sys.argv[2:])
        err, dx, dy = locate(a, b)
        print(f"{dx} {dy} {err:.2f}")
        if err > MATCH_LIMIT:
            sys.exit(f"FAIL: no offset matches (best {dx} {dy} with error {err:.2f})")
    elif mode == "turn":
        # The turned picture is compared with the other by their content boxes, wherever
        # each lies and however much white is around it.
        a, b = (content(img) for img in load_pair(sys.argv[2:]))
        errors = [same_picture_error(turned(a, q), b) for q in range(4)]
        best = min(range(4), key=lambda q: errors[q])
        print(f"{best * 90} {errors[best]:.2f} "
              + " ".join(f"{q * 90}:{e:.2f}" for q, e in enumerate(errors)))
        matching = [q * 90 for q in range(4) if errors[q] <= MATCH_LIMIT]
        if len(matching) != 1:
            sys.exit(f"FAIL: turns matching: {matching or 'none'}")
    else:
        sys.exit(f"unknown mode {mode}")


if __name__ == "__main__":
    main()
