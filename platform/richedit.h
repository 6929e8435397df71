#pragma once
// The formatted-text box: an editable rich-text control over Qt's text document, in the
// terms the rich-text editor of the view tools works in.
//
// Content goes in and out as the RTF model of rtfreader.h, so what the model holds survives
// editing: whatever the document cannot show itself (underline kinds and colours, hidden,
// protected and disabled text, tab leaders, the exact sizes and indents in twips, pictures'
// original bytes, embedded files) rides along in the formats' own properties and comes back
// out unchanged.
//
// Positions are characters of the text as the box counts them: UTF-16 code units, one for
// each paragraph end and one for each picture or object. Lengths in formats are twips; the
// document is laid out at 96 pixels per inch (15 twips a pixel) wherever it is drawn, and
// rendering scales that layout to the target.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clipboard.h"
#include "controls.h"
#include "graphics_types.h"
#include "rtfreader.h"

namespace rs {

// How data reaches the box (the rich edit's clipboard operations).
inline constexpr int32_t RECO_PASTE = 0, RECO_DROP = 1, RECO_COPY = 2, RECO_CUT = 3, RECO_DRAG = 4;
// Drag effects: the drop effects' bits (copy 1, move 2, link 4) and the scroll bit.
inline constexpr uint32_t kRichDropCopy = 1, kRichDropMove = 2, kRichDropLink = 4,
                          kRichDropScroll = 0x80000000u;

// Which fields of a TRichCharFormat a read found the same over the whole range, or a write
// sets. The bits are those of the rich edit character format's mask.
namespace richcf {
constexpr uint32_t Bold = 0x1, Italic = 0x2, Underline = 0x4, StrikeOut = 0x8, Protected = 0x10, Link = 0x20,
                   Hidden = 0x100, Disabled = 0x2000, RevAuthor = 0x8000, Subscript = 0x10000,
                   Superscript = 0x20000, Weight = 0x400000, UnderlineType = 0x800000, BackColor = 0x04000000,
                   Charset = 0x08000000, Offset = 0x10000000, Face = 0x20000000, Color = 0x40000000,
                   Size = 0x80000000;
constexpr uint32_t All = 0xFFFFFFFF;
} // namespace richcf

// A character format. Effects that a colour is automatic (AutoColor, AutoBackColor) follow
// the rich edit's meaning: no colour of its own.
struct TRichCharFormat {
    std::string Face;
    int32_t SizeTwips = 240;
    bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
    uint8_t UnderlineType = 0;  // TRTFUnderline ordinal
    uint8_t UnderlineColor = 0; // index 0..15 (RTFUnderlineIndexColor)
    bool AutoColor = true;
    TColor Color = 0;
    bool AutoBackColor = true;
    TColor BackColor = 0xFFFFFF;
    TRTFVertical Vertical = TRTFVertical::rvNone;
    int32_t OffsetTwips = 0;
    bool Hidden = false, Protected = false, Disabled = false, Link = false;
    uint8_t Charset = 1; // DEFAULT_CHARSET
    uint8_t PitchAndFamily = 0;
    int32_t Weight = 400;
    std::string RevAuthor;
    // Beyond the rich edit's record: a link's target, and an underline colour that is not
    // one of the sixteen indexes (kept as read from a file).
    std::string LinkTarget;
    bool HasUnderlineRGB = false;
    TColor UnderlineRGB = 0;
};

namespace richpf {
constexpr uint32_t StartIndent = 0x1, RightIndent = 0x2, Offset = 0x4, Alignment = 0x8, TabStops = 0x10,
                   Numbering = 0x20, SpaceBefore = 0x40, SpaceAfter = 0x80, LineSpacing = 0x100,
                   Style = 0x400, NumberingStyle = 0x2000, NumberingTab = 0x4000, NumberingStart = 0x8000,
                   Table = 0x40000000;
} // namespace richpf

// A paragraph format in the rich edit's shape: the first line starts at StartIndent, the
// others at StartIndent + Offset; a tab stop holds its position in twips in the low 24 bits,
// its alignment in bits 24..27 and its leader in bits 28..31.
struct TRichParaFormat {
    uint8_t Alignment = 1; // 1 left, 2 right, 3 centre, 4 justify
    int32_t StartIndent = 0, RightIndent = 0, Offset = 0;
    int32_t SpaceBefore = 0, SpaceAfter = 0, LineSpacing = 0;
    uint8_t LineSpacingRule = 0; // 0 single, 1 one and a half, 2 double, 3 at least, 4 exactly, 5 multiple
    int16_t TabCount = 0;
    uint32_t Tabs[32] = {};
    uint16_t Numbering = 0; // TRTFNumbering ordinal
    int16_t NumberingStart = 1;
    uint16_t NumberingStyle = 0;
    uint16_t NumberingTab = 0;
    int16_t Style = 0;
    uint16_t TableEffects = 0;
};

// Where a character format is read or written: the default format, the selection, or the
// word at the caret (the selection when there is one).
enum class TRichScope : uint8_t { rsDefault, rsSelection, rsWord };

struct TRichFindOptions {
    bool Backward = false;
    bool WholeWord = false;
    bool MatchCase = false;
};

// Horizontal and vertical placement of a rendered text block in its rectangle.
enum class TRichHAlign : uint8_t { rhLeft, rhCenter, rhRight };
enum class TRichVAlign : uint8_t { rvTop, rvCenter, rvBottom };

// What one rendering does: the layout rectangle in twips of the target, the block's used
// size in twips and where it was placed.
struct TRichRenderInfo {
    TRect LayoutTwips; // left, top, right, bottom
    int32_t UsedWidthTwips = 0, UsedHeightTwips = 0;
    TRect PlacedTwips;
};

// 32-bit pixels (0xAARRGGBB) of a rendering, rows top-down.
struct TRichPixels {
    int32_t Width = 0, Height = 0;
    std::vector<uint32_t> Pixels;
};

// A mouse event over the text.
enum class TRichMouse : uint8_t { rmMove, rmDown, rmUp };
// What an undo or redo step would take back: the kind of user action that made it
// (programs' own edits and formatting are unUnknown).
enum class TRichUndoName : uint8_t { unUnknown, unTyping, unDelete, unDragDrop, unCut, unPaste, unAutoTable };

class TRichEditBox : public TWinControl {
  public:
    explicit TRichEditBox(TComponent* AOwner = nullptr);
    ~TRichEditBox() override;

    // ---- content ----
    TRTFDocument Document() const;
    void SetDocument(const TRTFDocument& Doc);
    // The text: paragraphs separated by CR LF.
    std::string Text() const;
    void SetText(const std::string& Value);
    // Characters of the text as positions count them.
    int32_t TextLength() const;
    // The characters between two positions (paragraph ends as CR).
    std::string TextRange(int32_t StartPos, int32_t EndPos) const;
    void Clear();

    // ---- selection ----
    int32_t SelStart() const;
    int32_t SelLength() const;
    // Selects StartPos .. EndPos (EndPos -1: to the end); with ScrollCaret it is shown.
    void SetSelection(int32_t StartPos, int32_t EndPos, bool ScrollCaret);
    std::string SelText() const;
    // Replaces the selection; with SelectNew the new text is selected, else the caret
    // follows it.
    void ReplaceSelection(const std::string& Value, bool SelectNew);
    void SelectAll();
    // The word at a position: its start and end.
    void WordBounds(int32_t Pos, int32_t& Start, int32_t& End) const;
    // The top-left corner of the character at Pos in the box's client coordinates, as
    // the box shows it now (scrolled and zoomed).
    TPoint CharPos(int32_t Pos) const;

    // ---- lines and points as the box shows the text (its width, wrapping and zoom) ----
    // The line holding the character at Pos (0 the first; lines as they wrap).
    int32_t LineFromChar(int32_t Pos) const;
    // The position of line Line's first character; -1 past the last line.
    int32_t LineIndex(int32_t Line) const;
    // How many characters the line holding Pos has (its paragraph's end not counted).
    int32_t LineLength(int32_t Pos) const;
    // The position nearest a client point.
    int32_t CharFromPos(const TPoint& P) const;
    // The selection's characters: how many, and how many of them are pictures or objects.
    void SelectionContent(int32_t& Chars, int32_t& Objects) const;
    // Delivers a mouse event at a client point to the text, as the pointer does.
    void SendMouse(TRichMouse Kind, TMouseButton Button, const TPoint& P);
    // Every mouse event over the text, before the box's own handling: the link at the point
    // (the characters Start .. End and their text), or Start and End -1 away from links.
    std::function<void(TObject* Sender, TRichMouse Kind, TMouseButton Button, int32_t Start, int32_t End,
                       const std::string& LinkText)>
        OnLinkMouse;

    // ---- formats ----
    // Reads the format; Mask receives the fields that hold over the whole scope.
    TRichCharFormat CharFormat(TRichScope Scope, uint32_t& Mask) const;
    void SetCharFormat(TRichScope Scope, const TRichCharFormat& Format, uint32_t Mask);
    // The paragraph format of the selection's first paragraph; Mask receives the fields
    // that hold for every paragraph of the selection.
    TRichParaFormat ParaFormat(uint32_t& Mask) const;
    void SetParaFormat(const TRichParaFormat& Format, uint32_t Mask);

    // ---- search ----
    // The first match in StartPos .. EndPos (EndPos -1: the end); -1 when none. Length
    // receives the match's length.
    int32_t Find(const std::string& What, int32_t StartPos, int32_t EndPos, const TRichFindOptions& Options,
                 int32_t& Length) const;

    // ---- editing ----
    bool CanUndo() const;
    bool CanRedo() const;
    void Undo();
    void Redo();
    void ClearUndo();
    // The kind of the step Undo or Redo would take back (unUnknown when there is none).
    TRichUndoName UndoName() const;
    TRichUndoName RedoName() const;
    void SetUndoLimit(int32_t Value);
    bool Modified() const;
    void SetModified(bool Value);
    bool ReadOnly() const;
    void SetReadOnly(bool Value);
    bool WordWrap() const;
    void SetWordWrap(bool Value);
    // The most characters the user may type or paste in (0: no limit). Typing beyond it is
    // refused; a paste is cut to the room left. Text a program sets is not limited.
    int32_t MaxLength() const;
    void SetMaxLength(int32_t Value);
    bool CanPaste() const;
    void PasteAsPlainText();
    // Background colour of the box.
    void SetColor(TColor Value);
    // Display zoom in per cent (100: none).
    void SetZoom(int32_t Percent);
    void SetFrame(bool Value);
    void SetScrollBars(bool Value);

    // ---- pictures and objects ----
    // Inserts a picture (PNG or JPEG bytes) at the caret, replacing the selection.
    bool InsertPicture(const TRTFPicture& Picture);
    // Inserts a file's bytes as an object shown as an icon with its name.
    bool InsertObject(const TRTFObject& Object);

    // ---- measuring and rendering (layout at 96 pixels per inch, 15 twips a pixel) ----
    // Width in pixels of the unwrapped text.
    int32_t TextWidth() const;
    // Height in pixels at a resolution of the text laid out Width pixels wide (0: unwrapped).
    int32_t TextHeight(int32_t Width, int32_t DpiX = 96, int32_t DpiY = 96) const;
    // Renders the document into Pixels (which keeps its size and content around the text)
    // at the rectangle R of a target with the given resolution, placed and scaled as asked.
    // AllBlack draws every character in black (the alpha pass). Both copies of the document
    // that rendering lays out are kept until the document changes.
    TRichRenderInfo Render(TRichPixels& Pixels, const TRect& R, TRichHAlign HAlign, TRichVAlign VAlign,
                           double ScaleX, double ScaleY, int32_t DpiX, int32_t DpiY, bool AllBlack) const;
    // The same drawing in the document's colours over transparent pixels (Pixels is cleared
    // first): each pixel premultiplied by how much of it is covered, the cover in the top
    // byte. Laid over a colour with SourceOver it gives the drawing over that colour.
    TRichRenderInfo RenderPremultiplied(TRichPixels& Pixels, const TRect& R, TRichHAlign HAlign,
                                        TRichVAlign VAlign, double ScaleX, double ScaleY, int32_t DpiX,
                                        int32_t DpiY) const;
    // Whether the cover of that drawing is all the all-black copy shows: no character has a back
    // colour or an underline colour of its own, no paragraph is shaded, and there are no
    // pictures or objects (the black copy keeps their colours).
    bool CoverIsBlackCopy() const;
    // How many times the all-black copy was made: once per change of the document, so
    // renderings of unchanged text reuse it.
    int32_t BlackCopiesMade() const;
    // Counts every change of the text or its formats (renderings of one value are alike).
    int32_t ContentRevision() const;
    // Qt's own drawing of the same document laid out in R (no placement), for comparisons.
    void DrawPlainInto(TRichPixels& Pixels, const TRect& R, double ScaleX, double ScaleY) const;

    // ---- files ----
    // Qt's writers: OpenDocument text and PDF (the document printed to a PDF writer), saved
    // whole through a safe save; false, with the file as it was, when that fails.
    bool WriteODF(const std::string& FileName) const;
    bool WritePDF(const std::string& FileName) const;

    // Fired after a change of the text or its format, and when the selection changes.
    std::function<void(TObject* Sender)> OnChange;
    std::function<void(TObject* Sender)> OnSelectionChange;
    // The laid-out text changed its height: Rect is the client area the whole text needs
    // (the box's width, the text's height in client pixels).
    std::function<void(TObject* Sender, const TRect& Rect)> OnResizeRequest;

    // ---- the clipboard ----
    void CutToClipboard();
    void CopyToClipboard();
    void PasteFromClipboard();
    // The box is going while the clipboard still holds what it last cut or copied: the
    // handler says whether that stays there (SaveClipboard, true on entry) or is removed.
    std::function<void(TObject* Sender, int32_t NumObjects, int32_t NumChars, bool& SaveClipboard)>
        OnSaveClipboard;

  protected:
    // Data a paste or a drop offers (Operation RECO_PASTE or RECO_DROP). Really is false
    // while it is only asked whether the data would be taken (a drag passing over the box,
    // whether Paste is possible) and true when it is about to go in. Format 0 leaves the
    // choice to the box; CF_TEXT or CF_UNICODETEXT inserts the plain text; another format the
    // data offers inserts the data as the box would. False: nothing goes in.
    virtual bool QueryAcceptData(const TDataObject& Data, uint32_t& Format, int32_t Operation, bool Really);
    // Drag effects (the kRichDrop bits). Drag is true when a drag of the selection starts
    // (Effects: what it allows) and false while a drag passes over the box or drops on it
    // (Effects: what the drop would do). True when Effects was decided: the drag allows, or
    // the drop does, only those (none refuses); false leaves the box's own choice.
    virtual bool DragDropEffect(bool Drag, const TShiftState& Shift, uint32_t& Effects);

    struct TImpl;
    std::unique_ptr<TImpl> fD;
};

// The system's beep (MessageBeep). Tests install a counter instead.
void MessageBeep(uint32_t Type);
void SetMessageBeepHook(std::function<void(uint32_t)> Hook);

} // namespace rs
