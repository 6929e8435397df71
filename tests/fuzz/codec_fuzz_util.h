#pragma once
// Steps shared by the codec fuzz harnesses: failing loudly, a progress record with its own
// abort flag, a stream that behaves as a pipe (the suites' one, from tests/common), and the
// pixel comparisons of a read-back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "classes.h"
#include "rsdefs.h"
#include "rsioparams.h"
#include "rsmask.h"
#include "rsxbitmaps.h"

#include "../common/trickle_stream.h"
#include "fuzz_check.h"

namespace rs::fuzz {

using rs::test::PipeStream;

// A progress record whose abort flag starts cleared. Not copyable: the record points at
// the flag.
struct FuzzProgress {
    bool Aborting = false;
    TProgressRec Rec;
    FuzzProgress() { Rec.Aborting = &Aborting; }
    FuzzProgress(const FuzzProgress&) = delete;
    FuzzProgress& operator=(const FuzzProgress&) = delete;
};

// A memory stream holding a copy of the bytes, positioned at their start.
inline void FillStream(TMemoryStream& S, const uint8_t* Data, size_t Size) {
    if (Size > 0)
        S.WriteBuffer(Data, static_cast<int64_t>(Size));
    S.SetPosition(0);
}

// The bytes of a row that hold pixels (no padding).
inline size_t UsedRowBytes(TRSBitmap& B) {
    return static_cast<size_t>(CalcRowLength(B.Width(), B.BitCount(), 8));
}

// True when both bitmaps have the same size and pixel format and the same pixels.
inline bool SameRows(TRSBitmap& A, TRSBitmap& B) {
    if (A.Width() != B.Width() || A.Height() != B.Height() || A.PixelFormat() != B.PixelFormat())
        return false;
    const size_t used = UsedRowBytes(A);
    for (int32_t y = 0; y < A.Height(); ++y)
        if (std::memcmp(A.GetScanLine(y), B.GetScanLine(y), used) != 0)
            return false;
    return true;
}

// Same size and the same colour at every pixel, whatever the two pixel formats.
inline bool SameColours(TRSBitmap& A, TRSBitmap& B) {
    if (A.Width() != B.Width() || A.Height() != B.Height())
        return false;
    for (int32_t y = 0; y < A.Height(); ++y)
        for (int32_t x = 0; x < A.Width(); ++x)
            if (!(A.GetPixels(x, y) == B.GetPixels(x, y)))
                return false;
    return true;
}

// The pixel bytes of every row, each followed by its mask row when a mask is given.
inline std::vector<uint8_t> Pixels(TRSBitmap& B, TRSMask* Mask = nullptr) {
    std::vector<uint8_t> v;
    const size_t used = UsedRowBytes(B);
    for (int32_t y = 0; y < B.Height(); ++y) {
        const auto* row = static_cast<const uint8_t*>(B.GetScanLine(y));
        v.insert(v.end(), row, row + used);
        if (Mask) {
            const auto* a = static_cast<const uint8_t*>(Mask->GetScanLine(y));
            v.insert(v.end(), a, a + B.Width());
        }
    }
    return v;
}

// Reads Data from memory into B (P's NativePixelFormat = Native) with Read(stream, bitmap,
// params, progress), then again through a pipe handing out 7 bytes at a time, and fails when
// the memory read runs past the data or the two reads differ. True when the read gave an
// image.
template <class TRead>
bool ReadFromMemoryAndPipe(const uint8_t* Data, size_t Size, bool Native, TRead Read, TRSBitmap& B,
                           TIOParams& P) {
    TMemoryStream s;
    FillStream(s, Data, Size);
    P.SetNativePixelFormat(Native);
    FuzzProgress pr;
    Read(s, B, P, pr.Rec);
    if (s.Position() > static_cast<int64_t>(Size))
        Fail("the read from memory went past the data");
    TRSBitmap piped;
    TIOParams pp;
    pp.SetNativePixelFormat(Native);
    FuzzProgress ppr;
    PipeStream pipe(Data, Size, 7);
    Read(pipe, piped, pp, ppr.Rec);
    if (ppr.Aborting != pr.Aborting) {
        std::fprintf(stderr, "fuzz harness: memory read %s, pipe read %s\n",
                     pr.Aborting ? "aborted" : "ended", ppr.Aborting ? "aborted" : "ended");
        Fail("the reads from memory and through a pipe ended differently");
    }
    if (!SameRows(B, piped)) {
        std::fprintf(stderr, "fuzz harness: memory read %d x %d, pipe read %d x %d\n", B.Width(), B.Height(),
                     piped.Width(), piped.Height());
        Fail("the reads from memory and through a pipe gave other pixels");
    }
    return !pr.Aborting && !B.IsEmpty();
}

} // namespace rs::fuzz
