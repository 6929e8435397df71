/*
 * Reads and writes the bare pixels of a bitmap, as binary samples or as one number per line of
 * text, either interleaved or plane by plane. The data describe nothing themselves: RawLayoutOf
 * derives sample size, channel count and channel order from the bitmap's pixel format and the
 * BMPRAW parameters, and reader and writer both follow that one layout. Reading pulls bytes
 * through TCodecInput into the rows of a bitmap whose size and format are already set. Writing
 * first obtains an opaque picture, then sends its rows through the buffering TSink. Both
 * directions report trouble mainly through the abort flag of the progress record.
 */
#include "rsraw.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "rastrumio.h"
#include "rsalphaflatten.h"
#include "rsioparams.h"
#include "rsmessages.h"
#include "rsrasterio_p.h"
#include "rssignatures.h"
#include "rsutils_sys.h"
#include "rsxbitmaps.h"
#include "sysutils.h"

namespace rs {

namespace {

using codec_detail::TCodecInput;
using codec_detail::WriteAll;
using enum TRSPixelFormat;

constexpr size_t kMaxTextDigits = 34;

// How one sample is stored. Bit rows are packed with the leftmost pixel in the highest bit; Word
// and Float samples are copied with memcpy, so binary data have the byte order of the machine's
// memory.
enum class TSampleKind : uint8_t { Bit, Byte, Word, Float };

// How one pixel format is laid out in raw data.
struct TRawLayout {
    // Stays false for a pixel format without a raw layout; reader and writer test it before they
    // use any other field.
    bool Valid = false;
    TSampleKind Kind = TSampleKind::Byte;
    int32_t Channels = 1;
    bool Planar = false; // the data are planar (only for the colour and CMYK formats)
    // Sample position in the bitmap's pixel of the file's channel c.
    int32_t Map[4] = {0, 1, 2, 3};
    // True when the file's first channel is not the first sample in memory. Only the three-channel
    // formats change Map, so this means that the outer two samples trade places.
    bool Swapped() const { return Map[0] != 0; }
};

// Builds the layout for one pixel format. Valid is set only after the switch, so the early return
// in the default case hands back an unusable layout.
TRawLayout RawLayoutOf(TRSPixelFormat Format, const TIOParams& P) {
    TRawLayout l;
    switch (Format) {
    case rs1g:
        l.Kind = TSampleKind::Bit;
        break;
    case rs8p:
    case rs8g:
        break;
    case rs16g:
        l.Kind = TSampleKind::Word;
        break;
    case rs32f:
        l.Kind = TSampleKind::Float;
        break;
    case rs24RGB:
    case rs48RGB: {
        l.Kind = Format == rs24RGB ? TSampleKind::Byte : TSampleKind::Word;
        l.Channels = 3;
        // Map follows the memory order of the format. An rs24RGB pixel lies in memory as B, G, R,
        // so coRGB gives Map 2, 1, 0 and Swapped() is true, while the other order gives 0, 1, 2
        // and rows pass unchanged.
        const TRSPixelLayout& pl = PixelLayout(Format);
        const bool rgb = P.BMPRAW_ChannelOrder() == TIOBMPRAWChannelOrder::coRGB;
        l.Map[0] = rgb ? pl.Red : pl.Blue;
        l.Map[1] = pl.Green;
        l.Map[2] = rgb ? pl.Blue : pl.Red;
        break;
    }
    case rsCMYK:
        l.Channels = 4;
        break;
    default:
        return l; // no raw layout
    }
    l.Valid = true;
    // With a single channel the planes setting is ignored, so Bit, grey, palette and float images
    // take the interleaved path.
    l.Planar = l.Channels > 1 && P.BMPRAW_Planes() == TIOBMPRAWPlanes::plPlanar;
    return l;
}

// Bytes a sample takes in a buffer. Bit yields 1 merely as a buffer size: the length of a packed
// 1-bit row comes from its bits per pixel instead.
int32_t SampleBytes(TSampleKind K) {
    return K == TSampleKind::Word ? 2 : K == TSampleKind::Float ? 4 : 1;
}

// Exchanges the first and third sample of Count pixels of Channels samples of Bytes bytes.
void SwapOuterSamples(uint8_t* Row, int32_t Count, int32_t Channels, int32_t Bytes) {
    // The third sample starts 2 x Bytes into the pixel. For 16-bit RGB a pixel is 6 bytes, and
    // bytes 0 and 1 trade places with bytes 4 and 5.
    const size_t px = static_cast<size_t>(Channels) * Bytes;
    for (int32_t x = 0; x < Count; ++x) {
        uint8_t* p = Row + px * static_cast<size_t>(x);
        for (int32_t b = 0; b < Bytes; ++b)
            std::swap(p[b], p[2 * Bytes + b]);
    }
}

// ---- samples in a row ----

// Sample i of a row (i counts samples; 1-bit rows count pixels), as an integer or a float.
uint32_t GetIntSample(const uint8_t* Row, TSampleKind K, size_t I) {
    switch (K) {
    case TSampleKind::Bit:
        // Pixel 10, for example, is in byte 1, shifted down by 5.
        return (Row[I >> 3] >> (7 - (I & 7))) & 1u;
    case TSampleKind::Byte:
        return Row[I];
    case TSampleKind::Word: {
        // memcpy, because a row pointer carries no promise of 2-byte alignment.
        uint16_t w;
        std::memcpy(&w, Row + 2 * I, 2);
        return w;
    }
    case TSampleKind::Float:
        break;
    }
    return 0;
}
// Stores the low bits of V: 300 put into a Byte sample becomes 44. For Bit, any value other than 0
// sets the pixel. Float samples are left to PutFloatSample.
void PutIntSample(uint8_t* Row, TSampleKind K, size_t I, uint64_t V) {
    switch (K) {
    case TSampleKind::Bit: {
        const auto bit = static_cast<uint8_t>(0x80u >> (I & 7));
        // Changes one bit and keeps the other seven, which belong to neighbouring pixels.
        Row[I >> 3] = static_cast<uint8_t>(V != 0 ? Row[I >> 3] | bit : Row[I >> 3] & ~bit);
        break;
    }
    case TSampleKind::Byte:
        Row[I] = static_cast<uint8_t>(V);
        break;
    case TSampleKind::Word: {
        const auto w = static_cast<uint16_t>(V);
        std::memcpy(Row + 2 * I, &w, 2);
        break;
    }
    case TSampleKind::Float:
        break;
    }
}
float GetFloatSample(const uint8_t* Row, size_t I) {
    float f;
    std::memcpy(&f, Row + 4 * I, 4);
    return f;
}
void PutFloatSample(uint8_t* Row, size_t I, float F) {
    std::memcpy(Row + 4 * I, &F, 4);
}

// ---- text samples ----

bool IsDigit(int C) {
    return C >= '0' && C <= '9';
}
bool IsHexDigit(int C) {
    // Upper-case letters only; a lower-case one counts as a separator.
    return IsDigit(C) || (C >= 'A' && C <= 'F');
}
bool IsFloatChar(int C) {
    return IsDigit(C) || C == '.' || C == '-' || C == '+' || C == 'e' || C == 'E';
}

// The next text sample: bytes up to its first character are skipped; its characters are
// collected (at most 34, or 64 for a float) and the byte after them is consumed. False at
// the end of the data.
bool ReadTextSample(TCodecInput& In, bool Hex, bool Float, uint64_t& Int, double& Real) {
    // What may begin a sample is narrower than what may continue it: an exponent letter or a plus
    // sign counts only inside a float. Every starting character also continues, so the collected
    // text has at least one character.
    auto starts = [Hex, Float](int c) {
        return Hex ? IsHexDigit(c) : Float ? (IsDigit(c) || c == '-' || c == '.') : IsDigit(c);
    };
    auto continues = [Hex, Float](int c) {
        return Hex ? IsHexDigit(c) : Float ? IsFloatChar(c) : IsDigit(c);
    };
    int c;
    while ((c = In.Peek()) >= 0 && !starts(c)) {
        uint8_t skip;
        In.Get(skip);
    }
    if (c < 0)
        return false;
    std::string text;
    const size_t most = Float ? 64 : kMaxTextDigits;
    uint8_t b = 0;
    while (text.size() < most && (c = In.Peek()) >= 0 && continues(c)) {
        In.Get(b);
        text += static_cast<char>(b);
    }
    // At the end of the data this Get fails harmlessly, and the sample just read still counts.
    // After a CR LF pair the LF is left over and is skipped as a separator by the next call.
    In.Get(b); // the byte after the run
    Int = 0;
    Real = 0.0;
    if (Hex) {
        for (char ch : text)
            Int = Int << 4 | static_cast<uint64_t>(IsDigit(ch) ? ch - '0' : ch - 'A' + 10);
    } else if (Float) {
        const char* first = text.data();
        if (*first == '+')
            ++first;
        double v = 0.0;
        // from_chars ignores the locale, so the decimal separator is a dot. Text that is no
        // number, such as a lone minus, or one out of range leaves Real at 0.
        const auto r = std::from_chars(first, text.data() + text.size(), v);
        if (r.ec == std::errc())
            Real = v;
    } else {
        // Decimal integers beyond 2^31 - 1 read 0.
        uint64_t v = 0;
        for (char ch : text) {
            v = v * 10 + static_cast<uint64_t>(ch - '0');
            // Tested after each digit, so v is at most 2147483647 before it is multiplied and
            // cannot overflow 64 bits however long the run is. 2147483647 is kept, 2147483648
            // gives 0.
            if (v > INT32_MAX) {
                v = 0;
                break;
            }
        }
        Int = v;
    }
    return true;
}

// One sample as a line of text. The line end matters to the reader: ReadTextSample tells samples
// apart only by a character that cannot belong to a number.
std::string TextSample(TSampleKind K, bool Hex, uint32_t Int, float Real) {
    std::string s = K == TSampleKind::Float ? FloatToStrDotA(Real)
                    : Hex                   ? IntToHex(Int, 4)
                                            : std::to_string(Int);
    s += '\n';
    return s;
}

// Buffered output over SafeStreamWrite; nothing more is written once a write failed.
class TSink {
  public:
    // Keeps references to the stream and the flag, so both must outlive the sink. Reserving the
    // full size spares the buffer from growing later.
    TSink(TStream& S, bool& Failed) : fStream(S), fFailed(Failed) { fBuf.reserve(kSize); }
    ~TSink() { Flush(); }
    TSink(const TSink&) = delete;
    TSink& operator=(const TSink&) = delete;
    void Put(const void* Data, size_t Count) {
        // Flushing before the size test keeps the order of the bytes: a block too large for the
        // buffer is written directly, and what was put earlier must precede it. With 60000 bytes
        // held, a Put of 10000 writes the 60000 and then buffers the 10000.
        if (fBuf.size() + Count > kSize)
            Flush();
        if (Count >= kSize) {
            WriteAll(fStream, fFailed, Data, static_cast<int64_t>(Count));
            return;
        }
        const auto* p = static_cast<const uint8_t*>(Data);
        fBuf.insert(fBuf.end(), p, p + Count);
    }
    void Put(const std::string& S) { Put(S.data(), S.size()); }
    void Flush() {
        if (!fBuf.empty())
            WriteAll(fStream, fFailed, fBuf.data(), static_cast<int64_t>(fBuf.size()));
        // Cleared after a failure too; WriteAll then writes nothing, and the buffer does not pile
        // up.
        fBuf.clear();
    }

  private:
    static constexpr size_t kSize = 65536;
    TStream& fStream;
    bool& fFailed;
    std::vector<uint8_t> fBuf;
};

// Progress of planar data: the share of the planes done.
bool PlaneProgress(TProgressRec& Progress, int32_t Plane, int32_t Planes) {
    // Called before each plane: three planes report 0, 33 and 66, and the callers report 100
    // themselves. False asks the caller to stop.
    return DoProgress(Progress, Plane * 100 / Planes);
}

} // namespace

// Fills a bitmap that the caller has already given its size and pixel format, since the data hold
// neither. The parameters are set from the bitmap before a byte is read, so they are filled even
// when the data turn out short.
void ReadBMPRAWStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress) {
    const TRSPixelFormat pf = Bitmap.PixelFormat();
    const TRawLayout l = RawLayoutOf(pf, IOParams);
    const TIOBMPRAWDataFormat df = IOParams.BMPRAW_DataFormat();
    const bool text = df != TIOBMPRAWDataFormat::dfBinary;
    const bool hex = df == TIOBMPRAWDataFormat::dfTextHex;
    // The one case that raises instead of setting the abort flag, tested before the bitmap is
    // checked for being empty.
    if (hex && l.Valid && l.Kind == TSampleKind::Float)
        throw ERSException(SFormatUnsupported());
    if (Bitmap.IsEmpty() || !l.Valid || IOParams.BMPRAW_HeaderSize() < 0)
        return SetAbort(Progress);

    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    int32_t bits = 8, samples = 3;
    PixelFormatToBitsAndSamples(pf, bits, samples);
    IOParams.SetWidth(w);
    IOParams.SetHeight(h);
    IOParams.SetOriginalWidth(w);
    IOParams.SetOriginalHeight(h);
    IOParams.SetBitsPerSample(bits);
    IOParams.SetSamplesPerPixel(samples);
    IOParams.SetImageCount(1);

    // Its destructor puts a stream of known size right after the last byte taken, on every way out
    // of this function.
    TCodecInput in(Stream);
    const int64_t headerSize = IOParams.BMPRAW_HeaderSize();
    // A stream that ends inside the header aborts before any row is touched.
    if (in.SkipBytes(headerSize) < headerSize)
        return SetAbort(Progress);

    const int32_t align = IOParams.BMPRAW_RowAlign();
    const int32_t bytes = SampleBytes(l.Kind);
    // Once set it stays set: readText then stores zeros without touching the input, and the flag
    // reaches the caller after the last row.
    bool shortData = false;
    // One text sample into sample I of Row.
    auto readText = [&](uint8_t* Row, TSampleKind K, size_t I) {
        uint64_t v = 0;
        double r = 0.0;
        if (shortData || !ReadTextSample(in, hex, K == TSampleKind::Float, v, r)) {
            shortData = true;
            v = 0;
            r = 0.0;
        }
        if (K == TSampleKind::Float)
            PutFloatSample(Row, I, static_cast<float>(r));
        else
            PutIntSample(Row, K, I, v);
    };

    if (!l.Planar) {
        // The row length in the file, padded to the alignment, which is counted in bits. The
        // bitmap's own row length may be larger or smaller.
        const int64_t stored = CalcRowLength(w, PixelFormatToBitsPerPixel(pf), align);
        const int64_t rowLen = Bitmap.RowLen64();
        const int32_t perRow = l.Kind == TSampleKind::Bit ? w : w * l.Channels;
        int32_t last = -1;
        const double step = 100.0 / h;
        std::vector<uint8_t> pixel(static_cast<size_t>(l.Channels) * bytes);
        for (int32_t y = 0; y < h; ++y) {
            auto* row = static_cast<uint8_t*>(Bitmap.GetScanLine(y));
            if (!text) {
                // Reads no more than both rows can hold. If the file's row is 32 bytes and the
                // bitmap's 16, 16 are read and 16 skipped; with 15 against 16, only 15 are read,
                // so the next row starts at the right byte.
                const int64_t n = std::min(rowLen, stored);
                if (!shortData && in.ReadBytes(row, n) < n)
                    shortData = true;
                // Missing padding counts as short data as well, even after the last row.
                if (!shortData && stored > rowLen && in.SkipBytes(stored - rowLen) < stored - rowLen)
                    shortData = true;
                if (l.Swapped())
                    SwapOuterSamples(row, w, l.Channels, bytes);
            } else if (l.Channels == 1) {
                for (int32_t i = 0; i < perRow; ++i)
                    readText(row, l.Kind, static_cast<size_t>(i));
            } else {
                // A pixel is gathered in file order and then spread by Map: with R, G, B text into
                // rs24RGB, the first number of pixel x lands in sample 3x + 2.
                for (int32_t x = 0; x < w; ++x) {
                    for (int32_t c = 0; c < l.Channels; ++c)
                        readText(pixel.data(), l.Kind, static_cast<size_t>(c));
                    for (int32_t c = 0; c < l.Channels; ++c)
                        std::memcpy(row + (static_cast<size_t>(x) * l.Channels + l.Map[c]) * bytes,
                                    pixel.data() + static_cast<size_t>(c) * bytes,
                                    static_cast<size_t>(bytes));
                }
            }
            if (!DoProgressIfChanged(Progress, static_cast<int32_t>((y + 1) * step), last))
                return;
        }
    } else {
        // Each plane holds one channel of the whole image, in rows of w samples padded on their
        // own. Only colour and CMYK formats get here, so a sample is always whole bytes.
        const int64_t planeRow = CalcRowLength(w, 8 * bytes, align);
        std::vector<uint8_t> tmp(static_cast<size_t>(planeRow));
        for (int32_t c = 0; c < l.Channels; ++c) {
            if (!PlaneProgress(Progress, c, l.Channels))
                return;
            for (int32_t y = 0; y < h; ++y) {
                if (!text) {
                    // The missing tail of a row is cleared, since tmp still holds the previous
                    // row. With 10 of 16 bytes read, bytes 10 to 15 become 0; later rows and
                    // planes are zero throughout, while channels already stored remain.
                    const int64_t got = shortData ? 0 : in.ReadBytes(tmp.data(), planeRow);
                    if (got < planeRow) {
                        shortData = true;
                        std::memset(tmp.data() + got, 0, static_cast<size_t>(planeRow - got));
                    }
                } else {
                    // Text has no row padding: exactly w numbers make a row, whatever the
                    // alignment.
                    for (int32_t i = 0; i < w; ++i)
                        readText(tmp.data(), l.Kind, static_cast<size_t>(i));
                }
                auto* row = static_cast<uint8_t*>(Bitmap.GetScanLine(y));
                for (int32_t x = 0; x < w; ++x)
                    std::memcpy(row + (static_cast<size_t>(x) * l.Channels + l.Map[c]) * bytes,
                                tmp.data() + static_cast<size_t>(x) * bytes, static_cast<size_t>(bytes));
            }
        }
        DoProgress(Progress, 100);
    }
    // Set only at the end, so the caller gets the part that could be read together with the flag.
    if (shortData)
        SetAbort(Progress);
}

// Writes pixels only, from the stream's current position: the header size in the parameters plays
// no part here.
void WriteBMPRAWStream(TStream& Stream, TRSBitmap& Picture, TIOParams& IOParams, TProgressRec& Progress) {
    bool dummy = false;
    // Refers to the caller's abort flag itself, so a failed write and an abort raised elsewhere
    // stop the loops alike. The dummy stands in when the progress record has no flag.
    bool& failed = Progress.Aborting ? *Progress.Aborting : dummy;
    // Raw pixels have no transparency: the picture goes over white.
    std::unique_ptr<TRSBitmap> flat;
    TRSBitmap* opaque = OpaquePictureToWrite(Picture, flat, Progress);
    if (!opaque)
        return;
    TRSBitmap& Bitmap = *opaque;
    // Taken from the picture that is really written, because flattening may have replaced the one
    // passed in.
    const TRSPixelFormat pf = Bitmap.PixelFormat();
    const TRawLayout l = RawLayoutOf(pf, IOParams);
    if (!l.Valid) {
        failed = true;
        return;
    }
    const TIOBMPRAWDataFormat df = IOParams.BMPRAW_DataFormat();
    const bool text = df != TIOBMPRAWDataFormat::dfBinary;
    const bool hex = df == TIOBMPRAWDataFormat::dfTextHex;
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    const int32_t align = IOParams.BMPRAW_RowAlign();
    const int32_t bytes = SampleBytes(l.Kind);
    TSink out(Stream, failed);
    auto writeText = [&](const uint8_t* Row, TSampleKind K, size_t I) {
        if (K == TSampleKind::Float)
            out.Put(TextSample(K, hex, 0, GetFloatSample(Row, I)));
        else
            out.Put(TextSample(K, hex, GetIntSample(Row, K, I), 0.0f));
    };

    if (!l.Planar) {
        const int32_t bpp = PixelFormatToBitsPerPixel(pf);
        const int64_t stored = CalcRowLength(w, bpp, align);
        // The bytes that carry pixels, against the padded length above. Ten 1-bit pixels use 2
        // bytes, and a 32-bit alignment stores 4. The row buffer starts as zeros and only its used
        // part is overwritten, so the padding remains zero.
        const int64_t used = CalcRowLength(w, bpp, 8);
        std::vector<uint8_t> row(static_cast<size_t>(stored));
        std::vector<uint8_t> pixel(static_cast<size_t>(l.Channels) * bytes);
        int32_t last = -1;
        const double step = 100.0 / h;
        for (int32_t y = 0; y < h && !failed; ++y) {
            const auto* src = static_cast<const uint8_t*>(Bitmap.GetScanLine(y));
            if (!text) {
                // The row goes out from a copy: channel order and zero padding are made there.
                std::memcpy(row.data(), src, static_cast<size_t>(used));
                // Clears the bits after the last pixel, whose content in the bitmap is arbitrary.
                // For w = 10 the shift gives 0x3FC0, and its low byte 0xC0 keeps the two pixels in
                // the last byte.
                if (l.Kind == TSampleKind::Bit && (w & 7))
                    row[static_cast<size_t>(used) - 1] &= static_cast<uint8_t>(0xFF00u >> (w & 7));
                if (l.Swapped())
                    SwapOuterSamples(row.data(), w, l.Channels, bytes);
                out.Put(row.data(), row.size());
            } else if (l.Channels == 1) {
                for (int32_t i = 0; i < w; ++i)
                    writeText(src, l.Kind, static_cast<size_t>(i));
            } else {
                // The reverse of the reader's step: Map picks each sample from memory, so that the
                // numbers come out in the file's channel order.
                for (int32_t x = 0; x < w; ++x) {
                    for (int32_t c = 0; c < l.Channels; ++c)
                        std::memcpy(pixel.data() + static_cast<size_t>(c) * bytes,
                                    src + (static_cast<size_t>(x) * l.Channels + l.Map[c]) * bytes,
                                    static_cast<size_t>(bytes));
                    for (int32_t c = 0; c < l.Channels; ++c)
                        writeText(pixel.data(), l.Kind, static_cast<size_t>(c));
                }
            }
            // Leaves the loop rather than the function, so the rows already buffered still reach
            // the flush below.
            if (!DoProgressIfChanged(Progress, static_cast<int32_t>((y + 1) * step), last))
                break;
        }
    } else {
        const int64_t planeRow = CalcRowLength(w, 8 * bytes, align);
        std::vector<uint8_t> tmp(static_cast<size_t>(planeRow));
        // Goes over all rows once per channel; Map[c] selects the sample, which makes the plane
        // order follow the channel order setting.
        for (int32_t c = 0; c < l.Channels && !failed; ++c) {
            if (!PlaneProgress(Progress, c, l.Channels))
                break;
            for (int32_t y = 0; y < h && !failed; ++y) {
                const auto* src = static_cast<const uint8_t*>(Bitmap.GetScanLine(y));
                for (int32_t x = 0; x < w; ++x)
                    std::memcpy(tmp.data() + static_cast<size_t>(x) * bytes,
                                src + (static_cast<size_t>(x) * l.Channels + l.Map[c]) * bytes,
                                static_cast<size_t>(bytes));
                if (!text) {
                    out.Put(tmp.data(), tmp.size()); // the padding stays zero
                } else {
                    for (int32_t i = 0; i < w; ++i)
                        writeText(tmp.data(), l.Kind, static_cast<size_t>(i));
                }
            }
        }
        if (!failed)
            DoProgress(Progress, 100);
    }
    // The last buffered bytes go out here, and a failure among them still sets the flag before the
    // function returns.
    out.Flush();
}

// Ties the two functions above to the BMPRAW file type. A preview request reads nothing and leaves
// stream, bitmap and parameters alone.
void RegisterRawCodec() {
    TRSIOCodec codec;
    codec.Read = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Pr, bool Preview,
                    TRSCodecReadArgs&) {
        // The layout is the caller's: there is nothing to preview.
        if (!Preview)
            ReadBMPRAWStream(S, B, P, Pr);
    };
    codec.Write = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Pr, TRSCodecWriteArgs&) {
        WriteBMPRAWStream(S, B, P, Pr);
    };
    RegisterFormatRecord(TRSFormatDescriptor{.FileType = ft::BMPRAW,
                                             .FullName = "Raw Bitmap",
                                             .CanRead = true,
                                             .CanWrite = true,
                                             .LoadRoute = TRSLoadRoute::rslrCodecStreamOnly,
                                             .Place = 60,
                                             .Codec = std::move(codec)});
}

// Removes the record by the same file type that registration used.
void UnregisterRawCodec() {
    UnregisterFormatRecord(ft::BMPRAW);
}

} // namespace rs
