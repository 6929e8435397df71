#pragma once
// The order of the thumbnail view's entries (TRSMEntryEdit behind IRSMEntryEditHost), a part
// of the view: sorting by a key or by a caller's comparison, the key and options of the last
// sort, and moving one entry or the selected ones, with the selection following.
//
// It holds entry indexes only. Its host gives what a sort compares of an entry and changes
// the container (an exchange or a move of two entries, with loads stopped and the loader
// lock held around a whole reordering); the selection is the view's selection part.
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
    // The change is complete: a refresh and the view's changed notice.
    virtual void EntriesChanged() = 0;
};

class TRSMEntryEdit {
  public:
    TRSMEntryEdit(IRSMEntryEditHost& Host, TRSMSelection& Selection) : H(Host), Sel(Selection) {}
    TRSMEntryEdit(const TRSMEntryEdit&) = delete;
    TRSMEntryEdit& operator=(const TRSMEntryEdit&) = delete;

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
