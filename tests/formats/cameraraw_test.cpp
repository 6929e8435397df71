// Camera RAW reading: the sample DNGs (Bayer 12 and 14 bits in both byte orders, linear raw)
// decoded with each decoder setting, by the native engine from the parameters and by the
// legacy engine from its argument list, must equal LibRaw's own dcraw_emu with the same
// options sample for sample; the parameters must equal raw-identify's report. Also: the
// legacy argument list, options it must refuse, the missing plug-in library, broken files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "file_util.h"
#include "formats_started.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rscameraraw.h"
#include "rsioparams.h"
#include "rsplugins.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace cameraraw_test {

using namespace rs::test;

const std::string kDir = std::string(RS_TEST_DATA) + "/raw/";
const char* const kFiles[] = {"synthetic_rggb_12bit_le.dng", "synthetic_bggr_14bit_be.dng",
                              "synthetic_linearraw_16bit.dng"};

class CameraRAW : public FormatsStarted {
  protected:
    void SetUp() override {
        FormatsStarted::SetUp();
        fSaved = GetGlobalSettings()->CameraRawEngine();
        UseEngine(TRSImagingEngine::rsenNative);
    }
    void TearDown() override {
        UseEngine(fSaved);
        FormatsStarted::TearDown();
    }
    static void UseEngine(TRSImagingEngine E) {
        GetGlobalSettings()->SetCameraRawEngine(E);
        ActiveCameraRawEngine(true);
    }

  private:
    TRSImagingEngine fSaved = TRSImagingEngine::rsenAuto;
};

// A 16-bit (or 8-bit) binary PPM as dcraw_emu writes it.
struct Ppm {
    int W = 0, H = 0, Max = 0;
    std::vector<uint16_t> V; // samples, red green blue
};

bool ReadPpm(const std::string& Name, Ppm& P) {
    const std::vector<uint8_t> b = ReadBytes(Name);
    std::string head(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(b.size(), 64)));
    std::istringstream in(head);
    std::string magic;
    in >> magic >> P.W >> P.H >> P.Max;
    if (magic != "P6" || P.W <= 0 || P.H <= 0)
        return false;
    const size_t start = static_cast<size_t>(in.tellg()) + 1;
    const size_t n = static_cast<size_t>(P.W) * static_cast<size_t>(P.H) * 3;
    const size_t bytes = P.Max > 255 ? 2 : 1;
    if (b.size() < start + n * bytes)
        return false;
    P.V.resize(n);
    for (size_t i = 0; i < n; ++i)
        P.V[i] =
            bytes == 2 ? static_cast<uint16_t>((b[start + 2 * i] << 8) | b[start + 2 * i + 1]) : b[start + i];
    return true;
}

std::vector<uint16_t> Samples(TRSBitmap& B) {
    std::vector<uint16_t> v;
    for (int32_t y = 0; y < B.Height(); ++y) {
        const auto* row = static_cast<const uint8_t*>(B.GetScanLine(y));
        for (int32_t x = 0; x < B.Width(); ++x) {
            if (B.PixelFormat() == TRSPixelFormat::rs48RGB) {
                const auto* p = reinterpret_cast<const uint16_t*>(row) + 3 * x;
                v.insert(v.end(), {p[0], p[1], p[2]});
            } else {
                const uint8_t* p = row + 3 * x; // blue, green, red
                v.insert(v.end(), {p[2], p[1], p[0]});
            }
        }
    }
    return v;
}

// One decoder setting: how the parameters say it and how dcraw_emu is told.
struct Setting {
    const char* Name;
    std::function<void(TIOParams&)> Set;
    std::vector<std::string> Args;
};

// A slower interpolation than the quick linear one.
std::function<void(TIOParams&)> Interpolation(TRSRAWInterpolation I) {
    return [I](TIOParams& p) {
        p.SetRAW_QuickInterpolate(false);
        p.SetRAW_Interpolation(I);
    };
}

// The parameters' defaults give "-q 0" (quick linear interpolation) and, with orientation
// adjustment off, "-t 0".
std::vector<Setting> Settings() {
    using P = TIOParams;
    return {
        {"defaults", [](P&) {}, {}},
        {"camera_wb", [](P& p) { p.SetRAW_UseCameraWB(true); }, {"-w"}},
        {"auto_wb", [](P& p) { p.SetRAW_UseAutoWB(true); }, {"-a"}},
        {"vng", Interpolation(TRSRAWInterpolation::rsRAWInterpolationVNG), {"-q", "1"}},
        {"ppg", Interpolation(TRSRAWInterpolation::rsRAWInterpolationPPG), {"-q", "2"}},
        {"ahd", Interpolation(TRSRAWInterpolation::rsRAWInterpolationAHD), {"-q", "3"}},
        {"dcb", Interpolation(TRSRAWInterpolation::rsRAWInterpolationDCB), {"-q", "4"}},
        {"half_size", [](P& p) { p.SetRAW_HalfSize(true); }, {"-h"}},
        {"bright", [](P& p) { p.SetRAW_Bright(1.5); }, {"-b", "1.5"}},
        {"no_auto_bright", [](P& p) { p.SetRAW_AutoBright(false); }, {"-W"}},
        {"gamma", [](P& p) { p.SetRAW_Gamma(2.4); }, {"-g", "2.4", "4.5"}},
        {"gamma_toe", [](P& p) { p.SetRAW_GammaToeSlope(3.0); }, {"-g", "2.222", "3"}},
        {"aberration",
         [](P& p) {
             p.SetRAW_RedScale(1.002);
             p.SetRAW_BlueScale(0.998);
         },
         {"-C", "1.002", "0.998"}},
        {"four_colours", [](P& p) { p.SetRAW_FourColorRGB(true); }, {"-f"}},
        {"raw_colours",
         [](P& p) { p.SetRAW_OutputColorSpace(TRSRAWOutputColorSpace::rsrcsRAW); },
         {"-o", "0"}},
        {"adobe", [](P& p) { p.SetRAW_OutputColorSpace(TRSRAWOutputColorSpace::rsrcsADOBE); }, {"-o", "2"}},
        {"wide", [](P& p) { p.SetRAW_OutputColorSpace(TRSRAWOutputColorSpace::rsrcsWIDE); }, {"-o", "3"}},
        {"prophoto",
         [](P& p) { p.SetRAW_OutputColorSpace(TRSRAWOutputColorSpace::rsrcsPROPHOTO); },
         {"-o", "4"}},
        {"xyz", [](P& p) { p.SetRAW_OutputColorSpace(TRSRAWOutputColorSpace::rsrcsXYZ); }, {"-o", "5"}},
        {"unclip", [](P& p) { p.SetRAW_Highlight(TRSRAWHighlight::rsRAWHighlightUnclip); }, {"-H", "1"}},
        {"blend", [](P& p) { p.SetRAW_Highlight(TRSRAWHighlight::rsRAWHighlightBlend); }, {"-H", "2"}},
        {"rebuild", [](P& p) { p.SetRAW_Highlight(TRSRAWHighlight::rsRAWHighlightRebuild3); }, {"-H", "5"}},
        {"user_wb",
         [](P& p) {
             p.SetRAW_UserWhiteBalance(0, 2.0);
             p.SetRAW_UserWhiteBalance(1, 1.0);
             p.SetRAW_UserWhiteBalance(2, 1.5);
             p.SetRAW_UserWhiteBalance(3, 1.0);
         },
         {"-r", "2", "1", "1.5", "1"}},
    };
}

// dcraw_emu's output for File with Args (16 bits unless Bits8).
bool Reference(const TempDir& Dir, const std::string& File, std::vector<std::string> Args, bool Bits8,
               Ppm& Out) {
    const std::string out = Dir.File("ref.ppm");
    std::vector<std::string> cmd{"dcraw_emu"};
    if (!Bits8)
        cmd.push_back("-6");
    cmd.insert(cmd.end(), Args.begin(), Args.end());
    cmd.insert(cmd.end(), {"-Z", out, File});
    return RunTool(cmd) == 0 && ReadPpm(out, Out);
}

bool Decode(const std::string& File, const std::function<void(TIOParams&)>& Set, bool Bits8, TRSBitmap& B,
            TIOParams& Params) {
    std::unique_ptr<TRastrumIO> io = TRastrumIO::CreateFromBitmap(&B);
    io->Params().SetNativePixelFormat(!Bits8);
    Set(io->Params());
    TFileStream s(File, fmOpenRead);
    const bool ok = io->LoadFromStreamRAW(s) && !io->Aborting();
    Params.Assign(io->Params());
    return ok;
}

void CompareAll(bool Legacy) {
    RS_REQUIRE_TOOLS("dcraw_emu");
    TempDir dir;
    for (const char* f : kFiles) {
        for (const Setting& s : Settings()) {
            for (const bool bits8 : {false, true}) {
                if (Legacy &&
                    (std::string(s.Name) == "no_auto_bright" ||
                     std::string(s.Name).rfind("rebuild", 0) == 0 || std::string(s.Name) == "unclip" ||
                     std::string(s.Name) == "blend" || std::string(s.Name) == "gamma_toe" ||
                     std::string(s.Args.empty() ? "" : s.Args[0]) == "-q"))
                    continue; // not in the legacy list (interpolation only as "-q 0")
                SCOPED_TRACE(std::string(f) + " " + s.Name + (bits8 ? " 8-bit" : " 16-bit"));
                std::vector<std::string> args = s.Args;
                args.insert(args.begin(), {"-q", "0", "-t", "0"});
                if (!Legacy) // the native engine always sets the curve
                    args.insert(args.begin(), {"-g", "2.222", "4.5"});
                Ppm ref;
                ASSERT_TRUE(Reference(dir, kDir + f, args, bits8, ref));
                TRSBitmap b;
                TIOParams p;
                ASSERT_TRUE(Decode(kDir + f, s.Set, bits8, b, p));
                ASSERT_EQ(b.PixelFormat(), bits8 ? TRSPixelFormat::rs24RGB : TRSPixelFormat::rs48RGB);
                ASSERT_EQ(b.Width(), ref.W);
                ASSERT_EQ(b.Height(), ref.H);
                EXPECT_EQ(p.BitsPerSample(), bits8 ? 8 : 16);
                EXPECT_EQ(p.SamplesPerPixel(), 3);
                EXPECT_TRUE(Samples(b) == ref.V);
            }
        }
    }
}

TEST_F(CameraRAW, NativeEngineEqualsDcrawEmuForEachSetting) {
    CompareAll(false);
}

TEST_F(CameraRAW, LegacyEngineEqualsDcrawEmuForEachArgument) {
    UseEngine(TRSImagingEngine::rsenLegacy);
    ASSERT_EQ(ActiveCameraRawEngine(), TRSImagingEngine::rsenLegacy);
    CompareAll(true);
    // Options of the list given as extra words: interpolation and the decoder's orientation.
    RS_REQUIRE_TOOLS("dcraw_emu");
    TempDir dir;
    Ppm ref;
    ASSERT_TRUE(Reference(dir, kDir + kFiles[0], {"-q", "3", "-t", "5"}, false, ref));
    TRSBitmap b;
    TIOParams p;
    ASSERT_TRUE(Decode(
        kDir + kFiles[0], [](TIOParams& q) { q.SetRAW_ExtraParams("  -q 3   -t 5 "); }, false, b, p));
    EXPECT_EQ(b.Width(), ref.W);
    EXPECT_TRUE(Samples(b) == ref.V);
}

TEST_F(CameraRAW, LegacyArgumentList) {
    struct Case {
        const char* Name;
        std::function<void(TIOParams&)> Set;
        bool Preview;
        std::vector<std::string> Expected;
    };
    const Case cases[] = {
        {"defaults", [](TIOParams&) {}, false, {"par.000", "-q", "0", "-t", "0", "par.111"}},
        {"preview", [](TIOParams&) {}, true, {"par.000", "-i", "par.111"}},
        {"gamma_default_adds_nothing",
         [](TIOParams& p) { p.SetRAW_Gamma(2.222); },
         false,
         {"par.000", "-q", "0", "-t", "0", "par.111"}},
        {"gamma_2_4",
         [](TIOParams& p) {
             p.SetRAW_Gamma(2.4);
             p.SetRAW_QuickInterpolate(false);
             p.SetEnableAdjustOrientation(true);
         },
         false,
         {"par.000", "-g", "2.4", "4.5", "par.111"}},
        {"all",
         [](TIOParams& p) {
             p.SetNativePixelFormat(true);
             p.SetRAW_HalfSize(true);
             p.SetRAW_UseAutoWB(true);
             p.SetRAW_UseCameraWB(true);
             p.SetRAW_Bright(0.5);
             p.SetRAW_RedScale(1.25);
             p.SetRAW_FourColorRGB(true);
             p.SetRAW_OutputColorSpace(TRSRAWOutputColorSpace::rsrcsXYZ);
             p.SetRAW_UserWhiteBalance(2, 1.5);
             p.SetRAW_ExtraParams("-e");
         },
         false,
         {"par.000", "-6", "-h", "-q", "0", "-a", "-w",  "-b", "0.5", "-C", "1.25", "1",
          "-f",      "-o", "5",  "-r", "0", "0",  "1.5", "0",  "-t",  "0",  "-e",   "par.111"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TIOParams p;
        c.Set(p);
        EXPECT_EQ(RAWLegacyArguments(p, c.Preview), c.Expected);
    }
}

TEST_F(CameraRAW, LegacyEngineRefusesOtherOptions) {
    UseEngine(TRSImagingEngine::rsenLegacy);
    TempDir dir;
    WriteAll(dir.File("dead.txt"), std::string("1 1 0\n"));
    const std::string refused[] = {"-P " + dir.File("dead.txt"),
                                   "-K " + dir.File("dead.txt"),
                                   "-W",
                                   "-q",
                                   "-q 9",
                                   "-b x",
                                   "-r 1 1 1",
                                   "-p embed",
                                   "--help"};
    for (const std::string& extra : refused) {
        SCOPED_TRACE(extra);
        TRSBitmap b;
        TIOParams p;
        EXPECT_FALSE(Decode(
            kDir + kFiles[0], [&](TIOParams& q) { q.SetRAW_ExtraParams(extra); }, false, b, p));
    }
}

// raw-identify's value of Key ("Key: value"), or empty.
std::string Field(const std::string& Report, const std::string& Key) {
    std::istringstream in(Report);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(Key + ":", 0) == 0) {
            std::string v = line.substr(Key.size() + 1);
            v.erase(0, v.find_first_not_of(" \t"));
            return v;
        }
    return "";
}

TEST_F(CameraRAW, ParametersEqualRawIdentify) {
    RS_REQUIRE_TOOLS("raw-identify");
    for (const char* f : kFiles) {
        SCOPED_TRACE(f);
        std::string report;
        ASSERT_EQ(RunToolCapture({"raw-identify", "-v", kDir + f}, report), 0);
        TRastrumIO io;
        TFileStream s(kDir + f, fmOpenRead);
        ASSERT_TRUE(io.ParamsFromStream(s, 20));
        const TIOParams& p = io.Params();
        EXPECT_EQ(Field(report, "Camera").rfind(p.EXIF_Make() + " " + p.EXIF_Model(), 0), 0u)
            << Field(report, "Camera");
        EXPECT_EQ(Field(report, "Full size"),
                  std::to_string(p.OriginalWidth()) + " x " + std::to_string(p.OriginalHeight()));
        EXPECT_EQ(Field(report, "Output size"),
                  std::to_string(p.Width()) + " x " + std::to_string(p.Height()));
        EXPECT_EQ(Field(report, "Number of raw images"), std::to_string(p.ImageCount()));
        EXPECT_EQ(Field(report, "ISO speed"), std::to_string(p.EXIF_ISOSpeedRatings(0)));
        EXPECT_EQ(p.FileType(), 20);
    }
}

TEST_F(CameraRAW, PluginLibraryEngineRaisesAndDetectsNothing) {
    GetGlobalSettings()->SetResolvedCameraRawEngine(TRSImagingEngine::rsenDLL);
    ASSERT_EQ(ActiveCameraRawEngine(), TRSImagingEngine::rsenDLL);
    TFileStream s(kDir + kFiles[0], fmOpenRead);
    TRSBitmap b;
    TIOParams p;
    TProgressRec pr;
    try {
        ReadRAWStream(s, b, p, false, pr);
        ADD_FAILURE() << "no exception";
    } catch (const ERSRAWException& e) {
        EXPECT_NE(std::string(e.what()).find("was not found, or is outdated (Version expected: "),
                  std::string::npos);
    }
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_FALSE(IsRAWStream(s));
    UseEngine(TRSImagingEngine::rsenNative);
    s.SetPosition(0);
    EXPECT_TRUE(IsRAWStream(s));
    EXPECT_EQ(s.Position(), 0);
}

TEST_F(CameraRAW, BrokenFilesFailCleanly) {
    const std::vector<uint8_t> good = ReadBytes(kDir + kFiles[1]);
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"truncated", ReadBytes(kDir + "bad_truncated_50pct.dng")},
        {"header_only", std::vector<uint8_t>(good.begin(), good.begin() + 16)},
        {"zeros", std::vector<uint8_t>(4096, 0)},
        {"empty", {}},
    };
    for (const bool legacy : {false, true}) {
        UseEngine(legacy ? TRSImagingEngine::rsenLegacy : TRSImagingEngine::rsenNative);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.first) + (legacy ? " legacy" : " native"));
            TMemoryStream s;
            if (!c.second.empty())
                s.WriteBuffer(c.second.data(), static_cast<int64_t>(c.second.size()));
            s.SetPosition(0);
            TRSBitmap b;
            std::unique_ptr<TRastrumIO> io = TRastrumIO::CreateFromBitmap(&b);
            io->LoadFromStreamRAW(s);
            // A truncated file may still decode (the decoder fills what is missing); the
            // others fail, leaving no image.
            if (std::string(c.first) != "truncated") {
                EXPECT_TRUE(io->Aborting());
                EXPECT_TRUE(b.IsEmpty());
            }
        }
    }
}

TEST_F(CameraRAW, ProgressRunsFromZeroAndAbortStops) {
    TFileStream s(kDir + kFiles[0], fmOpenRead);
    TRSBitmap b;
    TIOParams p;
    p.SetNativePixelFormat(true);
    bool aborting = false;
    std::vector<int32_t> seen;
    TProgressRec pr;
    pr.Aborting = &aborting;
    pr.OnProgress = [&](TObject*, int32_t per) { seen.push_back(per); };
    ReadRAWStream(s, b, p, false, pr);
    ASSERT_FALSE(aborting);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 0);
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GE(seen[i], seen[i - 1]);
        EXPECT_LE(seen[i], 100);
    }
    // Asking to stop from the first report ends the decode without an image.
    s.SetPosition(0);
    TRSBitmap stopped;
    pr.OnProgress = [&](TObject*, int32_t) { aborting = true; };
    ReadRAWStream(s, stopped, p, false, pr);
    EXPECT_TRUE(aborting);
    EXPECT_TRUE(stopped.IsEmpty());
}

// A sample given a resolution of 72 per centimetre and orientation 6 by exiftool: 182 DPI;
// with orientation adjustment the decoder turns the image as dcraw_emu does, without it the
// image stays as stored.
TEST_F(CameraRAW, ResolutionInCentimetresAndOrientation) {
    RS_REQUIRE_TOOLS("exiftool", "dcraw_emu");
    TempDir dir;
    const std::string f = dir.File("turned.dng");
    WriteAll(f, ReadBytes(kDir + kFiles[0]));
    ASSERT_EQ(RunTool({"exiftool", "-q", "-overwrite_original", "-n", "-XResolution=72", "-YResolution=72",
                       "-ResolutionUnit=3", "-Orientation=6", f}),
              0);
    for (const bool adjust : {true, false}) {
        SCOPED_TRACE(adjust ? "adjusted" : "as stored");
        TFileStream s(f, fmOpenRead);
        TRSBitmap b;
        TIOParams p;
        p.SetNativePixelFormat(true);
        p.SetEnableAdjustOrientation(adjust);
        TProgressRec pr;
        bool aborting = false;
        pr.Aborting = &aborting;
        ReadRAWStream(s, b, p, false, pr);
        ASSERT_FALSE(aborting);
        EXPECT_EQ(p.DpiX(), 182);
        EXPECT_EQ(p.DpiY(), 182);
        Ppm ref;
        std::vector<std::string> args{"-g", "2.222", "4.5", "-q", "0"};
        if (!adjust)
            args.insert(args.end(), {"-t", "0"});
        ASSERT_TRUE(Reference(dir, f, args, false, ref));
        EXPECT_EQ(b.Width(), adjust ? 64 : 96);
        ASSERT_EQ(b.Width(), ref.W);
        ASSERT_EQ(b.Height(), ref.H);
        EXPECT_TRUE(Samples(b) == ref.V);
    }
}

} // namespace cameraraw_test
} // namespace rs
