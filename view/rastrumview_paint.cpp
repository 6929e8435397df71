// The image view's painting (rsviewpainting.h): the window's paint, the composition of the
// layers into the back buffer, the front buffer, the composition kept below a dragged layer,
// the live background, the gathered invalidation and the copies of frames into other views:
// the view's side of the part and the view's names of it.
#include <algorithm>
#include <cstring>

#include "graphics.h"
#include "rastrumio.h"
#include "rastrumview.h"
#include "rastrumview_p.h"
#include "rsblur.h"
#include "rsmessages.h"
#include "rsutils_fit.h"
#include "rsviewlayerediting.h"
#include "rsviewoverlays.h"
#include "rsviewpainting.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"
#include "syscolors.h"

namespace rs {

// ---------------------------------------------------------------------------------------
// The view's side

class TRastrumView::TPaintHost final : public IRSViewPaintingHost {
  public:
    explicit TPaintHost(TRastrumView& View) : V(View) {}
    // The selection's outline is derived from the mask, so it is dropped here once the mask has
    // been touched.
    void PaintMaskTouched() override { V.fParts->Sel->DropMaskOutline(); }
    void PaintGadgets(TRSBitmap& Bitmap) override {
        // The order decides what covers what: layer gadgets at the bottom, the selection overlay
        // above them and the pixel grid on top.
        V.fParts->LayerEdit->PaintLayerGadgets(Bitmap);
        V.fParts->Sel->PaintSelectionOverlay(Bitmap);
        V.fParts->Overlays->PaintPixelGrid(Bitmap);
    }
    bool PaintOutlineShown() override {
        // The question has a side effect: the selection timer is brought up to date before the
        // answer is read, so skipping the call also skips that upkeep.
        V.fParts->Sel->UpkeepSelectionTimer();
        return V.fParts->Sel->OutlineShown();
    }
    void PaintOutline(TBitmap& Front, const TRect& Rect) override {
        V.fParts->Sel->PaintSelectionOutline(Front, Rect);
    }
    bool PaintHasOverlays() override {
        // An enabled tool counts as an overlay even when the overlays part has none, because the
        // tools paint through that part's host in OverlaysToolsPaint.
        return V.fParts->Overlays->HasWindowOverlays() || V.fParts->Mouse->AnyToolEnabled();
    }
    void PaintOverlays(TBitmap& Front, const TRect& Rect) override {
        V.fParts->Overlays->PaintWindowOverlays(Front, Rect);
    }
    void PaintRulers(TCanvas& Canvas) override {
        // The rulers stand over everything at the client's edges.
        if (V.fParts->Rulers->Showing())
            V.fParts->Rulers->Rulers()->Paint(Canvas);
    }
    // Hands back the video part's answer, which by its type need not be Front itself, so the
    // caller should look at the result and not assume.
    TBitmap* PaintVideo(TBitmap* Front, const TRect& Rect) override {
        return V.fParts->Video->Paint(Front, Rect);
    }
    const TBitmap* PaintTransitionFrame() override { return V.fParts->Transitions->Frame(); }
    TRSViewBackgroundParams PaintBackgroundParams() override { return V.BackgroundParams(); }
    TColor PaintColour() override { return V.Background(); }
    // Calls the base class setter by name, so whatever the view itself adds to a background change
    // is not entered from the paint part.
    void PaintSetColour(TColor Value) override { V.TRSView::SetBackground(Value); }
    TRSBackgroundStyle PaintBackgroundStyle() override { return V.BackgroundStyle(); }
    TRSSoftCropMode PaintSoftCrop() override { return V.fParts->Overlays->SoftCrop(); }
    int32_t PaintSoftCropValue() override { return V.fParts->Overlays->SoftCropValue(); }
    bool PaintFastDrawing() override { return V.LayersFastDrawingActive(); }
    // While a rotation is previewed the layers' filter is used if the editing part asks for it;
    // otherwise rsrNone turns filtering off.
    TRSAntialiasMode PaintPreviewRotationFilter() override {
        return V.fParts->LayerEdit->RotationUseFilterOnPreview() ? V.fParts->LayerOps->LayersRotationFilter()
                                                                 : TRSAntialiasMode::rsrNone;
    }
    // There is no separate resizing flag: a grip other than rsNone being held is what counts.
    bool PaintResizing() override { return V.fParts->StackEditor->Resizing() != TRSGrip::rsNone; }
    int32_t PaintDraggedItem() override { return V.fParts->StackEditor->DraggedItem(); }
    void PaintRefreshLayersRect() override { V.fParts->LayerOps->RefreshLayersRect(); }
    TRSBitmap* PaintImage() override { return V.fRSBitmap; }
    bool PaintToolsNeedBack() override { return V.fParts->Mouse->ToolsNeedBackBufferUpdate(); }
    bool PaintToolsOwnRect(const TRect& Rect) override {
        return V.fParts->Mouse->ToolsPaintRectExclusive(Rect);
    }
    void PaintToolsBack(TRSBitmap& Back) override { V.fParts->Mouse->ToolsPaintBackBuffer(Back); }
    int32_t PaintClientWidth() override { return V.ClientWidth(); }
    int32_t PaintClientHeight() override { return V.ClientHeight(); }
    int32_t PaintWidth() override { return V.Width(); }
    int32_t PaintHeight() override { return V.Height(); }
    bool PaintCanPaint() override { return V.CanPaint(); }
    const std::vector<TRect>& PaintRects() override { return V.PaintRects(); }
    void PaintToScreen(const TBitmap& Bitmap, const TRect& Rect) override { V.CopyToScreen(Bitmap, Rect); }
    void PaintRepaintRect(const TRect& Rect) override { V.InvalidateClientRect(Rect); }
    void PaintSetReason(TRSUpdateReason Reason) override { V.SetUpdateReason(Reason); }
    // Handled keeps the value the caller gave it when no handler is set, so it must be initialised
    // before the call.
    void PaintDrawBackground(TCanvas& Canvas, const TRect& Rect, bool& Handled) override {
        if (V.OnDrawBackground)
            V.OnDrawBackground(&V, Canvas, Rect, Handled);
    }
    void PaintDrewLayer(TRSBitmap& Dest, int32_t Index) override {
        if (V.OnDrawLayer)
            V.OnDrawLayer(&V, Dest, Index);
    }
    void PaintDrewBack() override {
        if (V.OnDrawBackBuffer)
            V.OnDrawBackBuffer(&V);
    }
    void PaintPainted() override {
        if (V.OnPaint)
            V.OnPaint(&V);
    }
    // One of these three handlers is enough for true. OnPaint, OnDrawBackBuffer and OnDrawCanvas
    // are left out, so setting just those does not change the answer.
    bool PaintHasDrawHandlers() override {
        return V.OnDrawBackground || V.OnDrawLayer || V.OnBeforeDrawLayer;
    }
    // Goes out through the view's PaintToEx, which forwards to the part's PaintTo. Calling it from
    // within PaintTo would therefore lead straight back there.
    void PaintCompose(TRSBitmap& Bitmap, const TRect* UpdRect, bool DrawBackground,
                      bool DrawGadgets) override {
        V.PaintToEx(Bitmap, UpdRect, DrawBackground, DrawGadgets);
    }
    void PaintAfterLayer(int32_t Index, TRSBitmap& Dest, const TRect* UpdRect) override {
        V.DoAfterPaintLayer(Index, Dest, UpdRect);
    }
    void PaintLayerOuter(TRSBitmap& Dest, int32_t Index) override {
        V.fParts->LayerEdit->DrawLayerOuter(Dest, Index);
    }
    TRastrumView* PaintSelf() override { return &V; }
    // Gives direct access to another view's paint part, as the copying of frames between views
    // needs. The reference is lent and lasts as long as that view keeps its part.
    TRSViewPainting& PaintingOf(TRastrumView& Other) override { return *Other.fParts->Paint; }

  private:
    TRastrumView& V;
};

// The host refers to View without owning it, so the view must live longer than the host.
std::unique_ptr<IRSViewPaintingHost> TRastrumView::NewPaintHost(TRastrumView& View) {
    return std::make_unique<TPaintHost>(View);
}

// ---------------------------------------------------------------------------------------
// The view's names

void TRastrumView::PaintWindow(const TRect& Rect) {
    fParts->Paint->PaintWindow(Rect);
}

void TRastrumView::PaintToEx(TRSBitmap& ABitmap, const TRect* UpdRect, bool drawBackground,
                             bool drawGadgets) {
    fParts->Paint->PaintTo(ABitmap, UpdRect, drawBackground, drawGadgets);
}

void TRastrumView::ComposeBackBuffer(const TRect& Part) {
    fParts->Paint->ComposeBack(Part);
}

TBitmap* TRastrumView::ComposeFrontBuffer(const TRect& Rect, const std::vector<TRect>& Parts) {
    return fParts->Paint->ComposeFront(Rect, Parts);
}

TBitmap* TRastrumView::BackBuffer() {
    // Comes from the same buffer that BackBufferRS returns, so the two are views of one image and
    // the caller must not free this pointer.
    return fParts->Paint->BackBuffer().VclBitmap();
}

TRSBitmap& TRastrumView::BackBufferRS() {
    return fParts->Paint->BackBuffer();
}

bool TRastrumView::BackBufferDirty() const {
    return fParts->Paint->BackDirty;
}

int32_t TRastrumView::MinBitmapSize() const {
    return fParts->Paint->MinBitmapSize;
}

void TRastrumView::SetMinBitmapSize(int32_t V) {
    // Stores the number and nothing more; buffers that already exist are not resized here.
    fParts->Paint->MinBitmapSize = V;
}

void TRastrumView::DropDragCache() {
    fParts->Paint->DropDrag();
}

int32_t TRastrumView::DragCacheLayer() const {
    // Asks the stack editor, not the paint part, so it names the dragged item even if nothing has
    // been cached for it. DragBelowCached tells whether the cache is there.
    return fParts->StackEditor->DraggedItem();
}

std::vector<double> TRastrumView::DragCacheKey(const TRSBitmap& ABitmap, int32_t Below) {
    return fParts->Paint->DragKey(ABitmap, Below);
}

bool TRastrumView::DragBelowCached() const {
    return fParts->Paint->DragCached();
}

void TRastrumView::DrawBackgroundToCanvas(TCanvas& ACanvas, int32_t iWidth, int32_t iHeight) {
    fParts->Paint->DrawBackgroundTo(ACanvas, iWidth, iHeight);
}

void TRastrumView::AddToPendingInvalidateRect(const TRect& Rect, bool Reset) {
    // With Reset true the gathered area is dropped and Rect is ignored, not used as a new start.
    // To begin afresh with a rectangle, call once with true and again with false.
    Reset ? fParts->Paint->Pending.Reset() : fParts->Paint->Pending.Add(Rect);
}

void TRastrumView::InvalidatePendingRect() {
    fParts->Paint->InvalidatePending();
}

TRect TRastrumView::PendingInvalidateRect() const {
    // Reads the gathered area and leaves it in place, whereas Take empties it.
    return fParts->Paint->Pending.Rect();
}

const TRSBitmap* TRastrumView::LiveBackground() const {
    return fParts->Paint->LiveBackground();
}

void TRastrumView::UpdateLiveBackground(TRSBitmap* Source) {
    fParts->Paint->UpdateLive(Source);
}

void TRastrumView::UpkeepLiveBackground() {
    fParts->Paint->UpkeepLive();
}

void TRastrumView::GetRenderRectangles(int32_t& xDst, int32_t& yDst, int32_t& dxDst, int32_t& dyDst,
                                       int32_t& xSrc, int32_t& ySrc, int32_t& dxSrc, int32_t& dySrc) {
    fParts->Paint->RenderRectangles(xDst, yDst, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc);
}

void TRastrumView::BeginPostFrames(TRastrumView* Target, int32_t Delay, int32_t Interval) {
    fParts->Paint->BeginPostFrames(Target, Delay, Interval);
}

void TRastrumView::EndPostFrames(TRastrumView* Target) {
    fParts->Paint->EndPostFrames(Target);
}

void TRastrumView::ReleasePostFrames() {
    fParts->Paint->ReleasePostFrames();
}

int32_t TRastrumView::PostFramesCount() const {
    return fParts->Paint->PostFramesCount();
}

TRSPostFramesTarget* TRastrumView::PostFrames(int32_t Index) const {
    return fParts->Paint->PostFrames(Index);
}

// Called after each layer is composed (nothing here; descendants draw over a layer).
void TRastrumView::DoAfterPaintLayer(int32_t LayerIndex, TRSBitmap& Dest, const TRect* UpdRect) {
    (void)LayerIndex, (void)Dest, (void)UpdRect;
}

// ---------------------------------------------------------------------------------------
// Gathered invalidation

void TRSPendingRect::Add(const TRect& Rect) {
    // A rectangle with left and right both 0 is taken as empty. Merging 0, 0, 0, 0 into 10, 10,
    // 20, 20 would otherwise stretch the area to 0, 0, 20, 20. The heights are not looked at, and
    // a zero width elsewhere, such as 3 to 3, is not skipped.
    if (Rect.Left == 0 && Rect.Right == 0)
        return;
    // The first rectangle is taken whole, so that the bounds standing for "empty" do not enter the
    // union.
    if (Empty()) {
        fRect = Rect;
        return;
    }
    // Grows to the smallest rectangle around both: 10, 10, 50, 40 joined with 30, 5, 80, 20 gives
    // 10, 5, 80, 40. The result can include ground that neither covered, which costs some extra
    // repainting but loses nothing.
    fRect.Left = std::min(fRect.Left, Rect.Left);
    fRect.Top = std::min(fRect.Top, Rect.Top);
    fRect.Right = std::max(fRect.Right, Rect.Right);
    fRect.Bottom = std::max(fRect.Bottom, Rect.Bottom);
}

TRect TRSPendingRect::Take() {
    // Copied before Reset, which clears the member; the next Add then starts a new area.
    const TRect r = fRect;
    Reset();
    return r;
}

} // namespace rs
