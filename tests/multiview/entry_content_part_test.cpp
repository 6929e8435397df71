// What the thumbnail view's entries hold, as a part of its own over a fake view: the order in
// which clearing and replacing the container reach the view, the refusals on a virtual
// container, storing pixels with the held image and the notices, the stored thumbnail's size,
// copying another view's selection, a drawing change and an entry's ID.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "quiet_selection_host.h"
#include "rsdefs.h"
#include "rsmcelllook.h"
#include "rsmentrycontent.h"
#include "rsmlayoutsettings.h"
#include "rsmselection.h"
#include "rsmultibitmap.h"
#include "rsxbitmaps.h"

namespace rs {
namespace {

// Runs TRSMEntryContent against a fake view that keeps real containers but only logs most other
// requests, so the tests can compare the exact sequence of calls with a list of strings. The
// fixture wires the part to the fake host, a real selection, layout settings and a cell look.
// Containers can be swapped during a test, and the host's Shown pointer is the one place that says
// which is current; this class refers to that pointer itself, so its entry count follows a swap.
// Tests that prepare state through the part or the selection clear the log before the call they
// check.
class TContentSelHost final : public TQuietSelectionHost {
  public:
    explicit TContentSelHost(TRSMultiBitmap*& M) : Shown(M) {}
    TRSMultiBitmap*& Shown;
    int32_t EntryCount() override { return Shown->Count(); }
};

class TNoStyleHost final : public IRSMCellLookHost {
  public:
    // Hands the colour back unchanged, so no style can alter what the tests see.
    TColor CellStyleColor(uint8_t, TColor Color, bool) const override { return Color; }
};

// The container as the fake view's own; every call that reaches the view is logged.
class TFakeContentHost final : public IRSMEntryContentHost {
  public:
    TRSMultiBitmap Own{false};
    // Points into this same object by default, so a copied host would still show the first one's
    // container.
    TRSMultiBitmap* Shown = &Own;
    // Kept apart from the container's own count: it stays 0 until a test or SetShownCount sets it,
    // even when the fixture has added entries.
    int32_t Count = 0;
    void* Held = nullptr;
    TPoint Area{40, 40};
    std::vector<std::string> Log;
    // Set by RenewDisplayCache: every entry's display-copy handle was forgotten before.
    bool HandlesForgotten = false;
    // Runs after the "add" line is logged; a test throws from it to make the selection fail
    // halfway.
    std::function<void(int32_t)> OnAdd;

    TRSMultiBitmap& Container() override { return *Shown; }
    // Null means back to Own, and the two cases are logged differently so that a test can tell
    // them apart.
    void AdoptContainer(TRSMultiBitmap* Value) override {
        Log.push_back(Value ? "adopt" : "adopt own");
        Shown = Value ? Value : &Own;
    }
    int32_t ShownCount() override { return Count; }
    void SetShownCount(int32_t Value) override {
        Count = Value;
        Log.push_back("shown " + std::to_string(Value));
    }
    void ForgetCheckedCount() override { Log.push_back("checked"); }
    void DropMIO() override { Log.push_back("mio"); }
    void FreeOnDemandIOs() override { Log.push_back("ios"); }
    void AbortLoads() override { Log.push_back("abort"); }
    void ShiftLoads(int32_t From, int32_t Delta) override {
        Log.push_back("shift " + std::to_string(From) + " " + std::to_string(Delta));
    }
    void DropDisplayCopy(int32_t idx) override { Log.push_back("drop " + std::to_string(idx)); }
    void DropDisplayCopies() override { Log.push_back("drop all"); }
    void RenewDisplayCache(bool, int32_t) override {
        // One handle still set turns this false for good. With an empty container it stays true,
        // so a clear that removes the entries first passes trivially; the case that keeps them is
        // the one that tests the handles.
        HandlesForgotten = true;
        for (int32_t i = 0; i < Shown->Count(); ++i)
            HandlesForgotten = HandlesForgotten && Shown->GetImageInfo(i)->cacheImage == nullptr;
        Log.push_back("renew");
    }
    void* HeldImage() override { return Held; }
    // Looks at entry 1, so a test that holds an image needs at least two entries.
    void ReleaseHeldImage() override {
        // Given back while its entry still has the old pixels (the tests' entries are 4 wide).
        Log.push_back(Shown->GetImageWidth(1) == 4 ? "release" : "release after storing");
        Held = nullptr;
    }
    TPoint StoredThumbnailArea() override { return Area; }
    TPoint ImageArea() override { return Area; }
    // Really deletes the entry, so the logged indexes show the order: going from the last entry
    // down keeps the remaining indexes valid.
    void RemoveEntry(int32_t idx) override {
        Log.push_back("remove " + std::to_string(idx));
        Shown->DeleteImage(idx);
    }
    int32_t AppendBlank() override { return Shown->AppendImage(); }
    int32_t AppendEntry(TRSBitmap* Bitmap) override { return Shown->AppendImage(Bitmap); }
    void SetEntryText(int32_t, TRSMTextPos, const std::string&) override {}
    void Deselect() override { Log.push_back("deselect"); }
    void DeselectQuiet() override { Log.push_back("deselect quiet"); }
    void AddToSelection(int32_t idx) override {
        Log.push_back("add " + std::to_string(idx));
        if (OnAdd)
            OnAdd(idx);
    }
    void BeginSelect() override {}
    void SelectEntry(int32_t) override {}
    void EndSelect() override {}
    void MakeCurrent(int32_t) override {}
    void HoldUpdates(bool Hold) override { Log.push_back(Hold ? "hold" : "unhold"); }
    void HoldPaint(bool Hold) override { Log.push_back(Hold ? "lock paint" : "unlock paint"); }
    void Refresh(bool RebuildCache) override { Log.push_back(RebuildCache ? "refresh cache" : "refresh"); }
    void Repaint() override { Log.push_back("repaint"); }
    void Changed() override { Log.push_back("changed"); }
    void ChangedEvent() override { Log.push_back("changed event"); }
    void SelectionChanged() override { Log.push_back("selection changed"); }
    void CurrentBitmapChanged() override { Log.push_back("bitmap changed"); }
    void ImageLoaded(int32_t idx) override { Log.push_back("loaded " + std::to_string(idx)); }
};

// The part over the fake view, with Entries blank 4 x 4 entries.
struct TContentFixture {
    // Adds straight to the container and not through the part, so the log is still empty when the
    // test body starts.
    explicit TContentFixture(int32_t Entries = 0) {
        for (int32_t i = 0; i < Entries; ++i)
            Host.Own.AppendImage(4, 4, TRSPixelFormat::rs24RGB);
    }
    // The order of these members matters: SelHost binds to Host.Shown, Sel and Look are built on
    // their hosts, and Part takes nearly all of them. Part comes last so that it is built after
    // and destroyed before what it uses.
    TFakeContentHost Host;
    TContentSelHost SelHost{Host.Shown};
    TRSMSelection Sel{SelHost};
    TRSMLayoutSettings Layout;
    TNoStyleHost StyleHost;
    TRSMCellLook Look{StyleHost};
    std::recursive_mutex CS;
    TRSMEntryContent Part{Host, Layout, Look, Sel, CS};
};

// Some handle standing for a display copy (never dereferenced).
void* DisplayCopy() {
    // The address of a static is non-null and the same at each call, which is all that a handle
    // needs here.
    static int token = 0;
    return &token;
}

TEST(EntryContentPart, ClearingReachesTheViewInOrder) {
    struct TCase {
        bool ClearContainer, RebuildCaches;
        std::vector<std::string> Log;
        int32_t EntriesLeft;
    };
    // The entries go from 2 down to 0, and the shown count becomes 0 before the cache is renewed
    // and the view refreshed. Without ClearContainer the entries, the on-demand readers and the
    // shown count are left alone; without RebuildCaches there is no "renew" and the refresh is the
    // plain one.
    const TCase cases[] = {
        {true,
         true,
         {"deselect", "abort", "remove 2", "remove 1", "remove 0", "ios", "shown 0", "renew", "refresh cache",
          "changed"},
         0},
        {true,
         false,
         {"deselect", "abort", "remove 2", "remove 1", "remove 0", "ios", "shown 0", "refresh", "changed"},
         0},
        {false, true, {"deselect", "abort", "renew", "refresh cache", "changed"}, 3},
        {false, false, {"deselect", "abort", "refresh", "changed"}, 3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.ClearContainer) + std::to_string(c.RebuildCaches));
        TContentFixture f(3);
        for (int32_t i = 0; i < 3; ++i)
            f.Host.Own.GetImageInfo(i)->cacheImage = DisplayCopy();
        // A value other than 0, so that the reset which goes with clearing the container can be
        // seen.
        f.Sel.Anchor = 2;
        f.Part.Clear(c.ClearContainer, c.RebuildCaches);
        EXPECT_EQ(f.Host.Log, c.Log);
        EXPECT_EQ(f.Host.Own.Count(), c.EntriesLeft);
        EXPECT_EQ(f.Sel.Anchor, c.ClearContainer ? 0 : 2);
        if (c.RebuildCaches) {
            EXPECT_TRUE(f.Host.HandlesForgotten);
        }
        // Takes the made-up handles out of the entries that are left before the container is
        // destroyed.
        for (int32_t i = 0; i < f.Host.Own.Count(); ++i)
            f.Host.Own.GetImageInfo(i)->cacheImage = nullptr;
    }
}

TEST(EntryContentPart, AnOutsideContainerReplacesTheShownOneOnce) {
    TContentFixture f(2);
    f.Host.Own.GetImageInfo(0)->cacheImage = DisplayCopy();
    // Declared after the fixture and so destroyed before it; the return to the own container at
    // the end keeps the fixture from pointing at a dead one.
    TRSMultiBitmap outside(false);
    for (int32_t i = 0; i < 3; ++i)
        outside.AppendImage(2, 2, TRSPixelFormat::rs24RGB);
    f.Part.SetExternal(&outside);
    // The old entries forget the old cache's handles before the new container comes; the
    // shown count is the new container's; then a clear that keeps the entries.
    EXPECT_EQ(f.Host.Own.GetImageInfo(0)->cacheImage, nullptr);
    // The first six lines are the swap, the last five are what Clear logs when it keeps the
    // entries and rebuilds the caches. Nothing is removed from either container.
    EXPECT_EQ(f.Host.Log,
              (std::vector<std::string>{"deselect quiet", "abort", "adopt", "shown 3", "checked", "mio",
                                        "deselect", "abort", "renew", "refresh cache", "changed"}));
    EXPECT_EQ(&f.Host.Container(), &outside);
    EXPECT_EQ(outside.Count(), 3);
    // The one shown again: nothing at all.
    f.Host.Log.clear();
    f.Part.SetExternal(&outside);
    EXPECT_TRUE(f.Host.Log.empty());
    // Back to an own container.
    f.Part.SetExternal(nullptr);
    // The log was emptied and the repeated call added nothing, so index 2 is the third step of
    // this swap, after "deselect quiet" and "abort".
    EXPECT_EQ(f.Host.Log.at(2), "adopt own");
    EXPECT_EQ(&f.Host.Container(), &f.Host.Own);
}

TEST(EntryContentPart, AVirtualContainerRefusesWholesaleChangesUntouched) {
    const std::vector<std::function<void(TRSMEntryContent&)>> changes = {
        [](TRSMEntryContent& P) { P.Assign(nullptr, false); },
        [](TRSMEntryContent& P) {
            P.InsertTransitionFrames(0, 2, TRSTransitionType{}, TRect{}, TRect{}, true, 8, 8, false, clBlack,
                                     TResampleFilter::rfNone, 255, TRSTransitionTiming::rsttLinear);
        },
    };
    // A new fixture for each change, so that one refusal cannot hide what another left in the log.
    for (size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        TContentFixture f;
        f.Host.Own.SetIsVirtual(true);
        EXPECT_THROW(changes[i](f.Part), ERSException);
        EXPECT_TRUE(f.Host.Log.empty());
    }
}

TEST(EntryContentPart, TransitionFramesShiftTheLoadsAndCountThemShown) {
    TContentFixture f(2);
    // The fake's count starts at 0 although the container has two entries; the expected "shown"
    // line adds the new frames to this 2.
    f.Host.Count = 2;
    f.Part.InsertTransitionFrames(1, 3, TRSTransitionType{}, TRect{}, TRect{}, true, 4, 4, false, clBlack,
                                  TResampleFilter::rfNone, 255, TRSTransitionTiming::rsttLinear);
    // Measured from the container instead of taken from the 3 asked for. If 3 are added, the log
    // has "shift 1 3" and "shown 5": loads from the insertion point on move up by the number of
    // new entries.
    const int32_t added = f.Host.Own.Count() - 2;
    ASSERT_GT(added, 0);
    EXPECT_EQ(f.Host.Log, (std::vector<std::string>{"lock paint", "shift 1 " + std::to_string(added),
                                                    "shown " + std::to_string(2 + added), "checked",
                                                    "unlock paint", "refresh cache", "changed"}));
}

TEST(EntryContentPart, StoringPixelsReleasesTheHeldImageAndTellsAsAsked) {
    struct TCase {
        const char* Name;
        bool Current, Held, ParamsOnly, Loaded;
        std::vector<std::string> Log;
    };
    // "bitmap changed" goes with the current entry and "loaded 1" with the Loaded flag. The held
    // image is released after the display copy is dropped but before the new pixels are stored,
    // which the fake checks by the old width of 4.
    const TCase cases[] = {
        {"plain", false, false, false, false, {"drop 1"}},
        {"current, loaded event", true, false, false, true, {"drop 1", "bitmap changed", "loaded 1"}},
        {"held", false, true, false, false, {"drop 1", "release"}},
        // Nothing to store without parameters: the pixels and the handle stay.
        {"params only", true, true, true, false, {"bitmap changed"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TContentFixture f(2);
        if (c.Current)
            f.Sel.SetCurrentQuiet(1);
        // The held image is entry 1's own bitmap, the one whose pixels the call is about to
        // replace.
        if (c.Held)
            f.Host.Held = f.Host.Own.GetImageInfo(1)->image;
        // Drops whatever making the entry current may have logged, so that the list holds the
        // tested call alone.
        f.Host.Log.clear();
        // 6 wide against the entries' 4, so the width tells whether the pixels were stored.
        TRSBitmap src(6, 3, TRSPixelFormat::rs24RGB);
        f.Part.SetRSBitmapEx(1, &src, nullptr, c.ParamsOnly, c.Loaded);
        EXPECT_EQ(f.Host.Log, c.Log);
        EXPECT_EQ(f.Host.Own.GetImageWidth(1), c.ParamsOnly ? 4 : 6);
        EXPECT_EQ(f.Host.Own.GetImageInfo(1)->ImageOriginalWidth, c.ParamsOnly ? 4 : 6);
    }
}

TEST(EntryContentPart, StoredThumbnailOnlyWhereItIsSmallerOrStretched) {
    struct TCase {
        TRSStoreType Store;
        bool Stretch;
        int32_t W, H;
        int32_t ThumbW, ThumbH; // 0: stored as it is
    };
    // The area is 40 x 40 and the smaller ratio wins: 100 x 50 gives 0.4 and so 40 x 20, and 10 x
    // 200 gives 0.2 and so 2 x 40. With stretching, 20 x 10 doubles to 40 x 20. A source of
    // exactly 40 x 40 gains nothing and is stored as it is.
    const TCase cases[] = {
        {TRSStoreType::rstNormal, false, 100, 50, 0, 0}, {TRSStoreType::rstThumb, false, 100, 50, 40, 20},
        {TRSStoreType::rstThumb, false, 20, 10, 0, 0},   {TRSStoreType::rstThumb, true, 20, 10, 40, 20},
        {TRSStoreType::rstThumb, false, 40, 40, 0, 0},   {TRSStoreType::rstThumb, false, 10, 200, 2, 40},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
        TContentFixture f;
        f.Layout.StoreType = c.Store;
        // Set both ways, so the case does not depend on the option's default.
        if (c.Stretch)
            f.Layout.ThumbnailOptionsEx.Include(TRSMThumbnailOptionEx::rstxStretchSmallImages);
        else
            f.Layout.ThumbnailOptionsEx.Exclude(TRSMThumbnailOptionEx::rstxStretchSmallImages);
        TRSBitmap src(c.W, c.H, TRSPixelFormat::rs24RGB);
        auto thumb = f.Part.StoredThumbnail(&src);
        if (c.ThumbW == 0) {
            EXPECT_EQ(thumb, nullptr);
            continue;
        }
        ASSERT_NE(thumb, nullptr);
        EXPECT_EQ(thumb->Width(), c.ThumbW);
        EXPECT_EQ(thumb->Height(), c.ThumbH);
    }
}

TEST(EntryContentPart, StoredThumbnailLeavesTheCallersTransparentPixels) {
    TContentFixture f;
    f.Layout.StoreType = TRSStoreType::rstThumb;
    // Larger than the 40 x 40 area, so that a thumbnail is really made.
    TRSBitmap src(80, 80, TRSPixelFormat::rs24RGB);
    src.Fill(0.0);
    // Alpha 0 everywhere makes the whole source transparent, over pixels that are black.
    src.AlphaChannel()->Fill(0.0);
    auto thumb = f.Part.StoredThumbnail(&src);
    ASSERT_NE(thumb, nullptr);
    // The thumbnail greys what is transparent; the source keeps its black.
    const auto* row = static_cast<const TRGB*>(src.GetScanLine(0));
    EXPECT_EQ(row[0].r, 0);
    EXPECT_EQ(static_cast<const TRGB*>(thumb->GetScanLine(0))[0].r, 128);
}

TEST(EntryContentPart, CopySelectionReadsTheSourceAfterDeselecting) {
    // A count that differs, or no multi-select: refused before anything.
    for (const auto& [count, multi] : {std::pair{2, true}, std::pair{-1, true}, std::pair{3, false}}) {
        // The fixture has 3 entries: counts of 2 and -1 do not match, and the last case matches
        // but has multi-select off.
        TContentFixture f(3);
        f.Sel.EnableMultiSelect = multi;
        bool read = false;
        f.Part.CopySelection(count, [&] {
            read = true;
            return std::vector<int32_t>{0};
        });
        EXPECT_FALSE(read);
        EXPECT_TRUE(f.Host.Log.empty());
    }
    TContentFixture f(3);
    f.Sel.EnableMultiSelect = true;
    // The source is passed as a function so that it can be read late: after the quiet deselect and
    // with MultiSelecting already set, as the log and the check inside show.
    f.Part.CopySelection(3, [&] {
        f.Host.Log.push_back("read");
        EXPECT_TRUE(f.Sel.MultiSelecting);
        return std::vector<int32_t>{2, 0};
    });
    // The indexes are added in the order given, 2 before 0, and the refresh and the notice come
    // once at the end, not per entry.
    EXPECT_EQ(f.Host.Log, (std::vector<std::string>{"deselect quiet", "read", "add 2", "add 0", "refresh",
                                                    "selection changed"}));
    EXPECT_FALSE(f.Sel.MultiSelecting);
    // A failure while adding gives the multi-select flag back.
    f.Host.OnAdd = [](int32_t) { throw std::runtime_error("refused"); };
    // The exception has to reach the caller, and the flag must be false again afterwards, or the
    // selection would stay in its multi-select state.
    EXPECT_THROW(f.Part.CopySelection(3, [] { return std::vector<int32_t>{1}; }), std::runtime_error);
    EXPECT_FALSE(f.Sel.MultiSelecting);
}

TEST(EntryContentPart, RestyledRepaintsOnlyAChange) {
    struct TCase {
        bool Changed, ClearCaches;
        std::vector<std::string> Log;
    };
    // Without a change ClearCaches has no effect; with one, the copies are dropped before the
    // repaint so that it cannot draw the old ones.
    const TCase cases[] = {
        {false, true, {}}, {true, false, {"repaint"}}, {true, true, {"drop all", "repaint"}}};
    for (const TCase& c : cases) {
        TContentFixture f;
        f.Part.Restyled(c.Changed, c.ClearCaches);
        EXPECT_EQ(f.Host.Log, c.Log);
    }
}

TEST(EntryContentPart, AnIDReplacesTheFileNameButADevicesName) {
    // Pairs of the name before and the name expected after: a plain path is emptied, while one
    // starting with "WPD:" stays.
    const std::pair<std::string, std::string> cases[] = {
        {"/tmp/a.jpg", ""}, {"WPD:device/1", "WPD:device/1"}, {"", ""}};
    for (const auto& [name, kept] : cases) {
        TContentFixture f(1);
        f.Host.Own.SetImageFileName(0, name);
        f.Part.SetID(0, 7);
        EXPECT_EQ(f.Host.Own.GetImageInfo(0)->ID, 7);
        EXPECT_EQ(f.Host.Own.GetImageFileName(0), kept);
    }
    // An empty container, so index 3 is out of range; the test passes if the call returns without
    // throwing.
    TContentFixture f;
    f.Part.SetID(3, 7); // no entry: nothing
}

} // namespace
} // namespace rs
