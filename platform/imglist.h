#pragma once
// Image lists: equally sized pictures with straight alpha, kept as 32-bit class-library
// bitmaps and drawn blended onto a canvas (menus, toolbars, owner-drawn lists). Plain C++
// over TBitmap and TCanvas; no Qt here.
#include <cstdint>
#include <memory>
#include <vector>

#include "component.h"

namespace rs {

class TBitmap;
class TCanvas;

enum class TColorDepth : uint8_t { cdDeviceDependent, cd4Bit, cd8Bit, cd16Bit, cd24Bit, cd32Bit };

class TCustomImageList : public TComponent {
  public:
    explicit TCustomImageList(TComponent* AOwner = nullptr);
    ~TCustomImageList() override;

    int32_t Width() const { return fWidth; }
    int32_t Height() const { return fHeight; }
    // A new size empties the list (its pictures no longer fit); sides below 1 become 1.
    void SetSize(int32_t AWidth, int32_t AHeight);
    void SetWidth(int32_t Value) { SetSize(Value, fHeight); }
    void SetHeight(int32_t Value) { SetSize(fWidth, Value); }
    // Recorded only: pictures are always kept with 8-bit alpha.
    TColorDepth ColorDepth() const { return fColorDepth; }
    void SetColorDepth(TColorDepth Value) { fColorDepth = Value; }

    int32_t Count() const { return static_cast<int32_t>(fImages.size()); }
    void Clear();
    // Adds a copy of Image taken from its top-left corner at the list's size (a smaller
    // picture is padded with transparent pixels); a pf32bit picture keeps its alpha unless
    // its AlphaFormat is afIgnored, every other format is opaque. Returns the new index.
    int32_t Add(const TBitmap& Image);
    // Draws picture Index at (X, Y) blended over the canvas. A disabled picture is drawn
    // grey and light: each pixel's grey level (30/59/11 weights) g becomes 128 + g / 2, its
    // alpha kept. An index outside the list draws nothing.
    void Draw(TCanvas& Canvas, int32_t X, int32_t Y, int32_t Index, bool Enabled = true) const;
    // A copy of picture Index (pf32bit, straight alpha); false outside the list.
    bool GetBitmap(int32_t Index, TBitmap& Image) const;
    // Picture Index as an icon: pf32bit at the list's size, its transparency as the alpha
    // channel (straight, afDefined); false outside the list.
    bool GetIcon(int32_t Index, TBitmap& Icon) const { return GetBitmap(Index, Icon); }

  private:
    int32_t fWidth = 16;
    int32_t fHeight = 16;
    TColorDepth fColorDepth = TColorDepth::cdDeviceDependent;
    std::vector<std::unique_ptr<TBitmap>> fImages;
};

class TImageList : public TCustomImageList {
  public:
    using TCustomImageList::TCustomImageList;
};

} // namespace rs
