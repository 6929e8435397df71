// Parameters by name: the table of names that the codec plug-in libraries read and write
// (every name answers, every writable one takes back its own text, read-only ones ignore
// writes), the text forms and their defaults for bad text, the couplings of the names
// that go through setters, and texts that stay the same under a German locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <functional>
#include <locale>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "datetime.h"
#include "required_tool.h"
#include "rsioparams.h"
#include "rsioparams_props.h"

using namespace rs;

namespace {

// One name of the interface as the parameters-by-name contract lists it. Kinds: I integer,
// E enumeration (an integer with Ordinals valid values), B Boolean, N Boolean read as
// "-1", D number, C colour, S text, T date. Default: what a text that is no number stores
// (integer and number kinds). Value: the text to write for an enumeration.
struct TNameCase {
    const char* Name;
    // Selects the text that ValueFor writes and the tests that pick the name up. It must agree
    // with the kind in the implementation's list, where E is listed as a plain integer.
    char Kind;
    // A write by name to such an entry must leave its text unchanged; no error is expected.
    bool ReadOnly;
    // Null for the kinds without a number default, which the bad-number test then skips. It need
    // not be the value that fresh parameters start with: PCX_COMPRESSION has 0 both here and as
    // the text to write, and the round trip demands that the written text differs from the
    // starting one.
    const char* Default;
    // Must be a valid ordinal and differ from the starting text, or the round trip would prove
    // nothing and stops at its assertion.
    const char* Value;
    // The valid ordinals run from 0 to Ordinals - 1, so with 12 the text "11" is kept and "12"
    // stores the default. It is 0 for the other kinds.
    int Ordinals;
};

// One entry for each name, 282 in all; nine are read-only, which leaves the 273 writable ones. A
// name added to or removed from the implementation must be changed here as well, together with the
// two totals in the test. COLORMAPITEM is listed as a bare prefix and goes through NameOf and
// Prepare before it is used. The order counts too, since Exercise writes the names in this
// sequence to one object.
const TNameCase kNames[] = {
    {"FILETYPE", 'I', true, "0", nullptr, 0},
    {"BITSPERSAMPLE", 'I', false, "8", nullptr, 0},
    {"SAMPLESPERPIXEL", 'I', false, "8", nullptr, 0},
    {"WIDTH", 'I', false, "1", nullptr, 0},
    {"HEIGHT", 'I', false, "1", nullptr, 0},
    {"DPIX", 'I', false, "1", nullptr, 0},
    {"DPIY", 'I', false, "1", nullptr, 0},
    {"COLORMAPCOUNT", 'I', true, "0", nullptr, 0},
    {"TIFF_COMPRESSION", 'E', false, "0", "3", 12},
    {"TIFF_IMAGEINDEX", 'I', false, "0", nullptr, 0},
    {"TIFF_SUBINDEX", 'I', false, "0", nullptr, 0},
    {"TIFF_IMAGECOUNT", 'I', true, "0", nullptr, 0},
    {"TIFF_JPEGQUALITY", 'I', false, "0", nullptr, 0},
    {"TIFF_ZIPCOMPRESSION", 'I', false, "0", nullptr, 0},
    {"TIFF_STRIPCOUNT", 'I', false, "0", nullptr, 0},
    {"TIFF_PHOTOMETINTEPRET", 'E', false, "0", "5", 8},
    {"TIFF_PLANARCONF", 'I', false, "0", nullptr, 0},
    {"TIFF_NEWSUBFILETYPE", 'I', false, "0", nullptr, 0},
    {"TIFF_XPOS", 'I', false, "0", nullptr, 0},
    {"TIFF_YPOS", 'I', false, "0", nullptr, 0},
    {"TIFF_GETTILE", 'I', false, "-1", nullptr, 0},
    {"TIFF_PAGENUMBER", 'I', false, "0", nullptr, 0},
    {"TIFF_PAGECOUNT", 'I', false, "0", nullptr, 0},
    {"TIFF_JPEGCOLORSPACE", 'E', false, "0", "3", 5},
    {"TIFF_FILLORDER", 'I', false, "1", nullptr, 0},
    {"TIFF_ORIENTATION", 'I', false, "1", nullptr, 0},
    {"TIFF_BYTEORDER", 'E', false, "1", "0", 2},
    {"DCX_IMAGEINDEX", 'I', false, "0", nullptr, 0},
    {"AVI_FRAMECOUNT", 'I', false, "0", nullptr, 0},
    {"GIF_IMAGEINDEX", 'I', false, "0", nullptr, 0},
    {"GIF_IMAGECOUNT", 'I', true, "0", nullptr, 0},
    {"GIF_XPOS", 'I', false, "0", nullptr, 0},
    {"GIF_YPOS", 'I', false, "0", nullptr, 0},
    {"GIF_DELAYTIME", 'I', false, "0", nullptr, 0},
    {"GIF_WINWIDTH", 'I', false, "0", nullptr, 0},
    {"GIF_WINHEIGHT", 'I', false, "0", nullptr, 0},
    {"GIF_RATIO", 'I', false, "0", nullptr, 0},
    {"JPEG_COLORSPACE", 'E', false, "0", "3", 5},
    {"JPEG_QUALITY", 'I', false, "0", nullptr, 0},
    {"JPEG_DCTMETHOD", 'E', false, "0", "2", 3},
    {"JPEG_SMOOTH", 'I', false, "0", nullptr, 0},
    {"JPEG_SCALE_USED", 'I', false, "0", nullptr, 0},
    {"JPEG_SCALE", 'E', false, "0", "3", 5},
    {"JPEG_WARNINGTOT", 'I', false, "0", nullptr, 0},
    {"JPEG_WARNINGCODE", 'I', false, "0", nullptr, 0},
    {"JPEG_ORIGINALWIDTH", 'I', false, "0", nullptr, 0},
    {"JPEG_ORIGINALHEIGHT", 'I', false, "0", nullptr, 0},
    {"ORIGINALWIDTH", 'I', false, "0", nullptr, 0},
    {"ORIGINALHEIGHT", 'I', false, "0", nullptr, 0},
    {"JPEG_CROMASUBSAMPLING", 'E', false, "1", "2", 3},
    {"PCX_VERSION", 'I', false, "0", nullptr, 0},
    {"PCX_COMPRESSION", 'E', false, "0", "0", 2},
    {"BMP_VERSION", 'E', false, "0", "4", 6},
    {"BMP_COMPRESSION", 'E', false, "0", "1", 2},
    {"BMPRAW_CHANNELORDER", 'E', false, "0", "1", 2},
    {"BMPRAW_PLANES", 'E', false, "0", "1", 2},
    {"BMPRAW_ROWALIGN", 'I', false, "8", nullptr, 0},
    {"BMPRAW_HEADERSIZE", 'I', false, "0", nullptr, 0},
    {"BMPRAW_DATAFORMAT", 'E', false, "0", "2", 3},
    {"ICO_IMAGEINDEX", 'I', false, "0", nullptr, 0},
    {"CUR_IMAGEINDEX", 'I', false, "0", nullptr, 0},
    {"CUR_XHOTSPOT", 'I', false, "0", nullptr, 0},
    {"CUR_YHOTSPOT", 'I', false, "0", nullptr, 0},
    {"PNG_FILTER", 'E', false, "0", "4", 6},
    {"PNG_COMPRESSION", 'I', false, "1", nullptr, 0},
    {"TGA_XPOS", 'I', false, "0", nullptr, 0},
    {"TGA_YPOS", 'I', false, "0", nullptr, 0},
    {"J2000_COLORSPACE", 'E', false, "0", "2", 3},
    {"J2000_SCALABLEBY", 'E', false, "0", "1", 2},
    {"PS_PAPERWIDTH", 'I', false, "595", nullptr, 0},
    {"PS_PAPERHEIGHT", 'I', false, "842", nullptr, 0},
    {"PS_COMPRESSION", 'E', false, "0", "3", 4},
    {"PDF_PAPERWIDTH", 'I', false, "595", nullptr, 0},
    {"PDF_PAPERHEIGHT", 'I', false, "842", nullptr, 0},
    {"PDF_PAGEMARGIN", 'I', false, "0", nullptr, 0},
    {"PDF_COMPRESSION", 'E', false, "0", "4", 6},
    {"EXIF_ORIENTATION", 'I', false, "0", nullptr, 0},
    {"EXIF_RESOLUTIONUNIT", 'I', false, "0", nullptr, 0},
    {"EXIF_EXPOSUREPROGRAM", 'I', false, "-1", nullptr, 0},
    {"EXIF_METERINGMODE", 'I', false, "-1", nullptr, 0},
    {"EXIF_LIGHTSOURCE", 'I', false, "-1", nullptr, 0},
    {"EXIF_FLASH", 'I', false, "-1", nullptr, 0},
    {"EXIF_COLORSPACE", 'I', false, "-1", nullptr, 0},
    {"EXIF_EXIFIMAGEWIDTH", 'I', false, "0", nullptr, 0},
    {"EXIF_EXIFIMAGEHEIGHT", 'I', false, "0", nullptr, 0},
    {"EXIF_FOCALPLANERESOLUTIONUNIT", 'I', false, "-1", nullptr, 0},
    {"EXIF_SENSINGMETHOD", 'I', false, "-1", nullptr, 0},
    {"EXIF_FILESOURCE", 'I', false, "-1", nullptr, 0},
    {"EXIF_SCENETYPE", 'I', false, "-1", nullptr, 0},
    {"EXIF_EXPOSUREMODE", 'I', false, "-1", nullptr, 0},
    {"EXIF_WHITEBALANCE", 'I', false, "-1", nullptr, 0},
    {"EXIF_FOCALLENGTHIN35MMFILM", 'I', false, "-1", nullptr, 0},
    {"EXIF_SCENECAPTURETYPE", 'I', false, "-1", nullptr, 0},
    {"EXIF_GAINCONTROL", 'I', false, "-1", nullptr, 0},
    {"EXIF_CONTRAST", 'I', false, "-1", nullptr, 0},
    {"EXIF_SATURATION", 'I', false, "-1", nullptr, 0},
    {"EXIF_SHARPNESS", 'I', false, "-1", nullptr, 0},
    {"EXIF_SUBJECTDISTANCERANGE", 'I', false, "-1", nullptr, 0},
    {"EXIF_XPRATING", 'I', false, "-1", nullptr, 0},
    {"EXIF_YCBCRPOSITIONING", 'I', false, "0", nullptr, 0},
    {"EXIF_SUBJECTLOCATIONX", 'I', false, "0", nullptr, 0},
    {"EXIF_SUBJECTLOCATIONY", 'I', false, "0", nullptr, 0},
    {"EXIF_ISOSPEEDRATINGS0", 'I', false, "0", nullptr, 0},
    {"EXIF_ISOSPEEDRATINGS1", 'I', false, "0", nullptr, 0},
    {"RAW_OUTPUTCOLORSPACE", 'E', false, "0", "3", 6},
    {"MEDIAFILE_FRAMECOUNT", 'I', false, "0", nullptr, 0},
    {"IMAGEINDEX", 'I', false, "0", nullptr, 0},
    {"IMAGECOUNT", 'I', false, "0", nullptr, 0},
    {"RSN_COMPRESSION", 'I', false, "-1", nullptr, 0},
    {"RSN_LAYERCOUNT", 'I', false, "0", nullptr, 0},
    {"RSN_VERSION", 'I', false, "0", nullptr, 0},
    {"SVG_IMAGECOMPRESSION", 'I', false, "8", nullptr, 0},
    {"ISNATIVEPIXELFORMAT", 'B', false, nullptr, nullptr, 0},
    {"ENABLEADJUSTORIENTATION", 'B', false, nullptr, nullptr, 0},
    {"TIFF_ENABLEADJUSTORIENTATION", 'B', false, nullptr, nullptr, 0},
    {"GIF_TRANSPARENT", 'B', false, nullptr, nullptr, 0},
    {"GIF_INTERLACED", 'B', false, nullptr, nullptr, 0},
    {"JPEG_OPTIMALHUFFMAN", 'B', false, nullptr, nullptr, 0},
    {"JPEG_PROGRESSIVE", 'B', false, nullptr, nullptr, 0},
    {"JPEG_ENABLEADJUSTORIENTATION", 'B', false, nullptr, nullptr, 0},
    {"JPEG_GETEXIFTHUMBNAIL", 'B', false, nullptr, nullptr, 0},
    {"BMP_HANDLETRANSPARENCY", 'B', false, nullptr, nullptr, 0},
    {"PNG_INTERLACED", 'B', false, nullptr, nullptr, 0},
    {"PSD_LOADLAYERS", 'B', false, nullptr, nullptr, 0},
    {"PSD_REPLACELAYERS", 'B', false, nullptr, nullptr, 0},
    {"PSD_HASPREMULTIPLIEDALPHA", 'B', false, nullptr, nullptr, 0},
    {"PSD_HASMERGEDIMAGE", 'B', false, nullptr, nullptr, 0},
    {"HDP_LOSSLESS", 'B', false, nullptr, nullptr, 0},
    {"TGA_COMPRESSED", 'B', false, nullptr, nullptr, 0},
    {"TGA_GRAYLEVEL", 'B', false, nullptr, nullptr, 0},
    {"EXIF_HASEXIF", 'B', false, nullptr, nullptr, 0},
    {"RAW_HALFSIZE", 'B', false, nullptr, nullptr, 0},
    {"RAW_AUTOBRIGHT", 'B', false, nullptr, nullptr, 0},
    {"RAW_QUICKINTERPOLATE", 'B', false, nullptr, nullptr, 0},
    {"RAW_USEAUTOWB", 'B', false, nullptr, nullptr, 0},
    {"RAW_USECAMERAWB", 'B', false, nullptr, nullptr, 0},
    {"RAW_FOURCOLORRGB", 'B', false, nullptr, nullptr, 0},
    {"RAW_GETEXIFTHUMBNAIL", 'B', false, nullptr, nullptr, 0},
    {"RAW_AUTOADJUSTCOLORS", 'B', false, nullptr, nullptr, 0},
    {"GETTHUMBNAIL", 'B', false, nullptr, nullptr, 0},
    {"GETMETADATA", 'B', false, nullptr, nullptr, 0},
    {"ISRESOURCE", 'B', false, nullptr, nullptr, 0},
    {"ABORTING", 'B', false, nullptr, nullptr, 0},
    {"RSN_GETTHUMBNAIL", 'N', false, nullptr, nullptr, 0},
    {"RSN_STOREBACKGROUND", 'N', false, nullptr, nullptr, 0},
    {"AVI_FRAMEDELAYTIME", 'D', false, "0", nullptr, 0},
    {"MEDIAFILE_FRAMEDELAYTIME", 'D', false, "0", nullptr, 0},
    {"HDP_IMAGEQUALITY", 'D', false, "0.9", nullptr, 0},
    {"TGA_ASPECTRATIO", 'D', false, "0", nullptr, 0},
    {"TGA_GAMMA", 'D', false, "0", nullptr, 0},
    {"J2000_RATE", 'D', false, "0", nullptr, 0},
    {"RAW_GAMMA", 'D', false, "0", nullptr, 0},
    {"RAW_BRIGHT", 'D', false, "0", nullptr, 0},
    {"RAW_REDSCALE", 'D', false, "0", nullptr, 0},
    {"RAW_BLUESCALE", 'D', false, "0", nullptr, 0},
    {"EXIF_XRESOLUTION", 'D', false, "0", nullptr, 0},
    {"EXIF_YRESOLUTION", 'D', false, "0", nullptr, 0},
    {"EXIF_EXPOSURETIME", 'D', false, "0", nullptr, 0},
    {"EXIF_FNUMBER", 'D', false, "-1", nullptr, 0},
    {"EXIF_COMPRESSEDBITSPERPIXEL", 'D', false, "0", nullptr, 0},
    {"EXIF_SHUTTERSPEEDVALUE", 'D', false, "-1", nullptr, 0},
    {"EXIF_APERTUREVALUE", 'D', false, "-1", nullptr, 0},
    {"EXIF_BRIGHTNESSVALUE", 'D', false, "-1000", nullptr, 0},
    {"EXIF_EXPOSUREBIASVALUE", 'D', false, "-1000", nullptr, 0},
    {"EXIF_MAXAPERTUREVALUE", 'D', false, "-1000", nullptr, 0},
    {"EXIF_SUBJECTDISTANCE", 'D', false, "-1", nullptr, 0},
    {"EXIF_FOCALLENGTH", 'D', false, "-1", nullptr, 0},
    {"EXIF_FOCALPLANEXRESOLUTION", 'D', false, "-1", nullptr, 0},
    {"EXIF_FOCALPLANEYRESOLUTION", 'D', false, "-1", nullptr, 0},
    {"EXIF_EXPOSUREINDEX", 'D', false, "-1", nullptr, 0},
    {"EXIF_DIGITALZOOMRATIO", 'D', false, "-1", nullptr, 0},
    {"EXIF_GAMMA", 'D', false, "0", nullptr, 0},
    {"EXIF_WHITEPOINT0", 'D', false, "0", nullptr, 0},
    {"EXIF_WHITEPOINT1", 'D', false, "0", nullptr, 0},
    {"EXIF_YCBCRCOEFFICIENTS0", 'D', false, "0", nullptr, 0},
    {"EXIF_YCBCRCOEFFICIENTS1", 'D', false, "0", nullptr, 0},
    {"EXIF_YCBCRCOEFFICIENTS2", 'D', false, "0", nullptr, 0},
    {"EXIF_GPSLATITUDE", 'D', false, "0", nullptr, 0},
    {"EXIF_GPSLONGITUDE", 'D', false, "0", nullptr, 0},
    {"EXIF_GPSLATITUDEDEGREES", 'D', false, "0", nullptr, 0},
    {"EXIF_GPSLATITUDEMINUTES", 'D', false, "0", nullptr, 0},
    {"EXIF_GPSLATITUDESECONDS", 'D', false, "0", nullptr, 0},
    {"EXIF_GPSLONGITUDEDEGREES", 'D', false, "0", nullptr, 0},
    {"EXIF_GPSLONGITUDEMINUTES", 'D', false, "0", nullptr, 0},
    {"EXIF_GPSLONGITUDESECONDS", 'D', false, "0", nullptr, 0},
    {"EXIF_GPSALTITUDE", 'D', false, "0", nullptr, 0},
    {"EXIF_GPSTIMESTAMPHOUR", 'D', false, "0", nullptr, 0},
    {"EXIF_GPSTIMESTAMPMINUTE", 'D', false, "0", nullptr, 0},
    {"EXIF_GPSTIMESTAMPSECOND", 'D', false, "0", nullptr, 0},
    {"EXIF_GPSDOP", 'D', false, "0", nullptr, 0},
    {"EXIF_GPSSPEED", 'D', false, "0", nullptr, 0},
    {"EXIF_GPSTRACK", 'D', false, "0", nullptr, 0},
    {"EXIF_GPSIMGDIRECTION", 'D', false, "0", nullptr, 0},
    {"EXIF_GPSDESTLATITUDEDEGREES", 'D', false, "0", nullptr, 0},
    {"EXIF_GPSDESTLATITUDEMINUTES", 'D', false, "0", nullptr, 0},
    {"EXIF_GPSDESTLATITUDESECONDS", 'D', false, "0", nullptr, 0},
    {"EXIF_GPSDESTLONGITUDEDEGREES", 'D', false, "0", nullptr, 0},
    {"EXIF_GPSDESTLONGITUDEMINUTES", 'D', false, "0", nullptr, 0},
    {"EXIF_GPSDESTLONGITUDESECONDS", 'D', false, "0", nullptr, 0},
    {"EXIF_GPSDESTBEARING", 'D', false, "0", nullptr, 0},
    {"EXIF_GPSDESTDISTANCE", 'D', false, "0", nullptr, 0},
    {"GIF_TRANSPCOLOR", 'C', false, nullptr, nullptr, 0},
    {"GIF_BACKGROUND", 'C', false, nullptr, nullptr, 0},
    {"ICO_BACKGROUND", 'C', false, nullptr, nullptr, 0},
    {"CUR_BACKGROUND", 'C', false, nullptr, nullptr, 0},
    {"PNG_BACKGROUND", 'C', false, nullptr, nullptr, 0},
    {"TGA_BACKGROUND", 'C', false, nullptr, nullptr, 0},
    {"COLORMAPITEM", 'C', false, nullptr, nullptr, 0},
    {"FILENAME", 'S', true, nullptr, nullptr, 0},
    {"TIFF_DOCUMENTNAME", 'S', false, nullptr, nullptr, 0},
    {"TIFF_IMAGEDESCRIPTION", 'S', false, nullptr, nullptr, 0},
    {"TIFF_PAGENAME", 'S', false, nullptr, nullptr, 0},
    {"GIF_VERSION", 'S', false, nullptr, nullptr, 0},
    {"TGA_DESCRIPTOR", 'S', false, nullptr, nullptr, 0},
    {"TGA_AUTHOR", 'S', false, nullptr, nullptr, 0},
    {"TGA_IMAGENAME", 'S', false, nullptr, nullptr, 0},
    {"PS_TITLE", 'S', false, nullptr, nullptr, 0},
    {"PDF_TITLE", 'S', false, nullptr, nullptr, 0},
    {"PDF_AUTHOR", 'S', false, nullptr, nullptr, 0},
    {"PDF_SUBJECT", 'S', false, nullptr, nullptr, 0},
    {"PDF_KEYWORDS", 'S', false, nullptr, nullptr, 0},
    {"PDF_CREATOR", 'S', false, nullptr, nullptr, 0},
    {"PDF_PRODUCER", 'S', false, nullptr, nullptr, 0},
    {"PDF_CREATEDATE", 'S', false, nullptr, nullptr, 0},
    {"PDF_MODDATE", 'S', false, nullptr, nullptr, 0},
    {"PDF_FILEVERSION", 'S', false, nullptr, nullptr, 0},
    {"EXIF_IMAGEDESCRIPTION", 'S', false, nullptr, nullptr, 0},
    {"EXIF_MAKE", 'S', false, nullptr, nullptr, 0},
    {"EXIF_MODEL", 'S', false, nullptr, nullptr, 0},
    {"EXIF_SOFTWARE", 'S', false, nullptr, nullptr, 0},
    {"EXIF_DATETIME", 'S', false, nullptr, nullptr, 0},
    {"EXIF_COPYRIGHT", 'S', false, nullptr, nullptr, 0},
    {"EXIF_EXIFVERSION", 'S', false, nullptr, nullptr, 0},
    {"EXIF_DATETIMEORIGINAL", 'S', false, nullptr, nullptr, 0},
    {"EXIF_DATETIMEDIGITIZED", 'S', false, nullptr, nullptr, 0},
    {"EXIF_SUBSECTIME", 'S', false, nullptr, nullptr, 0},
    {"EXIF_SUBSECTIMEORIGINAL", 'S', false, nullptr, nullptr, 0},
    {"EXIF_SUBSECTIMEDIGITIZED", 'S', false, nullptr, nullptr, 0},
    {"EXIF_FLASHPIXVERSION", 'S', false, nullptr, nullptr, 0},
    {"EXIF_RELATEDSOUNDFILE", 'S', false, nullptr, nullptr, 0},
    {"EXIF_USERCOMMENT", 'S', false, nullptr, nullptr, 0},
    {"EXIF_USERCOMMENTCODE", 'S', false, nullptr, nullptr, 0},
    {"EXIF_IMAGEUNIQUEID", 'S', false, nullptr, nullptr, 0},
    {"EXIF_ARTIST", 'S', false, nullptr, nullptr, 0},
    {"EXIF_XPTITLE", 'S', false, nullptr, nullptr, 0},
    {"EXIF_XPCOMMENT", 'S', false, nullptr, nullptr, 0},
    {"EXIF_XPAUTHOR", 'S', false, nullptr, nullptr, 0},
    {"EXIF_XPKEYWORDS", 'S', false, nullptr, nullptr, 0},
    {"EXIF_XPSUBJECT", 'S', false, nullptr, nullptr, 0},
    {"EXIF_GPSVERSIONID", 'S', false, nullptr, nullptr, 0},
    {"EXIF_GPSLATITUDEREF", 'S', false, nullptr, nullptr, 0},
    {"EXIF_GPSLONGITUDEREF", 'S', false, nullptr, nullptr, 0},
    {"EXIF_GPSALTITUDEREF", 'S', false, nullptr, nullptr, 0},
    {"EXIF_GPSSATELLITES", 'S', false, nullptr, nullptr, 0},
    {"EXIF_GPSSTATUS", 'S', false, nullptr, nullptr, 0},
    {"EXIF_GPSMEASUREMODE", 'S', false, nullptr, nullptr, 0},
    {"EXIF_GPSSPEEDREF", 'S', false, nullptr, nullptr, 0},
    {"EXIF_GPSTRACKREF", 'S', false, nullptr, nullptr, 0},
    {"EXIF_GPSIMGDIRECTIONREF", 'S', false, nullptr, nullptr, 0},
    {"EXIF_GPSMAPDATUM", 'S', false, nullptr, nullptr, 0},
    {"EXIF_GPSDESTLATITUDEREF", 'S', false, nullptr, nullptr, 0},
    {"EXIF_GPSDESTLONGITUDEREF", 'S', false, nullptr, nullptr, 0},
    {"EXIF_GPSDESTBEARINGREF", 'S', false, nullptr, nullptr, 0},
    {"EXIF_GPSDESTDISTANCEREF", 'S', false, nullptr, nullptr, 0},
    {"EXIF_GPSDATESTAMP", 'S', false, nullptr, nullptr, 0},
    {"EXIF_CAMERAOWNERNAME", 'S', false, nullptr, nullptr, 0},
    {"EXIF_BODYSERIALNUMBER", 'S', false, nullptr, nullptr, 0},
    {"EXIF_LENSMAKE", 'S', false, nullptr, nullptr, 0},
    {"EXIF_LENSMODEL", 'S', false, nullptr, nullptr, 0},
    {"EXIF_LENSSERIALNUMBER", 'S', false, nullptr, nullptr, 0},
    {"RAW_CAMERA", 'S', false, nullptr, nullptr, 0},
    {"RAW_EXTRAPARAMS", 'S', false, nullptr, nullptr, 0},
    {"XMP_INFO", 'S', false, nullptr, nullptr, 0},
    {"RSN_DESCRIPTION", 'S', false, nullptr, nullptr, 0},
    {"WIC_CODECINFONAME", 'S', false, nullptr, nullptr, 0},
    {"WIC_CODECINFOAUTHOR", 'S', false, nullptr, nullptr, 0},
    {"WIC_CODECINFOVERSION", 'S', false, nullptr, nullptr, 0},
    {"TGA_DATE", 'T', false, nullptr, nullptr, 0},
    {"FILETYPESTR", 'S', true, nullptr, nullptr, 0},
    {"IMAGEINFOSTR", 'S', true, nullptr, nullptr, 0},
    {"TIFF_COMPRESSIONSTR", 'S', true, nullptr, nullptr, 0},
    {"TIFF_PHOTOMETINTEPRETSTR", 'S', true, nullptr, nullptr, 0},
};

// The answer for a name outside the table. A known name with nothing to show, such as a palette
// entry without a palette, reads as an empty text instead.
constexpr const char* kInvalid = "INVALID PROPERTY";
// Holds multi-byte UTF-8 characters but no control characters, because those are removed on
// writing and the text would not come back equal.
constexpr const char* kText = "Grüße, 中文 – x";

// An I/O component as far as the parameters see it.
class TFakePdfViewer : public IRSPdfViewerPages {
  public:
    // Page is a public field, so a test can turn the page without the parameters taking part and
    // see whether they ask the viewer again. The starting page 7 and the count 12 differ from the
    // index that the test stores.
    int32_t PageIndex() const override { return Page; }
    void SetPageIndex(int32_t Index) override { Page = Index; }
    int32_t PageCount() const override { return Count; }
    int32_t Page = 7;
    int32_t Count = 12;
};

class TFakeIO : public TObject, public IRSIOParamsOwner {
  public:
    TRSBitmap* IOParamsBitmap() override { return nullptr; }
    // The viewer is borrowed from the test, which sets and clears Pdf; null stands for no active
    // viewer.
    IRSPdfViewerPages* IOParamsPdfViewer() override { return Pdf; }
    // Counts first and throws afterwards, so a refused change is counted too.
    void IOParamsDpiChanged() override {
        ++DpiChanges;
        if (ThrowOnDpi)
            throw Exception("the view refused the resolution");
    }
    bool IOParamsAborting() const override { return Aborting; }
    void SetIOParamsAborting(bool Value) override { Aborting = Value; }

    // Not owned: it points to an object of the test and must be cleared or outlived by it.
    IRSPdfViewerPages* Pdf = nullptr;
    bool Aborting = false;
    // Makes the notification fail, which lets a test tell the names that swallow a setter's error
    // from those that pass it on.
    bool ThrowOnDpi = false;
    int DpiChanges = 0;
};

bool IsPrefixName(const TNameCase& c) {
    return std::string(c.Name) == "COLORMAPITEM";
}

// The name a case is read and written under: the palette prefix needs an index.
std::string NameOf(const TNameCase& c) {
    // Index 5 must lie inside the 16 entries that Prepare creates; outside the palette a read
    // gives an empty text and a write is ignored, so the round trip would fail.
    return IsPrefixName(c) ? "COLORMAPITEM5" : c.Name;
}

// Parameters ready for a case: the palette names need a palette.
void Prepare(TIOParams& P, const TNameCase& c) {
    if (IsPrefixName(c)) {
        // ASSERT_TRUE returns from this function only, not from the calling test, and it needs a
        // function returning void, so Prepare cannot hand back a result.
        ASSERT_TRUE(P.InitColorMap(16, nullptr));
    }
}

// A text of the case's kind that differs from Current.
std::string ValueFor(const TNameCase& c, const std::string& Current) {
    // Current matters only for the two Boolean kinds, where the opposite value is chosen. The
    // other kinds use fixed texts, and CheckEveryName verifies that they differ from what the name
    // read before.
    switch (c.Kind) {
    case 'I':
        return "37";
    case 'E':
        return c.Value;
    case 'B':
        return Current == "1" ? "0" : "1";
    case 'N':
        return Current == "-1" ? "0" : "-1";
    case 'D':
        // 12.625 is 101/8 and therefore exact in binary, so the text comes back without rounding.
        return "12.625";
    case 'C':
        // Written exactly as a colour is read back, with a comma and one blank between the parts;
        // other spacing is accepted on writing but would not compare equal.
        return "10, 20, 30";
    case 'S':
        return kText;
    case 'T':
        return "2021-03-14";
    }
    // Reached only for a letter that the switch does not know, which means a wrong entry in
    // kNames.
    ADD_FAILURE() << "unknown kind " << c.Kind;
    return "";
}

// Every name with its text.
std::map<std::string, std::string> Snapshot(TIOParams& P) {
    // The text depends on the palette the caller has set up: COLORMAPITEM5 reads a colour with 16
    // entries and an empty text with 4. Two results compare with ==, which makes this the check
    // for writes that should change nothing.
    std::map<std::string, std::string> r;
    for (const TNameCase& c : kNames)
        r[NameOf(c)] = P.GetProperty(NameOf(c));
    return r;
}

// Every name through its own round trip on parameters made by Make; Attached: the
// parameters belong to an I/O component (ABORTING has a flag to show).
void CheckEveryName(const std::function<std::unique_ptr<TIOParams>()>& Make, bool Attached) {
    for (const TNameCase& c : kNames) {
        SCOPED_TRACE(c.Name);
        // Fresh parameters for each name, because some setters write several fields and a value
        // left by one name would become the starting text of another.
        auto p = Make();
        Prepare(*p, c);
        const std::string name = NameOf(c);
        const std::string before = p->GetProperty(name);
        EXPECT_NE(before, kInvalid);
        // The name itself is known, so even without an owner the answer is an empty text and not
        // the invalid one.
        if (std::string(c.Name) == "ABORTING" && !Attached) {
            // Free parameters have no abort flag: nothing to read, writes go nowhere.
            EXPECT_EQ(before, "");
            p->SetProperty(name, "1");
            EXPECT_EQ(p->GetProperty(name), "");
            continue;
        }
        if (c.ReadOnly) {
            // A number, a word and a date are tried, so that a write is seen to be ignored
            // whatever the name's kind would accept.
            for (const char* probe : {"1", "x", "2021-03-14"}) {
                p->SetProperty(name, probe);
                EXPECT_EQ(p->GetProperty(name), before) << "written with " << probe;
            }
            continue;
        }
        const std::string value = ValueFor(c, before);
        // Guards the test itself: if both texts were equal, a write that does nothing would pass.
        ASSERT_NE(before, value) << "the test value must differ from the default";
        p->SetProperty(name, value);
        EXPECT_EQ(p->GetProperty(name), value);
    }
}

} // namespace

// The names are an interface of the plug-in libraries: the implementation's table holds
// exactly these, 282 readable and 273 writable, in upper case and without repeats.
TEST(IOParamsProps, TheNamesAreTheInterface) {
    const std::vector<TIOPropertyInfo> list = IOParamsPropertyList();
    int readable = 0, writable = 0;
    std::set<std::string> names;
    for (const TIOPropertyInfo& i : list) {
        ++readable;
        if (i.Writable)
            ++writable;
        // insert reports false in second when the name is already in the set, which is how a
        // repeated name shows up.
        EXPECT_TRUE(names.insert(std::string(i.Name)).second) << "repeated name " << i.Name;
        EXPECT_EQ(i.IsPrefix, i.Name == "COLORMAPITEM") << i.Name;
    }
    EXPECT_EQ(readable, 282);
    EXPECT_EQ(writable, 273);

    // The pointers stay valid because kNames has static storage. A name repeated in kNames would
    // overwrite its entry, so the size check below also proves that this table has no repeats.
    std::map<std::string, const TNameCase*> expected;
    for (const TNameCase& c : kNames)
        expected[c.Name] = &c;
    ASSERT_EQ(expected.size(), 282u);
    // Together with the last loop over expected this compares both ways: here the names that the
    // implementation has too many, there the ones it lacks.
    for (const TIOPropertyInfo& i : list) {
        const auto it = expected.find(std::string(i.Name));
        if (it == expected.end()) {
            ADD_FAILURE() << "name outside the interface: " << i.Name;
            // Goes on with the next name after recording the failure, so one run lists all the
            // differences and the end iterator is not dereferenced.
            continue;
        }
        const TNameCase& c = *it->second;
        EXPECT_EQ(i.Writable, !c.ReadOnly) << i.Name;
        // The implementation's list has no kind for enumerations; it reports them as integers.
        const char kind = c.Kind == 'E' ? 'I' : c.Kind;
        // Indexed by the ordinal of the kind in the list, so the letters must stand in the order
        // of that enumeration. A kind inserted there shifts the letters here.
        const char kinds[] = {'I', 'B', 'N', 'D', 'C', 'S', 'T'};
        EXPECT_EQ(kind, kinds[static_cast<int>(i.Kind)]) << i.Name;
    }
    for (const auto& [name, c] : expected)
        EXPECT_TRUE(names.count(name)) << "name missing: " << name;

    // COLORMAPITEM is a prefix and must be tested before COLORMAPCOUNT.
    int item = -1, count = -1;
    for (std::size_t k = 0; k < list.size(); ++k) {
        if (list[k].Name == "COLORMAPITEM")
            item = static_cast<int>(k);
        if (list[k].Name == "COLORMAPCOUNT")
            count = static_cast<int>(k);
    }
    EXPECT_LT(item, count);
}

TEST(IOParamsProps, EveryNameRoundTripsOnFreeParameters) {
    CheckEveryName([] { return std::make_unique<TIOParams>(); }, false);
}

TEST(IOParamsProps, EveryNameRoundTripsOnParametersOfAComponent) {
    // One owner serves all the cases and has to outlive the parameters made from it. Its abort
    // flag keeps what a case wrote, which does no harm because the value to write is chosen from
    // the text read just before.
    TFakeIO io;
    CheckEveryName([&io] { return std::make_unique<TIOParams>(&io); }, true);
}

// Every field the parameters' table marks as named answers by its name and reaches that
// field: a value written by name is the field's new value (for a name that only reads, a
// value written into the field is what the name reads). A misspelt name kept as the alias
// is the field's only name.
TEST(IOParamsProps, EveryNamedFieldReachesItsOwnField) {
    // The loop follows the field table rather than kNames, comparing the access by name with the
    // field's own GetText and SetText. A name bound to the wrong field can pass a round trip by
    // name, but not this check.
    for (const TRSFieldInfo<TIOParams>& f : TIOParams::Fields()) {
        if (!f.Options.Named)
            continue;
        // An alias replaces the upper-cased field name; it is not an addition to it, so the
        // field's own name must read as invalid below.
        std::string name = f.Options.Alias ? f.Options.Alias : UpperCase(f.Name);
        if (f.Kind == TRSFieldKind::fkArray)
            name += "1"; // the elements are named by index
        SCOPED_TRACE(name);
        TIOParams p;
        const std::string fieldBefore = f.GetText(p);
        const std::string before = p.GetProperty(name);
        ASSERT_NE(before, kInvalid);
        if (f.Options.Alias) {
            EXPECT_EQ(p.GetProperty(f.Name), kInvalid);
        }
        if (f.Options.ReadOnlyByName) {
            // The name cannot write, so the value goes in through the field, and the name must
            // then show that same text.
            ASSERT_TRUE(f.SetText(p, f.Kind == TRSFieldKind::fkText ? "read-only" : "3"));
            EXPECT_NE(p.GetProperty(name), before);
            EXPECT_EQ(p.GetProperty(name), f.GetText(p));
            continue;
        }
        std::string value;
        switch (f.Kind) {
        case TRSFieldKind::fkBoolean:
            value = fieldBefore == "1" ? "0" : "1";
            break;
        case TRSFieldKind::fkEnum:
            // Ordinals 0 and 1 are valid for each enumeration in kNames, the smallest of which
            // have two values, so toggling between them cannot hit the default for bad ordinals by
            // being out of range.
            value = fieldBefore == "1" ? "0" : "1";
            break;
        case TRSFieldKind::fkColor:
            value = "1, 2, 3";
            break;
        case TRSFieldKind::fkText:
            value = "by name";
            break;
        default:
            // Takes 4 when the field already holds 3, so the value written differs from the old
            // one.
            value = f.Options.AsDate ? "2021-03-14" : fieldBefore == "3" ? "4" : "3";
            break;
        }
        p.SetProperty(name, value);
        // The field is read directly: had the name written a neighbouring field, this one would
        // still hold its old text.
        EXPECT_NE(f.GetText(p), fieldBefore) << "the name wrote another field";
        // For dates, colours and arrays only the change is checked, without comparing the field's
        // text with the text written by name.
        if (!f.Options.AsDate && f.Kind != TRSFieldKind::fkColor && f.Kind != TRSFieldKind::fkArray) {
            EXPECT_EQ(f.GetText(p), value);
        }
    }
}

// Names are compared after control characters are removed and ASCII letters upper-cased;
// blanks stay part of the name.
TEST(IOParamsProps, NamesMatchInAnyCaseAndWithoutControlCharacters) {
    TIOParams p;
    // Entry i is {i, i, 0} in the order blue, green, red, so entry 5 reads "0, 5, 5" and entry 0
    // reads "0, 0, 0". The check with a trailing blank can thus tell a fall back to entry 0 from
    // the indexed entry.
    TRGB map[16];
    for (int i = 0; i < 16; ++i)
        map[i] = TRGB{static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
    ASSERT_TRUE(p.InitColorMap(16, map));
    const auto all = Snapshot(p);
    for (const auto& [name, text] : all) {
        SCOPED_TRACE(name);
        std::string lower;
        for (char ch : name)
            lower += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
        EXPECT_EQ(p.GetProperty(lower), text);
        // Control characters are put at the front, after the third character and at the end; all
        // of them must drop out before the comparison. The split works because even the shortest
        // names, DPIX and DPIY, have more than three characters.
        EXPECT_EQ(p.GetProperty("\x01" + name.substr(0, 3) + "\t\r\n" + name.substr(3) + "\x7f"), text);
        // A palette index followed by a blank is no number: entry 0.
        EXPECT_EQ(p.GetProperty(name + " "), name == "COLORMAPITEM5" ? "0, 0, 0" : kInvalid);
        EXPECT_EQ(p.GetProperty(" " + name), kInvalid);
    }
    p.SetJPEG_Quality(63);
    EXPECT_EQ(p.GetProperty("jpeg_quality"), "63");
    EXPECT_EQ(p.GetProperty("JPEG_QUALITY "), kInvalid);
    p.SetProperty("Jpeg_Quality", "71");
    EXPECT_EQ(p.JPEG_Quality(), 71);
    p.SetProperty("JPEG_QUALITY ", "12"); // not a name: ignored
    EXPECT_EQ(p.JPEG_Quality(), 71);
}

TEST(IOParamsProps, UnknownNamesReadInvalidAndWritesChangeNothing) {
    TIOParams p;
    // A palette of four entries gives a write that is wrongly taken for a palette name something
    // to change.
    ASSERT_TRUE(p.InitColorMap(4, nullptr));
    const auto before = Snapshot(p);
    // Near misses of real names: parts of the palette prefix, the index 2 where only 0 and 1
    // exist, a real name with letters added, a non-ASCII letter in front, and regular spellings of
    // names that the table keeps misspelt.
    for (const char* name : {"NOPE", "", "JPEG QUALITY", "JPEG_QUALITYX", "COLORMAP", "COLORMAPITE",
                             "EXIF_ISOSPEEDRATINGS2", "EXIF_WHITEPOINT2", "IMAGEINDEXES",
                             "\xC3\x84JPEG_QUALITY", "TIFF_PHOTOMETRICINTERPRET", "JPEG_CHROMASUBSAMPLING"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(p.GetProperty(name), kInvalid);
        // A number and a word are both written, so that a name matched by mistake would probably
        // show in the snapshot whichever kind it has.
        p.SetProperty(name, "1");
        p.SetProperty(name, "abc");
    }
    EXPECT_EQ(Snapshot(p), before);
}

// Integer and number texts that are no numbers store the name's default; an ordinal
// outside its enumeration does the same.
TEST(IOParamsProps, BadNumbersStoreTheDefaultOfTheName) {
    for (const TNameCase& c : kNames) {
        if (c.ReadOnly || !c.Default)
            continue;
        SCOPED_TRACE(c.Name);
        TIOParams p;
        if (std::string(c.Name) == "SAMPLESPERPIXEL")
            continue; // see KeepsSamplesPerPixel below
        for (const char* bad : {"abc", "", "12abc", "1 2 3x"}) {
            // A good value goes in first, so the bad text has to replace it with the default and
            // cannot pass merely by being ignored.
            p.SetProperty(c.Name, c.Kind == 'D' ? "0.5" : (c.Kind == 'E' ? c.Value : "5"));
            p.SetProperty(c.Name, bad);
            EXPECT_EQ(p.GetProperty(c.Name), c.Default) << "text " << bad;
        }
        // Three ordinals out of range: the first one past the end, a negative one, and 256, which
        // would become 0 if it were cut to eight bits. TIFF_BYTEORDER and JPEG_CROMASUBSAMPLING
        // have the default 1 and would reveal such a cut.
        if (c.Kind == 'E') {
            for (const std::string& bad :
                 {std::to_string(c.Ordinals), std::string("-1"), std::string("256")}) {
                p.SetProperty(c.Name, c.Value);
                p.SetProperty(c.Name, bad);
                EXPECT_EQ(p.GetProperty(c.Name), c.Default) << "ordinal " << bad;
            }
            // The highest valid ordinal must be kept, which pins the limit from the other side.
            p.SetProperty(c.Name, std::to_string(c.Ordinals - 1));
            EXPECT_EQ(p.GetProperty(c.Name), std::to_string(c.Ordinals - 1));
        }
    }
    // The worked cases of the name table.
    TIOParams p;
    p.SetProperty("BITSPERSAMPLE", "abc");
    EXPECT_EQ(p.BitsPerSample(), 8);
    p.SetProperty("WIDTH", "abc");
    EXPECT_EQ(p.Width(), 1);
    // The width goes through its setter, so the default reaches the load width as well.
    EXPECT_EQ(p.LoadToWidth(), 1);
    p.SetProperty("EXIF_BRIGHTNESSVALUE", "dark");
    EXPECT_EQ(p.EXIF_BrightnessValue(), -1000.0);
    p.SetProperty("HDP_IMAGEQUALITY", "best");
    EXPECT_EQ(p.HDP_ImageQuality(), 0.9);
}

// 8 samples per pixel is no layout of any format: a text that is no number keeps the
// sample count (the other integer names store their defaults).
TEST(IOParamsProps, KeepsSamplesPerPixelOnATextThatIsNoNumber) {
    TIOParams p;
    p.SetProperty("SAMPLESPERPIXEL", "4");
    EXPECT_EQ(p.SamplesPerPixel(), 4);
    for (const char* bad : {"abc", "", "4.0", "x4"}) {
        // "4.0" counts as bad too: an integer name takes no fraction, even one that is zero.
        p.SetProperty("SAMPLESPERPIXEL", bad);
        EXPECT_EQ(p.SamplesPerPixel(), 4) << bad;
    }
    p.SetProperty("SAMPLESPERPIXEL", "1");
    EXPECT_EQ(p.GetProperty("SAMPLESPERPIXEL"), "1");
}

TEST(IOParamsProps, IntegerTexts) {
    // Hexadecimal texts with $ or 0x are read, so "$10" gives 16. A leading blank is accepted but
    // a trailing one is not. The limits are those of 32 bits: -2147483648 is kept, while
    // 2147483648 is one too large and stores 0. Control characters go before the number is read,
    // so "1", tab, "2" becomes 12. The literal with \x7f is split because the 3 would otherwise
    // belong to the escape.
    struct {
        const char* Text;
        const char* Read;
    } cases[] = {
        {"12", "12"},
        {"-5", "-5"},
        {"+9", "9"},
        {"$10", "16"},
        {"0x10", "16"},
        {" 7", "7"},
        {"7 ", "0"},
        {"1.5", "0"},
        {"2147483648", "0"},
        {"-2147483648", "-2147483648"},
        {"1\t2", "12"},
        {"\x7f"
         "3",
         "3"},
        {"", "0"},
    };
    for (const auto& c : cases) {
        TIOParams p;
        p.SetProperty("JPEG_QUALITY", c.Text);
        EXPECT_EQ(p.GetProperty("JPEG_QUALITY"), c.Read) << "text " << c.Text;
    }
}

TEST(IOParamsProps, NumberTextsTakeDotOrComma) {
    for (const TNameCase& c : kNames) {
        if (c.Kind != 'D')
            continue;
        SCOPED_TRACE(c.Name);
        TIOParams p;
        // The comma is taken as a decimal point on writing, but the text read back has a dot.
        p.SetProperty(c.Name, "0,5");
        EXPECT_EQ(p.GetProperty(c.Name), "0.5");
        p.SetProperty(c.Name, "-2.25");
        EXPECT_EQ(p.GetProperty(c.Name), "-2.25");
    }
    TIOParams p;
    p.SetProperty("EXIF_XRESOLUTION", "299,7");
    EXPECT_DOUBLE_EQ(p.EXIF_XResolution(), 299.7);
    // The resolution in whole dots is cut, not rounded: 299.7 gives 299.
    EXPECT_EQ(p.DpiX(), 299);
    EXPECT_EQ(p.GetProperty("EXIF_XRESOLUTION"), "299.7");
    p.SetTGA_Gamma(1.0 / 3.0);
    // Number texts carry at most 15 significant digits, and large ones use an exponent without a
    // plus sign, as the 1E20 below shows.
    EXPECT_EQ(p.GetProperty("TGA_GAMMA"), "0.333333333333333");
    p.SetTGA_Gamma(1e20);
    EXPECT_EQ(p.GetProperty("TGA_GAMMA"), "1E20");
    p.SetProperty("TGA_GAMMA", "1,234.5"); // thousands separators are no number
    // The text has two separators and is no number, so the default 0 replaces the 1e20 stored
    // before.
    EXPECT_EQ(p.TGA_Gamma(), 0.0);
}

TEST(IOParamsProps, BooleanTexts) {
    // Only "1", "T" and "TRUE", in either case, mean true; other texts give false without an
    // error. Blanks are not trimmed, so " 1" is false, whereas the line end in "T\r\n" is removed
    // as control characters.
    struct {
        const char* Text;
        bool Value;
    } cases[] = {{"1", true},   {"TRUE", true},   {"true", true}, {"T", true},   {"t", true},
                 {"0", false},  {"yes", false},   {"", false},    {"-1", false}, {"2", false},
                 {" 1", false}, {"TRUE ", false}, {"T\r\n", true}};
    for (const auto& c : cases) {
        TIOParams p;
        // Starts from the opposite value, so a false result must come from the write and not from
        // the starting state.
        p.SetPNG_Interlaced(!c.Value);
        p.SetProperty("PNG_INTERLACED", c.Text);
        EXPECT_EQ(p.PNG_Interlaced(), c.Value) << "text " << c.Text;
        EXPECT_EQ(p.GetProperty("PNG_INTERLACED"), c.Value ? "1" : "0");
    }
    // The -1 kind reads "-1" for true, and takes its own text back.
    TIOParams p;
    // This one is true on fresh parameters while the other -1 name is false, so both texts of the
    // kind are seen without a write.
    EXPECT_EQ(p.GetProperty("RSN_STOREBACKGROUND"), "-1");
    EXPECT_EQ(p.GetProperty("PNG_INTERLACED"), "0");
    EXPECT_EQ(p.GetProperty("RSN_GETTHUMBNAIL"), "0");
    p.SetProperty("RSN_STOREBACKGROUND", "0");
    EXPECT_FALSE(p.RSN_StoreBackground());
    p.SetProperty("RSN_STOREBACKGROUND", p.GetProperty("RSN_GETTHUMBNAIL"));
    EXPECT_FALSE(p.RSN_StoreBackground());
    // The plain Boolean kind takes "-1" as false, as in the table above; this kind has to accept
    // it, or a value read and written back would be lost.
    p.SetProperty("RSN_STOREBACKGROUND", "-1");
    EXPECT_TRUE(p.RSN_StoreBackground());
    p.SetProperty("RSN_GETTHUMBNAIL", "true");
    EXPECT_EQ(p.GetProperty("RSN_GETTHUMBNAIL"), "-1");
    p.SetProperty("RSN_GETTHUMBNAIL", "x");
    EXPECT_EQ(p.GetProperty("RSN_GETTHUMBNAIL"), "0");
}

TEST(IOParamsProps, ColourTexts) {
    TIOParams p;
    // The structure holds blue, green, red, whereas the text gives red, green, blue, so the
    // numbers appear in reverse.
    p.SetGIF_Background(TRGB{30, 20, 10}); // b, g, r
    EXPECT_EQ(p.GetProperty("GIF_BACKGROUND"), "10, 20, 30");
    // Blanks around a part are ignored, a part that is no number counts as 0, and a fourth part is
    // dropped. With fewer than three parts the whole colour is black, so "7, 8" does not give 7,
    // 8, 0.
    struct {
        const char* Text;
        const char* Read;
    } cases[] = {
        {"1, 2, 3", "1, 2, 3"},     {"  40 ,50,  60 ", "40, 50, 60"},
        {"10, x, 30", "10, 0, 30"}, {"a, b, c", "0, 0, 0"},
        {"abc", "0, 0, 0"},         {"7, 8", "0, 0, 0"},
        {"1, 2, 3, 4", "1, 2, 3"},  {"", "0, 0, 0"},
    };
    for (const TNameCase& c : kNames) {
        if (c.Kind != 'C')
            continue;
        const std::string name = NameOf(c);
        for (const auto& t : cases) {
            TIOParams q;
            Prepare(q, c);
            // A colour other than black is stored first, to show that bad text writes black and is
            // not simply ignored.
            q.SetProperty(name, "9, 9, 9");
            q.SetProperty(name, t.Text);
            EXPECT_EQ(q.GetProperty(name), t.Read) << name << " text " << t.Text;
        }
    }
    p.SetProperty("GIF_BACKGROUND", "200, 100, 50");
    EXPECT_EQ(p.GIF_Background(), (TRGB{50, 100, 200}));
}

TEST(IOParamsProps, TextsLoseControlCharactersAndKeepUTF8) {
    for (const TNameCase& c : kNames) {
        if (c.Kind != 'S' || c.ReadOnly)
            continue;
        SCOPED_TRACE(c.Name);
        TIOParams p;
        // CR, LF, tab and the delete character are removed without a blank in their place, so the
        // words around them join. The three bytes at the end are one UTF-8 character and must pass
        // unchanged, though each lies above the ASCII range.
        p.SetProperty(c.Name, "line one\r\nline\ttwo\x7f \xE2\x82\xAC");
        EXPECT_EQ(p.GetProperty(c.Name), "line onelinetwo \xE2\x82\xAC");
        // An empty text is a valid value and clears the one before it.
        p.SetProperty(c.Name, "");
        EXPECT_EQ(p.GetProperty(c.Name), "");
    }
    TIOParams p;
    p.SetProperty("TIFF_IMAGEDESCRIPTION", "first\nsecond");
    EXPECT_EQ(p.TIFF_ImageDescription(), "firstsecond");
    p.SetProperty("WIC_CODECINFOAUTHOR", "someone");
    p.SetProperty("WIC_CODECINFOVERSION", "1.2");
    // Both names write parts of one structure: the second write must keep the author, and the name
    // that was not written stays empty.
    EXPECT_EQ(p.WIC_CodecInfo(), (TRSWicCodecInfo{"", "someone", "1.2"}));
}

TEST(IOParamsProps, TGADateInTheFixedShortForm) {
    TIOParams p;
    // The added 0.75 is a time of day, 18:00; the text shows the date alone.
    p.SetTGA_Date(EncodeDate(2021, 3, 14) + 0.75);
    EXPECT_EQ(p.GetProperty("TGA_DATE"), "2021-03-14");
    p.SetProperty("TGA_DATE", "1999-12-31");
    EXPECT_EQ(p.TGA_Date(), EncodeDate(1999, 12, 31));
    // Blanks around the date and single digits for month and day are accepted on writing. Reading
    // pads the parts, as year 1 below comes back as 0001.
    p.SetProperty("TGA_DATE", " 2004-2-9 ");
    EXPECT_EQ(p.TGA_Date(), EncodeDate(2004, 2, 9));
    p.SetProperty("TGA_DATE", "1-01-01");
    EXPECT_EQ(p.GetProperty("TGA_DATE"), "0001-01-01");
    // Unlike the number names, a bad date keeps the stored one. The texts cover days and months
    // that do not exist, other orders and separators, an added time, parts with too many digits,
    // an empty part, and the years 0 and below.
    for (const char* bad : {"2021-02-30", "2021-13-01", "14.03.2021", "03/14/2021", "2021-03-14 10:00", "",
                            "abc", "12021-01-01", "2021-003-01", "2021--03", "-2021-03-01", "0-01-01"}) {
        // Set anew for each text, so that a text wrongly accepted does not disturb the checks
        // after it.
        p.SetTGA_Date(EncodeDate(2010, 5, 6));
        p.SetProperty("TGA_DATE", bad);
        EXPECT_EQ(p.TGA_Date(), EncodeDate(2010, 5, 6)) << "text " << bad;
    }
}

TEST(IOParamsProps, PaletteItemsByIndex) {
    TIOParams p;
    // No palette: nothing to read, nothing to write.
    EXPECT_EQ(p.GetProperty("COLORMAPITEM0"), "");
    p.SetProperty("COLORMAPITEM0", "1, 2, 3");
    EXPECT_EQ(p.ColorMapCount(), 0);
    EXPECT_EQ(p.GetProperty("COLORMAPCOUNT"), "0");

    // The entries are blue, green, red; entry 0 holds 1, 2, 3 and therefore reads "3, 2, 1". All
    // entries differ, so the text tells which one was addressed.
    const TRGB map[4] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    ASSERT_TRUE(p.InitColorMap(4, map));
    EXPECT_EQ(p.GetProperty("COLORMAPCOUNT"), "4");
    EXPECT_EQ(p.GetProperty("COLORMAPITEM0"), "3, 2, 1");
    EXPECT_EQ(p.GetProperty("colormapitem3"), "12, 11, 10");
    // The rest of the name that is no number addresses entry 0.
    EXPECT_EQ(p.GetProperty("COLORMAPITEM"), "3, 2, 1");
    EXPECT_EQ(p.GetProperty("COLORMAPITEMX"), "3, 2, 1");
    EXPECT_EQ(p.GetProperty("COLORMAPITEMCOUNT"), "3, 2, 1");
    EXPECT_EQ(p.GetProperty("COLORMAPITEM99999999999"), "3, 2, 1"); // beyond 32 bits: no number
    // Outside the palette: an empty answer, and writes are ignored.
    for (const char* name : {"COLORMAPITEM4", "COLORMAPITEM-1", "COLORMAPITEM2147483647",
                             "COLORMAPITEM-2147483648", "COLORMAPITEM$10"}) {
        EXPECT_EQ(p.GetProperty(name), "") << name;
        // White occurs nowhere in the palette, so a write that landed in an entry would show in
        // the comparison after the loop.
        p.SetProperty(name, "255, 255, 255");
    }
    EXPECT_EQ(p.ColorMapCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p.ColorMap()[i], map[i]) << i;

    p.SetProperty("COLORMAPITEM2", "100, 150, 200");
    EXPECT_EQ(p.ColorMap()[2], (TRGB{200, 150, 100}));
    p.SetProperty("COLORMAPCOUNT", "10"); // read-only
    EXPECT_EQ(p.ColorMapCount(), 4);
}

// Names that go through their setters keep the couplings; the others write one field.
TEST(IOParamsProps, SettersCarryTheirCouplings) {
    TIOParams p;
    // The image indexes of the formats move together: one write by any of these names must reach
    // the common index and all the others.
    p.SetProperty("GIF_IMAGEINDEX", "2");
    for (int32_t v : {p.RS_ImageIndexEx(), p.TIFF_ImageIndex(), p.GIF_ImageIndex(), p.DCX_ImageIndex(),
                      p.ICO_ImageIndex(), p.CUR_ImageIndex()})
        EXPECT_EQ(v, 2);
    for (const char* name :
         {"TIFF_IMAGEINDEX", "DCX_IMAGEINDEX", "ICO_IMAGEINDEX", "CUR_IMAGEINDEX", "IMAGEINDEX"}) {
        p.SetProperty(name, "4");
        EXPECT_EQ(p.GetProperty("GIF_IMAGEINDEX"), "4") << name;
        // Back to 0, so the next name has to bring the 4 itself and cannot profit from the one
        // before.
        p.SetProperty("GIF_IMAGEINDEX", "0");
    }
    // The counts are coupled in the same way. The TIFF and GIF counts cannot be written by name,
    // yet they follow a write to one of the others.
    p.SetProperty("AVI_FRAMECOUNT", "5");
    for (int32_t v : {p.ImageCount(), p.TIFF_ImageCount(), p.GIF_ImageCount(), p.AVI_FrameCount(),
                      p.MEDIAFILE_FrameCount()})
        EXPECT_EQ(v, 5);
    p.SetProperty("MEDIAFILE_FRAMECOUNT", "6");
    EXPECT_EQ(p.GetProperty("TIFF_IMAGECOUNT"), "6");
    p.SetProperty("IMAGECOUNT", "9");
    EXPECT_EQ(p.GetProperty("GIF_IMAGECOUNT"), "9");

    p.SetProperty("WIDTH", "640");
    p.SetProperty("HEIGHT", "480");
    // Writing the size also sets the size to load to.
    EXPECT_EQ(p.LoadToWidth(), 640);
    EXPECT_EQ(p.LoadToHeight(), 480);
    p.SetProperty("DPIY", "150");
    EXPECT_EQ(p.EXIF_YResolution(), 150.0);
    // The orientation is coupled in both directions: the TIFF name changes the EXIF value, and the
    // EXIF name changes the TIFF value.
    p.SetProperty("TIFF_ORIENTATION", "6");
    EXPECT_EQ(p.EXIF_Orientation(), 6);
    p.SetProperty("EXIF_ORIENTATION", "8");
    EXPECT_EQ(p.TIFF_Orientation(), 8);
    p.SetProperty("ENABLEADJUSTORIENTATION", "1");
    EXPECT_TRUE(p.TIFF_EnableAdjustOrientation());
    EXPECT_TRUE(p.JPEG_EnableAdjustOrientation());
    p.SetProperty("GETTHUMBNAIL", "1");
    EXPECT_TRUE(p.JPEG_GetExifThumbnail());
    EXPECT_TRUE(p.RAW_GetExifThumbnail());
    EXPECT_TRUE(p.RSN_GetThumbnail());
    // Switched off first, so that the JPEG name alone must turn the common flag on again; that
    // coupling also works from the format to the common flag.
    p.SetProperty("GETTHUMBNAIL", "0");
    p.SetProperty("JPEG_GETEXIFTHUMBNAIL", "1");
    EXPECT_TRUE(p.GetThumbnail());
    p.SetProperty("ORIGINALWIDTH", "800");
    EXPECT_EQ(p.GetProperty("JPEG_ORIGINALWIDTH"), "800");
    p.SetProperty("RSN_VERSION", "10310");
    p.SetProperty("RSN_LAYERCOUNT", "3");
    EXPECT_EQ(p.RSN_Version(), 10310);
    EXPECT_EQ(p.RSN_LayerCount(), 3);

    // Written directly: no coupling.
    TIOParams q;
    q.SetProperty("TIFF_ENABLEADJUSTORIENTATION", "1");
    EXPECT_FALSE(q.EnableAdjustOrientation());
    EXPECT_FALSE(q.JPEG_EnableAdjustOrientation());
    // Contrast with the JPEG thumbnail name above, which does set the common flag. GETTHUMBNAIL
    // reaches the RAW and RSN flags, but writing those does not reach back.
    q.SetProperty("RAW_GETEXIFTHUMBNAIL", "1");
    EXPECT_FALSE(q.GetThumbnail());
    q.SetProperty("RSN_GETTHUMBNAIL", "1");
    EXPECT_FALSE(q.GetThumbnail());
}

TEST(IOParamsProps, EXIFPresentTagsFollowTheWrites) {
    // Counts how often the tag occurs instead of only finding it, so a tag entered twice shows as
    // 2.
    auto count = [](const TIOParams& p, int32_t Tag) {
        int n = 0;
        for (int32_t t : p.EXIF_Tags())
            n += t == Tag;
        return n;
    };
    TIOParams p;
    p.SetProperty("EXIF_FLASH", "16");
    // The second write of the same value must not add the tag again.
    p.SetProperty("EXIF_FLASH", "16");
    EXPECT_EQ(count(p, 0x9209), 1);
    // Bad text stores -1, which stands for an absent value here, and the tag goes with it.
    p.SetProperty("EXIF_FLASH", "x");
    EXPECT_EQ(p.EXIF_Flash(), -1);
    EXPECT_EQ(count(p, 0x9209), 0);

    // For the exposure time 0 is a value and a negative number means absent. Its bad-text default
    // is 0, so the tag is added; only the -1 below takes it away.
    p.SetProperty("EXIF_EXPOSURETIME", "x");
    EXPECT_EQ(p.EXIF_ExposureTime(), 0.0);
    EXPECT_EQ(count(p, 0x829A), 1);
    p.SetProperty("EXIF_EXPOSURETIME", "-1");
    EXPECT_EQ(count(p, 0x829A), 0);

    // Every tagged name: a value adds its tag, the bad-text default of a name whose
    // default is the absent value removes it.
    struct {
        const char* Name;
        int32_t Tag;
    } tagged[] = {{"EXIF_EXPOSURETIME", 0x829A},
                  {"EXIF_FNUMBER", 0x829D},
                  {"EXIF_EXPOSUREPROGRAM", 0x8822},
                  {"EXIF_COMPRESSEDBITSPERPIXEL", 0x9102},
                  {"EXIF_SHUTTERSPEEDVALUE", 0x9201},
                  {"EXIF_APERTUREVALUE", 0x9202},
                  {"EXIF_BRIGHTNESSVALUE", 0x9203},
                  {"EXIF_EXPOSUREBIASVALUE", 0x9204},
                  {"EXIF_MAXAPERTUREVALUE", 0x9205},
                  {"EXIF_SUBJECTDISTANCE", 0x9206},
                  {"EXIF_METERINGMODE", 0x9207},
                  {"EXIF_LIGHTSOURCE", 0x9208},
                  {"EXIF_FLASH", 0x9209},
                  {"EXIF_FOCALLENGTH", 0x920A},
                  {"EXIF_COLORSPACE", 0xA001},
                  {"EXIF_EXIFIMAGEWIDTH", 0xA002},
                  {"EXIF_EXIFIMAGEHEIGHT", 0xA003},
                  {"EXIF_FOCALPLANEXRESOLUTION", 0xA20E},
                  {"EXIF_FOCALPLANEYRESOLUTION", 0xA20F},
                  {"EXIF_FOCALPLANERESOLUTIONUNIT", 0xA210},
                  {"EXIF_EXPOSUREINDEX", 0xA215},
                  {"EXIF_SENSINGMETHOD", 0xA217},
                  {"EXIF_FILESOURCE", 0xA300},
                  {"EXIF_SCENETYPE", 0xA301}};
    for (const auto& t : tagged) {
        SCOPED_TRACE(t.Name);
        TIOParams q;
        q.SetProperty(t.Name, "3");
        EXPECT_EQ(count(q, t.Tag), 1);
        q.SetProperty(t.Name, "abc");
        // The exposure time is the one name in the table whose bad-text default still counts as a
        // value.
        const bool defaultIsAbsent = std::string(t.Name) != "EXIF_EXPOSURETIME";
        EXPECT_EQ(count(q, t.Tag), defaultIsAbsent ? 0 : 1);
    }
}

TEST(IOParamsProps, NamesOfTheOwningComponent) {
    TFakeIO io;
    TIOParams p(&io);
    // The flag belongs to the component: reads and writes go through to it, so a change made there
    // directly is seen at once.
    EXPECT_EQ(p.GetProperty("ABORTING"), "0");
    io.Aborting = true;
    EXPECT_EQ(p.GetProperty("aborting"), "1");
    p.SetProperty("ABORTING", "0");
    EXPECT_FALSE(io.Aborting);
    p.SetProperty("ABORTING", "True");
    EXPECT_TRUE(io.Aborting);

    // The frame names read the PDF viewer's page while one is active; the per-format
    // names keep the stored index.
    TFakePdfViewer pdf;
    io.Pdf = &pdf;
    // The write goes to the viewer and to the stored index. That is why the TIFF name still reads
    // 3 after the viewer has turned to page 5, and why the common name returns to 3 once the
    // viewer is gone.
    p.SetProperty("IMAGEINDEX", "3");
    EXPECT_EQ(pdf.Page, 3);
    pdf.Page = 5;
    EXPECT_EQ(p.GetProperty("IMAGEINDEX"), "5");
    EXPECT_EQ(p.GetProperty("TIFF_IMAGEINDEX"), "3");
    EXPECT_EQ(p.GetProperty("IMAGECOUNT"), "12");
    io.Pdf = nullptr;
    EXPECT_EQ(p.GetProperty("IMAGEINDEX"), "3");

    // The resolution tells the component.
    const int before = io.DpiChanges;
    p.SetProperty("DPIX", "96");
    // Asks for at least one more call and not for an exact number, so the setter may tell the
    // component more than once.
    EXPECT_GT(io.DpiChanges, before);
}

// A setter's error behind the EXIF numbers, TGA_ASPECTRATIO, TGA_GAMMA and J2000_RATE is
// swallowed; the other names let it through to the caller.
TEST(IOParamsProps, SetterErrorsOfNumberNamesAreSwallowed) {
    TFakeIO io;
    TIOParams p(&io);
    // From here on each notification of a changed resolution throws, which gives the setters an
    // error to raise.
    io.ThrowOnDpi = true;
    // The value is stored before the component is told, so it stays although the error was
    // swallowed.
    EXPECT_NO_THROW(p.SetProperty("EXIF_XRESOLUTION", "72"));
    EXPECT_EQ(p.DpiX(), 72);
    EXPECT_NO_THROW(p.SetProperty("EXIF_YRESOLUTION", "73"));
    EXPECT_EQ(p.DpiY(), 73);
    // DPIX raises the same error from the same component, but this name hands it on. The caller
    // must expect the new value to be in place nevertheless.
    EXPECT_THROW(p.SetProperty("DPIX", "96"), Exception);
    EXPECT_EQ(p.DpiX(), 96); // stored before the component was told
}

TEST(IOParamsProps, ReadOnlyDescriptions) {
    TIOParams p;
    // The position in the array is the ordinal written below, so the texts must stay in the order
    // of the enumeration; the same goes for the photometric texts.
    const char* compressions[] = {"UNCOMPRESSED", "CCITT1D", "G3FAX1D",  "G3FAX2D", "G4FAX",   "LZW",
                                  "OLDJPEG",      "JPEG",    "PACKBITS", "ZIP",     "DEFLATE", "UNKNOWN"};
    for (int i = 0; i < 12; ++i) {
        p.SetProperty("TIFF_COMPRESSION", std::to_string(i));
        EXPECT_EQ(p.GetProperty("TIFF_COMPRESSIONSTR"), compressions[i]) << i;
    }
    const char* photometric[] = {"WB", "BW", "RGB", "RGBPAL", "TRANSPMASK", "CMYK", "YCBCR", "CIELAB"};
    for (int i = 0; i < 8; ++i) {
        p.SetProperty("TIFF_PHOTOMETINTEPRET", std::to_string(i));
        EXPECT_EQ(p.GetProperty("TIFF_PHOTOMETINTEPRETSTR"), photometric[i]) << i;
    }
    p.SetFileName("/tmp/a.png");
    // Ignored, since the name only reads: the file name set through the setter stays.
    p.SetProperty("FILENAME", "/tmp/b.png");
    EXPECT_EQ(p.GetProperty("FILENAME"), "/tmp/a.png");
    // The last two texts are compared with what the methods return, so this checks the binding of
    // the names and not the wording.
    EXPECT_EQ(p.GetProperty("IMAGEINFOSTR"), p.ImageInfoStr());
    EXPECT_EQ(p.GetProperty("FILETYPESTR"), p.FileTypeStr());
}

namespace {

// Writes a value of every writable name (numbers given with a comma too) and returns
// every name's text.
std::map<std::string, std::string> Exercise() {
    // Free parameters have no abort flag, so ABORTING is left out below. The palette is needed for
    // the entry that NameOf addresses.
    TIOParams p;
    EXPECT_TRUE(p.InitColorMap(16, nullptr));
    for (const TNameCase& c : kNames) {
        if (c.ReadOnly || std::string(c.Name) == "ABORTING")
            continue;
        // All names are written to one object, so a coupled name can change what an earlier one
        // wrote. The result is still the same on each run, because the order is fixed by kNames.
        p.SetProperty(NameOf(c), ValueFor(c, p.GetProperty(NameOf(c))));
    }
    // These replace the common test number with texts that depend on the decimal separator: a
    // comma, a dot with several digits, a negative fraction and an exponent.
    p.SetProperty("HDP_IMAGEQUALITY", "0,75");
    p.SetProperty("RAW_GAMMA", "1234.5678");
    p.SetProperty("TGA_GAMMA", "-0,001");
    p.SetProperty("EXIF_GPSALTITUDE", "1e-7");
    // The loop left 37 in these four; they get other values before the snapshot is taken.
    p.SetSamplesPerPixel(4);
    p.SetBitsPerSample(8);
    p.SetOriginalWidth(12345);
    p.SetOriginalHeight(6789);
    return Snapshot(p);
}

void CheckExerciseTexts(const std::map<std::string, std::string>& Texts) {
    // Fixed texts for the reference run. Comparing two runs alone would not notice a form that is
    // wrong in both.
    EXPECT_EQ(Texts.at("HDP_IMAGEQUALITY"), "0.75");
    EXPECT_EQ(Texts.at("RAW_GAMMA"), "1234.5678");
    EXPECT_EQ(Texts.at("TGA_GAMMA"), "-0.001");
    EXPECT_EQ(Texts.at("EXIF_GPSALTITUDE"), "1E-7");
    EXPECT_EQ(Texts.at("TGA_DATE"), "2021-03-14");
    EXPECT_EQ(Texts.at("EXIF_XRESOLUTION"), "12.625");
}

// Restores the process-wide C locale when a test ends, also when FAIL or ASSERT returns early;
// otherwise the German separator would reach the tests that run later.
class TScopedCLocale {
  public:
    // With a null second argument setlocale only reports the current setting. The text is copied
    // into a string because a later call to setlocale may overwrite it.
    TScopedCLocale() : fSaved(std::setlocale(LC_ALL, nullptr)) {}
    ~TScopedCLocale() { std::setlocale(LC_ALL, fSaved.c_str()); }

  private:
    std::string fSaved;
};

constexpr const char* kGerman = "de_DE.UTF-8";

// Shows which decimal separator the C library uses at the moment: "0.5" in the default locale and
// "0,5" under the German one.
std::string PrintfHalf() {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f", 0.5);
    return buf;
}

} // namespace

TEST(IOParamsProps, TextsAreTheSameUnderAGermanCLocale) {
    // The reference has to be made before the locale is switched.
    const auto reference = Exercise();
    CheckExerciseTexts(reference);
    // Must stand before the call to setlocale, since it saves whatever is in effect when it is
    // created.
    TScopedCLocale restore;
    // setlocale returns null and changes nothing when the locale is not installed. The test then
    // fails with a hint instead of comparing two runs under the same locale.
    if (!std::setlocale(LC_ALL, kGerman))
        FAIL() << test::NotInstalled(std::string("the locale ") + kGerman, "locales-all");
    // Proves that the switch works for number output; without that the comparison below would pass
    // for no reason.
    ASSERT_EQ(PrintfHalf(), "0,5") << "the German locale is not in effect";
    const auto german = Exercise();
    EXPECT_EQ(german, reference);
}

TEST(IOParamsProps, TextsAreTheSameUnderAGermanGlobalLocale) {
    const auto reference = Exercise();
    // Making a named C++ locale global also sets the C locale, so that one has to be restored here
    // too.
    TScopedCLocale restore;
    std::locale german;
    // The constructor throws a runtime_error for a locale that is not installed, where setlocale
    // would return null.
    try {
        german = std::locale(kGerman);
    } catch (const std::runtime_error&) {
        FAIL() << test::NotInstalled(std::string("the locale ") + kGerman, "locales-all");
    }
    // Streams created from now on take the German locale. global returns the one before it, which
    // is put back before the results are compared.
    const std::locale old = std::locale::global(german);
    const auto texts = Exercise();
    std::locale::global(old);
    EXPECT_EQ(texts, reference);
}
