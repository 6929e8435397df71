// TRastrumIO: construction, attachment to a view or bitmap, properties, bitmap
// preparation and the notifications of the end of the work; the codec table.
#include "rastrumio.h"

#include <map>
#include <mutex>

#include "graphics.h"
#include "rsmath.h"
#include "rssettings.h"
#include "rsstartup.h"
#include "rsstreams.h"
#include "rsxbitmaps.h"

namespace rs {

// ---------------------------------------------------------------------------
// Construction

TRastrumIO::TRastrumIO(TComponent* AOwner) : TComponent(AOwner) {
    UseOwnBitmap();
    fParams = std::make_unique<TIOParams>(this);
}

std::unique_ptr<TRastrumIO> TRastrumIO::CreateFromBitmap(TRSBitmap* Bitmap) {
    auto io = std::make_unique<TRastrumIO>();
    io->SetAttachedRSBitmap(Bitmap);
    return io;
}

std::unique_ptr<TRastrumIO> TRastrumIO::CreateFromBitmap(TBitmap* Bitmap) {
    auto io = std::make_unique<TRastrumIO>();
    io->SetAttachedBitmap(Bitmap);
    return io;
}

TRastrumIO::~TRastrumIO() {
    // Never freed under a running worker.
    WaitThreads(false);
    // Open documents are finished; a destructor reports nothing.
    try {
        ClosePSFile();
    } catch (...) {
    }
    try {
        ClosePDFFile();
    } catch (...) {
    }
    UnregisterViewCallback();
    // Free notifications and owned components while this object is whole.
    BeforeDestruction();
    fRastrumView = nullptr;
}

// ---------------------------------------------------------------------------
// Attachment

void TRastrumIO::UnregisterViewCallback() {
    if (fRastrumView && fRastrumViewBitmapChangeHandle)
        fRastrumView->RemoveBitmapChangeEvent(fRastrumViewBitmapChangeHandle);
    fRastrumViewBitmapChangeHandle = nullptr;
}

void TRastrumIO::UseOwnBitmap() {
    fOwnRSBitmap = std::make_unique<TRSBitmap>();
    fOwnRSBitmap->SetDefaultDitherMethod(fDefaultDitherMethod);
    fRSBitmap = fOwnRSBitmap.get();
    fRSBitmapCreated = true;
}

void TRastrumIO::FreeOwnBitmap() {
    if (fRSBitmapCreated && fRSBitmap == fOwnRSBitmap.get())
        fRSBitmap = nullptr;
    fOwnRSBitmap.reset();
    fRSBitmapCreated = false;
}

// Forgets the attached view (its callback already unregistered or gone).
void TRastrumIO::ForgetView() {
    if (fRastrumView) {
        if (TComponent* c = fRastrumView->ViewComponent())
            RemoveFreeNotification(c);
    }
    fRastrumView = nullptr;
    fRastrumViewBitmapChangeHandle = nullptr;
}

void TRastrumIO::WrapAttachedTBitmap() {
    if (!fBitmap)
        return;
    if (!fRSBitmapCreated)
        UseOwnBitmap(); // a foreign or view bitmap never takes its rows
    fRSBitmap->EncapsulateTBitmap(fBitmap, true);
}

void TRastrumIO::SetAttachedRastrum(IRSView* Value) {
    UnregisterViewCallback();
    if (!Value) {
        ForgetView();
        fBitmap = nullptr;
        UseOwnBitmap();
        return;
    }
    if (fRastrumView && fRastrumView != Value)
        ForgetView();
    fBitmap = nullptr;
    FreeOwnBitmap();
    TRSBitmap* b = Value->GetRSBitmap();
    TBitmap* legacy = b ? nullptr : Value->GetBitmap();
    if (legacy) {
        // A legacy view keeps its image in a class-library bitmap: wrap it in an own one.
        fBitmap = legacy;
        UseOwnBitmap();
        fRSBitmap->EncapsulateTBitmap(fBitmap, true);
    } else {
        // The current layer may hold no image; CheckAttachedBitmap selects layer 0 then.
        fRSBitmap = b;
    }
    fRastrumView = Value;
    if (TComponent* c = Value->ViewComponent())
        FreeNotification(c);
    fRastrumViewBitmapChangeHandle = Value->RegisterBitmapChangeEvent(
        [this](IRSView* View, TRSChangeType Change) { ViewBitmapChanged(View, Change); });
}

void TRastrumIO::SetAttachedBitmap(TBitmap* Value) {
    if (!Value && fRastrumView)
        return;
    UnregisterViewCallback();
    if (Value && Value->PixelFormat() == TPixelFormat::pfDevice)
        Value->SetPixelFormat(TPixelFormat::pf24bit);
    if (!Value) {
        // The wrapped rows were the caller's: let go of them.
        if (fBitmap && fRSBitmapCreated)
            fRSBitmap->EncapsulateTBitmap(nullptr, true);
        fBitmap = nullptr;
        return;
    }
    ForgetView();
    fBitmap = Value;
    WrapAttachedTBitmap();
}

void TRastrumIO::SetAttachedRSBitmap(TRSBitmap* Value) {
    // Ignored while a view is attached (the view stays attached with its callback).
    if (!Value && fRastrumView)
        return;
    UnregisterViewCallback();
    fBitmap = nullptr;
    FreeOwnBitmap();
    fRSBitmap = Value;
    if (Value)
        ForgetView();
}

void TRastrumIO::SetRSBitmap(TRSBitmap* Value) {
    fBitmap = nullptr;
    FreeOwnBitmap();
    fRSBitmap = Value;
}

TBitmap* TRastrumIO::GetBitmap() {
    if (fRSBitmap && fRSBitmap->Location() == TRSLocation::rsTBitmap)
        return fRSBitmap->VclBitmap();
    return fBitmap;
}

void TRastrumIO::SetBitmap(TBitmap* Value) {
    fBitmap = Value;
    WrapAttachedTBitmap();
}

void TRastrumIO::ViewBitmapChanged(IRSView* View, TRSChangeType Change) {
    if (!View || View != fRastrumView)
        return;
    if (Change == TRSChangeType::rsctDestroying) {
        // The view and everything taken from it are going: work on a fresh own bitmap.
        fRastrumView = nullptr;
        fRastrumViewBitmapChangeHandle = nullptr;
        fBitmap = nullptr;
        UseOwnBitmap();
    } else if (Change == TRSChangeType::rsctGeneral) {
        if (fBitmap) {
            fBitmap = View->GetBitmap();
            if (fRSBitmapCreated)
                fRSBitmap->EncapsulateTBitmap(fBitmap, true);
        } else if (!fRSBitmapCreated) {
            fRSBitmap = View->GetRSBitmap();
        }
    }
}

void TRastrumIO::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove && fRastrumView && AComponent == fRastrumView->ViewComponent()) {
        // The view is being destroyed: do not call it any more, and stop using its bitmap.
        fRastrumView = nullptr;
        fRastrumViewBitmapChangeHandle = nullptr;
        fBitmap = nullptr;
        UseOwnBitmap();
    }
}

void TRastrumIO::AssignParams(TObject* Source) {
    if (auto* io = dynamic_cast<TRastrumIO*>(Source)) {
        if (io != this)
            Params().Assign(io->Params());
    } else if (auto* p = dynamic_cast<TIOParams*>(Source)) {
        Params().Assign(*p);
    }
}

// ---------------------------------------------------------------------------
// Properties

TIOParams& TRastrumIO::Params() {
    // A save's worker reads its copy, which took the picture's own parameters with it.
    if (TRSBitmap* b = Working(); b && b->ParamsEnabled()) {
        if (TIOParams* p = b->Params())
            return *p;
    }
    return *fParams;
}

TColor TRastrumIO::Background() const {
    return fRastrumView ? fRastrumView->Background() : fBackground;
}

void TRastrumIO::SetBackground(TColor Value) {
    if (!fRastrumView) {
        fBackground = Value;
    } else if (fChangeBackground && !(IOView() && IOView()->IsMultiImageView())) {
        fRastrumView->SetBackground(Value);
    }
}

void TRastrumIO::SetDefaultDitherMethod(TRSDitherMethod Value) {
    fDefaultDitherMethod = Value;
    if (fRSBitmap)
        fRSBitmap->SetDefaultDitherMethod(Value);
}

std::string TRastrumIO::ProxyAddress() const {
    return GetGlobalSettings()->ProxyAddress();
}
void TRastrumIO::SetProxyAddress(const std::string& v) {
    GetGlobalSettings()->SetProxyAddress(v);
}
std::string TRastrumIO::ProxyUser() const {
    return GetGlobalSettings()->ProxyUser();
}
void TRastrumIO::SetProxyUser(const std::string& v) {
    GetGlobalSettings()->SetProxyUser(v);
}
std::string TRastrumIO::ProxyPassword() const {
    return GetGlobalSettings()->ProxyPassword();
}
void TRastrumIO::SetProxyPassword(const std::string& v) {
    GetGlobalSettings()->SetProxyPassword(v);
}
std::string TRastrumIO::PrintLogFile() {
    return rs::PrintLogFile();
}
void TRastrumIO::SetPrintLogFile(const std::string& FileName) {
    rs::SetPrintLogFile(FileName);
}
std::string TRastrumIO::RastrumVersion() const {
    return GetGlobalSettings()->RastrumVersion().VersionStr;
}

IRSPdfViewerPages* TRastrumIO::IOParamsPdfViewer() {
    return AttachedPdfViewer();
}

IRSIOPdfViewer* TRastrumIO::AttachedPdfViewer() const {
    IRSIOView* view = IOView();
    return view ? view->PdfViewer() : nullptr;
}

// ---------------------------------------------------------------------------
// Bitmap preparation

void TRastrumIO::CheckAttachedBitmap(bool SyncPdfViewer) {
    if (WorkerHasCopy())
        return; // a save's worker writes the copy taken for it and never reads the view
    // The image view, and a view of the bare contract (its layers are the contract's): the
    // load goes into the current layer, layer 0 when the current one holds no image.
    IRSView* view = fRastrumView;
    IRSIOView* ioview = IOView();
    if (view && (!ioview || ioview->IsImageView())) {
        if (ioview && ioview->AsyncLoading() && !IsCalledFromWorker())
            view->WaitForImageReady();
        // A PDF viewer's page goes into the image at the parameters' resolution (on the main
        // thread only: the viewer is the view's).
        if (ioview && SyncPdfViewer && !IsCalledFromWorker())
            ioview->SyncPdfViewerToBitmap(Params().DpiX(), Params().DpiY());
        if (!view->IsRSBitmapValid()) {
            view->SetLayersCurrent(0);
            if (!view->IsRSBitmapValid())
                throw ERSException(SNoBitmapInLayer());
        }
        // Follow the view's current bitmap (selecting layer 0 may have changed it).
        if (!fRSBitmapCreated && !fBitmap) {
            if (TRSBitmap* b = view->GetRSBitmap())
                fRSBitmap = b;
        }
    }
    if (!fRSBitmap)
        throw ERSException(SNoBitmapInLayer());
}

bool TRastrumIO::PrepareBitmap(const TRSPixelFormatSet& AllowedFormats) {
    CheckAttachedBitmap(false);
    TRSBitmap* b = Working();
    if (!b)
        return false;
    if (fBitmap && !WorkerHasCopy())
        WrapAttachedTBitmap();
    return b->CheckFormat(AllowedFormats, true);
}

// ---------------------------------------------------------------------------
// Notifications

bool TRastrumIO::AsyncRuleApplies() {
    // A worker is asked first: it never reads the mode the owner's thread may be writing.
    return !IsCalledFromWorker() && !fRSBitmapCreated && fAsyncMode;
}

void TRastrumIO::Update() {
    if (fBitmap && fRSBitmap)
        fRSBitmap->RemoveAlphaChannel(false, 0);
    if (fRastrumView) {
        IRSIOView* ioview = IOView();
        if (IsCalledFromWorker()) {
            // The view runs Update and ImageChange (0) on the main thread.
            if (ioview && ioview->HasParentWindow())
                ioview->PostIONotice(TRSIOViewNotice::ionUpdate, 0);
        } else {
            // A view without an I/O side updates as after any edit.
            if (ioview)
                ioview->IOUpdate();
            else
                fRastrumView->ImageEdited();
            fRastrumView->ImageChange(0);
        }
    } else if (fBitmap) {
        fBitmap->Modified();
    }
}

void TRastrumIO::NotifyProgress(TObject* Sender, int32_t Percent) {
    if (!OnProgress)
        return;
    if (IRSIOView* ioview = IOView(); ioview && ioview->HasParentWindow() && IsCalledFromWorker())
        ioview->PostIONotice(TRSIOViewNotice::ionProgress, Percent);
    else
        OnProgress(Sender, Percent);
}

void TRastrumIO::NotifyFinishWork() {
    NotifyProgress(this, 100);
    if (OnFinishWork) {
        if (IRSIOView* ioview = IOView(); ioview && ioview->HasParentWindow() && IsCalledFromWorker())
            ioview->PostIONotice(TRSIOViewNotice::ionFinishWork, 0);
        else
            OnFinishWork(this);
    }
    SetProgressTask(TRSTask::rstUnknown);
}

void TRastrumIO::NotifyImageLoaded() {
    IRSIOView* ioview = IOView();
    if (!ioview || !ioview->HasParentWindow())
        return;
    if (IsCalledFromWorker())
        ioview->PostIONotice(TRSIOViewNotice::ionImageLoaded, 0);
    else
        ioview->FireImageLoaded(this);
}

void TRastrumIO::SetProgressTask(TRSTask Task) {
    fProgressTask = Task;
    // The view belongs to the main thread; a worker's task reaches it with the notices.
    if (IRSIOView* ioview = IOView(); ioview && ioview->IsImageView() && !IsCalledFromWorker())
        ioview->SetProgressTask(Task);
}

void TRastrumIO::ClearModified(bool Force) {
    if (fRSBitmap)
        fRSBitmap->SetModified(false);
    if (IRSIOView* ioview = IOView();
        ioview && ioview->IsImageView() && (Force || ioview->LayersCount() == 1))
        ioview->SetModified(false);
}

// ---------------------------------------------------------------------------
// Shared steps

void TRastrumIO::InitProgress(TProgressRec& Progress) {
    Progress = TProgressRec{};
    SetupProgress(this, fAborting, Progress, [this](TObject* Sender, int32_t Percent) {
        AsyncCheckpoint(); // a worker pauses here while suspended and takes abort requests
        NotifyProgress(Sender, Percent);
    });
}

void TRastrumIO::EnsureDPI() {
    EnsureParamsDPI(Params());
}

// Resamples an image whose horizontal and vertical resolutions differ to square pixels:
// the smaller side (by the parameters' size) grows or shrinks to the other resolution.
void TRastrumIO::AdjustDPI() {
    TIOParams& p = Params();
    TRSBitmap* b = fRSBitmap;
    const int32_t dx = p.DpiX(), dy = p.DpiY();
    if (!b || dx == dy || dx <= 0 || dy <= 0 || b->Width() <= 0 || b->Height() <= 0 || p.Width() <= 0 ||
        p.Height() <= 0)
        return;
    int32_t w = p.Width(), h = p.Height();
    if (h < w) {
        h = static_cast<int32_t>(static_cast<double>(h) / dy * dx);
        p.SetDpiY(dx);
        p.SetHeight(h);
    } else {
        w = static_cast<int32_t>(static_cast<double>(w) / dx * dy);
        p.SetDpiX(dy);
        p.SetWidth(w);
    }
    if (w <= 0 || h <= 0)
        return;
    const TResampleFilter f =
        fFilteredAdjustDPI ? GetGlobalSettings()->DefaultResampleFilter() : TResampleFilter::rfNone;
    b->Resample(w, h, f, false, false);
}

TRSBitmap* TRastrumIO::SaveSource(TSaveConvert Convert, std::unique_ptr<TRSBitmap>& Copy) {
    using enum TRSPixelFormat;
    TRSBitmap* b = Working();
    const TRSPixelFormat pf = b->PixelFormat();
    // The formats the writer takes as they are, and those a copy of any other image is
    // converted to.
    TRSPixelFormatSet taken, allowed;
    switch (Convert) {
    case TSaveConvert::scNone:
        return b;
    case TSaveConvert::scTo24:
        taken = {rs24RGB, rs1g};
        allowed = {rs24RGB};
        break;
    case TSaveConvert::scTo24Or48:
        taken = {rs24RGB, rs1g, rs48RGB};
        allowed = {rs24RGB};
        break;
    case TSaveConvert::scPXMFile:
        taken = {rs24RGB, rs1g, rs48RGB, rs8g, rs16g};
        allowed = {rs24RGB};
        break;
    case TSaveConvert::scPXMNoBits:
        taken = {rs24RGB, rs48RGB, rs8g, rs16g};
        allowed = {rs24RGB};
        break;
    case TSaveConvert::scPXMStream:
        taken = {rs24RGB, rs1g, rs8g, rs16g};
        allowed = {rs24RGB};
        break;
    case TSaveConvert::scJ2000:
        taken = allowed = {rs1g, rs8g, rs16g, rs24RGB, rs48RGB};
        break;
    case TSaveConvert::scDICOM:
        taken = {rs1g, rs8g, rs16g, rs24RGB};
        break;
    }
    if (taken.Contains(pf))
        return b;
    if (Convert == TSaveConvert::scDICOM)
        throw ERSException(SDicomSaveFormat());
    // The writer gets a converted copy: the caller's image stays as it is.
    Copy = std::make_unique<TRSBitmap>();
    Copy->SetMinFileSize(b->MinFileSize());
    Copy->AssignEx(b, false);
    if (Copy->IsEmpty() && !b->IsEmpty())
        throw EOutOfMemory(SOutOfMemory());
    Copy->CheckFormat(allowed, true);
    return Copy.get();
}

} // namespace rs
