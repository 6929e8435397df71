// The page operations of TRSMultiBitmap: construction from images, transforms, blank and
// duplicate page removal, grid splitting, moving and filling from files.
#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

#include "graphics.h"
#include "imglist.h"
#include "rastrumproc.h"
#include "rsdirlist.h"
#include "rsformats.h"
#include "rsiomultiparams.h"
#include "rsioparams.h"
#include "rsmessages.h"
#include "rsmultibitmap.h"
#include "rssignatures.h"
#include "rsupdatelock.h"
#include "rsutils_text.h"
#include "rsvirtualimagelist.h"
#include "rsxbitmaps.h"
#include "stringlist.h"
#include "sysutils.h"

namespace rs {

namespace {

// Comma-separated extensions, lower-cased, without dots or spaces.
std::set<std::string> ExtensionList(const std::string& Text) {
    std::set<std::string> out;
    size_t start = 0;
    const std::string t = LowerCase(Text);
    // The test is <=, so text after the last comma is read even when it is empty; substr accepts a
    // start equal to the size. "tif, .JPG," gives tif, jpg and a last empty piece, which is
    // dropped.
    while (start <= t.size()) {
        size_t end = t.find(',', start);
        if (end == std::string::npos)
            end = t.size();
        std::string e = Trim(t.substr(start, end - start));
        // Removes every leading dot, so ".tif" and "tif" become the same key, matching the dotless
        // form FillFromDirectory looks up.
        while (!e.empty() && e.front() == '.')
            e.erase(0, 1);
        // Empty pieces stay out, so blank text gives an empty set, which FillFromDirectory reads
        // as "no filter".
        if (!e.empty())
            out.insert(e);
        start = end + 1;
    }
    return out;
}

// Keeps the update lock balanced across exceptions.
using UpdateLock = TUpdateLock<TRSCustomMultiBitmap>;

} // namespace

TRSMultiBitmap::TRSMultiBitmap() = default;

TRSMultiBitmap::TRSMultiBitmap(bool bCacheToDisk) : TRSCustomMultiBitmap(bCacheToDisk) {}

TRSMultiBitmap::TRSMultiBitmap(int32_t ImageWidth, int32_t ImageHeight, int32_t PageCount,
                               TRSPixelFormat ImagePixelFormat) {
    // A virtual call made during construction stops at this class: an AppendImage overridden
    // further down is not reached here. A PageCount of 0 or less leaves the container empty.
    for (int32_t i = 0; i < PageCount; ++i)
        AppendImage(ImageWidth, ImageHeight, ImagePixelFormat);
    // Adding the pages counts as a change, so the flag is cleared last; a new container starts out
    // unmodified.
    SetModified(false);
}

TRSMultiBitmap::TRSMultiBitmap(TRSCustomMultiBitmap* MBitmap) {
    Assign(MBitmap, true);
    SetModified(false);
}

void TRSMultiBitmap::Assign(TObject* Source, bool CopyParams) {
    // Every branch below empties this container before it copies, so taking itself as the source
    // would destroy what is to be copied.
    if (!Source || Source == this)
        return;
    const bool saved = ParamsEnabled();
    // The append calls consult ParamsEnabled to decide whether parameters are copied, so the
    // argument is passed on through that property.
    SetParamsEnabled(CopyParams);
    // A local guard puts the old setting back on every way out, including the early return for a
    // view's own container and an exception from loading or an unknown class.
    struct Restore {
        TRSMultiBitmap* c;
        bool v;
        ~Restore() { c->SetParamsEnabled(v); }
    } restore{this, saved};
    // Clear stands inside each branch, not ahead of the chain, so a source of an unknown class
    // raises with the present entries still in place.
    if (auto* b = dynamic_cast<TRSBitmap*>(Source)) {
        Clear();
        AppendImage(b);
    } else if (auto* tb = dynamic_cast<TBitmap*>(Source)) {
        Clear();
        AppendImage(tb);
    } else if (auto* m = dynamic_cast<TRSCustomMultiBitmap*>(Source)) {
        Clear();
        AppendImage(m);
    } else if (auto* owner = dynamic_cast<IRSMultiBitmapOwner*>(Source)) {
        TRSCustomMultiBitmap* images = owner->MultiBitmapImages();
        // The view itself is another object, so the check at the top does not catch it; its
        // container may still be this one, and clearing would empty both.
        if (images == this)
            return;
        // A view without a container still empties this one.
        Clear();
        if (images)
            AppendImage(images);
    } else if (auto* list = dynamic_cast<TCustomImageList*>(Source)) {
        Clear();
        for (int32_t i = 0; i < list->Count(); ++i) {
            TBitmap icon;
            // A picture that cannot be fetched is skipped, so there can be fewer pages than list
            // entries and their indexes need not agree.
            if (!list->GetIcon(i, icon))
                continue;
            // The icon keeps straight alpha in the fourth byte: it becomes the alpha channel.
            TRSBitmap b(&icon);
            b.SynchronizeRGBA(true, true);
            AppendImage(&b);
        }
    } else {
        throw ERSException(SMultiUnrecognizedSource());
    }
}

void TRSMultiBitmap::InsertTransitionFrames(int32_t Idx, int32_t iFrameCount, TRSTransitionType Effect,
                                            const TRect& StartRect, const TRect& EndRect,
                                            bool RectMaintainAspectRatio, int32_t iWidth, int32_t iHeight,
                                            bool bStretchSmall, TColor BackgroundColor,
                                            TResampleFilter ResamplingFilter, int32_t Smoothing,
                                            TRSTransitionTiming Timing) {
    if (IsVirtual() || iFrameCount < 1)
        return;
    // Idx equal to Count is allowed and means behind the last page. An empty container passes with
    // 0 and is refused by the page copy below.
    if (Idx < 0 || Idx > Count())
        throw ERSException(SMultiInvalidIndex());
    const bool panZoom = Effect == TRSTransitionType::rsttPanZoom;
    if (Idx == 0 && panZoom)
        throw ERSException(SMultiInvalidPanZoomIndex());
    TRastrumProc proc;
    TRSBitmap start, end, frame;
    const auto blank = [&](TRSBitmap& B, const TRSBitmap& Like) {
        // One negative side is enough to take both from the page: 800 x -1 gives the page's full
        // size, not a width of 800.
        const bool likeIt = iWidth < 0 || iHeight < 0;
        B.Allocate(likeIt ? Like.Width() : iWidth, likeIt ? Like.Height() : iHeight, TRSPixelFormat::rs24RGB);
        B.Fill(static_cast<double>(BackgroundColor));
    };
    bool startBlank = false, endBlank = false;
    // Both end images are copies made before anything is inserted, so the shifting of pages in the
    // loop below cannot change what the frames are drawn from.
    if (Idx == 0) {
        CopyToRSBitmap(0, &end);
        blank(start, end);
        startBlank = true;
    } else if (Idx == Count()) {
        CopyToRSBitmap(Count() - 1, &start);
        blank(end, start);
        endBlank = true;
    } else {
        CopyToRSBitmap(Idx - 1, &start);
        CopyToRSBitmap(Idx, &end);
    }
    // Pan and zoom has no neighbouring page to lead into, so both ends of the range are drawn as
    // frames, as if both sides were blank.
    if (panZoom)
        startBlank = endBlank = true;
    proc.PrepareTransitionBitmaps(&start, &end, Effect, StartRect, EndRect, RectMaintainAspectRatio, iWidth,
                                  iHeight, bStretchSmall, BackgroundColor, ResamplingFilter, Smoothing,
                                  Timing);
    const int32_t blanks = static_cast<int32_t>(startBlank) + static_cast<int32_t>(endBlank);
    // An end that is a real page is already in the container and gets no frame; a blank end does.
    // Four frames between two pages use step 20: 20, 40, 60, 80. From a blank the step is 25: 0,
    // 25, 50, 75; towards a blank 25, 50, 75, 100. Five pan frames run 0, 25, 50, 75, 100.
    const float step = 100.0f / static_cast<float>(iFrameCount + 1 - blanks);
    for (int32_t i = 1; i <= iFrameCount; ++i) {
        // With a blank start the first frame is the blank itself at 0 per cent, hence i - 1.
        const float progress = static_cast<float>(startBlank ? i - 1 : i) * step;
        proc.CreateTransitionBitmap(progress, &frame);
        // Each frame goes in behind the one before and pushes the old page Idx one place on. With
        // Idx 2 and three frames they become pages 2, 3 and 4, and the old page 2 becomes page 5.
        InsertImage(Idx + i - 1, &frame);
    }
}

// ---- page transforms ----

TRSBitmap* TRSMultiBitmap::PageBitmap(int32_t idx) {
    TRSBitmap* b = GetTRSBitmap(idx);
    // Turns a missing image into an exception, so the transforms use the result unchecked. Each of
    // them gives it back with ReleaseBitmap.
    if (!b)
        throw ERSException(SMultiCannotAccessImage());
    return b;
}

void TRSMultiBitmap::Flip(int32_t idx, TFlipDir Dir) {
    TRSBitmap* b = PageBitmap(idx);
    b->Flip(Dir);
    // The transform changed only the shared bitmap; releasing with true writes it to the store and
    // marks the page changed, which also empties its old hash.
    ReleaseBitmap(idx, true);
    Update();
}

void TRSMultiBitmap::Rotate(int32_t idx, double Angle, TRSAntialiasMode AntialiasMode,
                            TColor BackgroundColor) {
    TRSBitmap* b = PageBitmap(idx);
    b->OnProgress = OnProgress;
    b->Rotate(Angle, AntialiasMode, BackgroundColor);
    // The handler is only lent for this call. The bitmap is shared, so it must not go on reporting
    // to it after the release.
    b->OnProgress = nullptr;
    ReleaseBitmap(idx, true);
    Update();
}

void TRSMultiBitmap::Resample(int32_t idx, double ScaleBy, TResampleFilter FilterType) {
    TRSBitmap* b = PageBitmap(idx);
    b->OnProgress = OnProgress;
    b->Resample(ScaleBy, FilterType);
    b->OnProgress = nullptr;
    ReleaseBitmap(idx, true);
    Update();
}

void TRSMultiBitmap::Resample(int32_t idx, int32_t NewWidth, int32_t NewHeight, TResampleFilter FilterType,
                              bool MaintainAspectRatio, bool ShrinkOnly) {
    TRSBitmap* b = PageBitmap(idx);
    b->OnProgress = OnProgress;
    b->Resample(NewWidth, NewHeight, FilterType, MaintainAspectRatio, ShrinkOnly);
    b->OnProgress = nullptr;
    ReleaseBitmap(idx, true);
    Update();
}

void TRSMultiBitmap::ForAllPages(const std::function<void(int32_t)>& Op) {
    // Each page operation calls Update; the lock holds the view's refresh back until the whole run
    // is over, and it is undone even when a page raises.
    UpdateLock lock(*this);
    // The count is taken once, so Op must neither add nor remove pages. An empty container never
    // reaches the division by n.
    const int32_t n = Count();
    for (int32_t i = 0; i < n; ++i) {
        // Reports the share finished before page i: four pages give 0, 25, 50, 75, and 100 is not
        // sent.
        if (OnProgress)
            OnProgress(this, static_cast<int32_t>(static_cast<double>(i) / n * 100));
        Op(i);
    }
}

void TRSMultiBitmap::FlipAll(TFlipDir Dir) {
    // Goes through the virtual Flip, so a derived class's version is used. A page without pixels
    // raises and ends the run, with the earlier pages already changed.
    ForAllPages([&](int32_t i) { Flip(i, Dir); });
}
void TRSMultiBitmap::RotateAll(double Angle, TRSAntialiasMode AntialiasMode, TColor BackgroundColor) {
    ForAllPages([&](int32_t i) { Rotate(i, Angle, AntialiasMode, BackgroundColor); });
}
void TRSMultiBitmap::ResampleAll(double ScaleBy, TResampleFilter FilterType) {
    ForAllPages([&](int32_t i) { Resample(i, ScaleBy, FilterType); });
}
void TRSMultiBitmap::ResampleAll(int32_t NewWidth, int32_t NewHeight, TResampleFilter FilterType,
                                 bool MaintainAspectRatio, bool ShrinkOnly) {
    ForAllPages(
        [&](int32_t i) { Resample(i, NewWidth, NewHeight, FilterType, MaintainAspectRatio, ShrinkOnly); });
}

void TRSMultiBitmap::DuplicateCompressionInfo(bool IncludePDFInfo) {
    if (ParamsEnabled() && !IsVirtual())
        ParamsList()->DuplicateCompressionInfo(IncludePDFInfo);
}

// ---- page removal ----

int32_t TRSMultiBitmap::RemoveBlankPages(double Tolerance, bool Complete, bool LeftToRight) {
    if (IsVirtual())
        throw ERSException(SVirtualMultiBitmapUnsupported());
    auto proc = std::make_unique<TRastrumProc>();
    int32_t removed = 0;
    // For an empty container the downward start is -1, which the loop condition rejects at once.
    int32_t page = LeftToRight ? 0 : Count() - 1;
    while (page >= 0 && page < Count()) {
        bool blank = false;
        if (TRSBitmap* b = GetTRSBitmap(page)) {
            proc->SetAttachedRSBitmap(b);
            TRGB dominant{};
            // The analysis gives per cent and Tolerance is a share. A dominant colour of 97 gives
            // d = 0.97 and a rest of 0.03: blank at a Tolerance of 0.05, not at 0.02.
            const double d = proc->GetDominantColor(dominant) / 100.0;
            // The bitmap is detached before it is given back, so the analyser, which is reused for
            // the next page, does not hold on to a released image.
            proc->SetAttachedRSBitmap(nullptr);
            ReleaseBitmap(page, false);
            // A share that is no number (an empty analysis) counts as blank.
            blank = !(1 - d > Tolerance);
        }
        // A page without pixels cannot be judged and is kept, as a page that is not blank.
        if (blank) {
            DeleteImage(page);
            ++removed;
            // After a deletion the following page slides into this index, so going up the index
            // stays put; going down, the next page to look at is one lower.
            if (!LeftToRight)
                --page;
            continue;
        }
        // Without Complete only the unbroken run of blank pages at the starting end is removed.
        if (!Complete)
            break;
        page += LeftToRight ? 1 : -1;
    }
    return removed;
}

int32_t TRSMultiBitmap::RemoveDuplicates() {
    if (IsVirtual())
        throw ERSException(SVirtualMultiBitmapUnsupported());
    std::set<std::string> seen;
    int32_t removed = 0;
    int32_t i = 0;
    while (i < Count()) {
        std::string hash;
        try {
            hash = LowerCase(GetImageHash(i));
        } catch (const std::exception&) {
            // A page whose hash cannot be had is not known to repeat another: kept.
            hash.clear();
        }
        // The empty check comes first, or pages without a hash would count as copies of one
        // another. insert reports false for a hash already seen, so the first page of each kind
        // stays.
        if (!hash.empty() && !seen.insert(hash).second) {
            DeleteImage(i);
            ++removed;
            // The index stays, as the next page has moved into it. Hashes A B A A lose page 2
            // twice, leaving A B and returning 2.
            continue;
        }
        ++i;
    }
    return removed;
}

// ---- grids and rectangles ----

int32_t ForEachSplitCell(int32_t Width, int32_t Height, int32_t cellWidth, int32_t cellHeight,
                         int32_t maxCount, const std::function<void(int32_t x, int32_t y)>& Cell) {
    // A side of 0 or less would never move the loops forward.
    if (cellWidth < 1 || cellHeight < 1)
        return 0;
    int32_t made = 0;
    // 64-bit steps: a cell size near the int range never wraps round to a negative x.
    for (int64_t y = 0; y < Height; y += cellHeight)
        for (int64_t x = 0; x < Width; x += cellWidth) {
            // Both values are below the int32 sides of the grid, so narrowing them loses nothing.
            // A 100 x 50 grid with 40 x 40 cells gives x 0, 40, 80 on y 0 and 40: six calls.
            Cell(static_cast<int32_t>(x), static_cast<int32_t>(y));
            ++made;
            if (maxCount > 0 && made >= maxCount)
                return made;
        }
    return made;
}

int32_t TRSMultiBitmap::AppendSplit(TRSBitmap* SourceGrid, int32_t cellWidth, int32_t cellHeight,
                                    int32_t maxCount) {
    if (!SourceGrid || IsVirtual())
        return 0;
    return ForEachSplitCell(SourceGrid->Width(), SourceGrid->Height(), cellWidth, cellHeight, maxCount,
                            [&](int32_t x, int32_t y) {
                                // The page is added empty first, because SetImageRect only fills
                                // an entry that exists.
                                const int32_t page = AppendImage();
                                // The corners are inclusive, hence the - 1. In a source 100 wide,
                                // the cell of width 40 at x 80 asks for 80 to 119: its columns 0
                                // to 19 are copied, 20 to 39 stay 0.
                                SetImageRect(page, SourceGrid, x, y, x + cellWidth - 1, y + cellHeight - 1);
                            });
}

std::unique_ptr<TRSBitmap> CopyBitmapRect(TRSBitmap& Src, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // Worked out in 64 bits, since the distance between two int32 corners may not fit in an int32;
    // the size is checked before it is narrowed.
    const int64_t w = static_cast<int64_t>(x2) - x1 + 1;
    const int64_t h = static_cast<int64_t>(y2) - y1 + 1;
    if (w < 1 || h < 1 || w > INT32_MAX || h > INT32_MAX)
        return nullptr;
    auto cell =
        std::make_unique<TRSBitmap>(static_cast<int32_t>(w), static_cast<int32_t>(h), Src.PixelFormat());
    if (cell->Width() < 1)
        return nullptr;
    cell->Fill(0.0);
    // The pixels of this format are palette indexes and mean nothing without the source's colours.
    if (Src.PixelFormat() == TRSPixelFormat::rs8p)
        cell->AssignColorMap(Src.ColorMap());
    const bool alpha = Src.HasAlphaChannel();
    if (alpha)
        cell->AlphaChannel()->Fill(0.0);
    // Only the part of the rectangle that lies on the source is copied; the rest keeps the
    // fill above, wherever the corners are.
    const int64_t sx0 = std::max<int64_t>(x1, 0), sy0 = std::max<int64_t>(y1, 0);
    // Example with a source 100 wide and x from -5 to 4: the cell is 10 wide, source columns 0 to
    // 4 are copied to cell columns 5 to 9, and columns 0 to 4 keep the fill.
    const int64_t sx1 = std::min<int64_t>(x2, Src.Width() - 1);
    const int64_t sy1 = std::min<int64_t>(y2, Src.Height() - 1);
    // A rectangle wholly off the source fails this test and gives a cell of zeros, not nullptr.
    if (sx1 >= sx0 && sy1 >= sy0)
        Src.CopyRectTo(cell.get(), static_cast<int32_t>(sx0), static_cast<int32_t>(sy0),
                       static_cast<int32_t>(sx0 - x1), static_cast<int32_t>(sy0 - y1),
                       static_cast<int32_t>(sx1 - sx0 + 1), static_cast<int32_t>(sy1 - sy0 + 1), alpha);
    if (alpha)
        cell->AlphaChannel()->SyncFull();
    return cell;
}

void TRSMultiBitmap::SetImageRect(int32_t idx, TRSBitmap* srcImage, int32_t x1, int32_t y1, int32_t x2,
                                  int32_t y2) {
    if (!srcImage || IsVirtual() || !ValidIndex(idx))
        return;
    // When no cell can be made the page keeps the pixels it had.
    if (auto cell = CopyBitmapRect(*srcImage, x1, y1, x2, y2))
        StoreImage(idx, cell.get());
}

void TRSMultiBitmap::SetImageRect(int32_t idx, TBitmap* srcImage, int32_t x1, int32_t y1, int32_t x2,
                                  int32_t y2) {
    if (!srcImage || IsVirtual() || idx >= Count() || idx < 0)
        return;
    EnsureImageInfo(idx);
    const int32_t w = srcImage->Width(), h = srcImage->Height();
    // Must come before the limiting: an empty bitmap would give clamp an upper bound of -1, below
    // its lower bound, which is undefined.
    if (w < 1 || h < 1)
        return;
    auto limit = [](int32_t v, int32_t last) { return std::clamp(v, 0, last); };
    // For a width of 100, -10 to 150 becomes 0 to 99. A rectangle wholly past an edge shrinks to
    // that edge: 120 to 150 becomes the single column 99.
    x1 = limit(x1, w - 1);
    x2 = limit(x2, w - 1);
    y1 = limit(y1, h - 1);
    y2 = limit(y2, h - 1);
    // Limiting keeps the order of two values, so only corners passed in reverse order end here,
    // with the page untouched.
    if (x2 < x1 || y2 < y1)
        return;
    TRSImageInfo* info = Info(idx);
    // The old image is dropped while the record still points at it; the next line overwrites that
    // pointer.
    DeleteStoredImage(info);
    // AddBitmapRect takes a width and a height, so the inclusive corners need the + 1.
    info->image = RS_ImageList()->AddBitmapRect(srcImage, x1, y1, x2 - x1 + 1, y2 - y1 + 1);
    info->ImageOriginalWidth = w;
    info->ImageOriginalHeight = h;
    NotifyChanged(idx);
}

// ---- order ----

void TRSMultiBitmap::MoveImage(int32_t idx, int32_t destination) {
    if (IsVirtual())
        throw ERSException(SVirtualMultiBitmapsNotAvailable());
    // Only the lower end of destination is checked here; a value at or past Count is handed to
    // MoveRecord as it is.
    if (idx < 0 || idx >= Count() || destination < 0 || idx == destination)
        return;
    MoveRecord(idx, destination);
    // A move shifts other entries too, so the whole list is reported. With -1 no hash is emptied,
    // which is right because the pixels did not change.
    NotifyChanged(-1);
}

void TRSMultiBitmap::SwapImages(int32_t idx1, int32_t idx2) {
    // The indexes are passed on unchecked, and the change is reported even when both are the same.
    SwapRecords(idx1, idx2);
    NotifyChanged(-1);
}

// ---- filling ----

void TRSMultiBitmap::FillFromList(TStrings& ssFiles, const std::string& Directory) {
    UpdateLock lock(*this);
    const int32_t n = ssFiles.Count();
    for (int32_t i = 0; i < n; ++i) {
        if (OnProgress)
            OnProgress(this, static_cast<int32_t>(static_cast<double>(i) / n * 100));
        const std::string line = ssFiles.Strings(i);
        // Without a Directory each line is used as the complete file name.
        AppendImage(Directory.empty() ? line : AddPathDelimiter(Directory) + line);
    }
}

void TRSMultiBitmap::FillFromDirectory(const std::string& Directory, int32_t Limit, bool AllowUnknownFormats,
                                       const std::string& ExcludeExtensions, bool DetectFileFormat,
                                       const std::string& FilterMask, bool bGetHiddenFiles) {
    UpdateLock lock(*this);
    const std::set<std::string> exclude = ExtensionList(ExcludeExtensions);
    const std::set<std::string> filter = ExtensionList(FilterMask);
    TRSDirContent dir(AddPathDelimiter(Directory) + "*.*", true);
    std::string name;
    int32_t added = 0;
    while (dir.GetItem(name, true, false, bGetHiddenFiles)) {
        const std::string full = AddPathDelimiter(Directory) + name;
        // Brought to the form ExtensionList produces, lower case without the dot: "Scan.TIF" gives
        // "tif".
        std::string ext = LowerCase(ExtractFileExt(name));
        if (!ext.empty() && ext.front() == '.')
            ext.erase(0, 1);
        // The tests run from left to right and stop at the first success, so the file's format is
        // only detected when asked for. The rs:: is needed because the parameter of the same name
        // hides the function.
        const bool readable = AllowUnknownFormats ||
                              (DetectFileFormat && rs::DetectFileFormat(full, 0) != 0) ||
                              IsKnownFileFormat(full, false);
        // An excluded extension loses even when the filter names it. A file without an extension
        // passes the exclusion list but fails any filter that is not empty.
        if (!readable || exclude.count(ext) || (!filter.empty() && !filter.count(ext)))
            continue;
        // Checked after the filters, so only accepted files count towards Limit. 0 adds nothing
        // and a negative value means no limit.
        if (Limit >= 0 && added == Limit)
            break;
        const int32_t idx = AppendImage(full);
        ++added;
        if (TRSImageInfo* info = GetImageInfo(idx)) {
            // Size and dates come from the directory item just read, so they must be stored before
            // the next GetItem.
            info->FileSize = dir.FileSizeBytes();
            info->CreateDate = dir.CreateDate();
            info->EditDate = dir.EditDate();
        }
    }
}

} // namespace rs
