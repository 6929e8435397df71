// Content detection held still: for every file under the test data, which format the
// content is detected as, what the file is taken as under its own name in the three modes
// of DetectFileFormat, and which formats' content tests accept it; then headers built to
// sit between two formats, where only the order of the tests decides. The expected rows of
// the data files are listed once, in tests/data/detect/detection_pin.tsv; a file added to
// the test data without a row fails with the row to add.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "file_util.h"
#include "pcxtga_test_util.h"
#include "rsformats.h"
#include "rssignatures.h"
#include "rsstreams.h"
#include "temp_dir.h"

namespace rs {
namespace detection_pin_test {

using namespace rs::test;
namespace fs = std::filesystem;

// Every code a content test could answer for, and codes no format has.
std::vector<int32_t> ProbedCodes() {
    std::vector<int32_t> codes;
    for (int32_t c = 0; c <= 35; ++c)
        codes.push_back(c);
    for (int32_t c : {99, 4097, 8196, 8222})
        codes.push_back(c);
    return codes;
}

// The codes whose content test accepts the bytes, as "1,20" ("-" for none).
std::string MatchingCodes(TStream& S) {
    std::string r;
    for (int32_t code : ProbedCodes()) {
        const int64_t before = S.Position();
        const bool match = ContentMatchesFileType(S, code);
        EXPECT_EQ(S.Position(), before) << "code " << code;
        if (match)
            r += (r.empty() ? "" : ",") + std::to_string(code);
    }
    return r.empty() ? "-" : r;
}

std::string StreamOf(const std::vector<uint8_t>& Bytes, int64_t Skip = 0) {
    TMemoryStream s;
    s.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    s.SetPosition(Skip);
    std::ostringstream r;
    r << DetectStreamFormat(s);
    EXPECT_EQ(s.Position(), Skip);
    r << '\t' << MatchingCodes(s);
    return r.str();
}

// One row: path, stream detection, content matches, DetectFileFormat in modes 0, 1, 2.
std::string RowOf(const fs::path& File, const std::string& Relative) {
    const std::vector<uint8_t> bytes = ReadBytes(File.string());
    std::ostringstream r;
    r << Relative << '\t' << StreamOf(bytes);
    for (uint8_t mode : {0, 1, 2})
        r << '\t' << DetectFileFormat(File.string(), mode);
    return r.str();
}

std::map<std::string, std::string> PinnedRows(const fs::path& Table) {
    std::map<std::string, std::string> rows;
    std::istringstream in(ReadAll(Table.string()));
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            rows[line.substr(0, line.find('\t'))] = line;
    return rows;
}

bool IsGoldenFolder(const std::string& Relative) {
    static const char* const kGoldenFolders[] = {"adjustdialogs/", "app/",      "blend/",     "dialogs/",
                                                 "drawing/",       "layers/",   "multiview/", "processing/",
                                                 "view/",          "viewtools/"};
    for (const char* folder : kGoldenFolders)
        if (Relative.rfind(folder, 0) == 0)
            return true;
    return false;
}

class DetectionPin : public CodecsStarted {};

TEST_F(DetectionPin, EveryTestDataFileIsDetectedAsPinned) {
    const fs::path data = RS_TEST_DATA;
    const fs::path table = data / "detect" / "detection_pin.tsv";
    const std::map<std::string, std::string> pinned = PinnedRows(table);
    ASSERT_FALSE(pinned.empty()) << table;
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(data))
        if (e.is_regular_file() && e.path() != table)
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    size_t seen = 0;
    for (const fs::path& f : files) {
        const std::string relative = fs::relative(f, data).generic_string();
        const std::string row = RowOf(f, relative);
        const auto want = pinned.find(relative);
        if (want == pinned.end()) {
            // The golden pictures of the drawing, layer and view tests are our own output and
            // come and go with those tests; every other file needs its pinned row.
            if (!IsGoldenFolder(relative))
                ADD_FAILURE() << "no pinned row; add:\n" << row;
            continue;
        }
        ++seen;
        EXPECT_EQ(row, want->second);
    }
    // A pinned file that went away is a row that no longer tests anything.
    EXPECT_EQ(seen, pinned.size()) << "rows for files that are gone";
}

// --- Headers between two formats ---------------------------------------------------------

std::vector<uint8_t> Bytes(std::initializer_list<int> Head, size_t Size = 0, uint8_t Fill = 0x11) {
    std::vector<uint8_t> b;
    for (int v : Head)
        b.push_back(static_cast<uint8_t>(v));
    if (b.size() < Size)
        b.resize(Size, Fill);
    return b;
}

std::vector<uint8_t> Text(const std::string& T, size_t Size = 0, uint8_t Fill = 0x11) {
    std::vector<uint8_t> b(T.begin(), T.end());
    if (b.size() < Size)
        b.resize(Size, Fill);
    return b;
}

void Put(std::vector<uint8_t>& B, size_t At, std::initializer_list<int> Values) {
    for (int v : Values)
        B[At++] = static_cast<uint8_t>(v);
}

void PutLE32(std::vector<uint8_t>& B, size_t At, uint32_t V) {
    Put(B, At, {int(V & 0xFF), int(V >> 8 & 0xFF), int(V >> 16 & 0xFF), int(V >> 24)});
}

// A classic little-endian TIFF of 2 x 2 grey pixels with one directory at offset 8; Extra
// bytes may be written over the header's tail (camera-raw signatures sit there).
std::vector<uint8_t> TinyTIFF() {
    std::vector<uint8_t> b = Bytes({'I', 'I', 42, 0, 8, 0, 0, 0}, 8 + 2 + 4 * 12 + 4 + 8, 0);
    Put(b, 8, {4, 0});
    size_t p = 10;
    auto tag = [&](int Tag, int Type, uint32_t Value) {
        Put(b, p, {Tag & 0xFF, Tag >> 8, Type, 0, 1, 0, 0, 0});
        PutLE32(b, p + 8, Value);
        p += 12;
    };
    tag(256, 3, 2);      // width
    tag(257, 3, 2);      // length
    tag(273, 4, 8 + 54); // strip offset
    tag(279, 4, 4);      // strip bytes
    return b;
}

// "RIFF", a size and "AVI ".
std::vector<uint8_t> AVIHead() {
    return Bytes({'R', 'I', 'F', 'F', 0x10, 0, 0, 0, 'A', 'V', 'I', ' '}, 40, 0);
}

// An 18-byte TGA header of an uncompressed 24-bit 2 x 2 image, with its pixels.
std::vector<uint8_t> TinyTGA() {
    std::vector<uint8_t> b = Bytes({0, 0, 2}, 18 + 12, 0x40);
    Put(b, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0});
    return b;
}

struct TCase {
    const char* Name;
    std::vector<uint8_t> Data;
    int64_t Skip;     // detection starts here
    const char* Want; // DetectStreamFormat and the matching codes, as in the table
};

std::vector<TCase> Cases() {
    std::vector<TCase> c;
    // A bitmap whose pixels hold a JPEG start: the bitmap file header wins.
    {
        std::vector<uint8_t> b = Bytes({'B', 'M'}, 120, 0);
        PutLE32(b, 14, 40);
        Put(b, 60, {0xFF, 0xD8, 0xFF});
        c.push_back({"bitmap with a JPEG start in its pixels", b, 0, "5\t5"});
    }
    // "BM" with an unknown information size: the JPEG scan comes before the bare "BM".
    {
        std::vector<uint8_t> b = Bytes({'B', 'M'}, 120, 0);
        PutLE32(b, 14, 200);
        Put(b, 60, {0xFF, 0xD8, 0xFF});
        c.push_back({"BM with a strange header and a JPEG start", b, 0, "3\t5"});
        Put(b, 60, {0, 0, 0});
        c.push_back({"BM with a strange header alone", b, 0, "5\t5"});
    }
    // The JPEG start beyond the 150 scanned positions is not found.
    {
        std::vector<uint8_t> b = Bytes({}, 400, 0x20);
        Put(b, 149, {0xFF, 0xD8, 0xFF});
        c.push_back({"JPEG start at 149", b, 0, "3\t-"});
        std::vector<uint8_t> late = Bytes({}, 400, 0x20);
        Put(late, 150, {0xFF, 0xD8, 0xFF});
        c.push_back({"JPEG start at 150", late, 0, "0\t-"});
        std::vector<uint8_t> first = Bytes({0xFF, 0xD8, 0xFF}, 40, 0);
        c.push_back({"JPEG start at once", first, 0, "3\t3"});
    }
    // A camera-raw signature in the head stops the JPEG scan.
    {
        std::vector<uint8_t> b = Text("FUJIFILM", 200, 0x20);
        Put(b, 100, {0xFF, 0xD8, 0xFF});
        c.push_back({"camera-raw head with a JPEG inside", b, 0, "0\t-"});
    }
    // Stream-block headers come before the content of what they hold.
    {
        std::vector<uint8_t> b = Text("JFIF", 40, 0);
        Put(b, 12, {'G', 'I', 'F', '8', '9', 'a'});
        c.push_back({"JFIF block holding GIF bytes", b, 0, "3\t3"});
        std::vector<uint8_t> t = Text("TIFF", 12, 0);
        const std::vector<uint8_t> tiff = TinyTIFF();
        t.insert(t.end(), tiff.begin(), tiff.end());
        c.push_back({"TIFF block", t, 0, "1\t1"});
        std::vector<uint8_t> p = Text("PCX2", 20, 0);
        c.push_back({"PCX2 block", p, 0, "4\t4"});
        c.push_back({"short PCX tag", Text("PCX", 8, 0), 0, "4\t4"});
    }
    // Length thresholds of the head tests.
    {
        c.push_back({"GIF of 13 bytes", Text("GIF89a", 13, 0), 0, "0\t-"});
        c.push_back({"GIF of 14 bytes", Text("GIF89a", 14, 0), 0, "2\t2"});
        c.push_back({"BM of 14 bytes", Text("BM", 14, 0), 0, "0\t-"});
        c.push_back({"BM of 15 bytes", Text("BM", 15, 0), 0, "5\t5"});
    }
    // A PCX header of version 1 that is also a plausible TGA header: PCX is asked first.
    {
        std::vector<uint8_t> b = Bytes({0x0A, 1, 1, 8}, 200, 0);
        Put(b, 12, {4, 0, 4, 0, 8, 0});
        c.push_back({"PCX header that TGA accepts", b, 0, "4\t4,11"});
    }
    // TIFF, a TIFF with a camera-raw signature, and the same at a later position.
    {
        const std::vector<uint8_t> t = TinyTIFF();
        c.push_back({"small TIFF", t, 0, "1\t1"});
        std::vector<uint8_t> raw = t;
        raw.resize(raw.size() + 16, 0);
        Put(raw, 8, {'C', 'R'}); // the Canon mark over the directory offset's high bytes
        c.push_back({"TIFF with a camera-raw mark", raw, 0, "0\t-"});
        std::vector<uint8_t> shifted = Bytes({}, 5, 0x77);
        shifted.insert(shifted.end(), t.begin(), t.end());
        c.push_back({"TIFF after 5 bytes, offsets from 0", shifted, 5, "0\t-"});
    }
    // TGA and the portable anymap.
    {
        c.push_back({"small TGA", TinyTGA(), 0, "11\t11"});
        c.push_back({"PPM", Text("P6\n2 2\n255\n", 24, 0x30), 0, "12\t12"});
        c.push_back({"PPM at a later position", Text("xxP6\n2 2\n255\n", 26, 0x30), 2, "12\t12"});
        c.push_back({"P7 is no anymap", Text("P7\n2 2\n255\n", 24, 0x30), 0, "0\t-"});
    }
    // Icon and cursor headers.
    {
        std::vector<uint8_t> ico = Bytes({0, 0, 1, 0, 1, 0}, 64, 0);
        Put(ico, 6, {16, 16, 0, 0});
        PutLE32(ico, 14, 40);
        PutLE32(ico, 18, 22);
        c.push_back({"icon directory", ico, 0, "6\t6"});
        std::vector<uint8_t> cur = ico;
        cur[2] = 2;
        c.push_back({"cursor directory", cur, 0, "7\t7"});
        std::vector<uint8_t> bad = ico;
        PutLE32(bad, 18, 10); // data inside the directory
        c.push_back({"icon with data inside its directory", bad, 0, "0\t-"});
    }
    // Other signatures in their order.
    {
        std::vector<uint8_t> dcx = Bytes({}, 64, 0);
        PutLE32(dcx, 0, 987654321);
        PutLE32(dcx, 4, 40);
        c.push_back({"DCX table", dcx, 0, "19\t19"});
        std::vector<uint8_t> dicom = Bytes({}, 200, 0);
        Put(dicom, 128, {'D', 'I', 'C', 'M'});
        c.push_back({"DICOM preamble", dicom, 0, "28\t28"});
        c.push_back(
            {"PNG signature", Bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, 40, 0), 0, "8\t8"});
        c.push_back({"PNG signature alone", Bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}), 0, "0\t-"});
        c.push_back({"RIFF AVI", AVIHead(), 0, "15\t15"});
        c.push_back({"vector objects", Text("RSV1", 40, 0), 0, "25\t25"});
        c.push_back({"PDF without its renderer", Text("%PDF-1.4\n", 40, 0x20), 0, "0\t-"});
        c.push_back({"nothing", Bytes({}, 64, 0), 0, "0\t-"});
        c.push_back({"empty", {}, 0, "0\t-"});
    }
    return c;
}

TEST_F(DetectionPin, HeadersBetweenTwoFormatsFollowTheFixedOrder) {
    for (const TCase& c : Cases())
        EXPECT_EQ(StreamOf(c.Data, c.Skip), c.Want) << c.Name;
}

// The name's format is asked first, and only its own test: a JPEG name is confirmed only
// by a start marker at the very beginning; a camera-raw name takes TIFF content; icon
// content takes the name's format when the content must agree with the name.
TEST_F(DetectionPin, TheNamesFormatIsConfirmedByItsOwnTest) {
    TempDir dir;
    struct TNamed {
        const char* Name;
        std::vector<uint8_t> Data;
        int32_t Mode0, Mode1, Mode2;
    };
    std::vector<uint8_t> lateJPEG = Bytes({}, 200, 0x20);
    Put(lateJPEG, 30, {0xFF, 0xD8, 0xFF});
    std::vector<uint8_t> ico = Bytes({0, 0, 1, 0, 1, 0}, 64, 0);
    Put(ico, 6, {16, 16, 0, 0});
    PutLE32(ico, 14, 40);
    PutLE32(ico, 18, 22);
    std::vector<uint8_t> bmpJPEG = Bytes({'B', 'M'}, 120, 0);
    PutLE32(bmpJPEG, 14, 200);
    Put(bmpJPEG, 60, {0xFF, 0xD8, 0xFF});
    const std::vector<TNamed> named{
        {"late.jpg", lateJPEG, 3, 3, 3},
        {"late.png", lateJPEG, 3, 0, 3},
        {"small.cr2", TinyTIFF(), 20, 20, 20},
        {"small.dng", TinyTIFF(), 20, 20, 20},
        {"small.tif", TinyTIFF(), 1, 1, 1},
        {"small.tga", TinyTIFF(), 1, 0, 1},
        {"icon.png", ico, 6, 8, 6},
        {"icon.cur", ico, 6, 7, 6},
        {"icon.ico", ico, 6, 6, 6},
        {"icon.bin", ico, 6, 0, 6},
        {"zeros.tga", Bytes({}, 64, 0), 0, 0, 11},
        {"zeros.bin", Bytes({}, 64, 0), 0, 0, 0},
        {"strange.bmp", bmpJPEG, 5, 5, 5},
        {"strange.jpg", bmpJPEG, 3, 3, 3},
        {"tga.pcx", TinyTGA(), 11, 0, 11},
        {"video.avi", AVIHead(), 15, 15, 15},
    };
    for (const TNamed& n : named) {
        const std::string f = dir.File(n.Name);
        WriteAll(f, n.Data);
        EXPECT_EQ(DetectFileFormat(f, 0), n.Mode0) << n.Name;
        EXPECT_EQ(DetectFileFormat(f, 1), n.Mode1) << n.Name;
        EXPECT_EQ(DetectFileFormat(f, 2), n.Mode2) << n.Name;
    }
    EXPECT_EQ(DetectFileFormat(dir.File("missing.png"), 2), 0);
    EXPECT_EQ(DetectFileFormat("", 2), 0);
}

} // namespace detection_pin_test
} // namespace rs
