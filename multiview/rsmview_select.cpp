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
    if (fUserAction && !fDestroying && OnImageSelect)
        OnImageSelect(this, idx);
}

void TRSCustomMView::DoImageDeselect(int32_t idx) {
    if (fUserAction && !fDestroying && OnImageDeselect)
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
    bool SelectionShown() override { return V.fLook->VisibleSelection; }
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
    return fSel->Current();
}

bool TRSCustomMView::EnableMultiSelect() const {
    return fSel->EnableMultiSelect;
}

void TRSCustomMView::SetEnableMultiSelect(bool Value) {
    fSel->EnableMultiSelect = Value;
}

bool TRSCustomMView::MultiSelecting() const {
    return fSel->MultiSelecting;
}

void TRSCustomMView::SetMultiSelecting(bool Value) {
    fSel->MultiSelecting = Value;
}

const TRSMultiSelectionOptions& TRSCustomMView::MultiSelectionOptions() const {
    return fSel->Options;
}

void TRSCustomMView::SetMultiSelectionOptions(const TRSMultiSelectionOptions& Value) {
    fSel->Options = Value;
}

bool TRSCustomMView::MultiSelectedImagesAutoSort() const {
    return !fSel->Options.Contains(TRSMultiSelectionOption::rsmoDontSortMultiSelection);
}

void TRSCustomMView::SetMultiSelectedImagesAutoSort(bool Value) {
    SetMultiSelectionOption(TRSMultiSelectionOption::rsmoDontSortMultiSelection, !Value);
}

bool TRSCustomMView::TrackMouseSelection() const {
    return !fSel->Options.Contains(TRSMultiSelectionOption::rsmoHideSelectionRect);
}

void TRSCustomMView::SetTrackMouseSelection(bool Value) {
    SetMultiSelectionOption(TRSMultiSelectionOption::rsmoHideSelectionRect, !Value);
}

void TRSCustomMView::SetMultiSelectionOption(TRSMultiSelectionOption Option, bool On) {
    if (On)
        fSel->Options.Include(Option);
    else
        fSel->Options.Exclude(Option);
}

void TRSCustomMView::AddToSelection(int32_t idx, bool Invalidate) {
    fSel->Step(idx, Invalidate);
}

void TRSCustomMView::ClearMultiSelection(bool Invalidate) {
    fSel->ClearList(Invalidate);
}

void TRSCustomMView::DeselectNoUpdate(bool Invalidate) {
    fSel->DeselectQuiet(Invalidate);
}

void TRSCustomMView::Deselect() {
    fSel->Deselect();
}

void TRSCustomMView::SetSelectedImageEx(int32_t idx, bool Invalidate) {
    fSel->SetCurrent(idx, Invalidate);
}

bool TRSCustomMView::IsSelected(int32_t idx) const {
    return fSel->IsSelected(idx);
}

void TRSCustomMView::SelectImage(int32_t idx) {
    fSel->Select(idx);
}

void TRSCustomMView::UnselectImage(int32_t idx) {
    fSel->Unselect(idx);
}

void TRSCustomMView::ToggleSelectImage(int32_t idx) {
    fSel->Toggle(idx);
}

void TRSCustomMView::BeginSelectImages() {
    fSel->BeginBatch();
}

void TRSCustomMView::EndSelectImages() {
    fSel->EndBatch();
}

void TRSCustomMView::SelectAll() {
    fSel->SelectAll();
}

void TRSCustomMView::MultiSelectSortList() {
    fSel->SortList();
}

int32_t TRSCustomMView::MultiSelectedImages(int32_t i) {
    return fSel->Item(i);
}

int32_t TRSCustomMView::MultiSelectedImagesCount() const {
    return fSel->Count();
}

std::vector<int32_t> TRSCustomMView::EditTargetImages() {
    return fSel->Targets();
}

std::vector<int32_t> TRSCustomMView::MultiSelectedImagesList() {
    return fSel->List();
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
    const int32_t idx = fLayout->DisplayMode == TRSMDisplayMode::mdSingle ? fFrame : fSel->Current();
    return idx >= 0 && idx < ImageCount() ? GetImageFileName(idx) : std::string();
}

void TRSCustomMView::SetSelectedFilename(const std::string& Value) {
    if (ImageCount() == 0)
        return;
    SetSelectedImage(std::max(0, FilenameToIndex(Value)));
}

int32_t TRSCustomMView::SelectedFilenames(TStrings& Dest) {
    Dest.Clear();
    if (fLayout->DisplayMode == TRSMDisplayMode::mdGrid && fSel->EnableMultiSelect) {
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
    if (fCheckedCount >= 0)
        fCheckedCount += v ? 1 : -1;
    if (fLockPaint == 0)
        InvalidateImage(idx);
}

int32_t TRSCustomMView::CheckedCount() {
    if (fCheckedCount < 0) {
        fCheckedCount = 0;
        for (int32_t i = 0; i < ImageCount(); ++i)
            if (!GetImageFiltered(i) && ImageInfo(i)->Checked)
                ++fCheckedCount;
    }
    return fCheckedCount;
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
            if (fCheckedCount > 0 && !GetImageFiltered(i))
                --fCheckedCount;
        }
    NPUnlockPaint();
    InvalidateClient();
}

std::unique_ptr<TBitmap> TRSCustomMView::CreateDefaultCheckImage(bool Checked) const {
    const TColor back = fLook->CellBackground(Background());
    auto b = std::make_unique<TBitmap>();
    DrawStyleCheckBox(*b, Checked, back);
    return b;
}

void TRSCustomMView::SetCheckboxParams(int32_t iHorzMargin, int32_t iVertMargin, TBitmap* CustomCheckedImage,
                                       TBitmap* CustomUncheckedImage) {
    fControls.CheckboxMarginH = iHorzMargin;
    fControls.CheckboxMarginV = iVertMargin;
    fControls.SetCheckImages(CustomCheckedImage, CustomUncheckedImage);
    InvalidateClient();
}

int32_t TRSCustomMView::CheckboxIndent() const {
    return fControls.CheckboxIndent(fLayout->Style, DPIFactor());
}

TRect TRSCustomMView::CheckboxRect(int32_t idx, bool InClient) {
    if (!ImageInfo(idx) || !fControls.CheckedImage())
        return TRect{};
    TRect r = fControls.CheckboxRect(CellRectOf(idx), fLayout->Style, DPIFactor());
    if (InClient)
        OffsetRect(r, -fViewX, -fViewY);
    return r;
}

int32_t TRSCustomMView::CheckboxAtPos(int32_t X, int32_t Y) {
    if (fControls.Checkboxes == TRSMCheckboxType::rscbNone || !fControls.CheckedImage())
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
    if (fControls.Checkboxes == TRSMCheckboxType::rscbNone || fLockPaint > 0)
        return;
    fControls.EnsureCheckImages([this](bool Checked) { return CreateDefaultCheckImage(Checked); });
    const bool checked = GetChecked(idx);
    if (!checked && !Hover && fControls.Checkboxes != TRSMCheckboxType::rscbAlways)
        return;
    const TRect r = CheckboxRect(idx, true);
    Canvas.Draw(r.Left, r.Top, checked ? *fControls.CheckedImage() : *fControls.UncheckedImage());
}

// ---------------------------------------------------------------------------------------
// Thumbnail buttons

void TRSCustomMView::AddThumbButtons(int32_t Count, int32_t Width, int32_t Height,
                                     TRSGetButtonEvent GetButtonEvent, TRSButtonClickEvent ButtonClickEvent,
                                     TRSMCheckboxPos Position, bool AlignVert, int32_t HMargin,
                                     int32_t VMargin, int32_t Spacing) {
    OnGetButton = std::move(GetButtonEvent);
    OnButtonClick = std::move(ButtonClickEvent);
    fControls.ButtonCount = OnGetButton && OnButtonClick ? std::max(0, Count) : 0;
    fControls.ButtonWidth = std::max(0, Width);
    fControls.ButtonHeight = std::max(0, Height);
    fControls.ButtonPos = Position;
    fControls.ButtonsVert = AlignVert;
    fControls.ButtonMarginH = HMargin;
    fControls.ButtonMarginV = VMargin;
    fControls.ButtonSpacing = Spacing;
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
    TRect r = fControls.ButtonRect(i, CellRect, fLayout->Style, DPIFactor());
    if (InClient)
        OffsetRect(r, -fViewX, -fViewY);
    return r;
}

int32_t TRSCustomMView::ButtonsExtent(bool CheckFit) const {
    if (fControls.ButtonCount <= 0)
        return 0;
    const int32_t cellWidth =
        CheckFit ? rs::ThumbSizeInfo(LayoutParams(), TRSThumbSizeType::itsCell, false).X : -1;
    return fControls.ButtonsExtent(fLayout->Style, DPIFactor(), cellWidth);
}

int32_t TRSCustomMView::ButtonAtPos(int32_t X, int32_t Y, int32_t& ButtonIdx) {
    ButtonIdx = -1;
    if (fControls.ButtonCount <= 0 || ButtonsExtent(true) == 0)
        return -1;
    const int32_t idx = ImageAtPoint(X, Y, true, true);
    if (idx < 0)
        return -1;
    const TRect cell = CellRectOf(idx);
    const int32_t dx = X + fViewX, dy = Y + fViewY;
    for (int32_t i = 0; i < fControls.ButtonCount; ++i) {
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
    if (fControls.ButtonCount <= 0 || fLockPaint > 0 || ButtonsExtent(true) == 0 || !OnGetButton)
        return;
    const double f = DPIFactor();
    const int32_t w = TruncToInt32(f * fControls.ButtonWidth), h = TruncToInt32(f * fControls.ButtonHeight);
    if (w <= 0 || h <= 0)
        return;
    for (int32_t i = 0; i < fControls.ButtonCount; ++i) {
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
        V.fEditAfterClick = idx;
        V.fEditClickPt = TPoint{X, Y};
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
    return fMouse->MouseInteract;
}

void TRSCustomMView::SetMouseInteract(const TRSMMouseInteract& Value) {
    fMouse->MouseInteract = Value;
}

bool TRSCustomMView::CheckThumbBoundsOnSelect() const {
    return fMouse->CheckThumbBoundsOnSelect;
}

void TRSCustomMView::SetCheckThumbBoundsOnSelect(bool Value) {
    fMouse->CheckThumbBoundsOnSelect = Value;
}

int32_t TRSCustomMView::MouseDownThumbIndex() const {
    return fMouse->Press.HSIdx;
}

void TRSCustomMView::SelectAtPos(int32_t X, int32_t Y, TShiftState Shift) {
    fMouse->SelectAt(X, Y, Shift);
}

void TRSCustomMView::RightClickAsLeft(TMouseButton& Button, TShiftState& Shift, int32_t X, int32_t Y) {
    fMouse->RightClickAsLeft(Button, Shift, X, Y);
}

// ---------------------------------------------------------------------------------------
// Mouse press, drag and release: the view's own handling (an animation in place of the
// grid, the text columns' borders, hover and hints, the editor) around the mouse part's

TRSCustomMView::TUserActionScope::TUserActionScope(TRSCustomMView& V, int32_t After)
    : View(V), Was(V.fUserAction), After(After) {
    View.fUserAction = true;
}

TRSCustomMView::TUserActionScope::~TUserActionScope() {
    View.fUserAction = Was;
    if (After >= 0)
        View.DoAfterEvent(static_cast<TRSAfterEvent>(After));
}

void TRSCustomMView::DoubleClickMessage(const TPoint& ClientPt, const TShiftState& Shift) {
    (void)ClientPt;
    (void)Shift;
    fMouse->DoubleClick();
}

void TRSCustomMView::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    TRSView::MouseDown(Button, Shift, X, Y);
    TUserActionScope user(*this, static_cast<int32_t>(TRSAfterEvent::rsaeMouseDown));
    if (!fMouse->Begin(Shift))
        return;
    if (fResizingTextColIdx >= 0) {
        // A press on a column border starts resizing that column.
        fResizingTextColClickX = X;
        fResizingTextColWidth = ColumnWidth(fResizingTextColIdx);
        return;
    }
    if (fMouse->Press.DrawMouseSelection)
        InvalidateClient();
    HideTextEditor(true);
    if (Visible() && Enabled())
        SetFocus();
    fMouse->Record(Button, Shift, X, Y);
    // An animation takes the left button: its slider, its bar, or the image under the point.
    if (fAnimation) {
        if (Button == TMouseButton::mbLeft) {
            if (fAnimation->IsInsideScrollbarSlider(X, Y)) {
                fAnimSliderDrag = true;
            } else if (fAnimation->IsInsideScrollbar(X, Y)) {
                fAnimation->MoveScrollbarSliderTo(X);
                SetSelectedImage(fAnimation->CurrentImage());
            } else if (const int32_t idx = fAnimation->FindImageAt(X, Y); idx >= 0) {
                fAnimation->SetCurrentImage(idx);
                SetSelectedImage(idx);
            }
        }
        return;
    }
    fMouse->SelectOnPress(Button, Shift, X, Y);
}

void TRSCustomMView::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
    TRSView::MouseMove(Shift, X, Y);
    TUserActionScope user(*this);
    fMouse->Moved(Shift, X, Y);
    if (fResizingTextColClickX < 0)
        fResizingTextColIdx = -1;
    struct TCursorBack {
        TRSCustomMView& V;
        ~TCursorBack() {
            if (V.fResizingTextColIdx < 0 && V.ControlCursor() == crHSplit)
                V.SetControlCursor(crDefault);
        }
    } cursorBack{*this};
    // An application's drag of the entries holds the selection still.
    if (fMouse->EntriesDragged())
        return;
    if (fAnimation) {
        if (fAnimSliderDrag && fMouse->Press.MDown && MouseCapture()) {
            fAnimation->MoveScrollbarSliderTo(X);
            SetSelectedImage(fAnimation->CurrentImage());
        }
        return;
    }
    if (!fMouse->Dragging(Shift) || fResizingTextColIdx >= 0) {
        TrackHover(X, Y);
        TrackColumnBorder(X, Y);
        UpdateHint(X, Y, false);
        return;
    }
    UpdateHint(X, Y, true);
    fMouse->Drag(Shift, X, Y);
}

void TRSCustomMView::UpdateHint(int32_t X, int32_t Y, bool Dragging) {
    const bool asked = static_cast<bool>(OnGetHint);
    std::string text = asked && fShowThumbnailHint ? std::string() : Hint();
    TRSHintSource source = TRSHintSource::rshsControl;
    int32_t button = -1;
    const int32_t idx = ImageAtPoint(X + fViewX, Y + fViewY, false, true);
    if (!Dragging && fShowThumbnailHint && fLayout->DisplayMode != TRSMDisplayMode::mdSingle) {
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
    if (fShowThumbnailHint)
        GetThumbnailHint(source, idx, button, text);
    if (asked)
        OnGetHint(this, source, idx, button, text);
    if (text != Hint()) {
        CancelHint();
        SetHint(text);
    }
}

void TRSCustomMView::TrackHover(int32_t X, int32_t Y) {
    if (fHoverLastPos.X < 0)
        fHoverLastPos = TPoint{X, Y};
    const bool boxes = fControls.Checkboxes == TRSMCheckboxType::rscbShowOnHover;
    const bool colour = !boxes && fLayout->DisplayMode == TRSMDisplayMode::mdGrid &&
                        fLook->ThumbnailsBackgroundHover != clNone;
    if ((!boxes && !colour) || fLockPaint > 0)
        return;
    // Nothing until the pointer has moved more than 10 pixels from where hovering started.
    if (std::abs(X - fHoverLastPos.X) <= 10 && std::abs(Y - fHoverLastPos.Y) <= 10)
        return;
    const int32_t idx = ImageAtPoint(X + fViewX, Y + fViewY, false, true);
    if (idx == fHoverLastIdx)
        return;
    if (fHoverLastIdx >= 0)
        InvalidateImage(fHoverLastIdx);
    fHoverLastIdx = idx;
    if (idx >= 0)
        InvalidateImage(idx);
}

void TRSCustomMView::MouseEnterLeave(bool Entered) {
    TRSView::MouseEnterLeave(Entered);
    if (Entered || fHoverLastIdx < 0)
        return;
    InvalidateImage(fHoverLastIdx);
    fHoverLastIdx = -1;
}

void TRSCustomMView::ContinueDragging() {
    const TRSMPress& press = fMouse->Press;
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
    fMouse->End(Shift);
    if (fResizingTextColIdx >= 0) {
        // The column stays grabbed until a move finds no border under the pointer.
        fResizingTextColClickX = -1;
        return;
    }
    if (!fMouse->Release() || Playing() || fMouse->EntriesDragged())
        return;
    if (fAnimation) {
        fAnimSliderDrag = false;
        return;
    }
    if (!fMouse->Click(Button, Shift, X, Y))
        return;
    if (Y < ColumnHeaderHeight(LayoutParams()))
        for (int32_t i = 0; i < 3; ++i)
            if (X < fTextColsCurrentRight[i]) {
                ColumnHeaderClick(i);
                break;
            }
}

bool TRSCustomMView::TrackColumnBorder(int32_t X, int32_t Y) {
    if (fLayout->Style != TRSMStyle::rsmsColumns)
        return false;
    const TRSMLayout L = LayoutParams();
    if (fResizingTextColClickX < 0) {
        if (Y >= ColumnHeaderHeight(L))
            return false;
        const int32_t cellW = rs::ThumbSizeInfo(L, TRSThumbSizeType::itsCell, false).X;
        for (int32_t i = 0; i < 3; ++i) {
            const int32_t r = fTextColsCurrentRight[i];
            if (r > 0 && std::abs(X - r) < 5 &&
                (X < cellW || fLayout->TextBlockWidth >= 0 || rs::ColumnWidth(L, 2) == 0)) {
                fResizingTextColIdx = i;
                SetControlCursor(crHSplit);
                return true;
            }
        }
        return false;
    }
    // Dragging a border: the columns left of it keep their widths, those right of it
    // share what is left.
    const int32_t col = fResizingTextColIdx;
    if (col >= 1)
        fLayout->TextColumnWidths[0] = rs::ColumnWidth(L, 0);
    if (col == 2)
        fLayout->TextColumnWidths[1] = rs::ColumnWidth(L, 1);
    if (col <= 1)
        fLayout->TextColumnWidths[2] = -1;
    if (col == 0)
        fLayout->TextColumnWidths[1] = -1;
    int32_t available = ClientWidth() - ZoomedCell(L).X - 2 * EffectiveHorizBorder(L);
    for (int32_t i = 0; i < col; ++i)
        available -= rs::ColumnWidth(L, i);
    fLayout->TextColumnWidths[col] =
        std::max(0, std::min(X + fResizingTextColWidth - fResizingTextColClickX, available));
    UpdateEx(false, false);
    return true;
}

} // namespace rs
