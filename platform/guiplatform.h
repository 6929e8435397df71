#pragma once
// The start of the platform's GUI part (rs_platform_gui, over Qt Gui, Widgets and
// PrintSupport). A program that draws, shows windows or dialogs, or asks the desktop for
// icons links the GUI part and calls RegisterGuiPlatform once at start-up, before the first
// canvas: it registers the canvas over QPainter (TBitmap::Canvas, NewCanvas), the drawing
// back end's start (GPStartup) and the desktop's icon loaders. A program that only reads,
// processes and writes images does neither and loads no Qt library.
namespace rs {

// Idempotent; main thread. Creates no Qt object (the GUI application starts on first use).
void RegisterGuiPlatform();

} // namespace rs
