/*
 * Measures text and draws it onto a bitmap at a plain or coded position. Drawing first measures
 * the turned text, then grows the bitmap if asked, and only then resolves the position, so the
 * codes refer to the final size. Measuring and drawing set up their fonts through the same helper,
 * which keeps the measured box in step with the drawn text.
 */
#include "rstextout.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "rsgdiplus.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// The output font: AFont, or the defaults of a canvas font with the given arguments on top.
void ApplyTextOutFont(TFont& Dest, const TRSTextOutFont& Font) {
    if (Font.AFont) {
        Dest.Assign(*Font.AFont);
        return;
    }
    if (!Font.Name.empty())
        Dest.SetName(Font.Name);
    if (Font.Size >= 1)
        Dest.SetSize(Font.Size);
    Dest.SetColor(Font.Color);
    Dest.SetStyle(Font.Style);
}

// The bounding box of a turned rectangle, cut to whole pixels: 100 by 20 at 30 degrees gives 96 by
// 67.
TSize TurnedBox(TSize S, int32_t Angle) {
    if (Angle == 0)
        return S;
    const double a = Angle * std::numbers::pi / 180.0;
    const double c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
    return TSize{static_cast<int32_t>(std::trunc(c * S.cx + s * S.cy)),
                 static_cast<int32_t>(std::trunc(s * S.cx + c * S.cy))};
}

} // namespace

// For a side of 200 and a text of 50 the codes give 10, 75, 140 and 150 in the order below. A text
// larger than the bitmap can give a negative position.
int32_t ResolveTextPosition(int32_t Value, int32_t BitmapSide, int32_t TextSide) {
    // Sides are pixel counts of bitmaps and measured texts; the differences stay in range.
    switch (Value) {
    case RS_TEXTPOS_MARGIN:
        return BitmapSide / 20;
    case RS_TEXTPOS_CENTER:
        return (BitmapSide - TextSide) / 2;
    case RS_TEXTPOS_FAR_MARGIN:
        return BitmapSide - TextSide - BitmapSide / 20;
    case RS_TEXTPOS_FAR:
        return BitmapSide - TextSide;
    default:
        return Value;
    }
}

TSize MeasureTextOut(const std::string& Text, const TRSTextOutFont& Font, int32_t Angle) {
    TBitmap scratch(1, 1, TPixelFormat::pf24bit);
    ApplyTextOutFont(scratch.Canvas()->Font(), Font);
    TRSCanvas canvas(scratch.Canvas(), true, true);
    TSize s = canvas.MeasureText(Text, 0);
    // A failed measurement counts as an empty text, so it never makes the bitmap grow.
    if (canvas.LastTextStatus() != TGPStatus::Ok)
        s = TSize{0, 0};
    return TurnedBox(s, Angle);
}

bool DrawTextOnBitmap(TRSBitmap& Bitmap, const TRSTextOutArgs& Args) {
    const TSize box = MeasureTextOut(Args.Text, Args.Font, Args.Angle);
    if (Args.AutoEnlarge && (Bitmap.Width() < box.cx || Bitmap.Height() < box.cy)) {
        const int32_t alpha = Bitmap.HasAlphaChannel() && !Bitmap.IsEmpty() ? Bitmap.GetAlpha(0, 0) : 255;
        // Each side grows on its own: a 100 by 50 bitmap and a 160 by 30 text give 160 by 50.
        Bitmap.Resize(std::max(Bitmap.Width(), box.cx), std::max(Bitmap.Height(), box.cy),
                      static_cast<double>(Args.Background), alpha, TRSHAlign::rshLeft, TRSVAlign::rsvTop);
    }
    if (Bitmap.IsEmpty())
        return false;
    const int32_t x = ResolveTextPosition(Args.X, Bitmap.Width(), box.cx);
    const int32_t y = ResolveTextPosition(Args.Y, Bitmap.Height(), box.cy);
    // Only a start beyond the right or bottom edge is refused; a negative one goes on, with the
    // region below beginning at 0.
    if (x >= Bitmap.Width() || y >= Bitmap.Height())
        return false;
    const bool compose = Bitmap.HasAlphaChannel() && !Bitmap.AlphaChannel()->Full();
    // The region from (x, y) to the bitmap's right and bottom edges (clipped to the image).
    std::unique_ptr<TRSCanvas> canvas =
        Bitmap.CreateROICanvas(TRect(std::max(x, 0), std::max(y, 0), Bitmap.Width() - 1, Bitmap.Height() - 1),
                               Args.AntiAlias, true, compose);
    if (!Args.AntiAlias)
        canvas->SetTextRendering(TRSTextRenderingHintMode::rstrTextRenderingHintSingleBitPerPixelGridFit);
    TFont& font = *canvas->Font();
    ApplyTextOutFont(font, Args.Font);
    canvas->Brush().SetColor(font.Color());
    // The angle is negated because Args counts counter-clockwise. The box edges are inclusive,
    // hence the - 1.
    if (Args.Width != 0 || Args.Height != 0)
        canvas->DrawText(Args.Text, TRect(x, y, x + Args.Width - 1, y + Args.Height - 1), -Args.Angle);
    else if (Args.Angle == 0)
        canvas->DrawText(Args.Text, x, y, 0);
    else
        canvas->DrawText(Args.Text, TRect(x, y, x + box.cx - 1, y + box.cy - 1), -Args.Angle);
    // The canvas must go before Changed, so that the bitmap already holds the text when the change
    // is announced.
    canvas.reset(); // writes the region back
    Bitmap.Changed();
    return true;
}

} // namespace rs
