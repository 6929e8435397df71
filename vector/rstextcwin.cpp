/*
 * Runs a text model inside a window. Key events change the model and then go through Update, which
 * lays the text out without a canvas, lets the control grow if asked to, and invalidates the
 * client area. Mouse events rely on the positions left by the last layout, so a model changed from
 * outside needs Update before the next click or arrow key. Painting composes background, text and
 * caret in the back buffer and then copies the requested part to the screen. The clipboard
 * functions at the top stand alone and are handed to the model as hooks by the constructor.
 */
#include "rstextcwin.h"

#include "clipboard.h"
#include "codepage.h"
#include "graphics.h"
#include "richedit.h"
#include "rsdrawhelpers.h"
#include "rsgdiplus.h"
#include "rsmath.h"
#include "rssettings.h"
#include "rsutils_enc.h"

#include <algorithm>
#include <cstring>

namespace rs {

// ---- the clipboard ----

uint32_t TextMemoClipboardFormat() {
    // The function-local static registers the name once, on the first call from anywhere, so
    // callers need not wait for the start chain.
    static const uint32_t Id = RegisterClipboardFormat(RSTextMemoClipboardFormat);
    return Id;
}

void RegisterTextMemoClipboardFormat() {
    (void)TextMemoClipboardFormat();
}

bool PutTextMemoClipboard(const std::string& Block, const std::u16string& Plain) {
    TClipboard& Board = Clipboard();
    if (!OpenClipboardRetry(Board))
        return false;
    TClipboardCloser Closer(Board);
    Board.Clear();
    // Plain text travels as the clipboard layer's text: UTF-8 without a terminator.
    const std::string Text = UTF16ToUTF8(Plain);
    const bool Ok = Board.SetData(CF_UNICODETEXT, std::vector<uint8_t>(Text.begin(), Text.end()));
    // SetData stands left of the && so that the private block is still offered when storing the
    // plain text failed; the result is true only when both succeeded.
    return Board.SetData(TextMemoClipboardFormat(), std::vector<uint8_t>(Block.begin(), Block.end())) && Ok;
}

// Block and Plain are cleared only once the clipboard is open, so a failed open leaves the
// caller's strings as they were. The two formats are read independently, and either one alone is
// enough for true.
bool GetTextMemoClipboard(std::string& Block, std::u16string& Plain) {
    TClipboard& Board = Clipboard();
    if (!OpenClipboardRetry(Board))
        return false;
    TClipboardCloser Closer(Board);
    std::vector<uint8_t> Data;
    Block.clear();
    Plain.clear();
    if (Board.GetData(TextMemoClipboardFormat(), Data))
        Block.assign(Data.begin(), Data.end());
    Data.clear();
    if (Board.GetData(CF_UNICODETEXT, Data) || Board.GetData(CF_TEXT, Data))
        Plain = UTF8ToUTF16(std::string_view(reinterpret_cast<const char*>(Data.data()), Data.size()));
    return !Block.empty() || !Plain.empty();
}

// ---- the window ----

TRSTextControlWindow::TRSTextControlWindow(TComponent* AOwner)
    : TCustomViewControl(AOwner), fBackBuf(std::make_unique<TBitmap>(1, 1, TPixelFormat::pf24bit)) {
    SetBorderSingle(false);
    ShowScrollBar(TScrollBarKind::sbHorizontal, false);
    ShowScrollBar(TScrollBarKind::sbVertical, false);
    SetControlCursor(-4); // the I-beam
    fModel.PutClipboard = PutTextMemoClipboard;
    fModel.GetClipboard = GetTextMemoClipboard;
    fModel.OnBeep = [] { MessageBeep(0x40); }; // the asterisk sound
    fModel.Init();
}

TRSTextControlWindow::~TRSTextControlWindow() = default;

// Switching on can enlarge the control at once through Update; switching off keeps the height it
// has reached.
void TRSTextControlWindow::SetAutoSize(bool V) {
    fAutoSize = V;
    Update();
}

void TRSTextControlWindow::SetIsFontLocked(bool V) {
    fModel.IsFontLocked = V;
    Update();
}

void TRSTextControlWindow::Update() {
    // A layout without drawing keeps the positions the keys and the mouse go by current.
    const int32_t w = ClientAreaWidth(), h = ClientAreaHeight();
    const double Z = fModel.Zoom > 0 ? fModel.Zoom : 1.0;
    // The model takes unzoomed sizes, so the client area is divided by the zoom: 300 pixels at
    // zoom 1.5 are laid out as 200.
    fModel.PaintTo(nullptr, 0, 0, TruncToInt32(w / Z), TruncToInt32(h / Z), false);
    // Growing changes the client height, and margins are a percentage of it, so the text is laid
    // out again with the height read afresh. The limit of 8 rounds ends the loop even if the text
    // still asks for more.
    for (int32_t i = 0; i < 8 && GrowToText(); ++i) // each step adds at least a line
        fModel.PaintTo(nullptr, 0, 0, TruncToInt32(w / Z), TruncToInt32(ClientAreaHeight() / Z), false);
    InvalidateClient();
}

// Compares the last layout with the text area and enlarges the control if the text or the caret
// falls below it. It must follow a PaintTo with the current size, as Update arranges.
bool TRSTextControlWindow::GrowToText() {
    if (!fAutoSize || fModel.Length() < 0)
        return false;
    const double Z = fModel.Zoom > 0 ? fModel.Zoom : 1.0;
    const int32_t H = TruncToInt32(ClientAreaHeight() / Z);
    // With H = 200 and margins of 5 per cent at top and bottom, ah is 200 - 10 - 10 - 2 = 178 and
    // y0 is 10 + 1 = 11, so the text area ends at 189 unzoomed pixels.
    const int32_t ah = TruncToInt32(H - H * fModel.MarginBottom / 100 - H * fModel.MarginTop / 100) - 2;
    const int32_t y0 = TruncToInt32(H * fModel.MarginTop / 100) + 1;
    int32_t Need = 0;
    if (fModel.IdealHeight() > y0 + ah) // the text's bottom below the text area
        Need = TruncToInt32((fModel.IdealHeight() + fModel.LastLineHeight()) * Z);
    const int32_t CaretBottom = fModel.CaretPos().Y + fModel.CaretHeight();
    // The caret is in zoomed pixels, unlike IdealHeight, so the area is scaled instead. With ah =
    // 178, y0 = 11 and zoom 2, a caret bottom of 380 gives 356 < 380 - 22; a last line of 16 then
    // asks for 380 + 32 / 4 + 2 = 390.
    if (TruncToInt32(ah * Z) < CaretBottom - TruncToInt32(y0 * Z)) // a new line under the text
        Need = std::max(Need, CaretBottom + TruncToInt32(fModel.LastLineHeight() * Z) / 4 + 2);
    // The height only ever increases here; deleting text does not shrink the control. The false
    // also ends the loop in Update.
    if (Need <= Height())
        return false;
    SetBounds(Left(), Top(), Width(), Need);
    return true;
}

void TRSTextControlWindow::PaintBackBuffer() {
    const int32_t w = std::max(ClientAreaWidth(), 1), h = std::max(ClientAreaHeight(), 1);
    if (fBackBuf->Width() != w || fBackBuf->Height() != h)
        fBackBuf->SetSize(w, h);
    TCanvas* Cv = fBackBuf->Canvas();
    // What lies under the control shows through a fill that is not solid; without it the
    // window's colour.
    const bool Solid = fModel.BrushStyle == TBrushStyle::bsSolid;
    bool Under = false;
    // The rows are copied below at three bytes per pixel, so an under buffer of another pixel
    // format is ignored.
    if (!Solid && fUnderBuffer && fUnderBuffer->PixelFormat() == TPixelFormat::pf24bit) {
        // White goes down first because the under buffer may not reach every part of the control.
        Cv->Brush().SetColor(0xFFFFFF);
        Cv->Brush().SetStyle(TBrushStyle::bsSolid);
        Cv->FillRect(TRect(0, 0, w, h));
        const int32_t x0 = Left(), y0 = Top();
        // Columns a to b - 1 are those that lie over the under buffer. With Left = -10, w = 100
        // and an under buffer 60 wide, a is 10 and b is 70, so its columns 0 to 59 land at 10 to
        // 69. The a < b test in the loop keeps the byte count from going negative when nothing
        // overlaps.
        const int32_t a = std::max(0, -x0), b = std::min(w, fUnderBuffer->Width() - x0);
        for (int32_t y = 0; y < h && a < b; ++y) {
            const int32_t sy = y0 + y;
            if (sy < 0 || sy >= fUnderBuffer->Height())
                continue;
            std::memcpy(fBackBuf->ScanLine(y) + 3 * a, fUnderBuffer->ScanLine(sy) + 3 * (x0 + a),
                        static_cast<size_t>(3 * (b - a)));
        }
        Under = true;
    }
    // A clear fill over a copied background paints nothing; without that background it becomes
    // solid white. Other styles are filled over whatever is there.
    if (!Under || fModel.BrushStyle != TBrushStyle::bsClear) {
        Cv->Brush().SetColor(fModel.BrushStyle == TBrushStyle::bsClear ? TColor(0xFFFFFF)
                                                                       : fModel.BrushColor);
        Cv->Brush().SetStyle(fModel.BrushStyle == TBrushStyle::bsClear ? TBrushStyle::bsSolid
                                                                       : fModel.BrushStyle);
        Cv->FillRect(TRect(0, 0, w, h));
    }
    const double Z = fModel.Zoom > 0 ? fModel.Zoom : 1.0;
    {
        TRSCanvas C(Cv, true, true, fBackBuf.get());
        fModel.PaintTo(&C, 0, 0, TruncToInt32(w / Z), TruncToInt32(h / Z), false);
    }
    // The caret: its column inverted, while the control has the focus.
    if (Focused()) {
        const TPoint P = fModel.CaretPos();
        // A caret beyond the right edge is drawn in the last column instead of being lost, and the
        // row limits keep the loop inside the bitmap.
        const int32_t x = std::clamp(P.X, 0, w - 1);
        for (int32_t y = std::max(P.Y, 0); y < std::min(P.Y + std::max(fModel.CaretHeight(), 1), h); ++y) {
            uint8_t* px = fBackBuf->ScanLine(y) + 3 * x;
            px[0] = static_cast<uint8_t>(~px[0]), px[1] = static_cast<uint8_t>(~px[1]);
            px[2] = static_cast<uint8_t>(~px[2]);
        }
    }
}

void TRSTextControlWindow::PaintWindow(const TRect& Rect) {
    // A paint request arriving while one is running is dropped, since both would draw into the
    // same back buffer.
    if (fPainting)
        return;
    fPainting = true;
    PaintBackBuffer();
    CopyToScreen(*fBackBuf, Rect);
    fPainting = false;
}

void TRSTextControlWindow::Resized() {
    Update();
}

void TRSTextControlWindow::FocusChanged(bool Gained) {
    (void)Gained;
    // The caret is drawn only with the focus, so gaining or losing it needs a repaint but no new
    // layout.
    InvalidateClient();
}

void TRSTextControlWindow::CursorMoved() {
    if (OnCursorMoved)
        OnCursorMoved(this);
}

namespace {
bool IsShortcut(TRSKeyboardShortcut K, TVirtualKey Key, const TShiftState& Shift) {
    const TShortCut S = GetGlobalSettings()->KeyboardShortcuts(K);
    // A stored shortcut of 0 never matches a key.
    return S != 0 && S == ShortCut(Key, Shift);
}
} // namespace

// The two dialog shortcuts come before the model's own keys, and only while the font is unlocked.
// A cancelled dialog still counts as used, so the model does not see that key.
void TRSTextControlWindow::KeyDown(TVirtualKey& Key, const TShiftState& Shift) {
    if (Key == 0)
        return;
    const int32_t Caret = fModel.InsertPos(), S0 = fModel.SelStart(), S1 = fModel.SelStop();
    bool Used = false;
    if (!fModel.IsFontLocked && IsShortcut(TRSKeyboardShortcut::rssFontSelect, Key, Shift)) {
        const TRSCharInfo& F = fModel.InsertingCharInfo;
        TFont Font;
        Font.SetName(F.name);
        Font.SetHeight(F.height);
        Font.SetStyle(F.style);
        Font.SetColor(F.color);
        const TPoint P = ClientToScreen(TPoint{0, Height()});
        if (ExecuteFontDialog(Font, P.X, P.Y))
            fModel.SetXFont(TRSTextFont{Font.Name(), Font.Height(), Font.Style(), Font.Color()});
        Used = true;
    } else if (!fModel.IsFontLocked && IsShortcut(TRSKeyboardShortcut::rssBackColorSelect, Key, Shift)) {
        TColor Color = fModel.InsertingCharInfo.brushColor;
        if (ExecuteColorDialogBelowControl(Color, this))
            fModel.SetXBackColor(Color);
        Used = true;
    } else {
        Used = fModel.KeyDown(Key, Shift);
    }
    if (Used) {
        // Update runs before the notification so that a handler reads caret positions from the new
        // layout.
        Update();
        if (fModel.InsertPos() != Caret || fModel.SelStart() != S0 || fModel.SelStop() != S1)
            CursorMoved();
    }
    TCustomViewControl::KeyDown(Key, Shift);
}

void TRSTextControlWindow::Typed(char16_t Key) {
    if (Key < 32 || Key == 127)
        return;
    fModel.KeyPress(Key);
    Update();
    RepaintNow();
}

void TRSTextControlWindow::KeyPress(char& Key) {
    // Going through unsigned char avoids sign extension: where char is signed, byte 0xE9 would
    // otherwise become 0xFFE9 instead of 0x00E9.
    Typed(static_cast<char16_t>(static_cast<unsigned char>(Key)));
    TCustomViewControl::KeyPress(Key);
}

void TRSTextControlWindow::KeyPressWide(char16_t Key) {
    Typed(Key);
}

bool TRSTextControlWindow::WantSpecialKey(TVirtualKey Key, const TShiftState& Shift) {
    (void)Shift;
    return Key == vkTab || Key == vkPrior || Key == vkNext || Key == vkEnd || Key == vkHome ||
           Key == vkLeft || Key == vkUp || Key == vkRight || Key == vkDown;
}

void TRSTextControlWindow::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    if (!Focused())
        SetFocus();
    if (Button == TMouseButton::mbLeft) { // (a double click's word is at the pressed caret)
        fModel.MouseDownAt(X, Y, Shift.Contains(TShiftStateItem::ssShift));
        InvalidateClient();
        CursorMoved();
    }
    TCustomViewControl::MouseDown(Button, Shift, X, Y);
}

void TRSTextControlWindow::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
    if (Shift.Contains(TShiftStateItem::ssLeft)) {
        // A drag that changes neither caret nor selection skips the repaint, but OnCursorMoved
        // still fires.
        if (fModel.MouseMoveAt(X, Y))
            InvalidateClient();
        CursorMoved();
    }
    TCustomViewControl::MouseMove(Shift, X, Y);
}

void TRSTextControlWindow::DoubleClickMessage(const TPoint& ClientPt, const TShiftState& Shift) {
    (void)ClientPt;
    (void)Shift;
    if (fModel.Length() == 0)
        return;
    fModel.SelectWordAtCaret();
    InvalidateClient();
    CursorMoved();
}

} // namespace rs
