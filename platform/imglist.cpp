// Image lists (see imglist.h).
#include "imglist.h"

#include <algorithm>
#include <cstring>

#include "graphics.h"

namespace rs {

TCustomImageList::TCustomImageList(TComponent* AOwner) : TComponent(AOwner) {}

TCustomImageList::~TCustomImageList() = default;

void TCustomImageList::SetSize(int32_t AWidth, int32_t AHeight) {
    AWidth = std::max(AWidth, 1);
    AHeight = std::max(AHeight, 1);
    // Setting the size the list already has returns early and so keeps its pictures.
    if (AWidth == fWidth && AHeight == fHeight)
        return;
    fWidth = AWidth;
    fHeight = AHeight;
    Clear();
}

void TCustomImageList::Clear() {
    fImages.clear();
}

int32_t TCustomImageList::Add(const TBitmap& Image) {
    auto pic = std::make_unique<TBitmap>(fWidth, fHeight, TPixelFormat::pf32bit);
    pic->SetAlphaFormat(TAlphaFormat::afDefined);
    // Zeroed pixels have alpha 0, which makes the area that a smaller Image does not cover
    // transparent.
    for (int32_t y = 0; y < fHeight; ++y)
        std::memset(pic->ScanLine(y), 0, static_cast<size_t>(fWidth) * 4);
    const bool withAlpha =
        Image.PixelFormat() == TPixelFormat::pf32bit && Image.AlphaFormat() != TAlphaFormat::afIgnored;
    // Any other layout is read through a 24-bit copy.
    TBitmap rgb;
    const TBitmap* src = &Image;
    if (Image.PixelFormat() != TPixelFormat::pf32bit && Image.PixelFormat() != TPixelFormat::pf24bit &&
        !Image.Empty()) {
        rgb.Assign(Image);
        rgb.SetPixelFormat(TPixelFormat::pf24bit);
        src = &rgb;
    }
    const int32_t bpp = src->PixelFormat() == TPixelFormat::pf32bit ? 4 : 3;
    // Copies only the overlap: a 20x10 picture added to a 16x16 list gives w = 16 and h = 10, and
    // rows 10 to 15 stay transparent.
    const int32_t w = std::min(fWidth, src->Width()), h = std::min(fHeight, src->Height());
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* s = src->ScanLine(y);
        uint8_t* d = pic->ScanLine(y);
        for (int32_t x = 0; x < w; ++x, s += bpp, d += 4) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            // Without usable alpha the pixel must be made opaque, since the row was cleared to 0
            // beforehand.
            d[3] = withAlpha ? s[3] : 255;
        }
    }
    fImages.push_back(std::move(pic));
    return Count() - 1;
}

void TCustomImageList::Draw(TCanvas& Canvas, int32_t X, int32_t Y, int32_t Index, bool Enabled) const {
    if (Index < 0 || Index >= Count())
        return;
    TBitmap& pic = *fImages[static_cast<size_t>(Index)];
    if (Enabled) {
        Canvas.Draw(X, Y, pic);
        return;
    }
    // The grey version is built in a temporary bitmap, so the stored picture keeps its colours for
    // later enabled draws.
    TBitmap grey(fWidth, fHeight, TPixelFormat::pf32bit);
    grey.SetAlphaFormat(TAlphaFormat::afDefined);
    for (int32_t y = 0; y < fHeight; ++y) {
        const uint8_t* s = pic.ScanLine(y);
        uint8_t* d = grey.ScanLine(y);
        for (int32_t x = 0; x < fWidth; ++x, s += 4, d += 4) {
            // Bytes lie in blue, green, red order, so s[2] is red. The weights add up to 100,
            // which keeps g within 0 to 255 and the result within 128 to 255. Pure red gives g =
            // 7650 / 100 = 76 and a level of 128 + 38 = 166.
            const int32_t g = (s[2] * 30 + s[1] * 59 + s[0] * 11) / 100;
            d[0] = d[1] = d[2] = static_cast<uint8_t>(128 + g / 2);
            d[3] = s[3];
        }
    }
    Canvas.Draw(X, Y, grey);
}

bool TCustomImageList::GetBitmap(int32_t Index, TBitmap& Image) const {
    // Returns before Image is touched, so the caller's bitmap stays as it was for a bad index.
    if (Index < 0 || Index >= Count())
        return false;
    Image.Assign(*fImages[static_cast<size_t>(Index)]);
    Image.SetAlphaFormat(TAlphaFormat::afDefined);
    return true;
}

} // namespace rs
