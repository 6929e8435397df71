// The thumbnail view's turns and mirrors (see rsmimageedit.h).
#include <array>

#include "rsmimageedit.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// Pairs an edit with its transform number. ApplyMImageEdit makes the same change on pixels, so a
// new edit needs both a row here and a case there.
struct TEditRow {
    TRSMImageEdit Edit;
    int32_t JpegTransform;
};
constexpr std::array<TEditRow, 4> kEdits{{
    {TRSMImageEdit::rsieFlipHorizontal, 2},
    {TRSMImageEdit::rsieFlipVertical, 3},
    {TRSMImageEdit::rsieRotateRight, 6},
    {TRSMImageEdit::rsieRotateLeft, 8},
}};

} // namespace

void ApplyMImageEdit(TRSBitmap& Bitmap, TRSMImageEdit Edit) {
    switch (Edit) {
    case TRSMImageEdit::rsieFlipHorizontal:
        Bitmap.Flip(TFlipDir::fdHorizontal);
        break;
    case TRSMImageEdit::rsieFlipVertical:
        Bitmap.Flip(TFlipDir::fdVertical);
        break;
    case TRSMImageEdit::rsieRotateRight:
        // Positive angles turn counter-clockwise, so a right turn is -90 and pairs with transform
        // 6, a left turn is 90 and pairs with 8.
        Bitmap.Rotate(-90, TRSAntialiasMode::rsrNone, clBlack);
        break;
    case TRSMImageEdit::rsieRotateLeft:
        Bitmap.Rotate(90, TRSAntialiasMode::rsrNone, clBlack);
        break;
    }
}

int32_t LosslessJpegTransformOf(TRSMImageEdit Edit) {
    for (const TEditRow& r : kEdits)
        if (r.Edit == Edit)
            return r.JpegTransform;
    // No row matched: 0 stands for no transform, as no row uses it.
    return 0;
}

} // namespace rs
