#pragma once
// TRSMask: a selection mask of 1 bit (selected or not) or 8 bits (strength 0..255) per
// pixel, with the bounding box of the selected pixels and a Full flag.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "graphics_types.h"
#include "rsdefs.h"
#include "sysutils.h"

namespace rs {

class TBitmap;
class TCanvas;
class TRSBitmap;

// Separates the polygons of one DrawPolygon point list (a point with this X).
constexpr int32_t RS_POLY_SEPARATOR = 0xFFFFF;

class TRSMask : public TObject, public IRSMask {
  public:
    // The empty box: X1 = Y1 = this, X2 = Y2 = 0.
    static constexpr int32_t EmptyBoxValue = 2147483647;

    TRSMask();
    ~TRSMask() override;
    TRSMask(const TRSMask&) = delete;
    TRSMask& operator=(const TRSMask&) = delete;

    // --- storage -------------------------------------------------------------------
    // Frees the buffer and stores size and depth (1 or 8; anything else is taken as 8).
    // The buffer is created zero-filled on first use. With resetSelRect the box is
    // emptied and Full cleared; otherwise both are kept.
    void AllocateBits(int32_t width, int32_t height, int32_t bitsperpixel, bool resetSelRect);
    // Frees the buffers and sets size, depth and row length to 0 (box and Full kept).
    void FreeBits();
    // Rows are stored bottom-up; image row Row (0 = top) starts at (Height-1-Row) x Rowlen.
    // Returns nullptr for a row outside the mask.
    void* GetScanLine(int32_t Row);
    void* ScanLine(int32_t Row) { return GetScanLine(Row); }
    // The buffer (allocated on first call); nullptr for a mask of size 0.
    uint8_t* Bits();
    bool HasBits() const { return fBits != nullptr; }

    int32_t Width() const { return fWidth; }
    int32_t Height() const { return fHeight; }
    int64_t Rowlen() const { return fRowlen; }
    int32_t BitsPerPixel() const { return fBitsperpixel; }
    // Only 1 and 8 are accepted; converts the content (8 -> 1: non-zero selects;
    // 1 -> 8: selected becomes 255). Box and Full are kept.
    void SetBitsPerPixel(int32_t Value);

    int32_t X1() const { return fX1; }
    int32_t Y1() const { return fY1; }
    int32_t X2() const { return fX2; }
    int32_t Y2() const { return fY2; }
    void SetX1(int32_t v) { fX1 = v; }
    void SetY1(int32_t v) { fY1 = v; }
    void SetX2(int32_t v) { fX2 = v; }
    void SetY2(int32_t v) { fY2 = v; }
    bool Full() const { return fFull; }
    void SetFull(bool v) { fFull = v; }

    // New size, keeping image rows at their place from the top; new rows and columns
    // read 0. A non-empty box is clamped into the new size.
    void Resize(int32_t NewWidth, int32_t NewHeight);
    // A nearest-neighbour copy of NewWidth x NewHeight at the same depth.
    std::unique_ptr<TRSMask> CreateResampledMask(int32_t NewWidth, int32_t NewHeight);
    // Same size, depth, content, box and Full as Source (nothing for nullptr).
    void Assign(const TRSMask* Source);
    // The mask made from an image (nothing for nullptr). With AdaptSource a copy of the
    // image is first stretched to the mask's size (nearest neighbour; a mask of size 0
    // takes the image's size) and converted to rs1g for a 1-bit mask, rs8g otherwise.
    // Without it rs1g, rs8g and rs24RGB images are used as they are and any other format
    // through an rs8g copy. rs1g gives a 1-bit mask, rs8g one byte per pixel, rs24RGB the
    // grey levels; the box becomes the whole mask. Source is never changed.
    void Assign(TRSBitmap* Source, bool AdaptSource);

    // --- pixels and shapes ---------------------------------------------------------
    // Points outside the mask are ignored. 1-bit: non-zero selects. 8-bit: the low byte.
    void SetPixel(int32_t x, int32_t y, int32_t Alpha) override;
    // 0 outside; 8-bit: the byte; 1-bit: $80 shr (x and 7) when selected, else 0.
    int32_t GetPixel(int32_t x, int32_t y) override;
    // False when no buffer exists yet (does not allocate).
    bool IsPointInside(int32_t x, int32_t y);

    // Rows Top..Bottom, columns Left..Right, all inclusive, clipped to the mask. On a
    // 1-bit mask any non-zero Alpha selects. The box grows by the clipped rectangle.
    void SetRectangle(const TRect& Rect, int32_t Alpha);
    void SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Alpha);
    // Filled ellipse with radii Width div 2 and Height div 2 around the centre.
    void SetEllipse(int32_t CenterX, int32_t CenterY, int32_t Width, int32_t Height, int32_t Alpha);

    // Even-odd fill of one or more closed polygons separated by points with X =
    // RS_POLY_SEPARATOR. Each polygon takes the next value of Alphas, or Alpha when
    // Alphas is empty or used up. Rows from the top point to one above the bottom point,
    // columns from the left edge to one left of the right edge. Ends with SyncFull.
    void DrawPolygon(int32_t Alpha, std::span<const int32_t> Alphas, const TPoint* SelPoly,
                     int32_t SelPolyCount);
    void DrawPolygon(int32_t Alpha, const TPoint* SelPoly, int32_t SelPolyCount);

    // Writes Alpha into every byte; Full = value selects fully. The box is not touched.
    void Fill(int32_t Alpha);
    // Clears every pixel (when a buffer exists) and empties the box.
    void Empty();
    bool IsEmpty() const { return fX1 == EmptyBoxValue; }
    // Recomputes the box exactly (empty for an all-zero mask).
    void SyncRect();
    // Recomputes Full exactly and returns it.
    bool SyncFull();

    // Selected pixels become 0, unselected ones MaxVal (nothing when the box is empty).
    void Negative(int32_t MaxVal);
    // Clears every pixel outside the inclusive rectangle, then SyncRect and SyncFull.
    void Intersect(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // Lays an rs8g/rs8p alpha image over the mask at (ox, oy): 1-bit clears where alpha
    // is 0; 8-bit takes min(alpha, mask). Other formats: nothing.
    void CombineWithAlpha(TRSBitmap* SourceAlpha, int32_t ox, int32_t oy, bool SynchronizeBoundingRect);
    // Moves the selection by (ox, oy). With CutSel what would leave the mask is cut off;
    // otherwise the offsets are limited so the box stays inside and returned limited.
    void TranslateBitmap(int32_t& ox, int32_t& oy, bool CutSel);

    // --- display ---------------------------------------------------------------------
    // Fills the display work buffer (dxDst x dyDst at the mask's depth) with the mask
    // rectangle (xMask, yMask, dxMask, dyMask) scaled nearest-neighbour; only the box is
    // copied, the rest reads 0.
    void ResampleMaskRegion(int32_t dxDst, int32_t dyDst, int32_t xMask, int32_t yMask, int32_t dxMask,
                            int32_t dyMask);
    // One pixel of the work buffer (non-zero = selected); 0 outside.
    int32_t WorkPixel(int32_t j, int32_t i) const;
    int32_t WorkWidth() const { return fTmpBmpWidth; }
    int32_t WorkHeight() const { return fTmpBmpHeight; }

    // The animated selection border ("marching ants") of the mask rectangle shown at
    // the destination rectangle: calls Paint (X, Y, Color) for every border pixel with
    // Color2 when ((X + Y + AniCounter) and 7) < 4 and Color1 otherwise. actualRect,
    // when given, receives the rectangle that was scanned (inner by one pixel).
    using TOutlinePixelProc = std::function<void(int32_t X, int32_t Y, TColor Color)>;
    // The colour rule of the ants: true where a border pixel at (X, Y) takes Color2.
    static bool OutlineSecondColor(int64_t X, int64_t Y, int32_t AniCounter) {
        return ((X + Y + AniCounter) & 7) < 4;
    }
    void EnumOutline(int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst, int32_t xMask, int32_t yMask,
                     int32_t dxMask, int32_t dyMask, int32_t AniCounter, TColor Color1, TColor Color2,
                     TRect* actualRect, const TOutlinePixelProc& Paint);

    // Shades what is not selected of the mask rectangle shown at the destination rectangle
    // of Dest, an rs24RGB bitmap (other formats: nothing). AlphaBlend -1 greys every
    // second unselected pixel (97, 97, 97) in a chequer; otherwise each channel becomes
    // Trunc (channel (1 - a) + Color channel a) with a = AlphaBlend / 255. A destination
    // rectangle starting left of or above Dest is clipped, keeping the scale.
    void DrawOuter(TRSBitmap* Dest, int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst, int32_t xMask,
                   int32_t yMask, int32_t dxMask, int32_t dyMask, int32_t AlphaBlend, TColor Color);
    // The same onto a 24-bit class-library bitmap (other pixel formats: nothing).
    void DrawOuter(TBitmap* Dest, int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst, int32_t xMask,
                   int32_t yMask, int32_t dxMask, int32_t dyMask, int32_t AlphaBlend, TColor Color);

    // Canvas drawing. InvertCanvas inverts (XOR) the canvas pixels under the selected
    // pixels of a 1-bit mask, the mask rectangle stretched onto the destination rectangle
    // (8-bit masks and an empty box draw nothing). DrawOutline paints the marching-ants
    // border of EnumOutline onto the canvas, pixel by pixel in the exact colours.
    void InvertCanvas(TCanvas* Dest, int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst, int32_t xMask,
                      int32_t yMask, int32_t dxMask, int32_t dyMask);
    void DrawOutline(TCanvas* Dest, int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst, int32_t xMask,
                     int32_t yMask, int32_t dxMask, int32_t dyMask, int32_t AniCounter, TColor Color1,
                     TColor Color2, TRect* actualRect);

    // --- copying selected pixels -----------------------------------------------------
    // Copies the pixels of the box from Source to Dest: mask pixel (x, y) maps to source
    // (x - sx, y - sy) and destination (x - dx, y - dy), with (sx, sy) = (X1, Y1) when
    // srconlymask, (dx, dy) = (X1, Y1) when dstonlymask. Under a 1-bit mask selected
    // pixels are copied whole; under an 8-bit mask each channel is blended with the mask
    // value. Unsupported format pairs copy nothing; pixels outside either image are skipped.
    void CopyRSBitmap(TRSBitmap* Dest, TRSBitmap* Source, bool dstonlymask, bool srconlymask,
                      bool UseAlphaChannel);
    // The same for class-library bitmaps, both pf24bit (3 bytes copied or blended) or both
    // pf1bit (the bit copied where the mask selects); other formats copy nothing.
    void CopyBitmap(TBitmap* Dest, TBitmap* Source, bool dstonlymask, bool srconlymask);
    // Dest's alpha channel receives the source alpha (255 when none) limited by the mask.
    void CopyRSBitmapAlpha(TRSBitmap* Dest, TRSBitmap* Source, bool dstonlymask, bool srconlymask);

  private:
    int32_t fWidth = 0, fHeight = 0;
    int32_t fBitsperpixel = 0;
    int64_t fRowlen = 0;
    std::unique_ptr<uint8_t[]> fBits;
    int32_t fX1 = EmptyBoxValue, fY1 = EmptyBoxValue, fX2 = 0, fY2 = 0;
    std::unique_ptr<uint8_t[]> fTmpBmp;
    int32_t fTmpBmpWidth = 0, fTmpBmpHeight = 0;
    int64_t fTmpRowlen = 0;
    bool fFull = false;

    void EnsureBits();
    void ResetBox();
    uint8_t* Row(int32_t y) { return fBits.get() + (fHeight - 1 - y) * fRowlen; }
    uint8_t* WorkRow(int32_t i) const { return fTmpBmp.get() + (fTmpBmpHeight - 1 - i) * fTmpRowlen; }
    bool Selected(int32_t x, int32_t y);
    int32_t SetSpan(int32_t Alpha, int32_t x1, int32_t x2, int32_t y);
    int32_t FillPolygon(int32_t Alpha, const TPoint* Points, int32_t Count);
    void PrepareWorkBuffer(int32_t dxDst, int32_t dyDst);
    // DrawOuter on any 24-bit rows: RowOf (y) is destination row y of DestW x DestH.
    void DrawOuterRows(int32_t DestW, int32_t DestH, const std::function<TRGB*(int32_t)>& RowOf, int32_t xDst,
                       int32_t yDst, int32_t dxDst, int32_t dyDst, int32_t xMask, int32_t yMask,
                       int32_t dxMask, int32_t dyMask, int32_t AlphaBlend, TColor Color);
};

} // namespace rs
