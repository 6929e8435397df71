// Linked into the test and benchmark programs that draw: starts the GUI part of foundation
// and of the platform (canvases over QPainter, the drawing back end, the desktop's icons,
// the display queries of the start chain) before main, as a drawing program does first.
#include "rsutils_gui.h"

namespace {
const bool kGuiStarted = (rs::RegisterFoundationGui(), true);
} // namespace
