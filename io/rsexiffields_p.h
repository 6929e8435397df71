/*
 * Ties EXIF tag numbers to the TIOParams properties that hold their values, so that one loop over
 * a table can read or write a whole group of fields. A row holds no value itself: it carries
 * member pointers, which act on the parameters object the caller supplies, as in
 * (params.*row.get)(). Rows are grouped by the form the value takes in the block and by directory,
 * so the table a row stands in is part of its meaning. Moving a row to another table changes how
 * or where its tag is handled. The tables are constant and need no set-up or lock.
 */
#pragma once
// The EXIF fields of the parameters by directory and tag: what the EXIF block reader and
// writer (rsexif.cpp) and the metadata query reading (rsmetaquery.cpp) walk alike. Private
// to io/.
#include <cstdint>
#include <string>

#include "rsioparams.h"

namespace rs::exiffield {

// ---------------------------------------------------------------------------
// Tag numbers.

inline constexpr uint16_t kImageDescription = 270, kMake = 271, kModel = 272, kOrientation = 274;
// The two resolutions share one unit tag: under the EXIF standard, a value of 300 means 300 per
// inch with unit 2 and 300 per centimetre with unit 3.
inline constexpr uint16_t kXResolution = 282, kYResolution = 283, kResolutionUnit = 296, kSoftware = 305;
inline constexpr uint16_t kDateTime = 306, kArtist = 315, kWhitePoint = 318, kPrimaryChromaticities = 319;
// The last two locate an embedded JPEG thumbnail: one holds its offset in the EXIF block, the
// other its length in bytes. They make sense only as a pair.
inline constexpr uint16_t kCompression = 259, kJPEGInterchangeFormat = 513,
                          kJPEGInterchangeFormatLength = 514;
// The first and last of these are rows of kMainArrays below. The positioning tag is a plain number
// and has no row in the tables.
inline constexpr uint16_t kYCbCrCoefficients = 529, kYCbCrPositioning = 531, kReferenceBlackWhite = 532;
// The two IFD tags are pointers, not data: the value is the offset of a further directory. It
// depends on the layout of the block, so a number copied from another block would point to the
// wrong place.
inline constexpr uint16_t kXMP = 700, kRating = 18246, kCopyright = 33432, kExifIFD = 34665, kGPSIFD = 34853;
// kInteropIFD is again a directory pointer, but one that stands in the EXIF directory rather than
// in IFD0.
inline constexpr uint16_t kXPTitle = 40091, kInteropIFD = 40965;
// These three have no row in the tables, so a walk over the tables does not reach them. The
// versions are four characters without a terminator, such as 0230, and not numbers.
inline constexpr uint16_t kISOSpeedRatings = 34855, kExifVersion = 36864, kFlashPixVersion = 40960;
// These have no table row either, because their form is their own: a user comment starts with an
// eight-byte character code, and a subject area has two to four numbers.
inline constexpr uint16_t kUserComment = 37510, kMakerNote = 37500, kSubjectArea = 37396,
                          kSubjectLocation = 41492;

// EXIF fields written as one rational when present (the present-tag list), read with the
// absent value as default. Signed ones are SRATIONAL.
struct TRationalField {
    uint16_t tag;
    // Calling through this needs an object, (params.*f.get)(), and the getter leaves that object
    // unchanged.
    double (TIOParams::*get)() const;
    void (TIOParams::*set)(double);
    // The value that stands for "no such field". It has to lie outside what the field can really
    // hold, or a real value would be taken for a missing one.
    double absent;
    // Chooses SRATIONAL over RATIONAL. The unsigned form has no way to hold a negative number such
    // as an exposure bias of -0.7.
    bool isSigned;
};
// The absent values differ by field. An exposure bias of -1 is an ordinary setting, so brightness
// and bias use -1000, while an exposure time or F-number cannot be negative and -1 is free to mean
// absent.
inline const TRationalField kRationals[] = {
    {33434, &TIOParams::EXIF_ExposureTime, &TIOParams::SetEXIF_ExposureTime, -1, false},
    {33437, &TIOParams::EXIF_FNumber, &TIOParams::SetEXIF_FNumber, -1, false},
    {37122, &TIOParams::EXIF_CompressedBitsPerPixel, &TIOParams::SetEXIF_CompressedBitsPerPixel, 0, false},
    {37377, &TIOParams::EXIF_ShutterSpeedValue, &TIOParams::SetEXIF_ShutterSpeedValue, -1, true},
    {37378, &TIOParams::EXIF_ApertureValue, &TIOParams::SetEXIF_ApertureValue, -1, false},
    {37379, &TIOParams::EXIF_BrightnessValue, &TIOParams::SetEXIF_BrightnessValue, -1000, true},
    {37380, &TIOParams::EXIF_ExposureBiasValue, &TIOParams::SetEXIF_ExposureBiasValue, -1000, true},
    {37381, &TIOParams::EXIF_MaxApertureValue, &TIOParams::SetEXIF_MaxApertureValue, -1000, false},
    {37382, &TIOParams::EXIF_SubjectDistance, &TIOParams::SetEXIF_SubjectDistance, -1, false},
    {37386, &TIOParams::EXIF_FocalLength, &TIOParams::SetEXIF_FocalLength, -1, false},
    {41486, &TIOParams::EXIF_FocalPlaneXResolution, &TIOParams::SetEXIF_FocalPlaneXResolution, -1, false},
    {41487, &TIOParams::EXIF_FocalPlaneYResolution, &TIOParams::SetEXIF_FocalPlaneYResolution, -1, false},
    {41493, &TIOParams::EXIF_ExposureIndex, &TIOParams::SetEXIF_ExposureIndex, -1, false},
};

// EXIF integer fields written as SHORT when present (the present-tag list).
struct TIntegerField {
    uint16_t tag;
    // Wider than the 16-bit SHORT in the block, so that -1 can mean absent beside the full range 0
    // to 65535.
    int32_t (TIOParams::*get)() const;
    void (TIOParams::*set)(int32_t);
    // Compared with the getter's result to tell whether the field is set; see the same member of
    // TRationalField.
    int32_t absent;
};
// Zero is a real value for several of these, such as Flash, where it means that the flash did not
// fire, hence -1 as absent. An image width or height of 0 is meaningless, so those two rows use 0.
inline const TIntegerField kTaggedShorts[] = {
    {34850, &TIOParams::EXIF_ExposureProgram, &TIOParams::SetEXIF_ExposureProgram, -1},
    {37383, &TIOParams::EXIF_MeteringMode, &TIOParams::SetEXIF_MeteringMode, -1},
    {37384, &TIOParams::EXIF_LightSource, &TIOParams::SetEXIF_LightSource, -1},
    {37385, &TIOParams::EXIF_Flash, &TIOParams::SetEXIF_Flash, -1},
    {40961, &TIOParams::EXIF_ColorSpace, &TIOParams::SetEXIF_ColorSpace, -1},
    {40962, &TIOParams::EXIF_ExifImageWidth, &TIOParams::SetEXIF_ExifImageWidth, 0},
    {40963, &TIOParams::EXIF_ExifImageHeight, &TIOParams::SetEXIF_ExifImageHeight, 0},
    {41488, &TIOParams::EXIF_FocalPlaneResolutionUnit, &TIOParams::SetEXIF_FocalPlaneResolutionUnit, -1},
    {41495, &TIOParams::EXIF_SensingMethod, &TIOParams::SetEXIF_SensingMethod, -1},
};
// The same row type as the shorts, but EXIF stores these two tags as a single byte of type
// UNDEFINED. TIntegerField has no column for the type, so standing in this table is what tells
// them apart.
inline const TIntegerField kTaggedUndefined[] = {
    {41728, &TIOParams::EXIF_FileSource, &TIOParams::SetEXIF_FileSource, -1},
    {41729, &TIOParams::EXIF_SceneType, &TIOParams::SetEXIF_SceneType, -1},
};
// Written when not -1.
inline const TIntegerField kPlainShorts[] = {
    {41986, &TIOParams::EXIF_ExposureMode, &TIOParams::SetEXIF_ExposureMode, -1},
    {41987, &TIOParams::EXIF_WhiteBalance, &TIOParams::SetEXIF_WhiteBalance, -1},
    {41989, &TIOParams::EXIF_FocalLengthIn35mmFilm, &TIOParams::SetEXIF_FocalLengthIn35mmFilm, -1},
    {41990, &TIOParams::EXIF_SceneCaptureType, &TIOParams::SetEXIF_SceneCaptureType, -1},
    {41991, &TIOParams::EXIF_GainControl, &TIOParams::SetEXIF_GainControl, -1},
    {41992, &TIOParams::EXIF_Contrast, &TIOParams::SetEXIF_Contrast, -1},
    {41993, &TIOParams::EXIF_Saturation, &TIOParams::SetEXIF_Saturation, -1},
    {41994, &TIOParams::EXIF_Sharpness, &TIOParams::SetEXIF_Sharpness, -1},
    {41996, &TIOParams::EXIF_SubjectDistanceRange, &TIOParams::SetEXIF_SubjectDistanceRange, -1},
};
// Kept apart from kRationals although the row type is the same, as kPlainShorts is from
// kTaggedShorts: these fields do not belong to the present-tag list.
inline const TRationalField kPlainRationals[] = {
    {41988, &TIOParams::EXIF_DigitalZoomRatio, &TIOParams::SetEXIF_DigitalZoomRatio, -1, false},
    {42240, &TIOParams::EXIF_Gamma, &TIOParams::SetEXIF_Gamma, -1, false},
};

// EXIF text fields (written when not empty).
struct TTextField {
    uint16_t tag;
    // Returns a reference, not a copy. There is no absent column here, since an empty string
    // already means that the field is missing.
    const std::string& (TIOParams::*get)() const;
    void (TIOParams::*set)(const std::string&);
};
// Texts of the EXIF directory. The sub-second fields are text because leading zeros count: "05" is
// five hundredths of a second, while "5" is five tenths.
inline const TTextField kExifTexts[] = {
    {36867, &TIOParams::EXIF_DateTimeOriginal, &TIOParams::SetEXIF_DateTimeOriginal},
    {36868, &TIOParams::EXIF_DateTimeDigitized, &TIOParams::SetEXIF_DateTimeDigitized},
    {37520, &TIOParams::EXIF_SubsecTime, &TIOParams::SetEXIF_SubsecTime},
    {37521, &TIOParams::EXIF_SubsecTimeOriginal, &TIOParams::SetEXIF_SubsecTimeOriginal},
    {37522, &TIOParams::EXIF_SubsecTimeDigitized, &TIOParams::SetEXIF_SubsecTimeDigitized},
    {40964, &TIOParams::EXIF_RelatedSoundFile, &TIOParams::SetEXIF_RelatedSoundFile},
    {42016, &TIOParams::EXIF_ImageUniqueID, &TIOParams::SetEXIF_ImageUniqueID},
    {42032, &TIOParams::EXIF_CameraOwnerName, &TIOParams::SetEXIF_CameraOwnerName},
    {42033, &TIOParams::EXIF_BodySerialNumber, &TIOParams::SetEXIF_BodySerialNumber},
    {42035, &TIOParams::EXIF_LensMake, &TIOParams::SetEXIF_LensMake},
    {42036, &TIOParams::EXIF_LensModel, &TIOParams::SetEXIF_LensModel},
    {42037, &TIOParams::EXIF_LensSerialNumber, &TIOParams::SetEXIF_LensSerialNumber},
};
// Texts of the main directory, IFD0. They share the row type with kExifTexts but must go to the
// other directory.
inline const TTextField kMainTexts[] = {
    {kImageDescription, &TIOParams::EXIF_ImageDescription, &TIOParams::SetEXIF_ImageDescription},
    {kMake, &TIOParams::EXIF_Make, &TIOParams::SetEXIF_Make},
    {kModel, &TIOParams::EXIF_Model, &TIOParams::SetEXIF_Model},
    {kSoftware, &TIOParams::EXIF_Software, &TIOParams::SetEXIF_Software},
    {kDateTime, &TIOParams::EXIF_DateTime, &TIOParams::SetEXIF_DateTime},
    {kArtist, &TIOParams::EXIF_Artist, &TIOParams::SetEXIF_Artist},
    {kCopyright, &TIOParams::EXIF_Copyright, &TIOParams::SetEXIF_Copyright},
};
// Windows' own tags, five consecutive numbers. They hold UTF-16 text as a byte array instead of
// ASCII, so they cannot be handled together with kMainTexts.
inline const TTextField kXPTexts[] = {
    {kXPTitle, &TIOParams::EXIF_XPTitle, &TIOParams::SetEXIF_XPTitle},
    {40092, &TIOParams::EXIF_XPComment, &TIOParams::SetEXIF_XPComment},
    {40093, &TIOParams::EXIF_XPAuthor, &TIOParams::SetEXIF_XPAuthor},
    {40094, &TIOParams::EXIF_XPKeywords, &TIOParams::SetEXIF_XPKeywords},
    {40095, &TIOParams::EXIF_XPSubject, &TIOParams::SetEXIF_XPSubject},
};

// Rational arrays of IFD0 (element by element, -1 absent).
struct TArrayField {
    uint16_t tag;
    // Number of elements; the index passed to get and set runs from 0 to count - 1.
    int32_t count;
    double (TIOParams::*get)(int32_t) const;
    void (TIOParams::*set)(int32_t, double);
};
// The counts follow from the meaning: a white point is one x, y pair (2), the primaries are three
// such pairs (6), and the reference values are a black and a white level for three components (6).
inline const TArrayField kMainArrays[] = {
    {kWhitePoint, 2, &TIOParams::EXIF_WhitePoint, &TIOParams::SetEXIF_WhitePoint},
    {kPrimaryChromaticities, 6, &TIOParams::EXIF_PrimaryChromaticities,
     &TIOParams::SetEXIF_PrimaryChromaticities},
    {kYCbCrCoefficients, 3, &TIOParams::EXIF_YCbCrCoefficients, &TIOParams::SetEXIF_YCbCrCoefficients},
    {kReferenceBlackWhite, 6, &TIOParams::EXIF_ReferenceBlackWhite, &TIOParams::SetEXIF_ReferenceBlackWhite},
};

// GPS: a reference text and its value(s).
struct TGPSText {
    // Serves as a free-standing text in kGPSTexts and as the reference part of a coordinate or a
    // pair.
    uint16_t tag;
    const std::string& (TIOParams::*get)() const;
    void (TIOParams::*set)(const std::string&);
};
struct TGPSValue {
    // Used in kGPSPairs; in kGPSCoordinates it is 0, because the three parts share the
    // coordinate's tag.
    uint16_t tag;
    double (TIOParams::*get)() const;
    void (TIOParams::*set)(double);
};
// One coordinate becomes two directory entries: the reference, and one tag holding three
// rationals. For 48 degrees 51 minutes 30 seconds north, tag 1 is "N" and tag 2 is 48, 51, 30.
struct TGPSCoordinate {
    TGPSText ref;
    uint16_t tag;
    TGPSValue deg, min, sec; // tags unused
};
// GPS tag numbers count from 0 within their own directory, so 1 or 2 means something else
// elsewhere; look them up in the GPS directory only. In these rows the value's tag is the
// reference's tag plus one.
inline const TGPSCoordinate kGPSCoordinates[] = {
    {{1, &TIOParams::EXIF_GPSLatitudeRef, &TIOParams::SetEXIF_GPSLatitudeRef},
     2,
     {0, &TIOParams::EXIF_GPSLatitudeDegrees, &TIOParams::SetEXIF_GPSLatitudeDegrees},
     {0, &TIOParams::EXIF_GPSLatitudeMinutes, &TIOParams::SetEXIF_GPSLatitudeMinutes},
     {0, &TIOParams::EXIF_GPSLatitudeSeconds, &TIOParams::SetEXIF_GPSLatitudeSeconds}},
    {{3, &TIOParams::EXIF_GPSLongitudeRef, &TIOParams::SetEXIF_GPSLongitudeRef},
     4,
     {0, &TIOParams::EXIF_GPSLongitudeDegrees, &TIOParams::SetEXIF_GPSLongitudeDegrees},
     {0, &TIOParams::EXIF_GPSLongitudeMinutes, &TIOParams::SetEXIF_GPSLongitudeMinutes},
     {0, &TIOParams::EXIF_GPSLongitudeSeconds, &TIOParams::SetEXIF_GPSLongitudeSeconds}},
    {{19, &TIOParams::EXIF_GPSDestLatitudeRef, &TIOParams::SetEXIF_GPSDestLatitudeRef},
     20,
     {0, &TIOParams::EXIF_GPSDestLatitudeDegrees, &TIOParams::SetEXIF_GPSDestLatitudeDegrees},
     {0, &TIOParams::EXIF_GPSDestLatitudeMinutes, &TIOParams::SetEXIF_GPSDestLatitudeMinutes},
     {0, &TIOParams::EXIF_GPSDestLatitudeSeconds, &TIOParams::SetEXIF_GPSDestLatitudeSeconds}},
    {{21, &TIOParams::EXIF_GPSDestLongitudeRef, &TIOParams::SetEXIF_GPSDestLongitudeRef},
     22,
     {0, &TIOParams::EXIF_GPSDestLongitudeDegrees, &TIOParams::SetEXIF_GPSDestLongitudeDegrees},
     {0, &TIOParams::EXIF_GPSDestLongitudeMinutes, &TIOParams::SetEXIF_GPSDestLongitudeMinutes},
     {0, &TIOParams::EXIF_GPSDestLongitudeSeconds, &TIOParams::SetEXIF_GPSDestLongitudeSeconds}},
};
// Reference and value pairs (the value written only with its reference).
struct TGPSPair {
    TGPSText ref;
    TGPSValue value;
};
// The reference gives the unit or the kind of north, as K for kilometres per hour or T for true
// direction, so the number cannot be interpreted without it.
inline const TGPSPair kGPSPairs[] = {
    {{12, &TIOParams::EXIF_GPSSpeedRef, &TIOParams::SetEXIF_GPSSpeedRef},
     {13, &TIOParams::EXIF_GPSSpeed, &TIOParams::SetEXIF_GPSSpeed}},
    {{14, &TIOParams::EXIF_GPSTrackRef, &TIOParams::SetEXIF_GPSTrackRef},
     {15, &TIOParams::EXIF_GPSTrack, &TIOParams::SetEXIF_GPSTrack}},
    {{16, &TIOParams::EXIF_GPSImgDirectionRef, &TIOParams::SetEXIF_GPSImgDirectionRef},
     {17, &TIOParams::EXIF_GPSImgDirection, &TIOParams::SetEXIF_GPSImgDirection}},
    {{23, &TIOParams::EXIF_GPSDestBearingRef, &TIOParams::SetEXIF_GPSDestBearingRef},
     {24, &TIOParams::EXIF_GPSDestBearing, &TIOParams::SetEXIF_GPSDestBearing}},
    {{25, &TIOParams::EXIF_GPSDestDistanceRef, &TIOParams::SetEXIF_GPSDestDistanceRef},
     {26, &TIOParams::EXIF_GPSDestDistance, &TIOParams::SetEXIF_GPSDestDistance}},
};
// Texts that stand alone. Altitude and time stamp (tags 5 to 7) have no row in the GPS tables, so
// code that walks these tables has to treat them separately.
inline const TGPSText kGPSTexts[] = {
    {8, &TIOParams::EXIF_GPSSatellites, &TIOParams::SetEXIF_GPSSatellites},
    {9, &TIOParams::EXIF_GPSStatus, &TIOParams::SetEXIF_GPSStatus},
    {10, &TIOParams::EXIF_GPSMeasureMode, &TIOParams::SetEXIF_GPSMeasureMode},
    {18, &TIOParams::EXIF_GPSMapDatum, &TIOParams::SetEXIF_GPSMapDatum},
    {29, &TIOParams::EXIF_GPSDateStamp, &TIOParams::SetEXIF_GPSDateStamp},
};

} // namespace rs::exiffield
