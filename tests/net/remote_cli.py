"""corvane-slide on slides served over HTTP, run by tests/cli/remote_test.sh.

    remote_cli.py BINARY [DATA_DIR]

Against nginx (Debian's), serving slides made here with libvips and the real slides of DATA_DIR
when that folder exists: every command's output through the URL equals its output for the
local file, byte for byte. Against the fault server of serve.py: every fault ends the command
with exit status 1 and one line on standard error that gives the reason, before the timeout.
Exits 77 (skipped) when nginx or vips is missing. Every failed check prints one line.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import servers  # noqa: E402

SKIP = 77
# Short timeouts, so that the silent server's cases end soon.
TIMEOUT_MS = 1500
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)
    return condition


def run(binary, *args, timeout=120):
    env = dict(os.environ, CORVANE_HTTP_TIMEOUT_MS=str(TIMEOUT_MS))
    started = time.time()
    result = subprocess.run([binary, *args], capture_output=True, timeout=timeout, env=env)
    return (result.returncode, result.stdout, result.stderr.decode("utf-8", "replace"),
            time.time() - started)


def vips(*args):
    return subprocess.run(["vips", *args], capture_output=True).returncode == 0


def make_slides(folder, data):
    """Slide names in `folder`: pyramids and a strip image made with libvips, and links to the
    real slides."""
    names = []
    # A picture with distinct pixels in every tile, gradients across and down, and seeded noise
    # so that it compresses like a scan (the file spans many blocks).
    xy, scaled, red, smooth, noise, total, pattern = (
        os.path.join(folder, n) for n in ("xy.v", "g.v", "r.v", "s.v", "n.v", "t.v", "p.v"))
    if not (check(vips("xyz", xy, "3800", "2800"), "vips xyz")
            and vips("linear", xy, scaled, "0.13 0.18", "0 0", "--uchar")
            and vips("extract_band", scaled, red, "0")
            and vips("bandjoin", scaled + " " + red, smooth)
            and vips("gaussnoise", noise, "3800", "2800", "--sigma", "12", "--mean", "0",
                     "--seed", "16")
            and vips("add", smooth, noise, total)
            and vips("cast", total, pattern, "uchar")):
        return names
    made = [
        ("jpeg.tif", ["tiffsave", pattern, None, "--tile", "--pyramid", "--compression", "jpeg",
                      "--tile-width", "240", "--tile-height", "240", "--Q", "80"]),
        ("lzw.tif", ["tiffsave", pattern, None, "--tile", "--pyramid", "--compression", "lzw",
                     "--predictor", "horizontal", "--tile-width", "256", "--tile-height", "256"]),
        ("strips.tif", ["tiffsave", pattern, None, "--compression", "none"]),
    ]
    for name, args in made:
        args = [os.path.join(folder, name) if a is None else a for a in args]
        if check(vips(*args), "vips " + name):
            names.append(name)
    if data and os.path.isdir(data):
        for name in ("CMU-1-Small-Region.svs", "small.svs", "boxes.tiff"):
            if os.path.isfile(os.path.join(data, name)):
                os.symlink(os.path.join(data, name), os.path.join(folder, name))
                names.append(name)
    return names


def same_output(binary, folder, web, name, label, *args):
    """Runs the command on the file and on the URL; the outputs (stdout, or the -o file) and the
    exit statuses must be equal."""
    local_out = os.path.join(folder, "local.out")
    remote_out = os.path.join(folder, "remote.out")
    for path in (local_out, remote_out):
        if os.path.exists(path):
            os.remove(path)
    extra = ["-o"] if "-o" in args else []
    args = [a for a in args if a != "-o"]
    status, out, err, _ = run(binary, args[0], os.path.join(folder, name), *args[1:],
                              *(extra + [local_out] if extra else []))
    rstatus, rout, rerr, _ = run(binary, args[0], web.url(name), *args[1:],
                                 *(extra + [remote_out] if extra else []))
    if not check(status == rstatus, "%s %s: exit %d from the file, %d from the URL (%s)"
                 % (name, label, status, rstatus, rerr.strip())):
        return
    if extra:
        same = status != 0 or open(local_out, "rb").read() == open(remote_out, "rb").read()
    else:
        local = json.loads(out) if status == 0 else {}
        remote = json.loads(rout) if rstatus == 0 else {}
        local.pop("file", None)
        remote.pop("file", None)
        same = local == remote
    check(same, "%s %s: the URL gives other output than the file" % (name, label))


def equal_outputs(binary, folder, web, names):
    for name in names:
        status, out, _, _ = run(binary, "info", os.path.join(folder, name))
        if not check(status == 0, name + ": info of the local file"):
            continue
        same_output(binary, folder, web, name, "info", "info")
        image = json.loads(out)["images"][0]
        levels = image["levels"]
        for level, shape in enumerate(levels):
            corners = {(0, 0), (shape["columns"] - 1, shape["rows"] - 1),
                       (shape["columns"] // 2, shape["rows"] // 2)}
            for column, row in sorted(corners):
                same_output(binary, folder, web, name, "tile %d,%d level %d" % (column, row, level),
                            "tile", "--level", str(level), "--col", str(column), "--row", str(row),
                            "-o")
        width, height = levels[0]["width"], levels[0]["height"]
        same_output(binary, folder, web, name, "region", "region", "--chain-level", "0", "--x",
                    str(width // 5), "--y", str(height // 7), "--width", str(min(width // 2, 1920)),
                    "--height", str(min(height // 2, 1080)), "-o")
        same_output(binary, folder, web, name, "region of chain level 1", "region",
                    "--chain-level", "1", "--x", "0", "--y", "0", "--width",
                    str(max(1, width // 2)), "--height", str(max(1, height // 2)), "-o")
        same_output(binary, folder, web, name, "overview", "overview", "--size", "300", "-o")
        for which in ("thumbnail", "label", "macro"):
            if which in image.get("associated", {}):
                same_output(binary, folder, web, name, which, "associated", which, "-o")


def one_line_failure(binary, url, label, reason, *args):
    status, _, err, seconds = run(binary, *args[:1], url, *args[1:])
    lines = [line for line in err.splitlines() if line.strip()]
    check(status == 1, "%s: exit status %d, not 1" % (label, status))
    if check(len(lines) == 1, "%s: %d lines on standard error: %r" % (label, len(lines), err)):
        check(reason in lines[0], "%s: %r does not give the reason %r" % (label, lines[0], reason))
    # Generous: the point is that no fault hangs the tool, not how fast it gives up.
    check(seconds < 30 * TIMEOUT_MS / 1000, "%s: took %.1f s" % (label, seconds))
    return lines[0] if lines else ""


def faults(binary, folder, name):
    region = ["region", "--chain-level", "0", "--x", "0", "--y", "0", "--width", "1900",
              "--height", "1400", "-o", os.path.join(folder, "fault.out")]
    cases = [
        ("norange", "does not answer range requests", ["info"]),
        ("status:404", "404 Not Found", ["info"]),
        ("status:500", "500 Internal Server Error", ["tile", "--level", "0", "--col", "0",
                                                      "--row", "0", "-o",
                                                      os.path.join(folder, "fault.out")]),
        ("drop:5000", "connection dropped", ["info"]),
        ("short", "fewer bytes than asked", region),
        ("stall", "stopped answering", ["info"]),
        ("stallafter:3", "stopped answering", region),
        ("change:3", "changed on the server", region),
        ("delay:3000", "stopped answering", ["overview", "--size", "200", "-o",
                                             os.path.join(folder, "fault.out")]),
    ]
    with servers.faults(folder) as faulty:
        for fault, reason, args in cases:
            one_line_failure(binary, faulty.url(name, fault), "%s %s" % (fault, args[0]), reason,
                             *args)
        # The signature of a presigned URL and a password stay out of the message.
        secret = faulty.url(name, "status:403").replace("http://", "http://user:hunter2@")
        line = one_line_failure(binary, secret + "?X-Amz-Signature=abcdef", "secret", "403",
                                "info")
        check("hunter2" not in line and "abcdef" not in line, "secrets in %r" % line)
        # A slide that is not there at all, and a server that is not there.
        one_line_failure(binary, faulty.url("absent.svs", "plain"), "absent", "404 Not Found",
                         "info")
    port = servers.free_port()
    one_line_failure(binary, "http://127.0.0.1:%d/x.svs" % port, "no server",
                     "cannot connect", "info")


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    binary = sys.argv[1]
    data = sys.argv[2] if len(sys.argv) > 2 else ""
    if shutil.which("nginx") is None and not os.path.exists("/usr/sbin/nginx"):
        print("nginx not installed")
        return SKIP
    if shutil.which("vips") is None:
        print("vips not installed")
        return SKIP
    folder = tempfile.mkdtemp(prefix="corvane-remote-")
    os.chmod(folder, 0o755)  # nginx's workers read it
    try:
        names = make_slides(folder, data)
        if not check(names, "no slides made"):
            return 1
        with servers.nginx(folder) as web:
            equal_outputs(binary, folder, web, names)
        faults(binary, folder, "jpeg.tif")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
