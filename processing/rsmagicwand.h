#pragma once
// Regions of similar colour: the seed fill behind the magic wand and the flood fills, the
// outline trace of a region, and the masked fill of a selection.
//
// Two colours match when each of red, green and blue differs by at most Tolerance. The
// reference colour is the seed pixel (SampleSize below 2) or the average of the pixels of
// the disc of radius SampleSize div 2 + 0.5 around the seed, clipped to the image. The
// region is 4-connected (left, right, up, down) and always tested against the fixed
// reference colour. A seed outside the bitmap gives an empty region.
//
// Memory: one visited bit per pixel of the bitmap and a span stack; the outline trace works
// on the region's bounding box at one bit per pixel. Pixels are read as 24-bit colours (any
// pixel format; rs24RGB and rs32RGB rows directly).
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics_types.h"
#include "rsdefs.h"

namespace rs {

class TRSBitmap;
class TRSMask;

// One bit per pixel of a W x H area, with the bounding box of the set bits.
class TRSRegion {
  public:
    TRSRegion() = default;
    TRSRegion(int32_t W, int32_t H);
    bool Get(int32_t x, int32_t y) const {
        return (fBits[static_cast<size_t>(y) * fRowBytes + (static_cast<uint32_t>(x) >> 3)] >> (x & 7)) & 1;
    }
    void Set(int32_t x, int32_t y) {
        fBits[static_cast<size_t>(y) * fRowBytes + (static_cast<uint32_t>(x) >> 3)] |=
            static_cast<uint8_t>(1u << (x & 7));
    }
    int32_t Width() const { return fW; }
    int32_t Height() const { return fH; }
    bool Empty() const { return fMaxX < fMinX; }
    int64_t Count() const { return fCount; }
    // Bounding box, inclusive.
    int32_t MinX() const { return fMinX; }
    int32_t MinY() const { return fMinY; }
    int32_t MaxX() const { return fMaxX; }
    int32_t MaxY() const { return fMaxY; }
    // Whether (x, y) or, with Dilate, one of its eight neighbours is set.
    bool Covers(int32_t x, int32_t y, bool Dilate) const;

  private:
    friend class TRSSeedFill;
    int32_t fW = 0, fH = 0;
    size_t fRowBytes = 0;
    std::vector<uint8_t> fBits;
    int32_t fMinX = 1, fMinY = 1, fMaxX = 0, fMaxY = 0;
    int64_t fCount = 0;
};

// The reference colour of a seed (see above). Black for a seed outside the bitmap.
TRGB SeedReferenceColor(TRSBitmap& Bitmap, int32_t X, int32_t Y, int32_t SampleSize);

// The 4-connected region around (X, Y) of pixels within Tolerance of the reference colour.
// Progress (optional): called with the number of region pixels found so far, now and then;
// returning false stops the fill (the region is then incomplete).
TRSRegion FloodFillRegion(TRSBitmap& Bitmap, int32_t X, int32_t Y, int32_t Tolerance, int32_t SampleSize,
                          const std::function<bool(int64_t)>& Progress = nullptr);

// The outer outline of the seed's region as one closed polygon of pixel corners in image
// coordinates (a pixel (x, y) spans x .. x + 1, y .. y + 1), clockwise, one point per change
// of direction, the first point not repeated at the end. With MaxFilter the region is first
// grown by one pixel in all eight directions. Empty for a seed outside the bitmap. Holes are
// not traced (the polygon encloses them).
std::vector<TPoint> MagicWandTrace(TRSBitmap& Bitmap, int32_t X, int32_t Y, bool MaxFilter, int32_t Tolerance,
                                   int32_t SampleSize);

// Writes Value into Mask for the region's pixels (with MaxFilter also their 8 neighbours,
// limited to the bitmap). The mask is not cleared first. Nothing for a seed outside.
void MagicWandFillMask(TRSBitmap& Bitmap, int32_t X, int32_t Y, bool MaxFilter, int32_t Tolerance,
                       TRSMask& Mask, int32_t Value, int32_t SampleSize);

// Writes Value into Mask for every pixel of the bitmap within Tolerance of the seed's
// reference colour, connected or not. Nothing for a seed outside the bitmap.
void MagicWandGlobalMask(TRSBitmap& Bitmap, int32_t X, int32_t Y, int32_t Tolerance, TRSMask& Mask,
                         int32_t Value, int32_t SampleSize);

// Sets the selected pixels of Bitmap to Value (a colour for colour formats, a level for grey
// ones, as TRSBitmap::Fill takes it); an 8-bit mask moves each pixel toward Value by its
// weight.
void FillMaskedArea(TRSBitmap& Bitmap, TRSMask& Mask, double Value);

} // namespace rs
