// libFuzzer target for the JPEG marker walker and the metadata injections: arbitrary bytes
// are measured (GetJPEGLength, JPEGHasEOI) and copied with a new IPTC block and a new EXIF
// block, from a memory stream and from a stream that cannot seek or tell its size (a pipe
// handing out odd-sized pieces): both must give the same result and bytes. A successful
// IPTC injection injected again must give the same bytes.
//
// Build and run: see tests/fuzz/CMakeLists.txt (target jpegmarkers_fuzz, seeds in
// corpus/jpegmarkers).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec_fuzz_util.h"
#include "rsjpegmarkers.h"
#include "rsmarkers.h"

using namespace rs;
using namespace rs::fuzz;

namespace {

std::vector<uint8_t> Content(TMemoryStream& S) {
    const auto* p = static_cast<const uint8_t*>(S.Memory());
    return std::vector<uint8_t>(p, p + S.Size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream s;
    FillStream(s, data, size);
    const int64_t length = GetJPEGLength(s);
    if (length < 0 || length > static_cast<int64_t>(size) || s.Position() != 0)
        Fail();
    if (JPEGHasEOI(s) && (length < 2 || data[length - 2] != 0xFF || data[length - 1] != 0xD9))
        Fail();

    TRSIPTCInfoList list;
    list.AddStringItem(2, 25, "fuzz");
    list.AddStringItem(2, 120, size > 0 ? std::string(data[0] % 64, 'c') : std::string());
    TIOParams params;
    params.SetEXIF_HasEXIFData(size > 1 && (data[1] & 1));
    params.SetEXIF_Artist("fuzz");

    // IPTC from memory and from a pipe.
    TMemoryStream out;
    FuzzProgress prog;
    const bool ok = InjectJPEGIPTCStream(s, out, list, prog.Rec);
    PipeStream pipe(data, size, 1 + static_cast<int64_t>(size % 509), false);
    TMemoryStream pipeOut;
    FuzzProgress pipeProg;
    if (InjectJPEGIPTCStream(pipe, pipeOut, list, pipeProg.Rec) != ok || Content(pipeOut) != Content(out))
        Fail();
    if (ok) {
        TMemoryStream again;
        out.SetPosition(0);
        FuzzProgress againProg;
        if (!InjectJPEGIPTCStream(out, again, list, againProg.Rec) || Content(again) != Content(out))
            Fail();
    }

    // EXIF likewise.
    s.SetPosition(0);
    TMemoryStream exifOut;
    FuzzProgress exifProg;
    const bool exifOk = InjectJPEGEXIFStream(s, exifOut, params, exifProg.Rec);
    PipeStream pipe2(data, size, 1 + static_cast<int64_t>(size % 311), false);
    TMemoryStream pipeExif;
    FuzzProgress pipeExifProg;
    if (InjectJPEGEXIFStream(pipe2, pipeExif, params, pipeExifProg.Rec) != exifOk ||
        Content(pipeExif) != Content(exifOut))
        Fail();
    return 0;
}
