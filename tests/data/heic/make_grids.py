#!/usr/bin/python3
# Builds HEIF grid pictures box by box from the coded tiles of small single-image files
# (tile-a.heic, tile-b.heic: 64 x 64 gradients, tile-c.heic: 512 x 512, written by libheif's
# heif-enc), and writes the grid fixtures of this folder. bench/hostile_files.py builds its
# large grids with grid_heif.
#
# usage: tests/data/heic/make_grids.py [FOLDER]   (default: this file's folder, grid/)
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def u16(v):
    return struct.pack(">H", v)


def u32(v):
    return struct.pack(">I", v)


def box(kind, payload):
    return u32(8 + len(payload)) + kind + payload


def full_box(kind, version, flags, payload):
    return box(kind, bytes([version]) + struct.pack(">I", flags)[1:] + payload)


def boxes(data, start=0, end=None):
    """(type, payload start, payload end) of each box in data[start:end]."""
    end = len(data) if end is None else end
    at = start
    while at + 8 <= end:
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        head = 8
        if size == 1:
            size = struct.unpack(">Q", data[at + 8:at + 16])[0]
            head = 16
        elif size == 0:
            size = end - at
        yield kind, at + head, at + size
        at += size


def read_tile(path):
    """The coded data and the property boxes of the primary image of a heif-enc file."""
    data = open(path, "rb").read()
    top = {k: (s, e) for k, s, e in boxes(data)}
    ms, me = top[b"meta"]
    meta = {k: (s, e) for k, s, e in boxes(data, ms + 4, me)}
    primary = struct.unpack(">H", data[meta[b"pitm"][0] + 4:meta[b"pitm"][0] + 6])[0]
    s, _ = meta[b"iloc"]
    version = data[s]
    off_size, len_size = data[s + 4] >> 4, data[s + 4] & 15
    base_size, index_size = data[s + 5] >> 4, (data[s + 5] & 15 if version >= 1 else 0)
    at = s + 6

    def take(n):
        nonlocal at
        v = int.from_bytes(data[at:at + n], "big") if n else 0
        at += n
        return v

    count = take(2 if version < 2 else 4)
    coded = None
    for _ in range(count):
        item = take(2 if version < 2 else 4)
        if version >= 1:
            take(2)  # construction method: 0, the file
        take(2)  # data reference index
        base = take(base_size)
        chunks = []
        for _ in range(take(2)):
            take(index_size)
            off = base + take(off_size)
            chunks.append(data[off:off + take(len_size)])
        if item == primary:
            coded = b"".join(chunks)
    ps, pe = meta[b"iprp"]
    iprp = {k: (s, e) for k, s, e in boxes(data, ps, pe)}
    props = [data[s - 8:e] for _, s, e in boxes(data, *iprp[b"ipco"])]
    s, _ = iprp[b"ipma"]
    flags = int.from_bytes(data[s + 1:s + 4], "big")
    entries = struct.unpack(">I", data[s + 4:s + 8])[0]
    at = s + 8
    mine = []
    for _ in range(entries):
        item = struct.unpack(">H", data[at:at + 2])[0]
        n = data[at + 2]
        at += 3
        for _ in range(n):
            if flags & 1:
                v = struct.unpack(">H", data[at:at + 2])[0] & 0x7FFF
                at += 2
            else:
                v = data[at] & 0x7F
                at += 1
            if item == primary:
                mine.append(props[v - 1])
    return coded, mine


def grid_heif(tiles, rows, cols, width, height, refs=None, missing_from=None, claim=None, pad=0):
    """A HEIF file whose primary picture is a rows x cols grid of width x height.

    tiles: (coded data, property boxes) of the distinct coded tiles; tile item i takes the
    data of tiles[i % len(tiles)], all of them in one copy each (items share them).
    refs: how many tile items the grid references (rows * cols by default).
    missing_from: tile items from this one on point past the end of the file.
    claim: (rows, cols) written in the grid's data instead of the real ones.
    pad: bytes of a free box after the picture's data."""
    refs = rows * cols if refs is None else refs
    grid_id = 1
    tile_ids = list(range(2, 2 + refs))
    wide = tile_ids[-1] > 0xFFFF if tile_ids else False
    idw = (lambda v: u32(v)) if wide else (lambda v: u16(v))
    crow, ccol = claim if claim else (rows, cols)
    big = width > 0xFFFF or height > 0xFFFF
    grid_data = bytes([0, 1 if big else 0, crow - 1, ccol - 1]) + (
        u32(width) + u32(height) if big else u16(width) + u16(height))

    # Properties: each tile's own, then the grid's size.
    props = []
    tile_props = []
    for _, ps in tiles:
        idx = []
        for p in ps:
            props.append(p)
            idx.append(len(props))
        tile_props.append(idx)
    props.append(full_box(b"ispe", 0, 0, u32(width) + u32(height)))
    grid_ispe = len(props)
    ipco = box(b"ipco", b"".join(props))
    ipma_entries = [idw(grid_id) + bytes([1, 0x80 | grid_ispe])]
    for n, tid in enumerate(tile_ids):
        idx = tile_props[n % len(tiles)]
        ipma_entries.append(idw(tid) + bytes([len(idx)]) + bytes(0x80 | i for i in idx))
    ipma = full_box(b"ipma", 1 if wide else 0, 0, u32(len(ipma_entries)) + b"".join(ipma_entries))
    iprp = box(b"iprp", ipco + ipma)

    infe_version = 3 if wide else 2
    infes = [full_box(b"infe", infe_version, 0, idw(grid_id) + u16(0) + b"grid" + b"\0")]
    for tid in tile_ids:
        infes.append(full_box(b"infe", infe_version, 1, idw(tid) + u16(0) + b"hvc1" + b"\0"))
    iinf = full_box(b"iinf", 1 if wide else 0, 0,
                    (u32(len(infes)) if wide else u16(len(infes))) + b"".join(infes))
    iref = full_box(b"iref", 1 if wide else 0, 0,
                    box(b"dimg", idw(grid_id) + u16(len(tile_ids)) + b"".join(idw(t) for t in tile_ids)))
    hdlr = full_box(b"hdlr", 0, 0, u32(0) + b"pict" + bytes(12) + b"\0")
    pitm = full_box(b"pitm", 1 if wide else 0, 0, idw(grid_id))
    idat = box(b"idat", grid_data)
    ftyp = box(b"ftyp", b"heic" + u32(0) + b"mif1heic")

    def iloc(mdat_start):
        # version 1 (construction methods) or 2 (32-bit item IDs); 4-byte offsets and lengths.
        version = 2 if wide else 1
        entries = [idw(grid_id) + u16(1) + u16(0) + u16(1) + u32(0) + u32(len(grid_data))]
        offsets = []
        at = mdat_start
        for coded, _ in tiles:
            offsets.append((at, len(coded)))
            at += len(coded)
        for n, tid in enumerate(tile_ids):
            off, length = offsets[n % len(tiles)]
            if missing_from is not None and n >= missing_from:
                off = 0x7FFF0000
            entries.append(idw(tid) + u16(0) + u16(0) + u16(1) + u32(off) + u32(length))
        count = u32(len(entries)) if wide else u16(len(entries))
        return full_box(b"iloc", version, 0, bytes([0x44, 0x00]) + count + b"".join(entries))

    def meta(mdat_start):
        return full_box(b"meta", 0, 0, hdlr + pitm + iloc(mdat_start) + iinf + iref + iprp + idat)

    head = len(ftyp) + len(meta(0)) + 8
    mdat = box(b"mdat", b"".join(c for c, _ in tiles))
    return ftyp + meta(head) + mdat + (box(b"free", bytes(pad)) if pad else b"")

def items_heif(tile, extra, overlay=None, pad=0):
    """A HEIF file whose primary picture is one coded tile, with more image items beside it.

    extra: image items sharing the tile's data, each a thumbnail (`thmb`) of the picture and
    each with the tile's properties, so the file grows every list the library reads per item
    (item information, references, property associations).
    overlay: (width, height, offsets) for a primary picture that is instead an overlay of
    the given canvas over the tile item, placed at each (x, y) of offsets (one reference each).
    pad: bytes of a free box after the picture's data."""
    coded, tile_props = tile
    wide = extra + 3 > 0xFFFF
    idw = (lambda v: u32(v)) if wide else (lambda v: u16(v))
    tile_id = 1
    extra_ids = list(range(2, 2 + extra))
    props = list(tile_props)
    idx = [i + 1 for i in range(len(props))]
    ipma_entries = [idw(tile_id) + bytes([len(idx)]) + bytes(0x80 | i for i in idx)]
    ipma_entries += [idw(t) + bytes([len(idx)]) + bytes(0x80 | i for i in idx) for t in extra_ids]
    infe_version = 3 if wide else 2
    infes = [full_box(b"infe", infe_version, 1 if overlay else 0, idw(tile_id) + u16(0) + b"hvc1" + b"\0")]
    infes += [full_box(b"infe", infe_version, 0, idw(t) + u16(0) + b"hvc1" + b"\0") for t in extra_ids]
    refs = [box(b"thmb", idw(t) + u16(1) + idw(tile_id)) for t in extra_ids]
    primary = tile_id
    overlay_data = b""
    if overlay:
        width, height, offsets = overlay
        primary = 2 + extra
        big = width > 0xFFFF or height > 0xFFFF or any(abs(v) > 0x7FFF for o in offsets for v in o)
        fld = (lambda v: struct.pack(">i", v)) if big else (lambda v: struct.pack(">h", v))
        side = (lambda v: u32(v)) if big else (lambda v: u16(v))
        overlay_data = (bytes([0, 1 if big else 0]) + bytes(8) + side(width) + side(height) +
                        b"".join(fld(x) + fld(y) for x, y in offsets))
        props.append(full_box(b"ispe", 0, 0, u32(width) + u32(height)))
        ipma_entries.append(idw(primary) + bytes([1, 0x80 | len(props)]))
        infes.append(full_box(b"infe", infe_version, 0, idw(primary) + u16(0) + b"iovl" + b"\0"))
        refs.append(box(b"dimg", idw(primary) + u16(len(offsets)) + b"".join(idw(tile_id) for _ in offsets)))
    ipco = box(b"ipco", b"".join(props))
    ipma = full_box(b"ipma", 1 if wide else 0, 0, u32(len(ipma_entries)) + b"".join(ipma_entries))
    iprp = box(b"iprp", ipco + ipma)
    iinf = full_box(b"iinf", 1 if wide else 0, 0,
                    (u32(len(infes)) if wide else u16(len(infes))) + b"".join(infes))
    iref = full_box(b"iref", 1 if wide else 0, 0, b"".join(refs)) if refs else b""
    hdlr = full_box(b"hdlr", 0, 0, u32(0) + b"pict" + bytes(12) + b"\0")
    pitm = full_box(b"pitm", 1 if wide else 0, 0, idw(primary))
    idat = box(b"idat", overlay_data) if overlay else b""
    ftyp = box(b"ftyp", b"heic" + u32(0) + b"mif1heic")

    def iloc(mdat_start):
        version = 2 if wide else 1
        entries = [idw(t) + u16(0) + u16(0) + u16(1) + u32(mdat_start) + u32(len(coded))
                   for t in [tile_id] + extra_ids]
        if overlay:
            entries.append(idw(primary) + u16(1) + u16(0) + u16(1) + u32(0) + u32(len(overlay_data)))
        count = u32(len(entries)) if wide else u16(len(entries))
        return full_box(b"iloc", version, 0, bytes([0x44, 0x00]) + count + b"".join(entries))

    def meta(mdat_start):
        return full_box(b"meta", 0, 0, hdlr + pitm + iloc(mdat_start) + iinf + iref + iprp + idat)

    head = len(ftyp) + len(meta(0)) + 8
    return ftyp + meta(head) + box(b"mdat", coded) + (box(b"free", bytes(pad)) if pad else b"")


def fixtures():
    a = read_tile(os.path.join(HERE, "grid", "tile-a.heic"))
    b = read_tile(os.path.join(HERE, "grid", "tile-b.heic"))
    c = read_tile(os.path.join(HERE, "grid", "tile-c.heic"))
    return [
        # A whole grid: a b / b a, the right column cut to 100 - 64 = 36 pixels, the bottom
        # row to 120 - 64 = 56.
        ("grid-2x2.heic", grid_heif([a, b, b, a], 2, 2, 100, 120)),
        # 40 x 40 tiles of 64 x 64 pixels (2560 x 2560) over the data of two tiles, reused by
        # every tile item, and 96 KiB in all: the file's size would let the whole picture
        # through.
        ("grid-40x40-two-tiles.heic", grid_heif([a, b], 40, 40, 2560, 2560, pad=28000)),
        # 8 x 8 tiles of 512 x 512 pixels (4096 x 4096) over the data of one, 200 KB in all.
        ("grid-8x8-one-large-tile.heic", grid_heif([c], 8, 8, 4096, 4096, pad=200000)),
        # A 2 x 2 grid whose last two tiles point past the end of the file.
        ("grid-2x2-tiles-missing.heic", grid_heif([a, b], 2, 2, 128, 128, missing_from=2)),
        # A grid whose data claim 16 x 16 tiles and reference 4.
        ("grid-claims-16x16.heic", grid_heif([a, b], 2, 2, 1024, 1024, claim=(16, 16))),
        # Tiles that reach far past the picture: 8 x 8 tiles of 64 pixels for 64 x 64.
        ("grid-8x8-for-one-tile.heic", grid_heif([a, b], 8, 8, 64, 64)),
        # A 100 x 80 overlay of tile a at (0, 0) and again at (40, 20) on a black canvas.
        ("overlay-2.heic", items_heif(a, 0, overlay=(100, 80, [(0, 0), (40, 20)]))),
        # A 4096 x 4096 overlay canvas over one 64 x 64 tile, padded to 200 KB: the file's size
        # would let the canvas through.
        ("overlay-4096-one-tile.heic", items_heif(a, 0, overlay=(4096, 4096, [(0, 0)]), pad=200000)),
        # A tile with 5000 thumbnail items beside it: past the item count the library parses in
        # time (its parsing grows with the square of the count).
        ("items-5000-thumbnails.heic", items_heif(a, 5000)),
        # 2000 of them: within the count, it loads.
        ("items-2000-thumbnails.heic", items_heif(a, 2000)),
    ]


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "grid")
    os.makedirs(folder, exist_ok=True)
    for name, data in fixtures():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        print("%s\t%d" % (name, len(data)))


if __name__ == "__main__":
    main()
