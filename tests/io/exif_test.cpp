// The EXIF block helpers: blocks we build read back in exiftool with the same values and
// validate cleanly; EXIF from real camera files and from files tagged with exiftool parse
// to exiftool's values; thumbnails, maker notes, the search in streams and the
// orientation table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "exif_compare.h"
#include "file_util.h"
#include "required_tool.h"
#include "rsexif.h"
#include "rsioparams.h"
#include "rsstreams.h"
#include "rsxbitmaps.h"
#include "rsxclasses.h"
#include "temp_dir.h"
#include "tiff_test_util.h"
#include "tool_runner.h"

using namespace rs;
using namespace rs::test;

namespace {

const std::string kExifData = std::string(RS_TEST_DATA) + "/exif/";

// The cut goes by length alone and does not look for the prefix, so pass only blocks that have
// one. Input shorter than 6 bytes comes back unchanged.
std::vector<uint8_t> Strip6(const std::vector<uint8_t>& b) {
    return b.size() >= 6 ? std::vector<uint8_t>(b.begin() + 6, b.end()) : b;
}

// The APP1 "Exif" payload of a JPEG file (with its prefix), empty when none.
std::vector<uint8_t> ExifOfJpeg(const std::vector<uint8_t>& j) {
    // The walk starts behind the two-byte SOI marker and goes from segment to segment. It ends at
    // the first byte that is not 0xFF or when fewer than four bytes are left.
    size_t i = 2;
    while (i + 4 <= j.size() && j[i] == 0xFF) {
        const uint8_t m = j[i + 1];
        // The big-endian length counts its own two bytes but not the marker. With n = 34 at i = 2
        // the payload is bytes 6 to 37, and the next segment starts at 38.
        const size_t n = (size_t(j[i + 2]) << 8) | j[i + 3];
        // Other data such as XMP also travels in APP1 segments, so the marker alone does not
        // decide. The size check keeps the six compared bytes inside the file.
        if (m == 0xE1 && i + 10 <= j.size() && std::memcmp(&j[i + 4], "Exif\0\0", 6) == 0)
            return std::vector<uint8_t>(j.begin() + static_cast<std::ptrdiff_t>(i + 4),
                                        j.begin() + static_cast<std::ptrdiff_t>(i + 2 + n));
        // After the start of scan comes entropy-coded data, which cannot be walked by segment
        // lengths.
        if (m == 0xDA)
            break;
        i += 2 + n;
    }
    return {};
}

// exiftool's validation warnings, less the two kinds our blocks keep on purpose: the
// Windows rating tag in IFD0 (a minor note) and required JPEG tags that the parameters do not
// hold (ComponentsConfiguration) or that the JPEG writer fills (the image size).
std::string ValidationProblems(const std::string& File) {
    std::string out, problems;
    // The failure is returned as text, so a caller that expects an empty result fails instead of
    // taking a tool that did not run for a valid file.
    if (!ExifTool({"-validate", "-warning", "-a"}, File, out))
        return "exiftool did not run";
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        // Finding the word at position 0 is a starts-with test; other output lines of exiftool are
        // ignored.
        if (line.rfind("Warning", 0) != 0)
            continue;
        if (line.find("Non-standard IFD0 tag 0x4746 Rating") != std::string::npos ||
            line.find("Missing required JPEG ExifIFD tag") != std::string::npos)
            continue;
        problems += line + "\n";
    }
    return problems;
}

// A parameter object with every kind of EXIF and GPS field set.
void FillParams(TIOParams& p) {
    // This flag decides how much SaveEXIFToBuffer writes. Without it the camera fields set below
    // would not reach the block, as the WithoutExifData test shows.
    p.SetEXIF_HasEXIFData(true);
    p.SetEXIF_Make("Rastrum Cameras");
    // A hex escape runs on for as long as hex digits follow. It ends here because "n" is none; a
    // letter from a to f in that place would become part of the escape.
    p.SetEXIF_Model("RC-1 \xC3\x9Cnicode"); // UTF-8 kept as such
    p.SetEXIF_ImageDescription("A test block");
    p.SetEXIF_Software("Rastrum");
    p.SetEXIF_Artist("Ann");
    p.SetEXIF_Copyright("(c) nobody");
    p.SetEXIF_DateTime("2021:03:04 05:06:07");
    p.SetEXIF_XResolution(300);
    p.SetEXIF_YResolution(300);
    p.SetTIFF_Orientation(6);
    p.SetEXIF_YCbCrPositioning(1);
    p.SetEXIF_XPRating(3);
    p.SetEXIF_XPTitle("Titel \xC3\xBC");
    p.SetEXIF_XPKeywords("a;b");
    p.SetEXIF_WhitePoint(0, 0.3127);
    p.SetEXIF_WhitePoint(1, 0.329);
    p.SetEXIF_ExposureTime(0.004);
    p.SetEXIF_FNumber(2.8);
    p.SetEXIF_ExposureProgram(2);
    p.SetEXIF_ISOSpeedRatings(0, 400);
    p.SetEXIF_ExifVersion("0230");
    p.SetEXIF_FlashPixVersion("0100");
    p.SetEXIF_DateTimeOriginal("2021:03:04 05:06:07");
    p.SetEXIF_DateTimeDigitized("2021:03:04 05:06:08");
    p.SetEXIF_SubsecTimeOriginal("42");
    // The APEX values match the plain ones above: 2^-7.96578 is the exposure time 0.004, and
    // 2^(2.97085 / 2) is the f-number 2.8.
    p.SetEXIF_ShutterSpeedValue(7.96578);
    p.SetEXIF_ApertureValue(2.97085);
    p.SetEXIF_BrightnessValue(-1.5);
    p.SetEXIF_ExposureBiasValue(-0.7);
    p.SetEXIF_MaxApertureValue(2.97085);
    p.SetEXIF_SubjectDistance(3.5);
    p.SetEXIF_MeteringMode(5);
    p.SetEXIF_LightSource(1);
    p.SetEXIF_Flash(16);
    p.SetEXIF_FocalLength(50);
    p.SetEXIF_ColorSpace(1);
    p.SetEXIF_ExifImageWidth(4000);
    p.SetEXIF_ExifImageHeight(70000); // beyond SHORT
    p.SetEXIF_FocalPlaneXResolution(3443.9);
    p.SetEXIF_FocalPlaneResolutionUnit(2);
    p.SetEXIF_SensingMethod(2);
    p.SetEXIF_FileSource(3);
    p.SetEXIF_SceneType(1);
    p.SetEXIF_ExposureMode(0);
    p.SetEXIF_WhiteBalance(1);
    p.SetEXIF_DigitalZoomRatio(1.5);
    p.SetEXIF_FocalLengthIn35mmFilm(75);
    p.SetEXIF_SceneCaptureType(0);
    p.SetEXIF_Contrast(1);
    // Only three of the four entries are set. The fourth keeps its default, and exiftool is
    // expected to see exactly "10 20 30".
    p.SetEXIF_SubjectArea(0, 10);
    p.SetEXIF_SubjectArea(1, 20);
    p.SetEXIF_SubjectArea(2, 30);
    p.SetEXIF_SubjectLocationX(11);
    p.SetEXIF_SubjectLocationY(22);
    p.SetEXIF_ImageUniqueID("0123456789abcdef");
    p.SetEXIF_BodySerialNumber("SN123");
    p.SetEXIF_LensMake("Lensmaker");
    p.SetEXIF_LensModel("50mm f/1.8");
    p.SetEXIF_UserComment("Hello \xC3\xA9t\xC3\xA9");
    p.SetEXIF_UserCommentCode("");
    p.SetEXIF_InteropIndex("R98");
    p.SetEXIF_InteropVersion("0100");
    p.SetEXIF_GPSVersionID("2.2.0.0");
    p.SetEXIF_GPSLatitudeRef("N");
    // The position is set in parts but compared as one decimal number: 48 + 51/60 + 29.88/3600 is
    // about 48.8583 degrees.
    p.SetEXIF_GPSLatitudeDegrees(48);
    p.SetEXIF_GPSLatitudeMinutes(51);
    p.SetEXIF_GPSLatitudeSeconds(29.88);
    p.SetEXIF_GPSLongitudeRef("W");
    p.SetEXIF_GPSLongitudeDegrees(2);
    p.SetEXIF_GPSLongitudeMinutes(17);
    p.SetEXIF_GPSLongitudeSeconds(40.2);
    p.SetEXIF_GPSAltitudeRef("1");
    p.SetEXIF_GPSAltitude(12.5);
    p.SetEXIF_GPSTimeStampHour(13);
    p.SetEXIF_GPSTimeStampMinute(14);
    p.SetEXIF_GPSTimeStampSecond(15.5);
    p.SetEXIF_GPSMapDatum("WGS-84");
    p.SetEXIF_GPSSpeedRef("K");
    p.SetEXIF_GPSSpeed(42);
    p.SetEXIF_GPSImgDirectionRef("T");
    p.SetEXIF_GPSImgDirection(271.5);
    p.SetEXIF_GPSDateStamp("2021:03:04");
}

// The EXIF fields two parameter objects must agree on after a round trip.
void ExpectSameExif(const TIOParams& a, const TIOParams& b) {
    // Texts and integers must match exactly. Most real numbers get a tolerance, because EXIF
    // stores them as fractions of two integers and the nearest fraction need not equal the double.
    // A field added to FillParams is covered by the round trip only when it is also compared here.
    EXPECT_EQ(a.EXIF_Make(), b.EXIF_Make());
    EXPECT_EQ(a.EXIF_Model(), b.EXIF_Model());
    EXPECT_EQ(a.EXIF_ImageDescription(), b.EXIF_ImageDescription());
    EXPECT_EQ(a.EXIF_Software(), b.EXIF_Software());
    EXPECT_EQ(a.EXIF_Artist(), b.EXIF_Artist());
    EXPECT_EQ(a.EXIF_Copyright(), b.EXIF_Copyright());
    EXPECT_EQ(a.EXIF_DateTime(), b.EXIF_DateTime());
    EXPECT_EQ(a.TIFF_Orientation(), b.TIFF_Orientation());
    EXPECT_EQ(a.EXIF_XPRating(), b.EXIF_XPRating());
    EXPECT_EQ(a.EXIF_XPTitle(), b.EXIF_XPTitle());
    EXPECT_EQ(a.EXIF_XPKeywords(), b.EXIF_XPKeywords());
    for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(a.EXIF_WhitePoint(i), b.EXIF_WhitePoint(i), 1e-9);
    // FillParams leaves this field alone, so the line checks that an unset value comes back as
    // unset and not as a written default. The saturation below plays the same part.
    EXPECT_EQ(a.EXIF_PrimaryChromaticities(0), b.EXIF_PrimaryChromaticities(0));
    EXPECT_NEAR(a.EXIF_ExposureTime(), b.EXIF_ExposureTime(), 1e-12);
    EXPECT_NEAR(a.EXIF_FNumber(), b.EXIF_FNumber(), 1e-9);
    EXPECT_EQ(a.EXIF_ExposureProgram(), b.EXIF_ExposureProgram());
    EXPECT_EQ(a.EXIF_ISOSpeedRatings(0), b.EXIF_ISOSpeedRatings(0));
    EXPECT_EQ(a.EXIF_ExifVersion(), b.EXIF_ExifVersion());
    EXPECT_EQ(a.EXIF_FlashPixVersion(), b.EXIF_FlashPixVersion());
    EXPECT_EQ(a.EXIF_DateTimeOriginal(), b.EXIF_DateTimeOriginal());
    EXPECT_EQ(a.EXIF_DateTimeDigitized(), b.EXIF_DateTimeDigitized());
    EXPECT_EQ(a.EXIF_SubsecTimeOriginal(), b.EXIF_SubsecTimeOriginal());
    EXPECT_NEAR(a.EXIF_ShutterSpeedValue(), b.EXIF_ShutterSpeedValue(), 1e-6);
    EXPECT_NEAR(a.EXIF_ApertureValue(), b.EXIF_ApertureValue(), 1e-6);
    EXPECT_NEAR(a.EXIF_BrightnessValue(), b.EXIF_BrightnessValue(), 1e-9);
    EXPECT_NEAR(a.EXIF_ExposureBiasValue(), b.EXIF_ExposureBiasValue(), 1e-9);
    EXPECT_NEAR(a.EXIF_MaxApertureValue(), b.EXIF_MaxApertureValue(), 1e-6);
    EXPECT_NEAR(a.EXIF_SubjectDistance(), b.EXIF_SubjectDistance(), 1e-9);
    EXPECT_EQ(a.EXIF_MeteringMode(), b.EXIF_MeteringMode());
    EXPECT_EQ(a.EXIF_LightSource(), b.EXIF_LightSource());
    EXPECT_EQ(a.EXIF_Flash(), b.EXIF_Flash());
    EXPECT_NEAR(a.EXIF_FocalLength(), b.EXIF_FocalLength(), 1e-9);
    EXPECT_EQ(a.EXIF_ColorSpace(), b.EXIF_ColorSpace());
    EXPECT_EQ(a.EXIF_ExifImageWidth(), b.EXIF_ExifImageWidth());
    EXPECT_EQ(a.EXIF_ExifImageHeight(), b.EXIF_ExifImageHeight());
    EXPECT_NEAR(a.EXIF_FocalPlaneXResolution(), b.EXIF_FocalPlaneXResolution(), 1e-6);
    EXPECT_EQ(a.EXIF_FocalPlaneResolutionUnit(), b.EXIF_FocalPlaneResolutionUnit());
    EXPECT_EQ(a.EXIF_SensingMethod(), b.EXIF_SensingMethod());
    EXPECT_EQ(a.EXIF_FileSource(), b.EXIF_FileSource());
    EXPECT_EQ(a.EXIF_SceneType(), b.EXIF_SceneType());
    EXPECT_EQ(a.EXIF_ExposureMode(), b.EXIF_ExposureMode());
    EXPECT_EQ(a.EXIF_WhiteBalance(), b.EXIF_WhiteBalance());
    EXPECT_NEAR(a.EXIF_DigitalZoomRatio(), b.EXIF_DigitalZoomRatio(), 1e-9);
    EXPECT_EQ(a.EXIF_FocalLengthIn35mmFilm(), b.EXIF_FocalLengthIn35mmFilm());
    EXPECT_EQ(a.EXIF_Contrast(), b.EXIF_Contrast());
    EXPECT_EQ(a.EXIF_Saturation(), b.EXIF_Saturation());
    // All four entries are compared, so the one that FillParams leaves unset must come back unset
    // too.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(a.EXIF_SubjectArea(i), b.EXIF_SubjectArea(i)) << i;
    EXPECT_EQ(a.EXIF_SubjectLocationX(), b.EXIF_SubjectLocationX());
    EXPECT_EQ(a.EXIF_SubjectLocationY(), b.EXIF_SubjectLocationY());
    EXPECT_EQ(a.EXIF_ImageUniqueID(), b.EXIF_ImageUniqueID());
    EXPECT_EQ(a.EXIF_BodySerialNumber(), b.EXIF_BodySerialNumber());
    EXPECT_EQ(a.EXIF_LensMake(), b.EXIF_LensMake());
    EXPECT_EQ(a.EXIF_LensModel(), b.EXIF_LensModel());
    EXPECT_EQ(a.EXIF_UserComment(), b.EXIF_UserComment());
    EXPECT_EQ(a.EXIF_InteropIndex(), b.EXIF_InteropIndex());
    EXPECT_EQ(a.EXIF_InteropVersion(), b.EXIF_InteropVersion());
    EXPECT_EQ(a.EXIF_GPSVersionID(), b.EXIF_GPSVersionID());
    EXPECT_EQ(a.EXIF_GPSLatitudeRef(), b.EXIF_GPSLatitudeRef());
    // Only the combined degrees are compared, so a different split into degrees, minutes and
    // seconds passes as long as the sum agrees.
    EXPECT_NEAR(a.EXIF_GPSLatitude(), b.EXIF_GPSLatitude(), 1e-9);
    EXPECT_EQ(a.EXIF_GPSLongitudeRef(), b.EXIF_GPSLongitudeRef());
    EXPECT_NEAR(a.EXIF_GPSLongitude(), b.EXIF_GPSLongitude(), 1e-9);
    EXPECT_EQ(a.EXIF_GPSAltitudeRef(), b.EXIF_GPSAltitudeRef());
    EXPECT_NEAR(a.EXIF_GPSAltitude(), b.EXIF_GPSAltitude(), 1e-9);
    EXPECT_NEAR(a.EXIF_GPSTimeStampSecond(), b.EXIF_GPSTimeStampSecond(), 1e-9);
    EXPECT_EQ(a.EXIF_GPSMapDatum(), b.EXIF_GPSMapDatum());
    EXPECT_EQ(a.EXIF_GPSSpeedRef(), b.EXIF_GPSSpeedRef());
    EXPECT_NEAR(a.EXIF_GPSSpeed(), b.EXIF_GPSSpeed(), 1e-9);
    EXPECT_NEAR(a.EXIF_GPSImgDirection(), b.EXIF_GPSImgDirection(), 1e-9);
    EXPECT_EQ(a.EXIF_GPSDateStamp(), b.EXIF_GPSDateStamp());
}

// Installs the thumbnail hooks for the length of a scope. They are shared by all loads and saves,
// so the destructor has to clear them even when an ASSERT leaves the test early, or later tests
// would run with them. It sets empty hooks and does not bring back earlier ones; do not nest two
// scopes.
class TCodecScope {
  public:
    TCodecScope(TRSEXIFThumbnailDecoder d, TRSEXIFThumbnailEncoder e) { SetEXIFThumbnailCodec(d, e); }
    ~TCodecScope() { SetEXIFThumbnailCodec({}, {}); }
};

} // namespace

// ---------------------------------------------------------------------------
// Blocks we build

TEST(ExifBlock, BuildsAndReadsBack) {
    TIOParams p;
    FillParams(p);
    TRSArrayOfByte block;
    SaveEXIFToBuffer(p, block, true);
    // Six bytes of prefix and the eight of the TIFF header are the least that can stand before a
    // directory. The checks below index into these bytes.
    ASSERT_GT(block.size(), 14u);
    // The length is given because the prefix ends in two zero bytes, which a plain C string would
    // lose.
    EXPECT_EQ(std::string(block.begin(), block.begin() + 6), std::string("Exif\0\0", 6));
    // "II" behind the prefix marks little-endian order, which the writer uses for parameters built
    // from scratch.
    EXPECT_EQ(block[6], 'I');
    EXPECT_EQ(block[7], 'I');

    TIOParams back;
    ASSERT_TRUE(LoadEXIFFromBuffer(block.data(), static_cast<int64_t>(block.size()), back, true));
    EXPECT_TRUE(back.EXIF_HasEXIFData());
    ExpectSameExif(p, back);
    // The character code is a fixed field of eight bytes and is read back with its padding, so the
    // expected text includes the final zero.
    EXPECT_EQ(back.EXIF_UserCommentCode(), std::string("UNICODE\0", 8));
    // No thumbnail: one directory, an empty thumbnail.
    ASSERT_NE(back.EXIF_Bitmap(), nullptr);
    EXPECT_TRUE(back.EXIF_Bitmap()->IsEmpty());
    EXPECT_TRUE(back.EXIF_ThumbnailJPEG().empty());
    auto s = StreamOf(Strip6(block));
    TRSTIFFIFDReader r;
    int32_t count = 0;
    // Index -1 selects no directory. The call is made only for the count, which is why its result
    // is not checked.
    LoadTIFFIFDChain(*s, count, -1, r, false);
    EXPECT_EQ(count, 1);

    // Without the prefix.
    TRSArrayOfByte bare;
    SaveEXIFToBuffer(p, bare, false);
    // The flag changes nothing but the prefix: the rest of the block is the same byte for byte, as
    // its offsets count from the TIFF header.
    EXPECT_EQ(bare, Strip6(block));
    TIOParams back2;
    ASSERT_TRUE(LoadEXIFFromBuffer(bare.data(), static_cast<int64_t>(bare.size()), back2, false));
    ExpectSameExif(p, back2);
}

// Without EXIF data only the description, the resolution and its unit are written.
TEST(ExifBlock, WithoutExifData) {
    // SetEXIF_HasEXIFData is deliberately not called; that is the case under test. The maker set
    // below must therefore not show up in the block.
    TIOParams p;
    p.SetTIFF_ImageDescription("plain");
    p.SetDpiX(150);
    p.SetDpiY(200);
    p.SetEXIF_Make("not written");
    TRSArrayOfByte b;
    SaveEXIFToBuffer(p, b, false);
    auto s = StreamOf(b);
    TRSTIFFIFDReader r;
    int32_t count = 0;
    ASSERT_TRUE(LoadTIFFIFDChain(*s, count, 0, r, false));
    // The four are the description (270), the two resolutions (282 and 283) and their unit (296),
    // where 2 stands for inches. Tag 271, the maker, has to be missing.
    EXPECT_EQ(r.NumTags, 4);
    EXPECT_EQ(r.ReadString(270, true), "plain");
    EXPECT_DOUBLE_EQ(r.ReadRational(282, 0, 0), 150);
    EXPECT_DOUBLE_EQ(r.ReadRational(283, 0, 0), 200);
    EXPECT_EQ(r.ReadInteger(296, 0, 0), 2);
    EXPECT_EQ(r.FindTAG(271), -1);
}

// exiftool reads the block we build with the values we put in, and finds nothing to warn
// about.
TEST(ExifBlock, ExifToolReadsOurBlock) {
    RS_REQUIRE_TOOLS("exiftool");
    TempDir tmp;
    TIOParams p;
    FillParams(p);
    // A maker note of a known maker, written through the handler.
    TRSArrayOfByte block;
    // Written without the prefix, since JpegWithExif is given the bare TIFF structure throughout
    // these tests.
    SaveEXIFToBuffer(p, block, false);
    const std::string file = tmp.File("ours.jpg");
    WriteAll(file, JpegWithExif(ReadBytes(kExifData + "im_1x1.jpg"), block));

    // Validation looks at the structure and the required tags, which the value checks below would
    // not notice.
    EXPECT_EQ(ValidationProblems(file), "");

    std::string j;
    // With -n exiftool prints raw numbers instead of descriptions, and -G1 puts the directory
    // before each name. The keys below thus also check that a tag landed in the right directory.
    ASSERT_TRUE(ExifTool({"-j", "-n", "-G1"}, file, j));
    SCOPED_TRACE(j);
    EXPECT_EQ(JsonValue(j, "IFD0:Make"), "Rastrum Cameras");
    EXPECT_EQ(JsonValue(j, "IFD0:Model"), "RC-1 \xC3\x9Cnicode");
    EXPECT_EQ(JsonValue(j, "IFD0:ImageDescription"), "A test block");
    EXPECT_EQ(JsonValue(j, "IFD0:Artist"), "Ann");
    EXPECT_EQ(JsonValue(j, "IFD0:ModifyDate"), "2021:03:04 05:06:07");
    EXPECT_EQ(Num(j, "IFD0:Orientation"), 6);
    EXPECT_EQ(Num(j, "IFD0:XResolution"), 300);
    EXPECT_EQ(Num(j, "IFD0:ResolutionUnit"), 2);
    EXPECT_EQ(Num(j, "IFD0:Rating"), 3);
    EXPECT_EQ(JsonValue(j, "IFD0:XPTitle"), "Titel \xC3\xBC");
    EXPECT_EQ(JsonValue(j, "IFD0:XPKeywords"), "a;b");
    EXPECT_EQ(JsonValue(j, "IFD0:WhitePoint"), "0.3127 0.329");
    EXPECT_DOUBLE_EQ(Num(j, "ExifIFD:ExposureTime"), 0.004);
    EXPECT_DOUBLE_EQ(Num(j, "ExifIFD:FNumber"), 2.8);
    EXPECT_EQ(Num(j, "ExifIFD:ISO"), 400);
    EXPECT_EQ(JsonValue(j, "ExifIFD:ExifVersion"), "0230");
    EXPECT_EQ(JsonValue(j, "ExifIFD:FlashpixVersion"), "0100");
    EXPECT_EQ(JsonValue(j, "ExifIFD:DateTimeOriginal"), "2021:03:04 05:06:07");
    EXPECT_EQ(JsonValue(j, "ExifIFD:CreateDate"), "2021:03:04 05:06:08");
    EXPECT_EQ(Num(j, "ExifIFD:SubSecTimeOriginal"), 42);
    // exiftool converts the stored APEX values to seconds and to an f-number, so the expected
    // values are converted in the same way, to about 0.004 and 2.8.
    EXPECT_NEAR(Num(j, "ExifIFD:ShutterSpeedValue"), std::pow(2.0, -7.96578), 1e-6);
    EXPECT_NEAR(Num(j, "ExifIFD:ApertureValue"), std::pow(2.0, 2.97085 / 2), 1e-4);
    EXPECT_DOUBLE_EQ(Num(j, "ExifIFD:BrightnessValue"), -1.5);
    EXPECT_DOUBLE_EQ(Num(j, "ExifIFD:ExposureCompensation"), -0.7);
    EXPECT_DOUBLE_EQ(Num(j, "ExifIFD:SubjectDistance"), 3.5);
    EXPECT_EQ(Num(j, "ExifIFD:MeteringMode"), 5);
    EXPECT_EQ(Num(j, "ExifIFD:LightSource"), 1);
    EXPECT_EQ(Num(j, "ExifIFD:Flash"), 16);
    EXPECT_EQ(Num(j, "ExifIFD:FocalLength"), 50);
    EXPECT_EQ(Num(j, "ExifIFD:ColorSpace"), 1);
    EXPECT_EQ(Num(j, "ExifIFD:ExifImageWidth"), 4000);
    // 70000 is above 65535, the largest 16-bit value. It arrives whole only when the writer picks
    // a 32-bit type for this tag.
    EXPECT_EQ(Num(j, "ExifIFD:ExifImageHeight"), 70000);
    EXPECT_NEAR(Num(j, "ExifIFD:FocalPlaneXResolution"), 3443.9, 1e-6);
    EXPECT_EQ(Num(j, "ExifIFD:SensingMethod"), 2);
    EXPECT_EQ(Num(j, "ExifIFD:FileSource"), 3);
    EXPECT_EQ(Num(j, "ExifIFD:SceneType"), 1);
    EXPECT_EQ(Num(j, "ExifIFD:ExposureMode"), 0);
    EXPECT_EQ(Num(j, "ExifIFD:WhiteBalance"), 1);
    EXPECT_DOUBLE_EQ(Num(j, "ExifIFD:DigitalZoomRatio"), 1.5);
    EXPECT_EQ(Num(j, "ExifIFD:FocalLengthIn35mmFormat"), 75);
    EXPECT_EQ(Num(j, "ExifIFD:Contrast"), 1);
    EXPECT_EQ(JsonValue(j, "ExifIFD:SubjectArea"), "10 20 30");
    EXPECT_EQ(JsonValue(j, "ExifIFD:SubjectLocation"), "11 22");
    EXPECT_EQ(JsonValue(j, "ExifIFD:ImageUniqueID"), "0123456789abcdef");
    EXPECT_EQ(JsonValue(j, "ExifIFD:SerialNumber"), "SN123");
    EXPECT_EQ(JsonValue(j, "ExifIFD:LensModel"), "50mm f/1.8");
    EXPECT_EQ(JsonValue(j, "ExifIFD:UserComment"), "Hello \xC3\xA9t\xC3\xA9");
    EXPECT_EQ(JsonValue(j, "InteropIFD:InteropIndex"), "R98");
    EXPECT_EQ(JsonValue(j, "InteropIFD:InteropVersion"), "0100");
    // The parameter takes the version with dots, but the tag holds four separate bytes, which
    // exiftool prints with spaces.
    EXPECT_EQ(JsonValue(j, "GPS:GPSVersionID"), "2 2 0 0");
    EXPECT_EQ(JsonValue(j, "GPS:GPSLatitudeRef"), "N");
    EXPECT_NEAR(Num(j, "GPS:GPSLatitude"), 48 + 51 / 60.0 + 29.88 / 3600, 1e-9);
    EXPECT_EQ(JsonValue(j, "GPS:GPSLongitudeRef"), "W");
    // Though the position lies west, the number stays positive, 2 + 17/60 + 40.2/3600 or about
    // 2.2945; only the reference "W" tells the side.
    EXPECT_NEAR(Num(j, "GPS:GPSLongitude"), 2 + 17 / 60.0 + 40.2 / 3600, 1e-9);
    EXPECT_EQ(Num(j, "GPS:GPSAltitudeRef"), 1);
    EXPECT_DOUBLE_EQ(Num(j, "GPS:GPSAltitude"), 12.5);
    EXPECT_EQ(JsonValue(j, "GPS:GPSTimeStamp"), "13:14:15.5");
    EXPECT_EQ(JsonValue(j, "GPS:GPSMapDatum"), "WGS-84");
    EXPECT_EQ(JsonValue(j, "GPS:GPSSpeedRef"), "K");
    EXPECT_EQ(Num(j, "GPS:GPSSpeed"), 42);
    EXPECT_DOUBLE_EQ(Num(j, "GPS:GPSImgDirection"), 271.5);
    EXPECT_EQ(JsonValue(j, "GPS:GPSDateStamp"), "2021:03:04");
}

// ---------------------------------------------------------------------------
// Real camera EXIF and files tagged with exiftool

TEST(ExifRealFiles, CameraAndGeneratedBlocksAgreeWithExifTool) {
    RS_REQUIRE_TOOLS("exiftool");
    // The callback reads each block with its prefix, hence the final true of LoadEXIFFromBuffer.
    // The last argument of the comparison includes the thumbnail length.
    CompareCameraBlocksWithExifTool(
        [](const std::vector<uint8_t>& Block, TIOParams& p) {
            ASSERT_TRUE(LoadEXIFFromBuffer(Block.data(), static_cast<int64_t>(Block.size()), p, true));
            EXPECT_TRUE(p.EXIF_HasEXIFData());
        },
        true);
    TempDir tmp;
    const auto jpeg = ReadBytes(kExifData + "im_1x1.jpg");
    // The Canon block carries a JPEG thumbnail: its bytes are kept exactly.
    const auto block = ReadBytes(kExifData + "canon_eos300d.exif");
    TIOParams p;
    ASSERT_TRUE(LoadEXIFFromBuffer(block.data(), static_cast<int64_t>(block.size()), p, true));
    std::string thumb;
    const std::string file = tmp.File("canon.jpg");
    WriteAll(file, JpegWithExif(jpeg, Strip6(block)));
    // -b makes exiftool write the raw thumbnail bytes to its output, so they can be compared with
    // ours directly instead of by length only.
    ASSERT_TRUE(ExifTool({"-b", "-ThumbnailImage"}, file, thumb));
    ASSERT_FALSE(thumb.empty());
    EXPECT_EQ(std::string(p.EXIF_ThumbnailJPEG().begin(), p.EXIF_ThumbnailJPEG().end()), thumb);
    EXPECT_EQ(p.EXIF_Make(), "Canon");
    // 1/640 s is 0.0015625; the narrow tolerance passes only if the fraction is divided in double
    // precision.
    EXPECT_NEAR(p.EXIF_ExposureTime(), 1.0 / 640, 1e-12);
}

// Files tagged here with exiftool, in both byte orders, with a thumbnail, GPS, a negative
// exposure bias, texts in UTF-8 and UTF-16.
TEST(ExifRealFiles, FilesTaggedWithExifTool) {
    RS_REQUIRE_TOOLS("exiftool");
    TempDir tmp;
    // The same small JPEG serves as the image to tag and as the thumbnail put into it, so the
    // thumbnail read back must equal these bytes.
    const auto thumbBytes = ReadBytes(kExifData + "im_1x1.jpg");
    for (const char* order : {"II", "MM"}) {
        SCOPED_TRACE(order);
        const std::string file = tmp.File(std::string(order) + ".jpg");
        // Each byte order starts from a fresh copy, because -overwrite_original changes the file
        // in place and tags of the first round would otherwise carry over.
        WriteAll(file, thumbBytes);
        const std::string tool = FindTool("exiftool");
        // -n lets values such as the orientation be given as plain numbers, and "<=" stores the
        // content of the named file as the tag's value. The exposure bias is negative so that a
        // signed fraction gets read.
        ASSERT_EQ(RunTool({tool,
                           "-overwrite_original",
                           "-n",
                           std::string("-ExifByteOrder=") + order,
                           "-Make=M\xC3\xA4ker",
                           "-Model=Tagged",
                           "-Orientation=8",
                           "-ExposureTime=0.0125",
                           "-FNumber=4",
                           "-ISO=800",
                           "-ExposureCompensation=-1.3",
                           "-MeteringMode=3",
                           "-FocalLength=35",
                           "-DateTimeOriginal=2019:12:31 23:59:58",
                           "-LensModel=Zoom 1",
                           "-GPSLatitude=35.6586",
                           "-GPSLatitudeRef=N",
                           "-GPSLongitude=139.7454",
                           "-GPSLongitudeRef=E",
                           "-GPSAltitude=333",
                           "-GPSAltitudeRef=0",
                           "-UserComment=tagged",
                           "-XPTitle=X\xC3\xBC",
                           "-ThumbnailImage<=" + kExifData + "im_1x1.jpg",
                           file}),
                  0);
        const auto block = ExifOfJpeg(ReadBytes(file));
        ASSERT_FALSE(block.empty());
        // Byte 6 is the first one behind the prefix, "I" or "M". This makes sure that exiftool
        // really used the requested order, or both rounds would test the same thing.
        EXPECT_EQ(block[6], order[0]);
        TIOParams p;
        ASSERT_TRUE(LoadEXIFFromBuffer(block.data(), static_cast<int64_t>(block.size()), p, true));
        CompareWithExifTool(file, p);
        EXPECT_EQ(p.EXIF_Make(), "M\xC3\xA4ker");
        EXPECT_EQ(p.TIFF_Orientation(), 8);
        // The orientation can be read under two names, and loading a block has to fill both.
        EXPECT_EQ(p.EXIF_Orientation(), 8);
        EXPECT_NEAR(p.EXIF_ExposureBiasValue(), -1.3, 1e-9);
        EXPECT_EQ(p.EXIF_ThumbnailJPEG(), thumbBytes);

        // Written again by us, the same values (thumbnail included) reach exiftool.
        TRSArrayOfByte ours;
        SaveEXIFToBuffer(p, ours, false);
        const std::string again = tmp.File(std::string(order) + "_again.jpg");
        WriteAll(again, JpegWithExif(thumbBytes, ours));
        // The expected values are those of the first load, so anything lost or changed by our
        // writer shows up as a difference from exiftool's view of the new file.
        CompareWithExifTool(again, p);
        EXPECT_EQ(ValidationProblems(again), "");
    }
}

// A maker note read from a block and written into our block at another place: exiftool
// decodes it there, and the block validates.
TEST(ExifRealFiles, MakerNoteSurvivesInOurBlock) {
    RS_REQUIRE_TOOLS("exiftool");
    TempDir tmp;
    // A Sony note (offsets from the EXIF header) inside an EXIF directory at some place.
    std::vector<uint8_t> note;
    {
        TOrder o{true};
        // The twelve bytes of the signature come first, and the zeros at its end are part of it,
        // hence the explicit length.
        const std::string sig("SONY DSC \0\0\0", 12);
        note.assign(sig.begin(), sig.end());
        // The offsets inside the note count from the EXIF header and not from the note itself, so
        // its place has to be known while it is built.
        const int64_t noteAt = 200; // where it lies in the source block
        o.Put(note, 2, 2);
        const size_t dir = note.size();
        // Room for two directory entries of 12 bytes and the 4-byte offset of a next directory,
        // which stays zero. The directory starts at 14, after the signature and the entry count,
        // so the text begins at 14 + 28 = 42.
        note.resize(note.size() + 24 + 4, 0);
        const std::string text("NORMAL \0", 8);
        const size_t textAt = note.size();
        note.insert(note.end(), text.begin(), text.end());
        std::vector<uint8_t> e1, e2;
        // An entry consists of tag, type, count and value. The eight characters do not fit the
        // four-byte value field, so it holds their offset instead: 200 + 42 = 242.
        o.Put(e1, 0x0004, 2);
        o.Put(e1, 2, 2);
        o.Put(e1, 8, 4);
        o.Put(e1, static_cast<uint64_t>(noteAt) + textAt, 4);
        // The second entry is a single 16-bit number. It fits the value field, so 77 stands in the
        // entry itself and needs no offset.
        o.Put(e2, 0x0010, 2);
        o.Put(e2, 3, 2);
        o.Put(e2, 1, 4);
        o.Put(e2, 77, 4);
        std::memcpy(note.data() + dir, e1.data(), 12);
        std::memcpy(note.data() + dir + 12, e2.data(), 12);
        // Zero bytes fill the stream up to the note, so that offset 242 really points to the text.
        auto s = StreamOf([&] {
            std::vector<uint8_t> b(static_cast<size_t>(noteAt), 0);
            b.insert(b.end(), note.begin(), note.end());
            return b;
        }());
        // The stream has to stand at the start of the note before it is read.
        s->SetPosition(noteAt);
        TIOParams p;
        ASSERT_TRUE(p.EXIF_MakerNote()->ReadFromStream(*s, static_cast<int32_t>(note.size()), true, 0, true));
        // Checked before writing, so that a failure further down can be blamed on the writer and
        // not on this first read.
        ASSERT_EQ(p.EXIF_MakerNote()->GetString(4), text);
        // The note is already loaded and has to survive this call. The maker is set afterwards
        // because FillParams writes its own name there.
        FillParams(p);
        p.SetEXIF_Make("SONY");
        TRSArrayOfByte ours;
        // In the new block the note lies elsewhere, so the stored offset 242 would miss the text.
        // Finding "NORMAL" below shows that the offset was adapted to the new place.
        SaveEXIFToBuffer(p, ours, false);
        const std::string file = tmp.File("sony.jpg");
        WriteAll(file, JpegWithExif(ReadBytes(kExifData + "im_1x1.jpg"), ours));
        EXPECT_EQ(ValidationProblems(file), "");
        std::string j;
        // -u also lists tags that exiftool does not know by name, and the last option limits the
        // output to the maker note.
        ASSERT_TRUE(ExifTool({"-j", "-n", "-u", "-G1", "-MakerNotes:all"}, file, j));
        EXPECT_NE(j.find("NORMAL"), std::string::npos) << j;
        // And our own reader finds the note again.
        TIOParams back;
        ASSERT_TRUE(LoadEXIFFromBuffer(ours.data(), static_cast<int64_t>(ours.size()), back, false));
        EXPECT_EQ(back.EXIF_MakerNote()->GetString(4), text);
        // The number stands in its entry while the text is reached by offset, so the two checks
        // cover both ways of storing a value.
        EXPECT_EQ(back.EXIF_MakerNote()->GetInteger(0x10), 77);
    }
}

// ---------------------------------------------------------------------------
// Edge cases of the block routines

TEST(ExifBlock, NotAnExifBlock) {
    TIOParams p;
    // A marker value: a rejected block must leave the parameters as they were.
    p.SetEXIF_Make("kept");
    const std::string xmp = "http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>";
    EXPECT_FALSE(LoadEXIFFromBuffer(xmp.data(), static_cast<int64_t>(xmp.size()), p, true));
    EXPECT_EQ(p.EXIF_Make(), "kept");
    EXPECT_FALSE(LoadEXIFFromBuffer(nullptr, 0, p, true));
    // Three bytes are fewer than the prefix itself, and the length must be looked at before the
    // comparison.
    EXPECT_FALSE(LoadEXIFFromBuffer("Exi", 3, p, true));
    // A prefix with garbage after it: true, EXIF data, an empty thumbnail.
    const std::string junk("Exif\0\0garbage", 13);
    // The prefix alone decides the result: what follows it is no TIFF header, yet the call
    // succeeds and marks the parameters as having EXIF data.
    EXPECT_TRUE(LoadEXIFFromBuffer(junk.data(), static_cast<int64_t>(junk.size()), p, true));
    EXPECT_TRUE(p.EXIF_HasEXIFData());
    // The bitmap object exists even without a thumbnail, so callers ask IsEmpty and not for a null
    // pointer.
    ASSERT_NE(p.EXIF_Bitmap(), nullptr);
    EXPECT_TRUE(p.EXIF_Bitmap()->IsEmpty());
}

// The thumbnail: kept as JPEG bytes; decoded and turned upright when a decoder is
// installed; written as a second directory from the bytes, or from the bitmap through an
// encoder.
TEST(ExifBlock, ThumbnailBytesAndCodecHooks) {
    const auto jpeg = ReadBytes(kExifData + "im_1x1.jpg");
    TIOParams p;
    FillParams(p); // orientation 6
    p.SetEXIF_ThumbnailJPEG(jpeg);
    TRSArrayOfByte block;
    SaveEXIFToBuffer(p, block, false);
    {
        auto s = StreamOf(block);
        TRSTIFFIFDReader r;
        int32_t count = 0;
        // Index 1 asks for the second directory, the place of the thumbnail. In it tag 259 with
        // value 6 means JPEG compression, and tag 514 holds the length of the thumbnail in bytes.
        ASSERT_TRUE(LoadTIFFIFDChain(*s, count, 1, r, false));
        EXPECT_EQ(count, 2);
        EXPECT_EQ(r.ReadInteger(259, 0, 0), 6);
        EXPECT_EQ(r.ReadInteger(514, 0, 0), static_cast<int64_t>(jpeg.size()));
    }
    TIOParams back;
    ASSERT_TRUE(LoadEXIFFromBuffer(block.data(), static_cast<int64_t>(block.size()), back, false));
    EXPECT_EQ(back.EXIF_ThumbnailJPEG(), jpeg);
    EXPECT_TRUE(back.EXIF_Bitmap()->IsEmpty()); // no decoder

    // A decoder that makes a 4 x 2 image of the bytes' size: turned by orientation 6.
    int decoded = 0;
    TCodecScope codec(
        [&](const uint8_t* d, size_t n, TRSBitmap& b) {
            ++decoded;
            EXPECT_EQ(n, jpeg.size());
            EXPECT_EQ(std::memcmp(d, jpeg.data(), n), 0);
            // The size is made up and only has to be unequal: orientation 6 turns 4 x 2 into 2 x
            // 4, which the width and height checks below can tell apart.
            return b.Allocate(4, 2, TRSPixelFormat::rs24RGB);
        },
        [&](TRSBitmap& b, TRSArrayOfByte& out) {
            out = jpeg;
            // The bitmap's width is appended as a telltale byte. It is 2 for the upright image and
            // would be 4 if the writer passed on an unturned one.
            out.push_back(static_cast<uint8_t>(b.Width()));
            return true;
        });
    TIOParams dec;
    ASSERT_TRUE(LoadEXIFFromBuffer(block.data(), static_cast<int64_t>(block.size()), dec, false));
    // One load calls the decoder exactly once.
    EXPECT_EQ(decoded, 1);
    EXPECT_EQ(dec.EXIF_Bitmap()->Width(), 2);
    EXPECT_EQ(dec.EXIF_Bitmap()->Height(), 4);
    // With an encoder, the bitmap is what is written.
    TRSArrayOfByte again;
    SaveEXIFToBuffer(dec, again, false);
    TIOParams back2;
    // The hooks are removed before reading back. The decoder above expects exactly the original
    // number of bytes and would fail on the one extra byte.
    SetEXIFThumbnailCodec({}, {});
    ASSERT_TRUE(LoadEXIFFromBuffer(again.data(), static_cast<int64_t>(again.size()), back2, false));
    // One byte more than the original shows that the encoder's output was written and not the
    // thumbnail bytes kept from loading.
    ASSERT_EQ(back2.EXIF_ThumbnailJPEG().size(), jpeg.size() + 1);
    EXPECT_EQ(back2.EXIF_ThumbnailJPEG().back(), 2);
}

TEST(ExifBlock, UserCommentCodes) {
    // A short code is padded with zeros to the eight bytes of the field: "ASCII" needs three and
    // "UNICODE" one. The expected codes therefore carry explicit lengths.
    const struct {
        std::string code, text, expectCode;
    } cases[] = {
        {"", "wide \xE2\x82\xAC", std::string("UNICODE\0", 8)},
        {"UNICODE", "x", std::string("UNICODE\0", 8)},
        {std::string("ASCII\0\0\0", 8), "plain", std::string("ASCII\0\0\0", 8)},
        {"ASCII", "plain", std::string("ASCII\0\0\0", 8)},
    };
    for (const auto& c : cases) {
        // New parameters for each case, so that no code or text is left over from the one before.
        TIOParams p;
        p.SetEXIF_HasEXIFData(true);
        p.SetEXIF_UserCommentCode(c.code);
        p.SetEXIF_UserComment(c.text);
        TRSArrayOfByte b;
        SaveEXIFToBuffer(p, b, false);
        TIOParams back;
        ASSERT_TRUE(LoadEXIFFromBuffer(b.data(), static_cast<int64_t>(b.size()), back, false));
        EXPECT_EQ(back.EXIF_UserComment(), c.text);
        EXPECT_EQ(back.EXIF_UserCommentCode(), c.expectCode);
    }
    // A code longer than 8 bytes writes nothing.
    TIOParams p;
    p.SetEXIF_HasEXIFData(true);
    p.SetEXIF_UserCommentCode("TOOLONGCODE");
    p.SetEXIF_UserComment("x");
    TRSArrayOfByte b;
    SaveEXIFToBuffer(p, b, false);
    TIOParams back;
    // The result is not checked here; only the text that comes back matters.
    LoadEXIFFromBuffer(b.data(), static_cast<int64_t>(b.size()), back, false);
    EXPECT_EQ(back.EXIF_UserComment(), "");
}

// ---------------------------------------------------------------------------
// Finding EXIF in streams, and EXIF of TIFF-structured streams

TEST(ExifFind, HeadersMarkersAndFallbacks) {
    TIOParams p;
    FillParams(p);
    TRSArrayOfByte tiff;
    SaveEXIFToBuffer(p, tiff, false);

    // The file's own header at position 0.
    {
        auto s = StreamOf(tiff);
        s->SetPosition(0);
        EXPECT_EQ(FindEXIFInStream(*s), 0);
        // The search moves through the stream but has to put the position back, so a caller can
        // read on from where it was.
        EXPECT_EQ(s->Position(), 0);
    }
    // "Exif" 0 0 and a header at 1,000,000.
    {
        std::vector<uint8_t> b(1'000'000, 0x20);
        const std::string prefix("Exif\0\0", 6);
        b.insert(b.end(), prefix.begin(), prefix.end());
        b.insert(b.end(), tiff.begin(), tiff.end());
        b.resize(b.size() + 1000, 0x20);
        auto s = StreamOf(b);
        // An odd position in the filler shows two things at once: the result is absolute, not
        // relative to this position, and the position is restored.
        s->SetPosition(17);
        // The position returned is that of the TIFF header, six bytes behind the start of the
        // marker.
        EXPECT_EQ(FindEXIFInStream(*s), 1'000'006);
        EXPECT_EQ(s->Position(), 17);
    }
    // Across a block boundary (the marker split between two blocks).
    {
        // The marker starts at 131069, so three of its bytes lie before 131072 and three after it.
        // A search that looked at each block alone would miss it; the header follows at 131075.
        std::vector<uint8_t> b(131072 - 3, 0x20);
        const std::string prefix("Exif\0\0", 6);
        b.insert(b.end(), prefix.begin(), prefix.end());
        b.insert(b.end(), tiff.begin(), tiff.end());
        auto s = StreamOf(b);
        EXPECT_EQ(FindEXIFInStream(*s), 131072 - 3 + 6);
    }
    // No marker: the last plausible header is the fallback.
    {
        std::vector<uint8_t> b(300'000, 0x20);
        // The bytes replace filler and no prefix is written, so only the header's own form can
        // give the place away.
        std::copy(tiff.begin(), tiff.end(), b.begin() + 200'000);
        // Its first offset counts from the header: the count is found there.
        auto s = StreamOf(b);
        EXPECT_EQ(FindEXIFInStream(*s), 200'000);
    }
    // Nothing, and a BigTIFF header (version 43) which is not EXIF.
    {
        auto s = StreamOf(std::vector<uint8_t>(5000, 0));
        EXPECT_EQ(FindEXIFInStream(*s), -1);
        // The bytes follow the BigTIFF layout: an offset size of 8, the first directory at 16 and
        // an entry count of 1 there. The structure is thus plausible, and the version 43 instead
        // of 42 is what must rule it out.
        std::vector<uint8_t> big = {'I', 'I', 43, 0, 8, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 1, 0};
        big.resize(64, 0);
        auto s2 = StreamOf(big);
        EXPECT_EQ(FindEXIFInStream(*s2), -1);
        // An empty stream gives the same -1 as one without a match.
        auto s3 = StreamOf({});
        EXPECT_EQ(FindEXIFInStream(*s3), -1);
    }
}

// A camera-like TIFF at a non-zero stream position with two JPEG thumbnails of different
// widths: the EXIF fields are read, the narrower thumbnail chosen, XMP on request, and the
// stream position kept.
TEST(ExifFind, TiffStreamWithTwoThumbnails) {
    auto jpegOfWidth = [](uint16_t w) {
        // SOI, SOF0 with height 8 and width w, EOI: enough for the frame header.
        return std::vector<uint8_t>{0xFF,       0xD8, 0xFF, 0xC0, 0, 11,   8,   0, 8, uint8_t(w >> 8),
                                    uint8_t(w), 1,    1,    0x11, 0, 0xFF, 0xD9};
    };
    const auto wide = jpegOfWidth(160), narrow = jpegOfWidth(90);
    // Both byte orders are built, and the values patched in later have to follow the same order as
    // the rest.
    for (bool le : {true, false}) {
        TOrder o{le};
        // Receives the position of each directory within the built file, which is needed to patch
        // the entries below.
        std::vector<uint64_t> offs;
        // The thumbnail offsets (tag 513) are zero for now, because the JPEG data is appended only
        // after the file has been built and its length is known.
        auto tiff = BuildTiff(
            le, false,
            {TTestDir{{Bytes(271, 2, std::string("Cam\0", 4)), Ent(o, 274, 3, {3}), Ent(o, 513, 4, {0}),
                       Ent(o, 514, 4, {wide.size()}), Bytes(700, 1, "<xmp/>")}},
             TTestDir{{Ent(o, 259, 3, {6}), Ent(o, 513, 4, {0}), Ent(o, 514, 4, {narrow.size()})}}},
            {}, &offs);
        // Append the two JPEG streams and point the entries at them.
        const uint64_t wideAt = tiff.size();
        tiff.insert(tiff.end(), wide.begin(), wide.end());
        const uint64_t narrowAt = tiff.size();
        tiff.insert(tiff.end(), narrow.begin(), narrow.end());
        // A directory starts with a two-byte count, each entry takes 12 bytes, and its value field
        // starts at byte 8. Tag 513 is entry 2 here, so the value lies at 2 + 24 + 8 = 34. Adding
        // an entry before it means changing this factor.
        o.Set(tiff, offs[0] + 2 + 2 * 12 + 8, wideAt, 4);
        // In the second directory tag 513 is entry 1, which puts its value at 2 + 12 + 8 = 22.
        o.Set(tiff, offs[1] + 2 + 1 * 12 + 8, narrowAt, 4);
        // The offsets in the TIFF data count from its own header. With 333 bytes before it, a
        // reader that took them from the start of the stream would land in the wrong place.
        std::vector<uint8_t> file(333, 0x55);
        file.insert(file.end(), tiff.begin(), tiff.end());
        auto s = StreamOf(file);
        s->SetPosition(333);
        TIOParams p;
        EXPECT_TRUE(LoadEXIFFromTIFFStream(*s, p, true));
        EXPECT_EQ(s->Position(), 333);
        EXPECT_EQ(p.EXIF_Make(), "Cam");
        EXPECT_EQ(p.TIFF_Orientation(), 3);
        EXPECT_EQ(p.XMP_Info(), "<xmp/>");
        // Both thumbnails are 17 bytes long, so the choice cannot rest on the byte count: it takes
        // the width from the frame header, 90 against 160.
        EXPECT_EQ(p.EXIF_ThumbnailJPEG(), narrow);
        s->SetPosition(0);
        // There is no "Exif" marker in this data, so the search has to recognise the bare header
        // in either byte order.
        EXPECT_EQ(FindEXIFInStream(*s), 333);
    }
}

// ---------------------------------------------------------------------------
// Orientation

TEST(ExifOrientation, EveryOrientationMapsPixelsAsTheTableSays) {
    // Unequal sides make an exchange of width and height visible.
    const int32_t W = 5, H = 3;
    auto make = [&] {
        TRSBitmap b;
        b.Allocate(W, H, TRSPixelFormat::rs24RGB);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                auto* px = static_cast<uint8_t*>(b.GetScanLine(y)) + 3 * x;
                // Each pixel stores its own source coordinates, so after the turn its colour tells
                // where it came from.
                px[0] = static_cast<uint8_t>(x);
                px[1] = static_cast<uint8_t>(y);
                px[2] = 7;
            }
        return b;
    };
    // Source pixel of destination (x, y) for each orientation; destination size swapped for 5..8.
    auto source = [&](int32_t o, int32_t x, int32_t y, int32_t& sx, int32_t& sy) {
        switch (o) {
        case 1:
            sx = x, sy = y;
            break;
        case 2:
            sx = W - 1 - x, sy = y;
            break;
        case 3:
            sx = W - 1 - x, sy = H - 1 - y;
            break;
        case 4:
            sx = x, sy = H - 1 - y;
            break;
        case 5:
            sx = y, sy = x;
            break;
        case 6:
            sx = y, sy = H - 1 - x;
            break;
        case 7:
            sx = W - 1 - y, sy = H - 1 - x;
            break;
        case 8:
            sx = W - 1 - y, sy = x;
            break;
        }
    };
    // 0 and 9 lie just outside the valid range and have to leave the image as it is, like
    // orientation 1.
    for (int32_t o = 0; o <= 9; ++o) {
        SCOPED_TRACE(o);
        TRSBitmap b = make();
        ApplyExifOrientation(b, o);
        const bool swapped = o >= 5 && o <= 8;
        ASSERT_EQ(b.Width(), swapped ? H : W);
        ASSERT_EQ(b.Height(), swapped ? W : H);
        for (int32_t y = 0; y < b.Height(); ++y)
            for (int32_t x = 0; x < b.Width(); ++x) {
                // The identity is the default and stands for the two invalid values, for which the
                // table has no case.
                int32_t sx = x, sy = y;
                if (o >= 1 && o <= 8)
                    source(o, x, y, sx, sy);
                const auto* px = static_cast<uint8_t*>(b.GetScanLine(y)) + 3 * x;
                EXPECT_EQ(px[0], sx) << x << "," << y;
                EXPECT_EQ(px[1], sy) << x << "," << y;
            }
    }
    // Orientation 6 on 40 x 20: 20 x 40, the top-left pixel was the bottom-left one.
    TRSBitmap b(40, 20, TRSPixelFormat::rs8g);
    // Only this pixel is set. With a height of 20 the table gives source (0, 19) for destination
    // (0, 0), which is where the value must turn up.
    static_cast<uint8_t*>(b.GetScanLine(19))[0] = 99;
    ApplyExifOrientation(b, 6);
    EXPECT_EQ(b.Width(), 20);
    EXPECT_EQ(b.Height(), 40);
    EXPECT_EQ(static_cast<uint8_t*>(b.GetScanLine(0))[0], 99);
    TRSBitmap empty;
    // A bitmap without pixels has to pass through the turn and stay empty.
    ApplyExifOrientation(empty, 6);
    EXPECT_TRUE(empty.IsEmpty());
}
