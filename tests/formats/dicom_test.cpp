// DICOM reading: the dictionary's telling rows; files made at test time by the DCMTK and
// GDCM tools (dump2dcm from raw pixels, then converted to every transfer syntax) whose
// stored values must equal the pixels they were made from, or the tools' own decode; the
// mapped values against dcmj2pnm; the tag lists against dcmdump; the sample files against
// their references; and damaged files failing cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dicom_tool.h"
#include "file_util.h"
#include "fuzz_seeds.h"
#include "hash.h"
#include "input_memory_bound.h"
#include "manifest_tsv.h"
#include "required_tool.h"
#include "rscodecs_register.h"
#include "rsdicom.h"
#include "rsdicomtags.h"
#include "rsformats_register.h"
#include "rsioparams.h"
#include "rssettings.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace dicom_test {

using namespace rs::test;
using enum TRSDicomTagType;

class Dicom : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterCodecsUnits();
        RegisterFormatsUnits();
        fStarted = std::make_unique<TRSStaticUnitsScope>();
        GetGlobalSettings()->SetDICOMWindowingStrategy(
            TRSDICOMWindowingStrategy::rswsCalculateFromActualPixels);
    }
    void TearDown() override { fStarted.reset(); }

  private:
    std::unique_ptr<TRSStaticUnitsScope> fStarted;
};

// One read of a file: the bitmap, its parameters and whether it aborted.
struct Read {
    TRSBitmap B;
    TIOParams P;
    bool Aborted = false;
};

void ReadFile(const std::string& Name, Read& R, int32_t Index = 0,
              TRSDicomRange Range = TRSDicomRange::rsdrSetBlackWhite) {
    const std::vector<uint8_t> bytes = ReadBytes(Name);
    TMemoryStream m;
    if (!bytes.empty())
        m.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    m.SetPosition(0);
    R.P.SetImageIndex(Index);
    R.P.SetDICOM_Range(Range);
    bool aborting = false;
    TProgressRec prog;
    prog.Aborting = &aborting;
    ReadDICOMStream(m, R.P, R.B, false, prog);
    R.Aborted = aborting;
}

// The values of the bitmap as numbers, samples in red, green, blue order.
std::vector<int64_t> Values(TRSBitmap& B) {
    using enum TRSPixelFormat;
    std::vector<int64_t> v;
    for (int32_t y = 0; y < B.Height(); ++y) {
        const auto* r = static_cast<const uint8_t*>(B.GetScanLine(y));
        for (int32_t x = 0; x < B.Width(); ++x) {
            switch (B.PixelFormat()) {
            case rs1g:
                v.push_back((r[x >> 3] >> (7 - (x & 7))) & 1);
                break;
            case rs8g:
                v.push_back(r[x]);
                break;
            case rs16g:
                v.push_back(reinterpret_cast<const uint16_t*>(r)[x]);
                break;
            case rs48RGB:
                for (int c = 0; c < 3; ++c)
                    v.push_back(reinterpret_cast<const uint16_t*>(r)[3 * x + c]);
                break;
            case rs32f:
                v.push_back(static_cast<int64_t>(reinterpret_cast<const float*>(r)[x]));
                break;
            default:
                v.insert(v.end(), {r[3 * x + 2], r[3 * x + 1], r[3 * x]});
            }
        }
    }
    return v;
}

// --- The dictionary -----------------------------------------------------------------------

TEST(DicomDictionary, TellingRows) {
    struct Row {
        uint16_t G, E;
        TRSDicomTagType VR;
    };
    const Row rows[] = {
        {0x0000, 0x0000, dvUL},      {0x0002, 0x0000, dvUL},     {0x0002, 0x0001, dvOB},
        {0x0002, 0x0010, dvUI},      {0x0008, 0x0016, dvUI},     {0x0028, 0x0010, dvUS},
        {0x0028, 0x0106, dvUSorSS},  {0x0028, 0x1050, dvDS},     {0x0028, 0x1101, dvUSorSS},
        {0x0028, 0x1201, dvOW},      {0x0028, 0x3110, dvSQ},     {0x0040, 0xA730, dvSQ},
        {0x5200, 0x9229, dvSQ},      {0x6000, 0x3000, dvOW},     {0x7FE0, 0x0010, dvOW},
        {0xFFFA, 0xFFFA, dvSQ},      {0xFFFC, 0xFFFC, dvOB},     {0xFFFE, 0xE000, dvUnknown},
        {0x0009, 0x0010, dvUSorSS},  {0xFFFF, 0xFFFF, dvUSorSS}, {0x0028, 0x0000, dvUL},
        {0x0018, 0x9445, dvUnknown}, {0x0008, 0x0120, dvUR},     {0x0040, 0xA160, dvUT},
    };
    for (const Row& r : rows) {
        const TRSDicomDictEntry* e = LookupDicomTag(r.G, r.E);
        ASSERT_NE(e, nullptr) << std::hex << r.G << "," << r.E;
        EXPECT_EQ(e->VR, r.VR) << std::hex << r.G << "," << r.E;
        EXPECT_EQ(e->Group, r.G);
        EXPECT_EQ(e->Element, r.E);
    }
    // Repeating groups only under their first number; private elements not listed.
    EXPECT_EQ(LookupDicomTag(0x6002, 0x3000), nullptr);
    EXPECT_EQ(LookupDicomTag(0x0019, 0x1010), nullptr);
    EXPECT_EQ(&DicomDictionary[0], LookupDicomTag(0x0000, 0x0000));
    EXPECT_EQ(&DicomDictionary[DicomDictionaryCount - 1], LookupDicomTag(0xFFFF, 0xFFFF));
    // Every row is found where it stands.
    for (int32_t i = 0; i < DicomDictionaryCount; ++i)
        ASSERT_EQ(LookupDicomTag(DicomDictionary[i].Group, DicomDictionary[i].Element), &DicomDictionary[i]);
}

// --- Files made by the tools --------------------------------------------------------------

// A description of an image for dump2dcm: its elements and its pixel bytes.
struct Made {
    const char* Name;
    int W, H, Frames, Spp, BA, BS, Signed;
    const char* Photometric;
    int Planar;
    // Extra dump lines (rescale, window, palette ...).
    std::string Extra;
};

// The stored values of pixel i (sample s) that the maker writes.
int64_t MadeValue(const Made& M, int64_t i, int s) {
    const int64_t range = int64_t{1} << M.BS;
    int64_t v = (i * 37 + s * 101 + (i / M.W) * 11) % range;
    if (M.Signed)
        v -= range / 2;
    return v;
}

// The pixel data bytes of all frames as the native little-endian layout stores them.
std::vector<uint8_t> MadePixels(const Made& M) {
    const int64_t n = int64_t{M.W} * M.H * M.Frames;
    std::vector<uint8_t> d;
    if (M.BA % 8 != 0) {
        // Packed cells (1 or 12 bits): one after the other, least significant bit first, rows
        // and frames running on without padding.
        d.assign(static_cast<size_t>((n * M.BA + 7) / 8), 0);
        for (int64_t i = 0; i < n; ++i) {
            const auto v = static_cast<uint64_t>(MadeValue(M, i, 0)) & ((uint64_t{1} << M.BS) - 1);
            for (int b = 0; b < M.BA; ++b)
                if ((v >> b) & 1)
                    d[static_cast<size_t>((i * M.BA + b) / 8)] |=
                        static_cast<uint8_t>(1u << ((i * M.BA + b) % 8));
        }
        return d;
    }
    const int64_t perFrame = int64_t{M.W} * M.H;
    for (int64_t f = 0; f < M.Frames; ++f)
        for (int s0 = 0; s0 < (M.Planar ? M.Spp : 1); ++s0)
            for (int64_t p = 0; p < perFrame; ++p)
                for (int s1 = 0; s1 < (M.Planar ? 1 : M.Spp); ++s1) {
                    const int s = M.Planar ? s0 : s1;
                    const auto v = static_cast<uint64_t>(MadeValue(M, f * perFrame + p, s)) &
                                   ((uint64_t{1} << M.BS) - 1);
                    for (int b = 0; b < M.BA / 8; ++b)
                        d.push_back(static_cast<uint8_t>(v >> (8 * b)));
                }
    return d;
}

// Writes the file with dump2dcm (explicit VR little endian), with Raw as the pixel data when
// given (subsampled colour); false when the tool fails.
bool MakeFile(const TempDir& D, const Made& M, const std::string& Out,
              const std::vector<uint8_t>* Raw = nullptr) {
    const std::string raw = D.File(std::string(M.Name) + ".raw");
    WriteAll(raw, Raw ? *Raw : MadePixels(M));
    std::ostringstream s;
    s << "(0008,0016) UI =SecondaryCaptureImageStorage\n(0008,0018) UI [1.2.826.0.1.3680043.2.1143.9." << M.W
      << "]\n(0010,0010) PN [Doe^John]\n(0028,0002) US " << M.Spp << "\n(0028,0004) CS [" << M.Photometric
      << "]\n";
    if (M.Spp > 1)
        s << "(0028,0006) US " << M.Planar << "\n";
    s << "(0028,0008) IS [" << M.Frames << "]\n(0028,0010) US " << M.H << "\n(0028,0011) US " << M.W
      << "\n(0028,0100) US " << M.BA << "\n(0028,0101) US " << M.BS << "\n(0028,0102) US " << M.BS - 1
      << "\n(0028,0103) US " << M.Signed << "\n"
      << M.Extra << "(7fe0,0010) " << (M.BA % 8 == 0 && M.BA > 8 ? "OW" : "OB") << " =" << raw << "\n";
    WriteAll(D.File(std::string(M.Name) + ".dump"), s.str());
    return RunTool({"dump2dcm", "-q", "+te", D.File(std::string(M.Name) + ".dump"), Out}) == 0;
}

// Expected stored values (as our range-keeping mode gives them) of frame F.
std::vector<int64_t> Expected(const Made& M, int F) {
    std::vector<int64_t> v;
    const int64_t perFrame = int64_t{M.W} * M.H;
    const int64_t half = int64_t{1} << (M.BS - 1);
    for (int64_t p = 0; p < perFrame; ++p)
        for (int s = 0; s < M.Spp; ++s) {
            int64_t x = MadeValue(M, F * perFrame + p, s);
            if (M.BA == 1)
                x &= 1;
            else if (M.Signed)
                x = x >= half ? x - half : x + half; // re-based to 0 .. 2^BS - 1
            v.push_back(x);
        }
    return v;
}

// (gdcmconv's JPEG 2000 coder crashes on small images, 99 pixels of three frames among them:
// it takes those of more than 100 pixels.)
const Made kMade[] = {
    {"gray8", 15, 9, 1, 1, 8, 8, 0, "MONOCHROME2", 0, ""},
    {"gray6", 9, 4, 1, 1, 8, 6, 0, "MONOCHROME2", 0, ""},
    {"gray12", 13, 6, 1, 1, 16, 12, 0, "MONOCHROME2", 0, ""},
    {"gray16", 12, 10, 1, 1, 16, 16, 0, "MONOCHROME2", 0, ""},
    {"signed12", 11, 7, 1, 1, 16, 12, 1, "MONOCHROME2", 0, ""},
    {"signed16", 12, 9, 1, 1, 16, 16, 1, "MONOCHROME2", 0, ""},
    {"rgb", 10, 6, 1, 3, 8, 8, 0, "RGB", 0, ""},
    {"rgbplanar", 10, 6, 1, 3, 8, 8, 0, "RGB", 1, ""},
    {"bits1", 13, 5, 1, 1, 1, 1, 0, "MONOCHROME2", 0, ""},
    {"frames", 12, 8, 3, 1, 16, 16, 0, "MONOCHROME2", 0, ""},
    {"frames8", 16, 10, 3, 1, 8, 8, 0, "MONOCHROME2", 0, ""},
};

// Transfer syntaxes a made file is converted to, by the tools, with what they keep.
struct Conversion {
    std::string Name;
    std::function<std::vector<std::string>(const std::string& In, const std::string& Out)> Args;
    bool Lossless;
    // Which made files the tool takes.
    std::function<bool(const Made&)> Takes;
};

bool Any(const Made&) {
    return true;
}

const std::vector<Conversion>& Conversions() {
    static const std::vector<Conversion> c = {
        {"explicit",
         [](auto& I, auto& O) {
             return std::vector<std::string>{"dcmconv", "-q", "+te", I, O};
         },
         true, Any},
        {"implicit",
         [](auto& I, auto& O) {
             return std::vector<std::string>{"dcmconv", "-q", "+ti", I, O};
         },
         true, Any},
        {"bigendian",
         [](auto& I, auto& O) {
             return std::vector<std::string>{"dcmconv", "-q", "+tb", I, O};
         },
         true, [](const Made& M) { return M.BA != 1; }},
        {"rle",
         [](auto& I, auto& O) {
             return std::vector<std::string>{"dcmcrle", "-q", I, O};
         },
         true, [](const Made& M) { return M.BA == 8 || M.BA == 16; }},
        {"j2k",
         [](auto& I, auto& O) {
             return std::vector<std::string>{"gdcmconv", "--j2k", I, O};
         },
         true, [](const Made& M) { return M.BA >= 8 && M.Spp == 1 && M.BS == M.BA && M.W * M.H > 100; }},
    };
    static const std::vector<Conversion> all = [] {
        std::vector<Conversion> v = c;
        // Lossless JPEG (process 14) with each of the seven predictors, and the first-order
        // syntax of predictor 1.
        for (int sv = 1; sv <= 7; ++sv) {
            v.push_back({"lossless-sv" + std::to_string(sv),
                         [sv](auto& I, auto& O) {
                             return std::vector<std::string>{"dcmcjpeg",         "-q", "+el", "+sv",
                                                             std::to_string(sv), I,    O};
                         },
                         true, [](const Made& M) { return M.BA >= 8; }});
        }
        v.push_back({"lossless-sv1-first-order",
                     [](auto& I, auto& O) {
                         return std::vector<std::string>{"dcmcjpeg", "-q", "+e1", I, O};
                     },
                     true, [](const Made& M) { return M.BA >= 8; }});
        return v;
    }();
    return all;
}

TEST_F(Dicom, StoredValuesOfEveryLayoutAndSyntaxEqualTheSource) {
    RS_REQUIRE_TOOLS("dump2dcm", "dcmconv", "dcmcrle", "gdcmconv", "dcmcjpeg");
    TempDir d;
    for (const Made& m : kMade) {
        const std::string src = d.File(std::string(m.Name) + ".dcm");
        ASSERT_TRUE(MakeFile(d, m, src)) << m.Name;
        for (const Conversion& c : Conversions()) {
            if (!c.Takes(m))
                continue;
            const std::string out = d.File(std::string(m.Name) + "." + c.Name + ".dcm");
            ASSERT_EQ(RunTool(c.Args(src, out)), 0) << m.Name << " " << c.Name;
            for (int f = 0; f < m.Frames; ++f) {
                SCOPED_TRACE(std::string(m.Name) + " " + c.Name + " frame " + std::to_string(f));
                Read r;
                ReadFile(out, r, f);
                ASSERT_FALSE(r.Aborted);
                ASSERT_EQ(r.B.Width(), m.W);
                ASSERT_EQ(r.B.Height(), m.H);
                EXPECT_EQ(r.P.ImageCount(), m.Frames);
                EXPECT_EQ(Values(r.B), Expected(m, f));
            }
        }
    }
}

// JPEG baseline colour frames, coded from RGB (an Adobe marker of transform 0) and from YCbCr,
// read as the toolkit decodes them (dcmdjpeg, then dcm2pnm): red stays red.
TEST_F(Dicom, ColourJPEGFramesEqualTheToolkitsDecoding) {
    RS_REQUIRE_TOOLS("convert", "img2dcm", "dcmcjpeg", "dcmdjpeg", "dcm2pnm");
    TempDir d;
    ASSERT_EQ(RunTool({"convert", "-size", "64x48", "gradient:red-blue", "-fill", "lime", "-draw",
                       "rectangle 0,0 20,15", "BMP3:" + d.File("src.bmp")}),
              0);
    ASSERT_EQ(RunTool({"img2dcm", "-i", "BMP", d.File("src.bmp"), d.File("raw.dcm")}), 0);
    for (const char* colour : {"+cr", "+cy"}) {
        SCOPED_TRACE(colour);
        const std::string jpeg = d.File(std::string("jpeg") + colour + ".dcm");
        ASSERT_EQ(RunTool({"dcmcjpeg", "+eb", colour, d.File("raw.dcm"), jpeg}), 0);
        ASSERT_EQ(RunTool({"dcmdjpeg", jpeg, d.File("plain.dcm")}), 0);
        ASSERT_EQ(RunTool({"dcm2pnm", d.File("plain.dcm"), d.File("ref.ppm")}), 0);
        const std::vector<uint8_t> ppm = ReadBytes(d.File("ref.ppm"));
        const std::string head = "P6\n64 48\n255\n";
        ASSERT_GT(ppm.size(), head.size());
        ASSERT_EQ(std::string(ppm.begin(), ppm.begin() + static_cast<long>(head.size())), head);
        Read r;
        ReadFile(jpeg, r);
        ASSERT_FALSE(r.Aborted);
        ASSERT_EQ(r.B.Width(), 64);
        ASSERT_EQ(r.B.Height(), 48);
        std::vector<int64_t> want(ppm.begin() + static_cast<long>(head.size()), ppm.end());
        EXPECT_EQ(Values(r.B), want);
    }
}

TEST_F(Dicom, LossyJPEGEqualsTheToolsDecode) {
    RS_REQUIRE_TOOLS("dump2dcm", "dcmcjpeg", "dcmdjpeg", "dcmdump");
    TempDir d;
    struct Case {
        Made M;
        const char* Option;
    };
    const Case cases[] = {
        {{"jgray8", 33, 17, 1, 1, 8, 8, 0, "MONOCHROME2", 0, ""}, "+eb"},
        {{"jrgb", 24, 16, 1, 3, 8, 8, 0, "RGB", 0, ""}, "+eb"},
        {{"jgray12", 31, 19, 1, 1, 16, 12, 0, "MONOCHROME2", 0, ""}, "+ee"},
    };
    int64_t largest = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.M.Name);
        const std::string src = d.File(std::string(c.M.Name) + ".dcm");
        const std::string jpg = d.File(std::string(c.M.Name) + ".jpg.dcm");
        const std::string back = d.File(std::string(c.M.Name) + ".back.dcm");
        ASSERT_TRUE(MakeFile(d, c.M, src));
        ASSERT_EQ(RunTool({"dcmcjpeg", "-q", c.Option, src, jpg}), 0);
        ASSERT_EQ(RunTool({"dcmdjpeg", "-q", jpg, back}), 0);
        const std::vector<uint8_t> ref = ToolPixelData(d, back);
        Read r;
        ReadFile(jpg, r);
        ASSERT_FALSE(r.Aborted);
        const std::vector<int64_t> ours = Values(r.B);
        const int bytes = c.M.BA / 8;
        ASSERT_GE(ref.size(), ours.size() * bytes);
        for (size_t i = 0; i < ours.size(); ++i) {
            const int64_t t = bytes == 2 ? ref[2 * i] | (ref[2 * i + 1] << 8) : ref[i];
            largest = std::max(largest, std::abs(t - ours[i]));
        }
    }
    // Both are the same integer inverse DCT up to rounding.
    EXPECT_LE(largest, 1);
    std::cout << "[ figure ] largest difference of lossy JPEG against dcmdjpeg: " << largest << "\n";
}

TEST_F(Dicom, SyntaxesWeDoNotDecodeFailCleanly) {
    RS_REQUIRE_TOOLS("dump2dcm", "dcmconv", "dcmcjpls");
    TempDir d;
    const Made m = {"refused", 16, 8, 1, 1, 8, 8, 0, "MONOCHROME2", 0, ""};
    const std::string src = d.File("refused.dcm");
    ASSERT_TRUE(MakeFile(d, m, src));
    const std::vector<std::vector<std::string>> tools = {
        {"dcmcjpls", "-q", src, d.File("jls.dcm")},
        {"dcmconv", "-q", "+td", src, d.File("deflated.dcm")},
    };
    for (const auto& t : tools) {
        ASSERT_EQ(RunTool(t), 0) << t[0];
        Read r;
        ReadFile(t.back(), r);
        EXPECT_TRUE(r.Aborted) << t.back();
        EXPECT_TRUE(r.B.IsEmpty()) << t.back();
    }
}

// Mapped values: a 12-bit image with rescale and window, and the min-max window, against
// dcmj2pnm's 16-bit output.
std::vector<int64_t> Pgm16(const std::string& Name) {
    std::ifstream f(Name);
    std::string magic;
    int w = 0, h = 0, max = 0;
    f >> magic >> w >> h >> max;
    std::vector<int64_t> v;
    int64_t x;
    while (f >> x)
        v.push_back(x);
    return v;
}

TEST_F(Dicom, MappedValuesFollowTheWindowAsDcmj2pnm) {
    RS_REQUIRE_TOOLS("dump2dcm", "dcmj2pnm");
    TempDir d;
    struct Case {
        Made M;
        std::vector<std::string> Window;
    };
    const Case cases[] = {
        {{"win12", 40, 30, 1, 1, 16, 12, 0, "MONOCHROME2", 0,
          "(0028,1050) DS [40\\100]\n(0028,1051) DS [400\\50]\n(0028,1052) DS [-1024]\n(0028,1053) DS [1]\n"},
         {"+Wi", "1"}},
        {{"winsigned", 40, 30, 1, 1, 16, 16, 1, "MONOCHROME2", 0,
          "(0028,1050) DS [100]\n(0028,1051) DS [30000]\n"},
         {"+Wi", "1"}},
        {{"minmax", 40, 30, 1, 1, 16, 12, 0, "MONOCHROME2", 0, "(0028,1052) DS [-100]\n(0028,1053) DS [2]\n"},
         {"+Wm"}},
    };
    int64_t largest = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.M.Name);
        const std::string src = d.File(std::string(c.M.Name) + ".dcm");
        ASSERT_TRUE(MakeFile(d, c.M, src));
        std::vector<std::string> args = {"dcmj2pnm", "-q", "+opw"};
        args.insert(args.end(), c.Window.begin(), c.Window.end());
        args.insert(args.end(), {src, d.File("out.pgm")});
        ASSERT_EQ(RunTool(args), 0);
        const std::vector<int64_t> ref = Pgm16(d.File("out.pgm"));
        Read r;
        ReadFile(src, r, 0, TRSDicomRange::rsdrAdjust);
        ASSERT_FALSE(r.Aborted);
        const std::vector<int64_t> ours = Values(r.B);
        ASSERT_EQ(ref.size(), ours.size());
        for (size_t i = 0; i < ours.size(); ++i)
            largest = std::max(largest, std::abs(ref[i] - ours[i]));
    }
    EXPECT_LE(largest, 1);
    std::cout << "[ figure ] largest mapped difference against dcmj2pnm (16-bit): " << largest << "\n";
}

// 32-bit grey (a dose grid: two frames of values up to about two million, with a window given
// and without) goes through the window as words do: 0 .. 1 of the window as the tool shows
// it, not the stored values (which are white from 1 up); kept values carry the window as black
// and white.
TEST_F(Dicom, ThirtyTwoBitSamplesFollowTheWindowAsDcmj2pnm) {
    RS_REQUIRE_TOOLS("dump2dcm", "dcmj2pnm");
    TempDir d;
    constexpr int kW = 32, kH = 24, kFrames = 2;
    std::vector<uint8_t> raw;
    for (int f = 0; f < kFrames; ++f)
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint32_t v = uint32_t(x * x + y * y) * uint32_t(1000 + 500 * f) + 7;
                for (int b = 0; b < 4; ++b)
                    raw.push_back(uint8_t(v >> (8 * b)));
            }
    const std::string dose = "(0008,0060) CS [RTDOSE]\n(3004,0002) CS [GY]\n(3004,000e) DS [1.5e-05]\n";
    struct TCase {
        Made M;
        std::vector<std::string> Window;
    };
    const TCase cases[] = {
        {{"dose_minmax", kW, kH, kFrames, 1, 32, 32, 0, "MONOCHROME2", 0, dose}, {"+Wm"}},
        {{"dose_window", kW, kH, kFrames, 1, 32, 32, 0, "MONOCHROME2", 0,
          dose + "(0028,1050) DS [600000]\n(0028,1051) DS [800000]\n"},
         {"+Wi", "1"}},
    };
    int64_t largest = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.M.Name);
        const std::string src = d.File(std::string(c.M.Name) + ".dcm");
        ASSERT_TRUE(MakeFile(d, c.M, src, &raw));
        for (int f = 0; f < kFrames; ++f) {
            SCOPED_TRACE(f);
            std::vector<std::string> args = {"dcmj2pnm", "-q", "+opw", "+F", std::to_string(f + 1)};
            args.insert(args.end(), c.Window.begin(), c.Window.end());
            args.insert(args.end(), {src, d.File("out.pgm")});
            ASSERT_EQ(RunTool(args), 0);
            const std::vector<int64_t> ref = Pgm16(d.File("out.pgm"));
            Read shown;
            ReadFile(src, shown, f, TRSDicomRange::rsdrAdjust);
            ASSERT_FALSE(shown.Aborted);
            ASSERT_EQ(shown.B.PixelFormat(), TRSPixelFormat::rs32f);
            ASSERT_EQ(ref.size(), size_t(kW * kH));
            for (int32_t y = 0; y < kH; ++y)
                for (int32_t x = 0; x < kW; ++x) {
                    const double v = shown.B.GetPixels_rs32f(x, y) * 65535.0;
                    largest = std::max(largest, std::abs(int64_t(std::lround(v)) - ref[size_t(y * kW + x)]));
                }
            // Kept: the stored values, black and white the window's ends.
            Read kept;
            ReadFile(src, kept, f);
            ASSERT_FALSE(kept.Aborted);
            EXPECT_EQ(kept.B.GetPixels_rs32f(5, 3), float((25 + 9) * (1000 + 500 * f) + 7));
            EXPECT_LT(kept.B.BlackValue(), kept.B.WhiteValue());
            EXPECT_GT(kept.B.WhiteValue(), 1000.0);
        }
    }
    EXPECT_LE(largest, 1);
    std::cout << "[ figure ] largest 32-bit display difference against dcmj2pnm (16-bit): " << largest
              << "\n";
}

// --- Photometric layouts against the tools -------------------------------------------------

// Words of a table as the little-endian file of an OW value holds them.
std::vector<uint8_t> WordBytes(const std::vector<uint16_t>& W) {
    std::vector<uint8_t> b;
    for (uint16_t v : W)
        b.insert(b.end(), {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8)});
    return b;
}

// A palette: its descriptor, three tables (the bytes of their OW values) and the colour each
// index shows, as 16-bit samples (8-bit tables: the entry in 0..255).
struct Palette {
    int Count, First, Depth;
    std::vector<uint8_t> Data[3];
    std::vector<uint16_t> Entries[3];

    // Dump lines of the descriptors and tables (elements Element..Element+2), tables as files.
    std::string Lines(const TempDir& D, const std::string& Name, uint16_t Element) const {
        std::ostringstream s;
        for (int c = 0; c < 3; ++c)
            s << "(0028,110" << 1 + c << ") US " << Count % 65536 << "\\" << First << "\\" << Depth << "\n";
        for (int c = 0; c < 3; ++c) {
            const std::string f = D.File(Name + ".lut" + std::to_string(c));
            WriteAll(f, Data[c]);
            char tag[16];
            std::snprintf(tag, sizeof tag, "(0028,%04x)", Element + c);
            s << tag << " OW =" << f << "\n";
        }
        return s.str();
    }
    // The colour of index V: entries below the first mapped value and beyond the table take
    // the first and the last entry.
    uint16_t Colour(int C, int64_t V) const {
        return Entries[C][static_cast<size_t>(std::clamp<int64_t>(V - First, 0, Count - 1))];
    }
};

Palette PlainPalette(int Count, int First, int Depth) {
    Palette p{Count, First, Depth, {}, {}};
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < Count; ++k) {
            const int v = c == 0 ? k * 300 + 7 : c == 1 ? 65535 - k * 311 : k * 977;
            p.Entries[c].push_back(Depth == 8 ? static_cast<uint16_t>((k * 37 + c * 80) & 0xFF)
                                              : static_cast<uint16_t>(v));
        }
        // 8-bit entries are stored as 8 bits allocated: one byte each.
        p.Data[c] = Depth == 8 ? std::vector<uint8_t>(p.Entries[c].begin(), p.Entries[c].end())
                               : WordBytes(p.Entries[c]);
    }
    return p;
}

// The same table of 200 entries from 20 twice: stored whole, and as segments (discrete,
// linear, and an indirect one repeating two segments found by their byte offset, 16).
std::pair<Palette, Palette> SegmentedPalettes() {
    const std::vector<uint16_t> segments = {0, 3, 100, 2000,  30000, 1, 97, 65000, 0, 2,  5,
                                            7, 1, 40,  40000, 2,     2, 16, 0,     1, 16, 0};
    std::vector<uint16_t> t = {100, 2000, 30000};
    auto line = [&](int N, int64_t Y1) {
        const int64_t y0 = t.back();
        for (int k = 1; k <= N; ++k)
            t.push_back(static_cast<uint16_t>(y0 + (Y1 - y0) * k / N));
    };
    line(97, 65000);
    t.insert(t.end(), {5, 7});
    line(40, 40000);
    t.insert(t.end(), {5, 7}); // the indirect segment: the discrete one and the line after it
    line(40, 40000);
    line(16, 0);
    Palette whole{200, 20, 16, {}, {}}, segmented{200, 20, 16, {}, {}};
    for (int c = 0; c < 3; ++c) {
        whole.Entries[c] = segmented.Entries[c] = t;
        whole.Data[c] = WordBytes(t);
        segmented.Data[c] = WordBytes(segments);
    }
    return {whole, segmented};
}

// A layout made by dump2dcm, read by us and shown by dcmj2pnm.
struct Shown {
    Made M;
    bool Rle;                         // dcmcrle takes it
    std::vector<std::string> Options; // dcmj2pnm's window
    // The values we keep (rsdrSetBlackWhite) of frame F; empty: not checked (colour models
    // converted to RGB are checked against the tool only).
    std::function<std::vector<int64_t>(int F)> Stored;
    std::vector<uint8_t> Raw; // the pixel data, when not the maker's
};

// Grey stored values; MONOCHROME1 kept inverted within the stored bits.
std::function<std::vector<int64_t>(int)> GreyStored(const Made& M) {
    return [M](int F) {
        std::vector<int64_t> v = Expected(M, F);
        if (std::string(M.Photometric) == "MONOCHROME1")
            for (int64_t& x : v)
                x = ((int64_t{1} << M.BS) - 1) - x;
        return v;
    };
}

// Palette colours: 16-bit samples for 16-bit indices of native data, bytes otherwise.
std::function<std::vector<int64_t>(int)> PaletteStored(const Made& M, const Palette& P, bool Words) {
    return [M, P, Words](int F) {
        std::vector<int64_t> v;
        const int64_t perFrame = int64_t{M.W} * M.H;
        for (int64_t i = 0; i < perFrame; ++i) {
            const int64_t index = MadeValue(M, F * perFrame + i, 0) & ((int64_t{1} << M.BS) - 1);
            for (int c = 0; c < 3; ++c) {
                const uint16_t e = P.Colour(c, index);
                v.push_back(Words ? e : P.Depth == 8 ? e : e / 257);
            }
        }
        return v;
    };
}

// YBR_FULL_422 bytes: Y1 Y2 Cb Cr for each pair of pixels, the chroma of the pair's first.
std::vector<uint8_t> Ybr422Pixels(const Made& M) {
    std::vector<uint8_t> d;
    for (int64_t i = 0; i < int64_t{M.W} * M.H; i += 2)
        d.insert(d.end(),
                 {static_cast<uint8_t>(MadeValue(M, i, 0)), static_cast<uint8_t>(MadeValue(M, i + 1, 0)),
                  static_cast<uint8_t>(MadeValue(M, i, 1)), static_cast<uint8_t>(MadeValue(M, i, 2))});
    return d;
}

// The largest difference of ours (display values) from the tool's 16-bit values, in units
// of our samples: 8-bit samples against the tool's rounded to 8 bits, one bit against its
// half-way value.
int64_t LargestShownDifference(TRSBitmap& B, const std::vector<int64_t>& Ref) {
    using enum TRSPixelFormat;
    const std::vector<int64_t> ours = Values(B);
    if (ours.size() != Ref.size())
        return std::numeric_limits<int64_t>::max();
    int64_t largest = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        int64_t t = Ref[i];
        if (B.PixelFormat() == rs8g || B.PixelFormat() == rs24RGB)
            t = (t * 255 + 32767) / 65535;
        else if (B.PixelFormat() == rs1g)
            t = t >= 32768 ? 1 : 0;
        largest = std::max(largest, std::abs(t - ours[i]));
    }
    return largest;
}

TEST_F(Dicom, PhotometricLayoutsEqualTheToolsDecode) {
    RS_REQUIRE_TOOLS("dump2dcm", "dcmcrle", "dcmdrle", "dcmconv", "dcmdump", "dcmj2pnm");
    using enum TRSPixelFormat;
    TempDir d;
    const Palette pal8 = PlainPalette(200, 20, 16);
    const Palette pal8e8 = PlainPalette(200, 20, 8);
    const Palette pal16 = PlainPalette(3000, 1000, 16);
    const auto [whole, segmented] = SegmentedPalettes();
    std::vector<Shown> cases;
    auto grey = [&](Made M, bool Rle, std::vector<std::string> Options) {
        cases.push_back({M, Rle, std::move(Options), GreyStored(M), {}});
    };
    grey({"mono1_8", 20, 10, 1, 1, 8, 8, 0, "MONOCHROME1", 0, ""}, true, {"+Wm"});
    grey({"mono1_6", 20, 10, 1, 1, 8, 6, 0, "MONOCHROME1", 0, ""}, true, {"+Wm"});
    grey({"mono1_12", 20, 10, 1, 1, 16, 12, 0, "MONOCHROME1", 0,
          "(0028,1050) DS [1000]\n(0028,1051) DS [200]\n"},
         true, {"+Wi", "1"});
    grey({"packed12", 13, 5, 2, 1, 12, 12, 0, "MONOCHROME2", 0, ""}, false, {"+Wm"});
    grey({"bits1", 13, 5, 1, 1, 1, 1, 0, "MONOCHROME2", 0, ""}, false, {});
    auto palette = [&](Made M, const Palette& P, uint16_t Element) {
        M.Extra = P.Lines(d, M.Name, Element);
        cases.push_back({M, true, {}, PaletteStored(M, P, M.BA == 16), {}});
    };
    palette({"pal8", 20, 12, 1, 1, 8, 8, 0, "PALETTE COLOR", 0, ""}, pal8, 0x1201);
    palette({"pal8e8", 20, 12, 1, 1, 8, 8, 0, "PALETTE COLOR", 0, ""}, pal8e8, 0x1201);
    palette({"pal16", 24, 12, 1, 1, 16, 16, 0, "PALETTE COLOR", 0, ""}, pal16, 0x1201);
    palette({"palwhole", 20, 12, 1, 1, 8, 8, 0, "PALETTE COLOR", 0, ""}, whole, 0x1201);
    cases.push_back({{"ybr", 20, 10, 1, 3, 8, 8, 0, "YBR_FULL", 0, ""}, true, {}, {}, {}});
    const Made ybr422 = {"ybr422", 16, 6, 1, 3, 8, 8, 0, "YBR_FULL_422", 0, ""};
    cases.push_back({ybr422, false, {}, {}, Ybr422Pixels(ybr422)});
    int64_t largest8 = 0, largest16 = 0, largestYbr = 0;
    for (const Shown& c : cases) {
        SCOPED_TRACE(c.M.Name);
        const std::string src = d.File(std::string(c.M.Name) + ".dcm");
        ASSERT_TRUE(MakeFile(d, c.M, src, c.Raw.empty() ? nullptr : &c.Raw));
        // The same file in other syntaxes: run-length coded (whose tool round trip gives
        // back the source bytes) and big endian (tables swapped too); ours reads each as the
        // native one.
        std::vector<std::pair<std::string, std::string>> recoded; // what, file
        if (c.Rle) {
            const std::string rle = d.File(std::string(c.M.Name) + ".rle.dcm");
            const std::string back = d.File(std::string(c.M.Name) + ".back.dcm");
            ASSERT_EQ(RunTool({"dcmcrle", "-q", src, rle}), 0);
            ASSERT_EQ(RunTool({"dcmdrle", "-q", rle, back}), 0);
            std::vector<uint8_t> decoded = ToolPixelData(d, back);
            const std::vector<uint8_t> source = ToolPixelData(d, src);
            if (c.M.Spp == 3 && decoded.size() == source.size()) {
                // The tool gives colour back by planes (as the segments hold it).
                std::vector<uint8_t> byPixel(decoded.size());
                const size_t n = decoded.size() / 3;
                for (size_t i = 0; i < n; ++i)
                    for (size_t k = 0; k < 3; ++k)
                        byPixel[3 * i + k] = decoded[k * n + i];
                if (byPixel == source)
                    decoded = byPixel;
            }
            EXPECT_EQ(decoded, source);
            recoded.emplace_back("run-length", rle);
        }
        if (c.M.BA % 8 == 0) {
            const std::string be = d.File(std::string(c.M.Name) + ".be.dcm");
            ASSERT_EQ(RunTool({"dcmconv", "-q", "+tb", src, be}), 0);
            recoded.emplace_back("big endian", be);
        }
        for (int f = 0; f < c.M.Frames; ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            Read kept;
            ReadFile(src, kept, f);
            ASSERT_FALSE(kept.Aborted);
            ASSERT_EQ(kept.B.Width(), c.M.W);
            ASSERT_EQ(kept.B.Height(), c.M.H);
            if (c.Stored) {
                EXPECT_EQ(Values(kept.B), c.Stored(f));
            }
            Read shown;
            ReadFile(src, shown, f, TRSDicomRange::rsdrAdjust);
            ASSERT_FALSE(shown.Aborted);
            std::vector<std::string> args = {"dcmj2pnm", "-q", "+opw", "+F", std::to_string(f + 1)};
            args.insert(args.end(), c.Options.begin(), c.Options.end());
            args.insert(args.end(), {src, d.File("out.pnm")});
            ASSERT_EQ(RunTool(args), 0);
            const int64_t diff = LargestShownDifference(shown.B, Pgm16(d.File("out.pnm")));
            // YBR: ours is the standard's full-range equations rounded; the tool's conversion
            // differs from them by up to 2 (pixel Y 111, Cb 128, Cr 57: red 11.46 by the
            // equations, 13 from the tool).
            if (std::string(c.M.Photometric).rfind("YBR", 0) == 0) {
                largestYbr = std::max(largestYbr, diff);
                EXPECT_LE(diff, 2);
            } else {
                const bool bytes = shown.B.PixelFormat() == rs8g || shown.B.PixelFormat() == rs24RGB ||
                                   shown.B.PixelFormat() == rs1g;
                (bytes ? largest8 : largest16) = std::max(bytes ? largest8 : largest16, diff);
                EXPECT_LE(diff, 1);
            }
            for (const auto& [what, file] : recoded)
                for (const TRSDicomRange range :
                     {TRSDicomRange::rsdrSetBlackWhite, TRSDicomRange::rsdrAdjust}) {
                    SCOPED_TRACE(what);
                    Read& native = range == TRSDicomRange::rsdrAdjust ? shown : kept;
                    Read coded;
                    ReadFile(file, coded, f, range);
                    ASSERT_FALSE(coded.Aborted);
                    std::vector<int64_t> want = Values(native.B);
                    // 16-bit palette indices of run-length frames give 8-bit colours.
                    if (native.B.PixelFormat() == rs48RGB && coded.B.PixelFormat() == rs24RGB)
                        for (int64_t& x : want)
                            x /= 257;
                    EXPECT_EQ(Values(coded.B), want);
                }
        }
    }
    std::cout << "[ figure ] largest display difference against dcmj2pnm: " << largest16
              << " (16-bit samples), " << largest8
              << " (8-bit samples, against the tool's rounded to 8 bits), " << largestYbr
              << " (YBR converted to RGB)\n";

    // No tool decodes segmented tables: the segmented form must give what the whole one gives.
    Made seg = {"palsegmented", 20, 12, 1, 1, 8, 8, 0, "PALETTE COLOR", 0, ""};
    seg.Extra = segmented.Lines(d, seg.Name, 0x1221);
    ASSERT_TRUE(MakeFile(d, seg, d.File("seg.dcm")));
    Read r;
    ReadFile(d.File("seg.dcm"), r);
    ASSERT_FALSE(r.Aborted);
    EXPECT_EQ(Values(r.B), PaletteStored(seg, whole, false)(0));

    // A MONOCHROME1 window turns with the kept values: centre 1000 of 12 bits shows 3095.
    Read m1;
    ReadFile(d.File("mono1_12.dcm"), m1);
    EXPECT_EQ(m1.B.BlackValue(), 4095 - 1000 - 100);
    EXPECT_EQ(m1.B.WhiteValue(), 4095 - 1000 + 100);
}

// --- Tag lists against dcmdump ------------------------------------------------------------

// Our list as dcmdump shows its elements: "(gggg,eeee) VR" per element, two spaces of
// indent per nesting level, items as "(fffe,e000)".
void Outline(const TRSDicomTags& L, int Depth, std::vector<std::string>& Out) {
    for (int32_t i = 0; i < L.Count(); ++i) {
        const TRSDicomTag* t = L.GetTag(i);
        char key[32];
        std::snprintf(key, sizeof key, "(%04x,%04x) ", t->Group, t->Element);
        std::string vr = DicomTagTypeToStr(t->DataType);
        std::string value;
        if (t->DataType == dvUI || t->DataType == dvPN || t->DataType == dvCS || t->DataType == dvLO ||
            t->DataType == dvSH || t->DataType == dvIS || t->DataType == dvDS) {
            value = L.GetTagString(i); // padding is no part of the value
            while (!value.empty() && value.back() == ' ')
                value.pop_back();
            value = " " + value;
        } else if (t->DataType == dvUS || t->DataType == dvUL)
            value = " " + L.GetTagString(i);
        Out.push_back(std::string(2 * Depth, ' ') + key + vr + value);
        for (const auto& item : t->Children) {
            Out.push_back(std::string(2 * Depth + 2, ' ') + "(fffe,e000) na");
            Outline(*item, Depth + 2, Out);
        }
    }
}

// dcmdump's lines of the same form (texts unquoted and trimmed, UIDs by number).
std::vector<std::string> DumpOutline(const std::string& File) {
    std::string out;
    RunToolCapture({"dcmdump", "-q", "-Un", "+L", File}, out);
    std::vector<std::string> r;
    std::istringstream s(out);
    std::string line;
    const std::regex el(R"(^(\s*)\((....),(....)\) (..) (.*?)\s+#\s*(\d+|u/l), \d+ \S+$)");
    while (std::getline(s, line)) {
        std::smatch m;
        if (!std::regex_search(line, m, el))
            continue;
        const std::string g = m[2], e = m[3], vr = m[4];
        std::string v = m[5];
        if (g == "fffe" && e != "e000")
            continue; // delimiters are not elements of the list
        if (g == "7fe0")
            continue; // the pixel data ends the walk
        std::string shown = m[1].str() + "(" + g + "," + e + ") " + vr;
        if (vr == "UI" || vr == "PN" || vr == "CS" || vr == "LO" || vr == "SH" || vr == "IS" || vr == "DS") {
            if (v.size() >= 2 && v.front() == '[')
                v = v.substr(1, v.rfind(']') - 1);
            else if (v == "(no value available)")
                v.clear();
            shown += " " + v;
        } else if (vr == "US" || vr == "UL") {
            shown += " " + v;
        }
        if (g == "fffe")
            shown = m[1].str() + "(fffe,e000) na";
        r.push_back(shown);
    }
    return r;
}

TEST_F(Dicom, TagListsEqualDcmdump) {
    RS_REQUIRE_TOOLS("dump2dcm", "dcmconv", "dcmdump");
    TempDir d;
    const Made m = {"tags",
                    4,
                    3,
                    1,
                    1,
                    16,
                    12,
                    0,
                    "MONOCHROME2",
                    0,
                    "(0008,0060) CS [OT]\n(0008,1140) SQ (Sequence with undefined length #=2)\n"
                    "  (fffe,e000) na (Item with undefined length #=2)\n"
                    "    (0008,1150) UI [1.2.840.10008.5.1.4.1.1.7]\n"
                    "    (0040,a730) SQ (Sequence with undefined length #=1)\n"
                    "      (fffe,e000) na (Item with undefined length #=1)\n"
                    "        (0040,a010) CS [CONTAINS]\n"
                    "      (fffe,e00d) na (ItemDelimitationItem)\n"
                    "    (fffe,e0dd) na (SequenceDelimitationItem)\n"
                    "  (fffe,e00d) na (ItemDelimitationItem)\n"
                    "  (fffe,e000) na (Item with undefined length #=1)\n"
                    "    (0008,1155) UI [1.2.3.4.5]\n"
                    "  (fffe,e00d) na (ItemDelimitationItem)\n"
                    "(fffe,e0dd) na (SequenceDelimitationItem)\n"
                    "(0020,0013) IS [7]\n(0028,1050) DS [40\\400]\n(0028,1051) DS [80]\n"};
    const std::string src = d.File("tags.dcm");
    ASSERT_TRUE(MakeFile(d, m, src));
    const std::vector<std::vector<std::string>> forms = {
        {"dcmconv", "-q", "+te", "-e", src, d.File("undefined.dcm")},
        {"dcmconv", "-q", "+te", "+e", src, d.File("defined.dcm")},
        {"dcmconv", "-q", "+ti", "-e", src, d.File("implicit.dcm")},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.back());
        ASSERT_EQ(RunTool(f), 0);
        Read r;
        ReadFile(f.back(), r);
        ASSERT_FALSE(r.Aborted);
        std::vector<std::string> ours;
        Outline(*r.P.DICOM_Tags(), 0, ours);
        std::vector<std::string> ref = DumpOutline(f.back());
        // An implicit file has no meta group VRs to show: dcmdump shows the dictionary's.
        EXPECT_EQ(ours, ref);
        EXPECT_EQ(r.P.DICOM_WindowCenter(), 40);
    }
}

// --- Damage and limits --------------------------------------------------------------------

// An explicit little-endian element.
std::string Element(uint16_t G, uint16_t E, const char* VR, const std::string& Value, int64_t Len = -2) {
    std::string s;
    auto w16 = [&](uint32_t v) { s += static_cast<char>(v & 0xFF), s += static_cast<char>((v >> 8) & 0xFF); };
    w16(G);
    w16(E);
    s += VR;
    const uint32_t l = Len == -2 ? static_cast<uint32_t>(Value.size()) : static_cast<uint32_t>(Len);
    const std::string vr = VR;
    if (vr == "OB" || vr == "OW" || vr == "SQ" || vr == "UN" || vr == "UT" || vr == "UC" || vr == "UR" ||
        vr == "OD" || vr == "OL" || vr == "OV" || vr == "SV" || vr == "UV") {
        w16(0);
        w16(l & 0xFFFF);
        w16(l >> 16);
    } else {
        w16(l);
    }
    return s + Value;
}

std::string Preamble() {
    return std::string(128, '\0') + "DICM" +
           Element(0x0002, 0x0010, "UI", std::string("1.2.840.10008.1.2.1\0", 20));
}

std::string U16(uint16_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

void ReadBytesOf(const std::string& Bytes, Read& r, bool Preview = false) {
    TMemoryStream m;
    m.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    m.SetPosition(0);
    bool aborting = false;
    TProgressRec prog;
    prog.Aborting = &aborting;
    r.P.SetDICOM_Range(TRSDicomRange::rsdrSetBlackWhite);
    ReadDICOMStream(m, r.P, r.B, Preview, prog);
    r.Aborted = aborting;
}

// The image description of one grey (or palette) sample per pixel.
std::string Header(int W, int H, int BA = 8, int BS = 8, const char* PI = "MONOCHROME2 ") {
    return Element(0x0028, 0x0002, "US", U16(1)) + Element(0x0028, 0x0004, "CS", PI) +
           Element(0x0028, 0x0010, "US", U16(static_cast<uint16_t>(H))) +
           Element(0x0028, 0x0011, "US", U16(static_cast<uint16_t>(W))) +
           Element(0x0028, 0x0100, "US", U16(static_cast<uint16_t>(BA))) +
           Element(0x0028, 0x0101, "US", U16(static_cast<uint16_t>(BS)));
}

TEST_F(Dicom, NewerRepresentationsKeepTheWalkInStep) {
    // UC, UR, OD, OL, OV, SV and UV carry 32-bit lengths; a reader taking 16 would derail.
    std::string f = Preamble() + Element(0x0008, 0x0119, "UC", std::string(70000, 'a')) +
                    Element(0x0008, 0x0120, "UR", "http://a.b/ ") +
                    Element(0x0066, 0x0022, "OD", std::string(16, 1)) +
                    Element(0x0066, 0x0040, "OL", std::string(8, 2)) + Element(0x0008, 0x0060, "CS", "OT") +
                    Header(2, 2) + Element(0x7FE0, 0x0010, "OB", "\x01\x02\x03\x04");
    Read r;
    ReadBytesOf(f, r);
    ASSERT_FALSE(r.Aborted);
    TRSDicomTags& t = *r.P.DICOM_Tags();
    ASSERT_NE(t.GetTag(0x0008, 0x0119), nullptr);
    EXPECT_EQ(t.GetTag(0x0008, 0x0119)->DataType, dvUC);
    EXPECT_EQ(t.GetTag(0x0008, 0x0119)->DataLen, 70000);
    EXPECT_EQ(t.GetTag(0x0066, 0x0022)->DataType, dvOD);
    EXPECT_EQ(t.GetTag(0x0066, 0x0040)->DataType, dvOL);
    EXPECT_EQ(t.GetTagString(0x0008, 0x0060), "OT");
    EXPECT_EQ(r.B.Width(), 2);
}

TEST_F(Dicom, DamagedFilesFailCleanly) {
    const std::string good = Preamble() + Header(4, 2) + Element(0x7FE0, 0x0010, "OB", std::string(8, 'x'));
    struct Case {
        const char* What;
        std::string Bytes;
        bool Aborts;
    };
    const Case cases[] = {
        {"whole", good, false},
        {"pixels cut short", good.substr(0, good.size() - 1), true},
        // No picture found is a failed load, never an empty success.
        {"no pixel data", Preamble() + Header(4, 2), true},
        {"a value longer than the file",
         Preamble() + Element(0x0010, 0x0010, "PN", "x", 0x7FFF) + Header(4, 2) +
             Element(0x7FE0, 0x0010, "OB", std::string(8, 'x')),
         true},
        {"a sequence longer than the file", Preamble() + Element(0x0008, 0x1140, "SQ", "", 0x7FFFFFF0), true},
        {"rows x columns beyond the budget",
         Preamble() + Header(65535, 65535) + Element(0x7FE0, 0x0010, "OB", std::string(8, 'x')), true},
        {"bits allocated 13",
         Preamble() + Header(4, 2) + Element(0x0028, 0x0100, "US", U16(13)) +
             Element(0x7FE0, 0x0010, "OB", std::string(8, 'x')),
         true},
        {"nothing", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Read r;
        ReadBytesOf(c.Bytes, r);
        EXPECT_EQ(r.Aborted, c.Aborts);
        if (c.Aborts) {
            EXPECT_TRUE(r.B.IsEmpty());
        }
    }
    // A value running past the file ends the walk: nothing after it is taken.
    Read r;
    ReadBytesOf(cases[3].Bytes, r);
    EXPECT_EQ(r.P.DICOM_Tags()->IndexOf(0x0028, 0x0010), -1);
}

TEST_F(Dicom, DeepNestingEndsTheWalk) {
    // Sequences of undefined length, each the only element of an undefined-length item.
    std::string f = Preamble();
    const int depth = 5000;
    for (int i = 0; i < depth; ++i)
        f += Element(0x0008, 0x1140, "SQ", "", 0xFFFFFFFF) + U16(0xFFFE) + U16(0xE000) +
             std::string(4, '\xFF');
    Read r;
    ReadBytesOf(f, r);
    EXPECT_TRUE(r.Aborted); // no image, no crash
    int levels = 0;
    const TRSDicomTags* l = r.P.DICOM_Tags();
    while (l && l->Count() > 0 && !l->GetTag(0)->Children.empty()) {
        l = l->GetTag(0)->Children[0].get();
        ++levels;
    }
    EXPECT_LE(levels, kDicomMaxDepth);
}

TEST_F(Dicom, PaletteIndicesStayInTheirTable) {
    // A descriptor of 4 entries from first mapped value 10; indices below and above it
    // take the first and last entry.
    auto desc = U16(4) + U16(10) + U16(16);
    auto table = [](uint16_t a) { return U16(a) + U16(a + 1000) + U16(a + 2000) + U16(65535); };
    const std::string f = Preamble() + Header(4, 1, 8, 8, "PALETTE COLOR ") +
                          Element(0x0028, 0x1101, "US", desc) + Element(0x0028, 0x1102, "US", desc) +
                          Element(0x0028, 0x1103, "US", desc) + Element(0x0028, 0x1201, "OW", table(0)) +
                          Element(0x0028, 0x1202, "OW", table(257)) +
                          Element(0x0028, 0x1203, "OW", table(514)) +
                          Element(0x7FE0, 0x0010, "OB", std::string("\x00\x0B\x0D\xFF", 4));
    Read r;
    ReadBytesOf(f, r);
    ASSERT_FALSE(r.Aborted);
    EXPECT_EQ(Values(r.B), (std::vector<int64_t>{0, 1, 2, 1000 / 257, 1257 / 257, 1514 / 257, 255, 255, 255,
                                                 255, 255, 255}));
}

TEST_F(Dicom, OneBitPixelsRunOnAcrossRows) {
    // 3 x 3: nine bits from the least significant bit of the first byte on.
    const std::string f = Preamble() + Header(3, 3, 1, 1, "MONOCHROME2 ") +
                          Element(0x7FE0, 0x0010, "OB", std::string("\x53\x01", 2));
    Read r;
    ReadBytesOf(f, r);
    ASSERT_FALSE(r.Aborted);
    EXPECT_EQ(Values(r.B), (std::vector<int64_t>{1, 1, 0, 0, 1, 0, 1, 0, 1}));
}

TEST_F(Dicom, PackedTwelveBitStartsAtTheFrame) {
    // Two values in three bytes: 0x321 and 0xABC.
    const std::string f = Preamble() + Header(2, 1, 12, 12, "MONOCHROME2 ") +
                          Element(0x7FE0, 0x0010, "OB", std::string("\x21\xC3\xAB\x00", 4));
    Read r;
    ReadBytesOf(f, r);
    ASSERT_FALSE(r.Aborted);
    EXPECT_EQ(Values(r.B), (std::vector<int64_t>{0x321, 0xABC}));
}

TEST_F(Dicom, PreviewFillsTheParametersOnly) {
    const std::string f = Preamble() + Header(4, 2) + Element(0x0028, 0x0008, "IS", "3 ") +
                          Element(0x0028, 0x1050, "DS", "40\\400") + Element(0x0028, 0x1051, "DS", "80") +
                          Element(0x7FE0, 0x0010, "OB", std::string(24, 'x'));
    Read r;
    ReadBytesOf(f, r, true);
    EXPECT_FALSE(r.Aborted);
    EXPECT_TRUE(r.B.IsEmpty());
    EXPECT_EQ(r.P.Width(), 4);
    EXPECT_EQ(r.P.Height(), 2);
    EXPECT_EQ(r.P.ImageCount(), 3);
    EXPECT_EQ(r.P.DICOM_WindowCenter(), 40);
    EXPECT_EQ(r.P.DICOM_WindowWidth(), 80);
}

// The page count walks the file once without keeping its tags: it gives what the whole read
// gives, also when sequences (of either length, nested, holding the frame count or a JPEG
// thumbnail) stand before the pixel data.
TEST_F(Dicom, PageCountAgreesWithTheRead) {
    const std::string pixels = Element(0x7FE0, 0x0010, "OB", std::string(24, 'x'));
    const std::string frames3 = Element(0x0028, 0x0008, "IS", "3 ");
    const std::string itemEnd = U16(0xFFFE) + U16(0xE00D) + std::string(4, '\0');
    const std::string seqEnd = U16(0xFFFE) + U16(0xE0DD) + std::string(4, '\0');
    auto item = [&](const std::string& Body) {
        return U16(0xFFFE) + U16(0xE000) + std::string(4, '\xFF') + Body + itemEnd;
    };
    auto sized = [&](const std::string& Body) {
        return U16(0xFFFE) + U16(0xE000) + U16(static_cast<uint16_t>(Body.size())) + U16(0) + Body;
    };
    auto undefinedSeq = [&](uint16_t G, uint16_t E, const std::string& Items) {
        return Element(G, E, "SQ", "", 0xFFFFFFFF) + Items + seqEnd;
    };
    // Sequences three deep, of undefined length, whose items hold a frame count of their own
    // (not the file's) and values the walk passes over.
    std::string nested = Element(0x0008, 0x1150, "UI", std::string("1.2.3\0", 6));
    for (int i = 0; i < 3; ++i)
        nested =
            undefinedSeq(0x0008, 0x1140, item(nested + Element(0x0028, 0x0008, "IS", "7 ")) + item(nested));
    const std::string thumb = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(12, 'j');
    struct Case {
        const char* What;
        std::string Bytes;
        int32_t Count;
    };
    const Case cases[] = {
        {"one frame", Preamble() + Header(4, 2) + Element(0x7FE0, 0x0010, "OB", std::string(8, 'x')), 1},
        {"three frames", Preamble() + Header(4, 1) + frames3 + pixels, 3},
        {"nested sequences of undefined length first", Preamble() + nested + Header(4, 1) + frames3 + pixels,
         3},
        {"a sequence of defined length first",
         Preamble() + Element(0x0008, 0x1140, "SQ", sized(Element(0x0028, 0x0008, "IS", "9 "))) +
             Header(4, 1) + frames3 + pixels,
         3},
        {"the count in the shared functional groups",
         Preamble() + Header(4, 1) + undefinedSeq(0x5200, 0x9229, item(frames3)) + pixels, 3},
        {"no pixel data", Preamble() + Header(4, 1) + frames3, 0},
        // No valid file repeats an element; the count still follows the read, which takes the
        // second of three.
        {"three frame counts",
         Preamble() + Header(4, 1) + Element(0x0028, 0x0008, "IS", "2 ") + frames3 +
             Element(0x0028, 0x0008, "IS", "4 ") + pixels,
         3},
        {"a JPEG thumbnail in a sequence, no pixel data",
         Preamble() + Header(4, 1) + frames3 +
             undefinedSeq(0x0088, 0x0200, item(Element(0x7FE0, 0x0010, "OB", thumb))),
         3},
        {"a sequence longer than the file",
         Preamble() + frames3 + Element(0x0008, 0x1140, "SQ", "", 0x7FFFFFF0), 0},
        {"nothing", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Read r;
        ReadBytesOf(c.Bytes, r, true);
        TMemoryStream m;
        m.WriteBuffer(c.Bytes.data(), static_cast<int64_t>(c.Bytes.size()));
        m.SetPosition(0);
        EXPECT_EQ(GetDICOMImageCount(m), c.Count);
        EXPECT_EQ(m.Position(), 0);
        EXPECT_EQ(r.Aborted ? 0 : r.P.ImageCount(), c.Count);
    }
    // The sample files, multi-frame ones among them, in every syntax they come in.
    const std::vector<TConformanceRow> rows = ReadManifest("dicom");
    ASSERT_FALSE(rows.empty());
    bool manyFrames = false;
    for (const TConformanceRow& row : rows) {
        SCOPED_TRACE(row.Path);
        const std::string name = std::string(RS_TEST_DATA) + "/dicom/" + row.Path;
        Read r;
        const std::vector<uint8_t> bytes = ReadBytes(name);
        ReadBytesOf(std::string(bytes.begin(), bytes.end()), r, true);
        TMemoryStream m;
        if (!bytes.empty())
            m.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        m.SetPosition(0);
        const int32_t count = GetDICOMImageCount(m);
        EXPECT_EQ(count, r.Aborted ? 0 : r.P.ImageCount());
        EXPECT_EQ(GetDICOMFileImageCount(name), count);
        manyFrames = manyFrames || count > 1;
    }
    EXPECT_TRUE(manyFrames);
}

TEST_F(Dicom, WindowModesOfTheTwelveBitExample) {
    // Intercept -1024, slope 1, centre 40, width 400.
    std::string px;
    const uint16_t stored[] = {0, 864, 865, 1263, 1264, 4095};
    for (uint16_t v : stored)
        px += U16(v);
    const std::string f = Preamble() + Header(6, 1, 16, 12, "MONOCHROME2 ") +
                          Element(0x0028, 0x1050, "DS", "40") + Element(0x0028, 0x1051, "DS", "400 ") +
                          Element(0x0028, 0x1052, "DS", "-1024 ") + Element(0x0028, 0x1053, "DS", "1 ") +
                          Element(0x7FE0, 0x0010, "OW", px);
    Read keep;
    ReadBytesOf(f, keep);
    ASSERT_FALSE(keep.Aborted);
    EXPECT_EQ(Values(keep.B), (std::vector<int64_t>{0, 864, 865, 1263, 1264, 4095}));
    EXPECT_EQ(keep.P.DICOM_WindowCenterOffset(), 1024);
    EXPECT_EQ(keep.B.BlackValue(), 864);
    EXPECT_EQ(keep.B.WhiteValue(), 1264);
    Read adjust;
    {
        TMemoryStream m;
        m.WriteBuffer(f.data(), static_cast<int64_t>(f.size()));
        m.SetPosition(0);
        bool aborting = false;
        TProgressRec prog;
        prog.Aborting = &aborting;
        ReadDICOMStream(m, adjust.P, adjust.B, false, prog);
        ASSERT_FALSE(aborting);
    }
    // Values of interest -160 and below are 0, 239 and above 65,535 (span 399).
    const std::vector<int64_t> v = Values(adjust.B);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[1], 0);
    EXPECT_EQ(v[2], static_cast<int64_t>(std::trunc(1.0 / 399 * 65535)));
    EXPECT_EQ(v[4], 65535);
    EXPECT_EQ(v[5], 65535);
}

// --- The sample files ---------------------------------------------------------------------

// First frame min-max stretched to 0..255 over its stored values (as the reference does),
// grey in all three channels, as 8-bit RGBA, hashed.
std::string StretchedSha256(TRSBitmap& B) {
    using enum TRSPixelFormat;
    std::vector<int64_t> v = Values(B);
    const bool grey = B.PixelFormat() == rs8g || B.PixelFormat() == rs16g || B.PixelFormat() == rs32f ||
                      B.PixelFormat() == rs1g;
    std::vector<uint8_t> out;
    if (grey) {
        const int64_t lo = v.empty() ? 0 : *std::min_element(v.begin(), v.end());
        const int64_t hi = v.empty() ? 0 : *std::max_element(v.begin(), v.end());
        for (int64_t x : v) {
            const auto g =
                static_cast<uint8_t>(hi == lo ? 0 : std::floor((x - lo) * 255.0 / (hi - lo) + 0.5));
            out.insert(out.end(), {g, g, g, 255});
        }
    } else {
        const int64_t top = B.PixelFormat() == rs48RGB ? 257 : 1;
        for (size_t i = 0; i + 2 < v.size(); i += 3)
            out.insert(out.end(), {static_cast<uint8_t>(v[i] / top), static_cast<uint8_t>(v[i + 1] / top),
                                   static_cast<uint8_t>(v[i + 2] / top), 255});
    }
    return HashToHex(THashAlgorithm::haSHA256, out.data(), out.size());
}

TEST_F(Dicom, SampleFilesEqualTheirReferences) {
    struct Difference {
        const char* Path;
        const char* Why;
        bool Refused = true;
        const char* SameAs = "37c271c9beefa6e6f9d413440f39f4e4e9c02d246c61527fc4ce67e41674688d";
    };
    const Difference listed[] = {
        {"pydicom/JPEGLSNearLossless_08.dcm", "JPEG-LS: refused"},
        {"pydicom/MR_small_jpeg_ls_lossless.dcm", "JPEG-LS: refused"},
        {"pydicom/image_dfl.dcm", "a deflated data set: refused"},
        {"pydicom/SC_rgb_jpeg_dcmtk.dcm",
         "YBR_FULL JPEG: ours equals the reference of the same picture stored uncompressed "
         "(SC_ybr_full_422_uncompressed.dcm); the reference converts the decoded RGB from YCbCr a second "
         "time",
         false},
    };
    const std::vector<TConformanceRow> rows = ReadManifest("dicom");
    ASSERT_FALSE(rows.empty());
    for (const TConformanceRow& row : rows) {
        SCOPED_TRACE(row.Path);
        Read r;
        ReadFile(std::string(RS_TEST_DATA) + "/dicom/" + row.Path, r);
        if (row.Expect == "invalid") {
            // Damaged (cut short, impossible sizes and depths) or without any image: no
            // picture, and never a crash.
            EXPECT_TRUE(r.B.IsEmpty());
            EXPECT_TRUE(r.Aborted);
            continue;
        }
        const auto l = std::find_if(std::begin(listed), std::end(listed),
                                    [&](const Difference& d) { return row.Path == d.Path; });
        if (l != std::end(listed)) {
            if (l->Refused) {
                EXPECT_TRUE(r.Aborted) << l->Why;
                EXPECT_TRUE(r.B.IsEmpty()) << l->Why;
            } else {
                ASSERT_FALSE(r.Aborted);
                EXPECT_EQ(StretchedSha256(r.B), l->SameAs) << l->Why;
            }
            continue;
        }
        if (row.Sha256.empty()) {
            // A valid file without pixel data holds no picture: the load fails.
            EXPECT_EQ(r.Aborted, !r.P.DICOM_ContainsImage());
            continue;
        }
        ASSERT_FALSE(r.Aborted);
        EXPECT_EQ(r.B.Width(), row.Width);
        EXPECT_EQ(r.B.Height(), row.Height);
        EXPECT_EQ(StretchedSha256(r.B), row.Sha256) << row.RefTool;
    }
}

// --- Memory ------------------------------------------------------------------------------

// Every seed of the fuzzing corpus, the damaged files and a few hostile headers are read in
// a child: none may commit more than max(64 MiB, 1024 x its size).
TEST_F(Dicom, NoInputCommitsMoreThanItsBound) {
    std::vector<TNamedInput> inputs = CorpusInputs("dicom");
    ASSERT_GE(inputs.size(), 30u);
    // Claims the file cannot back: a huge frame count, a huge value, a huge palette.
    const auto add = [&](const std::string& Name, const std::string& Data) {
        inputs.push_back({Name, std::vector<uint8_t>(Data.begin(), Data.end())});
    };
    add("frames 2^31-1", Preamble() + Header(16384, 16384, 16, 16) +
                             Element(0x0028, 0x0008, "IS", "2147483647") +
                             Element(0x7FE0, 0x0010, "OW", std::string(64, 'x')));
    add("value 2 GiB", Preamble() + Element(0x0010, 0x0010, "UT", "x", 0x7FFFFFFF));
    add("RLE frame of 16384^2", Preamble() + Header(16384, 16384) +
                                    Element(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.5") +
                                    Element(0x7FE0, 0x0010, "OB", std::string(64, 'x')));
    ExpectEachInputWithinItsMemoryBound("DICOM", inputs, [](const std::vector<uint8_t>& bytes) {
        for (int32_t index : {0, 1 << 30}) {
            Read r;
            TMemoryStream m;
            if (!bytes.empty())
                m.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
            m.SetPosition(0);
            r.P.SetImageIndex(index);
            bool aborting = false;
            TProgressRec prog;
            prog.Aborting = &aborting;
            ReadDICOMStream(m, r.P, r.B, false, prog);
        }
    });
}

} // namespace dicom_test
} // namespace rs

namespace rs {
namespace dicom_test {

// --- Writing ------------------------------------------------------------------------------

// A test picture of the pixel format: every sample a different function of its place.
void Picture(TRSBitmap& B, TRSPixelFormat Pf, int W, int H, int Seed) {
    using enum TRSPixelFormat;
    B.Allocate(W, H, Pf);
    for (int y = 0; y < H; ++y) {
        auto* r = static_cast<uint8_t*>(B.GetScanLine(y));
        for (int x = 0; x < W; ++x) {
            const int v = x * 29 + y * 13 + Seed * 71;
            if (Pf == rs1g) {
                if (((x ^ y ^ Seed) & 1) != 0)
                    r[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
                else
                    r[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
            } else if (Pf == rs8g) {
                r[x] = static_cast<uint8_t>(v);
            } else if (Pf == rs16g) {
                reinterpret_cast<uint16_t*>(r)[x] = static_cast<uint16_t>(v * 257 + x);
            } else {
                r[3 * x] = static_cast<uint8_t>(v), r[3 * x + 1] = static_cast<uint8_t>(v * 3),
                      r[3 * x + 2] = static_cast<uint8_t>(y * 40 + x);
            }
        }
    }
}

// Writes two frames of Pf in the syntax; the file's name.
std::string WriteTwoFrames(const TempDir& D, TRSPixelFormat Pf, TRSDicomCompression C,
                           const std::string& Name, std::vector<TRSBitmap>& Frames) {
    Frames.clear();
    Frames.resize(2);
    for (int i = 0; i < 2; ++i)
        Picture(Frames[static_cast<size_t>(i)], Pf, 24, 17, i);
    TIOParams p;
    p.SetDICOM_Compression(C);
    p.DICOM_Tags()->SetTagString(0x0010, 0x0010, "Doe^Jane", true);
    p.DICOM_Tags()->SetTagString(0x0008, 0x0018, "1.2.826.0.1.3680043.2.1143.77", true);
    p.SetBitsPerSample(Pf == TRSPixelFormat::rs1g ? 1 : Pf == TRSPixelFormat::rs16g ? 16 : 8);
    p.SetSamplesPerPixel(Pf == TRSPixelFormat::rs24RGB ? 3 : 1);
    p.SetWidth(24);
    p.SetHeight(17);
    TFileStream f(D.File(Name), fmCreate);
    TProgressRec prog;
    TRSDicomWriteContext* w = BeginDICOMStream(f, p, 2, true, prog);
    for (TRSBitmap& b : Frames)
        AddDICOMFrame(w, &b, nullptr);
    EndDICOMStream(w);
    f.Commit();
    return D.File(Name);
}

// JPEG 2000 frames whose Pixel Representation disagrees with the code stream's signedness
// (tests/data/dicom/made/make_j2k_pixelrep.sh): the coded bits are the stored values and the
// tag says how to read them, as GDCM decodes them (DCMTK's free tools have no JPEG 2000
// decoder): each reads as GDCM's uncompressed copy of it reads.
TEST_F(Dicom, JPEG2000SignednessDisagreeingWithTheTagReadsAsGDCMDecodesIt) {
    RS_REQUIRE_TOOLS("gdcmconv");
    TempDir d;
    for (const char* name : {"j2k_unsigned_stream_pixelrep1.dcm", "j2k_signed_stream_pixelrep0.dcm"}) {
        SCOPED_TRACE(name);
        const std::string file = std::string(RS_TEST_DATA) + "/dicom/made/" + name;
        const std::string raw = d.File(std::string(name) + ".raw.dcm");
        ASSERT_EQ(RunTool({"gdcmconv", "--raw", file, raw}), 0);
        for (const TRSDicomRange range : {TRSDicomRange::rsdrSetBlackWhite, TRSDicomRange::rsdrAdjust}) {
            Read ours, gdcm;
            ReadFile(file, ours, 0, range);
            ReadFile(raw, gdcm, 0, range);
            ASSERT_FALSE(ours.Aborted);
            ASSERT_FALSE(gdcm.Aborted);
            EXPECT_EQ(Values(ours.B), Values(gdcm.B));
        }
    }
}

TEST_F(Dicom, OurFilesInEveryLayoutAndSyntaxReadBack) {
    RS_REQUIRE_TOOLS("dcmdump", "dcmj2pnm", "dcmdrle", "dcmdjpeg", "gdcmconv", "dciodvfy");
    using enum TRSPixelFormat;
    using enum TRSDicomCompression;
    struct Case {
        TRSPixelFormat Pf;
        TRSDicomCompression C;
        const char* Back; // the tool that decodes it to native
    };
    const Case cases[] = {
        {rs1g, rsdcUncompressed, "dcmj2pnm"},
        {rs8g, rsdcUncompressed, "dcmj2pnm"},
        {rs16g, rsdcUncompressed, "dcmj2pnm"},
        {rs24RGB, rsdcUncompressed, "dcmj2pnm"},
        {rs8g, rsdcUncompressed_BE, "dcmj2pnm"},
        {rs16g, rsdcUncompressed_BE, "dcmj2pnm"},
        {rs24RGB, rsdcUncompressed_BE, "dcmj2pnm"},
        {rs8g, rsdcRLE, "dcmdrle"},
        {rs16g, rsdcRLE, "dcmdrle"},
        {rs24RGB, rsdcRLE, "dcmdrle"},
        {rs8g, rsdcJPEG, "dcmdjpeg"},
        {rs24RGB, rsdcJPEG, "dcmdjpeg"},
        {rs8g, rsdcLosslessJPEG2000, "gdcmconv"},
        {rs16g, rsdcLosslessJPEG2000, "gdcmconv"},
        {rs24RGB, rsdcLosslessJPEG2000, "gdcmconv"},
    };
    TempDir d;
    std::string callers; // what dciodvfy asks of the caller's tags
    for (const Case& c : cases) {
        const std::string name =
            "w" + std::to_string(static_cast<int>(c.Pf)) + "_" + std::to_string(static_cast<int>(c.C));
        SCOPED_TRACE(name);
        std::vector<TRSBitmap> frames;
        const std::string file = WriteTwoFrames(d, c.Pf, c.C, name + ".dcm", frames);
        // dcmdump reads it whole without a warning.
        ASSERT_EQ(RunTool({"dcmdump", "-q", file}, "/dev/null", d.File("dump.err")), 0);
        EXPECT_EQ(AsString(ReadBytes(d.File("dump.err"))), "");
        std::string dump;
        RunToolCapture({"dcmdump", "+L", file}, dump);
        EXPECT_EQ(dump.find("W: "), std::string::npos) << dump;
        // dciodvfy: errors other than missing attributes of the modules are ours.
        RunTool({"dciodvfy", file}, d.File("v.out"), d.File("v.err"));
        std::istringstream v(AsString(ReadBytes(d.File("v.err"))));
        for (std::string line; std::getline(v, line);) {
            if (line.rfind("Error", 0) != 0)
                continue;
            // Missing or empty attributes of the modules, and a frame count the caller's SOP
            // class does not take, are the caller's to give.
            if (line.find("Missing") != std::string::npos ||
                line.find("Empty attribute") != std::string::npos ||
                line.find("<Number of Frames>") != std::string::npos) {
                if (callers.find(line) == std::string::npos)
                    callers += line + "\n";
                continue;
            }
            ADD_FAILURE() << line;
        }
        // Our reader gives back the frames (lossless exactly).
        const bool lossy = c.C == rsdcJPEG;
        for (int i = 0; i < 2; ++i) {
            Read r;
            ReadFile(file, r, i);
            ASSERT_FALSE(r.Aborted);
            EXPECT_EQ(r.P.ImageCount(), 2);
            if (!lossy) {
                EXPECT_EQ(Values(r.B), Values(frames[static_cast<size_t>(i)])) << "frame " << i;
            }
        }
        // The tools decode it; lossless ones to the very samples.
        const std::string back = d.File(name + ".back.dcm");
        if (std::string(c.Back) == "dcmj2pnm") {
            EXPECT_EQ(RunTool({"dcmj2pnm", "+Fa", file, d.File("frame")}, "/dev/null", d.File("pnm.err")), 0)
                << AsString(ReadBytes(d.File("pnm.err")));
            continue;
        }
        if (std::string(c.Back) == "gdcmconv")
            ASSERT_EQ(RunTool({"gdcmconv", "--raw", file, back}), 0);
        else
            ASSERT_EQ(RunTool({c.Back, "-q", file, back}), 0);
        if (lossy)
            continue;
        Read r0, r1;
        ReadFile(back, r0, 0);
        ReadFile(back, r1, 1);
        ASSERT_FALSE(r0.Aborted || r1.Aborted);
        EXPECT_EQ(Values(r0.B), Values(frames[0]));
        EXPECT_EQ(Values(r1.B), Values(frames[1]));
    }
    std::cout << "[ figure ] dciodvfy asks the caller for:\n" << callers;
}

// DICOM pictures have no transparency: a picture with it is stored merged over white in its
// own layout (grey stays grey), as every writer of a format without transparency stores it;
// the caller's picture keeps its alpha.
TEST_F(Dicom, TransparencyIsFlattenedOntoWhiteInTheOwnLayout) {
    using enum TRSPixelFormat;
    struct Case {
        TRSPixelFormat Pf;
        int64_t Transparent, Half; // values of a black pixel at alpha 0 and 128
    };
    const Case cases[] = {{rs8g, 255, 127}, {rs16g, 65535, 32639}, {rs24RGB, 255, 127}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Pf));
        TRSBitmap b;
        b.Allocate(3, 1, c.Pf);
        b.Fill(0.0);
        b.AlphaChannel()->SetPixels_rs8(0, 0, 0);
        b.AlphaChannel()->SetPixels_rs8(1, 0, 128);
        b.AlphaChannel()->SetPixels_rs8(2, 0, 255);
        b.AlphaChannel()->SetFull(false);
        TIOParams p;
        TMemoryStream m;
        TProgressRec prog;
        WriteDICOMStream(m, b, p, prog);
        ASSERT_TRUE(b.HasAlphaChannel());
        EXPECT_EQ(b.AlphaChannel()->GetPixels_rs8(0, 0), 0);
        m.SetPosition(0);
        Read r;
        r.P.SetDICOM_Range(TRSDicomRange::rsdrSetBlackWhite);
        bool aborting = false;
        TProgressRec rp;
        rp.Aborting = &aborting;
        ReadDICOMStream(m, r.P, r.B, false, rp);
        ASSERT_FALSE(aborting);
        ASSERT_EQ(r.B.PixelFormat(), c.Pf);
        const std::vector<int64_t> v = Values(r.B);
        const size_t n = c.Pf == rs24RGB ? 3 : 1;
        ASSERT_EQ(v.size(), 3 * n);
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(v[i], c.Transparent);
            EXPECT_EQ(v[n + i], c.Half);
            EXPECT_EQ(v[2 * n + i], 0);
        }
    }
}

TEST_F(Dicom, PackBitsRowsAsTheLayoutSays) {
    // A row of 130 equal bytes: a run of 128 and a literal of 2, read back by dcmdrle.
    RS_REQUIRE_TOOLS("dcmdrle", "dcmdump");
    TempDir d;
    TRSBitmap b;
    b.Allocate(130, 1, TRSPixelFormat::rs8g);
    std::memset(b.GetScanLine(0), 7, 130);
    TIOParams p;
    p.SetDICOM_Compression(TRSDicomCompression::rsdcRLE);
    {
        TFileStream f(d.File("run.dcm"), fmCreate);
        TProgressRec prog;
        WriteDICOMStream(f, b, p, prog);
        f.Commit();
    }
    const std::vector<uint8_t> bytes = ReadBytes(d.File("run.dcm"));
    const std::string segment = std::string("\x81\x07\x01\x07\x07", 5);
    // The header: one segment, at 64; then the segment.
    EXPECT_NE(AsString(bytes).find(std::string("\x01\0\0\0\x40\0\0\0", 8) + std::string(56, '\0') + segment),
              std::string::npos);
    ASSERT_EQ(RunTool({"dcmdrle", "-q", d.File("run.dcm"), d.File("back.dcm")}), 0);
    EXPECT_EQ(ToolPixelData(d, d.File("back.dcm")), std::vector<uint8_t>(130, 7));
}

// Run-length segments as the format allows them to be coded: runs and literals running on
// across rows, the no-op byte, and a second segment one byte short (the frame is refused,
// not shown with a missing sample).
TEST_F(Dicom, RunLengthSegmentsRunOnAcrossRows) {
    const auto u32 = [](uint32_t v) {
        return U16(static_cast<uint16_t>(v)) + U16(static_cast<uint16_t>(v >> 16));
    };
    // 4 x 3 words, high bytes in segment 0, low bytes in segment 1.
    const std::string hi = std::string("\xFB\x01", 2) + std::string("\x05\x02\x03\x04\x05\x06\x07", 7);
    const auto file = [&](const std::string& Lo) {
        std::string frame =
            u32(2) + u32(64) + u32(64 + static_cast<uint32_t>(hi.size())) + std::string(52, '\0');
        frame += hi + Lo;
        if (frame.size() % 2 != 0)
            frame += '\0';
        const std::string item("\xFE\xFF\x00\xE0", 4), end("\xFE\xFF\xDD\xE0", 4);
        const std::string items =
            item + u32(0) + item + u32(static_cast<uint32_t>(frame.size())) + frame + end + u32(0);
        return std::string(128, '\0') + "DICM" +
               Element(0x0002, 0x0010, "UI", std::string("1.2.840.10008.1.2.5\0", 20)) +
               Header(4, 3, 16, 16) + Element(0x7FE0, 0x0010, "OB", items, 0xFFFFFFFF);
    };
    const std::string lo = std::string("\x02\x0A\x0B\x0C\x80\xF8\x20", 7);
    std::vector<int64_t> want;
    const uint8_t hiBytes[12] = {1, 1, 1, 1, 1, 1, 2, 3, 4, 5, 6, 7};
    for (int i = 0; i < 12; ++i)
        want.push_back(hiBytes[i] * 256 + (i < 3 ? 10 + i : 0x20));
    const std::string good = file(lo), cut = file(std::string("\x02\x0A\x0B\x0C\xF9\x20", 6));
    WriteFuzzSeed("dicom", "rle_runs_across_rows.dcm", std::vector<uint8_t>(good.begin(), good.end()));
    WriteFuzzSeed("dicom", "rle_second_segment_short.dcm", std::vector<uint8_t>(cut.begin(), cut.end()));
    Read r;
    ReadBytesOf(good, r);
    ASSERT_FALSE(r.Aborted);
    EXPECT_EQ(Values(r.B), want);
    Read shortRead;
    ReadBytesOf(cut, shortRead);
    EXPECT_TRUE(shortRead.Aborted);
    EXPECT_TRUE(shortRead.B.IsEmpty());
}

TEST_F(Dicom, InjectionKeepsTheImageBytes) {
    RS_REQUIRE_TOOLS("img2dcm", "dcmdump", "cjpeg", "dcmconv");
    TempDir d;
    // A JPEG made by the JPEG tools, wrapped by img2dcm, and its implicit-VR form.
    std::string pgm = "P5 32 24 255\n";
    for (int i = 0; i < 32 * 24; ++i)
        pgm += static_cast<char>(i * 7);
    WriteAll(d.File("in.pgm"), pgm);
    ASSERT_EQ(RunTool({"cjpeg", "-outfile", d.File("in.jpg"), d.File("in.pgm")}), 0);
    ASSERT_EQ(RunTool({"img2dcm", "-q", d.File("in.jpg"), d.File("jpeg.dcm")}), 0);
    Made m = {"inject", 16, 12, 1, 1, 16, 12, 0, "MONOCHROME2", 0, ""};
    ASSERT_TRUE(MakeFile(d, m, d.File("native.dcm")));
    ASSERT_EQ(RunTool({"dcmconv", "-q", "+ti", d.File("native.dcm"), d.File("implicit.dcm")}), 0);
    for (const char* name : {"jpeg.dcm", "native.dcm", "implicit.dcm"}) {
        SCOPED_TRACE(name);
        TRSDicomTags tags;
        tags.SetTagString(0x0010, 0x0010, "Injected^Name", true);
        tags.SetTagString(0x0010, 0x0020, "ID42", true);
        {
            TFileStream in(d.File(name), fmOpenRead);
            TFileStream out(d.File(std::string("out_") + name), fmCreate);
            ASSERT_TRUE(InjectDICOMTags(in, &tags, out));
            out.Commit();
        }
        const std::string out = d.File(std::string("out_") + name);
        EXPECT_EQ(ToolPixelData(d, out), ToolPixelData(d, d.File(name)));
        std::string dump;
        ASSERT_EQ(RunToolCapture({"dcmdump", "-q", out}, dump), 0);
        EXPECT_NE(dump.find("[Injected^Name]"), std::string::npos);
        EXPECT_NE(dump.find("[ID42]"), std::string::npos);
        // An implicit input comes out with explicit representations, and says so.
        if (std::string(name) == "implicit.dcm") {
            EXPECT_NE(dump.find("=LittleEndianExplicit"), std::string::npos);
        }
    }
    // Without an image and without a content sequence: refused.
    const std::string noImage = Preamble() + Header(4, 2);
    TMemoryStream in, out;
    in.WriteBuffer(noImage.data(), static_cast<int64_t>(noImage.size()));
    in.SetPosition(0);
    try {
        InjectDICOMTags(in, nullptr, out);
        ADD_FAILURE() << "no error";
    } catch (const ERSException& e) {
        EXPECT_STREQ(e.what(), "Tag only dicom files require \"Content Sequence\" attribute");
    }
}

TEST_F(Dicom, ValuesTooLongForTheirLengthRefuseTheSave) {
    TRSBitmap b;
    b.Allocate(4, 4, TRSPixelFormat::rs8g);
    TIOParams p;
    p.DICOM_Tags()->SetTagString(0x0008, 0x1030, std::string(70000, 'x'), true); // LO: 16-bit length
    TMemoryStream m;
    TProgressRec prog;
    EXPECT_THROW(WriteDICOMStream(m, b, p, prog), ERSException);
}

} // namespace dicom_test
} // namespace rs
