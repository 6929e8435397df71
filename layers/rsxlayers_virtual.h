#pragma once
// Read-only views of another bitmap that store no pixels: a turned view, computed pixel by
// pixel on request, and a clipped view, which serves the rows of a rectangle of its source.
// Both answer the row and segment questions of the bitmap model's virtual row source
// (TRSVirtualBitmapSource), so the renderer, CopyRectTo and the pixel readers take them
// like any other bitmap.
//
// The source must outlive the view unless the view was told to free it. Size, format and
// tables are fixed when the view is made; later changes to the source are not followed.
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics_types.h"
#include "rsxbitmaps.h"

namespace rs {

// The full contract a bitmap can obtain its image through: the row source of the bitmap
// model plus drawing through column and row tables and drawing the whole image. Nothing in
// the library implements it yet; it is the contract for outside image providers.
class TRSVirtualBitmapProvider : public TRSVirtualBitmapSource {
  public:
    virtual void Render(TRSBitmap* Container, TRSBitmap* DestBitmap, int32_t DestWidth, int32_t DestHeight,
                        int32_t DestX1, int32_t DestY1, int32_t DestX2, int32_t DestY2,
                        const int32_t* SrcCols, const int32_t* SrcRows, int32_t Transparency,
                        TRSRenderOperation RenderOperation, double Opacity) = 0;
    virtual void DrawTo(TRSBitmap* Dest) = 0;
};

// Source turned by Rotation degrees (positive: counter-clockwise) into its rotated bounding
// box, Round(|W cos a| + |H sin a|) x Round(|W sin a| + |H cos a|). Each pixel is the source
// pixel nearest to its inverse-mapped position, exactly as the bitmap model's
// nearest-neighbour rotation (RotateNearestTo) picks it; the area outside the source shows
// Background. The view is rs8g for an alpha source (IsAlpha; its background is the low byte
// of Background) and rs24RGB for any other source (other formats through the pixel reader).
//
// Rows are made a row at a time: the mapping tables are walked along the row, and a source
// of the view's own format kept in memory is read straight from its rows (their addresses
// taken when the view is made, so such a source must not be reallocated while the view
// lives). Other sources go through the pixel reader, pixel by pixel.
class TRSVirtualRotatedBitmap : public TRSBitmap {
  public:
    TRSVirtualRotatedBitmap(TRSBitmap* Source, double Rotation, TColor Background, bool FreeSourceOnDestroy);
    ~TRSVirtualRotatedBitmap() override;

    // The pixel (SrcX, SrcY) of the view into outval: a TRGB for rs24RGB, a byte for rs8g.
    void RenderVirtualPixel(TObject* Sender, int32_t SrcX, int32_t SrcY, void* outval);
    // Width pixels of row Row from column Col on into Out (the view's pixel size each), as
    // RenderVirtualPixel gives them. Columns outside the column window (SetColumnWindow) are
    // left as they are.
    void RenderRow(int32_t Row, int32_t Col, int32_t Width, uint8_t* Out);
    // Only columns First..Last (inclusive) of a row are made from now on: a painter that
    // reads no other column saves the rest. The default is every column.
    void SetColumnWindow(int32_t First, int32_t Last);
    // Takes the source's row addresses again: after code outside the painter's control (an
    // event handler) had the chance to reallocate the source.
    void RefreshSourceRows() { TakeSourceRows(); }
    // Only the listed columns (ascending) inside the window are made from now on; an empty
    // list makes every column of the window again. For a painter that reads a row through a
    // column table, such as a reduced nearest-neighbour drawing.
    void SetColumnList(std::vector<int32_t> Columns);

    TRSBitmap* Source() const { return fSource; }
    double Rotation() const { return fRotation; }

  private:
    class TRowSource;
    // Source pixel of view pixel (x, y); false outside the source.
    bool MapToSource(int32_t x, int32_t y, int32_t& sx, int32_t& sy) const;
    // The rows of a memory source of the view's format, else empty (pixel reader).
    void TakeSourceRows();

    TRSBitmap* fSource = nullptr;
    int32_t fSourceWidth = 0;
    int32_t fSourceHeight = 0;
    TRSPixelFormat fSourcePixelFormat = TRSPixelFormat::rsNull;
    bool fFreeSourceOnDestroy = false;
    double fRotation = 0;
    double fRotationRad = 0;
    TRGB fBackgroundRGB{};
    uint8_t fBackgroundGray = 0;
    // Column terms (x - dx) cos r + cx and (x - dx) sin r + cy; row terms -(y - dy) sin r
    // and (y - dy) cos r. A pixel adds one of each and rounds the sums (rounding the terms
    // one by one would move edge pixels off the bitmap model's rotation).
    std::vector<double> fArx1, fArx2, fAry1, fAry2;
    std::vector<const uint8_t*> fSourceRows;
    int32_t fWindowFirst = INT32_MIN;
    int32_t fWindowLast = INT32_MAX;
    std::vector<int32_t> fColumnList;
    std::vector<const uint8_t*> fPixelAddresses; // of one row, reused
};

// The inclusive rectangle Rect of Source (each side clamped into the source) as a bitmap of
// its own: Right - Left + 1 x Bottom - Top + 1 pixels in the source's format and alignment.
// Rows and segments of byte formats are the source's own memory, offset by the left edge.
// An rs1g row whose left edge is not on a byte boundary cannot be addressed that way; such
// rows are copied, shifted to bit 0, into a row buffer of the view (valid until the next row
// question). Palette questions go to the source; the alpha channel is a clipped view of the
// source's alpha channel, made on the first AlphaChannel call.
class TRSVirtualClippedBitmap : public TRSBitmap {
  public:
    TRSVirtualClippedBitmap(TRSBitmap* Source, const TRect& Rect, bool FreeSourceOnDestroy);
    ~TRSVirtualClippedBitmap() override;

    TRGB* GetPaletteBuffer() override;
    TRGB GetPalette(int32_t index) const override;
    int32_t GetPaletteLength() const override;
    int32_t GetPaletteUsed() const override;
    // A clipped view of the source's alpha channel (which the source creates fully opaque
    // when it has none), made once and owned; nullptr for an alpha source.
    TRSBitmap* AlphaChannel() override;
    // That view, or nullptr until AlphaChannel was called.
    TRSBitmap* AlphaChannelOpt() override;

    TRSBitmap* Source() const { return fSource; }
    // The clamped rectangle, inclusive on all four sides.
    const TRect& ClipRect() const { return fRect; }

  private:
    class TRowSource;
    TRSBitmap* fSource = nullptr;
    TRect fRect;
    bool fFreeSourceOnDestroy = false;
    std::unique_ptr<TRSVirtualClippedBitmap> fAlphaChannel;
};

} // namespace rs
