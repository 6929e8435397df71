// The thumbnail view's display copies and their caches.
#include "rsmdisplaycaches.h"

#include "rsmcaches.h"
#include "rsstreamrecords.h"
#include "rsutils_sys.h"
#include "rsvirtualimagelist.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {
// What the icon cache reads of the view: the soft shadow its icons were drawn with.
class TRSMIconCacheOwner final : public IRSIconCacheOwner {
  public:
    explicit TRSMIconCacheOwner(const TRSVSoftShadow& Shadow) : fShadow(Shadow) {}
    bool SoftShadowEnabled() const override { return fShadow.Enabled; }
    double SoftShadowRadius() const override { return fShadow.Radius; }

  private:
    const TRSVSoftShadow& fShadow;
};

// The most icons kept, one per file type.
constexpr int32_t kMaxCachedIcons = 50;
} // namespace

TRSMDisplayCaches::TRSMDisplayCaches(const TRSVSoftShadow& Shadow, bool UseDisk, int32_t MaxInMemory)
    : fDisk(std::make_unique<TRSMDiskCache>()), fIconOwner(std::make_unique<TRSMIconCacheOwner>(Shadow)),
      fIcons(std::make_unique<TRSCachedIconList>(fIconOwner.get(), kMaxCachedIcons)) {
    Renew(UseDisk, MaxInMemory);
}

TRSMDisplayCaches::~TRSMDisplayCaches() = default;

void TRSMDisplayCaches::Renew(bool UseDisk, int32_t MaxInMemory) {
    fList = std::make_unique<TRSVirtualImageList>("ICACHE", UseDisk);
    fList->SetMaxImagesInMemory(MaxInMemory);
}

void TRSMDisplayCaches::Replace(std::unique_ptr<TRSVirtualImageList> List) {
    fList = std::move(List);
}

std::string TRSMDisplayCaches::Identifier(int32_t idx, const std::string& FileName) const {
    if (Reusage == TRSImageCacheReusage::rscrStrict || FileName.empty())
        return std::to_string(idx) + "/" + FileName;
    return FileName;
}

void* TRSMDisplayCaches::Find(int32_t idx, const std::string& FileName) const {
    if (idx < 0 || FileName.empty() || Reusage == TRSImageCacheReusage::rscrNone)
        return nullptr;
    return fList->GetImageByIdentifier(Identifier(idx, FileName));
}

void* TRSMDisplayCaches::Keep(TRSBitmap& Bitmap, int32_t idx, const std::string& FileName) {
    void* handle = fList->AddRSBitmap(&Bitmap);
    fList->SetImageIdentifier(handle, Identifier(idx, FileName));
    return handle;
}

void TRSMDisplayCaches::Drop(void*& Handle) {
    if (!Handle)
        return;
    fList->Delete(Handle);
    Handle = nullptr;
}

bool TRSMDisplayCaches::StretchIcon(bool Large, bool Folder) const {
    using enum TRSRastrumMViewIconSize;
    // Large icons stretch with both stretching sizes; the standard icon of a file only with
    // rsicStretchAll (a folder's with both).
    const bool hd = IconSize == rsicStretchHD || IconSize == rsicStretchAll;
    return IsWindowsVistaOrLater() && ((Large || Folder) ? hd : IconSize == rsicStretchAll);
}

void TRSMDisplayCaches::IconCellSizing(int32_t SW, int32_t SH, int32_t FW, int32_t FH, bool& Stretch,
                                       bool& Double) const {
    using enum TRSRastrumMViewIconSize;
    // Large icons are fitted to the area with both stretching sizes, small ones only with
    // rsicStretchAll; with rsicStretchHD a small icon that fits twice is doubled. The other
    // sizes keep the icon as stored (fitted only when it is larger than the area).
    const bool hd = IsWindowsVistaOrLater() && (IconSize == rsicStretchHD || IconSize == rsicStretchAll);
    Stretch = hd && ((SW >= 33 && SH >= 33) || IconSize == rsicStretchAll);
    Double = hd && !Stretch && SW * 2 < FW && SH * 2 < FH;
}

} // namespace rs
