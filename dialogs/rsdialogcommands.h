#pragma once
// The I/O component's dialogs as rows of the command registry (rscommands.h),
// "iodialogs.<command>", category "iodialogs", captioned with message words: the image's
// save properties ("iodialogs.ImageSaveProperties") and the print preview
// ("iodialogs.PrintPreview"), run on an I/O component or an image view (its component) with
// an image. RegisterDialogsUnit registers them.
namespace rs {

void RegisterDialogCommands();

} // namespace rs
