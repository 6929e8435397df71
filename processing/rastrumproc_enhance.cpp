// Automatic enhancement of the processing component: each method gives its check and its
// worker (rsenhance.h); the frame does validation, undo, the selection and progress.
#include <cmath>

#include "rastrumproc.h"
#include "rsenhance.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// Runs Worker(working bitmap, progress) over the whole working bitmap, rs24RGB only.
template <class Worker> void RunEnhance(TRastrumProc& P, TRSProcOperation Op, bool Valid, Worker&& Wk) {
    TRSProcRequest r(Op);
    r.Check = [Valid](const TRSProcFrame&) { return Valid; };
    r.Rule = [&](TRSProcFrame& F) { return Wk(*F.Bitmap, F.Progress()); };
    P.RunProcessing(r);
}

} // namespace

void TRastrumProc::AutoVevirUdhance1(int32_t SubsampledSize, int32_t Slope, int32_t Cut, int32_t Neighbour) {
    RunEnhance(*this, TRSProcOperation::AutoVevirUdhance1, SubsampledSize > 0,
               [&](TRSBitmap& B, const TRSKernelProgress& Pr) {
                   return AutoEnhanceEqualizeBitmap(B, SubsampledSize, Slope, Cut, Neighbour, Pr);
               });
}

void TRastrumProc::AutoVevirUdhance2(int32_t ScaleCount, int32_t ScaleCurve, double Variance,
                                     int32_t ScaleHigh, bool Luminance) {
    RunEnhance(*this, TRSProcOperation::AutoVevirUdhance2,
               RetinexArgumentsValid(ScaleCount, ScaleCurve, Variance, ScaleHigh),
               [&](TRSBitmap& B, const TRSKernelProgress& Pr) {
                   return AutoEnhanceRetinexBitmap(B, ScaleCount, ScaleCurve, Variance, ScaleHigh, Luminance,
                                                   Pr);
               });
}

void TRastrumProc::AutoVevirUdhance3(double Gamma, int32_t Saturation) {
    RunEnhance(*this, TRSProcOperation::AutoVevirUdhance3, Gamma > 0 && std::isfinite(Gamma),
               [&](TRSBitmap& B, const TRSKernelProgress& Pr) {
                   return AutoEnhanceAdaptBitmap(B, Gamma, Saturation, Pr);
               });
}

} // namespace rs
