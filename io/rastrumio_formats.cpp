// TRastrumIO: the per-format load and save methods, the stream block headers, the JPEG
// metadata markers assembled before a JPEG save, and the multi-page insertions.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>

#include "ownmodules.h"
#include "rastrumio.h"
#include "rsannot.h"
#include "rsbufstreams.h"
#include "rsmarkers.h"
#include "rsmask.h"
#include "rssavesteps.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "rsstreams.h"
#include "rsutils_text.h"
#include "rsxbitmaps.h"

namespace rs {

// The particulars of a format: what its save does to the pixel format (file and stream
// forms), the code its save gives AdaptParamsToBitmap (0: none), its stream block header
// and the read buffer of its loads.
struct iodetail::TFormatSpec {
    int32_t Code;
    TSaveConvert FileConvert;
    TSaveConvert StreamConvert;
    int32_t Adapt;
    const char* BlockMagic; // "TIFF", "JFIF", "PCX2" or nullptr
    int32_t FileReadBuffer; // buffered read of the file form, 0: none
    bool Imaging = false;   // a load or save of the imaging routes (the ...WIC members)
    TRSBlockHeaderLoad HeaderLoad = TRSBlockHeaderLoad::rsbhNone; // the stream load's block header
};

namespace {

using TSpec = iodetail::TFormatSpec;
using TConv = iodetail::TSaveConvert;
using K = TRSIOMethodTypes;

} // namespace

namespace {

// The particulars of a built-in format, from its record (rsformats.h) looked up by the
// caller; a code without record has none (and no routines either).
TSpec SpecOf(const TRSFormatDescriptor* d, int32_t Code) {
    if (!d)
        return TSpec{Code, TConv::scNone, TConv::scNone, 0, nullptr, 0};
    TSpec spec{Code, d->FileConvert, d->StreamConvert, d->AdaptCode, d->BlockMagic, d->FileReadBuffer};
    spec.HeaderLoad = d->BlockHeaderLoad;
    return spec;
}
TSpec SpecOf(int32_t Code) {
    return SpecOf(FormatRecord(Code), Code);
}

} // namespace

// The component's own save of a built-in format whose record routes it through its codec.
void TRastrumIO::SaveBuiltIn(int32_t Code, TStream* Stream, const std::string* FileName) {
    const TSpec spec = SpecOf(Code);
    if (FileName)
        SaveFileForm(spec, *FileName, [this, Name = *FileName, Code] { SaveToFile(Name, Code); });
    else
        SaveStreamForm(spec, *Stream, [this, Stream, Code] { SaveToStream(*Stream, Code); });
}

namespace {

// The formats of the imaging component go by the code given (a stream load still finds the
// code's data after its block header).
TSpec WICSpec(int32_t Code) {
    TSpec spec{Code, TConv::scNone, TConv::scNone, ft::WIC, nullptr, 0, true};
    if (const TRSFormatDescriptor* d = FormatRecord(Code))
        spec.HeaderLoad = d->BlockHeaderLoad;
    return spec;
}

bool LoadResult(const iodetail::TLoadOutcome& o) {
    return o.Started || o.Ok;
}
int32_t PageResult(const iodetail::TLoadOutcome& o) {
    if (o.Started)
        return -1;
    if (o.NoHeader)
        return 0;
    return o.Ok ? o.Pages : -1;
}

// Reads a 12-byte block header at the stream's position: Magic must match the first five
// bytes read as a zero-terminated text (so byte 4 is zero), and the length must fit in
// the bytes that follow. False (position unspecified) otherwise.
bool ReadBlockHeader(TStream& S, const char* Magic, int64_t& Length) {
    uint8_t h[StreamBlockHeaderSize];
    if (S.Read(h, sizeof h) != static_cast<int64_t>(sizeof h))
        return false;
    if (std::memcmp(h, Magic, 4) != 0 || h[4] != 0)
        return false;
    const int32_t len =
        static_cast<int32_t>(static_cast<uint32_t>(h[8]) | static_cast<uint32_t>(h[9]) << 8 |
                             static_cast<uint32_t>(h[10]) << 16 | static_cast<uint32_t>(h[11]) << 24);
    const int64_t left = S.Size() - S.Position();
    if (len < 0 || len > left)
        return false;
    Length = len;
    return true;
}

void WriteBlockHeader(TStream& S, const char* Magic, int64_t Length) {
    uint8_t h[StreamBlockHeaderSize] = {};
    std::memcpy(h, Magic, 4);
    const auto len = static_cast<uint32_t>(Length);
    h[8] = static_cast<uint8_t>(len);
    h[9] = static_cast<uint8_t>(len >> 8);
    h[10] = static_cast<uint8_t>(len >> 16);
    h[11] = static_cast<uint8_t>(len >> 24);
    S.WriteBuffer(h, sizeof h);
}

// Puts a save's new file in place when the save succeeded; otherwise drops it, and the
// previous file stays as it was.
void EndSafeFile(std::unique_ptr<TRSWideFileStream>& File, bool Aborting) {
    if (!File)
        return;
    if (Aborting)
        File->Discard();
    else
        File->Commit();
    File.reset();
}

// A save that raised: its new file is dropped, and the component says it failed.
void AbandonSave(TRastrumIO& IO, std::unique_ptr<TRSWideFileStream>& File) {
    IO.SetAborting(true);
    if (File)
        File->Discard();
    IO.SetProgressTask(TRSTask::rstUnknown);
}

} // namespace

// ---------------------------------------------------------------------------
// Cores

void TRastrumIO::DropForeignLoadFailure() {
    fAborting = true;
    SetProgressTask(TRSTask::rstUnknown);
    try {
        fRSBitmap->FreeImage(true);
    } catch (...) {
        // Freeing raises nothing; a bitmap that cannot be freed stays as the reader left it.
    }
}

void TRastrumIO::FinishImagingLoad(int32_t Code) {
    if (fAborting)
        return;
    if (fRSBitmap->IsEmpty())
        throw ERSException(SWICLoadingError());
    TIOParams& p = Params();
    const bool upright = (Code == ft::TIFF && p.TIFF_EnableAdjustOrientation() && p.TIFF_Orientation() > 1 &&
                          p.TIFF_Orientation() <= 8) ||
                         (Code == ft::JPEG && p.JPEG_EnableAdjustOrientation());
    if (upright)
        p.SetEXIF_Orientation(1);
}

iodetail::TLoadOutcome TRastrumIO::LoadCore(const TFormatSpec& Spec, const TRSIOCodec& Codec, TStream& Stream,
                                            const std::string& FileName, TRSCodecReadArgs& Args) {
    TLoadOutcome r;
    if (Spec.Code == ft::GIF) {
        // GIF frames are composed by their disposal rules.
        r.Pages = ComposeGIFFrame(Stream, FileName);
        r.Ok = !fAborting;
        RememberLayout();
        return r;
    }
    fAborting = false;
    TProgressRec prog;
    InitProgress(prog);
    try {
        if (PrepareBitmap({})) {
            SetProgressTask(TRSTask::rstLoading);
            TIOParams& p = Params();
            p.ResetInfo({});
            fRSBitmap->RemoveAlphaChannel(false, 0);
            if (Spec.Code == ft::PNG)
                p.SetPNG_Background(ColorToTRGB(Background()));
            if (Spec.Code == ft::BMP)
                Args.IgnoreAlpha = !p.BMP_HandleTransparency();
            Codec.Read(Stream, *fRSBitmap, p, prog, false, Args);
            if (Spec.Imaging)
                FinishImagingLoad(Spec.Code);
            if (Args.AlphaMask) {
                fRSBitmap->AlphaChannel()->CopyFromTRSMask(Args.AlphaMask.get());
                fRSBitmap->SyncAlphaChannel(false);
                Args.AlphaMask.reset();
            }
            if (Spec.Code == ft::PNG)
                SetBackground(RGBToColor(p.PNG_Background()));
            if (Spec.Code != ft::DICOM) {
                EnsureDPI();
                if (fAutoAdjustDPI)
                    AdjustDPI();
            }
            p.SetFileName(FileName);
            p.SetFileType(Spec.Code);
            RememberLayout();
            Update();
            ClearModified(false);
        } else {
            fAborting = true; // nothing was loaded: no success to report
        }
    } catch (const std::bad_alloc&) {
        DropForeignLoadFailure();
    } catch (const std::length_error&) {
        DropForeignLoadFailure();
    } catch (const EOwnModuleMissing& e) {
        // A module of ours the format needs is missing or refused: a failed load that says
        // which and where it was looked for.
        SetProgressTask(TRSTask::rstUnknown);
        Refuse(e.Reason());
    } catch (...) {
        fAborting = true;
        SetProgressTask(TRSTask::rstUnknown);
        throw;
    }
    r.Ok = !fAborting;
    r.Pages = Args.PageCount;
    NotifyImageLoaded();
    NotifyFinishWork();
    return r;
}

bool TRastrumIO::StartLoad(const TFormatSpec& Spec, TRSIOMethodTypes Kind, std::function<void()>& Reenter,
                           TLoadOutcome& Outcome, TRSIOCodec& Codec) {
    CheckAttachedBitmap(false);
    if (AsyncRuleApplies()) {
        StartWorker(Kind, std::move(Reenter));
        Outcome.Started = true;
        return false;
    }
    Codec = FindIOCodec(Spec.Code);
    if (!Codec.Read) {
        // An unavailable format.
        fAborting = true;
        NotifyFinishWork();
        return false;
    }
    return true;
}

bool TRastrumIO::StartSave(const TFormatSpec& Spec, TRSIOMethodTypes Kind, std::function<void()>& Reenter,
                           TRSIOCodec& Codec) {
    CheckAttachedBitmap(true);
    if (AsyncRuleApplies()) {
        std::shared_ptr<void> snapshot = TakeWriteSnapshot(FindIOCodec(Spec.Code));
        StartWorker(Kind, std::move(Reenter), std::move(snapshot), TakeWorkingCopy());
        return false;
    }
    Codec = FindIOCodec(Spec.Code);
    if (!Codec.Write) {
        fAborting = true; // an unavailable writer: nothing is written
        return false;
    }
    return true;
}

iodetail::TLoadOutcome TRastrumIO::LoadFileForm(const TFormatSpec& Spec, const std::string& FileName,
                                                TRSIOMethodTypes Kind, std::function<void()> Reenter) {
    TLoadOutcome r;
    TRSIOCodec codec;
    if (!StartLoad(Spec, Kind, Reenter, r, codec))
        return r;
    fAborting = true;
    TRSWideFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    TRSCodecReadArgs args;
    if (Spec.Code == ft::PCX)
        args.DataLength = file.Size();
    if (Spec.FileReadBuffer > 0) {
        TRSBufferedReadStream buf(file, Spec.FileReadBuffer, true);
        return LoadCore(Spec, codec, buf, FileName, args);
    }
    return LoadCore(Spec, codec, file, FileName, args);
}

iodetail::TLoadOutcome TRastrumIO::LoadStreamForm(const TFormatSpec& Spec, TStream& Stream,
                                                  TRSIOMethodTypes Kind, std::function<void()> Reenter) {
    TLoadOutcome r;
    TRSIOCodec codec;
    if (!StartLoad(Spec, Kind, Reenter, r, codec))
        return r;
    // A missing or lying block header ends the load.
    auto noHeader = [&] {
        fAborting = true;
        NotifyFinishWork();
        r.NoHeader = true;
        return r;
    };
    TRSCodecReadArgs args;
    const int64_t start = Stream.Position();
    int64_t dataEnd = -1;
    switch (Spec.HeaderLoad) {
    case TRSBlockHeaderLoad::rsbhTIFF: {
        // TIFF data is read through an 8 KB buffer. With the header the directory offsets
        // count from position 0 of the buffered stream (the stream's start, or with
        // relative streams the header's first byte), without it from the TIFF data.
        {
            TRSBufferedReadStream buf(Stream, 8192, GetGlobalSettings()->UseRelativeStreams());
            if (fStreamHeaders) {
                int64_t len = 0;
                if (!ReadBlockHeader(buf, "TIFF", len))
                    return noHeader();
                dataEnd = start + StreamBlockHeaderSize + len;
                args.TranslateBase = false;
            }
            r = LoadCore(Spec, codec, buf, "", args);
        }
        if (dataEnd >= 0)
            Stream.SetPosition(dataEnd);
        return r;
    }
    case TRSBlockHeaderLoad::rsbhJFIF: {
        // A "JFIF" block header is recognised on every stream load.
        int64_t len = 0;
        if (ReadBlockHeader(Stream, "JFIF", len))
            dataEnd = start + StreamBlockHeaderSize + len;
        else
            Stream.SetPosition(start);
        break;
    }
    case TRSBlockHeaderLoad::rsbhPCX: {
        if (fStreamHeaders) {
            uint8_t h[StreamBlockHeaderSize];
            if (Stream.Read(h, sizeof h) != static_cast<int64_t>(sizeof h) || std::memcmp(h, "PCX", 3) != 0)
                return noHeader();
            Stream.SetPosition(start);
            int64_t len = 0;
            if (h[3] == '2' && h[4] == 0) {
                if (!ReadBlockHeader(Stream, "PCX2", len))
                    return noHeader();
                dataEnd = start + StreamBlockHeaderSize + len;
                args.DataLength = len;
            } else {
                // The legacy header: "PCX" and one byte, the data up to the end.
                Stream.SetPosition(start + 4);
                args.DataLength = std::max<int64_t>(0, Stream.Size() - Stream.Position());
            }
        } else {
            args.DataLength = std::max<int64_t>(0, Stream.Size() - start);
        }
        break;
    }
    case TRSBlockHeaderLoad::rsbhNone:
        break;
    }
    r = LoadCore(Spec, codec, Stream, "", args);
    if (dataEnd >= 0)
        Stream.SetPosition(dataEnd);
    return r;
}

void TRastrumIO::RunSave(int32_t FileType, TSaveConvert Convert, int32_t AdaptCode, const char* BlockMagic,
                         TStream* Stream, const std::string* FileName, const TWriteCall& Write) {
    // File forms keep Aborting true until their file is open.
    fAborting = FileName != nullptr;
    TProgressRec prog;
    InitProgress(prog);
    if (!PrepareBitmap({})) {
        fAborting = true; // nothing was written
        NotifyFinishWork();
        return;
    }
    SetProgressTask(TRSTask::rstSaving);
    std::unique_ptr<TRSWideFileStream> file;
    try {
        if (AdaptCode > 0 && GetGlobalSettings()->AutoSetBitDepth())
            AdaptParamsToBitmap(AdaptCode);
        std::unique_ptr<TRSBitmap> copy;
        TRSBitmap* src = SaveSource(Convert, copy);
        TStream* out = Stream;
        if (FileName) {
            // A new file beside the target that replaces it only when complete.
            file = std::make_unique<TRSWideFileStream>(*FileName, fmCreate);
            out = file.get();
        }
        fAborting = false;
        int64_t headerPos = -1;
        if (BlockMagic && !FileName && fStreamHeaders) {
            headerPos = out->Position();
            const uint8_t zeros[StreamBlockHeaderSize] = {};
            out->WriteBuffer(zeros, sizeof zeros);
        }
        Write(*out, *src, prog);
        RememberLayout();
        // TIFF and JPEG complete their header whatever the writer did, PCX only on success.
        if (headerPos >= 0 && (std::strcmp(BlockMagic, "PCX2") != 0 || !fAborting)) {
            const int64_t end = out->Position();
            const int64_t len = end - headerPos - StreamBlockHeaderSize;
            if (len > INT32_MAX)
                fAborting = true; // beyond what the header can state
            out->SetPosition(headerPos);
            WriteBlockHeader(*out, BlockMagic, std::min<int64_t>(len, INT32_MAX));
            out->SetPosition(end);
        }
        if (file) {
            Params().SetFileName(*FileName);
            Params().SetFileType(FileType);
        }
        EndSafeFile(file, fAborting);
    } catch (const EOwnModuleMissing& e) {
        // A module of ours the format needs is missing or refused: nothing is written, and the
        // save is refused as every other one is, saying which module and where it was looked for.
        AbandonSave(*this, file);
        Refuse(e.Reason());
    } catch (...) {
        AbandonSave(*this, file);
        throw;
    }
    NotifyFinishWork();
}

namespace {
TRSSVGDocumentMaker& SVGDocumentMakerSlot() {
    static TRSSVGDocumentMaker Maker;
    return Maker;
}
} // namespace

void SetSVGDocumentMaker(TRSSVGDocumentMaker Maker) {
    SVGDocumentMakerSlot() = std::move(Maker);
}

bool HasSVGDocumentMaker() {
    return static_cast<bool>(SVGDocumentMakerSlot());
}

void TRastrumIO::SaveSVGDocument(TStream* Stream, const std::string* FileName) {
    const TRSSVGDocumentMaker& make = SVGDocumentMakerSlot();
    if (!make)
        throw ERSException(SUnsupportedFileFormat());
    // Layers and views belong to the main thread: the document is made here, never on a
    // worker, and is complete before a file is touched.
    fAborting = false;
    TProgressRec prog;
    InitProgress(prog);
    SetProgressTask(TRSTask::rstSaving);
    std::unique_ptr<TRSWideFileStream> file;
    try {
        const std::string doc = make(fRastrumView, fRSBitmap, Params().SVG_ImageCompression(), prog);
        if (doc.empty())
            fAborting = true; // nothing to write: no file, the stream untouched
        if (!fAborting) {
            TStream* out = Stream;
            if (FileName) {
                file = std::make_unique<TRSWideFileStream>(*FileName, fmCreate);
                out = file.get();
            }
            out->WriteBuffer(doc.data(), static_cast<int64_t>(doc.size()));
            if (file) {
                Params().SetFileName(*FileName);
                Params().SetFileType(ft::SVG);
            }
            EndSafeFile(file, fAborting);
        }
    } catch (...) {
        AbandonSave(*this, file);
        throw;
    }
    NotifyFinishWork();
}

void TRastrumIO::RememberLayout() {
    fLayoutBits = Params().BitsPerSample();
    fLayoutSamples = Params().SamplesPerPixel();
}

bool TRastrumIO::LayoutSetByCaller() const {
    return fParams->BitsPerSample() != fLayoutBits || fParams->SamplesPerPixel() != fLayoutSamples;
}

iodetail::TSaveConvert TRastrumIO::ChoosePXMKind(const std::string& FileName) {
    const TRSBitmap* b = Working();
    if (LayoutSetByCaller() || !b)
        return TConv::scPXMFile;
    using enum TRSPixelFormat;
    const TRSPixelFormat pf = b->PixelFormat();
    TIOParams& p = Params();
    if (FileExtInList(FileName, "*.pbm")) {
        p.SetBitsPerSample(1), p.SetSamplesPerPixel(1);
        return TConv::scPXMFile;
    }
    if (FileExtInList(FileName, "*.pgm"))
        p.SetBitsPerSample(pf == rs16g ? 16 : 8), p.SetSamplesPerPixel(1);
    else if (FileExtInList(FileName, "*.ppm"))
        p.SetBitsPerSample(pf == rs48RGB ? 16 : 8), p.SetSamplesPerPixel(3);
    else
        return TConv::scPXMFile;
    // A bilevel image is written in grey or colour rows, as the name says.
    return TConv::scPXMNoBits;
}

namespace {

// The call of a built-in writer with its extras.
struct TCodecWrite {
    int32_t Code;
    TRSIOCodec Codec;
    TIOParams* Params;
    bool TruncateStream;            // DCX stream form: the stream's content is discarded first
    std::shared_ptr<void> Snapshot; // TRastrumIO::WriteSnapshot
    std::string FileName;           // the file form's file

    void operator()(TStream& S, TRSBitmap& Bitmap, TProgressRec& Progress) const {
        TRSCodecWriteArgs args;
        args.Snapshot = Snapshot;
        args.FileName = FileName;
        // The writer reads the alpha channel's rows in place: no copy of it is held on the way.
        if (FormatRecord(Code)->WriteAlphaMask && Bitmap.HasAlphaChannel())
            args.AlphaChannel = Bitmap.AlphaChannel();
        if (Code == ft::JPEG)
            AssembleJPEGMarkers(*Params);
        if (TruncateStream)
            S.SetSize(0);
        Codec.Write(S, Bitmap, *Params, Progress, args);
    }
};

} // namespace

void TRastrumIO::SaveFileForm(const TFormatSpec& Spec, const std::string& FileName,
                              std::function<void()> Reenter) {
    TRSIOCodec codec;
    if (!StartSave(Spec, K::rsLoadSaveFile, Reenter, codec))
        return;
    if (Spec.Code == ft::PSD)
        Params().SetPSD_LargeDocumentFormat(FileExtInList(FileName, "*.psb"));
    const TConv convert = Spec.Code == ft::PXM ? ChoosePXMKind(FileName) : Spec.FileConvert;
    RunSave(Spec.Code, convert, Spec.Adapt, nullptr, nullptr, &FileName,
            TCodecWrite{Spec.Code, codec, &Params(), false, WriteSnapshot(codec), FileName});
}

void TRastrumIO::SaveStreamForm(const TFormatSpec& Spec, TStream& Stream, std::function<void()> Reenter) {
    TRSIOCodec codec;
    if (!StartSave(Spec, K::rsLoadSaveStream, Reenter, codec))
        return;
    RunSave(Spec.Code, Spec.StreamConvert, Spec.Adapt, Spec.BlockMagic, &Stream, nullptr,
            TCodecWrite{Spec.Code, codec, &Params(), Spec.Code == ft::DCX, WriteSnapshot(codec), {}});
}

int32_t TRastrumIO::InsertPage(const TFormatSpec& Spec, TStream* Stream, const std::string* FileName,
                               bool Replace, TRSIOMethodTypes Kind, std::function<void()> Reenter) {
    if (AsyncRuleApplies()) {
        StartWorker(Kind, std::move(Reenter), nullptr, TakeWorkingCopy());
        return -1;
    }
    const TRSIOCodec codec = FindIOCodec(Spec.Code);
    if (!codec.Write || (Replace && !codec.DeletePage)) {
        fAborting = true;
        return 0;
    }
    fAborting = true;
    TProgressRec prog;
    InitProgress(prog);
    if (!PrepareBitmap({})) {
        NotifyFinishWork();
        return 0;
    }
    SetProgressTask(TRSTask::rstOtherIO);
    int32_t result = 0;
    std::unique_ptr<TRSWideFileStream> file;
    try {
        TIOParams& p = Params();
        if (Spec.Code == ft::GIF) {
            // The logical screen must hold the frame at its position.
            const int64_t w = int64_t{Working()->Width()} + p.GIF_XPos();
            const int64_t h = int64_t{Working()->Height()} + p.GIF_YPos();
            if (p.GIF_WinWidth() < w)
                p.SetGIF_WinWidth(static_cast<int32_t>(std::min<int64_t>(w, INT32_MAX)));
            if (p.GIF_WinHeight() < h)
                p.SetGIF_WinHeight(static_cast<int32_t>(std::min<int64_t>(h, INT32_MAX)));
        }
        if (Spec.Code == ft::TIFF && GetGlobalSettings()->AutoSetBitDepth())
            AdaptParamsToBitmap(ft::TIFF);
        std::unique_ptr<TRSBitmap> copy;
        TRSBitmap* src = SaveSource(Spec.FileConvert, copy);
        TStream* target = Stream;
        if (FileName) {
            // The change is made on a copy of the file, which replaces it when complete.
            TRSWideFileStream original(*FileName, fmOpenRead | fmShareDenyWrite);
            file = std::make_unique<TRSWideFileStream>(*FileName, fmCreate);
            if (original.Size() > 0)
                file->CopyFrom(original, 0);
            target = file.get();
        }
        target->SetPosition(0);
        fAborting = false;
        if (Replace && !codec.DeletePage(*target, p.ImageIndex()))
            fAborting = true;
        if (!fAborting) {
            target->SetPosition(0);
            TRSCodecWriteArgs args;
            args.Insert = true;
            codec.Write(*target, *src, p, prog, args);
            result = args.PageCount;
        }
        EndSafeFile(file, fAborting);
    } catch (...) {
        AbandonSave(*this, file);
        throw;
    }
    NotifyFinishWork();
    return fAborting ? 0 : result;
}

// ---------------------------------------------------------------------------
// The members

// The record is the one the caller looked up for the load; the run a worker takes over is a
// load of its own and looks it up again (a plug-in may have replaced it meanwhile).
iodetail::TLoadOutcome TRastrumIO::LoadBuiltInForm(const TRSFormatDescriptor* Format, int32_t Code,
                                                   TStream* Stream, const std::string* FileName, bool Pages) {
    const TSpec spec = SpecOf(Format, Code);
    if (FileName)
        return LoadFileForm(spec, *FileName, Pages ? K::rsLoadSaveFileRetInt : K::rsLoadSaveFileRetBool,
                            [this, Name = *FileName, Code, Pages] {
                                LoadBuiltInForm(FormatRecord(Code), Code, nullptr, &Name, Pages);
                            });
    return LoadStreamForm(
        spec, *Stream, Pages ? K::rsLoadSaveStreamRetInt : K::rsLoadSaveStreamRetBool,
        [this, Stream, Code, Pages] { LoadBuiltInForm(FormatRecord(Code), Code, Stream, nullptr, Pages); });
}
bool TRastrumIO::LoadBuiltIn(const TRSFormatDescriptor* Format, int32_t Code, TStream* Stream,
                             const std::string* FileName) {
    return LoadResult(LoadBuiltInForm(Format, Code, Stream, FileName, false));
}
int32_t TRastrumIO::LoadBuiltInPages(const TRSFormatDescriptor* Format, int32_t Code, TStream* Stream,
                                     const std::string* FileName) {
    return PageResult(LoadBuiltInForm(Format, Code, Stream, FileName, true));
}
bool TRastrumIO::LoadBuiltIn(int32_t Code, TStream* Stream, const std::string* FileName) {
    return LoadBuiltIn(FormatRecord(Code), Code, Stream, FileName);
}
int32_t TRastrumIO::LoadBuiltInPages(int32_t Code, TStream* Stream, const std::string* FileName) {
    return LoadBuiltInPages(FormatRecord(Code), Code, Stream, FileName);
}

int32_t TRastrumIO::LoadFromFileTIFF(const std::string& FileName) {
    return LoadBuiltInPages(ft::TIFF, nullptr, &FileName);
}
int32_t TRastrumIO::LoadFromStreamTIFF(TStream& Stream) {
    return LoadBuiltInPages(ft::TIFF, &Stream, nullptr);
}
int32_t TRastrumIO::LoadFromFileGIF(const std::string& FileName) {
    return LoadBuiltInPages(ft::GIF, nullptr, &FileName);
}
int32_t TRastrumIO::LoadFromStreamGIF(TStream& Stream) {
    return LoadBuiltInPages(ft::GIF, &Stream, nullptr);
}

#define RS_LOAD_MEMBERS(Suffix, Code)                                                                        \
    bool TRastrumIO::LoadFromFile##Suffix(const std::string& FileName) {                                     \
        return LoadBuiltIn(Code, nullptr, &FileName);                                                        \
    }                                                                                                        \
    bool TRastrumIO::LoadFromStream##Suffix(TStream& Stream) {                                               \
        return LoadBuiltIn(Code, &Stream, nullptr);                                                          \
    }
RS_LOAD_MEMBERS(Jpeg, ft::JPEG)
RS_LOAD_MEMBERS(PCX, ft::PCX)
RS_LOAD_MEMBERS(BMP, ft::BMP)
RS_LOAD_MEMBERS(ICO, ft::ICO)
RS_LOAD_MEMBERS(CUR, ft::CUR)
RS_LOAD_MEMBERS(PNG, ft::PNG)
RS_LOAD_MEMBERS(TGA, ft::TGA)
RS_LOAD_MEMBERS(PXM, ft::PXM)
RS_LOAD_MEMBERS(JP2, ft::JP2)
RS_LOAD_MEMBERS(J2K, ft::J2K)
RS_LOAD_MEMBERS(WBMP, ft::WBMP)
RS_LOAD_MEMBERS(DCX, ft::DCX)
RS_LOAD_MEMBERS(RAW, ft::RAW)
RS_LOAD_MEMBERS(BMPRAW, ft::BMPRAW)
RS_LOAD_MEMBERS(PSD, ft::PSD)
RS_LOAD_MEMBERS(DICOM, ft::DICOM)
#undef RS_LOAD_MEMBERS

#define RS_SAVE_MEMBERS(Suffix, Code)                                                                        \
    void TRastrumIO::SaveToFile##Suffix(const std::string& FileName) {                                       \
        SaveFileForm(SpecOf(Code), FileName, [this, FileName] { SaveToFile##Suffix(FileName); });            \
    }                                                                                                        \
    void TRastrumIO::SaveToStream##Suffix(TStream& Stream) {                                                 \
        SaveStreamForm(SpecOf(Code), Stream, [this, &Stream] { SaveToStream##Suffix(Stream); });             \
    }
RS_SAVE_MEMBERS(TIFF, ft::TIFF)
RS_SAVE_MEMBERS(GIF, ft::GIF)
RS_SAVE_MEMBERS(Jpeg, ft::JPEG)
RS_SAVE_MEMBERS(PCX, ft::PCX)
RS_SAVE_MEMBERS(BMP, ft::BMP)
RS_SAVE_MEMBERS(ICO, ft::ICO)
RS_SAVE_MEMBERS(PNG, ft::PNG)
RS_SAVE_MEMBERS(TGA, ft::TGA)
RS_SAVE_MEMBERS(PXM, ft::PXM)
RS_SAVE_MEMBERS(JP2, ft::JP2)
RS_SAVE_MEMBERS(J2K, ft::J2K)
RS_SAVE_MEMBERS(WBMP, ft::WBMP)
RS_SAVE_MEMBERS(DCX, ft::DCX)
RS_SAVE_MEMBERS(BMPRAW, ft::BMPRAW)
RS_SAVE_MEMBERS(PSD, ft::PSD)
RS_SAVE_MEMBERS(DICOM, ft::DICOM)
#undef RS_SAVE_MEMBERS

namespace {
struct TCRWJPEGLoaderSlot {
    std::mutex Lock;
    TRSCRWJPEGLoader Loader;
};
TCRWJPEGLoaderSlot& CRWJPEGLoaderSlot() {
    static TCRWJPEGLoaderSlot s;
    return s;
}
} // namespace

void SetCRWLargestJPEGLoader(TRSCRWJPEGLoader Loader) {
    TCRWJPEGLoaderSlot& s = CRWJPEGLoaderSlot();
    std::lock_guard guard(s.Lock);
    s.Loader = std::move(Loader);
}

bool TRastrumIO::LoadJpegFromFileCRW(const std::string& FileName) {
    fAborting = true;
    TRSCRWJPEGLoader loader;
    {
        TCRWJPEGLoaderSlot& s = CRWJPEGLoaderSlot();
        std::lock_guard guard(s.Lock);
        loader = s.Loader;
    }
    if (!loader || !PrepareBitmap({}))
        return false;
    TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    TIOParams& p = Params();
    p.ResetInfo({});
    fRSBitmap->RemoveAlphaChannel(false, 0);
    try {
        fAborting = !loader(*fRSBitmap, file);
    } catch (const std::bad_alloc&) {
        DropForeignLoadFailure();
    }
    if (!fAborting) {
        p.SetFileName(FileName);
        p.SetFileType(ft::RAW);
        Update();
        ClearModified(false);
    }
    return !fAborting;
}

// The component's imaging loads take a code of 0 as the detected format of the data.
bool TRastrumIO::LoadFromFileWIC(const std::string& FileName, int32_t FileFormat) {
    if (FileFormat == 0) {
        try {
            TRSWideFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
            FileFormat = DetectStreamFormat(file);
        } catch (const EStreamError&) {
            // A file that cannot be opened fails in the load itself.
        }
    }
    return LoadResult(LoadFileForm(WICSpec(FileFormat), FileName, K::rsLoadSaveFileFTRetBool,
                                   [this, FileName, FileFormat] { LoadFromFileWIC(FileName, FileFormat); }));
}
bool TRastrumIO::LoadFromStreamWIC(TStream& Stream, int32_t FileFormat) {
    if (FileFormat == 0)
        FileFormat = DetectStreamFormat(Stream);
    return LoadResult(LoadStreamForm(WICSpec(FileFormat), Stream, K::rsLoadSaveStreamFTRetBool,
                                     [this, &Stream, FileFormat] { LoadFromStreamWIC(Stream, FileFormat); }));
}
void TRastrumIO::SaveToFileWIC(const std::string& FileName, int32_t FileFormat) {
    SaveFileForm(WICSpec(FileFormat), FileName,
                 [this, FileName, FileFormat] { SaveToFileWIC(FileName, FileFormat); });
}
void TRastrumIO::SaveToStreamWIC(TStream& Stream, int32_t FileFormat) {
    SaveStreamForm(WICSpec(FileFormat), Stream,
                   [this, &Stream, FileFormat] { SaveToStreamWIC(Stream, FileFormat); });
}
bool TRastrumIO::LoadFromFileHDP(const std::string& FileName) {
    return LoadFromFileWIC(FileName, 29);
}
bool TRastrumIO::LoadFromStreamHDP(TStream& Stream) {
    return LoadFromStreamWIC(Stream, 29);
}
void TRastrumIO::SaveToFileHDP(const std::string& FileName) {
    SaveToFileWIC(FileName, 29);
}
void TRastrumIO::SaveToStreamHDP(TStream& Stream) {
    SaveToStreamWIC(Stream, 29);
}

namespace {
TRSLayerFileRoute& LayerFileRouteSlot() {
    static TRSLayerFileRoute Route;
    return Route;
}
const TRSLayerFileRoute& LayerFileRoute() {
    const TRSLayerFileRoute& r = LayerFileRouteSlot();
    if (!r.HasLayers || !r.Load || !r.LoadMerged || !r.Save || !r.ReadHeader)
        throw ERSException(SUnsupportedFileFormat());
    return r;
}
} // namespace

void SetLayerFileRoute(TRSLayerFileRoute Route) {
    LayerFileRouteSlot() = std::move(Route);
}

bool HasLayerFileRoute() {
    const TRSLayerFileRoute& r = LayerFileRouteSlot();
    return r.HasLayers && r.Load && r.LoadMerged && r.Save && r.ReadHeader;
}

bool TRastrumIO::ReadRSNHeader(TStream& Stream, bool WithThumbnail) {
    fAborting = true;
    TRSLayerFileHeader h;
    if (!LayerFileRoute().ReadHeader(Stream, h, WithThumbnail ? fRSBitmap : nullptr))
        return false;
    TIOParams& p = Params();
    p.SetRSN_Compression(h.Compression);
    p.RS_UpdateRSNProps(h.Version, h.Count);
    p.SetRSN_Description("");
    p.SetImageCount(1);
    if (h.Version >= 7000) {
        p.SetRSN_Description(h.Description);
        p.SetWidth(h.Width);
        p.SetHeight(h.Height);
        p.SetOriginalWidth(h.Width);
        p.SetOriginalHeight(h.Height);
    }
    p.SetFileType(ft::RSN);
    fAborting = false;
    return true;
}

bool TRastrumIO::LoadFromStreamRSN(TStream& Stream, bool Append) {
    const TRSLayerFileRoute& route = LayerFileRoute();
    // Layers and views belong to the main thread: the stream is read here, never on a worker.
    fAborting = false;
    SetProgressTask(TRSTask::rstLoading);
    const int64_t start = Stream.Position();
    TIOParams& p = Params();
    p.ResetInfo({});
    const TRSProgressEvent progress = [this](TObject*, int32_t Percent) {
        if (OnProgress)
            OnProgress(this, Percent);
    };
    try {
        bool done = false;
        if (p.RSN_GetThumbnail() && fRSBitmap) {
            done = ReadRSNHeader(Stream, true) && fRSBitmap->Width() > 1;
            if (!done)
                Stream.SetPosition(start);
        }
        if (!done && !p.RSN_GetThumbnail() && route.HasLayers(fRastrumView)) {
            fAborting = !route.Load(*fRastrumView, Stream, Append, progress);
            done = true;
        }
        if (!done) {
            // No image view: the layers merged into the component's bitmap.
            if (ReadRSNHeader(Stream, false)) {
                Stream.SetPosition(start);
                TRSBitmap merged;
                fAborting = !route.LoadMerged(Stream, merged) || !fRSBitmap;
                if (!fAborting)
                    fRSBitmap->Assign(&merged);
            }
        }
    } catch (...) {
        fAborting = true;
        SetProgressTask(TRSTask::rstUnknown);
        throw;
    }
    p.SetFileName("");
    p.SetFileType(ft::RSN);
    Update();
    NotifyImageLoaded();
    NotifyFinishWork();
    if (!fAborting)
        ClearModified(true);
    return !fAborting;
}

bool TRastrumIO::LoadFromFileRSN(const std::string& FileName, bool Append) {
    fAborting = true;
    LayerFileRoute();
    const bool keepName = Append && !Params().FileName().empty();
    const std::string oldName = Params().FileName();
    TRSWideFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    const bool ok = LoadFromStreamRSN(file, Append);
    Params().SetFileName(keepName ? oldName : FileName);
    return ok;
}

void TRastrumIO::SaveToStreamRSN(TStream& Stream) {
    const TRSLayerFileRoute& route = LayerFileRoute();
    if (!fRastrumView)
        throw ERSException(SRSNNeedsView());
    if (!route.HasLayers(fRastrumView))
        throw EInvalidCast();
    SetProgressTask(TRSTask::rstSaving);
    const TRSProgressEvent progress = [this](TObject*, int32_t Percent) {
        if (OnProgress)
            OnProgress(this, Percent);
    };
    try {
        route.Save(*fRastrumView, Stream, Params().RSN_Compression(), Params().RSN_StoreBackground(),
                   progress);
        fAborting = false;
    } catch (const std::exception&) {
        fAborting = true; // writing errors are told by Aborting
    }
    NotifyFinishWork();
}

void TRastrumIO::SaveToFileRSN(const std::string& FileName) {
    const TRSLayerFileRoute& route = LayerFileRoute();
    if (!fRastrumView)
        throw ERSException(SRSNNeedsView());
    if (!route.HasLayers(fRastrumView))
        throw EInvalidCast();
    fAborting = true;
    // The file is replaced only when written whole.
    auto file = std::make_unique<TRSWideFileStream>(FileName, fmCreate);
    SaveToStreamRSN(*file);
    if (!fAborting) {
        Params().SetFileName(FileName);
        Params().SetFileType(ft::RSN);
    }
    EndSafeFile(file, fAborting);
}

int32_t TRastrumIO::InsertToFileGIF(const std::string& FileName) {
    return InsertPage(SpecOf(ft::GIF), nullptr, &FileName, false, K::rsLoadSaveFileRetInt,
                      [this, FileName] { InsertToFileGIF(FileName); });
}
int32_t TRastrumIO::ReplaceFileGIF(const std::string& FileName) {
    return InsertPage(SpecOf(ft::GIF), nullptr, &FileName, true, K::rsLoadSaveFileRetInt,
                      [this, FileName] { ReplaceFileGIF(FileName); });
}
int32_t TRastrumIO::InsertToFileTIFF(const std::string& FileName) {
    return InsertPage(SpecOf(ft::TIFF), nullptr, &FileName, false, K::rsLoadSaveFileRetInt,
                      [this, FileName] { InsertToFileTIFF(FileName); });
}
int32_t TRastrumIO::InsertToStreamTIFF(TStream& Stream) {
    return InsertPage(SpecOf(ft::TIFF), &Stream, nullptr, false, K::rsLoadSaveStreamRetInt,
                      [this, &Stream] { InsertToStreamTIFF(Stream); });
}
int32_t TRastrumIO::ReplaceFileTIFF(const std::string& FileName) {
    return InsertPage(SpecOf(ft::TIFF), nullptr, &FileName, true, K::rsLoadSaveFileRetInt,
                      [this, FileName] { ReplaceFileTIFF(FileName); });
}
int32_t TRastrumIO::ReplaceStreamTIFF(TStream& Stream) {
    return InsertPage(SpecOf(ft::TIFF), &Stream, nullptr, true, K::rsLoadSaveStreamRetInt,
                      [this, &Stream] { ReplaceStreamTIFF(Stream); });
}
void TRastrumIO::InsertToFileDCX(const std::string& FileName) {
    InsertPage(SpecOf(ft::DCX), nullptr, &FileName, false, K::rsLoadSaveFile,
               [this, FileName] { InsertToFileDCX(FileName); });
}

} // namespace rs
