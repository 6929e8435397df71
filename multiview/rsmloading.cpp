// The thumbnail view's load requests, its loader pool and the frame readers (rsmloading.h).
#include "rsmloading.h"

#include <algorithm>

#include "rastrumio.h"
#include "rsformats.h"
#include "rsioparams.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsmlayoutsettings.h"
#include "rsmloaderpool.h"
#include "rsmloadqueue.h"
#include "rsmultibitmap.h"
#include "rsutils_text.h"
#include "rsxshellthumbnails.h"
#include "rsxwpd.h"

namespace rs {

// Turns the view's wish for an image into a queued asynchronous load, sets the parameters a load
// runs with, and keeps the readers that fetch single frames of a file. A request enters the queue
// here, and the pool's starter thread later takes it out and has the host start it. Cancelling,
// shifting and clearing change queue and pool under one hold of the shared lock, so an index means
// the same entry in both. MakePool must come before requests, cancels and Stop, which use the pool
// without testing for it.
TRSMLoading::TRSMLoading(IRSMLoadingHost& Host, TRSMLoadQueue& Queue, std::recursive_mutex& Lock,
                         const TRSMLayoutSettings& Layout)
    : H(Host), fQueue(Queue), fLayout(Layout), fLock(Lock) {}

bool TRSMLoading::UsesDesktopThumbnail(const std::string& FileName) const {
    // Videos and the other kinds the settings name show the desktop's thumbnail when only a
    // thumbnail is kept (with EnableLoadExplorerThumbnails every file has tried it first).
    return !EnableLoadExplorerThumbnails && fLayout.StoreType != TRSStoreType::rstNormal &&
           FileName.find("::") == std::string::npos && IsExplorerThumbnailFile(FileName);
}

// Needs the flag that UsesDesktopThumbnail needs off, so the two never both hold.
bool TRSMLoading::TriesDesktopThumbnailFirst(TRSSourceType St) const {
    return EnableLoadExplorerThumbnails && fLayout.StoreType != TRSStoreType::rstNormal &&
           !fLayout.ThumbnailOptionsEx.Contains(TRSMThumbnailOptionEx::rstxOnlyShowIcons) &&
           St != TRSSourceType::rsstFolderIcon && St != TRSSourceType::rsstDeviceIcon;
}

bool TRSMLoading::UsesWicFastLoading(const std::string& FileName, bool FullResolution) const {
    return WicFastLoading && !EnableLoadEXIFThumbnails && !EnableLoadExplorerThumbnails &&
           (FullResolution || fLayout.StoreType == TRSStoreType::rstNormal ||
            !FileExtInList(FileName, "*.JPG;*.JPEG;*.JPE;*.JIF;*.JFIF"));
}

void TRSMLoading::PrepareParams(int32_t idx, TIOParams& Params, bool FullResolution, bool AllowThumbnail) {
    if (FullResolution || fLayout.StoreType == TRSStoreType::rstNormal) {
        Params.OptimizeLoadingParams(0, 0, true);
        Params.SetGetThumbnail(false);
        Params.SetGetMetaData(true);
    } else {
        const TPoint A = Size(false);
        // With an area of 120 x 90, ThumbnailClipping 10 and rstFastThumb, w is 120 * 110 / 100 *
        // 2 = 264 and h is 198; rstThumb gives 132 x 99.
        const int32_t scale = fLayout.StoreType == TRSStoreType::rstFastThumb ? 2 : 1;
        const int32_t w = MulDiv(std::max(A.X, 1), fLayout.ThumbnailClipping + 100, 100) * scale;
        const int32_t h = MulDiv(std::max(A.Y, 1), fLayout.ThumbnailClipping + 100, 100) * scale;
        const bool thumbnails = AllowThumbnail || EnableLoadEXIFThumbnails;
        Params.OptimizeLoadingParams(w, h, thumbnails);
        Params.SetGetThumbnail(thumbnails);
        Params.SetGetMetaData(IOOptionsEx.Contains(TRSMIOOptionEx::rsixWantParams) ||
                              EnableLoadEXIFThumbnails || EnableAdjustOrientation ||
                              fLayout.StoreType == TRSStoreType::rstThumb);
    }
    Params.SetEnableAdjustOrientation(EnableAdjustOrientation);
    // The host comes last, so nothing here overwrites what it changes in Params.
    H.LoadParamsPrepared(idx, Params);
}

TRSMLoading::~TRSMLoading() = default;

// The pool is only made here; its thread runs once Start is called on the result.
TRSMLoaderPool& TRSMLoading::MakePool(IRSMLoaderPoolHost& PoolHost) {
    fPool = std::make_unique<TRSMLoaderPool>(PoolHost, fQueue, fLock);
    return *fPool;
}

void TRSMLoading::Stop() {
    // Emptying the queue first leaves the starter nothing to begin while it is being stopped. The
    // caller must not hold the lock: the pool joins the starter, which needs that lock to end.
    AbortAll();
    fPool->Stop();
}

// True means the image is there or its load is waiting or running; false means no load will come
// from this call.
bool TRSMLoading::Request(int32_t idx, int32_t Position) {
    if (H.LoadEntriesFixed())
        return false;
    // The entry is read under the lock: a completion sets its source type meanwhile.
    std::lock_guard<std::recursive_mutex> lock(fLock);
    const TRSImageInfo* info = H.LoadEntry(idx);
    if (!info)
        throw ERSException(SMViewInvalidIndex());
    if (info->Filename.find("::") != std::string::npos || info->SourceType == TRSSourceType::rsstFolderIcon ||
        info->SourceType == TRSSourceType::rsstDeviceIcon || FileExtInList(info->Filename, "*.emf;*.wmf"))
        return false;
    // Declared after the lock and so destroyed before it: each return below updates the counters
    // and wakes the starter with the lock still held. The refusals above leave without a signal.
    struct TSignal {
        TRSMLoaderPool& Pool;
        ~TSignal() {
            Pool.UpdateCounters();
            Pool.Resume();
        }
    } signal{*fPool};
    if (info->image)
        return true;
    fQueue.Prune();
    const bool large = fQueue.IsLarge(info->FileSize);
    // A request already waiting is moved, not queued twice.
    if (fQueue.Move(idx, Position, large))
        return true;
    // A cancelled loader no longer carries its index, so an entry cancelled and wanted again
    // passes this test and gets a new load.
    if (fPool->Loading(idx))
        return true;
    fPool->Clean();
    // Device objects are read at once by painting: the device browser is the window
    // thread's.
    if (H.LoadsByID(*info) || info->Filename.empty() || IsWPDPath(info->Filename))
        return false;
    fQueue.Add(idx, Position, large);
    return true;
}

bool TRSMLoading::Pending(int32_t idx) {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    return fQueue.Find(idx) >= 0 || fPool->Loading(idx);
}

// A running load is not interrupted; its loader is only marked, and its result is dropped at
// completion. Under the one lock the starter cannot carry the request from queue to pool between
// the two calls.
void TRSMLoading::Cancel(int32_t idx) {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    fQueue.Cancel(idx);
    fPool->Cancel(idx);
    fPool->UpdateCounters();
}

// Cancelled loads still count as running until they end.
void TRSMLoading::AbortAll() {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    fQueue.Clear();
    fPool->CancelAll();
    fPool->UpdateCounters();
}

// With From 5 and Delta 1, a loader on 7 follows to 8, while one on 3 and a cancelled one (-2)
// stay.
void TRSMLoading::Shift(int32_t From, int32_t Delta) {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    fQueue.Shift(From, Delta);
    fPool->Shift(From, Delta);
}

int32_t TRSMLoading::RequestAt(int32_t Position) const {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    return fQueue.Entry(Position);
}

TPoint TRSMLoading::Size(bool Cell) const {
    if (OnWindowThread())
        return H.LoadSizeNow(Cell);
    // Other threads get the copy last left by SetSizes, as the host is asked only on the window
    // thread.
    std::lock_guard<std::recursive_mutex> lock(fLock);
    return Cell ? fCell : fArea;
}

void TRSMLoading::SetSizes(const TPoint& Area, const TPoint& Cell) {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    fArea = Area;
    fCell = Cell;
}

TRastrumIO& TRSMLoading::FrameReader(const std::string& FileName, int32_t& Frame) {
    std::string file;
    SplitFrameFileName(FileName, file, Frame);
    std::lock_guard<std::recursive_mutex> lock(fLock);
    for (auto& [name, io] : fFrameReaders)
        if (name == file)
            return *io;
    // Frames of one file share a reader. The list holds pointers, so a returned reference survives
    // later additions and ends with FreeFrameReaders.
    fFrameReaders.emplace_back(file, std::make_unique<TRastrumIO>(nullptr));
    return *fFrameReaders.back().second;
}

bool TRSMLoading::LoadFrame(TRastrumIO& IO, int32_t Frame, int32_t& Delay) {
    Delay = 0;
    std::string file;
    {
        // The file is found by the reader's address, so a reader that did not come from
        // FrameReader fails. The lock is released before the slow reading starts.
        std::lock_guard<std::recursive_mutex> lock(fLock);
        for (const auto& [name, io] : fFrameReaders)
            if (io.get() == &IO)
                file = name;
    }
    if (file.empty())
        return false;
    constexpr int32_t kAVI = 15, kWMV = 22, kMPEG = 23;
    const int32_t type = RegistryFileTypeOfFileName(file);
    const auto fromMedia = [&] {
        // The media file stays open in its reader, so later frames skip the opening.
        if (!IO.IsOpenMediaFile() && IO.OpenMediaFile(file) <= 0)
            return false;
        if (!IO.LoadFromMediaFile(Frame))
            return false;
        Delay = IO.Params().ImageDelayTime();
        return true;
    };
    if (type == kAVI || type == kWMV || type == kMPEG)
        return fromMedia();
    IO.Params().SetImageIndex(Frame);
    if (IO.LoadFromFileAuto(file) && !IO.Aborting()) {
        // Milliseconds for the animated kinds (GIF), 0 for the others.
        Delay = IO.Params().ImageDelayTime();
        return true;
    }
    // A file no registered reader knows may still be a video.
    return type == 0 && fromMedia();
}

// No reader may be in use: references from FrameReader dangle afterwards.
void TRSMLoading::FreeFrameReaders() {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    fFrameReaders.clear();
}

int32_t TRSMLoading::FrameReaderCount() const {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    return static_cast<int32_t>(fFrameReaders.size());
}

} // namespace rs
