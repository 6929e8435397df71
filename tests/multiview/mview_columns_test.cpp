// The details list of the thumbnail view: which kinds the three text columns show, how wide
// each column is, the header row with its captions, resizing a column by dragging its
// border in the header and clicking a caption; and which properties a form resource
// writes, and the properties of older form resources.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "forms.h"
#include "golden_png.h"
#include "mview_test_util.h"
#include "qtapp.h"
#include "rsmview.h"
#include "tbitmap_pixels.h"

namespace rs::test::mview_columns_test {

using enum TRSRastrumMViewDefaultText;
using Cols = TRSCustomMView::TRSRastrumMViewCols;

TEST(MViewColumns, TextColumnsKeepPlacesAndFillBottomTopInfo) {
    struct Case {
        TRSRastrumMViewDefaultText Top, Bottom, Info;
        Cols Set;
        TRSRastrumMViewDefaultText WantTop, WantBottom, WantInfo;
    } cases[] = {
        // An empty set shows the file name (in the first free place, the bottom).
        {rsdtNone, rsdtNone, rsdtNone, {}, rsdtNone, rsdtFilename, rsdtNone},
        {rsdtNone, rsdtNone, rsdtNone, {rsdtNone}, rsdtNone, rsdtFilename, rsdtNone},
        // The file name keeps the top; the size goes to the first free place, the bottom.
        {rsdtFilename,
         rsdtNone,
         rsdtNone,
         {rsdtFileSize, rsdtFilename},
         rsdtFilename,
         rsdtFileSize,
         rsdtNone},
        // New kinds in ascending order: bottom, top, info.
        {rsdtNone,
         rsdtNone,
         rsdtNone,
         {rsdtFileType, rsdtFilename, rsdtFileSize},
         rsdtFileSize,
         rsdtFilename,
         rsdtFileType},
        // A kind no longer in the set frees its place.
        {rsdtFilename,
         rsdtFileSize,
         rsdtFileType,
         {rsdtFileType, rsdtFileEditDate},
         rsdtNone,
         rsdtFileEditDate,
         rsdtFileType},
        // Four kinds: the last ones overwrite the info text.
        {rsdtNone,
         rsdtNone,
         rsdtNone,
         {rsdtFilename, rsdtFilePath, rsdtFileSize, rsdtFileType},
         rsdtFilePath,
         rsdtFilename,
         rsdtFileType},
    };
    for (const Case& c : cases) {
        auto v = ShownGrid({"/p/a.png"});
        v->SetDefaultTopText(c.Top);
        v->SetDefaultBottomText(c.Bottom);
        v->SetDefaultInfoText(c.Info);
        v->SetTextColumns(c.Set);
        EXPECT_EQ(v->DefaultTopText(), c.WantTop);
        EXPECT_EQ(v->DefaultBottomText(), c.WantBottom);
        EXPECT_EQ(v->DefaultInfoText(), c.WantInfo);
        Cols want;
        for (const auto k : {c.WantTop, c.WantBottom, c.WantInfo})
            if (k != rsdtNone)
                want.Include(k);
        EXPECT_TRUE(v->TextColumns() == want);
    }
}

TEST(MViewColumns, ColumnWidths) {
    // 400 pixels, a 24-pixel thumbnail column, no border: 376 pixels for the texts.
    TRSMLayout L;
    L.Style = TRSMStyle::rsmsColumns;
    L.ClientWidth = 400;
    L.ThumbWidth = L.ThumbHeight = 24;
    L.HorizBorder = 0;
    struct Case {
        int32_t Set[3];
        bool Shown[3];
        int32_t Buttons, TextBlock;
        int32_t Want[3];
    } cases[] = {
        {{-1, -1, -1}, {true, true, true}, 0, -1, {125, 125, 125}},
        {{100, -1, -1}, {true, true, true}, 0, -1, {100, 138, 138}},
        // Set widths above the room are scaled down; the automatic one gets nothing.
        {{300, 200, -1}, {true, true, true}, 0, -1, {225, 150, 0}},
        {{-1, -1, -1}, {true, false, true}, 0, -1, {188, 0, 188}},
        // The buttons' room goes to the last column that has a width.
        {{-1, -1, -1}, {true, true, true}, 40, -1, {112, 112, 152}},
        {{-1, -1, -1}, {true, true, false}, 40, -1, {168, 208, 0}},
        // Buttons wider than a quarter of the room are left out.
        {{-1, -1, -1}, {true, true, true}, 95, -1, {125, 125, 125}},
        // A text block width that fits replaces the room.
        {{-1, -1, -1}, {true, true, true}, 0, 90, {30, 30, 30}},
        {{-1, -1, -1}, {true, true, true}, 0, 500, {125, 125, 125}},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i) {
            L.TextColumnWidths[i] = c.Set[i];
            L.ColumnShown[i] = c.Shown[i];
        }
        L.ButtonsExtent = c.Buttons;
        L.TextBlockWidth = c.TextBlock;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(ColumnWidth(L, i), c.Want[i]) << "column " << i << " buttons " << c.Buttons;
    }
    L.ClientWidth = 20; // no room at all
    EXPECT_EQ(ColumnWidth(L, 0), 0);
    EXPECT_EQ(ColumnWidth(L, 3), 0);
}

class THeaderView : public TRastrumMView {
  public:
    using TRastrumMView::TRastrumMView;
    std::vector<int32_t> Clicked, Painted;

  protected:
    void ColumnHeaderClick(int32_t Column) override { Clicked.push_back(Column); }
    void PaintColumnHeader(TCanvas&, const TRect&, int32_t Column) override { Painted.push_back(Column); }
};

std::unique_ptr<THeaderView> DetailsList() {
    auto v = TRastrumMView::Create<THeaderView>();
    v->SetPaintWhenOffScreen(true);
    v->SetBorderStyle(TBorderStyle::bsNone);
    v->SetScrollBars(TScrollStyle::ssNone);
    v->SetBounds(0, 0, 500, 300);
    for (const char* n : {"/p/a.png", "/p/b.png", "/p/c.png"})
        v->AppendImage(n, true, false);
    v->SetStyleEx(TRSMStyle::rsmsColumns, rsdtFilename, rsdtImageDimAndSize, rsdtFileCreateDate);
    v->Show();
    ProcessGuiEvents(20);
    v->Deselect();
    v->Painted.clear();
    v->Repaint();
    return v;
}

TEST(MViewColumns, HeaderRowCaptionsAndTheirRightEdges) {
    auto v = DetailsList();
    const int32_t hh = ColumnHeaderHeight(v->LayoutParams());
    ASSERT_GT(hh, 0);
    // Captions in the order top, info, bottom; each column's caption ends where its width does.
    EXPECT_EQ(v->Painted, (std::vector<int32_t>{0, 2, 1}));
    const int32_t r0 = v->TextColumnRight(0), r1 = v->TextColumnRight(1), r2 = v->TextColumnRight(2);
    EXPECT_GT(r0, 0);
    EXPECT_LT(r0, r1);
    EXPECT_LT(r1, r2);
    EXPECT_EQ(r1 - r0, v->ColumnWidth(1));
    // The first image lies below the header row.
    EXPECT_GE(v->GetImageY(0), hh);
    EXPECT_EQ(TRSCustomMView::DefaultTextCaption(rsdtFileCreateDate), "Date Created");
    EXPECT_EQ(TRSCustomMView::DefaultTextCaption(static_cast<TRSRastrumMViewDefaultText>(128 + 1)),
              "Filename");
    EXPECT_EQ(TRSCustomMView::DefaultTextCaption(rsdtCustom), "Caption");
}

TEST(MViewColumns, DraggingABorderResizesAndAClickOnACaptionIsReported) {
    auto v = DetailsList();
    const int32_t r0 = v->TextColumnRight(0), w0 = v->ColumnWidth(0), w2 = v->ColumnWidth(2);
    const int32_t y = 3;
    // Near the border the column is grabbed and the cursor shows it.
    v->SendMouseMove({r0 + 3, y});
    EXPECT_EQ(v->ResizingTextColumn(), 0);
    EXPECT_EQ(v->ControlCursor(), crHSplit);
    v->SendMouseDown(TMouseButton::mbLeft, {r0 + 3, y});
    v->SendMouseMove({r0 + 43, y}, TShiftState{TShiftStateItem::ssLeft});
    v->SendMouseUp(TMouseButton::mbLeft, {r0 + 43, y}, TShiftState{TShiftStateItem::ssLeft});
    EXPECT_EQ(v->TextColumnWidths(0), w0 + 40);
    EXPECT_EQ(v->ColumnWidth(0), w0 + 40);
    // The columns right of it share what is left.
    EXPECT_EQ(v->TextColumnWidths(1), -1);
    EXPECT_EQ(v->TextColumnWidths(2), -1);
    EXPECT_NEAR(v->ColumnWidth(2), w2 - 20, 1);
    EXPECT_TRUE(v->Clicked.empty());
    EXPECT_EQ(v->SelectedImage(), -1);
    v->SetSelectedImage(1);
    TBitmap shot(v->Width(), v->Height());
    v->PaintTo(shot);
    ExpectMatchesGolden(shot, "multiview/mview_details_resized.png");
    v->Deselect();
    // Away from every border the grab ends and the cursor comes back.
    v->SendMouseMove({5, 150});
    EXPECT_EQ(v->ResizingTextColumn(), -1);
    EXPECT_EQ(v->ControlCursor(), crDefault);
    // A click on the second caption (the bottom text's column).
    v->Repaint();
    const int32_t mid = (v->TextColumnRight(0) + v->TextColumnRight(1)) / 2;
    v->SendMouseMove({mid, y});
    v->SendMouseDown(TMouseButton::mbLeft, {mid, y});
    v->SendMouseUp(TMouseButton::mbLeft, {mid, y}, TShiftState{TShiftStateItem::ssLeft});
    EXPECT_EQ(v->Clicked, std::vector<int32_t>{1});
    EXPECT_EQ(v->SelectedImage(), -1);
}

TEST(MViewForm, StoredPropertiesAndLegacyReader) {
    auto v = OffscreenMView(200, 200);
    struct Case {
        const char* Name;
        bool Stored;
    } plain[] = {{"ThumbWidth", false},  {"HorizBorder", false},    {"UpperGap", false},
                 {"TopTextFont", false}, {"RastrumVersion", false}, {"Style", true}};
    for (const Case& c : plain)
        EXPECT_EQ(v->IsStored(c.Name), c.Stored) << c.Name;
    v->SetThumbnailSize(130, 130);
    v->SetVertBorder(8);
    v->SetLeftGap(6);
    v->InfoTextFont().SetName("DejaVu Serif");
    for (const char* n :
         {"ThumbWidth", "ThumbHeight", "HorizBorder", "VertBorder", "LeftGap", "BottomGap", "InfoTextFont"})
        EXPECT_TRUE(v->IsStored(n)) << n;
    EXPECT_FALSE(v->IsStored("BottomTextFont"));
    v->SetParentFont(true);
    EXPECT_FALSE(v->IsStored("InfoTextFont"));

    // A folder view's defaults: 130 x 130 is its own size, so it is not written.
    class TFolderLike : public TRastrumMView {
      public:
        using TRastrumMView::TRastrumMView;
        std::string ClassName() const override { return "TRastrumFolderMView"; }
    };
    auto f = TRastrumMView::Create<TFolderLike>();
    f->SetThumbnailSize(130, 130);
    EXPECT_FALSE(f->IsStored("ThumbWidth"));
    EXPECT_TRUE(f->IsStored("HorizBorder")); // 4 x 4, the folder view's default is 8
    f->SetHorizBorder(8);
    f->SetVertBorder(8);
    EXPECT_FALSE(f->IsStored("VertBorder"));

    struct Legacy {
        const char* Name;
        const char* Value;
        bool Read;
    } legacy[] = {
        {"DrawImageBackground", "True", true}, {"SideGap", "7", true},
        {"SideGap", "seven", false},           {"DrawImageBackground", "yes", false},
        {"FlatScrollBars", "False", true},     {"FilenameFilter", "*.png", true},
        {"EnableMultiSelect", "True", false},  {"Unknown", "1", false},
    };
    for (const Legacy& l : legacy)
        EXPECT_EQ(v->ReadLegacyProperty(l.Name, l.Value), l.Read) << l.Name << "=" << l.Value;
    EXPECT_TRUE(v->DrawImageBackground());
    EXPECT_EQ(v->LeftGap(), 7);
    EXPECT_EQ(v->RightGap(), 7);
    EXPECT_FALSE(v->EnableMultiSelect());
    EXPECT_EQ(v->Filter(), "");
}

} // namespace rs::test::mview_columns_test
