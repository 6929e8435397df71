/*
 * Implements containers over raw storage: a list of fixed-size items in one byte block, a chained
 * hash map with integer keys and a colour variant of it, a string list and a growing byte array.
 * List edits that need a new block fill it first and then swap it in, so a failed allocation
 * leaves the old contents in place. Map chains link nodes owned by a pool, and the map holds its
 * own iteration position, so two walks cannot run at once. The list doubles its capacity, while
 * the byte array grows by a fixed margin.
 */
#include "rslists.h"

#include <algorithm>
#include <limits>
#include <new>

#include "lists.h"
#include "rsmessages.h"
#include "rsutils_sys.h"

namespace rs {

namespace {

[[noreturn]] void OutOfBounds(int32_t Index) {
    throw ERSException(SListIndexError(Index));
}

// Returns null for 0 bytes or fewer, so callers must cope with having no block. The bytes are not
// initialised.
std::unique_ptr<uint8_t[]> AllocBytes(int64_t Bytes) {
    if (Bytes <= 0)
        return nullptr;
    if (static_cast<uint64_t>(Bytes) > std::numeric_limits<size_t>::max() / 2)
        throw EOutOfMemory(SOutOfMemory());
    std::unique_ptr<uint8_t[]> p(new (std::nothrow) uint8_t[static_cast<size_t>(Bytes)]);
    if (!p)
        throw EOutOfMemory(SOutOfMemory());
    return p;
}

} // namespace

// =========================================================================== TRSList

TRSList::TRSList(TRSListCurrentValueEvent OnGetCurrentValue, TRSListCurrentValueEvent OnSetCurrentValue)
    : fOnGetCurrentValue(std::move(OnGetCurrentValue)), fOnSetCurrentValue(std::move(OnSetCurrentValue)) {
    ClearBlock();
}

// Drops the change flags along with the items; the item size and the events survive.
void TRSList::ClearBlock() {
    fCapacity = 0;
    fCount = 0;
    fData.reset();
    fChanged.Clear();
}

void TRSList::Clear() {
    ClearBlock();
}

// Keep must fit both the old and the new block. fCount is left for the caller to set.
void TRSList::Reallocate(int32_t NewCapacity, int32_t Keep) {
    std::unique_ptr<uint8_t[]> block = AllocBytes(static_cast<int64_t>(NewCapacity) * fItemSize);
    if (Keep > 0 && block && fData)
        std::memcpy(block.get(), fData.get(), static_cast<size_t>(Keep) * static_cast<size_t>(fItemSize));
    fData = std::move(block);
    fCapacity = NewCapacity;
}

void TRSList::SetCount(int32_t Value) {
    if (Value < 0)
        OutOfBounds(Value);
    if (Value > fCapacity) {
        // With capacity 8, a count of 9 gives 16, while a count of 100 gives exactly 100. The
        // doubling is done in 64 bits and then capped, as twice a large int32_t would overflow.
        int64_t cap = std::max<int64_t>(static_cast<int64_t>(fCapacity) * 2, Value);
        cap = std::min<int64_t>(cap, std::numeric_limits<int32_t>::max());
        Reallocate(static_cast<int32_t>(cap), std::min(fCount, Value));
    }
    // Shrinking keeps the block and its capacity. Items gained by growing are not initialised, so
    // the caller must write them.
    fCount = Value;
    fChanged.Include(TRSListChange::rslItems);
}

void TRSList::CheckIndex(int32_t Index) const {
    if (Index < 0 || Index >= fCount)
        OutOfBounds(Index);
}

uint8_t* TRSList::ItemPtr(int32_t Index) const {
    CheckIndex(Index);
    return fData.get() + static_cast<size_t>(Index) * static_cast<size_t>(fItemSize);
}

// Item must not point into this list, because SetCount may free the old block before the copy is
// made.
int32_t TRSList::AddRaw(const void* Item) {
    if (fCount == std::numeric_limits<int32_t>::max())
        throw EOutOfMemory(SOutOfMemory());
    SetCount(fCount + 1);
    std::memcpy(ItemPtr(fCount - 1), Item, static_cast<size_t>(fItemSize));
    return fCount - 1;
}

void TRSList::InsertRaw(int32_t Index, const void* Item) {
    if (Index < 0)
        OutOfBounds(Index);
    // An index past the end appends, so no gap can arise.
    if (Index >= fCount) {
        AddRaw(Item);
        return;
    }
    const size_t is = static_cast<size_t>(fItemSize);
    // Inserting at 1 into A B C copies A, the new item, then B C into a block of exactly four
    // items. Capacity then equals the count, so the next AddRaw has to grow the block.
    std::unique_ptr<uint8_t[]> block = AllocBytes((static_cast<int64_t>(fCount) + 1) * fItemSize);
    std::memcpy(block.get(), fData.get(), static_cast<size_t>(Index) * is);
    std::memcpy(block.get() + static_cast<size_t>(Index) * is, Item, is);
    std::memcpy(block.get() + (static_cast<size_t>(Index) + 1) * is,
                fData.get() + static_cast<size_t>(Index) * is, static_cast<size_t>(fCount - Index) * is);
    fData = std::move(block);
    ++fCount;
    fCapacity = fCount;
    fChanged.Include(TRSListChange::rslItems);
}

// Ignores an index out of range, where ItemPtr would throw.
void TRSList::Delete(int32_t Index) {
    if (Index < 0 || Index >= fCount)
        return;
    const size_t is = static_cast<size_t>(fItemSize);
    // Deleting 1 from A B C D copies one item before the gap and 4 - 1 - 1 = 2 after it. When the
    // only item goes, AllocBytes returns null and the list holds no block.
    std::unique_ptr<uint8_t[]> block = AllocBytes((static_cast<int64_t>(fCount) - 1) * fItemSize);
    if (block) {
        std::memcpy(block.get(), fData.get(), static_cast<size_t>(Index) * is);
        std::memcpy(block.get() + static_cast<size_t>(Index) * is,
                    fData.get() + (static_cast<size_t>(Index) + 1) * is,
                    static_cast<size_t>(fCount - Index - 1) * is);
    }
    fData = std::move(block);
    --fCount;
    fCapacity = fCount;
    fChanged.Include(TRSListChange::rslItems);
}

void TRSList::SetItemRaw(int32_t Index, const void* Item) {
    if (Index < 0 || Index >= fCount)
        return;
    std::memcpy(ItemPtr(Index), Item, static_cast<size_t>(fItemSize));
    fChanged.Include(TRSListChange::rslItems);
}

// Compares whole items byte by byte, so padding inside a record must match too. The first match
// wins; -1 means none.
int32_t TRSList::IndexOfRaw(const void* Item) const {
    const size_t is = static_cast<size_t>(fItemSize);
    for (int32_t i = 0; i < fCount; ++i)
        if (std::memcmp(fData.get() + static_cast<size_t>(i) * is, Item, is) == 0)
            return i;
    return -1;
}

void TRSList::ExchangeItems(int32_t Index1, int32_t Index2) {
    CheckIndex(Index1);
    CheckIndex(Index2);
    // swap_ranges needs ranges that do not overlap, so equal indices must leave here.
    if (Index1 == Index2)
        return;
    std::swap_ranges(ItemPtr(Index1), ItemPtr(Index1) + fItemSize, ItemPtr(Index2));
}

// Compare receives pointers into the live block, whose contents move with each swap, so it must
// not keep them or change the list.
void TRSList::Sort(const TRSListSortCompareFunc& Compare) {
    if (fCount <= 1)
        return;
    // QuickSort follows the pivot's index as it moves, which is the same as comparing
    // against a copy of the middle item.
    QuickSort(
        fCount, [&](int32_t a, int32_t b) { return Compare(ItemPtr(a), ItemPtr(b)); },
        [&](int32_t a, int32_t b) { std::swap_ranges(ItemPtr(a), ItemPtr(a) + fItemSize, ItemPtr(b)); });
}

// Takes over Source's item size and change flags with its items, but not the two events. Source's
// spare capacity is not copied.
void TRSList::Assign(const TRSList* Source) {
    if (!Source || Source == this)
        return;
    std::unique_ptr<uint8_t[]> block = AllocBytes(static_cast<int64_t>(Source->fCount) * Source->fItemSize);
    if (block)
        std::memcpy(block.get(), Source->fData.get(),
                    static_cast<size_t>(Source->fCount) * static_cast<size_t>(Source->fItemSize));
    fData = std::move(block);
    fItemSize = Source->fItemSize;
    fCount = Source->fCount;
    fCapacity = fCount;
    fChanged = Source->fChanged;
}

// =========================================================================== TRSRecordList

TRSRecordList::TRSRecordList(int32_t RecordSize, TRSListCurrentValueEvent OnGetCurrentValue,
                             TRSListCurrentValueEvent OnSetCurrentValue)
    : TRSList(std::move(OnGetCurrentValue), std::move(OnSetCurrentValue)), fRecordSize(RecordSize) {
    if (RecordSize <= 0)
        throw ERSException(SInvalidRecordSize(RecordSize));
    fItemSize = RecordSize;
}

void TRSRecordList::Clear() {
    TRSList::Clear();
    // Assign may have brought in another list's item size; this returns to the one given at
    // construction.
    fItemSize = fRecordSize;
}

// =========================================================================== TRSIntegerMap

TRSIntegerMap::TRSIntegerMap(int32_t BucketsCount) {
    // BucketOf divides by the bucket count less one, which would be 0 for a single bucket.
    if (BucketsCount < 2)
        throw ERSException(SInvalidBucketCount(BucketsCount));
    fItems.assign(static_cast<size_t>(BucketsCount), nullptr);
}

// With 17 buckets the divisor is 16, so key -35 leaves -3 and lands in bucket 3, as key 35 does.
// The size is cast to a signed type so that negative keys are not divided as unsigned numbers.
int32_t TRSIntegerMap::BucketOf(int32_t Key) const {
    const int64_t r = static_cast<int64_t>(Key) % (static_cast<int64_t>(fItems.size()) - 1);
    return static_cast<int32_t>(r < 0 ? -r : r);
}

TRSIntegerMapItem* TRSIntegerMap::Find(int32_t Key) const {
    for (TRSIntegerMapItem* p = fItems[static_cast<size_t>(BucketOf(Key))]; p; p = p->nextitem)
        if (p->key == Key)
            return p;
    return nullptr;
}

// If Key is present, Item receives its existing node with the value untouched, and the result is
// false.
bool TRSIntegerMap::Insert(int32_t Key, TRSIntegerMapItem*& Item) {
    TRSIntegerMapItem*& head = fItems[static_cast<size_t>(BucketOf(Key))];
    for (TRSIntegerMapItem* p = head; p; p = p->nextitem)
        if (p->key == Key) {
            Item = p;
            return false;
        }
    // Chains and callers hold raw pointers to these nodes, so fPool must not move its elements as
    // it grows. New nodes become the chain's head, so a bucket is walked newest first.
    TRSIntegerMapItem& n = fPool.emplace_back();
    n.key = Key;
    n.nextitem = head;
    head = &n;
    ++fKeysCount;
    Item = &n;
    return true;
}

bool TRSIntegerMap::Insert(int32_t Key) {
    TRSIntegerMapItem* item = nullptr;
    return Insert(Key, item);
}

bool TRSIntegerMap::KeyExists(int32_t Key) const {
    return Find(Key) != nullptr;
}

// Clearing the pool destroys the nodes, so the bucket heads and the iteration position must be
// reset with it. Pointers obtained from Find or Insert become invalid.
void TRSIntegerMap::Clear() {
    std::fill(fItems.begin(), fItems.end(), nullptr);
    fPool.clear();
    fKeysCount = 0;
    fIterateIndex = 0;
    fIterateItem = nullptr;
}

// Stops at the first occupied bucket from From onwards. If there is none, the null fIterateItem
// marks the end, and further IterateNext calls keep returning false.
bool TRSIntegerMap::SeekBucket(int32_t From) {
    for (int32_t i = From; i < BucketsCount(); ++i)
        if (fItems[static_cast<size_t>(i)]) {
            fIterateIndex = i;
            fIterateItem = fItems[static_cast<size_t>(i)];
            return true;
        }
    fIterateIndex = BucketsCount();
    fIterateItem = nullptr;
    return false;
}

bool TRSIntegerMap::IterateBegin() {
    return SeekBucket(0);
}

bool TRSIntegerMap::IterateNext() {
    if (!fIterateItem)
        return false;
    if (fIterateItem->nextitem) {
        fIterateItem = fIterateItem->nextitem;
        return true;
    }
    return SeekBucket(fIterateIndex + 1);
}

// Gives one line per occupied bucket, such as "3 => 2" for two keys in bucket 3, so long chains
// stand out.
std::string TRSIntegerMap::DumpStats() const {
    std::string out;
    for (int32_t i = 0; i < BucketsCount(); ++i) {
        int32_t n = 0;
        for (TRSIntegerMapItem* p = fItems[static_cast<size_t>(i)]; p; p = p->nextitem)
            ++n;
        if (n > 0)
            out += Format("%d => %d\r\n", {i, n});
    }
    return out;
}

// Unlike the base Insert, this overwrites the value of a colour already present; the result still
// tells whether the key was new.
bool TRSRGBMap::Insert(const TRGB& Key, int32_t Value) {
    TRSIntegerMapItem* item = nullptr;
    const bool added = TRSIntegerMap::Insert(KeyOf(Key), item);
    item->value = Value;
    return added;
}

// Key 0x102030 gives r 0x10, g 0x20 and b 0x30; KeyOf must pack in the same order.
TRGB TRSRGBMap::IterateGetKey() const {
    const int32_t k = TRSIntegerMap::IterateGetKey();
    TRGB c;
    c.r = static_cast<uint8_t>(k >> 16);
    c.g = static_cast<uint8_t>(k >> 8);
    c.b = static_cast<uint8_t>(k);
    return c;
}

// =========================================================================== TRSWideStrings

int32_t TRSWideStrings::Add(const std::string& S) {
    fStrings.push_back(S);
    return Count() - 1;
}

const std::string& TRSWideStrings::GetString(int32_t Index) const {
    // ListIndexError has to throw, as nothing else stops the access below.
    if (Index < 0 || Index >= Count())
        ListIndexError(Index);
    return fStrings[static_cast<size_t>(Index)];
}

void TRSWideStrings::SetString(int32_t Index, const std::string& S) {
    if (Index < 0 || Index >= Count())
        ListIndexError(Index);
    fStrings[static_cast<size_t>(Index)] = S;
}

// =========================================================================== TRSByteArray

TRSByteArray::TRSByteArray(int32_t InitBlockSize) {
    SetBlockSize(InitBlockSize);
    Reserve(fBlockSize, 0);
}

// Keep must not exceed the old or the new reserve; fSize is left to the caller.
void TRSByteArray::Reserve(int32_t NewReserve, int32_t Keep) {
    std::unique_ptr<uint8_t[]> block = AllocBytes(NewReserve);
    if (Keep > 0)
        std::memcpy(block.get(), fData.get(), static_cast<size_t>(Keep));
    fData = std::move(block);
    fRSize = NewReserve;
}

// With a block size of 100, growing from 100 reserved bytes to size 101 reserves 201. Sizes up to
// 201 then need no new block, and shrinking reallocates only below 101, so small changes around
// one size rarely copy. Bytes gained by growing are not initialised.
void TRSByteArray::SetSize(int32_t Value) {
    if (Value < 0)
        throw ERSException(SInvalidSize(Value));
    const int64_t want = static_cast<int64_t>(Value) + fBlockSize;
    if (want > std::numeric_limits<int32_t>::max())
        throw EOutOfMemory(SOutOfMemory());
    if (Value > fSize) {
        if (Value > fRSize)
            Reserve(static_cast<int32_t>(want), fSize);
    } else if (static_cast<int64_t>(Value) < static_cast<int64_t>(fRSize) - fBlockSize) {
        Reserve(static_cast<int32_t>(want), Value);
    }
    fSize = Value;
}

void TRSByteArray::AddByte(uint8_t V) {
    SetSize(fSize + 1);
    fData[static_cast<size_t>(fSize - 1)] = V;
}

// Size and reserve are zeroed before the new block is requested, so the array is empty and
// consistent even if that allocation throws.
void TRSByteArray::Clear() {
    fSize = 0;
    fData.reset();
    fRSize = 0;
    Reserve(fBlockSize, 0);
}

int32_t TRSByteArray::AppendFromStream(TStream& Stream, int32_t Count) {
    if (Count <= 0)
        return 0;
    const int32_t old = fSize;
    // Tested in 64 bits before old + Count is formed as an int32_t, which could overflow.
    if (static_cast<int64_t>(old) + Count > std::numeric_limits<int32_t>::max())
        throw EOutOfMemory(SOutOfMemory());
    // Room for all of Count is made first so that the stream writes straight into the array. At
    // size 10, a request for 100 that yields 30 goes to 110 and back to 40. Read is called once,
    // so a short read is not retried.
    SetSize(old + Count);
    int64_t got = Stream.Read(fData.get() + old, Count);
    if (got < 0)
        got = 0;
    if (got > Count)
        got = Count;
    SetSize(old + static_cast<int32_t>(got));
    return static_cast<int32_t>(got);
}

} // namespace rs
