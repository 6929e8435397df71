#pragma once
// Private to the resampling engine (rsresample*.cpp): the two-pass kernel resampler and
// its contributor tables.
#include <cstdint>
#include <vector>

#include "graphics_types.h"
#include "rsdefs.h"
#include "rsmath.h"
#include "rsresample.h"
#include "rsrowengine.h"
#include "rsxbitmaps.h"

namespace rs {

// Fixed point of the contributions: every list sums to exactly 1 << kWeightBits.
constexpr int32_t kWeightBits = 14;
// Fraction bits kept in the 8-bit intermediate rows (values 0 .. 255 << kInterBits).
constexpr int32_t kInterBits = 7;

// Contributions of every target column (or row) in one direction. The contributors of
// target index i are the Taps consecutive samples of the padded line starting at Start[i]
// (padded index p is source index p - PadLeft, mirrored at the edges), with the weights
// Weights[i * Taps .. i * Taps + Taps - 1] (zero past the last contributor).
struct TContribTable {
    int32_t SrcSize = 0;
    int32_t DstSize = 0;
    int32_t Taps = 0;    // a multiple of 4
    int32_t PadLeft = 0; // padded samples before source index 0
    int32_t PadLen = 0;  // padded line length (without over-read slack)
    std::vector<int32_t> Start;
    std::vector<int16_t> Weights;
};

// Source index j mirrored into 0 .. Size - 1: j < 0 gives -j, j >= Size gives
// 2 * Size - j - 1, then limited to the range.
inline int32_t MirrorIndex(int32_t j, int32_t Size) {
    if (j < 0)
        j = -j;
    if (j >= Size)
        j = 2 * Size - j - 1;
    if (j < 0)
        j = 0;
    if (j >= Size)
        j = Size - 1;
    return j;
}

// The contributions of SrcSize samples resampled to DstSize with the kernel: the first and
// last target samples map onto the first and last source samples. Lists whose kernel sum is
// 0 (or not finite) take the nearest source sample.
void BuildContribTable(int32_t SrcSize, int32_t DstSize, TResampleKernel Kernel, double Support,
                       TContribTable& T);

// The formats the area-interpolated passes take (ResampleAreaInterpolated8/16): 8-bit grey
// and colour with or without a fourth byte, 16-bit grey and colour.
inline constexpr TRSFormatRule kArea8Formats[] = {{TRSPixelFormat::rs8g, TRSPixelFormat::rs8g},
                                                  {TRSPixelFormat::rs24RGB, TRSPixelFormat::rs24RGB},
                                                  {TRSPixelFormat::rs32RGB, TRSPixelFormat::rs32RGB}};
inline constexpr TRSFormatRule kArea16Formats[] = {{TRSPixelFormat::rs16g, TRSPixelFormat::rs16g},
                                                   {TRSPixelFormat::rs48RGB, TRSPixelFormat::rs48RGB}};

// What the kernel resampler reads and writes.
enum class TKernelFormat : uint8_t {
    RGB24,  // rs24RGB into rs24RGB
    Gray8,  // rs8g into rs8g
    BW1,    // rs1g (bits as 0 / 255) into rs24RGB grey
    Gray16, // rs16g into rs16g
};

// The two-pass kernel resampler: the whole of Src into Dst (both allocated, formats as
// Format says), computing only the target pixels inside DstRect (inclusive, already clipped
// to Dst and not empty). Runs on the row engine: bands of target rows when both bitmaps
// are in memory; progress, when set, only on the calling thread.
void KernelResample(TRSBaseBitmap* Src, TRSBaseBitmap* Dst, TKernelFormat Format, TResampleKernel Kernel,
                    double Support, const TRect& DstRect, TObject* Sender,
                    const TRSProgressEvent* OnProgress);

// Whether the kernel resampler may use the processor's vector instructions (default: when
// it has them). Both ways give identical results; tests switch it off to check the plain
// loops too. Not meant to be changed while a resampling runs.
void SetKernelSimdEnabled(bool Enabled);
bool KernelSimdEnabled();

// The same for the fast linear reduction of 8-bit samples (rsresamplefast.cpp).
void SetFastLinearSimdEnabled(bool Enabled);
bool FastLinearSimdEnabled();

// Reports Trunc(Done * 100 / (Total + 0.5)) through the event when it changed.
class TResampleProgress {
  public:
    TResampleProgress(const TRSProgressEvent* Event, TObject* Sender, int32_t Total)
        : fEvent(Event && *Event ? Event : nullptr), fSender(Sender), fTotal(Total) {}
    void Step(int32_t Done) {
        if (!fEvent)
            return;
        const int32_t pct = static_cast<int32_t>(Trunc(Done * 100.0 / (fTotal + 0.5)));
        if (pct != fLast) {
            fLast = pct;
            (*fEvent)(fSender, pct);
        }
    }

  private:
    const TRSProgressEvent* fEvent;
    TObject* fSender;
    int32_t fTotal;
    int32_t fLast = -1;
};

} // namespace rs
