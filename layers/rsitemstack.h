#pragma once
// A stack of items drawn over one another: the layers of the image view, the objects of a
// vector editor. The stack owns its items (bottom first), knows the current one and works out
// selection, insertion, removal and arrangement over what an item tells of itself
// (IRSStackItem): its identity, whether it is selected, whether it rides on the item below it
// (a mask goes wherever its owner goes) and whether it may lie at the bottom. It writes and
// reads the undo snapshots of the whole stack and of every item's record.
//
// The stack holds items of one family (TItem derives from IRSStackItem), so its users get
// their own type back without casts; the family's reader (IRSStackItemReader) makes items
// from records. It changes nothing beyond the list and the current index: notifications,
// undo entries and painting stay with the view that holds it.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace rs {

class TStream;

// What a stack needs of one of its items.
class IRSStackItem {
  public:
    virtual ~IRSStackItem() = default;
    // The item's identity in its stack, never 0; it follows the item wherever it moves.
    virtual uint64_t StackIdentity() const = 0;
    // Whether the item is part of the stack's selection.
    virtual bool StackSelected() const = 0;
    // Whether the item rides on the item directly below it: it moves and goes with it.
    virtual bool StackRidesBelow() const { return false; }
    // Whether the item may lie at the bottom of the stack.
    virtual bool StackMayBeBottom() const { return true; }
    // The item's record (its pixels or other bulk content only WithContent).
    virtual void WriteStackRecord(TStream& Stream, bool WithContent) = 0;
    // Reads a record written by WriteStackRecord into this item.
    virtual void ReadStackRecord(TStream& Stream) = 0;
};

// Makes items of one family from their records.
template <class TItem> class IRSStackItemReader {
  public:
    virtual ~IRSStackItemReader() = default;
    // The size and the identity of the record at the stream's position; the stream stays
    // where it was.
    virtual void PeekStackRecord(TStream& Stream, int64_t& Size, uint64_t& Identity) = 0;
    // A new item read from the record at the stream's position, which is to lie at Index
    // (0: the bottom). Raises for a record that cannot stand there.
    virtual std::unique_ptr<TItem> ReadStackItem(TStream& Stream, int32_t Index) = 0;
};

// The parts of a stack that do not depend on the item type.
namespace itemstack {
// The smallest record an item reads, and far more items than a stack can show.
inline constexpr int64_t kMinRecordSize = 12;
inline constexpr int32_t kMaxItems = 1 << 20;
[[noreturn]] void RaiseCorrupted();
void WriteStackHeader(TStream& Stream, int32_t Count, int32_t Current);
// Reads and checks the header of a whole-stack snapshot (at least MinCount items, each at
// least kMinRecordSize bytes); raises for a damaged one.
void ReadStackHeader(TStream& Stream, int32_t MinCount, int32_t& Count, int32_t& Current);
int64_t StreamSize(TStream& Stream);
int64_t StreamPosition(TStream& Stream);
void SetStreamPosition(TStream& Stream, int64_t Position);
} // namespace itemstack

// Special places of an arrangement.
enum class TRSStackPlace : int32_t { Top = -6, Up = -7, Down = -8, Bottom = -9 };
// The index that stands for "every selected item".
inline constexpr int32_t kStackSelectedItems = -2;

template <class TItem> class TRSItemStack {
  public:
    using TList = std::vector<std::unique_ptr<TItem>>;

    // ---- the list ----
    int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
    TItem* Item(int32_t Index) const {
        return Index >= 0 && Index < Count() ? fItems[static_cast<size_t>(Index)].get() : nullptr;
    }
    int32_t IndexOf(const IRSStackItem* Item) const {
        for (int32_t i = 0; i < Count(); ++i)
            if (static_cast<const IRSStackItem*>(fItems[static_cast<size_t>(i)].get()) == Item)
                return i;
        return -1;
    }
    int32_t IndexOfIdentity(uint64_t Identity) const {
        for (int32_t i = 0; i < Count(); ++i)
            if (fItems[static_cast<size_t>(i)]->StackIdentity() == Identity)
                return i;
        return -1;
    }
    // Whether the item at Index rides on the one below it (false outside the list).
    bool RidesBelowAt(int32_t Index) const {
        return Index >= 0 && Index < Count() && fItems[static_cast<size_t>(Index)]->StackRidesBelow();
    }

    // ---- the current item ----
    int32_t CurrentIndex() const { return fCurrent; }
    void SetCurrentIndex(int32_t Index) { fCurrent = Index; }
    TItem* Current() const { return Item(fCurrent); }

    // ---- selection ----
    // Whether Index is one of the items Target names: an index, or every selected item
    // (kStackSelectedItems) except the bottom one when the bottom is protected.
    bool Targets(int32_t Target, int32_t Index, bool ProtectBottom = false) const {
        if (Target == kStackSelectedItems)
            return fItems[static_cast<size_t>(Index)]->StackSelected() && !(Index == 0 && ProtectBottom);
        return Index == Target;
    }
    bool AnyTarget(int32_t Target, bool ProtectBottom = false) const {
        for (int32_t i = 0; i < Count(); ++i)
            if (Targets(Target, i, ProtectBottom))
                return true;
        return false;
    }
    // The selected items bottom first, each with the item riding on it.
    std::vector<int32_t> SelectedWithRiders() const {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < Count(); ++i)
            if (fItems[static_cast<size_t>(i)]->StackSelected() ||
                (i > 0 && RidesBelowAt(i) && fItems[static_cast<size_t>(i - 1)]->StackSelected()))
                out.push_back(i);
        return out;
    }

    // ---- selection order ----
    // The order in which items were selected, by identity, each at most once: for a family
    // whose items ask their stack whether they are selected and whose users see the order
    // (vector objects). A family that keeps selected flags of its own leaves it empty.
    const std::vector<uint64_t>& SelectionOrder() const { return fSelectionOrder; }
    bool InSelectionOrder(uint64_t Identity) const {
        return std::find(fSelectionOrder.begin(), fSelectionOrder.end(), Identity) != fSelectionOrder.end();
    }
    // Appends Identity unless it is in the order already; true when it was appended.
    bool AddToSelectionOrder(uint64_t Identity) {
        if (InSelectionOrder(Identity))
            return false;
        fSelectionOrder.push_back(Identity);
        return true;
    }
    // Takes Identity out of the order; true when it was in it.
    bool RemoveFromSelectionOrder(uint64_t Identity) { return std::erase(fSelectionOrder, Identity) != 0; }
    void ClearSelectionOrder() { fSelectionOrder.clear(); }

    // ---- insertion, removal, arrangement ----
    // Where an item inserted at Position goes: below an item that rides on another (it
    // would come between the rider and its owner), and above the bottom unless it may lie
    // there.
    int32_t InsertionPlace(int32_t Position, bool MayBeBottom) const {
        int32_t idx = Position;
        if (Position < Count() && RidesBelowAt(Position))
            idx = Position - 1;
        if (idx <= 0 && !MayBeBottom)
            idx = 1;
        return std::clamp(idx, 0, Count());
    }
    TItem* Insert(int32_t Index, std::unique_ptr<TItem> Item) {
        TItem* p = Item.get();
        fItems.insert(fItems.begin() + Index, std::move(Item));
        return p;
    }
    TItem* Add(std::unique_ptr<TItem> Item) { return Insert(Count(), std::move(Item)); }
    // Takes the item at Index out of the list; the current index follows the items that
    // stay (-1 when the current one was taken out).
    std::unique_ptr<TItem> Remove(int32_t Index) {
        auto item = std::move(fItems[static_cast<size_t>(Index)]);
        fItems.erase(fItems.begin() + Index);
        if (Index == fCurrent || fCurrent >= Count())
            fCurrent = -1;
        else if (fCurrent > Index)
            --fCurrent;
        return item;
    }
    // Moves the item at From to the place To (the current index is left as it is).
    void Move(int32_t From, int32_t To) {
        auto item = std::move(fItems[static_cast<size_t>(From)]);
        fItems.erase(fItems.begin() + From);
        fItems.insert(fItems.begin() + To, std::move(item));
    }
    // Puts a whole new list in place (a list read from a snapshot or a file); Items gets
    // the old one.
    void Replace(TList& Items) { fItems.swap(Items); }
    // Keeps the lowest Count items only.
    void KeepBottom(int32_t Count) {
        while (this->Count() > Count)
            Remove(this->Count() - 1);
    }
    // Empties the stack; no item is current, none is selected.
    void Clear() {
        fItems.clear();
        fCurrent = -1;
        fSelectionOrder.clear();
    }

    // What an arrangement of Target (an index, or kStackSelectedItems) to NewIndex (an
    // index or a TRSStackPlace) would move: the items, bottom first, each with its rider;
    // empty when nothing would move. NewIndex becomes the index they go to.
    std::vector<int32_t> ArrangeMembers(int32_t Target, int32_t& NewIndex) const {
        std::vector<int32_t> members;
        const int32_t count = Count();
        if (Target >= 0) {
            NewIndex = PlaceIndex(NewIndex, Target - 1, Target + 1);
            if (NewIndex == 0 && !fItems[static_cast<size_t>(Target)]->StackMayBeBottom())
                NewIndex = 1;
            const bool rider = RidesBelowAt(Target + 1);
            if (rider && NewIndex == Target + 1)
                ++NewIndex;
            if (NewIndex >= 0 && NewIndex < count && NewIndex != Target) {
                members.push_back(Target);
                if (rider)
                    members.push_back(Target + 1);
            }
            return members;
        }
        members = SelectedWithRiders();
        if (members.empty())
            return members;
        bool mayBeBottom = true;
        for (int32_t i : members)
            mayBeBottom = mayBeBottom && fItems[static_cast<size_t>(i)]->StackMayBeBottom();
        NewIndex =
            PlaceIndex(NewIndex, std::max(0, members.front() - 1), std::min(count - 1, members.back() + 1));
        if (NewIndex == 0 && !mayBeBottom)
            NewIndex = 1;
        if (NewIndex < 0 || NewIndex >= count)
            members.clear();
        return members;
    }
    // Moves the members ArrangeMembers gave to NewIndex. BeforeMove (may be empty) is told
    // each move of a member but the single item's rider, before it happens.
    void Arrange(int32_t Target, const std::vector<int32_t>& Members, int32_t NewIndex,
                 const std::function<void(int32_t From, int32_t To)>& BeforeMove) {
        if (Members.empty())
            return;
        auto move = [&](int32_t From, int32_t To) {
            if (BeforeMove)
                BeforeMove(From, To);
            Move(From, To);
        };
        if (Target >= 0) {
            TItem* moving = Item(Target);
            TItem* rider = Members.size() > 1 ? Item(Target + 1) : nullptr;
            move(Target, NewIndex);
            if (rider) {
                // The rider goes directly above its owner's new place.
                const int32_t owner = IndexOf(moving), at = IndexOf(rider);
                Move(at, at < owner ? owner : owner + 1);
            }
            return;
        }
        std::vector<TItem*> items;
        for (int32_t i : Members)
            items.push_back(Item(i));
        if (Members.front() < NewIndex)
            for (TItem* o : items)
                move(IndexOf(o), NewIndex);
        else
            for (auto it = items.rbegin(); it != items.rend(); ++it)
                move(IndexOf(*it), NewIndex);
    }

    // ---- snapshots ----
    // Every item's record from the bottom; content only for the item at ContentOf (-1: none).
    void WriteRecords(TStream& Stream, int32_t ContentOf) const {
        for (int32_t i = 0; i < Count(); ++i)
            fItems[static_cast<size_t>(i)]->WriteStackRecord(Stream, i == ContentOf);
    }
    // Reads the records WriteRecords wrote back into the items of the same identity; a record
    // whose item is gone is skipped, an item without a record is left alone. Match (may be
    // empty) confirms an item found by identity.
    void ReadRecords(TStream& Stream, IRSStackItemReader<TItem>& Reader,
                     const std::function<bool(TItem& Item, TStream& Stream)>& Match = {}) {
        const int64_t size = itemstack::StreamSize(Stream);
        while (itemstack::StreamPosition(Stream) < size) {
            const int64_t at = itemstack::StreamPosition(Stream);
            int64_t recSize = 0;
            uint64_t id = 0;
            Reader.PeekStackRecord(Stream, recSize, id);
            if (recSize < itemstack::kMinRecordSize || recSize > size - at)
                itemstack::RaiseCorrupted();
            TItem* item = Item(IndexOfIdentity(id));
            if (item && (!Match || Match(*item, Stream)))
                item->ReadStackRecord(Stream);
            itemstack::SetStreamPosition(Stream, at + recSize);
        }
    }
    // The whole stack: the count, the current index, every record with its content.
    void WriteStack(TStream& Stream) const {
        itemstack::WriteStackHeader(Stream, Count(), fCurrent);
        for (const auto& item : fItems)
            item->WriteStackRecord(Stream, true);
    }
    // Reads a whole stack of at least MinCount items into a new list (the stack itself is not
    // touched, so a damaged snapshot changes nothing); Current gets the stored current index.
    static TList ReadStack(TStream& Stream, IRSStackItemReader<TItem>& Reader, int32_t MinCount,
                           int32_t& Current) {
        int32_t count = 0;
        itemstack::ReadStackHeader(Stream, MinCount, count, Current);
        TList items;
        items.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            items.push_back(Reader.ReadStackItem(Stream, i));
        return items;
    }

    // ---- the list as a container, for the code that walks it ----
    size_t size() const { return fItems.size(); }
    bool empty() const { return fItems.empty(); }
    std::unique_ptr<TItem>& operator[](size_t Index) { return fItems[Index]; }
    const std::unique_ptr<TItem>& operator[](size_t Index) const { return fItems[Index]; }
    std::unique_ptr<TItem>& back() { return fItems.back(); }
    typename TList::iterator begin() { return fItems.begin(); }
    typename TList::iterator end() { return fItems.end(); }
    typename TList::const_iterator begin() const { return fItems.begin(); }
    typename TList::const_iterator end() const { return fItems.end(); }
    TList& Items() { return fItems; }
    const TList& Items() const { return fItems; }

  private:
    // The index a TRSStackPlace stands for (an index stands for itself).
    int32_t PlaceIndex(int32_t Place, int32_t Below, int32_t Above) const {
        switch (static_cast<TRSStackPlace>(Place)) {
        case TRSStackPlace::Bottom:
            return 0;
        case TRSStackPlace::Top:
            return Count() - 1;
        case TRSStackPlace::Down:
            return Below;
        case TRSStackPlace::Up:
            return Above;
        }
        return Place;
    }

    TList fItems;
    int32_t fCurrent = 0;
    std::vector<uint64_t> fSelectionOrder;
};

} // namespace rs
