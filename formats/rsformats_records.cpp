// The records of the formats this library reads and writes.
#include "rsformats_records.h"

#include <vector>

#include "rscodecs_register.h"
#include "rsformats.h"
#include "rsioparams.h"
#include "rssignatures.h"
#include "rsutils_text.h"

namespace rs {

namespace {

// The stored pattern list of the camera-raw extensions (code 20); its entry's extensions are
// these without "*.".
constexpr const char* kCameraRawPatterns =
    "*.CRW;*.CR2;*.CR3;*.DNG;*.NEF;*.RAW;*.RAF;*.X3F;*.ORF;*.SRF;*.MRW;*.DCR;*.BAY;*.PEF;*.SR2;*.ARW;*.KDC;"
    "*.MEF;*.3FR;*.K25;*.ERF;*.CAM;*.CS1;*.DC2;*.DCS;*.FFF;*.MDC;*.MOS;*.NRW;*.PTX;*.PXN;*.RDC;*.RW2;*.RWL;"
    "*.IIQ;*.SRW";

// The camera's name when it is at most 15 characters (UTF-8 code points) long.
std::string CameraDetail(const TIOParams& P) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are skipped, so an accented letter
    // stored in two bytes counts once. A name of 16 or more characters gives an empty text; it is
    // not cut short.
    const std::string camera = Trim(P.RAW_Camera());
    int32_t n = 0;
    for (unsigned char c : camera)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n <= 15 ? camera : std::string();
}

// The two JPEG 2000 forms (file and code stream): one save-parameter page, the code stream's
// adaptation, saved as one of the pixel formats the coder takes.
TRSFormatDescriptor JPEG2000(TRSFormatDescriptor R) {
    // The record arrives by value with the fields in which the two forms differ (type, names,
    // patterns, place, detection) and leaves with the shared ones filled in. A value the caller
    // sets for a field assigned here would be overwritten.
    R.DialogPage = TPreviewParams{TPreviewParamsItem::ppJ2000};
    R.CanRead = R.CanWrite = true;
    R.SaveRoute = TRSSaveRoute::rssrCodec;
    R.FileConvert = R.StreamConvert = TRSSaveConvert::scJ2000;
    // Both forms adapt the picture by the code stream's rules, the JP2 file included.
    R.AdaptCode = ft::J2K;
    R.LoadRoute = TRSLoadRoute::rslrCodec;
    R.InfoDetail = [](const TIOParams& P) -> std::string {
        // The names have no keys, so their order has to follow the values of the color space
        // enumeration.
        static constexpr const char* kNames[] = {"Gray Scale", "RGB", "YCbCr"};
        return InfoDetailName(kNames, P.J2000_ColorSpace());
    };
    return R;
}

// DICOM (rsdicom), the metafiles (rsmetafile_wmf, rsmetafile_emf), JPEG 2000 (rsjpeg2000),
// camera RAW (rscameraraw) and layered documents (rspsd), without their routines.
std::vector<TRSFormatDescriptor> FormatsRecords() {
    // The list is built anew on each call, so callers may move records out of it. The metafiles
    // and camera RAW leave CanWrite unset and have no save route. Camera RAW also gives no
    // extensions of its own but sets ComputedExtensions, and it is the one record here with two
    // detection tests and with claims on other formats.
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
         .FrameDelay = TRSFrameDelay::rsfdDICOM,
         .Place = 100,
         .Detect = {{80, [](TStream& S, int32_t) { return IsDICOMStream(S); }}}},
        {.FileType = ft::WMF,
         .FullName = "Windows Metafile",
         .Extensions = "WMF",
         .CanRead = true,
         .LoadRoute = TRSLoadRoute::rslrMetafile,
         .NamePatterns = "*.WMF",
         .Place = 110,
         .Detect = {{170, [](TStream& S, int32_t) { return IsWMFStream(S); }}}},
        {.FileType = ft::EMF,
         .FullName = "Enhanced Metafile",
         .Extensions = "EMF",
         .CanRead = true,
         .LoadRoute = TRSLoadRoute::rslrMetafile,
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
        {.FileType = ft::RAW,
         .FullName = "Camera Raw Image",
         .CanRead = true,
         .LoadRoute = TRSLoadRoute::rslrCodec,
         .NamePatterns = kCameraRawPatterns,
         .InfoDetail = CameraDetail,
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
    };
}

} // namespace

// The loop keeps the temporary list alive until it ends, so each record can be moved into the
// registry without a copy.
void RegisterFormatsRecords() {
    for (TRSFormatDescriptor& r : FormatsRecords())
        RegisterFormatRecord(std::move(r));
}

// Builds the same list again just for the file types, so a record added to FormatsRecords is
// removed as well as registered with no change here.
void UnregisterFormatsRecords() {
    for (const TRSFormatDescriptor& r : FormatsRecords())
        UnregisterFormatRecord(r.FileType);
}

// Hands over both routines as one unit, so the removal is known together with the registration.
// RegisterFormatsUnits calls this ahead of the codec units, because their routines are bound to
// these records.
void RegisterFormatsRecordUnit() {
    RegisterFormatUnit(RegisterFormatsRecords, UnregisterFormatsRecords);
}

} // namespace rs
