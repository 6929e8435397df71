// The text columns of the columns style as a part of their own, over a fake view: the header
// row's captions and where they end, and a grabbed border dragged past the client's edge.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "graphics.h"
#include "qtapp.h"
#include "quiet_cell_hosts.h"
#include "rsmcelllook.h"
#include "rsmlayoutsettings.h"
#include "rsmtextcolumns.h"

namespace rs {
namespace {

class TFakeColumnsView final : public IRSMTextColumnsHost {
  public:
    TRSMLayoutSettings Settings;
    TPlainLookHost LookHost;
    TRSMCellLook Look{LookHost};
    int32_t ClientWidth = 600;
    int32_t Relayouts = 0, SplitCursors = 0;
    std::vector<std::array<TRSRastrumMViewDefaultText, 3>> TextsSet;

    TRSMLayout ColumnsLayout() override {
        TRSMLayout L;
        Settings.FillLayout(L, [](const TFont&) { return 16; });
        L.ClientWidth = L.ControlWidth = ClientWidth;
        L.ClientHeight = L.ControlHeight = 300;
        L.HasParent = true;
        return L;
    }
    TRSMLayoutSettings& ColumnsSettings() override { return Settings; }
    TRSMCellLook& ColumnsLook() override { return Look; }
    TRSViewBackgroundParams ColumnsBackground() override { return TRSViewBackgroundParams{}; }
    void ColumnsCaptionText(TRSRastrumMViewDefaultText Kind, TRSMTextPos, std::string& Caption) override {
        Caption = Kind == TRSRastrumMViewDefaultText::rsdtNone
                      ? ""
                      : "Caption " + std::to_string(static_cast<int>(Kind));
    }
    void ColumnsCaptionLook(TRSMTextPos, std::string&, TFont&, TBrushStyle&, TColor&,
                            TRSMTruncSide&) override {}
    void ColumnsPaintCaption(TCanvas&, const TRect&, int32_t) override {}
    bool ColumnsEnabled() override { return true; }
    int32_t ColumnsIndent() override { return 0; }
    double ColumnsDPI() override { return 1.0; }
    int32_t ColumnsClientWidth() override { return ClientWidth; }
    void ColumnsSplitCursor() override { ++SplitCursors; }
    void ColumnsRelayout(bool) override { ++Relayouts; }
    void ColumnsSetDefaultTexts(const std::array<TRSRastrumMViewDefaultText, 3>& Kinds) override {
        TextsSet.push_back(Kinds);
        for (int i = 0; i < 3; ++i)
            Settings.DefaultText[i] = Kinds[i];
    }
};

TEST(MViewTextColumnsPart, ADraggedBorderStopsAtTheClientsEdgeAndLetsGoOnlyOnAMove) {
    TFakeColumnsView v;
    v.Settings.Style = TRSMStyle::rsmsColumns;
    v.Settings.InfoTextHeight = 16;
    TRSMTextColumns c(v);
    using enum TRSRastrumMViewDefaultText;
    c.SetKinds(TRSMTextColumns::TKinds{rsdtFilename, rsdtFileSize});
    ASSERT_EQ(v.TextsSet.size(), 1u) << "the three lines set under one refresh";
    c.SetKinds(c.Kinds());
    EXPECT_EQ(v.TextsSet.size(), 1u) << "the same kinds again change nothing";

    TBitmap row(600, 40);
    c.DrawHeaders(row);
    const int32_t r0 = c.Right(0);
    ASSERT_GT(r0, 0);
    EXPECT_EQ(c.ColumnAt(r0 - 1), 0);
    EXPECT_EQ(c.ColumnAt(10000), -1);

    // Not near a border, nothing is grabbed and a press is the grid's.
    EXPECT_FALSE(c.Track(r0 + 20, 3));
    EXPECT_FALSE(c.Press(r0 + 20));
    // Near it the column is grabbed; below the header row it is not.
    EXPECT_FALSE(c.Track(r0 + 2, 200));
    ASSERT_TRUE(c.Track(r0 + 2, 3));
    EXPECT_EQ(c.Grabbed(), 0);
    EXPECT_EQ(v.SplitCursors, 1);
    ASSERT_TRUE(c.Press(r0 + 2));
    // Dragged far past the client's right edge: the column takes what the client has left.
    const TRSMLayout L = v.ColumnsLayout();
    const int32_t room = v.ClientWidth - ZoomedCell(L).X - 2 * EffectiveHorizBorder(L);
    EXPECT_TRUE(c.Track(r0 + 5000, 3));
    EXPECT_EQ(v.Settings.TextColumnWidths[0], room);
    EXPECT_EQ(v.Settings.TextColumnWidths[1], -1) << "the columns right of it share the rest";
    EXPECT_EQ(v.Relayouts, 1);
    // Dragged back past its left end: no width below 0.
    EXPECT_TRUE(c.Track(r0 - 5000, 3));
    EXPECT_EQ(v.Settings.TextColumnWidths[0], 0);
    // Released, the border stays grabbed until a move without the button.
    EXPECT_TRUE(c.Release());
    EXPECT_EQ(c.Grabbed(), 0);
    c.Moved();
    EXPECT_EQ(c.Grabbed(), -1);
    EXPECT_FALSE(c.Release());
}

} // namespace
} // namespace rs
