// The I/O component over an image view that shows a PDF document in its viewer: loading goes
// into the viewer, frame seeking and the frame index turn its pages, a save as PDF writes the
// document as edited, a save in a picture format writes the page shown at the parameters'
// resolution, and the print preview prints the document.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../pdfwrite/pdf_test_util.h"
#include "classes.h"
#include "dialogs.h"
#include "offscreen_view.h"
#include "pdf_fixture.h"
#include "pdf_viewer_kind.h"
#include "printers.h"
#include "rastrumio.h"
#include "rastrumview.h"
#include "required_tool.h"
#include "rscodecs_register.h"
#include "rsioview.h"
#include "rspdfium.h"
#include "rspdfprintdialog.h"
#include "rspdfviewer.h"
#include "rspdfwrite_register.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "sysutils.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace pdf_io_seam_test {

using namespace rs;
using namespace rs::test;
using namespace rs::test::pdf;

constexpr TRSInteractionTool kViewerKey{61};

class PdfIOSeam : public ::testing::Test {
  protected:
    void SetUp() override {
        RS_REQUIRE_TOOLS("pdftoppm", "pdfinfo", "qpdf");
        RegisterCodecsUnits();
        RegisterPDFWriteUnit();
        units = std::make_unique<TRSStaticUnitsScope>();
        RegisterPdfEngine();
        ASSERT_TRUE(CheckPdfiumAvailable(true));
        RegisterPdfViewerKind(kViewerKey);
        v = TopLeftView(300, 400);
        pdf = PdfViewerOf(*v, kViewerKey);
        ASSERT_NE(pdf, nullptr);
        pdf->SetEnabled(true);
    }
    void TearDown() override {
        v.reset();
        UnregisterInteractionToolKind(kViewerKey);
        units.reset();
    }
    // The three-page document loaded through the view's I/O component.
    void LoadThree() {
        ASSERT_TRUE(v->IO().LoadFromFile(PdfFixture("gs_3pages.pdf"), false));
        ASSERT_EQ(pdf->PageCount(), 3);
    }
    // The page of the fixture (from 0) that a picture shows, by the closest rendering at Dpi;
    // -1 when none is close.
    int PageShown(const TPicture& Pic, int Dpi) {
        int best = -1;
        double bestScore = 30;
        for (int page = 1; page <= 3; ++page) {
            const double score = PSNR(Poppler(dir, PdfFixture("gs_3pages.pdf"), Dpi, page), Pic);
            if (score > bestScore)
                bestScore = score, best = page - 1;
        }
        return best;
    }
    std::unique_ptr<TRSStaticUnitsScope> units;
    std::unique_ptr<TRastrumView> v;
    TRSPdfViewerInteraction* pdf = nullptr;
    TempDir dir;
};

// Seeking and the parameters' frame index move through the viewer's pages: no file is loaded
// again (the viewer keeps its document, an edit included), and the index read back is the
// viewer's page.
TEST_F(PdfIOSeam, SeekingAndTheFrameIndexTurnTheViewersPage) {
    LoadThree();
    TRastrumIO& io = v->IO();
    EXPECT_EQ(io.Params().FileType(), 18);
    EXPECT_EQ(io.Params().ImageCount(), 3);
    ASSERT_TRUE(pdf->DeletePages(2)); // an edit a reload would lose
    ASSERT_TRUE(pdf->ImportPages(PdfFixture("gs_3pages.pdf"), "3", 2));
    using enum TRSIOSeekDestination;
    const struct {
        TRSIOSeekDestination To;
        int32_t Want;
    } steps[] = {{rsioSeekNext, 1},  {rsioSeekNext, 2},  {rsioSeekNext, 2},
                 {rsioSeekPrior, 1}, {rsioSeekFirst, 0}, {rsioSeekLast, 2}};
    for (const auto& s : steps) {
        EXPECT_EQ(io.Seek(s.To, ""), s.Want);
        EXPECT_EQ(pdf->PageIndex(), s.Want);
        EXPECT_EQ(io.Params().ImageIndex(), s.Want);
    }
    EXPECT_TRUE(pdf->DocModified());
    io.Params().SetImageIndex(1);
    EXPECT_EQ(pdf->PageIndex(), 1);
    EXPECT_EQ(io.Params().ImageCount(), 3);
}

// A load into the viewer opens the page the parameters' frame index names, the first page
// when the document has no such page.
TEST_F(PdfIOSeam, ALoadShowsTheFrameIndexWithinTheDocument) {
    TRastrumIO& io = v->IO();
    const struct { int32_t Index, Shown; } cases[] = {{2, 2}, {5, 0}, {1, 1}};
    for (const auto& c : cases) {
        pdf->Close();
        io.Params().SetImageIndex(c.Index);
        TFileStream s(PdfFixture("gs_3pages.pdf"), fmOpenRead);
        EXPECT_TRUE(io.LoadFromStreamPDF(s, 0, 0, ""));
        EXPECT_EQ(pdf->PageCount(), 3) << c.Index;
        EXPECT_EQ(pdf->PageIndex(), c.Shown) << c.Index;
        EXPECT_FALSE(io.Aborting());
    }
    // A stream that holds no document leaves the viewer empty and the load failed.
    TMemoryStream junk;
    junk.WriteBuffer("%PDF-1.4 nothing else", 21);
    junk.SetPosition(0);
    EXPECT_FALSE(io.LoadFromStreamPDF(junk, 0, 0, ""));
    EXPECT_EQ(pdf->PageCount(), 0);
}

// A save in a picture format writes the page shown, rendered at the parameters' resolution,
// never the view's empty image.
TEST_F(PdfIOSeam, APictureSaveWritesTheShownPageAtTheParametersResolution) {
    LoadThree();
    TRastrumIO& io = v->IO();
    const struct {
        int32_t Page, Dpi;
    } cases[] = {{1, 60}, {2, 90}, {0, 36}}; // whole pixels a side (sides are rounded)
    for (const auto& c : cases) {
        io.Params().SetImageIndex(c.Page);
        io.Params().SetDpiX(c.Dpi);
        io.Params().SetDpiY(c.Dpi);
        const std::string out = dir.File("page.png");
        io.SaveToFile(out, 0);
        ASSERT_FALSE(io.Aborting());
        TRSBitmap back;
        ASSERT_TRUE(TRastrumIO::CreateFromBitmap(&back)->LoadFromFile(out, false));
        const TPicture ours = PictureOf(back);
        const TPicture theirs = Poppler(dir, PdfFixture("gs_3pages.pdf"), c.Dpi, c.Page + 1);
        ASSERT_EQ(ours.Width, theirs.Width) << c.Dpi;
        ASSERT_EQ(ours.Height, theirs.Height) << c.Dpi;
        EXPECT_GT(PSNR(ours, theirs), 30.0) << "page " << c.Page << " at " << c.Dpi;
        EXPECT_EQ(PageShown(ours, c.Dpi), c.Page);
    }
}

// A document built across calls takes the page shown for each page added, rendered at the
// parameters' resolution (the pictures pdfimages takes out of it are those pages).
TEST_F(PdfIOSeam, ADocumentBuiltAcrossCallsTakesThePagesShown) {
    RS_REQUIRE_TOOLS("pdfimages");
    LoadThree();
    TRastrumIO& io = v->IO();
    io.Params().SetDpiX(40);
    io.Params().SetDpiY(40);
    const std::string out = dir.File("pages.pdf");
    io.CreatePDFFile(out);
    for (int32_t page : {2, 0}) {
        io.Params().SetImageIndex(page);
        io.SaveToPDF();
    }
    io.ClosePDFFile();
    EXPECT_EQ(PdfInfo(out, "Pages"), "2");
    ASSERT_EQ(RunTool({"pdfimages", "-png", out, dir.File("img")}), 0);
    const struct {
        const char* File;
        int Page;
    } images[] = {{"img-000.png", 2}, {"img-001.png", 0}};
    for (const auto& i : images) {
        TRSBitmap b;
        ASSERT_TRUE(TRastrumIO::CreateFromBitmap(&b)->LoadFromFile(dir.File(i.File), false)) << i.File;
        EXPECT_EQ(PageShown(PictureOf(b), 40), i.Page) << i.File;
    }
}

// A save as PDF writes the viewer's document as edited (pages moved), whole and clean, and
// names the file in the parameters.
TEST_F(PdfIOSeam, APdfSaveWritesTheEditedDocument) {
    LoadThree();
    TRastrumIO& io = v->IO();
    ASSERT_TRUE(pdf->MovePages(2, 0)); // the last page first: 3, 1, 2
    ASSERT_TRUE(pdf->DocModified());
    const std::string out = dir.File("edited.pdf");
    io.SaveToFile(out, 0);
    EXPECT_FALSE(io.Aborting());
    EXPECT_FALSE(pdf->DocModified());
    EXPECT_EQ(io.Params().FileName(), out);
    EXPECT_EQ(io.Params().FileType(), 18);
    ExpectQpdfClean(out);
    EXPECT_EQ(PdfInfo(out, "Pages"), "3");
    std::vector<int> order;
    for (int sheet = 1; sheet <= 3; ++sheet)
        order.push_back(PageShown(Poppler(dir, out, 30, sheet), 30));
    EXPECT_EQ(order, (std::vector<int>{2, 0, 1}));
    // The stream form writes the same document.
    TMemoryStream s;
    io.SaveToStreamPDF(s);
    const std::string again = dir.File("again.pdf");
    s.SaveToFile(again);
    EXPECT_EQ(PdfInfo(again, "Pages"), "3");
    EXPECT_EQ(PageShown(Poppler(dir, again, 30, 1), 30), 2);
}

// The print preview of a view that shows a document prints the document through the viewer's
// print dialog: every page when confirmed, nothing when cancelled.
TEST_F(PdfIOSeam, ThePrintPreviewPrintsTheDocument) {
    LoadThree();
    Printer().SetPaperName("Letter");
    Printer().SetResolution(72);
    TRastrumIO& io = v->IO();
    TScopedDialogs dlg;
    const struct {
        bool Confirm;
        const char* Pages;
    } cases[] = {{true, "3"}, {false, ""}};
    for (const auto& c : cases) {
        const std::string out = dir.File(c.Confirm ? "printed.pdf" : "cancelled.pdf");
        Printer().SetOutputFileName(out);
        int asked = 0;
        dlg->AnswerForm([&](TCustomForm& F) {
            ++asked;
            auto& f = dynamic_cast<TRSPdfPrintForm&>(F);
            (c.Confirm ? f.OkBtn : f.CancelBtn)->Click();
        });
        EXPECT_EQ(io.DoPrintPreviewDialog(TRSDialogType::rsdtDialog, "job"), c.Confirm);
        Printer().SetOutputFileName("");
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(FileExists(out) ? PdfInfo(out, "Pages") : std::string(), c.Pages);
    }
}

} // namespace pdf_io_seam_test
