// DICOM in the I/O component: the reader bound to the format's record, the dictionary
// installed for the tag lists, and the frame count by file name.

#include "rsdicom.h"
#include "rsfileframes.h"
#include "rsformats.h"
#include "rsioinject.h"
#include "rsioparams.h"

namespace rs {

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
    TRSIOCodec c;
    c.Read = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Prog, bool Preview, TRSCodecReadArgs&) {
        ReadDICOMStream(S, P, B, Preview, Prog);
    };
    c.Write = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Prog, TRSCodecWriteArgs&) {
        WriteDICOMStream(S, B, P, Prog);
    };
    RegisterIOCodec(ft::DICOM, c);
    SetDICOMImageCountHook([](const std::string& FileName) { return GetDICOMFileImageCount(FileName); });
    SetDICOMTagsInjector(InjectDICOMTags);
}

void UnregisterDICOMCodec() {
    UnregisterIOCodec(ft::DICOM);
    SetDICOMImageCountHook(nullptr);
    SetDICOMTagsInjector(nullptr);
    SetDicomDictionaryLookup(nullptr);
}

} // namespace rs
