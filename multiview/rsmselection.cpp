// The thumbnail view's entry selection: the step, the operations built on it, the ranges and
// how the indexes follow the entries.
#include "rsmselection.h"

#include <algorithm>
#include <utility>

namespace rs {

void TRSMSelection::SetOption(TRSMultiSelectionOption Option, bool On) {
    if (On)
        Options.Include(Option);
    else
        Options.Exclude(Option);
}

// The current image counts as selected even when it is not in the list. The list is consulted only
// with EnableMultiSelect.
bool TRSMSelection::IsSelected(int32_t idx) const {
    if (idx < 0)
        return false;
    return idx == fCurrent ||
           (EnableMultiSelect && std::find(fList.begin(), fList.end(), idx) != fList.end());
}

// Clearing fChanged first makes a step that returns early read as no change.
void TRSMSelection::Step(int32_t idx, bool Invalidate) {
    fChanged = false;
    // Playback owns the view until it stops.
    if (fHost.SelectionFrozen())
        return;
    // Comes before the index is checked, so the view closes its editor even when the step is then
    // refused.
    fHost.BeforeSelectionStep();
    if (idx < 0 || idx >= fHost.EntryCount() || fHost.EntryHidden(idx))
        return;
    const bool inv = Invalidate && fHost.SelectionShown();
    if (fCurrent >= 0 && !EnableMultiSelect && inv)
        fHost.RepaintEntry(fCurrent);
    if (EnableMultiSelect) {
        const bool listed = std::find(fList.begin(), fList.end(), idx) != fList.end();
        if (!MultiSelecting) {
            // Stepping to 5 with 2 and 5 listed reports both as deselected, then lists 5 again and
            // reports it selected further down.
            ClearList(inv);
            fChanged = true;
            fList.push_back(idx);
            fNeedSorting = true;
        } else if (!fBatch && listed) {
            // A refused removal does not end the step: the image stays listed and is made current
            // again below.
            const bool refused =
                Options.Contains(TRSMultiSelectionOption::rsmoLeaveOneSelected) && fList.size() == 1;
            if (!refused) {
                if (inv)
                    fHost.RepaintEntry(idx);
                fHost.EntryDeselected(idx);
                std::erase(fList, idx);
                fChanged = true;
                // Taking 5 off a list of 2, 5 and 7 leaves 2 and 7 listed with no current image;
                // none of the others takes its place.
                if (!Inclusive) {
                    fCurrent = -1;
                    return;
                }
                // Inclusive: the image moves to the end of the list and stays selected.
                fList.push_back(idx);
            }
        } else if (!listed) {
            fList.push_back(idx);
            fNeedSorting = true;
            fChanged = true;
        }
    }
    // A batch step only lists the image. Current stays -1 and the notices below are skipped;
    // EndBatch chooses the current image.
    if (fBatch) {
        fCurrent = -1;
        fChanged = true;
        return;
    }
    if (inv)
        fHost.RepaintEntry(idx);
    // Must precede the assignment, so that the view can still reach the old current image through
    // Current(). Stepping onto the image that is already current skips it.
    if (idx != fCurrent)
        fHost.CurrentLeaving(false);
    fCurrent = idx;
    fChanged = true;
    fHost.CurrentChanged();
    fHost.EntrySelected(idx);
}

// The list is emptied after the notices, so whatever a handler adds to it meanwhile is dropped
// too. The current image is left alone.
void TRSMSelection::ClearList(bool Invalidate) {
    // A copy: a deselect handler may select again.
    const std::vector<int32_t> listed = fList;
    for (const int32_t i : listed) {
        fHost.EntryDeselected(i);
        if (Invalidate)
            fHost.RepaintEntry(i);
    }
    fList.clear();
}

void TRSMSelection::DeselectQuiet(bool Invalidate) {
    fHost.BeforeSelectionStep();
    // Sent while fCurrent still names the image the view has to give back.
    fHost.CurrentLeaving(true);
    if (EnableMultiSelect) {
        ClearList(Invalidate);
    } else if (fCurrent >= 0 && fCurrent < fHost.EntryCount()) {
        fHost.EntryDeselected(fCurrent);
        if (Invalidate)
            fHost.RepaintEntry(fCurrent);
    }
    fList.clear();
    fCurrent = -1;
}

void TRSMSelection::Deselect() {
    DeselectQuiet(false);
    fHost.SelectionRefresh(false);
    fHost.SelectionChanged();
}

void TRSMSelection::SetCurrent(int32_t idx, bool Invalidate) {
    // While MultiSelecting, the current image is let through, because a step onto it is how it is
    // taken off the selection.
    if (fHost.SelectionFrozen() || idx < 0 || idx >= fHost.EntryCount() ||
        (!MultiSelecting && idx == fCurrent))
        return;
    if (Invalidate && fCurrent >= 0)
        fHost.RepaintEntry(fCurrent);
    Step(idx, Invalidate);
    Anchor = idx;
    // In a batch the repaint and refresh wait for EndBatch, which refreshes once for the whole
    // lot.
    if (!fBatch) {
        if (Invalidate)
            fHost.RepaintEntry(idx);
        else
            fHost.SelectionRefresh(true);
    }
    fHost.SelectionChanged();
}

void TRSMSelection::Select(int32_t idx) {
    const bool inside = idx >= 0 && idx < fHost.EntryCount();
    if (inside && fHost.EntryHidden(idx))
        return;
    if (inside && !IsSelected(idx)) {
        // Adds idx to the list in batch mode, then makes it current unless a batch of
        // BeginBatch is open (which the flags are given back to).
        const bool wasBatch = fBatch, wasMulti = MultiSelecting;
        // Batch mode makes the step append without emptying the list first. With 1 and 4 listed,
        // Select(7) leaves 1, 4 and 7. The step also sets the current image to -1, so it has to be
        // set again afterwards.
        fBatch = true;
        MultiSelecting = true;
        SetCurrent(idx, false);
        fBatch = wasBatch;
        MultiSelecting = wasMulti;
        if (!wasBatch) {
            fCurrent = idx;
            fHost.CurrentChanged();
        }
    }
    fHost.SelectionRefresh(false);
    fHost.SelectionChanged();
}

void TRSMSelection::Unselect(int32_t idx) {
    if (idx >= 0 && idx < fHost.EntryCount() && IsSelected(idx)) {
        if (idx == fCurrent) {
            // The view is told before fCurrent is reset, while the image is still current.
            fHost.CurrentUnselected(idx);
            fCurrent = -1;
        }
        std::erase(fList, idx);
        fHost.EntryDeselected(idx);
    }
    fHost.SelectionRefresh(false);
    fHost.SelectionChanged();
}

void TRSMSelection::Toggle(int32_t idx) {
    if (idx < 0 || idx >= fHost.EntryCount())
        return;
    if (IsSelected(idx))
        Unselect(idx);
    else
        Select(idx);
}

void TRSMSelection::SelectAll() {
    if (!EnableMultiSelect)
        return;
    DeselectQuiet(false);
    const bool was = MultiSelecting;
    MultiSelecting = true;
    // These images are listed directly, without a step or a selected notice for each. Only the
    // last shown image goes through Step, which makes it current.
    for (int32_t i = 0; i < fHost.EntryCount() - 1; ++i)
        if (!fHost.EntryHidden(i))
            fList.push_back(i);
    fNeedSorting = true;
    int32_t last = fHost.EntryCount() - 1;
    while (last >= 0 && fHost.EntryHidden(last))
        --last;
    if (last >= 0) {
        // When the final entries are hidden, the last shown one was already listed by the loop,
        // and a step on a listed image would take it off. With five entries and 4 hidden, 3 is
        // erased and then listed again by the step.
        std::erase(fList, last);
        Step(last, false);
    }
    MultiSelecting = was;
    fHost.SelectionRefresh(false);
    fHost.SelectionChanged();
}

void TRSMSelection::BeginBatch() {
    DeselectQuiet(false);
    fBatch = true;
    MultiSelecting = true;
}

void TRSMSelection::EndBatch() {
    fBatch = false;
    MultiSelecting = false;
    // Takes the end of the list as it stands: 7 then 2 makes 2 current. A call of Item during the
    // batch may sort the list and so change the choice.
    if (!fList.empty())
        fCurrent = fList.back();
    fHost.CurrentChanged();
    fHost.SelectionRefresh(false);
    fHost.SelectionChanged();
}

void TRSMSelection::SortList() {
    fNeedSorting = false;
    std::sort(fList.begin(), fList.end());
}

int32_t TRSMSelection::Item(int32_t i) {
    if (!EnableMultiSelect)
        return i == 0 ? fCurrent : -1;
    // Sorting waits until an image is read by index, so this call can reorder what Listed() refers
    // to.
    if (fNeedSorting && !Options.Contains(TRSMultiSelectionOption::rsmoDontSortMultiSelection))
        SortList();
    return i >= 0 && i < static_cast<int32_t>(fList.size()) ? fList[i] : -1;
}

int32_t TRSMSelection::Count() const {
    if (EnableMultiSelect)
        return static_cast<int32_t>(fList.size());
    return fCurrent >= 0 ? 1 : 0;
}

std::vector<int32_t> TRSMSelection::List() {
    std::vector<int32_t> out(Count());
    for (int32_t i = 0; i < static_cast<int32_t>(out.size()); ++i)
        out[i] = Item(i);
    return out;
}

std::vector<int32_t> TRSMSelection::Targets() {
    std::vector<int32_t> chosen = List();
    // Covers a current image that is not listed, as SetCurrentQuiet can leave it.
    if (chosen.empty() && fCurrent >= 0)
        chosen.push_back(fCurrent);
    return chosen;
}

void TRSMSelection::AddRangeTo(int32_t idx) {
    // Kept in a copy, since a step outside a batch moves fCurrent and the range must still be
    // measured from where it began.
    const int32_t cur = fCurrent;
    if (!EnableMultiSelect || cur < 0 || (idx == cur && !MultiSelecting))
        return;
    auto take = [&](int32_t i) {
        // Selected images are passed over because a step while MultiSelecting would take them off.
        // Without MultiSelecting each step would replace the one before, so callers set it to
        // gather the range.
        if (i != cur && i != idx && !fHost.EntryHidden(i) && !IsSelected(i))
            Step(i, true);
    };
    if (Options.Contains(TRSMultiSelectionOption::rsmoRegionOnShift)) {
        // The corners may come in either order: from row 1, column 4 to row 3, column 2 the block
        // is rows 1 to 3 and columns 2 to 4, seven images besides the two ends.
        const int32_t r0 = std::min(fHost.EntryRow(cur), fHost.EntryRow(idx));
        const int32_t r1 = std::max(fHost.EntryRow(cur), fHost.EntryRow(idx));
        const int32_t c0 = std::min(fHost.EntryCol(cur), fHost.EntryCol(idx));
        const int32_t c1 = std::max(fHost.EntryCol(cur), fHost.EntryCol(idx));
        for (int32_t r = r0; r <= r1; ++r)
            for (int32_t c = c0; c <= c1; ++c)
                if (const int32_t i = fHost.EntryAtGridPos(r, c); i >= 0 && i < fHost.EntryCount())
                    take(i);
    } else {
        const int32_t step = idx > cur ? 1 : -1;
        for (int32_t i = cur + step; i != idx; i += step)
            take(i);
    }
}

// The images add up only while MultiSelecting is set; otherwise each step empties the list again.
void TRSMSelection::SelectRun(int32_t From, int32_t To) {
    ClearList(true);
    for (int32_t i = std::min(From, To); i <= std::max(From, To); ++i)
        SetCurrent(i, true);
}

void TRSMSelection::Forget() {
    fCurrent = -1;
    fList.clear();
}

void TRSMSelection::Removed(int32_t idx) {
    if (idx < 0)
        return;
    // Erased before the shift, or an image listed at idx + 1 would move down to idx and be erased
    // as well. Removing 5 from 2, 5 and 7 leaves 2 and 6.
    std::erase(fList, idx);
    for (int32_t& i : fList)
        if (i > idx)
            --i;
    if (fCurrent == idx)
        fCurrent = -1;
    else if (fCurrent > idx)
        --fCurrent;
    if (Anchor > idx)
        --Anchor;
}

// Works as a removal followed by an insertion. Moving 1 to 3 among five entries turns a list of 1,
// 2 and 4 into 3, 1 and 4: 2 closes the gap, while 4 drops to 3 and is pushed back up. The
// selection itself is unchanged until Place is given the result.
std::vector<int32_t> TRSMSelection::MovedList(int32_t idx, int32_t Destination, int32_t Count) const {
    std::vector<int32_t> mapped;
    if (!EnableMultiSelect)
        return mapped;
    for (const int32_t a : fList) {
        if (a == idx) {
            mapped.push_back(std::min(Destination, Count - 1));
            continue;
        }
        const int32_t b = a > idx ? a - 1 : a;
        mapped.push_back(b >= Destination ? b + 1 : b);
    }
    return mapped;
}

void TRSMSelection::Place(int32_t NewCurrent, std::vector<int32_t> NewList) {
    fCurrent = NewCurrent;
    fList = std::move(NewList);
    // Remapped indexes may no longer be in ascending order, so the next read by index sorts them
    // again.
    fNeedSorting = true;
}

// Only the list is trimmed; a current image at Count or beyond is left to the caller.
void TRSMSelection::DropFrom(int32_t Count) {
    std::erase_if(fList, [&](int32_t i) { return i >= Count; });
}

} // namespace rs
