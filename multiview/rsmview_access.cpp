// The thumbnail view: replacing an entry's image from a file or a stream, saving one entry,
// and reading an entry again.
#include <functional>
#include <string>

#include "classes.h"
#include "rastrumio.h"
#include "rsdefs.h"
#include "rsioparams.h"
#include "rsmdisplaycaches.h"
#include "rsmentryloader.h"
#include "rsmessages.h"
#include "rsmlayoutsettings.h"
#include "rsmview.h"
#include "rsmview_p.h"
#include "rsvirtualimagelist.h"
#include "rsxbitmaps.h"
#include "rsxshellthumbnails.h"

namespace rs {

// Both image setters end in the loader's SetFromStreamOrFile and differ only in the source: here
// the stream is null and the name is filled in, while the stream variant passes a stream and an
// empty name. The loader's bool result goes back to the caller as it is.
bool TRSCustomMView::SetImageFromFile(int32_t idx, const std::string& FileName, int32_t SourceImageIndex,
                                      int32_t FileFormat) {
    return fParts->EntryLoad->SetFromStreamOrFile(idx, nullptr, FileFormat, SourceImageIndex, FileName);
}

bool TRSCustomMView::SetImageFromStream(int32_t idx, TStream& Stream, int32_t SourceImageIndex,
                                        int32_t FileFormat) {
    return fParts->EntryLoad->SetFromStreamOrFile(idx, &Stream, FileFormat, SourceImageIndex, {});
}

// Shared frame for the two save methods: it borrows the entry's bitmap, attaches it to a temporary
// TRastrumIO and lets the callback choose the destination. An entry that yields no bitmap throws
// before anything is attached, so there is nothing to give back.
void TRSCustomMView::SaveImageWith(int32_t idx, const std::function<void(TRastrumIO&)>& Save) {
    TRSBitmap* b = GetTRSBitmap(idx, true);
    if (!b)
        throw ERSException(SMultiBitmapNotAvailable());
    // The image goes back unchanged however the save ends.
    struct TGiveBack {
        TRSCustomMView& V;
        int32_t idx;
        TRastrumIO& IO;
        ~TGiveBack() {
            IO.SetAttachedRSBitmap(nullptr);
            V.ReleaseBitmap(idx, false);
        }
    };
    TRastrumIO io(nullptr);
    // An entry without stored parameters is saved with the ones the new TRastrumIO starts with.
    if (TIOParams* p = fMBitmap->GetParams(idx))
        io.Params().Assign(*p);
    io.SetAttachedRSBitmap(b);
    // Declared after io so that it is destroyed first: its destructor still needs a live io to
    // detach the bitmap, and the detach comes before the release so that io never points at a
    // bitmap already given back.
    TGiveBack giveBack{*this, idx, io};
    Save(io);
}

void TRSCustomMView::GetImageToFile(int32_t idx, const std::string& FileName) {
    SaveImageWith(idx, [&](TRastrumIO& IO) { IO.SaveToFile(FileName, 0); });
}

void TRSCustomMView::GetImageToStream(int32_t idx, TStream& Stream, int32_t ImageFormat) {
    SaveImageWith(idx, [&](TRastrumIO& IO) { IO.SaveToStream(Stream, ImageFormat); });
}

// Drops what is held for the entry and asks for an update; nothing is read here. An unknown index,
// an entry that can't be reloaded or one with no image returns early, without an update.
void TRSCustomMView::ReloadImage(int32_t idx) {
    {
        std::lock_guard<std::recursive_mutex> lock(fParts->ThreadCS);
        TRSImageInfo* info = ImageInfo(idx);
        if (!info || !CanReloadImage(*info) || !info->image)
            return;
        CancelImageLoad(idx);
        // The held bitmap may be this very image, so the hold has to end before DropImage takes
        // the image away.
        if (info->image == fParts->HeldImage)
            ReleaseHeldBitmap(true);
        fMBitmap->DropImage(idx);
        // info is read again after DropImage, so the entry's record must outlive its image.
        fParts->Caches->Drop(info->cacheImage);
    }
    // Runs after the inner block has released ThreadCS.
    UpdateEx(false, false);
}

int32_t TRSCustomMView::ImageCacheSize() const {
    return fMBitmap->ImageCacheSize();
}

// The limit applies to each store separately: a value of 50 allows 50 in fMBitmap and another 50
// in the display cache list. The getter reports only the fMBitmap side.
void TRSCustomMView::SetImageCacheSize(int32_t Value) {
    fMBitmap->SetImageCacheSize(Value);
    fParts->Caches->List().SetMaxImagesInMemory(Value);
}

bool TRSCustomMView::ImageCacheUseDisk() const {
    return fMBitmap->ImageCacheUseDisk();
}

void TRSCustomMView::SetImageCacheUseDisk(bool Value) {
    // Setting the current value again must not reach Clear below.
    if (Value == fMBitmap->ImageCacheUseDisk())
        return;
    fMBitmap->SetImageCacheUseDisk(Value);
    Clear();
}

std::string TRSCustomMView::CacheIdentifier(int32_t idx, const std::string& FileName) const {
    return fParts->Caches->Identifier(idx, FileName);
}

void* TRSCustomMView::FindImageInCache(int32_t idx, const std::string& sFilename) {
    // The lock covers only the lookup and is gone once the caller has the pointer.
    std::lock_guard<std::recursive_mutex> lock(fParts->ThreadCS);
    return fParts->Caches->Find(idx, sFilename);
}

// The display caches' settings (rsmdisplaycaches.h).
TRSImageCacheReusage TRSCustomMView::ImageCacheReusage() const {
    return fParts->Caches->Reusage;
}

// Unlike the annotation and icon size setters, this stores the value without emptying the caches
// or updating the view.
void TRSCustomMView::SetImageCacheReusage(TRSImageCacheReusage Value) {
    fParts->Caches->Reusage = Value;
}

bool TRSCustomMView::EnableImageCaching() const {
    return fParts->Caches->EnableImageCaching;
}

bool TRSCustomMView::AnnotationsVisible() const {
    return fParts->Caches->AnnotationsVisible;
}

void TRSCustomMView::SetAnnotationsVisible(bool Value) {
    if (Value == fParts->Caches->AnnotationsVisible)
        return;
    // The new value is stored before the caches are emptied, so images made afterwards use it.
    fParts->Caches->AnnotationsVisible = Value;
    ClearAllImageCaches();
    UpdateEx(true, false);
}

TRSRastrumMViewIconSize TRSCustomMView::IconSize() const {
    return fParts->Caches->IconSize;
}

void TRSCustomMView::SetIconSize(TRSRastrumMViewIconSize Value) {
    if (Value == fParts->Caches->IconSize)
        return;
    fParts->Caches->IconSize = Value;
    ClearAllImageCaches();
    UpdateEx(true, false);
}

TRSMDiskCache& TRSCustomMView::DiskCache() {
    return fParts->Caches->Disk();
}

int32_t TRSCustomMView::ThumbnailsMade() const {
    return fParts->Caches->ThumbnailsMade;
}

} // namespace rs
