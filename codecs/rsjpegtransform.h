#pragma once
// Lossless JPEG transforms: rotations, mirrors, transposition and crops done on the DCT
// coefficients, so the image loses nothing (no decoding, no new quantisation), and the
// same for files, rewritten in place.
//
// Transform codes: 0 none (the coefficients written again), 1 crop to CropRect, 2 mirror
// left-right, 3 mirror top-bottom, 4 transpose (across the top-left to bottom-right
// diagonal), 5 transverse (across the other diagonal), 6 rotate 90 degrees clockwise,
// 7 rotate 180, 8 rotate 270 clockwise. Edge blocks that cannot be moved exactly (the
// partial iMCU column or row a mirror would bring to the other side) are always cut off.
// A crop moves its top-left corner up and left to the iMCU grid (8 or 16 pixels) and
// grows by that much.
//
// CopyMarkers: 0 none, 1 comments, 2 comments and APP0..APP15 (a "JFIF" APP0 and an
// "Adobe" APP14 are left to the output's own). GrayScale keeps only the luminance of a
// YCbCr JPEG. UpdateEXIF: the EXIF of the result gets orientation 1 (not for a crop) and a
// new 160 x 160 thumbnail, through the I/O component (which needs the JPEG codec
// registered).
//
// A JPEG whose data are damaged or cut short (no EOI, entropy data the library has to
// patch over) is refused: a transform would write the damage as the file's own image.
#include <cstdint>
#include <string>

#include "classes.h"
#include "graphics_types.h"
#include "rsdefs.h"

namespace rs {

// CropRect is inclusive: left, top, right, bottom (width right - left + 1). Success is the
// abort flag of Progress staying clear (a record without one gets a private flag). Stream
// and library errors set the flag; the output then holds whatever was written before.
// Raises ERSJpegException only when the external-library engine is chosen (missing).
void JPEGLosslessTransform(TStream& InStream, TStream& OutStream, TProgressRec& Progress, int32_t Transform,
                           bool GrayScale, int32_t CopyMarkers, const TRect& CropRect, bool UpdateEXIF);

// The transform between two streams; true when it succeeded.
bool TransformJpegStream(TStream& Source, TStream& Dest, uint8_t Transform, bool GrayScale,
                         uint8_t CopyMarkers, const TRect& CropRect, bool UpdateEXIF);

// The transform of one file into another. DestName is written safely: a new file beside
// it replaces it only when the transform succeeded (an existing DestName keeps its
// permissions and owner), so a failure, a full disk or a killed process leave it as it was
// and no temporary file behind. DestName may be SourceName. False when SourceName cannot
// be opened, DestName cannot be created or replaced, or the transform fails.
bool TransformJpegFileToFile(const std::string& SourceName, const std::string& DestName, uint8_t Transform,
                             bool GrayScale, uint8_t CopyMarkers, const TRect& CropRect, bool UpdateEXIF);

// Transforms a file in place (TransformJpegFileToFile onto itself): the file keeps its
// content, name, permissions and owner unless the transform succeeds. A read-only file
// (no write permission for its owner, or none for this process) is refused unless
// AllowReadOnly; allowed, it is replaced and stays read-only.
bool TransformJpegFile(const std::string& FileName, uint8_t Transform, bool GrayScale, uint8_t CopyMarkers,
                       const TRect& CropRect, bool UpdateEXIF, bool AllowReadOnly);

// True when the file is read-only in the sense above.
bool JpegFileIsReadOnly(const std::string& FileName);

} // namespace rs
