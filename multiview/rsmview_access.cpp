// The thumbnail view: replacing an entry's image from a file or a stream, saving one entry,
// and reading an entry again.
#include <functional>
#include <string>

#include "classes.h"
#include "rastrumio.h"
#include "rastrumproc.h"
#include "rsdefs.h"
#include "rsioparams.h"
#include "rsmaccess.h"
#include "rsmcellcontrolsview.h"
#include "rsmdisplaycaches.h"
#include "rsmentryloader.h"
#include "rsmessages.h"
#include "rsmlayoutsettings.h"
#include "rsmselection.h"
#include "rsmview.h"
#include "rsmview_p.h"
#include "rsvirtualimagelist.h"
#include "rsxbitmaps.h"
#include "rsxshellthumbnails.h"

namespace rs {

class TRSCustomMView::TAccessHost final : public IRSMViewAccessHost {
  public:
    explicit TAccessHost(TRSCustomMView& View) : V(View) {}
    TRSImageInfo* AccessEntry(int32_t idx) override { return V.ImageInfo(idx); }
    int32_t AccessCount() override { return V.ImageCount(); }
    TRSMultiBitmap& AccessContainer() override { return *V.fMBitmap; }
    int32_t AccessCurrent() override { return V.fParts->Sel->Current(); }
    std::string AccessFileName(int32_t idx) override { return V.GetImageFileName(idx); }
    bool AccessCanReload(const TRSImageInfo& Info) override { return V.CanReloadImage(Info); }
    void AccessCancelLoad(int32_t idx) override { V.CancelImageLoad(idx); }
    void AccessBitmapChanged() override { V.CallBitmapChangeEvents(TRSChangeType::rsctGeneral); }
    void AccessRefresh(bool Arrange) override { V.UpdateEx(Arrange, false); }
    void AccessRepaint(int32_t idx) override { V.InvalidateImage(idx); }
    void AccessClear() override { V.Clear(); }
    void AccessSelect(int32_t idx) override { V.SetSelectedImage(idx); }
    void AccessAttachProc(TRastrumProc& Proc) override { Proc.SetAttachedRastrum(&V); }
    std::unique_ptr<IRSMIOTarget> AccessNewTarget() override { return NewMIOTarget(V); }
    void AccessAbortLoads() override { V.AbortAllLoads(); }
    void AccessHoldPaint(bool Lock) override { Lock ? V.LockPaint() : (void)V.NPUnlockPaint(); }
    void AccessPagesRemoved() override {
        const int32_t n = V.ImageCount();
        V.fFilteredCount = n;
        V.fParts->Controls->ForgetCheckedCount();
        if (V.fParts->Sel->Current() >= n)
            V.fParts->Sel->SetCurrentQuiet(V.FindVisibleImage(n - 1, -1, 0));
        V.fParts->Sel->DropFrom(n);
    }
    void AccessChanged() override { V.DoChanged(); }

  private:
    TRSCustomMView& V;
};

std::unique_ptr<IRSMViewAccessHost> TRSCustomMView::NewAccessHost(TRSCustomMView& View) {
    return std::make_unique<TAccessHost>(View);
}

bool TRSCustomMView::SetImageFromFile(int32_t idx, const std::string& FileName, int32_t SourceImageIndex,
                                      int32_t FileFormat) {
    return fParts->EntryLoad->SetFromStreamOrFile(idx, nullptr, FileFormat, SourceImageIndex, FileName);
}

bool TRSCustomMView::SetImageFromStream(int32_t idx, TStream& Stream, int32_t SourceImageIndex,
                                        int32_t FileFormat) {
    return fParts->EntryLoad->SetFromStreamOrFile(idx, &Stream, FileFormat, SourceImageIndex, {});
}

void TRSCustomMView::GetImageToFile(int32_t idx, const std::string& FileName) {
    fParts->Access->SaveWith(idx, [&](TRastrumIO& IO) { IO.SaveToFile(FileName, 0); });
}

void TRSCustomMView::GetImageToStream(int32_t idx, TStream& Stream, int32_t ImageFormat) {
    fParts->Access->SaveWith(idx, [&](TRastrumIO& IO) { IO.SaveToStream(Stream, ImageFormat); });
}

void TRSCustomMView::ReloadImage(int32_t idx) {
    fParts->Access->Reload(idx);
}

int32_t TRSCustomMView::ImageCacheSize() const {
    return fMBitmap->ImageCacheSize();
}

void TRSCustomMView::SetImageCacheSize(int32_t Value) {
    fParts->Access->SetImageCacheSize(Value);
}

bool TRSCustomMView::ImageCacheUseDisk() const {
    return fMBitmap->ImageCacheUseDisk();
}

void TRSCustomMView::SetImageCacheUseDisk(bool Value) {
    fParts->Access->SetImageCacheUseDisk(Value);
}

std::string TRSCustomMView::CacheIdentifier(int32_t idx, const std::string& FileName) const {
    return fParts->Caches->Identifier(idx, FileName);
}

void* TRSCustomMView::FindImageInCache(int32_t idx, const std::string& sFilename) {
    return fParts->Access->FindInCache(idx, sFilename);
}

// The display caches' settings (rsmdisplaycaches.h).
TRSImageCacheReusage TRSCustomMView::ImageCacheReusage() const {
    return fParts->Caches->Reusage;
}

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
    fParts->Access->SetAnnotationsVisible(Value);
}

TRSRastrumMViewIconSize TRSCustomMView::IconSize() const {
    return fParts->Caches->IconSize;
}

void TRSCustomMView::SetIconSize(TRSRastrumMViewIconSize Value) {
    fParts->Access->SetIconSize(Value);
}

TRSMDiskCache& TRSCustomMView::DiskCache() {
    return fParts->Caches->Disk();
}

int32_t TRSCustomMView::ThumbnailsMade() const {
    return fParts->Caches->ThumbnailsMade;
}

} // namespace rs
