/*
 * Edits a list of untyped pointers held in one vector, whose size is the count. Arguments are
 * checked before the vector is touched, so a call refused with EListError leaves the list as it
 * was. Lookups compare addresses, not what they point to, and a null pointer is an ordinary item
 * until Pack drops it.
 */
#include "lists.h"

#include "rtlconsts.h"

namespace rs {

void ListIndexError(int32_t Index) {
    throw EListError(SListIndexError(Index));
}

void TList::SetCount(int32_t NewCount) {
    if (NewCount < 0)
        throw EListError(SListCountError(NewCount));
    fItems.resize(static_cast<size_t>(NewCount), nullptr);
}

void TList::SetCapacity(int32_t NewCapacity) {
    if (NewCapacity < Count())
        throw EListError(SListCapacityError(NewCapacity));
    // reserve never shrinks, so a capacity below the present one changes nothing.
    fItems.reserve(static_cast<size_t>(NewCapacity));
}

void TList::Insert(int32_t Index, void* Item) {
    // Index may equal Count(), which appends.
    if (Index < 0 || Index > Count())
        ListIndexError(Index);
    fItems.insert(fItems.begin() + Index, Item);
}

void TList::Delete(int32_t Index) {
    Check(Index);
    fItems.erase(fItems.begin() + Index);
}

int32_t TList::IndexOf(const void* Item) const {
    for (size_t i = 0; i < fItems.size(); ++i)
        if (fItems[i] == Item)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t TList::Remove(const void* Item) {
    int32_t i = IndexOf(Item);
    if (i >= 0)
        Delete(i);
    return i;
}

void* TList::Extract(const void* Item) {
    int32_t i = IndexOf(Item);
    if (i < 0)
        return nullptr;
    void* p = fItems[static_cast<size_t>(i)];
    Delete(i);
    return p;
}

void TList::Exchange(int32_t Index1, int32_t Index2) {
    Check(Index1);
    Check(Index2);
    std::swap(fItems[static_cast<size_t>(Index1)], fItems[static_cast<size_t>(Index2)]);
}

void TList::Move(int32_t CurIndex, int32_t NewIndex) {
    if (CurIndex == NewIndex) {
        Check(CurIndex);
        return;
    }
    Check(CurIndex);
    Check(NewIndex);
    // NewIndex is the position after the removal: in a, b, c, d, Move(0, 2) leaves b, c, d and
    // then gives b, c, a, d.
    void* p = fItems[static_cast<size_t>(CurIndex)];
    fItems.erase(fItems.begin() + CurIndex);
    fItems.insert(fItems.begin() + NewIndex, p);
}

void TList::Pack() {
    fItems.erase(std::remove(fItems.begin(), fItems.end(), nullptr), fItems.end());
}

void TList::Sort(const std::function<int32_t(const void*, const void*)>& Compare) {
    std::stable_sort(fItems.begin(), fItems.end(),
                     [&](const void* a, const void* b) { return Compare(a, b) < 0; });
}

} // namespace rs
