#pragma once
// The one Qt application object of the process.
//
// Every platform unit that needs Qt's GUI side (fonts, text, painting, dialogs, the
// clipboard) calls EnsureGuiApplication first. Qt GUI objects (the application, fonts,
// painters on screen devices, dialogs) belong to the main thread: call it, and use those
// units, from the main thread only.

namespace rs {

// Creates the application object (a widgets application, so dialogs work) when none
// exists yet; later calls return at once. When neither DISPLAY nor WAYLAND_DISPLAY is set
// and QT_QPA_PLATFORM is unset, the headless "offscreen" platform is chosen, so the
// library works in services and tests without a display. An application object made by
// the program itself (before the first call) is used as it is. Either way the event loop
// then runs the work threads hand to the main thread (RunThreadWorkInEventLoop).
void EnsureGuiApplication();

// Makes the application's event loop run what threads queue for the main thread
// (TThread::Queue, Synchronize, a finished thread's OnTerminate): each handing-over posts
// one CheckSynchronize to the application. EnsureGuiApplication calls it; a program that
// replaced the hook (SetWakeMainThread) calls it again to restore it.
void RunThreadWorkInEventLoop();

// True when a Qt application object (ours or the program's) exists.
bool GuiApplicationExists();

// Creates the application object when needed and tells whether its platform has no user
// to answer a window ("offscreen", "minimal"): a modal window would wait for ever there.
bool NoUserCanAnswer();

// Handles the application's pending window-system events for about Milliseconds (serving
// the clipboard to other programs, for example). Main thread only; nothing without an
// application object.
void ProcessGuiEvents(int Milliseconds);

} // namespace rs
