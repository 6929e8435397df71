// libFuzzer target for what the I/O component itself reads of outside bytes: the 12-byte
// stream block headers of TIFF, JPEG and PCX data ("TIFF", "JFIF", "PCX2", the legacy
// "PCX"), the detection path of LoadFromStream and ParamsFromStream, and the JPEG
// metadata markers a JPEG save rewrites (the APP13 resolution resource, IPTC, XMP).
//
// A stand-in codec for the built-in codes reads what the component hands it and checks
// that the data length it is given lies within the stream; after every block load the
// stream position must lie within the stream.
//
// Input: byte 0 holds the options (bit 0 stream headers, bit 1 relative streams, bit 2
// a JPEG save with the rest of the input as APP13 and APP1 markers), the rest is the
// stream.
//
// Build and run (from the repository root):
//   cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
//     -DRS_FUZZ=ON -DRS_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
//   cmake --build build/fuzz --target rastrumio_fuzz
//   build/fuzz/tests/fuzz/rastrumio_fuzz -max_total_time=600 -rss_limit_mb=2048 tests/fuzz/corpus/rastrumio
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_check.h"
#include "rastrumio.h"
#include "rscodecs_register.h"
#include "rsformats.h"
#include "rsformats_records.h"
#include "rsmarkers.h"
#include "rspdfwrite_records.h"
#include "rssettings.h"
#include "rsxbitmaps.h"

using namespace rs;

namespace {

using rs::fuzz::Fail;

// Reads the data it is given as a tiny image: a width and height byte, then that many
// grey bytes; checks the data length against the stream.
TRSIOCodec StandInCodec() {
    TRSIOCodec c;
    c.Read = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Progress, bool Preview,
                TRSCodecReadArgs& Args) {
        const int64_t left = S.Size() - S.Position();
        if (left < 0)
            Fail();
        if (Args.DataLength > left)
            Fail();
        uint8_t wh[2];
        if (S.Read(wh, 2) != 2 || wh[0] == 0 || wh[1] == 0) {
            if (Progress.Aborting)
                *Progress.Aborting = true;
            return;
        }
        P.SetWidth(wh[0]);
        P.SetHeight(wh[1]);
        if (Preview)
            return;
        if (!B.Allocate(wh[0], wh[1], TRSPixelFormat::rs8g))
            return;
        for (int32_t y = 0; y < wh[1]; ++y) {
            if (S.Read(B.GetScanLine(y), wh[0]) != wh[0]) {
                if (Progress.Aborting)
                    *Progress.Aborting = true;
                return;
            }
        }
        Args.PageCount = 1;
    };
    c.Write = [](TStream& S, TRSBitmap&, TIOParams&, TProgressRec&, TRSCodecWriteArgs&) {
        const uint8_t b = 0;
        S.WriteBuffer(&b, 1);
    };
    return c;
}

void CheckPosition(TStream& S) {
    const int64_t p = S.Position();
    if (p < 0 || p > S.Size())
        Fail();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Every format's record, and the stand-in as the only routines (of TIFF, JPEG and PCX).
    RegisterFormatsRecordUnit();
    RegisterPDFWriteRecordUnit();
    RegisterFormatRecords();
    for (const TRSFormatDescriptor* r : FormatRecords())
        UnregisterIOCodec(r->FileType);
    FillFileFormats();
    for (int32_t code : {1, 3, 4})
        RegisterIOCodec(code, StandInCodec());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1)
        return 0;
    const uint8_t opts = Data[0];
    const std::vector<uint8_t> body(Data + 1, Data + Size);
    GetGlobalSettings()->SetUseRelativeStreams((opts & 2) != 0);

    TRastrumIO io;
    io.SetStreamHeaders((opts & 1) != 0);
    TBytesStream s(body);
    try {
        io.LoadFromStreamTIFF(s);
        CheckPosition(s);
        s.SetPosition(0);
        io.LoadFromStreamJpeg(s);
        CheckPosition(s);
        s.SetPosition(0);
        io.LoadFromStreamPCX(s);
        CheckPosition(s);
        s.SetPosition(0);
        io.LoadFromStream(s, 0);
        CheckPosition(s);
        s.SetPosition(0);
        io.ParamsFromStream(s, 0);
        CheckPosition(s);
    } catch (const ERSException&) {
        // Formats of subsystems this build does not have.
    }

    // Markers as a JPEG file brings them: the input as APP13 and as APP1.
    if ((opts & 4) != 0 && !body.empty()) {
        TRSBitmap b(2, 2, TRSPixelFormat::rs24RGB);
        auto w = TRastrumIO::CreateFromBitmap(&b);
        TIOParams& p = w->Params();
        const auto n = static_cast<uint16_t>(std::min<size_t>(body.size(), 65533));
        p.JPEG_MarkerList()->AddMarker(JPEG_APP13, body.data(), n);
        p.JPEG_MarkerList()->AddMarker(JPEG_APP1, body.data(), n);
        const int64_t off = IsXMPBlock(body.data(), static_cast<int64_t>(body.size()));
        if (off == 0 || off > static_cast<int64_t>(body.size()))
            Fail();
        ReadXMPBlock(body.data(), static_cast<int64_t>(body.size()), p);
        p.IPTC_Info()->SetUserChanged(true);
        TBytesStream out;
        w->SaveToStreamJpeg(out);
    }
    return 0;
}
