// The vector view's editing beyond what its modes do (rsvect_tools.cpp): the change events of
// a mouse action, the text-edit mode, the constrained line grips, the keys and the measure
// hint.
#include "codepage.h"
#include "graphics.h"
#include "rsgdiplus.h"
#include "rsgeometry.h"
#include "rsmath.h"
#include "rssettings.h"
#include "rsstackeditor.h"
#include "rsvect.h"
#include "rsvect_tools_p.h"
#include "rsxbitmaps.h"

#include <algorithm>
#include <cmath>

namespace rs {

using enum TRSMouseInteractVtItem;
using enum TRSVGripping;

// ---------------------------------------------------------------------------
// Change events

void TRastrumVect::DoVectorialChanged() {
    // Both flags are settled before the handler runs, so a handler that starts another change gets
    // a fresh OnBeforeVectorialChanged for it.
    fVectorialChanged = true;
    fVectorialChanging = false;
    if (OnVectorialChanged)
        OnVectorialChanged(this);
}

// Fires at the first change of an action and stays silent for the rest of it: fVectorialChanging
// remains set, with or without a handler, until DoVectorialChanged clears it.
void TRastrumVect::DoBeforeVectorialChanged() {
    if (!fVectorialChanging && OnBeforeVectorialChanged)
        OnBeforeVectorialChanged(this);
    fVectorialChanging = true;
}

void TRastrumVect::DoObjectMoveResize(int32_t hobj, TRSVGripping Grip, int32_t& OffsetX, int32_t& OffsetY) {
    // The grip goes out as its integer value, so renumbering TRSVGripping would change what
    // handlers receive.
    if (OnObjectMoveResize)
        OnObjectMoveResize(this, hobj, static_cast<int32_t>(Grip), OffsetX, OffsetY);
}

void TRastrumVect::DoObjectClick(int32_t hobj) {
    if (OnObjectClick)
        OnObjectClick(this, hobj);
}

void TRastrumVect::DoObjectDblClick(int32_t hobj) {
    if (OnObjectDblClick)
        OnObjectDblClick(this, hobj);
}

void TRastrumVect::DoObjectOver(int32_t hobj) {
    if (OnObjectOver)
        OnObjectOver(this, hobj);
}

void TRastrumVect::DoUserSelectObject(int32_t hobj) {
    if (OnUserSelectObject)
        OnUserSelectObject(this, hobj);
}

void TRastrumVect::DoUserDeselectObject(int32_t hobj) {
    if (OnUserDeselectObject)
        OnUserDeselectObject(this, hobj);
}

void TRastrumVect::DoNewObject(int32_t hobj) {
    if (OnNewObject)
        OnNewObject(this, hobj);
}

// ---------------------------------------------------------------------------
// Text-edit mode and the in-place editor of texts

void TRastrumVect::SetMaxTextLength(int32_t V) {
    // A negative length counts as 0. The value is kept in the field as well because the editor is
    // made only at the first text edit, and BeginTextEdit hands it over then.
    fMaxTextLength = std::max(V, 0);
    if (fTextEdit)
        fTextEdit->SetMaxLength(fMaxTextLength);
}

// Every repaint of the view also puts the open editor back over its object, so a changed zoom or
// corner needs no call of its own.
void TRastrumVect::Update() {
    TRastrumView::Update();
    UpdateTextEditorBounds();
}

// Measures in window pixels, because the editor's font is already zoomed; callers divide by the
// zoom to get bitmap pixels. Only name, height and style are copied, as the colour has no part in
// the width. Gives 0 until the first text edit has made the editor.
int32_t TRastrumVect::EditTextWidth(const std::string& Text) {
    if (!fTextEdit)
        return 0;
    TRSEmptyCanvas C;
    const TFont& F = fTextEdit->Font();
    C.Font()->SetName(F.Name());
    C.Font()->SetHeight(F.Height());
    C.Font()->SetStyle(F.Style());
    return C.TextWidth(Text);
}

// Opens the editor for the object in fTextEditing, which the caller sets first. A handle out of
// range or of a dead object does nothing.
void TRastrumVect::BeginTextEdit() {
    using enum TRSVObjectKind;
    const int32_t h = fTextEditing;
    if (h < 0 || h >= fStore.HeapCount() || fStore.IsDeadObject(h))
        return;
    TRSVObject& O = fStore.GetObjRecord(h);
    if (!O.TextEditable) {
        // Without this reset EndTextEdit would treat the refused object as one being edited and
        // report a change.
        fTextEditing = -1;
        return;
    }
    // Stays null for an object that is neither text nor memo; both events at the end are raised
    // all the same.
    TObject* Editor = nullptr;
    if (O.Kind == rskTEXT) {
        // The editor is made once and reused by later edits, so its handlers are hooked up only
        // here.
        if (!fTextEdit) {
            fTextEdit = std::make_unique<TRSEdit>(nullptr);
            fTextEdit->SetFrame(false);
            fTextEdit->SetMaxLength(fMaxTextLength);
            fTextEdit->OnKeyDown = [this](TObject*, TVirtualKey& Key, const TShiftState& Shift) {
                TextEditKeyDown(Key, Shift);
            };
            fTextEdit->OnChange = [this](TObject*) { TextEditChange(); };
        }
        fTextEdit->SetParent(this);
        fTextEdit->SetText(UTF16ToUTF8(O.Text.value_or(std::u16string())));
        UpdateTextEditorBounds();
        fTextEdit->Show();
        fTextEdit->SetFocus();
        fTextEditOpen = true;
        Editor = fTextEdit.get();
    } else if (O.Kind == rskMEMO) {
        if (!fMemoEdit) {
            fMemoEdit = std::make_unique<TRSTextControlWindow>(nullptr);
            fMemoEdit->OnKeyDown = [this](TObject*, TVirtualKey& Key, const TShiftState& Shift) {
                MemoEditKeyDown(Key, Shift);
            };
            fMemoEdit->OnCursorMoved = [this](TObject* Sender) {
                if (fOnTextEditCursorMoved)
                    fOnTextEditCursorMoved(Sender);
            };
        }
        fMemoEdit->SetParent(this);
        // The memo's text and formats live in the editor until the edit ends.
        TRSTextControl& T = fMemoEdit->Model();
        T.Text = O.Text.value_or(std::u16string());
        T.TextFormat = O.TextFormat.value_or(std::vector<TRSCharInfo>());
        T.TextFormatRef = O.TextFormatRef.value_or(std::vector<int32_t>());
        // Has to be set before the next call, since UpdateTextEditorBounds returns at once while
        // the flag is false.
        fTextEditOpen = true;
        UpdateTextEditorBounds();
        // Runs once the text, the formats and the look set by UpdateTextEditorBounds are all in
        // the model.
        T.Init();
        fMemoEdit->Show();
        fMemoEdit->SetFocus();
        fMemoEdit->Update();
        Editor = fMemoEdit.get();
    }
    if (OnActivateTextEdit)
        OnActivateTextEdit(this);
    if (OnTextEdit)
        OnTextEdit(this, h, Editor);
}

// Derives the editor's place and look from the record each time, so the record's corners stay the
// one source. Does nothing while no editor is open.
void TRastrumVect::UpdateTextEditorBounds() {
    const int32_t h = fTextEditing;
    if (h < 0 || !fTextEditOpen || h >= fStore.HeapCount() || fStore.IsDeadObject(h))
        return;
    const TRSVObject& O = fStore.GetObjRecord(h);
    if (O.Kind == TRSVObjectKind::rskMEMO && fMemoEdit) {
        // A memo's corners may lie in either order, hence the minimum and the absolute difference
        // below. Both corner pixels belong to the box: window corners 10 and 50 give a width of
        // 41.
        const TPoint A = ToWindow(O.Layer, O.x1, O.y1), B = ToWindow(O.Layer, O.x2, O.y2);
        TRSTextControl& T = fMemoEdit->Model();
        SetMemoControlLook(T, O, ZoomY() / 100, false);
        fMemoEdit->SetAutoSize(O.TextAutoSize);
        fMemoEdit->SetUnderBuffer(BackBuffer());
        fMemoEdit->SetBounds(std::min(A.X, B.X), std::min(A.Y, B.Y), std::abs(B.X - A.X) + 1,
                             std::abs(B.Y - A.Y) + 1);
        fMemoEdit->Update();
        return;
    }
    if (O.Kind != TRSVObjectKind::rskTEXT)
        return;
    const TPoint A = ToWindow(O.Layer, O.x1, O.y1), B = ToWindow(O.Layer, O.x2, O.y2);
    fTextEdit->SetBounds(A.X, A.Y, B.X - A.X, B.Y - A.Y);
    const TLogFontW Rec = O.LogFont.value_or(TLogFontW{});
    TFont F;
    F.SetName(LogFontFaceName(Rec));
    // A font height of -12 at 150 % zoom becomes -18, sign kept; a height of 0 takes the box's
    // height in the window instead.
    F.SetHeight(Rec.lfHeight != 0 ? TruncToInt32(Rec.lfHeight * ZoomY() / 100) : B.Y - A.Y);
    F.SetStyle(LogFontToFontStyles(&Rec));
    F.SetColor(O.PenColor);
    fTextEdit->SetFont(F); // (the box keeps the style's colour behind the text)
}

// Stores what was typed in the record and hides the editor. fTextEditing is left as it is, for the
// caller to reset; a second call stores nothing again because fTextEditOpen is false by then.
void TRastrumVect::EndTextEdit() {
    const int32_t h = fTextEditing;
    if (h < 0)
        return;
    if (fTextEditOpen && h < fStore.HeapCount() && !fStore.IsDeadObject(h) &&
        fStore.GetObjKind(h) == TRSVObjectKind::rskTEXT) {
        // Cleared before the editor is hidden and the event raised, so that a bounds update or
        // focus change reached from there finds no open editor.
        fTextEditOpen = false;
        const std::string Typed = fTextEdit->Text();
        fStore.SetObjText(h, UTF8ToUTF16(Typed));
        TRSVObject& O = fStore.GetObjRecord(h);
        // A text 84 window pixels wide at 200 % zoom puts x2 42 bitmap pixels to the right of x1.
        // This also takes back the spare room TextEditChange adds while typing.
        if (O.TextAutoSize && !fDestroying) // the box's zoomed width back in bitmap pixels
            O.x2 = O.x1 + TruncToInt32(EditTextWidth(Typed) / (ZoomX() / 100));
        fTextEdit->Hide();
        if (OnDeactivateTextEdit && !fDestroying)
            OnDeactivateTextEdit(this);
    } else if (fTextEditOpen && fMemoEdit && h < fStore.HeapCount() && !fStore.IsDeadObject(h) &&
               fStore.GetObjKind(h) == TRSVObjectKind::rskMEMO) {
        fTextEditOpen = false;
        TRSTextControl& T = fMemoEdit->Model();
        // Must come before the moves below, while the model still holds the text and formats the
        // record is about to take.
        T.RemoveUnreferenced();
        TRSVObject& O = fStore.GetObjRecord(h);
        // The editor is one pixel higher than the corners' difference: taken back without
        // it, so that an edit that adds no line leaves the memo as it was.
        if (O.TextAutoSize && !fDestroying)
            O.y2 = O.y1 + TruncToInt32((fMemoEdit->ClientAreaHeight() - 1) / (ZoomY() / 100));
        // The memo takes its text and formats back; the editor keeps nothing of them.
        O.Text = std::move(T.Text);
        O.TextFormat = std::move(T.TextFormat);
        O.TextFormatRef = std::move(T.TextFormatRef);
        // A moved-from string or vector has an unspecified content, so each is emptied explicitly
        // before Init reads the model.
        T.Text.clear();
        T.TextFormat.clear();
        T.TextFormatRef.clear();
        T.Init();
        fMemoEdit->Hide();
        if (OnDeactivateTextEdit && !fDestroying)
            OnDeactivateTextEdit(this);
    }
    // When the view is being destroyed the text is already stored above, but no focus is moved and
    // no handler is called.
    if (fDestroying)
        return;
    if (Visible())
        SetFocus();
    DoVectorialChanged();
}

// Grows or shrinks an autosized text with each keystroke. The record gets room for one more "M"
// than was typed: 100 pixels of text and an "M" of 10 at 200 % make it 55 bitmap pixels wide.
// Update then lays the editor over that wider box.
void TRastrumVect::TextEditChange() {
    const int32_t h = fTextEditing;
    if (h < 0 || !fTextEdit || h >= fStore.HeapCount() || fStore.IsDeadObject(h))
        return;
    TRSVObject& O = fStore.GetObjRecord(h);
    if (!O.TextAutoSize)
        return;
    const std::string Typed = fTextEdit->Text();
    const int32_t W = EditTextWidth(Typed);
    fTextEdit->SetBounds(fTextEdit->Left(), fTextEdit->Top(), W, fTextEdit->Height());
    O.x2 = O.x1 + TruncToInt32((W + EditTextWidth("M")) / (ZoomX() / 100));
    Update();
}

void TRastrumVect::TextEditKeyDown(TVirtualKey& Key, const TShiftState& Shift) {
    if (OnTextKeyDown)
        OnTextKeyDown(fTextEdit.get(), Key, Shift);
    // Key is tested after the application's handler has seen it, and set to 0 through the
    // reference so that the editor's caller finds it used up.
    if (Key == vkReturn) {
        Key = 0;
        CancelInteracts(); // ends the edit, keeping the text
        DoVectorialChanged();
    } else if (Key == vkEscape) {
        // The undo has to precede CancelInteracts, because ending the edit stores whatever the
        // editor holds at that moment.
        Key = 0;
        if (fTextEdit)
            fTextEdit->Undo();
        CancelInteracts();
    }
}

// Only Escape is taken here; Return is left to the memo, unlike in TextEditKeyDown where it ends
// the edit.
void TRastrumVect::MemoEditKeyDown(TVirtualKey& Key, const TShiftState& Shift) {
    if (OnTextKeyDown)
        OnTextKeyDown(fMemoEdit.get(), Key, Shift);
    if (Key == vkEscape) {
        Key = 0;
        CancelInteracts(); // ends the edit; the memo keeps what was typed
        Update();
    }
}

// The kind is checked too, because fTextEditOpen is shared by the text and the memo editor and
// fMemoEdit outlives its edits.
bool TRastrumVect::MemoEditorOpen() const {
    return fTextEditing >= 0 && fTextEditOpen && fMemoEdit && fTextEditing < fStore.HeapCount() &&
           !fStore.IsDeadObject(fTextEditing) && fStore.GetObjKind(fTextEditing) == TRSVObjectKind::rskMEMO;
}

// Never returns null: without an open memo the caller gets a default-constructed record.
std::unique_ptr<TRSMemoEditCharInfo> TRastrumVect::MemoEditingGetCharInfo() const {
    auto Info = std::make_unique<TRSMemoEditCharInfo>();
    if (MemoEditorOpen()) {
        const TRSCharInfo& F = fMemoEdit->Model().InsertingCharInfo;
        Info->Font.SetName(F.name);
        Info->Font.SetHeight(F.height);
        Info->Font.SetStyle(F.style);
        Info->Font.SetColor(F.color);
        Info->Align = F.align;
    }
    return Info;
}

void TRastrumVect::MemoEditingSetCharInfo(const TRSMemoEditCharInfo& Info) {
    if (!MemoEditorOpen())
        return;
    TRSTextControl& T = fMemoEdit->Model();
    T.SetXFont(TRSTextFont{Info.Font.Name(), Info.Font.Height(), Info.Font.Style(), Info.Font.Color()});
    // Alignment is applied only when it differs from the current one, so a mere font change does
    // not touch it.
    if (Info.Align != T.InsertingCharInfo.align)
        T.InsertAlign(Info.Align);
    fMemoEdit->Update();
    // Gives the keyboard back to the memo, so typing can go on after a control elsewhere was used
    // to pick the format.
    fMemoEdit->SetFocus();
}

void TRastrumVect::SetOnTextEditCursorMoved(TNotifyEvent V) {
    // Works for an existing memo editor too, since its handler reads this member at each call.
    fOnTextEditCursorMoved = std::move(V);
}

void TRastrumVect::FocusChanged(bool Gained) {
    TRastrumView::FocusChanged(Gained);
    // While an edit is open the focus is passed on to its editor; otherwise the keys would reach
    // the view instead of the text.
    if (Gained && fTextEditing >= 0 && fTextEditOpen) {
        if (fMemoEdit && fMemoEdit->Visible() && fStore.GetObjKind(fTextEditing) == TRSVObjectKind::rskMEMO)
            fMemoEdit->SetFocus();
        else if (fTextEdit && fTextEdit->Visible() &&
                 fStore.GetObjKind(fTextEditing) == TRSVObjectKind::rskTEXT)
            fTextEdit->SetFocus();
    }
}

// Ends any running edit, then selects and edits hobj. An invalid handle such as -1 just ends the
// edit and clears the selection; the handle already being edited changes nothing.
void TRastrumVect::SetObjTextEditMode(int32_t hobj) {
    if (hobj == fTextEditing)
        return;
    CancelInteracts();
    fStore.UnSelAllObjects();
    if (hobj >= 0 && hobj < fStore.HeapCount() && !fStore.IsDeadObject(hobj)) {
        fStore.AddToSelection(hobj, true);
        VectSelectObject();
        fTextEditing = hobj;
        BeginTextEdit();
    }
    Update();
}

// ---------------------------------------------------------------------------
// Line grips with a constraint

void TRastrumVect::SnapLineGrip(int32_t& X, int32_t& Y) {
    using enum TRSVObjectKind;
    // Applies only to the two end grips, and only the first selected object decides whether there
    // is a line to constrain.
    if (fStore.SelObjectsCount() == 0 ||
        (fStroke.Gripping != rsgrTopLeft && fStroke.Gripping != rsgrBottomRight))
        return;
    const int32_t h = fStore.GetSelObjects(0);
    const TRSVObject& O = fStore.GetObjRecord(h);
    if (O.Kind != rskLINE && O.Kind != rskRULER && O.Kind != rskLINELABEL)
        return;
    // The dragged end is snapped in bitmap pixels against the fixed end, and the pointer is
    // put where that snapped end shows, so the drag keeps it on the line at every zoom.
    const bool Start = fStroke.Gripping == rsgrTopLeft;
    const TPoint Fixed = Start ? TPoint{O.lx2, O.ly2} : TPoint{O.lx1, O.ly1};
    const TPoint Grabbed = Start ? TPoint{O.lx1, O.ly1} : TPoint{O.lx2, O.ly2};
    // Where the dragged end goes without the constraint.
    TPoint P{Grabbed.X + TruncToInt32((X - fStroke.StartX) * 100 / ZoomX()),
             Grabbed.Y + TruncToInt32((Y - fStroke.StartY) * 100 / ZoomY())};
    // P enters as the free end: a pointer 31 window pixels from the start at 200 % moves it by 15
    // bitmap pixels, the half being cut off.
    ConstrainLineEnd(Fixed.X, Fixed.Y, P.X, P.Y);
    // The pointer that gives that end through the drag's own arithmetic.
    const auto Back = [](int32_t Delta, int32_t Start, double Zoom) {
        // Smallest window offset whose truncated bitmap offset is Delta.
        int32_t w = static_cast<int32_t>(std::floor(Delta * Zoom / 100));
        // Delta 5 at 150 % starts at 7, which truncates to 4, and steps to 8, which gives 5.
        while (TruncToInt32(w * 100 / Zoom) < Delta)
            ++w;
        // Takes back an overshoot when zoomed out: at 50 %, Delta 5 goes from 2 (giving 4) to 3
        // (giving 6) and returns to 2.
        while (TruncToInt32(w * 100 / Zoom) > Delta)
            --w;
        return Start + w;
    };
    X = Back(P.X - Grabbed.X, fStroke.StartX, ZoomX());
    Y = Back(P.Y - Grabbed.Y, fStroke.StartY, ZoomY());
}

void TRastrumVect::OffsetMousePositions(int32_t dx, int32_t dy) {
    TRastrumView::OffsetMousePositions(dx, dy);
    // The stroke keeps window positions of its own, so they must shift by the same amount as the
    // base's and the editor's, or a drag in progress would jump.
    fStroke.StartX -= dx, fStroke.StartY -= dy;
    fStroke.EndX -= dx, fStroke.EndY -= dy;
    fEditor->OffsetPress(dx, dy);
}

// ---------------------------------------------------------------------------
// Keys

void TRastrumVect::KeyDown(TVirtualKey& Key, const TShiftState& Shift) {
    using enum TRSVObjectKind;
    if (Key == vkEscape) {
        // Escape ends the polyline being entered unless its ending mode is manual; in all other
        // cases it ends a text edit. Key is not cleared, so the base class sees the Escape as
        // well.
        if (fStroke.Inserting != rskPOLYLINE || PolylineEndingMode == TRSPolylineEndingMode::rsemManual) {
            if (fTextEditing >= 0) {
                EndTextEdit();
                // Reset only after EndTextEdit, which needs the handle to store the text.
                fTextEditing = -1;
                Update();
            }
        } else {
            EndEnteringPolyline();
            Update();
        }
    }
    if (Key == vkF2 && Shift.Empty() && fStore.SelObjectsCount() > 0) { // edit the selected text
        const int32_t h = fStore.GetSelObjects(0);
        if (fStore.GetObjKind(h) == rskTEXT || fStore.GetObjKind(h) == rskMEMO) {
            fTextEditing = h;
            BeginTextEdit();
            Update();
        }
    }
    TRastrumView::KeyDown(Key, Shift);
    // The base class may have used up the key or changed the selection, so both are looked at only
    // now.
    if (Key != 0 && fStore.SelObjectsCount() == 1) {
        const int32_t h = fStore.GetSelObjects(0);
        if (fStore.GetObjKind(h) == rskEXTENDED)
            if (TRSExtendedObject* E = fStore.GetObjExtendedObject(h))
                E->KeyDown(Key, Shift);
    }
}

// ---------------------------------------------------------------------------
// One object's window box

void TRastrumVect::VectRepaintObject(int32_t hobj) {
    if (hobj < 0 || hobj >= fStore.HeapCount() || fStore.IsDeadObject(hobj))
        return;
    const TRSVObject& O = fStore.GetObjRecord(hobj);
    const TPoint A = ToWindow(O.Layer, O.x1, O.y1), B = ToWindow(O.Layer, O.x2, O.y2);
    const int32_t g = O.PenWidth + 1; // the pen reaches beyond the corners
    // One more is added right and below because those edges are exclusive: window corners 10 and
    // 50 with pen width 3 give 6 to 55, covering pixels 6 to 54.
    UpdateRect(TRect(std::min(A.X, B.X) - g, std::min(A.Y, B.Y) - g, std::max(A.X, B.X) + g + 1,
                     std::max(A.Y, B.Y) + g + 1),
               false);
}

// ---------------------------------------------------------------------------
// Pictures from the selection

int32_t TRastrumVect::CreateImageFromSelectedArea(int32_t feather, bool smooth) {
    const TRSRectangle Box = SelectedRect();
    TRSBitmap Pic;
    CopySelectionToBitmap(&Pic, feather == 0 && !smooth);
    if (feather > 0)
        Pic.FeatherAlphaEdges(feather, false);
    // The new object takes its kind from the template, so the kind is switched for the one call
    // and put back; otherwise the next object drawn would be a bitmap too.
    TRSVObject& T = fStore.Template();
    const TRSVObjectKind Kind = T.Kind;
    T.Kind = TRSVObjectKind::rskBITMAP;
    const int32_t h = fStore.AddNewObject(false);
    T.Kind = Kind;
    fStore.SetObjBitmap(h, &Pic);
    // Corners are inclusive: a selection at 20 with width 100 ends at 119.
    fStore.SetObjRect(h, TRect(Box.x, Box.y, Box.x + Box.width - 1, Box.y + Box.height - 1), false);
    return h;
}

// ---------------------------------------------------------------------------
// Measure hint

void TRastrumVect::ShowMeasureHint(int32_t X, int32_t Y) {
    // The value -1000000 keeps the coordinate of the last call; other negatives become 0. The
    // right and bottom limits are applied when painting, where the bitmap's size is known.
    if (X != -1000000)
        fHintX = std::max(X, 0);
    if (Y != -1000000)
        fHintY = std::max(Y, 0);
    fShowHint = true;
    Update();
}

void TRastrumVect::HideMeasureHint() {
    if (!fShowHint)
        return;
    fShowHint = false;
    fHintRect = TRect(0, 0, 0, 0);
    Update();
}

void TRastrumVect::PaintMeasureHint(TRSBitmap& ABitmap) {
    // Emptied first, so that every early return leaves no box from an earlier paint behind.
    fHintRect = TRect(0, 0, 0, 0);
    if (!fShowHint || !(fModeTool && fModeTool->Measures()))
        return;
    std::string Text;
    MeasureHintValue(&Text);
    // Without antialiasing, so the bevel lies on whole pixels.
    std::unique_ptr<TRSCanvas> C = ABitmap.CreateROICanvas(false, true, false);
    if (!C)
        return;
    C->Font()->Assign(fMeasureHintFont);
    const TSize S = C->TextExtent(Text);
    // The box ends at least one pixel inside the client area.
    const int32_t W = S.cx + 12, H = S.cy + 12;
    int32_t x = fHintX, y = fHintY;
    // The outer maximum wins when the bitmap is smaller than the box, so the hint's start stays in
    // view. In a bitmap 200 wide with W 52, x is at most 147.
    x = std::max(0, std::min(x, ABitmap.Width() - W - 1));
    y = std::max(0, std::min(y, ABitmap.Height() - H - 1));
    const TRect R(x + 6, y + 6, x + W, y + H);
    C->Pen().SetStyle(TPenStyle::psClear);
    C->Brush().SetStyle(fMeasureHintBrush.Style());
    C->Brush().SetColor(fMeasureHintBrush.Color());
    C->FillRect(R);
    C->Pen().SetStyle(TPenStyle::psSolid);
    C->Pen().SetWidth(1);
    C->Pen().SetColor(MeasureHintBorder1);
    // One continuous path: each LineTo goes on from the last point, so changing the pen colour at
    // the top right corner is enough to make the bevel.
    C->MoveTo(R.Left, R.Bottom - 1);
    C->LineTo(R.Left, R.Top);
    C->LineTo(R.Right - 1, R.Top);
    C->Pen().SetColor(MeasureHintBorder2);
    C->LineTo(R.Right - 1, R.Bottom - 1);
    C->LineTo(R.Left, R.Bottom - 1);
    // A clear brush keeps the text from painting its own background over the filled box.
    C->Brush().SetStyle(TBrushStyle::bsClear);
    C->TextOut(x + 9, y + 9, Text);
    fHintRect = R;
}

} // namespace rs
