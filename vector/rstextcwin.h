#pragma once
// The formatted text control's window: the model of rstextc shown in a window of its own,
// painted into a 24-bit back buffer with a caret of its own drawing, edited with the keys
// and the mouse, copying and pasting through the process's clipboard (the private format
// "RASTRUM TEXTMEMO" beside plain text). The vector view lays one over the memo it edits.
#include <functional>
#include <memory>

#include "rstextc.h"
#include "viewcontrol.h"

namespace rs {

class TBitmap;

// The clipboard's id of the private memo format (registered at the first call).
uint32_t TextMemoClipboardFormat();
// The formatted text control's step of the start chain: registers the private clipboard
// format (RegisterVectorEditorUnit fills the step with it).
void RegisterTextMemoClipboardFormat();
// Puts the private block and the plain text (line breaks as CR LF) on the process's
// clipboard, or reads them back (the block empty when the private format is absent); false
// when the clipboard cannot be opened or, reading, holds neither.
bool PutTextMemoClipboard(const std::string& Block, const std::u16string& Plain);
bool GetTextMemoClipboard(std::string& Block, std::u16string& Plain);

class TRSTextControlWindow : public TCustomViewControl {
  public:
    explicit TRSTextControlWindow(TComponent* AOwner = nullptr);
    ~TRSTextControlWindow() override;

    // The text, its formats, the caret and the layout settings.
    TRSTextControl& Model() { return fModel; }
    const TRSTextControl& Model() const { return fModel; }

    // The control grows downwards to show every line.
    bool AutoSize() const { return fAutoSize; }
    void SetAutoSize(bool V);
    // What lies under the control in its parent (client pixels of the parent, 24-bit): shown
    // through a fill that is not solid. Not owned; nullptr for none.
    const TBitmap* UnderBuffer() const { return fUnderBuffer; }
    void SetUnderBuffer(const TBitmap* V) { fUnderBuffer = V; }
    // The font of every character is the default one.
    bool IsFontLocked() const { return fModel.IsFontLocked; }
    void SetIsFontLocked(bool V);
    // Forgets what was measured and paints again.
    void Update();
    // The window's picture as last painted (the back buffer, caret included).
    const TBitmap& BackBuffer() const { return *fBackBuf; }
    // Paints the back buffer now (what the paint event shows) without a paint event.
    void PaintBackBuffer();

    // The caret or the selection moved by the mouse or a key.
    TNotifyEvent OnCursorMoved;

    // ---- event glue ----
    void PaintWindow(const TRect& Rect) override;
    void Resized() override;
    void FocusChanged(bool Gained) override;
    void KeyDown(TVirtualKey& Key, const TShiftState& Shift) override;
    void KeyPress(char& Key) override;
    void KeyPressWide(char16_t Key) override;
    bool WantSpecialKey(TVirtualKey Key, const TShiftState& Shift) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
    void DoubleClickMessage(const TPoint& ClientPt, const TShiftState& Shift) override;

  private:
    TRSTextControl fModel;
    std::unique_ptr<TBitmap> fBackBuf;
    const TBitmap* fUnderBuffer = nullptr;
    bool fAutoSize = false;
    bool fPainting = false;
    void Typed(char16_t Key);
    void CursorMoved();
    // Grows the control when the last layout needed more height; true when it did.
    bool GrowToText();
};

} // namespace rs
