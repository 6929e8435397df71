// libFuzzer target for the GIF reader and the frame editors: arbitrary bytes are read as a
// GIF (frames 0 and 1, pixels and parameters only, native palette or true colour); a frame
// that reads without the abort flag is written again and must read back with the same
// colours. The editors (count, remove, insert, screen and looping) run on copies, and
// what they leave must read without harm. The I/O component composes frame 0, 1 or 2 on the
// logical screen, as a user's load does, at the readers' default limits.
//
// Build and run: see tests/fuzz/CMakeLists.txt (target gif_fuzz, seeds in corpus/gif).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "codec_fuzz_util.h"
#include "frames_fuzz_util.h"
#include "rastrumio.h"
#include "rscodecs_register.h"
#include "rsgif.h"
#include "rsimagecheck.h"
#include "rsstartup.h"

using namespace rs;
using namespace rs::fuzz;

namespace {

// Reads frame Index of the GIF in S from its start.
void ReadFrame(TStream& S, int32_t Index, bool Native, bool ParamsOnly, TRSBitmap& B, TIOParams& P,
               std::unique_ptr<TRSMask>& Mask, bool& Aborted) {
    S.SetPosition(0);
    FuzzProgress prog;
    P.SetNativePixelFormat(Native);
    P.SetGIF_ImageIndex(Index);
    int32_t frames = 0;
    ReadGIFStream(S, B, frames, P, prog.Rec, ParamsOnly, Mask, false);
    if (frames < 0 || P.ImageCount() != frames)
        Fail();
    if (Mask && (Mask->Width() != B.Width() || Mask->Height() != B.Height()))
        Fail();
    Aborted = prog.Aborting;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream s;
    FillStream(s, data, size);

    for (int32_t index : {0, 1}) {
        for (const bool native : {false, true}) {
            TRSBitmap bitmap;
            TIOParams params;
            std::unique_ptr<TRSMask> mask;
            bool aborted = false;
            ReadFrame(s, index, native, false, bitmap, params, mask, aborted);
            TRSBitmap none;
            TIOParams onlyParams;
            std::unique_ptr<TRSMask> noMask;
            bool aborted2 = false;
            ReadFrame(s, index, native, true, none, onlyParams, noMask, aborted2);
            if (!none.IsEmpty() || noMask)
                Fail();
            if (native || aborted || bitmap.IsEmpty() || int64_t{bitmap.Width()} * bitmap.Height() > 100000)
                continue;
            // True colour of at most 256 colours is written exactly.
            TIOParams out;
            out.SetBitsPerSample(bitmap.PixelFormat() == TRSPixelFormat::rs1g ? 1 : 8);
            TMemoryStream w;
            FuzzProgress wProg;
            WriteGIFStream(w, bitmap, out, wProg.Rec);
            if (wProg.Aborting)
                Fail();
            TRSBitmap back;
            TIOParams backParams;
            std::unique_ptr<TRSMask> backMask;
            bool backAborted = false;
            ReadFrame(w, 0, false, false, back, backParams, backMask, backAborted);
            if (backAborted || !SameColours(back, bitmap))
                Fail();
        }
    }

    // The frames as the file holds them: each one alone in a file of its own (as the
    // multi-image component reads later frames) decodes as it does in the whole file, and the
    // frames copied one after another make a file of as many frames.
    {
        std::vector<uint8_t> header;
        std::vector<TGIFRawFrame> raw;
        s.SetPosition(0);
        const bool isGif = ReadGIFRawFrames(s, header, raw);
        if (!isGif && (!header.empty() || !raw.empty()))
            Fail();
        TMemoryStream copy;
        int64_t trailer = -1;
        for (size_t k = 0; k < raw.size() && k < 4; ++k) {
            trailer = WriteGIFRawFrame(copy, k == 0 ? &header : nullptr, trailer, raw[k], 7);
            if (trailer < 0)
                break;
        }
        if (trailer >= 0) {
            int32_t seen = 0;
            copy.SetPosition(0);
            if (RemoveGIFFrameStream(copy, -1, false, &seen) !=
                std::min<int32_t>(4, static_cast<int32_t>(raw.size())))
                Fail();
        }
        for (size_t k = 0; k < raw.size() && k < 2; ++k) {
            TMemoryStream one;
            one.WriteBuffer(header.data(), static_cast<int64_t>(header.size()));
            one.WriteBuffer(raw[k].Bytes.data(), static_cast<int64_t>(raw[k].Bytes.size()));
            const uint8_t end = 0x3B;
            one.WriteBuffer(&end, 1);
            TRSBitmap whole, alone;
            TIOParams pw, pa;
            std::unique_ptr<TRSMask> mw, ma;
            bool aw = false, aa = false;
            ReadFrame(s, static_cast<int32_t>(k), false, false, whole, pw, mw, aw);
            ReadFrame(one, 0, false, false, alone, pa, ma, aa);
            if (aw != aa || (!aw && (!SameColours(whole, alone) || !mw != !ma)))
                Fail();
        }
    }

    // The editors on copies of the bytes.
    int32_t seen = 0;
    s.SetPosition(0);
    const int32_t kept = RemoveGIFFrameStream(s, -1, false, &seen);
    if (kept != seen || s.Size() != static_cast<int64_t>(size))
        Fail();
    for (int step = 0; step < 3; ++step) {
        TMemoryStream c;
        FillStream(c, data, size);
        FuzzProgress prog;
        if (step == 0) {
            RemoveGIFFrameStream(c, 0, true);
        } else if (step == 1) {
            UpdateGIFScreenAndLoopStream(c, static_cast<int32_t>(size), 3, 70000);
        } else {
            TRSBitmap frame;
            if (!frame.Allocate(3, 2, TRSPixelFormat::rs24RGB))
                Fail();
            TIOParams p;
            p.SetGIF_ImageIndex(static_cast<int32_t>(size % 3));
            InsertGIFStream(c, frame, p, prog.Rec);
        }
        TRSBitmap b;
        TIOParams p;
        std::unique_ptr<TRSMask> m;
        bool aborted = false;
        ReadFrame(c, 0, false, false, b, p, m, aborted);
    }

    // Frames composed by the component (the codecs registered once, for the process).
    static const bool started = [] {
        RegisterCodecsUnits();
        static TRSStaticUnitsScope units;
        return true;
    }();
    (void)started;
    ReadFramesAsBytes(data, size, ft::GIF, 3);
    s.SetPosition(0);
    TRastrumIO io;
    io.Params().SetGIF_ImageIndex(static_cast<int32_t>(size % 3));
    const int32_t frames = io.LoadFromStreamGIF(s);
    if (!io.Aborting() && (frames <= 0 || io.RSBitmap()->IsEmpty()))
        Fail();
    return 0;
}
