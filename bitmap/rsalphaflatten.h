// A picture with transparency saved to a format that has none: the one rule every such writer
// follows (docs/decisions/alpha-on-save-to-formats-without-alpha.md).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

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

// Whether TRSOverWhiteRows can give Picture's rows merged over white one at a time: it has no
// alpha channel, an opaque one, or an alpha channel of one byte a pixel at its size on a layout
// the rule keeps (grey of 1, 8 and 16 bits, 24- and 48-bit colour). Otherwise a writer takes
// FlattenedOntoWhite's picture.
bool OverWhiteRowsFit(TRSBitmap& Picture);

// The rows of the picture FlattenedOntoWhite gives, made one at a time into one row buffer, for
// a writer that walks the picture row by row: it holds a row instead of a merged copy of the
// whole picture, and stores the same bytes. Only for a picture OverWhiteRowsFit accepts.
class TRSOverWhiteRows {
  public:
    explicit TRSOverWhiteRows(TRSBitmap& Picture);

    // Row Y (0 = top) of the merged picture in Picture's own layout: Picture's row itself
    // where nothing is to merge, else the row buffer; valid until the next call. nullptr for
    // a row the picture cannot give.
    const void* Row(int32_t Y);

  private:
    TRSBitmap& fPicture;
    TRSBitmap* fAlpha; // nullptr: nothing to merge
    std::vector<uint8_t> fRow;
};

} // namespace rs
