#pragma once
// Text drawn onto a bitmap: the font, an angle, anti-aliasing, growing the canvas to the text
// and the placement codes. The processing component's TextOut and the view's text layers
// draw through it.
#include <cstdint>
#include <string>

#include "graphics.h"
#include "rsdefs.h"

namespace rs {

class TRSBitmap;

// Placement codes of a text position: what X (and likewise Y) becomes.
inline constexpr int32_t RS_TEXTPOS_MARGIN = -901;     // bitmap side div 20
inline constexpr int32_t RS_TEXTPOS_CENTER = -902;     // (bitmap side - text side) div 2
inline constexpr int32_t RS_TEXTPOS_FAR_MARGIN = -903; // bitmap side - text side - bitmap side div 20
inline constexpr int32_t RS_TEXTPOS_FAR = -904;        // bitmap side - text side

// The coordinate a placement code (or a plain value) stands for on one axis.
int32_t ResolveTextPosition(int32_t Value, int32_t BitmapSide, int32_t TextSide);

// The font of a text output: AFont when given, else a font built from the arguments
// (the name when not empty, the size in points when at least 1, colour and style).
struct TRSTextOutFont {
    const TFont* AFont = nullptr;
    std::string Name;
    int32_t Size = 0;
    TColor Color = clBlack;
    TFontStyles Style;
};

struct TRSTextOutArgs {
    int32_t X = 0, Y = 0;          // position or placement codes
    int32_t Width = 0, Height = 0; // non-zero: the text is drawn inside this box at (X, Y)
    std::string Text;
    TRSTextOutFont Font;
    int32_t Angle = 0; // degrees, counter-clockwise
    bool AntiAlias = true;
    bool AutoEnlarge = false;
    TColor Background = clWhite; // the area a growing canvas gains
};

// The measured size of Text in Font; for an angle the box of the turned text:
// Trunc(|cos A| x w + |sin A| x h) by Trunc(|sin A| x w + |cos A| x h).
TSize MeasureTextOut(const std::string& Text, const TRSTextOutFont& Font, int32_t Angle);

// Draws the text onto Bitmap (any format; drawn through a 24-bit region). With AutoEnlarge the
// canvas grows to the text's size, the image kept at the top-left, the new area Background
// and alpha that of pixel (0, 0) (255 without an alpha channel). A turned text is drawn
// centred in its turned box at (X, Y), so nothing of it falls above or left of the point.
// False when nothing could be drawn (an empty bitmap, no room).
bool DrawTextOnBitmap(TRSBitmap& Bitmap, const TRSTextOutArgs& Args);

} // namespace rs
