// The thumbnail grid's geometry: cell, image and pitch sizes, automatic sizes, zoom, text
// room, and the hit tests that turn client points into entries and insertion points.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mview_test_util.h"
#include "rsdefs.h"
#include "rsmlayout.h"
#include "rsmview.h"

namespace rs::test::mview_layout_test {

// A view of W x H laid out at its own size (no border, no bars), Count empty entries, cells
// of 100 x 100, spacing 4 and no column padding.
std::unique_ptr<TRastrumMView> GridView(int32_t W, int32_t H, int32_t Count) {
    auto v = OffscreenMView(W, H);
    TRSMThumbnailOptionsEx o = v->ThumbnailOptionsEx();
    o.Exclude(TRSMThumbnailOptionEx::rstxAutoPadThumbnailColumns);
    v->SetThumbnailOptionsEx(o);
    v->LockUpdate();
    for (int32_t i = 0; i < Count; ++i)
        v->AppendImage("img" + std::to_string(i) + ".png", true, false);
    v->UnlockUpdate();
    return v;
}

TEST(MViewLayout, NewViewDefaults) {
    auto v = TRastrumMView::Create();
    EXPECT_EQ(v->Width(), 180);
    EXPECT_EQ(v->Height(), 90);
    EXPECT_EQ(v->ThumbWidth(), 100);
    EXPECT_EQ(v->ThumbHeight(), 100);
    EXPECT_EQ(v->Zoom(), 100);
    EXPECT_EQ(v->SelectedImage(), -1);
    EXPECT_EQ(v->ImageCount(), 0);
    EXPECT_EQ(v->RSMBitmap().RS_Owner(), v.get());
    EXPECT_EQ(ThumbnailOptionsExToWord(v->ThumbnailOptionsEx()), 7270);
    EXPECT_EQ(ThumbnailOptionsExFromWord(7270).ToBits(), DefaultThumbnailOptionsEx().ToBits());
}

TEST(MViewLayout, CellSizes) {
    auto v = GridView(430, 320, 10);
    struct TCase {
        TRSThumbSizeType Type;
        int32_t W, H;
    } cases[] = {
        {TRSThumbSizeType::itsImage, 100, 100},
        {TRSThumbSizeType::itsCell, 100, 100},
        {TRSThumbSizeType::itsOuter, 104, 104},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Type));
        EXPECT_EQ(v->ThumbSizeInfo(c.Type).X, c.W);
        EXPECT_EQ(v->ThumbSizeInfo(c.Type).Y, c.H);
    }
    v->SetHorizBorder(10);
    v->SetVertBorder(7);
    EXPECT_EQ(v->ThumbSizeInfo(TRSThumbSizeType::itsOuter).X, 110);
    EXPECT_EQ(v->ThumbSizeInfo(TRSThumbSizeType::itsOuter).Y, 107);
    // Gaps take room from the image only; a negative right gap borrows the left one.
    v->SetLeftGap(6);
    v->SetUpperGap(3);
    v->SetBottomGap(5);
    EXPECT_EQ(v->ThumbSizeInfo(TRSThumbSizeType::itsImage).X, 100 - 6 - 6);
    EXPECT_EQ(v->ThumbSizeInfo(TRSThumbSizeType::itsImage).Y, 100 - 3 - 5);
    EXPECT_EQ(v->ThumbSizeInfo(TRSThumbSizeType::itsCell).X, 100);
    // A soft shadow takes its margin from the image when asked to.
    v->SoftShadow().Enabled = true;
    v->SoftShadow().Radius = 2;
    v->SoftShadow().SetOffsetX(3);
    v->SoftShadow().SetOffsetY(1);
    EXPECT_EQ(v->ThumbSizeInfo(TRSThumbSizeType::itsImage, true).X, 88 - (2 * 3 + 10));
    EXPECT_EQ(v->ThumbSizeInfo(TRSThumbSizeType::itsImage, false).X, 88);
}

TEST(MViewLayout, AutomaticWidthAndZoom) {
    // However narrow the control, an automatic width is at least 50.
    auto narrow = GridView(30, 200, 3);
    narrow->SetThumbWidth(0);
    EXPECT_EQ(EffectiveThumbWidth(narrow->LayoutParams()), 50);
    EXPECT_EQ(EffectiveThumbHeight(narrow->LayoutParams()), 100);
    // Wide enough: the whole width less the borders (no bar needed for 1 row of 3 columns).
    auto wide = GridView(412, 500, 3);
    wide->SetGridWidth(3);
    wide->SetThumbWidth(0);
    EXPECT_EQ(EffectiveThumbWidth(wide->LayoutParams()), (412 - 4 - 8) / 3);

    auto v = GridView(430, 320, 10);
    v->SetZoom(-150); // a wanted cell height of 150 on a height of 100
    EXPECT_DOUBLE_EQ(v->Zoom(), 150);
    EXPECT_EQ(v->ThumbSizeInfo(TRSThumbSizeType::itsCell).Y, 150);
    v->SetZoom(0);
    EXPECT_DOUBLE_EQ(v->Zoom(), 150);
    // A tiny zoom keeps cells of at least 1 x 1: nothing divides by zero.
    v->SetZoom(0.001);
    EXPECT_EQ(v->ThumbSizeInfo(TRSThumbSizeType::itsCell).X, 1);
    EXPECT_EQ(v->ThumbSizeInfo(TRSThumbSizeType::itsCell).Y, 1);
    EXPECT_GE(v->CalcGridWidth(), 1);
    EXPECT_EQ(v->ImageAtPos(4, 4, true), 0);
    EXPECT_GE(v->InsertingPoint(200, 200), 0);
    // Zooming keeps the scroll position's relative place.
    auto s = GridView(200, 150, 30);
    s->SetViewY(208);
    s->SetZoom(50);
    EXPECT_EQ(s->ViewY(), 104);
}

TEST(MViewLayout, TextRoom) {
    auto v = GridView(430, 320, 2);
    for (TFont* f : {&v->TopTextFont(), &v->InfoTextFont(), &v->BottomTextFont()}) {
        f->SetName("DejaVu Sans");
        f->SetSize(10);
    }
    // Round(Round(10 / 72 x 96 x 1.333) + 2 + 0) = 20.
    ASSERT_EQ(v->MeasureTextLine(v->TopTextFont()), 20);
    v->SetImageTopText(0, "top");
    v->SetImageBottomText(0, "bottom");
    struct TCase {
        bool ShowText;
        int32_t UpperGap, BottomGap, ImageH;
    } cases[] = {
        {false, 0, 0, 100},
        {true, 0, 0, 100 - 20 - 20},
        {true, 0, 13, 100 - 20 - 13}, // a gap above 12 already holds its text
        {true, 13, 0, 100 - 13 - 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ImageH);
        v->SetShowText(c.ShowText);
        v->SetUpperGap(c.UpperGap);
        v->SetBottomGap(c.BottomGap);
        EXPECT_EQ(v->ThumbSizeInfo(TRSThumbSizeType::itsImage).Y, c.ImageH);
        EXPECT_EQ(v->ThumbSizeInfo(TRSThumbSizeType::itsCell).Y, 100);
    }
}

TEST(MViewLayout, ArrangeAndHitTests) {
    // 430 wide: 4 columns of 104 ((430 - 4) div 104), 10 entries in 3 rows; cell k starts
    // at (4 + 104 col, 4 + 104 row).
    auto v = GridView(430, 320, 10);
    ASSERT_EQ(v->CalcGridWidth(), 4);
    ASSERT_EQ(v->CalcGridHeight(), 3);
    EXPECT_EQ(v->GetImageX(5), 4 + 104);
    EXPECT_EQ(v->GetImageY(5), 4 + 104);
    EXPECT_EQ(v->GetImageRow(9), 2);
    EXPECT_EQ(v->GetImageCol(9), 1);
    EXPECT_EQ(v->VirtualHeight(), 4 + 208 + 104);
    struct TCase {
        int32_t X, Y;
        bool Check;
        int32_t Idx;
    } cases[] = {
        {4, 4, true, 0},       {103, 103, true, 0}, // both edges of cell 0 belong to it
        {2, 2, true, -1},      {2, 2, false, 0},    // the border before the first cell
        {104, 50, true, -1},   {104, 50, false, 1}, // the spacing column between 0 and 1
        {50, 106, true, -1},   {50, 106, false, 4}, // the spacing row below cell 0
        {-1, 10, false, -1},   {10, -1, false, -1}, // left of and above the origin
        {-103, 10, false, -1},                      // within one pitch left of the origin
        {429, 10, true, -1},   {429, 10, false, 3}, // right of the last column: clamped
        {10, 400, false, 8},   {10, 400, true, -1}, // below the last row: clamped
        {320, 250, false, -1},                      // a cell of the grid without an entry
        {330, 230, true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.X) + "," + std::to_string(c.Y) + (c.Check ? " bounds" : ""));
        EXPECT_EQ(v->ImageAtPos(c.X, c.Y, c.Check), c.Idx);
    }
    // With region selection a grid cell past the last entry answers the last entry (a rubber
    // band dragged there ends on it); the cell's bounds still apply.
    TRSMultiSelectionOptions region = v->MultiSelectionOptions();
    region.Include(TRSMultiSelectionOption::rsmoRegion);
    v->SetMultiSelectionOptions(region);
    EXPECT_EQ(v->ImageAtPos(320, 250, false), 9);
    EXPECT_EQ(v->ImageAtPoint(429, 315, false, false), 9);
    EXPECT_EQ(v->ImageAtPos(330, 230, true), -1);
    EXPECT_EQ(v->ImageAtPos(10, 400, false), 8) << "a cell with an entry is that entry";
    // Scrolled: client points add the scroll position, scrolled-area points do not.
    auto scrolled = GridView(430, 150, 10);
    scrolled->SetViewY(104);
    ASSERT_EQ(scrolled->ViewY(), 104);
    EXPECT_EQ(scrolled->ImageAtPos(10, 10, true), 4);
    EXPECT_EQ(scrolled->ImageAtPoint(10, 10, false, true), 0);
    scrolled->SetViewY(5000);
    EXPECT_EQ(scrolled->ViewY(), 316 - 150);

    // Insertion points: right of a full row is after its last entry; below is the end.
    EXPECT_EQ(v->InsertingPoint(429, 10), 4);
    EXPECT_EQ(v->InsertingPoint(2000, 10), 4);
    EXPECT_EQ(v->InsertingPoint(60, 120), 4);
    EXPECT_EQ(v->InsertingPoint(10, 1000), 10);

    EXPECT_TRUE(v->IsVisible(0));
    EXPECT_TRUE(v->IsVisible(9)); // row 2: 212..311 of a 320-high client
    auto low = GridView(430, 150, 10);
    EXPECT_FALSE(low->IsVisible(9));
    low->SetViewY(low->MaxViewXY().Y);
    EXPECT_TRUE(low->IsVisible(9));
    EXPECT_FALSE(low->IsVisible(0));
}

TEST(MViewLayout, RightToLeftOneRowAndFilters) {
    auto rtl = GridView(430, 320, 10);
    rtl->SetRightToLeft(true);
    // The grid is pushed to the right edge (430 - 4 x 104 = 14); entry 0 is rightmost.
    EXPECT_EQ(rtl->GetImageX(0), 14 + 3 * 104);
    EXPECT_EQ(rtl->GetImageX(3), 14);
    EXPECT_EQ(rtl->ImageAtPos(rtl->GetImageX(0) + 5, 10, true), 0);
    EXPECT_EQ(rtl->ImageAtPos(rtl->GetImageX(3) + 5, 10, true), 3);

    auto row = GridView(430, 320, 10);
    row->SetGridWidth(0);
    EXPECT_EQ(row->GetImageY(9), row->GetImageY(0));
    EXPECT_EQ(row->GetImageX(9), 4 + 9 * 104);
    EXPECT_EQ(row->ImageAtPoint(4 + 5 * 104 + 3, 10, false, true), 5);
    EXPECT_EQ(row->ImageAtPoint(4 + 5 * 104 + 3, 300, false, false), 5); // always row 0
    EXPECT_EQ(row->MaxViewXY().Y, 0);
    // Centred: the single row stands in the middle of the height.
    TRSMThumbnailOptionsEx o = row->ThumbnailOptionsEx();
    o.Include(TRSMThumbnailOptionEx::rstxCenterThumbnailColumn);
    row->SetThumbnailOptionsEx(o);
    EXPECT_EQ(row->GetImageY(0), (320 - 100) / 2);

    auto f = GridView(430, 320, 12);
    f->SetFilter("#1-3, 10+");
    EXPECT_EQ(f->FilteredCount(), 5);
    EXPECT_TRUE(f->GetImageFiltered(0));
    EXPECT_EQ(f->GetImageRow(0), -1);
    EXPECT_EQ(f->GetImageCol(0), -1);
    // Filtered entries take no cell: the first cell shows entry 1, the fourth entry 10.
    EXPECT_EQ(f->ImageAtPos(10, 10, true), 1);
    EXPECT_EQ(f->ImageAtPos(4 + 3 * 104 + 5, 10, true), 10);
    EXPECT_EQ(f->ImageAtGridPos(1, 0), 11);
    f->SetFilter("IMG1*");
    EXPECT_EQ(f->FilteredCount(), 3); // img1, img10, img11
    EXPECT_EQ(f->ImageAtPos(10, 10, true), 1);
}

TEST(MViewLayout, ScrollBarsAndWheel) {
    // 4 columns of 104, 40 entries: 10 rows, 1044 high in a 200-high client.
    auto v = GridView(430, 200, 40);
    const int32_t limit = v->MaxViewXY().Y;
    ASSERT_EQ(limit, 4 + 10 * 104 - 200);
    int changes = 0;
    v->OnViewChange = [&](TObject*, int32_t) { ++changes; };
    struct TCase {
        TScrollCode Code;
        int32_t From, Position, Want;
    } cases[] = {
        {TScrollCode::scLineDown, 0, 0, 104},   // one outer cell
        {TScrollCode::scLineUp, 300, 0, 196},   // a cell and the vertical spacing
        {TScrollCode::scPageDown, 100, 0, 300}, // the client's height
        {TScrollCode::scPageUp, 100, 0, 0},     // clamped at 0
        {TScrollCode::scBottom, 0, 0, limit},       {TScrollCode::scTop, 500, 0, 0},
        {TScrollCode::scPosition, 0, 65535, limit}, // the thumb at the end of its range
        {TScrollCode::scEndScroll, 77, 0, 77},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Code));
        v->SetViewY(c.From);
        v->ScrollMessage(TScrollBarKind::sbVertical, c.Code, c.Position);
        EXPECT_EQ(v->ViewY(), c.Want);
    }
    EXPECT_EQ(changes, 7); // a user's scroll reports each move
    v->VScrollBarParams().LineStep = 20;
    v->SetViewY(0);
    v->ScrollMessage(TScrollBarKind::sbVertical, TScrollCode::scLineDown, 0);
    EXPECT_EQ(v->ViewY(), 20);
    v->VScrollBarParams().Tracking = false;
    v->ScrollMessage(TScrollBarKind::sbVertical, TScrollCode::scTrack, 30000);
    EXPECT_EQ(v->ViewY(), 20);
    // The wheel turned one notch towards the user scrolls by one outer cell (8 eighths).
    v->MouseWheelAction(1, 0, 0);
    EXPECT_EQ(v->ViewY(), 20 + 104);
}

TEST(MViewLayout, FilterTexts) {
    struct TCase {
        int32_t Idx;
        const char* Filter;
        bool In;
    } idx[] = {{0, "#0,2-3,10+", true},  {1, "#0,2-3,10+", false}, {3, "#0,2-3,10+", true},
               {9, "#0,2-3,10+", false}, {10, "#0,2-3,10+", true}, {500, "# 0, 2 - 3, 10 +", true},
               {4, "#x,4", true},        {4, "#3-", false}};
    for (const auto& c : idx) {
        SCOPED_TRACE(std::string(c.Filter) + " " + std::to_string(c.Idx));
        EXPECT_EQ(IsIndexInFilter(c.Idx, c.Filter), c.In);
    }
    struct TName {
        const char* Name;
        const char* Mask;
        bool In;
    } names[] = {{"/a/Img7.JPG", "img*", true},
                 {"/img/x.jpg", "img*", false},
                 {"/a/x.JPG", "*.jpg", true},
                 {"/a/x.jpgx", "*.jpg", false},
                 {"/a/mimgs", "*img*", true},
                 {"/a/mimgs", "img", true},
                 {"/a/b", "", true},
                 {"/a/b", "*", true}};
    for (const auto& c : names) {
        SCOPED_TRACE(std::string(c.Mask) + " " + c.Name);
        EXPECT_EQ(MatchesNameFilter(c.Name, c.Mask), c.In);
    }
}

TEST(MViewLayout, IsVisibleInRectRaisesOutsideTheEntries) {
    auto v = GridView(430, 320, 2);
    EXPECT_THROW(v->IsVisibleInRect(2, TRect{0, 0, 10, 10}), ERSException);
    EXPECT_THROW(v->IsVisibleInRect(-1, TRect{0, 0, 10, 10}), ERSException);
    EXPECT_TRUE(v->IsVisibleInRect(1, TRect{108, 4, 108, 4})); // one shared corner
    EXPECT_FALSE(v->IsVisibleInRect(1, TRect{0, 0, 107, 3}));
}

} // namespace rs::test::mview_layout_test
