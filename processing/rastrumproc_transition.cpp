// Transition frames without a view: two images sized to one frame, the component's own
// off-line transition engine, and single frames of it.
#include <algorithm>

#include "rastrumproc.h"
#include "rsmessages.h"
#include "rsxbitmaps.h"
#include "rsxtransitions.h"

namespace rs {

namespace {

// The image resampled into the frame keeping its shape, then centred on the background.
void FitIntoFrame(TRSBitmap& B, int32_t W, int32_t H, TResampleFilter Filter, bool StretchSmall,
                  TColor Back) {
    // Both sides of the frame are passed as limits, so the result may be smaller than W x H on one
    // side. StretchSmall decides whether an image already smaller than the frame is enlarged.
    B.Resample(W, H, Filter, true, StretchSmall);
    // Pads what the resampling left free, so both transition images end at exactly W x H. A
    // 400x200 image in a 200x200 frame becomes 200x100 above, then gets 50 background rows at the
    // top and 50 at the bottom.
    B.Resize(W, H, static_cast<double>(Back), 255, TRSHAlign::rshCenter, TRSVAlign::rsvCenter);
}

} // namespace

// Works on the caller's bitmaps themselves: they come back resampled and padded to the frame size.
// A caller who still needs the original pixels must keep a copy.
void TRastrumProc::PrepareTransitionBitmaps(TRSBitmap* StartBitmap, TRSBitmap* EndBitmap,
                                            TRSTransitionType Effect, const TRect& StartRect,
                                            const TRect& EndRect, bool RectMaintainAspectRatio,
                                            int32_t iWidth, int32_t iHeight, bool bStretchSmall,
                                            TColor BackgroundColor, TResampleFilter ResamplingFilter,
                                            int32_t Smoothing, TRSTransitionTiming Timing) {
    // Pan and zoom moves over one image, so EndBitmap may be null for it and is not read.
    const bool panZoom = Effect == TRSTransitionType::rsttPanZoom;
    // Both checks come before the engine is created, so a first call refused here leaves the
    // component unprepared and CreateTransitionBitmap still raises.
    if (!StartBitmap)
        throw ERSException(SStartBitmapNotAssigned());
    if (!panZoom && !EndBitmap)
        throw ERSException(SEndBitmapNotAssigned());
    // The engine is made once and reused; each later call overwrites its effect, timing,
    // background and smoothing.
    if (!fTransition)
        fTransition = std::make_shared<TRSTransitionEffects>(nullptr);
    TRSTransitionEffects& e = *fTransition;
    const TColor back = BackgroundColor == -1 ? Background() : BackgroundColor;
    e.SetTransition(Effect);
    e.SetTiming(Timing);
    e.SetBackground(back);
    e.SetSmoothing(Smoothing);
    int32_t W = iWidth, H = iHeight;
    // One negative side discards both: 800 by -1 takes the size from the images and does not keep
    // the 800. Zero is not negative and passes as given.
    if (W < 0 || H < 0) {
        W = StartBitmap->Width();
        H = StartBitmap->Height();
        if (!panZoom) {
            // Each side takes its own maximum, so 800x300 and 400x600 give a frame of 800x600,
            // which neither image has to fill.
            W = std::max(W, EndBitmap->Width());
            H = std::max(H, EndBitmap->Height());
        }
    }
    if (panZoom) {
        if (!fTransitionFullBitmap)
            fTransitionFullBitmap = std::make_unique<TRSBitmap>();
        // Copied before StartBitmap is fitted below, so zooming can draw on the full resolution.
        // The copy belongs to the component because the engine is handed a plain pointer to it.
        fTransitionFullBitmap->Assign(StartBitmap);
        const int32_t fw = fTransitionFullBitmap->Width(), fh = fTransitionFullBitmap->Height();
        // The rectangles are adjusted to the frame's shape against the size of the full copy, not
        // that of the fitted image.
        e.SetStartRect(RectMaintainAspectRatio ? FitRectToAspect(StartRect, W, H, fw, fh) : StartRect);
        e.SetEndRect(RectMaintainAspectRatio ? FitRectToAspect(EndRect, W, H, fw, fh) : EndRect);
    }
    FitIntoFrame(*StartBitmap, W, H, ResamplingFilter, bStretchSmall, back);
    if (!panZoom)
        FitIntoFrame(*EndBitmap, W, H, ResamplingFilter, bStretchSmall, back);
    // Fetched after the fitting, so the engine gets the resized pixels. Pan and zoom passes the
    // same bitmap as start and end.
    TBitmap* start = StartBitmap->VclBitmap();
    TBitmap* end = panZoom ? start : EndBitmap->VclBitmap();
    if (!start || !end)
        throw ERSException(SDestBitmapMustBe24RGB());
    if (panZoom)
        e.SetFullImage(fTransitionFullBitmap.get());
    e.PrepareBitmap(*start, *end);
}

// Short form with fixed defaults: small images are not enlarged, smoothing is 255 and timing
// linear. The empty rectangles matter to pan and zoom alone.
void TRastrumProc::PrepareTransitionBitmaps(TRSBitmap* StartBitmap, TRSBitmap* EndBitmap,
                                            TRSTransitionType Effect, int32_t iWidth, int32_t iHeight,
                                            TColor BackgroundColor, TResampleFilter ResamplingFilter) {
    PrepareTransitionBitmaps(StartBitmap, EndBitmap, Effect, TRect(), TRect(), true, iWidth, iHeight, false,
                             BackgroundColor, ResamplingFilter, 255, TRSTransitionTiming::rsttLinear);
}

void TRastrumProc::PrepareTransitionBitmapsEx(TBitmap* StartBitmap, TBitmap* EndBitmap,
                                              TRSTransitionType Effect, const TRect& StartRect,
                                              const TRect& EndRect, bool RectMaintainAspectRatio,
                                              int32_t iWidth, int32_t iHeight, bool bStretchSmall,
                                              TColor BackgroundColor, TResampleFilter ResamplingFilter,
                                              int32_t Smoothing, TRSTransitionTiming Timing) {
    // A null bitmap stays null instead of being wrapped, so the checks of the called overload
    // raise the same errors for both kinds of bitmap.
    std::unique_ptr<TRSBitmap> start = StartBitmap ? std::make_unique<TRSBitmap>(StartBitmap) : nullptr;
    std::unique_ptr<TRSBitmap> end = EndBitmap ? std::make_unique<TRSBitmap>(EndBitmap) : nullptr;
    PrepareTransitionBitmaps(start.get(), end.get(), Effect, StartRect, EndRect, RectMaintainAspectRatio,
                             iWidth, iHeight, bStretchSmall, BackgroundColor, ResamplingFilter, Smoothing,
                             Timing);
}

void TRastrumProc::PrepareTransitionBitmaps(TBitmap* StartBitmap, TBitmap* EndBitmap,
                                            TRSTransitionType Effect, int32_t iWidth, int32_t iHeight,
                                            TColor BackgroundColor, TResampleFilter ResamplingFilter) {
    PrepareTransitionBitmapsEx(StartBitmap, EndBitmap, Effect, TRect(), TRect(), true, iWidth, iHeight, false,
                               BackgroundColor, ResamplingFilter, 255, TRSTransitionTiming::rsttLinear);
}

// Needs an earlier successful PrepareTransitionBitmaps. The progress value is handed to the engine
// unchecked, and a missing preparation raises even when DestBitmap is null.
void TRastrumProc::CreateTransitionBitmap(double TransitionProgress, TBitmap* DestBitmap) {
    if (!fTransition)
        throw ERSException(STransitionNotPrepared());
    if (!DestBitmap)
        return;
    fTransition->CreateBitmap(TransitionProgress, *DestBitmap);
}

void TRastrumProc::CreateTransitionBitmap(double TransitionProgress, TRSBitmap* DestBitmap) {
    if (!fTransition)
        throw ERSException(STransitionNotPrepared());
    if (!DestBitmap)
        return;
    // The frame is drawn into a local bitmap first, so DestBitmap keeps its old content if the
    // engine throws.
    TBitmap frame;
    fTransition->CreateBitmap(TransitionProgress, frame);
    DestBitmap->CopyFromTBitmap(&frame);
}

} // namespace rs
