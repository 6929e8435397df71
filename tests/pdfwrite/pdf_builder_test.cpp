// The PDF builder: documents checked by qpdf and poppler, pages rendered by poppler and
// ghostscript and compared with their source pixels.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "codecs_started.h"
#include "graphics.h"
#include "pdf_test_util.h"
#include "rsioparams.h"
#include "rspdfbuilder.h"
#include "rspdfpagecount.h"
#include "rsxbitmaps.h"

namespace pdf_builder_test {

using namespace rs;
using namespace rs::test;
using namespace rs::test::pdf;

// Builds documents with TRSPDFBuilder and judges them in two ways: by the bytes written, and by
// what outside programs make of them. A typical test adds pages, then content, and saves last,
// mostly through Save(), which writes into the fixture's temporary directory and returns the path
// handed to qpdf, pdfinfo, pdfimages and the renderers. The pixel tests turn the source bitmap
// into a TPicture with PictureOf() and hold the rendered page against it. Set-up runs that of
// CodecsStarted first and then asks for the tools.
class PDFBuilder : public CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        RS_REQUIRE_TOOLS("qpdf", "pdfinfo", "pdftoppm", "pdfimages", "pdftotext", "gs");
    }
    std::string Save(TRSPDFBuilder& B, const std::string& Name, const std::string& Title = "") {
        const std::string f = fDir.File(Name);
        B.SaveToFile(f, Title, "", "", "", "", "", 0.0);
        return f;
    }
    TempDir fDir;
};

// One page without content keeps the object numbers fixed: catalog 1, information 3, page 5, page
// tree 6. An object added to the builder's skeleton shifts them, and the expected texts below with
// them.
TEST_F(PDFBuilder, TheSkeletonIsWrittenByteForByteAndPassesQpdf) {
    TRSPDFBuilder b;
    EXPECT_EQ(b.AddPage(TIOPDFPaperSize::rspAuto), 0);
    TMemoryStream s;
    b.SaveToStream(s, "T", "", "", "", "", "", EncodeDateTime(2024, 3, 5, 6, 7, 8, 0));
    const std::string pdf(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
    // Header and the first object: the catalog at offset 15.
    EXPECT_EQ(pdf.substr(0, 15), "%PDF-1.4\n%\xC8\xD2\xF0\xFE\n");
    EXPECT_EQ(pdf.substr(15, 30), "1 0 obj\n<< /Type /Catalog\n/Pag");
    // The version line takes 9 bytes and the binary comment 6, so object 1 starts at 15, the
    // offset its cross-reference entry has to state.
    EXPECT_NE(pdf.find("0000000015 00000 n \n"), std::string::npos);
    // Entry 0 heads the list of free objects. It counts towards /Size, so six objects give the 7
    // in the trailer.
    EXPECT_NE(pdf.find("0000000000 65535 f \n"), std::string::npos);
    // With an automatic paper size and nothing on the page, the page box stays empty.
    EXPECT_NE(pdf.find("/MediaBox [0 0 0 0 ]"), std::string::npos);
    EXPECT_NE(pdf.find("<< /ProcSet [/PDF /ImageB ]\n/XObject << >>\n/Font << >>\n/ExtGState << >>\n>>"),
              std::string::npos);
    EXPECT_NE(pdf.find("/Title (T)\n"), std::string::npos);
    // Creation and change dates are the same local time with its offset.
    std::smatch m;
    // The date passed to the save is fixed, so its digits can be spelt out; the zone offset is
    // left open because it depends on the machine.
    ASSERT_TRUE(
        std::regex_search(pdf, m, std::regex("/CreationDate \\((D:20240305060708[+-]\\d\\d'\\d\\d')\\)")));
    // m[1] still holds the creation date here. The trailer search below overwrites m, so this
    // check has to come before it.
    EXPECT_NE(pdf.find("/ModDate (" + m[1].str() + ")"), std::string::npos);
    // The trailer: size, root, info, one id twice.
    ASSERT_TRUE(
        std::regex_search(pdf, m,
                          std::regex("trailer\n<< /Size 7\n/Root 1 0 R\n/Info 3 0 R\n/ID \\[<([0-9a-f]{32})> "
                                     "<([0-9a-f]{32})>\\]>>\nstartxref\n(\\d+)\n%%EOF\n$")));
    EXPECT_EQ(m[1], m[2]);
    // startxref gives a byte offset from the start of the file, so the captured digits are used as
    // an index into the same bytes.
    EXPECT_EQ(pdf.substr(std::stoul(m[3]), 5), "xref\n");
    // The page tree is the last object, and the page points at it.
    EXPECT_NE(pdf.find("6 0 obj\n<< /Type /Pages\n/Kids [5 0 R ]\n/Count 1\n>>"), std::string::npos);
    EXPECT_NE(pdf.find("/Parent 6 0 R"), std::string::npos);
    // A builder can be saved once: the second save throws, even to a stream that took the first. A
    // further document needs a new builder.
    EXPECT_THROW(b.SaveToStream(s, "", "", "", "", "", "", 0.0), ERSException);

    TRSPDFBuilder empty;
    // A document without pages can still be saved; its page tree has no kids and a count of 0.
    const std::string f = Save(empty, "empty.pdf");
    ExpectQpdfClean(f);
    EXPECT_NE(ReadAll(f).find("/Kids []\n/Count 0"), std::string::npos);
    std::string pages;
    EXPECT_EQ(RunToolCapture({"qpdf", "--show-npages", f}, pages), 0);
    EXPECT_EQ(pages, "0\n");
}

TEST_F(PDFBuilder, PagesHaveThePaperSizesAndTheInformationTexts) {
    TRSPDFBuilder b;
    b.AddPage(TIOPDFPaperSize::rspA4);
    b.AddPage(TIOPDFPaperSize::rspLetter);
    // These two numbers are points already and reach the page box unscaled, unlike image pixels,
    // which are converted.
    b.AddPage(300, 200);
    const std::string f = fDir.File("sizes.pdf");
    const std::string title = "Ж\xD0\xB8\xD0\xB2 \xE2\x82\xAC caf\xC3\xA9"; // Cyrillic, euro, Latin-1
    // Texts that would close their string and start entries of their own stay texts.
    const std::string author = "Au) /Producer (injected", subject = "back\\slash ((";
    b.SaveToFile(f, title, author, subject, "Ke", "Cr", "Pr", 0.0);
    ExpectQpdfClean(f);
    EXPECT_EQ(PdfInfo(f, "Pages"), "3");
    EXPECT_EQ(PdfInfo(f, "PDF version"), "1.4");
    EXPECT_EQ(PdfInfo(f, "Title"), title);
    EXPECT_EQ(PdfInfo(f, "Author"), author);
    EXPECT_EQ(PdfInfo(f, "Subject"), subject);
    EXPECT_EQ(PdfInfo(f, "Keywords"), "Ke");
    EXPECT_EQ(PdfInfo(f, "Creator"), "Cr");
    // Still "Pr": the bracket in the author's text was escaped and did not end the string, so no
    // second /Producer entry came of it.
    EXPECT_EQ(PdfInfo(f, "Producer"), "Pr");
    // pdfinfo lists sizes page by page when given a range, and pads the page number to four
    // places, hence the blanks in the field name. The first 13 characters leave out the paper name
    // that may follow. A4 is 595.28 x 841.89 points, so whole numbers here mean that the builder
    // rounds.
    EXPECT_EQ(PdfInfo(f, "Page    1 size", {"-f", "1", "-l", "3"}).substr(0, 13), "595 x 842 pts");
    EXPECT_EQ(PdfInfo(f, "Page    2 size", {"-f", "1", "-l", "3"}).substr(0, 13), "612 x 792 pts");
    EXPECT_EQ(PdfInfo(f, "Page    3 size", {"-f", "1", "-l", "3"}).substr(0, 13), "300 x 200 pts");
    EXPECT_EQ(GetPDFPageCount(f, ""), 3);
}

// Every compression of both bilevel and colour images gives back the source's pixels through
// both renderers (at the page's own resolution: one pixel per image sample).
TEST_F(PDFBuilder, ImagesComeBackExactlyThroughBothRenderers) {
    struct Case {
        TIOPDFCompression Compression;
        const char* Filter; // pdfimages' name of the filter
    };
    // pdfimages reports "image" for raw, run-length and LZW data alike, so the listing tells fax
    // from the rest but not these three from each other; for them the pixels are the proof.
    const Case cases[] = {{TIOPDFCompression::ioPDF_UNCOMPRESSED, "image"},
                          {TIOPDFCompression::ioPDF_RLE, "image"},
                          {TIOPDFCompression::ioPDF_LZW, "image"},
                          {TIOPDFCompression::ioPDF_G3FAX2D, "ccitt"},
                          {TIOPDFCompression::ioPDF_G4FAX, "ccitt"}};
    for (const bool bilevel : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(bilevel ? "rs1g " : "rs24RGB ") +
                         std::to_string(static_cast<int>(c.Compression)));
            TRSBitmap bmp;
            if (bilevel)
                MakeBilevel(bmp, 220, 110);
            else
                MakeColour(bmp, 220, 110, true);
            TIOParams p;
            // With both paper sides 0 the page takes its size from the image.
            p.SetPDF_PaperWidth(0);
            p.SetPDF_PaperHeight(0);
            p.SetPDF_Compression(c.Compression);
            TRSPDFBuilder b;
            b.AddPageWithImage(bmp, p);
            const std::string f = Save(b, "img.pdf");
            ExpectQpdfClean(f);
            // Pixels become points at 72/110: 220 x 72 / 110 = 144 and 110 x 72 / 110 = 72.
            // Rendering at 110 dpi therefore gives one pixel for each sample, which the exact
            // comparisons rely on.
            EXPECT_EQ(PdfInfo(f, "Page size").substr(0, 12), "144 x 72 pts");
            const TPicture want = PictureOf(bmp);
            std::string where;
            // At 440 dpi the page is 880 x 440 pixels, the size of the source enlarged four times.
            // MaxDiff() returns 999 when sizes differ, so a wrong page size fails here too.
            EXPECT_EQ(MaxDiff(Poppler(fDir, f, 110 * kPopplerScale), Enlarged(want, kPopplerScale), &where),
                      0)
                << "poppler " << where;
            EXPECT_EQ(MaxDiff(Ghostscript(fDir, f, 110), want, &where), 0) << "ghostscript " << where;
            std::string list;
            EXPECT_EQ(RunToolCapture({"pdfimages", "-list", f}, list), 0);
            // Colour images keep their fax or run-length request unencoded.
            const std::string filter = bilevel ? c.Filter : "image";
            // The columns matched are type, width, height, colour, components, bits per component
            // and encoding.
            const std::regex row(std::string("image +220 +110 +") + (bilevel ? "gray +1 +1" : "rgb +3 +8") +
                                 " +" + filter);
            EXPECT_TRUE(std::regex_search(list, row)) << list;
            // AddPageWithImage() also writes to the parameters: the test does not set the sample
            // depth itself, yet finds that of the image in p.
            EXPECT_EQ(p.BitsPerSample(), bilevel ? 1 : 8);
        }
}

TEST_F(PDFBuilder, JpegPagesAreCloseAndBilevelJpegBecomesFax) {
    TRSBitmap bmp;
    // The smooth gradient suits a lossy codec; the sharp changes of the busy pattern would cost
    // far more at the same quality.
    MakeColour(bmp, 220, 110, false);
    TIOParams p;
    p.SetPDF_PaperWidth(0);
    p.SetPDF_PaperHeight(0);
    p.SetPDF_Compression(TIOPDFCompression::ioPDF_JPEG);
    p.SetJPEG_Quality(90);
    // A four-channel JPEG setting cannot be labelled on a page: it is written as YCbCr.
    p.SetJPEG_ColorSpace(TIOJPEGColorspace::ioJPEG_CMYK);
    TRSPDFBuilder b;
    b.AddPageWithImage(bmp, p);
    // The change to YCbCr holds for the written page alone; the caller's setting is left as it
    // was.
    EXPECT_EQ(p.JPEG_ColorSpace(), TIOJPEGColorspace::ioJPEG_CMYK);
    TRSBitmap bw;
    MakeBilevel(bw, 220, 110);
    // The colour page has to be added before this one, since this call changes the compression in
    // the shared p to fax. The other way round, the colour image would no longer be asked for as
    // JPEG.
    b.AddPageWithImage(bw, p);
    EXPECT_EQ(p.PDF_Compression(), TIOPDFCompression::ioPDF_G3FAX2D);
    const std::string f = Save(b, "jpeg.pdf");
    ExpectQpdfClean(f);
    const TPicture want = PictureOf(bmp);
    // 38 dB allows a mean squared error of about 10.3, or some 3 levels of 255 per channel. PSNR()
    // gives 0 for pictures of different sizes, so those fail as well.
    EXPECT_GE(PSNR(Poppler(fDir, f, 110 * kPopplerScale), Enlarged(want, kPopplerScale)), 38.0);
    EXPECT_GE(PSNR(Ghostscript(fDir, f, 110), want), 38.0);
    EXPECT_EQ(MaxDiff(Poppler(fDir, f, 110 * kPopplerScale, 2), Enlarged(PictureOf(bw), kPopplerScale)), 0);
    std::string list;
    EXPECT_EQ(RunToolCapture({"pdfimages", "-list", f}, list), 0);
    // Three components show that the CMYK request was not followed, as that would list four.
    EXPECT_TRUE(std::regex_search(list, std::regex("image +220 +110 +rgb +3 +8 +jpeg"))) << list;
    EXPECT_TRUE(std::regex_search(list, std::regex("image +220 +110 +gray +1 +1 +ccitt"))) << list;
}

TEST_F(PDFBuilder, AlphaBecomesASoftMaskAndOpacityComposesOverWhite) {
    TRSBitmap bmp;
    MakeColour(bmp, 110, 110, false);
    TRSBitmap& a = *bmp.AlphaChannel();
    for (int32_t y = 0; y < 110; ++y) {
        auto* row = static_cast<uint8_t*>(a.GetScanLine(y));
        // A ramp from clear at the left to opaque at the right: column 0 gets 0, column 55 gets
        // 128 and column 109 gets 255.
        for (int32_t x = 0; x < 110; ++x)
            row[x] = static_cast<uint8_t>(x * 255 / 109);
    }
    TRSPDFBuilder b;
    b.AddPage(72, 72);
    b.AddImage(0, 0, 72, 72, bmp, 0, 0.5, TIOPDFCompression::ioPDF_LZW);
    const std::string f = Save(b, "alpha.pdf");
    ExpectQpdfClean(f);
    std::string list;
    EXPECT_EQ(RunToolCapture({"pdfimages", "-list", f}, list), 0);
    EXPECT_TRUE(std::regex_search(list, std::regex("image +110 +110 +rgb +3 +8 +image"))) << list;
    EXPECT_TRUE(std::regex_search(list, std::regex("smask +110 +110 +gray +1 +8 +image"))) << list;
    // The mask comes first (lm0) and the image second (lm1), drawn with the fill state 127.
    const std::string pdf = ReadAll(f);
    // The number in the state's name is the opacity in 255ths with the fraction dropped: 0.5 gives
    // 127, and 1 gives the 255 seen further down.
    EXPECT_NE(pdf.find("/GSF127 << /ca 0.50\n>>"), std::string::npos);
    EXPECT_NE(pdf.find("/GSF127 gs\n/lm1 Do"), std::string::npos);
    EXPECT_NE(pdf.find("/SMask 6 0 R"), std::string::npos);
    // Over white: the colour times alpha x opacity, the rest white.
    const TPicture got = Poppler(fDir, f, 110 * kPopplerScale);
    const TPicture src = Enlarged(PictureOf(bmp), kPopplerScale);
    // 72 points are one inch, so 440 dpi makes 440 pixels. This has to stop the test on failure,
    // because the loop below indexes the picture by that width.
    ASSERT_EQ(got.Width, 440);
    int worst = 0;
    for (int32_t y = 0; y < 440; ++y)
        for (int32_t x = 0; x < 440; ++x)
            for (int c = 0; c < 3; ++c) {
                // The integer divisions are deliberate: they find the source column and repeat the
                // rounding of the ramp. For x = 220 that is column 55, alpha 128, and k = 128 /
                // 255 x 0.5 = 0.251; a black channel then comes out as 255 x 0.749 = 191.
                const double k = (x / kPopplerScale * 255 / 109) / 255.0 * 0.5;
                const double want = src.At(x, y)[c] * k + 255 * (1 - k);
                worst = std::max(worst, static_cast<int>(std::lround(std::fabs(want - got.At(x, y)[c]))));
            }
    // Two levels of slack cover the rounding when a renderer combines mask, opacity and white.
    EXPECT_LE(worst, 2);

    // A bilevel image never gets a mask.
    TRSBitmap bw;
    MakeBilevel(bw, 16, 16);
    // Called for its effect on the bitmap; the result is not needed.
    bw.AlphaChannel();
    TRSPDFBuilder b2;
    b2.AddPage(72, 72);
    b2.AddImage(0, 0, 0, 0, bw, 0, 1, TIOPDFCompression::ioPDF_G4FAX);
    const std::string f2 = Save(b2, "bwalpha.pdf");
    EXPECT_EQ(ReadAll(f2).find("SMask"), std::string::npos);
    EXPECT_NE(ReadAll(f2).find("/GSF255 << /ca 1\n>>"), std::string::npos);
}

TEST_F(PDFBuilder, TextPathsEllipsesAndShapesMakeValidPages) {
    TRSPDFBuilder b;
    b.AddPage(TIOPDFPaperSize::rspA5);
    // Brackets and backslash have a meaning inside a PDF string, so this text reads back whole
    // only if they are escaped in the page content.
    b.AddText(20, 20, "Hello (PDF) \\ world", 14, "Times-Bold", 0, clRed, 1, clBlack, 1,
              TRSPDFRenderingMode::rspdfFillText, 1);
    b.AddText(20, 60, "Turned", 12, "Courier", 90, clBlue, 0.5, clBlue, 0.5,
              TRSPDFRenderingMode::rspdfFillStroke, 0.5);
    TFont font;
    font.SetName("DejaVu Sans");
    font.SetStyle({TFontStyle::fsBold});
    // The rectangle is too narrow for the twelve words and forces wrapping; the blank line checks
    // that text after an empty paragraph is still written.
    b.AddText(TRect{20, 100, 200, 300},
              "one two three four five six seven eight nine ten eleven twelve\n\nafter", 12, font, 0, 1);
    b.AddLinePath({{10, 10}, {100, 50}, {50, 120}}, clGreen, 2, 1, TRSPDFEndingCap::rspdfRoundCaps, true,
                  clYellow, 0.3);
    b.AddLinePath({{10, 200}, {100, 250}}, clBlack, 0, 1, TRSPDFEndingCap::rspdfButtCaps, false, clNone, 1);
    b.AddEllipse(200, 200, 300, 260, clBlack, 1, 1, true, clAqua, 0.499);
    EXPECT_TRUE(b.AddShape(100, 300, 200, 350, TRSShape::rssEllipse, 0, clBlack, 1, 1, false, clNone, 1));
    // Without the shape catalogue's outline other shapes are not drawn here.
    EXPECT_FALSE(b.AddShape(100, 300, 200, 350, TRSShape::rssRectangle, 0, clBlack, 1, 1, false, clNone, 1));
    // The box has no height here, as y runs from 300 to 300.
    EXPECT_FALSE(b.AddShape(100, 300, 200, 300, TRSShape::rssRectangle, 0, clBlack, 1, 1, false, clNone, 1));
    // A font outside the standard ones before any font: Helvetica stands in.
    TRSPDFBuilder fresh;
    // A second builder is needed because b already holds fonts, beginning with Times-Bold.
    fresh.AddPage(100, 100);
    fresh.AddText(0, 0, "x", 10, "NoSuchFont", 0, clBlack, 1, clBlack, 1, TRSPDFRenderingMode::rspdfFillText,
                  1);
    EXPECT_EQ(fresh.Fonts(), std::vector<std::string>{"Helvetica"});

    const std::string f = Save(b, "content.pdf");
    ExpectQpdfClean(f);
    const std::string pdf = ReadAll(f);
    // 0.5 and 0.499 share one state, the first value used.
    EXPECT_NE(pdf.find("/GSF127 << /ca 0.50\n>>"), std::string::npos);
    // 0.5 x 255 = 127.5 and 0.499 x 255 = 127.2 both drop to 127, so the ellipse reuses the state
    // that the turned text made earlier.
    EXPECT_EQ(pdf.find("/ca 0.499"), std::string::npos);
    // The matrix is cos, sin, -sin, cos. It keeps two decimals even for whole values.
    EXPECT_NE(pdf.find("\n0.00 1.00 -1.00 0.00 0 0 cm"), std::string::npos); // rotation 90
    EXPECT_NE(pdf.find("/GSS0 << /CA 0\n>>"), std::string::npos);            // invisible outline
    // F0 is the font of the first text added, so the order of the AddText() calls matters to this
    // check.
    EXPECT_NE(
        pdf.find("/F0 << /Type /Font\n/Subtype /Type1\n/BaseFont /Times-Bold\n/Encoding /WinAnsiEncoding"),
        std::string::npos);
    std::string text;
    EXPECT_EQ(RunToolCapture({"pdftotext", f, "-"}, text), 0);
    // "twelve" and "after" are the last words of their paragraphs; finding them shows that
    // wrapping cut nothing off.
    for (const char* s : {"Hello (PDF) \\ world", "Turned", "one two", "twelve", "after"})
        EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
    // The wrapped text keeps to the rectangle: no line holds all twelve words.
    EXPECT_EQ(text.find("one two three four five six seven eight nine ten eleven twelve"), std::string::npos);
}

TEST_F(PDFBuilder, DrawingBeforeAPageIsRefused) {
    TRSPDFBuilder b;
    EXPECT_THROW(b.AddEllipse(0, 0, 1, 1, clBlack, 1, 1, false, clNone, 1), ERSException);
    // Index 0 is out of range as long as no page was added.
    EXPECT_THROW(b.SetCurrentPageIndex(0), ERSException);
    EXPECT_EQ(PixelsToPDFPoints(220), 144);
    EXPECT_EQ(PixelsToPDFPoints(55), 36);
}

} // namespace pdf_builder_test
