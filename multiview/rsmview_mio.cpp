// The thumbnail view as the target of multi-image I/O components: its own and any other
// attached to it through AttachedMView.
#include <algorithm>

#include "rastrumio.h"
#include "rsmaccess.h"
#include "rsmessages.h"
#include "rsmview.h"
#include "rsmview_p.h"
#include "rsxbitmaps.h"

namespace rs {

// Every operation goes through the view, so its selection, caches and loader stay in step.
class TRSMViewTarget : public IRSMIOTarget, public IRSMIOPrintView {
  public:
    explicit TRSMViewTarget(TRSCustomMView& View) : V(View) {}
    TRSCustomMultiBitmap* TargetContainer() override { return &V.RSMBitmap(); }
    // New images go in at the selected one, or at the end when nothing is selected: with 10 images
    // and image 3 selected the index is 3, with no selection it is 10.
    int32_t InsertionIndex() override { return V.SelectedImage() >= 0 ? V.SelectedImage() : V.ImageCount(); }
    // imsNever keeps the insertion from moving the selection, which also feeds InsertionIndex.
    void InsertTargetImage(int32_t idx) override { V.InsertImageEx(idx, TRSMSelectMode::imsNever); }
    void DeleteTargetImage(int32_t idx) override { V.DeleteImage(idx); }
    void SetTargetImage(int32_t idx, TRSBitmap* Bitmap) override { V.SetImage(idx, Bitmap); }
    void CopyTargetImage(int32_t idx, TRSBitmap* Bitmap) override {
        // An entry may exist without its pixels being loaded yet, so it is loaded within this call
        // before the copy. An index without an entry gives null and skips the load.
        if (const TRSImageInfo* info = V.ImageInfo(idx); info && !info->image)
            V.ObtainImageNow(idx);
        V.CopyImage(idx, *Bitmap);
    }
    TRSBitmap* GetTargetBitmap(int32_t idx, bool FullResolution) override {
        (void)FullResolution; // stored images are the full ones unless rstThumb made them smaller
        // Held over both the check and the fetch, so no other thread using this lock can drop the
        // image in between. The mutex is recursive, so code called from here may take it again on
        // the same thread.
        std::lock_guard<std::recursive_mutex> lock(V.fParts->ThreadCS);
        if (const TRSImageInfo* info = V.ImageInfo(idx); info && !info->image)
            V.ObtainImageNow(idx);
        return V.fMBitmap->GetTRSBitmap(idx);
    }
    void ReleaseTargetBitmap(int32_t idx, bool SaveChanges) override {
        std::lock_guard<std::recursive_mutex> lock(V.fParts->ThreadCS);
        V.fMBitmap->ReleaseBitmap(idx, SaveChanges);
        // The cached display copy is outdated only if the changes are kept; otherwise it still
        // matches the image.
        if (SaveChanges)
            V.ClearImageCache(idx);
    }
    bool LoadTargetImage(int32_t idx, TStream* Stream, const std::string& FileName, int32_t Frame,
                         int32_t FileFormat) override {
        std::lock_guard<std::recursive_mutex> lock(V.fParts->ThreadCS);
        // A pending load of this entry is cancelled first, or it could later write over the image
        // read here. The cache is cleared before the reading, so it is gone even when the reading
        // fails.
        V.CancelImageLoad(idx);
        V.ClearImageCache(idx);
        if (!V.fMBitmap->RS_SetImageFromStreamOrFile(idx, Stream, FileName, Frame, FileFormat))
            return false;
        // The original size is taken from what the container now holds. After a failed read this
        // is not reached, and the entry keeps its earlier numbers.
        if (TRSImageInfo* info = V.ImageInfo(idx)) {
            info->ImageOriginalWidth = V.fMBitmap->GetImageWidth(idx);
            info->ImageOriginalHeight = V.fMBitmap->GetImageHeight(idx);
        }
        return true;
    }
    void DoImageLoaded(int32_t idx) override {
        if (V.OnImageLoaded)
            V.OnImageLoaded(&V, idx);
    }
    void LockTargetPaint() override { V.LockPaint(); }
    void UnlockTargetPaint() override { V.UnlockPaint(); }
    void SetTargetProgressTask(TRSTask Task) override { V.SetProgressTask(Task); }
    void UpdateTarget() override { V.UpdateEx(true, false); }
    IRSMIOPrintView* TargetView() override { return this; }
    TRSCustomMView* SourceView() override { return &V; }

    int32_t PrintSelectedCount() override { return V.MultiSelectedImagesCount(); }
    int32_t PrintSelectedImage(int32_t i) override { return V.MultiSelectedImages(i); }
    bool IsImageSelected(int32_t idx) override { return V.IsSelected(idx); }
    // A frame number counts only in single-image mode; in the other modes -1 says there is none.
    int32_t SingleFrame() override {
        return V.DisplayMode() == TRSMDisplayMode::mdSingle ? V.VisibleFrame() : -1;
    }
    int32_t ViewSelectedImage() override { return V.SelectedImage(); }
    void SelectViewImage(int32_t idx) override { V.SelectImage(idx); }
    TRSView* BaseView() override { return &V; }
    int32_t PrintThumbWidth() override { return V.ThumbWidth(); }
    int32_t PrintThumbHeight() override { return V.ThumbHeight(); }
    TRSMTruncSide PrintTruncSide() override { return V.TextTruncSide(); }
    std::string PrintText(int32_t idx, int32_t Line) override {
        return V.GetDisplayText(idx, static_cast<TRSMTextPos>(Line));
    }
    const TFont& PrintTextFont(int32_t Line) override {
        return Line == 0 ? V.TopTextFont() : Line == 1 ? V.BottomTextFont() : V.InfoTextFont();
    }
    int32_t SelectedCount() override { return static_cast<int32_t>(Selection().size()); }
    // Counts in ascending image order, whatever order the images were picked in: for picks 7, 2,
    // 5, position 0 gives 2 and position 2 gives 7. Positions outside the list give -1.
    // PrintSelectedImage instead keeps the view's own order.
    int32_t SelectedImage(int32_t i) override {
        const std::vector<int32_t> s = Selection();
        return i >= 0 && i < static_cast<int32_t>(s.size()) ? s[i] : -1;
    }

  private:
    // Sorts a fresh copy, so the view's list keeps its order; each call pays for the copy and the
    // sort.
    std::vector<int32_t> Selection() const {
        std::vector<int32_t> s = V.MultiSelectedImagesList();
        std::sort(s.begin(), s.end());
        return s;
    }
    TRSCustomMView& V;
};

IRSMIOTarget& TRSCustomMView::MIOTarget() {
    return fParts->Access->MIOTarget();
}

std::unique_ptr<IRSMIOTarget> TRSCustomMView::NewMIOTarget(TRSCustomMView& View) {
    return std::make_unique<TRSMViewTarget>(View);
}

// ---- a component's binding to a view (AttachedMView) ----

TRSView* TRastrumMIO::AttachedMView() const {
    return fMView;
}

// The type is checked before anything changes, so a wrong kind of view throws and leaves the
// present binding whole. Setting the same view again does nothing, which avoids a second
// registration.
void TRastrumMIO::SetAttachedMView(TRSView* Value) {
    TRSCustomMView* view = nullptr;
    if (Value) {
        view = dynamic_cast<TRSCustomMView*>(Value);
        if (!view)
            throw ERSException(SNotAMultiImageView());
    }
    if (view == fMView)
        return;
    DetachMView();
    if (!view) {
        SetAttachedTarget(nullptr);
        return;
    }
    SetAttachedTarget(&view->MIOTarget());
    fMView = view;
    fMViewComponent = view;
    view->FreeNotification(this);
    // The handler captures this component, so it must be removed before the component goes;
    // DetachMView does that with the handle kept here.
    fMViewBitmapChangeHandle = view->RegisterBitmapChangeEvent([this](IRSView*, TRSChangeType Change) {
        // The view is going: its target with it. The component keeps no container.
        if (Change != TRSChangeType::rsctDestroying)
            return;
        // Only the component's own members are cleared; nothing is called on the view, which is
        // already being destroyed. The own bitmap list was dropped on attaching, so there is no
        // target until SetAttachedTarget runs again.
        fMViewBitmapChangeHandle = nullptr;
        fMView = nullptr;
        fMViewComponent = nullptr;
        fTarget = nullptr;
    });
}

void TRastrumMIO::DetachMView() {
    if (!fMView)
        return;
    // The members are cleared before the view is called, so anything that comes back into this
    // component already finds it detached.
    TRSCustomMView* view = fMView;
    fMView = nullptr;
    fMViewComponent = nullptr;
    view->RemoveBitmapChangeEvent(fMViewBitmapChangeHandle);
    fMViewBitmapChangeHandle = nullptr;
    view->RemoveFreeNotification(this);
    // A target set from elsewhere is left alone; only the one belonging to this view is dropped.
    if (fTarget == &view->MIOTarget())
        fTarget = nullptr;
}

void TRastrumMIO::SetAttachedTarget(IRSMIOTarget* Value) {
    // Any target other than the attached view's ends that binding, and null counts as other.
    if (fMView && Value != &fMView->MIOTarget())
        DetachMView();
    fTarget = Value;
    if (Value) {
        // With an outside target the component's own list is destroyed along with its images, so
        // fRSMBitmap, which may point into it, must be nulled too.
        fContainerTarget.reset();
        fOwnBitmap.reset();
        fRSMBitmap = nullptr;
    } else {
        // Null gives the component a fresh list of its own. fOwnBitmap owns it and fRSMBitmap only
        // points at it, so the two must be set together.
        fOwnBitmap = std::make_unique<TRSMultiBitmap>();
        fRSMBitmap = fOwnBitmap.get();
    }
}

TRastrumMIO& TRSCustomMView::MIO() {
    return fParts->Access->MIO();
}

} // namespace rs
