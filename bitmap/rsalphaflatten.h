// A picture with transparency saved to a format that has none: the one rule every such writer
// follows (docs/decisions/alpha-on-save-to-formats-without-alpha.md).
#pragma once

#include <memory>

namespace rs {

class TRSBitmap;
struct TProgressRec;

// The picture a writer of a format without transparency stores. Bitmap itself when it has no
// alpha channel or its alpha channel is opaque everywhere; otherwise Copy, made here, without
// alpha channel: every sample merged over white as RemoveAlphaChannel merges 24-bit colour
// (white + floor((sample - white) x alpha / 256), alpha widened to 16 bits for 16-bit
// samples), so a fully transparent pixel is white. Grey (1, 8 and 16 bits), 24-bit and
// 48-bit colour keep their layout; other layouts become 24-bit colour first. Bitmap is never
// changed. nullptr when the copy cannot be made (memory short): the writer then fails.
TRSBitmap* FlattenedOntoWhite(TRSBitmap& Bitmap, std::unique_ptr<TRSBitmap>& Copy);

// A writer's start: the picture FlattenedOntoWhite gives, or nullptr with Progress's abort flag
// raised when the picture is empty or its copy cannot be made.
TRSBitmap* OpaquePictureToWrite(TRSBitmap& Picture, std::unique_ptr<TRSBitmap>& Copy, TProgressRec& Progress);

} // namespace rs
