# Writes a curve file from the word layout alone: big-endian 16-bit words, version 4, the
# record count, then per curve its point count and its (output, input) pairs.
# Usage: curve_writer.py out.acv "x,y,x,y|x,y,..." (four groups)
import struct
import sys

groups = [g.split(",") for g in sys.argv[2].split("|")]
words = [4, len(groups)]
for g in groups:
    pts = [(int(g[i]), int(g[i + 1])) for i in range(0, len(g), 2)]
    words.append(len(pts))
    for x, y in pts:
        words += [y, x]
with open(sys.argv[1], "wb") as f:
    f.write(struct.pack(">%dH" % len(words), *words))
