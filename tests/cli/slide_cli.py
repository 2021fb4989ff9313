"""Checks of the corvane-slide tool, run by the *_test.sh scripts beside this file.

    slide_cli.py real BINARY DATA_DIR     real slides against OpenSlide (exit 77 when absent)
    slide_cli.py fixtures BINARY          flat TIFFs and pyramids made here with libvips

Every check prints one line on failure; the exit status is 1 when any failed.
"""

import json
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

SKIP = 77
failures = []
checks = [0]


def check(condition, message):
    checks[0] += 1
    if not condition:
        failures.append(message)
        print("FAIL:", message)
    return condition


def run(binary, *args, timeout=300):
    result = subprocess.run([binary, *args], capture_output=True, timeout=timeout)
    return result.returncode, result.stdout, result.stderr.decode("utf-8", "replace")


# --- pictures ---------------------------------------------------------------------------------


def read_pnm(path):
    """(width, height, channels, maxval, samples) of a binary P5/P6 file; samples is a flat list."""
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    at += 1  # the single whitespace after maxval
    kind, width, height, maxval = fields[0], int(fields[1]), int(fields[2]), int(fields[3])
    channels = 3 if kind == b"P6" else 1
    count = width * height * channels
    body = data[at:]
    if maxval > 255:
        samples = list(struct.unpack(">%dH" % count, body[:2 * count]))
        size_ok = len(body) == 2 * count
    else:
        samples = list(body[:count])
        size_ok = len(body) == count
    return {"kind": kind, "width": width, "height": height, "channels": channels,
            "maxval": maxval, "samples": samples, "size_ok": size_ok}


def write_pnm(path, width, height, channels, bits, seed):
    """A deterministic picture with gradients and noise; returns its samples."""
    rng = random.Random(seed)
    maxval = 65535 if bits == 16 else 255
    samples = []
    for y in range(height):
        for x in range(width):
            for c in range(channels):
                base = (x * (3 + c) + y * (5 - c)) * maxval // (3 * (width + height))
                samples.append(min(maxval, base + rng.randrange(0, maxval // 16 + 1)))
    with open(path, "wb") as f:
        f.write(b"P%d\n%d %d\n%d\n" % (6 if channels == 3 else 5, width, height, maxval))
        if bits == 16:
            f.write(struct.pack(">%dH" % len(samples), *samples))
        else:
            f.write(bytes(samples))
    return samples


def crop(samples, width, channels, x, y, w, h):
    out = []
    for row in range(y, y + h):
        start = (row * width + x) * channels
        out.extend(samples[start:start + w * channels])
    return out


def max_difference(a, b):
    if len(a) != len(b):
        return None
    return max((abs(p - q) for p, q in zip(a, b)), default=0)


def expect_failure(binary, label, path, *args, timeout=300):
    """The command fails with status 1, nothing on stdout and one stderr line naming the file."""
    code, out, err = run(binary, *args, timeout=timeout)
    check(code == 1, "%s: exit status %d, expected 1 (%r)" % (label, code, err))
    check(out == b"", "%s: printed on standard output" % label)
    check(err.count("\n") == 1 and err.endswith("\n"), "%s: stderr is not one line: %r" % (label, err))
    check(path in err, "%s: stderr does not name %s: %r" % (label, path, err))
    return err


def expect_usage(binary, label, *args):
    code, out, err = run(binary, *args)
    check(code == 2, "%s: exit status %d, expected 2" % (label, code))
    check(err.startswith("usage:") and err.count("\n") == 1, "%s: not one usage line: %r" % (label, err))


def info(binary, path):
    code, out, err = run(binary, "info", path)
    if not check(code == 0, "info %s: exit %d: %s" % (path, code, err)):
        return None
    try:
        return json.loads(out)
    except ValueError as error:
        check(False, "info %s: not JSON: %s" % (path, error))
        return None


# --- TIFF patching ----------------------------------------------------------------------------


def patch_tag(path, tag, value):
    """Sets a SHORT or LONG tag of the first directory of a classic TIFF in place."""
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        order = "<" if data[:2] == b"II" else ">"
        ifd = struct.unpack(order + "I", data[4:8])[0]
        count = struct.unpack(order + "H", data[ifd:ifd + 2])[0]
        for i in range(count):
            at = ifd + 2 + 12 * i
            entry_tag, entry_type = struct.unpack(order + "HH", data[at:at + 4])
            if entry_tag == tag:
                if entry_type == 3:
                    data[at + 8:at + 10] = struct.pack(order + "H", value)
                else:
                    data[at + 8:at + 12] = struct.pack(order + "I", value)
                f.seek(0)
                f.write(data)
                return True
    return False


# --- real slides ------------------------------------------------------------------------------


def real_slides(binary, data):
    slide_path = os.path.join(data, "CMU-1-Small-Region.svs")
    if not os.path.exists(slide_path):
        print("real slides not available in", data)
        return SKIP
    try:
        import openslide
    except ImportError:
        print("python3-openslide not installed")
        return SKIP

    def rgb(image):
        return list(image.convert("RGB").tobytes())

    for name in ["CMU-1-Small-Region.svs", "boxes.tiff"]:
        path = os.path.join(data, name)
        reference = openslide.OpenSlide(path)
        props = reference.properties
        report = info(binary, path)
        if report is None:
            continue
        check(report["file_size"] == os.path.getsize(path), name + ": file_size")
        kind = {"aperio": 2, "generic-tiff": 0}[props["openslide.vendor"]]
        check(report["format_kind"] == kind, name + ": format_kind %r" % report["format_kind"])
        check(len(report["images"]) == 1, name + ": one image")
        image = report["images"][0]
        levels = [(lv["width"], lv["height"]) for lv in image["levels"]]
        check(levels == [tuple(d) for d in reference.level_dimensions],
              name + ": levels %r vs %r" % (levels, reference.level_dimensions))
        for index, level in enumerate(image["levels"]):
            tw = int(props["openslide.level[%d].tile-width" % index])
            th = int(props["openslide.level[%d].tile-height" % index])
            check((level["tile_width"], level["tile_height"]) == (tw, th), name + ": tile size")
            check(level["columns"] == -(-level["width"] // tw) and
                  level["rows"] == -(-level["height"] // th), name + ": grid of level %d" % index)
        if "openslide.mpp-x" in props:
            mpp = float(props["openslide.mpp-x"])
            check(image["mpp"] is not None and abs(image["mpp"] - mpp) < 1e-9,
                  name + ": mpp %r vs %r" % (image["mpp"], mpp))
            check(abs(image["resolution"][0] - 25400 / mpp) < 1e-6, name + ": resolution")
        else:
            check(image["mpp"] is None, name + ": mpp should be null")
        if "openslide.objective-power" in props:
            check(image["magnification"] == float(props["openslide.objective-power"]),
                  name + ": magnification")
        check(image["description"] == props.get("tiff.ImageDescription", ""), name + ": description")
        expected = {k: list(v.size) for k, v in reference.associated_images.items()}
        check(image["associated"] == expected,
              name + ": associated %r vs %r" % (image["associated"], expected))

    scratch = tempfile.mkdtemp(prefix="corvane-cli-")
    try:
        cases = [("CMU-1-Small-Region.svs", 0, c, r, 3) for c, r in [(0, 0), (4, 6), (9, 12)]]
        cases += [("boxes.tiff", 0, 4, 3, 0), ("boxes.tiff", 1, 2, 1, 0), ("boxes.tiff", 0, 1, 2, 0)]
        for name, level, column, row, tolerance in cases:
            path = os.path.join(data, name)
            reference = openslide.OpenSlide(path)
            out = os.path.join(scratch, "tile.ppm")
            label = "%s tile %d,%d level %d" % (name, column, row, level)
            code, _, err = run(binary, "tile", path, "--level", str(level), "--col", str(column),
                               "--row", str(row), "-o", out)
            if not check(code == 0, label + ": exit %d %s" % (code, err)):
                continue
            tw = int(reference.properties["openslide.level[%d].tile-width" % level])
            th = int(reference.properties["openslide.level[%d].tile-height" % level])
            lw, lh = reference.level_dimensions[level]
            w, h = min(tw, lw - column * tw), min(th, lh - row * th)
            pnm = read_pnm(out)
            check(pnm["kind"] == b"P6" and pnm["size_ok"], label + ": P6 body")
            check((pnm["width"], pnm["height"]) == (w, h), label + ": size %dx%d, expected %dx%d"
                  % (pnm["width"], pnm["height"], w, h))
            down = reference.level_downsamples[level]
            region = reference.read_region((int(column * tw * down), int(row * th * down)), level, (w, h))
            diff = max_difference(pnm["samples"], rgb(region))
            check(diff is not None and diff <= tolerance, label + ": differs by %r" % diff)

        path = os.path.join(data, "CMU-1-Small-Region.svs")
        reference = openslide.OpenSlide(path)
        for which, picture in reference.associated_images.items():
            out = os.path.join(scratch, which + ".ppm")
            code, _, err = run(binary, "associated", path, which, "-o", out)
            if not check(code == 0, "associated %s: exit %d %s" % (which, code, err)):
                continue
            pnm = read_pnm(out)
            check((pnm["width"], pnm["height"]) == picture.size, "associated %s: size" % which)
            diff = max_difference(pnm["samples"], rgb(picture))
            check(diff is not None and diff <= 3, "associated %s: differs by %r" % (which, diff))

        unreadable = os.path.join(data, "unreadable.svs")
        unopenable = os.path.join(data, "unopenable.tiff")
        out = os.path.join(scratch, "never.ppm")
        expect_failure(binary, "undecodable JPEG tile", unreadable, "tile", unreadable,
                       "--level", "0", "--col", "0", "--row", "0", "-o", out)
        expect_failure(binary, "unknown codec", unopenable, "tile", unopenable,
                       "--level", "0", "--col", "0", "--row", "0", "-o", out)
        check(not os.path.exists(out), "a failed tile left an output file")
        with open(path, "rb") as f:
            whole = f.read()
        for length in [0, 7, 5000, len(whole) // 3]:
            cut = os.path.join(scratch, "cut%d.svs" % length)
            with open(cut, "wb") as f:
                f.write(whole[:length])
            code, _, _ = run(binary, "info", cut)
            if code != 0:
                expect_failure(binary, "info of %d bytes" % length, cut, "info", cut)
            # The last tile lies past any cut.
            expect_failure(binary, "tile of %d bytes" % length, cut, "tile", cut, "--level", "0",
                           "--col", "9", "--row", "12", "-o", out)
        code, _, err = run(binary, "bench", path, "--tiles", "20", "--threads", "2")
        check(code == 0, "bench on the real slide: %d %s" % (code, err))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return 0


# --- fixtures made with libvips ---------------------------------------------------------------


def vips(*args):
    result = subprocess.run(["vips", *args], capture_output=True)
    return result.returncode == 0


def fixtures(binary):
    if shutil.which("vips") is None:
        print("vips not installed")
        return SKIP
    scratch = tempfile.mkdtemp(prefix="corvane-cli-")
    try:
        flat_cases = [
            # name, width, height, channels, bits, expected pixel format, levels
            ("rgb8", 1100, 1030, 3, 8, 4, [(1100, 1030, 5, 5), (275, 257, 2, 2)]),
            ("gray8", 300, 700, 1, 8, 6, [(300, 700, 2, 3)]),
            ("gray16", 700, 500, 1, 16, 11, [(700, 500, 3, 2)]),
            ("rgb16", 520, 270, 3, 16, 12, [(520, 270, 3, 2)]),
        ]
        for name, width, height, channels, bits, pixel_format, levels in flat_cases:
            source = os.path.join(scratch, name + (".ppm" if channels == 3 else ".pgm"))
            samples = write_pnm(source, width, height, channels, bits, seed=len(name) + width)
            path = os.path.join(scratch, name + ".tif")
            if not check(vips("copy", source, path + "[compression=none]"), name + ": vips"):
                continue
            report = info(binary, path)
            if report:
                image = report["images"][0]
                check(report["format_kind"] == 0, name + ": format_kind")
                got = [(lv["width"], lv["height"], lv["columns"], lv["rows"]) for lv in image["levels"]]
                check(got == levels, name + ": levels %r" % got)
                check(all(lv["tile_width"] == 256 and lv["tile_height"] == 256
                          for lv in image["levels"]), name + ": tile size")
                check(image["pixel_format"] == pixel_format, name + ": pixel_format")
                check(image["compression"] == 1 and image["subsampling"] == 1, name + ": codes")
                check(image["associated"] == {}, name + ": associated")
                check(report["file_size"] == os.path.getsize(path), name + ": file_size")
            last_column, last_row = levels[0][2] - 1, levels[0][3] - 1
            for column, row in [(0, 0), (last_column, last_row)]:
                out = os.path.join(scratch, "%s_%d_%d.pnm" % (name, column, row))
                label = "%s tile %d,%d" % (name, column, row)
                code, _, err = run(binary, "tile", path, "--level", "0", "--col", str(column),
                                   "--row", str(row), "-o", out)
                if not check(code == 0, label + ": exit %d %s" % (code, err)):
                    continue
                pnm = read_pnm(out)
                w, h = min(256, width - 256 * column), min(256, height - 256 * row)
                check(pnm["kind"] == (b"P6" if channels == 3 else b"P5"), label + ": PNM kind")
                check(pnm["maxval"] == (65535 if bits == 16 else 255), label + ": maxval")
                check((pnm["width"], pnm["height"]) == (w, h) and pnm["size_ok"], label + ": size")
                expected = crop(samples, width, channels, 256 * column, 256 * row, w, h)
                check(pnm["samples"] == expected, label + ": pixels differ")
            out = os.path.join(scratch, "never.pnm")
            expect_failure(binary, name + " label", path, "associated", path, "label", "-o", out)
            expect_failure(binary, name + " tile past the grid", path, "tile", path, "--level",
                           "0", "--col", str(last_column + 1), "--row", "0", "-o", out)
            expect_failure(binary, name + " bench without JPEG tiles", path, "bench", path)

        # A JPEG pyramid: tiles against OpenSlide when it is there; bench output.
        source = os.path.join(scratch, "rgb8.ppm")
        pyramid = os.path.join(scratch, "pyramid.tif")
        if check(vips("tiffsave", source, pyramid, "--tile", "--pyramid", "--compression", "jpeg",
                      "--tile-width", "256", "--tile-height", "256"), "vips pyramid"):
            report = info(binary, pyramid)
            if report:
                check(report["loader"] == "pyramid" and
                      report["images"][0]["compression"] == 7, "pyramid: loader and compression")
            out = os.path.join(scratch, "pyramid_tile.ppm")
            code, _, err = run(binary, "tile", pyramid, "--level", "0", "--col", "4", "--row", "4",
                               "-o", out)
            if check(code == 0, "pyramid tile: %d %s" % (code, err)):
                pnm = read_pnm(out)
                check((pnm["width"], pnm["height"]) == (76, 6), "pyramid tile: edge size")
                try:
                    import openslide
                    region = openslide.OpenSlide(pyramid).read_region((1024, 1024), 0, (76, 6))
                    diff = max_difference(pnm["samples"], list(region.convert("RGB").tobytes()))
                    check(diff is not None and diff <= 3, "pyramid tile vs OpenSlide: %r" % diff)
                except ImportError:
                    pass
            code, out_text, err = run(binary, "bench", pyramid, "--tiles", "12", "--threads", "2")
            if check(code == 0, "bench: exit %d %s" % (code, err)):
                bench = json.loads(out_text)
                check(bench["tiles"] == 12 and bench["threads"] == 2, "bench: counts")
                check(bench["tiles_per_second"] > 0 and bench["bare_tiles_per_second"] > 0,
                      "bench: rates")
                check(abs(bench["ratio_to_bare"] - bench["tiles_per_second"] /
                          bench["bare_tiles_per_second"]) < 1e-9, "bench: ratio")

        # Hostile and unsupported files.
        flat = os.path.join(scratch, "rgb8.tif")
        out = os.path.join(scratch, "never.pnm")
        missing = os.path.join(scratch, "missing.tif")
        expect_failure(binary, "missing file", missing, "info", missing)
        expect_failure(binary, "directory", scratch, "info", scratch)
        garbage = os.path.join(scratch, "garbage.tif")
        with open(garbage, "wb") as f:
            f.write(bytes(random.Random(5).randrange(256) for _ in range(5000)))
        err = expect_failure(binary, "garbage", garbage, "info", garbage)
        check("not a TIFF" in err, "garbage: reason %r" % err)
        empty = os.path.join(scratch, "empty.tif")
        open(empty, "wb").close()
        expect_failure(binary, "empty file", empty, "info", empty)
        with open(flat, "rb") as f:
            whole = f.read()
        for length in [6, 100, len(whole) // 2]:
            cut = os.path.join(scratch, "cut%d.tif" % length)
            with open(cut, "wb") as f:
                f.write(whole[:length])
            expect_failure(binary, "flat cut to %d bytes" % length, cut, "tile", cut, "--level",
                           "0", "--col", "0", "--row", "0", "-o", out)
        unknown = os.path.join(scratch, "unknown_codec.tif")
        shutil.copy(flat, unknown)
        check(patch_tag(unknown, 259, 34712), "patch compression")
        err = expect_failure(binary, "flat with an unknown codec", unknown, "info", unknown)
        check("compression 34712" in err, "unknown codec: reason %r" % err)
        tiled = os.path.join(scratch, "tiled_unknown.tif")
        if check(vips("tiffsave", source, tiled, "--tile", "--compression", "none"), "vips tiled"):
            check(patch_tag(tiled, 259, 34712), "patch tiled compression")
            expect_failure(binary, "tiled with an unknown codec", tiled, "tile", tiled, "--level",
                           "0", "--col", "0", "--row", "0", "-o", out)
        # Special files: refused before anything waits on them, by every command. A hang
        # would run into the timeout.
        fifo = os.path.join(scratch, "pipe.svs")
        os.mkfifo(fifo)
        loop = os.path.join(scratch, "loop.tif")
        os.symlink(os.path.join(scratch, "loop2.tif"), loop)
        os.symlink(loop, os.path.join(scratch, "loop2.tif"))
        specials = [(fifo, "named pipe"), (scratch, "directory"), ("/dev/zero", "device"),
                    (loop, "symbolic link loop")]
        commands = [["info"], ["tile", "--level", "0", "--col", "0", "--row", "0", "-o", out],
                    ["associated", "label", "-o", out], ["bench"],
                    ["region", "--chain-level", "0", "--x", "0", "--y", "0", "--width", "4",
                     "--height", "4", "-o", out],
                    ["overview", "--size", "64", "-o", out]]
        for path, kind in specials:
            for command in commands:
                label = "%s %s" % (command[0], kind)
                args = [command[0], path] + command[1:]
                try:
                    err = expect_failure(binary, label, path, *args, timeout=10)
                    check(kind in err, "%s: reason %r" % (label, err))
                except subprocess.TimeoutExpired:
                    check(False, "%s: still running after 10 s" % label)
        unwritable = os.path.join(scratch, "no_such_folder", "x.ppm")
        expect_failure(binary, "unwritable output", unwritable, "tile", flat, "--level", "0",
                       "--col", "0", "--row", "0", "-o", unwritable)
        check(not os.path.exists(out), "a failed command left an output file")

        # Bad arguments.
        expect_usage(binary, "no arguments")
        expect_usage(binary, "unknown command", "frobnicate", flat)
        expect_usage(binary, "info without file", "info")
        expect_usage(binary, "tile without level", "tile", flat, "--col", "0", "--row", "0", "-o", out)
        expect_usage(binary, "tile with a word for a level", "tile", flat, "--level", "one",
                     "--col", "0", "--row", "0", "-o", out)
        expect_usage(binary, "negative column", "tile", flat, "--level", "0", "--col", "-1",
                     "--row", "0", "-o", out)
        expect_usage(binary, "unknown option", "info", flat, "--fast", "1")
        expect_usage(binary, "option without value", "tile", flat, "--level")
        expect_usage(binary, "associated of a wrong name", "associated", flat, "overview", "-o", out)
        expect_usage(binary, "bench with zero threads", "bench", flat, "--threads", "0")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return 0


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    mode, binary = sys.argv[1], sys.argv[2]
    if mode == "real":
        status = real_slides(binary, sys.argv[3] if len(sys.argv) > 3 else "")
    elif mode == "fixtures":
        status = fixtures(binary)
    else:
        print(__doc__)
        return 2
    if failures:
        print("%d of %d checks failed" % (len(failures), checks[0]))
        return 1
    print("%d checks passed" % checks[0])
    return status


if __name__ == "__main__":
    sys.exit(main())
