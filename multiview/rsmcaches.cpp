// The icon cache of the multi-image view, and the key of the disk cache's files.
#include "rsmcaches.h"

#include <algorithm>
#include <cmath>

#include "rsmultibitmap.h"
#include "rsutils_sys.h"
#include "rsutils_text.h"
#include "rsxbitmaps.h"
#include "sysutils.h"

namespace rs {

// ---- the icon cache ----

TRSCachedIcon::TRSCachedIcon() = default;
TRSCachedIcon::~TRSCachedIcon() = default;

TRSCachedIconList::TRSCachedIconList(const IRSIconCacheOwner* Owner, int32_t iMaxIconCount)
    : fOwner(Owner), fMaxIconCount(iMaxIconCount) {
    if (fOwner) {
        // The shadow settings at creation are the baseline FindIndex compares with; without an
        // owner that comparison is skipped.
        fOwnerSoftShadowEnabled = fOwner->SoftShadowEnabled();
        fOwnerSoftShadowRadius = fOwner->SoftShadowRadius();
    }
}

TRSCachedIconList::~TRSCachedIconList() = default;

void TRSCachedIconList::Clear() {
    fDataList.clear();
}

namespace {
// The file an entry name stands for: a frame entry ("a.gif::3") shares its file's icon.
std::string IconFileOf(const std::string& Name) {
    std::string file;
    int32_t frame = 0;
    SplitFrameFileName(Name, file, frame);
    return file;
}
} // namespace

std::string TRSCachedIconList::MakeKey(TCachedIconType aType, const std::string& sFilename, bool bIsFolder) {
    std::string key = bIsFolder ? "~FOLDER" : ExtractFileExt(IconFileOf(sFilename));
    // With citIconOnly "photo.jpg" gives ".JPG~I", with citFullDraw ".JPG~F". A file without an
    // extension keeps an empty key, which FindIndex never matches and SaveToCache refuses.
    if (!key.empty())
        key += aType == TCachedIconType::citIconOnly ? "~I" : "~F";
    return UpperCase(key);
}

int32_t TRSCachedIconList::FindIndex(const std::string& Key) {
    if (fOwner) {
        const bool enabled = fOwner->SoftShadowEnabled();
        const double radius = fOwner->SoftShadowRadius();
        // Icons drawn with another shadow are never reused (a radius that is no number
        // differs from everything).
        if (enabled != fOwnerSoftShadowEnabled || !(radius == fOwnerSoftShadowRadius)) {
            // Remembered before the list is emptied, so the next lookup with the same settings
            // keeps what was stored since. Emptying also destroys bitmaps handed out uncopied.
            fOwnerSoftShadowEnabled = enabled;
            fOwnerSoftShadowRadius = radius;
            Clear();
            return -1;
        }
    }
    if (Key.empty())
        return -1;
    const std::string k = UpperCase(Key);
    for (size_t i = 0; i < fDataList.size(); ++i)
        if (fDataList[i]->Ext == k)
            return static_cast<int32_t>(i);
    return -1;
}

bool TRSCachedIconList::RetrieveFromCache(TCachedIconType aType, const std::string& sFilename, bool bIsFolder,
                                          TRSBitmap*& Dest, bool bWantCopy) {
    if (bIsFolder || FileExtInList(IconFileOf(sFilename), "*.exe;*.lnk;*.ico;"))
        return false;
    const int32_t i = FindIndex(MakeKey(aType, sFilename, bIsFolder));
    if (i < 0)
        return false;
    // Only the owning pointer moves, out of its slot and back in at the front; the bitmap stays at
    // its address, so a Dest set to it below survives the reordering.
    auto icon = std::move(fDataList[static_cast<size_t>(i)]);
    fDataList.erase(fDataList.begin() + i);
    // A null Dest receives the cached bitmap itself even when a copy was wanted. The list still
    // owns that bitmap, so the caller must not free it.
    if (bWantCopy && Dest)
        Dest->AssignEx(icon->Bmp.get(), false);
    else
        Dest = icon->Bmp.get();
    fDataList.insert(fDataList.begin(), std::move(icon));
    return true;
}

void TRSCachedIconList::SaveToCache(TRSBitmap* Image, TCachedIconType aType, const std::string& sFilename,
                                    bool bIsFolder) {
    const std::string key = MakeKey(aType, sFilename, bIsFolder);
    if (!fEnabled || key.empty() || !Image || Image->Width() <= 1)
        return;
    // This lookup also empties the list when the owner's shadow has changed, so the new icon never
    // joins icons drawn with the old shadow.
    const int32_t i = FindIndex(key);
    if (i >= 0) {
        auto icon = std::move(fDataList[static_cast<size_t>(i)]);
        fDataList.erase(fDataList.begin() + i);
        fDataList.insert(fDataList.begin(), std::move(icon));
    } else {
        auto icon = std::make_unique<TRSCachedIcon>();
        icon->Bmp = std::make_unique<TRSBitmap>();
        icon->Bmp->Assign(Image);
        icon->Ext = key;
        fDataList.insert(fDataList.begin(), std::move(icon));
    }
    // A call adds at most one icon, so one removal restores the limit. With a limit of 2, a third
    // new key pushes out the icon at the back, the one unused for longest.
    if (fMaxIconCount > 0 && Count() > fMaxIconCount)
        RemoveLast();
}

void TRSCachedIconList::RemoveLast() {
    if (!fDataList.empty())
        fDataList.pop_back();
}

// The key of a cell's thumbnail for the disk cache (rsmdiskcache.cpp holds the rest of it).
std::string TRSMDiskCache::CacheKey(const TRSImageInfo& Info, int32_t ShadowMargin, int32_t ThumbnailClipping,
                                    int32_t AreaWidth, int32_t AreaHeight, int32_t SaveFormat) {
    // A change in any of these values gives another key, so a thumbnail made for the old state is
    // not found under the new one. The separators keep neighbouring numbers apart: 12 and 3 do not
    // read like 1 and 23. Margin 4, clipping 0, area 160 by 120 and format 2 end the key with
    // "~4~0~160~120~2".
    return Info.Filename + "~" + FloatToStrDot(Info.CreateDate) + "~" + FloatToStrDot(Info.EditDate) + "~" +
           std::to_string(Info.FileSize) + "~" + std::to_string(ShadowMargin) + "~" +
           std::to_string(ThumbnailClipping) + "~" + std::to_string(AreaWidth) + "~" +
           std::to_string(AreaHeight) + "~" + std::to_string(SaveFormat);
}

} // namespace rs
