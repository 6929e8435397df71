#pragma once
// Helpers of the PDF and PostScript writer tests: sample bitmaps, the rendered pages of
// poppler and ghostscript read back, and pixel comparisons.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "file_util.h"
#include "required_tool.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::test::pdf {

// A picture of rows in R, G, B order, top row first.
struct TPicture {
    int32_t Width = 0, Height = 0;
    std::vector<uint8_t> RGB;
    const uint8_t* At(int32_t x, int32_t y) const {
        return &RGB[(static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)) * 3];
    }
};

// A colour bitmap: a smooth gradient, or with Busy a pattern of sharp changes.
inline void MakeColour(TRSBitmap& B, int32_t W, int32_t H, bool Busy) {
    B.Allocate(W, H, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < H; ++y) {
        auto* row = static_cast<uint8_t*>(B.GetScanLine(y));
        for (int32_t x = 0; x < W; ++x) {
            uint8_t r, g, b;
            if (Busy) {
                r = static_cast<uint8_t>(x * 7 + y * 3);
                g = static_cast<uint8_t>((x ^ y) * 5);
                b = static_cast<uint8_t>((x * y) & 255);
            } else {
                r = static_cast<uint8_t>(x * 255 / std::max(1, W - 1));
                g = static_cast<uint8_t>(y * 255 / std::max(1, H - 1));
                b = static_cast<uint8_t>(128 + 60 * std::sin(x / 9.0));
            }
            row[x * 3] = b;
            row[x * 3 + 1] = g;
            row[x * 3 + 2] = r;
        }
    }
}

// A bilevel bitmap (set bits white): stripes, a checker and a black frame.
inline void MakeBilevel(TRSBitmap& B, int32_t W, int32_t H) {
    B.Allocate(W, H, TRSPixelFormat::rs1g);
    for (int32_t y = 0; y < H; ++y) {
        auto* row = static_cast<uint8_t*>(B.GetScanLine(y));
        for (int32_t x = 0; x < W; ++x) {
            const bool black = x == 0 || y == 0 || x == W - 1 || y == H - 1 || ((x / 4 + y / 3) % 3 == 0) ||
                               (y > H / 2 && x % 11 < 2);
            const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
            if (black)
                row[x / 8] &= static_cast<uint8_t>(~bit);
            else
                row[x / 8] |= bit;
        }
    }
}

// The bitmap as the picture a renderer should give (bilevel as black and white).
inline TPicture PictureOf(TRSBitmap& B) {
    TPicture p{B.Width(), B.Height(), {}};
    p.RGB.resize(static_cast<size_t>(p.Width) * static_cast<size_t>(p.Height) * 3);
    for (int32_t y = 0; y < p.Height; ++y) {
        const auto* row = static_cast<const uint8_t*>(B.GetScanLine(y));
        for (int32_t x = 0; x < p.Width; ++x) {
            uint8_t* d =
                &p.RGB[(static_cast<size_t>(y) * static_cast<size_t>(p.Width) + static_cast<size_t>(x)) * 3];
            if (B.PixelFormat() == TRSPixelFormat::rs1g) {
                const uint8_t v = (row[x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
                d[0] = d[1] = d[2] = v;
            } else {
                d[0] = row[x * 3 + 2];
                d[1] = row[x * 3 + 1];
                d[2] = row[x * 3];
            }
        }
    }
    return p;
}

// A binary PPM (P6) file.
inline bool ReadPPM(const std::string& File, TPicture& P) {
    const std::string data = ReadAll(File);
    // Header fields between blanks and "#" comments.
    size_t at = 0;
    auto field = [&]() {
        for (;;) {
            while (at < data.size() && std::isspace(static_cast<unsigned char>(data[at])))
                ++at;
            if (at < data.size() && data[at] == '#') {
                while (at < data.size() && data[at] != '\n')
                    ++at;
                continue;
            }
            break;
        }
        const size_t start = at;
        while (at < data.size() && !std::isspace(static_cast<unsigned char>(data[at])))
            ++at;
        return data.substr(start, at - start);
    };
    const std::string magic = field();
    P.Width = std::atoi(field().c_str());
    P.Height = std::atoi(field().c_str());
    const int maxval = std::atoi(field().c_str());
    ++at; // the one blank after the header
    if (magic != "P6" || maxval != 255 || P.Width <= 0 || P.Height <= 0)
        return false;
    const size_t n = static_cast<size_t>(P.Width) * static_cast<size_t>(P.Height) * 3;
    if (data.size() < at + n)
        return false;
    P.RGB.assign(data.begin() + static_cast<std::ptrdiff_t>(at),
                 data.begin() + static_cast<std::ptrdiff_t>(at + n));
    return true;
}

// Page 1 (or Page) of a PDF rendered by poppler at Dpi.
inline TPicture Poppler(const TempDir& Dir, const std::string& Pdf, int Dpi, int Page = 1) {
    const std::string base = Dir.File("poppler");
    const std::string p = std::to_string(Page);
    EXPECT_EQ(RunTool({"pdftoppm", "-r", std::to_string(Dpi), "-f", p, "-l", p, "-singlefile", Pdf, base}),
              0);
    TPicture pic;
    EXPECT_TRUE(ReadPPM(base + ".ppm", pic)) << Pdf;
    return pic;
}

// Page Page of a PDF or PostScript file rendered by ghostscript at Dpi.
// A PostScript page is rendered on paper of PaperW x PaperH points when they are given.
inline TPicture Ghostscript(const TempDir& Dir, const std::string& File, int Dpi, int Page = 1,
                            int PaperW = 0, int PaperH = 0) {
    const std::string out = Dir.File("gs.ppm");
    const std::string p = std::to_string(Page);
    std::vector<std::string> args{"gs",
                                  "-q",
                                  "-dSAFER",
                                  "-dBATCH",
                                  "-dNOPAUSE",
                                  "-sDEVICE=ppmraw",
                                  "-r" + std::to_string(Dpi),
                                  "-dFirstPage=" + p,
                                  "-dLastPage=" + p};
    if (PaperW > 0 && PaperH > 0) {
        args.push_back("-dDEVICEWIDTHPOINTS=" + std::to_string(PaperW));
        args.push_back("-dDEVICEHEIGHTPOINTS=" + std::to_string(PaperH));
        args.push_back("-dFIXEDMEDIA");
    }
    args.insert(args.end(), {"-o", out, File});
    EXPECT_EQ(RunTool(args), 0);
    TPicture pic;
    EXPECT_TRUE(ReadPPM(out, pic)) << File;
    return pic;
}

// The picture a page of PaperW x PaperH pixels should show: the source at its top-left
// corner enlarged by whole steps (each source pixel a Scale x Scale block), the rest white.
inline TPicture Enlarged(const TPicture& Src, int Scale, int PaperW = 0, int PaperH = 0) {
    if (PaperW <= 0 || PaperH <= 0) {
        PaperW = Src.Width * Scale;
        PaperH = Src.Height * Scale;
    }
    TPicture p{PaperW, PaperH,
               std::vector<uint8_t>(static_cast<size_t>(PaperW) * static_cast<size_t>(PaperH) * 3, 255)};
    for (int32_t y = 0; y < Src.Height * Scale && y < PaperH; ++y)
        for (int32_t x = 0; x < Src.Width * Scale && x < PaperW; ++x)
            for (int c = 0; c < 3; ++c)
                p.RGB[(static_cast<size_t>(y) * static_cast<size_t>(PaperW) + static_cast<size_t>(x)) * 3 +
                      static_cast<size_t>(c)] = Src.At(x / Scale, y / Scale)[c];
    return p;
}

// poppler smooths every image it draws at less than four times its size, so its pages are
// compared at four times the page's own resolution, each sample a 4 x 4 block.
constexpr int kPopplerScale = 4;

// Largest channel difference, with the first pixel where it occurs.
inline int MaxDiff(const TPicture& A, const TPicture& B, std::string* Where = nullptr) {
    if (A.Width != B.Width || A.Height != B.Height)
        return 999;
    int worst = 0;
    int64_t differ = 0;
    for (int32_t y = 0; y < A.Height; ++y)
        for (int32_t x = 0; x < A.Width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(A.At(x, y)[c] - B.At(x, y)[c]);
                if (d > 0)
                    ++differ;
                if (d > worst) {
                    worst = d;
                    if (Where)
                        *Where = "(" + std::to_string(x) + "," + std::to_string(y) + ")";
                }
            }
    if (Where && worst > 0)
        *Where += " first of the worst; " + std::to_string(differ) + " channel values differ";
    return worst;
}

inline double PSNR(const TPicture& A, const TPicture& B) {
    if (A.Width != B.Width || A.Height != B.Height || A.RGB.empty())
        return 0;
    double se = 0;
    for (size_t i = 0; i < A.RGB.size(); ++i) {
        const double d = A.RGB[i] - B.RGB[i];
        se += d * d;
    }
    const double mse = se / static_cast<double>(A.RGB.size());
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// qpdf's check: exit 0 and no warning.
inline void ExpectQpdfClean(const std::string& Pdf) {
    std::string out;
    EXPECT_EQ(RunToolCapture({"qpdf", "--check", Pdf}, out), 0) << out;
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
    EXPECT_NE(out.find("No syntax or stream encoding errors found"), std::string::npos) << out;
}

// A field of pdfinfo's report, without the padding ("" when missing).
inline std::string PdfInfo(const std::string& Pdf, const std::string& Field,
                           const std::vector<std::string>& Extra = {}) {
    std::vector<std::string> args{"pdfinfo"};
    args.insert(args.end(), Extra.begin(), Extra.end());
    args.push_back(Pdf);
    std::string out;
    EXPECT_EQ(RunToolCapture(args, out), 0);
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(Field + ":", 0) == 0) {
            std::string v = line.substr(Field.size() + 1);
            v.erase(0, v.find_first_not_of(' '));
            return v;
        }
    return "";
}

} // namespace rs::test::pdf
