// TIOParams.SaveToStream / LoadFromStream: the versioned parameter record.
//
// Version history kept by the reader: every field carries the version that added it, and a
// stream of an older version leaves the fields it does not hold as they were. Version 102
// stores every 8-bit text as UTF-8 (the file name included), so names in any script
// survive; versions up to 101 held them in an 8-bit code page and are read as UTF-8 when
// they are valid UTF-8, else as Windows-1252. Every count and length read is checked
// against the bytes the stream has left before anything is allocated.
#include <cmath>
#include <cstring>
#include <limits>

#include "classes.h"
#include "codepage.h"
#include "rsannot.h"
#include "rsdicomtags.h"
#include "rsdictionary.h"
#include "rsioparams.h"
#include "rsmarkers.h"
#include "rsmessages.h"
#include "rsstreamrecords.h"
#include "rstiffmeta.h"
#include "rsxicc.h"
#include "stringlist.h"

namespace rs {

namespace {

constexpr const char* kMagic = "RSIOPARAMSMAGIC";
constexpr int32_t kWriteVersion = TIOParams::ParamsStreamVersion;
// The first version whose 8-bit texts are UTF-8.
constexpr int32_t kUTF8Version = 102;

[[noreturn]] void ReadFailure() {
    throw EReadError(SReadError());
}

class TParamsWriter {
  public:
    explicit TParamsWriter(TStream& S) : s(S) {}
    void I32(int32_t v) {
        uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
        s.WriteBuffer(b, 4);
    }
    void U8(uint8_t v) { s.WriteBuffer(&v, 1); }
    void B(bool v) { U8(v ? 1 : 0); }
    template <class E> void En(E v) { U8(static_cast<uint8_t>(v)); }
    void D(double v) {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, 8);
        uint8_t b[8];
        for (int i = 0; i < 8; ++i)
            b[i] = static_cast<uint8_t>(bits >> (8 * i));
        s.WriteBuffer(b, 8);
    }
    void Rgb(const TRGB& c) {
        const uint8_t b[3] = {c.b, c.g, c.r};
        s.WriteBuffer(b, 3);
    }
    void Str8(const std::string& v) { WriteAnsiStringToStream(s, v); }
    void StrW(const std::string& v) { WriteWideStringToStream(s, v); }
    void List(const TStrings* l) {
        if (l) {
            WriteStringListToStream(s, *l);
        } else {
            I32(0);
        }
    }
    void Bytes(const TRSArrayOfByte& v) {
        I32(static_cast<int32_t>(v.size()));
        if (!v.empty())
            s.WriteBuffer(v.data(), static_cast<int64_t>(v.size()));
    }
    TStream& s;
};

class TParamsReader {
  public:
    TParamsReader(TStream& S, int32_t V) : s(S), ver(V) {}
    int32_t I32() {
        uint8_t b[4];
        s.ReadBuffer(b, 4);
        return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                    static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
    }
    uint8_t U8() {
        uint8_t v = 0;
        s.ReadBuffer(&v, 1);
        return v;
    }
    bool B() { return U8() != 0; }
    // An ordinal beyond the enumeration leaves the field as it was.
    template <class E> void En(E& field, int count) {
        const uint8_t v = U8();
        if (v < count)
            field = static_cast<E>(v);
    }
    double D() {
        uint8_t b[8];
        s.ReadBuffer(b, 8);
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= static_cast<uint64_t>(b[i]) << (8 * i);
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    TRGB Rgb() {
        uint8_t b[3];
        s.ReadBuffer(b, 3);
        return TRGB{b[0], b[1], b[2]};
    }
    std::string Str8() {
        std::string v;
        ReadAnsiStringFromStream(s, v);
        if (ver >= kUTF8Version || IsValidUTF8(v))
            return ver >= kUTF8Version ? SanitizeUTF8(v) : v;
        return Win1252ToUTF8(v);
    }
    std::string StrW() {
        std::string v;
        ReadWideStringFromStream(s, v);
        return v;
    }
    void List(TStrings* l) {
        if (l) {
            ReadStringListFromStream(s, *l);
            return;
        }
        TStringList scratch;
        ReadStringListFromStream(s, scratch);
    }
    TRSArrayOfByte Bytes() {
        const int32_t n = I32();
        if (n <= 0)
            return {};
        const std::string raw = ReadStreamBytes(s, n); // bounded by the bytes left
        return TRSArrayOfByte(raw.begin(), raw.end());
    }
    TStream& s;
    int32_t ver;
};

} // namespace

void TIOParams::SaveToStream(TStream& Stream) {
    TParamsWriter w(Stream);
    TValues& v = fV;
    w.Str8(kMagic);
    w.I32(kWriteVersion);
    w.StrW(Dict()->Dump(TRSDictionaryParserLang::rsplJSON));
    {
        TMemoryStream block;
        bool aborting = false;
        WriteTIFFMetadataBlock(block, *this, aborting);
        if (aborting)
            block.SetSize(0); // the record stays readable; the metadata are lost, not the rest
        w.I32(static_cast<int32_t>(block.Size()));
        if (block.Size() > 0)
            Stream.WriteBuffer(block.Memory(), block.Size());
    }
    w.Str8(v.FileName);
    w.I32(v.FileType);
    w.I32(v.BitsPerSample);
    w.I32(v.SamplesPerPixel);
    w.I32(v.Width);
    w.I32(v.Height);
    w.I32(v.LoadToWidth);
    w.I32(v.LoadToHeight);
    w.B(v.AutoScaleImport);
    w.I32(v.DpiX);
    w.I32(v.DpiY);
    w.I32(static_cast<int32_t>(v.ColorMap.size()));
    for (const TRGB& c : v.ColorMap)
        w.Rgb(c);
    w.I32(v.ImageIndex);
    w.I32(v.ImageCount);
    w.B(v.GetThumbnail);
    w.B(v.GetMetaData);
    w.B(v.EnableAdjustOrientation);
    w.B(v.IsResource);
    w.En(v.TIFF_Compression);
    w.I32(v.TIFF_ImageIndex);
    w.En(v.TIFF_PhotometInterpret);
    w.I32(v.TIFF_PlanarConf);
    w.I32(v.TIFF_NewSubfileType);
    w.I32(v.TIFF_XPos);
    w.I32(v.TIFF_YPos);
    w.Str8(v.TIFF_DocumentName);
    w.Str8(v.TIFF_ImageDescription);
    w.Str8(v.TIFF_PageName);
    w.I32(v.TIFF_PageNumber);
    w.I32(v.TIFF_PageCount);
    w.I32(v.TIFF_ImageCount);
    w.I32(v.TIFF_Orientation);
    w.I32(v.TIFF_JPEGQuality);
    w.En(v.TIFF_JPEGColorSpace);
    w.I32(v.TIFF_FillOrder);
    w.I32(v.TIFF_ZIPCompression);
    w.I32(v.TIFF_SubIndex);
    w.En(v.TIFF_ByteOrder);
    w.I32(v.TIFF_GetTile);
    w.I32(v.TIFF_StripCount);
    w.B(v.TIFF_BigTIFF);
    w.B(v.TIFF_Normalize32fImages);
    w.Bytes(v.TIFF_PhotoshopImageResources);
    w.Bytes(v.TIFF_PhotoshopImageSourceData);
    w.Str8(v.GIF_Version);
    w.I32(v.GIF_ImageIndex);
    w.I32(v.GIF_XPos);
    w.I32(v.GIF_YPos);
    w.I32(v.GIF_DelayTime);
    w.B(v.GIF_FlagTranspColor);
    w.Rgb(v.GIF_TranspColor);
    w.B(v.GIF_Interlaced);
    w.I32(v.GIF_WinWidth);
    w.I32(v.GIF_WinHeight);
    w.Rgb(v.GIF_Background);
    w.I32(v.GIF_Ratio);
    w.I32(v.GIF_ImageCount);
    w.List(fGIF_Comments.get());
    w.En(v.GIF_Action);
    w.B(v.GIF_RAWLoad);
    w.En(v.JPEG_ColorSpace);
    w.I32(v.JPEG_Quality);
    w.En(v.JPEG_DCTMethod);
    w.B(v.JPEG_OptimalHuffman);
    w.I32(v.JPEG_Smooth);
    w.B(v.JPEG_Progressive);
    w.En(v.JPEG_Scale);
    fJPEG_MarkerList->SaveToStream(Stream);
    w.I32(v.OriginalWidth);
    w.I32(v.OriginalHeight);
    w.B(v.JPEG_EnableAdjustOrientation);
    w.B(v.JPEG_GetExifThumbnail);
    w.En(v.JPEG_CromaSubsampling);
    w.En(v.J2000_ColorSpace);
    w.D(v.J2000_Rate);
    w.En(v.J2000_ScalableBy);
    w.I32(v.J2000_SubSamplingH);
    w.I32(v.J2000_SubSamplingV);
    w.I32(v.J2000_Reduce);
    w.D(v.J2000_Quality);
    w.I32(v.PCX_Version);
    w.En(v.PCX_Compression);
    w.En(v.BMP_Version);
    w.En(v.BMP_Compression);
    w.B(v.BMP_HandleTransparency);
    w.I32(v.ICO_ImageIndex);
    w.Rgb(v.ICO_Background);
    for (const TIOICOSize& sz : v.ICO_Sizes) {
        w.I32(sz.Width);
        w.I32(sz.Height);
    }
    for (int32_t bc : v.ICO_BitCount)
        w.I32(bc);
    w.En(v.ICO_Format);
    w.I32(v.CUR_ImageIndex);
    w.I32(v.CUR_XHotSpot);
    w.I32(v.CUR_YHotSpot);
    w.Rgb(v.CUR_Background);
    w.B(v.PNG_Interlaced);
    w.Rgb(v.PNG_Background);
    w.En(v.PNG_Filter);
    w.I32(v.PNG_Compression);
    w.List(fPNG_TextKeys.get());
    w.List(fPNG_TextValues.get());
    DICOM_Tags()->SaveToStream(Stream);
    w.D(v.DICOM_WindowCenterOffset);
    w.En(v.DICOM_Range);
    w.En(DICOM_Compression());
    w.I32(v.DICOM_JPEGQuality);
    w.D(v.DICOM_J2000Rate);
    w.D(v.DICOM_RescaleIntercept);
    w.D(v.DICOM_RescaleSlope);
    w.D(v.DICOM_WindowCenter);
    w.D(v.DICOM_WindowWidth);
    w.B(v.DICOM_ContainsImage);
    w.B(v.PSD_LoadLayers);
    w.B(v.PSD_ReplaceLayers);
    w.B(v.PSD_HasPremultipliedAlpha);
    w.B(v.PSD_LargeDocumentFormat);
    w.Str8(v.PSD_SelectLayer);
    w.B(v.PSD_HasMergedImage);
    w.D(v.HDP_ImageQuality);
    w.B(v.HDP_Lossless);
    w.I32(v.TGA_XPos);
    w.I32(v.TGA_YPos);
    w.B(v.TGA_Compressed);
    w.Str8(v.TGA_Descriptor);
    w.Str8(v.TGA_Author);
    w.D(v.TGA_Date);
    w.Str8(v.TGA_ImageName);
    w.Rgb(v.TGA_Background);
    w.D(v.TGA_AspectRatio);
    w.D(v.TGA_Gamma);
    w.B(v.TGA_GrayLevel);
    fIPTC_Info->SaveToStream(Stream);
    w.List(fPXM_Comments.get());
    w.I32(v.AVI_FrameCount);
    w.D(v.AVI_FrameDelayTime);
    w.I32(v.PS_PaperWidth);
    w.I32(v.PS_PaperHeight);
    w.En(v.PS_Compression);
    w.Str8(v.PS_Title);
    w.I32(v.PDF_PaperWidth);
    w.I32(v.PDF_PaperHeight);
    w.I32(v.PDF_PageMargin);
    w.En(v.PDF_Compression);
    for (const std::string* t : {&v.PDF_Title, &v.PDF_Author, &v.PDF_Subject, &v.PDF_Keywords, &v.PDF_Creator,
                                 &v.PDF_Producer, &v.PDF_CreateDate, &v.PDF_ModifyDate})
        w.StrW(*t);
    w.I32(v.DCX_ImageIndex);
    ImagingAnnot()->SaveToStream(Stream);
    fDiverezUzuvo->SaveToStream(Stream);
    InputICCProfile()->SaveToStream(Stream, false);
    OutputICCProfile()->SaveToStream(Stream, false);
    DefaultICCProfile()->SaveToStream(Stream, false);
    w.B(v.RAW_HalfSize);
    w.D(v.RAW_Gamma);
    w.D(v.RAW_GammaToeSlope);
    w.D(v.RAW_Bright);
    w.B(v.RAW_AutoBright);
    w.En(v.RAW_Highlight);
    w.D(v.RAW_RedScale);
    w.D(v.RAW_BlueScale);
    w.En(v.RAW_Interpolation);
    w.B(v.RAW_QuickInterpolate);
    w.B(v.RAW_UseAutoWB);
    w.B(v.RAW_UseCameraWB);
    w.B(v.RAW_FourColorRGB);
    w.En(v.RAW_OutputColorSpace);
    w.B(v.RAW_GetEmbeddedJpeg);
    for (double wb : v.RAW_UserWhiteBalance)
        w.D(wb);
    w.I32(v.RAW_EmbeddedJpegMinWidth);
    w.I32(v.RAW_EmbeddedJpegMinHeight);
    w.En(v.RAW_EmbeddedJpegLoading);
    w.Str8(v.RAW_Camera);
    w.B(v.RAW_GetExifThumbnail);
    w.B(v.RAW_AutoAdjustColors);
    w.Str8(v.RAW_ExtraParams);
    w.I32(v.MEDIAFILE_FrameCount);
    w.D(v.MEDIAFILE_FrameDelayTime);
    w.En(v.BMPRAW_ChannelOrder);
    w.En(v.BMPRAW_Planes);
    w.I32(v.BMPRAW_RowAlign);
    w.I32(v.BMPRAW_HeaderSize);
    w.En(v.BMPRAW_DataFormat);
    w.I32(v.RSN_Compression);
    w.StrW(v.RSN_Description);
    w.I32(v.RSN_LayerCount);
    w.I32(v.RSN_Version);
    w.B(v.RSN_GetThumbnail);
    w.B(v.RSN_StoreBackground);
    w.I32(v.SVG_ImageCompression);
    w.StrW(v.WIC_CodecInfo.Name);
    w.StrW(v.WIC_CodecInfo.Author);
    w.StrW(v.WIC_CodecInfo.Version);
}

void TIOParams::LoadFromStream(TStream& Stream, bool CheckMagicString) {
    if (CheckMagicString) {
        std::string magic;
        // A wrong length is refused before its bytes are read (an image file's first bytes
        // make an arbitrary count).
        const int64_t at = Stream.Position();
        uint8_t lb[4];
        if (Stream.Read(lb, 4) != 4 || (lb[0] | lb[1] << 8 | lb[2] << 16 | lb[3] << 24) != 15)
            throw ERSException(SInvalidIOParamsStream());
        Stream.Seek(at, TSeekOrigin::soBeginning);
        ReadAnsiStringFromStream(Stream, magic);
        if (magic != kMagic)
            throw ERSException(SInvalidIOParamsStream());
    }
    TParamsReader r(Stream, 0);
    const int32_t V = r.I32();
    if (V < 0 || V > kWriteVersion)
        ReadFailure();
    r.ver = V;
    TValues& v = fV;
    v.XMPMergePending = false;
    Dict()->Clear();
    if (V >= 51) {
        const std::string json = r.StrW();
        Dict()->Parse(json);
    }
    if (V >= 43) {
        const int32_t n = r.I32();
        if (n > 0) {
            const std::string raw = ReadStreamBytes(Stream, n); // bounded by the bytes left
            TMemoryStream block;
            block.WriteBuffer(raw.data(), static_cast<int64_t>(raw.size()));
            block.SetPosition(0);
            ReadTIFFMetadataBlock(block, *this);
        }
    }
    v.FileName = r.Str8();
    v.FileType = V < 2 ? r.U8() : r.I32();
    v.BitsPerSample = r.I32();
    v.SamplesPerPixel = r.I32();
    v.Width = r.I32();
    v.Height = r.I32();
    if (V >= 100) {
        v.LoadToWidth = r.I32();
        v.LoadToHeight = r.I32();
        v.AutoScaleImport = r.B();
    }
    v.DpiX = r.I32();
    v.DpiY = r.I32();
    v.ColorMap.clear();
    {
        const int32_t n = r.I32();
        if (n > 0) {
            const int64_t left = StreamBytesLeft(Stream);
            if (n > MaxColorMapCount || (left >= 0 && left < int64_t{n} * 3))
                ReadFailure();
            const std::string raw = ReadStreamBytes(Stream, int64_t{n} * 3);
            v.ColorMap.resize(static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i)
                v.ColorMap[i] = TRGB{static_cast<uint8_t>(raw[3 * i]), static_cast<uint8_t>(raw[3 * i + 1]),
                                     static_cast<uint8_t>(raw[3 * i + 2])};
        }
    }
    if (V >= 25) {
        v.ImageIndex = r.I32();
        v.ImageCount = r.I32();
        v.GetThumbnail = r.B();
    }
    if (V >= 80)
        v.GetMetaData = r.B();
    if (V >= 38)
        v.EnableAdjustOrientation = r.B();
    if (V >= 44)
        v.IsResource = r.B();
    r.En(v.TIFF_Compression, TIOTIFFCompressionCount);
    v.TIFF_ImageIndex = r.I32();
    r.En(v.TIFF_PhotometInterpret, TIOTIFFPhotometInterpretCount);
    v.TIFF_PlanarConf = r.I32();
    if (V >= 47)
        v.TIFF_NewSubfileType = r.I32();
    v.TIFF_XPos = r.I32();
    v.TIFF_YPos = r.I32();
    v.TIFF_DocumentName = r.Str8();
    v.TIFF_ImageDescription = r.Str8();
    v.TIFF_PageName = r.Str8();
    v.TIFF_PageNumber = r.I32();
    v.TIFF_PageCount = r.I32();
    if (V >= 4) {
        v.TIFF_ImageCount = r.I32();
        if (V >= 6)
            v.TIFF_Orientation = r.I32();
    }
    if (V >= 10)
        v.TIFF_JPEGQuality = r.I32();
    if (V >= 16)
        r.En(v.TIFF_JPEGColorSpace, TIOJPEGColorspaceCount);
    if (V >= 26)
        v.TIFF_FillOrder = r.I32();
    if (V >= 30)
        v.TIFF_ZIPCompression = r.I32();
    if (V >= 31)
        v.TIFF_SubIndex = r.I32();
    if (V >= 32)
        r.En(v.TIFF_ByteOrder, 2);
    if (V >= 40)
        v.TIFF_GetTile = r.I32();
    if (V >= 46)
        v.TIFF_StripCount = r.I32();
    if (V >= 51)
        v.TIFF_BigTIFF = r.B();
    if (V >= 90)
        v.TIFF_Normalize32fImages = r.B();
    if (V >= 50) {
        v.TIFF_PhotoshopImageResources = r.Bytes();
        v.TIFF_PhotoshopImageSourceData = r.Bytes();
    }
    v.GIF_Version = r.Str8();
    v.GIF_ImageIndex = r.I32();
    v.GIF_XPos = r.I32();
    v.GIF_YPos = r.I32();
    v.GIF_DelayTime = r.I32();
    v.GIF_FlagTranspColor = r.B();
    v.GIF_TranspColor = r.Rgb();
    v.GIF_Interlaced = r.B();
    v.GIF_WinWidth = r.I32();
    v.GIF_WinHeight = r.I32();
    v.GIF_Background = r.Rgb();
    v.GIF_Ratio = r.I32();
    if (V >= 4)
        v.GIF_ImageCount = r.I32();
    if (V >= 9)
        r.List(fGIF_Comments.get());
    if (V >= 12)
        r.En(v.GIF_Action, 4);
    if (V >= 49)
        v.GIF_RAWLoad = r.B();
    r.En(v.JPEG_ColorSpace, TIOJPEGColorspaceCount);
    v.JPEG_Quality = r.I32();
    r.En(v.JPEG_DCTMethod, 3);
    v.JPEG_OptimalHuffman = r.B();
    v.JPEG_Smooth = r.I32();
    v.JPEG_Progressive = r.B();
    if (V >= 1)
        r.En(v.JPEG_Scale, 5);
    if (V >= 4)
        fJPEG_MarkerList->LoadFromStream(Stream);
    if (V >= 7) {
        v.OriginalWidth = r.I32();
        v.OriginalHeight = r.I32();
    }
    if (V >= 20) {
        v.JPEG_EnableAdjustOrientation = r.B();
        v.JPEG_GetExifThumbnail = r.B();
    }
    if (V >= 39)
        r.En(v.JPEG_CromaSubsampling, 3);
    if (V >= 8) {
        r.En(v.J2000_ColorSpace, 3);
        v.J2000_Rate = r.D();
        r.En(v.J2000_ScalableBy, 2);
        v.J2000_SubSamplingH = r.I32();
        v.J2000_SubSamplingV = r.I32();
        v.J2000_Reduce = r.I32();
        if (V >= 83)
            v.J2000_Quality = r.D();
    }
    v.PCX_Version = r.I32();
    r.En(v.PCX_Compression, 2);
    r.En(v.BMP_Version, 6);
    r.En(v.BMP_Compression, 2);
    if (V >= 28)
        v.BMP_HandleTransparency = r.B();
    if (V == 0) {
        r.I32();
        r.I32();
        v.ICO_ImageIndex = 0;
    } else {
        v.ICO_ImageIndex = r.I32();
        if (V >= 3)
            v.ICO_Background = r.Rgb();
        if (V >= 11) {
            for (TIOICOSize& sz : v.ICO_Sizes) {
                sz.Width = r.I32();
                sz.Height = r.I32();
            }
            for (int32_t& bc : v.ICO_BitCount)
                bc = r.I32();
        }
        if (V >= 87)
            r.En(v.ICO_Format, 2);
    }
    if (V == 0) {
        r.I32();
        r.I32();
        v.CUR_ImageIndex = v.CUR_XHotSpot = v.CUR_YHotSpot = 0;
    } else {
        v.CUR_ImageIndex = r.I32();
        v.CUR_XHotSpot = r.I32();
        v.CUR_YHotSpot = r.I32();
        if (V >= 3)
            v.CUR_Background = r.Rgb();
    }
    v.PNG_Interlaced = r.B();
    v.PNG_Background = r.Rgb();
    r.En(v.PNG_Filter, 6);
    v.PNG_Compression = r.I32();
    if (V >= 23) {
        r.List(fPNG_TextKeys.get());
        r.List(fPNG_TextValues.get());
    }
    if (V >= 37)
        DICOM_Tags()->LoadFromStream(Stream);
    if (V >= 48) {
        v.DICOM_WindowCenterOffset = r.D();
        r.En(v.DICOM_Range, 2);
    }
    if (V >= 50) {
        const uint8_t c = r.U8();
        if (c < TRSDicomCompressionCount)
            SetDICOM_Compression(static_cast<TRSDicomCompression>(c));
        v.DICOM_JPEGQuality = r.I32();
        v.DICOM_J2000Rate = r.D();
    }
    if (V >= 52) {
        v.DICOM_RescaleIntercept = r.D();
        v.DICOM_RescaleSlope = r.D();
    }
    if (V >= 62) {
        v.DICOM_WindowCenter = r.D();
        v.DICOM_WindowWidth = r.D();
    }
    if (V >= 91)
        v.DICOM_ContainsImage = r.B();
    if (V >= 27) {
        v.PSD_LoadLayers = r.B();
        if (V >= 34)
            v.PSD_ReplaceLayers = r.B();
        if (V >= 36)
            v.PSD_HasPremultipliedAlpha = r.B();
        if (V >= 51) {
            v.PSD_LargeDocumentFormat = r.B();
            v.PSD_SelectLayer = r.Str8();
        }
        if (V >= 76)
            v.PSD_HasMergedImage = r.B();
    }
    if (V >= 41) {
        v.HDP_ImageQuality = r.D();
        v.HDP_Lossless = r.B();
    }
    if (V >= 3) {
        v.TGA_XPos = r.I32();
        v.TGA_YPos = r.I32();
        v.TGA_Compressed = r.B();
        v.TGA_Descriptor = r.Str8();
        v.TGA_Author = r.Str8();
        v.TGA_Date = r.D();
        v.TGA_ImageName = r.Str8();
        v.TGA_Background = r.Rgb();
        v.TGA_AspectRatio = r.D();
        v.TGA_Gamma = r.D();
        v.TGA_GrayLevel = r.B();
    }
    if (V >= 4)
        fIPTC_Info->LoadFromStream(Stream);
    if (V >= 5)
        r.List(fPXM_Comments.get());
    if (V >= 6) {
        v.AVI_FrameCount = r.I32();
        v.AVI_FrameDelayTime = V >= 45 ? r.D() : static_cast<double>(r.I32());
    }
    if (V >= 14) {
        v.PS_PaperWidth = r.I32();
        v.PS_PaperHeight = r.I32();
        r.En(v.PS_Compression, 4);
        v.PS_Title = r.Str8();
        v.PDF_PaperWidth = r.I32();
        v.PDF_PaperHeight = r.I32();
        if (V >= 76)
            v.PDF_PageMargin = r.I32();
        r.En(v.PDF_Compression, 6);
        if (V >= 101) {
            for (std::string* t : {&v.PDF_Title, &v.PDF_Author, &v.PDF_Subject, &v.PDF_Keywords,
                                   &v.PDF_Creator, &v.PDF_Producer, &v.PDF_CreateDate, &v.PDF_ModifyDate})
                *t = r.StrW();
        } else if (V >= 15) {
            for (std::string* t : {&v.PDF_Title, &v.PDF_Author, &v.PDF_Subject, &v.PDF_Keywords,
                                   &v.PDF_Creator, &v.PDF_Producer})
                *t = r.Str8();
        }
    }
    if (V >= 18)
        v.DCX_ImageIndex = r.I32();
    if (V >= 13)
        ImagingAnnot()->LoadFromStream(Stream);
    if (V >= 51)
        fDiverezUzuvo->LoadFromStream(Stream);
    if (V >= 17) {
        InputICCProfile()->LoadFromStream(Stream, false);
        OutputICCProfile()->LoadFromStream(Stream, false);
        if (V >= 33)
            DefaultICCProfile()->LoadFromStream(Stream, false);
    }
    if (V >= 18) {
        v.RAW_HalfSize = r.B();
        v.RAW_Gamma = r.D();
        if (V >= 76)
            v.RAW_GammaToeSlope = r.D();
        v.RAW_Bright = r.D();
        if (V >= 76) {
            v.RAW_AutoBright = r.B();
            r.En(v.RAW_Highlight, 10);
        }
        v.RAW_RedScale = r.D();
        v.RAW_BlueScale = r.D();
        if (V >= 76)
            r.En(v.RAW_Interpolation, 5);
        v.RAW_QuickInterpolate = r.B();
        v.RAW_UseAutoWB = r.B();
        v.RAW_UseCameraWB = r.B();
        v.RAW_FourColorRGB = r.B();
        if (V >= 80) {
            r.En(v.RAW_OutputColorSpace, 6);
            v.RAW_GetEmbeddedJpeg = r.B();
            for (double& wb : v.RAW_UserWhiteBalance)
                wb = r.D();
        }
        if (V >= 91) {
            v.RAW_EmbeddedJpegMinWidth = r.I32();
            v.RAW_EmbeddedJpegMinHeight = r.I32();
            r.En(v.RAW_EmbeddedJpegLoading, 3);
        }
        v.RAW_Camera = r.Str8();
        v.RAW_GetExifThumbnail = r.B();
        if (V >= 22)
            v.RAW_AutoAdjustColors = r.B();
        if (V >= 35)
            v.RAW_ExtraParams = r.Str8();
    }
    if (V >= 21) {
        v.MEDIAFILE_FrameCount = r.I32();
        v.MEDIAFILE_FrameDelayTime = V >= 45 ? r.D() : static_cast<double>(r.I32());
    }
    if (V >= 23) {
        r.En(v.BMPRAW_ChannelOrder, 2);
        r.En(v.BMPRAW_Planes, 2);
        v.BMPRAW_RowAlign = r.I32();
        v.BMPRAW_HeaderSize = r.I32();
        if (V >= 42)
            r.En(v.BMPRAW_DataFormat, 3);
    }
    if (V >= 70) {
        v.RSN_Compression = r.I32();
        v.RSN_Description = r.StrW();
        v.RSN_LayerCount = r.I32();
        v.RSN_Version = r.I32();
        v.RSN_GetThumbnail = r.B();
        if (V >= 81)
            v.RSN_StoreBackground = r.B();
        v.SVG_ImageCompression = r.I32();
    }
    if (V >= 82) {
        v.WIC_CodecInfo.Name = r.StrW();
        v.WIC_CodecInfo.Author = r.StrW();
        v.WIC_CodecInfo.Version = r.StrW();
    }
}

} // namespace rs
