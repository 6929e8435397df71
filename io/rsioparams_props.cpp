// TIOParams: the parameters by name (GetProperty, SetProperty). One table holds every
// name with its kind, its accessors and the default that a bad text stores; both
// directions work from it. The lookup tests the names in table order and takes the first
// equal one; only the COLORMAPITEM prefix could make the order matter, and it comes
// before COLORMAPCOUNT.
#include "rsioparams_props.h"

#include <iterator>
#include <string>
#include <string_view>

#include "datetime.h"
#include "rsioparams.h"
#include "rsutils_sys.h"
#include "rsutils_text.h"
#include "sysutils.h"

namespace rs {

namespace {

using TGetI = int32_t (*)(TIOParams&);
using TSetI = void (*)(TIOParams&, int32_t);
using TGetD = double (*)(TIOParams&);
using TSetD = void (*)(TIOParams&, double);
using TGetC = TRGB (*)(TIOParams&);
using TSetC = void (*)(TIOParams&, TRGB);
using TGetS = std::string (*)(TIOParams&);
using TSetS = void (*)(TIOParams&, const std::string&);

enum : uint8_t {
    pfPrefix = 1,        // COLORMAPITEM followed by a palette index
    pfCatchSetter = 2,   // an error raised by the setter is swallowed
    pfKeepOnBadText = 4, // a text that is no integer leaves the value as it is
};

// One name. Exactly one accessor pair is set for the kind (integer and both Boolean kinds
// use GetI/SetI, number and date GetD/SetD, colour GetC/SetC, text GetS/SetS); a string
// pair on another kind replaces the kind's conversion (ABORTING). A null setter makes the
// name read-only.
struct TPropEntry {
    const char* Name;
    TIOPropKind Kind;
    uint8_t Flags = 0;
    double Default = 0;       // integer and number kinds: what a bad text stores
    int32_t OrdinalCount = 0; // enumerations: ordinals 0..OrdinalCount-1 are valid
    TGetI GetI = nullptr;
    TSetI SetI = nullptr;
    TGetD GetD = nullptr;
    TSetD SetD = nullptr;
    TGetC GetC = nullptr;
    TSetC SetC = nullptr;
    TGetS GetS = nullptr;
    TSetS SetS = nullptr;
};

// Entry makers. P is the property of TIOParams (P() reads, SetP(v) writes; the setters
// carry the couplings of the coupled properties).
#define RS_INT_F(N, P, D, F)                                                                                 \
    {                                                                                                        \
        .Name = N, .Kind = TIOPropKind::pkInteger, .Flags = F, .Default = D,                                 \
        .GetI = [](TIOParams& p) -> int32_t { return p.P(); },                                               \
        .SetI = [](TIOParams& p, int32_t v) { p.Set##P(v); }                                                 \
    }
#define RS_INT(N, P, D) RS_INT_F(N, P, D, 0)
#define RS_INT_R(N, P)                                                                                       \
    {                                                                                                        \
        .Name = N, .Kind = TIOPropKind::pkInteger, .GetI = [](TIOParams& p) -> int32_t { return p.P(); }     \
    }
#define RS_INT_X(N, P, I)                                                                                    \
    {                                                                                                        \
        .Name = N, .Kind = TIOPropKind::pkInteger, .GetI = [](TIOParams& p) -> int32_t { return p.P(I); },   \
        .SetI = [](TIOParams& p, int32_t v) { p.Set##P(I, v); }                                              \
    }
// An enumeration read and written as its ordinal; one beyond Last (its last value) is
// treated as a text that is no number.
#define RS_ENUM(N, P, T, Last, D)                                                                            \
    {                                                                                                        \
        .Name = N, .Kind = TIOPropKind::pkInteger, .Default = D,                                             \
        .OrdinalCount = static_cast<int32_t>(T::Last) + 1,                                                   \
        .GetI = [](TIOParams& p) -> int32_t { return static_cast<int32_t>(p.P()); },                         \
        .SetI = [](TIOParams& p, int32_t v) { p.Set##P(static_cast<T>(v)); }                                 \
    }
#define RS_BOOL_K(N, P, K)                                                                                   \
    {                                                                                                        \
        .Name = N, .Kind = K, .GetI = [](TIOParams& p) -> int32_t { return p.P() ? 1 : 0; },                 \
        .SetI = [](TIOParams& p, int32_t v) { p.Set##P(v != 0); }                                            \
    }
#define RS_BOOL(N, P) RS_BOOL_K(N, P, TIOPropKind::pkBoolean)
#define RS_BOOLNEG(N, P) RS_BOOL_K(N, P, TIOPropKind::pkBooleanNeg)
#define RS_NUM_F(N, P, D, F)                                                                                 \
    {                                                                                                        \
        .Name = N, .Kind = TIOPropKind::pkNumber, .Flags = F, .Default = D,                                  \
        .GetD = [](TIOParams& p) -> double { return p.P(); },                                                \
        .SetD = [](TIOParams& p, double v) { p.Set##P(v); }                                                  \
    }
#define RS_NUM(N, P, D) RS_NUM_F(N, P, D, 0)
// The EXIF numbers that go through setters keeping the present-tag list (and the
// resolutions, whose setters notify the owner): a setter's error is swallowed.
#define RS_NUM_C(N, P, D) RS_NUM_F(N, P, D, pfCatchSetter)
#define RS_NUM_X(N, P, I)                                                                                    \
    {                                                                                                        \
        .Name = N, .Kind = TIOPropKind::pkNumber, .GetD = [](TIOParams& p) -> double { return p.P(I); },     \
        .SetD = [](TIOParams& p, double v) { p.Set##P(I, v); }                                               \
    }
#define RS_COLOR(N, P)                                                                                       \
    {                                                                                                        \
        .Name = N, .Kind = TIOPropKind::pkColor, .GetC = [](TIOParams& p) -> TRGB { return p.P(); },         \
        .SetC = [](TIOParams& p, TRGB v) { p.Set##P(v); }                                                    \
    }
#define RS_TEXT(N, P)                                                                                        \
    {                                                                                                        \
        .Name = N, .Kind = TIOPropKind::pkText, .GetS = [](TIOParams& p) -> std::string { return p.P(); },   \
        .SetS = [](TIOParams& p, const std::string& v) { p.Set##P(v); }                                      \
    }
#define RS_TEXT_R(N, P)                                                                                      \
    {                                                                                                        \
        .Name = N, .Kind = TIOPropKind::pkText, .GetS = [](TIOParams& p) -> std::string { return p.P(); }    \
    }
#define RS_WIC(N, Part)                                                                                      \
    {                                                                                                        \
        .Name = N, .Kind = TIOPropKind::pkText,                                                              \
        .GetS = [](TIOParams& p) -> std::string { return p.WIC_CodecInfo().Part; },                          \
        .SetS = [](TIOParams& p, const std::string& v) {                                                     \
            TRSWicCodecInfo info = p.WIC_CodecInfo();                                                        \
            info.Part = v;                                                                                   \
            p.SetWIC_CodecInfo(info);                                                                        \
        }                                                                                                    \
    }

std::string TIFFCompressionText(TIOParams& p) {
    static constexpr const char* Names[] = {"UNCOMPRESSED", "CCITT1D", "G3FAX1D",  "G3FAX2D", "G4FAX",  "LZW",
                                            "OLDJPEG",      "JPEG",    "PACKBITS", "ZIP",     "DEFLATE"};
    const auto i = static_cast<std::size_t>(p.TIFF_Compression());
    return i < std::size(Names) ? Names[i] : "UNKNOWN";
}

std::string TIFFPhotometText(TIOParams& p) {
    static constexpr const char* Names[] = {"WB",         "BW",   "RGB",   "RGBPAL",
                                            "TRANSPMASK", "CMYK", "YCBCR", "CIELAB"};
    const auto i = static_cast<std::size_t>(p.TIFF_PhotometInterpret());
    return i < std::size(Names) ? Names[i] : "UNKNOWN";
}

// The abort flag of the owning I/O component; free parameters have none.
std::string AbortingText(TIOParams& p) {
    const IRSIOParamsOwner* io = p.RastrumIO();
    return io ? BoolToStr01W(io->IOParamsAborting()) : std::string();
}

void SetAbortingText(TIOParams& p, const std::string& v) {
    if (IRSIOParamsOwner* io = p.RastrumIO())
        io->SetIOParamsAborting(ParseBoolStrW(v));
}

const TPropEntry kProps[] = {
    // General
    RS_TEXT_R("FILENAME", FileName),
    RS_TEXT_R("FILETYPESTR", FileTypeStr),
    RS_TEXT_R("IMAGEINFOSTR", ImageInfoStr),
    RS_INT_R("FILETYPE", FileType),
    RS_INT("BITSPERSAMPLE", BitsPerSample, 8),
    // 8 is no sample count of any format: a text that is no number keeps the value.
    RS_INT_F("SAMPLESPERPIXEL", SamplesPerPixel, 8, pfKeepOnBadText),
    RS_INT("WIDTH", Width, 1),
    RS_INT("HEIGHT", Height, 1),
    RS_INT("DPIX", DpiX, 1),
    RS_INT("DPIY", DpiY, 1),
    {.Name = "COLORMAPITEM", .Kind = TIOPropKind::pkColor, .Flags = pfPrefix},
    RS_INT_R("COLORMAPCOUNT", ColorMapCount),
    RS_BOOL("ISNATIVEPIXELFORMAT", NativePixelFormat),
    RS_BOOL("ENABLEADJUSTORIENTATION", EnableAdjustOrientation),
    {.Name = "ABORTING", .Kind = TIOPropKind::pkBoolean, .GetS = AbortingText, .SetS = SetAbortingText},

    // TIFF
    RS_ENUM("TIFF_COMPRESSION", TIFF_Compression, TIOTIFFCompression, ioTIFF_UNKNOWN, 0),
    RS_INT("TIFF_IMAGEINDEX", TIFF_ImageIndex, 0),
    RS_INT("TIFF_SUBINDEX", TIFF_SubIndex, 0),
    RS_INT_R("TIFF_IMAGECOUNT", TIFF_ImageCount),
    RS_INT("TIFF_JPEGQUALITY", TIFF_JPEGQuality, 0),
    RS_INT("TIFF_ZIPCOMPRESSION", TIFF_ZIPCompression, 0),
    RS_INT("TIFF_STRIPCOUNT", TIFF_StripCount, 0),
    RS_ENUM("TIFF_PHOTOMETINTEPRET", TIFF_PhotometInterpret, TIOTIFFPhotometInterpret, ioTIFF_CIELAB, 0),
    RS_INT("TIFF_PLANARCONF", TIFF_PlanarConf, 0),
    RS_INT("TIFF_NEWSUBFILETYPE", TIFF_NewSubfileType, 0),
    RS_INT("TIFF_XPOS", TIFF_XPos, 0),
    RS_INT("TIFF_YPOS", TIFF_YPos, 0),
    RS_INT("TIFF_GETTILE", TIFF_GetTile, -1),
    RS_TEXT("TIFF_DOCUMENTNAME", TIFF_DocumentName),
    RS_TEXT("TIFF_IMAGEDESCRIPTION", TIFF_ImageDescription),
    RS_TEXT("TIFF_PAGENAME", TIFF_PageName),
    RS_INT("TIFF_PAGENUMBER", TIFF_PageNumber, 0),
    RS_INT("TIFF_PAGECOUNT", TIFF_PageCount, 0),
    RS_ENUM("TIFF_JPEGCOLORSPACE", TIFF_JPEGColorSpace, TIOJPEGColorspace, ioJPEG_YCbCrK, 0),
    RS_INT("TIFF_FILLORDER", TIFF_FillOrder, 1),
    RS_INT("TIFF_ORIENTATION", TIFF_Orientation, 1),
    RS_ENUM("TIFF_BYTEORDER", TIFF_ByteOrder, TIOByteOrder, ioLittleEndian, 1),
    RS_BOOL("TIFF_ENABLEADJUSTORIENTATION", TIFF_EnableAdjustOrientation),
    {.Name = "TIFF_COMPRESSIONSTR", .Kind = TIOPropKind::pkText, .GetS = TIFFCompressionText},
    {.Name = "TIFF_PHOTOMETINTEPRETSTR", .Kind = TIOPropKind::pkText, .GetS = TIFFPhotometText},

    // DCX, AVI
    RS_INT("DCX_IMAGEINDEX", DCX_ImageIndex, 0),
    RS_INT("AVI_FRAMECOUNT", AVI_FrameCount, 0),
    RS_NUM("AVI_FRAMEDELAYTIME", AVI_FrameDelayTime, 0),

    // GIF
    RS_INT("GIF_IMAGEINDEX", GIF_ImageIndex, 0),
    RS_INT_R("GIF_IMAGECOUNT", GIF_ImageCount),
    RS_INT("GIF_XPOS", GIF_XPos, 0),
    RS_INT("GIF_YPOS", GIF_YPos, 0),
    RS_INT("GIF_DELAYTIME", GIF_DelayTime, 0),
    RS_BOOL("GIF_TRANSPARENT", GIF_FlagTranspColor),
    RS_COLOR("GIF_TRANSPCOLOR", GIF_TranspColor),
    RS_BOOL("GIF_INTERLACED", GIF_Interlaced),
    RS_INT("GIF_WINWIDTH", GIF_WinWidth, 0),
    RS_INT("GIF_WINHEIGHT", GIF_WinHeight, 0),
    RS_COLOR("GIF_BACKGROUND", GIF_Background),
    RS_INT("GIF_RATIO", GIF_Ratio, 0),
    RS_TEXT("GIF_VERSION", GIF_Version),

    // JPEG
    RS_ENUM("JPEG_COLORSPACE", JPEG_ColorSpace, TIOJPEGColorspace, ioJPEG_YCbCrK, 0),
    RS_INT("JPEG_QUALITY", JPEG_Quality, 0),
    RS_ENUM("JPEG_DCTMETHOD", JPEG_DCTMethod, TIOJPEGDctMethod, ioJPEG_FLOAT, 0),
    RS_BOOL("JPEG_OPTIMALHUFFMAN", JPEG_OptimalHuffman),
    RS_INT("JPEG_SMOOTH", JPEG_Smooth, 0),
    RS_BOOL("JPEG_PROGRESSIVE", JPEG_Progressive),
    RS_INT("JPEG_SCALE_USED", JPEG_Scale_Used, 0),
    RS_ENUM("JPEG_SCALE", JPEG_Scale, TIOJPEGScale, ioJPEG_EIGHTH, 0),
    RS_INT("JPEG_WARNINGTOT", JPEG_WarningTot, 0),
    RS_INT("JPEG_WARNINGCODE", JPEG_WarningCode, 0),
    RS_INT("JPEG_ORIGINALWIDTH", JPEG_OriginalWidth, 0),
    RS_INT("JPEG_ORIGINALHEIGHT", JPEG_OriginalHeight, 0),
    RS_INT("ORIGINALWIDTH", OriginalWidth, 0),
    RS_INT("ORIGINALHEIGHT", OriginalHeight, 0),
    RS_ENUM("JPEG_CROMASUBSAMPLING", JPEG_CromaSubsampling, TIOJPEGCromaSubsampling, ioJPEG_NONE, 1),
    RS_BOOL("JPEG_ENABLEADJUSTORIENTATION", JPEG_EnableAdjustOrientation),
    RS_BOOL("JPEG_GETEXIFTHUMBNAIL", JPEG_GetExifThumbnail),

    // PCX, BMP, raw pixels
    RS_INT("PCX_VERSION", PCX_Version, 0),
    RS_ENUM("PCX_COMPRESSION", PCX_Compression, TIOPCXCompression, ioPCX_RLE, 0),
    RS_ENUM("BMP_VERSION", BMP_Version, TIOBMPVersion, ioBMP_V5, 0),
    RS_ENUM("BMP_COMPRESSION", BMP_Compression, TIOBMPCompression, ioBMP_RLE, 0),
    RS_BOOL("BMP_HANDLETRANSPARENCY", BMP_HandleTransparency),
    RS_ENUM("BMPRAW_CHANNELORDER", BMPRAW_ChannelOrder, TIOBMPRAWChannelOrder, coBGR, 0),
    RS_ENUM("BMPRAW_PLANES", BMPRAW_Planes, TIOBMPRAWPlanes, plPlanar, 0),
    RS_INT("BMPRAW_ROWALIGN", BMPRAW_RowAlign, 8),
    RS_INT("BMPRAW_HEADERSIZE", BMPRAW_HeaderSize, 0),
    RS_ENUM("BMPRAW_DATAFORMAT", BMPRAW_DataFormat, TIOBMPRAWDataFormat, dfTextHex, 0),

    // ICO, CUR
    RS_INT("ICO_IMAGEINDEX", ICO_ImageIndex, 0),
    RS_COLOR("ICO_BACKGROUND", ICO_Background),
    RS_INT("CUR_IMAGEINDEX", CUR_ImageIndex, 0),
    RS_INT("CUR_XHOTSPOT", CUR_XHotSpot, 0),
    RS_INT("CUR_YHOTSPOT", CUR_YHotSpot, 0),
    RS_COLOR("CUR_BACKGROUND", CUR_Background),

    // PNG, PSD, HD Photo
    RS_ENUM("PNG_FILTER", PNG_Filter, TIOPNGFilter, ioPNG_FILTER_ALL, 0),
    RS_INT("PNG_COMPRESSION", PNG_Compression, 1),
    RS_BOOL("PNG_INTERLACED", PNG_Interlaced),
    RS_COLOR("PNG_BACKGROUND", PNG_Background),
    RS_BOOL("PSD_LOADLAYERS", PSD_LoadLayers),
    RS_BOOL("PSD_REPLACELAYERS", PSD_ReplaceLayers),
    RS_BOOL("PSD_HASPREMULTIPLIEDALPHA", PSD_HasPremultipliedAlpha),
    RS_BOOL("PSD_HASMERGEDIMAGE", PSD_HasMergedImage),
    RS_NUM("HDP_IMAGEQUALITY", HDP_ImageQuality, 0.9),
    RS_BOOL("HDP_LOSSLESS", HDP_Lossless),

    // TGA
    RS_INT("TGA_XPOS", TGA_XPos, 0),
    RS_INT("TGA_YPOS", TGA_YPos, 0),
    RS_BOOL("TGA_COMPRESSED", TGA_Compressed),
    RS_TEXT("TGA_DESCRIPTOR", TGA_Descriptor),
    RS_TEXT("TGA_AUTHOR", TGA_Author),
    RS_TEXT("TGA_IMAGENAME", TGA_ImageName),
    {.Name = "TGA_DATE",
     .Kind = TIOPropKind::pkDate,
     .GetD = [](TIOParams& p) -> double { return p.TGA_Date(); },
     .SetD = [](TIOParams& p, double v) { p.SetTGA_Date(v); }},
    RS_COLOR("TGA_BACKGROUND", TGA_Background),
    RS_NUM_C("TGA_ASPECTRATIO", TGA_AspectRatio, 0),
    RS_NUM_C("TGA_GAMMA", TGA_Gamma, 0),
    RS_BOOL("TGA_GRAYLEVEL", TGA_GrayLevel),

    // JPEG 2000
    RS_ENUM("J2000_COLORSPACE", J2000_ColorSpace, TIOJ2000ColorSpace, ioJ2000_YCbCr, 0),
    RS_NUM_C("J2000_RATE", J2000_Rate, 0),
    RS_ENUM("J2000_SCALABLEBY", J2000_ScalableBy, TIOJ2000ScalableBy, ioJ2000_Resolution, 0),

    // PostScript, PDF
    RS_INT("PS_PAPERWIDTH", PS_PaperWidth, 595),
    RS_INT("PS_PAPERHEIGHT", PS_PaperHeight, 842),
    RS_ENUM("PS_COMPRESSION", PS_Compression, TIOPSCompression, ioPS_JPEG, 0),
    RS_TEXT("PS_TITLE", PS_Title),
    RS_INT("PDF_PAPERWIDTH", PDF_PaperWidth, 595),
    RS_INT("PDF_PAPERHEIGHT", PDF_PaperHeight, 842),
    RS_INT("PDF_PAGEMARGIN", PDF_PageMargin, 0),
    RS_ENUM("PDF_COMPRESSION", PDF_Compression, TIOPDFCompression, ioPDF_LZW, 0),
    RS_TEXT("PDF_TITLE", PDF_Title),
    RS_TEXT("PDF_AUTHOR", PDF_Author),
    RS_TEXT("PDF_SUBJECT", PDF_Subject),
    RS_TEXT("PDF_KEYWORDS", PDF_Keywords),
    RS_TEXT("PDF_CREATOR", PDF_Creator),
    RS_TEXT("PDF_PRODUCER", PDF_Producer),
    RS_TEXT("PDF_CREATEDATE", PDF_CreateDate),
    RS_TEXT("PDF_MODDATE", PDF_ModifyDate),
    RS_TEXT("PDF_FILEVERSION", PDF_FileVersion),

    // EXIF
    RS_BOOL("EXIF_HASEXIF", EXIF_HasEXIFData),
    RS_TEXT("EXIF_IMAGEDESCRIPTION", EXIF_ImageDescription),
    RS_TEXT("EXIF_MAKE", EXIF_Make),
    RS_TEXT("EXIF_MODEL", EXIF_Model),
    RS_INT("EXIF_ORIENTATION", EXIF_Orientation, 0),
    RS_NUM_C("EXIF_XRESOLUTION", EXIF_XResolution, 0),
    RS_NUM_C("EXIF_YRESOLUTION", EXIF_YResolution, 0),
    RS_INT("EXIF_RESOLUTIONUNIT", EXIF_ResolutionUnit, 0),
    RS_TEXT("EXIF_SOFTWARE", EXIF_Software),
    RS_TEXT("EXIF_DATETIME", EXIF_DateTime),
    RS_NUM_X("EXIF_WHITEPOINT0", EXIF_WhitePoint, 0),
    RS_NUM_X("EXIF_WHITEPOINT1", EXIF_WhitePoint, 1),
    RS_NUM_X("EXIF_YCBCRCOEFFICIENTS0", EXIF_YCbCrCoefficients, 0),
    RS_NUM_X("EXIF_YCBCRCOEFFICIENTS1", EXIF_YCbCrCoefficients, 1),
    RS_NUM_X("EXIF_YCBCRCOEFFICIENTS2", EXIF_YCbCrCoefficients, 2),
    RS_INT("EXIF_YCBCRPOSITIONING", EXIF_YCbCrPositioning, 0),
    RS_TEXT("EXIF_COPYRIGHT", EXIF_Copyright),
    RS_NUM_C("EXIF_EXPOSURETIME", EXIF_ExposureTime, 0),
    RS_NUM_C("EXIF_FNUMBER", EXIF_FNumber, -1),
    RS_INT("EXIF_EXPOSUREPROGRAM", EXIF_ExposureProgram, -1),
    RS_INT_X("EXIF_ISOSPEEDRATINGS0", EXIF_ISOSpeedRatings, 0),
    RS_INT_X("EXIF_ISOSPEEDRATINGS1", EXIF_ISOSpeedRatings, 1),
    RS_TEXT("EXIF_EXIFVERSION", EXIF_ExifVersion),
    RS_TEXT("EXIF_DATETIMEORIGINAL", EXIF_DateTimeOriginal),
    RS_TEXT("EXIF_DATETIMEDIGITIZED", EXIF_DateTimeDigitized),
    RS_NUM_C("EXIF_COMPRESSEDBITSPERPIXEL", EXIF_CompressedBitsPerPixel, 0),
    RS_NUM_C("EXIF_SHUTTERSPEEDVALUE", EXIF_ShutterSpeedValue, -1),
    RS_NUM_C("EXIF_APERTUREVALUE", EXIF_ApertureValue, -1),
    RS_NUM_C("EXIF_BRIGHTNESSVALUE", EXIF_BrightnessValue, -1000),
    RS_NUM_C("EXIF_EXPOSUREBIASVALUE", EXIF_ExposureBiasValue, -1000),
    RS_NUM_C("EXIF_MAXAPERTUREVALUE", EXIF_MaxApertureValue, -1000),
    RS_NUM_C("EXIF_SUBJECTDISTANCE", EXIF_SubjectDistance, -1),
    RS_INT("EXIF_METERINGMODE", EXIF_MeteringMode, -1),
    RS_INT("EXIF_LIGHTSOURCE", EXIF_LightSource, -1),
    RS_INT("EXIF_FLASH", EXIF_Flash, -1),
    RS_NUM_C("EXIF_FOCALLENGTH", EXIF_FocalLength, -1),
    RS_TEXT("EXIF_SUBSECTIME", EXIF_SubsecTime),
    RS_TEXT("EXIF_SUBSECTIMEORIGINAL", EXIF_SubsecTimeOriginal),
    RS_TEXT("EXIF_SUBSECTIMEDIGITIZED", EXIF_SubsecTimeDigitized),
    RS_TEXT("EXIF_FLASHPIXVERSION", EXIF_FlashPixVersion),
    RS_INT("EXIF_COLORSPACE", EXIF_ColorSpace, -1),
    RS_INT("EXIF_EXIFIMAGEWIDTH", EXIF_ExifImageWidth, 0),
    RS_INT("EXIF_EXIFIMAGEHEIGHT", EXIF_ExifImageHeight, 0),
    RS_TEXT("EXIF_RELATEDSOUNDFILE", EXIF_RelatedSoundFile),
    RS_NUM_C("EXIF_FOCALPLANEXRESOLUTION", EXIF_FocalPlaneXResolution, -1),
    RS_NUM_C("EXIF_FOCALPLANEYRESOLUTION", EXIF_FocalPlaneYResolution, -1),
    RS_INT("EXIF_FOCALPLANERESOLUTIONUNIT", EXIF_FocalPlaneResolutionUnit, -1),
    RS_NUM_C("EXIF_EXPOSUREINDEX", EXIF_ExposureIndex, -1),
    RS_INT("EXIF_SENSINGMETHOD", EXIF_SensingMethod, -1),
    RS_INT("EXIF_FILESOURCE", EXIF_FileSource, -1),
    RS_INT("EXIF_SCENETYPE", EXIF_SceneType, -1),
    RS_TEXT("EXIF_USERCOMMENT", EXIF_UserComment),
    RS_TEXT("EXIF_USERCOMMENTCODE", EXIF_UserCommentCode),
    RS_INT("EXIF_EXPOSUREMODE", EXIF_ExposureMode, -1),
    RS_INT("EXIF_WHITEBALANCE", EXIF_WhiteBalance, -1),
    RS_NUM("EXIF_DIGITALZOOMRATIO", EXIF_DigitalZoomRatio, -1),
    RS_INT("EXIF_FOCALLENGTHIN35MMFILM", EXIF_FocalLengthIn35mmFilm, -1),
    RS_INT("EXIF_SCENECAPTURETYPE", EXIF_SceneCaptureType, -1),
    RS_INT("EXIF_GAINCONTROL", EXIF_GainControl, -1),
    RS_INT("EXIF_CONTRAST", EXIF_Contrast, -1),
    RS_INT("EXIF_SATURATION", EXIF_Saturation, -1),
    RS_INT("EXIF_SHARPNESS", EXIF_Sharpness, -1),
    RS_INT("EXIF_SUBJECTDISTANCERANGE", EXIF_SubjectDistanceRange, -1),
    RS_TEXT("EXIF_IMAGEUNIQUEID", EXIF_ImageUniqueID),
    RS_NUM("EXIF_GAMMA", EXIF_Gamma, 0),
    RS_INT("EXIF_SUBJECTLOCATIONX", EXIF_SubjectLocationX, 0),
    RS_INT("EXIF_SUBJECTLOCATIONY", EXIF_SubjectLocationY, 0),
    RS_TEXT("EXIF_ARTIST", EXIF_Artist),
    RS_TEXT("EXIF_XPTITLE", EXIF_XPTitle),
    RS_TEXT("EXIF_XPCOMMENT", EXIF_XPComment),
    RS_TEXT("EXIF_XPAUTHOR", EXIF_XPAuthor),
    RS_TEXT("EXIF_XPKEYWORDS", EXIF_XPKeywords),
    RS_TEXT("EXIF_XPSUBJECT", EXIF_XPSubject),
    RS_INT("EXIF_XPRATING", EXIF_XPRating, -1),
    RS_TEXT("EXIF_CAMERAOWNERNAME", EXIF_CameraOwnerName),
    RS_TEXT("EXIF_BODYSERIALNUMBER", EXIF_BodySerialNumber),
    RS_TEXT("EXIF_LENSMAKE", EXIF_LensMake),
    RS_TEXT("EXIF_LENSMODEL", EXIF_LensModel),
    RS_TEXT("EXIF_LENSSERIALNUMBER", EXIF_LensSerialNumber),

    // GPS
    RS_NUM("EXIF_GPSLATITUDE", EXIF_GPSLatitude, 0),
    RS_NUM("EXIF_GPSLONGITUDE", EXIF_GPSLongitude, 0),
    RS_TEXT("EXIF_GPSVERSIONID", EXIF_GPSVersionID),
    RS_TEXT("EXIF_GPSLATITUDEREF", EXIF_GPSLatitudeRef),
    RS_NUM("EXIF_GPSLATITUDEDEGREES", EXIF_GPSLatitudeDegrees, 0),
    RS_NUM("EXIF_GPSLATITUDEMINUTES", EXIF_GPSLatitudeMinutes, 0),
    RS_NUM("EXIF_GPSLATITUDESECONDS", EXIF_GPSLatitudeSeconds, 0),
    RS_TEXT("EXIF_GPSLONGITUDEREF", EXIF_GPSLongitudeRef),
    RS_NUM("EXIF_GPSLONGITUDEDEGREES", EXIF_GPSLongitudeDegrees, 0),
    RS_NUM("EXIF_GPSLONGITUDEMINUTES", EXIF_GPSLongitudeMinutes, 0),
    RS_NUM("EXIF_GPSLONGITUDESECONDS", EXIF_GPSLongitudeSeconds, 0),
    RS_TEXT("EXIF_GPSALTITUDEREF", EXIF_GPSAltitudeRef),
    RS_NUM("EXIF_GPSALTITUDE", EXIF_GPSAltitude, 0),
    RS_NUM("EXIF_GPSTIMESTAMPHOUR", EXIF_GPSTimeStampHour, 0),
    RS_NUM("EXIF_GPSTIMESTAMPMINUTE", EXIF_GPSTimeStampMinute, 0),
    RS_NUM("EXIF_GPSTIMESTAMPSECOND", EXIF_GPSTimeStampSecond, 0),
    RS_TEXT("EXIF_GPSSATELLITES", EXIF_GPSSatellites),
    RS_TEXT("EXIF_GPSSTATUS", EXIF_GPSStatus),
    RS_TEXT("EXIF_GPSMEASUREMODE", EXIF_GPSMeasureMode),
    RS_NUM("EXIF_GPSDOP", EXIF_GPSDOP, 0),
    RS_TEXT("EXIF_GPSSPEEDREF", EXIF_GPSSpeedRef),
    RS_NUM("EXIF_GPSSPEED", EXIF_GPSSpeed, 0),
    RS_TEXT("EXIF_GPSTRACKREF", EXIF_GPSTrackRef),
    RS_NUM("EXIF_GPSTRACK", EXIF_GPSTrack, 0),
    RS_TEXT("EXIF_GPSIMGDIRECTIONREF", EXIF_GPSImgDirectionRef),
    RS_NUM("EXIF_GPSIMGDIRECTION", EXIF_GPSImgDirection, 0),
    RS_TEXT("EXIF_GPSMAPDATUM", EXIF_GPSMapDatum),
    RS_TEXT("EXIF_GPSDESTLATITUDEREF", EXIF_GPSDestLatitudeRef),
    RS_NUM("EXIF_GPSDESTLATITUDEDEGREES", EXIF_GPSDestLatitudeDegrees, 0),
    RS_NUM("EXIF_GPSDESTLATITUDEMINUTES", EXIF_GPSDestLatitudeMinutes, 0),
    RS_NUM("EXIF_GPSDESTLATITUDESECONDS", EXIF_GPSDestLatitudeSeconds, 0),
    RS_TEXT("EXIF_GPSDESTLONGITUDEREF", EXIF_GPSDestLongitudeRef),
    RS_NUM("EXIF_GPSDESTLONGITUDEDEGREES", EXIF_GPSDestLongitudeDegrees, 0),
    RS_NUM("EXIF_GPSDESTLONGITUDEMINUTES", EXIF_GPSDestLongitudeMinutes, 0),
    RS_NUM("EXIF_GPSDESTLONGITUDESECONDS", EXIF_GPSDestLongitudeSeconds, 0),
    RS_TEXT("EXIF_GPSDESTBEARINGREF", EXIF_GPSDestBearingRef),
    RS_NUM("EXIF_GPSDESTBEARING", EXIF_GPSDestBearing, 0),
    RS_TEXT("EXIF_GPSDESTDISTANCEREF", EXIF_GPSDestDistanceRef),
    RS_NUM("EXIF_GPSDESTDISTANCE", EXIF_GPSDestDistance, 0),
    RS_TEXT("EXIF_GPSDATESTAMP", EXIF_GPSDateStamp),

    // Camera RAW
    RS_BOOL("RAW_HALFSIZE", RAW_HalfSize),
    RS_NUM("RAW_GAMMA", RAW_Gamma, 0),
    RS_NUM("RAW_BRIGHT", RAW_Bright, 0),
    RS_NUM("RAW_REDSCALE", RAW_RedScale, 0),
    RS_NUM("RAW_BLUESCALE", RAW_BlueScale, 0),
    RS_BOOL("RAW_AUTOBRIGHT", RAW_AutoBright),
    RS_BOOL("RAW_QUICKINTERPOLATE", RAW_QuickInterpolate),
    RS_BOOL("RAW_USEAUTOWB", RAW_UseAutoWB),
    RS_BOOL("RAW_USECAMERAWB", RAW_UseCameraWB),
    RS_BOOL("RAW_FOURCOLORRGB", RAW_FourColorRGB),
    RS_TEXT("RAW_CAMERA", RAW_Camera),
    RS_BOOL("RAW_GETEXIFTHUMBNAIL", RAW_GetExifThumbnail),
    RS_BOOL("RAW_AUTOADJUSTCOLORS", RAW_AutoAdjustColors),
    RS_ENUM("RAW_OUTPUTCOLORSPACE", RAW_OutputColorSpace, TRSRAWOutputColorSpace, rsrcsXYZ, 0),
    RS_TEXT("RAW_EXTRAPARAMS", RAW_ExtraParams),

    // Media files
    RS_INT("MEDIAFILE_FRAMECOUNT", MEDIAFILE_FrameCount, 0),
    RS_NUM("MEDIAFILE_FRAMEDELAYTIME", MEDIAFILE_FrameDelayTime, 0),

    // Frames, loading options, metadata, layer files, SVG, WIC
    RS_INT("IMAGEINDEX", ImageIndex, 0),
    RS_INT("IMAGECOUNT", ImageCount, 0),
    RS_BOOL("GETTHUMBNAIL", GetThumbnail),
    RS_BOOL("GETMETADATA", GetMetaData),
    RS_BOOL("ISRESOURCE", IsResource),
    RS_TEXT("XMP_INFO", XMP_Info),
    RS_INT("RSN_COMPRESSION", RSN_Compression, -1),
    RS_TEXT("RSN_DESCRIPTION", RSN_Description),
    {.Name = "RSN_LAYERCOUNT",
     .Kind = TIOPropKind::pkInteger,
     .GetI = [](TIOParams& p) -> int32_t { return p.RSN_LayerCount(); },
     .SetI = [](TIOParams& p, int32_t v) { p.RS_UpdateRSNProps(p.RSN_Version(), v); }},
    {.Name = "RSN_VERSION",
     .Kind = TIOPropKind::pkInteger,
     .GetI = [](TIOParams& p) -> int32_t { return p.RSN_Version(); },
     .SetI = [](TIOParams& p, int32_t v) { p.RS_UpdateRSNProps(v, p.RSN_LayerCount()); }},
    RS_BOOLNEG("RSN_GETTHUMBNAIL", RSN_GetThumbnail),
    RS_BOOLNEG("RSN_STOREBACKGROUND", RSN_StoreBackground),
    RS_INT("SVG_IMAGECOMPRESSION", SVG_ImageCompression, 8),
    RS_WIC("WIC_CODECINFONAME", Name),
    RS_WIC("WIC_CODECINFOAUTHOR", Author),
    RS_WIC("WIC_CODECINFOVERSION", Version),
};

#undef RS_INT_F
#undef RS_INT
#undef RS_INT_R
#undef RS_INT_X
#undef RS_ENUM
#undef RS_BOOL_K
#undef RS_BOOL
#undef RS_BOOLNEG
#undef RS_NUM_F
#undef RS_NUM
#undef RS_NUM_C
#undef RS_NUM_X
#undef RS_COLOR
#undef RS_TEXT
#undef RS_TEXT_R
#undef RS_WIC

constexpr std::string_view kColorMapItem = "COLORMAPITEM";

bool Writable(const TPropEntry& e) {
    return (e.Flags & pfPrefix) != 0 || e.SetI || e.SetD || e.SetC || e.SetS;
}

// The entry of an upper-case name without control characters; nullptr when none.
const TPropEntry* FindProp(std::string_view Name) {
    for (const TPropEntry& e : kProps) {
        if (e.Flags & pfPrefix) {
            if (Name.starts_with(e.Name))
                return &e;
        } else if (Name == e.Name) {
            return &e;
        }
    }
    return nullptr;
}

// The palette entry that COLORMAPITEM<n> addresses: the rest of the name read as an
// integer (0 when it is none); nullptr outside the palette, or with no palette.
TRGB* ColorMapItem(TIOParams& p, std::string_view Name) {
    const int32_t index = StrToIntDef(Name.substr(kColorMapItem.size()), 0);
    if (index < 0 || index >= p.ColorMapCount())
        return nullptr;
    return p.ColorMap() + index;
}

// The date form of TGA_DATE: "yyyy-mm-dd" (the year padded to four digits), the same in
// every locale.
std::string DateText(TDateTime D) {
    int32_t y, m, d;
    DecodeDate(D, y, m, d);
    auto pad = [](int32_t v, std::size_t width) {
        std::string s = std::to_string(v);
        return s.size() < width ? std::string(width - s.size(), '0') + s : s;
    };
    return pad(y, 4) + "-" + pad(m, 2) + "-" + pad(d, 2);
}

// Reads "y-m-d" (year 1 to 4 digits, month and day 1 or 2, blanks around); false for any
// other text or an impossible date.
bool TryTextToDate(const std::string& S, TDateTime& D) {
    const std::string t = Trim(S);
    int32_t parts[3] = {0, 0, 0};
    std::size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (pos >= t.size() || t[pos] != '-')
                return false;
            ++pos;
        }
        const std::size_t start = pos;
        while (pos < t.size() && t[pos] >= '0' && t[pos] <= '9' && pos - start < 4) {
            parts[i] = parts[i] * 10 + (t[pos] - '0');
            ++pos;
        }
        const std::size_t digits = pos - start;
        if (digits == 0 || (i > 0 && digits > 2))
            return false;
    }
    if (pos != t.size())
        return false;
    return TryEncodeDate(parts[0], parts[1], parts[2], D);
}

std::string ReadValue(TIOParams& p, const TPropEntry& e, std::string_view Name) {
    if (e.Flags & pfPrefix) {
        const TRGB* c = ColorMapItem(p, Name);
        return c ? RGBToTextW(*c) : std::string();
    }
    if (e.GetS)
        return e.GetS(p);
    switch (e.Kind) {
    case TIOPropKind::pkInteger:
        return IntToStr(e.GetI(p));
    case TIOPropKind::pkBoolean:
        return BoolToStr01W(e.GetI(p) != 0);
    case TIOPropKind::pkBooleanNeg:
        return e.GetI(p) != 0 ? "-1" : "0";
    case TIOPropKind::pkNumber:
        return FloatToStrDotW(e.GetD(p));
    case TIOPropKind::pkColor:
        return RGBToTextW(e.GetC(p));
    case TIOPropKind::pkDate:
        return DateText(e.GetD(p));
    case TIOPropKind::pkText:
        break;
    }
    return std::string();
}

void WriteValue(TIOParams& p, const TPropEntry& e, std::string_view Name, const std::string& Value) {
    if (e.Flags & pfPrefix) {
        if (TRGB* c = ColorMapItem(p, Name))
            TextToRGBW(Value, *c);
        return;
    }
    if (e.SetS) {
        e.SetS(p, Value);
        return;
    }
    switch (e.Kind) {
    case TIOPropKind::pkInteger: {
        if (!e.SetI)
            return;
        int32_t v;
        if (!TryStrToInt(Value, v) || (e.OrdinalCount > 0 && (v < 0 || v >= e.OrdinalCount))) {
            if (e.Flags & pfKeepOnBadText)
                return;
            v = static_cast<int32_t>(e.Default);
        }
        e.SetI(p, v);
        return;
    }
    case TIOPropKind::pkBoolean:
        if (e.SetI)
            e.SetI(p, ParseBoolStrW(Value) ? 1 : 0);
        return;
    case TIOPropKind::pkBooleanNeg:
        // This kind reads "-1" for true; that text writes true again.
        if (e.SetI)
            e.SetI(p, ParseBoolStrW(Value) || Value == "-1" ? 1 : 0);
        return;
    case TIOPropKind::pkNumber: {
        if (!e.SetD)
            return;
        const double v = ParseFloatDefW(Value, e.Default);
        if (e.Flags & pfCatchSetter) {
            try {
                e.SetD(p, v);
            } catch (...) {
                // The value is stored before a notification raises; the error is not the
                // caller's to see.
            }
        } else {
            e.SetD(p, v);
        }
        return;
    }
    case TIOPropKind::pkColor:
        if (e.SetC) {
            TRGB c;
            TextToRGBW(Value, c);
            e.SetC(p, c);
        }
        return;
    case TIOPropKind::pkDate: {
        TDateTime d;
        if (e.SetD && TryTextToDate(Value, d))
            e.SetD(p, d);
        return;
    }
    case TIOPropKind::pkText:
        return;
    }
}

} // namespace

std::vector<TIOPropertyInfo> IOParamsPropertyList() {
    std::vector<TIOPropertyInfo> r;
    r.reserve(std::size(kProps));
    for (const TPropEntry& e : kProps)
        r.push_back({e.Name, e.Kind, Writable(e), (e.Flags & pfPrefix) != 0});
    return r;
}

std::string TIOParams::GetProperty(const std::string& Prop) {
    const std::string name = UpperCase(StripControlCharsW(Prop));
    const TPropEntry* e = FindProp(name);
    if (!e)
        return "INVALID PROPERTY";
    return ReadValue(*this, *e, name);
}

void TIOParams::SetProperty(const std::string& Prop, const std::string& Value) {
    const std::string name = UpperCase(StripControlCharsW(Prop));
    if (const TPropEntry* e = FindProp(name))
        WriteValue(*this, *e, name, StripControlCharsW(Value));
}

} // namespace rs
