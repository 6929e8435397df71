// An image view saved as PDF: with several layers one page where each layer is drawn as
// vector objects, compared with the view's own merged layers; with one layer its bitmap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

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
    // A new layer of kind T on top of the view's stack.
    template <class T> T* Add() {
        auto layer = std::make_unique<T>(fView.get());
        T* r = layer.get();
        fView->LayersAdd(std::move(layer));
        return r;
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

// The page rendered at four times the view's size, each 4 x 4 block averaged: the view's pixel
// grid, as rows of BGR like a 24-bit bitmap.
struct TPageGrid {
    int32_t W = 0, H = 0;
    std::vector<uint8_t> Px; // RGB
    const uint8_t* At(int32_t X, int32_t Y) const { return &Px[(static_cast<size_t>(Y) * W + X) * 3]; }
};

TPageGrid RenderedPage(const std::string& Pdf, const std::string& Base, int32_t W, int32_t H) {
    TPageGrid g;
    EXPECT_EQ(test::RunTool({"pdftoppm", "-scale-to-x", std::to_string(W * 4), "-scale-to-y",
                             std::to_string(H * 4), "-singlefile", Pdf, Base}),
              0);
    const std::string ppm = test::ReadAll(Base + ".ppm");
    const size_t header = ppm.find("255\n") + 4;
    if (ppm.size() != header + static_cast<size_t>(W) * 4 * H * 4 * 3) {
        ADD_FAILURE() << "page of " << ppm.size() << " bytes";
        return g;
    }
    g.W = W;
    g.H = H;
    g.Px.resize(static_cast<size_t>(W) * H * 3);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                int32_t sum = 0;
                for (int32_t dy = 0; dy < 4; ++dy)
                    for (int32_t dx = 0; dx < 4; ++dx)
                        sum += static_cast<uint8_t>(
                            ppm[header + ((static_cast<size_t>(y) * 4 + dy) * W * 4 + x * 4 + dx) * 3 + c]);
                g.Px[(static_cast<size_t>(y) * W + x) * 3 + c] = static_cast<uint8_t>((sum + 8) / 16);
            }
    return g;
}

// Ink (a pixel far from white) of the page and of the merged view inside a box: the share of
// ink pixels of each that the other has within one pixel. Misplaced or missing strokes give
// a low share; antialiasing and another font's glyph shapes keep it high.
double InkAgreement(const TPageGrid& Page, TRSBitmap& Merged, const TRect& Box) {
    auto inkPage = [&](int32_t x, int32_t y) {
        const uint8_t* p = Page.At(x, y);
        return 255 - std::min({p[0], p[1], p[2]}) > 96;
    };
    auto inkView = [&](int32_t x, int32_t y) {
        const auto* row = static_cast<const uint8_t*>(Merged.GetScanLine(y));
        return 255 - std::min({row[x * 3], row[x * 3 + 1], row[x * 3 + 2]}) > 96;
    };
    auto near = [&](auto ink, int32_t x, int32_t y) {
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx)
                if (x + dx >= 0 && y + dy >= 0 && x + dx < Page.W && y + dy < Page.H && ink(x + dx, y + dy))
                    return true;
        return false;
    };
    int32_t total = 0, matched = 0;
    for (int32_t y = Box.Top; y < Box.Bottom; ++y)
        for (int32_t x = Box.Left; x < Box.Right; ++x) {
            if (inkPage(x, y)) {
                ++total;
                matched += near(inkView, x, y);
            }
            if (inkView(x, y)) {
                ++total;
                matched += near(inkPage, x, y);
            }
        }
    return total == 0 ? 0.0 : static_cast<double>(matched) / total;
}

// A line's end shapes and label, a measuring line's length, an angle's arc and label and a
// measuring text box's area: each where the view draws it, and the texts as texts.
TEST_F(ViewPDF, EndShapesLabelsArcsAndRulerTextsWhereTheViewDrawsThem) {
    fView->RSBitmap()->Allocate(300, 160, TRSPixelFormat::rs24RGB);
    fView->RSBitmap()->Fill(static_cast<double>(clWhite));
    fView->Update();
    auto* road = Add<TRSLineLayer>();
    road->SetLinePointsEx(30, 30, 180, 30, false, true);
    road->SetLineWidth(3);
    road->SetStartShape(TRSLineEndShape::rsesArrow);
    road->SetEndShape(TRSLineEndShape::rsesDiamond);
    road->SetShapeFillColor(clBlack);
    road->SetLabelText("Road");
    road->SetLabelPosition(TRSLineLabelPos::rslpAbove);
    auto* ruler = Add<TRSLineLayer>();
    ruler->SetLinePointsEx(70, 95, 170, 95, false, true);
    ruler->SetLineWidth(2);
    ruler->SetStartShape(TRSLineEndShape::rsesCircle);
    ruler->SetRulerMode(TRSRulerMode::rsrmLabel);
    ruler->SetLabelPosition(TRSLineLabelPos::rslpAtEnd);
    auto* angle = Add<TRSAngleLayer>();
    const TPoint arms[3] = {{270, 110}, {200, 110}, {200, 30}}; // 90 degrees
    angle->SetPoints(arms, TRSPointBase::rspbBitmap);
    angle->SetLineWidth(2);
    angle->SetLabelText("%s deg");
    auto* area = Add<TRSTextLayer>();
    area->SetPosX(20);
    area->SetPosY(120);
    area->SetWidth(120);
    area->SetHeight(30);
    area->SetBorderColor(clNone);
    area->SetFillColor(clNone);
    area->SetRulerMode(TRSRulerMode::rsrmLabel);
    fView->Update();

    const std::string f = SavePDF("marks.pdf");
    std::string words;
    EXPECT_EQ(test::RunToolCapture({"pdftotext", f, "-"}, words), 0);
    for (const std::string& t :
         {std::string("Road"), ruler->RulerHint(),
          area->FormatRulerValue(area->RulerValue(TRSRulerAspect::rsrArea), true), angle->FormattedLabel()}) {
        EXPECT_FALSE(t.empty());
        EXPECT_NE(words.find(t), std::string::npos) << "\"" << t << "\" in:\n" << words;
    }

    TRSBitmap merged;
    ASSERT_TRUE(fView->LayersSaveMergedTo(&merged));
    ASSERT_EQ(merged.Width(), 300);
    const TPageGrid page = RenderedPage(f, tmp.File("marks"), 300, 160);
    ASSERT_EQ(page.W, 300);
    // Boxes holding one mark each (bitmap pixels): the road's two end shapes, its label
    // above, the ruler's circle and its length label, the angle's arc (clear of the arms)
    // and its label, the measuring box's text.
    struct TMark {
        const char* Name;
        TRect Box;
        double Least;
    };
    const TMark marks[] = {
        {"road start shape", {150, 18, 196, 43}, 0.7}, {"road end shape", {14, 18, 50, 43}, 0.7},
        {"road label", {70, 0, 140, 26}, 0.4},         {"ruler circle", {156, 82, 186, 108}, 0.7},
        {"ruler label", {20, 80, 110, 112}, 0.4},      {"angle arc", {203, 90, 222, 107}, 0.7},
        {"angle label", {190, 108, 300, 160}, 0.4},    {"area text", {20, 120, 140, 150}, 0.4},
    };
    for (const TMark& m : marks) {
        const double a = InkAgreement(page, merged, m.Box);
        std::printf("%-18s ink agreement %.2f\n", m.Name, a);
        EXPECT_GE(a, m.Least) << m.Name;
    }
}

TEST_F(ViewPDF, OneLayerGivesAPageWithTheBitmap) {
    const std::string f = SavePDF("one.pdf");
    std::string images;
    EXPECT_EQ(test::RunToolCapture({"pdfimages", "-list", f}, images), 0);
    EXPECT_NE(images.find("image     220   110  rgb"), std::string::npos) << images;
}

} // namespace view_pdf_test
} // namespace rs
