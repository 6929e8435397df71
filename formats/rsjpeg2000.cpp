#include "rsjpeg2000.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "ownmodules.h"
#include "rastrumio.h"
#include "rsconvertcolor.h"
#include "rsformats.h"
#include "rsimagecheck.h"
#include "rsioparams.h"
#include "rsjpeg2000_module_p.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsplugins.h"
#include "rsrowengine.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "rsutils_sys.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// What a decode may commit: the larger of this and kJ2000BytesPerStoredByte for every byte
// of coded data. Wavelet coding has no useful bound of its own (a blank image codes to a
// few bytes), so the bound is the one every reader keeps: no input of N bytes makes more
// than max(64 MiB, 1024 N).
constexpr int64_t kJ2000FreeBytes = int64_t{64} << 20;
constexpr int64_t kJ2000BytesPerStoredByte = 1024;
// The library keeps every decoded sample twice as a 32-bit integer (the tile's and the
// image's), while the decode runs.
constexpr int64_t kJ2000LibraryBytesPerSample = 8;

// ---------------------------------------------------------------------------
// The YCbCr tables, built once.

std::once_flag gJ2000Once;
std::array<std::array<int32_t, 256>, 4> gJ2000YCbCr{};

void BuildJ2000Tables() {
    // The factors in single precision from the luma weights, as the tables always had them.
    const float kR = 2.0f - 2.0f * 0.299f;
    const float kB = 2.0f - 2.0f * 0.114f;
    const float kRG = 0.299f * kR / 0.587f;
    const float kBG = 0.114f * kB / 0.587f;
    for (int32_t i = 0; i < 256; ++i) {
        const int32_t d = i - 128;
        gJ2000YCbCr[0][i] = static_cast<int32_t>(Round(static_cast<double>(kR) * d));
        gJ2000YCbCr[1][i] = static_cast<int32_t>(Round(static_cast<double>(kB) * d));
        gJ2000YCbCr[2][i] = -static_cast<int32_t>(Round(static_cast<double>(kRG) * d));
        gJ2000YCbCr[3][i] = -static_cast<int32_t>(Round(static_cast<double>(kBG) * d));
    }
}

uint8_t J2000ClampByte(int32_t v) {
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// The library's calls (rsjpeg2000_module_p.h), its module opened at the first use; nullptr
// when the module cannot be opened or is of another build.
const TRsJ2000Table* J2000LibOrNull() {
    static const auto* const table = static_cast<const TRsJ2000Table*>(
        OwnModuleTable(kJ2000ModuleFile, kJ2000TableEntry, sizeof(TRsJ2000Table)));
    return table;
}

// The library's calls, once RequireJ2000Engine has passed.
const TRsJ2000Table& J2000Lib() {
    return *J2000LibOrNull();
}

// The engine in use must be ours, and our engine needs the library's module: without either
// the read or write raises the format's missing-library error (for the module, one that names
// it and the folders searched, which the I/O component turns into a refusal).
void RequireJ2000Engine() {
    if (ActiveJPEG2000Engine() == TRSImagingEngine::rsenDLL)
        throw ERSJPEG2000Exception(
            SRequiredLibraryFile(GetGlobalSettings()->RastrumVersion().RSLibVersionStr));
    if (!J2000LibOrNull())
        throw EOwnModuleMissingAs<ERSJPEG2000Exception>(MissingOwnModuleText(kJ2000ModuleFile));
}

// ---------------------------------------------------------------------------
// The library's stream over ours. Nothing raised by our streams crosses the library's
// frames: a failing stream reads as the end of the data, a failing write as a refusal.

struct TJ2000Source {
    TStream* Stream = nullptr;
    int64_t Start = 0;
    int64_t Length = 0;
};

OPJ_SIZE_T J2000SourceRead(void* Buffer, OPJ_SIZE_T Count, void* User) {
    auto* src = static_cast<TJ2000Source*>(User);
    try {
        const int64_t got = src->Stream->Read(Buffer, static_cast<int64_t>(Count));
        return got > 0 ? static_cast<OPJ_SIZE_T>(got) : static_cast<OPJ_SIZE_T>(-1);
    } catch (...) {
        return static_cast<OPJ_SIZE_T>(-1);
    }
}

OPJ_OFF_T J2000SourceSkip(OPJ_OFF_T Count, void* User) {
    auto* src = static_cast<TJ2000Source*>(User);
    try {
        const int64_t pos = src->Stream->Position();
        const int64_t target = std::clamp<int64_t>(pos + Count, src->Start, src->Start + src->Length);
        src->Stream->Seek(target, TSeekOrigin::soBeginning);
        return static_cast<OPJ_OFF_T>(target - pos);
    } catch (...) {
        return -1;
    }
}

OPJ_BOOL J2000SourceSeek(OPJ_OFF_T Offset, void* User) {
    auto* src = static_cast<TJ2000Source*>(User);
    if (Offset < 0 || Offset > src->Length)
        return OPJ_FALSE;
    try {
        return src->Stream->Seek(src->Start + Offset, TSeekOrigin::soBeginning) == src->Start + Offset;
    } catch (...) {
        return OPJ_FALSE;
    }
}

OPJ_SIZE_T J2000SinkWrite(void* Buffer, OPJ_SIZE_T Count, void* User) {
    auto* sink = static_cast<TMemoryStream*>(User);
    try {
        sink->WriteBuffer(Buffer, static_cast<int64_t>(Count));
        return Count;
    } catch (...) {
        return static_cast<OPJ_SIZE_T>(-1);
    }
}

OPJ_OFF_T J2000SinkSkip(OPJ_OFF_T Count, void* User) {
    auto* sink = static_cast<TMemoryStream*>(User);
    const int64_t pos = sink->Position();
    if (pos + Count < 0)
        return -1;
    sink->Seek(pos + Count, TSeekOrigin::soBeginning);
    return Count;
}

OPJ_BOOL J2000SinkSeek(OPJ_OFF_T Offset, void* User) {
    auto* sink = static_cast<TMemoryStream*>(User);
    if (Offset < 0)
        return OPJ_FALSE;
    sink->Seek(Offset, TSeekOrigin::soBeginning);
    return OPJ_TRUE;
}

void J2000Silent(const char*, void*) {}

struct TJ2000CodecFree {
    void operator()(opj_codec_t* c) const { J2000Lib().destroy_codec(c); }
};
struct TJ2000StreamFree {
    void operator()(opj_stream_t* s) const { J2000Lib().stream_destroy(s); }
};
struct TJ2000ImageFree {
    void operator()(opj_image_t* i) const { J2000Lib().image_destroy(i); }
};
using TJ2000Codec = std::unique_ptr<opj_codec_t, TJ2000CodecFree>;
using TJ2000Stream = std::unique_ptr<opj_stream_t, TJ2000StreamFree>;
using TJ2000Image = std::unique_ptr<opj_image_t, TJ2000ImageFree>;

TJ2000Codec NewJ2000Codec(bool Decoder, OPJ_CODEC_FORMAT Format) {
    TJ2000Codec codec(Decoder ? J2000Lib().create_decompress(Format) : J2000Lib().create_compress(Format));
    if (codec) {
        J2000Lib().set_info_handler(codec.get(), J2000Silent, nullptr);
        J2000Lib().set_warning_handler(codec.get(), J2000Silent, nullptr);
        J2000Lib().set_error_handler(codec.get(), J2000Silent, nullptr);
    }
    return codec;
}

// The library's worker threads follow the processing-thread rule of every whole-image
// operation (the settings' ImageProcMaxThreads, at most the cores, one for an image below
// ImageProcThreadsMinSize pixels), so a caller that asks for one thread gets one. Pixels < 0:
// the size is not known yet.
int32_t J2000Threads(int64_t Pixels) {
    const int32_t threads =
        Pixels < 0 ? std::min(GetGlobalSettings()->ImageProcMaxThreads(), GetCoreCount())
                   : GetProcessingThreadCount(static_cast<int32_t>(std::min<int64_t>(Pixels, INT32_MAX)), 1);
    return std::max(threads, 1);
}

int64_t J2000CeilDivPow2(int64_t a, int32_t r) {
    return (a + (int64_t{1} << r) - 1) >> r;
}

// ---------------------------------------------------------------------------
// Reading.

// How one image column or row maps to a component's samples.
struct TJ2000Axis {
    bool Direct = true;
    std::vector<int32_t> Index; // without Direct: the component's sample of each pixel
};

// The samples of a component at output positions 0 .. Count-1 of one axis: reference
// position (Origin + i) on a grid of Step, whose first sample lies at First.
TJ2000Axis J2000AxisOf(int64_t Origin, int64_t Count, uint32_t Step, int64_t First, uint32_t Samples) {
    TJ2000Axis a;
    if (Step == 1 && First == Origin && Samples == Count)
        return a;
    a.Direct = false;
    a.Index.resize(static_cast<size_t>(Count));
    for (int64_t i = 0; i < Count; ++i) {
        const int64_t k = (Origin + i) / Step - First;
        a.Index[static_cast<size_t>(i)] = k < 0 || k >= Samples ? 0 : static_cast<int32_t>(k);
    }
    return a;
}

// One component as the rows read it: its samples made unsigned, and its grid.
struct TJ2000Plane {
    const opj_image_comp_t* Comp = nullptr;
    int64_t Offset = 0; // 2^(p-1) for signed samples
    int64_t Max = 0;    // 2^p - 1
    int32_t Precision = 0;
    TJ2000Axis X, Y;

    // The sample of pixel (x, y), unsigned, 0 .. 2^p - 1.
    uint32_t At(int32_t x, int32_t y) const {
        const size_t sx =
            X.Direct ? static_cast<size_t>(x) : static_cast<size_t>(X.Index[static_cast<size_t>(x)]);
        const size_t sy =
            Y.Direct ? static_cast<size_t>(y) : static_cast<size_t>(Y.Index[static_cast<size_t>(y)]);
        const int64_t v = int64_t{Comp->data[sy * Comp->w + sx]} + Offset;
        return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, Max));
    }
    // The sample's top 8 or 16 bits (a 1-bit sample becomes 0 or 128 as 8 bits).
    uint8_t Top8(int32_t x, int32_t y) const {
        return static_cast<uint8_t>((uint64_t{At(x, y)} << (64 - Precision)) >> 56);
    }
    uint16_t Top16(int32_t x, int32_t y) const {
        return static_cast<uint16_t>((uint64_t{At(x, y)} << (64 - Precision)) >> 48);
    }
};

bool J2000PlaneOf(const opj_image_t& Image, uint32_t Index, int32_t Reduce, int64_t X0, int64_t Y0, int32_t W,
                  int32_t H, TJ2000Plane& Plane) {
    const opj_image_comp_t& c = Image.comps[Index];
    if (!c.data || c.prec < 1 || c.prec > 32 || c.dx == 0 || c.dy == 0 || c.w == 0 || c.h == 0)
        return false;
    Plane.Comp = &c;
    Plane.Precision = static_cast<int32_t>(c.prec);
    Plane.Max = (int64_t{1} << c.prec) - 1;
    Plane.Offset = c.sgnd ? int64_t{1} << (c.prec - 1) : 0;
    // The component's first sample on the reduced reference grid.
    const int64_t firstX = J2000CeilDivPow2((int64_t{Image.x0} + c.dx - 1) / c.dx, Reduce);
    const int64_t firstY = J2000CeilDivPow2((int64_t{Image.y0} + c.dy - 1) / c.dy, Reduce);
    Plane.X = J2000AxisOf(X0, W, c.dx, firstX, c.w);
    Plane.Y = J2000AxisOf(Y0, H, c.dy, firstY, c.h);
    return true;
}

enum class TJ2000Space : uint8_t { Gray, RGB, YCbCr, CMYK };

struct TJ2000Layout {
    TJ2000Space Space = TJ2000Space::Gray;
    uint32_t Colour[4] = {0, 0, 0, 0}; // the components of the colour channels
    int32_t ColourCount = 1;
    int64_t Alpha = -1; // the opacity component, or -1
};

// Which components make the picture; false for colour spaces this reader does not take.
bool J2000LayoutOf(const opj_image_t& Image, TJ2000Layout& L) {
    const uint32_t n = Image.numcomps;
    if (n == 0 || !Image.comps)
        return false;
    const OPJ_COLOR_SPACE cs = Image.color_space;
    const bool unsaid = cs == OPJ_CLRSPC_UNKNOWN || cs == OPJ_CLRSPC_UNSPECIFIED;
    if (cs == OPJ_CLRSPC_GRAY || (unsaid && n < 3)) {
        L.Space = TJ2000Space::Gray;
        L.ColourCount = 1;
    } else if ((cs == OPJ_CLRSPC_SRGB || unsaid || cs == OPJ_CLRSPC_SYCC) && n >= 3) {
        // A full first component and second and third components subsampled alike are luma
        // and chroma, whatever the file says: RGB is never subsampled (the library's own tools
        // read such files the same way).
        const opj_image_comp_t* k = Image.comps;
        const bool chroma = k[0].dx == 1 && k[0].dy == 1 && (k[1].dx != 1 || k[1].dy != 1) &&
                            k[1].dx == k[2].dx && k[1].dy == k[2].dy;
        L.Space = cs == OPJ_CLRSPC_SYCC || chroma ? TJ2000Space::YCbCr : TJ2000Space::RGB;
        L.ColourCount = 3;
    } else if (cs == OPJ_CLRSPC_CMYK && n >= 4) {
        // Cyan, magenta, yellow and black ink, in that order.
        L.Space = TJ2000Space::CMYK;
        L.ColourCount = 4;
    } else {
        return false;
    }
    for (int32_t i = 0; i < L.ColourCount; ++i)
        L.Colour[i] = static_cast<uint32_t>(i);
    // An opacity component after the colour ones fills the alpha channel.
    for (uint32_t i = static_cast<uint32_t>(L.ColourCount); i < n; ++i)
        if (Image.comps[i].alpha != 0) {
            L.Alpha = i;
            break;
        }
    // One component more than the colours and nothing saying what it is (a code stream has
    // no channel definitions): the opacity, as grey + alpha and RGBA pictures store it, when it
    // covers the picture as one of the colour components does (on that component's grid: a
    // 4th component subsampled as the 3rd is).
    const auto extra = static_cast<uint32_t>(L.ColourCount);
    if (L.Alpha < 0 && n == extra + 1) {
        const opj_image_comp_t& a = Image.comps[extra];
        for (uint32_t i = 0; i < extra && L.Alpha < 0; ++i) {
            const opj_image_comp_t& c = Image.comps[i];
            if (a.dx == c.dx && a.dy == c.dy && a.w == c.w && a.h == c.h)
                L.Alpha = extra;
        }
    }
    return true;
}

TRSPixelFormat J2000PixelFormatOf(const TJ2000Layout& L, int32_t Precision, bool Native) {
    using enum TRSPixelFormat;
    if (L.Space == TJ2000Space::CMYK)
        return rsCMYK; // colour (rs24RGB) after the rows without NativePixelFormat
    if (L.Space != TJ2000Space::Gray)
        return L.Space == TJ2000Space::RGB && Native && Precision > 8 ? rs48RGB : rs24RGB;
    if (Precision == 1)
        return rs1g;
    if (Precision < 8)
        return rs24RGB;
    return Precision == 8 ? rs8g : rs16g;
}

int32_t J2000BytesPerPixel(TRSPixelFormat F) {
    switch (F) {
    case TRSPixelFormat::rs1g:
        return 1;
    case TRSPixelFormat::rs8g:
        return 1;
    case TRSPixelFormat::rs16g:
        return 2;
    case TRSPixelFormat::rs48RGB:
        return 6;
    case TRSPixelFormat::rsCMYK:
        return 4;
    default:
        return 3;
    }
}

// The reduction asked for: J2000_Reduce, or with -1 the one that brings the image nearest
// above LoadToWidth x LoadToHeight; never more than the file's resolutions allow.
int32_t J2000ReductionOf(TIOParams& P, int64_t W, int64_t H, int32_t Resolutions) {
    int32_t r = P.J2000_Reduce();
    if (r == -1) {
        r = 0;
        if (P.LoadToWidth() > 0 && P.LoadToHeight() > 0) {
            const double q =
                std::min(static_cast<double>(H) / P.LoadToHeight(), static_cast<double>(W) / P.LoadToWidth());
            if (q >= 1.0)
                r = static_cast<int32_t>(Trunc(std::log2(q)));
        }
        r = std::clamp(r, 0, 5);
    }
    return std::clamp(r, 0, std::max(Resolutions - 1, 0));
}

// The whole source as the library reads it: seekable streams of known size directly,
// anything else staged in memory first (it grows with what arrives).
bool J2000SourceOf(TStream& Stream, TJ2000Source& Src, std::unique_ptr<TMemoryStream>& Staged) {
    int64_t size = -1, pos = 0;
    try {
        pos = Stream.Position();
        size = Stream.Size();
    } catch (...) {
        size = -1;
    }
    if (size >= 0 && pos >= 0 && pos <= size) {
        Src = {&Stream, pos, size - pos};
        return true;
    }
    Staged = std::make_unique<TMemoryStream>();
    std::vector<uint8_t> chunk(size_t{1} << 16);
    try {
        for (;;) {
            const int64_t got = Stream.Read(chunk.data(), static_cast<int64_t>(chunk.size()));
            if (got <= 0)
                break;
            Staged->WriteBuffer(chunk.data(), got);
        }
    } catch (const std::bad_alloc&) {
        return false;
    } catch (...) {
        // A failing source ends the data.
    }
    Staged->SetPosition(0);
    Src = {Staged.get(), 0, Staged->Size()};
    return true;
}

void FillJ2000Params(TIOParams& P, int32_t Bits, int32_t Samples, TJ2000Space Space, int64_t FullW,
                     int64_t FullH, int64_t W, int64_t H) {
    auto* settings = GetGlobalSettings();
    P.SetImageCount(1);
    P.SetBitsPerSample(Bits);
    P.SetSamplesPerPixel(Samples);
    P.SetDpiX(settings->DefaultDPIX());
    P.SetDpiY(settings->DefaultDPIY());
    P.FreeColorMap();
    P.SetJ2000_ColorSpace(Space == TJ2000Space::Gray    ? TIOJ2000ColorSpace::ioJ2000_GRAYLEV
                          : Space == TJ2000Space::YCbCr ? TIOJ2000ColorSpace::ioJ2000_YCbCr
                                                        : TIOJ2000ColorSpace::ioJ2000_RGB);
    P.SetOriginalWidth(static_cast<int32_t>(FullW));
    P.SetOriginalHeight(static_cast<int32_t>(FullH));
    P.SetWidth(static_cast<int32_t>(W));
    P.SetHeight(static_cast<int32_t>(H));
}

// Writes the decoded planes into the bitmap's rows (and its alpha channel).
bool J2000StoreRows(const TJ2000Layout& L, const TJ2000Plane* Planes, const TJ2000Plane* Alpha, TRSBitmap& B,
                    TProgressRec& Progress) {
    using enum TRSPixelFormat;
    const int32_t w = B.Width(), h = B.Height();
    const TRSPixelFormat pf = B.PixelFormat();
    TRSBitmap* alpha = Alpha ? B.AlphaChannel() : nullptr;
    const int32_t* crToR = gJ2000YCbCr[0].data();
    const int32_t* cbToB = gJ2000YCbCr[1].data();
    const int32_t* crToG = gJ2000YCbCr[2].data();
    const int32_t* cbToG = gJ2000YCbCr[3].data();
    int32_t last = -1;
    for (int32_t y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(B.GetScanLine(y));
        if (L.Space == TJ2000Space::Gray) {
            const TJ2000Plane& g = Planes[0];
            if (pf == rs1g) {
                std::memset(row, 0, static_cast<size_t>((w + 7) / 8));
                for (int32_t x = 0; x < w; ++x)
                    if (g.At(x, y) != 0)
                        row[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
            } else if (pf == rs8g) {
                for (int32_t x = 0; x < w; ++x)
                    row[x] = g.Top8(x, y);
            } else if (pf == rs16g) {
                auto* r16 = reinterpret_cast<uint16_t*>(row);
                for (int32_t x = 0; x < w; ++x)
                    r16[x] = g.Top16(x, y);
            } else {
                for (int32_t x = 0; x < w; ++x)
                    row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = g.Top8(x, y);
            }
        } else if (L.Space == TJ2000Space::CMYK) {
            // The bitmap holds what is left of the paper: 255 - ink.
            for (int32_t x = 0; x < w; ++x)
                for (int32_t c = 0; c < 4; ++c)
                    row[4 * x + c] = static_cast<uint8_t>(255 - Planes[c].Top8(x, y));
        } else if (pf == rs48RGB) {
            auto* r16 = reinterpret_cast<uint16_t*>(row);
            for (int32_t x = 0; x < w; ++x) {
                r16[3 * x] = Planes[2].Top16(x, y);
                r16[3 * x + 1] = Planes[1].Top16(x, y);
                r16[3 * x + 2] = Planes[0].Top16(x, y);
            }
        } else if (L.Space == TJ2000Space::YCbCr) {
            for (int32_t x = 0; x < w; ++x) {
                const int32_t yy = Planes[0].Top8(x, y), cb = Planes[1].Top8(x, y), cr = Planes[2].Top8(x, y);
                row[3 * x + 2] = J2000ClampByte(yy + crToR[cr]);
                row[3 * x + 1] = J2000ClampByte(yy + cbToG[cb] + crToG[cr]);
                row[3 * x] = J2000ClampByte(yy + cbToB[cb]);
            }
        } else {
            for (int32_t x = 0; x < w; ++x) {
                row[3 * x] = Planes[2].Top8(x, y);
                row[3 * x + 1] = Planes[1].Top8(x, y);
                row[3 * x + 2] = Planes[0].Top8(x, y);
            }
        }
        if (alpha) {
            auto* a = static_cast<uint8_t*>(alpha->GetScanLine(y));
            for (int32_t x = 0; x < w; ++x)
                a[x] = Alpha->Top8(x, y);
        }
        if (!DoProgressIfChanged(Progress, static_cast<int32_t>(int64_t{y + 1} * 100 / h), last))
            return false;
    }
    if (alpha)
        alpha->SyncFull();
    return true;
}

// Whether every tile-part the code stream announces lies within the bytes present: walked
// from the start of the code stream (a JP2's "jp2c" box) by the marker lengths and each
// tile-part's length, before the library commits anything for the tiles. A tile-part that
// reaches past the end, or bytes where a marker belongs, make the answer false; a last
// tile-part of length 0 (up to the end) and a walk of very many tile-parts end it true (the
// library's strict reading judges the rest). A tile grid the data cannot hold (below) makes
// it false too; with GridOnly only the grid is checked. The stream's position is kept.
bool J2000TilePartsHeld(TStream& S, int64_t Start, int64_t Length, bool GridOnly) {
    const int64_t keep = S.Position();
    struct TRestore {
        TStream& S;
        int64_t At;
        ~TRestore() { S.SetPosition(At); }
    } restore{S, keep};
    auto read = [&](int64_t At, uint8_t* Buf, int64_t N) {
        S.SetPosition(At);
        return S.ReadFully(Buf, N) == N;
    };
    auto be = [](const uint8_t* P, int N) {
        uint64_t v = 0;
        for (int i = 0; i < N; ++i)
            v = (v << 8) | P[i];
        return v;
    };
    int64_t cs = Start, end = Start + Length;
    uint8_t b[16];
    if (!read(Start, b, 2))
        return false;
    if (!(b[0] == 0xFF && b[1] == 0x4F)) {
        // A JP2: the boxes up to the code stream's.
        int64_t at = Start;
        bool found = false;
        for (int n = 0; n < 4096 && at + 8 <= end; ++n) {
            if (!read(at, b, 8))
                return false;
            int64_t len = static_cast<int64_t>(be(b, 4)), head = 8;
            if (len == 1) {
                if (!read(at + 8, b + 8, 8))
                    return false;
                len = static_cast<int64_t>(be(b + 8, 8) & 0x7FFFFFFFFFFFFFFF);
                head = 16;
            } else if (len == 0) {
                len = end - at;
            }
            if (len < head)
                return false;
            len = std::min(len, end - at); // a box past the end ends with the data
            if (std::memcmp(b + 4, "jp2c", 4) == 0) {
                cs = at + head;
                end = std::min(end, at + len);
                found = true;
                break;
            }
            at += len;
        }
        if (!found)
            return true; // the library finds what is wrong
    }
    // The tile grid the image and tile sizes declare. The library sets up a record for every
    // tile and tile-component of the grid while it reads the header, whether the tile has data
    // or not (an absent tile decodes empty). A grid of at most kFreeTiles tiles and
    // kFreeTileComponents tile-components costs a few megabytes whatever the data hold; a
    // larger one must have bytes for a tile-part of each tile (14 at least: its start and data
    // markers), else it is refused before the library sets the records up.
    constexpr int64_t kFreeTiles = 256, kFreeTileComponents = 1024;
    if (read(cs, b, 2) && b[0] == 0xFF && b[1] == 0x4F) {
        uint8_t siz[40];
        if (!read(cs + 2, siz, 40) || siz[0] != 0xFF || siz[1] != 0x51)
            return false;
        const int64_t xs = static_cast<int64_t>(be(siz + 6, 4)), ys = static_cast<int64_t>(be(siz + 10, 4));
        const int64_t xo = static_cast<int64_t>(be(siz + 14, 4)), yo = static_cast<int64_t>(be(siz + 18, 4));
        const int64_t xt = static_cast<int64_t>(be(siz + 22, 4)), yt = static_cast<int64_t>(be(siz + 26, 4));
        const int64_t xto = static_cast<int64_t>(be(siz + 30, 4)),
                      yto = static_cast<int64_t>(be(siz + 34, 4));
        if (xt == 0 || yt == 0 || xs <= xto || ys <= yto || xs <= xo || ys <= yo)
            return false;
        const int64_t across = (xs - xto + xt - 1) / xt, down = (ys - yto + yt - 1) / yt;
        const int64_t components = static_cast<int64_t>(be(siz + 38, 2));
        const int64_t paid = (end - cs) / 14;
        const bool free = across <= kFreeTiles && down <= kFreeTiles && across * down <= kFreeTiles &&
                          across * down * components <= kFreeTileComponents;
        if (!free && (across > paid || down > paid || across * down > paid))
            return false;
    }
    if (GridOnly)
        return true;
    int64_t at = cs + 2;
    bool tileParts = false;
    for (int n = 0; n < (1 << 20); ++n) {
        // Tile-parts that end with the data, without the end-of-code-stream marker: the
        // decoder takes what they hold (as OpenJPEG's own tools do).
        if (at == end && tileParts)
            return true;
        if (!read(at, b, 2) || b[0] != 0xFF)
            return false;
        const uint16_t marker = static_cast<uint16_t>(be(b, 2));
        if (marker == 0xFFD9)
            return true; // the end of the code stream
        if (marker >= 0xFF30 && marker <= 0xFF3F) {
            at += 2; // reserved markers without a segment
            continue;
        }
        if (!read(at + 2, b, 8))
            return false;
        if (marker == 0xFF90) {
            const int64_t psot = static_cast<int64_t>(be(b + 4, 4));
            if (psot == 0)
                return true; // the last tile-part, up to the end
            if (psot < 14 || psot > end - at)
                return false;
            at += psot;
            tileParts = true;
            continue;
        }
        const int64_t len = static_cast<int64_t>(be(b, 2));
        if (len < 2 || len > end - at - 2)
            return false;
        at += 2 + len;
    }
    return true;
}

void ReadJ2000Core(TStream& Stream, TRSBitmap& Bitmap, TIOParams& Params, bool ParamsOnly,
                   TProgressRec& Progress, bool* Signed) {
    TJ2000Source src;
    std::unique_ptr<TMemoryStream> staged;
    if (!J2000SourceOf(Stream, src, staged))
        return SetAbort(Progress);
    OPJ_CODEC_FORMAT format;
    {
        TStream& s = *src.Stream;
        if (IsJP2Stream(s))
            format = OPJ_CODEC_JP2;
        else if (IsJ2KStream(s))
            format = OPJ_CODEC_J2K;
        else
            return SetAbort(Progress);
    }
    TJ2000Codec codec = NewJ2000Codec(true, format);
    TJ2000Stream stream(J2000Lib().stream_create(size_t{1} << 16, OPJ_TRUE));
    if (!codec || !stream)
        return SetAbort(Progress);
    J2000Lib().stream_set_user_data(stream.get(), &src, nullptr);
    J2000Lib().stream_set_user_data_length(stream.get(), static_cast<OPJ_UINT64>(src.Length));
    J2000Lib().stream_set_read_function(stream.get(), J2000SourceRead);
    J2000Lib().stream_set_skip_function(stream.get(), J2000SourceSkip);
    J2000Lib().stream_set_seek_function(stream.get(), J2000SourceSeek);

    opj_dparameters_t dp;
    J2000Lib().set_default_decoder_parameters(&dp);
    if (!J2000Lib().setup_decoder(codec.get(), &dp))
        return SetAbort(Progress);
    // Data that end early or do not end as they should are refused, not patched over.
    J2000Lib().decoder_set_strict_mode(codec.get(), OPJ_TRUE);
    // The size is not known yet: the thread count the setting allows.
    J2000Lib().codec_set_threads(codec.get(), J2000Threads(-1));

    // The library sets up every tile while it reads the header.
    if (!J2000TilePartsHeld(*src.Stream, src.Start, src.Length, true))
        return SetAbort(Progress);
    opj_image_t* raw = nullptr;
    if (!J2000Lib().read_header(stream.get(), codec.get(), &raw)) {
        J2000Lib().image_destroy(raw);
        return SetAbort(Progress);
    }
    TJ2000Image image(raw);
    TJ2000Layout layout;
    if (!J2000LayoutOf(*image, layout) || image->x1 <= image->x0 || image->y1 <= image->y0)
        return SetAbort(Progress);
    for (int32_t i = 0; i < layout.ColourCount; ++i)
        if (layout.Colour[i] >= image->numcomps)
            return SetAbort(Progress);
    const opj_image_comp_t& first = image->comps[layout.Colour[0]];
    if (first.prec < 1 || first.prec > 32)
        return SetAbort(Progress);
    const int32_t precision = static_cast<int32_t>(first.prec);

    int32_t resolutions = 1;
    if (opj_codestream_info_v2_t* info = J2000Lib().get_cstr_info(codec.get())) {
        if (info->m_default_tile_info.tccp_info)
            resolutions = static_cast<int32_t>(info->m_default_tile_info.tccp_info[0].numresolutions);
        for (uint32_t c = 1; c < info->nbcomps && info->m_default_tile_info.tccp_info; ++c)
            resolutions = std::min(
                resolutions, static_cast<int32_t>(info->m_default_tile_info.tccp_info[c].numresolutions));
        J2000Lib().destroy_cstr_info(&info);
    }
    const int64_t fullW = int64_t{image->x1} - image->x0, fullH = int64_t{image->y1} - image->y0;
    const int32_t reduce = J2000ReductionOf(Params, fullW, fullH, resolutions);
    const int64_t x0 = J2000CeilDivPow2(image->x0, reduce), y0 = J2000CeilDivPow2(image->y0, reduce);
    const int64_t w = J2000CeilDivPow2(image->x1, reduce) - x0, h = J2000CeilDivPow2(image->y1, reduce) - y0;
    const TRSPixelFormat headerFormat = J2000PixelFormatOf(layout, precision, Params.NativePixelFormat());

    TRSImageHeader declared;
    declared.Width = w;
    declared.Height = h;
    declared.BitsPerPixel = J2000BytesPerPixel(headerFormat) * 8;
    declared.Compression = TRSCompressionKind::ckUnbounded;
    if (CheckImageHeader(declared, src.Length).Result == TRSReadResult::irFailed || fullW > INT32_MAX ||
        fullH > INT32_MAX)
        return SetAbort(Progress);
    FillJ2000Params(Params, precision, layout.ColourCount + (layout.Alpha >= 0 ? 1 : 0), layout.Space, fullW,
                    fullH, w, h);
    if (ParamsOnly)
        return;

    // What the decode commits, against what the data may make.
    int64_t samples = 0;
    for (uint32_t c = 0; c < image->numcomps; ++c) {
        const opj_image_comp_t& k = image->comps[c];
        if (k.dx == 0 || k.dy == 0)
            return SetAbort(Progress);
        const int64_t cw = J2000CeilDivPow2((int64_t{image->x1} + k.dx - 1) / k.dx, reduce) -
                           J2000CeilDivPow2((int64_t{image->x0} + k.dx - 1) / k.dx, reduce);
        const int64_t ch = J2000CeilDivPow2((int64_t{image->y1} + k.dy - 1) / k.dy, reduce) -
                           J2000CeilDivPow2((int64_t{image->y0} + k.dy - 1) / k.dy, reduce);
        samples += cw * ch;
        if (samples > (int64_t{1} << 40))
            return SetAbort(Progress);
    }
    // A palette expands the one component into colour: count the bitmap as colour then.
    const int64_t commit = samples * kJ2000LibraryBytesPerSample + w * h * (6 + 1);
    if (commit > std::max(kJ2000FreeBytes, src.Length * kJ2000BytesPerStoredByte))
        return SetAbort(Progress);

    if (!J2000TilePartsHeld(*src.Stream, src.Start, src.Length, false))
        return SetAbort(Progress);
    InitJ2000Library();
    if (reduce > 0 && !J2000Lib().set_decoded_resolution_factor(codec.get(), static_cast<OPJ_UINT32>(reduce)))
        return SetAbort(Progress);
    if (!J2000Lib().decode(codec.get(), stream.get(), image.get()) ||
        !J2000Lib().end_decompress(codec.get(), stream.get()))
        return SetAbort(Progress);

    // The decode may have changed the components: a palette makes colour of one component,
    // channel definitions reorder them.
    TJ2000Layout decoded;
    if (!J2000LayoutOf(*image, decoded))
        return SetAbort(Progress);
    const TRSPixelFormat pf = J2000PixelFormatOf(
        decoded, static_cast<int32_t>(image->comps[decoded.Colour[0]].prec), Params.NativePixelFormat());
    if (Signed)
        *Signed = image->comps[decoded.Colour[0]].sgnd != 0;
    if (decoded.Space != layout.Space || (decoded.Alpha >= 0) != (layout.Alpha >= 0))
        FillJ2000Params(Params, static_cast<int32_t>(image->comps[decoded.Colour[0]].prec),
                        decoded.ColourCount + (decoded.Alpha >= 0 ? 1 : 0), decoded.Space, fullW, fullH, w,
                        h);
    TJ2000Plane planes[4];
    for (int32_t i = 0; i < decoded.ColourCount; ++i)
        if (!J2000PlaneOf(*image, decoded.Colour[i], reduce, x0, y0, static_cast<int32_t>(w),
                          static_cast<int32_t>(h), planes[i]))
            return SetAbort(Progress);
    TJ2000Plane alphaPlane;
    const bool hasAlpha =
        decoded.Alpha >= 0 && J2000PlaneOf(*image, static_cast<uint32_t>(decoded.Alpha), reduce, x0, y0,
                                           static_cast<int32_t>(w), static_cast<int32_t>(h), alphaPlane);
    Bitmap.FreeImage(true);
    if (!Bitmap.Allocate(static_cast<int32_t>(w), static_cast<int32_t>(h), pf))
        return SetAbort(Progress);
    if (!J2000StoreRows(decoded, planes, hasAlpha && pf != TRSPixelFormat::rs1g ? &alphaPlane : nullptr,
                        Bitmap, Progress))
        return;
    if (hasAlpha && pf == TRSPixelFormat::rs1g)
        Params.SetSamplesPerPixel(decoded.ColourCount); // a 1-bit picture keeps no alpha
    if (decoded.Space == TJ2000Space::CMYK) {
        // Ink is delivered as 8-bit rsCMYK, or as colour without NativePixelFormat.
        Params.SetBitsPerSample(8);
        if (!Params.NativePixelFormat()) {
            // The rows through the bitmap library's CMYK conversion (what a format change
            // does), the alpha channel staying.
            TRSBitmap rgb;
            if (!rgb.Allocate(Bitmap.Width(), Bitmap.Height(), TRSPixelFormat::rs24RGB)) {
                Bitmap.FreeImage(true);
                return SetAbort(Progress);
            }
            for (int32_t y = 0; y < Bitmap.Height(); ++y)
                CMYKRowToRGB(Bitmap.GetScanLine(y), rgb.GetScanLine(y), Bitmap.Width(), nullptr);
            if (Bitmap.HasAlphaChannel())
                rgb.ReplaceAlphaChannel(Bitmap.DetachAlphaChannel(false));
            Bitmap.Swap(&rgb);
            Params.SetSamplesPerPixel(Bitmap.HasAlphaChannel() ? 4 : 3);
        }
    }
}

// ---------------------------------------------------------------------------
// Writing.

void WriteJ2000Core(TStream& Stream, TRSBitmap& Bitmap, TIOParams& P, int32_t Format,
                    TProgressRec& Progress) {
    using enum TRSPixelFormat;
    InitJ2000Library();
    const TRSPixelFormat pf = Bitmap.PixelFormat();
    if (Bitmap.IsEmpty() || (pf != rs1g && pf != rs8g && pf != rs16g && pf != rs24RGB && pf != rs48RGB))
        return SetAbort(Progress);
    if (pf == rs1g || pf == rs8g || pf == rs16g) {
        P.SetBitsPerSample(pf == rs1g ? 1 : pf == rs8g ? 8 : 16);
        P.SetJ2000_ColorSpace(TIOJ2000ColorSpace::ioJ2000_GRAYLEV);
    }
    const double rate = P.J2000_Rate();
    const int32_t bits = P.BitsPerSample();
    if (!(rate > 0.0) || bits < 1 || bits > 16)
        return SetAbort(Progress);
    const bool gray = P.J2000_ColorSpace() == TIOJ2000ColorSpace::ioJ2000_GRAYLEV;
    // Transparency goes with the colour as one more component (not for a 1-bit picture).
    const bool alpha = Bitmap.HasAlphaChannel() && !Bitmap.AlphaChannel()->Full() && bits > 1;
    const uint32_t colours = gray ? 1 : 3;
    const uint32_t n = colours + (alpha ? 1 : 0);
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    const double maxval = static_cast<double>((1u << bits) - 1);

    std::array<opj_image_cmptparm_t, 4> parms{};
    for (uint32_t c = 0; c < n; ++c) {
        parms[c].dx = parms[c].dy = 1;
        parms[c].w = static_cast<OPJ_UINT32>(w);
        parms[c].h = static_cast<OPJ_UINT32>(h);
        parms[c].prec = static_cast<OPJ_UINT32>(bits);
        parms[c].sgnd = 0;
    }
    TJ2000Image image(J2000Lib().image_create(n, parms.data(), gray ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB));
    if (!image)
        return SetAbort(Progress);
    image->x0 = image->y0 = 0;
    image->x1 = static_cast<OPJ_UINT32>(w);
    image->y1 = static_cast<OPJ_UINT32>(h);
    if (alpha)
        image->comps[colours].alpha = 1;

    // The samples into the library's planes, in row bands on the processing threads. Each
    // sample is scaled to the precision exactly: v x maxval / 255 (or / 65535), truncated.
    auto* settings = GetGlobalSettings();
    const double kr = settings->RedToGrayCoef(), kg = settings->GreenToGrayCoef(),
                 kb = settings->BlueToGrayCoef();
    TRSBitmap* alphaChannel = alpha ? Bitmap.AlphaChannel() : nullptr;
    const auto maxInt = static_cast<uint64_t>(maxval);
    std::array<OPJ_INT32, 256> from8{};
    for (uint32_t v = 0; v < 256; ++v)
        from8[v] = static_cast<OPJ_INT32>(v * maxInt / 255);
    const auto from16 = [maxInt](uint16_t v) { return static_cast<OPJ_INT32>(v * maxInt / 65535); };
    const auto fillRow = [&](int32_t y) {
        const auto* row = static_cast<const uint8_t*>(Bitmap.GetScanLine(y));
        const size_t base = static_cast<size_t>(y) * static_cast<size_t>(w);
        if (alphaChannel) {
            const auto* a = static_cast<const uint8_t*>(alphaChannel->GetScanLine(y));
            OPJ_INT32* o = image->comps[colours].data + base;
            for (int32_t x = 0; x < w; ++x)
                o[x] = from8[a[x]];
        }
        if (gray) {
            OPJ_INT32* g = image->comps[0].data + base;
            for (int32_t x = 0; x < w; ++x) {
                switch (pf) {
                case rs1g:
                    g[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
                    break;
                case rs8g:
                    g[x] = row[x];
                    break;
                case rs16g:
                    g[x] = reinterpret_cast<const uint16_t*>(row)[x];
                    break;
                case rs48RGB: {
                    const auto* p = reinterpret_cast<const uint16_t*>(row) + 3 * x;
                    g[x] = static_cast<OPJ_INT32>(
                        Trunc((p[2] * kr + p[1] * kg + p[0] * kb) / 100.0 / 65535.0 * maxval));
                    break;
                }
                default:
                    g[x] = static_cast<OPJ_INT32>(
                        Trunc((row[3 * x + 2] * kr + row[3 * x + 1] * kg + row[3 * x] * kb) / 100.0 / 255.0 *
                              maxval));
                    break;
                }
            }
            return;
        }
        OPJ_INT32* r = image->comps[0].data + base;
        OPJ_INT32* g = image->comps[1].data + base;
        OPJ_INT32* b = image->comps[2].data + base;
        if (pf == rs48RGB) {
            const auto* p = reinterpret_cast<const uint16_t*>(row);
            for (int32_t x = 0; x < w; ++x, p += 3) {
                r[x] = from16(p[2]);
                g[x] = from16(p[1]);
                b[x] = from16(p[0]);
            }
        } else {
            const uint8_t* p = row;
            for (int32_t x = 0; x < w; ++x, p += 3) {
                r[x] = from8[p[2]];
                g[x] = from8[p[1]];
                b[x] = from8[p[0]];
            }
        }
    };
    // An abort stops the write: nothing is coded, nothing written.
    int32_t last = -1;
    TRSRowJob fill(0, h, w);
    fill.Reads(&Bitmap).Reads(alphaChannel).Progress([&](int32_t Done) {
        return DoProgressIfChanged(Progress, static_cast<int32_t>(int64_t{Done} * 100 / h), last) &&
               !Aborted(Progress);
    });
    fill.ForEachRow(fillRow);
    if (fill.Stopped() || Aborted(Progress))
        return SetAbort(Progress);

    opj_cparameters_t cp;
    J2000Lib().set_default_encoder_parameters(&cp);
    cp.tcp_numlayers = 1;
    cp.cp_disto_alloc = 1;
    if (rate < 1.0) {
        cp.irreversible = 1;
        cp.tcp_rates[0] = static_cast<float>(1.0 / rate);
    } else {
        cp.irreversible = 0;
        cp.tcp_rates[0] = 0; // lossless
    }
    cp.prog_order = P.J2000_ScalableBy() == TIOJ2000ScalableBy::ioJ2000_Resolution ? OPJ_RLCP : OPJ_LRCP;
    cp.tcp_mct = n >= 3 ? 1 : 0;
    // As many resolutions as the smaller side allows, at most the usual six.
    int32_t levels = 1;
    while (levels < 6 && (std::min(w, h) >> levels) > 0)
        ++levels;
    cp.numresolution = levels;

    TJ2000Codec codec = NewJ2000Codec(false, Format == 0 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    TMemoryStream coded;
    TJ2000Stream stream(J2000Lib().stream_create(size_t{1} << 16, OPJ_FALSE));
    if (!codec || !stream || !J2000Lib().setup_encoder(codec.get(), &cp, image.get()))
        return SetAbort(Progress);
    J2000Lib().codec_set_threads(codec.get(), J2000Threads(int64_t{w} * h));
    J2000Lib().stream_set_user_data(stream.get(), &coded, nullptr);
    J2000Lib().stream_set_write_function(stream.get(), J2000SinkWrite);
    J2000Lib().stream_set_skip_function(stream.get(), J2000SinkSkip);
    J2000Lib().stream_set_seek_function(stream.get(), J2000SinkSeek);
    if (!J2000Lib().start_compress(codec.get(), image.get(), stream.get()) ||
        !J2000Lib().encode(codec.get(), stream.get()) || !J2000Lib().end_compress(codec.get(), stream.get()))
        return SetAbort(Progress);
    stream.reset(); // flushes what the library still holds
    const int64_t size = coded.Size();
    if (size <= 0)
        return SetAbort(Progress);
    try {
        Stream.WriteBuffer(coded.Memory(), size);
    } catch (const std::exception&) {
        SetAbort(Progress); // a refused write: the caller's stream reports it
    }
}

} // namespace

void InitJ2000Library() {
    std::call_once(gJ2000Once, BuildJ2000Tables);
}

void DoneJ2000Library() {
    // The library keeps no process-wide state; the tables stay.
}

const int32_t* J2000YCbCrTable(int32_t Index) {
    InitJ2000Library();
    return gJ2000YCbCr[static_cast<size_t>(std::clamp(Index, 0, 3))].data();
}

namespace {

void ReadJ2000Guarded(TStream& Stream, TRSBitmap& Bitmap, TIOParams& Params, bool ParamsOnly,
                      TProgressRec& Progress, bool* Signed) {
    RequireJ2000Engine();
    try {
        ReadJ2000Core(Stream, Bitmap, Params, ParamsOnly, Progress, Signed);
    } catch (const std::bad_alloc&) {
        Bitmap.FreeImage(true);
        SetAbort(Progress);
    }
}

} // namespace

void ReadJ2000Stream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& Params, bool ParamsOnly,
                     TProgressRec& Progress) {
    ReadJ2000Guarded(Stream, Bitmap, Params, ParamsOnly, Progress, nullptr);
}

void ReadJ2000StreamAndSign(TStream& Stream, TRSBitmap& Bitmap, TIOParams& Params, TProgressRec& Progress,
                            bool& Signed) {
    ReadJ2000Guarded(Stream, Bitmap, Params, false, Progress, &Signed);
}

void WriteJ2000Stream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& Params, int32_t Format,
                      TProgressRec& Progress) {
    RequireJ2000Engine();
    try {
        WriteJ2000Core(Stream, Bitmap, Params, Format, Progress);
    } catch (const std::bad_alloc&) {
        SetAbort(Progress);
    }
}

void RegisterJPEG2000Codec() {
    for (const int32_t code : {ft::JP2, ft::J2K}) {
        TRSIOCodec c;
        c.Read = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Pr, bool Preview,
                    TRSCodecReadArgs&) { ReadJ2000Stream(S, B, P, Preview, Pr); };
        c.Write = [code](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Pr, TRSCodecWriteArgs&) {
            WriteJ2000Stream(S, B, P, code == ft::JP2 ? 0 : 1, Pr);
        };
        RegisterIOCodec(code, std::move(c));
    }
}

void UnregisterJPEG2000Codec() {
    UnregisterIOCodec(ft::JP2);
    UnregisterIOCodec(ft::J2K);
}

} // namespace rs
