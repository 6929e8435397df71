// Buffered strips into the bitmap.
#include "rstwainxfer.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "rsdibhelpers.h"
#include "rsfilebuffer.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// The pixel format a strip of Bits bits per pixel is written into.
bool FormatFits(TRSPixelFormat Format, int32_t Bits, bool Native) {
    using F = TRSPixelFormat;
    // One bit and 24 bits have a single target format whatever Native says; 8, 16 and 48 bits go
    // to their own format natively and to rs24RGB otherwise. Refusing other depths here also keeps
    // a depth of zero out of the division in TwainCopyBuffer.
    switch (Bits) {
    case 1:
        return Format == F::rs1g;
    case 8:
        return Format == (Native ? F::rs8g : F::rs24RGB);
    case 16:
        return Format == (Native ? F::rs16g : F::rs24RGB);
    case 24:
        return Format == F::rs24RGB;
    case 48:
        return Format == (Native ? F::rs48RGB : F::rs24RGB);
    default:
        return false;
    }
}

// X is the first pixel written in Dest and C the number of pixels. Nothing is checked here: the
// caller has already cut C to what the source row and the bitmap row both hold.
void WriteRow(uint8_t* Dest, const uint8_t* Src, int32_t Bits, bool Native, int32_t X, int32_t C,
              uint32_t SrcBytes) {
    switch (Bits) {
    case 1:
        CopyBits(Dest, Src, X, static_cast<int32_t>(std::min<uint32_t>(SrcBytes, INT_MAX)), C, 0);
        break;
    case 8:
        if (Native)
            std::memcpy(Dest + X, Src, static_cast<size_t>(C));
        else
            for (int32_t i = 0; i < C; ++i)
                std::memset(Dest + 3 * static_cast<size_t>(X + i), Src[i], 3);
        break;
    case 16: {
        if (Native) {
            std::memcpy(Dest + 2 * static_cast<size_t>(X), Src, 2 * static_cast<size_t>(C));
            break;
        }
        // The high byte of each sample fills all three channels, so 0x1234 becomes three bytes of
        // 0x12.
        for (int32_t i = 0; i < C; ++i) {
            uint16_t v;
            std::memcpy(&v, Src + 2 * static_cast<size_t>(i), 2);
            std::memset(Dest + 3 * static_cast<size_t>(X + i), v >> 8, 3);
        }
        break;
    }
    case 24:
        SwapRGBCopy(Dest + 3 * static_cast<size_t>(X), Src, C);
        break;
    case 48: {
        if (Native) {
            std::memcpy(Dest + 6 * static_cast<size_t>(X), Src, 6 * static_cast<size_t>(C));
            break;
        }
        for (int32_t i = 0; i < C; ++i) {
            uint16_t rgb[3];
            std::memcpy(rgb, Src + 6 * static_cast<size_t>(i), 6);
            uint8_t* d = Dest + 3 * static_cast<size_t>(X + i);
            // The samples arrive red first and rs24RGB holds blue first, so the order is reversed
            // here.
            d[0] = static_cast<uint8_t>(rgb[2] >> 8);
            d[1] = static_cast<uint8_t>(rgb[1] >> 8);
            d[2] = static_cast<uint8_t>(rgb[0] >> 8);
        }
        break;
    }
    default:
        break;
    }
}

} // namespace

bool TwainCopyBuffer(TRSBitmap& Bitmap, int32_t BitsPerPixel, bool NativePixelFormat,
                     const TW_IMAGEMEMXFER& MemXfer, TRSTwainReceivedRect& Received) {
    if (!FormatFits(Bitmap.PixelFormat(), BitsPerPixel, NativePixelFormat) || !MemXfer.Memory.TheMem)
        return false;
    // In 64 bits an unsigned offset cannot turn negative: 0xFFFFFFFF stays 4294967295 and fails
    // the range test below.
    const int64_t w = Bitmap.Width(), h = Bitmap.Height();
    const int64_t x = MemXfer.XOffset, y = MemXfer.YOffset;
    // An offset beyond the integers is a negative one sent unsigned.
    if (x > INT_MAX || y > INT_MAX || x >= w || y >= h || MemXfer.BytesPerRow == 0)
        return false;
    // Only what was written and lies in the block is read.
    const uint32_t avail = std::min(MemXfer.BytesWritten, MemXfer.Memory.Length);
    // Whole rows only: 1000 bytes written at 300 a row hold 3 rows, and the last 100 bytes are
    // left out.
    const int64_t rowsHeld = avail / MemXfer.BytesPerRow;
    // Widened before the multiplication, which could overflow 32 bits. 300 bytes a row at 24 bits
    // hold 100 pixels.
    const int64_t colsHeld = static_cast<int64_t>(MemXfer.BytesPerRow) * 8 / BitsPerPixel;
    const auto r = static_cast<int32_t>(std::min<int64_t>({MemXfer.Rows, h - y, rowsHeld}));
    const auto c = static_cast<int32_t>(std::min<int64_t>({MemXfer.Columns, w - x, colsHeld}));
    if (r <= 0 || c <= 0)
        return false;
    const auto* src = static_cast<const uint8_t*>(MemXfer.Memory.TheMem);
    for (int32_t i = 0; i < r; ++i)
        WriteRow(static_cast<uint8_t*>(Bitmap.GetScanLine(static_cast<int32_t>(y) + i)),
                 src + static_cast<size_t>(i) * MemXfer.BytesPerRow, BitsPerPixel, NativePixelFormat,
                 static_cast<int32_t>(x), c, MemXfer.BytesPerRow);
    // The clamped r and c are used, so the rectangle stays inside the bitmap. Edges are inclusive:
    // 50 rows at offset 100 reach Bottom 149.
    Received.Left = std::min(Received.Left, static_cast<int32_t>(x));
    Received.Top = std::min(Received.Top, static_cast<int32_t>(y));
    Received.Right = std::max(Received.Right, static_cast<int32_t>(x) + c - 1);
    Received.Bottom = std::max(Received.Bottom, static_cast<int32_t>(y) + r - 1);
    return true;
}

bool TwainFixBitmapSize(TRSBitmap& Bitmap, const TRSTwainReceivedRect& Received) {
    // Left and Top still at INT_MAX mean that no strip was written.
    if (Received.Left == INT_MAX || Received.Top == INT_MAX || Received.Right < Received.Left ||
        Received.Bottom < Received.Top)
        return false;
    Bitmap.Crop(Received.Left, Received.Top, Received.Right, Received.Bottom, 0xFFFFFF);
    return true;
}

std::string TwainTempFileName() {
    std::string name = RSTempFolder() + "rastrumtwain-XXXXXX.bmp";
    // mkstemps replaces the X's in place, and 4 is the length of the ".bmp" behind them. The file
    // stays on disk after the close, for the source to write to.
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0)
        return {};
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    ::close(fd);
    return name;
}

bool TwainLoadTransferFile(const std::string& FileName, TRSBitmap& Bitmap, TIOParams* IOParams) {
    // The destructor removes the file on every way out, also when it cannot be opened or decoded.
    struct TRemove {
        const std::string& Name;
        ~TRemove() { std::remove(Name.c_str()); }
    } remove{FileName};
    std::vector<char> bytes;
    {
        // The stream lives in a block of its own, so it is closed before the file is removed.
        std::ifstream in(FileName, std::ios::binary);
        if (!in)
            return false;
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A file from TwainTempFileName that the source never wrote to ends here.
    if (bytes.empty())
        return false;
    try {
        return Bitmap.Read(bytes.data(), static_cast<int64_t>(bytes.size()), 0, IOParams);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace rs
