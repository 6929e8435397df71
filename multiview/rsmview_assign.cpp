// The thumbnail view: clearing, and taking its entries from another container, the layers
// of an image view or the pages of a PDF viewer.
#include "rsmdisplaycaches.h"
#include "rsmentryloader.h"
#include "rsmessages.h"
#include "rsmlayoutsettings.h"
#include "rsmselection.h"
#include "rsmview.h"
#include "rsmview_p.h"

#include <algorithm>
#include <string>

#include "rastrumview.h"
#include "rsdefs.h"
#include "rsmsgwords.h"
#include "rspdfdocument.h"
#include "rspdfrender.h"
#include "rspdfviewer.h"
#include "rsvirtualimagelist.h"
#include "rsxlayers_layer.h"
#include "sysutils.h"

namespace rs {

namespace {
// Holds the view's update lock for its lifetime: the unlock refreshes once, also when the
// body throws.
struct TUpdateLockScope {
    explicit TUpdateLockScope(TRSCustomMView& V) : View(V) { View.LockUpdate(); }
    ~TUpdateLockScope() { View.UnlockUpdate(); }
    TUpdateLockScope(const TUpdateLockScope&) = delete;
    TUpdateLockScope& operator=(const TUpdateLockScope&) = delete;
    TRSCustomMView& View;
};

// Entry idx's caption on line Pos.
void SetTextAt(TRSCustomMView& V, int32_t idx, TRSMTextPos Pos, const std::string& Text) {
    switch (Pos) {
    case TRSMTextPos::rsmtpTop:
        V.SetImageTopText(idx, Text);
        break;
    case TRSMTextPos::rsmtpInfo:
        V.SetImageInfoText(idx, Text);
        break;
    default:
        V.SetImageBottomText(idx, Text);
        break;
    }
}

// The name an entry holds for page Page of the attached view's document, drawn when shown.
constexpr std::string_view kPdfPagePrefix = "CURR~PDF::";

// The text an image made from layer Index shows.
std::string LayerThumbnailText(TRSLayer& Layer, int32_t Index) {
    if (!Layer.Name().empty())
        return Layer.Name();
    if (Index == 0)
        return "Background";
    if (Layer.IsMask())
        return Layer.KindStr();
    return "Layer " + std::to_string(Index);
}
} // namespace

void TRSCustomMView::ClearEx(bool ClearContainer, bool RebuildCaches) {
    Deselect();
    AbortAllLoads();
    if (ClearContainer) {
        for (int32_t i = ImageCount() - 1; i >= 0; --i)
            RemoveImage(i, true);
        fParts->Sel->Anchor = 0;
        FreeOnDemandIOs();
        if (!fMBitmap->IsVirtual()) {
            std::lock_guard<std::recursive_mutex> lock(fParts->ThreadCS);
            fMBitmap->Clear();
        }
        fFilteredCount = 0;
    }
    if (RebuildCaches) {
        std::lock_guard<std::recursive_mutex> lock(fParts->ThreadCS);
        for (int32_t i = 0; i < ImageCount(); ++i)
            if (TRSImageInfo* info = ImageInfo(i))
                info->cacheImage = nullptr;
        fParts->Attached->ForgetShown();
        fParts->Caches->Renew(fMBitmap->ImageCacheUseDisk(), fMBitmap->ImageCacheSize());
    }
    UpdateEx(RebuildCaches, false);
    DoChanged();
}

void TRSCustomMView::SetExternalMBitmap(TRSMultiBitmap* Value) {
    if (Value && Value == fMBitmap)
        return;
    DeselectNoUpdate(false);
    AbortAllLoads();
    {
        std::lock_guard<std::recursive_mutex> lock(fParts->ThreadCS);
        // Display copies of the entries leaving are the old cache's: forget their handles.
        for (int32_t i = 0; i < ImageCount(); ++i)
            if (TRSImageInfo* info = ImageInfo(i))
                info->cacheImage = nullptr;
        fMBitmap->SetRS_Owner(nullptr);
        if (Value) {
            fOwnMBitmap.reset();
            fMBitmap = Value;
        } else {
            fOwnMBitmap = std::make_unique<TRSMultiBitmap>(true);
            fMBitmap = fOwnMBitmap.get();
        }
        fMBitmap->SetRS_Owner(this);
        fFilteredCount = ImageCount();
        fParts->Controls->ForgetCheckedCount();
    }
    fParts->MIO.reset();
    fParts->Sel->Forget();
    ClearEx(false, true);
}

void TRSCustomMView::AssignEx(TObject* Source, bool CopyParams) {
    if (fMBitmap->IsVirtual())
        throw ERSException(SVirtualMultiBitmapUnsupported());
    // The loaders' indexes and the display copies name the entries being replaced.
    AbortAllLoads();
    DeselectNoUpdate(false);
    ClearAllImageCaches();
    {
        std::lock_guard<std::recursive_mutex> lock(fParts->ThreadCS);
        fMBitmap->Assign(Source, CopyParams);
    }
    fFilteredCount = ImageCount();
    fParts->Controls->ForgetCheckedCount();
    UpdateEx(true, false);
    if (OnChanged)
        OnChanged(this);
}

void TRSCustomMView::AssignLayers(TRastrumView* Source, bool HighlightSel, bool DoClear, TRSMTextPos TextPos,
                                  bool Reversed) {
    if (!Source)
        return;
    TUpdateLockScope locked(*this);
    if (DoClear)
        Clear();
    const int32_t n = Source->LayersCount();
    const int32_t first = ImageCount();
    const int32_t caching = Source->LayersCaching();
    const bool fullCopies =
        caching < 0 || n < caching || fParts->Layout->StoreType == TRSStoreType::rstNormal;
    const TPoint area = ThumbSizeInfo(TRSThumbSizeType::itsImage, true);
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
        const int32_t idx = AppendImageEx(&copy);
        SetTextAt(*this, idx, TextPos, LayerThumbnailText(*layer, li));
    }
    if (!HighlightSel)
        return;
    const auto imageOf = [&](int32_t li) { return first + (Reversed ? n - 1 - li : li); };
    const int32_t current = Source->LayersCurrent();
    BeginSelectImages();
    for (int32_t li = 0; li < n; ++li)
        if (li != current && Source->GetLayer(li) && Source->GetLayer(li)->Selected())
            SelectImage(imageOf(li));
    // The current layer's image goes last, so it is the one made current.
    if (current >= 0 && current < n)
        SelectImage(imageOf(current));
    EndSelectImages();
    if (!fParts->Sel->EnableMultiSelect && current >= 0 && current < n)
        SetSelectedImage(imageOf(current));
}

void TRSCustomMView::AssignPDFDocument(TObject* Source, bool HighlightSel, bool DoClear, TRSMTextPos TextPos,
                                       bool OnDemand) {
    auto* viewer = dynamic_cast<TRSPdfViewerInteraction*>(Source);
    if (!viewer)
        throw ERSException(SMViewInvalidSource());
    TUpdateLockScope locked(*this);
    if (DoClear)
        Clear();
    const int32_t first = ImageCount();
    const int32_t n = viewer->DocValid() ? viewer->PageCount() : 0;
    // Read before appending: an attached viewer follows the current image meanwhile.
    const int32_t current = viewer->PageIndex();
    for (int32_t i = 0; i < n; ++i) {
        const int32_t idx = AppendImageEx(nullptr);
        if (OnDemand) {
            SetImageFileName(idx, std::string(kPdfPagePrefix) + std::to_string(i));
        } else {
            TRSBitmap page;
            if (TRSMEntryLoader::RenderPdfPage(*viewer, i, page))
                SetImage(idx, &page);
        }
        SetTextAt(*this, idx, TextPos, Format(GetMsgWord(TMsgLanguageWords::RSMsg_PageX), {i + 1}));
    }
    if (HighlightSel && n > 0)
        SetSelectedImage(first + std::clamp(current, 0, n - 1));
}

TRSPdfViewerInteraction* TRSCustomMView::AttachedPdfViewer() const {
    return fParts->Attached->View()
               ? dynamic_cast<TRSPdfViewerInteraction*>(fParts->Attached->View()->EnabledPdfViewer())
               : nullptr;
}

void TRSCustomMView::TakeAttachedPdfDocument() {
    fParts->EntryLoad->TakeAttachedPdfDocument();
}

bool TRSCustomMView::LoadPdfPageImage(int32_t idx, int32_t Page) {
    return fParts->EntryLoad->LoadPdfPage(idx, Page);
}

bool TRSCustomMView::IsPdfPageEntry(const std::string& FileName) {
    return FileName.find(kPdfPagePrefix) != std::string::npos;
}

} // namespace rs
