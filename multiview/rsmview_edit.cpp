// The thumbnail view: inserting, appending, removing and replacing images.
#include <algorithm>

#include "rsdefs.h"
#include "rsiomultiparams.h"
#include "rsioparams.h"
#include "rsmessages.h"
#include "rsmlayoutsettings.h"
#include "rsmselection.h"
#include "rsmview.h"
#include "rsmview_p.h"
#include "rsresample.h"
#include "rssettings.h"
#include "rsutils_sys.h"
#include "rsxbitmaps.h"

namespace rs {

// ---------------------------------------------------------------------------------------
// Inserting

namespace {
// Entry At of View (over its container M) names FileName, loaded now unless LoadOnDemand.
void SetFileEntry(TRSCustomMView& View, TRSMultiBitmap& M, int32_t At, const std::string& FileName,
                  bool LoadOnDemand) {
    M.SetImageFileName(At, FileName);
    if (!LoadOnDemand && M.SetImage(At, FileName, 0, 0)) {
        if (TRSImageInfo* info = View.ImageInfo(At)) {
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

void TRSCustomMView::InsertImage(int32_t Idx) {
    fParts->Entries->InsertFilled(
        Idx, TRSMSelectMode::imsAlways, [&] { fMBitmap->InsertImage(Idx); }, nullptr);
}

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

void TRSCustomMView::InsertImage(int32_t Idx, const std::string& FileName) {
    InsertImage(Idx, FileName, FileName.find("::") != std::string::npos, true);
}

void TRSCustomMView::InsertImage(int32_t Idx, const std::string& FileName, bool LoadOnDemand,
                                 bool bSelectIt) {
    // A fixed container takes no file entry.
    fParts->Entries->InsertFilled(
        Idx, bSelectIt ? TRSMSelectMode::imsAlways : TRSMSelectMode::imsAuto, nullptr,
        [&](int32_t At) { SetFileEntry(*this, *fMBitmap, At, FileName, LoadOnDemand); });
}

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
    if (!SourceGrid)
        return 0;
    LockUpdate();
    struct TUnlock {
        TRSCustomMView& V;
        ~TUnlock() { V.UnlockUpdate(); }
    } unlock{*this};
    return ForEachSplitCell(SourceGrid->Width(), SourceGrid->Height(), cellWidth, cellHeight, maxCount,
                            [&](int32_t x, int32_t y) {
                                const int32_t idx = AppendImage();
                                SetImageRect(idx, SourceGrid, x, y, x + cellWidth - 1, y + cellHeight - 1);
                            });
}

void TRSCustomMView::InsertTransitionFrames(int32_t Idx, int32_t iFrameCount, TRSTransitionType Effect,
                                            int32_t iWidth, int32_t iHeight, TColor BackgroundColor,
                                            TResampleFilter ResamplingFilter) {
    InsertTransitionFrames(Idx, iFrameCount, Effect, TRect{}, TRect{}, true, iWidth, iHeight, false,
                           BackgroundColor, ResamplingFilter, 255, TRSTransitionTiming::rsttLinear);
}

void TRSCustomMView::InsertTransitionFrames(int32_t Idx, int32_t iFrameCount, TRSTransitionType Effect,
                                            const TRect& StartRect, const TRect& EndRect,
                                            bool RectMaintainAspectRatio, int32_t iWidth, int32_t iHeight,
                                            bool bStretchSmall, TColor BackgroundColor,
                                            TResampleFilter ResamplingFilter, int32_t Smoothing,
                                            TRSTransitionTiming Timing) {
    if (fMBitmap->IsVirtual())
        throw ERSException(SVirtualMultiBitmapUnsupported());
    // The unlock, the refresh and the notice also follow a failure of the container.
    struct TRefresh {
        TRSCustomMView& V;
        const int32_t Before;
        ~TRefresh() {
            V.fFilteredCount += V.ImageCount() - Before;
            V.fParts->Controls->ForgetCheckedCount();
            V.NPUnlockPaint();
            V.UpdateEx(true, false);
            V.DoChanged();
        }
    };
    LockPaint();
    TRefresh refresh{*this, ImageCount()};
    const int32_t before = ImageCount();
    std::lock_guard<std::recursive_mutex> lock(fParts->ThreadCS);
    fMBitmap->InsertTransitionFrames(Idx, iFrameCount, Effect, StartRect, EndRect, RectMaintainAspectRatio,
                                     iWidth, iHeight, bStretchSmall, BackgroundColor, ResamplingFilter,
                                     Smoothing, Timing);
    // Queued and running loads of the entries behind the frames move with them.
    ShiftLoadIndexes(Idx, ImageCount() - before);
}

// ---------------------------------------------------------------------------------------
// Removing

bool TRSCustomMView::RemoveImage(int32_t idx, bool Bulk) {
    return fParts->Entries->Remove(idx, Bulk);
}

void TRSCustomMView::DeleteImage(int32_t idx) {
    fParts->Entries->Delete(idx, [&] { fMBitmap->DeleteImage(idx); });
}

void TRSCustomMView::DeleteSelectedImages() {
    fParts->Entries->DeleteSelected(fParts->Layout->DisplayMode == TRSMDisplayMode::mdSingle ? fFrame : -1);
}

void TRSCustomMView::DeleteAllImages() {
    fParts->Entries->DeleteAll();
}

// ---------------------------------------------------------------------------------------
// Replacing pixels

void TRSCustomMView::SetImage(int32_t idx, TRSBaseBitmap* srcImage) {
    auto* rs = dynamic_cast<TRSBitmap*>(srcImage);
    if (fMBitmap->IsVirtual()) {
        fMBitmap->SetImage(idx, rs);
        return;
    }
    if (!srcImage)
        return;
    SetRSBitmapEx(idx, srcImage, nullptr, false, false);
    ClearImageCache(idx);
    UpdateEx(false, false);
}

void TRSCustomMView::SetImage(int32_t idx, int32_t width, int32_t height, TRSPixelFormat PixelFormat) {
    TRSBitmap bmp(width, height, PixelFormat);
    bmp.Fill(0.0);
    SetImage(idx, &bmp);
}

void TRSCustomMView::SetImageEx(int32_t idx, TBitmap* srcImage) {
    if (!srcImage)
        return;
    TRSBitmap wrapper;
    wrapper.Assign(srcImage);
    if (fMBitmap->IsVirtual()) {
        fMBitmap->SetImage(idx, &wrapper);
        return;
    }
    SetRSBitmapEx(idx, &wrapper, nullptr, false, false);
}

void TRSCustomMView::SetImage(int32_t idx, TBitmap* srcImage) {
    SetImageEx(idx, srcImage);
    ClearImageCache(idx);
    UpdateEx(false, false);
}

std::unique_ptr<TRSBitmap> TRSCustomMView::MakeStoredThumbnail(TRSBaseBitmap* Source) {
    auto* src = dynamic_cast<TRSBitmap*>(Source);
    if (fParts->Layout->StoreType != TRSStoreType::rstThumb || !src || src->Width() < 1 || src->Height() < 1)
        return nullptr;
    const TPoint A = LoaderSize(false);
    const bool stretch =
        fParts->Layout->ThumbnailOptionsEx.Contains(TRSMThumbnailOptionEx::rstxStretchSmallImages);
    if (!stretch && src->Width() <= A.X && src->Height() <= A.Y)
        return nullptr;
    int32_t w = A.X, h = A.Y, vw = 0, vh = 0;
    CalcFitFillSize(src->Width(), src->Height(), A.X, A.Y, fParts->Layout->ThumbnailClipping, w, h, vw, vh);
    w = std::max(w, 1);
    h = std::max(h, 1);
    const bool differs =
        stretch ? (w != src->Width() || h != src->Height()) : (w < src->Width() || h < src->Height());
    if (!differs)
        return nullptr;
    // The caller's bitmap is never touched: the greying of transparent pixels and the
    // format change happen on a copy. A source that needs neither (most photos: 24 bits
    // without alpha) is resampled where it is: copying a full-size image only to read it
    // once cost as much as the resampling.
    const bool convert = fParts->Layout->ThumbnailResampleFilter != TResampleFilter::rfNone &&
                         src->PixelFormat() != TRSPixelFormat::rs24RGB &&
                         src->PixelFormat() != TRSPixelFormat::rs1g;
    const bool copied = convert || (src->PixelFormat() == TRSPixelFormat::rs24RGB && src->HasAlphaChannel());
    TRSBitmap copy;
    if (copied) {
        copy.Assign(src);
        if (convert)
            copy.SetPixelFormat(TRSPixelFormat::rs24RGB);
    }
    TRSBitmap& work = copied ? copy : *src;
    if (copied && work.PixelFormat() == TRSPixelFormat::rs24RGB && work.HasAlphaChannel()) {
        TRSBitmap* alpha = work.AlphaChannel();
        for (int32_t y = 0; y < work.Height(); ++y) {
            auto* row = static_cast<TRGB*>(work.GetScanLine(y));
            const auto* a = static_cast<const uint8_t*>(alpha->GetScanLine(y));
            for (int32_t x = 0; x < work.Width(); ++x)
                if (a[x] == 0)
                    row[x] = TRGB{128, 128, 128};
        }
    }
    auto thumb = std::make_unique<TRSBitmap>(w, h, work.PixelFormat());
    if (work.PixelFormat() == TRSPixelFormat::rs1g)
        ResampleBWBitmap(work, *thumb, TResampleFilter::rfFastLinear);
    else if (fParts->Layout->ThumbnailResampleFilter == TResampleFilter::rfNone ||
             work.PixelFormat() != TRSPixelFormat::rs24RGB)
        StretchNearest(&work, thumb.get());
    else
        ResampleBitmap(work, *thumb, fParts->Layout->ThumbnailResampleFilter);
    if (work.HasAlphaChannel()) {
        const TResampleFilter af = fParts->Layout->ThumbnailResampleFilter == TResampleFilter::rfNone
                                       ? TResampleFilter::rfFastLinear
                                       : fParts->Layout->ThumbnailResampleFilter;
        ResampleBitmap(*work.AlphaChannel(), *thumb->AlphaChannel(), af);
        thumb->AlphaChannel()->SyncFull();
    }
    return thumb;
}

void TRSCustomMView::SetRSBitmapEx(int32_t idx, TRSBaseBitmap* srcImage, TIOParams* Params, bool ParamsOnly,
                                   bool CallOnImageLoaded) {
    TRSImageInfo* info = ImageInfo(idx);
    if (!srcImage || !info || fMBitmap->IsVirtual())
        return;
    if (Params) {
        if (fParts->Layout->StoreType != TRSStoreType::rstNormal) {
            Params->SetTIFF_PhotoshopImageResources({});
            Params->SetTIFF_PhotoshopImageSourceData({});
        }
        if (TIOParams* own = fMBitmap->GetParams(idx))
            own->Assign(*Params);
        if (Params->FileType() == 2)
            info->Background = RGBToColor(Params->GIF_Background());
        else if (Params->FileType() == 8)
            info->Background = RGBToColor(Params->PNG_Background());
    }
    if (!ParamsOnly) {
        ClearImageCache(idx);
        std::unique_ptr<TRSBitmap> thumb = MakeStoredThumbnail(srcImage);
        TRSBitmap copy;
        TRSBitmap* store = thumb.get();
        if (!store) {
            store = dynamic_cast<TRSBitmap*>(srcImage);
            if (!store) {
                copy.Assign(srcImage);
                store = &copy;
            }
        }
        if (const TRSImageInfo* held = ImageInfo(idx);
            held && held->image && held->image == fParts->HeldImage)
            ReleaseHeldBitmap(true);
        fMBitmap->SetImage(idx, store);
        info = ImageInfo(idx);
    }
    if (Params) {
        info->ImageOriginalWidth = Params->OriginalWidth();
        info->ImageOriginalHeight = Params->OriginalHeight();
        if (GetGlobalSettings()->UseEXIFDateTime() && Params->EXIF_DateTimeOriginal2() > 0)
            info->CreateDate = Params->EXIF_DateTimeOriginal2();
    } else if (!ParamsOnly) {
        info->ImageOriginalWidth = srcImage->Width();
        info->ImageOriginalHeight = srcImage->Height();
    }
    if (idx == fParts->Sel->Current())
        CallBitmapChangeEvents(TRSChangeType::rsctGeneral);
    if (CallOnImageLoaded && OnImageLoaded)
        OnImageLoaded(this, idx);
}

void TRSCustomMView::SetImageRect(int32_t idx, TBitmap* srcImage, int32_t x1, int32_t y1, int32_t x2,
                                  int32_t y2) {
    if (!srcImage || idx < 0 || idx >= ImageCount() || fMBitmap->IsVirtual())
        return;
    TRSBitmap src;
    src.Assign(srcImage);
    x1 = std::min(x1, src.Width() - 1);
    x2 = std::min(x2, src.Width() - 1);
    y1 = std::min(y1, src.Height() - 1);
    y2 = std::min(y2, src.Height() - 1);
    auto cell = CopyBitmapRect(src, x1, y1, x2, y2);
    if (!cell)
        return;
    SetRSBitmapEx(idx, cell.get(), nullptr, false, false);
    if (TRSImageInfo* info = ImageInfo(idx)) {
        info->ImageOriginalWidth = src.Width();
        info->ImageOriginalHeight = src.Height();
    }
    ClearImageCache(idx);
    UpdateEx(false, false);
}

void TRSCustomMView::SetImageRect(int32_t idx, TRSBitmap* srcImage, int32_t x1, int32_t y1, int32_t x2,
                                  int32_t y2) {
    if (!srcImage || idx < 0 || idx >= ImageCount() || fMBitmap->IsVirtual())
        return;
    if (auto cell = CopyBitmapRect(*srcImage, x1, y1, x2, y2))
        SetImage(idx, cell.get());
}

} // namespace rs
