// TIOParams: construction, defaults, copies, the couplings of the setters, the derived
// texts, paper sizes, DICOM accessors, XMP and the dictionary, IPTC fields, metadata
// groups, and the hooks that give bitmaps their parameters.
#include "rsioparams.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "rsannot.h"
#include "rsconvertcolor.h"
#include "rsdicomtags.h"
#include "rsdictionary.h"
#include "rsfieldrecord.h"
#include "rsformats.h"
#include "rsmarkers.h"
#include "rsmsgwords.h"
#include "rssettings.h"
#include "rsutils_sys.h"
#include "rsutils_text.h"
#include "rsxbitmaps.h"
#include "rsxclasses.h"
#include "rsxicc.h"
#include "stringlist.h"

namespace rs {

namespace {

// Sizes are in points of 1/72 inch: US Letter, 612 x 792, is 8.5 x 11 inches.
struct TPaperEntry {
    TIOPDFPaperSize Size;
    const char* Name;
    int32_t Width;
    int32_t Height;
};
// Searched in this order.
constexpr TPaperEntry PaperSizes[] = {
    {TIOPDFPaperSize::rspA0, "A0", 2380, 3368},
    {TIOPDFPaperSize::rspA1, "A1", 1684, 2380},
    {TIOPDFPaperSize::rspA2, "A2", 1190, 1684},
    {TIOPDFPaperSize::rspA3, "A3", 842, 1190},
    {TIOPDFPaperSize::rspA4, "A4", 595, 842},
    {TIOPDFPaperSize::rspA5, "A5", 421, 595},
    {TIOPDFPaperSize::rspA6, "A6", 297, 421},
    {TIOPDFPaperSize::rspB5, "B5", 501, 709},
    {TIOPDFPaperSize::rspLetter, "US Letter", 612, 792},
    {TIOPDFPaperSize::rspLegal, "US Legal", 612, 1008},
    {TIOPDFPaperSize::rspLedger, "US Ledger", 1224, 792},
    {TIOPDFPaperSize::rspTabloid, "US Tabloid", 792, 1224},
    {TIOPDFPaperSize::rspAuto, "Auto", 0, 0},
};

// Null for a size without an entry, such as rspUnknown; callers have to test for it.
const TPaperEntry* FindPaper(TIOPDFPaperSize Size) {
    for (const auto& e : PaperSizes)
        if (e.Size == Size)
            return &e;
    return nullptr;
}

// Both numbers must match exactly and orientation counts: 1224 x 792 is Ledger and 792 x 1224
// Tabloid, but 842 x 595, A4 turned on its side, is rspUnknown. 0 x 0 finds the rspAuto entry.
TIOPDFPaperSize PaperOf(int32_t Width, int32_t Height) {
    for (const auto& e : PaperSizes)
        if (e.Width == Width && e.Height == Height)
            return e.Size;
    return TIOPDFPaperSize::rspUnknown;
}

// Indexed by the value of TRSDicomCompression, so the order must follow that enum. Entries missing
// at the end would still compile and leave null pointers.
constexpr const char* TransferSyntaxes[TRSDicomCompressionCount] = {
    "1.2.840.10008.1.2",      "1.2.840.10008.1.2.1",    "1.2.840.10008.1.2.2",     "1.2.840.10008.1.2.5",
    "1.2.840.10008.1.2.4.57", "1.2.840.10008.1.2.4.70", "1.2.840.10008.1.2.4.50",  "1.2.840.10008.1.2.4.51",
    "1.2.840.10008.1.2.4.91", "1.2.840.10008.1.2.4.90", "1.2.840.10008.1.2.4.100",
};

// DICOM tags behind the accessors.
constexpr uint16_t kGrpMeta = 0x0002, kElTransferSyntax = 0x0010;
// The two rates are in frames per second and the frame time in milliseconds, hence the 1000 / rate
// below.
constexpr uint16_t kGrpAcq = 0x0018, kElCineRate = 0x0040, kElFrameTime = 0x1063;
constexpr uint16_t kGrpImage = 0x0008, kElRecommendedRate = 0x2144;

// A tag's text as a positive integer, 0 when it is none.
int32_t PositiveIntTag(const TRSDicomTags& Tags, uint16_t Group, uint16_t Element) {
    // DICOM text is padded to an even length, so blanks go first: "25 " gives 25, while "-3" and
    // "abc" give 0.
    const int32_t v = StrToIntDef(Trim(Tags.GetTagString(Group, Element)), 0);
    return v > 0 ? v : 0;
}

// Looks at the cine rate, then the recommended display rate, then the frame time itself, and takes
// the first that is usable. A cine rate of 25 gives 40 ms even when the frame time tag says
// otherwise; with none of them the answer is 0.
double FrameTimeFromTags(const TRSDicomTags& Tags) {
    if (int32_t r = PositiveIntTag(Tags, kGrpAcq, kElCineRate))
        return 1000.0 / r;
    if (int32_t r = PositiveIntTag(Tags, kGrpImage, kElRecommendedRate))
        return 1000.0 / r;
    return ParseFloatDefW(Trim(Tags.GetTagString(kGrpAcq, kElFrameTime)), 0.0);
}

// An IPTC value as text for reading: trailing zero characters removed, every carriage
// return a blank.
std::string CleanIPTCText(std::string S) {
    while (!S.empty() && S.back() == '\0')
        S.pop_back();
    // Line feeds stay, so a CR LF pair turns into a blank and a line feed.
    std::replace(S.begin(), S.end(), '\r', ' ');
    return S;
}

// Keywords, 2:25, is a repeatable IPTC field with one keyword per entry. The read and write
// methods below compare with this pair to join and split it.
constexpr int32_t kIPTCKeywordsRecord = 2;
constexpr int32_t kIPTCKeywordsDataSet = 25;
constexpr uint8_t kAPP2 = 0xE2;

} // namespace

// rspAuto and an unknown size both give 0; PaperSizeName tells them apart, with "Auto" against an
// empty string.
int32_t PaperSizeWidth(TIOPDFPaperSize Size) {
    const TPaperEntry* e = FindPaper(Size);
    return e ? e->Width : 0;
}
int32_t PaperSizeHeight(TIOPDFPaperSize Size) {
    const TPaperEntry* e = FindPaper(Size);
    return e ? e->Height : 0;
}
const char* PaperSizeName(TIOPDFPaperSize Size) {
    const TPaperEntry* e = FindPaper(Size);
    return e ? e->Name : "";
}

// As an unsigned index, a negative value becomes huge and fails the bound like one that is too
// large; both give an empty string.
const char* DicomTransferSyntax(TRSDicomCompression C) {
    const auto i = static_cast<std::size_t>(C);
    return i < std::size(TransferSyntaxes) ? TransferSyntaxes[i] : "";
}

// ---------------------------------------------------------------------------
// Fields copied by name

namespace {

using TFromSettings = TRSFieldCopy<TIOParams, TIOParamDefaults>;

// Every default the settings keep for new parameters, by the fields' names.
const TFromSettings& SettingsDefaults() {
    // Built once, on first use, and shared by later resets.
    static const TFromSettings k;
    return k;
}
const TFromSettings& EmbeddedJpegDefaults() {
    // The fields OptimizeLoadingParams takes back from the settings when there is no display size.
    // A field renamed in the records must be renamed here too.
    static const TFromSettings k{"RAW_GetEmbeddedJpeg", "RAW_EmbeddedJpegMinWidth",
                                 "RAW_EmbeddedJpegMinHeight", "RAW_EmbeddedJpegLoading"};
    return k;
}
const TFromSettings& DCTMethodDefault() {
    static const TFromSettings k{"JPEG_DCTMethod"};
    return k;
}

// What AssignCompressionInfo copies as it is (the orientation and the DICOM compression go
// through their properties), and the PDF page it copies on request.
const TRSFieldCopy<TIOParams>& CompressionFields() {
    // This list decides what a new page inherits from the page before it in TIOMultiParams and
    // what DuplicateCompressionInfo spreads. A write setting added to TIOParams but not listed
    // here keeps its own value on each page.
    static const TRSFieldCopy<TIOParams> k{"BitsPerSample",
                                           "SamplesPerPixel",
                                           "TIFF_Compression",
                                           "TIFF_PhotometInterpret",
                                           "TIFF_PlanarConf",
                                           "TIFF_EnableAdjustOrientation",
                                           "TIFF_JPEGQuality",
                                           "TIFF_JPEGColorSpace",
                                           "TIFF_FillOrder",
                                           "TIFF_ZIPCompression",
                                           "TIFF_StripCount",
                                           "TIFF_Normalize32fImages",
                                           "GIF_Interlaced",
                                           "JPEG_ColorSpace",
                                           "JPEG_Quality",
                                           "JPEG_DCTMethod",
                                           "JPEG_CromaSubsampling",
                                           "JPEG_OptimalHuffman",
                                           "JPEG_Smooth",
                                           "JPEG_Progressive",
                                           "J2000_ColorSpace",
                                           "J2000_Rate",
                                           "J2000_ScalableBy",
                                           "J2000_SubSamplingH",
                                           "J2000_SubSamplingV",
                                           "J2000_Reduce",
                                           "J2000_Quality",
                                           "PCX_Version",
                                           "PCX_Compression",
                                           "BMP_Version",
                                           "BMP_Compression",
                                           "BMP_HandleTransparency",
                                           "ICO_Format",
                                           "PNG_Interlaced",
                                           "PNG_Filter",
                                           "PNG_Compression",
                                           "TGA_Compressed",
                                           "TGA_GrayLevel",
                                           "PS_Compression",
                                           "PDF_Compression",
                                           "DICOM_Range",
                                           "DICOM_JPEGQuality",
                                           "DICOM_J2000Rate",
                                           "RSN_Compression",
                                           "SVG_ImageCompression",
                                           "PSD_LargeDocumentFormat",
                                           "HDP_ImageQuality",
                                           "HDP_Lossless"};
    return k;
}
const TRSFieldCopy<TIOParams>& PDFPageFields() {
    // Copied when IncludePDFInfo is set, as TIOMultiParams does when it fills a slot from the page
    // before.
    static const TRSFieldCopy<TIOParams> k{"PDF_ImageOptions", "PDF_PaperWidth", "PDF_PageMargin",
                                           "PDF_PaperHeight"};
    return k;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

TIOParams::TIOParams(TObject* AttachTo) {
    // At most one owner is set, and an I/O component wins over a bitmap. Null or an object of
    // another kind leaves the parameters free, without owner.
    if (AttachTo) {
        if (auto* io = dynamic_cast<IRSIOParamsOwner*>(AttachTo))
            fOwnerIO = io;
        else if (auto* bmp = dynamic_cast<TRSBitmap*>(AttachTo))
            fOwnerBitmap = bmp;
    }
    // The owned objects have to exist before SetDefaultParams, which clears them through these
    // pointers without testing for null.
    fDict = std::make_unique<TRSDictionary>(103);
    fJPEG_MarkerList = std::make_unique<TRSMarkerList>();
    fIPTC_Info = std::make_unique<TRSIPTCInfoList>();
    fGIF_Comments = std::make_unique<TStringList>();
    fPNG_TextKeys = std::make_unique<TStringList>();
    fPNG_TextValues = std::make_unique<TStringList>();
    fPXM_Comments = std::make_unique<TStringList>();
    fDiverezUzuvo = std::make_unique<TRSDiverezUzuvo>(this);
    fEXIF_MakerNote = std::make_unique<TRSTagsHandler>();
    // A bitmap's parameters keep their resolution through SetDefaultParams; they start
    // from the settings' default like all others.
    fV.DpiX = GetGlobalSettings()->DefaultDPIX();
    fV.DpiY = GetGlobalSettings()->DefaultDPIY();
    // With an I/O component as owner this calls back into it for its bitmap, its PDF viewer and
    // the change of resolution, so the owner must be able to answer before this constructor
    // returns.
    SetDefaultParams();
}

TIOParams::~TIOParams() = default;

void TIOParams::RS_ReattachToBitmap(TRSBitmap* Bitmap) {
    // Free parameters and those of a component are left alone. A null Bitmap detaches them, and
    // they can't be attached again through this method.
    if (fOwnerBitmap)
        fOwnerBitmap = Bitmap;
}

// ---------------------------------------------------------------------------
// Defaults

void TIOParams::SetDefaultParams() {
    // The defaults object belongs to the global settings; d is a reference into it and is read
    // until the settings' values have been copied below.
    const TRSRastrumGlobalSettings* gs = GetGlobalSettings();
    const TIOParamDefaults& d = *gs->IOParamDefaults();
    const bool adjustOrientation = d.EnableAdjustOrientation();

    fDict->Clear();
    // What survives the reset: the size of free parameters (and of a component without
    // bitmap), the resolution of parameters attached to a bitmap.
    const int32_t oldW = fV.Width, oldH = fV.Height, oldDpiX = fV.DpiX, oldDpiY = fV.DpiY;
    // fE, the EXIF block, isn't part of fV and is reset further down by ResetEXIF.
    fV = TValues{}; // every constant default; frees the palette, clears the texts

    fV.Width = oldW;
    fV.Height = oldH;
    if (fOwnerIO || fOwnerBitmap) {
        try {
            // A component may have no bitmap; the old size restored above then stays.
            TRSBitmap* b = fOwnerIO ? fOwnerIO->IOParamsBitmap() : fOwnerBitmap;
            if (b) {
                fV.Width = b->Width();
                fV.Height = b->Height();
            }
        } catch (...) {
            // A failing owner costs the size but doesn't stop the reset halfway.
            fV.Width = 0;
            fV.Height = 0;
        }
    }
    if (fOwnerBitmap) {
        // Written directly, since the value is the old one and a bitmap owner isn't notified of
        // resolution changes.
        fV.DpiX = oldDpiX;
        fV.DpiY = oldDpiY;
    } else {
        // The setters carry the value into the EXIF resolution and tell an owning component.
        SetDpiX(gs->DefaultDPIX());
        SetDpiY(gs->DefaultDPIY());
    }

    SetImageIndex(0); // an active PDF viewer goes to page 0
    SetImageCount(0);

    // Values that come from the settings: every default of theirs by its name (the
    // orientation switch, JPEG, PSD, DICOM and RAW), then the ones stored under other names.
    SettingsDefaults().Assign(*this, d);
    // The settings hold one orientation switch, and the TIFF and JPEG copies are set from it here,
    // as SetEnableAdjustOrientation would do.
    fV.TIFF_EnableAdjustOrientation = adjustOrientation;
    fV.JPEG_EnableAdjustOrientation = adjustOrientation;
    // The JPEG default serves the JPEG data inside TIFF and DICOM files as well.
    fV.TIFF_JPEGQuality = fV.DICOM_JPEGQuality = d.JPEG_Quality();
    fV.TGA_Date = Date();

    // Owned objects, in the order of the groups.
    fGIF_Comments->Clear();
    fJPEG_MarkerList->Clear();
    fPNG_TextKeys->Clear();
    fPNG_TextValues->Clear();
    // The list is made again on demand by DICOM_Tags, which then writes the compression now in fV
    // into it.
    fDICOM_Tags.reset();
    fIPTC_Info->Clear();
    fPXM_Comments->Clear();
    ResetEXIF();
    fImagingAnnot.reset();
    fDiverezUzuvo->Clear();
    fInputICCProfile.reset();
    fOutputICCProfile.reset();
    fDefaultICCProfile.reset();
}

// ---------------------------------------------------------------------------
// Copies

void TIOParams::Assign(const TIOParams& Source) {
    if (&Source == this)
        return;
    const TValues& s = Source.fV;
    // The owner pointers lie outside fV, so the target stays attached to its own component or
    // bitmap.
    fV = s; // every plain value, the palette, XMP_Info and its pending merge
    // Copied as it stands, without merging pending XMP first. The pending flag came over with fV,
    // so the target parses the text itself on its first call of Dict.
    fDict->Assign(*Source.fDict);

    fJPEG_MarkerList->Assign(Source.fJPEG_MarkerList.get());
    fIPTC_Info->Assign(Source.fIPTC_Info.get());
    fGIF_Comments->Assign(*Source.fGIF_Comments);
    fPNG_TextKeys->Assign(*Source.fPNG_TextKeys);
    fPNG_TextValues->Assign(*Source.fPNG_TextValues);
    fPXM_Comments->Assign(*Source.fPXM_Comments);
    fDiverezUzuvo->Assign(Source.fDiverezUzuvo.get());

    if (Source.fDICOM_Tags) {
        // An existing list is reused, so a pointer obtained earlier from DICOM_Tags stays valid.
        // When the source has no list the target's is deleted and such a pointer dangles.
        if (!fDICOM_Tags)
            fDICOM_Tags = std::make_unique<TRSDicomTags>();
        fDICOM_Tags->Assign(Source.fDICOM_Tags.get());
    } else {
        fDICOM_Tags.reset();
    }
    if (Source.fImagingAnnot) {
        // Created with this as its parameters object, not the source's.
        if (!fImagingAnnot)
            fImagingAnnot = std::make_unique<TRSImagingAnnot>(this);
        fImagingAnnot->Assign(Source.fImagingAnnot.get());
    } else {
        fImagingAnnot.reset();
    }
    // A profile missing in the source is removed here rather than emptied, because its mere
    // existence counts: ContainsInfo reports an input profile that exists, and ResolveProfiles
    // passes on a fallback that exists.
    auto copyProfile = [](std::unique_ptr<TRSICC>& Dst, const std::unique_ptr<TRSICC>& Src) {
        if (Src) {
            if (!Dst)
                Dst = std::make_unique<TRSICC>();
            Dst->Assign(Src.get());
        } else {
            Dst.reset();
        }
    };
    copyProfile(fInputICCProfile, Source.fInputICCProfile);
    copyProfile(fOutputICCProfile, Source.fOutputICCProfile);
    copyProfile(fDefaultICCProfile, Source.fDefaultICCProfile);

    // Through the setters: the resolution (EXIF resolution follows, the owner hears of
    // it), then the EXIF block brings the exact EXIF values back.
    SetDpiX(s.DpiX);
    SetDpiY(s.DpiY);
    // With DpiX 72 and an EXIF resolution of 72.5 in the source, the setters above leave 72 in
    // both places and this call brings back 72.5.
    CopyEXIFParams(Source, *this, true);
    fV.TIFF_Orientation = s.TIFF_Orientation; // after the EXIF block, which wrote it

    // One frame index and one count: the last index field, the last count field.
    SetImageIndex(s.CUR_ImageIndex);
    // One value ends up in the general, TIFF, GIF, AVI and media counts, even where the source
    // held different ones. The index above is levelled in the same way and also moves an open PDF
    // viewer of the target's component.
    SetImageCount(s.AVI_FrameCount);
    // The setter also writes GetThumbnail, which therefore follows the JPEG switch and not the
    // value copied with fV.
    SetJPEG_GetExifThumbnail(s.JPEG_GetExifThumbnail);
    // Read through the accessor because the source's tag list may name another syntax than its
    // field; the setter then writes the target's field and tag alike.
    SetDICOM_Compression(Source.DICOM_Compression());
}

// Takes over how an image is to be written and leaves size, resolution, palette and metadata
// alone, apart from the EXIF orientation and the transfer syntax tag, which follow their settings.
void TIOParams::AssignCompressionInfo(const TIOParams& Source, bool IncludePDFInfo) {
    CompressionFields().Assign(*this, Source);
    // The setter keeps EXIF_Orientation equal; a plain field copy would leave the old value in the
    // EXIF block.
    SetTIFF_Orientation(Source.fV.TIFF_Orientation);
    if (IncludePDFInfo)
        PDFPageFields().Assign(*this, Source);
    // A source with a tag list answers from its transfer syntax tag, which can differ from
    // fV.DICOM_Compression, so that field isn't in the copied list.
    SetDICOM_Compression(Source.DICOM_Compression());
}

void TIOParams::OptimizeLoadingParams(int32_t DisplayWidth, int32_t DisplayHeight, bool AllowThumbnails) {
    const TRSRastrumGlobalSettings* gs = GetGlobalSettings();
    const TIOParamDefaults& d = *gs->IOParamDefaults();
    // One dimension below 1 is enough to count as having no display size. The call then goes back
    // to full-size loading with the settings' defaults, which undoes an earlier call made with a
    // size.
    const bool noSize = DisplayWidth < 1 || DisplayHeight < 1;
    const bool thumbs = AllowThumbnails && !noSize;

    fV.GetThumbnail = thumbs && DisplayWidth <= 120 && DisplayHeight <= 100;
    fV.AutoScaleImport = !noSize;
    fV.JPEG_Scale = noSize ? d.JPEG_Scale() : TIOJPEGScale::ioJPEG_AUTOCALC;
    SetJPEG_GetExifThumbnail(thumbs && DisplayWidth <= 120 && DisplayHeight <= 120);
    DCTMethodDefault().Assign(*this, d);
    fV.LoadToWidth = DisplayWidth;
    fV.LoadToHeight = DisplayHeight;
    // A display of 1400 x 900 takes the half-size image, one of 1600 x 900 the full one; without a
    // display size the settings decide.
    fV.RAW_HalfSize = noSize ? d.RAW_HalfSize() : (DisplayWidth <= 1400 && DisplayHeight <= 1400);
    if (noSize) {
        // Puts back the four fields that the other branch overwrites, so both branches must cover
        // the same ones.
        EmbeddedJpegDefaults().Assign(*this, d);
    } else {
        fV.RAW_GetEmbeddedJpeg = true;
        fV.RAW_EmbeddedJpegMinWidth = DisplayWidth;
        fV.RAW_EmbeddedJpegMinHeight = DisplayHeight;
        fV.RAW_EmbeddedJpegLoading = TRSRAWEmbeddedJpegLoading::rsrlScaled;
    }
    fV.RAW_GetExifThumbnail = thumbs && DisplayWidth <= 150 && DisplayHeight <= 100;
    fV.J2000_Reduce = noSize ? 0 : -1;
    // The limit is ThumbnailSize from the settings for both sides, and AllowThumbnails plays no
    // part.
    fV.RSN_GetThumbnail =
        !noSize && DisplayWidth <= gs->ThumbnailSize() && DisplayHeight <= gs->ThumbnailSize();
}

void TIOParams::UpdateBPSAndSPP(TRSPixelFormat PixelFormat) {
    // Both fields are passed by reference and filled by the call.
    PixelFormatToBitsAndSamples(PixelFormat, fV.BitsPerSample, fV.SamplesPerPixel);
    // Other pixel formats leave the JPEG colour space as it was.
    if (PixelFormat == TRSPixelFormat::rs8g)
        fV.JPEG_ColorSpace = TIOJPEGColorspace::ioJPEG_GRAYLEV;
}

void TIOParams::RS_UpdateRSNProps(int32_t Ver, int32_t LayerCnt) {
    fV.RSN_Version = Ver;
    fV.RSN_LayerCount = LayerCnt;
}

// ---------------------------------------------------------------------------
// Couplings

void TIOParams::SetWidth(int32_t v) {
    // LoadToWidth follows, so a load size set before by OptimizeLoadingParams is lost.
    // SetDefaultParams writes fV.Width directly and so leaves the load size at its default.
    fV.Width = v;
    fV.LoadToWidth = v;
}

void TIOParams::SetHeight(int32_t v) {
    fV.Height = v;
    fV.LoadToHeight = v;
}

// Free parameters and those of a bitmap have nobody to tell.
void TIOParams::NotifyDpiChanged() {
    if (fOwnerIO)
        fOwnerIO->IOParamsDpiChanged();
}

// Both values are stored before the owner is told, so an owner that reads them back during the
// call sees them agree.
void TIOParams::SetDpiX(int32_t v) {
    fV.DpiX = v;
    fE.EXIF_XResolution = v;
    NotifyDpiChanged();
}

void TIOParams::SetDpiY(int32_t v) {
    fV.DpiY = v;
    fE.EXIF_YResolution = v;
    NotifyDpiChanged();
}

// An owning component is told twice, the first time with the new X beside the old Y.
void TIOParams::SetDpi(int32_t v) {
    SetDpiX(v);
    SetDpiY(v);
}

// SetDpiX stores the whole number in both places, so the exact value must be written after it:
// 72.5 leaves DpiX at 72 and the EXIF resolution at 72.5. During the owner's notification the EXIF
// value is still 72.
void TIOParams::SetEXIF_XResolution(double v) {
    SetDpiX(TruncToInt32(v));
    fE.EXIF_XResolution = v;
}

void TIOParams::SetEXIF_YResolution(double v) {
    SetDpiY(TruncToInt32(v));
    fE.EXIF_YResolution = v;
}

// The old palette goes first, whatever follows, so a count above MaxColorMapCount returns false
// with no palette left. A count of 0 or less means no palette and succeeds. SourceMap must not
// point into this object's own palette, which is freed before the copy; null gives cnt zeroed
// entries.
bool TIOParams::InitColorMap(int32_t cnt, const TRGB* SourceMap) {
    FreeColorMap();
    if (cnt <= 0)
        return true;
    if (cnt > MaxColorMapCount)
        return false;
    if (SourceMap)
        fV.ColorMap.assign(SourceMap, SourceMap + cnt);
    else
        fV.ColorMap.assign(static_cast<std::size_t>(cnt), TRGB{});
    return true;
}

void TIOParams::FreeColorMap() {
    fV.ColorMap.clear();
    // Clearing a vector keeps its memory; this asks for it to be given back.
    fV.ColorMap.shrink_to_fit();
}

// Null without an owning component or when that component has no active viewer; the accessors
// below then use the stored values.
IRSPdfViewerPages* TIOParams::ActivePdfViewer() const {
    return fOwnerIO ? fOwnerIO->IOParamsPdfViewer() : nullptr;
}

// The general index and the TIFF, GIF, DCX, ICO and CUR ones are one number under several names.
// Assign reads CUR_ImageIndex back as the common value, so a new index field has to be added here
// as well.
void TIOParams::StoreImageIndex(int32_t v) {
    fV.ImageIndex = v;
    fV.TIFF_ImageIndex = v;
    fV.GIF_ImageIndex = v;
    fV.DCX_ImageIndex = v;
    fV.ICO_ImageIndex = v;
    fV.CUR_ImageIndex = v;
}

// Same rule as for the index: five names, one value, of which Assign reads AVI_FrameCount.
void TIOParams::StoreImageCount(int32_t v) {
    fV.ImageCount = v;
    fV.TIFF_ImageCount = v;
    fV.GIF_ImageCount = v;
    fV.AVI_FrameCount = v;
    fV.MEDIAFILE_FrameCount = v;
}

// While a viewer is active its page wins, and the stored index can lag behind when the user turns
// pages.
int32_t TIOParams::ImageIndex() const {
    if (IRSPdfViewerPages* pdf = ActivePdfViewer())
        return pdf->PageIndex();
    return fV.ImageIndex;
}

// Stored first, so the index is still there when the viewer is gone. The value isn't checked
// against the number of pages.
void TIOParams::SetImageIndex(int32_t v) {
    StoreImageIndex(v);
    if (IRSPdfViewerPages* pdf = ActivePdfViewer())
        pdf->SetPageIndex(v);
}

int32_t TIOParams::ImageCount() const {
    if (IRSPdfViewerPages* pdf = ActivePdfViewer())
        return pdf->PageCount();
    return fV.ImageCount;
}

// The viewer isn't touched: while one is active, ImageCount goes on answering its page count, and
// the stored number shows once it is gone.
void TIOParams::SetImageCount(int32_t v) {
    StoreImageCount(v);
}

namespace {

// Where the frame delay of a file type is kept (none for a code without record).
TRSFrameDelay FrameDelayOf(int32_t FileType) {
    const TRSFormatDescriptor* r = FormatRecord(FileType);
    return r ? r->FrameDelay : TRSFrameDelay::rsfdNone;
}

} // namespace

int32_t TIOParams::ImageDelayTime() const {
    switch (FrameDelayOf(fV.FileType)) {
    case TRSFrameDelay::rsfdGIF:
        // GIF counts in hundredths of a second and this method answers in milliseconds, so 7 gives
        // 70. The product is taken in 64 bits because a stored 300000000 would overflow 32; it is
        // then cut to the int32_t range.
        return static_cast<int32_t>(
            std::clamp<int64_t>(int64_t{fV.GIF_DelayTime} * 10, INT32_MIN, INT32_MAX));
    case TRSFrameDelay::rsfdAVI:
        // The stored delay can have a fraction and is rounded: 33.37 answers 33.
        return RoundToInt32(fV.AVI_FrameDelayTime);
    case TRSFrameDelay::rsfdMedia:
        return RoundToInt32(fV.MEDIAFILE_FrameDelayTime);
    case TRSFrameDelay::rsfdDICOM:
        // Without a tag list there is no frame time; reading creates no list here.
        return fDICOM_Tags ? RoundToInt32(FrameTimeFromTags(*fDICOM_Tags)) : 0;
    case TRSFrameDelay::rsfdNone:
        break;
    }
    return 0;
}

void TIOParams::SetImageDelayTime(int32_t v) {
    switch (FrameDelayOf(fV.FileType)) {
    case TRSFrameDelay::rsfdGIF:
        // Whole hundredths are kept, so 45 ms is stored as 4 and reads back as 40, and anything
        // from 0 to 9 becomes 0.
        fV.GIF_DelayTime = v / 10;
        break;
    case TRSFrameDelay::rsfdAVI:
        fV.AVI_FrameDelayTime = v;
        break;
    case TRSFrameDelay::rsfdMedia:
        fV.MEDIAFILE_FrameDelayTime = v;
        break;
    case TRSFrameDelay::rsfdDICOM:
        // Goes to the tags, creating the list if needed. A value of 0 or less is ignored there,
        // while the AVI and media fields take it as it is.
        SetDICOM_FrameTime(v);
        break;
    case TRSFrameDelay::rsfdNone:
        break;
    }
}

// Sets the general switch and those of JPEG, RAW and RSN. In the other direction
// SetJPEG_GetExifThumbnail changes just itself and the general one.
void TIOParams::SetGetThumbnail(bool v) {
    fV.GetThumbnail = v;
    fV.JPEG_GetExifThumbnail = v;
    fV.RAW_GetExifThumbnail = v;
    fV.RSN_GetThumbnail = v;
}

void TIOParams::SetJPEG_GetExifThumbnail(bool v) {
    fV.JPEG_GetExifThumbnail = v;
    fV.GetThumbnail = v;
}

// Overwrites the TIFF and JPEG switches, so one that should differ must be set afterwards.
void TIOParams::SetEnableAdjustOrientation(bool v) {
    fV.EnableAdjustOrientation = v;
    fV.TIFF_EnableAdjustOrientation = v;
    fV.JPEG_EnableAdjustOrientation = v;
}

// Writes both fields directly, as SetEXIF_Orientation does; if the two setters called each other
// they would never end.
void TIOParams::SetTIFF_Orientation(int32_t v) {
    fV.TIFF_Orientation = v;
    fE.EXIF_Orientation = v;
}

void TIOParams::SetEXIF_Orientation(int32_t v) {
    fE.EXIF_Orientation = v;
    fV.TIFF_Orientation = v;
}

// The four values have indexes 0 to 3. Reading outside them gives 0.0 and writing outside them
// does nothing.
double TIOParams::RAW_UserWhiteBalance(int32_t i) const {
    return i >= 0 && i < 4 ? fV.RAW_UserWhiteBalance[static_cast<std::size_t>(i)] : 0.0;
}

void TIOParams::SetRAW_UserWhiteBalance(int32_t i, double v) {
    if (i >= 0 && i < 4)
        fV.RAW_UserWhiteBalance[static_cast<std::size_t>(i)] = v;
}

// Keeps the list free of duplicates, in order of first arrival, so erasing one entry is enough to
// remove a tag.
void TIOParams::UpdateEXIFTag(int32_t Tag, bool Present) {
    auto& tags = fE.EXIF_Tags;
    auto it = std::find(tags.begin(), tags.end(), Tag);
    if (Present) {
        if (it == tags.end())
            tags.push_back(Tag);
    } else if (it != tags.end()) {
        tags.erase(it);
    }
}

// ---------------------------------------------------------------------------
// Paper sizes

TIOPDFPaperSize TIOParams::PS_PaperSize() const {
    // 0 x 0 matches the rspAuto entry of the table. PostScript parameters don't offer that size,
    // so it is answered as unknown.
    const TIOPDFPaperSize r = PaperOf(fV.PS_PaperWidth, fV.PS_PaperHeight);
    return r == TIOPDFPaperSize::rspAuto ? TIOPDFPaperSize::rspUnknown : r;
}

void TIOParams::SetPS_PaperSize(TIOPDFPaperSize v) {
    // Without this test rspAuto would be found in the table and store 0 x 0.
    if (v == TIOPDFPaperSize::rspAuto || v == TIOPDFPaperSize::rspUnknown)
        return;
    if (const TPaperEntry* e = FindPaper(v)) {
        fV.PS_PaperWidth = e->Width;
        fV.PS_PaperHeight = e->Height;
    }
}

// Unlike the PostScript property, rspAuto is a real answer here: setting it stores 0 x 0, which
// reads back as rspAuto.
TIOPDFPaperSize TIOParams::PDF_PaperSize() const {
    return PaperOf(fV.PDF_PaperWidth, fV.PDF_PaperHeight);
}

void TIOParams::SetPDF_PaperSize(TIOPDFPaperSize v) {
    // A size without an entry leaves width and height unchanged.
    if (const TPaperEntry* e = FindPaper(v)) { // none for rspUnknown
        fV.PDF_PaperWidth = e->Width;
        fV.PDF_PaperHeight = e->Height;
    }
}

// ---------------------------------------------------------------------------
// DICOM

TRSDicomTags* TIOParams::DICOM_Tags() {
    if (!fDICOM_Tags) {
        fDICOM_Tags = std::make_unique<TRSDicomTags>();
        // A new list starts with the current compression as its transfer syntax, so
        // DICOM_Compression gives the same answer before and after the list is created.
        // ContainsInfo allows for this one tag.
        fDICOM_Tags->SetTagString(kGrpMeta, kElTransferSyntax, DicomTransferSyntax(fV.DICOM_Compression),
                                  true);
    }
    return fDICOM_Tags.get();
}

// The tag wins over the field, because a loaded file states its syntax there. An identifier is
// turned into the enum by its place in the table: "1.2.840.10008.1.2.4.70" stands at index 5 and
// gives the value 5. Without a list, or with an identifier not in the table, the stored field
// answers.
TRSDicomCompression TIOParams::DICOM_Compression() const {
    if (!fDICOM_Tags)
        return fV.DICOM_Compression;
    const std::string id = Trim(fDICOM_Tags->GetTagString(kGrpMeta, kElTransferSyntax));
    for (int i = 0; i < TRSDicomCompressionCount; ++i)
        if (id == TransferSyntaxes[i])
            return static_cast<TRSDicomCompression>(i);
    return fV.DICOM_Compression;
}

// Field and tag are written together; with the field alone, the old tag would still win when the
// value is read.
void TIOParams::SetDICOM_Compression(TRSDicomCompression v) {
    fV.DICOM_Compression = v;
    if (fDICOM_Tags)
        fDICOM_Tags->SetTagString(kGrpMeta, kElTransferSyntax, DicomTransferSyntax(v), true);
}

// Not const, since it creates the tag list when there is none; ImageDelayTime avoids that by
// testing the list first.
double TIOParams::DICOM_FrameTime() {
    return FrameTimeFromTags(*DICOM_Tags());
}

void TIOParams::SetDICOM_FrameTime(double T) {
    // A frame time that is not positive has no frame rate; writing it would divide by 0.
    if (!(T > 0.0) || !std::isfinite(T))
        return;
    TRSDicomTags& tags = *DICOM_Tags();
    // The rate is a whole number: 40 ms gives 25 and 33.3 ms gives 30. For 3000 ms it is 0, which
    // PositiveIntTag treats as no rate, so the frame time tag then counts.
    const std::string rate = IntToStr(Round(1000.0 / T));
    // Rates come before the frame time when it is read back, so one already present must be
    // updated or it would hide the new time. A missing rate isn't added, since its rounding would
    // then replace the exact time.
    if (PositiveIntTag(tags, kGrpAcq, kElCineRate))
        tags.SetTagString(kGrpAcq, kElCineRate, rate, true);
    if (PositiveIntTag(tags, kGrpImage, kElRecommendedRate))
        tags.SetTagString(kGrpImage, kElRecommendedRate, rate, true);
    // Written with a decimal point whatever the locale, as DICOM number strings require.
    tags.SetTagString(kGrpAcq, kElFrameTime, FloatToStrDot(T), true);
}

// ---------------------------------------------------------------------------
// Owned objects created on demand

TRSICC* TIOParams::InputICCProfile() {
    // Creating the profile has an effect: from then on ContainsInfo reports ICC data and
    // ResolveProfiles passes the profile on. Ask InputICCProfile_Assigned when you just want to
    // know whether there is one.
    if (!fInputICCProfile)
        fInputICCProfile = std::make_unique<TRSICC>();
    return fInputICCProfile.get();
}

TRSICC* TIOParams::OutputICCProfile() {
    // Starts as sRGB, so a caller that sets nothing still gets a usable target profile.
    if (!fOutputICCProfile) {
        fOutputICCProfile = std::make_unique<TRSICC>();
        fOutputICCProfile->Assign_sRGBProfile();
    }
    return fOutputICCProfile.get();
}

TRSICC* TIOParams::DefaultICCProfile() {
    // Starts without a chosen profile, and its existence alone influences colour conversion, as
    // ResolveProfiles notes; don't call this just to look.
    if (!fDefaultICCProfile)
        fDefaultICCProfile = std::make_unique<TRSICC>();
    return fDefaultICCProfile.get();
}

TRSImagingAnnot* TIOParams::ImagingAnnot() {
    // The object keeps a link to these parameters, and its pointer is valid until a reset, or
    // until an Assign from a source without annotations.
    if (!fImagingAnnot)
        fImagingAnnot = std::make_unique<TRSImagingAnnot>(this);
    return fImagingAnnot.get();
}

void TIOParams::SetEXIF_Bitmap(std::unique_ptr<TRSBitmap> v) {
    // Takes ownership and frees the former thumbnail; null leaves none.
    fEXIF_Bitmap = std::move(v);
    // The stored JPEG bytes described the old thumbnail; never write them for a new one.
    fE.EXIF_ThumbnailJPEG.clear();
}

// ---------------------------------------------------------------------------
// XMP and the dictionary

void TIOParams::SetXMP_Info(const std::string& v) {
    // Setting the same text again must not start a new merge, which would replace edits made to
    // the parsed dictionary.
    if (v == fV.XMP_Info)
        return;
    fV.XMP_Info = v;
    if (!v.empty()) {
        // Parsing waits until Dict is called. Until then fDict still holds the former XMP, so code
        // that needs the current state has to go through Dict.
        fV.XMPMergePending = true;
        return;
    }
    fV.XMPMergePending = false;
    // Empties the parsed XMP in place and leaves the other entries of the dictionary alone. Null
    // from Get or another type of object fails the cast and is skipped.
    if (auto* xmp = dynamic_cast<TRSDictionary*>(fDict->Get("XMP", true, true)))
        xmp->Clear();
}

TRSDictionary* TIOParams::Dict() {
    if (fV.XMPMergePending) {
        // Cleared before parsing, so text that can't be parsed is tried once and not again on each
        // call.
        fV.XMPMergePending = false;
        auto parsed = std::make_unique<TRSDictionary>(103);
        try {
            parsed->Parse(fV.XMP_Info);
        } catch (const std::exception&) {
            // Whatever the parser produced stays; an empty result is dropped below.
        }
        if (!parsed->IsEmpty())
            fDict->Insert("XMP", std::unique_ptr<TObject>(std::move(parsed)));
    }
    return fDict.get();
}

// ---------------------------------------------------------------------------
// Descriptions

std::string TIOParams::FileTypeStr() const {
    // A code unknown to the format list gives an empty string. The result has the form "FullName
    // (EXT)", or "FullName (EXT detail)" when the format's record supplies a detail function and
    // that returns text.
    const TRSFileFormatInfo* info = FileFormatInfoByType(fV.FileType);
    if (!info)
        return "";
    const TRSFormatDescriptor* record = FormatRecord(fV.FileType);
    const std::string detail = record && record->InfoDetail ? record->InfoDetail(*this) : std::string();
    const std::string ext = UpperCase(info->SuitableExtension());
    if (detail.empty())
        return info->FullName + " (" + ext + ")";
    return info->FullName + " (" + ext + " " + detail + ")";
}

std::string TIOParams::ImageInfoStr() const {
    std::string size;
    // The size part is left out unless both dimensions are known.
    if (fV.OriginalWidth > 0 && fV.OriginalHeight > 0)
        size = IntToStr(fV.OriginalWidth) + " x " + IntToStr(fV.OriginalHeight) + " " +
               GetMsgWord(TMsgLanguageWords::RSMSG_PIXELS);

    const std::string colorsWord = GetMsgWord(TMsgLanguageWords::RSMSG_COLORS);
    const int32_t spp = fV.SamplesPerPixel, bps = fV.BitsPerSample;
    // Multiplied in 64 bits, so that odd values from a file can't overflow.
    const int64_t bits = int64_t{spp} * bps;
    std::string colors;
    // Stays at -1 when a branch below writes the text itself; otherwise the text is made from the
    // number at the end.
    int64_t count = -1;
    // Has to come before the depth tests: 4 x 8 is 32 bits and would otherwise be shown as a bit
    // depth instead of 16777216 colours.
    if (spp == 4 && bps == 8) {
        count = 16777216; // alpha does not add colours
    } else if (spp == 3 && bps == 16) {
        colors = "48 bit " + colorsWord;
    } else if (bps == 32) {
        // Floating-point samples: no colour count to speak of.
        colors = spp == 3   ? "RGB HDR"
                 : spp == 1 ? "Gray HDR"
                 : spp == 4 ? "RGBA HDR"
                            : IntToStr(bits) + " bit HDR";
    } else if (bits >= 31) {
        // 4 x 16, 2 x 16 ...: too many colours to count; the bit depth says it.
        colors = IntToStr(bits) + " bit " + colorsWord;
    } else {
        // At most 30 bits arrive here, so the result fits the int32_t cast below: 1 x 1 gives 2, 1
        // x 8 gives 256 and 3 x 8 gives 16777216. A product of 0 or less counts as one colour.
        count = int64_t{1} << (bits > 0 ? bits : 0);
    }
    if (count >= 0) {
        const bool english = MsgLanguage_IsEnglish();
        // English texts shorten this one count to "16M"; other languages and other counts get the
        // grouped number.
        colors = (count == 16777216 && english ? std::string("16M")
                                               : IntToGroupedStrA(static_cast<int32_t>(count), 0)) +
                 " " + colorsWord;
    }
    if (size.empty())
        return colors;
    if (colors.empty())
        return size;
    return size + ", " + colors;
}

// ---------------------------------------------------------------------------
// IPTC fields

std::string TIOParams::ReadIPTCField(int32_t iRecNo, int32_t iFieldIndex) const {
    const TRSIPTCInfoList& list = *fIPTC_Info;
    // For fields other than keywords the first matching entry is the answer, even when the field
    // occurs more than once.
    const int32_t first = list.IndexOf(iRecNo, iFieldIndex);
    if (first < 0)
        return "";
    if (iRecNo != kIPTCKeywordsRecord || iFieldIndex != kIPTCKeywordsDataSet)
        return CleanIPTCText(list.GetStrings(first));
    std::string result;
    for (int32_t i = first; i < list.Count(); ++i) {
        if (list.GetRecordNumber(i) != iRecNo || list.GetDataSet(i) != iFieldIndex)
            continue;
        // An empty first keyword still gets its separator, so an empty entry followed by "a" gives
        // ", a".
        if (!result.empty() || i != first)
            result += ", ";
        result += CleanIPTCText(list.GetStrings(i));
    }
    return result;
}

void TIOParams::ReadIPTCField(int32_t iRecNo, int32_t iFieldIndex, TStrings& Dest) const {
    // Emptied even when nothing matches. Here each matching entry becomes a line, empty ones
    // included, for any field and not just keywords.
    Dest.Clear();
    const TRSIPTCInfoList& list = *fIPTC_Info;
    for (int32_t i = 0; i < list.Count(); ++i)
        if (list.GetRecordNumber(i) == iRecNo && list.GetDataSet(i) == iFieldIndex)
            Dest.Add(CleanIPTCText(list.GetStrings(i)));
}

void TIOParams::WriteIPTCField(int32_t iRecNo, int32_t iFieldIndex, const std::string& Value) {
    TRSIPTCInfoList& list = *fIPTC_Info;
    // Reverses the joining done in reading: "a, b,,c" is cut at the commas into a, b, an empty
    // part and c, and the overload below drops the empty one. An empty Value gives one empty part
    // and so removes the keywords. A keyword that contains a comma comes back as two.
    if (iRecNo == kIPTCKeywordsRecord && iFieldIndex == kIPTCKeywordsDataSet) {
        TStringList parts;
        std::size_t start = 0;
        while (true) {
            const std::size_t comma = Value.find(',', start);
            parts.Add(Trim(std::string_view(Value).substr(
                start, comma == std::string::npos ? std::string::npos : comma - start)));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        WriteIPTCField(iRecNo, iFieldIndex, parts);
        return;
    }
    // Works on the first matching entry: an empty Value deletes it, a different one replaces it in
    // place, and an equal one changes nothing. Further entries with the same numbers stay;
    // ClearIPTCField removes those too.
    const int32_t idx = list.IndexOf(iRecNo, iFieldIndex);
    if (idx >= 0) {
        if (Value.empty())
            list.DeleteItem(idx);
        else if (list.GetStrings(idx) != Value)
            list.SetStrings(idx, Value);
    } else if (!Value.empty()) {
        list.AddStringItem(iRecNo, iFieldIndex, Value);
    }
}

// Replaces the whole field: old entries go first, then the lines are added in their order without
// the empty ones. An empty list therefore just clears the field.
void TIOParams::WriteIPTCField(int32_t iRecNo, int32_t iFieldIndex, const TStrings& ssValues) {
    ClearIPTCField(iRecNo, iFieldIndex);
    for (int32_t i = 0; i < ssValues.Count(); ++i) {
        const std::string line = ssValues.Strings(i);
        if (!line.empty())
            fIPTC_Info->AddStringItem(iRecNo, iFieldIndex, line);
    }
}

void TIOParams::ClearIPTCField(int32_t iRecNo, int32_t iFieldIndex) {
    TRSIPTCInfoList& list = *fIPTC_Info;
    // Runs backwards, because deleting an entry moves the later ones down and a forward loop would
    // skip the next.
    for (int32_t i = list.Count() - 1; i >= 0; --i)
        if (list.GetRecordNumber(i) == iRecNo && list.GetDataSet(i) == iFieldIndex)
            list.DeleteItem(i);
}

// ---------------------------------------------------------------------------
// Metadata groups

void TIOParams::ResetInfo(const TRSMetaInfoItems& ResetItems) {
    using enum TRSMetaInfoItem;
    // An empty set stands for everything, so a caller that builds its set at run time must not
    // pass an empty one to mean nothing.
    const bool all = ResetItems.Empty();
    auto has = [&](TRSMetaInfoItem i) { return all || ResetItems.Contains(i); };
    if (has(rsrIPTC))
        fIPTC_Info->Clear();
    if (has(rsrAnnotations)) {
        fImagingAnnot.reset();
        fDiverezUzuvo->Clear();
    }
    if (has(rsrJPEGMarkers)) {
        if (has(rsrICC))
            fJPEG_MarkerList->Clear();
        else
            fJPEG_MarkerList->ClearExcept({kAPP2}); // APP2 carries the ICC profile
    }
    if (has(rsrEXIF))
        ResetEXIF();
    if (has(rsrDicomTags)) {
        // The rescale and window values belong to the tags and go back to neutral: slope 1 and
        // intercept 0 leave a sample as it is.
        fDICOM_Tags.reset();
        fV.DICOM_RescaleIntercept = 0.0;
        fV.DICOM_RescaleSlope = 1.0;
        fV.DICOM_WindowCenter = 0.0;
        fV.DICOM_WindowWidth = 0.0;
    }
    if (has(rsrOtherTextMeta)) {
        fGIF_Comments->Clear();
        fPNG_TextKeys->Clear();
        fPNG_TextValues->Clear();
        fPXM_Comments->Clear();
        for (std::string* s : {&fV.TIFF_DocumentName,
                               &fV.TIFF_ImageDescription,
                               &fV.TIFF_PageName,
                               &fV.TGA_Descriptor,
                               &fV.TGA_Author,
                               &fV.TGA_ImageName,
                               &fV.RSN_Description,
                               &fV.PS_Title,
                               &fV.PDF_Title,
                               &fV.PDF_Author,
                               &fV.PDF_Subject,
                               &fV.PDF_Keywords,
                               &fV.PDF_Creator,
                               &fV.PDF_Producer,
                               &fV.PDF_CreateDate,
                               &fV.PDF_ModifyDate,
                               &fV.PDF_FileVersion,
                               &fV.RAW_Camera,
                               &fV.WIC_CodecInfo.Name,
                               &fV.WIC_CodecInfo.Author,
                               &fV.WIC_CodecInfo.Version})
            s->clear();
    }
    // Through the setter, which also cancels a pending merge and empties the parsed XMP in the
    // dictionary.
    if (has(rsrXMP))
        SetXMP_Info("");
    // Just the input profile describes the image; the output and fallback profiles stay.
    if (has(rsrICC))
        fInputICCProfile.reset();
}

TRSMetaInfoItems TIOParams::ContainsInfo() const {
    using enum TRSMetaInfoItem;
    // Works on the fields and not through the accessors, which would create the objects it asks
    // about.
    TRSMetaInfoItems r;
    if ((fImagingAnnot && fImagingAnnot->ObjectsCount() > 0) || !fDiverezUzuvo->IsEmpty())
        r.Include(rsrAnnotations);
    // One tag isn't enough, since a list made on demand by DICOM_Tags already holds the transfer
    // syntax.
    if (fDICOM_Tags && fDICOM_Tags->Count() >= 2)
        r.Include(rsrDicomTags);
    if (fE.EXIF_HasEXIFData)
        r.Include(rsrEXIF);
    // Existence counts, even if the profile has no data yet.
    if (fInputICCProfile)
        r.Include(rsrICC);
    if (fIPTC_Info->Count() > 0)
        r.Include(rsrIPTC);
    const TRSMarkerList& m = *fJPEG_MarkerList;
    // A single APP2 marker is the ICC profile's and doesn't count as other marker data; two
    // markers do, whatever their types.
    if (m.Count() > 1 || (m.Count() == 1 && m.GetMarkerType(0) != kAPP2))
        r.Include(rsrJPEGMarkers);
    if (!fV.XMP_Info.empty())
        r.Include(rsrXMP);
    // Looks at fewer texts than ResetInfo clears: the PDF, PostScript, RSN, RAW and WIC ones don't
    // count here.
    if (fGIF_Comments->Count() > 0 || fPNG_TextKeys->Count() > 0 || fPNG_TextValues->Count() > 0 ||
        fPXM_Comments->Count() > 0 || !fV.TIFF_DocumentName.empty() || !fV.TIFF_ImageDescription.empty() ||
        !fV.TIFF_PageName.empty() || !fV.TGA_Descriptor.empty() || !fV.TGA_Author.empty() ||
        !fV.TGA_ImageName.empty())
        r.Include(rsrOtherTextMeta);
    return r;
}

// ---------------------------------------------------------------------------
// Hooks of the lower libraries

namespace {

// The caller owns the result and has to give it back through FreeBitmapParams.
TIOParams* CreateBitmapParams(TRSBitmap* Owner) {
    return new TIOParams(Owner);
}
void FreeBitmapParams(TIOParams* Params) {
    delete Params;
}
// Both pointers must be valid. The target keeps its own bitmap as owner, since Assign doesn't copy
// that.
void AssignBitmapParams(TIOParams* Dest, const TIOParams* Source) {
    Dest->Assign(*Source);
}
// Used when parameters pass to another bitmap; without it they would go on asking the old one for
// its size on a reset.
void ReattachBitmapParams(TIOParams* Params, TRSBitmap* NewOwner) {
    Params->RS_ReattachToBitmap(NewOwner);
}

TRSIOParamsProfiles ResolveProfiles(TIOParams* P) {
    TRSIOParamsProfiles r;
    // The input and fallback profiles are only read, never created: the mere existence
    // of a fallback profile changes the converter's choice.
    r.InputICCProfile = P->InputICCProfile_Assigned() ? P->InputICCProfile() : nullptr;
    r.DefaultICCProfile = P->DefaultICCProfile_Assigned() ? P->DefaultICCProfile() : nullptr;
    // Created on demand as sRGB, so unlike the other two it isn't null.
    r.OutputICCProfile = P->OutputICCProfile();
    return r;
}

} // namespace

// Lets the bitmap and colour code work with TIOParams through function pointers alone. Call it
// before bitmaps ask for their parameters, because the hooks are what creates them.
void RegisterIOParamsForBitmaps() {
    TRSBitmapParamsHooks hooks;
    hooks.Create = &CreateBitmapParams;
    hooks.Free = &FreeBitmapParams;
    hooks.Assign = &AssignBitmapParams;
    hooks.Reattach = &ReattachBitmapParams;
    SetBitmapParamsHooks(hooks);
    SetIOParamsProfileResolver(&ResolveProfiles);
}

} // namespace rs
