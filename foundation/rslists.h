#pragma once
// Small containers used across the components: growable lists of fixed-size items with a
// value range and a current value (TRSDoubleList, TRSIntegerList, TRSRecordList), a hash
// set of Integer keys carrying Integer values (TRSIntegerMap, and TRSRGBMap keyed by
// colour), a list of strings (TRSWideStrings) and a growable byte buffer (TRSByteArray).
// None of them is locked: each instance belongs to one thread at a time.
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "rsdefs.h"
#include "sysutils.h"
#include "tset.h"

namespace rs {

// ---------------------------------------------------------------------------
// TRSList

enum class TRSListChange : uint8_t { rslItems, rslRange, rslCurrentValue };
using TRSListChanges = TSet<TRSListChange, 3>;

// Called with the list and a pointer to its stored current value (a double or int32_t).
using TRSListCurrentValueEvent = std::function<void(TObject* Sender, void* Value)>;
// Compares two items (pointers to their bytes): <0, 0 or >0.
using TRSListSortCompareFunc = std::function<int32_t(const void* Item1, const void* Item2)>;

// A growable list of items of ItemSize() bytes in one contiguous block. Growth by SetCount
// doubles the capacity (1, 2, 4, 8, ... when adding one at a time); Insert and Delete
// reallocate to the exact new count. Every change of the items adds rslItems to Changed();
// the owner clears the flags. Index arguments out of 0..Count()-1 raise ERSException
// "List index out of bounds (<index>)", except in Delete and SetItem, which ignore them.
class TRSList : public TObject {
  public:
    TRSList(const TRSList&) = delete;
    TRSList& operator=(const TRSList&) = delete;
    ~TRSList() override = default;

    int32_t Count() const { return fCount; }
    // Grows the block when Value exceeds the capacity; new items are not initialised.
    // Shrinking keeps the block. A negative count raises the out-of-bounds error.
    virtual void SetCount(int32_t Value);
    // Removes item Index; an index outside the list is ignored.
    virtual void Delete(int32_t Index);
    // Frees the block; count, capacity and change flags become empty.
    virtual void Clear();
    // Copies count, item size, change flags and items of Source (nothing when null).
    virtual void Assign(const TRSList* Source);

    int32_t Capacity() const { return fCapacity; }
    int32_t ItemSize() const { return fItemSize; }
    TRSListChanges Changed() const { return fChanged; }
    void SetChanged(TRSListChanges Value) { fChanged = Value; }

    // Swaps two items; Index1 is checked first.
    void ExchangeItems(int32_t Index1, int32_t Index2);
    // Quicksort (Hoare partitioning around a copy of the middle item); not stable.
    void Sort(const TRSListSortCompareFunc& Compare);

    // Raw access to the items (Count() * ItemSize() bytes); null when there are none.
    uint8_t* Data() { return fData.get(); }
    const uint8_t* Data() const { return fData.get(); }

  protected:
    TRSList(TRSListCurrentValueEvent OnGetCurrentValue, TRSListCurrentValueEvent OnSetCurrentValue);

    void ClearBlock();
    int32_t AddRaw(const void* Item);
    void InsertRaw(int32_t Index, const void* Item);
    void SetItemRaw(int32_t Index, const void* Item);
    uint8_t* ItemPtr(int32_t Index) const;
    int32_t IndexOfRaw(const void* Item) const;
    void CheckIndex(int32_t Index) const;

    TRSListCurrentValueEvent fOnGetCurrentValue;
    TRSListCurrentValueEvent fOnSetCurrentValue;
    int32_t fItemSize = 0;

  private:
    // A block for Capacity items holding the first Keep items of the current one.
    void Reallocate(int32_t NewCapacity, int32_t Keep);

    int32_t fCapacity = 0;
    int32_t fCount = 0;
    std::unique_ptr<uint8_t[]> fData;
    TRSListChanges fChanged;
};

// A list of T (double or int32_t) with a value range and a current value.
template <typename T> class TRSValueList : public TRSList {
  public:
    TRSValueList(TRSListCurrentValueEvent OnGetCurrentValue = nullptr,
                 TRSListCurrentValueEvent OnSetCurrentValue = nullptr)
        : TRSList(std::move(OnGetCurrentValue), std::move(OnSetCurrentValue)) {
        ResetValues();
    }

    // Also resets the range and the current value to 0.
    void Clear() override {
        TRSList::Clear();
        ResetValues();
    }
    // Source must be a list of the same kind (EInvalidCast otherwise).
    void Assign(const TRSList* Source) override {
        if (!Source)
            return;
        auto* src = dynamic_cast<const TRSValueList<T>*>(Source);
        if (!src)
            throw EInvalidCast();
        TRSList::Assign(Source);
        fRangeMin = src->fRangeMin;
        fRangeMax = src->fRangeMax;
        fRangeStep = src->fRangeStep;
        fCurrentValue = src->fCurrentValue;
    }

    int32_t Add(T Value) { return AddRaw(&Value); }
    // Appends when Index >= Count(); a negative index raises the out-of-bounds error.
    void Insert(int32_t Index, T Value) { InsertRaw(Index, &Value); }
    T GetItem(int32_t Index) const {
        T v;
        std::memcpy(&v, ItemPtr(Index), sizeof(T));
        return v;
    }
    // Ignored when Index is outside the list.
    void SetItem(int32_t Index, T Value) { SetItemRaw(Index, &Value); }
    T operator[](int32_t Index) const { return GetItem(Index); }
    // The first index whose item has the same bytes as Value (for doubles: bit pattern).
    int32_t IndexOf(T Value) const { return IndexOfRaw(&Value); }

    T RangeMin() const { return fRangeMin; }
    T RangeMax() const { return fRangeMax; }
    T RangeStep() const { return fRangeStep; }
    void SetRangeMin(T Value) { fRangeMin = Value, AddChange(TRSListChange::rslRange); }
    void SetRangeMax(T Value) { fRangeMax = Value, AddChange(TRSListChange::rslRange); }
    void SetRangeStep(T Value) { fRangeStep = Value, AddChange(TRSListChange::rslRange); }

    // Calls OnGetCurrentValue first (when set) so the owner may refresh the value.
    T CurrentValue() {
        if (fOnGetCurrentValue)
            fOnGetCurrentValue(this, &fCurrentValue);
        return fCurrentValue;
    }
    // A different value (for doubles: unequal, or either is NaN) is stored, adds
    // rslCurrentValue and calls OnSetCurrentValue; the same value does nothing.
    void SetCurrentValue(T Value) {
        if (!(Value != fCurrentValue || Value != Value || fCurrentValue != fCurrentValue))
            return;
        fCurrentValue = Value;
        AddChange(TRSListChange::rslCurrentValue);
        if (fOnSetCurrentValue)
            fOnSetCurrentValue(this, &fCurrentValue);
    }

  private:
    void AddChange(TRSListChange C) {
        TRSListChanges c = Changed();
        c.Include(C);
        SetChanged(c);
    }
    void ResetValues() {
        fItemSize = static_cast<int32_t>(sizeof(T));
        fRangeMin = fRangeMax = fRangeStep = fCurrentValue = T(0);
    }
    T fRangeMin{}, fRangeMax{}, fRangeStep{}, fCurrentValue{};
};

class TRSDoubleList : public TRSValueList<double> {
  public:
    using TRSValueList<double>::TRSValueList;
};

class TRSIntegerList : public TRSValueList<int32_t> {
  public:
    using TRSValueList<int32_t>::TRSValueList;
};

// A list of records of RecordSize bytes each.
class TRSRecordList : public TRSList {
  public:
    // RecordSize must be positive (ERSException otherwise).
    explicit TRSRecordList(int32_t RecordSize, TRSListCurrentValueEvent OnGetCurrentValue = nullptr,
                           TRSListCurrentValueEvent OnSetCurrentValue = nullptr);

    void Clear() override;
    // Copies RecordSize bytes from Item.
    int32_t Add(const void* Item) { return AddRaw(Item); }
    void Insert(int32_t Index, const void* Item) { InsertRaw(Index, Item); }
    // Points into the block: valid until the block is next reallocated.
    void* GetItem(int32_t Index) const { return ItemPtr(Index); }
    void SetItem(int32_t Index, const void* Item) { SetItemRaw(Index, Item); }
    int32_t IndexOf(const void* Item) const { return IndexOfRaw(Item); }

  private:
    int32_t fRecordSize;
};

// ---------------------------------------------------------------------------
// TRSIntegerMap

struct TRSIntegerMapItem {
    int32_t key = 0;
    int32_t value = 0;
    TRSIntegerMapItem* nextitem = nullptr;
};

// A hash set of Integer keys, each with an Integer value (0 when created). The bucket of a
// key is |key rem (bucket count - 1)|, so the last bucket stays unused; within a bucket the
// most recently inserted key comes first.
class TRSIntegerMap : public TObject {
  public:
    // BucketsCount must be at least 2 (ERSException otherwise); every user passes $40000.
    explicit TRSIntegerMap(int32_t BucketsCount = 0x40000);
    TRSIntegerMap(const TRSIntegerMap&) = delete;
    TRSIntegerMap& operator=(const TRSIntegerMap&) = delete;
    ~TRSIntegerMap() override = default;

    // True and the new entry when Key was absent; false and the existing entry otherwise.
    bool Insert(int32_t Key, TRSIntegerMapItem*& Item);
    bool Insert(int32_t Key);
    bool KeyExists(int32_t Key) const;
    // The entry of Key, or null.
    TRSIntegerMapItem* Find(int32_t Key) const;
    void Clear();
    int32_t KeysCount() const { return fKeysCount; }
    int32_t BucketsCount() const { return static_cast<int32_t>(fItems.size()); }
    int32_t BucketOf(int32_t Key) const;

    // Iteration: bucket index ascending, each chain from its head.
    bool IterateBegin();
    bool IterateNext();
    int32_t IterateGetKey() const { return fIterateItem ? fIterateItem->key : 0; }
    int32_t IterateGetValue() const { return fIterateItem ? fIterateItem->value : 0; }

    // "<bucket> => <entries>\r\n" for every non-empty bucket in ascending order.
    std::string DumpStats() const;

  private:
    bool SeekBucket(int32_t From);

    std::vector<TRSIntegerMapItem*> fItems;
    std::deque<TRSIntegerMapItem> fPool; // owns the entries; stable addresses
    int32_t fIterateIndex = 0;
    TRSIntegerMapItem* fIterateItem = nullptr;
    int32_t fKeysCount = 0;
};

// The map keyed by colour: the key is R shl 16 or G shl 8 or B.
class TRSRGBMap : public TRSIntegerMap {
  public:
    using TRSIntegerMap::Insert;
    using TRSIntegerMap::KeyExists;
    using TRSIntegerMap::TRSIntegerMap;

    static int32_t KeyOf(const TRGB& C) { return (C.r << 16) | (C.g << 8) | C.b; }
    bool Insert(const TRGB& Key) { return TRSIntegerMap::Insert(KeyOf(Key)); }
    // Inserts Key and sets its value, also when it existed (the result is false then).
    bool Insert(const TRGB& Key, int32_t Value);
    bool KeyExists(const TRGB& Key) const { return TRSIntegerMap::KeyExists(KeyOf(Key)); }
    TRGB IterateGetKey() const;
};

// ---------------------------------------------------------------------------
// TRSWideStrings

// A list of strings. Indices outside the list raise EListError.
class TRSWideStrings : public TObject {
  public:
    int32_t Add(const std::string& S);
    const std::string& GetString(int32_t Index) const;
    void SetString(int32_t Index, const std::string& S);
    int32_t Count() const { return static_cast<int32_t>(fStrings.size()); }
    void Clear() { fStrings.clear(); }

  private:
    std::vector<std::string> fStrings;
};

// ---------------------------------------------------------------------------
// TRSByteArray

// A growable byte buffer that keeps a reserve of BlockSize() bytes, so adding one byte at a
// time reallocates once every BlockSize() bytes.
class TRSByteArray : public TObject {
  public:
    // A negative block size counts as 0.
    explicit TRSByteArray(int32_t InitBlockSize);
    TRSByteArray(const TRSByteArray&) = delete;
    TRSByteArray& operator=(const TRSByteArray&) = delete;

    int32_t Size() const { return fSize; }
    // Growing past the reserve reserves Value + BlockSize(); shrinking below
    // reserve - BlockSize() reserves Value + BlockSize(). A negative size raises ERSException.
    void SetSize(int32_t Value);
    int32_t Reserved() const { return fRSize; }
    int32_t BlockSize() const { return fBlockSize; }
    void SetBlockSize(int32_t Value) { fBlockSize = Value < 0 ? 0 : Value; }
    uint8_t* Data() { return fData.get(); }
    const uint8_t* Data() const { return fData.get(); }

    void AddByte(uint8_t V);
    // Frees the block; Size 0 with BlockSize() bytes reserved again.
    void Clear();
    // Reads up to Count bytes from the stream's position onto the end; returns how many
    // were read (Size grows by that much).
    int32_t AppendFromStream(TStream& Stream, int32_t Count);

  private:
    void Reserve(int32_t NewReserve, int32_t Keep);

    int32_t fSize = 0;
    int32_t fRSize = 0;
    int32_t fBlockSize = 0;
    std::unique_ptr<uint8_t[]> fData;
};

} // namespace rs
