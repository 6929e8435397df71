// The bitmap's antialiasing canvases (TRSCanvas over the class-library canvas, the region
// canvas, Rectangle), apart from the storage, geometry and region units so that a program
// that never draws does not link the drawing back end (bitmap GUI library, rs_bitmap_gui).
#include <memory>

#include "rsdefs.h"
#include "rsgdiplus.h"
#include "rsxbitmaps.h"

namespace rs {

// The wrapper is built on the first call and kept in fRSCanvas, so later calls share its pen,
// brush and other state. A bitmap without a canvas gives null.
TRSCanvas* TRSBitmap::RSCanvas() {
    TCanvas* c = Canvas();
    if (!c)
        return nullptr;
    if (!fRSCanvas)
        fRSCanvas.reset(new TRSCanvas(c, true, true));
    return fRSCanvas.get();
}

// Draws through the shared RSCanvas, so the pen and brush set here stay in force for later drawing
// on it. clNone as a colour drops the outline or the fill.
void TRSBitmap::Rectangle(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TColor PenColor, int32_t PenWidth,
                          int32_t PenTransparency, TColor BrushColor, int32_t BrushTransparency) {
    TRSCanvas* canvas = RSCanvas();
    if (!canvas)
        return;
    TRSPen& pen = canvas->Pen();
    if (PenColor != clNone) {
        pen.SetStyle(TPenStyle::psSolid);
        pen.SetColor(PenColor);
    } else {
        pen.SetStyle(TPenStyle::psClear);
    }
    pen.SetWidth(static_cast<float>(PenWidth));
    pen.SetTransparency(PenTransparency);
    TRSBrush& brush = canvas->Brush();
    if (BrushColor != clNone) {
        brush.SetStyle(TBrushStyle::bsSolid);
        brush.SetColor(BrushColor);
    } else {
        brush.SetStyle(TBrushStyle::bsClear);
    }
    brush.SetTransparency(BrushTransparency);
    canvas->Rectangle(X1, Y1, X2, Y2);
}

// The region keeps a plain pointer to this bitmap, which must therefore outlive the returned
// canvas.
std::unique_ptr<TRSCanvas> TRSBitmap::CreateROICanvas(const TRect& Rect, bool AntiAlias, bool UseGDIPlus,
                                                      bool PerformAlphaCompositing) {
    int32_t x1 = Rect.Left, y1 = Rect.Top, x2 = Rect.Right, y2 = Rect.Bottom;
    OrderCorners(x1, y1, x2, y2);
    // Corners are inclusive: x from 10 to 19 gives a region 10 pixels wide.
    std::unique_ptr<TRSBitmap> roi =
        CreateROIBitmap(TRect(x1, y1, x2, y2), TRSPixelFormat::rs24RGB, PerformAlphaCompositing);
    std::unique_ptr<TRSCanvas> canvas;
    try {
        canvas = std::make_unique<TRSCanvas>(roi->Canvas(), AntiAlias, UseGDIPlus);
    } catch (...) {
        roi->fROIOriginalBitmap = nullptr; // nothing was drawn: leave the parent alone
        throw;
    }
    // From here the region travels as a raw pointer, until ROICanvasDestroyed takes it back and
    // deletes it.
    canvas->SetROIBitmap(roi.release());
    canvas->OnDestroy = &TRSBitmap::ROICanvasDestroyed;
    // Callers draw in parent coordinates: with x1 = 40, parent x 45 lands in region column 5.
    canvas->Translate(-static_cast<double>(x1), -static_cast<double>(y1));
    // Drawn pixels replace the transparent black with their own colour and alpha; blending with
    // the parent waits for CommitROI.
    if (PerformAlphaCompositing)
        canvas->SetCompositingMode(TRSCanvasCompositingMode::rsCompositingModeSourceCopy,
                                   TRSCanvasCompositingQuality::rsCompositingQualityHighQuality);
    return canvas;
}

std::unique_ptr<TRSCanvas> TRSBitmap::CreateROICanvas(bool AntiAlias, bool UseGDIPlus,
                                                      bool PerformAlphaCompositing) {
    return CreateROICanvas(TRect(0, 0, Width() - 1, Height() - 1), AntiAlias, UseGDIPlus,
                           PerformAlphaCompositing);
}

void TRSBitmap::ROICanvasDestroyed(TObject* Sender) {
    auto* canvas = dynamic_cast<TRSCanvas*>(Sender);
    if (!canvas)
        return;
    // Owns the region again, so it is freed on leaving, after the canvas has dropped its pointer.
    std::unique_ptr<TRSBitmap> roi(dynamic_cast<TRSBitmap*>(canvas->ROIBitmap()));
    canvas->SetROIBitmap(nullptr);
    canvas->ResetTransform();
    roi.reset(); // commits
}

} // namespace rs
