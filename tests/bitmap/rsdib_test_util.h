#pragma once
// Helpers of the DIB tests: files, packed DIBs built field by field, bitmaps as plain RGB
// bytes, and the external tools of the cross-checks (run with an argument vector).
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "byte_fields.h"
#include "file_util.h"
#include "rsxbitmaps.h"
#include "tool_runner.h"

namespace rs::test {

// A 40-byte header.
inline Bytes InfoHeader(int32_t w, int32_t h, int bits, uint32_t compression, uint32_t clrUsed = 0) {
    Bytes b;
    Put32(b, 40);
    Put32(b, static_cast<uint32_t>(w));
    Put32(b, static_cast<uint32_t>(h));
    Put16(b, 1);
    Put16(b, static_cast<uint32_t>(bits));
    Put32(b, compression);
    Put32(b, 0);
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, clrUsed);
    Put32(b, 0);
    return b;
}

// The BMP file of a packed DIB: a 14-byte file header in front.
inline Bytes BmpFileOf(const Bytes& Dib, uint32_t PixelOffsetInDib) {
    Bytes f = {'B', 'M'};
    Put32(f, static_cast<uint32_t>(14 + Dib.size()));
    Put32(f, 0);
    Put32(f, 14 + PixelOffsetInDib);
    f.insert(f.end(), Dib.begin(), Dib.end());
    return f;
}

// Width x Height x 3 bytes R, G, B, top row first, of an rs1g or rs24RGB bitmap.
inline Bytes RGBOf(TRSBitmap& b) {
    Bytes r;
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x) {
            const TRGB c = b.GetPixels(x, y);
            r.push_back(c.r);
            r.push_back(c.g);
            r.push_back(c.b);
        }
    return r;
}

// Largest channel difference of two equally long byte strings (256 when the lengths differ).
inline int MaxDiff(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size())
        return 256;
    int m = 0;
    for (size_t i = 0; i < a.size(); ++i)
        m = std::max(m, std::abs(a[i] - b[i]));
    return m;
}

// A Python with Pillow, or empty.
inline std::string PillowPython() {
    return FindPython("PIL.Image", {"/usr/bin/python3", "python3"});
}

// Decodes an image file with Pillow into raw R, G, B bytes (written to Out); false when
// Pillow fails.
inline bool PillowToRGB(const std::string& Python, const std::string& In, const std::string& Out) {
    return RunTool({Python, "-c",
                    "import sys\nfrom PIL import Image\n"
                    "im = Image.open(sys.argv[1]); im.load()\n"
                    "open(sys.argv[2], 'wb').write(im.convert('RGB').tobytes())\n",
                    In, Out}) == 0;
}

} // namespace rs::test
