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
    TFont* F = C.Font();
    F->SetName(LogFontFaceName(Rec));
    const int32_t Height = Rec.lfHeight != 0 ? TruncToInt32(Rec.lfHeight * zy) : R.Bottom - R.Top;
    F->SetHeight(Height == 0 ? -1 : Height);
    F->SetStyle(LogFontToFontStyles(&Rec));
    F->SetColor(O.PenColor);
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
    C.SetClipRect(TRect(0, 0, Target.Width(), Target.Height()));
    Right = std::max(Right, x1 + dx + Ext.cx);
    O.plim.Right = std::max(O.plim.Right, Right), O.plim.Bottom = std::max(O.plim.Bottom, Bottom);
}

} // namespace rs
