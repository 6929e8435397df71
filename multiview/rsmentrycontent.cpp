// What the thumbnail view's entries hold: their pixels, their stored facts and the container.
#include "rsmentrycontent.h"

#include <algorithm>
#include <string>

#include "rastrumview.h"
#include "rsdefs.h"
#include "rsdirlist.h"
#include "rsformats.h"
#include "rsioparams.h"
#include "rsmcelllook.h"
#include "rsmentryloader.h"
#include "rsmentrytexts.h"
#include "rsmessages.h"
#include "rsmlayoutsettings.h"
#include "rsmselection.h"
#include "rsmsgwords.h"
#include "rsmultibitmap.h"
#include "rsmviewtypes.h"
#include "rspdfviewer.h"
#include "rsresample.h"
#include "rssettings.h"
#include "rsutils_sys.h"
#include "rsxbitmaps.h"
#include "rsxlayers_layer.h"
#include "sysutils.h"

namespace rs {

namespace {
// Holds the host's update lock for its lifetime: the unlock refreshes once, also when the
// body throws.
struct THeldUpdates {
    explicit THeldUpdates(IRSMEntryContentHost& Host) : H(Host) { H.HoldUpdates(true); }
    ~THeldUpdates() { H.HoldUpdates(false); }
    // A copy would release the hold a second time.
    THeldUpdates(const THeldUpdates&) = delete;
    THeldUpdates& operator=(const THeldUpdates&) = delete;
    IRSMEntryContentHost& H;
};

// The text an image made from layer Index shows.
std::string LayerThumbnailText(TRSLayer& Layer, int32_t Index) {
    // The order decides: a name wins over everything, and an unnamed layer 0 is "Background" even
    // when it is a mask. An unnamed plain layer at index 3 gives "Layer 3".
    if (!Layer.Name().empty())
        return Layer.Name();
    if (Index == 0)
        return "Background";
    if (Layer.IsMask())
        return Layer.KindStr();
    return "Layer " + std::to_string(Index);
}
} // namespace

// ---------------------------------------------------------------------------------------
// The container

void TRSMEntryContent::Clear(bool ClearContainer, bool RebuildCaches) {
    TRSMultiBitmap& M = H.Container();
    // The selection and the running loads refer to entries by index, so both end before any entry
    // goes.
    H.Deselect();
    H.AbortLoads();
    if (ClearContainer) {
        // Going from the last entry to the first keeps the indexes still to be visited unchanged
        // by each removal.
        for (int32_t i = M.Count() - 1; i >= 0; --i)
            H.RemoveEntry(i);
        Sel.Anchor = 0;
        H.FreeOnDemandIOs();
        if (!M.IsVirtual()) {
            std::lock_guard<std::recursive_mutex> lock(CS);
            M.Clear();
        }
        H.SetShownCount(0);
    }
    if (RebuildCaches) {
        // The handles point into the display list that RenewDisplayCache replaces. They are
        // cleared first and under the same lock, so no entry is left with a handle into the old
        // list.
        std::lock_guard<std::recursive_mutex> lock(CS);
        for (int32_t i = 0; i < M.Count(); ++i)
            if (TRSImageInfo* info = M.GetImageInfo(i))
                info->cacheImage = nullptr;
        H.RenewDisplayCache(M.ImageCacheUseDisk(), M.ImageCacheSize());
    }
    H.Refresh(RebuildCaches);
    H.Changed();
}

// Selection and loads end while the old container is still in place; the change itself and the new
// shown count happen under one lock. Passing the container already in use changes nothing, not
// even the selection.
void TRSMEntryContent::SetExternal(TRSMultiBitmap* Value) {
    if (Value && Value == &H.Container())
        return;
    H.DeselectQuiet();
    H.AbortLoads();
    {
        std::lock_guard<std::recursive_mutex> lock(CS);
        // Display copies of the entries leaving are the old cache's: forget their handles.
        TRSMultiBitmap& Old = H.Container();
        for (int32_t i = 0; i < Old.Count(); ++i)
            if (TRSImageInfo* info = Old.GetImageInfo(i))
                info->cacheImage = nullptr;
        H.AdoptContainer(Value);
        H.SetShownCount(H.Container().Count());
        H.ForgetCheckedCount();
    }
    H.DropMIO();
    Sel.Forget();
    // The adopted entries stay. This call clears the copy handles they may bring along and renews
    // the display cache with the new container's own cache settings.
    Clear(false, true);
}

void TRSMEntryContent::Assign(TObject* Source, bool CopyParams) {
    TRSMultiBitmap& M = H.Container();
    // The refusal comes before anything is touched, so the view keeps its entries, selection and
    // display copies when this throws.
    if (M.IsVirtual())
        throw ERSException(SVirtualMultiBitmapUnsupported());
    // The loaders' indexes and the display copies name the entries being replaced.
    H.AbortLoads();
    H.DeselectQuiet();
    H.DropDisplayCopies();
    {
        std::lock_guard<std::recursive_mutex> lock(CS);
        M.Assign(Source, CopyParams);
    }
    H.SetShownCount(M.Count());
    H.ForgetCheckedCount();
    H.Refresh(true);
    H.ChangedEvent();
}

void TRSMEntryContent::AssignLayers(TRastrumView* Source, bool HighlightSel, bool DoClear,
                                    TRSMTextPos TextPos, bool Reversed) {
    if (!Source)
        return;
    THeldUpdates held(H);
    if (DoClear)
        Clear(true, true);
    const int32_t n = Source->LayersCount();
    // Without DoClear the layers' images follow those already there, so this offset is needed to
    // find a layer's image again below.
    const int32_t first = H.Container().Count();
    const int32_t caching = Source->LayersCaching();
    // Full-size copies are taken with a negative caching limit, with fewer layers than the limit,
    // or when the view stores full images anyway. With a limit of 10 and rstThumb, 9 layers are
    // copied in full and 10 are rendered at thumbnail size.
    const bool fullCopies = caching < 0 || n < caching || S.StoreType == TRSStoreType::rstNormal;
    const TPoint area = H.ImageArea();
    for (int32_t k = 0; k < n; ++k) {
        const int32_t li = Reversed ? n - 1 - k : k;
        TRSLayer* layer = Source->GetLayer(li);
        if (!layer)
            continue;
        TRSBitmap copy;
        TRSBitmap* own = fullCopies ? layer->Bitmap() : nullptr;
        if (own && own->Width() > 0 && own->Height() > 0)
            copy.Assign(own);
        else
            // A drawing without pixels of its own, or a thumbnail-sized rendering.
            layer->CopyToBitmap(copy, fullCopies ? 0 : std::max(area.X, 1),
                                fullCopies ? 0 : std::max(area.Y, 1), true, true);
        const int32_t idx = H.AppendEntry(&copy);
        H.SetEntryText(idx, TextPos, LayerThumbnailText(*layer, li));
    }
    if (!HighlightSel)
        return;
    // This undoes the order of the loop above: with first 2, n 4 and Reversed, layer 1 was
    // appended third and is image 2 + 4 - 1 - 1 = 4.
    const auto imageOf = [&](int32_t li) { return first + (Reversed ? n - 1 - li : li); };
    const int32_t current = Source->LayersCurrent();
    H.BeginSelect();
    for (int32_t li = 0; li < n; ++li)
        if (li != current && Source->GetLayer(li) && Source->GetLayer(li)->Selected())
            H.SelectEntry(imageOf(li));
    // The current layer's image goes last, so it is the one made current.
    if (current >= 0 && current < n)
        H.SelectEntry(imageOf(current));
    H.EndSelect();
    if (!Sel.EnableMultiSelect && current >= 0 && current < n)
        H.MakeCurrent(imageOf(current));
}

void TRSMEntryContent::AssignPdf(TObject* Source, bool HighlightSel, bool DoClear, TRSMTextPos TextPos,
                                 bool OnDemand) {
    // A source of another type throws before the view is cleared, so a wrong call loses no
    // entries.
    auto* viewer = dynamic_cast<TRSPdfViewerInteraction*>(Source);
    if (!viewer)
        throw ERSException(SMViewInvalidSource());
    THeldUpdates held(H);
    if (DoClear)
        Clear(true, true);
    const int32_t first = H.Container().Count();
    // A viewer without a valid document counts as having no pages; with DoClear the view then ends
    // up empty.
    const int32_t n = viewer->DocValid() ? viewer->PageCount() : 0;
    // Read before appending: an attached viewer follows the current image meanwhile.
    const int32_t current = viewer->PageIndex();
    for (int32_t i = 0; i < n; ++i) {
        const int32_t idx = H.AppendEntry(nullptr);
        if (OnDemand) {
            // The entry stays without pixels and only names its page, counted from 0, while the
            // text set below counts from 1: the first page is named with 0 and labelled with 1.
            H.Container().SetImageFileName(idx, std::string(PdfPagePrefix) + std::to_string(i));
        } else {
            TRSBitmap page;
            // A page that cannot be rendered keeps its blank entry, so the images after it still
            // line up with their pages.
            if (TRSMEntryLoader::RenderPdfPage(*viewer, i, page))
                SetImage(idx, &page);
        }
        H.SetEntryText(idx, TextPos, Format(GetMsgWord(TMsgLanguageWords::RSMsg_PageX), {i + 1}));
    }
    // A page index outside the document is pulled to its nearest end: 7 of 5 pages selects the
    // fifth, -1 the first. The test for n > 0 is needed because clamp requires its upper bound not
    // to be below the lower one.
    if (HighlightSel && n > 0)
        H.MakeCurrent(first + std::clamp(current, 0, n - 1));
}

int32_t TRSMEntryContent::AppendSplit(TRSBitmap* SourceGrid, int32_t cellWidth, int32_t cellHeight,
                                      int32_t maxCount) {
    if (!SourceGrid)
        return 0;
    THeldUpdates held(H);
    return ForEachSplitCell(SourceGrid->Width(), SourceGrid->Height(), cellWidth, cellHeight, maxCount,
                            [&](int32_t x, int32_t y) {
                                const int32_t idx = H.AppendBlank();
                                // Both corners belong to the cell, hence the - 1: a cell 32 wide
                                // at x = 64 covers the columns 64 to 95.
                                SetRect(idx, SourceGrid, x, y, x + cellWidth - 1, y + cellHeight - 1);
                            });
}

void TRSMEntryContent::InsertTransitionFrames(int32_t Idx, int32_t iFrameCount, TRSTransitionType Effect,
                                              const TRect& StartRect, const TRect& EndRect,
                                              bool RectMaintainAspectRatio, int32_t iWidth, int32_t iHeight,
                                              bool bStretchSmall, TColor BackgroundColor,
                                              TResampleFilter ResamplingFilter, int32_t Smoothing,
                                              TRSTransitionTiming Timing) {
    TRSMultiBitmap& M = H.Container();
    if (M.IsVirtual())
        throw ERSException(SVirtualMultiBitmapUnsupported());
    // The unlock, the refresh and the notice also follow a failure of the container.
    struct TRefresh {
        IRSMEntryContentHost& H;
        TRSMultiBitmap& M;
        const int32_t Before;
        ~TRefresh() {
            // The shown count grows by what was really inserted, also when the insertion stopped
            // early: 8 shown of 12 entries becomes 11 when the container now holds 15.
            H.SetShownCount(H.ShownCount() + M.Count() - Before);
            H.ForgetCheckedCount();
            H.HoldPaint(false);
            H.Refresh(true);
            H.Changed();
        }
    };
    // The hold is taken before the guard exists, whose destructor lifts it. The order of the
    // locals matters as well: the lock is declared after the guard and so released before the
    // guard refreshes the view.
    H.HoldPaint(true);
    TRefresh refresh{H, M, M.Count()};
    const int32_t before = M.Count();
    std::lock_guard<std::recursive_mutex> lock(CS);
    M.InsertTransitionFrames(Idx, iFrameCount, Effect, StartRect, EndRect, RectMaintainAspectRatio, iWidth,
                             iHeight, bStretchSmall, BackgroundColor, ResamplingFilter, Smoothing, Timing);
    // Queued and running loads of the entries behind the frames move with them.
    H.ShiftLoads(Idx, M.Count() - before);
}

// ---------------------------------------------------------------------------------------
// The pixels

void TRSMEntryContent::SetImage(int32_t idx, TRSBaseBitmap* srcImage) {
    TRSMultiBitmap& M = H.Container();
    // A virtual container is handed the image directly, without thumbnail, facts or refresh. The
    // cast turns a source that is no TRSBitmap into nullptr, and nullptr is passed on here, while
    // a normal container's entry is left alone by it.
    if (M.IsVirtual()) {
        M.SetImage(idx, dynamic_cast<TRSBitmap*>(srcImage));
        return;
    }
    if (!srcImage)
        return;
    SetRSBitmapEx(idx, srcImage, nullptr, false, false);
    H.DropDisplayCopy(idx);
    H.Refresh(false);
}

void TRSMEntryContent::SetBlank(int32_t idx, int32_t width, int32_t height, TRSPixelFormat PixelFormat) {
    TRSBitmap bmp(width, height, PixelFormat);
    bmp.Fill(0.0);
    // Going through SetImage applies the storing rule: with rstThumb a blank larger than the
    // thumbnail area is kept reduced, while the entry's original size still says width x height.
    SetImage(idx, &bmp);
}

// Stores without refreshing the view, so a caller that sets many entries can refresh once at the
// end; SetBitmap is the variant that refreshes each time.
void TRSMEntryContent::SetBitmapEx(int32_t idx, TBitmap* srcImage) {
    if (!srcImage)
        return;
    TRSBitmap wrapper;
    wrapper.Assign(srcImage);
    if (H.Container().IsVirtual()) {
        H.Container().SetImage(idx, &wrapper);
        return;
    }
    SetRSBitmapEx(idx, &wrapper, nullptr, false, false);
}

void TRSMEntryContent::SetBitmap(int32_t idx, TBitmap* srcImage) {
    SetBitmapEx(idx, srcImage);
    H.DropDisplayCopy(idx);
    H.Refresh(false);
}

// Returns the reduced image to keep instead of Source, or nullptr when Source is to be stored as
// it is: full images are wanted, it is no TRSBitmap or is empty, or its size would not change.
std::unique_ptr<TRSBitmap> TRSMEntryContent::StoredThumbnail(TRSBaseBitmap* Source) {
    auto* src = dynamic_cast<TRSBitmap*>(Source);
    if (S.StoreType != TRSStoreType::rstThumb || !src || src->Width() < 1 || src->Height() < 1)
        return nullptr;
    const TPoint A = H.StoredThumbnailArea();
    const bool stretch = S.ThumbnailOptionsEx.Contains(TRSMThumbnailOptionEx::rstxStretchSmallImages);
    if (!stretch && src->Width() <= A.X && src->Height() <= A.Y)
        return nullptr;
    int32_t w = A.X, h = A.Y, vw = 0, vh = 0;
    CalcFitFillSize(src->Width(), src->Height(), A.X, A.Y, S.ThumbnailClipping, w, h, vw, vh);
    // A very long picture can lose a side: 4000 x 10 fitted into 160 x 120 needs a height of 0.4,
    // and a bitmap needs at least one row.
    w = std::max(w, 1);
    h = std::max(h, 1);
    // With stretching any other size counts; without it only a reduction does, so a small image is
    // never enlarged.
    const bool differs =
        stretch ? (w != src->Width() || h != src->Height()) : (w < src->Width() || h < src->Height());
    if (!differs)
        return nullptr;
    // The caller's bitmap is never touched: the greying of transparent pixels and the
    // format change happen on a copy. A source that needs neither (most photos: 24 bits
    // without alpha) is resampled where it is: copying a full-size image only to read it
    // once cost as much as the resampling.
    const bool convert = S.ThumbnailResampleFilter != TResampleFilter::rfNone &&
                         src->PixelFormat() != TRSPixelFormat::rs24RGB &&
                         src->PixelFormat() != TRSPixelFormat::rs1g;
    // A 24-bit image with alpha is copied although its format fits, because the greying below
    // writes into its pixels. Without a copy, work is the caller's own bitmap and must only be
    // read.
    const bool copied = convert || (src->PixelFormat() == TRSPixelFormat::rs24RGB && src->HasAlphaChannel());
    TRSBitmap copy;
    if (copied) {
        copy.Assign(src);
        if (convert)
            copy.SetPixelFormat(TRSPixelFormat::rs24RGB);
    }
    TRSBitmap& work = copied ? copy : *src;
    // Resampling mixes neighbouring pixels, so whatever colour lies under alpha 0 would bleed into
    // the visible edge; the middle grey evens that out. Partly transparent pixels keep their
    // colour.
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
    // The thumbnail takes the format of the working bitmap, which also picks the resampler: rs1g
    // goes through the black and white one whatever filter is set, rfNone takes the nearest pixel,
    // and the rest uses the chosen filter.
    auto thumb = std::make_unique<TRSBitmap>(w, h, work.PixelFormat());
    if (work.PixelFormat() == TRSPixelFormat::rs1g)
        ResampleBWBitmap(work, *thumb, TResampleFilter::rfFastLinear);
    else if (S.ThumbnailResampleFilter == TResampleFilter::rfNone ||
             work.PixelFormat() != TRSPixelFormat::rs24RGB)
        StretchNearest(&work, thumb.get());
    else
        ResampleBitmap(work, *thumb, S.ThumbnailResampleFilter);
    // The alpha channel is resampled on its own and never by nearest pixel: with rfNone it still
    // gets rfFastLinear.
    if (work.HasAlphaChannel()) {
        const TResampleFilter af = S.ThumbnailResampleFilter == TResampleFilter::rfNone
                                       ? TResampleFilter::rfFastLinear
                                       : S.ThumbnailResampleFilter;
        ResampleBitmap(*work.AlphaChannel(), *thumb->AlphaChannel(), af);
        thumb->AlphaChannel()->SyncFull();
    }
    return thumb;
}

// The setters for normal containers end here. It stores the parameters, then the pixels, then the
// facts taken from either, and sends the notices last, when the entry is complete. It does not
// refresh the view; that is left to the caller.
void TRSMEntryContent::SetRSBitmapEx(int32_t idx, TRSBaseBitmap* srcImage, TIOParams* Params, bool ParamsOnly,
                                     bool CallOnImageLoaded) {
    TRSMultiBitmap& M = H.Container();
    TRSImageInfo* info = M.GetImageInfo(idx);
    if (!srcImage || !info || M.IsVirtual())
        return;
    if (Params) {
        // When full images are not kept, these blocks are removed from the caller's own Params,
        // before the entry gets its copy of them.
        if (S.StoreType != TRSStoreType::rstNormal) {
            Params->SetTIFF_PhotoshopImageResources({});
            Params->SetTIFF_PhotoshopImageSourceData({});
        }
        if (TIOParams* own = M.GetParams(idx))
            own->Assign(*Params);
        // Only GIF and PNG files bring a background colour; with other types the entry keeps the
        // one it has.
        if (Params->FileType() == ft::GIF)
            info->Background = RGBToColor(Params->GIF_Background());
        else if (Params->FileType() == ft::PNG)
            info->Background = RGBToColor(Params->PNG_Background());
    }
    if (!ParamsOnly) {
        H.DropDisplayCopy(idx);
        std::unique_ptr<TRSBitmap> thumb = StoredThumbnail(srcImage);
        TRSBitmap copy;
        // store only borrows its bitmap: the thumbnail, the caller's image or the converted copy.
        // The first and the last are locals of this method that must outlive the SetImage call, so
        // they are declared out here.
        TRSBitmap* store = thumb.get();
        if (!store) {
            store = dynamic_cast<TRSBitmap*>(srcImage);
            if (!store) {
                copy.Assign(srcImage);
                store = &copy;
            }
        }
        // The host may still hold the very image that is about to be replaced; it must let go
        // first or it would be left with a pointer to the old one.
        if (const TRSImageInfo* held = M.GetImageInfo(idx);
            held && held->image && held->image == H.HeldImage())
            H.ReleaseHeldImage();
        M.SetImage(idx, store);
        info = M.GetImageInfo(idx);
    }
    // Loaded images take their original size from the parameters, since the pixels handed in may
    // already be reduced. Without parameters the source's size counts, not the stored thumbnail's:
    // a 4000 x 3000 source is noted as such. Parameters alone update the facts and leave the
    // pixels.
    if (Params) {
        info->ImageOriginalWidth = Params->OriginalWidth();
        info->ImageOriginalHeight = Params->OriginalHeight();
        // The date replaces the entry's creation date only when the setting asks for it and the
        // file carries one; otherwise the earlier date stays.
        if (GetGlobalSettings()->UseEXIFDateTime() && Params->EXIF_DateTimeOriginal2() > 0)
            info->CreateDate = Params->EXIF_DateTimeOriginal2();
    } else if (!ParamsOnly) {
        info->ImageOriginalWidth = srcImage->Width();
        info->ImageOriginalHeight = srcImage->Height();
    }
    if (idx == Sel.Current())
        H.CurrentBitmapChanged();
    if (CallOnImageLoaded)
        H.ImageLoaded(idx);
}

bool TRSMEntryContent::TakesRect(int32_t idx, const void* Source) {
    TRSMultiBitmap& M = H.Container();
    return Source && idx >= 0 && idx < M.Count() && !M.IsVirtual();
}

void TRSMEntryContent::SetRect(int32_t idx, TBitmap* srcImage, int32_t x1, int32_t y1, int32_t x2,
                               int32_t y2) {
    if (!TakesRect(idx, srcImage))
        return;
    TRSMultiBitmap& M = H.Container();
    TRSBitmap src;
    src.Assign(srcImage);
    // Corners beyond the right or bottom edge are pulled back to the last pixel: x2 = 500 in a
    // bitmap 300 wide becomes 299. When no rectangle can be copied, the entry keeps its image.
    x1 = std::min(x1, src.Width() - 1);
    x2 = std::min(x2, src.Width() - 1);
    y1 = std::min(y1, src.Height() - 1);
    y2 = std::min(y2, src.Height() - 1);
    auto cell = CopyBitmapRect(src, x1, y1, x2, y2);
    if (!cell)
        return;
    SetRSBitmapEx(idx, cell.get(), nullptr, false, false);
    // This replaces the size SetRSBitmapEx has just noted: a 32 x 32 cell of a 320 x 200 bitmap is
    // recorded here as 320 x 200. The TRSBitmap variant below keeps the cell's own size.
    if (TRSImageInfo* info = M.GetImageInfo(idx)) {
        info->ImageOriginalWidth = src.Width();
        info->ImageOriginalHeight = src.Height();
    }
    H.DropDisplayCopy(idx);
    H.Refresh(false);
}

void TRSMEntryContent::SetRect(int32_t idx, TRSBitmap* srcImage, int32_t x1, int32_t y1, int32_t x2,
                               int32_t y2) {
    if (!TakesRect(idx, srcImage))
        return;
    if (auto cell = CopyBitmapRect(*srcImage, x1, y1, x2, y2))
        SetImage(idx, cell.get());
}

// ---------------------------------------------------------------------------------------
// The stored facts

void TRSMEntryContent::SetFileSize(int32_t idx, int64_t Value) {
    // An index without a record is ignored, as in the date setters and SetID.
    if (TRSImageInfo* info = H.Container().GetImageInfo(idx))
        info->FileSize = Value;
}

void TRSMEntryContent::SetCreateDate(int32_t idx, TDateTime Value) {
    if (TRSImageInfo* info = H.Container().GetImageInfo(idx))
        info->CreateDate = Value;
}

void TRSMEntryContent::SetEditDate(int32_t idx, TDateTime Value) {
    if (TRSImageInfo* info = H.Container().GetImageInfo(idx))
        info->EditDate = Value;
}

void TRSMEntryContent::SetID(int32_t idx, int32_t Value) {
    TRSImageInfo* info = H.Container().GetImageInfo(idx);
    if (!info)
        return;
    info->ID = Value;
    // An entry given an ID loses its file name, unless the name starts with "WPD:". Searching from
    // position 0 backwards tests the start alone; the text further on in a name does not count.
    if (info->Filename.rfind("WPD:", 0) != 0)
        info->Filename.clear();
}

TRSFolderImageType TRSMEntryContent::ImageType(int32_t idx) {
    const TRSImageInfo* info = H.Container().GetImageInfo(idx);
    if (!info)
        return TRSFolderImageType::rsftSupportedImage;
    // The source type is asked before the name, so a folder whose name ends like a picture file
    // still counts as a folder. Device icons count as folders too.
    if (info->SourceType == TRSSourceType::rsstFolderIcon ||
        info->SourceType == TRSSourceType::rsstDeviceIcon)
        return TRSFolderImageType::rsftFolder;
    return IsKnownFileFormat(info->Filename, false) ? TRSFolderImageType::rsftSupportedImage
                                                    : TRSFolderImageType::rsftFile;
}

std::string TRSMEntryContent::FileNameResolved(int32_t idx, bool ResolveLinks) {
    const std::string name = H.Container().GetImageFileName(idx);
    return ResolveLinks && !name.empty() ? ResolveShellLink(name) : name;
}

// ---------------------------------------------------------------------------------------
// The texts and the selection

void TRSMEntryContent::SetAllText(TRSRastrumMViewDefaultText TopText, TRSRastrumMViewDefaultText InfoText,
                                  TRSRastrumMViewDefaultText BottomText) {
    THeldUpdates held(H);
    TRSMultiBitmap& M = H.Container();
    const std::string top = TextTokenOf(TopText), info = TextTokenOf(InfoText),
                      bottom = TextTokenOf(BottomText);
    for (int32_t i = 0; i < M.Count(); ++i)
        if (TRSImageInfo* r = M.GetImageInfo(i)) {
            r->TopText = top;
            r->InfoText = info;
            r->BottomText = bottom;
        }
    // An area without a kind goes; one that now shows a text gets its room back.
    const auto room = [](int32_t& Height, TRSRastrumMViewDefaultText Kind) {
        // No text gives height 0, and only a height of 0 is replaced when a text returns: 20 stays
        // 20, while an area switched off and on again gets -13 and not its earlier height.
        if (Kind == TRSRastrumMViewDefaultText::rsdtNone)
            Height = 0;
        else if (Height == 0)
            Height = -13;
    };
    room(S.TopTextHeight, TopText);
    room(S.InfoTextHeight, InfoText);
    room(S.BottomTextHeight, BottomText);
}

void TRSMEntryContent::CopySelection(int32_t SourceCount,
                                     const std::function<std::vector<int32_t>()>& SourceSelected) {
    // The selection is copied index by index, which makes sense only between lists of equal
    // length. SourceSelected is not called at all when this test fails.
    if (SourceCount != H.Container().Count() || !Sel.EnableMultiSelect)
        return;
    H.DeselectQuiet();
    const bool was = Sel.MultiSelecting;
    // With this flag on, each added entry joins those before it. The earlier value is put back on
    // both ways out, so a throwing source does not leave the view in multi-selection.
    Sel.MultiSelecting = true;
    try {
        for (int32_t idx : SourceSelected())
            H.AddToSelection(idx);
    } catch (...) {
        Sel.MultiSelecting = was;
        throw;
    }
    Sel.MultiSelecting = was;
    H.Refresh(false);
    // The steps above are meant to be one change, so the view is refreshed and the notice sent
    // once, after the last entry.
    H.SelectionChanged();
}

// ---------------------------------------------------------------------------------------
// The drawing

void TRSMEntryContent::Restyled(bool Changed, bool ClearCaches) {
    if (!Changed)
        return;
    // Copies are dropped only for a change that shows in them, as making them again costs a pass
    // over the images; other changes just need the repaint.
    if (ClearCaches)
        H.DropDisplayCopies();
    H.Repaint();
}

void TRSMEntryContent::SetFrames(const TBitmap* Frame, const TBitmap* FrameSelected, const TRect& FrameRect) {
    L.SetThumbnailFrames(Frame, FrameSelected, FrameRect);
    // New frames are not compared with the old ones, so each call drops all display copies; set
    // them once and not per entry.
    H.DropDisplayCopies();
    H.Repaint();
}

} // namespace rs
