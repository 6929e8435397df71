// The processing component's effects dialog: what it hands the dialog and what it does with
// the accepted result.
#include <algorithm>

#include "rastrumproc.h"
#include "rsipdialogparams.h"
#include "rsmask.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

TProcPreviewsDialog& PreviewsDialog() {
    static TProcPreviewsDialog d;
    return d;
}

// The pages that change the picture's size: with a selection the result must fit the
// selected pixels, so they are not offered then.
constexpr TPreviewEffect kResizingPages[] = {TPreviewEffect::peRotate, TPreviewEffect::peResize,
                                             TPreviewEffect::peCrop, TPreviewEffect::peSoftShadow};

TPreviewEffects OfferedWithSelection(TPreviewEffects pe) {
    if (pe.Contains(TPreviewEffect::peAll)) {
        pe.Exclude(TPreviewEffect::peAll);
        for (int i = static_cast<int>(TPreviewEffect::peContrast);
             i <= static_cast<int>(TPreviewEffect::pePixelize); ++i)
            pe.Include(static_cast<TPreviewEffect>(i));
    }
    for (TPreviewEffect e : kResizingPages)
        pe.Exclude(e);
    return pe;
}

// Formats the result goes back into as they are; the others (palettes, 1 bit, grey, float,
// CMYK, Lab) make the image true colour, as the dialog works in true colour.
bool KeepsFormat(TRSPixelFormat F) {
    return F == TRSPixelFormat::rs24RGB || F == TRSPixelFormat::rs48RGB || F == TRSPixelFormat::rs32RGB;
}

} // namespace

TProcPreviewsDialog SetProcPreviewsDialog(TProcPreviewsDialog Dialog) {
    TProcPreviewsDialog previous = std::move(PreviewsDialog());
    PreviewsDialog() = std::move(Dialog);
    return previous;
}

TIPDialogParams& TRastrumProc::IPDialogParams() {
    if (!fIPDialogParams)
        fIPDialogParams = std::make_unique<TIPDialogParams>();
    return *fIPDialogParams;
}

bool TRastrumProc::DoPreviews(TPreviewEffects pe, bool IsResizeable, int32_t FormWidth, int32_t FormHeight,
                              int32_t FormLeft, int32_t FormTop) {
    CheckActiveLayerBitmap();
    if (pe.Empty())
        pe.Include(TPreviewEffect::peAll);
    bool result = false;
    struct TFinish {
        TRastrumProc& P;
        ~TFinish() { P.DoFinishWork(); }
    } finish{*this};
    if (!PreviewsDialog() || !GetWorkBitmap({}, true))
        return false;
    TRSBitmap& work = *AttachedRSBitmap();
    if (work.Width() < 2 && work.Height() < 2)
        return false;
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    std::vector<TPoint> poly;
    TRSMask* mask = nullptr;
    GetReSel(x1, y1, x2, y2, poly, mask);
    const bool selection = mask != nullptr && !mask->IsEmpty();
    if (selection)
        pe = OfferedWithSelection(pe);

    // The dialog's copy: the box in the image's format, then true colour.
    TRSBitmap region;
    region.Allocate(x2 - x1, y2 - y1, work.PixelFormat());
    work.CopyPaletteTo(&region);
    work.CopyRectTo(&region, x1, y1, 0, 0, x2 - x1, y2 - y1, true);
    if (region.PixelFormat() != TRSPixelFormat::rs24RGB)
        region.SetPixelFormat(TRSPixelFormat::rs24RGB);

    TProcPreviewsRequest r;
    r.Effects = pe;
    r.IsResizeable = IsResizeable;
    r.FormWidth = FormWidth;
    r.FormHeight = FormHeight;
    r.FormLeft = FormLeft;
    r.FormTop = FormTop;
    r.Region = &region;
    if (!PreviewsDialog()(*this, r))
        return false;

    if (AutoUndo())
        SaveUndo(r.UndoCaption, TRSUndoSource::rsuImage, true, 0);
    const TRSPixelFormat format = work.PixelFormat();
    if (!KeepsFormat(format))
        work.SetPixelFormat(TRSPixelFormat::rs24RGB);
    if (region.PixelFormat() != work.PixelFormat())
        region.SetPixelFormat(work.PixelFormat());
    if (selection) {
        // Only the selected pixels take the result; every other pixel stays as it was, in
        // its own precision.
        mask->CopyRSBitmap(&work, &region, false, true, false);
    } else {
        work.Allocate(region.Width(), region.Height(), work.PixelFormat());
        region.CopyRectTo(&work, 0, 0, x1, y1, region.Width(), region.Height(), true);
        if (work.HasAlphaChannel())
            work.AlphaChannel()->SyncFull();
    }
    work.Changed();
    Update();
    result = true;
    return result;
}

} // namespace rs
