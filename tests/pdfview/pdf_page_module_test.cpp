// The light page module (rspdfpage.so): the engine's core without its Qt binding and without
// qpdf, for programs that only turn pages into images. It must draw, measure and describe a
// page as the engine module does, and a program that registers for pages only must draw its
// pages without binding the engine module.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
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
#include "rspdfrender.h"
#include "rspdfwrite_register.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"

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

// A page handed as rows (the engine's own drawing, R, G, B) is the page drawn into a buffer
// (B, G, R), byte for byte: at 72 and 150 dots an inch, turned, on a coloured paper, without
// annotations, and into more or fewer pixels than the engine draws (padded with the paper,
// or cut). A caller that stops the rows gets no row after, and its answer back.
TEST_F(PdfPageModule, HandsADrawnPagesRowsAsTheyAreDrawnIntoABuffer) {
    const TRsPdfPageRows* rows = PdfPageRowsEngine(PdfPageEngine());
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(PdfPageRowsEngine(PdfEngine()), nullptr) << "the viewer's module hands no rows";
    struct TDocCase {
        const char* Name;
        std::vector<uint8_t> Bytes;
    };
    const std::vector<TDocCase> docs = {
        {"gs_3pages.pdf", ReadBytes(PdfFixture("gs_3pages.pdf"))},
        {"turned page with an annotation", TurnedPageWithAnnotation()},
    };
    struct TDrawCase {
        const char* Name;
        double Dpi;
        int32_t MoreWidth, MoreHeight, Turns, Flags;
        uint32_t Paper;
    };
    const TDrawCase draws[] = {
        {"72 dpi", 72, 0, 0, 0, RS_PDF_RENDER_ANNOT, 0xFFFFFFFF},
        {"150 dpi, turned once, coloured paper", 150, 0, 0, 1, RS_PDF_RENDER_ANNOT, 0xFFCC6633},
        {"100 dpi, no annotations", 100, 0, 0, 0, 0, 0xFFFFFFFF},
        {"padded on the right and below", 72, 7, 3, 0, RS_PDF_RENDER_ANNOT, 0xFF3366CC},
        {"cut on the right, padded below", 72, -9, 2, 2, RS_PDF_RENDER_ANNOT, 0xFF3366CC},
        {"cut on both sides", 96, -4, -6, 0, RS_PDF_RENDER_ANNOT, 0xFFFFFFFF},
    };
    struct TRows {
        explicit TRows(int32_t W, int32_t Stop = -1) : Width(W), StopAfter(Stop) {}
        int32_t Width;
        int32_t StopAfter; // rows taken before answering to stop (-1: never)
        std::vector<uint8_t> Bytes;
        int32_t Count = 0;
    };
    const auto take = [](void* Context, uint8_t* First, ptrdiff_t Stride, int32_t Count) -> int32_t {
        auto& r = *static_cast<TRows*>(Context);
        for (int32_t i = 0; i < Count; ++i, ++r.Count) {
            if (r.Count == r.StopAfter)
                return 42;
            const uint8_t* row = First + i * Stride;
            r.Bytes.insert(r.Bytes.end(), row, row + static_cast<ptrdiff_t>(r.Width) * 3);
        }
        return 0;
    };
    for (const TDocCase& c : docs) {
        SCOPED_TRACE(c.Name);
        TOpened light{&PdfPageEngine()};
        int32_t err = 0;
        light.Doc = light.Engine->Open(c.Bytes.data(), c.Bytes.size(), "", &err);
        ASSERT_NE(light.Doc, nullptr) << err;
        for (int32_t page = 0; page < std::min(light.Engine->PageCount(light.Doc), 2); ++page) {
            SCOPED_TRACE("page " + std::to_string(page + 1));
            double pw = 0, ph = 0;
            int32_t rot = 0, tr = 0;
            ASSERT_EQ(light.Engine->PageInfo(light.Doc, page, &pw, &ph, &rot, &tr), 0);
            for (const TDrawCase& d : draws) {
                SCOPED_TRACE(d.Name);
                const bool turned = d.Turns % 2 == 1;
                const int32_t w = static_cast<int32_t>((turned ? ph : pw) * d.Dpi / 72 + 0.5) + d.MoreWidth;
                const int32_t h = static_cast<int32_t>((turned ? pw : ph) * d.Dpi / 72 + 0.5) + d.MoreHeight;
                const TDrawing buffer =
                    Draw(light, page, w, h, d.Dpi, d.Turns, d.Flags | RS_PDF_RENDER_BGR24, d.Paper);
                ASSERT_EQ(buffer.Code, 0);
                // The buffer's rows (B, G, R, 5 bytes of padding) as R, G, B without padding.
                std::vector<uint8_t> want;
                for (int32_t y = 0; y < h; ++y)
                    for (int32_t x = 0; x < w; ++x) {
                        const uint8_t* px = buffer.Rows.data() + (static_cast<size_t>(w) * 3 + 5) * y + x * 3;
                        want.insert(want.end(), {px[2], px[1], px[0]});
                    }
                TRows got(w);
                ASSERT_EQ(
                    rows->RenderPageRows(light.Doc, page, w, h, d.Dpi, d.Turns, d.Flags, d.Paper, take, &got),
                    0);
                EXPECT_EQ(got.Count, h);
                EXPECT_TRUE(got.Bytes == want);
            }
            TRows stopped(100, 5);
            EXPECT_EQ(rows->RenderPageRows(light.Doc, page, 100, 120, 72, 0, RS_PDF_RENDER_ANNOT, 0xFFFFFFFF,
                                           take, &stopped),
                      42);
            EXPECT_EQ(stopped.Count, 5);
            EXPECT_EQ(stopped.Bytes.size(), 5u * 300);
        }
        // What the module cannot hand: a page it does not have, paper left transparent, no
        // resolution.
        TRows none(10);
        EXPECT_EQ(rows->RenderPageRows(light.Doc, 7, 10, 10, 72, 0, 0, 0xFFFFFFFF, take, &none),
                  RS_PDF_ERR_PAGE);
        EXPECT_NE(rows->RenderPageRows(light.Doc, 0, 10, 10, 72, 0, RS_PDF_RENDER_TRANSPARENT, 0xFFFFFFFF,
                                       take, &none),
                  0);
        EXPECT_NE(rows->RenderPageRows(light.Doc, 0, 10, 10, 0, 0, 0, 0xFFFFFFFF, take, &none), 0);
        EXPECT_EQ(none.Count, 0);
    }
}

// The component's conversion of a PDF page into an image file in a program registered for
// pages only: the page module's rows go straight into the writer (the component's bitmap stays
// empty), and the file is the one a load and a save of the page write, for every page and
// for each writer of rows; the parameters are those of the load. The viewer's module, and a
// page fitted to a load size, go the whole-image way with the same result; a page the document
// does not have fails with nothing written; what the caller's rows raise passes on.
TEST_F(PdfPageModule, APageConvertsRowByRowIntoTheFileALoadAndASaveWrite) {
    // The PDF format's record: its reader of rows and its load of a page.
    RegisterPDFWriteUnit();
    TempDir dir;
    const std::string doc = dir.File("doc.pdf");
    {
        const std::vector<uint8_t> three = ReadBytes(PdfFixture("gs_3pages.pdf"));
        WriteAll(doc, three);
        WriteAll(dir.File("turned.pdf"), TurnedPageWithAnnotation());
    }
    // Through a load and a save of the whole page.
    const auto loadAndSave = [&](const std::string& In, int32_t Index, const std::string& Out, int32_t Code,
                                 TIOParams& Params) {
        TRSBitmap b;
        auto io = TRastrumIO::CreateFromBitmap(&b);
        io->Params().SetImageIndex(Index);
        if (!io->LoadFromFile(In, ft::PDF))
            return false;
        io->SaveToFile(Out, Code);
        Params.Assign(io->Params());
        return !io->Aborting();
    };
    struct TCase {
        const char* In;
        int32_t Index;
        const char* Out;
        int32_t Code;
    };
    const TCase cases[] = {
        {"doc.pdf", 0, "p1.ppm", ft::PXM},   {"doc.pdf", 1, "p2.ppm", ft::PXM},
        {"doc.pdf", 2, "p3.png", ft::PNG},   {"doc.pdf", 1, "p2.jpg", ft::JPEG},
        {"turned.pdf", 0, "t.ppm", ft::PXM},
    };
    for (const bool pagesOnly : {true, false}) {
        SCOPED_TRACE(pagesOnly ? "page module" : "viewer's module");
        ResetPdfiumImportsForTesting();
        if (pagesOnly)
            RegisterPdfPageEngine();
        else
            RegisterPdfEngine();
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Out);
            TIOParams loaded;
            ASSERT_TRUE(loadAndSave(dir.File(c.In), c.Index, dir.File(std::string("whole-") + c.Out), c.Code,
                                    loaded));
            TRSBitmap b;
            auto io = TRastrumIO::CreateFromBitmap(&b);
            io->Params().SetImageIndex(c.Index);
            ASSERT_EQ(io->ConvertFile(dir.File(c.In), ft::PDF, dir.File(c.Out), c.Code),
                      TRastrumIO::TConvertResult::crDone);
            EXPECT_EQ(b.IsEmpty(), pagesOnly) << "rows straight to the writer with the page module only";
            EXPECT_TRUE(ReadAll(dir.File(c.Out)) == ReadAll(dir.File(std::string("whole-") + c.Out)));
            EXPECT_EQ(io->Params().Width(), loaded.Width());
            EXPECT_EQ(io->Params().Height(), loaded.Height());
            EXPECT_EQ(io->Params().DpiX(), loaded.DpiX());
            EXPECT_EQ(io->Params().ImageCount(), loaded.ImageCount());
            EXPECT_EQ(io->Params().OriginalWidth(), loaded.OriginalWidth());
            EXPECT_EQ(io->Params().PDF_Title(), loaded.PDF_Title());
        }
    }
    ResetPdfiumImportsForTesting();
    RegisterPdfPageEngine();
    // Fitted to a load size: the bitmap is filled, as a load fills it.
    {
        TIOParams loaded;
        TRSBitmap whole;
        auto wio = TRastrumIO::CreateFromBitmap(&whole);
        wio->Params().SetLoadToWidth(100);
        wio->Params().SetLoadToHeight(100);
        ASSERT_TRUE(wio->LoadFromFile(doc, ft::PDF));
        wio->SaveToFile(dir.File("whole-fit.ppm"), ft::PXM);
        TRSBitmap b;
        auto io = TRastrumIO::CreateFromBitmap(&b);
        io->Params().SetLoadToWidth(100);
        io->Params().SetLoadToHeight(100);
        ASSERT_EQ(io->ConvertFile(doc, ft::PDF, dir.File("fit.ppm"), ft::PXM),
                  TRastrumIO::TConvertResult::crDone);
        EXPECT_FALSE(b.IsEmpty());
        EXPECT_TRUE(ReadAll(dir.File("fit.ppm")) == ReadAll(dir.File("whole-fit.ppm")));
    }
    // Page 4 of 3: a failed read, nothing written, the count on record.
    TRSBitmap b;
    auto io = TRastrumIO::CreateFromBitmap(&b);
    io->Params().SetImageIndex(3);
    EXPECT_EQ(io->ConvertFile(doc, ft::PDF, dir.File("p4.ppm"), ft::PXM),
              TRastrumIO::TConvertResult::crReadFailed);
    EXPECT_EQ(dir.Entries().count("p4.ppm"), 0u);
    // The document's rows through TPdfPage: what the caller raises comes back out of the module.
    TPdfDocument pages(TPdfDocument::TPageImagesOnly{});
    pages.LoadFromFile(doc, "", TPdfDocumentLoadOption::dloMemory);
    ASSERT_TRUE(pages.CanDrawRows());
    EXPECT_THROW(
        pages.Pages(0).DrawRows(50, 60, TPdfPageRotation::prNormal, 0, 0xFFFFFFFF, 72,
                                [](uint8_t*, ptrdiff_t, int32_t) -> bool { throw std::runtime_error("x"); }),
        std::runtime_error);
    int32_t taken = 0;
    EXPECT_TRUE(pages.Pages(0).DrawRows(50, 60, TPdfPageRotation::prNormal, 0, 0xFFFFFFFF, 72,
                                        [&taken](uint8_t*, ptrdiff_t, int32_t Count) {
                                            taken += Count;
                                            return true;
                                        }));
    EXPECT_EQ(taken, 60);
    EXPECT_FALSE(pages.Pages(0).DrawRows(50, 60, TPdfPageRotation::prNormal, 0, 0xFFFFFFFF, 0,
                                         [](uint8_t*, ptrdiff_t, int32_t) { return true; }))
        << "rows are drawn at a resolution only";
}

// A page holding one 512 x 512 photograph-sized image stored raw: most of the file's bytes
// are read only while the page is drawn.
std::vector<uint8_t> PageWithALargeImage() {
    std::string pixels(512 * 512 * 3, '\0');
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<char>((i * 7 + i / 1536) & 0xFF);
    const std::string content = "q 400 0 0 400 100 100 cm /Im Do Q";
    return MakePdfObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 600] /Contents 4 0 R /Resources << /XObject << "
        "/Im 5 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /XObject /Subtype /Image /Width 512 /Height 512 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
        "/Length " +
            std::to_string(pixels.size()) + " >>\nstream\n" + pixels + "\nendstream",
    });
}

// A document in a file is handed to the engine as the file's own pages, not a fresh copy of
// them: a byte written into the file later shows in the document's bytes. A file cut shorter
// after the document opened and before its page is drawn fails the read, whatever the cut
// left (the pages past it read as zeros), never with a bus error that would end the program;
// the same file uncut reads whole.
TEST_F(PdfPageModule, AFileIsReadThroughItsOwnPagesAndAFileCutMeanwhileFailsTheRead) {
    RegisterPdfPageEngine();
    TempDir dir;
    const std::string path = dir.File("photo.pdf");
    const std::vector<uint8_t> original = PageWithALargeImage();
    WriteAll(path, original);
    {
        TPdfDocument doc(TPdfDocument::TPageImagesOnly{});
        TFileStream file(path, fmOpenRead);
        doc.LoadFromStream(file);
        ASSERT_TRUE(doc.Active());
        EXPECT_EQ(file.Position(), file.Size());
        ASSERT_EQ(doc.DataSize(), original.size());
        const size_t at = original.size() / 2;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "Z", 1, static_cast<off_t>(at)), 1);
        ::close(fd);
        EXPECT_EQ(doc.Data()[at], 'Z');
        EXPECT_FALSE(doc.BytesShrunk());
    }
    // Cuts the file to Cut bytes when the page is about to be drawn (-1: leaves it).
    struct TCuttingSink : TRSRowSink {
        std::string Path;
        int64_t Cut = -1;
        int32_t Rows = 0;
        bool Start(int32_t, int32_t, TRSPixelFormat, TIOParams&) override {
            return Cut < 0 || ::truncate(Path.c_str(), static_cast<off_t>(Cut)) == 0;
        }
        bool Put(uint8_t* const*, int32_t Count) override {
            Rows += Count;
            return true;
        }
        bool Finish() override { return true; }
    };
    struct TCase {
        const char* What;
        int64_t Cut;
        TRSRowReadResult Result;
    };
    const TCase cases[] = {
        {"emptied", 0, TRSRowReadResult::rrrFailed},
        {"cut in its first page", 100, TRSRowReadResult::rrrFailed},
        {"cut inside the image", static_cast<int64_t>(original.size() / 2), TRSRowReadResult::rrrFailed},
        {"cut before its last byte", static_cast<int64_t>(original.size() - 1), TRSRowReadResult::rrrFailed},
        {"left whole", -1, TRSRowReadResult::rrrDone},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        WriteAll(path, original);
        TFileStream file(path, fmOpenRead);
        TIOParams params;
        bool aborting = false;
        TProgressRec progress;
        progress.Aborting = &aborting;
        TCuttingSink sink;
        sink.Path = path;
        sink.Cut = c.Cut;
        EXPECT_EQ(ReadPdfPageRows(file, params, progress, sink), c.Result);
        EXPECT_EQ(aborting, c.Result == TRSRowReadResult::rrrFailed);
        EXPECT_EQ(params.Width(), 600);
    }
}

} // namespace pdf_page_module_test
