#!/usr/bin/env bash
# Regenerates the seed corpora under fuzz/corpus/ deterministically from small synthetic
# images, compressed by libtiff (tiffcp) and OpenJPEG (opj_compress) so the seeds come from
# independent encoders; the whole-file seeds of corpus/pyramid are laid out here, each under 20 KB.
# Needs python3, tiffcp (libtiff-tools) and opj_compress (libopenjp2-tools).
# Usage: fuzz/make-seeds.sh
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

# Whole files for the pyramid and flat loaders. Tiles and strips are compressed by libtiff
# (tiffcp) or OpenJPEG (opj_compress); the files around them are laid out here so that each
# seed shows one layout: levels, associated pictures, byte order, BigTIFF, packed directories.
def parse(path):
    # (tags, chunks) of the first directory of a classic TIFF: tile or strip bytes in order.
    b = open(path, 'rb').read()
    e = '<' if b[:2] == b'II' else '>'
    ifd = struct.unpack(e + 'I', b[4:8])[0]
    n = struct.unpack(e + 'H', b[ifd:ifd + 2])[0]
    tags = {}
    for i in range(n):
        at0 = ifd + 2 + 12 * i
        tag, typ, count = struct.unpack(e + 'HHI', b[at0:at0 + 8])
        unit = {3: 2, 4: 4}.get(typ, 1)
        at = at0 + 8 if count * unit <= 4 else struct.unpack(e + 'I', b[at0 + 8:at0 + 12])[0]
        if unit == 1:
            tags[tag] = b[at:at + count]
        else:
            tags[tag] = struct.unpack(e + ('H' if unit == 2 else 'I') * count, b[at:at + unit * count])
    offsets, counts = (tags[324], tags[325]) if 324 in tags else (tags[273], tags[279])
    return tags, [b[o:o + c] for o, c in zip(offsets, counts)]

def compressed(name, w, h, samples, bits, kind, opts, big_endian=False):
    raw = os.path.join(work, name + '-raw.tif')
    out = os.path.join(work, name + '-out.tif')
    if bits == 16:
        px = image(w, h, samples, kind)
        pixels = b''.join(struct.pack('<H', v * 257) for v in px)
        raw_tiff(raw, w, h, samples, 16, pixels)
    else:
        raw_tiff(raw, w, h, samples, 8, image(w, h, samples, kind))
    tiffcp(opts + (['-B'] if big_endian else ['-L']), raw, out)
    return parse(out)

SHORT, LONG, RATIONAL, ASCII, UNDEFINED, LONG8 = 3, 4, 5, 2, 7, 16
TYPE_SIZE = {1: 1, ASCII: 1, SHORT: 2, LONG: 4, RATIONAL: 8, UNDEFINED: 1, LONG8: 8}

class Directory:
    def __init__(self, width, height, tiled=None, chunks=(), shared=False, **tags):
        # tags: tag number -> (type, values); values a list of integers or bytes. shared: every
        # chunk is stored once, at the first chunk's place (they must be equal).
        self.tags = {256: (LONG, [width]), 257: (LONG, [height])}
        self.tiled = tiled
        if tiled:
            self.tags[322] = (LONG, [tiled[0]])
            self.tags[323] = (LONG, [tiled[1]])
        for k, v in tags.items():
            self.tags[int(k[1:])] = v
        self.chunks = list(chunks)
        self.shared = shared

def pack_values(e, typ, values):
    if isinstance(values, (bytes, bytearray)):
        return bytes(values)
    code = {SHORT: 'H', LONG: 'I', LONG8: 'Q'}.get(typ)
    if typ == RATIONAL:
        return b''.join(struct.pack(e + 'II', n, d) for n, d in values)
    return b''.join(struct.pack(e + code, v) for v in values)

def write_file(path, directories, big=False, e='<', directories_first=False):
    # Lays out header, directories, out-of-line values and chunks; offsets are filled in a
    # second pass once every position is known.
    entry_size, inline, count_size, offset_type = (20, 8, 8, LONG8) if big else (12, 4, 2, LONG)
    header = 16 if big else 8
    for d in directories:
        at_tag, count_tag = (324, 325) if d.tiled else (273, 279)
        d.tags[at_tag] = (offset_type, [0] * len(d.chunks))
        d.tags[count_tag] = (offset_type, [len(c) for c in d.chunks])
    def value_size(typ, values):
        return len(values) if isinstance(values, (bytes, bytearray)) else TYPE_SIZE[typ] * len(values)
    def ifd_size(d):
        return count_size + entry_size * len(d.tags) + inline
    def extra_size(d):
        return sum((value_size(t, v) + 1) & ~1 for t, v in d.tags.values() if value_size(t, v) > inline)
    def place_chunks(d, pos):
        if d.shared:
            return [pos] * len(d.chunks)
        at = []
        for c in d.chunks:
            at.append(pos)
            pos += (len(c) + 1) & ~1
        return at
    # Positions: per directory its IFD, its out-of-line area and its chunks.
    pos = header
    places = []
    if directories_first:
        ifds = []
        for d in directories:
            ifds.append(pos)
            pos += ifd_size(d)
        for d, ifd in zip(directories, ifds):
            chunk_at = place_chunks(d, pos)
            pos = chunk_at[-1] + ((len(d.chunks[-1]) + 1) & ~1) if chunk_at else pos
            places.append((ifd, pos, chunk_at))
            pos += extra_size(d)
    else:
        for d in directories:
            chunk_at = place_chunks(d, pos)
            pos = chunk_at[-1] + ((len(d.chunks[-1]) + 1) & ~1) if chunk_at else pos
            extra = pos
            pos += extra_size(d)
            places.append((pos, extra, chunk_at))
            pos += ifd_size(d)
    out = bytearray(pos)
    magic = b'II' if e == '<' else b'MM'
    if big:
        out[0:16] = magic + struct.pack(e + 'HHHQ', 43, 8, 0, places[0][0])
    else:
        out[0:8] = magic + struct.pack(e + 'HI', 42, places[0][0])
    for i, (d, (ifd, extra, chunk_at)) in enumerate(zip(directories, places)):
        at_tag = 324 if d.tiled else 273
        d.tags[at_tag] = (offset_type, chunk_at)
        for c, at in zip(d.chunks, chunk_at):
            out[at:at + len(c)] = c
        p = ifd
        out[p:p + count_size] = struct.pack(e + ('Q' if big else 'H'), len(d.tags))
        p += count_size
        for tag in sorted(d.tags):
            typ, values = d.tags[tag]
            data = pack_values(e, typ, values)
            count = len(values)
            head = struct.pack(e + ('HHQ' if big else 'HHI'), tag, typ, count)
            if len(data) <= inline:
                field = data.ljust(inline, b'\x00')
            else:
                out[extra:extra + len(data)] = data
                field = struct.pack(e + ('Q' if big else 'I'), extra)
                extra += (len(data) + 1) & ~1
            out[p:p + entry_size] = head + field
            p += entry_size
        next_ifd = places[i + 1][0] if i + 1 < len(directories) else 0
        out[p:p + inline] = struct.pack(e + ('Q' if big else 'I'), next_ifd)
    with open(path, 'wb') as f:
        f.write(out)

def tiled_jpeg(name, w, h, tile, opts=('-c', 'jpeg', '-r', '16')):
    tags, tiles = compressed(name, w, h, 3, 8, 'gradient',
                             list(opts[:2]) + ['-t', '-w', str(tile), '-l', str(tile)])
    return tags, tiles

def rgb_tags(tags, photometric=None):
    common = dict(t258=(SHORT, [8, 8, 8]), t259=(SHORT, [tags[259][0]]),
                  t262=(SHORT, [photometric or tags[262][0]]), t277=(SHORT, [3]),
                  t284=(SHORT, [1]))
    if 347 in tags:
        common['t347'] = (UNDEFINED, tags[347])
    if 530 in tags:
        common['t530'] = (SHORT, list(tags[530]))
    return common

pyr = 'corpus/pyramid'
aperio = b'Aperio Image Library v10\r\n32x24 (16x16) JPEG/RGB Q=75|AppMag = 20|MPP = 0.4990\x00'

# Aperio layout: two JPEG levels (4:2:0, tables per level), a JPEG strip thumbnail, an LZW
# label with predictor, a two-strip JPEG macro.
l0_tags, l0 = tiled_jpeg('l0', 40, 24, 16)
l1_tags, l1 = tiled_jpeg('l1', 20, 12, 16)
th_tags, th = compressed('thumb', 10, 6, 3, 8, 'gradient', ['-c', 'jpeg', '-r', '16'])
lab_tags, lab = compressed('label', 12, 8, 3, 8, 'noise', ['-c', 'lzw:2', '-r', '4'])
mac_tags, mac = compressed('macro', 16, 24, 3, 8, 'gradient', ['-c', 'jpeg:r', '-r', '8'])
svs = [
    Directory(40, 24, (16, 16), l0, t270=(ASCII, aperio), **rgb_tags(l0_tags)),
    Directory(10, 6, None, th, t278=(LONG, [16]), **rgb_tags(th_tags)),
    Directory(20, 12, (16, 16), l1, t254=(LONG, [1]), **rgb_tags(l1_tags)),
    Directory(12, 8, None, lab, t254=(LONG, [1]), t270=(ASCII, b'label 12x8\x00'),
              t278=(LONG, [4]), t317=(SHORT, [2]), **rgb_tags(lab_tags)),
    Directory(16, 24, None, mac, t254=(LONG, [9]), t270=(ASCII, b'macro 16x24\x00'),
              t278=(LONG, [8]), **rgb_tags(mac_tags)),
]
write_file(os.path.join(work, 'svs.tif'), svs)
seed(pyr, 'aperio_jpeg_levels_associated', open(os.path.join(work, 'svs.tif'), 'rb').read())
write_file(os.path.join(work, 'svs-big.tif'), svs, big=True, e='>')
seed(pyr, 'bigtiff_be_aperio_jpeg', open(os.path.join(work, 'svs-big.tif'), 'rb').read())

# Packed BigTIFF: self-contained JPEG tiles (tables joined in), directories back to back.
p_tags, p_tiles = tiled_jpeg('packed', 32, 32, 16)
tables = p_tags[347][:-2]
whole = [tables + t[2:] for t in p_tiles]
p_common = rgb_tags(p_tags)
del p_common['t347']
q_tags, q_tiles = tiled_jpeg('packed1', 16, 16, 16)
write_file(os.path.join(work, 'packed.tif'),
           [Directory(32, 32, (16, 16), whole, **p_common),
            Directory(16, 16, (16, 16), [q_tags[347][:-2] + q_tiles[0][2:]], **p_common)],
           big=True, directories_first=True)
seed(pyr, 'packed_bigtiff_jpeg', open(os.path.join(work, 'packed.tif'), 'rb').read())

# LZW and Deflate tiles with the horizontal predictor: 8-bit RGB big-endian, 16-bit gray.
for name, samples, bits, opts, big_endian in (
        ('tiled_lzw_predictor_rgb_be', 3, 8, ['-c', 'lzw:2'], True),
        ('tiled_deflate_predictor_gray16', 1, 16, ['-c', 'zip:2'], False),
        ('tiled_none_gray8', 1, 8, ['-c', 'none'], False)):
    tags, tiles = compressed(name, 24, 20, samples, bits, 'gradient',
                             opts + ['-t', '-w', '16', '-l', '16'], big_endian)
    common = dict(t258=(SHORT, [bits] * samples), t259=(SHORT, [tags[259][0]]),
                  t262=(SHORT, [2 if samples == 3 else 1]), t277=(SHORT, [samples]),
                  t284=(SHORT, [1]), t317=(SHORT, [tags.get(317, (1,))[0]]),
                  t282=(RATIONAL, [(40000, 1)]), t283=(RATIONAL, [(40000, 1)]),
                  t296=(SHORT, [3]), t270=(ASCII, b'generic tiled image\x00'))
    write_file(os.path.join(work, name + '.tif'), [Directory(24, 20, (16, 16), tiles, **common)],
               e='>' if big_endian else '<')
    seed(pyr, name, open(os.path.join(work, name + '.tif'), 'rb').read())

# JPEG 2000 tiles (compression 33003): RGB codestreams from OpenJPEG.
j2k_tiles = []
for i in range(2):
    ppm = os.path.join(work, 'j2k%d.ppm' % i)
    with open(ppm, 'wb') as f:
        f.write(b'P6\n16 16\n255\n' + bytes(image(16, 16, 3, 'gradient' if i else 'noise')))
    j2k = os.path.join(work, 'j2k%d.j2k' % i)
    subprocess.run(['opj_compress', '-i', ppm, '-o', j2k, '-r', '8', '-n', '2'], check=True,
                   stdout=subprocess.DEVNULL)
    j2k_tiles.append(open(j2k, 'rb').read())
write_file(os.path.join(work, 'j2k.tif'),
           [Directory(28, 16, (16, 16), j2k_tiles, t258=(SHORT, [8, 8, 8]),
                      t259=(SHORT, [33003]), t262=(SHORT, [2]), t277=(SHORT, [3]),
                      t270=(ASCII, b'Aperio Image Library|AppMag = 40|MPP = 0.25\x00'))])
seed(pyr, 'aperio_j2k_tiles', open(os.path.join(work, 'j2k.tif'), 'rb').read())

# Flat strip images: 8-bit RGB in three strips, 16-bit gray big-endian in one.
for name, samples, bits, rows, big_endian in (('flat_rgb_strips', 3, 8, 7, False),
                                              ('flat_gray16_be', 1, 16, 0, True)):
    w, h = 40, 20
    px = image(w, h, samples, 'gradient')
    e = '>' if big_endian else '<'
    data = bytes(px) if bits == 8 else b''.join(struct.pack(e + 'H', v * 257) for v in px)
    row_bytes = w * samples * bits // 8
    rows = rows or h
    strips_list = [data[y * row_bytes:(y + rows) * row_bytes] for y in range(0, h, rows)]
    write_file(os.path.join(work, name + '.tif'),
               [Directory(w, h, None, strips_list, t258=(SHORT, [bits] * samples),
                          t259=(SHORT, [1]), t262=(SHORT, [2 if samples == 3 else 1]),
                          t277=(SHORT, [samples]), t278=(LONG, [rows]),
                          t284=(SHORT, [1]))], e=e)
    seed(pyr, name, open(os.path.join(work, name + '.tif'), 'rb').read())

# A flat image in LZW strips with the horizontal predictor, as the export writes them.
_, lzw_strips = compressed('flat_lzw', 40, 20, 3, 8, 'gradient', ['-c', 'lzw:2', '-r', '7'])
write_file(os.path.join(work, 'flat_lzw.tif'),
           [Directory(40, 20, None, lzw_strips, t258=(SHORT, [8, 8, 8]), t259=(SHORT, [5]),
                      t262=(SHORT, [2]), t277=(SHORT, [3]), t278=(LONG, [7]), t284=(SHORT, [1]),
                      t317=(SHORT, [2]))])
seed(pyr, 'flat_lzw_predictor_rgb', open(os.path.join(work, 'flat_lzw.tif'), 'rb').read())

# A gray JPEG pyramid, 16-bit RGB LZW tiles in big-endian order, 4:2:2 YCbCr JPEG 2000 tiles
# (Aperio's layout), and a flat image wide enough for a reduced level.
g_tags, g_tiles = compressed('gray_jpeg', 24, 20, 1, 8, 'gradient',
                             ['-c', 'jpeg', '-t', '-w', '16', '-l', '16'])
write_file(os.path.join(work, 'gray_jpeg.tif'),
           [Directory(24, 20, (16, 16), g_tiles, t258=(SHORT, [8]), t259=(SHORT, [7]),
                      t262=(SHORT, [1]), t277=(SHORT, [1]), t347=(UNDEFINED, g_tags[347]))])
seed(pyr, 'tiled_jpeg_gray', open(os.path.join(work, 'gray_jpeg.tif'), 'rb').read())

r_tags, r_tiles = compressed('rgb16_lzw', 20, 18, 3, 16, 'gradient',
                             ['-c', 'lzw:2', '-t', '-w', '16', '-l', '16'], True)
write_file(os.path.join(work, 'rgb16_lzw.tif'),
           [Directory(20, 18, (16, 16), r_tiles, t258=(SHORT, [16, 16, 16]), t259=(SHORT, [5]),
                      t262=(SHORT, [2]), t277=(SHORT, [3]), t284=(SHORT, [1]),
                      t317=(SHORT, [2]))], e='>')
seed(pyr, 'tiled_lzw_predictor_rgb16_be', open(os.path.join(work, 'rgb16_lzw.tif'), 'rb').read())

ycc_tiles = []
for i in range(2):
    planes = image(16, 16, 1, 'gradient') + image(8, 16, 1, 'noise') + image(8, 16, 1, 'gradient')
    raw = os.path.join(work, 'ycc%d.raw' % i)
    with open(raw, 'wb') as f:
        f.write(bytes(planes))
    j2k = os.path.join(work, 'ycc%d.j2k' % i)
    subprocess.run(['opj_compress', '-i', raw, '-o', j2k, '-F', '16,16,3,8,u@1x1:2x1:2x1',
                    '-r', '6', '-n', '2'], check=True, stdout=subprocess.DEVNULL)
    ycc_tiles.append(open(j2k, 'rb').read())
write_file(os.path.join(work, 'ycc.tif'),
           [Directory(20, 30, (16, 16), ycc_tiles * 2, t258=(SHORT, [8, 8, 8]),
                      t259=(SHORT, [33005]), t262=(SHORT, [6]), t277=(SHORT, [3]),
                      t270=(ASCII, b'Aperio Image Library|AppMag = 20\x00'))])
seed(pyr, 'aperio_j2k_ycbcr422_tiles', open(os.path.join(work, 'ycc.tif'), 'rb').read())

# Every strip of the flat image is the same stored row, so that 1100 x 1100 pixels (two
# levels) fit in a few kilobytes.
row = bytes(image(1100, 1, 1, 'gradient'))
write_file(os.path.join(work, 'flat_wide.tif'),
           [Directory(1100, 1100, None, [row] * 1100, shared=True, t258=(SHORT, [8]),
                      t259=(SHORT, [1]), t262=(SHORT, [1]), t277=(SHORT, [1]),
                      t278=(LONG, [1]))])
seed(pyr, 'flat_gray8_two_levels', open(os.path.join(work, 'flat_wide.tif'), 'rb').read())

# Layouts refused by name: a Ventana label with its XMP packet, and one JPEG strip per level
# with MCU start offsets in private tags.
write_file(os.path.join(work, 'ventana.tif'),
           [Directory(16, 16, (16, 16), l1[:1], t270=(ASCII, b'Label Image\x00'),
                      t700=(1, b'<?xml version="1.0"?><iScan Magnification="20"/>'),
                      **rgb_tags(l1_tags))])
seed(pyr, 'ventana_label_xmp', open(os.path.join(work, 'ventana.tif'), 'rb').read())
m_tags, m_strips = compressed('mcu', 16, 16, 3, 8, 'gradient', ['-c', 'jpeg:r', '-r', '16'])
whole_strip = m_tags[347][:-2] + m_strips[0][2:]
write_file(os.path.join(work, 'mcu.tif'),
           [Directory(16, 16, None, [whole_strip], t271=(ASCII, b'Scanner\x00'),
                      t305=(ASCII, b'Scan 1.0\x00'), t278=(LONG, [16]),
                      t65421=(LONG, [1]), t65426=(LONG, [0, 100]),
                      t258=(SHORT, [8, 8, 8]), t259=(SHORT, [7]), t262=(SHORT, [2]),
                      t277=(SHORT, [3]))])
seed(pyr, 'mcu_offsets_strip', open(os.path.join(work, 'mcu.tif'), 'rb').read())

seed('corpus/jpeg_header', 'truncated_frame', b'\x00\x00\xff\xd8\xff\xc0\x00\x11\x08\x00')
seed('corpus/jpeg_header', 'eoi_only', b'\x00\x00\xff\xd8\xff\xd9')
PY
echo "seeds written under $(pwd)/corpus"
