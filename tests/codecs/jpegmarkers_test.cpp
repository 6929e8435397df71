// JPEG marker walking and metadata injection: hand-built marker sequences show where the
// new block goes and that everything else is copied byte for byte; real files made by cjpeg
// and tagged by exiftool show that exiftool reads what we inject.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "classes.h"
#include "file_util.h"
#include "required_tool.h"
#include "rsexif.h"
#include "rsioparams.h"
#include "rsjpegmarkers.h"
#include "rsmarkers.h"
#include "rsstartup.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace jpegmarkers_test {

using namespace rs::test;
using Bytes = std::vector<uint8_t>;

// Joins the parts in the order given. Input and expected output are built from the same named
// parts, so one comparison covers both the place of a block and the bytes around it.
Bytes Cat(std::initializer_list<Bytes> Parts) {
    Bytes r;
    for (const Bytes& p : Parts)
        r.insert(r.end(), p.begin(), p.end());
    return r;
}

// The length field counts its own two bytes but not the marker's, and goes high byte first: 65
// bytes of data give 67, stored as 00 43. The casts drop what lies above 16 bits, so Data may hold
// at most 65533 bytes.
Bytes Seg(uint8_t Code, const Bytes& Data) {
    const size_t len = Data.size() + 2;
    Bytes r{0xFF, Code, static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len & 0xFF)};
    r.insert(r.end(), Data.begin(), Data.end());
    return r;
}

// A literal loses its closing zero on the way into std::string, so Zero puts it back where the
// format wants one: "JFIF" with Zero gives five bytes.
Bytes Str(const std::string& S, bool Zero = false) {
    Bytes r(S.begin(), S.end());
    if (Zero)
        r.push_back(0);
    return r;
}

// Constants of one source file are initialised from top to bottom, so a part has to stand above
// the sequence that uses it. That is why kTail, which joins six of them, comes last.
const Bytes kSOI{0xFF, 0xD8};
const Bytes kEOI{0xFF, 0xD9};
const Bytes kJFIF = Seg(0xE0, Cat({Str("JFIF", true), {1, 1, 0, 0, 1, 0, 1, 0, 0}}));
const Bytes kXMP = Seg(0xE1, Cat({Str("http://ns.adobe.com/xap/1.0/", true), Str("<x:xmpmeta/>")}));
// After "Exif" and two zeros comes a minimal TIFF: little-endian "II", 42, the directory at offset
// 8, and there an entry count of 0. The prefix tells it from kXMP, which has the same marker code
// E1.
const Bytes kOldExif = Seg(0xE1, Cat({Str("Exif"), {0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0}}));
const Bytes kAdobe = Seg(0xEE, Cat({Str("Adobe"), {0, 100, 0, 0, 0, 0, 1}}));
const Bytes kDQT = Seg(0xDB, Bytes(65, 1));
const Bytes kSOF = Seg(0xC0, {8, 0, 16, 0, 16, 1, 1, 0x11, 0});
const Bytes kDHT = Seg(0xC4, Bytes(29, 0));
const Bytes kSOS = Seg(0xDA, {1, 1, 0, 0, 63, 0});
// Entropy-coded data with a stuffed FF and restart markers.
const Bytes kScan{0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56, 0xFF, 0xD1, 0x78, 0xFF, 0x00};
// Starts with the quantisation table because that is where an IPTC block goes when no APP segment
// leads the file.
const Bytes kTail = Cat({kDQT, kSOF, kDHT, kSOS, kScan, kEOI});

// A Photoshop block: the resolution resource 0x03ED, then IPTC resource 0x0404 holding
// 2:25 "old".
Bytes PhotoshopBlock(bool WithIPTC) {
    // With its zero the signature is 14 bytes long; KeepsTheOtherPhotoshopResources relies on that
    // offset to find the first resource.
    Bytes b = Str("Photoshop 3.0", true);
    // Appends one resource: "8BIM", the id high byte first, two zeros for an empty name, a
    // four-byte length and the data. The length states the size without padding; an odd size gets
    // one zero more so that the next resource starts at an even offset.
    auto resource = [&b](uint16_t Id, const Bytes& Data) {
        const Bytes head =
            Cat({Str("8BIM"), {static_cast<uint8_t>(Id >> 8), static_cast<uint8_t>(Id & 0xFF), 0, 0}});
        b.insert(b.end(), head.begin(), head.end());
        const size_t n = Data.size();
        const Bytes len{0, 0, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n & 0xFF)};
        b.insert(b.end(), len.begin(), len.end());
        b.insert(b.end(), Data.begin(), Data.end());
        if (n & 1)
            b.push_back(0);
    };
    resource(0x03ED, {0, 72, 0, 0, 0, 1, 0, 1, 0, 72, 0, 0, 0, 1, 0, 1});
    // The IPTC item is the tag byte 1C, record 2, dataset 25, a two-byte length of 3 and the text:
    // 8 bytes, so no padding follows.
    if (WithIPTC)
        resource(0x0404, {0x1C, 2, 25, 0, 3, 'o', 'l', 'd'});
    return b;
}

// The abort test sets its flag after the setup call and expects the injection to see it, so the
// record refers to the caller's variable. That variable must outlive the returned record.
TProgressRec NoEvents(bool& Aborting) {
    TProgressRec p;
    SetupProgressAbortOnly(Aborting, true, p);
    return p;
}

Bytes ToBytes(TMemoryStream& S) {
    const auto* p = static_cast<const uint8_t*>(S.Memory());
    return Bytes(p, p + S.Size());
}

// Out is filled whether the injection succeeded or not, so a test has to look at Ok before it
// takes Out for a whole JPEG.
struct TInjected {
    bool Ok = false;
    Bytes Out;
};

// Writing leaves the stream at its end and the injection reads from the current position, so
// without the rewind there would be nothing to read and the call would fail.
TInjected InjectIPTC(const Bytes& In, const TRSIPTCInfoList& List) {
    TMemoryStream in, out;
    in.WriteBuffer(In.data(), static_cast<int64_t>(In.size()));
    in.SetPosition(0);
    bool aborting = false;
    TProgressRec p = NoEvents(aborting);
    TInjected r;
    r.Ok = InjectJPEGIPTCStream(in, out, List, p);
    r.Out = ToBytes(out);
    return r;
}

TInjected InjectEXIF(const Bytes& In, TIOParams& Params) {
    TMemoryStream in, out;
    in.WriteBuffer(In.data(), static_cast<int64_t>(In.size()));
    in.SetPosition(0);
    bool aborting = false;
    TProgressRec p = NoEvents(aborting);
    TInjected r;
    r.Ok = InjectJPEGEXIFStream(in, out, Params, p);
    r.Out = ToBytes(out);
    return r;
}

// The list with one keyword.
void Keyword(TRSIPTCInfoList& L, const std::string& K) {
    L.AddStringItem(2, 25, K);
}

// The expected block comes from the list's own writer, so the placement tests say nothing about
// the IPTC encoding itself; reading it back and the exiftool tests cover that.
Bytes IPTCSegment(const TRSIPTCInfoList& L) {
    return Seg(0xED, L.SaveToStandardBuffer(true));
}

// ---------------------------------------------------------------------------

TEST(JpegLength, WalksSegmentsToTheFirstEOI) {
    struct Case {
        const char* name;
        Bytes data;
        int64_t length;
        bool eoi;
    };
    const Bytes jpeg = Cat({kSOI, kJFIF, kTail});
    // An EOI inside a segment's data is no EOI.
    const Bytes hidden = Cat({kSOI, Seg(0xFE, {0xFF, 0xD9, 0x00}), kTail});
    // Damaged lengths do not make the walk fail. A segment announcing 7FFF bytes is cut at the end
    // of the data: 2 for SOI plus 6 gives 8, without an EOI. A length of 0 still lets the EOI
    // behind it be found: 2 + 4 + 2 = 8. Fill bytes before the EOI count towards the length.
    const Case cases[] = {
        {"followed by other data", Cat({jpeg, Str("trailing junk")}), static_cast<int64_t>(jpeg.size()),
         true},
        {"EOI inside a comment", hidden, static_cast<int64_t>(hidden.size()), true},
        {"fill bytes before EOI", Cat({kSOI, kDQT, {0xFF, 0xFF, 0xFF, 0xD9}, Str("x")}),
         static_cast<int64_t>(kSOI.size() + kDQT.size() + 4), true},
        {"cut short: to the end", Cat({kSOI, kDQT, kSOF}),
         static_cast<int64_t>(kSOI.size() + kDQT.size() + kSOF.size()), false},
        {"segment length past the end", Cat({kSOI, {0xFF, 0xE1, 0x7F, 0xFF, 1, 2}}), 8, false},
        {"segment length below 2", Cat({kSOI, {0xFF, 0xC4, 0x00, 0x00}, kEOI}), 8, true},
        {"empty", {}, 0, false},
    };
    for (const Case& c : cases) {
        TMemoryStream s;
        // Three bytes in front put the JPEG at a start other than zero, so a length measured from
        // the start of the stream would come out 3 too large.
        s.WriteBuffer(Str("pre").data(), 3);
        if (!c.data.empty())
            s.WriteBuffer(c.data.data(), static_cast<int64_t>(c.data.size()));
        s.SetPosition(3);
        EXPECT_EQ(GetJPEGLength(s), c.length) << c.name;
        // The position must be back at 3 after either call. The second call depends on it too,
        // since it starts from where the first one left the stream.
        EXPECT_EQ(s.Position(), 3) << c.name;
        EXPECT_EQ(JPEGHasEOI(s), c.eoi) << c.name;
        EXPECT_EQ(s.Position(), 3) << c.name;
    }
}

TEST(JpegIPTCInjection, PlacesTheBlockAndCopiesEverythingElse) {
    TRSIPTCInfoList list;
    Keyword(list, "new");
    const Bytes block = IPTCSegment(list);
    struct Case {
        const char* name;
        Bytes in, expected;
    };
    // The cases rank the places: the first old APP13, else behind the leading APP0 and APP1
    // segments, else before the quantisation table. A new block goes in front of the fill bytes of
    // the marker that follows. FF 05 after the EOI is copied, although the same bytes before it
    // make the injection fail, so marker checks end at the EOI.
    const Case cases[] = {
        {"after the last leading APP segment", Cat({kSOI, kJFIF, kXMP, kTail}),
         Cat({kSOI, kJFIF, kXMP, block, kTail})},
        {"before APP14", Cat({kSOI, kJFIF, kAdobe, kTail}), Cat({kSOI, kJFIF, block, kAdobe, kTail})},
        {"in place of an old APP13", Cat({kSOI, kJFIF, Seg(0xED, Str("Photoshop 3.0", true)), kXMP, kTail}),
         Cat({kSOI, kJFIF, block, kXMP, kTail})},
        {"second APP13 dropped", Cat({kSOI, Seg(0xED, Str("a")), Seg(0xED, Str("b")), kTail}),
         Cat({kSOI, block, kTail})},
        {"before the first quantisation table", Cat({kSOI, kTail}), Cat({kSOI, block, kTail})},
        {"fill bytes before markers kept", Cat({kSOI, {0xFF, 0xFF}, kJFIF, {0xFF}, kTail}),
         Cat({kSOI, {0xFF, 0xFF}, kJFIF, block, {0xFF}, kTail})},
        {"fill bytes go with a replaced block",
         Cat({kSOI, kJFIF, {0xFF, 0xFF}, Seg(0xED, Str("old")), kTail}), Cat({kSOI, kJFIF, block, kTail})},
        {"data after EOI copied", Cat({kSOI, kTail, Str("\xFF\x05 after")}),
         Cat({kSOI, block, kTail, Str("\xFF\x05 after")})},
    };
    for (const Case& c : cases) {
        const TInjected r = InjectIPTC(c.in, list);
        EXPECT_TRUE(r.Ok) << c.name;
        EXPECT_EQ(r.Out, c.expected) << c.name;
    }
}

TEST(JpegIPTCInjection, KeepsTheOtherPhotoshopResources) {
    // The resolution resource beside the IPTC one survives a new list and an empty one.
    const Bytes in = Cat({kSOI, kJFIF, Seg(0xED, PhotoshopBlock(true)), kTail});
    TRSIPTCInfoList list;
    Keyword(list, "new");
    TInjected r = InjectIPTC(in, list);
    ASSERT_TRUE(r.Ok);
    TRSIPTCInfoList back;
    // The same block without its IPTC resource. It is the whole expected segment for the empty
    // list, and the source of the resolution bytes searched for below.
    const Bytes res = Seg(0xED, PhotoshopBlock(false));
    // The APP13 segment is the one after JFIF.
    const size_t at = kSOI.size() + kJFIF.size();
    // The two length bytes are at offsets 2 and 3 of the segment, so this check has to come before
    // they are read.
    ASSERT_GT(r.Out.size(), at + 4);
    const size_t len = (r.Out[at + 2] << 8) | r.Out[at + 3];
    // The data starts behind marker and length, at + 4. The length counts itself but not the
    // marker, so the data ends at + 2 + len.
    const Bytes app13(r.Out.begin() + static_cast<long>(at) + 4,
                      r.Out.begin() + static_cast<long>(at + 2 + len));
    ASSERT_TRUE(back.LoadFromStandardBuffer(app13));
    EXPECT_EQ(back.GetStrings(back.IndexOf(2, 25)), "new");
    // 4 skips marker and length, 14 the signature. The resource is 28 bytes: 4 for "8BIM", 2 for
    // the id, 2 for the name, 4 for the length and 16 of data.
    const Bytes resolution(res.begin() + 4 + 14, res.begin() + 4 + 14 + 28); // 8BIM 03ED with its data
    // A search instead of a comparison at a fixed offset leaves open in which order the injection
    // writes the resources.
    EXPECT_NE(std::search(app13.begin(), app13.end(), resolution.begin(), resolution.end()), app13.end());

    TRSIPTCInfoList empty;
    r = InjectIPTC(in, empty);
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.Out, Cat({kSOI, kJFIF, res, kTail}));
    // A block holding only IPTC goes away whole.
    r = InjectIPTC(Cat({kSOI, kJFIF, IPTCSegment(list), kTail}), empty);
    EXPECT_TRUE(r.Ok);
    EXPECT_EQ(r.Out, Cat({kSOI, kJFIF, kTail}));
}

TEST(JpegIPTCInjection, RefusesWhatItCannotCopyWhole) {
    TRSIPTCInfoList list;
    Keyword(list, "k");
    TRSIPTCInfoList huge;
    // 40 items of 2000 bytes make 80000 bytes of text, more than the 65533 a segment can hold. The
    // assertion below makes sure the serialised list is really that long, or the last case would
    // prove nothing.
    for (int i = 0; i < 40; ++i)
        huge.AddStringItem(2, 120, std::string(2000, static_cast<char>('a' + i % 26)));
    ASSERT_GT(huge.SaveToStandardBuffer(true).size(), 65533u);
    struct Case {
        const char* name;
        Bytes in;
        const TRSIPTCInfoList* list;
    };
    // In the cut segment 00 43 announces 65 bytes of data and 3 are there. SOI directly followed
    // by EOI has neither an APP segment nor a quantisation table to place the block by.
    const Case cases[] = {
        {"no marker code", Cat({kSOI, kJFIF, {0xFF, 0x05}, kTail}), &list},
        {"segment cut short", Cat({kSOI, kJFIF, {0xFF, 0xDB, 0x00, 0x43, 1, 2, 3}}), &list},
        {"segment length below 2", Cat({kSOI, kJFIF, {0xFF, 0xDB, 0x00, 0x01}, kTail}), &list},
        {"nowhere to put the block", Cat({kSOI, kEOI}), &list},
        {"block longer than one segment", Cat({kSOI, kJFIF, kTail}), &huge},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(InjectIPTC(c.in, *c.list).Ok) << c.name;

    // Nothing left to read from the position (the progress step must not divide by zero).
    TMemoryStream in, out;
    const Bytes jpeg = Cat({kSOI, kJFIF, kTail});
    // No rewind follows, on purpose: the position stays at the end of the data.
    in.WriteBuffer(jpeg.data(), static_cast<int64_t>(jpeg.size()));
    bool aborting = false;
    TProgressRec p = NoEvents(aborting);
    EXPECT_FALSE(InjectJPEGIPTCStream(in, out, list, p));
    EXPECT_EQ(out.Size(), 0);
}

TEST(JpegIPTCInjection, ReportsProgressAndStopsOnAbort) {
    const Bytes jpeg = Cat({kSOI, kJFIF, kTail});
    TRSIPTCInfoList list;
    Keyword(list, "k");
    TMemoryStream in;
    in.WriteBuffer(jpeg.data(), static_cast<int64_t>(jpeg.size()));
    std::vector<int32_t> seen;
    bool aborting = false;
    TProgressRec p;
    SetupProgressAbortOnly(aborting, true, p);
    // Set after the setup call, which fills the record, so that the handler is not overwritten.
    p.OnProgress = [&](TObject*, int32_t Per) { seen.push_back(Per); };
    in.SetPosition(0);
    TMemoryStream out;
    EXPECT_TRUE(InjectJPEGIPTCStream(in, out, list, p));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 100);
    // Strictly rising: a percentage reported twice fails as well as one going back.
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_GT(seen[i], seen[i - 1]);

    // The flag goes up during a progress report, so the injection has to check it again after
    // reporting; a check made once at the start would miss it.
    p.OnProgress = [&](TObject*, int32_t) { aborting = true; };
    in.SetPosition(0);
    TMemoryStream out2;
    EXPECT_FALSE(InjectJPEGIPTCStream(in, out2, list, p));
}

TEST(JpegEXIFInjection, PlacesTheBlockAndDropsTheOldOnes) {
    TIOParams params;
    params.SetEXIF_HasEXIFData(true);
    params.SetEXIF_Artist("Someone");
    TRSArrayOfByte exif;
    // The buffer is the complete data of the segment, so wrapping it in Seg gives exactly the
    // bytes expected in the output.
    SaveEXIFToBuffer(params, exif, true);
    const Bytes block = Seg(0xE1, exif);
    struct Case {
        const char* name;
        Bytes in, expected;
    };
    // An APP0 decides the place even when the old EXIF stands further back, as in the APP14 case.
    // Without one, the block follows a leading XMP or takes the place of a leading EXIF. Both are
    // APP1, so the old block has to be recognised by its data, or XMP would be dropped with it.
    const Case cases[] = {
        {"after APP0", Cat({kSOI, kJFIF, kXMP, kTail}), Cat({kSOI, kJFIF, block, kXMP, kTail})},
        {"after XMP, old EXIF dropped", Cat({kSOI, kXMP, kOldExif, kTail}), Cat({kSOI, kXMP, block, kTail})},
        {"in place of the old EXIF", Cat({kSOI, kOldExif, kXMP, kTail}), Cat({kSOI, block, kXMP, kTail})},
        {"old EXIF after APP0 dropped", Cat({kSOI, kJFIF, kAdobe, kOldExif, kTail}),
         Cat({kSOI, kJFIF, block, kAdobe, kTail})},
        {"fill bytes kept", Cat({kSOI, {0xFF}, kJFIF, kTail}), Cat({kSOI, {0xFF}, kJFIF, block, kTail})},
        {"fill bytes go with a dropped block", Cat({kSOI, kJFIF, {0xFF, 0xFF}, kOldExif, kTail}),
         Cat({kSOI, kJFIF, block, kTail})},
    };
    for (const Case& c : cases) {
        const TInjected r = InjectEXIF(c.in, params);
        EXPECT_TRUE(r.Ok) << c.name;
        EXPECT_EQ(r.Out, c.expected) << c.name;
    }

    // Without EXIF data the block is removed.
    TIOParams none;
    TInjected r = InjectEXIF(Cat({kSOI, kJFIF, kOldExif, kXMP, kTail}), none);
    EXPECT_TRUE(r.Ok);
    EXPECT_EQ(r.Out, Cat({kSOI, kJFIF, kXMP, kTail}));

    // Neither APP0 nor APP1: nowhere to put it; a broken marker: no copy.
    EXPECT_FALSE(InjectEXIF(Cat({kSOI, kAdobe, kTail}), params).Ok);
    EXPECT_FALSE(InjectEXIF(Cat({kSOI, kJFIF, {0xFF, 0x40}, kTail}), params).Ok);

    // A block that does not fit one segment is refused rather than losing the old one.
    TIOParams big;
    big.SetEXIF_HasEXIFData(true);
    // 70000 bytes of description alone exceed the 65533 bytes of data a segment can hold.
    big.SetEXIF_ImageDescription(std::string(70000, 'd'));
    EXPECT_FALSE(InjectEXIF(Cat({kSOI, kJFIF, kOldExif, kTail}), big).Ok);
}

// ---------------------------------------------------------------------------
// With real files and exiftool.

class JpegInjectionTools : public ::testing::Test {
  protected:
    void SetUp() override {
        RS_REQUIRE_TOOLS("cjpeg", "exiftool");
        // A small colour image, tagged.
        std::string ppm = "P6\n40 30\n255\n";
        // The largest values are 39 * 6 = 234, 29 * 8 = 232 and 68 * 3 = 204, so the gradients
        // stay within a byte and do not wrap.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                ppm += {static_cast<char>(x * 6), static_cast<char>(y * 8), static_cast<char>((x + y) * 3)};
        WriteAll(fDir.File("in.ppm"), ppm);
        ASSERT_EQ(RunTool({"cjpeg", "-outfile", fDir.File("a.jpg"), fDir.File("in.ppm")}), 0);
        // Besides the IPTC and EXIF that get replaced, the file receives Photoshop resources and
        // XMP, which the injections must keep.
        ASSERT_EQ(
            RunTool({"exiftool", "-q", "-overwrite_original", "-IPTC:Keywords=one", "-IPTC:Keywords=two",
                     "-Photoshop:CopyrightFlag=True", "-Photoshop:URL=http://x.example",
                     "-EXIF:Artist=Before", "-XMP:Title=Kept", fDir.File("a.jpg")}),
            0);
    }
    // -s3 prints bare values, so after trimming the line end the result compares directly. Several
    // keywords come back joined by a comma and a space.
    std::string Tag(const std::string& File, const std::string& Name) {
        std::string out;
        RunToolCapture({"exiftool", "-s3", "-" + Name, File}, out);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        return out;
    }
    TempDir fDir;
};

TEST_F(JpegInjectionTools, ExiftoolReadsWhatWeInject) {
    const std::string file = fDir.File("a.jpg");
    TRSIPTCInfoList list;
    Keyword(list, "alpha");
    Keyword(list, "beta");
    bool aborting = false;
    TProgressRec p = NoEvents(aborting);
    ASSERT_TRUE(InjectJpegIPTCFile(file, list, p));
    EXPECT_EQ(Tag(file, "IPTC:Keywords"), "alpha, beta");
    // The resources beside IPTC.
    EXPECT_EQ(Tag(file, "Photoshop:CopyrightFlag"), "True");
    EXPECT_EQ(Tag(file, "Photoshop:URL"), "http://x.example");
    EXPECT_EQ(Tag(file, "XMP:Title"), "Kept");

    // The EXIF injection works on the file the IPTC injection has just rewritten, so the checks
    // below also show that the second leaves the first one's block alone.
    TIOParams params;
    params.SetEXIF_HasEXIFData(true);
    params.SetEXIF_Artist("After");
    params.SetEXIF_Orientation(6);
    ASSERT_TRUE(InjectJpegEXIFFile(file, params, p));
    EXPECT_EQ(Tag(file, "EXIF:Artist"), "After");
    // The # asks exiftool for the number; without it the orientation would come as a phrase.
    EXPECT_EQ(Tag(file, "EXIF:Orientation#"), "6");
    EXPECT_EQ(Tag(file, "IPTC:Keywords"), "alpha, beta");
    EXPECT_EQ(Tag(file, "XMP:Title"), "Kept");
    std::string warnings;
    RunToolCapture({"exiftool", "-validate", "-warning", "-a", "-s3", file}, warnings);
    EXPECT_EQ(warnings.find("Error"), std::string::npos) << warnings;
}

TEST_F(JpegInjectionTools, FailedInjectionLeavesTheFileAsItWas) {
    const std::string file = fDir.File("a.jpg");
    Bytes bytes = ReadBytes(file);
    // A broken marker after the metadata.
    const Bytes sos{0xFF, 0xDA};
    auto at = std::search(bytes.begin(), bytes.end(), sos.begin(), sos.end());
    ASSERT_NE(at, bytes.end());
    // Turns FF DA into FF 07, which is no valid marker here. The metadata in front stays intact,
    // so the failure comes after the place where the new block would go, when output may already
    // have been written.
    at[1] = 0x07;
    WriteAll(file, bytes);
    TRSIPTCInfoList list;
    Keyword(list, "x");
    bool aborting = false;
    TProgressRec p = NoEvents(aborting);
    EXPECT_FALSE(InjectJpegIPTCFile(file, list, p));
    EXPECT_EQ(ReadBytes(file), bytes);
    TIOParams params;
    params.SetEXIF_HasEXIFData(true);
    EXPECT_FALSE(InjectJpegEXIFFile(file, params, p));
    EXPECT_EQ(ReadBytes(file), bytes);
    EXPECT_FALSE(InjectJpegEXIFFile(fDir.File("missing.jpg"), params, p));
}

} // namespace jpegmarkers_test
} // namespace rs
