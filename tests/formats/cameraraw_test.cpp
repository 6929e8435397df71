// Camera RAW reading: the sample DNGs (Bayer 12 and 14 bits in both byte orders, linear raw)
// and DNGs made here with our TIFF directory writer (four colour filter patterns, 12 to 16
// bits, both byte orders, linear raw, RGB previews, EXIF, orientation 6) decoded with each
// decoder setting, by the native engine from the parameters and by the
// legacy engine from its argument list, must equal LibRaw's own dcraw_emu with the same
// options sample for sample; the parameters must equal raw-identify's report. Also: the
// legacy argument list, options it must refuse, the missing plug-in library, broken files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <utility>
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
#include "rsxclasses.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace cameraraw_test {

using namespace rs::test;

// The path ends in a slash, so the tests append a bare file name to it.
const std::string kDir = std::string(RS_TEST_DATA) + "/raw/";
// The order matters to tests that need a single file: index 0 serves the extra-words, plug-in,
// progress, orientation and storage tests, and index 1 supplies the first 16 bytes for the
// broken-file test.
const char* const kFiles[] = {"synthetic_rggb_12bit_le.dng", "synthetic_bggr_14bit_be.dng",
                              "synthetic_linearraw_16bit.dng"};

// The engine choice lives in the global settings, so a test that changes it would affect those run
// after it. The fixture starts each test on the native engine and puts back whatever was set
// before.
class CameraRAW : public FormatsStarted {
  protected:
    // The base fixture is started first, and the setting is saved before UseEngine overwrites it;
    // swapping the last two steps would save the native engine and lose the real value.
    void SetUp() override {
        FormatsStarted::SetUp();
        fSaved = GetGlobalSettings()->CameraRawEngine();
        UseEngine(TRSImagingEngine::rsenNative);
    }
    void TearDown() override {
        UseEngine(fSaved);
        FormatsStarted::TearDown();
    }
    // The setting alone is not enough, because the engine in use is kept separately as a resolved
    // value. The call with true follows each change so that the two agree; it also brings the
    // native engine back after the plug-in test has set the resolved value directly.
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

// Returns false on a wrong magic word, a size that is not positive, or too few sample bytes. P may
// already hold the header's numbers by then, so callers must not use it after a failure. Bytes
// beyond the last sample are ignored.
bool ReadPpm(const std::string& Name, Ppm& P) {
    const std::vector<uint8_t> b = ReadBytes(Name);
    // The header is three short lines of text, so only the first 64 bytes are parsed as such; the
    // minimum keeps the range valid for a shorter or empty file.
    std::string head(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(b.size(), 64)));
    std::istringstream in(head);
    std::string magic;
    in >> magic >> P.W >> P.H >> P.Max;
    if (magic != "P6" || P.W <= 0 || P.H <= 0)
        return false;
    // After the maximum is read the position stands on the single whitespace byte that ends the
    // header, and the samples begin one further. With "P6", "96 64" and "65535" each followed by a
    // newline, the position is 14 and the samples start at byte 15.
    const size_t start = static_cast<size_t>(in.tellg()) + 1;
    const size_t n = static_cast<size_t>(P.W) * static_cast<size_t>(P.H) * 3;
    // PPM stores a sample in two bytes, high byte first, once the maximum exceeds 255, which is
    // why the loop below joins the bytes itself instead of copying them in the machine's order.
    const size_t bytes = P.Max > 255 ? 2 : 1;
    if (b.size() < start + n * bytes)
        return false;
    P.V.resize(n);
    for (size_t i = 0; i < n; ++i)
        P.V[i] =
            bytes == 2 ? static_cast<uint16_t>((b[start + 2 * i] << 8) | b[start + 2 * i + 1]) : b[start + i];
    return true;
}

// Flattens the bitmap to the order of Ppm::V: top row first, red green blue in each pixel. Going
// through GetScanLine makes the result independent of how the rows are stored and leaves out any
// padding at their ends.
std::vector<uint16_t> Samples(TRSBitmap& B) {
    std::vector<uint16_t> v;
    for (int32_t y = 0; y < B.Height(); ++y) {
        const auto* row = static_cast<const uint8_t*>(B.GetScanLine(y));
        for (int32_t x = 0; x < B.Width(); ++x) {
            // Every format other than rs48RGB is read as three bytes per pixel, so a caller that
            // is not sure of the format has to check it before calling this.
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
    // Used in the failure trace and also by CompareAll to pick the settings it leaves out for the
    // legacy engine, so renaming a setting can change what is tested there.
    const char* Name;
    std::function<void(TIOParams&)> Set;
    // Only what differs from the common options. CompareAll puts those in front, and dcraw_emu
    // lets the later of two equal options win: "-q 0" followed by "-q 1" interpolates with method
    // 1.
    std::vector<std::string> Args;
};

// A slower interpolation than the quick linear one.
std::function<void(TIOParams&)> Interpolation(TRSRAWInterpolation I) {
    // The method is captured by value because the function is stored in a Setting and runs long
    // after this call has returned.
    return [I](TIOParams& p) {
        // Quick interpolation is on by default and means "-q 0", so it has to be switched off for
        // the chosen method to count.
        p.SetRAW_QuickInterpolate(false);
        p.SetRAW_Interpolation(I);
    };
}

// The parameters' defaults give "-q 0" (quick linear interpolation) and, with orientation
// adjustment off, "-t 0".
std::vector<Setting> Settings() {
    using P = TIOParams;
    // Where an option takes several numbers, all of them are given even if the parameter changes
    // just one: a gamma of 2.4 keeps the toe slope of 4.5, and a toe slope of 3 keeps the gamma of
    // 2.222.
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
             // Two separate parameters become the two numbers of one "-C" option, red first.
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
             // The index is the position in "-r", whose order is red, green, blue, second green.
             // All four are set, since an index left out would reach the decoder as 0.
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
    // Each call in the same directory overwrites this file. A failed run could leave the previous
    // picture in place, so the exit code is tested first and the file is read only after a
    // success.
    const std::string out = Dir.File("ref.ppm");
    std::vector<std::string> cmd{"dcraw_emu"};
    if (!Bits8)
        cmd.push_back("-6");
    // The caller's options keep their order, since a repeated option is decided by its last
    // occurrence; the input file has to come after all options.
    cmd.insert(cmd.end(), Args.begin(), Args.end());
    cmd.insert(cmd.end(), {"-Z", out, File});
    return RunTool(cmd) == 0 && ReadPpm(out, Out);
}

// Decodes through TRastrumIO, the way an application would, with B as the target. Params receives
// a copy of the parameters as they stand after the load, also when it failed.
bool Decode(const std::string& File, const std::function<void(TIOParams&)>& Set, bool Bits8, TRSBitmap& B,
            TIOParams& Params) {
    std::unique_ptr<TRastrumIO> io = TRastrumIO::CreateFromBitmap(&B);
    // Keeping the native format gives 48-bit pixels; without it the result is 24-bit, to be
    // compared with dcraw_emu run without "-6". Set runs afterwards and could therefore override
    // this choice.
    io->Params().SetNativePixelFormat(!Bits8);
    Set(io->Params());
    TFileStream s(File, fmOpenRead);
    // A decode counts as good only if the load returned true and the object was not left aborting.
    const bool ok = io->LoadFromStreamRAW(s) && !io->Aborting();
    // The parameters belong to io, which is destroyed on return, so they are copied out here.
    Params.Assign(io->Params());
    return ok;
}

// A full read of S by the reader itself; true when it did not abort.
bool ReadWhole(TStream& S, TRSBitmap& B, TIOParams& P) {
    TProgressRec pr;
    bool aborting = false;
    // The reader reports failure through this pointer, so the flag has to outlive the call.
    pr.Aborting = &aborting;
    ReadRAWStream(S, B, P, false, pr);
    return !aborting;
}

// The sample files' paths.
std::vector<std::string> SampleFiles() {
    std::vector<std::string> v;
    for (const char* f : kFiles)
        v.push_back(kDir + f);
    return v;
}

// Runs every file with every setting at both depths on the engine active at the time; the caller
// selects that engine and passes a matching Legacy. A failed ASSERT ends this function only, and
// the calling test then goes on with its next statement.
void CompareAll(bool Legacy, const std::vector<std::string>& Files) {
    RS_REQUIRE_TOOLS("dcraw_emu");
    TempDir dir;
    for (const std::string& f : Files) {
        for (const Setting& s : Settings()) {
            for (const bool bits8 : {false, true}) {
                // Interpolation settings are recognised by their first option and the others by
                // name, so a new setting that the legacy list cannot express must be added here.
                // The check for empty Args protects "defaults", which has no first option.
                if (Legacy &&
                    (std::string(s.Name) == "no_auto_bright" ||
                     std::string(s.Name).rfind("rebuild", 0) == 0 || std::string(s.Name) == "unclip" ||
                     std::string(s.Name) == "blend" || std::string(s.Name) == "gamma_toe" ||
                     std::string(s.Args.empty() ? "" : s.Args[0]) == "-q"))
                    continue; // not in the legacy list (interpolation only as "-q 0")
                SCOPED_TRACE(f + " " + s.Name + (bits8 ? " 8-bit" : " 16-bit"));
                std::vector<std::string> args = s.Args;
                // Inserted in front so that the setting's own options come later and win. For
                // "vng" on the native engine the full list is -g 2.222 4.5 -q 0 -t 0 -q 1. The
                // legacy engine gets no "-g" here because its list adds nothing for the default
                // gamma.
                args.insert(args.begin(), {"-q", "0", "-t", "0"});
                if (!Legacy) // the native engine always sets the curve
                    args.insert(args.begin(), {"-g", "2.222", "4.5"});
                Ppm ref;
                ASSERT_TRUE(Reference(dir, f, args, bits8, ref));
                TRSBitmap b;
                TIOParams p;
                ASSERT_TRUE(Decode(f, s.Set, bits8, b, p));
                // Format and size are fatal checks and come first: Samples chooses its byte layout
                // from the format, and comparing samples of pictures with different sizes would
                // say nothing useful.
                ASSERT_EQ(b.PixelFormat(), bits8 ? TRSPixelFormat::rs24RGB : TRSPixelFormat::rs48RGB);
                ASSERT_EQ(b.Width(), ref.W);
                ASSERT_EQ(b.Height(), ref.H);
                EXPECT_EQ(p.BitsPerSample(), bits8 ? 8 : 16);
                EXPECT_EQ(p.SamplesPerPixel(), 3);
                // Compared as a single boolean, so a mismatch reports the file, setting and depth
                // from the trace and not a dump of sample values.
                EXPECT_TRUE(Samples(b) == ref.V);
            }
        }
    }
}

TEST_F(CameraRAW, NativeEngineEqualsDcrawEmuForEachSetting) {
    CompareAll(false, SampleFiles());
}

TEST_F(CameraRAW, LegacyEngineEqualsDcrawEmuForEachArgument) {
    UseEngine(TRSImagingEngine::rsenLegacy);
    // Without this check a fallback to another engine would go unnoticed, and the comparison would
    // then test the wrong one.
    ASSERT_EQ(ActiveCameraRawEngine(), TRSImagingEngine::rsenLegacy);
    CompareAll(true, SampleFiles());
    // Options of the list given as extra words: interpolation and the decoder's orientation.
    RS_REQUIRE_TOOLS("dcraw_emu");
    TempDir dir;
    Ppm ref;
    ASSERT_TRUE(Reference(dir, kDir + kFiles[0], {"-q", "3", "-t", "5"}, false, ref));
    TRSBitmap b;
    TIOParams p;
    // The uneven spaces check that the text is split into four clean words. Extra words come last
    // in the argument list, after "-q 0 -t 0", so these override them. The sample is 96 x 64, so
    // the quarter turn also shows in the width.
    ASSERT_TRUE(Decode(
        kDir + kFiles[0], [](TIOParams& q) { q.SetRAW_ExtraParams("  -q 3   -t 5 "); }, false, b, p));
    EXPECT_EQ(b.Width(), ref.W);
    EXPECT_TRUE(Samples(b) == ref.V);
}

// Checks the list as text, without decoding anything. The whole vector is compared, so order,
// number formatting and the fixed first and last words all count.
TEST_F(CameraRAW, LegacyArgumentList) {
    struct Case {
        const char* Name;
        std::function<void(TIOParams&)> Set;
        // A preview replaces the decoding options by a single "-i": even the default "-q 0 -t 0"
        // is gone.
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
             // Three effects in one case: a gamma other than 2.222 adds "-g" with the default toe
             // slope, switching quick interpolation off removes "-q 0", and allowing orientation
             // adjustment removes "-t 0".
             p.SetRAW_Gamma(2.4);
             p.SetRAW_QuickInterpolate(false);
             p.SetEnableAdjustOrientation(true);
         },
         false,
         {"par.000", "-g", "2.4", "4.5", "par.111"}},
        {"all",
         [](TIOParams& p) {
             // The expected order is the list's own and not that of these calls. Options with
             // several numbers are filled up from the defaults: only the red scale is set, giving
             // "-C 1.25 1", and only multiplier 2, giving "-r 0 0 1.5 0".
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
    // The file really exists, so the "-P" and "-K" cases cannot fail merely because their file is
    // missing.
    WriteAll(dir.File("dead.txt"), std::string("1 1 0\n"));
    // The cases cover options that name a file, options outside the legacy list, a missing value
    // ("-q"), a value out of range ("-q 9"), one that is not a number ("-b x") and too few values
    // ("-r" with three of its four).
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
            // For a value of blanks only the search returns npos, and erasing that many characters
            // leaves an empty string.
            v.erase(0, v.find_first_not_of(" \t"));
            return v;
        }
    return "";
}

// raw-identify's report of File (into Report) against our parameters (into P).
void ExpectRawIdentify(const std::string& File, TIOParams& P, std::string& Report) {
    ASSERT_EQ(RunToolCapture({"raw-identify", "-v", File}, Report), 0);
    TRastrumIO io;
    TFileStream s(File, fmOpenRead);
    // The file type is passed in explicitly, and the last check below expects the same number back
    // in the parameters.
    ASSERT_TRUE(io.ParamsFromStream(s, 20));
    P.Assign(io.Params());
    // Only the beginning is compared, because the report may add text after the make and model on
    // that line.
    EXPECT_EQ(Field(Report, "Camera").rfind(P.EXIF_Make() + " " + P.EXIF_Model(), 0), 0u)
        << Field(Report, "Camera");
    EXPECT_EQ(Field(Report, "Full size"),
              std::to_string(P.OriginalWidth()) + " x " + std::to_string(P.OriginalHeight()));
    EXPECT_EQ(Field(Report, "Output size"), std::to_string(P.Width()) + " x " + std::to_string(P.Height()));
    EXPECT_EQ(Field(Report, "Number of raw images"), std::to_string(P.ImageCount()));
    EXPECT_EQ(Field(Report, "ISO speed"), std::to_string(P.EXIF_ISOSpeedRatings(0)));
    EXPECT_EQ(P.FileType(), 20);
}

TEST_F(CameraRAW, ParametersEqualRawIdentify) {
    RS_REQUIRE_TOOLS("raw-identify");
    for (const char* f : kFiles) {
        SCOPED_TRACE(f);
        std::string report;
        TIOParams p;
        ExpectRawIdentify(kDir + f, p, report);
    }
}

TEST_F(CameraRAW, PluginLibraryEngineRaisesAndDetectsNothing) {
    // Sets the resolved engine directly and not the setting, so the plug-in engine is active
    // whether or not a library is present. UseEngine would resolve it again.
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
        // Only the fixed part of the message is checked, so the test does not depend on the
        // library's name or the expected version.
        EXPECT_NE(std::string(e.what()).find("was not found, or is outdated (Version expected: "),
                  std::string::npos);
    }
    EXPECT_TRUE(b.IsEmpty());
    // Detection has to answer false here where reading throws, so that probing a stream of unknown
    // type does not fail for want of the library.
    EXPECT_FALSE(IsRAWStream(s));
    UseEngine(TRSImagingEngine::rsenNative);
    // Puts the stream back at the file's start whatever the earlier calls did to the position. The
    // check that follows shows that detection itself leaves the position unchanged.
    s.SetPosition(0);
    EXPECT_TRUE(IsRAWStream(s));
    EXPECT_EQ(s.Position(), 0);
}

TEST_F(CameraRAW, BrokenFilesFailCleanly) {
    const std::vector<uint8_t> good = ReadBytes(kDir + kFiles[1]);
    // Sixteen bytes cannot hold a usable TIFF: the header takes 8, and a directory with a single
    // entry needs 18 more. The zeros fail on the missing byte order mark, and the last case has no
    // bytes at all.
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
            // An empty vector may have a null data pointer, so nothing is written for it.
            if (!c.second.empty())
                s.WriteBuffer(c.second.data(), static_cast<int64_t>(c.second.size()));
            s.SetPosition(0);
            TRSBitmap b;
            std::unique_ptr<TRastrumIO> io = TRastrumIO::CreateFromBitmap(&b);
            // The result is not tested here because it may differ for the truncated file. What
            // every case does require is that the load returns without an exception.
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

// Pixel data the file does not hold (a strip placed past its end) reads as zeros: the picture
// is the one the decoder makes of zero data (4,122 of its 9,660 samples are 0, the rest come
// from its processing), the same on every read wherever the file stands in its stream. It once
// held whatever the decoder's buffer held before (the sanitizer build fills new buffers with a
// non-zero byte, which gave another picture here; in a long run the result followed the files
// read before).
TEST_F(CameraRAW, PixelDataPastTheEndReadsAsZeros) {
    UseEngine(TRSImagingEngine::rsenNative);
    const std::vector<uint8_t> bytes = ReadBytes(kDir + "cfa_strips_past_end.tif");
    ASSERT_FALSE(bytes.empty());
    // The second start is odd, so offsets inside the file become unaligned in the stream, and a
    // reader that took them from the stream's beginning would fetch other bytes.
    for (const int64_t at : {0, 7}) {
        SCOPED_TRACE(at);
        TMemoryStream s;
        // Writes the first 0 or 7 characters of the text, so the file starts exactly at the
        // position set below.
        s.WriteBuffer("RS-RAW!", at);
        s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        s.SetPosition(at);
        TRSBitmap b;
        TIOParams p;
        p.SetNativePixelFormat(true);
        ASSERT_TRUE(ReadWhole(s, b, p));
        ASSERT_FALSE(b.IsEmpty());
        const std::vector<uint16_t> v = Samples(b);
        // 9,660 samples are 3,220 pixels of three. The number of zeros and the total below pin the
        // picture without a stored reference image; both must come out equal for the two start
        // positions.
        ASSERT_EQ(v.size(), 9660u);
        EXPECT_EQ(std::count(v.begin(), v.end(), uint16_t{0}), 4122);
        EXPECT_EQ(std::accumulate(v.begin(), v.end(), uint64_t{0}), uint64_t{180013917});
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
    // Starts at 1 because each report is compared with the one before it. Equal neighbours are
    // allowed; going back or passing 100 is not.
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GE(seen[i], seen[i - 1]);
        EXPECT_LE(seen[i], 100);
    }
    // Asking to stop from the first report ends the decode without an image.
    s.SetPosition(0);
    // A fresh bitmap, since b still holds the picture of the first read and could not show that
    // the second left none.
    TRSBitmap stopped;
    // pr.Aborting still points to this flag, so the callback asks for the stop through the same
    // variable the reader watches. It was false until now, as asserted after the first read.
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
    // exiftool changes the file in place, so it works on a copy in the temporary directory and the
    // shared sample stays untouched.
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
        ASSERT_TRUE(ReadWhole(s, b, p));
        // 72 per centimetre times 2.54 is 182.88 per inch, and the fraction is cut off, not
        // rounded.
        EXPECT_EQ(p.DpiX(), 182);
        EXPECT_EQ(p.DpiY(), 182);
        Ppm ref;
        std::vector<std::string> args{"-g", "2.222", "4.5", "-q", "0"};
        // Without "-t", dcraw_emu follows the orientation stored in the file, which is the
        // counterpart of adjusting; "-t 0" keeps the image as stored.
        if (!adjust)
            args.insert(args.end(), {"-t", "0"});
        ASSERT_TRUE(Reference(dir, f, args, false, ref));
        // The fixed widths prove that the turn took place: the sample is 96 x 64, so a quarter
        // turn makes it 64 wide. Agreement with the reference alone would also hold if neither
        // side had turned it.
        EXPECT_EQ(b.Width(), adjust ? 64 : 96);
        ASSERT_EQ(b.Width(), ref.W);
        ASSERT_EQ(b.Height(), ref.H);
        EXPECT_TRUE(Samples(b) == ref.V);
    }
}

// --- DNGs made here ------------------------------------------------------------------------

// A DNG described: the raw (a 2 x 2 colour filter pattern or linear RGB), its white level,
// the byte order, an uncompressed RGB preview, EXIF and orientation.
struct MadeDng {
    const char* Name;
    int W, H;
    // Either empty or exactly four entries in the order top left, top right, bottom left, bottom
    // right; MakeDng indexes it without a check.
    std::vector<uint8_t> Cfa; // the pattern's four colours (0 red, 1 green, 2 blue); empty: linear raw
    // Samples are stored in 16-bit words whatever this says; it limits their values and is
    // recorded in the white level.
    int Bits;                 // the white level is 2^Bits - 1
    bool BigEndian;
    // A preview also changes the file's structure: its directory then comes first and the raw's
    // directory hangs below it.
    int PreviewW, PreviewH; // 0: none
    int Orientation;
    int Iso;
    double Exposure, Focal;
    double ResolutionPerCm; // 0: none
};

// A value at an even position of the stream, entered into the directory with its own count.
void DngValue(TStream& S, TRSTIFFIFDWriter& W, uint16_t Tag, uint16_t Type, uint32_t Count,
              const std::vector<uint8_t>& Bytes) {
    // TIFF wants values to begin on a word boundary, so one zero byte is added after data of odd
    // length. The position is taken after that padding.
    if (S.Position() % 2 != 0)
        S.WriteBuffer("\0", 1);
    const auto at = static_cast<uint32_t>(S.Position());
    if (!Bytes.empty())
        S.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    // The entry's value field receives the position. For data longer than four bytes that is the
    // offset TIFF expects; for a single LONG it is the value itself, which is how the strip
    // offsets are entered before their strips are written.
    W.AddTag(Tag, Type, Count, at);
}

std::vector<uint8_t> Le32s(const std::vector<int32_t>& V) {
    std::vector<uint8_t> b;
    // The conversion to unsigned makes the shifts well defined for negative numbers: -1000 is
    // FFFFFC18 in hexadecimal and gives the bytes 18 FC FF FF.
    for (int32_t v : V)
        for (int k = 0; k < 4; ++k)
            b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
    return b;
}

// Turns a little-endian TIFF (directories reached through the first one, SubIFDs and the
// EXIF directory) into the same file in big-endian order, 16-bit strips included.
std::vector<uint8_t> ToBigEndian(const std::vector<uint8_t>& In) {
    // All numbers are read from In, which stays little-endian, and all swaps are made in this
    // copy. A count or offset can therefore still be read after its bytes have been swapped.
    std::vector<uint8_t> out = In;
    auto u16 = [&](size_t At) { return static_cast<uint32_t>(In[At] | (In[At + 1] << 8)); };
    auto u32 = [&](size_t At) { return u16(At) | (u16(At + 2) << 16); };
    auto swap = [&](size_t At, int Size) { std::reverse(out.begin() + At, out.begin() + At + Size); };
    // A rational is two 4-byte numbers, so it is swapped as two units; reversing all eight bytes
    // would exchange numerator and denominator. Types of single bytes, such as text, fall to the
    // default and stay as they are.
    auto unit = [](uint32_t Type) { // bytes of one swapped unit and units per element
        switch (Type) {
        case 3:
        case 8:
            return std::pair{2, 1};
        case 4:
        case 9:
        case 11:
        case 13:
            return std::pair{4, 1};
        case 5:
        case 10:
            return std::pair{4, 2};
        case 12:
            return std::pair{8, 1};
        default:
            return std::pair{1, 1};
        }
    };
    // A std::function because it calls itself for the directories that an entry points to.
    std::function<void(size_t)> ifd = [&](size_t At) {
        const uint32_t n = u16(At);
        swap(At, 2);
        uint32_t bits = 0;
        std::vector<uint32_t> strips, counts;
        for (uint32_t i = 0; i < n; ++i) {
            const size_t e = At + 2 + 12 * i;
            const uint32_t tag = u16(e), type = u16(e + 2), count = u32(e + 4);
            const auto [size, per] = unit(type);
            const size_t bytes = size_t{count} * size * per;
            // Values of up to four bytes stand in the entry itself, longer ones at the offset it
            // holds. Two SHORTs are in place, while three take six bytes and live elsewhere.
            const size_t value = bytes <= 4 ? e + 8 : u32(e + 8);
            for (size_t k = 0; size > 1 && k < size_t{count} * per; ++k)
                swap(value + k * size, size);
            std::vector<uint32_t> values;
            for (uint32_t k = 0; k < count && (type == 3 || type == 4); ++k)
                values.push_back(type == 3 ? u16(value + 2 * k) : u32(value + 4 * k));
            swap(e, 2), swap(e + 2, 2), swap(e + 4, 4);
            // The field is swapped as a whole only when it holds an offset. A value in place was
            // already swapped by its own unit: the SHORT 1 goes from 01 00 00 00 to 00 01 00 00,
            // and a second swap over four bytes would destroy it.
            if (bytes > 4)
                swap(e + 8, 4);
            if (tag == 258)
                bits = values.at(0);
            else if (tag == 273)
                strips = values;
            else if (tag == 279)
                counts = values;
            else if (tag == 330 || tag == 34665)
                for (uint32_t v : values)
                    ifd(v);
        }
        // The link to a following directory is swapped but not followed, so directories chained
        // that way would keep their old byte order.
        swap(At + 2 + 12 * n, 4);
        // Done after the loop because depth, strip offsets and byte counts come from three
        // different entries. Strips of 8-bit samples, such as the preview's, have no byte order
        // and are left alone.
        for (size_t s = 0; bits == 16 && s < strips.size(); ++s)
            for (size_t k = 0; k + 1 < counts.at(s); k += 2)
                swap(strips[s] + k, 2);
    };
    out[0] = out[1] = 'M';
    swap(2, 2);
    swap(4, 4);
    ifd(u32(4));
    return out;
}

// The raw sample at (X, Y) of colour C (linear raw: three per pixel).
uint16_t DngSample(const MadeDng& D, int X, int Y, int C) {
    const uint32_t white = (1u << D.Bits) - 1;
    // The remainder keeps samples below the white level. With 12 bits the level is 4095, and
    // column 1, row 0, colour 1 gives (613 + 977) * 37 = 58830, which leaves 1500. The formula has
    // no random part, so making the same DNG again gives the same samples.
    return static_cast<uint16_t>((static_cast<uint32_t>(X * 613 + Y * 419 + C * 977) * 37u) % white);
}

// Writes the DNG with our directory writer; its path.
std::string MakeDng(const TempDir& Dir, const MadeDng& D) {
    TMemoryStream s;
    // The last four bytes are the offset of the first directory, which is not known yet. They are
    // filled in at the end, once that directory has been written.
    s.WriteBuffer("II*\0\0\0\0\0", 8);
    // One flag is shared by all the writer calls and is checked once, after the last directory.
    bool aborting = false;
    const bool linear = D.Cfa.empty();
    const int spp = linear ? 3 : 1;
    // The raw's strip and directory.
    std::vector<uint8_t> raw;
    for (int y = 0; y < D.H; ++y)
        for (int x = 0; x < D.W; ++x)
            for (int c = 0; c < spp; ++c) {
                // The pattern index is row parity times two plus column parity. For {1, 0, 2, 1}
                // column 1 of row 0 takes entry 1, which is red, and column 0 of row 1 takes entry
                // 2, which is blue.
                const uint16_t v =
                    DngSample(D, x, y, linear ? c : D.Cfa[static_cast<size_t>((y % 2) * 2 + x % 2)]);
                raw.insert(raw.end(), {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8)});
            }
    TRSTIFFIFDWriter rw;
    DngValue(s, rw, 273, TIFF_LONG, 1, {}); // the strip starts where the (empty) value went
    // Must follow the strip's entry directly; anything written in between would leave that entry
    // pointing at the wrong bytes.
    s.WriteBuffer(raw.data(), static_cast<int64_t>(raw.size()));
    TRSTIFFIFDWriter pw;
    rw.WriteSingleLong(254, 0);
    rw.WriteSingleLong(256, static_cast<uint32_t>(D.W));
    rw.WriteSingleLong(257, static_cast<uint32_t>(D.H));
    // Always 16 bits per stored sample, also for a 12-bit raw. The smaller range is told by the
    // white level, 4095 in that case.
    rw.WriteMultiShort(s, 258, std::vector<uint16_t>(static_cast<size_t>(spp), 16), aborting);
    rw.WriteSingleShort(259, 1);
    rw.WriteSingleShort(262, linear ? 34892 : 32803);
    rw.WriteSingleShort(277, spp);
    rw.WriteSingleLong(278, static_cast<uint32_t>(D.H));
    rw.WriteSingleLong(279, static_cast<uint32_t>(raw.size()));
    rw.WriteSingleShort(284, 1);
    if (!linear) {
        rw.WriteMultiShort(s, 33421, std::vector<uint16_t>{2, 2}, aborting);
        rw.WriteArrayOfByte(s, 33422, TIFF_BYTE, D.Cfa, aborting);
    }
    rw.WriteSingleLong(50714, 0);
    rw.WriteSingleLong(50717, (1u << D.Bits) - 1);
    TRSTIFFIFDWriter* first = &rw; // the raw is the first directory unless a preview is
    if (D.PreviewW > 0) {
        // The preview's directory has to hold this offset, so the raw's directory is written now.
        // Without a preview it stays open, because the camera's description is still to be added
        // to it.
        const uint32_t rawIfd = static_cast<uint32_t>(rw.WriteIFD(s, 0, aborting));
        // A gradient whose bytes wrap above 255, so column 300 has a red of 44. Its rows and
        // columns differ, which makes shifted or swapped pixels visible.
        std::vector<uint8_t> px;
        for (int y = 0; y < D.PreviewH; ++y)
            for (int x = 0; x < D.PreviewW; ++x)
                px.insert(px.end(),
                          {static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(x + y)});
        DngValue(s, pw, 273, TIFF_LONG, 1, {});
        s.WriteBuffer(px.data(), static_cast<int64_t>(px.size()));
        pw.WriteSingleLong(254, 1);
        pw.WriteSingleLong(256, static_cast<uint32_t>(D.PreviewW));
        pw.WriteSingleLong(257, static_cast<uint32_t>(D.PreviewH));
        pw.WriteMultiShort(s, 258, std::vector<uint16_t>{8, 8, 8}, aborting);
        pw.WriteSingleShort(259, 1);
        pw.WriteSingleShort(262, 2);
        pw.WriteSingleShort(277, 3);
        pw.WriteSingleLong(278, static_cast<uint32_t>(D.PreviewH));
        pw.WriteSingleLong(279, static_cast<uint32_t>(px.size()));
        pw.WriteSingleShort(284, 1);
        // Links the raw below the preview. ToBigEndian follows this same entry to reach the raw's
        // directory and strip.
        pw.WriteSingleLong(330, rawIfd);
        first = &pw;
    }
    // EXIF.
    TRSTIFFIFDWriter ew;
    ew.WriteSingleRational(s, 33434, D.Exposure, aborting);
    ew.WriteSingleShort(34855, D.Iso);
    ew.WriteSingleRational(s, 37386, D.Focal, aborting);
    // Written before the first directory, which needs its offset for the entry that points here.
    const auto exif = static_cast<uint32_t>(ew.WriteIFD(s, 0, aborting));
    // The first directory's description of the camera.
    TRSTIFFIFDWriter& f = *first;
    f.WriteString(s, 271, "MadeCam", aborting);
    f.WriteString(s, 272, std::string("Model ") + D.Name, aborting);
    f.WriteSingleShort(274, D.Orientation);
    if (D.ResolutionPerCm > 0) {
        f.WriteSingleRational(s, 282, D.ResolutionPerCm, aborting);
        f.WriteSingleRational(s, 283, D.ResolutionPerCm, aborting);
        f.WriteSingleShort(296, 3);
    }
    f.WriteSingleLong(34665, exif);
    f.WriteArrayOfByte(s, 50706, TIFF_BYTE, std::vector<uint8_t>{1, 4, 0, 0}, aborting);
    f.WriteString(s, 50708, "Made Camera", aborting);
    // Nine signed fractions over 10000, the first row being 0.8, -0.1 and -0.05. The bytes are
    // little-endian like everything else written here, and a big-endian file is converted as a
    // whole later.
    DngValue(s, f, 50721, TIFF_SRATIONAL, 9,
             Le32s({8000, 10000, -1000, 10000, -500, 10000, -2000, 10000, 11000, 10000, 1000, 10000, 0, 10000,
                    2000, 10000, 7000, 10000}));
    f.WriteMultiRational(s, 50728, std::vector<double>{0.5, 1.0, 0.625}, aborting);
    f.WriteSingleShort(50778, 21);
    const auto at = static_cast<uint32_t>(f.WriteIFD(s, 0, aborting));
    EXPECT_FALSE(aborting);
    // Goes back to the header to replace the zero offset left there at the start.
    s.SetPosition(4);
    const uint8_t head[4] = {static_cast<uint8_t>(at), static_cast<uint8_t>(at >> 8),
                             static_cast<uint8_t>(at >> 16), static_cast<uint8_t>(at >> 24)};
    s.WriteBuffer(head, 4);
    std::vector<uint8_t> bytes(static_cast<const uint8_t*>(s.Memory()),
                               static_cast<const uint8_t*>(s.Memory()) + s.Size());
    // Has to come after the header is complete, because the conversion finds the directories from
    // the offset stored in it.
    if (D.BigEndian)
        bytes = ToBigEndian(bytes);
    // The name identifies the file within the directory, so names must differ between
    // descriptions; making the same one twice just overwrites it.
    const std::string path = Dir.File(std::string(D.Name) + ".dng");
    WriteAll(path, bytes);
    return path;
}

// The second entry is used by index in the storage test because it is the one with orientation 6,
// and it alone has a resolution. Both previews are larger than their raws, so mistaking one for
// the other shows in the size.
const MadeDng kMadeDngs[] = {
    {"rggb12le", 64, 48, {0, 1, 1, 2}, 12, false, 0, 0, 1, 100, 1.0 / 60, 24.0, 0},
    {"bggr14be", 64, 48, {2, 1, 1, 0}, 14, true, 640, 480, 6, 400, 1.0 / 125, 35.0, 72},
    {"grbg16le", 66, 50, {1, 0, 2, 1}, 16, false, 1200, 900, 1, 800, 1.0 / 250, 50.0, 0},
    {"gbrg13be", 62, 46, {1, 2, 0, 1}, 13, true, 0, 0, 1, 1600, 0.5, 85.0, 0},
    {"linear16be", 40, 30, {}, 16, true, 0, 0, 1, 200, 1.0 / 30, 12.0, 0},
};

std::vector<std::string> MadeDngFiles(const TempDir& Dir) {
    std::vector<std::string> v;
    for (const MadeDng& d : kMadeDngs)
        v.push_back(MakeDng(Dir, d));
    return v;
}

TEST_F(CameraRAW, MadeDngsEqualDcrawEmuForEachSetting) {
    TempDir dir;
    // The files are made once and read by both engines, so each engine is measured on identical
    // bytes.
    const std::vector<std::string> files = MadeDngFiles(dir);
    CompareAll(false, files);
    UseEngine(TRSImagingEngine::rsenLegacy);
    CompareAll(true, files);
}

TEST_F(CameraRAW, MadeDngsParametersEqualRawIdentify) {
    RS_REQUIRE_TOOLS("raw-identify");
    TempDir dir;
    for (const MadeDng& d : kMadeDngs) {
        SCOPED_TRACE(d.Name);
        const std::string f = MakeDng(dir, d);
        std::string report;
        TIOParams p;
        ExpectRawIdentify(f, p, report);
        // A fatal failure inside the helper does not end this test, and the parameters might be
        // unfilled, so the remaining checks are left out.
        if (HasFatalFailure())
            return;
        EXPECT_EQ(p.EXIF_Model(), std::string("Model ") + d.Name);
        EXPECT_EQ(p.EXIF_ISOSpeedRatings(0), d.Iso);
        char focal[32];
        // Formatted the way the report prints it, for example "24.0 mm", since the comparison is
        // between texts.
        std::snprintf(focal, sizeof focal, "%.1f mm", p.EXIF_FocalLength());
        EXPECT_EQ(Field(report, "Focal length"), focal);
        EXPECT_EQ(p.EXIF_Orientation(), d.Orientation);
        // A resolution per centimetre is given per inch, truncated.
        if (d.ResolutionPerCm > 0) {
            EXPECT_EQ(p.DpiX(), static_cast<int32_t>(d.ResolutionPerCm * 2.54));
        }
    }
}

// Previews against LibRaw's own thumbnail extractor (simple_dcraw -e).
TEST_F(CameraRAW, MadeDngPreviewsEqualSimpleDcraw) {
    RS_REQUIRE_TOOLS("simple_dcraw");
    TempDir dir;
    for (const MadeDng& d : kMadeDngs) {
        if (d.PreviewW == 0)
            continue;
        SCOPED_TRACE(d.Name);
        const std::string f = MakeDng(dir, d);
        // The tool writes its result beside the input, with ".thumb.ppm" added to the full name,
        // so it lands in the temporary directory.
        ASSERT_EQ(RunTool({"simple_dcraw", "-e", f}), 0);
        Ppm ref;
        ASSERT_TRUE(ReadPpm(f + ".thumb.ppm", ref));
        EXPECT_EQ(ref.W, d.PreviewW);
        // The extractor leaves the preview as stored, so samples can be compared only without
        // adjustment. With it just the width is checked: the 640 x 480 preview becomes 480 wide,
        // and one with orientation 1 keeps its width.
        for (const bool adjust : {false, true}) {
            TRSBitmap b;
            std::unique_ptr<TRastrumIO> io = TRastrumIO::CreateFromBitmap(&b);
            io->Params().SetGetThumbnail(true);
            io->Params().SetEnableAdjustOrientation(adjust);
            TFileStream s(f, fmOpenRead);
            ASSERT_TRUE(io->LoadFromStreamRAW(s) && !io->Aborting());
            if (!adjust) {
                ASSERT_EQ(b.Width(), ref.W);
                ASSERT_EQ(b.Height(), ref.H);
                EXPECT_TRUE(Samples(b) == ref.V);
            } else {
                // Orientation 6 turns the landscape preview upright.
                EXPECT_EQ(b.Width(), d.Orientation == 6 ? ref.H : ref.W);
            }
        }
    }
}

// The decoder writes the processed rows into the bitmap itself when the bitmap is one block of
// memory (rows stored bottom up or top down), through its own image otherwise (file storage);
// it reads the file in place from wherever the stream stands. Every way gives dcraw_emu's
// samples, the image turned by the file's orientation or not.
TEST_F(CameraRAW, RowsEqualDcrawEmuWhateverTheStorageAndStreamPosition) {
    RS_REQUIRE_TOOLS("dcraw_emu");
    struct Way {
        const char* Name;
        // Runs on the empty bitmap before the decode, so the reader finds the storage already
        // chosen.
        std::function<void(TRSBitmap&)> Prepare;
        int64_t Offset; // bytes in front of the file in the stream
        bool OneBlock;  // the bitmap's rows are one block of memory
    };
    const Way ways[] = {
        {"bottom-up rows", [](TRSBitmap& B) { B.SetOrigin(TRSBitmapOrigin::rsboBOTTOMLEFT); }, 0, true},
        {"top-down rows", [](TRSBitmap& B) { B.SetOrigin(TRSBitmapOrigin::rsboTOPLEFT); }, 0, true},
        {"file storage",
         [](TRSBitmap& B) {
             // The smallest threshold, so that these small pictures go to a file too. The later
             // check on Memory() confirms that they did.
             B.SetMinFileSize(1);
             B.SetLocation(TRSLocation::rsFile);
         },
         0, false},
        {"inside a larger stream", [](TRSBitmap&) {}, 1001, true},
    };
    TempDir dir;
    const std::string files[] = {kDir + kFiles[0], MakeDng(dir, kMadeDngs[1])}; // the second: orientation 6
    for (const std::string& f : files) {
        const std::vector<uint8_t> bytes = ReadBytes(f);
        for (const bool bits8 : {true, false}) {
            for (const bool adjust : {false, true}) {
                std::vector<std::string> args{"-g", "2.222", "4.5", "-q", "0"};
                if (!adjust)
                    args.insert(args.end(), {"-t", "0"});
                Ppm ref;
                // Made once for each file, depth and orientation choice; all four ways must then
                // match this one picture.
                ASSERT_TRUE(Reference(dir, f, args, bits8, ref));
                for (const Way& w : ways) {
                    SCOPED_TRACE(f + (bits8 ? " 8-bit " : " 16-bit ") + (adjust ? "turned " : "as stored ") +
                                 w.Name);
                    TMemoryStream s;
                    // Filler that does not look like a TIFF header, so detection and decoding
                    // succeed only if they start from the stream's current position. At offset 0
                    // it is empty.
                    const std::vector<uint8_t> junk(static_cast<size_t>(w.Offset), 0x5A);
                    s.WriteBuffer(junk.data(), w.Offset);
                    s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
                    s.SetPosition(w.Offset);
                    // Detection runs on the stream that is decoded next and must leave the
                    // position alone, because ReadWhole starts from wherever it stands.
                    EXPECT_TRUE(IsRAWStream(s));
                    EXPECT_EQ(s.Position(), w.Offset);
                    TRSBitmap b;
                    w.Prepare(b);
                    TIOParams p;
                    p.SetNativePixelFormat(!bits8);
                    p.SetEnableAdjustOrientation(adjust);
                    ASSERT_TRUE(ReadWhole(s, b, p));
                    // Confirms that the bitmap really has the storage this case is about;
                    // otherwise the same path could be tested four times under different names.
                    EXPECT_EQ(b.Memory() != nullptr, w.OneBlock);
                    ASSERT_EQ(b.PixelFormat(), bits8 ? TRSPixelFormat::rs24RGB : TRSPixelFormat::rs48RGB);
                    ASSERT_EQ(b.Width(), ref.W);
                    ASSERT_EQ(b.Height(), ref.H);
                    // The parameters must give the size after turning: the 64 x 48 file with
                    // orientation 6 reports 48 x 64 when adjusted.
                    EXPECT_EQ(p.Width(), ref.W);
                    EXPECT_EQ(p.Height(), ref.H);
                    EXPECT_TRUE(Samples(b) == ref.V);
                }
            }
        }
    }
}

} // namespace cameraraw_test
} // namespace rs
