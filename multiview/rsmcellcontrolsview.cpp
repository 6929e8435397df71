// The check boxes and thumbnail buttons on the thumbnail view's entries.
#include "rsmcellcontrolsview.h"

#include <algorithm>
#include <utility>

#include "graphics.h"
#include "rsmath.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {
bool Contains(const TRect& r, int32_t X, int32_t Y) {
    return X >= r.Left && X <= r.Right && Y >= r.Top && Y <= r.Bottom;
}

TRect Shifted(TRect r, const TPoint& Origin) {
    OffsetRect(r, -Origin.X, -Origin.Y);
    return r;
}
} // namespace

// ---------------------------------------------------------------------------------------
// Check boxes

bool TRSMViewCellControls::GetChecked(int32_t idx) {
    if (idx < 0 || idx >= H.ControlsEntryCount() || !H.ControlsEntryShown(idx))
        return false;
    return H.ControlsEntryChecked(idx);
}

bool TRSMViewCellControls::Store(int32_t idx, bool Value) {
    if (idx < 0 || idx >= H.ControlsEntryCount() || !H.ControlsEntryShown(idx) ||
        H.ControlsEntryChecked(idx) == Value)
        return false;
    H.ControlsSetEntryChecked(idx, Value);
    if (fCheckedCount >= 0)
        fCheckedCount += Value ? 1 : -1;
    return true;
}

void TRSMViewCellControls::SetChecked(int32_t idx, bool Value) {
    if (Store(idx, Value) && !H.ControlsPaintLocked())
        H.ControlsRepaintEntry(idx);
}

int32_t TRSMViewCellControls::CheckedCount() {
    if (fCheckedCount < 0) {
        fCheckedCount = 0;
        for (int32_t i = 0, n = H.ControlsEntryCount(); i < n; ++i)
            if (H.ControlsEntryShown(i) && H.ControlsEntryChecked(i))
                ++fCheckedCount;
    }
    return fCheckedCount;
}

void TRSMViewCellControls::CheckAll() {
    for (int32_t i = 0, n = H.ControlsEntryCount(); i < n; ++i)
        Store(i, true);
    H.ControlsRepaintAll();
}

void TRSMViewCellControls::UncheckAll() {
    // Every entry, also those the filter hides (which the count leaves out).
    for (int32_t i = 0, n = H.ControlsEntryCount(); i < n; ++i)
        if (H.ControlsEntryChecked(i)) {
            H.ControlsSetEntryChecked(i, false);
            if (fCheckedCount > 0 && H.ControlsEntryShown(i))
                --fCheckedCount;
        }
    H.ControlsRepaintAll();
}

void TRSMViewCellControls::SetCheckboxParams(int32_t HorzMargin, int32_t VertMargin, TBitmap* CheckedPicture,
                                             TBitmap* UncheckedPicture) {
    CheckboxMarginH = HorzMargin;
    CheckboxMarginV = VertMargin;
    SetCheckImages(CheckedPicture, UncheckedPicture);
    H.ControlsRepaintAll();
}

int32_t TRSMViewCellControls::CheckboxIndent() {
    return TRSMCellControls::CheckboxIndent(H.ControlsStyle(), H.ControlsDPI());
}

TRect TRSMViewCellControls::CellRect(int32_t idx) {
    TRect cell{};
    if (!H.ControlsEntryCell(idx, cell))
        return TRect{};
    cell.Right += CheckboxIndent();
    return cell;
}

TRect TRSMViewCellControls::CheckboxRect(int32_t idx, bool InClient) {
    TRect cell{};
    if (!CheckedImage() || !H.ControlsEntryCell(idx, cell))
        return TRect{};
    const TRect r = TRSMCellControls::CheckboxRect(CellRect(idx), H.ControlsStyle(), H.ControlsDPI());
    return InClient ? Shifted(r, H.ControlsOrigin()) : r;
}

int32_t TRSMViewCellControls::CheckboxAtPos(int32_t X, int32_t Y) {
    if (Checkboxes == TRSMCheckboxType::rscbNone || !CheckedImage())
        return -1;
    const int32_t idx = H.ControlsEntryAt(X, Y);
    return idx >= 0 && Contains(CheckboxRect(idx, true), X, Y) ? idx : -1;
}

bool TRSMViewCellControls::ClickCheckbox(int32_t X, int32_t Y) {
    const int32_t idx = CheckboxAtPos(X, Y);
    if (idx < 0)
        return false;
    bool checked = !GetChecked(idx);
    H.ControlsCheckboxClicked(idx, checked);
    SetChecked(idx, checked);
    return true;
}

void TRSMViewCellControls::DrawCheckbox(TCanvas& Canvas, int32_t idx, bool Hover) {
    if (Checkboxes == TRSMCheckboxType::rscbNone || H.ControlsPaintLocked())
        return;
    EnsureCheckImages([this](bool Checked) { return H.ControlsDefaultCheckImage(Checked); });
    const bool checked = GetChecked(idx);
    if (!checked && !Hover && Checkboxes != TRSMCheckboxType::rscbAlways)
        return;
    const TRect r = CheckboxRect(idx, true);
    Canvas.Draw(r.Left, r.Top, checked ? *CheckedImage() : *UncheckedImage());
}

// ---------------------------------------------------------------------------------------
// Thumbnail buttons

void TRSMViewCellControls::AddThumbButtons(
    int32_t Count, int32_t Width, int32_t Height,
    std::function<void(TObject* Sender, int32_t ThumbIndex, int32_t ButtonIndex, TRSBitmap* Bitmap)> Get,
    std::function<void(TObject* Sender, int32_t ThumbIndex, int32_t ButtonIndex)> Click,
    TRSMCheckboxPos Position, bool AlignVert, int32_t HMargin, int32_t VMargin, int32_t Spacing) {
    H.ControlsSetButtonHandlers(std::move(Get), std::move(Click));
    ButtonCount = H.ControlsHasButtonHandlers() ? std::max(0, Count) : 0;
    ButtonWidth = std::max(0, Width);
    ButtonHeight = std::max(0, Height);
    ButtonPos = Position;
    ButtonsVert = AlignVert;
    ButtonMarginH = HMargin;
    ButtonMarginV = VMargin;
    ButtonSpacing = Spacing;
    H.ControlsRepaintAll();
}

TRect TRSMViewCellControls::ButtonRect(int32_t i, const TRect& CellRect, bool InClient) {
    const TRect r = TRSMCellControls::ButtonRect(i, CellRect, H.ControlsStyle(), H.ControlsDPI());
    return InClient ? Shifted(r, H.ControlsOrigin()) : r;
}

int32_t TRSMViewCellControls::ButtonsExtent(bool CheckFit) {
    if (ButtonCount <= 0)
        return 0;
    return TRSMCellControls::ButtonsExtent(H.ControlsStyle(), H.ControlsDPI(),
                                           CheckFit ? H.ControlsCellWidth() : -1);
}

int32_t TRSMViewCellControls::ButtonAtPos(int32_t X, int32_t Y, int32_t& ButtonIdx) {
    ButtonIdx = -1;
    if (ButtonCount <= 0 || ButtonsExtent(true) == 0)
        return -1;
    const int32_t idx = H.ControlsEntryAt(X, Y);
    if (idx < 0)
        return -1;
    const TRect cell = CellRect(idx);
    const TPoint o = H.ControlsOrigin();
    for (int32_t i = 0; i < ButtonCount; ++i)
        if (Contains(ButtonRect(i, cell, false), X + o.X, Y + o.Y)) {
            ButtonIdx = i;
            return idx;
        }
    return -1;
}

bool TRSMViewCellControls::ClickButton(int32_t X, int32_t Y) {
    int32_t b = -1;
    const int32_t idx = ButtonAtPos(X, Y, b);
    if (idx < 0)
        return false;
    H.ControlsButtonClicked(idx, b);
    return true;
}

void TRSMViewCellControls::DrawThumbButtons(TBitmap& Dest, int32_t idx, const TRect& CellRect) {
    if (ButtonCount <= 0 || H.ControlsPaintLocked() || ButtonsExtent(true) == 0)
        return;
    const double f = H.ControlsDPI();
    const int32_t w = TruncToInt32(f * ButtonWidth), h = TruncToInt32(f * ButtonHeight);
    if (w <= 0 || h <= 0)
        return;
    for (int32_t i = 0; i < ButtonCount; ++i) {
        TRSBitmap b;
        b.Allocate(w, h, TRSPixelFormat::rs24RGB);
        b.SetModified(false);
        if (!H.ControlsDrawButton(idx, i, b) || !b.Modified())
            continue;
        const TRect r = ButtonRect(i, CellRect, false);
        const int32_t x = r.Left + (r.Right - r.Left - b.Width()) / 2,
                      y = r.Top + (r.Bottom - r.Top - b.Height()) / 2;
        b.RenderToTBitmap(&Dest, nullptr, nullptr, nullptr, x, y, b.Width(), b.Height(), 0, 0, b.Width(),
                          b.Height(), false, false, 255, TResampleFilter::rfNone, true,
                          TRSRenderOperation::rslNormal, 1.0);
    }
}

} // namespace rs
