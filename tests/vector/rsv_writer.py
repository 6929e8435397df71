#!/usr/bin/env python3
"""Writes object blocks of several forms byte by byte, as their writers laid them out, for
the object-block harness's seeds: python3 rsv_writer.py OUTDIR.

Each block holds records of the common part and the parts of its kind; pictures are tiny PNG
or BMP streams made here."""
import os
import struct
import sys
import zlib


def i32(v):
    return struct.pack('<i', v)


def f64(v):
    return struct.pack('<d', v)


def u8(v):
    return bytes([v])


def png(w, h):
    raw = b''.join(b'\0' + bytes((x * 40 + y * 9) & 255 for x in range(w * 3)) for y in range(h))

    def chunk(t, d):
        return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


def bmp(w, h):
    row = (w * 3 + 3) & ~3
    pixels = b''.join(bytes((x * 11 + y) & 255 for x in range(w * 3)).ljust(row, b'\0') for y in range(h))
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return b'BM' + struct.pack('<IHHI', 14 + 40 + len(pixels), 0, 0, 54) + info + pixels


def common(v, kind, x2=30):
    b = b''
    if v >= '<':
        b += i32(9)
    b += i32(1) + i32(2) + i32(x2) + i32(40) + u8(kind)
    if v >= 'M':
        b += u8(0)
    if v >= 'R':
        b += u8(0)
    if v >= 'S':
        b += i32(0)
    if v >= 'V':
        b += i32(0)
    if v >= '=':
        b += u8(1) + f64(3) + i32(2) + i32(2)
    if v >= 'O':
        b += i32(100) + b'\0\0\0'
    b += i32(1) + b'n' + i32(7) + i32(0xff) + u8(0) + i32(1) + i32(0) + u8(1) + u8(0x0f)
    if v >= '=':
        b += i32(255)
    if v >= '@':
        b += u8(0)
    if v >= 'Q':
        b += u8(0)
    if v >= 'I':
        b += i32(2) + b'ud'
    return b


def text(v, s):
    if v >= 'U':
        e = s.encode('utf-16-le')
        return i32(len(e) // 2) + e
    e = s.encode('cp1252')
    return i32(len(e)) + e


def font(v):
    fields = i32(-12) + i32(0) * 3 + i32(400) + bytes(8)
    if v >= 'U':
        return u8(1) + fields + 'Arial'.encode('utf-16-le').ljust(64, b'\0')
    return u8(1) + fields + b'Arial'.ljust(32, b'\0')


def editable(v):
    return u8(1) if v >= 'J' else b''


def records(v, slot):
    r = []
    r.append(common(v, 2) + editable(v))                                     # box
    r.append(common(v, 1) + u8(0) + u8(2) + i32(10) + i32(20) + editable(v))  # line, out-arrow
    t = common(v, 6)
    if v >= '4':
        t += u8(1)
    if v >= '9':
        t += u8(0)
    t += text(v, 'h\u00e9') + font(v)
    if v >= '?':
        t += i32(2) + f64(0) + f64(0) + f64(5) + f64(5) + i32(-10)
        if v >= 'W':
            t += u8(1)
    if v >= 'T':
        t += u8(0)
    r.append(t + editable(v))
    b = common(v, 5) + i32(slot)
    if v >= 'B':
        b += u8(1)
    if v >= 'F':
        b += text(v, 'pic')
    r.append(b + editable(v))
    if v >= '8':
        p = common(v, 8) + editable(v) + i32(3) + i32(0) + i32(0) + i32(9) + i32(0) + i32(4) + i32(7)
        p += i32(0) + i32(0) + i32(9) + i32(7)
        if v >= ';':
            p += u8(1)
        r.append(p)
    return r


def block(v, with_group=False):
    recs = records(v, 0)
    count = len(recs)
    body = b''.join(recs)
    if with_group:
        body = common(v, 0) + i32(count) + editable(v) + body
        count = 1
    head = b'RSV' + v.encode() + i32(0) + (i32(2) if v == '1' else f64(2.5))
    pic = png(3, 2) if v >= '3' else bmp(3, 2)
    alpha = b''
    if '7' <= v <= '<':
        z = zlib.compress(bytes([128] * 3 * 2))
        alpha = i32(len(z)) + z
    out = head + i32(1) + i32(1) + pic + alpha + zlib.compress(i32(count) + body)
    return out[:4] + i32(len(out)) + out[8:]


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for v in ['1', '3', '7', '<', 'B', 'T', 'U', 'W']:
        for grp in (False, True):
            name = 'v%02x%s.rsv' % (ord(v), '-group' if grp else '')
            with open(os.path.join(out, name), 'wb') as f:
                f.write(b'\0' + block(v, grp))  # first byte: the harness's mode (replace)


if __name__ == '__main__':
    main()
