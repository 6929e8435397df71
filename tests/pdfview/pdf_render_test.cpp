// Pages rendered into bitmaps against poppler's own renderer (pdftoppm) at the same
// resolution, over documents of ghostscript, of qpdf (object streams, linearised, encrypted)
// and of our writer; the size rules, the failures, and the I/O component's PDF load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
    // A page the document does not have: false, the page count known, nothing drawn.
    TRastrumIO io3(nullptr);
    TRSBitmap b3;
    b3.Allocate(7, 5, TRSPixelFormat::rs24RGB);
    io3.SetAttachedRSBitmap(&b3);
    for (const int32_t index : {3, 40}) {
        io3.Params().SetImageIndex(index);
        EXPECT_FALSE(io3.LoadFromFilePDF(Fixture("gs_3pages.pdf"), 0, 0, "")) << index;
        EXPECT_TRUE(io3.Aborting());
        EXPECT_EQ(io3.Params().ImageCount(), 3);
    }
    // A damaged document: false, nothing raised.
    const std::string bad = fDir.File("bad.pdf");
    WriteAll(bad, "%PDF-1.4\nthis is not a document\n");
    EXPECT_FALSE(io2.LoadFromFilePDF(bad, 0, 0, ""));
}

// The R, G, B picture of a bitmap (grey repeated in the three channels).
TPicture PictureOfPdfBitmap(const TPdfBitmap& B) {
    TPicture p;
    p.Width = B.Width(), p.Height = B.Height();
    const int32_t bpp = TPdfBitmap::PixelBytes(B.Format());
    for (int32_t y = 0; y < B.Height(); ++y)
        for (int32_t x = 0; x < B.Width(); ++x) {
            const uint8_t* px = B.ScanLine(y) + x * bpp;
            if (bpp == 1)
                p.RGB.insert(p.RGB.end(), {px[0], px[0], px[0]});
            else
                p.RGB.insert(p.RGB.end(), {px[2], px[1], px[0]});
        }
    return p;
}

// A page drawn into a bitmap over white equals pdftoppm's page in every format (grey within
// the rounding of its luminance); the bitmap's own pixels show where the page is not drawn,
// and a page placed partly outside is cut, not shifted.
TEST_F(PdfRender, APageDrawnIntoABitmap) {
    TPdfDocument doc;
    doc.LoadFromFile(Fixture("gs_3pages.pdf"));
    const TPicture ref = Reference(fDir, Fixture("gs_3pages.pdf"), 72, 1, "");
    ASSERT_EQ(ref.Width, 612);
    ASSERT_EQ(ref.Height, 792);
    for (TPdfBitmapFormat f : {TPdfBitmapFormat::bfBGRA, TPdfBitmapFormat::bfBGRx, TPdfBitmapFormat::bfBGR,
                               TPdfBitmapFormat::bfGray}) {
        SCOPED_TRACE(static_cast<int>(f));
        TPdfBitmap b(612, 792, f);
        EXPECT_TRUE(b.OwnsBuffer());
        EXPECT_GE(b.BytesPerScanline(), 612 * TPdfBitmap::PixelBytes(f));
        b.FillRect(0, 0, 612, 792, 0xFFFFFFFF);
        doc.Pages(0).DrawToPdfBitmap(b, 0, 0, 612, 792, TPdfPageRotation::prNormal, kPdfRenderAnnotations);
        TPicture want = ref;
        if (f == TPdfBitmapFormat::bfGray)
            for (size_t i = 0; i < want.RGB.size(); i += 3) {
                const uint8_t g = static_cast<uint8_t>(
                    (want.RGB[i] * 77 + want.RGB[i + 1] * 150 + want.RGB[i + 2] * 29 + 128) >> 8);
                want.RGB[i] = want.RGB[i + 1] = want.RGB[i + 2] = g;
            }
        std::string where;
        EXPECT_LE(MaxDiff(PictureOfPdfBitmap(b), want, &where), 1) << where;
    }

    // The caller's buffer with padded rows: the padding and the pixels outside the page's
    // rectangle keep what they held; the page's rectangle starts above and left of the bitmap.
    const int32_t w = 300, h = 200, stride = 300 * 4 + 16;
    std::vector<uint8_t> buf(static_cast<size_t>(stride) * h, 0xAB);
    {
        TPdfBitmap b(w, h, TPdfBitmapFormat::bfBGRx, buf.data(), stride);
        EXPECT_FALSE(b.OwnsBuffer());
        EXPECT_EQ(b.GetBuffer(), buf.data());
        b.FillRect(-10, -10, 1000, 1000, 0xFFFFFFFF);
        doc.Pages(0).DrawToPdfBitmap(b, -100, -50, 612, 792, TPdfPageRotation::prNormal,
                                     kPdfRenderAnnotations);
        int worst = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t* px = buf.data() + y * stride + x * 4;
                const uint8_t* r = ref.At(x + 100, y + 50);
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(px[2 - c] - r[c]));
            }
        EXPECT_LE(worst, 1);
    }
    for (int32_t y = 0; y < h; ++y)
        for (int32_t i = 300 * 4; i < stride; ++i)
            ASSERT_EQ(buf[static_cast<size_t>(y * stride + i)], 0xAB) << y;
    // Drawn at (200, 100) in a 300 x 200 bitmap: only the page's top-left 100 x 100 lands.
    TPdfBitmap b(w, h, true);
    b.FillRect(0, 0, w, h, 0xFF00FF00);
    doc.Pages(0).DrawToPdfBitmap(b, 200, 100, 612, 792, TPdfPageRotation::prNormal, 0);
    const TPicture got = PictureOfPdfBitmap(b);
    // Left of the page, above it, and on its paper (no content there): the green fill.
    for (const TPoint& p : {TPoint{199, 150}, TPoint{250, 99}, TPoint{250, 150}}) {
        EXPECT_EQ(got.At(p.X, p.Y)[0], 0) << p.X << "," << p.Y;
        EXPECT_EQ(got.At(p.X, p.Y)[1], 255) << p.X << "," << p.Y;
    }
    EXPECT_EQ(b.ScanLine(150)[250 * 4 + 3], 255);
    // The page's text lands where pdftoppm draws it: the black pixels of the reference's
    // top-left 100 x 100 block are black here (the antialiased edges mix with the green).
    int black = 0;
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 100; ++x)
            if (ref.At(x, y)[0] == 0 && ref.At(x, y)[1] == 0) {
                ++black;
                EXPECT_LE(got.At(200 + x, 100 + y)[1], 1) << x << "," << y;
            }
    EXPECT_GT(black, 0);
    // Turned a quarter: the same pixels as the page drawn turned into a plain buffer.
    TPdfBitmap turned(792, 612, false);
    turned.FillRect(0, 0, 792, 612, 0xFFFFFFFF);
    doc.Pages(0).DrawToPdfBitmap(turned, 0, 0, 792, 612, TPdfPageRotation::pr90Clockwise, 0);
    std::vector<uint8_t> plain(792 * 612 * 4);
    doc.Pages(0).DrawToBuffer(plain.data(), 792 * 4, 792, 612, TPdfPageRotation::pr90Clockwise, 0);
    int worst = 0;
    for (int32_t y = 0; y < 612; ++y)
        for (int32_t x = 0; x < 792 * 4; ++x)
            if (x % 4 != 3)
                worst = std::max(
                    worst, std::abs(turned.ScanLine(y)[x] - plain[static_cast<size_t>(y) * 792 * 4 + x]));
    EXPECT_LE(worst, 1);
    // A bitmap above 64 MiB is drawn in bands: no seam where one band meets the next.
    {
        const int32_t bw = 4096, bh = 4400; // 4096 rows a band: two bands
        TPdfBitmap big(bw, bh, false);
        big.FillRect(0, 0, bw, bh, 0xFFFFFFFF);
        doc.Pages(0).DrawToPdfBitmap(big, 0, 0, bw, bh, TPdfPageRotation::prNormal, 0);
        std::vector<uint8_t> whole(static_cast<size_t>(bw) * bh * 4);
        doc.Pages(0).DrawToBuffer(whole.data(), bw * 4, bw, bh, TPdfPageRotation::prNormal, 0);
        int worstBand = 0;
        for (int32_t y = 0; y < bh; ++y)
            for (int32_t x = 0; x < bw * 4; ++x)
                if (x % 4 != 3)
                    worstBand = std::max(
                        worstBand, std::abs(big.ScanLine(y)[x] - whole[static_cast<size_t>(y) * bw * 4 + x]));
        EXPECT_LE(worstBand, 1);
    }
    // Nothing to draw: a rectangle wholly outside or empty.
    doc.Pages(0).DrawToPdfBitmap(b, 400, 0, 612, 792, TPdfPageRotation::prNormal, 0);
    doc.Pages(0).DrawToPdfBitmap(b, 0, 0, 0, 792, TPdfPageRotation::prNormal, 0);
}

// Bitmaps the wrapper refuses, and rectangles it clips.
TEST_F(PdfRender, PdfBitmapArgumentsAndFills) {
    uint8_t one[16] = {};
    EXPECT_THROW(TPdfBitmap(0, 10, true), EPdfArgumentOutOfRange);
    EXPECT_THROW(TPdfBitmap(10, -1, TPdfBitmapFormat::bfGray), EPdfArgumentOutOfRange);
    EXPECT_THROW(TPdfBitmap(10, 10, static_cast<TPdfBitmapFormat>(7)), EPdfArgumentOutOfRange);
    EXPECT_THROW(TPdfBitmap(4, 1, TPdfBitmapFormat::bfBGRA, one, 15), EPdfArgumentOutOfRange);
    EXPECT_THROW(TPdfBitmap(4, 1, TPdfBitmapFormat::bfBGRA, nullptr, 16), EPdfException);
    // 2^31 bytes or more: refused before anything is allocated.
    EXPECT_THROW(TPdfBitmap(65536, 65536, TPdfBitmapFormat::bfBGRA), EPdfException);
    EXPECT_THROW(TPdfBitmap(2, 2, TPdfBitmapFormat::bfBGR, one, 0x7FFFFFFF), EPdfArgumentOutOfRange);

    TPdfBitmap g(3, 2, TPdfBitmapFormat::bfGray);
    EXPECT_EQ(g.BytesPerScanline(), 4);
    g.FillRect(-5, 1, 7, 9, 0xFFFFFFFF); // clipped to (0, 1) .. (2, 2)
    g.FillRect(2, 0, -1, 5, 0xFF000000); // a negative width fills nothing
    EXPECT_EQ(g.ScanLine(0)[0], 0);
    EXPECT_EQ(g.ScanLine(1)[0], 255);
    EXPECT_EQ(g.ScanLine(1)[1], 255);
    EXPECT_EQ(g.ScanLine(1)[2], 0);
    TPdfBitmap a(1, 1, true);
    a.FillRect(0, 0, 1, 1, 0x80112233);
    EXPECT_EQ(a.ScanLine(0)[0], 0x33);
    EXPECT_EQ(a.ScanLine(0)[2], 0x11);
    EXPECT_EQ(a.ScanLine(0)[3], 0x80);
    TPdfBitmap x(1, 1, false);
    x.FillRect(0, 0, 1, 1, 0x00112233); // no alpha channel: opaque
    EXPECT_EQ(x.ScanLine(0)[3], 0xFF);
}

} // namespace pdf_render_test
