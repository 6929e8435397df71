// The thumbnail view's in-place editor of a cell's text line (rsmtexteditor.h).
#include "rsmtexteditor.h"

#include "graphics.h"
#include "rsmath.h"
#include "rsmcelltext.h"
#include "rsmlayoutsettings.h"
#include "rsmselection.h"
#include "rstexteditsession.h"
#include "sysutils.h"

namespace rs {

namespace {

// Picks which text line of the current cell can be edited and opens the edit box over it. ShowAt
// tries the editable lines in a fixed order, TextRect turns the last drawn cell's line rectangle
// into document coordinates, and Show scales the font, sets the selection and opens the session. A
// second click is armed first and acted on at the timer's tick, after the selection has been
// checked again.
bool IsEditableKind(TRSRastrumMViewDefaultText Kind) {
    using enum TRSRastrumMViewDefaultText;
    return Kind == rsdtFilename || Kind == rsdtFilenameNoExt || Kind == rsdtLayerName ||
           Kind == rsdtLayerNameKind || Kind == rsdtLayerNameInfo || Kind == rsdtCustom;
}

// The length of a UTF-8 text in the edit box's characters (UTF-16 units).
int32_t EditLength(const std::string& Text) {
    int32_t n = 0;
    for (const char c : Text) {
        const auto b = static_cast<unsigned char>(c);
        // Continuation bytes (10xxxxxx) add nothing; a lead byte of 0xF0 or more starts a
        // character that needs a surrogate pair. A text of one 1-byte, one 2-byte and one 4-byte
        // character gives 1 + 1 + 2 = 4.
        if ((b & 0xC0) != 0x80)
            n += b >= 0xF0 ? 2 : 1;
    }
    return n;
}

// The lines in the order they are offered for editing.
constexpr TRSMTextPos kEditOrder[] = {TRSMTextPos::rsmtpBottom, TRSMTextPos::rsmtpInfo,
                                      TRSMTextPos::rsmtpTop};

} // namespace

TRect TRSMTextEditor::TextRect(int32_t idx, TRSMTextPos Position) const {
    const auto slot = static_cast<size_t>(Position);
    TPoint at{};
    const bool found = idx >= 0 && slot < 3 && fHost.EntryOrigin(idx, at);
    const TRect& r = slot < 3 ? fCellText.LineRects[slot] : fCellText.LineRects[0];
    // A line that was not drawn has no height; the empty result has Bottom 0, which ShowAt relies
    // on.
    if (!found || r.Top >= r.Bottom)
        return TRect{};
    return TRect{at.X + r.Left, at.Y + r.Top - 2, at.X + r.Right, at.Y + r.Bottom + 2};
}

bool TRSMTextEditor::Show(bool AtCursor) {
    return ShowAt(AtCursor ? fHost.PointerPos() : TPoint{-1, -1}, AtCursor);
}

bool TRSMTextEditor::ShowAt(const TPoint& ClientPt, bool AtPoint) {
    if (fSel.Current() < 0)
        return false;
    TPoint doc{};
    if (AtPoint) {
        if (fHost.ImageAt(ClientPt) != fSel.Current())
            return false;
        // Line rectangles are in document coordinates, so the scroll position is added to the
        // client point.
        const TPoint o = fHost.ViewOrigin();
        doc = TPoint{ClientPt.X + o.X, ClientPt.Y + o.Y};
    }
    for (const TRSMTextPos pos : kEditOrder) {
        if (!IsEditableKind(fHost.LineKind(pos)))
            continue;
        const TRect r = TextRect(fSel.Current(), pos);
        const bool hit = AtPoint ? doc.X >= r.Left && doc.X <= r.Right && doc.Y >= r.Top && doc.Y <= r.Bottom
                                 : r.Bottom > 0;
        if (hit) {
            Show(fSel.Current(), pos);
            return true;
        }
    }
    return false;
}

void TRSMTextEditor::Show(int32_t idx, TRSMTextPos Position) {
    if (idx < 0 || idx >= fHost.EntryCount())
        return;
    const TFont& font = Position == TRSMTextPos::rsmtpTop    ? fLayout.TopTextFont
                        : Position == TRSMTextPos::rsmtpInfo ? fLayout.InfoTextFont
                                                             : fLayout.BottomTextFont;
    TFont f;
    f.Assign(font);
    // The scaling is done on a copy, so the layout's own font keeps its height.
    f.SetHeight(TruncToInt32(fHost.FontScale() * font.Height()));
    const TRect r = TextRect(idx, Position);
    fIndex = idx;
    fField = Position;
    const std::string text = fHost.EditText(idx, Position);
    // A file name is selected without its extension.
    int32_t length = EditLength(text);
    // For "photo.jpg" the length 9 less 4 for ".jpg" selects the first 5 characters.
    if (fHost.LineKind(Position) == TRSRastrumMViewDefaultText::rsdtFilename)
        length -= EditLength(ExtractFileExt(text));
    const TPoint o = fHost.ViewOrigin();
    fSession.Open(f, TRect{r.Left - o.X, r.Top - o.Y, r.Right - o.X, r.Bottom - o.Y}, text, 0, length);
}

void TRSMTextEditor::ArmSecondClick(int32_t idx, int32_t X, int32_t Y) {
    fClickIndex = idx;
    fClickPt = TPoint{X, Y};
    fHost.SecondClickTimer(true);
}

void TRSMTextEditor::SecondClickTick() {
    // Stopped first, so one click gives one tick at most.
    fHost.SecondClickTimer(false);
    if (fSel.Current() >= 0 && fSel.Current() == fClickIndex && fHost.SelectedCount() == 1)
        ShowAt(fClickPt, true);
    fClickIndex = -1;
}

} // namespace rs
