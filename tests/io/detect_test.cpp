// Format detection: every content test on hand-made streams (the edge cases of each
// signature), the fixed order of the tests, the position kept whatever happens (short
// streams, short reads, read errors, an embedded start), the reconciliation with the file
// name's extension, real files, and files made at test time by the usual Debian tools.
#include "rssignatures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "file_util.h"
#include "registry_scope.h"
#include "required_tool.h"
#include "rsformats.h"
#include "rssettings.h"
#include "rsutils_text.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "trickle_stream.h"

namespace rs {
namespace detect_test {

using test::TRegistryScope;
using TBytes = std::vector<uint8_t>;

// --- Building test streams --------------------------------------------------------------

class B {
  public:
    B& u8(uint32_t v) {
        d.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    B& le16(uint32_t v) { return u8(v).u8(v >> 8); }
    B& be16(uint32_t v) { return u8(v >> 8).u8(v); }
    B& le32(uint32_t v) { return le16(v).le16(v >> 16); }
    B& be32(uint32_t v) { return be16(v >> 16).be16(v); }
    B& le64(uint64_t v) { return le32(static_cast<uint32_t>(v)).le32(static_cast<uint32_t>(v >> 32)); }
    B& be64(uint64_t v) { return be32(static_cast<uint32_t>(v >> 32)).be32(static_cast<uint32_t>(v)); }
    B& str(const std::string& s) {
        d.insert(d.end(), s.begin(), s.end());
        return *this;
    }
    B& zeros(size_t n) {
        d.insert(d.end(), n, 0);
        return *this;
    }
    B& fill(size_t n, uint8_t v) {
        d.insert(d.end(), n, v);
        return *this;
    }
    B& bytes(const TBytes& b) {
        d.insert(d.end(), b.begin(), b.end());
        return *this;
    }
    size_t size() const { return d.size(); }
    TBytes d;
};

struct TTag {
    uint16_t Id, Type;
    uint32_t Count, Value;
};

// A classic TIFF with one directory at offset 8 (or Offset) holding Tags, in either order.
TBytes ClassicTIFF(bool LittleEndian, const std::vector<TTag>& Tags, uint32_t Offset = 8) {
    B b;
    auto w16 = [&](uint32_t v) { LittleEndian ? b.le16(v) : b.be16(v); };
    auto w32 = [&](uint32_t v) { LittleEndian ? b.le32(v) : b.be32(v); };
    b.str(LittleEndian ? "II" : "MM");
    w16(42);
    w32(Offset);
    b.zeros(Offset - 8);
    w16(static_cast<uint32_t>(Tags.size()));
    for (const TTag& t : Tags) {
        w16(t.Id);
        w16(t.Type);
        w32(t.Count);
        if (t.Type == 3 && t.Count == 1)
            w16(t.Value), w16(0); // a SHORT sits in the first two bytes of the value field
        else
            w32(t.Value);
    }
    w32(0);
    return b.d;
}

TBytes BigTIFF(bool LittleEndian, const std::vector<TTag>& Tags) {
    B b;
    auto w16 = [&](uint32_t v) { LittleEndian ? b.le16(v) : b.be16(v); };
    auto w64 = [&](uint64_t v) { LittleEndian ? b.le64(v) : b.be64(v); };
    b.str(LittleEndian ? "II" : "MM");
    w16(43);
    w16(8);
    w16(0);
    w64(16);
    w64(Tags.size());
    for (const TTag& t : Tags) {
        w16(t.Id);
        w16(t.Type);
        w64(t.Count);
        if (t.Type == 3 && t.Count == 1)
            w16(t.Value), w16(0), w16(0), w16(0);
        else
            w64(t.Value);
    }
    w64(0);
    return b.d;
}

const std::vector<TTag> kImageTags{{256, 3, 1, 4}, {257, 3, 1, 2}, {258, 3, 1, 8}, {262, 3, 1, 1}};

TBytes HDPhoto() {
    B b;
    b.str("II").u8(0xBC).u8(0x01).le32(8).le16(5);
    for (uint16_t tag : {48129, 48256, 48257, 48320, 48321})
        b.le16(tag).le16(4).le32(1).le32(1);
    b.le32(0);
    return b.d;
}

TBytes Icon(uint16_t Type, uint32_t EntryOffset = 22) {
    return B()
        .le16(0)
        .le16(Type)
        .le16(1)
        .u8(1)
        .u8(1)
        .u8(0)
        .u8(0)
        .le16(1)
        .le16(32)
        .le32(44)
        .le32(EntryOffset)
        .zeros(44)
        .d;
}

TBytes PCXHeader() {
    return B()
        .u8(0x0A)
        .u8(5)
        .u8(1)
        .u8(8)
        .le16(0)
        .le16(0)
        .le16(1)
        .le16(0)
        .le16(72)
        .le16(72)
        .zeros(48)
        .u8(0)
        .u8(1)
        .le16(2)
        .le16(1)
        .zeros(58)
        .d;
}

TBytes LayerHeader(int32_t Count) {
    return B().str("RASTRUMLAYERS").le32(10310).le32(1).le32(static_cast<uint32_t>(Count)).d;
}

TBytes ALLFile() {
    const TBytes layers = B().bytes(LayerHeader(1)).zeros(7).d;
    return B().le32(static_cast<uint32_t>(4 + layers.size())).bytes(layers).str("RSVW").zeros(12).d;
}

// A 24-bit bitmap file of 2 x 2 pixels whose first pixel bytes are a JPEG start marker.
TBytes BitmapWithJPEGMarker() {
    B b;
    b.str("BM").le32(54 + 16).le32(0).le32(54);
    b.le32(40).le32(2).le32(2).le16(1).le16(24).le32(0).le32(16).le32(2835).le32(2835).le32(0).le32(0);
    b.u8(0xFF).u8(0xD8).u8(0xFF).u8(0xE0).u8(0x10).u8(0x20).zeros(2);
    b.fill(8, 0x80);
    return b.d;
}

// A TGA header (2 x 1, 24 bits) that is also a cursor directory of one entry.
TBytes TGAAlsoCursor() {
    TBytes b =
        B().u8(0).u8(0).u8(2).u8(0).u8(1).zeros(7).le16(2).le16(1).u8(24).u8(0).u8(64).zeros(3).zeros(6).d;
    return b;
}

TBytes DCX() {
    return B().le32(987654321).le32(12).le32(0).bytes(PCXHeader()).zeros(4).d;
}

struct TSample {
    const char* Name;
    TBytes Data;
    int32_t Code;
};

std::vector<TSample> Samples() {
    std::vector<TSample> s{
        {"JFIF block header", B().str("JFIF").zeros(4).le32(1000).u8(0xFF).d, 3},
        {"GIF", B().str("GIF89a").le16(1).le16(1).zeros(6).d, 2},
        {"PCX2 block header", B().str("PCX2").zeros(4).le32(1000).u8(1).d, 4},
        {"PCX block header", B().str("PCX").zeros(2).d, 4},
        {"PCX file header", B().bytes(PCXHeader()).u8(0xC1).u8(0).d, 4},
        {"TIFF block header", B().str("TIFF").zeros(4).le32(1000).u8(0).d, 1},
        {"HD Photo", HDPhoto(), 29},
        {"TIFF little-endian", ClassicTIFF(true, kImageTags), 1},
        {"TIFF big-endian", ClassicTIFF(false, kImageTags), 1},
        {"TIFF directory further on", ClassicTIFF(true, kImageTags, 40), 1},
        {"BigTIFF little-endian", BigTIFF(true, kImageTags), 1},
        {"BigTIFF big-endian", BigTIFF(false, kImageTags), 1},
        {"TIFF with the CR signature", ClassicTIFF(true, kImageTags, 16), 0}, // patched below
        {"DNG (camera-raw TIFF)",
         ClassicTIFF(true, {{256, 3, 1, 4}, {257, 3, 1, 2}, {50706, 1, 4, 0x00000401}}), 0},
        {"PNG", B().u8(0x89).str("PNG\r\n\x1a\n").be32(13).str("IHDR").zeros(13).d, 8},
        {"DICOM", B().zeros(128).str("DICM").zeros(8).d, 28},
        {"ICO", Icon(1), 6},
        {"CUR", Icon(2), 7},
        {"TGA", B().u8(0).u8(0).u8(2).zeros(9).le16(2).le16(1).u8(24).u8(0).zeros(6).d, 11},
        {"PPM raw", B().str("P6\n2 1\n255\n").zeros(6).d, 12},
        {"PBM plain with comment", B().str("P1\n# made by hand\n3 2\n0 1 0\n1 0 1\n").d, 12},
        {"JP2", B().be32(12).be32(0x6A502020).be32(0x0D0A870A).be32(20).str("ftyp").d, 13},
        {"J2K", B().be16(0xFF4F).be16(0xFF51).be16(41).zeros(8).d, 14},
        {"AVI", B().str("RIFF").le32(1000).str("AVI LIST").zeros(8).d, 15},
        {"DCX", DCX(), 19},
        {"WMF placeable",
         B().le32(0x9AC6CDD7).zeros(18).le16(1).le16(9).le16(0x300).le32(100).le16(0).le32(10).le16(0).d, 9},
        {"WMF", B().le16(1).le16(9).le16(0x300).le32(100).le16(0).le32(10).le16(0).zeros(6).d, 9},
        {"EMF", B().le32(1).le32(108).zeros(32).be32(0x20454D46).zeros(64).d, 10},
        {"PSD", B().str("8BPS").be16(1).zeros(6).be16(3).be32(4).be32(4).be16(8).be16(3).zeros(4).d, 24},
        {"PSB", B().str("8BPS").be16(2).zeros(6).be16(1).be32(4).be32(4).be16(32).be16(1).zeros(4).d, 24},
        {"RSV", B().str("RSVW").le32(100).zeros(8).d, 25},
        {"layer file", B().bytes(LayerHeader(2)).zeros(4).d, 26},
        {"ALL", ALLFile(), 27},
        {"bitmap with a JPEG marker in its pixels", BitmapWithJPEGMarker(), 5},
        {"JPEG", B().u8(0xFF).u8(0xD8).u8(0xFF).u8(0xE0).be16(16).str("JFIF").zeros(10).d, 3},
        {"JPEG after 140 bytes", B().fill(140, 'j').u8(0xFF).u8(0xD8).u8(0xFF).u8(0xDB).zeros(8).d, 3},
        {"BM without a known header", B().str("BM").zeros(10).fill(3, 0xFF).d, 5},
        {"PDF (no renderer here)", B().str("%PDF-1.4\n%\xE2\xE3\n1 0 obj\n").d, 0},
        {"PostScript", B().str("%!PS-Adobe-3.0\n%%BoundingBox: 0 0 10 10\n").d, 0},
        {"SVG", B().str("<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n").d, 0},
        {"WBMP", B().u8(0).u8(0).u8(8).u8(2).u8(0x55).u8(0xAA).d, 0},
        {"empty", {}, 0},
    };
    // II, a directory at 16, and the letters CR at bytes 8 and 9.
    for (TSample& x : s)
        if (std::string(x.Name) == "TIFF with the CR signature") {
            x.Data[8] = 'C';
            x.Data[9] = 'R';
            x.Code = 20;
        }
    return s;
}

const TBytes& SampleData(const std::string& Name) {
    static const std::vector<TSample> samples = Samples();
    for (const TSample& s : samples)
        if (Name == s.Name)
            return s.Data;
    throw std::runtime_error("no sample " + Name);
}

int32_t Detect(const TBytes& Data) {
    TBytesStream stream(Data);
    return DetectStreamFormat(stream);
}

// Every content test, by name, so that each can be run on every input.
struct TTest {
    const char* Name;
    std::function<bool(TStream&)> Run;
};

std::vector<TTest> AllTests() {
    return {
        {"IsTIFFStream", IsTIFFStream},
        {"IsCameraRawTIFF", IsCameraRawTIFF},
        {"IsHDPhotoStream", IsHDPhotoStream},
        {"HasCameraRawSignature", HasCameraRawSignature},
        {"IsPNGStream", IsPNGStream},
        {"IsDICOMStream", IsDICOMStream},
        {"IsICOStream", IsICOStream},
        {"IsCURStream", IsCURStream},
        {"GetICOImageCount", [](TStream& s) { return GetICOImageCount(s) > 0; }},
        {"IsTGAStream", IsTGAStream},
        {"IsPXMStream", [](TStream& s) { return IsPXMStream(s, true); }},
        {"IsPXMStream unchecked", [](TStream& s) { return IsPXMStream(s, false); }},
        {"IsJP2Stream", IsJP2Stream},
        {"IsJ2KStream", IsJ2KStream},
        {"IsAVIStream", IsAVIStream},
        {"IsDCXStream", IsDCXStream},
        {"GetDCXImageCount", [](TStream& s) { return GetDCXImageCount(s) > 0; }},
        {"IsWMFStream", IsWMFStream},
        {"IsEMFStream", IsEMFStream},
        {"IsPSDStream", IsPSDStream},
        {"IsRSVStream", IsRSVStream},
        {"IsLayerFileStream", IsLayerFileStream},
        {"IsALLStream", IsALLStream},
        {"FindJPEGStart", [](TStream& s) { return FindJPEGStart(s, true) >= 0; }},
        {"IsRAWStream", IsRAWStream},
        {"IsPDFStream", IsPDFStream},
        {"ReadPXMToken", [](TStream& s) { return !ReadPXMToken(s).empty(); }},
        {"DetectStreamFormat", [](TStream& s) { return DetectStreamFormat(s) != 0; }},
    };
}

// A stream over bytes that raises the read error once a read reaches past Limit.
class TFailingStream : public TBytesStream {
  public:
    TFailingStream(TBytes Data, int64_t Limit) : TBytesStream(std::move(Data)), fLimit(Limit) {}
    int64_t Read(void* Buffer, int64_t Count) override {
        const int64_t pos = Position();
        const int64_t avail = std::max<int64_t>(Size() - pos, 0);
        if (pos + std::min(Count, avail) > fLimit)
            throw EReadError("Stream read error");
        return TBytesStream::Read(Buffer, Count);
    }

  private:
    int64_t fLimit;
};

// A stream that counts the bytes read.
class TCountingStream : public TBytesStream {
  public:
    using TBytesStream::TBytesStream;
    int64_t Read(void* Buffer, int64_t Count) override {
        const int64_t n = TBytesStream::Read(Buffer, Count);
        BytesRead += n;
        return n;
    }
    int64_t BytesRead = 0;
};

// --- Detection of each format and its order -------------------------------------------------

TEST(FormatDetection, EachSampleGivesItsCode) {
    TRegistryScope registry;
    for (const TSample& s : Samples()) {
        TBytesStream stream(s.Data);
        EXPECT_EQ(DetectStreamFormat(stream), s.Code) << s.Name;
        EXPECT_EQ(stream.Position(), 0) << s.Name;
    }
}

TEST(FormatDetection, DetectsFromTheCurrentPosition) {
    // An image embedded after other data: the tests read from where the stream stands and
    // put it back there. TIFF offsets count from the header with UseRelativeStreams.
    TRegistryScope registry;
    GetGlobalSettings()->SetUseRelativeStreams(true);
    for (const TSample& s : Samples()) {
        if (std::string(s.Name) == "ALL")
            continue; // its offset is an absolute stream position
        TBytesStream stream(B().str("zzzzz").bytes(s.Data).d);
        stream.SetPosition(5);
        EXPECT_EQ(DetectStreamFormat(stream), s.Code) << s.Name;
        EXPECT_EQ(stream.Position(), 5) << s.Name;
    }
    GetGlobalSettings()->SetUseRelativeStreams(false);
    // Without relative positions a TIFF's offsets count from the start of the stream.
    TBytesStream stream(B().str("zzzzz").bytes(ClassicTIFF(true, kImageTags)).d);
    stream.SetPosition(5);
    EXPECT_EQ(DetectStreamFormat(stream), 0);
    EXPECT_EQ(stream.Position(), 5);
}

TEST(FormatDetection, ShortReadsGiveTheSameAnswers) {
    TRegistryScope registry;
    for (const TSample& s : Samples())
        for (int64_t step : {1, 3, 7}) {
            test::TrickleStream stream(std::string(s.Data.begin(), s.Data.end()), step);
            EXPECT_EQ(DetectStreamFormat(stream), s.Code) << s.Name << " step " << step;
            EXPECT_EQ(stream.Position(), 0);
        }
}

TEST(FormatDetection, ABitmapIsNotTakenForAJPEG) {
    // The JPEG scan looks 150 bytes ahead; a bitmap file whose pixels begin with FF D8 FF
    // is still a bitmap.
    TRegistryScope registry;
    const TBytes bmp = BitmapWithJPEGMarker();
    TBytesStream bmpStream(bmp);
    ASSERT_EQ(FindJPEGStart(bmpStream, true), 54);
    EXPECT_EQ(Detect(bmp), 5);
    // Every known information-header size counts.
    for (uint32_t size : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u}) {
        TBytes b = bmp;
        b[14] = static_cast<uint8_t>(size);
        EXPECT_EQ(Detect(b), 5) << size;
    }
    // "BM" without a bitmap header does not hide a JPEG behind it.
    TBytes junk = B().str("BMxx").zeros(20).u8(0xFF).u8(0xD8).u8(0xFF).u8(0xE1).zeros(8).d;
    EXPECT_EQ(Detect(junk), 3);
}

TEST(FormatDetection, ContentOfAGivenType) {
    TRegistryScope registry;
    for (const TSample& s : Samples()) {
        if (s.Code == 0 || std::string(s.Name) == "JPEG after 140 bytes")
            continue;
        TBytesStream stream(s.Data);
        EXPECT_TRUE(ContentMatchesFileType(stream, s.Code)) << s.Name;
        EXPECT_EQ(stream.Position(), 0) << s.Name;
        for (int32_t other : {2, 6, 13, 16, 21, 31, 4097})
            if (other != s.Code && !(other == 6 && s.Code == 7)) {
                EXPECT_FALSE(ContentMatchesFileType(stream, other)) << s.Name << " as " << other;
            }
    }
    // A JPEG start confirms only at the position itself.
    TBytesStream late(SampleData("JPEG after 140 bytes"));
    EXPECT_FALSE(ContentMatchesFileType(late, 3));
    // A camera-raw TIFF is no TIFF; a TIFF with a camera-raw signature is camera RAW.
    TBytesStream cr(SampleData("TIFF with the CR signature"));
    EXPECT_FALSE(ContentMatchesFileType(cr, 1));
    TBytesStream dng(SampleData("DNG (camera-raw TIFF)"));
    EXPECT_FALSE(ContentMatchesFileType(dng, 1));
    EXPECT_FALSE(ContentMatchesFileType(dng, 20)); // no camera-raw decoder here
    TBytesStream both(TGAAlsoCursor());
    EXPECT_TRUE(ContentMatchesFileType(both, 11));
    EXPECT_TRUE(ContentMatchesFileType(both, 7));
    EXPECT_EQ(DetectStreamFormat(both), 7);
}

// --- Edge cases of the order and of each test ---------------------------------------------

TEST(FormatDetection, LengthLimitsOfTheLeadingTests) {
    TRegistryScope registry;
    const TBytes jfif = B().str("JFIF").zeros(8).d; // 12 bytes
    EXPECT_EQ(Detect(jfif), 0);
    EXPECT_EQ(Detect(B().bytes(jfif).u8(0).d), 3);
    EXPECT_EQ(Detect(B().str("JFIFX").zeros(8).d), 0); // another letter after the tag
    EXPECT_EQ(Detect(B().str("JFIF").u8(0).str("not a JPEG").d), 3);
    const TBytes gif = B().str("GIF89a").zeros(7).d; // 13 bytes
    EXPECT_EQ(Detect(gif), 0);
    EXPECT_EQ(Detect(B().bytes(gif).u8(0).d), 2);
    EXPECT_EQ(Detect(B().str("PCX").u8(0).d), 0); // 4 bytes
    EXPECT_EQ(Detect(B().str("PCXA").zeros(4).d), 0);
    EXPECT_EQ(Detect(B().str("PCX2").zeros(8).d), 0); // 12 bytes
    EXPECT_EQ(Detect(B().str("TIFF").zeros(8).d), 0);
    // The PCX header byte test needs more than 128 bytes.
    EXPECT_EQ(Detect(B().u8(0x0A).u8(0x05).zeros(127).d), 4);
    EXPECT_EQ(Detect(B().u8(0x0A).u8(0x05).zeros(126).d), 0);
    EXPECT_EQ(Detect(B().u8(0x0A).u8(0x06).zeros(200).d), 0);
    // "BM" needs more than 14 bytes.
    EXPECT_EQ(Detect(B().str("BM").zeros(13).d), 5);
    EXPECT_EQ(Detect(B().str("BM").zeros(12).d), 0);
}

TEST(FormatDetection, TIFFStructuredTests) {
    TRegistryScope registry;
    // Header plus an empty directory: 20 bytes, not a TIFF; more bytes do not help it.
    TBytes empty = B().str("II").le16(42).le32(8).le16(0).le32(0).zeros(6).d;
    ASSERT_EQ(empty.size(), 20u);
    TBytesStream s20(empty);
    EXPECT_FALSE(IsTIFFStream(s20));
    empty.resize(64);
    TBytesStream s64(empty);
    EXPECT_FALSE(IsTIFFStream(s64));
    // ImageLength missing.
    TBytesStream noLength(ClassicTIFF(true, {{256, 3, 1, 4}, {258, 3, 1, 8}, {259, 3, 1, 1}}));
    EXPECT_FALSE(IsTIFFStream(noLength));
    // A first offset outside the stream, or 0.
    TBytes far = ClassicTIFF(true, kImageTags);
    far[4] = 0xF0;
    TBytesStream farStream(far);
    EXPECT_FALSE(IsTIFFStream(farStream));
    TBytes zero = ClassicTIFF(false, kImageTags);
    std::memset(zero.data() + 4, 0, 4);
    TBytesStream zeroStream(zero);
    EXPECT_FALSE(IsTIFFStream(zeroStream));
    // A BigTIFF header must say 8 and 0.
    TBytes badBig = BigTIFF(true, kImageTags);
    badBig[4] = 4;
    TBytesStream badBigStream(badBig);
    EXPECT_FALSE(IsTIFFStream(badBigStream));
    // Camera-raw TIFFs: DNGVersion, a colour-filter-array or linear-raw photometric, or
    // SubIFDs with the TIFF/EP identifier and a small first image.
    const struct {
        std::vector<TTag> Tags;
        bool Raw;
    } raw[] = {
        {{{256, 3, 1, 4}, {257, 3, 1, 2}, {50706, 1, 4, 0x00000401}}, true},
        {{{256, 3, 1, 4}, {257, 3, 1, 2}, {50706, 3, 4, 40}}, false}, // not BYTE
        {{{256, 3, 1, 4}, {257, 3, 1, 2}, {262, 3, 1, 32803}}, true},
        {{{256, 3, 1, 4}, {257, 3, 1, 2}, {262, 3, 1, 34892}}, true},
        {{{256, 3, 1, 4}, {257, 3, 1, 2}, {262, 3, 1, 2}}, false},
        {{{256, 3, 1, 160}, {257, 3, 1, 120}, {330, 4, 1, 8}, {37398, 1, 4, 0x00000001}}, true},
        {{{256, 3, 1, 200}, {257, 3, 1, 120}, {330, 4, 1, 8}, {37398, 1, 4, 0x00000001}}, false},
        {{{256, 3, 1, 160}, {257, 3, 1, 120}, {330, 4, 1, 8}}, false},
    };
    for (const auto& c : raw)
        for (bool le : {true, false}) {
            TBytesStream s(ClassicTIFF(le, c.Tags));
            EXPECT_EQ(IsCameraRawTIFF(s), c.Raw) << c.Tags.back().Id << " le " << le;
            EXPECT_EQ(DetectStreamFormat(s), c.Raw ? 0 : 1);
        }
    // HD Photo needs "II" and all five of its tags.
    TBytes hd = HDPhoto();
    TBytesStream hdStream(hd);
    EXPECT_TRUE(IsHDPhotoStream(hdStream));
    hd[11] = 0xBD; // the first tag, 48129, becomes 48385
    TBytesStream hdMissing(hd);
    EXPECT_FALSE(IsHDPhotoStream(hdMissing));
}

TEST(FormatDetection, CameraRawSignatures) {
    const struct {
        TBytes Head;
        bool Raw;
    } cases[] = {
        {B().str("IIRO").zeros(13).d, true},
        {B().str("MMOR").zeros(13).d, true},
        {B().str("IIRS").zeros(13).d, true},
        {B().str("FUJIFILMCCD-RAW ").u8(0).d, true},
        {B().u8(0).str("MRM").zeros(13).d, true},
        {B().str("II*").zeros(5).str("CR").zeros(7).d, true},
        {B().str("II").u8(0x1A).zeros(3).str("HEAPCCDR").zeros(3).d, true},
        {B().str("XX*").zeros(5).str("CR").zeros(7).d, false},
        {B().str("IIRO").zeros(12).d, false}, // 16 bytes: not longer than 16
        {B().str("II*").zeros(14).d, false},
    };
    for (const auto& c : cases) {
        TBytesStream s(c.Head);
        EXPECT_EQ(HasCameraRawSignature(s), c.Raw) << std::string(c.Head.begin(), c.Head.begin() + 8);
        EXPECT_EQ(s.Position(), 0);
    }
}

TEST(FormatDetection, IconsAndCursors) {
    TBytesStream icon(Icon(1)), cursor(Icon(2));
    EXPECT_TRUE(IsICOStream(icon));
    EXPECT_FALSE(IsCURStream(icon));
    EXPECT_FALSE(IsICOStream(cursor));
    EXPECT_TRUE(IsCURStream(cursor));
    EXPECT_EQ(GetCURImageCount(cursor), 1);
    EXPECT_EQ(GetCURImageCount(icon), -1);
    EXPECT_EQ(GetICOImageCount(icon), 1);
    // 22 bytes are never an icon.
    TBytes short22 = Icon(1);
    short22.resize(22);
    TBytesStream s22(short22);
    EXPECT_FALSE(IsICOStream(s22));
    // An entry whose data would start inside the header or directory.
    for (uint32_t offset : {6u, 21u}) {
        TBytesStream s(Icon(1, offset));
        EXPECT_FALSE(IsICOStream(s)) << offset;
    }
    TBytes noSize = Icon(1);
    std::memset(noSize.data() + 14, 0, 4);
    TBytesStream noSizeStream(noSize);
    EXPECT_FALSE(IsICOStream(noSizeStream));
    // A count that the stream cannot hold.
    TBytes many = Icon(1);
    many[4] = 0xFF;
    many[5] = 0xFF;
    TBytesStream manyStream(many);
    EXPECT_FALSE(IsICOStream(manyStream));
    EXPECT_EQ(GetICOImageCount(manyStream), 65535); // the header's count, unchecked
    EXPECT_EQ(manyStream.Position(), 0);
}

TEST(FormatDetection, PortableAnymaps) {
    const struct {
        const char* Text;
        bool Checked, Unchecked;
    } cases[] = {
        {"P6\n2 1\n255\n", true, true},
        {"P4 8 1 \xFF", true, true},
        {"P1\n# comment\n# another\n3 2\n", true, true},
        {"P3\n# a comment line\n4\n4\n255\n", true, true},
        {"  P2 4 4 255", false, true}, // not at the very start
        {"P7\nWIDTH 4\nHEIGHT 4\n", false, false},
        {"P6\n0 1\n255\n", false, false},
        {"P6\n-2 1\n255\n", true, true}, // "-" is a separator: 2 and 1
        {"P6\nx 1\n255\n", false, false},
        {"P63 2 255", false, false},
        {"P5", false, false},
        {"P5 9", false, false},
        {"P5 99999999999 1 255", false, false},
    };
    for (const auto& c : cases) {
        const std::string text = c.Text;
        TBytesStream s(TBytes(text.begin(), text.end()));
        EXPECT_EQ(IsPXMStream(s, true), c.Checked) << text;
        EXPECT_EQ(IsPXMStream(s, false), c.Unchecked) << text;
        EXPECT_EQ(s.Position(), 0);
    }
    // With the magic check a wrong start is answered without reading further.
    const std::string p7 = "P7 4 4 255\n" + std::string(5000, ' ');
    TCountingStream counted(TBytes(p7.begin(), p7.end()));
    EXPECT_FALSE(IsPXMStream(counted, true));
    EXPECT_LE(counted.BytesRead, 2);
    // A header hidden behind a megabyte of separators is not looked for.
    TBytes padded = B().str("P6").fill(1 << 20, ' ').str("2 1 255 ").d;
    TBytesStream paddedStream(padded);
    EXPECT_FALSE(IsPXMStream(paddedStream, true));
}

TEST(FormatDetection, PortableAnymapTokens) {
    const std::string text = "P5 #  note one \r\n#two\n\t12,34\n# tail";
    TBytesStream s(TBytes(text.begin(), text.end()));
    const std::vector<std::string> want{"P5", "#note one", "#two", "12", "34", "#tail", ""};
    for (const std::string& w : want)
        EXPECT_EQ(ReadPXMToken(s), w);
    // A long comment is consumed whole but kept only up to the limit.
    const std::string longComment = "#" + std::string(10000, 'c') + "\n42 ";
    TBytesStream l(TBytes(longComment.begin(), longComment.end()));
    EXPECT_EQ(ReadPXMToken(l, 100).size(), 101u);
    EXPECT_EQ(ReadPXMToken(l, 100), "42");
}

TEST(FormatDetection, OtherSignatures) {
    auto check = [](const char* What, bool (*Test)(TStream&), const TBytes& Data, bool Want) {
        TBytesStream s(Data);
        EXPECT_EQ(Test(s), Want) << What;
        EXPECT_EQ(s.Position(), 0) << What;
    };
    check("JP2 wrong box length", IsJP2Stream, B().be32(13).be32(0x6A502020).be32(0x0D0A870A).d, false);
    check("JP2 short", IsJP2Stream, B().be32(12).be32(0x6A502020).be16(0x0D0A).d, false);
    check("J2K without SIZ", IsJ2KStream, B().be16(0xFF4F).be16(0xFF52).d, false);
    check("RIFF WAVE", IsAVIStream, B().str("RIFF").le32(10).str("WAVE").d, false);
    check("DICM too early", IsDICOMStream, B().zeros(127).str("DICM").zeros(8).d, false);
    check("DICM exactly", IsDICOMStream, B().zeros(128).str("DICM").d, true);
    check("EMF other signature", IsEMFStream, B().le32(1).zeros(36).be32(0x20454D47).zeros(64).d, false);
    check("EMF 107 bytes", IsEMFStream, B().le32(1).zeros(36).be32(0x20454D46).zeros(63).d, false);
    check("WMF parameters", IsWMFStream, B().le16(1).le16(9).zeros(12).le16(3).zeros(4).d, false);
    check("WMF header size", IsWMFStream, B().le16(1).le16(8).zeros(18).d, false);
    for (char v : {'0', 'X', '1', 'W', ':'}) {
        check("RSV version", IsRSVStream, B().str("RSV").u8(static_cast<uint8_t>(v)).d, v != '0' && v != 'X');
    }
    check("PSD version 3", IsPSDStream, B().str("8BPS").be16(3).zeros(6).be16(3).zeros(8).be16(8).be16(3).d,
          false);
    check("PSD 0 channels", IsPSDStream, B().str("8BPS").be16(1).zeros(6).be16(0).zeros(8).be16(8).be16(3).d,
          false);
    check("PSD 25 channels", IsPSDStream,
          B().str("8BPS").be16(1).zeros(6).be16(25).zeros(8).be16(8).be16(3).d, false);
    check("PSD 24 channels", IsPSDStream,
          B().str("8BPS").be16(1).zeros(6).be16(24).zeros(8).be16(16).be16(9).d, true);
    check("PSD depth 17", IsPSDStream, B().str("8BPS").be16(1).zeros(6).be16(3).zeros(8).be16(17).be16(3).d,
          false);
    check("PSD mode 10", IsPSDStream, B().str("8BPS").be16(1).zeros(6).be16(3).zeros(8).be16(8).be16(10).d,
          false);
    check("layer file without layers", IsLayerFileStream, LayerHeader(0), false);
    check("layer file with -1 layers", IsLayerFileStream, LayerHeader(-1), false);
    TBytes short24 = LayerHeader(1);
    short24.pop_back();
    check("layer file of 24 bytes", IsLayerFileStream, short24, false);
    TBytes all = ALLFile();
    check("ALL", IsALLStream, all, true);
    TBytes allBeyond = all;
    allBeyond[0] = 0xF0;
    check("ALL offset beyond the end", IsALLStream, allBeyond, false);
    TBytes allNegative = all;
    allNegative[3] = 0x80;
    check("ALL negative offset", IsALLStream, allNegative, false);
    TBytes allAtEnd = all;
    allAtEnd[0] = static_cast<uint8_t>(all.size());
    check("ALL offset at the end", IsALLStream, allAtEnd, false);
    check("TGA colour-map type 2", IsTGAStream, B().u8(0).u8(2).u8(1).zeros(9).le16(2).le16(1).u8(8).u8(0).d,
          false);
    check("TGA width 0", IsTGAStream, B().u8(0).u8(0).u8(2).zeros(9).le16(0).le16(1).u8(24).u8(0).d, false);
    check("TGA depth 15", IsTGAStream, B().u8(0).u8(0).u8(2).zeros(9).le16(2).le16(1).u8(15).u8(0).d, false);
    check("TGA type 9 depth 8", IsTGAStream, B().u8(0).u8(1).u8(9).zeros(9).le16(2).le16(1).u8(8).u8(0).d,
          true);
    check("TGA 17 bytes", IsTGAStream, B().u8(0).u8(0).u8(2).zeros(9).le16(2).le16(1).u8(24).d, false);
}

TEST(FormatDetection, DCXTables) {
    TBytesStream one(DCX());
    EXPECT_TRUE(IsDCXStream(one));
    EXPECT_EQ(GetDCXImageCount(one), 1);
    TBytes two = B().le32(987654321).le32(16).le32(150).le32(0).bytes(PCXHeader()).bytes(PCXHeader()).d;
    TBytesStream twoStream(two);
    EXPECT_EQ(GetDCXImageCount(twoStream), 2);
    TBytes outside = two;
    outside[8] = 0xFF;
    outside[9] = 0xFF;
    TBytesStream outsideStream(outside);
    EXPECT_FALSE(IsDCXStream(outsideStream));
    EXPECT_EQ(GetDCXImageCount(outsideStream), 0);
    TBytesStream unterminated(B().le32(987654321).le32(8).d);
    EXPECT_FALSE(IsDCXStream(unterminated));
    TBytesStream wrongMagic(B().le32(987654320).le32(8).le32(0).d);
    EXPECT_FALSE(IsDCXStream(wrongMagic));
    // 1,024 pages at most: the table then ends without its 0.
    B full;
    full.le32(987654321);
    for (int i = 0; i < 1024; ++i)
        full.le32(8);
    TBytesStream fullStream(full.d);
    EXPECT_EQ(GetDCXImageCount(fullStream), 1024);
    EXPECT_EQ(fullStream.Position(), 0);
}

TEST(FormatDetection, JPEGStartWithin150Bytes) {
    for (int32_t at : {0, 1, 148, 149, 150, 151}) {
        TBytesStream s(B().fill(static_cast<size_t>(at), 0x11).u8(0xFF).u8(0xD8).u8(0xFF).zeros(4).d);
        EXPECT_EQ(FindJPEGStart(s, true), at < 150 ? at : -1) << at;
        EXPECT_EQ(FindJPEGStart(s, false), at == 0 ? 0 : -1) << at;
        EXPECT_EQ(s.Position(), 0);
    }
    // From a later position, the absolute position of the marker.
    TBytesStream s(B().fill(10, 0x11).u8(0xFF).u8(0xD8).u8(0xFF).d);
    s.SetPosition(4);
    EXPECT_EQ(FindJPEGStart(s, true), 10);
    EXPECT_EQ(s.Position(), 4);
    TBytesStream cut(B().u8(0xFF).u8(0xD8).d);
    EXPECT_EQ(FindJPEGStart(cut, true), -1);
    // A camera-raw signature keeps a marker in the first bytes from counting as JPEG.
    TRegistryScope registry;
    EXPECT_EQ(Detect(B().str("IIRO").zeros(12).u8(0xFF).u8(0xD8).u8(0xFF).zeros(4).d), 0);
}

// --- Robustness -------------------------------------------------------------------------------

// The samples and the real files of the test data, as inputs for the prefix runs.
std::vector<std::pair<std::string, TBytes>> Inputs() {
    std::vector<std::pair<std::string, TBytes>> in;
    for (TSample& s : Samples())
        in.emplace_back(s.Name, s.Data);
    for (const char* name :
         {"tiff_le_g4.tif", "bigtiff_be.tif", "ico_1bit.ico", "cur_1bit.cur", "dcx_1page.dcx",
          "psd_gray8.psd", "pnm_p6_comment.ppm", "tga_gray8.tga", "jp2_rgba.jp2", "dng_rggb12.dng",
          "dicom_rgb_small.dcm", "bmp_os2core.bmp", "png_pal1.png", "jpeg_1x1.jpg"}) {
        TBytes data = test::ReadBytes(std::string(RS_TEST_DATA) + "/detect/" + name);
        EXPECT_FALSE(data.empty()) << name;
        in.emplace_back(name, std::move(data));
    }
    return in;
}

TEST(FormatDetection, EveryPrefixOfEverySignatureIsSafe) {
    // Each content test on each prefix of each input: no read outside the data (the
    // sanitizers watch), the position always put back. Long inputs are cut at 700 bytes and
    // then sampled.
    TRegistryScope registry;
    GetGlobalSettings()->SetUseRelativeStreams(true);
    const std::vector<TTest> tests = AllTests();
    for (const auto& [name, data] : Inputs()) {
        for (size_t len = 0; len <= data.size(); len += (len < 700 ? 1 : 257)) {
            TBytes prefix(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(len));
            TBytesStream stream(B().str("ab").bytes(prefix).d);
            for (const TTest& t : tests) {
                stream.SetPosition(2);
                t.Run(stream);
                if (std::string(t.Name) != "ReadPXMToken") {
                    ASSERT_EQ(stream.Position(), 2) << t.Name << " on " << name << " cut at " << len;
                }
            }
        }
    }
    GetGlobalSettings()->SetUseRelativeStreams(false);
}

TEST(FormatDetection, ReadErrorsEndTheDetectionQuietly) {
    TRegistryScope registry;
    for (const auto& [name, data] : Inputs()) {
        const int32_t full = Detect(data);
        for (int64_t limit = 0; limit <= static_cast<int64_t>(std::min<size_t>(data.size(), 300)); ++limit) {
            TFailingStream stream(data, limit);
            int32_t code = -1;
            EXPECT_NO_THROW(code = DetectStreamFormat(stream)) << name;
            EXPECT_TRUE(code == 0 || code == full) << name << " read up to " << limit << ": " << code;
            EXPECT_EQ(stream.Position(), 0) << name;
        }
    }
}

// --- The registry pass and the decoders ---------------------------------------------------------

bool TryQOI(TStream& Stream, int32_t TryingFormat) {
    EXPECT_EQ(TryingFormat, 4097);
    uint8_t b[4] = {};
    const bool match = Stream.Read(b, 4) == 4 && std::memcmp(b, "qoif", 4) == 0;
    Stream.Seek(100, TSeekOrigin::soCurrent); // a careless test does not put the stream back
    return match;
}
bool TryRaising(TStream&, int32_t) {
    throw ERSException("plug-in failure");
}

TEST(FormatDetection, RegisteredContentTests) {
    TRegistryScope registry;
    RegisterFileFormat(std::make_unique<TRSFileFormatInfo>(4097, "Quite OK Image", "QOI", false,
                                                           TPreviewParams{}, nullptr, nullptr, TryQOI));
    TBytesStream qoi(B().str("zz").str("qoif").zeros(10).d);
    qoi.SetPosition(2);
    EXPECT_EQ(DetectStreamFormat(qoi), 4097);
    EXPECT_EQ(qoi.Position(), 2);
    // Built-in formats keep their own tests ahead of the registry pass.
    EXPECT_EQ(Detect(SampleData("PNG")), 8);
    // A content test that raises ends the detection with 0; nothing reaches the caller.
    RegisterFileFormat(std::make_unique<TRSFileFormatInfo>(4098, "Raising", "RAI", false, TPreviewParams{},
                                                           nullptr, nullptr, TryRaising));
    TBytesStream other(B().str("something else entirely").d);
    int32_t code = -1;
    EXPECT_NO_THROW(code = DetectStreamFormat(other));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(other.Position(), 0);
}

TEST(FormatDetection, DecoderAnswers) {
    TRegistryScope registry;
    // The camera-raw decoder answers for a camera-raw TIFF; it finds the stream at the
    // detection's position.
    const TBytes dng = ClassicTIFF(true, {{256, 3, 1, 4}, {257, 3, 1, 2}, {50706, 1, 4, 0x00000401}});
    EXPECT_EQ(Detect(dng), 0);
    SetRAWStreamTest([](TStream& s) {
        uint8_t b[2] = {};
        return s.Read(b, 2) == 2 && b[0] == 'I' && b[1] == 'I';
    });
    EXPECT_EQ(Detect(dng), 20);
    SetRAWStreamTest(nullptr);

    // The imaging component is asked for 32, 33, 34 and 99 in this order, unless the
    // WICFileTypes setting is "-".
    std::vector<int32_t> asked;
    SetImagingComponentProbe({[] { return true; },
                              [&asked](TStream& s, int32_t FileType) {
                                  asked.push_back(FileType);
                                  s.Seek(3, TSeekOrigin::soCurrent);
                                  return FileType == 34;
                              }});
    TBytesStream webp(B().str("RIFF").le32(30).str("WEBPVP8 ").zeros(22).d);
    EXPECT_EQ(DetectStreamFormat(webp), 34);
    EXPECT_EQ(webp.Position(), 0);
    EXPECT_EQ(asked, (std::vector<int32_t>{32, 33, 34}));
    asked.clear();
    GetGlobalSettings()->SetWICFileTypes("-");
    EXPECT_EQ(DetectStreamFormat(webp), 0);
    EXPECT_TRUE(asked.empty());
    // Not available: never asked.
    GetGlobalSettings()->SetWICFileTypes("");
    SetImagingComponentProbe({[] { return false; },
                              [&asked](TStream&, int32_t) {
                                  asked.push_back(0);
                                  return true;
                              }});
    EXPECT_EQ(DetectStreamFormat(webp), 0);
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(IsWICStream(webp, 99));
}

// --- Files: the extension and the modes -------------------------------------------------------

TEST(FileDetection, ContentAndExtension) {
    TRegistryScope registry;
    test::TempDir dir;
    auto write = [&](const std::string& Name, const TBytes& Data) {
        test::WriteAll(dir.File(Name), std::string(Data.begin(), Data.end()));
        return dir.File(Name);
    };
    const TBytes png = SampleData("PNG");
    const TBytes riff = B().str("RIFF").le32(100).str("AVI LIST").zeros(8).d;
    const TBytes unknown = B().str("nothing to see here, just text\n").d;
    const TBytes tiff = ClassicTIFF(true, kImageTags);
    const TBytes dng = ClassicTIFF(true, {{256, 3, 1, 4}, {257, 3, 1, 2}, {50706, 1, 4, 0x00000401}});
    RegisterFileFormat(std::make_unique<TRSFileFormatInfo>(4097, "Quite OK Image", "QOI", false,
                                                           TPreviewParams{}, nullptr, nullptr, nullptr));
    const struct {
        const char* Name;
        TBytes Data;
        int32_t Mode0, Mode1, Mode2;
    } cases[] = {
        {"png.jpg", png, 8, 0, 8},
        {"png.png", png, 8, 8, 8},
        {"png", png, 8, 0, 8},
        {"icon.cur", Icon(1), 6, 7, 6},
        {"cursor.ICO", Icon(2), 7, 6, 7},
        {"icon.ico", Icon(1), 6, 6, 6},
        {"unknown.tga", unknown, 0, 0, 11},
        {"unknown.xyz", unknown, 0, 0, 0},
        {"png.qoi", png, 4097, 4097, 4097},
        {"tiff.dng", tiff, 20, 20, 20},
        {"dng.dng", dng, 0, 0, 20},
        {"dng.tif", dng, 0, 0, 1},
        {"clip.avi", riff, 15, 15, 15},
        {"clip.bin", riff, 15, 0, 15},
        {"movie.mpg", unknown, 0, 0, 0},
        {"page.ps", unknown, 0, 0, 17},
        {"empty.png", {}, 0, 0, 8},
        // The extension's own test is tried first: a TGA whose header also passes the
        // cursor test is a TGA by its name, a cursor without it.
        {"both.tga", TGAAlsoCursor(), 11, 11, 11},
        {"both.bin", TGAAlsoCursor(), 7, 0, 7},
        // A JPEG start marker confirms a JPEG name only at the very start.
        {"bitmap.jpg", BitmapWithJPEGMarker(), 5, 0, 5},
    };
    for (const auto& c : cases) {
        const std::string file = write(c.Name, c.Data);
        EXPECT_EQ(DetectFileFormat(file, 0), c.Mode0) << c.Name;
        EXPECT_EQ(DetectFileFormat(file, 1), c.Mode1) << c.Name;
        EXPECT_EQ(DetectFileFormat(file, 2), c.Mode2) << c.Name;
    }
    EXPECT_EQ(DetectFileFormat("", 2), 0);
    EXPECT_EQ(DetectFileFormat(dir.File("missing.png"), 2), 0);
    EXPECT_EQ(DetectFileFormat(dir.Path(), 2), 0);

    // What the imaging component reads with a camera-raw extension is camera RAW, unless
    // only the content counts.
    SetImagingComponentProbe(
        {[] { return true; }, [](TStream&, int32_t FileType) { return FileType == 99; }});
    const std::string raw = write("photo.nef", unknown);
    EXPECT_EQ(DetectFileFormat(raw, 0), 99);
    EXPECT_EQ(DetectFileFormat(raw, 1), 20);
    EXPECT_EQ(DetectFileFormat(raw, 2), 20);
}

// --- Real files ------------------------------------------------------------------------------

TEST(FileDetection, RealFiles) {
    TRegistryScope registry;
    const struct {
        const char* Name;
        int32_t Mode0, Mode2;
    } cases[] = {
        {"tiff_le_g4.tif", 1, 1},
        {"tiff_be_g4.tif", 1, 1},
        {"bigtiff_le_tiled.tif", 1, 1},
        {"bigtiff_be.tif", 1, 1},
        {"png_gray2.png", 8, 8},
        {"png_pal1.png", 8, 8},
        {"bmp_pal1.bmp", 5, 5},
        {"bmp_pal4rle.bmp", 5, 5},
        {"bmp_os2core.bmp", 5, 5},
        {"bmp_v5.bmp", 5, 5},
        {"bmp_os2v2_16.bmp", 5, 5},
        {"jpeg_1x1.jpg", 3, 3},
        {"jpeg_gray.jpg", 3, 3},
        {"gif_87a.gif", 2, 2},
        {"gif_89a.gif", 2, 2},
        {"ico_1bit.ico", 6, 6},
        {"ico_png256.ico", 6, 6},
        {"cur_1bit.cur", 7, 7},
        {"pcx_mono.pcx", 4, 4},
        {"pcx_pal8.pcx", 4, 4},
        {"dcx_1page.dcx", 19, 19},
        {"psd_gray8.psd", 24, 24},
        {"psb_rgb8.psb", 24, 24},
        {"tga_gray8.tga", 11, 11},
        {"tga_cmap_rle.tga", 11, 11},
        {"pnm_p1.pbm", 12, 12},
        {"pnm_p2.pgm", 12, 12},
        {"pnm_p3.ppm", 12, 12},
        {"pnm_p4.pbm", 12, 12},
        {"pnm_p5.pgm", 12, 12},
        {"pnm_p6_comment.ppm", 12, 12},
        {"j2k_lossy.j2k", 14, 14},
        {"jp2_rgba.jp2", 13, 13},
        {"dicom_rgb_small.dcm", 28, 28},
        {"dicom_no_preamble.dcm", 0, 28},
        {"wbmp_13x7.wbmp", 0, 16},
        {"dng_rggb12.dng", 0, 20},
        {"pam_rgba.pam", 0, 0},
        {"webp_lossy.webp", 0, 0},
        {"heic_alpha.heic", 0, 0},
        {"dds_dxt1.dds", 0, 0},
    };
    for (const auto& c : cases) {
        const std::string file = std::string(RS_TEST_DATA) + "/detect/" + c.Name;
        ASSERT_TRUE(FileExistsW(file)) << file;
        EXPECT_EQ(DetectFileFormat(file, 0), c.Mode0) << c.Name;
        EXPECT_EQ(DetectFileFormat(file, 1), c.Mode0) << c.Name; // the names agree with the content
        EXPECT_EQ(DetectFileFormat(file, 2), c.Mode2) << c.Name;
    }
}

// A stream that hands every call to another: detection through it takes the stream as any
// stream, with no knowledge of a file behind it (every test's seek and read reach the file).
class TForwardStream : public TStream {
  public:
    explicit TForwardStream(TStream& Inner) : fInner(Inner) {}
    int64_t Read(void* Buffer, int64_t Count) override { return fInner.Read(Buffer, Count); }
    int64_t Write(const void* Buffer, int64_t Count) override { return fInner.Write(Buffer, Count); }
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override { return fInner.Seek(Offset, Origin); }
    int64_t Size() override { return fInner.Size(); }

  private:
    TStream& fInner;
};

// Detection of a file's descriptor reads the file's head once for all the tests; the answers
// are those of the same bytes in memory and of the file read call by call: every sample and
// real file, each cut short, files whose deciding bytes lie past the first 4 KB (a TIFF
// directory, a long comment before an anymap's size), the image after other data, an empty
// file, a descriptor that cannot read, and a pipe (read as it comes, without a kept head).
TEST(FileDetection, AFileAnswersAsItsBytes) {
    TRegistryScope registry;
    GetGlobalSettings()->SetUseRelativeStreams(true);
    std::vector<std::pair<std::string, TBytes>> files;
    for (auto& [name, data] : Inputs()) {
        files.emplace_back(name + ", cut in half", TBytes(data.begin(), data.begin() + data.size() / 2));
        files.emplace_back(name + ", after other data", B().str("zzzzz").bytes(data).d);
        files.emplace_back(name, std::move(data));
    }
    files.emplace_back("TIFF directory past the head", ClassicTIFF(true, kImageTags, 5000));
    files.emplace_back("PPM comment past the head",
                       B().str("P6\n#").fill(6000, 'c').str("\n2 1\n255\n").zeros(6).d);
    files.emplace_back("PNG after 5000 bytes", B().fill(5000, 'x').bytes(SampleData("PNG")).d);

    test::TempDir dir;
    for (const auto& [name, data] : files) {
        SCOPED_TRACE(name);
        const std::string path = dir.File("input.bin");
        test::WriteAll(path, data);
        const int64_t at = name.find("after other data") != std::string::npos   ? 5
                           : name.find("after 5000 bytes") != std::string::npos ? 5000
                                                                                : 0;
        TBytesStream memory(data);
        memory.SetPosition(at);
        const int32_t expected = DetectStreamFormat(memory);

        THandleStream file(::open(path.c_str(), O_RDONLY | O_CLOEXEC), true);
        file.SetPosition(at);
        EXPECT_EQ(DetectStreamFormat(file), expected);
        EXPECT_EQ(file.Position(), at);
        TForwardStream callByCall(file);
        EXPECT_EQ(DetectStreamFormat(callByCall), expected);
        if (at == 0) {
            EXPECT_EQ(DetectFileFormat(path, 0), expected);
        }

        // A descriptor open for writing only reads nothing, with or without the head.
        THandleStream unreadable(::open(path.c_str(), O_WRONLY | O_CLOEXEC), true);
        TForwardStream unreadableCallByCall(unreadable);
        EXPECT_EQ(DetectStreamFormat(unreadable), DetectStreamFormat(unreadableCallByCall));
        EXPECT_EQ(DetectStreamFormat(unreadable), 0);

        // A pipe gives its bytes once: each test reads on where the last one stopped, as before.
        if (at == 0 && data.size() <= 4096) {
            // The lambda takes a copy: clang 14 refuses a structured binding in a capture.
            auto fromPipe = [bytes = data](bool Forwarded) {
                int fds[2];
                EXPECT_EQ(::pipe(fds), 0);
                EXPECT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
                ::close(fds[1]);
                THandleStream pipe(fds[0], true);
                TForwardStream forwarded(pipe);
                return Forwarded ? DetectStreamFormat(forwarded) : DetectStreamFormat(pipe);
            };
            EXPECT_EQ(fromPipe(false), fromPipe(true));
        }
    }
    test::WriteAll(dir.File("empty.bin"), TBytes{});
    EXPECT_EQ(DetectFileFormat(dir.File("empty.bin"), 0), 0);
    GetGlobalSettings()->SetUseRelativeStreams(false);
}

// --- Files made by the usual tools -------------------------------------------------------------

struct TToolCase {
    std::vector<std::string> Args; // "%in" and "%out" are replaced
    const char* Input;             // a file made earlier in the list, or "" for none
    const char* Output;
    int32_t Code;   // by content
    int32_t ByName; // mode 1 with the output's own extension
};

TEST(FileDetection, FilesMadeByTools) {
    TRegistryScope registry;
    RS_REQUIRE_TOOLS("convert");
    test::TempDir dir;
    const std::vector<TToolCase> cases{
        {{"convert", "rose:", "%out"}, "", "src.ppm", 12, 12},
        {{"convert", "rose:", "-compress", "none", "%out"}, "", "plain.ppm", 12, 12},
        {{"convert", "rose:", "-colorspace", "gray", "%out"}, "", "gray.pgm", 12, 12},
        {{"convert", "rose:", "-colorspace", "gray", "-compress", "none", "%out"},
         "",
         "plaingray.pgm",
         12,
         12},
        {{"convert", "rose:", "-monochrome", "%out"}, "", "mono.pbm", 12, 12},
        {{"convert", "rose:", "-monochrome", "-compress", "none", "%out"}, "", "plainmono.pbm", 12, 12},
        {{"convert", "rose:", "%out"}, "", "im.tif", 1, 1},
        {{"convert", "rose:", "-define", "tiff:endian=msb", "%out"}, "", "im_be.tif", 1, 1},
        {{"convert", "rose:", "%out"}, "", "im.gif", 2, 2},
        {{"convert", "rose:", "%out"}, "", "im.jpg", 3, 3},
        {{"convert", "rose:", "%out"}, "", "im.pcx", 4, 4},
        {{"convert", "rose:", "%out"}, "", "im.bmp", 5, 5},
        {{"convert", "rose:", "BMP3:%out"}, "", "im3.bmp", 5, 5},
        {{"convert", "rose:", "BMP2:%out"}, "", "im2.bmp", 5, 5},
        {{"convert", "rose:", "-resize", "32x32", "%out"}, "", "im.ico", 6, 6},
        // ImageMagick writes an icon under a cursor's name: by name it is a cursor.
        {{"convert", "rose:", "-resize", "32x32", "%out"}, "", "im.cur", 6, 7},
        {{"convert", "rose:", "%out"}, "", "im.png", 8, 8},
        {{"convert", "rose:", "%out"}, "", "im.tga", 11, 11},
        {{"convert", "rose:", "%out"}, "", "im.jp2", 13, 13},
        {{"convert", "rose:", "%out"}, "", "im.j2k", 14, 14},
        {{"convert", "rose:", "%out"}, "", "im.wbmp", 0, 0},
        {{"convert", "rose:", "rose:", "%out"}, "", "im.dcx", 19, 19},
        {{"convert", "rose:", "%out"}, "", "im.psd", 24, 24},
        {{"convert", "rose:", "%out"}, "", "im.dds", 0, 0},
        {{"convert", "rose:", "%out"}, "", "im.webp", 0, 0},
        {{"tiffcp", "-8", "%in", "%out"}, "im.tif", "big.tif", 1, 1},
        {{"tiffcp", "-8", "-B", "%in", "%out"}, "im.tif", "big_be.tif", 1, 1},
        {{"tiffcp", "-B", "-c", "lzw", "%in", "%out"}, "im.tif", "lzw_be.tif", 1, 1},
        {{"pnmtopng", "%in"}, "src.ppm", "netpbm.png", 8, 8},
        {{"ppmtobmp", "-windows", "%in"}, "src.ppm", "netpbm_win.bmp", 5, 5},
        {{"ppmtobmp", "-os2", "%in"}, "src.ppm", "netpbm_os2.bmp", 5, 5},
        {{"ppmtopcx", "%in"}, "src.ppm", "netpbm.pcx", 4, 4},
        {{"pnmtotiff", "%in"}, "src.ppm", "netpbm.tif", 1, 1},
        {{"ppmtotga", "%in"}, "src.ppm", "netpbm.tga", 11, 11},
        {{"pbmtowbmp", "%in"}, "mono.pbm", "netpbm.wbmp", 0, 0},
        {{"pnmtojpeg", "%in"}, "src.ppm", "netpbm.jpg", 3, 3},
        {{"pamtopnm", "-plain", "%in"}, "src.ppm", "netpbm_plain.ppm", 12, 12},
        {{"opj_compress", "-i", "%in", "-o", "%out"}, "im.png", "opj.jp2", 13, 13},
        {{"opj_compress", "-i", "%in", "-o", "%out"}, "im.png", "opj.j2k", 14, 14},
        {{"cwebp", "-quiet", "%in", "-o", "%out"}, "im.png", "cwebp.webp", 0, 0},
        {{"heif-enc", "%in", "-o", "%out"}, "im.png", "heif.heic", 0, 0},
        {{"icotool", "-c", "--cursor", "-o", "%out", "%in"}, "icon32.png", "icotool.cur", 7, 7},
        {{"icotool", "-c", "-o", "%out", "%in"}, "icon32.png", "icotool.ico", 6, 6},
        {{"img2dcm", "%in", "%out"}, "im.jpg", "dcmtk.dcm", 28, 28},
        {{"ffmpeg", "-v", "quiet", "-f", "lavfi", "-i", "testsrc=size=32x32:rate=2", "-t", "1", "-c:v",
          "rawvideo", "%out"},
         "",
         "ffmpeg.avi",
         15,
         15},
    };
    // icotool wants a square image of a usual size.
    test::RunTool({"convert", "rose:", "-resize", "32x32!", dir.File("icon32.png")});
    std::vector<std::string> skipped;
    int32_t made = 0;
    for (const TToolCase& c : cases) {
        if (test::FindTool(c.Args[0]).empty()) {
            skipped.push_back(c.Args[0] + " (not installed)");
            continue;
        }
        const std::string out = dir.File(c.Output);
        std::vector<std::string> args;
        for (const std::string& a : c.Args) {
            std::string v = a;
            for (const auto& [key, value] : {std::pair<std::string, std::string>{"%out", out},
                                             std::pair<std::string, std::string>{"%in", dir.File(c.Input)}}) {
                const size_t at = v.find(key);
                if (at != std::string::npos)
                    v.replace(at, key.size(), value);
            }
            args.push_back(v);
        }
        // Tools without an output argument write to their standard output.
        const bool toStdout = std::none_of(c.Args.begin(), c.Args.end(), [](const std::string& a) {
            return a.find("%out") != std::string::npos;
        });
        const int rc = toStdout ? test::RunTool(args, out) : test::RunTool(args);
        if (rc != 0 || !FileExistsW(out)) {
            skipped.push_back(c.Args[0] + " -> " + c.Output + " (the tool could not write it)");
            continue;
        }
        ++made;
        EXPECT_EQ(DetectFileFormat(out, 0), c.Code) << c.Output;
        EXPECT_EQ(DetectFileFormat(out, 1), c.ByName) << c.Output;
    }
    for (const std::string& s : skipped)
        std::printf("[ SKIPPED  ] %s\n", s.c_str());
    EXPECT_GT(made, 20);
}

} // namespace detect_test
} // namespace rs
