// The thumbnail view's paint pass as a part of its own, over a fake view whose entries have no
// pixels: a running animation paints instead of the cells, an unreadable entry is removed and
// the pass starts again (only when the options say so), the all-displayed notice comes once
// the screen is complete and the loads are idle, and a cell's repaint covers its rectangle
// on screen or nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics.h"
#include "quiet_cell_hosts.h"
#include "quiet_selection_host.h"
#include "rsmcelllook.h"
#include "rsmcelltext.h"
#include "rsmdisplaycaches.h"
#include "rsmlayoutsettings.h"
#include "rsmloadqueue.h"
#include "rsmpaintpass.h"
#include "rsmselection.h"
#include "rsmultibitmap.h"

namespace rs {
namespace {

// Entries in one row of 40 x 40 cells, none with pixels; each read fails.
struct TPassView final : public IRSMPaintPassHost, public TQuietSelectionHost {
    // An entry's index decides its place: X is index * 40, kept so by Add and RemoveUnreadable.
    std::vector<std::unique_ptr<TRSImageInfo>> Entries;
    TRSMLayoutSettings* Settings = nullptr;
    TPoint Origin{0, 0};
    // Switches a test sets before it paints. They are the answers of PaintAnimation, MayRepaint,
    // RemoveCorrupted and LoadsIdle, in that order.
    bool Animating = false, Repaintable = true, Corrupted = false, Idle = true;
    // The calls in the order they came, which the tests compare whole. Plain queries are not
    // logged, so the expected lists do not depend on how often the pass asks for a size or a
    // colour.
    std::vector<std::string> Log;

    void Add(int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            auto e = std::make_unique<TRSImageInfo>(nullptr);
            // Counted from the current size, so a second Add continues the row: Add(2) gives X 0
            // and 40, and the next entry gets 80.
            e->X = static_cast<int32_t>(Entries.size()) * 40;
            Entries.push_back(std::move(e));
        }
    }
    // ---- IRSMSelectionHost ----
    int32_t EntryCount() override { return static_cast<int32_t>(Entries.size()); }
    // ---- IRSMPaintPassHost ----
    TRSMLayout Layout() override {
        TRSMLayout L;
        // A fixed text height of 12 for every font keeps the layout independent of the fonts
        // installed. Settings must be set before this is called.
        Settings->FillLayout(L, [](const TFont&) { return 12; });
        return L;
    }
    TRSImageInfo* Entry(int32_t idx) override {
        // Null for an index outside the list; the repaint test passes 5 with two entries to reach
        // this.
        return idx >= 0 && idx < EntryCount() ? Entries[static_cast<size_t>(idx)].get() : nullptr;
    }
    TPoint ViewOrigin() override { return Origin; }
    TPoint ControlSize() override { return TPoint{200, 60}; }
    TPoint ClientExtent() override { return TPoint{200, 60}; }
    TPoint ThumbSize(TRSThumbSizeType) override { return TPoint{40, 40}; }
    std::pair<int32_t, int32_t> CandidateRange(int32_t Count, const TPoint&, const TRect&) override {
        // Every entry is a candidate, which leaves the choice of visible cells to CellInRect.
        return {0, Count};
    }
    bool CellInRect(const TRSImageInfo& Info, const TPoint& Cell, const TRect& Rect) override {
        const int32_t x = Info.X - Origin.X, y = Info.Y - Origin.Y;
        // Edges that only touch do not overlap. In a rectangle 200 wide the cell at x 160 is in,
        // while the one at x 200 is out because 200 < 200 fails.
        return x < Rect.Right && x + Cell.X > Rect.Left && y < Rect.Bottom && y + Cell.Y > Rect.Top;
    }
    int32_t ShownFrame() override { return 0; }
    bool Playing() override { return false; }
    bool Enabled() override { return true; }
    bool Focused() override { return false; }
    TColor Background() override { return clWhite; }
    int32_t HoverIndex() override { return -1; }
    TObject* Sender() override { return nullptr; }
    TRSViewBackgroundParams BackgroundParams() override {
        Log.push_back("background");
        TRSViewBackgroundParams p;
        p.A = clWhite;
        return p;
    }
    TColor ThemeColor(uint8_t, TColor Color, TStyleElement) override { return Color; }
    bool MayRepaint() override { return Repaintable; }
    void InvalidateArea(const TRect& R) override {
        Log.push_back("invalidate " + std::to_string(R.Left) + "," + std::to_string(R.Top) + "," +
                      std::to_string(R.Right) + "," + std::to_string(R.Bottom));
    }
    void CopyEntryImage(int32_t, TRSBitmap&) override {}
    TIOParams* EntryParams(int32_t) override { return nullptr; }
    bool EntriesVirtual() override { return false; }
    void DropEntryImage(int32_t idx) override { Log.push_back("drop " + std::to_string(idx)); }
    const void* HeldImage() override { return nullptr; }
    bool CanReloadImage(const TRSImageInfo&) override { return true; }
    int32_t ImageCacheSize() override { return 0; }
    // No loader threads: the expected logs below hold "read" lines from ObtainImageNow and no
    // "request" lines.
    int32_t ThreadPoolSize() override { return 0; }
    bool TakeFromDiskCache(int32_t, TRSImageInfo&, int32_t, int32_t) override { return false; }
    std::string DiskCacheName(int32_t, TRSImageInfo&, int32_t, int32_t, bool) override { return {}; }
    bool RuleSizedIcon(const std::string&, bool, TRSBitmap&, bool&) override { return false; }
    bool RequestImage(int32_t idx, int32_t) override {
        Log.push_back("request " + std::to_string(idx));
        return false;
    }
    bool ObtainImageNow(int32_t idx) override {
        Log.push_back("read " + std::to_string(idx));
        // False makes the entry unreadable, and RemoveCorrupted then decides whether it is drawn
        // without an image or removed.
        return false;
    }
    bool LoadPending(int32_t) override { return false; }
    bool LoadsIdle() override { return Idle; }
    bool RemoveCorrupted() override { return Corrupted; }
    void RemoveUnreadable(int32_t idx) override {
        Log.push_back("remove " + std::to_string(idx));
        // Destroys the entry, so a pointer obtained from Entry for this index is dead afterwards,
        // and every later index drops by one.
        Entries.erase(Entries.begin() + idx);
        // Closes the gap in the row: with two entries, removing 0 moves the other from X 40 to X
        // 0, and it becomes the new entry 0.
        for (size_t i = 0; i < Entries.size(); ++i)
            Entries[i]->X = static_cast<int32_t>(i) * 40;
    }
    std::string DisplayText(int32_t, TRSMTextPos) override { return {}; }
    int32_t CheckboxIndent() override { return 0; }
    void DrawCheckbox(TCanvas&, int32_t, bool) override {}
    void DrawThumbButtons(TBitmap&, int32_t, const TRect&) override {}
    void DrawColumnHeaders(TBitmap&) override { Log.push_back("headers"); }
    bool PaintAnimation(TBitmap&, const TRect&) override {
        // Logged only when it paints, so the logs of ordinary passes carry no trace of the
        // question.
        if (Animating)
            Log.push_back("animation");
        return Animating;
    }
    bool ImageOut(int32_t, TRSBitmap&) override { return false; }
    void BeforeImageDraw(int32_t, int32_t, int32_t, TCanvas&) override {}
    bool BeforeImageDrawEx(int32_t, int32_t, int32_t, TBitmap&, TRect&) override { return false; }
    void GetColors(int32_t, bool, bool, TColor&, TRSBackgroundStyle&, TColor&, int32_t&) override {}
    void ImageDrawn(int32_t idx, int32_t, int32_t, const TRect&, TCanvas&) override {
        Log.push_back("drawn " + std::to_string(idx));
    }
    bool DrawProgressAsked() override { return false; }
    void DrawProgress(int32_t, int32_t) override {}
    void AllDisplayed() override { Log.push_back("all displayed"); }
};

// Members are built in declaration order, and that order matters: Caches reads Layout.SoftShadow,
// CellText takes Layout and Look, Sel takes View, and Pass takes nearly all of them. A member
// moved above one it uses would be handed an object not yet constructed.
struct PaintPassFixture {
    TPassView View;
    TPlainLookHost LookHost;
    TQuietCellTextHost TextHost;
    TRSMLayoutSettings Layout;
    TRSMCellLook Look{LookHost};
    TRSMDisplayCaches Caches{Layout.SoftShadow, false, 10};
    TRSMLoadQueue Queue;
    TRSMCellText CellText{TextHost, Layout, Look};
    TRSMSelection Sel{View};
    std::recursive_mutex Lock;
    std::atomic<bool> AllShown{false};
    TRSMPaintPass Pass{View, TRSMPaintParts{Layout, Look, Caches, Queue, CellText, Sel, Lock, AllShown}};
    TBitmap Dest;

    PaintPassFixture() {
        // Layout() dereferences this pointer, so it is set before any test can paint.
        View.Settings = &Layout;
        Layout.ShowText = false;
        Dest.SetPixelFormat(TPixelFormat::pf24bit);
        // The same 200 x 60 as ControlSize, ClientExtent and the rectangle in Paint, so one call
        // covers the whole view.
        Dest.SetSize(200, 60);
    }
    void Paint() { Pass.PaintToEx(Dest, TRect{0, 0, 200, 60}); }
};

using V = std::vector<std::string>;

TEST(MViewPaintPassPart, AnAnimationPaintsInsteadOfTheCells) {
    PaintPassFixture f;
    f.View.Add(2);
    f.View.Animating = true;
    f.Paint();
    // Comparing the whole log also proves what did not happen: a background, read or headers line
    // would fail the test.
    EXPECT_EQ(f.View.Log, (V{"animation"})) << "no background, no entry looked at";
}

TEST(MViewPaintPassPart, AnUnreadableEntryIsRemovedOnlyWhenAsked) {
    struct TCase {
        const char* Name;
        bool Corrupted;
        V Want;
    };
    // When entries are kept, a failed read does not stop the pass: each cell is still reported
    // drawn and the headers follow. When they are removed, the list shrinks from 2 to 1 to 0, each
    // restart logs its background again, and the third round finds nothing to read and ends with
    // the headers.
    const TCase cases[] = {
        {"kept: each cell drawn without its image",
         false,
         {"background", "read 0", "drawn 0", "read 1", "drawn 1", "headers"}},
        // The first entry goes and the pass starts again over what is left, whose first entry
        // goes too: nothing is drawn until the entries are gone.
        {"removed: the pass starts again",
         true,
         {"background", "read 0", "remove 0", "background", "read 0", "remove 0", "background", "headers"}},
    };
    for (const TCase& c : cases) {
        PaintPassFixture f;
        f.View.Add(2);
        f.View.Corrupted = c.Corrupted;
        f.Paint();
        EXPECT_EQ(f.View.Log, c.Want) << c.Name;
    }
}

TEST(MViewPaintPassPart, AllDisplayedOnceTheScreenIsCompleteAndTheLoadsIdle) {
    struct TCase {
        const char* Name;
        int32_t Entries;
        bool Idle, ShownBefore;
        bool Want;
    };
    // The busy row differs from the first only in Idle, and the "already told" row only in
    // ShownBefore, so each isolates one condition for the notice.
    const TCase cases[] = {
        {"nothing to show, loads idle", 0, true, false, true},
        {"nothing to show, loads busy", 0, false, false, false},
        {"already told", 0, true, true, false},
        {"entries without pixels", 1, true, false, false},
    };
    for (const TCase& c : cases) {
        PaintPassFixture f;
        f.View.Add(c.Entries);
        f.View.Idle = c.Idle;
        // Set before painting, as if an earlier pass had already found the screen complete.
        f.AllShown = c.ShownBefore;
        f.Paint();
        // The notice has to be the last call of the pass, after the headers.
        const bool told = !f.View.Log.empty() && f.View.Log.back() == "all displayed";
        EXPECT_EQ(told, c.Want) << c.Name;
        // The flag and the notice are separate: with no entries and busy loads the flag still
        // becomes true although no notice is sent. An entry without pixels keeps it false.
        EXPECT_EQ(f.AllShown.load(), c.Entries == 0) << c.Name;
    }
}

TEST(MViewPaintPassPart, ACellsRepaintCoversItsRectangleOnScreen) {
    struct TCase {
        const char* Name;
        int32_t idx;
        bool Repaintable;
        V Want;
    };
    // Entry 1 lies at X 40, Y 0. Less the origin (10, 5) its corner is 30,-5, and the 40 x 40 cell
    // ends at 70,35. The negative top is passed on as it is, not cut to the client area.
    const TCase cases[] = {
        {"the cell moved by the scroll position", 1, true, {"invalidate 30,-5,70,35"}},
        {"no such entry", 5, true, {}},
        {"no window and no painting off screen", 1, false, {}},
    };
    for (const TCase& c : cases) {
        PaintPassFixture f;
        f.View.Add(2);
        f.View.Origin = TPoint{10, 5};
        f.View.Repaintable = c.Repaintable;
        // Called without a paint before it, so the log can hold nothing but the invalidation
        // itself.
        f.Pass.InvalidateImage(c.idx);
        EXPECT_EQ(f.View.Log, c.Want) << c.Name;
    }
}

} // namespace
} // namespace rs
