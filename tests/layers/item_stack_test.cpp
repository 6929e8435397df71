// The stack of items over an item kind that is no layer (a note with a text): where
// insertion puts items, how arranging moves single items, riders and selections, how removal
// keeps the current item, and the undo snapshots of the whole stack and of every record.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "rsdefs.h"
#include "rsitemstack.h"
#include "rsstreamrecords.h"

namespace rs {
namespace item_stack_test {

// A note: an identity, a text, a selected flag; it may ride on the note below it and may be
// kept off the bottom. Its record: Int32 size, UInt64 identity, Byte flags, the text.
class TNote final : public IRSStackItem {
  public:
    TNote(uint64_t Id, std::string Text, bool Rides = false, bool MayBeBottom = true)
        : fId(Id), fText(std::move(Text)), fRides(Rides), fMayBeBottom(MayBeBottom) {}
    uint64_t StackIdentity() const override { return fId; }
    bool StackSelected() const override { return fSelected; }
    bool StackRidesBelow() const override { return fRides; }
    bool StackMayBeBottom() const override { return fMayBeBottom; }
    void WriteStackRecord(TStream& Stream, bool WithContent) override {
        const std::string text = WithContent ? fText : std::string();
        const int32_t size = static_cast<int32_t>(4 + 8 + 1 + 4 + text.size());
        Stream.WriteBuffer(&size, 4);
        Stream.WriteBuffer(&fId, 8);
        const uint8_t flags =
            static_cast<uint8_t>((fRides ? 1 : 0) | (fMayBeBottom ? 2 : 0) | (WithContent ? 4 : 0));
        Stream.WriteBuffer(&flags, 1);
        WriteAnsiStringToStream(Stream, text);
    }
    void ReadStackRecord(TStream& Stream) override {
        int32_t size = 0;
        uint8_t flags = 0;
        Stream.ReadBuffer(&size, 4);
        Stream.ReadBuffer(&fId, 8);
        Stream.ReadBuffer(&flags, 1);
        fRides = (flags & 1) != 0;
        fMayBeBottom = (flags & 2) != 0;
        std::string text;
        ReadAnsiStringFromStream(Stream, text);
        if (flags & 4)
            fText = text;
    }
    const std::string& Text() const { return fText; }
    void SetText(std::string Value) { fText = std::move(Value); }
    void SetSelected(bool Value) { fSelected = Value; }

  private:
    uint64_t fId;
    std::string fText;
    bool fRides, fMayBeBottom, fSelected = false;
};

class TNoteReader final : public IRSStackItemReader<TNote> {
  public:
    void PeekStackRecord(TStream& Stream, int64_t& Size, uint64_t& Identity) override {
        const int64_t at = Stream.Position();
        int32_t size = 0;
        Stream.ReadBuffer(&size, 4);
        Stream.ReadBuffer(&Identity, 8);
        Stream.SetPosition(at);
        Size = size;
    }
    std::unique_ptr<TNote> ReadStackItem(TStream& Stream, int32_t Index) override {
        auto note = std::make_unique<TNote>(0, "");
        note->ReadStackRecord(Stream);
        if (Index == 0 && !note->StackMayBeBottom())
            itemstack::RaiseCorrupted();
        return note;
    }
};

using TNotes = TRSItemStack<TNote>;

// A stack of notes from their texts, bottom first; identities 1, 2, ...; a text that starts
// with '^' rides on the note below it, one that starts with '!' may not lie at the bottom.
TNotes MakeNotes(const std::vector<std::string>& Texts) {
    TNotes s;
    uint64_t id = 0;
    for (const std::string& t : Texts)
        s.Add(std::make_unique<TNote>(++id, t, t[0] == '^', t[0] != '!'));
    return s;
}

std::string Order(const TNotes& S) {
    std::string out;
    for (const auto& n : S)
        out += (out.empty() ? "" : " ") + n->Text();
    return out;
}

TEST(ItemStack, InsertionKeepsRidersWithTheirOwnersAndTheBottomForItemsThatMayLieThere) {
    TNotes s = MakeNotes({"a", "b", "^m", "c"});
    struct Case {
        int32_t Position;
        bool MayBeBottom;
        int32_t Place;
    } cases[] = {
        {0, true, 0}, {0, false, 1}, {2, true, 1}, // 2 holds a rider: the new item goes below its owner
        {3, true, 3}, {4, true, 4},  {9, true, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.InsertionPlace(c.Position, c.MayBeBottom), c.Place) << c.Position << " " << c.MayBeBottom;
    s.SetCurrentIndex(3);
    s.Insert(1, std::make_unique<TNote>(9, "n"));
    EXPECT_EQ(Order(s), "a n b ^m c");
    EXPECT_EQ(s.IndexOfIdentity(9), 1);
    EXPECT_EQ(s.Item(2)->Text(), "b");
}

TEST(ItemStack, ArrangingASingleItemTakesItsRiderAlong) {
    struct Case {
        int32_t Target, NewIndex;
        const char* After;
    } cases[] = {
        {1, static_cast<int32_t>(TRSStackPlace::Top), "a !c d b ^m"},
        {1, static_cast<int32_t>(TRSStackPlace::Up), "a !c b ^m d"},     // over the rider, then above c
        {3, static_cast<int32_t>(TRSStackPlace::Bottom), "a !c b ^m d"}, // c may not lie at the bottom
        {4, static_cast<int32_t>(TRSStackPlace::Down), "a b ^m d !c"},
        {1, 1, "a b ^m !c d"}, // already there: nothing moves
    };
    for (const Case& c : cases) {
        TNotes s = MakeNotes({"a", "b", "^m", "!c", "d"});
        int32_t to = c.NewIndex;
        const std::vector<int32_t> members = s.ArrangeMembers(c.Target, to);
        s.Arrange(c.Target, members, to, {});
        EXPECT_EQ(Order(s), c.After) << c.Target << " to " << c.NewIndex;
    }
}

TEST(ItemStack, ArrangingTheSelectionMovesItAsOneBlockAndTellsEachMove) {
    TNotes s = MakeNotes({"a", "b", "^m", "c", "d", "e"});
    s.Item(1)->SetSelected(true); // b, with its rider
    s.Item(4)->SetSelected(true); // d
    EXPECT_EQ(s.SelectedWithRiders(), (std::vector<int32_t>{1, 2, 4}));
    int32_t to = static_cast<int32_t>(TRSStackPlace::Top);
    const std::vector<int32_t> members = s.ArrangeMembers(kStackSelectedItems, to);
    EXPECT_EQ(to, 5);
    int32_t told = 0;
    s.Arrange(kStackSelectedItems, members, to, [&](int32_t, int32_t) { ++told; });
    EXPECT_EQ(Order(s), "a c e b ^m d");
    EXPECT_EQ(told, 3);

    TNotes none = MakeNotes({"a", "b"});
    int32_t where = static_cast<int32_t>(TRSStackPlace::Bottom);
    EXPECT_TRUE(none.ArrangeMembers(kStackSelectedItems, where).empty()) << "no selection: nothing moves";
}

TEST(ItemStack, RemovalKeepsTheCurrentItemOrLeavesNoneCurrent) {
    TNotes s = MakeNotes({"a", "b", "c", "d"});
    s.SetCurrentIndex(2);
    EXPECT_EQ(s.Remove(0)->Text(), "a");
    EXPECT_EQ(s.Current()->Text(), "c");
    s.Remove(2); // above the current one
    EXPECT_EQ(s.Current()->Text(), "c");
    s.Remove(1); // the current one
    EXPECT_EQ(s.CurrentIndex(), -1);
    EXPECT_EQ(s.Current(), nullptr);
    EXPECT_EQ(Order(s), "b");
    s.Item(0)->SetSelected(true);
    EXPECT_TRUE(s.AnyTarget(kStackSelectedItems));
    EXPECT_FALSE(s.AnyTarget(kStackSelectedItems, true)) << "a protected bottom is never a target";
}

// The selection order lists each identity once, in the order selected, whatever moves on the
// stack; emptying the stack empties it.
TEST(ItemStack, SelectionOrderListsEachItemOnceInTheOrderSelected) {
    TNotes s = MakeNotes({"a", "b", "c", "d"});
    const auto id = [&s](int32_t i) { return s.Item(i)->StackIdentity(); };
    const uint64_t a = id(0), b = id(1), c = id(2), d = id(3);
    EXPECT_TRUE(s.AddToSelectionOrder(c));
    EXPECT_TRUE(s.AddToSelectionOrder(a));
    EXPECT_FALSE(s.AddToSelectionOrder(c)) << "selected already";
    EXPECT_TRUE(s.AddToSelectionOrder(d));
    s.Move(3, 0);
    EXPECT_EQ(s.SelectionOrder(), (std::vector<uint64_t>{c, a, d}));
    EXPECT_TRUE(s.InSelectionOrder(a));
    EXPECT_FALSE(s.InSelectionOrder(b));
    EXPECT_TRUE(s.RemoveFromSelectionOrder(a));
    EXPECT_FALSE(s.RemoveFromSelectionOrder(a));
    EXPECT_TRUE(s.AddToSelectionOrder(a));
    EXPECT_EQ(s.SelectionOrder(), (std::vector<uint64_t>{c, d, a}));
    s.Clear();
    EXPECT_TRUE(s.SelectionOrder().empty());
}

TEST(ItemStack, WholeStackSnapshotRoundTripsAndADamagedOneChangesNothing) {
    TNotes s = MakeNotes({"a", "b", "^m", "c"});
    s.SetCurrentIndex(3);
    TMemoryStream snap;
    s.WriteStack(snap);

    // The user goes on: removes, arranges, edits.
    s.Remove(1);
    s.Item(0)->SetText("edited");
    s.Move(0, 1);
    s.SetCurrentIndex(0);

    TNoteReader reader;
    snap.SetPosition(0);
    int32_t current = -1;
    TNotes::TList list = TNotes::ReadStack(snap, reader, 1, current);
    s.Replace(list);
    s.SetCurrentIndex(current);
    EXPECT_EQ(Order(s), "a b ^m c");
    EXPECT_EQ(s.CurrentIndex(), 3);
    for (int32_t i = 0; i < s.Count(); ++i)
        EXPECT_EQ(s.Item(i)->StackIdentity(), static_cast<uint64_t>(i + 1));
    EXPECT_TRUE(s.RidesBelowAt(2));

    // Cut short, a count beyond the bytes, a bottom item that may not lie there.
    TMemoryStream bad;
    const int32_t header[2] = {4, 0};
    bad.WriteBuffer(header, 8);
    bad.WriteBuffer(static_cast<const char*>(snap.Memory()) + 8, 20);
    TMemoryStream offBottom;
    TNotes wrong = MakeNotes({"!x", "y"});
    wrong.WriteStack(offBottom);
    for (TMemoryStream* damaged : {&bad, &offBottom}) {
        damaged->SetPosition(0);
        EXPECT_THROW(TNotes::ReadStack(*damaged, reader, 1, current), Exception);
    }
    EXPECT_EQ(Order(s), "a b ^m c");
}

TEST(ItemStack, RecordSnapshotRestoresTheItemsStillThereAndTheContentOfOne) {
    TNotes s = MakeNotes({"a", "b", "c"});
    TMemoryStream snap;
    s.WriteRecords(snap, 1); // b's content only
    for (auto& n : s)
        n->SetText(n->Text() + "2");
    s.Remove(2); // c is gone: its record is skipped
    s.Add(std::make_unique<TNote>(7, "new"));

    TNoteReader reader;
    snap.SetPosition(0);
    s.ReadRecords(snap, reader);
    EXPECT_EQ(Order(s), "a2 b new") << "records without content keep the item's content";

    // A matcher can turn down an item found by identity.
    s.Item(1)->SetText("b3");
    snap.SetPosition(0);
    s.ReadRecords(snap, reader, [](TNote& N, TStream&) { return N.StackIdentity() != 2; });
    EXPECT_EQ(s.Item(1)->Text(), "b3");

    // A record that claims more bytes than the snapshot holds is damage.
    TMemoryStream cut;
    cut.WriteBuffer(snap.Memory(), snap.Size() - 1);
    cut.SetPosition(0);
    EXPECT_THROW(s.ReadRecords(cut, reader), Exception);
}

} // namespace item_stack_test
} // namespace rs
