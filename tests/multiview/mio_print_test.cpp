// Printing the images of a multi-image list: contact sheets in pixels (the cell, its frame
// one pixel outside, an image enlarged into what its text leaves), sheet counts and refused
// grids, sheets written as files (checked with identify), the grid printed to a PDF file
// (pages and heading checked with poppler), the print preview's scale, and images printed one
// per page.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "codecs_started.h"
#include "golden_png.h"
#include "graphics.h"
#include "mview_test_util.h"
#include "printers.h"
#include "required_tool.h"
#include "rsdefs.h"
#include "rsmio.h"
#include "rsmultibitmap.h"
#include "rsxbitmaps.h"
#include "sysutils.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::test::mio_print_test {

constexpr TColor kRed = 0x0000FF, kBlue = 0xFF0000, kWhite = 0xFFFFFF;

// Count solid images of W x H, each of colour Colors[i % size].
void AddImages(TRSMultiBitmap& M, int32_t Count, int32_t W, int32_t H, std::vector<TColor> Colors = {kRed}) {
    for (int32_t i = 0; i < Count; ++i) {
        TRSBitmap b(W, H, TRSPixelFormat::rs24RGB);
        const TColor c = Colors[i % Colors.size()];
        for (int32_t y = 0; y < H; ++y) {
            auto* row = static_cast<uint8_t*>(b.GetScanLine(y));
            for (int32_t x = 0; x < W; ++x) {
                row[3 * x] = uint8_t(c >> 16);
                row[3 * x + 1] = uint8_t(c >> 8);
                row[3 * x + 2] = uint8_t(c);
            }
        }
        M.AppendImage(&b);
    }
}

TColor PixelAt(TRSBitmap& B, int32_t x, int32_t y) {
    const auto* row = static_cast<const uint8_t*>(B.GetScanLine(y));
    return TColor(row[3 * x + 2]) | TColor(row[3 * x + 1]) << 8 | TColor(row[3 * x]) << 16;
}

class MIOPrint : public CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        mio = std::make_unique<TRastrumMIO>();
    }
    void TearDown() override {
        mio.reset();
        CodecsStarted::TearDown();
    }
    // One sheet of W x H pixels, Columns x Rows, margins and spacing Gap, of page Page.
    int32_t Sheet(TRSBitmap* Dest, int32_t W, int32_t H, int32_t Columns, int32_t Rows, int32_t Margin,
                  int32_t Gap = 0, bool ShowText = false, bool CellBorder = false, int32_t Page = 0) {
        return mio->PrintImagesToBitmap(Dest, W, H, Columns, Rows, Gap, Gap, false, Margin, Margin,
                                        CellBorder, ShowText, false, kWhite, kBlue, "", 5, 0, Page, false);
    }
    TRSMultiBitmap& Images() { return *static_cast<TRSMultiBitmap*>(mio->RSMBitmap()); }
    std::unique_ptr<TRastrumMIO> mio;
    TempDir dir;
};

TEST_F(MIOPrint, SheetCountsAndRefusedGrids) {
    AddImages(Images(), 41, 8, 6);
    // 41 images fill two 4 x 5 sheets and part of a third; no bitmap, nothing drawn.
    EXPECT_EQ(Sheet(nullptr, 600, 800, 4, 5, 10), 3);
    EXPECT_FALSE(mio->Aborting());
    EXPECT_EQ(Sheet(nullptr, 600, 800, 41, 1, 10), 1);
    EXPECT_EQ(Sheet(nullptr, 600, 800, 1, 1, 10), 41);
    // A grid without columns or rows holds nothing: no sheets, Aborting, no division by 0.
    for (auto [c, r] : {std::pair{0, 5}, {4, 0}, {-1, 5}, {4, -3}}) {
        TRSBitmap dest;
        EXPECT_EQ(Sheet(&dest, 600, 800, c, r, 10), 0) << c << " x " << r;
        EXPECT_TRUE(mio->Aborting());
        EXPECT_TRUE(dest.IsEmpty());
    }
    // Margins that leave no room for a cell: the sheet stays background, Aborting.
    TRSBitmap dest;
    EXPECT_EQ(Sheet(&dest, 100, 100, 2, 2, 60), 11);
    EXPECT_TRUE(mio->Aborting());
    EXPECT_EQ(PixelAt(dest, 50, 50), kWhite);
}

TEST_F(MIOPrint, CellFrameAndEnlargedImage) {
    // A 20 x 10 image in the one cell of a 200 x 200 sheet with margins of 10: the cell is
    // 180 x 180 at (10, 10), the image enlarged 9 times to 180 x 90 and centred (rows
    // 55..144); the frame lies one pixel outside the cell.
    AddImages(Images(), 1, 20, 10);
    TRSBitmap s;
    ASSERT_EQ(Sheet(&s, 200, 200, 1, 1, 10, 0, false, true), 1);
    ASSERT_EQ(s.Width(), 200);
    ASSERT_EQ(s.PixelFormat(), TRSPixelFormat::rs24RGB);
    struct Probe {
        int32_t x, y;
        TColor c;
    } probes[] = {
        {9, 100, kBlue},   {190, 100, kBlue},  {100, 9, kBlue},    {100, 190, kBlue},  // the frame
        {8, 100, kWhite},  {191, 100, kWhite}, {100, 8, kWhite},   {100, 191, kWhite}, // outside it
        {100, 10, kWhite}, {100, 53, kWhite},  {100, 146, kWhite}, {100, 189, kWhite}, // above, below
        {11, 57, kRed},    {188, 57, kRed},    {100, 100, kRed},   {100, 142, kRed},   // the image
    };
    for (const Probe& p : probes)
        EXPECT_EQ(PixelAt(s, p.x, p.y), p.c) << p.x << ", " << p.y;
}

TEST_F(MIOPrint, BottomTextTakesItsHeightFromTheImage) {
    // A tall 10 x 20 image fills the cell's height; with a bottom text it shrinks by the
    // text's height and stays centred across, the text at the cell's bottom edge.
    AddImages(Images(), 1, 10, 20);
    TRSBitmap plain, texted;
    Sheet(&plain, 200, 200, 1, 1, 10, 0, true);
    Images().SetImageBottomText(0, "Label");
    Sheet(&texted, 200, 200, 1, 1, 10, 0, true);
    const auto redRows = [](TRSBitmap& b) {
        int32_t n = 0;
        for (int32_t y = 0; y < b.Height(); ++y)
            n += PixelAt(b, 100, y) == kRed;
        return n;
    };
    EXPECT_EQ(redRows(plain), 180);
    EXPECT_EQ(PixelAt(plain, 100, 10), kRed);
    const int32_t shrunk = redRows(texted);
    EXPECT_LT(shrunk, 175);
    EXPECT_GT(shrunk, 120);
    EXPECT_EQ(PixelAt(texted, 100, 10), kRed); // still from the top of the cell
    // The text is drawn in the band the image left, and nowhere above it.
    bool ink = false;
    for (int32_t y = 10 + shrunk; y < 190; ++y)
        for (int32_t x = 10; x < 190; ++x)
            ink = ink || (PixelAt(texted, x, y) != kWhite && PixelAt(texted, x, y) != kRed);
    EXPECT_TRUE(ink);
}

TEST_F(MIOPrint, SheetsWrittenAsFiles) {
    RS_REQUIRE_TOOLS("identify");
    AddImages(Images(), 41, 16, 12, {kRed, kBlue, 0x00FF00});
    const std::string png = dir.File("sheet.png");
    mio->PrintImagesToFile(png, 80, 300, 400, 4, 5, 6, 6, false, 12, 12, true, true, false, kWhite, 0,
                           "Contacts ###", 5, 0, -1, false);
    EXPECT_FALSE(mio->Aborting());
    for (const char* n : {"sheet.png", "sheet_2.png", "sheet_3.png"}) {
        std::string out;
        ASSERT_EQ(RunToolCapture({"identify", "-format", "%w %h %m", dir.File(n)}, out), 0) << n;
        EXPECT_EQ(out, "300 400 PNG") << n;
    }
    EXPECT_FALSE(FileExists(dir.File("sheet_4.png")));
    // One sheet by number, with the JPEG quality asked for.
    const std::string jpg = dir.File("one.jpg");
    mio->PrintImagesToFile(jpg, 60, 800, 1200, 4, 6, 6, 6, false, 12, 12, false, false, false, kWhite, 0, "",
                           5, 0, 1, false);
    std::string out;
    ASSERT_EQ(RunToolCapture({"identify", "-format", "%w %h %m %Q", jpg}, out), 0);
    EXPECT_EQ(out, "800 1200 JPEG 60");
    // A folder that is not there: the first sheet cannot be written, nothing else is tried.
    const std::string bad = dir.File("missing/sheet.png");
    try {
        mio->PrintImagesToFile(bad, 80, 300, 400, 4, 5, 6, 6, false, 12, 12, false, false, false, kWhite, 0,
                               "", 5, 0, -1, false);
        ADD_FAILURE() << "no error";
    } catch (const ERSException& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to save to " + bad);
    }
    // Refused grids and empty sheets write nothing.
    const std::string none = dir.File("none.png");
    mio->PrintImagesToFile(none, 80, 300, 400, 0, 5, 6, 6, false, 12, 12, false, false, false, kWhite, 0, "",
                           5, 0, -1, false);
    EXPECT_TRUE(mio->Aborting());
    mio->PrintImagesToFile(none, 80, 0, 400, 4, 5, 6, 6, false, 12, 12, false, false, false, kWhite, 0, "", 5,
                           0, -1, false);
    EXPECT_TRUE(mio->Aborting());
    EXPECT_FALSE(FileExists(none));
}

class MIOPrintPdf : public MIOPrint {
  protected:
    void SetUp() override {
        MIOPrint::SetUp();
        RS_REQUIRE_TOOLS("pdfinfo", "pdftotext");
        Printer().SetOutputFileName(pdf);
        Printer().SetResolution(300);
        Printer().SetPaperName("Letter");
        Printer().SetOrientation(TPrinterOrientation::poPortrait);
    }
    void TearDown() override {
        Printer().SetOutputFileName("");
        Printer().SetResolution(0);
        MIOPrint::TearDown();
    }
    int32_t Pages() {
        std::string out;
        EXPECT_EQ(RunToolCapture({"pdfinfo", pdf}, out), 0);
        const size_t p = out.find("Pages:");
        return p == std::string::npos ? -1 : std::stoi(out.substr(p + 6));
    }
    std::string PageText(int32_t Page) {
        std::string out;
        const std::string n = std::to_string(Page);
        EXPECT_EQ(RunToolCapture({"pdftotext", "-f", n, "-l", n, pdf, "-"}, out), 0);
        return out;
    }
    std::string pdf = dir.File("grid.pdf");
};

TEST_F(MIOPrintPdf, GridPagesWithNumberedHeadings) {
    // 23 images in a 4 x 5 grid: two pages; "###" is nothing on page 1 and " Page 2" on 2.
    AddImages(Images(), 23, 40, 30, {kRed, kBlue});
    mio->PrintImages(4, 5, 0.1, 0.1, false, 0.5, true, false, false, 0, "Contacts ###", 5, 0, false);
    EXPECT_FALSE(mio->Aborting());
    EXPECT_FALSE(Printer().Printing());
    EXPECT_EQ(Pages(), 2);
    const std::string p1 = PageText(1), p2 = PageText(2);
    EXPECT_NE(p1.find("Contacts"), std::string::npos) << p1;
    EXPECT_EQ(p1.find("Page"), std::string::npos) << p1;
    EXPECT_NE(p2.find("Contacts"), std::string::npos) << p2;
    EXPECT_NE(p2.find("Page 2"), std::string::npos) << p2;
    // A grid without rows prints nothing and starts no document.
    mio->PrintImages(4, 0, 0.1, 0.1, false, 0.5, true, false, false, 0, "", 5, 0, false);
    EXPECT_TRUE(mio->Aborting());
    EXPECT_FALSE(Printer().Printing());
}

TEST_F(MIOPrintPdf, PagesMatchTheirGoldens) {
    // Cell frames one pixel outside the cells, image frames, texts at the cells' bottom,
    // images enlarged into what the texts leave; the numbered heading on page 2. The sheet:
    // shadowed images on a grey background, the heading in its colour.
    RS_REQUIRE_TOOLS("pdftoppm");
    AddImages(Images(), 23, 40, 30, {kRed, kBlue, 0x00A000});
    for (int32_t i = 0; i < 23; ++i)
        Images().SetImageBottomText(i, "image " + std::to_string(i));
    mio->PrintImages(4, 5, 0.1, 0.1, false, 0.5, true, true, false, 0, "Contacts ###", 5, 0, true);
    ASSERT_EQ(RunTool({"pdftoppm", "-r", "72", "-png", pdf, dir.File("page")}), 0);
    ExpectFileMatchesGolden(dir.File("page-1.png"), "multiview/print_grid_page1.png");
    ExpectFileMatchesGolden(dir.File("page-2.png"), "multiview/print_grid_page2.png");
    mio->PrintImagesToFile(dir.File("sheet.png"), 80, 600, 800, 4, 5, 6, 6, false, 12, 12, true, true, true,
                           0xE0E0E0, 0, "Contacts ###", 5, 0x800000, 1, false);
    ExpectFileMatchesGolden(dir.File("sheet.png"), "multiview/print_sheet_page2.png");
}

TEST_F(MIOPrintPdf, OneImagePerPage) {
    AddImages(Images(), 3, 40, 30);
    // Without a view the selected image is image 0: one page.
    mio->PrintImage(SelectedImagesIndex, 1.0, TRSVerticalPos::rsvpCenter, TRSHorizontalPos::rshpCenter,
                    TRSSize::rssFitToPage, 0, 0, 1.0, false);
    EXPECT_EQ(Pages(), 1);
    mio->PrintImage(AllImagesIndex, 1.0, TRSVerticalPos::rsvpCenter, TRSHorizontalPos::rshpCenter,
                    TRSSize::rssFitToPage, 0, 0, 1.0, false);
    EXPECT_EQ(Pages(), 3);
    EXPECT_FALSE(Printer().Printing());
}

TEST_F(MIOPrintPdf, AViewsSelectionAndDisplayMode) {
    // Through a thumbnail view: the selection in its order for the grid, the selected
    // images in index order one per page, the shown frame in single display.
    auto v = OffscreenMView(400, 300);
    v->SetEnableMultiSelect(true);
    for (int32_t i = 0; i < 5; ++i)
        v->AppendImage(10 + i, 8, TRSPixelFormat::rs24RGB);
    v->Deselect();
    v->SetMultiSelecting(true);
    for (int32_t i : {3, 0, 4})
        v->AddToSelection(i);
    v->SetMultiSelecting(false);
    TRastrumMIO& m = v->MIO();
    EXPECT_EQ(m.PrintImagesToBitmap(nullptr, 100, 100, 1, 1, 0, 0, true, 0, 0, false, false, false, kWhite, 0,
                                    "", 5, 0, 0, false),
              3);
    EXPECT_EQ(m.PrintImagesToBitmap(nullptr, 100, 100, 1, 1, 0, 0, false, 0, 0, false, false, false, kWhite,
                                    0, "", 5, 0, 0, false),
              5);
    m.PrintImage(SelectedImagesIndex, 1.0, TRSVerticalPos::rsvpCenter, TRSHorizontalPos::rshpCenter,
                 TRSSize::rssFitToPage, 0, 0, 1.0, false);
    EXPECT_EQ(Pages(), 3);
    v->SetDisplayMode(TRSMDisplayMode::mdSingle);
    m.PrintImage(SelectedImagesIndex, 1.0, TRSVerticalPos::rsvpCenter, TRSHorizontalPos::rshpCenter,
                 TRSSize::rssFitToPage, 0, 0, 1.0, false);
    EXPECT_EQ(Pages(), 1);
}

TEST_F(MIOPrintPdf, PreviewScaleAndPage) {
    // A 10-inch-wide page at 600 dpi is 6000 pixels: 605 pixels (5 kept free) give 10 %.
    Printer().SetResolution(600);
    Printer().SetPaperName("10x14");
    ASSERT_EQ(Printer().PageWidth(), 6000);
    AddImages(Images(), 23, 40, 30);
    TBitmap prev;
    mio->PreviewPrintImages(&prev, 605, 2000, nullptr, 4, 5, 0.1, 0.1, false, 0.5, 0.5, 0.5, 0.5, true, false,
                            false, 0, "Contacts ###", 5, 0, 1, false);
    EXPECT_EQ(prev.Width(), 600);
    EXPECT_EQ(prev.Height(), 840);
    EXPECT_FALSE(mio->Aborting());
    // No columns: the blank page with its margins, Aborting set.
    mio->PreviewPrintImages(&prev, 605, 2000, nullptr, 0, 5, 0.1, 0.1, false, 0.5, 0.5, 0.5, 0.5, true, false,
                            false, 0, "", 5, 0, 0, false);
    EXPECT_TRUE(mio->Aborting());
    EXPECT_EQ(prev.Width(), 600);
}

} // namespace rs::test::mio_print_test
