// The multi-image I/O component's documents: a list of images of different sizes written as a
// PDF (read back by pdfinfo, pdfimages and our own PDF loading) and as PostScript (rendered
// by ghostscript), the selection of a view, and a stream that refuses bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../pdfwrite/pdf_test_util.h"
#include "classes.h"
#include "codecs_started.h"
#include "mview_test_util.h"
#include "rastrumio.h"
#include "rsioparams.h"
#include "rsmio.h"
#include "rsmultibitmap.h"
#include "rsmview.h"
#include "rspdfium.h"
#include "rspdfwrite_register.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::test::mio_documents_test {

using namespace rs::test::pdf;

// Sizes in pixels that are whole points on a page sized from its image (110 pixels = 72 points).
struct TPageSize {
    int32_t W, H;
};
const TPageSize kSizes[] = {{110, 55}, {55, 165}, {220, 110}};

class MIODocuments : public CodecsStarted {
  protected:
    void SetUp() override {
        // The PDF and PostScript writers are the frames capability of their records.
        RegisterPDFWriteUnit();
        CodecsStarted::SetUp();
        RS_REQUIRE_TOOLS("pdfinfo", "pdfimages", "gs");
        RegisterPdfEngine();
        ASSERT_TRUE(CheckPdfiumAvailable(true));
    }
    // Three images of kSizes, each page sized from its image, written with Compression;
    // Append adds one (a view's own, else the container's). Pages for JPEG are smooth
    // gradients, the others patterns of sharp changes.
    void Fill(TRSCustomMultiBitmap& M, TIOPDFCompression Pdf, TIOPSCompression Ps,
              const std::function<int32_t(TRSBitmap*)>& Append = nullptr) {
        const bool busy = Pdf != TIOPDFCompression::ioPDF_JPEG && Ps != TIOPSCompression::ioPS_JPEG;
        for (const TPageSize& s : kSizes) {
            TRSBitmap b;
            MakeColour(b, s.W, s.H, busy);
            const int32_t idx = Append ? Append(&b) : M.AppendImage(&b);
            TIOParams& p = *M.GetParams(idx);
            p.SetPDF_PaperWidth(0);
            p.SetPDF_PaperHeight(0);
            p.SetPDF_Compression(Pdf);
            p.SetJPEG_Quality(90);
            // PostScript paper of twice the image: each sample a 2 x 2 block at 72 dpi.
            p.SetPS_PaperWidth(2 * s.W);
            p.SetPS_PaperHeight(2 * s.H);
            p.SetPS_Compression(Ps);
        }
        TIOParams& first = *M.GetParams(0);
        first.SetPDF_Title("Three pages");
        first.SetPDF_Author("The list's first image");
        first.SetPDF_Producer("mio_documents_test");
        M.GetParams(1)->SetPDF_Title("Not the title");
    }
    std::string Pdfinfo(const std::string& File) {
        std::string out;
        EXPECT_EQ(RunToolCapture({"pdfinfo", "-f", "1", "-l", "99", File}, out), 0);
        return out;
    }
    // The images pdfimages extracts, in page order.
    std::vector<TRSBitmap> Extracted(const std::string& File) {
        const std::string root = dir.File("x");
        EXPECT_EQ(RunTool({"pdfimages", "-png", File, root}), 0);
        std::vector<TRSBitmap> out;
        for (int i = 0;; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "x-%03d.png", i);
            if (!std::filesystem::exists(dir.File(name)))
                break;
            out.emplace_back();
            EXPECT_TRUE(TRastrumIO::CreateFromBitmap(&out.back())->LoadFromFile(dir.File(name), 0));
            std::filesystem::remove(dir.File(name));
        }
        return out;
    }
    TempDir dir;
};

TRSBitmap Page(TRSCustomMultiBitmap& M, int32_t i) {
    TRSBitmap b;
    M.CopyToRSBitmap(i, &b);
    return b;
}

std::string PageSizeLine(int32_t Page, const TPageSize& S) {
    return "Page    " + std::to_string(Page) + " size:  " + std::to_string(S.W * 72 / 110) + " x " +
           std::to_string(S.H * 72 / 110) + " pts";
}

// Lossless pages come back pixel for pixel, JPEG pages close to their source; the pages have
// their images' sizes and the document the information of image 0; our own loading reads the
// three pages back.
TEST_F(MIODocuments, PdfPagesOfEveryImage) {
    struct Case {
        TIOPDFCompression Compression;
        bool Exact;
    };
    for (const Case c : {Case{TIOPDFCompression::ioPDF_LZW, true}, Case{TIOPDFCompression::ioPDF_RLE, true},
                         Case{TIOPDFCompression::ioPDF_JPEG, false}}) {
        SCOPED_TRACE(static_cast<int>(c.Compression));
        TRSMultiBitmap m;
        Fill(m, c.Compression, TIOPSCompression::ioPS_RLE);
        auto io = TRastrumMIO::CreateFromRSMBitmap(&m);
        int32_t finished = 0;
        io->OnFinishWork = [&](TObject*) { ++finished; };
        const std::string f = dir.File("three.pdf");
        io->SaveToFile(f, 0);
        ASSERT_FALSE(io->Aborting());
        EXPECT_EQ(finished, 1);
        ExpectQpdfClean(f);
        const std::string info = Pdfinfo(f);
        EXPECT_EQ(PdfInfo(f, "Pages"), "3");
        EXPECT_EQ(PdfInfo(f, "Title"), "Three pages");
        EXPECT_EQ(PdfInfo(f, "Author"), "The list's first image");
        EXPECT_EQ(PdfInfo(f, "Producer"), "mio_documents_test");
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_NE(info.find(PageSizeLine(i + 1, kSizes[i])), std::string::npos) << info;
        std::vector<TRSBitmap> images = Extracted(f);
        ASSERT_EQ(images.size(), 3u);
        for (int32_t i = 0; i < 3; ++i) {
            TRSBitmap src = Page(m, i);
            const TPicture want = PictureOf(src), got = PictureOf(images[static_cast<size_t>(i)]);
            if (c.Exact) {
                std::string where;
                EXPECT_EQ(MaxDiff(got, want, &where), 0) << i << where;
            } else {
                // JPEG at quality 90 of a smooth gradient: the PSNR stays above 38 dB.
                EXPECT_GE(PSNR(got, want), 38.0) << i;
            }
        }

        // Read back through our own PDF loading: three pages of the images' shapes.
        TRSMultiBitmap back;
        auto in = TRastrumMIO::CreateFromRSMBitmap(&back);
        ASSERT_TRUE(in->LoadFromFilePDF(f, -1, -1, ""));
        ASSERT_EQ(back.Count(), 3);
        for (int32_t i = 0; i < 3; ++i) {
            const TIOParams& p = *back.GetParams(i);
            EXPECT_EQ(p.FileType(), 18);
            EXPECT_EQ(p.ImageIndex(), i);
            EXPECT_EQ(p.OriginalWidth(), kSizes[i].W * 72 / 110);
            EXPECT_EQ(p.OriginalHeight(), kSizes[i].H * 72 / 110);
            EXPECT_EQ(back.GetImageWidth(i) * kSizes[i].H, back.GetImageHeight(i) * kSizes[i].W) << i;
            EXPECT_EQ(back.GetImageDelayTime(i), 100);
        }
        EXPECT_EQ(back.GetParams(0)->PDF_Title(), "Three pages");
        EXPECT_EQ(in->LastFilename(), f);
        // Asked for the images' own sizes, the pages fill them.
        TRSMultiBitmap sized;
        auto in2 = TRastrumMIO::CreateFromRSMBitmap(&sized);
        ASSERT_TRUE(in2->LoadFromFile(f, 0));
        EXPECT_EQ(sized.Count(), 3);
    }
}

// Ghostscript renders three PostScript pages, each its image enlarged twice on its own paper.
TEST_F(MIODocuments, PostScriptPagesOfEveryImage) {
    for (const TIOPSCompression c : {TIOPSCompression::ioPS_RLE, TIOPSCompression::ioPS_JPEG}) {
        SCOPED_TRACE(static_cast<int>(c));
        TRSMultiBitmap m;
        Fill(m, TIOPDFCompression::ioPDF_LZW, c);
        auto io = TRastrumMIO::CreateFromRSMBitmap(&m);
        const std::string f = dir.File("three.ps");
        io->SaveToFile(f, 0);
        ASSERT_FALSE(io->Aborting());
        // Every page as a PNG of ghostscript's: three files.
        const std::string pattern = dir.File("gs-%d.png");
        ASSERT_EQ(RunTool({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r72", "-o",
                           pattern, f}),
                  0);
        int32_t pages = 0;
        while (std::filesystem::exists(dir.File("gs-" + std::to_string(pages + 1) + ".png")))
            std::filesystem::remove(dir.File("gs-" + std::to_string(++pages) + ".png"));
        EXPECT_EQ(pages, 3);
        for (int32_t i = 0; i < 3; ++i) {
            TRSBitmap src = Page(m, i);
            const TPicture want = Enlarged(PictureOf(src), 2);
            const TPicture got = Ghostscript(dir, f, 72, i + 1, 2 * kSizes[i].W, 2 * kSizes[i].H);
            if (c == TIOPSCompression::ioPS_RLE) {
                std::string where;
                EXPECT_EQ(MaxDiff(got, want, &where), 0) << i << where;
            } else {
                EXPECT_GE(PSNR(got, want), 38.0) << i;
            }
        }
    }
}

// A view's selection: two pages of the three, the information still that of image 0.
TEST_F(MIODocuments, SelectedImagesOfAView) {
    auto v = OffscreenMView(420, 320);
    Fill(v->RSMBitmap(), TIOPDFCompression::ioPDF_LZW, TIOPSCompression::ioPS_RLE,
         [&](TRSBitmap* B) { return v->AppendImage(B); });
    v->SetEnableMultiSelect(true);
    v->DeselectNoUpdate();
    v->SelectImage(2);
    v->SelectImage(1);
    const std::string f = dir.File("two.pdf");
    v->MIO().SaveToFile(f, 0, true);
    ASSERT_FALSE(v->MIO().Aborting());
    EXPECT_EQ(PdfInfo(f, "Pages"), "2");
    EXPECT_EQ(PdfInfo(f, "Title"), "Three pages");
    const std::string info = Pdfinfo(f);
    const int32_t first = v->MultiSelectedImages(0), second = v->MultiSelectedImages(1);
    EXPECT_NE(info.find(PageSizeLine(1, kSizes[first])), std::string::npos) << info;
    EXPECT_NE(info.find(PageSizeLine(2, kSizes[second])), std::string::npos) << info;
    const std::string ps = dir.File("two.ps");
    v->MIO().SaveToFile(ps, 0, true);
    ASSERT_FALSE(v->MIO().Aborting());
    const std::string text = ReadAll(ps);
    EXPECT_NE(text.find("%%Pages: 2     \r\n"), std::string::npos);
}

// A stream that takes Limit bytes and refuses the rest.
class TShortStream : public TMemoryStream {
  public:
    explicit TShortStream(int64_t Limit) : fLimit(Limit) {}
    int64_t Write(const void* Buffer, int64_t Count) override {
        const int64_t room = std::max<int64_t>(0, fLimit - Position());
        return TMemoryStream::Write(Buffer, std::min(Count, room));
    }

  private:
    int64_t fLimit;
};

// A write error ends the save with Aborting set and the finish notification, and no exception
// leaves the component.
TEST_F(MIODocuments, AStreamThatRefusesBytesSetsAborting) {
    TRSMultiBitmap m;
    Fill(m, TIOPDFCompression::ioPDF_LZW, TIOPSCompression::ioPS_RLE);
    auto io = TRastrumMIO::CreateFromRSMBitmap(&m);
    int32_t finished = 0;
    io->OnFinishWork = [&](TObject*) { ++finished; };
    for (const int32_t code : {18, 17, 8222}) {
        for (const int64_t limit : {int64_t{0}, int64_t{300}, int64_t{3000}}) {
            SCOPED_TRACE(std::to_string(code) + " " + std::to_string(limit));
            TShortStream s(limit);
            finished = 0;
            EXPECT_NO_THROW(io->SaveToStream(s, code));
            EXPECT_TRUE(io->Aborting());
            EXPECT_EQ(finished, 1);
            EXPECT_EQ(io->ProgressTask(), TRSTask::rstUnknown);
        }
        // The same stream with room: the document is whole.
        TShortStream room(int64_t{1} << 30);
        io->SaveToStream(room, code);
        EXPECT_FALSE(io->Aborting());
    }
}

} // namespace rs::test::mio_documents_test
