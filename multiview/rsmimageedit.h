#pragma once
// The turns and mirrors of the thumbnail view's edit commands, on a picture and as the
// lossless JPEG transform of the same change.
#include <cstdint>

namespace rs {

class TRSBitmap;

enum class TRSMImageEdit : uint8_t { rsieFlipHorizontal, rsieFlipVertical, rsieRotateRight, rsieRotateLeft };

// Does Edit on Bitmap (a quarter turn keeps every pixel; nothing is filled).
void ApplyMImageEdit(TRSBitmap& Bitmap, TRSMImageEdit Edit);
// The lossless JPEG transform of Edit (2 mirror left-right, 3 top-bottom, 6 a quarter turn
// clockwise, 8 counter-clockwise).
int32_t LosslessJpegTransformOf(TRSMImageEdit Edit);

} // namespace rs
