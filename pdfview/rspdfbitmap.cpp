// TPdfBitmap: pixels a page is drawn into; TPdfPage::DrawToPdfBitmap puts a page over them.
#include "rsmessages.h"
#include "rspdfdocument.h"

#include <algorithm>
#include <climits>
#include <new>
#include <string>

namespace rs {

namespace {

// The largest bitmap a document draws into: 2^31 bytes (the rows of TPdfBitmap are reached
// through 32-bit strides).
constexpr int64_t kMaxBitmapBytes = int64_t{1} << 31;

// The weights add up to 256, so the shift by 8 divides by their sum and the 128 rounds to nearest.
// White stays 255; pure red gives (255 * 77 + 128) >> 8 = 77.
uint8_t BitmapGrey(uint32_t R, uint32_t G, uint32_t B) {
    return static_cast<uint8_t>((R * 77 + G * 150 + B * 29 + 128) >> 8);
}

// Puts Src (B, G, R and straight alpha) over the pixel at Dst of Format.
void PutPixelOver(const uint8_t* Src, uint8_t* Dst, TPdfBitmapFormat Format) {
    const uint32_t a = Src[3];
    // A fully transparent source leaves the pixel as it is, whatever the format.
    if (a == 0)
        return;
    // Weighs source against destination by alpha and rounds. With a = 128, S = 200 and D = 100 the
    // sum is 25600 + 12700 + 127 = 38427, and 38427 / 255 gives 150.
    auto mix = [a](uint32_t S, uint32_t D) {
        return static_cast<uint8_t>((S * a + D * (255 - a) + 127) / 255);
    };
    switch (Format) {
    case TPdfBitmapFormat::bfGray:
        Dst[0] = mix(BitmapGrey(Src[2], Src[1], Src[0]), Dst[0]);
        break;
    case TPdfBitmapFormat::bfBGR:
    case TPdfBitmapFormat::bfBGRx:
        // The loop stops at three channels for both formats, so the fourth byte of a bfBGRx pixel
        // keeps its value.
        for (int c = 0; c < 3; ++c)
            Dst[c] = mix(Src[c], Dst[c]);
        break;
    case TPdfBitmapFormat::bfBGRA: {
        // Straight alpha over straight alpha.
        const uint32_t da = Dst[3];
        // With a = 128 and da = 128 this is 32640 + 16256 = 48896, stored below as alpha 192. The
        // full range is 0 to 65025, so the colour sums below stay within 32 bits.
        const uint32_t outA = a * 255 + da * (255 - a); // scaled by 255
        if (outA == 0)
            return;
        for (int c = 0; c < 3; ++c)
            Dst[c] = static_cast<uint8_t>((Src[c] * a * 255 + Dst[c] * da * (255 - a) + outA / 2) / outA);
        Dst[3] = static_cast<uint8_t>((outA + 127) / 255);
        break;
    }
    }
}

std::string TooLarge(int32_t Width, int32_t Height) {
    return "A PDF bitmap of " + std::to_string(Width) + " x " + std::to_string(Height) +
           " pixels is too large";
}

} // namespace

int32_t TPdfBitmap::PixelBytes(TPdfBitmapFormat Format) {
    switch (Format) {
    case TPdfBitmapFormat::bfGray:
        return 1;
    case TPdfBitmapFormat::bfBGR:
        return 3;
    case TPdfBitmapFormat::bfBGRx:
    case TPdfBitmapFormat::bfBGRA:
        return 4;
    }
    // Reached for a value outside the enumeration, so whoever asks for the pixel size also
    // validates Format.
    throw EPdfArgumentOutOfRange("Format", static_cast<int32_t>(Format));
}

// Checks everything before the first field is set. Both allocating and wrapping constructors pass
// through here, so the size limits hold for either kind of bitmap.
void TPdfBitmap::Init(int32_t Width, int32_t Height, TPdfBitmapFormat Format, int32_t BytesPerLine) {
    const int32_t bpp = PixelBytes(Format);
    if (Width <= 0)
        throw EPdfArgumentOutOfRange("Width", Width);
    if (Height <= 0)
        throw EPdfArgumentOutOfRange("Height", Height);
    // Dividing the limit by Height avoids a product that could overflow. At 4 bytes a pixel, 32768
    // x 16384 is just accepted: 131072 is not above 2^31 / 16384 = 131072.
    if (static_cast<int64_t>(Width) * bpp > kMaxBitmapBytes / Height)
        throw EPdfException(TooLarge(Width, Height));
    // Padding counts towards the limit too, and a negative stride fails the first test because a
    // row needs at least one byte.
    if (BytesPerLine < static_cast<int64_t>(Width) * bpp ||
        static_cast<int64_t>(BytesPerLine) * Height > kMaxBitmapBytes)
        throw EPdfArgumentOutOfRange("BytesPerLine", BytesPerLine);
    fWidth = Width;
    fHeight = Height;
    fFormat = Format;
    fBytesPerScanLine = BytesPerLine;
}

TPdfBitmap::TPdfBitmap(int32_t Width, int32_t Height, bool Alpha)
    : TPdfBitmap(Width, Height, Alpha ? TPdfBitmapFormat::bfBGRA : TPdfBitmapFormat::bfBGRx) {}

TPdfBitmap::TPdfBitmap(int32_t Width, int32_t Height, TPdfBitmapFormat Format) {
    const int32_t bpp = PixelBytes(Format);
    // Rows 4-byte aligned; the product is checked by Init before anything is allocated.
    const int64_t stride = Width > 0 ? (static_cast<int64_t>(Width) * bpp + 3) / 4 * 4 : 0;
    // Clamping keeps the cast in range, so Init judges a positive stride and not a wrapped one. A
    // Width of zero or less arrives with stride 0 and is refused for its Width first.
    Init(Width, Height, Format, static_cast<int32_t>(std::min<int64_t>(stride, INT32_MAX)));
    const size_t bytes = static_cast<size_t>(fBytesPerScanLine) * static_cast<size_t>(fHeight);
    // The parentheses zero the pixels, which makes a new bfBGRA bitmap fully transparent. With
    // nothrow, a failed allocation ends in the same exception as an excessive size.
    fOwned.reset(new (std::nothrow) uint8_t[bytes]());
    if (!fOwned)
        throw EPdfException(TooLarge(Width, Height));
    fBuffer = fOwned.get();
}

// Draws into the caller's memory: fOwned stays empty, so the buffer is not freed here and has to
// outlive the bitmap's use of it.
TPdfBitmap::TPdfBitmap(int32_t Width, int32_t Height, TPdfBitmapFormat Format, void* Buffer,
                       int32_t BytesPerLine) {
    if (!Buffer)
        throw EPdfException(SPdfBitmapNeedsBuffer());
    Init(Width, Height, Format, BytesPerLine);
    fBuffer = static_cast<uint8_t*>(Buffer);
}

// Replaces pixels without blending. AColor holds blue in its lowest byte and alpha in its highest,
// so 0xFFFF0000 is opaque red.
void TPdfBitmap::FillRect(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight, uint32_t AColor) {
    const int64_t x0 = std::max<int64_t>(ALeft, 0), y0 = std::max<int64_t>(ATop, 0);
    // Added in 64 bits so that a far right edge cannot wrap. With ALeft = -10 and AWidth = 30,
    // columns 0 to 19 are filled; a negative width counts as zero.
    const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(ALeft) + std::max(AWidth, 0), fWidth);
    const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(ATop) + std::max(AHeight, 0), fHeight);
    if (x0 >= x1 || y0 >= y1)
        return;
    const uint8_t px[4] = {static_cast<uint8_t>(AColor), static_cast<uint8_t>(AColor >> 8),
                           static_cast<uint8_t>(AColor >> 16), static_cast<uint8_t>(AColor >> 24)};
    const uint8_t grey = BitmapGrey(px[2], px[1], px[0]);
    const int32_t bpp = PixelBytes(fFormat);
    for (int64_t y = y0; y < y1; ++y) {
        uint8_t* p = ScanLine(static_cast<int32_t>(y)) + x0 * bpp;
        for (int64_t x = x0; x < x1; ++x, p += bpp) {
            switch (fFormat) {
            case TPdfBitmapFormat::bfGray:
                p[0] = grey;
                break;
            case TPdfBitmapFormat::bfBGR:
                p[0] = px[0], p[1] = px[1], p[2] = px[2];
                break;
            // The unused byte is set to 255 whatever alpha AColor carries.
            case TPdfBitmapFormat::bfBGRx:
                p[0] = px[0], p[1] = px[1], p[2] = px[2], p[3] = 255;
                break;
            case TPdfBitmapFormat::bfBGRA:
                p[0] = px[0], p[1] = px[1], p[2] = px[2], p[3] = px[3];
                break;
            }
        }
    }
}

// Src holds packed rows of Width * 4 bytes. Nothing is clipped here, so the rectangle must lie
// inside the bitmap; DrawToPdfBitmap clips before it calls.
void TPdfBitmap::PutOver(int32_t X, int32_t Y, const uint8_t* Src, int32_t Width, int32_t Height) {
    const int32_t bpp = PixelBytes(fFormat);
    for (int32_t y = 0; y < Height; ++y) {
        const uint8_t* s = Src + static_cast<size_t>(y) * static_cast<size_t>(Width) * 4;
        uint8_t* d = ScanLine(Y + y) + static_cast<ptrdiff_t>(X) * bpp;
        for (int32_t x = 0; x < Width; ++x, s += 4, d += bpp)
            PutPixelOver(s, d, fFormat);
    }
}

} // namespace rs
