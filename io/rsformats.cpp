#include "rsformats.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "rsdrawhelpers.h"
#include "rsmessages.h"
#include "rsmsgwords.h"
#include "rsplugins.h"
#include "rssettings.h"
#include "rsstreams.h"
#include "rsutils_text.h"
#include "sysutils.h"

namespace rs {

namespace {

// The stored pattern list of the camera-raw extensions (code 20).
constexpr const char* kCameraRawPatterns =
    "*.CRW;*.CR2;*.CR3;*.DNG;*.NEF;*.RAW;*.RAF;*.X3F;*.ORF;*.SRF;*.MRW;*.DCR;*.BAY;*.PEF;*.SR2;*.ARW;*.KDC;"
    "*.MEF;*.3FR;*.K25;*.ERF;*.CAM;*.CS1;*.DC2;*.DCS;*.FFF;*.MDC;*.MOS;*.NRW;*.PTX;*.PXN;*.RDC;*.RW2;*.RWL;"
    "*.IIQ;*.SRW";
constexpr const char* kVideoPatterns = "*.AVI;*.MPE;*.MPG;*.MPEG;*.WMV";
constexpr const char* kMPEGPatterns = "*.MPE;*.MPG;*.MPEG";
constexpr const char* kWMVPatterns = "*.WMV";

// The registry owns its entries; List is the non-owning view the settings publish, in the
// same (registration) order.
struct TRegistry {
    std::vector<std::unique_ptr<TRSFileFormatInfo>> Owned;
    TRSFileFormatList List;
};

std::unique_ptr<TRegistry>& Registry() {
    static std::unique_ptr<TRegistry> registry;
    return registry;
}

// The published list, or nullptr while the registry is not filled. Lookups go through the
// settings, where the rest of the system finds the registry too.
const TRSFileFormatList* PublishedList() {
    if (!Registry())
        return nullptr;
    const TRSRastrumGlobalSettings* settings = GlobalSettingsIfCreated();
    return settings ? settings->FileFormats() : nullptr;
}

TRSFileFormatInfo* FirstOfType(int32_t FileType) {
    const TRSFileFormatList* list = PublishedList();
    if (!list || FileType == 0)
        return nullptr;
    for (TRSFileFormatInfo* info : *list)
        if (info && info->FileType == FileType)
            return info;
    return nullptr;
}

// The extension string of an entry as lookups see it (code 99: the WICFileTypes list).
std::string ExtensionsOf(const TRSFileFormatInfo& Info) {
    return Info.FileType == 99 ? WICExtensionList() : Info.Extensions;
}

// Item Index (from 0) of a ";"-separated list; empty past the last item. An empty item
// ends the list, as an empty remainder does.
std::string ListItem(const std::string& List, int32_t Index) {
    if (Index < 0)
        return {};
    size_t start = 0;
    std::string item;
    for (int32_t i = 0; i <= Index; ++i) {
        if (start >= List.size())
            return {};
        const size_t semi = List.find(';', start);
        const size_t end = semi == std::string::npos ? List.size() : semi;
        item = List.substr(start, end - start);
        start = semi == std::string::npos ? List.size() : semi + 1;
    }
    return item;
}

// The items of an extension list in order, up to the first empty one.
std::vector<std::string> ListItems(const std::string& List) {
    std::vector<std::string> items;
    for (int32_t i = 0;; ++i) {
        std::string item = ListItem(List, i);
        if (item.empty())
            return items;
        items.push_back(std::move(item));
    }
}

// The entry of code 99 when the extension (lower case, no dot) is listed in WICFileTypes.
TRSFileFormatInfo* WICEntryOfExtension(const std::string& Ext) {
    const std::string& wic = GetGlobalSettings()->WICFileTypes();
    if (Ext.empty() || wic.empty())
        return nullptr;
    if ((UpperCase(wic) + ";").find("." + UpperCase(Ext) + ";") == std::string::npos)
        return nullptr;
    return FileFormatInfoByType(99);
}

std::string LowerNoDot(const std::string& Ext) {
    std::string e = LowerCase(Ext);
    if (!e.empty() && e[0] == '.')
        e.erase(0, 1);
    return e;
}

} // namespace

// ---------------------------------------------------------------------------

TRSFileFormatInfo::TRSFileFormatInfo(int32_t AFileType, std::string AFullName, std::string AExtensions,
                                     bool AInternalFormat, TPreviewParams ADialogPage,
                                     TRSReadImageStream AReadFunction, TRSWriteImageStream AWriteFunction,
                                     TRSTryImageStream ATryFunction)
    : FileType(AFileType), FullName(std::move(AFullName)), Extensions(std::move(AExtensions)),
      InternalFormat(AInternalFormat), DialogPage(ADialogPage), ReadFunction(AReadFunction),
      WriteFunction(AWriteFunction), TryFunction(ATryFunction) {}

std::string TRSFileFormatInfo::SuitableExtension() const {
    return LowerCase(ListItem(Extensions, 0));
}

void PlaceholderRead(TStream&, TRSBitmap&, TIOParams&, TProgressRec&, bool) {}
void PlaceholderWrite(TStream&, TRSBitmap&, TIOParams&, TProgressRec&) {}
bool PlaceholderTry(TStream&, int32_t) {
    return false;
}

// ---------------------------------------------------------------------------
// Registration

void RegisterFileFormat(std::unique_ptr<TRSFileFormatInfo> Info) {
    TRegistry* registry = Registry().get();
    if (!registry)
        throw ERSException(SRegistryNotStarted());
    if (!Info)
        throw ERSException(SNoFormatToRegister());
    registry->List.push_back(Info.get());
    registry->Owned.push_back(std::move(Info));
}

void UnregisterFileFormat(int32_t FileType) {
    TRegistry* registry = Registry().get();
    TRSFileFormatInfo* info = FileFormatInfoByType(FileType);
    if (!registry || !info)
        return;
    const auto inList = std::find(registry->List.begin(), registry->List.end(), info);
    if (inList != registry->List.end())
        registry->List.erase(inList);
    const auto owned = std::find_if(registry->Owned.begin(), registry->Owned.end(),
                                    [info](const auto& p) { return p.get() == info; });
    if (owned != registry->Owned.end())
        registry->Owned.erase(owned);
}

void AddBuiltInFormat(int32_t FileType, const std::string& FullName, const std::string& Extensions,
                      TPreviewParams DialogPage, bool CanRead, bool CanWrite) {
    RegisterFileFormat(std::make_unique<TRSFileFormatInfo>(
        FileType, FullName, Extensions, true, DialogPage, CanRead ? PlaceholderRead : nullptr,
        CanWrite ? PlaceholderWrite : nullptr, PlaceholderTry));
}

void FillFileFormats() {
    FreeFileFormats();
    Registry() = std::make_unique<TRegistry>();
    GetGlobalSettings()->SetFileFormats(&Registry()->List);

    std::string rawExtensions = kCameraRawPatterns;
    for (size_t p; (p = rawExtensions.find("*.")) != std::string::npos;)
        rawExtensions.erase(p, 2);
    const bool wic = IsWICAvailable();
    for (const TRSFormatDescriptor& d : BuiltInFormats()) {
        if (d.Listing == TRSFormatListing::rsflNever || (d.Listing != TRSFormatListing::rsflAlways && !wic))
            continue;
        const std::string extensions =
            d.Extensions ? d.Extensions : (d.FileType == ft::RAW ? rawExtensions : WICExtensionList());
        AddBuiltInFormat(d.FileType, d.FullName, extensions, d.DialogPage, d.CanRead, d.CanWrite);
    }
}

const std::vector<TRSFormatDescriptor>& BuiltInFormats() {
    using enum TPreviewParamsItem;
    using enum TRSSaveConvert;
    using L = TRSFormatListing;
    using S = TRSSaveRoute;
    using R = TRSLoadRoute;
    using F = TRSFrameCount;
    const TPreviewParams none;
    constexpr L always = L::rsflAlways, wic = L::rsflWithImagingComponent, never = L::rsflNever;
    // clang-format off
    static const std::vector<TRSFormatDescriptor> kFormats{
        // code         name                          extensions                   page        read   write  listing save route           file conv    stream conv  adapt      block   buffer multi r/w  load route, frame count, name patterns, alpha mask
        {ft::TIFF,   "TIFF Image",                "TIFF;TIF;FAX;G3N;G3F;XIF",  {ppTIFF},   true,  true,  always, S::rssrCodec,            scNone,      scNone,      ft::TIFF,  "TIFF", 8192,  true,  true, R::rslrCodecPages, F::rsfcTIFF, "*.TIF;*.TIFF;*.FAX;*.G3F;*.G3N", false},
        {ft::GIF,    "GIF Image",                 "GIF",                       {ppGIF},    true,  true,  always, S::rssrCodec,            scNone,      scNone,      ft::GIF,   nullptr, 0,    true,  true, R::rslrCodecPages, F::rsfcGIF, "*.GIF", false},
        {ft::JPEG,   "JPEG Image",                "JPEG;JPG;JPE;JIF;JFIF",     {ppJPEG},   true,  true,  always, S::rssrCodec,            scTo24,      scTo24,      ft::JPEG,  "JFIF", 65536, false, false, R::rslrCodec, F::rsfcOne, "*.JPG;*.JPEG;*.JPE;*.JIF;*.JFIF", false},
        {ft::PCX,    "PaintBrush",                "PCX",                       {ppPCX},    true,  true,  always, S::rssrCodec,            scTo24,      scTo24,      ft::PCX,   "PCX2", 0,     false, false, R::rslrCodec, F::rsfcOne, "*.PCX", false},
        {ft::BMP,    "Windows Bitmap",            "BMP;DIB;RLE",               {ppBMP},    true,  true,  always, S::rssrCodec,            scNone,      scNone,      ft::BMP,   nullptr, 0,    false, false, R::rslrCodec, F::rsfcOne, "*.BMP;*.DIB;*.RLE", false},
        {ft::BMPRAW, "Raw Bitmap",                "",                          none,       true,  true,  always, S::rssrRegistry,         scNone,      scNone,      0,         nullptr, 0,    false, false, R::rslrCodecStreamOnly, F::rsfcOne, nullptr, false},
        {ft::ICO,    "Windows Icon",              "ICO",                       none,       true,  true,  always, S::rssrCodec,            scTo24,      scTo24,      ft::ICO,   nullptr, 0,    true,  true, R::rslrCodec, F::rsfcICO, "*.ICO", false},
        {ft::CUR,    "Windows Cursor",            "CUR",                       none,       true,  false, always, S::rssrRegistry,         scNone,      scNone,      0,         nullptr, 0,    false, false, R::rslrCodec, F::rsfcCUR, "*.CUR", false},
        {ft::PNG,    "Portable Network Graphics", "PNG",                       {ppPNG},    true,  true,  always, S::rssrCodec,            scNone,      scNone,      ft::PNG,   nullptr, 0,    false, false, R::rslrCodec, F::rsfcOne, "*.PNG", true},
        {ft::DICOM,  "DICOM Medical Image",       "DICOM;DCM;DIC;V2",          none,       true,  true,  always, S::rssrCodec,            scDICOM,     scDICOM,     ft::DICOM, nullptr, 0,    true,  true, R::rslrCodec, F::rsfcDICOM, "*.DCM;*.DIC;*.DICOM;*.V2", false},
        {ft::WMF,    "Windows Metafile",          "WMF",                       none,       true,  false, always, S::rssrRegistry,         scNone,      scNone,      0,         nullptr, 0,    false, false, R::rslrUnsupported, F::rsfcOne, "*.WMF", false},
        {ft::EMF,    "Enhanced Metafile",         "EMF",                       none,       true,  false, always, S::rssrRegistry,         scNone,      scNone,      0,         nullptr, 0,    false, false, R::rslrUnsupported, F::rsfcOne, "*.EMF", false},
        {ft::TGA,    "Targa Image",               "TARGA;TGA;VDA;ICB;VST;PIX", {ppTGA},    true,  true,  always, S::rssrCodec,            scTo24,      scTo24,      ft::TGA,   nullptr, 0,    false, false, R::rslrCodec, F::rsfcOne, "*.TGA;*.TARGA;*.VDA;*.ICB;*.VST;*.WIN", true},
        {ft::PXM,    "Portable Pixmap",           "PXM;PPM;PGM;PBM",           none,       true,  true,  always, S::rssrCodec,            scPXMFile,   scPXMStream, ft::PXM,   nullptr, 0,    false, false, R::rslrCodec, F::rsfcOne, "*.PXM;*.PBM;*.PGM;*.PPM", false},
        {ft::WBMP,   "Wireless Bitmap",           "WBMP",                      none,       true,  true,  always, S::rssrCodec,            scTo24,      scTo24,      ft::WBMP,  nullptr, 0,    false, false, R::rslrCodec, F::rsfcOne, "*.WBMP", false},
        {ft::JP2,    "JPEG2000",                  "JP2",                       {ppJ2000},  true,  true,  always, S::rssrCodec,            scJ2000,     scJ2000,     ft::J2K,   nullptr, 0,    false, false, R::rslrCodec, F::rsfcOne, "*.JP2", false},
        {ft::J2K,    "JPEG2000 Code Stream",      "J2K;JPC;J2C",               {ppJ2000},  true,  true,  always, S::rssrCodec,            scJ2000,     scJ2000,     ft::J2K,   nullptr, 0,    false, false, R::rslrCodec, F::rsfcOne, "*.J2K;*.JPC;*.J2C", false},
        {ft::PS,     "PostScript",                "PS;EPS",                    none,       false, true,  always, S::rssrUnsupported,      scNone,      scNone,      0,         nullptr, 0,    false, true, R::rslrRegistry, F::rsfcOne, "*.PS;*.EPS", false},
        {ft::PDF,    "Adobe PDF",                 "PDF",                       none,       true,  true,  always, S::rssrUnsupported,      scNone,      scNone,      0,         nullptr, 0,    true,  true, R::rslrUnsupported, F::rsfcPDF, "*.PDF;*.PDFA;*.EPDF", false},
        {ft::DCX,    "Multipage PCX",             "DCX",                       none,       true,  true,  always, S::rssrCodec,            scNone,      scNone,      ft::DCX,   nullptr, 0,    true,  true, R::rslrCodec, F::rsfcDCX, "*.DCX", false},
        {ft::RAW,    "Camera Raw Image",          nullptr,                     none,       true,  false, always, S::rssrRegistry,         scNone,      scNone,      0,         nullptr, 0,    false, false, R::rslrCodec, F::rsfcOne, kCameraRawPatterns, false},
        {ft::PSD,    "Photoshop PSD",             "PSD;PSB",                   none,       true,  true,  always, S::rssrCodec,            scNone,      scNone,      ft::PSD,   nullptr, 0,    false, false, R::rslrCodec, F::rsfcOne, "*.PSD;*.PSB", false},
        {ft::RSV,    "Vector Objects File",       "RSV",                       none,       true,  true,  always, S::rssrRegistry,         scNone,      scNone,      0,         nullptr, 0,    false, false, R::rslrVectorObjects, F::rsfcOne, "*.RSV", false},
        {ft::ALL,    "Vector Advanced File",      "ALL",                       none,       true,  true,  always, S::rssrRegistry,         scNone,      scNone,      0,         nullptr, 0,    false, false, R::rslrVectorObjects, F::rsfcOne, "*.ALL", false},
        {ft::RSN,    "Rastrum Layers",            "RSN;RASTRUM;LYR",           none,       true,  true,  always, S::rssrUnsupported,      scNone,      scNone,      0,         nullptr, 0,    false, false, R::rslrLayers, F::rsfcOne, "*.RSN;*.RASTRUM;*.LYR", false},
        {ft::HDP,    "Microsoft HD Photo",        "WDP;HDP;JXR",               none,       true,  true,  wic,    S::rssrImagingComponent, scNone,      scNone,      ft::WIC,   nullptr, 0,    false, false, R::rslrImagingComponent, F::rsfcImagingComponent, "*.WDP;*.JXR;*.HDP", false},
        {ft::SVG,    "Scalable Vector Graphics",  "SVG",                       none,       false, true,  always, S::rssrUnsupported,      scNone,      scNone,      0,         nullptr, 0,    false, false, R::rslrRegistry, F::rsfcOne, "*.SVG", false},
        {ft::DDS,    "DirectDraw Surface",        "DDS",                       none,       true,  true,  wic,    S::rssrImagingComponent, scNone,      scNone,      ft::WIC,   nullptr, 0,    true,  false, R::rslrImagingComponent, F::rsfcImagingComponent, "*.DDS", false},
        {ft::HEIC,   "High Efficiency Image File","HEIC;HEIF;HEICS;AVCS;HEIFS",none,       true,  false, wic,    S::rssrRegistry,         scNone,      scNone,      ft::WIC,   nullptr, 0,    true,  false, R::rslrImagingComponent, F::rsfcImagingComponent, "*.HEIC;*.HEIF;*.HEICS;*.AVCS;*.HEIFS", false},
        {ft::WEBP,   "WebP",                      "WEBP",                      none,       true,  false, wic,    S::rssrRegistry,         scNone,      scNone,      ft::WIC,   nullptr, 0,    true,  false, R::rslrImagingComponent, F::rsfcImagingComponent, "*.WEBP", false},
        {ft::WIC,    "Other Windows Images",      nullptr,                     none,       true,  false, wic,    S::rssrImagingComponent, scNone,      scNone,      ft::WIC,   nullptr, 0,    true,  false, R::rslrImagingComponent, F::rsfcImagingComponent, nullptr, false},
        {ft::AVI,    "AVI Video",                 "AVI",                       none,       false, false, never,  S::rssrRegistry,         scNone,      scNone,      0,         nullptr, 0,    true,  true, R::rslrRegistry, F::rsfcMedia, nullptr, false},
        {ft::WMV,    "Windows Media Video",       "WMV",                       none,       false, false, never,  S::rssrRegistry,         scNone,      scNone,      0,         nullptr, 0,    true,  false, R::rslrRegistry, F::rsfcOne, nullptr, false},
        {ft::MPEG,   "MPEG Video",                "MPEG;MPG;MPE",              none,       false, false, never,  S::rssrRegistry,         scNone,      scNone,      0,         nullptr, 0,    true,  false, R::rslrRegistry, F::rsfcOne, nullptr, false},
        {ft::PDFPlugIn,      "Adobe PDF",         "PDF",                       none,       true,  false, never,  S::rssrRegistry,         scNone,      scNone,      0,         nullptr, 0,    true,  false, R::rslrRegistry, F::rsfcPDF, nullptr, false},
        {ft::PDFPlugInPages, "Adobe PDF",         "PDF",                       none,       true,  true,  never,  S::rssrRegistry,         scNone,      scNone,      0,         nullptr, 0,    true,  true, R::rslrRegistry, F::rsfcPDF, nullptr, false},
    };
    // clang-format on
    return kFormats;
}

const TRSFormatDescriptor* BuiltInFormat(int32_t FileType) {
    for (const TRSFormatDescriptor& d : BuiltInFormats())
        if (d.FileType == FileType)
            return &d;
    return nullptr;
}

void FreeFileFormats() {
    std::unique_ptr<TRegistry> registry = std::move(Registry());
    if (!registry)
        return;
    if (TRSRastrumGlobalSettings* settings = GlobalSettingsIfCreated())
        if (settings->FileFormats() == &registry->List)
            settings->SetFileFormats(nullptr);
}

bool FileFormatsFilled() {
    return Registry() != nullptr;
}

void StartBitmapsUnit() {
    FillFileFormats();
    SetFileTypeExtensionHook([](int32_t FileType) { return FileFormatExtension(FileType, 0); });
}

namespace {
void (*gRegistryStopHook)() = nullptr;
} // namespace

void SetRegistryStopHook(void (*Hook)()) {
    gRegistryStopHook = Hook;
}

void StopBitmapsUnit() {
    SetFileTypeExtensionHook(nullptr);
    if (gRegistryStopHook)
        gRegistryStopHook(); // the plug-in formats go first
    FreeFileFormats();
}

// ---------------------------------------------------------------------------
// Lookups

TRSFileFormatInfo* FileFormatInfoByType(int32_t FileType) {
    TRSFileFormatInfo* info = FirstOfType(FileType);
    if (info && FileType == 99)
        info->Extensions = WICExtensionList();
    return info;
}

TRSFileFormatInfo* FileFormatInfoByExtension(const std::string& Ext) {
    const std::string ext = LowerNoDot(Ext);
    const TRSFileFormatList* list = PublishedList();
    if (!list)
        return nullptr;
    // An extension that the imaging component is told to read maps to its entry, even
    // when a built-in entry lists it too. Without that entry the built-in one serves.
    if (TRSFileFormatInfo* wic = WICEntryOfExtension(ext))
        return wic;
    if (ext.empty())
        return nullptr;
    for (TRSFileFormatInfo* info : *list) {
        if (!info)
            continue;
        for (const std::string& item : ListItems(ExtensionsOf(*info)))
            if (LowerCase(item) == ext) {
                if (info->FileType == 99)
                    info->Extensions = WICExtensionList();
                return info;
            }
    }
    return nullptr;
}

std::string FileFormatExtension(int32_t FileType, int32_t Index) {
    const TRSFileFormatInfo* info = FirstOfType(FileType);
    return info ? ListItem(ExtensionsOf(*info), Index) : std::string();
}

int32_t FileFormatExtensionCount(int32_t FileType) {
    const TRSFileFormatInfo* info = FirstOfType(FileType);
    return info ? static_cast<int32_t>(ListItems(ExtensionsOf(*info)).size()) : 0;
}

std::string WICExtensionList() {
    std::string result = GetGlobalSettings()->WICFileTypes();
    std::erase_if(result, [](char c) { return c == '*' || c == '.'; });
    return UpperCase(result);
}

int32_t RegistryFileTypeOfExtension(const std::string& Ext) {
    if (const TRSFileFormatInfo* info = FileFormatInfoByExtension(Ext))
        return info->FileType;
    if (ExtInList(Ext, kMPEGPatterns))
        return 23;
    if (ExtInList(Ext, kWMVPatterns))
        return 22;
    return 0;
}

int32_t RegistryFileTypeOfFileName(const std::string& FileName) {
    return RegistryFileTypeOfExtension(ExtractFileExtLower(FileName, true));
}

bool IsKnownFileFormat(const std::string& FileName, bool IncludeVideoFiles) {
    const std::string ext = ExtractFileExtLower(FileName, true);
    if (ExtInList(ext, kVideoPatterns))
        return IncludeVideoFiles;
    const TRSFileFormatInfo* info = FileFormatInfoByExtension(ext);
    return info && info->ReadFunction;
}

int32_t FileNameToFileType(const std::string& FileName, bool AllowAVI, bool UseRegistry) {
    const std::string ext = ExtractFileExtLower(FileName, true);
    if (ext.size() < 2)
        return 0;
    // The imaging component's own list only while its entry exists (otherwise the formats
    // named there would have no reader at all).
    const std::string& wic = GetGlobalSettings()->WICFileTypes();
    if (!wic.empty() && ExtInList(ext, wic) && FirstOfType(99))
        return 99;
    // The name patterns of the records (no two records share a pattern).
    for (const TRSFormatDescriptor& d : BuiltInFormats())
        if (d.NamePatterns && ExtInList(ext, d.NamePatterns)) {
            if (d.FileType == ft::PDF) {
                const int32_t pdf = ActivePDFPlugIn();
                return pdf != 0 ? pdf : ft::PDF;
            }
            return d.FileType;
        }
    if (AllowAVI && ExtInList(ext, "*.AVI"))
        return ft::AVI;
    if (UseRegistry)
        if (const TRSFileFormatInfo* info = FileFormatInfoByExtension(ext))
            return info->FileType;
    return 0;
}

int32_t ActivePDFPlugIn() {
    if (PDFRendererAvailable())
        return 18;
    if (FirstOfType(8222))
        return 8222;
    if (FirstOfType(8196))
        return 8196;
    return 0;
}

bool IsMultiImageReadableType(int32_t FileType) {
    const TRSFormatDescriptor* d = BuiltInFormat(FileType);
    return d && d->MultiImageRead;
}

bool IsMultiImageWritableType(int32_t FileType) {
    const TRSFormatDescriptor* d = BuiltInFormat(FileType);
    return d && d->MultiImageWrite;
}

// ---------------------------------------------------------------------------
// Decoders of higher libraries

namespace {

std::mutex gProbeLock;
TRSImagingComponentProbe& ImagingProbe() {
    static TRSImagingComponentProbe probe;
    return probe;
}

} // namespace

void SetImagingComponentProbe(TRSImagingComponentProbe Probe) {
    std::lock_guard<std::mutex> guard(gProbeLock);
    ImagingProbe() = std::move(Probe);
}

bool IsWICAvailable() {
    std::function<bool()> available;
    {
        std::lock_guard<std::mutex> guard(gProbeLock);
        available = ImagingProbe().Available;
    }
    return available && available();
}

bool IsWICStream(TStream& Stream, int32_t FileType) {
    std::function<bool(TStream&, int32_t)> test;
    {
        std::lock_guard<std::mutex> guard(gProbeLock);
        test = ImagingProbe().IsStream;
    }
    if (!test || !IsWICAvailable())
        return false;
    // The position comes back whatever the test does (a stream that cannot seek back has
    // failed already).
    struct TKeep {
        TStream& S;
        int64_t Start;
        ~TKeep() {
            try {
                S.SetPosition(Start);
            } catch (const std::exception&) {
            }
        }
    } keep{Stream, Stream.Position()};
    return test(Stream, FileType);
}

bool PDFRendererAvailable() {
    if (GetGlobalSettings()->ActivePlugIns().Contains(TRSPlugIn::rspiPDFium))
        return true;
    return RegisterPlugIns(TRSPlugIns{TRSPlugIn::rspiPDFium}, true).Contains(TRSPlugIn::rspiPDFium);
}

// ---------------------------------------------------------------------------
// File-dialog filters

namespace {

// The list up to (not including) its n-th ";" followed by "...", or unchanged when it has
// fewer.
std::string CutAtSemicolon(const std::string& List, int32_t N) {
    size_t pos = std::string::npos;
    for (int32_t i = 0; i < N; ++i) {
        pos = List.find(';', pos == std::string::npos ? 0 : pos + 1);
        if (pos == std::string::npos)
            return List;
    }
    return List.substr(0, pos) + "...";
}

std::string WithoutTrailingSemicolon(std::string S) {
    if (!S.empty() && S.back() == ';')
        S.pop_back();
    return S;
}

class TFilterBuilder {
  public:
    TFilterBuilder(bool ForSave, TRSShowFormats ShowFormats, int32_t DefaultFileType, int32_t AllListLimit)
        : fForSave(ForSave), fShow(ShowFormats), fDefaultFileType(DefaultFileType),
          fAllListLimit(AllListLimit) {}

    std::string Build(const std::string& ExtendedFilters);

  private:
    void AddFormat(const TRSFileFormatInfo* Info);
    void AddVideo(const char* Name, const char* Patterns, int32_t Code);
    bool Shows(std::initializer_list<TRSShowFormats> Modes) const {
        return std::find(Modes.begin(), Modes.end(), fShow) != Modes.end();
    }

    bool fForSave;
    TRSShowFormats fShow;
    int32_t fDefaultFileType;
    int32_t fAllListLimit;
    std::string fFilter, fAllList, fCommonList, fDefaultEntry;
    std::set<int32_t> fDone; // codes below 255 already added
};

void TFilterBuilder::AddFormat(const TRSFileFormatInfo* Info) {
    if (!Info || ExtensionsOf(*Info).empty())
        return;
    const int32_t code = Info->FileType;
    if (code < 255 && fDone.count(code))
        return;
    bool qualifies;
    if (fForSave)
        qualifies = Info->WriteFunction != nullptr;
    else if (code == 18)
        qualifies = ActivePDFPlugIn() != 0;
    else
        qualifies = Info->ReadFunction != nullptr;
    if (Shows({TRSShowFormats::rssfMultiImagesAndVideos, TRSShowFormats::rssfMultiImagesOnly}))
        qualifies = qualifies && (fForSave ? IsMultiImageWritableType(code) : IsMultiImageReadableType(code));
    if (!qualifies)
        return;
    std::string patterns;
    const std::vector<std::string> extensions = ListItems(ExtensionsOf(*Info));
    if (extensions.empty())
        return;
    for (size_t i = 0; i < extensions.size(); ++i) {
        const std::string p = "*." + LowerCase(extensions[i]) + ";";
        patterns += p;
        if (fAllListLimit == 0 || static_cast<int64_t>(i) < fAllListLimit)
            fAllList += p;
        if (i == 0)
            fCommonList += p;
    }
    patterns = WithoutTrailingSemicolon(patterns);
    const std::string shown = code == 20 ? CutAtSemicolon(patterns, 7) : patterns;
    const std::string pair = Info->FullName + " (" + shown + ")|" + patterns;
    fFilter += "|" + pair;
    if (code == fDefaultFileType)
        fDefaultEntry = pair;
    if (code < 255)
        fDone.insert(code);
}

void TFilterBuilder::AddVideo(const char* Name, const char* Patterns, int32_t Code) {
    const std::string pair = std::string(Name) + " (" + Patterns + ")|" + Patterns;
    fAllList += std::string(Patterns) + ";";
    fCommonList += std::string(Patterns) + ";";
    fFilter += "|" + pair;
    if (fDefaultFileType == Code)
        fDefaultEntry = pair;
}

std::string TFilterBuilder::Build(const std::string& ExtendedFilters) {
    using enum TRSShowFormats;
    if (fForSave && !GetGlobalSettings()->RSVectBeingUsed())
        fDone = {25, 27};
    if (Shows({rssfLayerFormatsOnly, rssfLayerFormatsPriority}))
        for (int32_t code : {26, 24, 31, 18})
            AddFormat(FileFormatInfoByType(code));
    if (Shows({rssfImagesAndVideos, rssfImagesOnly, rssfAllOnly, rssfLayerFormatsPriority}))
        for (int32_t code : {3, 8, 5, 1, 2, 28, 20, 26, 24, 31, 18, 17, 13, 14, 33, 34, 29, 9, 10, 6, 7})
            AddFormat(FileFormatInfoByType(code));
    if (Shows({rssfImagesAndVideos, rssfImagesOnly, rssfAllOnly, rssfLayerFormatsPriority,
               rssfMultiImagesAndVideos, rssfMultiImagesOnly}))
        if (const TRSFileFormatList* list = PublishedList()) {
            const TRSFileFormatList entries = *list; // AddFormat may refresh entry 99
            for (const TRSFileFormatInfo* info : entries)
                AddFormat(info);
        }
    if (Shows({rssfImagesAndVideos, rssfVideosOnly, rssfAllOnly, rssfMultiImagesAndVideos})) {
        AddVideo("AVI Video", "*.avi", 15);
        if (!fForSave) {
            AddVideo("MPEG Video", "*.mpeg;*.mpg", 23);
            AddVideo("Windows Media Video", "*.wmv", 22);
        }
    }

    // Extra pairs the dialog adds: the whole text after the filter, their patterns in the
    // all-images list.
    const std::string extraFilter = Trim(ExtendedFilters);
    std::string extraPatterns;
    {
        size_t start = 0;
        for (int32_t part = 0; start <= ExtendedFilters.size(); ++part) {
            const size_t bar = ExtendedFilters.find('|', start);
            const size_t end = bar == std::string::npos ? ExtendedFilters.size() : bar;
            if (part % 2 == 1) {
                if (!extraPatterns.empty())
                    extraPatterns += ";";
                extraPatterns += ExtendedFilters.substr(start, end - start);
            }
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
        extraPatterns = Trim(extraPatterns);
    }
    if (!extraFilter.empty()) {
        fFilter += "|" + extraFilter;
        if (!fDefaultEntry.empty())
            fDefaultEntry += "|" + extraFilter;
    }
    if (!extraPatterns.empty())
        fAllList += extraPatterns + ";";

    if (fForSave)
        return !fDefaultEntry.empty() ? fDefaultEntry : (fFilter.empty() ? fFilter : fFilter.substr(1));

    const std::string allList = WithoutTrailingSemicolon(fAllList);
    std::string header;
    if (fShow == rssfVideosOnly)
        header = GetMsgWord(TMsgLanguageWords::RSMSG_ALLVIDEOFILES) + " (" + allList + ")|" + allList + "|";
    else if (fShow != rssfAllOnly)
        header = GetMsgWord(TMsgLanguageWords::RSMSG_ALLIMAGEFILES) + " (" +
                 CutAtSemicolon(WithoutTrailingSemicolon(fCommonList), 5) + ")|" + allList + "|";
    const std::string allFiles = GetMsgWord(TMsgLanguageWords::RSMSG_ALLFILES) + " (*.*)|*.*";
    if (!fDefaultEntry.empty())
        return fDefaultEntry + "|" + header + allFiles;
    return header + allFiles + fFilter;
}

} // namespace

std::string BuildFileDialogFilter(bool ForSave, TRSShowFormats ShowFormats, int32_t DefaultFileType,
                                  int32_t AllListLimit, const std::string& ExtendedFilters) {
    return TFilterBuilder(ForSave, ShowFormats, DefaultFileType, AllListLimit).Build(ExtendedFilters);
}

std::string FileTypeExtensionMask(int32_t FileType) {
    std::string mask;
    for (int32_t i = 0;; ++i) {
        const std::string ext = FileFormatExtension(FileType, i);
        if (ext.empty())
            return mask;
        if (!mask.empty())
            mask += ";";
        mask += "*." + LowerCase(ext);
    }
}

std::string FormatsExtensionMask(bool ForRead, bool ForWrite, bool IncludeVideo) {
    std::string mask;
    if (const TRSFileFormatList* list = PublishedList()) {
        const TRSFileFormatList entries = *list;
        for (const TRSFileFormatInfo* info : entries) {
            if (!info || ExtensionsOf(*info).empty())
                continue;
            if (!((ForWrite && info->WriteFunction) || (ForRead && info->ReadFunction)))
                continue;
            const std::string own = FileTypeExtensionMask(info->FileType);
            if (own.empty())
                continue;
            if (!mask.empty())
                mask += ";";
            mask += own;
        }
    }
    if (IncludeVideo) {
        if (!mask.empty())
            mask += ";";
        mask += ForRead ? kVideoPatterns : "*.AVI";
    }
    return mask;
}

} // namespace rs
