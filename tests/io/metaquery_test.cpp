// Metadata queries over parsed EXIF trees: camera blocks and files tagged with exiftool read
// to exiftool's values; the value rules (zero denominators, the unsigned numerator guard,
// signed rationals, blobs and vectors), the query syntax, the "/app1" root, GPS at 0, 0, 0,
// the resolution and what sets EXIF_HasEXIFData; JPEG XR containers carry their metadata
// through the imaging layer; malformed trees answer nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "classes.h"
#include "exif_compare.h"
#include "file_util.h"
#include "required_tool.h"
#include "rsimaging.h"
#include "rsioparams.h"
#include "rsmetaquery.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "rsxclasses.h"
#include "temp_dir.h"
#include "tiff_test_util.h"
#include "tool_runner.h"

namespace rs {
namespace metaquery_test {

using namespace rs::test;

const std::string kExifData = std::string(RS_TEST_DATA) + "/exif/";

// A little-endian TIFF structure built entry by entry: a main directory, optional EXIF and
// GPS directories and an optional second directory of the chain (the thumbnail's), each
// entry's value inline when it fits, else after the directories.
class TTiffBuilder {
  public:
    struct TEntry {
        uint16_t Tag, Type;
        uint32_t Count;
        std::vector<uint8_t> Data;
    };
    std::vector<TEntry> Main, Exif, Gps, Thumb;

    static std::vector<uint8_t> U16(std::initializer_list<uint16_t> v) {
        std::vector<uint8_t> b;
        for (uint16_t x : v) {
            b.push_back(static_cast<uint8_t>(x));
            b.push_back(static_cast<uint8_t>(x >> 8));
        }
        return b;
    }
    static std::vector<uint8_t> U32(std::initializer_list<uint32_t> v) {
        std::vector<uint8_t> b;
        for (uint32_t x : v)
            for (int i = 0; i < 4; ++i)
                b.push_back(static_cast<uint8_t>(x >> (8 * i)));
        return b;
    }
    static TEntry Short(uint16_t Tag, uint16_t V) { return {Tag, 3, 1, U16({V})}; }
    static TEntry Long(uint16_t Tag, uint32_t V) { return {Tag, 4, 1, U32({V})}; }
    static TEntry Rational(uint16_t Tag, std::initializer_list<uint32_t> NumDen, uint16_t Type = 5) {
        return {Tag, Type, static_cast<uint32_t>(NumDen.size() / 2), U32(NumDen)};
    }
    static TEntry Ascii(uint16_t Tag, const std::string& S) {
        std::vector<uint8_t> b(S.begin(), S.end());
        b.push_back(0);
        return {Tag, 2, static_cast<uint32_t>(b.size()), b};
    }
    static TEntry Bytes(uint16_t Tag, uint16_t Type, const std::string& S) {
        return {Tag, Type, static_cast<uint32_t>(S.size()), std::vector<uint8_t>(S.begin(), S.end())};
    }

    std::vector<uint8_t> Build() const {
        std::vector<TEntry> main = Main;
        // Pointer entries are patched once the directories are placed.
        if (!Exif.empty())
            main.push_back({34665, 4, 1, U32({0})});
        if (!Gps.empty())
            main.push_back({34853, 4, 1, U32({0})});
        // The main directory is always written, the others when they have entries.
        auto dirSize = [](const std::vector<TEntry>& d, bool Always) {
            return d.empty() && !Always ? 0 : 2 + 12 * d.size() + 4;
        };
        const size_t mainAt = 8, exifAt = mainAt + dirSize(main, true), gpsAt = exifAt + dirSize(Exif, false),
                     thumbAt = gpsAt + dirSize(Gps, false);
        size_t dataAt = thumbAt + dirSize(Thumb, false);
        std::vector<uint8_t> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
        std::vector<uint8_t> data;
        auto writeDir = [&](const std::vector<TEntry>& d, uint32_t Next) {
            const auto n = U16({static_cast<uint16_t>(d.size())});
            out.insert(out.end(), n.begin(), n.end());
            for (const TEntry& e : d) {
                auto head = U16({e.Tag, e.Type});
                out.insert(out.end(), head.begin(), head.end());
                auto count = U32({e.Count});
                out.insert(out.end(), count.begin(), count.end());
                std::vector<uint8_t> value = e.Data;
                if (e.Tag == 34665 && e.Type == 4)
                    value = U32({static_cast<uint32_t>(exifAt)});
                if (e.Tag == 34853 && e.Type == 4)
                    value = U32({static_cast<uint32_t>(gpsAt)});
                if (value.size() <= 4) {
                    value.resize(4, 0);
                    out.insert(out.end(), value.begin(), value.end());
                } else {
                    auto off = U32({static_cast<uint32_t>(dataAt + data.size())});
                    out.insert(out.end(), off.begin(), off.end());
                    data.insert(data.end(), value.begin(), value.end());
                    if (data.size() & 1)
                        data.push_back(0);
                }
            }
            const auto next = U32({Next});
            out.insert(out.end(), next.begin(), next.end());
        };
        writeDir(main, Thumb.empty() ? 0 : static_cast<uint32_t>(thumbAt));
        for (const auto* d : {&Exif, &Gps, &Thumb})
            if (!d->empty())
                writeDir(*d, 0);
        out.insert(out.end(), data.begin(), data.end());
        return out;
    }
};

using B = TTiffBuilder;

TRSMetaValue Query(const std::vector<uint8_t>& Tiff, const std::string& Q, bool App1 = false) {
    TRSMetadataQueryReader r;
    EXPECT_TRUE(r.Open(Tiff.data(), Tiff.size(), App1));
    return r.Query(Q);
}

void ReadParams(const std::vector<uint8_t>& Tiff, TIOParams& p, int32_t FileType = 0, bool App1 = false) {
    TRSMetadataQueryReader r;
    EXPECT_TRUE(r.Open(Tiff.data(), Tiff.size(), App1));
    ReadMetadataQueries(r, p, FileType);
}

// ---- exiftool's view --------------------------------------------------------------------

TEST(MetadataQueries, CameraBlocksReadAsExifToolReadsThem) {
    RS_REQUIRE_TOOLS("exiftool");
    CompareCameraBlocksWithExifTool(
        [](const std::vector<uint8_t>& Block, TIOParams& p) {
            TRSMetadataQueryReader r;
            ASSERT_TRUE(r.Open(Block.data(), Block.size(), true));
            ReadMetadataQueries(r, p, 3);
            EXPECT_TRUE(p.EXIF_HasEXIFData());
        },
        true);
}

// exiftool writes the tags into a JPEG, in both byte orders; our queries over its APP1 block
// give exiftool's values, a negative exposure bias and a latitude of 0 among them.
TEST(MetadataQueries, FilesTaggedWithExifTool) {
    RS_REQUIRE_TOOLS("exiftool");
    TempDir tmp;
    for (const char* order : {"II", "MM"}) {
        SCOPED_TRACE(order);
        const std::string file = tmp.File(std::string(order) + ".jpg");
        WriteAll(file, ReadBytes(kExifData + "im_1x1.jpg"));
        ASSERT_EQ(RunTool({FindTool("exiftool"),
                           "-overwrite_original",
                           "-n",
                           std::string("-ExifByteOrder=") + order,
                           "-Make=M\xC3\xA4ker",
                           "-Artist=Ann",
                           "-Orientation=6",
                           "-ExposureTime=0.0125",
                           "-FNumber=4",
                           "-ISO=800",
                           "-ExposureCompensation=-1.3",
                           "-MeteringMode=3",
                           "-FocalLength=35",
                           "-LensModel=Zoom 1",
                           "-XPTitle=Titel \xC3\xBC",
                           "-GPSLatitude=0",
                           "-GPSLatitudeRef=N",
                           "-GPSLongitude=0",
                           "-GPSLongitudeRef=E",
                           "-GPSAltitude=12.5",
                           "-XResolution=100",
                           "-YResolution=50",
                           "-ResolutionUnit=3",
                           file}),
                  0);
        std::string j;
        ASSERT_TRUE(ExifTool({"-j", "-n", "-G1"}, file, j));
        TIOParams p;
        TRSMetadataQueryReader r;
        // The APP1 payload as the JPEG holds it.
        const auto bytes = ReadBytes(file);
        const std::string s(bytes.begin(), bytes.end());
        const size_t at = s.find(std::string("Exif\0\0", 6));
        ASSERT_NE(at, std::string::npos);
        const size_t len = (size_t(bytes[at - 2]) << 8 | bytes[at - 1]) - 2;
        ASSERT_TRUE(r.Open(bytes.data() + at, len, true));
        ReadMetadataQueries(r, p, 3);
        CompareWithExifTool(file, p, false);
        EXPECT_EQ(p.EXIF_Make(), "M\xC3\xA4ker");
        EXPECT_EQ(p.EXIF_XPTitle(), "Titel \xC3\xBC");
        EXPECT_NEAR(p.EXIF_ExposureBiasValue(), -1.3, 1e-9);
        EXPECT_EQ(p.TIFF_Orientation(), 6);
        // A position of 0, 0, 0 is a position.
        EXPECT_EQ(p.EXIF_GPSLatitudeRef(), "N");
        EXPECT_DOUBLE_EQ(p.EXIF_GPSAltitude(), 12.5);
        // Per centimetre: the resolution per inch.
        EXPECT_EQ(p.DpiX(), 254);
        EXPECT_EQ(p.DpiY(), 127);
        EXPECT_DOUBLE_EQ(p.EXIF_XResolution(), 254.0);
    }
}

// exiftool tags a JPEG XR file made by the format's own encoder; the imaging layer's load
// reads the container's tags, its EXIF and GPS directories and its XMP packet.
TEST(MetadataQueries, JpegXRContainerMetadata) {
    RS_REQUIRE_TOOLS("exiftool", "JxrEncApp", "convert");
    TempDir tmp;
    const std::string bmp = tmp.File("a.bmp"), jxr = tmp.File("a.jxr");
    ASSERT_EQ(RunTool({FindTool("convert"), "-size", "16x8", "gradient:red-blue", "BMP3:" + bmp}), 0);
    ASSERT_EQ(RunTool({FindTool("JxrEncApp"), "-i", bmp, "-o", jxr, "-q", "1"}), 0);
    ASSERT_EQ(RunTool({FindTool("exiftool"), "-overwrite_original", "-n", "-Make=JxrMaker", "-Artist=Ann",
                       "-ExposureTime=0.01", "-GPSLatitude=0", "-GPSLatitudeRef=N", "-GPSAltitude=12.5",
                       "-XMP-dc:Title=Picture title", jxr}),
              0);
    TRSWideFileStream s(jxr, fmOpenRead);
    TRSBitmap b;
    TIOParams p;
    p.SetGetMetaData(true);
    bool aborted = false;
    TProgressRec prog;
    prog.Aborting = &aborted;
    ReadImagingLayerStream(s, 29, b, p, prog, false);
    ASSERT_FALSE(aborted);
    EXPECT_EQ(b.Width(), 16);
    CompareWithExifTool(jxr, p, false);
    EXPECT_EQ(p.EXIF_Make(), "JxrMaker");
    EXPECT_NEAR(p.EXIF_ExposureTime(), 0.01, 1e-12);
    EXPECT_EQ(p.EXIF_GPSLatitudeRef(), "N");
    EXPECT_DOUBLE_EQ(p.EXIF_GPSAltitude(), 12.5);
    EXPECT_NE(p.XMP_Info().find("Picture title"), std::string::npos);
    EXPECT_TRUE(p.EXIF_HasEXIFData());
}

// ---- value rules ------------------------------------------------------------------------

TEST(MetadataQueries, ValueRules) {
    B t;
    t.Main = {B::Short(274, 6),
              B::Rational(282, {72, 0}),                              // zero denominator
              B::Rational(283, {0xFFFFFF00u, 1}),                     // guarded numerator
              B::Rational(286, {0xFFFFFFFFu, 1, 3, 2}),               // a vector: no guard
              B::Rational(287, {0xFFFFFFFDu, 2}, 10),                 // SRATIONAL -3/2
              B::Bytes(40091, 1, std::string("T\0i\0\xFC\0\0\0", 8)), // XP text, UTF-16LE
              B::Bytes(50000, 7, "\x05\x06\x07"),                     // a blob
              B::Bytes(50001, 1, "\x01\x02\x03\x04\x05"),             // a byte vector
              B::Ascii(270, std::string("Desc\0tail", 9))};
    const auto tiff = t.Build();
    struct TCase {
        const char* Query;
        double Rational;
        int64_t Integer;
        size_t Index;
    };
    const TCase cases[] = {
        {"/ifd/{ushort=274}", -7, 6, 0},   {"/ifd/{ushort=282}", -7, -9, 0},
        {"/ifd/{ushort=283}", -7, -9, 0},  {"/ifd/{ushort=286}", 4294967295.0, -9, 0},
        {"/ifd/{ushort=286}", 1.5, -9, 1}, {"/ifd/{ushort=287}", -1.5, -9, 0},
        {"/ifd/{ushort=50000}", -7, 6, 1}, {"/ifd/{ushort=50000}", -7, -9, 3},
        {"/ifd/{ushort=50001}", -7, 5, 4}, {"/ifd/{ushort=50001}", -7, -9, 5},
        {"/ifd/{ushort=9999}", -7, -9, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Query) + " [" + std::to_string(c.Index) + "]");
        const TRSMetaValue v = Query(tiff, c.Query);
        EXPECT_DOUBLE_EQ(MetaRational(v, -7, c.Index), c.Rational);
        EXPECT_EQ(MetaInteger(v, -9, c.Index), c.Integer);
    }
    EXPECT_EQ(MetaText(Query(tiff, "/ifd/{ushort=270}")), "Desc");
    EXPECT_EQ(MetaXPText(Query(tiff, "/ifd/{ushort=40091}")), "Ti\xC3\xBC");
    EXPECT_EQ(MetaVersion(Query(tiff, "/ifd/{ushort=50000}")), "\x05\x06\x07");
    // The byte-vector form of an XP text: its non-zero bytes.
    TRSMetaValue bytes;
    bytes.Type = TRSMetaType::mtUI1;
    bytes.IsVector = true;
    bytes.Items = {'A', 0, 'b', 0};
    EXPECT_EQ(MetaXPText(bytes), "Ab");

    // The parameters: the zero denominator and the guarded numerator leave the defaults.
    TIOParams p;
    ReadParams(tiff, p);
    EXPECT_EQ(p.TIFF_Orientation(), 6);
    EXPECT_DOUBLE_EQ(p.EXIF_XResolution(), GetGlobalSettings()->DefaultDPIX());
    EXPECT_DOUBLE_EQ(p.EXIF_YResolution(), GetGlobalSettings()->DefaultDPIY());
    EXPECT_EQ(p.EXIF_XPTitle(), "Ti\xC3\xBC");
    EXPECT_EQ(p.TIFF_ImageDescription(), "Desc");
    EXPECT_EQ(p.EXIF_ImageDescription(), "Desc");
    EXPECT_EQ(p.TIFF_YPos(), -1); // Trunc(-1.5)
}

TEST(MetadataQueries, QuerySyntaxAndTheApp1Root) {
    B t;
    t.Main = {B::Ascii(271, "Make"), B::Short(274, 3)};
    t.Exif = {B::Short(37383, 5)};
    t.Gps = {B::Ascii(1, "S")};
    const auto tiff = t.Build();
    struct TCase {
        const char* Query;
        bool App1;
        bool Answers;
    };
    const TCase cases[] = {
        {"/ifd/{ushort=271}", false, true},
        {"/ifd/exif/{ushort=37383}", false, true},
        {"/ifd/gps/{ushort=1}", false, true},
        {"/ifd/exif/interop/{ushort=1}", false, false},
        {"/app1/ifd/{ushort=271}", false, false},
        {"/app1/ifd/{ushort=271}", true, true},
        {"/app1/ifd/exif/{ushort=37383}", true, true},
        {"/ifd/{ushort=271}", true, false},
        {"/ifd/{ushort=0271}", false, true},
        {"/ifd/{ushort=70000}", false, false},
        {"/ifd/{ushort=}", false, false},
        {"/ifd/{ushort=27a}", false, false},
        {"/ifd/{ushort=271", false, false},
        {"/ifd/maker/{ushort=271}", false, false},
        {"ifd/{ushort=271}", false, false},
        {"/ifd/exif/{ushort=271}", false, false},
        {"", false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Query) + (c.App1 ? " (app1)" : ""));
        EXPECT_EQ(!Query(tiff, c.Query, c.App1).Empty(), c.Answers);
    }
    // The parameters of a JPEG's block are read behind "/app1", and only there.
    struct TRead {
        int32_t FileType;
        bool App1;
        const char* Make;
    };
    for (const TRead& c : {TRead{3, true, "Make"}, TRead{0, true, ""}, TRead{1, false, "Make"}}) {
        TIOParams p;
        ReadParams(tiff, p, c.FileType, c.App1);
        EXPECT_EQ(p.EXIF_Make(), c.Make) << c.FileType;
    }
}

// The thumbnail's directory is the second of the chain; "/thumb" gives the JPEG stream it
// points at only when that lies wholly in the structure, and the parameters keep exactly
// those bytes as the thumbnail.
TEST(MetadataQueries, TheThumbnailDirectoryAndItsStream) {
    B base;
    base.Main = {B::Short(274, 1)};
    base.Thumb = {B::Short(259, 6), B::Long(513, 8), B::Long(514, 2)};
    const auto size = static_cast<uint32_t>(base.Build().size());
    struct TCase {
        uint32_t At, Length;
        bool Answers;
    };
    const TCase cases[] = {
        {8, 2, true},            // the main directory's entry count
        {size - 2, 2, true},     // the last two bytes
        {size - 1, 2, false},    // one byte beyond the end
        {0, 2, false},           // no offset
        {8, 0, false},           // no length
        {8, 0xFFFFFFF0u, false}, // a length beyond the data
        {0xFFFFFFF0u, 2, false}, // an offset beyond the data
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.At) + "+" + std::to_string(c.Length));
        B t = base;
        t.Thumb = {B::Short(259, 6), B::Long(513, c.At), B::Long(514, c.Length)};
        const auto tiff = t.Build();
        ASSERT_EQ(tiff.size(), size);
        EXPECT_EQ(MetaInteger(Query(tiff, "/thumb/{ushort=259}"), 0), 6);
        const std::vector<uint8_t> bytes = MetaBytes(Query(tiff, "/thumb"));
        const std::vector<uint8_t> want =
            c.Answers ? std::vector<uint8_t>(tiff.begin() + c.At, tiff.begin() + c.At + c.Length)
                      : std::vector<uint8_t>{};
        EXPECT_EQ(bytes, want);
        TIOParams p;
        ReadParams(tiff, p);
        EXPECT_EQ(p.EXIF_ThumbnailJPEG(), want);
    }
    // Behind "/app1" in a JPEG's block; nothing without a second directory.
    const auto tiff = base.Build();
    EXPECT_EQ(MetaBytes(Query(tiff, "/app1/thumb", true)).size(), 2u);
    EXPECT_TRUE(Query(tiff, "/thumb", true).Empty());
    EXPECT_TRUE(Query(tiff, "/thumb/{ushort=274}").Empty());
    B single;
    single.Main = {B::Short(274, 1)};
    EXPECT_TRUE(Query(single.Build(), "/thumb").Empty());
    EXPECT_TRUE(Query(single.Build(), "/thumb/{ushort=259}").Empty());
}

// The EXIF directory's maker note reaches the parameters as the global handling says: parsed
// (its values read in the structure's byte order), kept raw only, or dropped; a handler
// filled before is emptied when the structure has no note.
TEST(MetadataQueries, MakerNoteByTheGlobalHandling) {
    // A plain note: two entries whose values sit in their value fields.
    std::vector<uint8_t> note = B::U16({2});
    for (const auto& part : {B::U16({0x0002, 3}), B::U32({2}), B::U16({0, 200}), B::U16({0x0010, 4}),
                             B::U32({1}), B::U32({123456}), B::U32({0})})
        note.insert(note.end(), part.begin(), part.end());
    B t;
    t.Main = {B::Ascii(271, "Make")};
    t.Exif = {B::Short(37383, 5), B::Bytes(37500, 7, std::string(note.begin(), note.end()))};
    const auto tiff = t.Build();
    TRSRastrumGlobalSettings* gs = GetGlobalSettings();
    struct TRestore {
        TRSRastrumGlobalSettings* S;
        TRSEXIFMakerNotesHandling Saved;
        ~TRestore() { S->SetEXIFMakerNotesHandling(Saved); }
    } restore{gs, gs->EXIFMakerNotesHandling()};
    struct TCase {
        TRSEXIFMakerNotesHandling Handling;
        int32_t Tags;
        bool Raw;
    };
    using enum TRSEXIFMakerNotesHandling;
    for (const TCase& c : {TCase{rsmhDecodeOrDiscardRaw, 2, true}, TCase{rsmhMaintainRawOnly, 0, true},
                           TCase{rsmhDiscard, 0, false}}) {
        SCOPED_TRACE(static_cast<int>(c.Handling));
        gs->SetEXIFMakerNotesHandling(c.Handling);
        TIOParams p;
        ReadParams(tiff, p);
        const TRSTagsHandler& h = *p.EXIF_MakerNote();
        EXPECT_EQ(h.TagsCount(), c.Tags);
        if (c.Tags > 0) {
            EXPECT_EQ(h.GetInteger(0x0010), 123456);
            EXPECT_EQ(h.GetIntegerIndexed(0x0002, 1), 200);
        }
        EXPECT_EQ(h.UnparsedData(), c.Raw ? note : std::vector<uint8_t>{});
        // The same parameters over a structure without a note: the handler is emptied.
        B bare;
        bare.Main = {B::Ascii(271, "Make")};
        bare.Exif = {B::Short(37383, 5)};
        ReadParams(bare.Build(), p);
        EXPECT_EQ(h.TagsCount(), 0);
        EXPECT_TRUE(h.UnparsedData().empty());
    }
}

TEST(MetadataQueries, GpsAtZeroIsRead) {
    B t;
    t.Main = {B::Ascii(271, "M")};
    t.Gps = {{0, 1, 4, {2, 2, 0, 0}},
             B::Ascii(1, "N"),
             B::Rational(2, {0, 1, 0, 1, 0, 1}),
             B::Ascii(3, "E"),
             B::Rational(4, {0, 1, 0, 1, 0, 1}),
             B::Rational(6, {250, 10}),
             B::Ascii(18, "WGS-84")};
    TIOParams p;
    ReadParams(t.Build(), p);
    EXPECT_EQ(p.EXIF_GPSVersionID(), "2.2.0.0");
    EXPECT_EQ(p.EXIF_GPSLatitudeRef(), "N");
    EXPECT_EQ(p.EXIF_GPSLongitudeRef(), "E");
    EXPECT_DOUBLE_EQ(p.EXIF_GPSAltitude(), 25.0);
    EXPECT_EQ(p.EXIF_GPSMapDatum(), "WGS-84");
    // Without a GPS directory the GPS fields stay as they were.
    B none;
    none.Main = {B::Ascii(271, "M")};
    TIOParams q;
    q.SetEXIF_GPSMapDatum("kept");
    TRSMetadataQueryReader r;
    const auto tiff = none.Build();
    ASSERT_TRUE(r.Open(tiff.data(), tiff.size(), false));
    ReadMetadataQueries(r, q, 0);
    EXPECT_EQ(q.EXIF_GPSMapDatum(), "kept");
}

TEST(MetadataQueries, WhatCountsAsExifData) {
    struct TCase {
        const char* Name;
        std::vector<B::TEntry> Main, Exif;
        bool HasData;
    };
    const TCase cases[] = {
        {"make, model, software and date only",
         {B::Ascii(271, "M"), B::Ascii(272, "X"), B::Ascii(305, "S"), B::Ascii(306, "2020:01:01 00:00:00")},
         {},
         false},
        {"orientation at its default", {B::Short(274, 1)}, {}, false},
        {"orientation turned", {B::Short(274, 6)}, {}, true},
        {"an artist", {B::Ascii(315, "Ann")}, {}, true},
        {"a metering mode", {}, {B::Short(37383, 2)}, true},
        {"an ASCII user comment", {}, {B::Bytes(37510, 7, std::string("ASCII\0\0\0hi", 10))}, true},
        {"an empty user comment", {}, {B::Bytes(37510, 7, std::string("ASCII\0\0\0", 8))}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        B t;
        t.Main = c.Main;
        t.Main.push_back(B::Short(296, 2));
        t.Exif = c.Exif;
        TIOParams p;
        ReadParams(t.Build(), p);
        EXPECT_EQ(p.EXIF_HasEXIFData(), c.HasData);
    }
    B t;
    t.Main = {B::Short(274, 1)};
    t.Exif = {B::Bytes(37510, 7, std::string("UNICODE\0h\0i\0", 12))};
    TIOParams p;
    ReadParams(t.Build(), p);
    EXPECT_EQ(p.EXIF_UserComment(), "hi");
    EXPECT_EQ(p.EXIF_UserCommentCode(), std::string("UNICODE\0", 8));
}

TEST(MetadataQueries, MalformedTreesAnswerNothing) {
    B t;
    t.Main = {B::Ascii(271, "Make"), B::Rational(282, {300, 1})};
    t.Exif = {B::Short(37383, 5)};
    const auto good = t.Build();
    std::vector<std::vector<uint8_t>> bad;
    bad.push_back({});
    bad.push_back({'I', 'I', 42, 0});
    bad.push_back({'I', 'I', 43, 0, 8, 0, 0, 0});
    bad.push_back({'I', 'I', 42, 0, 0xFF, 0xFF, 0, 0});
    bad.push_back({'I', 'I', 42, 0, 4, 0, 0, 0, 0, 0});
    for (const auto& b : bad) {
        TRSMetadataQueryReader r;
        EXPECT_FALSE(r.Open(b.data(), b.size(), false));
        EXPECT_TRUE(r.Query("/ifd/{ushort=271}").Empty());
        TIOParams p;
        ReadMetadataQueries(r, p, 0);
        EXPECT_FALSE(p.EXIF_HasEXIFData());
    }
    // Every truncation and a count beyond the data: no crash, no value outside the bytes.
    for (size_t n = 0; n < good.size(); ++n) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        TRSMetadataQueryReader r;
        if (r.Open(cut.data(), cut.size(), false)) {
            TIOParams p;
            ReadMetadataQueries(r, p, 0);
        }
    }
    std::vector<uint8_t> huge = good;
    // The first entry (Make) claims 2^31 characters.
    huge[8 + 2 + 4 + 3] = 0x80;
    TRSMetadataQueryReader r;
    ASSERT_TRUE(r.Open(huge.data(), huge.size(), false));
    EXPECT_TRUE(r.Query("/ifd/{ushort=271}").Empty());
    EXPECT_DOUBLE_EQ(MetaRational(r.Query("/ifd/{ushort=282}"), 0, 0), 300.0);
}

} // namespace metaquery_test
} // namespace rs
