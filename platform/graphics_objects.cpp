// The drawing tools' values: TGraphicsObject, TFont, TPen and TBrush (plain values; the Qt
// forms of them live in the GUI part, graphics.cpp).
#include "graphics.h"

#include "rsmath.h"

namespace rs {

// ----------------------------------------------------------------------------------------
// TGraphicsObject

void TGraphicsObject::Changed() {
    // OnChange is optional. The handler runs inside the setter, after the new value is stored, so
    // it can read the new state from the object it is given.
    if (OnChange)
        OnChange(this);
}

// ----------------------------------------------------------------------------------------
// TFont

TFont::TFont() : fName("DejaVu Sans"), fHeight(-MulDiv(8, 96, 72)) {}

void TFont::Assign(const TFont& Source) {
    // Assigning an object to itself changes nothing and must not notify.
    if (&Source == this)
        return;
    // Written straight to the fields, not through the setters, so the handler runs once, with the
    // whole new font in place, rather than once per property. It runs even if all the values were
    // equal. OnChange is not copied: this font keeps its own handler.
    fName = Source.fName;
    fHeight = Source.fHeight;
    fPixelsPerInch = Source.fPixelsPerInch;
    fColor = Source.fColor;
    fStyle = Source.fStyle;
    fPitch = Source.fPitch;
    fCharset = Source.fCharset;
    fQuality = Source.fQuality;
    fOrientation = Source.fOrientation;
    Changed();
}

void TFont::SetName(const std::string& Value) {
    // An empty name is ignored, so the font keeps the name it had.
    if (Value.empty() || Value == fName)
        return;
    fName = Value;
    Changed();
}

void TFont::SetHeight(int32_t Value) {
    if (Value == fHeight)
        return;
    fHeight = Value;
    Changed();
}

int32_t TFont::Size() const {
    // A negative height gives a positive size: -12 at 96 pixels per inch is 12 * 72 / 96 = 9
    // points.
    return -MulDiv(fHeight, 72, fPixelsPerInch);
}

void TFont::SetSize(int32_t Value) {
    // The inverse of Size: 9 points at 96 pixels per inch stores -12. SetHeight does the comparing
    // and notifying, so a size that leads to the same height stays silent.
    SetHeight(-MulDiv(Value, fPixelsPerInch, 72));
}

void TFont::SetPixelsPerInch(int32_t Value) {
    // Size divides by this value, so zero and negatives are refused.
    if (Value < 1 || Value == fPixelsPerInch)
        return;
    // The height stays as it is, so the point size shifts: -12 is 9 points at 96 but 6 at 144.
    // Callers who want to keep the size must call SetSize afterwards.
    fPixelsPerInch = Value;
    Changed();
}

void TFont::SetColor(TColor Value) {
    if (Value == fColor)
        return;
    fColor = Value;
    Changed();
}

void TFont::SetStyle(const TFontStyles& Value) {
    if (Value == fStyle)
        return;
    fStyle = Value;
    Changed();
}

void TFont::SetPitch(TFontPitch Value) {
    if (Value == fPitch)
        return;
    fPitch = Value;
    Changed();
}

void TFont::SetCharset(TFontCharset Value) {
    if (Value == fCharset)
        return;
    fCharset = Value;
    Changed();
}

void TFont::SetQuality(TFontQuality Value) {
    if (Value == fQuality)
        return;
    fQuality = Value;
    Changed();
}

void TFont::SetOrientation(int32_t Value) {
    if (Value == fOrientation)
        return;
    fOrientation = Value;
    Changed();
}

// ----------------------------------------------------------------------------------------
// TPen

void TPen::Assign(const TPen& Source) {
    if (&Source == this)
        return;
    fColor = Source.fColor;
    fWidth = Source.fWidth;
    fStyle = Source.fStyle;
    fMode = Source.fMode;
    Changed();
}

void TPen::SetColor(TColor Value) {
    if (Value == fColor)
        return;
    fColor = Value;
    Changed();
}

void TPen::SetWidth(int32_t Value) {
    if (Value == fWidth)
        return;
    fWidth = Value;
    Changed();
}

void TPen::SetStyle(TPenStyle Value) {
    if (Value == fStyle)
        return;
    fStyle = Value;
    Changed();
}

void TPen::SetMode(TPenMode Value) {
    if (Value == fMode)
        return;
    fMode = Value;
    Changed();
}

// ----------------------------------------------------------------------------------------
// TBrush

void TBrush::Assign(const TBrush& Source) {
    if (&Source == this)
        return;
    fColor = Source.fColor;
    fStyle = Source.fStyle;
    fBackColor = Source.fBackColor;
    // Only the pointer is copied: both brushes then refer to the same bitmap.
    fBitmap = Source.fBitmap;
    Changed();
}

void TBrush::SetColor(TColor Value) {
    // Giving a clear brush a colour turns it solid; other styles are kept.
    const TBrushStyle style = fStyle == TBrushStyle::bsClear ? TBrushStyle::bsSolid : fStyle;
    // Both must match before returning: setting the same colour on a clear brush still makes it
    // solid and notifies.
    if (Value == fColor && style == fStyle)
        return;
    fColor = Value;
    fStyle = style;
    Changed();
}

void TBrush::SetStyle(TBrushStyle Value) {
    if (Value == fStyle)
        return;
    fStyle = Value;
    Changed();
}

void TBrush::SetBackColor(TColor Value) {
    if (Value == fBackColor)
        return;
    fBackColor = Value;
    Changed();
}

void TBrush::SetBitmap(TBitmap* Value) {
    // Compares addresses, not pixels: setting the same bitmap again after drawing on it does not
    // notify.
    if (Value == fBitmap)
        return;
    fBitmap = Value;
    Changed();
}

} // namespace rs
