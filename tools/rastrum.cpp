// rastrum: the command-line face of the components until the painter window lands.
//
//   rastrum            what the components know of this machine and their defaults
//   rastrum check      allocate an image in memory and in a temporary file, fill it with a
//                      gradient, read it back and report where it lived and how fast
//   rastrum load FILE  read FILE (format by content) and print its size and pixel format;
//                      exit 1 when it cannot be read
//   rastrum convert IN OUT
//                      read IN and save it as OUT (format by extension); exit 1 on failure
//   rastrum frame VIDEO N OUT
//                      read frame N (from 0) of VIDEO and save it as OUT; exit 1 on failure
//   rastrum --threads T load|convert|frame ...
//                      the same with at most T worker threads (0: every core, the default)
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "rastrumio.h"
#include "rscodecs_register.h"
#include "rsformats_register.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "rsstartup.h"
#include "rsstreams.h"
#include "rsutils.h"
#include "rsxbitmaps.h"
#include "sysinfo.h"

using namespace rs;

namespace {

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

// Reads FileName into Image through the I/O component; prints why not on failure.
bool LoadImage(const std::string& FileName, TRSBitmap& Image, std::unique_ptr<TRastrumIO>& IO) {
    int32_t code = 0;
    try {
        TRSWideFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
        code = DetectStreamFormat(file);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", FileName.c_str(), e.what());
        return false;
    }
    if (code == 0) {
        std::fprintf(stderr, "%s: not an image format the library knows\n", FileName.c_str());
        return false;
    }
    IO = TRastrumIO::CreateFromBitmap(&Image);
    if (!IO->LoadFromFile(FileName, code) || IO->Aborting()) {
        std::fprintf(stderr, "%s: the image could not be read\n", FileName.c_str());
        return false;
    }
    return true;
}

int LoadCommand(const std::string& FileName) {
    TRSBitmap image;
    std::unique_ptr<TRastrumIO> io;
    if (!LoadImage(FileName, image, io))
        return 1;
    std::printf("%s: %d x %d, %d bits per pixel\n", FileName.c_str(), image.Width(), image.Height(),
                image.BitCount());
    return 0;
}

// Saves the component's image as Output (format by extension); the command's exit code.
int SaveImage(TRastrumIO& IO, const std::string& Output) {
    const int32_t outCode = TRastrumIO::FileNameToFileType(Output, false, true);
    if (outCode == 0) {
        std::fprintf(stderr, "%s: no image format has this extension\n", Output.c_str());
        return 1;
    }
    IO.SaveToFile(Output, outCode);
    if (IO.Aborting()) {
        std::fprintf(stderr, "%s: the image could not be written\n", Output.c_str());
        return 1;
    }
    return 0;
}

int ConvertCommand(const std::string& Input, const std::string& Output) {
    TRSBitmap image;
    std::unique_ptr<TRastrumIO> io;
    if (!LoadImage(Input, image, io))
        return 1;
    return SaveImage(*io, Output);
}

int FrameCommand(const std::string& Video, const std::string& Index, const std::string& Output) {
    char* end = nullptr;
    const long n = std::strtol(Index.c_str(), &end, 10);
    if (Index.empty() || *end != '\0' || n < 0 || n > INT32_MAX) {
        std::fprintf(stderr, "%s: not a frame number\n", Index.c_str());
        return 1;
    }
    TRSBitmap image;
    std::unique_ptr<TRastrumIO> io = TRastrumIO::CreateFromBitmap(&image);
    const int32_t count = io->OpenMediaFile(Video);
    if (count <= 0 || n >= count) {
        std::fprintf(stderr, "%s: %s\n", Video.c_str(),
                     count <= 0 ? "the video could not be read" : "no such frame");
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

} // namespace

int main(int argc, char** argv) {
    RegisterCodecsUnits();
    RegisterFormatsUnits();
    RegisterRastrumIOForBitmaps();
    TRSStaticUnitsScope components;
    if (argc > 2 && std::strcmp(argv[1], "--threads") == 0) {
        char* end = nullptr;
        const long t = std::strtol(argv[2], &end, 10);
        if (end == argv[2] || *end != '\0' || t < 0 || t > 4096) {
            std::fprintf(stderr, "%s: not a thread count\n", argv[2]);
            return 2;
        }
        GetGlobalSettings()->SetImageProcMaxThreads(t > 0 ? static_cast<int32_t>(t) : GetCoreCount());
        argv += 2;
        argc -= 2;
    }
    try {
        if (argc == 3 && std::strcmp(argv[1], "load") == 0)
            return LoadCommand(argv[2]);
        if (argc == 4 && std::strcmp(argv[1], "convert") == 0)
            return ConvertCommand(argv[2], argv[3]);
        if (argc == 5 && std::strcmp(argv[1], "frame") == 0)
            return FrameCommand(argv[2], argv[3], argv[4]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    PrintInfo();
    if (argc > 1 && std::strcmp(argv[1], "check") == 0) {
        std::printf("Storage check\n");
        bool ok = CheckOne(4000, 3000, INT64_MAX) && CheckOne(4000, 3000, 0);
        return ok ? 0 : 1;
    }
    return 0;
}
