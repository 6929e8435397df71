// libFuzzer target for the DICOM reader: arbitrary bytes are walked for their tags and
// decoded for the first, a middle and the last frame in both range modes, with the frame's
// stored bytes asked for. A frame that decodes must have the size the parameters give. Tags
// are injected into the input, and the file written must read again.
//
// Build and run: see tests/fuzz/CMakeLists.txt (target dicom_fuzz, seeds in corpus/dicom).
#include <cstddef>
#include <cstdint>

#include "codec_fuzz_util.h"
#include "rsdicom.h"
#include "rsxbitmaps_convert.h"

using namespace rs;
using namespace rs::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started =
        (InstallPixelFormatConversion(), SetDicomDictionaryLookup(&LookupDicomTag), true);
    (void)started;
    TMemoryStream s;
    FillStream(s, data, size);
    int32_t frames = 1;
    for (int pass = 0; pass < 4; ++pass) {
        s.SetPosition(0);
        FuzzProgress prog;
        TDicomReadContext c(s, prog.Rec);
        c.ReadHeader();
        TIOParams params;
        params.SetDICOM_Range(pass % 2 ? TRSDicomRange::rsdrSetBlackWhite : TRSDicomRange::rsdrAdjust);
        c.ReadTags(params);
        TRSBitmap b;
        TMemoryStream stored;
        params.SetImageIndex(pass == 0 ? 0 : pass == 1 ? frames / 2 : frames - 1);
        try {
            c.GetImage(b, params, pass == 3, &stored);
        } catch (const Exception&) {
            continue; // "Unexpected read error": a clean failure
        }
        frames = std::max(1, params.ImageCount());
        if (!prog.Aborting && !b.IsEmpty() && c.ImagePos != -1 &&
            (b.Width() != params.Width() || b.Height() != params.Height()))
            Fail();
        if (pass == 3 && !b.IsEmpty())
            Fail(); // a preview fills only the parameters
    }
    // The page count's walk gives the count the read gives, and leaves the stream where it was.
    {
        s.SetPosition(0);
        FuzzProgress prog;
        TDicomReadContext c(s, prog.Rec);
        c.ReadHeader();
        TIOParams params;
        c.ReadTags(params);
        TRSBitmap b;
        c.GetImage(b, params, true, nullptr);
        s.SetPosition(0);
        if (GetDICOMImageCount(s) != (prog.Aborting ? 0 : params.ImageCount()) || s.Position() != 0)
            Fail();
    }
    // Tag injection reads the same bytes and writes them again.
    s.SetPosition(0);
    TMemoryStream out;
    TRSDicomTags tags;
    tags.AddTag(0x0010, 0x0010, TRSDicomTagType::dvPN, "Fuzz^Name", 9);
    try {
        if (InjectDICOMTags(s, &tags, out)) {
            out.SetPosition(0);
            FuzzProgress prog;
            TIOParams params;
            TRSBitmap b;
            ReadDICOMStream(out, params, b, true, prog.Rec);
            if (prog.Aborting)
                Fail(); // what we wrote must read again
        }
    } catch (const Exception&) {
        // the three refusals of injection, and values too long to write
    }
    return 0;
}
