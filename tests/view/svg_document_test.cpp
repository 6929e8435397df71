// A view saved as SVG through its I/O component: the document is well-formed (xmllint),
// UTF-8 with its declaration, carries the turned layer's rotation about its box centre, the
// safe link only, the opacity with ".", embeds an opaque picture as JPEG and a transparent
// one as PNG (both decoded by Pillow), leaves hidden layers and masks out, renders in
// rsvg-convert like our own composite, and a view with nothing visible writes no file.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <memory>
#include <string>

#include "file_util.h"
#include "graphics.h"
#include "offscreen_view.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rssettings.h"
#include "rsxlayers.h"
#include "rsxsvg.h"
#include "string_count.h"
#include "tbitmap_pixels.h"
#include "tool_runner.h"

namespace rs {
namespace svg_document_test {

class SvgDocument : public test::TCodecsStartedTest {
  protected:
    void SetUp() override {
        TCodecsStartedTest::SetUp();
        GetGlobalSettings()->SetUseGDIPlus(true);
    }
    // A view over a W x H image of Colour at the client's origin, zoom 100.
    std::unique_ptr<TRastrumView> View(int32_t W, int32_t H, TColor Colour) {
        auto v = test::OffscreenView(W, H);
        v->SetCenter(false);
        v->RSBitmap()->Allocate(W, H, TRSPixelFormat::rs24RGB);
        v->RSBitmap()->Fill(static_cast<double>(Colour));
        v->Update();
        return v;
    }
    TRSTextLayer* AddText(TRastrumView& V, const std::string& Text, int32_t X, int32_t Y, int32_t W,
                          int32_t H, TColor Fill) {
        auto l = std::make_unique<TRSTextLayer>(&V);
        TFont f;
        f.SetName("DejaVu Sans");
        f.SetHeight(-14);
        f.SetColor(clBlack);
        l->SetFont(f);
        l->SetText(Text);
        l->SetFillColor(Fill);
        l->SetBounds(X, Y, W, H);
        auto* p = l.get();
        V.LayersAdd(std::move(l));
        return p;
    }
    // An image layer W x H of Colour with a transparent square in its middle.
    TRSImageLayer* AddHoledImage(TRastrumView& V, int32_t X, int32_t Y, int32_t W, int32_t H, TColor Colour) {
        auto l = std::make_unique<TRSImageLayer>(&V, W, H);
        TRSBitmap* b = l->Bitmap();
        b->Fill(static_cast<double>(Colour));
        b->AlphaFill(255, false);
        for (int32_t y = H / 4; y < 3 * H / 4; ++y)
            for (int32_t x = W / 4; x < 3 * W / 4; ++x)
                b->SetAlpha(x, y, 0);
        l->SetBounds(X, Y, W, H);
        auto* p = l.get();
        V.LayersAdd(std::move(l));
        return p;
    }
    std::string Save(TRastrumView& V, const std::string& Name) {
        const std::string file = tmp.File(Name);
        V.IO().SaveToFile(file, 0);
        return file;
    }
    // rsvg-convert's rendering of SvgFile (placed by its viewBox) against the view's composite over a magenta
    // background that no layer uses: IoU of the rendering's alpha mask (alpha >= 128) and of
    // the composite's non-magenta pixels, and the largest channel difference at Points (a
    // Python list of (x, y); 0 for none).
    void CompareRendered(TRastrumView& V, const std::string& SvgFile, const std::string& Points, double& IoU,
                         int& Diff) {
        TRSBitmap ours = test::ComposeView(V, V.Width(), V.Height());
        const std::string ourPPM = tmp.File("ours.ppm");
        test::WriteTBitmapPPM(*ours.VclBitmap(), ourPPM);
        const std::string png = tmp.File("rsvg.png");
        ASSERT_EQ(test::RunTool({"rsvg-convert", "-o", png, SvgFile}), 0);
        const std::string script =
            "import sys, numpy as np\n"
            "from PIL import Image\n"
            "import re\n"
            "r0 = np.asarray(Image.open(sys.argv[1]).convert('RGBA'), dtype=np.int32)\n"
            "o = np.asarray(Image.open(sys.argv[2]).convert('RGB'), dtype=np.int32)\n"
            "vx, vy, vw, vh = map(int, re.search(r'viewBox=\"([-0-9 ]+)\"', "
            "open(sys.argv[3]).read()).group(1).split())\n"
            "if r0.shape[:2] != (vh, vw): print('size', r0.shape, vw, vh); sys.exit(2)\n"
            "r = np.zeros(o.shape[:2] + (4,), dtype=np.int32)\n"
            "for y in range(o.shape[0]):\n"
            "    for x in range(o.shape[1]):\n"
            "        if 0 <= y - vy < vh and 0 <= x - vx < vw: r[y, x] = r0[y - vy, x - vx]\n"
            "rm = r[:, :, 3] >= 128\n"
            "om = ~((o[:, :, 0] == 255) & (o[:, :, 1] == 0) & (o[:, :, 2] == 255))\n"
            "iou = (rm & om).sum() / max(1, (rm | om).sum())\n"
            "pts = " +
            Points +
            "\n"
            "diff = max([int(np.abs(r[y, x, :3] - o[y, x]).max()) for x, y in pts] + [0])\n"
            "print(iou, diff)\n";
        std::string out;
        ASSERT_EQ(test::RunToolCapture({Python(), "-c", script, png, ourPPM, SvgFile}, out), 0) << out;
        ASSERT_EQ(std::sscanf(out.c_str(), "%lf %d", &IoU, &Diff), 2) << out;
        std::printf("rendered against composite: IoU %.4f, largest difference at the fills %d\n", IoU, Diff);
    }
    static std::string Python() {
        std::string py;
        EXPECT_TRUE(test::FoundPython("PIL.Image, numpy", py));
        return py;
    }
};

TEST_F(SvgDocument, ViewExportsWellFormedUtf8WithItsLayers) {
    RS_REQUIRE_TOOLS("xmllint");
    auto v = View(200, 150, TColor(0x00F0C080)); // opaque background picture
    v->IO().Params().SetSVG_ImageCompression(0); // automatic: JPEG when opaque, else PNG
    AddHoledImage(*v, 20, 90, 60, 40, clRed);
    TRSTextLayer* label = AddText(*v,
                                  "Gr\xC3\xB6\xC3\x9F"
                                  "e 90\xC2\xB0 <&>",
                                  100, 10, 90, 40, clYellow);
    label->SetBorderColor(clBlack);
    label->SetBorderWidth(2);
    label->SetURL("javascript:alert(1)");
    TRSTextLayer* turned = AddText(*v, "turned", 110, 70, 80, 50, clLime);
    turned->SetRotate(30);
    turned->SetOpacity(0.5);
    turned->SetURL("https://example.org/?a=1&b=2");
    AddText(*v, "HIDDEN-LAYER", 0, 0, 50, 20, clNone)->SetVisible(false);
    AddText(*v, "MASK-LAYER", 0, 0, 50, 20, clNone)->SetIsMask(true);

    const std::string file = Save(*v, "view.svg");
    ASSERT_FALSE(v->IO().Aborting());
    EXPECT_EQ(v->IO().Params().FileName(), file);
    EXPECT_EQ(v->IO().Params().FileType(), 31);
    const std::string doc = test::ReadAll(file);
    EXPECT_EQ(test::RunTool({"xmllint", "--noout", file}), 0) << doc.substr(0, 2000);
    EXPECT_EQ(doc.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<svg width=\"200px\" height=\"150px\" "
                        "viewBox=\"0 0 200 150\" version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\" "
                        "xmlns:xlink=\"http://www.w3.org/1999/xlink\">\r\n<!-- Created with Rastrum ",
                        0),
              0u)
        << doc.substr(0, 400);
    EXPECT_TRUE(doc.ends_with("</svg>\r\n"));
    // The label wraps in its 90-pixel box: UTF-8 as it stands, the degree sign and the
    // markup characters as entities.
    EXPECT_NE(doc.find(">Gr\xC3\xB6\xC3\x9F"
                       "e 90&#176;</text>"),
              std::string::npos);
    EXPECT_NE(doc.find(">&lt;&amp;&gt;</text>"), std::string::npos);
    // The turned layer: its text turned about the box centre (150, 95), half opaque, linked.
    EXPECT_NE(doc.find("transform=\"rotate(-30 150 95)\"  opacity=\"0.5\""), std::string::npos);
    EXPECT_NE(doc.find("<a href=\"https://example.org/?a=1&amp;b=2\">"), std::string::npos);
    EXPECT_EQ(doc.find("javascript"), std::string::npos);
    EXPECT_EQ(doc.find("HIDDEN-LAYER"), std::string::npos);
    EXPECT_EQ(doc.find("MASK-LAYER"), std::string::npos);

    // The embedded pictures as Pillow reads them: the background JPEG, the holed layer PNG.
    const std::string py = Python();
    const char* script =
        "import sys, re, base64, io\n"
        "from PIL import Image\n"
        "doc = open(sys.argv[1], encoding='utf-8').read()\n"
        "for kind, data in re.findall(r'data:image/(\\w+);base64,([^\"]*)', doc):\n"
        "    im = Image.open(io.BytesIO(base64.b64decode(data)))\n"
        "    im.load()\n"
        "    if im.mode == 'RGBA':\n"
        "        a = im.getchannel('A')\n"
        "        print(kind, im.format, im.size[0], im.size[1], a.getpixel((30, 20)), "
        "a.getpixel((1, 1)), im.getpixel((1, 1))[:3])\n"
        "    else:\n"
        "        print(kind, im.format, im.size[0], im.size[1], im.convert('RGB').getpixel((5, 5)))\n";
    std::string out;
    ASSERT_EQ(test::RunToolCapture({py, "-c", script, file}, out), 0) << out;
    // JPEG keeps the colour within its quality; the PNG exactly, with its hole.
    EXPECT_EQ(out.rfind("jpeg JPEG 200 150 (", 0), 0u) << out;
    const int r = std::stoi(out.substr(out.find('(') + 1));
    EXPECT_NEAR(r, 0x80, 4) << out;
    EXPECT_NE(out.find("\npng PNG 60 40 0 255 (255, 0, 0)"), std::string::npos) << out;
}

TEST_F(SvgDocument, RenderedLikeOurComposite) {
    RS_REQUIRE_TOOLS("rsvg-convert");
    // Layer 0 hidden: the document holds only the layers; our composite shows them over the
    // view's background colour, which no layer uses.
    const TColor magenta = TColor(0x00FF00FF);
    auto v = View(200, 150, clWhite);
    v->SetBackground(magenta);
    v->GetLayer(0)->SetVisible(false);
    AddHoledImage(*v, 10, 10, 80, 60, clBlue);
    TRSTextLayer* a = AddText(*v, "Box", 100, 20, 90, 50, clYellow);
    a->SetBorderColor(clGreen);
    a->SetBorderWidth(4);
    AddText(*v, "Second box", 20, 90, 160, 50, TColor(0x0000A0FF));
    v->Update();
    const std::string file = Save(*v, "layers.svg");
    ASSERT_FALSE(v->IO().Aborting());
    double iou = 0;
    int diff = 999;
    CompareRendered(*v, file, "[(50, 15), (150, 60), (60, 130), (130, 100)]", iou, diff);
    EXPECT_GE(iou, 0.95);
    EXPECT_LE(diff, 3); // solid fills of boxes and picture
}

TEST_F(SvgDocument, EveryKindOfLayerInOneDocument) {
    RS_REQUIRE_TOOLS("xmllint", "rsvg-convert");
    const TColor magenta = TColor(0x00FF00FF);
    auto v = View(240, 160, clWhite);
    v->SetBackground(magenta);
    v->GetLayer(0)->SetVisible(false);
    AddHoledImage(*v, 5, 5, 60, 40, clBlue);
    AddText(*v, "Text", 170, 5, 60, 30, clYellow);
    {
        auto l = std::make_unique<TRSShapeLayer>(v.get());
        l->SetShape(TRSShape::rssEllipse);
        l->SetBounds(80, 5, 70, 50);
        l->SetBorderColor(clNone);
        l->SetFillColor(clGreen);
        v->LayersAdd(std::move(l));
        // No border and no fill: written as a picture of itself (a transparent one).
        auto e = std::make_unique<TRSShapeLayer>(v.get());
        e->SetBounds(5, 120, 20, 20);
        e->SetBorderColor(clNone);
        e->SetBorderWidth(0);
        e->SetFillColor(clNone);
        v->LayersAdd(std::move(e));
    }
    {
        auto l = std::make_unique<TRSLineLayer>(v.get());
        l->SetLinePointsEx(20, 80, 120, 80, false, false);
        l->SetLineColor(clBlack);
        l->SetLineWidth(4);
        l->SetStartShape(TRSLineEndShape::rsesCircle);
        l->SetEndShape(TRSLineEndShape::rsesArrow);
        l->SetShapeSize(12);
        v->LayersAdd(std::move(l));
    }
    {
        auto l = std::make_unique<TRSPolylineLayer>(v.get());
        const TPoint pts[] = {{140, 70}, {230, 80}, {200, 150}, {150, 140}};
        l->SetPoints(pts, true, TRSPointBase::rspbBitmap);
        l->SetBorderColor(clNone);
        l->SetBorderWidth(0);
        l->SetFillColor(clRed);
        v->LayersAdd(std::move(l));
    }
    {
        auto l = std::make_unique<TRSAngleLayer>(v.get());
        const TPoint pts[] = {{40, 100}, {40, 150}, {110, 150}};
        l->SetPoints(pts, TRSPointBase::rspbBitmap);
        l->SetLineColor(clBlack);
        l->SetLineWidth(3);
        // No label: the renderer places text by its baseline where the document asks for the
        // text's top edge ("text-before-edge", which it does not know), so a label standing
        // free outside any box lands elsewhere. The text layer's label stays, inside its box.
        l->SetLabelText("");
        v->LayersAdd(std::move(l));
    }
    v->Update();
    test::ComposeView(*v, 240, 160); // lays the drawn kinds out
    const std::string file = Save(*v, "kinds.svg");
    ASSERT_FALSE(v->IO().Aborting());
    const std::string doc = test::ReadAll(file);
    EXPECT_EQ(test::RunTool({"xmllint", "--noout", file}), 0) << doc.substr(0, 3000);
    for (const char* element : {"<image ", "<ellipse ", " <line ", "<polygon ", "<text "})
        EXPECT_NE(doc.find(element), std::string::npos) << element;
    EXPECT_EQ(test::CountOccurrences(doc, "<image "), 2u)
        << "the holed picture and the invisible shape's picture";
    EXPECT_GE(test::CountOccurrences(doc, " <line "), 3u) << "the line and the angle's two arms";
    double iou = 0;
    int diff = 0;
    CompareRendered(*v, file, "[]", iou, diff);
    EXPECT_GE(iou, 0.95);
}

TEST_F(SvgDocument, NumbersAreTheSameUnderAGermanLocale) {
    auto v = View(60, 40, clWhite);
    TRSTextLayer* t = AddText(*v, "x", 5, 5, 40, 20, clYellow);
    t->SetOpacity(0.5);
    t->SetRotate(30.5);
    TProgressRec prog;
    const std::string plain = SVGDocument(v.get(), nullptr, 8, prog);
    ASSERT_NE(plain.find("opacity=\"0.5\""), std::string::npos);
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        FAIL() << test::NotInstalled("the locale de_DE.UTF-8", "locales-all");
    const std::locale oldGlobal = std::locale::global(std::locale("de_DE.UTF-8"));
    const std::string german = SVGDocument(v.get(), nullptr, 8, prog);
    std::locale::global(oldGlobal);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(german, plain);
}

TEST_F(SvgDocument, NothingVisibleWritesNoFileAndAborts) {
    auto v = View(40, 30, clWhite);
    v->GetLayer(0)->SetVisible(false);
    const std::string file = Save(*v, "none.svg");
    EXPECT_TRUE(v->IO().Aborting());
    EXPECT_FALSE(std::filesystem::exists(file));
    // A mask alone is no content either; a stream stays untouched.
    v->GetLayer(0)->SetVisible(true);
    v->GetLayer(0)->SetIsMask(true);
    TMemoryStream s;
    v->IO().SaveToStream(s, 31);
    EXPECT_TRUE(v->IO().Aborting());
    EXPECT_EQ(s.Size(), 0);
    // An earlier file of that name is left as it was.
    test::WriteAll(file, "keep");
    v->IO().SaveToFile(file, 0);
    EXPECT_TRUE(v->IO().Aborting());
    EXPECT_EQ(test::ReadAll(file), "keep");
}

} // namespace svg_document_test
} // namespace rs
