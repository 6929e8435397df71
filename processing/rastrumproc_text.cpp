// Text output of the processing component.
#include "rastrumproc.h"
#include "rstextout.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// A font described by its properties: the null pointer in the first field marks that no TFont
// object was given.
TRSTextOutFont BuiltFont(const std::string& Name, int32_t Size, TColor Color, const TFontStyles& Style) {
    return TRSTextOutFont{nullptr, Name, Size, Color, Style};
}

// The counterpart of BuiltFont: only the pointer is stored, so the caller's font must live until
// the text is drawn. The remaining fields are fillers.
TRSTextOutFont GivenFont(const TFont* AFont) {
    return TRSTextOutFont{AFont, {}, 0, clBlack, {}};
}

TRSTextOutArgs TextArgs(int32_t X, int32_t Y, int32_t Width, int32_t Height, const std::string& Text,
                        TRSTextOutFont Font, int32_t Angle, bool AntiAlias, bool AutoEnlarge) {
    // The white background is only a filler, as DoTextOut replaces it.
    return TRSTextOutArgs{X, Y, Width, Height, Text, std::move(Font), Angle, AntiAlias, AutoEnlarge, clWhite};
}

} // namespace

// All TextOut overloads end here. Args is taken by value, so the component's background can be put
// in without touching the caller's data.
void TRastrumProc::DoTextOut(TRSTextOutArgs Args) {
    Args.Background = Background();
    TRSProcRequest r(TRSProcOperation::TextOut);
    r.Rule = [&Args](TRSProcFrame& F) { return DrawTextOnBitmap(*F.Bitmap, Args); };
    RunRecorded(r);
}

void TRastrumProc::TextOut(int32_t X, int32_t Y, const std::string& Text, const TFont* AFont, int32_t Angle,
                           bool bAntiAlias, bool bAutoEnlarge) {
    // A point has no box, so width and height are passed as 0.
    DoTextOut(TextArgs(X, Y, 0, 0, Text, GivenFont(AFont), Angle, bAntiAlias, bAutoEnlarge));
}

void TRastrumProc::TextOut(int32_t X, int32_t Y, const std::string& Text, const std::string& sFontName,
                           int32_t iFontSize, TColor cFontColor, const TFontStyles& Style, int32_t Angle,
                           bool bAntiAlias, bool bAutoEnlarge) {
    DoTextOut(TextArgs(X, Y, 0, 0, Text, BuiltFont(sFontName, iFontSize, cFontColor, Style), Angle,
                       bAntiAlias, bAutoEnlarge));
}

void TRastrumProc::TextOut(const TRect& Rect, const std::string& Text, const TFont* AFont, int32_t Angle) {
    // The box becomes a position and a size: Left 10 and Right 110 give a width of 100. Text in a
    // box is always anti-aliased and never enlarges the image automatically.
    DoTextOut(TextArgs(Rect.Left, Rect.Top, Rect.Right - Rect.Left, Rect.Bottom - Rect.Top, Text,
                       GivenFont(AFont), Angle, true, false));
}

void TRastrumProc::TextOut(const TRect& Rect, const std::string& Text, const std::string& sFontName,
                           int32_t iFontSize, TColor cFontColor, const TFontStyles& Style, int32_t Angle) {
    DoTextOut(TextArgs(Rect.Left, Rect.Top, Rect.Right - Rect.Left, Rect.Bottom - Rect.Top, Text,
                       BuiltFont(sFontName, iFontSize, cFontColor, Style), Angle, true, false));
}

} // namespace rs
