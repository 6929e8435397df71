#pragma once
// Pictures, a fake owner and a fake clock for the transition tests.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "graphics.h"
#include "rsxcanvasutils_shapes.h"
#include "rsxtransitions.h"

namespace rs::test {

inline TRGB PixelAt(const TBitmap& b, int32_t x, int32_t y) {
    return reinterpret_cast<const TRGB*>(b.ScanLine(y))[x];
}

// A synthetic picture: smooth ramps with a pattern (Seed changes the colours), every
// pixel different from the other picture's.
inline void FillPattern(TBitmap& b, int32_t W, int32_t H, int Seed) {
    b.SetPixelFormat(TPixelFormat::pf24bit);
    b.SetSize(W, H);
    for (int32_t y = 0; y < H; ++y) {
        TRGB* row = reinterpret_cast<TRGB*>(b.ScanLine(y));
        for (int32_t x = 0; x < W; ++x) {
            if (Seed == 0)
                row[x] = TRGB{static_cast<uint8_t>(x * 255 / std::max(1, W - 1)),
                              static_cast<uint8_t>(y * 255 / std::max(1, H - 1)),
                              static_cast<uint8_t>((x ^ y) & 0x7F)};
            else
                row[x] = TRGB{static_cast<uint8_t>(200 - (x * 7 + y * 3) % 60),
                              static_cast<uint8_t>(130 + (x * y) % 100),
                              static_cast<uint8_t>(255 - ((x / 5 + y / 5) % 2) * 100)};
        }
    }
}

// Number of pixels where the two pictures differ.
inline int64_t DiffCount(const TBitmap& a, const TBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return -1;
    int64_t n = 0;
    for (int32_t y = 0; y < a.Height(); ++y)
        for (int32_t x = 0; x < a.Width(); ++x)
            n += !(PixelAt(a, x, y) == PixelAt(b, x, y));
    return n;
}

inline bool SameAs(const TBitmap& b, int32_t x, int32_t y, const TBitmap& ref) {
    return PixelAt(b, x, y) == PixelAt(ref, x, y);
}

// The shape catalogue reaches the engine as the view library gives it at start-up.
inline void InstallShapeHook() {
    SetTransitionShapeRegionHook([](TRSShape Shape, const TRect& Rect, int32_t Angle) {
        return CreateShapeRegionInRect(Shape, Rect, 2, Angle, false);
    });
}

// A clock the test moves and a timer it fires by hand.
struct FakeScheduler : IRSTransitionScheduler {
    uint32_t* Now;
    bool* TimerOn;
    std::function<void()>* TickFn;
    FakeScheduler(uint32_t* now, bool* on, std::function<void()>* tick)
        : Now(now), TimerOn(on), TickFn(tick) {}
    uint32_t TickCount() override { return *Now; }
    void StartTimer(int32_t, std::function<void()> Tick) override {
        *TickFn = std::move(Tick);
        *TimerOn = true;
    }
    void StopTimer() override { *TimerOn = false; }
};

// An owner that records what the engine asks of it.
struct FakeOwner : IRSTransitionOwner {
    int Locks = 0, Unlocks = 0, Updates = 0, Shown = 0;
    std::vector<std::string> Log;
    TBitmap LastFrame;
    TObject Sender;
    void LockPaint() override {
        ++Locks;
        Log.push_back("lock");
    }
    void NPUnlockPaint() override {
        ++Unlocks;
        Log.push_back("unlock");
    }
    void Update() override {
        ++Updates;
        Log.push_back("update");
    }
    void ShowTransitionFrame(const TBitmap& Frame) override {
        ++Shown;
        LastFrame.Assign(Frame);
    }
    TObject* TransitionSender() override { return &Sender; }
};

} // namespace rs::test
