#!/usr/bin/env bash
# Regenerates the seed corpora under fuzz/corpus/ deterministically from small synthetic
# images, compressed by libtiff (tiffcp) so the seeds come from an independent encoder.
# Needs python3 and tiffcp (libtiff-tools). Usage: fuzz/make-seeds.sh
# Files named regression_* are inputs the fuzzers once failed on; they are kept by hand.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import struct, subprocess, sys, os

work = sys.argv[1]

def raw_tiff(path, width, height, samples, bits, pixels):
    # Little-endian, uncompressed, one strip; tags in ascending order.
    entries = []
    bits_at = 8 + 2 + 12 * 10 + 4
    data_at = bits_at + 2 * samples
    def entry(tag, typ, count, value):
        if typ == 3 and count == 1:
            entries.append(struct.pack('<HHIHH', tag, typ, count, value, 0))
        else:
            entries.append(struct.pack('<HHII', tag, typ, count, value))
    entry(256, 4, 1, width)
    entry(257, 4, 1, height)
    entry(258, 3, samples, bits_at) if samples > 2 else entry(258, 3, 1, bits)
    entry(259, 3, 1, 1)
    entry(262, 3, 1, 2 if samples >= 3 else 1)
    entry(273, 4, 1, data_at)
    entry(277, 3, 1, samples)
    entry(278, 4, 1, height)
    entry(279, 4, 1, len(pixels))
    entry(284, 3, 1, 1)
    head = b'II*\x00' + struct.pack('<I', 8) + struct.pack('<H', len(entries)) + b''.join(entries)
    head += struct.pack('<I', 0) + struct.pack('<' + 'H' * samples, *([bits] * samples))
    head = head.ljust(data_at, b'\x00')
    with open(path, 'wb') as f:
        f.write(head + bytes(pixels))

def strips(path):
    # (strips, jpegtables) of the first directory of a classic TIFF.
    b = open(path, 'rb').read()
    e = '<' if b[:2] == b'II' else '>'
    ifd = struct.unpack(e + 'I', b[4:8])[0]
    n = struct.unpack(e + 'H', b[ifd:ifd + 2])[0]
    tags = {}
    for i in range(n):
        tag, typ, count = struct.unpack(e + 'HHI', b[ifd + 2 + 12 * i: ifd + 10 + 12 * i])
        unit = {3: 2, 4: 4}.get(typ, 1)
        at = ifd + 10 + 12 * i if count * unit <= 4 else struct.unpack(e + 'I', b[ifd + 10 + 12 * i: ifd + 14 + 12 * i])[0]
        if unit == 1:
            tags[tag] = b[at:at + count]
        else:
            fmt = e + ('H' if unit == 2 else 'I') * count
            tags[tag] = struct.unpack(fmt, b[at:at + unit * count])
    out = [b[o:o + c] for o, c in zip(tags[273], tags[279])]
    return out, tags.get(347, b'')

def image(width, height, samples, kind):
    px = []
    seed = 12345
    for i in range(width * height * samples):
        x = (i // samples) % width
        y = i // (samples * width)
        if kind == 'gradient':
            px.append((x * 3 + y * 5 + (i % samples) * 40) & 255)
        else:
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            px.append(seed >> 16 & 255)
    return px

def tiffcp(options, src, dst):
    subprocess.run(['tiffcp'] + options + [src, dst], check=True)

def seed(folder, name, payload):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(payload)

# LZW: two size bytes (output = value * 16 + 1 bytes), then one strip.
for name, (w, h, s, kind, opts) in {
    'gradient_rgb': (24, 8, 3, 'gradient', ['-c', 'lzw']),
    'noise_gray': (64, 40, 1, 'noise', ['-c', 'lzw']),
    'predictor_rgb': (16, 8, 3, 'gradient', ['-c', 'lzw:2']),
}.items():
    raw = os.path.join(work, name + '.tif')
    out = os.path.join(work, name + '-lzw.tif')
    raw_tiff(raw, w, h, s, 8, image(w, h, s, kind))
    tiffcp(opts, raw, out)
    strip = strips(out)[0][0]
    units = (w * h * s - 1) // 16
    seed('corpus/lzw', name, struct.pack('>H', units) + strip)
seed('corpus/lzw', 'clear_only', b'\x00\x01\x80\x00')
seed('corpus/lzw', 'old_style', b'\x00\x04\x00\x01\x18\x24')

def relabel(stream, old, new):
    # Rewrites the component identifiers of the frame header and the scan selectors.
    b = bytearray(stream)
    for marker, first, step in ((0xC0, 10, 3), (0xDA, 5, 2)):
        at = b.find(bytes([0xFF, marker]))
        for i in range(3):
            if b[at + first + step * i] == old[i]:
                b[at + first + step * i] = new[i]
    return bytes(b)

# JPEG: two split bytes, then JPEGTables and one abbreviated strip. libtiff labels RGB data
# R, G, B at 4:4:4 and YCbCr data 1, 2, 3 at 4:2:0; the 0, 1, 2 labels of Aperio's writer are
# made by relabelling.
for name, opts in {
    'rgb_444_ids_RGB': ['-c', 'jpeg:r', '-r', '8'],
    'ycbcr_420_ids_123': ['-c', 'jpeg', '-r', '16'],
}.items():
    raw = os.path.join(work, name + '.tif')
    out = os.path.join(work, name + '-jpeg.tif')
    raw_tiff(raw, 16, 16, 3, 8, image(16, 16, 3, 'gradient'))
    tiffcp(opts, raw, out)
    s, tables = strips(out)
    seed('corpus/jpeg_header', name, struct.pack('>H', len(tables)) + tables + s[0])
    if name.startswith('rgb'):
        seed('corpus/jpeg_header', 'rgb_444_ids_012', struct.pack('>H', len(tables)) + tables +
             relabel(s[0], b'RGB', bytes([0, 1, 2])))
    else:
        seed('corpus/jpeg_header', 'ycbcr_420_ids_012', struct.pack('>H', len(tables)) + tables +
             relabel(s[0], bytes([1, 2, 3]), bytes([0, 1, 2])))
# JPEG join: picture height (0: the strips' sum), tables length and tables, then each strip's
# length and bytes.
def join_seed(strip_list, tables, height=0):
    payload = struct.pack('>HH', height, len(tables)) + tables
    for st in strip_list:
        payload += struct.pack('>H', len(st)) + st
    return payload

for name, (opts, rows, height) in {
    'ycbcr_420_three_strips': (['-c', 'jpeg', '-r', '16'], 40, 0),
    'rgb_444_picture_height': (['-c', 'jpeg:r', '-r', '8'], 20, 19),
}.items():
    raw = os.path.join(work, name + '.tif')
    out = os.path.join(work, name + '-jpeg.tif')
    raw_tiff(raw, 24, rows, 3, 8, image(24, rows, 3, 'gradient'))
    tiffcp(opts, raw, out)
    s, tables = strips(out)
    seed('corpus/jpeg_join', name, join_seed(s, tables, height))
    if name.startswith('ycbcr'):
        # libtiff refuses to write 8-row strips at 4:2:0; the short last strip moved up does.
        seed('corpus/jpeg_join', 'ycbcr_420_short_middle_strip',
             join_seed([s[0], s[2], s[1]], tables))

seed('corpus/jpeg_header', 'truncated_frame', b'\x00\x00\xff\xd8\xff\xc0\x00\x11\x08\x00')
seed('corpus/jpeg_header', 'eoi_only', b'\x00\x00\xff\xd8\xff\xd9')
PY
echo "seeds written under $(pwd)/corpus"
