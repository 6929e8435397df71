// The thumbnail view's loading: the request queue that painting fills, the starter thread
// that hands requests to at most ThreadPoolSize asynchronous I/O components, the
// completion that stores a finished image under the loader lock and asks the window to
// repaint its cell, the synchronous load, and the placeholder pictures.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "graphics.h"
#include "rastrumio.h"
#include "rsdefs.h"
#include "rsformats.h"
#include "rsico.h"
#include "rsioparams.h"
#include "rsmath.h"
#include "rsmcaches.h"
#include "rsmdisplaycaches.h"
#include "rsmessages.h"
#include "rsmlayoutsettings.h"
#include "rsmloaderpool.h"
#include "rsmloadqueue.h"
#include "rsmview.h"
#include "rsmview_hosts_p.h"
#include "rsmview_p.h"
#include "rsresample.h"
#include "rsutils_sys.h"
#include "rsutils_text.h"
#include "rsxbitmaps.h"
#include "rsxshellthumbnails.h"
#include "rsxwpd.h"
#include "shellicons.h"

namespace rs {

namespace {
// Notices the loader posts to the window (our own identifiers, after the view's 8034/8035).
constexpr int32_t kNoticeCellLoaded = 8036;
constexpr int32_t kNoticeRemoveUnreadable = 8037;
constexpr int32_t kNoticeIconWanted = 8040;
// The desktop's stock icons of device objects: a document, a folder, a device.
constexpr int32_t kStockIconDocument = 0;
constexpr int32_t kStockIconFolder = 3;
constexpr int32_t kStockIconDevice = 99;
} // namespace

static_assert(TRSCustomMView::kDeferredRequest == TRSMLoadQueue::kDeferred);

namespace {

// The desktop's standard and large icon sizes.
constexpr int32_t kStandardIconSize = 32;
constexpr int32_t kLargeIconSize = 256;

// The desktop's icon of File at Size into Bitmap; a large icon that the theme has only small
// (a small picture in the corner of the square) gives way to the standard one. Qt renders
// icons on the window's thread only: any other thread takes the icon of the file's type from
// those rendered before, and sets Pending when the type's icon still has to be rendered there.
bool DesktopIconToBitmap(const std::string& File, int32_t Size, TRSBitmap& Bitmap, bool WindowThread,
                         bool& Pending) {
    Pending = false;
    const auto take = [&](int32_t S, int32_t Mode) {
        if (WindowThread) {
            const std::unique_ptr<TRSIconPixels> icon = GetFileShellIcon(File, S);
            return IconHandleToBitmap(icon.get(), Bitmap, Mode);
        }
        TRSIconPixels icon;
        const TRSIconLookup kept = LookupRenderedFileIcon(File, S, icon);
        Pending = kept == TRSIconLookup::NotRendered;
        return kept == TRSIconLookup::Found && IconHandleToBitmap(&icon, Bitmap, Mode);
    };
    if (Size > kStandardIconSize && take(Size, RSIcoFailLarge) && Bitmap.Width() > 10)
        return true;
    return !Pending && take(kStandardIconSize, RSIcoNoCheck);
}

// A file or folder whose attributes can be read.
bool PathExists(const std::string& Name) {
    struct stat st {};
    return !Name.empty() && ::stat(Name.c_str(), &st) == 0;
}

// The built-in pages: 180 x 240, a blank page with a turned corner, or one torn across.
void DrawBuiltInPage(TRSBitmap& Bitmap, bool Torn) {
    TBitmap page(180, 240);
    TCanvas& c = *page.Canvas();
    c.Brush().SetStyle(TBrushStyle::bsSolid);
    c.Brush().SetColor(clWhite);
    c.FillRect(TRect{0, 0, 180, 240});
    c.Pen().SetStyle(TPenStyle::psSolid);
    c.Pen().SetWidth(2);
    c.Pen().SetColor(ToColor(0x909090));
    if (!Torn) {
        c.Polygon({{1, 1}, {134, 1}, {178, 45}, {178, 238}, {1, 238}});
        c.Brush().SetColor(ToColor(0xE0E0E0));
        c.Polygon({{134, 1}, {134, 45}, {178, 45}});
        Bitmap.Assign(&page);
        return;
    }
    // Upper part and lower part of the page with a jagged gap between them.
    std::vector<TPoint> upper{{1, 1}, {178, 1}, {178, 104}};
    std::vector<TPoint> lower{{1, 238}, {134, 238}, {178, 194}, {178, 128}};
    for (int32_t x = 165; x >= 1; x -= 15) {
        const int32_t dy = (x / 15) % 2 == 0 ? 0 : 12;
        upper.push_back({x, 104 + dy});
        lower.push_back({x, 128 + dy});
    }
    upper.push_back({1, 104});
    lower.push_back({1, 128});
    c.Polygon(upper);
    c.Polygon(lower);
    c.Brush().SetColor(ToColor(0xE0E0E0));
    c.Polygon({{134, 238}, {134, 194}, {178, 194}});
    Bitmap.Assign(&page);
}

} // namespace

// One loader: its component (asynchronous, working on Bitmap) and the entry it loads
// (rsmloaderpool.h). Freeing it waits for the component's worker.
struct TRSMLoader final : TRSMLoaderSlot {
    TRSBitmap Bitmap;
    std::unique_ptr<TRastrumIO> IO;
};

void TRSCustomMView::MakeLoaderPool() {
    fParts->Loads->MakePool(*fParts->PoolHost).Start();
}

class TRSCustomMView::TLoadHost final : public IRSMLoadingHost {
  public:
    explicit TLoadHost(TRSCustomMView& View) : V(View) {}
    TRSImageInfo* LoadEntry(int32_t idx) override { return V.ImageInfo(idx); }
    bool LoadEntriesFixed() override { return V.fMBitmap->IsVirtual(); }
    bool LoadsByID(const TRSImageInfo& Info) override { return V.LoadsByID(Info); }
    TPoint LoadSizeNow(bool Cell) override {
        return V.ThumbSizeInfo(Cell ? TRSThumbSizeType::itsCell : TRSThumbSizeType::itsImage, !Cell);
    }
    void LoadParamsPrepared(int32_t idx, TIOParams& Params) override {
        if (V.OnCreateParams)
            V.OnCreateParams(&V, idx, Params);
    }

  private:
    TRSCustomMView& V;
};

std::unique_ptr<IRSMLoadingHost> TRSCustomMView::NewLoadHost(TRSCustomMView& View) {
    return std::make_unique<TLoadHost>(View);
}

int32_t TRSCustomMView::ThreadPoolSize() const {
    return fParts->Loads->Pool().Size;
}

void TRSCustomMView::SetThreadPoolSize(int32_t Value) {
    fParts->Loads->Pool().Size = std::max(0, Value);
}

int32_t TRSCustomMView::JobsRunning() const {
    return fParts->Loads->Pool().Running();
}

int32_t TRSCustomMView::JobsWaiting() const {
    return fParts->Loads->Pool().Waiting();
}

int32_t TRSCustomMView::JobsRunningPeak() const {
    return fParts->Loads->Pool().Peak();
}

// ---------------------------------------------------------------------------------------
// The queue

bool TRSCustomMView::UsesDesktopThumbnail(const std::string& FileName) const {
    return fParts->Loads->UsesDesktopThumbnail(FileName);
}

bool TRSCustomMView::TriesDesktopThumbnailFirst(TRSSourceType St) const {
    return fParts->Loads->TriesDesktopThumbnailFirst(St);
}

bool TRSCustomMView::LoaderWicFastLoading(const std::string& FileName, bool FullResolution) const {
    return fParts->Loads->UsesWicFastLoading(FileName, FullResolution);
}

TPoint TRSCustomMView::LoaderSize(bool Cell) const {
    return fParts->Loads->Size(Cell);
}

bool TRSCustomMView::LoadPending(int32_t idx) {
    return fParts->Loads->Pending(idx);
}

bool TRSCustomMView::RequestImage(int32_t idx, int32_t Position) {
    return fParts->Loads->Request(idx, Position);
}

void TRSCustomMView::CancelImageLoad(int32_t idx) {
    fParts->Loads->Cancel(idx);
}

void TRSCustomMView::ShiftLoadIndexes(int32_t From, int32_t Delta) {
    fParts->Loads->Shift(From, Delta);
}

void TRSCustomMView::AbortAllLoads() {
    fParts->Loads->AbortAll();
}

void TRSCustomMView::StopLoaders() {
    fParts->Loads->Stop();
}

// ---------------------------------------------------------------------------------------
// Reading parameters

void TRSCustomMView::PrepareLoadParams(int32_t idx, TIOParams& Params, bool FullResolution,
                                       bool AllowThumbnail) {
    fParts->Loads->PrepareParams(idx, Params, FullResolution, AllowThumbnail);
}

// ---------------------------------------------------------------------------------------
// The starter thread

void TRSCustomMView::StartOneRequest(int32_t idx) {
    const TRSImageInfo* info = ImageInfo(idx);
    if (!info || info->image)
        return;
    auto loader = std::make_unique<TRSMLoader>();
    TRSMLoader* l = loader.get();
    l->Tag = idx;
    try {
        l->IO = std::make_unique<TRastrumIO>(nullptr);
        l->IO->SetAttachedRSBitmap(&l->Bitmap);
        l->IO->SetBackground(info->Background);
        const bool allowThumb = fParts->Loads->LargeImageMethod == TRSMLargeImageMethod::rsliThumbnail &&
                                fParts->Layout->StoreType != TRSStoreType::rstNormal &&
                                info->FileSize > fParts->Queue->DeproritizeLargeImages;
        PrepareLoadParams(idx, l->IO->Params(), false, allowThumb);
        l->IO->SetAsyncMode(true);
        l->IO->OnAsyncCallDone = [this, l](TObject*, const TRSIOAsyncResult&) { ImageLoadFinished(l); };
        std::string name = info->Filename;
        if (OnGetLoadFilename)
            OnGetLoadFilename(this, idx, name);
        fParts->Loads->Pool().Adopt(std::move(loader), idx);
        if (TriesDesktopThumbnailFirst(info->SourceType) && name.find("::") == std::string::npos) {
            // The desktop's thumbnail, made at once on this thread; without one the file is
            // decoded below.
            const TPoint A = LoaderSize(false);
            if (LoadShellThumbnail(name, &l->Bitmap, A.X, A.Y, true)) {
                if (fParts->Loads->IOOptionsEx.Contains(TRSMIOOptionEx::rsixWantParams)) {
                    // The header only, here: a file whose header this library cannot read
                    // keeps its thumbnail all the same.
                    l->IO->SetAsyncMode(false);
                    l->IO->ParamsFromFile(name, true);
                    l->IO->SetAsyncMode(true);
                }
                l->IO->SetAborting(false);
                ImageLoadFinished(l);
                fParts->Loads->Pool().UpdateCounters();
                return;
            }
        }
        if (fParts->Layout->ThumbnailOptionsEx.Contains(TRSMThumbnailOptionEx::rstxOnlyShowIcons)) {
            // No picture is decoded: the completion gives the entry its icon, and the file's
            // header is read (here) only for rsixWantParams.
            if (fParts->Loads->IOOptionsEx.Contains(TRSMIOOptionEx::rsixWantParams)) {
                l->IO->SetAsyncMode(false);
                l->IO->ParamsFromFile(name, true);
                l->IO->SetAsyncMode(true);
            } else {
                l->IO->Params().SetDefaultParams();
            }
            ImageLoadFinished(l);
            fParts->Loads->Pool().UpdateCounters();
            return;
        }
        ++fParts->Loads->DecodeCount;
        if (UsesDesktopThumbnail(name)) {
            // Made at once on this thread; the completion stores it.
            const TPoint A = LoaderSize(false);
            l->IO->SetAborting(!LoadShellThumbnail(name, &l->Bitmap, A.X, A.Y, true));
            ImageLoadFinished(l);
            fParts->Loads->Pool().UpdateCounters();
            return;
        }
        l->IO->SetWicFastLoading(LoaderWicFastLoading(name, false));
        if (fParts->Loads->IOOptionsEx.Contains(TRSMIOOptionEx::rsixLoadOnlyByFileExt))
            l->IO->LoadFromFile(name, false);
        else
            l->IO->LoadFromFileAuto(name);
        // A read that ended without reaching a worker (a missing file fails at once) is
        // finished here. A worker's call counts until its completion has returned, and
        // the completion needs the lock this thread holds, so it cannot be missed.
        if (l->IO->AsyncRunning() == 0 && l->Tag >= 0)
            ImageLoadFinished(l);
    } catch (...) {
        // A read that could not even start is a failed read (the entry gets its
        // placeholder, or is removed with rsixRemoveCorrupted).
        if (l->IO && l->Tag >= 0) {
            l->IO->SetAborting(true);
            ImageLoadFinished(l);
        }
        l->Tag = TRSMLoaderSlot::kFinished;
    }
    fParts->Loads->Pool().UpdateCounters();
}

void TRSCustomMView::ImageLoadFinished(TRSMLoader* Loader) {
    if (fDestroying) {
        fParts->Loads->Pool().Complete(*Loader, nullptr);
        return;
    }
    // Icons only: nothing was decoded, and the entry shows its icon with the parameters of
    // its header when they were read.
    const bool iconOnly =
        fParts->Layout->ThumbnailOptionsEx.Contains(TRSMThumbnailOptionEx::rstxOnlyShowIcons);
    const bool failed = !iconOnly && (Loader->IO->Aborting() || Loader->Bitmap.Width() == 0);
    TRSSourceType st = TRSSourceType::rsstDefault;
    const bool removeUnreadable = fParts->Loads->IOOptionsEx.Contains(TRSMIOOptionEx::rsixRemoveCorrupted);
    if (((failed && !removeUnreadable) || iconOnly) && Loader->Tag >= 0) {
        std::lock_guard<std::recursive_mutex> lock(fParts->ThreadCS);
        LoadPlaceholderImage(Loader->Bitmap, Loader->Tag, st);
    }
    const bool keepParams = !failed && (!iconOnly || Loader->IO->Params().FileType() != 0);
    std::unique_ptr<TRSBitmap> thumb;
    if (!failed && !iconOnly)
        thumb = MakeStoredThumbnail(&Loader->Bitmap);
    int32_t noted = -1, notice = kNoticeCellLoaded;
    bool iconWanted = false;
    fParts->Loads->Pool().Complete(*Loader, [&](int32_t idx) {
        TRSImageInfo* info = ImageInfo(idx);
        if (idx >= 0 && info) {
            if (failed && removeUnreadable) {
                // Stored nothing: the window's thread removes the entry (found again by
                // its name, whatever was inserted or removed meanwhile).
                notice = kNoticeRemoveUnreadable;
                fParts->Unreadable.push_back(info->Filename);
            } else {
                if (info->SourceType != TRSSourceType::rsstFolderIcon &&
                    info->SourceType != TRSSourceType::rsstDeviceIcon)
                    info->SourceType = st;
                SetRSBitmapEx(idx, thumb ? thumb.get() : &Loader->Bitmap,
                              keepParams ? &Loader->IO->Params() : nullptr, false, true);
            }
            noted = idx;
        }
        iconWanted = !fParts->IconWanted.empty();
        fParts->AllDisplayed = false;
    });
    if (noted >= 0)
        PostNotice(notice, noted);
    if (iconWanted)
        PostNotice(kNoticeIconWanted, 0);
}

void TRSCustomMView::FillWantedIcons() {
    std::lock_guard<std::recursive_mutex> lock(fParts->ThreadCS);
    std::vector<std::string> names;
    names.swap(fParts->IconWanted);
    for (const std::string& name : names)
        for (int32_t i = 0; i < ImageCount(); ++i) {
            TRSImageInfo* info = ImageInfo(i);
            // Only an entry still showing the page it got meanwhile.
            if (!info || info->Filename != name || info->SourceType != TRSSourceType::rsstFileIcon ||
                (!info->image && !info->cacheImage))
                continue;
            TRSBitmap bmp;
            TRSSourceType st = TRSSourceType::rsstDefault;
            LoadPlaceholderImage(bmp, i, st);
            info->SourceType = st;
            SetRSBitmapEx(i, &bmp, nullptr, false, true);
            InvalidateImage(i);
        }
}

void TRSCustomMView::NoticeMessage(int32_t Msg, int32_t Param) {
    if (fDestroying)
        return;
    if (Msg == kNoticeRemoveUnreadable) {
        std::vector<std::string> names;
        {
            std::lock_guard<std::recursive_mutex> lock(fParts->ThreadCS);
            names.swap(fParts->Unreadable);
        }
        bool removed = false;
        for (const std::string& name : names)
            for (int32_t i = ImageCount() - 1; i >= 0; --i)
                if (const TRSImageInfo* info = ImageInfo(i);
                    info && info->Filename == name && !info->image && !info->cacheImage) {
                    removed = RemoveImage(i, false) || removed;
                    break;
                }
        if (removed)
            UpdateEx(false, false);
        return;
    }
    if (Msg == kNoticeIconWanted) {
        FillWantedIcons();
        return;
    }
    if (Msg == kNoticeCellLoaded) {
        const TRSImageInfo* info = ImageInfo(Param);
        if (!info)
            return;
        const TPoint cell = ThumbSizeInfo(TRSThumbSizeType::itsCell);
        InvalidateClientRect(
            TRect{info->X - fViewX, info->Y - fViewY, info->X - fViewX + cell.X, info->Y - fViewY + cell.Y});
        return;
    }
    if (Msg == WM_VIEWUPDATE)
        UpdateEx(false, false);
    else if (Msg == kNoticeContinueDragging)
        ContinueDragging();
    else if (Msg == kNoticePlayNext)
        PlayFrame();
    else if (Msg == kNoticeCloseEditor)
        HideTextEditor(Param != 0);
}

// ---------------------------------------------------------------------------------------
// Loading now

bool TRSCustomMView::ObtainImageNow(int32_t idx) {
    if (fMBitmap->IsVirtual())
        return false;
    CancelImageLoad(idx);
    std::lock_guard<std::recursive_mutex> lock(fParts->ThreadCS);
    TRSImageInfo* info = ImageInfo(idx);
    if (info && LoadsByID(*info))
        return LoadImageByID(idx, *info);
    if (!info || info->Filename.empty())
        return true;
    // A page of the attached image view's PDF document is drawn by its viewer.
    if (IsPdfPageEntry(info->Filename) && dynamic_cast<TRastrumMView*>(this) != nullptr &&
        AttachedPdfViewer()) {
        std::string file;
        int32_t page = 0;
        SplitFrameFileName(info->Filename, file, page);
        return LoadPdfPageImage(idx, page);
    }
    std::string name = info->Filename;
    if (OnGetLoadFilename)
        OnGetLoadFilename(this, idx, name);
    std::string file;
    int32_t frame = 0;
    SplitFrameFileName(name, file, frame);
    TRSBitmap bmp;
    // A frame entry is read by its file's reader, kept open for the other frames.
    const bool frameEntry = name.find("::") != std::string::npos;
    TRastrumIO own(nullptr);
    TRastrumIO& io = frameEntry ? GetOnDemandIO(name, frame) : own;
    io.SetAttachedRSBitmap(&bmp);
    io.SetBackground(info->Background);
    io.OnProgress = OnIOProgress;
    io.OnFinishWork = OnIOProgress ? OnFinishWork : TNotifyEvent{};
    TRSSourceType st = info->SourceType;
    bool ok = false, keepParams = true;
    int32_t delay = -1;
    try {
        if (fParts->Layout->ThumbnailOptionsEx.Contains(TRSMThumbnailOptionEx::rstxOnlyShowIcons) &&
            st != TRSSourceType::rsstFolderIcon && st != TRSSourceType::rsstDeviceIcon) {
            // No picture is decoded: the entry's icon, and its header's parameters with
            // rsixWantParams.
            LoadPlaceholderImage(bmp, idx, st);
            keepParams = fParts->Loads->IOOptionsEx.Contains(TRSMIOOptionEx::rsixWantParams) &&
                         io.ParamsFromFile(file, true);
            io.SetAborting(false);
            ok = true;
        }
        if (!ok && TriesDesktopThumbnailFirst(st) && name == file) {
            const TPoint A = LoaderSize(false);
            if (LoadShellThumbnail(name, &bmp, A.X, A.Y, true)) {
                ok = true;
                keepParams = fParts->Loads->IOOptionsEx.Contains(TRSMIOOptionEx::rsixWantParams) &&
                             io.ParamsFromFile(file, true);
                io.SetAborting(false);
            }
        }
        if (!ok && IsWPDPath(name)) {
            // An object of a portable device: copied by its place in the listing of the device
            // browser that filled the view (the entry's ID), its thumbnail when only a thumbnail
            // is kept, and read as what its content is. Without the browser, for a folder or
            // device entry, or when the copy fails, the entry gets its placeholder.
            if (st == TRSSourceType::rsstDefault && info->ID >= 0 && fParts->Fill->HasDevices() &&
                IsKnownFileFormat(name, false)) {
                ++fParts->Loads->DecodeCount;
                PrepareLoadParams(idx, io.Params(), false, false);
                TMemoryStream object;
                ok = fParts->Fill->Devices().CopyStreamFromDevice(
                         info->ID, &object, fParts->Layout->StoreType != TRSStoreType::rstNormal) &&
                     io.LoadFromStream(object, 0);
                ok = ok && !io.Aborting() && (bmp.Width() >= 2 || bmp.Height() >= 2);
            }
        } else if (!ok && st != TRSSourceType::rsstFolderIcon && st != TRSSourceType::rsstDeviceIcon) {
            ++fParts->Loads->DecodeCount;
            PrepareLoadParams(idx, io.Params(), false, false);
            if (frameEntry) {
                ok = LoadOnDemandFrame(io, frame, delay);
            } else if (UsesDesktopThumbnail(name)) {
                const TPoint A = LoaderSize(false);
                ok = LoadShellThumbnail(name, &bmp, A.X, A.Y, true);
            } else {
                io.SetWicFastLoading(LoaderWicFastLoading(file, false));
                ok = fParts->Loads->IOOptionsEx.Contains(TRSMIOOptionEx::rsixLoadOnlyByFileExt)
                         ? io.LoadFromFile(file, false)
                         : io.LoadFromFileAuto(file);
            }
            ok = ok && !io.Aborting() && (bmp.Width() >= 2 || bmp.Height() >= 2);
        }
    } catch (...) {
        ok = false;
    }
    io.SetAttachedRSBitmap(nullptr);
    io.OnProgress = nullptr;
    io.OnFinishWork = nullptr;
    if (!ok) {
        if (fParts->Loads->IOOptionsEx.Contains(TRSMIOOptionEx::rsixRemoveCorrupted) &&
            st == TRSSourceType::rsstDefault)
            return false; // nothing stored: painting removes the entry
        LoadPlaceholderImage(bmp, idx, st);
    }
    info->SourceType = st;
    SetRSBitmapEx(idx, &bmp, ok && keepParams ? &io.Params() : nullptr, false, true);
    if (ok && delay >= 0)
        if (TRSImageInfo* stored = ImageInfo(idx))
            stored->DTime = delay;
    return ok;
}

// ---------------------------------------------------------------------------------------
// Frame readers of multi-frame files

TRastrumIO& TRSCustomMView::GetOnDemandIO(const std::string& FileName, int32_t& Frame) {
    return fParts->Loads->FrameReader(FileName, Frame);
}

bool TRSCustomMView::LoadOnDemandFrame(TRastrumIO& IO, int32_t Frame, int32_t& Delay) {
    return fParts->Loads->LoadFrame(IO, Frame, Delay);
}

void TRSCustomMView::FreeOnDemandIOs() {
    fParts->Loads->FreeFrameReaders();
}

int32_t TRSCustomMView::OnDemandIOCount() const {
    return fParts->Loads->FrameReaderCount();
}

int32_t TRSCustomMView::RequestIndex(int32_t Position) const {
    return fParts->Loads->RequestAt(Position);
}

bool TRSCustomMView::LoadsByID(const TRSImageInfo& Info) {
    return Info.ID >= 0 &&
           (fMBitmap->RS_InternalLoadImageByID_Assigned() || OnImageIDRequest || OnImageIDRequestEx);
}

bool TRSCustomMView::LoadImageByID(int32_t idx, TRSImageInfo& Info) {
    const int32_t id = Info.ID;
    if (fMBitmap->RS_InternalLoadImageByID_Assigned()) {
        try {
            TIOParams params;
            TRSBitmap* got = nullptr;
            fMBitmap->RS_InternalLoadImageByID(this, idx, id, got, &params);
            std::unique_ptr<TRSBitmap> owned(got);
            SetRSBitmapEx(idx, owned.get(), &params, false, true);
            return true;
        } catch (...) {
            return false;
        }
    }
    if (OnImageIDRequest) {
        std::unique_ptr<TBitmap> got;
        OnImageIDRequest(this, idx, id, got);
        if (got)
            SetImageEx(idx, got.get());
        return true;
    }
    std::unique_ptr<TRSBitmap> got;
    OnImageIDRequestEx(this, idx, id, got);
    if (got)
        SetRSBitmapEx(idx, got.get(), nullptr, false, false);
    return true;
}

bool TRSCustomMView::RuleSizedIcon(const std::string& File, bool Folder, bool Large, TRSBitmap& Icon,
                                   bool& Stretch, bool& Pending) {
    Stretch = fParts->Caches->StretchIcon(Large, Folder);
    const bool window = fParts->Loads->OnWindowThread();
    const int32_t size = Stretch && Large ? kLargeIconSize : kStandardIconSize;
    if (!DesktopIconToBitmap(File, size, Icon, window, Pending) || Icon.Width() < 1 || Icon.Height() < 1)
        return false;
    if (!Stretch && fParts->Caches->DoubleStandardIcon())
        ResampleBitmapInPlace(Icon, TResampleFilter::rfNearest, Icon.Width() * 2, Icon.Height() * 2);
    return true;
}

void TRSCustomMView::LoadPlaceholderImage(TRSBitmap& Bitmap, int32_t idx, TRSSourceType& SourceType) {
    const TPoint A = LoaderSize(false);
    const int32_t W = std::max(1, A.X), H = std::max(1, A.Y);
    const std::string name = GetImageFileName(idx);
    std::string file;
    int32_t frame = 0;
    SplitFrameFileName(name, file, frame);
    const bool folder =
        SourceType == TRSSourceType::rsstFolderIcon || SourceType == TRSSourceType::rsstDeviceIcon;
    if (!folder && OnWrongImage &&
        !fParts->Layout->ThumbnailOptionsEx.Contains(TRSMThumbnailOptionEx::rstxOnlyShowIcons)) {
        Bitmap.Allocate(W, H, TRSPixelFormat::rs24RGB);
        bool handled = false;
        OnWrongImage(this, &Bitmap, idx, handled);
        if (handled) {
            SourceType = TRSSourceType::rsstCustomImage;
            return;
        }
    }
    if (!folder)
        SourceType = TRSSourceType::rsstFileIcon;
    // A device object counts as existing: its icon is the desktop's stock icon of its kind.
    const bool device = IsWPDPath(file);
    const bool exists = device || PathExists(file);
    if ((folder ||
         fParts->Layout->ThumbnailOptionsEx.Contains(TRSMThumbnailOptionEx::rstxShowIconForUnknownFormat)) &&
        device) {
        const int32_t stock = SourceType == TRSSourceType::rsstDeviceIcon   ? kStockIconDevice
                              : SourceType == TRSSourceType::rsstFolderIcon ? kStockIconFolder
                                                                            : kStockIconDocument;
        if (GetStockIconBitmap(stock, &Bitmap) && Bitmap.Width() > 0)
            return;
    } else if ((folder || fParts->Layout->ThumbnailOptionsEx.Contains(
                              TRSMThumbnailOptionEx::rstxShowIconForUnknownFormat)) &&
               exists) {
        // The bare icon at the IconSize rule's size, fetched once per file type (the frames of
        // a file share it); the cell fits it when it draws it.
        TRSBitmap* cached = &Bitmap;
        if (fParts->Caches->Icons().RetrieveFromCache(TCachedIconType::citIconOnly, name, folder, cached,
                                                      true))
            return;
        bool stretch = false, pending = false;
        if (RuleSizedIcon(file, folder, true, Bitmap, stretch, pending)) {
            if (OnImageOut)
                OnImageOut(this, idx, &Bitmap);
            fParts->Caches->Icons().SetEnabled(fParts->Caches->EnableImageCaching);
            fParts->Caches->Icons().SaveToCache(&Bitmap, TCachedIconType::citIconOnly, name, folder);
            return;
        }
        if (pending)
            if (const TRSImageInfo* info = ImageInfo(idx)) {
                std::lock_guard<std::recursive_mutex> lock(fParts->ThreadCS);
                fParts->IconWanted.push_back(info->Filename);
            }
    }
    if (fParts->Layout->ThumbnailOptionsEx.Contains(TRSMThumbnailOptionEx::rstxEnableInternalIcons)) {
        DrawBuiltInPage(Bitmap, !exists);
        return;
    }
    // A white page with a blue "?" over its grey shadow.
    TBitmap page(W, H);
    TCanvas& c = *page.Canvas();
    c.Brush().SetStyle(TBrushStyle::bsSolid);
    c.Brush().SetColor(clWhite);
    c.FillRect(TRect{0, 0, W, H});
    c.Font().SetName("Arial");
    c.Font().SetStyle(TFontStyles{TFontStyle::fsBold});
    c.Font().SetSize(std::max(1, LoaderSize(true).Y));
    c.Brush().SetStyle(TBrushStyle::bsClear);
    const int32_t tw = c.TextWidth("?"), th = c.TextHeight("?");
    c.Font().SetColor(ToColor(0x808080));
    c.TextOut((W - tw) / 2 + 3, (H - th) / 2 + 3, "?");
    c.Font().SetColor(clBlue);
    c.TextOut((W - tw) / 2, (H - th) / 2, "?");
    Bitmap.Assign(&page);
}

int32_t TRSCustomMView::LookAhead() const {
    return fParts->Queue->LookAhead;
}

void TRSCustomMView::SetLookAhead(int32_t Value) {
    fParts->Queue->LookAhead = std::max(0, Value);
}

int32_t TRSCustomMView::MaintainInvisibleImages() const {
    return fParts->Queue->MaintainInvisibleImages;
}

void TRSCustomMView::SetMaintainInvisibleImages(int32_t Value) {
    fParts->Queue->MaintainInvisibleImages = std::max(-1, Value);
}

int64_t TRSCustomMView::DeproritizeLargeImages() const {
    return fParts->Queue->DeproritizeLargeImages;
}

void TRSCustomMView::SetDeproritizeLargeImages(int64_t Value) {
    fParts->Queue->DeproritizeLargeImages = std::max<int64_t>(0, Value);
}

} // namespace rs
