#!/usr/bin/env python3
"""Share of a test corpus's files that our command-line tool decodes pixel-equal with their
reference, per format.

The corpus lists its files in MANIFEST.tsv (columns path, format, source, expect, width, height,
reference_mode, ref_sha256_rgba8, ref_tool, agree): every row expected valid with a reference
hash is converted with `rastrum convert FILE OUT.png` (one process each, a time cap per file),
the PNG read back as 8-bit RGBA by Pillow and its SHA-256 compared with the reference's. A file
the tool refuses, or that takes longer than the cap, counts as not equal.

usage: bench/conformance_share.py --program PATH --data DIR [--jobs N] [--timeout S]
                                  [--formats a,b,...] [--tsv FILE]
Prints a Markdown table: format, files, equal, share; and the total.
"""
import argparse
import concurrent.futures
import csv
import hashlib
import os
import subprocess
import sys
import tempfile

from PIL import Image


def rows(data, formats):
    with open(os.path.join(data, "MANIFEST.tsv"), newline="") as f:
        for r in csv.DictReader(f, delimiter="\t"):
            if r["expect"] != "valid" or not r["ref_sha256_rgba8"]:
                continue
            if r["path"].startswith("bad/") or (formats and r["format"] not in formats):
                continue
            yield r


def equal(program, data, row, timeout, work):
    out = os.path.join(work, hashlib.sha1(row["path"].encode()).hexdigest() + ".png")
    try:
        rc = subprocess.run([program, "convert", os.path.join(data, row["path"]), out],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=timeout).returncode
    except subprocess.TimeoutExpired:
        return False
    if rc != 0 or not os.path.exists(out):
        return False
    try:
        with Image.open(out) as im:
            got = hashlib.sha256(im.convert("RGBA").tobytes()).hexdigest()
    except Exception:
        return False
    finally:
        os.unlink(out)
    return got == row["ref_sha256_rgba8"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--data", required=True)
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--timeout", type=float, default=60)
    ap.add_argument("--formats", default="")
    ap.add_argument("--tsv", default="")
    a = ap.parse_args()
    formats = set(filter(None, a.formats.split(",")))
    todo = list(rows(a.data, formats))
    per = {}
    with tempfile.TemporaryDirectory() as work, \
            concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
        results = pool.map(lambda r: (r, equal(a.program, a.data, r, a.timeout, work)), todo)
        for r, ok in results:
            n, e = per.get(r["format"], (0, 0))
            per[r["format"]] = (n + 1, e + ok)
    print("| format | files | pixel-equal | share |")
    print("|---|---:|---:|---:|")
    total = [0, 0]
    for fmt in sorted(per):
        n, e = per[fmt]
        total[0] += n
        total[1] += e
        print(f"| {fmt} | {n} | {e} | {100 * e / n:.0f} % |")
    print(f"| all | {total[0]} | {total[1]} | {100 * total[1] / max(total[0], 1):.0f} % |")
    if a.tsv:
        with open(a.tsv, "w") as f:
            for fmt in sorted(per):
                f.write(f"{fmt}\t{per[fmt][0]}\t{per[fmt][1]}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
