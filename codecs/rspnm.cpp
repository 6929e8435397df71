#include "rspnm.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "rastrumio.h"
#include "rsalphaflatten.h"
#include "rsconvertcolor.h"
#include "rsdibhelpers.h"
#include "rsimagecheck.h"
#include "rsioparams.h"
#include "rsrasterio_p.h"
#include "rsrowengine.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "rsutils_mem.h"
#include "rsutils_text.h"
#include "rsxbitmaps.h"
#include "stringlist.h"

namespace rs {

namespace {

using codec_detail::TCodecInput;
using codec_detail::WriteAll;
using enum TRSPixelFormat;

constexpr int32_t kMaxMaxval = 65535;

bool IsAsciiAlnum(uint8_t c) {
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

// A header number: decimal digits only, at most 2^31 - 1; -1 for anything else.
int64_t HeaderNumber(const std::string& Token) {
    if (Token.empty())
        return -1;
    int64_t v = 0;
    for (char c : Token) {
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
        if (v > INT32_MAX)
            return -1;
    }
    return v;
}

struct TPnmHeader {
    char Kind = 0; // '1'..'6'
    int64_t Width = -1, Height = -1, Maxval = 1;
    bool Plain() const { return Kind >= '1' && Kind <= '3'; }
    bool Bilevel() const { return Kind == '1' || Kind == '4'; }
    bool Colour() const { return Kind == '3' || Kind == '6'; }
    bool Wide() const { return Maxval > 255; } // two bytes a binary sample
};

// Reads the header fields (magic, width, height and, but for bilevel files, the maximum
// sample value) and the comments between them. False for an unknown magic.
bool ReadHeader(TCodecInput& In, TPnmHeader& H, TStringList* Comments) {
    int field = 0;
    for (;;) {
        const int fields = field > 0 && H.Bilevel() ? 3 : 4;
        if (field >= fields)
            return true;
        // Separators are passed over here so that a minus sign right before a number is
        // seen: "-3" is a negative width, not the width 3.
        int c;
        bool minus = false;
        while ((c = In.Peek()) >= 0 && !IsAsciiAlnum(static_cast<uint8_t>(c)) && c != '#') {
            minus = c == '-';
            uint8_t skip;
            In.Get(skip);
        }
        std::string t = ReadPXMToken(In);
        if (minus && !t.empty() && t[0] >= '0' && t[0] <= '9')
            t.insert(0, 1, '-');
        if (t.empty())
            return field > 0; // the end of the data: the checks below refuse what is missing
        if (t[0] == '#') {
            if (Comments)
                Comments->Add(t.substr(1));
            continue;
        }
        switch (field++) {
        case 0:
            if (t.size() != 2 || t[0] != 'P' || t[1] < '1' || t[1] > '6')
                return false;
            H.Kind = t[1];
            break;
        case 1:
            H.Width = HeaderNumber(t);
            break;
        case 2:
            H.Height = HeaderNumber(t);
            break;
        default:
            H.Maxval = HeaderNumber(t);
            break;
        }
    }
}

// Sample scaling tables of Entries: entry v is Trunc(v / maxval x Top); values above maxval
// count as maxval. The quotient is stepped with its remainder (v x Top = q x maxval + r)
// rather than divided afresh for each entry: the tables of ASCII and 16-bit samples have
// 65,536 entries, and their divisions were most of the load of a small file.
template <class T> std::vector<T> ScaleTable(int64_t Maxval, int64_t Top, size_t Entries) {
    std::vector<T> t(Entries, static_cast<T>(Top));
    const size_t scaled = std::min(Entries, static_cast<size_t>(Maxval) + 1);
    const int64_t stepQ = Top / Maxval, stepR = Top % Maxval; // Top = stepQ x maxval + stepR
    int64_t q = 0, r = 0;
    for (size_t v = 0; v < scaled; ++v) {
        t[v] = static_cast<T>(q);
        q += stepQ;
        r += stepR;
        if (r >= Maxval) {
            r -= Maxval;
            ++q;
        }
    }
    return t;
}
std::vector<uint8_t> ScaleTable8(int64_t Maxval, size_t Entries) {
    return ScaleTable<uint8_t>(Maxval, 255, Entries);
}
std::vector<uint16_t> ScaleTable16(int64_t Maxval) {
    return ScaleTable<uint16_t>(Maxval, 65535, 65536);
}

// Reads one ASCII sample of a "P2"/"P3" raster: separators are skipped, a comment runs to
// the end of its line and is passed over, the number ends at the first byte that is no
// letter or digit (consumed with it). A token that is no number reads 0; a number too
// large for a sample reads as 65536 (above every maxval, so it is clamped). False at the
// end of the data.
bool ReadPlainSample(TCodecInput& In, uint32_t& Value) {
    uint8_t c = 0;
    for (;;) {
        if (!In.Get(c))
            return false;
        if (c == '#') {
            while (In.Get(c) && c != '\r' && c != '\n') {
            }
            continue;
        }
        const bool digit = c >= '0' && c <= '9';
        const bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
        if (digit || letter)
            break;
    }
    uint32_t v = 0;
    bool number = true;
    for (;;) {
        const bool digit = c >= '0' && c <= '9';
        if (digit) {
            v = std::min<uint32_t>(v * 10 + static_cast<uint32_t>(c - '0'), 65536);
        } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') {
            number = false;
        } else {
            break; // the separator, consumed
        }
        if (!In.Get(c))
            break;
    }
    Value = number ? v : 0;
    return true;
}

// The header of the image at the input's position into H and the parameters, checked:
// false (the abort flag set) for anything the reader refuses before the raster.
// Format is the layout of the bitmap a load makes.
bool ReadPXMHeader(TCodecInput& In, TPnmHeader& H, TIOParams& P, TProgressRec& Progress,
                   TRSPixelFormat& Format) {
    TStringList* comments = P.PXM_Comments();
    if (comments)
        comments->Clear();
    if (!ReadHeader(In, H, comments) || H.Width <= 0 || H.Height <= 0 ||
        (!H.Bilevel() && (H.Maxval < 1 || H.Maxval > kMaxMaxval))) {
        SetAbortFlag(Progress.Aborting);
        return false;
    }
    const bool native = P.NativePixelFormat();
    Format = rs24RGB;
    int32_t bits = 8;
    if (H.Bilevel()) {
        Format = rs1g;
        bits = 1;
    } else if (!H.Plain() && native && (H.Wide() || !H.Colour())) {
        // 16-bit samples, and binary graymaps as one byte a pixel; outside the native
        // layout 16-bit samples arrive as 8 bits (and say so), grey as 24-bit colour.
        bits = H.Wide() ? 16 : 8;
        Format = !H.Wide() ? rs8g : H.Colour() ? rs48RGB : rs16g;
    }
    P.FreeColorMap();
    P.SetWidth(static_cast<int32_t>(H.Width));
    P.SetHeight(static_cast<int32_t>(H.Height));
    P.SetOriginalWidth(static_cast<int32_t>(H.Width));
    P.SetOriginalHeight(static_cast<int32_t>(H.Height));
    P.SetDpiX(GetGlobalSettings()->DefaultDPIX());
    P.SetDpiY(GetGlobalSettings()->DefaultDPIY());
    P.SetImageCount(1);
    P.SetBitsPerSample(bits);
    P.SetSamplesPerPixel(H.Colour() ? 3 : 1);
    return true;
}

// Whether the raster the header declares may be read: refused before anything is allocated
// when the data there are cannot hold it (a stream that cannot tell its size is staged
// first, as far as the header's claim goes).
bool RasterMayBeRead(TCodecInput& In, const TPnmHeader& h) {
    // What the raster takes at least: binary rows as stored; ASCII one character a
    // bilevel pixel and a number plus a separator a sample.
    const int32_t channels = h.Colour() ? 3 : 1;
    TRSImageHeader declared;
    declared.Width = h.Width;
    declared.Height = h.Height;
    switch (h.Kind) {
    case '1':
        declared.BitsPerPixel = 8;
        break;
    case '2':
    case '3':
        declared.BitsPerPixel = 16 * channels;
        break;
    case '4':
        declared.BitsPerPixel = 1;
        break;
    default:
        declared.BitsPerPixel = (h.Wide() ? 16 : 8) * channels;
        break;
    }
    TRSImageCheck check = CheckImageHeader(declared, In.BytesLeft());
    if (check.Result == TRSReadResult::irFailed)
        return false;
    if (In.BytesLeft() < 0) {
        // A stream that cannot tell its size: the raster comes into memory first, so the
        // header's claim costs only what really arrives. ASCII numbers may be longer than
        // the least they take.
        int64_t limit = check.DataBytes;
        if (h.Plain() && !__builtin_mul_overflow(check.DataBytes, int64_t{8}, &limit))
            limit += int64_t{1} << 20;
        In.StageRest(limit);
        check = CheckImageHeader(declared, In.BytesLeft());
    }
    return codec_detail::MayAllocateStored(check, In.BytesLeft());
}

// The reader proper, over the input front.
void ReadPXM(TCodecInput& In, TRSBitmap& Bitmap, TIOParams& P, TProgressRec& Progress, bool Preview) {
    auto fail = [&Progress] {
        if (Progress.Aborting)
            *Progress.Aborting = true;
    };
    TPnmHeader h;
    TRSPixelFormat pf = rs24RGB;
    if (!ReadPXMHeader(In, h, P, Progress, pf) || Preview)
        return;
    if (!RasterMayBeRead(In, h))
        return fail();
    const int32_t channels = h.Colour() ? 3 : 1;
    Bitmap.FreeImage(true);
    if (!Bitmap.Allocate(static_cast<int32_t>(h.Width), static_cast<int32_t>(h.Height), pf))
        return fail();

    const int32_t w = static_cast<int32_t>(h.Width);
    const int32_t height = static_cast<int32_t>(h.Height);
    const double step = 100.0 / height;
    bool truncated = false;
    // After each row; false when the caller asked to stop.
    auto rowDone = [&](int32_t Row) { return DoProgress(Progress, static_cast<int32_t>((Row + 1) * step)); };

    if (h.Kind == '1') {
        int32_t y = 0;
        for (; y < height && !truncated; ++y) {
            auto* row = static_cast<uint8_t*>(Bitmap.GetScanLine(y));
            for (int32_t x = 0; x < w;) {
                uint8_t c = 0;
                if (!In.Get(c)) {
                    truncated = true;
                    break;
                }
                if (c == '0')
                    row[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
                if (c == '0' || c == '1')
                    ++x;
            }
            if (!rowDone(y))
                return;
        }
    } else if (h.Plain()) {
        const std::vector<uint8_t> scale = ScaleTable8(h.Maxval, 65537);
        for (int32_t y = 0; y < height; ++y) {
            auto* row = static_cast<uint8_t*>(Bitmap.GetScanLine(y));
            for (int32_t x = 0; x < w; ++x) {
                uint8_t s[3] = {0, 0, 0};
                for (int32_t c = 0; c < channels; ++c) {
                    uint32_t v = 0;
                    if (!truncated && !ReadPlainSample(In, v))
                        truncated = true;
                    s[c] = truncated ? 0 : scale[v];
                }
                uint8_t* px = row + 3 * static_cast<size_t>(x);
                if (channels == 3) {
                    px[0] = s[2];
                    px[1] = s[1];
                    px[2] = s[0];
                } else {
                    px[0] = px[1] = px[2] = s[0];
                }
            }
            if (!rowDone(y))
                return;
        }
    } else {
        const int64_t stored =
            h.Kind == '4' ? (int64_t{w} + 7) / 8 : int64_t{w} * channels * (h.Wide() ? 2 : 1);
        // Rows that need no change but the order of red and blue are read in place.
        const bool inPlace = h.Kind == '4' || (h.Maxval == 255 && (h.Kind == '6' || pf == rs8g));
        std::vector<uint8_t> buf(inPlace ? 0 : static_cast<size_t>(stored));
        std::vector<uint8_t> scale8;
        std::vector<uint16_t> scale16;
        if (!inPlace) {
            if (pf == rs16g || pf == rs48RGB)
                scale16 = ScaleTable16(h.Maxval);
            else
                scale8 = ScaleTable8(h.Maxval, h.Wide() ? 65536 : 256);
        }
        // One row as stored in Src (the row itself when read in place) into the bitmap's Row.
        const auto convert = [&](uint8_t* row, const uint8_t* src) {
            if (h.Kind == '4') {
                for (int64_t i = 0; i < stored; ++i)
                    row[i] = static_cast<uint8_t>(~row[i]);
                if (w & 7)
                    row[stored - 1] &= static_cast<uint8_t>(0xFF00u >> (w & 7));
            } else if (inPlace) {
                if (h.Kind == '6')
                    SwapRGB(row, w);
            } else if (pf == rs8g) {
                for (int32_t x = 0; x < w; ++x)
                    row[x] = scale8[src[x]];
            } else if (!h.Wide()) {
                for (int32_t x = 0; x < w; ++x) {
                    uint8_t* px = row + 3 * static_cast<size_t>(x);
                    if (channels == 3) {
                        px[0] = scale8[src[3 * x + 2]];
                        px[1] = scale8[src[3 * x + 1]];
                        px[2] = scale8[src[3 * x]];
                    } else {
                        px[0] = px[1] = px[2] = scale8[src[x]];
                    }
                }
            } else {
                auto word = [src](size_t i) {
                    return static_cast<uint32_t>(src[2 * i]) << 8 | src[2 * i + 1];
                };
                if (pf == rs16g || pf == rs48RGB) {
                    auto* out = reinterpret_cast<uint16_t*>(row);
                    const size_t n = static_cast<size_t>(w) * channels;
                    for (size_t i = 0; i < n; ++i)
                        out[i] = scale16[word(i)];
                } else {
                    for (int32_t x = 0; x < w; ++x) {
                        uint8_t* px = row + 3 * static_cast<size_t>(x);
                        const size_t i = static_cast<size_t>(x) * channels;
                        if (channels == 3) {
                            px[0] = scale8[word(i + 2)];
                            px[1] = scale8[word(i + 1)];
                            px[2] = scale8[word(i)];
                        } else {
                            px[0] = px[1] = px[2] = scale8[word(i)];
                        }
                    }
                }
            }
        };
        TRSRowJob job(0, height, w);
        if (In.CanReadAt() && RowsMayBand(&Bitmap) && job.Bands() > 1) {
            // Rows read where they lie, in bands on the processing threads: each band reads
            // its rows into the bitmap's memory it is the first to touch, so the whole
            // process does not wait for one thread to read (and commit) the image first.
            // Short rows come a block of them at a time, as the serial reader takes them.
            const int64_t perRead = stored >= 16384 ? 1 : std::max<int64_t>(1, 65536 / stored);
            std::atomic<bool> cut{false};
            job.Writes(&Bitmap).Progress([&](int32_t Done) { return rowDone(Done - 1); });
            job.Run([&](TRSRowBand& Band) {
                std::vector<uint8_t> own(perRead > 1 || !inPlace ? static_cast<size_t>(perRead * stored) : 0);
                const int32_t end = Band.First + Band.Count;
                for (int32_t y = Band.First; y < end;) {
                    const auto n = static_cast<int32_t>(std::min<int64_t>(perRead, end - y));
                    auto* first = own.empty() ? static_cast<uint8_t*>(Bitmap.GetScanLine(y)) : own.data();
                    const int64_t got = In.ReadAt(int64_t{y} * stored, first, n * stored);
                    if (got < n * stored) {
                        cut.store(true, std::memory_order_relaxed);
                        std::memset(first + got, 0, static_cast<size_t>(n * stored - got));
                    }
                    for (int32_t k = 0; k < n; ++k, ++y) {
                        auto* row = static_cast<uint8_t*>(Bitmap.GetScanLine(y));
                        const uint8_t* src = own.empty() ? row : own.data() + k * stored;
                        if (inPlace && src != row)
                            std::memcpy(row, src, static_cast<size_t>(stored));
                        convert(row, src);
                        if (!Band.Done())
                            return;
                    }
                }
            });
            In.SkipBytes(int64_t{height} * stored);
            if (job.Stopped())
                return;
            truncated = cut.load();
        } else {
            for (int32_t y = 0; y < height; ++y) {
                auto* row = static_cast<uint8_t*>(Bitmap.GetScanLine(y));
                uint8_t* src = inPlace ? row : buf.data();
                const int64_t got = truncated ? 0 : In.ReadBytes(src, stored);
                if (got < stored) {
                    truncated = true;
                    std::memset(src + got, 0, static_cast<size_t>(stored - got));
                }
                convert(row, src);
                if (!rowDone(y))
                    return;
            }
        }
    }
    if (truncated)
        fail(); // the image keeps the rows that were there
}

// ---- writing ----

enum class TPnmOut : uint8_t { P4, P5, P5Wide, P6, P6WideFrom24, P6WideFrom48 };

// A bitmap in the pixel format the output needs: Source itself, or a converted copy.
TRSBitmap* PnmInFormat(TRSBitmap& Source, TRSPixelFormat Format, std::unique_ptr<TRSBitmap>& Copy) {
    if (Source.PixelFormat() == Format)
        return &Source;
    Copy = std::make_unique<TRSBitmap>();
    Copy->SetMinFileSize(Source.MinFileSize());
    Copy->AssignEx(&Source, false);
    Copy->SetPixelFormat(Format);
    return Copy.get();
}

// The kind of file the parameters ask for an image of layout Pf, and the layout its rows
// are written from (Need).
TPnmOut PnmKind(const TIOParams& P, TRSPixelFormat Pf, TRSPixelFormat& Need) {
    const int32_t bps = P.BitsPerSample(), spp = P.SamplesPerPixel();
    if ((bps == 1 && spp == 1) || Pf == rs1g)
        return Need = rs1g, TPnmOut::P4;
    if (bps == 8 && spp == 1)
        return Need = Pf == rs8g || Pf == rs16g ? rs8g : rs24RGB, TPnmOut::P5;
    if (bps == 16 && spp == 3 && Pf == rs24RGB)
        return Need = rs24RGB, TPnmOut::P6WideFrom24;
    if (Pf == rs48RGB)
        return Need = rs48RGB, TPnmOut::P6WideFrom48;
    if ((bps == 8 && spp == 3) || Pf == rs24RGB)
        return Need = rs24RGB, TPnmOut::P6;
    if (Pf == rs16g)
        return Need = rs16g, TPnmOut::P5Wide;
    if (Pf == rs8g)
        return Need = rs8g, TPnmOut::P5;
    return Need = rs24RGB, TPnmOut::P6;
}

// The header of a written file: the magic, the comment lines, the size and the maximum
// sample value.
std::string PnmHeaderText(TPnmOut Out, int32_t Width, int32_t Height, const TStringList* Comments) {
    std::string header;
    switch (Out) {
    case TPnmOut::P4:
        header = "P4 ";
        break;
    case TPnmOut::P5:
    case TPnmOut::P5Wide:
        header = "P5 ";
        break;
    default:
        header = "P6 ";
        break;
    }
    if (const TStringList* comments = Comments) {
        for (int32_t i = 0; i < comments->Count(); ++i) {
            std::string line = comments->Strings(i);
            // A line break inside a comment would end it early and spoil the header.
            std::replace(line.begin(), line.end(), '\r', ' ');
            std::replace(line.begin(), line.end(), '\n', ' ');
            header += "\n# " + line + "\n";
        }
    }
    header += std::to_string(Width) + " " + std::to_string(Height);
    switch (Out) {
    case TPnmOut::P4:
        break;
    case TPnmOut::P5:
    case TPnmOut::P6:
        header += " 255";
        break;
    default:
        header += " 65535";
        break;
    }
    header += "\n";
    return header;
}

} // namespace

void ReadPXMStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                   bool Preview) {
    TCodecInput in(Stream);
    ReadPXM(in, Bitmap, IOParams, Progress, Preview);
}

void WritePXMStream(TStream& Stream, TRSBitmap& Picture, TIOParams& IOParams, TProgressRec& Progress) {
    bool dummy = false;
    bool& failed = Progress.Aborting ? *Progress.Aborting : dummy;
    // The portable maps have no transparency: the picture goes over white.
    std::unique_ptr<TRSBitmap> flat;
    TRSBitmap* opaque = OpaquePictureToWrite(Picture, flat, Progress);
    if (!opaque)
        return;
    TRSBitmap& Bitmap = *opaque;
    TRSPixelFormat need;
    const TPnmOut out = PnmKind(IOParams, Bitmap.PixelFormat(), need);
    std::unique_ptr<TRSBitmap> copy;
    TRSBitmap& src = *PnmInFormat(Bitmap, need, copy);

    const int32_t w = src.Width(), height = src.Height();
    const std::string header = PnmHeaderText(out, w, height, IOParams.PXM_Comments());
    WriteAll(Stream, failed, header.data(), static_cast<int64_t>(header.size()));

    const int64_t rowBytes = out == TPnmOut::P4       ? (int64_t{w} + 7) / 8
                             : out == TPnmOut::P5     ? int64_t{w}
                             : out == TPnmOut::P5Wide ? int64_t{w} * 2
                             : out == TPnmOut::P6     ? int64_t{w} * 3
                                                      : int64_t{w} * 6;
    // Rows are gathered into blocks of about 128 KiB: writes large enough that a large image
    // takes few of them, a block small enough to come from memory the heap already holds (a
    // fresh page costs more than the writes a larger block saves: a 1 MiB block was a sixth of
    // the writer's time on an A4 page at 72 dots an inch).
    const int64_t blockRows =
        std::clamp<int64_t>((int64_t{1} << 17) / std::max<int64_t>(rowBytes, 1), 1, height);
    // Every byte of a block is written before the block goes out: no zero fill first.
    const std::unique_ptr<uint8_t[]> block(new uint8_t[static_cast<size_t>(rowBytes * blockRows)]);
    uint8_t* const buf = block.get();
    int64_t pending = 0; // rows in buf
    const TRSConvertColorFunction& settingsConvert = GetGlobalSettings()->ConvertColorFunction();
    const double step = 100.0 / height;
    for (int32_t y = 0; y < height && !failed; ++y) {
        const auto* row = static_cast<const uint8_t*>(src.GetScanLine(y));
        uint8_t* o = buf + pending * rowBytes;
        switch (out) {
        case TPnmOut::P4:
            for (int64_t i = 0; i < rowBytes; ++i)
                o[i] = static_cast<uint8_t>(~row[i]);
            if (w & 7)
                o[rowBytes - 1] &= static_cast<uint8_t>(0xFF00u >> (w & 7));
            break;
        case TPnmOut::P5:
            if (src.PixelFormat() == rs8g)
                std::memcpy(o, row, static_cast<size_t>(w));
            else if (settingsConvert)
                settingsConvert(row, TRSCMSColorSpace::rscmsBGR, o, TRSCMSColorSpace::rscmsGray8, w,
                                &IOParams);
            else
                DefaultConvertColor(row, TRSCMSColorSpace::rscmsBGR, o, TRSCMSColorSpace::rscmsGray8, w,
                                    &IOParams);
            break;
        case TPnmOut::P5Wide: {
            const auto* s = reinterpret_cast<const uint16_t*>(row);
            for (int32_t x = 0; x < w; ++x) {
                o[2 * x] = static_cast<uint8_t>(s[x] >> 8);
                o[2 * x + 1] = static_cast<uint8_t>(s[x]);
            }
            break;
        }
        case TPnmOut::P6:
            SwapRGBCopy(o, row, w);
            break;
        case TPnmOut::P6WideFrom24:
            // x 257 puts the byte into both halves of the word.
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t rgb[3] = {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
                for (int c = 0; c < 3; ++c)
                    o[6 * x + 2 * c] = o[6 * x + 2 * c + 1] = rgb[c];
            }
            break;
        case TPnmOut::P6WideFrom48: {
            const auto* s = reinterpret_cast<const uint16_t*>(row);
            for (int64_t i = 0; i < int64_t{w} * 3; ++i) {
                o[2 * i] = static_cast<uint8_t>(s[i] >> 8);
                o[2 * i + 1] = static_cast<uint8_t>(s[i]);
            }
            break;
        }
        }
        if (++pending == blockRows || y + 1 == height) {
            WriteAll(Stream, failed, buf, pending * rowBytes);
            pending = 0;
        }
        if (!DoProgress(Progress, static_cast<int32_t>((y + 1) * step)))
            break;
    }
}

// ---- rows straight from a reader, straight to a writer ----

namespace {

// Rows read or written a batch at a time: a few hundred KB at the usual widths.
constexpr int32_t kPipeRows = 16;

// The writer as the end of a row pipeline: a binary pixmap of 8-bit samples from colour
// rows (already in the file's R, G, B order), a graymap of 8-bit samples from colour rows
// (each row taken to grey as the whole-image writer takes a bitmap's row), or a bitmap from
// bilevel rows, written as they come.
class TPXMRowSink final : public TRSRowSink {
  public:
    TPXMRowSink(TStream& Stream, TProgressRec& Progress) : fStream(Stream), fProgress(Progress) {}

    bool Start(int32_t Width, int32_t Height, TRSPixelFormat Format, TIOParams& Params) override {
        TRSPixelFormat need;
        const TPnmOut out = PnmKind(Params, Format, need);
        // 16-bit output from colour rows widens every sample: the whole-image way.
        fBits = Format == rs1g;
        fGrey = out == TPnmOut::P5 && Format == rs24RGB;
        if (Format != need || (out != TPnmOut::P6 && out != TPnmOut::P4 && !fGrey))
            return false;
        fWidth = Width;
        fRowBytes = fBits ? (int64_t{Width} + 7) / 8 : fGrey ? int64_t{Width} : int64_t{Width} * 3;
        fHeight = Height;
        fParams = &Params;
        const std::string header = PnmHeaderText(out, Width, Height, Params.PXM_Comments());
        WriteAll(fStream, fFailed, header.data(), static_cast<int64_t>(header.size()));
        return !fFailed;
    }
    // Pixmap rows go out as they come: a stream that gathers its bytes lends the memory they
    // go to.
    uint8_t* RowMemory(int32_t Count, int64_t RowBytes) override {
        if (fBits || fGrey || RowBytes != fRowBytes || fFailed)
            return nullptr;
        auto* lending = dynamic_cast<IRSLendingStream*>(&fStream);
        return lending ? lending->Lend(RowBytes * Count) : nullptr;
    }
    bool Put(uint8_t* const* Rows, int32_t Count) override {
        if (fBits)
            return PutBits(Rows, Count);
        if (fGrey)
            return PutGrey(Rows, Count);
        // Rows that follow each other in memory go out in one write.
        for (int32_t i = 0; i < Count && !fFailed;) {
            int32_t n = 1;
            while (i + n < Count && Rows[i + n] == Rows[i] + n * fRowBytes)
                ++n;
            WriteAll(fStream, fFailed, Rows[i], n * fRowBytes);
            i += n;
        }
        return Done(Count);
    }
    bool Finish() override { return !fFailed; }

  private:
    // Bilevel rows: a set bit is black in the file, white in the bitmaps; the bits past
    // the width stay clear. Inverted into a buffer of its own, written in one go.
    bool PutBits(uint8_t* const* Rows, int32_t Count) {
        fOut.resize(static_cast<size_t>(fRowBytes * Count));
        uint8_t* o = fOut.data();
        const auto tail = static_cast<uint8_t>(0xFF00u >> (fWidth & 7));
        for (int32_t r = 0; r < Count; ++r, o += fRowBytes) {
            for (int64_t i = 0; i < fRowBytes; ++i)
                o[i] = static_cast<uint8_t>(~Rows[r][i]);
            if (fWidth & 7)
                o[fRowBytes - 1] &= tail;
        }
        WriteAll(fStream, fFailed, fOut.data(), fRowBytes * Count);
        return Done(Count);
    }
    // Colour rows to grey: each row in the bitmaps' B, G, R order through the converter the
    // whole-image writer calls (the settings' one, else the default with these parameters),
    // so the file holds the same bytes; the batch goes out in one write, made straight in
    // the memory of a stream that gathers its bytes where it lends it.
    bool PutGrey(uint8_t* const* Rows, int32_t Count) {
        const size_t w = static_cast<size_t>(fWidth);
        fBgr.resize(w * 3);
        auto* lending = dynamic_cast<IRSLendingStream*>(&fStream);
        uint8_t* out = lending && !fFailed ? lending->Lend(fRowBytes * Count) : nullptr;
        if (!out) {
            fOut.resize(w * static_cast<size_t>(Count));
            out = fOut.data();
        }
        const TRSConvertColorFunction& convert = GetGlobalSettings()->ConvertColorFunction();
        for (int32_t r = 0; r < Count; ++r) {
            SwapRGBCopy(fBgr.data(), Rows[r], fWidth);
            uint8_t* o = out + w * static_cast<size_t>(r);
            if (convert)
                convert(fBgr.data(), TRSCMSColorSpace::rscmsBGR, o, TRSCMSColorSpace::rscmsGray8, fWidth,
                        fParams);
            else
                DefaultConvertColor(fBgr.data(), TRSCMSColorSpace::rscmsBGR, o, TRSCMSColorSpace::rscmsGray8,
                                    fWidth, fParams);
        }
        WriteAll(fStream, fFailed, out, fRowBytes * Count);
        return Done(Count);
    }
    bool Done(int32_t Count) {
        fDone += Count;
        return !fFailed && DoProgress(fProgress, static_cast<int32_t>(fDone * 100.0 / fHeight));
    }

    TStream& fStream;
    TProgressRec& fProgress;
    int32_t fWidth = 0;
    int64_t fRowBytes = 0;
    int32_t fHeight = 1;
    int64_t fDone = 0;
    bool fBits = false;
    bool fGrey = false;
    bool fFailed = false;
    TIOParams* fParams = nullptr;
    std::vector<uint8_t> fOut, fBgr;
};

} // namespace

TRSRowReadResult ReadPXMRows(TStream& Stream, TIOParams& IOParams, TProgressRec& Progress, TRSRowSink& Sink) {
    TCodecInput in(Stream);
    TPnmHeader h;
    TRSPixelFormat pf = rs24RGB;
    if (!ReadPXMHeader(in, h, IOParams, Progress, pf))
        return TRSRowReadResult::rrrFailed;
    // Binary pixmaps of 8-bit samples are rows as the writers take them; the other kinds
    // are converted sample by sample into a bitmap.
    if (h.Kind != '6' || h.Maxval != 255 || pf != rs24RGB)
        return TRSRowReadResult::rrrDeclined;
    if (!RasterMayBeRead(in, h)) {
        SetAbortFlag(Progress.Aborting);
        return TRSRowReadResult::rrrFailed;
    }
    const auto w = static_cast<int32_t>(h.Width);
    const auto height = static_cast<int32_t>(h.Height);
    if (!Sink.Start(w, height, rs24RGB, IOParams))
        return TRSRowReadResult::rrrDeclined;
    const int64_t rowBytes = int64_t{w} * 3;
    const int32_t batch = std::min(kPipeRows, height);
    // Every byte is read into before it is used: no zero fill. The pages are committed at
    // once rather than by a fault each as the first rows arrive.
    const std::unique_ptr<uint8_t[]> buf(new uint8_t[static_cast<size_t>(rowBytes * batch)]);
    CommitMemoryRange(buf.get(), rowBytes * batch);
    uint8_t* rows[kPipeRows];
    for (int32_t i = 0; i < batch; ++i)
        rows[i] = buf.get() + i * rowBytes;
    for (int32_t y = 0; y < height;) {
        const int32_t n = std::min(batch, height - y);
        // A raster cut short ends the image: the output is not kept.
        if (in.ReadBytes(buf.get(), n * rowBytes) != n * rowBytes || !Sink.Put(rows, n)) {
            SetAbortFlag(Progress.Aborting);
            Sink.Finish();
            return TRSRowReadResult::rrrFailed;
        }
        y += n;
    }
    return Sink.Finish() ? TRSRowReadResult::rrrDone : TRSRowReadResult::rrrFailed;
}

std::unique_ptr<TRSRowSink> CreatePXMRowSink(TStream& Stream, TProgressRec& Progress) {
    return std::make_unique<TPXMRowSink>(Stream, Progress);
}

namespace {

// What a save of rows does to the parameters: with the layout the caller left as loaded, the
// file name's kind decides, as a save to a named file does (a bitmap or a graymap is
// declined by the writer).
void PreparePXMRowSave(TIOParams& Params, const std::string& FileName, bool LayoutAsLoaded) {
    if (!LayoutAsLoaded)
        return;
    if (FileExtInList(FileName, "*.pbm"))
        Params.SetBitsPerSample(1), Params.SetSamplesPerPixel(1);
    else if (FileExtInList(FileName, "*.pgm"))
        Params.SetBitsPerSample(8), Params.SetSamplesPerPixel(1);
    else if (FileExtInList(FileName, "*.ppm"))
        Params.SetBitsPerSample(8), Params.SetSamplesPerPixel(3);
}

} // namespace

void RegisterPNMCodec() {
    TRSIOCodec codec;
    codec.ReadRows = ReadPXMRows;
    codec.CreateRowSink = CreatePXMRowSink;
    codec.PrepareRowSave = PreparePXMRowSave;
    codec.Read = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Pr, bool Preview,
                    TRSCodecReadArgs&) { ReadPXMStream(S, B, P, Pr, Preview); };
    codec.Write = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Pr, TRSCodecWriteArgs&) {
        WritePXMStream(S, B, P, Pr);
    };
    RegisterFormatRecord(
        TRSFormatDescriptor{.FileType = ft::PXM,
                            .FullName = "Portable Pixmap",
                            .Extensions = "PXM;PPM;PGM;PBM",
                            .CanRead = true,
                            .CanWrite = true,
                            .SaveRoute = TRSSaveRoute::rssrCodec,
                            .FileConvert = TRSSaveConvert::scPXMFile,
                            .StreamConvert = TRSSaveConvert::scPXMStream,
                            .AdaptCode = ft::PXM,
                            .LoadRoute = TRSLoadRoute::rslrCodec,
                            .NamePatterns = "*.PXM;*.PBM;*.PGM;*.PPM",
                            .Place = 140,
                            .Detect = {{120, [](TStream& S, int32_t) { return IsPXMStream(S, true); }}},
                            .Codec = std::move(codec)});
}

void UnregisterPNMCodec() {
    UnregisterFormatRecord(ft::PXM);
}

} // namespace rs
