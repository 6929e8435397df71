// Printing one image: the page layout as arithmetic (a table of modes and positions, the
// poster's tiles, margins that leave no room), and the printed page itself through the PDF
// printer, measured with poppler (page size, the image's box in points, poster pages
// stitched back together, the heading's box and text, gamma), the print log's paths and the
// print preview against the printed page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graphics.h"
#include "printers.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rsprintlayout.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace print_test {

using test::TempDir;

// ---------------------------------------------------------------------------
// Layout arithmetic

TEST(PrintLayout, ModesAndPositions) {
    // A 600 x 300 image of 300 DPI on a 600-DPI device: 1 x 0.5 inches at device resolution,
    // 2 x 1 inches at its own. Letter (8.5 x 11) with 1-inch margins: 6.5 x 9 printable.
    struct Case {
        TRSSize Size;
        TRSHorizontalPos H;
        TRSVerticalPos V;
        double SpecW, SpecH;
        bool AR;
        double X, Y, W, H_; // the expected box, inches
        bool Keep;
    };
    using enum TRSSize;
    const TRSHorizontalPos L = TRSHorizontalPos::rshpLeft, C = TRSHorizontalPos::rshpCenter,
                           R = TRSHorizontalPos::rshpRight;
    const TRSVerticalPos T = TRSVerticalPos::rsvpTop, M = TRSVerticalPos::rsvpCenter,
                         B = TRSVerticalPos::rsvpBottom;
    const Case cases[] = {
        {rssNormal, L, T, 0, 0, true, 1, 1, 2, 1, true},
        {rssNormal, R, B, 0, 0, true, 5.5, 9, 2, 1, true},
        {rssNormal, C, M, 0, 0, false, 3.25, 5, 2, 1, false},
        {rssFitToPage, C, M, 0, 0, false, 1, 3.875, 6.5, 3.25, true},
        {rssFitToPage, L, B, 0, 0, true, 1, 6.75, 6.5, 3.25, true},
        {rssFitToPageStretch, C, M, 0, 0, true, 1, 1, 6.5, 9, false},
        {rssFillPage, C, M, 0, 0, true, -4.75, 1, 18, 9, true},
        {rssFillPage, L, T, 0, 0, true, 1, 1, 18, 9, true},
        {rssSpecifiedSize, R, T, 3, 3, true, 4.5, 1, 3, 1.5, true},
        {rssSpecifiedSize, R, T, 3, 3, false, 4.5, 1, 3, 3, false},
    };
    for (const Case& c : cases) {
        TRSPrintDevice d{600, 600, 8.5, 11, 0, 600, 300, 300, 300};
        TRSPrintLayoutSettings s;
        s.Size = c.Size;
        s.HorizontalPos = c.H;
        s.VerticalPos = c.V;
        s.SpecWidth = c.SpecW;
        s.SpecHeight = c.SpecH;
        s.MaintainAR = c.AR;
        const TRSPrintLayout l = CalcPrintLayout(d, s);
        SCOPED_TRACE(testing::Message()
                     << "size " << int(c.Size) << " h " << int(c.H) << " v " << int(c.V) << " ar " << c.AR);
        ASSERT_TRUE(l.Valid);
        ASSERT_EQ(l.Tiles.size(), 1u);
        EXPECT_NEAR(l.Tiles[0].X, c.X, 1e-9);
        EXPECT_NEAR(l.Tiles[0].Y, c.Y, 1e-9);
        EXPECT_NEAR(l.Tiles[0].Width, c.W, 1e-9);
        EXPECT_NEAR(l.Tiles[0].Height, c.H_, 1e-9);
        EXPECT_EQ(l.KeepAspect, c.Keep);
        EXPECT_EQ(l.Tiles[0].Source, (TRect{0, 0, 600, 300}));
    }
}

TEST(PrintLayout, PosterTilesCarryTheRemainder) {
    // A square image, 2 x 2 pages on 6.5 x 9 inches: 13 x 13 inches; the second column and
    // row carry what is left; each page's part of the image in pixels.
    TRSPrintDevice d{600, 600, 8.5, 11, 0, 1000, 1000, 600, 600};
    TRSPrintLayoutSettings s;
    s.Size = TRSSize::rssMultiplePages;
    s.SpecWidth = 2;
    s.SpecHeight = 2;
    s.HorizontalPos = TRSHorizontalPos::rshpLeft;
    s.VerticalPos = TRSVerticalPos::rsvpTop;
    const TRSPrintLayout l = CalcPrintLayout(d, s);
    ASSERT_TRUE(l.Valid);
    EXPECT_NEAR(l.Width, 13, 1e-9);
    EXPECT_NEAR(l.Height, 13, 1e-9);
    EXPECT_EQ(l.PagesAcross, 2);
    EXPECT_EQ(l.PagesDown, 2);
    ASSERT_EQ(l.Tiles.size(), 4u);
    const double w[] = {6.5, 6.5, 6.5, 6.5}, h[] = {9, 9, 4, 4};
    // 600 / 7.8 image pixels per inch: 500 across a column, 692 down the first row, 307
    // down the second (truncated).
    const TRect src[] = {{0, 0, 500, 692}, {500, 0, 1000, 692}, {0, 692, 500, 999}, {500, 692, 1000, 999}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(l.Tiles[i].Page, i);
        EXPECT_NEAR(l.Tiles[i].X, 1, 1e-9);
        EXPECT_NEAR(l.Tiles[i].Y, 1, 1e-9);
        EXPECT_NEAR(l.Tiles[i].Width, w[i], 1e-9);
        EXPECT_NEAR(l.Tiles[i].Height, h[i], 1e-9);
        EXPECT_EQ(l.Tiles[i].Source, src[i]) << i;
    }
    // Centred, the image sits in the middle of the four pages' printable area.
    s.HorizontalPos = TRSHorizontalPos::rshpCenter;
    s.VerticalPos = TRSVerticalPos::rsvpCenter;
    const TRSPrintLayout c = CalcPrintLayout(d, s);
    EXPECT_NEAR(c.OffsetX, 0, 1e-9);
    EXPECT_NEAR(c.OffsetY, 2.5, 1e-9);
    EXPECT_NEAR(c.Tiles[0].Height, 6.5, 1e-9);
    EXPECT_NEAR(c.Tiles[2].Height, 6.5, 1e-9);
}

TEST(PrintLayout, DegenerateSettings) {
    TRSPrintDevice d{600, 600, 8.5, 11, 0, 1000, 1000, 600, 600};
    TRSPrintLayoutSettings s;
    s.Size = TRSSize::rssMultiplePages;
    // Page counts of 0 (typed, or no number) count as 1: one page, no division by zero.
    s.SpecWidth = 0;
    s.SpecHeight = 0.5;
    TRSPrintLayout l = CalcPrintLayout(d, s);
    ASSERT_TRUE(l.Valid);
    EXPECT_EQ(l.PageCount(), 1);
    EXPECT_EQ(l.Tiles.size(), 1u);
    EXPECT_TRUE(std::isfinite(l.Width));
    // Margins that meet or pass the page leave nothing to print.
    for (double m : {4.25, 5.0, 100.0}) {
        s.MarginLeft = s.MarginRight = m;
        EXPECT_FALSE(CalcPrintLayout(d, s).Valid) << m;
    }
    s.MarginLeft = s.MarginRight = 1;
    s.MarginTop = 5;
    s.MarginBottom = 5;
    d.HeadingHeight = 1;
    EXPECT_FALSE(CalcPrintLayout(d, s).Valid);
    d.HeadingHeight = 0.5;
    EXPECT_NEAR(CalcPrintLayout(d, s).PrintableHeight, 0.5, 1e-9);
}

// ---------------------------------------------------------------------------
// The printed page

// A P6 picture as pdftoppm writes it.
struct TPPM {
    int W = 0, H = 0;
    std::vector<uint8_t> Px;
    const uint8_t* At(int X, int Y) const { return &Px[(static_cast<size_t>(Y) * W + X) * 3]; }
};

bool ReadPPM(const std::string& File, TPPM& P) {
    std::ifstream f(File, std::ios::binary);
    std::string magic;
    int maxv = 0;
    f >> magic >> P.W >> P.H >> maxv;
    f.get();
    if (magic != "P6" || maxv != 255 || P.W <= 0 || P.H <= 0)
        return false;
    P.Px.resize(static_cast<size_t>(P.W) * P.H * 3);
    f.read(reinterpret_cast<char*>(P.Px.data()), static_cast<std::streamsize>(P.Px.size()));
    return static_cast<size_t>(f.gcount()) == P.Px.size();
}

void WritePPM(const std::string& File, const TPPM& P) {
    std::ofstream f(File, std::ios::binary);
    f << "P6\n" << P.W << " " << P.H << "\n255\n";
    f.write(reinterpret_cast<const char*>(P.Px.data()), static_cast<std::streamsize>(P.Px.size()));
}

// The box of the pixels Keep (p: r, g, b) takes: left, top, right, bottom (exclusive).
template <class F> TRect BoxOf(const TPPM& P, F Keep) {
    TRect r{P.W, P.H, 0, 0};
    for (int y = 0; y < P.H; ++y)
        for (int x = 0; x < P.W; ++x)
            if (Keep(P.At(x, y))) {
                r.Left = std::min(r.Left, x);
                r.Top = std::min(r.Top, y);
                r.Right = std::max(r.Right, x + 1);
                r.Bottom = std::max(r.Bottom, y + 1);
            }
    return r;
}

// The pixels that are not (nearly) white.
TRect InkBox(const TPPM& P) {
    return BoxOf(P, [](const uint8_t* p) { return p[0] < 200 || p[1] < 200 || p[2] < 200; });
}

// The pixels near the colour (R, G, B) (each channel within 40).
TRect ColourBox(const TPPM& P, int R, int G, int B) {
    return BoxOf(P, [&](const uint8_t* p) {
        return std::abs(p[0] - R) <= 40 && std::abs(p[1] - G) <= 40 && std::abs(p[2] - B) <= 40;
    });
}

// An rs24RGB image; Pixel (x, y) gives r, g, b.
template <class F> void MakeImage(TRSBitmap& B, int W, int H, F Pixel) {
    ASSERT_TRUE(B.Allocate(W, H, TRSPixelFormat::rs24RGB));
    for (int y = 0; y < H; ++y) {
        auto* row = static_cast<uint8_t*>(B.GetScanLine(y));
        for (int x = 0; x < W; ++x) {
            uint8_t rgb[3];
            Pixel(x, y, rgb);
            row[3 * x] = rgb[2];
            row[3 * x + 1] = rgb[1];
            row[3 * x + 2] = rgb[0];
        }
    }
}

void Solid(TRSBitmap& B, int W, int H, uint8_t R, uint8_t G, uint8_t Bl) {
    MakeImage(B, W, H, [&](int, int, uint8_t* p) { p[0] = R, p[1] = G, p[2] = Bl; });
}

struct TPage {
    TRSSize Size = TRSSize::rssNormal;
    TRSHorizontalPos H = TRSHorizontalPos::rshpLeft;
    TRSVerticalPos V = TRSVerticalPos::rsvpTop;
    double SpecW = 0, SpecH = 0;
    double Gamma = 1;
    std::string Heading;
    std::string Paper = "Letter";
    TPrinterOrientation Orientation = TPrinterOrientation::poPortrait;
};

class PrintToPdf : public ::testing::Test {
  protected:
    void SetUp() override { RS_REQUIRE_TOOLS("pdfinfo", "pdftoppm", "pdftotext", "qpdf"); }
    void TearDown() override { Printer().SetOutputFileName(""); }

    // Prints the component's image with 1-inch margins to a PDF file at 600 DPI.
    std::string Print(TRastrumIO& IO, const std::string& Name, const TPage& P) {
        const std::string pdf = dir.File(Name + ".pdf");
        Printer().SetOutputFileName(pdf);
        Printer().SetResolution(600);
        Printer().SetPaperName(P.Paper);
        Printer().SetOrientation(P.Orientation);
        IO.PrintImage(nullptr, 1, 1, 1, 1, P.V, P.H, P.Size, P.SpecW, P.SpecH, P.Gamma, false, false,
                      P.Heading, 5, 0);
        EXPECT_FALSE(Printer().Printing());
        return pdf;
    }
    // A field of pdfinfo's report ("Pages", "Page size"), without the padding.
    std::string Info(const std::string& Pdf, const std::string& Field) {
        std::string out;
        EXPECT_EQ(test::RunToolCapture({"pdfinfo", Pdf}, out), 0);
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(Field + ":", 0) == 0)
                return line.substr(line.find_first_not_of(' ', Field.size() + 1));
        return {};
    }
    // Page Page (from 1) rendered at Dpi.
    TPPM Render(const std::string& Pdf, int Page, int Dpi = 72) {
        const std::string prefix = dir.File("page" + std::to_string(Page));
        EXPECT_EQ(test::RunTool({"pdftoppm", "-r", std::to_string(Dpi), "-f", std::to_string(Page), "-l",
                                 std::to_string(Page), "-singlefile", Pdf, prefix}),
                  0);
        TPPM p;
        EXPECT_TRUE(ReadPPM(prefix + ".ppm", p));
        return p;
    }
    void ExpectChecked(const std::string& Pdf) {
        std::string out;
        EXPECT_EQ(test::RunToolCapture({"qpdf", "--check", Pdf}, out), 0) << out;
    }
    TempDir dir;
};

TEST_F(PrintToPdf, NormalSizeOnLetterAtOneInch) {
    TRastrumIO io;
    Solid(*io.RSBitmap(), 600, 300, 20, 40, 160);
    io.Params().SetDpi(300);
    TPage p;
    const std::string pdf = Print(io, "normal", p);
    EXPECT_EQ(Info(pdf, "Pages"), "1");
    EXPECT_EQ(Info(pdf, "Page size").rfind("612 x 792 pts", 0), 0u) << Info(pdf, "Page size");
    const TPPM page = Render(pdf, 1);
    ASSERT_EQ(page.W, 612);
    ASSERT_EQ(page.H, 792);
    const TRect box = InkBox(page);
    EXPECT_NEAR(box.Left, 72, 1);
    EXPECT_NEAR(box.Top, 72, 1);
    EXPECT_NEAR(box.Right, 216, 1);
    EXPECT_NEAR(box.Bottom, 144, 1);
    // The image's own colour, not a resampled blend.
    const uint8_t* c = page.At(144, 108);
    EXPECT_NEAR(c[0], 20, 2);
    EXPECT_NEAR(c[1], 40, 2);
    EXPECT_NEAR(c[2], 160, 2);
    ExpectChecked(pdf);
}

TEST_F(PrintToPdf, SizeModesOnA4AndLetter) {
    // The expected boxes in points, worked out by hand from the page, 1-inch margins and the
    // 600 x 300 image of 300 DPI (1 x 0.5 inches at 600 DPI, 2 x 1 at its own).
    struct Case {
        const char* Paper;
        TPrinterOrientation O;
        TRSSize Size;
        TRSHorizontalPos H;
        TRSVerticalPos V;
        double SpecW, SpecH;
        double L, T, R, B; // points, clipped to the page
    };
    using enum TRSSize;
    const auto P = TPrinterOrientation::poPortrait, LS = TPrinterOrientation::poLandscape;
    const auto Lf = TRSHorizontalPos::rshpLeft, C = TRSHorizontalPos::rshpCenter,
               Rt = TRSHorizontalPos::rshpRight;
    const auto Tp = TRSVerticalPos::rsvpTop, M = TRSVerticalPos::rsvpCenter, Bt = TRSVerticalPos::rsvpBottom;
    // A4 as Qt's page sizes hold it: 595 x 842 pt.
    const Case cases[] = {
        // Letter portrait: 6.5 x 9 in printable; fit 6.5 x 3.25 centred at y 3.875 in.
        {"Letter", P, rssFitToPage, C, M, 0, 0, 72, 279, 540, 513},
        {"Letter", P, rssFitToPageStretch, Lf, Tp, 0, 0, 72, 72, 540, 720},
        // Fill: 18 x 9 in, centred: runs over the page's left and right edges.
        {"Letter", P, rssFillPage, C, M, 0, 0, 0, 72, 612, 720},
        {"Letter", P, rssSpecifiedSize, Rt, Tp, 3, 3, 324, 72, 540, 180},
        // Letter landscape: 9 x 6.5 in printable; fit 9 x 4.5 at y 2 in; the own size at the
        // bottom right: x 1 + 9 - 2 in, y 1 + 6.5 - 1 in.
        {"Letter", LS, rssFitToPage, C, M, 0, 0, 72, 144, 720, 468},
        {"Letter", LS, rssNormal, Rt, Bt, 0, 0, 576, 468, 720, 540},
        // A4 portrait: 451 x 698 pt printable; fit 451 x 225.5 centred at y 308.25.
        {"A4", P, rssFitToPage, C, M, 0, 0, 72, 308.25, 523, 533.75},
        {"A4", P, rssNormal, Rt, Bt, 0, 0, 379, 698, 523, 770},
        // 4 x 1 in asked, aspect kept: 2 x 1 in.
        {"A4", P, rssSpecifiedSize, Lf, Bt, 4, 1, 72, 698, 216, 770},
        // A4 landscape: 698 x 451 pt printable; fit 698 x 349.
        {"A4", LS, rssFitToPageStretch, C, M, 0, 0, 72, 72, 770, 523},
        {"A4", LS, rssFitToPage, Lf, Tp, 0, 0, 72, 72, 770, 421},
    };
    TRastrumIO io;
    Solid(*io.RSBitmap(), 600, 300, 20, 40, 160);
    io.Params().SetDpi(300);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Paper << (c.O == P ? " portrait" : " landscape") << " size "
                                        << int(c.Size) << " h " << int(c.H) << " v " << int(c.V));
        TPage p;
        p.Paper = c.Paper;
        p.Orientation = c.O;
        p.Size = c.Size;
        p.H = c.H;
        p.V = c.V;
        p.SpecW = c.SpecW;
        p.SpecH = c.SpecH;
        const std::string pdf = Print(io, "mode" + std::to_string(n++), p);
        const TRect box = InkBox(Render(pdf, 1));
        EXPECT_NEAR(box.Left, c.L, 1.01);
        EXPECT_NEAR(box.Top, c.T, 1.01);
        EXPECT_NEAR(box.Right, c.R, 1.01);
        EXPECT_NEAR(box.Bottom, c.B, 1.01);
        ExpectChecked(pdf);
    }
}

TEST_F(PrintToPdf, PosterOverFourPagesStitchesBackToTheImage) {
    RS_REQUIRE_TOOLS("convert");
    // A smooth, non-symmetric picture: resampling differences stay small, misplaced tiles
    // would not.
    TRastrumIO io;
    MakeImage(*io.RSBitmap(), 1000, 1000, [](int x, int y, uint8_t* p) {
        p[0] = static_cast<uint8_t>(x * 255 / 999);
        p[1] = static_cast<uint8_t>(y * 255 / 999);
        p[2] = static_cast<uint8_t>(128 + 100 * std::sin((x + 2 * y) / 300.0));
    });
    io.Params().SetDpi(600);
    TPage p;
    p.Size = TRSSize::rssMultiplePages;
    p.SpecW = p.SpecH = 2;
    const std::string pdf = Print(io, "poster", p);
    EXPECT_EQ(Info(pdf, "Pages"), "4");
    ExpectChecked(pdf);

    // 13 x 13 inches at 72 DPI: 936 pixels; pages of 6.5 x 9 inches, the second row 4.
    TPPM whole;
    whole.W = whole.H = 936;
    whole.Px.assign(936 * 936 * 3, 255);
    const TRect boxes[] = {{72, 72, 540, 720}, {72, 72, 540, 720}, {72, 72, 540, 360}, {72, 72, 540, 360}};
    for (int i = 0; i < 4; ++i) {
        const TPPM page = Render(pdf, i + 1);
        const TRect box = InkBox(page);
        SCOPED_TRACE(i);
        EXPECT_NEAR(box.Left, boxes[i].Left, 1);
        EXPECT_NEAR(box.Top, boxes[i].Top, 1);
        EXPECT_NEAR(box.Right, boxes[i].Right, 1);
        EXPECT_NEAR(box.Bottom, boxes[i].Bottom, 1);
        const int ox = (i % 2) * 468, oy = (i / 2) * 648;
        for (int y = 0; y < boxes[i].Bottom - 72; ++y)
            for (int x = 0; x < 468; ++x)
                std::copy_n(page.At(72 + x, 72 + y), 3,
                            &whole.Px[((static_cast<size_t>(oy + y)) * 936 + ox + x) * 3]);
    }
    // The source scaled by ImageMagick to the same size.
    TPPM src;
    src.W = src.H = 1000;
    src.Px.resize(1000 * 1000 * 3);
    for (int y = 0; y < 1000; ++y)
        std::copy_n(static_cast<uint8_t*>(io.RSBitmap()->GetScanLine(y)), 3000, &src.Px[y * 3000u]);
    for (size_t i = 0; i < src.Px.size(); i += 3)
        std::swap(src.Px[i], src.Px[i + 2]);
    WritePPM(dir.File("src.ppm"), src);
    ASSERT_EQ(test::RunTool({"convert", dir.File("src.ppm"), "-resize", "936x936!", dir.File("ref.ppm")}), 0);
    TPPM ref;
    ASSERT_TRUE(ReadPPM(dir.File("ref.ppm"), ref));
    double se = 0;
    for (size_t i = 0; i < ref.Px.size(); ++i) {
        const double d = double(ref.Px[i]) - whole.Px[i];
        se += d * d;
    }
    const double psnr = 10 * std::log10(255.0 * 255.0 / (se / ref.Px.size()));
    EXPECT_GE(psnr, 40) << "PSNR " << psnr;
    std::printf("poster stitched against convert -resize: PSNR %.2f dB\n", psnr);
}

// The words of a page as pdftotext -bbox gives them: text and box in points.
struct TWord {
    std::string Text;
    double L, T, R, B;
};

std::vector<TWord> Words(const std::string& Pdf, const std::string& Html) {
    std::vector<TWord> out;
    if (test::RunTool({"pdftotext", "-bbox", Pdf, Html}) != 0)
        return out;
    std::ifstream f(Html);
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string s = ss.str();
    for (size_t p = s.find("<word "); p != std::string::npos; p = s.find("<word ", p + 1)) {
        TWord w{};
        if (std::sscanf(s.c_str() + p, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">", &w.L,
                        &w.T, &w.R, &w.B) != 4)
            continue;
        const size_t a = s.find('>', p) + 1, b = s.find("</word>", a);
        w.Text = s.substr(a, b - a);
        out.push_back(w);
    }
    return out;
}

TEST_F(PrintToPdf, HeadingCentredShortenedOrNone) {
    TRastrumIO io;
    Solid(*io.RSBitmap(), 600, 300, 20, 40, 160);
    io.Params().SetDpi(300);
    TPage p;
    p.H = TRSHorizontalPos::rshpCenter;

    // A short heading: one centred line under the top margin, 5 % of the page high; the
    // image starts below it.
    p.Heading = "Harbour###";
    std::string pdf = Print(io, "heading", p);
    std::vector<TWord> w = Words(pdf, dir.File("h1.html"));
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].Text, "Harbour");
    EXPECT_NEAR((w[0].L + w[0].R) / 2, 306, 3);
    EXPECT_GE(w[0].T, 71);
    const double cell = 0.05 * 792; // the font's cell height, points
    EXPECT_GT(w[0].B - w[0].T, 0.6 * cell);
    EXPECT_LT(w[0].B - w[0].T, 1.1 * cell);
    TRect box = ColourBox(Render(pdf, 1), 20, 40, 160);
    EXPECT_GT(box.Top, 72 + cell);
    EXPECT_LT(box.Top, 72 + 1.3 * cell);
    ExpectChecked(pdf);

    // Too wide: shortened with "..." between the margins.
    p.Heading = "A very long heading that cannot possibly fit between the margins of a letter page";
    pdf = Print(io, "long", p);
    w = Words(pdf, dir.File("h2.html"));
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(w.back().Text.substr(w.back().Text.size() - 3), "...");
    EXPECT_GE(w.front().L, 71);
    EXPECT_LE(w.back().R, 541);
    EXPECT_EQ(w.front().Text, "A");

    // "###" alone: no heading, the image keeps the full height.
    p.Heading = "###";
    pdf = Print(io, "none", p);
    EXPECT_TRUE(Words(pdf, dir.File("h3.html")).empty());
    box = InkBox(Render(pdf, 1));
    EXPECT_NEAR(box.Top, 72, 1);
}

TEST_F(PrintToPdf, GammaMatchesImageMagick) {
    RS_REQUIRE_TOOLS("convert");
    TRastrumIO io;
    const uint8_t levels[] = {16, 64, 128, 200};
    MakeImage(*io.RSBitmap(), 400, 100,
              [&](int x, int, uint8_t* p) { p[0] = p[1] = p[2] = levels[x / 100]; });
    io.Params().SetDpi(100);
    TPage p;
    p.Gamma = 2.2;
    const std::string pdf = Print(io, "gamma", p);
    const TPPM page = Render(pdf, 1);
    // The expected values: ImageMagick's -gamma 2.2 on the same levels.
    TPPM src;
    src.W = 4;
    src.H = 1;
    for (uint8_t v : levels)
        src.Px.insert(src.Px.end(), {v, v, v});
    WritePPM(dir.File("levels.ppm"), src);
    ASSERT_EQ(test::RunTool({"convert", dir.File("levels.ppm"), "-gamma", "2.2", dir.File("gamma.ppm")}), 0);
    TPPM ref;
    ASSERT_TRUE(ReadPPM(dir.File("gamma.ppm"), ref));
    for (int i = 0; i < 4; ++i) {
        // The middle of each 1-inch band (4 x 1 inches at 1-inch margins).
        const uint8_t* got = page.At(72 + 36 + 72 * i, 108);
        EXPECT_NEAR(got[0], ref.Px[3 * i], 1) << int(levels[i]);
    }
}

TEST(PrintLog, SubsamplingPathOnlyForReductionsWithAFilter) {
    TempDir dir;
    const std::string log = dir.File("print.log");
    struct Case {
        TResampleFilter Filter;
        double WidthInches; // at 100 DPI: below 6 inches the 600-pixel image is reduced
        bool Subsampled;
    };
    const Case cases[] = {
        {TResampleFilter::rfFastLinear, 3, true},
        {TResampleFilter::rfNone, 3, false},
        {TResampleFilter::rfFastLinear, 6, false},
        {TResampleFilter::rfFastLinear, 9, false},
    };
    TRSBitmap img;
    Solid(img, 600, 300, 10, 10, 10);
    TBitmap page(1000, 600, TPixelFormat::pf24bit);
    for (const Case& c : cases) {
        SetPrintLogFile(log);
        TRastrumIO io;
        io.SetPrintingFilterOnSubsampling(c.Filter);
        io.PrintImagePosEx(&img, page.Canvas(), 100, 100, 0, 0, c.WidthInches, 3, 1, true);
        SetPrintLogFile("");
        std::ifstream f(log);
        std::stringstream ss;
        ss << f.rdbuf();
        const std::string text = ss.str();
        EXPECT_NE(text.find("TRastrumIO.PrintImagePosEx: begin"), std::string::npos);
        EXPECT_EQ(text.find("calling RenderToCanvas with subsampling filter") != std::string::npos,
                  c.Subsampled)
            << int(c.Filter) << " " << c.WidthInches;
        EXPECT_EQ(text.find("calling RenderToCanvas without subsampling filter") != std::string::npos,
                  !c.Subsampled);
    }
}

TEST_F(PrintToPdf, PreviewMatchesThePrintedPage) {
    TRastrumIO io;
    Solid(*io.RSBitmap(), 600, 300, 20, 40, 160);
    io.Params().SetDpi(300);
    TPage p;
    p.Size = TRSSize::rssFitToPage;
    p.H = TRSHorizontalPos::rshpCenter;
    p.V = TRSVerticalPos::rsvpCenter;
    const std::string pdf = Print(io, "fit", p);
    Printer().SetOutputFileName(pdf); // the same page for the preview

    TBitmap prev;
    io.PreviewPrintImageEx(io.RSBitmap(), &prev, 300, 400, &Printer(), 1, 1, 1, 1, p.V, p.H, p.Size, 0, 0, 1,
                           "", 5, 0, -1);
    // 600-DPI Letter (5100 x 6600) scaled by min(295 / 5100, 395 / 6600).
    ASSERT_EQ(prev.Width(), 295);
    ASSERT_EQ(prev.Height(), 381);
    const double s = 295.0 / 5100 * 600; // preview pixels per inch of the page
    const TPPM page = Render(pdf, 1, static_cast<int>(std::lround(s)));
    const TRect printed = InkBox(page);
    // The preview's image: the dark pixels (the dotted frame is silver).
    TRect shown{prev.Width(), prev.Height(), 0, 0};
    for (int y = 0; y < prev.Height(); ++y)
        for (int x = 0; x < prev.Width(); ++x) {
            const TColor c = prev.Canvas()->Pixels(x, y);
            if ((c & 0xFF) < 100) {
                shown.Left = std::min(shown.Left, x);
                shown.Top = std::min(shown.Top, y);
                shown.Right = std::max(shown.Right, x + 1);
                shown.Bottom = std::max(shown.Bottom, y + 1);
            }
        }
    // Within 4 preview pixels (1.5 %): the preview lays the page out at a resolution
    // truncated to whole pixels per inch (34 for 34.7), so its page counts 8.68 inches
    // across instead of 8.5 and the fitted image comes out that much larger.
    EXPECT_NEAR(shown.Left, printed.Left, 4);
    EXPECT_NEAR(shown.Top, printed.Top, 4);
    EXPECT_NEAR(shown.Right, printed.Right, 4);
    EXPECT_NEAR(shown.Bottom, printed.Bottom, 4);
    // The dotted margin frame: silver dots on its top line, 1 inch (34 pixels) in.
    int silver = 0;
    for (int x = 34; x < 261; ++x)
        silver += prev.Canvas()->Pixels(x, 34) == TColor(0xC0C0C0);
    EXPECT_GT(silver, 50);
    EXPECT_LT(silver, 227);

    // No room for a page: nothing is drawn, the bitmap stays as it was.
    TBitmap small(7, 9, TPixelFormat::pf8bit);
    for (int w : {5, 0, -3}) {
        io.PreviewPrintImageEx(io.RSBitmap(), &small, w, 400, &Printer(), 1, 1, 1, 1, p.V, p.H, p.Size, 0, 0,
                               1, "", 5, 0, -1);
        EXPECT_EQ(small.Width(), 7);
        EXPECT_EQ(small.Height(), 9);
        EXPECT_EQ(small.PixelFormat(), TPixelFormat::pf8bit);
    }
}

TEST_F(PrintToPdf, RefusalsAndPrinterState) {
    // Margins that leave no room: the print is refused with a message, no job stays open.
    TRastrumIO io;
    Solid(*io.RSBitmap(), 60, 30, 0, 0, 0);
    Printer().SetOutputFileName(dir.File("refused.pdf"));
    Printer().SetPaperName("Letter");
    Printer().SetOrientation(TPrinterOrientation::poPortrait);
    EXPECT_THROW(io.PrintImage(nullptr, 5, 1, 5, 1, TRSVerticalPos::rsvpTop, TRSHorizontalPos::rshpLeft,
                               TRSSize::rssFitToPage, 0, 0, 1),
                 ERSException);
    EXPECT_FALSE(Printer().Printing());
    // Without a job the page and end requests raise the typed exception.
    EXPECT_THROW(Printer().NewPage(), EPrinterNotPrinting);
    EXPECT_THROW(Printer().EndDoc(), EPrinterNotPrinting);
    // A PDF file is always an output; geometry of the whole sheet at the asked resolution.
    EXPECT_TRUE(Printer().HasOutput());
    Printer().SetResolution(600);
    EXPECT_EQ(Printer().PageWidth(), 5100);
    EXPECT_EQ(Printer().PageHeight(), 6600);
    EXPECT_EQ(Printer().PaperWidth(), 5100);
    EXPECT_EQ(Printer().PhysicalOffsetX(), 0);
    Printer().BeginDoc();
    EXPECT_THROW(Printer().BeginDoc(), EPrinter);
    EXPECT_EQ(Printer().PageNumber(), 1);
    Printer().NewPage();
    EXPECT_EQ(Printer().PageNumber(), 2);
    Printer().EndDoc();
    EXPECT_FALSE(Printer().Printing());
    EXPECT_EQ(Info(dir.File("refused.pdf"), "Pages"), "2");
}

} // namespace print_test
} // namespace rs
