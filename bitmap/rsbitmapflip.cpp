#include "rsbitmapflip.h"

#include <algorithm>
#include <cstring>

#include "rsxbitmaps.h"
#include "rsxbitmaps_p.h"

namespace rs {

namespace {

template <int N> struct Pix { uint8_t v[N]; };

template <int N> void ReversePixels(uint8_t* row, int32_t width) {
    // Pix<N> has alignment 1, so the row may start anywhere.
    auto* p = reinterpret_cast<Pix<N>*>(row);
    std::reverse(p, p + width);
}

void ReversePixelsAny(uint8_t* row, int32_t width, int32_t bpp) {
    uint8_t* a = row;
    uint8_t* b = row + static_cast<int64_t>(width - 1) * bpp;
    while (a < b) {
        std::swap_ranges(a, a + bpp, b);
        a += bpp;
        b -= bpp;
    }
}

} // namespace

void FlipRowPixels(uint8_t* Row, int32_t Width, int32_t BytesPerPixel) {
    if (!Row || Width <= 1 || BytesPerPixel <= 0)
        return;
    switch (BytesPerPixel) {
    case 1:
        std::reverse(Row, Row + Width);
        break;
    case 2:
        ReversePixels<2>(Row, Width);
        break;
    case 3:
        ReversePixels<3>(Row, Width);
        break;
    case 4:
        ReversePixels<4>(Row, Width);
        break;
    case 6:
        ReversePixels<6>(Row, Width);
        break;
    default:
        ReversePixelsAny(Row, Width, BytesPerPixel);
        break;
    }
}

void FlipRowBits(uint8_t* Row, int32_t Width) {
    if (!Row || Width <= 0)
        return;
    const int32_t nbytes = (Width + 7) / 8;
    // Reverse the bytes and the bits of each byte: pixel X moves to 8 * nbytes - 1 - X.
    std::reverse(Row, Row + nbytes);
    for (int32_t i = 0; i < nbytes; ++i)
        ReverseBits(Row[i]);
    // Then shift the whole row left by the unused bits so that pixel Width - 1 lands on 0.
    const int32_t shift = nbytes * 8 - Width;
    if (shift == 0)
        return;
    for (int32_t i = 0; i < nbytes - 1; ++i)
        Row[i] = static_cast<uint8_t>((Row[i] << shift) | (Row[i + 1] >> (8 - shift)));
    Row[nbytes - 1] = static_cast<uint8_t>(Row[nbytes - 1] << shift);
}

namespace {

void FlipHorizontal(TRSBitmap& bmp) {
    const int32_t w = bmp.Width();
    const int32_t h = bmp.Height();
    const bool bits = bmp.PixelFormat() == TRSPixelFormat::rs1g;
    const int32_t bpp = bmp.BitCount() / 8;
    for (int32_t y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(bmp.GetRow(y));
        if (row) {
            if (bits)
                FlipRowBits(row, w);
            else
                FlipRowPixels(row, w, bpp);
        }
        bmp.FreeRow(y);
    }
}

void FlipStorage(TRSBitmap& bmp, TFlipDir dir) {
    if (dir == TFlipDir::fdVertical) {
        ReverseRowOrder(bmp);
        return;
    }
    if (bmp.IsVirtual() || bmp.IsEmpty())
        return;
    // Rows are read, changed and written back whatever the caller's access was.
    TRSRowAccess access(bmp, true, true);
    FlipHorizontal(bmp);
}

} // namespace

void ReverseRowOrder(TRSBitmap& Bitmap) {
    pixdetail::ReverseStoredRows(Bitmap); // the container's own, shared with its Origin setter
}

void FlipBitmap(TRSBitmap& Bitmap, TFlipDir Dir) {
    if (Dir != TFlipDir::fdHorizontal && Dir != TFlipDir::fdVertical)
        return;
    if (Bitmap.IsVirtual() || Bitmap.IsEmpty())
        return;
    FlipStorage(Bitmap, Dir);
    if (TRSBitmap* alpha = Bitmap.AlphaChannelOpt())
        FlipStorage(*alpha, Dir);
    Bitmap.Changed();
}

void FlipBitmap(TRSBitmap* Bitmap, TFlipDir Dir) {
    if (Bitmap)
        FlipBitmap(*Bitmap, Dir);
}

} // namespace rs
