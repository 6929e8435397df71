// The thumbnail cell's look as a part of its own, over a fake host: which background and
// border a cell in each state is drawn with, what the style may replace, the text lines'
// look and the frame pictures it keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics.h"
#include "rsmcelllook.h"

namespace rs {
namespace {

// A style that paints every colour it may replace as Kind * 0x10 (so a test sees both which
// drawing role was asked and whether the style was allowed to answer).
class TFakeLookHost final : public IRSMCellLookHost {
  public:
    bool StyleActive = false;
    mutable std::vector<std::pair<int, bool>> Asked;
    TColor CellStyleColor(uint8_t Kind, TColor Color, bool Follows) const override {
        Asked.emplace_back(Kind, Follows);
        return StyleActive && Follows ? ToColor(0x10 * Kind) : Color;
    }
};

constexpr TColor kView = ToColor(0x123456), kImage = ToColor(0x00FF00);

struct TCellCase {
    const char* Name;
    TRSMCellState State;
    TColor Back, Border;
    int32_t Width;
};

TRSMCellState Cell(bool Selected, bool Hover = false, bool Enabled = true, bool Focused = true,
                   bool Single = false) {
    TRSMCellState s;
    s.Selected = Selected;
    s.Hover = Hover;
    s.Enabled = Enabled;
    s.Focused = Focused;
    s.Single = Single;
    s.ImageBackground = kImage;
    s.ViewBackground = kView;
    return s;
}

TEST(MViewCellLook, EachStateTakesItsBackgroundBorderAndWidth) {
    TFakeLookHost host;
    TRSMCellLook look(host);
    look.ThumbnailsBackgroundSelected = ToColor(0x0000AA);
    look.ThumbnailsBackgroundHover = ToColor(0x0000BB);
    look.ThumbnailsBorderColor = ToColor(0x0000CC);
    look.SelectionColor = ToColor(0x0000DD);
    look.ThumbnailsBorderWidth = 1;
    look.SelectionWidth = 3;
    look.SelectionWidthNoFocus = 2;
    const TCellCase cases[] = {
        {"plain cell: the view's background", Cell(false), kView, ToColor(0x0000CC), 1},
        {"hover", Cell(false, true), ToColor(0x0000BB), ToColor(0x0000CC), 1},
        {"selected with the focus", Cell(true, true), ToColor(0x0000AA), ToColor(0x0000DD), 3},
        {"selected without the focus", Cell(true, false, true, false), ToColor(0x0000AA), ToColor(0x0000DD),
         2},
        {"disabled and selected", Cell(true, false, false), cl3DLight, clBtnShadow, 3},
        {"disabled", Cell(false, false, false), kView, clBtnShadow, 1},
        {"one entry at a time: no border", Cell(true, false, true, true, true), ToColor(0x0000AA), clNone, 3},
    };
    for (const TCellCase& c : cases) {
        const TRSMCellColors got = look.CellColors(c.State);
        EXPECT_EQ(got.Back, c.Back) << c.Name;
        EXPECT_EQ(got.Border, c.Border) << c.Name;
        EXPECT_EQ(got.BorderWidth, c.Width) << c.Name;
        EXPECT_EQ(got.BackStyle, TRSBackgroundStyle::rsbsSolid) << c.Name;
    }
}

TEST(MViewCellLook, BackgroundSourcesInTheirOrder) {
    TFakeLookHost host;
    TRSMCellLook look(host);
    TRSMCellState s = Cell(true, true);
    // A selected cell without a selected colour of its own takes the cells' background, and
    // that one the view's.
    look.ThumbnailsBackgroundSelected = clNone;
    EXPECT_EQ(look.CellColors(s).Back, kView);
    look.ThumbnailsBackground = ToColor(0x00000E);
    EXPECT_EQ(look.CellColors(s).Back, ToColor(0x00000E));
    // The image's own background comes before every colour of the look.
    s.ImageBackgroundFill = true;
    EXPECT_EQ(look.CellColors(s).Back, kImage);
    // Not filled: no background at all, whatever else is set.
    look.FillThumbnail = false;
    EXPECT_EQ(look.CellColors(s).Back, clNone);
    // The selection frame of a selected cell may be off (width below 0 falls back to the border).
    look.FillThumbnail = true;
    look.SelectionWidth = -1;
    look.SelectionWidthNoFocus = -1;
    look.ThumbnailsBorderWidth = 0;
    const TRSMCellColors none = look.CellColors(Cell(true));
    EXPECT_EQ(none.BorderWidth, 0);
    EXPECT_EQ(none.Border, clNone);
}

TEST(MViewCellLook, TheStyleReplacesOnlyThePartsThatFollowIt) {
    TFakeLookHost host;
    host.StyleActive = true;
    TRSMCellLook look(host);
    // Every part follows: background role 5, border role 9.
    TRSMCellColors c = look.CellColors(Cell(false));
    EXPECT_EQ(c.Back, ToColor(0x50));
    EXPECT_EQ(c.Border, ToColor(0x90));
    // Borders kept out of the style keep their colour; the background still follows.
    look.StyleElements = TStyleElements{TStyleElement::seClient, TStyleElement::seFont};
    c = look.CellColors(Cell(true));
    EXPECT_EQ(c.Back, ToColor(0x70));
    EXPECT_EQ(c.Border, look.SelectionColor);
    // The host is told, for each colour, whether its part follows the style.
    host.Asked.clear();
    (void)look.CellColors(Cell(false, false, false));
    EXPECT_EQ(host.Asked, (std::vector<std::pair<int, bool>>{{5, true}, {11, false}}));
}

TEST(MViewCellLook, TextLinesTakeTheSelectedColourOnlyWhenSelected) {
    TFakeLookHost host;
    TRSMCellLook look(host);
    look.TextBackgroundStyle = TBrushStyle::bsSolid;
    look.TextBackgroundColor = ToColor(0x0A0B0C);
    look.TextTruncSide = TRSMTruncSide::rsmtsRight;
    const TColor font = ToColor(0x111111);
    EXPECT_EQ(look.TextLook(true, font).FontColor, font) << "no selected colour set";
    look.SelectedFontColor = ToColor(0x222222);
    EXPECT_EQ(look.TextLook(true, font).FontColor, ToColor(0x222222));
    const TRSMTextLook plain = look.TextLook(false, font);
    EXPECT_EQ(plain.FontColor, font);
    EXPECT_EQ(plain.BackStyle, TBrushStyle::bsSolid);
    EXPECT_EQ(plain.BackColor, ToColor(0x0A0B0C));
    EXPECT_EQ(plain.TruncSide, TRSMTruncSide::rsmtsRight);
    host.StyleActive = true;
    EXPECT_EQ(look.TextLook(false, font).FontColor, ToColor(0xC0)) << "role 12: a list item's text";
    EXPECT_EQ(look.TextLook(true, font).FontColor, ToColor(0xD0)) << "role 13: a selected item's text";
}

TEST(MViewCellLook, FramePicturesAreTheLooksOwnCopies) {
    TFakeLookHost host;
    TRSMCellLook look(host);
    auto frame = std::make_unique<TBitmap>(40, 30), selected = std::make_unique<TBitmap>(40, 30);
    look.SetThumbnailFrames(frame.get(), nullptr, TRect{2, 3, 38, 27});
    EXPECT_FALSE(look.Framed()) << "both pictures are needed";
    look.SetThumbnailFrames(frame.get(), selected.get(), TRect{2, 3, 38, 27});
    ASSERT_TRUE(look.Framed());
    EXPECT_NE(look.ThumbnailFrame(), frame.get());
    frame.reset();
    selected.reset();
    EXPECT_EQ(look.ThumbnailFrame()->Width(), 40);
    EXPECT_EQ(look.ThumbnailFrameSelected()->Height(), 30);
    EXPECT_EQ(look.ThumbnailFrameRect(), (TRect{2, 3, 38, 27}));
    look.SetThumbnailFrames(nullptr, nullptr, TRect{});
    EXPECT_FALSE(look.Framed());
}

} // namespace
} // namespace rs
