// Texts drawn by the object drawer: a single line in the object's font, turned by its
// escapement, placed in its box by the alignment and centred vertically.
#include "codepage.h"
#include "graphics.h"
#include "rsgdiplus.h"
#include "rsmath.h"
#include "rssettings.h"
#include "rstextc.h"
#include "rsutils_sys.h"
#include "rsutils_text.h"
#include "rsvectdraw.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace rs {

// A face name that fills the whole array has no terminating zero, so the search stops at
// LF_FACESIZE and never reads past the record.
std::string LogFontFaceName(const TLogFontW& Rec) {
    const char16_t* Face = Rec.lfFaceName;
    return UTF16ToUTF8(std::u16string_view(Face, std::find(Face, Face + LF_FACESIZE, u'\0') - Face));
}

// Sets name, height, style and colour, but not the escapement: callers that turn their text pass
// the angle to DrawText themselves.
void SelectObjectFont(TRSCanvas& C, const TLogFontW& Rec, int32_t Height, TColor Color) {
    TFont* F = C.Font();
    F->SetName(LogFontFaceName(Rec));
    F->SetHeight(Height);
    F->SetStyle(LogFontToFontStyles(&Rec));
    F->SetColor(Color);
}

// Measures the text in the object's font, works out the shift (dx, dy) of its origin inside the
// box for the given turn, then draws box and text and widens the record's plim to the right and
// bottom. R is in canvas pixels and zx, zy are the zoom. The box uses whatever pen and brush the
// caller has set on the canvas; nothing here takes them from the record.
void TRSVObjectDrawer::DrawStraightText(int32_t hobj, TRSVObject& O, TRSCanvas& C, const TRect& R, double zx,
                                        double zy) {
    using enum TRSAlignment;
    const int32_t x1 = R.Left, y1 = R.Top;
    if (hobj == EditingObject) { // the editor stands over it: only a frame
        C.Brush().SetStyle(TBrushStyle::bsClear);
        C.Rectangle(x1 - 1, y1 - 1, R.Right + 2, R.Bottom + 2);
        return;
    }
    // A text with curve points belongs to DrawCurvedText, so the two methods never both draw the
    // same record.
    if (!O.Text || O.Text->empty() || !O.CurvedPos.empty())
        return;
    const TLogFontW Rec = O.LogFont.value_or(TLogFontW{});
    // A record without a height takes the box's height. Otherwise the height is zoomed and
    // truncated, so a small text far zoomed out can reach 0: -12 at 0.05 gives -0.6 and then 0,
    // which the next line turns into -1.
    const int32_t Height = Rec.lfHeight != 0 ? TruncToInt32(Rec.lfHeight * zy) : R.Bottom - R.Top;
    SelectObjectFont(C, Rec, Height == 0 ? -1 : Height, O.PenColor);
    const std::string Text = UTF16ToUTF8(*O.Text);
    const TSize Ext = C.TextExtent(Text);
    const double tw = Ext.cx, th = Ext.cy;
    // The escapement is in tenths of a degree, counter-clockwise: 900 becomes a quarter turn, with
    // c near 0 and s = 1. DrawText below takes whole degrees with the opposite sign, here -90.
    const double t = Rec.lfEscapement / 10.0 * M_PI / 180, c = std::cos(t), s = std::sin(t);
    int32_t Right = R.Right, Bottom = R.Bottom;
    // The upright box around the turned text: a text of 100 by 20 needs about 20 by 100 after a
    // quarter turn. Only the local Right and Bottom change, never the record's corners.
    if (O.TextAutoSize) { // for this drawing only
        Right = TruncToInt32(x1 + std::fabs(c * tw) + std::fabs(s * th));
        Bottom = TruncToInt32(y1 + std::fabs(s * tw) + std::fabs(c * th));
    }
    // The origin is the text's top-left corner before turning, and a turned line climbs by s * tw
    // from it. Unturned, a height of 20 in a box of 50 gives (50 - 20) / 2 = 15. At 90 degrees, a
    // width of 60 in a box of 100 gives (100 + 60) / 2 = 80, so the text runs up from 80 to 20 and
    // stays centred.
    const int32_t dy = TruncToInt32((Bottom - y1) - c * th + s * tw) / 2;
    const double W = Right - x1;
    // With a visible pen and widths that zoom, left and right aligned texts keep clear of the
    // border: pen width 2 at zoom 2 moves them in by 6 pixels. Centred text needs no such shift.
    const bool Framed = O.PenStyle != TPenStyle::psClear && ZoomObjectsWidth;
    const int32_t Inset = RoundToInt32((O.PenWidth + 1) * zx);
    int32_t dx = 0;
    if (O.TextAlign == rsjLeft) {
        // Which corner of the turned text lies leftmost depends on the quadrant, and dx brings
        // that corner to the box's left edge. In the first quadrant it is the origin itself, so dx
        // stays 0; at 180 degrees the text runs left from its origin, so a width of 100 gives dx =
        // 100.
        if (t >= M_PI / 2 && t < M_PI)
            dx = TruncToInt32(-tw * c);
        else if (t >= M_PI && t < 3 * M_PI / 2)
            dx = TruncToInt32(-tw * c - th * s);
        else if (t >= 3 * M_PI / 2 && t < 2 * M_PI)
            dx = TruncToInt32(-th * s);
        if (O.MaintainTextAlignmentOnRotate && TruncToInt32(s) == 0 && TruncToInt32(c) == -1)
            dx = TruncToInt32(W) - dx;
        if (Framed)
            dx += Inset;
    } else if (O.TextAlign == rsjRight) {
        // The same by the rightmost corner: it is put on the right edge. Between 180 and 270
        // degrees the origin is itself the rightmost point, hence plain W.
        if (t < M_PI / 2)
            dx = TruncToInt32(W - c * tw - s * th);
        else if (t < M_PI)
            dx = TruncToInt32(W - s * th);
        else if (t < 3 * M_PI / 2)
            dx = TruncToInt32(W);
        else if (t < 2 * M_PI)
            dx = TruncToInt32(W - c * tw);
        if (Framed)
            dx -= Inset;
    } else {
        // No quadrants here: the middle of the turned text lies at (c * tw + s * th) / 2 from its
        // origin at every angle.
        dx = TruncToInt32(W - c * tw - s * th) / 2;
    }
    // The far edges get one pixel more because a rectangle leaves out its right and bottom edge.
    // The brush may be cleared only after this, or the box would lose its fill.
    if (O.BrushStyle != TBrushStyle::bsClear || O.PenStyle != TPenStyle::psClear)
        C.Rectangle(x1, y1, Right + 1, Bottom + 1);
    C.Brush().SetStyle(TBrushStyle::bsClear);
    // The text is cut off at the box. The clip would stay on the canvas for whatever is drawn
    // next, so it is opened to a million pixels each way straight after the text.
    C.SetClipRect(TRect(x1, y1, Right, Bottom));
    C.DrawText(Text, x1 + dx, y1 + dy, -Rec.lfEscapement / 10);
    C.SetClipRect(TRect(-1000000, -1000000, 1000000, 1000000));
    Right = std::max(Right, x1 + dx + Ext.cx);
    O.plim.Right = std::max(O.plim.Right, Right), O.plim.Bottom = std::max(O.plim.Bottom, Bottom);
}

// Fits the record's box to its text at zoom 1: the top-left corner stays, and the second corner
// moves to the measured width and height. The canvas serves only for measuring. Curved texts are
// left alone, since their points are fractions of the box and would be distorted with it.
void TRSVObjectStore::StretchTextRect(int32_t hobj) {
    TRSVObject& O = GetObjRecord(hobj);
    if (O.Kind != TRSVObjectKind::rskTEXT || !O.CurvedPos.empty())
        return;
    TRSEmptyCanvas C;
    const TLogFontW Rec = O.LogFont.value_or(TLogFontW{});
    SelectObjectFont(C, Rec, Rec.lfHeight, O.PenColor);
    const TSize Ext = C.TextExtent(O.Text ? UTF16ToUTF8(*O.Text) : std::string());
    O.x2 = O.x1 + Ext.cx;
    O.y2 = O.y1 + Ext.cy;
    UpdateUnlessTemplate(hobj);
}

// The plain box with its corners put in order, and for the kinds that can draw beyond their box,
// the union of that box with what a trial drawing covers.
TRect TRSVObjectDrawer::GetObjDrawnBounds(int32_t hobj) {
    using enum TRSVObjectKind;
    TRSVObject& O = fStore.GetObjRecord(hobj);
    TRect B(std::min(O.x1, O.x2), std::min(O.y1, O.y2), std::max(O.x1, O.x2), std::max(O.y1, O.y2));
    if (O.Kind != rskTEXT && O.Kind != rskRULER && O.Kind != rskANGLE && O.Kind != rskLINELABEL)
        return B;
    // The drawing at zoom 1 in bitmap pixels on a canvas that keeps nothing; what it covers
    // is what it reports. The record's last drawn area and label box stay as they were.
    const TRect KeepLimit = O.plim, KeepLabel = O.DrawnLabelBox;
    // The drawing methods only widen plim by min and max, so it has to start from this object's
    // box; the area left from an earlier drawing at another zoom would otherwise be counted in.
    O.plim = TRect(B.Left, B.Top, B.Right, B.Bottom);
    TRSEmptyCanvas C;
    C.Pen().SetColor(O.PenColor);
    const TRect R(O.x1, O.y1, O.x2, O.y2);
    if (O.Kind == rskTEXT && O.CurvedPos.empty())
        DrawStraightText(hobj, O, C, R, 1, 1);
    else if (O.Kind == rskTEXT)
        DrawCurvedText(hobj, O, C, R, 1, true);
    else if (O.Kind == rskRULER)
        DrawRuler(O, C, R, 1, 1, O.PenWidth);
    else if (O.Kind == rskANGLE)
        DrawAngle(O, C, O.AnglePoints, 1, O.PenWidth);
    else
        DrawLineLabel(O, C, R, 1, 1);
    B = TRect(std::min(B.Left, O.plim.Left), std::min(B.Top, O.plim.Top), std::max(B.Right, O.plim.Right),
              std::max(B.Bottom, O.plim.Bottom));
    // Both fields must be put back: DrawLineLabel overwrites the label box used for picking, and
    // the others have widened plim.
    O.plim = KeepLimit;
    O.DrawnLabelBox = KeepLabel;
    return B;
}

// Copies the record's look into the control. The font height goes in unzoomed, with the zoom
// beside it as a value of its own, so a caller must not scale the height beforehand.
void SetMemoControlLook(TRSTextControl& T, const TRSVObject& O, double Zoom, bool AlphaPass) {
    T.Zoom = Zoom;
    T.MarginLeft = O.MemoMarginLeft, T.MarginTop = O.MemoMarginTop;
    T.MarginRight = O.MemoMarginRight, T.MarginBottom = O.MemoMarginBottom;
    const TLogFontW Rec = O.LogFont.value_or(TLogFontW{});
    T.DefaultFont.Name = LogFontFaceName(Rec);
    T.DefaultFont.Height = Rec.lfHeight;
    T.DefaultFont.Style = LogFontToFontStyles(&Rec);
    T.DefaultFont.Color = O.PenColor;
    T.DefaultBrushColor = O.BrushColor;
    T.DefaultBrushStyle = O.MemoCharsBrushStyle;
    T.DefaultAlign = O.TextAlign;
    T.BrushColor = O.BrushColor;
    T.BrushStyle = O.BrushStyle;
    T.ForceDefaultColors = T.IsDrawingAlpha = AlphaPass;
    T.IsFontLocked = O.FontLocked;
    T.GlobalLineSpace = O.LineSpace;
    T.BorderColor = O.MemoBorderColor;
    T.BorderStyle = O.MemoBorderStyle;
    T.BorderWidth = 1;
    T.GlobalFixedHeight = O.MemoFixedHeight;
}

namespace {
// A text control set up for a memo record: its text and formats (copies) and its look.
void SetUpMemoControl(TRSTextControl& T, const TRSVObject& O, double Zoom, bool AlphaPass) {
    T.Text = O.Text.value_or(std::u16string());
    T.TextFormat = O.TextFormat.value_or(std::vector<TRSCharInfo>());
    T.TextFormatRef = O.TextFormatRef.value_or(std::vector<int32_t>());
    SetMemoControlLook(T, O, Zoom, AlphaPass);
    // Init comes last, when text, formats and look are all in place; switches such as
    // WriteFormattedString are set by the caller afterwards.
    T.Init();
}
} // namespace

// R gives only the top-left corner. The size comes from the record, unzoomed, because the control
// already holds the zoom. Both corners count as part of the memo, so x1 = 10 and x2 = 109 make a
// width of 100. The difference is taken in 64 bits since corners far apart would overflow 32.
void TRSVObjectDrawer::DrawMemo(int32_t hobj, TRSVObject& O, TRSCanvas& C, const TRect& R, double zy,
                                bool AlphaPass) {
    if (hobj == EditingObject)
        return;
    TRSTextControl T;
    SetUpMemoControl(T, O, zy, AlphaPass);
    T.PaintTo(&C, std::min(R.Left, R.Right), std::min(R.Top, R.Bottom),
              SatInt32(std::abs(int64_t{O.x2} - O.x1) + 1), SatInt32(std::abs(int64_t{O.y2} - O.y1) + 1),
              AlphaPass);
}

// Runs the memo's layout at zoom 1 without a canvas, just to have the control collect its
// formatted string on the way. Any other kind of object gives an empty string.
std::u16string TRSVObjectDrawer::GetMemoFormattedString(int32_t hobj) {
    const TRSVObject& O = fStore.GetObjRecord(hobj);
    if (O.Kind != TRSVObjectKind::rskMEMO)
        return {};
    TRSTextControl T;
    SetUpMemoControl(T, O, 1.0, false);
    T.WriteFormattedString = true;
    T.PaintTo(nullptr, 0, 0, std::abs(O.x2 - O.x1) + 1, std::abs(O.y2 - O.y1) + 1, false);
    return T.FormattedString();
}

// Walks along the curve in equal steps of a pixels and sets one character at each step, turned
// with the curve or by a fixed angle. With Measure nothing is drawn, but plim is widened just the
// same, which is what GetObjDrawnBounds relies on.
void TRSVObjectDrawer::DrawCurvedText(int32_t hobj, TRSVObject& O, TRSCanvas& C, const TRect& R, double zy,
                                      bool Measure) {
    if (hobj == EditingObject || !O.Text || O.Text->empty() || O.CurvedPos.empty())
        return;
    const TLogFontW Rec = O.LogFont.value_or(TLogFontW{});
    SelectObjectFont(C, Rec, Rec.lfHeight != 0 ? TruncToInt32(Rec.lfHeight * zy) : R.Bottom - R.Top,
                     O.PenColor);
    const double W = std::fabs(static_cast<double>(R.Right) - R.Left),
                 H = std::fabs(static_cast<double>(R.Bottom) - R.Top);
    std::vector<TDPoint> Path;
    Path.reserve(O.CurvedPos.size());
    // The curve points are fractions of the box, so they follow its size and the zoom: X = 0.5 in
    // a box from 100 to 300 lands on 200.
    for (const TDPoint& p : O.CurvedPos)
        Path.push_back({R.Left + p.X * W, R.Top + p.Y * H});
    // The characters as UTF-8 pieces, one per code point.
    std::vector<std::string> Chars;
    // A surrogate pair must stay in one piece, as neither half is a character alone: 0xD83D
    // followed by 0xDE00 is taken as two units. An unpaired half goes through by itself.
    for (size_t i = 0; i < O.Text->size(); ++i) {
        size_t n = 1;
        if (i + 1 < O.Text->size() && ((*O.Text)[i] & 0xFC00) == 0xD800 &&
            ((*O.Text)[i + 1] & 0xFC00) == 0xDC00)
            n = 2;
        Chars.push_back(UTF16ToUTF8(std::u16string_view(O.Text->data() + i, n)));
        i += n - 1;
    }
    double L = 0;
    if (O.CurvedStretch)
        for (size_t k = 1; k < Path.size(); ++k)
            L += std::hypot(Path[k].X - Path[k - 1].X, Path[k].Y - Path[k - 1].Y);
    else
        L = C.TextWidth(UTF16ToUTF8(*O.Text));
    // The step is the same for narrow and wide characters: a length of 205 for 10 characters gives
    // 20. The length is the curve's when stretching, else the text's own width. With less than a
    // pixel each, the step becomes 0 and the walk could not advance, hence the return below.
    const double a = std::trunc(L / static_cast<double>(Chars.size()));
    if (!(a > 0))
        return; // no room for any character along the curve
    TTextMetric M;
    // Without a GDI canvas or its metrics the ascent is taken as four fifths of the text height,
    // 16 for a height of 20.
    if (!C.GDICanvas() || !C.GDICanvas()->GetTextMetrics(M))
        M.tmAscent = C.TextHeight("Wg") * 4 / 5;
    size_t Next = 0;
    TDPoint Cur = Path[0];
    double d = 0;
    for (size_t k = 1; k < Path.size() && Next < Chars.size(); ++k) {
        const TDPoint End = Path[k];
        // d is the length not yet used up. What is left at a curve point carries over into the
        // next segment and shortens the steps there: with a = 10, 4 left over and a segment of 16,
        // d is 20 and the first step goes half way, 8 pixels. As d >= a > 0 inside the loop, the
        // division by d holds.
        d += std::hypot(End.X - Path[k - 1].X, End.Y - Path[k - 1].Y);
        while (d >= a && Next < Chars.size()) {
            const TDPoint To{Cur.X + (End.X - Cur.X) * a / d, Cur.Y + (End.Y - Cur.Y) * a / d};
            const double dx = To.X - Cur.X, dy = To.Y - Cur.Y;
            int32_t Esc = O.CurvedCharRot;
            if (Esc == -10) { // the turn follows the curve
                // The arctangent covers only the right half, so a step to the left gets half a
                // turn added: straight left gives 1800. The sign of dy is reversed because y grows
                // downwards; up and to the right at equal parts gives 450. For a nearly vertical
                // step the quotient would blow up, so it is set outright, 2700 going down and 900
                // going up.
                if (std::fabs(dx) >= 0.01)
                    Esc = TruncToInt32((std::atan(-dy / dx) + (dx < 0 ? M_PI : 0)) * 180 / M_PI * 10 + 0.5);
                else
                    Esc = dy > 0 ? 2700 : 900;
            }
            // The glyph's baseline centre on the point: its top-left corner lies half its
            // width back and its ascent up, turned with it (counter-clockwise on the screen).
            const std::string& Ch = Chars[Next];
            const TSize Ext = C.TextExtent(Ch);
            // The offset is worked out from the same whole degrees that DrawText gets, so position
            // and turn agree. For a glyph 10 wide with ascent 16 at the point (100, 100), no turn
            // gives the corner (95, 84) and 90 degrees gives (84, 105).
            const int32_t Deg = Esc / 10;
            const double t = Deg * M_PI / 180, c = std::cos(t), sn = std::sin(t);
            const double ox = -Ext.cx / 2.0, oy = -static_cast<double>(M.tmAscent);
            const int32_t X = RoundToInt32(Cur.X + ox * c + oy * sn),
                          Y = RoundToInt32(Cur.Y - ox * sn + oy * c);
            if (!Measure)
                C.DrawText(Ch, X, Y, -Deg);
            // The drawn area takes a square around the point, the glyph's larger side each way,
            // whatever the turn.
            const int32_t Reach = std::max(Ext.cx, Ext.cy), px = RoundToInt32(Cur.X),
                          py = RoundToInt32(Cur.Y);
            O.plim.Left = std::min(O.plim.Left, px - Reach), O.plim.Top = std::min(O.plim.Top, py - Reach);
            O.plim.Right = std::max(O.plim.Right, px + Reach),
            O.plim.Bottom = std::max(O.plim.Bottom, py + Reach);
            Cur = To;
            d -= a;
            ++Next;
        }
        Cur = End;
    }
}

// Draws the label's frame and text beside one end of the line, then records its place twice: in
// the object's own pixels for picking, and in canvas pixels in plim. It leaves its own pen and a
// clear brush on the canvas.
void TRSVObjectDrawer::DrawLineLabel(TRSVObject& O, TRSCanvas& C, const TRect& R, double zx, double zy) {
    using enum TRSAlignment;
    if (!O.Text || O.Text->empty())
        return;
    // The label stands at the end A, away from the other end E.
    const bool AtEnd = O.LabelPosition == TRSLabelPos::rslEnd;
    const TPoint A = AtEnd ? TPoint{R.Right, R.Bottom} : TPoint{R.Left, R.Top};
    const TPoint E = AtEnd ? TPoint{R.Left, R.Top} : TPoint{R.Right, R.Bottom};
    const TLogFontW Rec = O.LogFont.value_or(TLogFontW{});
    SelectObjectFont(C, Rec, TruncToInt32(Rec.lfHeight * zy), O.PenColor);
    const std::string Text = UTF16ToUTF8(*O.Text);
    const TSize Ext = C.TextExtent(Text);
    const int32_t tw = Ext.cx, th = Ext.cy;
    const double t = Rec.lfEscapement / 10.0 * M_PI / 180, c = std::cos(t), s = std::sin(t);
    // Sideways the label lies on the side away from E. A rectangular one also moves wholly above
    // or below A, while the others are centred on its height. For a text of 40 by 20 at A = (100,
    // 50) with E = (200, 80), the left edge is 60 and the top is 30 for a rectangle, 40 otherwise.
    const int32_t L = A.X < E.X ? A.X - tw : A.X;
    const int32_t T =
        O.LabelBorder == TRSLabelBorder::rslRectangle ? (A.Y < E.Y ? A.Y - th : A.Y) : A.Y - th / 2;
    const int32_t Rt = L + tw, B = T + th;
    const int32_t dy = TruncToInt32((B - T) - c * th + s * tw) / 2;
    int32_t dx = 0;
    if (O.TextAlign == rsjLeft)
        dx = std::abs(TruncToInt32(s * th));
    else if (O.TextAlign == rsjRight)
        dx = TruncToInt32((Rt - L) - c * tw);
    else
        dx = TruncToInt32((Rt - L) - c * tw - s * th) / 2;
    C.Brush().SetColor(O.LabelBrushColor);
    C.Brush().SetStyle(O.LabelBrushStyle);
    // A label without a border still goes through Rectangle below, where the clear pen leaves only
    // the fill.
    C.Pen().SetStyle(O.LabelBorder == TRSLabelBorder::rslNone ? TPenStyle::psClear : TPenStyle::psSolid);
    C.Pen().SetColor(O.PenColor);
    if (O.LabelBorder == TRSLabelBorder::rslRoundRect)
        C.RoundRect(L, T, Rt + 1, B + 1, 10, 10);
    else if (O.LabelBorder == TRSLabelBorder::rslEllipse)
        C.Ellipse(L, T - th, Rt + 1, B + th + 1);
    else
        C.Rectangle(L, T, Rt + 1, B + 1);
    C.Brush().SetStyle(TBrushStyle::bsClear);
    C.SetClipRect(TRect(L, T, Rt, B));
    C.DrawText(Text, L + dx, T + dy, -Rec.lfEscapement / 10);
    C.SetClipRect(TRect(-1000000, -1000000, 1000000, 1000000));
    // The box in the object's bitmap pixels, for picking.
    const auto BX = [&](int32_t x) { return O.x1 + TruncToInt32((x - R.Left) / zx); };
    const auto BY = [&](int32_t y) { return O.y1 + TruncToInt32((y - R.Top) / zy); };
    // Taking the zoom out again: with R.Left = 100, zx = 2 and x1 = 40, a canvas x of 160 becomes
    // 40 + 30 = 70.
    O.DrawnLabelBox = TRect(BX(L), BY(T), BX(Rt), BY(B));
    // The ellipse is drawn one text height taller at top and bottom than the box, so the drawn
    // area has to grow with it.
    const int32_t Grow = O.LabelBorder == TRSLabelBorder::rslEllipse ? th : 0;
    O.plim.Left = std::min(O.plim.Left, L), O.plim.Top = std::min(O.plim.Top, T - Grow);
    O.plim.Right = std::max(O.plim.Right, Rt + 1), O.plim.Bottom = std::max(O.plim.Bottom, B + 1 + Grow);
}

void TRSVObjectDrawer::DrawRulerBetween(TRSCanvas& C, TRSVObject& O, TPoint A, TPoint B, double Zoom) {
    // A zoomed width is rounded up and never falls below one pixel: width 2 gives 3 at zoom 1.25
    // and 1 at zoom 0.3.
    const int32_t w =
        ZoomObjectsWidth ? std::max(static_cast<int32_t>(std::ceil(Zoom * O.PenWidth)), 1) : O.PenWidth;
    DrawRuler(O, C, TRect(A.X, A.Y, B.X, B.Y), Zoom, Zoom, w);
}

// Draws the line itself, then either a scale with numbered ticks or a dimension line with end bars
// and the measured length. Positions are in canvas pixels, while the length is measured from the
// record's own corners, so zooming does not change the number.
void TRSVObjectDrawer::DrawRuler(TRSVObject& O, TRSCanvas& C, const TRect& R, double zx, double zy,
                                 int32_t w) {
    using enum TRSVRulerType;
    const TPoint P1{R.Left, R.Top}, P2{R.Right, R.Bottom};
    // With both ends on one point the length G would be 0, and the direction below is divided by
    // it.
    if (P1 == P2)
        return;
    const auto Reach = [&O](int32_t x, int32_t y) {
        O.plim.Left = std::min(O.plim.Left, x), O.plim.Top = std::min(O.plim.Top, y);
        O.plim.Right = std::max(O.plim.Right, x), O.plim.Bottom = std::max(O.plim.Bottom, y);
    };
    C.Pen().SetStyle(TPenStyle::psSolid);
    C.Pen().SetMode(TPenMode::pmCopy);
    C.Pen().SetWidth(static_cast<float>(w));
    C.Pen().SetColor(O.PenColor);
    C.Brush().SetStyle(TBrushStyle::bsClear);
    C.MoveTo(P1.X, P1.Y);
    C.LineTo(P2.X, P2.Y);
    Reach(P1.X, P1.Y);
    Reach(P2.X, P2.Y);
    const double dx = double(P2.X) - P1.X, dy = double(P2.Y) - P1.Y, G = std::hypot(dx, dy);
    const double tx = dx / G, ty = dy / G;
    // The normal pointing up (for a vertical line: right going down, left going up); the
    // scale's horizontal line always up.
    double nx = ty, ny = -tx;
    if (ny > 0)
        nx = -nx, ny = -ny;
    if (O.RulerType == rsrtRuler && dy == 0)
        nx = 0, ny = -1;
    const TLogFontW Rec = O.LogFont.value_or(TLogFontW{});
    // The height of 0 is only a placeholder: both branches below set a size before any text is
    // measured or drawn.
    SelectObjectFont(C, Rec, 0, O.PenColor);
    C.Font()->SetStyle({});
    const int32_t Size = TruncToInt32(std::abs(Rec.lfHeight) * zy);
    if (O.RulerType == rsrtRuler) {
        C.Font()->SetSize(std::max(3, Size));
        // Window pixels per tenth of the unit along each axis.
        const double cx = MeasureLength ? MeasureLength(0, 0, 1, 0, O.RulerUnit) : 1;
        const double cy = MeasureLength ? MeasureLength(0, 0, 0, 1, O.RulerUnit) : 1;
        if (cx == 0 || cy == 0)
            return;
        // If one bitmap pixel measures 0.01 units and the zoom is 2, a tenth of a unit takes 1 /
        // (0.01 / 2 * 10) = 20 window pixels.
        const double px = 1 / (cx / zx * 10), py = 1 / (cy / zy * 10);
        // Ticks closer than a pixel would only blacken the line (and a fine unit over a long
        // line would take forever): none then.
        if (std::hypot(px * tx, py * ty) < 1)
            return;
        const TRect Box(std::min(P1.X, P2.X), std::min(P1.Y, P2.Y), std::max(P1.X, P2.X),
                        std::max(P1.Y, P2.Y));
        double Prev = 0;
        for (int32_t k = 0; Prev < G; ++k) {
            // Each tick is computed from k and not from the tick before, so the truncation does
            // not add up along the line. The last one may overshoot the end; the box test drops
            // it, and Prev then ends the loop.
            const TPoint Base{P1.X + TruncToInt32(k * px * tx), P1.Y + TruncToInt32(k * py * ty)};
            Prev = std::hypot(double(Base.X) - P1.X, double(Base.Y) - P1.Y);
            if (Base.X < Box.Left || Base.X > Box.Right || Base.Y < Box.Top || Base.Y > Box.Bottom)
                continue;
            // Whole units get the longest ticks and a number, halves a middle length, the other
            // tenths the shortest: k = 20 is labelled 2.
            const int32_t Half = TruncToInt32((k % 10 == 0 ? 12 : k % 5 == 0 ? 8 : 6) * zy);
            const TPoint E{Base.X + TruncToInt32(Half * nx), Base.Y + TruncToInt32(Half * ny)};
            C.MoveTo(E.X, E.Y);
            C.LineTo(Base.X - TruncToInt32(Half * nx), Base.Y - TruncToInt32(Half * ny));
            if (k % 10 != 0)
                continue;
            const std::string Label = std::to_string(k / 10);
            const TSize S = C.TextExtent(Label);
            const int32_t N = S.cx / 2, Q = 2 * S.cy + 1;
            const bool Falling = (dx >= 0) == (dy >= 0);
            const TPoint At = Falling ? TPoint{TruncToInt32(E.X + Q * nx + N * ny),
                                               TruncToInt32(E.Y + Q * ny + N * nx) + 20}
                                      : TPoint{TruncToInt32(E.X + Q * nx - 2 * N * nx + N * ny),
                                               TruncToInt32(E.Y + Q * ny - N * nx) + 20};
            C.TextOut(At.X, At.Y, Label);
            Reach(At.X - 15, At.Y - 15);
            Reach(At.X + 15, At.Y + 15);
        }
        return;
    }
    // A dimension line: bars across both ends and the measured length along it.
    for (const TPoint& P : {P1, P2}) {
        const int32_t bx = TruncToInt32(nx * TruncToInt32(9 * zx)),
                      by = TruncToInt32(ny * TruncToInt32(9 * zy));
        C.MoveTo(P.X + bx, P.Y + by);
        C.LineTo(P.X - bx, P.Y - by);
        Reach(P.X + bx, P.Y + by);
        Reach(P.X - bx, P.Y - by);
    }
    const double Value = MeasureLength ? MeasureLength(O.x1, O.y1, O.x2, O.y2, O.RulerUnit)
                                       : std::hypot(double(O.x2) - O.x1, double(O.y2) - O.y1);
    std::string Text = FormatFloatDecimals(FloatDigits, false, Value) + " " +
                       GetGlobalSettings()->MeasureUnits()[static_cast<size_t>(O.RulerUnit)];
    if (PresentMeasure)
        PresentMeasure(Text, Value);
    // The blank becomes part of the measured width and holds the number off the end bar.
    if (O.RulerType == rsrtQuoteBegin)
        Text = " " + Text;
    else if (O.RulerType == rsrtQuoteEnd)
        Text += " ";
    if (Size >= 8) {
        C.Font()->SetSize(Size);
    } else { // the largest size up to 8 at which the text fits along the line
        int32_t s = 8;
        // If not even size 3 fits, the loop ends with s = 2 and the text is drawn at that size,
        // fitting or not.
        for (; s > 2; --s) {
            C.Font()->SetSize(s);
            if (C.TextWidth(Text) <= G)
                break;
        }
        C.Font()->SetSize(s);
    }
    // The line's direction, counter-clockwise on the screen, and the text's turn.
    double a = std::atan2(-dy, dx);
    if (a < 0)
        a += 2 * M_PI;
    double phi = 2 * M_PI - a;
    // Turns that would leave the text upside down are set back by half a turn: a line drawn to the
    // left has a = phi = 180 degrees, and its text is written at 0.
    if (ObjRulerQuoteHorizon && phi > M_PI / 2 && phi <= 3 * M_PI / 2)
        phi -= M_PI;
    // Has to be false in just the cases where phi was set back, since the text then runs from P2
    // towards P1. The small tolerance takes in a line going straight up, where a is exactly a
    // quarter turn.
    const bool Forward = !(ObjRulerQuoteHorizon && a > M_PI / 2 - 0.000001 && a < 3 * M_PI / 2);
    const TSize S = C.TextExtent(Text);
    const double cp = std::cos(phi), sp = std::sin(phi), tw = S.cx, th = S.cy;
    TPoint At = P1;
    if (O.RulerType == rsrtQuoteBegin) {
        At = Forward ? P1 : P2;
    } else if (O.RulerType == rsrtQuoteCenter) {
        // Set back, the text's direction points from P2 to P1, so its start lies half the line and
        // half the text before P1. With P1 at 200, P2 at 100 and a text of 40, it starts at 200 -
        // 70 = 130 and ends at 170, centred on 150.
        At = Forward ? TPoint{P1.X + TruncToInt32(cp * (G - tw) / 2), P1.Y + TruncToInt32(sp * (G - tw) / 2)}
                     : TPoint{P1.X - TruncToInt32(cp * (tw + G) / 2), P1.Y - TruncToInt32(sp * (tw + G) / 2)};
    } else {
        const TPoint From = Forward ? P1 : P2;
        At = {From.X + TruncToInt32(cp * (G - tw)), From.Y + TruncToInt32(sp * (G - tw))};
    }
    C.DrawText(Text, At.X, At.Y, TruncToInt32(phi * 180 / M_PI));
    Reach(At.X - 15, At.Y - 15);
    Reach(At.X + 15, At.Y + 15);
    // The corner of the turned text diagonally opposite its origin; together with At it brings the
    // text into the drawn area, with 15 pixels to spare around each.
    const TPoint Far{At.X + TruncToInt32(cp * tw - sp * th), At.Y + TruncToInt32(sp * tw + cp * th)};
    Reach(Far.X - 15, Far.Y - 15);
    Reach(Far.X + 15, Far.Y + 15);
}

} // namespace rs
