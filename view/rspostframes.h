#pragma once
// The running copy of a view's frames into another view (TRastrumView::BeginPostFrames).
#include <cstdint>
#include <memory>
#include <vector>

#include "sysutils.h"

namespace rs {

class TRastrumView;
class TRSBitmap;
class TTimer;

// One running copy of a view's frames into another view: a ring of bitmaps written from
// the source and read into the target Delay ms later, on a timer of Interval ms.
class TRSPostFramesTarget : public TObject {
  public:
    // Interval must be at least 1 (BeginPostFrames checks it).
    TRSPostFramesTarget(TRastrumView* Source, TRastrumView* Target, int32_t Delay, int32_t Interval);
    ~TRSPostFramesTarget() override;
    TRastrumView* Target() const { return fTarget; }
    int32_t BufferCount() const { return static_cast<int32_t>(fBuffers.size()); }
    int32_t Elapsed() const { return fElapsed; }
    // One tick, as the timer runs it.
    void Tick();

  private:
    TRastrumView* fSource;
    TRastrumView* fTarget;
    int32_t fDelay;
    int32_t fInterval;
    std::unique_ptr<TTimer> fTimer;
    std::vector<std::unique_ptr<TRSBitmap>> fBuffers;
    int32_t fElapsed = 0;
    int32_t fNextToRead = 0;
    int32_t fNextToWrite = 0;
};

} // namespace rs
