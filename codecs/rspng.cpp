#include "rspng.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "codepage.h"
#include "graphics.h"
#include "rastrumio.h"
#include "rsexactpalette_p.h"
#include "rsimagecheck.h"
#include "rsioparams.h"
#include "rsmask.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsplugins.h"
#include "rspng_p.h"
#include "rsquantizer.h"
#include "rsrasterio_p.h"
#include "rsrowengine.h"
#include "rsrowsink.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "rsutils_mem.h"
#include "rsxbitmaps.h"
#include "stringlist.h"

// libpng leaves its frames through longjmp: every function below that calls setjmp keeps
// only trivially destructible locals, and the C++ objects of a read or write live in a job
// record owned by the caller. No C++ exception crosses a libpng frame: the callbacks catch
// what the streams raise and return through the library's own error path.

namespace rs {

namespace {

using codec_detail::TCodecInput;
using codec_detail::TExactAlpha;
using codec_detail::TExactPalette;
using enum TRSPixelFormat;

// The engine in use must be ours; the others need libraries this build does not have.
void RequireNativeEngine() {
    if (ActivePNGEngine() == TRSImagingEngine::rsenNative)
        return;
    throw ERSPNGException(SRequiredLibraryFile(GetGlobalSettings()->RastrumVersion().RSLibVersionStr));
}

// ---------------------------------------------------------------------------
// Reading

enum class TPngSeverity : uint8_t { pngesError, pngesWarning };

// The library's error user pointer.
struct TRSPNGErrorInfo {
    bool* Aborting = nullptr;
    TPngSeverity Severity = TPngSeverity::pngesError;
};

void ReadErrorFn(png_structp Png, png_const_charp Message) {
    auto* info = static_cast<TRSPNGErrorInfo*>(png_get_error_ptr(Png));
    if (std::strcmp(Message, "Extra compressed data") == 0) {
        info->Severity = TPngSeverity::pngesWarning;
    } else {
        info->Severity = TPngSeverity::pngesError;
        *info->Aborting = true;
        SetReadFailureReason(Message);
    }
    png_longjmp(Png, 1);
}

void WarningFn(png_structp, png_const_charp) {}

// Running out of data ends the library call without touching the severity: before the
// last row it is an error, while the chunks after the image are read it is not.
void ReadDataFn(png_structp Png, png_bytep Data, size_t Length) {
    auto* in = static_cast<TCodecInput*>(png_get_io_ptr(Png));
    int64_t got = -1;
    try {
        got = in->ReadBytes(Data, static_cast<int64_t>(Length));
    } catch (...) {
        got = -1;
    }
    if (got != static_cast<int64_t>(Length))
        png_longjmp(Png, 1);
}

// Everything a read holds; the setjmp functions reach it through a pointer.
struct TPngReadJob {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    TRSPNGErrorInfo Error;
    TCodecInput* In = nullptr;
    TRSBitmap* Bitmap = nullptr;
    TProgressRec* Progress = nullptr;

    png_uint_32 Width = 0, Height = 0;
    int Depth = 0, ColorType = 0, Interlace = 0;
    bool Native = false;
    int Passes = 1;
    int Channels = 0;
    size_t RowBytes = 0;
    // Four channels: one row of B, G, R, A (not interlaced).
    std::vector<uint8_t> Buffer;
    // Interlaced: the whole image as the library's rows (B, G, R, A with four channels), in
    // a zero block whose pages are committed only as passes write them, and which rows a
    // pass reached: data that end early cost only the rows they hold.
    uint8_t* Whole = nullptr;
    std::vector<uint8_t> Touched;
    TRSBitmap* Alpha = nullptr;
    int32_t RowsDone = 0;
    double Step = 0.0;
    bool Stopped = false; // the progress event asked to stop
    // Rows for a writer (rsrowsink.h): R, G, B, a batch of them at a time in Buffer.
    TRSRowSink* Sink = nullptr;
    bool SinkFailed = false;
    // The largest block the library may allocate: 64 MiB (far more than a row or a chunk of
    // any real image needs) plus the bytes the stream holds.
    png_alloc_size_t AllocLimit = png_alloc_size_t{64} << 20;

    ~TPngReadJob() {
        if (Png)
            png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr);
        if (Whole) {
            void* w = Whole;
            FreeGlobalMemory(w);
        }
    }
};

// The library's allocations. A chunk whose length it finds too large is only a warning to
// it, and it then allocates the whole length: a few lying bytes would cost gigabytes. No
// single block may exceed the job's limit (the library takes a refusal as a clean error).
png_voidp LimitedMalloc(png_structp Png, png_alloc_size_t Size) {
    const auto* limit = static_cast<const png_alloc_size_t*>(png_get_mem_ptr(Png));
    if (limit && Size > *limit)
        return nullptr;
    return std::malloc(Size);
}

void LimitedFree(png_structp, png_voidp Ptr) {
    std::free(Ptr);
}

bool CreateReadStruct(TPngReadJob* J) {
    J->Png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &J->Error, ReadErrorFn, WarningFn,
                                      &J->AllocLimit, LimitedMalloc, LimitedFree);
    if (!J->Png)
        return false;
    J->Info = png_create_info_struct(J->Png);
    return J->Info != nullptr;
}

bool ReadHeaderChunks(TPngReadJob* J) {
    if (setjmp(png_jmpbuf(J->Png)))
        return false;
    png_set_read_fn(J->Png, J->In, ReadDataFn);
    // The sizes are checked against the pixel budget by the reader itself.
    png_set_user_limits(J->Png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    // An ancillary chunk (text, profile, EXIF) may be neither longer nor, decompressed,
    // larger than 16 MiB: the library allocates a chunk's declared length before reading
    // it, so a few bytes declaring a 30 MB text cost 30 MB and seconds.
    png_set_chunk_malloc_max(J->Png, png_alloc_size_t{16} << 20);
    png_read_info(J->Png, J->Info);
    int compression = 0, filter = 0;
    png_get_IHDR(J->Png, J->Info, &J->Width, &J->Height, &J->Depth, &J->ColorType, &J->Interlace,
                 &compression, &filter);
    return true;
}

// The library transforms from the file's samples to the bitmap's layout.
bool SetTransforms(TPngReadJob* J) {
    if (setjmp(png_jmpbuf(J->Png)))
        return false;
    png_structp png = J->Png;
    const int d = J->Depth, ct = J->ColorType;
    if (J->Native) {
        if (d == 16)
            png_set_swap(png);
    } else {
        // Palettes of every depth become RGB (tRNS becoming alpha), so a 1-bit palette
        // keeps its colours and its transparency like the deeper ones.
        if (ct == PNG_COLOR_TYPE_PALETTE)
            png_set_expand(png);
        if (ct == PNG_COLOR_TYPE_GRAY && d > 1 && d < 8)
            png_set_expand(png);
        if (d == 16)
            png_set_strip_16(png);
        if (d > 1 && d < 8)
            png_set_packing(png);
        if ((ct == PNG_COLOR_TYPE_GRAY || ct == PNG_COLOR_TYPE_GRAY_ALPHA) && d > 1)
            png_set_gray_to_rgb(png);
        if (d > 1 || ct == PNG_COLOR_TYPE_PALETTE) {
            if (!J->Sink)
                png_set_bgr(png);
            png_set_tRNS_to_alpha(png);
        }
    }
    J->Passes = png_set_interlace_handling(png);
    png_read_update_info(png, J->Info);
    J->Channels = png_get_channels(png, J->Info);
    J->RowBytes = png_get_rowbytes(png, J->Info);
    return true;
}

// B, G, R, A rows into the bitmap's row and its alpha row.
void SplitAlphaRow(const uint8_t* Src, uint8_t* Rgb, uint8_t* A, uint32_t Width) {
    for (uint32_t x = 0; x < Width; ++x) {
        Rgb[0] = Src[0];
        Rgb[1] = Src[1];
        Rgb[2] = Src[2];
        A[x] = Src[3];
        Src += 4;
        Rgb += 3;
    }
}

// Where row Y of the current pass is decoded to.
uint8_t* RowTarget(TPngReadJob* J, uint32_t Y) {
    if (J->Passes > 1)
        return J->Whole + static_cast<size_t>(Y) * J->RowBytes;
    if (J->Channels == 4)
        return J->Buffer.data();
    return static_cast<uint8_t*>(J->Bitmap->GetScanLine(static_cast<int32_t>(Y)));
}

// After a row of a single pass: the split of four channels, then progress.
void RowDone(TPngReadJob* J, uint32_t Y) {
    if (J->Passes == 1 && J->Channels == 4)
        SplitAlphaRow(J->Buffer.data(),
                      static_cast<uint8_t*>(J->Bitmap->GetScanLine(static_cast<int32_t>(Y))),
                      static_cast<uint8_t*>(J->Alpha->GetScanLine(static_cast<int32_t>(Y))), J->Width);
    ++J->RowsDone;
    if (!DoProgress(*J->Progress, static_cast<int32_t>(J->RowsDone * J->Step)))
        J->Stopped = true;
}

bool ReadRows(TPngReadJob* J) {
    if (setjmp(png_jmpbuf(J->Png)))
        return false;
    for (int pass = 0; pass < J->Passes && !J->Stopped; ++pass) {
        // A pass whose columns or rows the image does not have writes nothing.
        const bool writes = J->Passes == 1 || PNG_PASS_COLS(J->Width, pass) > 0;
        for (uint32_t y = 0; y < J->Height && !J->Stopped; ++y) {
            png_read_row(J->Png, RowTarget(J, y), nullptr);
            if (J->Passes > 1 && writes && PNG_ROW_IN_INTERLACE_PASS(y, pass))
                J->Touched[y] = 1;
            RowDone(J, y);
        }
    }
    return true;
}

// Rows to the job's sink, kPngSinkRows at a time (a single pass of three channels).
constexpr uint32_t kPngSinkRows = 16;
bool ReadRowsToSink(TPngReadJob* J) {
    if (setjmp(png_jmpbuf(J->Png)))
        return false;
    uint8_t* rows[kPngSinkRows];
    for (uint32_t i = 0; i < kPngSinkRows; ++i)
        rows[i] = J->Buffer.data() + size_t{i} * J->RowBytes;
    for (uint32_t y = 0; y < J->Height && !J->Stopped && !J->SinkFailed;) {
        const uint32_t n = std::min(kPngSinkRows, J->Height - y);
        for (uint32_t i = 0; i < n; ++i)
            png_read_row(J->Png, rows[i], nullptr);
        if (!J->Sink->Put(rows, static_cast<int32_t>(n)))
            J->SinkFailed = true;
        J->RowsDone += static_cast<int32_t>(n);
        y += n;
        if (!DoProgress(*J->Progress, static_cast<int32_t>(J->RowsDone * J->Step)))
            J->Stopped = true;
    }
    return true;
}

bool ReadEnd(TPngReadJob* J) {
    if (setjmp(png_jmpbuf(J->Png)))
        return false;
    png_read_end(J->Png, nullptr);
    return true;
}

// An interlaced image is combined in the whole-image buffer; its rows then go to the bitmap.
// Rows no pass reached are zero there, as the bitmap's own rows start: they are left alone
// (only their transparency is set, clear).
void CopyInterlacedRows(TPngReadJob& J) {
    for (uint32_t y = 0; y < J.Height; ++y) {
        const auto row32 = static_cast<int32_t>(y);
        if (!J.Touched[y]) {
            if (J.Channels == 4)
                std::memset(J.Alpha->GetScanLine(row32), 0, J.Width);
            continue;
        }
        const uint8_t* src = J.Whole + static_cast<size_t>(y) * J.RowBytes;
        auto* row = static_cast<uint8_t*>(J.Bitmap->GetScanLine(row32));
        if (J.Channels == 4)
            SplitAlphaRow(src, row, static_cast<uint8_t*>(J.Alpha->GetScanLine(row32)), J.Width);
        else
            std::memcpy(row, src, J.RowBytes);
    }
}

// A sample of Depth bits as 8 bits.
uint8_t Sample8(uint32_t v, int Depth) {
    if (Depth == 16)
        return static_cast<uint8_t>(v >> 8);
    if (Depth >= 8)
        return static_cast<uint8_t>(v);
    const uint32_t top = (1u << Depth) - 1;
    return static_cast<uint8_t>(std::min(v, top) * 255 / top);
}

void ReadParams(TPngReadJob& J, TIOParams& P) {
    png_structp png = J.Png;
    png_infop info = J.Info;
    // Text chunks in file order.
    TStringList* keys = P.PNG_TextKeys();
    TStringList* values = P.PNG_TextValues();
    if (keys)
        keys->Clear();
    if (values)
        values->Clear();
    png_textp text = nullptr;
    int numText = 0;
    png_get_text(png, info, &text, &numText);
    for (int i = 0; i < numText; ++i) {
        const png_text& t = text[i];
        const std::string key = Latin1ToUTF8(t.key ? t.key : "");
        const char* body = t.text ? t.text : "";
        const size_t len = t.compression >= PNG_ITXT_COMPRESSION_NONE ? t.itxt_length : t.text_length;
        const std::string_view raw(body, t.text ? len : 0);
        // iTXt holds UTF-8; tEXt and zTXt hold Latin-1.
        const std::string value =
            t.compression >= PNG_ITXT_COMPRESSION_NONE ? CodePageToUTF8(raw, CP_UTF8) : Latin1ToUTF8(raw);
        if (keys)
            keys->Add(key);
        if (values)
            values->Add(value);
    }

    png_colorp palette = nullptr;
    int numPalette = 0;
    if (J.ColorType == PNG_COLOR_TYPE_PALETTE)
        png_get_PLTE(png, info, &palette, &numPalette);

    png_color_16p bkgd = nullptr;
    if (png_get_bKGD(png, info, &bkgd) && bkgd) {
        TRGB c = P.PNG_Background();
        switch (J.ColorType) {
        case PNG_COLOR_TYPE_PALETTE:
            if (palette && bkgd->index < numPalette)
                c = TRGB{palette[bkgd->index].blue, palette[bkgd->index].green, palette[bkgd->index].red};
            break;
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_GRAY_ALPHA: {
            const uint8_t g = Sample8(bkgd->gray, J.Depth);
            c = TRGB{g, g, g};
            break;
        }
        default:
            c = TRGB{Sample8(bkgd->blue, J.Depth), Sample8(bkgd->green, J.Depth),
                     Sample8(bkgd->red, J.Depth)};
            break;
        }
        P.SetPNG_Background(c);
    }

    P.SetImageCount(1);
    P.SetWidth(static_cast<int32_t>(J.Width));
    P.SetHeight(static_cast<int32_t>(J.Height));
    P.SetOriginalWidth(static_cast<int32_t>(J.Width));
    P.SetOriginalHeight(static_cast<int32_t>(J.Height));
    P.SetBitsPerSample(J.Depth);
    switch (J.ColorType) {
    case PNG_COLOR_TYPE_GRAY:
        P.SetSamplesPerPixel(1);
        break;
    case PNG_COLOR_TYPE_RGB:
        P.SetSamplesPerPixel(3);
        break;
    case PNG_COLOR_TYPE_PALETTE:
        P.SetSamplesPerPixel(1);
        P.SetBitsPerSample(8);
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        P.SetSamplesPerPixel(2);
        break;
    default:
        P.SetSamplesPerPixel(4);
        break;
    }

    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    if (!png_get_pHYs(png, info, &resX, &resY, &unit) || unit != PNG_RESOLUTION_METER)
        resX = resY = 0;
    auto dpi = [](png_uint_32 ppm, int32_t Default) {
        const int64_t v = Round(ppm / 100.0 * 2.54);
        return v == 0 ? Default : static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX));
    };
    P.SetDpiX(dpi(resX, GetGlobalSettings()->DefaultDPIX()));
    P.SetDpiY(dpi(resY, GetGlobalSettings()->DefaultDPIY()));

    P.FreeColorMap();
    if (palette && numPalette > 0 && P.InitColorMap(numPalette, nullptr))
        for (int i = 0; i < numPalette; ++i)
            P.ColorMap()[i] = TRGB{palette[i].blue, palette[i].green, palette[i].red};
    P.SetPNG_Interlaced(J.Interlace != PNG_INTERLACE_NONE);
}

// Transparency of images kept in their own layout: tRNS of a palette (alpha of each
// index, 255 beyond the table), or the transparent grey level or colour.
void NativeTransparency(TPngReadJob& J) {
    png_bytep trans = nullptr;
    int numTrans = 0;
    png_color_16p colour = nullptr;
    if (!png_get_tRNS(J.Png, J.Info, &trans, &numTrans, &colour))
        return;
    TRSBitmap& b = *J.Bitmap;
    if (J.ColorType == PNG_COLOR_TYPE_PALETTE && b.PixelFormat() == rs8p && trans && numTrans > 0) {
        std::array<uint8_t, 256> table;
        table.fill(255);
        std::memcpy(table.data(), trans, static_cast<size_t>(std::min(numTrans, 256)));
        TRSBitmap* alpha = b.AlphaChannel();
        alpha->SetFull(false);
        for (int32_t y = 0; y < b.Height(); ++y) {
            const auto* src = static_cast<const uint8_t*>(b.GetScanLine(y));
            auto* a = static_cast<uint8_t*>(alpha->GetScanLine(y));
            for (int32_t x = 0; x < b.Width(); ++x)
                a[x] = table[src[x]];
        }
    } else if (J.ColorType == PNG_COLOR_TYPE_GRAY && (b.PixelFormat() == rs8g || b.PixelFormat() == rs16g) &&
               colour) {
        TRSBitmap* alpha = b.AlphaChannel();
        alpha->SetFull(false);
        const bool wide = b.PixelFormat() == rs16g;
        for (int32_t y = 0; y < b.Height(); ++y) {
            const void* src = b.GetScanLine(y);
            auto* a = static_cast<uint8_t*>(alpha->GetScanLine(y));
            for (int32_t x = 0; x < b.Width(); ++x) {
                const uint32_t v =
                    wide ? static_cast<const uint16_t*>(src)[x] : static_cast<const uint8_t*>(src)[x];
                a[x] = v == colour->gray ? 0 : 255;
            }
        }
    } else if (J.ColorType == PNG_COLOR_TYPE_GRAY && b.PixelFormat() == rs1g && colour) {
        // A 1-bit grey image keeps its layout: the transparent level becomes its alpha.
        TRSBitmap* alpha = b.AlphaChannel();
        alpha->SetFull(false);
        const int bit = colour->gray & 1;
        for (int32_t y = 0; y < b.Height(); ++y) {
            const auto* src = static_cast<const uint8_t*>(b.GetScanLine(y));
            auto* a = static_cast<uint8_t*>(alpha->GetScanLine(y));
            for (int32_t x = 0; x < b.Width(); ++x)
                a[x] = ((src[x >> 3] >> (7 - (x & 7))) & 1) == bit ? 0 : 255;
        }
    } else if (J.ColorType == PNG_COLOR_TYPE_RGB && b.PixelFormat() == rs48RGB && colour) {
        TRSBitmap* alpha = b.AlphaChannel();
        alpha->SetFull(false);
        for (int32_t y = 0; y < b.Height(); ++y) {
            const auto* src = static_cast<const TRGB48*>(b.GetScanLine(y));
            auto* a = static_cast<uint8_t*>(alpha->GetScanLine(y));
            for (int32_t x = 0; x < b.Width(); ++x)
                a[x] = src[x].r == colour->red && src[x].g == colour->green && src[x].b == colour->blue ? 0
                                                                                                        : 255;
        }
    }
}

// With Sink the rows go to it instead of into Bitmap (which stays as it was); an image that
// needs more than its rows in colour (alpha, interlacing, native layouts, one bit) sets
// Declined once the header is read, before any row.
void ReadPNG(TCodecInput& In, TRSBitmap& Bitmap, TIOParams& P, TProgressRec& Progress, bool Preview,
             TRSRowSink* Sink = nullptr, bool* Declined = nullptr) {
    bool localAbort = false;
    bool& aborting = Progress.Aborting ? *Progress.Aborting : localAbort;
    TPngReadJob job;
    job.Sink = Sink;
    job.In = &In;
    job.Bitmap = &Bitmap;
    job.Progress = &Progress;
    job.Error.Aborting = &aborting;
    job.Error.Severity = TPngSeverity::pngesError;
    if (In.BytesLeft() > 0)
        job.AllocLimit += static_cast<png_alloc_size_t>(In.BytesLeft());
    if (!CreateReadStruct(&job)) {
        aborting = true;
        return;
    }
    if (!ReadHeaderChunks(&job)) {
        aborting = true; // no PNG, or its header chunks are broken
        return;
    }
    const int d = job.Depth, ct = job.ColorType;
    job.Native = P.NativePixelFormat() &&
                 (((d == 8 || d == 16) && (ct == PNG_COLOR_TYPE_GRAY || ct == PNG_COLOR_TYPE_PALETTE)) ||
                  (d == 16 && ct == PNG_COLOR_TYPE_RGB));
    ReadParams(job, P);
    // A header-only read describes the file (16 bits a sample stay 16); a read delivers
    // 16-bit samples outside the native layout as 8 bits.
    if (Preview)
        return;
    if (d == 16 && !job.Native)
        P.SetBitsPerSample(8);

    int32_t samples = 1;
    switch (ct) {
    case PNG_COLOR_TYPE_RGB:
        samples = 3;
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        samples = 2;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        samples = 4;
        break;
    default:
        break;
    }
    TRSImageHeader declared;
    declared.Width = job.Width;
    declared.Height = job.Height;
    declared.BitsPerPixel = d * samples;
    declared.Compression = TRSCompressionKind::ckDeflate;
    TRSImageCheck check = CheckImageHeader(declared, In.BytesLeft());
    if (check.Result != TRSReadResult::irFailed && In.BytesLeft() < 0) {
        // A stream that cannot tell its size: the compressed data come into memory first
        // (stored deflate blocks, filter bytes and chunk framing take a little more than
        // the pixels), so a header that lies costs only what really arrives.
        int64_t limit = check.DataBytes;
        const int64_t extra = check.DataBytes / 64 + int64_t{job.Height} + (int64_t{1} << 20);
        if (__builtin_add_overflow(limit, extra, &limit))
            limit = INT64_MAX;
        In.StageRest(limit);
        check = CheckImageHeader(declared, In.BytesLeft());
    }
    if (check.Result == TRSReadResult::irFailed) {
        aborting = true;
        return;
    }
    if (Sink && (job.Native || (d == 1 && ct != PNG_COLOR_TYPE_PALETTE))) {
        *Declined = true;
        return;
    }
    if (!SetTransforms(&job)) {
        aborting = true;
        return;
    }
    if (Sink) {
        if (job.Passes != 1 || job.Channels != 3 || job.RowBytes != size_t{job.Width} * 3 ||
            !Sink->Start(static_cast<int32_t>(job.Width), static_cast<int32_t>(job.Height), rs24RGB, P)) {
            *Declined = true;
            return;
        }
        try {
            job.Buffer.resize(job.RowBytes * kPngSinkRows);
        } catch (const std::bad_alloc&) {
            aborting = true;
            return;
        }
        job.Step = 100.0 / static_cast<double>(job.Height);
        if (!ReadRowsToSink(&job) || job.SinkFailed) {
            aborting = true;
        } else if (!aborting) {
            job.Error.Severity = TPngSeverity::pngesWarning;
            if (!ReadEnd(&job) && job.Error.Severity == TPngSeverity::pngesError)
                aborting = true;
        }
        return;
    }

    TRSPixelFormat pf = rs24RGB;
    if (d == 1 && ct != PNG_COLOR_TYPE_PALETTE)
        pf = rs1g;
    else if (job.Native)
        pf = ct == PNG_COLOR_TYPE_PALETTE ? rs8p
             : ct == PNG_COLOR_TYPE_RGB   ? rs48RGB
             : d == 16                    ? rs16g
                                          : rs8g;
    Bitmap.FreeImage(true);
    if (!Bitmap.Allocate(static_cast<int32_t>(job.Width), static_cast<int32_t>(job.Height), pf)) {
        aborting = true;
        return;
    }
    if (pf == rs8p) {
        const int32_t n = std::min(P.ColorMapCount(), 256);
        for (int32_t i = 0; i < 256; ++i)
            Bitmap.SetPalette(i, i < n ? P.ColorMap()[i] : TRGB{});
        Bitmap.SetPaletteUsed(256);
    }
    const int64_t bitmapRow = Bitmap.RowLen64();
    const bool layoutOk = job.Channels == 4 ? pf == rs24RGB && job.RowBytes == size_t{job.Width} * 4
                                            : static_cast<int64_t>(job.RowBytes) <= bitmapRow;
    if (!layoutOk || (job.Channels != 1 && job.Channels != 3 && job.Channels != 4)) {
        aborting = true;
        return;
    }
    try {
        if (job.Passes > 1) {
            job.Whole =
                static_cast<uint8_t*>(AllocGlobalMemory(static_cast<int64_t>(job.RowBytes) * job.Height));
            if (!job.Whole)
                throw std::bad_alloc();
            job.Touched.assign(job.Height, 0);
        } else if (job.Channels == 4) {
            job.Buffer.resize(job.RowBytes);
        }
    } catch (const std::bad_alloc&) {
        aborting = true;
        return;
    }
    if (job.Channels == 4) {
        job.Alpha = Bitmap.AlphaChannel();
        job.Alpha->SetFull(false);
    }
    job.Step = 100.0 / (static_cast<double>(job.Height) * job.Passes);
    job.RowsDone = 0;

    const bool rowsRead = ReadRows(&job);
    if (job.Passes > 1)
        CopyInterlacedRows(job); // the passes that came in, also after an error
    if (!rowsRead) {
        aborting = true; // what was decoded stays
    } else if (!aborting) {
        // The chunks after the image: running out of data there is no error.
        job.Error.Severity = TPngSeverity::pngesWarning;
        if (!ReadEnd(&job) && job.Error.Severity == TPngSeverity::pngesError)
            aborting = true;
    }
    if (job.Native || pf == rs1g)
        NativeTransparency(job);
}

// ---------------------------------------------------------------------------
// Writing

// The library's I/O user pointer: the stream behind a block buffer.
struct TPngWriteIO {
    TStream* Stream = nullptr;
    bool* Aborting = nullptr;
    std::vector<uint8_t> Block;
    size_t Used = 0;

    void Flush() {
        if (Used > 0 && !*Aborting)
            codec_detail::WriteAll(*Stream, *Aborting, Block.data(), static_cast<int64_t>(Used));
        Used = 0;
    }
    // Writes Length bytes after the ones before (large pieces go straight to the stream).
    void Put(const uint8_t* Data, size_t Length) {
        if (*Aborting)
            return;
        if (Used + Length > Block.size())
            Flush();
        if (Length >= Block.size()) {
            codec_detail::WriteAll(*Stream, *Aborting, Data, static_cast<int64_t>(Length));
        } else {
            std::memcpy(Block.data() + Used, Data, Length);
            Used += Length;
        }
    }
    // A whole chunk: length, type, data and the CRC of type and data.
    void PutChunk(const char* Type, const uint8_t* Data, size_t Length) {
        uint8_t head[8] = {static_cast<uint8_t>(Length >> 24), static_cast<uint8_t>(Length >> 16),
                           static_cast<uint8_t>(Length >> 8), static_cast<uint8_t>(Length)};
        std::memcpy(head + 4, Type, 4);
        uLong crc = crc32_z(0, head + 4, 4);
        if (Length > 0)
            crc = crc32_z(crc, Data, Length);
        const uint8_t tail[4] = {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
                                 static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)};
        Put(head, 8);
        if (Length > 0)
            Put(Data, Length);
        Put(tail, 4);
    }
};

void WriteDataFn(png_structp Png, png_bytep Data, size_t Length) {
    auto* io = static_cast<TPngWriteIO*>(png_get_io_ptr(Png));
    try {
        io->Put(Data, Length);
    } catch (...) {
        *io->Aborting = true;
    }
}

void FlushFn(png_structp) {}

void WriteErrorFn(png_structp Png, png_const_charp) {
    png_longjmp(Png, 1);
}

static_assert(codec_detail::kPngFilterNone == PNG_FILTER_NONE &&
              codec_detail::kPngFilterSub == PNG_FILTER_SUB && codec_detail::kPngFilterUp == PNG_FILTER_UP &&
              codec_detail::kPngFilterAvg == PNG_FILTER_AVG &&
              codec_detail::kPngFilterPaeth == PNG_FILTER_PAETH);

// How the rows are made.
enum class TPngRowKind : uint8_t {
    Gray1,            // rs1g rows unchanged
    Gray8,            // rs8g rows unchanged
    Gray8FromGreyPal, // rs8p with a grey palette: each index's grey level
    Gray8FromQuant,   // rs24RGB grey: the quantiser's index (the grey level)
    Gray16From16,     // rs16g samples big-endian
    Gray16From8,      // rs8g levels x 257
    Gray16FromGreyPal,
    Gray16FromQuant,
    PalIndices,    // rs8p rows unchanged
    PalExact,      // the exact palette's indices, packed to the depth
    PalQuant,      // quantiser indices
    PalAlphaQuant, // mask below 225: 0, else quantiser index + 1
    PalAlpha8p,    // mask below 225: 0, else the index with 0 moved to its nearest entry
    PalAlpha8g,    // mask below 225: 0, else the grey level with 0 moved to 1
    Rgb8,          // rs24RGB rows as R, G, B
    Rgba8,         // R, G, B and the mask value
    Rgb16,         // rs48RGB samples big-endian
    Rgba16,        // rs48RGB and the mask value x 257, big-endian
};

// Everything a write holds; the setjmp functions reach it through a pointer.
struct TPngWriteJob {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    TPngWriteIO IO;
    TRSBitmap* Src = nullptr;
    codec_detail::TAlphaPlane Alpha; // the alpha written, or none
    TProgressRec* Progress = nullptr;
    TRSQuantizer* Quant = nullptr;
    const TExactPalette* Exact = nullptr;
    std::vector<uint8_t> Indices; // one index per pixel before packing (the library's rows)
    // The rows of the source and of the alpha when they may be read from several threads.
    std::vector<const uint8_t*> SrcRows, MaskRows;

    uint32_t Width = 0, Height = 0;
    int Depth = 8, ColorType = PNG_COLOR_TYPE_RGB, Interlace = PNG_INTERLACE_NONE;
    TPngRowKind Kind = TPngRowKind::Rgb8;
    std::vector<png_color> Palette;
    std::vector<uint8_t> Trans;
    png_color_16 Background{};
    bool HasBackground = false;
    png_uint_32 ResX = 0, ResY = 0; // pixels per metre
    int FilterFlags = PNG_FILTER_NONE;
    int Level = 6;
    // Text chunks; the records point into the strings.
    std::vector<std::string> TextKeys, TextValues;
    std::vector<bool> TextUTF8;
    std::vector<png_text> Text;
    std::array<uint8_t, 256> Remap{}; // grey levels of a grey palette, or the index map
    std::vector<uint8_t> Row;
    size_t RowBytes = 0;   // a row in the file
    size_t PixelBytes = 1; // bytes of a pixel in the file, at least 1
    int Passes = 1;
    int32_t RowsDone = 0;
    double Step = 0.0;
    int32_t LastPercent = -1;

    ~TPngWriteJob() {
        if (Png)
            png_destroy_write_struct(&Png, Info ? &Info : nullptr);
    }
};

const uint8_t* SourceRow(const TPngWriteJob& J, uint32_t Y) {
    if (!J.SrcRows.empty())
        return J.SrcRows[Y];
    return static_cast<const uint8_t*>(J.Src->GetScanLine(static_cast<int32_t>(Y)));
}

const uint8_t* MaskRow(const TPngWriteJob& J, uint32_t Y) {
    if (!J.Alpha)
        return nullptr;
    if (!J.MaskRows.empty())
        return J.MaskRows[Y];
    return J.Alpha.Row(static_cast<int32_t>(Y));
}

// Row Y of the output in the file's byte order, made from the source row into Out (RowBytes);
// rows the file takes as they stand come back unchanged. Indices is the calling thread's.
const uint8_t* MakeRow(const TPngWriteJob* J, uint32_t Y, uint8_t* out, std::vector<uint8_t>& Indices) {
    const uint8_t* src = SourceRow(*J, Y);
    const uint8_t* mask = MaskRow(*J, Y);
    const uint32_t w = J->Width;
    switch (J->Kind) {
    case TPngRowKind::Gray1:
    case TPngRowKind::Gray8:
    case TPngRowKind::PalIndices:
        return src;
    case TPngRowKind::Rgb8:
        codec_detail::SwapRedBlue24(src, out, static_cast<int32_t>(w));
        break;
    case TPngRowKind::Rgb16: {
        const auto* s = reinterpret_cast<const uint16_t*>(src);
        for (uint32_t i = 0; i < 3 * w; ++i) {
            out[2 * i] = static_cast<uint8_t>(s[i] >> 8);
            out[2 * i + 1] = static_cast<uint8_t>(s[i]);
        }
        break;
    }
    case TPngRowKind::Gray8FromGreyPal:
        for (uint32_t x = 0; x < w; ++x)
            out[x] = J->Remap[src[x]];
        break;
    case TPngRowKind::PalExact:
        Indices.resize(w);
        J->Exact->MapRow(src, mask, static_cast<int32_t>(w), Indices.data());
        codec_detail::PackIndices(Indices.data(), static_cast<int32_t>(w), J->Depth, out);
        break;
    case TPngRowKind::Gray8FromQuant:
    case TPngRowKind::PalQuant:
        J->Quant->GetRGBIndexes(reinterpret_cast<const TRGB*>(src), out, static_cast<int32_t>(w));
        break;
    case TPngRowKind::Gray16From16: {
        const auto* s = reinterpret_cast<const uint16_t*>(src);
        for (uint32_t x = 0; x < w; ++x) {
            out[2 * x] = static_cast<uint8_t>(s[x] >> 8);
            out[2 * x + 1] = static_cast<uint8_t>(s[x]);
        }
        break;
    }
    case TPngRowKind::Gray16From8:
        for (uint32_t x = 0; x < w; ++x)
            out[2 * x] = out[2 * x + 1] = src[x];
        break;
    case TPngRowKind::Gray16FromGreyPal:
        for (uint32_t x = 0; x < w; ++x)
            out[2 * x] = out[2 * x + 1] = J->Remap[src[x]];
        break;
    case TPngRowKind::Gray16FromQuant: {
        uint8_t* idx = out + w; // the second half of the row, read before it is overwritten
        J->Quant->GetRGBIndexes(reinterpret_cast<const TRGB*>(src), idx, static_cast<int32_t>(w));
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t g = idx[x];
            out[2 * x] = out[2 * x + 1] = g;
        }
        break;
    }
    case TPngRowKind::PalAlphaQuant:
        J->Quant->GetRGBIndexes(reinterpret_cast<const TRGB*>(src), out, static_cast<int32_t>(w));
        for (uint32_t x = 0; x < w; ++x)
            out[x] = mask[x] < 225 ? 0 : static_cast<uint8_t>(out[x] + 1);
        break;
    case TPngRowKind::PalAlpha8p:
    case TPngRowKind::PalAlpha8g:
        for (uint32_t x = 0; x < w; ++x)
            out[x] = mask[x] < 225 ? 0 : J->Remap[src[x]];
        break;
    case TPngRowKind::Rgba8:
        for (uint32_t x = 0; x < w; ++x) {
            out[4 * x] = src[3 * x + 2];
            out[4 * x + 1] = src[3 * x + 1];
            out[4 * x + 2] = src[3 * x];
            out[4 * x + 3] = mask[x];
        }
        break;
    case TPngRowKind::Rgba16: {
        const auto* s = reinterpret_cast<const uint16_t*>(src);
        for (uint32_t x = 0; x < w; ++x) {
            const uint16_t v[4] = {s[3 * x], s[3 * x + 1], s[3 * x + 2],
                                   static_cast<uint16_t>(mask[x] * 257)};
            for (int k = 0; k < 4; ++k) {
                out[8 * x + 2 * k] = static_cast<uint8_t>(v[k] >> 8);
                out[8 * x + 2 * k + 1] = static_cast<uint8_t>(v[k]);
            }
        }
        break;
    }
    }
    return out;
}

bool CreateWriteStruct(TPngWriteJob* J) {
    J->Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, WriteErrorFn, WarningFn);
    if (!J->Png)
        return false;
    // The library's default limit of a million rows and columns holds for writing too: every
    // side the format takes is written (a 1 x 2,000,000 pixmap piped to PNG raised).
    png_set_user_limits(J->Png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    J->Info = png_create_info_struct(J->Png);
    return J->Info != nullptr;
}

// Everything before the rows. False after an error of the library.
bool WriteHead(TPngWriteJob* J) {
    if (setjmp(png_jmpbuf(J->Png)))
        return false;
    png_structp png = J->Png;
    png_infop info = J->Info;
    png_set_write_fn(png, &J->IO, WriteDataFn, FlushFn);
    png_set_IHDR(png, info, J->Width, J->Height, J->Depth, J->ColorType, J->Interlace,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (!J->Palette.empty())
        png_set_PLTE(png, info, J->Palette.data(), static_cast<int>(J->Palette.size()));
    if (!J->Trans.empty())
        png_set_tRNS(png, info, J->Trans.data(), static_cast<int>(J->Trans.size()), nullptr);
    png_set_pHYs(png, info, J->ResX, J->ResY, PNG_RESOLUTION_METER);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, J->FilterFlags);
    if (J->HasBackground)
        png_set_bKGD(png, info, &J->Background);
    png_set_compression_level(png, J->Level);
    // Larger compressed blocks: fewer IDAT chunks and fewer writes.
    png_set_compression_buffer_size(png, 1 << 17);
    if (!J->Text.empty())
        png_set_text(png, info, J->Text.data(), static_cast<int>(J->Text.size()));
    png_write_info(png, info);
    J->Passes = png_set_interlace_handling(png);
    return true;
}

bool WriteRows(TPngWriteJob* J) {
    if (setjmp(png_jmpbuf(J->Png)))
        return false;
    for (int pass = 0; pass < J->Passes; ++pass) {
        for (uint32_t y = 0; y < J->Height; ++y) {
            png_write_row(J->Png, MakeRow(J, y, J->Row.data(), J->Indices));
            ++J->RowsDone;
            if (!DoProgressIfChanged(*J->Progress, static_cast<int32_t>(J->RowsDone * J->Step),
                                     J->LastPercent) ||
                *J->IO.Aborting)
                return true;
        }
    }
    return true;
}

// The image data cut into IDAT chunks of 128 KiB (the last one shorter), then the end chunk.
struct TPngIdatChunks {
    TPngWriteJob& J;
    std::vector<uint8_t> Chunk = std::vector<uint8_t>(size_t{1} << 17);
    size_t Used = 0;

    bool Put(const uint8_t* Data, size_t Length) {
        while (Length > 0) {
            const size_t take = std::min(Length, Chunk.size() - Used);
            std::memcpy(Chunk.data() + Used, Data, take);
            Used += take;
            Data += take;
            Length -= take;
            if (Used == Chunk.size()) {
                J.IO.PutChunk("IDAT", Chunk.data(), Used);
                Used = 0;
            }
        }
        return !*J.IO.Aborting;
    }
    // Progress row by row as the blocks come in (each percent once, as the rows went before).
    bool RowsDone(uint32_t Rows) {
        for (; J.RowsDone < static_cast<int32_t>(Rows); ++J.RowsDone)
            if (!DoProgressIfChanged(*J.Progress, static_cast<int32_t>((J.RowsDone + 1) * J.Step),
                                     J.LastPercent))
                return false;
        return !*J.IO.Aborting;
    }
    // After the last block: the last IDAT and the end chunk.
    void End() {
        if (Used > 0)
            J.IO.PutChunk("IDAT", Chunk.data(), Used);
        J.IO.PutChunk("IEND", nullptr, 0);
    }
};

// The rows of a job as the blockwise coder takes them; MakeRow makes row Y.
codec_detail::TPngRows PngRowsOf(const TPngWriteJob& J) {
    codec_detail::TPngRows rows;
    rows.Width = J.Width;
    rows.Height = J.Height;
    rows.RowBytes = J.RowBytes;
    rows.Bpp = J.PixelBytes;
    rows.Filters = J.FilterFlags;
    rows.Level = J.Level;
    rows.Pixels = int64_t{J.Width} * J.Height;
    rows.Source = J.Src;
    rows.Alpha = J.Alpha.Channel();
    return rows;
}

// The image data of an image that is not interlaced: blocks of rows filtered and deflated
// on several threads (rspng_p.h), stored as IDAT chunks, then the end chunk. False when zlib
// refused; a stream that fails or an abort from the progress event ends the writing without
// the end chunk.
bool WriteImageData(TPngWriteJob& J) {
    codec_detail::TPngRows rows = PngRowsOf(J);
    rows.MakeRow = [&J](uint32_t Y, uint8_t* Out, std::vector<uint8_t>& Scratch) {
        return MakeRow(&J, Y, Out, Scratch);
    };
    TPngIdatChunks chunks{J};
    const codec_detail::TPngDeflateResult r = codec_detail::DeflatePngRows(
        rows, [&chunks](const uint8_t* D, size_t N) { return chunks.Put(D, N); },
        [&chunks](uint32_t Rows) { return chunks.RowsDone(Rows); });
    if (r == codec_detail::TPngDeflateResult::pdrFailed)
        return false;
    if (r == codec_detail::TPngDeflateResult::pdrDone)
        chunks.End();
    return true;
}

bool WriteEnd(TPngWriteJob* J) {
    if (setjmp(png_jmpbuf(J->Png)))
        return false;
    png_write_end(J->Png, J->Info);
    return true;
}

// A copy of Source in Format.
std::unique_ptr<TRSBitmap> ConvertedCopy(TRSBitmap& Source, TRSPixelFormat Format) {
    auto copy = std::make_unique<TRSBitmap>();
    copy->SetMinFileSize(Source.MinFileSize());
    copy->AssignEx(&Source, false);
    copy->RemoveAlphaChannel(false, 0);
    copy->SetPixelFormat(Format);
    return copy;
}

// The grey level of a colour by the weights of the grey conversion.
uint8_t GreyOfFixedWeights(TRGB c) {
    return static_cast<uint8_t>((c.r * 30 + c.g * 59 + c.b * 11) / 100);
}

// A bitmap of exactly two colours (rs24RGB or rs8p) as a 1-bit image whose set bits are
// the lighter colour; nullptr for any other number of colours or format.
std::unique_ptr<TRSBitmap> TwoColourToBW(TRSBitmap& Src) {
    const bool pal = Src.PixelFormat() == rs8p;
    if (!pal && Src.PixelFormat() != rs24RGB)
        return nullptr;
    const int32_t w = Src.Width(), h = Src.Height();
    auto colourAt = [&](const uint8_t* Row, int32_t X) {
        return pal ? Src.GetPalette(Row[X]) : reinterpret_cast<const TRGB*>(Row)[X];
    };
    TRGB c[2];
    int32_t found = 0;
    for (int32_t y = 0; y < h; ++y) {
        const auto* row = static_cast<const uint8_t*>(Src.GetScanLine(y));
        for (int32_t x = 0; x < w; ++x) {
            const TRGB v = colourAt(row, x);
            if ((found > 0 && v == c[0]) || (found > 1 && v == c[1]))
                continue;
            if (found == 2)
                return nullptr;
            c[found++] = v;
        }
    }
    if (found != 2)
        return nullptr;
    const TRGB light = GreyOfFixedWeights(c[1]) < GreyOfFixedWeights(c[0]) ? c[0] : c[1];
    auto bw = std::make_unique<TRSBitmap>();
    bw->SetMinFileSize(Src.MinFileSize());
    if (!bw->Allocate(w, h, rs1g))
        return nullptr;
    for (int32_t y = 0; y < h; ++y) {
        const auto* row = static_cast<const uint8_t*>(Src.GetScanLine(y));
        auto* dst = static_cast<uint8_t*>(bw->GetScanLine(y));
        for (int32_t x = 0; x < w; ++x)
            if (colourAt(row, x) == light)
                dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
    return bw;
}

bool IsGreyPalette(TRSBitmap& B) {
    for (int32_t i = 0; i < 256; ++i) {
        const TRGB c = B.GetPalette(i);
        if (c.r != c.g || c.g != c.b)
            return false;
    }
    return true;
}

// A key PNG accepts: 1 to 79 printable Latin-1 characters, no leading, trailing or double
// spaces.
bool ValidKeyword(const std::string& K) {
    if (K.empty() || K.size() > 79 || K.front() == ' ' || K.back() == ' ' ||
        K.find("  ") != std::string::npos)
        return false;
    for (unsigned char c : K)
        if (c < 32 || (c > 126 && c < 161))
            return false;
    return true;
}

void PrepareText(TPngWriteJob& J, TIOParams& P) {
    const TStringList* keys = P.PNG_TextKeys();
    const TStringList* values = P.PNG_TextValues();
    if (!keys || !values)
        return;
    const int32_t n = std::min(keys->Count(), values->Count());
    for (int32_t i = 0; i < n; ++i) {
        const std::string key = UTF8ToLatin1(keys->Strings(i));
        if (!ValidKeyword(key) || Latin1ToUTF8(key) != keys->Strings(i))
            continue;
        const std::string& value = values->Strings(i);
        const std::string latin = UTF8ToLatin1(value);
        const bool utf8 = Latin1ToUTF8(latin) != value;
        J.TextKeys.push_back(key);
        J.TextValues.push_back(utf8 ? value : latin);
        J.TextUTF8.push_back(utf8);
    }
    J.Text.resize(J.TextKeys.size());
    for (size_t i = 0; i < J.Text.size(); ++i) {
        png_text& t = J.Text[i];
        std::memset(&t, 0, sizeof t);
        t.compression = J.TextUTF8[i] ? PNG_ITXT_COMPRESSION_NONE : PNG_TEXT_COMPRESSION_NONE;
        t.key = J.TextKeys[i].data();
        t.text = J.TextValues[i].data();
        t.text_length = J.TextValues[i].size();
    }
}

int FilterFlags(TIOPNGFilter F) {
    switch (F) {
    case TIOPNGFilter::ioPNG_FILTER_NONE:
        return PNG_FILTER_NONE;
    case TIOPNGFilter::ioPNG_FILTER_SUB:
        return PNG_FILTER_SUB;
    case TIOPNGFilter::ioPNG_FILTER_PAETH:
        return PNG_FILTER_PAETH;
    case TIOPNGFilter::ioPNG_FILTER_UP:
        return PNG_FILTER_UP;
    case TIOPNGFilter::ioPNG_FILTER_AVG:
        return PNG_FILTER_AVG;
    case TIOPNGFilter::ioPNG_FILTER_ALL:
        return PNG_ALL_FILTERS;
    }
    return PNG_FILTER_NONE;
}

// What the parameters give every kind of image: the background at the image's depth (a
// 16-bit bKGD in an 8-bit image is refused), the resolution, filters, level and text, and
// the sizes of a row. BgIndex: the palette entry of the background (-1: entry 0).
void SetJobFromParams(TPngWriteJob& job, TIOParams& IOParams, int32_t bgIndex) {
    const TRGB bg = IOParams.PNG_Background();
    job.HasBackground = true;
    if (job.ColorType == PNG_COLOR_TYPE_PALETTE) {
        job.Background.index = static_cast<png_byte>(bgIndex >= 0 ? bgIndex : 0);
    } else if (job.ColorType == PNG_COLOR_TYPE_GRAY) {
        const uint8_t g = GreyOfFixedWeights(bg);
        job.Background.gray = job.Depth == 1 ? (g >= 128 ? 1 : 0) : job.Depth == 16 ? g * 257 : g;
    } else {
        const int scale = job.Depth == 16 ? 257 : 1;
        job.Background.red = static_cast<png_uint_16>(bg.r * scale);
        job.Background.green = static_cast<png_uint_16>(bg.g * scale);
        job.Background.blue = static_cast<png_uint_16>(bg.b * scale);
    }
    auto ppm = [](int32_t Dpi) {
        return static_cast<png_uint_32>(std::clamp<int64_t>(Round(Dpi * 100.0 / 2.54), 0, PNG_UINT_31_MAX));
    };
    job.ResX = ppm(IOParams.DpiX());
    job.ResY = ppm(IOParams.DpiY());
    job.FilterFlags = FilterFlags(IOParams.PNG_Filter());
    job.Level = std::clamp(IOParams.PNG_Compression(), 0, 9);
    PrepareText(job, IOParams);
    job.IO.Block.resize(size_t{1} << 17);
    const int channels = job.ColorType == PNG_COLOR_TYPE_RGB         ? 3
                         : job.ColorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                                                                     : 1;
    job.RowBytes = (size_t{job.Width} * static_cast<size_t>(job.Depth * channels) + 7) / 8;
    job.PixelBytes = static_cast<size_t>(std::max((job.Depth * channels) / 8, 1));
    job.Row.resize(job.RowBytes);
}

} // namespace

void ReadPNGStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                   bool Preview) {
    RequireNativeEngine();
    TCodecInput in(Stream);
    ReadPNG(in, Bitmap, IOParams, Progress, Preview);
}

TRSRowReadResult ReadPNGRows(TStream& Stream, TIOParams& IOParams, TProgressRec& Progress, TRSRowSink& Sink) {
    RequireNativeEngine();
    TRSRowReadProgress progress(Progress);
    TRSBitmap unused;
    bool declined = false;
    TCodecInput in(Stream);
    ReadPNG(in, unused, IOParams, progress.Rec, false, &Sink, &declined);
    if (declined)
        return TRSRowReadResult::rrrDeclined;
    return FinishRows(Sink, progress);
}

namespace {

// WritePNGStream with the alpha read in place from a mask or from the bitmap's alpha channel.
void WritePNGPlane(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                   const codec_detail::TAlphaPlane& AlphaMask) {
    RequireNativeEngine();
    bool localAbort = false;
    bool& aborting = Progress.Aborting ? *Progress.Aborting : localAbort;
    if (Bitmap.IsEmpty()) {
        aborting = true;
        return;
    }
    int32_t bps = IOParams.BitsPerSample();
    const int32_t spp = IOParams.SamplesPerPixel();
    if (bps > 8)
        bps = 16;
    if (spp == 1 && bps != 1 && bps != 8 && bps != 16)
        bps = 8;
    IOParams.SetBitsPerSample(bps);

    // An image of at most 256 colours (with the alpha of each) that is asked for with one
    // sample is written with exactly those colours: a palette and its tRNS. Grey and palette
    // images without alpha keep their own layout below, as does black and white at 1 bit.
    const TRSPixelFormat pf = Bitmap.PixelFormat();
    const codec_detail::TAlphaRows alphaRows =
        codec_detail::AlphaRowsOf(AlphaMask, Bitmap.Width(), Bitmap.Height());
    std::optional<TExactPalette> exact;
    if (spp == 1 && (alphaRows || bps == 1 || pf == rs24RGB) && pf != rs16g) {
        exact = codec_detail::FindExactPalette(
            Bitmap, alphaRows, TExactAlpha::Keep, 256,
            std::span<const TRGB>(IOParams.ColorMap(), static_cast<size_t>(IOParams.ColorMapCount())));
        if (exact && !alphaRows && (bps == 1 ? exact->IsBlackWhite() : exact->AllGrey()))
            exact.reset();
    }

    // The source in a format the rows can be made from; the caller's bitmap stays as it is.
    std::unique_ptr<TRSBitmap> copy;
    TRSBitmap* src = &Bitmap;
    if (exact) {
        // The exact palette maps the bitmap's own rows.
    } else if (bps == 1 && alphaRows) {
        // Black and white with more than 256 levels of alpha: colour with alpha.
        src = (copy = ConvertedCopy(Bitmap, rs24RGB)).get();
    } else if (bps == 1) {
        // Two colours become black and white (the lighter white), others go through the
        // pixel-format conversion.
        if (pf != rs1g && !(copy = TwoColourToBW(Bitmap)))
            copy = ConvertedCopy(Bitmap, rs1g);
        if (copy)
            src = copy.get();
    } else if (pf == rs16g && spp == 1 && bps == 8) {
        src = (copy = ConvertedCopy(Bitmap, rs8g)).get();
    } else if (pf == rs48RGB && spp != 1 && bps == 16) {
        // 16-bit RGB as it is.
    } else if (spp == 1 ? (pf != rs8p && pf != rs8g && pf != rs16g && pf != rs24RGB) : pf != rs24RGB) {
        src = (copy = ConvertedCopy(Bitmap, rs24RGB)).get();
    }
    const TRSPixelFormat sf = src->PixelFormat();

    TPngWriteJob job;
    job.IO.Stream = &Stream;
    job.IO.Aborting = &aborting;
    job.Src = src;
    job.Progress = &Progress;
    job.Width = static_cast<uint32_t>(src->Width());
    job.Height = static_cast<uint32_t>(src->Height());
    job.Interlace = IOParams.PNG_Interlaced() ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE;
    const bool maskFits =
        AlphaMask.HasBytes() && AlphaMask.Width() == src->Width() && AlphaMask.Height() == src->Height();
    const bool useAlpha = maskFits && !AlphaMask.Full() && sf != rs1g && !exact;
    if (useAlpha)
        job.Alpha = AlphaMask;
    const TRGB bg = IOParams.PNG_Background();

    std::unique_ptr<TRSQuantizer> quant;
    std::array<TRGB, 256> qmap{};
    int32_t bgIndex = -1; // the palette index of the background, when a quantiser made the palette
    auto setPalette = [&job](const TRGB* Colours, size_t Count) {
        job.Palette.resize(Count);
        for (size_t i = 0; i < Count; ++i)
            job.Palette[i] = png_color{Colours[i].r, Colours[i].g, Colours[i].b};
    };
    auto grey = [&job](int Depth, TPngRowKind Kind) {
        job.ColorType = PNG_COLOR_TYPE_GRAY;
        job.Depth = Depth;
        job.Kind = Kind;
    };

    if (exact) {
        job.ColorType = PNG_COLOR_TYPE_PALETTE;
        job.Depth = TExactPalette::BitsFor(exact->Count());
        job.Kind = TPngRowKind::PalExact;
        job.Exact = &*exact;
        job.Alpha = alphaRows ? AlphaMask : codec_detail::TAlphaPlane();
        setPalette(exact->Colours().data(), exact->Colours().size());
        // tRNS up to the last entry that is not opaque.
        const auto& a = exact->Alpha();
        const auto last = std::find_if(a.rbegin(), a.rend(), [](uint8_t v) { return v != 255; });
        job.Trans.assign(a.begin(), last.base());
        const auto at = std::find(exact->Colours().begin(), exact->Colours().end(), bg);
        bgIndex = at == exact->Colours().end() ? 0 : static_cast<int32_t>(at - exact->Colours().begin());
    } else if (sf == rs1g) {
        grey(1, TPngRowKind::Gray1);
    } else if (spp == 1 && useAlpha) {
        // A palette whose entry 0 is the transparent background.
        job.ColorType = PNG_COLOR_TYPE_PALETTE;
        job.Depth = 8;
        std::array<TRGB, 256> pal{};
        size_t count = 256;
        if (sf == rs8p) {
            for (int32_t i = 0; i < 256; ++i)
                pal[static_cast<size_t>(i)] = src->GetPalette(i);
            // Opaque pixels of index 0 take the entry nearest to it.
            int32_t best = 1, bestDist = INT32_MAX;
            for (int32_t i = 1; i < 256; ++i) {
                const TRGB a = pal[0], b = pal[static_cast<size_t>(i)];
                const int32_t dist =
                    (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
                if (dist < bestDist)
                    bestDist = dist, best = i;
            }
            for (int32_t i = 0; i < 256; ++i)
                job.Remap[static_cast<size_t>(i)] = static_cast<uint8_t>(i == 0 ? best : i);
            job.Kind = TPngRowKind::PalAlpha8p;
        } else if (sf == rs8g || sf == rs16g) {
            if (sf == rs16g)
                src = (copy = ConvertedCopy(*src, rs8g)).get(), job.Src = src;
            // Entry v is grey v (level 0 shares entry 1): the indices are the levels.
            for (int32_t i = 0; i < 256; ++i) {
                const auto v = static_cast<uint8_t>(std::max(i, 1));
                pal[static_cast<size_t>(i)] = TRGB{v, v, v};
                job.Remap[static_cast<size_t>(i)] = v;
            }
            job.Kind = TPngRowKind::PalAlpha8g;
        } else {
            const int32_t ncol = std::min(1 << std::min(bps, 8), 255);
            quant = std::make_unique<TRSQuantizer>(src, std::span<TRGB>(qmap.data(), 256), ncol);
            for (int32_t i = 0; i < ncol; ++i)
                pal[static_cast<size_t>(i) + 1] = qmap[static_cast<size_t>(i)];
            count = static_cast<size_t>(std::min(ncol + 1, 256));
            bgIndex = quant->GetRGBIndex(bg) + 1;
            job.Kind = TPngRowKind::PalAlphaQuant;
        }
        pal[0] = bg;
        setPalette(pal.data(), count);
        job.Trans.assign(1, 0);
    } else if (spp == 1) {
        const int depth = bps == 16 ? 16 : 8;
        if (sf == rs8g) {
            grey(depth, depth == 16 ? TPngRowKind::Gray16From8 : TPngRowKind::Gray8);
        } else if (sf == rs16g) {
            grey(16, TPngRowKind::Gray16From16);
        } else if (sf == rs8p && IsGreyPalette(*src)) {
            for (int32_t i = 0; i < 256; ++i)
                job.Remap[static_cast<size_t>(i)] = src->GetPalette(i).r;
            grey(depth, depth == 16 ? TPngRowKind::Gray16FromGreyPal : TPngRowKind::Gray8FromGreyPal);
        } else if (sf == rs8p) {
            job.ColorType = PNG_COLOR_TYPE_PALETTE;
            job.Depth = 8;
            job.Kind = TPngRowKind::PalIndices;
            for (int32_t i = 0; i < 256; ++i)
                qmap[static_cast<size_t>(i)] = src->GetPalette(i);
            setPalette(qmap.data(), 256);
        } else {
            quant = std::make_unique<TRSQuantizer>(src, std::span<TRGB>(qmap.data(), 256), 256);
            if (quant->GrayScale()) {
                grey(depth, depth == 16 ? TPngRowKind::Gray16FromQuant : TPngRowKind::Gray8FromQuant);
            } else {
                job.ColorType = PNG_COLOR_TYPE_PALETTE;
                job.Depth = 8;
                job.Kind = TPngRowKind::PalQuant;
                setPalette(qmap.data(), 256);
                bgIndex = quant->GetRGBIndex(bg);
            }
        }
    } else if (sf == rs48RGB) {
        job.ColorType = useAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
        job.Depth = 16;
        job.Kind = useAlpha ? TPngRowKind::Rgba16 : TPngRowKind::Rgb16;
    } else {
        job.ColorType = useAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
        job.Depth = 8;
        job.Kind = useAlpha ? TPngRowKind::Rgba8 : TPngRowKind::Rgb8;
    }
    job.Quant = quant.get();

    SetJobFromParams(job, IOParams, bgIndex);
    // Rows of bitmaps in memory are read in place from several threads.
    if (RowsMayBand(src)) {
        job.SrcRows.resize(job.Height);
        for (uint32_t y = 0; y < job.Height; ++y)
            job.SrcRows[y] = static_cast<const uint8_t*>(src->GetScanLine(static_cast<int32_t>(y)));
        if (job.Alpha && RowsMayBand(job.Alpha.Channel())) {
            job.MaskRows.resize(job.Height);
            for (uint32_t y = 0; y < job.Height; ++y)
                job.MaskRows[y] = job.Alpha.Row(static_cast<int32_t>(y));
        }
    }

    if (!CreateWriteStruct(&job))
        throw EInvalidGraphic(std::string(SErrorCreatingPNG.Text()));
    if (!WriteHead(&job))
        throw EInvalidGraphic(std::string(SErrorCreatingPNG.Text()));
    job.Step = 100.0 / (static_cast<double>(job.Height) * job.Passes);
    if (job.Passes > 1) {
        // Adam7 passes through the library's own stream.
        if (!WriteRows(&job))
            throw EInvalidGraphic(std::string(SErrorCreatingPNG.Text()));
        if (aborting)
            return;
        if (!WriteEnd(&job))
            throw EInvalidGraphic(std::string(SErrorCreatingPNG.Text()));
    } else {
        bool coded = false;
        try {
            coded = WriteImageData(job);
        } catch (const std::bad_alloc&) {
            coded = false;
        }
        if (!coded)
            throw EInvalidGraphic(std::string(SErrorCreatingPNG.Text()));
        if (aborting)
            return;
    }
    job.IO.Flush();
}

} // namespace

void WritePNGStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                    TRSMask* AlphaMask) {
    WritePNGPlane(Stream, Bitmap, IOParams, Progress, codec_detail::TAlphaPlane(AlphaMask));
}

// ---- rows straight from a reader

namespace {

// The writer as the end of a row pipeline: colour rows (already in the file's R, G, B
// order) as 8-bit RGB that is not interlaced, the rows a save of an rs24RGB bitmap without
// transparency and with more than one sample writes. The blocks are coded a run at a time
// as the rows arrive (the same blocks and bytes as the whole image gives); only the rows
// of the run and the few before it that the next run's window reads are held.
class TPNGRowSink final : public TRSRowSink {
  public:
    TPNGRowSink(TStream& Stream, TProgressRec& Progress) {
        fJob.IO.Stream = &Stream;
        fJob.IO.Aborting = Progress.Aborting ? Progress.Aborting : &fLocalAbort;
        fJob.Progress = &Progress;
    }

    bool Start(int32_t Width, int32_t Height, TRSPixelFormat Format, TIOParams& Params) override {
        // One sample (grey or a palette) looks at every pixel first; interlacing reorders rows.
        if (Format != rs24RGB || Params.SamplesPerPixel() == 1 || Params.BitsPerSample() == 1 ||
            Params.PNG_Interlaced() || Width <= 0 || Height <= 0)
            return false;
        RequireNativeEngine();
        if (Params.BitsPerSample() > 8)
            Params.SetBitsPerSample(16);
        TPngWriteJob& job = fJob;
        job.Width = static_cast<uint32_t>(Width);
        job.Height = static_cast<uint32_t>(Height);
        job.ColorType = PNG_COLOR_TYPE_RGB;
        job.Depth = 8;
        job.Kind = TPngRowKind::Rgb8;
        SetJobFromParams(job, Params, -1);
        if (!CreateWriteStruct(&job) || !WriteHead(&job))
            throw EInvalidGraphic(std::string(SErrorCreatingPNG.Text()));
        job.Step = 100.0 / static_cast<double>(job.Height);
        codec_detail::TPngRows rows = PngRowsOf(job);
        rows.MakeRow = [this](uint32_t Y, uint8_t*, std::vector<uint8_t>&) {
            return fRows.data() + size_t{Y - fFirstRow} * fJob.RowBytes;
        };
        fDeflater = std::make_unique<codec_detail::TPngDeflater>(rows);
        fChunks = std::make_unique<TPngIdatChunks>(TPngIdatChunks{job});
        // Runs of blocks large enough for every thread to take several.
        const int32_t threads = std::max(GetGlobalSettings()->ImageProcMaxThreads(), 1);
        fRunBlocks = std::max(32, 4 * threads);
        return !*job.IO.Aborting;
    }
    bool Put(uint8_t* const* Rows, int32_t Count) override {
        const size_t rb = fJob.RowBytes;
        for (int32_t i = 0; i < Count; ++i) {
            const size_t at = fRows.size();
            fRows.resize(at + rb);
            std::memcpy(fRows.data() + at, Rows[i], rb);
        }
        fNextRow += static_cast<uint32_t>(Count);
        const uint32_t per = fDeflater->RowsPerBlock();
        // Whole runs as soon as their rows are there; the last blocks wait for Finish.
        while (fNextBlock + fRunBlocks < fDeflater->Blocks() &&
               fNextRow >= static_cast<uint32_t>(fNextBlock + fRunBlocks) * per)
            if (!CodeRun(fNextBlock + fRunBlocks))
                return false;
        return !*fJob.IO.Aborting;
    }
    bool Finish() override {
        if (!fDeflater || fFailed || *fJob.IO.Aborting || fNextRow != fJob.Height)
            return false;
        if (!CodeRun(fDeflater->Blocks()))
            return false;
        fChunks->End();
        fJob.IO.Flush();
        return !*fJob.IO.Aborting;
    }

  private:
    // Codes the blocks up to End from the rows held, then keeps only the rows the next run reads.
    bool CodeRun(int32_t End) {
        const codec_detail::TPngDeflateResult r = fDeflater->Code(
            fNextBlock, End, [this](const uint8_t* D, size_t N) { return fChunks->Put(D, N); },
            [this](uint32_t Rows) { return fChunks->RowsDone(Rows); });
        if (r == codec_detail::TPngDeflateResult::pdrFailed)
            throw EInvalidGraphic(std::string(SErrorCreatingPNG.Text()));
        if (r != codec_detail::TPngDeflateResult::pdrDone) {
            fFailed = true;
            return false;
        }
        fNextBlock = End;
        if (End < fDeflater->Blocks()) {
            const uint32_t keep = fDeflater->FirstRowNeeded(End);
            const size_t drop = size_t{keep - fFirstRow} * fJob.RowBytes;
            fRows.erase(fRows.begin(), fRows.begin() + static_cast<std::ptrdiff_t>(drop));
            fFirstRow = keep;
        }
        return true;
    }

    bool fLocalAbort = false;
    TPngWriteJob fJob;
    std::unique_ptr<codec_detail::TPngDeflater> fDeflater;
    std::unique_ptr<TPngIdatChunks> fChunks;
    std::vector<uint8_t> fRows; // rows fFirstRow .. fNextRow - 1, in the file's layout
    uint32_t fFirstRow = 0, fNextRow = 0;
    int32_t fNextBlock = 0, fRunBlocks = 32;
    bool fFailed = false;
};

} // namespace

std::unique_ptr<TRSRowSink> CreatePNGRowSink(TStream& Stream, TProgressRec& Progress) {
    return std::make_unique<TPNGRowSink>(Stream, Progress);
}

namespace {

// "Interlaced" for an interlaced image.
std::string PNGInfoDetail(const TIOParams& P) {
    return P.PNG_Interlaced() ? "Interlaced" : "";
}

} // namespace

void RegisterPNGCodec() {
    TRSIOCodec codec;
    codec.CreateRowSink = CreatePNGRowSink;
    codec.ReadRows = ReadPNGRows;
    codec.Read = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Pr, bool Preview,
                    TRSCodecReadArgs&) { ReadPNGStream(S, B, P, Pr, Preview); };
    codec.Write = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Pr, TRSCodecWriteArgs& Args) {
        WritePNGPlane(S, B, P, Pr, codec_detail::TAlphaPlane(Args.AlphaChannel));
    };
    RegisterFormatRecord(TRSFormatDescriptor{.FileType = ft::PNG,
                                             .FullName = "Portable Network Graphics",
                                             .Extensions = "PNG",
                                             .DialogPage = TPreviewParams{TPreviewParamsItem::ppPNG},
                                             .CanRead = true,
                                             .CanWrite = true,
                                             .SaveRoute = TRSSaveRoute::rssrCodec,
                                             .AdaptCode = ft::PNG,
                                             .LoadRoute = TRSLoadRoute::rslrCodec,
                                             .NamePatterns = "*.PNG",
                                             .WriteAlphaMask = true,
                                             .InfoDetail = PNGInfoDetail,
                                             .Place = 90,
                                             .Detect = {{70, IsPNGContentStream}},
                                             .Codec = std::move(codec)});
}

void UnregisterPNGCodec() {
    UnregisterFormatRecord(ft::PNG);
}

} // namespace rs
