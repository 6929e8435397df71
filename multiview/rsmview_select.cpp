// The thumbnail view's selection model and its mouse handling: one current image, the list
// of selected images, the Shift anchor and batch mode live here, and the press, drag and
// release handlers, the keys, fills, sorts and moves all change the selection through
// AddToSelection and the operations built on it.
#include <algorithm>

#include "forms.h"
#include "graphics.h"
#include "rsmath.h"
#include "rsmcelllook.h"
#include "rsmlayoutsettings.h"
#include "rsmview.h"
#include "rsmview_p.h"
#include "rsmview_press_p.h"
#include "rsxbitmaps.h"
#include "stringlist.h"
#include "sysutils.h"
#include "theme.h"

namespace rs {

namespace {

bool ShiftHas(const TShiftState& S, TShiftStateItem I) {
    return S.Contains(I);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Notifications of the selection

int32_t TRSCustomMView::MouseDownThumbIndex() const {
    return fPress->HSIdx;
}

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
// The selection step and the operations over it

void TRSCustomMView::AddToSelection(int32_t idx, bool Invalidate) {
    fChangedSel = false;
    // Playback owns the view until it stops.
    if (Playing())
        return;
    HideTextEditor(false);
    if (idx < 0 || idx >= ImageCount() || GetImageFiltered(idx))
        return;
    const bool inv = Invalidate && fLook->VisibleSelection;
    if (fSelectedImage >= 0 && !fEnableMultiSelect && inv)
        InvalidateImage(fSelectedImage);
    if (fEnableMultiSelect) {
        auto it = std::find(fMultiSelected.begin(), fMultiSelected.end(), idx);
        if (!fMultiSelecting) {
            ClearMultiSelection(inv);
            fChangedSel = true;
            fMultiSelected.push_back(idx);
            fMultiSelectedNeedSorting = true;
        } else if (!fSelectImages && it != fMultiSelected.end()) {
            const bool refused =
                fMultiSelectionOptions.Contains(TRSMultiSelectionOption::rsmoLeaveOneSelected) &&
                fMultiSelected.size() == 1;
            if (!refused) {
                if (inv)
                    InvalidateImage(idx);
                DoImageDeselect(idx);
                fMultiSelected.erase(it);
                fChangedSel = true;
                if (!fSelectInclusive) {
                    fSelectedImage = -1;
                    return;
                }
                // Inclusive: the image moves to the end of the list and stays selected.
                fMultiSelected.push_back(idx);
            }
        } else if (it == fMultiSelected.end()) {
            fMultiSelected.push_back(idx);
            fMultiSelectedNeedSorting = true;
            fChangedSel = true;
        }
    }
    if (fSelectImages) {
        fSelectedImage = -1;
        fChangedSel = true;
        return;
    }
    if (inv)
        InvalidateImage(idx);
    if (idx != fSelectedImage)
        ReleaseHeldBitmap(true);
    fSelectedImage = idx;
    fChangedSel = true;
    CallBitmapChangeEvents(TRSChangeType::rsctGeneral);
    DoImageSelect(idx);
}

void TRSCustomMView::ClearMultiSelection(bool Invalidate) {
    for (int32_t i : fMultiSelected) {
        DoImageDeselect(i);
        if (Invalidate)
            InvalidateImage(i);
    }
    fMultiSelected.clear();
}

void TRSCustomMView::DeselectNoUpdate(bool Invalidate) {
    HideTextEditor(false);
    ReleaseHeldBitmap(!fDestroying);
    if (fEnableMultiSelect) {
        ClearMultiSelection(Invalidate);
    } else if (fSelectedImage >= 0 && fSelectedImage < ImageCount()) {
        DoImageDeselect(fSelectedImage);
        if (Invalidate)
            InvalidateImage(fSelectedImage);
    }
    fMultiSelected.clear();
    fSelectedImage = -1;
}

void TRSCustomMView::Deselect() {
    DeselectNoUpdate(false);
    UpdateEx(false, false);
    DoSelectionChanged();
}

void TRSCustomMView::SetSelectedImageEx(int32_t idx, bool Invalidate) {
    if (Playing() || idx < 0 || idx >= ImageCount() || (!fMultiSelecting && idx == fSelectedImage))
        return;
    if (Invalidate && fSelectedImage >= 0)
        InvalidateImage(fSelectedImage);
    AddToSelection(idx, Invalidate);
    fShiftStartIdx = idx;
    if (!fSelectImages) {
        if (Invalidate)
            InvalidateImage(idx);
        else
            UpdateEx(false, fSelectedImageAlwaysVisible);
    }
    DoSelectionChanged();
}

bool TRSCustomMView::IsSelected(int32_t idx) const {
    if (idx < 0)
        return false;
    return idx == fSelectedImage ||
           (fEnableMultiSelect &&
            std::find(fMultiSelected.begin(), fMultiSelected.end(), idx) != fMultiSelected.end());
}

void TRSCustomMView::SelectImage(int32_t idx) {
    if (idx >= 0 && idx < ImageCount() && GetImageFiltered(idx))
        return;
    if (idx >= 0 && idx < ImageCount() && !IsSelected(idx)) {
        // Adds idx to the list in batch mode, then makes it current unless a batch of
        // BeginSelectImages is open (which the flags are given back to).
        const bool wasBatch = fSelectImages, wasMulti = fMultiSelecting;
        fSelectImages = true;
        fMultiSelecting = true;
        SetSelectedImageEx(idx, false);
        fSelectImages = wasBatch;
        fMultiSelecting = wasMulti;
        if (!wasBatch) {
            fSelectedImage = idx;
            CallBitmapChangeEvents(TRSChangeType::rsctGeneral);
        }
    }
    UpdateEx(false, false);
    DoSelectionChanged();
}

void TRSCustomMView::UnselectImage(int32_t idx) {
    if (idx >= 0 && idx < ImageCount() && IsSelected(idx)) {
        if (idx == fSelectedImage) {
            ClearImageCache(idx);
            fSelectedImage = -1;
        }
        std::erase(fMultiSelected, idx);
        DoImageDeselect(idx);
    }
    UpdateEx(false, false);
    DoSelectionChanged();
}

void TRSCustomMView::ToggleSelectImage(int32_t idx) {
    if (idx < 0 || idx >= ImageCount())
        return;
    if (IsSelected(idx))
        UnselectImage(idx);
    else
        SelectImage(idx);
}

void TRSCustomMView::BeginSelectImages() {
    DeselectNoUpdate(false);
    fSelectImages = true;
    fMultiSelecting = true;
}

void TRSCustomMView::EndSelectImages() {
    fSelectImages = false;
    fMultiSelecting = false;
    if (!fMultiSelected.empty())
        fSelectedImage = fMultiSelected.back();
    CallBitmapChangeEvents(TRSChangeType::rsctGeneral);
    UpdateEx(false, false);
    DoSelectionChanged();
}

void TRSCustomMView::SelectAll() {
    if (!fEnableMultiSelect)
        return;
    DeselectNoUpdate(false);
    const bool was = fMultiSelecting;
    fMultiSelecting = true;
    for (int32_t i = 0; i < ImageCount() - 1; ++i)
        if (!GetImageFiltered(i))
            fMultiSelected.push_back(i);
    fMultiSelectedNeedSorting = true;
    int32_t last = ImageCount() - 1;
    while (last >= 0 && GetImageFiltered(last))
        --last;
    if (last >= 0) {
        std::erase(fMultiSelected, last);
        AddToSelection(last, false);
    }
    fMultiSelecting = was;
    UpdateEx(false, false);
    DoSelectionChanged();
}

void TRSCustomMView::MultiSelectSortList() {
    fMultiSelectedNeedSorting = false;
    std::sort(fMultiSelected.begin(), fMultiSelected.end());
}

int32_t TRSCustomMView::MultiSelectedImages(int32_t i) {
    if (!fEnableMultiSelect)
        return i == 0 ? fSelectedImage : -1;
    if (fMultiSelectedNeedSorting &&
        !fMultiSelectionOptions.Contains(TRSMultiSelectionOption::rsmoDontSortMultiSelection))
        MultiSelectSortList();
    return i >= 0 && i < static_cast<int32_t>(fMultiSelected.size()) ? fMultiSelected[i] : -1;
}

int32_t TRSCustomMView::MultiSelectedImagesCount() const {
    if (fEnableMultiSelect)
        return static_cast<int32_t>(fMultiSelected.size());
    return fSelectedImage >= 0 ? 1 : 0;
}

std::vector<int32_t> TRSCustomMView::EditTargetImages() {
    std::vector<int32_t> chosen = MultiSelectedImagesList();
    if (chosen.empty() && SelectedImage() >= 0)
        chosen.push_back(SelectedImage());
    return chosen;
}

std::vector<int32_t> TRSCustomMView::MultiSelectedImagesList() {
    std::vector<int32_t> out(MultiSelectedImagesCount());
    for (int32_t i = 0; i < static_cast<int32_t>(out.size()); ++i)
        out[i] = MultiSelectedImages(i);
    return out;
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
    const int32_t idx = fLayout->DisplayMode == TRSMDisplayMode::mdSingle ? fFrame : fSelectedImage;
    return idx >= 0 && idx < ImageCount() ? GetImageFileName(idx) : std::string();
}

void TRSCustomMView::SetSelectedFilename(const std::string& Value) {
    if (ImageCount() == 0)
        return;
    SetSelectedImage(std::max(0, FilenameToIndex(Value)));
}

int32_t TRSCustomMView::SelectedFilenames(TStrings& Dest) {
    Dest.Clear();
    if (fLayout->DisplayMode == TRSMDisplayMode::mdGrid && fEnableMultiSelect) {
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
// Selecting at a point

void TRSCustomMView::SelectAtPos(int32_t X, int32_t Y, TShiftState Shift) {
    const bool was = fMultiSelecting;
    const bool shift = ShiftHas(Shift, TShiftStateItem::ssShift);
    if (ShiftHas(Shift, TShiftStateItem::ssCtrl) || shift ||
        fMultiSelectionOptions.Contains(TRSMultiSelectionOption::rsmoForceCTRLKey))
        fMultiSelecting = true;
    if (!fMultiSelectionOptions.Contains(TRSMultiSelectionOption::rsmoRegion) ||
        (X == fPress->HSX1 && Y == fPress->HSY1)) {
        const int32_t idx = ImageAtPointNotify(X, Y, true, fCheckThumbBoundsOnSelect);
        if (idx >= 0) {
            const int32_t cur = fSelectedImage;
            auto take = [&](int32_t i) {
                if (i != cur && i != idx && !GetImageFiltered(i) && !IsSelected(i))
                    AddToSelection(i, true);
            };
            if (fEnableMultiSelect && shift && cur >= 0 && (idx != cur || fMultiSelecting)) {
                if (fMultiSelectionOptions.Contains(TRSMultiSelectionOption::rsmoRegionOnShift)) {
                    const int32_t r0 = std::min(GetImageRow(cur), GetImageRow(idx));
                    const int32_t r1 = std::max(GetImageRow(cur), GetImageRow(idx));
                    const int32_t c0 = std::min(GetImageCol(cur), GetImageCol(idx));
                    const int32_t c1 = std::max(GetImageCol(cur), GetImageCol(idx));
                    for (int32_t r = r0; r <= r1; ++r)
                        for (int32_t c = c0; c <= c1; ++c)
                            if (const int32_t i = ImageAtGridPos(r, c); i >= 0 && i < ImageCount())
                                take(i);
                } else {
                    const int32_t step = idx > cur ? 1 : -1;
                    for (int32_t i = cur + step; i != idx; i += step)
                        take(i);
                }
            }
            AddToSelection(idx, true);
            CallBitmapChangeEvents(TRSChangeType::rsctGeneral);
            DoSelectionChanged();
        }
    } else {
        // The rubber band: every image whose cell meets the rectangle from the press point
        // (where it lies now) to the pointer, in document coordinates.
        if (!ShiftHas(fPress->EventShift, TShiftStateItem::ssShift))
            DeselectNoUpdate(true);
        const int32_t x0 = fPress->HSX1 + fPress->HSVX1, y0 = fPress->HSY1 + fPress->HSVY1, x1 = X + fViewX,
                      y1 = Y + fViewY;
        const TRect band{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
        const TPoint cell = ThumbSizeInfo(TRSThumbSizeType::itsCell);
        // The band adds to what the press kept, whatever the keys.
        fMultiSelecting = true;
        for (int32_t i = 0; i < ImageCount(); ++i) {
            const TRSImageInfo* info = ImageInfo(i);
            if (info->Filtered || IsSelected(i))
                continue;
            if (info->X <= band.Right && info->X + cell.X - 1 >= band.Left && info->Y <= band.Bottom &&
                info->Y + cell.Y - 1 >= band.Top)
                AddToSelection(i, true);
        }
        CallBitmapChangeEvents(TRSChangeType::rsctGeneral);
        DelayedUpdateAttachedRastrumView();
    }
    fMultiSelecting = was;
}

// ---------------------------------------------------------------------------------------
// Mouse press, drag and release

TRSCustomMView::TUserActionScope::TUserActionScope(TRSCustomMView& V, int32_t After)
    : View(V), Was(V.fUserAction), After(After) {
    View.fUserAction = true;
}

TRSCustomMView::TUserActionScope::~TUserActionScope() {
    View.fUserAction = Was;
    if (After >= 0)
        View.DoAfterEvent(static_cast<TRSAfterEvent>(After));
}

void TRSCustomMView::RightClickAsLeft(TMouseButton& Button, TShiftState& Shift, int32_t X, int32_t Y) {
    if (Button != TMouseButton::mbRight ||
        !fMultiSelectionOptions.Contains(TRSMultiSelectionOption::rsmoSelectOnRightClick))
        return;
    const int32_t hit = ImageAtPoint(X, Y, true, true);
    if (hit >= 0 && !IsSelected(hit)) {
        Button = TMouseButton::mbLeft;
        Shift = TShiftState{};
    }
}

void TRSCustomMView::DoubleClickMessage(const TPoint& ClientPt, const TShiftState& Shift) {
    (void)ClientPt;
    (void)Shift;
    fPress->DoubleClicking = true;
    fPrevSelectedImage = -1;
    KillWindowTimer(kEditTimerId);
}

void TRSCustomMView::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    TRSView::MouseDown(Button, Shift, X, Y);
    TUserActionScope user(*this, static_cast<int32_t>(TRSAfterEvent::rsaeMouseDown));
    fPress->EventShift = Shift;
    fPrevSelectedImage = -1;
    if (fPress->DoubleClicking || ShiftHas(Shift, TShiftStateItem::ssDouble)) {
        fPress->DoubleClicking = false;
        return;
    }
    const bool ctrl = ShiftHas(Shift, TShiftStateItem::ssCtrl);
    const bool shift = ShiftHas(Shift, TShiftStateItem::ssShift);
    const bool forceCtrl = fMultiSelectionOptions.Contains(TRSMultiSelectionOption::rsmoForceCTRLKey);
    if (MultiSelectedImagesCount() == 1 && !ctrl && !shift)
        fPrevSelectedImage = fSelectedImage;
    if (fResizingTextColIdx >= 0) {
        // A press on a column border starts resizing that column.
        fResizingTextColClickX = X;
        fResizingTextColWidth = ColumnWidth(fResizingTextColIdx);
        return;
    }
    if (fPress->DrawMouseSelection)
        InvalidateClient();
    HideTextEditor(true);
    if (Visible() && Enabled())
        SetFocus();
    fPress->HSX1 = X;
    fPress->HSY1 = Y;
    fPress->HSVX1 = fViewX;
    fPress->HSVY1 = fViewY;
    fPress->HSIdx = ImageAtPointNotify(X, Y, true, fCheckThumbBoundsOnSelect);
    fPress->HSIdxSelected = IsSelected(ImageAtPoint(X, Y, true, true));
    fPress->SelectIdxOnMouseUp = fPress->HSIdxSelected && !ctrl && !forceCtrl && !shift ? fPress->HSIdx : -1;
    fPress->LHSIdx = fPress->HSIdx;
    fPress->LastRegionIdx = ImageAtPoint(X, Y, true, true);
    fPress->HaveMultiselected = false;
    fChangedSel = false;
    fPress->MDown = true;
    RightClickAsLeft(Button, Shift, X, Y);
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
    if (Button != TMouseButton::mbLeft ||
        fMultiSelectionOptions.Contains(TRSMultiSelectionOption::rsmoSelectOnMouseUp) ||
        !fMouseInteract.Contains(TRSMMouseInteractItem::mmiSelect))
        return;
    if (ClickCheckbox(X, Y) || ClickButton(X, Y))
        return;
    const int32_t idx = ImageAtPointNotify(X, Y, true, fCheckThumbBoundsOnSelect);
    if (!DoSelectionChanging(idx))
        return;
    if (ShiftHas(Shift, TShiftStateItem::ssShift) && fEnableMultiSelect) {
        const bool wasInclusive = fSelectInclusive, wasMulti = fMultiSelecting;
        fMultiSelecting = false;
        fSelectInclusive = true;
        DeselectNoUpdate(true);
        AddToSelection(std::max(0, fShiftStartIdx), true);
        fMultiSelecting = wasMulti;
        SelectAtPos(X, Y, TShiftState{TShiftStateItem::ssShift});
        fSelectInclusive = wasInclusive;
        fPress->HaveMultiselected = true;
    } else if (!IsSelected(idx)) {
        if (idx >= 0)
            fShiftStartIdx = idx;
        SelectAtPos(X, Y, Shift);
    } else {
        fShiftStartIdx = idx;
        if ((ShiftHas(Shift, TShiftStateItem::ssCtrl) || forceCtrl) &&
            fMultiSelectionOptions.Contains(TRSMultiSelectionOption::rsmoOptimizeForDragging) &&
            MultiSelectedImagesCount() > 1)
            UnselectImage(idx);
    }
}

void TRSCustomMView::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
    TRSView::MouseMove(Shift, X, Y);
    TUserActionScope user(*this);
    fPress->EventShift = Shift;
    fPress->LastMouseMoveX = X;
    fPress->LastMouseMoveY = Y;
    if (fResizingTextColClickX < 0)
        fResizingTextColIdx = -1;
    struct TCursorBack {
        TRSCustomMView& V;
        ~TCursorBack() {
            if (V.fResizingTextColIdx < 0 && V.ControlCursor() == crHSplit)
                V.SetControlCursor(crDefault);
        }
    } cursorBack{*this};
    const bool keep = !(fPress->HSIdxSelected &&
                        fMultiSelectionOptions.Contains(TRSMultiSelectionOption::rsmoOptimizeForDragging));
    // An application's drag of the entries holds the selection still.
    if (fDragging)
        return;
    if (fAnimation) {
        if (fAnimSliderDrag && fPress->MDown && MouseCapture()) {
            fAnimation->MoveScrollbarSliderTo(X);
            SetSelectedImage(fAnimation->CurrentImage());
        }
        return;
    }
    if (!fPress->MDown || !ShiftHas(Shift, TShiftStateItem::ssLeft) || fResizingTextColIdx >= 0) {
        TrackHover(X, Y);
        TrackColumnBorder(X, Y);
        UpdateHint(X, Y, false);
        return;
    }
    UpdateHint(X, Y, true);
    const bool scroll = fMouseInteract.Contains(TRSMMouseInteractItem::mmiScroll);
    if (fMouseInteract.Contains(TRSMMouseInteractItem::mmiSelect) && fEnableMultiSelect &&
        !fMultiSelectionOptions.Contains(TRSMultiSelectionOption::rsmoPreventRectSelection)) {
        const bool region = fMultiSelectionOptions.Contains(TRSMultiSelectionOption::rsmoRegion);
        const int32_t passed = ImageAtPoint(X + fViewX, Y + fViewY, false, false);
        const int32_t inCell = ImageAtPoint(X + fViewX, Y + fViewY, false, true);
        bool allowed = keep;
        if (keep && passed != fSelectedImage && passed >= 0)
            allowed = DoSelectionChanging(passed);
        if ((allowed && passed != fPress->LHSIdx && passed != -1) ||
            (region && (inCell != fPress->LastRegionIdx || inCell == -1))) {
            fPress->LHSIdx = passed;
            fPress->LastRegionIdx = inCell;
            const bool wasInclusive = fSelectInclusive, wasMulti = fMultiSelecting;
            fMultiSelecting = ShiftHas(Shift, TShiftStateItem::ssCtrl) ||
                              fMultiSelectionOptions.Contains(TRSMultiSelectionOption::rsmoForceCTRLKey);
            fSelectInclusive = true;
            if (!fMultiSelecting)
                DeselectNoUpdate(true);
            AddToSelection(std::max(0, fPress->HSIdx), true);
            fMultiSelecting = wasMulti;
            SelectAtPos(X, Y, TShiftState{TShiftStateItem::ssShift});
            fSelectInclusive = wasInclusive;
            fPress->HaveMultiselected = true;
        }
        if (!scroll) {
            // Scrolling while the pointer is past (or near) an edge.
            auto excess = [](int32_t p, int32_t size) { return p < 0 ? -p / 3 : std::max(0, p - size) / 2; };
            const int32_t step = std::max({10, excess(Y, ClientHeight()), excess(X, ClientWidth())});
            int32_t nx = fViewX, ny = fViewY;
            if (std::abs(Y - fPress->HSY1) > 10) {
                if (Y < 20 && fViewY > 0)
                    ny -= step;
                else if (Y > ClientHeight() - 20 && ClientHeight() < fVHeight && fViewY < fVHeight)
                    ny += step;
            }
            if (std::abs(X - fPress->HSX1) > 10) {
                if (X < 20 && fViewX > 0)
                    nx -= step;
                else if (X > ClientWidth() - 20 && ClientWidth() < fVWidth && fViewX < fVWidth)
                    nx += step;
            }
            if (nx != fViewX || ny != fViewY) {
                const TPoint before{fViewX, fViewY};
                SetViewXY(nx, ny);
                if (before.X != fViewX || before.Y != fViewY) {
                    DoViewChange(0);
                    PostNotice(kNoticeContinueDragging, 0);
                    if (fMultiSelectionOptions.Contains(TRSMultiSelectionOption::rsmoHideSelectionRect))
                        InvalidateClient();
                }
            }
        }
        if (!fMultiSelectionOptions.Contains(TRSMultiSelectionOption::rsmoHideSelectionRect)) {
            if (fPress->DrawMouseSelection)
                InvalidateClientRect(fPress->DrawMouseSelectionRect);
            fPress->DrawMouseSelection = true;
            const int32_t px = fPress->HSX1 + fPress->HSVX1 - fViewX,
                          py = fPress->HSY1 + fPress->HSVY1 - fViewY;
            fPress->DrawMouseSelectionRect =
                TRect{std::min(px, X), std::min(py, Y), std::max(px, X), std::max(py, Y)};
            InvalidateClientRect(fPress->DrawMouseSelectionRect);
        }
    }
    if (scroll && (X != fPress->HSX1 || Y != fPress->HSY1)) {
        SetViewXY(fPress->HSVX1 + fPress->HSX1 - X, fPress->HSVY1 + fPress->HSY1 - Y);
        DoViewChange(0);
    }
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
    if (!fPress->MDown || !MouseCapture())
        return;
    // The pointer rests where the last move left it.
    TShiftState s = fPress->EventShift;
    s.Include(TShiftStateItem::ssLeft);
    MouseMove(s, fPress->LastMouseMoveX, fPress->LastMouseMoveY);
}

void TRSCustomMView::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    TRSView::MouseUp(Button, Shift, X, Y);
    TUserActionScope user(*this, static_cast<int32_t>(TRSAfterEvent::rsaeMouseUp));
    fPress->EventShift = Shift;
    // The window system reports the second press of a double click before the double click
    // itself, so the mark the double click leaves would swallow the next press: the
    // release ends the double click.
    fPress->DoubleClicking = false;
    if (fResizingTextColIdx >= 0) {
        // The column stays grabbed until a move finds no border under the pointer.
        fResizingTextColClickX = -1;
        return;
    }
    if (fPress->DrawMouseSelection) {
        fPress->DrawMouseSelection = false;
        InvalidateClientRect(fPress->DrawMouseSelectionRect);
        fPress->DrawMouseSelectionRect = TRect{};
    }
    if (!fPress->MDown)
        return;
    fPress->MDown = false;
    if (Playing() || fDragging)
        return;
    if (fAnimation) {
        fAnimSliderDrag = false;
        return;
    }
    RightClickAsLeft(Button, Shift, X, Y);
    if (Button != TMouseButton::mbLeft)
        return;
    const bool select = fMouseInteract.Contains(TRSMMouseInteractItem::mmiSelect);
    const bool keep = !(fPress->HSIdxSelected &&
                        fMultiSelectionOptions.Contains(TRSMultiSelectionOption::rsmoOptimizeForDragging));
    if (fMultiSelectionOptions.Contains(TRSMultiSelectionOption::rsmoSelectOnMouseUp)) {
        if (ClickCheckbox(X, Y) || ClickButton(X, Y))
            return;
        if (!fPress->HaveMultiselected && select &&
            DoSelectionChanging(ImageAtPointNotify(X, Y, true, fCheckThumbBoundsOnSelect)))
            SelectAtPos(X, Y, Shift);
    } else if (int32_t b = -1;
               select && !fChangedSel && CheckboxAtPos(X, Y) < 0 && ButtonAtPos(X, Y, b) < 0) {
        // The click decided at the release: a plain click on one image of a selection
        // leaves that image alone; a Ctrl-click on a selected image takes it away.
        if (keep) {
            if (!fPress->HaveMultiselected &&
                DoSelectionChanging(ImageAtPointNotify(X, Y, true, fCheckThumbBoundsOnSelect)))
                SelectAtPos(X, Y, Shift);
        } else if (fPress->SelectIdxOnMouseUp >= 0 && !fPress->HaveMultiselected) {
            DeselectNoUpdate(true);
            SetSelectedImage(fPress->SelectIdxOnMouseUp);
        }
    }
    if (fMouseInteract.Contains(TRSMMouseInteractItem::mmiScroll))
        SetViewXY(fPress->HSVX1 + fPress->HSX1 - X, fPress->HSVY1 + fPress->HSY1 - Y);
    // A second click on the only current image renames it, unless it turns out to be the
    // first half of a double click.
    if (fSelectedImage >= 0 && fSelectedImage == fPrevSelectedImage &&
        !ShiftHas(Shift, TShiftStateItem::ssCtrl) && !ShiftHas(Shift, TShiftStateItem::ssShift) &&
        !fReadOnly) {
        fEditAfterClick = fSelectedImage;
        fEditClickPt = TPoint{X, Y};
        SetWindowTimer(kEditTimerId, 250);
    }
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
