// Resampling, canvas resize, flip and rotation of the processing component: the frame
// around the bitmap-level routines (rsresample.h, rsbitmapflip.h, TRSBitmap::RotateEx).
#include <cmath>

#include "rastrumproc.h"
#include "rsbitmapflip.h"
#include "rsgeometry.h"
#include "rsmath.h"
#include "rsresample.h"
#include "rsxbitmaps.h"
#include "sysutils.h"

namespace rs {

namespace {

// The frame's bitmap resampled into Target at the asked size, progress through the frame;
// false when there is nothing to resample.
bool ResampleInto(TRastrumProc& Proc, TRSProcFrame& F, TRSBitmap& Target, int32_t TargetWidth,
                  int32_t TargetHeight, TResampleFilter FilterType, bool MaintainAspectRatio) {
    // Shared by ResampleTo and Resample so that each runs it inside its own single frame. The true
    // result means only that there was an image: with a target size below 1 or a failed allocation
    // nothing is resampled, so a caller that needs pixels has to look at Target.
    TRSBitmap& W = *F.Bitmap;
    if (W.IsEmpty())
        return false;
    Proc.SetProgressTask(TRSTask::rstResampling);
    // Adjusts the two sizes in place; being parameters by value, they leave the caller's numbers
    // alone.
    ResampleTargetSize(TargetWidth, TargetHeight, W.Width(), W.Height(), MaintainAspectRatio);
    if (TargetWidth >= 1 && TargetHeight >= 1 && Target.Allocate(TargetWidth, TargetHeight, W.PixelFormat()))
        ResampleBitmap(W, Target, FilterType, &Proc, F.Progress(100).Percent());
    return true;
}

} // namespace

void TRastrumProc::ResampleTo(TRSBitmap& Target, int32_t TargetWidth, int32_t TargetHeight,
                              TResampleFilter FilterType, bool MaintainAspectRatio) {
    // Runs as an analysis, since the component's own image is only read and the result goes to
    // Target.
    TRSAnalysisRequest r(TRSProcOperation::ResampleTo);
    r.Body = [&](TRSProcFrame& F) {
        return ResampleInto(*this, F, Target, TargetWidth, TargetHeight, FilterType, MaintainAspectRatio);
    };
    RunAnalysis(r);
}

void TRastrumProc::Resample(int32_t NewWidth, int32_t NewHeight, TResampleFilter FilterType,
                            bool MaintainAspectRatio) {
    TRSProcRequest r(TRSProcOperation::Resample);
    r.Check = [&](const TRSProcFrame& F) {
        // The final size is worked out on copies, because the Rule passes the requested numbers to
        // ResampleInto, which computes it again. A size equal to the present one is refused.
        int32_t w = NewWidth, h = NewHeight;
        ResampleTargetSize(w, h, F.WorkWidth, F.WorkHeight, MaintainAspectRatio);
        return w >= 1 && h >= 1 && (w != F.WorkWidth || h != F.WorkHeight);
    };
    r.Rule = [&](TRSProcFrame& F) {
        TRSBitmap result;
        result.SetMinFileSize(F.Bitmap->MinFileSize()); // stored where the image is
        result.SetLocation(F.Bitmap->Location() == TRSLocation::rsFile ? TRSLocation::rsFile
                                                                       : TRSLocation::rsMemory);
        // Inside this frame (not through ResampleTo, which would finish a second time).
        ResampleInto(*this, F, result, NewWidth, NewHeight, FilterType, MaintainAspectRatio);
        // ResampleInto does not report an abort, so it is asked for here, before the image is
        // touched; a partly filled result is thrown away.
        if (result.IsEmpty() || Aborting())
            return false;
        // The result's storage becomes the image's (no copy); the image keeps its events.
        TRSBitmap& B = *F.Bitmap;
        TNotifyEvent onChanged = B.OnChanged;
        TRSProgressEvent onProgress = B.OnProgress;
        result.SwitchTo(&B);
        B.OnChanged = std::move(onChanged);
        B.OnProgress = std::move(onProgress);
        return true;
    };
    RunProcessing(r);
}

void TRastrumProc::Resample(double ScaleBy, TResampleFilter FilterType) {
    // The size is read before any frame exists, so a missing or empty image has to be caught here.
    if (fRSBitmap == nullptr || fRSBitmap->IsEmpty() || ScaleBy == 0.0)
        return;
    // Both sides are scaled by the same factor, so no aspect correction is asked for: 200 x 100 by
    // 0.25 gives 50 x 25.
    Resample(static_cast<int32_t>(Round(fRSBitmap->Width() * ScaleBy)),
             static_cast<int32_t>(Round(fRSBitmap->Height() * ScaleBy)), FilterType, false);
}

void TRastrumProc::ImageResize(int32_t NewWidth, int32_t NewHeight, TRSHAlign HorizAlign, TRSVAlign VertAlign,
                               int32_t FillAlpha) {
    // Ensures that there is a working bitmap before fRSBitmap is dereferenced below.
    if (!GetWorkBitmap({}, false))
        return;
    TRSBitmap& W = *fRSBitmap;
    if (NewWidth <= 0 || NewHeight <= 0 || (NewWidth == W.Width() && NewHeight == W.Height()))
        return;
    TRSProcRequest r(TRSProcOperation::ImageResize);
    r.CaptionText = Format(ProcCaption(TMsgLanguageWords::RSMsg_RESIZECANVASXX), {NewWidth, NewHeight});
    // An image below 2 x 2 is treated as a placeholder: its pixel is painted in the background
    // colour first, so that the enlarged canvas has no odd spot.
    const bool tiny = W.Width() < 2 && W.Height() < 2;
    r.Rule = [&](TRSProcFrame& F) {
        TRSBitmap& B = *F.Bitmap;
        if (tiny)
            B.Fill(static_cast<double>(Background()));
        // The alpha channel must exist before Resize for the added area to receive FillAlpha; at
        // 255 the new area is opaque and none is created for it.
        if (FillAlpha < 255)
            B.AlphaChannel();
        B.Resize(NewWidth, NewHeight, static_cast<double>(Background()), FillAlpha, HorizAlign, VertAlign);
        return true;
    };
    // This replaces the Rule set above and runs it through RunRecorded. A bitmap without a pixel
    // format yet gets 24-bit colour.
    if (W.IsEmpty()) {
        // An empty image has nothing to keep: it becomes the new canvas.
        r.Rule = [&](TRSProcFrame& F) {
            TRSBitmap& B = *F.Bitmap;
            B.Allocate(NewWidth, NewHeight,
                       B.PixelFormat() == TRSPixelFormat::rsNull ? TRSPixelFormat::rs24RGB : B.PixelFormat());
            B.Fill(static_cast<double>(Background()));
            return true;
        };
        RunRecorded(r);
        return;
    }
    RunProcessing(r);
}

void TRastrumProc::ImageResize(int32_t AddLeft, int32_t AddTop, int32_t AddRight, int32_t AddBottom,
                               int32_t FillAlpha) {
    if (!GetWorkBitmap({}, false))
        return;
    if (AddLeft == 0 && AddTop == 0 && AddRight == 0 && AddBottom == 0)
        return;
    TRSBitmap& W = *fRSBitmap;
    // Tiny images go to the other overload, which handles them as an empty canvas. A 1 x 1 image
    // with 10 pixels added on each side asks for 21 x 21.
    if (W.Width() < 2 && W.Height() < 2) {
        ImageResize(AddLeft + W.Width() + AddRight, AddTop + W.Height() + AddBottom, TRSHAlign::rshLeft,
                    TRSVAlign::rsvTop, FillAlpha);
        return;
    }
    // The new size serves the caption only, as Resize takes the margins themselves: 100 pixels
    // with 10 on the left and 20 on the right are shown as 130.
    const int32_t nw = W.Width() + AddLeft + AddRight, nh = W.Height() + AddTop + AddBottom;
    TRSProcRequest r(TRSProcOperation::ImageResize);
    r.CaptionText = Format(ProcCaption(TMsgLanguageWords::RSMsg_RESIZECANVASXX), {nw, nh});
    r.Rule = [&](TRSProcFrame& F) {
        TRSBitmap& B = *F.Bitmap;
        if (FillAlpha < 255)
            B.AlphaChannel();
        B.Resize(AddLeft, AddTop, AddRight, AddBottom, static_cast<double>(Background()), FillAlpha);
        return true;
    };
    RunProcessing(r);
}

void TRastrumProc::Flip(TFlipDir Dir) {
    if (Dir == TFlipDir::fdNone)
        return;
    // Each direction has its own operation, so the two are told apart by the frame.
    TRSProcRequest r(Dir == TFlipDir::fdHorizontal ? TRSProcOperation::FlipHorizontal
                                                   : TRSProcOperation::FlipVertical);
    r.Rule = [Dir](TRSProcFrame& F) {
        FlipBitmap(*F.Bitmap, Dir);
        return true;
    };
    RunProcessing(r);
}

void TRastrumProc::Rotate(double Angle, TRSAntialiasMode AntiAliasMode, TColor BackgroundColor) {
    if (Angle == 0.0)
        return;
    TRSProcRequest r(TRSProcOperation::Rotate);
    // "Rotate -90°": the clockwise angle the user sees.
    r.CaptionText = ProcCaption(TMsgLanguageWords::RSMSG_ROTATE) + " " +
                    std::to_string(static_cast<int32_t>(std::trunc(NegateAngle(Angle)))) + "\xC2\xB0";
    // A colour of -1 stands for the component's own background, so it cannot be asked for as a
    // colour.
    const TColor bg = BackgroundColor == -1 ? Background() : BackgroundColor;
    r.Rule = [&](TRSProcFrame& F) {
        SetProgressTask(TRSTask::rstRotating);
        F.Bitmap->RotateEx(Angle, AntiAliasMode, bg, F.Progress(100).Percent(), this);
        return true;
    };
    RunProcessing(r);
}

void TRastrumProc::Rotate(double Angle, bool AntiAlias, TRSAntialiasMode AntiAliasMode,
                          TColor BackgroundColor) {
    // With AntiAlias off the given mode is ignored and rsrNone is used.
    Rotate(Angle, AntiAlias ? AntiAliasMode : TRSAntialiasMode::rsrNone, BackgroundColor);
}

} // namespace rs
