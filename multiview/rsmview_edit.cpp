// The thumbnail view: inserting, appending, removing and replacing images.
#include <algorithm>

#include "rsdefs.h"
#include "rsmlayoutsettings.h"
#include "rsmselection.h"
#include "rsmview.h"
#include "rsmview_p.h"
#include "rsxbitmaps.h"

namespace rs {

// ---------------------------------------------------------------------------------------
// Inserting

namespace {
// Entry At of View (over its container M) names FileName, loaded now unless LoadOnDemand.
void SetFileEntry(TRSCustomMView& View, TRSMultiBitmap& M, int32_t At, const std::string& FileName,
                  bool LoadOnDemand) {
    // The name is stored before any loading, so an entry left for later, or one whose load fails,
    // still tells which file it stands for.
    M.SetImageFileName(At, FileName);
    // LoadOnDemand is tested first and so keeps the file from being touched. The sizes and the
    // refresh below are reached only after a successful load.
    if (!LoadOnDemand && M.SetImage(At, FileName, 0, 0)) {
        if (TRSImageInfo* info = View.ImageInfo(At)) {
            // The container knows the sizes only once the image is loaded, so they are read after
            // SetImage. A missing info record just skips them.
            info->ImageOriginalWidth = M.GetImageWidth(At);
            info->ImageOriginalHeight = M.GetImageHeight(At);
        }
        View.UpdateEx(false, false);
    }
}
} // namespace

void TRSCustomMView::InsertImageEx(int32_t idx, TRSMSelectMode SelectMode) {
    fParts->Entries->Insert(idx, SelectMode);
}

// InsertFilled takes two callbacks: the first inserts into a fixed container directly, the second
// fills an entry the view has placed. This form has no pixels to give, so the second is null.
void TRSCustomMView::InsertImage(int32_t Idx) {
    fParts->Entries->InsertFilled(
        Idx, TRSMSelectMode::imsAlways, [&] { fMBitmap->InsertImage(Idx); }, nullptr);
}

// The second callback writes to At, the position the entries part reports, and not to Idx. Both
// capture the arguments by reference, so they are valid only during the InsertFilled call and must
// not be stored.
void TRSCustomMView::InsertImage(int32_t Idx, TRSBitmap* Bitmap) {
    fParts->Entries->InsertFilled(
        Idx, TRSMSelectMode::imsAlways, [&] { fMBitmap->InsertImage(Idx, Bitmap); },
        [&](int32_t At) { SetImage(At, Bitmap); });
}

void TRSCustomMView::InsertImage(int32_t Idx, int32_t Width, int32_t Height, TRSPixelFormat PixelFormat) {
    fParts->Entries->InsertFilled(
        Idx, TRSMSelectMode::imsAlways, [&] { fMBitmap->InsertImage(Idx, Width, Height, PixelFormat); },
        [&](int32_t At) { SetImage(At, Width, Height, PixelFormat); });
}

void TRSCustomMView::InsertImage(int32_t Idx, TStream& Stream, int32_t FileFormat) {
    fParts->Entries->InsertFilled(
        Idx, TRSMSelectMode::imsAlways, [&] { fMBitmap->InsertImage(Idx, Stream, FileFormat); },
        [&](int32_t At) { SetImageFromStream(At, Stream, 0, FileFormat); });
}

// A name containing "::" is left to load on demand and any other is loaded now: "a::b" waits,
// "a.jpg" does not. The new entry is selected in both cases.
void TRSCustomMView::InsertImage(int32_t Idx, const std::string& FileName) {
    InsertImage(Idx, FileName, FileName.find("::") != std::string::npos, true);
}

// A false bSelectIt passes imsAuto, which leaves the selection to the entries part and is not a
// plain refusal to select.
void TRSCustomMView::InsertImage(int32_t Idx, const std::string& FileName, bool LoadOnDemand,
                                 bool bSelectIt) {
    // A fixed container takes no file entry.
    fParts->Entries->InsertFilled(
        Idx, bSelectIt ? TRSMSelectMode::imsAlways : TRSMSelectMode::imsAuto, nullptr,
        [&](int32_t At) { SetFileEntry(*this, *fMBitmap, At, FileName, LoadOnDemand); });
}

// The AppendImage forms share one pattern: Append chooses the index, calls back with it and
// returns an index, while the matching InsertImage does the work. A change to how a source is
// inserted therefore reaches appending too.
int32_t TRSCustomMView::AppendImage() {
    return fParts->Entries->Append([&](int32_t idx) { InsertImage(idx); });
}

int32_t TRSCustomMView::AppendImage(TRSBitmap* Bitmap) {
    return fParts->Entries->Append([&](int32_t idx) { InsertImage(idx, Bitmap); });
}

int32_t TRSCustomMView::AppendImage(int32_t Width, int32_t Height, TRSPixelFormat PixelFormat) {
    return fParts->Entries->Append([&](int32_t idx) { InsertImage(idx, Width, Height, PixelFormat); });
}

int32_t TRSCustomMView::AppendImage(TStream& Stream, int32_t FileFormat) {
    return fParts->Entries->Append([&](int32_t idx) { InsertImage(idx, Stream, FileFormat); });
}

// Goes through the short InsertImage, so the "::" rule decides about loading here as well. The
// form below takes that choice from the caller.
int32_t TRSCustomMView::AppendImage(const std::string& FileName) {
    return fParts->Entries->Append([&](int32_t idx) { InsertImage(idx, FileName); });
}

int32_t TRSCustomMView::AppendImage(const std::string& FileName, bool LoadOnDemand, bool bSelectIt) {
    return fParts->Entries->Append([&](int32_t idx) { InsertImage(idx, FileName, LoadOnDemand, bSelectIt); });
}

int32_t TRSCustomMView::AppendImageEx(TRSBitmap* Bitmap) {
    return AppendImage(Bitmap);
}

int32_t TRSCustomMView::AppendSplit(TRSBitmap* SourceGrid, int32_t cellWidth, int32_t cellHeight,
                                    int32_t maxCount) {
    return fParts->Content->AppendSplit(SourceGrid, cellWidth, cellHeight, maxCount);
}

void TRSCustomMView::InsertTransitionFrames(int32_t Idx, int32_t iFrameCount, TRSTransitionType Effect,
                                            int32_t iWidth, int32_t iHeight, TColor BackgroundColor,
                                            TResampleFilter ResamplingFilter) {
    // The short form supplies the rest itself: empty start and end rectangles, aspect ratio kept,
    // small images not stretched, smoothing 255 and linear timing. It calls the content part
    // directly, so a change made in the long form does not reach it.
    fParts->Content->InsertTransitionFrames(Idx, iFrameCount, Effect, TRect{}, TRect{}, true, iWidth, iHeight,
                                            false, BackgroundColor, ResamplingFilter, 255,
                                            TRSTransitionTiming::rsttLinear);
}

void TRSCustomMView::InsertTransitionFrames(int32_t Idx, int32_t iFrameCount, TRSTransitionType Effect,
                                            const TRect& StartRect, const TRect& EndRect,
                                            bool RectMaintainAspectRatio, int32_t iWidth, int32_t iHeight,
                                            bool bStretchSmall, TColor BackgroundColor,
                                            TResampleFilter ResamplingFilter, int32_t Smoothing,
                                            TRSTransitionTiming Timing) {
    fParts->Content->InsertTransitionFrames(Idx, iFrameCount, Effect, StartRect, EndRect,
                                            RectMaintainAspectRatio, iWidth, iHeight, bStretchSmall,
                                            BackgroundColor, ResamplingFilter, Smoothing, Timing);
}

// ---------------------------------------------------------------------------------------
// Removing

bool TRSCustomMView::RemoveImage(int32_t idx, bool Bulk) {
    // The content part removes entries through this call too, by way of TContentHost::RemoveEntry,
    // which passes Bulk as true.
    return fParts->Entries->Remove(idx, Bulk);
}

void TRSCustomMView::DeleteImage(int32_t idx) {
    // The container's own deletion is handed over as a callback, so the entries part decides
    // whether and when it runs. It uses idx by reference and is meant for this call alone.
    fParts->Entries->Delete(idx, [&] { fMBitmap->DeleteImage(idx); });
}

void TRSCustomMView::DeleteSelectedImages() {
    // In single display the frame on show is passed along: with fFrame at 4 the part gets 4. In
    // the other modes it gets -1, which can't be an index.
    fParts->Entries->DeleteSelected(fParts->Layout->DisplayMode == TRSMDisplayMode::mdSingle ? fFrame : -1);
}

void TRSCustomMView::DeleteAllImages() {
    fParts->Entries->DeleteAll();
}

// ---------------------------------------------------------------------------------------
// Replacing pixels

void TRSCustomMView::SetImage(int32_t idx, TRSBaseBitmap* srcImage) {
    fParts->Content->SetImage(idx, srcImage);
}

void TRSCustomMView::SetImage(int32_t idx, int32_t width, int32_t height, TRSPixelFormat PixelFormat) {
    fParts->Content->SetBlank(idx, width, height, PixelFormat);
}

void TRSCustomMView::SetImageEx(int32_t idx, TBitmap* srcImage) {
    fParts->Content->SetBitmapEx(idx, srcImage);
}

void TRSCustomMView::SetImage(int32_t idx, TBitmap* srcImage) {
    fParts->Content->SetBitmap(idx, srcImage);
}

// The caller owns the returned bitmap; Source stays with whoever passed it.
std::unique_ptr<TRSBitmap> TRSCustomMView::MakeStoredThumbnail(TRSBaseBitmap* Source) {
    return fParts->Content->StoredThumbnail(Source);
}

void TRSCustomMView::SetRSBitmapEx(int32_t idx, TRSBaseBitmap* srcImage, TIOParams* Params, bool ParamsOnly,
                                   bool CallOnImageLoaded) {
    fParts->Content->SetRSBitmapEx(idx, srcImage, Params, ParamsOnly, CallOnImageLoaded);
}

// The index and the corners go on as given, with no clipping or ordering here. The overload below
// differs only in the type of bitmap it takes.
void TRSCustomMView::SetImageRect(int32_t idx, TBitmap* srcImage, int32_t x1, int32_t y1, int32_t x2,
                                  int32_t y2) {
    fParts->Content->SetRect(idx, srcImage, x1, y1, x2, y2);
}

void TRSCustomMView::SetImageRect(int32_t idx, TRSBitmap* srcImage, int32_t x1, int32_t y1, int32_t x2,
                                  int32_t y2) {
    fParts->Content->SetRect(idx, srcImage, x1, y1, x2, y2);
}

} // namespace rs
