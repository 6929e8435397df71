// libFuzzer target for the PCX and DCX readers: arbitrary bytes are read as a PCX image from
// a memory stream and from a stream that cannot seek or tell its size (as a pipe, handing
// out odd-sized pieces; both must give the same pixels), and as a DCX. An image that reads
// without the abort flag is written again (stored as 24 bits) and must read back the same.
// Runs at the readers' default pixel budget.
//
// Build and run: see tests/fuzz/CMakeLists.txt (target pcx_fuzz, seeds in corpus/pcx).
#include <cstddef>
#include <cstdint>

#include "codec_fuzz_util.h"
#include "rspcx.h"

using namespace rs;
using namespace rs::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream s;
    FillStream(s, data, size);
    TRSBitmap bitmap;
    TIOParams params;
    FuzzProgress prog;
    ReadPCXStream(s, bitmap, params, static_cast<int64_t>(size), prog.Rec, false);

    // Not even its position is known.
    PipeStream pipe(data, size, 1 + static_cast<int64_t>(size % 509), false);
    TRSBitmap fromPipe;
    TIOParams pipeParams;
    FuzzProgress pipeProg;
    ReadPCXStream(pipe, fromPipe, pipeParams, -1, pipeProg.Rec, false);
    // Compared row by row: a copy of every pixel of a large image cost seconds an input.
    if (pipeProg.Aborting != prog.Aborting || !SameRows(fromPipe, bitmap))
        Fail();

    // The write and read back take images of up to 4 megapixels: larger ones take the same
    // paths of the writer, only slower.
    if (!prog.Aborting && !bitmap.IsEmpty() &&
        int64_t{bitmap.Width()} * bitmap.Height() <= (int64_t{1} << 22)) {
        TIOParams out;
        out.SetPCX_Compression(TIOPCXCompression::ioPCX_UNCOMPRESSED);
        out.SetBitsPerSample(bitmap.PixelFormat() == TRSPixelFormat::rs1g ? 1 : 8);
        out.SetSamplesPerPixel(bitmap.PixelFormat() == TRSPixelFormat::rs1g ? 1 : 3);
        TMemoryStream w;
        FuzzProgress wProg;
        WritePCXStream(w, bitmap, out, wProg.Rec);
        if (wProg.Aborting)
            Fail();
        w.SetPosition(0);
        TRSBitmap back;
        TIOParams backParams;
        ReadPCXStream(w, back, backParams, w.Size(), wProg.Rec, false);
        if (wProg.Aborting || !SameRows(back, bitmap))
            Fail();
    }

    s.SetPosition(0);
    TRSBitmap page;
    TIOParams pageParams;
    pageParams.SetDCX_ImageIndex(size > 4 ? data[4] % 4 : 0);
    FuzzProgress dcxProg;
    ReadDCXStream(s, page, pageParams, dcxProg.Rec, false);
    return 0;
}
