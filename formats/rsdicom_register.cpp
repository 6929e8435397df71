// DICOM in the I/O component: the reader bound to the format's record, the dictionary
// installed for the tag lists, and the frame count by file name.

#include <memory>

#include "rsdicom.h"
#include "rsfileframes.h"
#include "rsformats.h"
#include "rsframereader.h"
#include "rsioinject.h"
#include "rsioparams.h"
#include "rsmessages.h"

namespace rs {

int32_t GetDICOMImageCount(TStream& Stream) {
    const int64_t at = Stream.Position();
    int32_t count = 0;
    try {
        bool aborting = false;
        TProgressRec prog;
        prog.Aborting = &aborting;
        TDicomReadContext c(Stream, prog);
        c.ReadHeader();
        count = c.CountFrames();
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

namespace {

// The frames of a DICOM file: the header's count (none read when it is 0), the tags read with
// the first, each frame shown for the file's frame time.
class TDICOMFrameReader final : public TRSFrameReaderBase {
  public:
    TDICOMFrameReader(TStream& Stream, TProgressRec& Progress, const TRSFrameReadOptions& Options)
        : TRSFrameReaderBase(Stream, Progress, Options, {.ReadsFirst = false}) {
        fCount = Bounded(GetDICOMImageCount(Stream));
        Stream.SetPosition(fStart);
    }

  protected:
    void Decode(int32_t Index, TRSBitmap& Bitmap, TIOParams& Params, std::unique_ptr<TRSMask>&) override {
        // A frame whose read raises is a failed frame.
        try {
            if (Index == 0) {
                fContext = std::make_unique<TDicomReadContext>(fStream, fProgress);
                fContext->ReadHeader();
                fContext->ReadTags(Params);
            }
            if (fContext)
                fContext->GetImage(Bitmap, Params, false, nullptr);
        } catch (const std::exception&) {
            Abort();
        }
    }
    void Finish(int32_t, TRSBitmap&, TIOParams& Params, TRSFrameExtras& Extras, bool) override {
        const double time = Params.DICOM_FrameTime();
        Extras.Delay = time > 0 ? time : 0; // also for a time that is no number
    }

  private:
    std::unique_ptr<TDicomReadContext> fContext;
};

// The frames of a new DICOM file, all of the first one's size and pixel format (rs1g, rs8g,
// rs16g or rs24RGB); the header takes the parameters of the first and the frame count.
class TDICOMFrameWriter final : public IRSFrameWriter {
  public:
    TDICOMFrameWriter(TStream& Stream, TProgressRec& Progress, int32_t Count)
        : fStream(Stream), fProgress(Progress), fCount(Count) {}
    void Append(TRSBitmap& Bitmap, TIOParams& Params, double, const TRSFrameSource*) override {
        Params.SetImageIndex(fIndex);
        using enum TRSPixelFormat;
        const TRSPixelFormat f = Bitmap.PixelFormat();
        if (f != rs1g && f != rs8g && f != rs16g && f != rs24RGB)
            throw ERSException(SDicomSaveFormat());
        int32_t b = 0, s = 0;
        PixelFormatToBitsAndSamples(f, b, s);
        if (fIndex == 0) {
            fWidth = Bitmap.Width();
            fHeight = Bitmap.Height();
            fBits = b;
            fSamples = s;
            Params.SetBitsPerSample(b);
            Params.SetSamplesPerPixel(s);
            Params.SetWidth(fWidth);
            Params.SetHeight(fHeight);
            fContext =
                BeginDICOMStream(fStream, Params, Params.DICOM_ContainsImage() ? fCount : 0, true, fProgress);
        } else {
            if (Bitmap.Width() != fWidth || Bitmap.Height() != fHeight)
                throw ERSException(SDicomFrameSizesDiffer());
            if (b != fBits || s != fSamples)
                throw ERSException(SDicomFramePixelFormatsDiffer());
        }
        AddDICOMFrame(fContext, &Bitmap, nullptr);
        ++fIndex;
    }
    void Close(const TIOParams&) override {
        EndDICOMStream(fContext);
        fContext = nullptr;
    }

  private:
    TStream& fStream;
    TProgressRec& fProgress;
    int32_t fCount;
    int32_t fIndex = 0;
    TRSDicomWriteContext* fContext = nullptr;
    int32_t fWidth = 0, fHeight = 0, fBits = 0, fSamples = 0;
};

} // namespace

void RegisterDICOMCodec() {
    SetDicomDictionaryLookup(&LookupDicomTag);
    TRSIOCodec c;
    c.Read = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Prog, bool Preview, TRSCodecReadArgs&) {
        ReadDICOMStream(S, P, B, Preview, Prog);
    };
    c.Write = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Prog, TRSCodecWriteArgs&) {
        WriteDICOMStream(S, B, P, Prog);
    };
    c.Frames.Count = [](TStream& S) { return GetDICOMImageCount(S); };
    c.Frames.OpenReader = [](TStream& S, TProgressRec& P,
                             const TRSFrameReadOptions& O) -> std::unique_ptr<IRSFrameReader> {
        return std::make_unique<TDICOMFrameReader>(S, P, O);
    };
    c.Frames.OpenWriter = [](TStream& S, TProgressRec& P,
                             const TRSFrameWriteOptions& O) -> std::unique_ptr<IRSFrameWriter> {
        return std::make_unique<TDICOMFrameWriter>(S, P, O.Count);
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
