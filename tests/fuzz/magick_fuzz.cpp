// libFuzzer target for the bridge to the external imaging library: arbitrary bytes are read
// through the row the library's magic names (if any) and through one row picked by the size,
// for the parameters only and whole, from memory and through a pipe; the page count is asked
// too. Rows whose coders run other programs (PCL, PDF, PostScript, XPS, the videos) are left
// out. An image that reads is written as MIFF and must read back the same.
//
// Build and run: see tests/fuzz/CMakeLists.txt (target magick_fuzz, seeds in corpus/magick).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec_fuzz_util.h"
#include "rsmagick.h"

using namespace rs;
using namespace rs::fuzz;

namespace {

bool MagickFuzzRowRuns(int32_t Type) {
    for (const int32_t t : {8195, 8196, 8204, 8208, 8211, 8216})
        if (t == Type)
            return true;
    return false;
}

void MagickFuzzRow(const uint8_t* data, size_t size, int32_t Type) {
    {
        TMemoryStream s;
        FillStream(s, data, size);
        TRSBitmap b;
        TIOParams p;
        p.SetFileType(Type);
        FuzzProgress pr;
        ReadImageMagickStream(s, b, p, pr.Rec, true);
        if (!b.IsEmpty())
            Fail();
        s.SetPosition(0);
        if (GetImageMagickPageCount(s, Type) < 0)
            Fail();
    }
    TRSBitmap bitmap;
    TIOParams params;
    const bool read = ReadFromMemoryAndPipe(
        data, size, size % 2 == 1,
        [Type](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Pr) {
            P.SetFileType(Type);
            ReadImageMagickStream(S, B, P, Pr, false);
        },
        bitmap, params);
    if (!read || int64_t{bitmap.Width()} * bitmap.Height() > (int64_t{1} << 20) ||
        bitmap.PixelFormat() != TRSPixelFormat::rs24RGB || bitmap.HasAlphaChannel())
        return;
    TIOParams out;
    out.SetFileType(8206);
    TMemoryStream w;
    FuzzProgress wp;
    WriteImageMagickStream(w, bitmap, out, wp.Rec);
    if (wp.Aborting)
        Fail();
    w.SetPosition(0);
    TRSBitmap back;
    TIOParams bp;
    bp.SetFileType(8206);
    ReadImageMagickStream(w, back, bp, wp.Rec, false);
    if (wp.Aborting || !SameRows(back, bitmap))
        Fail();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!ImageMagickAvailable())
        Fail();
    std::vector<int32_t> rows;
    TMemoryStream s;
    FillStream(s, data, size);
    for (int i = 0; i < ImageMagickFormatCount; ++i) {
        const int32_t t = ImageMagickFormats()[i].FileType;
        if (!MagickFuzzRowRuns(t) && TryImageMagickStream(s, t))
            rows.push_back(t);
        if (s.Position() != 0)
            Fail();
    }
    const int32_t bySize = ImageMagickFormats()[size % ImageMagickFormatCount].FileType;
    if (!MagickFuzzRowRuns(bySize) && (rows.empty() || rows[0] != bySize))
        rows.push_back(bySize);
    for (const int32_t t : rows)
        MagickFuzzRow(data, size, t);
    return 0;
}
