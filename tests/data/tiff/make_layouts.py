# Writes the TIFF layout matrix into the folder argv[1]: files made with tifffile (whole-byte
# samples of every type, planar, white-is-zero, alpha) and with ImageMagick (-depth N packed
# samples), and per file the bitmap the reader must deliver (native pixel formats), computed
# from the writer's own samples (tifffile) or from ImageMagick's decoding, through the
# reader's mapping. cases.tsv: name, file, expect (load/refuse), format, reference, tiff2rgba.
import os, subprocess, sys
import numpy as np
import tifffile

out = sys.argv[1]
W, H = 23, 7
rows = []
rng = np.random.default_rng(7)

def ramp(maxv, spp):
    x = np.arange(W * H * spp, dtype=np.float64).reshape(H, W, spp) if spp > 1 else \
        np.arange(W * H, dtype=np.float64).reshape(H, W)
    return np.round(x * maxv / (x.size - 1))

def scale(v, bits, to):  # unsigned integers of `bits` bits to 0..to, rounded (halves up)
    maxv = (1 << bits) - 1
    return ((v.astype(object) * to + maxv // 2) // maxv).astype(np.uint64)

def expected_int(v, bits, signed, rgb):
    v = v.astype(np.int64) if bits < 64 else v
    if signed:
        v = v.astype(object) + (1 << (bits - 1))
    v = np.asarray(v, dtype=object)
    if bits <= 8:
        e = scale(v, bits, 255).astype(np.uint8)
        return ('rs24RGB', e[..., ::-1].tobytes()) if rgb else ('rs8g', e.tobytes())
    if bits == 12 and not signed and not rgb:
        # Unsigned 12-bit grey keeps its bits: at the top of the 16, not scaled.
        return ('rs16g', (v * 16).astype('<u2').tobytes())
    e = scale(v, bits, 65535).astype('<u2')
    return ('rs48RGB', e.tobytes()) if rgb else ('rs16g', e.tobytes())

def add(name, expect, fmt, ref, rgba='no'):
    reffile = name + '.ref'
    with open(os.path.join(out, reffile), 'wb') as f:
        f.write(ref)
    rows.append((name, name + '.tif', expect, fmt, reffile, rgba))

def patch_photometric(p, value):
    # Sets tag 262 of the first directory of a little-endian file to value, or (None) turns
    # it into an unknown private tag so that the file has no Photometric.
    raw = bytearray(open(p, 'rb').read())
    ifd = int.from_bytes(raw[4:8], 'little')
    n = int.from_bytes(raw[ifd:ifd + 2], 'little')
    for i in range(n):
        e = ifd + 2 + 12 * i
        if int.from_bytes(raw[e:e + 2], 'little') == 262:
            if value is None:
                raw[e:e + 2] = (65000).to_bytes(2, 'little')
            else:
                raw[e + 8:e + 10] = value.to_bytes(2, 'little')
    open(p, 'wb').write(bytes(raw))

def path(name):
    return os.path.join(out, name + '.tif')

# Whole-byte integers through tifffile: grey and RGB, contiguous and planar, signed.
for dt in ['u1', 'u2', 'u4', 'u8', 'i1', 'i2', 'i4']:
    d = np.dtype(dt)
    bits = d.itemsize * 8
    lo = np.iinfo(d).min
    hi = np.iinfo(d).max
    for kind in ['grey', 'rgb', 'rgb-planar']:
        spp = 1 if kind == 'grey' else 3
        v = (lo + ramp(1.0, spp).astype(np.float64) * 0).astype(object)
        r = ramp(1.0, spp)
        v = np.array([lo + (int(x * (hi - lo)) if x < 1 else hi - lo) for x in (np.arange(r.size) / (r.size - 1))],
                     dtype=object).reshape(r.shape)
        a = v.astype(d)
        name = f'{kind}-{dt}'
        # Planar data are given to tifffile plane first.
        tifffile.imwrite(path(name), np.moveaxis(a, 2, 0) if kind == 'rgb-planar' else a,
                         photometric='minisblack' if kind == 'grey' else 'rgb',
                         planarconfig='separate' if kind == 'rgb-planar' else 'contig')
        fmt, ref = expected_int(a.astype(object) if bits == 64 else a.astype(np.int64), bits, dt[0] == 'i', spp == 3)
        add(name, 'load', fmt, ref, 'yes' if dt in ('u1', 'u2') else 'no')
# White-is-zero through tifffile (8 and 16 bits, big-endian too).
for dt in ['u1', '>u2', 'u2']:
    d = np.dtype(dt)
    bits = d.itemsize * 8
    a = ramp((1 << bits) - 1, 1).astype(d)
    name = 'miniswhite-' + dt.replace('>', 'be')
    tifffile.imwrite(path(name), a, photometric='miniswhite')
    light = ((1 << bits) - 1) - a.astype(np.int64)
    fmt, ref = expected_int(light, bits, False, False)
    add(name, 'load', fmt, ref, 'yes')
# Floats: grey into rs32f as they stand (white-is-zero: 1 - v), RGB through the reader's
# curve into rs48RGB; without Photometric a one-sample float is grey.
for dt in ['f2', 'f4', 'f8', '>f4']:
    d = np.dtype(dt)
    g = (ramp(1.0, 1) * 1.25 - 0.1).astype(d)
    tag = dt.replace('>', 'be')
    tifffile.imwrite(path('float-grey-' + tag), g, photometric='minisblack')
    add('float-grey-' + tag, 'load', 'rs32f', g.astype(np.float32).astype('<f4').tobytes())
    tifffile.imwrite(path('float-white-' + tag), g, photometric='miniswhite')
    add('float-white-' + tag, 'load', 'rs32f', (np.float32(1) - g.astype(np.float32)).astype('<f4').tobytes())
    c = (ramp(1.0, 3) * 1.25 - 0.1).astype(d)
    for planar in ['contig', 'separate']:
        name = f'float-rgb-{planar}-{tag}'
        tifffile.imwrite(path(name), np.moveaxis(c, 2, 0) if planar == 'separate' else c, photometric='rgb',
                         planarconfig=planar)
        e = np.minimum(np.power(np.maximum(0.0, c.astype(np.float32).astype(np.float64)), 0.4547069271758437) * 65535.0, 65535.0)
        add(name, 'load', 'rs48RGB', np.floor(e).astype('<u2').tobytes())
g = ramp(1.0, 1).astype('f4')
with tifffile.TiffWriter(path('float-nophotometric')) as t:
    t.write(g, photometric='minisblack')
patch_photometric(path('float-nophotometric'), None)
add('float-nophotometric', 'load', 'rs32f', g.tobytes())
# 16-bit associated alpha: colours divided by the alpha; 8-bit palette with straight alpha.
rgba = np.zeros((H, W, 4), np.uint16)
rgba[..., 3] = ramp(65535, 1).astype(np.uint16)
for k in range(3):
    rgba[..., k] = ((ramp(65535, 1) * (k + 1) / 4).astype(np.int64) * rgba[..., 3].astype(np.int64) // 65535).astype(np.uint16)
tifffile.imwrite(path('rgba16-associated'), rgba, photometric='rgb', extrasamples=[1])
a = rgba[..., 3].astype(np.int64)
straight = np.where(a[..., None] == 65535, rgba[..., :3], np.minimum(rgba[..., :3].astype(np.int64) * 65535 // np.maximum(a[..., None], 1), 65535))
add('rgba16-associated', 'load', 'rgb16a', np.concatenate([straight, a[..., None]], axis=2).astype('<u2').tobytes())
pal = np.array([[0, 0, 0], [255, 0, 0], [0, 255, 0], [0, 0, 255]], np.uint16).T.copy() * 257
idx = (np.arange(W * H) % 4).astype(np.uint8).reshape(H, W)
alpha = (np.arange(W * H) * 255 // (W * H - 1)).astype(np.uint8).reshape(H, W)
cmap = np.concatenate([pal, np.zeros((3, 252), np.uint16)], axis=1)
tifffile.imwrite(path('palette-alpha'), np.stack([idx, alpha], axis=2), photometric='minisblack',
                 extrasamples=[2], extratags=[(320, 'H', cmap.size, cmap.ravel().tolist(), False)])
patch_photometric(path('palette-alpha'), 3)
add('palette-alpha', 'load', 'rs8pa', np.stack([idx, alpha], axis=2).tobytes())
# Refused: 16-bit CIE Lab has no row writer here.
tifffile.imwrite(path('lab16'), np.zeros((H, W, 3), np.uint16), photometric='cielab')
add('lab16', 'refuse', '', b'')

# Packed depths through ImageMagick: grey and RGB, contiguous and planar, white-is-zero;
# the reference is ImageMagick's own decoding at 16 bits, brought to the stored value and
# through the reader's mapping. A convert process costs far more to start than to write these
# small files, so one process writes every file (each in parentheses, its settings its own)
# and one decodes them all.
src = os.path.join(out, 'src.miff')
subprocess.run(['convert', '-size', f'{W}x{H}', '-seed', '3', 'plasma:fractal', '-depth', '16', src], check=True)
im_cases = []  # (name, bits, samples per pixel, white-is-zero, tiff2rgba)
encode = ['convert', '-respect-parentheses', src]
decode = ['convert', '-respect-parentheses', 'null:']  # the list must not end empty

def im_case(name, bits, spp, white, rgba, settings, decode_args):
    # settings: the writer's options (with -depth) in their order; decode_args: what is read
    # and converted before the 16-bit decoding.
    global encode, decode
    im_cases.append((name, bits, spp, white, rgba))
    encode += ['(', '+clone'] + settings + ['-write', path(name), '+delete', ')']
    decode += ['('] + decode_args + ['-depth', '16', '-write', ('rgb:' if spp == 3 else 'gray:') +
                                     os.path.join(out, name + '.q16'), '+delete', ')']

for bits in [1, 2, 4, 5, 7, 10, 12, 14, 24, 32]:
    for kind in ['grey', 'rgb', 'rgb-planar', 'white']:
        if bits == 1 and kind in ('grey', 'white'):
            continue  # bilevel: its own path
        name = f'im-{kind}-{bits}'
        args = ['-depth', str(bits)]
        if kind in ('grey', 'white'):
            args += ['-colorspace', 'gray', '-type', 'Grayscale']
        else:
            args += ['-type', 'TrueColor']
        if kind == 'rgb-planar':
            args += ['-interlace', 'plane']
        if kind == 'white':
            args += ['-define', 'quantum:polarity=min-is-white']
        spp = 3 if kind.startswith('rgb') else 1
        # The samples: ImageMagick's decoding of the file at 16 bits; for 24 bits (which its
        # reader takes from the wrong bytes) its 16-bit values of the same conversion, which
        # it scales to 24 bits exactly.
        conv = ['-colorspace', 'gray', '-type', 'Grayscale'] if spp == 1 else ['-type', 'TrueColor']
        im_case(name, bits, spp, kind == 'white', 'yes' if bits in (2, 4) and spp == 1 else 'no',
                args + ['-compress', 'none'], [path(name)] if bits != 24 else [src] + conv)
# Fill order 2 at every depth and coding: ImageMagick writes the bits reversed.
for bits in [1, 4, 8, 16]:
    for comp in ['none', 'lzw', 'zip']:
        name = f'im-lsb-{bits}-{comp}'
        args = ['-colorspace', 'gray', '-depth', str(bits)] + (['-type', 'Bilevel'] if bits == 1 else ['-type', 'Grayscale'])
        im_case(name, bits, 1, False, 'yes', args + ['-define', 'tiff:fill-order=lsb', '-compress', comp],
                [path(name)])
subprocess.run(encode + ['null:'], check=True)
subprocess.run(decode + ['null:'], check=True)
for name, bits, spp, white, rgba in im_cases:
    qfile = os.path.join(out, name + '.q16')
    q = np.fromfile(qfile, dtype='<u2').astype(np.int64)
    os.remove(qfile)
    if bits == 1 and spp == 1:
        b = (q.reshape(H, W) > 32767).astype(np.uint8)
        add(name, 'load', 'rs1g', np.packbits(b, axis=1).tobytes(), rgba)
        continue
    maxv = (1 << bits) - 1
    v = (q.astype(object) * maxv + 32767) // 65535
    v = np.asarray(v, dtype=object).reshape((H, W, spp) if spp == 3 else (H, W))
    if bits == 24:
        # ImageMagick stores 24-bit samples most significant byte first in a little-endian
        # file too; the reader, as libtiff, takes them in the file's byte order: the samples
        # are the file's own bytes read so.
        with tifffile.TiffFile(path(name)) as t:
            pg = t.pages[0]
            with open(path(name), 'rb') as f:
                raw = b''
                for o, n in zip(pg.dataoffsets, pg.databytecounts):
                    f.seek(o)
                    raw += f.read(n)
        b3 = np.frombuffer(raw, dtype=np.uint8).astype(np.int64).reshape(-1, 3)
        s24 = b3[:, 0] | (b3[:, 1] << 8) | (b3[:, 2] << 16)
        if name.startswith('im-rgb-planar'):
            s24 = s24.reshape(3, H, W).transpose(1, 2, 0)
        v = np.asarray(s24.astype(object), dtype=object).reshape(v.shape)
    if white and bits == 12 and spp == 1:
        # White-is-zero 12-bit grey: the stored bits at the top of the 16, then inverted.
        add(name, 'load', 'rs16g', (65535 - v.astype(np.int64) * 16).astype('<u2').tobytes(), rgba)
        continue
    if white:
        # ImageMagick reads min-is-white values back as they are stored; the reader, as
        # libtiff, takes them as white-is-zero.
        v = maxv - v
    fmt, ref = expected_int(v, bits, False, spp == 3)
    add(name, 'load', fmt, ref, rgba)

with open(os.path.join(out, 'cases.tsv'), 'w') as f:
    for r in rows:
        f.write('\t'.join(r) + '\n')
print(len(rows), 'files')
