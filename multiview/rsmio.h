#pragma once
// TRastrumMIO: the multi-image I/O component. It moves whole lists of images between files,
// streams, addresses and buffers on one side and a multi-image target on the other: every
// frame of an animated GIF, a multi-page TIFF, an icon or cursor file, a DCX, a DICOM file,
// an image-library file with several frames (HEIF, WebP) or a video becomes one image of the
// target, with its own TIOParams and delay; the target's images are written back as the
// frames of one GIF (looping), TIFF, DCX, icon, DICOM or AVI file, or as the pages of one
// PDF or PostScript document; the pages of a PDF document are read back as images.
//
// Every loader and writer reaches its target only through IRSMIOTarget. A container is the
// first target (TRSMultiBitmapTarget); a multi-image view is another, given through
// SetAttachedMView (or, for the view's own component, SetAttachedTarget).
//
// Conventions of every operation: Aborting is cleared at its start and tells afterwards
// whether it failed or was stopped (an OnProgress handler stops a loop by setting it);
// operations end with OnProgress(100), OnFinishWork and the progress task back to
// rstUnknown. Counts read from a file are never trusted beyond what its bytes can hold:
// lists grow frame by frame as frames decode, and the first frame that fails ends the loop
// (its empty slot removed).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "classes.h"
#include "component.h"
#include "rastrumio.h"
#include "rsacquire.h"
#include "rsdefs.h"
#include "rsiomultiparams.h"
#include "rsmultibitmap.h"
#include "rsviewcontract.h"

namespace rs {

class TRSAcquireParams;
class TRSDcimAcquire;
class TRSTwainParams;
class TRSView;
class TRSWia;
struct TRSMIOAcquisition;

class TBitmap;
class TCanvas;
class TFont;
class TIOMultiParams;
class TIOParams;
class TPrinter;
class TRSBitmap;
class TRSAcquireParams;
class TRSCustomMView;
class TRSDcimAcquire;
class TRSTwainParams;
class TStream;

// What printing asks of a thumbnail view behind a target.
class IRSMIOPrintView {
  public:
    virtual ~IRSMIOPrintView() = default;
    // The selected images in the view's selection order.
    virtual int32_t PrintSelectedCount() = 0;
    virtual int32_t PrintSelectedImage(int32_t i) = 0;
    virtual bool IsImageSelected(int32_t idx) = 0;
    // The frame shown in single display mode; -1 in the grid.
    virtual int32_t SingleFrame() = 0;
    // The view's selected image (-1 for none), and selecting one.
    virtual int32_t ViewSelectedImage() = 0;
    virtual void SelectViewImage(int32_t idx) = 0;
    // The view as a view of the library's base class (what dialogs are shown for).
    virtual TRSView* BaseView() = 0;
    virtual int32_t PrintThumbWidth() = 0;
    virtual int32_t PrintThumbHeight() = 0;
    virtual TRSMTruncSide PrintTruncSide() = 0;
    // Line Line (0 top, 1 bottom, 2 info) of image idx as the view shows it, and its font.
    virtual std::string PrintText(int32_t idx, int32_t Line) = 0;
    virtual const TFont& PrintTextFont(int32_t Line) = 0;
    // The view itself (the print and sheet dialogs copy its images and selection).
    virtual TRSCustomMView* SourceView() = 0;
};

// What the format loops do to a target (the images of a container or of a view).
class IRSMIOTarget {
  public:
    virtual ~IRSMIOTarget() = default;
    // The container that holds the images (a view's own).
    virtual TRSCustomMultiBitmap* TargetContainer() = 0;
    // Where the next new image goes: in front of a view's selected image, else at the end.
    virtual int32_t InsertionIndex() = 0;
    virtual void InsertTargetImage(int32_t idx) = 0;
    virtual void DeleteTargetImage(int32_t idx) = 0;
    virtual void SetTargetImage(int32_t idx, TRSBitmap* Bitmap) = 0;
    // The stored image (a view's may be a thumbnail).
    virtual void CopyTargetImage(int32_t idx, TRSBitmap* Bitmap) = 0;
    virtual TRSBitmap* GetTargetBitmap(int32_t idx, bool FullResolution) = 0;
    virtual void ReleaseTargetBitmap(int32_t idx, bool SaveChanges) = 0;
    // Loads frame Frame of a file or stream into image idx through the target's own
    // single-image loading; false when it failed.
    virtual bool LoadTargetImage(int32_t idx, TStream* Stream, const std::string& FileName, int32_t Frame,
                                 int32_t FileFormat) = 0;
    virtual void DoImageLoaded(int32_t idx) = 0;
    virtual void LockTargetPaint() = 0;
    virtual void UnlockTargetPaint() = 0;
    virtual void SetTargetProgressTask(TRSTask Task) = 0;
    virtual void UpdateTarget() = 0;
    // The images a save with SelectedOnly writes, in order (a container: all of them).
    virtual int32_t SelectedCount() = 0;
    virtual int32_t SelectedImage(int32_t i) = 0;
    // The thumbnail view behind the target, if any (printing takes its texts, fonts,
    // selection order and display mode).
    virtual IRSMIOPrintView* TargetView() { return nullptr; }
};

// A container as a target.
class TRSMultiBitmapTarget : public IRSMIOTarget {
  public:
    explicit TRSMultiBitmapTarget(TRSCustomMultiBitmap* Container) : fContainer(Container) {}
    TRSCustomMultiBitmap* TargetContainer() override { return fContainer; }
    int32_t InsertionIndex() override { return fContainer->Count(); }
    void InsertTargetImage(int32_t idx) override { fContainer->InsertImage(idx); }
    void DeleteTargetImage(int32_t idx) override { fContainer->DeleteImage(idx); }
    void SetTargetImage(int32_t idx, TRSBitmap* Bitmap) override { fContainer->SetImage(idx, Bitmap); }
    void CopyTargetImage(int32_t idx, TRSBitmap* Bitmap) override { fContainer->CopyToRSBitmap(idx, Bitmap); }
    TRSBitmap* GetTargetBitmap(int32_t idx, bool FullResolution) override {
        return fContainer->GetTRSBitmap(idx);
    }
    void ReleaseTargetBitmap(int32_t idx, bool SaveChanges) override {
        fContainer->ReleaseBitmap(idx, false);
    }
    bool LoadTargetImage(int32_t idx, TStream* Stream, const std::string& FileName, int32_t Frame,
                         int32_t FileFormat) override {
        return fContainer->RS_SetImageFromStreamOrFile(idx, Stream, FileName, Frame, FileFormat);
    }
    void DoImageLoaded(int32_t idx) override {
        if (fContainer->OnImageLoaded)
            fContainer->OnImageLoaded(fContainer, idx);
    }
    void LockTargetPaint() override {}
    void UnlockTargetPaint() override {}
    void SetTargetProgressTask(TRSTask Task) override {}
    void UpdateTarget() override {}
    int32_t SelectedCount() override { return fContainer->Count(); }
    int32_t SelectedImage(int32_t i) override { return i; }

  private:
    TRSCustomMultiBitmap* fContainer;
};

// After an acquired image was stored as image idx of the target.
using TRSAfterAcquireBitmapEvent = std::function<void(TObject* Sender, int32_t idx)>;

class TRastrumMIO : public TComponent {
  public:
    // With an own, empty TRSMultiBitmap.
    explicit TRastrumMIO(TComponent* AOwner = nullptr);
    // Bound to MBitmap (not owned).
    static std::unique_ptr<TRastrumMIO> CreateFromRSMBitmap(TRSCustomMultiBitmap* MBitmap);
    ~TRastrumMIO() override;
    TRastrumMIO(const TRastrumMIO&) = delete;
    TRastrumMIO& operator=(const TRastrumMIO&) = delete;

    // ---- binding ----
    // The container used while no other target is attached.
    TRSCustomMultiBitmap* RSMBitmap();
    // Frees an own container and uses Value (not owned).
    void SetRSMBitmap(TRSCustomMultiBitmap* Value);
    TRSCustomMultiBitmap* AttachedRSMBitmap() const { return fRSMBitmap; }
    // nullptr while another target is attached changes nothing; otherwise as SetRSMBitmap,
    // and a container detaches the other target.
    void SetAttachedRSMBitmap(TRSCustomMultiBitmap* Value);
    // Another target (a view) in place of the container; nullptr detaches it and gives a
    // new own container.
    IRSMIOTarget* AttachedTarget() const { return fTarget; }
    void SetAttachedTarget(IRSMIOTarget* Value);
    // The thumbnail view the component works on (nullptr: none). Attaching a multi-image
    // view frees an own container and makes the view the target (its MIOTarget) until the
    // view goes or another target is set; when the view is destroyed the component is left
    // without a target (no own container is made). nullptr detaches the view and gives a new
    // own empty container. Any other view raises ERSException "Not a multi-image view".
    TRSView* AttachedMView() const;
    void SetAttachedMView(TRSView* Value);
    bool HasTarget() const { return fTarget || fRSMBitmap; }

    // ---- parameters ----
    int32_t ParamsCount();
    TIOMultiParams* ParamsList();
    TIOParams* GetParams(int32_t idx);
    void DuplicateCompressionInfo(bool IncludePDFInfo);
    void Update();

    // ---- loading ----
    // By code (0: from the content); an address is downloaded.
    bool LoadFromFile(const std::string& FileName, int32_t FileFormat);
    bool LoadFromFileFormat(const std::string& FileName, int32_t FileFormat) {
        return LoadFromFile(FileName, FileFormat);
    }
    // By the extension's code, then with bCheckUnknown by content.
    bool LoadFromFile(const std::string& FileName, bool bCheckUnknown);
    bool LoadFromFileAuto(const std::string& FileName);
    // FileNames separated by "|" (an empty piece between two stays an entry).
    void LoadFromFiles(const std::string& FileNames, bool AutoDetect, bool LoadWhenViewed);
    bool LoadFromStream(TStream& Stream, int32_t FileFormat);
    bool LoadFromStreamFormat(TStream& Stream, int32_t FileFormat) {
        return LoadFromStream(Stream, FileFormat);
    }
    bool LoadFromBuffer(const void* Buffer, int32_t BufferSize, int32_t Format);
    // Downloads URL; a type found neither by content nor by the address's extension fails.
    bool LoadFromURL(const std::string& URL);

    // The format loops.
    bool LoadFromFileGIF(const std::string& FileName);
    bool LoadFromStreamGIF(TStream& Stream);
    bool LoadFromFileTIFF(const std::string& FileName);
    bool LoadFromStreamTIFF(TStream& Stream);
    bool LoadFromFileICO(const std::string& FileName);
    bool LoadFromStreamICO(TStream& Stream);
    bool LoadFromFileCUR(const std::string& FileName);
    bool LoadFromStreamCUR(TStream& Stream);
    bool LoadFromFileDCX(const std::string& FileName);
    bool LoadFromStreamDCX(TStream& Stream);
    bool LoadFromFileDICOM(const std::string& FileName);
    bool LoadFromStreamDICOM(TStream& Stream);
    // Every page of a PDF document, one image each (delay 100 ms), rendered at Width x Height
    // (-1: the page's own size at the default resolution) with Password: through a PDF reader
    // plug-in registered for code 8222 (else 8196), else through the PDF engine, whose absence
    // raises ERSException "A required library file (rspdf.so) was not found". A page that does
    // not render ends the load (its slot removed, Aborting set).
    bool LoadFromFilePDF(const std::string& FileName, int32_t Width, int32_t Height,
                         const std::string& Password);
    bool LoadFromStreamPDF(TStream& Stream, int32_t Width, int32_t Height, const std::string& Password);
    // The engine's page loop itself (the engine must be loaded).
    bool LoadFromStreamPDFium(TStream& Stream, int32_t Width, int32_t Height, const std::string& Password);
    // AVI files; a file the AVI reading does not take goes to LoadFromMediaFile (the AVI
    // loader's own result is then false and Aborting tells how the other did).
    bool LoadFromFileAVI(const std::string& FileName);
    // Any video the media libraries read: one image per frame at the stream's frame
    // delay (100 ms when the rate is unknown).
    bool LoadFromMediaFile(const std::string& FileName);

    // ---- saving ----
    // FileFormat 0: the extension's code, else that of LastFilename, else the first
    // parameters' FileType when that format can hold several images, else TIFF.
    void SaveToFile(const std::string& FileName, int32_t FileFormat, bool SelectedOnly = false);
    void SaveToFile(const std::string& FileName, bool SelectedOnly = false) {
        SaveToFile(FileName, 0, SelectedOnly);
    }
    void SaveToStream(TStream& Stream, int32_t FileFormat, bool SelectedOnly = false);
    void SaveToFileGIF(const std::string& FileName, bool SelectedOnly = false);
    void SaveToStreamGIF(TStream& Stream, bool SelectedOnly = false);
    void SaveToFileTIFF(const std::string& FileName, bool SelectedOnly = false);
    void SaveToStreamTIFF(TStream& Stream, bool SelectedOnly = false);
    void SaveToFileDCX(const std::string& FileName, bool SelectedOnly = false);
    void SaveToStreamDCX(TStream& Stream, bool SelectedOnly = false);
    void SaveToFileICO(const std::string& FileName, bool SelectedOnly = false);
    void SaveToStreamICO(TStream& Stream, bool SelectedOnly = false);
    // Frames must be rs1g, rs8g, rs16g or rs24RGB (ERSException "DICOM saving: unsupported
    // pixel format") of the first frame's size and format ("DICOM saving: Frame sizes do
    // not match", "DICOM saving: Frame pixel formats do not match").
    void SaveToFileDICOM(const std::string& FileName, bool SelectedOnly = false);
    void SaveToStreamDICOM(TStream& Stream, bool SelectedOnly = false);
    // One page per image, each with its own parameters (paper, margin, compression); the
    // document's information (PDF_Title .. PDF_Producer) is that of image 0 of the target, also
    // when only selected images are written. PostScript takes its title and paper from the first
    // written image. A stream that fails to take the bytes (a write error) ends the save with
    // Aborting set; no exception leaves these writers for it (a file is then not created).
    void SaveToFilePDF(const std::string& FileName, bool SelectedOnly = false);
    void SaveToStreamPDF(TStream& Stream, bool SelectedOnly = false);
    void SaveToFilePS(const std::string& FileName, bool SelectedOnly = false);
    void SaveToStreamPS(TStream& Stream, bool SelectedOnly = false);
    // Frames at 1000 / delay of image 0 frames per second with Codec (a four-character
    // code; empty: "DIB ", uncompressed: no dialog is asked). Fires no finish notification
    // and leaves Aborting as it was at the start.
    void SaveToFileAVI(const std::string& FileName, const std::string& Codec = "", bool SelectedOnly = false,
                       const std::string& WavFilename = "");

    // ---- header-only reads (the target's parameter list) ----
    bool ParamsFromFile(const std::string& FileName, int32_t Format);
    bool ParamsFromFile(const std::string& FileName, bool bUseExtension);
    bool ParamsFromStream(TStream& Stream, int32_t Format);
    bool ParamsFromBuffer(const void* Buffer, int32_t BufferSize, int32_t Format);

    static bool IsMultiReadableFileType(int32_t FileType);
    static bool IsMultiWritableFileType(int32_t FileType);

    // ---- properties ----
    bool Aborting() const { return fAborting; }
    void SetAborting(bool Value) { fAborting = Value; }
    TRSTask ProgressTask() const { return fProgressTask; }
    const std::string& LastFilename() const { return fLastFilename; }
    bool AllowMalformedPages() const { return fAllowMalformedPages; }
    void SetAllowMalformedPages(bool Value) { fAllowMalformedPages = Value; }
    bool AutoAdjustDPI() const { return fAutoAdjustDPI; }
    void SetAutoAdjustDPI(bool Value) { fAutoAdjustDPI = Value; }
    bool FilteredAdjustDPI() const { return fFilteredAdjustDPI; }
    void SetFilteredAdjustDPI(bool Value) { fFilteredAdjustDPI = Value; }
    bool NativePixelFormat() const { return fNativePixelFormat; }
    void SetNativePixelFormat(bool Value) { fNativePixelFormat = Value; }
    TRSDitherMethod DefaultDitherMethod() const { return fDefaultDitherMethod; }
    void SetDefaultDitherMethod(TRSDitherMethod Value) { fDefaultDitherMethod = Value; }

    TRSProgressEvent OnProgress;
    std::function<void(TObject* Sender)> OnFinishWork;

    // ---- acquisition (rsmio_acquire.cpp) ----
    // What an acquisition source hands each image to: the bitmap, the parameters it is to fill
    // (set by the callback) and the image's resolution (0: unknown).
    using TRSMIOImageCallBack =
        std::function<void(TRSBitmap* Bitmap, TObject*& IOParams, int32_t DpiX, int32_t DpiY)>;
    // A source: runs one acquisition, handing every image to OnGetImage; true when it worked.
    using TRSMIOAcquireSource = std::function<bool(
        const TRSMIOImageCallBack& OnGetImage, const TRSProgressEvent& OnProgress, bool NativePixelFormat)>;
    // A source of the caller's own for Acquire (empty: the component's acquisition front end).
    void SetAcquireSource(TRSMIOAcquireSource Source) { fAcquireSource = std::move(Source); }
    // The component's acquisition front end with its scanner parameters, device interface and
    // camera folders, made on first use; Acquire takes its images from the front end's selected
    // source (without one it answers false with Aborting set).
    TRSAcquireParams& AcquireParams();
    TRSTwainParams& TwainParams();
    TRSDcimAcquire& DCIMParams();
    TRSWia& WIAParams();
    // The source dialog (an empty set: every interface); its result.
    bool SelectAcquireSource(TRSAcquireApis Apis, int32_t DeviceGlyphHue = -999);
    // A source by index in its interface's list; false when there is none.
    bool SetAcquireSource(TRSAcquireApi Api, int32_t Location);
    TRSAcquireSource SelectedAcquireSource();
    // Acquires into the target: in front of a view's selected image (its new images keep
    // their order there), or at the end with AppendAtEnd or without a selection.
    bool Acquire(bool AppendAtEnd);
    // Stores one acquired image at the insertion point and moves the point past it.
    virtual void DoAcquireBitmap(TRSBitmap* Bitmap, TObject*& IOParams, int32_t DpiX, int32_t DpiY);
    // Handled: the handler took the image; it is not stored.
    std::function<void(TObject* Sender, TRSBitmap* Bitmap, int32_t DpiX, int32_t DpiY, bool& Handled)>
        OnAcquireBitmap;
    TRSAfterAcquireBitmapEvent OnAfterAcquireBitmap;
    // A non-modal acquisition on the selected scanner, run as the single-image component
    // runs one: its pages are read on a worker and each goes through DoAcquireBitmap on the
    // main thread (through the main thread's queue), in front of the view's selected image or
    // at the end, keeping their order; DoAcquireClose follows once when the run ends. False
    // when one is open or the scanners are not the selected interface. While a run is open
    // Acquire answers true without acquiring.
    bool TwainAcquireOpen();
    bool AcquireOpen() { return TwainAcquireOpen(); }
    bool TwainAcquireIsOpen() const;
    // Asks the open run to end after the page being read (DoAcquireClose follows).
    void TwainAcquireClose();
    void AcquireClose() { TwainAcquireClose(); }
    // Called when a non-modal acquisition ends.
    virtual void DoAcquireClose();
    std::function<void(TObject* Sender)> OnAcquireClose;

    // ---- printing and thumbnail sheets (rsmio_print.cpp) ----
    // Lengths are inches. A null canvas means the process's printer: a call that finds it
    // idle begins a document (titled after the program when it has no title) and ends it,
    // also on the way out of an error; a document the caller began is used and left open.
    TResampleFilter PrintingFilterOnSubsampling() const { return fPrintingFilterOnSubsampling; }
    void SetPrintingFilterOnSubsampling(TResampleFilter v) { fPrintingFilterOnSubsampling = v; }
    bool PrintingMaintainAR() const { return fPrintingMaintainAR; }
    void SetPrintingMaintainAR(bool v) { fPrintingMaintainAR = v; }
    // The print dialog selects the printer again with the driver's defaults first.
    bool ResetPrinter() const { return fResetPrinter; }
    void SetResetPrinter(bool v) { fResetPrinter = v; }
    TRSDialogsMeasureUnit DialogsMeasureUnit() const { return fDialogsMeasureUnit; }
    void SetDialogsMeasureUnit(TRSDialogsMeasureUnit v) { fDialogsMeasureUnit = v; }
    // The dialogs' font: PreviewFont while PreviewFontEnabled, else the shared dialog font.
    TFont& PreviewFont() { return *fPreviewFont; }
    bool PreviewFontEnabled() const { return fPreviewFontEnabled; }
    void SetPreviewFontEnabled(bool v) { fPreviewFontEnabled = v; }
    // The print and sheet dialogs' remembered settings (owned).
    TIOPrintPreviewParams& PrintPreviewParams() { return *fPrintPreviewParams; }
    // Before each page heading is drawn (ThumbnailPrinting true) or each page of one image
    // (false); the handler may change the heading and its font.
    TRSPrintPageEvent OnPrintPage;

    // One image at (x, y, Width, Height), full resolution, no document of its own.
    void PrintImagePos(int32_t ImageIndex, TCanvas* PrtCanvas, double x, double y, double Width,
                       double Height, double GammaCorrection, bool PrintAnnotations);
    void PrintImagePos(int32_t ImageIndex, double x, double y, double Width, double Height,
                       double GammaCorrection, bool PrintAnnotations) {
        PrintImagePos(ImageIndex, nullptr, x, y, Width, Height, GammaCorrection, PrintAnnotations);
    }
    // Images one per page with the page layout of the single-image component.
    // SelectedImagesIndex: the frame a single-display view shows, image 0 without a view,
    // else the view's selected images in index order; AllImagesIndex: every image.
    void PrintImage(int32_t ImageIndex, TCanvas* PrtCanvas, double MarginLeft, double MarginTop,
                    double MarginRight, double MarginBottom, TRSVerticalPos VerticalPos,
                    TRSHorizontalPos HorizontalPos, TRSSize Size, double SpecWidth, double SpecHeight,
                    double GammaCorrection, bool PrintAnnotations, const std::string& Heading = std::string(),
                    int32_t HeadingHeight = 5, TColor HeadingColor = 0);
    void PrintImage(int32_t ImageIndex, double Margins, TRSVerticalPos VerticalPos,
                    TRSHorizontalPos HorizontalPos, TRSSize Size, double SpecWidth, double SpecHeight,
                    double GammaCorrection, bool PrintAnnotations, const std::string& Heading = std::string(),
                    int32_t HeadingHeight = 5, TColor HeadingColor = 0) {
        PrintImage(ImageIndex, nullptr, Margins, Margins, Margins, Margins, VerticalPos, HorizontalPos, Size,
                   SpecWidth, SpecHeight, GammaCorrection, PrintAnnotations, Heading, HeadingHeight,
                   HeadingColor);
    }
    // A grid of Columns x Rows images per page on the printer (or on a canvas, which takes
    // one page): every page in one document. Nothing is printed, and Aborting is set, for a
    // grid of no columns or rows, without a printer or a PDF output, or when the margins and
    // spacing leave no room for a cell. "###" in Heading becomes " Page n" from page 2 on.
    void PrintImages(TCanvas* PrtCanvas, int32_t Columns, int32_t Rows, double HorizSpace, double VertSpace,
                     bool PrintSelected, double MarginLeft, double MarginTop, double MarginRight,
                     double MarginBottom, bool CellBorder, bool ShowText, bool DropShadow, TColor BorderColor,
                     const std::string& Heading = std::string(), int32_t HeadingHeight = 5,
                     TColor HeadingColor = 0, bool ImageBorder = false);
    void PrintImages(int32_t Columns, int32_t Rows, double HorizSpace, double VertSpace, bool PrintSelected,
                     double Margins, bool CellBorder, bool ShowText, bool DropShadow, TColor BorderColor,
                     const std::string& Heading = std::string(), int32_t HeadingHeight = 5,
                     TColor HeadingColor = 0, bool ImageBorder = false) {
        PrintImages(nullptr, Columns, Rows, HorizSpace, VertSpace, PrintSelected, Margins, Margins, Margins,
                    Margins, CellBorder, ShowText, DropShadow, BorderColor, Heading, HeadingHeight,
                    HeadingColor, ImageBorder);
    }
    // Page iPageNo of the grid as PrinterObj (null: the process's printer) would print it,
    // scaled into MaxBitmapWidth x MaxBitmapHeight less 5 pixels, on white, the margins as
    // a dotted silver frame. A printer page of no size leaves DestBitmap as it was.
    void PreviewPrintImages(TBitmap* DestBitmap, int32_t MaxBitmapWidth, int32_t MaxBitmapHeight,
                            TPrinter* PrinterObj, int32_t Columns, int32_t Rows, double HorizSpace,
                            double VertSpace, bool PrintSelected, double MarginLeft, double MarginTop,
                            double MarginRight, double MarginBottom, bool CellBorder, bool ShowText,
                            bool DropShadow, TColor BorderColor, const std::string& Heading,
                            int32_t HeadingHeight, TColor HeadingColor, int32_t iPageNo, bool ImageBorder);
    // The number of iColumns x iRows sheets the images (or the view's selected ones) fill;
    // 0 for a grid of no columns or rows. Dest (may be null) becomes sheet iPageNo,
    // iImageWidth x iImageHeight, rs24RGB, lengths in pixels (at Dest's own resolution when
    // its parameters are enabled).
    int32_t PrintImagesToBitmap(TRSBitmap* Dest, int32_t iImageWidth, int32_t iImageHeight, int32_t iColumns,
                                int32_t iRows, int32_t iHorzSpace, int32_t iVertSpace,
                                bool bPrintSelectedOnly, int32_t iHorzMargin, int32_t iVertMargin,
                                bool CellBorder, bool ShowText, bool DropShadow, TColor BackgroundColor,
                                TColor BorderColor, const std::string& Heading, int32_t HeadingHeight,
                                TColor HeadingColor, int32_t iPageNo, bool ImageBorder);
    // Sheets as image files in the format of the name's extension: iPageNo below 0 writes
    // every sheet (sheet.png, sheet_2.png, sheet_3.png ...), else sheet iPageNo to
    // sFilename. A sheet that cannot be written raises ERSException "Unable to save to
    // <name>" (the sheets before it stay); a grid of no columns or rows or a sheet of no
    // pixels writes nothing and sets Aborting.
    void PrintImagesToFile(const std::string& sFilename, int32_t iJpegQuality, int32_t iImageWidth,
                           int32_t iImageHeight, int32_t iColumns, int32_t iRows, int32_t iHorzSpace,
                           int32_t iVertSpace, bool bPrintSelectedOnly, int32_t iHorzMargin,
                           int32_t iVertMargin, bool CellBorder, bool ShowText, bool DropShadow,
                           TColor BackgroundColor, TColor BorderColor, const std::string& Heading,
                           int32_t HeadingHeight, TColor HeadingColor, int32_t iPageNo, bool ImageBorder);
    // ---- file and parameter dialogs (rsmio_dialogs.cpp) ----
    // The open dialog with its preview: the chosen name, with MultiSelect every chosen name
    // joined by "|"; empty when cancelled. A non-empty Filter replaces the registry's.
    std::string ExecuteOpenDialog(const std::string& InitialDir, const std::string& InitialFileName,
                                  bool AlwaysAnimate, int32_t FilterIndex, const std::string& ExtendedFilters,
                                  bool MultiSelect, const std::string& Title, const std::string& Filter,
                                  int32_t DefaultFilter, int32_t LimitToFileType, TRSShowFormats ShowFormats);
    std::string ExecuteOpenDialog(const std::string& Title = std::string(), int32_t DefaultFilter = 0,
                                  int32_t LimitToFileType = -1, bool AlwaysAnimate = false,
                                  bool MultiSelect = false,
                                  TRSShowFormats ShowFormats = TRSShowFormats::rssfImagesAndVideos) {
        return ExecuteOpenDialog("", "", AlwaysAnimate, 0, "", MultiSelect, Title, "", DefaultFilter,
                                 LimitToFileType, ShowFormats);
    }
    // The save dialog; empty when cancelled.
    std::string ExecuteSaveDialog(const std::string& InitialDir, const std::string& InitialFileName,
                                  bool AlwaysAnimate, int32_t FilterIndex, const std::string& ExtendedFilters,
                                  const std::string& Title, const std::string& Filter, int32_t DefaultFilter,
                                  int32_t LimitToFileType, bool OverwritePrompt, TRSShowFormats ShowFormats);
    std::string ExecuteSaveDialog(const std::string& Title = std::string(), int32_t DefaultFilter = 0,
                                  int32_t LimitToFileType = -1, bool AlwaysAnimate = false,
                                  bool OverwritePrompt = true,
                                  TRSShowFormats ShowFormats = TRSShowFormats::rssfImagesAndVideos) {
        return ExecuteSaveDialog("", "", AlwaysAnimate, 0, "", Title, "", DefaultFilter, LimitToFileType,
                                 OverwritePrompt, ShowFormats);
    }
    // The save-parameters dialog for image idx (AllImagesIndex or another negative: image 0
    // for all images, whose settings every image then takes when confirmed;
    // SelectedImagesIndex: the frame a single-display view shows, else its selected image).
    // False without a dialog when OnDoPreviews handles it, for no images, no view for
    // SelectedImagesIndex, no image to show or no page; else whether it closed with OK.
    bool DoPreviews(int32_t idx, TPreviewParams pp);
    TIOPreviewsParams PreviewsParams() const { return fPreviewsParams; }
    void SetPreviewsParams(TIOPreviewsParams v) { fPreviewsParams = v; }
    bool SimplifiedParamsDialogs() const { return fSimplifiedParamsDialogs; }
    void SetSimplifiedParamsDialogs(bool v) { fSimplifiedParamsDialogs = v; }
    std::function<void(TObject* Sender, bool& Handled)> OnDoPreviews;

    // The print dialog (rsprnform3.cpp) over PrintPreviewParams: false with a message when
    // there is no printer and no PDF output, or when the printer cannot be reset
    // (ResetPrinter); ThumbnailPrinting starts it on thumbnail pages; true when it printed.
    bool DoPrintPreviewDialog(const std::string& TaskName = std::string(), bool PrintAnnotations = false,
                              const std::string& Caption = std::string(), bool ThumbnailPrinting = false);
    // The contact-sheet dialog (rsprnform4.cpp) over PrintPreviewParams, its caption Caption
    // (empty: "Save Contact Sheets"), its heading Heading; true when sheets were written.
    bool DoSavePreviewDialog(const std::string& Caption = std::string(),
                             const std::string& Heading = std::string());

  protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

  private:
    // The grid engine: what one call draws, lengths in inches.
    struct TPrintGrid {
        TCanvas* Canvas = nullptr; // null: the printer's page
        int32_t DpiX = 0, DpiY = 0;
        double PageWidth = 0, PageHeight = 0;
        bool SinglePage = true;
        int32_t Columns = 1, Rows = 1;
        double HorizSpace = 0, VertSpace = 0;
        bool PrintSelected = false;
        double MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
        bool CellBorder = false, ShowText = false, DropShadow = false, ImageBorder = false;
        TColor BorderColor = 0, BackgroundColor = 0xFFFFFF;
        std::string Heading;
        int32_t HeadingHeight = 5;
        TColor HeadingColor = 0;
        int32_t PageNo = 0;
    };
    struct TGridState;
    // The arguments every grid caller passes alike.
    static TPrintGrid GridOf(int32_t Columns, int32_t Rows, double HorizSpace, double VertSpace,
                             bool PrintSelected, double MarginLeft, double MarginTop, double MarginRight,
                             double MarginBottom, bool CellBorder, bool ShowText, bool DropShadow,
                             bool ImageBorder, TColor BorderColor, TColor BackgroundColor,
                             const std::string& Heading, int32_t HeadingHeight, TColor HeadingColor,
                             int32_t PageNo);
    void PrintGrid(TPrintGrid G);
    double PrintGridHeading(TGridState& S);
    void PrintGridCell(TGridState& S, int32_t Index);
    // The images a print covers and their number (the view's selection in its order with
    // PrintSelected, else all).
    int32_t GridImageCount(bool PrintSelected);
    int32_t GridImage(bool PrintSelected, int32_t i);
    // A single-image component over image Index for printing it: its resolution, with
    // PrintAnnotations all its parameters, and this component's print settings.
    void ImageIO(TRastrumIO& IO, TRSBitmap& Bitmap, int32_t Index, bool PrintAnnotations);
    void PrintOneImage(int32_t Index, bool First, TCanvas* PrtCanvas, double MarginLeft, double MarginTop,
                       double MarginRight, double MarginBottom, TRSVerticalPos VerticalPos,
                       TRSHorizontalPos HorizontalPos, TRSSize Size, double SpecWidth, double SpecHeight,
                       double GammaCorrection, bool PrintAnnotations, const std::string& Heading,
                       int32_t HeadingHeight, TColor HeadingColor);

    // A frame or page load's hold on the target (rsmio_p.h).
    class TFrameLoad;
    // Pages 0 .. Count - 1 of a PDF document into the target, ReadPage(k, bitmap, params)
    // rendering page k (false or an exception: a failed page).
    bool LoadPdfPages(int32_t Count, int32_t Code,
                      const std::function<bool(int32_t, TRSBitmap&, TIOParams&)>& ReadPage);
    IRSMIOTarget* Target();
    void DoFinishWork();
    void SetProgressTask(TRSTask Task);
    // Every frame of the file at the stream's position into consecutive images of the target,
    // through the frames capability of the code's record (rsframes.h); none: a failed load.
    bool LoadFrames(TStream& Stream, int32_t Code);
    bool LoadFramesFromFile(const std::string& FileName, int32_t Code);
    // The end of a frame loader that stored Stored images: no image is a failed load; the
    // target updated and unmodified, the finish notification; the result.
    bool EndFrameLoad(IRSMIOTarget& Target, int32_t Stored);
    // Read over a stream of the buffer; a nil or empty buffer: Aborting, false.
    bool FromBuffer(const void* Buffer, int32_t BufferSize, const std::function<bool(TStream&)>& Read);
    bool LoadImageByImage(TStream* Stream, const std::string& FileName, int32_t FileFormat);
    bool LoadFileWith(const std::string& FileName, const std::function<bool(TStream&)>& StreamLoader);
    // The target's images (SelectedOnly: the selected ones) as the frames of one file at the
    // stream's position, through the frames capability of the code's record; none: Aborting.
    void SaveFrames(TStream& Stream, bool SelectedOnly, int32_t Code);
    // SaveFrames into a new file, which replaces FileName only when the save ran through; then
    // what the format does to a saved file (FinishFile).
    void SaveFramesToFile(const std::string& FileName, bool SelectedOnly, int32_t Code);
    // The common frame writer: Frame(i, src, work) per output frame, then Close. Frames below
    // Fetched get no pixels (work is left as it is): their writer has what it needs.
    void WriteFrames(bool SelectedOnly, const std::function<void(int32_t, int32_t, TRSBitmap&)>& Frame,
                     const std::function<void()>& Close, int32_t Fetched = 0);
    int32_t ChooseSaveCode(const std::string& FileName, int32_t FileFormat, bool AllowAVI);
    bool ParamsFromFileOrStream(TStream* Stream, const std::string& FileName, int32_t Format);
    void FixDefaultDpi(TIOParams& Params);

    // Drops the attached view's bitmap-change callback and free notification; fMView nil.
    void DetachMView();

    std::unique_ptr<TRSMultiBitmap> fOwnBitmap;
    TRSCustomMView* fMView = nullptr;
    TComponent* fMViewComponent = nullptr; // fMView as the component it is (for Notification)
    void* fMViewBitmapChangeHandle = nullptr;
    TRSCustomMultiBitmap* fRSMBitmap = nullptr;
    std::unique_ptr<TRSMultiBitmapTarget> fContainerTarget;
    IRSMIOTarget* fTarget = nullptr;
    bool fAborting = false;
    TRSMIOAcquireSource fAcquireSource;
    // The acquisition objects (rsmio_acquire.cpp), made on first use.
    std::shared_ptr<TRSMIOAcquisition> fAcquisition;
    int32_t fNextToInsert = 0;
    TRSTask fProgressTask = TRSTask::rstUnknown;
    std::string fLoadingFileName;
    std::string fLastFilename;
    bool fAllowMalformedPages = false;
    bool fAutoAdjustDPI = false;
    bool fFilteredAdjustDPI = false;
    bool fNativePixelFormat = false;
    TRSDitherMethod fDefaultDitherMethod = TRSDitherMethod::rsThreshold;
    TResampleFilter fPrintingFilterOnSubsampling = TResampleFilter::rfFastLinear;
    bool fPrintingMaintainAR = true;
    bool fResetPrinter = false;
    TRSDialogsMeasureUnit fDialogsMeasureUnit = TRSDialogsMeasureUnit::rsduInches;
    std::unique_ptr<TFont> fPreviewFont;
    bool fPreviewFontEnabled = false;
    std::unique_ptr<TIOPrintPreviewParams> fPrintPreviewParams;
    TIOPreviewsParams fPreviewsParams;
    bool fSimplifiedParamsDialogs = false;
};

} // namespace rs
