// The styling part of the thumbnail view over a fake view that logs what it is asked: a frame
// shown at once or refused, the display mode kept while playing, a filter moving the selection
// back under one lock, the style index under one lock with the view change after the unlock,
// a font change measuring its line again, and the filter's index lists, masks and event.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rsmcelllook.h"
#include "rsmlayoutsettings.h"
#include "rsmstyling.h"
#include "rsmultibitmap.h"
#include "rsview.h"

namespace rs {
namespace {

using V = std::vector<std::string>;

// Each logged call appends one line, and the tests compare the whole log, so both the order of
// calls and any extra call count. The overrides that log nothing, such as ScrollTo and Current,
// can be called any number of times unseen.
struct TStyledView final : public IRSMStylingHost {
    std::vector<std::unique_ptr<TRSImageInfo>> Entries;
    V Log;
    bool Playing = false, Filtering = false;
    int32_t FrameShown = 0, Cur = -1;
    // Reported through both WindowLayout and ClientSize, so a test that changes it keeps the two
    // answers in step.
    TPoint Client{300, 200};
    // The event's answer for an entry index (-1: leave the part's answer).
    int32_t EventHides = -1;

    void Add(const std::string& Name) {
        Entries.push_back(std::make_unique<TRSImageInfo>(nullptr));
        Entries.back()->Filename = Name;
    }
    void Note(const std::string& S) { Log.push_back(S); }

    double ScreenScale() override { return 1; }
    // Control and client get the same size, so no border or scroll bar takes room in the layout.
    void WindowLayout(TRSMLayout& L) override {
        L.HasParent = true;
        L.ClientWidth = L.ControlWidth = Client.X;
        L.ClientHeight = L.ControlHeight = Client.Y;
    }
    void Refresh(bool UpdateCache) override { Note(UpdateCache ? "refresh+cache" : "refresh"); }
    void RepaintNow() override { Note("repaint"); }
    void InvalidateClient() override { Note("invalidate"); }
    void ClearCaches() override { Note("clear caches"); }
    void LockUpdate() override { Note("lock"); }
    void UnlockUpdate() override { Note("unlock"); }
    TPoint ScrollPos() override { return {}; }
    void ScrollTo(int32_t, int32_t) override {}
    void SetStyle(TRSMStyle Value) override { Note("style " + std::to_string(static_cast<int>(Value))); }
    void ShowDesignPreview(TRSDesignTimeView, int32_t) override { Note("preview"); }
    TRSDesignTimeView DesignTimeView() override { return TRSDesignTimeView::dvBlank; }
    std::string ClassName() override { return "TRSCustomMView"; }
    void ViewChanged(int32_t Change) override { Note("view change " + std::to_string(Change)); }
    void HideHint() override { Note("hide hint"); }
    // Logs only when it keeps the mode, so a log without "kept" does not show whether the question
    // was asked.
    bool KeepForPlayback(TRSMDisplayMode) override {
        if (Playing)
            Note("kept");
        return Playing;
    }
    int32_t Frame() override { return FrameShown; }
    void SetFrame(int32_t Value) override {
        FrameShown = Value;
        Note("frame " + std::to_string(Value));
    }
    TPoint ClientSize() override { return Client; }
    // The question mark sets the asking apart from an action; the null answer means there is no
    // engine to run, so the frame has to be shown directly.
    TRSTransitionEffects* Transition() override {
        Note("transition?");
        return nullptr;
    }
    void PaintClient(TBitmap&) override { Note("paint"); }
    int32_t EntryCount() override { return static_cast<int32_t>(Entries.size()); }
    // Null for an index out of range, which EntryFiltered relies on to answer false instead of
    // reading a missing entry.
    TRSImageInfo* Entry(int32_t idx) override {
        return idx >= 0 && idx < EntryCount() ? Entries[static_cast<size_t>(idx)].get() : nullptr;
    }
    bool FilterInForce() override { return Filtering; }
    // Can only turn Show off: for any other index the value passed in stays as it was. At -1,
    // EventHides matches no entry.
    void FilterEvent(int32_t idx, const std::string&, bool& Show) override {
        if (idx == EventHides)
            Show = false;
    }
    void SetShownCount(int32_t Count) override { Note("shown " + std::to_string(Count)); }
    void Arranged(const TPoint&, bool, const TPoint&, const TPoint&) override { Note("arranged"); }
    int32_t Current() override { return Cur; }
    bool EntryFiltered(int32_t idx) override { return Entry(idx) && Entry(idx)->Filtered; }
    // The first shown entry before idx, else after it.
    int32_t NearestShown(int32_t idx) override {
        for (int32_t k = idx - 1; k >= 0; --k)
            if (!Entry(k)->Filtered)
                return k;
        // Reached only when no entry before idx is shown. The entry at idx itself is not looked at
        // in either loop, so -1 can come back even if that one is shown.
        for (int32_t k = idx + 1; k < EntryCount(); ++k)
            if (!Entry(k)->Filtered)
                return k;
        return -1;
    }
    // Cur changes as well as the log, so later calls to Current see the new selection.
    void Select(int32_t idx) override {
        Cur = idx;
        Note("select " + std::to_string(idx));
    }
    void SetBorderWidth(int32_t) override {}
    void SetDefaultTexts(TRSRastrumMViewDefaultText, TRSRastrumMViewDefaultText,
                         TRSRastrumMViewDefaultText) override {}
    void SetBackground(TColor) override {}
    void FolderLoading() override {}
    void NoPopupMenus() override {}
    void ClearEntries() override {}
    int32_t AppendPicture(TRSBitmap&, const std::string&) override { return -1; }
    void FillFromFolder(const std::string&, int32_t) override {}
};

class TNoLook final : public IRSMCellLookHost {
  public:
    TColor CellStyleColor(uint8_t, TColor Color, bool) const override { return Color; }
};

// Members are built in the order declared, so Part must stay last: it is given the view, the
// layout, the look and the three flags. The tests change Designing after construction and read
// ParentFont back from here, so the part has to work on these very members and not on copies.
struct TFixture {
    TStyledView View;
    TRSMLayoutSettings Layout;
    TNoLook LookHost;
    TRSMCellLook Look{LookHost};
    bool ParentFont = true, Designing = false, AutoAdjust = false;
    TRSMStyling Part{View, TRSMStyling::TState{Layout, Look, ParentFont, Designing, AutoAdjust}};
};

TEST(MViewStylingPart, AFrameShowsAtOnceWithoutATransitionAndOthersAreRefused) {
    struct TCase {
        const char* What;
        int32_t Value;
        TPoint Client;
        V Log;
    };
    // Three entries are added, so frames 0 to 2 exist. Frame 0 is refused only because FrameShown
    // starts at 0. An empty log means that not even the transition was asked for.
    const TCase cases[] = {
        {"the engine is asked, then the frame shows at once",
         2,
         {300, 200},
         {"transition?", "frame 2", "refresh"}},
        {"a client of one pixel is not asked for a transition", 1, {1, 200}, {"frame 1", "refresh"}},
        {"the frame shown", 0, {300, 200}, {}},
        {"below the entries", -1, {300, 200}, {}},
        {"past the entries", 3, {300, 200}, {}},
    };
    for (const TCase& c : cases) {
        TFixture f;
        for (const char* n : {"a.jpg", "b.jpg", "c.jpg"})
            f.View.Add(n);
        f.View.Client = c.Client;
        f.Part.SetVisibleFrame(c.Value);
        EXPECT_EQ(f.View.Log, c.Log) << c.What;
    }
}

TEST(MViewStylingPart, WhilePlayingTheDisplayModeIsKeptForTheStop) {
    TFixture f;
    f.View.Playing = true;
    // The hint is hidden before playback is asked about, so it goes away even when the mode is
    // then kept.
    f.Part.SetDisplayMode(TRSMDisplayMode::mdSingle);
    EXPECT_EQ(f.View.Log, (V{"hide hint", "kept"}));
    EXPECT_EQ(f.Layout.DisplayMode, TRSMDisplayMode::mdGrid) << "the mode shown stays";
    f.View.Playing = false;
    f.View.Log.clear();
    f.Part.SetDisplayMode(TRSMDisplayMode::mdSingle);
    EXPECT_EQ(f.View.Log, (V{"hide hint", "refresh+cache"}));
    EXPECT_EQ(f.Layout.DisplayMode, TRSMDisplayMode::mdSingle);
    f.View.Log.clear();
    f.Part.SetDisplayMode(TRSMDisplayMode::mdSingle);
    EXPECT_EQ(f.View.Log, (V{"hide hint"})) << "unchanged: no refresh";
}

TEST(MViewStylingPart, AFilterMovesTheSelectionBackToTheNearestShownEntryUnderOneLock) {
    TFixture f;
    for (const char* n : {"a.png", "b.jpg", "c.jpg", "d.png", "e.jpg"})
        f.View.Add(n);
    // The fake answers FilterInForce from this flag and not from the filter text, so it has to be
    // set by hand and stays on for "*.*" too.
    f.View.Filtering = true;
    // c.jpg is current and "*.png" hides it. Looking back, b.jpg is hidden too and a.png is shown,
    // so entry 0 is selected, although d.png is only one step ahead.
    f.View.Cur = 2;
    f.Part.SetFilter("*.png");
    // The count shown goes to the view before the arrangement measures with it.
    const V want{"lock", "shown 2", "arranged", "select 0", "unlock"};
    EXPECT_EQ(f.View.Log, want);
    EXPECT_EQ(f.View.Cur, 0) << "the view's nearest shown entry, looking back first";
    f.View.Log.clear();
    f.Part.SetFilter("*.png");
    EXPECT_TRUE(f.View.Log.empty()) << "the same filter";
    f.Part.SetFilter("*.*");
    EXPECT_EQ(f.View.Log, (V{"lock", "shown 5", "arranged", "unlock"}))
        << "the current entry shown: it stays";
    f.View.Log.clear();
    // With every entry hidden there is no Select call at all, not even with -1; the fake's Cur
    // therefore still holds 0.
    f.Part.SetFilter("*.gif");
    EXPECT_EQ(f.View.Log, (V{"lock", "shown 0", "arranged", "unlock"})) << "nothing shown: no selection";
}

TEST(MViewStylingPart, TheStyleIndexIsSetUnderOneLockAndTheViewChangeFollowsTheUnlock) {
    struct TCase {
        int32_t Index;
        V Log;
        double Zoom;
    };
    // Indexes 0 and 11 are the ends of the accepted range, and -1 and 12 lie just outside it. A
    // refused index takes no lock and leaves the zoom at 100.
    const TCase cases[] = {
        {0, {"lock", "style 3", "unlock", "view change 2"}, 100},
        {4, {"lock", "style 0", "unlock", "view change 2"}, 150},
        {11, {"lock", "style 0", "unlock", "view change 2"}, 500},
        {-1, {}, 100},
        {12, {}, 100},
    };
    for (const TCase& c : cases) {
        TFixture f;
        f.Part.SetViewStyleIndex(c.Index);
        EXPECT_EQ(f.View.Log, c.Log) << c.Index;
        EXPECT_EQ(f.Layout.Zoom, c.Zoom) << c.Index;
    }
}

TEST(MViewStylingPart, AFontChangeMeasuresItsLineAgainWhenTheLineIsShown) {
    using enum TRSRastrumMViewDefaultText;
    struct TCase {
        TRSMTextPos Line;
        TRSRastrumMViewDefaultText Text;
        int32_t Height;
        bool Designing;
        int32_t Want;
        V Log;
    };
    // A line is measured again if it has a default text (first case) or already has a height
    // (second case, 17 with no text). With neither, as in the third, the height stays 0, but the
    // view is still refreshed. Designing adds a repaint after the refresh.
    const TCase cases[] = {
        {TRSMTextPos::rsmtpTop, rsdtFilename, 0, false, -13, {"refresh"}},
        {TRSMTextPos::rsmtpBottom, rsdtNone, 17, false, -13, {"refresh"}},
        {TRSMTextPos::rsmtpInfo, rsdtNone, 0, true, 0, {"refresh", "repaint"}},
        {TRSMTextPos::rsmtpInfo, rsdtFileSize, 0, true, -13, {"refresh", "repaint"}},
    };
    for (const TCase& c : cases) {
        TFixture f;
        // The same number indexes DefaultText and the array of heights below, so that array must
        // keep the order of the TRSMTextPos values.
        const int k = static_cast<int>(c.Line);
        int32_t* heights[3] = {&f.Layout.TopTextHeight, &f.Layout.BottomTextHeight, &f.Layout.InfoTextHeight};
        f.Layout.DefaultText[k] = c.Text;
        *heights[k] = c.Height;
        f.Designing = c.Designing;
        f.Part.TextFontChanged(c.Line);
        EXPECT_EQ(*heights[k], c.Want) << k;
        EXPECT_EQ(f.View.Log, c.Log) << k;
        EXPECT_FALSE(f.ParentFont) << "the view's own fonts count now";
        // These two heights start at 0 in a fresh layout, so any other value would mean the part
        // measured a line it was not asked about.
        for (int other = 0; other < 3; ++other) {
            if (other != k) {
                EXPECT_EQ(*heights[other], 0) << "only the line whose font changed";
            }
        }
    }
}

TEST(MViewStylingPart, TheFilterReadsIndexListsAndMasksAndTheEventHasTheLastWord) {
    struct TCase {
        const char* Filter;
        const char* Name;
        int32_t Index;
        int32_t EventHides;
        bool Out;
    };
    // "#0,2-3" shows index 2 and hides 1, whatever the name; "#5+" is open-ended, so 9 is shown.
    // "*.JPG" matches x.jpg, so masks ignore case. A lone "#" does not hide a#b.jpg. In the last
    // case the event names the entry's own index, 4, and hides it.
    const TCase cases[] = {
        {"#0,2-3", "x.jpg", 2, -1, false}, {"#0,2-3", "x.jpg", 1, -1, true}, {"#5+", "x.jpg", 9, -1, false},
        {"*.JPG", "x.jpg", 1, -1, false},  {"*.png", "x.jpg", 1, -1, true},  {"#", "a#b.jpg", 0, -1, false},
        {"", "x.jpg", 4, 4, true},
    };
    for (const TCase& c : cases) {
        TFixture f;
        // Written straight into the layout, not through SetFilter, so nothing is arranged. The
        // view holds no entries: the answer comes from the name and index passed in, and from the
        // event.
        f.Layout.Filter = c.Filter;
        f.View.EventHides = c.EventHides;
        EXPECT_EQ(f.Part.IsFilteredOut(c.Name, c.Index), c.Out)
            << c.Filter << " " << c.Name << " " << c.Index;
    }
}

} // namespace
} // namespace rs
