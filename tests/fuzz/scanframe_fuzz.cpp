// libFuzzer target for pages read from a scanner: a scanner of the harness's own making
// answers the start, the frame parameters (format, depth, sizes, a height of -1 or any other)
// and the reads (block sizes and the status that ends them) from the input; the samples are
// the rest. The pages are read by the scanner pages' reader or by the scanner engine over the
// scanner library's source (memory strips or native bitmaps; three-pass frames joined by the
// source). A page never reads past what the scanner handed over or writes past its bitmap,
// and a page that comes back is one the parameters describe.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "rsdevice_module_p.h"
#include "rsscanner.h"
#include "rssettings.h"
#include "rstwain.h"
#include "rsxbitmaps.h"
#include "scanners.h"

namespace scanframe_fuzz {

struct TFeed {
    const uint8_t* P = nullptr;
    size_t Left = 0;
    int32_t Pages = 0;
    RsDevScanParameters Params{};
    int32_t EndStatus = 5;
    uint8_t BlockSeed = 0;
};

TFeed g_feed;

int32_t List(int32_t, char**, size_t*) {
    return -ENODEV;
}
int32_t Open(const char*, RsDevScanner** S) {
    *S = reinterpret_cast<RsDevScanner*>(&g_feed);
    return 0;
}
void Close(RsDevScanner*) {}
int32_t OptionCount(RsDevScanner*, int32_t* Count) {
    *Count = 1;
    return 0;
}
int32_t Describe(RsDevScanner*, int32_t, RsDevScanOption*, char**, size_t*) {
    return 4;
}
int32_t GetValue(RsDevScanner*, int32_t, double*, char**) {
    return 4;
}
int32_t SetValue(RsDevScanner*, int32_t, double, const char*, int32_t*) {
    return 4;
}
int32_t Start(RsDevScanner*) {
    // Up to three pages, then the feeder is empty.
    return g_feed.Pages++ < 3 ? 0 : 7;
}
int32_t Parameters(RsDevScanner*, RsDevScanParameters* P) {
    *P = g_feed.Params;
    return 0;
}
int32_t Read(RsDevScanner*, uint8_t* Data, int32_t Max, int32_t* Count) {
    *Count = 0;
    if (g_feed.Left == 0)
        return g_feed.EndStatus;
    // Blocks of a size the input picks, never more than asked for or held.
    const size_t want = 1 + (g_feed.BlockSeed++ * 37u + g_feed.Left) % 97;
    const size_t n = std::min({want, g_feed.Left, static_cast<size_t>(std::max(Max, 0))});
    std::memcpy(Data, g_feed.P, n);
    g_feed.P += n;
    g_feed.Left -= n;
    *Count = static_cast<int32_t>(n);
    return 0;
}
void Cancel(RsDevScanner*) {}

const RsDeviceModuleTable kTable = [] {
    RsDeviceModuleTable t{};
    t.Size = sizeof t;
    t.Free = std::free;
    t.ScannerList = List;
    t.ScannerOpen = Open;
    t.ScannerClose = Close;
    t.ScannerOptionCount = OptionCount;
    t.ScannerDescribe = Describe;
    t.ScannerGetValue = GetValue;
    t.ScannerSetValue = SetValue;
    t.ScannerStart = Start;
    t.ScannerParameters = Parameters;
    t.ScannerRead = Read;
    t.ScannerCancel = Cancel;
    return t;
}();

void CheckPage(rs::TRSBitmap& B) {
    const RsDevScanParameters& p = g_feed.Params;
    if (B.Width() != p.PixelsPerLine || B.Height() <= 0)
        rs::fuzz::Fail("a page of another width than the parameters, or of no rows");
    if (p.Lines >= 0 && B.Height() > p.Lines)
        rs::fuzz::Fail("a page taller than its parameters say");
}

// The engine's run over the scanner library's source, whose one device is this scanner.
void EngineRun(bool Buffered, bool NativeFormat, bool Multi) {
    rs::TRSSaneDevices devices;
    devices.List = [] {
        return std::vector<rs::TScannerInfo>{{"fuzz", "Fuzz", "Scanner", "virtual device"}};
    };
    devices.Open = [](const std::string&) {
        rs::TScanStatus status;
        return rs::TScanner::OpenOnTable(&kTable, "fuzz", status);
    };
    rs::TRSTwainShared shared;
    shared.Loader = [devices] { return rs::MakeTwainSaneTransport(devices); };
    rs::TRSTwainRunSettings p;
    p.BufferedTransfer = Buffered;
    rs::GetGlobalSettings()->SetIsInsideTwain(false);
    if (Multi) {
        rs::RSTW_Acquire(nullptr, true, p, NativeFormat, &shared, nullptr, nullptr,
                         [](rs::TRSBitmap* B, rs::TObject*&, int32_t, int32_t) { CheckPage(*B); });
    } else {
        rs::TRSBitmap b;
        if (rs::RSTW_Acquire(&b, false, p, NativeFormat, &shared, nullptr, nullptr, nullptr))
            CheckPage(b);
    }
    rs::TwainFreeShared(&shared);
}

} // namespace scanframe_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    using namespace scanframe_fuzz;
    if (Size < 8)
        return 0;
    g_feed = TFeed{};
    g_feed.P = Data + 8;
    g_feed.Left = Size - 8;
    // Sizes kept small enough to allocate; the checks must hold for any values.
    g_feed.Params.Format = Data[0] % 6;
    g_feed.Params.LastFrame = Data[1] & 1;
    g_feed.Params.Depth = (Data[1] >> 1) % 20;
    g_feed.Params.PixelsPerLine = static_cast<int8_t>(Data[2]);
    g_feed.Params.BytesPerLine = static_cast<int8_t>(Data[3]) * 2;
    g_feed.Params.Lines = static_cast<int8_t>(Data[4]);
    g_feed.EndStatus = Data[5] % 12;
    const bool native = Data[6] & 1;
    const bool batch = Data[6] & 2;
    g_feed.BlockSeed = Data[7];
    if (Data[6] & 4) {
        EngineRun(Data[6] & 8, native, batch);
        return 0;
    }
    rs::TScanStatus status;
    rs::TRSScanner scanner;
    scanner.Attach(rs::TScanner::OpenOnTable(&kTable, "fuzz", status));
    if (batch) {
        rs::TRSScanEnd end;
        scanner.AcquireBatch([](rs::TRSBitmap* B, rs::TObject*&, int32_t, int32_t) { CheckPage(*B); }, native,
                             nullptr, nullptr, end);
    } else {
        rs::TRSBitmap b;
        if (scanner.AcquirePage(b, native, nullptr, nullptr) == rs::TRSScanEnd::rsseDone)
            CheckPage(b);
    }
    return 0;
}
