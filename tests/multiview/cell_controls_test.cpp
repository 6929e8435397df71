// The check box and the thumbnail buttons of a cell as a part of their own: where each lies
// in a cell by style and place, how much room they take, and the pictures they keep.
#include <gtest/gtest.h>

#include <memory>

#include "graphics.h"
#include "rsmcellcontrols.h"

namespace rs {
namespace {

const TRect kCell{100, 200, 300, 350};

TEST(MViewCellControls, ButtonsAreNumberedFromTheSideTheirRowStartsAt) {
    TRSMCellControls c;
    c.ButtonCount = 3;
    c.ButtonWidth = 16;
    c.ButtonHeight = 12;
    c.ButtonSpacing = 4;
    c.ButtonMarginH = 5;
    c.ButtonMarginV = 6;
    struct Case {
        const char* Name;
        TRSMStyle Style;
        TRSMCheckboxPos Pos;
        bool Vert;
        TRect First, Last;
    };
    const Case cases[] = {
        // Automatic: the top right corner; the row runs leftwards, button 0 leftmost.
        {"grid, automatic",
         TRSMStyle::rsmsFlat,
         TRSMCheckboxPos::rscpAutomatic,
         false,
         {239, 206, 255, 218},
         {279, 206, 295, 218}},
        // In the wide styles automatic is centre right.
        {"wide, automatic",
         TRSMStyle::rsmsFlatAndWide,
         TRSMCheckboxPos::rscpAutomatic,
         false,
         {239, 269, 255, 281},
         {279, 269, 295, 281}},
        {"top left row",
         TRSMStyle::rsmsFlat,
         TRSMCheckboxPos::rscpTopLeft,
         false,
         {105, 206, 121, 218},
         {145, 206, 161, 218}},
        // A column from the bottom: button 0 topmost.
        {"bottom left column",
         TRSMStyle::rsmsFlat,
         TRSMCheckboxPos::rscpBottomLeft,
         true,
         {105, 292, 121, 304},
         {105, 332, 121, 344}},
    };
    for (const Case& k : cases) {
        c.ButtonPos = k.Pos;
        c.ButtonsVert = k.Vert;
        EXPECT_EQ(c.ButtonRect(0, kCell, k.Style, 1.0), k.First) << k.Name;
        EXPECT_EQ(c.ButtonRect(2, kCell, k.Style, 1.0), k.Last) << k.Name;
    }
    // Twice the pixels a point: sizes, steps and margins scale.
    c.ButtonPos = TRSMCheckboxPos::rscpTopLeft;
    c.ButtonsVert = false;
    EXPECT_EQ(c.ButtonRect(1, kCell, TRSMStyle::rsmsFlat, 2.0), (TRect{150, 212, 182, 236}));
}

TEST(MViewCellControls, ButtonsGiveUpTheirRoomBeyondTheirShareOfTheCell) {
    TRSMCellControls c;
    EXPECT_EQ(c.ButtonsExtent(TRSMStyle::rsmsFlat, 1.0, 1000), 0) << "no buttons";
    c.ButtonCount = 2;
    c.ButtonWidth = 16;
    c.ButtonSpacing = 4;
    EXPECT_EQ(c.ButtonsExtent(TRSMStyle::rsmsFlat, 1.0), 40);
    c.ButtonsVert = true;
    EXPECT_EQ(c.ButtonsExtent(TRSMStyle::rsmsFlat, 1.0), 20) << "a column takes one button's width";
    c.ButtonsVert = false;
    // 40 pixels: within 75 % of a 60-pixel grid cell, not within 30 % of a 120-pixel wide cell
    // nor 20 % of a 190-pixel column row.
    EXPECT_EQ(c.ButtonsExtent(TRSMStyle::rsmsFlat, 1.0, 60), 40);
    EXPECT_EQ(c.ButtonsExtent(TRSMStyle::rsmsFlat, 1.0, 53), 0);
    EXPECT_EQ(c.ButtonsExtent(TRSMStyle::rsmsFlatAndWide, 1.0, 120), 0);
    EXPECT_EQ(c.ButtonsExtent(TRSMStyle::rsmsFlatAndWide, 1.0, 134), 40);
    EXPECT_EQ(c.ButtonsExtent(TRSMStyle::rsmsColumns, 1.0, 190), 0);
    EXPECT_EQ(c.ButtonsExtent(TRSMStyle::rsmsColumns, 1.0, 200), 40);
}

TEST(MViewCellControls, CheckBoxesTakeRoomOnlyAlwaysShownOnTheLeftOfWideCells) {
    TRSMCellControls c;
    TBitmap checked(14, 13), unchecked(14, 13);
    c.Checkboxes = TRSMCheckboxType::rscbAlways;
    EXPECT_EQ(c.CheckboxIndent(TRSMStyle::rsmsFlatAndWide, 1.0), 0) << "no picture yet";
    EXPECT_EQ(c.CheckboxRect(kCell, TRSMStyle::rsmsFlat, 1.0), TRect{}) << "no picture yet";
    int made = 0;
    c.EnsureCheckImages([&](bool Checked) {
        ++made;
        return std::make_unique<TBitmap>(Checked ? 14 : 10, 13);
    });
    c.EnsureCheckImages([&](bool) {
        ++made;
        return std::unique_ptr<TBitmap>();
    });
    EXPECT_EQ(made, 2) << "made once each";
    EXPECT_EQ(c.CheckboxIndent(TRSMStyle::rsmsFlatAndWide, 1.0), 14 + 2 * 4);
    EXPECT_EQ(c.CheckboxIndent(TRSMStyle::rsmsFlat, 1.0), 0) << "grid cells hold their box";
    c.CheckboxPos = TRSMCheckboxPos::rscpTopRight;
    EXPECT_EQ(c.CheckboxIndent(TRSMStyle::rsmsColumns, 1.0), 0) << "on the right";
    c.CheckboxPos = TRSMCheckboxPos::rscpAutomatic;
    c.Checkboxes = TRSMCheckboxType::rscbShowOnHover;
    EXPECT_EQ(c.CheckboxIndent(TRSMStyle::rsmsColumns, 1.0), 0) << "shown on hover only";
    // Automatic: centre left in the wide styles, top left in the grid.
    EXPECT_EQ(c.CheckboxRect(kCell, TRSMStyle::rsmsFilenames, 1.0), (TRect{104, 268, 118, 281}));
    EXPECT_EQ(c.CheckboxRect(kCell, TRSMStyle::rsmsFlat, 1.0), (TRect{104, 204, 118, 217}));
    // Given pictures are copies; none makes the style's own again.
    c.SetCheckImages(&checked, &unchecked);
    EXPECT_NE(c.CheckedImage(), &checked);
    EXPECT_EQ(c.UncheckedImage()->Width(), 14);
    c.SetCheckImages(nullptr, nullptr);
    EXPECT_EQ(c.CheckedImage(), nullptr);
}

} // namespace
} // namespace rs
