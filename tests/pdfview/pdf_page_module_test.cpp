// The light page module (rspdfpage.so): the engine's core without its Qt binding and without
// qpdf, for programs that only turn pages into images. It must draw, measure and describe a
// page as the engine module does, and a program that registers for pages only must draw its
// pages without binding the engine module.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "codecs_started.h"
#include "file_util.h"
#include "minimal_pdf.h"
#include "pdf_fixture.h"
#include "rastrumio.h"
#include "rspdfium.h"
#include "rspdfium_p.h"
#include "rsxbitmaps.h"

namespace pdf_page_module_test {

using namespace rs;
using namespace rs::test;

// A landscape page turned a quarter (/Rotate 90) with a blue band, text, and a square
// annotation whose appearance is a red box.
std::vector<uint8_t> TurnedPageWithAnnotation() {
    const std::string content = "0.1 0.2 0.9 rg 20 20 160 40 re f BT /F1 24 Tf 30 120 Td (Turned) Tj ET";
    const std::string box = "1 0 0 rg 0 0 40 40 re f";
    return MakePdfObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Rotate 90 /Contents 4 0 R /Resources << /Font "
        "<< /F1 5 0 R >> >> /Annots [6 0 R] >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Annot /Subtype /Square /Rect [200 100 240 140] /AP << /N 7 0 R >> >>",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 40 40] /Length " + std::to_string(box.size()) +
            " >>\nstream\n" + box + "\nendstream",
    });
}

class PdfPageModule : public CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        RegisterPdfEngine();
        ASSERT_TRUE(CheckPdfiumAvailable(true));
        ASSERT_NE(&PdfPageEngine(), &PdfEngine()) << PdfPageEngineFile() << " was not found";
    }
    void TearDown() override {
        RegisterPdfEngine();
        CodecsStarted::TearDown();
    }
};

struct TOpened {
    const TRsPdfTable* Engine = nullptr;
    RsPdfDoc* Doc = nullptr;
    ~TOpened() {
        if (Doc)
            Engine->Close(Doc);
    }
};

void CollectBytes(void* Context, const uint8_t* Data, uint64_t Size) {
    static_cast<std::string*>(Context)->append(reinterpret_cast<const char*>(Data), Size);
}

// One drawing of a page: its rows as the caller lays them out.
struct TDrawing {
    int32_t Code = -1;
    std::vector<uint8_t> Rows;
};

TDrawing Draw(const TOpened& O, int32_t Page, int32_t Width, int32_t Height, double Dpi, int32_t Turns,
              int32_t Flags, uint32_t Paper) {
    TDrawing d;
    const int32_t bpp = (Flags & RS_PDF_RENDER_BGR24) != 0 ? 3 : 4;
    // Rows wider than the pixels, so that a stride mistaken for the width shows.
    const ptrdiff_t stride = static_cast<ptrdiff_t>(Width) * bpp + 5;
    d.Rows.assign(static_cast<size_t>(stride) * static_cast<size_t>(Height), 0xA5);
    O.Engine->SetPixelBudget(O.Doc, int64_t{1} << 28);
    d.Code =
        O.Engine->RenderPage(O.Doc, Page, Width, Height, Dpi, Turns, Flags, Paper, d.Rows.data(), stride);
    return d;
}

// The largest difference of two drawings' bytes, and how many bytes differ.
std::pair<int, size_t> Difference(const TDrawing& A, const TDrawing& B) {
    int most = 0;
    size_t count = 0;
    for (size_t i = 0; i < std::min(A.Rows.size(), B.Rows.size()); ++i) {
        const int d = std::abs(int(A.Rows[i]) - int(B.Rows[i]));
        most = std::max(most, d);
        count += d != 0;
    }
    return {most, count};
}

// Page by page, the same bytes opened in both modules: the page count, each page's size and
// turn, the drawings at 72 and 150 dots an inch in both row layouts, on white and on a
// coloured paper, turned by the caller, stretched into a box and without annotations, the
// information entries, the identifier and the file facts.
TEST_F(PdfPageModule, DrawsMeasuresAndDescribesPagesAsTheEngineModuleDoes) {
    struct TDocCase {
        const char* Name;
        std::vector<uint8_t> Bytes;
        const char* Password;
    };
    const std::vector<TDocCase> docs = {
        {"gs_3pages.pdf", ReadBytes(PdfFixture("gs_3pages.pdf")), ""},
        {"qpdf_objstm.pdf", ReadBytes(PdfFixture("qpdf_objstm.pdf")), ""},
        {"qpdf_linear.pdf", ReadBytes(PdfFixture("qpdf_linear.pdf")), ""},
        {"qpdf_encrypted.pdf", ReadBytes(PdfFixture("qpdf_encrypted.pdf")), "secret"},
        {"viewer_prefs.pdf", ReadBytes(PdfFixture("viewer_prefs.pdf")), ""},
        {"turned page with an annotation", TurnedPageWithAnnotation(), ""},
    };
    struct TDrawCase {
        const char* Name;
        double Dpi; // 0: stretched into Width x Height
        int32_t Width, Height, Turns, Flags;
        uint32_t Paper;
    };
    const TDrawCase draws[] = {
        {"72 dpi, 24-bit rows", 72, 0, 0, 0, RS_PDF_RENDER_ANNOT | RS_PDF_RENDER_BGR24, 0xFFFFFFFF},
        {"72 dpi, 32-bit rows, coloured paper", 72, 0, 0, 0, RS_PDF_RENDER_ANNOT, 0xFF3366CC},
        {"150 dpi, turned once, 24-bit rows, coloured paper", 150, 0, 0, 1,
         RS_PDF_RENDER_ANNOT | RS_PDF_RENDER_BGR24, 0xFFCC6633},
        {"stretched into 64 x 80, turned twice, no annotations", 0, 64, 80, 2, RS_PDF_RENDER_BGR24,
         0xFFFFFFFF},
    };
    for (const TDocCase& c : docs) {
        SCOPED_TRACE(c.Name);
        TOpened full{&PdfEngine()}, light{&PdfPageEngine()};
        int32_t err = 0;
        full.Doc = full.Engine->Open(c.Bytes.data(), c.Bytes.size(), c.Password, &err);
        ASSERT_NE(full.Doc, nullptr) << err;
        light.Doc = light.Engine->Open(c.Bytes.data(), c.Bytes.size(), c.Password, &err);
        ASSERT_NE(light.Doc, nullptr) << err;
        const int32_t pages = full.Engine->PageCount(full.Doc);
        ASSERT_GT(pages, 0);
        EXPECT_EQ(light.Engine->PageCount(light.Doc), pages);
        for (int32_t page = 0; page < std::min(pages, 3); ++page) {
            SCOPED_TRACE("page " + std::to_string(page + 1));
            double fw = 0, fh = 0, lw = 0, lh = 0;
            int32_t frot = 0, ftr = 0, lrot = 0, ltr = 0;
            ASSERT_EQ(full.Engine->PageInfo(full.Doc, page, &fw, &fh, &frot, &ftr), 0);
            ASSERT_EQ(light.Engine->PageInfo(light.Doc, page, &lw, &lh, &lrot, &ltr), 0);
            EXPECT_DOUBLE_EQ(lw, fw);
            EXPECT_DOUBLE_EQ(lh, fh);
            EXPECT_EQ(lrot, frot);
            for (const TDrawCase& d : draws) {
                SCOPED_TRACE(d.Name);
                const bool turned = d.Turns % 2 == 1;
                const int32_t w =
                    d.Dpi > 0 ? static_cast<int32_t>((turned ? fh : fw) * d.Dpi / 72 + 0.5) : d.Width;
                const int32_t h =
                    d.Dpi > 0 ? static_cast<int32_t>((turned ? fw : fh) * d.Dpi / 72 + 0.5) : d.Height;
                const TDrawing a = Draw(full, page, w, h, d.Dpi, d.Turns, d.Flags, d.Paper);
                const TDrawing b = Draw(light, page, w, h, d.Dpi, d.Turns, d.Flags, d.Paper);
                ASSERT_EQ(a.Code, 0);
                ASSERT_EQ(b.Code, 0);
                const auto [most, count] = Difference(a, b);
                EXPECT_EQ(most, 0) << count << " bytes differ";
            }
        }
        for (const char* key : {"Title", "Author", "Subject", "Keywords", "Creator", "Producer",
                                "CreationDate", "ModDate", "Missing"}) {
            std::string a, b;
            EXPECT_EQ(light.Engine->MetaText(light.Doc, key, CollectBytes, &b),
                      full.Engine->MetaText(full.Doc, key, CollectBytes, &a))
                << key;
            EXPECT_EQ(b, a) << key;
        }
        for (int32_t id = 0; id < 2; ++id) {
            std::string a, b;
            EXPECT_EQ(light.Engine->FileIdentifier(light.Doc, id, CollectBytes, &b),
                      full.Engine->FileIdentifier(full.Doc, id, CollectBytes, &a));
            EXPECT_EQ(b, a);
        }
        int32_t fv = 0, fp = 0, ff = 0, fr = 0, lv = 0, lp = 0, lf = 0, lr = 0;
        ASSERT_EQ(full.Engine->DocInfo(full.Doc, &fv, &fp, &ff, &fr), 0);
        ASSERT_EQ(light.Engine->DocInfo(light.Doc, &lv, &lp, &lf, &lr), 0);
        EXPECT_EQ(lv, fv);
        EXPECT_EQ(lp, fp);
        EXPECT_EQ(lf, ff);
    }
    // A wrong password is told as one; bytes that are no document as such.
    const std::vector<uint8_t> locked = ReadBytes(PdfFixture("qpdf_encrypted.pdf"));
    int32_t err = 0;
    EXPECT_EQ(PdfPageEngine().Open(locked.data(), locked.size(), "wrong", &err), nullptr);
    EXPECT_EQ(err, RS_PDF_ERR_PASSWORD);
    const std::string junk = "%PDF-1.4\nthis is not a document\n";
    EXPECT_EQ(PdfPageEngine().Open(reinterpret_cast<const uint8_t*>(junk.data()), junk.size(), "", &err),
              nullptr);
    EXPECT_EQ(err, RS_PDF_ERR_FORMAT);
}

// A program registered for pages only (the command-line converter) counts and draws a PDF
// page through the I/O component with the page module alone: the engine module is not bound,
// and the page, its count and its information are those the engine module gives.
TEST_F(PdfPageModule, APagesOnlyProgramDrawsWithoutTheEngineModule) {
    const auto load = [](TRSBitmap& B, TIOParams& Params) {
        TRastrumIO io(nullptr);
        io.SetAttachedRSBitmap(&B);
        io.Params().SetImageIndex(1);
        const bool ok = io.LoadFromFilePDF(PdfFixture("gs_3pages.pdf"), 0, 0, "");
        Params.Assign(io.Params());
        return ok;
    };
    TRSBitmap viaEngine, viaPages;
    TIOParams engineParams, pageParams;
    ASSERT_TRUE(load(viaEngine, engineParams));
    ResetPdfiumImportsForTesting();
    RegisterPdfPageEngine();
    ASSERT_TRUE(load(viaPages, pageParams));
    EXPECT_FALSE(PdfiumLoaded());
    EXPECT_EQ(pageParams.ImageCount(), 3);
    EXPECT_EQ(pageParams.PDF_Title(), engineParams.PDF_Title());
    EXPECT_EQ(pageParams.PDF_FileVersion(), engineParams.PDF_FileVersion());
    ASSERT_EQ(viaPages.Width(), viaEngine.Width());
    ASSERT_EQ(viaPages.Height(), viaEngine.Height());
    for (int32_t y = 0; y < viaPages.Height(); ++y)
        ASSERT_EQ(
            std::memcmp(viaPages.GetScanLine(y), viaEngine.GetScanLine(y), size_t(viaPages.Width()) * 3), 0)
            << "row " << y;
}

} // namespace pdf_page_module_test
