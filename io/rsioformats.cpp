#include "rsioformats.h"

#include <vector>

#include "rsformats.h"
#include "rssignatures.h"

namespace rs {

namespace {

// The stored pattern list of the camera-raw extensions (code 20); its entry's extensions are
// these without "*.".
constexpr const char* kCameraRawPatterns =
    "*.CRW;*.CR2;*.CR3;*.DNG;*.NEF;*.RAW;*.RAF;*.X3F;*.ORF;*.SRF;*.MRW;*.DCR;*.BAY;*.PEF;*.SR2;*.ARW;*.KDC;"
    "*.MEF;*.3FR;*.K25;*.ERF;*.CAM;*.CS1;*.DC2;*.DCS;*.FFF;*.MDC;*.MOS;*.NRW;*.PTX;*.PXN;*.RDC;*.RW2;*.RWL;"
    "*.IIQ;*.SRW";

// The two JPEG 2000 forms (file and code stream): one save-parameter page, the code stream's
// adaptation, saved as one of the pixel formats the coder takes.
TRSFormatDescriptor JPEG2000(TRSFormatDescriptor R) {
    R.DialogPage = TPreviewParams{TPreviewParamsItem::ppJ2000};
    R.CanRead = R.CanWrite = true;
    R.SaveRoute = TRSSaveRoute::rssrCodec;
    R.FileConvert = R.StreamConvert = TRSSaveConvert::scJ2000;
    R.AdaptCode = ft::J2K;
    R.LoadRoute = TRSLoadRoute::rslrCodec;
    return R;
}

// A format the imaging component reads (DDS also writes): listed only with the component,
// loaded and counted through it, read as multi-frame files, detected by its test at
// DetectPlace.
TRSFormatDescriptor ThroughImagingComponent(TRSFormatDescriptor R, int32_t DetectPlace) {
    R.CanRead = true;
    R.Listing = TRSFormatListing::rsflWithImagingComponent;
    R.AdaptCode = ft::WIC;
    R.MultiImageRead = true;
    R.LoadRoute = TRSLoadRoute::rslrImagingComponent;
    R.FrameCount = TRSFrameCount::rsfcImagingComponent;
    R.Detect = {{DetectPlace, IsImagingComponentContent}};
    return R;
}

std::vector<TRSFormatDescriptor> IOFormatRecords() {
    return {
        {.FileType = ft::DICOM,
         .FullName = "DICOM Medical Image",
         .Extensions = "DICOM;DCM;DIC;V2",
         .CanRead = true,
         .CanWrite = true,
         .SaveRoute = TRSSaveRoute::rssrCodec,
         .FileConvert = TRSSaveConvert::scDICOM,
         .StreamConvert = TRSSaveConvert::scDICOM,
         .AdaptCode = ft::DICOM,
         .MultiImageRead = true,
         .MultiImageWrite = true,
         .LoadRoute = TRSLoadRoute::rslrCodec,
         .FrameCount = TRSFrameCount::rsfcDICOM,
         .NamePatterns = "*.DCM;*.DIC;*.DICOM;*.V2",
         .Place = 100,
         .Detect = {{80, [](TStream& S, int32_t) { return IsDICOMStream(S); }}}},
        {.FileType = ft::WMF,
         .FullName = "Windows Metafile",
         .Extensions = "WMF",
         .CanRead = true,
         .LoadRoute = TRSLoadRoute::rslrUnsupported,
         .NamePatterns = "*.WMF",
         .Place = 110,
         .Detect = {{170, [](TStream& S, int32_t) { return IsWMFStream(S); }}}},
        {.FileType = ft::EMF,
         .FullName = "Enhanced Metafile",
         .Extensions = "EMF",
         .CanRead = true,
         .LoadRoute = TRSLoadRoute::rslrUnsupported,
         .NamePatterns = "*.EMF",
         .Place = 120,
         .Detect = {{180, [](TStream& S, int32_t) { return IsEMFStream(S); }}}},
        JPEG2000({.FileType = ft::JP2,
                  .FullName = "JPEG2000",
                  .Extensions = "JP2",
                  .NamePatterns = "*.JP2",
                  .Place = 160,
                  .Detect = {{130, [](TStream& S, int32_t) { return IsJP2Stream(S); }}}}),
        JPEG2000({.FileType = ft::J2K,
                  .FullName = "JPEG2000 Code Stream",
                  .Extensions = "J2K;JPC;J2C",
                  .NamePatterns = "*.J2K;*.JPC;*.J2C",
                  .Place = 170,
                  .Detect = {{140, [](TStream& S, int32_t) { return IsJ2KStream(S); }}}}),
        {.FileType = ft::PS,
         .FullName = "PostScript",
         .Extensions = "PS;EPS",
         .CanWrite = true,
         .SaveRoute = TRSSaveRoute::rssrUnsupported,
         .MultiImageWrite = true,
         .NamePatterns = "*.PS;*.EPS",
         .Place = 180},
        {.FileType = ft::PDF,
         .FullName = "Adobe PDF",
         .Extensions = "PDF",
         .CanRead = true,
         .CanWrite = true,
         .SaveRoute = TRSSaveRoute::rssrUnsupported,
         .MultiImageRead = true,
         .MultiImageWrite = true,
         .LoadRoute = TRSLoadRoute::rslrUnsupported,
         .FrameCount = TRSFrameCount::rsfcPDF,
         .NamePatterns = "*.PDF;*.PDFA;*.EPDF",
         .Place = 190,
         .Detect = {{280, [](TStream& S, int32_t) { return IsPDFStream(S); }}}},
        {.FileType = ft::RAW,
         .FullName = "Camera Raw Image",
         .CanRead = true,
         .LoadRoute = TRSLoadRoute::rslrCodec,
         .NamePatterns = kCameraRawPatterns,
         .Place = 210,
         .ComputedExtensions = true,
         .Detect = {{61, IsTIFFWithCameraRawSignature},
                    {270, [](TStream& S, int32_t) { return IsRAWStream(S); }}},
         .Claims = {{ft::TIFF, true}, {ft::WIC, false}}},
        {.FileType = ft::PSD,
         .FullName = "Photoshop PSD",
         .Extensions = "PSD;PSB",
         .CanRead = true,
         .CanWrite = true,
         .SaveRoute = TRSSaveRoute::rssrCodec,
         .AdaptCode = ft::PSD,
         .LoadRoute = TRSLoadRoute::rslrCodec,
         .NamePatterns = "*.PSD;*.PSB",
         .Place = 220,
         .Detect = {{190, [](TStream& S, int32_t) { return IsPSDStream(S); }}}},
        {.FileType = ft::RSV,
         .FullName = "Vector Objects File",
         .Extensions = "RSV",
         .CanRead = true,
         .CanWrite = true,
         .LoadRoute = TRSLoadRoute::rslrVectorObjects,
         .NamePatterns = "*.RSV",
         .Place = 230,
         .Detect = {{200, [](TStream& S, int32_t) { return IsRSVStream(S); }}}},
        {.FileType = ft::ALL,
         .FullName = "Vector Advanced File",
         .Extensions = "ALL",
         .CanRead = true,
         .CanWrite = true,
         .LoadRoute = TRSLoadRoute::rslrVectorObjects,
         .NamePatterns = "*.ALL",
         .Place = 240,
         .Detect = {{220, [](TStream& S, int32_t) { return IsALLStream(S); }}}},
        {.FileType = ft::RSN,
         .FullName = "Rastrum Layers",
         .Extensions = "RSN;RASTRUM;LYR",
         .CanRead = true,
         .CanWrite = true,
         .SaveRoute = TRSSaveRoute::rssrLayers,
         .LoadRoute = TRSLoadRoute::rslrLayers,
         .NamePatterns = "*.RSN;*.RASTRUM;*.LYR",
         .Place = 250,
         .Detect = {{210, [](TStream& S, int32_t) { return IsLayerFileStream(S); }}}},
        {.FileType = ft::HDP,
         .FullName = "Microsoft HD Photo",
         .Extensions = "WDP;HDP;JXR",
         .CanRead = true,
         .CanWrite = true,
         .Listing = TRSFormatListing::rsflWithImagingComponent,
         .SaveRoute = TRSSaveRoute::rssrImagingComponent,
         .AdaptCode = ft::WIC,
         .LoadRoute = TRSLoadRoute::rslrImagingComponent,
         .FrameCount = TRSFrameCount::rsfcImagingComponent,
         .NamePatterns = "*.WDP;*.JXR;*.HDP",
         .Place = 260,
         .Detect = {{50, [](TStream& S, int32_t) { return IsHDPhotoStream(S); }}}},
        {.FileType = ft::SVG,
         .FullName = "Scalable Vector Graphics",
         .Extensions = "SVG",
         .CanWrite = true,
         .SaveRoute = TRSSaveRoute::rssrSVGDocument,
         .NamePatterns = "*.SVG",
         .Place = 270},
        ThroughImagingComponent({.FileType = ft::DDS,
                                 .FullName = "DirectDraw Surface",
                                 .Extensions = "DDS",
                                 .CanWrite = true,
                                 .SaveRoute = TRSSaveRoute::rssrImagingComponent,
                                 .NamePatterns = "*.DDS",
                                 .Place = 280},
                                290),
        ThroughImagingComponent({.FileType = ft::HEIC,
                                 .FullName = "High Efficiency Image File",
                                 .Extensions = "HEIC;HEIF;HEICS;AVCS;HEIFS",
                                 .NamePatterns = "*.HEIC;*.HEIF;*.HEICS;*.AVCS;*.HEIFS",
                                 .Place = 290},
                                291),
        ThroughImagingComponent({.FileType = ft::WEBP,
                                 .FullName = "WebP",
                                 .Extensions = "WEBP",
                                 .NamePatterns = "*.WEBP",
                                 .Place = 300},
                                292),
        ThroughImagingComponent({.FileType = ft::WIC,
                                 .FullName = "Other Windows Images",
                                 .SaveRoute = TRSSaveRoute::rssrImagingComponent,
                                 .Place = 310,
                                 .ComputedExtensions = true},
                                293),
        {.FileType = ft::AVI,
         .FullName = "AVI Video",
         .Extensions = "AVI",
         .Listing = TRSFormatListing::rsflNever,
         .MultiImageRead = true,
         .MultiImageWrite = true,
         .FrameCount = TRSFrameCount::rsfcMedia,
         .Place = 320,
         .Detect = {{150, [](TStream& S, int32_t) { return IsAVIStream(S); }}}},
        {.FileType = ft::WMV,
         .FullName = "Windows Media Video",
         .Extensions = "WMV",
         .Listing = TRSFormatListing::rsflNever,
         .MultiImageRead = true,
         .Place = 330},
        {.FileType = ft::MPEG,
         .FullName = "MPEG Video",
         .Extensions = "MPEG;MPG;MPE",
         .Listing = TRSFormatListing::rsflNever,
         .MultiImageRead = true,
         .Place = 340},
        {.FileType = ft::PDFPlugIn,
         .FullName = "Adobe PDF",
         .Extensions = "PDF",
         .CanRead = true,
         .Listing = TRSFormatListing::rsflNever,
         .MultiImageRead = true,
         .FrameCount = TRSFrameCount::rsfcPDF,
         .Place = 350},
        {.FileType = ft::PDFPlugInPages,
         .FullName = "Adobe PDF",
         .Extensions = "PDF",
         .CanRead = true,
         .CanWrite = true,
         .Listing = TRSFormatListing::rsflNever,
         .MultiImageRead = true,
         .MultiImageWrite = true,
         .FrameCount = TRSFrameCount::rsfcPDF,
         .Place = 360},
    };
}

} // namespace

void RegisterIOFormats() {
    for (TRSFormatDescriptor& r : IOFormatRecords())
        RegisterFormatRecord(std::move(r));
}

void UnregisterIOFormats() {
    for (const TRSFormatDescriptor& r : IOFormatRecords())
        UnregisterFormatRecord(r.FileType);
}

} // namespace rs
