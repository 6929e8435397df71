// The view's side of its automatic context menu (rsviewcontextmenu.h), the filler a program
// installs and the view's names of the part.
#include "imglist.h"
#include "menus.h"
#include "rastrumview.h"
#include "rastrumview_p.h"
#include "rssettings.h"
#include "rsviewcontextmenu.h"

namespace rs {

namespace {

// A function-local static is built on first use, so a filler can be installed even during another
// unit's static initialisation. Returning a reference lets SetViewPopupMenuFiller assign the same
// object that ContextFill calls.
TRSViewPopupMenuFiller& PopupMenuFiller() {
    static TRSViewPopupMenuFiller f;
    return f;
}

class TContextMenuHost final : public IRSViewContextMenuHost {
  public:
    explicit TContextMenuHost(TRastrumView& View) : V(View) {}

    void ContextControl(const TPoint& MousePos, bool& Handled) override {
        // The qualified name bypasses TRastrumView's own override, which would pass the popup back
        // to the context menu part and could recurse.
        V.TRSView::DoContextPopup(MousePos, Handled);
    }
    bool ContextHasOwnMenu() override { return V.PopupMenu() != nullptr; }
    bool ContextCurrentLayerAt(const TPoint& P) override {
        const bool transparent = V.SelectionOptions().Contains(TRSSelectionOption::rssoSelectTranspLayers);
        return V.FindLayerAt(P.X, P.Y, true, transparent) == V.LayersCurrent();
    }
    bool ContextSelectionAt(const TPoint& P) override {
        // Both tests come before the mask is dereferenced; the mouse point is converted to bitmap
        // coordinates because the mask is tested in those.
        return V.Selected() && V.CurrentLayerOrNull() != nullptr &&
               V.SelectionMask()->IsPointInside(V.XScr2Bmp(P.X, true), V.YScr2Bmp(P.Y, true));
    }
    bool ContextFill(TPopupMenu& Menu, TRSViewMode Mode) override {
        // Set before the filler is checked, so the menu gets the image list even when this returns
        // false.
        Menu.SetImages(GetGlobalSettings()->PopupMenuImageList());
        if (!PopupMenuFiller())
            return false;
        // The last argument differs for each mode: a mode whose value is 2 passes 11002.
        PopupMenuFiller()(Menu, V, Mode, 11000 + static_cast<int32_t>(Mode));
        return true;
    }
    TObject* ContextTarget() override { return &V; }
    void ContextShow(TPopupMenu& Menu, const TPoint& MousePos) override {
        const TPoint p = V.ClientToScreen(MousePos);
        Menu.SetPopupComponent(&V);
        Menu.Popup(p.X, p.Y);
    }

  private:
    // Not owned, so the view must outlive this host.
    TRastrumView& V;
};

} // namespace

void SetViewPopupMenuFiller(TRSViewPopupMenuFiller Filler) {
    // One filler serves all views; installing an empty one makes ContextFill return false.
    PopupMenuFiller() = std::move(Filler);
}

std::unique_ptr<IRSViewContextMenuHost> NewContextMenuHost(TRastrumView& View) {
    return std::make_unique<TContextMenuHost>(View);
}

void TRastrumView::DoContextPopup(const TPoint& MousePos, bool& Handled) {
    fParts->ContextMenu->Popup(MousePos, Handled);
}

TRSViewModes TRastrumView::PopupMenus() const {
    return fParts->ContextMenu->Modes;
}

void TRastrumView::SetPopupMenus(const TRSViewModes& V) {
    fParts->ContextMenu->Modes = V;
}

bool TRastrumView::PopupMenuMode(const TPoint& MousePos, TRSViewMode& Mode) {
    return fParts->ContextMenu->ModeAt(MousePos, Mode);
}

TPopupMenu* TRastrumView::AutoPopupMenu() const {
    return fParts->ContextMenu->Menu();
}

} // namespace rs
