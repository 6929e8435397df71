#!/usr/bin/python3
# Writes the indexed-colour documents of the PSD tests, laid out as an image editor saves an
# indexed picture with transparency: the colour table, the table's count (resource 1046) and
# the transparent entry (resource 1047, the entry after the last colour), an sRGB profile
# (resource 1039), an empty layer section and the indices PackBits-coded.
#
# usage: make_indexed.py FOLDER   (writes indexed_transparent.psd and indexed_transparent_noicc.psd)
import os
import struct
import sys

W, H = 5, 3
COLOURS = [(255, 0, 0), (0, 128, 0), (0, 0, 255), (250, 250, 40)]
TRANSPARENT = len(COLOURS)  # the entry after the colours
INDICES = [
    [0, 1, 2, 3, 4],
    [4, 4, 1, 1, 0],
    [3, 4, 2, 4, 3],
]


def resource(rid, data):
    block = b"8BIM" + struct.pack(">HH", rid, 0) + struct.pack(">I", len(data)) + data
    return block + (b"\x00" if len(data) & 1 else b"")


def packbits_literal(row):
    return bytes([len(row) - 1]) + bytes(row)


def srgb_profile():
    from PIL import ImageCms
    return ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes()


def layer_section(resource_index):
    """One layer over the whole picture, as an editor keeps an indexed picture with
    transparency: its transparency (-1) and its indices (0), stored."""
    alpha = bytes(0 if i == TRANSPARENT else 255 for row in INDICES for i in row)
    index = bytes(i if resource_index else (0 if i == TRANSPARENT else i) for row in INDICES for i in row)
    rec = struct.pack(">iiiiH", 0, 0, H, W, 2)
    for cid, data in ((-1, alpha), (0, index)):
        rec += struct.pack(">hI", cid, 2 + len(data))
    name = b"Index"
    extra = struct.pack(">II", 0, 0) + bytes([len(name)]) + name
    extra += bytes(-len(extra) % 4)
    rec += b"8BIMnorm" + bytes([255, 0, 8, 0]) + struct.pack(">I", len(extra)) + extra
    data = struct.pack(">H", 0) + alpha + struct.pack(">H", 0) + index
    info = struct.pack(">h", 1) + rec + data
    info += bytes(len(info) & 1)
    body = struct.pack(">I", len(info)) + info + struct.pack(">I", 0)
    return struct.pack(">I", len(body)) + body


def document(with_profile, layer=None):
    head = b"8BPS" + struct.pack(">H", 1) + bytes(6) + struct.pack(">HIIHH", 1, H, W, 8, 2)
    table = bytearray(768)
    for i, (r, g, b) in enumerate(COLOURS):
        table[i], table[256 + i], table[512 + i] = r, g, b
    res = resource(1046, struct.pack(">H", len(COLOURS) + 1))
    if layer != "no-index":
        res += resource(1047, struct.pack(">H", TRANSPARENT))
    if with_profile:
        res += resource(1039, srgb_profile())
    rows = [packbits_literal(r) for r in INDICES]
    merged = struct.pack(">H", 1) + b"".join(struct.pack(">H", len(r)) for r in rows) + b"".join(rows)
    return (head + struct.pack(">I", len(table)) + bytes(table) + struct.pack(">I", len(res)) + res +
            (layer_section(layer != "no-index") if layer else struct.pack(">I", 0)) + merged)


def main():
    folder = sys.argv[1]
    for name, icc, layer in (("indexed_transparent.psd", True, None),
                             ("indexed_transparent_noicc.psd", False, None),
                             ("indexed_transparent_layer.psd", True, "index"),
                             ("indexed_transparent_layer_noindex.psd", True, "no-index")):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(document(icc, layer))


if __name__ == "__main__":
    main()
