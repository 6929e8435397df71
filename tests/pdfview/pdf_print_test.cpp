// Printing PDF pages to the PDF-file printer: the pages asked for, in order, each on its own
// sheet keeping its ratio; the status after each page; the range errors.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../pdfwrite/pdf_test_util.h"
#include "pdf_fixture.h"
#include "printers.h"
#include "rspdfium.h"
#include "rspdfprint.h"
#include "rspdfrender.h"

namespace pdf_print_test {

using namespace rs;
using namespace rs::test;
using namespace rs::test::pdf;

// Prints page ranges of a six-page document through the shared Printer() into a PDF file and
// judges the result with outside tools and with our own renderer. SetUp fixes the paper,
// orientation and resolution, and TearDown clears the output name, because that printer object is
// shared by the tests and would carry its settings into the next one. The tests also cover
// rejected ranges, a null document and the arithmetic that fits a page into the printable area.
class PdfPrint : public ::testing::Test {
  protected:
    void SetUp() override {
        RS_REQUIRE_TOOLS("pdfinfo", "pdftoppm", "qpdf");
        RegisterPdfEngine();
        ASSERT_TRUE(CheckPdfiumAvailable(true));
        Printer().SetPaperName("Letter");
        Printer().SetOrientation(TPrinterOrientation::poPortrait);
        Printer().SetResolution(72);
    }
    void TearDown() override { Printer().SetOutputFileName(""); }
    TempDir fDir;
};

TEST_F(PdfPrint, ChosenPagesInOrderWithTheirStatus) {
    TPdfDocument doc;
    doc.LoadFromFile(PdfFixture("gs_6pages.pdf"));
    (void)doc.Pages(3).Width(); // loaded before: stays loaded
    const std::string out = fDir.File("printed.pdf");
    Printer().SetOutputFileName(out);
    TPdfDocumentPrinter printer;
    std::vector<std::pair<int32_t, int32_t>> status;
    printer.OnPrintStatus = [&](TPdfDocumentPrinter&, int32_t Current, int32_t Count) {
        status.emplace_back(Current, Count);
    };
    // The range is zero-based and includes both ends: 2 to 4 is three pages, so the status runs
    // from 1 of 3 to 3 of 3.
    ASSERT_TRUE(printer.Print(&doc, 2, 4, true));
    EXPECT_FALSE(Printer().Printing());
    EXPECT_EQ(status, (std::vector<std::pair<int32_t, int32_t>>{{1, 3}, {2, 3}, {3, 3}}));
    // Printing had to load page 2 itself, so it must release it again; page 3 was loaded by the
    // caller and must survive.
    EXPECT_FALSE(doc.IsPageLoaded(2));
    EXPECT_TRUE(doc.IsPageLoaded(3));
    ExpectQpdfClean(out);
    EXPECT_EQ(PdfInfo(out, "Pages"), "3");
    // Each printed sheet is the page it should be: closest to that page of the document.
    for (int sheet = 1; sheet <= 3; ++sheet) {
        const TPicture printed = Poppler(fDir, out, 72, sheet);
        int best = -1;
        double bestScore = -1;
        for (int32_t page = 0; page < 6; ++page) {
            TRSBitmap b;
            TRSPdfRenderInfo info;
            // Rendered at the printed sheet's pixel size, since PSNR compares pixel with pixel; a
            // page that comes out at another size is passed over below.
            RenderPdfPage(&b, doc, page, 0, 0xFFFFFFFF, TPdfPageRotation::prNormal, info, printed.Width,
                          printed.Height);
            const TPicture ours = PictureOf(b);
            if (ours.Width != printed.Width || ours.Height != printed.Height)
                continue;
            const double score = PSNR(ours, printed);
            if (score > bestScore)
                bestScore = score, best = page;
        }
        // Sheets count from 1 and pages from 0, so sheet 1 must match page 2 and sheet 3 page 4.
        // If no page had the right size, best stays -1 and this fails.
        EXPECT_EQ(best, sheet + 1) << "sheet " << sheet;
        EXPECT_GT(bestScore, 30.0) << "sheet " << sheet;
    }
}

TEST_F(PdfPrint, RangeErrorsAndNoDocument) {
    TPdfDocument doc;
    doc.LoadFromFile(PdfFixture("gs_6pages.pdf"));
    Printer().SetOutputFileName(fDir.File("none.pdf"));
    TPdfDocumentPrinter printer;
    struct TCase {
        int32_t From, To;
        const char* Message;
    };
    // The document's last page index is 5, so 6 is the first value past the end; in the first case
    // 1 is a valid page but lies before FromPage.
    const TCase cases[] = {{2, 1, "Argument \"ToPage\" (1) out of range"},
                           {0, 6, "Argument \"ToPage\" (6) out of range"},
                           {-1, 2, "Argument \"FromPage\" (-1) out of range"}};
    for (const TCase& c : cases) {
        try {
            printer.Print(&doc, c.From, c.To, false);
            ADD_FAILURE() << "no error";
        } catch (const EPdfArgumentOutOfRange& e) {
            EXPECT_STREQ(e.what(), c.Message);
        }
        // A rejected range must not leave a print job open.
        EXPECT_FALSE(Printer().Printing());
    }
    EXPECT_FALSE(printer.Print(nullptr, false));
}

TEST_F(PdfPrint, PagesKeepTheirRatioInTheArea) {
    // The smaller scale wins: 4800 / 612 = 7.843 against 6600 / 792 = 8.333. The height becomes
    // 792 * 7.843 = 6211.76, and half of the remaining 388.24 is the top margin of 194.12.
    const TDRect r = TPdfDocumentPrinter::FitPageIntoArea(612, 792, 0, 0, 4800, 6600);
    EXPECT_DOUBLE_EQ(r.Left, 0);
    EXPECT_DOUBLE_EQ(r.Right - r.Left, 4800);
    EXPECT_NEAR(r.Bottom - r.Top, 6211.76, 0.01);
    EXPECT_NEAR(r.Top, 194.12, 0.01);
    // Here the width limits again: 612 * 4800 / 792 = 3709.09. The page fills the width, so Left
    // is the area's own offset of 10.
    const TDRect wide = TPdfDocumentPrinter::FitPageIntoArea(792, 612, 10, 20, 4800, 6600);
    EXPECT_DOUBLE_EQ(wide.Right - wide.Left, 4800);
    EXPECT_NEAR(wide.Bottom - wide.Top, 3709.09, 0.01);
    EXPECT_DOUBLE_EQ(wide.Left, 10);
}

} // namespace pdf_print_test
