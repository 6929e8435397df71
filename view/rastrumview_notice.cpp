// Invalidation gathered over several changes, the blurred live background, the render
// rectangles and the paint hooks of the layers, and the public conversion to image layers.
#include "rastrumview.h"
#include "rastrumview_p.h"
#include "rsblur.h"
#include "rsutils_fit.h"
#include "rsxbitmaps.h"
#include "rsxlayers_layer.h"
#include "syscolors.h"

namespace rs {

void TRastrumView::AddToPendingInvalidateRect(const TRect& Rect, bool Reset) {
    TRect& p = fPendingInvalidateRect;
    if (Reset) {
        p = TRect{0, 0, 0, 0};
        return;
    }
    if (Rect.Left == 0 && Rect.Right == 0)
        return;
    if (p.Left == 0 && p.Right == 0) {
        p = Rect;
        return;
    }
    p.Left = std::min(p.Left, Rect.Left);
    p.Top = std::min(p.Top, Rect.Top);
    p.Right = std::max(p.Right, Rect.Right);
    p.Bottom = std::max(p.Bottom, Rect.Bottom);
}

void TRastrumView::InvalidatePendingRect() {
    if (fPendingInvalidateRect.Left != 0 || fPendingInvalidateRect.Right != 0)
        InvalidateClientRect(fPendingInvalidateRect);
    fPendingInvalidateRect = TRect{0, 0, 0, 0};
}

// The source covers the whole control, centred (its aspect kept, enlarged and cropped as
// needed), drawn at three quarters over the background colour without a filter, then blurred
// with a radius of 8. Any failure leaves the live background empty.
void TRastrumView::UpdateLiveBackground(TRSBitmap* Source) {
    fNeedUpdateLiveBackground = false;
    if (!fBuffers->fLiveBackground)
        fBuffers->fLiveBackground = std::make_unique<TRSBitmap>();
    fBuffers->fLiveBackground->Clear();
    if (!Source || Source->IsEmpty() || Width() <= 0 || Height() <= 0)
        return;
    try {
        TRSBitmap& live = *fBuffers->fLiveBackground;
        live.Allocate(Width(), Height(), TRSPixelFormat::rs24RGB);
        live.Fill(static_cast<double>(static_cast<uint32_t>(ColorToRGB(Background())) & 0xFFFFFF));
        const TRect r = CalcFitImageRect(Source->Width(), Source->Height(), live.Width(), live.Height(), 0, 0,
                                         true, true, true, true, 0, true);
        Source->RenderToTRSBitmapEx(&live, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top, 0, 0,
                                    Source->Width(), Source->Height(), true, 255, TResampleFilter::rfNone,
                                    TRSRenderOperation::rslNormal, 0.75);
        BlurBitmap(live, nullptr, {}, 8);
    } catch (...) {
        fBuffers->fLiveBackground->Clear();
    }
}

void TRastrumView::UpkeepLiveBackground() {
    if (fNeedUpdateLiveBackground && BackgroundStyle() == TRSBackgroundStyle::rsbsBlurredImage)
        UpdateLiveBackground(LayersCount() > 0 ? fLayers[0]->ImageBitmap() : nullptr);
}

void TRastrumView::GetRenderRectangles(int32_t& xDst, int32_t& yDst, int32_t& dxDst, int32_t& dyDst,
                                       int32_t& xSrc, int32_t& ySrc, int32_t& dxSrc, int32_t& dySrc) {
    RefreshLayersRect();
    BuildLuts();
    const TRSViewport::TSourceWindow w = fParts->Viewport->SourceWindow();
    xDst = OffsetX();
    yDst = OffsetY();
    dxDst = w.rx;
    dyDst = w.ry;
    xSrc = w.o1x;
    ySrc = w.o1y;
    dxSrc = w.o2x;
    dySrc = w.o2y;
}

void TRastrumView::DoAfterPaintLayer(int32_t LayerIndex, TRSBitmap& Dest, const TRect* UpdRect) {
    (void)LayerIndex, (void)Dest, (void)UpdRect;
}

void TRastrumView::LayersConvertToImageLayers(int32_t LayerIdx, double QualityFactor, bool CropAlpha,
                                              bool ConvertImages) {
    LayersConvertLayersEx(LayerIdx, TRSLayerKind::rslkImage, QualityFactor, CropAlpha, ConvertImages,
                          UndoByCode(), false);
    Update();
}

} // namespace rs
