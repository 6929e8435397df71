// Borrowing, copying and saving the thumbnail view's images (rsmaccess.h).
#include "rsmaccess.h"

#include "rastrumio.h"
#include "rastrumproc.h"
#include "rsdefs.h"
#include "rsioparams.h"
#include "rsmdisplaycaches.h"
#include "rsmentryloader.h"
#include "rsmessages.h"
#include "rsmio.h"
#include "rsmultibitmap.h"
#include "rsmviewevents.h"
#include "rsvirtualimagelist.h"
#include "rsxbitmaps.h"
#include "shellfiles.h"

namespace rs {

// Parts is copied, but its members are references, so setting P.HeldBitmap or P.HeldImage here
// changes the view's own handles. All of them must outlive this object.
TRSMViewAccess::TRSMViewAccess(IRSMViewAccessHost& Host, TRSMViewEvents& Events, TObject* Sender,
                               const TParts& Parts)
    : H(Host), fEvents(Events), fSender(Sender), P(Parts) {}

// Defined here because the header only forward-declares the types its unique_ptr members delete.
TRSMViewAccess::~TRSMViewAccess() = default;

// ---------------------------------------------------------------------------------------
// Borrowing

TRSBitmap* TRSMViewAccess::Borrow(int32_t idx, bool FullResolution) {
    if (idx < 0 || idx >= H.AccessCount())
        return nullptr;
    // The lock is recursive, so a thread that already holds it can still borrow.
    std::lock_guard<std::recursive_mutex> lock(P.Lock);
    TRSMultiBitmap& m = H.AccessContainer();
    // A virtual container is asked directly: neither the loader nor the entry's image pointer
    // plays a part.
    if (m.IsVirtual())
        return m.GetTRSBitmap(idx);
    P.Loader.LoadForAccess(idx, FullResolution);
    // Whether the read worked is judged by the entry's image pointer, which is still null when no
    // pixels came.
    return H.AccessEntry(idx)->image ? m.GetTRSBitmap(idx) : nullptr;
}

TBitmap* TRSMViewAccess::BorrowBitmap(int32_t idx, bool FullResolution) {
    // This borrows the same image as Borrow, so it is given back with Release(idx) too.
    TRSBitmap* b = Borrow(idx, FullResolution);
    return b ? b->VclBitmap() : nullptr;
}

void TRSMViewAccess::Release(int32_t idx, bool SaveChanges) {
    if (idx < 0 || idx >= H.AccessCount())
        return;
    H.AccessContainer().ReleaseBitmap(idx, SaveChanges);
    // Dropped only after the container has taken the changes, so the next display copy is drawn
    // from the edited image.
    if (SaveChanges)
        P.Loader.ClearImageCache(idx);
}

void TRSMViewAccess::CopyTo(int32_t idx, TRSBitmap* Dest, bool FullResolution) {
    if (idx < 0 || idx >= H.AccessCount())
        throw ERSException(SMViewInvalidIndex());
    std::lock_guard<std::recursive_mutex> lock(P.Lock);
    TRSMultiBitmap& m = H.AccessContainer();
    if (!m.IsVirtual())
        P.Loader.LoadForAccess(idx, FullResolution);
    // When the read brought no pixels, Dest stays as it was and no exception is thrown here.
    if (m.IsVirtual() || H.AccessEntry(idx)->image)
        m.CopyToRSBitmap(idx, Dest);
}

bool TRSMViewAccess::CopyStored(int32_t idx, TRSBitmap& Dest) {
    std::lock_guard<std::recursive_mutex> lock(P.Lock);
    // No range check is needed: AccessEntry gives nullptr outside the entries.
    const TRSImageInfo* info = H.AccessEntry(idx);
    if (!info || !info->image)
        return false;
    H.AccessContainer().CopyToRSBitmap(idx, &Dest);
    return true;
}

void TRSMViewAccess::Update(int32_t idx) {
    if (idx < 0 || idx >= H.AccessCount())
        return;
    P.Loader.ClearImageCache(idx);
    H.AccessRefresh(false);
    H.AccessRepaint(idx);
}

void TRSMViewAccess::Reload(int32_t idx) {
    {
        // The lock covers only the dropping; this block gives it up before the view is refreshed.
        std::lock_guard<std::recursive_mutex> lock(P.Lock);
        TRSImageInfo* info = H.AccessEntry(idx);
        if (!info || !H.AccessCanReload(*info) || !info->image)
            return;
        H.AccessCancelLoad(idx);
        // Must come before DropImage: ReleaseHeld finds the entry by this pointer, and the handles
        // would otherwise keep pointing at a dropped image.
        if (info->image == P.HeldImage)
            ReleaseHeld(true);
        H.AccessContainer().DropImage(idx);
        P.Caches.Drop(info->cacheImage);
    }
    H.AccessRefresh(false);
}

void TRSMViewAccess::SaveWith(int32_t idx, const std::function<void(TRastrumIO&)>& Save) {
    TRSBitmap* b = Borrow(idx, true);
    if (!b)
        throw ERSException(SMultiBitmapNotAvailable());
    // The image goes back unchanged however the save ends.
    struct TGiveBack {
        TRSMViewAccess& A;
        int32_t idx;
        TRastrumIO& IO;
        ~TGiveBack() {
            IO.SetAttachedRSBitmap(nullptr);
            A.Release(idx, false);
        }
    };
    TRastrumIO io(nullptr);
    // The component gets the entry's parameters by assignment; an entry without any leaves it with
    // its own defaults.
    if (TIOParams* p = H.AccessContainer().GetParams(idx))
        io.Params().Assign(*p);
    io.SetAttachedRSBitmap(b);
    // Declared after io and therefore destroyed before it, so the component still exists when its
    // bitmap is detached, also when Save throws.
    TGiveBack giveBack{*this, idx, io};
    Save(io);
}

// ---------------------------------------------------------------------------------------
// The held image

TRSBitmap* TRSMViewAccess::Held() {
    // A virtual container draws its images anew on every access: nothing can be held.
    TRSImageInfo* info = H.AccessEntry(H.AccessCurrent());
    if (!info || H.AccessContainer().IsVirtual())
        return nullptr;
    // A bitmap alone is not enough; its image must still be the current entry's. With entry 2 held
    // and entry 5 now current, the pointers differ, so 2 is given back with its changes and 5 is
    // borrowed.
    if (P.HeldBitmap && P.HeldImage == info->image)
        return P.HeldBitmap;
    ReleaseHeld(true);
    P.HeldBitmap = Borrow(H.AccessCurrent(), true);
    // Read from the entry again, since the borrow may just have loaded the image and the pointer
    // seen earlier could be null.
    P.HeldImage = P.HeldBitmap ? H.AccessEntry(H.AccessCurrent())->image : nullptr;
    return P.HeldBitmap;
}

void TRSMViewAccess::ReleaseHeld(bool SaveChanges) {
    if (!P.HeldBitmap)
        return;
    // Both handles are cleared before the release, so a nested call finds nothing held. If no
    // entry has the image any more, clearing them is all that happens.
    P.HeldBitmap = nullptr;
    void* image = P.HeldImage;
    P.HeldImage = nullptr;
    // Found by its image: the entry may have moved since it was borrowed.
    for (int32_t i = 0; i < H.AccessCount(); ++i)
        if (H.AccessEntry(i)->image == image) {
            Release(i, SaveChanges);
            return;
        }
}

void TRSMViewAccess::Edited() {
    // Noted first because ReleaseHeld clears the handle. With nothing held, the view is refreshed
    // but no change is told.
    const bool held = P.HeldBitmap != nullptr;
    ReleaseHeld(true);
    if (held)
        H.AccessBitmapChanged();
    H.AccessRefresh(false);
}

void TRSMViewAccess::UndoRedo(bool IsUndo, TRSUndoSource Source, TObject* UndoObj, int32_t Index,
                              bool& Handled) {
    // Other sources and negative indexes leave Handled untouched.
    if (Source != TRSUndoSource::rsuImage || Index < 0)
        return;
    if (fEvents.OnUndoRedo) {
        fEvents.OnUndoRedo(fSender, IsUndo, Source, UndoObj, Index, Handled);
        if (Handled)
            return;
    }
    // From here the step counts as handled, even if the object is no bitmap or the index lies past
    // the last entry.
    Handled = true;
    auto* snapshot = dynamic_cast<TRSBitmap*>(UndoObj);
    if (!snapshot || Index >= H.AccessCount())
        return;
    if (Index == H.AccessCurrent()) {
        // The current image is restored through the held bitmap, then released with its changes.
        // Held gives nullptr for a virtual container, and then nothing is assigned.
        if (TRSBitmap* b = Held())
            b->Assign(snapshot);
        ReleaseHeld(true);
        H.AccessBitmapChanged();
    } else if (TRSBitmap* b = Borrow(Index, false)) {
        // Any other entry is borrowed just for this step; releasing it with changes also drops its
        // outdated display copy.
        b->Assign(snapshot);
        Release(Index, true);
    }
    H.AccessRefresh(true);
}

// ---------------------------------------------------------------------------------------
// The container's image cache

void TRSMViewAccess::SetImageCacheSize(int32_t Value) {
    H.AccessContainer().SetImageCacheSize(Value);
    // The display caches' list follows the same limit as the container.
    P.Caches.List().SetMaxImagesInMemory(Value);
}

void TRSMViewAccess::SetImageCacheUseDisk(bool Value) {
    TRSMultiBitmap& m = H.AccessContainer();
    // Without this test, setting the same value again would clear the view for nothing.
    if (Value == m.ImageCacheUseDisk())
        return;
    m.SetImageCacheUseDisk(Value);
    H.AccessClear();
}

void* TRSMViewAccess::FindInCache(int32_t idx, const std::string& FileName) {
    std::lock_guard<std::recursive_mutex> lock(P.Lock);
    return P.Caches.Find(idx, FileName);
}

void TRSMViewAccess::SetAnnotationsVisible(bool Value) {
    if (Value == P.Caches.AnnotationsVisible)
        return;
    // Stored before the copies are dropped, so those drawn afterwards use the new setting.
    P.Caches.AnnotationsVisible = Value;
    P.Loader.ClearAllImageCaches();
    H.AccessRefresh(true);
}

void TRSMViewAccess::SetIconSize(TRSRastrumMViewIconSize Value) {
    if (Value == P.Caches.IconSize)
        return;
    P.Caches.IconSize = Value;
    P.Loader.ClearAllImageCaches();
    H.AccessRefresh(true);
}

std::string TRSMViewAccess::FileType(int32_t idx) {
    const std::string name = H.AccessFileName(idx);
    return name.empty() ? std::string() : FileTypeName(name);
}

TRSProgressEvent TRSMViewAccess::ForwardProgress() {
    // The handler captures this object and looks the event up at each call, so it must not be
    // called after this object is gone. Sender stays the reporting component, not the view.
    return [this](TObject* Sender, int32_t per) {
        if (fEvents.OnProgress)
            fEvents.OnProgress(Sender, per);
    };
}

TNotifyEvent TRSMViewAccess::ForwardFinishWork() {
    return [this](TObject* Sender) {
        if (fEvents.OnFinishWork)
            fEvents.OnFinishWork(Sender);
    };
}

// ---------------------------------------------------------------------------------------
// The view's components

TRastrumProc& TRSMViewAccess::Proc() {
    // An empty view keeps its index of -1, which is then passed to the component as it is.
    if (H.AccessCurrent() < 0 && H.AccessCount() > 0)
        H.AccessSelect(0);
    if (!fProc) {
        fProc = std::make_unique<TRastrumProc>(nullptr);
        H.AccessAttachProc(*fProc);
        fProc->OnProgress = ForwardProgress();
        fProc->OnFinishWork = ForwardFinishWork();
        fProc->OnUndoRedo = [this](TObject*, bool IsUndo, TRSUndoSource Source, TObject* UndoObj,
                                   int32_t Index,
                                   bool& Handled) { UndoRedo(IsUndo, Source, UndoObj, Index, Handled); };
    }
    // Set on every call, since the current entry may have changed since the last one.
    fProc->SetRS_MViewIndex(H.AccessCurrent());
    // The component follows the current image: attached again when the view holds none.
    if (!P.HeldBitmap || fProc->AttachedRSBitmap() != P.HeldBitmap)
        H.AccessAttachProc(*fProc);
    return *fProc;
}

void TRSMViewAccess::DropProc() {
    fProc.reset();
}

IRSMIOTarget& TRSMViewAccess::MIOTarget() {
    // Kept when DropMIO drops the component, so the next one made works on the same target.
    if (!fTarget)
        fTarget = H.AccessNewTarget();
    return *fTarget;
}

TRastrumMIO& TRSMViewAccess::MIO() {
    if (!fMIO) {
        fMIO = std::make_unique<TRastrumMIO>(nullptr);
        fMIO->SetAttachedTarget(&MIOTarget());
        // The component reports through the view's events.
        fMIO->OnProgress = ForwardProgress();
        fMIO->OnFinishWork = ForwardFinishWork();
    }
    return *fMIO;
}

void TRSMViewAccess::DropMIO() {
    fMIO.reset();
}

int32_t TRSMViewAccess::RemovePages(const std::function<int32_t(TRSMultiBitmap&)>& Op) {
    TRSMultiBitmap& m = H.AccessContainer();
    // Checked before anything is stopped or released, so a refused call leaves the view as it was.
    if (m.IsVirtual())
        throw ERSException(SVirtualMultiBitmapUnsupported());
    H.AccessAbortLoads();
    // Done before Op, while the held image's entry can still be found; Op may remove it.
    ReleaseHeld(true);
    P.Loader.ClearAllImageCaches();
    H.AccessHoldPaint(true);
    int32_t removed = 0;
    try {
        // Held for Op alone and released before the view corrects its counts or painting resumes.
        std::lock_guard<std::recursive_mutex> lock(P.Lock);
        removed = Op(m);
    } catch (...) {
        // Without this, a failing Op would leave painting held off.
        H.AccessHoldPaint(false);
        throw;
    }
    // Counts and selection are corrected while painting is still held off, so no paint meets
    // entries that are gone.
    H.AccessPagesRemoved();
    H.AccessHoldPaint(false);
    if (removed > 0) {
        H.AccessRefresh(true);
        H.AccessChanged();
    }
    return removed;
}

} // namespace rs
