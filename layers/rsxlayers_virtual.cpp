// Turned and clipped views of a bitmap (see rsxlayers_virtual.h).
#include "rsxlayers_virtual.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "rsmath.h"

namespace rs {

namespace {

constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;

// Leaves the view's storage decisions alone: a virtual bitmap allocates nothing, Allocate
// only records size, format and row length.
void SetUpVirtualLayout(TRSBitmap& View, int32_t Width, int32_t Height, TRSPixelFormat Format,
                        int32_t BitAlignment) {
    View.SetBitAlignment(BitAlignment);
    View.Allocate(std::max(Width, 0), std::max(Height, 0), Format);
    View.SetModified(false);
}

void CopyDisplayValues(TRSBitmap& From, TRSBitmap& To) {
    To.SetContrast(From.Contrast());
    for (int32_t i = 0; i < 4; ++i)
        To.SetChannelOffset(i, From.ChannelOffset(i));
    To.SetBlackValue(From.BlackValue());
    To.SetWhiteValue(From.WhiteValue());
}

} // namespace

// ---------------------------------------------------------------------------
// Turned view

class TRSVirtualRotatedBitmap::TRowSource : public TRSVirtualBitmapSource {
  public:
    explicit TRowSource(TRSVirtualRotatedBitmap& Owner) : fOwner(Owner) {}
    void* GetSegment(TRSBitmap* /*Bitmap*/, int32_t Row, int32_t Col, int32_t Width) override {
        if (Width <= 0 || Row < 0 || Row >= fOwner.Height())
            return nullptr;
        const int32_t bpp = fOwner.BitCount() / 8;
        fRow.resize(static_cast<size_t>(Width) * static_cast<size_t>(bpp));
        fOwner.RenderRow(Row, Col, Width, fRow.data());
        return fRow.data();
    }

  private:
    TRSVirtualRotatedBitmap& fOwner;
    std::vector<uint8_t> fRow;
};

TRSVirtualRotatedBitmap::TRSVirtualRotatedBitmap(TRSBitmap* Source, double Rotation, TColor Background,
                                                 bool FreeSourceOnDestroy)
    : fSource(Source), fFreeSourceOnDestroy(FreeSourceOnDestroy), fRotation(Rotation) {
    OnRenderVirtualPixel = [this](TObject* Sender, int32_t X, int32_t Y, void* Out) {
        RenderVirtualPixel(Sender, X, Y, Out);
    };
    SetVirtualBitmapProvider(std::make_unique<TRowSource>(*this));
    if (fSource) {
        fSourceWidth = fSource->Width();
        fSourceHeight = fSource->Height();
        fSourcePixelFormat = fSource->PixelFormat();
    }
    fRotationRad = Rotation * kDegreesToRadians;
    // The bounding box in the bitmap model's own expression, so both agree on the size.
    const double ca = std::cos(fRotationRad), sa = std::sin(fRotationRad);
    const auto W2 = static_cast<int32_t>(Round(std::fabs(fSourceWidth * ca) + std::fabs(fSourceHeight * sa)));
    const auto H2 = static_cast<int32_t>(Round(std::fabs(fSourceWidth * sa) + std::fabs(fSourceHeight * ca)));
    const bool alpha = fSource && fSource->IsAlpha();
    SetIsAlpha(alpha);
    SetUpVirtualLayout(*this, W2, H2, alpha ? TRSPixelFormat::rs8g : TRSPixelFormat::rs24RGB, 8);

    fBackgroundRGB = ColorToTRGB(Background);
    fBackgroundGray = static_cast<uint8_t>(static_cast<uint32_t>(Background) & 0xFF);
    if (fSource)
        CopyDisplayValues(*fSource, *this);

    const double cx = (fSourceWidth - 1) / 2.0, cy = (fSourceHeight - 1) / 2.0;
    const double dx = (W2 - 1) / 2.0, dy = (H2 - 1) / 2.0;
    fArx1.resize(static_cast<size_t>(std::max(W2, 0)));
    fArx2.resize(fArx1.size());
    for (int32_t i = 0; i < W2; ++i) {
        const double d = i - dx;
        fArx1[static_cast<size_t>(i)] = d * ca + cx;
        fArx2[static_cast<size_t>(i)] = d * sa + cy;
    }
    fAry1.resize(static_cast<size_t>(std::max(H2, 0)));
    fAry2.resize(fAry1.size());
    for (int32_t j = 0; j < H2; ++j) {
        fAry1[static_cast<size_t>(j)] = -(j - dy) * sa;
        fAry2[static_cast<size_t>(j)] = (j - dy) * ca;
    }
    TakeSourceRows();
}

void TRSVirtualRotatedBitmap::TakeSourceRows() {
    fSourceRows.clear();
    const TRSPixelFormat want =
        PixelFormat() == TRSPixelFormat::rs8g ? TRSPixelFormat::rs8g : TRSPixelFormat::rs24RGB;
    if (!fSource || fSource->IsVirtual() || fSource->Location() != TRSLocation::rsMemory ||
        fSourcePixelFormat != want || fSource->PixelFormat() != want || fSourceWidth <= 0 ||
        fSourceHeight <= 0 || fSource->Width() != fSourceWidth || fSource->Height() != fSourceHeight)
        return;
    // The row path rounds in 32 bits: every sum of a column and a row term must stay far
    // inside that range (always so for any bitmap that fits in memory).
    constexpr double kLimit = 1e9;
    auto inRange = [](const std::vector<double>& T) {
        return std::all_of(T.begin(), T.end(), [](double v) { return std::fabs(v) < kLimit; });
    };
    if (!inRange(fArx1) || !inRange(fArx2) || !inRange(fAry1) || !inRange(fAry2))
        return;
    fSourceRows.resize(static_cast<size_t>(fSourceHeight));
    for (int32_t y = 0; y < fSourceHeight; ++y) {
        fSourceRows[static_cast<size_t>(y)] = static_cast<const uint8_t*>(fSource->GetScanLine(y));
        if (!fSourceRows[static_cast<size_t>(y)]) {
            fSourceRows.clear();
            return;
        }
    }
}

void TRSVirtualRotatedBitmap::SetColumnWindow(int32_t First, int32_t Last) {
    fWindowFirst = First;
    fWindowLast = Last;
}

void TRSVirtualRotatedBitmap::SetColumnList(std::vector<int32_t> Columns) {
    fColumnList = std::move(Columns);
}

void TRSVirtualRotatedBitmap::RenderRow(int32_t Row, int32_t Col, int32_t Width, uint8_t* Out) {
    const int64_t first = std::max<int64_t>(Col, fWindowFirst);
    const int64_t last = std::min<int64_t>(static_cast<int64_t>(Col) + Width - 1, fWindowLast);
    if (first > last)
        return;
    const int32_t* list = nullptr;
    size_t count = 0;
    if (!fColumnList.empty()) {
        const auto from = std::lower_bound(fColumnList.begin(), fColumnList.end(), first);
        const auto to = std::upper_bound(from, fColumnList.end(), last);
        list = fColumnList.data() + (from - fColumnList.begin());
        count = static_cast<size_t>(to - from);
    }
    // Every column to make: first .. last, or the listed ones among them.
    auto each = [&](auto&& Fn) {
        if (fColumnList.empty())
            for (int64_t x = first; x <= last; ++x)
                Fn(x);
        else
            for (size_t k = 0; k < count; ++k)
                Fn(static_cast<int64_t>(list[k]));
    };
    const bool gray = PixelFormat() == TRSPixelFormat::rs8g;
    const int32_t bpp = gray ? 1 : 3;
    const auto viewW = static_cast<uint64_t>(fArx1.size());
    const bool rowInside = Row >= 0 && static_cast<size_t>(Row) < fAry1.size();
    // Columns outside the view (and every column of a row outside it) are background.
    auto background = [&](uint8_t* o) {
        if (gray)
            *o = fBackgroundGray;
        else
            std::memcpy(o, &fBackgroundRGB, sizeof(TRGB));
    };
    // A source that changed size since the view was made goes through the pixel reader,
    // which does not read beyond its pixels.
    if (!rowInside || fSourceRows.empty() || fSource->Width() != fSourceWidth ||
        fSource->Height() != fSourceHeight) {
        each([&](int64_t x) {
            uint8_t* o = Out + (x - Col) * bpp;
            if (!rowInside || static_cast<uint64_t>(x) >= viewW)
                background(o);
            else
                RenderVirtualPixel(this, static_cast<int32_t>(x), Row, o);
        });
        return;
    }
    // The mapping tables walked along the row: the sums and their rounding are those of
    // MapToSource, so the pixels are the same.
    const double ry1 = fAry1[static_cast<size_t>(Row)], ry2 = fAry2[static_cast<size_t>(Row)];
    const double* ax1 = fArx1.data();
    const double* ax2 = fArx2.data();
    const auto sw = static_cast<uint32_t>(fSourceWidth), sh = static_cast<uint32_t>(fSourceHeight);
    const uint8_t* const* rows = fSourceRows.data();
    // Round's own rule (halves to even) without its guards, which the sums never need: the
    // tables were checked to stay far inside the 32-bit range when the rows were taken.
    auto nearest = [](double v) -> uint32_t {
        const auto t = static_cast<int32_t>(v);
        const double f = v - static_cast<double>(t);
        const int32_t odd = t & 1;
        return static_cast<uint32_t>(
            t + (static_cast<int32_t>(f > 0.5) | (static_cast<int32_t>(f == 0.5) & odd)) -
            (static_cast<int32_t>(f < -0.5) | (static_cast<int32_t>(f == -0.5) & odd)));
    };
    // First the address of every pixel (arithmetic only), then the copies: a loop of
    // independent loads keeps many of the source's scattered reads in flight at once.
    const auto* back = gray ? &fBackgroundGray : reinterpret_cast<const uint8_t*>(&fBackgroundRGB);
    const size_t px = static_cast<size_t>(bpp);
    // The columns whose sums can round into the source: both sums are linear along the row
    // (steps cos and sin), so those columns lie between the points where the sums pass a
    // pixel beyond the source's edges. Columns outside are background without arithmetic;
    // the sums near the ends are tested pixel by pixel as everywhere.
    int64_t in0 = 0, in1 = static_cast<int64_t>(viewW) - 1;
    auto narrow = [&](double F0, double Step, double Limit) {
        constexpr double kBelow = -1.5;
        const double high = Limit + 0.5;
        if (Step == 0) {
            if (F0 < kBelow || F0 > high)
                in1 = -1;
            return;
        }
        double t0 = (kBelow - F0) / Step, t1 = (high - F0) / Step;
        if (t0 > t1)
            std::swap(t0, t1);
        const double span = static_cast<double>(viewW) + 2;
        in0 = std::max<int64_t>(in0, static_cast<int64_t>(std::floor(std::clamp(t0, -span, span))) - 1);
        in1 = std::min<int64_t>(in1, static_cast<int64_t>(std::ceil(std::clamp(t1, -span, span))) + 1);
    };
    if (viewW > 1) {
        narrow(ax1[0] + ry1, fArx1[1] - fArx1[0], fSourceWidth);
        narrow(ax2[0] + ry2, fArx2[1] - fArx2[0], fSourceHeight);
    }
    fPixelAddresses.clear();
    each([&](int64_t x) {
        const uint8_t* p = back;
        if (x >= in0 && x <= in1 && static_cast<uint64_t>(x) < viewW) {
            const uint32_t X = nearest(ax1[x] + ry1), Y = nearest(ax2[x] + ry2);
            if (X < sw && Y < sh)
                p = rows[Y] + px * X;
        }
        fPixelAddresses.push_back(p);
    });
    const uint8_t* const* from = fPixelAddresses.data();
    size_t k = 0;
    if (gray)
        each([&](int64_t x) { Out[x - Col] = *from[k++]; });
    else
        each([&](int64_t x) {
            const uint8_t* p = from[k++];
            uint8_t* o = Out + (x - Col) * 3;
            o[0] = p[0];
            o[1] = p[1];
            o[2] = p[2];
        });
}

TRSVirtualRotatedBitmap::~TRSVirtualRotatedBitmap() {
    if (fFreeSourceOnDestroy)
        delete fSource;
}

bool TRSVirtualRotatedBitmap::MapToSource(int32_t x, int32_t y, int32_t& sx, int32_t& sy) const {
    if (x < 0 || y < 0 || static_cast<size_t>(x) >= fArx1.size() || static_cast<size_t>(y) >= fAry1.size())
        return false;
    const int64_t X = Round(fArx1[static_cast<size_t>(x)] + fAry1[static_cast<size_t>(y)]);
    const int64_t Y = Round(fArx2[static_cast<size_t>(x)] + fAry2[static_cast<size_t>(y)]);
    if (X < 0 || X >= fSourceWidth || Y < 0 || Y >= fSourceHeight)
        return false;
    sx = static_cast<int32_t>(X);
    sy = static_cast<int32_t>(Y);
    return true;
}

void TRSVirtualRotatedBitmap::RenderVirtualPixel(TObject* /*Sender*/, int32_t SrcX, int32_t SrcY,
                                                 void* outval) {
    const bool gray = PixelFormat() == TRSPixelFormat::rs8g;
    int32_t sx = 0, sy = 0;
    // A source that changed size since the view was made is not read beyond its pixels.
    if (!fSource || !MapToSource(SrcX, SrcY, sx, sy) || sx >= fSource->Width() || sy >= fSource->Height()) {
        if (gray)
            *static_cast<uint8_t*>(outval) = fBackgroundGray;
        else
            std::memcpy(outval, &fBackgroundRGB, sizeof(TRGB));
        return;
    }
    const TRSPixelFormat sf = fSource->PixelFormat();
    if (gray) {
        *static_cast<uint8_t*>(outval) =
            sf == TRSPixelFormat::rs8g ? fSource->GetPixels_rs8(sx, sy) : fSource->GetPixels(sx, sy).r;
        return;
    }
    const TRGB c =
        sf == TRSPixelFormat::rs24RGB ? fSource->GetPixels_rs24RGB(sx, sy) : fSource->GetPixels(sx, sy);
    std::memcpy(outval, &c, sizeof(TRGB));
}

// ---------------------------------------------------------------------------
// Clipped view

class TRSVirtualClippedBitmap::TRowSource : public TRSVirtualBitmapSource {
  public:
    explicit TRowSource(TRSVirtualClippedBitmap& Owner) : fOwner(Owner) {}
    void* GetSegment(TRSBitmap* /*Bitmap*/, int32_t Row, int32_t Col, int32_t Width) override {
        TRSBitmap* src = fOwner.fSource;
        if (!src || Row < 0 || Row >= fOwner.Height())
            return nullptr;
        auto* row = static_cast<uint8_t*>(src->GetScanLine(fOwner.fRect.Top + Row));
        if (!row)
            return nullptr;
        const int32_t bits = fOwner.BitCount();
        const int32_t left = fOwner.fRect.Left;
        if (bits >= 8)
            return row + static_cast<int64_t>(left + Col) * (bits / 8);
        // rs1g: a 1-bit segment is the start of its row (the pixel readers index the bit).
        if (left % 8 == 0)
            return row + left / 8;
        CopyShiftedBits(row, left, fOwner.Width());
        return fBits.data();
    }

  private:
    // Width bits of Row from bit Left on, moved to bit 0 of the buffer; the bits after the
    // last pixel are 0.
    void CopyShiftedBits(const uint8_t* Row, int32_t Left, int32_t Width) {
        const size_t bytes = (static_cast<size_t>(Width) + 7) / 8;
        fBits.assign(std::max<size_t>(bytes, 1), 0);
        const int32_t shift = Left % 8;
        const uint8_t* s = Row + Left / 8;
        const size_t srcBytes = (static_cast<size_t>(shift + Width) + 7) / 8;
        for (size_t i = 0; i < bytes; ++i) {
            const uint32_t hi = s[i];
            const uint32_t lo = i + 1 < srcBytes ? s[i + 1] : 0;
            fBits[i] = static_cast<uint8_t>(((hi << shift) | (lo >> (8 - shift))) & 0xFF);
        }
        if (const int32_t tail = Width % 8)
            fBits[bytes - 1] &= static_cast<uint8_t>(0xFF00u >> tail);
    }

    TRSVirtualClippedBitmap& fOwner;
    std::vector<uint8_t> fBits;
};

TRSVirtualClippedBitmap::TRSVirtualClippedBitmap(TRSBitmap* Source, const TRect& Rect,
                                                 bool FreeSourceOnDestroy)
    : fSource(Source), fFreeSourceOnDestroy(FreeSourceOnDestroy) {
    // The provider alone makes the view virtual. An empty per-pixel handler would make the
    // pixel readers and CopyRectTo ask it instead of the rows, and read nothing.
    SetVirtualBitmapProvider(std::make_unique<TRowSource>(*this));
    const int32_t sw = fSource ? fSource->Width() : 0, sh = fSource ? fSource->Height() : 0;
    fRect.Left = std::clamp(Rect.Left, 0, std::max(sw - 1, 0));
    fRect.Right = std::clamp(Rect.Right, 0, std::max(sw - 1, 0));
    fRect.Top = std::clamp(Rect.Top, 0, std::max(sh - 1, 0));
    fRect.Bottom = std::clamp(Rect.Bottom, 0, std::max(sh - 1, 0));
    if (!fSource || sw <= 0 || sh <= 0 || fSource->PixelFormat() == TRSPixelFormat::rsNull)
        return;
    SetIsAlpha(fSource->IsAlpha());
    SetUpVirtualLayout(*this, fRect.Right - fRect.Left + 1, fRect.Bottom - fRect.Top + 1,
                       fSource->PixelFormat(), fSource->BitAlignment());
    // The pixel readers look at the bitmap's own palette: it gets the source's entries.
    for (int32_t i = 0; i < fSource->GetPaletteLength(); ++i)
        TRSBitmap::SetPalette(i, fSource->GetPalette(i));
    CopyDisplayValues(*fSource, *this);
}

TRSVirtualClippedBitmap::~TRSVirtualClippedBitmap() {
    fAlphaChannel.reset();
    if (fFreeSourceOnDestroy)
        delete fSource;
}

TRGB* TRSVirtualClippedBitmap::GetPaletteBuffer() {
    return fSource ? fSource->GetPaletteBuffer() : nullptr;
}

TRGB TRSVirtualClippedBitmap::GetPalette(int32_t index) const {
    return fSource ? fSource->GetPalette(index) : TRGB{};
}

int32_t TRSVirtualClippedBitmap::GetPaletteLength() const {
    return fSource ? fSource->GetPaletteLength() : 0;
}

int32_t TRSVirtualClippedBitmap::GetPaletteUsed() const {
    return fSource ? fSource->GetPaletteUsed() : 0;
}

TRSBitmap* TRSVirtualClippedBitmap::AlphaChannel() {
    if (!fAlphaChannel && fSource) {
        TRSBitmap* a = fSource->AlphaChannel();
        if (!a)
            return nullptr;
        fAlphaChannel = std::make_unique<TRSVirtualClippedBitmap>(a, fRect, false);
    }
    return fAlphaChannel.get();
}

TRSBitmap* TRSVirtualClippedBitmap::AlphaChannelOpt() {
    return fAlphaChannel.get();
}

} // namespace rs
