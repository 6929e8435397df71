#pragma once
// The entries as a list (TRSMEntryEdit behind IRSMEntryEditHost), a part of the thumbnail
// view: inserting, appending and removing entries, sorting by a key or by a caller's
// comparison with the key and options of the last sort, and moving one entry or the selected
// ones, with the selection following every change.
//
// It holds entry indexes only. Its host gives what a sort compares of an entry and changes
// the container (an insertion, a removal, an exchange or a move, with the loads under way,
// the caches and the animation kept in step; loads stopped and the loader lock held around
// a whole reordering); the selection is the view's selection part.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "datetime.h"
#include "rsmsortkeys.h"
#include "rsmviewevents.h"

namespace rs {

class TRSMSelection;
class TDisplayNameKeys;
enum class TRSSourceType : uint8_t;

// What the entry order asks of the view that holds it.
class IRSMEntryEditHost {
  public:
    virtual ~IRSMEntryEditHost() = default;
    // ---- the entries and what a sort compares of one ----
    virtual int32_t EntryCount() = 0;
    virtual std::string EntryName(int32_t idx) = 0;
    virtual TRSSourceType EntrySource(int32_t idx) = 0;
    // The text line at Position as shown, without asking the application.
    virtual std::string EntryText(int32_t idx, TRSMTextPos Position) = 0;
    // Original width times height.
    virtual int64_t EntryPixels(int32_t idx) = 0;
    virtual int64_t EntryFileSize(int32_t idx) = 0;
    // The creation date, or with Edit the last change.
    virtual TDateTime EntryDate(int32_t idx, bool Edit) = 0;
    // The file type's description (asked once per entry before a sort by type).
    virtual std::string EntryFileType(int32_t idx) = 0;
    // ---- changing the order ----
    // True while the entries cannot be reordered (a virtual container).
    virtual bool EntriesFixed() = 0;
    // Runs Change with the loads stopped (their indexes would no longer name their entries),
    // the loader lock held and updates held off; no refresh follows.
    virtual void Rearrange(const std::function<void()>& Change) = 0;
    virtual void SwapEntries(int32_t A, int32_t B) = 0;
    virtual void MoveEntry(int32_t idx, int32_t Destination) = 0;
    // The order changed: the container's change notice.
    virtual void EntriesReordered() = 0;
    // ---- inserting and removing ----
    // Inserts an empty entry at idx (the container appends past the end), with the loads
    // under way, the count of shown entries and the animation following.
    virtual void InsertEntry(int32_t idx) = 0;
    // Entry idx was made: the application's notice, then the container's.
    virtual void EntryCreated(int32_t idx) = 0;
    // Entry idx was added and filled: the application's notice and the changed notice.
    virtual void EntryAdded(int32_t idx) = 0;
    // Entry idx is about to go: its load cancelled, the application told, what the view
    // holds of its image given back and its display copy dropped.
    virtual void EntryLeaving(int32_t idx) = 0;
    // Removes entry idx, with the loads under way, the count of shown entries and the
    // animation following.
    virtual void RemoveEntry(int32_t idx) = 0;
    // The number of entries changed: the container's change notice, the checked count
    // counted again.
    virtual void EntryCountChanged() = 0;
    // ---- after a change ----
    // A refresh; ShowCurrent: the current image scrolled into view where the view keeps it
    // there.
    virtual void EntriesRefresh(bool ShowCurrent) = 0;
    // The view's changed notice, and its selection's.
    virtual void EntriesChanged() = 0;
    virtual void EntriesSelectionChanged() = 0;
};

class TRSMEntryEdit {
  public:
    TRSMEntryEdit(IRSMEntryEditHost& Host, TRSMSelection& Selection) : H(Host), Sel(Selection) {}
    TRSMEntryEdit(const TRSMEntryEdit&) = delete;
    TRSMEntryEdit& operator=(const TRSMEntryEdit&) = delete;

    // ---- inserting and removing ----
    // Inserts an empty entry at idx (past the end: appended); the selection moves to it
    // always, or with imsAuto only when nothing is current. Then the notices and a refresh
    // (showing the current image unless imsNever).
    void Insert(int32_t idx, TRSMSelectMode Mode);
    // Inserts an entry at Idx and fills it: on a fixed container Direct alone (the container
    // inserts by itself); otherwise Insert, then Fill on the entry's index (Idx within the
    // entries) and the added notice.
    void InsertFilled(int32_t Idx, TRSMSelectMode Mode, const std::function<void()>& Direct,
                      const std::function<void(int32_t At)>& Fill);
    // Inserts through InsertAt at the end; the index it was asked for.
    int32_t Append(const std::function<void(int32_t idx)>& InsertAt);
    // Removes entry idx (false when outside the entries or the container is fixed). In bulk
    // the selection stays on its images; otherwise the index that was current stays current
    // (moving down one when an entry before it went, or onto the new last entry).
    bool Remove(int32_t idx, bool Bulk);
    // Removes entry idx with a refresh and the changed notice; on a fixed container Direct
    // alone for an index within the entries.
    void Delete(int32_t idx, const std::function<void()>& Direct);
    // Removes the entry Shown (>= 0: the one entry shown), else the selected entries (the
    // current one without multi-select), from the highest index down; a refresh and the
    // changed notice. Nothing on a fixed container.
    void DeleteSelected(int32_t Shown);
    // Removes every entry, nothing selected, the anchor back at 0.
    void DeleteAll();

    // ---- sorting ----
    // The key and options of the last sort (a fill resets them to file name, ascending).
    TRSRastrumMViewSortBy SortedBy() const { return fSortedBy; }
    const TRSMSortOptions& SortedWith() const { return fSortedWith; }
    void ResetSort();
    // The last sort's key, direction and case.
    void ProbeLastSort(TRSRastrumMViewSortBy& OrderBy, bool& Ascending, bool& CaseSensitive) const;
    // Sorts by a key: device icons after everything, drive roots after the other folders,
    // folders before files (the whole order reversed when descending); folders among
    // themselves by caption for the name, size and type keys; equal keys other than names
    // and texts by file name. rssbCustom and rssbNone only record the key.
    void Sort(TRSRastrumMViewSortBy OrderBy, const TRSMSortOptions& Options);
    // Sorts by a caller's comparison (stable); the key becomes rssbCustom. The selection
    // ends on the index that was current, alone.
    void Sort(const TRSRastrumMViewSortCompare& Compare);
    // Entries A and B by a key (<0, 0, >0), as Sort compares them.
    int32_t Compare(int32_t A, int32_t B, TRSRastrumMViewSortBy OrderBy, const TRSMSortOptions& Options);

    // ---- moving ----
    // Moves entry idx to Destination; the selection follows its entries (or, without
    // multi-select, stays on the index that was current). Raises ERSException on a fixed
    // container.
    void Move(int32_t idx, int32_t Destination);
    // Moves the selected entries (in list order, or display order with UseDisplayOrder; the
    // current one alone when none is listed) before entry beforeImage (the count: to the
    // end); they stay selected.
    void MoveSelectedTo(int32_t beforeImage, bool UseDisplayOrder);
    // Puts the entries in the order Order (original indexes) with the fewest exchanges.
    void ApplyOrder(const std::vector<int32_t>& Order);

  private:
    IRSMEntryEditHost& H;
    TRSMSelection& Sel;
    TRSRastrumMViewSortBy fSortedBy = TRSRastrumMViewSortBy::rssbFilename;
    TRSMSortOptions fSortedWith;
    // Only while sorting: the entries' file types, and their name keys when sorting by name.
    std::vector<std::string> fFileTypes;
    const TDisplayNameKeys* fNameKeys = nullptr;
};

} // namespace rs
