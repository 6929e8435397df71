// Pages rendered into bitmaps against poppler's own renderer (pdftoppm) at the same
// resolution, over documents of ghostscript, of qpdf (object streams, linearised, encrypted)
// and of our writer; the size rules, the failures, and the I/O component's PDF load.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../pdfwrite/pdf_test_util.h"
#include "codecs_started.h"
#include "pdf_fixture.h"
#include "rastrumio.h"
#include "rsmath.h"
#include "rspdfdocument.h"
#include "rspdfium.h"
#include "rspdfrender.h"
#include "rspdfwrite_register.h"

namespace pdf_render_test {

using namespace rs;
using namespace rs::test;
using namespace rs::test::pdf;

std::string Fixture(const std::string& Name) {
    return rs::test::PdfFixture(Name);
}

// Page Page (from 1) as pdftoppm draws it at Dpi.
TPicture Reference(const TempDir& Dir, const std::string& Pdf, int Dpi, int Page,
                   const std::string& Password) {
    const std::string base = Dir.File("ref");
    const std::string p = std::to_string(Page);
    std::vector<std::string> args{"pdftoppm", "-r", std::to_string(Dpi), "-f", p, "-l", p, "-singlefile"};
    if (!Password.empty())
        args.insert(args.end(), {"-upw", Password});
    args.insert(args.end(), {Pdf, base});
    EXPECT_EQ(RunTool(args), 0) << Pdf;
    TPicture pic;
    EXPECT_TRUE(ReadPPM(base + ".ppm", pic)) << Pdf;
    return pic;
}

// The top-left W x H of a picture.
void Crop(TPicture& P, int32_t W, int32_t H) {
    if (W == P.Width && H == P.Height)
        return;
    std::vector<uint8_t> rgb;
    rgb.reserve(static_cast<size_t>(W) * static_cast<size_t>(H) * 3);
    for (int32_t y = 0; y < H; ++y)
        rgb.insert(rgb.end(), P.At(0, y), P.At(0, y) + static_cast<size_t>(W) * 3);
    P.Width = W, P.Height = H, P.RGB = std::move(rgb);
}

class PdfRender : public CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        RS_REQUIRE_TOOLS("pdftoppm", "qpdf", "pdfinfo");
        RegisterPdfEngine();
        ASSERT_TRUE(CheckPdfiumAvailable(true));
    }
    // A document of our writer: a colour page and a bilevel page.
    std::string OurDocument() {
        RegisterPDFWriteUnit();
        const std::string f = fDir.File("ours.pdf");
        TRSBitmap colour, bw;
        MakeColour(colour, 120, 80, true);
        MakeBilevel(bw, 64, 64);
        TRastrumIO io(nullptr);
        io.SetAttachedRSBitmap(&colour);
        io.CreatePDFFile(f);
        io.SaveToPDF();
        io.SetAttachedRSBitmap(&bw);
        io.SaveToPDF();
        io.ClosePDFFile();
        return f;
    }
    TempDir fDir;
};

// Every page of every document at 72, 150 and 300 DPI: the same size as pdftoppm's and each
// sample equal or within one level. The counts are printed for the record.
TEST_F(PdfRender, EveryPageEqualsTheReferenceRenderer) {
    struct TDoc {
        std::string File, Password;
    };
    const std::vector<TDoc> docs = {{Fixture("gs_3pages.pdf"), ""},
                                    {Fixture("qpdf_objstm.pdf"), ""},
                                    {Fixture("qpdf_linear.pdf"), ""},
                                    {Fixture("qpdf_encrypted.pdf"), "secret"},
                                    {OurDocument(), ""}};
    for (const TDoc& d : docs) {
        TPdfDocument doc;
        doc.LoadFromFile(d.File, d.Password);
        ASSERT_TRUE(doc.Active()) << d.File;
        for (int dpi : {72, 150, 300}) {
            int64_t equal = 0, offByOne = 0, samples = 0;
            for (int32_t page = 0; page < doc.PageCount(); ++page) {
                TRSBitmap b;
                TRSPdfRenderInfo info;
                ASSERT_TRUE(
                    RenderPdfPage(&b, doc, page, 0, 0xFFFFFFFF, TPdfPageRotation::prNormal, info, 0, 0, dpi));
                EXPECT_EQ(info.DpiX, dpi);
                TPicture ours = PictureOf(b);
                TPicture ref = Reference(fDir, d.File, dpi, page + 1, d.Password);
                // pdftoppm takes the next whole pixel for a fractional page side, we round it:
                // the sides agree within one pixel, and the pixels they share are compared.
                const double w = doc.Pages(page).Width() * dpi / 72.0,
                             h = doc.Pages(page).Height() * dpi / 72.0;
                ASSERT_EQ(ours.Width, RoundToInt32(w)) << d.File << " page " << page << " at " << dpi;
                ASSERT_EQ(ours.Height, RoundToInt32(h)) << d.File << " page " << page << " at " << dpi;
                ASSERT_EQ(ref.Width, static_cast<int32_t>(std::ceil(w - 1e-9)));
                ASSERT_EQ(ref.Height, static_cast<int32_t>(std::ceil(h - 1e-9)));
                Crop(ours, std::min(ours.Width, ref.Width), std::min(ours.Height, ref.Height));
                Crop(ref, ours.Width, ours.Height);
                samples += static_cast<int64_t>(ours.RGB.size());
                if (ours.RGB == ref.RGB) {
                    equal += static_cast<int64_t>(ours.RGB.size());
                    continue;
                }
                std::string where;
                EXPECT_LE(MaxDiff(ours, ref, &where), 1)
                    << d.File << " page " << page << " at " << dpi << where;
                for (size_t i = 0; i < ours.RGB.size(); ++i) {
                    const int diff = std::abs(int(ours.RGB[i]) - int(ref.RGB[i]));
                    equal += diff == 0;
                    offByOne += diff == 1;
                }
            }
            std::printf("[ figures  ] %s at %d DPI: %lld samples, %lld equal, %lld within 1 level\n",
                        d.File.substr(d.File.rfind('/') + 1).c_str(), dpi, static_cast<long long>(samples),
                        static_cast<long long>(equal), static_cast<long long>(offByOne));
        }
    }
}

TEST_F(PdfRender, SizeFromTheLargestFitOrTheResolution) {
    TPdfDocument doc;
    doc.LoadFromFile(Fixture("gs_3pages.pdf"));
    struct TCase {
        int32_t MaxW, MaxH, Dpi;
        TPdfPageRotation Rot;
        int32_t W, H, OutDpi;
    };
    using enum TPdfPageRotation;
    const TCase cases[] = {
        {200, 200, 0, prNormal, 155, 200, 18},       // 612 x 792 pt fitted into 200 x 200
        {0, 0, 0, prNormal, 612, 792, 72},           // the viewer defaults' resolution
        {0, 0, 150, prNormal, 1275, 1650, 150},      // the given one
        {0, 0, 150, pr90Clockwise, 1650, 1275, 150}, // a quarter turn swaps the sides
        {0, 300, 36, prNormal, 306, 396, 36},        // one side alone does not fit
    };
    for (const TCase& c : cases) {
        TRSBitmap b;
        TRSPdfRenderInfo info;
        ASSERT_TRUE(RenderPdfPage(&b, doc, 0, 0, 0xFFFFFFFF, c.Rot, info, c.MaxW, c.MaxH, c.Dpi));
        EXPECT_EQ(b.Width(), c.W) << c.MaxW << "x" << c.MaxH << " " << c.Dpi;
        EXPECT_EQ(b.Height(), c.H) << c.MaxW << "x" << c.MaxH << " " << c.Dpi;
        EXPECT_EQ(info.DpiX, c.OutDpi);
        EXPECT_EQ(info.Width, 612);
        EXPECT_EQ(info.Height, 792);
    }
    // Beyond the last page: nothing happens.
    TRSBitmap b;
    b.Allocate(7, 5, TRSPixelFormat::rs24RGB);
    TRSPdfRenderInfo info;
    EXPECT_FALSE(RenderPdfPage(&b, doc, 3, 0, 0xFFFFFFFF, TPdfPageRotation::prNormal, info));
    EXPECT_EQ(b.Width(), 7);
}

TEST_F(PdfRender, StreamRenderingFailsCleanly) {
    TRSBitmap b;
    b.Allocate(7, 5, TRSPixelFormat::rs24RGB);
    TRSPdfRenderInfo info;
    std::string text = "GIF89a this is no PDF document at all";
    TBytesStream notPdf(std::vector<uint8_t>(text.begin(), text.end()));
    EXPECT_EQ(RenderPdfStreamPage(&b, nullptr, notPdf, 0, 0, 0, "", info), -1);
    EXPECT_EQ(b.Width(), 7);
    EXPECT_EQ(b.Height(), 5);

    // A wrong password: "Invalid password", the document stays closed.
    TPdfDocument doc;
    try {
        doc.LoadFromFile(Fixture("qpdf_encrypted.pdf"), "wrong");
        ADD_FAILURE() << "no error";
    } catch (const EPdfException& e) {
        EXPECT_STREQ(e.what(), "Invalid password");
    }
    EXPECT_FALSE(doc.Active());
    EXPECT_TRUE(doc.FileName().empty());
    TFileStream f(Fixture("qpdf_encrypted.pdf"), fmOpenRead);
    EXPECT_EQ(RenderPdfStreamPage(&b, nullptr, f, 0, 0, 0, "wrong", info), -1);
    f.SetPosition(0);
    EXPECT_EQ(RenderPdfStreamPage(&b, nullptr, f, 1, 100, 100, "secret", info), 3);
    EXPECT_EQ(b.Height(), 100);
}

TEST_F(PdfRender, LoadingReadsFromTheStreamsPositionAndChecksItsInput) {
    const std::string text = ReadAll(Fixture("gs_3pages.pdf"));
    std::vector<uint8_t> bytes(text.begin(), text.end());
    std::vector<uint8_t> padded(5, 'x');
    padded.insert(padded.end(), bytes.begin(), bytes.end());
    // A stream positioned after its start: the rest is the document.
    TBytesStream s(padded);
    s.SetPosition(5);
    TPdfDocument doc;
    doc.LoadFromStream(s);
    EXPECT_EQ(doc.PageCount(), 3);
    EXPECT_EQ(s.Position(), static_cast<int64_t>(padded.size()));
    // The active stream is read whole from its start, wherever it stands; none closes.
    TBytesStream whole(bytes);
    whole.SetPosition(whole.Size());
    doc.LoadFromActiveStream(&whole);
    EXPECT_EQ(doc.PageCount(), 3);
    doc.LoadFromActiveStream(nullptr);
    EXPECT_FALSE(doc.Active());
    s.SetPosition(5);
    doc.LoadFromStream(s);

    struct TCase {
        int32_t Index, Count;
        const char* Error;
    };
    const int32_t n = static_cast<int32_t>(bytes.size());
    const TCase cases[] = {
        {n, 1, "Argument \"Index\" ("}, {0, n + 1, "Argument \"Count\" ("}, {0, n, nullptr}};
    for (const TCase& c : cases) {
        if (c.Error) {
            try {
                doc.LoadFromBytes(bytes, c.Index, c.Count);
                ADD_FAILURE() << "no error";
            } catch (const EPdfArgumentOutOfRange& e) {
                EXPECT_EQ(std::string(e.what()).rfind(c.Error, 0), 0u) << e.what();
            }
            EXPECT_FALSE(doc.Active());
        } else {
            doc.LoadFromBytes(bytes, c.Index, c.Count);
            EXPECT_EQ(doc.PageCount(), 3);
        }
    }
    // An empty file: nothing loaded with the memory option, an error with the mapped one.
    const std::string empty = fDir.File("empty.pdf");
    WriteAll(empty, "");
    doc.LoadFromFile(empty);
    EXPECT_FALSE(doc.Active());
    EXPECT_THROW(doc.LoadFromFile(empty, "", TPdfDocumentLoadOption::dloMMF), EOSError);
    // A mapped file reads as the copy does.
    doc.LoadFromFile(Fixture("qpdf_linear.pdf"), "", TPdfDocumentLoadOption::dloMMF);
    EXPECT_EQ(doc.PageCount(), 3);
    EXPECT_EQ(doc.FileName(), Fixture("qpdf_linear.pdf"));
    EXPECT_FLOAT_EQ(doc.Pages(2).Width(), 612.0f);
}

// The I/O component renders a page through the engine when no reader plug-in is there, with
// the page count, size and document information in its parameters.
TEST_F(PdfRender, TheIOComponentLoadsAPage) {
    TRSBitmap b;
    TRastrumIO io(nullptr);
    io.SetAttachedRSBitmap(&b);
    io.Params().SetImageIndex(1);
    ASSERT_TRUE(io.LoadFromFilePDF(Fixture("gs_3pages.pdf"), 306, 396, ""));
    EXPECT_EQ(b.Width(), 306);
    EXPECT_EQ(b.Height(), 396);
    EXPECT_EQ(io.Params().ImageCount(), 3);
    EXPECT_EQ(io.Params().DpiX(), 36);
    EXPECT_EQ(io.Params().PDF_Title(), "Rastrum test document");
    EXPECT_EQ(io.Params().PDF_FileVersion(), "1.7");
    EXPECT_EQ(io.Params().FileType(), 18);
    // The page count of the objects-stream document comes from the engine (the scan cannot
    // see a page tree inside compressed object streams).
    TRastrumIO io2(nullptr);
    TRSBitmap b2;
    io2.SetAttachedRSBitmap(&b2);
    EXPECT_TRUE(io2.LoadFromFilePDF(Fixture("qpdf_objstm.pdf"), 0, 0, ""));
    EXPECT_EQ(io2.Params().ImageCount(), 3);
    // A damaged document: false, nothing raised.
    const std::string bad = fDir.File("bad.pdf");
    WriteAll(bad, "%PDF-1.4\nthis is not a document\n");
    EXPECT_FALSE(io2.LoadFromFilePDF(bad, 0, 0, ""));
}

} // namespace pdf_render_test
