// The toolbar's painted controls and separator boxes, and the rich-edit toolbar's alignment
// drop-down: the toolbar's side of rsxtoolbar_controls.h (the application's say on a paint
// and a click, the view's notice after a click).
#include <string>

#include "rastrumview.h"
#include "rsxcanvasutils_pickers.h"
#include "rsxrichedit.h"
#include "rsxtoolbar_controls.h"
#include "rsxtoolbars.h"

namespace rs {

namespace {
// The colour the shape list fills its shapes with.
constexpr TColor kShapeListColor = static_cast<TColor>(0x3539E5);
} // namespace

// The handlers copy the ID and hold the toolbar pointer, so Slot may go after this call but the
// toolbar must outlive the box.
std::unique_ptr<TPaintBox> TCustomRastrumToolbar::MakeOwnerDrawnControl(const TRSToolbarSlot& Slot) {
    auto box = std::make_unique<TPaintBox>(nullptr, this);
    const int32_t id = Slot.ButtonID;
    box->SetTag(id);
    box->SetHint(Slot.Hint);
    box->SetBounds(0, 0, Slot.Width, ButtonHeight());
    box->OnPaint = [this, id](TObject* Sender, TCanvas& Canvas, int32_t Width, int32_t Height) {
        // Asked at each paint, and true means the application has taken the painting over, so the
        // built-in face is skipped.
        if (ButtonUpdate(Sender, id)) {
            // The application paints it; a swatch shows the button face meanwhile.
            if (RSOwnerDrawnLook(id) == TRSOwnerDrawnLook::odlColorSwatch)
                RSPaintColorSwatch(Canvas, Width, Height, clNone, false);
            return;
        }
        // Read at each paint, so a newly attached control needs no new handler. The cast gives
        // null for a rich edit or for nothing attached, which is why the face is also given the
        // plain control.
        TWinControl* attached = GetAttachedControl();
        RSPaintOwnerDrawn(Canvas, Width, Height,
                          RSOwnerDrawnFace(id, dynamic_cast<TRastrumView*>(attached), attached),
                          GetButtonScale());
    };
    box->OnClick = [this, id](TObject* Sender) {
        if (auto* c = dynamic_cast<TControl*>(Sender))
            OwnerDrawnClick(*c, id);
    };
    return box;
}

std::unique_ptr<TPaintBox> TCustomRastrumToolbar::MakeSeparatorBox() {
    auto box = std::make_unique<TPaintBox>(nullptr, this);
    box->SetBounds(0, 0, RSSeparatorBoxWidth, ButtonHeight());
    // Captures nothing, so the line depends only on the box's size.
    box->OnPaint = [](TObject*, TCanvas& Canvas, int32_t Width, int32_t Height) {
        RSPaintSeparatorBox(Canvas, Width, Height);
    };
    return box;
}

std::unique_ptr<TComboBox> TCustomRastrumToolbar::MakeShapeCombo(const TRSToolbarSlot& Slot) {
    auto box = std::make_unique<TComboBox>(nullptr);
    // The box's own handlers use this pointer. It stays valid when the unique_ptr is moved, since
    // the combo box itself does not move.
    TComboBox* b = box.get();
    b->SetStyle(TComboBoxStyle::csOwnerDrawFixed);
    b->SetTag(Slot.ButtonID);
    b->SetHint(Slot.Hint);
    // Leaves six pixels for the frame: a button height of 24 gives items of 18, before the
    // adjustment below.
    b->SetItemHeight(ButtonHeight() - 6);
    AdjustComboItemHeight(*b);
    // The texts are only placeholders, as the draw handler paints the shapes. Item i must stay at
    // position i, because the index is cast straight to TRSShape.
    for (int32_t i = 0; i < TRSShapeCount; ++i)
        b->AddItem(std::to_string(i));
    // An index outside the shapes, such as -1 for no selection, paints nothing.
    b->OnDrawItem = [b](TCanvas& Canvas, int32_t Index, const TRect& Rect, bool) {
        if (Index >= 0 && Index < TRSShapeCount)
            DrawShapeListItem(Canvas, Rect, b->Enabled(), static_cast<TRSShape>(Index), kShapeListColor,
                              true);
    };
    b->OnChange = [this, b](TObject*) { ShapeChosen(*b, b->ItemIndex()); };
    // Once the list closes the view has the keys again.
    b->OnCloseUp = [this](TObject*) {
        // Focus moves only to a visible image view. With a rich edit attached the cast gives null
        // and focus stays where it is.
        if (auto* view = dynamic_cast<TRastrumView*>(GetAttachedControl()); view && view->Visible())
            view->SetFocus();
    };
    AddControlToToolBar(*this, *b, Slot.Width, ButtonHeight());
    return box;
}

// The index is not passed on: the combo goes along as the sender and still holds the choice.
void TCustomRastrumToolbar::ShapeChosen(TComboBox& Sender, int32_t Index) {
    (void)Index;
    ButtonExecute(&Sender, RSButtonID::ShapeCombo);
}

// The application is asked first, and true from ButtonExecute ends the click. Otherwise the
// built-in step for a view or for another control runs, where attached may be null.
void TCustomRastrumToolbar::OwnerDrawnClick(TControl& Sender, int32_t ButtonID) {
    if (ButtonExecute(&Sender, ButtonID))
        return;
    TWinControl* attached = GetAttachedControl();
    auto* view = dynamic_cast<TRastrumView*>(attached);
    if (!view) {
        RSOwnerDrawnEditClick(attached, Sender, ButtonID);
        return;
    }
    // The result is the action number to report, with 0 for nothing to tell. Only an image-view
    // toolbar passes it on.
    const int32_t told = RSOwnerDrawnViewClick(*view, Sender, ButtonID);
    if (told != 0)
        if (auto* t = dynamic_cast<TRastrumViewToolbar*>(this))
            t->NotifyViewActionExecute(&Sender, told);
}

// ---------------------------------------------------------------------------------------

void TRSRichEditToolbar::DropDownClick(TObject* Sender, int32_t ButtonID) {
    // A click on the alignment button steps the alignment at once, while other drop-downs keep the
    // base behaviour. Without a TRSRichEdit attached the click does nothing.
    if (ButtonID != RSButtonID::RichEditAlignment) {
        TCustomRastrumToolbar::DropDownClick(Sender, ButtonID);
        return;
    }
    if (auto* rich = dynamic_cast<TRSRichEdit*>(GetAttachedControl())) {
        RSStepAlignment(*rich);
        // The button shows the new alignment at the next refresh.
        UpdateToolbar(false);
    }
}

// Returns true for the alignment menu even with no rich edit attached. The menu is then emptied,
// so entries for an earlier control do not linger.
bool TRSRichEditToolbar::FillOwnDropDown(TPopupMenu& Menu) {
    if (Menu.Tag() != RSButtonID::RichEditAlignment)
        return false;
    if (auto* rich = dynamic_cast<TRSRichEdit*>(GetAttachedControl()))
        RSFillAlignmentMenu(Menu, *rich);
    else
        Menu.Items().Clear();
    return true;
}

void TRSRichEditToolbar::RefreshControlState(TWinControl& Control, const TRSToolbarSlot& Slot) {
    // The base runs first because the lines below replace the picture and enabled state it may
    // have set.
    TCustomRastrumToolbar::RefreshControlState(Control, Slot);
    // The kind is tested too, since a custom button can be given any ID, this one included.
    if (Slot.ButtonID != RSButtonID::RichEditAlignment || Slot.Kind != TRSToolbarSlotKind::tskDropDown)
        return;
    auto* button = dynamic_cast<TToolButton*>(&Control);
    auto* rich = dynamic_cast<TRSRichEdit*>(GetAttachedControl());
    if (!button || !rich)
        return;
    ShowImage(*button, RSAlignmentImageIndex(*rich));
    button->SetEnabled(rich->Enabled());
}

} // namespace rs
