#include "rsico.h"
#include "rsframereader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "byteorder.h"
#include "classes.h"
#include "rastrumio.h"
#include "rsdibhelpers.h"
#include "rsdibsection.h"
#include "rsexactpalette_p.h"
#include "rsimagecheck.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsquantizer.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "rsutils_mem.h"
#include "rsxbitmaps.h"
#include "shellicons.h"

namespace rs {

namespace {

constexpr int32_t kPNGFileType = ft::PNG;
constexpr int32_t kBMPFileType = ft::BMP;
constexpr int32_t kICOFileType = ft::ICO;
constexpr int32_t kCURFileType = ft::CUR;

constexpr uint8_t kPNGSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Reads up to Count bytes; what the stream does not have reads as zeros. Returns the
// number of bytes the stream gave.
int64_t ReadZeroFilled(TStream& S, void* Buffer, int64_t Count) {
    auto* b = static_cast<uint8_t*>(Buffer);
    std::memset(b, 0, static_cast<size_t>(Count));
    int64_t got = 0;
    while (got < Count) {
        const int64_t n = S.Read(b + got, Count - got);
        if (n <= 0)
            break;
        got += n;
    }
    return got;
}

bool IsBlack(TRGB c) {
    return c.r == 0 && c.g == 0 && c.b == 0;
}
bool IsWhite(TRGB c) {
    return c.r == 255 && c.g == 255 && c.b == 255;
}

// One 16-byte directory entry.
struct TDirEntry {
    uint8_t Width = 0, Height = 0, Colors = 0, Reserved = 0;
    uint16_t Planes = 0, BitCount = 0; // cursors: hot spot x, y
    uint32_t Size = 0, Offset = 0;
};

TDirEntry ParseEntry(const uint8_t* e) {
    TDirEntry r;
    r.Width = e[0];
    r.Height = e[1];
    r.Colors = e[2];
    r.Reserved = e[3];
    r.Planes = GetWordLE(e + 4);
    r.BitCount = GetWordLE(e + 6);
    r.Size = GetCardinalLE(e + 8);
    r.Offset = GetCardinalLE(e + 12);
    return r;
}

// Sizes of bitmap headers the entries may carry; any other size is read as 40 bytes.
bool IsKnownHeaderSize(uint32_t s) {
    return s == 40 || s == 52 || s == 56 || s == 64 || s == 108 || s == 124;
}

// What an entry's bitmap is read with.
struct TEntryPlan {
    bool Cursor = false;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t BitCount = 0;
    uint32_t Compression = 0;
    std::array<uint8_t, 40> Header{}; // the info header as stored
    uint32_t Masks[3] = {0, 0, 0};    // bit-field masks (compression 3)
    int64_t PixelPos = 0;             // stream position of the first colour row
    TRGB Background{255, 255, 255};
    bool Native = false;
    bool SmallEntryExists = true;
    int32_t Type = RSIcoNoCheck;
};

// The colour table of a DIB whose entry i is the grey i: the decoder then gives back each
// pixel's palette index in all three channels.
void PutIndexTable(uint8_t* p, int32_t Entries) {
    for (int32_t i = 0; i < Entries; ++i) {
        p[4 * i] = p[4 * i + 1] = p[4 * i + 2] = static_cast<uint8_t>(i);
        p[4 * i + 3] = 0;
    }
}

// A packed DIB header (40 bytes, the bit-field masks after it when compressed with masks,
// then IndexEntries entries of the index table) for the plan's size and depth.
std::vector<uint8_t> MakeDIBHeader(const TEntryPlan& Plan, bool WithIndexTable) {
    const int32_t entries = WithIndexTable && Plan.BitCount <= 8 ? 1 << Plan.BitCount : 0;
    const size_t maskBytes = Plan.Compression == 3 ? 12 : 0;
    std::vector<uint8_t> h(40 + maskBytes + static_cast<size_t>(entries) * 4, 0);
    std::memcpy(h.data(), Plan.Header.data(), 40);
    PutCardinalLE(h.data(), 40);
    PutCardinalLE(h.data() + 4, static_cast<uint32_t>(Plan.Width));
    PutCardinalLE(h.data() + 8, static_cast<uint32_t>(Plan.Height));
    PutWordLE(h.data() + 12, 1);
    PutWordLE(h.data() + 14, static_cast<uint16_t>(Plan.BitCount));
    PutCardinalLE(h.data() + 16, Plan.Compression);
    PutCardinalLE(h.data() + 20, 0);
    PutCardinalLE(h.data() + 32, 0);
    PutCardinalLE(h.data() + 36, 0);
    if (maskBytes)
        for (int i = 0; i < 3; ++i)
            PutCardinalLE(h.data() + 40 + 4 * i, Plan.Masks[i]);
    if (entries)
        PutIndexTable(h.data() + 40 + maskBytes, entries);
    return h;
}

bool MaskBit(const uint8_t* Row, int32_t x) {
    return (Row[x >> 3] & (0x80u >> (x & 7))) != 0;
}

// True when the entry's size, depth and coding can be read and the stream holds every
// colour row (a cut file is refused, as the bitmap reader does; an AND mask cut short reads
// as opaque). Checked before anything is allocated.
bool EntryDataPresent(TStream& S, const TEntryPlan& Plan) {
    const int32_t bc = Plan.BitCount;
    if (Plan.Compression != 0 && !(Plan.Compression == 3 && (bc == 16 || bc == 32)))
        return false;
    TRSImageHeader declared;
    declared.Width = Plan.Width;
    declared.Height = Plan.Height;
    declared.BitsPerPixel = bc;
    declared.RowAlignBits = 32;
    const int64_t left = std::max<int64_t>(0, S.Size() - Plan.PixelPos);
    return CheckImageHeader(declared, left).Result == TRSReadResult::irOK;
}

// Reads the pixels of a bitmap entry (colour rows, then AND mask rows, both bottom row
// first) into Bitmap and Mask (nullptr: no transparency wanted). LargeLittle receives the
// large-icon test. False on bad data (the caller sets the abort flag); an abort from the
// progress event returns true with the image as far as it got.
bool ReadEntryPixels(TStream& S, const TEntryPlan& Plan, const TIOParams& IOParams, TRSBitmap& Bitmap,
                     TRSMask* Mask, TProgressRec& Progress, bool& LargeLittle) {
    LargeLittle = false;
    const int32_t w = Plan.Width, h = Plan.Height, bc = Plan.BitCount;
    if (!EntryDataPresent(S, Plan))
        return false;
    const int64_t rowLen = CalcRowLength(w, bc, 32);
    const int64_t maskRowLen = CalcRowLength(w, 1, 32);
    const int64_t size = S.Size();
    const int64_t left = std::max<int64_t>(0, size - Plan.PixelPos);
    std::vector<uint8_t> colour(static_cast<size_t>(rowLen * h));
    S.SetPosition(Plan.PixelPos);
    ReadZeroFilled(S, colour.data(), static_cast<int64_t>(colour.size()));
    const int64_t maskBytes = maskRowLen * h;
    const bool wholeMask = left - static_cast<int64_t>(colour.size()) >= maskBytes;
    std::vector<uint8_t> andMask;
    auto readAndMask = [&] {
        andMask.resize(static_cast<size_t>(maskBytes));
        S.SetPosition(Plan.PixelPos + static_cast<int64_t>(colour.size()));
        ReadZeroFilled(S, andMask.data(), maskBytes);
    };
    auto andRow = [&](int32_t y) { return andMask.data() + static_cast<size_t>(h - 1 - y) * maskRowLen; };
    // Leave the stream after what the entry holds.
    auto finish = [&] {
        S.SetPosition(std::min<int64_t>(size, Plan.PixelPos + static_cast<int64_t>(colour.size()) +
                                                  (andMask.empty() ? 0 : maskBytes)));
    };
    Progress.per1 = 100.0 / h;

    if (bc > 8) {
        const std::vector<uint8_t> dib = MakeDIBHeader(Plan, false);
        if (CopyDIBToBitmap(dib.data(), dib.size(), &Bitmap, colour.data(), colour.size()) == 0)
            return false;
        bool anyAlpha = false;
        if (bc == 32 && Plan.Compression == 0) {
            // The alpha bytes; the large-icon test looks for the lowest row with content.
            bool found = false;
            for (int32_t k = 0; k < h; ++k) {
                const uint8_t* s = colour.data() + static_cast<size_t>(k) * rowLen;
                const int32_t y = h - 1 - k;
                auto* m = Mask ? static_cast<uint8_t*>(Mask->GetScanLine(y)) : nullptr;
                for (int32_t x = 0; x < w; ++x) {
                    const uint8_t a = s[4 * x + 3];
                    if (m)
                        m[x] = a;
                    if (a != 0 && !found) {
                        found = true;
                        LargeLittle = !Plan.Cursor && !Plan.SmallEntryExists && h == 256 && y < 66;
                    }
                }
                anyAlpha = anyAlpha || found;
            }
            if (Mask && !anyAlpha && wholeMask)
                Mask->Fill(255); // no alpha at all: the AND mask below decides
        }
        const bool useAnd = bc != 32 || Plan.Compression != 0 || !anyAlpha;
        if (useAnd && wholeMask) {
            readAndMask();
            if (Mask)
                for (int32_t y = 0; y < h; ++y) {
                    const uint8_t* a = andRow(y);
                    auto* m = static_cast<uint8_t*>(Mask->GetScanLine(y));
                    for (int32_t x = 0; x < w; ++x)
                        m[x] = MaskBit(a, x) ? 0 : 255;
                }
        }
        finish();
        return true;
    }

    // Up to 8 bits: the decoder gives each pixel's index, the colours come from ColorMap.
    TRSBitmap indexes;
    const std::vector<uint8_t> dib = MakeDIBHeader(Plan, true);
    if (CopyDIBToBitmap(dib.data(), dib.size(), &indexes, colour.data(), colour.size()) == 0)
        return false;
    // The index of pixel x of a decoded row (colours of the index table, or indices kept).
    const TRSPixelFormat ipf = indexes.PixelFormat();
    if (ipf != TRSPixelFormat::rs24RGB && ipf != TRSPixelFormat::rs8p && ipf != TRSPixelFormat::rs8g)
        return false;
    auto indexAt = [ipf](const uint8_t* Row, int32_t x) {
        return ipf == TRSPixelFormat::rs24RGB ? Row[3 * x] : Row[x];
    };
    readAndMask();
    const TRGB* map = IOParams.ColorMap();
    const int32_t mapCount = IOParams.ColorMapCount();
    auto colourOf = [&](uint8_t i) { return i < mapCount ? map[i] : TRGB{0, 0, 0}; };
    const bool blackWhite =
        mapCount >= 2 && ((IsBlack(map[0]) && IsWhite(map[1])) || (IsWhite(map[0]) && IsBlack(map[1])));
    TRSPixelFormat pf = TRSPixelFormat::rs24RGB;
    if (bc == 1 && blackWhite)
        pf = TRSPixelFormat::rs1g;
    else if (Plan.Native && !Plan.Cursor)
        pf = TRSPixelFormat::rs8p;
    if (!Bitmap.Allocate(w, h, pf))
        return false;
    if (pf == TRSPixelFormat::rs8p) {
        for (int32_t i = 0; i < mapCount && i < 256; ++i)
            Bitmap.SetPalette(i, map[i]);
        Bitmap.SetPaletteUsed(std::min(mapCount, 256));
    }
    const bool whiteBackground = IsWhite(Plan.Background);
    for (int32_t y = 0; y < h; ++y) {
        if (!DoProgress(Progress, Trunc(y * Progress.per1)))
            break;
        const auto* src = static_cast<const uint8_t*>(indexes.GetScanLine(y));
        const uint8_t* a = andRow(y);
        auto* o = static_cast<uint8_t*>(Bitmap.GetScanLine(y));
        auto* m = Mask ? static_cast<uint8_t*>(Mask->GetScanLine(y)) : nullptr;
        if (pf == TRSPixelFormat::rs1g)
            std::memset(o, 0, static_cast<size_t>((w + 7) / 8));
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t i = indexAt(src, x);
            const bool transparent = MaskBit(a, x);
            if (m && transparent)
                m[x] = 0;
            switch (pf) {
            case TRSPixelFormat::rs1g: {
                // What the icon shows over the background: the screen XOR the colour.
                bool white = IsWhite(colourOf(i));
                if (transparent && whiteBackground)
                    white = !white;
                if (white)
                    o[x >> 3] = static_cast<uint8_t>(o[x >> 3] | (0x80u >> (x & 7)));
                break;
            }
            case TRSPixelFormat::rs8p:
                o[x] = i;
                break;
            default:
                reinterpret_cast<TRGB*>(o)[x] = transparent ? Plan.Background : colourOf(i);
                break;
            }
        }
    }
    finish();
    return true;
}

// A stream that cannot tell its size is read into memory first (icons are read by offset).
bool StageUnsizedStream(TStream& Stream, TMemoryStream& Memory) {
    uint8_t buf[65536];
    for (;;) {
        const int64_t n = Stream.Read(buf, sizeof buf);
        if (n <= 0)
            break;
        Memory.WriteBuffer(buf, n);
    }
    Memory.SetPosition(0);
    return Memory.Size() > 0;
}

// Sets up the mask for an image of w x h: 8 bits, every pixel opaque.
TRSMask* PrepareMask(std::unique_ptr<TRSMask>& AlphaMask, int32_t w, int32_t h) {
    if (!AlphaMask)
        AlphaMask = std::make_unique<TRSMask>();
    AlphaMask->AllocateBits(w, h, 8, true);
    AlphaMask->Fill(255);
    AlphaMask->SetFull(false);
    return AlphaMask.get();
}

int32_t PelsPerMeterToDpi(int32_t ppm, int32_t Default) {
    return ppm >= 1 ? static_cast<int32_t>(Round(ppm / 100.0 * 2.54)) : Default;
}

// Reads the rest of an info header of Size bytes after its first 40 and the bit-field
// masks; leaves the stream at the colour table. Header holds the first 40 bytes.
void ReadHeaderTail(TStream& S, TEntryPlan& Plan, uint32_t HeaderSize) {
    const int64_t headerStart = S.Position() - 40;
    if (IsKnownHeaderSize(HeaderSize) && HeaderSize > 40) {
        uint8_t tail[84];
        ReadZeroFilled(S, tail, HeaderSize - 40);
        if (Plan.Compression == 3 && HeaderSize >= 52)
            for (int i = 0; i < 3; ++i)
                Plan.Masks[i] = GetCardinalLE(tail + 4 * i);
    }
    S.SetPosition(headerStart + (IsKnownHeaderSize(HeaderSize) ? HeaderSize : 40));
    if (Plan.Compression == 3 && !(IsKnownHeaderSize(HeaderSize) && HeaderSize >= 52)) {
        uint8_t m[12];
        ReadZeroFilled(S, m, 12);
        for (int i = 0; i < 3; ++i)
            Plan.Masks[i] = GetCardinalLE(m + 4 * i);
    }
}

// Reads Count RGBQUAD entries into ColorMap (after freeing it).
void ReadColorMap(TStream& S, TIOParams& IOParams, int32_t Count) {
    IOParams.FreeColorMap();
    if (Count <= 0)
        return;
    std::vector<uint8_t> q(static_cast<size_t>(Count) * 4);
    ReadZeroFilled(S, q.data(), static_cast<int64_t>(q.size()));
    std::vector<TRGB> map(static_cast<size_t>(Count));
    for (int32_t i = 0; i < Count; ++i)
        map[static_cast<size_t>(i)] = TRGB{q[4 * i], q[4 * i + 1], q[4 * i + 2]};
    IOParams.InitColorMap(Count, map.data());
}

// Reads the rest of an entry once its 40 header bytes are in: the header's tail, Colours
// colour-map entries, then, unless Preview, the pixels and (unless IgnoreAlpha) the mask into
// AlphaMask. False when there is nothing more to do: a preview, or a failed read (abort flag
// set, no mask kept). Large receives the large-icon test of the pixels read.
bool ReadEntryBody(TStream& Stream, TEntryPlan& Plan, uint32_t HeaderSize, int32_t Colours,
                   TIOParams& IOParams, TRSBitmap& Bitmap, std::unique_ptr<TRSMask>& AlphaMask,
                   bool IgnoreAlpha, bool Preview, TProgressRec& Progress, bool& Large) {
    ReadHeaderTail(Stream, Plan, HeaderSize);
    ReadColorMap(Stream, IOParams, Colours);
    Plan.PixelPos = Stream.Position();
    if (Preview)
        return false;
    if (Plan.Width <= 0 || Plan.Height <= 0 || !EntryDataPresent(Stream, Plan)) {
        SetAbort(Progress);
        return false;
    }
    TRSMask* mask = IgnoreAlpha ? nullptr : PrepareMask(AlphaMask, Plan.Width, Plan.Height);
    Large = false;
    if (!ReadEntryPixels(Stream, Plan, IOParams, Bitmap, mask, Progress, Large)) {
        if (mask)
            AlphaMask.reset();
        SetAbort(Progress);
        return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Reading

void ReadICOStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                   bool Preview, std::unique_ptr<TRSMask>& AlphaMask, bool IgnoreAlpha, int32_t Type) {
    if (Stream.Size() < 0) {
        TMemoryStream staged;
        if (!StageUnsizedStream(Stream, staged)) {
            SetAbort(Progress);
            return;
        }
        ReadICOStream(staged, Bitmap, IOParams, Progress, Preview, AlphaMask, IgnoreAlpha, Type);
        return;
    }
    const int64_t start = Stream.Position();
    const int64_t size = Stream.Size();
    const bool resource = IOParams.IsResource();
    TEntryPlan plan;
    plan.Background = IOParams.ICO_Background();
    plan.Native = IOParams.NativePixelFormat();
    plan.Type = Type;
    TDirEntry chosen;
    int32_t count = 1;
    if (!resource) {
        uint8_t header[6];
        if (ReadZeroFilled(Stream, header, 6) < 6) {
            SetAbort(Progress);
            return;
        }
        if (header[0] == 'B' && header[1] == 'M') {
            // A plain bitmap file.
            Stream.SetPosition(start);
            const TRSIOCodec bmp = FindIOCodec(kBMPFileType);
            if (!bmp.Read) {
                SetAbort(Progress);
                return;
            }
            TRSCodecReadArgs args;
            args.IgnoreAlpha = IgnoreAlpha;
            args.AlphaMask = std::move(AlphaMask);
            bmp.Read(Stream, Bitmap, IOParams, Progress, Preview, args);
            AlphaMask = IgnoreAlpha ? nullptr : std::move(args.AlphaMask);
            return;
        }
        count = GetWordLE(header + 4);
        const int32_t index = IOParams.ICO_ImageIndex();
        if (index < 0 || index >= count) {
            SetAbort(Progress);
            return;
        }
        IOParams.SetImageCount(count);
        // The directory: the first 16 entries give the sizes and depths, the chosen one the
        // image. Entries the stream does not hold fail the read.
        const int64_t dirEnd = start + 6 + int64_t{16} * (index + 1);
        if (dirEnd > size) {
            SetAbort(Progress);
            return;
        }
        const int32_t listed = std::min<int32_t>(count, 16);
        const int32_t toRead = std::max(listed, index + 1);
        std::vector<uint8_t> dir(static_cast<size_t>(toRead) * 16);
        ReadZeroFilled(Stream, dir.data(), static_cast<int64_t>(dir.size()));
        IOParams.ICO_Sizes() = TIOICOSizes{};
        IOParams.ICO_BitCount() = TIOICOBitCount{};
        plan.SmallEntryExists = false;
        for (int32_t i = 0; i < listed; ++i) {
            const TDirEntry e = ParseEntry(dir.data() + 16 * i);
            IOParams.ICO_Sizes()[static_cast<size_t>(i)] =
                TIOICOSize{e.Width ? e.Width : 256, e.Height ? e.Height : 256};
            IOParams.ICO_BitCount()[static_cast<size_t>(i)] = e.BitCount ? e.BitCount
                                                              : e.Colors ? CeilLog2(e.Colors)
                                                                         : 24;
            if (e.Width != 0)
                plan.SmallEntryExists = true;
        }
        chosen = ParseEntry(dir.data() + 16 * index);
        if (start + int64_t{chosen.Offset} + 40 >= size) {
            SetAbort(Progress);
            return;
        }
        Stream.SetPosition(start + chosen.Offset);
    } else {
        IOParams.SetImageIndex(0);
        plan.SmallEntryExists = true;
    }

    const int64_t entryStart = Stream.Position();
    uint8_t* hdr = plan.Header.data();
    ReadZeroFilled(Stream, hdr, 40);
    if (std::memcmp(hdr, kPNGSignature, 8) == 0) {
        Stream.SetPosition(entryStart);
        const TRSIOCodec png = FindIOCodec(kPNGFileType);
        if (!png.Read) {
            SetAbort(Progress); // no PNG codec in this build
            return;
        }
        const int32_t index = IOParams.ImageIndex();
        TRSCodecReadArgs args;
        args.IgnoreAlpha = IgnoreAlpha;
        png.Read(Stream, Bitmap, IOParams, Progress, Preview, args);
        IOParams.SetImageIndex(index);
        IOParams.SetImageCount(count);
        IOParams.SetICO_Format(TIOICOFormat::rsifPNG);
        AlphaMask = IgnoreAlpha ? nullptr : std::move(args.AlphaMask);
        // The PNG reader leaves its transparency in the bitmap's alpha channel: the icon
        // reader hands it on as its mask, like the alpha of bitmap entries.
        if (Bitmap.HasAlphaChannel()) {
            if (!IgnoreAlpha && !AlphaMask) {
                AlphaMask = std::make_unique<TRSMask>();
                Bitmap.AlphaChannel()->CopyToTRSMask(AlphaMask.get());
            }
            Bitmap.RemoveAlphaChannel(false, 0);
        }
        return;
    }
    IOParams.SetICO_Format(TIOICOFormat::rsifICO);
    const uint32_t headerSize = GetCardinalLE(hdr);
    const int32_t bw = static_cast<int32_t>(GetCardinalLE(hdr + 4));
    const int32_t bh = static_cast<int32_t>(GetCardinalLE(hdr + 8));
    const uint16_t biBitCount = GetWordLE(hdr + 14);
    plan.Compression = GetCardinalLE(hdr + 16);
    if (resource) {
        // No directory: the header tells the size.
        IOParams.ICO_Sizes() = TIOICOSizes{};
        IOParams.ICO_Sizes()[0] = TIOICOSize{bw, bh / 2};
    }
    const auto* s = GetGlobalSettings();
    IOParams.SetDpiX(PelsPerMeterToDpi(static_cast<int32_t>(GetCardinalLE(hdr + 24)), s->DefaultDPIX()));
    IOParams.SetDpiY(PelsPerMeterToDpi(static_cast<int32_t>(GetCardinalLE(hdr + 28)), s->DefaultDPIY()));

    int32_t bc = resource ? 0 : chosen.BitCount;
    if (biBitCount != 0)
        bc = biBitCount;
    if (bc == 0)
        bc = resource ? 0 : CeilLog2(chosen.Colors);
    if (bc <= 0 || bc > 32) {
        SetAbort(Progress);
        return;
    }
    plan.BitCount = bc;
    IOParams.SetBitsPerSample(bc == 32 || bc > 8 ? 8 : bc);
    IOParams.SetSamplesPerPixel(bc == 32 ? 4 : bc > 8 ? 3 : 1);

    // Size: the directory's, unless the header states another plausible one.
    const int32_t W = resource ? bw : chosen.Width;
    const int32_t H = resource ? bh / 2 : chosen.Height;
    int32_t width = W, height = H;
    if ((W != bw && bw > 255) || (H != bh && bh > 255) || W == 0 || H == 0 ||
        (W != bw && bw != 0 && bw < 2048 && bh < 2048)) {
        width = bw;
        height = bh / 2;
    } else if (H > bh / 2 && bh / 2 >= 1) {
        // A directory that gives more rows than the header's image (most often the colour
        // and mask rows together, twice the image) takes the header's, as other readers do.
        height = bh / 2;
    }
    IOParams.SetWidth(width);
    IOParams.SetHeight(height);
    IOParams.SetOriginalWidth(width);
    IOParams.SetOriginalHeight(height);
    plan.Width = width;
    plan.Height = height;

    bool large = false;
    if (!ReadEntryBody(Stream, plan, headerSize, bc <= 8 ? 1 << bc : 0, IOParams, Bitmap, AlphaMask,
                       IgnoreAlpha, Preview, Progress, large))
        return;
    if (!IgnoreAlpha && AlphaMask->SyncFull())
        AlphaMask.reset();
    if (large) {
        if (Type == RSIcoFailLarge) {
            SetAbort(Progress);
        } else if (Type == RSIcoCropLarge && AlphaMask) {
            Bitmap.AlphaChannel()->CopyFromTRSMask(AlphaMask.get());
            Bitmap.SyncAlphaChannel(false);
            Bitmap.CropAlpha();
            // The mask handed back matches the cropped image.
            Bitmap.AlphaChannel()->CopyToTRSMask(AlphaMask.get());
        }
    }
}

void ReadCURStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                   bool Preview, std::unique_ptr<TRSMask>& AlphaMask, bool IgnoreAlpha) {
    if (Stream.Size() < 0) {
        TMemoryStream staged;
        if (!StageUnsizedStream(Stream, staged)) {
            SetAbort(Progress);
            return;
        }
        ReadCURStream(staged, Bitmap, IOParams, Progress, Preview, AlphaMask, IgnoreAlpha);
        return;
    }
    const int64_t start = Stream.Position();
    const int64_t size = Stream.Size();
    TEntryPlan plan;
    plan.Cursor = true;
    plan.Background = IOParams.CUR_Background();
    int32_t width = 256, height = 256;
    uint8_t entryColors = 0;
    uint8_t* hdr = plan.Header.data();
    if (IOParams.IsResource()) {
        uint8_t hot[4];
        ReadZeroFilled(Stream, hot, 4);
        IOParams.SetCUR_XHotSpot(GetWordLE(hot));
        IOParams.SetCUR_YHotSpot(GetWordLE(hot + 2));
        if (ReadZeroFilled(Stream, hdr, 40) < 40) {
            SetAbort(Progress);
            return;
        }
        width = static_cast<int32_t>(GetCardinalLE(hdr + 4));
        height = static_cast<int32_t>(GetCardinalLE(hdr + 8)) / 2;
    } else {
        uint8_t header[6];
        if (ReadZeroFilled(Stream, header, 6) < 6) {
            SetAbort(Progress);
            return;
        }
        const int32_t count = GetWordLE(header + 4);
        const int32_t index = IOParams.CUR_ImageIndex();
        if (index < 0 || index >= count || start + 6 + int64_t{16} * (index + 1) > size) {
            SetAbort(Progress);
            return;
        }
        IOParams.SetImageCount(count);
        Stream.SetPosition(start + 6 + int64_t{16} * index);
        uint8_t e[16];
        ReadZeroFilled(Stream, e, 16);
        const TDirEntry chosen = ParseEntry(e);
        if (chosen.Width)
            width = chosen.Width;
        if (chosen.Height)
            height = chosen.Height;
        entryColors = chosen.Colors;
        IOParams.SetCUR_XHotSpot(chosen.Planes);
        IOParams.SetCUR_YHotSpot(chosen.BitCount);
        if (start + int64_t{chosen.Offset} + 40 >= size) {
            SetAbort(Progress);
            return;
        }
        Stream.SetPosition(start + chosen.Offset);
        ReadZeroFilled(Stream, hdr, 40);
        // The directory gives the size; a header that states an impossible one is broken.
        const auto bw = static_cast<int32_t>(GetCardinalLE(hdr + 4)),
                   bh2 = static_cast<int32_t>(GetCardinalLE(hdr + 8)) / 2;
        if (bw < 0 || bw > 256 || bh2 < 0 || bh2 > 256) {
            SetAbort(Progress);
            return;
        }
        // A directory that gives the colour and mask rows together takes the header's.
        if (bh2 >= 1 && height > bh2)
            height = bh2;
    }
    const uint32_t headerSize = GetCardinalLE(hdr);
    plan.Compression = GetCardinalLE(hdr + 16);
    int32_t bc = GetWordLE(hdr + 14);
    if (bc == 0)
        bc = CeilLog2(entryColors);
    if (bc <= 0 || bc > 32) {
        SetAbort(Progress);
        return;
    }
    plan.BitCount = bc;
    // The samples delivered, as for icons: colour above 8 bits, with alpha at 32.
    IOParams.SetBitsPerSample(bc > 8 ? 8 : bc);
    IOParams.SetSamplesPerPixel(bc == 32 ? 4 : bc > 8 ? 3 : 1);
    const auto* s = GetGlobalSettings();
    IOParams.SetDpiX(PelsPerMeterToDpi(static_cast<int32_t>(GetCardinalLE(hdr + 24)), s->DefaultDPIX()));
    IOParams.SetDpiY(PelsPerMeterToDpi(static_cast<int32_t>(GetCardinalLE(hdr + 28)), s->DefaultDPIY()));
    IOParams.SetWidth(width);
    IOParams.SetHeight(height);
    IOParams.SetOriginalWidth(width);
    IOParams.SetOriginalHeight(height);
    plan.Width = width;
    plan.Height = height;
    // Colours: the entry's count (255 meaning 256), else those of the bit count.
    const int64_t colours =
        entryColors ? (entryColors == 255 ? 256 : entryColors) : int64_t{1} << std::min(bc, 32);
    bool large = false;
    if (!ReadEntryBody(Stream, plan, headerSize, colours <= 256 ? static_cast<int32_t>(colours) : 0, IOParams,
                       Bitmap, AlphaMask, IgnoreAlpha, Preview, Progress, large))
        return;
    if (!IgnoreAlpha)
        AlphaMask->SyncFull(); // returned even when every pixel is opaque
}

// ---------------------------------------------------------------------------
// Writing

namespace {

// Writes that stop at the first byte the stream refuses.
struct TCheckedWriter {
    TStream& S;
    TProgressRec& Progress;
    bool Failed = false;

    bool Put(const void* Data, size_t Count) {
        if (Failed)
            return false;
        if (Count > 0 && S.Write(Data, static_cast<int64_t>(Count)) != static_cast<int64_t>(Count)) {
            Failed = true;
            SetAbort(Progress);
        }
        return !Failed;
    }
};

// The fields of one finished entry.
struct TWrittenEntry {
    int32_t Width = 0, Height = 0, BitCount = 0;
    int64_t Start = 0, Size = 0;
};

std::unique_ptr<TRSBitmap> CopyOf(TRSBitmap& Src) {
    auto c = std::make_unique<TRSBitmap>();
    c->SetMinFileSize(Src.MinFileSize());
    c->AssignEx(&Src, false);
    if (c->IsEmpty() && !Src.IsEmpty())
        throw EOutOfMemory(SOutOfMemory());
    return c;
}

// Bitmap in format F (a converted copy when it is not), kept in Holder.
TRSBitmap* InFormat(TRSBitmap* Bitmap, TRSPixelFormat F, std::unique_ptr<TRSBitmap>& Holder) {
    if (Bitmap->PixelFormat() == F)
        return Bitmap;
    auto c = CopyOf(*Bitmap);
    c->SetPixelFormat(F);
    Holder = std::move(c);
    return Holder.get();
}

// Writes a bitmap entry of Image (its size is the entry's) at Bits bits: header, palette,
// colour rows and AND mask. ReserveBlack: palettes of colour images start with black,
// taken by every pixel whose alpha is below 255 (the single-image writer); otherwise the
// quantiser gives the whole palette.
void WriteBitmapEntry(TCheckedWriter& Out, TRSBitmap& Image, int32_t Bits, const TIOParams& Params,
                      bool ReserveBlack, int32_t& EntryBits) {
    using enum TRSPixelFormat;
    const int32_t w = Image.Width(), h = Image.Height();
    TRSBitmap* alpha = Image.HasAlphaChannel() ? Image.AlphaChannel() : nullptr;
    std::unique_ptr<TRSBitmap> holder;
    TRSBitmap* src = &Image;
    std::vector<TRGB> palette;
    std::unique_ptr<TRSQuantizer> quantizer;
    bool reserved = false;
    // An image of at most 2^Bits colours keeps exactly its colours (two colours that are not
    // black and white too); its transparent pixels, hidden by the AND mask, take the index
    // after them, or 0 when the palette is full.
    std::optional<codec_detail::TExactPalette> exact;
    if (Bits == 1 || Bits == 4 || Bits == 8) {
        const bool direct = Image.PixelFormat() == rs1g ||
                            (Image.PixelFormat() == rs8p && Image.PaletteUsed() <= (1 << Bits));
        // The single-image writer keeps entry 0 black for the transparent pixels.
        reserved = ReserveBlack && Bits > 1;
        if (!direct)
            exact = codec_detail::FindExactPalette(Image, codec_detail::AlphaRowsOf(Image),
                                                   codec_detail::TExactAlpha::Binary, (1 << Bits) - reserved);
        if (exact && Bits == 1 && exact->IsBlackWhite())
            exact.reset();
        if (!exact)
            reserved = false;
    }
    switch (exact ? 0 : Bits) {
    case 0:
        palette = exact->Colours();
        if (reserved)
            palette.insert(palette.begin(), TRGB{0, 0, 0});
        palette.resize(static_cast<size_t>(1) << Bits, TRGB{0, 0, 0});
        break;
    case 1:
        src = InFormat(&Image, rs1g, holder);
        palette = {TRGB{0, 0, 0}, TRGB{255, 255, 255}};
        break;
    case 4:
    case 8: {
        const int32_t entries = 1 << Bits;
        if (Image.PixelFormat() == rs8p && Image.PaletteUsed() <= entries) {
            palette.assign(static_cast<size_t>(entries), TRGB{0, 0, 0});
            for (int32_t i = 0; i < Image.PaletteUsed(); ++i)
                palette[static_cast<size_t>(i)] = Image.GetPalette(i);
        } else {
            src = InFormat(&Image, rs24RGB, holder);
            palette.assign(static_cast<size_t>(entries), TRGB{0, 0, 0});
            reserved = ReserveBlack;
            const int32_t first = reserved ? 1 : 0;
            quantizer = std::make_unique<TRSQuantizer>(
                src, std::span<TRGB>(palette.data() + first, static_cast<size_t>(entries - first)),
                entries - first);
        }
        break;
    }
    case 32:
    default:
        Bits = Bits == 32 ? 32 : 24;
        src = InFormat(&Image, rs24RGB, holder);
        break;
    }
    EntryBits = Bits;
    const int64_t rowLen = CalcRowLength(w, Bits, 32);
    const int64_t maskRowLen = CalcRowLength(w, 1, 32);
    uint8_t hdr[40] = {};
    PutCardinalLE(hdr, 40);
    PutCardinalLE(hdr + 4, static_cast<uint32_t>(w));
    PutCardinalLE(hdr + 8, static_cast<uint32_t>(2 * h));
    PutWordLE(hdr + 12, 1);
    PutWordLE(hdr + 14, static_cast<uint16_t>(Bits));
    // The image size counts both the colour rows and the AND mask rows.
    PutCardinalLE(hdr + 20, static_cast<uint32_t>((rowLen + maskRowLen) * h));
    PutCardinalLE(hdr + 24, static_cast<uint32_t>(Round(Params.DpiX() / 2.54 * 100)));
    PutCardinalLE(hdr + 28, static_cast<uint32_t>(Round(Params.DpiY() / 2.54 * 100)));
    if (!Out.Put(hdr, sizeof hdr))
        return;
    for (const TRGB& c : palette) {
        const uint8_t q[4] = {c.b, c.g, c.r, 0};
        if (!Out.Put(q, 4))
            return;
    }
    std::vector<uint8_t> row(static_cast<size_t>(rowLen));
    std::vector<uint8_t> idx(static_cast<size_t>(w));
    for (int32_t y = h - 1; y >= 0; --y) {
        std::fill(row.begin(), row.end(), 0);
        const auto* a = alpha ? static_cast<const uint8_t*>(alpha->GetScanLine(y)) : nullptr;
        const auto* s = static_cast<const uint8_t*>(src->GetScanLine(y));
        switch (exact ? 0 : Bits) {
        case 0:
            exact->MapRow(s, a, w, idx.data());
            for (uint8_t& v : idx)
                v = v == exact->TransparentIndex() ? 0 : static_cast<uint8_t>(v + reserved);
            codec_detail::PackIndices(idx.data(), w, Bits, row.data());
            break;
        case 1:
            std::memcpy(row.data(), s, static_cast<size_t>((w + 7) / 8));
            break;
        case 4:
        case 8:
            if (quantizer) {
                quantizer->GetRGBIndexes(reinterpret_cast<const TRGB*>(s), idx.data(), w);
                for (int32_t x = 0; x < w; ++x)
                    idx[static_cast<size_t>(x)] =
                        reserved ? (a && a[x] != 255 ? 0 : static_cast<uint8_t>(idx[x] + 1))
                                 : idx[static_cast<size_t>(x)];
            } else {
                std::memcpy(idx.data(), s, static_cast<size_t>(w));
            }
            if (Bits == 8)
                std::memcpy(row.data(), idx.data(), static_cast<size_t>(w));
            else
                for (int32_t x = 0; x < w; ++x)
                    row[static_cast<size_t>(x / 2)] |=
                        static_cast<uint8_t>((idx[x] & 0x0F) << ((x & 1) ? 0 : 4));
            break;
        case 24:
            std::memcpy(row.data(), s, static_cast<size_t>(w) * 3);
            break;
        default: { // 32
            const auto* px = reinterpret_cast<const TRGB*>(s);
            for (int32_t x = 0; x < w; ++x) {
                row[4 * x] = px[x].b;
                row[4 * x + 1] = px[x].g;
                row[4 * x + 2] = px[x].r;
                row[4 * x + 3] = a ? a[x] : 255;
            }
            break;
        }
        }
        if (!Out.Put(row.data(), row.size()))
            return;
    }
    std::vector<uint8_t> mrow(static_cast<size_t>(maskRowLen));
    for (int32_t y = h - 1; y >= 0; --y) {
        std::fill(mrow.begin(), mrow.end(), 0);
        if (alpha) {
            const auto* a = static_cast<const uint8_t*>(alpha->GetScanLine(y));
            for (int32_t x = 0; x < w; ++x)
                if (a[x] != 255)
                    mrow[static_cast<size_t>(x >> 3)] |= static_cast<uint8_t>(0x80u >> (x & 7));
        }
        if (!Out.Put(mrow.data(), mrow.size()))
            return;
    }
}

// Writes the directory of Entries at DirPos and goes back to the end of the data.
void WriteDirectory(TCheckedWriter& Out, int64_t FileStart, int64_t DirPos,
                    const std::vector<TWrittenEntry>& Entries, bool ZeroLargeBoth) {
    const int64_t end = Out.S.Position();
    Out.S.SetPosition(DirPos);
    for (const TWrittenEntry& e : Entries) {
        uint8_t d[16] = {};
        if (ZeroLargeBoth && (e.Width >= 256 || e.Height >= 256)) {
            d[0] = d[1] = 0;
        } else {
            d[0] = static_cast<uint8_t>(e.Width);
            d[1] = static_cast<uint8_t>(e.Height);
        }
        // Colour count by the icon convention: 0 from 256 colours on.
        d[2] = e.BitCount < 8 ? static_cast<uint8_t>(1 << e.BitCount) : 0;
        PutWordLE(d + 4, 1);
        PutWordLE(d + 6, static_cast<uint32_t>(e.BitCount));
        PutCardinalLE(d + 8, static_cast<uint32_t>(e.Size));
        PutCardinalLE(d + 12, static_cast<uint32_t>(e.Start - FileStart));
        if (!Out.Put(d, sizeof d))
            break;
    }
    Out.S.SetPosition(end);
}

bool PutHeader(TCheckedWriter& Out, size_t Count, int64_t& DirPos) {
    uint8_t h[6] = {0, 0, 1, 0, 0, 0};
    PutWordLE(h + 4, static_cast<uint32_t>(Count));
    if (!Out.Put(h, sizeof h))
        return false;
    DirPos = Out.S.Position();
    const std::vector<uint8_t> zeros(Count * 16, 0);
    return Out.Put(zeros.data(), zeros.size());
}

// The bit count of a bitmap entry stored with Bits per sample and Samples per pixel.
int32_t EntryBitCount(int32_t Bits, int32_t Samples) {
    return Bits == 8 && Samples == 3   ? 24
           : Bits == 8 && Samples == 4 ? 32
           : Bits == 1 && Samples == 1 ? 1
           : Bits == 4 && Samples == 1 ? 4
                                       : 8;
}

// Entries of 256 pixels or more are stored as PNG (when a PNG codec is registered): a
// bitmap entry of that size is large, and readers expect PNG there.
bool IsLargeEntry(int32_t Width, int32_t Height) {
    return Width >= 256 || Height >= 256;
}

// A PNG entry of Image with Bits x Samples and the rest of Params, through the registered
// PNG codec; transparency from the image's alpha channel.
void WritePNGEntry(const TRSIOCodec& Png, TStream& Stream, TRSBitmap& Image, const TIOParams& Params,
                   int32_t Bits, int32_t Samples, TProgressRec& Progress) {
    TIOParams pp;
    pp.Assign(Params);
    pp.SetBitsPerSample(Bits);
    pp.SetSamplesPerPixel(Samples);
    TRSCodecWriteArgs args;
    if (Image.HasAlphaChannel())
        args.AlphaChannel = Image.AlphaChannel();
    Png.Write(Stream, Image, pp, Progress, args);
}

// Writes an icon file of Count entries: the header and room for the directory, then
// Prepare(), then each entry through WriteEntry(Out, Index, Entry) (which sets the entry's
// size and bit count and writes its data) with the progress per entry, and last the
// directory. A failed write or an abort stops it with the abort flag set.
template <typename P, typename W>
void WriteEntries(TStream& Stream, TProgressRec& Progress, size_t Count, bool ZeroLargeBoth, P Prepare,
                  W WriteEntry) {
    TCheckedWriter out{Stream, Progress};
    const int64_t fileStart = Stream.Position();
    int64_t dirPos = 0;
    if (!PutHeader(out, Count, dirPos))
        return;
    Progress.per1 = 100.0 / static_cast<double>(Count);
    Prepare();
    std::vector<TWrittenEntry> entries;
    for (size_t i = 0; i < Count; ++i) {
        if (!DoProgress(Progress, Trunc(static_cast<double>(i) * Progress.per1))) {
            SetAbort(Progress);
            break;
        }
        TWrittenEntry e;
        e.Start = Stream.Position();
        WriteEntry(out, i, e);
        if (Aborted(Progress))
            break;
        e.Size = Stream.Position() - e.Start;
        entries.push_back(e);
    }
    if (Aborted(Progress))
        return;
    WriteDirectory(out, fileStart, dirPos, entries, ZeroLargeBoth);
}

} // namespace

void WriteICOStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams,
                    std::span<const int32_t> BitCount, std::span<const TIOICOSize> Sizes,
                    TProgressRec& Progress) {
    const size_t n = Sizes.size();
    if (n == 0 || n > 65535 || BitCount.size() < n || Bitmap.IsEmpty()) {
        SetAbort(Progress);
        return;
    }
    for (const TIOICOSize& s : Sizes)
        if (s.Width < 1 || s.Width > 256 || s.Height < 1 || s.Height > 256) {
            SetAbort(Progress);
            return;
        }
    const TRSIOCodec png = FindIOCodec(kPNGFileType);
    const auto prepare = [&] {
        IOParams.FreeColorMap();
        if (Bitmap.PixelFormat() != TRSPixelFormat::rs24RGB) {
            IOParams.SetBitsPerSample(1);
            IOParams.SetSamplesPerPixel(1);
        }
    };
    WriteEntries(Stream, Progress, n, false, prepare, [&](TCheckedWriter& out, size_t i, TWrittenEntry& e) {
        std::unique_ptr<TRSBitmap> work = CopyOf(Bitmap);
        if (work->Width() != Sizes[i].Width || work->Height() != Sizes[i].Height)
            work->Resample(Sizes[i].Width, Sizes[i].Height,
                           work->PixelFormat() == TRSPixelFormat::rs1g
                               ? TResampleFilter::rfNone
                               : GetGlobalSettings()->DefaultResampleFilter(),
                           false, false);
        e.Width = Sizes[i].Width;
        e.Height = Sizes[i].Height;
        int32_t bits = 0, samples = 0;
        if (BitCount[i] == 0) {
            bits = IOParams.BitsPerSample();
            samples = IOParams.SamplesPerPixel();
        } else if (BitCount[i] == 15) {
            bits = 8;
            samples = 3;
        } else {
            BitCountToBitsAndSamples(BitCount[i], true, bits, samples);
        }
        if (png.Write &&
            (IOParams.ICO_Format() == TIOICOFormat::rsifPNG || IsLargeEntry(e.Width, e.Height))) {
            WritePNGEntry(png, Stream, *work, IOParams, bits, samples, Progress);
            e.BitCount = bits * samples;
        } else {
            WriteBitmapEntry(out, *work, EntryBitCount(bits, samples), IOParams, true, e.BitCount);
        }
    });
}

void WriteMultiICOStream(TStream& Stream, std::span<const TRSIconEntryImage> Images, TProgressRec& Progress) {
    using enum TRSPixelFormat;
    const size_t n = Images.size();
    if (n == 0 || n > 65535) {
        SetAbort(Progress);
        return;
    }
    for (const TRSIconEntryImage& im : Images)
        if (!im.Bitmap || !im.Params || im.Bitmap->IsEmpty()) {
            SetAbort(Progress);
            return;
        }
    const TRSIOCodec png = FindIOCodec(kPNGFileType);
    WriteEntries(
        Stream, Progress, n, true, [] {},
        [&](TCheckedWriter& out, size_t i, TWrittenEntry& e) {
            TRSBitmap& b = *Images[i].Bitmap;
            TIOParams& p = *Images[i].Params;
            if (b.PixelFormat() != rs24RGB && b.PixelFormat() != rs8p) {
                p.SetBitsPerSample(1);
                p.SetSamplesPerPixel(1);
            } else if (b.PixelFormat() == rs24RGB && b.HasAlphaChannel() && HasPartialAlpha(&b)) {
                p.SetBitsPerSample(8);
                p.SetSamplesPerPixel(4);
            }
            p.FreeColorMap();
            e.Width = b.Width();
            e.Height = b.Height();
            if (png.Write && IsLargeEntry(e.Width, e.Height)) {
                WritePNGEntry(png, Stream, b, p, p.BitsPerSample(), p.SamplesPerPixel(), Progress);
                e.BitCount = p.BitsPerSample() * p.SamplesPerPixel();
                return;
            }
            WriteBitmapEntry(out, b, EntryBitCount(p.BitsPerSample(), p.SamplesPerPixel()), p, false,
                             e.BitCount);
        });
}

// ---------------------------------------------------------------------------
// Registration

namespace {

void ICORead(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress, bool Preview,
             TRSCodecReadArgs& Args) {
    ReadICOStream(Stream, Bitmap, IOParams, Progress, Preview, Args.AlphaMask, Args.IgnoreAlpha,
                  RSIcoNoCheck);
}

void CURRead(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress, bool Preview,
             TRSCodecReadArgs& Args) {
    ReadCURStream(Stream, Bitmap, IOParams, Progress, Preview, Args.AlphaMask, Args.IgnoreAlpha);
}

void ICOWrite(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
              TRSCodecWriteArgs& /*Args*/) {
    std::vector<TIOICOSize> sizes;
    std::vector<int32_t> bits;
    for (size_t i = 0; i < IOParams.ICO_Sizes().size(); ++i) {
        const TIOICOSize& s = IOParams.ICO_Sizes()[i];
        if (s.Width <= 0)
            break;
        sizes.push_back(s);
        bits.push_back(IOParams.ICO_BitCount()[i]);
    }
    if (sizes.empty()) {
        // No sizes asked for: the image's own, a larger one scaled to 256 on its longer side
        // with its aspect kept, at the image's own bit count (32 with transparency that a
        // mask cannot carry, 1 for a bilevel image, else 24).
        const int32_t w = Bitmap.Width(), h = Bitmap.Height(), side = std::max(w, h);
        TIOICOSize size{w, h};
        if (side > 256)
            size = TIOICOSize{std::max(1, static_cast<int32_t>(Round(256.0 * w / side))),
                              std::max(1, static_cast<int32_t>(Round(256.0 * h / side)))};
        sizes.push_back(size);
        const bool partial = Bitmap.HasAlphaChannel() && HasPartialAlpha(&Bitmap);
        bits.push_back(partial                                        ? 32
                       : Bitmap.PixelFormat() == TRSPixelFormat::rs1g ? 1
                       : Bitmap.HasAlphaChannel(true)                 ? 32
                                                                      : 24);
    }
    WriteICOStream(Stream, Bitmap, IOParams, bits, sizes, Progress);
}

// The images of an icon file: the directory's count, read without resolution or pixel-shape
// changes (an icon's sizes are its pixels).
class TICOFrameReader final : public TRSFrameReaderBase {
  public:
    TICOFrameReader(TStream& Stream, TProgressRec& Progress, const TRSFrameReadOptions& Options)
        : TRSFrameReaderBase(Stream, Progress, Options, {.FixesDpi = false, .SquaresPixels = false}) {
        fCount = Bounded(GetICOImageCount(Stream));
        Stream.SetPosition(fStart);
    }

  protected:
    void Decode(int32_t, TRSBitmap& Bitmap, TIOParams& Params, std::unique_ptr<TRSMask>& Mask) override {
        ReadICOStream(fStream, Bitmap, Params, fProgress, false, Mask, false);
    }
};

// The images of a cursor file: the count its first image's parameters give.
class TCURFrameReader final : public TRSFrameReaderBase {
  public:
    TCURFrameReader(TStream& Stream, TProgressRec& Progress, const TRSFrameReadOptions& Options)
        : TRSFrameReaderBase(Stream, Progress, Options, {}) {}

  protected:
    void Decode(int32_t Index, TRSBitmap& Bitmap, TIOParams& Params,
                std::unique_ptr<TRSMask>& Mask) override {
        ReadCURStream(fStream, Bitmap, Params, fProgress, false, Mask, false);
        if (Index == 0)
            fCount = Bounded(Params.ImageCount());
    }
};

// The images of a new icon file, written together when the last one is in.
class TICOFrameWriter final : public IRSFrameWriter {
  public:
    TICOFrameWriter(TStream& Stream, TProgressRec& Progress) : fStream(Stream), fProgress(Progress) {}
    void Append(TRSBitmap& Bitmap, TIOParams& Params, double, const TRSFrameSource*) override {
        auto b = std::make_unique<TRSBitmap>();
        b->Assign(&Bitmap);
        auto p = std::make_unique<TIOParams>();
        p->Assign(Params);
        p->SetImageIndex(static_cast<int32_t>(fImages.size()));
        fImages.push_back(std::move(b));
        fParams.push_back(std::move(p));
    }
    void Close(const TIOParams&) override {
        if ((fProgress.Aborting && *fProgress.Aborting) || fImages.empty())
            return;
        std::vector<TRSIconEntryImage> entries;
        for (size_t k = 0; k < fImages.size(); ++k)
            entries.push_back(TRSIconEntryImage{fImages[k].get(), fParams[k].get()});
        WriteMultiICOStream(fStream, entries, fProgress);
    }

  private:
    TStream& fStream;
    TProgressRec& fProgress;
    std::vector<std::unique_ptr<TRSBitmap>> fImages;
    std::vector<std::unique_ptr<TIOParams>> fParams;
};

// An icon or cursor directory's count, no more than the 16-byte entries after the 6-byte
// header that the bytes at the stream's position can hold.
int32_t IconEntriesHeld(TStream& S, int32_t (*Count)(TStream&)) {
    const int64_t room = std::max<int64_t>(0, (S.Size() - S.Position() - 6) / 16);
    return static_cast<int32_t>(std::clamp<int64_t>(Count(S), 0, room));
}

// The frames capabilities of icons and cursors.
TRSFramesCodec ICOFrames() {
    TRSFramesCodec f;
    f.Count = [](TStream& S) { return IconEntriesHeld(S, GetICOImageCount); };
    f.OpenReader = [](TStream& S, TProgressRec& P,
                      const TRSFrameReadOptions& O) -> std::unique_ptr<IRSFrameReader> {
        return std::make_unique<TICOFrameReader>(S, P, O);
    };
    f.OpenWriter = [](TStream& S, TProgressRec& P,
                      const TRSFrameWriteOptions&) -> std::unique_ptr<IRSFrameWriter> {
        return std::make_unique<TICOFrameWriter>(S, P);
    };
    return f;
}

TRSFramesCodec CURFrames() {
    TRSFramesCodec f;
    f.Count = [](TStream& S) { return IconEntriesHeld(S, GetCURImageCount); };
    f.OpenReader = [](TStream& S, TProgressRec& P,
                      const TRSFrameReadOptions& O) -> std::unique_ptr<IRSFrameReader> {
        return std::make_unique<TCURFrameReader>(S, P, O);
    };
    return f;
}

TRSIOCodec IconCodec(TRSCodecReadProc Read, TRSCodecWriteProc Write, TRSFramesCodec Frames) {
    TRSIOCodec c;
    c.Read = std::move(Read);
    c.Write = std::move(Write);
    c.Frames = std::move(Frames);
    return c;
}

} // namespace

void RegisterICOCodecs() {
    RegisterFormatRecord(
        TRSFormatDescriptor{.FileType = ft::ICO,
                            .FullName = "Windows Icon",
                            .Extensions = "ICO",
                            .CanRead = true,
                            .CanWrite = true,
                            .SaveRoute = TRSSaveRoute::rssrCodec,
                            .FileConvert = TRSSaveConvert::scTo24,
                            .StreamConvert = TRSSaveConvert::scTo24,
                            .AdaptCode = ft::ICO,
                            .MultiImageRead = true,
                            .MultiImageWrite = true,
                            .LoadRoute = TRSLoadRoute::rslrCodec,
                            .FrameCount = TRSFrameCount::rsfcICO,
                            .NamePatterns = "*.ICO",
                            .Place = 70,
                            .Detect = {{90, [](TStream& S, int32_t) { return IsICOStream(S); }}},
                            .YieldsToExtension = true,
                            .Codec = IconCodec(ICORead, ICOWrite, ICOFrames())});
    RegisterFormatRecord(
        TRSFormatDescriptor{.FileType = ft::CUR,
                            .FullName = "Windows Cursor",
                            .Extensions = "CUR",
                            .CanRead = true,
                            .LoadRoute = TRSLoadRoute::rslrCodec,
                            .FrameCount = TRSFrameCount::rsfcCUR,
                            .NamePatterns = "*.CUR",
                            .Place = 80,
                            .Detect = {{100, [](TStream& S, int32_t) { return IsCURStream(S); }}},
                            .YieldsToExtension = true,
                            .Codec = IconCodec(CURRead, {}, CURFrames())});
}

void UnregisterICOCodecs() {
    UnregisterFormatRecord(ft::ICO);
    UnregisterFormatRecord(ft::CUR);
}

// ---------------------------------------------------------------------------
// Icons of the desktop

bool WriteIconHandleToStream(TStream& Stream, const TRSIconPixels& Icon) {
    if (Icon.IsEmpty())
        return false;
    const int32_t w = Icon.Width, h = Icon.Height;
    const bool hasMask = Icon.Mask.size() == static_cast<size_t>(w) * h;
    const int64_t rowLen = CalcRowLength(w, 32, 32), maskRowLen = CalcRowLength(w, 1, 32);
    int64_t colourBytes = 0, maskBytes = 0, total = 0;
    if (!CheckedMulSize(rowLen, h, colourBytes) || !CheckedMulSize(maskRowLen, h, maskBytes) ||
        !CheckedAddSize(colourBytes + 40, maskBytes, total) || total > std::numeric_limits<int32_t>::max())
        return false;
    std::vector<uint8_t> f(static_cast<size_t>(22 + total), 0);
    uint8_t* p = f.data();
    PutWordLE(p + 2, 1);
    PutWordLE(p + 4, 1);
    p[6] = static_cast<uint8_t>(w);
    p[7] = static_cast<uint8_t>(h);
    p[8] = 32; // planes x bit count of the colour image
    PutCardinalLE(p + 14, static_cast<uint32_t>(total));
    PutCardinalLE(p + 18, 22);
    uint8_t* hdr = p + 22;
    PutCardinalLE(hdr, 40);
    PutCardinalLE(hdr + 4, static_cast<uint32_t>(w));
    PutCardinalLE(hdr + 8, static_cast<uint32_t>(2 * h));
    PutWordLE(hdr + 12, 1);
    PutWordLE(hdr + 14, 32);
    PutCardinalLE(hdr + 20, static_cast<uint32_t>(colourBytes));
    uint8_t* colour = hdr + 40;
    uint8_t* mask = colour + colourBytes;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* s = Icon.Rgba.data() + static_cast<size_t>(y) * w * 4;
        uint8_t* c = colour + static_cast<size_t>(h - 1 - y) * rowLen;
        uint8_t* m = mask + static_cast<size_t>(h - 1 - y) * maskRowLen;
        for (int32_t x = 0; x < w; ++x) {
            c[4 * x] = s[4 * x + 2];
            c[4 * x + 1] = s[4 * x + 1];
            c[4 * x + 2] = s[4 * x];
            c[4 * x + 3] = s[4 * x + 3];
            const bool transparent =
                hasMask ? Icon.Mask[static_cast<size_t>(y) * w + x] != 0 : s[4 * x + 3] == 0;
            if (transparent)
                m[x >> 3] = static_cast<uint8_t>(m[x >> 3] | (0x80u >> (x & 7)));
        }
    }
    Stream.WriteBuffer(f.data(), static_cast<int64_t>(f.size()));
    return true;
}

bool TryWriteIconHandleToStream(TStream& Stream, const TRSIconPixels& Icon) noexcept {
    try {
        return WriteIconHandleToStream(Stream, Icon);
    } catch (...) {
        return false;
    }
}

bool IconHandleToBitmap(const TRSIconPixels* Icon, TRSBitmap& Bitmap, int32_t Type) {
    Bitmap.RemoveAlphaChannel(false, 0);
    if (!Icon)
        return false;
    TMemoryStream s;
    if (!TryWriteIconHandleToStream(s, *Icon))
        return false;
    s.SetPosition(0);
    bool aborting = false;
    TProgressRec prog;
    SetupProgressAbortOnly(aborting, true, prog);
    TIOParams params;
    std::unique_ptr<TRSMask> mask;
    ReadICOStream(s, Bitmap, params, prog, false, mask, false, Type);
    if (aborting)
        return false;
    if (mask) {
        Bitmap.AlphaChannel()->CopyFromTRSMask(mask.get());
        Bitmap.SyncAlphaChannel(false);
    }
    return true;
}

std::unique_ptr<TRSIconPixels> GetFileShellIcon(const std::string& FileName, int32_t Size) {
    auto icon = std::make_unique<TRSIconPixels>();
    try {
        if (LoadFileIconPixels(FileName, Size, *icon))
            return icon;
    } catch (const std::exception&) {
    }
    return nullptr;
}

bool FileShellIconToBitmap(const std::string& FileName, TRSBitmap& Bitmap) {
    const std::unique_ptr<TRSIconPixels> icon = GetFileShellIcon(FileName, 32);
    return IconHandleToBitmap(icon.get(), Bitmap, RSIcoNoCheck);
}

} // namespace rs
