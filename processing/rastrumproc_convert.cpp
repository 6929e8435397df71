// Pixel-format conversions and palettes of the processing component. Each operation checks
// first and records its undo entry only when it will change the image.
#include <algorithm>

#include "rastrumproc.h"
#include "rsbwconvert.h"
#include "rsmask.h"
#include "rsprocconvert.h"
#include "rsxbitmaps.h"
#include "sysutils.h"

namespace rs {

namespace {

const TRSPixelFormatSet k24{TRSPixelFormat::rs24RGB};

} // namespace

void TRastrumProc::ConvertToGray() {
    TRSProcRequest r(TRSProcOperation::ConvertToGray);
    r.Rule = [](TRSProcFrame& F) { return GrayBitmap(*F.Bitmap, F.x1, F.y1, F.x2, F.y2, F.Progress()); };
    RunProcessing(r);
}

void TRastrumProc::ConvertTo(int32_t NumColors, TRSDitherMethod DitherMethod) {
    // Must come first, since the tests below already read fRSBitmap.
    CheckActiveLayerBitmap();
    // More than 1024 colours changes nothing: nothing to record.
    if (NumColors > 1024 || !FormatAcceptable(ProcOp(TRSProcOperation::ConvertToColors).Formats) ||
        fRSBitmap->IsEmpty())
        return;
    TRSProcRequest r(TRSProcOperation::ConvertToColors);
    r.CaptionText = Format(ProcCaption(TMsgLanguageWords::RSMSG_ConvertToXColors), {NumColors});
    r.Rule = [&](TRSProcFrame& F) {
        TRSBitmap& B = *F.Bitmap;
        auto rowDone = F.Progress();
        // There is no lower limit in this method, so 2, 1, 0 and negative counts all end in black
        // and white; 3 is the first count that builds a palette.
        if (NumColors < 3) {
            TProgressRec pr = F.Progress(100).Record();
            if (DitherMethod == TRSDitherMethod::rsOrdered)
                ConvertToBWOrderedInPlace(B, pr);
            else
                ConvertToBWThresholdInPlace(B, kBWThresholdAverage, pr);
            // No result is taken from the black and white converters, so the abort flag tells the
            // frame whether the conversion ran to its end.
            return !fAborting;
        }
        // Error diffusion is used up to 256 colours. A request for 300 with rsDithering falls
        // through to QuantizeToPalette.
        if (DitherMethod == TRSDitherMethod::rsDithering && NumColors <= 256) {
            // The dithered image is built in a separate bitmap, so B is not replaced when
            // DiffuseToPalette returns false.
            TRSBitmap dest;
            if (!DiffuseToPalette(B, dest, NumColors, rowDone))
                return false;
            // For a bitmap held as rsTBitmap the result is brought to 24-bit before it is assigned
            // to B; in other locations it keeps the format DiffuseToPalette gave it.
            if (B.Location() == TRSLocation::rsTBitmap)
                dest.SetPixelFormat(TRSPixelFormat::rs24RGB);
            B.AssignImage(&dest);
            return true;
        }
        return QuantizeToPalette(B, NumColors, nullptr, rowDone);
    };
    RunProcessing(r);
}

void TRastrumProc::ConvertToPalette(int32_t NumColors, TRGB* OutPalette, TRSDitherMethod DitherMethod) {
    // Unlike ConvertTo, zero and negative counts are refused here, before the request is made.
    if (NumColors <= 0 || NumColors > 1024)
        return;
    CheckActiveLayerBitmap();
    TRSProcRequest r(TRSProcOperation::ConvertToPalette);
    r.Rule = [&](TRSProcFrame& F) {
        TRSBitmap& B = *F.Bitmap;
        if (NumColors < 3) {
            if (OutPalette != nullptr) {
                // The black and white path does not compute a palette, so it is written by hand. A
                // count of 1 fills only entry 0, which lets the caller's array be as short as
                // NumColors.
                OutPalette[0] = TRGB{0, 0, 0};
                if (NumColors > 1)
                    OutPalette[1] = TRGB{255, 255, 255};
            }
            TProgressRec pr = F.Progress(100).Record();
            if (DitherMethod == TRSDitherMethod::rsOrdered)
                ConvertToBWOrderedInPlace(B, pr);
            else
                ConvertToBWThresholdInPlace(B, kBWThresholdAverage, pr);
            return !fAborting;
        }
        return QuantizeToPalette(B, NumColors, OutPalette, F.Progress());
    };
    RunProcessing(r);
}

void TRastrumProc::ConvertToBWOrdered() {
    TRSProcRequest r(TRSProcOperation::ConvertToBWOrdered);
    r.Rule = [this](TRSProcFrame& F) {
        TProgressRec pr = F.Progress(100).Record();
        ConvertToBWOrderedInPlace(*F.Bitmap, pr);
        return !fAborting;
    };
    RunProcessing(r);
}

void TRastrumProc::ConvertToBWThreshold(int32_t Threshold) {
    TRSProcRequest r(TRSProcOperation::ConvertToBWThreshold);
    r.Rule = [this, Threshold](TRSProcFrame& F) {
        TProgressRec pr = F.Progress(100).Record();
        // The caller's threshold is used as given, whereas ConvertTo and ConvertToPalette pass
        // kBWThresholdAverage.
        ConvertToBWThresholdInPlace(*F.Bitmap, Threshold, pr);
        return !fAborting;
    };
    RunProcessing(r);
}

void TRastrumProc::ConvertTo24Bit() {
    CheckActiveLayerBitmap();
    // Created ahead of the test because its Allowed set decides whether the image qualifies;
    // returning before RunProcessing leaves no undo entry.
    TRSProcRequest r(TRSProcOperation::ConvertTo24Bit);
    // Only a 1-bit image is expanded; any other is left as it is (never converted to 1 bit).
    if (!r.Allowed.Contains(fRSBitmap->PixelFormat()))
        return;
    r.Rule = [](TRSProcFrame& F) { return Expand1BitTo24(*F.Bitmap, F.Progress()); };
    RunProcessing(r);
}

bool TRastrumProc::ConvertTo(TRSPixelFormat PixelFormat, bool CheckParametersOnly) {
    using enum TRSPixelFormat;
    // The same set limits the source and the target format, so both are tested against it.
    const TRSPixelFormatSet& targets = ProcOp(TRSProcOperation::ConvertToFormat).Formats;
    CheckActiveLayerBitmap();
    TRSBitmap& W = *fRSBitmap;
    if (!targets.Contains(PixelFormat) || W.IsEmpty() || !targets.Contains(W.PixelFormat()))
        return false;
    // A check without conversion, or an image already in the wanted format, succeeds here without
    // starting the frame and so without an undo entry.
    if (CheckParametersOnly || W.PixelFormat() == PixelFormat)
        return true;
    TRSProcRequest r(TRSProcOperation::ConvertToFormat);
    r.Rule = [PixelFormat](TRSProcFrame& F) {
        F.Bitmap->SetPixelFormat(PixelFormat);
        // Success is judged by reading the format back, so a bitmap that did not take the new
        // format is reported as a failure.
        return F.Bitmap->PixelFormat() == PixelFormat;
    };
    return RunProcessing(r);
}

int32_t TRastrumProc::CalcImageNumColors() {
    TRSProcFrame F;
    // The analysis is opened by hand here, so a successful begin must be matched by
    // EndImageAnalysis below. The early return needs no end call, and its 0 means that nothing was
    // counted.
    if (!BeginImageAnalysis(TRSPixelFormatSet{TRSPixelFormat::rs1g, TRSPixelFormat::rs24RGB}, F))
        return 0;
    const int32_t n = CountColors(*F.Bitmap, F.x1, F.y1, F.x2, F.y2);
    EndImageAnalysis(F);
    SetProgressTask(TRSTask::rstUnknown);
    return n;
}

void TRastrumProc::CalcImagePalette(TRGB* Palette, int32_t MaxCol) {
    // If no suitable 24-bit bitmap is available, Palette is left unwritten and the caller gets no
    // signal.
    if (!GetWorkBitmap(k24, true))
        return;
    BuildPaletteForBitmap(*fRSBitmap, Palette, MaxCol);
}

} // namespace rs
