#pragma once
// Regions: sets of whole pixels, as the operating system's graphics interface makes them
// from rectangles, ellipses and polygons. A region is owned by whoever made it (HRGN is a
// unique pointer); there is no handle table to leak into.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "graphics.h"
#include "graphics_types.h"

namespace rs {

class TRegion {
  public:
    TRegion();
    ~TRegion();
    TRegion(const TRegion&) = delete;
    TRegion& operator=(const TRegion&) = delete;

    bool IsEmpty() const;
    // Number of pixels in the region (64-bit: a region may cover more than 2^31 pixels).
    int64_t Area() const;
    // Bounding rectangle (Right and Bottom exclusive); (0, 0, 0, 0) when empty.
    TRect Bounds() const;
    // True when the pixel (X, Y) belongs to the region.
    bool Contains(int32_t X, int32_t Y) const;
    // The region as disjoint rectangles (Right and Bottom exclusive), top to bottom.
    std::vector<TRect> Rects() const;

    struct TImpl;
    TImpl& Impl() const { return *fImpl; }

  private:
    std::unique_ptr<TImpl> fImpl;
};

using HRGN = std::unique_ptr<TRegion>;

// The pixels Left..Right-1 by Top..Bottom-1 (a reversed rectangle is normalised).
HRGN CreateRectRgn(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom);
// The ellipse inscribed in the rectangle (Right and Bottom exclusive).
HRGN CreateEllipticRgn(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom);
// The polygon through the first Count points (closed implicitly; Count is limited to the
// span): the pixels whose centres lie inside under the fill rule, left and top edges
// inclusive, right and bottom exclusive. Fewer than three points give an empty region.
HRGN CreatePolygonRgn(std::span<const TPoint> Points, int32_t Count, TPolyFillMode FillMode);
// The union of the rectangles in one call (reversed ones normalised, empty ones ignored).
HRGN CreateRectListRgn(std::span<const TRect> Rects);

// How CombineRgn joins two regions.
enum class TRegionCombineMode : uint8_t { RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5 };
// A new region from A and B (B is ignored for RGN_COPY).
HRGN CombineRgn(const TRegion& A, const TRegion& B, TRegionCombineMode Mode);
// Moves the region by (DX, DY).
void OffsetRgn(TRegion& Region, int32_t DX, int32_t DY);

} // namespace rs
