#pragma once
// The open dialog's thumbnail strip over the multi-image view: the frames of a file of several
// frames as thumbnails in a row, read when shown, played one after the other. The dialogs sit
// floors below this library, so it installs the strip's maker at start-up.
namespace rs {

// Installs the strip as the one the open and save dialogs show (SetOpenDialogStripMaker).
void RegisterOpenDialogStrip();

} // namespace rs
