#pragma once
// Helpers of the tests of the I/O component's worker threads: a tiny image format
// ("RSASYNC") whose reader is safe on many threads at once and records what happens, with a
// gate that holds a read at a chosen row, registered in the file-format registry for a test.
//
// RSASYNC: "RSASYNC" and a zero byte, Int32 tag, Int32 width, Int32 height, Int32 failing row
// (little-endian), then the rs24RGB rows top first (3 x width bytes each). The tag names the
// file in the reader's log; at the failing row (-1: none) the reader raises
// std::runtime_error ("test reader failure <tag>").
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "classes.h"
#include "rsformats.h"
#include "rsioparams.h"
#include "rsxbitmaps.h"

namespace rs::test {

constexpr int32_t kAsyncTestFormat = 4099;
inline const char kAsyncTestMagic[8] = {'R', 'S', 'A', 'S', 'Y', 'N', 'C', 0};
constexpr int kAsyncTestHeader = 24;

// What the reader saw and what it is told to do; thread-safe. Reset by TAsyncTestFormat.
struct TAsyncTestHooks {
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<std::string> Log;           // "enter <tag>", "exit <tag>"
    std::map<const TRSBitmap*, int> Inside; // reads running per target bitmap
    bool Overlap = false;                   // two reads into one bitmap at once
    int32_t StoppedAtRow = -1;              // the row after which DoProgress said stop
    int32_t RowsRead = 0;                   // rows read by all readers
    // The gate: a read of GateTag (-1: any) waits after row GateRow until Open.
    int32_t GateRow = -1;
    int32_t GateTag = -1;
    bool GateOpen = true;
    bool GateReached = false;
    int32_t AtGate = 0; // reads waiting at the gate now

    void Enter(const TRSBitmap* B, int32_t Tag) {
        std::lock_guard l(Lock);
        Log.push_back("enter " + std::to_string(Tag));
        if (++Inside[B] > 1)
            Overlap = true;
        Changed.notify_all();
    }
    void Exit(const TRSBitmap* B, int32_t Tag) {
        std::lock_guard l(Lock);
        Log.push_back("exit " + std::to_string(Tag));
        --Inside[B];
        Changed.notify_all();
    }
    void AfterRow(int32_t Tag, int32_t Row) {
        std::unique_lock l(Lock);
        ++RowsRead;
        if (Row == GateRow && (GateTag < 0 || GateTag == Tag)) {
            GateReached = true;
            ++AtGate;
            Changed.notify_all();
            Changed.wait(l, [this] { return GateOpen; });
            --AtGate;
        }
    }
    void Stopped(int32_t Row) {
        std::lock_guard l(Lock);
        StoppedAtRow = Row;
    }
    // Holds the next read of Tag (-1: any) after Row.
    void CloseGate(int32_t Row, int32_t Tag = -1) {
        std::lock_guard l(Lock);
        GateRow = Row;
        GateTag = Tag;
        GateOpen = false;
        GateReached = false;
    }
    void OpenGate() {
        std::lock_guard l(Lock);
        GateOpen = true;
        Changed.notify_all();
    }
    // Waits until a read stands at the gate; a test that never gets there fails loudly
    // instead of hanging.
    void WaitAtGate() {
        WaitUntil([this] { return GateReached; }, "a read at the gate");
    }
    template <typename Pred> void WaitUntil(Pred Ready, const char* What) {
        std::unique_lock l(Lock);
        if (!Changed.wait_for(l, std::chrono::seconds(60), Ready)) {
            std::fprintf(stderr, "timed out waiting for %s\n", What);
            std::abort();
        }
    }
    std::vector<std::string> TakeLog() {
        std::lock_guard l(Lock);
        return Log;
    }
};

inline TAsyncTestHooks& AsyncHooks() {
    static TAsyncTestHooks h;
    return h;
}

inline int32_t AsyncLE32(const uint8_t* P) {
    return static_cast<int32_t>(P[0] | P[1] << 8 | P[2] << 16 | static_cast<uint32_t>(P[3]) << 24);
}

inline void AsyncPutLE32(std::vector<uint8_t>& V, int32_t X) {
    for (int i = 0; i < 4; ++i)
        V.push_back(static_cast<uint8_t>(static_cast<uint32_t>(X) >> (8 * i)));
}

inline void AsyncTestRead(TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Progress, bool Preview) {
    auto fail = [&] {
        if (Progress.Aborting)
            *Progress.Aborting = true;
    };
    uint8_t head[kAsyncTestHeader];
    if (S.Read(head, kAsyncTestHeader) != kAsyncTestHeader || std::memcmp(head, kAsyncTestMagic, 8) != 0)
        return fail();
    const int32_t tag = AsyncLE32(head + 8), w = AsyncLE32(head + 12), h = AsyncLE32(head + 16);
    const int32_t failRow = AsyncLE32(head + 20);
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096 || int64_t{3} * w * h > S.Size() - S.Position())
        return fail();
    P.SetWidth(w);
    P.SetHeight(h);
    if (Preview)
        return;
    TAsyncTestHooks& hooks = AsyncHooks();
    hooks.Enter(&B, tag);
    struct TExit {
        TAsyncTestHooks& H;
        const TRSBitmap* B;
        int32_t Tag;
        ~TExit() { H.Exit(B, Tag); }
    } exit{hooks, &B, tag};
    if (!B.Allocate(w, h, TRSPixelFormat::rs24RGB))
        return fail();
    for (int32_t y = 0; y < h; ++y) {
        if (y == failRow)
            throw std::runtime_error("test reader failure " + std::to_string(tag));
        if (S.Read(B.GetScanLine(y), int64_t{3} * w) != int64_t{3} * w)
            return fail();
        hooks.AfterRow(tag, y);
        if (!DoProgress(Progress, (y + 1) * 100 / h)) {
            hooks.Stopped(y);
            return;
        }
    }
}

inline void AsyncTestWrite(TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Progress) {
    (void)P;
    std::vector<uint8_t> head(kAsyncTestMagic, kAsyncTestMagic + 8);
    AsyncPutLE32(head, 0);
    AsyncPutLE32(head, B.Width());
    AsyncPutLE32(head, B.Height());
    AsyncPutLE32(head, -1);
    S.WriteBuffer(head.data(), static_cast<int64_t>(head.size()));
    for (int32_t y = 0; y < B.Height(); ++y) {
        S.WriteBuffer(B.GetScanLine(y), int64_t{3} * B.Width());
        if (!DoProgress(Progress, (y + 1) * 100 / B.Height()))
            return;
    }
}

// The bytes of an RSASYNC file: w x h pixels whose values depend on Tag.
inline std::vector<uint8_t> AsyncTestImage(int32_t Tag, int32_t W, int32_t H, int32_t FailRow = -1) {
    std::vector<uint8_t> v(kAsyncTestMagic, kAsyncTestMagic + 8);
    AsyncPutLE32(v, Tag);
    AsyncPutLE32(v, W);
    AsyncPutLE32(v, H);
    AsyncPutLE32(v, FailRow);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < 3 * W; ++x)
            v.push_back(static_cast<uint8_t>((x * 7 + y * 13 + Tag * 29) % 251));
    return v;
}

// The rows of an rs24RGB bitmap, top first, with the size in front.
inline std::vector<uint8_t> AsyncPixels(TRSBitmap& B) {
    std::vector<uint8_t> v;
    AsyncPutLE32(v, B.Width());
    AsyncPutLE32(v, B.Height());
    for (int32_t y = 0; y < B.Height(); ++y) {
        const auto* r = static_cast<const uint8_t*>(B.GetScanLine(y));
        v.insert(v.end(), r, r + int64_t{3} * B.Width());
    }
    return v;
}

// The registry filled (when it was not) with the RSASYNC format for one test; the hooks are
// reset before and after.
class TAsyncTestFormat {
  public:
    TAsyncTestFormat() {
        fFilled = !FileFormatsFilled();
        if (fFilled)
            FillFileFormats();
        RegisterFileFormat(std::make_unique<TRSFileFormatInfo>(
            kAsyncTestFormat, "Async Test Image", "RSAT", false, TPreviewParams{}, &AsyncTestRead,
            &AsyncTestWrite, nullptr)); // always loaded by code
        Reset();
    }
    ~TAsyncTestFormat() {
        UnregisterFileFormat(kAsyncTestFormat);
        if (fFilled)
            FreeFileFormats();
        Reset();
    }
    TAsyncTestFormat(const TAsyncTestFormat&) = delete;
    TAsyncTestFormat& operator=(const TAsyncTestFormat&) = delete;

  private:
    static void Reset() {
        TAsyncTestHooks& h = AsyncHooks();
        std::lock_guard l(h.Lock);
        h.Log.clear();
        h.Inside.clear();
        h.Overlap = false;
        h.StoppedAtRow = -1;
        h.RowsRead = 0;
        h.GateRow = -1;
        h.GateTag = -1;
        h.GateOpen = true;
        h.GateReached = false;
        h.AtGate = 0;
    }
    bool fFilled = false;
};

} // namespace rs::test
