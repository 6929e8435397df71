// Inputs built to make a reader commit gigabytes: each must fail cleanly, and the process's
// resident memory must grow little while it does. Every case runs in a forked child whose
// peak resident growth is measured; a watchdog ends the child at 1 GiB so that a
// regression fails the test instead of the machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "classes.h"
#include "clipboard.h"
#include "forked_child.h"
#include "rsdibhelpers.h"
#include "rsimagecheck.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_raw.h"

using namespace rs;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int64_t kMiB = int64_t{1} << 20;
// A failure may grow the resident set by this much at most (the staging of what a pipe
// really delivered, the sanitizer's bookkeeping).
constexpr int64_t kFailureBudget = 200 * kMiB;
constexpr int64_t kWatchdogCap = 1024 * kMiB;

void Put32(Bytes& v, uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// The 75 bytes of a raw bitmap record up to its rows, no palette.
Bytes RawHeader(int32_t Width, int32_t Height, TRSPixelFormat Format) {
    Bytes v(RSBitmapRawMagic, RSBitmapRawMagic + 12);
    Put32(v, 0); // version
    Put32(v, 0); // palette count
    Put32(v, static_cast<uint32_t>(Width));
    Put32(v, static_cast<uint32_t>(Height));
    v.push_back(static_cast<uint8_t>(Format));
    v.push_back(0);           // Full
    Put32(v, 0);              // PaletteUsed
    v.insert(v.end(), 16, 0); // BlackValue, WhiteValue
    v.insert(v.end(), 16, 0); // channel offsets
    v.push_back(0);           // EnableChannelOffset
    Put32(v, 0);              // Contrast
    Put32(v, 32);             // BitAlignment
    return v;
}

// A BITMAPINFOHEADER with the fields after the compression zero.
Bytes BareInfoHeader(int32_t Width, int32_t Height, uint16_t BitCount, uint32_t Compression) {
    Bytes v;
    Put32(v, 40);
    Put32(v, static_cast<uint32_t>(Width));
    Put32(v, static_cast<uint32_t>(Height));
    v.push_back(1);
    v.push_back(0);
    v.push_back(static_cast<uint8_t>(BitCount));
    v.push_back(static_cast<uint8_t>(BitCount >> 8));
    Put32(v, Compression);
    v.insert(v.end(), 20, 0); // image size, resolutions, colours used and important
    return v;
}

// An 8-bit RLE DIB of Side x Side pixels whose every row is Runs runs of 255 pixels and
// an end of line, closed by the end-of-bitmap code.
Bytes RLE8Dib(int32_t Side, int Runs) {
    Bytes d = BareInfoHeader(Side, Side, 8, BI_RLE8);
    for (int i = 0; i < 256; ++i)
        Put32(d, static_cast<uint32_t>(i * 0x010101));
    for (int32_t y = 0; y < Side; ++y) {
        for (int r = 0; r < Runs; ++r) {
            d.push_back(255);
            d.push_back(static_cast<uint8_t>(y + r));
        }
        d.push_back(0);
        d.push_back(0);
    }
    d.push_back(0);
    d.push_back(1);
    return d;
}

// Loads a raw record from the read end of a real pipe, fed by a thread.
bool LoadRawThroughPipe(const Bytes& Record, TRSBitmap* Out = nullptr) {
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    std::thread writer([&] {
        size_t done = 0;
        while (done < Record.size()) {
            const ssize_t n = ::write(fds[1], Record.data() + done, Record.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        ::close(fds[1]);
    });
    THandleStream pipe(fds[0], true);
    TRSBitmap b;
    const bool ok = LoadRAWFromBufferOrStream(Out ? *Out : b, nullptr, 0, &pipe);
    writer.join();
    return ok;
}

bool PasteDib(const Bytes& Dib) {
    auto previous = SetClipboard(std::make_unique<TMemoryClipboard>());
    if (!Clipboard().Open())
        return false;
    Clipboard().Clear();
    Clipboard().SetData(CF_DIB, Dib);
    Clipboard().Close();
    TRSBitmap b;
    const bool ok = b.PasteFromClipboard();
    SetClipboard(std::move(previous));
    return ok;
}

struct HostileCase {
    const char* name;
    std::function<bool()> load; // true: the input was taken as an image
};

std::vector<HostileCase> Cases() {
    std::vector<HostileCase> v;
    // 76 bytes claiming 100000 x 100000 (30 GB), from a pipe: beyond the pixel budget.
    v.push_back({"raw_record_100000x100000_pipe", [] {
                     Bytes rec = RawHeader(100000, 100000, TRSPixelFormat::rs24RGB);
                     rec.push_back(7);
                     return LoadRawThroughPipe(rec);
                 }});
    // Inside the budget, 30000 x 30000 rs32RGB (3.6 GB) claimed by 76 bytes: the pipe's data
    // are read first, into memory that grows only with what arrives.
    v.push_back({"raw_record_30000x30000_pipe", [] {
                     Bytes rec = RawHeader(30000, 30000, TRSPixelFormat::rs32RGB);
                     rec.push_back(7);
                     return LoadRawThroughPipe(rec);
                 }});
    // 4000 x 4000 rs24RGB (48 MB) with 20 MB of rows, then the pipe ends.
    v.push_back({"raw_record_4000x4000_pipe_cut", [] {
                     Bytes rec = RawHeader(4000, 4000, TRSPixelFormat::rs24RGB);
                     rec.resize(rec.size() + 20 * kMiB, 0x5A);
                     return LoadRawThroughPipe(rec);
                 }});
    // The same from a buffer that holds 76 bytes: refused before anything is allocated.
    v.push_back({"raw_record_30000x30000_buffer", [] {
                     Bytes rec = RawHeader(30000, 30000, TRSPixelFormat::rs32RGB);
                     rec.push_back(7);
                     TRSBitmap b;
                     return LoadRAWFromBufferOrStream(b, rec.data(), static_cast<int64_t>(rec.size()),
                                                      nullptr);
                 }});
    // A 44-byte YUY2 DIB of 20000 x 20000 (1.2 GB as rs24RGB) pasted from the clipboard.
    v.push_back({"yuy2_dib_20000x20000_paste", [] {
                     Bytes d = BareInfoHeader(20000, 20000, 16, MakeFourCC('Y', 'U', 'Y', '2'));
                     d.insert(d.end(), {16, 128, 16, 128});
                     return PasteDib(d);
                 }});
    // The same through the DIB section reader.
    v.push_back({"yuy2_dib_20000x20000_section", [] {
                     Bytes d = BareInfoHeader(20000, 20000, 16, MakeFourCC('Y', 'U', 'Y', '2'));
                     d.insert(d.end(), {16, 128, 16, 128});
                     TRSDibbitmap section;
                     return DIBToDibBitmap(d.data(), d.size(), &section) != 0;
                 }});
    // 263 KB of RLE8 claiming 16384 x 16384: 1024 pixels per byte, four times what runs
    // of 255 pixels and end-of-line codes can give.
    v.push_back({"rle8_dib_16384x16384", [] {
                     const Bytes d = RLE8Dib(16384, 7);
                     EXPECT_GT(d.size(), 263000u);
                     EXPECT_LT(d.size(), 264000u);
                     TRSBitmap b;
                     return CopyDIBToBitmap(d, &b) != 0;
                 }});
    return v;
}

} // namespace

TEST(HostileInputs, FailCleanlyWithLittleMemory) {
    for (const HostileCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const test::ChildOutcome r = test::RunInChild([&] { return c.load() ? 1 : 0; }, kWatchdogCap);
        std::printf("[  figure  ] %s: peak resident growth %.1f MiB\n", c.name,
                    static_cast<double>(r.PeakGrowth) / static_cast<double>(kMiB));
        ASSERT_TRUE(r.Exited) << "killed by signal " << r.Signal;
        ASSERT_NE(r.ExitCode, test::kRssCapExit) << "committed more than 1 GiB";
        EXPECT_EQ(r.ExitCode, 0) << "the input was taken as an image";
        // The figure arrived (a child whose resident set shrank while it ran reports less than 0).
        EXPECT_NE(r.PeakGrowth, -1) << "the child reported no figure";
        EXPECT_LT(r.PeakGrowth, kFailureBudget);
    }
}

// A sound RLE8 image is decoded straight into the target: one image in memory (4096 x 4096
// rs24RGB, 48 MiB), not a table of indexes plus two images.
TEST(HostileInputs, RLEDecodingHoldsOneImage) {
    const Bytes d = RLE8Dib(4096, 17);
    const int64_t image = int64_t{4096} * 4096 * 3;
    const test::ChildOutcome r = test::RunInChild(
        [&] {
            TRSBitmap b;
            if (CopyDIBToBitmap(d, &b) != 8 || b.Width() != 4096 ||
                b.PixelFormat() != TRSPixelFormat::rs24RGB)
                return 1;
            // Row 0 of the image is the last stored row: runs of (4095 + r) & 255.
            const auto* top = static_cast<const uint8_t*>(b.GetScanLine(0));
            return top[0] == 255 && top[3 * 300] == 0 ? 0 : 2;
        },
        kWatchdogCap);
    std::printf("[  figure  ] rle8_dib_4096x4096 (sound): peak resident growth %.1f MiB, image %.1f MiB\n",
                static_cast<double>(r.PeakGrowth) / static_cast<double>(kMiB),
                static_cast<double>(image) / static_cast<double>(kMiB));
    ASSERT_TRUE(r.Exited) << "killed by signal " << r.Signal;
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_LT(r.PeakGrowth, image + image / 2);
}

// A record that does arrive whole through a pipe is read, however it trickles in.
TEST(HostileInputs, WholeRecordThroughAPipeLoads) {
    TRSBitmap src(1500, 900, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < src.Height(); ++y)
        std::memset(src.GetScanLine(y), y & 0xFF, static_cast<size_t>(src.RowLen()));
    src.SetAlpha(7, 5, 99);
    Bytes rec(static_cast<size_t>(CalcRAWSize(src)));
    ASSERT_TRUE(SaveRAWToBufferOrStream(src, rec.data(), static_cast<int64_t>(rec.size()), nullptr, false));
    TRSBitmap back;
    ASSERT_TRUE(LoadRawThroughPipe(rec, &back));
    ASSERT_EQ(back.Width(), 1500);
    ASSERT_EQ(back.Height(), 900);
    for (int32_t y : {0, 1, 255, 256, 899})
        EXPECT_EQ(std::memcmp(back.GetScanLine(y), src.GetScanLine(y), static_cast<size_t>(src.RowLen())), 0)
            << y;
    EXPECT_EQ(back.GetAlpha(7, 5), 99);
    EXPECT_EQ(back.GetAlpha(8, 5), 255);
}
