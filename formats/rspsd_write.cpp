// Layered documents: writing. Every channel is PackBits-coded; the document is built
// section by section in memory and written with checked writes.
#include <algorithm>
#include <cstring>

#include "byteorder.h"
#include "classes.h"
#include "codepage.h"
#include "rsexif.h"
#include "rsioparams.h"
#include "rsjpeg.h"
#include "rsmarkers.h"
#include "rsmath.h"
#include "rspsd.h"
#include "rspsd_p.h"
#include "rsxbitmaps.h"
#include "rsxicc.h"

namespace rs {

namespace {

using enum TRSPixelFormat;

// Appends big-endian numbers and bytes to a growing buffer; placeholders are filled later.
class TPSDOut {
  public:
    // Places in the buffer are kept as offsets (Pos), not pointers, because an append may move the
    // data. WritePSDStream empties it after the first write and uses it again.
    std::vector<uint8_t> B;
    void U8(uint8_t V) { B.push_back(V); }
    void U16(uint16_t V) {
        uint8_t b[2];
        PutWordBE(b, V);
        Bytes(b, 2);
    }
    void U32(uint32_t V) {
        uint8_t b[4];
        PutCardinalBE(b, V);
        Bytes(b, 4);
    }
    void U64(uint64_t V) {
        uint8_t b[8];
        PutUInt64BE(b, V);
        Bytes(b, 8);
    }
    // Serves as a placeholder when V is 0. Psb here and Wide in the later FillLen must agree, or
    // the length would be filled in at the wrong width.
    void Len(bool Psb, uint64_t V) { Psb ? U64(V) : U32(static_cast<uint32_t>(V)); }
    void Bytes(const void* P, size_t N) {
        const auto* p = static_cast<const uint8_t*>(P);
        B.insert(B.end(), p, p + N);
    }
    void Str(const char* S) { Bytes(S, std::strlen(S)); }
    size_t Pos() const { return B.size(); }
    // A length field at At (4 or 8 bytes) := the bytes after it.
    void FillLen(size_t At, bool Wide) {
        // The field itself is not counted: a 4-byte field at 10 in a buffer of 34 bytes gets 34 -
        // 10 - 4 = 20. So it must be called right after the last byte of its section, padding
        // included.
        const uint64_t v = B.size() - At - (Wide ? 8 : 4);
        if (Wide)
            PutUInt64BE(B.data() + At, v);
        else
            PutCardinalBE(B.data() + At, static_cast<uint32_t>(v));
    }
};

// Mode and depth of a pixel format; mode -1: the format cannot be written.
struct TPSDLayout {
    int32_t Mode = -1;
    int32_t Depth = 0;
    int32_t Channels = 0; // colour channels (4 for rs32RGB: its fourth byte too)
};

// Doubles as the test for formats that can be written: callers check Mode < 0, which the default
// branch gives. rs24RGB and rs32RGB share mode 3 and differ in the channel count, so a 32-bit
// picture sends its fourth byte out as channel 3.
TPSDLayout PSDLayoutOf(TRSPixelFormat F) {
    switch (F) {
    case rs1g:
        return {0, 1, 1};
    case rs8p:
        return {2, 8, 1};
    case rs8g:
        return {1, 8, 1};
    case rs16g:
        return {1, 16, 1};
    case rs24RGB:
        return {3, 8, 3};
    case rs32RGB:
        return {3, 8, 4};
    case rs48RGB:
        return {3, 16, 3};
    case rsCMYK:
        return {4, 8, 4};
    case rsCIELab:
        return {9, 8, 3};
    default:
        return {};
    }
}

// The bytes of colour channel M of row Y of B, as stored in the file.
void PSDChannelRow(TRSBitmap& B, int32_t M, int32_t Y, std::vector<uint8_t>& Row) {
    const int32_t w = B.Width();
    const auto* s = static_cast<const uint8_t*>(B.GetScanLine(Y));
    switch (B.PixelFormat()) {
    case rs1g: {
        // One bit per pixel, rounded up to whole bytes, and inverted against memory. For w = 10
        // there are 2 bytes, and the mask 0xFF00 >> 2 leaves 0xC0 in its low byte, which keeps the
        // two pixels of the last byte and clears the other six bits.
        const size_t n = static_cast<size_t>((int64_t{w} + 7) / 8);
        Row.resize(n);
        for (size_t i = 0; i < n; ++i)
            Row[i] = static_cast<uint8_t>(~s[i]);
        // The bits past the last pixel are 0 in the file.
        if (w % 8)
            Row[n - 1] &= static_cast<uint8_t>(0xFF00 >> (w % 8));
        break;
    }
    case rs24RGB:
        // Memory holds the three bytes in the reverse of the file's channel order, so channel 0 is
        // read from offset 2 and channel 2 from offset 0.
        Row.resize(static_cast<size_t>(w));
        for (int32_t x = 0; x < w; ++x)
            Row[x] = s[3 * x + 2 - M];
        break;
    case rs32RGB:
        // Channels 0 to 2 are reversed as for 24 bits; channel 3 is the fourth byte, taken as it
        // is.
        Row.resize(static_cast<size_t>(w));
        for (int32_t x = 0; x < w; ++x)
            Row[x] = s[4 * x + (M < 3 ? 2 - M : 3)];
        break;
    case rs16g:
    case rs48RGB: {
        // Unlike the 8-bit colour formats, the samples already lie in channel order, so M is the
        // plain offset within a pixel. Only the byte order changes, which is why the row takes two
        // bytes per pixel.
        const int32_t stride = B.PixelFormat() == rs16g ? 1 : 3;
        const auto* s16 = reinterpret_cast<const uint16_t*>(s);
        Row.resize(static_cast<size_t>(w) * 2);
        for (int32_t x = 0; x < w; ++x)
            PutWordBE(Row.data() + 2 * x, s16[stride * x + M]);
        break;
    }
    default: {
        // Palette indexes, grey, CMYK and Lab come here, one byte per channel. For channels 1 and
        // 2 of Lab the top bit is flipped, so a stored 0 becomes 128, the neutral value that the
        // white rows of WritePSDStream use too.
        const int32_t stride = PSDFormatBits(B.PixelFormat()) / 8;
        const bool lab = B.PixelFormat() == rsCIELab && M > 0;
        Row.resize(static_cast<size_t>(w));
        for (int32_t x = 0; x < w; ++x)
            Row[x] = static_cast<uint8_t>(s[stride * x + M] ^ (lab ? 0x80 : 0));
        break;
    }
    }
}

// The alpha channel's row Y at Depth (16 bits: each value x 257).
void PSDAlphaRow(TRSBitmap& B, int32_t Y, int32_t Depth, std::vector<uint8_t>& Row) {
    const auto* a = static_cast<const uint8_t*>(B.AlphaChannel()->GetScanLine(Y));
    const int32_t w = B.Width();
    // The factor 257 spreads 8 bits over the full 16-bit range: 255 gives 65535 and 128 gives
    // 32896. Any other depth gets the bytes unchanged, so callers keep 1-bit pictures away from
    // here.
    if (Depth == 16) {
        Row.resize(static_cast<size_t>(w) * 2);
        for (int32_t x = 0; x < w; ++x)
            PutWordBE(Row.data() + 2 * x, static_cast<uint16_t>(a[x] * 257));
    } else {
        Row.assign(a, a + w);
    }
}

// One channel's rows, coded, with their byte counts (2 bytes each in PSD, 4 in PSB).
struct TPSDCodedChannel {
    std::vector<uint8_t> Counts;
    std::vector<uint8_t> Data;
};

// Row(y, row) must set the size and content of the row buffer itself, since the same vector is
// handed in for each row. Counts and data stay apart because the file puts a channel's counts
// before its rows, and in the merged picture the counts of all channels before the first row.
template <typename RowOf> TPSDCodedChannel PSDCodeChannel(int32_t Rows, bool Psb, RowOf Row) {
    TPSDCodedChannel c;
    std::vector<uint8_t> row;
    for (int32_t y = 0; y < Rows; ++y) {
        Row(y, row);
        const size_t before = c.Data.size();
        PackBitsEncodeRow(row.data(), static_cast<int32_t>(row.size()), c.Data);
        // The coded size is the growth of Data, as PackBitsEncodeRow appends to it.
        const uint32_t n = static_cast<uint32_t>(c.Data.size() - before);
        uint8_t b[4];
        if (Psb) {
            PutCardinalBE(b, n);
            c.Counts.insert(c.Counts.end(), b, b + 4);
        } else {
            PutWordBE(b, static_cast<uint16_t>(n));
            c.Counts.insert(c.Counts.end(), b, b + 2);
        }
    }
    return c;
}

// The channels of a layer in the order of its record: transparency (-1), colours, mask (-2).
std::vector<std::pair<int16_t, TPSDCodedChannel>> PSDLayerChannels(TRSBitmap& B, TRSBitmap* Mask,
                                                                   int32_t Depth, bool Psb) {
    // The ids and their order are used twice by PSDWriteLayerInfo, for the record's channel list
    // and for the channel data, and the two must match. Depth matters to the transparency rows;
    // the colour rows follow the bitmap's own format.
    std::vector<std::pair<int16_t, TPSDCodedChannel>> out;
    const TPSDLayout l = PSDLayoutOf(B.PixelFormat());
    if (B.HasAlphaChannel() && B.PixelFormat() != rs1g)
        out.emplace_back(-1, PSDCodeChannel(B.Height(), Psb, [&](int32_t y, std::vector<uint8_t>& r) {
            PSDAlphaRow(B, y, Depth, r);
        }));
    for (int32_t m = 0; m < l.Channels; ++m)
        out.emplace_back(static_cast<int16_t>(m),
                         PSDCodeChannel(B.Height(), Psb, [&](int32_t y, std::vector<uint8_t>& r) {
                             PSDChannelRow(B, m, y, r);
                         }));
    // The mask is coded with its own width and height, which may differ from the layer's. A
    // missing or empty mask adds no channel, and PSDWriteLayerInfo uses the same condition for the
    // mask rectangle.
    if (Mask && !Mask->IsEmpty()) {
        if (Mask->PixelFormat() != rs8g)
            Mask->SetPixelFormat(rs8g);
        out.emplace_back(-2, PSDCodeChannel(Mask->Height(), Psb, [&](int32_t y, std::vector<uint8_t>& r) {
            const auto* s = static_cast<const uint8_t*>(Mask->GetScanLine(y));
            r.assign(s, s + Mask->Width());
        }));
    }
    return out;
}

void PSDResource(TPSDOut& O, uint16_t Id, const void* Data, size_t N) {
    // A resource starts at an even offset. N is written without the padding byte that follows odd
    // data: 5 bytes of data are stored as length 5 and take up 6.
    if (O.Pos() & 1)
        O.U8(0);
    O.Str("8BIM");
    O.U16(Id);
    O.U16(0); // empty name, padded
    O.U32(static_cast<uint32_t>(N));
    O.Bytes(Data, N);
    if (N & 1)
        O.U8(0);
}

// The palette entry that only the transparent pixels of an indexed image use, or -1.
int32_t PSDTransparentIndex(TRSBitmap& B) {
    if (B.PixelFormat() != rs8p || !B.HasAlphaChannel())
        return -1;
    // An index is marked by the pixels that use it: alpha 0 counts as transparent, any other
    // value, even 1, as opaque. If index 5 occurs only under alpha 0 and no other index does so,
    // the result is 5. If 5 also occurs under an opaque pixel, or 6 occurs under alpha 0 as well,
    // the result is -1.
    bool transparent[256] = {}, opaque[256] = {};
    for (int32_t y = 0; y < B.Height(); ++y) {
        const auto* s = static_cast<const uint8_t*>(B.GetScanLine(y));
        const auto* a = static_cast<const uint8_t*>(B.AlphaChannel()->GetScanLine(y));
        for (int32_t x = 0; x < B.Width(); ++x)
            (a[x] == 0 ? transparent : opaque)[s[x]] = true;
    }
    int32_t found = -1;
    for (int32_t i = 0; i < 256; ++i) {
        if (!transparent[i])
            continue;
        if (opaque[i] || found >= 0)
            return -1; // transparency one index cannot carry
        found = i;
    }
    return found;
}

void PSDWriteResources(TPSDOut& O, TIOParams& P, TRSBitmap& Merged) {
    const size_t at = O.Pos();
    O.U32(0);
    const size_t start = O.Pos();
    uint8_t res[16] = {};
    // Resolutions are 16.16 fixed-point numbers, so the whole value goes into the upper half: 72
    // is stored as 0x00480000.
    PutCardinalBE(res, static_cast<uint32_t>(P.DpiX()) << 16);
    PutWordBE(res + 4, 1);
    PutWordBE(res + 6, 1);
    PutCardinalBE(res + 8, static_cast<uint32_t>(P.DpiY()) << 16);
    PutWordBE(res + 12, 1);
    PutWordBE(res + 14, 1);
    PSDResource(O, 1005, res, 16);
    const int32_t transp = PSDTransparentIndex(Merged);
    if (transp >= 0) {
        uint8_t t[2];
        PutWordBE(t, static_cast<uint16_t>(transp));
        PSDResource(O, 1047, t, 2);
    }
    if (P.IPTC_Info()) {
        const std::vector<uint8_t> iptc = P.IPTC_Info()->SaveToStandardBuffer(false);
        if (!iptc.empty())
            PSDResource(O, 1028, iptc.data(), iptc.size());
    }
    if (P.InputICCProfile_Assigned() && P.InputICCProfile()->Raw())
        PSDResource(O, 1039, P.InputICCProfile()->Raw(),
                    static_cast<size_t>(P.InputICCProfile()->RawLength()));
    if (TRSBitmap* thumb = P.EXIF_Bitmap(); thumb && !thumb->IsEmpty()) {
        TMemoryStream jpeg;
        TIOParams jp;
        // The thumbnail is coded with parameters and an abort flag of its own, so a failure there
        // leaves out this one resource and the document is still written.
        bool aborting = false;
        TProgressRec prog;
        prog.Aborting = &aborting;
        WriteJPEGStream(jpeg, *thumb, jp, prog);
        if (!aborting && jpeg.Size() > 0) {
            TPSDOut t;
            t.U32(1);
            t.U32(static_cast<uint32_t>(thumb->Width()));
            t.U32(static_cast<uint32_t>(thumb->Height()));
            t.U32(static_cast<uint32_t>(thumb->Width() * 3));
            t.U32(static_cast<uint32_t>(int64_t{thumb->Width()} * thumb->Height() * 3));
            t.U32(static_cast<uint32_t>(jpeg.Size()));
            t.U16(24);
            t.U16(1);
            t.Bytes(jpeg.Memory(), static_cast<size_t>(jpeg.Size()));
            PSDResource(O, 1036, t.B.data(), t.B.size());
        }
    }
    {
        // The flag byte tells readers whether the merged picture is real. It comes from the same
        // parameter that makes WritePSDStream write white rows, so the two agree as long as the
        // parameter does not change in between.
        TPSDOut v;
        v.U32(1);
        v.U8(P.PSD_HasMergedImage() ? 1 : 0);
        auto name = [&v](const char* S) {
            const std::string s(S);
            // The length counts characters, not bytes, and each character is widened to 16 bits.
            // That is enough for the plain ASCII names passed here.
            v.U32(static_cast<uint32_t>(s.size()));
            for (char c : s)
                v.U16(static_cast<uint8_t>(c));
        };
        name("Rastrum 10.3.0");
        name("Rastrum 10.3.0 2021");
        v.U32(1);
        PSDResource(O, 1057, v.B.data(), v.B.size());
    }
    if (!P.XMP_Info().empty())
        PSDResource(O, 1060, P.XMP_Info().data(), P.XMP_Info().size());
    if (P.EXIF_HasEXIFData()) {
        TRSArrayOfByte exif;
        SaveEXIFToBuffer(P, exif, false);
        if (!exif.empty())
            PSDResource(O, 1058, exif.data(), exif.size());
    }
    if ((O.Pos() - start) & 1)
        O.U8(0);
    // The padding is already in the buffer, so the section length covers it.
    O.FillLen(at, false);
}

// The layer information: records, then every layer's channels.
void PSDWriteLayerInfo(TPSDOut& O, TRSPSDLayers& Layers, const TPSDLayout& Doc, bool Psb,
                       TProgressRec& Progress) {
    const size_t at = O.Pos();
    O.Len(Psb, 0);
    // A 1-bit document carries no layers; its layer information is just a length of 0.
    // Layers[0].Bitmap is read without a test, so WritePSDStream replaces null bitmaps beforehand.
    if (Layers.empty() || Layers[0].Bitmap->PixelFormat() == rs1g) {
        O.FillLen(at, Psb);
        return;
    }
    const size_t start = O.Pos();
    int32_t count = 0;
    for (const TRSPSDLayer& l : Layers)
        count += l.IsMask ? 0 : 1;
    // Masks are not layers of their own in the file and are left out of the count. The limit of
    // 32767 is the largest signed 16-bit number, and the loop below stops at the same figure so
    // that count and records agree.
    O.U16(static_cast<uint16_t>(std::min(count, 32767)));
    std::vector<std::vector<std::pair<int16_t, TPSDCodedChannel>>> coded;
    int32_t done = 0;
    for (size_t i = 0; i < Layers.size() && done < 32767; ++i) {
        TRSPSDLayer& l = Layers[i];
        if (l.IsMask)
            continue;
        ++done;
        // A mask belongs to a layer only when it comes directly after it in the list. A mask at
        // the start of the list, or a second one in a row, is skipped.
        TRSPSDLayer* mask = i + 1 < Layers.size() && Layers[i + 1].IsMask ? &Layers[i + 1] : nullptr;
        TRSBitmap& b = *l.Bitmap;
        // Coding comes before the record because the record states the byte length of each
        // channel.
        coded.push_back(PSDLayerChannels(b, mask ? mask->Bitmap.get() : nullptr, Doc.Depth, Psb));
        // The rectangle is top, left, bottom, right, with the last two exclusive: PosY 10 and
        // height 20 give 10 and 30. Negative positions go out in two's complement, and the 64-bit
        // sums avoid signed overflow.
        O.U32(static_cast<uint32_t>(l.PosY));
        O.U32(static_cast<uint32_t>(l.PosX));
        O.U32(static_cast<uint32_t>(int64_t{l.PosY} + b.Height()));
        O.U32(static_cast<uint32_t>(int64_t{l.PosX} + b.Width()));
        O.U16(static_cast<uint16_t>(coded.back().size()));
        for (const auto& [id, ch] : coded.back()) {
            O.U16(static_cast<uint16_t>(id));
            // The 2 is the compression word written in front of the channel's data further down.
            // With 200 bytes of counts and 900 of rows the length is 1102.
            O.Len(Psb, 2 + ch.Counts.size() + ch.Data.size());
        }
        O.Str("8BIM");
        O.Str(RenderOperationToPSDKey(l.Operation).c_str());
        // The fraction is cut off, so an opacity of 0.5 becomes 127; values outside 0..1 end at 0
        // or 255.
        O.U8(static_cast<uint8_t>(std::clamp<int64_t>(Trunc(l.Opacity * 255), 0, 255)));
        O.U8(l.Cropped ? 0 : 1);
        O.U8(l.Visible ? 0 : 2);
        O.U8(0);
        const size_t extraAt = O.Pos();
        O.U32(0);
        if (mask && mask->Bitmap && !mask->Bitmap->IsEmpty()) {
            // The 20 bytes are four 4-byte edges, two single bytes and one 16-bit word. The number
            // must change with whatever is written here.
            O.U32(20);
            O.U32(static_cast<uint32_t>(mask->PosY));
            O.U32(static_cast<uint32_t>(mask->PosX));
            O.U32(static_cast<uint32_t>(int64_t{mask->PosY} + mask->Bitmap->Height()));
            O.U32(static_cast<uint32_t>(int64_t{mask->PosX} + mask->Bitmap->Width()));
            O.U8(0);
            O.U8(0);
            O.U16(0);
        } else {
            O.U32(0);
        }
        O.U32(0); // blending ranges
        // The name is a length byte and up to 255 single-byte characters, so cutting it cannot
        // split a character. What precedes it is a multiple of 4 bytes, so the zeros round length
        // byte and name up to 4: "abc" needs none, "abcd" takes three.
        std::string name = UTF8ToWin1252(l.Name);
        if (name.size() > 255)
            name.resize(255);
        O.U8(static_cast<uint8_t>(name.size()));
        O.Bytes(name.data(), name.size());
        while ((O.Pos() - extraAt - 4) % 4)
            O.U8(0);
        O.FillLen(extraAt, false);
    }
    // Channel data follow after the last record, in the order of the records. The index runs over
    // coded, not Layers, because masks have no entry of their own there.
    for (size_t i = 0; i < coded.size(); ++i) {
        for (const auto& [id, ch] : coded[i]) {
            O.U16(1);
            O.Bytes(ch.Counts.data(), ch.Counts.size());
            O.Bytes(ch.Data.data(), ch.Data.size());
        }
        DoProgress(Progress, static_cast<int32_t>(Trunc(double(i) / coded.size() * 100)));
    }
    if ((O.Pos() - start) & 1)
        O.U8(0);
    O.FillLen(at, Psb);
}

// An empty buffer counts as written without touching the stream; a short write gives false, and
// the callers then set the abort flag.
bool PSDWriteAll(TStream& S, const std::vector<uint8_t>& B) {
    return B.empty() || S.Write(B.data(), static_cast<int64_t>(B.size())) == static_cast<int64_t>(B.size());
}

} // namespace

// A run of n equal bytes becomes 257 - n and the byte, a literal stretch of n bytes becomes n - 1
// and the bytes, both with n up to 128. The row 7 7 7 7 7 1 2 gives 252 7 1 1 2. A Count of 0
// appends nothing.
void PackBitsEncodeRow(const uint8_t* Row, int32_t Count, std::vector<uint8_t>& Out) {
    int32_t litStart = 0, litLen = 0;
    auto flush = [&] {
        if (litLen == 0)
            return;
        Out.push_back(static_cast<uint8_t>(litLen - 1));
        Out.insert(Out.end(), Row + litStart, Row + litStart + litLen);
        litLen = 0;
    };
    int32_t i = 0;
    while (i < Count) {
        int32_t run = 1;
        while (i + run < Count && run < 128 && Row[i + run] == Row[i])
            ++run;
        // Shorter runs join the literal bytes, since breaking a literal stretch costs an extra
        // length byte. The pending literals must be flushed before the run is written, or the
        // bytes would change order.
        if (run >= 4) {
            flush();
            Out.push_back(static_cast<uint8_t>(257 - run));
            Out.push_back(Row[i]);
            i += run;
            continue;
        }
        // The length byte of a literal stretch ends at 127, so a full stretch of 128 is closed
        // before another byte is added.
        if (litLen == 128)
            flush();
        if (litLen == 0)
            litStart = i;
        ++litLen;
        ++i;
    }
    flush();
}

void PrepareLayersForPSD(TRSBitmap* Merged, TRSPSDLayers& Layers) {
    // The target is the format of Merged, or that of the first layer when Merged is missing or
    // cannot be written. If neither fits, the layers stay as they are.
    TRSPixelFormat target = Merged ? Merged->PixelFormat() : rsNull;
    if (PSDLayoutOf(target).Mode < 0 && !Layers.empty() && Layers[0].Bitmap)
        target = Layers[0].Bitmap->PixelFormat();
    const TPSDLayout doc = PSDLayoutOf(target);
    if (doc.Mode < 0)
        return;
    for (TRSPSDLayer& l : Layers) {
        if (!l.Bitmap)
            l.Bitmap = std::make_unique<TRSBitmap>();
        TRSBitmap& b = *l.Bitmap;
        if (b.IsEmpty())
            continue;
        // Resampling comes before the change of format, so the filter works on the layer's
        // original pixels.
        const int32_t w = l.Width > 0 ? l.Width : b.Width();
        const int32_t h = l.Height > 0 ? l.Height : b.Height();
        if (w != b.Width() || h != b.Height())
            b.Resample(w, h, l.UseResampleFilter ? l.ResampleFilter : TResampleFilter::rfNone, false, false);
        if (l.IsMask) {
            if (b.PixelFormat() != rs8g)
                b.SetPixelFormat(rs8g);
            continue;
        }
        // rs32RGB documents take their layers as 24-bit colour with alpha.
        const TRSPixelFormat f = target == rs32RGB ? rs24RGB : target;
        if (b.PixelFormat() != f) {
            // The file has room for one palette, that of the merged picture, so the layer gets it
            // before its pixels are converted to indexes.
            if (f == rs8p && Merged)
                Merged->CopyPaletteTo(&b);
            b.SetPixelFormat(f);
        }
        if (doc.Mode != 0 && !b.HasAlphaChannel())
            b.AlphaChannel()->Fill(255.0);
    }
}

void WritePSDStream(TStream& Stream, TIOParams& IOParams, TProgressRec& Progress, TRSPSDLayers& Layers,
                    TRSBitmap* Merged) {
    // Without layers the merged picture is the sole content, so it may not be replaced by white.
    // This changes the caller's parameters and must come before the resources are written, which
    // store the flag.
    if (Layers.empty())
        IOParams.SetPSD_HasMergedImage(true);
    for (TRSPSDLayer& l : Layers)
        if (!l.Bitmap)
            l.Bitmap = std::make_unique<TRSBitmap>();
    PrepareLayersForPSD(Merged, Layers);
    // The first layer stands in when Merged is missing, empty or in a format that cannot be
    // written. This follows PrepareLayersForPSD, so its size and format are already the final
    // ones.
    TRSBitmap* merged = Merged;
    if ((!merged || merged->IsEmpty() || PSDLayoutOf(merged->PixelFormat()).Mode < 0) && !Layers.empty() &&
        !Layers[0].IsMask)
        merged = Layers[0].Bitmap.get();
    if (!merged || merged->IsEmpty()) {
        SetAbort(Progress);
        return;
    }
    const TPSDLayout doc = PSDLayoutOf(merged->PixelFormat());
    if (doc.Mode < 0) {
        SetAbort(Progress);
        return;
    }
    const bool psb = IOParams.PSD_LargeDocumentFormat();
    // Without layers, the merged picture's transparency is one more channel.
    const bool extraAlpha = Layers.empty() && merged->HasAlphaChannel() && doc.Mode != 0 && doc.Mode != 2 &&
                            merged->PixelFormat() != rs32RGB;
    // An rs24RGB picture with alpha has 3 + 1 = 4 channels. For indexed pictures the transparency
    // goes into a resource instead, when a single index can carry it.
    const int32_t channels = doc.Channels + (extraAlpha ? 1 : 0);

    TPSDOut o;
    o.Str("8BPS");
    o.U16(psb ? 2 : 1);
    for (int i = 0; i < 6; ++i)
        o.U8(0);
    o.U16(static_cast<uint16_t>(channels));
    o.U32(static_cast<uint32_t>(merged->Height()));
    o.U32(static_cast<uint32_t>(merged->Width()));
    o.U16(static_cast<uint16_t>(doc.Depth));
    o.U16(static_cast<uint16_t>(doc.Mode));
    // The palette is stored by component: 256 reds, then 256 greens, then 256 blues, 768 bytes in
    // all. The green of entry i lies at 256 + i.
    if (merged->PixelFormat() == rs8p) {
        o.U32(768);
        for (int c = 0; c < 3; ++c)
            for (int32_t i = 0; i < 256; ++i) {
                const TRGB e = merged->GetPalette(i);
                o.U8(c == 0 ? e.r : c == 1 ? e.g : e.b);
            }
    } else {
        o.U32(0);
    }
    PSDWriteResources(o, IOParams, *merged);
    {
        // The outer length covers the layer information with its own length field and the 4 bytes
        // after it. Without layers the placeholder 0 is already the right value.
        const size_t at = o.Pos();
        o.Len(psb, 0);
        if (!Layers.empty()) {
            PSDWriteLayerInfo(o, Layers, doc, psb, Progress);
            o.U32(0); // global layer mask information
            o.FillLen(at, psb);
        }
    }
    if (!PSDWriteAll(Stream, o.B)) {
        SetAbort(Progress);
        return;
    }
    o.B.clear();

    // The merged picture: one compression word, all row counts, then the rows.
    // Without a merged picture to keep, a white one holds its place.
    const bool white = !IOParams.PSD_HasMergedImage();
    TRSBitmap* src = merged;
    auto whiteRow = [&](int32_t m, std::vector<uint8_t>& r) {
        // One bit per pixel needs its own size formula, as Depth / 8 would be 0, and its white is
        // 0 because the file holds these bits inverted. In Lab the two colour channels are neutral
        // at 0x80. At 16 bits both bytes are 0xFF.
        const TRSPixelFormat f = src->PixelFormat();
        const int64_t bytes =
            f == rs1g ? (int64_t{src->Width()} + 7) / 8 : int64_t{src->Width()} * (doc.Depth / 8);
        const uint8_t v = f == rs1g ? 0 : (f == rsCIELab && m > 0) ? 0x80 : 0xFF;
        r.assign(static_cast<size_t>(bytes), v);
    };
    // The channels are held coded in memory until the last one is done, because their row counts
    // must be written before the first row.
    std::vector<TPSDCodedChannel> chans;
    for (int32_t m = 0; m < channels; ++m) {
        if (m < doc.Channels)
            chans.push_back(PSDCodeChannel(src->Height(), psb, [&](int32_t y, std::vector<uint8_t>& r) {
                if (white)
                    whiteRow(m, r);
                else
                    PSDChannelRow(*src, m, y, r);
            }));
        else
            chans.push_back(PSDCodeChannel(src->Height(), psb, [&](int32_t y, std::vector<uint8_t>& r) {
                // White is not asked for here: the extra channel exists only without layers, and
                // then the merged picture is kept.
                PSDAlphaRow(*src, y, doc.Depth, r);
            }));
        DoProgress(Progress, static_cast<int32_t>(Trunc((m + 1) * 100.0 / channels)));
    }
    // Here one compression word serves all channels, whereas in the layer data each channel has
    // its own.
    o.U16(1);
    for (const TPSDCodedChannel& c : chans)
        o.Bytes(c.Counts.data(), c.Counts.size());
    if (!PSDWriteAll(Stream, o.B)) {
        SetAbort(Progress);
        return;
    }
    for (const TPSDCodedChannel& c : chans)
        if (!PSDWriteAll(Stream, c.Data)) {
            SetAbort(Progress);
            return;
        }
}

} // namespace rs
