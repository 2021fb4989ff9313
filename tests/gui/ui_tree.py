#!/usr/bin/env python3
"""Queries on the viewer's window-tree trace (the file CORVANE_TRACE_UI names: one JSON object
per visible component, with screen bounds; see app/UiTrace.h).

Usage:
  ui_tree.py find TRACE [FILTERS] [--nth N]
      Prints "X Y W H ENABLED TICKED" of the N-th (from 0) matching component; fails when
      there is none.
  ui_tree.py text TRACE [FILTERS] [--nth N]
      Prints the "text" of the N-th match (what the component says it shows).
  ui_tree.py list TRACE [FILTERS] [--left-to-right]
      Prints "ENABLED TICKED TITLE" of every match, in tree order (menu items, toolbar
      buttons) or by their left edges. Titles keep their tabs.
  ui_tree.py tips TRACE [FILTERS]
      Prints the tooltip of every match.
  ui_tree.py count TRACE [FILTERS]
  ui_tree.py image TRACE [--name REGEX] [--nth N]
      Prints "X Y W H" of the part of the image visible on the screen of the N-th document
      view (of those whose viewport's name matches); the view's margins are its viewport's
      size, so the image lies inside them. Fails when none is visible.
  ui_tree.py scroll TRACE [--name REGEX] [--nth N]
      Prints the scroll position of that view as fractions of its range, in thousandths.
FILTERS: --class REGEX, --title REGEX, --name REGEX, --text REGEX, --window N (a top-level
window: 0 is the main window), --popup (in a pop-up menu window), --enabled 0/1, --within
X,Y,W,H (lying inside that screen rectangle). Regexes are searched (re.search).
"""
import json
import re
import sys


def load(path):
    try:
        with open(path, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]
    except (OSError, ValueError):
        return []


def matches(rows, filters):
    popup_windows = {r["window"] for r in rows if "PopupMenu" in r["class"] and r["depth"] == 0}
    for r in rows:
        ok = True
        for key, value in filters.items():
            if key in ("class", "title", "name", "text"):
                ok = ok and re.search(value, r[key]) is not None
            elif key == "window":
                ok = ok and r["window"] == int(value)
            elif key == "enabled":
                ok = ok and r["enabled"] == int(value)
            elif key == "popup":
                ok = ok and r["window"] in popup_windows
            elif key == "within":
                x, y, w, h = map(int, value.split(","))
                ok = ok and (x <= r["x"] and y <= r["y"] and r["x"] + r["w"] <= x + w
                             and r["y"] + r["h"] <= y + h)
        if ok:
            yield r


def view_geometry(rows, mode, name, nth):
    """The N-th ImageView's visible image area, or its scroll fractions (screen pixels)."""
    seen = 0
    for i, r in enumerate(rows):
        if r["class"] != "MyViewport" or not re.search(name, r["name"]):
            continue
        inner = next((c for c in rows[i + 1:] if "Viewport::AccessibilityIgnoredComponent"
                      in c["class"]), None)
        view = next((c for c in rows[i + 1:] if c["class"] == "ImageView"), None)
        if inner is None or view is None:
            continue
        if seen < nth:
            seen += 1
            continue
        if mode == "scroll":
            fx = (inner["x"] - view["x"]) / max(1, view["w"] - inner["w"])
            fy = (inner["y"] - view["y"]) / max(1, view["h"] - inner["h"])
            print(round(fx * 1000), round(fy * 1000))
            return 0
        mx, my = r["w"], r["h"]
        left = max(view["x"] + mx, inner["x"])
        top = max(view["y"] + my, inner["y"])
        right = min(view["x"] + view["w"] - mx, inner["x"] + inner["w"])
        bottom = min(view["y"] + view["h"] - my, inner["y"] + inner["h"])
        if right <= left or bottom <= top:
            break
        print(left, top, right - left, bottom - top)
        return 0
    print("no visible image", file=sys.stderr)
    return 1


def main():
    mode, path = sys.argv[1], sys.argv[2]
    filters, nth = {}, 0
    args = sys.argv[3:]
    i = 0
    while i < len(args):
        key = args[i][2:]
        if key in ("popup", "left-to-right"):
            filters[key] = True
            i += 1
            continue
        if key == "nth":
            nth = int(args[i + 1])
        else:
            filters[key] = args[i + 1]
        i += 2
    rows = load(path)
    if mode in ("image", "scroll"):
        return view_geometry(rows, mode, filters.get("name", ""), nth)
    by_x = filters.pop("left-to-right", False)
    found = list(matches(rows, filters))
    if by_x:
        found.sort(key=lambda r: r["x"])
    if mode == "count":
        print(len(found))
        return 0
    if mode == "list":
        for r in found:
            print(r["enabled"], r["ticked"], r["title"])
        return 0
    if mode == "tips":
        for r in found:
            print(r["tip"])
        return 0
    if len(found) <= nth:
        print(f"no match for {filters} (#{nth})", file=sys.stderr)
        return 1
    r = found[nth]
    if mode == "find":
        print(r["x"], r["y"], r["w"], r["h"], r["enabled"], r["ticked"])
    elif mode == "text":
        print(r["text"])
    return 0


if __name__ == "__main__":
    sys.exit(main())
