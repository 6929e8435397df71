#!/usr/bin/env python3
"""Writes acquire/rsacquireicons.cpp from the device icons in acquire/res/ (18 x 18 PNG).

Usage: python3 scripts/embed_acquire_icons.py [root]
"""
import os
import sys

ROOT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
NAMES = ["scanner", "camera", "drive", "device"]

out = [
    "// The device icons of the source dialog: the PNG files of acquire/res/ as bytes",
    "// (regenerate with scripts/embed_acquire_icons.py after changing a picture).",
    '#include "rsacquireform.h"',
    "",
    "#include <cstdint>",
    "#include <span>",
    "",
    '#include "rsresources.h"',
    "",
    "namespace rs {",
    "",
    "namespace {",
    "",
]
for n in NAMES:
    with open(os.path.join(ROOT, "acquire", "res", n + ".png"), "rb") as f:
        b = f.read()
    out.append(f"const uint8_t k{n.capitalize()}Png[] = {{")
    for i in range(0, len(b), 16):
        out.append("    " + ", ".join(f"0x{x:02x}" for x in b[i:i + 16]) + ",")
    out.append("};")
    out.append("")
out += [
    "} // namespace",
    "",
    "void RegisterAcquireDeviceIcons() {",
    "    const std::span<const uint8_t> pictures[] = {kScannerPng, kCameraPng, kDrivePng, kDevicePng};",
    "    for (int32_t i = 0; i < 4; ++i)",
    "        if (!ResourceExists(RS_RES_ACQUIRE_SCANNER + i, RT_RCDATA))",
    "            RegisterResource(RS_RES_ACQUIRE_SCANNER + i, RT_RCDATA, pictures[i]);",
    "}",
    "",
    "} // namespace rs",
    "",
]
with open(os.path.join(ROOT, "acquire", "rsacquireicons.cpp"), "w") as f:
    f.write("\n".join(out))
