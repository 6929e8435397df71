// The I/O component's PostScript and PDF files: one image per call through the save
// dispatch, and documents of many pages built across calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "codecs_started.h"
#include "pdf_test_util.h"
#include "rastrumio.h"
#include "rsdictionary.h"
#include "rsformats.h"
#include "rspdfpagecount.h"
#include "rspdfwrite_register.h"
#include "rsxbitmaps.h"

namespace rastrumio_pdf_test {

using namespace rs;
using namespace rs::test;
using namespace rs::test::pdf;

class IOPDF : public CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        RS_REQUIRE_TOOLS("qpdf", "pdfinfo", "gs");
        RegisterPDFWriteUnit();
        MakeColour(fBitmap, 100, 40, false);
        fIO.SetAttachedRSBitmap(&fBitmap);
    }
    TempDir fDir;
    TRSBitmap fBitmap;
    TRastrumIO fIO{nullptr};
};

TEST_F(IOPDF, ThreePagesWithTheSixTexts) {
    const std::string f = fDir.File("three.pdf");
    TIOParams& p = fIO.Params();
    p.SetPDF_Title("Title \xE2\x82\xAC");
    p.SetPDF_Author("Author");
    p.SetPDF_Subject("Subject");
    p.SetPDF_Keywords("Keywords");
    p.SetPDF_Creator("Creator");
    p.SetPDF_Producer("Producer");
    p.SetPDF_Compression(TIOPDFCompression::ioPDF_LZW);
    EXPECT_THROW(fIO.SaveToPDF(), ERSException); // no document yet
    fIO.CreatePDFFile(f);
    EXPECT_THROW(fIO.CreatePDFFile(f), ERSException); // one at a time
    fIO.SaveToPDF();
    fBitmap.SetPixelFormat(TRSPixelFormat::rs8g); // converted for the page
    fIO.SaveToPDF();
    TRSBitmap bw;
    MakeBilevel(bw, 64, 64);
    fIO.SetAttachedRSBitmap(&bw);
    fIO.SaveToPDF();
    EXPECT_FALSE(std::filesystem::exists(f)); // complete only when closed
    fIO.ClosePDFFile();
    fIO.ClosePDFFile(); // nothing open: nothing happens
    ExpectQpdfClean(f);
    EXPECT_EQ(PdfInfo(f, "Pages"), "3");
    EXPECT_EQ(PdfInfo(f, "Title"), "Title \xE2\x82\xAC");
    for (const char* field : {"Author", "Subject", "Keywords", "Creator", "Producer"})
        EXPECT_EQ(PdfInfo(f, field), field);
    EXPECT_EQ(PdfInfo(f, "Page size").substr(0, 13), "595 x 842 pts");
    EXPECT_EQ(GetPDFPageCount(f, ""), 3);
    EXPECT_EQ(fBitmap.PixelFormat(), TRSPixelFormat::rs8g); // the caller's bitmap is untouched
}

TEST_F(IOPDF, MultiPagePostScriptAndOneImageFiles) {
    const std::string ps = fDir.File("doc.ps");
    EXPECT_THROW(fIO.SaveToPS(), ERSException);
    fIO.CreatePSFile(ps);
    for (int i = 0; i < 3; ++i)
        fIO.SaveToPS();
    fIO.ClosePSFile();
    const std::string text = ReadAll(ps);
    EXPECT_NE(text.find("%%Pages: 3     \r\n"), std::string::npos);
    const std::string boxes = fDir.File("boxes.txt");
    EXPECT_EQ(
        RunTool({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox", ps}, "/dev/null", boxes), 0);
    EXPECT_NE(ReadAll(boxes).find("%%BoundingBox"), std::string::npos);

    // One image per call, by name and by code, and the parameters tell what was written.
    const std::string one = fDir.File("one.pdf");
    fIO.SaveToFile(one, 0);
    EXPECT_FALSE(fIO.Aborting());
    EXPECT_EQ(fIO.Params().FileType(), 18);
    ExpectQpdfClean(one);
    EXPECT_EQ(PdfInfo(one, "Pages"), "1");
    fIO.SaveToFilePS(fDir.File("one.eps"));
    EXPECT_EQ(fIO.Params().FileType(), 17);
    EXPECT_EQ(ReadAll(fDir.File("one.eps")).substr(0, 25), "%!PS-Adobe-3.0 EPSF-3.0\r\n");
    TBytesStream s;
    fIO.SaveToStreamPDF(s);
    EXPECT_GT(s.Size(), 100);
    EXPECT_TRUE(fIO.CanWriteFileType(17, false));
    EXPECT_TRUE(fIO.CanWriteFileType(18, false));
}

// A PostScript save named .eps is an encapsulated picture: it says EPSF on its first line and
// its bounding box is the picture (its size in points at its resolution), which ghostscript
// crops to and file(1) tells as EPS (ImageMagick's PostScript coders are shut by the
// distribution's policy); a .ps keeps the paper.
TEST_F(IOPDF, EPSFilesBoundThePictureAndReadAsEPS) {
    RS_REQUIRE_TOOLS("file");
    TIOParams& p = fIO.Params();
    p.SetDpiX(144);
    p.SetDpiY(144);
    p.SetPS_Compression(TIOPSCompression::ioPS_RLE);
    const std::string eps = fDir.File("picture.eps"), ps = fDir.File("paper.ps");
    fIO.SaveToFilePS(eps);
    ASSERT_FALSE(fIO.Aborting());
    fIO.SaveToFilePS(ps);
    const std::string text = ReadAll(eps);
    EXPECT_EQ(text.rfind("%!PS-Adobe-3.0 EPSF-3.0\r\n", 0), 0u);
    EXPECT_NE(text.find("\r\n%%BoundingBox: 0 0 50 20\r\n"), std::string::npos); // 100 x 40 at 144 dpi
    EXPECT_EQ(ReadAll(ps).rfind("%!PS-Adobe-3.0\r\n", 0), 0u);
    std::string out;
    ASSERT_EQ(RunToolCapture({"file", "-b", eps}, out), 0);
    EXPECT_NE(out.find("type EPS"), std::string::npos) << out;
    // Cropped to its box at 144 dpi, the picture comes back at its own size, pixel for pixel.
    const std::string ppm = fDir.File("eps.ppm");
    ASSERT_EQ(RunTool({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-sDEVICE=ppmraw", "-r144",
                       "-o", ppm, eps}),
              0);
    TPicture got;
    ASSERT_TRUE(ReadPPM(ppm, got));
    std::string where;
    EXPECT_EQ(MaxDiff(got, PictureOf(fBitmap), &where), 0) << where;
}

TEST_F(IOPDF, AnOpenDocumentIsFinishedWhenTheComponentGoes) {
    const std::string f = fDir.File("left.pdf");
    {
        TRastrumIO io(nullptr);
        io.SetAttachedRSBitmap(&fBitmap);
        io.CreatePDFFile(f);
        io.SaveToPDF();
    }
    ExpectQpdfClean(f);
    EXPECT_EQ(PdfInfo(f, "Pages"), "1");
}

// What the PDF reader plug-in of the next test saw in the parameters' dictionary.
struct TSeen {
    bool Password = false;
    std::string PasswordText;
    int32_t Width = 0;
} gSeen;

void FakePDFReader(TStream&, TRSBitmap& Bitmap, TIOParams& Params, TProgressRec&, bool) {
    TRSDictionary& d = *Params.Dict();
    gSeen.Password = d.HasKey("PDF:Password");
    gSeen.PasswordText = gSeen.Password ? d.GetString("PDF:Password") : "";
    gSeen.Width = d.HasKey("PDF:DesiredWidth") ? d.GetInteger("PDF:DesiredWidth") : 0;
    Bitmap.Allocate(30, 20, TRSPixelFormat::rs24RGB);
}

TEST_F(IOPDF, PagesAreReadThroughAReaderAndThePasswordDoesNotStay) {
    const std::string f = fDir.File("doc.pdf");
    WriteAll(f, std::string("%PDF-1.4\n"));
    // No reader and no PDF engine: the synchronous call says which library is missing, and
    // the file name is kept.
    try {
        fIO.LoadFromFilePDF(f, 400, 0, "");
        ADD_FAILURE() << "no error";
    } catch (const ERSException& e) {
        EXPECT_NE(std::string(e.what()).find("rspdf.so"), std::string::npos) << e.what();
    }
    EXPECT_EQ(fIO.Params().FileName(), f);
    fIO.SetAsyncMode(true);
    TBytesStream none;
    EXPECT_FALSE(fIO.LoadFromStreamPDF(none, 0, 0, ""));
    fIO.SetAsyncMode(false);

    RegisterFileFormat(std::make_unique<TRSFileFormatInfo>(8222, "Adobe PDF", "PDF", false, TPreviewParams{},
                                                           FakePDFReader, nullptr, nullptr));
    EXPECT_TRUE(fIO.LoadFromFilePDF(f, 400, 300, "secret"));
    UnregisterFileFormat(8222);
    EXPECT_TRUE(gSeen.Password);
    EXPECT_EQ(gSeen.PasswordText, "secret");
    EXPECT_EQ(gSeen.Width, 400);
    EXPECT_FALSE(fIO.Params().Dict()->HasKey("PDF:Password"));
    EXPECT_EQ(fBitmap.Width(), 30);
    EXPECT_EQ(fIO.Params().FileType(), 18);
    EXPECT_EQ(fIO.Params().FileName(), f);
}

} // namespace rastrumio_pdf_test
