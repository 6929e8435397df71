#pragma once
// The entry selection (TRSMSelection), a part of the thumbnail view: the current image, the
// list of selected images (in the order they were selected until it is sorted), the anchor
// a Shift range starts from, the batch between BeginSelectImages and EndSelectImages, and
// the selection step every way of selecting goes through (mouse, keys, fills, sorts and
// moves), with the operations built on it.
//
// It holds entry indexes only. It asks its holder (IRSMSelectionHost: the thumbnail view)
// for the entries (how many, which the filter hides, where they lie in the grid) and tells
// it what a step did: an image selected or deselected, the current image changing, a cell
// to repaint, a refresh and the selection's changed notice. It draws nothing.
#include <cstdint>
#include <vector>

#include "rsmselectoptions.h"

namespace rs {

// What the selection asks of the view that holds it.
class IRSMSelectionHost {
  public:
    virtual ~IRSMSelectionHost() = default;
    // The entries: how many, whether the filter hides one, an entry's grid row and column
    // and the entry at a grid place (-1: none).
    virtual int32_t EntryCount() = 0;
    virtual bool EntryHidden(int32_t idx) = 0;
    virtual int32_t EntryRow(int32_t idx) = 0;
    virtual int32_t EntryCol(int32_t idx) = 0;
    virtual int32_t EntryAtGridPos(int32_t Row, int32_t Col) = 0;
    // True while the selection must stand still (playback shows the entries).
    virtual bool SelectionFrozen() = 0;
    // A step or a deselect begins: the view closes its in-place editor without storing.
    virtual void BeforeSelectionStep() = 0;
    // Whether the cells show their selection (a step repaints the cells it changes only then).
    virtual bool SelectionShown() = 0;
    virtual void RepaintEntry(int32_t idx) = 0;
    virtual void EntrySelected(int32_t idx) = 0;
    virtual void EntryDeselected(int32_t idx) = 0;
    // The current image is about to change (Deselecting: the selection is being emptied);
    // the view gives back what it holds of it.
    virtual void CurrentLeaving(bool Deselecting) = 0;
    // The current image idx was unselected alone.
    virtual void CurrentUnselected(int32_t idx) = 0;
    // The current image changed (or was made current again).
    virtual void CurrentChanged() = 0;
    // The view refreshes; ShowCurrent: keeping the current image in view where it does so.
    virtual void SelectionRefresh(bool ShowCurrent) = 0;
    // The selection's changed notice.
    virtual void SelectionChanged() = 0;
};

class TRSMSelection {
  public:
    explicit TRSMSelection(IRSMSelectionHost& Host) : fHost(Host) {}
    TRSMSelection(const TRSMSelection&) = delete;
    TRSMSelection& operator=(const TRSMSelection&) = delete;

    // ---- settings (the view's properties of the same names) ----
    // Without it the list stays empty and only the current image is selected.
    bool EnableMultiSelect = false;
    TRSMultiSelectionOptions Options;
    // One option set (On) or cleared.
    void SetOption(TRSMultiSelectionOption Option, bool On);

    // ---- modes the callers set around a step ----
    // A step adds to the selection (an already listed image is taken off) instead of
    // replacing it.
    bool MultiSelecting = false;
    // An image a step takes off stays selected, moved to the end of the list.
    bool Inclusive = false;
    // Where a Shift range starts.
    int32_t Anchor = 0;

    // ---- state ----
    // The current image (-1: none).
    int32_t Current() const { return fCurrent; }
    // Between BeginBatch and EndBatch: steps only add to the list.
    bool Batch() const { return fBatch; }
    // Whether the last step changed the selection.
    bool Changed() const { return fChanged; }
    void ResetChanged() { fChanged = false; }
    bool IsSelected(int32_t idx) const;
    // The list as it is (not sorted).
    const std::vector<int32_t>& Listed() const { return fList; }

    // ---- the step and the operations over it ----
    // The selection step: nothing while frozen or for an index outside the entries or
    // hidden; replaces the selection, or while MultiSelecting adds idx (takes a listed idx
    // off unless it is the last one and rsmoLeaveOneSelected holds; Inclusive keeps it);
    // idx becomes current unless in a batch. Invalidate repaints the cells it changes.
    void Step(int32_t idx, bool Invalidate);
    // Every listed image deselected (in list order) and the list emptied.
    void ClearList(bool Invalidate);
    // Nothing selected, without refreshing.
    void DeselectQuiet(bool Invalidate);
    // Nothing selected, then a refresh and the notice.
    void Deselect();
    // Makes idx current through a step (unless frozen, outside the entries, or already
    // current while not MultiSelecting); the anchor moves to it.
    void SetCurrent(int32_t idx, bool Invalidate);
    // Adds idx (visible and not selected) to the selection and makes it current unless in a
    // batch; then a refresh and the notice.
    void Select(int32_t idx);
    // Takes idx off the selection; then a refresh and the notice.
    void Unselect(int32_t idx);
    void Toggle(int32_t idx);
    // Every shown image (the last one made current); nothing without EnableMultiSelect.
    void SelectAll();
    // A batch: the selection emptied, then steps only list; EndBatch makes the last listed
    // image current.
    void BeginBatch();
    void EndBatch();
    // The selected image i (the list sorted first unless rsmoDontSortMultiSelection);
    // without EnableMultiSelect index 0 is the current image. -1 out of range.
    int32_t Item(int32_t i);
    int32_t Count() const;
    std::vector<int32_t> List();
    // The listed images, or the current one alone.
    std::vector<int32_t> Targets();
    void SortList();

    // ---- ranges ----
    // A Shift click on idx: with EnableMultiSelect, a current image and idx another one (or
    // MultiSelecting), the shown images between the current image and idx are added (the
    // run of indexes, or with rsmoRegionOnShift the block of grid cells), neither end.
    void AddRangeTo(int32_t idx);
    // The keys' range: the list emptied, then every image from From to To (either order)
    // made current in turn.
    void SelectRun(int32_t From, int32_t To);

    // ---- entries inserted, removed, moved ----
    // Nothing selected, without notices (a new container).
    void Forget();
    // The current image, without notices.
    void SetCurrentQuiet(int32_t idx) { fCurrent = idx; }
    // Entry idx went: it leaves the selection, the indexes after it move down one.
    void Removed(int32_t idx);
    // The list MoveImage(idx, Destination) leaves over Count entries: each listed image
    // follows its entry (empty without EnableMultiSelect).
    std::vector<int32_t> MovedList(int32_t idx, int32_t Destination, int32_t Count) const;
    // The current image and the list after a reordering, without notices.
    void Place(int32_t NewCurrent, std::vector<int32_t> NewList);
    // Listed images at Count or beyond go.
    void DropFrom(int32_t Count);
    void MarkUnsorted() { fNeedSorting = true; }

  private:
    IRSMSelectionHost& fHost;
    int32_t fCurrent = -1;
    std::vector<int32_t> fList;
    bool fNeedSorting = false;
    bool fBatch = false;
    bool fChanged = false;
};

} // namespace rs
