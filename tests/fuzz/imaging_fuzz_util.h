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

// The fuzz target of a writable format: Data read every way as FileType, and an image of
// at most 4 MP written losslessly must read back the same (pixels and alpha).
inline int ImagingLosslessRoundTrip(const uint8_t* Data, size_t Size, int32_t FileType) {
    TRSBitmap image;
    if (!ReadImagingEveryWay(Data, Size, FileType, image) ||
        int64_t{image.Width()} * image.Height() > (1 << 22))
        return 0;
    TIOParams out;
    out.SetHDP_Lossless(true);
    TMemoryStream w;
    FuzzProgress wProg;
    WriteImagingLayerStream(w, FileType, image, out, wProg.Rec);
    if (wProg.Aborting)
        Fail();
    w.SetPosition(0);
    TRSBitmap back;
    TIOParams backParams;
    ReadImagingLayerStream(w, FileType, back, backParams, wProg.Rec, false);
    TRSBitmap* a = image.AlphaChannelOpt();
    TRSBitmap* b = back.AlphaChannelOpt();
    if (wProg.Aborting || !SameRows(image, back) || (a && (!b || !SameRows(*a, *b))))
        Fail();
    return 0;
}

} // namespace rs::fuzz
