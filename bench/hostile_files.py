#!/usr/bin/python3
# Writes the hostile-file set of bench/hostile.sh into a folder: small files whose headers
# promise far more than their data hold, decompression bombs, and files that make a
# decoder loop. Every file is built here, byte by byte; none is a real image but the HEIF
# grids, overlays and thumbnails, whose tiles are the coded data of small heif-enc files of
# the test data.
#
# usage: bench/hostile_files.py FOLDER
# Prints one line per file: name, size in bytes, what it is.
import os
import struct
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, depth, colour, idat_parts, extra=b""):
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0)
    body = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra
    for part in idat_parts:
        body += chunk(b"IDAT", part)
    return body + chunk(b"IEND", b"")


def lzw_run_codes(min_size, count):
    """Codes of a GIF/TIFF-style LZW stream of one repeated index at the best ratio: the
    ramp fills the table with ever longer runs, then the longest run repeats."""
    clear = 1 << min_size
    first = clear + 2
    codes = [clear, 0]
    nxt = first
    while nxt < 4095:
        codes.append(nxt)
        nxt += 1
    codes.append(4095)  # the table is full: code 4095 names the longest run
    while len(codes) < count:
        codes.append(4095)
    return codes


def gif_lzw_bits(min_size, codes):
    """Packs codes LSB-first with the widths a GIF decoder expects."""
    out = bytearray()
    acc = 0
    nbits = 0
    width = min_size + 1
    nxt = (1 << min_size) + 2
    first = True
    for c in codes:
        acc |= c << nbits
        nbits += width
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8
        if c == (1 << min_size):
            width = min_size + 1
            nxt = (1 << min_size) + 2
            first = True
            continue
        if first:
            first = False
            continue
        if nxt < 4096:
            nxt += 1
            if nxt == (1 << width) and width < 12:
                width += 1
    if nbits:
        out.append(acc & 0xFF)
    return bytes(out)


def gif_lzw_fill_codes(pixels):
    """Codes of at least `pixels` pixels of index 0 at the best ratio, as lzw_run_codes makes them."""
    codes = [4, 0]
    done = 1
    code = 6
    while code <= 4095 and done < pixels:
        codes.append(code)
        done += code - 4
        code += 1
    while done < pixels:
        codes.append(4095)
        done += 4091
    return codes


def gif_blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        part = data[i:i + 255]
        out.append(len(part))
        out += part
    out.append(0)
    return bytes(out)


def gif(screen_w, screen_h, frames):
    """frames: (x, y, w, h, lzw data, min code size)."""
    body = b"GIF89a" + struct.pack("<HHBBB", screen_w, screen_h, 0x80, 0, 0) + b"\x00\x00\x00\xff\xff\xff"
    for x, y, w, h, data, min_size in frames:
        body += b"\x21\xf9\x04\x00\x0a\x00\x00\x00"  # graphic control: 0.1 s
        body += b"\x2c" + struct.pack("<HHHHB", x, y, w, h, 0) + bytes([min_size]) + gif_blocks(data)
    return body + b"\x3b"


def one_pixel_lzw():
    return gif_lzw_bits(2, [4, 0, 5])


def tiff(width, height, entries, tail=b""):
    """A little-endian TIFF with one directory right after the header; entries are
    (tag, type, count, value) with values that fit in four bytes."""
    tags = sorted(entries)
    ifd = struct.pack("<H", len(tags))
    for tag, typ, count, value in tags:
        if typ == 3 and count == 1:
            ifd += struct.pack("<HHIHH", tag, typ, count, value, 0)
        else:
            ifd += struct.pack("<HHII", tag, typ, count, value)
    ifd += struct.pack("<I", 0)
    return b"II*\x00" + struct.pack("<I", 8) + ifd + tail


def tiff_basic(width, height, bits, compression, photometric, offset, count, extra=()):
    return [(256, 4, 1, width), (257, 4, 1, height), (258, 3, 1, bits), (259, 3, 1, compression),
            (262, 3, 1, photometric), (273, 4, 1, offset), (277, 3, 1, 1), (278, 4, 1, height),
            (279, 4, 1, count)] + list(extra)


def tiff_lzw_bits(codes):
    """TIFF LZW: MSB-first, early change."""
    out = bytearray()
    acc = 0
    nbits = 0
    width = 9
    nxt = 258
    first = True
    for c in codes:
        acc = (acc << width) | c
        nbits += width
        while nbits >= 8:
            out.append((acc >> (nbits - 8)) & 0xFF)
            nbits -= 8
        acc &= (1 << nbits) - 1
        if c == 256:
            width, nxt, first = 9, 258, True
            continue
        if first:
            first = False
            continue
        if nxt < 4094:
            nxt += 1
            if nxt + 1 >= (1 << width) and width < 12:
                width += 1
    if nbits:
        out.append((acc << (8 - nbits)) & 0xFF)
    return bytes(out)


def tiff_lzw_run_codes(count):
    codes = [256, 0]
    nxt = 258
    while nxt < 4094:
        codes.append(nxt)
        nxt += 1
    while len(codes) < count:
        codes.append(4093)
    return codes


def tiff_lzw_fill_codes(pixels):
    """Codes of a TIFF LZW stream of zeros at the best ratio a sound stream allows: runs of
    ever longer strings, a Clear before the table is full, at least `pixels` bytes, then End."""
    codes = []
    total = 0
    while total < pixels:
        codes += [256, 0] + list(range(258, 4094))
        total += 1 + sum(range(2, 4094 - 256 + 1))
    return codes + [257]


def tiff_one_strip(width, height, bits, compression, photometric, data, colour_map=None):
    """A page whose single strip holds all its rows; a colour map goes after the directory."""
    extra = []
    count = 10 if colour_map else 9
    tail = b""
    if colour_map:
        extra.append((320, 3, len(colour_map), 8 + 2 + 12 * count + 4))
        tail = struct.pack("<%dH" % len(colour_map), *colour_map)
    offset = 8 + 2 + 12 * count + 4 + len(tail)
    return tiff(width, height, tiff_basic(width, height, bits, compression, photometric, offset, len(data), extra),
                tail + data)


def jpeg_segment(marker, data):
    return bytes([0xFF, marker]) + struct.pack(">H", len(data) + 2) + data


def jpeg_head(width, height, progressive=False):
    dqt = jpeg_segment(0xDB, b"\x00" + bytes([1] * 64))
    sof = jpeg_segment(0xC2 if progressive else 0xC0, struct.pack(">BHHB", 8, height, width, 1) + b"\x01\x11\x00")
    # DC table: one code of length 1 for category 0; AC table: one code for EOB (0x00).
    dht = jpeg_segment(0xC4, b"\x00" + bytes([1] + [0] * 15) + b"\x00" + b"\x10" + bytes([1] + [0] * 15) + b"\x00")
    return b"\xff\xd8" + dqt + sof + dht


def bmp_rle(width, height, bits, data):
    palette = b"\x00\x00\x00\x00" * (1 << bits)
    offset = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 2 if bits == 4 else 1, len(data), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + palette + data


def pcx(width, height, bits, planes, data):
    bpl = (width * bits + 7) // 8
    bpl += bpl & 1
    head = struct.pack("<BBBBHHHHHH", 10, 5, 1, bits, 0, 0, width - 1, height - 1, 72, 72)
    head += bytes(48) + b"\x00" + bytes([planes]) + struct.pack("<HH", bpl, 1) + bytes(58)
    return head + data


def j2k(width, height):
    """A code stream of one 8-bit grey component in one tile, with an empty tile part."""
    return j2k_grid(width, height, width, height)


def jp2(codestream):
    """The code stream in a JP2 file: signature, file type, header (image header, colour) boxes."""
    def box(kind, data):
        return struct.pack(">I", 8 + len(data)) + kind + data
    ihdr = box(b"ihdr", struct.pack(">IIHBBBB", 8000, 8000, 1, 7, 7, 0, 0))
    colr = box(b"colr", struct.pack(">BBBI", 1, 0, 0, 17))
    return (box(b"jP  ", b"\x0d\x0a\x87\x0a") + box(b"ftyp", b"jp2 " + b"\x00" * 4 + b"jp2 ") +
            box(b"jp2h", ihdr + colr) + box(b"jp2c", codestream))


def psd(width, height, channels=3, depth=8, mode=3, layers=b"", merged=b"\x00\x00", psb=False):
    """A layered document: no colour data, no resources, the layer information given (without
    its length) or none, then the merged picture's bytes."""
    length = (lambda v: struct.pack(">Q", v)) if psb else (lambda v: struct.pack(">I", v))
    head = b"8BPS" + struct.pack(">H", 2 if psb else 1) + bytes(6)
    head += struct.pack(">HIIHH", channels, height, width, depth, mode)
    body = head + struct.pack(">I", 0) + struct.pack(">I", 0)
    if layers:
        info = length(len(layers)) + layers + struct.pack(">I", 0)
        body += length(len(info)) + info
    else:
        body += length(0)
    return body + merged


def psd_layer(top, left, bottom, right, channels, name=b"L"):
    """One layer record and its channel data: channels are (id, compression, data)."""
    rec = struct.pack(">iiiiH", top, left, bottom, right, len(channels))
    for cid, comp, data in channels:
        rec += struct.pack(">hI", cid, 2 + len(data))
    extra = struct.pack(">II", 0, 0) + bytes([len(name)]) + name
    extra += bytes(-len(extra) % 4)
    rec += b"8BIMnorm" + bytes([255, 0, 0, 0]) + struct.pack(">I", len(extra)) + extra
    data = b"".join(struct.pack(">H", comp) + d for _, comp, d in channels)
    return rec, data


def j2k_grid(width, height, tile_w, tile_h):
    """A grey code stream of width x height in tiles of tile_w x tile_h, one empty tile-part."""
    siz = struct.pack(">HHIIIIIIIIHBBB", 41, 0, width, height, 0, 0, tile_w, tile_h, 0, 0, 1, 7, 1, 1)
    cod = struct.pack(">HBBHBBBBBB", 12, 0, 0, 1, 0, 5, 4, 4, 0, 1)
    qcd = struct.pack(">HB", 19, 0x40) + b"\x40" * 16
    sot = struct.pack(">HHIBB", 10, 0, 0, 0, 1)
    return (b"\xff\x4f\xff\x51" + siz + b"\xff\x52" + cod + b"\xff\x5c" + qcd + b"\xff\x90" + sot +
            b"\xff\x93\xff\xd9")


def j2k_cut(width, height, tile, data_len, claimed_len):
    """A grey code stream in tiles of tile x tile whose first tile-part says it holds
    claimed_len bytes and holds data_len (bytes of no meaning), with no end marker."""
    siz = struct.pack(">HHIIIIIIIIHBBB", 41, 0, width, height, 0, 0, tile, tile, 0, 0, 1, 7, 1, 1)
    cod = struct.pack(">HBBHBBBBBB", 12, 0, 0, 1, 0, 5, 4, 4, 0, 1)
    qcd = struct.pack(">HB", 19, 0x40) + b"\x40" * 16
    sot = struct.pack(">HHIBB", 10, 0, claimed_len, 0, 1)
    body = bytes((i * 131 + (i >> 7)) & 0xFF for i in range(data_len))
    return (b"\xff\x4f\xff\x51" + siz + b"\xff\x52" + cod + b"\xff\x5c" + qcd + b"\xff\x90" + sot +
            b"\xff\x93" + body)


def avi_of_frame(width, height, fourcc, frame):
    """An AVI file of one video stream holding one frame (a key frame) coded as fourcc."""
    def ck(kind, data):
        return kind + struct.pack("<I", len(data)) + data + (b"\x00" if len(data) & 1 else b"")

    def lst(kind, data):
        return ck(b"LIST", kind + data)
    avih = struct.pack("<IIIIIIIIII", 40000, 0, 0, 0x10, 1, 0, 1, len(frame), width, height) + bytes(16)
    strh = (b"vids" + fourcc + struct.pack("<IHHIIIIIIIIhhhh", 0, 0, 0, 0, 1, 25, 0, 1, len(frame), 0xFFFFFFFF,
                                           0, 0, 0, width, height))
    strf = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, struct.unpack("<I", fourcc)[0],
                       width * height * 3, 0, 0, 0, 0)
    hdrl = lst(b"hdrl", ck(b"avih", avih) + lst(b"strl", ck(b"strh", strh) + ck(b"strf", strf)))
    movi = lst(b"movi", ck(b"00dc", frame))
    idx1 = ck(b"idx1", b"00dc" + struct.pack("<III", 0x10, 4, len(frame)))
    body = b"AVI " + hdrl + movi + idx1
    return b"RIFF" + struct.pack("<I", len(body)) + body


def dicom_element(group, element, vr, value, length=None):
    """An explicit little-endian DICOM element (length: what the header says, else the value's)."""
    n = len(value) if length is None else length
    if vr in (b"OB", b"OW", b"SQ", b"UN", b"UT"):
        return struct.pack("<HH", group, element) + vr + b"\0\0" + struct.pack("<I", n) + value
    return struct.pack("<HH", group, element) + vr + struct.pack("<H", n) + value


def dicom_nested_sequences(depth, fan):
    """An 8x8 grey DICOM picture after a tree of sequences of undefined length, depth levels
    deep, each item holding fan copies of the level below (a leaf is two references)."""
    item_end = struct.pack("<HHI", 0xFFFE, 0xE00D, 0)
    level = dicom_element(0x0008, 0x1150, b"UI", b"1.2.3.4\0") + dicom_element(0x0008, 0x1155, b"UI", b"1.2.3.4.5.6\0")
    for _ in range(depth):
        item = struct.pack("<HHI", 0xFFFE, 0xE000, 0xFFFFFFFF) + level + item_end
        level = (dicom_element(0x0008, 0x1140, b"SQ", b"", 0xFFFFFFFF) + item * fan +
                 struct.pack("<HHI", 0xFFFE, 0xE0DD, 0))
    meta = dicom_element(2, 0x10, b"UI", b"1.2.840.10008.1.2.1\0")
    meta = dicom_element(2, 0, b"UL", struct.pack("<I", len(meta))) + meta
    us = lambda e, v: dicom_element(0x0028, e, b"US", struct.pack("<H", v))
    picture = (us(2, 1) + dicom_element(0x0028, 4, b"CS", b"MONOCHROME2 ") + us(0x10, 8) + us(0x11, 8) +
               us(0x100, 8) + us(0x101, 8) + us(0x102, 7) + us(0x103, 0) +
               dicom_element(0x7FE0, 0x10, b"OB", bytes(range(64))))
    return bytes(128) + b"DICM" + meta + dicom_element(0x0008, 0x0060, b"CS", b"OT") + level + picture


def wmf_record(function, params=b""):
    """A Windows metafile record: its size in 16-bit words, its function, its parameters."""
    return struct.pack("<IH", (6 + len(params)) // 2, function) + params


def wmf(records, box=None, inch=96):
    """A Windows metafile of records (an end record added), placeable with box (left, top,
    right, bottom in units of which inch make an inch) when given."""
    body = b"".join(records) + wmf_record(0)
    largest = max([struct.unpack_from("<I", r)[0] for r in records] + [3])
    head = struct.pack("<HHHIHIH", 1, 9, 0x0300, (18 + len(body)) // 2, 4, largest, 0)
    if box is None:
        return head + body
    place = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, box[0], box[1], box[2], box[3], inch, 0)
    check = 0
    for i in range(0, 20, 2):
        check ^= struct.unpack_from("<H", place, i)[0]
    return place + struct.pack("<H", check) + head + body


def wmf_window(width, height):
    return [wmf_record(0x020B, struct.pack("<hh", 0, 0)), wmf_record(0x020C, struct.pack("<hh", height, width))]


def emf_record(kind, body=b""):
    body += bytes(-len(body) % 4)
    return struct.pack("<II", kind, 8 + len(body)) + body


def emf(frame_w, frame_h, records, device=(1920, 1080), mm=(508, 286)):
    """An enhanced metafile whose frame is frame_w x frame_h hundredths of a millimetre, its
    records and an end record after the header."""
    eof = emf_record(14, struct.pack("<III", 0, 16, 20))
    body = b"".join(records) + eof
    size = 88 + len(body)
    head = struct.pack("<II4i4iIIIIHHIIIiiii", 1, 88, 0, 0, device[0], device[1], 0, 0, frame_w, frame_h,
                       0x464D4520, 0x10000, size, len(records) + 2, 4, 0, 0, 0, 0, device[0], device[1],
                       mm[0], mm[1])
    return head + body


def emf_polygon16(points):
    return emf_record(86, bytes(16) + struct.pack("<I", len(points)) +
                      b"".join(struct.pack("<hh", x, y) for x, y in points))


def pdf(objects):
    """A PDF of objects (bodies, numbered from 1, the catalogue first) with its cross-reference
    table."""
    out = b"%PDF-1.7\n"
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    return out + b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)


def pdf_stream(head, data):
    return head[:-2] + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def pdf_page(contents, resources=b"", kids=1, box=b"[0 0 612 792]"):
    """A document of one page (the tree naming it kids times) drawing contents."""
    catalog = b"<< /Type /Catalog /Pages 2 0 R >>"
    pages = b"<< /Type /Pages /Kids [" + b"3 0 R " * kids + b"] /Count %d >>" % kids
    page = b"<< /Type /Page /Parent 2 0 R /MediaBox " + box + b" /Contents 4 0 R" + resources + b" >>"
    return [catalog, pages, page, pdf_stream(b"<< /Filter /FlateDecode >>", zlib.compress(contents, 9))]


def build():
    files = []

    def add(name, data, what):
        files.append((name, data, what))

    # GIF: a huge logical screen, frames of one pixel.
    px = one_pixel_lzw()
    add("gif-screen-32768.gif", gif(32768, 32768, [(0, 0, 1, 1, px, 2), (1, 1, 1, 1, px, 2)]),
        "two 1x1 frames on a 32768x32768 screen")
    add("gif-screen-16384.gif", gif(16384, 16384, [(0, 0, 1, 1, px, 2), (1, 1, 1, 1, px, 2)]),
        "two 1x1 frames on a 16384x16384 screen")
    add("gif-screen-one-frame.gif", gif(32768, 32768, [(5, 5, 1, 1, px, 2)]), "one 1x1 frame on a 32768x32768 screen")
    add("gif-frame-nodata.gif", gif(8000, 8000, [(0, 0, 8000, 8000, px, 2)]), "an 8000x8000 frame of one pixel's data")
    add("gif-early-end.gif", gif(16, 1, [(0, 0, 65535, 255, gif_lzw_bits(2, [4, 1, 1, 5]), 2)]),
        "a 65535x255 frame of two pixels and an end code (a fuzz finding)")
    bomb = gif_lzw_bits(2, lzw_run_codes(2, 98000))
    add("gif-lzw-bomb.gif", gif(20000, 20000, [(0, 0, 20000, 20000, bomb, 2)]),
        "LZW bomb: 20000x20000 frame from %d KB" % (len(bomb) // 1024))
    bomb = gif_lzw_bits(2, lzw_run_codes(2, 44000))
    add("gif-lzw-bomb-12k.gif", gif(12000, 12000, [(0, 0, 12000, 12000, bomb, 2)]),
        "LZW bomb: 12000x12000 frame that its data fill")

    # Two frames of the whole screen, each with codes for about half its pixels, at three sizes.
    for side, count in ((4096, 4166), (8192, 10528), (16384, 36000)):
        bomb = gif_lzw_bits(2, lzw_run_codes(2, count))
        add("gif-%dsq-2-frames-lzw-bomb.gif" % side,
            gif(side, side, [(0, 0, side, side, bomb, 2), (0, 0, side, side, bomb, 2)]),
            "LZW bomb: two %dx%d frames, each with data for about half its pixels" % (side, side))
        # The same animation whose codes fill both frames: a valid picture of side x side.
        bomb = gif_lzw_bits(2, gif_lzw_fill_codes(side * side))
        add("gif-%dsq-2-whole-frames.gif" % side,
            gif(side, side, [(0, 0, side, side, bomb, 2), (0, 0, side, side, bomb, 2)]),
            "LZW bomb: two %dx%d frames that their data fill" % (side, side))

    # PNG: no pixel data, a zlib bomb, data for a few rows.
    add("png-no-idat.png", png(16100, 16100, 8, 2, [], chunk(b"tEXt", b"Comment\x00" + b"x" * 22)),
        "16100x16100 RGB, no IDAT")
    add("png-empty-idat.png", png(2000, 2000, 8, 6, [b""]), "2000x2000 RGBA, an empty IDAT")
    raw = b"".join(b"\x00" + bytes(4096) for _ in range(32768))
    z = zlib.compress(raw, 9)
    add("png-zlib-bomb.png", png(32768, 32768, 1, 0, [z[i:i + 65536] for i in range(0, len(z), 65536)]),
        "zlib bomb: 32768x32768 1-bit grey")
    raw = b"".join(b"\x00" + bytes(2048) for _ in range(16384))
    z = zlib.compress(raw, 9)
    add("png-zlib-bomb-16k.png", png(16384, 16384, 1, 0, [z]), "zlib bomb: 16384x16384 1-bit grey that its data fill")
    z = zlib.compress(b"".join(b"\x00" + bytes(3 * 2300) for _ in range(4)), 9)
    add("png-few-rows.png", png(2300, 2300, 8, 2, [z]), "2300x2300 RGB with 4 rows of data")
    add("png-few-rows-interlaced.png",
        png(2300, 2300, 8, 2, [z]).replace(struct.pack(">IIBBBBB", 2300, 2300, 8, 2, 0, 0, 0),
                                           struct.pack(">IIBBBBB", 2300, 2300, 8, 2, 0, 0, 1)), "")
    # (the CRC of the replaced header is wrong; rebuild it properly)
    files.pop()
    ihdr = struct.pack(">IIBBBBB", 2300, 2300, 8, 2, 0, 0, 1)
    add("png-few-rows-interlaced.png",
        b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", z) + chunk(b"IEND", b""),
        "2300x2300 RGB interlaced with a few rows of data")

    ihdr = struct.pack(">IIBBBBB", 16000, 8192, 1, 3, 0, 0, 1)
    add("png-16000x8192-interlaced-palette-short.png",
        b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"PLTE", b"\x00\x00\x00\xff\xff\xff") +
        chunk(b"IDAT", zlib.compress(bytes(24), 9)) + chunk(b"IEND", b""),
        "16000x8192 1-bit palette, interlaced, 24 bytes of data")

    # AVI: one frame, a PNG whose zlib data expand to a whole 1-bit 16000 x 15000 picture (the
    # largest the video library takes is a little under 16384 x 16384).
    raw = b"".join(b"\x00" + bytes(2000) for _ in range(15000))
    frame = png(16000, 15000, 1, 0, [zlib.compress(raw, 9)])
    add("avi-png-frame-zlib-bomb.avi", avi_of_frame(16000, 15000, b"MPNG", frame),
        "one PNG frame of 16000x15000 from %d KB of zlib (read through the frame command)" % (len(frame) // 1024))

    # Metafiles, played through the converter's path: huge frames over no drawing, drawing
    # calls that each cover half the frame, states saved without end.
    add("wmf-frame-82-bytes.wmf", wmf([], box=(-32768, -32768, 32767, 32767), inch=96),
        "a placeable WMF of 65535x65535 pixels, no drawing")
    add("wmf-window-frame.wmf", wmf(wmf_window(32767, 32767)), "a WMF whose window is 32767x32767, no drawing")
    add("emf-frame-huge.emf", emf(2000000000, 2000000000, []), "an EMF frame of 20 km square, no drawing")
    for i, side in enumerate((100000, 400000, 1600000, 6400000, 25600000)):
        add("emf-header-%d.emf" % i, emf(side, side, []), "an EMF frame of %d mm square, no drawing" % (side // 100))
    half = [(0, 0), (8000, 0), (0, 8000)]
    tri = wmf_record(0x0324, struct.pack("<h", 3) + b"".join(struct.pack("<hh", x, y) for x, y in half))
    brush = [wmf_record(0x02FC, struct.pack("<HIH", 0, 0x0000FF, 0)), wmf_record(0x012D, struct.pack("<H", 0))]
    add("wmf-40000-triangles.wmf", wmf(brush + [tri] * 40000, box=(0, 0, 8000, 8000), inch=96),
        "a placeable 8000x8000 WMF of 40,000 filled triangles of half its frame")
    add("emf-40000-triangles.emf",
        emf(211667, 211667, [emf_record(39, struct.pack("<IIII", 1, 0, 0x0000FF, 0)), emf_record(37, struct.pack("<I", 1))] +
            [emf_polygon16(half)] * 40000, device=(8000, 8000), mm=(2117, 2117)),
        "an 8000x8000 EMF of 40,000 filled triangles of half its frame")
    # Clipping to a path makes a mask over the picture for each path, and every clip combined
    # with a mask makes another, without drawing anything.
    clip_path = [emf_record(59), emf_polygon16(half), emf_record(60), emf_record(67, struct.pack("<I", 5))]
    add("emf-2000-clip-paths.emf", emf(211667, 211667, clip_path * 2000, device=(8000, 8000), mm=(2117, 2117)),
        "an 8000x8000 EMF that clips to a half-frame path 2,000 times")
    add("emf-clip-path-intersected.emf",
        emf(211667, 211667, clip_path + [emf_record(30, struct.pack("<4i", 0, 0, 7999, 7999))] * 1000,
            device=(8000, 8000), mm=(2117, 2117)),
        "an 8000x8000 EMF that clips to a path, then intersects the clip with the frame 1,000 times")
    # Clip regions of 512 rectangles, each intersected with the one before: a quarter of a
    # million rectangle steps a record, and nothing drawn.
    columns = b"".join(struct.pack("<4i", 2 * i, 0, 2 * i + 1, 1000) for i in range(512))
    def clip_region(mode):
        head = struct.pack("<IIII4i", 32, 1, 512, len(columns), 0, 0, 1023, 1000)
        return emf_record(75, struct.pack("<II", 32 + len(columns), mode) + head + columns)
    add("emf-1000-rectangle-clips.emf", emf(26458, 26458, [clip_region(5)] + [clip_region(1)] * 1000),
        "a 1000x1000 EMF that intersects a clip of 512 rectangles with 512 rectangles 1,000 times")
    # One stroke with a pen of 3 units through 1,000 points scattered over a 2000x2000 picture:
    # the canvas walks the whole outline again for every band of rows it fills.
    state = 12345
    pts = []
    for _ in range(1000):
        state = (state * 1103515245 + 12345) & 0xFFFFFFFF
        pts.append((100 + (state >> 8) % 1800, 100 + (state >> 20) % 1800))
    pen = [wmf_record(0x02FA, struct.pack("<hhhI", 0, 3, 0, 0x000000)), wmf_record(0x012D, struct.pack("<H", 0))]
    scribble = wmf_record(0x0325, struct.pack("<h", len(pts)) + b"".join(struct.pack("<hh", x, y) for x, y in pts))
    add("wmf-wide-scribble.wmf", wmf(pen + [scribble], box=(0, 0, 2000, 2000), inch=96),
        "a placeable 2000x2000 WMF: one line 3 units wide through 1,000 scattered points")
    add("wmf-100000-savedc.wmf", wmf(wmf_window(1000, 1000) + [wmf_record(0x001E)] * 100000, box=(0, 0, 1000, 1000)),
        "a 1000x1000 WMF that saves its state 100,000 times")
    add("emf-100000-savedc.emf", emf(26458, 26458, [emf_record(33)] * 100000),
        "a 1000x1000 EMF that saves its state 100,000 times")

    # PDF pages: work that their size does not show.
    add("pdf-60mb-of-q-Q.pdf", pdf(pdf_page(b"q Q\n" * (15 << 20))),
        "a letter page of 60 MB of state saves and restores from a small compressed stream")
    image = b"q 612 0 0 792 0 0 cm /I Do Q"
    xobj = b" /Resources << /XObject << /I 5 0 R >> >>"
    bits = zlib.compress(bytes(10000 * 80000), 9)
    add("pdf-80000sq-1-bit-image.pdf",
        pdf(pdf_page(image, xobj) + [pdf_stream(b"<< /Type /XObject /Subtype /Image /Width 80000 /Height 80000"
                                                b" /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /FlateDecode >>",
                                                bits)]),
        "an 80000x80000 1-bit image in %d KB of zlib on a letter page" % (len(bits) // 1024))
    add("pdf-60000sq-rgb-10kb.pdf",
        pdf(pdf_page(image, xobj) + [pdf_stream(b"<< /Type /XObject /Subtype /Image /Width 60000 /Height 60000"
                                                b" /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode >>",
                                                zlib.compress(bytes(10 << 20), 9))]),
        "a 60000x60000 RGB image declared with the data of 10 MB")
    mib = bytes(1 << 20)
    zeros = zlib.compressobj(9)
    zeros = b"".join(zeros.compress(mib) for _ in range(2048)) + zeros.flush()
    add("pdf-content-2-GiB-in-4-KB.pdf",
        pdf(pdf_page(b"")[:3] + [pdf_stream(b"<< /Filter [/FlateDecode /FlateDecode] >>", zlib.compress(zeros, 9))]),
        "a letter page whose content is 2 GiB of zeros behind two Flate filters")
    run = zlib.compress(bytes(160 << 20), 1)
    add("pdf-content-run-160-MiB.pdf",
        pdf(pdf_page(b"")[:3] + [pdf_stream(b"<< /Filter /FlateDecode >>", run)]),
        "a letter page whose content is 160 MiB of zeros in %d KB of zlib, within the decode limit"
        % (len(run) // 1024))
    add("pdf-kids-100000-one-page.pdf", pdf(pdf_page(b"0 0 1 rg 0 0 100 100 re f", kids=100000)),
        "a page tree naming one page 100,000 times")
    add("pdf-kids-100000-one-page-padded.pdf",
        pdf(pdf_page(b"0 0 1 rg 0 0 100 100 re f", kids=100000) + [b"null"] * 100000),
        "a page tree naming one page 100,000 times, with as many objects as it counts pages")
    pages = [b"<< /Type /Catalog /Pages 2 0 R >>",
             b"<< /Type /Pages /Kids [" + b"".join(b"%d 0 R " % (3 + i) for i in range(100000)) + b"] /Count 100000 >>"]
    pages += [b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"] * 100000
    add("pdf-100000-pages.pdf", pdf(pages), "a valid document of 100,000 blank letter pages (the first is drawn)")
    # Images written inline in the content and in a Type 3 glyph: one operator each.
    inline = b"BI /IM true /W 80000 /H 80000 /D [1 0] /F /Fl ID\n" + bits + b"\nEI"
    add("pdf-inline-80000sq-1-bit.pdf", pdf(pdf_page(b"q 612 0 0 792 0 0 cm " + inline + b" Q")),
        "an 80000x80000 1-bit image written inline in the page's content")
    font = (b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs << /a 6 0 R >>"
            b" /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [1] >>")
    glyph = pdf_stream(b"<< >>", b"1 0 0 0 1 1 d1 q 1 0 0 1 0 0 cm " + inline + b" Q")
    add("pdf-type3-glyph-80000sq-inline.pdf",
        pdf(pdf_page(b"BT /T 612 Tf 0 0 Td (a) Tj ET", b" /Resources << /Font << /T 5 0 R >> >>") + [font, glyph]),
        "a Type 3 glyph drawing an 80000x80000 1-bit image written inline")

    # JPEG: padding counted as data, a header without scans, endless empty scans.
    head = jpeg_head(32768, 32768)
    pad = b"".join(jpeg_segment(0xFE, bytes(65000)) for _ in range(9))
    sos = jpeg_segment(0xDA, b"\x01\x01\x00\x00\x3f\x00")
    add("jpeg-padding.jpg", head + pad + sos + b"\x00" * 16 + b"\xff\xd9",
        "32768x32768 grey, 585 KB of comments and 16 bytes of scan data")
    add("jpeg-no-scan.jpg", jpeg_head(4000, 4000) + b"\xff\xd9", "4000x4000 grey, no scan")
    add("jpeg-short-scan.jpg", jpeg_head(4000, 4000) + sos + b"\x00" * 8 + b"\xff\xd9",
        "4000x4000 grey, 8 bytes of scan data")
    head = jpeg_head(4096, 4096, progressive=True)
    dc = jpeg_segment(0xDA, b"\x01\x01\x00\x00\x00\x00") + b"\x00" * 64
    ac = jpeg_segment(0xDA, b"\x01\x01\x00\x01\x3f\x00") + b"\x00"
    add("jpeg-60000-scans.jpg", head + dc + ac * 60000 + b"\xff\xd9", "progressive 4096x4096, 60,000 empty scans")

    # BMP RLE: end of bitmap at once.
    add("bmp-rle4-eob.bmp", bmp_rle(8192, 4096, 4, b"\x00\x01"), "8192x4096 RLE4, end of bitmap at once")
    add("bmp-rle8-eob.bmp", bmp_rle(4096, 4096, 8, b"\x00\x01"), "4096x4096 RLE8, end of bitmap at once")
    add("bmp-rle8-delta.bmp", bmp_rle(30000, 30000, 8, b"\x00\x02\xff\xff" * 200 + b"\x00\x01"),
        "30000x30000 RLE8, 200 deltas")

    # PCX: four planes of one bit, one run of data.
    add("pcx-4plane.pcx", pcx(8192, 4096, 1, 4, b"\xff\x00" * 8), "8192x4096 4-plane, 16 bytes of runs")
    add("pcx-24bit.pcx", pcx(4000, 1400, 8, 3, b"\xff\x00" * 8), "4000x1400 24-bit, 16 bytes of runs")

    # JPEG 2000: wavelet data have no ratio of their own; the decode's commitment is bounded.
    add("j2k-40000sq.j2k", j2k(40000, 40000), "40000x40000 grey code stream, one empty tile")
    add("j2k-8000sq.j2k", j2k(8000, 8000), "8000x8000 grey code stream, one empty tile")
    add("j2k-2^31x1.j2k", j2k(0x7FFFFFFF, 1), "2^31-1 x 1 grey code stream")
    add("jp2-8000sq.jp2", jp2(j2k(8000, 8000)), "8000x8000 grey JP2, one empty tile")
    add("j2k-grid-13799-tiles.j2k", j2k_grid(203, 2097304, 203, 152),
        "203x2097304 grey code stream in 13,799 tiles of 203x152, one empty tile-part")
    add("j2k-tile-part-cut.j2k", j2k_cut(8000, 8000, 1024, 31000, 400000),
        "8000x8000 grey code stream in 1024 tiles, the first tile-part cut at 31 KB of 400 KB")

    # PNM, TGA, WBMP: stored pixels declared, none there.
    add("ppm-header-only.ppm", b"P6\n30000 30000\n255\n" + bytes(16), "30000x30000 P6, 16 bytes of pixels")
    add("pgm-header-only.pgm", b"P5\n32767 32767\n65535\n", "32767x32767 16-bit P5, no pixels")
    add("tga-header-only.tga", struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, 30000, 30000, 24, 0x20),
        "30000x30000 24-bit TGA, no pixels")
    add("tga-rle-short.tga", struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, 2000, 2000, 32, 0x20) + b"\xff\x00\x00\x00\x00",
        "2000x2000 32-bit RLE TGA, one run")
    add("wbmp-header-only.wbmp", b"\x00\x00\x82\xff\x7f\x82\xff\x7f", "32767x32767 WBMP, no pixels")

    # TIFF (decoded by the TIFF reader: reported, mended elsewhere).
    add("tiff-32768sq-nostrip.tif", tiff(32768, 32768, tiff_basic(32768, 32768, 8, 1, 1, 4096, 1 << 30)),
        "32768x32768 grey, strip past the end")
    add("tiff-1x2^30.tif", tiff(1, 1 << 30, tiff_basic(1, 1 << 30, 8, 1, 1, 200, 1 << 30)),
        "1x2^30 grey, no strip data")
    tiled = [(256, 4, 1, 32768), (257, 4, 1, 32768), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 1),
             (277, 3, 1, 1), (322, 3, 1, 32768), (323, 3, 1, 32768), (324, 4, 1, 1 << 30), (325, 4, 1, 1 << 30)]
    add("tiff-tile-past-end.tif", tiff(32768, 32768, tiled), "32768x32768 one tile past the end")
    codes = tiff_lzw_bits(tiff_lzw_run_codes(88000))
    base = tiff_basic(20000, 20000, 8, 5, 1, 8, len(codes))
    ifd_len = 2 + 12 * len(base) + 4
    add("tiff-lzw-bomb.tif", tiff(20000, 20000, tiff_basic(20000, 20000, 8, 5, 1, 8 + ifd_len, len(codes)), codes),
        "LZW bomb: 20000x20000 grey")
    # Bombs of one strip for the whole page, which a reader of strips cannot take a few at a time.
    side = 16384
    add("tiff-16384sq-1bit-deflate-one-strip.tif",
        tiff_one_strip(side, side, 1, 8, 3, zlib.compress(bytes(side * side // 8), 9),
                       colour_map=[0xFFFF, 0, 0xFFFF, 0, 0x8000, 0]),
        "deflate bomb: a 16384x16384 1-bit palette page in one strip")
    add("tiff-16384sq-grey-lzw-one-strip.tif",
        tiff_one_strip(side, side, 8, 5, 1, tiff_lzw_bits(tiff_lzw_fill_codes(side * side))),
        "LZW bomb: a 16384x16384 8-bit grey page in one strip")
    for comp, name in ((3, "g3"), (4, "g4")):
        add("tiff-%s-4bytes.tif" % name, tiff(32768, 32768, tiff_basic(32768, 32768, 1, comp, 0, 8 + 2 + 12 * 9 + 4, 4),
                                              b"\x00\x00\x00\x00"),
            "32768x32768 %s page of 4 bytes" % name.upper())

    # PSD and PSB: sides, layer rectangles and deflate-coded layers beyond their data.
    add("psd-header-30000.psd", psd(30000, 30000, merged=b"\x00\x01" + bytes(16)),
        "30000x30000 RGB, PackBits rows of 16 bytes")
    add("psb-300000.psb", psd(300000, 300000, psb=True, merged=b"\x00\x00" + bytes(64)),
        "PSB 300000x300000 RGB, 64 bytes of pixels")
    # One layer: a load without layers reads its transparency, so these reach the layer reader.
    rec, data = psd_layer(0, 0, 30000, 30000, [(-1, 0, b""), (0, 0, b""), (1, 0, b""), (2, 0, b"")])
    add("psd-layer-30000.psd", psd(1, 1, layers=struct.pack(">h", 1) + rec + data, merged=b"\x00\x00" + bytes(3)),
        "a 30000x30000 layer without pixels in a 1x1 document")
    z = zlib.compress(bytes(16000 * 16000), 9)
    rec, data = psd_layer(0, 0, 16000, 16000, [(-1, 2, z), (0, 0, b"")])
    add("psd-zip-bomb.psd", psd(1, 1, channels=1, mode=1, layers=struct.pack(">h", 1) + rec + data,
                                merged=b"\x00\x00" + bytes(1)),
        "deflate bomb: the transparency of a 16000x16000 grey layer from %d KB" % (len(z) // 1024))

    # HEIF grids whose tile items reuse the coded data of one or two tiles (heif-enc's, taken
    # from the test data), in files padded to let their canvas through a check of the file's
    # size (the library reads at most 20,000 items).
    sys.path.insert(0, os.path.join(ROOT, "tests", "data", "heic"))
    import make_grids
    tile = lambda n: make_grids.read_tile(os.path.join(ROOT, "tests", "data", "heic", "grid", n))
    a, b, c = tile("tile-a.heic"), tile("tile-b.heic"), tile("tile-c.heic")
    add("heif-grid-140x140-two-tiles.heic", make_grids.grid_heif([a, b], 140, 140, 8960, 8960, pad=200000),
        "a 8960x8960 grid of 140x140 tiles of 64x64 over the data of two, padded")
    add("heif-grid-8x8-one-tile.heic", make_grids.grid_heif([c], 8, 8, 4096, 4096, pad=200000),
        "a 4096x4096 grid of 8x8 tiles of 512x512 over the data of one, padded")
    # Many image items beside one small picture (each a thumbnail of it, sharing its data):
    # the library's parsing grows with the square of the item count.
    add("heif-items-8000-thumbnails.heic", make_grids.items_heif(a, 8000),
        "a 64x64 picture with 8000 thumbnail items")
    add("heif-items-16000-thumbnails.heic", make_grids.items_heif(a, 16000),
        "a 64x64 picture with 16000 thumbnail items")
    add("heif-overlay-8000-one-tile.heic", make_grids.items_heif(a, 0, overlay=(8000, 8000, [(0, 0)]), pad=800000),
        "a 8000x8000 overlay canvas over one 64x64 tile, padded")

    # DICOM: a small picture behind 16,384 leaves of sequences nested 14 deep, each of
    # undefined length (every element is walked to find the pixel data).
    add("dicom-nested-sequences.dcm", dicom_nested_sequences(14, 2),
        "an 8x8 grey picture after sequences of undefined length nested 14 deep, two items each")
    return files


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, data, what in build():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        print("%s\t%d\t%s" % (name, len(data), what))


if __name__ == "__main__":
    main()
