/*
 * Converts between a WBMP byte stream and a one-bit bitmap, and plugs both directions into the
 * format registry. Reading takes four integers through ReadWBMPInt, fills the parameters, stops
 * there for a preview, and otherwise checks the size before allocating and reading row by row.
 * Writing flattens the picture, converts it to one bit if needed, limits the size, then emits
 * header and rows. Failures travel through the Aborting flag of the progress record, which may be
 * null.
 */
#include "rswbmp.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "rastrumio.h"
#include "rsalphaflatten.h"
#include "rsimagecheck.h"
#include "rsioparams.h"
#include "rsrasterio_p.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// The longest side the writer gives an image.
constexpr int32_t kWBMPMaxSide = 255;

using codec_detail::TCodecInput;
using codec_detail::WriteAll;

// The variable-length form of V: 7 bits a byte, the most significant group first.
size_t PutMultiByte(uint8_t* Out, uint32_t V) {
    // Five groups of 7 bits cover any 32-bit value. They come out lowest first and are stored
    // reversed: 255 gives 127 and 1, written as 0x81 0x7F. The do-while makes 0 take one byte.
    uint8_t groups[5];
    size_t n = 0;
    do {
        groups[n++] = static_cast<uint8_t>(V & 0x7F);
        V >>= 7;
    } while (V != 0);
    for (size_t i = 0; i < n; ++i)
        Out[i] = static_cast<uint8_t>(groups[n - 1 - i] | (i + 1 < n ? 0x80 : 0));
    return n;
}

void ReadWBMP(TCodecInput& In, TRSBitmap& Bitmap, TIOParams& P, TProgressRec& Progress, bool Preview) {
    auto fail = [&Progress] {
        if (Progress.Aborting)
            *Progress.Aborting = true;
    };
    // A failed read returns -1, so the test against 0 rejects it together with unsupported values.
    const int32_t type = ReadWBMPInt(In);
    if (type != 0)
        return fail();
    const int32_t fixed = ReadWBMPInt(In);
    if (fixed != 0)
        return fail();
    const int32_t w = ReadWBMPInt(In);
    if (w <= 0)
        return fail();
    const int32_t h = ReadWBMPInt(In);
    if (h <= 0)
        return fail();

    // The parameters are filled before the size check, so a preview returns without it and a file
    // refused further down has already changed them.
    P.SetBitsPerSample(1);
    P.SetSamplesPerPixel(1);
    P.SetWidth(w);
    P.SetHeight(h);
    P.SetOriginalWidth(w);
    P.SetOriginalHeight(h);
    P.SetDpiX(GetGlobalSettings()->DefaultDPIX());
    P.SetDpiY(GetGlobalSettings()->DefaultDPIY());
    P.SetImageCount(1);
    P.FreeColorMap();
    if (Preview)
        return;

    TRSImageHeader declared;
    declared.Width = w;
    declared.Height = h;
    declared.BitsPerPixel = 1;
    TRSImageCheck check = CheckImageHeader(declared, In.BytesLeft());
    if (check.Result == TRSReadResult::irFailed)
        return fail();
    // A negative BytesLeft means the length is not known yet; the input is staged up to the
    // expected data size and the header checked again with the new count.
    if (In.BytesLeft() < 0) {
        In.StageRest(check.DataBytes);
        check = CheckImageHeader(declared, In.BytesLeft());
    }
    if (!codec_detail::MayAllocateStored(check, In.BytesLeft()))
        return fail();
    // Header and size refusals all lie above this point, which is why the old picture survives
    // them.
    Bitmap.FreeImage(true);
    if (!Bitmap.Allocate(w, h, TRSPixelFormat::rs1g))
        return fail();

    const int64_t stored = (int64_t{w} + 7) / 8;
    const double step = 100.0 / h;
    bool truncated = false;
    for (int32_t y = 0; y < h && !truncated; ++y) {
        auto* row = static_cast<uint8_t*>(Bitmap.GetScanLine(y));
        const int64_t got = In.ReadBytes(row, stored);
        // A short row keeps the bytes that arrived and has its remainder zeroed; the loop then
        // ends.
        if (got < stored) {
            truncated = true;
            std::memset(row + got, 0, static_cast<size_t>(stored - got));
        }
        // Clears the padding bits. For w = 10, 0xFF00 >> 2 ends in 0xC0, keeping two pixels. With
        // w a multiple of 8 the mask would be 0 and wipe eight real pixels, hence the condition.
        if (w & 7)
            row[stored - 1] &= static_cast<uint8_t>(0xFF00u >> (w & 7));
        if (!DoProgress(Progress, static_cast<int32_t>((y + 1) * step)))
            return;
    }
    if (truncated)
        fail();
}

} // namespace

// Four groups give at most 28 bits, so the result never turns negative and -1 stays free as the
// error value. 0x81 0x7F reads as 1, then 1 * 128 + 127 = 255.
int32_t ReadWBMPInt(TStream& Stream) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t b = 0;
        if (Stream.Read(&b, 1) != 1)
            return -1;
        v = v << 7 | (b & 0x7Fu);
        if ((b & 0x80) == 0)
            return static_cast<int32_t>(v);
    }
    return -1; // longer than four bytes
}

void ReadWBMPStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                    bool Preview) {
    TCodecInput in(Stream);
    ReadWBMP(in, Bitmap, IOParams, Progress, Preview);
}

void WriteWBMPStream(TStream& Stream, TRSBitmap& Picture, TProgressRec& Progress) {
    // The local flag stands in when the caller supplied none, so the row loop can stop on a failed
    // write either way.
    bool dummy = false;
    bool& failed = Progress.Aborting ? *Progress.Aborting : dummy;
    // WBMP has no transparency: the picture goes over white.
    std::unique_ptr<TRSBitmap> flat;
    TRSBitmap* opaque = OpaquePictureToWrite(Picture, flat, Progress);
    if (!opaque)
        return;
    TRSBitmap& Bitmap = *opaque;
    // Declared at function level because src may point into it until the last row is written.
    std::unique_ptr<TRSBitmap> copy;
    TRSBitmap* src = &Bitmap;
    if (Bitmap.PixelFormat() != TRSPixelFormat::rs1g) {
        copy = std::make_unique<TRSBitmap>();
        copy->SetMinFileSize(Bitmap.MinFileSize());
        copy->AssignEx(&Bitmap, false);
        copy->SetPixelFormat(TRSPixelFormat::rs1g);
        src = copy.get();
    }
    // At most 255 x 255: the longer side becomes 255 and the other keeps the proportion
    // (rounded down, at least 1 pixel so the file stays readable); the top-left part of that
    // size is written, the caller's picture is never changed.
    int32_t w = src->Width(), h = src->Height();
    if (w > kWBMPMaxSide || h > kWBMPMaxSide) {
        if (w >= h) {
            // The 64-bit product cannot overflow, and the shorter side must be computed before the
            // longer one is overwritten. 1000 x 300 becomes 255 x 76; 1000 x 2 would give height 0
            // and is raised to 1.
            h = std::max<int32_t>(1, static_cast<int32_t>(int64_t{h} * kWBMPMaxSide / w));
            w = kWBMPMaxSide;
        } else {
            w = std::max<int32_t>(1, static_cast<int32_t>(int64_t{w} * kWBMPMaxSide / h));
            h = kWBMPMaxSide;
        }
    }
    // The two leading zeros are the type and fixed header that ReadWBMP insists on; each size has
    // room for the longest form PutMultiByte can produce.
    uint8_t header[2 + 5 + 5] = {0, 0};
    size_t n = 2;
    n += PutMultiByte(header + n, static_cast<uint32_t>(w));
    n += PutMultiByte(header + n, static_cast<uint32_t>(h));
    WriteAll(Stream, failed, header, static_cast<int64_t>(n));

    const int64_t stored = (int64_t{w} + 7) / 8;
    std::vector<uint8_t> row(static_cast<size_t>(stored));
    const double step = 100.0 / h;
    for (int32_t y = 0; y < h && !failed; ++y) {
        // The row is masked in a buffer, leaving the source pixels alone; its length follows the
        // reduced width, which drops everything to the right.
        std::memcpy(row.data(), src->GetScanLine(y), row.size());
        if (w & 7)
            row.back() &= static_cast<uint8_t>(0xFF00u >> (w & 7)); // no stray bits after the last pixel
        WriteAll(Stream, failed, row.data(), stored);
        if (!DoProgress(Progress, static_cast<int32_t>((y + 1) * step)))
            break;
    }
}

void RegisterWBMPCodec() {
    TRSIOCodec codec;
    codec.Read = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Pr, bool Preview,
                    TRSCodecReadArgs&) { ReadWBMPStream(S, B, P, Pr, Preview); };
    codec.Write = [](TStream& S, TRSBitmap& B, TIOParams&, TProgressRec& Pr, TRSCodecWriteArgs&) {
        WriteWBMPStream(S, B, Pr);
    };
    RegisterFormatRecord(TRSFormatDescriptor{.FileType = ft::WBMP,
                                             .FullName = "Wireless Bitmap",
                                             .Extensions = "WBMP",
                                             .CanRead = true,
                                             .CanWrite = true,
                                             .SaveRoute = TRSSaveRoute::rssrCodec,
                                             .FileConvert = TRSSaveConvert::scTo24,
                                             .StreamConvert = TRSSaveConvert::scTo24,
                                             .AdaptCode = ft::WBMP,
                                             .LoadRoute = TRSLoadRoute::rslrCodec,
                                             .NamePatterns = "*.WBMP",
                                             .Place = 150,
                                             .Codec = std::move(codec)});
}

// Uses the same file type key as the registration.
void UnregisterWBMPCodec() {
    UnregisterFormatRecord(ft::WBMP);
}

} // namespace rs
