#pragma once
// The step the imaging layer's harnesses share: arbitrary bytes read as one format, for the
// parameters only and whole, in and out of native mode, from memory and through a pipe.
#include <cstddef>
#include <cstdint>

#include "codec_fuzz_util.h"
#include "rsimaging.h"

namespace rs::fuzz {

// Reads Data as FileType every way; true when the whole read (not native) gave an image,
// which is then in B.
inline bool ReadImagingEveryWay(const uint8_t* Data, size_t Size, int32_t FileType, TRSBitmap& B) {
    {
        TMemoryStream s;
        FillStream(s, Data, Size);
        TRSBitmap none;
        TIOParams p;
        FuzzProgress pr;
        ReadImagingLayerStream(s, FileType, none, p, pr.Rec, true);
        if (!none.IsEmpty())
            Fail();
    }
    bool image = false;
    for (const bool native : {true, false}) {
        TRSBitmap b;
        TIOParams p;
        p.SetImageIndex(static_cast<int32_t>(Size % 3));
        const bool ok = ReadFromMemoryAndPipe(
            Data, Size, native,
            [FileType, &p](TStream& S, TRSBitmap& Bm, TIOParams& P, TProgressRec& Pr) {
                P.SetImageIndex(p.ImageIndex());
                ReadImagingLayerStream(S, FileType, Bm, P, Pr, false);
            },
            b, p);
        if (ok && (b.Width() != p.Width() || b.Height() != p.Height()))
            Fail();
        if (ok && !native) {
            B.Assign(&b);
            image = true;
        }
    }
    return image;
}

} // namespace rs::fuzz
