// TRastrumIO: the front door. File names, streams, memory blocks, resources and URLs with
// an optional file-type code become one call of a per-format method or of a reader or
// writer of the file-format registry; header-only reading, frame navigation and the
// adaptation of the save parameters to the bitmap.
#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "ownmodules.h"
#include "rastrumio.h"
#include "rsbufstreams.h"
#include "rsdictionary.h"
#include "rsdownload.h"
#include "rsformats.h"
#include "rsimagecheck.h"
#include "rsrowpipe.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "rsstreams.h"
#include "rsutils_resextract.h"
#include "rsutils_text.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

using K = TRSIOMethodTypes;

// The reader and writer of a registry entry. The placeholders of the built-in entries only
// mark what the format can do: such an entry reads and writes through the codec
// registered for its code, and through nothing while there is none.
TRSRegistryRead EntryReader(const TRSFileFormatInfo* E) {
    // An empty function is the answer for "cannot read", here and below. Callers test the result
    // as a bool before calling it, since calling an empty std::function throws.
    if (!E)
        return {};
    if (E->ReadFunction && E->ReadFunction != &PlaceholderRead)
        return E->ReadFunction;
    // The codec is looked up only for a built-in entry that carries a read placeholder. An entry
    // with no read function at all stays unreadable even if a codec is registered for its code.
    const TRSIOCodec codec = E->InternalFormat && E->ReadFunction ? FindIOCodec(E->FileType) : TRSIOCodec{};
    if (!codec.Read)
        return {};
    // The lambda keeps its own copy of the codec's function, so the reader stays usable without
    // the registry entry or the codec record it came from.
    return [read = codec.Read](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Progress, bool Preview) {
        TRSCodecReadArgs args;
        // The codec is told how many bytes are left, not the size of the stream: with size 1000
        // and position 200 it gets 800. A position past the end gives 0 instead of a negative
        // length.
        args.DataLength = std::max<int64_t>(0, S.Size() - S.Position());
        read(S, B, P, Progress, Preview, args);
        // A codec hands its transparency back separately in the arguments, so it has to be copied
        // into the bitmap here or it would be lost with them. A preview reads only the header and
        // leaves the alpha channel alone.
        if (args.AlphaMask && !Preview) {
            B.AlphaChannel()->CopyFromTRSMask(args.AlphaMask.get());
            B.SyncAlphaChannel(false);
        }
    };
}

TRSRegistryWrite EntryWriter(const TRSFileFormatInfo* E) {
    if (!E)
        return {};
    if (E->WriteFunction && E->WriteFunction != &PlaceholderWrite)
        return E->WriteFunction;
    // Writing follows the same rule as EntryReader: a function of the entry's own wins, and a
    // built-in entry with a placeholder uses the registered codec. SaveByRegistry and
    // CanWriteFileType both rely on an empty result meaning that nothing can be written.
    const TRSIOCodec codec = E->InternalFormat && E->WriteFunction ? FindIOCodec(E->FileType) : TRSIOCodec{};
    if (!codec.Write)
        return {};
    return [write = codec.Write](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Progress) {
        TRSCodecWriteArgs args;
        write(S, B, P, Progress, args);
    };
}

// Restores the component's AsyncMode on every exit.
class TAsyncModeKeeper {
  public:
    TAsyncModeKeeper(TRastrumIO& IO) : fIO(IO), fSaved(IO.AsyncMode()) {}
    // Writes only what it changed: a worker reads the mode while the owner's calls pass here.
    ~TAsyncModeKeeper() {
        if (fIO.AsyncMode() != fSaved)
            fIO.SetAsyncMode(fSaved);
    }
    // A copy would put the mode back a second time, at the end of its own life, possibly over a
    // newer setting.
    TAsyncModeKeeper(const TAsyncModeKeeper&) = delete;
    TAsyncModeKeeper& operator=(const TAsyncModeKeeper&) = delete;

  private:
    TRastrumIO& fIO;
    bool fSaved;
};

// The missing-engine-library message, which header-only reading lets through.
std::string MissingEngineLibraryMessage() {
    // ParamsFromSource compares this text for equality with a caught exception's message. If the
    // wording here and at the place that raises it differ by one character, the exception is
    // swallowed and becomes a plain false result.
    return "A required library file (devaroru.dll, devaroru32.dll, rslib.dll or veroz32.dll) was not found, "
           "or is "
           "outdated (Version expected: " +
           GetGlobalSettings()->RastrumVersion().RSLibVersionStr + ")";
}

// The path of an address without its query and fragment, for its extension.
std::string URLPath(const std::string& URL) {
    // The cut is at whichever mark comes first: "a/b.png?x=1#top" gives "a/b.png". Without it the
    // extension would be taken from the query.
    const size_t cut = URL.find_first_of("?#");
    return cut == std::string::npos ? URL : URL.substr(0, cut);
}

// The noreturn mark lets a switch case in LoadByRoute and SaveByRoute end with this call, without
// a break or a return after it.
[[noreturn]] void Unsupported() {
    throw ERSException(SUnsupportedFileFormat());
}

// A program that loads or saves before the formats are registered learns what to call
// (a silent "could not be read" would send it looking at the file).
void RequireFileFormats() {
    if (!FileFormatsFilled())
        throw ERSException(
            "The image formats are not started: call rs::RegisterCodecsUnits() once and hold an "
            "rs::TRSStaticUnitsScope (or call rs::StartStaticUnits()) before the first load or "
            "save");
}

} // namespace

// ---------------------------------------------------------------------------
// Loading by name

void TRastrumIO::Refuse(std::string Reason) {
    // Refusing never raises: it sets the abort flag and leaves a text for AbortReason. The caller
    // still has to send NotifyFinishWork where its operation ends with one. The lock guards only
    // the text, which may be read from another thread.
    fAborting = true;
    std::lock_guard lock(fAbortReasonLock);
    fAbortReason = std::move(Reason);
}

void TRastrumIO::ClearAbortReason() {
    std::lock_guard lock(fAbortReasonLock);
    fAbortReason.clear();
}

std::string TRastrumIO::AbortReason() const {
    // The text is copied while the lock is held, so the caller gets a string of its own that a
    // later Refuse or ClearAbortReason cannot change.
    std::lock_guard lock(fAbortReasonLock);
    return fAbortReason;
}

// The two LoadFromFile overloads differ only in the type of the last argument: an int32_t is a
// format code, a bool asks for a check of the content. A variable of the wrong type silently picks
// the other one. In this overload 0 means that the format is detected.
bool TRastrumIO::LoadFromFile(const std::string& FileName, int32_t FileFormat) {
    RequireFileFormats();
    ClearAbortReason();
    if (!fRSBitmap && !fRastrumView)
        return false;
    if (FileName.empty()) {
        fAborting = true;
        NotifyFinishWork();
        return false;
    }
    // The format code is dropped for an address: LoadFromURL finds the format again from the
    // downloaded bytes, then from extensions.
    if (GetURLType(FileName) != 0)
        return LoadFromURL(FileName);
    int32_t code = FileFormat;
    if (code == 0)
        code = DetectFileFormat(FileName, 0);
    // A layer file is recognised by its code but can be loaded only once a layer route is
    // installed; until then it is refused in the same way as an unknown format.
    if (code == 0 || (code == ft::RSN && !HasLayerFileRoute())) {
        // A format this program has no support for says where the support is.
        Refuse(MissingFormatSupport(FileName, false));
        NotifyFinishWork();
        return false;
    }
    if (code != ft::RSN)
        CheckAttachedBitmap(false);
    // A registered format wins over the file's extension: a name ending in .mpg is refused as
    // video only if its code has no registry entry. The AVI code is refused in either case.
    if (code == ft::AVI ||
        (!FileFormatInfoByType(code) && FileExtInList(FileName, "*.MPE;*.MPG;*.MPEG;*.WMV"))) {
        // Video frames are read one by one through the media file.
        Refuse(SVideoFramesByMediaFile.Text());
        NotifyFinishWork();
        return false;
    }
    // The imaging component takes whole images only. A JPEG asked for at a reduced scale goes on
    // to the usual route, so that the scale set in the parameters is respected. This shortcut
    // comes before the registry lookup and needs no entry there.
    if (fWicFastLoading &&
        (code == ft::PNG || (code == ft::JPEG && Params().JPEG_Scale() == TIOJPEGScale::ioJPEG_FULLSIZE)))
        return LoadFromFileWIC(FileName, code);
    // The first registered reader takes the code, the image library before the plug-in. With
    // neither, the code stays ft::SVG and the format's own route decides. The stream overload
    // makes no such replacement.
    if (code == ft::SVG) {
        if (FileFormatInfoByType(ft::SVGImageLibrary))
            code = ft::SVGImageLibrary;
        else if (FileFormatInfoByType(ft::SVGPlugIn))
            code = ft::SVGPlugIn;
    }
    const TRSFileFormatInfo* entry = FileFormatInfoByType(code);
    if (!entry) {
        fAborting = true;
        NotifyFinishWork();
        return false;
    }
    // The keeper must be made before fAsyncMode is changed below, since it saves the mode at this
    // moment. It restores it on each return after this point, when a worker that was needed has
    // already been started.
    TAsyncModeKeeper keepAsync(*this);
    // The switch to asynchronous loading is made only on the owner's thread, for an image view
    // that asks for it and whose current layer is 0.
    if (IRSIOView* ioview = IOView(); !IsCalledFromWorker() && ioview && ioview->IsImageView() &&
                                      ioview->AsyncLoading() && ioview->LayersCurrent() == 0) {
        // A new image replaces the one loading: the running workers stop first. A worker
        // re-entering here runs the call itself: it neither waits for itself nor touches
        // the mode, which the owner's thread reads and writes meanwhile.
        WaitThreads(true);
        fAsyncMode = true;
    }
    // An empty optional means that the route left the file alone, and the registry gets its turn.
    // A value, even false, means that the route has dealt with the file, and trying another reader
    // would load it twice.
    if (entry->InternalFormat)
        if (const TRSFormatDescriptor* format = FormatRecord(code))
            if (std::optional<bool> done = LoadByRoute(*format, nullptr, &FileName))
                return *done;
    return LoadFileByRegistry(FileName, code);
}

bool TRastrumIO::LoadFileByRegistry(const std::string& FileName, int32_t FileFormat) {
    // An earlier call may still run on a worker: the whole call, resets included, goes to
    // a worker of its own and runs there in its turn.
    if (AsyncRuleApplies()) {
        // The worker calls LoadFromFile from the start with the code already resolved, so nothing
        // is detected again. The name is captured by value because the caller's string may be gone
        // by then. The true returned here says only that the work was queued; how it ended is
        // known from the abort flag and the notifications.
        StartWorker(K::rsLoadSaveFileFTRetBool,
                    [this, FileName, FileFormat] { LoadFromFile(FileName, FileFormat); });
        return true;
    }
    const TRSFileFormatInfo* entry = FileFormatInfoByType(FileFormat);
    // The flag starts as a failure and is cleared by RunRegistryRead once the file is open. Each
    // early return in between, and a failing open, therefore leaves the component marked as
    // aborted without extra code.
    fAborting = true;
    TIOParams& p = Params();
    p.ResetInfo({});
    // The name and type are cleared before the attempt, so a load that fails early does not leave
    // those of the previous image behind.
    p.SetFileName("");
    p.SetFileType(0);
    const TRSRegistryRead read = EntryReader(entry);
    if (!read) {
        NotifyFinishWork();
        return false;
    }
    TProgressRec prog;
    InitProgress(prog);
    if (!PrepareBitmap({}))
        return false;
    SetProgressTask(TRSTask::rstLoading);
    return RunRegistryRead(read, entry->FileType, nullptr, FileName, prog);
}

// The common last step of registry loads from files and streams and of PDF loads. With a null
// Stream it opens FileName itself; otherwise FileName is not used. The bitmap must have been
// prepared and Progress set up before the call. The result is false for an abort or a failure it
// handles; other exceptions pass through.
bool TRastrumIO::RunRegistryRead(const TRSRegistryRead& Read, int32_t FileType, TStream* Stream,
                                 const std::string& FileName, TProgressRec& Progress) {
    bool ok;
    try {
        std::unique_ptr<TRSWideFileStream> file;
        if (!Stream) {
            fAborting = true; // until the file is open
            // Other programs may go on reading the file during the load but cannot write to it, so
            // the reader never sees it change halfway.
            file = std::make_unique<TRSWideFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
            fAborting = false;
        }
        TIOParams& p = Params();
        if (file)
            p.SetFileName(FileName);
        p.SetFileType(FileType);
        Read(file ? *file : *Stream, *fRSBitmap, p, Progress, false);
        if (fAutoAdjustDPI)
            AdjustDPI();
        // Readers return nothing, and an abort during the read shows only in this flag, so it has
        // to be looked at after the read.
        ok = !fAborting;
        Update();
        ClearModified(false);
    } catch (const std::bad_alloc&) {
        DropForeignLoadFailure();
        ok = false;
    } catch (const std::length_error&) {
        // The standard containers raise length_error instead of bad_alloc when a requested size
        // exceeds their limit. A header with absurd dimensions can cause either, so both end as a
        // failed load and not as an exception.
        DropForeignLoadFailure();
        ok = false;
    } catch (const EOwnModuleMissing& e) {
        // A module of ours the format needs is missing or refused: a failed load that says
        // which and where it was looked for, as every other refusal.
        Refuse(e.Reason());
        ok = false;
    } catch (...) {
        // Any other exception belongs to the caller. The flag and the task are put in order first,
        // and the notifications below are not sent, because the rethrow skips them.
        fAborting = true;
        SetProgressTask(TRSTask::rstUnknown);
        throw;
    }
    // The handled failures arrive here as well, so listeners hear of the end of a failed load just
    // as of a good one and have to look at the abort flag to tell them apart.
    NotifyImageLoaded();
    NotifyFinishWork();
    return ok;
}

namespace {
struct TEngineRowReaderSlot {
    std::mutex Lock;
    TRSPDFEngineRowReader Read;
};
TEngineRowReaderSlot& EngineRowReaderSlot() {
    // A static inside a function is built at its first use, and C++ makes that thread-safe. The
    // reader can thus be installed while other static objects are still being initialised.
    static TEngineRowReaderSlot s;
    return s;
}
} // namespace

void SetPDFEngineRowReader(TRSPDFEngineRowReader Read) {
    TEngineRowReaderSlot& s = EngineRowReaderSlot();
    std::lock_guard<std::mutex> g(s.Lock);
    s.Read = std::move(Read);
}

TRSRowReadResult ReadPDFRows(TStream& Stream, TIOParams& IOParams, TProgressRec& Progress, TRSRowSink& Sink) {
    TRSPDFEngineRowReader read;
    {
        TEngineRowReaderSlot& s = EngineRowReaderSlot();
        std::lock_guard<std::mutex> g(s.Lock);
        // The reader is copied under the lock and run after it is released. A long render then
        // does not block SetPDFEngineRowReader, and replacing the reader does not destroy the one
        // that is running.
        read = s.Read;
    }
    // As a load chooses its reader (LoadFromStreamPDF): a plug-in's first.
    if (!read || EntryReader(FileFormatInfoByType(ft::PDFPlugInPages)) ||
        EntryReader(FileFormatInfoByType(ft::PDFPlugIn)) || !PDFRendererAvailable())
        return TRSRowReadResult::rrrDeclined;
    return read(Stream, IOParams, Progress, Sink);
}

// The reader is chosen in a fixed order: an attached viewer takes the stream itself, then comes
// the page plug-in, then the general plug-in, and last the PDF engine. ReadPDFRows declines
// whenever a plug-in would win here, so any change of this order has to be made there too.
bool TRastrumIO::LoadFromStreamPDF(TStream& Stream, int32_t Width, int32_t Height,
                                   const std::string& Password) {
    fAborting = false;
    SetProgressTask(TRSTask::rstLoading);
    if (IRSIOPdfViewer* viewer = AttachedPdfViewer())
        return LoadIntoPdfViewer(*viewer, Stream, Password);
    TRSRegistryRead read = EntryReader(FileFormatInfoByType(ft::PDFPlugInPages));
    int32_t code = ft::PDFPlugInPages;
    if (!read) {
        read = EntryReader(FileFormatInfoByType(ft::PDFPlugIn));
        code = ft::PDFPlugIn;
    }
    if (!read) {
        // No reader plug-in: the PDF engine renders the page. Without it a synchronous load
        // says which library is missing and an asynchronous one just fails.
        fAborting = true;
        const bool engine = PDFRendererAvailable();
        if (!engine && !fAsyncMode)
            throw ERSException(PDFEngineMissingText());
        read = engine ? PDFEngineReader() : TRSRegistryRead{};
        code = ft::PDF;
        if (!read) {
            NotifyImageLoaded();
            NotifyFinishWork();
            return false;
        }
        fAborting = false;
    }
    TProgressRec prog;
    InitProgress(prog);
    // Unlike LoadStreamByRegistry, this method sends the finish notification itself when the
    // bitmap cannot be prepared.
    if (!PrepareBitmap({})) {
        NotifyFinishWork();
        return false;
    }
    TIOParams& p = Params();
    // The reset has to come before the dictionary entries below are inserted, because they are
    // input for the reader and not results of an earlier load.
    p.ResetInfo({});
    fRSBitmap->RemoveAlphaChannel(false, clWhite);
    TRSDictionary& dict = *p.Dict();
    // A size counts only when both sides are given: a width of 800 with a height of 0 inserts
    // neither key.
    if (Width > 0 && Height > 0) {
        dict.Insert("PDF:DesiredWidth", Width);
        dict.Insert("PDF:DesiredHeight", Height);
    }
    // The password reaches the reader and leaves with the call: parameters are copied and
    // stored as text, a password must not travel with them.
    struct TForget {
        TRSDictionary& Dict;
        // A destructor does the erasing, so the entry also goes when the reader raises.
        ~TForget() { Dict.Erase("PDF:Password"); }
    } forget{dict};
    if (!Password.empty())
        dict.Insert("PDF:Password", Password);
    const bool ok = RunRegistryRead(read, code, &Stream, "", prog);
    if (ok)
        EnsureDPI();
    // RunRegistryRead has stored the code of whichever reader was used, which may be a plug-in's.
    // The caller sees ft::PDF in every such case, so a later save that takes its format from the
    // parameters does not depend on the plug-in.
    p.SetFileName("");
    p.SetFileType(ft::PDF);
    return ok;
}

bool TRastrumIO::LoadFromFilePDF(const std::string& FileName, int32_t Width, int32_t Height,
                                 const std::string& Password) {
    CheckAttachedBitmap(false);
    fAborting = true;
    bool ok = false;
    {
        TRSWideFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
        try {
            // This runs on the caller's thread to its end, so the file object can live on the
            // stack here.
            ok = LoadFromStreamPDF(file, Width, Height, Password);
        } catch (...) {
            Params().SetFileName(FileName);
            throw;
        }
    }
    // The name must be set after the load, since LoadFromStreamPDF blanks it. The catch block
    // above does the same, so the name is known after an exception too.
    Params().SetFileName(FileName);
    return ok;
}

// The extension is tried first and the content second. A JPEG named "a.png" is first given to the
// PNG reader; when that returns false and bCheckUnknown is set, the content gives the JPEG code
// and the file is loaded again. An exception from the first attempt ends the call without a second
// one.
bool TRastrumIO::LoadFromFile(const std::string& FileName, bool bCheckUnknown) {
    fAborting = true;
    if (GetURLType(FileName) != 0)
        return LoadFromURL(FileName);
    const int32_t code =
        ExtractFileExtLower(FileName, true) == ".avi" ? ft::AVI : RegistryFileTypeOfFileName(FileName);
    bool result = false;
    if (code != 0)
        result = LoadFromFile(FileName, code);
    int32_t content = 0;
    if (!result && bCheckUnknown) {
        content = DetectFileFormat(FileName, 0);
        // If the content gives the same code as the extension, that reader has already failed on
        // the file and is not tried again.
        if (content != 0 && content != code) {
            // The reader of the extension's format found no such file; what is said about the
            // file is the reader of its content's (a JPEG named ".png" read whole has nothing
            // to report).
            ClearReadFailureReason();
            result = LoadFromFile(FileName, content);
        }
    }
    // This is exactly the case in which no attempt was made: the name gave no code, and the
    // content was not asked or gave none either. The LoadFromFile overload that takes a code was
    // then never called, so the end has to be announced here.
    if (code == 0 && (!bCheckUnknown || content == 0))
        NotifyFinishWork();
    return result;
}

bool TRastrumIO::LoadFromFileAuto(const std::string& FileName) {
    // If this detection gives 0, the called overload detects once more with its own mode before it
    // refuses the file.
    return LoadFromFile(FileName, DetectFileFormat(FileName, 2));
}

bool TRastrumIO::LoadFromFileFormat(const std::string& FileName, int32_t FileFormat) {
    fAborting = true;
    // A caller of this method names the format, so 0 is refused here; passed on, it would start
    // detection.
    if (FileFormat == 0)
        return false;
    return LoadFromFile(FileName, FileFormat);
}

// ---------------------------------------------------------------------------
// Loading from streams, memory, resources and URLs

bool TRastrumIO::LoadFromStream(TStream& Stream, int32_t FileFormat) {
    RequireFileFormats();
    int32_t code = FileFormat;
    if (code == 0) {
        // Detection reads from the stream and moves it. The position is put back so that the
        // reader starts at the same byte, which need not be 0: an image may sit in the middle of a
        // larger stream.
        const int64_t pos = Stream.Position();
        code = DetectStreamFormat(Stream);
        Stream.SetPosition(pos);
    }
    if (code != ft::RSN)
        CheckAttachedBitmap(false);
    if (fWicFastLoading &&
        (code == ft::PNG || (code == ft::JPEG && Params().JPEG_Scale() == TIOJPEGScale::ioJPEG_FULLSIZE)))
        return LoadFromStreamWIC(Stream, code);
    const TRSFileFormatInfo* entry = FileFormatInfoByType(code);
    if (!entry) {
        fAborting = true;
        return false;
    }
    if (entry->InternalFormat) {
        if (const TRSFormatDescriptor* format = FormatRecord(code))
            if (std::optional<bool> done = LoadByRoute(*format, &Stream, nullptr))
                return *done;
        // A built-in format without a reader of its own (PostScript): nothing loads.
        fAborting = true;
        return false;
    }
    return LoadStreamByRegistry(Stream, code);
}

bool TRastrumIO::LoadStreamByRegistry(TStream& Stream, int32_t FileFormat) {
    if (AsyncRuleApplies()) {
        // The stream is captured by reference. In asynchronous mode the caller has to keep it
        // alive, and leave its position alone, until the worker has finished.
        StartWorker(K::rsLoadSaveStreamFTRetBool,
                    [this, &Stream, FileFormat] { LoadFromStream(Stream, FileFormat); });
        return true;
    }
    const TRSFileFormatInfo* entry = FileFormatInfoByType(FileFormat);
    TIOParams& p = Params();
    p.ResetInfo({});
    p.SetFileName("");
    p.SetFileType(0);
    const TRSRegistryRead read = EntryReader(entry);
    if (!read) {
        fAborting = true;
        NotifyFinishWork();
        return false;
    }
    // The stream is already open, so the flag is cleared before the read, where a file load waits
    // for its file to open. It has to happen before RunRegistryRead, which does not clear it for a
    // stream and would report the load as aborted.
    fAborting = false;
    TProgressRec prog;
    InitProgress(prog);
    if (!PrepareBitmap({})) {
        fAborting = true;
        return false;
    }
    SetProgressTask(TRSTask::rstLoading);
    return RunRegistryRead(read, entry->FileType, &Stream, "", prog);
}

bool TRastrumIO::LoadFromStreamFormat(TStream& Stream, int32_t FileFormat) {
    return LoadFromStream(Stream, FileFormat);
}

bool TRastrumIO::LoadFromBuffer(const void* Buffer, int64_t BufferSize, int32_t Format) {
    if (!Buffer || BufferSize <= 0) {
        fAborting = true;
        return false;
    }
    if (AsyncRuleApplies()) {
        // The caller's memory may go as soon as this returns: the worker reads a copy.
        auto bytes = std::make_shared<std::vector<uint8_t>>(static_cast<const uint8_t*>(Buffer),
                                                            static_cast<const uint8_t*>(Buffer) + BufferSize);
        // The shared pointer is captured by value, so the copied bytes live as long as the
        // worker's function. The memory stream is made inside the worker for the same reason: one
        // made on this stack would be gone once the method returns.
        StartWorker(K::rsLoadSaveStreamFTRetBool, [this, bytes, Format] {
            TRSMemStream s(bytes->data(), static_cast<int64_t>(bytes->size()));
            LoadFromStream(s, Format);
        });
        return true;
    }
    TRSMemStream s(Buffer, BufferSize);
    return LoadFromStream(s, Format);
}

bool TRastrumIO::LoadFromResource(const std::string& ModulePath, const std::string& ResourceType,
                                  const std::string& ResourceName, int32_t Format) {
    TRSResourceExtractor extractor(ModulePath);
    int32_t length = 0;
    const void* bytes = extractor.GetBuffer(ResourceType, ResourceName, length);
    // The mark holds only for this one call. It is taken back on the normal way and in the catch
    // block, or the next ordinary load would still count as one from a resource.
    Params().SetIsResource(true);
    bool ok;
    try {
        // A null pointer or a length of 0 needs no check here, because LoadFromBuffer refuses
        // both.
        ok = LoadFromBuffer(bytes, length, Format);
    } catch (...) {
        Params().SetIsResource(false);
        throw;
    }
    Params().SetIsResource(false);
    return ok;
}

bool TRastrumIO::LoadFromURL(const std::string& URL) {
    if (AsyncRuleApplies()) {
        StartWorker(K::rsLoadFromURLRetBool, [this, URL] { LoadFromURL(URL); });
        return true;
    }
    fAborting = false;
    // The whole download is kept in memory, because the format is found by reading the start and
    // the reader then begins again from there.
    TMemoryStream stream;
    SetProgressTask(TRSTask::rstLoading);
    std::string ext;
    // The download gets the address of the abort flag, so an abort set while it runs can be seen
    // inside it. The flag therefore has to be cleared before this call.
    const bool ok = DownloadURL(
        URL, stream, ProxyAddress(), ProxyUser(), ProxyPassword(),
        [this](TObject* Sender, int32_t Percent) { NotifyProgress(Sender, Percent); }, this, &fAborting, ext);
    if (!ok) {
        fAborting = true;
        NotifyFinishWork();
        return false;
    }
    // The download leaves the position behind the last byte written, and the detection below moves
    // it again. Both rewinds are needed: the first for the detection, the second for the load.
    stream.SetPosition(0);
    int32_t code = DetectStreamFormat(stream);
    // Not recognised by content: the address's extension, then the one the reply suggests.
    if (code == 0)
        code = RegistryFileTypeOfFileName(URLPath(URL));
    if (code == 0 && !ext.empty())
        code = RegistryFileTypeOfExtension(ext);
    stream.SetPosition(0);
    return LoadFromStream(stream, code);
}

// ---------------------------------------------------------------------------
// Saving

namespace {
TRSVectorObjectsIO& VectorObjectsIO() {
    static TRSVectorObjectsIO IO;
    return IO;
}
} // namespace

void SetVectorObjectsIO(TRSVectorObjectsIO IO) {
    VectorObjectsIO() = std::move(IO);
}

// Nothing is returned: a refusal shows in the abort flag, mostly with a text in AbortReason, while
// some routes raise. The format comes from the argument, then from the file name, then from the
// type in the parameters, usually that of the last image loaded.
void TRastrumIO::SaveToFile(const std::string& FileName, int32_t ImageFormat) {
    RequireFileFormats();
    ClearAbortReason();
    if (FileName.empty()) {
        fAborting = true; // refused: the flag must not tell of an earlier call
        return;
    }
    // A name of a format whose writer this program lacks is never written in another format.
    if (ImageFormat <= 0)
        if (std::string missing = MissingFormatSupport(FileName, true, fRastrumView != nullptr);
            !missing.empty()) {
            Refuse(std::move(missing));
            return;
        }
    int32_t code = ImageFormat;
    if (code <= 0)
        code = FileNameToFileType(FileName, false, true);
    if (code == 0)
        code = Params().FileType();
    if (code == 0) {
        // A name that says nothing of its format is not written in a format chosen for it.
        fAborting = true;
        return;
    }
    // A true result means that an attached viewer has written its own document. Otherwise the
    // bitmap is saved as PDF by the usual route below.
    if (code == ft::PDF && SavePdfViewerDocument(nullptr, &FileName))
        return;
    const TRSFormatDescriptor* format = FormatRecord(code);
    // A code without a built-in descriptor belongs to a format added to the registry, so it takes
    // that route.
    const TRSSaveRoute route = format ? format->SaveRoute : TRSSaveRoute::rssrRegistry;
    // Routes whose writer lives above this library, or that need a view, refuse here (their
    // own members raise).
    if ((route == TRSSaveRoute::rssrSVGDocument && !HasSVGDocumentMaker()) ||
        (route == TRSSaveRoute::rssrLayers && !HasLayerFileRoute()) ||
        route == TRSSaveRoute::rssrUnsupported) {
        Refuse(MissingFormatSupport(FileName, true, fRastrumView != nullptr));
        return;
    }
    if (route == TRSSaveRoute::rssrLayers && !fRastrumView) {
        Refuse(SRSNNeedsView.Text());
        return;
    }
    if (code != ft::PDF && code != ft::RSN && code != ft::SVG)
        CheckAttachedBitmap(true);
    if (code == ft::RSV || code == ft::ALL) {
        // Vector objects are saved by the vector-object view; any other view is the wrong class.
        if (fRastrumView) {
            const TRSVectorObjectsIO& IO = VectorObjectsIO();
            if (!IO.Save || !IO.Save(fRastrumView, FileName, code))
                throw EInvalidCast();
            return;
        }
    } else if (code == ft::WIC) {
        // The code of the extension without the imaging component's own list.
        auto* st = GetGlobalSettings();
        const std::string saved = st->WICFileTypes();
        int32_t wic;
        // The list is swapped out just for the one lookup, so that the extension resolves to a
        // built-in code and not to ft::WIC again. It is a global setting and has to be restored on
        // both ways out, including the exception.
        st->SetWICFileTypes("-");
        try {
            wic = FileNameToFileType(FileName, false, true);
        } catch (...) {
            st->SetWICFileTypes(saved);
            throw;
        }
        st->SetWICFileTypes(saved);
        SaveToFileWIC(FileName, wic);
        // SaveByRoute is called inside the condition: true means that it has handled the save,
        // false sends the code on to the registry.
        return;
    } else if (SaveByRoute(route, code, nullptr, &FileName)) {
        return;
    }
    SaveByRegistry(nullptr, &FileName, code);
}

// There are two ways through. The short one pipes the picture from reader to writer without
// filling the component's bitmap; the long one loads the whole image and saves it. The result
// tells the caller which side failed.
TRastrumIO::TConvertResult TRastrumIO::ConvertFile(const std::string& InputFile, int32_t InCode,
                                                   const std::string& OutputFile, int32_t OutCode) {
    RequireFileFormats();
    if (OutCode <= 0)
        OutCode = FileNameToFileType(OutputFile, false, true);
    ClearReadFailureReason();
    // What the read of the input raises is a failed read with the exception's text for its
    // reason; only the write of the output raises out of here.
    auto readFailed = [](const std::exception& E) {
        SetReadFailureReason(E.what());
        return TConvertResult::crReadFailed;
    };
    // Piping is tried only when nothing else depends on the loaded bitmap: no view or viewer to
    // show it, no worker, no resolution adjustment, no imaging component, a local input and a
    // known output format. One unmet condition sends the call to the whole-image way.
    const bool plain = fRSBitmap && !fRastrumView && !AttachedPdfViewer() && !fAsyncMode && !fAutoAdjustDPI &&
                       !fWicFastLoading && !IsCalledFromWorker() && GetURLType(InputFile) == 0 && OutCode > 0;
    if (plain) {
        bool writerFailed = false;
        TRSRowReadResult piped = TRSRowReadResult::rrrDeclined;
        try {
            if (InCode == 0)
                InCode = DetectFileFormat(InputFile, 0);
            fAborting = true; // until the rows are through
            // The writer's failure comes back through a flag of its own, because an exception from
            // the pipe does not tell its side. With the flag set the exception goes on to the
            // caller; otherwise it becomes a failed read.
            piped = PipeImageFile(InputFile, InCode, OutputFile, OutCode, Params(), nullptr, &writerFailed);
        } catch (const std::bad_alloc&) {
            // Running out of memory says nothing about the input, so it is not turned into a
            // failed read. This handler must stand before the one for std::exception, which would
            // catch it too.
            throw;
        } catch (const std::exception& e) {
            if (writerFailed)
                throw;
            return readFailed(e);
        }
        switch (piped) {
        case TRSRowReadResult::rrrDone:
            fAborting = false;
            // The parameters are left as a real load would leave them, with the name and code of
            // the input and not of the output.
            Params().SetFileName(InputFile);
            Params().SetFileType(InCode);
            return TConvertResult::crDone;
        case TRSRowReadResult::rrrFailed:
            return writerFailed ? TConvertResult::crWriteFailed : TConvertResult::crReadFailed;
        case TRSRowReadResult::rrrDeclined:
            break; // the whole image, below
        }
    }
    try {
        // Both are checked because a load can return true with the abort flag set. An InCode found
        // for the pipe is reused here, so the file is not detected twice.
        if (!LoadFromFile(InputFile, InCode) || fAborting)
            return TConvertResult::crReadFailed;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        return readFailed(e);
    }
    SaveToFile(OutputFile, OutCode);
    return fAborting ? TConvertResult::crWriteFailed : TConvertResult::crDone;
}

void TRastrumIO::SaveToStream(TStream& Stream, int32_t FileType) {
    RequireFileFormats();
    int32_t code = FileType;
    if (code == 0)
        code = Params().FileType();
    // A stream has no name to take a format from, so after the argument and the parameters a fixed
    // code remains. SaveToFile refuses at this point instead.
    if (code == 0)
        code = 3;
    if (code == ft::PDF && SavePdfViewerDocument(&Stream, nullptr))
        return;
    const TRSFormatDescriptor* format = FormatRecord(code);
    if (code != ft::PDF && code != ft::RSN && code != ft::SVG)
        CheckAttachedBitmap(true);
    // An unsupported route raises from here, while SaveToFile filters it out earlier and refuses
    // with a reason.
    if (SaveByRoute(format ? format->SaveRoute : TRSSaveRoute::rssrRegistry, code, &Stream, nullptr))
        return;
    SaveByRegistry(&Stream, nullptr, code);
}

// Exactly one of Stream and FileName must be set, since several cases use the stream as soon as
// there is no name. An empty optional means that this format's route does not take the source; a
// value is the final result of the load.
std::optional<bool> TRastrumIO::LoadByRoute(const TRSFormatDescriptor& Format, TStream* Stream,
                                            const std::string* FileName) {
    const int32_t Code = Format.FileType;
    switch (Format.LoadRoute) {
    case TRSLoadRoute::rslrCodec:
        return LoadBuiltIn(&Format, Code, Stream, FileName);
    case TRSLoadRoute::rslrCodecPages: // the result is whether the load aborted, not the page count
        LoadBuiltInPages(&Format, Code, Stream, FileName);
        return !fAborting;
    // A file of such a format leaves the switch and gives an empty optional, so LoadFromFile goes
    // on to the registry reader.
    case TRSLoadRoute::rslrCodecStreamOnly:
        if (Stream)
            return LoadBuiltIn(&Format, Code, Stream, nullptr);
        break;
    case TRSLoadRoute::rslrImagingComponent:
        return FileName ? LoadFromFileWIC(*FileName, Code) : LoadFromStreamWIC(*Stream, Code);
    case TRSLoadRoute::rslrVectorObjects:
        return FileName ? LoadVectorObjectsFile(*FileName, Code) : LoadVectorObjectsStream(*Stream, Code);
    case TRSLoadRoute::rslrLayers:
        return FileName ? LoadFromFileRSN(*FileName, false) : LoadFromStreamRSN(*Stream, false);
    case TRSLoadRoute::rslrMetafile: {
        // At the load size (none asked: the metafile's own), transparent where nothing is
        // drawn unless a default background is set.
        const TColor back = GetGlobalSettings()->DefEMFBackgroundColor();
        // Each side is judged alone: a width of 300 with a height of 0 is passed on as 300 and -1.
        const int32_t w = Params().LoadToWidth() > 0 ? Params().LoadToWidth() : -1;
        const int32_t h = Params().LoadToHeight() > 0 ? Params().LoadToHeight() : -1;
        return FileName ? ImportMetafile(*FileName, w, h, back == clNone, back, true)
                        : ImportMetafile(*Stream, w, h, back == clNone, back, true);
    }
    case TRSLoadRoute::rslrPDF:
        // This route takes PDF documents by name only; a stream raises here and has to be loaded
        // with LoadFromStreamPDF.
        if (FileName)
            return LoadFromFilePDF(*FileName, Params().LoadToWidth(), Params().LoadToHeight(), "");
        Unsupported();
    case TRSLoadRoute::rslrUnsupported:
        Unsupported();
    case TRSLoadRoute::rslrRegistry:
        break;
    }
    return std::nullopt;
}

// True means that the route has taken the save, not that it succeeded: a failed write shows in the
// abort flag or as an exception. Only the registry route gives false, and the caller must then
// call SaveByRegistry.
bool TRastrumIO::SaveByRoute(TRSSaveRoute Route, int32_t Code, TStream* Stream, const std::string* FileName) {
    switch (Route) {
    case TRSSaveRoute::rssrCodec:
        SaveBuiltIn(Code, Stream, FileName);
        return true;
    case TRSSaveRoute::rssrImagingComponent:
        if (FileName)
            SaveToFileWIC(*FileName, Code);
        else
            SaveToStreamWIC(*Stream, Code);
        return true;
    case TRSSaveRoute::rssrUnsupported:
        Unsupported();
    case TRSSaveRoute::rssrSVGDocument:
        SaveSVGDocument(Stream, FileName);
        return true;
    case TRSSaveRoute::rssrLayers:
        if (FileName)
            SaveToFileRSN(*FileName);
        else
            SaveToStreamRSN(*Stream);
        return true;
    case TRSSaveRoute::rssrRegistry:
        break;
    }
    return false;
}

// The answer is found without writing anything and follows the routes of the save methods, so a
// new save route needs a case here as well. Formats without a descriptor, and external ones, are
// judged by their registry writer alone.
bool TRastrumIO::CanWriteFileType(int32_t FileType, bool WithView) {
    const TRSFormatDescriptor* format = FileType > 0 ? FormatRecord(FileType) : nullptr;
    if (format == nullptr || format->External)
        return static_cast<bool>(EntryWriter(FileFormatInfoByType(FileType)));
    if (!format->CanWrite)
        return false;
    switch (format->SaveRoute) {
    case TRSSaveRoute::rssrUnsupported:
        return false;
    case TRSSaveRoute::rssrCodec:
        // The descriptor's CanWrite says what the format allows; whether a codec that can write is
        // registered is a separate question, asked here.
        return static_cast<bool>(FindIOCodec(FileType).Write);
    case TRSSaveRoute::rssrSVGDocument:
        return HasSVGDocumentMaker();
    case TRSSaveRoute::rssrImagingComponent:
        return true;
    case TRSSaveRoute::rssrLayers:
        return WithView;
    case TRSSaveRoute::rssrRegistry:
        break;
    }
    return static_cast<bool>(EntryWriter(FileFormatInfoByType(FileType)));
}

// With a type of 0 or less the entry is looked up by the file's extension, which needs a name; a
// stream without a type has no entry and is refused.
void TRastrumIO::SaveByRegistry(TStream* Stream, const std::string* FileName, int32_t FileType) {
    const TRSFileFormatInfo* entry =
        FileType > 0
            ? FileFormatInfoByType(FileType)
            : (FileName ? FileFormatInfoByExtension(ExtractFileExtLower(*FileName, false)) : nullptr);
    const TRSRegistryWrite write = EntryWriter(entry);
    if (!write) {
        fAborting = true; // no writer: no file is created
        return;
    }
    // The writer was checked before this point, so no worker is started for a save that cannot
    // work. TakeWorkingCopy is evaluated on the calling thread, before the worker runs. The file
    // name is copied, but a stream is captured as a pointer and must outlive the worker.
    if (AsyncRuleApplies()) {
        if (FileName)
            StartWorker(
                K::rsLoadSaveFileFT, [this, Name = *FileName, FileType] { SaveToFile(Name, FileType); },
                nullptr, TakeWorkingCopy());
        else
            StartWorker(
                K::rsLoadSaveStreamFT, [this, Stream, FileType] { SaveToStream(*Stream, FileType); }, nullptr,
                TakeWorkingCopy());
        return;
    }
    const int32_t code = entry->FileType;
    RunSave(code, TSaveConvert::scTo24, FileName ? code : 0, nullptr, Stream, FileName,
            [this, write, code](TStream& S, TRSBitmap& Bitmap, TProgressRec& Progress) {
                TIOParams& p = Params();
                // The type is set inside the function given to RunSave, just before the writer
                // sees the parameters, and is the entry's own code even where the entry was found
                // by extension.
                p.SetFileType(code);
                write(S, Bitmap, p, Progress);
            });
}

// ---------------------------------------------------------------------------
// Header-only reading

bool TRastrumIO::ParamsFromSource(const std::string& FileName, TStream* Stream, int32_t Format,
                                  bool DoNotify) {
    bool result = true;
    int32_t code = Format;
    if (code == 0) {
        try {
            if (Stream) {
                const int64_t pos = Stream->Position();
                code = DetectStreamFormat(*Stream);
                Stream->SetPosition(pos);
            } else {
                code = DetectFileFormat(FileName, 2);
            }
        } catch (...) {
            // An error during detection counts as an unknown format, so a file that cannot be
            // opened gives false here and no exception.
            code = 0;
        }
    }
    TIOParams& p = Params();
    if (code == 0) {
        p.SetFileType(0);
        NotifyFinishWork();
        fAborting = true;
        return false;
    }
    p.SetFileType(code);
    p.ResetInfo({});
    fAborting = true;
    TProgressRec prog;
    SetupProgressAbortOnly(fAborting, false, prog);
    try {
        std::unique_ptr<TRSWideFileStream> file;
        TStream* src = Stream;
        if (!Stream) {
            file = std::make_unique<TRSWideFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
            src = file.get();
        }
        TRSBufferedReadStream buf(*src, 8192, GetGlobalSettings()->UseRelativeStreams());
        // The flag was set to true above and is cleared only once the source is open, so a failing
        // open is also seen as an abort at the end.
        fAborting = false;
        const TRSFileFormatInfo* entry = FileFormatInfoByType(code);
        // The header readers never see the working bitmap.
        TRSBitmap scratch;
        // An unknown entry takes the codec branch together with the built-in formats: a codec may
        // be registered for a code that the registry does not list. External formats use the
        // reader of their entry.
        if (!entry || entry->InternalFormat) {
            const TRSIOCodec codec = FindIOCodec(code);
            if (code == ft::WMF || code == ft::EMF || code == ft::PDF || code == ft::RSN || !codec.Read) {
                // Metafiles, PDF documents and layer files are not in this build; a
                // format whose codec is not registered cannot be read either.
                fAborting = true;
            } else {
                TRSCodecReadArgs args;
                if (code == ft::PCX)
                    args.DataLength = buf.Size();
                codec.Read(buf, scratch, p, prog, true, args);
            }
        } else if (const TRSRegistryRead read = EntryReader(entry)) {
            read(buf, scratch, p, prog, true);
        } else {
            result = false;
        }
    } catch (const Exception& e) {
        // Only the missing library goes through to the caller, since it concerns the installation
        // and not the file. Every other exception derived from Exception or std::exception becomes
        // a false result.
        if (e.Message() == MissingEngineLibraryMessage())
            throw;
        p.SetFileType(0);
        result = false;
    } catch (const std::exception&) {
        p.SetFileType(0);
        result = false;
    }
    if (fAborting) {
        p.SetFileType(0);
        result = false;
    }
    // The name is stored after a failure too, so the parameters say which file the result belongs
    // to. For a stream the name is left as it was.
    if (!Stream)
        p.SetFileName(FileName);
    if (DoNotify)
        NotifyFinishWork();
    return result;
}

bool TRastrumIO::ParamsFromFile(const std::string& FileName, int32_t Format) {
    return ParamsFromSource(FileName, nullptr, Format, true);
}

bool TRastrumIO::ParamsFromFile(const std::string& FileName, bool bUseExtension) {
    // With bUseExtension the content is read for its format only if the extension gives 0. A
    // wrongly named file is then read as what its name says, without the second attempt that
    // LoadFromFile makes.
    return ParamsFromSource(FileName, nullptr, bUseExtension ? RegistryFileTypeOfFileName(FileName) : 0,
                            true);
}

bool TRastrumIO::ParamsFromFileFormat(const std::string& FileName, int32_t Format) {
    return ParamsFromSource(FileName, nullptr, Format, true);
}

bool TRastrumIO::ParamsFromStream(TStream& Stream, int32_t Format) {
    return ParamsFromSource("", &Stream, Format, true);
}

bool TRastrumIO::ParamsFromStreamFormat(TStream& Stream, int32_t Format) {
    return ParamsFromSource("", &Stream, Format, true);
}

bool TRastrumIO::ParamsFromBuffer(const void* Buffer, int64_t BufferSize, int32_t Format) {
    if (!Buffer || BufferSize <= 0) {
        fAborting = true;
        return false;
    }
    TRSMemStream s(Buffer, BufferSize);
    return ParamsFromStream(s, Format);
}

// ---------------------------------------------------------------------------
// Frames

namespace {

// The index is held within the frames: with 3 frames, Next from index 2 gives min(2, 3) = 2, and
// Prior from 0 gives 0. With a count of 0, Last gives -1, which the final max turns into 0.
int32_t SeekIndex(TRSIOSeekDestination Destination, int32_t Index, int32_t Count) {
    int32_t r = 0;
    switch (Destination) {
    case TRSIOSeekDestination::rsioSeekFirst:
        r = 0;
        break;
    case TRSIOSeekDestination::rsioSeekPrior:
        r = std::max(0, Index - 1);
        break;
    case TRSIOSeekDestination::rsioSeekNext:
        r = std::min(Count - 1, Index + 1);
        break;
    case TRSIOSeekDestination::rsioSeekLast:
        r = Count - 1;
        break;
    }
    // A file without frames still has its first image.
    return std::max(0, r);
}

class TSeekingFlag {
  public:
    explicit TSeekingFlag(bool& Flag) : fFlag(Flag) { fFlag = true; }
    // The destructor clears the flag and does not restore an earlier value, so one seek must not
    // run inside another on the same flag.
    ~TSeekingFlag() { fFlag = false; }
    TSeekingFlag(const TSeekingFlag&) = delete;
    TSeekingFlag& operator=(const TSeekingFlag&) = delete;

  private:
    bool& fFlag;
};

} // namespace

int32_t TRastrumIO::Seek(TRSIOSeekDestination Destination, const std::string& FileName) {
    TSeekingFlag seeking(fSeeking);
    TIOParams& p = Params();
    int32_t index = SeekIndex(Destination, p.ImageIndex(), p.ImageCount());
    const std::string name = FileName.empty() ? p.FileName() : FileName;
    IRSIOView* ioview = IOView();
    // The view hears of the seek before the load, with the index aimed at; the load may still fail
    // after that.
    if (ioview && ioview->IsImageView())
        ioview->ImageSeek(Destination, name, index);
    if (FileName.empty() && AttachedPdfViewer()) {
        p.SetImageIndex(index); // turns the viewer's page
        // The index is read back because the viewer may settle on another page than the one asked
        // for.
        index = p.ImageIndex();
    } else if (!FileName.empty() || index != p.ImageIndex()) {
        Params().SetImageIndex(index);
        if (!LoadFromFile(name, true))
            index = -1;
    }
    return index;
}

int32_t TRastrumIO::Seek(TRSIOSeekDestination Destination, TStream& Stream, int32_t FileFormat) {
    TSeekingFlag seeking(fSeeking);
    TIOParams& p = Params();
    int32_t index = SeekIndex(Destination, p.ImageIndex(), p.ImageCount());
    if (IRSIOView* ioview = IOView(); ioview && ioview->IsImageView())
        ioview->ImageSeek(Destination, "", index);
    // The stream version loads every time, even for an unchanged index. It starts at the stream's
    // present position, so the caller has to put the stream back to the start of the image before
    // each seek.
    p.SetImageIndex(index);
    if (!LoadFromStream(Stream, FileFormat))
        index = -1;
    return index;
}

// ---------------------------------------------------------------------------
// Other operations

int32_t TRastrumIO::FileNameToFileType(const std::string& FileName, bool AllowAVI, bool UseRegistry) {
    return rs::FileNameToFileType(FileName, AllowAVI, UseRegistry);
}

// The save parameters follow the working bitmap, not the file it came from. A pixel format without
// a row in the table leaves the sample layout as it was, and only the lines after the loop take
// effect.
void TRastrumIO::AdaptParamsToBitmap(int32_t FileType) {
    const TRSBitmap* b = Working();
    if (!b)
        return;
    using enum TRSPixelFormat;
    using J = TIOJPEGColorspace;
    using J2 = TIOJ2000ColorSpace;
    using T = TIOTIFFPhotometInterpret;
    struct TLayout {
        TRSPixelFormat Format;
        // Bits are counted for one sample, not for a pixel: rs48RGB is 16 bits with 3 samples, 48
        // in all, and rs32RGB is 8 bits with 4 samples, the fourth being alpha.
        int32_t Bits, Samples;
        J Jpeg;
        J2 J2000;
        T Tiff;
    };
    static const TLayout kLayouts[] = {
        {rs1g, 1, 1, J::ioJPEG_GRAYLEV, J2::ioJ2000_GRAYLEV, T::ioTIFF_BLACKISZERO},
        {rs8p, 8, 1, J::ioJPEG_YCbCr, J2::ioJ2000_RGB, T::ioTIFF_RGBPALETTE},
        {rs8g, 8, 1, J::ioJPEG_GRAYLEV, J2::ioJ2000_GRAYLEV, T::ioTIFF_BLACKISZERO},
        {rs16g, 16, 1, J::ioJPEG_GRAYLEV, J2::ioJ2000_GRAYLEV, T::ioTIFF_BLACKISZERO},
        {rs24RGB, 8, 3, J::ioJPEG_YCbCr, J2::ioJ2000_RGB, T::ioTIFF_RGB},
        {rs32f, 32, 1, J::ioJPEG_GRAYLEV, J2::ioJ2000_GRAYLEV, T::ioTIFF_BLACKISZERO},
        {rsCMYK, 8, 4, J::ioJPEG_CMYK, J2::ioJ2000_RGB, T::ioTIFF_CMYK},
        {rs48RGB, 16, 3, J::ioJPEG_YCbCr, J2::ioJ2000_RGB, T::ioTIFF_RGB},
        {rsCIELab, 8, 3, J::ioJPEG_YCbCr, J2::ioJ2000_RGB, T::ioTIFF_CIELAB},
        {rs32RGB, 8, 4, J::ioJPEG_YCbCr, J2::ioJ2000_RGB, T::ioTIFF_RGB},
    };
    TIOParams& p = Params();
    const TRSPixelFormat pf = b->PixelFormat();
    for (const TLayout& l : kLayouts) {
        if (l.Format != pf)
            continue;
        p.SetBitsPerSample(l.Bits);
        p.SetSamplesPerPixel(l.Samples);
        p.SetJPEG_ColorSpace(l.Jpeg);
        p.SetJ2000_ColorSpace(l.J2000);
        p.SetTIFF_PhotometInterpret(l.Tiff);
        // 32-bit colour keeps its alpha in BMP files.
        if (pf == rs32RGB)
            p.SetBMP_HandleTransparency(true);
    }
    p.SetTIFF_JPEGColorSpace(p.JPEG_ColorSpace());
    if (FileType == ft::GIF || FileType == ft::PCX) {
        // These formats get at most 8 bits and 3 samples: an rs48RGB bitmap goes from 16 and 3 to
        // 8 and 3, rsCMYK from 8 and 4 to 8 and 3, while rs8p stays at 8 and 1.
        p.SetBitsPerSample(std::min(p.BitsPerSample(), 8));
        p.SetSamplesPerPixel(std::min(p.SamplesPerPixel(), 3));
    }
}

namespace {
TIOPreviewsDialog& PreviewsDialog() {
    static TIOPreviewsDialog dialog;
    return dialog;
}
} // namespace

TIOPreviewsDialog SetIOPreviewsDialog(TIOPreviewsDialog Dialog) {
    // The dialog installed before is returned, so a caller can put its own in for a while and
    // restore the old one afterwards.
    return std::exchange(PreviewsDialog(), std::move(Dialog));
}

bool TRastrumIO::DoPreviews(TPreviewParams pp) {
    // An event handler comes before the built-in dialog. If it reports the request as handled, the
    // result is true and neither the bitmap nor the dialog is touched.
    if (OnDoPreviews) {
        bool handled = false;
        OnDoPreviews(this, handled);
        if (handled)
            return true;
    }
    if (!PrepareBitmap({}))
        return false;
    // The dialog is copied out of its slot, so the function being run stays alive even if another
    // one is installed while it is open.
    const TIOPreviewsDialog dialog = PreviewsDialog();
    if (!dialog)
        return false;
    if (pp.Empty())
        pp.Include(TPreviewParamsItem::ppALL);
    // The dialog works on a copy: the document keeps its pixel format, palette and alpha
    // whatever the user does there (the preview's conversions would lose them for good).
    TRSBitmap image;
    image.Assign(fRSBitmap);
    const bool ok = dialog(*this, pp, image);
    Update();
    return ok;
}

bool TRastrumIO::LoadThumbnailFromExplorer(const std::string& FileName, int32_t DesiredWidth,
                                           int32_t DesiredHeight) {
    (void)FileName;
    (void)DesiredWidth;
    (void)DesiredHeight;
    if (!fRSBitmap)
        return false;
    CheckAttachedBitmap(false);
    // Shell thumbnails are not in this build.
    throw ERSException(SUnsupportedOperation());
}

void TRastrumIO::IOParamsDpiChanged() {
    const TRSVectorObjectsIO& IO = VectorObjectsIO();
    // The hook is optional, and without a view there are no objects to tell of the change, so
    // either one missing makes this a no-op.
    if (IO.DpiChanged && fRastrumView)
        IO.DpiChanged(fRastrumView);
}

bool TRastrumIO::LoadVectorObjectsStream(TStream& Stream, int32_t FileType) {
    const TRSVectorObjectsIO& IO = VectorObjectsIO();
    if (!IO.Load)
        Unsupported();
    CheckAttachedBitmap(false);
    fAborting = false;
    bool ok = false;
    try {
        // The loader reports by its result and not through the abort flag, so the flag is derived
        // from that result below. Running out of memory counts as a failed load.
        ok = IO.Load(fRastrumView, Stream, FileType, *fRSBitmap);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    CheckAttachedBitmap(false); // a combined file replaces the view's layers
    fAborting = !ok;
    Params().SetFileType(FileType);
    Update();
    ClearModified(false);
    NotifyImageLoaded();
    NotifyFinishWork();
    return ok;
}

bool TRastrumIO::LoadVectorObjectsFile(const std::string& FileName, int32_t FileType) {
    // If the open raises, the flag stays set; LoadVectorObjectsStream clears it when it starts.
    fAborting = true; // until the file is open
    TRSWideFileStream F(FileName, fmOpenRead | fmShareDenyWrite);
    const bool ok = LoadVectorObjectsStream(F, FileType);
    Params().SetFileName(FileName);
    Params().SetFileType(FileType);
    return ok;
}

} // namespace rs
