// The thumbnail view's in-place text editor and its attached image view. The editor is an
// edit box over one text line of a cell,
// opened by the rename key, by a second click on the current image or by code, and closed
// by Enter (storing the text), Esc, Tab, a selection step or a press on the view.
#include <algorithm>
#include <cstring>

#include "rastrumio.h"
#include "rastrumview.h"
#include "richedit.h"
#include "rsmath.h"
#include "rsmcelltext.h"
#include "rsmlayoutsettings.h"
#include "rsmselection.h"
#include "rsmtexteditor.h"
#include "rsmview.h"
#include "rsmview_hosts_p.h"
#include "rsmview_p.h"
#include "rspdfviewer.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "sysutils.h"
#include "timers.h"

namespace rs {

namespace {

constexpr uint32_t kHandBeep = 0x10;

bool IsFileNameKind(TRSRastrumMViewDefaultText Kind) {
    return Kind == TRSRastrumMViewDefaultText::rsdtFilename ||
           Kind == TRSRastrumMViewDefaultText::rsdtFilenameNoExt;
}

// Characters a file name may not hold (the folder separators among them, and NUL).
bool RefusedInFileName(char C) {
    return C == '\0' || std::strchr("\"*/:<>?\\|", C) != nullptr;
}

// A text that can become a file name: not empty, not "." or "..", none of the refused
// characters (a pasted text is not filtered by the keys).
bool ValidFileNameText(const std::string& Text) {
    if (Text.empty() || Text == "." || Text == "..")
        return false;
    return std::none_of(Text.begin(), Text.end(), RefusedInFileName);
}

} // namespace

TRect TRSCustomMView::GetTextRect(int32_t idx, TRSMTextPos Position) const {
    return fParts->Editor->TextRect(idx, Position);
}

bool TRSCustomMView::ShowTextEditor(bool AtCursor) {
    return fParts->Editor->Show(AtCursor);
}

bool TRSCustomMView::ShowTextEditorAt(const TPoint& ClientPt, bool AtPoint) {
    return fParts->Editor->ShowAt(ClientPt, AtPoint);
}

void TRSCustomMView::ShowTextEditor(int32_t idx, TRSMTextPos Position) {
    fParts->Editor->Show(idx, Position);
}

void TRSCustomMView::HideTextEditor(bool EnactChanges) {
    fParts->Edit->Close(EnactChanges);
}

void TRSCustomMView::TEditHost::TextEditOpened(TEdit& Box) {
    // Enter, Esc and Tab close the editor at their release (Enter and Esc without a beep).
    Box.OnKeyPress = [this](TObject*, char& Key) {
        if (Key == '\r' || Key == '\x1b') {
            Key = 0;
            return;
        }
        if (IsFileNameKind(V.DefaultTextOf(V.fParts->Editor->Field())) &&
            static_cast<unsigned char>(Key) >= 32 && RefusedInFileName(Key)) {
            MessageBeep(kHandBeep);
            Key = 0;
        }
    };
    Box.OnKeyUp = [this](TObject*, TVirtualKey& Key, const TShiftState&) {
        if (Key == vkReturn || Key == vkTab || Key == vkEscape) {
            V.PostNotice(kNoticeCloseEditor, Key == vkEscape ? 0 : 1);
            Key = 0;
        }
    };
}

bool TRSCustomMView::TEditHost::TextEditCommit(const std::string& Typed) {
    std::string text = Typed;
    bool allow = true;
    if (V.OnEditText)
        V.OnEditText(&V, V.fParts->Editor->Index(), V.fParts->Editor->Field(), text, allow);
    if (allow && IsFileNameKind(V.DefaultTextOf(V.fParts->Editor->Field())) && !ValidFileNameText(text)) {
        // Wherever the text becomes a file name it may not name another folder.
        MessageBeep(kHandBeep);
        allow = false;
    }
    if (allow)
        V.SetDisplayText(V.fParts->Editor->Index(), V.fParts->Editor->Field(), text);
    return allow;
}

void TRSCustomMView::TEditHost::TextEditClosed(TEdit&, bool) {
    V.fParts->Editor->Closed();
    if (V.Visible() && !V.fDestroying)
        V.SetFocus();
}

// ---- what the text line editor asks of the view ----

int32_t TRSCustomMView::TEditorHost::EntryCount() {
    return V.ImageCount();
}
bool TRSCustomMView::TEditorHost::EntryOrigin(int32_t idx, TPoint& Origin) {
    const TRSImageInfo* info = V.fMBitmap->GetImageInfo(idx);
    if (info)
        Origin = TPoint{info->X, info->Y};
    return info != nullptr;
}
TPoint TRSCustomMView::TEditorHost::ViewOrigin() {
    return TPoint{V.fViewX, V.fViewY};
}
TPoint TRSCustomMView::TEditorHost::PointerPos() {
    return V.CursorClientPos();
}
int32_t TRSCustomMView::TEditorHost::ImageAt(const TPoint& ClientPt) {
    return V.ImageAtPoint(ClientPt.X, ClientPt.Y, true, true);
}
TRSRastrumMViewDefaultText TRSCustomMView::TEditorHost::LineKind(TRSMTextPos Position) {
    return V.DefaultTextOf(Position);
}
std::string TRSCustomMView::TEditorHost::EditText(int32_t idx, TRSMTextPos Position) {
    return V.GetDisplayText(idx, Position, false, true);
}
double TRSCustomMView::TEditorHost::FontScale() {
    return V.fParts->ParentFont ? 1.0 : V.DPIFactor();
}
int32_t TRSCustomMView::TEditorHost::SelectedCount() {
    return V.MultiSelectedImagesCount();
}
void TRSCustomMView::TEditorHost::SecondClickTimer(bool On) {
    if (On)
        V.SetWindowTimer(kEditTimerId, 250);
    else
        V.KillWindowTimer(kEditTimerId);
}

// ---------------------------------------------------------------------------------------
// The attached image view

void TRSCustomMView::DetachView() {
    fParts->Attached->Detach();
}

void TRSCustomMView::SetAttachedRastrumView(TRastrumView* Value) {
    fParts->Attached->Set(Value);
}

void TRSCustomMView::AttachedViewChanged(IRSView*, TRSChangeType Change) {
    fParts->Attached->Changed(Change);
}

void TRSCustomMView::Notification(TComponent* AComponent, TOperation Operation) {
    TRSView::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove)
        fParts->Attached->Removed(AComponent);
}

void TRSCustomMView::DelayedUpdateAttachedRastrumView() {
    fParts->Attached->DelayedUpdate();
}

void TRSCustomMView::UpdateAttachedView() {
    fParts->Attached->Update();
}

} // namespace rs
