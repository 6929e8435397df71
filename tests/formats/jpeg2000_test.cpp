// JPEG 2000 reading and writing: files made at test time by the library's own coder and
// decoder tools (our reading must equal their decode, sample for sample, through our
// mapping), the conformance and regression files with their reference hashes, broken files,
// and our writing read back by the tools, Pillow and ImageMagick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "file_util.h"
#include "hash.h"
#include "manifest_tsv.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rscodecs_register.h"
#include "rsformats_register.h"
#include "rsioparams.h"
#include "rsjpeg2000.h"
#include "rsplugins.h"
#include "rssettings.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace jpeg2000_test {

using namespace rs::test;

class JPEG2000 : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterCodecsUnits();
        RegisterFormatsUnits();
        fStarted = std::make_unique<TRSStaticUnitsScope>();
    }
    void TearDown() override { fStarted.reset(); }

  private:
    std::unique_ptr<TRSStaticUnitsScope> fStarted;
};

// One component as the tools write it (PGX): sign, precision, size and samples.
struct Plane {
    bool Signed = false;
    int Precision = 0;
    int W = 0, H = 0;
    std::vector<int64_t> V;
};

bool ReadPgx(const std::string& Name, Plane& P) {
    const std::vector<uint8_t> b = ReadBytes(Name);
    const auto nl = std::find(b.begin(), b.end(), '\n');
    if (nl == b.end())
        return false;
    std::istringstream head(std::string(b.begin(), nl));
    std::string pg, endian, sign;
    head >> pg >> endian >> sign >> P.Precision >> P.W >> P.H;
    if (pg != "PG" || P.Precision < 1 || P.Precision > 16)
        return false;
    P.Signed = sign == "-";
    const size_t bytes = P.Precision <= 8 ? 1 : 2;
    const size_t at = static_cast<size_t>(nl - b.begin()) + 1;
    if (b.size() < at + bytes * P.W * P.H)
        return false;
    P.V.resize(static_cast<size_t>(P.W) * P.H);
    for (size_t i = 0; i < P.V.size(); ++i) {
        const uint8_t* s = &b[at + i * bytes];
        uint32_t u = bytes == 1 ? s[0] : endian == "ML" ? (s[0] << 8 | s[1]) : (s[1] << 8 | s[0]);
        int64_t v = u;
        if (P.Signed && (u >> (bytes * 8 - 1)))
            v -= int64_t{1} << (bytes * 8);
        P.V[i] = v;
    }
    return true;
}

// The tool's decode of File (reduced by Reduce), one plane per component.
std::vector<Plane> ToolDecode(const TempDir& D, const std::string& File, int Reduce = 0) {
    std::vector<std::string> args = {"opj_decompress", "-i", File, "-o", D.File("dec.pgx")};
    if (Reduce > 0) {
        args.push_back("-r");
        args.push_back(std::to_string(Reduce));
    }
    std::vector<Plane> planes;
    if (RunTool(args) != 0)
        return planes;
    for (int c = 0;; ++c) {
        Plane p;
        const std::string name = D.File("dec_" + std::to_string(c) + ".pgx");
        if (!ReadPgx(name, p))
            break;
        std::remove(name.c_str());
        planes.push_back(std::move(p));
    }
    return planes;
}

// Our mapping of a sample of precision P: unsigned (signed ones offset by 2^(p-1)), then its
// top Bits bits.
uint32_t Top(const Plane& P, int64_t V, int Bits) {
    const uint64_t u = static_cast<uint64_t>(V + (P.Signed ? int64_t{1} << (P.Precision - 1) : 0));
    return static_cast<uint32_t>((u << (64 - P.Precision)) >> (64 - Bits));
}

// The sample of a plane for image pixel (x, y) of an image of W x H: the plane's own grid.
int64_t SampleAt(const Plane& P, int W, int H, int x, int y) {
    const int sx = x / ((W + P.W - 1) / P.W);
    const int sy = y / ((H + P.H - 1) / P.H);
    return P.V[static_cast<size_t>(std::min(sy, P.H - 1)) * P.W + std::min(sx, P.W - 1)];
}

std::vector<uint8_t> FileBytes(const std::string& Name) {
    return ReadBytes(Name);
}

// Reads Bytes with our reader.
bool OurDecode(const std::vector<uint8_t>& Bytes, TRSBitmap& B, TIOParams& P) {
    TMemoryStream s;
    if (!Bytes.empty())
        s.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    s.SetPosition(0);
    bool aborting = false;
    TProgressRec prog;
    prog.Aborting = &aborting;
    ReadJ2000Stream(s, B, P, false, prog);
    return !aborting && !B.IsEmpty();
}

// The YCbCr conversion with the fixed tables, computed here on its own.
void YccToRgb(int Y, int Cb, int Cr, uint8_t& R, uint8_t& G, uint8_t& Bl) {
    auto round = [](double v) { return static_cast<int>(std::nearbyint(v)); };
    const float kR = 2.0f - 2.0f * 0.299f, kB = 2.0f - 2.0f * 0.114f;
    const float kRG = 0.299f * kR / 0.587f, kBG = 0.114f * kB / 0.587f;
    auto clamp = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
    R = clamp(Y + round(double(kR) * (Cr - 128)));
    G = clamp(Y - round(double(kBG) * (Cb - 128)) - round(double(kRG) * (Cr - 128)));
    Bl = clamp(Y + round(double(kB) * (Cb - 128)));
}

// Compares our bitmap with the tool's planes: the pixel format our mapping gives and every
// pixel. Returns the first difference, or empty.
std::string CompareWithTool(TRSBitmap& B, const std::vector<Plane>& Planes, bool YCbCr, bool Native,
                            bool AlphaFromLast) {
    using enum TRSPixelFormat;
    const int w = B.Width(), h = B.Height();
    const Plane& p0 = Planes[0];
    const bool colour = Planes.size() >= 3;
    TRSPixelFormat want = rs24RGB;
    if (!colour)
        want = p0.Precision == 1 ? rs1g : p0.Precision < 8 ? rs24RGB : p0.Precision == 8 ? rs8g : rs16g;
    else if (Native && p0.Precision > 8 && !YCbCr)
        want = rs48RGB;
    if (B.PixelFormat() != want)
        return "pixel format " + std::to_string(int(B.PixelFormat())) + " instead of " +
               std::to_string(int(want));
    TRSBitmap* alpha = AlphaFromLast ? B.AlphaChannel() : nullptr;
    if (AlphaFromLast != B.HasAlphaChannel())
        return "alpha channel presence";
    for (int y = 0; y < h; ++y) {
        const auto* row = static_cast<const uint8_t*>(B.GetScanLine(y));
        for (int x = 0; x < w; ++x) {
            auto at = [&](size_t c) { return SampleAt(Planes[c], w, h, x, y); };
            std::vector<uint32_t> got, exp;
            if (!colour) {
                const int64_t v = at(0);
                if (want == rs1g) {
                    got = {uint32_t((row[x >> 3] >> (7 - (x & 7))) & 1)};
                    exp = {uint32_t(Top(p0, v, 8) != 0)};
                } else if (want == rs8g) {
                    got = {row[x]};
                    exp = {Top(p0, v, 8)};
                } else if (want == rs16g) {
                    got = {reinterpret_cast<const uint16_t*>(row)[x]};
                    exp = {Top(p0, v, 16)};
                } else {
                    got = {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
                    exp = {Top(p0, v, 8), Top(p0, v, 8), Top(p0, v, 8)};
                }
            } else if (want == rs48RGB) {
                const auto* r16 = reinterpret_cast<const uint16_t*>(row);
                got = {r16[3 * x], r16[3 * x + 1], r16[3 * x + 2]};
                exp = {Top(Planes[2], at(2), 16), Top(Planes[1], at(1), 16), Top(p0, at(0), 16)};
            } else {
                got = {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
                if (YCbCr) {
                    uint8_t r, g, b;
                    YccToRgb(int(Top(p0, at(0), 8)), int(Top(Planes[1], at(1), 8)),
                             int(Top(Planes[2], at(2), 8)), r, g, b);
                    exp = {b, g, r};
                } else {
                    exp = {Top(Planes[2], at(2), 8), Top(Planes[1], at(1), 8), Top(p0, at(0), 8)};
                }
            }
            if (alpha) {
                got.push_back(static_cast<const uint8_t*>(alpha->GetScanLine(y))[x]);
                exp.push_back(Top(Planes.back(), at(Planes.size() - 1), 8));
            }
            if (got != exp) {
                std::string m = "pixel " + std::to_string(x) + "," + std::to_string(y) + " got";
                for (uint32_t v : got)
                    m += " " + std::to_string(v);
                m += ", expected";
                for (uint32_t v : exp)
                    m += " " + std::to_string(v);
                return m;
            }
        }
    }
    return "";
}

// Raw input for the tool's coder: each component's plane (W/dx x H/dy, rounded up) of
// Bits-bit samples, big-endian, signed in two's complement.
std::vector<uint8_t> RawPlanes(int W, int H, int Comps, int Bits, bool Signed, const std::vector<int>& Sub) {
    std::vector<uint8_t> out;
    uint32_t seed = 12345;
    for (int c = 0; c < Comps; ++c) {
        const int dx = Sub.empty() ? 1 : Sub[static_cast<size_t>(2 * c)];
        const int dy = Sub.empty() ? 1 : Sub[static_cast<size_t>(2 * c + 1)];
        const int cw = (W + dx - 1) / dx, ch = (H + dy - 1) / dy;
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) {
                seed = seed * 1103515245u + 12345u;
                // A gradient with noise: smooth areas and edges for both wavelets.
                const int64_t range = int64_t{1} << Bits;
                int64_t v = ((x * 37 + y * 11 + c * 50) * range / 256 +
                             (seed >> 16) % std::max<int64_t>(range / 16, 2)) %
                            range;
                if (Signed)
                    v -= range / 2;
                const uint32_t u = static_cast<uint32_t>(v) & static_cast<uint32_t>(range - 1);
                if (Bits <= 8)
                    out.push_back(static_cast<uint8_t>(u));
                else {
                    out.push_back(static_cast<uint8_t>(u >> 8));
                    out.push_back(static_cast<uint8_t>(u));
                }
            }
    }
    return out;
}

struct MatrixCase {
    const char* Name;
    const char* Ext;
    int Comps, Bits;
    bool Signed;
    std::vector<int> Sub; // per component its horizontal and vertical step
    std::vector<std::string> Options;
    int Reduce = 0;
    bool Native = false;
    bool YCbCr = false; // the file says YCbCr
};

TEST_F(JPEG2000, EqualsTheToolsDecodeForEveryLayout) {
    RS_REQUIRE_TOOLS("opj_compress", "opj_decompress");
    const std::vector<MatrixCase> cases = {
        {"grey2", "jp2", 1, 2, false, {}, {}},
        {"grey4", "j2k", 1, 4, false, {}, {}},
        {"grey8_53", "jp2", 1, 8, false, {}, {}},
        {"grey8_97", "j2k", 1, 8, false, {}, {"-I", "-r", "8"}},
        {"grey12", "j2k", 1, 12, false, {}, {}},
        {"grey16", "jp2", 1, 16, false, {}, {}},
        {"grey12_signed", "j2k", 1, 12, true, {}, {}},
        {"grey8_signed_97", "jp2", 1, 8, true, {}, {"-I", "-r", "5"}},
        {"rgb8_53", "jp2", 3, 8, false, {}, {}},
        {"rgb8_97", "j2k", 3, 8, false, {}, {"-I", "-r", "10"}},
        {"rgb16", "jp2", 3, 16, false, {}, {}},
        {"rgb16_native", "j2k", 3, 16, false, {}, {}, 0, true},
        {"rgb8_signed", "j2k", 3, 8, true, {}, {}},
        // A component after the colours with nothing saying what it is: the opacity, as the
        // tool's own decode (and other readers) take it.
        {"rgba_raw", "j2k", 4, 8, false, {}, {}},
        {"grey_alpha_raw", "j2k", 2, 8, false, {}, {}},
        {"grey_alpha_raw_jp2", "jp2", 2, 12, false, {}, {}},
        {"tiles", "jp2", 3, 8, false, {}, {"-t", "24,20", "-n", "3"}},
        {"tiles_rpcl", "j2k", 1, 8, false, {}, {"-t", "32,32", "-n", "3", "-p", "RPCL"}},
        {"precincts", "jp2", 3, 8, false, {}, {"-c", "[32,32],[16,16]", "-n", "3", "-b", "16,16"}},
        {"resolutions_reduced", "j2k", 3, 8, false, {}, {"-n", "4"}, 1},
        {"grey_reduced_twice", "jp2", 1, 12, false, {}, {"-n", "4", "-t", "32,32"}, 2},
        // Components on grids of their own, sampled through the lookup tables (chroma
        // subsampled alike would be YCbCr, which the tool turns into RGB its own way).
        {"subsampled_jp2", "jp2", 3, 8, false, {1, 1, 2, 2, 2, 1}, {"-n", "3"}, 0, false, true},
        {"subsampled_j2k", "j2k", 3, 12, false, {1, 1, 1, 2, 2, 2}, {"-n", "3"}},
    };
    const int w = 61, h = 43;
    for (const MatrixCase& m : cases) {
        SCOPED_TRACE(m.Name);
        TempDir d;
        const std::string raw = d.File("in.raw"), coded = d.File(std::string("out.") + m.Ext);
        WriteAll(raw, RawPlanes(w, h, m.Comps, m.Bits, m.Signed, m.Sub));
        std::string f = std::to_string(w) + "," + std::to_string(h) + "," + std::to_string(m.Comps) + "," +
                        std::to_string(m.Bits) + "," + (m.Signed ? "s" : "u");
        if (!m.Sub.empty()) {
            f += "@";
            for (size_t c = 0; c < m.Sub.size(); c += 2)
                f += (c ? ":" : "") + std::to_string(m.Sub[c]) + "x" + std::to_string(m.Sub[c + 1]);
        }
        std::vector<std::string> args = {"opj_compress", "-i", raw, "-F", f, "-o", coded};
        args.insert(args.end(), m.Options.begin(), m.Options.end());
        ASSERT_EQ(RunTool(args), 0);
        const std::vector<Plane> planes = ToolDecode(d, coded, m.Reduce);
        ASSERT_EQ(planes.size(), size_t(m.Comps));

        TRSBitmap b;
        TIOParams p;
        p.SetJ2000_Reduce(m.Reduce);
        p.SetNativePixelFormat(m.Native);
        ASSERT_TRUE(OurDecode(FileBytes(coded), b, p));
        EXPECT_EQ(b.Width(), planes[0].W);
        EXPECT_EQ(b.Height(), planes[0].H);
        EXPECT_EQ(p.OriginalWidth(), w);
        EXPECT_EQ(p.OriginalHeight(), h);
        EXPECT_EQ(p.BitsPerSample(), m.Bits);
        const bool ycc = m.YCbCr;
        const bool alpha = m.Comps == 2 || m.Comps == 4;
        EXPECT_EQ(p.SamplesPerPixel(), m.Comps);
        std::vector<Plane> used(planes.begin(),
                                planes.begin() + std::min<size_t>(planes.size(), m.Comps >= 3 ? 3 : 1));
        if (alpha)
            used.push_back(planes.back());
        EXPECT_EQ(CompareWithTool(b, used, ycc, m.Native, alpha), "");
    }
}

// A component marked as opacity fills the alpha channel.
TEST_F(JPEG2000, OpacityComponentFillsTheAlphaChannel) {
    RS_REQUIRE_TOOLS("opj_compress", "opj_decompress", "convert");
    TempDir d;
    const int w = 40, h = 30;
    std::vector<uint8_t> rgba;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int v : {x * 6, y * 8, (x ^ y) * 4, x < 10 ? 0 : 255 - y * 3})
                rgba.push_back(static_cast<uint8_t>(v));
    WriteAll(d.File("in.rgba"), rgba);
    ASSERT_EQ(
        RunTool({"convert", "-size", "40x30", "-depth", "8", "rgba:" + d.File("in.rgba"), d.File("in.png")}),
        0);
    ASSERT_EQ(RunTool({"opj_compress", "-i", d.File("in.png"), "-o", d.File("a.jp2"), "-n", "4"}), 0);
    const std::vector<Plane> planes = ToolDecode(d, d.File("a.jp2"));
    ASSERT_EQ(planes.size(), 4u);
    TRSBitmap b;
    TIOParams p;
    ASSERT_TRUE(OurDecode(FileBytes(d.File("a.jp2")), b, p));
    EXPECT_EQ(CompareWithTool(b, planes, false, false, true), "");
}

// CMYK: the four ink components are delivered as rsCMYK (255 - ink, as that format holds
// them) with NativePixelFormat: exactly the ink coded, on a file coded here whose colour box
// is then marked CMYK. Otherwise as colour by the ink formula, which the tool's own decode
// (it turns CMYK into RGB) matches within one level, here and on a CMYK file of the corpus.
TEST_F(JPEG2000, CmykAsInkAndAsColour) {
    RS_REQUIRE_TOOLS("opj_compress", "opj_decompress");
    TempDir d;
    const int w = 37, h = 21;
    const std::vector<uint8_t> ink = RawPlanes(w, h, 4, 8, false, {});
    WriteAll(d.File("in.raw"), ink);
    ASSERT_EQ(RunTool({"opj_compress", "-i", d.File("in.raw"), "-o", d.File("a.jp2"), "-F", "37,21,4,8,u",
                       "-n", "3"}),
              0);
    std::vector<uint8_t> marked = ReadBytes(d.File("a.jp2"));
    const std::string text(marked.begin(), marked.end());
    const size_t colr = text.find("colr");
    ASSERT_NE(colr, std::string::npos);
    ASSERT_EQ(marked[colr + 4], 1); // an enumerated colour space follows
    for (int i = 0; i < 4; ++i)
        marked[colr + 7 + static_cast<size_t>(i)] = i == 3 ? 12 : 0;
    WriteAll(d.File("cmyk.jp2"), marked);

    TRSBitmap b;
    TIOParams p;
    p.SetNativePixelFormat(true);
    ASSERT_TRUE(OurDecode(marked, b, p));
    ASSERT_EQ(b.PixelFormat(), TRSPixelFormat::rsCMYK);
    ASSERT_EQ(b.Width(), w);
    ASSERT_EQ(b.Height(), h);
    EXPECT_EQ(p.SamplesPerPixel(), 4);
    size_t differences = 0;
    for (int y = 0; y < h; ++y) {
        const auto* row = static_cast<const uint8_t*>(b.GetScanLine(y));
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                if (row[4 * x + c] != 255 - ink[static_cast<size_t>((c * h + y) * w + x)])
                    ++differences;
    }
    EXPECT_EQ(differences, 0u);

    auto* settings = GetGlobalSettings();
    const bool profile = settings->UseCMYKProfile();
    settings->SetUseCMYKProfile(false);
    const std::string corpus = std::string(RS_TEST_DATA) + "/jp2/openjpeg-nonregression/issue205.jp2";
    for (const std::string& file : {d.File("cmyk.jp2"), corpus}) {
        SCOPED_TRACE(file);
        const std::vector<Plane> rgb = ToolDecode(d, file);
        ASSERT_EQ(rgb.size(), 3u);
        TRSBitmap colour;
        TIOParams q;
        ASSERT_TRUE(OurDecode(ReadBytes(file), colour, q));
        EXPECT_EQ(colour.PixelFormat(), TRSPixelFormat::rs24RGB);
        EXPECT_EQ(q.SamplesPerPixel(), 3);
        ASSERT_EQ(colour.Width(), rgb[0].W);
        ASSERT_EQ(colour.Height(), rgb[0].H);
        size_t off = 0;
        for (int y = 0; y < colour.Height(); ++y) {
            const auto* row = static_cast<const uint8_t*>(colour.GetScanLine(y));
            for (int x = 0; x < colour.Width(); ++x)
                for (int c = 0; c < 3; ++c) {
                    const Plane& pl = rgb[static_cast<size_t>(c)];
                    const int tool = static_cast<int>(Top(pl, pl.V[static_cast<size_t>(y) * pl.W + x], 8));
                    if (std::abs(row[3 * x + 2 - c] - tool) > 1)
                        ++off;
                }
        }
        EXPECT_EQ(off, 0u);
    }
    settings->SetUseCMYKProfile(profile);
}

// --- The conformance and regression files ------------------------------------------------

// Our image as 8-bit RGBA rows (grey in all three), hashed.
std::string RgbaSha256(TRSBitmap& B) {
    using enum TRSPixelFormat;
    std::vector<uint8_t> v;
    TRSBitmap* alpha = B.HasAlphaChannel() ? B.AlphaChannel() : nullptr;
    for (int y = 0; y < B.Height(); ++y) {
        const auto* row = static_cast<const uint8_t*>(B.GetScanLine(y));
        for (int x = 0; x < B.Width(); ++x) {
            uint8_t r, g, b;
            switch (B.PixelFormat()) {
            case rs1g:
                r = g = b = ((row[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
                break;
            case rs8g:
                r = g = b = row[x];
                break;
            case rs16g:
                r = g = b = static_cast<uint8_t>(reinterpret_cast<const uint16_t*>(row)[x] >> 8);
                break;
            default:
                b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
            }
            const uint8_t a = alpha ? static_cast<const uint8_t*>(alpha->GetScanLine(y))[x] : 255;
            v.insert(v.end(), {r, g, b, a});
        }
    }
    return HashToHex(THashAlgorithm::haSHA256, v.data(), v.size());
}

// Shapes other readers take, made by tests/data/jp2/made/make_shapes.py:
//  - four components whose 3rd and 4th are sampled 2 x 2, in a code stream (no channel
//    definitions): the 4th is the opacity, sampled up as the 3rd is, as ImageMagick (through
//    OpenJPEG) gives the picture;
//  - tiles whose tile-parts leave their count unsaid (0) and a code stream without its end
//    marker: decoded as OpenJPEG's own tool decodes it;
//  - a grid of 97 tiles of which only the first has a tile-part before the end marker: the
//    absent tiles decode empty, as the tool decodes them.
TEST_F(JPEG2000, ShapesOtherReadersTakeDecodeAsTheyDecodeThem) {
    RS_REQUIRE_TOOLS("convert", "opj_decompress");
    const std::string dir = std::string(RS_TEST_DATA) + "/jp2/made/";
    {
        SCOPED_TRACE("four_comps_34_subsampled");
        const std::string file = dir + "four_comps_34_subsampled.j2k";
        TRSBitmap b;
        TIOParams p;
        ASSERT_TRUE(OurDecode(FileBytes(file), b, p));
        EXPECT_EQ(p.SamplesPerPixel(), 4);
        std::string magick;
        ASSERT_EQ(RunToolCapture({"convert", file, "-depth", "8", "rgba:-"}, magick), 0);
        EXPECT_EQ(RgbaSha256(b), HashToHex(THashAlgorithm::haSHA256, magick.data(), magick.size()));
    }
    {
        SCOPED_TRACE("tiled_tnsot0_no_eoc");
        const std::string file = dir + "tiled_tnsot0_no_eoc.j2k";
        TempDir d;
        const std::vector<Plane> planes = ToolDecode(d, file);
        ASSERT_EQ(planes.size(), 1u);
        TRSBitmap b;
        TIOParams p;
        ASSERT_TRUE(OurDecode(FileBytes(file), b, p));
        EXPECT_EQ(CompareWithTool(b, planes, false, false, false), "");
    }
    {
        SCOPED_TRACE("tiles_mostly_absent");
        const std::string file = dir + "tiles_mostly_absent.j2k";
        TempDir d;
        const std::vector<Plane> planes = ToolDecode(d, file);
        ASSERT_EQ(planes.size(), 1u);
        TRSBitmap b;
        TIOParams p;
        ASSERT_TRUE(OurDecode(FileBytes(file), b, p));
        EXPECT_EQ(b.Width(), 12366);
        EXPECT_EQ(b.Height(), 128);
        EXPECT_EQ(CompareWithTool(b, planes, false, false, false), "");
    }
}

// A JP2 whose code-stream box declares a 64-bit length near 2^63 (its data are the file's
// own): the box walk bounds the box by the data instead of adding the length to its place, and
// the picture decodes as the file with its true length does.
TEST_F(JPEG2000, ABoxLengthNear2To63EndsWithTheData) {
    const std::vector<uint8_t> file =
        FileBytes(std::string(RS_TEST_DATA) + "/jp2/generated/opj_lossless.jp2");
    const auto at = std::search(file.begin(), file.end(), std::begin("jp2c"), std::end("jp2c") - 1);
    ASSERT_NE(at, file.end());
    std::vector<uint8_t> huge(file.begin(), at - 4);
    for (const uint8_t v : std::initializer_list<uint8_t>{0, 0, 0, 1, 'j', 'p', '2', 'c', 0x7F, 0xFF, 0xFF,
                                                          0xFF, 0xFF, 0xFF, 0xFF, 0xF0})
        huge.push_back(v);
    huge.insert(huge.end(), at + 4, file.end());
    TRSBitmap whole, b;
    TIOParams p, q;
    ASSERT_TRUE(OurDecode(file, whole, p));
    ASSERT_TRUE(OurDecode(huge, b, q));
    EXPECT_EQ(RgbaSha256(b), RgbaSha256(whole));
}

// Files whose decode differs from their reference, and why.
struct Difference {
    const char* Path;
    const char* Why;
    bool Refused = false; // we do not read it at all
};

TEST_F(JPEG2000, ConformanceFilesEqualTheirReferences) {
    const std::vector<TConformanceRow> rows = ReadManifest("jp2");
    ASSERT_FALSE(rows.empty());
    const std::vector<Difference> listed = {
        {"conformance/file9.jp2",
         "a palette image: we apply its palette (colour), Pillow shows the indices as grey"},
        {"conformance/p0_02.j2k", "its one component is subsampled 2:1 across: we show it on the image's 127 "
                                  "x 126 grid, ImageMagick gives "
                                  "32 columns and Pillow fails"},
        {"conformance/p0_06.j2k", "a bare code stream of four components: Pillow takes the fourth as alpha; "
                                  "a code stream cannot say so and "
                                  "we leave it out"},
        {"conformance/p0_13.j2k", "257 components: ImageMagick takes the fourth as alpha, we leave it out"},
        {"conformance/p1_04.j2k", "12-bit grey: the reference scales to 8 bits with rounding, our 8-bit view "
                                  "is the top bits of rs16g"},
        {"generated/opj_rgba.jp2", "16-bit RGBA: Pillow 9.4 shifts values and shows opaque pixels "
                                   "transparent; we keep the top bits, as the "
                                   "tool's decode has them"},
        {"openjpeg-nonregression/CT_Phillips_JPEG2K_Decompr_Problem.j2k",
         "more than 8 bits of grey: ImageMagick scales with rounding, our 8-bit view is the top bits"},
        {"openjpeg-nonregression/buxI.j2k",
         "more than 8 bits of grey: ImageMagick scales with rounding, our 8-bit view is the top bits"},
        {"openjpeg-nonregression/file409752.jp2",
         "YCbCr: ImageMagick's reference holds the YCbCr samples themselves, we convert them to RGB"},
        {"openjpeg-nonregression/issue411-ycc422.jp2",
         "YCbCr 4:2:2: Pillow interpolates the chroma and converts with its own coefficients; we take the "
         "nearest "
         "chroma sample and the fixed YCbCr tables"},
        {"openjpeg-nonregression/mem-b2b86b74-2753.jp2",
         "4-bit grey: ImageMagick stretches to 0..255, we keep each sample in the top bits (0..240)"},
        {"openjpeg-nonregression/orb-blue10-lin-j2k.j2k",
         "a bare code stream of four components: Pillow and ImageMagick take the fourth as alpha, we leave "
         "it out"},
        {"openjpeg-nonregression/issue205.jp2",
         "CMYK: we turn the ink into colour (CmykAsInkAndAsColour checks the ink against the tool); Pillow "
         "shows the four components as RGBA"},
    };
    for (const TConformanceRow& r : rows) {
        SCOPED_TRACE(r.Path);
        const std::vector<uint8_t> bytes = ReadBytes(std::string(RS_TEST_DATA) + "/jp2/" + r.Path);
        ASSERT_FALSE(bytes.empty());
        TRSBitmap b;
        TIOParams p;
        const bool ok = OurDecode(bytes, b, p);
        if (r.Expect == "invalid") {
            EXPECT_FALSE(ok);
            continue;
        }
        if (r.Expect == "questionable" || r.Sha256.empty()) {
            continue; // read or refused, never a crash
        }
        const auto diff =
            std::find_if(listed.begin(), listed.end(), [&](const Difference& d) { return r.Path == d.Path; });
        if (diff != listed.end()) {
            EXPECT_EQ(ok, !diff->Refused) << diff->Why;
            continue;
        }
        EXPECT_TRUE(ok);
        if (!ok)
            continue;
        EXPECT_EQ(b.Width(), r.Width);
        EXPECT_EQ(b.Height(), r.Height);
        EXPECT_EQ(RgbaSha256(b), r.Sha256) << r.RefTool;
    }
}

} // namespace jpeg2000_test
} // namespace rs

namespace rs {
namespace jpeg2000_test {

// --- Writing -----------------------------------------------------------------------------

void FillPattern(TRSBitmap& B, int W, int H, TRSPixelFormat F) {
    ASSERT_TRUE(B.Allocate(W, H, F));
    for (int y = 0; y < H; ++y) {
        auto* row = static_cast<uint8_t*>(B.GetScanLine(y));
        for (int x = 0; x < W; ++x) {
            const uint32_t v = static_cast<uint32_t>(x * 2654435761u ^ y * 40503u) >> 7;
            switch (F) {
            case TRSPixelFormat::rs1g:
                if (((x / 3 + y / 2) & 1) != 0)
                    row[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
                else
                    row[x >> 3] &= static_cast<uint8_t>(~(0x80u >> (x & 7)));
                break;
            case TRSPixelFormat::rs8g:
                row[x] = static_cast<uint8_t>(x * 4 + y + (v & 15));
                break;
            case TRSPixelFormat::rs16g:
                reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>(x * 1000 + y * 37 + (v & 255));
                break;
            case TRSPixelFormat::rs48RGB:
                for (int c = 0; c < 3; ++c)
                    reinterpret_cast<uint16_t*>(row)[3 * x + c] =
                        static_cast<uint16_t>(x * 900 + y * 300 * c + v);
                break;
            default:
                row[3 * x] = static_cast<uint8_t>(x * 3 + (v & 7));
                row[3 * x + 1] = static_cast<uint8_t>(y * 5 + x);
                row[3 * x + 2] = static_cast<uint8_t>((x ^ y) * 4);
            }
        }
    }
}

std::vector<uint8_t> OurEncode(TRSBitmap& B, TIOParams& P, int Format, bool* Aborted = nullptr) {
    TMemoryStream s;
    bool aborting = false;
    TProgressRec prog;
    prog.Aborting = &aborting;
    WriteJ2000Stream(s, B, P, Format, prog);
    if (Aborted)
        *Aborted = aborting;
    const auto* p = static_cast<const uint8_t*>(s.Memory());
    return std::vector<uint8_t>(p, p + s.Size());
}

// Our bitmap's samples of channel C (0 red or grey, 1 green, 2 blue) at (x, y).
uint32_t OurSample(TRSBitmap& B, int C, int x, int y) {
    const auto* row = static_cast<const uint8_t*>(B.GetScanLine(y));
    switch (B.PixelFormat()) {
    case TRSPixelFormat::rs1g:
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case TRSPixelFormat::rs8g:
        return row[x];
    case TRSPixelFormat::rs16g:
        return reinterpret_cast<const uint16_t*>(row)[x];
    case TRSPixelFormat::rs48RGB:
        return reinterpret_cast<const uint16_t*>(row)[3 * x + 2 - C];
    default:
        return row[3 * x + 2 - C];
    }
}

// Every pixel format the writer takes, coded losslessly, decodes in the tool to exactly our
// samples, as JP2 and as a code stream.
TEST_F(JPEG2000, LosslessWritingDecodesExactlyInTheTool) {
    RS_REQUIRE_TOOLS("opj_decompress");
    using enum TRSPixelFormat;
    for (const TRSPixelFormat f : {rs1g, rs8g, rs16g, rs24RGB, rs48RGB}) {
        for (const int format : {0, 1}) {
            SCOPED_TRACE(std::to_string(int(f)) + (format ? " j2k" : " jp2"));
            TRSBitmap b;
            FillPattern(b, 45, 37, f);
            TIOParams p;
            p.SetJ2000_Rate(1.0);
            p.SetBitsPerSample(f == rs48RGB ? 16 : 8);
            TempDir d;
            const std::string name = d.File(format ? "o.j2k" : "o.jp2");
            WriteAll(name, OurEncode(b, p, format));
            const std::vector<Plane> planes = ToolDecode(d, name);
            const size_t comps = f == rs24RGB || f == rs48RGB ? 3 : 1;
            ASSERT_EQ(planes.size(), comps);
            EXPECT_EQ(planes[0].Precision, f == rs1g ? 1 : f == rs16g || f == rs48RGB ? 16 : 8);
            int bad = 0;
            for (int y = 0; y < 37; ++y)
                for (int x = 0; x < 45; ++x)
                    for (size_t c = 0; c < comps; ++c)
                        bad += planes[c].V[static_cast<size_t>(y) * 45 + x] != OurSample(b, int(c), x, y);
            EXPECT_EQ(bad, 0);
        }
    }
}

// The writer's bands and OpenJPEG's threads follow the processing-thread setting: the file is
// byte for byte the same at any thread count (colour with a soft alpha, 16-bit colour kept at
// 12 bits, grey, each large enough to be split), and 8-bit samples scale to 12 bits exactly:
// v x 4095 / 255 truncated, 255 to 4095.
TEST_F(JPEG2000, ThreadCountsCodeTheSameFileAndSamplesScaleExactly) {
    RS_REQUIRE_TOOLS("opj_decompress");
    using enum TRSPixelFormat;
    auto* settings = GetGlobalSettings();
    struct TRestore {
        TRSRastrumGlobalSettings* S;
        int32_t Threads;
        ~TRestore() { S->SetImageProcMaxThreads(Threads); }
    } restore{settings, settings->ImageProcMaxThreads()};
    struct TCase {
        TRSPixelFormat Format;
        int Bits;
        bool Alpha;
    };
    for (const TCase& c : {TCase{rs24RGB, 8, true}, TCase{rs48RGB, 12, false}, TCase{rs8g, 8, false}}) {
        SCOPED_TRACE(static_cast<int>(c.Format));
        TRSBitmap b;
        FillPattern(b, 420, 330, c.Format);
        if (c.Alpha) {
            TRSBitmap* a = b.AlphaChannel();
            for (int y = 0; y < 330; ++y)
                for (int x = 0; x < 420; ++x)
                    static_cast<uint8_t*>(a->GetScanLine(y))[x] = static_cast<uint8_t>(x + 3 * y);
            a->SyncFull();
        }
        TIOParams p;
        p.SetJ2000_Rate(1.0);
        p.SetBitsPerSample(c.Bits);
        std::vector<uint8_t> first;
        for (const int threads : {1, 3, 8}) {
            settings->SetImageProcMaxThreads(threads);
            const std::vector<uint8_t> coded = OurEncode(b, p, 1);
            ASSERT_FALSE(coded.empty());
            if (first.empty())
                first = coded;
            else
                EXPECT_TRUE(coded == first) << threads << " threads";
        }
    }

    TRSBitmap b;
    ASSERT_TRUE(b.Allocate(256, 1, rs24RGB));
    auto* row = static_cast<uint8_t*>(b.GetScanLine(0));
    for (int x = 0; x < 256; ++x) {
        row[3 * x + 2] = static_cast<uint8_t>(x);       // red
        row[3 * x + 1] = static_cast<uint8_t>(255 - x); // green
        row[3 * x] = 255;                               // blue
    }
    TIOParams p;
    p.SetJ2000_Rate(1.0);
    p.SetBitsPerSample(12);
    TempDir d;
    WriteAll(d.File("s.j2k"), OurEncode(b, p, 1));
    const std::vector<Plane> planes = ToolDecode(d, d.File("s.j2k"));
    ASSERT_EQ(planes.size(), 3u);
    EXPECT_EQ(planes[0].Precision, 12);
    int bad = 0;
    for (int x = 0; x < 256; ++x)
        bad += planes[0].V[x] != x * 4095 / 255 || planes[1].V[x] != (255 - x) * 4095 / 255 ||
               planes[2].V[x] != 4095;
    EXPECT_EQ(bad, 0);
}

// An alpha channel that is not entirely opaque is the fourth component, marked as opacity.
// Colour and grey with transparency are written with one more component, the opacity, in a
// JP2 file and in a bare code stream alike; both read back with their alpha (a code stream
// says nothing of its components' meaning), and grey with alpha is handed on as two samples a
// pixel, so that saving it again (as PNG, say) keeps the alpha levels.
TEST_F(JPEG2000, AlphaIsWrittenAsOpacity) {
    RS_REQUIRE_TOOLS("opj_decompress");
    using enum TRSPixelFormat;
    for (const TRSPixelFormat f : {rs24RGB, rs8g, rs16g}) {
        for (const int format : {0, 1}) {
            SCOPED_TRACE(std::to_string(int(f)) + (format ? " j2k" : " jp2"));
            const size_t colours = f == rs24RGB ? 3 : 1;
            TRSBitmap b;
            FillPattern(b, 40, 30, f);
            TRSBitmap* a = b.AlphaChannel();
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x)
                    static_cast<uint8_t*>(a->GetScanLine(y))[x] = static_cast<uint8_t>(x * 6 + y);
            a->SyncFull();
            TIOParams p;
            p.SetJ2000_Rate(1.0);
            p.SetBitsPerSample(8);
            TempDir d;
            const std::string name = d.File(format ? "a.j2k" : "a.jp2");
            WriteAll(name, OurEncode(b, p, format));
            const std::vector<Plane> planes = ToolDecode(d, name);
            ASSERT_EQ(planes.size(), colours + 1);
            TRSBitmap back;
            TIOParams bp;
            ASSERT_TRUE(OurDecode(ReadBytes(name), back, bp));
            EXPECT_EQ(CompareWithTool(back, planes, false, false, true), "");
            EXPECT_EQ(Top(planes.back(), planes.back().V[5 * 40 + 7], 8), 7u * 6 + 5);
            EXPECT_EQ(bp.SamplesPerPixel(), int32_t(colours + 1));
            if (f == rs8g && format == 0) {
                // Through the component into PNG and back: every alpha level stays.
                TRastrumIO io;
                ASSERT_TRUE(io.LoadFromFile(name, false));
                io.SaveToFile(d.File("a.png"), 8);
                ASSERT_FALSE(io.Aborting());
                TRastrumIO png;
                ASSERT_TRUE(png.LoadFromFile(d.File("a.png"), false));
                EXPECT_EQ(png.RSBitmap()->AlphaChannel()->GetPixels_rs8(7, 5), 7 * 6 + 5);
                EXPECT_EQ(png.RSBitmap()->AlphaChannel()->GetPixels_rs8(39, 29),
                          static_cast<uint8_t>(39 * 6 + 29));
            }

            // Entirely opaque: the colour components alone.
            for (int y = 0; y < 30; ++y)
                std::memset(a->GetScanLine(y), 255, 40);
            a->SyncFull();
            WriteAll(d.File("o.jp2"), OurEncode(b, p, 0));
            EXPECT_EQ(ToolDecode(d, d.File("o.jp2")).size(), colours);
        }
    }
}

// Pillow and ImageMagick read our lossless files exactly.
TEST_F(JPEG2000, OtherDecodersReadOurFiles) {
    RS_REQUIRE_TOOLS("convert");
    std::string py;
    ASSERT_TRUE(FoundPython("PIL.Image", py));
    TRSBitmap b;
    FillPattern(b, 50, 34, TRSPixelFormat::rs24RGB);
    TIOParams p;
    p.SetJ2000_Rate(1.0);
    p.SetBitsPerSample(8);
    TempDir d;
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 34; ++y)
        for (int x = 0; x < 50; ++x)
            for (int c = 0; c < 3; ++c)
                rgb.push_back(static_cast<uint8_t>(OurSample(b, c, x, y)));
    for (const int format : {0, 1}) {
        const std::string name = d.File(format ? "o.j2k" : "o.jp2");
        WriteAll(name, OurEncode(b, p, format));
        ASSERT_EQ(RunTool({"convert", name, "-depth", "8", "rgb:" + d.File("im.rgb")}), 0);
        EXPECT_TRUE(ReadBytes(d.File("im.rgb")) == rgb) << "ImageMagick " << name;
        ASSERT_EQ(RunTool({py, "-c",
                           "import sys; from PIL import Image; "
                           "open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).convert('RGB').tobytes())",
                           name, d.File("pil.rgb")}),
                  0);
        EXPECT_TRUE(ReadBytes(d.File("pil.rgb")) == rgb) << "Pillow " << name;
    }
}

double Psnr(const std::vector<Plane>& Planes, TRSBitmap& B) {
    double se = 0;
    size_t n = 0;
    for (size_t c = 0; c < Planes.size(); ++c)
        for (int y = 0; y < B.Height(); ++y)
            for (int x = 0; x < B.Width(); ++x) {
                const double e = double(Planes[c].V[static_cast<size_t>(y) * B.Width() + x]) -
                                 double(OurSample(B, int(c), x, y));
                se += e * e;
                ++n;
            }
    return se == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / (se / double(n)));
}

// A rate below 1 is the share of the raw size the file may take: the file is about that
// size and loses quality as the rate falls.
TEST_F(JPEG2000, RateGivesSizeAndQuality) {
    RS_REQUIRE_TOOLS("opj_decompress");
    TRSBitmap b;
    ASSERT_TRUE(b.Allocate(128, 96, TRSPixelFormat::rs24RGB));
    for (int y = 0; y < 96; ++y) {
        auto* row = static_cast<uint8_t*>(b.GetScanLine(y));
        for (int x = 0; x < 128; ++x) {
            row[3 * x] = static_cast<uint8_t>(128 + 100 * std::sin(x / 7.0) * std::cos(y / 9.0));
            row[3 * x + 1] = static_cast<uint8_t>(x + y);
            row[3 * x + 2] = static_cast<uint8_t>(((x / 16 + y / 16) & 1) ? 200 : 40);
        }
    }
    const int64_t rawBytes = 128 * 96 * 3;
    double lastPsnr = 100;
    for (const double rate : {0.5, 0.1, 0.02}) {
        SCOPED_TRACE(rate);
        TIOParams p;
        p.SetJ2000_Rate(rate);
        p.SetBitsPerSample(8);
        const std::vector<uint8_t> coded = OurEncode(b, p, 1);
        EXPECT_LE(double(coded.size()), rawBytes * rate * 1.1);
        TempDir d;
        WriteAll(d.File("r.j2k"), coded);
        const double psnr = Psnr(ToolDecode(d, d.File("r.j2k")), b);
        std::printf("rate %.2f: %zu bytes, PSNR %.1f dB\n", rate, coded.size(), psnr);
        EXPECT_LT(psnr, lastPsnr);
        EXPECT_GT(psnr, rate >= 0.1 ? 30.0 : 20.0);
        lastPsnr = psnr;
    }
}

// Grey from colour, the YCbCr tables, the resolution order.
TEST_F(JPEG2000, GreyFromColourAndTables) {
    InitJ2000Library();
    EXPECT_EQ(J2000YCbCrTable(0)[0], -179);
    EXPECT_EQ(J2000YCbCrTable(0)[255], 178);
    EXPECT_EQ(J2000YCbCrTable(1)[0], -227);
    EXPECT_EQ(J2000YCbCrTable(2)[0], 91);
    EXPECT_EQ(J2000YCbCrTable(3)[0], 44);

    TRSBitmap b;
    ASSERT_TRUE(b.Allocate(16, 16, TRSPixelFormat::rs24RGB));
    for (int y = 0; y < 16; ++y) {
        auto* row = static_cast<uint8_t*>(b.GetScanLine(y));
        for (int x = 0; x < 16; ++x) {
            row[3 * x] = 10, row[3 * x + 1] = 200, row[3 * x + 2] = 100; // blue, green, red
        }
    }
    TIOParams p;
    p.SetJ2000_Rate(1.0);
    p.SetBitsPerSample(8);
    p.SetJ2000_ColorSpace(TIOJ2000ColorSpace::ioJ2000_GRAYLEV);
    TRSBitmap back;
    TIOParams bp;
    ASSERT_TRUE(OurDecode(OurEncode(b, p, 1), back, bp));
    ASSERT_EQ(back.PixelFormat(), TRSPixelFormat::rs8g);
    // (100 x 21 + 200 x 71 + 10 x 8) / 100 = 163.8, truncated.
    EXPECT_EQ(static_cast<uint8_t*>(back.GetScanLine(3))[4], 163);
}

// An abort during the write leaves the stream untouched; the external library's engine,
// which this build does not have, raises its error.
TEST_F(JPEG2000, AbortWritesNothingAndMissingEngineRaises) {
    TRSBitmap b;
    FillPattern(b, 30, 30, TRSPixelFormat::rs24RGB);
    TIOParams p;
    p.SetJ2000_Rate(1.0);
    p.SetBitsPerSample(8);
    TMemoryStream s;
    bool aborting = false;
    TProgressRec prog;
    prog.Aborting = &aborting;
    prog.OnProgress = [&](TObject*, int32_t per) {
        if (per >= 50)
            aborting = true;
    };
    WriteJ2000Stream(s, b, p, 0, prog);
    EXPECT_TRUE(aborting);
    EXPECT_EQ(s.Size(), 0);

    // A bad rate is refused, not coded.
    p.SetJ2000_Rate(0.0);
    bool failed = false;
    EXPECT_TRUE(OurEncode(b, p, 0, &failed).empty());
    EXPECT_TRUE(failed);

    auto* settings = GetGlobalSettings();
    const TRSImagingEngine was = settings->ResolvedJPEG2000Engine();
    settings->SetResolvedJPEG2000Engine(TRSImagingEngine::rsenDLL);
    TRSBitmap target;
    TIOParams tp;
    EXPECT_THROW(OurDecode({0, 0, 0, 12}, target, tp), ERSJPEG2000Exception);
    EXPECT_THROW(OurEncode(b, p, 0), ERSJPEG2000Exception);
    settings->SetResolvedJPEG2000Engine(was);
}

// The I/O component's JP2 and J2K members run our codec: a save and a load give the image
// back, with the file type of the member.
TEST_F(JPEG2000, ComponentMembersUseTheCodec) {
    TRSBitmap b;
    FillPattern(b, 33, 21, TRSPixelFormat::rs24RGB);
    TRastrumIO io;
    io.SetAttachedRSBitmap(&b);
    io.Params().SetJ2000_Rate(1.0);
    TMemoryStream s;
    io.SaveToStreamJ2K(s);
    ASSERT_FALSE(io.Aborting());
    ASSERT_GT(s.Size(), 0);
    s.SetPosition(0);
    TRSBitmap back;
    TRastrumIO in;
    in.SetAttachedRSBitmap(&back);
    ASSERT_TRUE(in.LoadFromStreamJ2K(s));
    ASSERT_EQ(back.Width(), 33);
    for (int y = 0; y < 21; ++y)
        EXPECT_EQ(std::memcmp(back.GetScanLine(y), b.GetScanLine(y), 33 * 3), 0);
    EXPECT_EQ(in.Params().FileType(), 14);
}

} // namespace jpeg2000_test
} // namespace rs

namespace rs {
namespace jpeg2000_test {

// A code stream of one 8-bit grey component of W x H in one tile, with its markers and an
// empty tile: what a hostile file declares in a hundred bytes.
std::vector<uint8_t> BareCodeStream(uint32_t W, uint32_t H) {
    std::vector<uint8_t> b;
    auto u16 = [&](uint32_t v) {
        b.push_back(static_cast<uint8_t>(v >> 8));
        b.push_back(static_cast<uint8_t>(v));
    };
    auto u32 = [&](uint32_t v) {
        u16(v >> 16);
        u16(v & 0xFFFF);
    };
    u16(0xFF4F);                    // start of code stream
    u16(0xFF51), u16(41), u16(0);   // image and tile size
    u32(W), u32(H), u32(0), u32(0); // image
    u32(W), u32(H), u32(0), u32(0); // one tile
    u16(1), b.push_back(7), b.push_back(1), b.push_back(1);
    u16(0xFF52), u16(12), b.push_back(0); // coding style: LRCP, one layer, 5 levels, 5/3
    b.push_back(0), u16(1), b.push_back(0), b.push_back(5), b.push_back(4), b.push_back(4), b.push_back(0),
        b.push_back(1);
    u16(0xFF5C), u16(19), b.push_back(0x40); // no quantisation
    for (int i = 0; i < 16; ++i)
        b.push_back(0x40);
    u16(0xFF90), u16(10), u16(0), u32(0), b.push_back(0), b.push_back(1); // tile part
    u16(0xFF93);
    u16(0xFFD9);
    return b;
}

// Sides beyond the budget, and pictures far larger than their data could make, are refused
// from the header, before any sample is allocated; the header alone still gives the size.
// A tiled code stream cut short (tile-parts that reach past the end) is refused before the
// library commits its tiles; the whole file decodes.
TEST_F(JPEG2000, TilePartsBeyondTheDataAreRefused) {
    RS_REQUIRE_TOOLS("convert", "opj_compress");
    TempDir d;
    ASSERT_EQ(RunTool({"convert", "-size", "512x512", "-seed", "1", "plasma:fractal", "-colorspace", "gray",
                       "-depth", "8", d.File("src.pgm")}),
              0);
    ASSERT_EQ(RunTool({"opj_compress", "-i", d.File("src.pgm"), "-o", d.File("t.j2k"), "-t", "64,64"}), 0);
    const std::vector<uint8_t> whole = ReadBytes(d.File("t.j2k"));
    ASSERT_GT(whole.size(), 1000u);
    TRSBitmap b;
    TIOParams p;
    ASSERT_TRUE(OurDecode(whole, b, p));
    EXPECT_EQ(b.Width(), 512);
    for (const int percent : {40, 70, 99}) {
        SCOPED_TRACE(percent);
        const std::vector<uint8_t> cut(whole.begin(),
                                       whole.begin() + static_cast<long>(whole.size() * percent / 100));
        TRSBitmap c;
        TIOParams q;
        EXPECT_FALSE(OurDecode(cut, c, q));
        EXPECT_TRUE(c.IsEmpty());
    }
}

TEST_F(JPEG2000, HostileHeadersAreRefusedBeforeDecoding) {
    for (const auto& [w, h] :
         {std::pair<uint32_t, uint32_t>{40000, 40000}, {8000, 8000}, {0x7FFFFFFF, 1}, {1, 0x7FFFFFFF}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const std::vector<uint8_t> cs = BareCodeStream(w, h);
        TRSBitmap b;
        TIOParams p;
        EXPECT_FALSE(OurDecode(cs, b, p));
        EXPECT_TRUE(b.IsEmpty());
    }
    // The header of a plausible picture reads for the parameters.
    TMemoryStream s;
    const std::vector<uint8_t> cs = BareCodeStream(8000, 8000);
    s.WriteBuffer(cs.data(), static_cast<int64_t>(cs.size()));
    s.SetPosition(0);
    TRSBitmap b;
    TIOParams p;
    bool aborting = false;
    TProgressRec prog;
    prog.Aborting = &aborting;
    ReadJ2000Stream(s, b, p, true, prog);
    EXPECT_FALSE(aborting);
    EXPECT_EQ(p.Width(), 8000);
    EXPECT_EQ(p.BitsPerSample(), 8);
    EXPECT_TRUE(b.IsEmpty());
}

} // namespace jpeg2000_test
} // namespace rs
