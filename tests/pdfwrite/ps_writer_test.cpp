// The PostScript writer: pages rendered by ghostscript against their source, the page count
// field, and files that other tools accept.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <optional>
#include <regex>
#include <string>

#include "codecs_started.h"
#include "pdf_test_util.h"
#include "rsioparams.h"
#include "rspng.h"
#include "rspswriter.h"
#include "rsstreams.h"
#include "rsxbitmaps.h"

namespace ps_writer_test {

using namespace rs;
using namespace rs::test;
using namespace rs::test::pdf;

class PSWriter : public CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        RS_REQUIRE_TOOLS("gs", "ps2pdf", "qpdf");
    }
    std::string Write(const std::string& Name, TRSBitmap& B, TIOParams& P) {
        const std::string f = fDir.File(Name);
        TRSWideFileStream s(f, fmCreate);
        TProgressRec prog;
        WritePSStream(s, B, P, prog);
        s.Commit();
        return f;
    }
    TempDir fDir;
};

TEST_F(PSWriter, PagesComeBackThroughGhostscript) {
    struct Case {
        bool Bilevel;
        TIOPSCompression Compression;
        bool Exact;
    };
    const Case cases[] = {{false, TIOPSCompression::ioPS_RLE, true},
                          {false, TIOPSCompression::ioPS_G4FAX, true}, // colour: run-length all the same
                          {false, TIOPSCompression::ioPS_JPEG, false},
                          {true, TIOPSCompression::ioPS_RLE, true},
                          {true, TIOPSCompression::ioPS_G4FAX, true},
                          {true, TIOPSCompression::ioPS_G3FAX2D, true},
                          {true, TIOPSCompression::ioPS_JPEG, true}}; // no 1-bit JPEG: run-length
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Bilevel) + " " + std::to_string(static_cast<int>(c.Compression)));
        TRSBitmap bmp;
        if (c.Bilevel)
            MakeBilevel(bmp, 100, 80);
        else
            MakeColour(bmp, 100, 80, c.Exact);
        TIOParams p;
        // Paper of exactly twice the image: each sample a 2 x 2 block at 72 dpi.
        p.SetPS_PaperWidth(200);
        p.SetPS_PaperHeight(160);
        p.SetPS_Compression(c.Compression);
        p.SetJPEG_Quality(90);
        const std::string f = Write("page.ps", bmp, p);
        const std::string ps = ReadAll(f);
        EXPECT_EQ(ps.find_first_of(std::string("\x80\xFF\0", 3)), std::string::npos); // 7-bit
        EXPECT_NE(ps.find("%%Pages: 1     \r\n"), std::string::npos);
        EXPECT_NE(ps.find("%%BoundingBox: 0 0 199 159\r\n"), std::string::npos);
        EXPECT_NE(ps.find("\r\n200 -160 scale\r\n"), std::string::npos);
        const TPicture want = Enlarged(PictureOf(bmp), 2, 200, 160);
        const TPicture got = Ghostscript(fDir, f, 72, 1, 200, 160);
        if (c.Exact) {
            std::string where;
            EXPECT_EQ(MaxDiff(got, want, &where), 0) << where;
        } else {
            EXPECT_GE(PSNR(got, want), 38.0);
        }
    }
}

// PostScript has no transparency: a picture with an alpha channel is drawn merged over white,
// as every writer of a format without transparency stores it, never with the colour under its
// transparent pixels. Columns of one colour at alphas 0 to 255, as a PS page and as an EPS.
TEST_F(PSWriter, TransparentPicturesAreDrawnOverWhite) {
    constexpr int32_t kW = 64, kH = 16;
    TRSBitmap bmp;
    bmp.Allocate(kW, kH, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            bmp.SetPixels_rs24RGB(x, y,
                                  TRGB{static_cast<uint8_t>(20 + y), static_cast<uint8_t>(40 + x), 160});
            bmp.AlphaChannel()->SetPixels_rs8(x, y, static_cast<uint8_t>(x * 255 / (kW - 1)));
        }
    bmp.AlphaChannel()->SetFull(false);
    TPicture want = PictureOf(bmp);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            const int a = bmp.AlphaChannel()->GetPixels_rs8(x, y);
            uint8_t* d = &want.RGB[(static_cast<size_t>(y) * kW + static_cast<size_t>(x)) * 3];
            for (int k = 0; k < 3; ++k) // white + floor((c - white) x alpha / 256)
                d[k] = static_cast<uint8_t>(255 + static_cast<int>(std::floor((d[k] - 255) * a / 256.0)));
        }
    const TPicture wantPage = Enlarged(want, 2, 2 * kW, 2 * kH);
    for (const bool encapsulated : {false, true}) {
        SCOPED_TRACE(encapsulated ? "EPS" : "PS");
        TIOParams p;
        p.SetPS_PaperWidth(2 * kW);
        p.SetPS_PaperHeight(2 * kH);
        p.SetDpiX(72);
        p.SetDpiY(72);
        const std::string f = fDir.File(encapsulated ? "t.eps" : "t.ps");
        {
            TRSWideFileStream out(f, fmCreate);
            TProgressRec prog;
            if (encapsulated)
                WriteEPSStream(out, bmp, p, prog);
            else
                WritePSStream(out, bmp, p, prog);
            out.Commit();
        }
        // The caller's picture keeps its transparency.
        ASSERT_TRUE(bmp.HasAlphaChannel());
        EXPECT_EQ(bmp.AlphaChannel()->GetPixels_rs8(0, 0), 0);
        const TPicture got =
            encapsulated ? Ghostscript(fDir, f, 144, 1, kW, kH) : Ghostscript(fDir, f, 72, 1, 2 * kW, 2 * kH);
        std::string where;
        EXPECT_LE(MaxDiff(got, wantPage, &where), 1) << where;
    }
}

// A JPEG page whose colour space setting is grey holds one component, and a CMYK or YCCK
// setting is written as YCbCr, as on PDF pages: the image operator names the components the
// data holds, and ghostscript draws the source's picture within the JPEG's tolerance.
TEST_F(PSWriter, JPEGPagesNameTheComponentsTheirDataHolds) {
    struct Case {
        TIOJPEGColorspace ColorSpace;
        const char* Operator;
    };
    const Case cases[] = {{TIOJPEGColorspace::ioJPEG_GRAYLEV, "\r\nfalse 1\r\n"},
                          {TIOJPEGColorspace::ioJPEG_CMYK, "\r\nfalse 3\r\n"},
                          {TIOJPEGColorspace::ioJPEG_YCbCrK, "\r\nfalse 3\r\n"},
                          {TIOJPEGColorspace::ioJPEG_YCbCr, "\r\nfalse 3\r\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ColorSpace));
        TRSBitmap bmp;
        MakeColour(bmp, 100, 80, false);
        if (c.ColorSpace == TIOJPEGColorspace::ioJPEG_GRAYLEV) // a grey source in a colour bitmap
            for (int32_t y = 0; y < bmp.Height(); ++y) {
                auto* row = static_cast<uint8_t*>(bmp.GetScanLine(y));
                for (int32_t x = 0; x < bmp.Width(); ++x)
                    row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] =
                        static_cast<uint8_t>((row[x * 3] + 2 * row[x * 3 + 1] + row[x * 3 + 2]) / 4);
            }
        TIOParams p;
        p.SetPS_PaperWidth(200);
        p.SetPS_PaperHeight(160);
        p.SetPS_Compression(TIOPSCompression::ioPS_JPEG);
        p.SetJPEG_Quality(90);
        p.SetJPEG_ColorSpace(c.ColorSpace);
        const std::string f = Write("page.ps", bmp, p);
        EXPECT_NE(ReadAll(f).find(c.Operator), std::string::npos);
        EXPECT_EQ(p.JPEG_ColorSpace(), c.ColorSpace) << "the setting is the caller's again";
        // Drawn by ghostscript's 24-bit PNG device on paper of twice the image.
        const std::string png = fDir.File("page.png");
        ASSERT_EQ(
            RunTool({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r72",
                     "-dDEVICEWIDTHPOINTS=200", "-dDEVICEHEIGHTPOINTS=160", "-dFIXEDMEDIA", "-o", png, f}),
            0);
        TRSBitmap drawn;
        TIOParams pngParams;
        TProgressRec prog;
        TRSWideFileStream in(png, fmOpenRead);
        ReadPNGStream(in, drawn, pngParams, prog, false);
        ASSERT_EQ(drawn.PixelFormat(), TRSPixelFormat::rs24RGB);
        EXPECT_GE(PSNR(PictureOf(drawn), Enlarged(PictureOf(bmp), 2, 200, 160)), 38.0);
    }
}

TEST_F(PSWriter, TwelvePagesAreCountedAndConvertToAValidPDF) {
    const std::string f = fDir.File("twelve.ps");
    TIOParams p;
    p.SetPS_Compression(TIOPSCompression::ioPS_G4FAX);
    {
        TRSWideFileStream s(f, fmCreate);
        auto ctx = BeginPSStream(s, p);
        TProgressRec prog;
        for (int i = 0; i < 12; ++i) {
            TRSBitmap bmp;
            if (i % 2)
                MakeBilevel(bmp, 100, 40);
            else
                MakeColour(bmp, 100, 40, false);
            AddPSPage(*ctx, s, bmp, p, prog);
        }
        EndPSStream(ctx.get(), s);
        EndPSStream(nullptr, s); // nothing
        s.Commit();
    }
    const std::string ps = ReadAll(f);
    EXPECT_NE(ps.find("%%Pages: 12    \r\n"), std::string::npos);
    EXPECT_NE(ps.find("%%Page: 12 12\r\n"), std::string::npos);
    EXPECT_EQ(ps.substr(ps.size() - 18), "%%Trailer\r\n%%EOF\r\n");
    // 100 x 40 on A4 is drawn 595 x 238.
    EXPECT_NE(ps.find("\r\n595 -238 scale\r\n"), std::string::npos);
    // ghostscript runs the file and finds twelve pages.
    const std::string boxes = fDir.File("boxes.txt");
    EXPECT_EQ(
        RunTool({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox", f}, "/dev/null", boxes), 0);
    const std::string report = ReadAll(boxes);
    size_t n = 0;
    for (size_t at = 0; (at = report.find("%%BoundingBox:", at)) != std::string::npos; ++at)
        ++n;
    EXPECT_EQ(n, 12u) << report;
    const std::string pdf = fDir.File("twelve.pdf");
    ASSERT_EQ(RunTool({"ps2pdf", f, pdf}), 0);
    ExpectQpdfClean(pdf);
    EXPECT_EQ(PdfInfo(pdf, "Pages"), "12");
    EXPECT_EQ(PdfInfo(pdf, "Page size").substr(0, 13), "595 x 842 pts");
}

TEST_F(PSWriter, TheCreationDateIsEnglishUnderAnyLocale) {
    TRSBitmap bmp;
    MakeBilevel(bmp, 8, 8);
    TIOParams p;
    const char* saved = std::setlocale(LC_ALL, nullptr);
    const std::string keep = saved ? saved : "C";
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "locales-all is needed";
    const std::string f = Write("de.ps", bmp, p);
    std::setlocale(LC_ALL, keep.c_str());
    const std::string ps = ReadAll(f);
    EXPECT_TRUE(std::regex_search(ps, std::regex("%%CreationDate: (Sun|Mon|Tue|Wed|Thu|Fri|Sat) "
                                                 "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d\\d "
                                                 "\\d\\d:\\d\\d:\\d\\d \\d{4}\r\n")))
        << ps.substr(0, 200);
}

// The %%Title line of a written file: the text after "%%Title: " up to the line end.
std::string TitleLine(const std::string& PS) {
    const size_t at = PS.find("%%Title: ");
    if (at == std::string::npos)
        return {};
    const size_t end = PS.find("\r\n", at);
    return PS.substr(at + 9, end == std::string::npos ? std::string::npos : end - at - 9);
}

// A PostScript string token (the whole of Text) read back: its bytes, or nullopt when Text is
// not exactly one balanced string.
std::optional<std::string> ReadPSString(const std::string& Text) {
    if (Text.size() < 2 || Text.front() != '(' || Text.back() != ')')
        return std::nullopt;
    std::string out;
    int depth = 1;
    for (size_t i = 1; i < Text.size(); ++i) {
        const char c = Text[i];
        if (c == '\\') {
            if (++i >= Text.size())
                return std::nullopt;
            const char e = Text[i];
            if (e >= '0' && e <= '7') {
                int v = 0, n = 0;
                for (; n < 3 && i < Text.size() && Text[i] >= '0' && Text[i] <= '7'; ++n, ++i)
                    v = v * 8 + (Text[i] - '0');
                --i;
                out += static_cast<char>(v);
            } else {
                const std::string from = "nrtbf", to = "\n\r\t\b\f";
                const size_t k = from.find(e);
                out += k == std::string::npos ? e : to[k];
            }
        } else if (c == '(') {
            ++depth;
            out += c;
        } else if (c == ')') {
            if (--depth == 0)
                return i + 1 == Text.size() ? std::optional<std::string>(out) : std::nullopt;
            out += c;
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

// A title is text, never code: a title that closes a string, breaks the line and starts
// PostScript of its own (here: printing a marker) is written as one string on the %%Title line,
// and ghostscript running the file prints nothing of it. Plain titles stay as they were.
TEST_F(PSWriter, TitlesAreTextNeverCode) {
    struct Case {
        std::string Title;
        std::string Line; // the %%Title line as written; empty: one string token holding Back
        std::string Back; // the string's bytes (Windows-1252)
    };
    const Case cases[] = {
        {"No Title", "No Title", ""},
        {"Holiday 2026 - beach", "Holiday 2026 - beach", ""},
        {"x)\nshowpage (INJECTED-MARKER) print flush (", "", "x)\nshowpage (INJECTED-MARKER) print flush ("},
        {"t\r\n(INJECTED-MARKER) print flush\r\n%", "", "t\r\n(INJECTED-MARKER) print flush\r\n%"},
        {"%!\n(INJECTED-MARKER) =", "", "%!\n(INJECTED-MARKER) ="},
        {"back\\slash) (and\tcontrol\x01", "", "back\\slash) (and\tcontrol\x01"},
        {"(starts with a parenthesis)", "", "(starts with a parenthesis)"},
        {"Caf\xC3\xA9 \xE2\x82\xAC", "", "Caf\xE9 \x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        TRSBitmap bmp;
        MakeBilevel(bmp, 8, 8);
        TIOParams p;
        p.SetPS_Title(c.Title);
        const std::string f = Write("title.ps", bmp, p);
        const std::string ps = ReadAll(f);
        EXPECT_EQ(ps.find_first_of(std::string("\x80\xFF\0", 3)), std::string::npos); // 7-bit
        const std::string line = TitleLine(ps);
        for (const char ch : line)
            EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << "a control or 8-bit byte on the %%Title line";
        if (!c.Line.empty()) {
            EXPECT_EQ(line, c.Line);
        } else {
            const std::optional<std::string> back = ReadPSString(line);
            EXPECT_EQ(back.value_or("(not one string token: " + line + ")"), c.Back);
        }
        // The file runs as it should: ghostscript prints nothing of the title.
        std::string out;
        EXPECT_EQ(RunToolCapture({"gs", "-q", "-dSAFER", "-dNODISPLAY", "-dBATCH", "-dNOPAUSE", f}, out), 0);
        EXPECT_EQ(out.find("INJECTED-MARKER"), std::string::npos) << out;
    }
}

TEST_F(PSWriter, TheEncodedCountLeavesOutLineBreaksAndEndMarkers) {
    TRSBitmap bmp;
    MakeColour(bmp, 30, 3, true);
    TIOParams p;
    p.SetPS_Compression(TIOPSCompression::ioPS_RLE);
    TMemoryStream m;
    TProgressRec prog;
    p.SetSamplesPerPixel(3);
    p.SetBitsPerSample(8);
    const int32_t n = EncodePSImage(m, bmp, p, prog);
    std::string text(static_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size()));
    size_t blocks = 0;
    for (size_t at = 0; (at = text.find("~>\r\n", at)) != std::string::npos; at += 4)
        ++blocks;
    EXPECT_EQ(blocks, 9u); // one per channel row
    std::string bare;
    for (const char ch : text)
        if (ch != '\r' && ch != '\n')
            bare += ch;
    EXPECT_EQ(static_cast<size_t>(n), bare.size() - 2 * blocks);
}

} // namespace ps_writer_test
