// The layers of a view as one PDF page: each kind adds itself as vector objects (an image
// layer as its picture), checked by qpdf, poppler's text and its rendering.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "classes.h"
#include "file_util.h"
#include "layer_owner_fake.h"
#include "required_tool.h"
#include "rscodecs_register.h"
#include "rspdfbuilder.h"
#include "rsstartup.h"
#include "rsxlayers.h"
#include "rsxlayers_pdf.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace layers_pdf_test {

using namespace rs;
using namespace rs::test;

// A view as the PDF writer meets it: an object that owns layers.
struct TOwnerObject : TObject, TFakeLayerOwner {};

class LayersPDF : public ::testing::Test {
  protected:
    void SetUp() override {
        RS_REQUIRE_TOOLS("qpdf", "pdftotext", "pdftoppm", "pdfinfo");
        RegisterCodecsUnits();
        fStarted = std::make_unique<TRSStaticUnitsScope>();
        RegisterLayersPDF();
        fView.Rect = TRSRectangle{0, 0, 220, 110};
        fView.Params.SetPDF_PaperWidth(0);
        fView.Params.SetPDF_PaperHeight(0);
        TProbeImageLayer* back = fView.AddImage(220, 110);
        back->GetBitmap()->Fill(static_cast<double>(clWhite));
    }
    void TearDown() override { fStarted.reset(); }

    // The page as poppler draws it (RGB rows, four pixels per layer pixel).
    std::string Save(TRSPDFBuilder& B) {
        const std::string f = fDir.File("layers.pdf");
        B.SaveToFile(f, "", "", "", "", "", "", 0.0);
        std::string out;
        EXPECT_EQ(RunToolCapture({"qpdf", "--check", f}, out), 0) << out;
        EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
        return f;
    }

    std::unique_ptr<TRSStaticUnitsScope> fStarted;
    TempDir fDir;
    TOwnerObject fView;
};

TEST_F(LayersPDF, EveryKindDrawsItselfOnOnePage) {
    auto* shape = fView.Add(std::make_unique<TRSShapeLayer>(&fView));
    shape->SetShape(TRSShape::rssEllipse);
    shape->SetPosX(20);
    shape->SetPosY(20);
    shape->SetWidth(60);
    shape->SetHeight(40);
    shape->SetFillColor(clRed);
    shape->SetRotate(30);
    auto* rect = fView.Add(std::make_unique<TRSShapeLayer>(&fView));
    rect->SetShape(TRSShape::rssRectangle);
    rect->SetPosX(120);
    rect->SetPosY(10);
    rect->SetWidth(40);
    rect->SetHeight(30);
    rect->SetFillColor(clBlue);
    auto* line = fView.Add(std::make_unique<TRSLineLayer>(&fView));
    line->SetLinePointsEx(10, 100, 200, 90, false, true);
    auto* poly = fView.Add(std::make_unique<TRSPolylineLayer>(&fView));
    poly->AddPoint(170, 40, TRSPointBase::rspbBitmap, false);
    poly->AddPoint(210, 60, TRSPointBase::rspbBitmap, false);
    poly->AddPoint(180, 80, TRSPointBase::rspbBitmap, false);
    auto* angle = fView.Add(std::make_unique<TRSAngleLayer>(&fView));
    (void)angle;
    auto* text = fView.Add(std::make_unique<TRSTextLayer>(&fView));
    text->SetPosX(100);
    text->SetPosY(60);
    text->SetWidth(110);
    text->SetHeight(30);
    text->SetText("Layer text");
    text->SetBorderColor(clNone);
    text->SetFillColor(clNone);

    TRSPDFBuilder b;
    TProgressRec prog;
    ASSERT_TRUE(AddLayersPageToPDF(&fView, b, fView.Params, prog));
    EXPECT_EQ(b.PageCount(), 1);
    const std::string f = Save(b);
    std::string info;
    EXPECT_EQ(RunToolCapture({"pdfinfo", f}, info), 0);
    EXPECT_NE(info.find("144 x 72 pts"), std::string::npos) << info;
    std::string words;
    EXPECT_EQ(RunToolCapture({"pdftotext", f, "-"}, words), 0);
    EXPECT_NE(words.find("Layer text"), std::string::npos) << words;
    const std::string pdf = ReadAll(f);
    // The ellipse as curves, the rectangle as a filled path, the lines as strokes.
    EXPECT_NE(pdf.find(" c\n"), std::string::npos);
    EXPECT_NE(pdf.find("\n0.00 0.00 1.00 rg"), std::string::npos);
    EXPECT_NE(pdf.find("\nh\nB"), std::string::npos);
    EXPECT_NE(pdf.find("\nS\nQ"), std::string::npos);
    EXPECT_NE(pdf.find("/lm0 Do"), std::string::npos); // the background picture

    // The filled rectangle shows blue where it stands (scale 72/110 of the layers).
    const std::string base = fDir.File("page");
    ASSERT_EQ(RunTool({"pdftoppm", "-r", "440", "-singlefile", f, base}), 0);
    const std::string ppm = ReadAll(base + ".ppm");
    const size_t header = ppm.find("255\n") + 4;
    auto at = [&](int x, int y) {
        const size_t i = header + (static_cast<size_t>(y) * 880 + static_cast<size_t>(x)) * 3;
        return std::string(ppm, i, 3);
    };
    EXPECT_EQ(at(140 * 4, 25 * 4), std::string("\0\0\xff", 3));
    EXPECT_EQ(at(5 * 4, 5 * 4), std::string("\xff\xff\xff", 3));
}

TEST_F(LayersPDF, OneLayerLeavesThePageToTheBitmap) {
    TRSPDFBuilder b;
    TProgressRec prog;
    EXPECT_FALSE(AddLayersPageToPDF(&fView, b, fView.Params, prog));
    EXPECT_EQ(b.PageCount(), 0);
    TObject plain;
    EXPECT_FALSE(AddLayersPageToPDF(&plain, b, fView.Params, prog));
    // Layers without an owner add nothing.
    TRSShapeLayer loose(nullptr);
    b.AddPage(10, 10);
    EXPECT_FALSE(loose.AddToPDF(b));
}

} // namespace layers_pdf_test
