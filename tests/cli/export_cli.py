"""Checks of `corvane-slide export`, run by export_test.sh: files read back by libtiff (tiffinfo,
tiffcmp), libvips and Pillow against `corvane-slide region` of the same area and level, turns
against numpy.rot90, BigTIFF through a lowered threshold, LZW exports read again by our own
loader, and the faults (read-only folder, full disk, interrupt, kill) that must leave the
previous file as it was and nothing beside it.

    export_cli.py BINARY [DATA_DIR]

With DATA_DIR (the real slides), a JPEG export of a real slide is checked too.

Every check prints one line on failure; the exit status is 1 when any failed.
"""

import json
import os
import signal
import subprocess
import sys
import tempfile
import time

import numpy
from PIL import Image

from slide_cli import check, checks, failures


def run(*args, env=None, prefix=()):
    result = subprocess.run([*prefix, *args], capture_output=True, timeout=300, env=env)
    return result.returncode, result.stdout.decode(), result.stderr.decode("utf-8", "replace")


# --- pictures ---------------------------------------------------------------------------------


def read_pnm(path):
    """A binary PGM or PPM as an array (height, width[, 3]); 16-bit samples as uint16."""
    with open(path, "rb") as f:
        data = f.read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":  # vips writes a comment line
            at = data.index(b"\n", at) + 1
            continue
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    at += 1
    width, height, maxval = int(fields[1]), int(fields[2]), int(fields[3])
    channels = 3 if fields[0] == b"P6" else 1
    dtype = numpy.dtype(">u2") if maxval > 255 else numpy.uint8
    pixels = numpy.frombuffer(data[at:], dtype=dtype, count=width * height * channels)
    shape = (height, width, 3) if channels == 3 else (height, width)
    return pixels.reshape(shape).astype(numpy.uint16 if maxval > 255 else numpy.uint8)


def write_pnm(path, pixels):
    channels = 3 if pixels.ndim == 3 else 1
    height, width = pixels.shape[:2]
    maxval = 65535 if pixels.dtype == numpy.uint16 else 255
    with open(path, "wb") as f:
        f.write(b"P%d\n%d %d\n%d\n" % (6 if channels == 3 else 5, width, height, maxval))
        f.write(pixels.astype(">u2" if maxval > 255 else numpy.uint8).tobytes())


def synthetic(width, height, channels, bits, seed):
    """Gradients, rings and noise: a wrong turn, crop or channel shows."""
    rng = numpy.random.default_rng(seed)
    y, x = numpy.mgrid[0:height, 0:width]
    top = 65535 if bits == 16 else 255
    planes = []
    for c in range(channels):
        ring = numpy.sin(numpy.hypot(x - width / 3, y - height / (2 + c)) / (9 + 4 * c))
        value = (x * (2 + c) + y * (3 - c) % 7) / (width + height) * 0.6 + 0.25 * ring + 0.3
        value = value * top + rng.integers(0, top // 64 + 1, size=value.shape)
        planes.append(numpy.clip(value, 0, top))
    out = numpy.stack(planes, axis=-1) if channels == 3 else planes[0]
    return out.astype(numpy.uint16 if bits == 16 else numpy.uint8)


def read_with_pillow(path):
    with Image.open(path) as image:
        return numpy.asarray(image)


def read_with_vips(path, folder):
    out = os.path.join(folder, "vips-%d.pnm" % checks[0])
    code, _, err = run("vips", "copy", path, out)
    if code != 0:
        return None
    return read_pnm(out)


def region(binary, slide, level, x, y, width, height, folder):
    out = os.path.join(folder, "region-%d.pnm" % checks[0])
    code, _, err = run(binary, "region", slide, "--chain-level", str(level), "--x", str(x),
                       "--y", str(y), "--width", str(width), "--height", str(height), "-o", out)
    return read_pnm(out) if code == 0 else None


def same(a, b):
    return a is not None and b is not None and a.shape == b.shape and (a == b).all()


def mean_difference(a, b):
    if a is None or b is None or a.shape != b.shape:
        return 999.0
    return float(numpy.abs(a.astype(int) - b.astype(int)).mean())


def export(binary, slide, out, *options, env=None, prefix=()):
    code, stdout, err = run(binary, "export", slide, *options, "-o", out, env=env, prefix=prefix)
    report = None
    if code == 0:
        lines = stdout.strip().splitlines()
        if check(len(lines) == 1, "%s: one JSON line, got %r" % (out, stdout)):
            report = json.loads(lines[0])
    return code, report, err


def listing(folder):
    return sorted(os.listdir(folder))


# --- checks -----------------------------------------------------------------------------------


def round_trips(binary, work):
    source = synthetic(1500, 1100, 3, 8, 1)
    write_pnm(os.path.join(work, "source.ppm"), source)
    slide = os.path.join(work, "pyramid.tif")
    # Tiles that are not square: a quarter turn makes bands as high as a tile is wide.
    if not check(run("vips", "tiffsave", os.path.join(work, "source.ppm"), slide, "--tile",
                     "--tile-width", "256", "--tile-height", "128", "--pyramid",
                     "--compression", "jpeg", "--Q", "92")[0] == 0, "vips pyramid"):
        return
    cases = [
        # format, level, (x, y, width, height) or None, turns
        ("tiff", 0, None, 0),
        ("tiff-lzw", 0, (123, 77, 901, 555), 1),
        ("tiff", 0, (0, 1000, 1500, 100), 2),
        ("tiff-lzw", 1, (10, 20, 300, 400), 3),
        ("tiff-lzw", 3, None, 0),
        ("jpeg", 0, (300, 200, 800, 700), 0),
        ("jpeg", 1, None, 1),
    ]
    for fmt, level, area, turns in cases:
        name = "%s-l%d-%s-t%d" % (fmt, level, "all" if area is None else "crop", turns)
        out = os.path.join(work, name + (".jpg" if fmt == "jpeg" else ".tif"))
        options = ["--level", str(level), "--format", fmt, "--rotate", str(turns)]
        if area is not None:
            options += ["--x", str(area[0]), "--y", str(area[1]), "--width", str(area[2]),
                        "--height", str(area[3])]
        if fmt == "jpeg":
            options += ["--quality", "95"]
        code, report, err = export(binary, slide, out, *options)
        if not check(code == 0 and report, "%s: exit %d %s" % (name, code, err)):
            continue
        if area is None:
            # vips stores every level, so the chain's level is the stored one.
            stored = json.loads(run(binary, "info", slide)[1])["images"][0]["levels"][level]
            area = (0, 0, stored["width"], stored["height"])
        expected = region(binary, slide, level, *area, work)
        if not check(expected is not None, name + ": region"):
            continue
        expected = numpy.rot90(expected, k=-turns)
        check(report["format"] == fmt and report["width"] == expected.shape[1] and
              report["height"] == expected.shape[0] and report["bytes"] == os.path.getsize(out),
              "%s: report %r" % (name, report))
        pillow = read_with_pillow(out)
        vips = read_with_vips(out, work)
        if fmt == "jpeg":
            check(mean_difference(pillow, expected) < 1.5,
                  "%s: Pillow mean difference %.2f" % (name, mean_difference(pillow, expected)))
            check(mean_difference(vips, expected) < 1.5, name + ": vips mean difference")
            continue
        code, info, err = run("tiffinfo", out)
        check(code == 0 and "Error" not in err and "Created by Velaxis Services" in info,
              "%s: tiffinfo %d %s" % (name, code, err))
        check(same(pillow, expected), name + ": Pillow pixels")
        check(same(vips, expected), name + ": vips pixels")
        if fmt == "tiff-lzw":
            # libtiff's own decode of the LZW strips equals an uncompressed export.
            plain = out.replace(".tif", "-plain.tif")
            decoded = out.replace(".tif", "-decoded.tif")
            if check(export(binary, slide, plain, *[o if o != "tiff-lzw" else "tiff"
                                                    for o in options])[0] == 0, name + ": plain"):
                check(run("tiffcp", "-c", "none", out, decoded)[0] == 0, name + ": tiffcp")
                check(run("tiffcmp", decoded, plain)[0] == 0, name + ": tiffcmp")
            # Our own viewer opens what it wrote.
            code, info, err = run(binary, "info", out)
            check(code == 0 and json.loads(info)["loader"] == "flat",
                  "%s: reopened %d %s" % (name, code, err))
            again = region(binary, out, 0, 0, 0, expected.shape[1], expected.shape[0], work)
            check(same(again, expected), name + ": reopened pixels")

    # BigTIFF once the file reaches the (lowered) threshold; every reader still reads it.
    big = os.path.join(work, "big.tif")
    code, report, err = export(binary, slide, big, "--level", "1", "--format", "tiff-lzw",
                               "--bigtiff-threshold", "1000")
    if check(code == 0, "bigtiff: " + err):
        code, dump, _ = run("tiffdump", big)
        check("BigTIFF" in dump, "bigtiff: tiffdump says %r" % dump[:80])
        expected = region(binary, slide, 1, 0, 0, 750, 550, work)
        check(same(read_with_pillow(big), expected), "bigtiff: Pillow pixels")
        check(same(read_with_vips(big, work), expected), "bigtiff: vips pixels")
        check(same(region(binary, big, 0, 0, 0, 750, 550, work), expected),
              "bigtiff: reopened pixels")


def sixteen_bit(binary, work):
    source = synthetic(700, 500, 1, 16, 2)
    write_pnm(os.path.join(work, "gray16.pgm"), source)
    slide = os.path.join(work, "gray16.tif")
    if not check(run("vips", "copy", os.path.join(work, "gray16.pgm"),
                     slide + "[compression=none]")[0] == 0, "vips 16-bit"):
        return
    expected = region(binary, slide, 0, 50, 60, 400, 300, work)
    crop = ["--x", "50", "--y", "60", "--width", "400", "--height", "300"]
    kept = os.path.join(work, "kept16.tif")
    code, report, err = export(binary, slide, kept, "--level", "0", "--format", "tiff-lzw", *crop)
    if check(code == 0 and report["pixel_format"] == 11, "16-bit: %s" % err):
        check(same(read_with_pillow(kept).astype(numpy.uint16), expected), "16-bit: Pillow pixels")
    eight = os.path.join(work, "eight.tif")
    code, report, err = export(binary, slide, eight, "--level", "0", "--format", "tiff", "--8bit",
                               *crop)
    scaled = ((expected.astype(numpy.uint32) * 255 + 32767) // 65535).astype(numpy.uint8)
    if check(code == 0 and report["pixel_format"] == 6, "8-bit: %s" % err):
        check(same(read_with_pillow(eight), scaled), "8-bit: Pillow pixels")
    jpeg = os.path.join(work, "gray16.jpg")
    code, report, err = export(binary, slide, jpeg, "--level", "0", "--quality", "95", *crop)
    if check(code == 0 and report["pixel_format"] == 6, "16-bit JPEG: %s" % err):
        check(mean_difference(read_with_pillow(jpeg), scaled) < 1.5, "16-bit JPEG: pixels")


def refusals(binary, work):
    # Wider than a JPEG can be: refused with the reason; TIFF takes it.
    wide = numpy.full((2, 65501), 128, dtype=numpy.uint8)
    write_pnm(os.path.join(work, "wide.pgm"), wide)
    slide = os.path.join(work, "wide.tif")
    check(run("vips", "copy", os.path.join(work, "wide.pgm"), slide + "[compression=none]")[0] == 0,
          "vips wide")
    code, _, err = export(binary, slide, os.path.join(work, "wide.jpg"), "--level", "0")
    check(code == 1 and "65500" in err and err.count("\n") == 1, "wide JPEG: %d %r" % (code, err))
    check(not os.path.exists(os.path.join(work, "wide.jpg")), "wide JPEG: no file")
    code, _, err = export(binary, slide, os.path.join(work, "wide.tif"), "--level", "0",
                          "--format", "tiff")
    check(code == 0, "wide TIFF: " + err)
    code, _, err = export(binary, slide, os.path.join(work, "x.tif"), "--level", "0", "--x",
                          "70000", "--y", "0", "--width", "5", "--height", "1")
    check(code == 1 and "outside" in err, "outside: %d %r" % (code, err))
    code, _, err = export(binary, slide, os.path.join(work, "x.tif"), "--level", "0",
                          "--format", "png")
    check(code == 2 and err.startswith("usage:"), "unknown format: %d %r" % (code, err))
    code, _, err = export(binary, slide, os.path.join(work, "x.tif"), "--level", "0", "--x", "1")
    check(code == 2, "half a region: %d %r" % (code, err))


def faults(binary, work):
    """Each fault leaves the previous file byte for byte and nothing else in its folder."""
    source = synthetic(2000, 1600, 3, 8, 3)
    write_pnm(os.path.join(work, "faults.ppm"), source)
    slide = os.path.join(work, "faults.tif")
    if not check(run("vips", "tiffsave", os.path.join(work, "faults.ppm"), slide, "--tile",
                     "--pyramid", "--compression", "jpeg")[0] == 0, "vips fault slide"):
        return
    os.chmod(work, 0o755)
    os.chmod(slide, 0o644)
    folder = os.path.join(work, "target")
    os.mkdir(folder)
    target = os.path.join(folder, "previous.tif")
    previous = b"the previous export\n" * 1000
    with open(target, "wb") as f:
        f.write(previous)

    def untouched(name):
        with open(target, "rb") as f:
            check(f.read() == previous, name + ": the previous file changed")
        check(listing(folder) == ["previous.tif"], "%s: folder holds %r" % (name, listing(folder)))

    options = ["--level", "0", "--format", "tiff"]
    # A folder that cannot be written (root ignores permissions: the export runs as nobody).
    os.chmod(target, 0o666)
    os.chmod(folder, 0o555)
    prefix = ("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups") \
        if os.geteuid() == 0 else ()
    code, _, err = export(binary, slide, target, *options, prefix=prefix)
    check(code == 1 and err.count("\n") == 1 and "ermission" in err,
          "read-only folder: %d %r" % (code, err))
    os.chmod(folder, 0o755)
    untouched("read-only folder")

    # A full disk, as the file size limit makes it (100 KiB).
    code, _, err = export(binary, slide, target, *options,
                          prefix=("bash", "-c", 'ulimit -f 100; exec "$@"', "export"))
    check(code == 1 and err.count("\n") == 1, "full disk: %d %r" % (code, err))
    untouched("full disk")

    # Interrupted and killed half-way: tiles are made slow so the export is still running.
    env = dict(os.environ, CORVANE_EXPORT_TILE_DELAY_MS="40")
    for sig, name in ((signal.SIGINT, "interrupt"), (signal.SIGKILL, "kill")):
        process = subprocess.Popen([binary, "export", slide, *options, "-o", target],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        time.sleep(1.5)
        running = process.poll() is None
        process.send_signal(sig)
        _, err = process.communicate(timeout=60)
        check(running, name + ": the export ended before the signal")
        if sig == signal.SIGINT:
            check(process.returncode == 1 and b"cancelled" in err,
                  "%s: %d %r" % (name, process.returncode, err))
        else:
            check(process.returncode == -signal.SIGKILL, "%s: %d" % (name, process.returncode))
        untouched(name)

    # And when nothing goes wrong the file is replaced, keeping its permissions.
    os.chmod(target, 0o640)
    code, _, err = export(binary, slide, target, *options)
    check(code == 0, "replace: " + err)
    check(oct(os.stat(target).st_mode & 0o777) == oct(0o640), "replace: permissions")
    check(listing(folder) == ["previous.tif"], "replace: folder %r" % listing(folder))


def real_slide(binary, data, work):
    """JPEG at quality 95 of a real slide stays within 1.5 of the pixels on average."""
    slide = os.path.join(data, "CMU-1-Small-Region.svs")
    if not os.path.isfile(slide):
        print("skipped: no", slide)
        return
    out = os.path.join(work, "real.jpg")
    code, report, err = export(binary, slide, out, "--level", "0", "--x", "300", "--y", "500",
                               "--width", "1500", "--height", "1700", "--quality", "95",
                               "--rotate", "1")
    if check(code == 0, "real slide: " + err):
        expected = numpy.rot90(region(binary, slide, 0, 300, 500, 1500, 1700, work), k=-1)
        difference = mean_difference(read_with_pillow(out), expected)
        check(difference < 1.5, "real slide: JPEG mean difference %.2f" % difference)


def main():
    binary = os.path.abspath(sys.argv[1])
    data = sys.argv[2] if len(sys.argv) > 2 else ""
    with tempfile.TemporaryDirectory(prefix="corvane-export-") as work:
        if data:
            real_slide(binary, data, work)
        round_trips(binary, work)
        sixteen_bit(binary, work)
        refusals(binary, work)
        faults(binary, work)
    print("%d checks, %d failed" % (checks[0], len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
