// Lossless JPEG transforms: every transform and a crop of odd-sized 4:2:0, 4:4:4,
// progressive 4:2:2 and grey JPEGs made by cjpeg must decode (djpeg) to exactly the pixels
// of jpegtran's result with -trim; markers are copied as asked; damaged JPEGs are refused;
// files are rewritten in place without ever being left half-written, keeping their mode
// and owner, also when the disk is full or the process is killed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "classes.h"
#include "file_util.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rscodecs_register.h"
#include "rsjpegmarkers.h"
#include "rsjpegtransform.h"
#include "rsstartup.h"
#include "safesave.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "trickle_stream.h"

namespace rs {
namespace jpegtransform_test {

using namespace rs::test;
using Bytes = std::vector<uint8_t>;

// A colour image with detail everywhere, so that a block in the wrong place or a sign
// error shows.
std::string MakePPM(int W, int H) {
    std::string ppm = "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
    // A fixed seed makes the image the same on each run. The unsigned multiplication below wraps
    // modulo 2^32, which is well defined, so platforms agree too.
    uint32_t seed = 12345;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            seed = seed * 1103515245u + 12345u;
            // Takes five of the upper bits, 0 to 31, because the low bits of such a generator
            // repeat with short periods.
            const int noise = static_cast<int>((seed >> 16) & 31);
            // The mask wraps what exceeds a byte: at x = 202 of 203 the gradient is 253, and noise
            // 31 makes 284, stored as 28. Such jumps add sharp edges. The green channel adds 60 in
            // every second band of 8 columns, so neighbouring blocks differ.
            ppm += static_cast<char>((x * 255 / W + noise) & 255);
            ppm += static_cast<char>((y * 255 / H + (x & 8 ? 60 : 0)) & 255);
            ppm += static_cast<char>(((x ^ y) * 3 + noise) & 255);
        }
    return ppm;
}

Bytes ToBytes(TMemoryStream& S) {
    const auto* p = static_cast<const uint8_t*>(S.Memory());
    return Bytes(p, p + S.Size());
}

// Our transform of a JPEG in memory; empty on failure.
Bytes Transform(const Bytes& Jpeg, int Code, const TRect& Crop = {}, bool Grey = false, int Markers = 2,
                bool UpdateEXIF = false) {
    // Left at their defaults, the arguments mean no crop, colour kept and all markers copied. An
    // empty result stands for refusal, which the tests check with empty().
    TMemoryStream in, out;
    if (!Jpeg.empty())
        in.WriteBuffer(Jpeg.data(), static_cast<int64_t>(Jpeg.size()));
    in.SetPosition(0);
    if (!TransformJpegStream(in, out, static_cast<uint8_t>(Code), Grey, static_cast<uint8_t>(Markers), Crop,
                             UpdateEXIF))
        return {};
    return ToBytes(out);
}

// The marker codes of a JPEG up to its first scan.
std::vector<int> MarkerCodes(const Bytes& J) {
    std::vector<int> codes;
    // Starts behind the SOI, which has no length. The loop needs four bytes, marker and length,
    // and stops at anything that does not begin with FF.
    size_t i = 2;
    while (i + 4 <= J.size() && J[i] == 0xFF) {
        const int code = J[i + 1];
        codes.push_back(code);
        if (code == 0xDA)
            break;
        // The length does not count the two marker bytes: a table with length 67 puts the next
        // marker 69 bytes further on. Fill bytes are not skipped, so this suits JPEGs written
        // without them.
        i += 2 + ((J[i + 2] << 8) | J[i + 3]);
    }
    return codes;
}

bool Has(const std::vector<int>& V, int X) {
    return std::find(V.begin(), V.end(), X) != V.end();
}

class JpegTransformTools : public ::testing::Test {
  protected:
    // Runs once per suite and before the first fixture is built, so registration comes before any
    // fUnits. JpegTransformFiles inherits it, so a process running both suites registers twice.
    static void SetUpTestSuite() { RegisterCodecsUnits(); }
    TRSStaticUnitsScope fUnits;
    void SetUp() override { RS_REQUIRE_TOOLS("cjpeg", "djpeg", "jpegtran"); }
    std::string F(const std::string& Name) const { return fDir.File(Name); }
    // A JPEG made by cjpeg with the options, at an odd size.
    Bytes MakeJpeg(const std::vector<std::string>& Options, int W = 203, int H = 157) {
        // The default 203 x 157 is a multiple of neither 8 nor 16, so there are partial blocks at
        // the right and bottom edges. The source files have fixed names: another call overwrites
        // them, and a test may tag src.jpg in place and read it again.
        WriteAll(F("src.ppm"), MakePPM(W, H));
        std::vector<std::string> args{"cjpeg", "-quality", "85"};
        args.insert(args.end(), Options.begin(), Options.end());
        args.insert(args.end(), {"-outfile", F("src.jpg"), F("src.ppm")});
        EXPECT_EQ(RunTool(args), 0);
        return ReadBytes(F("src.jpg"));
    }
    // djpeg's PPM (or PGM) of a JPEG; empty when djpeg fails or warns.
    std::string Decode(const Bytes& Jpeg, const std::string& Name) {
        WriteAll(F(Name + ".jpg"), Jpeg);
        // Anything djpeg prints to its error output counts as failure, because it can warn about
        // damaged data and still write a picture.
        const int rc =
            RunTool({"djpeg", "-outfile", F(Name + ".pnm"), F(Name + ".jpg")}, "/dev/null", F("djpeg.err"));
        if (rc != 0 || !ReadAll(F("djpeg.err")).empty())
            return {};
        return ReadAll(F(Name + ".pnm"));
    }
    // jpegtran's result for the arguments.
    Bytes Reference(const Bytes& Jpeg, const std::vector<std::string>& Op) {
        // -copy all matches Transform's default of 2 for the markers. The result has a fixed name,
        // so it is read back at once, before another call replaces it.
        WriteAll(F("ref_in.jpg"), Jpeg);
        std::vector<std::string> args{"jpegtran"};
        args.insert(args.end(), Op.begin(), Op.end());
        args.insert(args.end(), {"-copy", "all", "-outfile", F("ref.jpg"), F("ref_in.jpg")});
        EXPECT_EQ(RunTool(args), 0);
        return ReadBytes(F("ref.jpg"));
    }
    TempDir fDir;
};

struct TOp {
    const char* name;
    int code;
    std::vector<std::string> args;
};

// Index and code differ, since code 1 is missing here and used with the crops: kOps[4] is
// transverse with code 5, kOps[5] is rotate 90 with code 6.
const TOp kOps[] = {
    {"none", 0, {}},
    {"flip horizontal", 2, {"-flip", "horizontal", "-trim"}},
    {"flip vertical", 3, {"-flip", "vertical", "-trim"}},
    {"transpose", 4, {"-transpose", "-trim"}},
    {"transverse", 5, {"-transverse", "-trim"}},
    {"rotate 90", 6, {"-rotate", "90", "-trim"}},
    {"rotate 180", 7, {"-rotate", "180", "-trim"}},
    {"rotate 270", 8, {"-rotate", "270", "-trim"}},
};

TEST_F(JpegTransformTools, EveryTransformDecodesAsJpegtransResult) {
    struct TSource {
        const char* name;
        std::vector<std::string> options;
    };
    // The sampling sets the grid that trimming works on. At 16 x 16 for 4:2:0, a turn by 180
    // degrees cuts 203 x 157 to 192 x 144; at 8 x 8 for 4:4:4 and grey it leaves 200 x 152; at 16
    // x 8 for 4:2:2, 192 x 152.
    const TSource sources[] = {
        {"4:2:0", {"-sample", "2x2"}},
        {"4:4:4", {"-sample", "1x1"}},
        {"progressive 4:2:2", {"-sample", "2x1", "-progressive"}},
        {"grey", {"-grayscale"}},
        {"4:2:0 restarts optimised", {"-sample", "2x2", "-restart", "2", "-optimize"}},
    };
    for (const TSource& src : sources) {
        const Bytes jpeg = MakeJpeg(src.options);
        ASSERT_FALSE(jpeg.empty()) << src.name;
        for (const TOp& op : kOps) {
            const std::string what = std::string(src.name) + ", " + op.name;
            const Bytes ours = Transform(jpeg, op.code);
            ASSERT_FALSE(ours.empty()) << what;
            const std::string mine = Decode(ours, "ours");
            // Checked before the comparison, because two failed decodings would both be empty and
            // compare equal.
            ASSERT_FALSE(mine.empty()) << what << ": djpeg failed or warned";
            EXPECT_EQ(mine, Decode(Reference(jpeg, op.args), "ref")) << what;
        }
        // A crop whose corner is off the block grid: it grows up and left to the grid.
        const Bytes cropped = Transform(jpeg, 1, TRect(13, 21, 13 + 100 - 1, 21 + 50 - 1));
        // TRect includes its right and bottom edges, hence the - 1 above. With 4:2:0 the corner
        // (13, 21) moves to (0, 16), so the 100 x 50 asked for become 113 x 55.
        EXPECT_EQ(Decode(cropped, "ours"), Decode(Reference(jpeg, {"-crop", "100x50+13+21"}), "ref"))
            << src.name;
    }
}

TEST_F(JpegTransformTools, ConformanceFilesTransformAsJpegtran) {
    // Every file of the JPEG conformance set: where jpegtran transforms it without a
    // warning, ours decodes to the same pixels; damaged files never crash, and where
    // jpegtran warns ours may refuse.
    std::ifstream manifest(std::string(RS_TEST_DATA) + "/jpeg/MANIFEST.tsv");
    ASSERT_TRUE(manifest.good());
    std::string line;
    // Skips the heading. In the lines after it the path is the text up to the first tab.
    std::getline(manifest, line);
    int compared = 0;
    while (std::getline(manifest, line)) {
        const std::string path = line.substr(0, line.find('\t'));
        const Bytes jpeg = ReadBytes(std::string(RS_TEST_DATA) + "/jpeg/" + path);
        if (jpeg.empty())
            continue;
        // Transverse and rotate 90, two of the operations that exchange rows and columns.
        for (const TOp& op : {kOps[4], kOps[5]}) {
            // Ours runs before it is known whether there is a reference, so that the damaged files
            // pass through it too.
            const Bytes ours = Transform(jpeg, op.code);
            WriteAll(F("ref_in.jpg"), jpeg);
            std::vector<std::string> args{"jpegtran"};
            args.insert(args.end(), op.args.begin(), op.args.end());
            args.insert(args.end(), {"-copy", "all", "-outfile", F("ref.jpg"), F("ref_in.jpg")});
            // Not done with Reference(), which expects jpegtran to succeed; here a refusal or a
            // warning just means there is nothing to compare with.
            const int rc = RunTool(args, "/dev/null", F("jpegtran.err"));
            if (rc != 0 || !ReadAll(F("jpegtran.err")).empty())
                continue; // jpegtran refused or warned: no reference
            const std::string ref = Decode(ReadBytes(F("ref.jpg")), "ref");
            if (ref.empty())
                continue;
            ASSERT_FALSE(ours.empty()) << path << ", " << op.name;
            EXPECT_EQ(Decode(ours, "ours"), ref) << path << ", " << op.name;
            ++compared;
        }
    }
    // The loop skips much without complaint, so a missing set or a failing tool could leave
    // nothing compared. With two operations per file, more than 60 comparisons need at least 31
    // files.
    EXPECT_GT(compared, 60);
}

TEST_F(JpegTransformTools, AdobeCmykTransformsAsJpegtran) {
    RS_REQUIRE_TOOLS("convert");
    WriteAll(F("src.ppm"), MakePPM(203, 157));
    ASSERT_EQ(RunTool({"convert", F("src.ppm"), "-colorspace", "CMYK", "-quality", "85", F("cmyk.jpg")}), 0);
    const Bytes jpeg = ReadBytes(F("cmyk.jpg"));
    for (const TOp& op : kOps) {
        const Bytes ours = Transform(jpeg, op.code);
        ASSERT_FALSE(ours.empty()) << op.name;
        // One Adobe marker: the output's own, which keeps the inverted samples readable.
        const std::vector<int> codes = MarkerCodes(ours);
        // With all markers copied, the source's Adobe marker would stand beside the one written
        // for the output if it were not left out.
        EXPECT_EQ(std::count(codes.begin(), codes.end(), 0xEE), 1) << op.name;
        const std::string mine = Decode(ours, "ours");
        ASSERT_FALSE(mine.empty()) << op.name;
        EXPECT_EQ(mine, Decode(Reference(jpeg, op.args), "ref")) << op.name;
    }
}

TEST_F(JpegTransformTools, CropGreyAndEdges) {
    const Bytes jpeg = MakeJpeg({"-sample", "2x2"});
    // (0, 0, 99, 49) asks for 100 x 50.
    std::string ppm = Decode(Transform(jpeg, 1, TRect(0, 0, 99, 49)), "ours");
    // rfind from position 0 can match only at the start, so this tests the PPM header without
    // searching the pixels.
    EXPECT_EQ(ppm.rfind("P6\n100 50\n", 0), 0u) << ppm.substr(0, 12);
    // A crop reaching past the image is cut to it; one outside it fails.
    EXPECT_EQ(Decode(Transform(jpeg, 1, TRect(160, 100, 400, 400)), "ours"),
              Decode(Reference(jpeg, {"-crop", "43x57+160+100"}), "ref"));
    EXPECT_TRUE(Transform(jpeg, 1, TRect(300, 0, 310, 10)).empty());
    // The right edge lies left of the left one: 5 - 10 + 1 gives a width of -4.
    EXPECT_TRUE(Transform(jpeg, 1, TRect(10, 10, 5, 20)).empty());

    // Grey: only the luminance, without new quantisation.
    for (const TOp& op : {kOps[0], kOps[5]}) {
        std::vector<std::string> args = op.args;
        args.push_back("-grayscale");
        const Bytes grey = Transform(jpeg, op.code, {}, true);
        // Counts the segments up to the scan, so tables left over from the dropped colour
        // components would show even though they do not change a pixel.
        EXPECT_EQ(MarkerCodes(grey).size(), MarkerCodes(Reference(jpeg, args)).size()) << op.name;
        EXPECT_EQ(Decode(grey, "ours"), Decode(Reference(jpeg, args), "ref")) << op.name;
        // P5 is the grey format. A JPEG still holding three components would decode to P6, even if
        // its colours were neutral.
        EXPECT_EQ(Decode(grey, "ours").rfind("P5\n", 0), 0u);
    }

    // Smaller than one iMCU: nothing can be cut, the edge blocks keep their place.
    const Bytes tiny = MakeJpeg({"-sample", "2x2"}, 11, 9);
    for (const TOp& op : kOps) {
        std::vector<std::string> args = op.args;
        const Bytes ours = Transform(tiny, op.code);
        ASSERT_FALSE(ours.empty()) << op.name;
        EXPECT_EQ(Decode(ours, "ours"), Decode(Reference(tiny, args), "ref")) << "tiny, " << op.name;
    }
}

TEST_F(JpegTransformTools, ReadsFromAStreamThatCannotSeek) {
    const Bytes jpeg = MakeJpeg({"-sample", "2x2", "-progressive"});
    // The result from a seekable stream is the measure: the pipe has to yield the same bytes, not
    // just the same pixels.
    const Bytes expected = Transform(jpeg, 6);
    ASSERT_FALSE(expected.empty());
    for (bool knowsPosition : {true, false}) {
        // Nothing here reads the 40 bytes off before the call, so the transform has to get past
        // them itself, whether or not the stream can tell its position.
        Bytes junk(40, 0x11); // other data before the JPEG
        junk.insert(junk.end(), jpeg.begin(), jpeg.end());
        PipeStream pipe(junk, 333, knowsPosition);
        TMemoryStream out;
        ASSERT_TRUE(TransformJpegStream(pipe, out, 6, false, 2, {}, false)) << knowsPosition;
        EXPECT_EQ(ToBytes(out), expected) << knowsPosition;
        // Without its last 100 bytes the JPEG lacks its EOI and the end of its last scan. A pipe
        // shows this late, when reading runs dry, and it must still end in a refusal.
        PipeStream cut(Bytes(jpeg.begin(), jpeg.end() - 100), 333, knowsPosition);
        TMemoryStream none;
        EXPECT_FALSE(TransformJpegStream(cut, none, 6, false, 2, {}, false)) << knowsPosition;
    }
}

TEST_F(JpegTransformTools, CopiesTheMarkersAsked) {
    RS_REQUIRE_TOOLS("exiftool");
    MakeJpeg({"-sample", "2x2"});
    ASSERT_EQ(RunTool({"exiftool", "-q", "-overwrite_original", "-Comment=note", "-EXIF:Artist=me",
                       "-XMP:Title=t", F("src.jpg")}),
              0);
    const Bytes jpeg = ReadBytes(F("src.jpg"));
    struct Case {
        int markers;
        bool comment, app1;
    };
    // 0 copies neither kind, 1 the comment, 2 also the APP segments. EXIF and XMP share the code
    // E1, so app1 covers both here and exiftool tells them apart below.
    for (const Case& c : {Case{0, false, false}, Case{1, true, false}, Case{2, true, true}}) {
        const Bytes ours = Transform(jpeg, 6, {}, false, c.markers);
        ASSERT_FALSE(ours.empty()) << c.markers;
        const std::vector<int> codes = MarkerCodes(ours);
        EXPECT_EQ(Has(codes, 0xFE), c.comment) << c.markers;
        EXPECT_EQ(Has(codes, 0xE1), c.app1) << c.markers;
        // The output's own JFIF header, once.
        EXPECT_EQ(std::count(codes.begin(), codes.end(), 0xE0), 1) << c.markers;
    }
    WriteAll(F("out.jpg"), Transform(jpeg, 7));
    std::string out;
    RunToolCapture({"exiftool", "-s3", "-Comment", "-EXIF:Artist", "-XMP:Title", F("out.jpg")}, out);
    EXPECT_EQ(out, "note\nme\nt\n");
}

TEST_F(JpegTransformTools, RefreshesOrientationAndThumbnail) {
    RS_REQUIRE_TOOLS("exiftool");
    // Renewing the thumbnail takes decoded pixels, hence a registered reader.
    if (!FindIOCodec(3).Read)
        GTEST_SKIP() << "no JPEG reader registered";
    MakeJpeg({"-sample", "2x2"}, 64, 48);
    WriteAll(F("thumb.ppm"), MakePPM(32, 24));
    ASSERT_EQ(RunTool({"cjpeg", "-outfile", F("thumb.jpg"), F("thumb.ppm")}), 0);
    const Bytes thumb = ReadBytes(F("thumb.jpg"));
    MakeJpeg({"-sample", "2x2"});
    // The tags state the size before the transform, so values merely copied along would show as
    // 203 and 157. Orientation 6 likewise shows whether it gets reset.
    ASSERT_EQ(RunTool({"exiftool", "-q", "-overwrite_original", "-Orientation#=6", "-EXIF:Artist=me",
                       "-ExifImageWidth=203", "-ExifImageHeight=157", "-ThumbnailImage<=" + F("thumb.jpg"),
                       F("src.jpg")}),
              0);
    const Bytes jpeg = ReadBytes(F("src.jpg"));
    // Returns the four values one per line in the order asked for, and puts the raw thumbnail into
    // Thumb by way of a file, since it is binary.
    auto tags = [&](const Bytes& J, Bytes& Thumb) {
        WriteAll(F("t.jpg"), J);
        std::string out;
        RunToolCapture({"exiftool", "-s3", "-Orientation#", "-EXIF:Artist", "-ExifImageWidth",
                        "-ExifImageHeight", F("t.jpg")},
                       out);
        RunTool({"exiftool", "-b", "-ThumbnailImage", F("t.jpg")}, F("t_thumb.jpg"));
        Thumb = ReadBytes(F("t_thumb.jpg"));
        return out;
    };
    Bytes newThumb;
    // Turning by 180 degrees trims both directions, 203 to 192 and 157 to 144. The quarter turn
    // further down trims just the side that was the height: 157 becomes a width of 144 and 203
    // stays whole as the height.
    EXPECT_EQ(tags(Transform(jpeg, 7, {}, false, 2, true), newThumb), "1\nme\n192\n144\n");
    EXPECT_FALSE(newThumb.empty());
    EXPECT_NE(newThumb, thumb);
    // Decoding the thumbnail proves it is a complete JPEG and gives its size: the width goes from
    // 192 to 160, and the height follows as 144 * 160 / 192 = 120.
    WriteAll(F("nt.jpg"), newThumb);
    std::string head;
    RunToolCapture({"djpeg", F("nt.jpg")}, head);
    // The trimmed 192 x 144 result fitted into 160 x 160.
    EXPECT_EQ(head.rfind("P6\n160 120\n", 0), 0u) << head.substr(0, 16);

    // A crop keeps the orientation.
    EXPECT_EQ(tags(Transform(jpeg, 1, TRect(0, 0, 63, 63), false, 2, true), newThumb), "6\nme\n64\n64\n");
    // A quarter turn swaps the stated dimensions.
    EXPECT_EQ(tags(Transform(jpeg, 6, {}, false, 2, true), newThumb), "1\nme\n144\n203\n");
}

TEST_F(JpegTransformTools, RefusesDamagedJpegs) {
    const Bytes baseline = MakeJpeg({"-sample", "2x2"});
    const Bytes progressive = MakeJpeg({"-sample", "2x2", "-progressive"});
    // Searches from the back for the last FF DA. Within scan data FF is followed by 00 or a
    // restart code, so the pair found is a real scan header. Starting at size - 2 keeps i + 1 in
    // range, and 0 means there is none.
    auto lastScan = [](const Bytes& J) {
        for (size_t i = J.size() - 2; i > 2; --i)
            if (J[i] == 0xFF && J[i + 1] == 0xDA)
                return i;
        return size_t{0};
    };
    auto cut = [](const Bytes& J, size_t N, bool AddEOI) {
        Bytes r(J.begin(), J.begin() + static_cast<long>(N));
        if (AddEOI)
            r.insert(r.end(), {0xFF, 0xD9});
        return r;
    };
    Bytes badSOF = baseline;
    // The component count is the tenth byte from the marker: two for the marker, two for the
    // length, one for precision, two each for height and width. The bound keeps that byte inside
    // the data.
    for (size_t i = 2; i + 9 < badSOF.size(); ++i)
        if (badSOF[i] == 0xFF && badSOF[i + 1] == 0xC0) {
            badSOF[i + 9] = 0; // no components
            break;
        }
    struct Case {
        const char* name;
        Bytes data;
    };
    // An added EOI makes a cut file look complete to a marker walk, so these cases need the
    // missing scan data itself to be noticed. The cut between scans is the reverse: the scans
    // present are whole, but the last scan and the EOI are gone.
    const Case cases[] = {
        {"empty", {}},
        {"no JPEG", Bytes(500, 0x42)},
        {"cut in the scan", cut(baseline, baseline.size() * 2 / 3, false)},
        {"cut in the scan, EOI added", cut(baseline, baseline.size() * 2 / 3, true)},
        {"progressive cut between scans", cut(progressive, lastScan(progressive), false)},
        {"progressive cut in a scan, EOI added", cut(progressive, lastScan(progressive) + 40, true)},
        {"frame without components", badSOF},
        {"headers only", cut(baseline, lastScan(baseline), true)},
    };
    // Code 0 changes no pixels, yet it must refuse the same input and not pass damaged data
    // through.
    for (const Case& c : cases)
        for (int code : {0, 6})
            EXPECT_TRUE(Transform(c.data, code).empty()) << c.name << ", transform " << code;
    // The intact files still pass.
    EXPECT_FALSE(Transform(progressive, 6).empty());
}

// ---------------------------------------------------------------------------
// Files in place.

class JpegTransformFiles : public JpegTransformTools {
  protected:
    void SetUp() override {
        JpegTransformTools::SetUp();
        // A skip in the base class returns from its SetUp alone, so without this check the rest
        // would run without the tools.
        if (IsSkipped())
            return;
        fName = F("photo.jpg");
        fOriginal = MakeJpeg({"-sample", "2x2"});
        WriteAll(fName, fOriginal);
        ::unlink(F("src.jpg").c_str());
        ::unlink(F("src.ppm").c_str());
        // Taken once the working files are gone, so whatever appears beside the photo later is
        // something a transform left behind.
        fEntries = fDir.Entries();
    }
    // Some tests change this setting, which belongs to the process and not to the fixture, so it
    // is put back for the tests that follow.
    void TearDown() override { SetSafeSaveNamelessFiles(true); }
    mode_t Mode() {
        struct stat st {};
        ::stat(fName.c_str(), &st);
        // Drops the file type and keeps the permission bits with setuid, setgid and sticky.
        return st.st_mode & 07777;
    }
    // The file holds its original bytes and nothing else was left in the folder.
    void ExpectUntouched(const std::string& What) {
        EXPECT_EQ(ReadBytes(fName), fOriginal) << What;
        EXPECT_EQ(fDir.Entries(), fEntries) << What;
    }
    std::string fName;
    // What ExpectUntouched compares with. A test that writes other content into the file has to
    // store it here too.
    Bytes fOriginal;
    std::set<std::string> fEntries;
};

TEST_F(JpegTransformFiles, InPlaceKeepsNameModeAndOwner) {
    ASSERT_EQ(::chmod(fName.c_str(), 0640), 0);
    // Giving a file to another user takes root's rights, so ownership is checked only then.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(fName.c_str(), 65534, 65534), 0);
    }
    ASSERT_TRUE(TransformJpegFile(fName, 6, false, 2, {}, false, false));
    // Has to come before the decoding below, since Decode and Reference write files of their own
    // into the same folder.
    EXPECT_EQ(fDir.Entries(), fEntries);
    EXPECT_EQ(Decode(ReadBytes(fName), "ours"),
              Decode(Reference(fOriginal, {"-rotate", "90", "-trim"}), "ref"));
    EXPECT_EQ(Mode(), 0640u);
    if (root) {
        struct stat st {};
        ::stat(fName.c_str(), &st);
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }

    // To another file; the source stays.
    ASSERT_TRUE(TransformJpegFileToFile(fName, F("other.jpg"), 2, false, 2, {}, false));
    EXPECT_FALSE(TransformJpegFileToFile(F("missing.jpg"), F("other2.jpg"), 2, false, 2, {}, false));
    // The target's folder does not exist, so creating the output fails although the source is
    // good.
    EXPECT_FALSE(TransformJpegFileToFile(fName, F("no/such/folder.jpg"), 2, false, 2, {}, false));
}

TEST_F(JpegTransformFiles, ReadOnlyFilesOnlyWhenAllowed) {
    ASSERT_EQ(::chmod(fName.c_str(), 0444), 0);
    EXPECT_TRUE(JpegFileIsReadOnly(fName));
    EXPECT_FALSE(TransformJpegFile(fName, 7, false, 2, {}, false, false));
    ExpectUntouched("refused");
    // The last argument is the permission to replace a read-only file. Afterwards the new content
    // must carry 0444 again, so the protection outlives the rewrite.
    ASSERT_TRUE(TransformJpegFile(fName, 7, false, 2, {}, false, true));
    EXPECT_NE(ReadBytes(fName), fOriginal);
    EXPECT_EQ(Mode(), 0444u);
    EXPECT_EQ(fDir.Entries(), fEntries);
}

TEST_F(JpegTransformFiles, FailuresLeaveTheFileAsItWas) {
    // A copy, because the loop below puts the content of each case into fOriginal.
    const Bytes good = fOriginal;
    struct Case {
        const char* name;
        Bytes data;
        int code;
        TRect crop;
    };
    const Case cases[] = {
        {"cut short", Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2)), 6, {}},
        {"no JPEG", Bytes(300, 7), 6, {}},
        {"crop outside", good, 1, TRect(500, 500, 600, 600)},
    };
    // Both ways of saving have to clean up after a failure: a file without a name leaves no entry,
    // a named one must be removed.
    for (bool nameless : {true, false}) {
        SetSafeSaveNamelessFiles(nameless);
        for (const Case& c : cases) {
            // The file must keep even damaged content byte for byte, so that content becomes the
            // original. Writing it under the same name leaves fEntries valid.
            fOriginal = c.data;
            WriteAll(fName, fOriginal);
            EXPECT_FALSE(
                TransformJpegFile(fName, static_cast<uint8_t>(c.code), false, 2, c.crop, false, false))
                << c.name;
            ExpectUntouched(std::string(c.name) + (nameless ? ", nameless" : ", named"));
        }
    }
}

TEST_F(JpegTransformFiles, FullDiskLeavesTheFileAsItWas) {
    // The file may grow no larger than a third of the JPEG: every write of the new content
    // fails as on a full disk.
    for (bool nameless : {true, false}) {
        // The size limit binds the whole process, and a lowered hard limit cannot be raised again
        // without privileges, so a child takes it and the parent can go on writing.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            SetSafeSaveNamelessFiles(nameless);
            ::signal(SIGXFSZ, SIG_IGN);
            // SIGXFSZ would end the child at the first write past the limit; ignored, it lets the
            // write fail with an error the transform can handle. The rotated JPEG is about as
            // large as the source, so a third is too little for it.
            const rlim_t limit = static_cast<rlim_t>(fOriginal.size() / 3);
            const rlimit rl{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &rl);
            // Success of the transform is the failure of the test, hence exit code 1 for true.
            // _exit skips destructors and exit handlers, so the child does not remove the
            // temporary folder the parent still uses.
            const bool ok = TransformJpegFile(fName, 6, false, 2, {}, false, false);
            ::_exit(ok ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A child killed by a signal has no exit code, so this separates a crash from a refusal
        // before the code is read.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the transform reported success on a full disk";
        ExpectUntouched(nameless ? "nameless" : "named");
    }
}

TEST_F(JpegTransformFiles, KillMidTransformLeavesOldOrNewFile) {
    // A large file, so that the transform takes a while.
    fOriginal = MakeJpeg({"-sample", "2x2"}, 2048, 1536);
    ::unlink(F("src.jpg").c_str());
    ::unlink(F("src.ppm").c_str());
    WriteAll(fName, fOriginal);
    // The outcome a finished save must have, byte for byte: the same options as in the child
    // below.
    const Bytes rotated = Transform(fOriginal, 6);
    ASSERT_FALSE(rotated.empty());
    // Times reading, transforming and saving together, so that the kills can be placed at
    // fractions of it on a fast or a slow machine.
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(TransformJpegFileToFile(fName, F("timing.jpg"), 6, false, 2, {}, false));
    const auto took = std::chrono::steady_clock::now() - t0;
    ::unlink(F("timing.jpg").c_str());
    fEntries = fDir.Entries();

    int killedEarly = 0;
    for (int tenth : {1, 3, 5, 8}) {
        for (bool nameless : {true, false}) {
            // An earlier round may have finished its transform, so the original has to be put back
            // first.
            WriteAll(fName, fOriginal);
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                SetSafeSaveNamelessFiles(nameless);
                ::_exit(TransformJpegFile(fName, 6, false, 2, {}, false, false) ? 0 : 1);
            }
            // A run of 200 ms gets its kill after 60 ms at three tenths. The start of the child
            // and the load of the machine shift the real moment, so both outcomes are accepted
            // below.
            std::this_thread::sleep_for(took * tenth / 10);
            ::kill(pid, SIGKILL);
            // Waiting makes sure the child is gone before the file is read. If it had already
            // finished, the kill changes nothing and the status says it exited by itself.
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            const Bytes now = ReadBytes(fName);
            const bool old = now == fOriginal;
            EXPECT_TRUE(old || now == rotated) << "killed at " << tenth << "/10: the file is neither";
            // Counts a round only if the signal ended the child and the old content is still
            // there, which leaves out transforms that finished first.
            if (old && WIFSIGNALED(status))
                ++killedEarly;
            // The system frees a file without a name when its process dies, so here the folder
            // must be unchanged without any cleaning up.
            if (nameless) {
                EXPECT_EQ(fDir.Entries(), fEntries) << "killed at " << tenth << "/10";
            } else {
                // A named temporary file of a killed save goes with the next save there.
                RemoveStaleSafeSaveFiles(fName);
                EXPECT_EQ(fDir.Entries(), fEntries) << "killed at " << tenth << "/10, named";
            }
        }
    }
    // If each child finished before its kill, the checks above would pass without testing an
    // interruption.
    EXPECT_GT(killedEarly, 0) << "no kill landed in the middle of a transform";
}

} // namespace jpegtransform_test
} // namespace rs
