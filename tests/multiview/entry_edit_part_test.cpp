// The thumbnail view's entry list as a part of its own, over a fake view: inserting and
// removing with the selection kept in step, the sort keys and the place of folders and
// device icons, a caller's comparison, the fewest exchanges for a new order, and moving one
// entry or the selected ones with the selection following.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "quiet_selection_host.h"
#include "rsdefs.h"
#include "rsmentryedit.h"
#include "rsmselection.h"
#include "rsmultibitmap.h"

namespace rs {
namespace {

// One row of the fake container. Members left out of an initializer keep their defaults, so a
// folder written as a name and a source has zero sizes and dates and empty texts.
struct TEntry {
    std::string Name{};
    TRSSourceType Source = TRSSourceType::rsstDefault;
    int64_t Pixels = 0, Size = 0;
    TDateTime Created = 0, Edited = 0;
    std::string Type{}, Top{};
};

// The selection's view of the same entries. It holds a reference, so its count follows each
// insertion and removal at once, and the vector has to outlive it.
class TListSelHost final : public TQuietSelectionHost {
  public:
    explicit TListSelHost(const std::vector<TEntry>& E) : Entries(E) {}
    const std::vector<TEntry>& Entries;
    int32_t EntryCount() override { return static_cast<int32_t>(Entries.size()); }
};

// The entries as a vector; every change to the order and every notice is logged.
class TFakeEntriesHost final : public IRSMEntryEditHost {
  public:
    std::vector<TEntry> Entries;
    // InRearrange is true just while a Rearrange callback runs; Fixed stands for a container whose
    // entries the part may not change.
    bool Fixed = false, InRearrange = false;
    int32_t Swaps = 0;
    std::vector<std::string> Log;

    int32_t EntryCount() override { return static_cast<int32_t>(Entries.size()); }
    std::string EntryName(int32_t idx) override { return At(idx).Name; }
    TRSSourceType EntrySource(int32_t idx) override { return At(idx).Source; }
    // Just the top text is backed by data; any other position reads as empty.
    std::string EntryText(int32_t idx, TRSMTextPos Position) override {
        return Position == TRSMTextPos::rsmtpTop ? At(idx).Top : std::string();
    }
    int64_t EntryPixels(int32_t idx) override { return At(idx).Pixels; }
    int64_t EntryFileSize(int32_t idx) override { return At(idx).Size; }
    TDateTime EntryDate(int32_t idx, bool Edit) override { return Edit ? At(idx).Edited : At(idx).Created; }
    std::string EntryFileType(int32_t idx) override { return At(idx).Type; }
    bool EntriesFixed() override { return Fixed; }
    // Runs the change at once, inside the call. The flag around it lets SwapEntries and MoveEntry
    // fail the test when the order is touched outside this bracket.
    void Rearrange(const std::function<void()>& Change) override {
        Log.push_back("rearrange");
        InRearrange = true;
        Change();
        InRearrange = false;
    }
    void SwapEntries(int32_t A, int32_t B) override {
        EXPECT_TRUE(InRearrange);
        ++Swaps;
        std::swap(Entries.at(static_cast<size_t>(A)), Entries.at(static_cast<size_t>(B)));
    }
    // Destination is the index after the entry has been taken out. Moving 1 to 4 among five
    // entries leaves four, so index 4 is the end. The copy is needed because the erase would
    // invalidate a reference, and the limit uses the count after the erase.
    void MoveEntry(int32_t idx, int32_t Destination) override {
        EXPECT_TRUE(InRearrange);
        const TEntry e = Entries.at(static_cast<size_t>(idx));
        Entries.erase(Entries.begin() + idx);
        Entries.insert(Entries.begin() + std::min<int32_t>(Destination, EntryCount()), e);
    }
    void EntriesReordered() override { Log.push_back("reordered"); }
    // An index past the end appends, yet the log keeps the index asked for: 9 with three entries
    // logs "insert 9" and the entry lands at 3.
    void InsertEntry(int32_t idx) override {
        Log.push_back("insert " + std::to_string(idx));
        Entries.insert(Entries.begin() + std::min<int32_t>(idx, EntryCount()), TEntry{"new"});
    }
    void EntryCreated(int32_t idx) override { Log.push_back("created " + std::to_string(idx)); }
    void EntryAdded(int32_t idx) override { Log.push_back("added " + std::to_string(idx)); }
    // Logs the name and not the index, so the notice has to come before RemoveEntry: afterwards
    // the index would name the follower, or throw for the last entry.
    void EntryLeaving(int32_t idx) override { Log.push_back("leaving " + At(idx).Name); }
    void RemoveEntry(int32_t idx) override { Entries.erase(Entries.begin() + idx); }
    void EntryCountChanged() override { Log.push_back("count"); }
    void EntriesRefresh(bool ShowCurrent) override {
        Log.push_back(ShowCurrent ? "refresh shown" : "refresh");
    }
    void EntriesChanged() override { Log.push_back("changed"); }
    void EntriesSelectionChanged() override { Log.push_back("selection"); }

    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (const TEntry& e : Entries)
            out.push_back(e.Name);
        return out;
    }

  private:
    // The checked at() throws on an index outside the entries, so a wrong index from the part
    // fails the test instead of reading stray memory.
    const TEntry& At(int32_t idx) { return Entries.at(static_cast<size_t>(idx)); }
};

// The declaration order matters: each member is built from the ones above it, the selection host
// from the entries, the selection from that host, and the part from both the view and the
// selection.
struct EntryEdit : ::testing::Test {
    TFakeEntriesHost Host;
    TListSelHost SelHost{Host.Entries};
    TRSMSelection Sel{SelHost};
    TRSMEntryEdit Order{Host, Sel};

    // Replaces the entries behind the part's back: neither the selection nor the log nor the swap
    // count is reset, so tests that reuse them reset them on their own.
    void Plain(std::initializer_list<const char*> Names) {
        Host.Entries.clear();
        for (const char* n : Names)
            Host.Entries.push_back({n});
    }
};

TEST_F(EntryEdit, SortsByEachKeyWithFoldersFirstAndDeviceIconsLast) {
    using enum TRSRastrumMViewSortBy;
    using TRSSourceType::rsstDeviceIcon;
    using TRSSourceType::rsstFolderIcon;
    // The values are picked to tie. a.jpg and b.png share the size 30, a.jpg and c.JPG share 100
    // pixels, the type and, but for case, the extension. Zdir stands before adir, so a kept order
    // can be told from one sorted by name.
    const std::vector<TEntry> entries = {
        {"/p/b.png", TRSSourceType::rsstDefault, 400, 30, 5, 1, "PNG image", "delta"},
        {"/p/Zdir", rsstFolderIcon},
        {"/p/a.jpg", TRSSourceType::rsstDefault, 100, 30, 3, 9, "JPEG image", "alpha"},
        {"/p/cam", rsstDeviceIcon},
        {"/p/c.JPG", TRSSourceType::rsstDefault, 100, 10, 4, 2, "JPEG image", "charlie"},
        {"/p/adir", rsstFolderIcon},
    };
    struct Case {
        TRSRastrumMViewSortBy By;
        TRSMSortOptions Options;
        std::vector<std::string> Names;
    };
    const TRSMSortOptions down{TRSMSortOption::rssDescending};
    const Case cases[] = {
        {rssbFilename, {}, {"/p/adir", "/p/Zdir", "/p/a.jpg", "/p/b.png", "/p/c.JPG", "/p/cam"}},
        // Descending turns the whole order round, folders and device icons too.
        {rssbFilename, down, {"/p/cam", "/p/c.JPG", "/p/b.png", "/p/a.jpg", "/p/Zdir", "/p/adir"}},
        // Equal sizes fall back on the file name.
        {rssbFileSize, {}, {"/p/adir", "/p/Zdir", "/p/c.JPG", "/p/a.jpg", "/p/b.png", "/p/cam"}},
        {rssbImageSize, {}, {"/p/adir", "/p/Zdir", "/p/a.jpg", "/p/c.JPG", "/p/b.png", "/p/cam"}},
        {rssbFileType, {}, {"/p/adir", "/p/Zdir", "/p/a.jpg", "/p/c.JPG", "/p/b.png", "/p/cam"}},
        {rssbFileExtension, {}, {"/p/adir", "/p/Zdir", "/p/a.jpg", "/p/c.JPG", "/p/b.png", "/p/cam"}},
        // Dates compare folders too: equal ones fall back on the file name, byte by byte.
        {rssbCreateDate, {}, {"/p/Zdir", "/p/adir", "/p/a.jpg", "/p/c.JPG", "/p/b.png", "/p/cam"}},
        {rssbEditDate, {}, {"/p/Zdir", "/p/adir", "/p/b.png", "/p/c.JPG", "/p/a.jpg", "/p/cam"}},
        // Folders have no texts: among themselves they keep their order (a stable sort).
        {rssbTopText, {}, {"/p/Zdir", "/p/adir", "/p/a.jpg", "/p/c.JPG", "/p/b.png", "/p/cam"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.By));
        // Each case starts from the same unsorted list; otherwise the stable sort by top text
        // would keep the folder order left by the case before.
        Host.Entries = entries;
        Order.Sort(c.By, c.Options);
        EXPECT_EQ(Host.Names(), c.Names);
        TRSRastrumMViewSortBy by{};
        // cs starts as the opposite of what is expected, and so does asc for the ascending cases,
        // so the checks fail if ProbeLastSort leaves them unwritten.
        bool asc = false, cs = true;
        Order.ProbeLastSort(by, asc, cs);
        EXPECT_EQ(by, c.By);
        EXPECT_EQ(asc, !c.Options.Contains(TRSMSortOption::rssDescending));
        EXPECT_FALSE(cs);
    }
}

TEST_F(EntryEdit, AComparisonSortIsStableAndLeavesTheCurrentIndex) {
    Plain({"d1", "a1", "d2", "a2", "b1"});
    Sel.Step(2, false);
    // The callback gets two entry indexes and answers with a negative, zero or positive number.
    // Only the first letter counts, so d1 and d2 compare as equal and have to keep their order.
    Order.Sort([this](int32_t A, int32_t B) {
        return Host.Entries[static_cast<size_t>(A)].Name[0] - Host.Entries[static_cast<size_t>(B)].Name[0];
    });
    EXPECT_EQ(Host.Names(), (std::vector<std::string>{"a1", "a2", "b1", "d1", "d2"}));
    // The index stays, not the entry: 2 was d2 before the sort and is b1 after it.
    EXPECT_EQ(Sel.Current(), 2);
    EXPECT_EQ(Order.SortedBy(), TRSRastrumMViewSortBy::rssbCustom);
    // One reordering under the lock, then the container's notice, then the refresh.
    EXPECT_EQ(Host.Log, (std::vector<std::string>{"rearrange", "reordered", "refresh", "changed"}));
    // No comparison, or no entries: only the key is recorded.
    Host.Log.clear();
    Order.Sort(TRSRastrumMViewSortCompare{});
    Plain({});
    Order.Sort([](int32_t, int32_t) { return 0; });
    EXPECT_TRUE(Host.Log.empty());
}

TEST_F(EntryEdit, ANewOrderTakesTheFewestExchanges) {
    // Each order as original indexes; the exchanges a permutation needs are its length less
    // its cycles.
    const std::vector<std::vector<int32_t>> orders = {
        {0, 1, 2, 3, 4, 5}, {1, 0, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}, {1, 2, 3, 4, 5, 0}, {2, 0, 1, 5, 3, 4}};
    for (const auto& order : orders) {
        Plain({"e0", "e1", "e2", "e3", "e4", "e5"});
        Host.Swaps = 0;
        // The order lists, for each new place, the old index that goes there: {1, 2, 3, 4, 5, 0}
        // puts e1 first and e0 last.
        Order.ApplyOrder(order);
        std::vector<std::string> want;
        for (int32_t i : order)
            want.push_back("e" + std::to_string(i));
        EXPECT_EQ(Host.Names(), want);
        // Counts the cycles by following i to order[i] until a visited place comes up. {2, 0, 1,
        // 5, 3, 4} has the cycles 0-2-1 and 3-5-4, so 6 - 2 = 4 exchanges; the unchanged order has
        // six cycles and needs none.
        std::vector<bool> seen(order.size());
        int32_t cycles = 0;
        for (size_t i = 0; i < order.size(); ++i)
            if (!seen[i]) {
                ++cycles;
                for (size_t j = i; !seen[j]; j = static_cast<size_t>(order[j]))
                    seen[j] = true;
            }
        EXPECT_EQ(Host.Swaps, static_cast<int32_t>(order.size()) - cycles);
    }
}

TEST_F(EntryEdit, MovingOneEntryTakesTheSelectionAlong) {
    Plain({"e0", "e1", "e2", "e3", "e4"});
    Sel.EnableMultiSelect = true;
    // While this is on, each Step adds its entry to the listed ones, so both 1 and 3 end up
    // selected.
    Sel.MultiSelecting = true;
    Sel.Step(1, false);
    Sel.Step(3, false);
    Sel.MultiSelecting = false;
    // e1 leaves place 1 and lands at 4, which pulls e3 from 3 down to 2. The listed indexes 1 and
    // 3 therefore have to become 4 and 2.
    Order.Move(1, 4);
    EXPECT_EQ(Host.Names(), (std::vector<std::string>{"e0", "e2", "e3", "e4", "e1"}));
    // Sorted before comparing, because the test makes no demand on the order in which the list
    // reports its entries.
    std::vector<int32_t> list = Sel.Listed();
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, (std::vector<int32_t>{2, 4})); // e3 and e1
    // Without multi-select the current index stays.
    Sel.EnableMultiSelect = false;
    Sel.Forget();
    Sel.Step(0, false);
    Order.Move(0, 2);
    EXPECT_EQ(Host.Names(), (std::vector<std::string>{"e2", "e3", "e0", "e4", "e1"}));
    // Index 0 was e0 and is now e2: unlike the listed entries above, the current index does not
    // follow the moved entry.
    EXPECT_EQ(Sel.Current(), 0);
    // Out of range or onto itself: nothing.
    Host.Log.clear();
    // In turn: a source before the first entry, a source just past the last of five, a move onto
    // itself, and a negative destination.
    for (const auto& [from, to] : {std::pair{-1, 2}, {5, 0}, {2, 2}, {1, -1}})
        Order.Move(from, to);
    EXPECT_TRUE(Host.Log.empty());
    // A fixed container refuses.
    Host.Fixed = true;
    // Move reports a fixed container by throwing, whereas MoveSelectedTo returns without a word.
    EXPECT_THROW(Order.Move(0, 1), ERSException);
}

TEST_F(EntryEdit, MovingTheSelectedEntries) {
    struct Case {
        const char* Name;
        std::vector<int32_t> Steps; // selected in this order (multi-selecting)
        int32_t Current = -1;       // or only this one current, nothing listed
        // An index in the order before the move. With 3, the selected entries go in front of e3;
        // as e1 leaves a place ahead of it, they land at 2 and 3. The entry count itself, here 6,
        // means the end.
        int32_t Before;
        // False keeps the order of selecting, so e4 comes before e1; true puts them as they stand
        // in the view, e1 before e4.
        bool DisplayOrder;
        std::vector<std::string> Names;
        std::vector<int32_t> Listed;
    };
    const Case cases[] = {
        {"in list order", {4, 1}, -1, 3, false, {"e0", "e2", "e4", "e1", "e3", "e5"}, {2, 3}},
        {"in display order", {4, 1}, -1, 3, true, {"e0", "e2", "e1", "e4", "e3", "e5"}, {2, 3}},
        {"to the end", {0, 2}, -1, 6, false, {"e1", "e3", "e4", "e5", "e0", "e2"}, {4, 5}},
        {"the current one alone", {}, 5, 0, false, {"e5", "e0", "e1", "e2", "e3", "e4"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Plain({"e0", "e1", "e2", "e3", "e4", "e5"});
        Sel.Forget();
        Sel.EnableMultiSelect = true;
        if (c.Current >= 0) {
            Sel.Step(c.Current, false);
            // Placing with an empty list leaves the entry current but nothing listed, so the move
            // has to fall back on the current one.
            Sel.Place(c.Current, {});
        }
        Sel.MultiSelecting = true;
        for (int32_t i : c.Steps)
            Sel.Step(i, false);
        Sel.MultiSelecting = false;
        Order.MoveSelectedTo(c.Before, c.DisplayOrder);
        EXPECT_EQ(Host.Names(), c.Names);
        std::vector<int32_t> list = Sel.Listed();
        std::sort(list.begin(), list.end());
        EXPECT_EQ(list, c.Listed);
        if (c.Current >= 0) {
            // Holds because the entry comes from behind its destination: taking out 5 does not
            // shift place 0.
            EXPECT_EQ(Sel.Current(), c.Before);
        }
    }
    // Past the end, or a fixed container: nothing moves.
    Plain({"e0", "e1", "e2"});
    Sel.Forget();
    Sel.Step(1, false);
    Host.Log.clear();
    // With three entries, 3 would still mean the end; 4 is the first index refused.
    Order.MoveSelectedTo(4, false);
    Host.Fixed = true;
    Order.MoveSelectedTo(0, false);
    EXPECT_TRUE(Host.Log.empty());
    EXPECT_EQ(Host.Names(), (std::vector<std::string>{"e0", "e1", "e2"}));
}

TEST_F(EntryEdit, AnInsertedEntryIsSelectedByTheMode) {
    using enum TRSMSelectMode;
    struct Case {
        const char* Name;
        TRSMSelectMode Mode;
        int32_t Current, At; // current before (-1: none), where to insert
        // The anchor expected after the insertion, next to the expected current index.
        int32_t NewCurrent, Anchor;
        const char* Refresh;
    };
    const Case cases[] = {
        {"always", imsAlways, 0, 1, 1, 0, "refresh shown"},
        {"auto keeps a current image", imsAuto, 2, 1, 2, 2, "refresh shown"},
        {"auto takes it when none is current", imsAuto, -1, 1, 1, 0, "refresh shown"},
        {"never", imsNever, 0, 1, 0, 0, "refresh"},
        // Appended: the new last entry; only an index past the new end moves the anchor there
        // (where a Shift range starts).
        {"appended", imsAlways, 0, 3, 3, 0, "refresh shown"},
        {"far past the end", imsAlways, 0, 9, 3, 3, "refresh shown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Plain({"e0", "e1", "e2"});
        Sel.Forget();
        // Gives each case the same starting anchor, so the one expected does not depend on the
        // case before.
        Sel.Anchor = 0;
        if (c.Current >= 0)
            Sel.SetCurrent(c.Current, false);
        Host.Log.clear();
        Order.Insert(c.At, c.Mode);
        EXPECT_EQ(Host.EntryCount(), 4);
        // The last case asks for 9, but the new entry is the fourth and so sits at 3.
        EXPECT_EQ(Host.Entries[static_cast<size_t>(std::min(c.At, 3))].Name, "new");
        EXPECT_EQ(Sel.Current(), c.NewCurrent);
        EXPECT_EQ(Sel.Anchor, c.Anchor);
        const std::string at = std::to_string(c.At);
        // The notices carry the index asked for, even 9. The count is announced before the refresh
        // and the selection last, also in the mode that leaves the selection alone.
        EXPECT_EQ(Host.Log, (std::vector<std::string>{"insert " + at, "created " + at, "count", c.Refresh,
                                                      "selection"}));
    }
}

TEST_F(EntryEdit, AFilledInsertionFillsTheEntryItMadeOrLeavesAFixedContainerToItself) {
    Plain({"e0", "e1"});
    std::vector<int32_t> filled;
    int32_t direct = 0;
    const auto fill = [&](int32_t At) { filled.push_back(At); };
    // Takes two callbacks: the first is for a fixed container, which inserts by itself, the second
    // fills an entry the part has made. Just one of them runs.
    Order.InsertFilled(
        1, TRSMSelectMode::imsAlways, [&] { ++direct; }, fill);
    // Past the end: filled where the container put it.
    Order.InsertFilled(
        7, TRSMSelectMode::imsAlways, [&] { ++direct; }, fill);
    // The second call asked for 7 with three entries there, so the callback gets 3, the place
    // where the entry really is.
    EXPECT_EQ(filled, (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(direct, 0);
    EXPECT_EQ(Host.Log.back(), "added 3");
    // Append hands the callback the index just past the last entry, here 4, and returns it. The
    // missing first callback does no harm, as the container is not fixed.
    EXPECT_EQ(
        Order.Append([&](int32_t idx) { Order.InsertFilled(idx, TRSMSelectMode::imsNever, nullptr, fill); }),
        4);
    EXPECT_EQ(filled.back(), 4);
    Host.Fixed = true;
    Host.Log.clear();
    Order.InsertFilled(
        0, TRSMSelectMode::imsAlways, [&] { ++direct; }, fill);
    // With a fixed container and no callback for it, the call does nothing; the filling one is not
    // used as a substitute.
    Order.InsertFilled(0, TRSMSelectMode::imsAlways, nullptr, fill);
    EXPECT_EQ(direct, 1);
    EXPECT_EQ(filled.size(), 3u);
    EXPECT_TRUE(Host.Log.empty());
}

TEST_F(EntryEdit, ARemovalKeepsTheCurrentIndexInStep) {
    struct Case {
        const char* Name;
        int32_t Current, Removed, NewCurrent;
    };
    const Case cases[] = {
        {"before the current one", 3, 1, 2},
        {"after it", 1, 3, 1},
        {"the current one: its follower", 2, 2, 2},
        {"the current last one: the new last", 4, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Plain({"e0", "e1", "e2", "e3", "e4"});
        Sel.Forget();
        Sel.SetCurrent(c.Current, false);
        Host.Log.clear();
        EXPECT_TRUE(Order.Remove(c.Removed, false));
        EXPECT_EQ(Sel.Current(), c.NewCurrent);
        // Remove gives no refresh, change or selection notice of its own. Delete and
        // DeleteSelected add the refresh and the change.
        EXPECT_EQ(Host.Log, (std::vector<std::string>{"leaving e" + std::to_string(c.Removed), "count"}));
    }
    // In bulk the listed images keep their entries.
    Plain({"e0", "e1", "e2", "e3", "e4"});
    Sel.Forget();
    Sel.EnableMultiSelect = true;
    Sel.MultiSelecting = true;
    Sel.Step(1, false);
    Sel.Step(4, false);
    Sel.MultiSelecting = false;
    // The second argument marks a removal in bulk. Taking out 2 leaves the listed 1 alone and
    // turns the listed 4 into 3.
    EXPECT_TRUE(Order.Remove(2, true));
    std::vector<int32_t> list = Sel.Listed();
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, (std::vector<int32_t>{1, 3}));
    // Outside the entries, or a fixed container: nothing.
    EXPECT_FALSE(Order.Remove(-1, false));
    // Four entries are left by now, so 4 is just past the last one.
    EXPECT_FALSE(Order.Remove(4, false));
    Host.Fixed = true;
    EXPECT_FALSE(Order.Remove(0, false));
    EXPECT_EQ(Host.EntryCount(), 4);
}

TEST_F(EntryEdit, DeletingTheSelectedOrEveryEntry) {
    struct Case {
        const char* Name;
        bool Multi;
        std::vector<int32_t> Selected; // the last one current
        // With -1 the selection is deleted. An index here takes its place: in the last case e4
        // goes, while the selected e1 and e3 stay.
        int32_t Shown;
        std::vector<std::string> Left;
    };
    const Case cases[] = {
        {"the listed ones", true, {3, 1}, -1, {"e0", "e2", "e4"}},
        {"the current one", false, {3}, -1, {"e0", "e1", "e2", "e4"}},
        {"the one shown", true, {3, 1}, 4, {"e0", "e1", "e2", "e3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Plain({"e0", "e1", "e2", "e3", "e4"});
        Sel.Forget();
        Sel.EnableMultiSelect = c.Multi;
        Sel.MultiSelecting = c.Multi;
        for (int32_t i : c.Selected)
            Sel.Step(i, false);
        Sel.MultiSelecting = false;
        Host.Log.clear();
        Order.DeleteSelected(c.Shown);
        EXPECT_EQ(Host.Names(), c.Left);
        // Stops the test before the lookup of the last but one notice, which would otherwise reach
        // outside a shorter log.
        ASSERT_GE(Host.Log.size(), 2u);
        // Just the last two notices are compared, because those before them depend on how many
        // entries went.
        EXPECT_EQ(Host.Log[Host.Log.size() - 2], "refresh shown");
        EXPECT_EQ(Host.Log.back(), "changed");
    }
    Sel.EnableMultiSelect = false;
    Sel.SetCurrent(2, false);
    // Set away from 0, so that the check below shows that DeleteAll resets the anchor.
    Sel.Anchor = 2;
    Order.DeleteAll();
    EXPECT_EQ(Host.EntryCount(), 0);
    EXPECT_EQ(Sel.Current(), -1);
    EXPECT_EQ(Sel.Anchor, 0);
    EXPECT_EQ(Host.Log.back(), "changed");
}

TEST_F(EntryEdit, AFixedContainerDeletesByItself) {
    Plain({"e0", "e1"});
    Host.Fixed = true;
    int32_t direct = 0;
    // With two entries, only 0 is a valid index, so the container's own deletion runs once and -1
    // and 2 are ignored.
    for (const int32_t idx : {-1, 0, 2})
        Order.Delete(idx, [&] { ++direct; });
    Order.DeleteSelected(0);
    Order.DeleteAll();
    EXPECT_EQ(direct, 1);
    EXPECT_EQ(Host.EntryCount(), 2);
    EXPECT_EQ(Host.Log, (std::vector<std::string>{"changed", "changed", "changed"}));
    Host.Fixed = false;
    Sel.SetCurrent(1, false);
    Host.Log.clear();
    // Now that the container is not fixed, the part removes the entry itself: the entry's leaving
    // and the new count come first, then the refresh and the change.
    Order.Delete(1, [&] { ++direct; });
    EXPECT_EQ(Host.Names(), (std::vector<std::string>{"e0"}));
    EXPECT_EQ(Host.Log, (std::vector<std::string>{"leaving e1", "count", "refresh shown", "changed"}));
}

} // namespace
} // namespace rs
