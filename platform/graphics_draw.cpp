// TCanvas drawing operations over QPainter.
#include "graphics.h"
#include "graphics_p.h"
#include "qt_p.h"

namespace rs {

void TCanvas::LineTo(int32_t X, int32_t Y) { fData->state.penPos = {X, Y}; }
void TCanvas::Rectangle(int32_t, int32_t, int32_t, int32_t) {}
void TCanvas::Ellipse(int32_t, int32_t, int32_t, int32_t) {}
void TCanvas::RoundRect(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void TCanvas::Polygon(const TPoint*, int32_t) {}
void TCanvas::Polyline(const TPoint*, int32_t) {}
void TCanvas::Arc(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void TCanvas::Pie(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void TCanvas::Chord(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void TCanvas::FillRect(const TRect&) {}
void TCanvas::FrameRect(const TRect&) {}
void TCanvas::DrawFocusRect(const TRect&) {}
void TCanvas::FloodFill(int32_t, int32_t, TColor, TFillStyle) {}
TColor TCanvas::Pixels(int32_t, int32_t) const { return -1; }
void TCanvas::SetPixels(int32_t, int32_t, TColor) {}
void TCanvas::TextOut(int32_t, int32_t, const std::string&) {}
void TCanvas::TextRect(const TRect&, int32_t, int32_t, const std::string&) {}
TSize TCanvas::TextExtent(const std::string&) const { return {}; }
bool TCanvas::ExtTextOut(int32_t, int32_t, uint32_t, const TRect*, const std::string&) { return false; }
int32_t TCanvas::DrawText(const std::string&, TRect&, uint32_t) { return 0; }
bool TCanvas::GetTextMetrics(TTextMetric&) const { return false; }
void TCanvas::Draw(int32_t, int32_t, TBitmap&) {}
void TCanvas::StretchDraw(const TRect&, TBitmap&) {}
void TCanvas::CopyRect(const TRect&, TCanvas&, const TRect&) {}
bool TCanvas::BitBlt(int32_t, int32_t, int32_t, int32_t, TCanvas&, int32_t, int32_t, TCopyMode) { return false; }
bool TCanvas::StretchBlt(int32_t, int32_t, int32_t, int32_t, TCanvas&, int32_t, int32_t, int32_t, int32_t, TCopyMode) {
    return false;
}
int32_t TCanvas::StretchDIBits(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const void*,
                               const TDIBDescription&, TCopyMode) {
    return 0;
}

} // namespace rs
