// rastrum: the command-line companion of the painter. `rastrum --help` prints its usage
// (the text below, kUsage); the commands read and write images through the I/O component.
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "rastrumio.h"
#include "rscodecs_register.h"
#include "rsformats.h"
#include "rsformats_register.h"
#include "rsframecopy.h"
#include "rsframes.h"
#include "rsimagecheck.h"
#include "rspdfium.h"
#include "rspdfrender.h"
#include "rspdfwrite_register.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "rsstartup.h"
#include "rsstreams.h"
#include "rsutils.h"
#include "rsversion.h"
#include "rsxbitmaps.h"
#include "sysinfo.h"
#include "sysutils.h"

using namespace rs;

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer builds' leak check at exit: fontconfig keeps its configuration for the life of
// the process (the PDF engine finds the fonts of a page's text through it and never calls
// FcFini), reported as its leak, not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif

namespace {

constexpr const char* kUsage =
    "Usage: rastrum [--threads T] [--pixel-budget P] [COMMAND [ARGUMENTS]]\n"
    "\n"
    "Commands:\n"
    "  (none), info         what the components know of this machine and their defaults\n"
    "  check                allocate an image in memory and in a temporary file, fill it,\n"
    "                       read it back and report where it lived and how fast\n"
    "  load FILE            read FILE (format by content) and print its size and the bits\n"
    "                       per pixel the file holds\n"
    "  convert [--page N] [--dpi D] IN OUT\n"
    "                       read IN and save it as OUT (format by OUT's extension); the\n"
    "                       rows go straight from reader to writer where both formats\n"
    "                       allow (TIFF, JPEG, PPM in; PNG, JPEG, PPM out), so a large\n"
    "                       image needs no memory of its size. Every page or frame of a\n"
    "                       multi-page IN is kept where OUT holds several (TIFF, GIF,\n"
    "                       PDF, ICO, DCX); a single-image OUT gets page 1 and a warning.\n"
    "                       --page N (from 1) writes page N alone; --dpi D draws PDF\n"
    "                       pages at D dots per inch (1 to 9600; default 72). The pages\n"
    "                       of one run count against the pixel budget together: a run\n"
    "                       whose pages have more pixels than it is refused before the\n"
    "                       first page is drawn\n"
    "  frame VIDEO N OUT    read frame N (from 0) of VIDEO and save it as OUT\n"
    "  formats              every file extension the library knows: whether its format is\n"
    "                       read and written, and the format's name\n"
    "  help, --help         this text; `rastrum COMMAND --help` too\n"
    "  --version            the version of the program and its library\n"
    "\n"
    "Options:\n"
    "  --threads T          at most T worker threads (0: every core, the default); before\n"
    "                       the command\n"
    "  --pixel-budget P     read images of up to P pixels (width x height; 0: the default,\n"
    "                       268435456 = 16384 x 16384); larger ones are refused with their\n"
    "                       size, as are the PDF pages of one convert run with more pixels\n"
    "                       together. Before the command\n"
    "  --page N             (convert) the page or frame N, counted from 1\n"
    "  --dpi D              (convert) the resolution PDF pages are drawn at\n"
    "\n"
    "Exit codes:\n"
    "  0  done\n"
    "  1  the command failed (the message names the file and why)\n"
    "  2  unknown command or option, or wrong arguments (the usage goes to standard error)\n";

// The highest resolution convert --dpi takes: 9600 dots per inch, an A4 page of about 79,000
// x 112,000 pixels (the pixel budget refuses it unless raised).
constexpr long kMaxDpi = 9600;

// The usage on standard error and the exit code of a wrong call.
int WrongCall(const std::string& Why) {
    std::fprintf(stderr, "rastrum: %s\n\n%s", Why.c_str(), kUsage);
    return 2;
}

bool IsHelp(const char* Arg) {
    return std::strcmp(Arg, "--help") == 0 || std::strcmp(Arg, "-h") == 0 || std::strcmp(Arg, "help") == 0;
}

const char* LocationName(TRSLocation l) {
    switch (l) {
    case TRSLocation::rsMemory:
        return "memory";
    case TRSLocation::rsFile:
        return "temporary file";
    case TRSLocation::rsTBitmap:
        return "class-library bitmap";
    }
    return "?";
}

void PrintInfo() {
    auto* s = GetGlobalSettings();
    TRSVersion v = s->RastrumVersion();
    std::printf("Rastrum components %s\n", v.VersionStr.c_str());
    std::printf("  physical cores       %d\n", GetCoreCount());
    std::printf("  physical memory      %.1f GiB (%.1f GiB available)\n",
                GetPhysicalMemory(false) / 1073741824.0, GetPhysicalMemory(true) / 1073741824.0);
    std::printf("  temporary folder     %s\n",
                s->DefTempPath().empty() ? GetSystemTempFolder().c_str() : s->DefTempPath().c_str());
    TRSBitmap probe;
    std::printf("  memory/file limit    %lld bytes per image\n", static_cast<long long>(probe.MinFileSize()));
    std::printf("  processing bands     up to %d (from %lld pixels)\n", s->ImageProcMaxThreads(),
                static_cast<long long>(s->ImageProcThreadsMinSize()));
}

// Allocates, fills and reads back one image; false when any pixel differs.
bool CheckOne(int32_t w, int32_t h, int64_t minFileSize) {
    TRSBitmap bmp;
    bmp.SetMinFileSize(minFileSize);
    auto t0 = std::chrono::steady_clock::now();
    if (!bmp.Allocate(w, h, TRSPixelFormat::rs24RGB)) {
        std::printf("  %d x %d: allocation failed\n", w, h);
        return false;
    }
    bmp.GradientFill(0, 255, TRSGradientDir::gdHorizontal);
    bool ok = true;
    for (int32_t y = 0; y < h && ok; ++y) {
        const auto* row = static_cast<const TRGB*>(bmp.GetScanLine(y));
        for (int32_t x = 0; x < w; ++x) {
            int expect = static_cast<int>(rs::Round(255.0 * x / (w - 1)));
            if (std::abs(row[x].r - expect) > 1) {
                ok = false;
                break;
            }
        }
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double mb = static_cast<double>(bmp.RowLen()) * h / 1048576.0;
    std::printf("  %d x %d rs24RGB in %-15s %7.1f MiB  %8.1f MiB/s  %s\n", w, h, LocationName(bmp.Location()),
                mb, mb / secs, ok ? "ok" : "MISMATCH");
    return ok;
}

// Why a path could not be opened as a file, from the error of the platform's opening of
// regular files (the one check of what may be read).
std::string UnreadableReason(int Error) {
    switch (Error) {
    case ENOENT:
        return "no such file";
    case EISDIR:
        return "a folder, not a file";
    case kErrNotRegularFile:
        return "not a regular file";
    default:
        return "cannot be read: " + OpenErrorMessage(Error);
    }
}

// The registry's name of a format ("JPEG Bitmap"), or "image" when it has none.
std::string FormatName(int32_t FileType) {
    const TRSFileFormatInfo* info = FileType > 0 ? FileFormatInfoByType(FileType) : nullptr;
    return info && !info->FullName.empty() ? info->FullName : std::string("image");
}

// Why a file could not be written at Path: the folder's or the file's state, else the
// writer refused the image.
std::string UnwritableReason(const std::string& Path) {
    std::error_code ec;
    const std::filesystem::path p(Path);
    if (std::filesystem::is_directory(p, ec))
        return "a folder of that name exists";
    const std::filesystem::path folder = p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
    if (!std::filesystem::is_directory(folder, ec))
        return "no such folder";
    if (::access(folder.c_str(), W_OK) != 0)
        return "the folder is not writable";
    if (std::filesystem::exists(p, ec) && ::access(p.c_str(), W_OK) != 0)
        return "the file is not writable";
    return "the writer refused the image (a pixel format or size the format cannot hold, or a full disk)";
}

// The format of FileName by its content (or, for formats without a signature, its
// extension); 0 after printing why there is none.
int32_t InputFormat(const std::string& FileName) {
    int error = 0;
    const int handle = OpenRegularFile(FileName, error);
    if (handle < 0) {
        std::fprintf(stderr, "%s: %s\n", FileName.c_str(), UnreadableReason(error).c_str());
        return 0;
    }
    int32_t code = 0;
    try {
        THandleStream file(handle, true);
        // No format's data, whatever the extension says.
        if (file.Size() == 0) {
            std::fprintf(stderr, "%s: the file is empty\n", FileName.c_str());
            return 0;
        }
        code = DetectStreamFormat(file);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: cannot be read: %s\n", FileName.c_str(), e.what());
        return 0;
    }
    // Formats without a signature (WBMP, headerless raw pixels) go by the extension.
    if (code == 0)
        code = TRastrumIO::FileNameToFileType(FileName, false, true);
    if (code == 0)
        std::fprintf(stderr, "%s: not an image format the library knows\n", FileName.c_str());
    // A layer file is read whole by a program with an image view, as the painter has.
    if (const TRSFormatDescriptor* r = FormatRecord(code);
        r != nullptr && r->LoadRoute == TRSLoadRoute::rslrLayers && !HasLayerFileRoute()) {
        std::fprintf(stderr,
                     "%s: a layer file, which this program does not read; open it in the painter "
                     "(rastrum-painter)\n",
                     FileName.c_str());
        return 0;
    }
    return code;
}

// Why FileName (format Code; What: "the image", "page N") could not be read: the bound that
// refused it with its figure when a bound did (the pixel budget, which --pixel-budget raises;
// the work or time bound of a drawing, which a sound file may pass), else damaged or
// unsupported data, with the reader's reason where it gave one.
void ReadFailure(const std::string& FileName, int32_t Code, const std::string& What = "the image") {
    if (const TRSBoundRefusal r = LastBoundRefusal(); r.Bound != TRSReadBound::rbNone) {
        std::fprintf(stderr, "%s: %s (%s)\n", FileName.c_str(), BoundRefusalText(r).c_str(),
                     r.Bound == TRSReadBound::rbPixelBudget
                         ? "raise it with --pixel-budget"
                         : "the file may be sound, but it is too costly to draw");
        return;
    }
    const std::string reason = LastReadFailureReason();
    std::fprintf(stderr, "%s: %s could not be read (damaged or unsupported %s data)%s%s\n", FileName.c_str(),
                 What.c_str(), FormatName(Code).c_str(), reason.empty() ? "" : ": ", reason.c_str());
}

// After a read that succeeded: a reader that stopped early (a file cut short) left its reason;
// what it could read is written, and the user is told that the rest is missing.
void WarnIfShort(const std::string& FileName) {
    if (const std::string reason = LastReadFailureReason(); !reason.empty())
        std::fprintf(stderr, "%s: warning: %s; the part that could be read is written\n", FileName.c_str(),
                     reason.c_str());
}

// Reads FileName into Image through the I/O component; prints why not on failure.
bool LoadImage(const std::string& FileName, TRSBitmap& Image, std::unique_ptr<TRastrumIO>& IO) {
    const int32_t code = InputFormat(FileName);
    if (code == 0)
        return false;
    IO = TRastrumIO::CreateFromBitmap(&Image);
    ClearPixelBudgetRefusal();
    ClearReadFailureReason();
    if (!IO->LoadFromFile(FileName, code) || IO->Aborting()) {
        // A format whose reader this program does not have (the reason the library gives is
        // for whoever builds a program, not for its user).
        if (!IO->AbortReason().empty())
            std::fprintf(stderr, "%s: this program does not read %s files\n", FileName.c_str(),
                         FormatName(code).c_str());
        else
            ReadFailure(FileName, code);
        return false;
    }
    return true;
}

int LoadCommand(const std::string& FileName) {
    TRSBitmap image;
    std::unique_ptr<TRastrumIO> io;
    if (!LoadImage(FileName, image, io))
        return 1;
    // A reader that stopped early (a file cut short) left its reason: the size and depth below
    // are the file's, its pixels only in part.
    if (const std::string reason = LastReadFailureReason(); !reason.empty())
        std::fprintf(stderr, "%s: warning: %s\n", FileName.c_str(), reason.c_str());
    // What the file holds (a 16-bit RGBA PNG: 64), which the pixels in memory may not show
    // (the alpha channel is kept beside them, deep samples are reduced to 8 bits): the
    // parameters of a header-only read, which describe the file as it is.
    TRSBitmap header;
    std::unique_ptr<TRastrumIO> headerIO = TRastrumIO::CreateFromBitmap(&header);
    const bool described = headerIO->ParamsFromFile(FileName, io->Params().FileType());
    const TIOParams& p = described ? headerIO->Params() : io->Params();
    int32_t bits = p.BitsPerSample() * p.SamplesPerPixel();
    if (bits <= 0)
        bits = image.BitCount() + (image.HasAlphaChannel() ? 8 : 0);
    std::printf("%s: %d x %d, %d bits per pixel\n", FileName.c_str(), image.Width(), image.Height(), bits);
    return 0;
}

// The format of Output by its extension; 0 after printing why it cannot be written.
int32_t OutputFormat(const std::string& Output) {
    const int32_t outCode = TRastrumIO::FileNameToFileType(Output, false, true);
    if (outCode == 0) {
        std::fprintf(stderr, "%s: no image format has this extension\n", Output.c_str());
        return 0;
    }
    if (!TRastrumIO::CanWriteFileType(outCode, false)) {
        std::fprintf(stderr, "%s: the %s format cannot be written\n", Output.c_str(),
                     FormatName(outCode).c_str());
        return 0;
    }
    return outCode;
}

int WriteFailure(const std::string& Output) {
    std::fprintf(stderr, "%s: the image could not be written: %s\n", Output.c_str(),
                 UnwritableReason(Output).c_str());
    return 1;
}

// Saves the component's image as Output (format by extension); the command's exit code.
int SaveImage(TRastrumIO& IO, const std::string& Output) {
    const int32_t outCode = OutputFormat(Output);
    if (outCode == 0)
        return 1;
    try {
        IO.SaveToFile(Output, outCode);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: the image could not be written: %s\n", Output.c_str(), e.what());
        return 1;
    }
    return IO.Aborting() ? WriteFailure(Output) : 0;
}

// The number of pages or frames of Input (format Code); 1 for a format of single images.
int32_t PageCount(const std::string& Input, int32_t Code) {
    return FileFrameCount(Input, Code);
}

// A page of this program's PDF output: compressed (a photograph read from a JPEG as DCT,
// a bilevel page with the fax coding, the rest losslessly with LZW), where the library's
// default leaves colour pages uncompressed; an alpha channel that is all opaque is dropped,
// so the page gets no soft mask. See docs/decisions/rastrum-pdf-pages-compressed.md.
void PreparePDFPage(TRSBitmap& Image, TIOParams& Params, int32_t InCode) {
    Image.HasAlphaChannel(true);
    if (Image.PixelFormat() == TRSPixelFormat::rs1g)
        Params.SetPDF_Compression(TIOPDFCompression::ioPDF_G4FAX);
    else if (InCode == ft::JPEG)
        Params.SetPDF_Compression(TIOPDFCompression::ioPDF_JPEG);
    else
        Params.SetPDF_Compression(TIOPDFCompression::ioPDF_LZW);
}

// Reads page Index (from 0) of Input (Count pages) into IO's image; prints why not on failure
// (what the read raises included: it is the input's fault, whatever is written after).
bool LoadPage(TRastrumIO& IO, const std::string& Input, int32_t InCode, int32_t Index, int32_t Count) {
    ClearPixelBudgetRefusal();
    ClearReadFailureReason();
    IO.Params().SetImageIndex(Index);
    // Every page at its own size: the size of the page read before (which the parameters also
    // keep as the size to load to) would fit a PDF page or a drawing into it, rounded again.
    IO.Params().SetLoadToWidth(0);
    IO.Params().SetLoadToHeight(0);
    try {
        if (IO.LoadFromFile(Input, InCode) && !IO.Aborting()) {
            WarnIfShort(Input);
            return true;
        }
    } catch (const std::exception& e) {
        SetReadFailureReason(e.what());
    }
    ReadFailure(Input, InCode, Count == 1 ? std::string("the image") : "page " + std::to_string(Index + 1));
    return false;
}

// Count pages from Page as the frames of Output (format OutCode) through the format's frame
// writer; the file appears only when written whole. The exit code.
int WriteFrames(const std::string& Output, int32_t OutCode, int32_t Count, const TRSFramePageProc& Page) {
    const TRSFramesWriteResult r = WriteFramesFile(Output, OutCode, Count, Page);
    if (r.Kind == TRSFramesWriteResult::TKind::fwPageFailed)
        return 1; // the page said why
    if (!r.Done()) {
        if (!r.Error.empty()) {
            std::fprintf(stderr, "%s: the image could not be written: %s\n", Output.c_str(), r.Error.c_str());
            return 1;
        }
        return WriteFailure(Output);
    }
    std::printf("%s: %d pages written\n", Output.c_str(), Count);
    return 0;
}

// Every page of Input written back into Output of the same format (Code) through the format's
// frames: one page at a time, and a page the reader keeps the bytes of written back as those
// bytes (nothing between needs its pixels, so a reader may not even make them). The exit
// code; -1 when the format reads no frames so.
int CopyPages(const std::string& Input, int32_t Code, int32_t Count, const std::string& Output) {
    if (!FramesCopySupported(Code, Code))
        return -1;
    TRSFramesCopyOptions options;
    options.BytesSuffice = true;
    options.AfterRead = [&Input](int32_t) { WarnIfShort(Input); };
    const TRSFramesWriteResult r = CopyFramesFile(Input, Code, Count, Output, Code, options);
    switch (r.Kind) {
    case TRSFramesWriteResult::TKind::fwDone:
        std::printf("%s: %d pages written\n", Output.c_str(), Count);
        return 0;
    case TRSFramesWriteResult::TKind::fwOpenFailed:
        SetReadFailureReason(r.Error);
        ReadFailure(Input, Code);
        return 1;
    case TRSFramesWriteResult::TKind::fwPageFailed:
        ReadFailure(Input, Code, "page " + std::to_string(r.Page + 1));
        return 1;
    case TRSFramesWriteResult::TKind::fwWriteFailed:
        break;
    }
    if (!r.Error.empty()) {
        std::fprintf(stderr, "%s: the image could not be written: %s\n", Output.c_str(), r.Error.c_str());
        return 1;
    }
    return WriteFailure(Output);
}

// Every page of Input, in order, as the frames of Output through the output format's frame
// writer; the file appears only when written whole.
int WritePages(TRastrumIO& IO, TRSBitmap& Image, const std::string& Input, int32_t InCode, int32_t Count,
               const std::string& Output, int32_t OutCode) {
    if (InCode == OutCode)
        if (const int copied = CopyPages(Input, InCode, Count, Output); copied >= 0)
            return copied;
    return WriteFrames(Output, OutCode, Count, [&](int32_t Index, TRSFramePage& Page) {
        if (!LoadPage(IO, Input, InCode, Index, Count))
            return false;
        if (OutCode == ft::PDF)
            PreparePDFPage(Image, IO.Params(), InCode);
        Page = {&Image, &IO.Params(), nullptr};
        return true;
    });
}

// Through the component's conversion: rows from reader to writer where the formats allow.
// Page (from 1; 0: none asked) picks one page of a multi-page input; without it every page
// goes into an output format that holds several, and page 1 into one that does not.
// "IN: no page N: the file has C pages".
int NoPage(const std::string& Input, int32_t Page, int32_t Pages) {
    std::fprintf(stderr, "%s: no page %d: the file has %d page%s\n", Input.c_str(), Page, Pages,
                 Pages == 1 ? "" : "s");
    return 1;
}

void PageOneWarning(const std::string& Input, int32_t Pages, const std::string& Output) {
    std::fprintf(stderr,
                 "rastrum: warning: %s has %d pages and %s holds one image: page 1 written "
                 "(--page N writes page N)\n",
                 Input.c_str(), Pages, Output.c_str());
}

// Whether files of format Code keep a picture's stored orientation (the EXIF or TIFF tag) for
// the programs that show them: JPEG and TIFF. Into other formats a converted picture is
// turned upright first, so that it shows as it does from the input.
bool KeepsOrientation(int32_t Code) {
    return Code == ft::JPEG || Code == ft::TIFF;
}

// A run that draws every page of a PDF document holds all of them to the pixel budget together,
// before the first is drawn: each page alone fits at any resolution the budget allows, and a
// document of a few kilobytes drawn page after page would fill a disk. False after printing
// the run's pixels and the budget.
bool PdfPagesWithinBudget(const std::string& Input, int32_t Pages) {
    const int64_t pixels = PdfFilePixels(Input);
    if (pixels <= ImagePixelBudget()) // -1: unreadable, the load that follows says why
        return true;
    std::fprintf(stderr,
                 "%s: %d pages at %d dpi are %lld pixels together, over the pixel budget of %lld pixels "
                 "for one run (raise it with --pixel-budget)\n",
                 Input.c_str(), Pages, GetGlobalSettings()->PdfViewerDefaults()->DPI(),
                 static_cast<long long>(pixels), static_cast<long long>(ImagePixelBudget()));
    return false;
}

int ConvertCommand(const std::string& Input, const std::string& Output, int32_t Page) {
    const int32_t inCode = InputFormat(Input);
    if (inCode == 0)
        return 1;
    const int32_t outCode = OutputFormat(Output);
    if (outCode == 0)
        return 1;
    const TRSFormatDescriptor* out = FormatRecord(outCode);
    const bool manyOut = out != nullptr && out->MultiImageWrite && FindIOCodec(outCode).Frames.OpenWriter;
    // One page of a PDF document into an image file goes the conversion's way below (the
    // engine's rows straight into the writer), the document read once: its page count comes
    // with the page.
    const bool pdfPage = inCode == ft::PDF && outCode != ft::PDF && (Page > 0 || !manyOut);
    const int32_t pages = pdfPage ? 0 : PageCount(Input, inCode);
    if (!pdfPage && Page > pages)
        return NoPage(Input, Page, pages);
    if (!pdfPage && (pages > 1 || Page > 1 || outCode == ft::PDF)) {
        TRSBitmap image;
        const std::unique_ptr<TRastrumIO> io = TRastrumIO::CreateFromBitmap(&image);
        io->Params().SetEnableAdjustOrientation(!KeepsOrientation(outCode));
        if (Page == 0 && pages > 1 && manyOut) {
            if (inCode == ft::PDF && !PdfPagesWithinBudget(Input, pages))
                return 1;
            return WritePages(*io, image, Input, inCode, pages, Output, outCode);
        }
        if (Page == 0 && pages > 1)
            PageOneWarning(Input, pages, Output);
        if (!LoadPage(*io, Input, inCode, Page > 0 ? Page - 1 : 0, pages))
            return 1;
        if (outCode == ft::PDF)
            PreparePDFPage(image, io->Params(), inCode);
        return SaveImage(*io, Output);
    }
    TRSBitmap image;
    const std::unique_ptr<TRastrumIO> io = TRastrumIO::CreateFromBitmap(&image);
    io->Params().SetEnableAdjustOrientation(!KeepsOrientation(outCode));
    const int32_t index = Page > 0 ? Page - 1 : 0;
    if (pdfPage)
        io->Params().SetImageIndex(index);
    ClearPixelBudgetRefusal();
    TRastrumIO::TConvertResult r;
    try {
        r = io->ConvertFile(Input, inCode, Output, outCode);
    } catch (const std::exception& e) {
        // The conversion turns what its read raises into a failed read: this is the write.
        std::fprintf(stderr, "%s: the image could not be written: %s\n", Output.c_str(), e.what());
        return 1;
    }
    const int32_t count = pdfPage ? io->Params().ImageCount() : pages;
    switch (r) {
    case TRastrumIO::TConvertResult::crDone:
        if (Page == 0 && count > 1)
            PageOneWarning(Input, count, Output);
        WarnIfShort(Input);
        return 0;
    case TRastrumIO::TConvertResult::crReadFailed:
        if (pdfPage && count > 0 && index >= count)
            return NoPage(Input, Page, count);
        ReadFailure(Input, inCode,
                    count > 1 ? "page " + std::to_string(index + 1) : std::string("the image"));
        return 1;
    case TRastrumIO::TConvertResult::crWriteFailed:
        break;
    }
    return WriteFailure(Output);
}

int FrameCommand(const std::string& Video, const std::string& Index, const std::string& Output) {
    char* end = nullptr;
    const long n = std::strtol(Index.c_str(), &end, 10);
    if (Index.empty() || *end != '\0' || n < 0 || n > INT32_MAX)
        return WrongCall(Index + ": not a frame number");
    TRSBitmap image;
    std::unique_ptr<TRastrumIO> io = TRastrumIO::CreateFromBitmap(&image);
    // A file of pictures (an animated GIF, a TIFF of pages): its frames are its pictures.
    if (const int32_t code = DetectFileFormat(Video, 0);
        code != 0 && code != ft::AVI && code != ft::WMV && code != ft::MPEG) {
        const int32_t inCode = InputFormat(Video);
        if (inCode == 0)
            return 1;
        const int32_t frames = PageCount(Video, inCode);
        if (frames <= 0) {
            ReadFailure(Video, inCode);
            return 1;
        }
        if (n >= frames) {
            std::fprintf(stderr, "%s: no frame %ld: the file has %d frame%s (0 to %d)\n", Video.c_str(), n,
                         frames, frames == 1 ? "" : "s", frames - 1);
            return 1;
        }
        if (!LoadPage(*io, Video, inCode, static_cast<int32_t>(n), frames))
            return 1;
        return SaveImage(*io, Output);
    }
    const int32_t count = io->OpenMediaFile(Video);
    if (count <= 0) {
        std::fprintf(stderr, "%s: no video or picture could be read from this file\n", Video.c_str());
        return 1;
    }
    if (n >= count) {
        io->CloseMediaFile();
        std::fprintf(stderr, "%s: no frame %ld: the video has %d frame%s (0 to %d)\n", Video.c_str(), n,
                     count, count == 1 ? "" : "s", count - 1);
        return 1;
    }
    const bool ok = io->LoadFromMediaFile(static_cast<int32_t>(n)) && !io->Aborting();
    io->CloseMediaFile();
    if (!ok) {
        std::fprintf(stderr, "%s: frame %ld could not be read\n", Video.c_str(), n);
        return 1;
    }
    return SaveImage(*io, Output);
}

// One line per extension: "ext<TAB>read|-<TAB>write|-<TAB>name", in the registry's order.
int FormatsCommand() {
    for (const TRSFormatDescriptor* r : FormatRecords()) {
        const TRSFileFormatInfo* info = FileFormatInfoByType(r->FileType);
        if (info == nullptr)
            continue;
        // Layer files are read through the view's route, which this program does not have.
        const bool read = info->ReadFunction != nullptr && r->LoadRoute != TRSLoadRoute::rslrUnsupported &&
                          (r->LoadRoute != TRSLoadRoute::rslrLayers || HasLayerFileRoute());
        const bool write = TRastrumIO::CanWriteFileType(r->FileType, false);
        for (int32_t i = 0;; ++i) {
            const std::string ext = FileFormatExtension(r->FileType, i);
            if (ext.empty())
                break;
            std::printf("%s\t%s\t%s\t%s\n", LowerCase(ext).c_str(), read ? "read" : "-",
                        write ? "write" : "-", info->FullName.c_str());
        }
    }
    return 0;
}

struct TCommand {
    const char* Name;
    size_t Arguments;
    const char* Usage;
};

constexpr TCommand kCommands[] = {
    {"info", 0, "info"},
    {"check", 0, "check"},
    {"load", 1, "load FILE"},
    {"convert", 2, "convert [--page N] [--dpi D] IN OUT"},
    {"frame", 3, "frame VIDEO N OUT"},
    {"formats", 0, "formats"},
};

int RunCommand(const std::vector<std::string>& Args) {
    if (Args.empty()) {
        PrintInfo();
        return 0;
    }
    if (IsHelp(Args[0].c_str()) || (Args.size() > 1 && IsHelp(Args[1].c_str()))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // convert's own options, anywhere after the command, each once.
    int32_t page = 0, dpi = 0;
    std::vector<std::string> args = Args;
    for (size_t i = 1; i < args.size() && args[0] == "convert";) {
        const bool isPage = args[i] == "--page";
        if ((!isPage && args[i] != "--dpi") || (isPage ? page : dpi) != 0) {
            ++i;
            continue;
        }
        char* end = nullptr;
        const std::string v = i + 1 < args.size() ? args[i + 1] : std::string();
        errno = 0;
        const long n = std::strtol(v.c_str(), &end, 10);
        const long most = isPage ? INT32_MAX : kMaxDpi;
        if (v.empty() || *end != '\0' || errno != 0 || n < 1 || n > most) {
            if (isPage)
                return WrongCall(v.empty() ? std::string("--page needs a page number")
                                           : v + ": not a page number (pages count from 1)");
            return WrongCall(v.empty() ? std::string("--dpi needs a resolution")
                                       : v + ": not a resolution (dots per inch, 1 to " +
                                             std::to_string(kMaxDpi) + ")");
        }
        (isPage ? page : dpi) = static_cast<int32_t>(n);
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                   args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    }
    // The resolution PDF pages are drawn at (the engine's page loads read the default).
    if (dpi > 0)
        GetGlobalSettings()->PdfViewerDefaults()->SetDPI(dpi);
    for (const std::string& a : args)
        if (a.size() > 1 && a[0] == '-')
            return WrongCall("unknown option \"" + a + "\"");
    const TCommand* command = nullptr;
    for (const TCommand& c : kCommands)
        if (args[0] == c.Name)
            command = &c;
    if (command == nullptr)
        return WrongCall("unknown command \"" + args[0] + "\"");
    if (args.size() - 1 != command->Arguments)
        return WrongCall(std::string(args.size() - 1 < command->Arguments ? "missing" : "too many") +
                         " arguments: rastrum " + command->Usage);
    try {
        if (args[0] == "load")
            return LoadCommand(args[1]);
        if (args[0] == "convert")
            return ConvertCommand(args[1], args[2], page);
        if (args[0] == "frame")
            return FrameCommand(args[1], args[2], args[3]);
        if (args[0] == "formats")
            return FormatsCommand();
    } catch (const std::exception& e) {
        // What raised past a command's own checks: the file it was given first, the one read
        // (every command catches what the write of its output raises and names the output).
        std::fprintf(stderr, "%s: %s\n", args.size() > 1 ? args[1].c_str() : "rastrum", e.what());
        return 1;
    }
    PrintInfo();
    if (args[0] == "check") {
        std::printf("Storage check\n");
        return CheckOne(4000, 3000, INT64_MAX) && CheckOne(4000, 3000, 0) ? 0 : 1;
    }
    return 0;
}

// Reads the leading options into Threads and Budget (-1: not given); false after printing
// the wrong call (Exit set).
bool ReadOptions(std::vector<std::string>& Args, long& Threads, long long& Budget, int& Exit) {
    while (!Args.empty() && (Args[0] == "--threads" || Args[0] == "--pixel-budget")) {
        const bool threads = Args[0] == "--threads";
        if (Args.size() < 2) {
            Exit = WrongCall(Args[0] + (threads ? " needs a count" : " needs a number of pixels"));
            return false;
        }
        char* end = nullptr;
        const std::string& v = Args[1];
        errno = 0;
        const long long n = std::strtoll(v.c_str(), &end, 10);
        if (v.empty() || *end != '\0' || errno != 0 || n < 0 || (threads && n > 4096)) {
            Exit = WrongCall(v + (threads ? ": not a thread count" : ": not a number of pixels"));
            return false;
        }
        if (threads)
            Threads = static_cast<long>(n);
        else
            Budget = n;
        Args.erase(Args.begin(), Args.begin() + 2);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    long threads = -1;
    long long budget = -1;
    int exit = 0;
    if (!ReadOptions(args, threads, budget, exit))
        return exit;
    // Help, the version and wrong calls need no started components.
    if (!args.empty() && (IsHelp(args[0].c_str()) || (args.size() > 1 && IsHelp(args[1].c_str())))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!args.empty() && (args[0] == "--version" || args[0] == "version")) {
        std::printf("rastrum %s\n", kRastrumVersionText);
        return 0;
    }
    RegisterCodecsUnits();
    RegisterFormatsUnits();
    RegisterPDFWriteUnit();
    // PDF pages through the engine's light page module (the whole engine's without it),
    // opened only when a PDF document is met.
    RegisterPdfPageEngine();
    RegisterRastrumIOForBitmaps();
    TRSStaticUnitsScope components;
    // Applied once the components are started (the settings object lives from then).
    if (threads >= 0)
        GetGlobalSettings()->SetImageProcMaxThreads(threads > 0 ? static_cast<int32_t>(threads)
                                                                : GetCoreCount());
    if (budget >= 0)
        SetImagePixelBudget(budget);
    return RunCommand(args);
}
