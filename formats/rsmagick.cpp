#include "rsmagick.h"

#include <Magick++.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "classes.h"
#include "isolated.h"
#include "rsdictionary.h"
#include "rsformats.h"
#include "rsimagecheck.h"
#include "rsioparams.h"
#include "rsmagick_svg_p.h"
#include "rsmath.h"
#include "rsplugins.h"
#include "rssettings.h"
#include "rsutils_sys.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

constexpr TRSImageMagickFormat kMagickFormats[ImageMagickFormatCount] = {
    {8193, "Flexible Image Transport System", "FITS;FTS"},
    {8194, "Photo CD Image", "PCD;PCDS"},
    {8195, "Printer Control Language", "PCL"},
    {ft::PDFPlugIn, "Portable Document Format", "PDF;PDFA;EPDF"},
    {8197, "Joint Bi-level Image Experts Group Interchange Format", "BIE"},
    {8198, "Cineon Image File", "CIN"},
    {8199, "High Dynamic Range File", "EXR"},
    {8200, "Multi-face Font Package", "DFONT"},
    {8201, "DPX 2.0 Image", "DPX"},
    {8202, "Joint Bi-level Image Experts Group Format", "JBIG;JBG"},
    {8203, "JPEG Network Graphics", "JNG"},
    {8204, "MPEG Video Stream", "M2V;MOV;MPEG;MPG"},
    {8205, "MATLAB Level 5 Image Format", "MAT"},
    {8206, "Magick Image File Format", "MIFF"},
    {8207, "Multiple-Image Network Graphics", "MNG"},
    {8208, "MPEG-4 Video", "MP4;M4V"},
    {8209, "ImageMagick SVG Renderer", "MSVG"},
    {8210, "Embrid Embroidery Format", "PES"},
    {8211, "PostScript", "PS;EPS;EPSF;EPSI;EPI;EPT"},
    {8212, "Continuous Acquisition and Life-cycle Support Image", "CALS"},
    {8213, "Pyramid Encoded TIFF", "PTIF"},
    {ft::SVGImageLibrary, "Scalable Vector Graphics", "SVG;SVGZ"},
    {8215, "GIMP image", "XCF"},
    {8216, "Microsoft XML Paper Specification", "XPS"},
};

// What each row may do. The library reaches only what the fixed policy below allows: raster
// coders that decode in process. Vector, page-description and script formats would hand the
// data to outside interpreters or draw other files and coders the data names; the videos run an
// outside decoder.
enum class TMagickRoute : uint8_t {
    mrLibrary,   // read and written by the library; its content and extensions select it
    mrWriteOnly, // written by the library, never read (reading needs an interpreter); by code only
    mrRendered,  // SVG: read by our renderer without external references, never by the library;
                 // by code only
    mrRefused,   // PDF, PostScript, XPS: neither read nor written; by code only
    mrDropped,   // the videos: not registered (our media module reads them by their extensions)
};

TMagickRoute MagickRouteOf(int32_t FileType) {
    switch (FileType) {
    case 8195: // PCL
        return TMagickRoute::mrWriteOnly;
    case 8209: // MSVG
    case ft::SVGImageLibrary:
        return TMagickRoute::mrRendered;
    case ft::PDFPlugIn:
    case 8211: // PostScript
    case 8216: // XPS
        return TMagickRoute::mrRefused;
    case 8204: // MPEG
    case 8208: // MP4
        return TMagickRoute::mrDropped;
    default:
        return TMagickRoute::mrLibrary;
    }
}

// The policy the bridge installs before the library reads anything. The library applies the
// last matching rule, and this one comes after every policy file it found (the system's, or
// one that MAGICK_CONFIGURE_PATH names): no outside program (delegate) may run, no coder but
// those listed may read or write, no file list ("@name") is read, no filter runs. Names
// such as "text:", "msl:", "http:" or "ephemeral:" are coders too, and none of them is listed.
// The helpers are coders the listed ones call inside the library (PTIF writes TIFF, CALS
// decodes its Group 4 data through a TIFF, JNG and MNG hold PNG and JPEG streams).
constexpr const char* kMagickPolicy =
    "<policymap>"
    "<policy domain=\"delegate\" rights=\"none\" pattern=\"*\"/>"
    "<policy domain=\"filter\" rights=\"none\" pattern=\"*\"/>"
    "<policy domain=\"path\" rights=\"none\" pattern=\"@*\"/>"
    "<policy domain=\"coder\" rights=\"none\" pattern=\"*\"/>"
    "<policy domain=\"coder\" rights=\"read|write\" "
    "pattern=\"{FITS,FTS,PCD,PCDS,BIE,JBIG,JBG,CIN,EXR,DFONT,DPX,JNG,MAT,MIFF,MNG,PES,CALS,PTIF,XCF,"
    "TIFF,TIF,GROUP4,PNG,JPEG,GRAY}\"/>"
    "<policy domain=\"coder\" rights=\"write\" pattern=\"PCL\"/>"
    "</policymap>";

// What a read may commit: as every reader, max(64 MiB, 1024 bytes for each byte of data).
constexpr int64_t kMagickFreeBytes = int64_t{64} << 20;
constexpr int64_t kMagickBytesPerStoredByte = 1024;
// The library keeps four 16-bit samples a pixel.
constexpr int64_t kMagickBytesPerPixel = 8;

std::once_flag gMagickOnce;
bool gMagickReady = false;

void StartMagick() {
    try {
        Magick::InitializeMagick(nullptr);
        // Our policy before anything else: when it cannot be installed, the bridge is not
        // usable (it never reads under the system's policy alone).
        std::unique_ptr<MagickCore::ExceptionInfo, decltype(&MagickCore::DestroyExceptionInfo)> e(
            MagickCore::AcquireExceptionInfo(), MagickCore::DestroyExceptionInfo);
        if (!MagickCore::SetMagickSecurityPolicy(kMagickPolicy, e.get()) ||
            e->severity >= MagickCore::ErrorException)
            return;
        // The library's own limits follow ours: no image beyond the pixel budget, no pixel
        // cache on disk (a large image fails instead of filling the disk).
        Magick::ResourceLimits::area(static_cast<MagickCore::MagickSizeType>(ImagePixelBudget()) *
                                     kMagickBytesPerPixel);
        Magick::ResourceLimits::width(INT32_MAX);
        Magick::ResourceLimits::height(INT32_MAX);
        Magick::ResourceLimits::disk(0);
        Magick::ResourceLimits::listLength(4096);
        gMagickReady = true;
    } catch (const std::exception&) {
        gMagickReady = false;
    }
}

// The library's coder of a row: its first extension, upper case.
std::string MagickCoderOf(const TRSImageMagickFormat& F) {
    std::string e = F.Extensions;
    e = e.substr(0, e.find(';'));
    for (char& c : e)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return e;
}

// Whether the coder's module loads whole. The library binds a module's calls lazily: a module
// built against another library version (one that calls a function this library lacks)
// would end the process at its first such call. Such a module is refused up front: loaded
// once with every symbol bound now, which fails cleanly instead.
bool MagickCoderIntact(const std::string& Coder) {
    static std::mutex lock;
    static std::map<std::string, bool> known;
    std::lock_guard<std::mutex> guard(lock);
    const auto it = known.find(Coder);
    if (it != known.end())
        return it->second;
    // The module that holds the coder: its own name, or the one it shares.
    static const std::map<std::string, std::string> kShared = {
        {"PTIF", "tiff"}, {"JNG", "png"},  {"MNG", "png"},  {"MSVG", "svg"},
        {"BIE", "jbig"},  {"M2V", "mpeg"}, {"MP4", "mpeg"}, {"DFONT", "ttf"}};
    std::string module = Coder;
    for (char& c : module)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (const auto shared = kShared.find(Coder); shared != kShared.end())
        module = shared->second;
    // The coders' folder lies beside the library: <lib>/ImageMagick-<version>/modules-Q<depth>/coders.
    std::string path;
    Dl_info where{};
    if (dladdr(reinterpret_cast<void*>(&MagickCore::GetMagickVersion), &where) && where.dli_fname) {
        const std::filesystem::path lib = std::filesystem::canonical(where.dli_fname).parent_path();
        path = (lib / ("ImageMagick-" + std::string(MagickLibVersionText)) /
                ("modules-Q" + std::to_string(MAGICKCORE_QUANTUM_DEPTH)) / "coders" / (module + ".so"))
                   .string();
    }
    bool intact = true;
    std::error_code ec;
    if (!path.empty() && std::filesystem::exists(path, ec)) {
        void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        intact = h != nullptr;
        if (h)
            dlclose(h);
    }
    known[Coder] = intact;
    return intact;
}

// The data from the stream's position to its end, in memory (growing with what arrives).
bool MagickStage(TStream& Stream, std::vector<uint8_t>& Out, int64_t Limit = INT64_MAX) {
    std::vector<uint8_t> chunk(size_t{1} << 16);
    try {
        while (static_cast<int64_t>(Out.size()) < Limit) {
            const int64_t want = std::min<int64_t>(static_cast<int64_t>(chunk.size()),
                                                   Limit - static_cast<int64_t>(Out.size()));
            const int64_t got = Stream.Read(chunk.data(), want);
            if (got <= 0)
                break;
            Out.insert(Out.end(), chunk.begin(), chunk.begin() + got);
        }
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::exception&) {
        // A failing source ends the data.
    }
    return true;
}

// How a read renders: the "density" option ("" for the coder's own) and where the decode
// reports its progress (the first half of the load; nullptr for none).
struct TMagickReadOptions {
    std::string Density;
    TProgressRec* Progress = nullptr;
};

// The library's progress calls during a decode: the first half of the load's percentage.
// A set abort flag stops the decode.
struct TMagickMonitor {
    TProgressRec* Progress;
    int32_t Last = -1;
};
MagickCore::MagickBooleanType MagickMonitor(const char*, const MagickCore::MagickOffsetType Offset,
                                            const MagickCore::MagickSizeType Span, void* Client) {
    auto* m = static_cast<TMagickMonitor*>(Client);
    if (Span > 0 && Offset >= 0) {
        const auto per = static_cast<int32_t>(static_cast<uint64_t>(Offset) * 50 / Span);
        if (!DoProgressIfChanged(*m->Progress, std::min(per, 50), m->Last))
            return MagickCore::MagickFalse;
    }
    return m->Progress->Aborting && *m->Progress->Aborting ? MagickCore::MagickFalse : MagickCore::MagickTrue;
}

// Reads image Index of Data with the row's coder forced ("CODER:" never lets the library
// pick another by content or by name). Ping only reads the header.
bool MagickLoad(const std::vector<uint8_t>& Data, const std::string& Coder, int32_t Index, bool Ping,
                Magick::Image& Img, const TMagickReadOptions& Options = {}) {
    if (Data.empty() || Index < 0)
        return false;
    try {
        // The coder is named in the request ("CODER:"), the frame by the scene range; the
        // library reads up to that frame, which is then taken from the list it gives.
        Magick::Image probe;
        probe.quiet(true);
        probe.magick(Coder);
        std::unique_ptr<MagickCore::ImageInfo, decltype(&MagickCore::DestroyImageInfo)> info(
            MagickCore::CloneImageInfo(probe.constImageInfo()), MagickCore::DestroyImageInfo);
        info->scene = static_cast<size_t>(Index);
        info->number_scenes = 1;
        info->ping = Ping ? MagickCore::MagickTrue : MagickCore::MagickFalse;
        // As the library's "-density" option: a text such as "144" or "144x72".
        if (!Options.Density.empty())
            MagickCore::CloneString(&info->density, Options.Density.c_str());
        TMagickMonitor monitor{Options.Progress};
        if (Options.Progress && !Ping)
            MagickCore::SetImageInfoProgressMonitor(info.get(), MagickMonitor, &monitor);
        std::unique_ptr<MagickCore::ExceptionInfo, decltype(&MagickCore::DestroyExceptionInfo)> e(
            MagickCore::AcquireExceptionInfo(), MagickCore::DestroyExceptionInfo);
        MagickCore::Image* list = MagickCore::BlobToImage(info.get(), Data.data(), Data.size(), e.get());
        if (!list)
            return false;
        MagickCore::Image* pick = nullptr;
        for (MagickCore::Image* i = MagickCore::GetFirstImageInList(list); i;
             i = MagickCore::GetNextImageInList(i))
            if (i->scene == static_cast<size_t>(Index)) {
                pick = i;
                break;
            }
        if (!pick && Index == 0)
            pick = MagickCore::GetFirstImageInList(list);
        MagickCore::Image* one =
            pick ? MagickCore::CloneImage(pick, 0, 0, MagickCore::MagickTrue, e.get()) : nullptr;
        MagickCore::DestroyImageList(list);
        if (!one)
            return false;
        // The monitor's record lives only for this read.
        MagickCore::SetImageProgressMonitor(one, nullptr, nullptr);
        Img = Magick::Image(one);
        Img.quiet(true);
        return Img.columns() > 0 && Img.rows() > 0;
    } catch (const std::exception&) {
        return false;
    }
}

// The two resolutions of a density text ("144", "144x72", "144,72"); false for anything
// else or values outside 1..65535.
bool MagickDensityValues(const std::string& Text, double& X, double& Y) {
    char* end = nullptr;
    X = std::strtod(Text.c_str(), &end);
    if (end == Text.c_str())
        return false;
    Y = X;
    if (*end == 'x' || *end == 'X' || *end == ',') {
        const char* at = end + 1;
        Y = std::strtod(at, &end);
        if (end == at)
            return false;
    }
    return *end == '\0' && X >= 1 && X <= 65535 && Y >= 1 && Y <= 65535;
}

// The "density" a read asks for through the parameters' dictionary, first match winning:
// "PDF:Density" or "ImageMagick:Density" as they stand; "ImageMagick:Scale" s > 0 as s times
// the image's own resolution; "ImageMagick:Width" and "ImageMagick:Height" (or, with
// AutoScaleImport, LoadToWidth and LoadToHeight where a key is 0) as the resolution that
// renders that size (both given with "ImageMagick:AspectRatio" > 0: fitted into the box; one
// given: the other from the aspect ratio). Density stays empty when none applies or
// the image has no resolution of its own. False when the header cannot be read. Head gives
// the image's size and resolution (asked only when a scale or size is wanted).
struct TMagickHead {
    int32_t Width = 0, Height = 0;
    double XResolution = 0, YResolution = 0;
};
bool MagickDensity(TIOParams& P, const std::function<bool(TMagickHead&)>& Head, std::string& Density) {
    Density.clear();
    TRSDictionary& d = *P.Dict();
    auto integer = [&d](const char* Key) { return d.HasKey(Key) ? d.GetInteger(Key) : 0; };
    for (const char* key : {"PDF:Density", "ImageMagick:Density"})
        if (d.HasKey(key)) {
            Density = d.GetString(key);
            return true;
        }
    const int32_t scale = integer("ImageMagick:Scale");
    int32_t wantW = integer("ImageMagick:Width"), wantH = integer("ImageMagick:Height");
    if (wantW == 0 && P.AutoScaleImport())
        wantW = P.LoadToWidth();
    if (wantH == 0 && P.AutoScaleImport())
        wantH = P.LoadToHeight();
    if (scale <= 0 && wantW <= 0 && wantH <= 0)
        return true;
    TMagickHead head;
    if (!Head(head))
        return false;
    const double x = head.XResolution, y = head.YResolution;
    auto density = [&Density](double dx, double dy) {
        Density = IntToStr(Round(dx)) + "x" + IntToStr(Round(dy));
    };
    if (scale > 0) {
        density(scale * x, scale * y);
        return true;
    }
    const int32_t w0 = head.Width, h0 = head.Height;
    if (x <= 0 || y <= 0 || w0 <= 0 || h0 <= 0)
        return true;
    int32_t w = wantW, h = wantH;
    if (wantW > 0 && wantH > 0 && integer("ImageMagick:AspectRatio") > 0)
        FitSizeInBox(w0, h0, wantW, wantH, w, h);
    else if (wantW <= 0)
        w = static_cast<int32_t>(int64_t{w0} * wantH / h0);
    else if (wantH <= 0)
        h = static_cast<int32_t>(int64_t{h0} * wantW / w0);
    density(static_cast<double>(w) / w0 * x, static_cast<double>(h) / h0 * y);
    return true;
}

// The bound of every read: the header check and, for what the decode commits, at most
// max(64 MiB, 1024 bytes for each byte of data).
bool MagickSizeAllowed(int64_t W, int64_t H, size_t DataBytes) {
    TRSImageHeader declared;
    declared.Width = W;
    declared.Height = H;
    declared.BitsPerPixel = 32;
    declared.Compression = TRSCompressionKind::ckUnbounded;
    return CheckImageHeader(declared, static_cast<int64_t>(DataBytes)).Result != TRSReadResult::irFailed &&
           W * H * (kMagickBytesPerPixel + 4) <=
               std::max(kMagickFreeBytes, static_cast<int64_t>(DataBytes) * kMagickBytesPerStoredByte);
}

std::atomic<int32_t> gSVGRenderTimeLimit{kDefaultSVGRenderTimeLimit};

// What the SVG child sends first: the picture's size and the density it renders at, as the
// child worked them out from the document and the parameters (the parent checks them again).
struct TSVGHead {
    int32_t Width = 0, Height = 0;
    double DpiX = 0, DpiY = 0;
};

// The child's part of an SVG read: parses the document, works out the size the parameters
// ask for and checks it, sends the head and (unless Preview) renders and sends the rows, 4
// bytes a pixel (blue, green, red, alpha, not premultiplied), top row first.
bool SafeSVGInChild(const std::vector<uint8_t>& Data, TIOParams& P, bool Preview, TRSIsolatedWriter& Out) {
    constexpr double kCSSResolution = 96;
    const TRSSafeSVG svg(Data);
    if (!svg.Valid())
        return false;
    std::string density;
    auto head = [&svg](TMagickHead& H) {
        H = {SafeSVGPixels(svg.Width(), 1), SafeSVGPixels(svg.Height(), 1), kCSSResolution, kCSSResolution};
        return true;
    };
    TSVGHead h;
    h.DpiX = h.DpiY = kCSSResolution;
    if (!MagickDensity(P, head, density) ||
        (!density.empty() && !MagickDensityValues(density, h.DpiX, h.DpiY)))
        return false;
    const double sx = h.DpiX / kCSSResolution, sy = h.DpiY / kCSSResolution;
    h.Width = SafeSVGPixels(svg.Width(), sx);
    h.Height = SafeSVGPixels(svg.Height(), sy);
    if (!MagickSizeAllowed(h.Width, h.Height, Data.size()) || !Out.Write(&h, sizeof h))
        return false;
    if (Preview)
        return true;
    std::vector<uint8_t> bgra;
    return svg.Render(h.Width, h.Height, sx, sy, bgra) && Out.Write(bgra.data(), bgra.size());
}

// The SVG rows: our renderer, which follows no reference outside the data, at the density the
// dictionary asks for (the document's own resolution is the CSS one, 96 pixels to the inch),
// over transparency. The renderer can be neither stopped nor bounded from outside (a small
// document may draw for hours, or spend minutes on its style sheet), so parsing and drawing
// run in a child process, ended at the time limit: SVGRenderTimeLimit() for the document and,
// once the child has told the size, a millisecond more for every thousand pixels, at most 10
// minutes in all. The child may use 512 MiB besides 64 bytes for each pixel the data may give.
void ReadSafeSVG(TStream& Stream, TRSBitmap& Bitmap, TIOParams& P, TProgressRec& Progress, bool Preview) {
    std::vector<uint8_t> data;
    if (P.ImageIndex() != 0 || !MagickStage(Stream, data))
        return SetAbort(Progress);
    const int64_t mostPixels =
        std::max(kMagickFreeBytes, static_cast<int64_t>(data.size()) * kMagickBytesPerStoredByte) /
        (kMagickBytesPerPixel + 4);
    // The renderer's types and tables are set up once, here: each child would set them up again.
    // A document of our own, parsed, not drawn (the renderer's threads start with a drawing, and
    // threads of the parent are not in a child).
    static std::once_flag warmed;
    std::call_once(warmed, [] {
        static const char kEmpty[] = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" height=\"1\"/>";
        const TRSSafeSVG warm(std::vector<uint8_t>(kEmpty, kEmpty + sizeof kEmpty - 1));
    });
    TRSIsolationLimits limits;
    limits.TimeoutMs = gSVGRenderTimeLimit.load();
    limits.MemoryBytes = (int64_t{512} << 20) + mostPixels * 64;
    int32_t last = -1;
    bool cancelled = false, allocated = false;
    const bool read = RunIsolatedStreamed(
        [&data, &P, Preview](TRSIsolatedWriter& Out) { return SafeSVGInChild(data, P, Preview, Out); },
        [&](TRSIsolatedReader& In) {
            TSVGHead h;
            if (!In.Read(&h, sizeof h) || h.Width < 1 || h.Height < 1 ||
                !MagickSizeAllowed(h.Width, h.Height, data.size()) || !(h.DpiX >= 1 && h.DpiX <= 65535) ||
                !(h.DpiY >= 1 && h.DpiY <= 65535))
                return false;
            P.SetImageCount(1);
            P.FreeColorMap();
            P.SetWidth(h.Width);
            P.SetHeight(h.Height);
            P.SetOriginalWidth(h.Width);
            P.SetOriginalHeight(h.Height);
            P.SetDpiX(static_cast<int32_t>(Trunc(h.DpiX)));
            P.SetDpiY(static_cast<int32_t>(Trunc(h.DpiY)));
            P.SetBitsPerSample(8);
            P.SetSamplesPerPixel(3);
            if (Preview)
                return true;
            In.ExtendDeadline(
                std::min<int64_t>(int64_t{h.Width} * h.Height / 1000, 10 * 60 * 1000 - limits.TimeoutMs));
            std::vector<uint8_t> row(static_cast<size_t>(h.Width) * 4);
            for (int32_t y = 0; y < h.Height; ++y) {
                if (!In.Read(row.data(), row.size()))
                    return false;
                if (y == 0) {
                    if (!DoProgressIfChanged(Progress, 50, last))
                        return !(cancelled = true);
                    allocated = true;
                    Bitmap.FreeImage(true);
                    if (!Bitmap.Allocate(h.Width, h.Height, TRSPixelFormat::rs24RGB))
                        return false;
                }
                TRSBitmap* alpha = Bitmap.AlphaChannel();
                auto* out = static_cast<uint8_t*>(Bitmap.GetScanLine(y));
                auto* a = static_cast<uint8_t*>(alpha->GetScanLine(y));
                const uint8_t* in = row.data();
                for (int32_t x = 0; x < h.Width; ++x, in += 4) {
                    std::memcpy(out + 3 * x, in, 3);
                    a[x] = in[3];
                }
                if (!DoProgressIfChanged(Progress, 50 + static_cast<int32_t>(int64_t{y + 1} * 50 / h.Height),
                                         last))
                    return !(cancelled = true);
            }
            Bitmap.AlphaChannel()->SyncFull();
            return true;
        },
        limits);
    if (read || cancelled)
        return;
    if (allocated)
        Bitmap.FreeImage(true); // no half-drawn picture
    SetAbort(Progress);
}

void ReadMagickCore(TStream& Stream, TRSBitmap& Bitmap, TIOParams& P, TProgressRec& Progress, bool Preview) {
    const TRSImageMagickFormat* row = ImageMagickFormatOf(P.FileType());
    if (!row)
        return SetAbort(Progress);
    switch (MagickRouteOf(row->FileType)) {
    case TMagickRoute::mrLibrary:
        break;
    case TMagickRoute::mrRendered:
        return ReadSafeSVG(Stream, Bitmap, P, Progress, Preview);
    default:
        return SetAbort(Progress);
    }
    if (!ImageMagickAvailable())
        return SetAbort(Progress);
    std::vector<uint8_t> data;
    if (!MagickStage(Stream, data))
        return SetAbort(Progress);
    const std::string coder = MagickCoderOf(*row);
    if (!MagickCoderIntact(coder))
        return SetAbort(Progress);
    TMagickReadOptions options;
    options.Progress = &Progress;
    auto libraryHead = [&](TMagickHead& H) {
        Magick::Image head;
        if (!MagickLoad(data, coder, P.ImageIndex(), true, head))
            return false;
        H = {static_cast<int32_t>(head.columns()), static_cast<int32_t>(head.rows()), head.xResolution(),
             head.yResolution()};
        return true;
    };
    if (!MagickDensity(P, libraryHead, options.Density))
        return SetAbort(Progress);
    // The header first: the size is checked before the library decodes anything.
    Magick::Image head;
    if (!MagickLoad(data, coder, P.ImageIndex(), true, head, options))
        return SetAbort(Progress);
    int64_t w = static_cast<int64_t>(head.columns()), h = static_cast<int64_t>(head.rows());
    // A header pinged at a density may still give the size at the coder's own resolution
    // (vector coders render only when read): the size checked is then the largest the
    // density can give, taking the smaller of the reported and the usual base resolution.
    const bool rendered = !options.Density.empty();
    if (rendered) {
        double dx = 0, dy = 0;
        if (!MagickDensityValues(options.Density, dx, dy))
            return SetAbort(Progress);
        const double bx = std::min(head.xResolution() > 0 ? head.xResolution() : 72.0, 72.0);
        const double by = std::min(head.yResolution() > 0 ? head.yResolution() : 72.0, 72.0);
        w = std::max<int64_t>(w, static_cast<int64_t>(std::ceil(static_cast<double>(w) * dx / bx)));
        h = std::max<int64_t>(h, static_cast<int64_t>(std::ceil(static_cast<double>(h) * dy / by)));
    }
    if (!MagickSizeAllowed(w, h, data.size()))
        return SetAbort(Progress);

    auto* settings = GetGlobalSettings();
    P.SetImageCount(1);
    P.FreeColorMap();
    P.SetWidth(static_cast<int32_t>(w));
    P.SetHeight(static_cast<int32_t>(h));
    P.SetOriginalWidth(static_cast<int32_t>(w));
    P.SetOriginalHeight(static_cast<int32_t>(h));
    auto setResolution = [&](Magick::Image& I) {
        const double dx = I.xResolution(), dy = I.yResolution();
        const bool cm = I.resolutionUnits() == Magick::PixelsPerCentimeterResolution;
        P.SetDpiX(static_cast<int32_t>(Trunc(cm ? dx * 2.54 : dx)));
        P.SetDpiY(static_cast<int32_t>(Trunc(cm ? dy * 2.54 : dy)));
        if (P.DpiX() <= 0)
            P.SetDpiX(settings->DefaultDPIX());
        if (P.DpiY() <= 0)
            P.SetDpiY(settings->DefaultDPIY());
    };
    if (Preview) {
        setResolution(head);
        P.SetBitsPerSample(8);
        P.SetSamplesPerPixel(3);
        return;
    }

    Magick::Image img;
    if (!MagickLoad(data, coder, P.ImageIndex(), false, img, options) ||
        (rendered ? static_cast<int64_t>(img.columns()) > w || static_cast<int64_t>(img.rows()) > h
                  : static_cast<int64_t>(img.columns()) != w || static_cast<int64_t>(img.rows()) != h))
        return SetAbort(Progress);
    w = static_cast<int64_t>(img.columns());
    h = static_cast<int64_t>(img.rows());
    P.SetWidth(static_cast<int32_t>(w));
    P.SetHeight(static_cast<int32_t>(h));
    P.SetOriginalWidth(static_cast<int32_t>(w));
    P.SetOriginalHeight(static_cast<int32_t>(h));
    setResolution(img);
    try {
        // Grey keeps its levels: bilevel images as rs1g, grey as rs8g (rs16g with
        // NativePixelFormat and more than 8 bits).
        // The type as the library identifies it from the pixels (the stored type may be unset).
        Magick::ImageType type = Magick::UndefinedType;
        {
            std::unique_ptr<MagickCore::ExceptionInfo, decltype(&MagickCore::DestroyExceptionInfo)> e(
                MagickCore::AcquireExceptionInfo(), MagickCore::DestroyExceptionInfo);
            type = MagickCore::IdentifyImageType(img.constImage(), e.get());
        }
        const bool alpha = img.matte();
        const bool grey = type == Magick::BilevelType || type == Magick::GrayscaleType ||
                          (type == Magick::GrayscaleMatteType && !alpha);
        TRSPixelFormat pf = TRSPixelFormat::rs24RGB;
        if (grey)
            pf = type == Magick::BilevelType                ? TRSPixelFormat::rs1g
                 : img.depth() > 8 && P.NativePixelFormat() ? TRSPixelFormat::rs16g
                                                            : TRSPixelFormat::rs8g;
        else if (img.colorSpace() != Magick::sRGBColorspace && img.colorSpace() != Magick::RGBColorspace)
            img.colorSpace(Magick::sRGBColorspace); // CMYK, YCbCr, Lab ...: to colour; RGB stays as stored
        P.SetBitsPerSample(pf == TRSPixelFormat::rs1g ? 1 : pf == TRSPixelFormat::rs16g ? 16 : 8);
        P.SetSamplesPerPixel(grey ? 1 : 3);
        Bitmap.FreeImage(true);
        if (!Bitmap.Allocate(static_cast<int32_t>(w), static_cast<int32_t>(h), pf))
            return SetAbort(Progress);
        TRSBitmap* alphaChannel = !grey && alpha ? Bitmap.AlphaChannel() : nullptr;
        std::vector<uint8_t> buf(static_cast<size_t>(w) * 4);
        int32_t last = -1;
        for (int32_t y = 0; y < h; ++y) {
            auto* out = static_cast<uint8_t*>(Bitmap.GetScanLine(y));
            if (pf == TRSPixelFormat::rs1g) {
                img.write(0, y, static_cast<size_t>(w), 1, "I", Magick::CharPixel, buf.data());
                std::memset(out, 0, static_cast<size_t>((w + 7) / 8));
                for (int32_t x = 0; x < w; ++x)
                    if (buf[static_cast<size_t>(x)] != 0)
                        out[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
            } else if (pf == TRSPixelFormat::rs8g) {
                img.write(0, y, static_cast<size_t>(w), 1, "I", Magick::CharPixel, out);
            } else if (pf == TRSPixelFormat::rs16g) {
                img.write(0, y, static_cast<size_t>(w), 1, "I", Magick::ShortPixel, out);
            } else if (alphaChannel) {
                img.write(0, y, static_cast<size_t>(w), 1, "BGRA", Magick::CharPixel, buf.data());
                auto* a = static_cast<uint8_t*>(alphaChannel->GetScanLine(y));
                for (int32_t x = 0; x < w; ++x) {
                    std::memcpy(out + 3 * x, &buf[4 * static_cast<size_t>(x)], 3);
                    a[x] = buf[4 * static_cast<size_t>(x) + 3];
                }
            } else {
                img.write(0, y, static_cast<size_t>(w), 1, "BGR", Magick::CharPixel, out);
            }
            // The transfer is the second half of the load.
            if (!DoProgressIfChanged(Progress, 50 + static_cast<int32_t>(int64_t{y + 1} * 50 / h), last))
                return;
        }
        if (alphaChannel)
            alphaChannel->SyncFull();
    } catch (const std::bad_alloc&) {
        Bitmap.FreeImage(true);
        SetAbort(Progress);
    } catch (const std::exception&) {
        SetAbort(Progress);
    }
}

void WriteMagickCore(TStream& Stream, TRSBitmap& Bitmap, TIOParams& P, TProgressRec& Progress) {
    const TRSImageMagickFormat* row = ImageMagickFormatOf(P.FileType());
    if (!row || Bitmap.IsEmpty())
        return SetAbort(Progress);
    const TMagickRoute route = MagickRouteOf(row->FileType);
    if ((route != TMagickRoute::mrLibrary && route != TMagickRoute::mrWriteOnly) || !ImageMagickAvailable() ||
        !MagickCoderIntact(MagickCoderOf(*row)))
        return SetAbort(Progress);
    // The rows go out as 24-bit colour: other layouts are converted in a copy.
    std::unique_ptr<TRSBitmap> copy;
    TRSBitmap* src = &Bitmap;
    if (Bitmap.PixelFormat() != TRSPixelFormat::rs24RGB) {
        copy = std::make_unique<TRSBitmap>();
        copy->AssignEx(&Bitmap, false);
        copy->SetPixelFormat(TRSPixelFormat::rs24RGB);
        if (copy->IsEmpty() || copy->PixelFormat() != TRSPixelFormat::rs24RGB)
            return SetAbort(Progress);
        src = copy.get();
    }
    const int32_t w = src->Width(), h = src->Height();
    try {
        Magick::Image img;
        img.quiet(true);
        int32_t last = -1;
        // Import the whole picture at once (rows top first).
        std::vector<uint8_t> all(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(&all[static_cast<size_t>(y) * static_cast<size_t>(w) * 3], src->GetScanLine(y),
                        static_cast<size_t>(w) * 3);
        img.read(static_cast<size_t>(w), static_cast<size_t>(h), "BGR", Magick::CharPixel, all.data());
        img.depth(8);
        img.resolutionUnits(Magick::PixelsPerInchResolution);
        img.density(Magick::Geometry(static_cast<size_t>(P.DpiX() > 0 ? P.DpiX() : 72),
                                     static_cast<size_t>(P.DpiY() > 0 ? P.DpiY() : 72)));
        // Only a coder that writes is asked to (the library's failing writes leave memory behind).
        if (!Magick::CoderInfo(MagickCoderOf(*row)).isWritable())
            return SetAbort(Progress);
        Magick::Blob blob;
        img.write(&blob, MagickCoderOf(*row));
        // An empty result is a failure, not an empty file.
        if (blob.length() == 0)
            return SetAbort(Progress);
        Stream.WriteBuffer(blob.data(), static_cast<int64_t>(blob.length()));
        DoProgressIfChanged(Progress, 100, last);
    } catch (const std::exception&) {
        SetAbort(Progress);
    }
}

bool ImageMagickGate(bool) {
    return RegisterImageMagickFormats();
}

} // namespace

const TRSImageMagickFormat* ImageMagickFormats() {
    return kMagickFormats;
}

const TRSImageMagickFormat* ImageMagickFormatOf(int32_t FileType) {
    for (const auto& f : kMagickFormats)
        if (f.FileType == FileType)
            return &f;
    return nullptr;
}

bool ImageMagickAvailable() {
    std::call_once(gMagickOnce, StartMagick);
    return gMagickReady;
}

bool RegisterImageMagickFormats() {
    if (!ImageMagickAvailable() || !FileFormatsFilled())
        return false;
    const bool pdfPlugIn = ActivePDFPlugIn() != 0 && ActivePDFPlugIn() != ft::PDFPlugIn;
    for (const auto& f : kMagickFormats) {
        if (FileFormatInfoByType(f.FileType))
            continue; // registered already
        if (f.FileType == ft::PDFPlugIn && pdfPlugIn)
            continue;
        const TMagickRoute route = MagickRouteOf(f.FileType);
        if (route == TMagickRoute::mrDropped)
            continue; // their extensions stay with our own media module
        const bool detected = route == TMagickRoute::mrLibrary;
        auto entry = std::make_unique<TRSFileFormatInfo>(
            f.FileType, f.FullName, f.Extensions, false, TPreviewParams{}, ReadImageMagickStream,
            WriteImageMagickStream, detected ? TryImageMagickStream : nullptr);
        entry->ExplicitOnly = !detected;
        RegisterFileFormat(std::move(entry));
    }
    // The system's own PDF and PostScript entries stay: their extensions still reach them
    // first, and the rows above are there for whoever asks for them by code.
    return true;
}

void FinalizeImageMagick() {
    // The library is linked into the program and stays initialised for the process: it
    // cannot be started a second time once ended, and the components may start again.
}

void ReadImageMagickStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                           bool Preview) {
    try {
        ReadMagickCore(Stream, Bitmap, IOParams, Progress, Preview);
    } catch (const std::bad_alloc&) {
        Bitmap.FreeImage(true);
        SetAbort(Progress);
    }
}

void WriteImageMagickStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress) {
    WriteMagickCore(Stream, Bitmap, IOParams, Progress);
}

bool TryImageMagickStream(TStream& Stream, int32_t FileType) {
    const TRSImageMagickFormat* row = ImageMagickFormatOf(FileType);
    if (!row || MagickRouteOf(FileType) != TMagickRoute::mrLibrary || !ImageMagickAvailable())
        return false;
    std::vector<uint8_t> head;
    int64_t pos = 0;
    try {
        pos = Stream.Position();
    } catch (const std::exception&) {
        return false;
    }
    const bool staged = MagickStage(Stream, head, 8192);
    try {
        Stream.Seek(pos, TSeekOrigin::soBeginning);
    } catch (const std::exception&) {
        return false;
    }
    if (!staged || head.empty())
        return false;
    // The library's magic table names the content; the row must list that name.
    std::string name;
    try {
        MagickCore::ExceptionInfo* e = MagickCore::AcquireExceptionInfo();
        const MagickCore::MagicInfo* m = MagickCore::GetMagicInfo(head.data(), head.size(), e);
        if (m)
            name = MagickCore::GetMagicName(m);
        MagickCore::DestroyExceptionInfo(e);
    } catch (const std::exception&) {
        return false;
    }
    if (name.empty())
        return false;
    const std::string list = ";" + std::string(row->Extensions) + ";";
    return list.find(";" + name + ";") != std::string::npos;
}

int32_t SVGRenderTimeLimit() {
    return gSVGRenderTimeLimit.load();
}

void SetSVGRenderTimeLimit(int32_t Milliseconds) {
    gSVGRenderTimeLimit.store(Milliseconds > 0 ? Milliseconds : kDefaultSVGRenderTimeLimit);
}

int32_t GetImageMagickPageCount(TStream& Stream, int32_t FileType) {
    const TRSImageMagickFormat* row = ImageMagickFormatOf(FileType);
    if (!row || MagickRouteOf(FileType) != TMagickRoute::mrLibrary || !ImageMagickAvailable() ||
        !MagickCoderIntact(MagickCoderOf(*row)))
        return 0;
    std::vector<uint8_t> data;
    if (!MagickStage(Stream, data) || data.empty())
        return 0;
    // Every frame pinged: headers only, no pixels, no program run.
    try {
        Magick::Image probe;
        probe.quiet(true);
        probe.magick(MagickCoderOf(*row));
        std::unique_ptr<MagickCore::ImageInfo, decltype(&MagickCore::DestroyImageInfo)> info(
            MagickCore::CloneImageInfo(probe.constImageInfo()), MagickCore::DestroyImageInfo);
        MagickCore::ExceptionInfo* e = MagickCore::AcquireExceptionInfo();
        MagickCore::Image* list = MagickCore::PingBlob(info.get(), data.data(), data.size(), e);
        const size_t n = list ? MagickCore::GetImageListLength(list) : 0;
        if (list)
            MagickCore::DestroyImageList(list);
        MagickCore::DestroyExceptionInfo(e);
        return static_cast<int32_t>(std::min<size_t>(n, INT32_MAX));
    } catch (const std::exception&) {
        return 0;
    }
}

void RegisterImageMagickBridge() {
    RegisterPlugInGate(TRSPlugIn::rspiImageMagick, ImageMagickGate);
}

void UnregisterImageMagickBridge() {
    RegisterPlugInGate(TRSPlugIn::rspiImageMagick, nullptr);
}

} // namespace rs
