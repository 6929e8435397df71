// The page count of PDF files found by scanning them: files of our builder, of qpdf and of
// ghostscript against pdfinfo, handmade page trees, and hostile bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "codecs_started.h"
#include "pdf_test_util.h"
#include "rsbufstreams.h"
#include "rspdfbuilder.h"
#include "rspdfpagecount.h"
#include "rsxbitmaps.h"

namespace pdf_pagecount_test {

using namespace rs;
using namespace rs::test;
using namespace rs::test::pdf;

// Feeds GetPDFPageCount() with handmade fragments, oversized junk and real files, and expects
// either the right number of pages or 0 for "not found". CountOf() wraps bytes in a stream for the
// tests that need no file. The fragments have no cross-reference table, so the count has to come
// from scanning for the page tree's dictionary. The fixture further down adds qpdf, ghostscript
// and pdfinfo for files made by other writers.
int32_t CountOf(const std::string& Bytes) {
    TBytesStream s;
    s.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    s.SetPosition(0);
    return GetPDFPageCount(s, "");
}

TEST(PDFPageCount, PageTreesAreReadAsTokens) {
    // A count is taken when one closed dictionary holds, at its own level, both /Type /Pages and a
    // plain integer /Count. A node with a /Parent is not the root, so 9 wins over the 2 that comes
    // first. 99999999999 does not fit into int32_t and gives 0, not a wrapped value.
    const struct {
        const char* Name;
        std::string Bytes;
        int32_t Expected;
    } cases[] = {
        {"count before >>", "%PDF-1.4\n1 0 obj << /Type /Pages /Kids [3 0 R] /Count 12>> endobj", 12},
        {"no blanks", "<</Type/Pages/Kids[3 0 R]/Count 5>>", 5},
        {"inner node first", "<< /Type /Pages /Parent 1 0 R /Count 2 >> << /Type /Pages /Count 9 >>", 9},
        {"nested before count", "<< /Type /Pages /Resources << /Font << /F1 2 0 R >> >> /Count 7 >>", 7},
        {"count in a nested dictionary only", "<< /Type /Pages /X << /Count 4 >> >>", 0},
        {"other type", "<< /Type /Page /Count 3 >>", 0},
        {"type as an array item", "<< /Kids [/Type /Pages] /Count 3 >>", 0},
        {"count as a reference", "<< /Type /Pages /Count 8 0 R >>", 0},
        {"stream data skipped",
         "<< /Length 30 >>\nstream\n<< /Type /Pages /Count 99 >>\nendstream\n"
         "<< /Type /Pages /Count 2 >>",
         2},
        {"strings and comments skipped",
         "<< /T (>> /Type /Pages /Count 5) % << /Type /Pages /Count 6 >>\n"
         "/Type /Pages /Count 3 >>",
         3},
        {"hex string", "<< /ID <a0b1> /Type /Pages /Count 4 >>", 4},
        {"no dictionary", "%PDF-1.4 nothing here", 0},
        {"empty", "", 0},
        {"count too large", "<< /Type /Pages /Count 99999999999 >>", 0},
        {"count not a number", "<< /Type /Pages /Count x1 >>", 0},
        {"unclosed", "<< /Type /Pages /Count 3", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CountOf(c.Bytes), c.Expected) << c.Name;
}

TEST(PDFPageCount, ThePositionIsRestored) {
    TBytesStream s;
    const std::string doc = "<< /Type /Pages /Count 6 >>";
    s.WriteBuffer(doc.data(), static_cast<int64_t>(doc.size()));
    // Offset 11 lies inside the name /Pages. Finding 6 from there shows that the scan starts at
    // the beginning of the stream, wherever the caller stood.
    s.SetPosition(11);
    EXPECT_EQ(GetPDFPageCount(s, ""), 6);
    EXPECT_EQ(s.Position(), 11);
}

TEST(PDFPageCount, HostileBytesEndQuicklyWithoutACount) {
    const auto start = std::chrono::steady_clock::now();
    // A million nested dictionaries, none closed: a reader that recursed for each level could run
    // out of stack here.
    std::string opens;
    for (int i = 0; i < 1000000; ++i)
        opens += "<<";
    EXPECT_EQ(CountOf(opens), 0);
    EXPECT_EQ(CountOf("<< /Type /Pages /Count " + std::string(2000000, '9')), 0);
    // An unclosed string and, next, a stream without its end mark: both searches must stop at the
    // end of the data.
    EXPECT_EQ(CountOf(std::string(1000000, '(')), 0);
    EXPECT_EQ(CountOf("stream" + std::string(1000000, 'x')), 0);
    // Generous: these are a few megabytes each, read once.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
}

class PDFPageCountFiles : public CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        RS_REQUIRE_TOOLS("qpdf", "pdfinfo", "gs");
    }
    TempDir fDir;
};

TEST_F(PDFPageCountFiles, FilesOfOtherWritersGiveTheCountOfPdfinfoOrNone) {
    const std::string ours = fDir.File("ours.pdf");
    {
        TRSPDFBuilder b;
        for (int i = 0; i < 3; ++i) {
            // The bitmap is gone before the save, so the builder has to take what it needs from it
            // during AddPageWithImage().
            TRSBitmap bmp;
            MakeColour(bmp, 40, 30, i == 1);
            TIOParams p;
            p.SetPDF_Compression(TIOPDFCompression::ioPDF_LZW);
            b.AddPageWithImage(bmp, p);
        }
        b.SaveToFile(ours, "", "", "", "", "", "", 0.0);
    }
    EXPECT_EQ(GetPDFPageCount(ours, ""), 3);
    // Truncated at every tenth of its length: never more than the pages, never a crash.
    const std::string whole = ReadAll(ours);
    // The cuts run from 0 to 90 percent. 0 is a valid answer, as the builder writes the page tree
    // as its last object and a cut can remove it.
    for (int part = 0; part < 10; ++part)
        EXPECT_LE(CountOf(whole.substr(0, whole.size() * part / 10)), 3);

    const std::string plain = fDir.File("qpdf.pdf"), packed = fDir.File("qpdf-objstm.pdf"),
                      gs = fDir.File("gs.pdf");
    // These must stop the test on failure, since the checks below read the files they make.
    ASSERT_EQ(RunTool({"qpdf", ours, plain}), 0);
    ASSERT_EQ(RunTool({"qpdf", "--object-streams=generate", ours, packed}), 0);
    ASSERT_EQ(RunTool({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite", "-o", gs, ours}),
              0);
    EXPECT_EQ(GetPDFPageCount(plain, ""), 3);
    // The page tree of these lives only inside a compressed object stream: the scan cannot
    // see it (the PDF engine counts those).
    EXPECT_EQ(GetPDFPageCount(packed, ""), 0);
    // A missing count is accepted, a wrong one is not: a caller can go on from 0 to another way of
    // counting, but cannot recognise a false number.
    for (const std::string& f : {plain, packed, gs}) {
        const int32_t n = GetPDFPageCount(f, "");
        EXPECT_TRUE(n == 0 || std::to_string(n) == PdfInfo(f, "Pages")) << f << ": " << n;
    }
    EXPECT_EQ(GetPDFPageCount(gs, ""), 3) << "ghostscript's file keeps its page tree in the open";
}

} // namespace pdf_pagecount_test
