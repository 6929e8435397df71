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
    TRSProcRequest r;
    r.Allowed = k24;
    r.Caption = TMsgLanguageWords::RSMsg_ConvertToGray;
    r.OpID = 34;
    r.Rule = [](TRSProcFrame& F) {
        return GrayBitmap(*F.Bitmap, F.x1, F.y1, F.x2, F.y2, [&F](int32_t Row) { return F.RowDone(Row); });
    };
    RunProcessing(r);
}

void TRastrumProc::ConvertTo(int32_t NumColors, TRSDitherMethod DitherMethod) {
    CheckActiveLayerBitmap();
    // More than 1024 colours changes nothing: nothing to record.
    if (NumColors > 1024 || !FormatAcceptable(k24) || fRSBitmap->IsEmpty())
        return;
    TRSProcRequest r;
    r.Allowed = k24;
    r.CaptionText = Format(ProcCaption(TMsgLanguageWords::RSMSG_ConvertToXColors), {NumColors});
    r.OpID = 26;
    r.WholeImage = true;
    r.Rule = [&](TRSProcFrame& F) {
        TRSBitmap& B = *F.Bitmap;
        auto rowDone = [&F](int32_t Row) { return F.RowDone(Row); };
        if (NumColors < 3) {
            TProgressRec pr;
            pr.Sender = this;
            pr.OnProgress = [this](TObject*, int32_t p) { ReportProgress(p); };
            pr.Aborting = &fAborting;
            if (DitherMethod == TRSDitherMethod::rsOrdered)
                ConvertToBWOrderedInPlace(B, pr);
            else
                ConvertToBWThresholdInPlace(B, kBWThresholdAverage, pr);
            return !fAborting;
        }
        if (DitherMethod == TRSDitherMethod::rsDithering && NumColors <= 256) {
            TRSBitmap dest;
            if (!DiffuseToPalette(B, dest, NumColors, rowDone))
                return false;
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
    if (NumColors <= 0 || NumColors > 1024)
        return;
    CheckActiveLayerBitmap();
    TRSProcRequest r;
    r.Allowed = k24;
    r.Caption = TMsgLanguageWords::RSMsg_CONVERTTOPALETTE;
    r.OpID = 35;
    r.WholeImage = true;
    r.Rule = [&](TRSProcFrame& F) {
        TRSBitmap& B = *F.Bitmap;
        if (NumColors < 3) {
            if (OutPalette != nullptr) {
                OutPalette[0] = TRGB{0, 0, 0};
                if (NumColors > 1)
                    OutPalette[1] = TRGB{255, 255, 255};
            }
            TProgressRec pr;
            pr.Sender = this;
            pr.OnProgress = [this](TObject*, int32_t p) { ReportProgress(p); };
            pr.Aborting = &fAborting;
            if (DitherMethod == TRSDitherMethod::rsOrdered)
                ConvertToBWOrderedInPlace(B, pr);
            else
                ConvertToBWThresholdInPlace(B, kBWThresholdAverage, pr);
            return !fAborting;
        }
        return QuantizeToPalette(B, NumColors, OutPalette, [&F](int32_t Row) { return F.RowDone(Row); });
    };
    RunProcessing(r);
}

void TRastrumProc::ConvertToBWOrdered() {
    TRSProcRequest r;
    r.Allowed = k24;
    r.Caption = TMsgLanguageWords::RSMsg_Monochrome;
    r.OpID = 32;
    r.WholeImage = true;
    r.Rule = [this](TRSProcFrame& F) {
        TProgressRec pr;
        pr.Sender = this;
        pr.OnProgress = [this](TObject*, int32_t p) { ReportProgress(p); };
        pr.Aborting = &fAborting;
        ConvertToBWOrderedInPlace(*F.Bitmap, pr);
        return !fAborting;
    };
    RunProcessing(r);
}

void TRastrumProc::ConvertToBWThreshold(int32_t Threshold) {
    TRSProcRequest r;
    r.Allowed = k24;
    r.Caption = TMsgLanguageWords::RSMsg_Monochrome;
    r.OpID = 33;
    r.WholeImage = true;
    r.Rule = [this, Threshold](TRSProcFrame& F) {
        TProgressRec pr;
        pr.Sender = this;
        pr.OnProgress = [this](TObject*, int32_t p) { ReportProgress(p); };
        pr.Aborting = &fAborting;
        ConvertToBWThresholdInPlace(*F.Bitmap, Threshold, pr);
        return !fAborting;
    };
    RunProcessing(r);
}

void TRastrumProc::ConvertTo24Bit() {
    CheckActiveLayerBitmap();
    if (fRSBitmap->PixelFormat() != TRSPixelFormat::rs1g)
        return;
    TRSProcRequest r;
    r.Allowed = TRSPixelFormatSet{TRSPixelFormat::rs1g};
    r.Caption = TMsgLanguageWords::RSMsg_CONVERTTO24BIT;
    r.OpID = 28;
    r.WholeImage = true;
    r.Rule = [](TRSProcFrame& F) {
        return Expand1BitTo24(*F.Bitmap, [&F](int32_t Row) { return F.RowDone(Row); });
    };
    RunProcessing(r);
}

bool TRastrumProc::ConvertTo(TRSPixelFormat PixelFormat, bool CheckParametersOnly) {
    using enum TRSPixelFormat;
    static const TRSPixelFormatSet kTargets{rs1g, rs8p, rs8g, rs16g, rs24RGB, rsCMYK, rs48RGB};
    CheckActiveLayerBitmap();
    TRSBitmap& W = *fRSBitmap;
    if (!kTargets.Contains(PixelFormat) || W.IsEmpty() || !kTargets.Contains(W.PixelFormat()))
        return false;
    if (CheckParametersOnly || W.PixelFormat() == PixelFormat)
        return true;
    TRSProcRequest r;
    r.Allowed = kTargets;
    r.Caption = TMsgLanguageWords::RSMsg_CONVERTTO;
    r.OpID = 27;
    r.WholeImage = true;
    r.ExtractROI = false;
    r.Rule = [PixelFormat](TRSProcFrame& F) {
        F.Bitmap->SetPixelFormat(PixelFormat);
        return F.Bitmap->PixelFormat() == PixelFormat;
    };
    return RunProcessing(r);
}

int32_t TRastrumProc::CalcImageNumColors() {
    TRSProcFrame F;
    if (!BeginImageAnalysis(TRSPixelFormatSet{TRSPixelFormat::rs1g, TRSPixelFormat::rs24RGB}, F))
        return 0;
    const int32_t n = CountColors(*F.Bitmap, F.x1, F.y1, F.x2, F.y2);
    EndImageAnalysis(F);
    SetProgressTask(TRSTask::rstUnknown);
    return n;
}

void TRastrumProc::CalcImagePalette(TRGB* Palette, int32_t MaxCol) {
    if (!GetWorkBitmap(k24, true))
        return;
    BuildPaletteForBitmap(*fRSBitmap, Palette, MaxCol);
}

} // namespace rs
