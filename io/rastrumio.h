#pragma once
// TRastrumIO: the single-image I/O component. Every load of an image into a bitmap and
// every save of a bitmap goes through one of its methods: the front door (LoadFromFile,
// LoadFromStream, SaveToFile, SaveToStream ...) finds the file type and calls one
// per-format method (LoadFromFileTGA, SaveToStreamJpeg ...) or a reader or writer of the
// file-format registry (rsformats.h).
//
// The component works on one bitmap, the working bitmap: its own (after construction and
// after detaching), a foreign TRSBitmap, a class-library TBitmap it wraps, or the current
// bitmap of an attached view (rsioview.h). A load writes into the working bitmap in place.
//
// Results: loads and saves report failure through the Aborting flag and a false result
// (per-format loads of TIFF and GIF return a page count, -1 or 0); bad data never raises.
// Errors of the file system (a file that cannot be opened, a write that fails) raise the
// stream's exception with Aborting true. Programming errors and requests this build cannot
// serve raise ERSException.
//
// Saving is atomic: a file save writes a new file beside the target and puts it in place
// only when the writer succeeded; a failing writer, a full disk or a killed process leave
// the previous file as it was and no temporary file behind. A save never changes the
// caller's image: a writer that needs another pixel format gets a converted copy.
//
// The readers and writers of the built-in formats come from the codecs library, which
// registers them here (RegisterIOCodec); a built-in format whose codec is not registered
// behaves as an unavailable format: loads set Aborting and return false, saves set
// Aborting and write nothing.
//
// Threads: the component belongs to the thread that created it (normally the main
// thread). With AsyncMode, a component attached to a view or a foreign bitmap hands its
// loads and saves to worker threads (rastrumio_async.cpp); a worker reaches the view only
// through notices (IRSIOView::PostIONotice).
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "component.h"
#include "graphics_types.h"
#include "rsdefs.h"
#include "rsdialogform.h"
#include "rsformats.h"
#include "rsioacquire.h"
#include "rsioparams.h"
#include "rsioview.h"
#include "rsmask.h"
#include "rsmessages.h"
#include "rsprintlayout.h"
#include "rsprintparams.h"
#include "rssavesteps.h"

namespace rs {

class TBitmap;
class TCanvas;
class TFont;
class TPrinter;
class TRSBitmap;
class TRSMetafile;
class TRSWideFileStream;
class TStream;
class TRSIOThread;
class TRastrumIO;

// ---------------------------------------------------------------------------
// Codecs of the built-in formats: their routines (TRSIOCodec, RegisterIOCodec, FindIOCodec)
// are part of the format's record (rsformats.h).

// The SVG document (file type 31) of View's layers, or of Bitmap alone when View has none:
// the whole file's bytes, or empty with the progress record's abort flag set when there is
// nothing to write. The layers library installs it (views and layers live above this floor);
// without it an SVG save raises "Unsupported file format".
using TRSSVGDocumentMaker =
    std::function<std::string(IRSView* View, TRSBitmap* Bitmap, int32_t ImageFormat, TProgressRec& Progress)>;
void SetSVGDocumentMaker(TRSSVGDocumentMaker Maker);
// Whether a maker is installed (SVG documents can be written).
bool HasSVGDocumentMaker();

// The multi-page PDF and PostScript documents (CreatePDFFile / SaveToPDF / ClosePDFFile and
// the PostScript calls). The writers live above this floor and install them at start
// (SetDocumentWriters); without them those calls raise "Unsupported file format".
class IRSPDFDocument {
  public:
    virtual ~IRSPDFDocument() = default;
    // A new page holding the bitmap (rs1g or rs24RGB) placed by the PDF_ page parameters.
    virtual void AddPageWithImage(TRSBitmap& Bitmap, TIOParams& Params, TProgressRec& Progress) = 0;
    // A new page drawn by the layers of the view of Params' component when it holds more
    // than one layer; false, adding nothing, otherwise.
    virtual bool AddPageWithLayers(TIOParams& Params, TProgressRec& Progress) = 0;
    // The whole document, with the six PDF_ texts of Params and the current time.
    virtual void SaveToStream(TStream& Stream, const TIOParams& Params) = 0;
};
class IRSPSDocument {
  public:
    virtual ~IRSPSDocument() = default;
    // Appends a page (rs1g or rs24RGB) and raises the document's page count.
    virtual void AddPage(TStream& Stream, TRSBitmap& Bitmap, TIOParams& Params, TProgressRec& Progress) = 0;
    // The trailer after the last page.
    virtual void Close(TStream& Stream) = 0;
};
struct TRSDocumentWriters {
    std::function<std::unique_ptr<IRSPDFDocument>()> NewPDF;
    // Writes the document header at the stream's position.
    std::function<std::unique_ptr<IRSPSDocument>(TStream& Stream, TIOParams& Params)> BeginPS;
};
void SetDocumentWriters(TRSDocumentWriters Writers);

// Decodes the largest JPEG stored in a CRW stream into the bitmap (the camera-raw subsystem
// installs it; TRastrumIO::LoadJpegFromFileCRW calls it); false when there is none. Empty:
// none.
using TRSCRWJPEGLoader = std::function<bool(TRSBitmap& Bitmap, TStream& Stream)>;
void SetCRWLargestJPEGLoader(TRSCRWJPEGLoader Loader);

// The layer file (file type 26) of the image view. The view library installs the route
// (views live above this floor); without it layer files raise "Unsupported file format".
struct TRSLayerFileHeader {
    int32_t Version = 0, Compression = 0, Count = 0, Width = 0, Height = 0;
    std::string Description;
};
struct TRSLayerFileRoute {
    // Whether View is an image view that holds layers.
    std::function<bool(IRSView* View)> HasLayers;
    // The stream's layers into View (replacing its layers, or above them with Append); false,
    // the view unchanged, for a stream it refuses.
    std::function<bool(IRSView& View, TStream& Stream, bool Append, const TRSProgressEvent& Progress)> Load;
    // The stream's layers merged, transparency kept, into Dest; false when refused.
    std::function<bool(TStream& Stream, TRSBitmap& Dest)> LoadMerged;
    // View's layers written as a layers stream with a thumbnail.
    std::function<void(IRSView& View, TStream& Stream, int32_t Compression, bool StoreBackground,
                       const TRSProgressEvent& Progress)>
        Save;
    // The stream's header, and its thumbnail into Thumbnail when given (cleared when there is
    // none); false for a stream that is no layer file.
    std::function<bool(TStream& Stream, TRSLayerFileHeader& Header, TRSBitmap* Thumbnail)> ReadHeader;
};
void SetLayerFileRoute(TRSLayerFileRoute Route);
// Whether the route is installed (layer files can be read and written).
bool HasLayerFileRoute();

// Where the support of a format lives when a program does not have it. The records and
// writers of some formats come from libraries above io/ (PSD, JPEG 2000 and DICOM from the
// formats library, PDF and PostScript from the PDF writers, SVG from the layers, layer files
// from the view): a program that did not link or start them must not write another format
// under their names, nor leave its user guessing why such a file is not read.
// Why this program cannot write (ForWriting) or read the format FileName's extension names:
// the component that holds it ("PSD support is in Rastrum::formats: link it and call
// rs::RegisterFormatsUnits() before the library starts"). Empty when the program has that
// support (the format's record is registered with its writer, or its reader), and for an
// extension of no format this library knows. WithView: the saving component is attached to
// a view (layer files are written from one). Never raises.
std::string MissingFormatSupport(const std::string& FileName, bool ForWriting, bool WithView = false);

// The text forms of an image (TRastrumIO::SaveToText, LoadFromText).
enum class TRSTextFormat : uint8_t {
    rstfPascal = 0,  // the encoded file as a Pascal constant array of bytes
    rstfHex = 1,     // the encoded file as C hexadecimal bytes behind a "// Size=" line
    rstfBase64 = 2,  // the encoded file as Base64 text, 76 characters a line
    rstfASCIIArt = 3 // one character a pixel by brightness, one line a row
};
inline constexpr int32_t TRSTextFormatCount = 4;

// The writer and the reader of the text forms; the formats library installs them. Without
// them SaveToText and LoadFromText raise "Unsupported operation".
using TRSImageTextSaver =
    std::function<void(TRastrumIO& IO, TStream& Stream, int32_t ImageFormat, TRSTextFormat TextFormat)>;
using TRSImageTextLoader = std::function<bool(TRastrumIO& IO, TStream& Stream, TRSTextFormat TextFormat)>;
void SetImageTextHandlers(TRSImageTextSaver Saver, TRSImageTextLoader Loader);

// ---------------------------------------------------------------------------
// Texts and blocks.

// Raised for a format whose subsystem this build does not have (layer files, SVG, vector
// objects, video and media-file frames, metafiles, PDF and PostScript documents).
inline constexpr const char* kRSIOUnsupportedFormat = SUnsupportedFileFormat.Text();
// Raised for the other requests such a subsystem would serve (the parameter-preview
// dialog, shell thumbnails).
inline constexpr const char* kRSIOUnsupportedRequest = SUnsupportedOperation.Text();
// Raised by CheckAttachedBitmap.
inline constexpr const char* kRSIONoBitmap = SNoBitmapInLayer.Text();

// The 12-byte block header in front of TIFF, JPEG and PCX data inside a larger stream:
// 4 magic bytes, 4 zero bytes, Int32 little-endian length of the data that follows.
constexpr int32_t StreamBlockHeaderSize = 12;

// Installs what the bitmap library needs of the I/O component: TRSBitmap's Read and Write
// (and so LoadFromResource) go through a temporary TRastrumIO bound to the bitmap; also
// the bitmap's parameters (RegisterIOParamsForBitmaps). Idempotent; a program calls it
// once at start, before using Read or Write.
void RegisterRastrumIOForBitmaps();

// ---------------------------------------------------------------------------
// The component.

// Frame caching of GIF loads.
enum class TRSGIFFrameCaching : uint8_t { rsfcNever = 0, rsfcAuto = 1, rsfcAlways = 2, rsfcAllFrames = 3 };
// Units of the dialogs' measures.
enum class TRSDialogsMeasureUnit : uint8_t {
    rsduInches = 0,
    rsduCm = 1,
    rsduSelectableDefInches = 2,
    rsduSelectableDefCm = 3,
};
// Centimetres per length unit shown in a print dialog: 2.54 for the centimetre units, else 1;
// and the unit's name as shown ("cm", else the message word for inches).
double MeasureUnitFactor(TRSDialogsMeasureUnit Unit);
std::string MeasureUnitName(TRSDialogsMeasureUnit Unit);
// The placement a print dialog's position item stands for (items in the order of
// TIOPrintPreviewPosition; none, -1, is the centre).
void PrintPositionOf(int32_t Item, TRSVerticalPos& V, TRSHorizontalPos& H);

// A reader or writer of the file-format registry path: the entry's own routine, or for a
// built-in entry its codec's (RegisterIOCodec).
using TRSRegistryRead = std::function<void(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams,
                                           TProgressRec& Progress, bool Preview)>;
using TRSRegistryWrite =
    std::function<void(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress)>;

// The PDF engine's page reader (installed by the engine's library at start; empty: none): it
// renders page ImageIndex of the document on white into the bitmap at "PDF:DesiredWidth" x
// "PDF:DesiredHeight" of the parameters' dictionary (else at the page's size at the default
// resolution) with "PDF:Password", and fills the parameters (page count, page size in points,
// resolution, the document information); a document it cannot render raises the abort flag.
void SetPDFEngineReader(TRSRegistryRead Read);
TRSRegistryRead PDFEngineReader();
// The PDF engine's reader of rows (installed with the page reader; empty: none): page
// ImageIndex drawn as the page reader draws it at the page's size, filling the parameters as
// it fills them, its rows handed to the sink as the engine draws them (no bitmap of the page);
// declined where the engine cannot hand rows or a load size is asked (LoadToWidth/Height).
using TRSPDFEngineRowReader = std::function<TRSRowReadResult(TStream& Stream, TIOParams& IOParams,
                                                             TProgressRec& Progress, TRSRowSink& Sink)>;
void SetPDFEngineRowReader(TRSPDFEngineRowReader Read);
// The PDF format's reader of rows (its record's ReadRows): the engine's, declined without it
// and where a reader plug-in takes PDF documents (a load goes to the plug-in).
TRSRowReadResult ReadPDFRows(TStream& Stream, TIOParams& IOParams, TProgressRec& Progress, TRSRowSink& Sink);
// "A required library file (rspdf.so) was not found": the PDF engine's module is missing.
std::string PDFEngineMissingText();

// The kinds of calls a worker thread runs.
enum class TRSIOMethodTypes : uint8_t {
    rsLoadSaveFile = 0,
    rsLoadSaveFileFT = 1,
    rsLoadSaveStream = 2,
    rsLoadSaveFileRetInt = 3,
    rsLoadSaveFileRetBool = 4,
    rsLoadSaveFileFTRetBool = 5,
    rsLoadSaveStreamRetInt = 6,
    rsLoadSaveStreamRetBool = 7,
    rsLoadSaveStreamFT = 8,
    rsLoadSaveStreamFTRetBool = 9,
    rsCaptureFromScreen = 10,
    rsLoadSaveIndexRetBool = 11,
    rsImportMetaFileRetBool = 12,
    rsLoadFromURLRetBool = 13,
    rsAcquire = 14,
};

// ---------------------------------------------------------------------------
// Calls handed to worker threads (rastrumio_async.cpp).

class TRastrumIO;

// Where a call handed to a worker stands.
enum class TRSIOAsyncState : uint8_t {
    rsasQueued = 0,    // waiting for the component's earlier calls to end
    rsasRunning = 1,   //
    rsasSucceeded = 2, // ended with Aborting false
    rsasAborted = 3,   // ended with Aborting true (bad data, an abort request, no reader or writer)
    rsasFailed = 4,    // raised an exception; Aborting became true
    rsasCancelled = 5, // dropped before it ran (WaitThreads (true), AbortThreads)
};

// How one call ended.
struct TRSIOAsyncResult {
    int64_t Id = 0; // 1, 2 ... in the order of the component's calls
    TRSIOMethodTypes Kind = TRSIOMethodTypes::rsLoadSaveFile;
    TRSIOAsyncState State = TRSIOAsyncState::rsasQueued;
    std::string ErrorMessage; // the text of a failed call's exception
    std::exception_ptr Error; // a failed call's exception
    bool Succeeded() const { return State == TRSIOAsyncState::rsasSucceeded; }
};

// OnAsyncCallDone: called on the worker after each call (cancelled ones too), in call order.
using TRSIOAsyncCallEvent = std::function<void(TObject* Sender, const TRSIOAsyncResult& Result)>;

// The handle of one call handed to a worker (TRastrumIO::LastAsyncCall). The component
// drops its reference when the call has ended; the handle keeps the outcome for whoever
// holds it. Thread-safe.
class TRSIOAsyncCall {
  public:
    TRSIOAsyncCall(int64_t Id, TRSIOMethodTypes Kind, const TRastrumIO* Owner);
    TRSIOAsyncCall(const TRSIOAsyncCall&) = delete;
    TRSIOAsyncCall& operator=(const TRSIOAsyncCall&) = delete;

    int64_t Id() const { return fId; }
    TRSIOMethodTypes Kind() const { return fKind; }
    TRSIOAsyncState State() const;
    // True once the call has ended and OnAsyncCallDone has returned.
    bool Finished() const;
    // The outcome so far (final once Finished).
    TRSIOAsyncResult Result() const;
    // Waits until Finished, then raises a failed call's exception again; true when the call
    // succeeded. A worker of the same component raises ERSException instead of waiting for
    // an unfinished call (the component's calls run one after the other: it would wait for
    // itself).
    bool WaitFor();

  private:
    friend class TRSIOThread;
    void SetRunning();
    void Finish(const TRSIOAsyncResult& Result);

    const int64_t fId;
    const TRSIOMethodTypes fKind;
    const TRastrumIO* const fOwner; // identity only, never used to reach the component
    mutable std::mutex fLock;
    std::condition_variable fDone;
    TRSIOAsyncResult fResult;
    bool fFinished = false;
};

namespace iodetail {
// The component's calls handed to workers, their lock and their turn-taking.
struct TAsyncWorkers;
struct TAsyncWorkersDeleter {
    void operator()(TAsyncWorkers* Workers) const;
};
using TAsyncWorkersPtr = std::unique_ptr<TAsyncWorkers, TAsyncWorkersDeleter>;
TAsyncWorkersPtr NewAsyncWorkers();
// The open video files of a component: the AVI read or written, the media file read.
struct TVideoFiles;
struct TVideoFilesDeleter {
    void operator()(TVideoFiles* Files) const;
};
using TVideoFilesPtr = std::unique_ptr<TVideoFiles, TVideoFilesDeleter>;
} // namespace iodetail

// The outcome of CreateAVIFile.
enum class TRSCreateAVIFileResult : uint8_t {
    rsaviOK = 0,
    rsaviNOCOMPRESSOR = 1, // no encoder for the four-character code
    rsaviMEMORY = 2,
    rsaviUNSUPPORTED = 3,
    rsaviUNKNOWNERROR = 4,
};

// OnPrintPage: before a page is laid out; the handler may change the heading (and its font).
// Index is the component's PrintIndex; sizes are inches.
using TRSPrintPageEvent =
    std::function<void(TObject* Sender, int32_t Index, bool ThumbnailPrinting, int32_t DpiX, int32_t DpiY,
                       double PrintWidth, double PrintHeight, std::string& Heading, TFont& HeadingFont)>;

// A print document on the process's printer for one call: begun when Needed and the printer
// is idle (titled after the program when it has no title), ended by End; a document still
// open when the object goes (an error on the way) is dropped. A document the caller began
// is left alone.
class TRSPrinterDocument {
  public:
    explicit TRSPrinterDocument(bool Needed);
    ~TRSPrinterDocument();
    TRSPrinterDocument(const TRSPrinterDocument&) = delete;
    TRSPrinterDocument& operator=(const TRSPrinterDocument&) = delete;
    void End();
    bool Started() const { return fStarted; }

  private:
    bool fStarted = false;
};

// A print preview page: DestBitmap sized to the printer's page scaled into MaxBitmapWidth x
// MaxBitmapHeight less 5 pixels, 24-bit, white; the scaled resolution draws on it as on the
// page. BeginPreviewPage is false (DestBitmap untouched) for no bitmap or a page of no size;
// EndPreviewPage outlines the margins, dotted silver.
struct TRSPreviewPage {
    TCanvas* Canvas = nullptr;
    int32_t Width = 0, Height = 0;
    int32_t DpiX = 0, DpiY = 0;
};
bool BeginPreviewPage(TBitmap* DestBitmap, int32_t MaxBitmapWidth, int32_t MaxBitmapHeight,
                      TPrinter* PrinterObj, TRSPreviewPage& Page);
void EndPreviewPage(const TRSPreviewPage& Page, double MarginLeft, double MarginTop, double MarginRight,
                    double MarginBottom);

// The print dialog's two forms: dialog-sized or a large window.
enum class TRSDialogType : uint8_t { rsdtDialog = 0, rsdtMaxi = 1 };
// The print dialog (a floor above this one installs it at start-up): shows IO's print bitmap
// (prepared) and answers whether the user printed.
using TIOPrintPreviewDialog =
    std::function<bool(TRastrumIO& IO, TRSDialogType DialogType, const std::string& TaskName,
                       bool PrintAnnotations, const std::string& Caption)>;
// Installs the dialog DoPrintPreviewDialog opens and returns the previous one.
TIOPrintPreviewDialog SetPrintPreviewDialog(TIOPrintPreviewDialog Dialog);

// OnDoPreviews: Handled true means the handler did the work and DoPreviews returns true.
using TRSDoPreviewsEvent = std::function<void(TObject* Sender, bool& Handled)>;
// OnIOPreview: one of the component's dialogs is about to show (the save-parameters dialog,
// dialogs/rsiopreviews.h, or the print dialog, dialogs/rsprnform.h); the handler may still
// change it.
using TRSIOPreviewEvent = std::function<void(TObject* Sender, TRSDialogForm& PreviewForm)>;

class TRastrumIO;
// The save-parameters dialog (a floor above this one installs it at start-up). It shows
// Image, a copy of the component's working bitmap that it may change freely, with the
// pages asked for (never empty), edits the component's Params and answers whether the
// user confirmed them.
using TIOPreviewsDialog = std::function<bool(TRastrumIO& IO, TPreviewParams Pages, TRSBitmap& Image)>;
// Installs the dialog DoPreviews opens and returns the previous one (empty: none).
TIOPreviewsDialog SetIOPreviewsDialog(TIOPreviewsDialog Dialog);

// What ExecuteOpenDialog and ExecuteSaveDialog hand the file dialog: the arguments of their
// long forms. Save asks for the save dialog, with OverwritePrompt.
struct TIOFileDialogRequest {
    bool Save = false;
    std::string InitialDir;
    std::string InitialFileName;
    bool AlwaysAnimate = false;
    int32_t FilterIndex = 0;
    std::string ExtendedFilters;
    std::string Title;
    std::string Filter;
    int32_t DefaultFileType = 0;
    int32_t LimitToFileType = -1;
    TRSShowFormats ShowFormats = TRSShowFormats::rssfImagesAndVideos;
    bool OverwritePrompt = true;
};
// The open or save dialog with its preview (a floor above this one installs it at start-up):
// the chosen name, empty when cancelled; SelectedFrame the frame chosen in the preview's
// thumbnail strip (0 when none was).
using TIOFileDialog =
    std::function<std::string(TRastrumIO& IO, const TIOFileDialogRequest& Request, int32_t& SelectedFrame)>;
// Installs the dialog and returns the previous one (empty: none).
TIOFileDialog SetIOFileDialog(TIOFileDialog Dialog);

// The choice of a video compressor for CreateAVIFile with an empty code (a floor above this
// one installs it at start-up): Encoders are the four-character codes the media module can
// write; it sets FourCC to the one chosen and answers false when the user cancelled.
using TAVICompressorDialog =
    std::function<bool(const std::vector<std::string>& Encoders, std::string& FourCC)>;
// Installs the dialog and returns the previous one (empty: none).
TAVICompressorDialog SetAVICompressorDialog(TAVICompressorDialog Dialog);

// The video objects of the component, made by a floor above this one (the acquisition
// library installs them at start-up): NoticeHandle is the attached view's notice target, 0
// without a view. Empty: none installed.
using TVideoObjectFactory = std::function<std::unique_ptr<TObject>(uintptr_t NoticeHandle)>;
// Installs the makers of the source reader and of the player and returns the previous ones.
void SetVideoObjectFactories(TVideoObjectFactory SourceReader, TVideoObjectFactory DirectShow,
                             TVideoObjectFactory* PreviousSourceReader = nullptr,
                             TVideoObjectFactory* PreviousDirectShow = nullptr);

// Internals of the component's load and save steps (rastrumio_formats.cpp).
namespace iodetail {
struct TFormatSpec; // the particulars of a built-in format
// What a load method ends with: handed to a worker, or run here with its result.
struct TLoadOutcome {
    bool Started = false;  // handed to a worker
    bool Ok = false;       // not aborted
    int32_t Pages = 0;     // the page count a TIFF or GIF reader gave
    bool NoHeader = false; // a required stream block header was missing or wrong
};
using TSaveConvert = TRSSaveConvert; // rsformats.h
} // namespace iodetail

// What the I/O component needs of the vector-object library, which sits above it, for
// object (25) and combined (27) files; filled when that library is registered.
struct TRSVectorObjectsIO {
    // Reads the file at the stream's position into View when it is a vector view, or else
    // draws it into Target through a vector view of its own; false when it does not read.
    std::function<bool(IRSView* View, TStream& Stream, int32_t FileType, TRSBitmap& Target)> Load;
    // Writes View's objects (25) or its layers and objects (27); false when View is no vector
    // view.
    std::function<bool(IRSView* View, const std::string& FileName, int32_t FileType)> Save;
    // The resolution of the parameters changed: a vector view measures with it.
    std::function<void(IRSView* View)> DpiChanged;
};
void SetVectorObjectsIO(TRSVectorObjectsIO IO);

// What CaptureFromScreen reads: the whole desktop over all monitors, the primary monitor,
// the active window (whole, client area, without side and bottom borders), a window given by its handle (the
// same three) or a monitor given by its index.
enum class TRSCSSource : uint8_t {
    rscsScreen = 0,
    rscsPrimary = 1,
    rscsForegroundWindow = 2,
    rscsForegroundWindowClient = 3,
    rscsForegroundWindow2 = 4,
    rscsSpecifiedWindow = 5,
    rscsSpecifiedWindowClient = 6,
    rscsSpecifiedWindow2 = 7,
    rscsSpecifiedMonitor = 8,
};

class TRastrumIO : public TComponent, public IRSIOParamsOwner {
  public:
    explicit TRastrumIO(TComponent* AOwner = nullptr);
    // A component without owner working on Bitmap (AttachedRSBitmap) or wrapping a
    // class-library bitmap (AttachedBitmap).
    static std::unique_ptr<TRastrumIO> CreateFromBitmap(TRSBitmap* Bitmap);
    static std::unique_ptr<TRastrumIO> CreateFromBitmap(TBitmap* Bitmap);
    // Waits for running workers first; never frees a view or a foreign bitmap.
    ~TRastrumIO() override;

    // ---- Attachment ----
    // Writing a view makes its current bitmap the working bitmap (a legacy view's
    // class-library bitmap is wrapped in an own one), asks for free notification and
    // follows the view's bitmap changes; nullptr detaches and gives a fresh own bitmap.
    // When the view is destroyed, the component forgets it and works on a fresh own bitmap.
    // Any view of the contract attaches; one that also implements IRSIOView gets the
    // notices from workers, frame seeking and the PDF viewer.
    IRSView* AttachedRastrum() const { return fRastrumView; }
    void SetAttachedRastrum(IRSView* Value);
    // A class-library bitmap wrapped by the working bitmap (one with pfDevice becomes
    // pf24bit first). nullptr is ignored while a view is attached; a bitmap detaches the view.
    TBitmap* AttachedBitmap() const { return fBitmap; }
    void SetAttachedBitmap(TBitmap* Value);
    // A foreign bitmap becomes the working bitmap (not owned); nullptr is ignored while a
    // view is attached, otherwise it leaves the component without a working bitmap.
    TRSBitmap* AttachedRSBitmap() const { return fRSBitmap; }
    void SetAttachedRSBitmap(TRSBitmap* Value);
    // The working bitmap. Writing only replaces it (not owned); nothing is detached.
    TRSBitmap* RSBitmap() const { return fRSBitmap; }
    void SetRSBitmap(TRSBitmap* Value);
    // True while the working bitmap is the component's own.
    bool RSBitmapCreated() const { return fRSBitmapCreated; }
    // The class-library bitmap the working bitmap stores its pixels in, else the attached
    // one. Writing stores the TBitmap and wraps it in the working bitmap.
    virtual TBitmap* GetBitmap();
    TBitmap* Bitmap() { return GetBitmap(); }
    void SetBitmap(TBitmap* Value);
    // The view's bitmap-change callback (registered by SetAttachedRastrum).
    void ViewBitmapChanged(IRSView* View, TRSChangeType Change);
    // From a TRastrumIO its Params, from a TIOParams itself; other sources are ignored.
    void AssignParams(TObject* Source);

    // ---- Properties ----
    // The working bitmap's own parameters when it has them enabled, else the component's.
    TIOParams& Params();
    bool NativePixelFormat() { return Params().NativePixelFormat(); }
    void SetNativePixelFormat(bool v) { Params().SetNativePixelFormat(v); }
    // The attached view's background, else the component's own. Writing with a view changes
    // it only when ChangeBackground is set and the view is not a multi-image view.
    TColor Background() const;
    void SetBackground(TColor Value);
    bool ChangeBackground() const { return fChangeBackground; }
    void SetChangeBackground(bool v) { fChangeBackground = v; }
    bool StreamHeaders() const { return fStreamHeaders; }
    void SetStreamHeaders(bool v) { fStreamHeaders = v; }
    bool Aborting() const { return fAborting; }
    void SetAborting(bool v) { fAborting = v; }
    // Why the last LoadFromFile or SaveToFile refused before touching any data, when the
    // reason is that this program lacks the format's support (MissingFormatSupport,
    // above: "PSD support is in Rastrum::formats: ..."); empty after any other
    // outcome. Aborting tells the failure either way. A copy: in the asynchronous mode a
    // worker's call may set or clear it meanwhile.
    std::string AbortReason() const;
    TRSTask ProgressTask() const { return fProgressTask; }
    TRSDitherMethod DefaultDitherMethod() const { return fDefaultDitherMethod; }
    // Also sets the working bitmap's default dither method.
    void SetDefaultDitherMethod(TRSDitherMethod Value);
    bool AutoAdjustDPI() const { return fAutoAdjustDPI; }
    void SetAutoAdjustDPI(bool v) { fAutoAdjustDPI = v; }
    bool FilteredAdjustDPI() const { return fFilteredAdjustDPI; }
    void SetFilteredAdjustDPI(bool v) { fFilteredAdjustDPI = v; }
    bool WicFastLoading() const { return fWicFastLoading; }
    void SetWicFastLoading(bool v) { fWicFastLoading = v; }
    TRSGIFFrameCaching GIFFrameCaching() const { return fGIFFrameCaching; }
    void SetGIFFrameCaching(TRSGIFFrameCaching v) { fGIFFrameCaching = v; }
    bool SimplifiedParamsDialogs() const { return fSimplifiedParamsDialogs; }
    void SetSimplifiedParamsDialogs(bool v) { fSimplifiedParamsDialogs = v; }
    TIOPreviewsParams PreviewsParams() const { return fPreviewsParams; }
    void SetPreviewsParams(TIOPreviewsParams v) { fPreviewsParams = v; }
    TRSDialogsMeasureUnit DialogsMeasureUnit() const { return fDialogsMeasureUnit; }
    void SetDialogsMeasureUnit(TRSDialogsMeasureUnit v) { fDialogsMeasureUnit = v; }
    // The process-wide proxy settings (the global settings object).
    std::string ProxyAddress() const;
    void SetProxyAddress(const std::string& v);
    std::string ProxyUser() const;
    void SetProxyUser(const std::string& v);
    std::string ProxyPassword() const;
    void SetProxyPassword(const std::string& v);
    // The process-wide print log (rsstartup.h): writing closes the current log and creates
    // the new file empty (nothing for an empty name).
    static std::string PrintLogFile();
    static void SetPrintLogFile(const std::string& FileName);
    // The components' version text; writing is ignored.
    std::string RastrumVersion() const;
    void SetRastrumVersion(const std::string&) {}

    // ---- Events ----
    TRSProgressEvent OnProgress;
    TNotifyEvent OnFinishWork;
    // Each acquired image before it replaces the working bitmap: Handled true keeps the
    // working bitmap as it was (the handler took the image).
    TRSAcquireBitmapEvent OnAcquireBitmap;
    TNotifyEvent OnAcquireClose;
    TRSDoPreviewsEvent OnDoPreviews;
    TRSIOPreviewEvent OnIOPreview;

    // ---- Bitmap preparation and notifications ----
    // Raises "Active layer does not contain bitmap" when the attached image view's current
    // layer, and then layer 0, holds no image, or when there is no working bitmap. Waits for
    // a view that loads asynchronously (not when called from one of this component's
    // workers).
    void CheckAttachedBitmap(bool SyncPdfViewer);
    // CheckAttachedBitmap; false without a working bitmap; an attached TBitmap is wrapped
    // again; then the working bitmap's CheckFormat (AllowedFormats, converting).
    bool PrepareBitmap(const TRSPixelFormatSet& AllowedFormats);
    // Tells the attached view (or TBitmap) that the image changed.
    void Update();
    virtual void NotifyProgress(TObject* Sender, int32_t Percent);
    virtual void NotifyFinishWork();
    void NotifyImageLoaded();
    void SetProgressTask(TRSTask Task);
    // Clears Modified of the working bitmap, and of an attached image view when Force or
    // when it has one layer.
    void ClearModified(bool Force);

    // ---- Load and save dispatch ----
    // By file type (0: detected from the content); an http, https or ftp address is
    // downloaded. An empty name sets Aborting and notifies the end of the work; so do a
    // format this program has no reader for (AbortReason says where it is) and a video
    // (read by OpenMediaFile and LoadFromMediaFile), and a format whose module of ours is
    // missing or refused (AbortReason names the module file and the folders searched). Raises
    // only what opening the file raises (EFOpenError), ERSException when the library is not
    // started, and what a reader of a format outside the library's codecs raises.
    virtual bool LoadFromFile(const std::string& FileName, int32_t FileFormat);
    // By the registry code of the extension (".avi": 15), then, when that fails and
    // bCheckUnknown, by content.
    virtual bool LoadFromFile(const std::string& FileName, bool bCheckUnknown);
    // By content, the extension deciding when the content is not recognised.
    virtual bool LoadFromFileAuto(const std::string& FileName);
    virtual bool LoadFromFileFormat(const std::string& FileName, int32_t FileFormat);
    // From the stream's position (0: detected, the position kept).
    virtual bool LoadFromStream(TStream& Stream, int32_t FileFormat);
    virtual bool LoadFromStreamFormat(TStream& Stream, int32_t FileFormat);
    virtual bool LoadFromBuffer(const void* Buffer, int64_t BufferSize, int32_t Format);
    // Downloads into memory; the type from the content, else from the address's extension.
    virtual bool LoadFromURL(const std::string& URL);
    // The resource of a Windows module (TRSResourceExtractor), with Params.IsResource set
    // while it loads.
    bool LoadFromResource(const std::string& ModulePath, const std::string& ResourceType,
                          const std::string& ResourceName, int32_t Format);
    // ImageFormat 0 or less: the type of the extension, else Params.FileType. A name whose
    // type is unknown is refused (Aborting true, nothing written); so is an empty name, and
    // so is the name of a format whose writer this program lacks (PSD, JPEG 2000, DICOM,
    // PDF, PostScript, SVG or layer files without their library; AbortReason names it): such
    // a name is never written in another format. Raises ERSException when the library is not
    // started or the attached view has no image, EInvalidCast for vector objects (25, 27)
    // saved from a view that is not a vector view, and what creating the file raises. A format
    // whose module of ours is missing or refused sets Aborting, writes nothing and names the
    // module file and the folders searched in AbortReason.
    virtual void SaveToFile(const std::string& FileName, int32_t ImageFormat);
    // At the stream's position; FileType 0: Params.FileType, else JPEG. A format without a
    // writer sets Aborting; SVG without the layers' writer and layer files without the view's
    // route raise ERSException "Unsupported file format" (and a layer file without a view
    // "Must be attached to a TRastrumView ...").
    virtual void SaveToStream(TStream& Stream, int32_t FileType);

    // What ConvertFile did.
    enum class TConvertResult : uint8_t { crDone, crReadFailed, crWriteFailed };
    // Reads InputFile (format InCode; 0: by its content) and saves it as OutputFile (OutCode;
    // 0: by its name), as LoadFromFile followed by SaveToFile write it, byte for byte. Where
    // both formats and the image allow it (the formats' row capability, rsrowpipe.h) and the
    // component works plainly on a bitmap (no view, no asynchronous mode, no DPI adjustment,
    // no imaging component), the reader's rows go straight to the writer: no bitmap of the
    // image is made and the attached bitmap stays as it was; Params are left as the load
    // fills them. Otherwise the image is loaded into the attached bitmap and saved. The
    // output is saved safely either way: a failure leaves OutputFile as it was. The stages
    // are told apart: what the read of InputFile raises (it cannot be opened, its data are
    // damaged) is crReadFailed with the exception's text as LastReadFailureReason (cleared
    // first, so a reader's own reason is there too); only the write of OutputFile raises,
    // what SaveToFile raises (creating OutputFile: EFCreateError), and std::bad_alloc.
    TConvertResult ConvertFile(const std::string& InputFile, int32_t InCode, const std::string& OutputFile,
                               int32_t OutCode);

    // ---- Text forms ----
    // The image encoded as ImageFormat (ignored for ASCII art), written as text. The file
    // form sets Params.FileName first (the identifiers of the Pascal and C forms come from
    // its base name) and keeps the previous file when nothing could be written. An image
    // that encodes to nothing writes nothing and sets Aborting.
    virtual void SaveToText(const std::string& FileName, int32_t ImageFormat, TRSTextFormat TextFormat);
    virtual void SaveToText(TStream& Stream, int32_t ImageFormat, TRSTextFormat TextFormat);
    // An image read from text: Base64 only (the others raise "Unsupported text format").
    virtual bool LoadFromText(const std::string& FileName, TRSTextFormat TextFormat);
    virtual bool LoadFromText(TStream& Stream, TRSTextFormat TextFormat);

    // ---- Metafiles ----
    // The raster size of a metafile of MetaWidth x MetaHeight for a request of Width x Height
    // (negative: derived from the other side; 0: the metafile's own size), then bounded by the
    // global MaxImageEMFMatrixSize (pixels) and MaxImageEMFSize (per side).
    static void ComputeMetafileImportSize(int32_t MetaWidth, int32_t MetaHeight, int32_t Width,
                                          int32_t Height, int32_t& NewWidth, int32_t& NewHeight,
                                          bool MaintainAR);
    // Rasterises the metafile into the working bitmap (rs24RGB). WithAlpha makes the area it
    // does not draw transparent; BackgroundFill clNone means DefEMFBackgroundColor, then
    // Background. False for an empty metafile (Aborting), both sizes 0, a raster beyond the
    // pixel budget (Aborting) or records the player refuses (Aborting).
    bool ImportMetafile(const TRSMetafile& Meta, int32_t Width, int32_t Height, bool WithAlpha,
                        TColor BackgroundFill, bool MaintainAR);
    bool ImportMetafile(const std::string& FileName, int32_t Width, int32_t Height, bool WithAlpha,
                        TColor BackgroundFill, bool MaintainAR);
    bool ImportMetafile(TStream& Stream, int32_t Width, int32_t Height, bool WithAlpha, TColor BackgroundFill,
                        bool MaintainAR);
    // The parameters of the metafile at the stream's position (its own size), nothing drawn.
    bool MetafileParamsFromStream(TStream& Stream);
    // Draws the metafile of FileName over the working image, its top-left corner at (x, y),
    // stretched to Width x Height (negative: derived from the other side keeping the
    // metafile's aspect ratio; both negative: its own size; the larger side at most 16,000).
    // What the metafile does not paint keeps the image's pixels; its last column and row fall
    // outside (the pixels changed are x .. x + Width - 2, y .. y + Height - 2, clipped to the
    // image); the alpha channel is left alone. Width or Height 0 changes nothing; a file that
    // is no metafile, a size of 0, a raster beyond the pixel budget or records the player
    // refuses set Aborting. An edit: the image stays modified.
    void MergeMetafile(const std::string& FileName, int32_t x, int32_t y, int32_t Width, int32_t Height);

    // Header-only reading (parameters, no pixels). Format 0 is detected.
    virtual bool ParamsFromFile(const std::string& FileName, int32_t Format);
    virtual bool ParamsFromFile(const std::string& FileName, bool bUseExtension);
    virtual bool ParamsFromFileFormat(const std::string& FileName, int32_t Format);
    virtual bool ParamsFromStream(TStream& Stream, int32_t Format);
    virtual bool ParamsFromStreamFormat(TStream& Stream, int32_t Format);
    virtual bool ParamsFromBuffer(const void* Buffer, int64_t BufferSize, int32_t Format);
    bool ParamsFromSource(const std::string& FileName, TStream* Stream, int32_t Format, bool DoNotify);

    // Frame navigation: the new index, or -1 when its load failed.
    int32_t Seek(TRSIOSeekDestination Destination, const std::string& FileName);
    int32_t Seek(TRSIOSeekDestination Destination, TStream& Stream, int32_t FileFormat);

    // The code of a file name's extension (rsformats.h).
    static int32_t FileNameToFileType(const std::string& FileName, bool AllowAVI, bool UseRegistry);
    // Whether a save in the format of FileType can write a file in this program: the
    // format's record allows writing and the routine its save goes through is there (a
    // codec's writer, the imaging layer's, the SVG maker, the registry entry's own). False
    // for read-only formats and for formats whose writer is not part of the build. The
    // layers file is written from an image view only (WithView).
    static bool CanWriteFileType(int32_t FileType, bool WithView);
    // Bits per sample, samples per pixel and the colour spaces of the save parameters
    // from the working bitmap's pixel format.
    void AdaptParamsToBitmap(int32_t FileType);
    // The save-parameters dialog: OnDoPreviews first when assigned (Handled answers true);
    // false without a working bitmap; then the installed dialog (SetIOPreviewsDialog) on a
    // copy of the working bitmap, so the image itself never changes; pp empty means all
    // pages. False without an installed dialog (nothing was confirmed).
    virtual bool DoPreviews(TPreviewParams pp);
    // The open dialog with its preview (SetIOFileDialog): the chosen name, empty when
    // cancelled or when no dialog is installed. Confirmed, the parameters' ImageIndex becomes
    // the frame chosen in the preview. A non-empty Filter replaces the registry's.
    std::string ExecuteOpenDialog(const std::string& InitialDir, const std::string& InitialFileName,
                                  bool AlwaysAnimate, int32_t FilterIndex, const std::string& ExtendedFilters,
                                  const std::string& Title, const std::string& Filter,
                                  int32_t DefaultFileType, int32_t LimitToFileType,
                                  TRSShowFormats ShowFormats);
    std::string ExecuteOpenDialog(const std::string& Title = std::string(), int32_t DefaultFileType = 0,
                                  int32_t LimitToFileType = -1, bool AlwaysAnimate = false,
                                  TRSShowFormats ShowFormats = TRSShowFormats::rssfImagesAndVideos) {
        return ExecuteOpenDialog("", "", AlwaysAnimate, 0, "", Title, "", DefaultFileType, LimitToFileType,
                                 ShowFormats);
    }
    // The save dialog, whose "Advanced..." edits this component's parameters; the parameters'
    // ImageIndex stays. Empty when cancelled or when no dialog is installed.
    std::string ExecuteSaveDialog(const std::string& InitialDir, const std::string& InitialFileName,
                                  bool AlwaysAnimate, int32_t FilterIndex, const std::string& ExtendedFilters,
                                  const std::string& Title, const std::string& Filter,
                                  int32_t DefaultFileType, int32_t LimitToFileType,
                                  TRSShowFormats ShowFormats, bool OverwritePrompt);
    std::string ExecuteSaveDialog(const std::string& Title = std::string(), int32_t DefaultFileType = 0,
                                  int32_t LimitToFileType = -1, bool AlwaysAnimate = false,
                                  TRSShowFormats ShowFormats = TRSShowFormats::rssfImagesAndVideos,
                                  bool OverwritePrompt = true) {
        return ExecuteSaveDialog("", "", AlwaysAnimate, 0, "", Title, "", DefaultFileType, LimitToFileType,
                                 ShowFormats, OverwritePrompt);
    }
    // Shell thumbnails are not in this build (raises).
    bool LoadThumbnailFromExplorer(const std::string& FileName, int32_t DesiredWidth, int32_t DesiredHeight);
    // Object (25) and combined (27) files through the vector-object library: into the
    // attached view when it is a vector view, else drawn into the working bitmap through a
    // vector view of its own. Raise "Unsupported operation" when that library was not
    // registered (SetVectorObjectsIO).
    bool LoadVectorObjectsStream(TStream& Stream, int32_t FileType);
    bool LoadVectorObjectsFile(const std::string& FileName, int32_t FileType);

    // ---- Per-format methods ----
    // Loads (return false or, for TIFF and GIF, -1 on failure; the page count otherwise).
    int32_t LoadFromFileTIFF(const std::string& FileName);
    int32_t LoadFromStreamTIFF(TStream& Stream);
    int32_t LoadFromFileGIF(const std::string& FileName);
    int32_t LoadFromStreamGIF(TStream& Stream);
    // The core of both GIF loads (rastrumio_gif.cpp): frame GIF_ImageIndex of the GIF at
    // the stream's position as a player shows it, the frames before it drawn on the
    // logical screen by their disposal rules (alpha 0 where nothing was drawn), or the bare
    // frame with GIF_RAWLoad. With GIFFrameCaching rsfcAlways (rsfcAuto: while seeking)
    // the composite of the last frame loaded from FileName is kept, keyed by the file's
    // name, modification time and size, so that stepping forward decodes one frame per
    // step. Returns the frame count (0 when nothing was loaded, with Aborting set).
    int32_t ComposeGIFFrame(TStream& Stream, const std::string& FileName);
    // A load ended by running out of memory inside a reader (std::bad_alloc, or a container
    // asked for more than it can hold): the bitmap is emptied and the load fails
    // (Aborting), raising nothing.
    void DropForeignLoadFailure();
    // After the reader of an imaging load (the ...WIC members). TIFF and JPEG are read by
    // their own codecs, which fill the metadata and turn the pixels upright by the
    // orientation flags (JPEG_EnableAdjustOrientation, TIFF_EnableAdjustOrientation); the
    // orientation then reads 1. A reader that delivered no image without failing raises
    // ERSException "WIC Loading Error".
    void FinishImagingLoad(int32_t Code);
    bool LoadFromFileJpeg(const std::string& FileName);
    // The largest JPEG stored in a CRW camera file (the installed CRW JPEG loader,
    // SetCRWLargestJPEGLoader): the parameters are reset and, on success, name the file with file type
    // 20. False (Aborting) when the file holds none or no loader is installed.
    bool LoadJpegFromFileCRW(const std::string& FileName);
    bool LoadFromStreamJpeg(TStream& Stream);
    bool LoadFromFilePCX(const std::string& FileName);
    bool LoadFromStreamPCX(TStream& Stream);
    bool LoadFromFileBMP(const std::string& FileName);
    bool LoadFromStreamBMP(TStream& Stream);
    bool LoadFromFileICO(const std::string& FileName);
    bool LoadFromStreamICO(TStream& Stream);
    bool LoadFromFileCUR(const std::string& FileName);
    bool LoadFromStreamCUR(TStream& Stream);
    bool LoadFromFilePNG(const std::string& FileName);
    bool LoadFromStreamPNG(TStream& Stream);
    bool LoadFromFileTGA(const std::string& FileName);
    bool LoadFromStreamTGA(TStream& Stream);
    bool LoadFromFilePXM(const std::string& FileName);
    bool LoadFromStreamPXM(TStream& Stream);
    bool LoadFromFileJP2(const std::string& FileName);
    bool LoadFromStreamJP2(TStream& Stream);
    bool LoadFromFileJ2K(const std::string& FileName);
    bool LoadFromStreamJ2K(TStream& Stream);
    bool LoadFromFileWBMP(const std::string& FileName);
    bool LoadFromStreamWBMP(TStream& Stream);
    bool LoadFromFileDCX(const std::string& FileName);
    bool LoadFromStreamDCX(TStream& Stream);
    bool LoadFromFileRAW(const std::string& FileName);
    bool LoadFromStreamRAW(TStream& Stream);
    bool LoadFromFileBMPRAW(const std::string& FileName);
    bool LoadFromStreamBMPRAW(TStream& Stream);
    bool LoadFromFilePSD(const std::string& FileName);
    bool LoadFromStreamPSD(TStream& Stream);
    bool LoadFromFileDICOM(const std::string& FileName);
    bool LoadFromStreamDICOM(TStream& Stream);
    bool LoadFromFileHDP(const std::string& FileName);
    bool LoadFromStreamHDP(TStream& Stream);
    // The formats of the operating system's imaging component, by their code.
    bool LoadFromFileWIC(const std::string& FileName, int32_t FileFormat);
    bool LoadFromStreamWIC(TStream& Stream, int32_t FileFormat);
    // Layer files: into the attached image view (its layers replaced, or added to with
    // Append), else (or with RSN_GetThumbnail: the thumbnail when the file has one) merged
    // into the bitmap. A stream the view refuses leaves it as it was and sets Aborting.
    // Without the view library's route they raise "Unsupported file format".
    bool LoadFromFileRSN(const std::string& FileName, bool Append);
    bool LoadFromStreamRSN(TStream& Stream, bool Append);
    // The attached image view's layers (layer 0 with RSN_StoreBackground) with a thumbnail,
    // compressed by RSN_Compression; raises "Must be attached to a TRastrumView to save in
    // RSN format" without an image view. Failed writes set Aborting.
    void SaveToFileRSN(const std::string& FileName);
    void SaveToStreamRSN(TStream& Stream);

    void SaveToFileTIFF(const std::string& FileName);
    void SaveToStreamTIFF(TStream& Stream);
    void SaveToFileGIF(const std::string& FileName);
    void SaveToStreamGIF(TStream& Stream);
    void SaveToFileJpeg(const std::string& FileName);
    void SaveToStreamJpeg(TStream& Stream);
    void SaveToFilePCX(const std::string& FileName);
    void SaveToStreamPCX(TStream& Stream);
    void SaveToFileBMP(const std::string& FileName);
    void SaveToStreamBMP(TStream& Stream);
    void SaveToFileICO(const std::string& FileName);
    void SaveToStreamICO(TStream& Stream);
    void SaveToFilePNG(const std::string& FileName);
    void SaveToStreamPNG(TStream& Stream);
    void SaveToFileTGA(const std::string& FileName);
    void SaveToStreamTGA(TStream& Stream);
    void SaveToFilePXM(const std::string& FileName);
    void SaveToStreamPXM(TStream& Stream);
    void SaveToFileJP2(const std::string& FileName);
    void SaveToStreamJP2(TStream& Stream);
    void SaveToFileJ2K(const std::string& FileName);
    void SaveToStreamJ2K(TStream& Stream);
    void SaveToFileWBMP(const std::string& FileName);
    void SaveToStreamWBMP(TStream& Stream);
    // The stream form discards what the stream held.
    void SaveToFileDCX(const std::string& FileName);
    void SaveToStreamDCX(TStream& Stream);
    void SaveToFileBMPRAW(const std::string& FileName);
    void SaveToStreamBMPRAW(TStream& Stream);
    // A file named "*.psb" is written in the large-document format.
    void SaveToFilePSD(const std::string& FileName);
    void SaveToStreamPSD(TStream& Stream);
    // Raise "DICOM saving: unsupported pixel format" unless rs1g, rs8g, rs16g or rs24RGB.
    void SaveToFileDICOM(const std::string& FileName);
    void SaveToStreamDICOM(TStream& Stream);
    void SaveToFileHDP(const std::string& FileName);
    void SaveToStreamHDP(TStream& Stream);
    // ---- PostScript and PDF documents ----
    // One image as a one-page document (file types 17 and 18, through the save dispatch).
    void SaveToFilePS(const std::string& FileName);
    void SaveToStreamPS(TStream& Stream);
    void SaveToFilePDF(const std::string& FileName);
    void SaveToStreamPDF(TStream& Stream);
    // Many images as the pages of one document: create, one SaveTo call per page, close.
    // The file appears complete at close. A create while a document of the kind is open,
    // and a SaveTo call without one, raise ERSException; closing without a document does
    // nothing. The component's destruction closes both.
    void CreatePSFile(const std::string& FileName);
    void SaveToPS();
    void ClosePSFile();
    void CreatePDFFile(const std::string& FileName);
    void SaveToPDF();
    // Writes the document (the six PDF_ texts of the parameters); the builder and the file
    // are released also when writing raises.
    void ClosePDFFile();
    // A page of a PDF document (page ImageIndex) rendered at Width x Height (0 or less: the
    // reader's choice), with the password. Through a PDF reader plug-in registered for file
    // type 8222 (else 8196), which takes the size and password from the parameters'
    // dictionary ("PDF:DesiredWidth", "PDF:DesiredHeight", "PDF:Password"); the password is
    // erased again after the read, so it is never kept or stored. Without a reader the PDF
    // engine's rendering is needed (SetPDFEngineReader): when it is missing a synchronous call
    // raises ERSException PDFEngineMissingText() and an asynchronous one returns false. A damaged document
    // gives false. The file form sets FileName also after a failed load.
    bool LoadFromStreamPDF(TStream& Stream, int32_t Width, int32_t Height, const std::string& Password);
    bool LoadFromFilePDF(const std::string& FileName, int32_t Width, int32_t Height,
                         const std::string& Password);
    void SaveToFileWIC(const std::string& FileName, int32_t FileFormat);
    void SaveToStreamWIC(TStream& Stream, int32_t FileFormat);

    // Multi-page files. The file forms work on a copy of the file that replaces it only
    // when the change succeeded. They return the new page count (0 on failure).
    int32_t InsertToFileGIF(const std::string& FileName);
    int32_t ReplaceFileGIF(const std::string& FileName);
    int32_t InsertToFileTIFF(const std::string& FileName);
    int32_t InsertToStreamTIFF(TStream& Stream);
    int32_t ReplaceFileTIFF(const std::string& FileName);
    int32_t ReplaceStreamTIFF(TStream& Stream);
    void InsertToFileDCX(const std::string& FileName);

    // ---- Video frames (rastrumio_avi.cpp) ----
    // One AVI (read or written) and one media file may be open at a time. Frames load as
    // 24-bit images, FileType 0, ImageCount the frame count; reading fails with false (and
    // Aborting), never raising.
    // Opens a video for reading (AVI, and whatever else the media libraries read) and
    // returns its frame count; 0 (Aborting) on failure. Closes the AVI open first.
    int32_t OpenAVIFile(const std::string& FileName);
    bool IsOpenAVI() const;
    // Frame FrameIndex of the open AVI into the bitmap. Handed to a worker in asynchronous
    // mode (true: started). An index out of range leaves the bitmap as it was.
    bool LoadFromAVI(int32_t FrameIndex);
    // Starts writing FileName, Rate frames per second, codec a four-character code ("DIB "
    // for raw frames, "MJPG", "XVID", "MSVC", "CVID", "HFYU", "FFV1"), WavFilename an
    // optional WAV sound track. The file is replaced only when CloseAVIFile ends it well.
    // Raises "Only WAV supported for AVI audio" for another sound file. An empty codec asks
    // the installed compressor dialog (SetAVICompressorDialog) to choose among the media
    // module's encoders: cancelled, the result is rsaviNOCOMPRESSOR with Aborting set;
    // without a dialog it raises "Unsupported operation".
    TRSCreateAVIFileResult CreateAVIFile(const std::string& FileName, double Rate, const std::string& codec,
                                         const std::string& WavFilename = "");
    // Appends the bitmap as the next frame (8-bit paletted when the parameters say 8 bits
    // and 1 sample, 32-bit with an alpha channel, else 24-bit). Nothing without a file.
    void SaveToAVI();
    // Ends the AVI being written (its sound track merged, the file put in place) or closes
    // the one read. Raises "Unable to open WAV file", "Unable to get audio stream" or
    // "Unable to write output file: <code>"; the target is then left as it was.
    void CloseAVIFile();
    int32_t OpenMediaFile(const std::string& FileName);
    bool IsOpenMediaFile() const;
    bool LoadFromMediaFile(int32_t FrameIndex);
    void CloseMediaFile();
    // The component's source reader and player, made on first use by the installed makers
    // (with an attached view they tell it: reader notifications as message 8054, frames and
    // graph events as 8044 and 8045) and owned by the component; the same object later.
    // Raise "Unsupported operation" when no maker is installed.
    TObject* MediaFoundationSourceReader();
    TObject* DShowParams();
    // The player when DShowParams has made it, else nullptr (nothing is made).
    TObject* DShowParamsIfMade() const;

    // ---- Screen capture (rastrumio_capture.cpp, the library rs_io_capture) ----
    // The screen area of Source into the working bitmap as rs24RGB at the system's
    // resolution, the arrow pointer drawn at the pointer's place unless MouseCursor is
    // crNone (-1). Window is the window handle of the specified-window sources and the
    // monitor index of rscsSpecifiedMonitor. A window is read as the screen area it covers
    // (a window cannot be asked to paint itself here): the whole window with the window
    // manager's frame (rscs...Window), its client area (...Client), or the frame without
    // its side and bottom borders, the title bar kept (...2), by the frame widths the window
    // manager reports (_NET_FRAME_EXTENTS on X11; none reported: the three are the client
    // area). The foreground window is the window manager's active window, of whatever
    // program (_NET_ACTIVE_WINDOW; without one, this program's focused window). False,
    // the bitmap unchanged, for a missing window or monitor and where
    // the screen cannot be read (Wayland). Runs on the caller's thread also with AsyncMode
    // (the window system's connection belongs to the main thread).
    bool CaptureFromScreen(TRSCSSource Source, int32_t MouseCursor, uintptr_t Window);

    // ---- Metadata written into existing files, the image data not recompressed ----
    // Through the injectors the codecs install (rsioinject.h); false without one. The file
    // forms read the input whole and replace the output (through a safe save) only when the
    // injection succeeded: otherwise, and when the write is interrupted, the file stays byte
    // for byte as it was; input and output may name the same file. Files that cannot be read
    // or written raise the class library's file errors.
    // The parameters' IPTC list (none: the IPTC block removed) as the JPEG's block.
    bool InjectJpegIPTC(const std::string& FileName);
    bool InjectJpegIPTCStream(TStream& InputStream, TStream& OutputStream);
    // The parameters' EXIF as the JPEG's EXIF block.
    bool InjectJpegEXIF(const std::string& FileName);
    bool InjectJpegEXIFStream(TStream& InputStream, TStream& OutputStream);
    // The parameters' EXIF into page PageIndex of a TIFF.
    bool InjectTIFFEXIF(const std::string& FileName, int32_t PageIndex);
    bool InjectTIFFEXIF(const std::string& InputFileName, const std::string& OutputFileName,
                        int32_t PageIndex);
    bool InjectTIFFEXIF(TStream& InputStream, TStream& OutputStream, int32_t PageIndex);
    // A DICOM file rewritten with the parameters' tags (none when they hold none) and its own
    // image data; ERSException "Read Error" for an empty input.
    bool InjectDICOMTags(const std::string& FileName);
    bool InjectDICOMTags(const std::string& InputFileName, const std::string& OutputFileName);
    bool InjectDICOMTags(TStream& InputStream, TStream& OutputStream);

    // ---- Acquisition (rastrumio_acquire.cpp) ----
    // The front end comes from the maker the acquisition library installed
    // (SetIOAcquisitionMaker), made on the first of these calls and kept; without a maker
    // there is no source: Acquire and the selections answer false, the selected source is
    // the empty one.
    // One image from the selected source into the working bitmap (the parameters reset
    // first with bResetParams). True at once while a non-modal acquisition is open; with
    // AsyncMode handed to a worker (true). OnAcquireBitmap is told of the image; a scanner
    // page is made square with AutoAdjustDPI.
    bool Acquire(bool bResetParams = true);
    bool SelectAcquireSource(TRSAcquireApis Apis = {}, int32_t DeviceGlyphHue = -999);
    bool SetAcquireSource(TRSAcquireApi Api, int32_t Location);
    bool SetAcquireSource(TRSAcquireApi Api, const std::string& Name);
    TRSAcquireSource SelectedAcquireSource();
    // The front end's text of the last failure, empty without one.
    std::string AcquireLastError();
    // The non-modal acquisition whose pages arrive one by one: the selected scanner's pages
    // are read on a worker and each reaches NotifyAcquiredBitmap on the main thread (its
    // queue, CheckSynchronize); NotifyAcquireClose follows once when the run has ended. False
    // while one is open or when the scanners are not the selected interface. Close asks an
    // open run to end; the close notice follows through the queue.
    bool TwainAcquireOpen();
    void TwainAcquireClose();
    bool AcquireOpen() { return TwainAcquireOpen(); }
    void AcquireClose() { TwainAcquireClose(); }
    bool TwainAcquireIsOpen() const { return fAcquireOpen; }
    // One image of an acquisition: nothing unless the working bitmap can be prepared;
    // OnAcquireBitmap first; unless it took the image, IOParams becomes this component's
    // parameters, the image is copied into the working bitmap (made square with
    // AutoAdjustDPI) and the view updated.
    virtual void NotifyAcquiredBitmap(TRSBitmap* ABitmap, TObject*& IOParams, int32_t DpiX, int32_t DpiY);
    // The source ended a non-modal acquisition: forgotten, then OnAcquireClose.
    virtual void NotifyAcquireClose();

    // ---- Worker threads (rastrumio_async.cpp) ----
    bool AsyncMode() const { return fAsyncMode; }
    void SetAsyncMode(bool v) { fAsyncMode = v; }
    // Calls handed to workers that have not ended, running or queued (read under the lock).
    int32_t AsyncRunning();
    int32_t ThreadsCount() { return AsyncRunning(); }
    // Waits until every call handed to a worker has ended; never raises (the outcome of
    // each call is in its handle). AbortAll asks the running call to stop at its next
    // progress step, drops the queued ones and leaves Aborting true. Waiting ends a
    // suspension (a suspended worker could never end). Called from one of this component's
    // own workers it does not wait: the others are queued behind the caller.
    void WaitThreads(bool AbortAll);
    // No worker makes progress between SuspendThreads and ResumeThreads: the running call
    // pauses at its next progress step, queued calls do not start. Returns at once.
    void SuspendThreads();
    void ResumeThreads();
    // True when the calling thread is one of this component's workers.
    bool IsCalledFromWorker();

    // ---- IRSIOParamsOwner ----
    TRSBitmap* IOParamsBitmap() override { return fRSBitmap; }
    IRSPdfViewerPages* IOParamsPdfViewer() override;
    void IOParamsDpiChanged() override;
    bool IOParamsAborting() const override { return fAborting; }
    void SetIOParamsAborting(bool Value) override { fAborting = Value; }
    TObject* IOParamsView() const override { return dynamic_cast<TObject*>(fRastrumView); }

    // ---- Printing one image (rastrumio_print.cpp) ----
    // Lengths are inches. A null canvas means the process's printer: a document is started
    // (titled after the program when the printer has no title) and ended there unless the
    // printer is already printing. Each step writes a line to the print log when one is set.
    //
    // Filter used only when the image is printed smaller than its pixel size (rfNone: none).
    TResampleFilter PrintingFilterOnSubsampling() const { return fPrintingFilterOnSubsampling; }
    void SetPrintingFilterOnSubsampling(TResampleFilter v) { fPrintingFilterOnSubsampling = v; }
    // Keep the aspect ratio where the size mode leaves it open.
    bool PrintingMaintainAR() const { return fPrintingMaintainAR; }
    void SetPrintingMaintainAR(bool v) { fPrintingMaintainAR = v; }
    // Handed to OnPrintPage.
    int32_t PrintIndex() const { return fPrintIndex; }
    void SetPrintIndex(int32_t v) { fPrintIndex = v; }
    // The print dialogs' remembered settings (owned).
    TIOPrintPreviewParams& PrintPreviewParams() { return *fPrintPreviewParams; }
    TRSPrintPageEvent OnPrintPage;

    // Chooses the bitmap to print (PrintBitmap). A copy of its own (kept until the next
    // call or FreePrintBitmap) when annotations or layers are asked for, or when the working
    // bitmap is partly transparent: with PrintLayers and an attached image view of several
    // layers, the layers merged on white; else a copy of the working bitmap; with
    // PrintAnnotations made true colour (from 1, 8 or 16 bits) and the Wang marks drawn on
    // it, else the components' own annotation block. Otherwise the working bitmap itself.
    // False without an image.
    bool PreparePrintBitmap(bool PrintAnnotations, bool PrintLayers);
    // Frees the copy PreparePrintBitmap made (PrintBitmap is then the working bitmap).
    void FreePrintBitmap();
    TRSBitmap* PrintBitmap() const { return fPrintBitmap; }

    // Draws PrintBMP into the box (x, y, Width, Height) of PrtCanvas at dpix x dpiy device
    // pixels per inch; with MaintainAR fitted into the box, centred. Reductions use
    // PrintingFilterOnSubsampling.
    void PrintImagePosEx(TRSBitmap* PrintBMP, TCanvas* PrtCanvas, int32_t dpix, int32_t dpiy, double x,
                         double y, double Width, double Height, double GammaCorrection, bool MaintainAR);
    // The working image at a position (the printer's canvas when PrtCanvas is null).
    void PrintImagePos(TCanvas* PrtCanvas, double x, double y, double Width, double Height,
                       double GammaCorrection, bool PrintAnnotations, bool PrintLayers);
    // One page layout (CalcPrintLayout): dpix, dpiy of -1 take the canvas's resolution,
    // pagewidth, pageheight of -1 its printable size. A heading (every "###" removed) of
    // HeadingHeight per cent of the page height is centred under the top margin, shortened
    // with "..." to fit. A poster prints all its pages (bPrinting: a new printer page before
    // each after the first) or, without bPrinting, the page PreviewPage (the first for -1).
    // Margins that leave no printable area raise ERSException "The margins leave no room
    // for the image" when printing; a preview then stays empty.
    void PrintImageEx(TRSBitmap* PrintBMP, TCanvas* PrtCanvas, int32_t dpix, int32_t dpiy, double pagewidth,
                      double pageheight, double MarginLeft, double MarginTop, double MarginRight,
                      double MarginBottom, TRSVerticalPos VerticalPos, TRSHorizontalPos HorizontalPos,
                      TRSSize Size, double SpecWidth, double SpecHeight, double GammaCorrection,
                      const std::string& Heading, int32_t HeadingHeight, TColor HeadingColor, bool bPrinting,
                      int32_t PreviewPage);
    // The working image, one page layout, on PrtCanvas or the printer.
    void PrintImage(TCanvas* PrtCanvas, double MarginLeft, double MarginTop, double MarginRight,
                    double MarginBottom, TRSVerticalPos VerticalPos, TRSHorizontalPos HorizontalPos,
                    TRSSize Size, double SpecWidth, double SpecHeight, double GammaCorrection,
                    bool PrintAnnotations = false, bool PrintLayers = false,
                    const std::string& Heading = std::string(), int32_t HeadingHeight = 5,
                    TColor HeadingColor = 0);
    // The page as PrinterObj (null: the process's printer) would print it, scaled into
    // MaxBitmapWidth x MaxBitmapHeight less 5 pixels, on white, with the margins as a
    // dotted silver frame. DestBitmap becomes 24-bit; nothing at all happens when the
    // scaled page would be empty.
    void PreviewPrintImageEx(TRSBitmap* PrintBMP, TBitmap* DestBitmap, int32_t MaxBitmapWidth,
                             int32_t MaxBitmapHeight, TPrinter* PrinterObj, double MarginLeft,
                             double MarginTop, double MarginRight, double MarginBottom,
                             TRSVerticalPos VerticalPos, TRSHorizontalPos HorizontalPos, TRSSize Size,
                             double SpecWidth, double SpecHeight, double GammaCorrection,
                             const std::string& Heading, int32_t HeadingHeight, TColor HeadingColor,
                             int32_t PreviewPage);
    // The print dialog for the image: false without a printer (and without a PDF output:
    // the user is told), without an image or with one of a pixel or less, and when the user
    // did not print; an empty TaskName becomes the program's name.
    bool DoPrintPreviewDialog(TRSDialogType DialogType = TRSDialogType::rsdtDialog,
                              const std::string& TaskName = std::string(), bool PrintAnnotations = false,
                              const std::string& Caption = std::string(), bool PrintLayers = false);
    void PreviewPrintImage(TBitmap* DestBitmap, int32_t MaxBitmapWidth, int32_t MaxBitmapHeight,
                           TPrinter* PrinterObj, double MarginLeft, double MarginTop, double MarginRight,
                           double MarginBottom, TRSVerticalPos VerticalPos, TRSHorizontalPos HorizontalPos,
                           TRSSize Size, double SpecWidth, double SpecHeight, double GammaCorrection,
                           bool PrintAnnotations, bool PrintLayers, const std::string& Heading,
                           int32_t HeadingHeight, TColor HeadingColor, int32_t PreviewPage);

  protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

    // The asynchronous rule: the component does not own its working bitmap, AsyncMode is
    // set and the caller is not one of its workers.
    bool AsyncRuleApplies();
    // Runs Call on a new worker thread of Kind and returns at once. Snapshot is what the
    // codec of a save took on the calling thread (TRSCodecSnapshotProc); the worker's save
    // writes from it (WriteSnapshot). Working is a save's copy of the working bitmap, taken
    // on the calling thread (TakeWorkingCopy): the worker reads it in place of the view's.
    void StartWorker(TRSIOMethodTypes Kind, std::function<void()> Call,
                     std::shared_ptr<void> Snapshot = nullptr, std::shared_ptr<TRSBitmap> Working = nullptr);
    // On the calling thread, before a call that reads the attached view starts on a worker:
    // calls of the component still queued end first, with the work they handed the view.
    void WaitForEarlierCalls();
    // On the calling thread, before a save starts on a worker: a copy of the working bitmap
    // (pixels, alpha channel, palette) as it stands once the earlier calls have ended. The
    // view's bitmap belongs to the main thread, which may change it or make another layer
    // current while the worker writes. Without a view, while earlier calls are still queued
    // the bitmap is theirs (a queued load fills it): nullptr, and the save reads the bitmap
    // in its turn, without making the caller wait.
    std::shared_ptr<TRSBitmap> TakeWorkingCopy();
    // The bitmap a call reads: on a worker that carries a copy the copy, else the working
    // bitmap.
    TRSBitmap* Working();
    // Whether the caller is a worker of this component whose save carries a copy.
    bool WorkerHasCopy();
    // On the calling thread, before a save of Code starts: what its codec reads beyond the
    // working bitmap (nullptr when nothing). Calls of the component still queued end first,
    // with the work they handed the attached view, so the copy holds what they made.
    std::shared_ptr<void> TakeWriteSnapshot(const TRSIOCodec& Codec);
    // The copy a save writes from: on a worker the one its call carries (never the view,
    // which belongs to the main thread), else one taken now by TakeWriteSnapshot.
    std::shared_ptr<void> WriteSnapshot(const TRSIOCodec& Codec);

  private:
    friend class TRSIOThread;
    using TFormatSpec = iodetail::TFormatSpec;
    using TLoadOutcome = iodetail::TLoadOutcome;
    using TSaveConvert = iodetail::TSaveConvert;
    using TWriteCall = std::function<void(TStream& Stream, TRSBitmap& Bitmap, TProgressRec& Progress)>;

    // Attachment.
    void UnregisterViewCallback();
    void UseOwnBitmap();
    void FreeOwnBitmap();
    void ForgetView();
    void WrapAttachedTBitmap();
    // The drawing of MergeMetafile (its finish notice is the caller's).
    void DrawMetafileOver(const std::string& FileName, int32_t x, int32_t y, int32_t Width, int32_t Height);

    // Shared steps.
    void InitProgress(TProgressRec& Progress);
    void EnsureDPI();
    void AdjustDPI();
    // The image a writer gets: the working bitmap, or a converted copy of it (kept in Copy).
    TRSBitmap* SaveSource(TSaveConvert Convert, std::unique_ptr<TRSBitmap>& Copy);
    // The steps of every save after the writer was found: Aborting, progress,
    // PrepareBitmap, task, adaptation (AdaptCode > 0 with AutoSetBitDepth), conversion,
    // the target (a safe file when FileName is given, else Stream at its position), an
    // optional block header, the writer, FileName and FileType, commit, NotifyFinishWork.
    void RunSave(int32_t FileType, TSaveConvert Convert, int32_t AdaptCode, const char* BlockMagic,
                 TStream* Stream, const std::string* FileName, const TWriteCall& Write);
    // The load core of the per-format methods on an open stream.
    TLoadOutcome LoadCore(const TFormatSpec& Spec, const TRSIOCodec& Codec, TStream& Stream,
                          const std::string& FileName, TRSCodecReadArgs& Args);
    // The first steps of a per-format load (attached-bitmap check, hand-off to a worker,
    // the codec's reader) and save (the same with the writer): false when the call ends
    // there, with Outcome telling how.
    bool StartLoad(const TFormatSpec& Spec, TRSIOMethodTypes Kind, std::function<void()>& Reenter,
                   TLoadOutcome& Outcome, TRSIOCodec& Codec);
    bool StartSave(const TFormatSpec& Spec, TRSIOMethodTypes Kind, std::function<void()>& Reenter,
                   TRSIOCodec& Codec);
    TLoadOutcome LoadFileForm(const TFormatSpec& Spec, const std::string& FileName, TRSIOMethodTypes Kind,
                              std::function<void()> Reenter);
    TLoadOutcome LoadStreamForm(const TFormatSpec& Spec, TStream& Stream, TRSIOMethodTypes Kind,
                                std::function<void()> Reenter);
    // The save of a built-in format by its record's route; false for the registry route.
    bool SaveByRoute(TRSSaveRoute Route, int32_t Code, TStream* Stream, const std::string* FileName);
    void SaveBuiltIn(int32_t Code, TStream* Stream, const std::string* FileName);
    // The SVG document of the attached view (or bitmap) into Stream or the file FileName.
    void SaveSVGDocument(TStream* Stream, const std::string* FileName);
    // The layer-file header into the parameters (and its thumbnail into the bitmap when
    // asked); false for a stream that is no layer file.
    bool ReadRSNHeader(TStream& Stream, bool WithThumbnail);
    // The component's own load of a built-in format through its codec (one of Stream and
    // FileName is set); the second form answers the page count (TIFF, GIF).
    // A load looks the format's record up once: the forms given the record take the
    // caller's (null: a code without record).
    bool LoadBuiltIn(int32_t Code, TStream* Stream, const std::string* FileName);
    int32_t LoadBuiltInPages(int32_t Code, TStream* Stream, const std::string* FileName);
    bool LoadBuiltIn(const TRSFormatDescriptor* Format, int32_t Code, TStream* Stream,
                     const std::string* FileName);
    int32_t LoadBuiltInPages(const TRSFormatDescriptor* Format, int32_t Code, TStream* Stream,
                             const std::string* FileName);
    TLoadOutcome LoadBuiltInForm(const TRSFormatDescriptor* Format, int32_t Code, TStream* Stream,
                                 const std::string* FileName, bool Pages);
    // The load of a built-in format by its record's route; nullopt: the registry's reader.
    std::optional<bool> LoadByRoute(const TRSFormatDescriptor& Format, TStream* Stream,
                                    const std::string* FileName);
    void SaveFileForm(const TFormatSpec& Spec, const std::string& FileName, std::function<void()> Reenter);
    // The sample layout the component itself last left in the parameters (after a load or
    // a save): a layout that differs from it was set by the caller.
    void RememberLayout();
    bool LayoutSetByCaller() const;
    // A .pbm, .pgm or .ppm file name chooses the portable-anymap kind unless the caller set
    // the sample layout; the conversion the save then needs.
    TSaveConvert ChoosePXMKind(const std::string& FileName);
    void SaveStreamForm(const TFormatSpec& Spec, TStream& Stream, std::function<void()> Reenter);
    int32_t InsertPage(const TFormatSpec& Spec, TStream* Stream, const std::string* FileName, bool Replace,
                       TRSIOMethodTypes Kind, std::function<void()> Reenter);
    // The registry paths of the dispatch (formats with their own reader and writer).
    bool LoadFileByRegistry(const std::string& FileName, int32_t FileFormat);
    // Their common end: the stream (FileName's file, opened here, when Stream is nullptr)
    // read by Read as FileType, the view told, the end notified; the result.
    bool RunRegistryRead(const TRSRegistryRead& Read, int32_t FileType, TStream* Stream,
                         const std::string& FileName, TProgressRec& Progress);
    bool LoadStreamByRegistry(TStream& Stream, int32_t FileFormat);
    void SaveByRegistry(TStream* Stream, const std::string* FileName, int32_t FileType);

    std::unique_ptr<TIOParams> fParams;
    TBitmap* fBitmap = nullptr;              // attached class-library bitmap
    TRSBitmap* fRSBitmap = nullptr;          // the working bitmap
    std::unique_ptr<TRSBitmap> fOwnRSBitmap; // the working bitmap while it is the own one
    bool fRSBitmapCreated = false;
    IRSView* fRastrumView = nullptr;
    // The attached view's I/O side, nullptr when it has none.
    IRSIOView* IOView() const { return dynamic_cast<IRSIOView*>(fRastrumView); }
    void* fRastrumViewBitmapChangeHandle = nullptr;
    TColor fBackground = 0;
    TIOPreviewsParams fPreviewsParams;
    bool fSimplifiedParamsDialogs = true;
    bool fChangeBackground = false;
    bool fStreamHeaders = false;
    TRSDialogsMeasureUnit fDialogsMeasureUnit = TRSDialogsMeasureUnit::rsduInches;
    TResampleFilter fPrintingFilterOnSubsampling = TResampleFilter::rfFastLinear;
    bool fPrintingMaintainAR = true;
    int32_t fPrintIndex = 0;
    std::unique_ptr<TIOPrintPreviewParams> fPrintPreviewParams = std::make_unique<TIOPrintPreviewParams>();
    TRSBitmap* fPrintBitmap = nullptr;
    std::unique_ptr<TRSBitmap> fOwnedPrintBitmap; // the copy made for printing, if any
    bool fAutoAdjustDPI = false;
    int32_t fLayoutBits = 8, fLayoutSamples = 3; // the parameters' defaults until a load or save
    bool fFilteredAdjustDPI = false;
    bool fAsyncMode = false;
    bool fWicFastLoading = false;
    TRSDitherMethod fDefaultDitherMethod = TRSDitherMethod::rsThreshold;
    TRSGIFFrameCaching fGIFFrameCaching = TRSGIFFrameCaching::rsfcAuto;
    bool fSeeking = false;
    // The composite cache of ComposeGIFFrame (rastrumio_gif.cpp).
    struct TMergedGIF;
    struct TMergedGIFDeleter {
        void operator()(TMergedGIF* P) const;
    };
    std::unique_ptr<TMergedGIF, TMergedGIFDeleter> fMergedGif;
    // The open multi-page documents and their files (rastrumio_documents.cpp).
    std::unique_ptr<IRSPSDocument> fPS_handle;
    std::unique_ptr<TRSWideFileStream> fPS_stream;
    std::unique_ptr<IRSPDFDocument> fPDF_handle;
    std::unique_ptr<TRSWideFileStream> fPDF_stream;
    // The page's bitmap of a multi-page call: false when there is none to add.
    TRSBitmap* DocumentPage(std::unique_ptr<TRSBitmap>& Copy, TProgressRec& Progress);
    // The PDF viewer of the attached view while it shows documents (GetPdfViewer), or null.
    IRSIOPdfViewer* AttachedPdfViewer() const;
    // LoadFromStreamPDF with a viewer: the document opens in it, on the page the frame index
    // names when the document has it.
    bool LoadIntoPdfViewer(IRSIOPdfViewer& Viewer, TStream& Stream, const std::string& Password);
    // A PDF save while the viewer shows a document: the document as edited goes into Stream or
    // the file FileName, on the caller's thread (the viewer is the view's). False when no
    // viewer shows a document (the image is saved as a page instead).
    bool SavePdfViewerDocument(TStream* Stream, const std::string* FileName);
    bool fAborting = false;
    std::string fAbortReason;
    mutable std::mutex fAbortReasonLock; // the owner's calls and a worker's write the reason
    // Sets Aborting with Reason as AbortReason.
    void Refuse(std::string Reason);
    void ClearAbortReason();
    TRSTask fProgressTask = TRSTask::rstUnknown;
    // The acquisition front end (made on first use) and whether a non-modal run is open.
    IRSIOAcquisition* AcquisitionFrontEnd();
    bool FireAcquireBitmap(TRSBitmap* ABitmap, int32_t DpiX, int32_t DpiY);
    std::unique_ptr<IRSIOAcquisition> fAcquisition;
    bool fAcquireOpen = false;

    // ---- Calls handed to workers (rastrumio_async.cpp) ----
    // The component's calls run on their workers one at a time, in call order; a call waits
    // for the earlier ones to end. While calls are handed to workers the owning thread uses
    // only the asynchronous entry points, the members of this block and the worker queries
    // above; everything else (Aborting, Params, the bitmap) is read after WaitThreads or
    // after the call's handle reports it finished.
  public:
    // The handle of the latest call handed to a worker, or nullptr before the first. Take
    // it right after the call that returned "started" (compare with the handle taken before
    // to know whether the call went to a worker).
    std::shared_ptr<TRSIOAsyncCall> LastAsyncCall();
    // Asks the running call to stop at its next progress step (it ends with Aborting true)
    // and drops the calls queued behind it; returns at once. Safe from any thread, also
    // from a progress handler that a view runs on the main thread.
    void AbortThreads();
    // Called on the worker when each call has ended (see TRSIOAsyncCallEvent). Exceptions
    // of the handler are swallowed.
    TRSIOAsyncCallEvent OnAsyncCallDone;

  private:
    // Called by every progress step of a load or save: on a worker of this component it
    // pauses while the workers are suspended and turns an abort request into Aborting.
    void AsyncCheckpoint();
    // A JPEG file injected in memory and saved over itself when Inject succeeded.
    template <typename F> bool InjectJpegFile(const std::string& FileName, F&& Inject);
    iodetail::TAsyncWorkersPtr fWorkers = iodetail::NewAsyncWorkers();
    iodetail::TVideoFilesPtr fVideo;
    // A frame of Reader into the bitmap and the parameters (LoadFromAVI, LoadFromMediaFile).
    bool LoadVideoFrame(bool Media, int32_t FrameIndex);
};

} // namespace rs
