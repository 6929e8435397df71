#pragma once
// TIOParams: everything a reader learns about an image file and everything a writer needs
// to write one. The geometry and sample layout, the resolution, the file type and frame
// position, one group of options per file format, and the metadata (EXIF and GPS, IPTC,
// XMP, ICC profiles, JPEG markers, annotations, DICOM tags, a general dictionary).
//
// A parameters object is attached to an I/O component (through IRSIOParamsOwner), to a
// TRSBitmap that carries its own parameters, or free. The attachment is fixed at
// construction; the parameters never own their owner.
//
// Couplings kept by the setters (readers of stored fields that must bypass them, such as
// the parameter stream, work on the fields directly):
// - frame index: ImageIndex and the per-format indexes TIFF_, GIF_, DCX_, ICO_ and
//   CUR_ImageIndex are one value: writing any of them writes all six (and moves an active
//   PDF viewer of the owning component to that page);
// - frame count: ImageCount, TIFF_ImageCount, GIF_ImageCount, AVI_FrameCount and
//   MEDIAFILE_FrameCount likewise;
// - TIFF_Orientation and EXIF_Orientation write each other;
// - EnableAdjustOrientation also writes TIFF_ and JPEG_EnableAdjustOrientation;
// - GetThumbnail also writes JPEG_GetExifThumbnail, RAW_GetExifThumbnail and
//   RSN_GetThumbnail; JPEG_GetExifThumbnail also writes GetThumbnail;
// - DpiX writes EXIF_XResolution; EXIF_XResolution writes DpiX truncated (likewise Y);
// - Width writes LoadToWidth, Height writes LoadToHeight;
// - the EXIF fields with a tag number keep the present-tag list EXIF_Tags.
//
// Texts are UTF-8 in memory, 8-bit and wide strings alike; nothing is
// converted to a code page here, so no character is lost. Numbers in the text forms are
// written with "." and read with "." or ",", whatever the C locale.
//
// A parameters object has no lock: one thread at a time.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datetime.h"
#include "rsdefs.h"
#include "rsfieldtable.h"
#include "rspdfviewerpages.h"
#include "rssettings_types.h"
#include "tset.h"

namespace rs {

class TRSBitmap;
class TStream;
class TRSICC;
class TRSDictionary;
class TStringList;
class TStrings;
class TRSMarkerList;
class TRSIPTCInfoList;
class TRSImagingAnnot;
class TRSDiverezUzuvo;
class TRSDicomTags;
class TRSTagsHandler;
class TIOParams;

// ---------------------------------------------------------------------------
// Enumerations of the parameters. Ordinals are stored in parameter streams (one byte).

// TIFF compression; ioTIFF_UNKNOWN is what the reader reports for a scheme it cannot decode.
enum class TIOTIFFCompression : uint8_t {
    ioTIFF_UNCOMPRESSED = 0,
    ioTIFF_CCITT1D = 1,
    ioTIFF_G3FAX1D = 2,
    ioTIFF_G3FAX2D = 3,
    ioTIFF_G4FAX = 4,
    ioTIFF_LZW = 5,
    ioTIFF_OLDJPEG = 6,
    ioTIFF_JPEG = 7,
    ioTIFF_PACKBITS = 8,
    ioTIFF_ZIP = 9,
    ioTIFF_DEFLATE = 10,
    ioTIFF_UNKNOWN = 11,
};
constexpr int TIOTIFFCompressionCount = 12;
static_assert(static_cast<int>(TIOTIFFCompression::ioTIFF_UNKNOWN) + 1 == TIOTIFFCompressionCount);

// TIFF photometric interpretation (the tag's values 0 to 8 without 7).
enum class TIOTIFFPhotometInterpret : uint8_t {
    ioTIFF_WHITEISZERO = 0,
    ioTIFF_BLACKISZERO = 1,
    ioTIFF_RGB = 2,
    ioTIFF_RGBPALETTE = 3,
    ioTIFF_TRANSPMASK = 4,
    ioTIFF_CMYK = 5,
    ioTIFF_YCBCR = 6,
    ioTIFF_CIELAB = 7,
};
constexpr int TIOTIFFPhotometInterpretCount = 8;
static_assert(static_cast<int>(TIOTIFFPhotometInterpret::ioTIFF_CIELAB) + 1 == TIOTIFFPhotometInterpretCount);

enum class TIOByteOrder : uint8_t { ioBigEndian = 0, ioLittleEndian = 1 };

// Colour space of JPEG data (ioJPEG_RGB: no conversion).
enum class TIOJPEGColorspace : uint8_t {
    ioJPEG_RGB = 0,
    ioJPEG_GRAYLEV = 1,
    ioJPEG_YCbCr = 2,
    ioJPEG_CMYK = 3,
    ioJPEG_YCbCrK = 4,
};
constexpr int TIOJPEGColorspaceCount = 5;
static_assert(static_cast<int>(TIOJPEGColorspace::ioJPEG_YCbCrK) + 1 == TIOJPEGColorspaceCount);

// Chroma subsampling of the JPEG writer: 4:2:2, 4:2:0, 4:4:4.
enum class TIOJPEGCromaSubsampling : uint8_t { ioJPEG_MEDIUM = 0, ioJPEG_HIGH = 1, ioJPEG_NONE = 2 };

enum class TIOJ2000ColorSpace : uint8_t { ioJ2000_GRAYLEV = 0, ioJ2000_RGB = 1, ioJ2000_YCbCr = 2 };
enum class TIOJ2000ScalableBy : uint8_t { ioJ2000_Rate = 0, ioJ2000_Resolution = 1 };

// Disposal of a GIF frame (the file's disposal codes 0 to 3).
enum class TRSGIFAction : uint8_t {
    ioGIF_None = 0,
    ioGIF_DontRemove = 1,
    ioGIF_DrawBackground = 2,
    ioGIF_RestorePrev = 3,
};

enum class TIOPCXCompression : uint8_t { ioPCX_UNCOMPRESSED = 0, ioPCX_RLE = 1 };

enum class TIOBMPVersion : uint8_t {
    ioBMP_BM = 0,
    ioBMP_BM3 = 1,
    ioBMP_BMOS2V1 = 2,
    ioBMP_BMOS2V2 = 3,
    ioBMP_V4 = 4,
    ioBMP_V5 = 5,
};
enum class TIOBMPCompression : uint8_t { ioBMP_UNCOMPRESSED = 0, ioBMP_RLE = 1 };

enum class TIOICOFormat : uint8_t { rsifICO = 0, rsifPNG = 1 };
// Size of one image of an icon file; 0 x 0 ends the list.
struct TIOICOSize {
    int32_t Width = 0;
    int32_t Height = 0;
    friend constexpr bool operator==(const TIOICOSize&, const TIOICOSize&) = default;
};
using TIOICOSizes = std::array<TIOICOSize, 16>;
using TIOICOBitCount = std::array<int32_t, 16>;

enum class TIOPNGFilter : uint8_t {
    ioPNG_FILTER_NONE = 0,
    ioPNG_FILTER_SUB = 1,
    ioPNG_FILTER_PAETH = 2,
    ioPNG_FILTER_UP = 3,
    ioPNG_FILTER_AVG = 4,
    ioPNG_FILTER_ALL = 5,
};

enum class TIOBMPRAWChannelOrder : uint8_t { coRGB = 0, coBGR = 1 };
enum class TIOBMPRAWPlanes : uint8_t { plInterleaved = 0, plPlanar = 1 };
enum class TIOBMPRAWDataFormat : uint8_t { dfBinary = 0, dfTextDecimal = 1, dfTextHex = 2 };

enum class TIOPSCompression : uint8_t { ioPS_RLE = 0, ioPS_G4FAX = 1, ioPS_G3FAX2D = 2, ioPS_JPEG = 3 };
enum class TIOPDFCompression : uint8_t {
    ioPDF_UNCOMPRESSED = 0,
    ioPDF_RLE = 1,
    ioPDF_G4FAX = 2,
    ioPDF_G3FAX2D = 3,
    ioPDF_JPEG = 4,
    ioPDF_LZW = 5,
};

// Paper sizes of the PostScript and PDF writers (see PaperSizeWidth/Height/Name).
enum class TIOPDFPaperSize : uint8_t {
    rspA0 = 0,
    rspA1 = 1,
    rspA2 = 2,
    rspA3 = 3,
    rspA4 = 4,
    rspA5 = 5,
    rspA6 = 6,
    rspB5 = 7,
    rspLetter = 8,
    rspLegal = 9,
    rspLedger = 10,
    rspTabloid = 11,
    rspAuto = 12,   // 0 x 0: the page takes the image's size
    rspUnknown = 13 // a size that is none of the above
};
constexpr int TIOPDFPaperSizeCount = 14;
static_assert(static_cast<int>(TIOPDFPaperSize::rspUnknown) + 1 == TIOPDFPaperSizeCount);
// Size in PostScript points of a paper size (0 x 0 for rspAuto and rspUnknown) and its
// display name for dialogs ("A4", "US Letter", "Auto"; "" for rspUnknown).
int32_t PaperSizeWidth(TIOPDFPaperSize Size);
int32_t PaperSizeHeight(TIOPDFPaperSize Size);
const char* PaperSizeName(TIOPDFPaperSize Size);

enum class TIOPDFImageOption : uint8_t { rspioShrinkOnly = 0, rspioCentered = 1 };
using TIOPDFImageOptions = TSet<TIOPDFImageOption, 8>;

enum class TRSRAWHighlight : uint8_t {
    rsRAWHighlightClip = 0,
    rsRAWHighlightUnclip = 1,
    rsRAWHighlightBlend = 2,
    rsRAWHighlightRebuild1 = 3,
    rsRAWHighlightRebuild2 = 4,
    rsRAWHighlightRebuild3 = 5,
    rsRAWHighlightRebuild4 = 6,
    rsRAWHighlightRebuild5 = 7,
    rsRAWHighlightRebuild6 = 8,
    rsRAWHighlightRebuild7 = 9,
};
enum class TRSRAWOutputColorSpace : uint8_t {
    rsrcsRAW = 0,
    rsrcsSRGB = 1,
    rsrcsADOBE = 2,
    rsrcsWIDE = 3,
    rsrcsPROPHOTO = 4,
    rsrcsXYZ = 5,
};

// DICOM compressions, in the order of their transfer-syntax identifiers
// (DicomTransferSyntax).
enum class TRSDicomCompression : uint8_t {
    rsdcUncompressed_Implicit = 0,
    rsdcUncompressed = 1,
    rsdcUncompressed_BE = 2,
    rsdcRLE = 3,
    rsdcLSJPEG1 = 4,
    rsdcLSJPEG2 = 5,
    rsdcJPEG = 6,
    rsdcJPEG12Bit = 7,
    rsdcJPEG2000 = 8,
    rsdcLosslessJPEG2000 = 9,
    rsdcMPEG = 10,
};
constexpr int TRSDicomCompressionCount = 11;
static_assert(static_cast<int>(TRSDicomCompression::rsdcMPEG) + 1 == TRSDicomCompressionCount);
// "1.2.840.10008.1.2" ... of a compression; "" outside the enumeration.
const char* DicomTransferSyntax(TRSDicomCompression C);

// Metadata groups that ResetInfo clears and ContainsInfo reports.
enum class TRSMetaInfoItem : uint8_t {
    rsrAnnotations = 0,
    rsrDicomTags = 1,
    rsrEXIF = 2,
    rsrICC = 3,
    rsrIPTC = 4,
    rsrJPEGMarkers = 5,
    rsrXMP = 6,
    rsrOtherTextMeta = 7,
};
using TRSMetaInfoItems = TSet<TRSMetaInfoItem, 8>;

// Name, author and version of the operating system's codec that read or wrote the image.
struct TRSWicCodecInfo {
    std::string Name;
    std::string Author;
    std::string Version;
    friend bool operator==(const TRSWicCodecInfo&, const TRSWicCodecInfo&) = default;
};

// The four user white-balance multipliers of the RAW reader.
using TRSRAWWhiteBalance = std::array<double, 4>;

// Stored and text forms of the parameters' compound values in field tables.
namespace field_detail {
// Width and height, two Int32; text "WxH".
template <> struct TTraits<TIOICOSize> {
    static constexpr TRSFieldKind Kind = TRSFieldKind::fkRecord;
    static void Write(TStream& S, const TIOICOSize& V) {
        TTraits<int32_t>::Write(S, V.Width);
        TTraits<int32_t>::Write(S, V.Height);
    }
    static void Read(TStream& S, TIOICOSize& V) {
        TTraits<int32_t>::Read(S, V.Width);
        TTraits<int32_t>::Read(S, V.Height);
    }
    static std::string ToText(const TIOICOSize& V) {
        return std::to_string(V.Width) + "x" + std::to_string(V.Height);
    }
    static bool FromText(std::string_view S, TIOICOSize& V) {
        const std::size_t x = S.find('x');
        TIOICOSize r;
        if (x == std::string_view::npos || !TTraits<int32_t>::FromText(S.substr(0, x), r.Width) ||
            !TTraits<int32_t>::FromText(S.substr(x + 1), r.Height))
            return false;
        V = r;
        return true;
    }
};
// Name, author and version, three texts in the Unicode form; text the name.
template <> struct TTraits<TRSWicCodecInfo> {
    static constexpr TRSFieldKind Kind = TRSFieldKind::fkRecord;
    static void Write(TStream& S, const TRSWicCodecInfo& V) {
        for (const std::string* t : {&V.Name, &V.Author, &V.Version})
            TTraits<std::string>::Write(S, *t);
    }
    static void Read(TStream& S, TRSWicCodecInfo& V) {
        for (std::string* t : {&V.Name, &V.Author, &V.Version})
            TTraits<std::string>::Read(S, *t);
    }
    static std::string ToText(const TRSWicCodecInfo& V) { return V.Name; }
    static bool FromText(std::string_view S, TRSWicCodecInfo& V) {
        V.Name.assign(S);
        return true;
    }
};
} // namespace field_detail

#include "rsioparams_fields.h"

// ---------------------------------------------------------------------------
// Attachment to an I/O component. The component implements these interfaces; the
// parameters only call them.

// What the parameters of an I/O component ask of it. A TIOParams created with an owner
// that implements this interface (and is a TObject) is attached to it.
class IRSIOParamsOwner {
  public:
    // The bitmap the component works on, nullptr when it has none. May raise: the
    // parameters then take the size 0 x 0.
    virtual TRSBitmap* IOParamsBitmap() = 0;
    // The PDF viewer of the attached view while that view shows a PDF document; nullptr
    // otherwise.
    virtual IRSPdfViewerPages* IOParamsPdfViewer() = 0;
    // The parameters' DpiX or DpiY changed (an attached vector-object view updates).
    virtual void IOParamsDpiChanged() = 0;
    // The component's abort flag.
    virtual bool IOParamsAborting() const = 0;
    virtual void SetIOParamsAborting(bool Value) = 0;
    // The view attached to the component as an object (an annotation copies to and from its
    // layers); nullptr without one.
    virtual TObject* IOParamsView() const { return nullptr; }

  protected:
    ~IRSIOParamsOwner() = default;
};

// Expansions of the field lists of rsioparams_fields.h.
// Name() and SetName(v) of a value kept in Store (fV: the plain values, fE: the EXIF block).
#define RS_IOP_ACCESSORS(Store, Type, Name)                                                                  \
  public:                                                                                                    \
    ::rs::TRSFieldArg<Type> Name() const {                                                                   \
        return Store.Name;                                                                                   \
    }                                                                                                        \
    void Set##Name(::rs::TRSFieldArg<Type> v) {                                                              \
        Store.Name = v;                                                                                      \
    }
#define RS_IOP_FIELD(Type, Name, Options, ...) RS_IOP_ACCESSORS(fV, Type, Name)
#define RS_IOP_NO_FIELD(Type, Name, Options, ...)
#define RS_IOP_NO_PLACE(Name, Options)
#define RS_IOP_STORAGE(Type, Name, Options, ...) Type Name{__VA_ARGS__};
#define RS_IOP_PLACE_DECL(Name, Options)                                                                     \
    static void StoredRead_##Name(TIOParams& P, TStream& S, const TRSFieldReadContext& C);                   \
    static void StoredWrite_##Name(const TIOParams& P, TStream& S);
#define RS_IOP_EXIF_FIELD(Type, Name, Options, ...) RS_IOP_ACCESSORS(fE, Type, Name)
#define RS_IOP_EXIF_TAGGED(Type, Name, Tag, Options, ...)                                                    \
  public:                                                                                                    \
    Type Name() const {                                                                                      \
        return fE.Name;                                                                                      \
    }                                                                                                        \
    void Set##Name(Type v) {                                                                                 \
        fE.Name = v;                                                                                         \
        UpdateEXIFTag(Tag, !(v == Type{__VA_ARGS__}));                                                       \
    }
#define RS_IOP_EXIF_ARRAY(Type, Name, N, Options, Absent)                                                    \
  public:                                                                                                    \
    Type Name(int32_t i) const {                                                                             \
        return i >= 0 && i < (N) ? fE.Name[static_cast<std::size_t>(i)] : Type{Absent};                      \
    }                                                                                                        \
    void Set##Name(int32_t i, Type v) {                                                                      \
        if (i >= 0 && i < (N))                                                                               \
            fE.Name[static_cast<std::size_t>(i)] = v;                                                        \
    }
#define RS_IOP_TAGGED_STORAGE(Type, Name, Tag, Options, ...) Type Name{__VA_ARGS__};
#define RS_IOP_ARRAY_STORAGE(Type, Name, N, Options, Absent)                                                 \
    std::array<Type, N> Name = ::rs::FilledArray<Type, N>(Absent);

class TIOParams : public TObject {
  public:
    // AttachTo: an object implementing IRSIOParamsOwner (the I/O component), a TRSBitmap,
    // or nullptr; any other object gives free parameters. Creates the owned objects and
    // calls SetDefaultParams.
    explicit TIOParams(TObject* AttachTo = nullptr);
    ~TIOParams() override;
    TIOParams(const TIOParams&) = delete;
    TIOParams& operator=(const TIOParams&) = delete;

    // ---- attachment ----
    // The owning I/O component, nullptr when not attached to one.
    IRSIOParamsOwner* RastrumIO() const { return fOwnerIO; }
    // The owning bitmap, nullptr when not attached to one.
    TRSBitmap* AttachedBitmap() const { return fOwnerBitmap; }
    // After the owning bitmap moved (a C++ move of the TRSBitmap): the parameters follow
    // it. Only the bitmap's move calls this.
    void RS_ReattachToBitmap(TRSBitmap* Bitmap);

    // ---- whole-object operations ----
    // Every field to its default (see the field comments); JPEG_WarningTot,
    // JPEG_WarningCode and the LZW hooks stay, and so do Width and Height of free
    // parameters and DpiX, DpiY of parameters attached to a bitmap.
    void SetDefaultParams();
    // Copies every field and all metadata of Source (deep copies), except the attachment,
    // JPEG_WarningTot, JPEG_WarningCode and the LZW hooks. The frame index becomes
    // Source's CUR_ImageIndex in all six index fields, the frame count Source's
    // AVI_FrameCount in all five count fields. Assigning an object to itself does nothing.
    void Assign(const TIOParams& Source);
    // Copies only the options a writer needs (compressions, qualities, layouts); with
    // IncludePDFInfo also the PDF page options.
    void AssignCompressionInfo(const TIOParams& Source, bool IncludePDFInfo);
    // ---- the parameter record (rsioparams_stream.cpp) ----
    // Version written by SaveToStream; LoadFromStream reads every version from 0 to it.
    static constexpr int32_t ParamsStreamVersion = 102;
    // Writes every parameter and the metadata (as a small TIFF of one directory) at the
    // stream's position. Creates the DICOM tag list, the imaging annotation and the three
    // ICC profiles when missing (they stay). 8-bit texts are stored as UTF-8.
    void SaveToStream(TStream& Stream);
    // Reads one record at the stream's position. With CheckMagicString the record must
    // start with the magic text, else ERSException SInvalidIOParamsStream and nothing is
    // read; without it the stream starts at the version. Fields the record's version does
    // not hold keep their values; the setters' couplings do not run. A truncated record,
    // or a count or length beyond the bytes left, raises EReadError "Stream read error"
    // before anything is allocated for it (fields read up to there keep their new values).
    void LoadFromStream(TStream& Stream, bool CheckMagicString = true);

    // Fill these parameters from a file's header without decoding pixels, through a private
    // I/O component (its header-only reads ParamsFromFile, ParamsFromStream,
    // ParamsFromBuffer). True on success; the parameters then hold what the reader filled.
    bool Read(const std::string& FileName, int32_t Format);
    bool Read(const std::string& FileName, bool bUseExtension);
    bool Read(TStream& Stream, int32_t Format);
    bool Read(const void* Buffer, int64_t BufferSize, int32_t Format);
    // Tunes the loading options for a display size (thumbnails, scaled JPEG and RAW
    // loading, JPEG 2000 reduction); a side below 1 restores the global defaults.
    void OptimizeLoadingParams(int32_t DisplayWidth, int32_t DisplayHeight, bool AllowThumbnails);
    // BitsPerSample and SamplesPerPixel of a pixel format (PixelFormatToBitsAndSamples);
    // rs8g also sets JPEG_ColorSpace to ioJPEG_GRAYLEV.
    void UpdateBPSAndSPP(TRSPixelFormat PixelFormat);
    // Stores RSN_Version and RSN_LayerCount (the layer-file reader).
    void RS_UpdateRSNProps(int32_t Ver, int32_t LayerCnt);

    // ---- parameters by name (rsioparams_props.cpp) ----
    // The value of the named parameter as text; "INVALID PROPERTY" for an unknown name.
    std::string GetProperty(const std::string& Prop);
    // Stores the value given as text; an unknown name is ignored.
    void SetProperty(const std::string& Prop, const std::string& Value);

    // ---- plain fields ----
    // The fields of rsioparams_fields.h with generated accessors (Name(), SetName(v); a
    // setter stores what it is given); the ones with couplings follow by hand.
    RS_IOP_ALL_FIELDS(RS_IOP_FIELD, RS_IOP_NO_FIELD, RS_IOP_NO_PLACE)
    // The parameter record's table: every plain field and every place of the record, in
    // record order (reading and setting through it work on the fields, without couplings).
    static std::span<const TRSFieldInfo<TIOParams>> Fields();

    // ---- general fields ----
    // Image size in pixels: that of the attached image after SetDefaultParams (0 x 0 when
    // it cannot be had); free parameters keep theirs. Writing also sets LoadToWidth
    // (LoadToHeight).
    int32_t Width() const { return fV.Width; }
    void SetWidth(int32_t v);
    int32_t Height() const { return fV.Height; }
    void SetHeight(int32_t v);
    // Resolution in dots per inch: the settings' DefaultDPIX/Y (300) after
    // SetDefaultParams, kept when attached to a bitmap. Writing also writes
    // EXIF_XResolution (EXIF_YResolution) and tells the owning component.
    int32_t DpiX() const { return fV.DpiX; }
    void SetDpiX(int32_t v);
    int32_t DpiY() const { return fV.DpiY; }
    void SetDpiY(int32_t v);
    // Reads DpiX; writing sets DpiX, then DpiY.
    int32_t Dpi() const { return fV.DpiX; }
    void SetDpi(int32_t v);
    // Palette of a palette image, ColorMapCount TRGB entries (b, g, r); nullptr when none.
    TRGB* ColorMap() { return fV.ColorMap.empty() ? nullptr : fV.ColorMap.data(); }
    const TRGB* ColorMap() const { return fV.ColorMap.empty() ? nullptr : fV.ColorMap.data(); }
    int32_t ColorMapCount() const { return static_cast<int32_t>(fV.ColorMap.size()); }
    // Frees any palette and makes one of cnt entries, copied from SourceMap when given
    // (zero otherwise). cnt <= 0 only frees. A count above MaxColorMapCount (65,536, a
    // 16-bit palette) is refused: the palette is freed and the result is false.
    bool InitColorMap(int32_t cnt, const TRGB* SourceMap);
    void FreeColorMap();
    static constexpr int32_t MaxColorMapCount = 65536;
    // Frame or page to read or write; writing sets all six index fields (see the top of
    // this file). While the owning component's view shows a PDF document, reading answers
    // the viewer's page and writing moves the viewer too.
    int32_t ImageIndex() const;
    void SetImageIndex(int32_t v);
    // Number of frames or pages; writing sets all five count fields. Reads the PDF
    // viewer's page count while one is active.
    int32_t ImageCount() const;
    void SetImageCount(int32_t v);
    // The stored frame index, never the PDF viewer's.
    int32_t RS_ImageIndexEx() const { return fV.ImageIndex; }
    // Display time of the current frame in milliseconds, by FileType: GIF (2) in
    // hundredths (GIF_DelayTime x 10; writing stores the value div 10), AVI (15) and media
    // files (22, 23) their delay rounded, DICOM (28) DICOM_FrameTime rounded; other types
    // read 0 and ignore writes.
    int32_t ImageDelayTime() const;
    void SetImageDelayTime(int32_t v);
    // Load a thumbnail where the format has one; writing also writes
    // JPEG_GetExifThumbnail, RAW_GetExifThumbnail and RSN_GetThumbnail. False.
    bool GetThumbnail() const { return fV.GetThumbnail; }
    void SetGetThumbnail(bool v);
    // Rotate by the stored orientation while loading; writing also writes
    // TIFF_EnableAdjustOrientation and JPEG_EnableAdjustOrientation.
    // IOParamDefaults.EnableAdjustOrientation (false).
    bool EnableAdjustOrientation() const { return fV.EnableAdjustOrientation; }
    void SetEnableAdjustOrientation(bool v);
    int32_t JPEG_OriginalWidth() const { return fV.OriginalWidth; }
    void SetJPEG_OriginalWidth(int32_t v) { fV.OriginalWidth = v; }
    int32_t JPEG_OriginalHeight() const { return fV.OriginalHeight; }
    void SetJPEG_OriginalHeight(int32_t v) { fV.OriginalHeight = v; }
    // The general dictionary. Reading first merges a pending XMP packet into the key
    // "XMP" (see SetXMP_Info). Never nullptr.
    TRSDictionary* Dict();
    // "Name (EXT detail)" of the file type from the file-format registry; "" when the
    // type is not registered.
    std::string FileTypeStr() const;
    // "640 x 480 pixels, 16M Colors": the original size (when known) and the colours.
    std::string ImageInfoStr() const;

    // ---- TIFF ----
    int32_t TIFF_ImageIndex() const { return fV.TIFF_ImageIndex; }
    void SetTIFF_ImageIndex(int32_t v) { SetImageIndex(v); }
    int32_t TIFF_ImageCount() const { return fV.TIFF_ImageCount; }
    void SetTIFF_ImageCount(int32_t v) { SetImageCount(v); }
    // 1; writing also writes EXIF_Orientation.
    int32_t TIFF_Orientation() const { return fV.TIFF_Orientation; }
    void SetTIFF_Orientation(int32_t v);
    // LZW routine hooks: carried, never set or used here (the codecs call their LZW
    // routines directly); not copied by Assign, untouched by SetDefaultParams.
    TTIFFLZWDecompFunc TIFF_LZWDecompFunc;
    TTIFFLZWCompFunc TIFF_LZWCompFunc;

    // ---- GIF, DCX ----
    int32_t GIF_ImageIndex() const { return fV.GIF_ImageIndex; }
    void SetGIF_ImageIndex(int32_t v) { SetImageIndex(v); }
    int32_t DCX_ImageIndex() const { return fV.DCX_ImageIndex; }
    void SetDCX_ImageIndex(int32_t v) { SetImageIndex(v); }
    int32_t GIF_ImageCount() const { return fV.GIF_ImageCount; }
    void SetGIF_ImageCount(int32_t v) { SetImageCount(v); }
    TStringList* GIF_Comments() const { return fGIF_Comments.get(); }
    TGIFLZWDecompFunc GIF_LZWDecompFunc; // as the TIFF hooks
    TGIFLZWCompFunc GIF_LZWCompFunc;

    // ---- PCX, BMP, ICO, CUR ----
    int32_t ICO_ImageIndex() const { return fV.ICO_ImageIndex; }
    void SetICO_ImageIndex(int32_t v) { SetImageIndex(v); }
    int32_t CUR_ImageIndex() const { return fV.CUR_ImageIndex; }
    void SetCUR_ImageIndex(int32_t v) { SetImageIndex(v); }
    TIOICOSizes& ICO_Sizes() { return fV.ICO_Sizes; }
    TIOICOBitCount& ICO_BitCount() { return fV.ICO_BitCount; }

    // ---- JPEG, JPEG 2000 ----
    TRSMarkerList* JPEG_MarkerList() const { return fJPEG_MarkerList.get(); }
    // Warnings of the JPEG reader: 0 after construction, then only the reader sets them
    // (SetDefaultParams and Assign leave them).
    int32_t JPEG_WarningTot() const { return fJPEG_WarningTot; }
    void SetJPEG_WarningTot(int32_t v) { fJPEG_WarningTot = v; }
    int32_t JPEG_WarningCode() const { return fJPEG_WarningCode; }
    void SetJPEG_WarningCode(int32_t v) { fJPEG_WarningCode = v; }
    // False; writing also writes GetThumbnail.
    bool JPEG_GetExifThumbnail() const { return fV.JPEG_GetExifThumbnail; }
    void SetJPEG_GetExifThumbnail(bool v);

    // ---- PNG, TGA, PNM, HD Photo, PSD, WIC, SVG ----
    // Text chunks, keys and values pairwise.
    TStringList* PNG_TextKeys() const { return fPNG_TextKeys.get(); }
    TStringList* PNG_TextValues() const { return fPNG_TextValues.get(); }
    TStringList* PXM_Comments() const { return fPXM_Comments.get(); }

    // ---- layer files (RSN), video, raw pixels ----
    int32_t RSN_LayerCount() const { return fV.RSN_LayerCount; }
    int32_t RSN_Version() const { return fV.RSN_Version; }
    int32_t AVI_FrameCount() const { return fV.AVI_FrameCount; }
    void SetAVI_FrameCount(int32_t v) { SetImageCount(v); }
    int32_t MEDIAFILE_FrameCount() const { return fV.MEDIAFILE_FrameCount; }
    void SetMEDIAFILE_FrameCount(int32_t v) { SetImageCount(v); }

    // ---- PostScript and PDF output (sizes in PostScript points) ----
    // The paper-size table entry of the width and height, rspUnknown when none (also for
    // 0 x 0). Writing rspAuto or rspUnknown is ignored.
    TIOPDFPaperSize PS_PaperSize() const;
    void SetPS_PaperSize(TIOPDFPaperSize v);
    // As PS_PaperSize, but 0 x 0 reads rspAuto and writing rspAuto gives 0 x 0; writing
    // rspUnknown is ignored.
    TIOPDFPaperSize PDF_PaperSize() const;
    void SetPDF_PaperSize(TIOPDFPaperSize v);

    // ---- camera RAW ----
    // Four user white-balance multipliers (0); index outside 0..3 reads 0, writes nothing.
    double RAW_UserWhiteBalance(int32_t i) const;
    void SetRAW_UserWhiteBalance(int32_t i, double v);

    // ---- DICOM ----
    // The tag list, created on first read (the current DICOM_Compression is then written
    // into it). DICOM_Tags_Assigned answers without creating it.
    TRSDicomTags* DICOM_Tags();
    bool DICOM_Tags_Assigned() const { return fDICOM_Tags != nullptr; }
    // rsdcUncompressed. With a tag list, reading follows the transfer-syntax tag
    // (0002,0010) when it names a compression, and writing also sets that tag.
    TRSDicomCompression DICOM_Compression() const;
    void SetDICOM_Compression(TRSDicomCompression v);
    // Milliseconds between frames from the tags: 1000 / frame rate (0018,0040) or
    // (0008,2144) when one is a positive integer, else the frame time (0018,1063).
    // Reading creates the tag list. Writing T <= 0 is ignored (it has no rate); otherwise
    // positive rate tags become Round(1000 / T) and (0018,1063) becomes T.
    double DICOM_FrameTime();
    void SetDICOM_FrameTime(double T);

    // ---- metadata members ----
    TRSIPTCInfoList* IPTC_Info() const { return fIPTC_Info.get(); }
    // Record 2 dataset DataSet as text (ReadIPTCField / WriteIPTCField with record 2).
    std::string IPTC_Photoshop(int32_t DataSet) const { return ReadIPTCField(2, DataSet); }
    void SetIPTC_Photoshop(int32_t DataSet, const std::string& v) { WriteIPTCField(2, DataSet, v); }
    // The XMP packet. Writing the current value does nothing; a non-empty text marks a
    // merge into Dict as pending (done at the next Dict read); an empty text cancels it
    // and empties the nested dictionary under "XMP" (the key stays).
    const std::string& XMP_Info() const { return fV.XMP_Info; }
    void SetXMP_Info(const std::string& v);
    // Colour profiles, created empty on first read; the output profile holds sRGB when
    // created. The _Assigned queries never create them.
    TRSICC* InputICCProfile();
    TRSICC* OutputICCProfile();
    TRSICC* DefaultICCProfile();
    bool InputICCProfile_Assigned() const { return fInputICCProfile != nullptr; }
    bool OutputICCProfile_Assigned() const { return fOutputICCProfile != nullptr; }
    bool DefaultICCProfile_Assigned() const { return fDefaultICCProfile != nullptr; }
    // Imaging annotations of a TIFF file, created on first read with these parameters as
    // parent.
    TRSImagingAnnot* ImagingAnnot();
    bool ImagingAnnot_Assigned() const { return fImagingAnnot != nullptr; }
    // The system's own annotation block.
    TRSDiverezUzuvo* DiverezUzuvo() const { return fDiverezUzuvo.get(); }

    // Clears the metadata groups of ResetItems (the empty set: all of them).
    void ResetInfo(const TRSMetaInfoItems& ResetItems);
    // The metadata groups that hold something.
    TRSMetaInfoItems ContainsInfo() const;

    // IPTC fields by record and dataset (record 2 dataset 25: the keywords, read as one
    // text joined by ", " and written split at commas). Values are read without trailing
    // zero characters and with carriage returns as blanks.
    std::string ReadIPTCField(int32_t iRecNo, int32_t iFieldIndex) const;
    void ReadIPTCField(int32_t iRecNo, int32_t iFieldIndex, TStrings& Dest) const;
    void WriteIPTCField(int32_t iRecNo, int32_t iFieldIndex, const std::string& Value);
    void WriteIPTCField(int32_t iRecNo, int32_t iFieldIndex, const TStrings& ssValues);
    void ClearIPTCField(int32_t iRecNo, int32_t iFieldIndex);

    // ---- EXIF (rsioparams_exif.cpp) ----
    // Every EXIF and GPS member to its absent value; the thumbnail is freed, the maker
    // note cleared, and the first EXIF APP1 marker of JPEG_MarkerList deleted.
    void ResetEXIF();
    // Sets EXIF_HasEXIFData when at least 5 of 15 key fields are filled.
    void CheckHasEXIFData();
    // Brings the four GPS coordinates into canonical degrees, minutes, seconds and
    // reference letters.
    void AdjustGPSCoordinates();
    // Rebuilds EXIF_Bitmap from the owner's image at Width x Height (the aspect ratio kept
    // inside that box when asked). Without an owner or an image only creates an empty
    // EXIF_Bitmap.
    void UpdateEXIFThumbnail(int32_t Width, int32_t Height, TResampleFilter ResampleFilter,
                             bool bMaintainAspectRatio);

    // The EXIF thumbnail, owned; nullptr when none. Setting replaces (nullptr frees).
    TRSBitmap* EXIF_Bitmap() const { return fEXIF_Bitmap.get(); }
    void SetEXIF_Bitmap(std::unique_ptr<TRSBitmap> v);
    // The EXIF tag numbers known to be present (kept by the tagged setters).
    const TRSArrayOfInteger& EXIF_Tags() const { return fE.EXIF_Tags; }
    TRSArrayOfInteger& EXIF_Tags() { return fE.EXIF_Tags; }
    // The EXIF maker note.
    TRSTagsHandler* EXIF_MakerNote() const { return fEXIF_MakerNote.get(); }
    // The EXIF thumbnail as the JPEG stream it was read as (rsexif.h); empty when none.
    const TRSArrayOfByte& EXIF_ThumbnailJPEG() const { return fE.EXIF_ThumbnailJPEG; }
    void SetEXIF_ThumbnailJPEG(TRSArrayOfByte v) { fE.EXIF_ThumbnailJPEG = std::move(v); }

    // 0 (absent); writing also writes TIFF_Orientation.
    int32_t EXIF_Orientation() const { return fE.EXIF_Orientation; }
    void SetEXIF_Orientation(int32_t v);
    // 0 (absent). Writing also sets DpiX (DpiY) to the value truncated toward zero and
    // keeps the exact value here.
    double EXIF_XResolution() const { return fE.EXIF_XResolution; }
    void SetEXIF_XResolution(double v);
    double EXIF_YResolution() const { return fE.EXIF_YResolution; }
    void SetEXIF_YResolution(double v);
    // The EXIF and GPS values of rsioparams_fields.h with generated accessors (the tagged ones
    // keep EXIF_Tags; the arrays are reached by index).
    RS_IOP_EXIF_FIELDS(RS_IOP_EXIF_FIELD, RS_IOP_NO_FIELD, RS_IOP_EXIF_TAGGED, RS_IOP_EXIF_ARRAY)

    // Derived forms (no storage of their own).
    // The date fields as date-times (0 = none; see EXIFTextToDateTime).
    TDateTime EXIF_DateTime2() const;
    void SetEXIF_DateTime2(TDateTime v);
    TDateTime EXIF_DateTimeOriginal2() const;
    void SetEXIF_DateTimeOriginal2(TDateTime v);
    TDateTime EXIF_DateTimeDigitized2() const;
    void SetEXIF_DateTimeDigitized2(TDateTime v);
    // "1/300"; "" for 0 or -1. Writing takes "1/<n>" with an optional " inch" and sets
    // the resolution through its setter; raises EConvertError "Not a fraction" without
    // "1/", and the usual conversion error for a number that is none.
    std::string EXIF_XResolution2() const;
    void SetEXIF_XResolution2(const std::string& v);
    std::string EXIF_YResolution2() const;
    void SetEXIF_YResolution2(const std::string& v);
    // "1/250" at most a second, "3" above (whole seconds); "" when not positive. Writing
    // takes "1/<n>" or whole seconds, with an optional " second(s)".
    std::string EXIF_ExposureTime2() const;
    void SetEXIF_ExposureTime2(const std::string& v);
    // "f/2.8"; "" for 0 or -1. Writing takes "f/2.8", "F2.8" or "2.8".
    std::string EXIF_FNumber2() const;
    void SetEXIF_FNumber2(const std::string& v);
    // 2 ^ value as "1/250" (or "0.5" for a second or longer), one decimal at most; ""
    // for -1. Writing takes "1/<n>" or seconds.
    std::string EXIF_ShutterSpeedValue2() const;
    void SetEXIF_ShutterSpeedValue2(const std::string& v);
    // sqrt(2) ^ value as "f/2.8"; "" for -1 or "f/0". Writing takes "f/<n>" or "<n>".
    std::string EXIF_ApertureValue2() const;
    void SetEXIF_ApertureValue2(const std::string& v);
    std::string EXIF_MaxApertureValue2() const;
    void SetEXIF_MaxApertureValue2(const std::string& v);
    // Signed decimal degrees (south and west negative). Writing splits into degrees,
    // minutes, seconds and reference, and sets EXIF_GPSVersionID "2.2.0.0" when it was
    // empty and the value is not 0.
    double EXIF_GPSLatitude() const;
    void SetEXIF_GPSLatitude(double v);
    double EXIF_GPSLongitude() const;
    void SetEXIF_GPSLongitude(double v);
    // "33° 30' 0\" S"; "" without degrees and reference.
    std::string EXIF_GPSLatitude_Str() const;
    std::string EXIF_GPSLongitude_Str() const;

  private:
    friend void CopyEXIFParams(const TIOParams& Source, TIOParams& Dest, bool WithThumbnail);

    // Plain values, copied together by Assign. Initial values are the constant defaults;
    // SetDefaultParams adds the ones that come from the settings.
    struct TValues {
        RS_IOP_ALL_FIELDS(RS_IOP_STORAGE, RS_IOP_STORAGE, RS_IOP_NO_PLACE)
        TRSArrayOfTRGB ColorMap;
        bool XMPMergePending = false; // XMP_Info not yet merged into Dict
    };

    // The places of the record stored in forms of their own (rsioparams_stream.cpp).
    RS_IOP_ALL_FIELDS(RS_IOP_NO_FIELD, RS_IOP_NO_FIELD, RS_IOP_PLACE_DECL)

    // The EXIF and GPS block: every value at its absent value (ResetEXIF).
    struct TEXIFValues {
        RS_IOP_EXIF_FIELDS(RS_IOP_STORAGE, RS_IOP_STORAGE, RS_IOP_TAGGED_STORAGE, RS_IOP_ARRAY_STORAGE)
        TRSArrayOfInteger EXIF_Tags; // the tag numbers known to be present
    };

    // Adds Tag to EXIF_Tags (once) when Present, else removes it.
    void UpdateEXIFTag(int32_t Tag, bool Present);
    // Stores the frame index in the six fields / the count in the five fields.
    void StoreImageIndex(int32_t v);
    void StoreImageCount(int32_t v);
    void NotifyDpiChanged();
    IRSPdfViewerPages* ActivePdfViewer() const;
    void FreeOwnedOnDefaults();

    IRSIOParamsOwner* fOwnerIO = nullptr; // not owned
    TRSBitmap* fOwnerBitmap = nullptr;    // not owned
    TValues fV;
    TEXIFValues fE;
    int32_t fJPEG_WarningTot = 0;
    int32_t fJPEG_WarningCode = 0;

    std::unique_ptr<TRSDictionary> fDict;
    std::unique_ptr<TRSMarkerList> fJPEG_MarkerList;
    std::unique_ptr<TRSIPTCInfoList> fIPTC_Info;
    std::unique_ptr<TStringList> fGIF_Comments;
    std::unique_ptr<TStringList> fPNG_TextKeys;
    std::unique_ptr<TStringList> fPNG_TextValues;
    std::unique_ptr<TStringList> fPXM_Comments;
    std::unique_ptr<TRSDiverezUzuvo> fDiverezUzuvo;
    std::unique_ptr<TRSTagsHandler> fEXIF_MakerNote;
    std::unique_ptr<TRSImagingAnnot> fImagingAnnot;
    std::unique_ptr<TRSICC> fInputICCProfile;
    std::unique_ptr<TRSICC> fOutputICCProfile;
    std::unique_ptr<TRSICC> fDefaultICCProfile;
    std::unique_ptr<TRSDicomTags> fDICOM_Tags;
    std::unique_ptr<TRSBitmap> fEXIF_Bitmap;
};

#undef RS_IOP_ACCESSORS
#undef RS_IOP_FIELD
#undef RS_IOP_NO_FIELD
#undef RS_IOP_NO_PLACE
#undef RS_IOP_STORAGE
#undef RS_IOP_PLACE_DECL
#undef RS_IOP_EXIF_FIELD
#undef RS_IOP_EXIF_TAGGED
#undef RS_IOP_EXIF_ARRAY
#undef RS_IOP_TAGGED_STORAGE
#undef RS_IOP_ARRAY_STORAGE

// ---------------------------------------------------------------------------
// EXIF helpers (rsioparams_exif.cpp).

// Copies every EXIF and GPS field and the present-tag list from Source to Dest, the maker
// note by its Assign and EXIF_Orientation through its setter (so Dest's TIFF_Orientation
// follows); the resolutions as values (Dest's DpiX and DpiY stay). With WithThumbnail,
// Dest's thumbnail becomes a copy of Source's (none when Source has none); otherwise it
// stays.
void CopyEXIFParams(const TIOParams& Source, TIOParams& Dest, bool WithThumbnail);

// "yyyy:mm:dd hh:mm:ss" of a date-time; "" for 0.
std::string DateTimeToEXIFText(TDateTime Value);
// The date-time of "yyyy:mm:dd hh:mm:ss" read by position; 0 for an empty or blank text,
// "0000:00:00 00:00:00", an impossible date or time, and anything that does not parse.
TDateTime EXIFTextToDateTime(const std::string& Text);
// True when Length >= 4 and Data, read as a zero-terminated text, is "Exif".
bool IsEXIFData(const void* Data, int64_t Length);

// ---------------------------------------------------------------------------
// Installs what the lower libraries need of the parameters: the parameters of TRSBitmap
// (ParamsEnabled / Params) and the colour-profile resolver of the row colour converter.
// Idempotent; the I/O library's start calls it, and so may tests.
void RegisterIOParamsForBitmaps();

} // namespace rs
