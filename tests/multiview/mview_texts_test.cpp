// The texts of the thumbnail view's cells: tokens standing for file facts (checked against
// what stat, date and ImageMagick's identify say of the same file), dictionary values,
// display names, the fallback to the default text, and the application's event.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>

#include "codecs_started.h"
#include "mview_test_util.h"
#include "required_tool.h"
#include "rsdictionary.h"
#include "rsmentrytexts.h"
#include "rsmview.h"
#include "rsxbitmaps.h"
#include "rsxcanvasutils_shapes.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::test::mview_texts_test {

using enum TRSRastrumMViewDefaultText;

class MViewTexts : public CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        RS_REQUIRE_TOOLS("convert", "identify", "date");
        png = tmp.File("Photo One.png");
        ASSERT_EQ(RunTool({"convert", "-size", "37x23", "xc:#3366cc", png}), 0);
        v = TRastrumMView::Create();
        v->SetPaintWhenOffScreen(true);
        v->SetBounds(0, 0, 420, 320);
        ASSERT_EQ(v->AppendImage(png), 0); // loaded now: the original size is known
        v->AppendImage(png, true, false);  // recorded only: the size is not known yet
    }
    std::string Text(int32_t idx, const std::string& Stored, TRSRastrumMViewDefaultText Default = rsdtNone) {
        return v->GetDisplayText(Stored, idx, Default);
    }
    TempDir tmp;
    std::string png;
    std::unique_ptr<TRastrumMView> v;
};

TEST_F(MViewTexts, TokensAgainstTheFile) {
    struct stat st {};
    ASSERT_EQ(::stat(png.c_str(), &st), 0);
    ASSERT_LT(st.st_size, 1000) << "the expected size text below assumes a small file";
    std::string dims, date;
    ASSERT_EQ(RunToolCapture({"identify", "-format", "%w x %h", png}, dims), 0);
    ASSERT_EQ(RunToolCapture({"date", "-r", png, "+%x"}, date), 0);
    while (!date.empty() && (date.back() == '\n' || date.back() == '\r'))
        date.pop_back();
    const std::string size = std::to_string(st.st_size) + " bytes";
    struct TCase {
        int32_t Idx;
        const char* Stored;
        std::string Want;
    } cases[] = {
        {0, "$rsm_filesize$", size},           // tokens ignore the case of letters
        {0, "$RSM_FILESIZE", "$RSM_FILESIZE"}, // without its closing "$" it is plain text
        {0, " $RSM_FILESIZE$", " $RSM_FILESIZE$"},
        {0, "$RSM_IMAGE_DIMENSIONS$", dims},
        {1, "$RSM_IMAGE_DIMENSIONS$", ""}, // size not known yet: nothing, not "0 x 0"
        {0, "$RSM_IMAGE_DIM_AND_SIZE$", dims + ", " + size},
        {0, "$RSM_FILENAME$", "Photo One.png"},
        {0, "$RSM_FILENAMENOEXT$", "Photo One"},
        {0, "$RSM_FILEPATH$", tmp.Folder()},
        {0, "$RSM_FILEEXT$", "PNG"},
        {0, "$RSM_FILEEDITDATE$", date},
        {0, "plain", "plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored);
        EXPECT_EQ(Text(c.Idx, c.Stored), c.Want);
    }
    EXPECT_NE(Text(0, "$RSM_FILETYPE$").find("PNG"), std::string::npos) << Text(0, "$RSM_FILETYPE$");
    EXPECT_NE(Text(0, "$RSM_FILEEDITDATETIME$").find(date), std::string::npos);
}

TEST_F(MViewTexts, SizesOnlyForFilesWithBytes) {
    TRSBitmap bmp(8, 8, TRSPixelFormat::rs24RGB);
    const int32_t fromBitmap = v->AppendImage(&bmp);
    const int32_t missing = v->AppendImage(tmp.File("gone.png"), true, false);
    EXPECT_EQ(Text(fromBitmap, "$RSM_FILESIZE$"), "");                // size 0
    EXPECT_EQ(Text(fromBitmap, "$RSM_IMAGE_DIM_AND_SIZE$"), "8 x 8"); // no ", "
    EXPECT_EQ(Text(missing, "$RSM_FILEEDITDATE$"), "");
    EXPECT_EQ(v->GetImageFileSize(missing), -1);
    EXPECT_EQ(Text(missing, "$RSM_FILESIZE$"), "");
    v->ImageInfo(0)->SourceType = TRSSourceType::rsstFolderIcon;
    EXPECT_EQ(Text(0, "$RSM_FILESIZE$"), "");
    EXPECT_EQ(Text(0, "$RSM_IMAGE_DIM_AND_SIZE$"), "");
}

TEST_F(MViewTexts, DictionaryValuesAndDefaults) {
    v->RSMBitmap().GetImageDictionary(0)->Insert("author", "Ann");
    EXPECT_EQ(Text(0, "$RSM_IMAGEDICT$\"author\""), "Ann");
    EXPECT_EQ(Text(0, "$rsm_imagedict$author"), "Ann");
    EXPECT_EQ(Text(0, "$RSM_IMAGEDICT$\"nobody\""), "");
    EXPECT_EQ(Text(0, "$RSM_IMAGEDICT$\"nobody\"", rsdtFilename), "Photo One.png");
    EXPECT_EQ(Text(1, "$RSM_IMAGEDICT$\"author\""), ""); // no dictionary at all
    EXPECT_EQ(Text(0, "", rsdtFileExt), "PNG");
    EXPECT_EQ(Text(0, "", rsdtLayerName), "");
}

TEST_F(MViewTexts, LinesEventsAndEditing) {
    v->SetDefaultBottomText(rsdtFilename);
    v->SetImageTopText(0, "$RSM_FILEEXT$");
    EXPECT_EQ(v->GetDisplayText(0, TRSMTextPos::rsmtpBottom), "Photo One.png");
    EXPECT_EQ(v->GetDisplayText(0, TRSMTextPos::rsmtpTop), "PNG");
    EXPECT_THROW(v->DefaultTextOf(static_cast<TRSMTextPos>(7)), ERSException);
    // The event's text: tokens resolve, an emptied text stays empty despite the default.
    v->OnGetText = [](TObject*, int32_t idx, TRSMTextPos, std::string& Text) {
        Text = idx == 0 ? std::string() : "$RSM_FILEEXT$";
    };
    EXPECT_EQ(v->GetDisplayText(0, TRSMTextPos::rsmtpBottom), "");
    EXPECT_EQ(v->GetDisplayText(1, TRSMTextPos::rsmtpBottom), "PNG");
    EXPECT_EQ(v->GetDisplayText(0, TRSMTextPos::rsmtpBottom, false), "Photo One.png");
    // Only a line whose default is rsdtCustom may be edited.
    EXPECT_FALSE(v->SetDisplayText(0, TRSMTextPos::rsmtpBottom, "new"));
    EXPECT_EQ(v->GetImageBottomText(0), "");
    v->SetDefaultInfoText(rsdtCustom);
    EXPECT_TRUE(v->SetDisplayText(0, TRSMTextPos::rsmtpInfo, "new"));
    EXPECT_EQ(v->GetImageInfoText(0), "new");
}

TEST(MViewTextTokens, NamesAndTokens) {
    struct TCase {
        const char* File;
        const char* Shown;
    } names[] = {
        {"/x/Shortcut.lnk", "Shortcut"}, {"/x/SHORT.LNK", "SHORT"},        {"/x/a.lnk.png", "a.lnk.png"},
        {"/x/a.lnk.lnk", "a.lnk.lnk"},   {"relative.jpg", "relative.jpg"}, {"/x/", "/x/"},
        {"/x/.lnk", "/x/.lnk"}, // nothing left: the whole name
    };
    for (const auto& c : names) {
        SCOPED_TRACE(c.File);
        EXPECT_EQ(DisplayFileName(c.File), c.Shown);
    }
    for (int k = 0; k < TRSRastrumMViewDefaultTextCount; ++k) {
        const auto kind = static_cast<TRSRastrumMViewDefaultText>(k);
        const std::string token = TextTokenOf(kind);
        SCOPED_TRACE(k);
        if (k >= 1 && k <= 14) {
            ASSERT_FALSE(token.empty());
            EXPECT_EQ(TextTokenKind(token), kind);
        } else {
            EXPECT_TRUE(token.empty());
        }
    }
    EXPECT_EQ(TextTokenKind(""), rsdtNone);
    EXPECT_EQ(TextTokenKind("$RSM_FILESIZE$ "), rsdtNone);
}

TEST(MViewTextFonts, AFontChangeMeasuresItsLineAgainAndEndsParentFont) {
    auto v = OffscreenMView(420, 320);
    v->SetDefaultBottomText(TRSRastrumMViewDefaultText::rsdtFilename);
    v->SetParentFont(true);
    const int32_t before = v->ThumbSizeInfo(TRSThumbSizeType::itsImage).Y;
    v->BottomTextFont().SetHeight(v->BottomTextFont().Height() * 3);
    EXPECT_FALSE(v->ParentFont());
    EXPECT_LT(v->ThumbSizeInfo(TRSThumbSizeType::itsImage).Y, before); // the text takes more of the cell
    // A line without a kind and without room stays without room.
    const int32_t now = v->ThumbSizeInfo(TRSThumbSizeType::itsImage).Y;
    v->InfoTextFont().SetHeight(-40);
    EXPECT_EQ(v->ThumbSizeInfo(TRSThumbSizeType::itsImage).Y, now);
}

TEST(MViewDesignPreview, DemoShapesBlankAndAFilterChange) {
    auto v = OffscreenMView(420, 320);
    v->SetDesignTimeView(TRSDesignTimeView::dvDemoPreview);
    EXPECT_EQ(v->ImageCount(), 0); // only while designing
    v->SetDesigning(true);
    ASSERT_EQ(v->ImageCount(), 18);
    EXPECT_EQ(v->SelectedImage(), 0);
    EXPECT_EQ(v->GetImageFileName(7), GetShapeName(TRSShape::rssHeart) + ".jpg");
    EXPECT_EQ(v->GetImageFileSize(0), 100);
    EXPECT_EQ(v->GetImageWidth(0), 250);
    // The shape is drawn in its colour on a transparent ground.
    TRSBitmap b;
    v->CopyToRSBitmap(7, &b);
    ASSERT_TRUE(b.HasAlphaChannel());
    EXPECT_EQ(b.AlphaChannel()->GetPixels(0, 0).r, 0);
    EXPECT_EQ(b.AlphaChannel()->GetPixels(125, 100).r, 255);
    EXPECT_EQ(b.GetPixels(125, 100).r, 0xE5); // $3539E5: red E5
    // A count of its own appends that many.
    v->ShowDesignPreview(TRSDesignTimeView::dvDemoPreview, 2);
    EXPECT_EQ(v->ImageCount(), 20);
    // The filter writer makes the preview again; dvBlank empties the view.
    v->SetThumbnailResampleFilter(TResampleFilter::rfLanczos3);
    EXPECT_EQ(v->ImageCount(), 18);
    v->SetDesignTimeView(TRSDesignTimeView::dvBlank);
    EXPECT_EQ(v->ImageCount(), 0);
}

} // namespace rs::test::mview_texts_test
