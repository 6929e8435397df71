/*
 * Turns the class library's drawing calls into QPainter calls on a page being printed. The canvas
 * holds the drawing state itself (origin, clip, pen position, text alignment, background mode),
 * and the setters change only these fields. A drawing method first hands the state it needs to the
 * painter through Prepare and then draws, so a setter affects later calls and not what is already
 * on the page. Measuring methods use the painter's device but leave its state alone. Callers pass
 * logical coordinates, which differ from device pixels only by the viewport origin.
 */
#pragma once
// The printer's canvas: TCanvas over the QPainter of a print job (platform/*.cpp only).
#include <QPainter>

#include "graphics.h"

namespace rs {

// Draws in device pixels straight onto the job's painter, so images keep their own
// resolution and text stays text in a PDF. It serves what printing draws: lines, shapes,
// fills, text and bitmaps (Draw, StretchDraw, StretchDIBits) with the viewport origin and
// clip rectangles. A printer cannot be read back: Pixels answers -1, copies from the
// printer's canvas, FloodFill and world transforms do nothing.
class TPrinterCanvas final : public TCanvas {
  public:
    // Page: the printable area in device pixels (ClipRect without a clip).
    TPrinterCanvas(QPainter& Painter, int32_t PixelsPerInch, const TRect& Page);

    using TCanvas::Ellipse;
    using TCanvas::Polygon;
    using TCanvas::Polyline;
    using TCanvas::Rectangle;
    using TCanvas::RoundRect;

    TPoint PenPos() const override { return fPenPos; }
    void SetPenPos(TPoint Value) override { fPenPos = Value; }
    void MoveTo(int32_t X, int32_t Y) override { fPenPos = {X, Y}; }
    void LineTo(int32_t X, int32_t Y) override;
    void Rectangle(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) override;
    void Ellipse(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) override;
    void RoundRect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3) override;
    void Polygon(const TPoint* Points, int32_t Count) override;
    void Polyline(const TPoint* Points, int32_t Count) override;
    void Arc(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
    void Pie(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
    void Chord(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
    bool ArcDirectionClockwise() const override { return false; }
    void SetArcDirectionClockwise(bool) override {}
    void FillRect(const TRect& Rect) override;
    void FrameRect(const TRect& Rect) override;
    void DrawFocusRect(const TRect&) override {}
    void FloodFill(int32_t, int32_t, TColor, TFillStyle) override {}
    TColor Pixels(int32_t, int32_t) const override { return static_cast<TColor>(-1); }
    void SetPixels(int32_t X, int32_t Y, TColor Value) override;
    void TextOut(int32_t X, int32_t Y, const std::string& Text) override;
    void TextRect(const TRect& Rect, int32_t X, int32_t Y, const std::string& Text) override;
    TSize TextExtent(const std::string& Text) const override;
    bool ExtTextOut(int32_t X, int32_t Y, uint32_t Options, const TRect* Rect,
                    const std::string& Text) override;
    int32_t DrawText(const std::string& Text, TRect& Rect, uint32_t Format) override;
    bool GetTextMetrics(TTextMetric& Metric) const override;
    uint32_t TextAlign() const override { return fTextAlign; }
    void SetTextAlign(uint32_t Value) override { fTextAlign = Value; }
    void Draw(int32_t X, int32_t Y, TBitmap& Graphic) override;
    void StretchDraw(const TRect& Rect, TBitmap& Graphic) override;
    void CopyRect(const TRect&, TCanvas&, const TRect&) override {}
    // False tells the caller that nothing was copied; pixels held in memory can go through
    // StretchDIBits instead.
    bool BitBlt(int32_t, int32_t, int32_t, int32_t, TCanvas&, int32_t, int32_t, TCopyMode) override {
        return false;
    }
    bool StretchBlt(int32_t, int32_t, int32_t, int32_t, TCanvas&, int32_t, int32_t, int32_t, int32_t,
                    TCopyMode) override {
        return false;
    }
    int32_t StretchDIBits(int32_t XDest, int32_t YDest, int32_t DestWidth, int32_t DestHeight, int32_t XSrc,
                          int32_t YSrc, int32_t SrcWidth, int32_t SrcHeight, const void* Bits,
                          const TDIBDescription& Info, TCopyMode Rop) override;
    TStretchBltMode StretchBltMode() const override { return fStretchMode; }
    void SetStretchBltMode(TStretchBltMode Value) override { fStretchMode = Value; }
    int32_t SaveDC() override;
    bool RestoreDC(int32_t SavedDC) override;
    TGraphicsMode GraphicsMode() const override { return TGraphicsMode::GM_COMPATIBLE; }
    // The mode cannot change, so the previous mode it returns is the same as the current one.
    TGraphicsMode SetGraphicsMode(TGraphicsMode) override { return TGraphicsMode::GM_COMPATIBLE; }
    // False means the transform was not taken, so a caller has to scale or rotate its coordinates
    // itself.
    bool SetWorldTransform(const TXForm&) override { return false; }
    bool ModifyWorldTransform(const TXForm&, TModifyWorldTransformMode) override { return false; }
    TXForm GetWorldTransform() const override { return TXForm{}; }
    TPoint ViewportOrg() const override { return fOrigin; }
    bool SetViewportOrgEx(int32_t X, int32_t Y, TPoint* Old = nullptr) override;
    bool OffsetViewportOrgEx(int32_t DX, int32_t DY, TPoint* Old = nullptr) override;
    TBackgroundMode BkMode() const override { return fBkMode; }
    TBackgroundMode SetBkMode(TBackgroundMode Mode) override;
    TPolyFillMode PolyFillMode() const override { return fFillMode; }
    void SetPolyFillMode(TPolyFillMode Mode) override { fFillMode = Mode; }
    TRect ClipRect() const override;
    bool IntersectClipRect(const TRect& Rect) override;
    bool SelectClipRect(const TRect* Rect) override;
    // The same shift that Prepare gives the painter, so both agree on where a point lands: with
    // origin (100, 50), (5, 5) is device pixel (105, 55). DeviceToLogical is its inverse.
    TPoint LogicalToDevice(TPoint P) const override { return {P.X + fOrigin.X, P.Y + fOrigin.Y}; }
    TPoint DeviceToLogical(TPoint P) const override { return {P.X - fOrigin.X, P.Y - fOrigin.Y}; }

  private:
    // One SaveDC level. Font, Pen and Brush are objects of its own, not pointers to the canvas's.
    struct TSaved {
        TPoint Origin;
        TRect Clip;
        bool Clipped;
        TBackgroundMode BkMode;
        uint32_t TextAlign;
        TFont Font;
        TPen Pen;
        TBrush Brush;
    };
    // The painter set up for outlines (Outline) or fills only, in device pixels.
    void Prepare(bool Outline, bool Fill);
    // Dest is in logical coordinates and Source in pixels of Image; the image is scaled when their
    // sizes differ.
    void DrawImage(const QRect& Dest, const QImage& Image, const QRect& Source);

    // Not owned: the painter must outlive the canvas and be active on its device while the canvas
    // draws or measures.
    QPainter& fPainter;
    // In device pixels, so it does not move with the origin. IntersectClipRect starts from it when
    // no clip is set.
    TRect fPage;
    // In logical coordinates: after a change of origin the same position names another place on
    // the sheet.
    TPoint fPenPos;
    // Device pixel at which logical (0, 0) lies.
    TPoint fOrigin;
    // In device pixels, right and bottom edges excluded. It counts only while fClipped is true;
    // SelectClipRect(nullptr) leaves the old values here.
    TRect fClip;
    bool fClipped = false;
    // OPAQUE makes ExtTextOut fill behind the text with the brush's colour, unless the brush is
    // clear.
    TBackgroundMode fBkMode = TBackgroundMode::OPAQUE;
    TPolyFillMode fFillMode = TPolyFillMode::ALTERNATE;
    TStretchBltMode fStretchMode = TStretchBltMode::BLACKONWHITE;
    // With 0 none of the alignment tests in ExtTextOut match, so X and Y name the top left corner
    // of the text.
    uint32_t fTextAlign = 0;
    // Level n is at index n - 1. RestoreDC shortens the list, so levels above the restored one
    // cannot be used again.
    std::vector<TSaved> fSaved;
};

} // namespace rs
