// GIF reading, writing and frame editing.
#include "rsgif.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "classes.h"
#include "codepage.h"
#include "rastrumio.h"
#include "rsdibhelpers.h"
#include "rsexactpalette_p.h"
#include "rsfileframes.h"
#include "rsgiflzw.h"
#include "rsimagecheck.h"
#include "rsioparams.h"
#include "rsmask.h"
#include "rsquantizer.h"
#include "rsrasterio_p.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "rsstreams.h"
#include "rsutils_mem.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"

namespace rs {

namespace {

using codec_detail::TCodecInput;
using codec_detail::WriteAll;

constexpr int32_t kHeaderSize = 13;
constexpr uint8_t kExtension = 0x21;
constexpr uint8_t kImage = 0x2C;
constexpr uint8_t kTrailer = 0x3B;
constexpr uint8_t kGraphicControl = 0xF9;
constexpr uint8_t kComment = 0xFE;
constexpr uint8_t kApplication = 0xFF;
constexpr int32_t kMaxSide = 65535;

void SetAbort(TProgressRec& Progress, bool& Local) {
    Local = true;
    if (Progress.Aborting)
        *Progress.Aborting = true;
}

uint16_t LE16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

void PutLE16(std::vector<uint8_t>& V, int32_t X) {
    V.push_back(static_cast<uint8_t>(X));
    V.push_back(static_cast<uint8_t>(X >> 8));
}

bool IsGIFHeader(const uint8_t* H) {
    return H[0] == 'G' && H[1] == 'I' && H[2] == 'F';
}

// The colour table of a GIF: 3 bytes R, G, B per entry in the file, TRGB in memory.
void TableFromFile(const uint8_t* Src, int32_t Count, TRGB* Dst) {
    for (int32_t i = 0; i < Count; ++i)
        Dst[i] = TRGB{Src[3 * i + 2], Src[3 * i + 1], Src[3 * i]};
}

int32_t ColorAsInt(TRGB C) {
    return C.r << 16 | C.g << 8 | C.b;
}

// ---------------------------------------------------------------------------
// Reading

// Passes over data sub-blocks up to the zero length; false when the data ended first.
bool SkipSubBlocks(TCodecInput& In) {
    for (;;) {
        uint8_t len = 0;
        if (!In.Get(len))
            return false;
        if (len == 0)
            return true;
        if (In.SkipBytes(len) != len)
            return false;
    }
}

// Appends the data of the sub-blocks up to the zero length to Out; false when the data
// ended first (what arrived is kept).
bool CollectSubBlocks(TCodecInput& In, std::vector<uint8_t>& Out) {
    for (;;) {
        uint8_t len = 0;
        if (!In.Get(len))
            return false;
        if (len == 0)
            return true;
        const size_t old = Out.size();
        Out.resize(old + len);
        const int64_t got = In.ReadBytes(Out.data() + old, len);
        if (got != len) {
            Out.resize(old + static_cast<size_t>(std::max<int64_t>(got, 0)));
            return false;
        }
    }
}

// What the graphic control extension before the wanted frame says.
struct TGraphicControl {
    uint8_t Packed = 0;
    uint16_t Delay = 0;
    uint8_t TranspIndex = 0;
};

void ReadGraphicControl(TCodecInput& In, TGraphicControl& G) {
    // The first sub-block holds the packed byte, the delay and the transparent index;
    // its size byte is taken as it stands and anything after is skipped.
    std::vector<uint8_t> d;
    CollectSubBlocks(In, d);
    if (d.size() >= 4) {
        G.Packed = d[0];
        G.Delay = LE16(d.data() + 1);
        G.TranspIndex = d[3];
    }
}

void ReadComment(TCodecInput& In, TStrings& Comments) {
    for (;;) {
        uint8_t len = 0;
        if (!In.Get(len) || len == 0)
            return;
        char text[256];
        const int64_t got = In.ReadBytes(text, len);
        const size_t n = static_cast<size_t>(std::max<int64_t>(got, 0));
        const size_t end = std::find(text, text + n, '\0') - text;
        if (end > 0)
            Comments.Add(Win1252ToUTF8(std::string_view(text, end)));
        if (got != len)
            return;
    }
}

TRSGIFAction ActionOf(uint8_t Packed) {
    const int32_t a = (Packed >> 2) & 7;
    return a <= 3 ? static_cast<TRSGIFAction>(a) : TRSGIFAction::ioGIF_None;
}

// What a read of the wanted frame gives: its pixels, its parameters alone (the data passed
// over), or its parameters with its data checked as the decode checks them (no pixels made).
enum class TGIFReadMode : uint8_t { Pixels, ParamsOnly, Check };

// Decodes the wanted frame whose descriptor and colour map have been read (with CheckOnly:
// checks its data as the decode would, nothing made); false when the reading must stop
// (abort flag set).
bool DecodeFrame(TCodecInput& In, TRSBitmap& Bitmap, TIOParams& P, TProgressRec& Progress, bool& Aborted,
                 std::unique_ptr<TRSMask>& Mask, bool IgnoreTransparency, int32_t W, int32_t H,
                 bool Interlaced, const TRGB* Map, int32_t Bits, uint8_t TranspIndex, bool CheckOnly,
                 bool* Whole, const TRSIndexedFrameRows* Rows) {
    uint8_t minCode = 0;
    if (!In.Get(minCode)) {
        SetAbort(Progress, Aborted); // no image data at all
        return false;
    }
    std::vector<uint8_t> codes;
    // Data that end before the frame's terminator give what they hold, and the flag.
    const bool complete = CollectSubBlocks(In, codes);

    TRSImageHeader ih;
    ih.Width = W;
    ih.Height = H;
    ih.BitsPerPixel = 8;
    ih.Compression = TRSCompressionKind::ckLZW;
    // Counted also as the bitmap it becomes: colour frames are 24-bit unless native.
    const bool twoTone = Bits == 1 && Map[0] == TRGB{0, 0, 0} && Map[1] == TRGB{255, 255, 255};
    ih.OutputBitsPerPixel = twoTone || P.NativePixelFormat() ? 0 : 24;
    const TRSImageCheck check = CheckImageHeader(ih, static_cast<int64_t>(codes.size()) + 1);
    if (check.Result == TRSReadResult::irFailed) {
        SetAbort(Progress, Aborted);
        return false;
    }
    // The rows are decoded one at a time straight into the bitmap (and the mask), so the
    // frame costs what it delivers and no more.
    const int64_t frameBytes = int64_t{W} * H;
    // Data that fill only part of the frame still make a whole bitmap: kept while it costs
    // no more than such data may make a reader commit, counted at a byte a pixel beside the
    // bitmap (codes that expand well, an LZW bomb, cut short in a frame of hundreds of
    // megapixels are refused before anything is made). Codes the decoder would refuse are
    // found by the same walk, before the bitmap is touched.
    TGIFLZWDecodeResult walk = TGIFLZWDecodeResult::Done;
    const int64_t decodable = GIFLZWDecodedPixels(codes.data(), codes.size(), minCode, frameBytes, &walk);
    if (walk != TGIFLZWDecodeResult::Done) {
        SetAbort(Progress, Aborted);
        return false;
    }
    if (decodable < frameBytes && frameBytes * (1 + (ih.OutputBitsPerPixel + 7) / 8) >
                                      InputMemoryBound(static_cast<int64_t>(codes.size()) + 1)) {
        SetAbort(Progress, Aborted);
        return false;
    }
    // Whole: the codes give every pixel of the frame (a decode fills the rest with index 0).
    if (Whole)
        *Whole = decodable >= frameBytes;
    if (CheckOnly) {
        // The walk found every code the decoder takes; data cut short fail as they would, and
        // so do codes that end before the frame is full (its bytes are to stand for it).
        if (!complete || decodable < frameBytes) {
            SetAbort(Progress, Aborted);
            return false;
        }
        return true;
    }

    const int32_t mapCount = 1 << Bits;
    // Indices beyond the colour map show black.
    std::array<TRGB, 256> lut{};
    for (int32_t i = 0; i < mapCount && i < 256; ++i)
        lut[i] = Map[i];
    const TRSPixelFormat fmt = twoTone                 ? TRSPixelFormat::rs1g
                               : P.NativePixelFormat() ? TRSPixelFormat::rs8p
                                                       : TRSPixelFormat::rs24RGB;
    const bool wantMask = !IgnoreTransparency && P.GIF_FlagTranspColor();
    // The rows go where the caller draws them when it takes them: nothing of the frame's size
    // is made here.
    bool toRows = false;
    if (Rows && Rows->Begin) {
        using enum TRSIndexedFrameRows::TChoice;
        switch (Rows->Begin(W, H, lut.data(), wantMask ? TranspIndex : -1, fmt)) {
        case ifrRefuse:
            SetAbort(Progress, Aborted);
            return false;
        case ifrRows:
            toRows = true;
            break;
        case ifrBitmap:
            break;
        }
    }
    if (!toRows && !Bitmap.Allocate(W, H, fmt)) {
        SetAbort(Progress, Aborted);
        return false;
    }
    if (!toRows && fmt == TRSPixelFormat::rs8p) {
        const int32_t n = std::min(Bitmap.PaletteLength(), 256);
        for (int32_t i = 0; i < n; ++i)
            Bitmap.SetPalette(i, lut[i]);
        Bitmap.SetPaletteUsed(mapCount);
    }
    // The mask is made at the first row that holds the transparent index, every pixel
    // opaque; rows handed over before it had none.
    Mask.reset();
    std::unique_ptr<TRSMask> mask;
    const auto putRow = [&](int32_t Y, const uint8_t* Src) {
        auto* row = static_cast<uint8_t*>(Bitmap.GetScanLine(Y));
        switch (fmt) {
        case TRSPixelFormat::rs1g:
            // An index beyond a two-entry table (possible with larger code sizes) is black.
            std::memset(row, 0, static_cast<size_t>((W + 7) / 8));
            for (int32_t x = 0; x < W; ++x)
                if (Src[x] == 1)
                    row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            break;
        case TRSPixelFormat::rs8p:
            std::memcpy(row, Src, static_cast<size_t>(W));
            break;
        default: {
            auto* px = reinterpret_cast<TRGB*>(row);
            for (int32_t x = 0; x < W; ++x)
                px[x] = lut[Src[x]];
            break;
        }
        }
        if (!wantMask)
            return;
        if (!mask) {
            if (std::memchr(Src, TranspIndex, static_cast<size_t>(W)) == nullptr)
                return;
            mask = std::make_unique<TRSMask>();
            mask->AllocateBits(W, H, 8, true);
            mask->Fill(255);
        }
        auto* m = static_cast<uint8_t*>(mask->GetScanLine(Y));
        for (int32_t x = 0; x < W; ++x)
            m[x] = Src[x] == TranspIndex ? 0 : 255;
    };
    const TGIFLZWRowSink sink = toRows ? Rows->Row : TGIFLZWRowSink(putRow);
    const bool decoded = GIFLZWDecodeRows(codes.data(), codes.size(), minCode, H, W, Interlaced, sink) ==
                         TGIFLZWDecodeResult::Done;
    codes = {};
    if (!decoded) {
        SetAbort(Progress, Aborted);
        return false;
    }
    if (mask) {
        mask->SyncRect();
        mask->SetFull(false);
        Mask = std::move(mask);
    }
    if (!DoProgress(Progress, 70)) {
        Aborted = true;
        return false;
    }
    if (!complete) {
        SetAbort(Progress, Aborted);
        return false;
    }
    return true;
}

// ReadGIFStream in the given mode; false when the reading was aborted.
bool ReadGIF(TStream& Stream, TRSBitmap& Bitmap, int32_t& FrameCount, TIOParams& IOParams,
             TProgressRec& Progress, TGIFReadMode Mode, std::unique_ptr<TRSMask>& Mask,
             bool IgnoreTransparency, bool* Whole = nullptr, const TRSIndexedFrameRows* Rows = nullptr) {
    FrameCount = 0;
    bool aborted = false;
    if (!IgnoreTransparency)
        Mask.reset();
    if (!DoProgress(Progress, 0))
        return false;
    TCodecInput in(Stream);
    TGraphicControl gce;
    const int32_t wanted = IOParams.GIF_ImageIndex();

    uint8_t h[kHeaderSize];
    if (in.ReadBytes(h, kHeaderSize) != kHeaderSize || !IsGIFHeader(h)) {
        SetAbort(Progress, aborted);
        return false;
    }
    TIOParams& P = IOParams;
    P.SetGIF_Version(std::string(reinterpret_cast<const char*>(h), 6));
    P.SetGIF_WinWidth(LE16(h + 6));
    P.SetGIF_WinHeight(LE16(h + 8));
    P.SetGIF_Ratio(h[12]);
    P.SetDpiX(GetGlobalSettings()->DefaultDPIX());
    P.SetDpiY(GetGlobalSettings()->DefaultDPIY());
    P.SetSamplesPerPixel(1);
    P.GIF_Comments()->Clear();

    const bool hasGlobal = (h[10] & 0x80) != 0;
    const int32_t globalBits = (h[10] & 7) + 1;
    std::array<TRGB, 256> global{};
    if (hasGlobal) {
        uint8_t t[768];
        const int32_t len = 3 << globalBits;
        if (in.ReadBytes(t, len) != len) {
            SetAbort(Progress, aborted);
            return false;
        }
        TableFromFile(t, 1 << globalBits, global.data());
        P.SetGIF_Background(global[h[11]]);
    }
    if (in.Peek() < 0)
        SetAbort(Progress, aborted); // nothing after the header

    while (!aborted) {
        uint8_t b = 0;
        if (!in.Get(b))
            break;
        // The last byte of the stream ends it, whatever it is (the peek reads nothing the
        // loop would not read next anyway).
        if (b == kTrailer || in.Peek() < 0)
            break;
        if (b == kExtension) {
            uint8_t label = 0;
            if (!in.Get(label))
                break;
            bool more = true;
            if (label == kGraphicControl && FrameCount == wanted)
                ReadGraphicControl(in, gce);
            else if (label == kComment)
                ReadComment(in, *P.GIF_Comments());
            else
                more = SkipSubBlocks(in);
            if (!more)
                break;
            continue;
        }
        if (b != kImage)
            continue; // stray bytes between blocks are passed over
        uint8_t d[9];
        if (in.ReadBytes(d, 9) != 9)
            break;
        const int32_t left = LE16(d), top = LE16(d + 2), w = LE16(d + 4), hgt = LE16(d + 6);
        const bool hasLocal = (d[8] & 0x80) != 0;
        const bool interlaced = (d[8] & 0x40) != 0;
        const int32_t localBits = (d[8] & 7) + 1;
        std::array<TRGB, 256> local{};
        if (hasLocal) {
            uint8_t t[768];
            const int32_t len = 3 << localBits;
            if (in.ReadBytes(t, len) != len)
                break;
            TableFromFile(t, 1 << localBits, local.data());
        }
        if (FrameCount != wanted) {
            uint8_t minCode = 0;
            if (!in.Get(minCode) || !SkipSubBlocks(in)) {
                ++FrameCount; // the frame was seen, though cut short
                break;
            }
            ++FrameCount;
            continue;
        }
        if (!DoProgress(Progress, 30)) {
            aborted = true;
            break;
        }
        const TRGB* map = hasLocal ? local.data() : global.data();
        const int32_t bits = hasLocal ? localBits : globalBits;
        P.SetGIF_TranspColor(map[gce.TranspIndex]);
        P.SetGIF_XPos(left);
        P.SetGIF_YPos(top);
        P.SetWidth(w);
        P.SetHeight(hgt);
        P.SetOriginalWidth(w);
        P.SetOriginalHeight(hgt);
        P.SetGIF_DelayTime(gce.Delay);
        P.SetGIF_FlagTranspColor((gce.Packed & 1) != 0);
        P.SetGIF_Interlaced(interlaced);
        P.SetGIF_Action(ActionOf(gce.Packed));
        P.SetBitsPerSample(bits);
        P.FreeColorMap();
        P.InitColorMap(1 << bits, map);
        if (Mode == TGIFReadMode::ParamsOnly) {
            uint8_t minCode = 0;
            if (!in.Get(minCode) || !SkipSubBlocks(in)) {
                ++FrameCount;
                break;
            }
        } else if (!DecodeFrame(in, Bitmap, P, Progress, aborted, Mask, IgnoreTransparency, w, hgt,
                                interlaced, map, bits, gce.TranspIndex, Mode == TGIFReadMode::Check, Whole,
                                Rows)) {
            ++FrameCount; // the frame was seen, though it could not be read
            break;
        }
        ++FrameCount;
    }
    P.SetImageCount(FrameCount);
    if (aborted || (Progress.Aborting && *Progress.Aborting))
        return false;
    DoProgress(Progress, 100);
    return true;
}

} // namespace

void ReadGIFStream(TStream& Stream, TRSBitmap& Bitmap, int32_t& FrameCount, TIOParams& IOParams,
                   TProgressRec& Progress, bool ParamsOnly, std::unique_ptr<TRSMask>& Mask,
                   bool IgnoreTransparency, bool* Whole, const TRSIndexedFrameRows* Rows) {
    if (Whole)
        *Whole = false;
    ReadGIF(Stream, Bitmap, FrameCount, IOParams, Progress,
            ParamsOnly ? TGIFReadMode::ParamsOnly : TGIFReadMode::Pixels, Mask, IgnoreTransparency, Whole,
            Rows);
}

bool CheckGIFStreamFrame(TStream& Stream, int32_t& FrameCount, TIOParams& IOParams, TProgressRec& Progress) {
    TRSBitmap none;
    std::unique_ptr<TRSMask> mask;
    if (!ReadGIF(Stream, none, FrameCount, IOParams, Progress, TGIFReadMode::Check, mask, true))
        return false;
    if (FrameCount > IOParams.GIF_ImageIndex())
        return true;
    SetAbortFlag(Progress.Aborting); // no such frame
    return false;
}

// Walks the blocks of the GIF at the stream's position and counts its frames as
// RemoveGIFFrameStream does (a frame cut short counts and ends the walk), passing over the
// data instead of holding the file in memory.
int32_t CountGIFFrames(TStream& Stream) {
    const int64_t start = Stream.Position();
    int32_t n = 0;
    {
        TCodecInput in(Stream);
        uint8_t h[kHeaderSize] = {};
        const bool gif = in.ReadBytes(h, kHeaderSize) == kHeaderSize && IsGIFHeader(h);
        const int64_t table = (h[10] & 0x80) ? int64_t{3} << ((h[10] & 7) + 1) : 0;
        if (gif && in.SkipBytes(table) == table) {
            for (;;) {
                uint8_t b = 0;
                if (!in.Get(b) || b == kTrailer)
                    break;
                if (b == kExtension) {
                    uint8_t label = 0;
                    if (!in.Get(label))
                        break;
                    SkipSubBlocks(in); // cut short: the next read ends the walk
                    continue;
                }
                if (b != kImage)
                    continue;
                ++n;
                uint8_t d[9];
                if (in.ReadBytes(d, 9) != 9)
                    break;
                const int64_t head = ((d[8] & 0x80) ? int64_t{3} << ((d[8] & 7) + 1) : 0) + 1;
                if (in.SkipBytes(head) != head || !SkipSubBlocks(in))
                    break;
            }
        }
    }
    Stream.SetPosition(start);
    return n;
}

bool ReadGIFRawFrames(TStream& Stream, std::vector<uint8_t>& Header, std::vector<TGIFRawFrame>& Frames) {
    Header.clear();
    Frames.clear();
    TCodecInput in(Stream);
    uint8_t h[kHeaderSize];
    if (in.ReadBytes(h, kHeaderSize) != kHeaderSize || !IsGIFHeader(h))
        return false;
    Header.assign(h, h + kHeaderSize);
    if (h[10] & 0x80) {
        const int32_t len = 3 << ((h[10] & 7) + 1);
        Header.resize(kHeaderSize + len);
        if (in.ReadBytes(Header.data() + kHeaderSize, len) != len) {
            Header.clear();
            return false;
        }
    }
    // Copies sub-blocks up to and with the zero length into Out.
    const auto copyBlocks = [&in](std::vector<uint8_t>& Out) {
        for (;;) {
            uint8_t len = 0;
            if (!in.Get(len))
                return false;
            Out.push_back(len);
            if (len == 0)
                return true;
            const size_t old = Out.size();
            Out.resize(old + len);
            if (in.ReadBytes(Out.data() + old, len) != len)
                return false;
        }
    };
    TGIFRawFrame f;
    for (;;) {
        uint8_t b = 0;
        // The same blocks as reading walks: the last byte of the stream ends it too.
        if (!in.Get(b) || b == kTrailer || in.Peek() < 0)
            break;
        if (b == kExtension) {
            uint8_t label = 0;
            if (!in.Get(label))
                break;
            if (label == kApplication) {
                if (!SkipSubBlocks(in))
                    break;
                continue;
            }
            const size_t at = f.Bytes.size();
            f.Bytes.push_back(b);
            f.Bytes.push_back(label);
            if (!copyBlocks(f.Bytes))
                break;
            // The delay of a graphic control block whose first sub-block holds it whole.
            if (label == kGraphicControl)
                f.DelayOffset = f.Bytes[at + 2] >= 4 ? static_cast<int32_t>(at + 4) : -2;
            continue;
        }
        if (b != kImage)
            continue;
        uint8_t d[9];
        if (in.ReadBytes(d, 9) != 9)
            break;
        f.Bytes.push_back(b);
        f.Bytes.insert(f.Bytes.end(), d, d + 9);
        if (d[8] & 0x80) {
            const int32_t len = 3 << ((d[8] & 7) + 1);
            const size_t old = f.Bytes.size();
            f.Bytes.resize(old + len);
            if (in.ReadBytes(f.Bytes.data() + old, len) != len)
                break;
        }
        uint8_t minCode = 0;
        if (!in.Get(minCode))
            break;
        f.Bytes.push_back(minCode);
        if (!copyBlocks(f.Bytes))
            break;
        Frames.push_back(std::move(f));
        f = TGIFRawFrame{};
    }
    return true;
}

int64_t WriteGIFRawFrame(TStream& Stream, const std::vector<uint8_t>* Header, int64_t TrailerPosition,
                         const TGIFRawFrame& Frame, int32_t DelayTime) {
    if (Frame.DelayOffset < -1 ||
        (Frame.DelayOffset >= 0 && static_cast<size_t>(Frame.DelayOffset) + 2 > Frame.Bytes.size()))
        return -1;
    const uint16_t delay = static_cast<uint16_t>(std::clamp<int32_t>(DelayTime, 0, 65535));
    const uint8_t delayBytes[2] = {static_cast<uint8_t>(delay & 0xFF), static_cast<uint8_t>(delay >> 8)};
    if (Header) {
        if (Header->size() < static_cast<size_t>(kHeaderSize))
            return -1;
        Stream.WriteBuffer("GIF89a", 6);
        Stream.WriteBuffer(Header->data() + 6, static_cast<int64_t>(Header->size()) - 6);
    } else {
        Stream.SetPosition(TrailerPosition);
    }
    const uint8_t* b = Frame.Bytes.data();
    const int64_t n = static_cast<int64_t>(Frame.Bytes.size());
    if (Frame.DelayOffset < 0) {
        const uint8_t control[8] = {kExtension, kGraphicControl, 4, 0, delayBytes[0], delayBytes[1], 0, 0};
        Stream.WriteBuffer(control, 8);
        Stream.WriteBuffer(b, n);
    } else {
        const int64_t at = Frame.DelayOffset;
        Stream.WriteBuffer(b, at);
        Stream.WriteBuffer(delayBytes, 2);
        Stream.WriteBuffer(b + at + 2, n - at - 2);
    }
    Stream.WriteBuffer(&kTrailer, 1);
    return Stream.Position() - 1;
}

// ---------------------------------------------------------------------------
// Writing

namespace {

// A frame made ready for writing: its colour table, its indices and the special indices.
struct TPreparedFrame {
    int32_t Bits = 8;   // bits per index, the table has 2^Bits entries
    int32_t Colors = 0; // entries used by opaque pixels (n)
    bool Alpha = false; // entry n is the transparent one
    std::array<TRGB, 256> Map{};
    int32_t TranspIndex = 0;
    int32_t BackgroundIndex = 0;
    int32_t Width = 0, Height = 0;
    std::vector<uint8_t> Indices;
};

// A bitmap of exactly two colours as a 1-bit image whose clear bits are the darker
// colour; false (nothing made) for any other number of colours.
bool TwoColorToBW(TRSBitmap& Src, std::unique_ptr<TRSBitmap>& Out) {
    TRSBitmap* rgb = &Src;
    std::unique_ptr<TRSBitmap> copy;
    if (Src.PixelFormat() != TRSPixelFormat::rs24RGB && Src.PixelFormat() != TRSPixelFormat::rs8p) {
        copy = std::make_unique<TRSBitmap>();
        copy->Assign(&Src);
        if (!ConvertPixelFormat(*copy, TRSPixelFormat::rs24RGB))
            return false;
        rgb = copy.get();
    }
    const bool pal = rgb->PixelFormat() == TRSPixelFormat::rs8p;
    const int32_t w = rgb->Width(), h = rgb->Height();
    TRGB c[2];
    int32_t found = 0;
    auto colourAt = [&](const uint8_t* row, int32_t x) {
        return pal ? rgb->GetPalette(row[x]) : reinterpret_cast<const TRGB*>(row)[x];
    };
    for (int32_t y = 0; y < h; ++y) {
        const auto* row = static_cast<const uint8_t*>(rgb->GetScanLine(y));
        for (int32_t x = 0; x < w; ++x) {
            const TRGB v = colourAt(row, x);
            if (found > 0 && v == c[0])
                continue;
            if (found > 1 && v == c[1])
                continue;
            if (found == 2)
                return false;
            c[found++] = v;
        }
    }
    if (found != 2)
        return false;
    const TRGB light = RGBToGray(c[1]) < RGBToGray(c[0]) ? c[0] : c[1];
    auto bw = std::make_unique<TRSBitmap>();
    if (!bw->Allocate(w, h, TRSPixelFormat::rs1g))
        return false;
    for (int32_t y = 0; y < h; ++y) {
        const auto* row = static_cast<const uint8_t*>(rgb->GetScanLine(y));
        auto* dst = static_cast<uint8_t*>(bw->GetScanLine(y));
        std::memset(dst, 0, static_cast<size_t>((w + 7) / 8));
        for (int32_t x = 0; x < w; ++x)
            if (colourAt(row, x) == light)
                dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
    Out = std::move(bw);
    return true;
}

// An image of at most 2^Bits colours (and at one bit, with transparent pixels, of two
// colours at two bits) keeps exactly its colours, in the order of the palette it was
// loaded with; false when it has more.
bool PrepareExactFrame(TRSBitmap& Bitmap, TIOParams& P, int32_t Bits, TPreparedFrame& F) {
    const codec_detail::TAlphaRows alphaRows = codec_detail::AlphaRowsOf(Bitmap);
    const auto exact = codec_detail::FindExactPalette(
        Bitmap, alphaRows, codec_detail::TExactAlpha::Binary, 256,
        std::span<const TRGB>(P.ColorMap(), static_cast<size_t>(P.ColorMapCount())));
    if (!exact)
        return false;
    const int32_t entries = exact->Count() + (exact->HasTransparent() ? 1 : 0);
    if (entries > 1 << (alphaRows && Bits == 1 ? 2 : Bits))
        return false;
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    try {
        F.Indices.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    F.Bits = codec_detail::TExactPalette::BitsFor(entries);
    F.Colors = exact->Count();
    F.Alpha = exact->HasTransparent();
    F.Width = w;
    F.Height = h;
    F.Map.fill(TRGB{});
    std::copy(exact->Colours().begin(), exact->Colours().end(), F.Map.begin());
    if (F.Alpha)
        P.SetGIF_FlagTranspColor(true);
    for (int32_t y = 0; y < h; ++y)
        exact->MapRow(Bitmap.GetScanLine(y), alphaRows ? alphaRows(y) : nullptr, w,
                      F.Indices.data() + static_cast<size_t>(y) * w);
    F.TranspIndex = F.Alpha ? exact->TransparentIndex()
                            : NearestPaletteIndex(F.Map.data(), F.Colors, ColorAsInt(P.GIF_TranspColor()));
    F.BackgroundIndex = NearestPaletteIndex(F.Map.data(), F.Colors, ColorAsInt(P.GIF_Background()));
    return true;
}

// Makes the table and the indices of Bitmap; false when it cannot be written (empty,
// too large, or no memory). ForInsert: a bitmap that is not two-coloured at 1 bit keeps its
// colours at 8 bits instead of being turned black and white.
bool PrepareFrame(TRSBitmap& Bitmap, TIOParams& P, bool ForInsert, TPreparedFrame& F) {
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    if (Bitmap.IsEmpty() || w > kMaxSide || h > kMaxSide)
        return false;
    int32_t b = P.BitsPerSample();
    if (b > 8 || b < 1)
        b = 8;
    P.SetBitsPerSample(b);

    if (PrepareExactFrame(Bitmap, P, b, F))
        return true;

    TRSBitmap* src = &Bitmap;
    std::unique_ptr<TRSBitmap> work;
    if (b == 1 && Bitmap.PixelFormat() != TRSPixelFormat::rs1g) {
        if (TwoColorToBW(Bitmap, work)) {
            src = work.get();
        } else if (!ForInsert) {
            work = std::make_unique<TRSBitmap>();
            work->Assign(&Bitmap);
            if (!ConvertPixelFormat(*work, TRSPixelFormat::rs1g))
                return false;
            src = work.get();
        } else {
            b = 8;
        }
    }
    if (b > 1 && src->PixelFormat() != TRSPixelFormat::rs8p &&
        src->PixelFormat() != TRSPixelFormat::rs24RGB) {
        work = std::make_unique<TRSBitmap>();
        work->Assign(&Bitmap);
        if (!ConvertPixelFormat(*work, TRSPixelFormat::rs24RGB))
            return false;
        src = work.get();
    }
    TRSBitmap* alpha = Bitmap.HasAlphaChannel() ? Bitmap.AlphaChannel() : nullptr;
    // One bit leaves no entry for transparency beside black and white: two bits then.
    if (alpha && b == 1)
        b = 2;
    int32_t n = 1 << b;
    if (alpha) {
        --n;
        P.SetGIF_FlagTranspColor(true);
    }
    F.Bits = b;
    F.Colors = n;
    F.Alpha = alpha != nullptr;
    F.Width = w;
    F.Height = h;
    F.Map.fill(TRGB{});
    try {
        F.Indices.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const TRSPixelFormat fmt = src->PixelFormat();
    std::unique_ptr<TRSQuantizer> q;
    if (fmt == TRSPixelFormat::rs1g) {
        F.Map[0] = TRGB{0, 0, 0};
        F.Map[1] = TRGB{255, 255, 255};
    } else {
        q = std::make_unique<TRSQuantizer>(src, std::span<TRGB>(F.Map.data(), F.Map.size()), n);
    }
    for (int32_t y = 0; y < h; ++y) {
        const auto* row = static_cast<const uint8_t*>(src->GetScanLine(y));
        uint8_t* idx = F.Indices.data() + static_cast<size_t>(y) * w;
        switch (fmt) {
        case TRSPixelFormat::rs1g:
            for (int32_t x = 0; x < w; ++x)
                idx[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
            break;
        case TRSPixelFormat::rs8p:
            for (int32_t x = 0; x < w; ++x)
                idx[x] = row[x] < n ? row[x] : static_cast<uint8_t>(q->GetRGBIndex(src->GetPalette(row[x])));
            break;
        default:
            q->GetRGBIndexes(reinterpret_cast<const TRGB*>(row), idx, w);
            break;
        }
        if (alpha) {
            const auto* a = static_cast<const uint8_t*>(alpha->GetScanLine(y));
            for (int32_t x = 0; x < w; ++x)
                if (a[x] != 255)
                    idx[x] = static_cast<uint8_t>(n);
        }
    }
    auto indexOf = [&](TRGB c) {
        if (fmt == TRSPixelFormat::rs24RGB)
            return q->GetRGBIndex(c);
        return NearestPaletteIndex(F.Map.data(), n, ColorAsInt(c));
    };
    F.TranspIndex = alpha ? n : indexOf(P.GIF_TranspColor());
    F.BackgroundIndex = indexOf(P.GIF_Background());
    return true;
}

void PutTable(std::vector<uint8_t>& V, const TPreparedFrame& F) {
    const int32_t entries = 1 << F.Bits;
    for (int32_t i = 0; i < entries; ++i) {
        V.push_back(F.Map[i].r);
        V.push_back(F.Map[i].g);
        V.push_back(F.Map[i].b);
    }
}

void PutGraphicControl(std::vector<uint8_t>& V, const TIOParams& P, const TPreparedFrame& F) {
    V.insert(V.end(), {kExtension, kGraphicControl, 4});
    V.push_back(static_cast<uint8_t>((static_cast<int32_t>(P.GIF_Action()) & 7) << 2 |
                                     (P.GIF_FlagTranspColor() ? 1 : 0)));
    PutLE16(V, std::clamp(P.GIF_DelayTime(), 0, 65535));
    V.push_back(static_cast<uint8_t>(F.TranspIndex));
    V.push_back(0);
}

// The descriptor; with a local table (inserted frames) the table follows.
void PutDescriptor(std::vector<uint8_t>& V, const TIOParams& P, const TPreparedFrame& F, bool LocalTable) {
    V.push_back(kImage);
    PutLE16(V, P.GIF_XPos());
    PutLE16(V, P.GIF_YPos());
    PutLE16(V, F.Width);
    PutLE16(V, F.Height);
    uint8_t packed = static_cast<uint8_t>(P.GIF_Interlaced() ? 0x40 : 0);
    if (LocalTable)
        packed = static_cast<uint8_t>(packed | 0x80 | (F.Bits - 1));
    V.push_back(packed);
    if (LocalTable)
        PutTable(V, F);
}

void PutImageData(std::vector<uint8_t>& V, const TIOParams& P, TPreparedFrame& F) {
    TMemoryStream ms;
    GIFLZWCompress(ms, F.Height, F.Width, P.GIF_Interlaced(), F.Indices.data(), F.Bits);
    const auto* p = static_cast<const uint8_t*>(ms.Memory());
    V.insert(V.end(), p, p + ms.Size());
    F.Indices = {};
}

bool PositionFits(const TIOParams& P) {
    return P.GIF_XPos() >= 0 && P.GIF_XPos() <= kMaxSide && P.GIF_YPos() >= 0 && P.GIF_YPos() <= kMaxSide;
}

// Writes V over the stream from Start and cuts the stream there; false when a write
// fell short or the stream cannot be cut.
bool RewriteStream(TStream& S, int64_t Start, const std::vector<uint8_t>& V) {
    bool failed = false;
    try {
        S.SetPosition(Start);
        WriteAll(S, failed, V.data(), static_cast<int64_t>(V.size()));
        if (!failed && S.Size() != Start + static_cast<int64_t>(V.size()))
            S.SetSize(Start + static_cast<int64_t>(V.size()));
    } catch (const std::exception&) {
        failed = true;
    }
    return !failed;
}

// The rest of the stream from its position.
std::vector<uint8_t> ReadRest(TStream& S) {
    std::vector<uint8_t> v;
    TCodecInput in(S);
    const int64_t left = in.BytesLeft();
    if (left >= 0) {
        v.resize(static_cast<size_t>(left));
        v.resize(static_cast<size_t>(std::max<int64_t>(in.ReadBytes(v.data(), left), 0)));
        return v;
    }
    uint8_t chunk[65536];
    for (;;) {
        const int64_t n = in.ReadBytes(chunk, sizeof chunk);
        if (n <= 0)
            break;
        v.insert(v.end(), chunk, chunk + n);
    }
    return v;
}

// A walk over GIF bytes in memory.
struct TCursor {
    const uint8_t* P;
    size_t N;
    size_t Pos = 0;
    bool AtEnd() const { return Pos >= N; }
    int Get() { return Pos < N ? P[Pos++] : -1; }
};

// Copies (Out) or passes over (Out null) sub-blocks up to and with the zero length;
// false when a sub-block ran past the end (copied up to the end).
bool CopySubBlocks(TCursor& C, std::vector<uint8_t>* Out) {
    for (;;) {
        const int len = C.Get();
        if (len < 0)
            return false;
        if (Out)
            Out->push_back(static_cast<uint8_t>(len));
        if (len == 0)
            return true;
        const size_t n = std::min<size_t>(static_cast<size_t>(len), C.N - C.Pos);
        if (Out)
            Out->insert(Out->end(), C.P + C.Pos, C.P + C.Pos + n);
        C.Pos += n;
        if (n < static_cast<size_t>(len))
            return false;
    }
}

// Copies or passes over an image descriptor (after its 0x2C), its local table, the
// minimum code size and the data; false when it ran past the end.
bool CopyFrame(TCursor& C, std::vector<uint8_t>* Out) {
    if (C.N - C.Pos < 9) {
        if (Out)
            Out->insert(Out->end(), C.P + C.Pos, C.P + C.N);
        C.Pos = C.N;
        return false;
    }
    const uint8_t packed = C.P[C.Pos + 8];
    size_t len = 9 + ((packed & 0x80) ? size_t{3} << ((packed & 7) + 1) : 0) + 1;
    const bool whole = C.N - C.Pos >= len;
    len = std::min(len, C.N - C.Pos);
    if (Out)
        Out->insert(Out->end(), C.P + C.Pos, C.P + C.Pos + len);
    C.Pos += len;
    return whole && CopySubBlocks(C, Out);
}

// The header (version "89a") and the global table of a GIF into Out; false when it is no GIF.
bool CopyHeader(TCursor& C, std::vector<uint8_t>& Out) {
    if (C.N < kHeaderSize || !IsGIFHeader(C.P))
        return false;
    Out.assign(C.P, C.P + kHeaderSize);
    Out[3] = '8', Out[4] = '9', Out[5] = 'a';
    C.Pos = kHeaderSize;
    if (C.P[10] & 0x80) {
        const size_t len = std::min(size_t{3} << ((C.P[10] & 7) + 1), C.N - C.Pos);
        Out.insert(Out.end(), C.P + C.Pos, C.P + C.Pos + len);
        C.Pos += len;
    }
    return true;
}

// The complete new frame of an insertion.
std::vector<uint8_t> InsertedFrame(const TIOParams& P, TPreparedFrame& F) {
    std::vector<uint8_t> v;
    PutGraphicControl(v, P, F);
    PutDescriptor(v, P, F, true);
    PutImageData(v, P, F);
    return v;
}

} // namespace

void WriteGIFStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress) {
    bool aborted = false;
    if (!DoProgress(Progress, 0))
        return;
    TIOParams& P = IOParams;
    TPreparedFrame f;
    if (!PositionFits(P) || !PrepareFrame(Bitmap, P, false, f)) {
        SetAbort(Progress, aborted);
        return;
    }
    if (!DoProgress(Progress, 30))
        return;
    std::vector<uint8_t> v;
    std::string version = P.GIF_Version().substr(0, 6);
    if (version.size() < 6)
        version = "GIF89a";
    v.insert(v.end(), version.begin(), version.end());
    PutLE16(v, f.Width);
    PutLE16(v, f.Height);
    v.push_back(static_cast<uint8_t>(0x80 | (f.Bits - 1) << 4 | (f.Bits - 1)));
    v.push_back(static_cast<uint8_t>(f.BackgroundIndex));
    v.push_back(0);
    PutTable(v, f);
    PutGraphicControl(v, P, f);
    PutDescriptor(v, P, f, false);
    PutImageData(v, P, f);
    if (!DoProgress(Progress, 70))
        return;
    v.insert(v.end(), {kExtension, kComment});
    const TStrings& comments = *P.GIF_Comments();
    for (int32_t i = 0; i < comments.Count(); ++i) {
        const std::string line = UTF8ToWin1252(comments.Strings(i));
        // A line longer than one sub-block goes on in the next ones.
        for (size_t at = 0; at < line.size(); at += 255) {
            const size_t n = std::min<size_t>(255, line.size() - at);
            v.push_back(static_cast<uint8_t>(n));
            v.insert(v.end(), line.begin() + static_cast<std::ptrdiff_t>(at),
                     line.begin() + static_cast<std::ptrdiff_t>(at + n));
        }
    }
    v.push_back(0);
    v.push_back(kTrailer);
    bool failed = false;
    WriteAll(Stream, failed, v.data(), static_cast<int64_t>(v.size()));
    if (failed) {
        SetAbort(Progress, aborted);
        return;
    }
    DoProgress(Progress, 100);
}

int32_t InsertGIFStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress) {
    bool aborted = false;
    const int64_t start = Stream.Position();
    const std::vector<uint8_t> in = ReadRest(Stream);
    if (in.empty()) {
        // Nothing there yet: the frame becomes a file of its own.
        Stream.SetPosition(start);
        bool failed = false;
        TProgressRec prog = Progress;
        prog.Aborting = &failed;
        WriteGIFStream(Stream, Bitmap, IOParams, prog);
        if (failed) {
            SetAbort(Progress, aborted);
            return 0;
        }
        return 1;
    }
    TCursor c{in.data(), in.size()};
    std::vector<uint8_t> out;
    if (!CopyHeader(c, out)) {
        Stream.SetPosition(start);
        SetAbort(Progress, aborted);
        return 0;
    }
    TIOParams& P = IOParams;
    TPreparedFrame f;
    if (!PositionFits(P) || !PrepareFrame(Bitmap, P, true, f)) {
        SetAbort(Progress, aborted);
        return 0;
    }
    DoProgress(Progress, 30);
    int32_t i = 0;
    const int32_t t = P.GIF_ImageIndex();
    bool done = false;
    auto due = [&] { return !done && t == i; };
    auto insertHere = [&] {
        const std::vector<uint8_t> frame = InsertedFrame(P, f);
        out.insert(out.end(), frame.begin(), frame.end());
        done = true;
        ++i;
    };
    bool cut = false;
    for (;;) {
        const int b = c.Get();
        if (b < 0 || b == kTrailer) {
            if (due())
                insertHere();
            out.push_back(kTrailer);
            break;
        }
        if (b == kExtension) {
            const int label = c.Get();
            if (label == kGraphicControl && due())
                insertHere();
            out.push_back(kExtension);
            if (label < 0)
                continue;
            out.push_back(static_cast<uint8_t>(label));
            CopySubBlocks(c, &out);
        } else if (b == kImage) {
            // A frame without a graphic control extension gets the new frame before it.
            if (due())
                insertHere();
            out.push_back(kImage);
            if (!CopyFrame(c, &out)) {
                cut = true;
                break;
            }
            ++i;
            if (due()) {
                DoProgress(Progress, 70);
                insertHere();
            }
        }
        // Other bytes are dropped.
    }
    if (cut) {
        // A frame runs past the end of the data: the file is not rewritten.
        SetAbort(Progress, aborted);
        Stream.SetPosition(start);
        return 0;
    }
    if (!done) {
        // The position lies outside 0 .. frame count: nothing is inserted.
        SetAbort(Progress, aborted);
        Stream.SetPosition(start);
        return i;
    }
    if (!RewriteStream(Stream, start, out)) {
        SetAbort(Progress, aborted);
        return 0;
    }
    if (!(Progress.Aborting && *Progress.Aborting))
        DoProgress(Progress, 100);
    return i;
}

int64_t AppendGIFFrameStream(TStream& Stream, int64_t FileStart, int64_t TrailerPosition, TRSBitmap& Bitmap,
                             TIOParams& IOParams, TProgressRec& Progress) {
    bool aborted = false;
    TIOParams& P = IOParams;
    TPreparedFrame f;
    uint8_t last = 0;
    Stream.SetPosition(TrailerPosition);
    if (TrailerPosition < FileStart + kHeaderSize || Stream.Read(&last, 1) != 1 || last != kTrailer ||
        !PositionFits(P) || !PrepareFrame(Bitmap, P, true, f)) {
        SetAbort(Progress, aborted);
        return -1;
    }
    DoProgress(Progress, 30);
    // The frame in place of the trailer, which follows it; the file becomes a GIF89a (its
    // frames have graphic control extensions), as an insertion makes it.
    std::vector<uint8_t> v = InsertedFrame(P, f);
    v.push_back(kTrailer);
    bool failed = false;
    try {
        Stream.SetPosition(FileStart + 3);
        WriteAll(Stream, failed, "89a", 3);
        Stream.SetPosition(TrailerPosition);
        if (!failed)
            WriteAll(Stream, failed, v.data(), static_cast<int64_t>(v.size()));
    } catch (const std::exception&) {
        failed = true;
    }
    if (failed) {
        SetAbort(Progress, aborted);
        return -1;
    }
    DoProgress(Progress, 100);
    return TrailerPosition + static_cast<int64_t>(v.size()) - 1;
}

namespace {

// Runs Edit on the content of a file and, when it succeeds and asks for it, puts the new
// content in place of the file through a new file that replaces it only when complete.
template <typename F> void EditFile(const std::string& FileName, F Edit) {
    std::vector<uint8_t> content;
    {
        TRSWideFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
        content = ReadRest(file);
    }
    TMemoryStream ms;
    if (!content.empty())
        ms.WriteBuffer(content.data(), static_cast<int64_t>(content.size()));
    ms.SetPosition(0);
    if (!Edit(ms))
        return;
    TRSWideFileStream out(FileName, fmCreate);
    bool failed = false;
    WriteAll(out, failed, ms.Memory(), ms.Size());
    if (failed)
        out.Discard();
    else
        out.Commit();
}

} // namespace

int32_t InsertGIFFile(const std::string& FileName, TRSBitmap& Bitmap, TIOParams& IOParams,
                      TProgressRec& Progress) {
    int32_t result = 0;
    bool failed = false;
    TProgressRec prog = Progress;
    prog.Aborting = &failed;
    EditFile(FileName, [&](TStream& S) {
        result = InsertGIFStream(S, Bitmap, IOParams, prog);
        return !failed;
    });
    if (failed && Progress.Aborting)
        *Progress.Aborting = true;
    return result;
}

int32_t RemoveGIFFrameStream(TStream& Stream, int32_t Index, bool Save, int32_t* FramesSeen) {
    const int64_t start = Stream.Position();
    const std::vector<uint8_t> in = ReadRest(Stream);
    TCursor c{in.data(), in.size()};
    std::vector<uint8_t> out;
    if (FramesSeen)
        *FramesSeen = 0;
    if (!CopyHeader(c, out)) {
        Stream.SetPosition(start);
        return 0;
    }
    int32_t i = 0, k = 0;
    for (;;) {
        const int b = c.Get();
        if (b < 0 || b == kTrailer)
            break;
        if (b == kExtension) {
            const int label = c.Get();
            if (label == kGraphicControl && i == Index) {
                CopySubBlocks(c, nullptr);
                continue;
            }
            out.push_back(kExtension);
            if (label < 0)
                break;
            out.push_back(static_cast<uint8_t>(label));
            CopySubBlocks(c, &out);
        } else if (b == kImage) {
            bool whole;
            if (i == Index) {
                whole = CopyFrame(c, nullptr);
            } else {
                out.push_back(kImage);
                whole = CopyFrame(c, &out);
                ++k;
            }
            ++i;
            if (!whole)
                break;
        }
    }
    out.push_back(kTrailer);
    if (FramesSeen)
        *FramesSeen = i;
    if (Save)
        RewriteStream(Stream, start, out);
    else
        Stream.SetPosition(start);
    return k;
}

int32_t RemoveGIFFrame(const std::string& FileName, int32_t Index, bool Save) {
    int32_t result = 0;
    EditFile(FileName, [&](TStream& S) {
        int32_t seen = 0;
        result = RemoveGIFFrameStream(S, Index, Save, &seen);
        // An unchanged file is not rewritten.
        return Save && Index >= 0 && Index < seen;
    });
    return result;
}

bool UpdateGIFScreenAndLoopStream(TStream& Stream, int32_t LoopCount, int32_t Width, int32_t Height) {
    const int64_t start = Stream.Position();
    const std::vector<uint8_t> in = ReadRest(Stream);
    TCursor c{in.data(), in.size()};
    std::vector<uint8_t> out;
    if (!CopyHeader(c, out)) {
        Stream.SetPosition(start);
        return false;
    }
    const int32_t w = std::max<int32_t>(std::clamp(Width, 0, kMaxSide), LE16(out.data() + 6));
    const int32_t h = std::max<int32_t>(std::clamp(Height, 0, kMaxSide), LE16(out.data() + 8));
    out[6] = static_cast<uint8_t>(w), out[7] = static_cast<uint8_t>(w >> 8);
    out[8] = static_cast<uint8_t>(h), out[9] = static_cast<uint8_t>(h >> 8);
    // A looping extension right here is replaced whole, with all its sub-blocks.
    if (c.N - c.Pos >= 3 && c.P[c.Pos] == kExtension && c.P[c.Pos + 1] == kApplication) {
        const uint8_t idLen = c.P[c.Pos + 2];
        static const char kId[] = "NETSCAPE2.0";
        const size_t cmp = std::min<size_t>(idLen, 11);
        if (idLen > 0 && c.N - c.Pos >= 3 + cmp && std::memcmp(c.P + c.Pos + 3, kId, cmp) == 0) {
            c.Pos += 2;
            CopySubBlocks(c, nullptr);
        }
    }
    const std::vector<uint8_t> loop = GIFLoopingBlock(LoopCount);
    out.insert(out.end(), loop.begin(), loop.end());
    out.insert(out.end(), c.P + c.Pos, c.P + c.N);
    return RewriteStream(Stream, start, out);
}

std::vector<uint8_t> GIFLoopingBlock(int32_t LoopCount) {
    std::vector<uint8_t> v = {kExtension, kApplication, 11,  'N', 'E', 'T', 'S', 'C',
                              'A',        'P',          'E', '2', '.', '0', 3,   1};
    PutLE16(v, std::clamp(LoopCount, 0, 65535));
    v.push_back(0);
    return v;
}

void UpdateGIFScreenAndLoop(const std::string& FileName, int32_t LoopCount, int32_t Width, int32_t Height) {
    {
        // A file that is already as asked (signature GIF89a, a logical screen that holds
        // Width x Height, this looping block first after the colour table) is left as it is,
        // without reading it whole: a file of frames written whole comes so.
        TRSWideFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
        uint8_t head[kHeaderSize + 768 + 19];
        const int64_t n = file.ReadFully(head, sizeof head);
        if (n >= kHeaderSize && IsGIFHeader(head) && std::memcmp(head + 3, "89a", 3) == 0 &&
            std::clamp(Width, 0, kMaxSide) <= LE16(head + 6) &&
            std::clamp(Height, 0, kMaxSide) <= LE16(head + 8)) {
            const int64_t at = kHeaderSize + ((head[10] & 0x80) ? int64_t{3} << ((head[10] & 7) + 1) : 0);
            const std::vector<uint8_t> loop = GIFLoopingBlock(LoopCount);
            if (n >= at + static_cast<int64_t>(loop.size()) &&
                std::memcmp(head + at, loop.data(), loop.size()) == 0)
                return;
        }
    }
    EditFile(FileName, [&](TStream& S) { return UpdateGIFScreenAndLoopStream(S, LoopCount, Width, Height); });
}

// ---------------------------------------------------------------------------
// Registration

namespace {

// Inserts the frame, then raises the logical screen to its size and sets the looping block.
int32_t InsertGIFFrame(TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Prog) {
    bool failed = false;
    TProgressRec prog = Prog;
    prog.Aborting = &failed;
    const int64_t start = S.Position();
    const int32_t count = InsertGIFStream(S, B, P, prog);
    if (!failed) {
        S.SetPosition(start);
        failed = !UpdateGIFScreenAndLoopStream(S, 0, P.GIF_WinWidth(), P.GIF_WinHeight());
    }
    if (failed && Prog.Aborting)
        *Prog.Aborting = true;
    return count;
}

// "Interlaced" for an interlaced image.
std::string GIFInfoDetail(const TIOParams& P) {
    return P.GIF_Interlaced() ? "Interlaced" : "";
}

} // namespace

void RegisterGIFCodec() {
    TRSIOCodec c;
    c.Read = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Prog, bool Preview,
                TRSCodecReadArgs& Args) {
        int32_t frames = 0;
        ReadGIFStream(S, B, frames, P, Prog, Preview, Args.AlphaMask, Preview, nullptr, Args.FrameRows);
        Args.PageCount = frames;
    };
    c.Write = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Prog, TRSCodecWriteArgs& Args) {
        if (!Args.Insert) {
            WriteGIFStream(S, B, P, Prog);
            return;
        }
        Args.PageCount = InsertGIFFrame(S, B, P, Prog);
    };
    c.DeletePage = [](TStream& S, int32_t Index) {
        int32_t seen = 0;
        RemoveGIFFrameStream(S, Index, false, &seen);
        if (Index < 0 || Index >= seen)
            return false;
        RemoveGIFFrameStream(S, Index, true, &seen);
        return true;
    };
    c.Frames = GIFFramesCodec();
    c.Frames.Insert = InsertGIFFrame;
    RegisterFormatRecord(TRSFormatDescriptor{.FileType = ft::GIF,
                                             .FullName = "GIF Image",
                                             .Extensions = "GIF",
                                             .DialogPage = TPreviewParams{TPreviewParamsItem::ppGIF},
                                             .CanRead = true,
                                             .CanWrite = true,
                                             .SaveRoute = TRSSaveRoute::rssrCodec,
                                             .AdaptCode = ft::GIF,
                                             .MultiImageRead = true,
                                             .MultiImageWrite = true,
                                             .LoadRoute = TRSLoadRoute::rslrCodecPages,
                                             .FrameCount = TRSFrameCount::rsfcGIF,
                                             .NamePatterns = "*.GIF",
                                             .FrameDelay = TRSFrameDelay::rsfdGIF,
                                             .InfoDetail = GIFInfoDetail,
                                             .Place = 20,
                                             .Detect = {{20, IsGIFHeadStream}},
                                             .Codec = c});
    SetRemoveGIFFrameHook([](const std::string& FileName, int32_t Index, bool Save) {
        return RemoveGIFFrame(FileName, Index, Save);
    });
}

void UnregisterGIFCodec() {
    UnregisterFormatRecord(ft::GIF);
    SetRemoveGIFFrameHook(nullptr);
}

} // namespace rs
