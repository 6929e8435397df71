// The I/O component's metadata injection into existing files, through the injectors the codecs
// install (rsioinject.h). Every file form reads its input whole first and writes its output
// through a safe save only once the injection succeeded, so a failing injector or an
// interrupted write leaves the file as it was, and an input that is also the output (by any
// name) is read before anything is written.
#include "rastrumio.h"
#include "rsioinject.h"
#include "rsmarkers.h"
#include "rsmessages.h"

namespace rs {

namespace {

// Writes Data whole over FileName: a new file takes its place only when complete.
void SaveWhole(TMemoryStream& Data, const std::string& FileName) {
    TFileStream f(FileName, fmCreate);
    f.WriteBuffer(Data.Memory(), Data.Size());
    f.Commit();
}

} // namespace

template <typename F> bool TRastrumIO::InjectJpegFile(const std::string& FileName, F&& Inject) {
    fAborting = false;
    struct TFinish {
        TRastrumIO* IO;
        ~TFinish() { IO->NotifyFinishWork(); }
    } finish{this};
    TProgressRec prog;
    InitProgress(prog);
    TMemoryStream in;
    in.LoadFromFile(FileName);
    TMemoryStream out;
    out.SetCapacity(in.Size() + 65536);
    in.SetPosition(0);
    SetProgressTask(TRSTask::rstOtherIO);
    if (!Inject(in, out, prog))
        return false;
    out.SetSize(out.Position());
    SaveWhole(out, FileName);
    return true;
}

bool TRastrumIO::InjectJpegIPTC(const std::string& FileName) {
    const TRSJpegIPTCInjector inject = JpegIPTCInjector();
    if (!inject)
        return false;
    return InjectJpegFile(FileName, [&](TStream& In, TStream& Out, TProgressRec& Prog) {
        const TRSIPTCInfoList none;
        return inject(In, Out, Params().IPTC_Info() ? *Params().IPTC_Info() : none, Prog);
    });
}

bool TRastrumIO::InjectJpegIPTCStream(TStream& InputStream, TStream& OutputStream) {
    const TRSJpegIPTCInjector inject = JpegIPTCInjector();
    if (!inject)
        return false;
    TProgressRec prog;
    const TRSIPTCInfoList none;
    return inject(InputStream, OutputStream, Params().IPTC_Info() ? *Params().IPTC_Info() : none, prog);
}

bool TRastrumIO::InjectJpegEXIF(const std::string& FileName) {
    const TRSJpegEXIFInjector inject = JpegEXIFInjector();
    if (!inject)
        return false;
    return InjectJpegFile(FileName, [&](TStream& In, TStream& Out, TProgressRec& Prog) {
        return inject(In, Out, Params(), Prog);
    });
}

bool TRastrumIO::InjectJpegEXIFStream(TStream& InputStream, TStream& OutputStream) {
    const TRSJpegEXIFInjector inject = JpegEXIFInjector();
    if (!inject)
        return false;
    TProgressRec prog;
    return inject(InputStream, OutputStream, Params(), prog);
}

bool TRastrumIO::InjectTIFFEXIF(const std::string& FileName, int32_t PageIndex) {
    return InjectTIFFEXIF(FileName, FileName, PageIndex);
}

bool TRastrumIO::InjectTIFFEXIF(const std::string& InputFileName, const std::string& OutputFileName,
                                int32_t PageIndex) {
    const TRSTIFFEXIFInjector inject = TIFFEXIFInjector();
    if (!inject)
        return false;
    // The input read whole, the output written only when complete (also over the input).
    TMemoryStream in;
    in.LoadFromFile(InputFileName);
    in.SetPosition(0);
    TMemoryStream out;
    if (!inject(&in, &out, InputFileName, Params(), PageIndex, ""))
        return false;
    SaveWhole(out, OutputFileName);
    return true;
}

bool TRastrumIO::InjectTIFFEXIF(TStream& InputStream, TStream& OutputStream, int32_t PageIndex) {
    const TRSTIFFEXIFInjector inject = TIFFEXIFInjector();
    return inject && inject(&InputStream, &OutputStream, "", Params(), PageIndex, "");
}

bool TRastrumIO::InjectDICOMTags(const std::string& FileName) {
    return InjectDICOMTags(FileName, FileName);
}

bool TRastrumIO::InjectDICOMTags(const std::string& InputFileName, const std::string& OutputFileName) {
    const TRSDICOMTagsInjector inject = DICOMTagsInjector();
    if (!inject)
        return false;
    TMemoryStream in;
    in.LoadFromFile(InputFileName);
    if (in.Size() == 0)
        throw ERSException(SInjectReadError());
    in.SetPosition(0);
    TMemoryStream out;
    if (!inject(in, Params().DICOM_Tags_Assigned() ? Params().DICOM_Tags() : nullptr, out))
        return false;
    SaveWhole(out, OutputFileName);
    return true;
}

bool TRastrumIO::InjectDICOMTags(TStream& InputStream, TStream& OutputStream) {
    const TRSDICOMTagsInjector inject = DICOMTagsInjector();
    return inject && inject(InputStream, Params().DICOM_Tags_Assigned() ? Params().DICOM_Tags() : nullptr,
                            OutputStream);
}

} // namespace rs
