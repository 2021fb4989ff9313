#!/usr/bin/env python3
"""Pixel checks on a screenshot of the main window.

Usage: pixels.py SHOT.png X Y W H [--label-text] [--filmstrip-hidden]
X, Y, W, H: the window's client area on the screen (xdotool getwindowgeometry).

Finds the file-label strip (16 rows of the window's azure between the toolbar and the white
document area) and checks that it sits 48 rows below the top of the content, which starts
right under the menu bar. With --label-text the strip must also hold dark text pixels. The
filmstrip must fill the left edge under the strip, or with --filmstrip-hidden the white
document area must reach that edge.
Prints what it found; exits non-zero with the reason on a mismatch.
"""
import subprocess
import sys

AZURE = (240, 255, 255)
WHITE = (255, 255, 255)
LABEL_TOP, LABEL_HEIGHT, TOOLBAR_TOP, TOOLBAR_ITEMS_HEIGHT = 48, 16, 8, 32
MAX_MENU_BAR = 40


def load(path):
    data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True,
                          capture_output=True).stdout
    parts, pos = [], 0
    while len(parts) < 4:  # magic, width, height, maxval
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        parts.append(data[pos:end])
        pos = end
    assert parts[0] == b"P6" and parts[3] == b"255", parts
    width, height = int(parts[1]), int(parts[2])
    return width, height, data[pos + 1:]


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    want_text = "--label-text" in sys.argv
    filmstrip_hidden = "--filmstrip-hidden" in sys.argv
    path = args[0]
    x0, y0, w, h = (int(v) for v in args[1:5])
    sw, sh, px = load(path)

    def at(x, y):
        i = (y * sw + x) * 3
        return tuple(px[i:i + 3])

    def fail(msg):
        print("FAIL: " + msg, file=sys.stderr)
        sys.exit(1)

    if x0 < 0 or y0 < 0 or x0 + w > sw or y0 + h > sh:
        fail(f"window {w}x{h}+{x0}+{y0} is not on the {sw}x{sh} screen")

    azure = sum(1 for y in range(y0, y0 + h, 4) for x in range(x0, x0 + w, 4) if at(x, y) == AZURE)
    if azure < 200:
        fail(f"window background azure {AZURE} barely present ({azure} samples)")

    # A column right of the filmstrip, the label text and the centred splash.
    col = x0 + (w * 7) // 8
    top = None
    for menu in range(0, MAX_MENU_BAR + 1):
        label = y0 + menu + LABEL_TOP
        if label + LABEL_HEIGHT >= y0 + h:
            break
        rows_azure = all(at(col, y) == AZURE for y in range(label, label + LABEL_HEIGHT))
        if rows_azure and at(col, label + LABEL_HEIGHT) == WHITE and at(col, label - 1) == AZURE:
            top = y0 + menu
            break
    if top is None:
        fail(f"no file-label strip (16 azure rows over the white document area) in column {col}")

    # Above the strip: the gap under the toolbar, the toolbar itself, the gap above it.
    toolbar = [at(col, y) for y in range(top + TOOLBAR_TOP, top + TOOLBAR_TOP + TOOLBAR_ITEMS_HEIGHT)]
    if any(p == AZURE for p in toolbar):
        fail(f"toolbar rows {TOOLBAR_TOP}..{TOOLBAR_TOP + TOOLBAR_ITEMS_HEIGHT - 1} are not painted")
    if any(at(col, y) != AZURE for y in range(top, top + TOOLBAR_TOP)):
        fail("the 8 rows above the toolbar do not show the window background")

    # The strip runs the window's width less a pixel on each side.
    for x in (x0 + 1, x0 + w - 2):
        if at(x, top + LABEL_TOP + LABEL_HEIGHT - 1) != AZURE:
            fail(f"file-label strip does not reach column {x - x0}")

    left = at(x0 + 10, top + LABEL_TOP + LABEL_HEIGHT + 10)
    if filmstrip_hidden and left != WHITE:
        fail(f"filmstrip should be hidden but the left edge shows {left}")
    # A shown filmstrip's rows are white with a black frame, the list below them dark.
    column = [at(x0 + 10, y) for y in range(top + LABEL_TOP + LABEL_HEIGHT + 10, top + h - 60)]
    if not filmstrip_hidden and all(p in (WHITE, AZURE) for p in column):
        fail(f"filmstrip should be shown but the left edge shows {left}")

    dark = sum(1 for y in range(top + LABEL_TOP, top + LABEL_TOP + LABEL_HEIGHT)
               for x in range(x0 + 1, x0 + min(w, 700)) if max(at(x, y)) < 100)
    if want_text and dark < 20:
        fail(f"file label shows no text ({dark} dark pixels)")
    if not want_text and dark > 0:
        fail(f"file label should be empty but has {dark} dark pixels")

    print(f"content top {top - y0} px below the window top; file label at rows "
          f"{top - y0 + LABEL_TOP}..{top - y0 + LABEL_TOP + LABEL_HEIGHT - 1}; "
          f"{azure} azure samples; {dark} dark label pixels")


if __name__ == "__main__":
    main()
