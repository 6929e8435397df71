/*
 * Inserts, removes, sorts and moves the entries of a thumbnail view while keeping its selection in
 * step. The entries are reached through the host H and the selection through Sel, so each edit
 * pairs a change in one with an adjustment in the other and then raises the host's notices.
 * Sorting and moving a selection first work out a complete order of the old indexes, which
 * ApplyOrder carries out as swaps. The built-in sorts prepare name keys or file types by old
 * index, run through the custom sort and drop those tables afterwards. When the host reports its
 * entries as fixed, insertions and deletions leave the list alone and at most run the caller's
 * Direct action.
 */
#include "rsmentryedit.h"

#include <algorithm>
#include <memory>
#include <numeric>

#include "rsdefs.h"
#include "rsmessages.h"
#include "rsmselection.h"
#include "rsmultibitmap.h"
#include "shellfiles.h"
#include "sysutils.h"

namespace rs {

namespace {

// Takes 64 bits so that a difference of two large sizes keeps its sign: 5,000,000,000 gives 1,
// where a cast to 32 bits could change the result.
int32_t Sign(int64_t v) {
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

// The extension keeps its dot and starts at the last one: "a.tar.gz" gives ".gz". A name without a
// dot gives an empty string.
std::string ExtensionOf(const std::string& Name) {
    const std::string shown = DisplayFileName(Name);
    const size_t dot = shown.rfind('.');
    return dot == std::string::npos ? std::string() : shown.substr(dot);
}

// The two orders for which Sort prepares collation keys.
bool ByName(TRSRastrumMViewSortBy OrderBy) {
    return OrderBy == TRSRastrumMViewSortBy::rssbFilename ||
           OrderBy == TRSRastrumMViewSortBy::rssbFilenameWithoutPath;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Inserting and removing

void TRSMEntryEdit::Insert(int32_t idx, TRSMSelectMode Mode) {
    // The entry must exist before the count is read and the selection moves, because n and the
    // clamped step below count it in.
    H.InsertEntry(idx);
    const int32_t n = H.EntryCount();
    // imsAuto selects the new entry only when nothing is current; imsAlways replaces whatever
    // selection there was.
    if (Mode == TRSMSelectMode::imsAlways || (Mode == TRSMSelectMode::imsAuto && Sel.Current() < 0)) {
        Sel.DeselectQuiet(false);
        Sel.Step(std::min(idx, n - 1), false);
    }
    if (idx >= n && Mode != TRSMSelectMode::imsNever)
        Sel.Anchor = Sel.Current();
    H.EntryCreated(idx);
    H.EntryCountChanged();
    H.EntriesRefresh(Mode != TRSMSelectMode::imsNever);
    H.EntriesSelectionChanged();
}

// On fixed entries Direct stands in for the whole operation: nothing is inserted and no notice is
// raised here. Otherwise Fill runs after Insert, so it can address the entry by its real index,
// and EntryAdded follows once the content is in place.
void TRSMEntryEdit::InsertFilled(int32_t Idx, TRSMSelectMode Mode, const std::function<void()>& Direct,
                                 const std::function<void(int32_t At)>& Fill) {
    if (H.EntriesFixed()) {
        if (Direct)
            Direct();
        return;
    }
    Insert(Idx, Mode);
    // The container appends past the end.
    const int32_t at = std::clamp(Idx, 0, H.EntryCount() - 1);
    if (Fill)
        Fill(at);
    H.EntryAdded(at);
}

// The count before the insertion is the index the new entry gets, so it has to be read before
// InsertAt runs.
int32_t TRSMEntryEdit::Append(const std::function<void(int32_t idx)>& InsertAt) {
    const int32_t idx = H.EntryCount();
    InsertAt(idx);
    return idx;
}

// Returns false, with nothing changed, for an index out of range or fixed entries. A single
// removal drops the selection and steps to a neighbour; a bulk one only lets the selection
// renumber itself. Refreshing is left to the caller, so that several removals can share one
// refresh.
bool TRSMEntryEdit::Remove(int32_t idx, bool Bulk) {
    if (idx < 0 || idx >= H.EntryCount() || H.EntriesFixed())
        return false;
    // Saved now because DeselectQuiet below gives up the current entry.
    const int32_t sel = Sel.Current();
    if (!Bulk)
        Sel.DeselectQuiet(false);
    // The host is told while idx still names the entry that goes.
    H.EntryLeaving(idx);
    H.RemoveEntry(idx);
    if (Bulk) {
        // The selection stays on its images: the indexes after idx move down with them.
        Sel.Removed(idx);
    } else {
        // Removing the current entry keeps its index, so the next entry becomes current, or the
        // new last one at the end. With current 4 of five entries, removing 4 gives 3; removing 1
        // also gives 3, the same image one place down.
        int32_t i = sel;
        if (idx == sel && idx >= H.EntryCount())
            i = H.EntryCount() - 1;
        else if (idx < sel)
            i = sel - 1;
        Sel.Step(i, false);
    }
    H.EntryCountChanged();
    return true;
}

// The changed notice goes out in every case, even when the index was out of range; the refresh
// needs a real removal.
void TRSMEntryEdit::Delete(int32_t idx, const std::function<void()>& Direct) {
    if (H.EntriesFixed()) {
        if (idx >= 0 && idx < H.EntryCount() && Direct)
            Direct();
    } else if (Remove(idx, false)) {
        H.EntriesRefresh(true);
    }
    H.EntriesChanged();
}

// A Shown of 0 or more names the one entry to delete and overrides the selection; a negative one
// deletes what is selected.
void TRSMEntryEdit::DeleteSelected(int32_t Shown) {
    if (H.EntriesFixed())
        return;
    if (Shown >= 0) {
        Remove(Shown, false);
    } else if (!Sel.EnableMultiSelect) {
        Remove(Sel.Current(), false);
    } else {
        // A copy is needed, since each Remove below deselects and would change the list being
        // walked.
        std::vector<int32_t> list = Sel.Listed();
        std::sort(list.begin(), list.end());
        // From the highest index down, so the lower indexes stay valid.
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            Remove(*it, false);
    }
    H.EntriesRefresh(true);
    H.EntriesChanged();
}

void TRSMEntryEdit::DeleteAll() {
    if (H.EntriesFixed())
        return;
    Sel.DeselectQuiet(false);
    // Going from the end down keeps the remaining indexes valid, and the bulk form avoids
    // selecting a neighbour after each removal.
    for (int32_t i = H.EntryCount() - 1; i >= 0; --i)
        Remove(i, true);
    Sel.Anchor = 0;
    H.EntriesChanged();
}

// ---------------------------------------------------------------------------------------
// Sorting and moving

void TRSMEntryEdit::ResetSort() {
    fSortedBy = TRSRastrumMViewSortBy::rssbFilename;
    fSortedWith.Clear();
}

void TRSMEntryEdit::ProbeLastSort(TRSRastrumMViewSortBy& OrderBy, bool& Ascending,
                                  bool& CaseSensitive) const {
    OrderBy = fSortedBy;
    // After a custom sort the stored options are empty, so it reports as ascending and not
    // case-sensitive.
    Ascending = !fSortedWith.Contains(TRSMSortOption::rssDescending);
    CaseSensitive = fSortedWith.Contains(TRSMSortOption::rssCaseSensitive);
}

// Negative when A comes first. Ascending, the groups run: folders, ordinary entries, drive roots,
// device icons; rssDescending reverses the groups as well as the order inside them. A and B are
// indexes from before the sort.
int32_t TRSMEntryEdit::Compare(int32_t A, int32_t B, TRSRastrumMViewSortBy OrderBy,
                               const TRSMSortOptions& Options) {
    using enum TRSRastrumMViewSortBy;
    const std::string na = H.EntryName(A), nb = H.EntryName(B);
    const TRSSourceType sa = H.EntrySource(A), sb = H.EntrySource(B);
    const bool cs = Options.Contains(TRSMSortOption::rssCaseSensitive);
    const bool natural = Options.Contains(TRSMSortOption::rssNaturalSorting);
    const int32_t sign = Options.Contains(TRSMSortOption::rssDescending) ? -1 : 1;
    const bool va = sa == TRSSourceType::rsstDeviceIcon, vb = sb == TRSSourceType::rsstDeviceIcon;
    if (va != vb)
        return sign * (va ? 1 : -1);
    // Drive roots are the mounted volumes' roots among the folders.
    const bool fa = sa == TRSSourceType::rsstFolderIcon, fb = sb == TRSSourceType::rsstFolderIcon;
    const bool da = fa && IsMountRoot(na), db = fb && IsMountRoot(nb);
    if (da != db)
        return sign * (da ? 1 : -1);
    if (fa != fb)
        return sign * (fa ? -1 : 1);
    // For these orders folders and devices compare by caption, since size, type or extension says
    // little about them. Text and date orders fall through to the switch.
    if ((fa || va) &&
        (OrderBy == rssbFilename || OrderBy == rssbImageSize || OrderBy == rssbFilenameWithoutPath ||
         OrderBy == rssbFileExtension || OrderBy == rssbFileSize || OrderBy == rssbFileType)) {
        // The drives folder leads its group when ascending.
        const bool ra = SameText(na, "RSF_DRIVES_FOLDER"), rb = SameText(nb, "RSF_DRIVES_FOLDER");
        if (ra || rb)
            return ra == rb ? 0 : sign * (ra ? -1 : 1);
        // Names of up to three characters, such as "C:\", are used whole.
        auto caption = [](const std::string& n) { return n.size() > 3 ? DisplayFileName(n) : n; };
        return sign * CompareDisplayNames(caption(na), caption(nb), cs, false);
    }
    int32_t r = 0;
    bool tieByName = true;
    switch (OrderBy) {
    case rssbFilename:
    case rssbFilenameWithoutPath:
        // The keys are looked up by old index, which works because no entry moves until the whole
        // order is known.
        if (fNameKeys)
            r = fNameKeys->Compare(static_cast<size_t>(A), static_cast<size_t>(B));
        else if (OrderBy == rssbFilename)
            r = CompareDisplayNames(na, nb, cs, natural);
        else
            r = CompareDisplayNames(DisplayFileName(na), DisplayFileName(nb), cs, natural);
        tieByName = false;
        break;
    case rssbTopText:
    case rssbBottomText:
    case rssbInfoText: {
        const TRSMTextPos p = OrderBy == rssbTopText      ? TRSMTextPos::rsmtpTop
                              : OrderBy == rssbBottomText ? TRSMTextPos::rsmtpBottom
                                                          : TRSMTextPos::rsmtpInfo;
        r = CompareDisplayNames(H.EntryText(A, p), H.EntryText(B, p), cs, false);
        tieByName = false;
        break;
    }
    case rssbImageSize:
        r = Sign(H.EntryPixels(A) - H.EntryPixels(B));
        break;
    case rssbFileExtension:
        r = Sign(CompareText(ExtensionOf(na), ExtensionOf(nb)));
        break;
    case rssbFileSize:
        r = Sign(H.EntryFileSize(A) - H.EntryFileSize(B));
        break;
    case rssbCreateDate:
    case rssbEditDate: {
        const bool edit = OrderBy == rssbEditDate;
        const TDateTime x = H.EntryDate(A, edit), y = H.EntryDate(B, edit);
        r = x == y ? 0 : (x < y || !(x > y)) ? -1 : 1;
        break;
    }
    case rssbFileType: {
        // The list is filled only during a sort by type. Outside one every type reads as empty,
        // and the names decide.
        auto typeOf = [this](int32_t I) {
            return I >= 0 && I < static_cast<int32_t>(fFileTypes.size()) ? fFileTypes[static_cast<size_t>(I)]
                                                                         : std::string();
        };
        r = Sign(CompareText(typeOf(A), typeOf(B)));
        break;
    }
    default:
        tieByName = false;
        break;
    }
    // Equal sizes, dates, types or extensions fall back to the full name, case-sensitively. Orders
    // that cleared tieByName leave equal entries at 0, and the stable sort keeps their previous
    // sequence.
    if (r == 0 && tieByName)
        r = Sign(CompareStr(na, nb));
    return sign * r;
}

void TRSMEntryEdit::Sort(TRSRastrumMViewSortBy OrderBy, const TRSMSortOptions& Options) {
    const int32_t n = H.EntryCount();
    // The types by the entries' indexes before the sort (the comparison sees those).
    if (OrderBy == TRSRastrumMViewSortBy::rssbFileType)
        for (int32_t i = 0; i < n; ++i)
            fFileTypes.push_back(H.EntryFileType(i));
    fSortedBy = OrderBy;
    fSortedWith = Options;
    // rssbCustom and rssbNone are only recorded; no entry moves for them.
    if (OrderBy != TRSRastrumMViewSortBy::rssbCustom && OrderBy != TRSRastrumMViewSortBy::rssbNone) {
        const TRSMSortOptions o = Options;
        // Names are converted and collated once for the whole sort, not on every comparison.
        std::unique_ptr<TDisplayNameKeys> keys;
        if (ByName(OrderBy)) {
            std::vector<std::string> names;
            names.reserve(static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i)
                names.push_back(OrderBy == TRSRastrumMViewSortBy::rssbFilename
                                    ? H.EntryName(i)
                                    : DisplayFileName(H.EntryName(i)));
            keys = std::make_unique<TDisplayNameKeys>(names, o.Contains(TRSMSortOption::rssCaseSensitive),
                                                      o.Contains(TRSMSortOption::rssNaturalSorting));
        }
        // Declared after keys, so it is destroyed first: fNameKeys is cleared before the keys are
        // freed, also when the sort throws.
        struct TKeysScope {
            const TDisplayNameKeys*& Slot;
            ~TKeysScope() { Slot = nullptr; }
        } scope{fNameKeys};
        fNameKeys = keys.get();
        Sort([this, OrderBy, o](int32_t A, int32_t B) { return Compare(A, B, OrderBy, o); });
        // The custom overload called above has recorded rssbCustom with no options, so the real
        // order is written back.
        fSortedBy = OrderBy;
        fSortedWith = Options;
    }
    fFileTypes.clear();
}

void TRSMEntryEdit::Sort(const TRSRastrumMViewSortCompare& Compare) {
    fSortedBy = TRSRastrumMViewSortBy::rssbCustom;
    fSortedWith.Clear();
    const int32_t n = H.EntryCount();
    if (n == 0 || !Compare)
        return;
    // An index, not an image: after the sort the selection returns to this position, whichever
    // entry now stands there.
    const int32_t sel = Sel.Current();
    Sel.DeselectQuiet(false);
    std::vector<int32_t> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // Only indexes are sorted here; the entries still stand in their old places while Compare
    // reads them.
    std::stable_sort(order.begin(), order.end(), [&](int32_t A, int32_t B) { return Compare(A, B) < 0; });
    ApplyOrder(order);
    H.EntriesReordered();
    Sel.Step(sel, false);
    H.EntriesRefresh(false);
    H.EntriesChanged();
}

// Order[p] is the old index wanted at slot p. For {2, 0, 1}, slot 0 swaps with slot 2, leaving 2,
// 1, 0; slot 1 then swaps with slot 2, leaving 2, 0, 1. Slots before p are settled, so the partner
// always lies behind p and at most n - 1 swaps are made.
void TRSMEntryEdit::ApplyOrder(const std::vector<int32_t>& Order) {
    const int32_t n = static_cast<int32_t>(Order.size());
    // cur[slot] = original index now at slot; where[original] = its slot.
    std::vector<int32_t> cur(static_cast<size_t>(n)), where(static_cast<size_t>(n));
    std::iota(cur.begin(), cur.end(), 0);
    std::iota(where.begin(), where.end(), 0);
    H.Rearrange([&] {
        for (int32_t p = 0; p < n; ++p) {
            const int32_t want = Order[static_cast<size_t>(p)];
            if (cur[static_cast<size_t>(p)] == want)
                continue;
            const int32_t s = where[static_cast<size_t>(want)];
            H.SwapEntries(p, s);
            std::swap(cur[static_cast<size_t>(p)], cur[static_cast<size_t>(s)]);
            where[static_cast<size_t>(cur[static_cast<size_t>(p)])] = p;
            where[static_cast<size_t>(cur[static_cast<size_t>(s)])] = s;
        }
    });
}

void TRSMEntryEdit::Move(int32_t idx, int32_t Destination) {
    if (H.EntriesFixed())
        throw ERSException(SVirtualMultiBitmapUnsupported());
    const int32_t n = H.EntryCount();
    if (idx < 0 || idx >= n || Destination < 0 || Destination == idx)
        return;
    const int32_t sel = Sel.Current();
    // Worked out before the move, while the selection still holds the old indexes.
    const std::vector<int32_t> mapped = Sel.MovedList(idx, Destination, n);
    H.Rearrange([&] { H.MoveEntry(idx, Destination); });
    H.EntriesReordered();
    if (!mapped.empty()) {
        Sel.Place(mapped.front(), mapped);
    } else {
        Sel.DeselectQuiet(false);
        Sel.Step(sel, false);
        Sel.MarkUnsorted();
    }
    H.EntriesRefresh(false);
    H.EntriesChanged();
}

// beforeImage may equal the count, which puts the entries at the end. With UseDisplayOrder the
// selection list is sorted first; otherwise the entries land in the order they are listed.
void TRSMEntryEdit::MoveSelectedTo(int32_t beforeImage, bool UseDisplayOrder) {
    const int32_t n = H.EntryCount();
    if (beforeImage < 0 || beforeImage > n || H.EntriesFixed())
        return;
    if (!Sel.EnableMultiSelect) {
        Move(Sel.Current(), beforeImage);
        return;
    }
    if (UseDisplayOrder)
        Sel.SortList();
    std::vector<int32_t> list = Sel.Listed();
    // With nothing listed, the current entry alone is moved, and Place later gets an empty list so
    // it does not become a listed one.
    const bool temporary = list.empty() && Sel.Current() >= 0;
    if (temporary)
        list.push_back(Sel.Current());
    if (list.empty())
        return;
    // The new order: the others in their order, the listed entries (in list order) where
    // the entry at beforeImage stood.
    std::vector<bool> listed(static_cast<size_t>(n), false);
    for (int32_t i : list)
        listed[static_cast<size_t>(i)] = true;
    std::vector<int32_t> order;
    order.reserve(static_cast<size_t>(n));
    // Runs to n inclusive so that beforeImage == n is met. With five entries, list {1, 3} and
    // beforeImage 4, the order becomes 0, 2, 1, 3, 4.
    for (int32_t k = 0; k <= n; ++k) {
        if (k == beforeImage)
            order.insert(order.end(), list.begin(), list.end());
        if (k < n && !listed[static_cast<size_t>(k)])
            order.push_back(k);
    }
    ApplyOrder(order);
    // The inverse of order turns old indexes into new ones: in that example 1 and 3 become 2 and
    // 3, so the selection follows its images.
    std::vector<int32_t> slot(static_cast<size_t>(n));
    for (int32_t p = 0; p < n; ++p)
        slot[static_cast<size_t>(order[static_cast<size_t>(p)])] = p;
    for (int32_t& i : list)
        i = slot[static_cast<size_t>(i)];
    H.EntriesReordered();
    Sel.Place(list.front(), temporary ? std::vector<int32_t>{} : list);
    H.EntriesRefresh(false);
    H.EntriesChanged();
}

} // namespace rs
