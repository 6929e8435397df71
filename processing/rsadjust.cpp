// Colour adjustments, channel images and measurements on bitmaps.
#include "rsadjust.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>

#include "rscolorconv.h"
#include "rsconvertcolor.h"
#include "rsedges.h"
#include "rsmask.h"
#include "rsmessages.h"
#include "rspixelrows.h"
#include "rsprocpixel_p.h"
#include "rsresample.h"
#include "rsrowengine_walk.h"
#include "rssettings.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

using namespace procpixel;

using enum TRSPixelFormat;

// Pixels are stored blue first, so byte 0 is blue and byte 2 is red. ReadBGR and WriteBGR must
// keep the same order, or an adjustment that changes nothing would swap red and blue.
inline TRGB ReadBGR(const uint8_t* p) {
    TRGB c;
    c.b = p[0];
    c.g = p[1];
    c.r = p[2];
    return c;
}
inline void WriteBGR(uint8_t* p, TRGB c) {
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
}

} // namespace

// ---------------------------------------------------------------------------
// Tables

TRSChannelTables TRSChannelTables::Identity() {
    TRSChannelTables t;
    for (int i = 0; i < 256; ++i)
        t.R[i] = t.G[i] = t.B[i] = static_cast<uint8_t>(i);
    return t;
}

// Compares contents rather than a flag, so a table that happens to map every level to itself also
// counts. HistEqualizeBitmap uses this to leave the bitmap alone.
bool TRSChannelTables::IsIdentity() const {
    const TRSChannelTables id = Identity();
    return R == id.R && G == id.G && B == id.B;
}

// Replaces each colour byte of the rectangle by its table entry, so any adjustment that treats the
// channels independently costs one lookup per byte, however heavy the formula behind the table.
// The result is that of the walk, which also reports to Progress.
bool ApplyChannelTables(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        const TRSChannelTables& T, const TRSRowProgress& Progress) {
    const bool same = T.R == T.G && T.G == T.B;
    return TRSPixelWalk(Bitmap, RGB8Formats(), x1, y1, x2, y2)
        .Progress(Progress)
        .Rows([&](const TRSPixelRun& r) {
            uint8_t* p = r.Data;
            const int32_t n = r.Count, step = r.Step;
            // The flat loop ignores which channel a byte belongs to. That holds only if the three
            // tables agree and the pixels are packed in three bytes; with a wider step the extra
            // byte must stay as it is, so those runs take the loop below.
            if (same && step == 3) {
                // One table for every byte of the run: a flat loop the compiler unrolls.
                const uint8_t* t = T.R.data();
                // Widened before multiplying so that the byte count of a very long run does not
                // overflow 32 bits.
                const int64_t m = static_cast<int64_t>(n) * 3;
                int64_t i = 0;
                for (; i + 4 <= m; i += 4) {
                    const uint8_t a = t[p[i]], b = t[p[i + 1]], c = t[p[i + 2]], d = t[p[i + 3]];
                    p[i] = a;
                    p[i + 1] = b;
                    p[i + 2] = c;
                    p[i + 3] = d;
                }
                for (; i < m; ++i)
                    p[i] = t[p[i]];
                return;
            }
            for (int32_t i = 0; i < n; ++i, p += step) {
                p[0] = T.B[p[0]];
                p[1] = T.G[p[1]];
                p[2] = T.R[p[2]];
            }
        });
}

// Spreads or squeezes each channel around its own pivot mR, mG or mB, which stays where it is.
// With vv = 10 the factor k is 2, so around pivot 128 level 100 becomes 128 - 56 = 72. With vv =
// -25 it is 1 - 5 / 10 = 0.5 and level 100 becomes 114. At vv = -100 every level falls on the
// pivot, and below that k turns negative and the levels are mirrored.
TRSChannelTables ContrastTables(double vv, int32_t mR, int32_t mG, int32_t mB) {
    const double k = vv >= 0 ? vv / 10.0 + 1.0 : 1.0 - std::sqrt(-vv) / 10.0;
    TRSChannelTables t;
    for (int i = 0; i < 256; ++i) {
        t.R[i] = ClampByte(Round(mR + (i - mR) * k));
        t.G[i] = ClampByte(Round(mG + (i - mG) * k));
        t.B[i] = ClampByte(Round(mB + (i - mB) * k));
    }
    return t;
}

TRSChannelTables IntensityTables(int32_t r, int32_t g, int32_t b) {
    TRSChannelTables t;
    // The counter is 64-bit so that adding an offset near the int32_t limits cannot overflow
    // before ClampByte cuts the sum to 0..255.
    for (int64_t i = 0; i < 256; ++i) {
        t.R[i] = ClampByte(i + r);
        t.G[i] = ClampByte(i + g);
        t.B[i] = ClampByte(i + b);
    }
    return t;
}

// Works in two steps: 0..255 is first squeezed into Lo..255, then whatever lies above Lo is scaled
// by Hi / 255. With Lo = Hi = 51 both divisors are 5, so level 100 becomes 100 + 155 / 5 = 131 and
// then 131 / 5 = 26. Channels that are not selected keep the identity table.
TRSChannelTables Threshold2Tables(int32_t Lo, int32_t Hi, bool Red, bool Green, bool Blue) {
    // A limit of 0 would divide by zero, so it gets the divisor 255, the same as a limit of 1.
    const double k1 = Lo == 0 ? 255.0 : 255.0 / Lo;
    const double k2 = Hi == 0 ? 255.0 : 255.0 / Hi;
    std::array<uint8_t, 256> v{};
    for (int i = 0; i < 256; ++i) {
        int64_t x = std::clamp<int64_t>(Trunc(i + (255 - i) / k1), 0, 255);
        // Only levels above Lo are scaled; a level that the first step puts exactly on Lo stays
        // there.
        if (x > Lo)
            x = Trunc(x / k2);
        v[i] = ClampByte(x);
    }
    TRSChannelTables t = TRSChannelTables::Identity();
    if (Red)
        t.R = v;
    if (Green)
        t.G = v;
    if (Blue)
        t.B = v;
    return t;
}

TRSChannelTables HistEqualizeTables(TRGB LoThresh, TRGB HiThresh) {
    // HiThresh is a divisor in make, so it is raised to at least 1 before anything else, including
    // the comparison with LoThresh below.
    HiThresh.r = std::max<uint8_t>(HiThresh.r, 1);
    HiThresh.g = std::max<uint8_t>(HiThresh.g, 1);
    HiThresh.b = std::max<uint8_t>(HiThresh.b, 1);
    TRSChannelTables t = TRSChannelTables::Identity();
    // Equal thresholds in all three channels mean no change. If only one or two channels are
    // equal, all three are still computed.
    if (HiThresh.r == LoThresh.r && HiThresh.g == LoThresh.g && HiThresh.b == LoThresh.b)
        return t;
    // First stretches lo..255 to 0..255, then scales so that the stretched level hi reaches 255.
    // The upper threshold therefore applies to the stretched level, not to the source level. With
    // lo = 51 and hi = 200, level 102 gives 51 / 204 * 255 = 64 after rounding, then 64 / 200 *
    // 255 = 82.
    auto make = [](int32_t lo, int32_t hi, std::array<uint8_t, 256>& out) {
        // With lo = 255 the span would be zero; 1 avoids the division, and the clamp then sends
        // every level to 0.
        const double d = lo == 255 ? 1.0 : 255.0 - lo;
        for (int i = 0; i < 256; ++i) {
            const uint8_t a = ClampByte(Round((i - lo) / d * 255.0));
            out[i] = ClampByte(Round(a / double(hi) * 255.0));
        }
    };
    make(LoThresh.r, HiThresh.r, t.R);
    make(LoThresh.g, HiThresh.g, t.G);
    make(LoThresh.b, HiThresh.b, t.B);
    return t;
}

// Maps Shadow..Highlight to 0..255, bends the result by a gamma taken from MidTone, then maps it
// to OutShadow..OutHighlight. With Shadow 50, Highlight 200, MidTone 128 and output 0..100, level
// 125 gives 75 / 150 * 255 = 127.5 and ends at 50. An OutShadow above OutHighlight reverses the
// tones.
TRSChannelTables LevelsTables(int32_t Shadow, int32_t MidTone, int32_t Highlight, int32_t OutShadow,
                              int32_t OutHighlight) {
    TRSChannelTables t = TRSChannelTables::Identity();
    // Equal limits would divide by zero in the loop, so the identity table is returned instead.
    if (Shadow == Highlight)
        return t;
    const double m = MidTone / 255.0;
    double K = 1.0;
    // K is above 1 below the middle, which brightens, and below 1 above it, which darkens; exactly
    // 128 needs no gamma. The bounds matter at the ends: MidTone 0 would give 10 and is held at
    // 9.99, and MidTone 255 would give 0 and is held at 0.01, so that 1 / K stays finite.
    if (MidTone < 128)
        K = std::min((1.0 - 2.0 * m) * 9.0 + 1.0, 9.99);
    else if (MidTone > 128)
        K = std::max(1.0 - (2.0 * m - 1.0), 0.01);
    const double gamma = 1.0 / K;
    for (int i = 0; i < 256; ++i) {
        double v = double(i - Shadow) / double(Highlight - Shadow) * 255.0;
        // Levels under Shadow make v negative, and pow of a negative base with a fractional
        // exponent is not a number, so v is raised to 0 first.
        if (MidTone != 128)
            v = std::pow(std::max(v, 0.0) / 255.0, gamma) * 255.0;
        t.R[i] = ClampByte(Round(v / 255.0 * (OutHighlight - OutShadow) + OutShadow));
    }
    t.G = t.R;
    t.B = t.R;
    return t;
}

// ---------------------------------------------------------------------------
// Workers

bool HSLvarBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t oHue,
                  int32_t oSat, int32_t oLum, const TRSRowProgress& Progress) {
    // The three offsets are in degrees and percent, while the HSL values are fractions, hence the
    // divisions by 360 and 100.
    return TRSPixelWalk(Bitmap, RGB8Formats(), x1, y1, x2, y2).Progress(Progress).Pixels([&](uint8_t* p) {
        const TRGB c = ReadBGR(p);
        double H, S, L;
        RGBToHSL(H, S, L, c);
        const bool grey = c.r == c.g && c.g == c.b;
        // A grey pixel has no hue of its own, so raising its saturation would tint it with an
        // arbitrary colour. Its saturation is left alone unless the caller also shifts the hue,
        // which asks for a colour.
        const double change = grey && oHue == 0 ? 0.0 : oSat / 100.0;
        TRGB o;
        HSLToRGB(o, H + oHue / 360.0, S + change, L + oLum / 100.0);
        WriteBGR(p, o);
    });
}

bool HSVvarBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t oHue,
                  int32_t oSat, int32_t oVal, const TRSRowProgress& Progress) {
    return TRSPixelWalk(Bitmap, RGB8Formats(), x1, y1, x2, y2).Progress(Progress).Pixels([&](uint8_t* p) {
        const TRGB c = ReadBGR(p);
        int32_t H, S, V;
        RGBToHSV(H, S, V, c);
        const bool grey = c.r == c.g && c.g == c.b;
        const int32_t change = grey && oHue == 0 ? 0 : oSat;
        int32_t h = H + oHue;
        // With H in 0..359, one step of 360 brings the hue back into range for any oHue from -360
        // to 360. For example 350 + 20 = 370 becomes 10.
        if (h < 0)
            h += 360;
        else if (h > 359)
            h -= 360;
        TRGB o;
        // Saturation and value run from 0 to 99 here, not to 100 or 255, so the sums are held to
        // that range before the conversion back.
        HSVToRGB(o, h, std::clamp(S + change, 0, 99), std::clamp(V + oVal, 0, 99));
        WriteBGR(p, o);
    });
}

bool ContrastBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, double vv, int32_t mR,
                    int32_t mG, int32_t mB, const TRSRowProgress& Progress) {
    return ApplyChannelTables(Bitmap, x1, y1, x2, y2, ContrastTables(vv, mR, mG, mB), Progress);
}

bool IntensityRGBAllBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t r,
                           int32_t g, int32_t b, const TRSRowProgress& Progress) {
    return ApplyChannelTables(Bitmap, x1, y1, x2, y2, IntensityTables(r, g, b), Progress);
}

bool ThresholdBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRGB DownLimit,
                     TRGB UpLimit, TRGB DownVal, TRGB UpVal, const TRSRowProgress& Progress) {
    // This return is more than a shortcut: a lower limit of 0 would still turn level 0 into
    // DownVal, while here the full range 0..255 means that nothing changes.
    if (DownLimit.r == 0 && DownLimit.g == 0 && DownLimit.b == 0 && UpLimit.r == 255 && UpLimit.g == 255 &&
        UpLimit.b == 255)
        return true;
    // Each channel on its own: a table per channel.
    auto make = [](uint8_t down, uint8_t up, uint8_t dv, uint8_t uv, std::array<uint8_t, 256>& t) {
        for (int i = 0; i < 256; ++i) {
            // Both tests work on the same v, so the second one sees the result of the first. With
            // limits 100 and 200, DownVal 255 and UpVal 0, level 50 becomes 255 and then, being
            // above 200, ends as 0. A level equal to the lower limit is replaced; one equal to the
            // upper limit is kept.
            int v = i;
            if (v <= down)
                v = dv;
            if (v > up)
                v = uv;
            t[i] = static_cast<uint8_t>(v);
        }
    };
    TRSChannelTables t;
    make(DownLimit.r, UpLimit.r, DownVal.r, UpVal.r, t.R);
    make(DownLimit.g, UpLimit.g, DownVal.g, UpVal.g, t.G);
    make(DownLimit.b, UpLimit.b, DownVal.b, UpVal.b, t.B);
    return ApplyChannelTables(Bitmap, x1, y1, x2, y2, t, Progress);
}

bool Threshold2Bitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Lo,
                      int32_t Hi, bool Red, bool Green, bool Blue, const TRSRowProgress& Progress) {
    return ApplyChannelTables(Bitmap, x1, y1, x2, y2, Threshold2Tables(Lo, Hi, Red, Green, Blue), Progress);
}

bool HistEqualizeBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRGB LoThresh,
                        TRGB HiThresh, const TRSRowProgress& Progress) {
    const TRSChannelTables t = HistEqualizeTables(LoThresh, HiThresh);
    // An identity table would rewrite every byte with its own value, so the walk is skipped;
    // Progress is then not called at all.
    if (t.IsIdentity())
        return true;
    return ApplyChannelTables(Bitmap, x1, y1, x2, y2, t, Progress);
}

bool AdjustLevelsBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Shadow,
                        int32_t MidTone, int32_t Highlight, int32_t OutShadow, int32_t OutHighlight,
                        const TRSRowProgress& Progress) {
    // LevelsTables would return the identity here, so the bitmap is left untouched without a walk.
    if (Shadow == Highlight)
        return true;
    return ApplyChannelTables(Bitmap, x1, y1, x2, y2,
                              LevelsTables(Shadow, MidTone, Highlight, OutShadow, OutHighlight), Progress);
}

bool HistAutoEqualizeBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            const TRSRowProgress& Progress) {
    // An empty bitmap, a format this operation does not take or a rectangle outside the bitmap
    // counts as success with nothing to do; false is kept for a run stopped through Progress.
    if (Bitmap.IsEmpty() || !InFormats(Bitmap, OpFormats(TRSProcOperation::HistAutoEqualize)) ||
        !ClipHalfOpenRect(Bitmap, x1, y1, x2, y2))
        return true;
    const int32_t W = Bitmap.Width(), H = Bitmap.Height();
    TRSHistogram hist;
    // Only the grey counts are used.
    TRSHistogramContent content{TRSHistogramItem::rshcGray};
    // The histogram covers the whole bitmap even though only the rectangle is changed. Mind the
    // argument order: the last two are y2 and then x2, so the height comes before the width.
    CalcHistogram(Bitmap, 0, 0, hist, content, nullptr, H, W);
    if (hist.size() < 256)
        return true;
    // The number of pixels each of the 256 output levels would hold if they were spread evenly.
    const double t = double(W) * double(H) / 256.0;
    std::array<uint8_t, 256> low{}, high{};
    {
        // Walks the levels from dark to bright and moves to the next output level i each time
        // another t pixels have been gathered; the remainder a carries over. low and high are i
        // before and after a level is added. With t = 4 and ten pixels of level 0, two steps are
        // made and 2 is left over, so low[0] = 0, high[0] = 2 and low[1] = 2.
        int64_t i = 0;
        double a = 0;
        for (int L = 0; L < 256; ++L) {
            low[L] = ClampByte(i);
            a += hist[L].Gray;
            while (a > t) {
                a -= t;
                ++i;
            }
            high[L] = ClampByte(i);
        }
    }
    const TRSGreyWeights w = TRSGreyWeights::FromSettings();
    auto grey = [&](int r, int g, int b) { return (r * w.r + g * w.g + b * w.b) / 100; };
    // The rectangle is worked on in blocks of rows. Each block keeps its rows' results one
    // row behind (a row is written back once the row below no longer needs it) and reads the
    // rows just outside it from copies made before any block started, so every pixel sees
    // the unchanged source.
    constexpr int32_t kBlock = 64;
    const int32_t rw = x2 - x1;
    const int32_t blocks = (y2 - y1 + kBlock - 1) / kBlock;
    const size_t rowBytes = static_cast<size_t>(W) * 3;
    std::vector<uint8_t> edges(static_cast<size_t>(blocks) * 2 * rowBytes);
    for (int32_t k = 0; k < blocks; ++k) {
        // Row k * 2 of edges is the row above block k and row k * 2 + 1 the one below it. With y1
        // = 10, block 1 covers rows 74 to 137 and keeps copies of 73 and 138. At the top or bottom
        // of the bitmap the border row stands in for its missing neighbour. All copies must be
        // made before the job starts, because neighbouring blocks overwrite these rows.
        const int32_t top = std::max(y1 + k * kBlock - 1, 0);
        const int32_t below = std::min(std::min(y1 + (k + 1) * kBlock - 1, y2 - 1) + 1, H - 1);
        std::memcpy(edges.data() + (static_cast<size_t>(k) * 2) * rowBytes, Bitmap.GetScanLine(top),
                    rowBytes);
        std::memcpy(edges.data() + (static_cast<size_t>(k) * 2 + 1) * rowBytes, Bitmap.GetScanLine(below),
                    rowBytes);
    }
    // The columns that the 3 x 3 average may read: one more than the rectangle on either side
    // where the bitmap has them. cx2 is inclusive, unlike x2.
    const int32_t cx1 = std::max(x1 - 1, 0), cx2 = std::min(x2, W - 1);
    // One item of the job is a whole block, not a row, so its size is given as the pixels of a
    // full block.
    TRSRowJob job(0, blocks, rw * kBlock);
    job.Updates(&Bitmap);
    // Turns finished blocks back into rows for the caller. The last block may be shorter, hence
    // the cap: a rectangle of 100 rows reports at most 64 after one block and 100 after two.
    if (Progress)
        job.Progress([&](int32_t Done) { return Progress(std::min(Done * kBlock, y2 - y1)); });
    job.Run([&](TRSRowBand& Band) {
        // These buffers belong to one band, so bands share nothing but the bitmap and the
        // read-only tables and edge copies.
        std::vector<uint16_t> vs(static_cast<size_t>(cx2 - cx1 + 1) * 3);
        std::vector<uint8_t> res[2] = {std::vector<uint8_t>(static_cast<size_t>(rw) * 3),
                                       std::vector<uint8_t>(static_cast<size_t>(rw) * 3)};
        for (int32_t k = Band.First; k < Band.First + Band.Count; ++k) {
            const int32_t ya = y1 + k * kBlock, yb = std::min(ya + kBlock, y2);
            const uint8_t* aboveCopy = edges.data() + (static_cast<size_t>(k) * 2) * rowBytes;
            const uint8_t* belowCopy = edges.data() + (static_cast<size_t>(k) * 2 + 1) * rowBytes;
            for (int32_t y = ya; y < yb; ++y) {
                // The row above was written back already (it is in res of the last row) except
                // the block's first; rows above come from the copy or from res.
                const uint8_t* cur = static_cast<const uint8_t*>(Bitmap.GetScanLine(y));
                const uint8_t* ra = y == ya ? aboveCopy : nullptr;
                const uint8_t* rc =
                    y == yb - 1 ? belowCopy : static_cast<const uint8_t*>(Bitmap.GetScanLine(y + 1));
                // The two buffers swap roles on each row: now receives the result of row y, while
                // prev still holds that of row y - 1. Writing prev back any earlier would spoil
                // the source that this row reads as its upper neighbour.
                std::vector<uint8_t>& prev = res[(y - ya + 1) & 1];
                std::vector<uint8_t>& now = res[(y - ya) & 1];
                if (ra == nullptr) {
                    // The row above is still unchanged in the bitmap: its result waits in prev.
                    ra = static_cast<const uint8_t*>(Bitmap.GetScanLine(y - 1));
                }
                {
                    // Adds the three rows column by column once, so each pixel later needs three
                    // sums instead of nine reads. Entry 0 of vs belongs to column cx1. A sum is at
                    // most 3 * 255 = 765, which fits 16 bits.
                    const size_t o = static_cast<size_t>(cx1) * 3, m = vs.size();
                    for (size_t i = 0; i < m; ++i)
                        vs[i] = static_cast<uint16_t>(ra[o + i] + cur[o + i] + rc[o + i]);
                }
                uint8_t* o = now.data();
                for (int32_t x = x1; x < x2; ++x, o += 3) {
                    const uint8_t* p = cur + static_cast<ptrdiff_t>(x) * 3;
                    // Grey weights that add up to more than 100 could give a level above 255,
                    // which would index past the tables.
                    const int g = std::min(grey(p[2], p[1], p[0]), 255);
                    const int lo = low[g], hi = high[g];
                    // This grey level did not fill an output level, so it has a single target and
                    // the neighbours need not be looked at. Each channel goes through the table by
                    // its own value.
                    if (lo == hi) {
                        o[0] = low[p[0]];
                        o[1] = low[p[1]];
                        o[2] = low[p[2]];
                        continue;
                    }
                    // The left and right neighbours are held inside the bitmap, so at its border
                    // the edge column is counted twice. The rectangle's own sides are no border:
                    // pixels just outside it are read.
                    const uint16_t* l = vs.data() + static_cast<size_t>(std::max(x - 1, 0) - cx1) * 3;
                    const uint16_t* c = vs.data() + static_cast<size_t>(x - cx1) * 3;
                    const uint16_t* r = vs.data() + static_cast<size_t>(std::min(x + 1, W - 1) - cx1) * 3;
                    const int ab = (l[0] + c[0] + r[0]) / 9, ag = (l[1] + c[1] + r[1]) / 9,
                              ar = (l[2] + c[2] + r[2]) / 9;
                    const int ga = grey(ar, ag, ab);
                    // The grey level spans several output levels, and the average of the 3 x 3
                    // neighbourhood decides among them: brighter surroundings take the upper
                    // table, darker ones the lower table, and anything within the span takes the
                    // average colour itself.
                    if (ga > hi) {
                        o[0] = high[p[0]];
                        o[1] = high[p[1]];
                        o[2] = high[p[2]];
                    } else if (ga < lo) {
                        o[0] = low[p[0]];
                        o[1] = low[p[1]];
                        o[2] = low[p[2]];
                    } else {
                        o[0] = static_cast<uint8_t>(ab);
                        o[1] = static_cast<uint8_t>(ag);
                        o[2] = static_cast<uint8_t>(ar);
                    }
                }
                // Row y - 1 is no longer read: its result goes in.
                if (y > ya)
                    std::memcpy(static_cast<uint8_t*>(Bitmap.GetScanLine(y - 1)) +
                                    static_cast<ptrdiff_t>(x1) * 3,
                                prev.data(), prev.size());
            }
            // The loop writes each row back only while handling the next one, so the block's last
            // row is still waiting in its buffer.
            std::memcpy(static_cast<uint8_t*>(Bitmap.GetScanLine(yb - 1)) + static_cast<ptrdiff_t>(x1) * 3,
                        res[(yb - 1 - ya) & 1].data(), static_cast<size_t>(rw) * 3);
            // Asked once per block, after its last row is written, so a stopped run leaves whole
            // blocks either finished or unchanged.
            if (!Band.Done())
                return;
        }
    });
    return !job.Stopped();
}

bool CastColorRangeBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRGB BeginColor,
                          TRGB EndColor, TRGB CastColor, const TRSRowProgress& Progress) {
    return TRSPixelWalk(Bitmap, {rs24RGB}, x1, y1, x2, y2).Progress(Progress).Pixels([&](uint8_t* p) {
        // Both ends of each range belong to it, and all three channels must match. A BeginColor
        // channel above its EndColor counterpart matches nothing.
        if (p[2] >= BeginColor.r && p[2] <= EndColor.r && p[1] >= BeginColor.g && p[1] <= EndColor.g &&
            p[0] >= BeginColor.b && p[0] <= EndColor.b)
            WriteBGR(p, CastColor);
    });
}

// Counts the pixels inside the three inclusive ranges and recolours the matched ones, the others,
// both or neither. Returns -1 if the walk was stopped; pixels may have been recoloured by then.
// The hue range does not wrap, so HueBegin 350 with HueEnd 10 matches nothing.
int64_t MatchHSVRangeBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            int32_t HueBegin, int32_t HueEnd, int32_t SatBegin, int32_t SatEnd,
                            int32_t ValBegin, int32_t ValEnd, bool ColorizeMatched, TRGB MatchColor,
                            bool ColorizeNonMatched, TRGB NonMatchColor, const TRSRowProgress& Progress) {
    std::atomic<int64_t> count{0};
    const bool done =
        TRSPixelWalk(Bitmap, {rs24RGB}, x1, y1, x2, y2).Progress(Progress).Rows([&](const TRSPixelRun& r) {
            // Counted locally and added once per run, so threads do not compete for the atomic on
            // every pixel. Relaxed order is enough because the total is read only after the walk
            // has returned.
            int64_t c = 0;
            uint8_t* p = r.Data;
            for (int32_t i = 0; i < r.Count; ++i, p += r.Step) {
                int32_t H, S, V;
                RGBToHSV(H, S, V, ReadBGR(p));
                if (H >= HueBegin && H <= HueEnd && S >= SatBegin && S <= SatEnd && V >= ValBegin &&
                    V <= ValEnd) {
                    ++c;
                    if (ColorizeMatched)
                        WriteBGR(p, MatchColor);
                } else if (ColorizeNonMatched) {
                    WriteBGR(p, NonMatchColor);
                }
            }
            count.fetch_add(c, std::memory_order_relaxed);
        });
    return done ? count.load() : -1;
}

bool SepiaBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Depth,
                 const TRSRowProgress& Progress) {
    // Only the low byte of Depth is used, so 256 acts as 0.
    const int d = static_cast<uint8_t>(Depth);
    return TRSPixelWalk(Bitmap, {rs24RGB}, x1, y1, x2, y2).Progress(Progress).Pixels([&](uint8_t* p) {
        const int g = (p[0] + p[1] + p[2]) / 3;
        const auto gr = static_cast<uint8_t>(g + d);
        const auto rd = static_cast<uint8_t>(g + 2 * d);
        p[0] = static_cast<uint8_t>(g);
        // The byte cast wraps on overflow, and a wrapped sum is smaller than what was added, which
        // is how it is noticed. With g = 250 and d = 20 the sum 270 becomes 14, less than 20, and
        // so 255. For red, a d of 128 or more makes 2 * d larger than any byte, so red is 255
        // everywhere, as the true sum would require.
        p[1] = gr < d ? 255 : gr;
        p[2] = rd < 2 * d ? 255 : rd;
    });
}

// Gives fully transparent pixels a fixed colour and leaves the alpha values alone. Only alpha 0
// counts; a pixel with alpha 1 keeps its colour.
void PaintTransparentPixels(TRSBitmap& Bitmap, TRGB Color) {
    static const TRSPixelFormatSet formats{rs24RGB};
    TRSPixelWalk walk(Bitmap, formats);
    TRSBitmap* a = walk.Takes() ? Bitmap.AlphaChannel() : nullptr;
    if (a == nullptr)
        return;
    walk.Reads(a).Rows([&](const TRSPixelRun& R) {
        // A run may start inside a row, so the alpha pointer is moved by R.X to keep index i on
        // the same pixel in both bitmaps.
        const auto* ar = static_cast<const uint8_t*>(a->GetScanLine(R.Row)) + R.X;
        for (int32_t i = 0; i < R.Count; ++i)
            if (ar[i] == 0)
                WriteBGR(R.Pixel(i), Color);
    });
}

// Turns each byte v into 255 - v, so a second call restores the buffer. A Count of zero or less
// does nothing.
void InvertBytes(uint8_t* Buffer, int64_t Count) {
    for (int64_t i = 0; i < Count; ++i)
        Buffer[i] = static_cast<uint8_t>(~Buffer[i]);
}

// ---------------------------------------------------------------------------
// Channel images

namespace {

// Dst becomes an rs24RGB image of Src's size whose pixels all hold Value(source pixel).
template <class ValueFn> bool ChannelImage(TRSBitmap& Src, TRSBitmap& Dst, ValueFn&& Value) {
    // An empty or unsuitable source fails before Dst is touched, so Dst keeps its former content
    // in that case.
    if (Src.IsEmpty() || !InFormats(Src, ChannelImageFormats()))
        return false;
    if (!Dst.Allocate(Src.Width(), Src.Height(), Src.PixelFormat()))
        return false;
    const int32_t w = Src.Width();
    TRSRowJob job(0, Src.Height(), w);
    job.Reads(&Src).Writes(&Dst);
    // Value runs for several rows at once if the job uses threads, so the functions passed in must
    // only read what they capture. Both pointers advance by three bytes, which relies on the
    // format test above.
    job.ForEachRow([&](int32_t y) {
        const auto* s = static_cast<const uint8_t*>(Src.GetScanLine(y));
        auto* d = static_cast<uint8_t*>(Dst.GetScanLine(y));
        for (int32_t x = 0; x < w; ++x, s += 3, d += 3)
            d[0] = d[1] = d[2] = Value(s);
    });
    return true;
}

} // namespace

bool RGBChannelBitmap(TRSBitmap& Src, TRSBitmap& Dst, int32_t Pos) {
    // Pos is the byte position in the pixel: 0 is blue, 1 green and 2 red. Anything else falls
    // back to red.
    const int32_t k = Pos >= 0 && Pos <= 2 ? Pos : 2;
    return ChannelImage(Src, Dst, [k](const uint8_t* s) { return s[k]; });
}

// Shows one HSV component as grey: Ch 1 is saturation, 2 is value and everything else is hue. Each
// is stretched from its own range to 0..255 and truncated, so hue 180 gives 180 / 359 * 255 = 127
// and a saturation of 50 gives 128.
bool HSVChannelBitmap(TRSBitmap& Src, TRSBitmap& Dst, int32_t Ch) {
    return ChannelImage(Src, Dst, [Ch](const uint8_t* s) {
        int32_t H, S, V;
        RGBToHSV(H, S, V, ReadBGR(s));
        if (Ch == 1)
            return static_cast<uint8_t>(Trunc(S / 99.0 * 255.0));
        if (Ch == 2)
            return static_cast<uint8_t>(Trunc(V / 99.0 * 255.0));
        return static_cast<uint8_t>(Trunc(H / 359.0 * 255.0));
    });
}

bool CMYKChannelBitmap(TRSBitmap& Src, TRSBitmap& Dst, int32_t Ch) {
    // Ch numbers the bytes of the packed CMYK value from the low end; any number outside 0..2
    // selects the top byte. The cast after the shift drops the bytes above the wanted one.
    const int32_t shift = (Ch >= 0 && Ch <= 2 ? Ch : 3) * 8;
    return ChannelImage(Src, Dst, [shift](const uint8_t* s) {
        const int32_t rgb = (int32_t(s[2]) << 16) | (int32_t(s[1]) << 8) | s[0];
        return static_cast<uint8_t>(RGBToCMYK(rgb) >> shift);
    });
}

const TRSPixelFormatSet& ChannelImageFormats() {
    return OpFormats(TRSProcOperation::ChannelImages);
}

// Throws if a bitmap has an unsuitable format, and with a different message if the sizes differ.
// MergeRGBChannels relies on both tests, since it walks all three bitmaps with one width and one
// height.
void CheckRGBChannels(TRSBitmap& R, TRSBitmap& G, TRSBitmap& B) {
    if (!InFormats(R, ChannelImageFormats()) || !InFormats(G, ChannelImageFormats()) ||
        !InFormats(B, ChannelImageFormats()))
        throw ERSException(SBitmapsNot24Bit());
    if (R.Width() != G.Width() || R.Width() != B.Width() || R.Height() != G.Height() ||
        R.Height() != B.Height())
        throw ERSException(SBitmapsNotSameSize());
}

void MergeRGBChannels(TRSBitmap& Dst, TRSBitmap& R, TRSBitmap& G, TRSBitmap& B) {
    CheckRGBChannels(R, G, B);
    // Dst is allocated before the sources are read, so it must not be one of them.
    if (&Dst == &R || &Dst == &G || &Dst == &B)
        throw ERSException(SBitmapsNotSameSize());
    if (!Dst.Allocate(R.Width(), R.Height(), R.PixelFormat()))
        return;
    const int32_t w = R.Width();
    TRSRowJob job(0, R.Height(), w);
    job.Reads(&R).Reads(&G).Reads(&B).Writes(&Dst);
    job.ForEachRow([&](int32_t y) {
        const auto* r = static_cast<const uint8_t*>(R.GetScanLine(y));
        const auto* g = static_cast<const uint8_t*>(G.GetScanLine(y));
        const auto* b = static_cast<const uint8_t*>(B.GetScanLine(y));
        auto* d = static_cast<uint8_t*>(Dst.GetScanLine(y));
        for (int32_t x = 0; x < w; ++x, r += 3, g += 3, b += 3, d += 3) {
            // Averaging the three bytes lets any colour image serve as a channel. For a grey image
            // such as RGBChannelBitmap makes, (v + v + v) / 3 is v again, so splitting and merging
            // returns the original colours.
            d[2] = static_cast<uint8_t>((r[0] + r[1] + r[2]) / 3);
            d[1] = static_cast<uint8_t>((g[0] + g[1] + g[2]) / 3);
            d[0] = static_cast<uint8_t>((b[0] + b[1] + b[2]) / 3);
        }
    });
}

// ---------------------------------------------------------------------------
// Measurements

namespace {

inline bool Counts(TRSMask* Mask, bool useMask, int32_t x, int32_t y) {
    // The test of useMask comes first so that Mask is never followed when it is null; callers set
    // useMask only for a mask that is present and not empty.
    return !useMask || Mask->IsPointInside(x + Mask->X1(), y + Mask->Y1());
}

} // namespace

TRGB AverageRGBExact(TRSBitmap& Bitmap, TRSMask* Mask, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    TRGB res{};
    const bool useMask = Mask != nullptr && !Mask->IsEmpty();
    // The sums are plain variables shared by all runs, so this depends on Scan() delivering the
    // runs one at a time, unlike the atomic count in MatchHSVRangeBitmap.
    int64_t s[3] = {0, 0, 0}, n = 0;
    TRSPixelWalk(Bitmap, {rs24RGB}, x1, y1, x2, y2).Scan().Rows([&](const TRSPixelRun& r) {
        for (int32_t i = 0; i < r.Count; ++i) {
            if (!Counts(Mask, useMask, r.X + i, r.Row))
                continue;
            const uint8_t* p = r.Pixel(i);
            s[0] += p[0];
            s[1] += p[1];
            s[2] += p[2];
            ++n;
        }
    });
    // With no pixel counted the result stays at the zeroes it was initialised with. Otherwise each
    // mean is cut to a whole level, not rounded.
    if (n > 0) {
        res.b = static_cast<uint8_t>(s[0] / n);
        res.g = static_cast<uint8_t>(s[1] / n);
        res.r = static_cast<uint8_t>(s[2] / n);
    }
    return res;
}

// Averages a grid of sample points instead of every pixel. The early returns below leave HueSpread
// as the caller passed it.
TRGB AverageRGBSampled(TRSBitmap& Bitmap, TRSMask* Mask, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       bool Circular, int32_t SampleCount, int32_t& HueSpread) {
    TRGB res{};
    if (Bitmap.IsEmpty())
        return res;
    // Centre and radius come from the rectangle before it is clipped, so a circle that hangs over
    // the border keeps its shape and is merely cut off. The radius is half the width; the height
    // does not enter.
    const double cx = (x1 + x2 - 1) / 2.0, cy = (y1 + y2 - 1) / 2.0, r = (x2 - x1) / 2.0;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, Bitmap.Width());
    if (x2 - x1 < 1)
        return res;
    y1 = std::max(y1, 0);
    y2 = std::min(y2, Bitmap.Height());
    if (y2 - y1 < 1)
        return res;
    // SampleCount is the wanted total, so its root is the number of points per side, at least 5. A
    // count of 100 gives a grid of 10 by 10, and a negative one is treated as 0.
    const int32_t n =
        std::max<int32_t>(5, static_cast<int32_t>(std::sqrt(std::max(0.0, double(SampleCount)))));
    const int32_t nx = std::min(n, x2 - x1), ny = std::min(n, y2 - y1);
    // The spacing below divides by nx - 1 and ny - 1, so a rectangle only one pixel wide or high
    // returns its first pixel instead.
    if (nx < 2 || ny < 2)
        return Bitmap.GetPixels(x1, y1);
    const bool useMask = Mask != nullptr;
    const bool maskEmpty = useMask && Mask->IsEmpty();
    const int32_t dx = (x2 - x1) / (nx - 1), dy = (y2 - y1) / (ny - 1);
    int64_t s[3] = {0, 0, 0}, count = 0;
    int32_t hmin = 359, hmax = 0;
    for (int32_t k = 0; k < ny; ++k) {
        const int32_t y = y1 + k * dy;
        for (int32_t j = 0; j < nx; ++j) {
            const int32_t x = x1 + j * dx;
            bool use;
            // A mask takes precedence over Circular, and an empty mask lets every point through.
            if (useMask)
                use = maskEmpty || Mask->IsPointInside(x + Mask->X1(), y + Mask->Y1());
            else if (Circular && r > 0)
                use = ((x - cx) / r) * ((x - cx) / r) + ((y - cy) / r) * ((y - cy) / r) <= 1.0;
            else
                use = true;
            if (!use)
                continue;
            // The last grid point can land on x2 or y2 itself: a width of 100 with 5 points has a
            // spacing of 25 and ends at offset 100. The limits keep such a point inside the
            // bitmap.
            const TRGB c =
                Bitmap.GetPixels(std::min(x, Bitmap.Width() - 1), std::min(y, Bitmap.Height() - 1));
            s[0] += c.r;
            s[1] += c.g;
            s[2] += c.b;
            int32_t H, S, V;
            RGBToHSV(H, S, V, c);
            hmin = std::min(hmin, H);
            hmax = std::max(hmax, H);
            ++count;
        }
    }
    if (count > 0) {
        res.r = static_cast<uint8_t>(s[0] / count);
        res.g = static_cast<uint8_t>(s[1] / count);
        res.b = static_cast<uint8_t>(s[2] / count);
        // A plain difference that ignores that hue is a circle: 5 and 355 give a spread of 350.
        HueSpread = hmax - hmin;
    } else {
        // A small or thin mask can slip between the grid points, so when none is accepted every
        // pixel of the clipped rectangle is examined.
        res = AverageRGBExact(Bitmap, Mask, x1, y1, x2, y2);
        HueSpread = 0;
    }
    return res;
}

// Measures how far the pixels of the rectangle lie from the mean of the whole bitmap, not from
// their own mean. If half the bitmap is 0 and half is 200, the mean is 100, and a rectangle inside
// the dark half gives 100 rather than 0. The results follow the byte order: blue, green, red.
std::array<double, 3> ChannelStdDev(TRSBitmap& Bitmap, TRSMask* Mask, int32_t x1, int32_t y1, int32_t x2,
                                    int32_t y2) {
    std::array<double, 3> res{0, 0, 0};
    if (Bitmap.IsEmpty() || !InFormats(Bitmap, OpFormats(TRSProcOperation::CalcStdDev)))
        return res;
    // Means over the whole image.
    const int32_t W = Bitmap.Width(), H = Bitmap.Height();
    double mean[3] = {0, 0, 0};
    {
        int64_t s[3] = {0, 0, 0};
        for (int32_t y = 0; y < H; ++y) {
            const auto* p = static_cast<const uint8_t*>(Bitmap.GetScanLine(y));
            for (int32_t x = 0; x < W; ++x, p += 3) {
                s[0] += p[0];
                s[1] += p[1];
                s[2] += p[2];
            }
        }
        for (int k = 0; k < 3; ++k)
            mean[k] = double(s[k]) / (double(W) * H);
    }
    if (!ClipHalfOpenRect(Bitmap, x1, y1, x2, y2))
        return res;
    const bool useMask = Mask != nullptr && !Mask->IsEmpty();
    double sq[3] = {0, 0, 0};
    int64_t n = 0;
    for (int32_t y = y1; y < y2; ++y) {
        const auto* row = static_cast<const uint8_t*>(Bitmap.GetScanLine(y));
        for (int32_t x = x1; x < x2; ++x) {
            if (!Counts(Mask, useMask, x, y))
                continue;
            const uint8_t* p = row + static_cast<ptrdiff_t>(x) * 3;
            for (int k = 0; k < 3; ++k)
                sq[k] += (p[k] - mean[k]) * (p[k] - mean[k]);
            ++n;
        }
    }
    // Divides by n, not n - 1. If the mask leaves no pixel, the deviations remain 0.
    if (n > 0)
        for (int k = 0; k < 3; ++k)
            res[k] = std::sqrt(sq[k] / double(n));
    return res;
}

double MeanStdDev(TRSBitmap& Bitmap, TRSMask* Mask, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const auto s = ChannelStdDev(Bitmap, Mask, x1, y1, x2, y2);
    return (s[0] + s[1] + s[2]) / 3.0;
}

// Averages each row first and then the rows, cutting to whole numbers both times, so the result
// can lie slightly below the true mean. An rs16g bitmap is averaged on its own scale up to 65535,
// an rs48RGB one is brought to 0..255. If anything throws, all three values are set to 128 and the
// result is false.
bool AverageRGB(TRSBitmap& Bitmap, int32_t& R, int32_t& G, int32_t& B) {
    R = G = B = 0;
    // Leaving early also keeps the divisions by the width and height below from dividing by zero.
    if (Bitmap.IsEmpty())
        return true;
    try {
        const TRSPixelFormat f = Bitmap.PixelFormat();
        const int32_t w = Bitmap.Width(), h = Bitmap.Height();
        const TRSRowContext ctx = TRSRowContext::Of(Bitmap);
        const TRSPixelRows& pr = PixelRows(f);
        int64_t tot[3] = {0, 0, 0};
        std::mutex lock;
        TRSRowJob job(0, h, w);
        job.Reads(&Bitmap);
        job.Run([&](TRSRowBand& band) {
            // Kept outside the row loop so that its memory is reused for every row of the band.
            std::vector<TRGB> pivot;
            int64_t part[3] = {0, 0, 0};
            for (int32_t y = band.First; y < band.First + band.Count; ++y) {
                const auto* row = static_cast<const uint8_t*>(Bitmap.GetScanLine(y));
                int64_t s[3] = {0, 0, 0}; // 64-bit: wide 16-bit rows overflow 32 bits
                if (f == rs16g) {
                    const auto* q = reinterpret_cast<const uint16_t*>(row);
                    for (int32_t x = 0; x < w; ++x)
                        s[0] += q[x];
                    s[1] = s[2] = s[0];
                } else if (f == rs48RGB) {
                    const auto* q = reinterpret_cast<const uint16_t*>(row);
                    const TRSPixelLayout& L = PixelLayout(f);
                    for (int32_t x = 0; x < w; ++x, q += 3) {
                        // Widened before multiplying: 65535 * 255 fits 32 bits only without a
                        // sign, and the row sum needs the room anyway.
                        s[0] += int64_t(q[L.Red]) * 255 / 65535;
                        s[1] += int64_t(q[L.Green]) * 255 / 65535;
                        s[2] += int64_t(q[L.Blue]) * 255 / 65535;
                    }
                } else if (pr.ToPivot != nullptr) {
                    pivot.resize(static_cast<size_t>(w));
                    pr.ToPivot(row, reinterpret_cast<uint8_t*>(pivot.data()), w, y, ctx);
                    for (const TRGB& c : pivot) {
                        s[0] += c.r;
                        s[1] += c.g;
                        s[2] += c.b;
                    }
                }
                for (int k = 0; k < 3; ++k)
                    part[k] += s[k] / w;
                if (!band.Done())
                    break;
            }
            // Each band adds up in its own part and takes the lock once at its end, so the rows
            // themselves are counted without waiting.
            std::lock_guard g(lock);
            for (int k = 0; k < 3; ++k)
                tot[k] += part[k];
        });
        R = static_cast<int32_t>(tot[0] / h);
        G = static_cast<int32_t>(tot[1] / h);
        B = static_cast<int32_t>(tot[2] / h);
        return true;
    } catch (...) {
        R = G = B = 128;
        return false;
    }
}

// Counts the wanted components of the rectangle into Hist, whose length depends on format and
// Content. Note that y2 comes before x2. A bitmap without width leaves Hist untouched; an empty
// rectangle or a format that is not counted yields a histogram of the proper length filled with
// zeroes.
void CalcHistogram(TRSBitmap& Bitmap, int32_t x1, int32_t y1, TRSHistogram& Hist, TRSHistogramContent Content,
                   TRSMask* Mask, int32_t y2, int32_t x2) {
    if (Bitmap.Width() <= 0)
        return;
    ClipHalfOpenRect(Bitmap, x1, y1, x2, y2);
    const TRSPixelFormat f = Bitmap.PixelFormat();
    const bool hueOnly =
        Content.Contains(TRSHistogramItem::rshcHue) && !Content.Contains(TRSHistogramItem::rshcRed) &&
        !Content.Contains(TRSHistogramItem::rshcGreen) && !Content.Contains(TRSHistogramItem::rshcBlue) &&
        !Content.Contains(TRSHistogramItem::rshcGray);
    // Hue asked for alone gets one entry per degree. Asked for together with other components it
    // shares their table, so its degrees are scaled to that length, as done further down.
    const size_t len = hueOnly ? 360 : f == rs16g ? 65536 : 256;
    Hist.assign(len, THistogramItem{});
    if (x1 >= x2 || y1 >= y2)
        return;
    const bool cr = Content.Contains(TRSHistogramItem::rshcRed),
               cg = Content.Contains(TRSHistogramItem::rshcGreen),
               cb = Content.Contains(TRSHistogramItem::rshcBlue),
               cy = Content.Contains(TRSHistogramItem::rshcGray),
               ch = Content.Contains(TRSHistogramItem::rshcHue);
    const bool useMask = Mask != nullptr && !Mask->IsEmpty();
    const bool grey = f == rs8g || f == rs16g;
    const bool colour = f == rs24RGB || f == rs32RGB;
    if (!grey && !colour)
        return;
    const int32_t step = f == rs32RGB ? 4 : 3;
    const TRSGreyWeights w = TRSGreyWeights::FromSettings();
    std::mutex lock;
    TRSRowJob job(y1, y2 - y1, x2 - x1);
    job.Reads(&Bitmap);
    // The mask's reads are not thread-safe for every storage: one band then.
    job.Serial(useMask);
    // The grey counts alone of a colour image without a mask (what the equalisations ask
    // for): counted into four partial tables in turn, so that runs of one level do not each
    // wait for the previous increment of the same counter.
    const bool greyOnly = colour && cy && !cr && !cg && !cb && !ch && !useMask;
    job.Run([&](TRSRowBand& band) {
        // Every band fills a histogram of its own, which is added to Hist under the lock at the
        // end; counting straight into Hist would lose increments between threads.
        TRSHistogram local(len);
        if (greyOnly) {
            std::vector<uint32_t> part(4 * 256, 0);
            // Out-of-range levels (weights adding up to more than 100, or negative) count
            // as the last level.
            const auto level = [&w](const uint8_t* p) -> size_t {
                const int32_t v = (p[2] * w.r + p[1] * w.g + p[0] * w.b) / 100;
                return v < 0 || v > 255 ? 255 : static_cast<size_t>(v);
            };
            for (int32_t y = band.First; y < band.First + band.Count; ++y) {
                const uint8_t* p =
                    static_cast<const uint8_t*>(Bitmap.GetScanLine(y)) + static_cast<ptrdiff_t>(x1) * step;
                int32_t x = x1;
                for (; x + 4 <= x2; x += 4, p += 4 * step) {
                    ++part[level(p)];
                    ++part[256 + level(p + step)];
                    ++part[512 + level(p + 2 * step)];
                    ++part[768 + level(p + 3 * step)];
                }
                // The up to three pixels left over at the end of a row go into the first partial
                // table; it makes no difference, since all four are added up below.
                for (; x < x2; ++x, p += step)
                    ++part[level(p)];
                if (!band.Done())
                    break;
            }
            for (size_t i = 0; i < 256; ++i)
                local[i].Gray = part[i] + part[256 + i] + part[512 + i] + part[768 + i];
        }
        for (int32_t y = band.First; !greyOnly && y < band.First + band.Count; ++y) {
            const auto* row = static_cast<const uint8_t*>(Bitmap.GetScanLine(y));
            for (int32_t x = x1; x < x2; ++x) {
                if (useMask && !Mask->IsPointInside(x, y))
                    continue;
                if (grey) {
                    const size_t v = f == rs16g ? reinterpret_cast<const uint16_t*>(row)[x] : row[x];
                    // Hue alone makes a table of 360 entries, so a 16-bit grey level can lie
                    // beyond it. In the other cases the table covers every level of the format.
                    if (v >= len)
                        continue;
                    THistogramItem& e = local[v];
                    // The flags are bool and add 0 or 1, so components that were not asked for
                    // stay 0 without a branch for each.
                    e.R += cr;
                    e.G += cg;
                    e.B += cb;
                    e.Gray += cy;
                    continue;
                }
                const uint8_t* p = row + static_cast<ptrdiff_t>(x) * step;
                if (!hueOnly) {
                    local[p[2]].R += cr;
                    local[p[1]].G += cg;
                    local[p[0]].B += cb;
                    // A negative level turns into a huge size_t and is then cut to the last entry,
                    // which matches the level function of the fast path above.
                    if (cy)
                        ++local[std::min<size_t>((p[2] * w.r + p[1] * w.g + p[0] * w.b) / 100, len - 1)].Gray;
                }
                if (ch) {
                    int32_t H, S, V;
                    RGBToHSV(H, S, V, ReadBGR(p));
                    // With the shared table of 256 entries, hue 180 goes to 180 / 360 * 256 = 128.
                    // With 360 entries the index is meant in degrees.
                    ++local[std::min<size_t>(static_cast<size_t>(Trunc(H / 360.0 * len)), len - 1)].Hue;
                }
            }
            if (!band.Done())
                break;
        }
        std::lock_guard g(lock);
        for (size_t i = 0; i < len; ++i) {
            Hist[i].R += local[i].R;
            Hist[i].G += local[i].G;
            Hist[i].B += local[i].B;
            Hist[i].Gray += local[i].Gray;
            Hist[i].Hue += local[i].Hue;
        }
    });
}

// Counts the pixels whose alpha is at most MaxAlpha, so 0 finds only the fully transparent ones
// and 255 counts all. A bitmap without an alpha channel has no transparent pixels and gives 0.
int64_t CountTransparentPixels(TRSBitmap& Bitmap, uint8_t MaxAlpha) {
    if (Bitmap.IsEmpty() || !Bitmap.HasAlphaChannel())
        return 0;
    TRSBitmap* a = Bitmap.AlphaChannelOpt();
    if (a == nullptr)
        return 0;
    int64_t n = 0;
    for (int32_t y = 0; y < a->Height(); ++y) {
        const auto* p = static_cast<const uint8_t*>(a->GetScanLine(y));
        for (int32_t x = 0; x < a->Width(); ++x)
            n += p[x] <= MaxAlpha;
    }
    return n;
}

namespace {

// The bits of Width pixels of rows a and b agree (the padding after them is not compared).
bool RowsEqual(const uint8_t* a, const uint8_t* b, int64_t bits) {
    const int64_t whole = bits / 8;
    if (std::memcmp(a, b, static_cast<size_t>(whole)) != 0)
        return false;
    const int rest = static_cast<int>(bits % 8);
    if (rest == 0)
        return true;
    // Leftover pixels occupy the high bits of the last byte. For 13 bits, one whole byte is
    // compared and rest is 5, so the mask is 0xF8 and the low three bits are ignored.
    const auto m = static_cast<uint8_t>(0xFF << (8 - rest));
    return (a[whole] & m) == (b[whole] & m);
}

} // namespace

bool BitmapsEqual(TRSBitmap& A, TRSBitmap& B) {
    // Only the bit count is compared, not the pixel format, so two formats of equal depth are
    // judged by their raw bytes.
    if (A.Width() != B.Width() || A.Height() != B.Height() || A.HasAlphaChannel() != B.HasAlphaChannel() ||
        A.BitCount() != B.BitCount())
        return false;
    const int64_t bits = int64_t(A.Width()) * A.BitCount();
    for (int32_t y = 0; y < A.Height(); ++y)
        if (!RowsEqual(static_cast<const uint8_t*>(A.GetScanLine(y)),
                       static_cast<const uint8_t*>(B.GetScanLine(y)), bits))
            return false;
    if (A.HasAlphaChannel()) {
        TRSBitmap* a = A.AlphaChannelOpt();
        TRSBitmap* b = B.AlphaChannelOpt();
        // Reached when at least one side reports an alpha channel but returns none: equal only if
        // both are missing. The loop below takes its size from a and relies on b having the same.
        if (a == nullptr || b == nullptr)
            return a == b;
        for (int32_t y = 0; y < a->Height(); ++y)
            if (std::memcmp(a->GetScanLine(y), b->GetScanLine(y), static_cast<size_t>(a->Width())) != 0)
                return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Skew

double HoughSkewAngle(TRSBitmap& Bitmap, const TRSRowProgress& Progress, int32_t AngleRange,
                      double Precision) {
    // Every black pixel votes, for each angle tried, for the line through it at that angle; the
    // line with the most votes gives the skew in degrees. A result of 0 also stands for an
    // unsuitable bitmap, parameters out of range or a run stopped through Progress.
    static const TRSPixelFormatSet bilevel = PixelFormatsOf(TRSPixelKind::rspkBilevel);
    if (Bitmap.IsEmpty() || !InFormats(Bitmap, bilevel))
        return 0;
    // Precision is cut to one decimal and must lie in 0.1..1.0. The test below is written in the
    // negative so that a value that is not a number is refused too.
    const double p = std::trunc(Precision * 10.0) / 10.0;
    if (!(p >= 0.1 - 1e-9 && p <= 1.0 + 1e-9) || AngleRange < 0 || AngleRange > 180)
        return 0;
    // Whole steps per degree, so not every precision is met exactly: 0.3 gives 3 steps.
    const int32_t steps = static_cast<int32_t>(Round(1.0 / p));
    const int32_t W = Bitmap.Width(), H = Bitmap.Height();
    // Half the diagonal is the farthest a pixel can lie from the centre, so distances run from -d
    // to d and are stored shifted by d in cols columns.
    const int32_t d = static_cast<int32_t>(std::sqrt(double(W) * W + double(H) * H) / 2.0);
    const int32_t cols = 2 * d + 1;
    // AngleRange is the full width around the horizontal, half to each side. With 10 steps and a
    // range of 30, n is 150, first is 750 and count is 300, which covers -15.0 to 14.9 degrees. At
    // the limits, 10 steps and a range of 180, the rows reach exactly the 1800 table entries.
    const int32_t n = (AngleRange * steps) / 2;
    const int32_t first = (steps * 180) / 2 - n, count = 2 * n;
    if (count <= 0)
        return 0;
    // Fixed-point sine and cosine with 17 fractional bits, the angle built by addition.
    std::vector<int64_t> sn(1800), cs(1800);
    {
        const double inc = (1.0 / steps) * 0.0174532925194444;
        double a = 0;
        for (int i = 0; i < 1800; ++i, a += inc) {
            sn[i] = Trunc(std::sin(a) * 131072.0);
            cs[i] = Trunc(std::cos(a) * 131072.0);
        }
    }
    auto roundAway = [](int64_t num) { // num / 131072 rounded, halves away from zero
        return num >= 0 ? (num + 65536) >> 17 : -((-num + 65536) >> 17);
    };
    // Only the rows that take part are kept.
    std::vector<int32_t> acc(static_cast<size_t>(count) * cols, 0);
    const int32_t xc = W / 2, yc = H / 2;
    for (int32_t y = 0; y < H; ++y) {
        const auto* row = static_cast<const uint8_t*>(Bitmap.GetScanLine(y));
        const int64_t yy = y - yc;
        for (int32_t xb = 0; xb * 8 < W; ++xb) {
            // A set bit is white, so a byte of eight white pixels can be skipped at once; on a
            // mostly white page this saves most of the work.
            if (row[xb] == 0xFF)
                continue;
            for (int32_t bit = 0; bit < 8; ++bit) {
                const int32_t x = xb * 8 + bit;
                // The last byte of a row may hold padding bits beyond the width, which must not
                // vote.
                if (x >= W || (row[xb] & (0x80 >> bit)) != 0)
                    continue;
                const int64_t xx = x - xc;
                for (int32_t r = 0; r < count; ++r) {
                    const int32_t t = first + r;
                    // The distance of the pixel from the centre, measured along the normal of the
                    // line at angle t. Fixed-point integers keep this innermost step, run for
                    // every black pixel and every angle, free of floating-point work.
                    const int64_t c = roundAway(sn[t] * yy) + d + roundAway(cs[t] * xx);
                    if (c >= 0 && c < cols) // rounding can reach one past the edge
                        ++acc[static_cast<size_t>(r) * cols + c];
                }
            }
        }
        if (Progress && !Progress(static_cast<int32_t>(int64_t(y) * 100 / H)))
            return 0;
    }
    // The strict comparison keeps the first of several equal maxima, hence the smallest angle.
    // Starting at -1 means that without any vote the first row is chosen.
    int32_t best = -1, bestRow = 0;
    for (int32_t r = 0; r < count; ++r)
        for (int32_t c = 0; c < cols; ++c)
            if (acc[static_cast<size_t>(r) * cols + c] > best) {
                best = acc[static_cast<size_t>(r) * cols + c];
                bestRow = first + r;
            }
    // Rows count the angle of the normal, which is 90 degrees for a horizontal line. Row 925 with
    // 10 steps therefore means a skew of 2.5 degrees.
    return double(bestRow) / steps - 90.0;
}

// Prepares a one-bit image for HoughSkewAngle, optionally shrunk to ResampleWidth to cut the
// number of voting pixels, and optionally reduced to its edges. Progress covers only the voting,
// not the preparation. Failure to prepare the image gives 0.
double DetectSkewAngle(TRSBitmap& Bitmap, int32_t ResampleWidth, int32_t AngleRange,
                       const TRSRowProgress& Progress, bool EdgeDetect, double Precision) {
    if (Bitmap.IsEmpty())
        return 0;
    const bool bw = LayoutOf(Bitmap).Kind == TRSPixelKind::rspkBilevel;
    // The edge map: black edges on white, without progress of its own.
    const auto edges = [](TRSBitmap& Src, TRSBitmap& Map) {
        TRSShenCastanParams p;
        p.Ratio = 0.99;
        p.Smooth = 0.9;
        p.WindowSize = 7;
        p.ThinFactor = 0;
        p.DoHysteresis = true;
        return ShenCastanDetect(Src, Map, p);
    };
    TRSBitmap map;
    // At the original size only a one-bit page with EdgeDetect off is voted on directly. Any other
    // page goes through the edge detector whatever EdgeDetect says, because the voting takes
    // one-bit images only.
    if (ResampleWidth < 1 || ResampleWidth == Bitmap.Width()) {
        if (bw && !EdgeDetect)
            return HoughSkewAngle(Bitmap, Progress, AngleRange, Precision);
        // A one-bit page is read as black and white grey levels by the detector.
        if (!edges(Bitmap, map))
            return 0;
        return HoughSkewAngle(map, Progress, AngleRange, Precision);
    }
    // Keeps the proportions, since uneven scaling would change the angle. A page of 2480 by 3508
    // reduced to width 500 gets 707 rows. A very wide, flat page can come out with no row at all,
    // which ends the search.
    const int64_t h = int64_t(Bitmap.Height()) * ResampleWidth / Bitmap.Width();
    if (h < 1 || h > INT32_MAX)
        return 0;
    TRSBitmap small;
    if (bw && !EdgeDetect) {
        if (!small.Allocate(ResampleWidth, static_cast<int32_t>(h), rs1g))
            return 0;
        // Picking the nearest pixel keeps the image at one bit, so it can be voted on without a
        // threshold.
        StretchNearest(&Bitmap, &small);
        return HoughSkewAngle(small, Progress, AngleRange, Precision);
    }
    const TResampleFilter filter = GetGlobalSettings()->DefaultResampleFilter();
    if (bw) {
        // The target has 24 bits so that the filter can produce grey levels between black and
        // white for the edge detector to work on.
        if (!small.Allocate(ResampleWidth, static_cast<int32_t>(h), TRSPixelFormat::rs24RGB))
            return 0;
        ResampleBWBitmap(Bitmap, small, filter);
    } else {
        if (!small.Allocate(ResampleWidth, static_cast<int32_t>(h), Bitmap.PixelFormat()))
            return 0;
        ResampleFiltered(&Bitmap, &small, nullptr, nullptr, nullptr, nullptr, filter);
        if (!EdgeDetect) // only an rs1g map is voted on: anything else gives 0 there
            return HoughSkewAngle(small, Progress, AngleRange, Precision);
    }
    if (!edges(small, map))
        return 0;
    return HoughSkewAngle(map, Progress, AngleRange, Precision);
}

} // namespace rs
