/*
 * Ties bitmaps to Qt: an image object that hangs off a bitmap's storage, and a canvas that
 * implements the drawing interface. The canvas holds its current device-context settings in one
 * plain TDCState, while the saved ones are bundled with a font, pen and brush and kept in a list,
 * so that a whole drawing setup can be put back together. SaveDC and RestoreDC work as a pair
 * around that list. The image depends on the bitmap's rows and must not outlive them.
 */
#pragma once
// The Qt side of TBitmap and the canvas over QPainter (platform/graphics*.cpp only).
#include <QImage>
#include <QRegion>
#include <QTransform>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "graphics.h"
#include "graphics_store_p.h"

namespace rs {

// The GUI part's Qt image over a bitmap's rows (made on demand, dropped by the storage
// whenever the rows, the format or the table change).
struct TQtBitmapImage : TBitmapGuiData {
    // A QImage made over outside memory does not own it, so it has to go before the rows are freed
    // or moved. Deriving from TBitmapGuiData lets the Qt-free storage hold and delete it through
    // the virtual destructor.
    QImage image;
};

// One saved or current device-context state.
struct TDCState {
    TPoint penPos;
    TGraphicsMode graphicsMode = TGraphicsMode::GM_COMPATIBLE;
    TXForm xform;
    // A whole-pixel shift kept apart from xform, so either can change without recomputing the
    // other.
    TPoint viewportOrg;
    TBackgroundMode bkMode = TBackgroundMode::OPAQUE;
    TPolyFillMode polyFillMode = TPolyFillMode::ALTERNATE;
    TStretchBltMode stretchMode = TStretchBltMode::BLACKONWHITE;
    bool arcClockwise = false;
    uint32_t textAlign = 0;
    // No value means no clip is set, which differs from an empty region, where nothing can be
    // drawn. Being in device pixels, the region does not follow later changes of xform or
    // viewportOrg.
    std::optional<QRegion> clip; // device pixels
};

// The tools are held by value next to the state, so later changes to the canvas's font, pen or
// brush do not reach a saved record.
struct TCanvasSaved {
    TDCState state;
    TFont font;
    TPen pen;
    TBrush brush;
};

// The canvas over QPainter: the drawing back end that RegisterGuiPlatform installs.
class TQtCanvas final : public TCanvas {
  public:
    explicit TQtCanvas(TBitmap* Owner) : TCanvas(Owner) {}
    // A static function returning the base type, so it can serve as a factory for code that knows
    // only TCanvas.
    static std::unique_ptr<TCanvas> Create(TBitmap* Owner) { return std::make_unique<TQtCanvas>(Owner); }

    using TCanvas::Ellipse;
    using TCanvas::Polygon;
    using TCanvas::Polyline;
    using TCanvas::Rectangle;
    using TCanvas::RoundRect;

    TPoint PenPos() const override;
    void SetPenPos(TPoint Value) override;
    void MoveTo(int32_t X, int32_t Y) override;
    void LineTo(int32_t X, int32_t Y) override;
    // Declaring this name here would hide the base's other overloads of it; the using lines above
    // keep those callable on a TQtCanvas. A new override of an overloaded name needs the same.
    void Rectangle(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) override;
    void Ellipse(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) override;
    void RoundRect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3) override;
    // The array carries no length of its own: Points must have at least Count elements.
    void Polygon(const TPoint* Points, int32_t Count) override;
    void Polyline(const TPoint* Points, int32_t Count) override;
    // By GDI convention the first two points bound the ellipse and the last two give the
    // directions in which the arc starts and ends; they need not lie on the curve.
    void Arc(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3, int32_t X4,
             int32_t Y4) override;
    void Pie(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3, int32_t X4,
             int32_t Y4) override;
    void Chord(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3, int32_t X4,
               int32_t Y4) override;
    bool ArcDirectionClockwise() const override;
    void SetArcDirectionClockwise(bool Value) override;
    void FillRect(const TRect& Rect) override;
    void FrameRect(const TRect& Rect) override;
    void DrawFocusRect(const TRect& Rect) override;
    void FloodFill(int32_t X, int32_t Y, TColor Color, TFillStyle FillStyle) override;
    TColor Pixels(int32_t X, int32_t Y) const override;
    void SetPixels(int32_t X, int32_t Y, TColor Value) override;
    void TextOut(int32_t X, int32_t Y, const std::string& Text) override;
    void TextRect(const TRect& Rect, int32_t X, int32_t Y, const std::string& Text) override;
    TSize TextExtent(const std::string& Text) const override;
    bool ExtTextOut(int32_t X, int32_t Y, uint32_t Options, const TRect* Rect,
                    const std::string& Text) override;
    // Rect is not const, so the call may change it; pass a copy if the original is still needed.
    int32_t DrawText(const std::string& Text, TRect& Rect, uint32_t Format) override;
    bool GetTextMetrics(TTextMetric& Metric) const override;
    uint32_t TextAlign() const override;
    void SetTextAlign(uint32_t Value) override;
    void Draw(int32_t X, int32_t Y, TBitmap& Graphic) override;
    void StretchDraw(const TRect& Rect, TBitmap& Graphic) override;
    void CopyRect(const TRect& Dest, TCanvas& Source, const TRect& SourceRect) override;
    bool BitBlt(int32_t X, int32_t Y, int32_t Width, int32_t Height, TCanvas& Source, int32_t XSrc,
                int32_t YSrc, TCopyMode Rop) override;
    bool StretchBlt(int32_t X, int32_t Y, int32_t Width, int32_t Height, TCanvas& Source, int32_t XSrc,
                    int32_t YSrc, int32_t WidthSrc, int32_t HeightSrc, TCopyMode Rop) override;
    // Bits is a bare address without a size, so Info has to match the rows it points to.
    int32_t StretchDIBits(int32_t XDest, int32_t YDest, int32_t DestWidth, int32_t DestHeight, int32_t XSrc,
                          int32_t YSrc, int32_t SrcWidth, int32_t SrcHeight, const void* Bits,
                          const TDIBDescription& Info, TCopyMode Rop) override;
    TStretchBltMode StretchBltMode() const override;
    void SetStretchBltMode(TStretchBltMode Value) override;
    // The number returned names the saved state and is what RestoreDC takes.
    int32_t SaveDC() override;
    bool RestoreDC(int32_t SavedDC) override;
    TGraphicsMode GraphicsMode() const override;
    TGraphicsMode SetGraphicsMode(TGraphicsMode Mode) override;
    bool SetWorldTransform(const TXForm& XForm) override;
    bool ModifyWorldTransform(const TXForm& XForm, TModifyWorldTransformMode Mode) override;
    TXForm GetWorldTransform() const override;
    TPoint ViewportOrg() const override;
    // Default arguments follow the static type: a call through TCanvas uses the default declared
    // there, not this one.
    bool SetViewportOrgEx(int32_t X, int32_t Y, TPoint* Old = nullptr) override;
    bool OffsetViewportOrgEx(int32_t DX, int32_t DY, TPoint* Old = nullptr) override;
    TBackgroundMode BkMode() const override;
    TBackgroundMode SetBkMode(TBackgroundMode Mode) override;
    TPolyFillMode PolyFillMode() const override;
    void SetPolyFillMode(TPolyFillMode Mode) override;
    TRect ClipRect() const override;
    bool IntersectClipRect(const TRect& Rect) override;
    bool SelectClipRect(const TRect* Rect) override;
    // Both conversions give whole units, so a round trip need not return the same point: when the
    // transform halves, several logical points share one device pixel.
    TPoint LogicalToDevice(TPoint P) const override;
    TPoint DeviceToLogical(TPoint P) const override;

    TDCState state;
    // Each record has its own allocation, so its address stays the same when the vector grows.
    // Records still here are freed with the canvas.
    std::vector<std::unique_ptr<TCanvasSaved>> saved;
};

} // namespace rs
