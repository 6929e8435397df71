// Reading one entry's pixels (rsmentryloader.h): the background load a loader of the pool
// runs and its completion, the synchronous load, loading by ID, the placeholder pictures, an
// entry's image replaced from a file or a stream, and the disk cache's files of the entries.
#include "rsmentryloader.h"

#include <sys/stat.h>

#include <algorithm>

#include "classes.h"
#include "graphics.h"
#include "rastrumio.h"
#include "rsdefs.h"
#include "rsformats.h"
#include "rsico.h"
#include "rsioparams.h"
#include "rsmath.h"
#include "rsmcaches.h"
#include "rsmdisplaycaches.h"
#include "rsmlayoutsettings.h"
#include "rsmloaderpool.h"
#include "rsmloading.h"
#include "rsmloadqueue.h"
#include "rsmultibitmap.h"
#include "rsmviewevents.h"
#include "rspdfdocument.h"
#include "rspdfrender.h"
#include "rspdfviewer.h"
#include "rsresample.h"
#include "rsutils_sys.h"
#include "rsutils_text.h"
#include "rsxbitmaps.h"
#include "rsxshellthumbnails.h"
#include "rsxwpd.h"
#include "shellicons.h"

namespace rs {

namespace {
// The desktop's stock icons of device objects: a document, a folder, a device.
constexpr int32_t kStockIconDocument = 0;
constexpr int32_t kStockIconFolder = 3;
constexpr int32_t kStockIconDevice = 99;
} // namespace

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

TRSMEntryLoader::TRSMEntryLoader(IRSMEntryLoaderHost& Host, TRSMViewEvents& Events, TObject* Sender,
                                 const TParts& Parts)
    : H(Host), fEvents(Events), fSender(Sender), P(Parts) {}

// ---------------------------------------------------------------------------------------
// Background loads

void TRSMEntryLoader::StartOne(int32_t idx) {
    const TRSImageInfo* info = H.LoaderEntry(idx);
    if (!info || info->image)
        return;
    auto loader = std::make_unique<TRSMLoader>();
    TRSMLoader* l = loader.get();
    l->Tag = idx;
    try {
        l->IO = std::make_unique<TRastrumIO>(nullptr);
        l->IO->SetAttachedRSBitmap(&l->Bitmap);
        l->IO->SetBackground(info->Background);
        const bool allowThumb = P.Loads.LargeImageMethod == TRSMLargeImageMethod::rsliThumbnail &&
                                P.Layout.StoreType != TRSStoreType::rstNormal &&
                                info->FileSize > P.Queue.DeproritizeLargeImages;
        P.Loads.PrepareParams(idx, l->IO->Params(), false, allowThumb);
        l->IO->SetAsyncMode(true);
        l->IO->OnAsyncCallDone = [this, l](TObject*, const TRSIOAsyncResult&) { Finished(*l); };
        std::string name = info->Filename;
        if (fEvents.OnGetLoadFilename)
            fEvents.OnGetLoadFilename(fSender, idx, name);
        P.Loads.Pool().Adopt(std::move(loader), idx);
        if (P.Loads.TriesDesktopThumbnailFirst(info->SourceType) && name.find("::") == std::string::npos) {
            // The desktop's thumbnail, made at once on this thread; without one the file is
            // decoded below.
            const TPoint A = P.Loads.Size(false);
            if (LoadShellThumbnail(name, &l->Bitmap, A.X, A.Y, true)) {
                if (P.Loads.IOOptionsEx.Contains(TRSMIOOptionEx::rsixWantParams)) {
                    // The header only, here: a file whose header this library cannot read
                    // keeps its thumbnail all the same.
                    l->IO->SetAsyncMode(false);
                    l->IO->ParamsFromFile(name, true);
                    l->IO->SetAsyncMode(true);
                }
                l->IO->SetAborting(false);
                Finished(*l);
                P.Loads.Pool().UpdateCounters();
                return;
            }
        }
        if (P.Layout.ThumbnailOptionsEx.Contains(TRSMThumbnailOptionEx::rstxOnlyShowIcons)) {
            // No picture is decoded: the completion gives the entry its icon, and the file's
            // header is read (here) only for rsixWantParams.
            if (P.Loads.IOOptionsEx.Contains(TRSMIOOptionEx::rsixWantParams)) {
                l->IO->SetAsyncMode(false);
                l->IO->ParamsFromFile(name, true);
                l->IO->SetAsyncMode(true);
            } else {
                l->IO->Params().SetDefaultParams();
            }
            Finished(*l);
            P.Loads.Pool().UpdateCounters();
            return;
        }
        ++P.Loads.DecodeCount;
        if (P.Loads.UsesDesktopThumbnail(name)) {
            // Made at once on this thread; the completion stores it.
            const TPoint A = P.Loads.Size(false);
            l->IO->SetAborting(!LoadShellThumbnail(name, &l->Bitmap, A.X, A.Y, true));
            Finished(*l);
            P.Loads.Pool().UpdateCounters();
            return;
        }
        l->IO->SetWicFastLoading(P.Loads.UsesWicFastLoading(name, false));
        if (P.Loads.IOOptionsEx.Contains(TRSMIOOptionEx::rsixLoadOnlyByFileExt))
            l->IO->LoadFromFile(name, false);
        else
            l->IO->LoadFromFileAuto(name);
        // A read that ended without reaching a worker (a missing file fails at once) is
        // finished here. A worker's call counts until its completion has returned, and
        // the completion needs the lock this thread holds, so it cannot be missed.
        if (l->IO->AsyncRunning() == 0 && l->Tag >= 0)
            Finished(*l);
    } catch (...) {
        // A read that could not even start is a failed read (the entry gets its
        // placeholder, or is removed with rsixRemoveCorrupted).
        if (l->IO && l->Tag >= 0) {
            l->IO->SetAborting(true);
            Finished(*l);
        }
        l->Tag = TRSMLoaderSlot::kFinished;
    }
    P.Loads.Pool().UpdateCounters();
}

void TRSMEntryLoader::Finished(TRSMLoader& Loader) {
    if (H.LoaderClosing()) {
        P.Loads.Pool().Complete(Loader, nullptr);
        return;
    }
    // Icons only: nothing was decoded, and the entry shows its icon with the parameters of
    // its header when they were read.
    const bool iconOnly = P.Layout.ThumbnailOptionsEx.Contains(TRSMThumbnailOptionEx::rstxOnlyShowIcons);
    const bool failed = !iconOnly && (Loader.IO->Aborting() || Loader.Bitmap.Width() == 0);
    TRSSourceType st = TRSSourceType::rsstDefault;
    const bool removeUnreadable = P.Loads.IOOptionsEx.Contains(TRSMIOOptionEx::rsixRemoveCorrupted);
    if (((failed && !removeUnreadable) || iconOnly) && Loader.Tag >= 0) {
        std::lock_guard<std::recursive_mutex> lock(P.Lock);
        H.LoaderPlaceholder(Loader.Bitmap, Loader.Tag, st);
    }
    const bool keepParams = !failed && (!iconOnly || Loader.IO->Params().FileType() != 0);
    std::unique_ptr<TRSBitmap> thumb;
    if (!failed && !iconOnly)
        thumb = H.LoaderThumbnail(Loader.Bitmap);
    int32_t noted = -1, notice = kNoticeCellLoaded;
    bool iconWanted = false;
    P.Loads.Pool().Complete(Loader, [&](int32_t idx) {
        TRSImageInfo* info = H.LoaderEntry(idx);
        if (idx >= 0 && info) {
            if (failed && removeUnreadable) {
                // Stored nothing: the window's thread removes the entry (found again by
                // its name, whatever was inserted or removed meanwhile).
                notice = kNoticeRemoveUnreadable;
                P.Unreadable.push_back(info->Filename);
            } else {
                if (info->SourceType != TRSSourceType::rsstFolderIcon &&
                    info->SourceType != TRSSourceType::rsstDeviceIcon)
                    info->SourceType = st;
                H.LoaderStore(idx, thumb ? thumb.get() : &Loader.Bitmap,
                              keepParams ? &Loader.IO->Params() : nullptr, true);
            }
            noted = idx;
        }
        iconWanted = !P.IconWanted.empty();
        H.LoaderNotAllShown();
    });
    if (noted >= 0)
        H.LoaderNotice(notice, noted);
    if (iconWanted)
        H.LoaderNotice(kNoticeIconWanted, 0);
}

void TRSMEntryLoader::FillWantedIcons() {
    std::lock_guard<std::recursive_mutex> lock(P.Lock);
    std::vector<std::string> names;
    names.swap(P.IconWanted);
    for (const std::string& name : names)
        for (int32_t i = 0; i < H.LoaderEntryCount(); ++i) {
            TRSImageInfo* info = H.LoaderEntry(i);
            // Only an entry still showing the page it got meanwhile.
            if (!info || info->Filename != name || info->SourceType != TRSSourceType::rsstFileIcon ||
                (!info->image && !info->cacheImage))
                continue;
            TRSBitmap bmp;
            TRSSourceType st = TRSSourceType::rsstDefault;
            H.LoaderPlaceholder(bmp, i, st);
            info->SourceType = st;
            H.LoaderStore(i, &bmp, nullptr, true);
            H.LoaderRepaint(i);
        }
}

// ---------------------------------------------------------------------------------------
// Loading now

bool TRSMEntryLoader::ObtainNow(int32_t idx) {
    if (H.LoaderEntriesFixed())
        return false;
    P.Loads.Cancel(idx);
    std::lock_guard<std::recursive_mutex> lock(P.Lock);
    TRSImageInfo* info = H.LoaderEntry(idx);
    if (info && LoadsByID(*info))
        return LoadByID(idx, *info);
    if (!info || info->Filename.empty())
        return true;
    // A page of the attached image view's PDF document is drawn by its viewer.
    if (H.LoaderPdfPageEntry(info->Filename) && H.LoaderShowsPdfPages() && H.LoaderPdfViewer()) {
        std::string file;
        int32_t page = 0;
        SplitFrameFileName(info->Filename, file, page);
        return LoadPdfPage(idx, page);
    }
    std::string name = info->Filename;
    if (fEvents.OnGetLoadFilename)
        fEvents.OnGetLoadFilename(fSender, idx, name);
    std::string file;
    int32_t frame = 0;
    SplitFrameFileName(name, file, frame);
    TRSBitmap bmp;
    // A frame entry is read by its file's reader, kept open for the other frames.
    const bool frameEntry = name.find("::") != std::string::npos;
    TRastrumIO own(nullptr);
    TRastrumIO& io = frameEntry ? P.Loads.FrameReader(name, frame) : own;
    io.SetAttachedRSBitmap(&bmp);
    io.SetBackground(info->Background);
    io.OnProgress = fEvents.OnIOProgress;
    io.OnFinishWork = fEvents.OnIOProgress ? fEvents.OnFinishWork : TNotifyEvent{};
    TRSSourceType st = info->SourceType;
    bool ok = false, keepParams = true;
    int32_t delay = -1;
    try {
        if (P.Layout.ThumbnailOptionsEx.Contains(TRSMThumbnailOptionEx::rstxOnlyShowIcons) &&
            st != TRSSourceType::rsstFolderIcon && st != TRSSourceType::rsstDeviceIcon) {
            // No picture is decoded: the entry's icon, and its header's parameters with
            // rsixWantParams.
            H.LoaderPlaceholder(bmp, idx, st);
            keepParams =
                P.Loads.IOOptionsEx.Contains(TRSMIOOptionEx::rsixWantParams) && io.ParamsFromFile(file, true);
            io.SetAborting(false);
            ok = true;
        }
        if (!ok && P.Loads.TriesDesktopThumbnailFirst(st) && name == file) {
            const TPoint A = P.Loads.Size(false);
            if (LoadShellThumbnail(name, &bmp, A.X, A.Y, true)) {
                ok = true;
                keepParams = P.Loads.IOOptionsEx.Contains(TRSMIOOptionEx::rsixWantParams) &&
                             io.ParamsFromFile(file, true);
                io.SetAborting(false);
            }
        }
        if (!ok && IsWPDPath(name)) {
            // An object of a portable device: copied by its place in the listing of the device
            // browser that filled the view (the entry's ID), its thumbnail when only a thumbnail
            // is kept, and read as what its content is. Without the browser, for a folder or
            // device entry, or when the copy fails, the entry gets its placeholder.
            if (st == TRSSourceType::rsstDefault && info->ID >= 0 && H.LoaderHasDevices() &&
                IsKnownFileFormat(name, false)) {
                ++P.Loads.DecodeCount;
                P.Loads.PrepareParams(idx, io.Params(), false, false);
                TMemoryStream object;
                ok = H.LoaderCopyFromDevice(info->ID, &object,
                                            P.Layout.StoreType != TRSStoreType::rstNormal) &&
                     io.LoadFromStream(object, 0);
                ok = ok && !io.Aborting() && (bmp.Width() >= 2 || bmp.Height() >= 2);
            }
        } else if (!ok && st != TRSSourceType::rsstFolderIcon && st != TRSSourceType::rsstDeviceIcon) {
            ++P.Loads.DecodeCount;
            P.Loads.PrepareParams(idx, io.Params(), false, false);
            if (frameEntry) {
                ok = P.Loads.LoadFrame(io, frame, delay);
            } else if (P.Loads.UsesDesktopThumbnail(name)) {
                const TPoint A = P.Loads.Size(false);
                ok = LoadShellThumbnail(name, &bmp, A.X, A.Y, true);
            } else {
                io.SetWicFastLoading(P.Loads.UsesWicFastLoading(file, false));
                ok = P.Loads.IOOptionsEx.Contains(TRSMIOOptionEx::rsixLoadOnlyByFileExt)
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
        if (P.Loads.IOOptionsEx.Contains(TRSMIOOptionEx::rsixRemoveCorrupted) &&
            st == TRSSourceType::rsstDefault)
            return false; // nothing stored: painting removes the entry
        H.LoaderPlaceholder(bmp, idx, st);
    }
    info->SourceType = st;
    H.LoaderStore(idx, &bmp, ok && keepParams ? &io.Params() : nullptr, true);
    if (ok && delay >= 0)
        if (TRSImageInfo* stored = H.LoaderEntry(idx))
            stored->DTime = delay;
    return ok;
}

void TRSMEntryLoader::EnsureLoaded(int32_t idx) {
    if (idx < 0 || idx >= H.LoaderEntryCount())
        return;
    std::lock_guard<std::recursive_mutex> lock(P.Lock);
    if (!H.LoaderEntry(idx)->image)
        ObtainNow(idx);
}

void TRSMEntryLoader::LoadForAccess(int32_t idx, bool FullResolution) {
    const TRSImageInfo* info = H.LoaderEntry(idx);
    const bool thumbs =
        P.Layout.StoreType == TRSStoreType::rstThumb || P.Layout.StoreType == TRSStoreType::rstFastThumb;
    bool reduced = false;
    if (info->image && FullResolution && thumbs) {
        const int32_t ow = OriginalSide(idx, false), oh = OriginalSide(idx, true);
        reduced = H.LoaderStoredSide(idx, false) < ow || H.LoaderStoredSide(idx, true) < oh;
    }
    if (info->image && !reduced)
        return;
    // A full-resolution load stores the full image, not another reduced copy.
    const TRSStoreType kept = P.Layout.StoreType;
    struct TRestore {
        TRSStoreType& Field;
        TRSStoreType Value;
        ~TRestore() { Field = Value; }
    } restore{P.Layout.StoreType, kept};
    if (FullResolution && thumbs)
        P.Layout.StoreType = TRSStoreType::rstNormal;
    ObtainNow(idx);
}

bool TRSMEntryLoader::LoadsByID(const TRSImageInfo& Info) const {
    return Info.ID >= 0 &&
           (H.LoaderContainerLoadsByID() || fEvents.OnImageIDRequest || fEvents.OnImageIDRequestEx);
}

bool TRSMEntryLoader::LoadByID(int32_t idx, TRSImageInfo& Info) {
    const int32_t id = Info.ID;
    if (H.LoaderContainerLoadsByID()) {
        try {
            TIOParams params;
            TRSBitmap* got = nullptr;
            H.LoaderContainerLoadByID(idx, id, got, &params);
            std::unique_ptr<TRSBitmap> owned(got);
            H.LoaderStore(idx, owned.get(), &params, true);
            return true;
        } catch (...) {
            return false;
        }
    }
    if (fEvents.OnImageIDRequest) {
        std::unique_ptr<TBitmap> got;
        fEvents.OnImageIDRequest(fSender, idx, id, got);
        if (got)
            H.LoaderStoreBitmap(idx, got.get());
        return true;
    }
    std::unique_ptr<TRSBitmap> got;
    fEvents.OnImageIDRequestEx(fSender, idx, id, got);
    if (got)
        H.LoaderStore(idx, got.get(), nullptr, false);
    return true;
}

bool TRSMEntryLoader::RuleSizedIcon(const std::string& File, bool Folder, bool Large, TRSBitmap& Icon,
                                    bool& Stretch, bool& Pending) {
    Stretch = P.Caches.StretchIcon(Large, Folder);
    const bool window = P.Loads.OnWindowThread();
    const int32_t size = Stretch && Large ? kLargeIconSize : kStandardIconSize;
    if (!DesktopIconToBitmap(File, size, Icon, window, Pending) || Icon.Width() < 1 || Icon.Height() < 1)
        return false;
    if (!Stretch && P.Caches.DoubleStandardIcon())
        ResampleBitmapInPlace(Icon, TResampleFilter::rfNearest, Icon.Width() * 2, Icon.Height() * 2);
    return true;
}

void TRSMEntryLoader::Placeholder(TRSBitmap& Bitmap, int32_t idx, TRSSourceType& SourceType) {
    const TPoint A = P.Loads.Size(false);
    const int32_t W = std::max(1, A.X), Hh = std::max(1, A.Y);
    const std::string name = H.LoaderFileName(idx);
    std::string file;
    int32_t frame = 0;
    SplitFrameFileName(name, file, frame);
    const bool folder =
        SourceType == TRSSourceType::rsstFolderIcon || SourceType == TRSSourceType::rsstDeviceIcon;
    const bool iconsOnly = P.Layout.ThumbnailOptionsEx.Contains(TRSMThumbnailOptionEx::rstxOnlyShowIcons);
    if (!folder && fEvents.OnWrongImage && !iconsOnly) {
        Bitmap.Allocate(W, Hh, TRSPixelFormat::rs24RGB);
        bool handled = false;
        fEvents.OnWrongImage(fSender, &Bitmap, idx, handled);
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
    const bool icons =
        folder || P.Layout.ThumbnailOptionsEx.Contains(TRSMThumbnailOptionEx::rstxShowIconForUnknownFormat);
    if (icons && device) {
        const int32_t stock = SourceType == TRSSourceType::rsstDeviceIcon   ? kStockIconDevice
                              : SourceType == TRSSourceType::rsstFolderIcon ? kStockIconFolder
                                                                            : kStockIconDocument;
        if (GetStockIconBitmap(stock, &Bitmap) && Bitmap.Width() > 0)
            return;
    } else if (icons && exists) {
        // The bare icon at the IconSize rule's size, fetched once per file type (the frames of
        // a file share it); the cell fits it when it draws it.
        TRSBitmap* cached = &Bitmap;
        if (P.Caches.Icons().RetrieveFromCache(TCachedIconType::citIconOnly, name, folder, cached, true))
            return;
        bool stretch = false, pending = false;
        if (RuleSizedIcon(file, folder, true, Bitmap, stretch, pending)) {
            if (fEvents.OnImageOut)
                fEvents.OnImageOut(fSender, idx, &Bitmap);
            P.Caches.Icons().SetEnabled(P.Caches.EnableImageCaching);
            P.Caches.Icons().SaveToCache(&Bitmap, TCachedIconType::citIconOnly, name, folder);
            return;
        }
        if (pending)
            if (const TRSImageInfo* info = H.LoaderEntry(idx)) {
                std::lock_guard<std::recursive_mutex> lock(P.Lock);
                P.IconWanted.push_back(info->Filename);
            }
    }
    if (P.Layout.ThumbnailOptionsEx.Contains(TRSMThumbnailOptionEx::rstxEnableInternalIcons)) {
        DrawBuiltInPage(Bitmap, !exists);
        return;
    }
    // A white page with a blue "?" over its grey shadow.
    TBitmap page(W, Hh);
    TCanvas& c = *page.Canvas();
    c.Brush().SetStyle(TBrushStyle::bsSolid);
    c.Brush().SetColor(clWhite);
    c.FillRect(TRect{0, 0, W, Hh});
    c.Font().SetName("Arial");
    c.Font().SetStyle(TFontStyles{TFontStyle::fsBold});
    c.Font().SetSize(std::max(1, P.Loads.Size(true).Y));
    c.Brush().SetStyle(TBrushStyle::bsClear);
    const int32_t tw = c.TextWidth("?"), th = c.TextHeight("?");
    c.Font().SetColor(ToColor(0x808080));
    c.TextOut((W - tw) / 2 + 3, (Hh - th) / 2 + 3, "?");
    c.Font().SetColor(clBlue);
    c.TextOut((W - tw) / 2, (Hh - th) / 2, "?");
    Bitmap.Assign(&page);
}

bool TRSMEntryLoader::SetFromStreamOrFile(int32_t idx, TStream* Stream, int32_t FileFormat,
                                          int32_t SourceImageIndex, const std::string& FileName) {
    if (H.LoaderEntriesFixed())
        return H.LoaderContainerSetImage(idx, Stream, FileName, SourceImageIndex, FileFormat);
    if (idx < 0 || idx >= H.LoaderEntryCount())
        return false;
    P.Loads.Cancel(idx);
    TRSImageInfo* info = H.LoaderEntry(idx);
    TRSSourceType st = info->SourceType;
    TRSBitmap bmp;
    TRastrumIO io(nullptr);
    io.SetBackground(info->Background);
    io.SetAttachedRSBitmap(&bmp);
    io.Params().SetImageIndex(SourceImageIndex);
    bool aborted = true;
    try {
        if (Stream) {
            aborted = !io.LoadFromStream(*Stream, FileFormat) || io.Aborting();
        } else if (P.Layout.StoreType != TRSStoreType::rstNormal && P.Loads.UsesDesktopThumbnail(FileName)) {
            const TPoint A = H.LoaderImageArea();
            aborted = !LoadShellThumbnail(FileName, &bmp, A.X, A.Y, true);
        } else {
            // Format 0 is found from the content; an address is downloaded by the I/O.
            ++P.Loads.DecodeCount;
            aborted = !io.LoadFromFile(FileName, FileFormat) || io.Aborting();
        }
    } catch (...) {
        aborted = true;
    }
    io.SetAttachedRSBitmap(nullptr);
    if (!aborted && !Stream && info->Filename.empty())
        info->Filename = FileName;
    if (aborted)
        H.LoaderPlaceholder(bmp, idx, st);
    {
        std::lock_guard<std::recursive_mutex> lock(P.Lock);
        if (TRSImageInfo* again = H.LoaderEntry(idx))
            again->SourceType = st;
        H.LoaderStore(idx, &bmp, aborted ? nullptr : &io.Params(), true);
    }
    ClearImageCache(idx);
    H.LoaderRefresh();
    return !aborted;
}

int32_t TRSMEntryLoader::OriginalSide(int32_t idx, bool Height) {
    const TRSImageInfo* info = H.LoaderEntry(idx);
    if (!info)
        return 0;
    const int32_t stored = Height ? info->ImageOriginalHeight : info->ImageOriginalWidth;
    if (stored != 0 || !info->image)
        return stored;
    return H.LoaderStoredSide(idx, Height);
}

// ---------------------------------------------------------------------------------------
// The attached viewer's PDF pages

void TRSMEntryLoader::TakeAttachedPdfDocument() {
    if (TRSPdfViewerInteraction* viewer = H.LoaderPdfViewer(); viewer && H.LoaderShowsPdfPages())
        H.LoaderTakePdfDocument(*viewer);
}

bool TRSMEntryLoader::RenderPdfPage(TRSPdfViewerInteraction& Viewer, int32_t Page, TRSBitmap& Bitmap) {
    bool ok = false;
    try {
        TRSPdfRenderInfo info;
        ok =
            RenderPdfViewerPage(&Bitmap, Viewer, Page, info) > 0 && Bitmap.Width() > 0 && Bitmap.Height() > 0;
    } catch (...) {
        ok = false;
    }
    try {
        if (TPdfDocument* doc = Viewer.Document();
            doc && Page != Viewer.PageIndex() && doc->IsPageLoaded(Page))
            doc->PageObject(Page).Close();
    } catch (...) {
    }
    return ok;
}

bool TRSMEntryLoader::LoadPdfPage(int32_t idx, int32_t Page) {
    TRSPdfViewerInteraction* viewer = H.LoaderPdfViewer();
    if (!viewer || idx < 0 || idx >= H.LoaderEntryCount())
        return false;
    TRSBitmap page;
    if (!RenderPdfPage(*viewer, Page, page))
        return false;
    try {
        H.LoaderAssign(idx, &page);
    } catch (...) {
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// The disk cache and the display copies

std::string TRSMEntryLoader::DiskCacheName(int32_t idx, TRSImageInfo& Info, int32_t AW, int32_t AH,
                                           bool KnownSize) {
    TRSMDiskCache& disk = P.Caches.Disk();
    if (!disk.Enabled || !P.Caches.EnableImageCaching || P.Layout.StoreType == TRSStoreType::rstNormal ||
        Info.SourceType != TRSSourceType::rsstDefault || H.LoaderEntriesFixed() ||
        !disk.CanCache(Info.Filename, KnownSize ? Info.ImageOriginalWidth : -1,
                       KnownSize ? Info.ImageOriginalHeight : -1))
        return {};
    // The key holds the file's dates and size: a file changed since is a miss.
    if (Info.EditDate == 0)
        H.LoaderReadEditDate(idx);
    const std::string key = TRSMDiskCache::CacheKey(Info, H.LoaderShadowSize(Info.SourceType, AH),
                                                    P.Layout.ThumbnailClipping, AW, AH, disk.SaveFormat);
    return TRSMDiskCache::CacheFileName(key);
}

bool TRSMEntryLoader::TakeFromDiskCache(int32_t idx, TRSImageInfo& Info, int32_t AW, int32_t AH) {
    // The entry is read and given its pixels under the loader lock: a completion stores them
    // meanwhile.
    std::lock_guard<std::recursive_mutex> lock(P.Lock);
    if (Info.cacheImage || Info.image)
        return false;
    const std::string name = DiskCacheName(idx, Info, AW, AH, false);
    if (name.empty())
        return false;
    std::unique_ptr<TRSBitmap> cached = P.Caches.Disk().LoadCachedImage(name);
    if (!cached)
        return false;
    Info.cacheImage = P.Caches.Keep(*cached, idx, Info.Filename);
    Info.InternalRect = TRect{0, 0, cached->Width(), cached->Height()};
    P.Loads.Cancel(idx);
    return Info.cacheImage != nullptr;
}

void TRSMEntryLoader::ClearImageCache(int32_t idx) {
    std::lock_guard<std::recursive_mutex> lock(P.Lock);
    TRSImageInfo* info = H.LoaderEntry(idx);
    if (!info || !info->cacheImage)
        return;
    P.Caches.Drop(info->cacheImage);
    H.LoaderCopyDropped();
}

void TRSMEntryLoader::ClearAllImageCaches() {
    for (int32_t i = 0; i < H.LoaderEntryCount(); ++i)
        ClearImageCache(i);
    // The cached icons were drawn for the old cell size and icon size.
    std::lock_guard<std::recursive_mutex> lock(P.Lock);
    P.Caches.Icons().Clear();
}

int32_t TRSMEntryLoader::IconCacheCount() const {
    std::lock_guard<std::recursive_mutex> lock(P.Lock);
    return P.Caches.Icons().Count();
}

} // namespace rs
