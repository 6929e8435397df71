/*
 * Checks a TIOParams object field by field against the JSON that exiftool prints for the same
 * file. CompareWithExifTool runs the tool once; its two lambdas then look up a key each time,
 * comparing texts exactly and numbers within a small tolerance. CompareCameraBlocksWithExifTool
 * supplies the input: the caller's Read callback fills the parameters from a stored block, the
 * same block is wrapped into a tiny JPEG, and both go to CompareWithExifTool.
 */
#pragma once
// The EXIF fields of a parameter object against exiftool's reading of the same file.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "file_util.h"
#include "rsioparams.h"
#include "temp_dir.h"
#include "tiff_test_util.h"
#include "tool_runner.h"

namespace rs::test {

// A number of exiftool's JSON output, NaN when the key is absent.
inline double Num(const std::string& Json, const std::string& Key) {
    // std::stod parses only the leading number, so "0.3127 0.329" would give 0.3127, and it throws
    // when the text does not start with one. Use JsonValue for lists and texts.
    const std::string v = JsonValue(Json, Key);
    return v.empty() ? std::nan("") : std::stod(v);
}

// Compares the EXIF and GPS fields read from a file with exiftool's view of the same file
// (and, WithThumbnail, the thumbnail's length).
inline void CompareWithExifTool(const std::string& File, const TIOParams& p, bool WithThumbnail = true) {
    std::string j;
    ASSERT_TRUE(ExifTool({"-j", "-n", "-G1"}, File, j));
    SCOPED_TRACE(j);
    // A text that is empty on both sides counts as absent and passes; a text found on one side
    // only fails.
    auto text = [&](const std::string& key, const std::string& ours) {
        const std::string v = JsonValue(j, key);
        if (!v.empty() || !ours.empty()) {
            EXPECT_EQ(ours, v) << key;
        }
    };
    // The third argument is the value our field must hold when exiftool shows no such key. It
    // differs by field: 1 for the orientation, and -1000 for the exposure bias, where -1 is a real
    // setting.
    auto num = [&](const std::string& key, double ours, double absent) {
        const double v = Num(j, key);
        if (std::isnan(v)) {
            EXPECT_EQ(ours, absent) << key;
        } else {
            // The relative part scales with the value and the absolute part leaves room near zero.
            // For 1/640 s = 0.0015625 the allowance is about 2.6e-9.
            EXPECT_NEAR(ours, v, std::fabs(v) * 1e-6 + 1e-9) << key;
        }
    };
    text("IFD0:Make", p.EXIF_Make());
    text("IFD0:Model", p.EXIF_Model());
    text("IFD0:Software", p.EXIF_Software());
    text("IFD0:ModifyDate", p.EXIF_DateTime());
    text("IFD0:Artist", p.EXIF_Artist());
    text("IFD0:ImageDescription", p.EXIF_ImageDescription());
    text("IFD0:XPTitle", p.EXIF_XPTitle());
    num("IFD0:Orientation", p.TIFF_Orientation(), 1);
    num("IFD0:YCbCrPositioning", p.EXIF_YCbCrPositioning(), -1);
    num("ExifIFD:ExposureTime", p.EXIF_ExposureTime(), -1);
    num("ExifIFD:FNumber", p.EXIF_FNumber(), -1);
    num("ExifIFD:ISO", p.EXIF_ISOSpeedRatings(0), 0);
    text("ExifIFD:ExifVersion", p.EXIF_ExifVersion());
    text("ExifIFD:FlashpixVersion", p.EXIF_FlashPixVersion());
    text("ExifIFD:DateTimeOriginal", p.EXIF_DateTimeOriginal());
    text("ExifIFD:CreateDate", p.EXIF_DateTimeDigitized());
    num("ExifIFD:CompressedBitsPerPixel", p.EXIF_CompressedBitsPerPixel(), 0);
    // The field holds the APEX value while exiftool prints seconds, so 7.96578 becomes 2^-7.96578,
    // about 0.004. An unset -1 must be skipped, as it would turn into a plausible 2 s.
    if (p.EXIF_ShutterSpeedValue() != -1)
        num("ExifIFD:ShutterSpeedValue", std::pow(2.0, -p.EXIF_ShutterSpeedValue()), 0);
    // The APEX aperture is twice the base-2 logarithm of the f-number: 2.97085 gives 2^1.485425,
    // about 2.8.
    if (p.EXIF_ApertureValue() != -1)
        num("ExifIFD:ApertureValue", std::pow(2.0, p.EXIF_ApertureValue() / 2), 0);
    num("ExifIFD:ExposureCompensation", p.EXIF_ExposureBiasValue(), -1000);
    num("ExifIFD:MeteringMode", p.EXIF_MeteringMode(), -1);
    num("ExifIFD:Flash", p.EXIF_Flash(), -1);
    num("ExifIFD:FocalLength", p.EXIF_FocalLength(), -1);
    num("ExifIFD:ColorSpace", p.EXIF_ColorSpace(), -1);
    num("ExifIFD:ExifImageWidth", p.EXIF_ExifImageWidth(), 0);
    num("ExifIFD:ExifImageHeight", p.EXIF_ExifImageHeight(), 0);
    num("ExifIFD:FocalPlaneXResolution", p.EXIF_FocalPlaneXResolution(), -1);
    num("ExifIFD:FocalPlaneYResolution", p.EXIF_FocalPlaneYResolution(), -1);
    num("ExifIFD:FocalPlaneResolutionUnit", p.EXIF_FocalPlaneResolutionUnit(), -1);
    num("ExifIFD:SensingMethod", p.EXIF_SensingMethod(), -1);
    num("ExifIFD:FileSource", p.EXIF_FileSource(), -1);
    num("ExifIFD:ExposureMode", p.EXIF_ExposureMode(), -1);
    num("ExifIFD:WhiteBalance", p.EXIF_WhiteBalance(), -1);
    num("ExifIFD:SceneCaptureType", p.EXIF_SceneCaptureType(), -1);
    text("ExifIFD:LensModel", p.EXIF_LensModel());
    if (!JsonValue(j, "ExifIFD:UserComment").empty()) {
        EXPECT_EQ(p.EXIF_UserComment(), JsonValue(j, "ExifIFD:UserComment"));
    }
    text("GPS:GPSLatitudeRef", p.EXIF_GPSLatitudeRef());
    // exiftool's GPS group holds the coordinate without a sign and leaves the hemisphere to the
    // Ref tag, so the sign of our value is dropped first.
    if (!std::isnan(Num(j, "GPS:GPSLatitude"))) {
        EXPECT_NEAR(std::fabs(p.EXIF_GPSLatitude()), Num(j, "GPS:GPSLatitude"), 1e-9);
    }
    if (!std::isnan(Num(j, "GPS:GPSLongitude"))) {
        EXPECT_NEAR(std::fabs(p.EXIF_GPSLongitude()), Num(j, "GPS:GPSLongitude"), 1e-9);
    }
    if (!std::isnan(Num(j, "GPS:GPSAltitude"))) {
        EXPECT_NEAR(p.EXIF_GPSAltitude(), Num(j, "GPS:GPSAltitude"), 1e-9);
    }
    if (!WithThumbnail)
        return;
    // A missing length means that the file has no thumbnail, and ours must then have zero bytes.
    const double thumbLen = Num(j, "IFD1:ThumbnailLength");
    EXPECT_EQ(static_cast<double>(p.EXIF_ThumbnailJPEG().size()), std::isnan(thumbLen) ? 0.0 : thumbLen);
}

// The camera EXIF blocks of the test data ("Exif\0\0" and the structure), each read by Read
// into a parameter object and compared with exiftool's reading of a JPEG file carrying it.
inline void CompareCameraBlocksWithExifTool(
    const std::function<void(const std::vector<uint8_t>& Block, TIOParams& Params)>& Read,
    bool WithThumbnail) {
    const std::string data = std::string(RS_TEST_DATA) + "/exif/";
    TempDir tmp;
    const auto jpeg = ReadBytes(data + "im_1x1.jpg");
    for (const char* name : {"canon_eos300d.exif", "full_tags_mm.exif", "portrait_2.exif"}) {
        SCOPED_TRACE(name);
        const auto block = ReadBytes(data + name);
        // The block is cut at byte 6 below, so a missing or truncated data file has to stop the
        // test here.
        ASSERT_GT(block.size(), 6u);
        TIOParams p;
        // An ASSERT inside the callback leaves only the callback; the comparison below still runs
        // with whatever was read.
        Read(block, p);
        const std::string file = tmp.File(std::string(name) + ".jpg");
        WriteAll(file, JpegWithExif(jpeg, std::vector<uint8_t>(block.begin() + 6, block.end())));
        CompareWithExifTool(file, p, WithThumbnail);
    }
}

} // namespace rs::test
