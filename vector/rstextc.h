#pragma once
// The formatted text control's model: a multi-line text in which every character carries its
// own format (font, colours, background, paragraph alignment), the caret and the selection,
// the editing keys, the private clipboard block "RASTRUM TEXTMEMO", and the layout that
// breaks, aligns and draws the text onto any canvas at any zoom. It has no window: the memo
// drawing lays memos out through it, and the in-place memo editor will show it.
#include "graphics_types.h"
#include "rsdefs.h"
#include "rsvectcharinfo.h"
#include "uitypes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rs {

class TRSCanvas;

// The name of the private clipboard format.
inline constexpr const char* RSTextMemoClipboardFormat = "RASTRUM TEXTMEMO";

// One character of a private clipboard block with its format.
struct TRSTextMemoChar {
    char16_t Char = 0;
    TRSCharInfo Format;
};

// The private block of n characters: n UTF-16 units, a 0 unit, then n stored formats of 280
// bytes (n x 282 + 2 bytes).
std::string TextMemoBlock(const std::u16string& Text, const std::vector<const TRSCharInfo*>& Formats);
// Reads a private block: the characters up to the first 0 unit, each with its stored format.
// Nothing (no value) when the block is shorter than its characters and their formats, has no
// 0 unit, or holds more than MaxChars characters; a malformed block never reads past its end.
std::optional<std::vector<TRSTextMemoChar>> ParseTextMemoBlock(const uint8_t* Data, size_t Size,
                                                               size_t MaxChars = 1 << 20);

// How the control draws its characters: through the class-library canvas's text output,
// through the drawing canvas's own (antialiased) text drawing, or not at all (laid out only).
enum class TRSDrawTextMode : uint8_t { rsdWindowsTextOut, rsdGDIPlusDrawText, rsdNoDraw };

// The default font of new text (and of everything while the font is locked).
struct TRSTextFont {
    std::string Name = "Arial";
    int32_t Height = -13;
    TFontStyles Style;
    TColor Color = 0;
};

class TRSTextControl {
  public:
    // ---- the text and its formats (a memo lends its own and takes them back) ----
    std::u16string Text;                 // line breaks are single LF characters
    std::vector<TRSCharInfo> TextFormat; // the formats in use
    std::vector<int32_t> TextFormatRef;  // per character: its format's index

    // ---- settings ----
    TRSTextFont DefaultFont;
    TColor DefaultBrushColor = 0xFFFFFF;
    TBrushStyle DefaultBrushStyle = TBrushStyle::bsClear;
    TRSAlignment DefaultAlign = TRSAlignment::rsjLeft;
    TColor BrushColor = 0xFFFFFF; // fill of the whole control
    TBrushStyle BrushStyle = TBrushStyle::bsClear;
    // A second fill colour: while it and BrushColor are both colours and differ, the control
    // is filled with a linear gradient from BrushColor to it.
    TColor FillColor2 = clNone;
    TRSGradientDir GradientDir = TRSGradientDir::gdVertical;
    TColor BorderColor = clNone;
    TPenStyle BorderStyle = TPenStyle::psSolid;
    int32_t BorderWidth = 1;
    double MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0; // per cent
    double Zoom = 1.0;
    bool IsFontLocked = false;
    int32_t GlobalLineSpace = 0;
    int32_t GlobalFixedHeight = 0;
    bool ForceDefaultColors = false;
    bool IsDrawingAlpha = false;
    bool WriteFormattedString = false;
    // The class-library text output by default, each character placed at its line's
    // baseline; the canvas's own text drawing puts the same glyphs at the same place.
    TRSDrawTextMode DrawTextMode = TRSDrawTextMode::rsdWindowsTextOut;
    int32_t MaxLength = 0; // 0: unlimited
    bool InsMode = true;
    // Called when a character is refused (the beep).
    std::function<void()> OnBeep;
    // The clipboard (the private block and the plain text); the view gives the platform's.
    std::function<bool(const std::string& Block, const std::u16string& Plain)> PutClipboard;
    std::function<bool(std::string& Block, std::u16string& Plain)> GetClipboard;

    // ---- state ----
    TRSCharInfo InsertingCharInfo; // the typing format
    int32_t InsertPos() const { return fInsertPos; }
    int32_t SelStart() const { return fSelStart; }
    int32_t SelStop() const { return fSelStop; }
    void SetSelection(int32_t Start, int32_t Stop);
    void SetInsertPos(int32_t Pos);
    int32_t Length() const { return static_cast<int32_t>(Text.size()); }
    const std::u16string& FormattedString() const { return fFormattedString; }
    int32_t IdealHeight() const { return fIdealHeight; }
    // Where the last layout put each character (length + 1 entries; -1 unknown) and the caret.
    const std::vector<int32_t>& PosX() const { return fPosX; }
    const std::vector<int32_t>& PosY() const { return fPosY; }
    TPoint CaretPos() const { return {fCaretX, fCaretY}; }
    int32_t CaretHeight() const { return fCaretH; }
    // The height of the last line the last layout placed (unzoomed).
    int32_t LastLineHeight() const { return fLastLineH; }

    // Prepares for the current text: caret and selection 0, a reference per character, one
    // format of the default font for a text without formats, the typing format.
    void Init();
    // Inserts one character at the caret in the typing format (refused past MaxLength).
    void AddChar(char16_t Key);
    // The paragraph of the caret takes the alignment (and the typing format).
    void InsertAlign(TRSAlignment Align);
    // The selected characters and the typing format take the font (name, height, style,
    // colour), or the background colour.
    void SetXFont(const TRSTextFont& Font);
    void SetXBackColor(TColor Color);
    // Character i takes Format from the shared list: the first record equal to it in every
    // field but refcount, or a copy appended with refcount 0; that record's refcount grows by
    // 1 and the character's previous record's (if it had one) falls by 1, never below 0.
    // Nothing for i outside the text.
    void InternFormat(int32_t i, const TRSCharInfo& Format);
    // Drops formats no character uses.
    void RemoveUnreferenced();
    void DeleteSelection();
    // A key as the control handles it (the editing keys, then the shortcuts); true when used.
    bool KeyDown(TVirtualKey Key, TShiftState Shift);
    // A typed character (from 32 on, not 127): replaces the selection, overwrites in
    // overwrite mode.
    void KeyPress(char16_t Key);
    void ToggleStyle(TFontStyle Style);
    // The caret at a point of the last layout (the window's pixels at its zoom): the line at
    // or above Y (the first line above them all), then the position on that line whose left
    // edge is at or left of X. The typing format becomes that of the character before it.
    void SetCaretFromPoint(int32_t X, int32_t Y);
    // The mouse: a press (with Shift the selection extends from the caret to the point), a
    // move with the button held (the selection spans the press and the point; true when
    // the caret or the selection changed), and a double click (the word at the caret).
    void MouseDownAt(int32_t X, int32_t Y, bool Shift);
    bool MouseMoveAt(int32_t X, int32_t Y);
    void SelectWordAtCaret();
    // Copy and paste through the clipboard hooks.
    bool Copy();
    bool Paste();
    // The character's format (the typing format past the text).
    const TRSCharInfo& FormatAt(int32_t i) const;

    // Lays the text out in NonZoomDestWidth x NonZoomDestHeight unzoomed pixels at (DestX,
    // DestY) and draws it onto C (only lays out without a canvas or with DrawTextMode
    // rsdNoDraw). Nothing when a size is below 2.
    void PaintTo(TRSCanvas* C, int32_t DestX, int32_t DestY, int32_t NonZoomDestWidth,
                 int32_t NonZoomDestHeight, bool DrawingAlpha);

  private:
    int32_t fInsertPos = 0, fSelStart = 0, fSelStop = 0;
    std::u16string fFormattedString;
    int32_t fIdealHeight = 0;
    std::vector<int32_t> fPosX, fPosY;
    int32_t fCaretX = 0, fCaretY = 0, fCaretH = 0;
    int32_t fLastLineH = 0;
    int32_t fMouseDownX = 0, fMouseDownY = 0;

    TRSCharInfo DefaultFormat() const;
    void DeleteChar(int32_t i);
    void ExtendSelection(int32_t From, bool Shift);
    void MoveCaretAfterKey(int32_t From, bool Shift);
    void StepHeight(int32_t Dir);
    // The position SetCaretFromPoint chooses (-1 before any layout).
    int32_t PositionAt(int32_t X, int32_t Y) const;
    // The caret to the line above (Dir -1) or below (+1), nearest to the caret's column.
    bool CaretToLine(int32_t Dir);
    template <typename F> void ChangeSelected(F&& Change);
};

} // namespace rs
