// Hostile documents: huge pages, a page tree of 100,000 pages, a claimed count the tree does
// not hold, a deep outline, attachments that decode to gigabytes, and the fuzzing corpus; each is opened,
// counted, rendered, read and walked in a child that must stay within its memory bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "file_util.h"
#include "forked_child.h"
#include "hostile_pdf.h"
#include "input_memory_bound.h"
#include "minimal_pdf.h"
#include "pdf_fixture.h"
#include "rspdfdocument.h"
#include "rspdfium.h"
#include "rspdfium_p.h"
#include "rspdfrender.h"
#include "rsxbitmaps.h"

namespace pdf_hostile_test {

using namespace rs;
using namespace rs::test;

std::vector<uint8_t> Fixture(const std::string& Name) {
    return ReadBytes(PdfFixture(Name));
}

// A document of Pages pages of 200 x 200 points, a page tree of one level.
std::vector<uint8_t> ManyPages(int32_t Pages) {
    TPdfBuilder pdf;
    pdf.Object("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int32_t i = 0; i < Pages; ++i)
        kids += std::to_string(3 + i) + " 0 R ";
    pdf.Object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(Pages) + " >>");
    for (int32_t i = 0; i < Pages; ++i)
        pdf.Object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    return pdf.Bytes();
}

// A stream object of the dictionary entries Entries holding Data.
std::string Stream(const std::string& Entries, const std::string& Data) {
    return "<< " + Entries + " /Length " + std::to_string(Data.size()) + " >>\nstream\n" + Data +
           "\nendstream";
}

// A document whose page tree names its one page Names times (and counts as many).
std::vector<uint8_t> OnePageNamed(int32_t Names) {
    TPdfBuilder pdf;
    pdf.Object("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int32_t i = 0; i < Names; ++i)
        kids += "3 0 R ";
    pdf.Object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(Names) + " >>");
    pdf.Object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    return pdf.Bytes();
}

void Exercise(const std::vector<uint8_t>& Bytes) {
    TPdfDocument doc;
    try {
        doc.LoadFromBytes(Bytes);
        if (!doc.Active())
            return;
        (void)doc.GetBookmarks();
        (void)doc.Attachments().Count();
        if (doc.PageCount() == 0)
            return;
        TRSBitmap b;
        TRSPdfRenderInfo info;
        RenderPdfPage(&b, doc, 0, kPdfRenderAnnotations, 0xFFFFFFFF, TPdfPageRotation::prNormal, info, 64,
                      64);
        try {
            RenderPdfPage(&b, doc, doc.PageCount() - 1, 0, 0xFFFFFFFF, TPdfPageRotation::prNormal, info);
        } catch (const EPdfException&) {
        }
        (void)doc.Pages(0).ReadText(0, doc.Pages(0).GetCharCount());
    } catch (const EPdfException&) {
    }
}

class PdfHostile : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterPdfEngine();
        ASSERT_TRUE(CheckPdfiumAvailable(true));
    }
};

// A document drawn through the engine module or through the light page module: the bounds
// before drawing hold in both.
enum class TDrawnBy : uint8_t { EngineModule, PageModule };

class TTestDocument {
  public:
    explicit TTestDocument(TDrawnBy By)
        : fDoc(By == TDrawnBy::PageModule ? std::make_unique<TPdfDocument>(TPdfDocument::TPageImagesOnly{})
                                          : std::make_unique<TPdfDocument>()) {}
    TPdfDocument& Doc() { return *fDoc; }

  private:
    std::unique_ptr<TPdfDocument> fDoc;
};

// Page 0 of Doc, drawn into a box, is refused with an error that says Why (the pixel budget by
// default); it is not drawn into a part of a bitmap either, nor is its text read.
void ExpectFirstPageRefused(TPdfDocument& Doc, const char* Why = "pixel budget") {
    TRSBitmap b;
    TRSPdfRenderInfo info;
    try {
        RenderPdfPage(&b, Doc, 0, kPdfRenderAnnotations, 0xFFFFFFFF, TPdfPageRotation::prNormal, info, 64,
                      64);
        ADD_FAILURE() << "drawn";
    } catch (const EPdfException& e) {
        EXPECT_NE(std::string(e.what()).find(Why), std::string::npos) << e.what();
    }
    TPdfBitmap part(24, 16, TPdfBitmapFormat::bfGray);
    EXPECT_THROW(Doc.Pages(0).DrawToPdfBitmap(part, -4, -4, 48, 32, TPdfPageRotation::pr90Clockwise,
                                              kPdfRenderAnnotations),
                 EPdfException);
    EXPECT_EQ(Doc.Pages(0).GetCharCount(), 0);
}

// Page 0 of Doc, 200 x 200 points, is drawn at 72 dots an inch, Level in each channel at its centre.
void ExpectFirstPageDrawn(TPdfDocument& Doc, uint8_t Level) {
    TRSBitmap b;
    TRSPdfRenderInfo info;
    ASSERT_TRUE(RenderPdfPage(&b, Doc, 0, 0, 0xFFFFFFFF, TPdfPageRotation::prNormal, info, 0, 0, 72));
    ASSERT_EQ(b.Width(), 200);
    const auto* p = static_cast<const uint8_t*>(b.GetScanLine(100)) + 3 * 100;
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(p[i], Level, 2) << i;
}

// The one-page document Pdf, read by the module By: its page is refused for the reason Refused,
// or (Refused nullptr) drawn with Level at its centre (ExpectFirstPageDrawn).
void ExpectOnePage(TDrawnBy By, const std::vector<uint8_t>& Pdf, const char* Refused, uint8_t Level) {
    TTestDocument owned(By);
    TPdfDocument& doc = owned.Doc();
    doc.LoadFromBytes(Pdf);
    ASSERT_EQ(doc.PageCount(), 1);
    if (Refused)
        ExpectFirstPageRefused(doc, Refused);
    else
        ExpectFirstPageDrawn(doc, Level);
}

class PdfHostilePages : public ::testing::TestWithParam<TDrawnBy> {
  protected:
    void SetUp() override {
        RegisterPdfEngine();
        ASSERT_TRUE(CheckPdfiumAvailable(true));
        // Without the page module a page document is the engine module's: the rows below
        // would test it twice.
        if (GetParam() == TDrawnBy::PageModule) {
            ASSERT_NE(&PdfPageEngine(), &PdfEngine()) << PdfPageEngineFile() << " was not found";
        }
    }
};

INSTANTIATE_TEST_SUITE_P(Modules, PdfHostilePages,
                         ::testing::Values(TDrawnBy::EngineModule, TDrawnBy::PageModule),
                         [](const ::testing::TestParamInfo<TDrawnBy>& I) {
                             return I.param == TDrawnBy::PageModule ? std::string("PageModule")
                                                                    : std::string("EngineModule");
                         });

TEST_P(PdfHostilePages, HugePagesAreRefusedBeforeAnythingIsDrawn) {
    TTestDocument owned(GetParam());
    TPdfDocument& doc = owned.Doc();
    doc.LoadFromBytes(Fixture("huge_page.pdf"));
    ASSERT_EQ(doc.PageCount(), 1);
    EXPECT_FLOAT_EQ(doc.Pages(0).Width(), 1036800.0f);
    TRSBitmap b;
    b.Allocate(3, 2, TRSPixelFormat::rs24RGB);
    TRSPdfRenderInfo info;
    EXPECT_THROW(RenderPdfPage(&b, doc, 0, 0, 0xFFFFFFFF, TPdfPageRotation::prNormal, info), EPdfException);
    EXPECT_EQ(b.Width(), 3);
    // Fitted into a box it is a thumbnail like any other page.
    ASSERT_TRUE(RenderPdfPage(&b, doc, 0, 0, 0xFFFFFFFF, TPdfPageRotation::prNormal, info, 64, 64));
    EXPECT_EQ(b.Width(), 64);
    EXPECT_EQ(info.Width, 1036800);
}

// A page whose content runs far longer than its pixels are worth: 60 MB of operators that save
// and restore the graphics state, from a compressed stream of about 60 KB, on a page of 200 x
// 200 points. The engine is stopped after its time (two seconds for each 100 million pixels,
// one for a small page) and the rendering fails with an error that says so (it ran to the end
// before, and then failed as an unknown error); the load ends well within the generous bound of
// a slow sanitizer machine.
TEST_P(PdfHostilePages, AContentThatRunsPastItsTimeFails) {
    std::string ops;
    ops.reserve(size_t{60} << 20);
    while (ops.size() < (size_t{60} << 20))
        ops += "q Q\n";
    const std::string z = Deflated(ops);
    ops.clear();
    TPdfBuilder pdf;
    pdf.Object("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
    pdf.Object("<< /Length " + std::to_string(z.size()) + " /Filter /FlateDecode >>\nstream\n" + z +
               "\nendstream");
    TTestDocument owned(GetParam());
    TPdfDocument& doc = owned.Doc();
    doc.LoadFromBytes(pdf.Bytes());
    ASSERT_EQ(doc.PageCount(), 1);
    TRSBitmap b;
    TRSPdfRenderInfo info;
    const auto start = std::chrono::steady_clock::now();
    try {
        RenderPdfPage(&b, doc, 0, 0, 0xFFFFFFFF, TPdfPageRotation::prNormal, info, 0, 0, 72);
        ADD_FAILURE() << "the page was drawn";
    } catch (const EPdfException& e) {
        EXPECT_STREQ(e.what(), "The page takes longer to draw than its size allows");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

// The engine asks its abort check between operators only: whatever lies between them (here a
// run of zeros, whitespace to its lexer) is read without asking. 128 MiB of zeros as a page's
// content (586 KB stored, within the 1024-to-1 decode limit) took the engine over a second in a
// release build, past the second a page of 200 x 200 points may take, and the blank page was
// drawn after it. A run that takes the engine longer than the drawing may run is now refused
// before the engine meets it, the same run split over the two streams of a content array (which
// the engine reads as one) too; a run of 16 MiB before a drawing draws as ever. And a content
// that decodes past 64 MiB is read to its end: the viewer's module counted the stream's stored
// bytes there, in the middle of its decoding, which then failed, so an inline image past the
// first 64 MiB went unseen and was drawn (a 20000 x 20000 mask, seconds in one operator).
TEST_P(PdfHostilePages, ContentRunsTheEngineCannotStopInTimeAreRefused) {
    const std::string grey = "BI /W 64 /H 64 /CS /G /BPC 8 ID " + std::string(64 * 64, '\x40') + "\nEI";
    const std::string mask = "BI /IM true /W 20000 /H 20000 /D [1 0] /F /Fl ID\n" +
                             ZerosDeflated(uint64_t{20000} * 20000 / 8) + "\nEI";
    const std::string run = Deflated(std::string(size_t{128} << 20, '\0'), 1);
    const std::string half = Deflated(std::string(size_t{64} << 20, '\0'), 1);
    const std::string ops =
        Deflated(std::string(size_t{16} << 20, ' ') + "q 200 0 0 200 0 0 cm " + grey + " Q", 1);
    const std::string farMask =
        Deflated(std::string(size_t{70} << 20, ' ') + "q 200 0 0 200 0 0 cm " + mask + " Q", 1);
    // A page of 200 x 200 points drawing the streams Contents (objects 4 on).
    const auto document = [](const std::vector<std::string>& Contents) {
        TPdfBuilder pdf;
        pdf.Object("<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        std::string refs;
        for (size_t i = 0; i < Contents.size(); ++i)
            refs += std::to_string(4 + i) + " 0 R ";
        pdf.Object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents [" + refs + "] >>");
        for (const std::string& c : Contents)
            pdf.Object(Stream("/Filter /FlateDecode", c));
        return pdf.Bytes();
    };
    struct TCase {
        const char* Name;
        std::vector<uint8_t> Pdf;
        const char* Refused; // why, or nullptr: drawn, the grey image over the page
    };
    const TCase cases[] = {
        {"128 MiB of zeros", document({run}), "longer to draw"},
        {"64 MiB of zeros in each of two streams", document({half, half}), "longer to draw"},
        {"16 MiB of spaces, then an image", document({ops}), nullptr},
        {"70 MiB of spaces, then a 20000 x 20000 mask", document({farMask}), "pixel budget"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ExpectOnePage(GetParam(), c.Pdf, c.Refused, 0x40);
    }
}

// Pages that draw one image whose declared size is far past the pixel budget: the engine
// draws an image in one operator, which the time check cannot stop, so an 80000 x 80000 1-bit
// image of 780 KB of zlib ran for half a minute and a 60000 x 60000 RGB image declared with
// 10 MB of data for over ten seconds. Such a page is refused before anything is drawn, with an
// error that says why, whether the image stands in the page's resources, in a form it draws or in
// resources the page inherits from its tree, and wherever the tree's counts say the page is (a
// node that counts no page still holds the one the engine draws); a page whose image fits the
// budget draws it.
TEST_P(PdfHostilePages, PagesThatDeclareImagesPastThePixelBudgetAreRefused) {
    struct TCase {
        const char* Name;
        int32_t Width, Height;
        const char* Colors;
        int32_t Bits;
        std::string Data;
        int32_t Place; // 0 the page's resources, 1 inside a form, 2 inherited from the tree, 3 the
                       // page's resources, the page below a node that counts no page
        bool Refused;
    };
    const std::string oneBit = ZerosDeflated(uint64_t{10000} * 80000);
    const std::string rgb = Deflated(std::string(size_t{10} << 20, '\0'));
    const std::vector<TCase> cases = {
        {"80000 x 80000 1-bit", 80000, 80000, "/DeviceGray", 1, oneBit, 0, true},
        {"60000 x 60000 RGB", 60000, 60000, "/DeviceRGB", 8, rgb, 0, true},
        {"60000 x 60000 RGB in a form", 60000, 60000, "/DeviceRGB", 8, rgb, 1, true},
        {"60000 x 60000 RGB inherited", 60000, 60000, "/DeviceRGB", 8, rgb, 2, true},
        {"60000 x 60000 RGB below a count of 0", 60000, 60000, "/DeviceRGB", 8, rgb, 3, true},
        {"2000 x 2000 RGB", 2000, 2000, "/DeviceRGB", 8, Deflated(std::string(size_t{12} << 20, '\x40')), 0,
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string image = "<< /Type /XObject /Subtype /Image /Width " + std::to_string(c.Width) +
                                  " /Height " + std::to_string(c.Height) + " /ColorSpace " + c.Colors +
                                  " /BitsPerComponent " + std::to_string(c.Bits) +
                                  " /Filter /FlateDecode /Length " + std::to_string(c.Data.size()) +
                                  " >>\nstream\n" + c.Data + "\nendstream";
        const std::string draw = "q 200 0 0 200 0 0 cm /I Do Q";
        const std::string res = c.Place == 1 ? "/Resources << /XObject << /I 6 0 R >> >>"
                                             : "/Resources << /XObject << /I 5 0 R >> >>";
        TPdfBuilder pdf;
        pdf.Object("<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Object("<< /Type /Pages /Kids [" + std::string(c.Place == 3 ? "6" : "3") + " 0 R] /Count 1 " +
                   (c.Place == 2 ? res : std::string()) + " >>");
        pdf.Object("<< /Type /Page /Parent " + std::string(c.Place == 3 ? "6" : "2") +
                   " 0 R /MediaBox [0 0 200 200] /Contents 4 0 R " + (c.Place == 2 ? std::string() : res) +
                   " >>");
        pdf.Object("<< /Length " + std::to_string(draw.size()) + " >>\nstream\n" + draw + "\nendstream");
        pdf.Object(image);
        if (c.Place == 1) {
            const std::string form = "/I Do";
            pdf.Object(
                "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /I 5 0 R >> "
                ">> /Length " +
                std::to_string(form.size()) + " >>\nstream\n" + form + "\nendstream");
        }
        if (c.Place == 3)
            pdf.Object("<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 0 >>");
        TTestDocument owned(GetParam());
        TPdfDocument& doc = owned.Doc();
        doc.LoadFromBytes(pdf.Bytes());
        ASSERT_EQ(doc.PageCount(), 1);
        const auto start = std::chrono::steady_clock::now();
        // Drawn: the image's grey covers the page.
        if (c.Refused)
            ExpectFirstPageRefused(doc);
        else
            ExpectFirstPageDrawn(doc, 0x40);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    }
}

// The text of a page is read with its whole content: 60 MB of operators that save and restore
// the graphics state, from a compressed stream of about 60 KB, then one word. The reading stops
// after the time a drawing of the page would have (a second for a page of 200 x 200 points) and
// the page gives no text, where it read on to the end before; a page of ordinary text gives its
// text as ever.
TEST_F(PdfHostile, ATextThatReadsPastItsTimeGivesNone) {
    std::string ops;
    ops.reserve(size_t{60} << 20);
    while (ops.size() < (size_t{60} << 20))
        ops += "q Q\n";
    const auto page = [](const std::string& Content) {
        TPdfBuilder pdf;
        pdf.Object("<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.Object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font "
                   "<< /F1 5 0 R >> >> >>");
        const std::string z = Deflated(Content + "BT /F1 12 Tf 10 10 Td (word) Tj ET\n");
        pdf.Object("<< /Length " + std::to_string(z.size()) + " /Filter /FlateDecode >>\nstream\n" + z +
                   "\nendstream");
        pdf.Object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        return pdf.Bytes();
    };
    struct TCase {
        const char* Name;
        std::vector<uint8_t> Pdf;
        int32_t Chars;
    };
    const TCase cases[] = {{"60 MB of state saves, then a word", page(ops), 0}, {"a word", page(""), 4}};
    ops.clear();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPdfDocument doc;
        doc.LoadFromBytes(c.Pdf);
        ASSERT_EQ(doc.PageCount(), 1);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(doc.Pages(0).GetCharCount(), c.Chars);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    }
}

// Images written inline in a content stream (BI ... ID ... EI) and those of Type 3 glyphs are
// drawn in one operator too: a 20000 x 20000 1-bit image of 50 KB of zlib, inline in the page,
// in a form, in a glyph's procedure, or an image of the glyphs' own resources, ran for seconds
// at any output size. Such a page is refused before anything is drawn, like one that draws the
// image from its resources; text and comments that spell an image's dictionary are no image,
// and an inline image within the budget is drawn.
TEST_P(PdfHostilePages, InlineAndGlyphImagesPastThePixelBudgetAreRefused) {
    const std::string bits = ZerosDeflated(uint64_t{20000} * 20000 / 8);
    const std::string huge = "BI /IM true /W 20000 /H 20000 /D [1 0] /F /Fl ID\n" + bits + "\nEI";
    const std::string hugeLong =
        "BI /ImageMask true /Width 20000 /Height 20000 /Decode [1 0] /Filter /FlateDecode ID " + bits +
        "\nEI";
    // A glyph of Type 3 font /T (object 5): its procedure (object 6) draws Glyph, over the
    // font's Resources.
    auto type3 = [](const std::string& Glyph, const std::string& Resources) {
        return std::vector<std::string>{
            "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs "
            "<< /a 6 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
            "/Widths [1] " +
                Resources + " >>",
            Stream("", "1 0 0 0 1 1 d1 q 1 0 0 1 0 0 cm " + Glyph + " Q")};
    };
    const std::string grey = std::string(64 * 64, '\x40');
    struct TCase {
        const char* Name;
        std::string Content;              // the page's content
        std::vector<std::string> Objects; // objects 5 on (object 4 is the content)
        std::string Resources;            // the page's resources
        bool Refused;
    };
    const std::string form = "<< /XObject << /X 5 0 R >> >>";
    const std::string font = "<< /Font << /T 5 0 R >> >>";
    const std::string glyphText = "BT /T 200 Tf 0 0 Td (a) Tj ET";
    const std::vector<TCase> cases = {
        {"inline in the page", "q 200 0 0 200 0 0 cm " + huge + " Q", {}, "", true},
        // The engine reads a number up to its first byte that is none, the rest another token.
        {"inline, its sides run into other bytes",
         "q 200 0 0 200 0 0 cm BI /IM true /W 20000\xff\xff /H 20000\x87 /D [1 0] /F /Fl ID\n" + bits +
             "\nEI Q",
         {},
         "",
         true},
        {"inline in a form, long keys",
         "/X Do",
         {Stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200]",
                 "q 200 0 0 200 0 0 cm " + hugeLong + " Q")},
         form,
         true},
        {"inline in a glyph", glyphText, type3(huge, ""), font, true},
        {"in the glyphs' resources", glyphText,
         [&] {
             std::vector<std::string> o = type3("/I Do", "/Resources << /XObject << /I 7 0 R >> >>");
             o.push_back(Stream("/Type /XObject /Subtype /Image /Width 20000 /Height 20000 /ImageMask true "
                                "/Decode [1 0] /Filter /FlateDecode",
                                bits));
             return o;
         }(),
         font, true},
        {"spelled in text and a comment",
         "% BI /W 90000 /H 90000 ID x EI\nBT /F1 12 Tf 10 10 Td (BI /W 90000 /H 90000 ID \\) x EI) Tj ET",
         {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
         "<< /Font << /F1 5 0 R >> >>",
         false},
        {"inline within the budget",
         "q 200 0 0 200 0 0 cm BI /W 64 /H 64 /CS /G /BPC 8 ID " + grey + "\nEI Q",
         {},
         "",
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPdfBuilder pdf;
        pdf.Object("<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.Object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources " +
                   (c.Resources.empty() ? std::string("<< >>") : c.Resources) + " >>");
        pdf.Object(Stream("", c.Content));
        for (const std::string& o : c.Objects)
            pdf.Object(o);
        TTestDocument owned(GetParam());
        TPdfDocument& doc = owned.Doc();
        doc.LoadFromBytes(pdf.Bytes());
        ASSERT_EQ(doc.PageCount(), 1);
        const auto start = std::chrono::steady_clock::now();
        // Drawn: the grey image where the content draws one, else blank paper.
        if (c.Refused)
            ExpectFirstPageRefused(doc);
        else
            ExpectFirstPageDrawn(doc, c.Content.find("BI /W 64") != std::string::npos ? 0x40 : 0xFF);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    }
}

// Each node of a page tree has one place in it. A tree that names a node again, whether a
// page named 100,000 times by a file of 600 KB (qpdf's page list copied the page for every
// name: seconds and over 300 MiB before the document was refused), a page named twice, a node
// that names its own parent or a subtree in two places, is a damaged document: refused at
// once, before the engine reads the tree. Sound trees, and kids that lead nowhere, read as
// before.
TEST_P(PdfHostilePages, PageTreesThatNameANodeTwiceAreRefusedAtOnce) {
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>";
    struct TCase {
        const char* Name;
        std::vector<uint8_t> Bytes;
        int32_t Pages; // -1: refused
    };
    const std::vector<TCase> cases = {
        {"one page named 100,000 times", OnePageNamed(100000), -1},
        {"one page named twice", OnePageNamed(2), -1},
        {"a node naming its parent",
         MakePdfObjects({"<< /Type /Catalog /Pages 2 0 R >>",
                         "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", page,
                         "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>"}),
         -1},
        {"a subtree in two places",
         MakePdfObjects({"<< /Type /Catalog /Pages 2 0 R >>",
                         "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 4 >>",
                         "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 >>", page, page}),
         -1},
        {"two levels of distinct pages",
         MakePdfObjects(
             {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 4 >>",
              "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 >>",
              "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R 8 0 R] /Count 2 >>", page, page, page, page}),
         4},
        {"a kid that leads nowhere", MakePdf({{200, 200, "a"}, {200, 200, "b"}, {200, 200, "c"}}, 1), 3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto start = std::chrono::steady_clock::now();
        TTestDocument owned(GetParam());
        TPdfDocument& doc = owned.Doc();
        if (c.Pages < 0) {
            try {
                doc.LoadFromBytes(c.Bytes);
                ADD_FAILURE() << "opened with " << doc.PageCount() << " pages";
            } catch (const EPdfException&) {
            }
            EXPECT_FALSE(doc.Active());
        } else {
            doc.LoadFromBytes(c.Bytes);
            EXPECT_EQ(doc.PageCount(), c.Pages);
            TRSBitmap b;
            TRSPdfRenderInfo info;
            EXPECT_TRUE(RenderPdfPage(&b, doc, 0, 0, 0xFFFFFFFF, TPdfPageRotation::prNormal, info, 0, 0, 72));
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    }
}

// The walk of the tree counts a kid whose bytes show a plain dictionary without kids as a page
// without reading it. A node whose kids the bytes do not show plainly (the name written with an
// escape, a comment or a string before it, the node away from where the table places it) is
// read all the same, and the page it names twice is found.
TEST_P(PdfHostilePages, NodesTheBytesDoNotShowPlainlyAreReadByTheWalk) {
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>";
    const auto twice = [&](const std::string& Node) {
        return MakePdfObjects(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 2 >>", Node, page});
    };
    struct TCase {
        const char* Name;
        std::vector<uint8_t> Bytes;
    };
    std::vector<TCase> cases = {
        {"an escaped name", twice("<< /Type /Pages /Parent 2 0 R /K#69ds [4 0 R 4 0 R] /Count 2 >>")},
        {"a comment", twice("<< /Type /Pages /Parent 2 0 R % a node\n/Kids [4 0 R 4 0 R] /Count 2 >>")},
        {"a string", twice("<< /Type /Pages /Parent 2 0 R /T (node) /Kids [4 0 R 4 0 R] /Count 2 >>")},
    };
    // The node away from where the table places it (at the page's place): the table is rebuilt.
    const std::vector<uint8_t> placed =
        twice("<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 4 0 R] /Count 2 >>");
    std::string moved(placed.begin(), placed.end());
    char offset[16];
    std::snprintf(offset, sizeof offset, "%010zu", moved.find("4 0 obj"));
    // The entries follow "xref", the section's line and the free entry, 20 bytes each.
    const size_t entries = moved.find('\n', moved.find("xref\n") + 5) + 1;
    moved.replace(entries + 20 * 3, 10, offset);
    cases.push_back(
        {"a node away from its place in the table", std::vector<uint8_t>(moved.begin(), moved.end())});
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTestDocument owned(GetParam());
        try {
            owned.Doc().LoadFromBytes(c.Bytes);
            ADD_FAILURE() << "opened with " << owned.Doc().PageCount() << " pages";
        } catch (const EPdfException&) {
        }
    }
}

TEST_F(PdfHostile, PageTreesAndOutlinesAreReadAsTheyStand) {
    TPdfDocument doc;
    doc.LoadFromBytes(ManyPages(100000));
    EXPECT_EQ(doc.PageCount(), 100000);
    EXPECT_FALSE(doc.IsPageLoaded(99999));
    EXPECT_FLOAT_EQ(doc.Pages(99999).Height(), 200.0f);
    // A claimed count the tree does not hold: a damaged document, refused.
    EXPECT_THROW(doc.LoadFromBytes(Fixture("count_lie.pdf")), EPdfException);
    EXPECT_FALSE(doc.Active());
    // An outline 300 deep: the tree stops below depth 128.
    doc.LoadFromBytes(Fixture("deep_outline.pdf"));
    std::vector<TRSPdfBookmark> level = doc.GetBookmarks();
    int depth = 0;
    while (!level.empty()) {
        ++depth;
        EXPECT_EQ(level.size(), 1u);
        level = std::vector<TRSPdfBookmark>(level.front().Children);
    }
    EXPECT_EQ(depth, 129);
}

// Attachments are listed from the document's name tree; a content is decoded only when it is
// asked for, and refused past its budget (max(64 MiB, 1032 x its stored bytes)). Here 50
// attachments each hold 2 GiB of zeros compressed twice into about 4 KB (the whole file is
// 8 KB): counting them commits next to nothing, and asking for the content of one fails with
// a clear error, its size is 0; the small attachment beside them reads as ever.
TEST_F(PdfHostile, AttachmentsAreCountedWithoutDecodingThem) {
    const std::string& bomb = TwoGiBBomb();
    EXPECT_LT(bomb.size(), 8000u);
    const std::vector<uint8_t> file = WithAttachments(50, bomb, "[/FlateDecode /FlateDecode]");
    const int64_t bound = int64_t{256} << 20;
    const ChildOutcome o = RunInChild(
        [&] {
            TPdfDocument doc;
            doc.LoadFromBytes(file);
            int code = 0;
            if (doc.Attachments().Count() != 51)
                code |= 1;
            const TPdfAttachment note = doc.Attachments().Items(doc.Attachments().IndexOf("note.txt"));
            if (note.GetContentAsRawByteString() != "a small note" || note.ContentSize() != 12)
                code |= 2;
            const TPdfAttachment big = doc.Attachments().Items(0);
            if (big.Name() != "f0000" || big.ContentSize() != 0)
                code |= 4;
            try {
                (void)big.GetContentAsBytes();
                code |= 8;
            } catch (const EPdfException& e) {
                if (std::string(e.what()).find("f0000") == std::string::npos)
                    code |= 16;
            }
            return code;
        },
        4 * bound);
    ASSERT_TRUE(o.Exited) << "killed by signal " << o.Signal;
    EXPECT_EQ(o.ExitCode, 0) << (o.ExitCode == kRssCapExit
                                     ? "grew past four times its bound"
                                     : "1 count, 2 small content, 4 size, 8 no error, 16 text");
    EXPECT_LE(o.PeakGrowth, bound);
    // A thousand attachments count a thousand, at once.
    const auto start = std::chrono::steady_clock::now();
    TPdfDocument many;
    many.LoadFromBytes(WithAttachments(999, "some content", "[]"));
    EXPECT_EQ(many.Attachments().Count(), 1000);
    EXPECT_EQ(many.Attachments().Items(998).Name(), "f0998");
    EXPECT_EQ(many.Attachments().Items(998).GetContentAsRawByteString(), "some content");
    EXPECT_EQ(many.Attachments().Items(999).Name(), "note.txt");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

// A page tree that qpdf reads otherwise than the engine (a node's dictionary cut short, which
// the engine takes as it stands, a fuzzing finding) leads our check to no page while the
// engine draws one: its 80000 x 80000 inline mask ran past the fuzzing harness's 25 s. The
// images the whole file declares then count, and the page is refused at once.
TEST_P(PdfHostilePages, APageOnlyTheEngineFindsIsCheckedAllTheSame) {
    const std::string draw = "q 200 0 0 200 0 0 cm BI /IM true /W 80000 /H 80000 /D [1 0] ID \nEI Q";
    TPdfBuilder pdf;
    pdf.Object("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object("<< /Type /Pages /Kids [3 0 R] /Count 1 ");
    pdf.Object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
    pdf.Object(Stream("", draw));
    TTestDocument owned(GetParam());
    TPdfDocument& doc = owned.Doc();
    doc.LoadFromBytes(pdf.Bytes());
    ASSERT_EQ(doc.PageCount(), 1);
    const auto start = std::chrono::steady_clock::now();
    ExpectFirstPageRefused(doc);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// A stream that decodes past max(64 MiB, 1024 x its stored bytes) is a decompression bomb, not
// a page's content, and counts as over the budget. Two fuzzing timeouts of one cause: a page
// tree cut short, which qpdf does not follow to the page while the engine draws it, so every
// stream of the file was read for inline images, and an attachment of 2 GiB of zeros behind two
// Flate filters (about 4 KB) was decoded and scanned as far as the 256 MiB content budget, then
// the page drawn; a page whose content is that stream was drawn after the engine had lexed the
// zeros as whitespace, its abort check never asked. The check now stops at the stream's limit
// and the page is refused, neither drawn nor its text read. Where the engine's own reading of
// the tree finds the page (the page module), the attachment is no stream of the page and the
// blank page is drawn. Highly compressed streams that stay within 64 MiB count as ever.
TEST_P(PdfHostilePages, StreamsThatDecodePastTheirLimitAreRefused) {
    enum class TOutcome : uint8_t { Drawn, Refused };
    const std::string& bomb = TwoGiBBomb();
    const std::string small = Deflated(ZerosDeflated(uint64_t{1} << 20));
    const std::string grey = "BI /W 64 /H 64 /CS /G /BPC 8 ID " + std::string(64 * 64, '\x40') + "\nEI";
    const std::string spacesThenGrey =
        Deflated(std::string(size_t{1} << 20, ' ') + "q 200 0 0 200 0 0 cm " + grey + " Q");
    // A one-page document: the page tree's node whole or cut short, the page's content (none
    // when empty) and an attachment, each stored with its filters.
    const auto document = [](bool CutShort, const std::string& Content, const std::string& Attachment) {
        TPdfBuilder pdf;
        pdf.Object(
            "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(zeros.bin) 6 0 R] >> >> >>");
        pdf.Object(std::string("<< /Type /Pages /Kids [3 0 R] /Count 1 ") + (CutShort ? "" : ">>"));
        pdf.Object(std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] ") +
                   (Content.empty() ? "" : "/Contents 4 0 R ") + ">>");
        pdf.Object(Content);
        pdf.Object(Attachment);
        pdf.Object("<< /Type /Filespec /F (zeros.bin) /EF << /F 5 0 R >> >>");
        return pdf.Bytes();
    };
    const auto twice = [](const std::string& Stored, const std::string& Entries = "") {
        return Stream(Entries + " /Filter [/FlateDecode /FlateDecode]", Stored);
    };
    const auto once = [](const std::string& Stored) { return Stream("/Filter /FlateDecode", Stored); };
    struct TCase {
        const char* Name;
        std::vector<uint8_t> Pdf;
        TOutcome Engine, Page; // through the engine module, through the page module
        bool Grey;             // drawn: the page shows the grey image
    };
    const std::string empty = Stream("", "");
    const std::vector<TCase> cases = {
        {"a tree cut short, an attachment of 2 GiB", document(true, "", twice(bomb, "/Type /EmbeddedFile")),
         TOutcome::Refused, TOutcome::Drawn, false},
        {"a page whose content is 2 GiB", document(false, twice(bomb), empty), TOutcome::Refused,
         TOutcome::Refused, false},
        {"a tree cut short, an attachment of 1 MiB", document(true, "", twice(small, "/Type /EmbeddedFile")),
         TOutcome::Drawn, TOutcome::Drawn, false},
        {"a page of 1 MiB of spaces and an image", document(false, once(spacesThenGrey), empty),
         TOutcome::Drawn, TOutcome::Drawn, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const bool refused = (GetParam() == TDrawnBy::PageModule ? c.Page : c.Engine) == TOutcome::Refused;
        ExpectOnePage(GetParam(), c.Pdf, refused ? "pixel budget" : nullptr, c.Grey ? 0x40 : 0xFF);
    }
}

// Documents damaged so that the check's reading of the objects and the engine's part ways, the
// fuzzing findings kept as seeds: a glyph procedure with a stray byte before its stream keyword
// (qpdf reads a dictionary, the engine a stream), objects defined twice (each reader keeps
// another), a trailer without its catalogue (qpdf gives up, the engine reads past it). Each
// drew an 80000 x 80000 inline mask for 14 s to over 100 s, or read its text for 15 s. Every
// image the bytes declare now counts when qpdf finds a document damaged, and the page is
// neither drawn nor its text read; a damaged document whose images fit is drawn.
TEST_P(PdfHostilePages, DocumentsTheEngineReadsOtherwiseAreCheckedAsTheirBytesStand) {
    const std::string grey = "BI /W 64 /H 64 /CS /G /BPC 8 ID " + std::string(64 * 64, '\x40') + "\nEI";
    // A page of 200 x 200 points drawing Content.
    const auto document = [](const std::string& Content) {
        TPdfBuilder pdf;
        pdf.Object("<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.Object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
        pdf.Object(Stream("", Content));
        // The cross-reference table lost (startxref names no table): both readers rebuild it
        // from the objects they find.
        const std::vector<uint8_t> b = pdf.Bytes();
        std::string out(b.begin(), b.end());
        const size_t at = out.rfind("startxref\n") + 10;
        out.replace(at, out.find('\n', at) - at, "9");
        return out;
    };
    const auto bytes = [](const std::string& S) { return std::vector<uint8_t>(S.begin(), S.end()); };
    struct TCase {
        std::string Name;
        std::vector<uint8_t> Pdf;
        bool Refused;
    };
    std::vector<TCase> cases = {
        {"a lost cross-reference table, an image within the budget",
         bytes(document("q 200 0 0 200 0 0 cm " + grey + " Q")), false},
    };
    for (const char* seed : {"pdfdocument/type3-glyph-stream-qpdf-reads-as-dictionary.pdf",
                             "pdfdocument/objects-defined-twice-type3-glyph-80000sq-mask.pdf",
                             "pdfdocument/trailer-without-catalogue-inline-80000sq-mask.pdf",
                             "pdfdocument/trailer-without-catalogue-inline-80000sq-mask-2.pdf",
                             // Documents one after another, whose table the engine rebuilds from
                             // the objects it finds: a mask stands outside the tree it walks.
                             "pdfpage/documents-one-after-another-rebuilt-table-80000sq-mask.pdf",
                             // The same, the table rebuilt while the tree was walked.
                             "pdfpage/documents-one-after-another-table-rebuilt-during-the-walk.pdf"})
        cases.push_back({seed, ReadBytes(std::string(RS_TEST_DATA) + "/../fuzz/corpus/" + seed), true});
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTestDocument owned(GetParam());
        TPdfDocument& doc = owned.Doc();
        if (c.Refused) {
            // Refused as soon as it is read is refused too (the viewer's module reads the
            // document with qpdf as well).
            try {
                doc.LoadFromBytes(c.Pdf);
            } catch (const EPdfException&) {
                continue;
            }
        } else {
            doc.LoadFromBytes(c.Pdf);
        }
        ASSERT_GE(doc.PageCount(), 1);
        const auto start = std::chrono::steady_clock::now();
        // Refused: nor is its text read (the engine passed over the image by reading every byte
        // its size declares).
        if (c.Refused)
            ExpectFirstPageRefused(doc);
        else
            ExpectFirstPageDrawn(doc, 0x40);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    }
}

// A document written twice, one after the other, with the first one's table, whose entry for
// the first page-tree node is wrong (a fuzzing finding): the engine rebuilds its table from the
// objects it finds when the walk of the tree asks for that node, and then reads the second
// document, whose later objects take the numbers over, a page drawing a 20000 x 20000 inline
// mask. The walk had gone on over the first document's numbers, so the check read another
// object as the page and the engine drew the mask (for minutes at 80000 x 80000). The mask's
// content is written in hexadecimal, which a reading of the bytes as they stand does not decode:
// only the reading of the page the engine draws finds it.
TEST_P(PdfHostilePages, ATreeWalkedWhileTheEngineRebuildsItsTableIsWalkedAgain) {
    std::string hex;
    const std::string draw = "q 200 0 0 200 0 0 cm BI /IM true /W 20000 /H 20000 /D [1 0] ID \nEI Q";
    for (const unsigned char c : draw) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    std::string out = "%PDF-1.7\n";
    std::vector<size_t> at;
    const auto object = [&](int32_t Number, const std::string& Body) {
        at.push_back(out.size());
        out += std::to_string(Number) + " 0 obj\n" + Body + "\nendobj\n";
    };
    // The first document: a blank page.
    object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    // The second: its catalogue, an object 2 that is no node, and its page.
    object(1, "<< /Type /Catalog /Pages 4 0 R >>");
    object(2, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    object(4, "<< /Type /Pages /Kids [5 0 R] /Count 1 >>");
    object(5, "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 200 200] /Contents 6 0 R >>");
    object(6, "<< /Filter /ASCIIHexDecode /Length " + std::to_string(hex.size() + 1) + " >>\nstream\n" + hex +
                  ">\nendstream");
    // The first document's table, its entry for object 2 naming object 3's place.
    const size_t xref = out.size();
    out += "xref\n0 4\n0000000000 65535 f \n";
    char line[32];
    for (const size_t o : {at[0], at[2], at[2]}) {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    out += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    TTestDocument owned(GetParam());
    TPdfDocument& doc = owned.Doc();
    try {
        doc.LoadFromBytes(std::vector<uint8_t>(out.begin(), out.end()));
    } catch (const EPdfException&) {
        return; // refused as soon as it is read
    }
    ASSERT_EQ(doc.PageCount(), 1);
    const auto start = std::chrono::steady_clock::now();
    ExpectFirstPageRefused(doc);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// The same shape met while drawing: the page's image (object 5) is a small one where the table
// places it and a 20000 x 20000 mask later in the file, and the table places the font's
// descriptor wrongly. The check reads the page, its image and its font before drawing; the
// engine reads the descriptor only when it draws the text, rebuilds its table then, and draws the
// later object 5 it now finds, the mask. A table that the engine would rebuild is rebuilt before
// the tree is walked, and the page is refused.
TEST_P(PdfHostilePages, ATableTheEngineWouldRebuildWhileDrawingIsRebuiltFirst) {
    std::string out = "%PDF-1.7\n";
    std::vector<size_t> at(9, 0);
    const auto object = [&](int32_t Number, const std::string& Body) {
        at[static_cast<size_t>(Number)] = out.size();
        out += std::to_string(Number) + " 0 obj\n" + Body + "\nendobj\n";
    };
    const auto image = [](int32_t Side) {
        return "<< /Type /XObject /Subtype /Image /Width " + std::to_string(Side) + " /Height " +
               std::to_string(Side) + " /ImageMask true /Decode [1 0] /Length 1 >>\nstream\n\xff\nendstream";
    };
    object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << "
              "/F1 6 0 R >> /XObject << /I 5 0 R >> >> >>");
    object(4, Stream("", "BT /F1 12 Tf 10 10 Td (a) Tj ET q 200 0 0 200 0 0 cm /I Do Q"));
    object(5, image(8));
    object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 97 /LastChar 97 /Widths [500] "
              "/FontDescriptor 7 0 R >>");
    object(7,
           "<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
           "/Ascent 700 /Descent -200 /CapHeight 700 /StemV 80 >>");
    const size_t small = at[5];
    object(5, image(20000));
    // The first image's place for object 5, the page's place for object 7.
    at[5] = small;
    at[7] = at[3];
    const size_t xref = out.size();
    out += "xref\n0 8\n0000000000 65535 f \n";
    char line[32];
    for (size_t i = 1; i <= 7; ++i) {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", at[i]);
        out += line;
    }
    out += "trailer\n<< /Size 8 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    TTestDocument owned(GetParam());
    TPdfDocument& doc = owned.Doc();
    try {
        doc.LoadFromBytes(std::vector<uint8_t>(out.begin(), out.end()));
    } catch (const EPdfException&) {
        return; // refused as soon as it is read
    }
    ASSERT_EQ(doc.PageCount(), 1);
    const auto start = std::chrono::steady_clock::now();
    ExpectFirstPageRefused(doc);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// The growth a child reports is what its body commits, however long it runs: the watchdog that
// caps the child reads its resident figures every millisecond, and when each reading allocated
// (a C stream) the freed blocks waited in the address sanitizer's quarantine, so a child that
// only waited 3 s reported 8 MB, a child on a loaded machine the more the slower it ran.
TEST(ChildGrowth, IsWhatTheBodyCommitsHoweverLongItRuns) {
    struct TCase {
        const char* Name;
        size_t Commit; // bytes the body writes and holds
    };
    const TCase cases[] = {{"waits", 0}, {"commits 64 MiB and waits", size_t{64} << 20}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const ChildOutcome o = RunInChild(
            [&] {
                std::vector<uint8_t> held(c.Commit, 1);
                std::this_thread::sleep_for(std::chrono::seconds(3));
                return held.size() == c.Commit ? 0 : 1;
            },
            int64_t{1} << 30);
        ASSERT_TRUE(o.Exited) << "killed by signal " << o.Signal;
        EXPECT_EQ(o.ExitCode, 0);
        EXPECT_GE(o.PeakGrowth, static_cast<int64_t>(c.Commit));
        // The address sanitizer's shadow of the block is an eighth more.
        EXPECT_LT(o.PeakGrowth, static_cast<int64_t>(c.Commit / 8 * 9) + (int64_t{2} << 20));
    }
}

// The fuzzing corpus and the large trees, each with its bound: max(256 MiB, 64 x its bytes).
std::vector<TNamedInput> HostileInputs() {
    std::vector<TNamedInput> inputs = CorpusInputs("pdfdocument");
    inputs.push_back({"100000 pages", ManyPages(100000)});
    inputs.push_back({"one page named 100000 times", OnePageNamed(100000)});
    return inputs;
}

int64_t HostileBound(const TNamedInput& In) {
    return std::max<int64_t>(int64_t{256} << 20, 64 * static_cast<int64_t>(In.Bytes.size()));
}

TEST_F(PdfHostile, EveryInputStaysWithinItsMemoryBound) {
    ExpectEachInputWithinItsMemoryBound("PDF document", HostileInputs(), Exercise, HostileBound);
}

// The same inputs counted and drawn as the command-line converter draws them, through the
// light page module.
TEST_F(PdfHostile, EveryInputDrawnByThePageModuleStaysWithinItsMemoryBound) {
    ASSERT_NE(&PdfPageEngine(), &PdfEngine()) << PdfPageEngineFile() << " was not found";
    const auto draw = [](const std::vector<uint8_t>& Bytes) {
        try {
            TPdfDocument doc(TPdfDocument::TPageImagesOnly{});
            doc.LoadFromBytes(Bytes);
            if (!doc.Active() || doc.PageCount() == 0)
                return;
            TRSBitmap b;
            TRSPdfRenderInfo info;
            RenderPdfPage(&b, doc, 0, kPdfRenderAnnotations, 0xFFFFFFFF, TPdfPageRotation::prNormal, info, 64,
                          64);
            RenderPdfPage(&b, doc, doc.PageCount() - 1, kPdfRenderAnnotations, 0xFFFFFFFF,
                          TPdfPageRotation::prNormal, info, 0, 0, 72);
        } catch (const EPdfException&) {
        }
    };
    ExpectEachInputWithinItsMemoryBound("PDF page", HostileInputs(), draw, HostileBound);
}

} // namespace pdf_hostile_test
