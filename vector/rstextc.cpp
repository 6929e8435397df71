/*
 * Edits, lays out and paints a text in which every character has its own format. Text holds the
 * characters, TextFormatRef holds one index per character, and the indexes point into TextFormat,
 * a shared list of distinct formats with reference counts. Key and mouse handlers move the caret,
 * change the selection and edit through AddChar and DeleteChar, which reset the position tables to
 * -1. PaintTo fills those tables again, so mouse hits and moves between lines need a layout after
 * the last edit. Copy and Paste carry text and formats in a private binary block next to plain
 * text.
 */
#include "rstextc.h"

#include "codepage.h"
#include "graphics.h"
#include "rsgdiplus.h"
#include "rsmath.h"
#include "rssettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rs {

// ---- the private clipboard block ----

std::string TextMemoBlock(const std::u16string& Text, const std::vector<const TRSCharInfo*>& Formats) {
    // The block is the characters as 16-bit units, low byte first, then a 0 unit, then one stored
    // format per character in the same order. ParseTextMemoBlock reads exactly this layout, so the
    // two must change together.
    std::string B;
    B.reserve(Text.size() * 282 + 2);
    for (const char16_t c : Text) {
        B.push_back(static_cast<char>(c & 0xFF));
        B.push_back(static_cast<char>(c >> 8));
    }
    B.append(2, '\0');
    // A missing or null entry in Formats is written as a default-constructed format. The number of
    // records therefore equals the number of characters, which the parser demands.
    for (size_t i = 0; i < Text.size(); ++i) {
        const TRSCharInfoBytes F =
            CharInfoToBytes(i < Formats.size() && Formats[i] ? *Formats[i] : TRSCharInfo{});
        B.append(reinterpret_cast<const char*>(F.data()), F.size());
    }
    return B;
}

// Returns nullopt for null data, a missing terminator, more than MaxChars characters or too few
// format bytes. Bytes left over after the last format are ignored.
std::optional<std::vector<TRSTextMemoChar>> ParseTextMemoBlock(const uint8_t* Data, size_t Size,
                                                               size_t MaxChars) {
    if (!Data)
        return std::nullopt;
    // The characters run to the first 0 unit, which must lie inside the block.
    size_t n = 0;
    for (;; ++n) {
        // The bound is tested before the two bytes are read. With Size 6 the units at n = 0, 1 and
        // 2 may be read, and n = 3 fails because 8 > 6. A text of exactly MaxChars characters
        // still passes, since its terminator sits at n = MaxChars.
        if (2 * n + 2 > Size || n > MaxChars)
            return std::nullopt;
        if (Data[2 * n] == 0 && Data[2 * n + 1] == 0)
            break;
    }
    // Then one stored format per character.
    if ((Size - 2 * n - 2) / RSCharInfoStoredSize < n)
        return std::nullopt;
    // The loop has proved 2 * n + 2 <= Size, so the subtraction in the check above cannot wrap,
    // and dividing there avoids a product that might overflow. From here all n characters and n
    // formats lie inside the block.
    std::vector<TRSTextMemoChar> Out(n);
    for (size_t i = 0; i < n; ++i) {
        Out[i].Char = static_cast<char16_t>(Data[2 * i] | (Data[2 * i + 1] << 8));
        CharInfoFromBytes(Data + 2 * n + 2 + i * RSCharInfoStoredSize, RSCharInfoStoredSize, Out[i].Format);
    }
    return Out;
}

// ---- formats and editing ----

TRSCharInfo TRSTextControl::DefaultFormat() const {
    // The reference count is not set here; code that puts the result into TextFormat has to set
    // it, as Init and InternFormat do.
    TRSCharInfo F;
    F.name = DefaultFont.Name;
    F.height = DefaultFont.Height;
    F.style = DefaultFont.Style;
    F.color = DefaultFont.Color;
    F.brushColor = DefaultBrushColor;
    F.brushStyle = DefaultBrushStyle;
    F.align = DefaultAlign;
    return F;
}

// Positions outside the text and indexes that name no format yield InsertingCharInfo, so callers
// need no range check. The result refers into TextFormat or to that member, so copy it before
// anything that may grow the list.
const TRSCharInfo& TRSTextControl::FormatAt(int32_t i) const {
    if (i >= 0 && i < Length() && static_cast<size_t>(i) < TextFormatRef.size()) {
        const int32_t r = TextFormatRef[static_cast<size_t>(i)];
        if (r >= 0 && static_cast<size_t>(r) < TextFormat.size())
            return TextFormat[static_cast<size_t>(r)];
    }
    return InsertingCharInfo;
}

// The ends may come in either order and out of range: with Length() 5, the pair (7, 2) becomes
// 2..5. The selection covers fSelStart up to, but not including, fSelStop.
void TRSTextControl::SetSelection(int32_t Start, int32_t Stop) {
    fSelStart = std::clamp(std::min(Start, Stop), 0, Length());
    fSelStop = std::clamp(std::max(Start, Stop), 0, Length());
}

void TRSTextControl::SetInsertPos(int32_t Pos) {
    fInsertPos = std::clamp(Pos, 0, Length());
}

void TRSTextControl::Init() {
    fSelStart = fSelStop = fInsertPos = 0;
    // References that do not name a format (a lent array of another length, or indexes
    // beyond the list) are set to the first format, which exists from here on.
    TextFormatRef.resize(Text.size(), 0);
    // All references are 0 after the resize of an empty array, or are set to 0 by the loop below,
    // so the one new format is counted once per character.
    if (TextFormat.empty() && !Text.empty()) {
        TextFormat.push_back(DefaultFormat());
        TextFormat[0].refcount = Length();
    }
    for (int32_t& r : TextFormatRef)
        if (r < 0 || static_cast<size_t>(r) >= TextFormat.size())
            r = 0;
    // The tables have one entry more than the text, for the caret position after the last
    // character. -1 means that no layout has placed the position yet.
    fPosX.assign(Text.size() + 1, -1);
    fPosY.assign(Text.size() + 1, -1);
    InsertingCharInfo = DefaultFormat();
}

// Moves character i to the given format: releases the old entry, looks for an equal one, appends a
// copy if there is none, and stores the index. Entries whose count falls to 0 stay in the list, so
// the other characters' indexes remain valid and the entry can be found again.
void TRSTextControl::InternFormat(int32_t i, const TRSCharInfo& Format) {
    if (i < 0 || static_cast<size_t>(i) >= Text.size())
        return;
    if (TextFormatRef.size() < Text.size())
        TextFormatRef.resize(Text.size(), 0);
    int32_t& Ref = TextFormatRef[static_cast<size_t>(i)];
    // A reference of -1, as AddChar inserts for a new character, has nothing to release.
    if (Ref >= 0 && static_cast<size_t>(Ref) < TextFormat.size()) {
        TRSCharInfo& Old = TextFormat[static_cast<size_t>(Ref)];
        Old.refcount = std::max(Old.refcount - 1, 0);
    }
    auto It = std::find_if(TextFormat.begin(), TextFormat.end(),
                           [&](const TRSCharInfo& F) { return F.SameFormat(Format); });
    if (It == TextFormat.end()) {
        TextFormat.push_back(Format);
        // The copy brings along the count of its source; it starts again at 0 so that the
        // increment below makes it 1.
        TextFormat.back().refcount = 0;
        It = TextFormat.end() - 1;
    }
    // The release came first, so giving a character the format it already has takes the count from
    // 1 to 0 and back to 1.
    ++It->refcount;
    Ref = static_cast<int32_t>(It - TextFormat.begin());
}

// Inserts at the caret in the format InsertingCharInfo. A MaxLength of 0 or less sets no limit; at
// the limit the character is dropped with a beep.
void TRSTextControl::AddChar(char16_t Key) {
    if (MaxLength > 0 && Length() >= MaxLength) {
        if (OnBeep)
            OnBeep();
        return;
    }
    const auto At = static_cast<size_t>(std::clamp(fInsertPos, 0, Length()));
    // The references are brought to the old text length first, so that inserting at the same index
    // in both arrays keeps them parallel.
    TextFormatRef.resize(Text.size(), 0);
    Text.insert(At, 1, Key);
    TextFormatRef.insert(TextFormatRef.begin() + static_cast<std::ptrdiff_t>(At), -1);
    InternFormat(static_cast<int32_t>(At), InsertingCharInfo);
    fInsertPos = static_cast<int32_t>(At) + 1;
    // Every later position has shifted, so the whole layout is dropped. Until PaintTo runs again,
    // PositionAt returns -1 and CaretToLine returns false.
    fPosX.assign(Text.size() + 1, -1);
    fPosY.assign(Text.size() + 1, -1);
}

// An index outside the text is ignored, which makes Delete at the end of the text do nothing. The
// caret is left alone; callers that need it moved do so themselves.
void TRSTextControl::DeleteChar(int32_t i) {
    if (TextFormat.empty() || i < 0 || i >= Length())
        return;
    const int32_t r = TextFormatRef[static_cast<size_t>(i)];
    if (r >= 0 && static_cast<size_t>(r) < TextFormat.size())
        TextFormat[static_cast<size_t>(r)].refcount =
            std::max(TextFormat[static_cast<size_t>(r)].refcount - 1, 0);
    Text.erase(static_cast<size_t>(i), 1);
    TextFormatRef.erase(TextFormatRef.begin() + i);
    fPosX.assign(Text.size() + 1, -1);
    fPosY.assign(Text.size() + 1, -1);
}

void TRSTextControl::DeleteSelection() {
    if (fSelStart >= fSelStop)
        return;
    // Runs from the back so that the indexes still to be deleted do not shift: a selection of 2..5
    // removes 4, then 3, then 2.
    for (int32_t i = fSelStop - 1; i >= fSelStart; --i)
        DeleteChar(i);
    fInsertPos = std::clamp(fSelStart, 0, Length());
    fSelStart = fSelStop = fInsertPos;
}

// Drops formats with a count of 0 and renumbers the references. Going from the back means an erase
// moves only entries already examined. With formats 0, 1, 2 and format 1 unused, a reference to 2
// becomes 1. It relies on the counts being right, since a reference equal to the erased index is
// not adjusted.
void TRSTextControl::RemoveUnreferenced() {
    for (size_t k = TextFormat.size(); k-- > 0;) {
        if (TextFormat[k].refcount != 0)
            continue;
        TextFormat.erase(TextFormat.begin() + static_cast<std::ptrdiff_t>(k));
        for (int32_t& r : TextFormatRef)
            if (r > static_cast<int32_t>(k))
                --r;
    }
}

// Parameter a is the caret before a move and fInsertPos the caret after it. Without Shift the
// selection is cleared to 0..0.
void TRSTextControl::ExtendSelection(int32_t a, bool Shift) {
    const int32_t c = fInsertPos;
    if (!Shift) {
        fSelStart = fSelStop = 0;
        return;
    }
    // A stop of 0 means that there is no selection, because a non-empty one ends at 1 or later.
    if (fSelStop != 0) {
        // Moving right past the stop extends the selection, otherwise it cuts from the left. For
        // 2..5, going from 2 to 3 gives 3..5, while going left from 5 to 4 gives 2..4.
        if (a < c) {
            if (fSelStop < c)
                fSelStop = c;
            else
                fSelStart = c;
        } else if (c < fSelStart) {
            fSelStart = c;
        } else {
            fSelStop = c;
        }
    } else {
        // A new selection spans the move and may be reversed: going from 5 to 3 stores 5..3, which
        // the swap below turns into 3..5.
        fSelStart = a;
        fSelStop = c;
    }
    if (fSelStop < fSelStart)
        std::swap(fSelStart, fSelStop);
}

// Text typed next continues the format of the character left of the caret, or of the first
// character when the caret is at 0.
void TRSTextControl::MoveCaretAfterKey(int32_t From, bool Shift) {
    InsertingCharInfo = FormatAt(fInsertPos > 0 ? fInsertPos - 1 : 0);
    // For an empty text FormatAt returns InsertingCharInfo itself, so the default has to be set
    // explicitly.
    if (Length() == 0)
        InsertingCharInfo = DefaultFormat();
    ExtendSelection(From, Shift);
}

// Applies Change to a copy of each selected character's format and interns the result. A copy is
// needed because InternFormat may grow TextFormat and move its entries. The insertion format
// changes too, so with no selection the call affects just the text typed next.
template <typename F> void TRSTextControl::ChangeSelected(F&& Change) {
    for (int32_t i = fSelStart; i < fSelStop && i < Length(); ++i) {
        TRSCharInfo NewFormat = FormatAt(i);
        Change(NewFormat);
        InternFormat(i, NewFormat);
    }
    Change(InsertingCharInfo);
}

void TRSTextControl::SetXFont(const TRSTextFont& Font) {
    ChangeSelected([&](TRSCharInfo& F) {
        F.name = Font.Name;
        F.height = Font.Height;
        F.style = Font.Style;
        F.color = Font.Color;
    });
}

void TRSTextControl::SetXBackColor(TColor Color) {
    ChangeSelected([&](TRSCharInfo& F) { F.brushColor = Color; });
}

void TRSTextControl::StepHeight(int32_t Dir) {
    ChangeSelected([&](TRSCharInfo& F) {
        if (Dir < 0) { // one step towards 0, never 0
            F.height += F.height < 0 ? 1 : (F.height > 0 ? -1 : 0);
            // Both -1 and 1 reach 0 in the step above and end as 1.
            if (F.height == 0)
                F.height = 1;
        } else {
            // The sign is kept and the size grows: -12 becomes -13, 12 becomes 13, and 0 becomes
            // 1.
            F.height += F.height < 0 ? -1 : 1;
        }
    });
}

void TRSTextControl::ToggleStyle(TFontStyle Style) {
    if (fSelStart == fSelStop) {
        TFontStyles& S = InsertingCharInfo.style;
        S.Contains(Style) ? S.Exclude(Style) : S.Include(Style);
        return;
    }
    // Every selected character takes the first one's styles with the bit flipped.
    TFontStyles S = FormatAt(fSelStart).style;
    S.Contains(Style) ? S.Exclude(Style) : S.Include(Style);
    // One common set makes a mixed selection uniform: if the first character is bold and the
    // second italic, toggling bold leaves both without either style.
    ChangeSelected([&](TRSCharInfo& F) { F.style = S; });
}

// Alignment belongs to a paragraph, so it is applied to all characters between the LFs around the
// caret. In "ab\ncd" with the caret at 4, the range is 3..5.
void TRSTextControl::InsertAlign(TRSAlignment Align) {
    int32_t a = std::clamp(fInsertPos, 0, Length()), b = a;
    while (a > 0 && Text[static_cast<size_t>(a - 1)] != u'\n')
        --a;
    while (b < Length() && Text[static_cast<size_t>(b)] != u'\n')
        ++b;
    const int32_t KeepStart = fSelStart, KeepStop = fSelStop;
    // ChangeSelected works on the selection, so the paragraph stands in for it briefly and the
    // user's selection is put back afterwards.
    fSelStart = a, fSelStop = b;
    ChangeSelected([&](TRSCharInfo& F) { F.align = Align; });
    fSelStart = KeepStart, fSelStop = KeepStop;
}

// Maps a point to a caret position, or returns -1 when there is no layout. The tables hold zoomed
// pixels relative to the control's corner, without the destination offset of PaintTo, so X and Y
// must be given the same way.
int32_t TRSTextControl::PositionAt(int32_t X, int32_t Y) const {
    const int32_t Len = Length();
    if (fPosY.size() != static_cast<size_t>(Len) + 1)
        return -1;
    // The line: the lowest line top at or above Y, else the first line.
    int32_t LineY = -1, FirstY = -1;
    for (int32_t p = 0; p <= Len; ++p) {
        const int32_t y = fPosY[static_cast<size_t>(p)];
        if (y < 0)
            continue;
        if (FirstY < 0 || y < FirstY)
            FirstY = y;
        if (y <= Y && y > LineY)
            LineY = y;
    }
    if (LineY < 0)
        LineY = FirstY;
    if (LineY < 0)
        return -1;
    // Its last position, then back while the point lies left of the position's left edge.
    int32_t p = Len;
    while (p > 0 && fPosY[static_cast<size_t>(p)] != LineY)
        --p;
    // The 1 pixel of tolerance favours the position on the right. With left edges 10, 20 and 30 on
    // a line, X = 19 gives the position at 20 and X = 18 the one at 10.
    while (p > 0 && fPosY[static_cast<size_t>(p - 1)] == LineY && X < fPosX[static_cast<size_t>(p)] - 1)
        --p;
    return p;
}

void TRSTextControl::SetCaretFromPoint(int32_t X, int32_t Y) {
    const int32_t p = PositionAt(X, Y);
    if (p < 0)
        return;
    fInsertPos = p;
    InsertingCharInfo = Length() == 0 ? DefaultFormat() : FormatAt(p > 0 ? p - 1 : 0);
}

// Moves the caret one laid-out line up (Dir below 0) or down. Returns false, with the caret
// unchanged, when the caret's position has no layout or no line lies that way.
bool TRSTextControl::CaretToLine(int32_t Dir) {
    const int32_t Len = Length(), p = fInsertPos;
    if (fPosY.size() != static_cast<size_t>(Len) + 1 || fPosY[static_cast<size_t>(p)] < 0)
        return false;
    const int32_t y = fPosY[static_cast<size_t>(p)], x = fPosX[static_cast<size_t>(p)];
    // The nearest line top beyond the caret's in that direction.
    int32_t Target = -1;
    for (int32_t i = 0; i <= Len; ++i) {
        const int32_t yi = fPosY[static_cast<size_t>(i)];
        if (yi < 0 || (Dir < 0 ? yi >= y : yi <= y))
            continue;
        if (Target < 0 || (Dir < 0 ? yi > Target : yi < Target))
            Target = yi;
    }
    if (Target < 0)
        return false;
    // On that line, the position nearest to the caret's column (the first of equals).
    int32_t Best = -1;
    for (int32_t i = 0; i <= Len; ++i)
        if (fPosY[static_cast<size_t>(i)] == Target &&
            (Best < 0 ||
             std::abs(fPosX[static_cast<size_t>(i)] - x) < std::abs(fPosX[static_cast<size_t>(Best)] - x)))
            Best = i;
    fInsertPos = Best;
    return true;
}

// A Shift press selects from the previous press point to the new one. The point is stored as
// pixels and mapped to a position again when needed, so it follows a new layout.
void TRSTextControl::MouseDownAt(int32_t X, int32_t Y, bool Shift) {
    if (Shift) {
        SetCaretFromPoint(fMouseDownX, fMouseDownY);
        const int32_t From = fInsertPos;
        SetCaretFromPoint(X, Y);
        if (fInsertPos != From)
            ExtendSelection(From, true);
    } else {
        fSelStart = fSelStop = 0;
        SetCaretFromPoint(X, Y);
    }
    // Kept for the next Shift press and as the fixed end for MouseMoveAt.
    fMouseDownX = X, fMouseDownY = Y;
}

// Rebuilds the selection from the press point at every move instead of adjusting it, so dragging
// back over the start works without special cases. Returns whether the caret or the selection
// changed.
bool TRSTextControl::MouseMoveAt(int32_t X, int32_t Y) {
    const int32_t KeepCaret = fInsertPos, KeepStart = fSelStart, KeepStop = fSelStop;
    fSelStart = fSelStop = 0;
    SetCaretFromPoint(fMouseDownX, fMouseDownY);
    const int32_t From = fInsertPos;
    SetCaretFromPoint(X, Y);
    if (From != fInsertPos)
        SetSelection(From, fInsertPos);
    return KeepCaret != fInsertPos || KeepStart != fSelStart || KeepStop != fSelStop;
}

// A word is a run of units above 32. In "ab cd" with the caret at 1 the selection becomes 0..2 and
// the caret goes to 2. Between two blanks the selection is just cleared.
void TRSTextControl::SelectWordAtCaret() {
    const int32_t Len = Length();
    if (Len == 0)
        return;
    const auto Word = [&](int32_t i) { return Text[static_cast<size_t>(i)] > 32; };
    int32_t s = std::clamp(fInsertPos, 0, Len), e = s;
    while (s > 0 && Word(s - 1))
        --s;
    while (e < Len && Word(e))
        ++e;
    fSelStart = fSelStop = 0;
    if (e > s) {
        InsertingCharInfo = FormatAt(e - 1);
        fSelStart = s, fSelStop = e;
        fInsertPos = e;
    }
}

void TRSTextControl::KeyPress(char16_t Key) {
    // Control characters are not typed; Enter, Backspace and Delete are handled in KeyDown.
    if (Key < 32 || Key == 127)
        return;
    DeleteSelection();
    // In overwrite mode the new character replaces the one at the caret; at the end of the text
    // DeleteChar does nothing and the character is appended.
    if (!InsMode)
        DeleteChar(fInsertPos);
    AddChar(Key);
}

bool TRSTextControl::Copy() {
    if (fSelStart >= fSelStop || !PutClipboard)
        return false;
    const std::u16string Sel =
        Text.substr(static_cast<size_t>(fSelStart), static_cast<size_t>(fSelStop - fSelStart));
    // The pointers lead into TextFormat or to InsertingCharInfo, and stay valid because nothing
    // changes either before the block is built.
    std::vector<const TRSCharInfo*> F;
    for (int32_t i = fSelStart; i < fSelStop; ++i)
        F.push_back(&FormatAt(i));
    std::u16string Plain;
    for (const char16_t c : Sel) {
        // The plain text gets CR LF line ends, while the private block keeps the single LF used in
        // Text.
        if (c == u'\n')
            Plain.push_back(u'\r');
        Plain.push_back(c);
    }
    return PutClipboard(TextMemoBlock(Sel, F), Plain);
}

// Prefers the private block and falls back to the plain text when the block is empty or does not
// parse. All characters pass through AddChar, so MaxLength holds for pasted text as well.
bool TRSTextControl::Paste() {
    std::string Block;
    std::u16string Plain;
    if (!GetClipboard || !GetClipboard(Block, Plain))
        return false;
    if (!Block.empty()) {
        const auto Chars = ParseTextMemoBlock(reinterpret_cast<const uint8_t*>(Block.data()), Block.size());
        if (Chars) {
            for (const TRSTextMemoChar& c : *Chars) {
                // AddChar takes its format from here, so this is set before each call; text typed
                // afterwards continues in the last pasted format.
                InsertingCharInfo = c.Format;
                AddChar(c.Char);
            }
            return true;
        }
    }
    // Dropping CR turns CR LF into the single LF that Text uses. Plain characters take the current
    // insertion format.
    for (const char16_t c : Plain)
        if (c != u'\r')
            AddChar(c);
    return true;
}

namespace {
bool Matches(TRSKeyboardShortcut K, TVirtualKey Key, TShiftState Shift) {
    const TShortCut S = GetGlobalSettings()->KeyboardShortcuts(K);
    // A setting of 0 means no shortcut and must match no key.
    return S != 0 && S == ShortCut(Key, Shift);
}
} // namespace

// Returns true when the key is consumed. Editing keys return at once, caret keys set Moved and
// share the selection handling after the switch, and other keys are compared with the configurable
// shortcuts.
bool TRSTextControl::KeyDown(TVirtualKey Key, TShiftState Shift) {
    using enum TShiftStateItem;
    const bool Ctrl = Shift.Contains(ssCtrl), Sh = Shift.Contains(ssShift);
    const int32_t p = fInsertPos;
    const auto IsSpace = [&](int32_t i) { return Text[static_cast<size_t>(i)] < 33; };
    bool Moved = false;
    switch (Key) {
    // Backspace steps the caret back before deleting: with the caret at 3, character 2 goes and
    // the caret stays at 2.
    case vkBack:
        if (fSelStart != fSelStop)
            DeleteSelection();
        else if (fInsertPos > 0)
            DeleteChar(--fInsertPos);
        return true;
    case vkReturn:
        DeleteSelection();
        AddChar(u'\n');
        return true;
    case vkDelete:
        if (fSelStart != fSelStop)
            DeleteSelection();
        else
            DeleteChar(fInsertPos);
        return true;
    case vkInsert:
        InsMode = !InsMode;
        return true;
    case vkEnd:
        if (Ctrl) {
            fInsertPos = Length();
        } else { // after the last character of the caret's line (by the last layout)
            // A y of -1 means no layout, in which case the loop below stops only at an LF or at
            // the end of the text. Otherwise it also stops where the line wraps.
            const int32_t y = fPosY.size() > static_cast<size_t>(p) ? fPosY[static_cast<size_t>(p)] : -1;
            int32_t i = p;
            while (i < Length() && Text[static_cast<size_t>(i)] != u'\n' &&
                   (y < 0 || fPosY[static_cast<size_t>(i + 1)] == y))
                ++i;
            fInsertPos = i;
        }
        Moved = true;
        break;
    case vkHome:
        if (Ctrl) {
            fInsertPos = 0;
        } else {
            const int32_t y = fPosY.size() > static_cast<size_t>(p) ? fPosY[static_cast<size_t>(p)] : -1;
            int32_t i = p;
            while (i > 0 && Text[static_cast<size_t>(i - 1)] != u'\n' &&
                   (y < 0 || fPosY[static_cast<size_t>(i - 1)] == y))
                --i;
            fInsertPos = i;
        }
        Moved = true;
        break;
    case vkLeft:
        if (Ctrl && Length() > 0) {
            // Skips blanks, then the word before them, to land on a word start: in "ab cd" the
            // caret goes from 5 to 3.
            int32_t i = p;
            while (i > 0 && IsSpace(i - 1))
                --i;
            while (i > 0 && !IsSpace(i - 1))
                --i;
            fInsertPos = std::clamp(i, 0, Length() - 1);
        } else if (fInsertPos > 0) {
            --fInsertPos;
        }
        Moved = true;
        break;
    case vkRight:
        if (Ctrl && Length() > 0) {
            // Skips blanks, then the word after them, to land behind the word: in "ab cd" the
            // caret goes from 0 to 2.
            int32_t i = p;
            while (i < Length() && IsSpace(i))
                ++i;
            while (i < Length() && !IsSpace(i))
                ++i;
            fInsertPos = std::clamp(i, 0, Length() - 1);
        } else if (fInsertPos < Length()) {
            ++fInsertPos;
        }
        Moved = true;
        break;
    case vkUp:
    case vkDown:
        // With no line to go to, the key is still consumed and the selection stays as it was.
        if (!CaretToLine(Key == vkUp ? -1 : 1))
            return true;
        Moved = true;
        break;
    case vkF1:
    case vkF2:
        // Without Shift, or with Ctrl, the keys fall through to the shortcut comparison below.
        if (!Sh || Ctrl)
            break;
        StepHeight(Key == vkF1 ? -1 : 1);
        return true;
    default:
        break;
    }
    // p is still the caret before the key, which ExtendSelection needs as the origin of the move.
    if (Moved) {
        MoveCaretAfterKey(p, Sh);
        return true;
    }
    using enum TRSKeyboardShortcut;
    using enum TRSAlignment;
    const std::pair<TRSKeyboardShortcut, TRSAlignment> Aligns[] = {{rssLeftAlign, rsjLeft},
                                                                   {rssCenterAlign, rsjCenter},
                                                                   {rssRightAlign, rsjRight},
                                                                   {rssJustified, rsjJustify}};
    for (const auto& [K, A] : Aligns)
        if (Matches(K, Key, Shift)) {
            InsertAlign(A);
            return true;
        }
    if (Matches(rssCopy, Key, Shift))
        return Copy(), true;
    if (Matches(rssCut, Key, Shift)) {
        // The text is deleted only once the clipboard has accepted it, so a failed copy loses
        // nothing.
        if (Copy())
            DeleteSelection();
        return true;
    }
    if (Matches(rssPaste, Key, Shift)) {
        DeleteSelection();
        Paste();
        return true;
    }
    const std::pair<TRSKeyboardShortcut, TFontStyle> Styles[] = {{rssBold, TFontStyle::fsBold},
                                                                 {rssItalic, TFontStyle::fsItalic},
                                                                 {rssUnderline, TFontStyle::fsUnderline}};
    for (const auto& [K, S] : Styles)
        if (Matches(K, Key, Shift)) {
            ToggleStyle(S);
            return true;
        }
    return false;
}

// ---- layout ----

namespace {
// What a format measures: its line height, internal leading, descent and ascent, and the
// widths of the characters met so far.
struct TFormatMetrics {
    // K = 0 marks an entry not measured yet; MetricsOf raises it to at least 1.
    int32_t K = 0, L = 0, D = 0, Ascent = 0;
    std::vector<std::pair<char16_t, int32_t>> Widths;
};

// Font heights beyond this many pixels are drawn at it: a stored format may hold any
// height, and a font of millions of pixels would only exhaust the rasteriser.
constexpr int32_t MaxFontHeight = 4096;

void SelectFormat(TRSCanvas& C, const TRSCharInfo& F, double Zoom) {
    TFont* Font = C.Font();
    Font->SetName(F.name);
    // Limited while still a double, with the sign kept. A height of -12 at zoom 1.5 selects -18.
    const double H = std::clamp(F.height * Zoom, -double(MaxFontHeight), double(MaxFontHeight));
    Font->SetHeight(TruncToInt32(H));
    Font->SetStyle(F.style);
    Font->SetColor(F.color);
}
// Sets a class-library canvas's text alignment to baseline-left for its lifetime.
class TBaselineAlign {
  public:
    // A null canvas makes the guard do nothing, so PaintTo can create it unconditionally.
    explicit TBaselineAlign(TCanvas* Canvas) : fCanvas(Canvas) {
        if (fCanvas) {
            fOld = fCanvas->TextAlign();
            fCanvas->SetTextAlign(TA_LEFT | TA_BASELINE);
        }
    }
    ~TBaselineAlign() {
        if (fCanvas)
            fCanvas->SetTextAlign(fOld);
    }
    // A copy would restore the old alignment a second time, possibly too early.
    TBaselineAlign(const TBaselineAlign&) = delete;
    TBaselineAlign& operator=(const TBaselineAlign&) = delete;

  private:
    TCanvas* fCanvas;
    uint32_t fOld = 0;
};
} // namespace

// Lays out the text in a W by H area given in unzoomed pixels and, if C is not null, draws it
// scaled by Zoom. It also fills the position tables, the caret rectangle, the ideal height and, on
// request, the text with its line breaks. With DrawingAlpha all colours become white. Sizes below
// 2 return before the old layout is touched.
void TRSTextControl::PaintTo(TRSCanvas* C, int32_t DestX, int32_t DestY, int32_t W, int32_t H,
                             bool DrawingAlpha) {
    if (W < 2 || H < 2)
        return;
    if (DrawTextMode == TRSDrawTextMode::rsdNoDraw)
        C = nullptr; // the layout alone
    fFormattedString.clear();
    fIdealHeight = 0;
    fLastLineH = 0;
    const int32_t Len = Length();
    TextFormatRef.resize(Text.size(), 0);
    fPosX.assign(Text.size() + 1, -1);
    fPosY.assign(Text.size() + 1, -1);
    // Fill and frame.
    if (C) {
        const int32_t Wz = RoundToInt32(W * Zoom), Hz = RoundToInt32(H * Zoom);
        const int32_t Pen = static_cast<int32_t>(std::ceil(BorderWidth * Zoom));
        const bool Framed = BorderColor != clNone && Pen > 0 && BorderStyle != TPenStyle::psClear;
        const bool Gradient = BrushColor != clNone && FillColor2 != clNone && BrushColor != FillColor2;
        if (Gradient) { // one band of the interpolated colour per row (or column)
            const bool Vertical = GradientDir == TRSGradientDir::gdVertical;
            const int32_t n = Vertical ? Hz : Wz;
            const TColor c0 = DrawingAlpha ? TColor(0xFFFFFF) : BrushColor;
            const TColor c1 = DrawingAlpha ? TColor(0xFFFFFF) : FillColor2;
            C->Brush().SetStyle(TBrushStyle::bsSolid);
            for (int32_t i = 0; i < n; ++i) {
                TColor c = 0;
                for (int32_t k = 0; k < 3; ++k) {
                    const int32_t a = (c0 >> (8 * k)) & 0xFF, b = (c1 >> (8 * k)) & 0xFF;
                    // Both ends are met exactly: from 100 to 200 over 5 rows the values are 100,
                    // 125, 150, 175, 200. A single row takes the first colour, which avoids
                    // dividing by 0.
                    const int32_t v = n > 1 ? a + static_cast<int32_t>(int64_t(b - a) * i / (n - 1)) : a;
                    c |= static_cast<TColor>(v) << (8 * k);
                }
                C->Brush().SetColor(c);
                if (Vertical)
                    C->FillRect(TRect(DestX, DestY + i, DestX + Wz, DestY + i + 1));
                else
                    C->FillRect(TRect(DestX + i, DestY, DestX + i + 1, DestY + Hz));
            }
        }
        // After a gradient the rectangle is needed just for the frame, and its brush is then clear
        // so that it does not paint over the bands.
        if ((BrushStyle != TBrushStyle::bsClear && !Gradient) || Framed) {
            C->Pen().SetStyle(Framed ? BorderStyle : TPenStyle::psClear);
            C->Pen().SetColor(DrawingAlpha ? TColor(0xFFFFFF) : BorderColor);
            C->Pen().SetWidth(static_cast<float>(std::max(Pen, 1)));
            C->Brush().SetColor(DrawingAlpha ? TColor(0xFFFFFF) : BrushColor);
            C->Brush().SetStyle(Gradient ? TBrushStyle::bsClear : BrushStyle);
            // The stroke is centred on the rectangle's edge, so insetting by half the pen keeps it
            // inside the area: a pen of 4 is inset by 2.
            const int32_t h = RoundToInt32(Pen / 2.0);
            C->Rectangle(DestX + h, DestY + h, DestX + Wz - h, DestY + Hz - h);
        }
        C->Brush().SetStyle(TBrushStyle::bsClear);
    }
    // The text area, unzoomed, relative to the destination.
    const int32_t aw = TruncToInt32(W - W * MarginRight / 100 - W * MarginLeft / 100) - 2;
    const int32_t ah = TruncToInt32(H - H * MarginBottom / 100 - H * MarginTop / 100) - 2;
    // For W = 200 and margins of 5 percent on both sides, aw is 200 - 10 - 10 - 2 = 178 and x0 is
    // 11.
    const int32_t x0 = TruncToInt32(W * MarginLeft / 100) + 1, y0 = TruncToInt32(H * MarginTop / 100) + 1;
    // Measuring goes through a canvas of its own at zoom 1, so the layout is the same
    // whatever the destination and the zoom.
    TRSEmptyCanvas M;
    // The text output is aligned at the baseline while the control draws (the canvas's own
    // alignment comes back at the end).
    TBaselineAlign Align(C && DrawTextMode == TRSDrawTextMode::rsdWindowsTextOut ? C->GDICanvas() : nullptr);
    // One slot per format, plus a last one for the locked format and for positions outside the
    // text. The vector is never resized, so references to its entries stay valid below.
    std::vector<TFormatMetrics> Cache(TextFormat.size() + 1);
    const TRSCharInfo Locked = DefaultFormat();
    const auto FormatOf = [&](int32_t i) -> const TRSCharInfo& {
        return IsFontLocked ? Locked : FormatAt(i);
    };
    const auto MetricsOf = [&](int32_t i) -> TFormatMetrics& {
        size_t k = TextFormat.size();
        if (!IsFontLocked && i >= 0 && i < Len)
            k = static_cast<size_t>(TextFormatRef[static_cast<size_t>(i)]);
        TFormatMetrics& E = Cache[std::min(k, TextFormat.size())];
        if (E.K == 0) {
            SelectFormat(M, FormatOf(i), 1.0);
            TTextMetric T;
            if (M.GDICanvas() && M.GDICanvas()->GetTextMetrics(T)) {
                E.K = T.tmHeight, E.L = std::abs(T.tmInternalLeading), E.D = std::abs(T.tmDescent);
                E.Ascent = T.tmAscent;
            } else {
                // Without text metrics the descent is taken as a fifth of the height: 20 gives a
                // descent of 4 and an ascent of 16.
                E.K = std::max(M.TextHeight("Wg"), 1), E.D = E.K / 5, E.Ascent = E.K - E.D;
            }
            // A fixed height replaces the measured one, and with a descent of 0 the baseline falls
            // on the bottom of the line.
            if (GlobalFixedHeight != 0)
                E.K = GlobalFixedHeight, E.L = 0, E.D = 0;
            E.K = std::max(E.K, 1);
        }
        return E;
    };
    const auto WidthOf = [&](int32_t i) {
        char16_t c = i < Len ? Text[static_cast<size_t>(i)] : u' ';
        if (c < 31 || c == 127)
            c = u' ';
        TFormatMetrics& E = MetricsOf(i);
        for (const auto& [Ch, Wd] : E.Widths)
            if (Ch == c)
                return Wd;
        // MetricsOf may have returned a cached entry while M still holds another format's font, so
        // the font is selected again before measuring.
        SelectFormat(M, FormatOf(i), 1.0);
        const int32_t Wd = M.TextWidth(UTF16ToUTF8(std::u16string(1, c)));
        E.Widths.emplace_back(c, Wd);
        return Wd;
    };
    // An empty text never reaches the drawing loop, so the caret gets its place and height here.
    fCaretX = x0, fCaretY = y0, fCaretH = Len == 0 ? MetricsOf(0).K : 0;
    int32_t LineStart = 0, LineY = 0;
    while (true) {
        // Measuring: where the line ends, its height, leading and descent.
        int32_t K = MetricsOf(LineStart).K, D = MetricsOf(LineStart).D;
        int32_t p = LineStart, x = 0, End = Len;
        bool Wrapped = false, Stop = false;
        std::vector<int32_t> Xs;
        for (;; ++p) {
            if (p >= Len) {
                End = Len;
                break;
            }
            const TFormatMetrics& E = MetricsOf(p);
            // The LF counts too, which gives an empty line the height of its LF's format.
            K = std::max(K, E.K), D = std::max(D, E.D);
            if (Text[static_cast<size_t>(p)] == u'\n') {
                End = p;
                break;
            }
            const int32_t w = WidthOf(p);
            if (x + w + 2 >= aw) {
                // Breaks after the last space, or inside the word if the line has none. If "ab
                // cdef" overflows at the "e", b goes from 5 back to 3 and the next line starts
                // with "c".
                int32_t b = p;
                while (b > LineStart && Text[static_cast<size_t>(b - 1)] != u' ')
                    --b;
                End = b > LineStart ? b : p;
                if (End == LineStart)
                    Stop = true; // a character that fits on no line
                Wrapped = true;
                break;
            }
            Xs.push_back(x);
            x += w;
        }
        // Without this the next pass would start at the same character and never end.
        if (Stop)
            break;
        // The line's alignment by its last character (a trailing space does not count).
        const TRSAlignment Al = IsFontLocked ? DefaultAlign : FormatAt(std::max(0, End - 1)).align;
        int32_t a = End - 1;
        if (a >= LineStart && a < Len && Text[static_cast<size_t>(a)] == u' ')
            --a;
        // The right edge of the last counted character: with widths 10, 10 and a trailing space of
        // 5, Used is 10 + 10 = 20.
        const int32_t Used = a >= LineStart ? Xs[static_cast<size_t>(a - LineStart)] + WidthOf(a) : 0;
        int32_t o = 0;
        // Justifying stretches every advance, not just the spaces. With aw = 200 and Used = 159, J
        // is 200 / 160 = 1.25.
        double J = 1;
        if (Al == TRSAlignment::rsjRight)
            o = aw - Used - 1;
        else if (Al == TRSAlignment::rsjCenter)
            o = (aw - Used) / 2;
        else if (Al == TRSAlignment::rsjJustify && Wrapped && Used > 0)
            J = static_cast<double>(aw) / (Used + 1); // not the last line of its paragraph
        // Drawing.
        const int32_t Top = y0 + LineY;
        fLastLineH = K;
        // When the broken text is collected, it ends before the first line whose baseline lies
        // below the area. Otherwise lines beyond the area are laid out as well.
        if (WriteFormattedString && Top + K - D > ah)
            break;
        // The position is summed as a double and truncated per character, so rounding errors do
        // not build up: advances of 12.5 give 0, 12, 25.
        double A = o;
        for (int32_t q = LineStart; q < End; ++q) {
            const int32_t X = TruncToInt32(A);
            fPosX[static_cast<size_t>(q)] = x0 + X;
            fPosY[static_cast<size_t>(q)] = Top;
            const int32_t w = WidthOf(q);
            if (q == fInsertPos)
                fCaretX = x0 + X, fCaretY = Top, fCaretH = K;
            if (C) {
                const TRSCharInfo& F = FormatOf(q);
                SelectFormat(*C, F, Zoom);
                const bool Selected = q >= fSelStart && q < fSelStop;
                TColor Color =
                    DrawingAlpha ? TColor(0xFFFFFF) : (ForceDefaultColors ? DefaultFont.Color : F.color);
                // Selected text is drawn in the inverted 24-bit colour, so black becomes white;
                // the mask keeps the top byte 0.
                if (Selected && !DrawingAlpha)
                    Color = ~Color & 0xFFFFFF;
                C->Font()->SetColor(Color);
                // Every character of a line sits on the line's baseline, K - D below its top
                // (its descent under it): the text output takes that baseline itself, the
                // canvas's text drawing the top of the character's own cell above it.
                const int32_t Baseline = Top + K - D;
                const bool AtBaseline = DrawTextMode == TRSDrawTextMode::rsdWindowsTextOut;
                const int32_t Dx = DestX + TruncToInt32((x0 + X) * Zoom),
                              Dy = DestY +
                                   TruncToInt32((AtBaseline ? Baseline : Baseline - MetricsOf(q).Ascent) *
                                                Zoom);
                // The background covers the full line height, whatever the character's own size.
                // The extra pixel of width closes gaps left by truncation.
                if (!ForceDefaultColors && !DrawingAlpha && F.brushStyle != TBrushStyle::bsClear) {
                    C->Brush().SetColor(Selected ? ~F.brushColor & 0xFFFFFF : F.brushColor);
                    C->Brush().SetStyle(TBrushStyle::bsSolid);
                    C->FillRect(TRect(Dx, DestY + TruncToInt32(Top * Zoom),
                                      Dx + TruncToInt32(w * Zoom * J) + 1,
                                      DestY + TruncToInt32((Top + K) * Zoom)));
                    C->Brush().SetStyle(TBrushStyle::bsClear);
                }
                const char16_t Ch = Text[static_cast<size_t>(q)];
                // Control characters take up room in the line but are not drawn.
                if (Ch >= 32 && Ch != 127) {
                    const std::string One = UTF16ToUTF8(std::u16string(1, Ch));
                    if (AtBaseline)
                        C->GDITextOut(Dx, Dy, One);
                    else
                        C->DrawText(One, Dx, Dy, 0);
                }
            }
            if (WriteFormattedString)
                fFormattedString.push_back(Text[static_cast<size_t>(q)]);
            fIdealHeight = std::max(fIdealHeight, Top + K);
            A += w * J;
            // Places the caret behind the character. At a wrap, the next line's first character
            // sets it again, so the caret shows at the start of the new line.
            if (q + 1 == fInsertPos)
                fCaretX = x0 + TruncToInt32(A), fCaretY = Top, fCaretH = K;
        }
        if (End >= Len) {
            fPosX[static_cast<size_t>(Len)] = x0 + TruncToInt32(A);
            fPosY[static_cast<size_t>(Len)] = Top;
            if (fInsertPos == Len && Len > 0 && (End > LineStart || Len == 0))
                fCaretX = x0 + TruncToInt32(A), fCaretY = Top, fCaretH = K;
            break;
        }
        // Next line: after the LF, or at the break.
        if (!Wrapped) {
            fPosX[static_cast<size_t>(End)] = x0 + TruncToInt32(A);
            fPosY[static_cast<size_t>(End)] = Top;
            if (fInsertPos == End && End > LineStart)
                fCaretX = x0 + TruncToInt32(A), fCaretY = Top, fCaretH = K;
        }
        // A wrap drops no character, whereas the LF is stepped over.
        LineStart = Wrapped ? End : End + 1;
        if (WriteFormattedString)
            fFormattedString.push_back(u'\n');
        LineY += K + GlobalLineSpace;
        // No character follows to place the caret on the empty last line, so it is done here, one
        // line further down.
        if (!Wrapped && LineStart >= Len) { // the text ends right after the LF
            if (fInsertPos == Len)
                fCaretX = x0, fCaretY = y0 + LineY, fCaretH = K;
            break;
        }
    }
    if (Zoom != 1.0) {
        // The layout was made at zoom 1 and is scaled once at the end. Negative entries are kept
        // because they mark positions without a place.
        for (int32_t& v : fPosX)
            v = v < 0 ? v : TruncToInt32(v * Zoom);
        for (int32_t& v : fPosY)
            v = v < 0 ? v : TruncToInt32(v * Zoom);
        fCaretX = TruncToInt32(fCaretX * Zoom), fCaretY = TruncToInt32(fCaretY * Zoom);
        fCaretH = TruncToInt32(fCaretH * Zoom);
    }
}

} // namespace rs
