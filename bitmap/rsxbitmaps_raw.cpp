// The raw bitmap stream: writing and reading the "TRSBITMAPRAW" record of a TRSBitmap.
#include "rsxbitmaps_raw.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "byteorder.h"
#include "rsdefs.h"
#include "rsimagecheck.h"
#include "rsutils_mem.h"

namespace rs {

namespace {

// Defines one byte layout and both directions over it: magic, version, palette, fixed fields,
// image rows, an alpha flag, then optionally alpha rows and their Full flag. The writer first
// assembles everything ahead of the rows in memory, then sends it and the rows through a sink that
// hides whether the target is a buffer or a stream. The reader validates the header, then makes
// sure the declared data is present where it can, and only then replaces the bitmap's image.
// CalcRAWSize, the writer and the reader must agree on each field, so a layout change touches all
// three.
constexpr int64_t kRawMagicLen = 12;
// version, palette count
constexpr int64_t kPrefixLen = kRawMagicLen + 4 + 4;
// width .. bitAlignment
constexpr int64_t kFixedLen = 4 + 4 + 1 + 1 + 4 + 8 + 8 + 16 + 1 + 4 + 4;
// 20 bytes of prefix and 55 of fixed fields. The palette sits between the two, and the writer and
// ParseFixed address the fields by literal offsets, the last being 51 to 54.
static_assert(kPrefixLen + kFixedLen == 75);
// Upper limit for the count a record may declare; it also sizes the reader's palette buffer on the
// stack.
constexpr int32_t kMaxPalette = 256;
constexpr int32_t kAlphaAlignBits = 32;

// Rows of the image as stored (0 for an empty image).
int64_t ImageRowLen(TRSBitmap& Bitmap) {
    // Includes the alignment padding, as rows are stored whole. The reader therefore needs the
    // saved bit alignment to arrive at the same length.
    return Bitmap.IsEmpty() ? 0 : Bitmap.RowLen64();
}

// Rows of the alpha channel in the record: one byte per image pixel, DWORD-aligned.
int64_t AlphaRowLen(int32_t Width) {
    return Width > 0 ? CalcRowLength(Width, 8, kAlphaAlignBits) : 0;
}

// Destination of the writer: the caller's buffer or a stream.
class Sink {
  public:
    // Exactly one target is used, and a non-null buffer wins. Put does not check the buffer's end;
    // SaveRAWToBufferOrStream compares BufferSize with CalcRAWSize before the first Put.
    Sink(uint8_t* Buffer, TStream* Stream) : fBuf(Buffer), fStream(Stream) {}
    void Put(const void* Data, int64_t Count) {
        if (Count <= 0)
            return;
        if (fBuf) {
            std::memcpy(fBuf + fPos, Data, static_cast<size_t>(Count));
            fPos += Count;
        } else {
            fStream->WriteBuffer(Data, Count);
        }
    }
    void PutByte(uint8_t b) { Put(&b, 1); }
    // Grows a stream so that Count more bytes fit (errors ignored).
    void Reserve(int64_t Count, bool StreamHasSize) {
        if (fBuf || !StreamHasSize || Count <= 0)
            return;
        try {
            const int64_t pos = fStream->Position();
            // Only enlarges, so data beyond the record in a longer stream is kept. The position is
            // put back because changing the size may move it.
            if (pos >= 0 && fStream->Size() < pos + Count) {
                fStream->SetSize(pos + Count);
                fStream->SetPosition(pos);
            }
        } catch (const std::exception&) {
        }
    }

  private:
    uint8_t* fBuf;
    TStream* fStream;
    int64_t fPos = 0;
};

// Origin of the reader: a buffer of known length or a stream, whose remaining length may be
// unknown (-1).
class Source {
  public:
    Source(const uint8_t* Buffer, int64_t Size, TStream* Stream)
        : fBuf(Buffer), fSize(Size), fStream(Stream) {
        if (!fBuf) {
            try {
                // The remaining length is measured once, from the position at construction. If the
                // stream throws or reports a size before its position, the length stays unknown.
                const int64_t pos = fStream->Position();
                const int64_t size = fStream->Size();
                if (pos >= 0 && size >= pos)
                    fStreamLeft = size - pos;
            } catch (const std::exception&) {
                fStreamLeft = -1;
            }
        }
    }
    // Bytes left, or -1 when the stream cannot tell.
    int64_t Remaining() const {
        if (fBuf)
            return fSize - fPos;
        // fPos counts the bytes consumed since construction, for buffers and streams alike.
        return fStreamLeft < 0 ? -1 : fStreamLeft - fPos;
    }
    bool Get(void* Dest, int64_t Count) {
        if (Count <= 0)
            return true;
        // When the length is known, a request that is too long is refused before anything is
        // consumed or written to Dest.
        const int64_t left = Remaining();
        if (left >= 0 && Count > left)
            return false;
        if (fBuf) {
            std::memcpy(Dest, fBuf + fPos, static_cast<size_t>(Count));
            fPos += Count;
            return true;
        }
        auto* d = static_cast<uint8_t*>(Dest);
        int64_t done = 0;
        // A stream may deliver less than asked, so reading goes on until the count is reached or
        // nothing more comes. Bytes of an incomplete read still count in fPos.
        while (done < Count) {
            const int64_t n = fStream->Read(d + done, Count - done);
            if (n <= 0)
                break;
            done += n;
        }
        fPos += done;
        return done == Count;
    }
    // A stream whose remaining length is unknown, for reading ahead into a staging store.
    TStream* UnsizedStream() const { return !fBuf && fStreamLeft < 0 ? fStream : nullptr; }
    // Reads the byte Offset bytes ahead of the current position without consuming anything.
    // Only for a source whose remaining length is known.
    bool PeekByte(int64_t Offset, uint8_t& Value) {
        const int64_t left = Remaining();
        if (left < 0 || Offset < 0 || Offset >= left)
            return false;
        if (fBuf) {
            Value = fBuf[fPos + Offset];
            return true;
        }
        try {
            // The position is moved and then restored; a stream that does not return to where it
            // was makes the peek fail, as the following reads would start at the wrong place.
            const int64_t here = fStream->Position();
            fStream->SetPosition(here + Offset);
            const bool ok = fStream->Read(&Value, 1) == 1;
            fStream->SetPosition(here);
            return ok && fStream->Position() == here;
        } catch (const std::exception&) {
            return false;
        }
    }

  private:
    const uint8_t* fBuf;
    int64_t fSize;
    TStream* fStream;
    int64_t fStreamLeft = -1;
    int64_t fPos = 0;
};

struct RawHeader {
    std::vector<TRGB> Palette;
    int32_t Width = 0;
    int32_t Height = 0;
    TRSPixelFormat Format = TRSPixelFormat::rsNull;
    bool Full = false;
    int32_t PaletteUsed = 0;
    double BlackValue = 0.0;
    double WhiteValue = 0.0;
    int32_t ChannelOffset[4] = {0, 0, 0, 0};
    bool EnableChannelOffset = false;
    int32_t Contrast = 0;
    int32_t BitAlignment = 32;
    // One zero side is enough to make the image empty, in which case the reader expects no row
    // data.
    bool Empty() const { return Width == 0 || Height == 0; }
};

bool BoolByte(uint8_t b, bool& Value) {
    // Only 0 and 1 are accepted, so a shifted or damaged record is more likely to be noticed than
    // if any nonzero byte meant true.
    if (b > 1)
        return false;
    Value = b != 0;
    return true;
}

// Parses width .. bitAlignment and checks that the values can describe an image.
bool ParseFixed(const uint8_t* p, RawHeader& h) {
    h.Width = GetInt32LE(p);
    h.Height = GetInt32LE(p + 4);
    const uint8_t fmt = p[8];
    // The byte is range-checked before it becomes an enumeration value.
    if (fmt >= TRSPixelFormatCount)
        return false;
    h.Format = static_cast<TRSPixelFormat>(fmt);
    if (!BoolByte(p[9], h.Full))
        return false;
    h.PaletteUsed = GetInt32LE(p + 10);
    h.BlackValue = GetDoubleLE(p + 14);
    h.WhiteValue = GetDoubleLE(p + 22);
    for (int i = 0; i < 4; ++i)
        h.ChannelOffset[i] = GetInt32LE(p + 30 + 4 * i);
    if (!BoolByte(p[46], h.EnableChannelOffset))
        return false;
    h.Contrast = GetInt32LE(p + 47);
    h.BitAlignment = GetInt32LE(p + 51);
    if (h.Width < 0 || h.Height < 0)
        return false;
    // Rows must end on whole bytes, so the alignment has to be a positive multiple of 8 bits.
    if (h.BitAlignment <= 0 || h.BitAlignment % 8 != 0)
        return false;
    // rsNull is acceptable only for an empty image, since no row length can be derived from it.
    if (!h.Empty() && h.Format == TRSPixelFormat::rsNull)
        return false;
    return true;
}

} // namespace

int64_t CalcRAWSize(TRSBitmap& Bitmap) {
    // For 10 x 2 pixels of rs24RGB with 32-bit alignment, no palette and no alpha: 75 + 2 * 32 + 1
    // = 140. An alpha channel adds 2 * 12 + 1, giving 165.
    int64_t size = kPrefixLen + 3 * static_cast<int64_t>(Bitmap.PaletteLength()) + kFixedLen;
    const int64_t height = Bitmap.IsEmpty() ? 0 : Bitmap.Height();
    // The + 1 is the alpha flag, present in every record; the one below is the alpha channel's
    // Full byte, present only with a channel.
    size += ImageRowLen(Bitmap) * height + 1;
    if (Bitmap.HasAlphaChannel(false))
        size += AlphaRowLen(Bitmap.IsEmpty() ? 0 : Bitmap.Width()) * height + 1;
    return size;
}

bool SaveRAWToBufferOrStream(TRSBitmap& Bitmap, void* Buffer, int64_t BufferSize, TStream* Stream,
                             bool StreamHasSize) {
    if (Buffer) {
        // Tested before the first byte is written, so a buffer that is too small stays untouched.
        if (BufferSize < CalcRAWSize(Bitmap))
            return false;
    } else if (!Stream) {
        return false;
    }
    Sink out(static_cast<uint8_t*>(Buffer), Buffer ? nullptr : Stream);

    // An image with only one zero side is saved as 0 x 0, in line with the zero rows that follow.
    const bool empty = Bitmap.IsEmpty();
    const int32_t width = empty ? 0 : Bitmap.Width();
    const int32_t height = empty ? 0 : Bitmap.Height();
    const int32_t palCount = Bitmap.PaletteLength();

    std::vector<uint8_t> head(
        static_cast<size_t>(kPrefixLen + 3 * static_cast<int64_t>(palCount) + kFixedLen));
    uint8_t* p = head.data();
    std::memcpy(p, RSBitmapRawMagic, kRawMagicLen);
    // The version field. The reader refuses negative values and does not look at it further.
    PutInt32LE(p + 12, 0);
    PutInt32LE(p + 16, palCount);
    p += kPrefixLen;
    // Entries are stored as blue, green, red. The loop leaves p at the start of the fixed fields,
    // which the offsets below count from.
    for (int32_t i = 0; i < palCount; ++i, p += 3) {
        const TRGB c = Bitmap.GetPalette(i);
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
    }
    PutInt32LE(p, width);
    PutInt32LE(p + 4, height);
    p[8] = static_cast<uint8_t>(Bitmap.PixelFormat());
    p[9] = Bitmap.Full() ? 1 : 0;
    PutInt32LE(p + 10, Bitmap.PaletteUsed());
    PutDoubleLE(p + 14, Bitmap.BlackValue());
    PutDoubleLE(p + 22, Bitmap.WhiteValue());
    for (int i = 0; i < 4; ++i)
        PutInt32LE(p + 30 + 4 * i, Bitmap.ChannelOffset(i));
    p[46] = Bitmap.EnableChannelOffset() ? 1 : 0;
    PutInt32LE(p + 47, Bitmap.Contrast());
    PutInt32LE(p + 51, Bitmap.BitAlignment());
    out.Put(head.data(), static_cast<int64_t>(head.size()));

    const int64_t rowLen = ImageRowLen(Bitmap);
    // Sizes the stream for all rows at once, so it need not grow row by row.
    out.Reserve(rowLen * height, StreamHasSize);
    for (int32_t y = 0; y < height; ++y)
        out.Put(Bitmap.GetScanLine(y), rowLen);

    const bool hasAlpha = Bitmap.HasAlphaChannel(false);
    // Written even without a channel, because the reader takes this byte to decide whether more
    // follows.
    out.PutByte(hasAlpha ? 1 : 0);
    if (!hasAlpha)
        return true;

    TRSBitmap* alpha = Bitmap.AlphaChannelOpt();
    const int64_t alphaLen = AlphaRowLen(width);
    out.Reserve(alphaLen * height, StreamHasSize);
    // Rows can go out unchanged only if their padded length matches too; a channel of the right
    // size but another alignment takes the path below.
    const bool sameGeometry = alpha->BitCount() == 8 && alpha->Width() == width &&
                              alpha->Height() == height && alpha->RowLen64() == alphaLen;
    if (sameGeometry) {
        for (int32_t y = 0; y < height; ++y)
            out.Put(alpha->GetScanLine(y), alphaLen);
    } else if (height > 0) {
        // A channel that does not fit the image: its pixels where they overlap, opaque elsewhere.
        std::vector<uint8_t> row(static_cast<size_t>(alphaLen));
        // A channel that is empty or not 8 bits deep contributes no pixels, and the saved alpha is
        // then opaque throughout.
        const int32_t copyW =
            alpha->BitCount() == 8 && !alpha->IsEmpty() ? std::min(width, alpha->Width()) : 0;
        const int32_t copyH = copyW > 0 ? std::min(height, alpha->Height()) : 0;
        for (int32_t y = 0; y < height; ++y) {
            // Each row starts fully opaque with zero padding. For an image 5 wide and a channel 3
            // wide, the 8 bytes are three alpha values, 255, 255 and three zeros.
            std::fill(row.begin(), row.begin() + width, uint8_t{255});
            std::fill(row.begin() + width, row.end(), uint8_t{0});
            if (y < copyH)
                std::memcpy(row.data(), alpha->GetScanLine(y), static_cast<size_t>(copyW));
            out.Put(row.data(), alphaLen);
        }
    }
    out.PutByte(alpha->Full() ? 1 : 0);
    return true;
}

bool LoadRAWFromBufferOrStream(TRSBitmap& Bitmap, const void* Buffer, int64_t BufferSize, TStream* Stream) {
    if (!Buffer && !Stream)
        return false;
    if (Buffer && BufferSize < 0)
        return false;
    Source in(static_cast<const uint8_t*>(Buffer), BufferSize, Buffer ? nullptr : Stream);

    uint8_t prefix[kPrefixLen];
    // Read apart from the rest of the prefix, so foreign data is turned away after the first 12
    // bytes.
    if (!in.Get(prefix, kRawMagicLen) || std::memcmp(prefix, RSBitmapRawMagic, kRawMagicLen) != 0)
        return false;
    if (!in.Get(prefix + kRawMagicLen, 8))
        return false;
    if (GetInt32LE(prefix + 12) < 0) {
        Bitmap.SetModified(false);
        return false;
    }
    const int32_t palCount = GetInt32LE(prefix + 16);
    // Must be checked before the palette is read, since palBytes holds kMaxPalette entries and no
    // more.
    if (palCount < 0 || palCount > kMaxPalette)
        return false;

    RawHeader h;
    uint8_t palBytes[3 * kMaxPalette];
    if (!in.Get(palBytes, 3 * static_cast<int64_t>(palCount)))
        return false;
    h.Palette.resize(static_cast<size_t>(palCount));
    for (int32_t i = 0; i < palCount; ++i) {
        h.Palette[static_cast<size_t>(i)].b = palBytes[3 * i];
        h.Palette[static_cast<size_t>(i)].g = palBytes[3 * i + 1];
        h.Palette[static_cast<size_t>(i)].r = palBytes[3 * i + 2];
    }
    uint8_t fixed[kFixedLen];
    if (!in.Get(fixed, kFixedLen) || !ParseFixed(fixed, h))
        return false;

    const bool empty = h.Empty();
    const int64_t height = empty ? 0 : h.Height;
    const int32_t bitsPerPixel = empty ? 0 : PixelFormatToBitsPerPixel(h.Format);
    // The row length follows from the header alone. It is compared with the bitmap's own value
    // after allocation, because the rows are read straight into its memory.
    const int64_t rowLen = empty ? 0 : CalcRowLength(h.Width, bitsPerPixel, h.BitAlignment);
    const int64_t alphaLen = empty ? 0 : AlphaRowLen(h.Width);
    int64_t rowBytes = 0;
    int64_t alphaBytes = 0;
    // Width and height come from the record, so the products are formed with an overflow check
    // before any size is compared or allocated.
    if (!CheckedMulSize(rowLen, height, rowBytes) || !CheckedMulSize(alphaLen, height, alphaBytes))
        return false;
    if (!empty) {
        TRSImageHeader declared;
        declared.Width = h.Width;
        declared.Height = h.Height;
        declared.BitsPerPixel = bitsPerPixel;
        declared.RowAlignBits = h.BitAlignment;
        // The remaining length goes along, with -1 standing for unknown, so the declared size can
        // be weighed against the data at hand.
        if (CheckImageHeader(declared, in.Remaining()).Result != TRSReadResult::irOK)
            return false;
    }

    // A stream that cannot tell its length: the rest of the record is read into memory
    // that grows with what arrives, and the bitmap is allocated only once it is all there,
    // so a record that claims more than it holds costs no more than it holds (and leaves
    // the bitmap as it was).
    TRSStagedBytes staged;
    uint8_t stagedFlag = 0, stagedAlphaFull = 0;
    // An empty image has no rows to stage, so its flags are read directly later on.
    TStream* unsized = empty ? nullptr : in.UnsizedStream();
    if (unsized) {
        // Append takes bytes from the stream without going through the source. Its position count
        // does not matter here, as it is ignored while the length is unknown.
        if (!staged.Append(*unsized, rowBytes) || !in.Get(&stagedFlag, 1) || stagedFlag > 1)
            return false;
        if (stagedFlag == 1 &&
            (!staged.Append(*unsized, alphaBytes) || !in.Get(&stagedAlphaFull, 1) || stagedAlphaFull > 1))
            return false;
    } else if (in.Remaining() >= 0) {
        // Everything the record declares must be there before the bitmap is touched.
        uint8_t flag = 0;
        // One byte is set aside for the alpha flag behind the rows. Subtracting from the remainder
        // keeps rowBytes + 1 from overflowing.
        if (rowBytes > in.Remaining() - 1 || !in.PeekByte(rowBytes, flag) || flag > 1)
            return false;
        if (flag == 1) {
            // The 2 covers the alpha flag and the Full byte. With 64 row bytes and 24 alpha bytes
            // the flag is at offset 64, the Full byte at 89, and 90 bytes are needed.
            if (alphaBytes > in.Remaining() - rowBytes - 2)
                return false;
            uint8_t alphaFull = 0;
            if (!in.PeekByte(rowBytes + 1 + alphaBytes, alphaFull) || alphaFull > 1)
                return false;
        }
    }
    // Rows and flags come from the staging store or straight from the source.
    auto getRow = [&](void* Dest, int64_t Count) {
        return unsized ? staged.Take(Dest, Count) : in.Get(Dest, Count);
    };
    auto getFlag = [&](uint8_t& Value, uint8_t Staged) {
        // Staged flags were already consumed and checked above, so they are handed back without
        // touching the stream again.
        Value = Staged;
        return unsized != nullptr || in.Get(&Value, 1);
    };

    // From here on the old image is gone, and a later failure leaves the bitmap without one. The
    // alignment is set before Allocate because the row length depends on it.
    Bitmap.FreeImage(true);
    Bitmap.SetBitAlignment(h.BitAlignment);
    const bool allocated = Bitmap.Allocate(h.Width, h.Height, h.Format);
    // A row length other than the computed one would make the row reads overrun or misplace data,
    // so the load stops. For an empty image the outcome of Allocate does not matter.
    if (!empty && (!allocated || Bitmap.RowLen64() != rowLen || Bitmap.Height() != h.Height)) {
        Bitmap.FreeImage(true);
        return false;
    }
    Bitmap.SetFull(h.Full);
    Bitmap.SetPaletteUsed(h.PaletteUsed);
    Bitmap.SetBlackValue(h.BlackValue);
    Bitmap.SetWhiteValue(h.WhiteValue);
    for (int i = 0; i < 4; ++i)
        Bitmap.SetChannelOffset(i, h.ChannelOffset[i]);
    Bitmap.SetEnableChannelOffset(h.EnableChannelOffset);
    Bitmap.SetContrast(h.Contrast);
    if (TRGB* pal = Bitmap.PaletteBuffer()) {
        // The bitmap's palette may be shorter than the record's, or the other way round; only the
        // entries both have are copied.
        const int32_t n = std::min(palCount, Bitmap.PaletteLength());
        std::copy(h.Palette.begin(), h.Palette.begin() + n, pal);
    }

    auto fail = [&Bitmap] {
        Bitmap.FreeImage(true);
        return false;
    };
    for (int32_t y = 0; y < height; ++y)
        if (!getRow(Bitmap.GetScanLine(y), rowLen))
            return fail();

    uint8_t flag = 0;
    // Checked again because an empty image from a stream of unknown length skipped both earlier
    // checks.
    if (!getFlag(flag, stagedFlag) || flag > 1)
        return fail();
    if (flag == 1) {
        TRSBitmap* alpha = empty ? nullptr : Bitmap.AlphaChannel();
        // The channel must have the record's row length and height before rows are read into its
        // memory.
        if (alpha && (alpha->RowLen64() != alphaLen || alpha->Height() != h.Height))
            return fail();
        // An alpha bitmap has no alpha channel of its own: the rows are passed over.
        std::vector<uint8_t> skip(alpha ? 0 : static_cast<size_t>(alphaLen));
        for (int32_t y = 0; y < height; ++y)
            if (!getRow(alpha ? alpha->GetScanLine(y) : skip.data(), alphaLen))
                return fail();
        uint8_t alphaFull = 0;
        bool full = false;
        if (!getFlag(alphaFull, stagedAlphaFull) || !BoolByte(alphaFull, full))
            return fail();
        if (alpha)
            alpha->SetFull(full);
    }
    // Comes last, so that the loaded image starts out unmodified in spite of the setters called
    // above.
    Bitmap.SetModified(false);
    return true;
}

} // namespace rs
