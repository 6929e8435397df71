// Texts drawn by the object drawer: a single line in the object's font, turned by its
// escapement, placed in its box by the alignment and centred vertically.
#include "codepage.h"
#include "graphics.h"
#include "rsgdiplus.h"
#include "rsmath.h"
#include "rsutils_sys.h"
#include "rsvectdraw.h"

#include <algorithm>
#include <cmath>

namespace rs {

std::string LogFontFaceName(const TLogFontW& Rec) {
    const char16_t* Face = Rec.lfFaceName;
    return UTF16ToUTF8(std::u16string_view(Face, std::find(Face, Face + LF_FACESIZE, u'\0') - Face));
}

void SelectObjectFont(TRSCanvas& C, const TLogFontW& Rec, int32_t Height, TColor Color) {
    TFont* F = C.Font();
    F->SetName(LogFontFaceName(Rec));
    F->SetHeight(Height);
    F->SetStyle(LogFontToFontStyles(&Rec));
    F->SetColor(Color);
}

void TRSVObjectDrawer::DrawStraightText(int32_t hobj, TRSVObject& O, TRSCanvas& C, const TRect& R, double zx,
                                        double zy, const TRSBitmap& Target) {
    using enum TRSAlignment;
    const int32_t x1 = R.Left, y1 = R.Top;
    if (hobj == EditingObject) { // the editor stands over it: only a frame
        C.Brush().SetStyle(TBrushStyle::bsClear);
        C.Rectangle(x1 - 1, y1 - 1, R.Right + 2, R.Bottom + 2);
        return;
    }
    if (!O.Text || O.Text->empty() || !O.CurvedPos.empty())
        return;
    const TLogFontW Rec = O.LogFont.value_or(TLogFontW{});
    const int32_t Height = Rec.lfHeight != 0 ? TruncToInt32(Rec.lfHeight * zy) : R.Bottom - R.Top;
    SelectObjectFont(C, Rec, Height == 0 ? -1 : Height, O.PenColor);
    const std::string Text = UTF16ToUTF8(*O.Text);
    const TSize Ext = C.TextExtent(Text);
    const double tw = Ext.cx, th = Ext.cy;
    const double t = Rec.lfEscapement / 10.0 * M_PI / 180, c = std::cos(t), s = std::sin(t);
    int32_t Right = R.Right, Bottom = R.Bottom;
    if (O.TextAutoSize) { // for this drawing only
        Right = TruncToInt32(x1 + std::fabs(c * tw) + std::fabs(s * th));
        Bottom = TruncToInt32(y1 + std::fabs(s * tw) + std::fabs(c * th));
    }
    const int32_t dy = TruncToInt32((Bottom - y1) - c * th + s * tw) / 2;
    const double W = Right - x1;
    const bool Framed = O.PenStyle != TPenStyle::psClear && ZoomObjectsWidth;
    const int32_t Inset = RoundToInt32((O.PenWidth + 1) * zx);
    int32_t dx = 0;
    if (O.TextAlign == rsjLeft) {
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
        dx = TruncToInt32(W - c * tw - s * th) / 2;
    }
    if (O.BrushStyle != TBrushStyle::bsClear || O.PenStyle != TPenStyle::psClear)
        C.Rectangle(x1, y1, Right + 1, Bottom + 1);
    C.Brush().SetStyle(TBrushStyle::bsClear);
    C.SetClipRect(TRect(x1, y1, Right, Bottom));
    C.DrawText(Text, x1 + dx, y1 + dy, -Rec.lfEscapement / 10);
    C.SetClipRect(TRect(-1000000, -1000000, 1000000, 1000000));
    Right = std::max(Right, x1 + dx + Ext.cx);
    O.plim.Right = std::max(O.plim.Right, Right), O.plim.Bottom = std::max(O.plim.Bottom, Bottom);
}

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
    O.DrawnLabelBox = TRect(BX(L), BY(T), BX(Rt), BY(B));
    const int32_t Grow = O.LabelBorder == TRSLabelBorder::rslEllipse ? th : 0;
    O.plim.Left = std::min(O.plim.Left, L), O.plim.Top = std::min(O.plim.Top, T - Grow);
    O.plim.Right = std::max(O.plim.Right, Rt + 1), O.plim.Bottom = std::max(O.plim.Bottom, B + 1 + Grow);
}

} // namespace rs
