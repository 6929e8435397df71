#pragma once
// Borrowing, copying and saving the entries' images (TRSMViewAccess behind
// IRSMViewAccessHost), a part of the thumbnail view: an image borrowed for an access (read
// first when it has no pixels yet, at full resolution when asked) and given back, the current
// image held for the processing component until the current image changes, an edit and an
// undo step going back into their image, an entry read again, one entry saved through an I/O
// component, the container's image cache settings, and the components' progress passed on to
// the view's events.
//
// It works on the view's container, display caches and entry loader directly, under the
// loader lock it is given; the held image's handles are the view's (painting reads them).
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "rsdeftypes.h"
#include "rsundoevents.h"

namespace rs {

class TBitmap;
class IRSMIOTarget;
class TObject;
class TRastrumMIO;
class TRastrumProc;
class TRastrumIO;
class TRSBitmap;
class TRSImageInfo;
class TRSMDisplayCaches;
class TRSMEntryLoader;
class TRSMultiBitmap;
struct TRSMViewEvents;
enum class TRSRastrumMViewIconSize : uint8_t;

// What the accesses ask of the view that holds them.
class IRSMViewAccessHost {
  public:
    virtual ~IRSMViewAccessHost() = default;
    // Entry idx (nullptr outside the entries) and the number of entries.
    virtual TRSImageInfo* AccessEntry(int32_t idx) = 0;
    virtual int32_t AccessCount() = 0;
    // The container shown now (the view's own or an application's).
    virtual TRSMultiBitmap& AccessContainer() = 0;
    // The current entry (-1: none); its file name.
    virtual int32_t AccessCurrent() = 0;
    virtual std::string AccessFileName(int32_t idx) = 0;
    // Whether the entry names something to read again; its pending load dropped.
    virtual bool AccessCanReload(const TRSImageInfo& Info) = 0;
    virtual void AccessCancelLoad(int32_t idx) = 0;
    // The held image changed: the view's change handlers are told.
    virtual void AccessBitmapChanged() = 0;
    // The view laid out (Arrange) and refreshed; a cell repainted; every entry cleared.
    virtual void AccessRefresh(bool Arrange) = 0;
    virtual void AccessRepaint(int32_t idx) = 0;
    virtual void AccessClear() = 0;
    // Entry idx made the current image; the processing component attached to the view.
    virtual void AccessSelect(int32_t idx) = 0;
    virtual void AccessAttachProc(TRastrumProc& Proc) = 0;
    // The target the view's multi-image I/O component works on (made once).
    virtual std::unique_ptr<IRSMIOTarget> AccessNewTarget() = 0;
    // Around a page clean-up: every load aborted, painting held off (Lock) and released
    // without a refresh, the view's counts and selection kept within the entries left, and
    // the change told.
    virtual void AccessAbortLoads() = 0;
    virtual void AccessHoldPaint(bool Lock) = 0;
    virtual void AccessPagesRemoved() = 0;
    virtual void AccessChanged() = 0;
};

class TRSMViewAccess {
  public:
    // The parts it works with and the held image's handles (the view's).
    struct TParts {
        TRSMEntryLoader& Loader;
        TRSMDisplayCaches& Caches;
        std::recursive_mutex& Lock;
        TRSBitmap*& HeldBitmap;
        void*& HeldImage;
    };
    TRSMViewAccess(IRSMViewAccessHost& Host, TRSMViewEvents& Events, TObject* Sender, const TParts& Parts);
    // The multi-image I/O component goes before its target.
    ~TRSMViewAccess();
    TRSMViewAccess(const TRSMViewAccess&) = delete;
    TRSMViewAccess& operator=(const TRSMViewAccess&) = delete;

    // ---- borrowing ----
    // Entry idx's image, read first when it has no pixels (at full resolution with
    // FullResolution when a thumbnail is kept); nullptr outside the entries or when it could
    // not be read. Give it back with Release.
    TRSBitmap* Borrow(int32_t idx, bool FullResolution);
    TBitmap* BorrowBitmap(int32_t idx, bool FullResolution);
    // Gives entry idx's image back; with SaveChanges its display copy is made anew.
    void Release(int32_t idx, bool SaveChanges);
    // A copy of entry idx's image into Dest, read first (ERSException "Invalid index"
    // outside the entries); CopyStored copies only pixels already there (false otherwise).
    void CopyTo(int32_t idx, TRSBitmap* Dest, bool FullResolution);
    bool CopyStored(int32_t idx, TRSBitmap& Dest);
    // Entry idx's display copy made anew and its cell repainted.
    void Update(int32_t idx);
    // Entry idx's pixels dropped so that they are read again (only an entry that names
    // something to read and has pixels).
    void Reload(int32_t idx);
    // Entry idx borrowed at full resolution into an I/O component of its own (with the
    // entry's parameters) for Save, given back unchanged however Save ends.
    void SaveWith(int32_t idx, const std::function<void(TRastrumIO&)>& Save);

    // ---- the current image held for the processing component ----
    // The current entry's image, borrowed once and held until the current image changes;
    // nullptr without one or for an application's container.
    TRSBitmap* Held();
    // Gives the held image back (found by its image: the entry may have moved).
    void ReleaseHeld(bool SaveChanges);
    // The held image was edited: given back, the change told, the view refreshed.
    void Edited();
    // An undo step of the processing component on entry Index: the application's say first,
    // then the step's snapshot goes back into its image.
    void UndoRedo(bool IsUndo, TRSUndoSource Source, TObject* UndoObj, int32_t Index, bool& Handled);

    // ---- the container's image cache ----
    void SetImageCacheSize(int32_t Value);
    // Changing where images are kept clears the view.
    void SetImageCacheUseDisk(bool Value);
    void* FindInCache(int32_t idx, const std::string& FileName);
    // Settings the display copies are drawn with: a change drops every copy and lays the
    // view out anew; setting the same value does nothing.
    void SetAnnotationsVisible(bool Value);
    void SetIconSize(TRSRastrumMViewIconSize Value);

    // The name of entry idx's file type ("" without a file).
    std::string FileType(int32_t idx);
    // Handlers passing a component's progress and end of work on to the view's events (as
    // they are when the component reports).
    TRSProgressEvent ForwardProgress();
    TNotifyEvent ForwardFinishWork();

    // ---- the view's components ----
    // The processing component on the current image (the first entry made current when
    // there is none), made on first use; its undo steps go through UndoRedo.
    TRastrumProc& Proc();
    bool HasProc() const { return fProc != nullptr; }
    void DropProc();
    // The multi-image I/O component over the view's target, made on first use; dropped
    // when the container changes.
    TRastrumMIO& MIO();
    IRSMIOTarget& MIOTarget();
    bool HasMIO() const { return fMIO != nullptr; }
    void DropMIO();

    // A page clean-up Op of the container (blank pages, duplicates): the loads stop, the
    // held image and the display copies go, one refresh when something went; the pages
    // removed. ERSException for an application's container.
    int32_t RemovePages(const std::function<int32_t(TRSMultiBitmap&)>& Op);

  private:
    IRSMViewAccessHost& H;
    TRSMViewEvents& fEvents;
    TObject* fSender;
    TParts P;
    std::unique_ptr<IRSMIOTarget> fTarget;
    std::unique_ptr<TRastrumMIO> fMIO; // after the target it works on
    std::unique_ptr<TRastrumProc> fProc;
};

} // namespace rs
