// An image view saved as PDF: with several layers one page where each layer is drawn as
// vector objects, compared with the view's own merged layers; with one layer its bitmap.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "classes.h"
#include "file_util.h"
#include "offscreen_view.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rspdfwrite_register.h"
#include "rsxlayers.h"
#include "rsxlayers_pdf.h"
#include "shape_standin.h"
#include "string_count.h"
#include "tool_runner.h"

namespace rs {
namespace view_pdf_test {

class ViewPDF : public test::TCodecsStartedTest {
  protected:
    void SetUp() override {
        RS_REQUIRE_TOOLS("qpdf", "pdfinfo", "pdftoppm", "pdftotext", "pdfimages");
        TCodecsStartedTest::SetUp();
        RegisterPDFWriteUnit();
        RegisterLayersPDF();
        fSaved = ShapeCatalogueHooks();
        SetShapeCatalogueHooks(test::StandInCatalogue());
        fView = test::OffscreenView(300, 200);
        fView->RSBitmap()->Allocate(220, 110, TRSPixelFormat::rs24RGB);
        fView->RSBitmap()->Fill(static_cast<double>(clWhite));
        fView->Update();
        fView->IO().Params().SetPDF_PaperWidth(0);
        fView->IO().Params().SetPDF_PaperHeight(0);
    }
    void TearDown() override {
        fView.reset();
        SetShapeCatalogueHooks(fSaved);
    }
    std::string SavePDF(const std::string& Name) {
        TBytesStream s;
        fView->IO().SaveToStreamPDF(s);
        EXPECT_FALSE(fView->IO().Aborting());
        const std::string f = tmp.File(Name);
        test::WriteAll(f, std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size())));
        std::string out;
        EXPECT_EQ(test::RunToolCapture({"qpdf", "--check", f}, out), 0) << out;
        EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
        return f;
    }
    TRSShapeCatalogueHooks fSaved;
    std::unique_ptr<TRastrumView> fView;
};

TEST_F(ViewPDF, LayersBecomeOnePageOfVectorObjectsLikeTheMergedView) {
    auto rect = std::make_unique<TRSShapeLayer>(fView.get());
    rect->SetShape(TRSShape::rssRectangle);
    rect->SetPosX(120);
    rect->SetPosY(10);
    rect->SetWidth(60);
    rect->SetHeight(40);
    rect->SetFillColor(clBlue);
    rect->SetBorderColor(clNone);
    fView->LayersAdd(std::move(rect));
    auto ell = std::make_unique<TRSShapeLayer>(fView.get());
    ell->SetShape(TRSShape::rssEllipse);
    ell->SetPosX(20);
    ell->SetPosY(15);
    ell->SetWidth(70);
    ell->SetHeight(35);
    ell->SetFillColor(clRed);
    ell->SetBorderColor(clNone);
    fView->LayersAdd(std::move(ell));
    auto text = std::make_unique<TRSTextLayer>(fView.get());
    text->SetPosX(20);
    text->SetPosY(70);
    text->SetWidth(180);
    text->SetHeight(30);
    text->SetText("Layer text");
    text->SetBorderColor(clNone);
    text->SetFillColor(clNone);
    fView->LayersAdd(std::move(text));
    fView->Update();

    const std::string f = SavePDF("layers.pdf");
    std::string info, words, images;
    EXPECT_EQ(test::RunToolCapture({"pdfinfo", f}, info), 0);
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
    EXPECT_NE(info.find("144 x 72 pts"), std::string::npos) << info;
    EXPECT_EQ(test::RunToolCapture({"pdftotext", f, "-"}, words), 0);
    EXPECT_NE(words.find("Layer text"), std::string::npos) << words;
    // Only the background is a picture; the shapes are paths.
    EXPECT_EQ(test::RunToolCapture({"pdfimages", "-list", f}, images), 0);
    EXPECT_EQ(test::CountOccurrences(images, "\n"), 3u) << images; // heading, rule, one image

    // The page at four times its resolution against the view's merged layers, pixel by
    // pixel (the middle of each 4 x 4 block): shapes and the background agree; only edges
    // (antialiasing) and the glyphs (another font) may differ.
    TRSBitmap merged;
    ASSERT_TRUE(fView->LayersSaveMergedTo(&merged));
    ASSERT_EQ(merged.Width(), 220);
    const std::string base = tmp.File("page");
    ASSERT_EQ(test::RunTool({"pdftoppm", "-r", "440", "-singlefile", f, base}), 0);
    const std::string ppm = test::ReadAll(base + ".ppm");
    const size_t header = ppm.find("255\n") + 4;
    ASSERT_EQ(ppm.size(), header + 880u * 440u * 3u);
    int32_t differ = 0;
    for (int32_t y = 0; y < 110; ++y) {
        const auto* row = static_cast<const uint8_t*>(merged.GetScanLine(y));
        for (int32_t x = 0; x < 220; ++x) {
            const size_t i =
                header + (static_cast<size_t>(y * 4 + 2) * 880 + static_cast<size_t>(x * 4 + 2)) * 3;
            const int dr = std::abs(static_cast<uint8_t>(ppm[i]) - row[x * 3 + 2]);
            const int dg = std::abs(static_cast<uint8_t>(ppm[i + 1]) - row[x * 3 + 1]);
            const int db = std::abs(static_cast<uint8_t>(ppm[i + 2]) - row[x * 3]);
            if (std::max({dr, dg, db}) > 64)
                ++differ;
        }
    }
    // Stated tolerance: at most 4 % of the pixels (edges and glyphs; 2.9 % when written).
    EXPECT_LE(differ, 220 * 110 * 4 / 100) << differ << " pixels differ";
    RecordProperty("differing_pixels", differ);
    std::printf("layers page against the merged view: %d of %d pixels differ by more than 64\n", differ,
                220 * 110);
}

TEST_F(ViewPDF, OneLayerGivesAPageWithTheBitmap) {
    const std::string f = SavePDF("one.pdf");
    std::string images;
    EXPECT_EQ(test::RunToolCapture({"pdfimages", "-list", f}, images), 0);
    EXPECT_NE(images.find("image     220   110  rgb"), std::string::npos) << images;
}

} // namespace view_pdf_test
} // namespace rs
