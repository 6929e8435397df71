#!/usr/bin/env python3
"""Turns the DICOM data dictionary text (one element a line: "(gggg,eeee)<TAB>VR<TAB>Name<TAB>VM<TAB>Version")
into the sorted rows of our built-in dictionary, as C++ initialisers.

    make_table.py <dictionary text> <output .inc>

Repeating groups and element ranges ("(6000-60FF,3000)", "(0020,3100-31FF)") take their first
number; the generic private and illegal ranges ("-o-", "-u-") are left out. Added: the group
length (gggg,0000) of every even group the table holds, the rows we rely on beyond the text, and
(FFFF,FFFF) as the last row. The first row of a tag wins; the table is sorted by group, then
element.
"""
import re
import sys

# Codes of the text that are not value representations of their own.
SPECIAL = {"xs": "dvUSorSS", "ox": "dvOW", "lt": "dvOW", "px": "dvOW", "up": "dvUL", "na": "dvUnknown"}
KNOWN = {"AE", "AS", "AT", "CS", "DA", "DS", "DT", "FD", "FL", "IS", "LO", "LT", "OB", "OF", "OW", "PN", "SH",
         "SL", "SQ", "SS", "ST", "TM", "UI", "UL", "UN", "UR", "US", "UT", "OD", "OL", "OV", "SV", "UC", "UV"}
# Rows beyond the text: a retired element without a usable representation, a private row, the last row.
EXTRA = [(0x0018, 0x9445, "dvUnknown", True), (0x0009, 0x0010, "dvUSorSS", False),
         (0xFFFF, 0xFFFF, "dvUSorSS", False)]

TAG = re.compile(r"^\(([0-9A-Fa-f]{4})(?:-[0-9A-Fa-f]{4})?,([0-9A-Fa-f]{4})(?:-[0-9A-Fa-f]{4})?\)$")


def vr_name(code):
    if code in SPECIAL:
        return SPECIAL[code]
    if code in KNOWN:
        return "dv" + code
    raise SystemExit(f"unknown value representation {code!r}")


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    rows = {}
    with open(sys.argv[1], encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\r\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            fields = [x for x in fields if x != ""]
            if len(fields) < 5:
                continue
            m = TAG.match(fields[0])
            if not m:
                continue  # private creators' names, generic ranges
            key = (int(m.group(1), 16), int(m.group(2), 16))
            if key not in rows:
                rows[key] = (vr_name(fields[1]), "retired" in fields[4].lower())
    for g in sorted({g for g, _ in rows}):
        if g % 2 == 0 and (g, 0) not in rows and g < 0xFFFE:
            rows[(g, 0)] = ("dvUL", False)
    for g, e, vr, retired in EXTRA:
        rows.setdefault((g, e), (vr, retired))
    out = ["// Made by scripts/dicomdict/make_table.py from the DICOM data dictionary text; do not edit."]
    for (g, e) in sorted(rows):
        vr, retired = rows[(g, e)]
        out.append(f"{{0x{g:04X}, 0x{e:04X}, {vr}, {'true' if retired else 'false'}}},")
    with open(sys.argv[2], "w", encoding="ascii") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
