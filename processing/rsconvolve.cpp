/*
 * Filters a rectangle of a bitmap through neighbourhood weights: a kernel of doubles of any odd
 * size, or a 3 x 3 integer filter that can also be loaded, saved or picked from presets. Both
 * routes clip the rectangle, switch to inclusive right and bottom edges, allocate a work bitmap of
 * that size and give RunWindowJob a function that fills one output row. Each band owns a
 * TRSWindowRows, and Load must run for an output row before Row is read. The work bitmap is copied
 * back only after the job has run to its end, so a filter never reads its own output and a stopped
 * job leaves the bitmap unchanged.
 */
#include "rsconvolve.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "classes.h"
#include "rsmath.h"
#include "rsprocpixel_p.h"
#include "rsxbitmaps.h"
#include "rtlconsts.h"
#include "sysutils.h"

namespace rs {

// ---------------------------------------------------------------------------
// The window of padded source rows.

TRSWindowRows::TRSWindowRows(TRSBitmap& Src, int32_t Bpp, int32_t CX1, int32_t CY1, int32_t CX2, int32_t CY2,
                             int32_t HX, int32_t HY)
    : fSrc(&Src), fBpp(Bpp), fCX1(CX1), fCY1(CY1), fCX2(CX2), fCY2(CY2), fHX(HX), fHY(HY) {
    // A padded row holds the columns CX1..CX2 plus HX pixels on each side: 100 columns, HX = 2 and
    // 3 bytes a pixel make 104 x 3 = 312 bytes. The store gets its final size here; resizing it
    // later would invalidate the row pointers kept in fRows.
    fStride = (CX2 - CX1 + 1 + 2 * HX) * Bpp;
    const size_t slots = static_cast<size_t>(2 * HY + 1);
    fStore.resize(slots * static_cast<size_t>(fStride));
    // No source row is numbered -1, so the first use of each slot is a miss and fills it.
    fSlotRow.assign(slots, -1);
    fRows.assign(slots, nullptr);
}

const uint8_t* TRSWindowRows::Fetch(int32_t SrcRow) {
    // Rows are kept in slot SrcRow mod slots: the 2 * HY + 1 distinct rows of one window
    // never share a slot, and consecutive output rows reuse all but one of them.
    const int32_t slots = 2 * fHY + 1;
    // With HY = 1 there are three slots: rows 4, 5, 6 sit in slots 1, 2, 0, and moving down a row
    // replaces only row 4, by row 7 in slot 1. SrcRow must not be negative, or the remainder would
    // point before the store.
    const int32_t s = SrcRow % slots;
    uint8_t* dst = fStore.data() + static_cast<size_t>(s) * fStride;
    if (fSlotRow[s] != SrcRow) {
        const auto* src =
            static_cast<const uint8_t*>(fSrc->GetScanLine(SrcRow)) + static_cast<size_t>(fCX1) * fBpp;
        const int32_t n = (fCX2 - fCX1 + 1) * fBpp;
        std::memcpy(dst + fHX * fBpp, src, static_cast<size_t>(n));
        // The edge pixel is repeated as a whole, so the channels stay in step across the padding.
        for (int32_t i = 0; i < fHX; ++i) {
            std::memcpy(dst + i * fBpp, src, static_cast<size_t>(fBpp));
            std::memcpy(dst + (fHX + fCX2 - fCX1 + 1 + i) * fBpp, src + n - fBpp, static_cast<size_t>(fBpp));
        }
        fSlotRow[s] = SrcRow;
    }
    return dst;
}

void TRSWindowRows::Load(int32_t Y) {
    // Near the top or bottom several offsets clamp to one row and share its slot: with CY1 = 0 and
    // HY = 1, output row 0 uses rows 0, 0 and 1.
    for (int32_t dy = -fHY; dy <= fHY; ++dy)
        fRows[static_cast<size_t>(dy + fHY)] = Fetch(std::clamp(Y + dy, fCY1, fCY2));
}

namespace {

// Rows of a rectangle of Src worked into Dst (a bitmap of the rectangle's size) in bands;
// Kernel(window, dst row, scratch) fills one output row; scratch belongs to the band. False when Progress
// stopped the job.
template <class RowKernel>
bool RunWindowJob(TRSBitmap& Src, TRSBitmap& Dst, int32_t Bpp, int32_t CX1, int32_t CY1, int32_t CX2,
                  int32_t CY2, int32_t HX, int32_t HY, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                  const TRSKernelProgress& Progress, RowKernel&& Kernel) {
    const int32_t rows = y2 - y1 + 1;
    TRSRowJob job(y1, rows, x2 - x1 + 1);
    job.Reads(&Src).Writes(&Dst);
    if (Progress)
        job.Progress([&](int32_t done) { return Progress(done, rows); });
    job.Run([&](TRSRowBand& B) {
        // Everything a band changes is its own: the window and the scratch row.
        TRSWindowRows w(Src, Bpp, CX1, CY1, CX2, CY2, HX, HY);
        std::vector<double> scratch;
        for (int32_t y = B.First; y < B.First + B.Count; ++y) {
            w.Load(y);
            // Dst holds only the rectangle, so source row y1 is its row 0.
            Kernel(w, static_cast<uint8_t*>(Dst.GetScanLine(y - y1)), scratch);
            // A false answer ends the band early and leaves rows of Dst unfilled; the caller must
            // then discard Dst.
            if (!B.Done())
                return;
        }
    });
    return !job.Stopped();
}

// A work bitmap of W x H in format F, in memory unless Like lives in a file.
bool MakeWork(TRSBitmap& Work, const TRSBitmap& Like, int32_t W, int32_t H, TRSPixelFormat F) {
    if (Like.Location() == TRSLocation::rsFile)
        Work.SetLocation(TRSLocation::rsFile);
    return Work.Allocate(W, H, F);
}

} // namespace

// ---------------------------------------------------------------------------
// Convolution.

bool ConvolveBitmap(TRSBitmap& Bitmap, std::span<const double> Kernel, int32_t KernelWidth,
                    int32_t KernelHeight, double Factor, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                    const TRSKernelProgress& Progress) {
    if (!procpixel::InFormats(Bitmap, procpixel::OpFormats(TRSProcOperation::Convolve)) || Factor == 0 ||
        !std::isfinite(Factor))
        return false;
    // Odd sizes give the kernel a centre cell. The product is formed in 64 bits so that two large
    // sizes cannot overflow before the comparison with the number of weights.
    if (KernelWidth < 1 || KernelHeight < 1 || KernelWidth % 2 == 0 || KernelHeight % 2 == 0 ||
        static_cast<int64_t>(KernelWidth) * KernelHeight != static_cast<int64_t>(Kernel.size()))
        return false;
    // The half-open rectangle is clipped and becomes inclusive: x2 = 10 on a bitmap 8 wide ends as
    // column 7.
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, Bitmap.Width()) - 1;
    y2 = std::min(y2, Bitmap.Height()) - 1;
    // An empty rectangle counts as success with nothing to do, unlike the refusals above.
    if (x2 < x1 || y2 < y1)
        return true;
    const int32_t hw = KernelWidth / 2, hh = KernelHeight / 2;
    // The window holds the clamped source: the columns x1 - hw .. x2 + hw clamped to the
    // bitmap are the same as the padded columns of the whole width, so load the needed
    // stretch plus the bitmap's edges.
    const int32_t cx1 = std::max(0, x1 - hw), cx2 = std::min(Bitmap.Width() - 1, x2 + hw);
    const int32_t hx = hw; // padding beyond cx1 / cx2 (only used where they hit the edge)
    const std::vector<double> k(Kernel.begin(), Kernel.end());
    TRSBitmap out;
    if (!MakeWork(out, Bitmap, x2 - x1 + 1, y2 - y1 + 1, Bitmap.PixelFormat()))
        return false;
    const int32_t bpp = procpixel::LayoutOf(Bitmap).BytesPerPixel;
    // n counts bytes, not pixels: each sample is summed on its own and the weights apply to every
    // channel alike.
    const int32_t n = (x2 - x1 + 1) * bpp;
    const bool ok = RunWindowJob(Bitmap, out, bpp, cx1, 0, cx2, Bitmap.Height() - 1, hx, hh, x1, y1, x2, y2,
                                 Progress, [&](TRSWindowRows& w, uint8_t* dst, std::vector<double>& acc) {
                                     // The buffer keeps its memory from row to row, but the sums
                                     // build up in place and must start at 0.
                                     acc.assign(static_cast<size_t>(n), 0.0);
                                     double* __restrict a = acc.data();
                                     size_t j = 0;
                                     // Each weight is applied to the whole output row before the
                                     // next one, with j walking the kernel row by row. The kernel
                                     // is not mirrored: the weight at (dx, dy) meets the source
                                     // pixel (x + dx, y + dy). Each sample receives its products
                                     // in the same order whatever the band, so the rounding of the
                                     // sums does not depend on how rows are shared out.
                                     for (int32_t dy = -hh; dy <= hh; ++dy) {
                                         const uint8_t* row = w.Row(dy);
                                         for (int32_t dx = -hw; dx <= hw; ++dx, ++j) {
                                             const double kj = k[j];
                                             const uint8_t* __restrict s = row + w.Offset(x1 + dx);
                                             for (int32_t i = 0; i < n; ++i)
                                                 a[i] += kj * s[i];
                                         }
                                     }
                                     // Factor scales the finished sum once: nine weights of 1 over
                                     // samples of 10 sum to 90, and a Factor of 0.5 stores 45.
                                     for (int32_t i = 0; i < n; ++i)
                                         dst[i] = RoundToByte(Factor * a[i]);
                                 });
    if (!ok)
        return false;
    out.CopyRectTo(&Bitmap, 0, 0, x1, y1, x2 - x1 + 1, y2 - y1 + 1, false);
    return true;
}

// ---------------------------------------------------------------------------
// The 3 x 3 user filter.

namespace {

// The filter on the byte samples of Bitmap (every sample of a pixel alike), when its format is
// among Formats.
bool ApplyGraphFilter(TRSBitmap& Bitmap, const TRSPixelFormatSet& Formats, const TGraphFilter& Filter,
                      int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TRSKernelProgress& Progress) {
    if (!procpixel::InFormats(Bitmap, Formats))
        return false;
    const int32_t Bpp = procpixel::LayoutOf(Bitmap).BytesPerPixel;
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, Bitmap.Width()) - 1;
    y2 = std::min(y2, Bitmap.Height()) - 1;
    if (x2 < x1 || y2 < y1)
        return true;
    const int64_t div = Filter.Divisor == 0 ? 1 : Filter.Divisor;
    // Product tables: the nine multiplications per channel become look-ups.
    std::vector<int32_t> tab(9 * 256);
    // Block t of the table belongs to the weight at row t / 3, column t % 3. Under the Edges
    // preset the centre weight is -8, so entry 4 * 256 + 200 is -1600.
    for (int32_t t = 0; t < 9; ++t)
        for (int32_t i = 0; i < 256; ++i)
            tab[static_cast<size_t>(t * 256 + i)] =
                static_cast<int32_t>(static_cast<int64_t>(Filter.Values[t / 3][t % 3]) * i);
    TRSBitmap out;
    if (!MakeWork(out, Bitmap, x2 - x1 + 1, y2 - y1 + 1, Bitmap.PixelFormat()))
        return false;
    const int32_t n = (x2 - x1 + 1) * Bpp;
    const bool ok =
        RunWindowJob(Bitmap, out, Bpp, 0, 0, Bitmap.Width() - 1, Bitmap.Height() - 1, 1, 1, x1, y1, x2, y2,
                     Progress, [&](TRSWindowRows& w, uint8_t* dst, std::vector<double>&) {
                         const int32_t* T = tab.data();
                         // The window spans the full width with one pixel of padding, so i - Bpp
                         // and i + Bpp, the same channel of the left and right neighbours, stay
                         // inside the row even at the bitmap's edges.
                         const uint8_t* r0 = w.Row(-1) + w.Offset(x1);
                         const uint8_t* r1 = w.Row(0) + w.Offset(x1);
                         const uint8_t* r2 = w.Row(1) + w.Offset(x1);
                         for (int32_t i = 0; i < n; ++i) {
                             // 64-bit: nine products of large weights may pass
                             // the range of 32 bits.
                             const int64_t s = int64_t{T[0 * 256 + r0[i - Bpp]]} + T[1 * 256 + r0[i]] +
                                               T[2 * 256 + r0[i + Bpp]] + T[3 * 256 + r1[i - Bpp]] +
                                               T[4 * 256 + r1[i]] + T[5 * 256 + r1[i + Bpp]] +
                                               T[6 * 256 + r2[i - Bpp]] + T[7 * 256 + r2[i]] +
                                               T[8 * 256 + r2[i + Bpp]];
                             // The sign is dropped before dividing: Edges on a pixel of 100 among
                             // eight of 90 gives 720 - 800 = -80 and stores 80. The division
                             // truncates, and a negative divisor makes every quotient 0 or less,
                             // which stores 0.
                             const int64_t v = std::llabs(s) / div;
                             dst[i] = v < 0 ? 0 : (v > 255 ? 255 : static_cast<uint8_t>(v));
                         }
                     });
    if (!ok)
        return false;
    out.CopyRectTo(&Bitmap, 0, 0, x1, y1, x2 - x1 + 1, y2 - y1 + 1, false);
    return true;
}

} // namespace

bool ApplyGraphFilter24(TRSBitmap& Bitmap, const TGraphFilter& Filter, int32_t x1, int32_t y1, int32_t x2,
                        int32_t y2, const TRSKernelProgress& Progress) {
    return ApplyGraphFilter(Bitmap, procpixel::OpFormats(TRSProcOperation::ApplyFilter), Filter, x1, y1, x2,
                            y2, Progress);
}

// The answer of the shared worker is dropped, so a caller cannot tell a refused format from a
// finished filter.
void ApplyGraphFilter8(TRSBitmap& Bitmap, const TGraphFilter& Filter, int32_t x1, int32_t y1, int32_t x2,
                       int32_t y2) {
    ApplyGraphFilter(Bitmap, procpixel::Grey8Formats(), Filter, x1, y1, x2, y2, {});
}

// ---------------------------------------------------------------------------
// The filter file.

namespace {

// Shifting the unsigned value fixes the byte order whatever the machine's own: -2 is stored as FE
// FF FF FF.
void PutLE32(uint8_t* p, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16);
    p[3] = static_cast<uint8_t>(u >> 24);
}

// The bytes are widened to unsigned 32 bits first; as plain int, a top byte of 0x80 or more
// shifted by 24 would pass the range.
int32_t GetLE32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                                uint32_t{p[3]} << 24);
}

} // namespace

bool LoadGraphFilter(const std::string& FileName, TGraphFilter& Filter) {
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    return LoadGraphFilterFromStream(f, Filter);
}

bool LoadGraphFilterFromStream(TStream& f, TGraphFilter& Filter) {
    uint8_t buf[43];
    // The whole record or nothing: a short file must not leave a half-filled filter.
    if (f.Read(buf, sizeof buf) != static_cast<int64_t>(sizeof buf) || buf[0] != 1 || buf[1] != 3 ||
        buf[2] != 3)
        return false;
    TGraphFilter g;
    for (int32_t i = 0; i < 9; ++i)
        g.Values[i / 3][i % 3] = GetLE32(buf + 3 + 4 * i);
    // The divisor follows three header bytes and nine weights of 4 bytes: 3 + 36 = 39, ending at
    // byte 42.
    g.Divisor = GetLE32(buf + 39);
    Filter = g;
    return true;
}

// The fields are written one by one at the offsets LoadGraphFilterFromStream reads, so the two
// must change together.
void SaveGraphFilter(const std::string& FileName, const TGraphFilter& Filter) {
    uint8_t buf[43] = {1, 3, 3};
    for (int32_t i = 0; i < 9; ++i)
        PutLE32(buf + 3 + 4 * i, Filter.Values[i / 3][i % 3]);
    PutLE32(buf + 39, Filter.Divisor);
    TFileStream f(FileName, fmCreate);
    f.WriteBuffer(buf, sizeof buf);
    f.Commit();
}

// ---------------------------------------------------------------------------
// Presets.

namespace {

struct TPreset {
    const char* Name;
    TGraphFilter Filter;
};

// Where the weights sum to the divisor a flat area keeps its level, as with Blur (9 / 9) and Low
// Pass 2 (16 / 16). Edges sums to 0 and turns flat areas black; Low Pass 1 divides 9 by 10, so a
// flat 200 becomes 180. None relies on its divisor of 0 being taken as 1. The position in this
// table is the public index.
const TPreset kPresets[] = {
    {"None", {{{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}, 0}},
    {"Blur", {{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, 9}},
    {"Edges", {{{1, 1, 1}, {1, -8, 1}, {1, 1, 1}}, 1}},
    {"Emboss", {{{-1, 0, 1}, {-1, 1, 1}, {-1, 0, 1}}, 1}},
    {"High Pass 1", {{{0, -1, 0}, {-1, 5, -1}, {0, -1, 0}}, 1}},
    {"High Pass 2", {{{-1, -1, -1}, {-1, 9, -1}, {-1, -1, -1}}, 1}},
    {"High Pass 3", {{{1, -2, 1}, {-2, 5, -2}, {1, -2, 1}}, 1}},
    {"Low Pass 1", {{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, 10}},
    {"Low Pass 2", {{{1, 2, 1}, {2, 4, 2}, {1, 2, 1}}, 16}},
};

// Both accessors go through this check, so a bad index raises before the table is touched.
const TPreset& Preset(int32_t Index) {
    if (Index < 0 || Index >= PresetFilterCount())
        throw EListError(SListIndexError(Index));
    return kPresets[Index];
}

} // namespace

int32_t PresetFilterCount() {
    return static_cast<int32_t>(std::size(kPresets));
}

// The reference points into the static table and stays valid for the whole run.
const TGraphFilter& GetPresetFilter(int32_t Index) {
    return Preset(Index).Filter;
}

std::string GetPresetFilterName(int32_t Index) {
    return Preset(Index).Name;
}

// The values run together without a separator: Blur starts 1/91/91/9.
std::string GraphFilterToText(const TGraphFilter& Filter) {
    std::string s;
    for (int32_t i = 0; i < 9; ++i)
        s += std::to_string(Filter.Values[i / 3][i % 3]) + "/" + std::to_string(Filter.Divisor);
    return s;
}

} // namespace rs
