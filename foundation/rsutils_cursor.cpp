/*
 * Turns a monochrome cursor resource by an angle and builds a new cursor from it.
 * CreateRotatedCursor checks the resource's header, brings its two bit planes into top-down order
 * and passes each through RotateBitPlane with the hotspot as centre. The turned planes are then
 * repacked to the row padding cursors use. Input that fails a check yields a null cursor, or an
 * empty plane with zero sizes from RotateBitPlane.
 */
#include "rsutils_cursor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "rsgeometry.h"
#include "rsmath.h"

namespace rs {

// Walks the output pixels and looks up the source pixel each one comes from, so the turned picture
// has no holes. NewHeight stands before NewWidth in the parameter list, and swapping them would
// compile unnoticed.
void RotateBitPlane(std::span<const uint8_t> Plane, int32_t Width, int32_t Height, int32_t& NewHeight,
                    int32_t& NewWidth, std::vector<uint8_t>& Result, bool KeepSize, int32_t Fill,
                    double Angle, const TDPoint& Centre, int32_t RowAlign) {
    NewWidth = NewHeight = 0;
    Result.clear();
    if (Width < 1 || Height < 1)
        return;
    const int64_t inRow = CalcRowLength(Width, 1, RowAlign);
    // The product is taken in 64 bits, and a plane shorter than its rows require is refused before
    // any byte is read.
    if (static_cast<uint64_t>(inRow) * static_cast<uint64_t>(Height) > Plane.size())
        return;

    // No turn means a plain copy of the rows, whatever KeepSize and Fill say; bytes beyond the
    // last row are dropped.
    if (Angle == 0) {
        NewWidth = Width;
        NewHeight = Height;
        Result.assign(Plane.begin(), Plane.begin() + static_cast<ptrdiff_t>(inRow * Height));
        return;
    }

    const double a = Angle * std::numbers::pi / 180.0;
    const double sn = std::sin(a), cs = std::cos(a);
    // Output pixel (x, y) stands at (x + ox, y + oy) in the plane's coordinates.
    double ox = 0, oy = 0;
    int32_t w = Width, h = Height;
    if (!KeepSize) {
        CalcRotatedBoundsSize(Width, Height, Centre, Angle, w, h);
        if (w < 1 || h < 1)
            return;
        // Where the corners land: the inverse of the mapping below, p = C + R (s - C).
        ox = oy = INFINITY;
        // The smallest turned corner becomes output pixel (0, 0). For a 3 by 2 plane turned 90
        // degrees about (0, 0), corner (0, 1) lands at (-1, 0), so ox is -1 and oy is 0.
        const double cx[4] = {0.0, Width - 1.0, Width - 1.0, 0.0};
        const double cy[4] = {0.0, 0.0, Height - 1.0, Height - 1.0};
        for (int i = 0; i < 4; ++i) {
            const double dx = cx[i] - Centre.X, dy = cy[i] - Centre.Y;
            ox = std::min(ox, Centre.X + cs * dx - sn * dy);
            oy = std::min(oy, Centre.Y + sn * dx + cs * dy);
        }
    }

    const int64_t outRow = CalcRowLength(w, 1, RowAlign);
    // Starting from zero means only set bits need writing, and the padding bits stay 0 even when
    // Fill is set.
    Result.assign(static_cast<size_t>(outRow) * static_cast<size_t>(h), 0);
    NewWidth = w;
    NewHeight = h;
    const bool fill = Fill != 0;
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* dst = Result.data() + static_cast<size_t>(y) * static_cast<size_t>(outRow);
        const double dy = y + oy - Centre.Y;
        for (int32_t x = 0; x < w; ++x) {
            const double dx = x + ox - Centre.X;
            // This is the inverse turn. In the 3 by 2 example, output (0, 0) has dx -1 and dy 0,
            // which gives source (0, 1), the bottom left pixel.
            const double fx = Centre.X + sn * dy + cs * dx;
            const double fy = dy * cs + Centre.Y - dx * sn;
            bool bit = fill;
            // Far-off positions are outside before they reach the integer conversion.
            if (fx > -1 && fy > -1 && fx < Width + 1.0 && fy < Height + 1.0) {
                const int64_t sx = Round(fx), sy = Round(fy);
                if (sx >= 0 && sy >= 0 && sx < Width && sy < Height) {
                    const uint8_t b = Plane[static_cast<size_t>(sy * inRow + sx / 8)];
                    // The leftmost pixel is the highest bit: sx 10 is in byte 1 of its row,
                    // shifted right by 5.
                    bit = (b >> (7 - sx % 8)) & 1;
                }
            }
            if (bit)
                dst[x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
        }
    }
}

namespace {

uint16_t ReadU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// Each byte is widened to unsigned before shifting, since a high byte shifted by 24 as int could
// reach the sign bit.
uint32_t ReadU32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

} // namespace

// The resource starts with the hotspot as two 16-bit words, followed by a bitmap header at offset
// 4. Only uncompressed one-bit, single-plane cursors are accepted.
HCURSOR CreateRotatedCursor(const TRSResourceName& ResourceName, double Angle) {
    // The stream holds the resource; leaving this function by any path releases it.
    const std::unique_ptr<TRSResourceStream> res = OpenResource(ResourceName, RT_CURSOR);
    if (!res)
        return nullptr;
    const std::span<const uint8_t> bytes = res->Bytes();
    constexpr size_t kInfoHeader = 40;
    // These 44 bytes cover all the fixed-offset header reads below.
    if (bytes.size() < 4 + kInfoHeader)
        return nullptr;

    const uint8_t* p = bytes.data();
    const int32_t hotX = ReadU16(p), hotY = ReadU16(p + 2);
    const uint32_t biSize = ReadU32(p + 4);
    const auto biWidth = static_cast<int32_t>(ReadU32(p + 8));
    const auto biHeight = static_cast<int32_t>(ReadU32(p + 12));
    const uint16_t biPlanes = ReadU16(p + 16), biBitCount = ReadU16(p + 18);
    const uint32_t biCompression = ReadU32(p + 20);
    if (biSize < kInfoHeader || biBitCount != 1 || biPlanes != 1 || biCompression != 0)
        return nullptr;
    // The absolute value of INT32_MIN does not fit an int32_t, so it is turned away before
    // std::abs.
    if (biHeight == INT32_MIN)
        return nullptr;
    // The header's height counts both stacked planes, so 64 means a cursor 32 rows high.
    const int32_t width = biWidth, height = std::abs(biHeight) / 2;
    const bool topDown = biHeight < 0;
    if (width < 1 || height < 1 || width > MaxCursorSize || height > MaxCursorSize)
        return nullptr;

    // Header, two colour-table entries, then the two planes.
    const auto rowLen = static_cast<size_t>(CalcRowLength(width, 1, 32));
    const size_t planeLen = rowLen * static_cast<size_t>(height);
    // The 64-bit sum keeps a huge biSize from wrapping past the size test. With biSize 40 the
    // planes start at 52, and a 32 by 32 cursor needs 52 + 2 * 128 = 308 bytes.
    const uint64_t planesAt = uint64_t{4} + biSize + 2 * 4;
    if (planesAt + 2 * planeLen > bytes.size())
        return nullptr;

    // Both planes with their rows from the top.
    const auto readPlane = [&](size_t Offset) {
        std::vector<uint8_t> plane(planeLen);
        for (int32_t r = 0; r < height; ++r) {
            // Bottom-up data stores the last row first: for height 32, stored row 0 becomes row
            // 31.
            const int32_t y = topDown ? r : height - 1 - r;
            std::copy_n(p + Offset + static_cast<size_t>(r) * rowLen, rowLen,
                        plane.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(y) * rowLen));
        }
        return plane;
    };
    // Turning about the hotspot leaves it in place, so the same hotX and hotY go to CreateCursor.
    const TDPoint centre{static_cast<double>(hotX), static_cast<double>(hotY)};
    int32_t nw = 0, nh = 0;
    std::vector<uint8_t> xorPlane, andPlane;
    // Uncovered pixels get 0 in the XOR plane and 1 in the AND plane, the pair that leaves the
    // screen unchanged. Keeping the size is required too, as the repacking below assumes width by
    // height planes.
    RotateBitPlane(readPlane(static_cast<size_t>(planesAt)), width, height, nh, nw, xorPlane, true, 0, Angle,
                   centre, 32);
    RotateBitPlane(readPlane(static_cast<size_t>(planesAt) + planeLen), width, height, nh, nw, andPlane, true,
                   1, Angle, centre, 32);

    // The cursor's rows are padded to 16 bits, not 32.
    const auto cRow = static_cast<size_t>(CursorRowBytes(width));
    std::vector<uint8_t> cAnd(cRow * static_cast<size_t>(height)), cXor(cAnd.size());
    for (int32_t y = 0; y < height; ++y) {
        const size_t s = static_cast<size_t>(y) * rowLen, d = static_cast<size_t>(y) * cRow;
        // Only the trailing padding differs: at width 16 the first 2 of 4 bytes are kept.
        std::copy_n(andPlane.begin() + static_cast<ptrdiff_t>(s), cRow,
                    cAnd.begin() + static_cast<ptrdiff_t>(d));
        std::copy_n(xorPlane.begin() + static_cast<ptrdiff_t>(s), cRow,
                    cXor.begin() + static_cast<ptrdiff_t>(d));
    }
    return CreateCursor(hotX, hotY, width, height, cAnd.data(), cXor.data());
}

} // namespace rs
