#pragma once
// Writing a thumbnail view's edit back to the image's file (the edit commands with their
// auto-save on).
//
// A turn or a mirror is done again on the file itself, never by writing the view's copy: a
// JPEG file is transformed without loss (its coefficients moved, orientation reset to 1, the
// EXIF thumbnail made again), any other file is read whole at full resolution, edited the
// same way and written in its own format. Only an edit that cannot be done again (an effects
// dialog's) writes the view's copy, read at full resolution.
//
// What is never written: a frame of a multi-frame entry ("::"), a layer file (".rsn",
// ".rastrum"), an entry without a file name and an entry of a disabled view are skipped
// without a word; a file of more than one page or frame (a TIFF, a GIF, a PDF: writing one
// picture would drop the others), a file of a format that cannot be written and a read-only
// file are refused with a message. A failure leaves the file as it was (both writes go
// through a new file that replaces the old one only when complete).
#include <cstdint>
#include <string>

#include "rsmimageedit.h"

namespace rs {

class TRSCustomMView;

// Whether the name's extension (any case) is one of ".jpg", ".jpeg", ".jpe", ".jif".
bool IsJpegFileName(const std::string& FileName);

// Whether entry Index's file may take its edit: false, with Refusal empty, for what is
// skipped silently; false, with Refusal the message, for what is refused (see above).
bool CanAutoSaveImage(TRSCustomMView& View, int32_t Index, std::string* Refusal = nullptr);

// Writes the edit of entry Index to its file; Edit null: the view's copy as it is, with
// JpegQuality > 0 the JPEG quality of a rewritten JPEG file (0: the entry's own). "" when the
// file was written or skipped; otherwise the message of the failure or refusal, and the
// file is as it was. A folder view stops watching its folder while the file is replaced.
std::string AutoSaveImage(TRSCustomMView& View, int32_t Index, const TRSMImageEdit* Edit,
                          int32_t JpegQuality);

} // namespace rs
