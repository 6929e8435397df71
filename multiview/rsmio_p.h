#pragma once
// What the files of the multi-image I/O component share.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "rsdefs.h"
#include "rsmio.h"

namespace rs {
class TRSBitmap;
}

namespace rs::mio {

// The smallest a page or frame of any multi-image format takes in its file: a count read
// from a header is never believed beyond the bytes left over this.
inline constexpr int64_t kMinFrameBytes = 8;
// The delay of a frame whose file gives none, in milliseconds.
inline constexpr double kDefaultDelay = 100;

// A 64-bit digest of a bitmap's pixels (every row's bytes, the alpha channel's too), its size
// and pixel format. Two bitmaps that differ in one 8-byte word of a row never share it.
uint64_t PixelDigest(TRSBitmap& Bitmap);

// A progress record of the component: Event (none for the codecs' silent record), its sender
// and its abort flag.
inline TProgressRec ProgressRecord(TObject* Sender, const TRSProgressEvent& Event, bool* Aborting) {
    TProgressRec r;
    r.OnProgress = Event;
    r.Sender = Sender;
    r.Aborting = Aborting;
    return r;
}

// Trunc(k x (100 / n)): the progress after item k of n.
inline int32_t Percent(int32_t k, int32_t n) {
    return n > 0 ? static_cast<int32_t>(k * (100.0 / n)) : 0;
}

// A target's painting locked for a loop, unlocked on every way out.
class TTargetPaintLock {
  public:
    explicit TTargetPaintLock(IRSMIOTarget* Target) : fTarget(Target) { fTarget->LockTargetPaint(); }
    ~TTargetPaintLock() { fTarget->UnlockTargetPaint(); }
    TTargetPaintLock(const TTargetPaintLock&) = delete;
    TTargetPaintLock& operator=(const TTargetPaintLock&) = delete;

  private:
    IRSMIOTarget* fTarget;
};

} // namespace rs::mio

namespace rs {

// The start of a frame or page load, held for the load: the target taken with Aborting cleared
// (none: Aborting set and nothing else done, the guard false), its painting locked until the
// guard goes, the progress task set to loading and the progress record made. A load that runs
// through ends with EndFrameLoad while the guard still holds the lock; one left by an exception
// only has its painting unlocked.
class TRastrumMIO::TFrameLoad {
  public:
    explicit TFrameLoad(TRastrumMIO& IO);
    TFrameLoad(const TFrameLoad&) = delete;
    TFrameLoad& operator=(const TFrameLoad&) = delete;
    explicit operator bool() const { return fTarget != nullptr; }
    IRSMIOTarget* Target() const { return fTarget; }
    TRSCustomMultiBitmap* Container() const { return fContainer; }
    // The progress record of the component's OnProgress and abort flag.
    TProgressRec& Progress() { return fProgress; }

  private:
    IRSMIOTarget* fTarget;
    TRSCustomMultiBitmap* fContainer = nullptr;
    // Engaged before the progress task is set: whatever raises from there on still unlocks.
    std::optional<mio::TTargetPaintLock> fPaint;
    TProgressRec fProgress;
};

} // namespace rs
