// The thumbnail view's loading: the requests painting makes and the loader pool that runs
// them (rsmloading.h), one entry's load and its completion, the synchronous load and the
// placeholder pictures (rsmentryloader.h), and the notices the loaders post to the window.
#include <algorithm>
#include <chrono>

#include "rastrumio.h"
#include "rsdefs.h"
#include "rsmentryloader.h"
#include "rsmfilling.h"
#include "rsmlayout.h"
#include "rsmloaderpool.h"
#include "rsmloadqueue.h"
#include "rsmview.h"
#include "rsmview_hosts_p.h"
#include "rsmview_p.h"
#include "rspdfviewer.h"
#include "rsxbitmaps.h"
#include "rsxwpd.h"

namespace rs {

namespace {
// Notices the loader posts to the window.
constexpr int32_t kNoticeCellLoaded = TRSMEntryLoader::kNoticeCellLoaded;
constexpr int32_t kNoticeRemoveUnreadable = TRSMEntryLoader::kNoticeRemoveUnreadable;
constexpr int32_t kNoticeIconWanted = TRSMEntryLoader::kNoticeIconWanted;
// The notices part dispatches the loaders' notices by the same numbers.
static_assert(kNoticeCellLoaded == TRSMPostedNotice::CellLoaded &&
              kNoticeRemoveUnreadable == TRSMPostedNotice::RemoveUnreadable &&
              kNoticeIconWanted == TRSMPostedNotice::IconWanted);
} // namespace

// RequestImage hands its Position on untranslated, so the view's number for a deferred request
// must equal the queue's own; the build stops if the two drift apart.
static_assert(TRSCustomMView::kDeferredRequest == TRSMLoadQueue::kDeferred);

// The pool keeps calling back through PoolHost, whose PoolStartLoad hands each index to the entry
// loader, so PoolHost and the loading part must exist before this runs.
void TRSCustomMView::MakeLoaderPool() {
    fParts->Loads->MakePool(*fParts->PoolHost).Start();
}

// Answers the loading part's questions from the view's present state. It holds a plain reference
// and keeps no state of its own, so it must not outlive the view.
class TRSCustomMView::TLoadHost final : public IRSMLoadingHost {
  public:
    explicit TLoadHost(TRSCustomMView& View) : V(View) {}
    TRSImageInfo* LoadEntry(int32_t idx) override { return V.ImageInfo(idx); }
    bool LoadEntriesFixed() override { return V.fMBitmap->IsVirtual(); }
    bool LoadsByID(const TRSImageInfo& Info) override { return V.LoadsByID(Info); }
    // Cell picks the size and, reversed, the flag that goes with it: true asks ThumbSizeInfo for
    // (itsCell, false), false asks for (itsImage, true).
    TPoint LoadSizeNow(bool Cell) override {
        return V.ThumbSizeInfo(Cell ? TRSThumbSizeType::itsCell : TRSThumbSizeType::itsImage, !Cell);
    }
    // Gives the application's handler its turn at the parameters of this one entry; with no
    // handler set they stay as they came in.
    void LoadParamsPrepared(int32_t idx, TIOParams& Params) override {
        if (V.OnCreateParams)
            V.OnCreateParams(&V, idx, Params);
    }

  private:
    TRSCustomMView& V;
};

std::unique_ptr<IRSMLoadingHost> TRSCustomMView::NewLoadHost(TRSCustomMView& View) {
    return std::make_unique<TLoadHost>(View);
}

// The entry loader's way into the view, its container and its other parts. Results go back through
// the view's own setters where there is one, so the loader needs no knowledge of the view class.
// Like TLoadHost it only borrows the view.
class TRSCustomMView::TEntryLoadHost final : public IRSMEntryLoaderHost {
  public:
    explicit TEntryLoadHost(TRSCustomMView& View) : V(View) {}
    TRSImageInfo* LoaderEntry(int32_t idx) override { return V.ImageInfo(idx); }
    int32_t LoaderEntryCount() override { return V.ImageCount(); }
    bool LoaderEntriesFixed() override { return V.fMBitmap->IsVirtual(); }
    // Reads the view's own destruction flag at the moment of the call, so a loader has to ask
    // again after any long step instead of keeping an earlier answer.
    bool LoaderClosing() override { return V.fDestroying; }
    std::string LoaderFileName(int32_t idx) override { return V.GetImageFileName(idx); }
    // Only Event is the loader's choice here; the argument before it is fixed at false for every
    // stored load.
    void LoaderStore(int32_t idx, TRSBitmap* Bitmap, TIOParams* Params, bool Event) override {
        V.SetRSBitmapEx(idx, Bitmap, Params, false, Event);
    }
    void LoaderStoreBitmap(int32_t idx, TBitmap* Bitmap) override { V.SetImageEx(idx, Bitmap); }
    void LoaderAssign(int32_t idx, TRSBitmap* Bitmap) override { V.SetImage(idx, Bitmap); }
    std::unique_ptr<TRSBitmap> LoaderThumbnail(TRSBitmap& Source) override {
        return V.MakeStoredThumbnail(&Source);
    }
    bool LoaderContainerLoadsByID() override { return V.fMBitmap->RS_InternalLoadImageByID_Assigned(); }
    // Bitmap is a reference to the caller's pointer, so the pointer itself may be different after
    // the call; read it again afterwards. The view is passed along as the sender.
    void LoaderContainerLoadByID(int32_t idx, int32_t ID, TRSBitmap*& Bitmap, TIOParams* Params) override {
        V.fMBitmap->RS_InternalLoadImageByID(&V, idx, ID, Bitmap, Params);
    }
    // The side comes from the container, not from a loaded bitmap: true for Height gives the
    // stored height, false the width.
    int32_t LoaderStoredSide(int32_t idx, bool Height) override {
        return Height ? V.fMBitmap->GetImageHeight(idx) : V.fMBitmap->GetImageWidth(idx);
    }
    TPoint LoaderImageArea() override { return V.ThumbSizeInfo(TRSThumbSizeType::itsImage, true); }
    // Takes the layout parameters anew on each call, so a changed layout setting counts from the
    // next load on.
    int32_t LoaderShadowSize(TRSSourceType St, int32_t AH) override {
        return ShadowSizeFor(V.LayoutParams(), St, AH);
    }
    // Nothing is handed back to the loader; the call is made for what reading the date does in the
    // view.
    void LoaderReadEditDate(int32_t idx) override { V.GetImageEditDate(idx); }
    bool LoaderContainerSetImage(int32_t idx, TStream* Stream, const std::string& FileName, int32_t Frame,
                                 int32_t FileFormat) override {
        return V.fMBitmap->RS_SetImageFromStreamOrFile(idx, Stream, FileName, Frame, FileFormat);
    }
    void LoaderPlaceholder(TRSBitmap& Bitmap, int32_t idx, TRSSourceType& SourceType) override {
        V.LoadPlaceholderImage(Bitmap, idx, SourceType);
    }
    bool LoaderHasDevices() override { return V.fParts->Fill->HasDevices(); }
    bool LoaderCopyFromDevice(int32_t ID, TStream* Into, bool Thumbnail) override {
        return V.fParts->Fill->Devices().CopyStreamFromDevice(ID, Into, Thumbnail);
    }
    TRSPdfViewerInteraction* LoaderPdfViewer() override { return V.AttachedPdfViewer(); }
    // Decided by the view's run-time type: a TRastrumMView or a class derived from it gives true,
    // any other TRSCustomMView gives false.
    bool LoaderShowsPdfPages() override { return dynamic_cast<TRastrumMView*>(&V) != nullptr; }
    bool LoaderPdfPageEntry(const std::string& FileName) override { return V.IsPdfPageEntry(FileName); }
    void LoaderTakePdfDocument(TRSPdfViewerInteraction& Viewer) override {
        V.AssignPDFDocument(&Viewer, true, true, TRSMTextPos::rsmtpBottom, true);
    }
    void LoaderNotice(int32_t Notice, int32_t Param) override { V.PostNotice(Notice, Param); }
    void LoaderRepaint(int32_t idx) override { V.InvalidateImage(idx); }
    void LoaderRefresh() override { V.UpdateEx(false, false); }
    void LoaderCopyDropped() override { V.fParts->Attached->ForgetShown(); }
    // Withdraws the view's mark that all is displayed, as a load has left something still to show.
    void LoaderNotAllShown() override { V.fParts->AllDisplayed = false; }

  private:
    TRSCustomMView& V;
};

// Returns the host as its interface, so the class itself can stay local to this source; the caller
// owns the result. NewLoadHost works the same way.
std::unique_ptr<IRSMEntryLoaderHost> TRSCustomMView::NewEntryLoadHost(TRSCustomMView& View) {
    return std::make_unique<TEntryLoadHost>(View);
}

// Last step from the pool to a load: the pool names an index and the entry loader starts that one.
void TRSCustomMView::TPoolHost::PoolStartLoad(int32_t Index) {
    V.fParts->EntryLoad->StartOne(Index);
}

int32_t TRSCustomMView::ThreadPoolSize() const {
    return fParts->Loads->Pool().Size;
}

// Negative sizes become 0, so -3 is stored as 0. Only the number is set here; no running job is
// stopped by this method.
void TRSCustomMView::SetThreadPoolSize(int32_t Value) {
    fParts->Loads->Pool().Size = std::max(0, Value);
}

int32_t TRSCustomMView::JobsRunning() const {
    return fParts->Loads->Pool().Running();
}

int32_t TRSCustomMView::JobsWaiting() const {
    return fParts->Loads->Pool().Waiting();
}

int32_t TRSCustomMView::JobsRunningPeak() const {
    return fParts->Loads->Pool().Peak();
}

// ---------------------------------------------------------------------------------------
// The queue

bool TRSCustomMView::UsesDesktopThumbnail(const std::string& FileName) const {
    return fParts->Loads->UsesDesktopThumbnail(FileName);
}

bool TRSCustomMView::TriesDesktopThumbnailFirst(TRSSourceType St) const {
    return fParts->Loads->TriesDesktopThumbnailFirst(St);
}

bool TRSCustomMView::LoaderWicFastLoading(const std::string& FileName, bool FullResolution) const {
    return fParts->Loads->UsesWicFastLoading(FileName, FullResolution);
}

TPoint TRSCustomMView::LoaderSize(bool Cell) const {
    return fParts->Loads->Size(Cell);
}

bool TRSCustomMView::LoadPending(int32_t idx) {
    return fParts->Loads->Pending(idx);
}

bool TRSCustomMView::RequestImage(int32_t idx, int32_t Position) {
    return fParts->Loads->Request(idx, Position);
}

void TRSCustomMView::CancelImageLoad(int32_t idx) {
    fParts->Loads->Cancel(idx);
}

// Loads are named by entry index, so when entries are inserted or removed the indexes from From on
// have to move by Delta, or a result would reach the wrong entry.
void TRSCustomMView::ShiftLoadIndexes(int32_t From, int32_t Delta) {
    fParts->Loads->Shift(From, Delta);
}

void TRSCustomMView::AbortAllLoads() {
    fParts->Loads->AbortAll();
}

void TRSCustomMView::StopLoaders() {
    fParts->Loads->Stop();
}

// ---------------------------------------------------------------------------------------
// Reading parameters

void TRSCustomMView::PrepareLoadParams(int32_t idx, TIOParams& Params, bool FullResolution,
                                       bool AllowThumbnail) {
    fParts->Loads->PrepareParams(idx, Params, FullResolution, AllowThumbnail);
}

void TRSCustomMView::FillWantedIcons() {
    fParts->EntryLoad->FillWantedIcons();
}

// Msg must carry one of the loaders' notice numbers as the notices part knows them; the assertion
// at the top of these definitions ties the two sets together.
void TRSCustomMView::NoticeMessage(int32_t Msg, int32_t Param) {
    fParts->Notices->Posted(Msg, Param);
}

// Loads within the call instead of queueing. The I/O target below uses it when an entry's image is
// still null and the caller needs the pixels at once.
bool TRSCustomMView::ObtainImageNow(int32_t idx) {
    return fParts->EntryLoad->ObtainNow(idx);
}

// ---------------------------------------------------------------------------------------
// Frame readers of multi-frame files

TRastrumIO& TRSCustomMView::GetOnDemandIO(const std::string& FileName, int32_t& Frame) {
    // Frame goes by reference and can come back changed, so use its value after the call together
    // with the returned reader, not the number first asked for.
    return fParts->Loads->FrameReader(FileName, Frame);
}

bool TRSCustomMView::LoadOnDemandFrame(TRastrumIO& IO, int32_t Frame, int32_t& Delay) {
    return fParts->Loads->LoadFrame(IO, Frame, Delay);
}

void TRSCustomMView::FreeOnDemandIOs() {
    fParts->Loads->FreeFrameReaders();
}

int32_t TRSCustomMView::OnDemandIOCount() const {
    return fParts->Loads->FrameReaderCount();
}

int32_t TRSCustomMView::RequestIndex(int32_t Position) const {
    return fParts->Loads->RequestAt(Position);
}

// TLoadHost calls this too, so the loading part reaches the entry loader's answer through the
// view, without the two parts knowing each other.
bool TRSCustomMView::LoadsByID(const TRSImageInfo& Info) {
    return fParts->EntryLoad->LoadsByID(Info);
}

bool TRSCustomMView::RuleSizedIcon(const std::string& File, bool Folder, bool Large, TRSBitmap& Icon,
                                   bool& Stretch, bool& Pending) {
    return fParts->EntryLoad->RuleSizedIcon(File, Folder, Large, Icon, Stretch, Pending);
}

// The entry loader's host calls this as well: the request goes out to the view and returns to the
// entry loader's Placeholder. SourceType is a reference and may be changed along with the bitmap.
void TRSCustomMView::LoadPlaceholderImage(TRSBitmap& Bitmap, int32_t idx, TRSSourceType& SourceType) {
    fParts->EntryLoad->Placeholder(Bitmap, idx, SourceType);
}

int32_t TRSCustomMView::LookAhead() const {
    return fParts->Queue->LookAhead;
}

void TRSCustomMView::SetLookAhead(int32_t Value) {
    fParts->Queue->LookAhead = std::max(0, Value);
}

int32_t TRSCustomMView::MaintainInvisibleImages() const {
    return fParts->Queue->MaintainInvisibleImages;
}

// The floor is -1, not 0, so -1 stays a value of its own: -5 is stored as -1, while 0 stays 0.
void TRSCustomMView::SetMaintainInvisibleImages(int32_t Value) {
    fParts->Queue->MaintainInvisibleImages = std::max(-1, Value);
}

int64_t TRSCustomMView::DeproritizeLargeImages() const {
    return fParts->Queue->DeproritizeLargeImages;
}

// The explicit int64_t is needed because the literal 0 is an int, and std::max cannot deduce one
// type from two different ones. Negative values become 0.
void TRSCustomMView::SetDeproritizeLargeImages(int64_t Value) {
    fParts->Queue->DeproritizeLargeImages = std::max<int64_t>(0, Value);
}

} // namespace rs
