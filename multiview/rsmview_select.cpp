// The thumbnail view's selection and its mouse handling: the entry selection (rsmselection.h:
// the current image, the list of selected images, the Shift anchor and the batch) with what
// it asks of the view and the view's names of its operations, the check boxes and thumbnail
// buttons, and the press, drag and release handlers. The keys, fills, sorts and moves change
// the selection through the same operations.
#include <algorithm>

#include "forms.h"
#include "graphics.h"
#include "rsmath.h"
#include "rsmcelllook.h"
#include "rsmhints.h"
#include "rsmhover.h"
#include "rsmlayoutsettings.h"
#include "rsmmouse.h"
#include "rsmnotices.h"
#include "rsmpointer.h"
#include "rsmselection.h"
#include "rsmview.h"
#include "rsmview_p.h"
#include "rsxbitmaps.h"
#include "stringlist.h"
#include "sysutils.h"
#include "theme.h"

namespace rs {

// ---------------------------------------------------------------------------------------
// Notifications of the selection

bool TRSCustomMView::DoSelectionChanging(int32_t NewIndex) {
    // The result is a permission: the mouse host passes it on as AllowSelect, so false keeps a
    // click from selecting the entry.
    return fParts->Notices->SelectionChanging(NewIndex);
}

void TRSCustomMView::DoImageSelect(int32_t idx) {
    fParts->Notices->ImageSelect(idx);
}

void TRSCustomMView::DoImageDeselect(int32_t idx) {
    fParts->Notices->ImageDeselect(idx);
}

void TRSCustomMView::DoAfterEvent(TRSAfterEvent Event) {
    fParts->Notices->AfterEvent(Event);
}

// Repaints a single entry; use InvalidateClient when the whole window is affected.
void TRSCustomMView::InvalidateImage(int32_t idx) {
    fParts->Paint->InvalidateImage(idx);
}

// ---------------------------------------------------------------------------------------
// The selection (rsmselection.h) and what it asks of the view

class TRSCustomMView::TSelectionHost final : public IRSMSelectionHost {
  public:
    // The host keeps a plain reference, so the view must outlive it.
    explicit TSelectionHost(TRSCustomMView& View) : V(View) {}
    int32_t EntryCount() override { return V.ImageCount(); }
    // Hidden means filtered out: the entry still counts in EntryCount, so indices don't shift when
    // a filter is applied.
    bool EntryHidden(int32_t idx) override { return V.GetImageFiltered(idx); }
    int32_t EntryRow(int32_t idx) override { return V.GetImageRow(idx); }
    int32_t EntryCol(int32_t idx) override { return V.GetImageCol(idx); }
    int32_t EntryAtGridPos(int32_t Row, int32_t Col) override { return V.ImageAtGridPos(Row, Col); }
    // Playback saves the selection when it starts and puts it back when it stops, so the selection
    // is reported as frozen in between.
    bool SelectionFrozen() override { return V.Playing(); }
    // The text editor belongs to one entry, so it is closed before the selection moves on.
    void BeforeSelectionStep() override { V.HideTextEditor(false); }
    bool SelectionShown() override { return V.fParts->Look->VisibleSelection; }
    void RepaintEntry(int32_t idx) override { V.InvalidateImage(idx); }
    void EntrySelected(int32_t idx) override { V.DoImageSelect(idx); }
    void EntryDeselected(int32_t idx) override { V.DoImageDeselect(idx); }
    // A view being destroyed gives the held image back without its changes.
    void CurrentLeaving(bool Deselecting) override { V.ReleaseHeldBitmap(!Deselecting || !V.fDestroying); }
    void CurrentUnselected(int32_t idx) override { V.ClearImageCache(idx); }
    void CurrentChanged() override { V.CallBitmapChangeEvents(TRSChangeType::rsctGeneral); }
    // Two conditions must hold for the current image to be brought into view: the selection asks
    // for it, and the view's own fSelectedImageAlwaysVisible setting permits it.
    void SelectionRefresh(bool ShowCurrent) override {
        V.UpdateEx(false, ShowCurrent && V.fSelectedImageAlwaysVisible);
    }
    void SelectionChanged() override { V.DoSelectionChanged(); }

  private:
    TRSCustomMView& V;
};

// The host class is defined only in this source, so other sources obtain it through this function
// and know it by its interface.
std::unique_ptr<IRSMSelectionHost> TRSCustomMView::NewSelectionHost(TRSCustomMView& View) {
    return std::make_unique<TSelectionHost>(View);
}

int32_t TRSCustomMView::SelectedImage() const {
    return fParts->Sel->Current();
}

bool TRSCustomMView::EnableMultiSelect() const {
    return fParts->Sel->EnableMultiSelect;
}

// Only the flag is set; a list that already holds several images is not shortened here.
void TRSCustomMView::SetEnableMultiSelect(bool Value) {
    fParts->Sel->EnableMultiSelect = Value;
}

bool TRSCustomMView::MultiSelecting() const {
    return fParts->Sel->MultiSelecting;
}

void TRSCustomMView::SetMultiSelecting(bool Value) {
    fParts->Sel->MultiSelecting = Value;
}

const TRSMultiSelectionOptions& TRSCustomMView::MultiSelectionOptions() const {
    return fParts->Sel->Options;
}

// The whole set is replaced, so this also decides MultiSelectedImagesAutoSort and
// TrackMouseSelection, which are read from two of its options.
void TRSCustomMView::SetMultiSelectionOptions(const TRSMultiSelectionOptions& Value) {
    fParts->Sel->Options = Value;
}

// The option is stored in the negative, so an empty option set means sorting is on.
bool TRSCustomMView::MultiSelectedImagesAutoSort() const {
    return !fParts->Sel->Options.Contains(TRSMultiSelectionOption::rsmoDontSortMultiSelection);
}

// The value is inverted on the way in: true removes rsmoDontSortMultiSelection and false adds it.
void TRSCustomMView::SetMultiSelectedImagesAutoSort(bool Value) {
    SetMultiSelectionOption(TRSMultiSelectionOption::rsmoDontSortMultiSelection, !Value);
}

bool TRSCustomMView::TrackMouseSelection() const {
    return !fParts->Sel->Options.Contains(TRSMultiSelectionOption::rsmoHideSelectionRect);
}

// Inverted in the same way: true removes rsmoHideSelectionRect, so the rubber band is shown.
void TRSCustomMView::SetTrackMouseSelection(bool Value) {
    SetMultiSelectionOption(TRSMultiSelectionOption::rsmoHideSelectionRect, !Value);
}

// Changes one option and leaves the others, where SetMultiSelectionOptions overwrites them all.
void TRSCustomMView::SetMultiSelectionOption(TRSMultiSelectionOption Option, bool On) {
    fParts->Sel->SetOption(Option, On);
}

void TRSCustomMView::AddToSelection(int32_t idx, bool Invalidate) {
    fParts->Sel->Step(idx, Invalidate);
}

void TRSCustomMView::ClearMultiSelection(bool Invalidate) {
    fParts->Sel->ClearList(Invalidate);
}

void TRSCustomMView::DeselectNoUpdate(bool Invalidate) {
    fParts->Sel->DeselectQuiet(Invalidate);
}

void TRSCustomMView::Deselect() {
    fParts->Sel->Deselect();
}

void TRSCustomMView::SetSelectedImageEx(int32_t idx, bool Invalidate) {
    fParts->Sel->SetCurrent(idx, Invalidate);
}

bool TRSCustomMView::IsSelected(int32_t idx) const {
    return fParts->Sel->IsSelected(idx);
}

void TRSCustomMView::SelectImage(int32_t idx) {
    fParts->Sel->Select(idx);
}

void TRSCustomMView::UnselectImage(int32_t idx) {
    fParts->Sel->Unselect(idx);
}

void TRSCustomMView::ToggleSelectImage(int32_t idx) {
    fParts->Sel->Toggle(idx);
}

// Pairs with EndSelectImages. Put the two around a run of selection calls, and make sure the end
// is reached on every way out.
void TRSCustomMView::BeginSelectImages() {
    fParts->Sel->BeginBatch();
}

void TRSCustomMView::EndSelectImages() {
    fParts->Sel->EndBatch();
}

void TRSCustomMView::SelectAll() {
    fParts->Sel->SelectAll();
}

void TRSCustomMView::MultiSelectSortList() {
    fParts->Sel->SortList();
}

// The argument is a position in the selection list, not an entry index: with entries 3 and 7
// listed in that order, position 1 gives 7. Valid positions run from 0 to
// MultiSelectedImagesCount() - 1.
int32_t TRSCustomMView::MultiSelectedImages(int32_t i) {
    return fParts->Sel->Item(i);
}

int32_t TRSCustomMView::MultiSelectedImagesCount() const {
    return fParts->Sel->Count();
}

std::vector<int32_t> TRSCustomMView::EditTargetImages() {
    return fParts->Sel->Targets();
}

// The list is returned by value, so a caller can change the selection while walking it.
std::vector<int32_t> TRSCustomMView::MultiSelectedImagesList() {
    return fParts->Sel->List();
}

// Lookups by file name go to the grid part, not the selection part, because they search the
// entries and not just the selected ones.
int32_t TRSCustomMView::FilenameToIndex(const std::string& sFilename) {
    return fParts->Grid->FilenameToIndex(sFilename);
}

std::string TRSCustomMView::SelectedFilename() {
    return fParts->Grid->SelectedFilename();
}

void TRSCustomMView::SetSelectedFilename(const std::string& Value) {
    fParts->Grid->SetSelectedFilename(Value);
}

int32_t TRSCustomMView::SelectedFilenames(TStrings& Dest) {
    return fParts->Grid->SelectedFilenames(Dest);
}

void TRSCustomMView::FilenamesToImageIDs(TStrings& List) {
    fParts->Grid->FilenamesToImageIDs(List);
}

// ---------------------------------------------------------------------------------------
// Check boxes and thumbnail buttons (rsmcellcontrolsview.h) and what they ask of the view

class TRSCustomMView::TControlsHost final : public IRSMViewCellControlsHost {
  public:
    explicit TControlsHost(TRSCustomMView& View) : V(View) {}
    int32_t ControlsEntryCount() override { return V.ImageCount(); }
    bool ControlsEntryShown(int32_t idx) override { return !V.GetImageFiltered(idx); }
    // The index must belong to an existing entry: the record is used directly, whereas
    // ControlsEntryCell answers false when there is none.
    bool ControlsEntryChecked(int32_t idx) override { return V.ImageInfo(idx)->Checked; }
    // Only the entry's flag is written; repainting and the click event are separate calls of this
    // interface.
    void ControlsSetEntryChecked(int32_t idx, bool Checked) override { V.ImageInfo(idx)->Checked = Checked; }
    bool ControlsEntryCell(int32_t idx, TRect& Cell) override {
        const TRSImageInfo* info = V.ImageInfo(idx);
        if (!info)
            return false;
        const TPoint cell = V.ThumbSizeInfo(TRSThumbSizeType::itsCell);
        // The rectangle is in the coordinates of the scrolled content, not the window. An entry at
        // X = 1200 with a cell width of 100 gives 1200 to 1300; with a ControlsOrigin of 1000 that
        // is 200 to 300 in the client area.
        Cell = TRect{info->X, info->Y, info->X + cell.X, info->Y + cell.Y};
        return true;
    }
    // Both flags are set: the point is relative to the view, and the bounds are checked.
    int32_t ControlsEntryAt(int32_t X, int32_t Y) override { return V.ImageAtPoint(X, Y, true, true); }
    TPoint ControlsOrigin() override { return TPoint{V.fViewX, V.fViewY}; }
    TRSMStyle ControlsStyle() override { return V.fParts->Layout->Style; }
    double ControlsDPI() override { return V.DPIFactor(); }
    int32_t ControlsCellWidth() override {
        // The rs:: prefix is needed: inside this class the view's own ThumbSizeInfo would be found
        // first and hide the free function, which takes the layout parameters.
        return rs::ThumbSizeInfo(V.LayoutParams(), TRSThumbSizeType::itsCell, false).X;
    }
    bool ControlsPaintLocked() override { return V.fParts->Updates->PaintLocks() > 0; }
    void ControlsRepaintEntry(int32_t idx) override { V.InvalidateImage(idx); }
    void ControlsRepaintAll() override { V.InvalidateClient(); }
    std::unique_ptr<TBitmap> ControlsDefaultCheckImage(bool Checked) override {
        auto b = std::make_unique<TBitmap>();
        // The box is drawn over the cell's background colour, so the image blends into the cell it
        // is placed on. The caller owns the returned bitmap.
        DrawStyleCheckBox(*b, Checked, V.fParts->Look->CellBackground(V.Background()));
        return b;
    }
    // Checked is passed by reference, so the application's handler can alter the state; without a
    // handler it stays as it came.
    void ControlsCheckboxClicked(int32_t idx, bool& Checked) override {
        if (V.OnCheckboxClick)
            V.OnCheckboxClick(&V, idx, Checked);
    }
    // Both handlers are overwritten, even by empty ones, so handlers assigned earlier are lost.
    void ControlsSetButtonHandlers(TRSGetButtonEvent Get, TRSButtonClickEvent Click) override {
        V.OnGetButton = std::move(Get);
        V.OnButtonClick = std::move(Click);
    }
    // Both handlers must be present: a view that can draw buttons but has no click handler answers
    // false.
    bool ControlsHasButtonHandlers() override { return V.OnGetButton && V.OnButtonClick; }
    bool ControlsDrawButton(int32_t idx, int32_t Button, TRSBitmap& Bitmap) override {
        // Here the drawing handler alone is enough. False tells the caller that nobody filled the
        // bitmap.
        if (!V.OnGetButton)
            return false;
        V.OnGetButton(&V, idx, Button, &Bitmap);
        return true;
    }
    void ControlsButtonClicked(int32_t idx, int32_t Button) override {
        if (V.OnButtonClick)
            V.OnButtonClick(&V, idx, Button);
    }

  private:
    TRSCustomMView& V;
};

std::unique_ptr<IRSMViewCellControlsHost> TRSCustomMView::NewControlsHost(TRSCustomMView& View) {
    return std::make_unique<TControlsHost>(View);
}

bool TRSCustomMView::GetChecked(int32_t idx) {
    return fParts->Controls->GetChecked(idx);
}

void TRSCustomMView::SetChecked(int32_t idx, bool v) {
    fParts->Controls->SetChecked(idx, v);
}

int32_t TRSCustomMView::CheckedCount() {
    return fParts->Controls->CheckedCount();
}

void TRSCustomMView::CheckAll() {
    fParts->Controls->CheckAll();
}

void TRSCustomMView::UncheckAll() {
    fParts->Controls->UncheckAll();
}

// Asks the host that the controls part also uses, so a caller gets the same default image as the
// one drawn in the cells.
std::unique_ptr<TBitmap> TRSCustomMView::CreateDefaultCheckImage(bool Checked) const {
    return fParts->ControlsHost->ControlsDefaultCheckImage(Checked);
}

void TRSCustomMView::SetCheckboxParams(int32_t iHorzMargin, int32_t iVertMargin, TBitmap* CustomCheckedImage,
                                       TBitmap* CustomUncheckedImage) {
    fParts->Controls->SetCheckboxParams(iHorzMargin, iVertMargin, CustomCheckedImage, CustomUncheckedImage);
}

int32_t TRSCustomMView::CheckboxIndent() const {
    return fParts->Controls->CheckboxIndent();
}

TRect TRSCustomMView::CheckboxRect(int32_t idx, bool InClient) {
    return fParts->Controls->CheckboxRect(idx, InClient);
}

int32_t TRSCustomMView::CheckboxAtPos(int32_t X, int32_t Y) {
    return fParts->Controls->CheckboxAtPos(X, Y);
}

bool TRSCustomMView::ClickCheckbox(int32_t X, int32_t Y) {
    return fParts->Controls->ClickCheckbox(X, Y);
}

void TRSCustomMView::DrawCheckbox(TCanvas& Canvas, int32_t idx, bool Hover) {
    fParts->Controls->DrawCheckbox(Canvas, idx, Hover);
}

// The two handlers are moved, not copied, into the controls part. The host's
// ControlsSetButtonHandlers is the route by which they reach the view's OnGetButton and
// OnButtonClick.
void TRSCustomMView::AddThumbButtons(int32_t Count, int32_t Width, int32_t Height,
                                     TRSGetButtonEvent GetButtonEvent, TRSButtonClickEvent ButtonClickEvent,
                                     TRSMCheckboxPos Position, bool AlignVert, int32_t HMargin,
                                     int32_t VMargin, int32_t Spacing) {
    fParts->Controls->AddThumbButtons(Count, Width, Height, std::move(GetButtonEvent),
                                      std::move(ButtonClickEvent), Position, AlignVert, HMargin, VMargin,
                                      Spacing);
}

TRect TRSCustomMView::CellRectOf(int32_t idx) {
    return fParts->Controls->CellRect(idx);
}

TRect TRSCustomMView::ButtonRect(int32_t i, const TRect& CellRect, bool InClient) const {
    return fParts->Controls->ButtonRect(i, CellRect, InClient);
}

int32_t TRSCustomMView::ButtonsExtent(bool CheckFit) const {
    return fParts->Controls->ButtonsExtent(CheckFit);
}

// Two answers come back: the entry as the result, negative when no button is hit, and the button's
// number through ButtonIdx. Test the result before using ButtonIdx.
int32_t TRSCustomMView::ButtonAtPos(int32_t X, int32_t Y, int32_t& ButtonIdx) {
    return fParts->Controls->ButtonAtPos(X, Y, ButtonIdx);
}

bool TRSCustomMView::ClickButton(int32_t X, int32_t Y) {
    return fParts->Controls->ClickButton(X, Y);
}

void TRSCustomMView::DrawThumbButtons(TBitmap& Dest, int32_t idx, const TRect& CellRect) {
    fParts->Controls->DrawThumbButtons(Dest, idx, CellRect);
}

// ---------------------------------------------------------------------------------------
// The mouse (rsmmouse.h) and what it asks of the view

class TRSCustomMView::TMouseHost final : public IRSMMouseHost {
  public:
    explicit TMouseHost(TRSCustomMView& View) : V(View) {}
    TPoint ScrollOrigin() override { return TPoint{V.fViewX, V.fViewY}; }
    void ScrollTo(int32_t X, int32_t Y) override { V.SetViewXY(X, Y); }
    TPoint ClientExtent() override { return TPoint{V.ClientWidth(), V.ClientHeight()}; }
    TPoint ScrolledExtent() override { return TPoint{V.fVWidth, V.fVHeight}; }
    int32_t EntryCount() override { return V.ImageCount(); }
    // The caller picks the coordinate system here, while ImageAtNotify below takes view-relative
    // points only.
    int32_t ImageAt(int32_t X, int32_t Y, bool ViewRelative, bool CheckBounds) override {
        return V.ImageAtPoint(X, Y, ViewRelative, CheckBounds);
    }
    int32_t ImageAtNotify(int32_t X, int32_t Y, bool CheckBounds) override {
        return V.ImageAtPointNotify(X, Y, true, CheckBounds);
    }
    TPoint CellSize() override { return V.ThumbSizeInfo(TRSThumbSizeType::itsCell); }
    bool CellPlace(int32_t idx, TPoint& Pos) override {
        const TRSImageInfo* info = V.ImageInfo(idx);
        // A filtered entry has no place on screen, so it is treated like a missing one: the result
        // is false and Pos is left unchanged.
        if (!info || info->Filtered)
            return false;
        Pos = TPoint{info->X, info->Y};
        return true;
    }
    bool AllowSelect(int32_t idx) override { return V.DoSelectionChanging(idx); }
    // This only tests the point and clicks nothing. The button number is required by ButtonAtPos
    // but is not needed for the answer.
    bool ControlAt(int32_t X, int32_t Y) override {
        int32_t button = -1;
        return V.CheckboxAtPos(X, Y) >= 0 || V.ButtonAtPos(X, Y, button) >= 0;
    }
    // The check box is tried first; if it takes the click, the button test is skipped, so one
    // click never triggers both.
    bool ClickControl(int32_t X, int32_t Y) override { return V.ClickCheckbox(X, Y) || V.ClickButton(X, Y); }
    bool ReadOnly() override { return V.fReadOnly; }
    void Scrolled() override { V.DoViewChange(0); }
    // Posted and not called directly, so the current mouse handler returns before the drag goes
    // on.
    void ContinueLater() override { V.PostNotice(kNoticeContinueDragging, 0); }
    void RepaintClient() override { V.InvalidateClient(); }
    void RepaintRect(const TRect& Rect) override { V.InvalidateClientRect(Rect); }
    // The bitmap events come before the selection notice, so listeners to the second find the
    // first already delivered.
    void ClickSelected() override {
        V.CallBitmapChangeEvents(TRSChangeType::rsctGeneral);
        V.DoSelectionChanged();
    }
    // A rubber band sends the same bitmap events as a click but then asks for a delayed update of
    // the attached view, where ClickSelected calls DoSelectionChanged at once.
    void BandSelected() override {
        V.CallBitmapChangeEvents(TRSChangeType::rsctGeneral);
        V.DelayedUpdateAttachedRastrumView();
    }
    // The editor does not open here. TimerMessage opens it when the edit timer fires, provided
    // this entry is then still the only one selected.
    void ArmRename(int32_t idx, int32_t X, int32_t Y) override {
        V.fParts->Editor->ArmSecondClick(idx, X, Y);
    }
    // Stopping the timer is enough to call the rename off, since the editor is opened from its
    // tick.
    void DisarmRename() override { V.KillWindowTimer(kEditTimerId); }
    void SetDragScrollTimer(int32_t IntervalMs) override {
        // A positive interval starts the timer and zero or less stops it. TimerMessage answers
        // each tick with DragScrollTick at the cursor's position at that moment, so scrolling goes
        // on while the mouse rests.
        if (IntervalMs > 0)
            V.SetWindowTimer(kDragScrollTimerId, IntervalMs);
        else
            V.KillWindowTimer(kDragScrollTimerId);
    }
    TRSMDragScrollAxes DragScrollAxes() override { return V.fParts->Scroll->DragAxes(); }

  private:
    TRSCustomMView& V;
};

std::unique_ptr<IRSMMouseHost> TRSCustomMView::NewMouseHost(TRSCustomMView& View) {
    return std::make_unique<TMouseHost>(View);
}

const TRSMMouseInteract& TRSCustomMView::MouseInteract() const {
    return fParts->Mouse->MouseInteract;
}

void TRSCustomMView::SetMouseInteract(const TRSMMouseInteract& Value) {
    fParts->Mouse->MouseInteract = Value;
}

bool TRSCustomMView::CheckThumbBoundsOnSelect() const {
    return fParts->Mouse->CheckThumbBoundsOnSelect;
}

void TRSCustomMView::SetCheckThumbBoundsOnSelect(bool Value) {
    fParts->Mouse->CheckThumbBoundsOnSelect = Value;
}

// Gives the entry recorded at the press, not the one now under the cursor; -1 means the press hit
// none.
int32_t TRSCustomMView::MouseDownThumbIndex() const {
    return fParts->Mouse->Press.HSIdx;
}

void TRSCustomMView::SelectAtPos(int32_t X, int32_t Y, TShiftState Shift) {
    fParts->Mouse->SelectAt(X, Y, Shift);
}

// Button and Shift are passed by reference because the mouse part may rewrite them. Callers must
// go on with the changed values.
void TRSCustomMView::RightClickAsLeft(TMouseButton& Button, TShiftState& Shift, int32_t X, int32_t Y) {
    fParts->Mouse->RightClickAsLeft(Button, Shift, X, Y);
}

// ---------------------------------------------------------------------------------------
// Mouse press, drag and release: the view's own handling (an animation in place of the
// grid, the text columns' borders, hover and hints, the editor) around the mouse part's

TRSCustomMView::TUserActionScope::TUserActionScope(TRSCustomMView& V, int32_t After)
    : View(V), Was(V.fParts->UserAction), After(After) {
    // Was keeps the earlier value, so scopes can nest: the inner one saves true and restores true,
    // and only the end of the outermost puts false back.
    View.fParts->UserAction = true;
}

TRSCustomMView::TUserActionScope::~TUserActionScope() {
    // The flag is restored before the event goes out, so a handler sees the state that held
    // outside this scope.
    View.fParts->UserAction = Was;
    // A negative After means the scope ends without an event; otherwise its value must be that of
    // a TRSAfterEvent, because it is cast unchecked.
    if (After >= 0)
        View.DoAfterEvent(static_cast<TRSAfterEvent>(After));
}

// The message's position and keys are not used; the mouse part is only told that a double click
// took place.
void TRSCustomMView::DoubleClickMessage(const TPoint&, const TShiftState&) {
    fParts->Mouse->DoubleClick();
}

void TRSCustomMView::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    fParts->Pointer->Down(Button, Shift, X, Y);
}

void TRSCustomMView::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
    fParts->Pointer->Move(Shift, X, Y);
}

void TRSCustomMView::UpdateHint(int32_t X, int32_t Y, bool Dragging) {
    fParts->Hints->Update(X, Y, Dragging);
}

void TRSCustomMView::MouseEnterLeave(bool Entered) {
    fParts->Hover->EnterLeave(Entered);
}

// Takes no position, because a continued drag is not started by a mouse event that would supply
// one.
void TRSCustomMView::ContinueDragging() {
    fParts->Pointer->ContinueDrag();
}

void TRSCustomMView::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    fParts->Pointer->Up(Button, Shift, X, Y);
}

// The columns part remembers which border is held between calls; ResizingTextColumn reads it back.
bool TRSCustomMView::TrackColumnBorder(int32_t X, int32_t Y) {
    return fParts->Columns->Track(X, Y);
}

} // namespace rs
