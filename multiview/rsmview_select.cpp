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
#include "rsmlayoutsettings.h"
#include "rsmmouse.h"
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
    bool allow = true;
    if (!fDestroying && OnSelectionChanging)
        OnSelectionChanging(this, NewIndex, allow);
    return allow || fDestroying;
}

void TRSCustomMView::DoImageSelect(int32_t idx) {
    if (fParts->UserAction && !fDestroying && OnImageSelect)
        OnImageSelect(this, idx);
}

void TRSCustomMView::DoImageDeselect(int32_t idx) {
    if (fParts->UserAction && !fDestroying && OnImageDeselect)
        OnImageDeselect(this, idx);
}

void TRSCustomMView::DoAfterEvent(TRSAfterEvent Event) {
    if (!fDestroying && OnAfterEvent)
        OnAfterEvent(this, Event);
}

void TRSCustomMView::InvalidateImage(int32_t idx) {
    const TRSImageInfo* info = ImageInfo(idx);
    if (!info || (!HasParentWindow() && !fPaintWhenOffScreen))
        return;
    const TPoint cell = ThumbSizeInfo(TRSThumbSizeType::itsCell);
    InvalidateClientRect(
        TRect{info->X - fViewX, info->Y - fViewY, info->X - fViewX + cell.X, info->Y - fViewY + cell.Y});
}

// ---------------------------------------------------------------------------------------
// The selection (rsmselection.h) and what it asks of the view

class TRSCustomMView::TSelectionHost final : public IRSMSelectionHost {
  public:
    explicit TSelectionHost(TRSCustomMView& View) : V(View) {}
    int32_t EntryCount() override { return V.ImageCount(); }
    bool EntryHidden(int32_t idx) override { return V.GetImageFiltered(idx); }
    int32_t EntryRow(int32_t idx) override { return V.GetImageRow(idx); }
    int32_t EntryCol(int32_t idx) override { return V.GetImageCol(idx); }
    int32_t EntryAtGridPos(int32_t Row, int32_t Col) override { return V.ImageAtGridPos(Row, Col); }
    bool SelectionFrozen() override { return V.Playing(); }
    void BeforeSelectionStep() override { V.HideTextEditor(false); }
    bool SelectionShown() override { return V.fParts->Look->VisibleSelection; }
    void RepaintEntry(int32_t idx) override { V.InvalidateImage(idx); }
    void EntrySelected(int32_t idx) override { V.DoImageSelect(idx); }
    void EntryDeselected(int32_t idx) override { V.DoImageDeselect(idx); }
    // A view being destroyed gives the held image back without its changes.
    void CurrentLeaving(bool Deselecting) override { V.ReleaseHeldBitmap(!Deselecting || !V.fDestroying); }
    void CurrentUnselected(int32_t idx) override { V.ClearImageCache(idx); }
    void CurrentChanged() override { V.CallBitmapChangeEvents(TRSChangeType::rsctGeneral); }
    void SelectionRefresh(bool ShowCurrent) override {
        V.UpdateEx(false, ShowCurrent && V.fSelectedImageAlwaysVisible);
    }
    void SelectionChanged() override { V.DoSelectionChanged(); }

  private:
    TRSCustomMView& V;
};

std::unique_ptr<IRSMSelectionHost> TRSCustomMView::NewSelectionHost(TRSCustomMView& View) {
    return std::make_unique<TSelectionHost>(View);
}

int32_t TRSCustomMView::SelectedImage() const {
    return fParts->Sel->Current();
}

bool TRSCustomMView::EnableMultiSelect() const {
    return fParts->Sel->EnableMultiSelect;
}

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

void TRSCustomMView::SetMultiSelectionOptions(const TRSMultiSelectionOptions& Value) {
    fParts->Sel->Options = Value;
}

bool TRSCustomMView::MultiSelectedImagesAutoSort() const {
    return !fParts->Sel->Options.Contains(TRSMultiSelectionOption::rsmoDontSortMultiSelection);
}

void TRSCustomMView::SetMultiSelectedImagesAutoSort(bool Value) {
    SetMultiSelectionOption(TRSMultiSelectionOption::rsmoDontSortMultiSelection, !Value);
}

bool TRSCustomMView::TrackMouseSelection() const {
    return !fParts->Sel->Options.Contains(TRSMultiSelectionOption::rsmoHideSelectionRect);
}

void TRSCustomMView::SetTrackMouseSelection(bool Value) {
    SetMultiSelectionOption(TRSMultiSelectionOption::rsmoHideSelectionRect, !Value);
}

void TRSCustomMView::SetMultiSelectionOption(TRSMultiSelectionOption Option, bool On) {
    if (On)
        fParts->Sel->Options.Include(Option);
    else
        fParts->Sel->Options.Exclude(Option);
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

int32_t TRSCustomMView::MultiSelectedImages(int32_t i) {
    return fParts->Sel->Item(i);
}

int32_t TRSCustomMView::MultiSelectedImagesCount() const {
    return fParts->Sel->Count();
}

std::vector<int32_t> TRSCustomMView::EditTargetImages() {
    return fParts->Sel->Targets();
}

std::vector<int32_t> TRSCustomMView::MultiSelectedImagesList() {
    return fParts->Sel->List();
}

int32_t TRSCustomMView::FilenameToIndex(const std::string& sFilename) {
    if (sFilename.empty())
        return -1;
    for (int32_t i = 0; i < ImageCount(); ++i)
        if (SameText(GetImageFileName(i), sFilename))
            return i;
    return -1;
}

std::string TRSCustomMView::SelectedFilename() {
    const int32_t idx =
        fParts->Layout->DisplayMode == TRSMDisplayMode::mdSingle ? fFrame : fParts->Sel->Current();
    return idx >= 0 && idx < ImageCount() ? GetImageFileName(idx) : std::string();
}

void TRSCustomMView::SetSelectedFilename(const std::string& Value) {
    if (ImageCount() == 0)
        return;
    SetSelectedImage(std::max(0, FilenameToIndex(Value)));
}

int32_t TRSCustomMView::SelectedFilenames(TStrings& Dest) {
    Dest.Clear();
    if (fParts->Layout->DisplayMode == TRSMDisplayMode::mdGrid && fParts->Sel->EnableMultiSelect) {
        for (const int32_t i : MultiSelectedImagesList())
            if (std::string name = GetImageFileName(i); !name.empty())
                Dest.Add(name);
    } else if (std::string name = SelectedFilename(); !name.empty()) {
        Dest.Add(name);
    }
    return Dest.Count();
}

void TRSCustomMView::FilenamesToImageIDs(TStrings& List) {
    for (int32_t i = 0; i < List.Count(); ++i)
        List.SetStrings(i, std::to_string(GetImageID(FilenameToIndex(List[i]))));
}

// ---------------------------------------------------------------------------------------
// Check boxes

bool TRSCustomMView::GetChecked(int32_t idx) {
    if (idx < 0 || idx >= ImageCount() || GetImageFiltered(idx))
        return false;
    return ImageInfo(idx)->Checked;
}

void TRSCustomMView::SetChecked(int32_t idx, bool v) {
    if (idx < 0 || idx >= ImageCount() || GetImageFiltered(idx) || ImageInfo(idx)->Checked == v)
        return;
    ImageInfo(idx)->Checked = v;
    if (fParts->CheckedCount >= 0)
        fParts->CheckedCount += v ? 1 : -1;
    if (fLockPaint == 0)
        InvalidateImage(idx);
}

int32_t TRSCustomMView::CheckedCount() {
    if (fParts->CheckedCount < 0) {
        fParts->CheckedCount = 0;
        for (int32_t i = 0; i < ImageCount(); ++i)
            if (!GetImageFiltered(i) && ImageInfo(i)->Checked)
                ++fParts->CheckedCount;
    }
    return fParts->CheckedCount;
}

void TRSCustomMView::CheckAll() {
    LockPaint();
    for (int32_t i = 0; i < ImageCount(); ++i)
        if (!GetImageFiltered(i))
            SetChecked(i, true);
    NPUnlockPaint();
    InvalidateClient();
}

void TRSCustomMView::UncheckAll() {
    LockPaint();
    // Every entry, also those the filter hides (SetChecked skips them).
    for (int32_t i = 0; i < ImageCount(); ++i)
        if (ImageInfo(i)->Checked) {
            ImageInfo(i)->Checked = false;
            if (fParts->CheckedCount > 0 && !GetImageFiltered(i))
                --fParts->CheckedCount;
        }
    NPUnlockPaint();
    InvalidateClient();
}

std::unique_ptr<TBitmap> TRSCustomMView::CreateDefaultCheckImage(bool Checked) const {
    const TColor back = fParts->Look->CellBackground(Background());
    auto b = std::make_unique<TBitmap>();
    DrawStyleCheckBox(*b, Checked, back);
    return b;
}

void TRSCustomMView::SetCheckboxParams(int32_t iHorzMargin, int32_t iVertMargin, TBitmap* CustomCheckedImage,
                                       TBitmap* CustomUncheckedImage) {
    fParts->Controls.CheckboxMarginH = iHorzMargin;
    fParts->Controls.CheckboxMarginV = iVertMargin;
    fParts->Controls.SetCheckImages(CustomCheckedImage, CustomUncheckedImage);
    InvalidateClient();
}

int32_t TRSCustomMView::CheckboxIndent() const {
    return fParts->Controls.CheckboxIndent(fParts->Layout->Style, DPIFactor());
}

TRect TRSCustomMView::CheckboxRect(int32_t idx, bool InClient) {
    if (!ImageInfo(idx) || !fParts->Controls.CheckedImage())
        return TRect{};
    TRect r = fParts->Controls.CheckboxRect(CellRectOf(idx), fParts->Layout->Style, DPIFactor());
    if (InClient)
        OffsetRect(r, -fViewX, -fViewY);
    return r;
}

int32_t TRSCustomMView::CheckboxAtPos(int32_t X, int32_t Y) {
    if (fParts->Controls.Checkboxes == TRSMCheckboxType::rscbNone || !fParts->Controls.CheckedImage())
        return -1;
    const int32_t idx = ImageAtPoint(X, Y, true, true);
    if (idx < 0)
        return -1;
    const TRect r = CheckboxRect(idx, true);
    return X >= r.Left && X <= r.Right && Y >= r.Top && Y <= r.Bottom ? idx : -1;
}

bool TRSCustomMView::ClickCheckbox(int32_t X, int32_t Y) {
    const int32_t idx = CheckboxAtPos(X, Y);
    if (idx < 0)
        return false;
    bool checked = !GetChecked(idx);
    if (OnCheckboxClick)
        OnCheckboxClick(this, idx, checked);
    SetChecked(idx, checked);
    return true;
}

void TRSCustomMView::DrawCheckbox(TCanvas& Canvas, int32_t idx, bool Hover) {
    if (fParts->Controls.Checkboxes == TRSMCheckboxType::rscbNone || fLockPaint > 0)
        return;
    fParts->Controls.EnsureCheckImages([this](bool Checked) { return CreateDefaultCheckImage(Checked); });
    const bool checked = GetChecked(idx);
    if (!checked && !Hover && fParts->Controls.Checkboxes != TRSMCheckboxType::rscbAlways)
        return;
    const TRect r = CheckboxRect(idx, true);
    Canvas.Draw(r.Left, r.Top,
                checked ? *fParts->Controls.CheckedImage() : *fParts->Controls.UncheckedImage());
}

// ---------------------------------------------------------------------------------------
// Thumbnail buttons

void TRSCustomMView::AddThumbButtons(int32_t Count, int32_t Width, int32_t Height,
                                     TRSGetButtonEvent GetButtonEvent, TRSButtonClickEvent ButtonClickEvent,
                                     TRSMCheckboxPos Position, bool AlignVert, int32_t HMargin,
                                     int32_t VMargin, int32_t Spacing) {
    OnGetButton = std::move(GetButtonEvent);
    OnButtonClick = std::move(ButtonClickEvent);
    fParts->Controls.ButtonCount = OnGetButton && OnButtonClick ? std::max(0, Count) : 0;
    fParts->Controls.ButtonWidth = std::max(0, Width);
    fParts->Controls.ButtonHeight = std::max(0, Height);
    fParts->Controls.ButtonPos = Position;
    fParts->Controls.ButtonsVert = AlignVert;
    fParts->Controls.ButtonMarginH = HMargin;
    fParts->Controls.ButtonMarginV = VMargin;
    fParts->Controls.ButtonSpacing = Spacing;
    InvalidateClient();
}

TRect TRSCustomMView::CellRectOf(int32_t idx) {
    const TRSImageInfo* info = ImageInfo(idx);
    if (!info)
        return TRect{};
    const TPoint cell = ThumbSizeInfo(TRSThumbSizeType::itsCell);
    return TRect{info->X, info->Y, info->X + cell.X + CheckboxIndent(), info->Y + cell.Y};
}

TRect TRSCustomMView::ButtonRect(int32_t i, const TRect& CellRect, bool InClient) const {
    TRect r = fParts->Controls.ButtonRect(i, CellRect, fParts->Layout->Style, DPIFactor());
    if (InClient)
        OffsetRect(r, -fViewX, -fViewY);
    return r;
}

int32_t TRSCustomMView::ButtonsExtent(bool CheckFit) const {
    if (fParts->Controls.ButtonCount <= 0)
        return 0;
    const int32_t cellWidth =
        CheckFit ? rs::ThumbSizeInfo(LayoutParams(), TRSThumbSizeType::itsCell, false).X : -1;
    return fParts->Controls.ButtonsExtent(fParts->Layout->Style, DPIFactor(), cellWidth);
}

int32_t TRSCustomMView::ButtonAtPos(int32_t X, int32_t Y, int32_t& ButtonIdx) {
    ButtonIdx = -1;
    if (fParts->Controls.ButtonCount <= 0 || ButtonsExtent(true) == 0)
        return -1;
    const int32_t idx = ImageAtPoint(X, Y, true, true);
    if (idx < 0)
        return -1;
    const TRect cell = CellRectOf(idx);
    const int32_t dx = X + fViewX, dy = Y + fViewY;
    for (int32_t i = 0; i < fParts->Controls.ButtonCount; ++i) {
        const TRect r = ButtonRect(i, cell, false);
        if (dx >= r.Left && dx <= r.Right && dy >= r.Top && dy <= r.Bottom) {
            ButtonIdx = i;
            return idx;
        }
    }
    return -1;
}

bool TRSCustomMView::ClickButton(int32_t X, int32_t Y) {
    int32_t b = -1;
    const int32_t idx = ButtonAtPos(X, Y, b);
    if (idx < 0)
        return false;
    if (OnButtonClick)
        OnButtonClick(this, idx, b);
    return true;
}

void TRSCustomMView::DrawThumbButtons(TBitmap& Dest, int32_t idx, const TRect& CellRect) {
    if (fParts->Controls.ButtonCount <= 0 || fLockPaint > 0 || ButtonsExtent(true) == 0 || !OnGetButton)
        return;
    const double f = DPIFactor();
    const int32_t w = TruncToInt32(f * fParts->Controls.ButtonWidth),
                  h = TruncToInt32(f * fParts->Controls.ButtonHeight);
    if (w <= 0 || h <= 0)
        return;
    for (int32_t i = 0; i < fParts->Controls.ButtonCount; ++i) {
        TRSBitmap b;
        b.Allocate(w, h, TRSPixelFormat::rs24RGB);
        b.SetModified(false);
        OnGetButton(this, idx, i, &b);
        if (!b.Modified())
            continue;
        const TRect r = ButtonRect(i, CellRect, false);
        const int32_t x = r.Left + (r.Right - r.Left - b.Width()) / 2,
                      y = r.Top + (r.Bottom - r.Top - b.Height()) / 2;
        b.RenderToTBitmap(&Dest, nullptr, nullptr, nullptr, x, y, b.Width(), b.Height(), 0, 0, b.Width(),
                          b.Height(), false, false, 255, TResampleFilter::rfNone, true,
                          TRSRenderOperation::rslNormal, 1.0);
    }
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
    int32_t ImageAt(int32_t X, int32_t Y, bool ViewRelative, bool CheckBounds) override {
        return V.ImageAtPoint(X, Y, ViewRelative, CheckBounds);
    }
    int32_t ImageAtNotify(int32_t X, int32_t Y, bool CheckBounds) override {
        return V.ImageAtPointNotify(X, Y, true, CheckBounds);
    }
    TPoint CellSize() override { return V.ThumbSizeInfo(TRSThumbSizeType::itsCell); }
    bool CellPlace(int32_t idx, TPoint& Pos) override {
        const TRSImageInfo* info = V.ImageInfo(idx);
        if (!info || info->Filtered)
            return false;
        Pos = TPoint{info->X, info->Y};
        return true;
    }
    bool AllowSelect(int32_t idx) override { return V.DoSelectionChanging(idx); }
    bool ControlAt(int32_t X, int32_t Y) override {
        int32_t button = -1;
        return V.CheckboxAtPos(X, Y) >= 0 || V.ButtonAtPos(X, Y, button) >= 0;
    }
    bool ClickControl(int32_t X, int32_t Y) override { return V.ClickCheckbox(X, Y) || V.ClickButton(X, Y); }
    bool ReadOnly() override { return V.fReadOnly; }
    void Scrolled() override { V.DoViewChange(0); }
    void ContinueLater() override { V.PostNotice(kNoticeContinueDragging, 0); }
    void RepaintClient() override { V.InvalidateClient(); }
    void RepaintRect(const TRect& Rect) override { V.InvalidateClientRect(Rect); }
    void ClickSelected() override {
        V.CallBitmapChangeEvents(TRSChangeType::rsctGeneral);
        V.DoSelectionChanged();
    }
    void BandSelected() override {
        V.CallBitmapChangeEvents(TRSChangeType::rsctGeneral);
        V.DelayedUpdateAttachedRastrumView();
    }
    void ArmRename(int32_t idx, int32_t X, int32_t Y) override {
        V.fParts->EditAfterClick = idx;
        V.fParts->EditClickPt = TPoint{X, Y};
        V.SetWindowTimer(kEditTimerId, 250);
    }
    void DisarmRename() override { V.KillWindowTimer(kEditTimerId); }
    void SetDragScrollTimer(int32_t IntervalMs) override {
        if (IntervalMs > 0)
            V.SetWindowTimer(kDragScrollTimerId, IntervalMs);
        else
            V.KillWindowTimer(kDragScrollTimerId);
    }
    TRSMDragScrollAxes DragScrollAxes() override { return V.DragScrollAxes(); }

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

int32_t TRSCustomMView::MouseDownThumbIndex() const {
    return fParts->Mouse->Press.HSIdx;
}

void TRSCustomMView::SelectAtPos(int32_t X, int32_t Y, TShiftState Shift) {
    fParts->Mouse->SelectAt(X, Y, Shift);
}

void TRSCustomMView::RightClickAsLeft(TMouseButton& Button, TShiftState& Shift, int32_t X, int32_t Y) {
    fParts->Mouse->RightClickAsLeft(Button, Shift, X, Y);
}

// ---------------------------------------------------------------------------------------
// Mouse press, drag and release: the view's own handling (an animation in place of the
// grid, the text columns' borders, hover and hints, the editor) around the mouse part's

TRSCustomMView::TUserActionScope::TUserActionScope(TRSCustomMView& V, int32_t After)
    : View(V), Was(V.fParts->UserAction), After(After) {
    View.fParts->UserAction = true;
}

TRSCustomMView::TUserActionScope::~TUserActionScope() {
    View.fParts->UserAction = Was;
    if (After >= 0)
        View.DoAfterEvent(static_cast<TRSAfterEvent>(After));
}

void TRSCustomMView::DoubleClickMessage(const TPoint& ClientPt, const TShiftState& Shift) {
    (void)ClientPt;
    (void)Shift;
    fParts->Mouse->DoubleClick();
}

void TRSCustomMView::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    TRSView::MouseDown(Button, Shift, X, Y);
    TUserActionScope user(*this, static_cast<int32_t>(TRSAfterEvent::rsaeMouseDown));
    if (!fParts->Mouse->Begin(Shift))
        return;
    if (fParts->ResizingTextColIdx >= 0) {
        // A press on a column border starts resizing that column.
        fParts->ResizingTextColClickX = X;
        fParts->ResizingTextColWidth = ColumnWidth(fParts->ResizingTextColIdx);
        return;
    }
    if (fParts->Mouse->Press.DrawMouseSelection)
        InvalidateClient();
    HideTextEditor(true);
    if (Visible() && Enabled())
        SetFocus();
    fParts->Mouse->Record(Button, Shift, X, Y);
    // An animation takes the left button: its slider, its bar, or the image under the point.
    if (fParts->Animation) {
        if (Button == TMouseButton::mbLeft) {
            if (fParts->Animation->IsInsideScrollbarSlider(X, Y)) {
                fParts->AnimSliderDrag = true;
            } else if (fParts->Animation->IsInsideScrollbar(X, Y)) {
                fParts->Animation->MoveScrollbarSliderTo(X);
                SetSelectedImage(fParts->Animation->CurrentImage());
            } else if (const int32_t idx = fParts->Animation->FindImageAt(X, Y); idx >= 0) {
                fParts->Animation->SetCurrentImage(idx);
                SetSelectedImage(idx);
            }
        }
        return;
    }
    fParts->Mouse->SelectOnPress(Button, Shift, X, Y);
}

void TRSCustomMView::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
    TRSView::MouseMove(Shift, X, Y);
    TUserActionScope user(*this);
    fParts->Mouse->Moved(Shift, X, Y);
    if (fParts->ResizingTextColClickX < 0)
        fParts->ResizingTextColIdx = -1;
    struct TCursorBack {
        TRSCustomMView& V;
        ~TCursorBack() {
            if (V.fParts->ResizingTextColIdx < 0 && V.ControlCursor() == crHSplit)
                V.SetControlCursor(crDefault);
        }
    } cursorBack{*this};
    // An application's drag of the entries holds the selection still.
    if (fParts->Mouse->EntriesDragged())
        return;
    if (fParts->Animation) {
        if (fParts->AnimSliderDrag && fParts->Mouse->Press.MDown && MouseCapture()) {
            fParts->Animation->MoveScrollbarSliderTo(X);
            SetSelectedImage(fParts->Animation->CurrentImage());
        }
        return;
    }
    if (!fParts->Mouse->Dragging(Shift) || fParts->ResizingTextColIdx >= 0) {
        TrackHover(X, Y);
        TrackColumnBorder(X, Y);
        UpdateHint(X, Y, false);
        return;
    }
    UpdateHint(X, Y, true);
    fParts->Mouse->Drag(Shift, X, Y);
}

void TRSCustomMView::UpdateHint(int32_t X, int32_t Y, bool Dragging) {
    const bool asked = static_cast<bool>(OnGetHint);
    std::string text = asked && fParts->ShowThumbnailHint ? std::string() : Hint();
    TRSHintSource source = TRSHintSource::rshsControl;
    int32_t button = -1;
    const int32_t idx = ImageAtPoint(X + fViewX, Y + fViewY, false, true);
    if (!Dragging && fParts->ShowThumbnailHint && fParts->Layout->DisplayMode != TRSMDisplayMode::mdSingle) {
        GetThumbnailHintText(idx, text);
        source = TRSHintSource::rshsThumbnail;
    }
    if (asked) {
        if (CheckboxAtPos(X, Y) >= 0)
            source = TRSHintSource::rshsCheckbox;
        else if (ButtonAtPos(X, Y, button) >= 0)
            source = TRSHintSource::rshsButton;
        else
            button = -1;
    }
    if (fParts->ShowThumbnailHint)
        GetThumbnailHint(source, idx, button, text);
    if (asked)
        OnGetHint(this, source, idx, button, text);
    if (text != Hint()) {
        CancelHint();
        SetHint(text);
    }
}

void TRSCustomMView::TrackHover(int32_t X, int32_t Y) {
    if (fParts->HoverLastPos.X < 0)
        fParts->HoverLastPos = TPoint{X, Y};
    const bool boxes = fParts->Controls.Checkboxes == TRSMCheckboxType::rscbShowOnHover;
    const bool colour = !boxes && fParts->Layout->DisplayMode == TRSMDisplayMode::mdGrid &&
                        fParts->Look->ThumbnailsBackgroundHover != clNone;
    if ((!boxes && !colour) || fLockPaint > 0)
        return;
    // Nothing until the pointer has moved more than 10 pixels from where hovering started.
    if (std::abs(X - fParts->HoverLastPos.X) <= 10 && std::abs(Y - fParts->HoverLastPos.Y) <= 10)
        return;
    const int32_t idx = ImageAtPoint(X + fViewX, Y + fViewY, false, true);
    if (idx == fParts->HoverLastIdx)
        return;
    if (fParts->HoverLastIdx >= 0)
        InvalidateImage(fParts->HoverLastIdx);
    fParts->HoverLastIdx = idx;
    if (idx >= 0)
        InvalidateImage(idx);
}

void TRSCustomMView::MouseEnterLeave(bool Entered) {
    TRSView::MouseEnterLeave(Entered);
    if (Entered || fParts->HoverLastIdx < 0)
        return;
    InvalidateImage(fParts->HoverLastIdx);
    fParts->HoverLastIdx = -1;
}

void TRSCustomMView::ContinueDragging() {
    const TRSMPress& press = fParts->Mouse->Press;
    if (!press.MDown || !MouseCapture())
        return;
    // The pointer rests where the last move left it.
    TShiftState s = press.EventShift;
    s.Include(TShiftStateItem::ssLeft);
    MouseMove(s, press.LastMouseMoveX, press.LastMouseMoveY);
}

void TRSCustomMView::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    TRSView::MouseUp(Button, Shift, X, Y);
    TUserActionScope user(*this, static_cast<int32_t>(TRSAfterEvent::rsaeMouseUp));
    fParts->Mouse->End(Shift);
    if (fParts->ResizingTextColIdx >= 0) {
        // The column stays grabbed until a move finds no border under the pointer.
        fParts->ResizingTextColClickX = -1;
        return;
    }
    if (!fParts->Mouse->Release() || Playing() || fParts->Mouse->EntriesDragged())
        return;
    if (fParts->Animation) {
        fParts->AnimSliderDrag = false;
        return;
    }
    if (!fParts->Mouse->Click(Button, Shift, X, Y))
        return;
    if (Y < ColumnHeaderHeight(LayoutParams()))
        for (int32_t i = 0; i < 3; ++i)
            if (X < fParts->TextColsCurrentRight[i]) {
                ColumnHeaderClick(i);
                break;
            }
}

bool TRSCustomMView::TrackColumnBorder(int32_t X, int32_t Y) {
    if (fParts->Layout->Style != TRSMStyle::rsmsColumns)
        return false;
    const TRSMLayout L = LayoutParams();
    if (fParts->ResizingTextColClickX < 0) {
        if (Y >= ColumnHeaderHeight(L))
            return false;
        const int32_t cellW = rs::ThumbSizeInfo(L, TRSThumbSizeType::itsCell, false).X;
        for (int32_t i = 0; i < 3; ++i) {
            const int32_t r = fParts->TextColsCurrentRight[i];
            if (r > 0 && std::abs(X - r) < 5 &&
                (X < cellW || fParts->Layout->TextBlockWidth >= 0 || rs::ColumnWidth(L, 2) == 0)) {
                fParts->ResizingTextColIdx = i;
                SetControlCursor(crHSplit);
                return true;
            }
        }
        return false;
    }
    // Dragging a border: the columns left of it keep their widths, those right of it
    // share what is left.
    const int32_t col = fParts->ResizingTextColIdx;
    if (col >= 1)
        fParts->Layout->TextColumnWidths[0] = rs::ColumnWidth(L, 0);
    if (col == 2)
        fParts->Layout->TextColumnWidths[1] = rs::ColumnWidth(L, 1);
    if (col <= 1)
        fParts->Layout->TextColumnWidths[2] = -1;
    if (col == 0)
        fParts->Layout->TextColumnWidths[1] = -1;
    int32_t available = ClientWidth() - ZoomedCell(L).X - 2 * EffectiveHorizBorder(L);
    for (int32_t i = 0; i < col; ++i)
        available -= rs::ColumnWidth(L, i);
    fParts->Layout->TextColumnWidths[col] =
        std::max(0, std::min(X + fParts->ResizingTextColWidth - fParts->ResizingTextColClickX, available));
    UpdateEx(false, false);
    return true;
}

} // namespace rs
