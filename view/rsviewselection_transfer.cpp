// The image view's transfers between the selection and bitmaps: selection bounds, the alpha
// of the selected area, pasting a bitmap into the selection, copying the selection out, and
// recolouring selected pixels or an alpha range.
#include <algorithm>

#include "graphics.h"
#include "rsdefs.h"
#include "rsmessages.h"
#include "rsresample.h"
#include "rsutils_sys.h"
#include "rsvectorizedselection.h"
#include "rsviewselection.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

const char* const kOnlyImageLayers = "Method only supported for image layers";

// A class-library bitmap made ready to be wrapped: 1-bit stays, anything else becomes 24-bit.
void To24UnlessMono(TBitmap* B) {
    if (B->PixelFormat() != TPixelFormat::pf1bit && B->PixelFormat() != TPixelFormat::pf24bit)
        B->SetPixelFormat(TPixelFormat::pf24bit);
}

} // namespace

// Gate for the methods that need a real image layer: it throws instead of returning null, so
// callers use the result unchecked. The mask size is synced before returning because callers apply
// mask coordinates directly to this bitmap.
TRSBitmap* TRSViewSelection::ImageLayerBitmapOrRaise() {
    TRSBitmap* bmp = fHost.ImageBitmap();
    if (!fHost.ImageValid() || bmp == nullptr)
        throw ERSException(kOnlyImageLayers);
    SyncSelectionMaskSize();
    return bmp;
}

bool TRSViewSelection::OutlineBeingEdited() const {
    return PolySelecting || RectSelecting || CircSelecting || SelectResizing != TRSGrip::rsNone || RectMoving;
}

bool TRSViewSelection::SelBoundsFromOutline() {
    // A navigator's frame is never rasterised: its box is the outline's.
    return OutlineBeingEdited() || fHost.IsNavigator();
}

// ---------------------------------------------------------------------------------------
// Bounds

int32_t TRSViewSelection::SelX1() {
    // While an outline is being edited the mask may not hold it yet, so the box comes from the
    // outline. The other three bounds make the same choice, which keeps all four from one source.
    if (SelBoundsFromOutline())
        return fSelection->Outline().RX1;
    return fSelection->Mask().X1();
}

int32_t TRSViewSelection::SelY1() {
    if (SelBoundsFromOutline())
        return fSelection->Outline().RY1;
    return fSelection->Mask().Y1();
}

// Returns the last selected column, inclusive. The outline's RX2 lies one past the end, so it is
// reduced by 1 to match the mask's X2: an outline from RX1 = 10 to RX2 = 20 gives 19.
int32_t TRSViewSelection::SelX2() {
    if (SelBoundsFromOutline())
        return fSelection->Outline().RX2 - 1;
    return fSelection->Mask().X2();
}

int32_t TRSViewSelection::SelY2() {
    if (SelBoundsFromOutline())
        return fSelection->Outline().RY2 - 1;
    return fSelection->Mask().Y2();
}

// Turns the inclusive bounds into a position and size, hence the + 1: columns 3 to 7 give a width
// of 5. With nothing selected the whole image is the answer, and without a valid image a default
// rectangle.
TRSRectangle TRSViewSelection::SelectedRect() {
    if (fSelection->Selected()) {
        const int32_t x1 = SelX1(), y1 = SelY1();
        return TRSRectangle{x1, y1, SelX2() - x1 + 1, SelY2() - y1 + 1};
    }
    if (TRSBitmap* bmp = fHost.ImageBitmap(); fHost.ImageValid() && bmp != nullptr)
        return TRSRectangle{0, 0, bmp->Width(), bmp->Height()};
    return TRSRectangle{};
}

// ---------------------------------------------------------------------------------------
// Alpha of the selected area

void TRSViewSelection::SetSelectedAreaAlpha(int32_t Alpha) {
    TRSBitmap* bmp = SelectionBitmap();
    if (bmp == nullptr)
        return;
    // -1 asks for the alpha that follows an 8-bit mask; any other value is an alpha level.
    const bool fromMask = Alpha == -1;
    // For -1 the clamp yields 0, so with a 1-bit or an empty mask that request writes alpha 0.
    const uint8_t v = static_cast<uint8_t>(std::clamp(Alpha, 0, 255));
    TRSBitmap* alpha = bmp->AlphaChannel();
    if (alpha == nullptr)
        return;
    TRSMask& m = fSelection->Mask();
    // Only the mask decides here, not the Selected flag: an empty mask means the whole alpha
    // channel is filled.
    if (m.IsEmpty()) {
        alpha->Fill(static_cast<double>(v));
        alpha->SyncFull();
    } else {
        const bool eight = m.BitsPerPixel() == 8;
        for (int32_t y = m.Y1(); y <= m.Y2(); ++y)
            for (int32_t x = m.X1(); x <= m.X2(); ++x) {
                const int32_t mv = m.GetPixel(x, y);
                if (mv == 0)
                    continue;
                // The mask value is inverted for -1: a mask value of 255 gives alpha 0, and 100
                // gives 155. In all other cases v is written as it is, whatever the strength of
                // the mask pixel.
                bmp->SetAlpha(x, y, eight && fromMask ? static_cast<uint8_t>(255 - mv) : v);
            }
        // The flag is cleared without scanning the channel, even when v is 255.
        alpha->SetFull(false);
    }
    fHost.Update(false);
    fHost.ImageChange(2);
}

// ---------------------------------------------------------------------------------------
// Pasting into the selection

void TRSViewSelection::ApplyBitmapToSelection(TBitmap* SrcBitmap, bool MaintainAspectRatio, bool CanStretch) {
    if (SrcBitmap == nullptr || SrcBitmap->Empty())
        return;
    // This converts the caller's own bitmap, so a 32-bit source is 24-bit afterwards.
    To24UnlessMono(SrcBitmap);
    TRSBitmap src;
    src.EncapsulateTBitmap(SrcBitmap, false);
    ApplyBitmapToSelection(&src, false, MaintainAspectRatio, CanStretch);
}

// Scales a copy of the source to the selection's box, brings it to the image's pixel format and
// writes it through the mask. The source bitmap is only read. CanStretch matters only together
// with MaintainAspectRatio; without the latter the source is always stretched to the box.
void TRSViewSelection::ApplyBitmapToSelection(TRSBitmap* SrcBitmap, bool MergeAlpha, bool MaintainAspectRatio,
                                              bool CanStretch) {
    TRSBitmap* bmp = SelectionBitmap();
    if (bmp == nullptr || SrcBitmap == nullptr || SrcBitmap->IsEmpty())
        return;
    TRSMask& sel = fSelection->Mask();
    // Without a selection the bitmap is pasted over the whole image, through a mask that
    // selects it all.
    TRSMask whole;
    const bool hasSel = fSelection->Selected() && !sel.IsEmpty();
    if (!hasSel) {
        whole.AllocateBits(bmp->Width(), bmp->Height(), 1, true);
        whole.SetRectangle(0, 0, bmp->Width() - 1, bmp->Height() - 1, 1);
    }
    // With a selection, m refers to the live mask and not to a copy, so whatever changes m below
    // changes the selection too.
    TRSMask& m = hasSel ? sel : whole;
    int32_t tw = m.X2() - m.X1() + 1, th = m.Y2() - m.Y1() + 1;
    if (MaintainAspectRatio) {
        const int32_t sw = SrcBitmap->Width(), sh = SrcBitmap->Height();
        int32_t w = sw, h = sh;
        // A source that already fits keeps its size unless CanStretch is set: 50 x 20 in a 100 x
        // 100 box stays 50 x 20, while 200 x 100 has to be fitted.
        if (CanStretch || sw > tw || sh > th)
            FitSizeInBox(sw, sh, tw, th, w, h);
        tw = w;
        th = h;
    }
    TRSBitmap tmp;
    tmp.SetLocation(TRSLocation::rsMemory);
    // The temporary takes the source's format so that scaling runs between like formats;
    // conversion to the image's format follows afterwards.
    if (!tmp.Allocate(tw, th, SrcBitmap->PixelFormat()))
        return;
    StretchNearest(SrcBitmap, &tmp);
    if (TRSBitmap* sa = SrcBitmap->AlphaChannelOpt())
        StretchNearest(sa, tmp.AlphaChannel());
    if (tmp.PixelFormat() != bmp->PixelFormat())
        tmp.SetPixelFormat(bmp->PixelFormat());
    if (MergeAlpha && tmp.AlphaChannelOpt() != nullptr)
        m.CombineWithAlpha(tmp.AlphaChannelOpt(), m.X1(), m.Y1(), true);
    // Tested after the alpha was combined, since that step can leave the mask with nothing
    // selected.
    if (!m.IsEmpty())
        tmp.CopyWithMask2(bmp, &m);
    fHost.Update(false);
    fHost.ImageChange(2);
}

// ---------------------------------------------------------------------------------------
// Copying the selection out

void TRSViewSelection::CopySelectionToBitmap(TRSBitmap* DestBitmap, bool FillBackground) {
    TRSBitmap* bmp = ImageLayerBitmapOrRaise();
    if (DestBitmap == nullptr)
        return;
    if (fHost.AlphaEnabled() && !FillBackground)
        bmp->AlphaChannel();
    // An outline being dragged or drawn as a rectangle is what the caller sees: it goes
    // into the mask first.
    if (SelectResizing != TRSGrip::rsNone || SelectMoving == 0 || RectSelecting) {
        // The old mask is emptied first so that its pixels do not remain beside those of the
        // outline. Selected and the mask are therefore examined only after EndSelect.
        fSelection->Mask().Empty();
        fHost.EndSelect();
    }
    TRSMask& m = fSelection->Mask();
    if (!fSelection->Selected() || m.IsEmpty()) {
        // Nothing selected: the whole image goes out.
        DestBitmap->Assign(bmp);
        return;
    }
    bmp->CopyWithMask1(DestBitmap, &m, FillBackground ? fHost.Background() : clBlack);
    if (FillBackground)
        return;
    // Outside the selection the copy is transparent; inside it keeps the image's alpha.
    TRSBitmap* da = DestBitmap->AlphaChannel();
    // Zero must be written first: the next call puts back the image's alpha inside the mask, and
    // the reverse order would wipe it.
    da->Fill(0.0);
    m.CopyRSBitmapAlpha(DestBitmap, bmp, true, false);
    da->SetFull(false);
}

void TRSViewSelection::CopySelectionToBitmap(TBitmap* DestBitmap, bool FillBackground) {
    ImageLayerBitmapOrRaise();
    if (DestBitmap == nullptr)
        return;
    To24UnlessMono(DestBitmap);
    TRSBitmap part;
    CopySelectionToBitmap(&part, FillBackground);
    part.CopyToTBitmap(DestBitmap);
    DestBitmap->Modified();
}

// A null Dest raises here, whereas CopySelectionToBitmap returns quietly. A selection is always
// copied with the background filled in, so no alpha is built for it.
void TRSViewSelection::AssignSelTo(TBitmap* Dest) {
    TRSBitmap* bmp = ImageLayerBitmapOrRaise();
    if (Dest == nullptr)
        throw ERSException(SInvalidDest());
    if (fSelection->Selected() && !fSelection->Mask().IsEmpty())
        CopySelectionToBitmap(Dest, true);
    else
        bmp->CopyToTBitmap(Dest);
    Dest->Modified();
}

void TRSViewSelection::AssignSelToObject(TObject* Dest) {
    TRSBitmap* bmp = ImageLayerBitmapOrRaise();
    // The cast gives null for a null Dest as well as for other classes, so both go on to the
    // host's lookup.
    if (auto* tb = dynamic_cast<TBitmap*>(Dest)) {
        AssignSelTo(tb);
        return;
    }
    TRSBitmap* target = fHost.PeerBitmap(Dest);
    if (target == nullptr)
        throw ERSException(SInvalidDest());
    if (fSelection->Selected() && !fSelection->Mask().IsEmpty())
        CopySelectionToBitmap(target, true);
    else
        target->Assign(bmp);
    fHost.PeerCopied(Dest);
}

// Ignores the selection: the whole image is rendered at DestX, DestY, with the same w and h for
// source and target, so it is not scaled.
void TRSViewSelection::CopyToBitmapWithAlpha(TBitmap* Dest, int32_t DestX, int32_t DestY) {
    TRSBitmap* bmp = ImageLayerBitmapOrRaise();
    if (Dest == nullptr)
        return;
    if (Dest->PixelFormat() != TPixelFormat::pf24bit)
        Dest->SetPixelFormat(TPixelFormat::pf24bit);
    if (!bmp->HasAlphaChannel())
        throw ERSException(SBitmapHasNoAlpha());
    const int32_t w = bmp->Width(), h = bmp->Height();
    bmp->RenderToTBitmap(Dest, nullptr, nullptr, nullptr, DestX, DestY, w, h, 0, 0, w, h, true, false, 255,
                         TResampleFilter::rfNone, false, TRSRenderOperation::rslNormal, 1.0);
    Dest->Modified();
}

// ---------------------------------------------------------------------------------------
// Recolouring

void TRSViewSelection::SetSelectedPixelsColor(TRGB Color) {
    TRSBitmap* bmp = ImageLayerBitmapOrRaise();
    if (bmp->PixelFormat() != TRSPixelFormat::rs24RGB)
        return;
    TRSMask& m = fSelection->Mask();
    if (!fSelection->Selected() || m.IsEmpty())
        return;
    // The mask's box can contain unselected pixels, so the image change is reported only if
    // something was painted.
    bool changed = false;
    for (int32_t y = m.Y1(); y <= m.Y2(); ++y)
        for (int32_t x = m.X1(); x <= m.X2(); ++x)
            if (m.IsPointInside(x, y)) {
                // There is no blending: a pixel accepted by IsPointInside gets the full colour,
                // even where an 8-bit mask is partial.
                bmp->SetPixels_rs24RGB(x, y, Color);
                changed = true;
            }
    fHost.Update(false);
    if (changed)
        fHost.ImageChange(2);
}

void TRSViewSelection::SetAlphaRangePixelsColor(int32_t AlphaMin, int32_t AlphaMax, TRGB Color) {
    TRSBitmap* bmp = ImageLayerBitmapOrRaise();
    // AlphaChannelOpt is used so that an image without alpha is left alone. The selection plays no
    // part in this method.
    if (bmp->AlphaChannelOpt() == nullptr || bmp->PixelFormat() != TRSPixelFormat::rs24RGB)
        return;
    bmp->SetColorFromAlpha(AlphaMin, AlphaMax, RGBToColor(Color));
    fHost.Update(false);
    fHost.ImageChange(2);
}

} // namespace rs
