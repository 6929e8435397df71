// Keys, the right-click menu, the image's resolution and the measurement scale of the view.
#include <algorithm>
#include <cmath>

#include "controls.h"
#include "imglist.h"
#include "menus.h"
#include "rastrumview.h"
#include "rastrumview_p.h"
#include "rsioparams.h"
#include "rsmessages.h"
#include "rssettings.h"
#include "rsxlayers.h"

namespace rs {

namespace {

TRSViewPopupMenuFiller& PopupMenuFiller() {
    static TRSViewPopupMenuFiller f;
    return f;
}

bool IsArrowKey(TVirtualKey Key) {
    return Key >= vkLeft && Key <= vkDown;
}

} // namespace

void SetViewPopupMenuFiller(TRSViewPopupMenuFiller Filler) {
    PopupMenuFiller() = std::move(Filler);
}

// ---------------------------------------------------------------------------------------
// Keys

void TRastrumView::KeyDown(TVirtualKey& Key, const TShiftState& Shift) {
    ToolsVirtualKey(Key, 0, true);
    if (OnVirtualKey)
        OnVirtualKey(this, Key, 0, true);
    TRSView::KeyDown(Key, Shift);
    if (Key != 0)
        LayersKeyDown(Key, Shift);
}

// A character a tool takes (the PDF viewer's focused form field) goes no further.
void TRastrumView::KeyPress(char& Key) {
    if (Key != '\0' && ToolsCharInput(static_cast<unsigned char>(Key)))
        Key = '\0';
    TRSView::KeyPress(Key);
}

void TRastrumView::KeyUp(TVirtualKey& Key, const TShiftState& Shift) {
    ToolsVirtualKey(Key, 0, false);
    if (OnVirtualKey)
        OnVirtualKey(this, Key, 0, false);
    TRSView::KeyUp(Key, Shift);
    if (Key != 0)
        LayersKeyUp(Key, Shift);
}

// The pointer entering or leaving the window: the tools hear of a leave, and a zone cursor
// drawn at the last position is wiped.
void TRastrumView::MouseEnterLeave(bool Entered) {
    TRSView::MouseEnterLeave(Entered);
    if (Entered)
        return;
    fParts->Mouse->ForEachEnabledTool([](TRSUserInteraction& t) {
        t.MouseLeave();
        return false;
    });
    fParts->Overlays->HideZoneCursor();
    // A layer's hover hint does not stay behind when the pointer leaves the window.
    if (fHoverHintShown) {
        fHoverHintShown = false;
        SetInteractionHint("", 0, 0, "", false);
        InvalidateClient();
    }
}

bool TRastrumView::WantSpecialKey(TVirtualKey Key, const TShiftState& Shift) {
    bool wanted = TRSView::WantSpecialKey(Key, Shift);
    if (OnSpecialKey) {
        bool handled = false;
        OnSpecialKey(this, Key, Shift, handled);
        if (handled)
            return true;
    }
    if (IsArrowKey(Key) && KeyIsDown(Key)) {
        wanted = true;
        // A guide picked on a ruler takes the arrows before the layers.
        if (!RulerParams() || !RulerParams()->HandleSpecialKey(Key, Shift))
            MoveByArrowKey(Key, Shift);
    }
    return wanted;
}

namespace {

// The arrow keys on the selected layers: moved (sizing: resized) by dx, dy, notified.
void MoveLayersByKeyboard(TRastrumView& V, int32_t dx, int32_t dy, bool Sizing) {
    V.LayersRepositionAll(dx, dy, true, Sizing, false);
    V.DoLayerNotify(V.LayersCurrent(), Sizing ? TRSLayerEvent::rslResized : TRSLayerEvent::rslMoved);
}

} // namespace

void TRastrumView::MoveByArrowKey(TVirtualKey Key, const TShiftState& Shift) {
    if (!IsArrowKey(Key))
        return;
    const int32_t step = Shift.Contains(TShiftStateItem::ssShift) ||
                                 fParts->Mouse->ShiftKeyLock.Contains(TRSShiftLockItem::rsssShift_FastMove)
                             ? 10
                             : 1;
    const bool sizing = Shift.Contains(TShiftStateItem::ssCtrl) ||
                        fParts->Mouse->ShiftKeyLock.Contains(TRSShiftLockItem::rsssCtrl_KeySizing);
    int32_t dx = 0, dy = 0;
    if (Key == vkLeft)
        dx = -step;
    else if (Key == vkUp)
        dy = -step;
    else if (Key == vkRight)
        dx = step;
    else
        dy = step;
    const bool byKeyboard = SelectionOptions().Contains(TRSSelectionOption::rssoAllowMoveByKeyboard);
    if (Selected() && byKeyboard) {
        MoveSelection(dx, dy, sizing);
    } else if (fLayers.CurrentIndex() > 0 && fLayerOptions.Contains(TRSLayerOption::loKeyboardShortcuts)) {
        MoveLayersByKeyboard(*this, dx, dy, sizing);
    } else if (byKeyboard) {
        SetViewXY(ViewX() + dx, ViewY() + dy);
    }
}

// ---------------------------------------------------------------------------------------
// Pop-up menu

bool TRastrumView::PopupMenuMode(const TPoint& MousePos, TRSViewMode& Mode) {
    using enum TRSViewMode;
    // The PDF modes come with the PDF viewer tool.
    if (fPopupMenus.Contains(rsvLayerSelection)) {
        const bool transparent = SelectionOptions().Contains(TRSSelectionOption::rssoSelectTranspLayers);
        if (FindLayerAt(MousePos.X, MousePos.Y, true, transparent) == fLayers.CurrentIndex()) {
            Mode = rsvLayerSelection;
            return true;
        }
    }
    if (fPopupMenus.Contains(rsvSelection) && Selected() && CurrentLayerOrNull() != nullptr) {
        const int32_t bx = XScr2Bmp(MousePos.X, true), by = YScr2Bmp(MousePos.Y, true);
        if (SelectionMask()->IsPointInside(bx, by)) {
            Mode = rsvSelection;
            return true;
        }
    }
    for (const TRSViewMode m : {rsvLayerEditing, rsvEditing, rsvViewing}) {
        if (fPopupMenus.Contains(m)) {
            Mode = m;
            return true;
        }
    }
    return false;
}

void TRastrumView::DoContextPopup(const TPoint& MousePos, bool& Handled) {
    TRSView::DoContextPopup(MousePos, Handled);
    // The control shows the view's own menu when nobody handled the click; the automatic
    // one is only for views without a menu of their own.
    if (Handled || PopupMenu() != nullptr || fPopupMenus.Empty())
        return;
    TRSViewMode mode;
    if (!PopupMenuMode(MousePos, mode))
        return;
    fAutoPopupMenu = std::make_unique<TPopupMenu>(nullptr);
    fAutoPopupMenu->SetImages(GetGlobalSettings()->PopupMenuImageList());
    if (PopupMenuFiller())
        PopupMenuFiller()(*fAutoPopupMenu, *this, mode, 11000 + static_cast<int32_t>(mode));
    if (fAutoPopupMenu->Items().Count() == 0)
        return;
    Handled = true;
    const TPoint p = ClientToScreen(MousePos);
    fAutoPopupMenu->SetPopupComponent(this);
    fAutoPopupMenu->Popup(p.X, p.Y);
}

// ---------------------------------------------------------------------------------------
// Resolution and measurement scale

// Also what the view contract answers (the clipboard's resolution, the measurement units): the
// I/O component is made on first use, which changes nothing the view shows.
int32_t TRastrumView::DpiX() const {
    return const_cast<TRastrumView*>(this)->IOParams()->DpiX();
}

int32_t TRastrumView::DpiY() const {
    return const_cast<TRastrumView*>(this)->IOParams()->DpiY();
}

void TRastrumView::SetDpiX(int32_t V) {
    IOParams()->SetDpiX(V);
}

void TRastrumView::SetDpiY(int32_t V) {
    IOParams()->SetDpiY(V);
}

void TRastrumView::SetDPI(int32_t dpiX, int32_t dpiY) {
    SetDpiX(dpiX);
    SetDpiY(dpiY);
}

void TRastrumView::SetScaleX(double V) {
    if (V == fScaleX)
        return;
    fScaleX = V;
    InvalidateClient();
}

void TRastrumView::SetScaleY(double V) {
    if (V == fScaleY)
        return;
    fScaleY = V;
    InvalidateClient();
}

void TRastrumView::SetScale(int32_t Pixels, double Value, TRSUnits Units) {
    SetScale(Pixels, Value, Pixels, Value, Units);
}

void TRastrumView::SetScale(int32_t PixelsX, double ValueX, int32_t PixelsY, double ValueY, TRSUnits Units) {
    double f = 0;
    switch (Units) {
    case TRSUnits::rsuInches:
        f = 1;
        break;
    case TRSUnits::rsuKM:
        f = 0.0000254;
        break;
    case TRSUnits::rsuMeters:
        f = 0.0254;
        break;
    case TRSUnits::rsuCentimeters:
        f = 2.54;
        break;
    case TRSUnits::rsuMillimeters:
        f = 25.4;
        break;
    case TRSUnits::rsuMicrons:
        f = 25400;
        break;
    case TRSUnits::rsuNanometers:
        f = 25400000;
        break;
    case TRSUnits::rsuFeet:
        f = 1.0 / 12;
        break;
    case TRSUnits::rsuYards:
        f = 1.0 / 36;
        break;
    case TRSUnits::rsuMiles:
        f = 1.0 / 63360;
        break;
    default:
        throw ERSException(SInvalidUnit());
    }
    const int32_t dx = DpiX(), dy = DpiY();
    if (dx <= 0 || dy <= 0)
        throw ERSException(SViewDPINotSet());
    if (ValueX == 0 || ValueY == 0 || !std::isfinite(ValueX) || !std::isfinite(ValueY))
        throw ERSException(SInvalidScaleValue());
    SetScaleX(PixelsX / (dx * ValueX / f));
    SetScaleY(PixelsY / (dy * ValueY / f));
    Update();
}

} // namespace rs
