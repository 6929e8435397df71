// The multi-image I/O component: binding to its target, dispatch of loads and saves by file
// type, lists of files, streams, buffers and addresses, the header-only reads, and the
// container's Read and Write, which go through it. The format loops are in
// rsmio_frames.cpp.
#include "rsmio.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "graphics.h"
#include "rastrumio.h"
#include "rsacquireparams.h"
#include "rsdcimacquire.h"
#include "rsdownload.h"
#include "rsfileframes.h"
#include "rsformats.h"
#include "rsframes.h"
#include "rsiomultiparams.h"
#include "rsioparams.h"
#include "rsmessages.h"
#include "rsmio_p.h"
#include "rspdfium.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "rsstreams.h"
#include "rstwainparams.h"
#include "rsutils_sys.h"
#include "rsutils_text.h"
#include "rsxbitmaps.h"
#include "sysutils.h"

namespace rs {

namespace {

// Whether the code's record reads its files frame by frame (its frames capability's reader).
bool ReadsFrames(int32_t Code) {
    return static_cast<bool>(FindIOCodec(Code).Frames.OpenReader);
}

// Whether the code's record counts its frames that way (videos, PDF documents).
bool CountsFramesBy(int32_t Code, TRSFrameCount How) {
    // An unknown code has no record and counts as neither kind, so the callers fall through to
    // their next way of loading.
    const TRSFormatDescriptor* d = FormatRecord(Code);
    return d && d->FrameCount == How;
}

// FormatFrameCount of the file read as Code (1 without a count); 0 when it cannot be opened.
int32_t FileFrameCountAs(int32_t Code, const std::string& FileName) {
    // Without a counter the file is not even opened here: a missing one still yields 1 and fails
    // only when its frame is loaded.
    if (!FindIOCodec(Code).Frames.Count)
        return 1;
    try {
        TRSWideFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
        return FormatFrameCount(Code, f);
    } catch (const std::exception&) {
        // A failure to open or to count becomes 0, which LoadImageByImage turns into an aborted
        // load instead of an exception.
        return 0;
    }
}

} // namespace

// ---- construction and binding ----

TRastrumMIO::TRastrumMIO(TComponent* AOwner)
    : TComponent(AOwner), fPreviewFont(std::make_unique<TFont>()),
      fPrintPreviewParams(std::make_unique<TIOPrintPreviewParams>()) {
    // The component starts with a container of its own, so it can load before anything is
    // attached. fRSMBitmap is the pointer in use and does not own; fOwnBitmap keeps the ownership.
    fOwnBitmap = std::make_unique<TRSMultiBitmap>();
    fRSMBitmap = fOwnBitmap.get();
}

std::unique_ptr<TRastrumMIO> TRastrumMIO::CreateFromRSMBitmap(TRSCustomMultiBitmap* MBitmap) {
    auto m = std::make_unique<TRastrumMIO>();
    m->SetAttachedRSMBitmap(MBitmap);
    return m;
}

TRastrumMIO::~TRastrumMIO() {
    DetachMView();
}

// An attached target's container goes before the component's own pointer. The result can be null,
// so callers such as ParamsList and GetParams check it.
TRSCustomMultiBitmap* TRastrumMIO::RSMBitmap() {
    return fTarget ? fTarget->TargetContainer() : fRSMBitmap;
}

void TRastrumMIO::SetRSMBitmap(TRSCustomMultiBitmap* Value) {
    // The cached target wraps the old container and has to go before that container may be
    // destroyed below.
    fContainerTarget.reset();
    // The component's own container is destroyed once another one, or null, takes its place;
    // passing the own container again keeps it alive.
    if (fOwnBitmap.get() != Value)
        fOwnBitmap.reset();
    fRSMBitmap = Value;
}

// Binds to a container in place of a view. Null is ignored while a target is attached; without one
// it drops the container, and Target then returns null until something is attached. A real
// container detaches the view first, so that view and container are not both bound.
void TRastrumMIO::SetAttachedRSMBitmap(TRSCustomMultiBitmap* Value) {
    if (!Value && fTarget)
        return;
    if (Value)
        DetachMView();
    SetRSMBitmap(Value);
    if (Value)
        fTarget = nullptr;
}

void TRastrumMIO::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    // The view is being destroyed by someone else: detaching now keeps the component from holding
    // a pointer to a dead view.
    if (Operation == TOperation::opRemove && fMView && AComponent == fMViewComponent)
        DetachMView();
}

// Where loads put their images: the attached target if there is one, else a wrapper around the
// container, built on first use and kept. The wrapper belongs to this component, so callers must
// not delete it or hold it across a change of container.
IRSMIOTarget* TRastrumMIO::Target() {
    if (fTarget)
        return fTarget;
    if (!fRSMBitmap)
        return nullptr;
    // The wrapper is rebuilt when it stands for another container than the current one.
    if (!fContainerTarget || fContainerTarget->TargetContainer() != fRSMBitmap)
        fContainerTarget = std::make_unique<TRSMultiBitmapTarget>(fRSMBitmap);
    return fContainerTarget.get();
}

// ---- parameters and housekeeping ----

int32_t TRastrumMIO::ParamsCount() {
    TIOMultiParams* l = ParamsList();
    return l ? l->Count() : 0;
}

TIOMultiParams* TRastrumMIO::ParamsList() {
    TRSCustomMultiBitmap* c = RSMBitmap();
    return c ? c->ParamsList() : nullptr;
}

TIOParams* TRastrumMIO::GetParams(int32_t idx) {
    TRSCustomMultiBitmap* c = RSMBitmap();
    return c ? c->GetParams(idx) : nullptr;
}

void TRastrumMIO::DuplicateCompressionInfo(bool IncludePDFInfo) {
    if (TIOMultiParams* l = ParamsList())
        l->DuplicateCompressionInfo(IncludePDFInfo);
}

// Refreshes an attached target only. A plain container is not touched, which is why ReadThrough
// calls the container's own Update after its load.
void TRastrumMIO::Update() {
    if (fTarget)
        fTarget->UpdateTarget();
}

// Ends a task: progress 100, then OnFinishWork, then the task set back to unknown, so both
// handlers still see the running task. Failing paths call it too, so OnFinishWork does not mean
// success; fAborting tells that.
void TRastrumMIO::DoFinishWork() {
    if (OnProgress)
        OnProgress(this, 100);
    if (OnFinishWork)
        OnFinishWork(this);
    SetProgressTask(TRSTask::rstUnknown);
}

void TRastrumMIO::SetProgressTask(TRSTask Task) {
    fProgressTask = Task;
    if (IRSMIOTarget* t = Target())
        t->SetTargetProgressTask(Task);
}

void TRastrumMIO::FixDefaultDpi(TIOParams& Params) {
    TRSRastrumGlobalSettings* g = GetGlobalSettings();
    // A resolution of 0 or 1 counts as not set. The axes are treated apart: with 1 x 300 only the
    // horizontal value is replaced by the default.
    if (Params.DpiX() < 2)
        Params.SetDpiX(g->DefaultDPIX());
    if (Params.DpiY() < 2)
        Params.SetDpiY(g->DefaultDPIY());
}

bool TRastrumMIO::IsMultiReadableFileType(int32_t FileType) {
    return IsMultiImageReadableType(FileType);
}

bool TRastrumMIO::IsMultiWritableFileType(int32_t FileType) {
    return IsMultiImageWritableType(FileType);
}

// ---- loading ----

bool TRastrumMIO::LoadFromFile(const std::string& FileName, int32_t FileFormat) {
    if (FileName.empty()) {
        fAborting = true;
        DoFinishWork();
        return false;
    }
    if (GetURLType(FileName) != 0)
        return LoadFromURL(FileName);
    int32_t code = FileFormat != 0 ? FileFormat : DetectFileFormat(FileName, 0);
    if (code == 0) {
        fAborting = true;
        DoFinishWork();
        return false;
    }
    if (ReadsFrames(code))
        return LoadFramesFromFile(FileName, code);
    if (CountsFramesBy(code, TRSFrameCount::rsfcMedia))
        return LoadFromFileAVI(FileName);
    if (CountsFramesBy(code, TRSFrameCount::rsfcPDF))
        return LoadFromFilePDF(FileName, -1, -1, "");
    return LoadImageByImage(nullptr, FileName, code);
}

bool TRastrumMIO::LoadFromFile(const std::string& FileName, bool bCheckUnknown) {
    // Failure is assumed at the start, so a name whose type stays unknown leaves the component
    // aborted without a loader having run.
    fAborting = true;
    if (FileName.empty())
        return false;
    if (GetURLType(FileName) != 0)
        return LoadFromURL(FileName);
    // The name's type is tried first. If that load fails and bCheckUnknown is set, the detected
    // format gets a second try, for instance for a PNG picture named .jpg.
    const int32_t code = rs::FileNameToFileType(FileName, true, false);
    bool ok = code != 0 && LoadFromFile(FileName, code);
    if (!ok && bCheckUnknown) {
        const int32_t second = DetectFileFormat(FileName, 2);
        // Detecting the same format again would only repeat the load that has just failed.
        if (second != 0 && second != code)
            ok = LoadFromFile(FileName, second);
    }
    return ok;
}

bool TRastrumMIO::LoadFromFileAuto(const std::string& FileName) {
    int32_t code = DetectFileFormat(FileName, 2);
    // Detection gave nothing, so the extension decides for these video files. Any other name goes
    // on with 0, and LoadFromFile makes its own attempt at detection.
    if (code == 0) {
        const std::string ext = LowerCase(ExtractFileExt(FileName));
        if (ext == ".mpe" || ext == ".mpg" || ext == ".mpeg")
            code = ft::MPEG;
        else if (ext == ".wmv")
            code = ft::WMV;
    }
    return LoadFromFile(FileName, code);
}

void TRastrumMIO::LoadFromFiles(const std::string& FileNames, bool AutoDetect, bool LoadWhenViewed) {
    SetProgressTask(TRSTask::rstLoading);
    std::vector<std::string> entries;
    size_t start = 0;
    // Splits at '|' and trims each part: "a.jpg| b.jpg" gives two names. An empty part in the
    // middle stays in the list and is refused by the loader; a '|' at the very end adds nothing.
    while (start < FileNames.size()) {
        size_t end = FileNames.find('|', start);
        if (end == std::string::npos)
            end = FileNames.size();
        entries.push_back(Trim(FileNames.substr(start, end - start)));
        start = end + 1;
    }
    {
        // Painting stays locked for the whole list, and is unlocked however the loads end.
        std::optional<mio::TTargetPaintLock> paint;
        if (IRSMIOTarget* t = Target())
            paint.emplace(t);
        const int32_t count = static_cast<int32_t>(entries.size());
        // The result of each load is ignored, so one bad file does not stop the list.
        for (int32_t j = 0; j < count; ++j) {
            if (AutoDetect)
                LoadFromFileAuto(entries[static_cast<size_t>(j)]);
            else
                LoadFromFile(entries[static_cast<size_t>(j)], false);
            // Progress is counted from the index just finished: four files report 0, 25, 50 and
            // 75, and DoFinishWork below adds the 100.
            if (OnProgress)
                OnProgress(this, static_cast<int32_t>(static_cast<double>(j) / count * 100));
        }
    }
    DoFinishWork();
}

bool TRastrumMIO::LoadFromStream(TStream& Stream, int32_t FileFormat) {
    int32_t code = FileFormat;
    if (code == 0) {
        // Detection reads from the stream, so the position is put back; the loader has to start
        // where the caller left it.
        const int64_t pos = Stream.Position();
        code = DetectStreamFormat(Stream);
        Stream.SetPosition(pos);
        if (code == 0)
            return false;
    }
    if (ReadsFrames(code))
        return LoadFrames(Stream, code);
    if (CountsFramesBy(code, TRSFrameCount::rsfcPDF))
        return LoadFromStreamPDF(Stream, -1, -1, "");
    return LoadImageByImage(&Stream, "", code);
}

bool TRastrumMIO::FromBuffer(const void* Buffer, int32_t BufferSize,
                             const std::function<bool(TStream&)>& Read) {
    if (!Buffer || BufferSize <= 0) {
        fAborting = true;
        return false;
    }
    // The stream lives only for this call, so Read must be done with it when it returns.
    TRSMemStream s(Buffer, BufferSize);
    return Read(s);
}

bool TRastrumMIO::LoadFromBuffer(const void* Buffer, int32_t BufferSize, int32_t Format) {
    return FromBuffer(Buffer, BufferSize, [&](TStream& s) { return LoadFromStream(s, Format); });
}

// Loads frame by frame through the target: insert an entry, load frame k into it, delete it again
// if that fails. A failure ends the loop but keeps the frames already loaded, so false can come
// back with new images in the target.
bool TRastrumMIO::LoadImageByImage(TStream* Stream, const std::string& FileName, int32_t FileFormat) {
    IRSMIOTarget* t = Target();
    if (!t) {
        fAborting = true;
        return false;
    }
    // A format whose reader reads frame ImageIndex counts its frames (the imaging component's).
    const int32_t n = Stream ? FormatFrameCount(FileFormat, *Stream) : FileFrameCountAs(FileFormat, FileName);
    if (n < 1) {
        fAborting = true;
        DoFinishWork();
        return false;
    }
    bool ok = false;
    const int64_t start = Stream ? Stream->Position() : 0;
    for (int32_t k = 0; k < n; ++k) {
        // Asked anew for each frame, because the insertion before it has changed the list.
        const int32_t idx = t->InsertionIndex();
        t->InsertTargetImage(idx);
        // Each frame is read from the same start, as the reader finds frame k by its number and
        // not by where the last read ended.
        if (Stream)
            Stream->SetPosition(start);
        ok = t->LoadTargetImage(idx, Stream, FileName, k, Stream ? 0 : FileFormat);
        // Filling an entry from a file is not an edit, so the flag is cleared again after each
        // frame.
        if (TRSCustomMultiBitmap* c = t->TargetContainer())
            c->SetModified(false);
        fAborting = !ok;
        if (ok) {
            // The name is stored before DoImageLoaded, so whoever is told of the image finds it in
            // the parameters.
            if (TIOParams* p = GetParams(idx))
                if (!FileName.empty())
                    p->SetFileName(FileName);
            t->DoImageLoaded(idx);
        } else {
            t->DeleteTargetImage(idx);
        }
        DoFinishWork();
        if (!ok)
            break;
    }
    // Remembered even after a failed load; ChooseSaveCode uses its type when a save names none.
    if (!FileName.empty())
        fLastFilename = FileName;
    return ok;
}

bool TRastrumMIO::LoadFromURL(const std::string& URL) {
    // Must be false before the download starts: DownloadURL gets this flag's address, so setting
    // it while the download runs can stop it.
    fAborting = false;
    SetProgressTask(TRSTask::rstLoading);
    TMemoryStream ms;
    std::string ext;
    TRSRastrumGlobalSettings* g = GetGlobalSettings();
    if (!DownloadURL(URL, ms, g->ProxyAddress(), g->ProxyUser(), g->ProxyPassword(), OnProgress, this,
                     &fAborting, ext)) {
        fAborting = true;
        DoFinishWork();
        return false;
    }
    fLoadingFileName = URL;
    ms.SetPosition(0);
    fAborting = false;
    int32_t code = DetectStreamFormat(ms);
    ms.SetPosition(0);
    // The content decides first, the address's extension only when the content is not recognised.
    // The code serves just to choose between memory and a temporary file.
    if (code == 0)
        code = RegistryFileTypeOfFileName(URL);
    bool ok = false;
    // Formats with a frame reader load straight from memory. The others go through a temporary
    // file, so that LoadFromFile can choose among all its loaders.
    if (ReadsFrames(code)) {
        ok = LoadFromStream(ms, code);
    } else {
        // The temporary file takes the server's extension only when it names a format we
        // know; any other (a server can send anything) becomes ".tmp" and the content
        // decides.
        if (ext.empty() || RegistryFileTypeOfExtension(ext) == 0)
            ext = ".tmp";
        // ext cannot be empty here, the step above saw to that; "pdf" becomes ".pdf".
        if (ext.front() != '.')
            ext.insert(0, ".");
        const std::string temp = MakeTempFileName("", "", ext);
        try {
            if (temp.empty())
                throw EFCreateError(SMultiNoTemporaryFile());
            ms.SaveToFile(temp);
            // With true the content gets a second try when the extension misleads or is ".tmp".
            ok = LoadFromFile(temp, true);
        } catch (const std::exception&) {
            fAborting = true;
        }
        // Reached after success and failure alike, because the handler above keeps a standard
        // exception from leaving; otherwise the temporary file would stay behind.
        if (!temp.empty())
            std::remove(temp.c_str());
    }
    fLoadingFileName.clear();
    return ok;
}

// Opens the file for a stream loader and keeps fLoadingFileName set just while it runs. If the
// file cannot be opened, fLastFilename keeps its old value; once open, it takes the new name
// however the loader ends.
bool TRastrumMIO::LoadFileWith(const std::string& FileName,
                               const std::function<bool(TStream&)>& StreamLoader) {
    fAborting = false;
    std::unique_ptr<TRSWideFileStream> f;
    try {
        f = std::make_unique<TRSWideFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
    } catch (const std::exception&) {
        fAborting = true;
        DoFinishWork();
        return false;
    }
    fLoadingFileName = FileName;
    bool ok = false;
    try {
        ok = StreamLoader(*f);
    } catch (...) {
        // The same clean-up as after a normal return, so a later load does not find this name; the
        // exception then goes on to the caller.
        fLoadingFileName.clear();
        fLastFilename = FileName;
        throw;
    }
    fLoadingFileName.clear();
    fLastFilename = FileName;
    return ok;
}

// ---- saving ----

int32_t TRastrumMIO::ChooseSaveCode(const std::string& FileName, int32_t FileFormat, bool AllowAVI) {
    if (FileFormat != 0)
        return FileFormat;
    int32_t code = FileName.empty() ? 0 : rs::FileNameToFileType(FileName, AllowAVI, false);
    if (code != 0)
        return code;
    code = rs::FileNameToFileType(fLastFilename, false, false);
    if (code == 0 && ParamsCount() > 0)
        code = GetParams(0)->FileType();
    return IsMultiWritableFileType(code) ? code : ft::TIFF;
}

void TRastrumMIO::SaveToFile(const std::string& FileName, int32_t FileFormat, bool SelectedOnly) {
    // A name of blanks alone is refused like an empty one, before any format is chosen.
    if (Trim(FileName).empty()) {
        fAborting = true;
        return;
    }
    const int32_t code = ChooseSaveCode(FileName, FileFormat, true);
    fAborting = false;
    if (CountsFramesBy(code, TRSFrameCount::rsfcMedia))
        SaveToFileAVI(FileName, "", SelectedOnly, "");
    else
        SaveFramesToFile(FileName, SelectedOnly, code);
}

void TRastrumMIO::SaveToStream(TStream& Stream, int32_t FileFormat, bool SelectedOnly) {
    // A stream has no name, so with format 0 the last file's type, the first entry's type or TIFF
    // decides.
    const int32_t code = ChooseSaveCode("", FileFormat, false);
    fAborting = false;
    SaveFrames(Stream, SelectedOnly, code);
}

// ---- header-only reads ----

bool TRastrumMIO::ParamsFromFileOrStream(TStream* Stream, const std::string& FileName, int32_t Format) {
    fAborting = false;
    TIOMultiParams* list = ParamsList();
    if (!list) {
        fAborting = true;
        return false;
    }
    int64_t size = 0;
    if (Stream) {
        size = Stream->Size();
    } else {
        try {
            // Opened only to learn the size, and closed again before the reader opens the file by
            // name.
            TRSWideFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
            size = f.Size();
        } catch (const std::exception&) {
            fAborting = true;
            return false;
        }
    }
    TRSBitmap scratch;
    std::unique_ptr<TRastrumIO> io = TRastrumIO::CreateFromBitmap(&scratch);
    // Starts at 1 because the page count is known only after the first header has been read.
    int32_t count = 1;
    for (int32_t k = 0; k < count; ++k) {
        io->Params().SetImageIndex(k);
        bool ok;
        if (Stream) {
            // Headers are read from the beginning of the stream, not from the caller's position,
            // and the stream is wound back for each page.
            Stream->SetPosition(0);
            ok = io->ParamsFromStream(*Stream, Format);
        } else {
            ok = io->ParamsFromFile(FileName, Format);
        }
        if (!ok || io->Aborting()) {
            fAborting = true;
            return false;
        }
        // If the bytes have room for 10 frames of kMinFrameBytes, a header claiming 60000 pages
        // gives 10. The inner maximum of 1 keeps the upper bound from falling below the lower one,
        // even for an empty file.
        if (k == 0) {
            // A page count from the header, but never more pages than the bytes can hold.
            count = std::clamp<int64_t>(io->Params().ImageCount(), 1,
                                        std::max<int64_t>(1, size / mio::kMinFrameBytes));
            // Sized only after the first page was read, so a failure there leaves the old list as
            // it was; a later failure leaves the list partly filled.
            list->Allocate(count);
        }
        list->GetParams(k)->Assign(io->Params());
    }
    fAborting = false;
    DoFinishWork();
    return true;
}

bool TRastrumMIO::ParamsFromFile(const std::string& FileName, int32_t Format) {
    return ParamsFromFileOrStream(nullptr, FileName, Format);
}

bool TRastrumMIO::ParamsFromFile(const std::string& FileName, bool bUseExtension) {
    // The call has an integer format and so reaches the other overload, not this one again.
    return ParamsFromFile(FileName, bUseExtension ? rs::FileNameToFileType(FileName, true, false) : 0);
}

bool TRastrumMIO::ParamsFromStream(TStream& Stream, int32_t Format) {
    return ParamsFromFileOrStream(&Stream, "", Format);
}

bool TRastrumMIO::ParamsFromBuffer(const void* Buffer, int32_t BufferSize, int32_t Format) {
    return FromBuffer(Buffer, BufferSize, [&](TStream& s) { return ParamsFromStream(s, Format); });
}

// ---- the container's files ----

namespace {

// A load through a component bound to the container; IOParams, when given, is the params
// list before and receives it after.
bool ReadThrough(TRSCustomMultiBitmap& C, TIOMultiParams* IOParams,
                 const std::function<void(TRastrumMIO&)>& Load) {
    std::unique_ptr<TRastrumMIO> io = TRastrumMIO::CreateFromRSMBitmap(&C);
    io->SetAutoAdjustDPI(GetGlobalSettings()->AutoAdjustDPI());
    io->OnProgress = C.OnProgress;
    if (IOParams)
        C.ParamsList()->Assign(IOParams);
    Load(*io);
    // Success is read from the component's abort flag, as Load returns nothing, and it has to be
    // read before the component is destroyed below.
    const bool ok = !io->Aborting();
    // Copied back after a failed load too, so the caller's list then shows what the container was
    // left with.
    if (IOParams)
        IOParams->Assign(C.ParamsList());
    io.reset();
    C.Update();
    return ok;
}

// The counterpart for saves. IOParams replaces the container's own parameters and stays there
// afterwards; nothing is copied back and the container is not updated, as its images do not
// change.
bool WriteThrough(TRSCustomMultiBitmap& C, TIOMultiParams* IOParams,
                  const std::function<void(TRastrumMIO&)>& Save) {
    std::unique_ptr<TRastrumMIO> io = TRastrumMIO::CreateFromRSMBitmap(&C);
    if (IOParams)
        C.ParamsList()->Assign(IOParams);
    io->OnProgress = C.OnProgress;
    Save(*io);
    return !io->Aborting();
}

} // namespace

bool TRSCustomMultiBitmap::Read(const std::string& FileName, TIOMultiParams* IOParams, bool bCheckUnknown,
                                bool OnDemand) {
    if (fIsVirtual)
        throw ERSException(SVirtualMultiBitmapUnsupported());
    // On demand no picture is loaded: each frame gets an entry that carries just its name,
    // "scan.tif::2" for the third frame. The entries go in at 0 to n - 1, and IOParams and
    // bCheckUnknown play no part.
    if (OnDemand) {
        const int32_t n = GetFileFrameCount(FileName);
        for (int32_t i = 0; i < n; ++i) {
            InsertImage(i);
            SetImageFileName(i, FileName + "::" + std::to_string(i));
        }
        Update();
        return n > 0;
    }
    return ReadThrough(*this, IOParams, [&](TRastrumMIO& io) { io.LoadFromFile(FileName, bCheckUnknown); });
}

bool TRSCustomMultiBitmap::Read(TStream& Stream, int32_t FileType, TIOMultiParams* IOParams) {
    if (fIsVirtual)
        throw ERSException(SVirtualMultiBitmapUnsupported());
    return ReadThrough(*this, IOParams, [&](TRastrumMIO& io) { io.LoadFromStream(Stream, FileType); });
}

bool TRSCustomMultiBitmap::Write(const std::string& FileName, int32_t FileType, TIOMultiParams* IOParams) {
    // FileType 0 leaves the choice to ChooseSaveCode, and false saves all images, not just the
    // selected ones.
    return WriteThrough(*this, IOParams, [&](TRastrumMIO& io) { io.SaveToFile(FileName, FileType, false); });
}

bool TRSCustomMultiBitmap::Write(TStream& Stream, int32_t FileType, TIOMultiParams* IOParams) {
    return WriteThrough(*this, IOParams, [&](TRastrumMIO& io) { io.SaveToStream(Stream, FileType, false); });
}

} // namespace rs
