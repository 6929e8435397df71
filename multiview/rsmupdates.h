#pragma once
// The thumbnail view's updates (TRSMUpdates), a part of it: the paint and update locks and the
// update itself. An update (none while either lock is held, during an update or when the view
// cannot paint) arranges the cells (the display copies made anew when asked), keeps the scroll
// position within its limit and the scroll bars in step until the client's size settles (at
// most 9 rounds), tells of the change, scrolls the current image into view when asked, moves
// the current image off an entry the filter hides, and repaints. The last unlock of either lock
// updates with the display copies made anew.
//
// It asks its holder (IRSMUpdatesHost: the thumbnail view) for each step. The view makes it
// first and frees it last: its parts may lock and update while they are made and freed.
#include <cstdint>

#include "graphics_types.h"

namespace rs {

class IRSMUpdatesHost {
  public:
    virtual ~IRSMUpdatesHost() = default;
    // The view can paint (it has a window and is not going).
    virtual bool CanUpdate() = 0;
    // The current image kept in view at the last unlock.
    virtual bool KeepCurrentVisible() = 0;
    virtual void ClearDisplayCopies() = 0;
    virtual void Arrange() = 0;
    virtual TPoint ClientExtent() = 0;
    // The scroll position and its limit; a clamped position is stored and reported.
    virtual TPoint ViewOrigin() = 0;
    virtual TPoint ViewLimit() = 0;
    virtual void ClampView(const TPoint& Origin) = 0;
    virtual void SetView(const TPoint& Origin) = 0;
    // The scroll bars set; true when they changed the client (the cells are arranged again).
    virtual bool UpdateScrollBars() = 0;
    // The change told (events, the animation in step); the reason of the update reset.
    virtual void Changed() = 0;
    virtual void UpdateEnded() = 0;
    virtual int32_t EntryCount() = 0;
    virtual int32_t CurrentEntry() = 0;
    virtual bool EntryPlace(int32_t idx, TPoint& Place) = 0;
    virtual TPoint CellSize() = 0;
    virtual bool EntryFiltered(int32_t idx) = 0;
    // The selection replaced by idx (-1: none) and told.
    virtual void SelectInstead(int32_t idx) = 0;
    virtual void Invalidate() = 0;
};

class TRSMUpdates {
  public:
    explicit TRSMUpdates(IRSMUpdatesHost& Host) : fHost(Host) {}
    TRSMUpdates(const TRSMUpdates&) = delete;
    TRSMUpdates& operator=(const TRSMUpdates&) = delete;

    void LockPaint() { ++fPaintLocks; }
    void LockUpdate() { ++fUpdateLocks; }
    int32_t PaintLocks() const { return fPaintLocks; }
    int32_t UpdateLocks() const { return fUpdateLocks; }
    // One lock released; the last one updates. The locks left.
    int32_t UnlockPaint();
    int32_t UnlockUpdate();
    // One paint lock released without an update.
    int32_t NPUnlockPaint();
    // An update taken back by its owner (a scope that locked without unlocking through here).
    void DropUpdateLock() { --fUpdateLocks; }
    void Update(bool UpdateCache, bool RepositionSelection);

  private:
    IRSMUpdatesHost& fHost;
    int32_t fPaintLocks = 0, fUpdateLocks = 0;
    bool fUpdating = false;
};

} // namespace rs
