// Layered documents: reading (the writer is rspsd_write.cpp, the I/O component's binding
// rspsd_register.cpp).
#include "rspsd.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <zlib.h>

#include "byteorder.h"
#include "classes.h"
#include "codepage.h"
#include "rsexif.h"
#include "rsimagecheck.h"
#include "rsioparams.h"
#include "rsjpeg.h"
#include "rsmarkers.h"
#include "rsmath.h"
#include "rspsd_p.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "rsstreams.h"
#include "rsxbitmaps.h"
#include "rsxicc.h"

namespace rs {

namespace {

using enum TRSPixelFormat;

// The exponent of the float curve: what 1/2.2 is stored as.
constexpr double kPSDFloatGamma = 0.45470692717584370;

struct TPSDBlendKey {
    char Key[5];
    TRSRenderOperation Op;
};
constexpr TPSDBlendKey kPSDBlendKeys[] = {
    {"norm", TRSRenderOperation::rslNormal},    {"diff", TRSRenderOperation::rslSub},
    {"fdiv", TRSRenderOperation::rslDiv},       {"mul ", TRSRenderOperation::rslMul},
    {"lite", TRSRenderOperation::rslMAX},       {"dark", TRSRenderOperation::rslMIN},
    {"scrn", TRSRenderOperation::rslScreen},    {"smud", TRSRenderOperation::rslExclusion},
    {"over", TRSRenderOperation::rslOverlay},   {"hLit", TRSRenderOperation::rslHardLight},
    {"sLit", TRSRenderOperation::rslXFader},    {"div ", TRSRenderOperation::rslColorEdge},
    {"idiv", TRSRenderOperation::rslColorBurn}, {"vLit", TRSRenderOperation::rslGlow},
    {"pLit", TRSRenderOperation::rslEat},       {"lLit", TRSRenderOperation::rslStamp},
    {"hue ", TRSRenderOperation::rslHue},       {"sat ", TRSRenderOperation::rslSaturation},
    {"colr", TRSRenderOperation::rslColor},     {"lum ", TRSRenderOperation::rslLuminosity},
};

// Big-endian reads that never pass the end of the stream; the first failure sticks.
class TPSDIn {
  public:
    explicit TPSDIn(TStream& S) : fS(S), fSize(S.Size()) {}
    int64_t Pos() const { return fS.Position(); }
    int64_t Size() const { return fSize; }
    int64_t Left() const { return std::max<int64_t>(0, fSize - fS.Position()); }
    bool Bad() const { return fBad; }
    bool Bytes(void* P, int64_t N) {
        if (fBad || N < 0 || N > Left()) {
            fBad = true;
            return false;
        }
        if (N > 0 && fS.Read(P, N) != N)
            fBad = true;
        return !fBad;
    }
    uint8_t U8() {
        uint8_t b = 0;
        Bytes(&b, 1);
        return b;
    }
    uint16_t U16() {
        uint8_t b[2] = {};
        Bytes(b, 2);
        return GetWordBE(b);
    }
    uint32_t U32() {
        uint8_t b[4] = {};
        Bytes(b, 4);
        return GetCardinalBE(b);
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    // A section or channel length: 4 bytes in PSD, 8 in PSB; negative ones are broken.
    int64_t Len(bool Psb) {
        uint8_t b[8] = {};
        if (!Bytes(b, Psb ? 8 : 4))
            return 0;
        const uint64_t v = Psb ? GetUInt64BE(b) : GetCardinalBE(b);
        if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            fBad = true;
            return 0;
        }
        return static_cast<int64_t>(v);
    }
    bool Seek(int64_t P) {
        if (fBad || P < 0 || P > fSize) {
            fBad = true;
            return false;
        }
        fS.SetPosition(P);
        return true;
    }
    // Forgets a failure (a broken resource block ends only its own section).
    void ClearBad() { fBad = false; }
    bool Skip(int64_t N) { return N >= 0 && N <= Left() ? Seek(Pos() + N) : (fBad = true, false); }
    std::vector<uint8_t> Block(int64_t N) {
        std::vector<uint8_t> v;
        if (N < 0 || N > Left()) {
            fBad = true;
            return v;
        }
        v.resize(static_cast<size_t>(N));
        if (!Bytes(v.data(), N))
            v.clear();
        return v;
    }

  private:
    TStream& fS;
    int64_t fSize;
    bool fBad = false;
};

// One channel entry of a layer record.
struct TPSDChannelEntry {
    int16_t Id = 0;
    int64_t Length = 0;
};

// A layer record as read, before its pixels.
struct TPSDRecord {
    int32_t Top = 0, Left = 0, Bottom = 0, Right = 0;
    std::vector<TPSDChannelEntry> Channels;
    char Key[4] = {'n', 'o', 'r', 'm'};
    uint8_t Opacity = 255, Clipping = 0, Flags = 0;
    bool HasMask = false;
    int32_t MTop = 0, MLeft = 0, MBottom = 0, MRight = 0;
    std::string Name;
    int64_t Width() const { return int64_t{Right} - Left; }
    int64_t Height() const { return int64_t{Bottom} - Top; }
    int64_t MaskWidth() const { return int64_t{MRight} - MLeft; }
    int64_t MaskHeight() const { return int64_t{MBottom} - MTop; }
};

// The state of one read.
struct TPSDReadContext {
    TPSDIn& In;
    TIOParams& P;
    TProgressRec& Progress;
    int64_t DocStart = 0;
    TPSDHeaderInfo H;
    std::vector<TRGB> ColorMap; // 256 entries of an indexed document, else empty
    int32_t TranspIndex = -1;
    bool ThumbnailLoaded = false;
    bool HasICC = false;
    int64_t PixelBytes = 0;          // bytes of every bitmap allocated so far (checked against the bound)
    bool NegativeLayerCount = false; // the merged picture's transparency is its first extra channel
};

// ---------------------------------------------------------------------------
// Rows

// Expands one PackBits-coded row: Src of SrcLen bytes into Dst of DstLen bytes; runs are
// cut at the row's end, a short source leaves the rest zero. False when the source ran out.
bool PSDUnpackBitsRow(const uint8_t* Src, int64_t SrcLen, uint8_t* Dst, int64_t DstLen) {
    int64_t i = 0, o = 0;
    while (o < DstLen && i < SrcLen) {
        const uint8_t n = Src[i++];
        if (n < 128) {
            int64_t cnt = int64_t{n} + 1;
            const int64_t avail = std::min(cnt, SrcLen - i);
            const int64_t put = std::min(avail, DstLen - o);
            std::memcpy(Dst + o, Src + i, static_cast<size_t>(put));
            o += put;
            i += avail;
            if (avail < cnt)
                break;
        } else {
            if (i >= SrcLen)
                break;
            const int64_t cnt = std::min<int64_t>(257 - n, DstLen - o);
            std::memset(Dst + o, Src[i++], static_cast<size_t>(cnt));
            o += cnt;
        }
    }
    if (o < DstLen) {
        std::memset(Dst + o, 0, static_cast<size_t>(DstLen - o));
        return false;
    }
    return true;
}

// Inflates Src into Dst (its size): false when the data end early or are broken (the rest
// of Dst stays zero).
bool PSDInflate(const uint8_t* Src, int64_t SrcLen, std::vector<uint8_t>& Dst) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    int64_t in = 0, out = 0;
    const int64_t outLen = static_cast<int64_t>(Dst.size());
    int r = Z_OK;
    while (r == Z_OK && out < outLen) {
        const uInt inChunk = static_cast<uInt>(std::min<int64_t>(SrcLen - in, 1 << 30));
        const uInt outChunk = static_cast<uInt>(std::min<int64_t>(outLen - out, 1 << 30));
        z.next_in = const_cast<Bytef*>(Src + in);
        z.avail_in = inChunk;
        z.next_out = Dst.data() + out;
        z.avail_out = outChunk;
        r = inflate(&z, Z_NO_FLUSH);
        in += inChunk - z.avail_in;
        out += outChunk - z.avail_out;
        if (r == Z_BUF_ERROR && z.avail_in == 0)
            break;
    }
    inflateEnd(&z);
    return out == outLen;
}

// Undoes the row prediction of deflate-coded channels: differences of bytes (8 bits), of
// words (16 bits), or of the bytes of a row whose floats are split into four byte planes.
void PSDUnpredictRows(std::vector<uint8_t>& D, int64_t Rows, int64_t RowBytes, int32_t Depth) {
    std::vector<uint8_t> planes;
    for (int64_t y = 0; y < Rows; ++y) {
        uint8_t* r = D.data() + y * RowBytes;
        if (Depth == 16) {
            for (int64_t i = 2; i + 1 < RowBytes; i += 2)
                PutWordBE(r + i, static_cast<uint16_t>(GetWordBE(r + i) + GetWordBE(r + i - 2)));
        } else {
            for (int64_t i = 1; i < RowBytes; ++i)
                r[i] = static_cast<uint8_t>(r[i] + r[i - 1]);
            if (Depth == 32) {
                const int64_t w = RowBytes / 4;
                planes.assign(r, r + RowBytes);
                for (int64_t x = 0; x < w; ++x)
                    for (int64_t b = 0; b < 4; ++b)
                        r[4 * x + b] = planes[static_cast<size_t>(b * w + x)];
            }
        }
    }
}

// The rows of one or more channels from a block of bytes: the compression word, then the
// rows stored, PackBits-coded (after the byte counts of every row) or deflate-coded.
class TPSDRowSource {
  public:
    // False when the block cannot even hold its header or uses a coding we do not read.
    bool Start(const uint8_t* Data, int64_t Len, int64_t Rows, int64_t RowBytes, bool Psb, int32_t Depth) {
        fData = Data;
        fLen = Len;
        fRowBytes = RowBytes;
        fAt = 2;
        if (Len < 2)
            return false;
        fCompression = GetWordBE(Data);
        if (fCompression == 0)
            return true;
        if (fCompression == 2 || fCompression == 3) {
            fInflated.assign(static_cast<size_t>(Rows * RowBytes), 0);
            fComplete = PSDInflate(Data + 2, Len - 2, fInflated);
            if (fCompression == 3)
                PSDUnpredictRows(fInflated, Rows, RowBytes, Depth);
            fData = fInflated.data();
            fLen = static_cast<int64_t>(fInflated.size());
            fAt = 0;
            return true;
        }
        if (fCompression != 1)
            return false;
        fCountSize = Psb ? 4 : 2;
        if (Rows > (Len - 2) / fCountSize)
            return false;
        fCounts = Data + 2;
        fRows = Rows;
        fAt = 2 + Rows * fCountSize;
        return true;
    }
    // The next row into Dst (RowBytes); false when the data ended early (the row is zeroed
    // from there).
    bool Next(uint8_t* Dst) {
        if (fCompression != 1) {
            const int64_t n = std::clamp<int64_t>(fLen - fAt, 0, fRowBytes);
            std::memcpy(Dst, fData + fAt, static_cast<size_t>(n));
            std::memset(Dst + n, 0, static_cast<size_t>(fRowBytes - n));
            fAt += n;
            return n == fRowBytes && fComplete;
        }
        if (fRow >= fRows) {
            std::memset(Dst, 0, static_cast<size_t>(fRowBytes));
            return false;
        }
        const uint8_t* c = fCounts + fRow * fCountSize;
        ++fRow;
        const int64_t count = fCountSize == 4 ? int64_t{GetCardinalBE(c)} : int64_t{GetWordBE(c)};
        const int64_t n = std::clamp<int64_t>(fLen - fAt, 0, count);
        const bool ok = PSDUnpackBitsRow(fData + fAt, n, Dst, fRowBytes);
        fAt += n;
        return ok && n == count;
    }

  private:
    const uint8_t* fData = nullptr;
    int64_t fLen = 0, fAt = 0, fRowBytes = 0, fRows = 0, fRow = 0;
    const uint8_t* fCounts = nullptr;
    int fCountSize = 2;
    uint16_t fCompression = 0;
    bool fComplete = true;
    std::vector<uint8_t> fInflated;
};

uint8_t PSDFloatToByte(float V) {
    const double v = V > 0.0f ? std::min(1.0, static_cast<double>(V)) : 0.0; // NaN: 0
    return static_cast<uint8_t>(Round(v * 255.0));
}
uint16_t PSDFloatToCurvedWord(float V) {
    const double v = V > 0.0f ? std::min(1.0, static_cast<double>(V)) : 0.0;
    return static_cast<uint16_t>(Trunc(std::pow(v, kPSDFloatGamma) * 65535.0));
}

// The 8-bit value of sample X of a row at Depth (8, 16 or 32 bits; 32: linear).
uint8_t PSDSampleByte(const uint8_t* Row, int32_t X, int32_t Depth) {
    switch (Depth) {
    case 16:
        return Row[2 * X];
    case 32:
        return PSDFloatToByte(GetSingleBE(Row + 4 * X));
    default:
        return Row[X];
    }
}

// Where a channel of the document's layout goes: a colour sample (0 ..), the transparency
// (-1), or nowhere (-2).
// In the merged picture the channel after the colours is the transparency (not in a
// multichannel document, whose channels are all inks); a layer names its transparency -1.
// An indexed picture keeps such a channel too (an editor stores an indexed layer with
// transparency so), beside its transparent entry; a bitmap picture has none.
int32_t PSDChannelRole(int32_t Id, const TPSDHeaderInfo& H, TRSPixelFormat Format, bool Merged) {
    const int32_t colours = PSDColourChannels(H.Mode);
    if (Id >= 0 && Id < colours)
        return Id;
    const bool transparency = Merged ? Id == colours && H.Mode != 7 : Id == -1;
    return transparency && Format != rs1g ? -1 : -2;
}

// Puts one decoded row of channel Role into row Y of B (its format is the document's).
void PSDPlaceRow(TRSBitmap& B, int32_t Role, int32_t Y, const uint8_t* Row, const TPSDHeaderInfo& H) {
    const int32_t w = B.Width();
    if (Role == -1) {
        auto* a = static_cast<uint8_t*>(B.AlphaChannel()->GetScanLine(Y));
        for (int32_t x = 0; x < w; ++x)
            a[x] = PSDSampleByte(Row, x, H.Depth);
        return;
    }
    auto* d = static_cast<uint8_t*>(B.GetScanLine(Y));
    switch (B.PixelFormat()) {
    case rs1g:
        for (int64_t i = 0; i < (int64_t{w} + 7) / 8; ++i)
            d[i] = static_cast<uint8_t>(~Row[i]);
        break;
    case rs8g:
    case rs8p:
        for (int32_t x = 0; x < w; ++x)
            d[x] = PSDSampleByte(Row, x, H.Depth);
        break;
    case rs16g: {
        auto* d16 = reinterpret_cast<uint16_t*>(d);
        if (H.Depth == 32) {
            for (int32_t x = 0; x < w; ++x)
                d16[x] = PSDFloatToCurvedWord(GetSingleBE(Row + 4 * x));
        } else {
            for (int32_t x = 0; x < w; ++x)
                d16[x] = GetWordBE(Row + 2 * x);
        }
        break;
    }
    case rs24RGB:
        for (int32_t x = 0; x < w; ++x)
            d[3 * x + 2 - Role] = Row[x];
        break;
    case rs48RGB: {
        auto* d16 = reinterpret_cast<uint16_t*>(d);
        if (H.Depth == 32) {
            for (int32_t x = 0; x < w; ++x)
                d16[3 * x + Role] = PSDFloatToCurvedWord(GetSingleBE(Row + 4 * x));
        } else {
            for (int32_t x = 0; x < w; ++x)
                d16[3 * x + Role] = GetWordBE(Row + 2 * x);
        }
        break;
    }
    case rsCMYK:
        for (int32_t x = 0; x < w; ++x)
            d[4 * x + Role] = PSDSampleByte(Row, x, H.Depth);
        break;
    case rsCIELab:
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t v = PSDSampleByte(Row, x, H.Depth);
            d[3 * x + Role] = Role == 0 ? v : static_cast<uint8_t>(v ^ 0x80);
        }
        break;
    default:
        break;
    }
}

// The bytes a bitmap of W x H in Format takes with its alpha channel and the copy its
// conversion to 24-bit colour makes (1-bit pixels have neither).
int64_t PSDBitmapCost(int64_t W, int64_t H, TRSPixelFormat Format) {
    const int64_t rows = H * ((W * PSDFormatBits(Format) + 31) / 32 * 4);
    if (Format == rs1g)
        return rows;
    return rows + W * H * (Format == rs24RGB ? 1 : 4);
}

// Allocates B for the document's layout, within the reader's memory bound.
bool PSDAllocate(TPSDReadContext& C, TRSBitmap& B, int64_t W, int64_t H, TRSPixelFormat Format) {
    C.PixelBytes += PSDBitmapCost(W, H, Format);
    if (C.PixelBytes > PSDMemoryBound(C.In.Size() - C.DocStart) ||
        !B.Allocate(int32_t(W), int32_t(H), Format))
        return false;
    if (Format == rs8p) {
        for (int32_t i = 0; i < 256; ++i)
            B.SetPalette(i, C.ColorMap.empty() ? TRGB{uint8_t(i), uint8_t(i), uint8_t(i)} : C.ColorMap[i]);
    }
    return true;
}

// Decodes the rows of one channel into B (Role from PSDChannelRole); false when the data
// ended early or could not be read.
bool PSDDecodeChannel(TPSDRowSource& Src, TRSBitmap& B, int32_t Role, const TPSDHeaderInfo& H,
                      std::vector<uint8_t>& Row) {
    bool ok = true;
    for (int32_t y = 0; y < B.Height(); ++y) {
        ok = Src.Next(Row.data()) && ok;
        if (Role != -2)
            PSDPlaceRow(B, Role, y, Row.data(), H);
    }
    if (Role == -1)
        B.AlphaChannel()->SetFull(false);
    return ok;
}

// An indexed image's transparent entry: alpha 0 where the index is it; elsewhere the
// transparency its own channel gave, or opaque without one.
void PSDApplyTranspIndex(TRSBitmap& B, int32_t Index) {
    if (Index < 0 || Index > 255 || B.PixelFormat() != rs8p)
        return;
    const bool channel = B.HasAlphaChannel();
    TRSBitmap* a = B.AlphaChannel();
    for (int32_t y = 0; y < B.Height(); ++y) {
        const auto* s = static_cast<const uint8_t*>(B.GetScanLine(y));
        auto* d = static_cast<uint8_t*>(a->GetScanLine(y));
        for (int32_t x = 0; x < B.Width(); ++x)
            d[x] = s[x] == Index ? 0 : channel ? d[x] : 255;
    }
    a->SetFull(false);
}

// ---------------------------------------------------------------------------
// Image resources

void PSDReadThumbnail(TPSDReadContext& C, const std::vector<uint8_t>& D) {
    if (D.size() <= 28)
        return;
    TRSMemStream in(D.data() + 28, static_cast<int64_t>(D.size() - 28));
    if (!C.P.EXIF_Bitmap())
        C.P.SetEXIF_Bitmap(std::make_unique<TRSBitmap>());
    TIOParams scratch;
    bool aborting = false;
    TProgressRec prog;
    prog.Aborting = &aborting;
    TRSBitmap* thumb = C.P.EXIF_Bitmap();
    if (ReadJPEGStream(in, nullptr, *thumb, scratch, prog, false, false, false, false, true, false, -1,
                       false) <= 0 ||
        aborting)
        thumb->FreeImage(true);
}

void PSDProcessResource(TPSDReadContext& C, uint16_t Id, const std::vector<uint8_t>& D) {
    TIOParams& p = C.P;
    switch (Id) {
    case 1005:
        if (D.size() >= 16) {
            p.SetDpiX(static_cast<int32_t>(Trunc(GetInt32BE(D.data()) / 65536.0)));
            p.SetDpiY(static_cast<int32_t>(Trunc(GetInt32BE(D.data() + 8) / 65536.0)));
        }
        break;
    case 1028:
        p.IPTC_Info()->LoadFromStandardBuffer(std::span<const uint8_t>(D.data(), D.size()));
        break;
    case 1036:
        PSDReadThumbnail(C, D);
        break;
    case 1039:
        p.InputICCProfile()->LoadFromBuffer(D.data(), static_cast<int32_t>(D.size()));
        C.HasICC = true;
        break;
    case 1047:
        if (D.size() >= 2)
            C.TranspIndex = GetWordBE(D.data());
        break;
    case 1057:
        if (D.size() >= 5)
            p.SetPSD_HasMergedImage(D[4] != 0);
        break;
    case 1058:
        if (p.GetMetaData()) {
            const int32_t dx = p.DpiX(), dy = p.DpiY();
            LoadEXIFFromBuffer(D.data(), static_cast<int64_t>(D.size()), p, false);
            p.SetDpiX(dx);
            p.SetDpiY(dy);
        }
        break;
    case 1060:
        p.SetXMP_Info(std::string(D.begin(), D.end()));
        break;
    default:
        break;
    }
}

// The resource section: its blocks until the section ends or a block is broken.
bool PSDReadResources(TPSDReadContext& C) {
    TPSDIn& in = C.In;
    const int64_t len = in.Len(false);
    const int64_t start = in.Pos();
    if (in.Bad() || len > in.Left())
        return false;
    const int64_t end = start + len;
    while (end - in.Pos() >= 12) {
        if ((in.Pos() - C.DocStart) & 1)
            in.Skip(1);
        char sig[4] = {};
        if (!in.Bytes(sig, 4) || std::memcmp(sig, "8BIM", 4) != 0)
            break;
        const uint16_t id = in.U16();
        const uint8_t nameLen = in.U8();
        in.Skip(nameLen + ((nameLen & 1) ? 0 : 1));
        const int64_t size = in.U32();
        if (in.Bad() || size > end - in.Pos())
            break;
        const std::vector<uint8_t> data = in.Block(size);
        if (in.Bad())
            break;
        PSDProcessResource(C, id, data);
    }
    in.ClearBad();
    return in.Seek(end);
}

// ---------------------------------------------------------------------------
// Layers

std::string PSDKeyString(const char* K) {
    return std::string(K, 4);
}

bool PSDReadRecord(TPSDIn& In, bool Psb, TPSDRecord& R) {
    R.Top = In.I32();
    R.Left = In.I32();
    R.Bottom = In.I32();
    R.Right = In.I32();
    const uint16_t n = In.U16();
    // Each entry takes 6 or 10 bytes: a count the data cannot hold is refused here.
    if (In.Bad() || int64_t{n} * (Psb ? 10 : 6) > In.Left())
        return false;
    R.Channels.resize(n);
    for (TPSDChannelEntry& e : R.Channels) {
        e.Id = static_cast<int16_t>(In.U16());
        e.Length = In.Len(Psb);
    }
    char sig[4];
    In.Bytes(sig, 4);
    In.Bytes(R.Key, 4);
    R.Opacity = In.U8();
    R.Clipping = In.U8();
    R.Flags = In.U8();
    In.U8();
    const int64_t extra = In.U32();
    const int64_t extraStart = In.Pos();
    if (In.Bad() || extra > In.Left())
        return false;
    const int64_t extraEnd = extraStart + extra;
    const int64_t maskLen = In.U32();
    if (maskLen > extraEnd - In.Pos())
        return false;
    const int64_t maskEnd = In.Pos() + maskLen;
    if (maskLen >= 16) {
        R.MTop = In.I32();
        R.MLeft = In.I32();
        R.MBottom = In.I32();
        R.MRight = In.I32();
        R.HasMask = true;
    }
    In.Seek(maskEnd);
    const int64_t blendLen = In.U32();
    if (In.Bad() || blendLen > extraEnd - In.Pos())
        return false;
    In.Skip(blendLen);
    if (extraEnd - In.Pos() >= 1) {
        const uint8_t nameLen = In.U8();
        if (nameLen <= extraEnd - In.Pos()) {
            std::string raw(nameLen, '\0');
            In.Bytes(raw.data(), nameLen);
            R.Name = Win1252ToUTF8(raw);
        }
    }
    // Additional layer information (blocks until the extra data end) is not used.
    return In.Seek(extraEnd);
}

bool PSDIsLayerKey(const char* Key) {
    return std::memcmp(Key, "Layr", 4) == 0 || std::memcmp(Key, "Lr16", 4) == 0 ||
           std::memcmp(Key, "Lr32", 4) == 0;
}

bool PSDIsWideKey(const char* Key) {
    static const char* const keys[] = {"LMsk", "Mt16", "Mt32", "Mtrn", "Alph",
                                       "FMsk", "lnk2", "FEid", "FXid", "PxSD"};
    return std::any_of(std::begin(keys), std::end(keys),
                       [&](const char* K) { return std::memcmp(Key, K, 4) == 0; });
}

// The tagged blocks after the global layer mask information (which starts at From), up to
// SectionEnd: finds the one that holds the layer information, leaves the position at its
// data and sets BlockEnd. False when there is none or a block does not fit the section.
bool PSDSeekLayerBlock(TPSDIn& In, bool Psb, int64_t From, int64_t SectionEnd, int64_t& BlockEnd) {
    if (!In.Seek(From) || SectionEnd - From < 4)
        return false;
    const int64_t maskLen = In.U32();
    if (In.Bad() || maskLen > SectionEnd - In.Pos())
        return false;
    int64_t at = In.Pos() + maskLen;
    while (SectionEnd - at >= 12) {
        char sig[4], key[4];
        if (!In.Seek(at) || !In.Bytes(sig, 4) || !In.Bytes(key, 4))
            return false;
        if (std::memcmp(sig, "8BIM", 4) != 0 && std::memcmp(sig, "8B64", 4) != 0)
            return false;
        // In the large form the layer blocks and a few others have 8-byte lengths.
        const bool wide = Psb && (PSDIsLayerKey(key) || PSDIsWideKey(key));
        const int64_t len = In.Len(wide);
        if (In.Bad() || len > SectionEnd - In.Pos())
            return false;
        if (PSDIsLayerKey(key)) {
            BlockEnd = In.Pos() + len;
            return true;
        }
        // Blocks are padded to four bytes; a writer that left the padding out is followed too.
        const int64_t next = In.Pos() + len;
        const int64_t padded = next + (4 - len % 4) % 4;
        at = next;
        char probe[4];
        if (padded != next && padded + 4 <= SectionEnd && In.Seek(padded) && In.Bytes(probe, 4) &&
            (std::memcmp(probe, "8BIM", 4) == 0 || std::memcmp(probe, "8B64", 4) == 0))
            at = padded;
        In.ClearBad();
    }
    return false;
}

// The layer and mask section. Fills Layers (when given) and tells whether layers were read.
bool PSDReadLayers(TPSDReadContext& C, TRSPSDLayers* Layers, bool LoadLayers) {
    TPSDIn& in = C.In;
    const TPSDHeaderInfo& H = C.H;
    const int64_t sectionLen = in.Len(H.Psb);
    if (in.Bad() || sectionLen > in.Left())
        return false;
    const int64_t sectionEnd = in.Pos() + sectionLen;
    if (sectionLen == 0)
        return true;
    const int64_t infoLen = in.Len(H.Psb);
    if (in.Bad() || infoLen > sectionEnd - in.Pos())
        return false;
    int64_t infoEnd = in.Pos() + infoLen;
    // 16- and 32-bit documents keep their layer information in a tagged block after the
    // global layer mask information instead.
    if (infoLen < 2 && !PSDSeekLayerBlock(in, H.Psb, infoEnd, sectionEnd, infoEnd))
        return in.Seek(sectionEnd);
    int32_t count = static_cast<int16_t>(in.U16());
    C.P.SetPSD_HasPremultipliedAlpha(count < 0);
    C.NegativeLayerCount = count < 0;
    count = std::abs(count);
    if ((count > 1 && !LoadLayers) || !Layers || count == 0)
        return in.Seek(sectionEnd);

    // Without layers asked for, the one layer of a document is read for its transparency.
    const bool alphaOnly = !LoadLayers;
    std::vector<TPSDRecord> recs(static_cast<size_t>(count));
    for (TPSDRecord& r : recs)
        if (!PSDReadRecord(in, H.Psb, r) || in.Pos() > infoEnd)
            return false;

    // Every rectangle and every channel's data are checked before anything is allocated.
    const TRSPixelFormat format = PSDPixelFormat(H.Depth, H.Mode);
    int64_t dataAt = in.Pos();
    int64_t cost = 0;
    for (const TPSDRecord& r : recs) {
        if (r.Width() < 0 || r.Height() < 0 || (r.HasMask && (r.MaskWidth() < 0 || r.MaskHeight() < 0)))
            return false;
        int64_t bytes = 0;
        bool hasMaskChannel = false;
        for (const TPSDChannelEntry& e : r.Channels) {
            if (e.Length > infoEnd - dataAt - bytes)
                return false;
            bytes += e.Length;
            hasMaskChannel = hasMaskChannel || e.Id == -2;
        }
        auto check = [&](int64_t W, int64_t Hh, int32_t Channels) {
            if (W == 0 || Hh == 0)
                return true;
            TRSImageHeader h;
            h.Width = W;
            h.Height = Hh;
            h.BitsPerPixel = std::max(1, Channels) * H.Depth;
            h.Compression = TRSCompressionKind::ckDeflate; // the loosest coding a layer may use
            h.OutputBitsPerPixel = 64;
            return CheckImageHeader(h, bytes).Result != TRSReadResult::irFailed;
        };
        if (!check(r.Width(), r.Height(), static_cast<int32_t>(r.Channels.size())))
            return false;
        if (hasMaskChannel && r.HasMask && !check(r.MaskWidth(), r.MaskHeight(), 1))
            return false;
        // The layer, and one channel's rows while deflate-coded data are expanded.
        cost += PSDBitmapCost(r.Width(), r.Height(), format) + r.Width() * r.Height() * H.Depth / 8;
        if (hasMaskChannel && r.HasMask)
            cost += PSDBitmapCost(r.MaskWidth(), r.MaskHeight(), rs8g);
        dataAt += bytes;
    }
    if (format == rsNull || C.PixelBytes + cost > PSDMemoryBound(in.Size() - C.DocStart))
        return false;

    const std::string& select = C.P.PSD_SelectLayer();
    const size_t first = Layers->size();
    std::vector<uint8_t> row;
    bool complete = true;
    int32_t done = 0;
    for (TPSDRecord& r : recs) {
        // Each layer is a progress step, where a load asked to stop does so (the layers then
        // never reach anybody).
        if (done > 0 && !alphaOnly && !DoProgress(C.Progress, static_cast<int32_t>(done * 100 / count)))
            return false;
        ++done;
        TRSPSDLayer layer;
        layer.Bitmap = std::make_unique<TRSBitmap>();
        layer.PosX = r.Left;
        layer.PosY = r.Top;
        layer.Name = r.Name;
        layer.Operation = PSDKeyToRenderOperation(r.Key);
        layer.Opacity = r.Opacity / 255.0;
        layer.Visible = (r.Flags & 2) == 0;
        layer.Cropped = r.Clipping == 0;
        TRSPSDLayer mask;
        const bool wanted = select.empty() || select == r.Name;
        for (const TPSDChannelEntry& e : r.Channels) {
            const bool isMask = e.Id == -2;
            const int64_t w = isMask ? r.MaskWidth() : r.Width();
            const int64_t h = isMask ? r.MaskHeight() : r.Height();
            const int32_t role = isMask ? (r.HasMask ? 0 : -2) : PSDChannelRole(e.Id, H, format, false);
            // Only wanted channels with pixels are read; a lone layer read for its
            // transparency alone skips its colours (an indexed one's index is its transparency).
            const bool skipColour = alphaOnly && !isMask && role >= 0 && format != rs8p;
            if (!wanted || e.Length < 2 || w == 0 || h == 0 || role == -2 || skipColour) {
                in.Skip(e.Length);
                continue;
            }
            const std::vector<uint8_t> block = in.Block(e.Length);
            if (in.Bad())
                return false;
            TRSBitmap& target =
                isMask ? *(mask.Bitmap ? mask.Bitmap : (mask.Bitmap = std::make_unique<TRSBitmap>()))
                       : *layer.Bitmap;
            if (target.IsEmpty() && !PSDAllocate(C, target, w, h, isMask ? rs8g : format))
                return false;
            const int64_t rowBytes = (w * H.Depth + 7) / 8;
            row.resize(static_cast<size_t>(rowBytes));
            TPSDRowSource src;
            if (!src.Start(block.data(), e.Length, h, rowBytes, H.Psb, H.Depth)) {
                complete = false;
                continue;
            }
            TPSDHeaderInfo hh = H;
            if (isMask)
                hh.Mode = 1;
            complete = PSDDecodeChannel(src, target, role, hh, row) && complete;
        }
        // A lone opaque layer that leaves part of the document uncovered still tells where
        // the picture is.
        if (alphaOnly && wanted && layer.Bitmap->IsEmpty() && r.Width() > 0 && r.Height() > 0 &&
            (r.Left > 0 || r.Top > 0 || r.Right < H.Columns || r.Bottom < H.Rows) &&
            !PSDAllocate(C, *layer.Bitmap, r.Width(), r.Height(), format))
            return false;
        if (!layer.Bitmap->IsEmpty())
            PSDApplyTranspIndex(*layer.Bitmap, C.TranspIndex);
        Layers->push_back(std::move(layer));
        if (mask.Bitmap && !mask.Bitmap->IsEmpty()) {
            mask.PosX = r.MLeft;
            mask.PosY = r.MTop;
            mask.IsMask = true;
            mask.Visible = false;
            Layers->push_back(std::move(mask));
        }
    }
    if (!complete)
        SetAbort(C.Progress);
    // Layers without pixels go, with the mask that follows them.
    TRSPSDLayers kept;
    for (size_t i = first; i < Layers->size(); ++i) {
        TRSPSDLayer& l = (*Layers)[i];
        if (l.IsMask)
            continue;
        const bool empty = !l.Bitmap || l.Bitmap->IsEmpty();
        const bool maskNext = i + 1 < Layers->size() && (*Layers)[i + 1].IsMask;
        if (!empty) {
            kept.push_back(std::move(l));
            if (maskNext)
                kept.push_back(std::move((*Layers)[i + 1]));
        }
    }
    Layers->erase(Layers->begin() + static_cast<std::ptrdiff_t>(first), Layers->end());
    for (TRSPSDLayer& l : kept)
        Layers->push_back(std::move(l));
    return in.Seek(sectionEnd);
}

// Whether the merged picture's colours carry the white matte a document with transparency is
// flattened onto (its layer count negative): colour = straight colour x alpha + white x
// (1 - alpha). Every sample of such a picture is at least white's share, and a fully
// transparent pixel is white; a picture stored straight (as some writers do under the same
// negative count) breaks that almost at once.
template <typename T> bool PSDCarriesWhiteMatte(TRSBitmap& B, int32_t Colours) {
    constexpr int64_t kMax = std::numeric_limits<T>::max();
    // An 8-bit alpha of a 16-bit document is the high byte of its own: allow for the low byte.
    constexpr int64_t kSlack = sizeof(T) == 1 ? 0 : 255;
    TRSBitmap* alpha = B.AlphaChannel();
    for (int32_t y = 0; y < B.Height(); ++y) {
        const auto* c = static_cast<const T*>(B.GetScanLine(y));
        const auto* a = static_cast<const uint8_t*>(alpha->GetScanLine(y));
        for (int32_t x = 0; x < B.Width(); ++x, c += Colours) {
            const int64_t white = kMax - int64_t{a[x]} * (kMax / 255) - kSlack;
            for (int32_t k = 0; k < Colours; ++k)
                if (c[k] < white || (a[x] == 0 && c[k] != kMax))
                    return false;
        }
    }
    return true;
}

// Takes the white matte out: straight = (colour - white x (1 - alpha)) / alpha, rounded.
template <typename T> void PSDRemoveWhiteMatte(TRSBitmap& B, int32_t Colours) {
    constexpr int64_t kMax = std::numeric_limits<T>::max();
    TRSBitmap* alpha = B.AlphaChannel();
    for (int32_t y = 0; y < B.Height(); ++y) {
        auto* c = static_cast<T*>(B.GetScanLine(y));
        const auto* a = static_cast<const uint8_t*>(alpha->GetScanLine(y));
        for (int32_t x = 0; x < B.Width(); ++x, c += Colours) {
            const int64_t k = int64_t{a[x]} * (kMax / 255);
            if (k == 0 || k == kMax)
                continue;
            for (int32_t i = 0; i < Colours; ++i) {
                const int64_t v = ((int64_t{c[i]} - (kMax - k)) * kMax + k / 2) / k;
                c[i] = static_cast<T>(std::clamp<int64_t>(v, 0, kMax));
            }
        }
    }
}

void PSDUnmatteMerged(TRSBitmap& B) {
    if (B.IsEmpty() || !B.HasAlphaChannel())
        return;
    switch (B.PixelFormat()) {
    case rs24RGB:
        if (PSDCarriesWhiteMatte<uint8_t>(B, 3))
            PSDRemoveWhiteMatte<uint8_t>(B, 3);
        break;
    case rs8g:
        if (PSDCarriesWhiteMatte<uint8_t>(B, 1))
            PSDRemoveWhiteMatte<uint8_t>(B, 1);
        break;
    case rs48RGB:
        if (PSDCarriesWhiteMatte<uint16_t>(B, 3))
            PSDRemoveWhiteMatte<uint16_t>(B, 3);
        break;
    case rs16g:
        if (PSDCarriesWhiteMatte<uint16_t>(B, 1))
            PSDRemoveWhiteMatte<uint16_t>(B, 1);
        break;
    default:
        break; // ink and indexed pictures are not flattened onto white
    }
}

// The merged picture: all channels after one compression word.
bool PSDReadMerged(TPSDReadContext& C, TRSBitmap& B) {
    TPSDIn& in = C.In;
    const TPSDHeaderInfo& H = C.H;
    const TRSPixelFormat format = PSDPixelFormat(H.Depth, H.Mode);
    if (format == rsNull)
        return false;
    const int64_t rowBytes = (int64_t{H.Columns} * H.Depth + 7) / 8;
    const int64_t left = in.Left();
    TRSImageHeader h;
    h.Width = H.Columns;
    h.Height = H.Rows;
    h.BitsPerPixel = H.Channels * H.Depth;
    h.OutputBitsPerPixel = 64;
    h.Compression = TRSCompressionKind::ckRLE;
    if (CheckImageHeader(h, left).Result == TRSReadResult::irFailed)
        return false;
    const std::vector<uint8_t> data = in.Block(left);
    if (in.Bad())
        return false;
    TPSDRowSource src;
    if (!src.Start(data.data(), left, int64_t{H.Rows} * H.Channels, rowBytes, H.Psb, H.Depth))
        return false;
    if (!PSDAllocate(C, B, H.Columns, H.Rows, format))
        return false;
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    bool complete = true;
    for (int32_t ch = 0; ch < H.Channels; ++ch) {
        complete = PSDDecodeChannel(src, B, PSDChannelRole(ch, H, format, true), H, row) && complete;
        DoProgress(C.Progress, static_cast<int32_t>(Trunc((ch + 1) * 100.0 / H.Channels)));
    }
    PSDApplyTranspIndex(B, C.TranspIndex);
    if (C.NegativeLayerCount)
        PSDUnmatteMerged(B);
    if (!complete)
        SetAbort(C.Progress);
    return true;
}

// Unless the caller keeps the file's layout: 24-bit colour, through the profile when the
// document has one and colour management is on.
void PSDToDisplayFormat(TPSDReadContext& C, TRSBitmap& B) {
    if (B.IsEmpty() || B.PixelFormat() == rs1g)
        return;
    TIOParams& p = C.P;
    if (p.NativePixelFormat()) {
        if (C.HasICC && p.InputICCProfile()->IsValid())
            B.ColorProfile()->Assign(p.InputICCProfile());
        return;
    }
    if (B.PixelFormat() == rs24RGB)
        return;
    if (C.HasICC && GetGlobalSettings()->EnableCMS() && p.InputICCProfile()->IsValid() &&
        !p.InputICCProfile()->IsApplied() && p.OutputICCProfile()->IsValid() &&
        p.InputICCProfile()->ConvertBitmap(&B, rs24RGB, p.OutputICCProfile()))
        return;
    B.SetPixelFormat(rs24RGB);
}

void PSDReadDocument(TStream& Stream, TRSBitmap& Bitmap, TIOParams& P, TRSPSDLayers* Layers, bool LoadLayers,
                     TProgressRec& Progress, bool Preview) {
    TPSDIn in(Stream);
    TPSDReadContext C{in, P, Progress, 0, {}, {}, -1, false, false, 0};
    C.DocStart = in.Pos();
    DoProgress(Progress, 0);
    uint8_t hb[26];
    if (!IsPSDStream(Stream) || !in.Bytes(hb, 26)) {
        SetAbort(Progress);
        return;
    }
    TPSDHeaderInfo& H = C.H;
    H.Psb = GetWordBE(hb + 4) == 2;
    H.Channels = GetWordBE(hb + 12);
    H.Rows = GetInt32BE(hb + 14);
    H.Columns = GetInt32BE(hb + 18);
    H.Depth = GetWordBE(hb + 22);
    H.Mode = GetWordBE(hb + 24);
    TRSImageHeader ih;
    ih.Width = H.Columns;
    ih.Height = H.Rows;
    ih.BitsPerPixel = H.Channels * H.Depth;
    if (CheckImageHeader(ih, -1).Result == TRSReadResult::irFailed) {
        SetAbort(Progress);
        return;
    }
    P.SetImageCount(1);
    P.SetWidth(H.Columns);
    P.SetHeight(H.Rows);
    P.SetOriginalWidth(H.Columns);
    P.SetOriginalHeight(H.Rows);
    P.SetBitsPerSample(H.Depth);
    P.SetSamplesPerPixel(H.Channels);
    P.SetDpiX(96);
    P.SetDpiY(96);
    P.SetPSD_HasMergedImage(true);

    const int64_t modeLen = in.U32();
    if (in.Bad() || modeLen > in.Left()) {
        SetAbort(Progress);
        return;
    }
    if (modeLen == 768) {
        const std::vector<uint8_t> t = in.Block(768);
        C.ColorMap.resize(256);
        for (int i = 0; i < 256; ++i)
            C.ColorMap[i] = TRGB{t[512 + i], t[256 + i], t[i]};
    } else {
        in.Skip(modeLen);
    }
    if (!PSDReadResources(C)) {
        SetAbort(Progress);
        return;
    }
    if (Preview)
        return;

    const bool wantThumb = P.GetThumbnail() && P.EXIF_Bitmap() && !P.EXIF_Bitmap()->IsEmpty();
    if (wantThumb) {
        Bitmap.Assign(P.EXIF_Bitmap());
        C.ThumbnailLoaded = true;
    }
    if (!P.PSD_HasMergedImage() && !C.ThumbnailLoaded)
        LoadLayers = true;
    const size_t before = Layers ? Layers->size() : 0;
    bool layersRead = false;
    if (!C.ThumbnailLoaded) {
        if (!PSDReadLayers(C, Layers, LoadLayers)) {
            SetAbort(Progress);
            if (Layers)
                Layers->resize(before);
            return;
        }
        layersRead = LoadLayers && Layers && Layers->size() > before;
    } else {
        // The thumbnail stands for the whole document.
        return;
    }
    if (!layersRead && P.PSD_SelectLayer().empty()) {
        if (!PSDReadMerged(C, Bitmap)) {
            SetAbort(Progress);
            Bitmap.FreeImage(true);
            return;
        }
    }
    if (Layers && LoadLayers)
        for (size_t i = before; i < Layers->size(); ++i)
            if (!(*Layers)[i].IsMask)
                PSDToDisplayFormat(C, *(*Layers)[i].Bitmap);
    PSDToDisplayFormat(C, Bitmap);
    if (!Bitmap.IsEmpty())
        PSDDescribeDelivered(Bitmap, P);
}

} // namespace

// ---------------------------------------------------------------------------
// Shared with the writer

TRSPixelFormat PSDPixelFormat(int32_t Depth, int32_t Mode) {
    switch (Depth) {
    case 1:
        return Mode == 0 ? rs1g : rsNull;
    case 8:
        switch (Mode) {
        case 1:
        case 7:
        case 8:
            return rs8g;
        case 2:
            return rs8p;
        case 3:
            return rs24RGB;
        case 4:
            return rsCMYK;
        case 9:
            return rsCIELab;
        default:
            return rsNull;
        }
    case 16:
        switch (Mode) {
        case 1:
        case 7:
        case 8:
            return rs16g;
        case 3:
            return rs48RGB;
        case 4:
            return rsCMYK;
        case 9:
            return rsCIELab;
        default:
            return rsNull;
        }
    case 32:
        return Mode == 3 ? rs48RGB : Mode == 1 ? rs16g : rsNull;
    default:
        return rsNull;
    }
}

int32_t PSDColourChannels(int32_t Mode) {
    switch (Mode) {
    case 3:
    case 9:
        return 3;
    case 4:
        return 4;
    default:
        return 1;
    }
}

int32_t PSDFormatBits(TRSPixelFormat Format) {
    switch (Format) {
    case rs1g:
        return 1;
    case rs8p:
    case rs8g:
        return 8;
    case rs16g:
        return 16;
    case rs24RGB:
    case rsCIELab:
        return 24;
    case rs32RGB:
    case rsCMYK:
    case rs32f:
        return 32;
    case rs48RGB:
        return 48;
    default:
        return 0;
    }
}

int64_t PSDMemoryBound(int64_t DocumentBytes) {
    return InputMemoryBound(DocumentBytes);
}

void PSDDescribeDelivered(TRSBitmap& B, TIOParams& P) {
    const TRSPixelFormat f = B.PixelFormat();
    const bool wide = f == rs16g || f == rs48RGB;
    const int32_t colours = f == rs1g || f == rs8p || f == rs8g || f == rs16g ? 1 : f == rsCMYK ? 4 : 3;
    const bool alpha = B.HasAlphaChannel() && f != rs1g && f != rs8p;
    P.SetBitsPerSample(f == rs1g ? 1 : wide ? 16 : 8);
    P.SetSamplesPerPixel(colours + (alpha ? 1 : 0));
    if (f == rs8p) {
        P.InitColorMap(256, nullptr);
        for (int32_t i = 0; i < 256; ++i)
            P.ColorMap()[i] = B.GetPalette(i);
    }
}

TRSRenderOperation PSDKeyToRenderOperation(const char* Key4) {
    for (const TPSDBlendKey& k : kPSDBlendKeys)
        if (std::memcmp(k.Key, Key4, 4) == 0)
            return k.Op;
    return TRSRenderOperation::rslNormal;
}

std::string RenderOperationToPSDKey(TRSRenderOperation Op) {
    for (const TPSDBlendKey& k : kPSDBlendKeys)
        if (k.Op == Op)
            return PSDKeyString(k.Key);
    return "norm";
}

void ReadPSDStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TRSPSDLayers* Layers,
                   bool LoadLayers, TProgressRec& Progress, bool Preview) {
    if (Stream.Size() < 0) {
        // A pipe: the document is read into memory first, which grows with what arrives.
        TRSStagedBytes staged;
        staged.Append(Stream, std::numeric_limits<int64_t>::max());
        TMemoryStream mem;
        mem.SetSize(staged.Size());
        staged.Take(mem.Memory(), staged.Size());
        mem.SetPosition(0);
        PSDReadDocument(mem, Bitmap, IOParams, Layers, LoadLayers, Progress, Preview);
        return;
    }
    try {
        PSDReadDocument(Stream, Bitmap, IOParams, Layers, LoadLayers, Progress, Preview);
    } catch (const std::bad_alloc&) {
        SetAbort(Progress);
        Bitmap.FreeImage(true);
    }
}

} // namespace rs
