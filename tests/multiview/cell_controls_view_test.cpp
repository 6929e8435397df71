// The check boxes and thumbnail buttons on a view's entries as a part of their own, over a
// fake view: the checked flags of the entries the filter shows and their count, and the
// clicks at client points of a scrolled view.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "graphics.h"
#include "rsmcellcontrolsview.h"

namespace rs {
namespace {

struct TFakeEntry {
    bool Shown = true, Checked = false;
    TRect Cell{}; // document coordinates
};

class TFakeControlsView final : public IRSMViewCellControlsHost {
  public:
    std::vector<TFakeEntry> Entries;
    TPoint Origin{0, 0};
    bool Locked = false;
    std::vector<int32_t> Repainted; // -1: the whole client area
    std::vector<std::pair<int32_t, bool>> BoxClicks;
    std::vector<std::pair<int32_t, int32_t>> ButtonClicks;
    bool RefuseUnchecking = false;
    std::function<void(TObject*, int32_t, int32_t, TRSBitmap*)> Get;
    std::function<void(TObject*, int32_t, int32_t)> Click;

    int32_t ControlsEntryCount() override { return static_cast<int32_t>(Entries.size()); }
    bool ControlsEntryShown(int32_t idx) override { return Entries.at(idx).Shown; }
    bool ControlsEntryChecked(int32_t idx) override { return Entries.at(idx).Checked; }
    void ControlsSetEntryChecked(int32_t idx, bool Checked) override { Entries.at(idx).Checked = Checked; }
    bool ControlsEntryCell(int32_t idx, TRect& Cell) override {
        if (idx < 0 || idx >= ControlsEntryCount())
            return false;
        Cell = Entries[idx].Cell;
        return true;
    }
    int32_t ControlsEntryAt(int32_t X, int32_t Y) override {
        for (size_t i = 0; i < Entries.size(); ++i) {
            const TRect& c = Entries[i].Cell;
            if (X + Origin.X >= c.Left && X + Origin.X < c.Right && Y + Origin.Y >= c.Top &&
                Y + Origin.Y < c.Bottom)
                return static_cast<int32_t>(i);
        }
        return -1;
    }
    TPoint ControlsOrigin() override { return Origin; }
    TRSMStyle ControlsStyle() override { return TRSMStyle::rsmsFlat; }
    double ControlsDPI() override { return 1.0; }
    int32_t ControlsCellWidth() override { return 200; }
    bool ControlsPaintLocked() override { return Locked; }
    void ControlsRepaintEntry(int32_t idx) override { Repainted.push_back(idx); }
    void ControlsRepaintAll() override { Repainted.push_back(-1); }
    std::unique_ptr<TBitmap> ControlsDefaultCheckImage(bool) override {
        return std::make_unique<TBitmap>(14, 13);
    }
    void ControlsCheckboxClicked(int32_t idx, bool& Checked) override {
        BoxClicks.emplace_back(idx, Checked);
        if (RefuseUnchecking)
            Checked = true;
    }
    void ControlsSetButtonHandlers(std::function<void(TObject*, int32_t, int32_t, TRSBitmap*)> G,
                                   std::function<void(TObject*, int32_t, int32_t)> C) override {
        Get = std::move(G);
        Click = std::move(C);
    }
    bool ControlsHasButtonHandlers() override { return Get && Click; }
    bool ControlsDrawButton(int32_t, int32_t, TRSBitmap&) override { return false; }
    void ControlsButtonClicked(int32_t idx, int32_t Button) override {
        ButtonClicks.emplace_back(idx, Button);
    }
};

TEST(MViewCellControlsPart, ChecksFollowTheShownEntriesAndTheCountKeepsUp) {
    TFakeControlsView v;
    v.Entries.resize(4);
    v.Entries[2].Shown = false;
    v.Entries[3].Checked = true;
    TRSMViewCellControls c(v);
    EXPECT_EQ(c.CheckedCount(), 1);
    // Hidden and missing entries are neither read nor changed.
    v.Entries[2].Checked = true;
    EXPECT_FALSE(c.GetChecked(2));
    c.SetChecked(2, false);
    EXPECT_TRUE(v.Entries[2].Checked);
    EXPECT_FALSE(c.GetChecked(-1));
    EXPECT_FALSE(c.GetChecked(4));
    c.SetChecked(4, true);
    // A change repaints its cell, unless painting is locked; the count follows either way.
    c.SetChecked(0, true);
    v.Locked = true;
    c.SetChecked(1, true);
    c.SetChecked(1, true);
    EXPECT_EQ(v.Repainted, std::vector<int32_t>{0});
    EXPECT_EQ(c.CheckedCount(), 3);
    c.SetChecked(3, false);
    EXPECT_EQ(c.CheckedCount(), 2);
    // Check all: the shown ones, one repaint; uncheck all: every entry, hidden ones too.
    v.Repainted.clear();
    c.CheckAll();
    EXPECT_EQ(c.CheckedCount(), 3);
    EXPECT_EQ(v.Repainted, std::vector<int32_t>{-1});
    c.UncheckAll();
    for (const TFakeEntry& e : v.Entries)
        EXPECT_FALSE(e.Checked);
    EXPECT_EQ(c.CheckedCount(), 0);
    // Entries changed behind the part's back are counted again once it is told.
    v.Entries[1].Checked = true;
    EXPECT_EQ(c.CheckedCount(), 0);
    c.ForgetCheckedCount();
    EXPECT_EQ(c.CheckedCount(), 1);
}

TEST(MViewCellControlsPart, ClicksHitTheBoxAndTheButtonsOfAScrolledView) {
    TFakeControlsView v;
    v.Entries.resize(2);
    v.Entries[0].Cell = TRect{100, 200, 300, 350};
    v.Entries[1].Cell = TRect{300, 200, 500, 350};
    v.Origin = TPoint{50, 100};
    TRSMViewCellControls c(v);
    // No boxes: nothing is hit.
    EXPECT_EQ(c.CheckboxAtPos(60, 110), -1);
    c.Checkboxes = TRSMCheckboxType::rscbAlways;
    EXPECT_EQ(c.CheckboxAtPos(60, 110), -1) << "no picture yet";
    TBitmap checked(14, 13), unchecked(14, 13);
    c.SetCheckboxParams(4, 4, &checked, &unchecked);
    // The box of entry 0 lies at (104, 204)-(118, 217) in the document, 50 x 100 less on screen.
    EXPECT_EQ(c.CheckboxRect(0, true), (TRect{54, 104, 68, 117}));
    EXPECT_EQ(c.CheckboxRect(0, false), (TRect{104, 204, 118, 217}));
    EXPECT_EQ(c.CheckboxRect(7, false), TRect{});
    EXPECT_EQ(c.CheckboxAtPos(60, 110), 0);
    EXPECT_EQ(c.CheckboxAtPos(90, 110), -1) << "in the cell, beside the box";
    EXPECT_FALSE(c.ClickCheckbox(90, 110));
    EXPECT_TRUE(c.ClickCheckbox(60, 110));
    EXPECT_TRUE(v.Entries[0].Checked);
    // The click event gets the new state and may overrule it.
    v.RefuseUnchecking = true;
    EXPECT_TRUE(c.ClickCheckbox(60, 110));
    EXPECT_TRUE(v.Entries[0].Checked);
    EXPECT_EQ(v.BoxClicks, (std::vector<std::pair<int32_t, bool>>{{0, true}, {0, false}}));

    // Buttons need both handlers.
    c.AddThumbButtons(
        3, 16, 12, [](TObject*, int32_t, int32_t, TRSBitmap*) {}, nullptr, TRSMCheckboxPos::rscpTopLeft,
        false, 5, 6, 4);
    EXPECT_EQ(c.ButtonCount, 0);
    int32_t b = -7;
    EXPECT_EQ(c.ButtonAtPos(80, 110, b), -1);
    EXPECT_EQ(b, -1);
    c.AddThumbButtons(
        3, 16, 12, [](TObject*, int32_t, int32_t, TRSBitmap*) {}, [](TObject*, int32_t, int32_t) {},
        TRSMCheckboxPos::rscpTopLeft, false, 5, 6, 4);
    EXPECT_EQ(c.ButtonCount, 3);
    // Buttons from (105, 206) in steps of 20 in entry 0's cell; entry 1's cell starts at 300.
    EXPECT_EQ(c.ButtonAtPos(80, 110, b), 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c.ButtonAtPos(73, 110, b), -1) << "between two buttons";
    EXPECT_TRUE(c.ClickButton(260, 110));
    EXPECT_FALSE(c.ClickButton(260, 130)) << "below the row";
    EXPECT_EQ(v.ButtonClicks, (std::vector<std::pair<int32_t, int32_t>>{{1, 0}}));
}

} // namespace
} // namespace rs
