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

bool IsEditableKind(TRSRastrumMViewDefaultText Kind) {
    using enum TRSRastrumMViewDefaultText;
    return Kind == rsdtFilename || Kind == rsdtFilenameNoExt || Kind == rsdtLayerName ||
           Kind == rsdtLayerNameKind || Kind == rsdtLayerNameInfo || Kind == rsdtCustom;
}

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

// The length of a UTF-8 text in the edit box's characters (UTF-16 units).
int32_t EditLength(const std::string& Text) {
    int32_t n = 0;
    for (const char c : Text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b & 0xC0) != 0x80)
            n += b >= 0xF0 ? 2 : 1;
    }
    return n;
}

// The lines in the order they are offered for editing.
constexpr TRSMTextPos kEditOrder[] = {TRSMTextPos::rsmtpBottom, TRSMTextPos::rsmtpInfo,
                                      TRSMTextPos::rsmtpTop};

} // namespace

TRect TRSCustomMView::GetTextRect(int32_t idx, TRSMTextPos Position) const {
    const auto slot = static_cast<size_t>(Position);
    const TRSImageInfo* info = idx >= 0 && slot < 3 ? fMBitmap->GetImageInfo(idx) : nullptr;
    const TRect& r = slot < 3 ? fParts->CellText->LineRects[slot] : fParts->CellText->LineRects[0];
    if (!info || r.Top >= r.Bottom)
        return TRect{};
    return TRect{info->X + r.Left, info->Y + r.Top - 2, info->X + r.Right, info->Y + r.Bottom + 2};
}

bool TRSCustomMView::ShowTextEditor(bool AtCursor) {
    return ShowTextEditorAt(AtCursor ? CursorClientPos() : TPoint{-1, -1}, AtCursor);
}

bool TRSCustomMView::ShowTextEditorAt(const TPoint& ClientPt, bool AtPoint) {
    if (fParts->Sel->Current() < 0)
        return false;
    TPoint doc{};
    const bool AtCursor = AtPoint;
    if (AtPoint) {
        if (ImageAtPoint(ClientPt.X, ClientPt.Y, true, true) != fParts->Sel->Current())
            return false;
        doc = TPoint{ClientPt.X + fViewX, ClientPt.Y + fViewY};
    }
    for (const TRSMTextPos pos : kEditOrder) {
        if (!IsEditableKind(DefaultTextOf(pos)))
            continue;
        const TRect r = GetTextRect(fParts->Sel->Current(), pos);
        const bool hit = AtCursor ? doc.X >= r.Left && doc.X <= r.Right && doc.Y >= r.Top && doc.Y <= r.Bottom
                                  : r.Bottom > 0;
        if (hit) {
            ShowTextEditor(fParts->Sel->Current(), pos);
            return true;
        }
    }
    return false;
}

void TRSCustomMView::ShowTextEditor(int32_t idx, TRSMTextPos Position) {
    if (idx < 0 || idx >= ImageCount())
        return;
    const TFont& font = Position == TRSMTextPos::rsmtpTop    ? fParts->Layout->TopTextFont
                        : Position == TRSMTextPos::rsmtpInfo ? fParts->Layout->InfoTextFont
                                                             : fParts->Layout->BottomTextFont;
    TFont f;
    f.Assign(font);
    f.SetHeight(TruncToInt32((fParts->ParentFont ? 1.0 : DPIFactor()) * font.Height()));
    const TRect r = GetTextRect(idx, Position);
    fParts->EditorIndex = idx;
    fParts->EditorField = Position;
    const std::string text = GetDisplayText(idx, Position, false, true);
    // A file name is selected without its extension.
    int32_t length = EditLength(text);
    if (DefaultTextOf(Position) == TRSRastrumMViewDefaultText::rsdtFilename)
        length -= EditLength(ExtractFileExt(text));
    fParts->Edit->Open(f, TRect{r.Left - fViewX, r.Top - fViewY, r.Right - fViewX, r.Bottom - fViewY}, text,
                       0, length);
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
        if (IsFileNameKind(V.DefaultTextOf(V.fParts->EditorField)) && static_cast<unsigned char>(Key) >= 32 &&
            RefusedInFileName(Key)) {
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
        V.OnEditText(&V, V.fParts->EditorIndex, V.fParts->EditorField, text, allow);
    if (allow && IsFileNameKind(V.DefaultTextOf(V.fParts->EditorField)) && !ValidFileNameText(text)) {
        // Wherever the text becomes a file name it may not name another folder.
        MessageBeep(kHandBeep);
        allow = false;
    }
    if (allow)
        V.SetDisplayText(V.fParts->EditorIndex, V.fParts->EditorField, text);
    return allow;
}

void TRSCustomMView::TEditHost::TextEditClosed(TEdit&, bool) {
    V.fParts->EditorIndex = -1;
    if (V.Visible() && !V.fDestroying)
        V.SetFocus();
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
