// Layers made from content (the selection, its outline, a file, an edge, a text, the alpha
// channel), geometry baked into image layers, and the background fitted to the other layers.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <memory>

#include "graphics.h"
#include "rastrumio.h"
#include "rsdefs.h"
#include "rsgeometry.h"
#include "rsmask.h"
#include "rsmessages.h"
#include "rsmsgwords.h"
#include "rsrotate.h"
#include "rsselectionmodel.h"
#include "rsupdatelock.h"
#include "rsviewcontent.h"
#include "rsviewcontext.h"
#include "rsviewlayerops.h"
#include "rsviewport.h"
#include "rsviewselection.h"
#include "rsviewupdate.h"
#include "rsxbitmaps.h"
#include "rsxlayers_image.h"
#include "rsxlayers_polyline.h"

namespace rs {

namespace {

// A function-local static is built on first use, so a kernel set stored from another unit's static
// initialiser finds it ready. A kernel in it may be empty, so the methods below test one before
// relying on it.
TRSViewContentKernels& ContentKernelStore() {
    static TRSViewContentKernels k;
    return k;
}

const char* const kContentImageLayersOnly = "Method only supported for image layers";

// Round(A x B / C) with the product in 64 bits (A x B overflows 32 bits on large images).
int32_t ContentScaledRound(int64_t A, int64_t B, int64_t C) {
    // C is the original side and B the shown side: A = 30, B = 200, C = 100 gives 60. A zero C,
    // the original side of an empty layer, returns A unscaled instead of dividing by zero.
    return C == 0 ? static_cast<int32_t>(A) : static_cast<int32_t>(Round(static_cast<double>(A * B) / C));
}

// Crops Bitmap to its pixels that are not fully transparent; the rectangle that was kept
// (Right = -1 when nothing was cropped).
TRect CropLayerToOpaque(TRSBitmap& Bitmap) {
    // The bounds are inclusive, hence the comparison with Width() - 1. A bitmap without opaque
    // pixels stays as it is and yields Right = -1. One that is already tight is not cropped
    // either, but its full bounds are returned, so Left and Top can be added to a position without
    // a further test.
    TRect r;
    FindOpaqueBounds(Bitmap, r);
    if (r.Right < 0 || r.Bottom < 0)
        return TRect(0, 0, -1, -1);
    if (r.Left != 0 || r.Top != 0 || r.Right != Bitmap.Width() - 1 || r.Bottom != Bitmap.Height() - 1)
        Bitmap.Crop(r, clNone);
    return r;
}

// Limits the origin to at most 0 and the margins to at least 0 (Growing false), or the
// origin to at least 0 and the margins to at most 0 (Growing true: nothing may grow).
void ClampContentMargins(std::array<int32_t*, 2>& Origin, std::array<int32_t*, 4>& Margins, bool Growing) {
    // The arrays hold pointers, so the caller's own variables change. Origin and margins must be
    // limited together: with Growing false, an origin of 20 and its left margin of -20 both become
    // 0, so the layers do not shift for a cut that is not made.
    for (int32_t* v : Origin)
        *v = Growing ? std::max(*v, 0) : std::min(*v, 0);
    for (int32_t* v : Margins)
        *v = Growing ? std::min(*v, 0) : std::max(*v, 0);
}

using TContentUpdateLock = TUpdateLock<TRSViewUpdate>;

// Holds the paint lock for a scope, so an exception or an early return releases it too.
struct TContentPaintLock {
    explicit TContentPaintLock(TRSViewUpdate& U) : Update(U) { Update.LockPaint(); }
    ~TContentPaintLock() { Update.UnlockPaint(); }
    TRSViewUpdate& Update;
};

} // namespace

// The whole set is replaced, so a kernel left empty in K is gone even if an earlier call supplied
// it.
void SetViewContentKernels(TRSViewContentKernels K) {
    ContentKernelStore() = std::move(K);
}

const TRSViewContentKernels& ViewContentKernels() {
    return ContentKernelStore();
}

// Layer is a filter: -3 takes every layer, -2 the selected ones, anything else the one index. -1
// has no special meaning here and matches no list index. Index must be valid, because -2 reads the
// layer.
bool TRSViewLayerOps::LayerMatches(int32_t Index, int32_t Layer) {
    if (Layer == -3)
        return true;
    if (Layer == -2)
        return fLayers[static_cast<size_t>(Index)]->Selected();
    return Index == Layer;
}

int32_t TRSViewLayerOps::InsertCreatedLayer(std::unique_ptr<TRSLayer> Layer, int32_t idx) {
    // The insertion's undo entry of the layer's kind, as the insertion overloads record it.
    SaveInsertUndo(Layer->Kind(), InsertUndoAsked());
    // The layer is appended first and moved afterwards. Its undo entry is recorded before either
    // step, while the list is still unchanged.
    const int32_t at = LayersAdd(std::move(Layer));
    // With three layers present the new one lands at 3: idx 1 moves it down to 1, while idx 3, a
    // larger one, 0 or a negative one leaves it on top. Index 0, the background, is never
    // displaced.
    if (idx >= 1 && idx < at)
        LayersArrangeEx(at, idx, false, false, false); // part of the insertion's entry
    return fLayers.IndexOf(fLayers[static_cast<size_t>(idx >= 1 && idx < at ? idx : at)].get());
}

// Copies the selected pixels, or the whole bitmap without a selection, into a new image layer that
// covers the same place at the same scale as the source, then drops the selection.
int32_t TRSViewLayerOps::LayersCreateFromSelection(int32_t idx) {
    TContentUpdateLock lock(fCtx.Update());
    TRSLayer* cur = CurrentLayer();
    auto bmp = std::make_unique<TRSBitmap>();
    // The source's place and sizes are read before the list changes, since the scaling after the
    // insertion depends on them.
    int32_t px = cur->PosX(), py = cur->PosY();
    const int32_t W = cur->Width(), H = cur->Height();
    const int32_t OW = cur->OriginalWidth(), OH = cur->OriginalHeight();
    TRSViewSelection& sel = fCtx.Selection();
    if (sel.Model().Selected()) {
        sel.CopySelectionToBitmap(bmp.get(), !fCtx.Update().EnableAlphaChannel);
        // The selection counts in bitmap pixels, the layer's place in shown ones. For a layer at
        // 10, originally 100 wide and shown 200 wide, a selection starting at 30 gives 60 + 10 =
        // 70.
        px = ContentScaledRound(sel.SelX1(), W, OW) + cur->PosX();
        py = ContentScaledRound(sel.SelY1(), H, OH) + cur->PosY();
    } else if (TRSBitmap* src = cur->Bitmap()) {
        bmp->Assign(src);
    }
    if (idx < 0)
        idx = fLayers.Count();
    auto layer = std::make_unique<TRSImageLayer>(fHost.OpsLayerOwner(), bmp.release(), true);
    // The unique_ptr is moved away by the insertion, so this pointer is what reaches the layer
    // afterwards.
    TRSLayer* l = layer.get();
    idx = InsertCreatedLayer(std::move(layer), idx);
    l->SetPosX(px);
    l->SetPosY(py);
    // The new layer starts at its bitmap's size and takes over the source's scale: 40 pixels
    // copied from a layer shown at double size become 80 wide.
    l->SetWidth(ContentScaledRound(l->Width(), W, OW));
    l->SetHeight(ContentScaledRound(l->Height(), H, OH));
    fHost.OpsDeselect();
    return idx;
}

int32_t TRSViewLayerOps::AddPolylineFromPoints(std::vector<TPoint>& Points, int32_t idx, int32_t OriginX,
                                               int32_t OriginY, bool ClosePolygon, bool SkipSmall) {
    // Points is working storage: it is rescaled in place below, so a caller cannot use its
    // coordinates after a successful call.
    const auto n = static_cast<int32_t>(Points.size());
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    GetPointsBounds(Points, n, minX, minY, maxX, maxY);
    if (maxX <= 0 || maxY <= 0)
        return -1;
    // Both sides must be under 3 for the outline to be dropped; a thin one of 2 x 40 is kept.
    if (SkipSmall && maxX - minX < 3 && maxY - minY < 3)
        return -1;
    if (idx < 0)
        idx = fLayers.Count();
    auto layer = std::make_unique<TRSPolylineLayer>(fHost.OpsLayerOwner());
    TRSPolylineLayer* l = layer.get();
    idx = InsertCreatedLayer(std::move(layer), idx);
    l->SetPosX(OriginX + minX);
    l->SetPosY(OriginY + minY);
    l->SetWidth(maxX - minX);
    l->SetHeight(maxY - minY);
    // The box is already held by the layer's position and size, so the points become relative to
    // it, in a range of 0 to 1000, which rspbRange tells SetPoints.
    FitPointsToRect(Points, n, 0, 0, 1000, 1000, false);
    l->SetPoints(Points, ClosePolygon, TRSPointBase::rspbRange);
    return idx;
}

// Traces the mask's outlines as one point list, splits it at the separators and makes a polyline
// layer of each part that is large enough. Returns the index of the last layer made, or -1. The
// early returns leave the selection in place.
int32_t TRSViewLayerOps::LayersCreatePolylineFromSelection(int32_t idx, bool ClosePolygon) {
    TRSSelectionModel& model = fCtx.Selection().Model();
    TRSMask* mask = &model.Mask();
    if (!model.Selected() || mask->IsEmpty())
        return -1;
    if (!ContentKernelStore().TraceMaskOutlines)
        throw ERSException(SProcessingNotAvailable());
    const std::vector<TPoint> pts =
        ContentKernelStore().TraceMaskOutlines(*mask, mask->X1(), mask->Y1(), mask->X2(), mask->Y2());
    if (pts.size() <= 1)
        return -1;
    // Read once before the loop, so every outline gets the same origin even if an insertion
    // changes the current layer.
    const int32_t ox = CurrentLayer()->PosX(), oy = CurrentLayer()->PosY();
    int32_t result = -1;
    std::vector<TPoint> poly;
    for (size_t i = 0; i < pts.size(); ++i) {
        const TPoint& p = pts[i];
        // Either marker value in X ends an outline; it is not a point and must not reach the
        // bounds or the layer.
        const bool separator = p.X == INT32_MAX || p.X == RS_POLY_SEPARATOR;
        if (!separator && i + 1 < pts.size()) {
            poly.push_back(p);
            continue;
        }
        if (poly.size() >= 2) {
            const int32_t made = AddPolylineFromPoints(poly, idx, ox, oy, ClosePolygon, true);
            if (made >= 0) {
                result = made;
                // Each further outline goes above the one before: with idx 2, three outlines land
                // at 2, 3 and 4. A negative idx stays as it is, so each is appended. A skipped
                // outline uses up no position.
                if (idx >= 0)
                    ++idx;
            }
        }
        poly.clear();
    }
    fHost.OpsDeselect();
    return result;
}

// The kernel is tested here only to raise a clear error; the paste itself runs through the host,
// whose result is returned.
int32_t TRSViewLayerOps::LayersCreateFromClipboard() {
    if (!ContentKernelStore().PasteLayers)
        throw ERSException(SProcessingNotAvailable());
    return fHost.OpsPasteLayers();
}

int32_t TRSViewLayerOps::LayersCreateFromFile(const std::string& Filename, int32_t idx) {
    // The open dialog for an empty name waits for the I/O component's dialogs. A file that
    // does not load leaves no layer behind.
    auto bmp = std::make_unique<TRSBitmap>();
    // Loading comes before InsertCreatedLayer, so a failure records no undo entry either.
    if (!LoadLayerFile(Filename, *bmp))
        return -1;
    if (idx < 0)
        idx = fLayers.Count();
    auto layer = std::make_unique<TRSImageLayer>(fHost.OpsLayerOwner(), bmp.release(), true);
    layer->RestoreSize();
    idx = InsertCreatedLayer(std::move(layer), idx);
    fHost.OpsUpdate();
    return idx;
}

// Makes a closed polyline around the area the magic wand finds at x, y. Returns -1 for a point
// outside the image or an empty trace.
int32_t TRSViewLayerOps::LayersCreateFromEdge(int32_t x, int32_t y, int32_t Tolerance, bool MaxFilter,
                                              int32_t idx) {
    fHost.OpsWaitForImage();
    // With the client area as selection base the point arrives in view coordinates and is
    // converted; otherwise it already counts in bitmap pixels. The range test below relies on this
    // having been done.
    if (fCtx.Selection().SelectionBase == TRSSelectionBase::rssbClientArea) {
        x = fCtx.Viewport().ToBitmap(x, false, false);
        y = fCtx.Viewport().ToBitmap(y, true, false);
    }
    const auto& wand = ViewSelectionKernels().MagicWandTrace;
    if (!wand)
        throw ERSException(SProcessingNotAvailable());
    TRSBitmap* bmp = fHost.OpsImageValid() ? fHost.OpsImage() : nullptr;
    if (bmp == nullptr || bmp->IsEmpty() || x < 0 || y < 0 || x >= bmp->Width() || y >= bmp->Height())
        return -1;
    std::vector<TPoint> pts = wand(*bmp, x, y, MaxFilter, Tolerance, 1);
    if (pts.empty())
        return -1;
    // SkipSmall is false here, so even a tiny area gives a layer, unlike the outlines of a
    // selection.
    const int32_t made =
        AddPolylineFromPoints(pts, idx, CurrentLayer()->PosX(), CurrentLayer()->PosY(), true, false);
    if (made >= 0)
        fHost.OpsUpdate();
    return made;
}

int32_t TRSViewLayerOps::LayersCreateFromText(const std::string& Text, const std::string& sFontName,
                                              int32_t iFontSize, TColor cFontColor, const TFontStyles& Style,
                                              bool bAddShadow, int32_t iBlurRadius, int32_t iShadowOffset,
                                              int32_t Angle, bool bAntiAlias) {
    (void)bAntiAlias; // unturned text is always drawn smooth, turned text never
    if (!ContentKernelStore().DrawText)
        throw ERSException(SProcessingNotAvailable());
    TContentPaintLock paint(fCtx.Update());
    // The layer starts at 1 x 1 because drawing the text grows the image to fit.
    const int32_t idx = InsertCreatedLayer(std::make_unique<TRSImageLayer>(fHost.OpsLayerOwner(), 1, 1), -1);
    TRSLayer* l = fLayers[static_cast<size_t>(idx)].get();
    // OpsDrawText draws onto the current image, so the new layer must be current before the call.
    SetLayersCurrentEx(idx, false, false, false);
    TRSBitmap* bmp = l->Bitmap();
    bmp->Allocate(1, 1, TRSPixelFormat::rs24RGB);
    if (Angle == 0) {
        // Starting fully transparent leaves only the drawn text visible.
        bmp->AlphaFill(0, false);
        fHost.OpsDrawText(Text, sFontName, iFontSize, cFontColor, Style, 0, true);
    } else {
        const TColor saved = fHost.OpsBackground();
        // Turned text is drawn on white, and white is then made transparent. The view's background
        // is borrowed for this and must be put back on both ways out, hence the catch that
        // rethrows.
        fHost.OpsSetBackground(clWhite);
        try {
            bmp->SetPixels(0, 0, TRGB{255, 255, 255});
            fHost.OpsDrawText(Text, sFontName, iFontSize, cFontColor, Style, Angle, false);
            bmp = l->Bitmap();
            bmp->SetTransparentColors(clWhite, clWhite, 0);
        } catch (...) {
            fHost.OpsSetBackground(saved);
            throw;
        }
        fHost.OpsSetBackground(saved);
    }
    // Fetched again because drawing may have replaced the layer's bitmap.
    bmp = l->Bitmap();
    // The shadow comes before the crop, so that its pixels count as content and are not cut off.
    // Without the hook the text simply gets no shadow.
    if (bAddShadow && LayerEffectHooks().SoftShadow)
        LayerEffectHooks().SoftShadow(*bmp, iShadowOffset, iShadowOffset, 128, clBlack, true, 100,
                                      iBlurRadius);
    CropLayerToOpaque(*bmp);
    l->RestoreSize();
    fCtx.Update().PendingLayersChange = true;
    return idx;
}

int32_t TRSViewLayerOps::LayersCreateFromAlpha() {
    if (!fHost.OpsImageValid() || fHost.OpsImage() == nullptr)
        throw ERSException(kContentImageLayersOnly);
    auto copy = std::make_unique<TRSBitmap>();
    // A copy is taken, so later edits of the new layer do not reach the image's own alpha channel.
    copy->Assign(fHost.OpsImage()->AlphaChannel());
    const int32_t idx =
        InsertCreatedLayer(std::make_unique<TRSImageLayer>(fHost.OpsLayerOwner(), copy.release(), true), -1);
    fHost.OpsUpdate();
    return idx;
}

void TRSViewLayerOps::LayersCopyToAlpha(int32_t DestLayer) {
    if (!fHost.OpsImageValid() || fHost.OpsImage() == nullptr)
        throw ERSException(kContentImageLayersOnly);
    TRSBitmap* dest = GetLayer(DestLayer)->Bitmap();
    // A layer without a bitmap has no alpha to fill, and the image cannot serve as its own alpha;
    // both cases end without a change.
    if (dest == nullptr || dest == fHost.OpsImage())
        return;
    TRSBitmap* alpha = dest->AlphaChannel();
    alpha->AssignImage(fHost.OpsImage());
    // The picture is not scaled but aligned to the top left: a 50 x 50 image on an 80 x 80 layer
    // leaves the rest at 255, fully opaque, and a larger image loses its right and bottom parts.
    alpha->Resize(dest->Width(), dest->Height(), 255, 255, TRSHAlign::rshLeft, TRSVAlign::rsvTop);
    alpha->SetPixelFormat(TRSPixelFormat::rs8g);
    dest->SyncFull();
    dest->Changed();
    fHost.OpsUpdate();
}

// Resamples each matching image layer's pixels to the size it is shown at, so that bitmap and
// shown size agree. Each layer is made current while it is worked on, and the former current layer
// is restored at the end.
void TRSViewLayerOps::LayersFixSizes(int32_t layer) {
    const int32_t saved = fLayers.CurrentIndex();
    for (int32_t i = 0; i < fLayers.Count(); ++i) {
        TRSLayer* l = fLayers[static_cast<size_t>(i)].get();
        if (!LayerMatches(i, layer) || !l->IsImage() || l->IsOriginalSize())
            continue;
        SetLayersCurrentEx(i, false, false, false);
        // A layer's own filter wins; the merge filter is the fallback.
        const TResampleFilter f = l->UseResampleFilter() ? l->ResampleFilter() : fLayersMergeFilter;
        l->Bitmap()->Resample(l->Width(), l->Height(), f, false, false);
        // A stored size of 0 means the layer follows its bitmap, which now has the wanted size.
        l->SetWidthD(0);
        l->SetHeightD(0);
    }
    SetLayersCurrentEx(saved, false, false, false);
    fHost.OpsUpdate();
}

void TRSViewLayerOps::LayersFixBorders(int32_t layer) {
    for (int32_t i = 0; i < fLayers.Count(); ++i) {
        TRSLayer* l = fLayers[static_cast<size_t>(i)].get();
        // Layers without a bitmap are passed over, and a fully transparent one keeps its size
        // because no opaque bounds are found.
        if (LayerMatches(i, layer) && l->ImageBitmap())
            CropLayerToOpaque(*l->Bitmap());
    }
}

void TRSViewLayerOps::LayersFixRotations(int32_t layer) {
    fHost.OpsWaitForImage();
    const int32_t saved = fLayers.CurrentIndex();
    for (int32_t i = 0; i < fLayers.Count(); ++i) {
        TRSLayer* l = fLayers[static_cast<size_t>(i)].get();
        if (!LayerMatches(i, layer) || l->Rotate() == 0)
            continue;
        // BakeRotation returns true when the layer has dealt with the rotation itself; the pixel
        // work below is for image layers only.
        if (l->BakeRotation() || !l->IsImage())
            continue;
        // The scale must be baked in first, so that W and H below equal the bitmap's pixels. The
        // call restores the current layer, so this one is made current after it.
        LayersFixSizes(i);
        SetLayersCurrentEx(i, false, false, false);
        TRSBitmap* bmp = l->Bitmap();
        const int32_t W = l->Width(), H = l->Height();
        // The unturned box relative to the layer's own top left; turned along with the pixels, it
        // shows where the new top left lies.
        std::array<TPoint, 4> corners{TPoint{0, 0}, TPoint{W, 0}, TPoint{W, H}, TPoint{0, H}};
        const int32_t oldX = l->PosX(), oldY = l->PosY();
        bmp->AlphaChannel(); // created fully opaque when missing
        const int32_t bw = l->BorderWidth();
        // The border is painted into the pixels before the turn so that it turns with them, and
        // its width is then set to 0 so it is not drawn a second time. The inset of half the pen
        // width keeps the stroke inside the bitmap.
        if (bw >= 1 && l->BorderColor() != clNone && bmp->Width() >= 1 && bmp->Height() >= 1) {
            TCanvas* c = bmp->Canvas();
            if (c) {
                c->Pen().SetColor(l->BorderColor());
                c->Pen().SetWidth(bw);
                c->Pen().SetStyle(TPenStyle::psSolid);
                c->Brush().SetStyle(TBrushStyle::bsClear);
                c->Rectangle(bw / 2, bw / 2, bmp->Width() + 1 - bw / 2, bmp->Height() + 1 - bw / 2);
            }
        }
        l->SetBorderWidth(0);
        const double angle = l->Rotate();
        bmp->Rotate(angle, fLayersRotationFilter, fHost.OpsBackground());
        // The centre is a fraction of the size: 0.5 of a width of 200 is 100.
        RotatePoints(corners, 4, angle, static_cast<int32_t>(std::trunc(W * l->RotateCenterX())),
                     static_cast<int32_t>(std::trunc(H * l->RotateCenterY())));
        int32_t minX = corners[0].X, minY = corners[0].Y;
        for (const TPoint& p : corners) {
            minX = std::min(minX, p.X);
            minY = std::min(minY, p.Y);
        }
        l->SetRotate(0);
        l->SetWidthD(0);
        l->SetHeightD(0);
        // A 100 x 40 layer at (50, 50) turned by 90 degrees about its middle has corners from (30,
        // -30) to (70, 70), so it moves to (80, 20) and its centre stays put.
        l->SetPosX(oldX + minX);
        l->SetPosY(oldY + minY);
        // The turn leaves transparent corners, which are cropped while the position follows by the
        // amount cut at the left and top. Layer 0 is left uncropped and keeps its full turned
        // size.
        if (i > 0) {
            const TRect kept = CropLayerToOpaque(*bmp);
            if (kept.Right >= 0) {
                l->SetPosX(l->PosX() + kept.Left);
                l->SetPosY(l->PosY() + kept.Top);
            }
        }
        l->RestoreSize();
        l->LayerChange(true);
    }
    SetLayersCurrentEx(saved, false, false, false);
    fCtx.Update().PendingLayersChange = true;
    fHost.OpsUpdate();
}

void TRSViewLayerOps::LayersCropBackground(bool SelectedOnly, int32_t FillAlpha, bool AllowReduce,
                                           bool AllowEnlarge) {
    if (!AllowReduce && !AllowEnlarge)
        return;
    TRSLayer* l0 = fLayers[0].get();
    TRSBitmap* bmp = l0->Bitmap();
    if (bmp == nullptr)
        return;
    // Shown pixels per bitmap pixel, needed because the layers' boxes are in shown units while
    // Resize works on the bitmap.
    double SX = bmp->Width() >= 2 ? static_cast<double>(l0->Width()) / bmp->Width() : 1.0;
    double SY = bmp->Height() >= 2 ? static_cast<double>(l0->Height()) / bmp->Height() : 1.0;
    const TRSRectangle B{0, 0, l0->Width(), l0->Height()};
    TRSRectangle C = LayersRect(SelectedOnly, true);
    if (C.width <= 0 || C.height <= 0)
        return;
    // The entry is made once it is clear that something changes.
    fCtx.SaveUndo(UndoByCode(), GetMsgWord(TMsgLanguageWords::RSMsg_CropBackgroundToSelection),
                  TRSUndoSource::rsuObjectsAndLayers, 38);
    TContentUpdateLock lock(fCtx.Update());
    // Positive margins add, negative ones cut. A 100-pixel background shown 200 wide has SX 2;
    // layers from -20 to 240 give addLeft 20 / 2 = 10 and addRight 40 / 2 = 20.
    int32_t addLeft = static_cast<int32_t>(Round((B.x - C.x) / SX));
    int32_t addTop = static_cast<int32_t>(Round((B.y - C.y) / SY));
    int32_t addRight = static_cast<int32_t>(Round((static_cast<double>(C.x) + C.width - B.x - B.width) / SX));
    int32_t addBottom =
        static_cast<int32_t>(Round((static_cast<double>(C.y) + C.height - B.y - B.height) / SY));
    // Without reducing nothing is cut (the origin never moves right or down, margins never
    // shrink); without enlarging nothing is added.
    std::array<int32_t*, 4> margins{&addLeft, &addTop, &addRight, &addBottom};
    std::array<int32_t*, 2> origin{&C.x, &C.y};
    if (!AllowReduce)
        ClampContentMargins(origin, margins, false);
    if (!AllowEnlarge)
        ClampContentMargins(origin, margins, true);
    // Shifts the layers so that the corner of C becomes 0, 0. With SelectedOnly the unselected
    // ones keep their place.
    for (int32_t i = 0; i < fLayers.Count(); ++i) {
        TRSLayer* l = fLayers[static_cast<size_t>(i)].get();
        if (!SelectedOnly || l->Selected() || i == 0) {
            l->SetPosX(l->PosX() - C.x);
            l->SetPosY(l->PosY() - C.y);
        }
    }
    l0->SetPosX(0);
    l0->SetPosY(0);
    // Summed in 64 bits, so large margins cannot overflow before the test below.
    const int64_t newW = static_cast<int64_t>(bmp->Width()) + addLeft + addRight;
    const int64_t newH = static_cast<int64_t>(bmp->Height()) + addTop + addBottom;
    if (newW >= 1 && newH >= 1) {
        bmp->Resize(addLeft, addTop, addRight, addBottom, static_cast<double>(fHost.OpsBackground()),
                    FillAlpha);
    } else {
        // Reached when the cuts leave no pixel of the old background: it is made anew at the size
        // of C, already in shown units, so the scale becomes 1.
        bmp->Allocate(C.width, C.height, fHost.OpsBackground(), FillAlpha);
        SX = SY = 1.0;
    }
    // The old scale is kept: the 130 pixels of the example above are shown 260 wide. A size equal
    // to the bitmap's is stored as 0.
    const auto w = static_cast<int32_t>(Round(bmp->Width() * SX));
    const auto h = static_cast<int32_t>(Round(bmp->Height() * SY));
    l0->SetWidthD(w == bmp->Width() ? 0 : w);
    l0->SetHeightD(h == bmp->Height() ? 0 : h);
    fCtx.Update().PendingLayersChange = true;
    bmp->Changed();
}

} // namespace rs
