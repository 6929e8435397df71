#pragma once
// Small helpers the painter's drawing, brush and edit commands share: the undo images of
// the image layer, the captions made of a word and the undo count, the opacity and grey
// values of the option pages.
#include <cstdint>
#include <string>

#include "graphics_types.h"
#include "rsdefs.h"

namespace rs {

class TRastrumProc;

// The image is layer 0 of the canvas view, also while the brush layer is current.
constexpr int32_t kImageLayer = 0;

// The view's cursor numbers the painter's tools show.
constexpr int32_t kCursorZoom = 1779;
constexpr int32_t kCursorErase = 1781;
constexpr int32_t kCursorPen = 1783;
constexpr int32_t kCursorCross = 1784;
constexpr int32_t kCursorToolUp = 1785;
constexpr int32_t kCursorOneShotDone = 1797;
constexpr int32_t kCursorFill = 1799;
constexpr int32_t kCursorPolygon = 1803;
constexpr int32_t kCursorEllipseSel = 1804;
constexpr int32_t kCursorPicker = 1806;
constexpr int32_t kCursorRectSel = 1808;

// A caption of the form "<Word><undo count>": Word already ends with its space.
std::string UndoCaption(const TRastrumProc& Proc, const std::string& Word);

// Records an undo image of the image layer (not of the current layer). ClearRedo empties
// the redo list after it.
void RecordImageUndo(TRastrumProc& Proc, const std::string& Caption, bool ClearRedo);

// The opacity edit's percentage as an alpha value: Percent x 255 div 100, truncated and
// kept within 0..255. The text is converted strictly: not a whole number raises
// EConvertError.
int32_t OpacityToAlpha(const std::string& PercentText);

// The grey colour g, g, g (g kept within 0..255) that an alpha channel is drawn with.
TColor GreyColor(int32_t G);

} // namespace rs
