// rastrum: the command-line face of the components until the painter window lands.
//
//   rastrum            what the components know of this machine and their defaults
//   rastrum check      allocate an image in memory and in a temporary file, fill it with a
//                      gradient, read it back and report where it lived and how fast
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "rscodecs_register.h"
#include "rssettings.h"
#include "rsstartup.h"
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

} // namespace

int main(int argc, char** argv) {
    RegisterCodecsUnits();
    TRSStaticUnitsScope components;
    PrintInfo();
    if (argc > 1 && std::strcmp(argv[1], "check") == 0) {
        std::printf("Storage check\n");
        bool ok = CheckOne(4000, 3000, INT64_MAX) && CheckOne(4000, 3000, 0);
        return ok ? 0 : 1;
    }
    return 0;
}
