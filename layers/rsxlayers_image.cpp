// The image layer: its bitmap and size, rendering into a free bitmap, and painting into the
// view's back buffer (direct, rotated and shadowed paths).
#include "rsxlayers_image.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "rsgeometry.h"
#include "rsmath.h"
#include "rsmsgwords.h"
#include "rsrotate.h"
#include "rssettings.h"
#include "rsstreamrecords.h"
#include "rsutils_fit.h"
#include "rsxlayers_virtual.h"

namespace rs {

// A solid pen of width P on the path
// from (X + P div 2, Y + P div 2) to (X + W + 1 - P div 2, Y + H + 1 - P div 2), right and
// bottom exclusive, so the pen covers columns X .. X + W and rows Y .. Y + H. An alpha
// channel, when there is one, is made opaque under the pen.
void DrawBorderRect(TRSBitmap& B, int32_t X, int32_t Y, int32_t W, int32_t H, int32_t P, TColor C) {
    // A width of 0 or less, clNone, an empty box or an empty bitmap ends here, so callers pass
    // their border values on without testing them first.
    if (P <= 0 || C == clNone || W <= 0 || H <= 0 || B.IsEmpty())
        return;
    const int32_t h = P / 2;
    // With X = 0, W = 10 and P = 3, h is 1 and the path runs from 1 to 9. The left band then fills
    // columns 0 .. 2 and the right band columns 8 .. 10. FillRect gets inclusive edges here.
    const int32_t x1 = X + h, y1 = Y + h, x2 = X + W + 1 - h - 1, y2 = Y + H + 1 - h - 1; // path, inclusive
    const int32_t L = x1 - h, T = y1 - h, R = x2 - h + P - 1, Bm = y2 - h + P - 1;
    const TRect Bands[4] = {
        {L, T, R, y1 - h + P - 1}, {L, y2 - h, R, Bm}, {L, T, x1 - h + P - 1, Bm}, {x2 - h, T, R, Bm}};
    // The channel is looked up and not created: a bitmap without alpha must not gain a channel
    // from having a border drawn on it.
    TRSBitmap* A = B.HasAlphaChannel() ? B.AlphaChannelOpt() : nullptr;
    // The four bands overlap in the corners. That does no harm, because they write the same colour
    // and the same alpha of 255.
    for (const TRect& r : Bands) {
        B.FillRect(r.Left, r.Top, r.Right, r.Bottom, static_cast<double>(C));
        if (A)
            B.AlphaFillRect(r.Left, r.Top, r.Right, r.Bottom, 255, false);
    }
}

namespace {

// Keeps the layer's explicit size and position and puts them back when it ends, also when
// an exception passes (the rotated paint changes them for its own duration).
class TBoxRestore {
  public:
    // The references are bound to the layer's own fields and the present values are kept beside
    // them, so the layer must outlive this object.
    TBoxRestore(double& W, double& H, double& X, double& Y)
        : fW(W), fH(H), fX(X), fY(Y), fKeptW(W), fKeptH(H), fKeptX(X), fKeptY(Y) {}
    ~TBoxRestore() {
        fW = fKeptW;
        fH = fKeptH;
        fX = fKeptX;
        fY = fKeptY;
    }
    // A copy would write the kept values back a second time, at the end of its own life, over
    // whatever the layer held by then.
    TBoxRestore(const TBoxRestore&) = delete;
    TBoxRestore& operator=(const TBoxRestore&) = delete;

  private:
    double &fW, &fH, &fX, &fY;
    double fKeptW, fKeptH, fKeptX, fKeptY;
};

// A copy of Source at W x H (nearest neighbour), the layer's border drawn on it.
std::unique_ptr<TRSBitmap> SizedCopyWithBorder(TRSBitmap& Source, int32_t W, int32_t H, int32_t P, TColor C) {
    auto S = std::make_unique<TRSBitmap>();
    S->Assign(&Source);
    // The bitmap is resampled before the border is drawn, so P counts pixels of the W x H copy and
    // the pen is not scaled with the picture. DrawLayer does it the other way round.
    if (S->Width() != W || S->Height() != H)
        S->Resample(W, H, TResampleFilter::rfNone, false, false);
    DrawBorderRect(*S, 0, 0, W, H, P, C);
    return S;
}

// Whether the layer's border puts any pixel down (a border of no colour draws nothing).
bool DrawsBorder(TRSLayer& L) {
    // PaintTo asks this before it makes a sized copy: a bitmap that already has the box's size and
    // needs no border can be used as it is.
    return L.BorderWidth() >= 1 && L.BorderColor() != clNone;
}

// Limits the turned view T (and its alpha channel) to the source columns that destination
// columns 0 .. DestW - 1 of the box (xDst, dxDst) over columns (xSrc, dxSrc) can read: a window
// with a margin of a few columns for the renderer's rounding and its filters' neighbours. A
// nearest-neighbour drawing of a box the renderer does not need to cut horizontally reads
// exactly the columns of its table, Trunc((p - xDst) * dxSrc / dxDst + xSrc) for the
// destination columns p: then only those are made.
void LimitTurnedColumns(TRSVirtualRotatedBitmap& T, int32_t DestW, int32_t xDst, int32_t dxDst, int32_t xSrc,
                        int32_t dxSrc, TResampleFilter Filter) {
    // An empty box reads no columns, and the test also keeps the division below from a zero dxDst.
    if (dxDst <= 0 || dxSrc <= 0)
        return;
    const double rx = static_cast<double>(dxSrc) / dxDst;
    // The part of the box inside the destination, both ends inclusive. With DestW = 100, xDst =
    // -50 and dxDst = 200 this gives l = 0 and r = 99. The sums are made in 64 bits so that
    // extreme positions cannot overflow.
    const int64_t l = std::max<int64_t>(xDst, 0);
    const int64_t r =
        std::min<int64_t>(static_cast<int64_t>(xDst) + dxDst - 1, static_cast<int64_t>(DestW) - 1);
    if (l > r)
        return;
    // Continuing that case with xSrc = 0 and dxSrc = 400: rx is 2 and the margin 5, so first is 50
    // * 2 - 5 = 95 and last is 150 * 2 + 5 = 305.
    const auto margin = static_cast<int64_t>(std::ceil(rx)) + 3;
    const auto first = static_cast<int64_t>(std::floor((l - xDst) * rx)) + xSrc - margin;
    const auto last = static_cast<int64_t>(std::ceil((r - xDst + 1) * rx)) + xSrc + margin;
    const auto lo = static_cast<int32_t>(std::clamp<int64_t>(first, INT32_MIN, INT32_MAX));
    const auto hi = static_cast<int32_t>(std::clamp<int64_t>(last, INT32_MIN, INT32_MAX));
    // The exact list is filled for nearest neighbour when the box lies wholly inside the
    // destination and its source columns inside T. In other cases it stays empty and just the
    // window is narrowed.
    std::vector<int32_t> list;
    if (Filter == TResampleFilter::rfNone && xDst >= 0 && static_cast<int64_t>(xDst) + dxDst <= DestW &&
        xSrc >= 0 && static_cast<int64_t>(xSrc) + dxSrc <= T.Width()) {
        list.reserve(static_cast<size_t>(r - l + 1));
        for (int64_t p = l; p <= r; ++p) {
            const auto c = static_cast<int32_t>(
                std::clamp<int64_t>(Trunc(static_cast<double>(p - xDst) * rx + xSrc), 0, T.Width() - 1));
            // The column never decreases as p grows, so comparing with the last entry is enough to
            // drop repeats. Two source columns spread over four destination columns give 0, 0, 1,
            // 1 and the list 0, 1.
            if (list.empty() || list.back() != c)
                list.push_back(c);
        }
    }
    auto apply = [&](TRSVirtualRotatedBitmap& V) {
        V.SetColumnWindow(lo, hi);
        V.SetColumnList(list);
    };
    // The picture and its alpha get the same window and list, because the two are read together at
    // the same columns.
    apply(T);
    if (auto* A = dynamic_cast<TRSVirtualRotatedBitmap*>(T.AlphaChannelOpt()))
        apply(*A);
}

double EffectiveQuality(TRSLayer* T, double QualityFactor) {
    // A factor above 1 is dropped for layers under a million pixels: 800 x 600 at factor 2 is
    // rendered at 1, while 2000 x 1000 keeps its 2. Factors of 1 or less pass unchanged. The
    // product is formed in double, so large sizes cannot overflow an integer.
    if (QualityFactor > 1 && static_cast<double>(T->Width()) * T->Height() < 1000000)
        return 1;
    return QualityFactor;
}

TRSBitmap* RenderTemplate(TRSLayer* T, double QualityFactor) {
    const double q = EffectiveQuality(T, QualityFactor);
    // The unique_ptr frees the bitmap if the rendering throws. On success the raw pointer goes to
    // the caller, and the converting constructor hands it to the main one with JustAssign, which
    // takes ownership.
    auto B = std::make_unique<TRSBitmap>();
    T->CopyToBitmap(*B, static_cast<int32_t>(Trunc(T->Width() * q)),
                    static_cast<int32_t>(Trunc(T->Height() * q)), true, false);
    return B.release();
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

TRSImageLayer::TRSImageLayer(IRSLayerOwner* Owner, TRSBitmap* TemplateBitmap, bool JustAssign)
    : TRSLayer(Owner) {
    TRSScopedFlag Updating(fUpdating);
    fKind = TRSLayerKind::rslkImage;
    // JustAssign without a bitmap falls into the other branch, so fBitmap is never null once a
    // layer is constructed. The size methods rely on that and do not test it.
    if (JustAssign && TemplateBitmap) {
        fBitmap = TemplateBitmap;
    } else {
        fBitmap = new TRSBitmap();
        if (TemplateBitmap)
            fBitmap->Allocate(TemplateBitmap->Width(), TemplateBitmap->Height(),
                              TemplateBitmap->PixelFormat());
    }
    fFreeBitmapOnDestroy = true;
    // Called from a constructor, this runs the SetDefaults of this class even when a derived class
    // overrides it.
    SetDefaults();
}

TRSImageLayer::TRSImageLayer(IRSLayerOwner* Owner, int32_t Width, int32_t Height)
    : TRSImageLayer(Owner, nullptr, false) {
    // The delegated constructor has made an empty bitmap; this gives it its size and format.
    fBitmap->Allocate(Width, Height, TRSPixelFormat::rs24RGB);
}

TRSImageLayer::TRSImageLayer(IRSLayerOwner* Owner, TRSLayer* TemplateLayer, double QualityFactor,
                             bool CropAlpha)
    : TRSImageLayer(Owner, RenderTemplate(TemplateLayer, QualityFactor), true) {
    {
        TRSScopedFlag Updating(fUpdating);
        // The template's common values are copied first and those already present in the pixels
        // are then overridden. In the other order AssignCommon could bring the rotation and border
        // back, and they would be applied a second time to the rendered picture.
        AssignCommon(TemplateLayer);
        fRotate = 0; // the rendered bitmap already shows the rotation
        RS_ApplySmoothing = TemplateLayer->GetEdgeSmoothingColor();
        fBorderColor = clNone;
    }
    // This goes through the setter, since a change of state must also invert the pixels. It stands
    // outside the block above, so the LayerChange call in it is made after that block's updating
    // flag has gone.
    SetMaskInverted(TemplateLayer->MaskInverted());
    // At quality 1 the bitmap itself carries the size, so an explicit one is not needed. At
    // another quality the explicit size stays as assigned, and the box does not follow the larger
    // or smaller pixel count.
    if (EffectiveQuality(TemplateLayer, QualityFactor) == 1)
        RestoreSize();
    // The parameter hides the method of the same name, hence this->. Cropping comes last because
    // it scales its shift by the explicit size, which has to be settled by then.
    if (CropAlpha)
        this->CropAlpha();
}

TRSImageLayer::~TRSImageLayer() {
    FreeOwnedBitmap();
}

void TRSImageLayer::FreeOwnedBitmap() {
    // The pointer is cleared whether or not the layer owned the bitmap; a borrowed one is left to
    // its owner.
    if (fFreeBitmapOnDestroy)
        delete fBitmap;
    fBitmap = nullptr;
}

void TRSImageLayer::SetDefaults() {
    // The base class goes first, so that the values below win for this kind. DrawLayer resamples
    // with fResampleFilter, whereas PaintTo takes its filter from the caller.
    TRSLayer::SetDefaults();
    fBorderColor = clNone;
    fBorderWidth = 1;
    fMagnify = TRSLayerMagnification{false, 2.0, TRSMagnifyStyle::rsmRectangle, TRSMagnifySource::rsmCanvas};
    fResampleFilter = TResampleFilter::rfFastLinear;
    fUseResampleFilter = false;
}

void TRSImageLayer::WaitForOwnerImage() {
    // Methods here that replace, copy or draw the pixels call this before they start. A layer
    // without an owner has nothing to wait for.
    if (fOwner)
        fOwner->WaitForImageReady();
}

// ---------------------------------------------------------------------------
// Size, state and features

double TRSImageLayer::WidthD() const {
    // An explicit size of 0 stands for the bitmap's own, and the two axes are independent: with
    // fResizedWidth = 300 and fResizedHeight = 0 the box is 300 wide and as high as the bitmap.
    return fResizedWidth != 0 ? fResizedWidth : fBitmap->Width();
}
double TRSImageLayer::HeightD() const {
    return fResizedHeight != 0 ? fResizedHeight : fBitmap->Height();
}
int32_t TRSImageLayer::OriginalWidth() const {
    return fBitmap->Width();
}
int32_t TRSImageLayer::OriginalHeight() const {
    return fBitmap->Height();
}

bool TRSImageLayer::Modified() const {
    // The layer and its bitmap keep separate flags and either one counts. SetModified(false)
    // therefore clears both, or the layer would go on reporting a change.
    return fModified || fBitmap->Modified();
}

void TRSImageLayer::SetModified(bool Value) {
    TRSLayer::SetModified(Value);
    if (!Value)
        fBitmap->SetModified(false);
}

double TRSImageLayer::PreferredAspectRatio() {
    // A 400 x 300 bitmap gives 1.333, and 0 means no preference. An enabled magnifier has none,
    // since PaintMagnifier sizes the bitmap to the box and its ratio then says nothing about a
    // picture.
    if (fBitmap->Height() > 0 && !fMagnify.Enabled)
        return static_cast<double>(fBitmap->Width()) / fBitmap->Height();
    return 0;
}

void TRSImageLayer::RestoreAspectRatio(bool PreferredOnly) {
    (void)PreferredOnly;
    FitBoxToRatio(fBitmap->Width(), fBitmap->Height());
}

bool TRSImageLayer::SupportsFeature(TRSLayerFeatures Feature) {
    using enum TRSLayerFeatures;
    switch (Feature) {
    case rslfBorder:
    case rslfRotation:
    case rslfMoveRotationCenter:
        return true;
    case rslfAspectRatio:
        // The feature is offered when an explicit box distorts the picture: a 400 x 400 box over a
        // 400 x 300 bitmap compares 1 with 1.333. The height tests come first because both heights
        // are divisors.
        return fBitmap->Height() > 0 && fResizedHeight > 0 &&
               AspectRatiosDiffer(fResizedWidth / fResizedHeight,
                                  static_cast<double>(fBitmap->Width()) / fBitmap->Height());
    default:
        return false;
    }
}

std::string TRSImageLayer::GetDescription() {
    // Clear never allocates less than 1 x 1, so a layer cleared to no size is found by this test
    // rather than by a zero.
    if (OriginalWidth() < 2 || OriginalHeight() < 2)
        return GetMsgWord(TMsgLanguageWords::RSMsg_Blank);
    return Format("%d x %d %s",
                  {OriginalWidth(), OriginalHeight(), GetMsgWord(TMsgLanguageWords::RSMSG_PIXELS)});
}

void TRSImageLayer::SetAlphaEdgeFeathering(int32_t Value) {
    // Called for its effect, the result being dropped: the bitmap must have an alpha channel for
    // the feathering to work on.
    fBitmap->AlphaChannel();
    TRSLayer::SetAlphaEdgeFeathering(Value);
}

void TRSImageLayer::SetMaskInverted(bool Value) {
    // A layer that is no mask cannot be inverted, so its flag is forced to false. For a mask the
    // pixels are negated together with the flag, and setting it back restores them. LayerChange is
    // called even when nothing changed.
    if (!fIsMask)
        Value = false;
    if (Value != fMaskInverted) {
        fMaskInverted = Value;
        if (fIsMask)
            fBitmap->Negative();
    }
    LayerChange(true);
}

bool TRSImageLayer::ImageDrawingIsRotated() {
    // X = -1 in the first corner is the initial value, so this stays false until a rotated paint
    // has placed the corners.
    return Rotate() != 0 && !fBitmap->IsEmpty() && RotatedClientAreaPts[0].X != -1;
}

void TRSImageLayer::GetRotatedClientPoints(std::array<TPoint, 4>& Points) {
    Points = RotatedClientAreaPts;
}

// ---------------------------------------------------------------------------
// The bitmap

void TRSImageLayer::SetBitmapEx(TRSBitmap* bmp, bool DoCopy) {
    // With DoCopy the layer keeps its bitmap object and its ownership. Without it just the pointer
    // changes: the former bitmap is not deleted here, and fFreeBitmapOnDestroy applies to bmp from
    // then on.
    if (DoCopy)
        fBitmap->AssignEx(bmp, true);
    else
        fBitmap = bmp;
}

void TRSImageLayer::Clear(TColor FillColor, int32_t Width, int32_t Height) {
    WaitForOwnerImage();
    fBitmap->RemoveAlphaChannel(false, clWhite);
    fBitmap->Allocate(std::max(Width, 1), std::max(Height, 1), TRSPixelFormat::rs24RGB);
    fBitmap->Fill(static_cast<double>(FillColor));
    // An explicit size left from the former picture would stretch the new one, so the box goes
    // back to the bitmap's size.
    fResizedWidth = fResizedHeight = 0;
    if (Width <= 1)
        fPosX = 1;
    if (Height <= 1)
        fPosY = 1;
    LayerChange(true);
}

bool TRSImageLayer::CropAlpha() {
    WaitForOwnerImage();
    TRect r;
    FindOpaqueBounds(*fBitmap, r);
    // Negative bounds mean that no opaque pixel was found. The method then returns before anything
    // has changed.
    if (r.Right < 0 || r.Bottom < 0)
        return false;
    // The old size is kept because Crop changes it and the scale is needed on both sides of the
    // call. For a bitmap 200 wide shown at 400, sx is 2: cutting 30 columns on the left moves the
    // layer by 60, and a remaining width of 100 is shown at 100 * 400 / 200 = 200. The visible
    // picture stays where it was.
    const int32_t OldW = fBitmap->Width(), OldH = fBitmap->Height();
    const double sx = fResizedWidth > 0 ? fResizedWidth / OldW : 1;
    const double sy = fResizedHeight > 0 ? fResizedHeight / OldH : 1;
    fBitmap->Crop(r.Left, r.Top, r.Right, r.Bottom, clWhite);
    fPosX += r.Left * sx;
    fPosY += r.Top * sy;
    if (fResizedWidth > 0)
        fResizedWidth = static_cast<double>(fBitmap->Width()) * fResizedWidth / OldW;
    if (fResizedHeight > 0)
        fResizedHeight = static_cast<double>(fBitmap->Height()) * fResizedHeight / OldH;
    LayerChange(true);
    return true;
}

void TRSImageLayer::RestoreSize() {
    fResizedWidth = fResizedHeight = 0;
}

void TRSImageLayer::AssignKindData(TRSLayer* Source) {
    // A source of another kind has no such data, and this layer's bitmap and settings stay as they
    // are.
    auto* S = dynamic_cast<TRSImageLayer*>(Source);
    if (!S)
        return;
    WaitForOwnerImage();
    fBitmap->AssignEx(S->fBitmap, true);
    fMagnify = S->fMagnify;
    fResampleFilter = S->fResampleFilter;
    fUseResampleFilter = S->fUseResampleFilter;
}

void TRSImageLayer::SwapKindData(TRSLayer* OtherLayer) {
    auto* O = dynamic_cast<TRSImageLayer*>(OtherLayer);
    if (!O)
        return;
    // The swap is made on the bitmap object, so fBitmap goes on pointing to the same object, now
    // with the other layer's content.
    fBitmap->Swap(O->fBitmap);
    std::swap(fFreeBitmapOnDestroy, O->fFreeBitmapOnDestroy);
    std::swap(fMagnify, O->fMagnify);
    std::swap(fResampleFilter, O->fResampleFilter);
    std::swap(fUseResampleFilter, O->fUseResampleFilter);
    // The content the view showed as its current image now lives in this layer's object.
    if (fOwner)
        fOwner->RS_SetBitmap(fBitmap, O->fBitmap);
}

// ---------------------------------------------------------------------------
// Drawing

void TRSImageLayer::DrawLayer(TRSBitmap& Dest, int32_t Width, int32_t Height, bool FastDrawing,
                              bool EnableAlpha, bool UseDisplayAR, uint8_t Mode, bool EnlargeOnly) {
    (void)FastDrawing, (void)EnlargeOnly;
    // These two modes draw nothing and leave Dest untouched.
    if (Mode == 2 || Mode == 3)
        return;
    WaitForOwnerImage();
    if (Width < 1)
        Width = OriginalWidth();
    if (Height < 1)
        Height = OriginalHeight();
    if (fBitmap->IsEmpty()) {
        Dest.Clear();
        Dest.SetPixelFormat(TRSPixelFormat::rs24RGB);
    } else {
        Dest.Assign(fBitmap);
    }
    const int32_t OW = OriginalWidth(), OH = OriginalHeight();
    // Dest has just been assigned from the bitmap, so both quotients are 1 and P equals the border
    // width. The border is drawn at the bitmap's size and scaled with it below: a width of 4 on a
    // picture then halved comes out as about 2.
    const int32_t P = OW < 1 || OH < 1
                          ? 0
                          : static_cast<int32_t>(Round(std::min(static_cast<double>(Dest.Width()) / OW,
                                                                static_cast<double>(Dest.Height()) / OH) *
                                                       BorderWidth()));
    DrawBorderRect(Dest, 0, 0, Dest.Width(), Dest.Height(), P, BorderColor());
    if (UseDisplayAR) {
        // The picture is fitted at the box's ratio and then centred on white up to the requested
        // size. A 400 x 200 layer asked for at 100 x 100 becomes 100 x 50 with 25 rows above and
        // below. The channel is made before the Resize so that it is enlarged along with the
        // picture.
        TSize S;
        CalcFitImageSize(this->Width(), this->Height(), Width, Height, true, false, S);
        Dest.Resample(S.cx, S.cy, fResampleFilter, false, false);
        if (EnableAlpha)
            Dest.AlphaChannel();
        Dest.Resize(Width, Height, static_cast<double>(clWhite), 0, TRSHAlign::rshCenter,
                    TRSVAlign::rsvCenter);
    } else {
        Dest.Resample(Width, Height, fResampleFilter, false, false);
    }
    if (!EnableAlpha)
        Dest.RemoveAlphaChannel(false, clWhite);
    // The handler comes last, so it sees the picture at its final size and with its final alpha.
    DoBeforeDrawLayer(&Dest);
}

void TRSImageLayer::CopyToBitmap(TRSBitmap& Dest, int32_t CreateWidth, int32_t CreateHeight, bool EnableAlpha,
                                 bool UseDisplayAR) {
    // Mode 1 is one of those that DrawLayer does draw.
    DrawLayer(Dest, CreateWidth, CreateHeight, fOwner && fOwner->LayersFastOutput(), EnableAlpha,
              UseDisplayAR, 1, false);
}

// An untouched background goes straight from its bitmap with the caller's numbers and tables.
// Otherwise a turned view or a bordered copy may stand in for the bitmap, the drawing numbers are
// worked out anew from the box fields, and CompositeTo gets the result.
void TRSImageLayer::PaintTo(TRSBitmap* DstBitmap, int32_t LyrIdx, TRSBitmap::TRSRenderTable* XLUT,
                            TRSBitmap::TRSRenderTable* YLUT, const TRect* UpdRect, int32_t xDst, int32_t yDst,
                            int32_t dxDst, int32_t dyDst, int32_t xSrc, int32_t ySrc, int32_t dxSrc,
                            int32_t dySrc, bool EnableAlpha, bool SolidBackground, TResampleFilter Filter,
                            TRSAntialiasMode RotationFilter, bool ResizingLayer) {
    (void)ResizingLayer;
    WaitForOwnerImage();
    const TRSLayerFastDrawingEffects& FastFx = GetGlobalSettings()->LayerFastDrawingEffects();
    // While the view draws fast, the settings may lower either filter. This must precede the
    // choice between an antialiased turned bitmap and a virtual one.
    if (fOwner && fOwner->LayersFastDrawingActive()) {
        if (FastFx.Contains(TRSLayerFastDrawingEffect::rsleNoImageFilters))
            Filter = TResampleFilter::rfNone;
        if (FastFx.Contains(TRSLayerFastDrawingEffect::rsleNoRotationFilter))
            RotationFilter = TRSAntialiasMode::rsrNone;
    }
    const double ZoomX = fOwner ? fOwner->ZoomX() : 100.0;
    const double ZoomY = fOwner ? fOwner->ZoomY() : 100.0;
    // The border width in view pixels: 4 at a zoom of 50 gives 2. It serves where the border is
    // drawn on the destination and not on a copy of the picture.
    const int32_t ViewP = static_cast<int32_t>(Round(BorderWidth() * ZoomX / 100));
    TRSBitmap* B = fBitmap;
    bool BorderDrawn = false;

    // The background of an unmoved, unturned view straight from its bitmap.
    if (LyrIdx == 0 && fResizedWidth == 0 && fResizedHeight == 0 && fPosX == 0 && fPosY == 0 &&
        Rotate() == 0 && !fSoftShadow->Enabled && !fInnerGlow->Enabled &&
        !(fOwner && fOwner->HasBeforeDrawLayer())) {
        // The caller's tables fit because the box is the one they were made for. A before-draw
        // handler rules this path out, since DoBeforeDrawLayer is not called on it.
        CompositeTo(DstBitmap, LyrIdx, B, false, XLUT, YLUT, UpdRect, xDst, yDst, dxDst, dyDst, xSrc, ySrc,
                    dxSrc, dySrc, EnableAlpha, SolidBackground, Filter);
        // This path returns before CalcClientAreaBox and CalcDrawingInfo, so it records the box
        // and the drawing numbers itself.
        fClientAreaBox = TRect{xDst, yDst, xDst + dxDst, yDst + dyDst};
        fDrawingInfo = TRSDrawingInfo{xDst, yDst, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc};
        DrawBorderRect(*DstBitmap, xDst, yDst, dxDst, dyDst, ViewP, BorderColor());
        return;
    }

    // The rotated branch writes the turned picture's size and position into these fields, so that
    // the shared code below can treat it as an upright layer. Declared before the work bitmaps,
    // this object puts the real box back after they are released.
    TBoxRestore Restore(fResizedWidth, fResizedHeight, fPosX, fPosY);
    // Work bitmaps of this paint, released in reverse order: the turned view before what
    // it reads.
    std::unique_ptr<TRSBitmap> Sized, OpaqueAlpha, Turned;
    struct TTurnedRelease {
        std::unique_ptr<TRSBitmap>& T;
        // The guard is declared after Turned, so it runs first: the channel comes off before the
        // picture is deleted, and Turned's own destructor finds nothing left to do.
        ~TTurnedRelease() {
            if (T)
                T->DetachAlphaChannel(false);
            T.reset();
        }
    } TurnedRelease{Turned};

    if (Rotate() != 0) {
        // Position and size are read now, because the fields behind them are overwritten further
        // down and the corner calculation still needs the layer's own box.
        const int32_t P0x = static_cast<int32_t>(Trunc(PosXD())), P0y = static_cast<int32_t>(Trunc(PosYD()));
        const int32_t W = Width(), H = Height();
        TRSBitmap* S = B;
        if (B->Width() != W || B->Height() != H || DrawsBorder(*this)) {
            Sized = SizedCopyWithBorder(*B, W, H, BorderWidth(), BorderColor());
            S = Sized.get();
            BorderDrawn = true;
        }
        // The alpha the turned picture is cut by: S's own, or an opaque one of S's size
        // (the layer's bitmap gets no channel from painting).
        TRSBitmap* SA = S->HasAlphaChannel() ? S->AlphaChannelOpt() : nullptr;
        if (!SA) {
            OpaqueAlpha = TRSBitmap::CreateAsAlphaChannel(S->Width(), S->Height(), TRSLocation::rsMemory);
            SA = OpaqueAlpha.get();
        }
        const double a = Rotate();
        if (RotationFilter == TRSAntialiasMode::rsrBilinear ||
            RotationFilter == TRSAntialiasMode::rsrBicubic) {
            Turned = std::make_unique<TRSBitmap>();
            RotateAntialiasedTo(*S, *Turned, clBlack, nullptr, {}, RotationFilter, a);
            auto TA = std::make_unique<TRSBitmap>();
            RotateAntialiased8To(*SA, *TA, 0, RotationFilter, a);
            Turned->ReplaceAlphaChannel(std::move(TA));
            Turned->AlphaChannelOpt()->SyncFull();
        } else {
            // This view reads S while it is drawn, so S and SA must live until the paint ends; the
            // branch above makes complete bitmaps instead. In both, the area outside the turned
            // picture is black with alpha 0.
            Turned = std::make_unique<TRSVirtualRotatedBitmap>(S, a, clBlack, false);
            auto TA = std::make_unique<TRSVirtualRotatedBitmap>(SA, a, 0, false);
            // The corners around the turned picture are transparent, so the channel must not pass
            // for a fully opaque one.
            TA->SetFull(false);
            Turned->ReplaceAlphaChannel(std::move(TA));
        }
        B = Turned.get();
        fResizedWidth = B->Width();
        fResizedHeight = B->Height();
        // The four corners are turned about a centre given as fractions of the box. For 100 x 50
        // at 90 degrees about (50, 25) they span columns 25 .. 75 and rows -25 .. 75, rounding
        // aside. A layer at (10, 40) is therefore painted from (35, 15).
        std::array<TPoint, 4> C{TPoint{0, 0}, TPoint{W, 0}, TPoint{W, H}, TPoint{0, H}};
        RotatePoints(C, 4, a, static_cast<int32_t>(Trunc(W * fRotateCenterX)),
                     static_cast<int32_t>(Trunc(H * fRotateCenterY)));
        int32_t minx = C[0].X, miny = C[0].Y;
        for (const TPoint& p : C) {
            minx = std::min(minx, p.X);
            miny = std::min(miny, p.Y);
        }
        fPosX = P0x + minx;
        fPosY = P0y + miny;
        const int32_t Ox = fOwner ? fOwner->OffsetX() - fOwner->ViewX() : 0;
        const int32_t Oy = fOwner ? fOwner->OffsetY() - fOwner->ViewY() : 0;
        for (int32_t i = 0; i < 4; ++i) {
            // The corners are kept in view coordinates: for a scaled layer x = 150 at zoom 50 with
            // Ox = 20 becomes 95. ImageDrawingIsRotated answers true once they are written.
            const double x = C[i].X + P0x, y = C[i].Y + P0y;
            RotatedClientAreaPts[i] =
                fScaled ? TPoint{static_cast<int32_t>(Trunc(x * ZoomX / 100)) + Ox,
                                 static_cast<int32_t>(Trunc(y * ZoomY / 100)) + Oy}
                        : TPoint{static_cast<int32_t>(Trunc(x)) + Ox, static_cast<int32_t>(Trunc(y)) + Oy};
        }
    } else if (fSoftShadow->Enabled &&
               (B->Width() != Width() || B->Height() != Height() || DrawsBorder(*this))) {
        // The shadow includes the border.
        Sized = SizedCopyWithBorder(*B, Width(), Height(), BorderWidth(), BorderColor());
        // From here on the bordered copy stands for the layer's bitmap, and BorderDrawn stops the
        // end of the method from drawing a second border.
        B = Sized.get();
        BorderDrawn = true;
    }

    // PaintMagnifier writes into fBitmap, so it is skipped when a turned or bordered copy has
    // already been taken from it. Layer 0 never magnifies.
    if (LyrIdx > 0 && fMagnify.Enabled && fMagnify.Rate >= 1 && fOwner && B == fBitmap)
        PaintMagnifier(DstBitmap, Filter);

    DoBeforeDrawLayer(B);
    // The handler may have changed the layer's pictures: the turned views read their rows anew.
    if (auto* T = dynamic_cast<TRSVirtualRotatedBitmap*>(Turned.get());
        T && fOwner && fOwner->HasBeforeDrawLayer()) {
        T->RefreshSourceRows();
        if (auto* A = dynamic_cast<TRSVirtualRotatedBitmap*>(T->AlphaChannelOpt()))
            A->RefreshSourceRows();
    }
    // The order matters: the box is worked out from the fields as they now stand, and the drawing
    // numbers follow from it and from the size of B, which may be a copy.
    CalcClientAreaBox(true);
    CalcDrawingInfo(B->Width(), B->Height(), xDst, yDst, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc);
    // A turned view drawn as it is (no effect works on a copy of it) makes only the columns
    // that fall inside the destination.
    if (auto* T = dynamic_cast<TRSVirtualRotatedBitmap*>(Turned.get());
        T && fAlphaEdgeFeathering <= 0 && !fSoftShadow->Enabled && !fInnerGlow->Enabled &&
        fFlip == TFlipDir::fdNone && GetEdgeSmoothingColor() == clNone &&
        !(fOwner && fOwner->HasBeforeDrawLayer()))
        LimitTurnedColumns(*T, DstBitmap ? DstBitmap->Width() : 0, xDst, dxDst, xSrc, dxSrc, Filter);
    // No tables are passed, since the caller's belong to its own numbers and not to those just
    // calculated.
    CompositeTo(DstBitmap, LyrIdx, B, false, nullptr, nullptr, UpdRect, xDst, yDst, dxDst, dyDst, xSrc, ySrc,
                dxSrc, dySrc, EnableAlpha, SolidBackground, Filter);
    if (!BorderDrawn)
        DrawBorderRect(*DstBitmap, xDst, yDst, dxDst, dyDst, ViewP, BorderColor());
    fDrawingInfo = TRSDrawingInfo{xDst, yDst, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc};
}

// The magnifier: the layer's bitmap (its box's size) takes the part of the background image
// or of the view's picture under its centre, enlarged by the rate, cut to a rectangle or an
// ellipse. A part that leaves the background image keeps the previous content.
void TRSImageLayer::PaintMagnifier(TRSBitmap* DstBitmap, TResampleFilter Filter) {
    TRSBitmap& B = *fBitmap;
    // The bitmap takes the box's size, so the enlarged part is drawn into it without a second
    // scaling.
    if (fResizedWidth > 0)
        B.SetWidth(static_cast<int32_t>(Round(fResizedWidth)));
    if (fResizedHeight > 0)
        B.SetHeight(static_cast<int32_t>(Round(fResizedHeight)));
    const int32_t Bw = B.Width(), Bh = B.Height();
    if (Bw <= 0 || Bh <= 0)
        return;
    const double ZoomX = fOwner->ZoomX(), ZoomY = fOwner->ZoomY();
    // The size of the part in view pixels: 200 columns at rate 2 and zoom 50 give 200 / (2 / 0.5)
    // = 50. The box covers 100 view pixels at that zoom, hence the twofold enlargement. PaintTo
    // has checked that the rate is at least 1.
    int32_t Sw = static_cast<int32_t>(Trunc(Bw / (fMagnify.Rate / (ZoomX / 100))));
    int32_t Sh = static_cast<int32_t>(Trunc(Bh / (fMagnify.Rate / (ZoomY / 100))));
    const int32_t cx = fOwner->XBmp2Scr(PosX(), false) + static_cast<int32_t>(Trunc(Bw * ZoomX / 100 / 2));
    const int32_t cy = fOwner->YBmp2Scr(PosY(), false) + static_cast<int32_t>(Trunc(Bh * ZoomY / 100 / 2));
    // Taking the remainder on the right and bottom keeps odd sizes exact: Sw = 5 runs from cx - 2
    // to cx + 3.
    const TRect R{cx - Sw / 2, cy - Sh / 2, cx + Sw - Sw / 2, cy + Sh - Sh / 2};
    if (fMagnify.Source == TRSMagnifySource::rsmBackgroundLayer) {
        if (B.PixelFormat() != TRSPixelFormat::rs24RGB)
            B.SetPixelFormat(TRSPixelFormat::rs24RGB);
        TRSBitmap* Bg = fOwner->LayersCount() > 0 ? fOwner->GetLayer(0)->GetBitmap() : nullptr;
        // The part is converted from view to bitmap coordinates, and Sw and Sh are counted again
        // in background pixels.
        const int32_t x1 = fOwner->XScr2Bmp(R.Left, false), y1 = fOwner->YScr2Bmp(R.Top, false);
        Sw = fOwner->XScr2Bmp(R.Right, false) - x1 + 1;
        Sh = fOwner->YScr2Bmp(R.Bottom, false) - y1 + 1;
        if (Bg && x1 >= 0 && y1 >= 0 && x1 < Bg->Width() - Sw && y1 < Bg->Height() - Sh && Sw < Bg->Width() &&
            Sh < Bg->Height()) {
            B.Fill(static_cast<double>(clBlack));
            Bg->RenderToTRSBitmapEx(&B, 0, 0, Bw, Bh, x1, y1, Sw, Sh, false, 255, Filter,
                                    TRSRenderOperation::rslNormal, 1.0);
        }
    } else if (DstBitmap) {
        if (B.PixelFormat() != TRSPixelFormat::rs24RGB)
            B.SetPixelFormat(TRSPixelFormat::rs24RGB);
        // The view's picture is read as it stands at this moment, so whatever is painted after
        // this layer does not appear in the magnifier.
        DstBitmap->RenderToTRSBitmapEx(&B, 0, 0, Bw, Bh, R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top,
                                       false, 255, TResampleFilter::rfNone, TRSRenderOperation::rslNormal,
                                       1.0);
    }
    if (fMagnify.Style == TRSMagnifyStyle::rsmRectangle) {
        B.AlphaFill(255, false);
        return;
    }
    // The ellipse from (0, 0) to (Bw - 1, Bh - 1), right and bottom exclusive: pixel centres
    // inside it are opaque.
    TRSBitmap* A = B.AlphaChannel();
    A->Fill(0.0);
    // For Bw = 5, rx is 2: column 0 lies at -0.75 and can be inside, column 4 lies at 1.25 and is
    // outside. A side of one pixel gives a radius of 0; the loop is then skipped, which avoids the
    // division and leaves the alpha at 0.
    const double rx = (Bw - 1) / 2.0, ry = (Bh - 1) / 2.0;
    for (int32_t y = 0; y < Bh && rx > 0 && ry > 0; ++y)
        for (int32_t x = 0; x < Bw; ++x) {
            const double dx = (x + 0.5 - rx) / rx, dy = (y + 0.5 - ry) / ry;
            if (dx * dx + dy * dy <= 1)
                A->SetPixels_rs8(x, y, 255);
        }
    A->SetFull(false);
}

} // namespace rs
