// DICOM in the I/O component: the reader bound to the format's record, the dictionary
// installed for the tag lists, and the frame count by file name.
#include <algorithm>
#include <vector>

#include "rsdicom.h"
#include "rsfileframes.h"
#include "rsformats.h"
#include "rsioparams.h"
#include "rslosslessjpeg.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// A frame of the lossless syntaxes into the bitmap the pixel reader allocated (rs8g, rs16g
// or rs24RGB at the frame's size). The stream is decoded into words whatever its precision
// (12-bit stored data comes with precision 16 as often as 12), then narrowed: samples of the
// 8-bit formats keep their low byte (bits above the stored ones carry no image), colour rows
// are turned from the stream's red-green-blue into our blue-green-red.
bool DecodeLosslessFrame(const uint8_t* Data, int64_t Length, TRSBitmap& Bitmap) {
    const TRSPixelFormat pf = Bitmap.PixelFormat();
    const int32_t comps = pf == rs24RGB ? 3 : 1;
    if ((pf != rs8g && pf != rs16g && pf != rs24RGB) || Length <= 0)
        return false;
    const int32_t w = Bitmap.Width();
    const int32_t h = Bitmap.Height();
    const size_t rowSamples = static_cast<size_t>(w) * comps;
    std::vector<uint16_t> samples(rowSamples * static_cast<size_t>(h));
    TLosslessJPEGTarget t;
    t.Rows = h;
    t.Columns = w;
    t.Components = comps;
    t.Output16 = samples.data();
    t.Capacity = samples.size();
    if (!DecodeLosslessJPEGBuffer(Data, static_cast<size_t>(Length), t))
        return false;
    for (int32_t y = 0; y < h; ++y) {
        const uint16_t* src = samples.data() + rowSamples * static_cast<size_t>(y);
        if (pf == rs16g) {
            std::copy(src, src + rowSamples, static_cast<uint16_t*>(Bitmap.GetScanLine(y)));
            continue;
        }
        uint8_t* dst = static_cast<uint8_t*>(Bitmap.GetScanLine(y));
        if (comps == 1) {
            for (size_t x = 0; x < rowSamples; ++x)
                dst[x] = static_cast<uint8_t>(src[x] & 0xFF);
        } else {
            for (size_t x = 0; x < rowSamples; x += 3) {
                dst[x] = static_cast<uint8_t>(src[x + 2] & 0xFF);
                dst[x + 1] = static_cast<uint8_t>(src[x + 1] & 0xFF);
                dst[x + 2] = static_cast<uint8_t>(src[x] & 0xFF);
            }
        }
    }
    return true;
}

} // namespace

int32_t GetDICOMImageCount(TStream& Stream) {
    const int64_t at = Stream.Position();
    int32_t count = 0;
    try {
        TIOParams params;
        TRSBitmap none;
        bool aborting = false;
        TProgressRec prog;
        prog.Aborting = &aborting;
        ReadDICOMStream(Stream, params, none, true, prog);
        count = aborting ? 0 : params.ImageCount();
    } catch (const Exception&) {
        count = 0;
    }
    Stream.SetPosition(at);
    return count;
}

int32_t GetDICOMFileImageCount(const std::string& FileName) {
    try {
        TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
        return GetDICOMImageCount(f);
    } catch (const Exception&) {
        return 0;
    }
}

void RegisterDICOMCodec() {
    SetDicomDictionaryLookup(&LookupDicomTag);
    SetDicomLosslessDecoder(&DecodeLosslessFrame);
    TRSIOCodec c;
    c.Read = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Prog, bool Preview, TRSCodecReadArgs&) {
        ReadDICOMStream(S, P, B, Preview, Prog);
    };
    c.Write = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Prog, TRSCodecWriteArgs&) {
        WriteDICOMStream(S, B, P, Prog);
    };
    RegisterIOCodec(ft::DICOM, c);
    SetDICOMImageCountHook([](const std::string& FileName) { return GetDICOMFileImageCount(FileName); });
}

void UnregisterDICOMCodec() {
    UnregisterIOCodec(ft::DICOM);
    SetDICOMImageCountHook(nullptr);
    SetDicomLosslessDecoder(nullptr);
    SetDicomDictionaryLookup(nullptr);
}

} // namespace rs
