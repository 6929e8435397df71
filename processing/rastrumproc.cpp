// The processing component: attachment, the operation frame, updates and finishing.
#include "rastrumproc.h"

#include <algorithm>

#include "graphics.h"
#include "rsmask.h"
#include "rsmessages.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "rtlconsts.h"

namespace rs {

std::string ProcCaption(TMsgLanguageWords Word) {
    return GetMsgWord(Word);
}

// ---------------------------------------------------------------------------
// Construction and attachment

TRastrumProc::TRastrumProc(TComponent* Owner) : TComponent(Owner), fAutoUndo(Owner != nullptr) {
    // The processor starts on an empty bitmap of its own, so fRSBitmap points at something before
    // anything is attached.
    NewOwnTarget();
}

TRastrumProc::~TRastrumProc() {
    BeforeDestruction();
    // The view holds a callback that captures this object, so it has to be unregistered before the
    // object goes.
    ForgetView();
    // Snapshots go before the target (the stores are members and would go after it too).
    fRedoList.ClearAll();
    fUndoList.ClearAll();
}

// The processor borrows Bitmap and does not delete it, so Bitmap has to outlive its use here.
std::unique_ptr<TRastrumProc> TRastrumProc::CreateFromBitmap(TRSBitmap* Bitmap) {
    auto p = std::make_unique<TRastrumProc>(nullptr);
    p->SetAutoUndo(false);
    p->SetAttachedRSBitmap(Bitmap);
    return p;
}

std::unique_ptr<TRastrumProc> TRastrumProc::CreateFromBitmap(TBitmap* Bitmap) {
    auto p = std::make_unique<TRastrumProc>(nullptr);
    p->SetAutoUndo(false);
    p->SetAttachedBitmap(Bitmap);
    return p;
}

// An earlier own bitmap is destroyed by the assignment, so fRSBitmap is pointed at the new one
// straight away.
void TRastrumProc::NewOwnTarget() {
    fOwnBitmap = std::make_unique<TRSBitmap>();
    fRSBitmap = fOwnBitmap.get();
}

// Undoes the two registrations made by SetAttachedRastrum, the change callback and the free
// notification. fBitmap and fRSBitmap are left as they are, so the caller must give them a new
// target afterwards.
void TRastrumProc::ForgetView() {
    if (fView != nullptr) {
        if (fViewChangeHandle != nullptr)
            fView->RemoveBitmapChangeEvent(fViewChangeHandle);
        if (TComponent* c = fView->ViewComponent())
            RemoveFreeNotification(c);
    }
    fViewChangeHandle = nullptr;
    fView = nullptr;
}

// A null Bitmap is ignored while a view is attached, so it cannot drop the view. Without a view it
// leaves fRSBitmap null, which CheckActiveLayerBitmap answers with an exception.
void TRastrumProc::SetAttachedRSBitmap(TRSBitmap* Bitmap) {
    if (Bitmap == nullptr && fView != nullptr)
        return;
    ForgetView();
    fBitmap = nullptr;
    fOwnBitmap.reset();
    fRSBitmap = Bitmap;
}

// The class-library bitmap is worked on through an own TRSBitmap wrapped around it; fBitmap
// remembers the wrapped one so that GetReSel and GetWorkBitmap can renew the wrapper before work
// starts.
void TRastrumProc::SetAttachedBitmap(TBitmap* Bitmap) {
    if (Bitmap == nullptr && fView != nullptr)
        return;
    ForgetView();
    fBitmap = Bitmap;
    if (!OwnsTarget())
        NewOwnTarget();
    if (Bitmap == nullptr) {
        fOwnBitmap->FreeImage(true);
        return;
    }
    // A device-dependent bitmap is given a definite pixel format before it is wrapped. This
    // changes the caller's bitmap itself.
    if (Bitmap->PixelFormat() == TPixelFormat::pfDevice)
        Bitmap->SetPixelFormat(TPixelFormat::pf24bit);
    fOwnBitmap->EncapsulateTBitmap(Bitmap, true);
}

// A null View returns the processor to an empty bitmap of its own. Otherwise the target is the
// view's TRSBitmap, borrowed, or failing that an own wrapper around its TBitmap. If the view has
// neither, fRSBitmap stays null until a general change brings one.
void TRastrumProc::SetAttachedRastrum(IRSProcView* View) {
    ForgetView();
    fBitmap = nullptr;
    if (View == nullptr) {
        NewOwnTarget();
        return;
    }
    fView = View;
    fOwnBitmap.reset();
    fRSBitmap = nullptr;
    // The wait comes before the bitmap pointers are read, so that they are those of the finished
    // image.
    View->WaitForImageReady();
    if (TRSBitmap* b = View->GetRSBitmap()) {
        fRSBitmap = b;
    } else if (TBitmap* c = View->GetBitmap()) {
        fBitmap = c;
        NewOwnTarget();
        fOwnBitmap->EncapsulateTBitmap(c, true);
    }
    if (TComponent* comp = View->ViewComponent())
        FreeNotification(comp);
    fViewChangeHandle = View->RegisterBitmapChangeEvent(
        [this](IRSProcView* V, TRSChangeType Change) { ViewBitmapChange(V, Change); });
}

void TRastrumProc::ViewBitmapChange(IRSProcView* View, TRSChangeType Change) {
    if (View != fView || fView == nullptr)
        return;
    if (Change == TRSChangeType::rsctDestroying) {
        // The view's bitmap goes with it: work on an own empty image from now on.
        fViewChangeHandle = nullptr;
        // The handle is cleared first so that ForgetView does not unregister from a view that is
        // just now reporting its own destruction.
        ForgetView();
        fBitmap = nullptr;
        NewOwnTarget();
        return;
    }
    if (Change != TRSChangeType::rsctGeneral)
        return;
    // fBitmap tells which kind of target is in use: a wrapped TBitmap is fetched and wrapped
    // again, while a borrowed TRSBitmap has its pointer fetched anew, since the view may have
    // replaced it.
    if (fBitmap != nullptr) {
        fBitmap = View->GetBitmap();
        if (OwnsTarget()) {
            if (fBitmap != nullptr)
                fOwnBitmap->EncapsulateTBitmap(fBitmap, true);
            else
                fOwnBitmap->FreeImage(true);
        }
    } else if (!OwnsTarget()) {
        fRSBitmap = View->GetRSBitmap();
    }
}

void TRastrumProc::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove && fView != nullptr && AComponent == fView->ViewComponent()) {
        // A borrowed fRSBitmap came from the view being removed, so an empty own bitmap has to
        // take its place.
        const bool borrowed = !OwnsTarget();
        if (fViewChangeHandle != nullptr)
            fView->RemoveBitmapChangeEvent(fViewChangeHandle);
        fViewChangeHandle = nullptr;
        fView = nullptr;
        fBitmap = nullptr;
        if (borrowed)
            NewOwnTarget();
    }
}

// ---------------------------------------------------------------------------
// Properties

TColor TRastrumProc::Background() const {
    return fView != nullptr ? fView->Background() : fBackground;
}

void TRastrumProc::SetBackground(TColor Value) {
    if (fView != nullptr)
        fView->SetBackground(Value);
    else
        fBackground = Value;
}

// Without a view, a rectangle that ends at or before 0 on either axis lies outside the image and
// does not count as a selection.
bool TRastrumProc::Selected() {
    if (fView != nullptr)
        return fView->Selected();
    return fSelected && fSelectedRect.Right > 0 && fSelectedRect.Bottom > 0;
}

// Right and Bottom are exclusive while the mask's X2 and Y2 are inclusive, hence the + 1: a mask
// over columns 10 to 19 gives Left 10 and Right 20. With no usable selection the result is the
// whole image, and 0 by 0 without a bitmap.
TRect TRastrumProc::SelectedRect() {
    const int32_t w = fRSBitmap ? fRSBitmap->Width() : 0, h = fRSBitmap ? fRSBitmap->Height() : 0;
    TRect r{0, 0, w, h};
    if (fView != nullptr) {
        TRSMask* m = fView->SelectionMask();
        if (fView->Selected() && m != nullptr && !m->IsEmpty())
            r = TRect{m->X1(), m->Y1(), m->X2() + 1, m->Y2() + 1};
    } else if (fSelected) {
        r = TRect{std::max(0, fSelectedRect.Left), std::max(0, fSelectedRect.Top),
                  std::min(w, fSelectedRect.Right), std::min(h, fSelectedRect.Bottom)};
    }
    return r;
}

void TRastrumProc::SetProgressTask(TRSTask Task) {
    fProgressTask = Task;
    if (fView != nullptr)
        fView->SetProgressTask(Task);
}

// A view with no positive resolution of its own falls back to the global default, as does a
// processor without a view.
int32_t TRastrumProc::ClipboardDpiX() const {
    if (fView != nullptr && fView->DpiX() > 0)
        return fView->DpiX();
    return GetGlobalSettings()->DefaultDPIX();
}

int32_t TRastrumProc::ClipboardDpiY() const {
    if (fView != nullptr && fView->DpiY() > 0)
        return fView->DpiY();
    return GetGlobalSettings()->DefaultDPIY();
}

// ---------------------------------------------------------------------------
// The frame

bool TRastrumProc::GetReSel(int32_t& X1, int32_t& Y1, int32_t& X2, int32_t& Y2, std::vector<TPoint>& PolySel,
                            TRSMask*& Mask) {
    // The wrapper is renewed before its width and height are read below, because the class-library
    // bitmap may have changed since the last operation.
    if (fBitmap != nullptr && OwnsTarget())
        fOwnBitmap->EncapsulateTBitmap(fBitmap, false);
    PolySel.clear();
    Mask = nullptr;
    X1 = 0;
    Y1 = 0;
    X2 = fRSBitmap ? fRSBitmap->Width() : 0;
    Y2 = fRSBitmap ? fRSBitmap->Height() : 0;
    if (fView != nullptr) {
        // Mask is handed out even when the view reports no selection and the answer is false.
        // RunProcessing and BeginImageAnalysis ignore the answer and go by the mask and the box.
        Mask = fView->SelectionMask();
        if (!fView->Selected())
            return false;
        if (Mask != nullptr && !Mask->IsEmpty()) {
            X1 = Mask->X1();
            Y1 = Mask->Y1();
            X2 = Mask->X2() + 1;
            Y2 = Mask->Y2() + 1;
        }
        PolySel = fView->PolySelection();
        return true;
    }
    if (fSelected && fSelectedRect.Right > 0 && fSelectedRect.Bottom > 0) {
        // The own rectangle is clipped to the image: Left -5 and Right 300 on an image 200 wide
        // give 0 to 200.
        X1 = std::max(0, fSelectedRect.Left);
        Y1 = std::max(0, fSelectedRect.Top);
        X2 = std::min(X2, fSelectedRect.Right);
        Y2 = std::min(Y2, fSelectedRect.Bottom);
        return true;
    }
    return false;
}

// Throws instead of answering false, so an operation started without a usable bitmap ends here
// with a message. The wait comes first because an image still being prepared could look invalid.
void TRastrumProc::CheckActiveLayerBitmap() {
    if (fView != nullptr)
        fView->WaitForImageReady();
    const bool ok = fRSBitmap != nullptr && (fView == nullptr || fView->IsRSBitmapValid());
    if (!ok)
        throw ERSException(SNoBitmapInLayer());
}

// Makes the target ready for work. A missing bitmap throws when CheckActiveLayer is set and gives
// false otherwise. The format check comes last and may convert the image, so callers that need the
// original pixels must save them before calling.
bool TRastrumProc::GetWorkBitmap(const TRSPixelFormatSet& AllowedFormats, bool CheckActiveLayer) {
    if (fView != nullptr)
        fView->WaitForImageReady();
    if (CheckActiveLayer)
        CheckActiveLayerBitmap();
    if (fRSBitmap == nullptr)
        return false;
    if (fBitmap != nullptr && OwnsTarget())
        fOwnBitmap->EncapsulateTBitmap(fBitmap, false);
    return fRSBitmap->CheckFormat(AllowedFormats, fAutoConvertFormat);
}

// Foretells whether the format check could succeed without touching the image, which lets
// RunProcessing refuse before it saves an undo step. An empty set allows any format.
bool TRastrumProc::FormatAcceptable(const TRSPixelFormatSet& AllowedFormats) {
    if (fRSBitmap == nullptr)
        return false;
    if (AllowedFormats.Empty() || AllowedFormats.Contains(fRSBitmap->PixelFormat()))
        return true;
    return fAutoConvertFormat && fRSBitmap->PixelFormat() != TRSPixelFormat::rsNull;
}

void TRastrumProc::ReportProgress(int32_t Percent) {
    if (!OnProgress)
        return;
    try {
        OnProgress(this, std::clamp(Percent, 0, 100));
    } catch (...) {
        // A failing progress display does not stop the work; the abort flag does.
    }
}

// Reports progress and answers whether to go on: false once the processor's abort flag is set. A
// frame without a processor reports nothing and goes on.
bool TRSProcFrame::UnitsDone(int64_t Done, int64_t Total) {
    if (fProc == nullptr)
        return true;
    // The product is formed in 64 bits before the division, so 3 of 300 units give 1 and not 0. A
    // total of 0 counts as finished.
    const int32_t pct =
        Total > 0 ? static_cast<int32_t>(std::clamp<int64_t>(Done * 100 / Total, 0, 100)) : 100;
    // The handler is called just when the whole percentage changes, so a rule may report every row
    // at little cost.
    if (pct != fLastPercent) {
        fLastPercent = pct;
        fProc->ReportProgress(pct);
    }
    return !fProc->fAborting;
}

// Rows count from the top of the box: with y1 = 10 and y2 = 20, row 14 is the fifth of ten and
// gives 50 percent.
bool TRSProcFrame::RowDone(int32_t Row) {
    return UnitsDone(static_cast<int64_t>(Row) - y1 + 1, y2 - y1);
}

bool TRSProcProgress::operator()(int64_t Done, int64_t Total) const {
    return fFrame->UnitsDone(Done, Total);
}

// For work that must run to its end: progress is shown but the abort answer is dropped. Like GoOn
// and Percent, the returned function holds the frame by pointer and must not be used after the
// frame is gone.
std::function<bool(int64_t, int64_t)> TRSProcProgress::Reports() const {
    return [F = fFrame](int64_t Done, int64_t Total) {
        F->UnitsDone(Done, Total);
        return true;
    };
}

// fOffset is the work done by earlier passes, so that several passes fill one progress range.
bool TRSProcProgress::operator()(int64_t Done) const {
    return fFrame->UnitsDone(fOffset + Done, fTotal);
}

// Asks about the abort flag without reporting, for work whose unit counts do not fit the progress
// range.
std::function<bool(int64_t)> TRSProcProgress::GoOn() const {
    return [F = fFrame](int64_t) { return !F->Aborted(); };
}

// Turns a callee's percentage into units of the whole: with a total of 400 and no offset, 25
// becomes 100 units, which UnitsDone reports as 25 percent again.
TRSProgressEvent TRSProcProgress::Percent() const {
    return [F = fFrame, T = fTotal, O = fOffset](TObject*, int32_t Per) {
        F->UnitsDone(O + static_cast<int64_t>(Per) * T / 100, T);
    };
}

// The record carries the address of the abort flag, so the callee sees an abort raised while it
// runs.
TProgressRec TRSProcProgress::Record() const {
    TProgressRec r;
    r.OnProgress = Percent();
    if (fFrame->fProc != nullptr) {
        r.Sender = fFrame->fProc;
        r.Aborting = &fFrame->fProc->fAborting;
    }
    return r;
}

// Takes the defaults of an operation from its table entry; the caller adds Rule and, where needed,
// Check. ExtractROI is the reverse of the in-place flag: unless an operation is marked in place, a
// masked selection is worked on as a copy.
TRSProcRequest::TRSProcRequest(TRSProcOperation Operation) {
    const TRSProcOp& op = ProcOp(Operation);
    Allowed = op.Formats;
    Caption = op.Caption;
    OpID = op.ID;
    ExtractROI = !op.Has(TRSProcOpFlag::ofInPlace);
    WholeImage = op.Has(TRSProcOpFlag::ofWholeImage);
    ChangesSize = op.Has(TRSProcOpFlag::ofChangesSize);
    Quiet = op.Has(TRSProcOpFlag::ofQuiet);
    Silent = op.Has(TRSProcOpFlag::ofSilent);
}

TRSAnalysisRequest::TRSAnalysisRequest(TRSProcOperation Operation) {
    const TRSProcOp& op = ProcOp(Operation);
    Allowed = op.Formats;
    WholeImage = op.Has(TRSProcOpFlag::ofWholeImage);
    Quiet = op.Has(TRSProcOpFlag::ofQuiet);
}

bool TRSProcFrame::Aborted() const {
    return fProc != nullptr && fProc->fAborting;
}

namespace {

// A copy of the rectangle (x, y, w, h) of Src with its alpha channel and palette.
std::unique_ptr<TRSBitmap> CopyOfRect(TRSBitmap& Src, int32_t x, int32_t y, int32_t w, int32_t h,
                                      bool WithAlpha) {
    auto c = std::make_unique<TRSBitmap>();
    c->SetMinFileSize(Src.MinFileSize());
    // A copy is not bound to a class-library bitmap, so that location becomes plain memory; other
    // locations are kept.
    c->SetLocation(Src.Location() == TRSLocation::rsTBitmap ? TRSLocation::rsMemory : Src.Location());
    if (!c->Allocate(w, h, Src.PixelFormat()))
        throw EOutOfMemory(SOutOfMemory());
    Src.CopyPaletteTo(c.get());
    c->SetPaletteUsed(Src.PaletteUsed());
    Src.CopyRectTo(c.get(), x, y, 0, 0, w, h, WithAlpha && Src.HasAlphaChannel());
    return c;
}

// Selected pixels of the box take Copy's alpha (an 8-bit mask blends by its value).
void AlphaBackThroughMask(TRSMask& Mask, TRSBitmap& Work, TRSBitmap& Copy) {
    TRSBitmap* src = Copy.AlphaChannelOpt();
    if (src == nullptr)
        return;
    TRSBitmap* dst = Work.AlphaChannel();
    // Pixel (0, 0) of Copy lies at (ox, oy) of Work and of the mask, so the mask and Work are read
    // with the offset and Copy without it.
    const int32_t ox = Mask.X1(), oy = Mask.Y1();
    const int32_t w = std::min(Copy.Width(), Work.Width() - ox),
                  h = std::min(Copy.Height(), Work.Height() - oy);
    std::vector<uint8_t> row(static_cast<size_t>(std::max(w, 0)));
    for (int32_t y = 0; y < h; ++y) {
        const auto* s = static_cast<const uint8_t*>(src->GetScanLine(y));
        std::copy(s, s + w, row.begin());
        auto* d = static_cast<uint8_t*>(dst->GetScanLine(y + oy));
        for (int32_t x = 0; x < w; ++x) {
            int32_t m = Mask.GetPixel(x + ox, y + oy);
            if (m == 0)
                continue;
            // In a one-bit mask a set pixel means fully selected, so it gets the highest weight of
            // an 8-bit mask.
            if (Mask.BitsPerPixel() == 1)
                m = 255;
            const int32_t dv = d[x + ox], sv = row[static_cast<size_t>(x)];
            // Moves the old alpha towards the new one by m / 256: from 100 to 200 with m = 128 the
            // step is 50 and the result 150. The largest product, 255 x 255 x 1024, fits in 32
            // bits.
            d[x + ox] = static_cast<uint8_t>(dv + (((sv - dv) * (m << 10)) >> 18));
        }
    }
    dst->SetFull(false);
}

} // namespace

// Runs a rule that changes pixels. What can be refused is refused first, while nothing has
// changed; then come the undo step, the backup, the format conversion and the rule, in that order.
// FinishFrame either writes the result back or returns the image to its earlier state. False means
// not applied; an exception from the rule is passed on after the clean-up.
bool TRastrumProc::RunProcessing(const TRSProcRequest& Request) {
    CheckActiveLayerBitmap();
    // An abort left from an earlier operation must not stop this one.
    fAborting = false;
    if (!FormatAcceptable(Request.Allowed))
        return false;
    TRSBitmap& W = *fRSBitmap;
    if (W.IsEmpty())
        return false;
    TRSProcFrame F;
    F.fProc = this;
    std::vector<TPoint> poly;
    TRSMask* mask = nullptr;
    int32_t x1, y1, x2, y2;
    GetReSel(x1, y1, x2, y2, poly, mask);
    // A whole-image rule ignores the selection, so both the box and the mask are replaced.
    if (Request.WholeImage) {
        x1 = y1 = 0;
        x2 = W.Width();
        y2 = W.Height();
        mask = nullptr;
    }
    F.Mask = mask;
    const bool useMask = Request.ExtractROI && mask != nullptr && !mask->IsEmpty();
    // The box is relative to the extracted copy, with the origin giving its place in the image. A
    // mask over columns 10 to 19 on an image 15 wide gives OriginX 10 and x2 = 15 - 10 = 5.
    if (useMask) {
        F.OriginX = mask->X1();
        F.OriginY = mask->Y1();
        F.x2 = std::min(mask->X2() + 1, W.Width()) - F.OriginX;
        F.y2 = std::min(mask->Y2() + 1, W.Height()) - F.OriginY;
    } else {
        F.x1 = std::max(0, x1);
        F.y1 = std::max(0, y1);
        F.x2 = std::min(x2, W.Width());
        F.y2 = std::min(y2, W.Height());
    }
    // A box that is empty after clipping ends the operation before an undo step is saved.
    if (F.x2 <= F.x1 || F.y2 <= F.y1 || F.OriginX < 0 || F.OriginY < 0)
        return false;
    // A size-changing rule has no place to write a resized part back to: it takes the
    // whole image or nothing.
    if (Request.ChangesSize && ((mask != nullptr && !mask->IsEmpty()) || F.x1 != 0 || F.y1 != 0 ||
                                F.x2 != W.Width() || F.y2 != W.Height()))
        return false;
    // The size of the bitmap the rule will be given: the copy for a masked selection, otherwise
    // the whole image even when the box is smaller.
    F.WorkWidth = useMask ? F.x2 : W.Width();
    F.WorkHeight = useMask ? F.y2 : W.Height();
    // F.Bitmap is assigned further down, so a Check run from here has to go by the box, the mask
    // and the work size.
    if (Request.Check && !Request.Check(F))
        return false;

    SetProgressTask(TRSTask::rstProcessing);
    const int32_t undoBefore = fUndoList.Count();
    TObject* newest = fUndoList.UndoObjects(undoBefore - 1);
    if (fAutoUndo)
        SaveUndo(Request.CaptionText.empty() ? ProcCaption(Request.Caption) : Request.CaptionText,
                 TRSUndoSource::rsuImage, true, static_cast<int32_t>(Request.OpID));
    // Comparing the newest undo object shows whether a step was really added, without relying on
    // the count having grown. FinishFrame removes the step again if the rule is not applied.
    F.fUndoSaved = fUndoList.Count() > 0 && fUndoList.UndoObjects(fUndoList.Count() - 1) != newest;
    // A copy to go back to when the rule is stopped: the rectangle, or the whole image when
    // the format is converted for the operation.
    const bool converts = !Request.Allowed.Empty() && !Request.Allowed.Contains(W.PixelFormat());
    // A masked rule changes an extracted copy, so the image needs a backup then just when a format
    // conversion will alter it.
    if (OnProgress && (!useMask || converts)) {
        F.fHadAlpha = W.HasAlphaChannel();
        if (converts)
            F.fBackup = CopyOfRect(W, 0, 0, W.Width(), W.Height(), true);
        else
            F.fBackup = CopyOfRect(W, F.x1, F.y1, F.x2 - F.x1, F.y2 - F.y1, true);
        // A backup of full size replaces the image on the way back; a smaller one is written into
        // its box.
        F.fWhole = F.fBackup->Width() == W.Width() && F.fBackup->Height() == W.Height();
    }
    // This may convert the image, so it follows the undo step and the backup, which thus keep the
    // original format.
    if (!GetWorkBitmap(Request.Allowed, false)) {
        FinishFrame(F, false);
        return false;
    }
    if (useMask) {
        // Extracted after the conversion, so that the rule gets one of its allowed formats.
        F.fCopy = CopyOfRect(W, F.OriginX, F.OriginY, F.x2, F.y2, true);
        F.Bitmap = F.fCopy.get();
        F.Extracted = true;
    } else {
        F.Bitmap = &W;
    }
    bool applied = false;
    try {
        // An abort during the rule counts as not applied even when the rule answers true.
        applied = Request.Rule(F) && !fAborting;
    } catch (...) {
        FinishFrame(F, false);
        throw;
    }
    FinishFrame(F, applied);
    // A wrapper resized by the rule lets go of the caller's class-library bitmap: that
    // bitmap takes the new image and is wrapped again.
    if (applied && Request.ChangesSize && fBitmap != nullptr && OwnsTarget() &&
        !W.EncapsulatedFromTBitmap()) {
        W.CopyToTBitmap(fBitmap);
        W.EncapsulateTBitmap(fBitmap, true);
    }
    if (!applied) {
        SetProgressTask(TRSTask::rstUnknown);
        return false;
    }
    Update();
    DoFinishWork();
    return true;
}

// Ends the frame either way. When applied, an extracted copy is written back through the mask, and
// a rule that worked on the image itself needs nothing more. When not applied, the backup, if one
// was made, is put back and the undo step saved for this operation is dropped.
void TRastrumProc::FinishFrame(TRSProcFrame& F, bool Applied) {
    TRSBitmap& W = *fRSBitmap;
    if (Applied) {
        if (F.Extracted && F.Mask != nullptr) {
            F.Mask->CopyRSBitmap(&W, F.fCopy.get(), false, true, false);
            TRSBitmap* a = F.fCopy->AlphaChannelOpt();
            if (a != nullptr && !a->SyncFull())
                AlphaBackThroughMask(*F.Mask, W, *F.fCopy);
        }
    } else {
        if (F.fBackup && F.fWhole) {
            // The rule may have changed the size or format: the copy replaces the image.
            W.AssignEx(F.fBackup.get(), false);
            if (!F.fHadAlpha && W.HasAlphaChannel())
                W.RemoveAlphaChannel(false, 0);
        } else if (F.fBackup) {
            // The backup starts at (0, 0), while its pixels belong at (x1, y1) of the image.
            F.fBackup->CopyRectTo(&W, 0, 0, F.x1, F.y1, F.x2 - F.x1, F.y2 - F.y1, F.fHadAlpha);
            // An alpha channel that the image did not have before the operation is taken off
            // again.
            if (!F.fHadAlpha && W.HasAlphaChannel())
                W.RemoveAlphaChannel(false, 0);
        }
        // Without this the user could undo an operation that had no effect.
        if (F.fUndoSaved)
            ClearUndo();
    }
    F.fCopy.reset();
    F.fBackup.reset();
}

// Prepares a frame for reading the image. A nonempty mask gives a copy of its bounding box without
// alpha, with coordinates counted from the origin; otherwise the frame points at the image itself
// and the box is clipped to it. Nothing is written back afterwards, so the image keeps its pixels
// unless the format has to be converted.
bool TRastrumProc::BeginImageAnalysis(const TRSPixelFormatSet& AllowedFormats, TRSProcFrame& Frame) {
    if (!GetWorkBitmap(AllowedFormats, true))
        return false;
    TRSBitmap& W = *fRSBitmap;
    Frame = TRSProcFrame();
    Frame.fProc = this;
    std::vector<TPoint> poly;
    TRSMask* mask = nullptr;
    int32_t x1, y1, x2, y2;
    GetReSel(x1, y1, x2, y2, poly, mask);
    Frame.Mask = mask;
    if (mask != nullptr && !mask->IsEmpty() && !W.IsEmpty()) {
        Frame.OriginX = mask->X1();
        Frame.OriginY = mask->Y1();
        const int32_t w = std::min(mask->X2() + 1, W.Width()) - Frame.OriginX;
        const int32_t h = std::min(mask->Y2() + 1, W.Height()) - Frame.OriginY;
        // A mask that lies wholly beyond the right or bottom edge leaves nothing to analyse.
        if (w <= 0 || h <= 0)
            return false;
        Frame.fCopy = CopyOfRect(W, Frame.OriginX, Frame.OriginY, w, h, false);
        Frame.Bitmap = Frame.fCopy.get();
        Frame.Extracted = true;
        Frame.x2 = w;
        Frame.y2 = h;
    } else {
        Frame.Bitmap = &W;
        Frame.x1 = std::max(0, x1);
        Frame.y1 = std::max(0, y1);
        Frame.x2 = std::min(x2, W.Width());
        Frame.y2 = std::min(y2, W.Height());
    }
    SetProgressTask(TRSTask::rstAnalysis);
    return true;
}

// Dropping the copy is enough because an analysis has no result pixels to return.
void TRastrumProc::EndImageAnalysis(TRSProcFrame& Frame) {
    Frame.fCopy.reset();
}

// Tells the owner of the pixels that they changed: the view when one is attached, otherwise the
// class-library bitmap. For a class-library bitmap the alpha channel is removed first, so that the
// notice goes out for the final image.
void TRastrumProc::Update() {
    if (fRSBitmap == nullptr)
        return;
    if (fBitmap != nullptr)
        fRSBitmap->RemoveAlphaChannel(false, static_cast<TColor>(0xFFFFFF));
    fRSBitmap->Changed();
    if (fView != nullptr) {
        fView->ImageEdited();
        fView->ImageChange(1);
    } else if (fBitmap != nullptr) {
        fBitmap->Modified();
    }
}

// Progress is brought to 100 even if the rule reported less. The task is reset after OnFinishWork,
// so its handler still runs under the finished operation's task.
void TRastrumProc::DoFinishWork() {
    ReportProgress(100);
    if (OnFinishWork)
        OnFinishWork(this);
    SetProgressTask(TRSTask::rstUnknown);
}

// The simpler course for operations on the whole image: no mask, no copy and no backup. On failure
// just the undo step is removed, so a rule run from here must leave the pixels alone when it
// answers false.
bool TRastrumProc::RunRecorded(const TRSProcRequest& Request) {
    // The empty format set asks for no particular format yet. The real one follows after the undo
    // step is saved, so that the step holds the unconverted image. With Quiet a missing bitmap
    // gives false instead of an exception.
    if (!GetWorkBitmap({}, !Request.Quiet) || fRSBitmap == nullptr)
        return false;
    fAborting = false;
    TRSProcFrame F;
    F.fProc = this;
    F.Bitmap = fRSBitmap;
    F.x2 = F.WorkWidth = fRSBitmap->Width();
    F.y2 = F.WorkHeight = fRSBitmap->Height();
    if (Request.Check && !Request.Check(F))
        return false;
    TObject* newest = fUndoList.UndoObjects(fUndoList.Count() - 1);
    if (fAutoUndo)
        SaveUndo(Request.CaptionText.empty() ? ProcCaption(Request.Caption) : Request.CaptionText,
                 TRSUndoSource::rsuImage, true, static_cast<int32_t>(Request.OpID));
    const bool saved = fUndoList.Count() > 0 && fUndoList.UndoObjects(fUndoList.Count() - 1) != newest;
    bool applied = false;
    if (Request.Allowed.Empty() || GetWorkBitmap(Request.Allowed, false)) {
        F.Bitmap = fRSBitmap;
        applied = Request.Rule(F);
    }
    if (!applied) {
        // Nothing changed: nothing to undo either.
        if (saved)
            ClearUndo();
        return false;
    }
    // A silent operation sends no change notice and no finish event, which leaves both to the
    // caller.
    if (!Request.Silent) {
        Update();
        DoFinishWork();
    }
    return true;
}

// Runs a body that reads the image and answers whether it finished. Whole-image requests get the
// bitmap directly; the others go through BeginImageAnalysis and so follow the selection. Once the
// body has started, the progress task is reset on each way out.
bool TRastrumProc::RunAnalysis(const TRSAnalysisRequest& Request) {
    TRSProcFrame F;
    if (Request.WholeImage) {
        if (!GetWorkBitmap(Request.Allowed, !Request.Quiet) || fRSBitmap == nullptr)
            return false;
        F.fProc = this;
        F.Bitmap = fRSBitmap;
        F.x2 = F.WorkWidth = fRSBitmap->Width();
        F.y2 = F.WorkHeight = fRSBitmap->Height();
        SetProgressTask(TRSTask::rstAnalysis);
    } else if (!BeginImageAnalysis(Request.Allowed, F)) {
        return false;
    }
    bool finished = false;
    try {
        // False from the body, for instance after an abort, skips the 100 percent report and the
        // finish event.
        finished = Request.Body(F);
    } catch (...) {
        EndImageAnalysis(F);
        SetProgressTask(TRSTask::rstUnknown);
        throw;
    }
    EndImageAnalysis(F);
    if (finished)
        DoFinishWork();
    else
        SetProgressTask(TRSTask::rstUnknown);
    return finished;
}

// Fills the whole image with the background colour, whatever is selected. It relies on RunRecorded
// setting F.Bitmap before Check is called.
void TRastrumProc::Clear() {
    TRSProcRequest r(TRSProcOperation::Clear);
    r.Check = [](const TRSProcFrame& F) { return !F.Bitmap->IsEmpty(); };
    r.Rule = [this](TRSProcFrame& F) {
        F.Bitmap->Fill(static_cast<double>(Background()));
        return true;
    };
    RunRecorded(r);
}

} // namespace rs
