// The text lines of a thumbnail cell as a part of their own, over a fake view: where each
// line goes by style (under the image, beside it in thirds, in columns), what the room of a
// line and the application's change of it do, measuring, a disabled view's colour, and the
// rectangles the lines leave for the editor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics.h"
#include "quiet_cell_hosts.h"
#include "rsmcelllook.h"
#include "rsmcelltext.h"
#include "rsmlayoutsettings.h"

namespace rs {
namespace {

struct TTextView final : public IRSMCellTextHost {
    bool Enabled = true;
    std::string Replace = "-"; // "-": the line stays
    int32_t Columns[3] = {60, 50, 40};
    std::vector<std::string> Asked;

    double TextScale() override { return 1.0; }
    int32_t TextColumnWidth(int32_t Column) override { return Columns[Column]; }
    bool TextEnabled() override { return Enabled; }
    TColor DisabledTextColor() override { return clGray; }
    void AdjustTextLine(int32_t idx, TRSMTextPos Position, std::string& Text, TFont&, TBrushStyle&, TColor&,
                        TRSMTruncSide&) override {
        Asked.push_back(std::to_string(idx) + ":" + std::to_string(static_cast<int>(Position)) + ":" + Text);
        if (Replace != "-")
            Text = Replace;
    }
};

constexpr int32_t kX = 10, kY = 20, kW = 120, kH = 90, kMargin = 3;

struct CellTextFixture {
    TTextView View;
    TPlainLookHost LookHost;
    TRSMCellLook Look{LookHost};
    TRSMLayoutSettings Layout;
    TRSMCellText Text{View, Layout, Look};
    TBitmap Dest;
    TFont Font;
    int32_t th = 0;

    explicit CellTextFixture(TRSMStyle Style, int32_t TextBlock = 0) {
        Layout.Style = Style;
        Layout.TextMargin = kMargin;
        Dest.SetPixelFormat(TPixelFormat::pf24bit);
        Dest.SetSize(400, 200);
        Font.SetHeight(-12);
        Dest.Canvas()->SetFont(Font);
        th = Dest.Canvas()->TextHeight("Ag");
        TRSMTextCell c;
        c.Dest = &Dest;
        c.idx = 4;
        c.X = kX;
        c.Y = kY;
        c.cw = kW;
        c.ch = kH;
        c.tbw = TextBlock;
        c.G.Bottom = 15;
        c.G.Right = 2;
        Text.ClearRects();
        Text.Begin(c);
    }
    int32_t Width(const std::string& S) {
        Dest.Canvas()->SetFont(Font);
        return Dest.Canvas()->TextWidth(S);
    }
    TRect Rect(TRSMTextPos P) const { return Text.TextRects[static_cast<int>(P)]; }
};

using enum TRSMTextPos;

TEST(MViewCellTextPart, LinesUnderTheImageTakeTheCellsWidth) {
    CellTextFixture f(TRSMStyle::rsmsFlat);
    f.Text.Draw("top", f.Font, rsmtpTop, false);
    f.Text.Draw("bottom", f.Font, rsmtpBottom, false);
    f.Text.Draw("info", f.Font, rsmtpInfo, false);
    // Relative to the cell: one pixel in from each side, the top line below the margin, the
    // bottom line above it, the info line in the bottom gap.
    EXPECT_EQ(f.Rect(rsmtpTop), (TRect{1, kMargin, kW - 1, kMargin + f.th}));
    EXPECT_EQ(f.Rect(rsmtpBottom), (TRect{1, kH - f.th - kMargin - 1, kW - 1, kH - kMargin - 1}));
    EXPECT_EQ(f.Rect(rsmtpInfo), (TRect{1, kH - 15, kW - 1, kH - 15 + f.th}));
    EXPECT_EQ(f.View.Asked, (std::vector<std::string>{"4:0:top", "4:1:bottom", "4:2:info"}))
        << "the application sees each drawn line of its entry";
}

TEST(MViewCellTextPart, WideStylesPlaceTheLinesInThirdsBesideTheImage) {
    const int32_t tbw = 70;
    CellTextFixture f(TRSMStyle::rsmsFlatAndWide, tbw);
    f.Text.Draw("top", f.Font, rsmtpTop, false);
    f.Text.Draw("info", f.Font, rsmtpInfo, false);
    f.Text.Draw("bottom", f.Font, rsmtpBottom, false);
    const int32_t x = kW + kMargin - tbw, third = (kH - 2 * kMargin) / 3, j = (third - f.th) / 2;
    ASSERT_GE(j, 0);
    const int32_t W = tbw - 2 * kMargin;
    EXPECT_EQ(f.Rect(rsmtpTop), (TRect{x, kMargin + j, x + W, kMargin + j + f.th}));
    EXPECT_EQ(f.Rect(rsmtpInfo), (TRect{x, kMargin + third + j, x + W, kMargin + third + j + f.th}));
    EXPECT_EQ(f.Rect(rsmtpBottom),
              (TRect{x, kMargin + 2 * third + j, x + W, kMargin + 2 * third + j + f.th}));

    // Alone, the bottom line is centred in the cell's height.
    CellTextFixture g(TRSMStyle::rsmsFilenames, tbw);
    g.Text.Draw("name", g.Font, rsmtpBottom, false);
    EXPECT_EQ(g.Rect(rsmtpBottom).Top, (kH - g.th) / 2);
}

TEST(MViewCellTextPart, ColumnsFollowEachOtherFromTheTextBlock) {
    const int32_t tbw = 150;
    CellTextFixture f(TRSMStyle::rsmsColumns, tbw);
    // The first line drawn keeps the margin before it; the next ones start at their column.
    f.Text.Draw("top", f.Font, rsmtpTop, false);
    f.Text.Draw("bottom", f.Font, rsmtpBottom, false);
    f.Text.Draw("info", f.Font, rsmtpInfo, false);
    const int32_t left = kW - tbw, y = (kH - f.th) / 2;
    EXPECT_EQ(f.Rect(rsmtpTop).Left, left + kMargin);
    EXPECT_EQ(f.Rect(rsmtpTop).Right - f.Rect(rsmtpTop).Left, 60 - 2 * kMargin);
    EXPECT_EQ(f.Rect(rsmtpBottom).Left, left + 60);
    EXPECT_EQ(f.Rect(rsmtpBottom).Right - f.Rect(rsmtpBottom).Left, 50 - kMargin);
    EXPECT_EQ(f.Rect(rsmtpInfo).Left, left + 60 + 50);
    for (TRSMTextPos p : {rsmtpTop, rsmtpBottom, rsmtpInfo})
        EXPECT_EQ(f.Rect(p).Top, y);
}

TEST(MViewCellTextPart, NothingIsDrawnWithoutTextRoomOrACell) {
    struct TCase {
        const char* Name;
        TRSMStyle Style;
        int32_t TextBlock, ColumnWidth;
        std::string Text, Replace;
        bool NoCell;
    };
    const TCase cases[] = {
        {"an empty line", TRSMStyle::rsmsFlat, 0, 100, "", "-", false},
        {"the application empties the line", TRSMStyle::rsmsFlat, 0, 100, "name", "", false},
        {"a column narrower than its margins", TRSMStyle::rsmsColumns, 150, 2 * kMargin, "name", "-", false},
        {"the ACD style has no text block room", TRSMStyle::rsmsACD, 70, 100, "name", "-", false},
        {"no cell being drawn", TRSMStyle::rsmsFlat, 0, 100, "name", "-", true},
    };
    for (const TCase& c : cases) {
        CellTextFixture f(c.Style, c.TextBlock);
        f.View.Columns[0] = c.ColumnWidth;
        f.View.Replace = c.Replace;
        if (c.NoCell)
            f.Text.End();
        EXPECT_EQ(f.Text.Draw(c.Text, f.Font, rsmtpTop, false), 0) << c.Name;
        EXPECT_EQ(f.Rect(rsmtpTop), TRect{}) << c.Name;
        EXPECT_FALSE(f.Text.Cell.Placed) << c.Name;
    }
}

TEST(MViewCellTextPart, MeasuringAsksNothingAndGivesTheWidthTheCellNeeds) {
    CellTextFixture f(TRSMStyle::rsmsFlatAndWide, 100);
    const int32_t need = f.Text.Draw("abc", f.Font, rsmtpTop, true);
    // From the cell's left edge: the text block's start, the text and the gap on the right.
    EXPECT_EQ(need, kW + kMargin - 100 + f.Width("abc") + 2);
    EXPECT_TRUE(f.View.Asked.empty()) << "the application is asked only for lines drawn";
    // A long line is measured as shortened to its room.
    const int32_t longNeed = f.Text.Draw(std::string(200, 'W'), f.Font, rsmtpTop, true);
    EXPECT_LE(longNeed, kW + kMargin - 100 + (100 - 2 * kMargin) + 2);
}

TEST(MViewCellTextPart, ADisabledViewDrawsItsTextsInTheDisabledColour) {
    // Blue text on white leaves bluish pixels (whatever the smoothing); the disabled grey
    // leaves grey ones only.
    for (bool enabled : {true, false}) {
        CellTextFixture f(TRSMStyle::rsmsFlat);
        f.View.Enabled = enabled;
        f.Font.SetColor(clBlue);
        f.Dest.Canvas()->Brush().SetColor(clWhite);
        f.Dest.Canvas()->FillRect(TRect{0, 0, 400, 200});
        f.Text.Draw("WWWW", f.Font, rsmtpTop, false);
        bool bluish = false, inked = false;
        for (int32_t y = kY; y < kY + kMargin + f.th; ++y)
            for (int32_t x = kX; x < kX + kW; ++x) {
                const uint32_t px = static_cast<uint32_t>(f.Dest.Canvas()->Pixels(x, y));
                const int r = px & 0xFF, b = (px >> 16) & 0xFF;
                inked |= px != 0xFFFFFFu;
                bluish |= b > r + 40;
            }
        EXPECT_TRUE(inked) << enabled;
        EXPECT_EQ(bluish, enabled) << enabled;
    }
}

TEST(MViewCellTextPart, TheEditorsRectanglesOutliveACellWithoutTheLine) {
    CellTextFixture f(TRSMStyle::rsmsFlat);
    f.Text.Draw("bottom", f.Font, rsmtpBottom, false);
    const TRect drawn = f.Rect(rsmtpBottom);
    ASSERT_NE(drawn, TRect{});
    // The next cell has no bottom line: its text rectangle is empty, the line's rectangle
    // stays where the editor can open.
    f.Text.ClearRects();
    f.Text.Draw("", f.Font, rsmtpBottom, false);
    EXPECT_EQ(f.Rect(rsmtpBottom), TRect{});
    EXPECT_EQ(f.Text.LineRects[static_cast<int>(rsmtpBottom)], drawn);
}

} // namespace
} // namespace rs
