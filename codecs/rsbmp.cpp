/*
 * Reads and writes DIB bitmaps of Windows and OS/2 kind and enters both directions in the format
 * registry. Reading goes forward through file header, info header, masks and colour table, puts
 * what it learns in IOParams, and then decodes stored or run-length rows into the bitmap; a
 * preview stops before the rows. Writing first settles bit depth, palette and the source of
 * indices, then sends provisional headers, the table and the rows through a block buffer, and at
 * last seeks back to complete the headers. Neither direction returns a result: failure shows as
 * the abort set in the progress record. Offsets are counted from the stream position at entry, so
 * a bitmap may lie inside a larger stream.
 */
#include "rsbmp.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>

#include "rastrumio.h"
#include "rsalphaflatten.h"
#include "rsdibhelpers.h"
#include "rsdrawhelpers.h"
#include "rsexactpalette_p.h"
#include "rsimagecheck.h"
#include "rsioparams.h"
#include "rsmask.h"
#include "rsmath.h"
#include "rspixelrows.h"
#include "rsquantizer.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "rsstreamrecords.h"
#include "rsutils_mem.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

constexpr int32_t kFileHeaderSize = 14;
constexpr uint16_t kBM = 0x4D42; // "BM"

// Put together byte by byte, low byte first, so neither the alignment of p nor the byte order of
// the machine matters.
uint16_t Rd16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Rd32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void Put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
// Low byte first, the order Rd32 reads.
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// Moves forward over Count bytes (by reading when the stream cannot seek).
bool SkipBytes(TStream& S, int64_t Count) {
    // Nothing to skip counts as success, so callers may pass a difference of zero.
    if (Count <= 0)
        return true;
    const int64_t pos = S.Position();
    // A seek counts when it lands exactly on the target; otherwise the bytes are read and dropped
    // below.
    if (pos >= 0 && S.Seek(pos + Count, TSeekOrigin::soBeginning) == pos + Count)
        return true;
    uint8_t buf[4096];
    while (Count > 0) {
        const int64_t n = S.ReadFully(buf, std::min<int64_t>(Count, sizeof buf));
        if (n <= 0)
            return false;
        // A read may give less than asked; the loop goes on until Count is used up or no byte
        // comes.
        Count -= n;
    }
    return true;
}

// Pixels per metre to dots per inch: 3780 / 100 * 2.54 = 96.01, so 96. A field of 0 or below, or
// one that rounds to 0, gives Default.
int32_t PpmToDpi(int32_t ppm, int32_t Default) {
    const int64_t dpi = Round(ppm / 100.0 * 2.54);
    return dpi > 0 && dpi <= std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(dpi) : Default;
}
// The way back: 96 / 2.54 * 100 = 3779.5 gives 3780, which PpmToDpi turns into 96 again. Negative
// input is clamped to 0.
int32_t DpiToPpm(int32_t dpi) {
    const int64_t v = Round(dpi / 2.54 * 100);
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, std::numeric_limits<int32_t>::max()));
}

// The header size alone tells the version. A size outside the five listed ones is reported as
// ioBMP_BM, not refused here; whether it can be decoded is for ParseDIBInfoHeader to say.
TIOBMPVersion VersionOfHeader(uint32_t hs) {
    switch (hs) {
    case DIBCoreHeaderSize:
        return TIOBMPVersion::ioBMP_BMOS2V1;
    case DIBInfoHeaderSize:
        return TIOBMPVersion::ioBMP_BM3;
    case DIBOS2V2HeaderSize:
        return TIOBMPVersion::ioBMP_BMOS2V2;
    case DIBV4HeaderSize:
        return TIOBMPVersion::ioBMP_V4;
    case DIBV5HeaderSize:
        return TIOBMPVersion::ioBMP_V5;
    default:
        return TIOBMPVersion::ioBMP_BM;
    }
}

// Collects the alpha of the rows and tells at the end whether it is worth a mask.
struct TAlphaTracker {
    // The flags gather over all rows fed to Row, in whatever order. Alphas 0 and 255 side by side
    // set both flags that Useful asks for, and so does a uniform 128; a uniform 0 leaves anyNot0
    // false and a uniform 255 leaves anyNot255 false.
    bool any0 = false, anyNot0 = false, anyNot255 = false;
    void Row(const uint8_t* a, int32_t w) {
        for (int32_t x = 0; x < w; ++x) {
            any0 |= a[x] == 0;
            anyNot0 |= a[x] != 0;
            anyNot255 |= a[x] != 255;
        }
    }
    // A mask that is all 255 or all 0 says nothing.
    bool Useful() const { return anyNot255 && anyNot0; }
};

} // namespace

// ---------------------------------------------------------------------------
// Reading

void ReadBMPStream(TStream& Stream, TRSBitmap& Bitmap, int64_t BlockSize, TIOParams& IOParams,
                   TProgressRec& Progress, bool Preview, bool NoFileHeader,
                   std::unique_ptr<TRSMask>& AlphaMask, bool IgnoreAlpha) {
    // Sets the abort and nothing more. Header errors leave the function with it, while the row
    // loop calls it and goes on to tidy up the rows already read.
    auto fail = [&] { SetAbort(Progress); };
    // bfOffBits, consumed, limit and pixelStart all count from here; the seek back to the rows
    // adds it again.
    const int64_t start = Stream.Position();
    // The bytes the stream holds from Start (negative: it cannot tell).
    const int64_t streamLeft = StreamBytesLeft(Stream);
    // Number of bytes that may be used from start, negative when unknown. With 1000 bytes in the
    // stream and a BlockSize of 600 it is 600; with an unknown stream length it is BlockSize
    // itself.
    int64_t limit = streamLeft;
    if (BlockSize > 0)
        limit = limit < 0 ? BlockSize : std::min(limit, BlockSize);

    // Stays 0 when there is no file header, which below means that the rows follow the table.
    uint32_t bfOffBits = 0;
    int64_t consumed = 0;
    if (!IOParams.IsResource() && !NoFileHeader) {
        uint8_t fh[kFileHeaderSize];
        if (Stream.ReadFully(fh, kFileHeaderSize) != kFileHeaderSize || Rd16(fh) != kBM)
            return fail();
        const uint32_t bfSize = Rd32(fh + 2);
        bfOffBits = Rd32(fh + 10);
        // The size stated in the file stands in for a missing BlockSize, but limit is already
        // settled and does not change. So a wrong bfSize affects the length taken for run-length
        // data, not the checks of stored rows.
        if (bfSize > 0 && BlockSize <= 0)
            BlockSize = bfSize;
        consumed = kFileHeaderSize;
    }
    // Info header.
    uint8_t hb[DIBMaxHeaderBytes] = {};
    // The first four bytes state the header's size, and DIBInfoHeaderBytes derives from them how
    // many more to read. What a longer header has beyond want is skipped after parsing.
    if (Stream.ReadFully(hb, 4) != 4)
        return fail();
    const uint32_t hs = Rd32(hb);
    // Compared in 64 bits, so a huge 32-bit size cannot turn negative and pass.
    if (limit >= 0 && int64_t{hs} > limit - consumed)
        return fail();
    // A new map is set further down just for images of at most 8 bits, so one left by an earlier
    // read has to go first.
    IOParams.FreeColorMap();
    const uint32_t want = DIBInfoHeaderBytes(hb);
    if (want > 4 && Stream.ReadFully(hb + 4, want - 4) != int64_t{want} - 4)
        return fail();
    TRSDIBHeader H;
    if (!ParseDIBInfoHeader(hb, want, TRSDIBRules::drFile, H)) {
        // What can be told of an undecodable header is still reported.
        if (want >= 16) {
            IOParams.SetBMP_Version(VersionOfHeader(hs));
            // The bit count of these headers is at bytes 14 and 15, hence the 16 bytes asked for
            // above. The core header keeps it elsewhere.
            if (hs != DIBCoreHeaderSize)
                IOParams.SetBitsPerSample(Rd16(hb + 14));
        }
        return fail();
    }
    if (hs > want && !SkipBytes(Stream, int64_t{hs} - want))
        return fail();
    consumed += hs;
    IOParams.SetBMP_Version(VersionOfHeader(hs));
    IOParams.SetWidth(H.Width);
    IOParams.SetHeight(H.Height);
    IOParams.SetOriginalWidth(H.Width);
    IOParams.SetOriginalHeight(H.Height);
    auto* settings = GetGlobalSettings();
    IOParams.SetDpiX(PpmToDpi(H.XPelsPerMeter, settings->DefaultDPIX()));
    IOParams.SetDpiY(PpmToDpi(H.YPelsPerMeter, settings->DefaultDPIY()));
    // Masks and colour table.
    const int64_t tableStart = consumed + H.MaskBytes;
    const uint64_t tableBytes = DIBTableBytes(H);
    // Tested before the buffer is made, so where the length is known a header cannot ask for a
    // table larger than the data.
    if (limit >= 0 && tableBytes > static_cast<uint64_t>(std::max<int64_t>(limit - consumed, 0)))
        return fail();
    {
        std::vector<uint8_t> table(static_cast<size_t>(tableBytes));
        if (Stream.ReadFully(table.data(), static_cast<int64_t>(tableBytes)) !=
                static_cast<int64_t>(tableBytes) ||
            !ParseDIBTable(table.data(), table.size(), H))
            return fail();
    }
    consumed += static_cast<int64_t>(tableBytes);
    // Where the rows start. The offset is followed when it lies past the table. One inside
    // the colour table ends a short table (OS/2 files state their table's length so); the
    // entries from there on are no colours. But when the bytes after the whole table are
    // exactly the stored rows, the offset left the table out and the rows follow the table,
    // as they do for an offset inside the headers, where they cannot be.
    int64_t pixelStart = consumed;
    if (bfOffBits != 0 && int64_t{bfOffBits} > consumed) {
        pixelStart = bfOffBits;
    } else if (int64_t{bfOffBits} > tableStart && int64_t{bfOffBits} < consumed) {
        int64_t rowBytes = 0;
        // The equality needs a known length and rows of computable size. Run-length data and
        // streams of unknown length therefore follow the stated offset.
        const bool rowsFollowTable = !IsDIBRLE(H) && limit >= 0 &&
                                     CheckedMulSize(DIBStoredRowLength(H), H.Height, rowBytes) &&
                                     limit - consumed == rowBytes;
        if (!rowsFollowTable) {
            pixelStart = bfOffBits;
            // Whole entries before the offset. With a 40-byte header and no masks the colours
            // start at 54, so an offset of 118 leaves (118 - 54) / 4 = 16 entries.
            H.PaletteEntries = std::min<int32_t>(
                H.PaletteEntries, static_cast<int32_t>((pixelStart - tableStart) / H.TableEntrySize));
            // The bytes read for these entries belong to the pixels, so the entries are reset
            // rather than left with chance colours.
            std::fill(H.Palette.begin() + H.PaletteEntries, H.Palette.end(), TRGB{});
        }
    }
    // Done after the table may have been shortened, so the map holds just the entries that are
    // colours.
    if (H.BitCount <= 8 && H.PaletteEntries > 0)
        IOParams.InitColorMap(H.PaletteEntries, H.Palette.data());
    IOParams.SetImageCount(1);
    if (H.Compression == BI_RGB || H.Compression == BI_BITFIELDS || H.Compression == BI_ALPHABITFIELDS)
        IOParams.SetBMP_Compression(TIOBMPCompression::ioBMP_UNCOMPRESSED);
    else if (IsDIBRLE(H))
        IOParams.SetBMP_Compression(TIOBMPCompression::ioBMP_RLE);
    switch (H.BitCount) {
    case 16:
        // 16-bit pixels are reported as three samples of 5 bits whatever their masks say.
        IOParams.SetBitsPerSample(5);
        IOParams.SetSamplesPerPixel(3);
        break;
    case 24:
        IOParams.SetBitsPerSample(8);
        IOParams.SetSamplesPerPixel(3);
        break;
    case 32:
        // Four samples are reported for 32 bits even if the fourth byte turns out to hold no
        // useful alpha.
        IOParams.SetBitsPerSample(8);
        IOParams.SetSamplesPerPixel(4);
        break;
    default:
        IOParams.SetBitsPerSample(H.BitCount);
        IOParams.SetSamplesPerPixel(1);
        break;
    }
    // The pixel data.
    if (pixelStart > consumed) {
        if (limit >= 0 && pixelStart > limit)
            return fail(); // beyond the end of the data
        if (!SkipBytes(Stream, pixelStart - consumed))
            return fail();
    } else if (pixelStart < consumed &&
               Stream.Seek(start + pixelStart, TSeekOrigin::soBeginning) != start + pixelStart) {
        // The rows begin among table bytes already read, so this case needs a stream that can go
        // back.
        return fail();
    }
    consumed = pixelStart;
    // A preview ends with IOParams filled and the stream at the first pixel byte. Bitmap and
    // AlphaMask have not been touched.
    if (Preview)
        return;
    // -1 stands for an unknown length. The sign decides below between reading from the stream
    // directly and staging the bytes first.
    const int64_t dataLeft = limit >= 0 ? limit - consumed : -1;

    TRSImageHeader declared;
    declared.Width = H.Width;
    declared.Height = H.Height;
    declared.BitsPerPixel = H.BitCount;
    declared.RowAlignBits = 32;
    const bool rle = IsDIBRLE(H);
    declared.Compression = rle ? TRSCompressionKind::ckRLE : TRSCompressionKind::ckNone;
    declared.OutputBitsPerPixel = PixelFormatToBitsPerPixel(DIBPixelFormat(H, IOParams.NativePixelFormat()));
    // First the limits alone (nothing is read for a header that cannot be).
    if (CheckImageHeader(declared, -1).Result != TRSReadResult::irOK)
        return fail();
    const int64_t rowLen = DIBStoredRowLength(H);

    // Compressed data: read whole (bounded by what the stream holds), then decoded.
    std::vector<uint8_t> rleData;
    TRSStagedBytes staged; // stored rows of a stream that cannot tell its size
    if (rle) {
        // SizeImage is the weakest source: a known block size replaces it, as with 500 - 118 = 382
        // bytes of data. A result that is not positive or exceeds what is left becomes all that is
        // left.
        int64_t dataSize = H.SizeImage;
        if (BlockSize > 0)
            dataSize = BlockSize - consumed;
        if (dataLeft >= 0) {
            if (dataSize <= 0 || dataSize > dataLeft)
                dataSize = dataLeft;
            if (CheckImageHeader(declared, dataSize).Result != TRSReadResult::irOK)
                return fail();
            rleData.resize(static_cast<size_t>(dataSize));
            // The second resize trims the buffer to the bytes that arrived, so after a short read
            // the decoder sees less data and no made-up zeros.
            rleData.resize(static_cast<size_t>(Stream.ReadFully(rleData.data(), dataSize)));
        } else {
            // Without a stated size the data run to the end of the stream; the staged bytes
            // grow only with what arrives.
            if (dataSize <= 0)
                dataSize = std::numeric_limits<int64_t>::max();
            // The result is not tested: without a stated size the request is the largest 64-bit
            // number, and coming short of it is normal. The size that did arrive is checked next.
            staged.Append(Stream, dataSize);
            if (CheckImageHeader(declared, staged.Size()).Result != TRSReadResult::irOK)
                return fail();
            rleData.resize(static_cast<size_t>(staged.Size()));
            staged.Take(rleData.data(), staged.Size());
        }
    } else if (dataLeft >= 0) {
        // Stored rows: every row must be there.
        if (CheckImageHeader(declared, dataLeft).Result != TRSReadResult::irOK)
            return fail();
    } else {
        // The rows are staged whole before the bitmap is allocated, so a product that overflows or
        // a failed Append leaves Bitmap as it was.
        int64_t need = 0;
        if (!CheckedMulSize(rowLen, H.Height, need) || !staged.Append(Stream, need))
            return fail();
    }

    const TRSPixelFormat pf = DIBPixelFormat(H, IOParams.NativePixelFormat());
    // Run-length data may leave most of the image to the background: a fresh (zero-filled)
    // bitmap lets the decoder write only what the commands reach.
    const bool fresh = rle && Bitmap.Location() != TRSLocation::rsTBitmap;
    // Freeing first makes Allocate start anew instead of reusing old pixels. A bitmap located in
    // rsTBitmap is not freed, and the decoder then gets fresh as false and cannot count on zeros.
    if (fresh)
        Bitmap.FreeImage(true);
    if (!Bitmap.Allocate(H.Width, H.Height, pf))
        return fail();
    if (pf == TRSPixelFormat::rs8p) {
        // All 256 entries are set, so no colours of an earlier image stay behind. The number in
        // use follows from the bit count: 16 for 4 bits.
        for (int32_t i = 0; i < 256; ++i)
            Bitmap.SetPalette(i, H.Palette[static_cast<size_t>(i)]);
        Bitmap.SetPaletteUsed(1 << H.BitCount);
    }
    // Percent per row. With 200 rows it is 0.5, so rows 0 and 1 both give 0 and the percentage
    // changes at every second row.
    Progress.per1 = 100.0 / H.Height;
    int32_t lastPercent = -1;
    if (rle) {
        // The decoder gets the real length of the data along with the pointer, since the data may
        // be shorter than the header states. It also takes over the progress reports, and no alpha
        // mask is made on this path.
        DecodeDIBRLE(H, rleData.data(), rleData.size(), Bitmap, &Progress, &lastPercent, fresh);
        Bitmap.Changed();
        return;
    }

    const TRSDIBRowDecoder dec(H, pf);
    const bool wantAlpha = !IgnoreAlpha && dec.HasAlpha();
    if (wantAlpha) {
        // A mask object handed in by the caller is used again with new dimensions.
        if (!AlphaMask)
            AlphaMask = std::make_unique<TRSMask>();
        AlphaMask->AllocateBits(H.Width, H.Height, 8, true);
        // Rows that are not reached, because the user stops or the stream ends, thus stay opaque.
        AlphaMask->Fill(255);
    }
    TAlphaTracker alpha;
    // Rows that need no conversion are read straight into the bitmap.
    const bool direct = Bitmap.RowLen() >= rowLen && ((pf == TRSPixelFormat::rs24RGB && H.BitCount == 24) ||
                                                      (pf == TRSPixelFormat::rs8p && H.BitCount == 8));
    // One stored row with its padding. 24-bit pixels at a width of 3 take 9 bytes but are stored
    // in 12.
    std::vector<uint8_t> row(static_cast<size_t>(rowLen));
    for (int32_t k = 0; k < H.Height; ++k) {
        // A stop by the user leaves the loop, not the function: the mask still has to be settled
        // and the bitmap marked as changed.
        if (!DoProgressIfChanged(Progress, static_cast<int32_t>(Trunc(k * Progress.per1)), lastPercent))
            break;
        // k counts rows as stored, y as shown. In a bottom-up image of 10 rows the first stored
        // row goes to y = 9.
        const int32_t y = H.TopDown ? k : H.Height - 1 - k;
        auto* dest = static_cast<uint8_t*>(Bitmap.GetScanLine(y));
        // A direct read brings the padding along, which is why direct requires a bitmap row of at
        // least rowLen bytes. It also relies on the bitmap holding pixels in the file's own byte
        // order.
        uint8_t* into = direct ? dest : row.data();
        const bool got = dataLeft >= 0 ? Stream.ReadFully(into, rowLen) == rowLen : staged.Take(into, rowLen);
        if (!got) {
            fail(); // the stream ended or failed after the check: keep the rows read
            break;
        }
        if (!direct) {
            uint8_t* a = wantAlpha ? static_cast<uint8_t*>(AlphaMask->GetScanLine(y)) : nullptr;
            dec.Decode(row.data(), dest, a);
            if (a)
                alpha.Row(a, H.Width);
        }
    }
    // The verdict needs all decoded rows, so the mask is filled first and dropped afterwards if it
    // says nothing. Dropping it also clears a mask the caller passed in.
    if (wantAlpha) {
        if (alpha.Useful())
            AlphaMask->SyncFull();
        else
            AlphaMask.reset();
    }
    Bitmap.Changed();
}

// ---------------------------------------------------------------------------
// RLE rows

namespace {

// The pending literal stretch P[L .. S) written in pieces of at most 255 pixels.
void FlushLiterals(const uint8_t* P, int32_t L, int32_t S, bool Four, std::vector<uint8_t>& Out) {
    while (L < S) {
        // The count has to fit one byte.
        const int32_t n = std::min(S - L, 255);
        const uint8_t* p = P + L;
        if (n == 1) {
            // Written as a run of one. After a zero byte the counts 0, 1 and 2 are codes (end of
            // line, end of bitmap, move), so a literal piece needs at least 3 pixels.
            Out.push_back(1);
            Out.push_back(Four ? static_cast<uint8_t>(p[0] << 4) : p[0]);
        } else if (n == 2) {
            if (Four) {
                // A 4-bit run alternates between its two nibbles, so one run of 2 holds two
                // different pixels: indices 3 and 7 become 02 37.
                Out.push_back(2);
                Out.push_back(static_cast<uint8_t>((p[0] << 4) | (p[1] & 0x0F)));
            } else {
                // An 8-bit run repeats a single value, so two different pixels take two runs of
                // one.
                Out.push_back(1);
                Out.push_back(p[0]);
                Out.push_back(1);
                Out.push_back(p[1]);
            }
        } else {
            // Literal form: a zero, the count in pixels, then the data. The 4-bit indices 1 2 3 4
            // 5 give 00 05 12 34 50 and one padding byte.
            Out.push_back(0);
            Out.push_back(static_cast<uint8_t>(n));
            int32_t bytes = 0;
            if (Four) {
                for (int32_t i = 0; i < n; i += 2, ++bytes)
                    Out.push_back(static_cast<uint8_t>((p[i] << 4) | (i + 1 < n ? (p[i + 1] & 0x0F) : 0)));
            } else {
                Out.insert(Out.end(), p, p + n);
                bytes = n;
            }
            // Literal data must fill whole 16-bit words. The padding is not part of the count.
            if (bytes & 1)
                Out.push_back(0);
        }
        L += n;
    }
}

// Splits a row into runs of equal pixels and literal stretches between them. P[L .. S) is the
// stretch still unwritten and S the pixel being looked at. The 8-bit row 5 5 5 7 8 9 becomes 03
// 05, then 00 03 07 08 09 00, then 00 00, and the result is 10. The row is appended to Out, whose
// earlier content stays.
int32_t EncodeRLERow(const uint8_t* P, int32_t Width, bool Four, std::vector<uint8_t>& Out) {
    const size_t before = Out.size();
    int32_t L = 0, S = 0;
    while (S < Width) {
        // At 256 pending pixels the first 255 are written and one stays pending.
        if (S - L > 255) {
            FlushLiterals(P, L, L + 255, Four, Out);
            L += 255;
        }
        // The last pixel has no neighbour to start a run with. This test has to come first, or
        // P[Width] would be read.
        if (S == Width - 1 || P[S] != P[S + 1]) {
            ++S;
            continue;
        }
        // The pending literals lie before the run and must be written before it.
        FlushLiterals(P, L, S, Four, Out);
        int32_t e = S + 1;
        // Runs stop at 255 to fit the count byte. 300 equal pixels give runs of 255 and 45.
        while (e < Width && e - S < 255 && P[e] == P[S])
            ++e;
        Out.push_back(static_cast<uint8_t>(e - S));
        // With 4 bits both nibbles carry the same index, since a run alternates between them.
        Out.push_back(Four ? static_cast<uint8_t>((P[S] << 4) | (P[S] & 0x0F)) : P[S]);
        L = S = e;
    }
    FlushLiterals(P, L, S, Four, Out);
    // End-of-line mark. It is counted in the result, so a row of width 0 still yields 2 bytes.
    Out.push_back(0);
    Out.push_back(0);
    return static_cast<int32_t>(Out.size() - before);
}

} // namespace

int32_t EncodeBMPRLE8Row(const uint8_t* Indices, int32_t Width, std::vector<uint8_t>& Out) {
    return EncodeRLERow(Indices, Width, false, Out);
}

// Takes one index per byte, each below 16; the packing into nibbles happens in the encoder. Runs
// are found by comparing whole bytes.
int32_t EncodeBMPRLE4Row(const uint8_t* Indices, int32_t Width, std::vector<uint8_t>& Out) {
    return EncodeRLERow(Indices, Width, true, Out);
}

// ---------------------------------------------------------------------------
// Writing

namespace {

// Writes through SafeStreamWrite in blocks of about 1 MiB.
class TBlockWriter {
  public:
    // Failed is the caller's own flag, held by reference, so both sides see a failed write at
    // once. The spare room beyond kBlock lets a row of ordinary length be added to a nearly full
    // block without moving the buffer.
    TBlockWriter(TStream& S, bool& Failed) : fS(S), fFailed(Failed) { fBuf.reserve(kBlock + 65536); }
    // Does not write what is still buffered: Flush has to be called after the last row.
    ~TBlockWriter() = default;
    // Lets the row encoders append without a copy in between. MaybeFlush has to follow, as the
    // size test of Put is bypassed.
    std::vector<uint8_t>& Buffer() { return fBuf; }
    void Put(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        fBuf.insert(fBuf.end(), b, b + n);
        if (fBuf.size() >= kBlock)
            Flush();
    }
    void MaybeFlush() {
        if (fBuf.size() >= kBlock)
            Flush();
    }
    void Flush() {
        size_t at = 0;
        while (at < fBuf.size() && !fFailed) {
            // SafeStreamWrite takes a 32-bit count, so very long contents go out in pieces of at
            // most 1 GiB.
            const auto n = static_cast<int32_t>(std::min<size_t>(fBuf.size() - at, 1 << 30));
            SafeStreamWrite(fS, fFailed, fBuf.data() + at, n);
            at += static_cast<size_t>(n);
        }
        // The buffer is emptied after a failure too, so it does not keep growing until the caller
        // notices.
        fBuf.clear();
    }

  private:
    static constexpr size_t kBlock = size_t{1} << 20;
    TStream& fS;
    bool& fFailed;
    std::vector<uint8_t> fBuf;
};

// One image row as 24-bit colour, merged over white with the alpha row when asked (the picture
// then fits OverWhiteRowsFit: its rows are merged one at a time, as FlattenedOntoWhite merges).
class TRowSource {
  public:
    TRowSource(TRSBitmap& B, bool MergeAlpha)
        : fB(B), fRows(PixelRows(B.PixelFormat())), fCtx(TRSRowContext::Of(B)),
          fBuf(static_cast<size_t>(B.Width())) {
        // The merging helper is built just when asked for; without it Row gives the plain colours
        // and ignores the alpha.
        if (MergeAlpha)
            fOverWhite.emplace(B);
    }
    // The pointer leads either to a row owned by the bitmap or the merging helper, or to fBuf,
    // which the next call overwrites. Use one row before asking for another.
    const TRGB* Row(int32_t y) {
        const auto* s = static_cast<const uint8_t*>(fOverWhite ? fOverWhite->Row(y) : fB.GetScanLine(y));
        // Such rows already have the layout of TRGB and are handed out without conversion.
        if (fB.PixelFormat() == TRSPixelFormat::rs24RGB)
            return reinterpret_cast<const TRGB*>(s);
        fRows.ToPivot(s, reinterpret_cast<uint8_t*>(fBuf.data()), fB.Width(), y, fCtx);
        return fBuf.data();
    }

  private:
    TRSBitmap& fB;
    const TRSPixelRows& fRows;
    TRSRowContext fCtx;
    std::optional<TRSOverWhiteRows> fOverWhite;
    std::vector<TRGB> fBuf;
};

// A temporary rs24RGB copy of the image (merged over white when asked).
bool MakeRGBCopy(TRSBitmap& Src, bool MergeAlpha, TRSBitmap& Out) {
    Out.SetMinFileSize(Src.MinFileSize());
    if (!Out.Allocate(Src.Width(), Src.Height(), TRSPixelFormat::rs24RGB))
        return false;
    TRowSource rows(Src, MergeAlpha);
    // Goes through TRowSource, so conversion and merging follow the same path as rows written
    // directly. Three bytes per pixel are copied, without the row padding.
    for (int32_t y = 0; y < Src.Height(); ++y)
        std::memcpy(Out.GetScanLine(y), rows.Row(y), static_cast<size_t>(Src.Width()) * 3);
    return true;
}

} // namespace

// The picture is written from the current position of Stream, which must be able to seek back
// there for the final headers. All choices that can fail for lack of memory in the palette step
// are made before the first byte goes out.
void WriteBMPStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, bool SaveAlpha,
                    TProgressRec& Progress) {
    bool failed = false;
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    if (Bitmap.IsEmpty() || w <= 0 || h <= 0)
        return SetAbort(Progress);
    const TIOBMPVersion version = IOParams.BMP_Version();
    const bool core = version == TIOBMPVersion::ioBMP_BMOS2V1;
    if (core && (w > 65535 || h > 65535))
        return SetAbort(Progress); // beyond the 16-bit fields of the core header
    const bool hasAlpha = Bitmap.HasAlphaChannel();
    // The core header has no 32-bit pixels: the alpha is merged there too.
    const bool keepAlpha = SaveAlpha && hasAlpha && !core;
    // Alpha is either kept or merged, not both. Without an alpha channel both flags are false.
    const bool mergeAlpha = hasAlpha && !keepAlpha;
    int32_t bits;
    // The order of the tests matters: 1 or 4 bits per sample wins over the sample count, then a
    // single sample means 8 bits, and the rest is decided by whether alpha is kept.
    if (IOParams.BitsPerSample() == 1 || IOParams.BitsPerSample() == 4)
        bits = IOParams.BitsPerSample();
    else if (IOParams.SamplesPerPixel() == 1)
        bits = 8;
    else if (keepAlpha)
        bits = 32;
    else
        bits = 24;
    // Transparency that is to be kept needs the 32-bit pixels: a palette cannot hold it.
    if (keepAlpha && bits <= 8 && codec_detail::AlphaRowsOf(Bitmap))
        bits = 32;
    // Transparency not kept: the picture goes over white, as in every format without it. The
    // 24-bit rows are merged one at a time as they are written; a palette or one bit is chosen
    // from the whole merged picture.
    if (mergeAlpha && (bits != 24 || !OverWhiteRowsFit(Bitmap))) {
        // flat owns the merged picture and lives until the nested call has returned. Getting
        // Bitmap itself back means that no separate picture was made, and the work goes on here.
        std::unique_ptr<TRSBitmap> flat;
        TRSBitmap* opaque = FlattenedOntoWhite(Bitmap, flat);
        if (!opaque)
            return SetAbort(Progress);
        if (opaque != &Bitmap)
            return WriteBMPStream(Stream, *opaque, IOParams, false, Progress);
    }
    // The core header has no field for compression, so a request for run lengths gives plain rows
    // there, as it does for 1, 24 and 32 bits.
    const bool rle =
        !core && IOParams.BMP_Compression() == TIOBMPCompression::ioBMP_RLE && (bits == 4 || bits == 8);
    const TRSPixelFormat pf = Bitmap.PixelFormat();

    // The colour table and the source of indices.
    std::vector<TRGB> palette;
    TRSBitmap temp; // a converted copy when one is needed
    // The bitmap the rows are taken from: Bitmap itself, or temp once a converted copy exists.
    // temp is declared out here because the row loop still reads it.
    TRSBitmap* src = &Bitmap;
    std::unique_ptr<TRSQuantizer> quantizer;
    // ChoosePalette fills the means of mapping colours to indices, and MapOpaqueRow is given both
    // this and the quantizer for each row.
    std::optional<codec_detail::TExactPalette> exact;
    bool indicesDirect = false; // rs8p / rs8g rows are the indices
    bool twoColour = false;     // 1 bit from a two-colour image: set bit = lighter colour
    TRGB lighter{};
    // Running out of memory here ends in an abort with nothing written to the stream yet.
    try {
        if (bits == 4 || bits == 8) {
            const int32_t n = 1 << bits;
            palette.assign(static_cast<size_t>(n), TRGB{});
            // The grey values serve as indices when entry i of the palette is the grey i.
            if (!mergeAlpha && pf == TRSPixelFormat::rs8g && bits == 8) {
                for (int32_t i = 0; i < 256; ++i)
                    palette[static_cast<size_t>(i)] =
                        TRGB{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)};
                indicesDirect = true;
            } else if (!mergeAlpha && pf == TRSPixelFormat::rs8p) {
                // Indices that fit the bit count are kept with the bitmap's palette.
                bool fits = true;
                // With 8 bits the loop does not run, as a byte cannot exceed 255. With 4 bits one
                // index of 16 or more sends the picture to the colour reduction below.
                for (int32_t y = 0; y < h && fits && bits == 4; ++y) {
                    const auto* s = static_cast<const uint8_t*>(Bitmap.GetScanLine(y));
                    for (int32_t x = 0; x < w; ++x)
                        if (s[x] >= n) {
                            fits = false;
                            break;
                        }
                }
                if (fits) {
                    for (int32_t i = 0; i < n; ++i)
                        palette[static_cast<size_t>(i)] = Bitmap.GetPalette(i);
                    indicesDirect = true;
                }
            }
            if (!indicesDirect) {
                // The palette is chosen from colours, not from old indices, and the copy is
                // already merged over white if that was asked.
                if (!MakeRGBCopy(Bitmap, mergeAlpha, temp))
                    return SetAbort(Progress);
                src = &temp;
                // An image of at most n colours keeps exactly its colours.
                codec_detail::ChoosePalette(*src, IOParams, n, palette, exact, quantizer);
            }
        } else if (bits == 1) {
            // The palette for rs1g rows as they stand, and the fallback for pictures that do not
            // have exactly two colours.
            palette = {TRGB{0, 0, 0}, TRGB{255, 255, 255}};
            if (pf != TRSPixelFormat::rs1g || mergeAlpha) {
                // Exactly two colours: those two, the darker first. Otherwise black and white.
                TRowSource rows(Bitmap, mergeAlpha);
                std::array<TRGB, 2> found{};
                int32_t count = 0;
                for (int32_t y = 0; y < h && count <= 2; ++y) {
                    const TRGB* r = rows.Row(y);
                    for (int32_t x = 0; x < w && count <= 2; ++x) {
                        // Only a colour not seen before gets past these two tests. Red, red, blue
                        // leaves count at 2; a third colour makes it 3, is not stored and ends
                        // both loops.
                        if (count > 0 && r[x] == found[0])
                            continue;
                        if (count > 1 && r[x] == found[1])
                            continue;
                        if (count < 2)
                            found[static_cast<size_t>(count)] = r[x];
                        ++count;
                    }
                }
                // A picture of a single colour has count 1 and takes the black and white path as
                // well.
                if (count == 2) {
                    const TRSGreyWeights gw = TRSGreyWeights::FromSettings();
                    auto grey = [&](TRGB c) { return c.r * gw.r + c.g * gw.g + c.b * gw.b; };
                    // Puts the darker colour at index 0, judged by the grey weights of the
                    // settings. Colours of equal grey stay in the order they were found.
                    if (grey(found[1]) < grey(found[0]))
                        std::swap(found[0], found[1]);
                    palette = {found[0], found[1]};
                    lighter = found[1];
                    twoColour = true;
                } else {
                    if (mergeAlpha) {
                        if (!MakeRGBCopy(Bitmap, true, temp))
                            return SetAbort(Progress);
                    } else {
                        temp.SetMinFileSize(Bitmap.MinFileSize());
                        temp.AssignImage(&Bitmap);
                        if (temp.IsEmpty())
                            return SetAbort(Progress);
                    }
                    // The reduction to black and white is left to the bitmap's own conversion. The
                    // row loop then copies the finished bits from temp.
                    temp.SetPixelFormat(TRSPixelFormat::rs1g);
                    src = &temp;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return SetAbort(Progress);
    }

    // Headers: the file header and the info header are completed at the end.
    const int64_t start = Stream.Position();
    // Two versions get headers of their own. Every other one, v4 and v5 included, is written with
    // the plain info header.
    const uint32_t hs =
        core ? DIBCoreHeaderSize
             : (version == TIOBMPVersion::ioBMP_BMOS2V2 ? DIBOS2V2HeaderSize : DIBInfoHeaderSize);
    const uint32_t compression = rle ? (bits == 4 ? BI_RLE4 : BI_RLE8) : BI_RGB;
    const uint32_t entries = bits <= 8 ? (1u << bits) : 0;
    // Rows are padded to 32 bits: 5 pixels of 24 bits take 15 bytes and are stored in 16.
    const int64_t rowLen = CalcRowLength(w, bits, 32);
    const uint32_t tableBytes = entries * (core ? 3 : 4);
    // For 256 colours this is 14 + 40 + 1024 = 1078 with the info header, and 14 + 12 + 768 = 794
    // with the core header.
    const int64_t pixelStart = kFileHeaderSize + hs + tableBytes;
    // Called twice, with zeros before the rows and with the real numbers after them. Both results
    // have the same length, so the second exactly covers the first.
    auto headers = [&](int64_t fileSize, uint32_t sizeImage, uint16_t bitCount) {
        std::vector<uint8_t> v;
        Put16(v, kBM);
        // The field has 32 bits; a larger file states the greatest value instead of a wrapped one.
        Put32(v, static_cast<uint32_t>(std::min<int64_t>(fileSize, 0xFFFFFFFF)));
        Put32(v, 0);
        Put32(v, fileSize ? static_cast<uint32_t>(pixelStart) : 0);
        Put32(v, hs);
        if (core) {
            Put16(v, static_cast<uint32_t>(w));
            Put16(v, static_cast<uint32_t>(h));
            Put16(v, 1);
            Put16(v, bitCount);
        } else {
            Put32(v, static_cast<uint32_t>(w));
            // A positive height means that the bottom row comes first, as the row loop writes
            // them.
            Put32(v, static_cast<uint32_t>(h));
            Put16(v, 1);
            Put16(v, bitCount);
            Put32(v, compression);
            Put32(v, sizeImage);
            Put32(v, static_cast<uint32_t>(DpiToPpm(IOParams.DpiX())));
            Put32(v, static_cast<uint32_t>(DpiToPpm(IOParams.DpiY())));
            Put32(v, entries);
            Put32(v, 0); // all colours are important
            // Fills the longer OS/2 v2 header with zeros up to its stated size. With the info
            // header nothing is added.
            v.resize(kFileHeaderSize + hs, 0);
        }
        return v;
    };
    TBlockWriter out(Stream, failed);
    {
        const std::vector<uint8_t> first = headers(0, 0, 0);
        out.Put(first.data(), first.size());
    }
    for (const TRGB& c : palette) {
        // Table entries are blue, green, red, and a zero byte that the core format leaves out. For
        // 24 and 32 bits the palette is empty and no table is written.
        const uint8_t e[4] = {c.b, c.g, c.r, 0};
        out.Put(e, core ? 3 : 4);
    }

    // Pixel rows, bottom row first.
    Progress.per1 = 100.0 / h;
    int32_t lastPercent = -1;
    std::vector<uint8_t> idx(static_cast<size_t>(w));
    // Zeroed once, so the padding at the end of each row stays 0: whole-byte rows do not touch it,
    // and the bit-packed ones clear the buffer anew.
    std::vector<uint8_t> packed(static_cast<size_t>(rowLen), 0);
    // temp has been merged already; merging is asked for just when the rows still come from
    // Bitmap.
    TRowSource rgbRows(*src, mergeAlpha && src == &Bitmap);
    TRSBitmap* alphaChannel = keepAlpha ? Bitmap.AlphaChannel() : nullptr;
    bool stopped = false;
    for (int32_t i = 0; i < h && !failed; ++i) {
        if (!DoProgressIfChanged(Progress, static_cast<int32_t>(Trunc(i * Progress.per1)), lastPercent)) {
            stopped = true;
            break;
        }
        const int32_t y = h - 1 - i;
        if (bits == 4 || bits == 8) {
            if (indicesDirect)
                std::memcpy(idx.data(), src->GetScanLine(y), static_cast<size_t>(w));
            else
                codec_detail::MapOpaqueRow(exact, quantizer.get(),
                                           static_cast<const TRGB*>(src->GetScanLine(y)), w, idx.data());
            // Run-length rows vary in size and skip the packed buffer: they carry their own end
            // mark instead of row padding.
            if (rle) {
                if (bits == 8)
                    EncodeBMPRLE8Row(idx.data(), w, out.Buffer());
                else
                    EncodeBMPRLE4Row(idx.data(), w, out.Buffer());
                out.MaybeFlush();
                continue;
            }
            if (bits == 8) {
                std::memcpy(packed.data(), idx.data(), static_cast<size_t>(w));
            } else {
                // Pixels are put in with OR, so the bits of the previous row must be gone.
                std::fill(packed.begin(), packed.end(), 0);
                // The left pixel of a pair goes in the high nibble: 3 7 1 gives 37 10.
                for (int32_t x = 0; x < w; ++x)
                    packed[static_cast<size_t>(x / 2)] |= static_cast<uint8_t>(
                        (x & 1) ? (idx[static_cast<size_t>(x)] & 0x0F) : (idx[static_cast<size_t>(x)] << 4));
            }
        } else if (bits == 1) {
            std::fill(packed.begin(), packed.end(), 0);
            if (twoColour) {
                const TRGB* r = rgbRows.Row(y);
                // The leftmost pixel is the highest bit. Pixel 10 sets 0x20 in byte 1.
                for (int32_t x = 0; x < w; ++x)
                    if (r[x] == lighter)
                        packed[static_cast<size_t>(x >> 3)] |= static_cast<uint8_t>(0x80u >> (x & 7));
            } else {
                std::memcpy(packed.data(), src->GetScanLine(y), static_cast<size_t>((w + 7) / 8));
                // Clears the bits past the last pixel. At a width of 10, 0xFF00 >> 2 ends in 0xC0,
                // which keeps the two pixels of the second byte.
                if (w & 7)
                    packed[static_cast<size_t>((w + 7) / 8 - 1)] &= static_cast<uint8_t>(0xFF00u >> (w & 7));
            }
        } else if (bits == 24) {
            std::memcpy(packed.data(), rgbRows.Row(y), static_cast<size_t>(w) * 3);
        } else {
            // 32 bits are chosen when alpha is kept, so these are the unmerged colours, with the
            // alpha beside them.
            const TRGB* r = rgbRows.Row(y);
            const auto* a =
                alphaChannel ? static_cast<const uint8_t*>(alphaChannel->GetScanLine(y)) : nullptr;
            for (int32_t x = 0; x < w; ++x) {
                uint8_t* p = packed.data() + 4 * static_cast<size_t>(x);
                p[0] = r[x].b;
                p[1] = r[x].g;
                p[2] = r[x].r;
                // Opaque when there is no alpha row to take the value from.
                p[3] = a ? a[x] : 255;
            }
        }
        out.Put(packed.data(), packed.size());
    }
    // End-of-bitmap code, after the end-of-line mark of the last row. A stopped or failed picture
    // does not get it.
    if (rle && !stopped && !failed) {
        const uint8_t eob[2] = {0, 1};
        out.Put(eob, 2);
    }
    // Must come before Stream.Position() is asked, or the buffered bytes would be missing from the
    // sizes.
    out.Flush();
    // After a stop the provisional headers stay in the stream, with their sizes, pixel offset and
    // bit count at 0.
    if (failed || stopped || Aborted(Progress)) {
        if (failed)
            SetAbort(Progress);
        return;
    }
    // Complete the headers.
    const int64_t end = Stream.Position();
    // The image size is what follows the table: all rows, plus the end code of run-length data.
    const std::vector<uint8_t> final =
        headers(end - start, static_cast<uint32_t>(std::min<int64_t>(end - start - pixelStart, 0xFFFFFFFF)),
                static_cast<uint16_t>(bits));
    if (Stream.Seek(start, TSeekOrigin::soBeginning) != start) {
        SetAbort(Progress);
        return;
    }
    SafeStreamWrite(Stream, failed, final.data(), static_cast<int32_t>(final.size()));
    // Leaves the stream after the picture, so that whatever is written next does not overwrite it.
    Stream.Seek(end, TSeekOrigin::soBeginning);
    if (failed)
        SetAbort(Progress);
}

// ---------------------------------------------------------------------------
// Registration

namespace {

// The version of the header, as the type text names it.
std::string BMPInfoDetail(const TIOParams& P) {
    // InfoDetailName picks from this list by the version, so the order of the names is tied to the
    // values of TIOBMPVersion.
    static constexpr const char* kNames[] = {"v1", "v3", "OS/2 v1", "OS/2 v2", "v4", "v5"};
    return InfoDetailName(kNames, P.BMP_Version());
}

} // namespace

void RegisterBMPCodec() {
    TRSIOCodec codec;
    codec.Read = [](TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                    bool Preview, TRSCodecReadArgs& Args) {
        // BlockSize 0 means that no length is imposed from outside, and a file header is expected
        // unless IOParams marks the data as a resource.
        ReadBMPStream(Stream, Bitmap, 0, IOParams, Progress, Preview, false, Args.AlphaMask,
                      Args.IgnoreAlpha);
    };
    codec.Write = [](TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                     TRSCodecWriteArgs&) {
        // Whether transparency is kept or merged over white comes from the parameters, not from
        // the picture.
        WriteBMPStream(Stream, Bitmap, IOParams, IOParams.BMP_HandleTransparency(), Progress);
    };
    RegisterFormatRecord(
        TRSFormatDescriptor{.FileType = ft::BMP,
                            .FullName = "Windows Bitmap",
                            .Extensions = "BMP;DIB;RLE",
                            .DialogPage = TPreviewParams{TPreviewParamsItem::ppBMP},
                            .CanRead = true,
                            .CanWrite = true,
                            .SaveRoute = TRSSaveRoute::rssrCodec,
                            .AdaptCode = ft::BMP,
                            .LoadRoute = TRSLoadRoute::rslrCodec,
                            .NamePatterns = "*.BMP;*.DIB;*.RLE",
                            .InfoDetail = BMPInfoDetail,
                            .Place = 50,
                            .Detect = {{230, IsBitmapFileHeaderStream}, {250, IsBMHeadStream}},
                            .Codec = std::move(codec)});
}

// Takes the record out by the same type key it was registered under.
void UnregisterBMPCodec() {
    UnregisterFormatRecord(ft::BMP);
}

} // namespace rs
