// The I/O component's PostScript and PDF documents: one image per call through the save
// dispatch, or many images as the pages of one document built across calls.
#include <exception>
#include <mutex>

#include "rastrumio.h"
#include "rsmessages.h"
#include "rspdf_module_p.h"
#include "rsstreams.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// Lock guards Writers, which SetDocumentWriters may replace while another thread is starting a
// document.
struct TWritersSlot {
    std::mutex Lock;
    TRSDocumentWriters Writers;
};

TWritersSlot& Slot() {
    // Allocated once on first use and never deleted, so the slot stays valid for code that runs
    // during static destruction at exit.
    static auto* slot = new TWritersSlot;
    return *slot;
}

// Returns a copy made under the lock. The caller tests and calls its members without holding the
// lock, and a concurrent SetDocumentWriters can't change the set between the test and the call.
TRSDocumentWriters Writers() {
    TWritersSlot& s = Slot();
    std::lock_guard<std::mutex> g(s.Lock);
    return s.Writers;
}

[[noreturn]] void NoWriter() {
    throw ERSException(SUnsupportedFileFormat());
}

} // namespace

namespace {
struct TEngineReaderSlot {
    std::mutex Lock;
    TRSRegistryRead Read;
};
TEngineReaderSlot& EngineReaderSlot() {
    static TEngineReaderSlot s;
    return s;
}
} // namespace

void SetPDFEngineReader(TRSRegistryRead Read) {
    TEngineReaderSlot& s = EngineReaderSlot();
    std::lock_guard<std::mutex> g(s.Lock);
    s.Read = std::move(Read);
}

// Hands out a copy, so the reader itself runs outside the lock.
TRSRegistryRead PDFEngineReader() {
    TEngineReaderSlot& s = EngineReaderSlot();
    std::lock_guard<std::mutex> g(s.Lock);
    return s.Read;
}

std::string PDFEngineMissingText() {
    return std::string("A required library file (") + kPdfModuleFile + ") was not found";
}

// Replaces the whole set at once. A document already begun keeps the handle it got from the
// earlier set.
void SetDocumentWriters(TRSDocumentWriters W) {
    TWritersSlot& s = Slot();
    std::lock_guard<std::mutex> g(s.Lock);
    s.Writers = std::move(W);
}

void TRastrumIO::SaveToFilePS(const std::string& FileName) {
    SaveToFile(FileName, ft::PS);
}
void TRastrumIO::SaveToStreamPS(TStream& Stream) {
    SaveToStream(Stream, ft::PS);
}
void TRastrumIO::SaveToFilePDF(const std::string& FileName) {
    SaveToFile(FileName, ft::PDF);
}
void TRastrumIO::SaveToStreamPDF(TStream& Stream) {
    SaveToStream(Stream, ft::PDF);
}

// A load that throws a std::exception or yields no pages is reported through the false result, and
// the closing notifications are still sent. The wanted page has to be read before the load, which
// changes the viewer's page count.
bool TRastrumIO::LoadIntoPdfViewer(IRSIOPdfViewer& Viewer, TStream& Stream, const std::string& Password) {
    NotifyProgress(this, 0);
    TIOParams& p = Params();
    // The page to show: the viewer's own while it shows a document, else the frame index set
    // for this load.
    const int32_t wanted = Viewer.PageCount() > 0 ? p.ImageIndex() : p.RS_ImageIndexEx();
    p.ResetInfo({});
    try {
        Viewer.LoadFromStream(Stream, Password);
    } catch (const std::exception&) {
        // A document the engine refuses (or a stream that fails) is a failed load: the viewer
        // has emptied itself.
        fAborting = true;
    }
    const int32_t count = Viewer.PageCount();
    if (count <= 0)
        fAborting = true;
    p.SetFileType(ft::PDF);
    // An index outside the new document falls back to the first page: with 3 pages, wanted 2 is
    // kept, while 3 or -1 becomes 0.
    if (count > 0)
        p.SetImageIndex(wanted >= 0 && wanted < count ? wanted : 0);
    Update();
    ClearModified(false);
    NotifyImageLoaded();
    NotifyFinishWork();
    return !fAborting;
}

// Returns false, with no state changed, when no viewer is attached or it has no pages. Stream
// takes precedence; FileName is dereferenced only when Stream is null, so one of the two must be
// given.
bool TRastrumIO::SavePdfViewerDocument(TStream* Stream, const std::string* FileName) {
    IRSIOPdfViewer* viewer = AttachedPdfViewer();
    if (!viewer || viewer->PageCount() <= 0)
        return false;
    fAborting = false;
    SetProgressTask(TRSTask::rstSaving);
    NotifyProgress(this, 0);
    try {
        if (Stream) {
            viewer->SaveToStream(*Stream);
        } else {
            TRSWideFileStream file(*FileName, fmCreate);
            viewer->SaveToStream(file);
            // Reached only once the viewer has written everything; an exception before this skips
            // the commit and leaves the file name and type in Params unchanged.
            file.Commit();
            Params().SetFileName(*FileName);
            Params().SetFileType(ft::PDF);
        }
    } catch (...) {
        // Set before the notification, so that its handlers already see the save as failed.
        fAborting = true;
        NotifyFinishWork();
        throw;
    }
    NotifyFinishWork();
    return true;
}

// Copy belongs to the caller because the returned page may depend on it: keep it alive until the
// page has been written. Null means there is nothing to add.
TRSBitmap* TRastrumIO::DocumentPage(std::unique_ptr<TRSBitmap>& Copy, TProgressRec& Progress) {
    fAborting = false;
    InitProgress(Progress);
    CheckAttachedBitmap(true); // a PDF viewer's page shown, not the empty image under it
    if (!PrepareBitmap({}))
        return nullptr;
    SetProgressTask(TRSTask::rstSaving);
    return SaveSource(TSaveConvert::scTo24, Copy);
}

void TRastrumIO::CreatePSFile(const std::string& FileName) {
    if (fPS_handle)
        throw ERSException(SPostScriptDocumentAlreadyOpen());
    const TRSDocumentWriters w = Writers();
    if (!w.BeginPS)
        NoWriter();
    fAborting = false;
    // Opened only after both checks, so a refused call doesn't touch an existing file of that
    // name.
    auto file = std::make_unique<TRSWideFileStream>(FileName, fmCreate);
    // If this throws, the local stream is released and both members stay empty, so CreatePSFile
    // can be called again.
    fPS_handle = w.BeginPS(*file, Params());
    fPS_stream = std::move(file);
}

void TRastrumIO::SaveToPS() {
    if (!fPS_handle)
        throw ERSException(SNoPostScriptDocumentOpen());
    TProgressRec prog;
    std::unique_ptr<TRSBitmap> copy;
    TRSBitmap* page = DocumentPage(copy, prog);
    if (!page)
        return;
    fPS_handle->AddPage(*fPS_stream, *page, Params(), prog);
}

void TRastrumIO::ClosePSFile() {
    // Emptying the members first means that a failing Close still leaves this object ready for a
    // new CreatePSFile. With no document open, the call does nothing.
    std::unique_ptr<IRSPSDocument> doc = std::move(fPS_handle);
    std::unique_ptr<TRSWideFileStream> file = std::move(fPS_stream);
    if (doc && file) {
        doc->Close(*file);
        file->Commit();
    }
}

void TRastrumIO::CreatePDFFile(const std::string& FileName) {
    if (fPDF_handle)
        throw ERSException(SPdfDocumentAlreadyOpen());
    const TRSDocumentWriters w = Writers();
    if (!w.NewPDF)
        NoWriter();
    fAborting = false;
    auto file = std::make_unique<TRSWideFileStream>(FileName, fmCreate);
    // Unlike BeginPS, this takes no stream: the file is held open, and pages gather in the
    // document until ClosePDFFile.
    fPDF_handle = w.NewPDF();
    fPDF_stream = std::move(file);
}

void TRastrumIO::SaveToPDF() {
    if (!fPDF_handle)
        throw ERSException(SNoPdfDocumentOpen());
    TProgressRec prog;
    fAborting = false;
    InitProgress(prog);
    // True means the page has been added with its layers; otherwise the page goes in as a single
    // bitmap below, and DocumentPage starts the progress afresh.
    if (fPDF_handle->AddPageWithLayers(Params(), prog))
        return;
    std::unique_ptr<TRSBitmap> copy;
    TRSBitmap* page = DocumentPage(copy, prog);
    if (!page)
        return;
    fPDF_handle->AddPageWithImage(*page, Params(), prog);
}

void TRastrumIO::ClosePDFFile() {
    // Both are released whatever happens while writing.
    std::unique_ptr<IRSPDFDocument> doc = std::move(fPDF_handle);
    std::unique_ptr<TRSWideFileStream> file = std::move(fPDF_stream);
    if (doc && file) {
        // The document is written here in one go, with the Params as they stand at closing; if
        // that throws, Commit is skipped.
        doc->SaveToStream(*file, Params());
        file->Commit();
    }
}

} // namespace rs
