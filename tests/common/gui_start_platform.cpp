// Linked into the platform's test program: starts the platform's GUI part (canvases over
// QPainter, the drawing back end, the desktop's icons) before main.
#include "guiplatform.h"

namespace {
const bool kGuiStarted = (rs::RegisterGuiPlatform(), true);
} // namespace
