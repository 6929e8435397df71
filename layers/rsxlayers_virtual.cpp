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
        uint8_t* p = fRow.data();
        for (int32_t x = Col; x < Col + Width; ++x, p += bpp)
            fOwner.RenderVirtualPixel(&fOwner, x, Row, p);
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
