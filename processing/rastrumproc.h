#pragma once
// TRastrumProc: the processing component. It runs image operations on one target bitmap
// (its own, a borrowed TRSBitmap, a wrapped class-library bitmap, or the current image of an
// attached view) and keeps the undo and redo lists.
//
// The frame. Every operation that changes pixels runs through RunProcessing, the one place
// where these happen, in this order:
//   1. validation: a target exists (else "Active layer does not contain bitmap"), its
//      pixel format is accepted or convertible, the selection gives the work rectangle and
//      mask, and the operation's own check (a seed inside the image ...) passes. A refusal
//      here changes nothing and records no undo entry;
//   2. the undo entry (AutoUndo), then the format conversion;
//   3. the region: with a non-empty selection mask and region extraction the operation
//      works on a copy of the mask's box (rectangle re-based to (0, 0, w, h), Origin the
//      box's corner); otherwise on the target itself within the selection rectangle, and
//      when the operation can be aborted (OnProgress set) a copy of that rectangle is kept;
//      an operation whose rule changes the image's size (ChangesSize) always works on the
//      target itself and, unless it ignores the selection, is refused by one (step 1);
//   4. the pixel rule, which reports each finished row with RowDone (progress
//      Trunc((row - y1 + 1) x 100 / (y2 - y1)), never above 100) and stops when it answers
//      false (Aborting set by a progress handler);
//   5. write-back: the copy goes back through the mask (an 8-bit mask blends by its
//      values), its alpha channel too when not fully opaque; an aborted or failed rule
//      writes nothing back and a kept copy is put back, so the image stays as it was (the
//      undo entry made for it is dropped again);
//   6. Update (the view repaints) and DoFinishWork (progress 100, OnFinishWork).
// An operation supplies only steps 1's check and 4. Its caption word, undo code, formats and
// flags come from its row of the operations table (rastrumprocops.h).
//
// Two more requests of the frame serve operations that are not a pixel rule over a rectangle:
// RunRecorded (the undo entry, a body that replaces, pastes or clears, then the finish) and
// RunAnalysis (read-only: no undo entry, then the finish). No operation records its undo
// entry or finishes by hand.
//
// Progress: the frame hands out one progress object (TRSProcFrame::Progress) that gives every
// callback shape the kernels take, all reporting through the frame's rule.
//
// Rectangles handed to operations are half-open: columns x1 .. x2 - 1, rows y1 .. y2 - 1.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "component.h"
#include "graphics_types.h"
#include "rastrumprocops.h"
#include "rsadjust.h"
#include "rsbwshadow.h"
#include "rscolour2.h"
#include "rscrop.h"
#include "rsdefs.h"
#include "rsipdialogparams.h"
#include "rsmorph.h"
#include "rsmsgwords.h"
#include "rsprocview.h"
#include "rsprojection.h"
#include "rstextout.h"
#include "rsundostore.h"
#include "uitypes.h"

namespace rs {

class TBitmap;
class TFont;
class TFormHost;
struct TRSClipImageInfo;
class TRSBitmap;
class TRSMask;
class TRastrumProc;
class TRSTransitionEffects;
enum class TRSTransitionType : uint8_t;
enum class TRSTransitionTiming : uint8_t;
struct TGraphFilter;

// Modes of MedianFilter.
enum class TRSMedFilType : uint8_t { mfMedianFilter = 0, mfSharpen = 1, mfEdgeExtract = 2 };
enum class TRSEncryptionAlgorithm : uint8_t { rseaTEA = 0, rseaTEA2 = 1 };
enum class TRSDeinterlaceMode : uint8_t { rsdDiscard = 0, rsdIntelliMerge = 1 };
class TRSFtImage;
enum class TRSFtImageType : uint8_t;

// Copy and paste scopes.
enum class TRSCopyPasteType : uint8_t { rscpAuto = 0, rscpFullImage = 1, rscpSelection = 2, rscpLayer = 3 };

class TRSProcFrame;

// The progress the frame hands to a kernel. It is itself both progress types the kernels
// take (units done, and done of a total the kernel finds as it goes); the other shapes, for
// the bitmap routines' events and a search that only asks whether to go on, are made here.
// Every one reports through the frame's rule: per cent of units done, reported when it
// changes, never above 100, answering false once a progress handler set Aborting. Total and
// Offset are the units of the whole operation and those done before the kernel that gets the
// callback (Total -1: the frame's rows).
class TRSProcProgress {
  public:
    TRSProcProgress(TRSProcFrame& Frame, int64_t Total, int64_t Offset)
        : fFrame(&Frame), fTotal(Total), fOffset(Offset) {}
    // Done units finished (Offset + Done of Total): the progress the kernels take (a
    // TRSRowProgress, as the row engine's jobs and the pixel walker), handed over as it is.
    bool operator()(int64_t Done) const;
    // Done of Total units: the progress of a kernel that counts its own units (a
    // TRSKernelProgress), handed over as it is too.
    bool operator()(int64_t Done, int64_t Total) const;
    // The same for a kernel that cannot be stopped: reports, always answers true.
    std::function<bool(int64_t Done, int64_t Total)> Reports() const;
    // A kernel that counts something else (region pixels found): only whether to go on.
    std::function<bool(int64_t Found)> GoOn() const;
    // Per cent in the component's event shape (Per x Total / 100 of Total); the kernel reads
    // the abort flag itself (Record) or the rule does after it.
    TRSProgressEvent Percent() const;
    // A progress record of per cent (Percent) with the component as Sender and its abort flag.
    TProgressRec Record() const;

  private:
    TRSProcFrame* fFrame;
    int64_t fTotal;
    int64_t fOffset;
};

// The working state of one operation inside the frame.
class TRSProcFrame {
  public:
    TRSBitmap* Bitmap = nullptr; // what the rule reads and writes
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    TRSMask* Mask = nullptr; // the selection mask (image coordinates) or nullptr
    int32_t OriginX = 0;     // image coordinates of Bitmap's pixel (0, 0)
    int32_t OriginY = 0;
    bool Extracted = false; // Bitmap is a copy of the mask's box
    int32_t WorkWidth = 0;  // size of Bitmap (known already when the check runs)
    int32_t WorkHeight = 0;
    // Image coordinates to Bitmap coordinates; false when the point lies outside Bitmap.
    bool ToWork(int32_t X, int32_t Y, int32_t& WX, int32_t& WY) const {
        WX = X - OriginX;
        WY = Y - OriginY;
        return WX >= 0 && WY >= 0 && WX < WorkWidth && WY < WorkHeight;
    }

    // After the rule finished row Row (y1 .. y2 - 1): reports progress, answers whether to
    // go on (false once Aborting was set).
    bool RowDone(int32_t Row);
    // Progress of a rule that counts its own units: Done of Total.
    bool UnitsDone(int64_t Done, int64_t Total);
    bool Aborted() const;
    // The progress for a kernel (see TRSProcProgress); Total -1: the frame's rows.
    TRSProcProgress Progress(int64_t Total = -1, int64_t Offset = 0) {
        return TRSProcProgress(*this, Total < 0 ? y2 - y1 : Total, Offset);
    }

  private:
    friend class TRastrumProc;
    friend class TRSProcProgress;
    TRastrumProc* fProc = nullptr;
    std::unique_ptr<TRSBitmap> fCopy;   // extracted box
    std::unique_ptr<TRSBitmap> fBackup; // the rectangle as it was
    bool fHadAlpha = false;
    bool fWhole = false; // the backup is the whole image
    bool fUndoSaved = false;
    int32_t fLastPercent = -1;
};

// One operation for RunProcessing or RunRecorded.
struct TRSProcRequest {
    TRSProcRequest() = default;
    // The request of a row of the operations table: its formats, caption, code and flags.
    explicit TRSProcRequest(TRSProcOperation Operation);
    TRSPixelFormatSet Allowed;                        // empty: every format
    TMsgLanguageWords Caption = TMsgLanguageWords(0); // undo caption word
    std::string CaptionText;                          // used instead when not empty
    TRSProcOpID OpID = TRSProcOpID::opNone;           // undo operation code
    bool Quiet = false;                               // no image: refused without raising
    bool Silent = false;                              // RunRecorded: no Update, no finish
    bool ExtractROI = true;                           // work on the mask's box
    bool WholeImage = false;                          // ignore the selection
    // The rule may give the work bitmap another size (Bitmap is then always the target
    // itself, which keeps the new size). Such an operation works on the whole image: a
    // selection (a mask or a rectangle smaller than the image) refuses it unless
    // WholeImage is set. A stopped rule leaves the image at its old size.
    bool ChangesSize = false;
    std::function<bool(const TRSProcFrame&)> Check; // false: refuse, nothing changes
    std::function<bool(TRSProcFrame&)> Rule;        // false: aborted, nothing changes
};

// One read-only operation for RunAnalysis.
struct TRSAnalysisRequest {
    explicit TRSAnalysisRequest(TRSProcOperation Operation);
    TRSPixelFormatSet Allowed; // converted to when not among them (empty: any)
    bool WholeImage = false;   // the whole target instead of the selection's box
    bool Quiet = false;        // no image: refused without raising
    // Reads Frame.Bitmap; true when it finished (the frame then finishes), false when it was
    // refused or stopped (the progress task goes back, nothing is finished).
    std::function<bool(TRSProcFrame&)> Body;
};

class TRastrumProc : public TComponent, public IRSUndoRecorder {
  public:
    // AutoUndo is true exactly when Owner is given.
    explicit TRastrumProc(TComponent* Owner = nullptr);
    ~TRastrumProc() override;
    // A component without owner and AutoUndo off, working on Bitmap.
    static std::unique_ptr<TRastrumProc> CreateFromBitmap(TRSBitmap* Bitmap);
    static std::unique_ptr<TRastrumProc> CreateFromBitmap(TBitmap* Bitmap);

    // ---- attachment ----
    // The target: the own bitmap, a borrowed one, the wrapper of a class-library bitmap or
    // the view's current image. nullptr only after a borrowed nullptr was attached.
    TRSBitmap* AttachedRSBitmap() const { return fRSBitmap; }
    // Borrows Bitmap (nullptr is ignored while a view is attached).
    void SetAttachedRSBitmap(TRSBitmap* Bitmap);
    TBitmap* AttachedBitmap() const { return fBitmap; }
    // Wraps a class-library bitmap (24 bits for a device-dependent one) in the own target.
    void SetAttachedBitmap(TBitmap* Bitmap);
    IRSProcView* AttachedRastrum() const { return fView; }
    // Attaches a view: the target becomes its current image, followed through the view's
    // bitmap-change callback. nullptr detaches (a new own empty target).
    void SetAttachedRastrum(IRSProcView* View);
    bool OwnsTarget() const { return fOwnBitmap != nullptr && fRSBitmap == fOwnBitmap.get(); }

    // ---- properties ----
    bool AutoUndo() const override { return fAutoUndo; }
    void SetAutoUndo(bool v) { fAutoUndo = v; }
    bool AutoConvertFormat() const { return fAutoConvertFormat; }
    void SetAutoConvertFormat(bool v) { fAutoConvertFormat = v; }
    TColor Background() const;
    void SetBackground(TColor Value);
    bool Selected();
    void SetSelected(bool v) { fSelected = v; }
    TRect SelectedRect();
    void SetSelectedRect(const TRect& R) { fSelectedRect = R; }
    int32_t UndoLimit() const { return fUndoLimit; }
    void SetUndoLimit(int32_t v) { fUndoLimit = v; }
    TRSLocation UndoLocation() const { return fUndoLocation; }
    // Keeps the entries already made (they keep their location).
    void SetUndoLocation(TRSLocation v) { fUndoLocation = v; }
    int32_t RS_MViewIndex() const { return fMViewIndex; }
    void SetRS_MViewIndex(int32_t v) { fMViewIndex = v; }
    TRSTask ProgressTask() const { return fProgressTask; }
    // Stores the task and mirrors it into the attached view.
    void SetProgressTask(TRSTask Task);
    // Set by a progress handler to stop the running operation (it then changes nothing).
    bool Aborting() const { return fAborting; }
    void SetAborting(bool v) { fAborting = v; }
    int32_t ClipboardDpiX() const;
    int32_t ClipboardDpiY() const;
    static const char* RastrumVersion() { return "10.3.0"; }

    TRSProgressEvent OnProgress;
    TNotifyEvent OnFinishWork;
    TRSSaveUndoEvent OnSaveUndo;
    TRSOnUndoRedoEvent OnUndoRedo;

    // ---- the frame ----
    // The selection: rectangle (half-open), polygon and mask; true when a selection exists.
    virtual bool GetReSel(int32_t& X1, int32_t& Y1, int32_t& X2, int32_t& Y2, std::vector<TPoint>& PolySel,
                          TRSMask*& Mask);
    // The target exists and its format is accepted (converted with AutoConvertFormat).
    bool GetWorkBitmap(const TRSPixelFormatSet& AllowedFormats, bool CheckActiveLayer);
    // Raises "Active layer does not contain bitmap" when there is no target image.
    void CheckActiveLayerBitmap();
    // Runs one pixel-changing operation (see the header comment); true when it was applied.
    bool RunProcessing(const TRSProcRequest& Request);
    // An operation that is not a pixel rule over a rectangle (replaces the image, pastes,
    // clears the selection, writes hidden data, runs other operations): the target exists
    // (else refused, raising unless Quiet), Check passes, the undo entry is recorded, the
    // image is converted to Allowed, Rule runs on the whole target; a Rule that answers false
    // changed nothing and its undo entry is dropped again. Then Update and DoFinishWork
    // unless Silent. True when Rule answered true.
    bool RunRecorded(const TRSProcRequest& Request);
    // A read-only operation: the target (converted to Allowed), Frame.Bitmap the selection's
    // box (a copy with a mask) or the whole target (WholeImage); no undo entry; DoFinishWork
    // when Body finished. True when Body answered true.
    bool RunAnalysis(const TRSAnalysisRequest& Request);
    // The analysis frame: no undo, no write-back; Frame.Bitmap is the target or a copy of
    // the mask's box (without alpha). Mask coordinates stay those of the image.
    bool BeginImageAnalysis(const TRSPixelFormatSet& AllowedFormats, TRSProcFrame& Frame);
    void EndImageAnalysis(TRSProcFrame& Frame);
    // After pixels changed: a wrapped class-library bitmap loses the wrapper's alpha, the
    // target fires Changed, the view repaints.
    void Update();
    // Progress 100, OnFinishWork, task back to rstUnknown. The frame calls it last for every
    // operation that finished.
    virtual void DoFinishWork();
    // Fills the whole target with Background (undo "Clear", 19). The selection is ignored.
    void Clear();

    // ---- the effects dialog (rastrumproc_previews.cpp) ----
    // Opens the effects and adjustments dialog on the image or the selection's box and writes
    // the accepted result back with one undo entry (AutoUndo). An empty set offers every
    // page; with a selection only the pages that keep the size are offered, and only the
    // selected pixels change, in the image's own format (palette and 1-bit images become true
    // colour). False when cancelled, refused (no image, an image under 2 x 2) or no dialog is
    // installed. Raises "Active layer does not contain bitmap" without an image.
    bool DoPreviews(TPreviewEffects pe, bool IsResizeable = false, int32_t FormWidth = -1,
                    int32_t FormHeight = -1, int32_t FormLeft = -1, int32_t FormTop = -1);
    // The dialog's remembered values, options (default: Reset shown, hard reset), the
    // operations of the last opening, the filter files' folder, the dialog's font.
    TIPDialogParams& IPDialogParams();
    TPRPreviewsParams PreviewsParams() const { return fPreviewsParams; }
    void SetPreviewsParams(TPRPreviewsParams v) { fPreviewsParams = v; }
    std::vector<std::string>& PreviewsLog() { return fPreviewsLog; }
    std::string FiltersInitialDir;
    bool PreviewFontEnabled = false;
    std::string PreviewFontName = "DejaVu Sans";
    int32_t PreviewFontSize = 8;
    // Before the dialog shows: Sender (the component) and the dialog's window.
    std::function<void(TObject* Sender, TFormHost& PreviewForm)> OnPreview;

    // ---- undo and redo (positions count from the newest entry, 0) ----
    virtual bool GetCanUndo() const { return fUndoList.Count() > 0; }
    virtual bool GetCanRedo() const { return fRedoList.Count() > 0; }
    virtual int32_t GetUndoCount() const { return fUndoList.Count(); }
    virtual int32_t GetRedoCount() const { return fRedoList.Count(); }
    bool CanUndo() const { return GetCanUndo(); }
    bool CanRedo() const { return GetCanRedo(); }
    int32_t UndoCount() const { return GetUndoCount(); }
    int32_t RedoCount() const { return GetRedoCount(); }
    std::string UndoCaptions(int32_t Position) const;
    void SetUndoCaptions(int32_t Position, const std::string& Caption);
    std::string RedoCaptions(int32_t Position) const;
    // Records an undo entry of Source (see the undo unit); ClearRedo empties the redo list.
    // The attached view records its own edits (selection, layers) through this too.
    void SaveUndo(const std::string& Caption, TRSUndoSource Source, bool ClearRedo,
                  int32_t Operation) override;
    virtual void SaveUndo(TRSUndoSource Source, bool ClearRedo) { SaveUndo("", Source, ClearRedo, 0); }
    void SaveUndoCaptioned(const std::string& Caption, TRSUndoSource Source) {
        SaveUndo(Caption, Source, false, 0);
    }
    virtual void SaveRedo(const std::string& Caption, TRSUndoSource Source);
    virtual void SaveRedo(TRSUndoSource Source) { SaveRedo("", Source); }
    // Image entries of the attached view's layer Layer, whichever layer is current (a
    // program that paints through a brush layer records the image beneath it). Nothing
    // without a view, for a layer without an image or under the limits of SaveUndo.
    void SaveUndoOfLayer(const std::string& Caption, int32_t Layer, bool ClearRedo);
    void SaveRedoOfLayer(const std::string& Caption, int32_t Layer);
    virtual void ClearUndo() { ClearUndoAt(0); }
    virtual void ClearAllUndo() { fUndoList.ClearAll(); }
    void ClearUndoAt(int32_t Position);
    virtual void ClearAllRedo() { fRedoList.ClearAll(); }
    void ClearUndoAndRedo() override {
        ClearAllUndo();
        ClearAllRedo();
    }
    virtual void ClearRedo() { ClearRedoAt(0); }
    virtual void ClearRedoAt(int32_t Position);
    virtual void Undo(bool AutoRedo) { UndoAt(0, AutoRedo); }
    virtual void Redo(bool AutoUndo) { RedoAt(0, AutoUndo); }
    virtual void UndoAt(int32_t Position, bool AutoRedo);
    virtual void RedoAt(int32_t Position, bool AutoUndo);
    // Copies the inclusive rectangle of the newest image entry back (the entry stays).
    void UndoRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    virtual void GetUndoInfo(int32_t Position, TRSUndoSource& Source, int32_t& Operation,
                             std::string& Caption, int32_t& Index);
    virtual void GetUndoInfo(int32_t Position, TRSUndoSource& Source, int32_t& Operation);
    virtual void GetRedoInfo(int32_t Position, TRSUndoSource& Source, int32_t& Operation,
                             std::string& Caption, int32_t& Index);
    virtual void GetRedoInfo(int32_t Position, TRSUndoSource& Source, int32_t& Operation);
    TRSUndoStore& UndoStore() { return fUndoList; }
    TRSUndoStore& RedoStore() { return fRedoList; }

    // ---- selections, fills, flood fills (rastrumproc_select.cpp) ----
    // Fills the selected pixels with Background (undo "Clear Selection", 20); with
    // ClearAlpha their alpha becomes Alpha. Nothing (and no undo entry) without a selection.
    void ClearSel(bool ClearAlpha, uint8_t Alpha);
    // Crops to the selection's box (unselected pixels Background, transparent), or with
    // TransparencyOnly makes the alpha channel a copy of the mask (undo 257, 39).
    void CropSel(bool TransparencyOnly);
    // Flood fill of the 4-connected region of colours within Tolerance of the seed's (or
    // of the sampled disc's) with NewColor (undo "Flood Fill", 17). The seed is in image
    // coordinates; a seed outside the image or the selection's box changes nothing.
    void CastColor(int32_t BmpX, int32_t BmpY, TRGB NewColor, int32_t Tolerance, int32_t SampleSize,
                   bool MaxFilter);
    void CastColor(int32_t BmpX, int32_t BmpY, TColor NewColor, int32_t Tolerance, int32_t SampleSize,
                   bool MaxFilter);
    // The same region gets NewAlpha (and ColorFill unless clNone) (undo "Alpha Fill", 16).
    void CastAlpha(int32_t BmpX, int32_t BmpY, int32_t NewAlpha, int32_t Tolerance, int32_t SampleSize,
                   bool MaxFilter, TColor ColorFill);
    // Colour fills of the selection (undo "Fill", 47).
    void Fill(TRGB FillColor);
    void Fill(TColor FillColor);
    void GradientFill(TColor StartColor, TColor EndColor, TRSGradientDir Direction);

    // ---- alpha and transparency (rastrumproc_alpha.cpp) ----
    void AlphaFill(uint8_t Value);
    void AlphaFill(uint8_t StartValue, uint8_t EndValue, TRSGradientDir Direction);
    void SetTransparentColors(TRGB MinColor, TRGB MaxColor, int32_t Alpha);
    void SetTransparentColors(TColor MinColor, TColor MaxColor, int32_t Alpha);
    void SetTransparentColors(TRGB Color, int32_t Tolerance, int32_t Alpha);
    // Keys the pixels near the colour of the key pixel (image coordinates; a pixel outside
    // the image or the selection's box is refused, nothing changes).
    void RemoveChromaKey(int32_t KeyPixelX, int32_t KeyPixelY, double Tolerance, int32_t Saturation,
                         int32_t FeatherEdges, int32_t HueReduction);
    void RemoveChromaKey(TRGB KeyColorRGB, double Tolerance, int32_t Saturation, int32_t FeatherEdges,
                         int32_t HueReduction);
    void FeatherAlphaEdges(int32_t FeatherDepth);
    // The likely backdrop colour: of the selected pixels when a view has a selection, else
    // of the most uniform of nine sample areas of the image. Tolerance (optional) receives
    // three times the largest chroma distance from it; black and 210 when nothing can be read.
    TRGB GuessChromaKeyColor(double* Tolerance = nullptr);

    // ---- conversions (rastrumproc_convert.cpp) ----
    void ConvertToGray();
    void ConvertTo(int32_t NumColors, TRSDitherMethod DitherMethod);
    void ConvertToPalette(int32_t NumColors, TRGB* OutPalette, TRSDitherMethod DitherMethod);
    void ConvertToBWOrdered();
    void ConvertToBWThreshold(int32_t Threshold);
    void ConvertTo24Bit();
    // Converts the whole image to PixelFormat (rs1g, rs8p, rs8g, rs16g, rs24RGB, rsCMYK or
    // rs48RGB) with the library's conversion (rs8p through the quantiser, rs1g by the image's
    // dither method); true when the image has that format afterwards. CheckParametersOnly
    // only answers whether the conversion can be done. Undo "Convert Pixels", 27.
    bool ConvertTo(TRSPixelFormat PixelFormat, bool CheckParametersOnly);
    int32_t CalcImageNumColors();
    void CalcImagePalette(TRGB* Palette, int32_t MaxCol);

    // ---- geometry (rastrumproc_geometry.cpp) ----
    void Resample(int32_t NewWidth, int32_t NewHeight, TResampleFilter FilterType, bool MaintainAspectRatio);
    void Resample(double ScaleBy, TResampleFilter FilterType);
    void ResampleTo(TRSBitmap& Target, int32_t TargetWidth, int32_t TargetHeight, TResampleFilter FilterType,
                    bool MaintainAspectRatio);
    void ImageResize(int32_t NewWidth, int32_t NewHeight, TRSHAlign HorizAlign, TRSVAlign VertAlign,
                     int32_t FillAlpha);
    void ImageResize(int32_t AddLeft, int32_t AddTop, int32_t AddRight, int32_t AddBottom, int32_t FillAlpha);
    void Flip(TFlipDir Dir);
    // BackgroundColor -1 stands for Background.
    void Rotate(double Angle, TRSAntialiasMode AntiAliasMode, TColor BackgroundColor);
    void Rotate(double Angle, bool AntiAlias, TRSAntialiasMode AntiAliasMode, TColor BackgroundColor);

    // ---- clipboard (rastrumproc_clipboard.cpp) ----
    bool CanCopyToClipboard(TRSCopyPasteType Source);
    bool CanCutToClipboard(TRSCopyPasteType Source);
    bool CopyToClipboard(TRSCopyPasteType Source);
    bool CutToClipboard(TRSCopyPasteType Source, bool CutAlpha, bool DeleteOnly);
    bool CanPasteFromClipboard(TRSCopyPasteType Dest, bool InclImagesAsLayers);
    bool PasteFromClipboard(TRSCopyPasteType Dest, bool MergeAlpha, bool MaintainAspectRatio,
                            bool CanStretch);
    bool PointPasteFromClip(int32_t XDest, int32_t YDest, bool MergeAlpha);
    bool SelCopyToClip();
    bool SelCutToClip(bool CutAlpha);
    bool SelPasteFromClip(bool MergeAlpha, bool MaintainAspectRatio, bool CanStretch);
    bool IsClipboardAvailable() { return CanPasteFromClipboard(TRSCopyPasteType::rscpAuto, true); }
    // Pastes the clipboard's layers (appended, the last one current) or, without them, an
    // image there as a new image layer; the new current layer, -1 when nothing was pasted.
    int32_t PasteFromClipboard_Layer();

    // ---- colour adjustments, channels and analysis (rastrumproc_adjust.cpp,
    //      rastrumproc_channels.cpp, rastrumproc_analysis.cpp; kernels in rsadjust.h) ----
    void HSLvar(int32_t oHue, int32_t oSat, int32_t oLum);
    void HSVvar(int32_t oHue, int32_t oSat, int32_t oVal);
    void Contrast(double vv);
    void IntensityRGBAll(int32_t r, int32_t g, int32_t b);
    void Threshold(TRGB DownLimit, TRGB UpLimit, TRGB DownVal, TRGB UpVal);
    void Threshold2(int32_t LoThreshold, int32_t HiThreshold, bool Red, bool Green, bool Blue);
    void HistAutoEqualize();
    void HistEqualize(TRGB LoThresh, TRGB HiThresh);
    void AdjustLevels(int32_t Shadow, int32_t MidTone, int32_t Highlight, int32_t OutShadow,
                      int32_t OutHighlight);
    // rs8p without a selection: the palette is inverted; with one the image becomes 24-bit.
    void Negative();
    void Negative(TRSChannels Ch);
    void CastColorRange(TRGB BeginColor, TRGB EndColor, TRGB CastColor);
    void CastColorRange(TColor BeginColor, TColor EndColor, TColor CastColor);
    void CastColorRange(TRGB OldColor, TRGB NewColor, int32_t Tolerance);
    int32_t MatchHSVRange(int32_t HueBegin, int32_t HueEnd, int32_t SatBegin, int32_t SatEnd,
                          int32_t ValBegin, int32_t ValEnd, bool ColorizeMatched, TRGB MatchColor,
                          bool ColorizeNonMatched, TRGB NonMatchColor);
    void ConvertToSepia(int32_t Depth);
    // Channel images (new rs24RGB bitmaps, nullptr when refused) and their merge.
    std::unique_ptr<TRSBitmap> GetRGBChannel(TRSChannel Ch);
    std::unique_ptr<TRSBitmap> GetRGBChannel(int32_t Ch);
    std::unique_ptr<TRSBitmap> GetHSVChannel(int32_t Ch);
    std::unique_ptr<TRSBitmap> GetCMYKChannels(int32_t Ch);
    bool GetRGBChannelAll(TRSBitmap& BitmapR, TRSBitmap& BitmapG, TRSBitmap& BitmapB);
    bool GetHSVChannelAll(TRSBitmap& BitmapH, TRSBitmap& BitmapS, TRSBitmap& BitmapV);
    bool GetCMYKChannels(TRSBitmap& BitmapC, TRSBitmap& BitmapM, TRSBitmap& BitmapY, TRSBitmap& BitmapK);
    // Raises "Bitmaps are not 24bit" / "Bitmaps are not same size" before anything changes.
    void SetFromRGBChannels(TRSBitmap& BitmapR, TRSBitmap& BitmapG, TRSBitmap& BitmapB);
    TRGB CalcAverageRGB(int32_t iSampleCount);
    double CalcStdDev();
    // 256 items (R, G, B, Gray, Hue counters) into Hist; false when refused.
    bool GetHistogram(void* Hist, TRSHistogramContent Content);
    std::vector<THistogramItem> GetHistogram(TRSHistogramContent Content);
    double CalcImageTransparency(uint8_t MaxAlpha);
    // Skew of a scanned rs1g page in degrees (0 when refused or out of range).
    double SkewDetection(int32_t ResampleWidth, int32_t AngleRange, double Precision, bool EdgeDetect);

    // ---- filters: convolution, blur, rank, sharpening, edges (rastrumproc_filters.cpp) ----
    // Kernel of KernelWidth x KernelHeight doubles (odd sizes, exactly that many values, else
    // refused: nothing changes), Factor x the weighted sum per channel (undo "Convolve", 37).
    void Convolve(const std::vector<double>& Kernel, int32_t KernelWidth, int32_t KernelHeight,
                  double Factor);
    // The 3 x 3 user filter (undo "Filter", 9); a preset index outside the list raises EListError.
    void ApplyFilter(const TGraphFilter& Filter);
    void ApplyFilterPreset(int32_t Filter);
    // Gaussian blur of sigma Radius (undo "Blur", 14); rs8g and rs24RGB.
    void Blur(double Radius);
    // One-sided Gaussian trail along Angle degrees of max(2 Radius + 1, 3) taps (undo
    // "Motion Blur", 67); nothing below Sigma 1.
    void MotionBlur(double Angle, int32_t Radius, int32_t Sigma);
    // Rank filters of radius WindowSize on rs24RGB and rs1g (undo 62, 66, 69, 21).
    void Maximum(int32_t WindowSize);
    void Minimum(int32_t WindowSize);
    void Opening(int32_t WindowSize);
    void Closing(int32_t WindowSize);
    // Local-mean sharpening (undo "Sharpen", 91); rs24RGB and rs32RGB.
    void Sharpen(int32_t Intensity, int32_t Neighbourhood);
    // v + (v - blurred) x Amount where 2 |v - blurred| >= Threshold x 255 (undo "Unsharpen", 100).
    void UnsharpMask(double Radius, double Amount, double Threshold);
    // The whole image becomes the grey Sobel gradient magnitude / 4 (undo "Edge Detection", 44).
    void EdgeDetect_Sobel();
    // Median-driven smoothing, sharpening or edge extraction (undo "Median Filter", 63).
    void MedianFilter(int32_t WindowX, int32_t WindowY, int32_t Brightness, int32_t Contrast,
                      int32_t Multiplier, int32_t Threshold, TRSMedFilType MedianOp);
    // Edge-preserving smoothing over (Radius + 1)^2 symmetric pairs (undo "SNN Smoothing", 108).
    void SymmetricNearestNeighbour(int32_t Radius);
    // Whole image: every other row replaced by the one below it (rsdDiscard), or that only
    // when the rows differ from their partners by more than 5 grey levels on average
    // (rsdIntelliMerge) (undo "Deinterlace", 41).
    void Deinterlace(TRSDeinterlaceMode Mode);

    // ---- text output (rastrumproc_text.cpp) ----
    // Draws Text onto the whole image (the selection is ignored; undo "Insert Text", 93).
    // X and Y are positions or the placement codes RS_TEXTPOS_* (rstextout.h), resolved
    // against the measured text (the turned box for an angle); Angle in degrees,
    // counter-clockwise. With bAutoEnlarge a canvas smaller than the text grows to it (image
    // kept at the top-left, new area Background). The font is AFont, or one built from the
    // name (when not empty), size in points (when at least 1), colour and style. The
    // rectangle forms draw inside Rect, anti-aliased, without enlarging.
    void TextOut(int32_t X, int32_t Y, const std::string& Text, const TFont* AFont, int32_t Angle,
                 bool bAntiAlias, bool bAutoEnlarge);
    void TextOut(int32_t X, int32_t Y, const std::string& Text, const std::string& sFontName,
                 int32_t iFontSize, TColor cFontColor, const TFontStyles& Style, int32_t Angle,
                 bool bAntiAlias, bool bAutoEnlarge);
    void TextOut(const TRect& Rect, const std::string& Text, const TFont* AFont, int32_t Angle);
    void TextOut(const TRect& Rect, const std::string& Text, const std::string& sFontName, int32_t iFontSize,
                 TColor cFontColor, const TFontStyles& Style, int32_t Angle);
    // What the four forms run (the component's Background fills a growing canvas).
    void DoTextOut(TRSTextOutArgs Args);

    // ---- merging, distortion, Fourier transform, hidden data (rastrumproc_merge.cpp,
    // rastrumproc_distort.cpp, rastrumproc_fft.cpp, rastrumproc_hidden.cpp) ----
    // Blends SrcBitmap, stretched over the work rectangle, into the image: pcf per cent of
    // the image is kept (undo "Merge pcf%", 64).
    void Merge(TRSBitmap* SrcBitmap, int32_t pcf);
    void Merge(TBitmap* SrcBitmap, int32_t pcf);
    void MergeRSBitmap(TRSBitmap* DBitmap, int32_t pcf) { Merge(DBitmap, pcf); }
    // Blends SrcBitmap through an rs8g Mask (255 takes the source), both of the image's
    // size (undo "Merge with Mask", 65). Refused (nothing changes, no undo entry) when the
    // sizes or formats differ; with a selection only the selected pixels change.
    void Merge(TRSBitmap* SrcBitmap, TRSBitmap* Mask);
    // Refracts the image inside an ellipse of Width x Height centred on (cx, cy).
    void Lens(int32_t cx, int32_t cy, int32_t Width, int32_t Height, double Refraction);
    // Ripples the image in rings around its centre.
    void Wave(int32_t Amplitude, int32_t WaveLength, int32_t Phase, bool Reflective);
    // Lights the image as a relief of its grey levels.
    void BumpMapping(int32_t LightX, int32_t LightY, int32_t LampX, int32_t LampY, int32_t pcf, TRGB Color);
    // The Fourier transform of the image (negative sizes: see the unit); the caller owns
    // the result; nullptr when the image cannot be read as rs24RGB.
    std::unique_ptr<TRSFtImage> FTCreateImage(TRSFtImageType ImageType, int32_t NewWidth, int32_t NewHeight);
    // Replaces the image by the inverse transform of ft (undo "Fourier Transform", 0).
    void FTConvertFrom(TRSFtImage& ft);
    // Replaces the image by a picture of ft's spectrum.
    void FTDisplayFrom(TRSFtImage& ft);
    // Hides Count bytes in the low bits of the rs24RGB pixels. Returns Count; 0 when the
    // image cannot be read as rs24RGB or the block does not fit (nothing changes then).
    // Count -1 marks the stored block invalid.
    int32_t WriteHiddenData(const uint8_t* Data, int32_t Count);
    int32_t WriteHiddenText(const std::string& Text);
    // Copies up to MaxLen bytes of the hidden block into Data; returns the block's length
    // (0 when there is no valid block). ReadHiddenData(nullptr, 0) asks for the length.
    int32_t ReadHiddenData(uint8_t* Data, int32_t MaxLen);
    std::string ReadHiddenText();
    // The bytes a block can hold: (width x height x 3) div 8 - 8, 0 when unreadable.
    int32_t GetHiddenDataSpace();
    // Zeroes the whole capacity, then stores an empty block.
    void ClearHiddenText();

    // ---- edges, Wallis, auto-sharpening, frequency zones (rastrumproc_edges.cpp; kernels
    //      in rsedges.h) ----
    // The whole image becomes an rs1g edge map, black edges on white (undo "Edge
    // Detection", 43); the selection is ignored. Smooth outside (0, 1) is refused.
    void EdgeDetect_ShenCastan(double Ratio, double Smooth, int32_t WindowSize, int32_t ThinFactor,
                               bool DoHysteresis);
    // Local mean and contrast equalisation of the lightness (undo "Wallis Filter", 101).
    void WallisFilter(int32_t WinWidth, int32_t WinHeight, int32_t Mean, int32_t StDev, double InGain,
                      int32_t Edge, int32_t Limit, bool Thresholding);
    // Sharpening strongest near the detected edges (undo "Auto Sharpen", 13).
    void AutoSharp(int32_t Intensity, double Rate);
    // Zeroes the frequencies of a rectangle given on the displayed spectrum and transforms
    // back (undo "FFT Clear Zone", 50).
    void FTClearZone(int32_t tx1, int32_t ty1, int32_t tx2, int32_t ty2, bool GrayScale);

    // ---- black and white, 1-bit noise, shadows (rastrumproc_bw.cpp, rastrumproc_shadow.cpp) ----
    // Whole image to rs1g by serpentine Floyd-Steinberg diffusion (undo "Monochrome", 30).
    void ConvertToBW_FloydSteinberg();
    // Whole image to rs1g by a threshold per pixel over a WinSize window (see rsbwshadow.h)
    // (undo "Monochrome", 31). Refused (nothing changes, no undo entry) for WinSize < 2.
    void ConvertToBWLocalThreshold(int32_t WinSize, TRSThreshMode Mode, int32_t Offset);
    // rs1g: flips specks of NoiseColor (0 black, else white) of at most PixelsCount
    // pixels (undo "Remove Isolated Pixels", 79); nothing at all for PixelsCount <= 0.
    void RemoveIsolatedPixels(int32_t NoiseColor, int32_t PixelsCount, bool CheckDiagonals);
    // rs1g: the kFill filter (3 x 3 windows, Iterations passes at most; see rsbwshadow.h),
    // on the inverted image with InvertImage (undo "Remove Noise", 80); nothing for
    // Iterations <= 0.
    void RemoveNoise(int32_t Iterations, bool InvertImage);
    // Drop shadow under the opaque part of the whole image (undo "Add Soft Shadow", 2);
    // AdaptSize grows the image by SoftShadowMargin.
    void AddSoftShadow(double Radius, int32_t OffsetX, int32_t OffsetY, bool AdaptSize, TColor ShadowColor,
                       int32_t Intensity, int32_t BGAlphaThreshold);
    // Tints the inside of the opaque part along its edges (undo "Add Inner Shadow", 1).
    void AddInnerShadow(double Radius, int32_t OffsetX, int32_t OffsetY, TColor ShadowColor);

    // ---- pixel encryption, pencil sketch (rastrumproc_effects.cpp) ----
    // Scrambles (Encrypt) or restores (Decrypt) the used bytes of every row of the whole
    // image, then of its alpha channel, with a 16-byte key (undo "Encrypt", 45 / "Decrypt",
    // 40). The byte overloads use the first 16 bytes of Passkey and refuse a shorter key
    // (nothing changes); the text overloads derive the key with PasskeyFromString.
    void Encrypt(const std::vector<uint8_t>& Passkey, TRSEncryptionAlgorithm Algorithm);
    void Encrypt(const std::string& Passkey, TRSEncryptionAlgorithm Algorithm);
    void Decrypt(const std::vector<uint8_t>& Passkey, TRSEncryptionAlgorithm Algorithm);
    void Decrypt(const std::string& Passkey, TRSEncryptionAlgorithm Algorithm);
    // rs24RGB: a coloured pencil drawing of the image (undo "Pencil Sketch", 110); see
    // rseffects.h. Refused (nothing changes) for LevelSteps < 2, MaxTextures < 1,
    // Lightness, LineThickness or LineAlpha <= 0, and when the textures would not fit the
    // memory budget of the sketch.
    void PencilSketch(bool GrayScale, int32_t LevelSteps, int32_t MaxTextures, int32_t EdgeBlurAmount,
                      double EdgeAmount, double LineThickness, double DarkeningFactor, double LineAlpha,
                      double LineDensity, double Lightness, bool AntialiasedLines);
    // rs24RGB mosaic: blocks of Ceil(Amount x (width + height) / 2) pixels from the work
    // rectangle's corner take their average; with a selection only selected pixels change
    // (undo "Pixelize", 109). Nothing at all (no undo entry) for Amount <= 0.
    void Pixelize(double Amount);
    // Gaussian random pixels mean + stdDev x N (rs1g: set above 0.5; rs8g and rs24RGB: x 255,
    // each channel drawn on its own) from the class library's generator (undo "Randomize", 76).
    void Random(double mean, double stdDev);
    // rs24RGB: every (Frequency + 1)-th row and column from the work rectangle's corner
    // becomes Color (undo "Paint Mark", 70). Refused for Frequency < 0.
    void PaintMark(int32_t Frequency, TRGB Color);
    // Transparent rounded corners of RoundWidth x RoundHeight (any format; the alpha channel
    // is created when missing) (undo "Round Image", 86). Nothing for sizes <= 0.
    void RoundImage(int32_t RoundWidth, int32_t RoundHeight);
    // rs24RGB: the image doubles its height with a mirror image below it whose alpha fades
    // (see ReflectionBitmap in rseffects.h) (undo "Reflection", 77). The whole image or
    // nothing: with a selection nothing changes and no undo entry is made.
    void Reflection(int32_t minAlpha, int32_t maxAlpha, int32_t percentage);
    // A round marker of Width pixels at (x, y) (image coordinates) that paints Color only
    // over pixels within Tolerance of BackgroundColor (see PaintPenMarkerBitmap). No undo
    // entry and no Update: only the marker's square of the attached view is redrawn.
    // Nothing for a point outside the image or a format that cannot be had as rs24RGB.
    void PaintPenMarker(int32_t x, int32_t y, int32_t Width, TColor Color, TColor BackgroundColor,
                        int32_t Tolerance);

    // ---- cropping, tiling, perspective drawing (rastrumproc_crop.cpp; workers in rscrop.h,
    //      rsprojection.h) ----
    // Crops to the inclusive rectangle (parts outside the image white) (undo "Crop Image",
    // 38); nothing for the whole image or an inverted rectangle.
    void Crop(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void Crop(const TRect& Rect);
    // The rectangle turned by Rotation degrees about its centre, made upright (outside
    // parts transparent).
    void Crop(const TRect& Rect, double Rotation, TRSAntialiasMode AntialiasMode);
    // The quadrilateral (top-left, top-right, bottom-right, bottom-left) made an upright
    // rectangle with perspective correction; rs8g, rs24RGB, rsCMYK, rsCIELab, rs32RGB.
    // A degenerate quadrilateral is refused before anything changes.
    void Crop(const std::array<TDPoint, 4>& Quadrilater);
    // The bounds of everything not within Tolerance of BackgroundColor (empty, Right <
    // Left, when all is background: nothing is cropped then); DoCrop crops to them.
    TRect AutoCrop(int32_t Tolerance, TRGB BackgroundColor, bool DoCrop);
    TRect AutoCrop(int32_t Tolerance, TColor BackgroundColor, bool DoCrop);
    // Trims borders whose brightness differs from the mean; nothing for BorderRate <= 0.
    TRect AutoCrop2(double BorderRate, bool DoCrop);
    // Crops away fully transparent margins, without an undo entry.
    void CropTransparentBorder();
    // Turns the image and keeps the largest upright rectangle (undo "Rotate and Crop n°",
    // 85, then the rotation's and the canvas resize's entries). A rotation stopped through
    // OnProgress ends it: the image stays as it was and no entry is left.
    void RotateAndCrop(double Angle, TRSAntialiasMode AntiAliasMode, double Rate,
                       TRSCropAlgorithm CropAlgorithm);
    void RotateAndCrop(double Angle, bool AntiAlias, TRSAntialiasMode AntiAliasMode, double Rate);
    // Repeats the image Columns x Rows times (undo "Tile Image", 59); nothing for counts < 1.
    void MakeTile(int32_t Columns, int32_t Rows);
    // Draws Source (rs24RGB) onto the quadrilateral (undo "Perspective Draw", 72).
    void PerspectiveDraw(TRSBitmap* Source, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                         int32_t y2, int32_t x3, int32_t y3, int32_t AlphaMin, int32_t AlphaMax,
                         bool MergeAlpha);
    // Source turned in space, projected with Depth and centred on the point, with an
    // optional reflection (undo "Project Draw", 74); returns the drawn quadrilateral. A
    // corner behind the eye (Depth + z <= 0) is refused: nothing drawn, zero corners.
    TRSQuadCoords ProjectDraw(TRSBitmap* Source, int32_t CenterDestX, int32_t CenterDestY, int32_t DestWidth,
                              int32_t DestHeight, double Depth, int32_t TranslateX, int32_t TranslateY,
                              double RotateX, double RotateY, int32_t SpecularAlphaMin,
                              int32_t SpecularAlphaMax, bool MergeAlpha);
    TRSQuadCoords ProjectDraw(TRSBitmap* Source, int32_t CenterDestX, int32_t CenterDestY, double Scale,
                              double Depth, int32_t TranslateX, int32_t TranslateY, double RotateX,
                              double RotateY, int32_t SpecularAlphaMin, int32_t SpecularAlphaMax,
                              bool MergeAlpha);

    // ---- colour corrections, white balance, signal-error comparison (rastrumproc_colour2.cpp;
    //      kernels in rscolour2.h) ----
    // Gamma <= 0 is refused (nothing changes, no undo entry).
    void GammaCorrect(double Gamma, TRSChannels Channel);
    // Each channel stretched from its own minimum..maximum; a flat channel stays.
    void AdjustGainOffset();
    void AdjustSaturation(int32_t Amount);
    // Hue turn by Amount degrees; the other forms keep the pixels within the colour range, or
    // of exactly the colour at FixedColorPos (working-bitmap coordinates; outside: refused).
    void AdjustTint(int32_t Amount);
    void AdjustTint(int32_t Amount, TRGB FixedColorStart, TRGB FixedColorEnd);
    void AdjustTint(int32_t Amount, TPoint FixedColorPos);
    void AdjustBrightnessContrastSaturation(int32_t Brightness, int32_t Contrast, int32_t Saturation);
    // Multiplies by the black-body colour of temperature kelvin (1000 .. 40000).
    void AdjustTemperature(int32_t temperature);
    void Intensity(int32_t LoLimit, int32_t HiLimit, int32_t Change, bool UseAverageRGB, bool DoRed,
                   bool DoGreen, bool DoBlue);
    void Contrast3(int32_t Change, int32_t Midpoint, bool DoRed, bool DoGreen, bool DoBlue);
    // newDispo: three of B, G, R, 0 for the new blue, green, red; false (nothing changes) for
    // any other text.
    bool DisposeChannels(const std::string& newDispo);
    // The chosen channel of the whole image moved by (OffsetX, OffsetY); fillValue < 0 repeats
    // the edge samples, else fills what comes from outside.
    void ShiftChannel(int32_t OffsetX, int32_t OffsetY, TRSChannel channel, int32_t fillValue);
    // Each pixel becomes map[grey]; a map of fewer than 256 colours is refused (false).
    bool MapGrayToColor(const TRGB* map, int32_t Count);
    void Colorize(int32_t hue, int32_t saturation, double luminosity);
    // Equalisation of V (and S) with the level counts raised to the exponents (below 0: 0).
    void Contrast2(double Amount);
    void AdjustLumSatHistogram(double Saturation, double Luminance);
    void RemoveRedEyes();
    // Each channel sampled at distance ((A r + B) r + C) r + D of r (radius unit: half the
    // shorter side) from the centre.
    void RadialStretch(double ARed, double BRed, double CRed, double DRed, double AGreen, double BGreen,
                       double CGreen, double DGreen, double ABlue, double BBlue, double CBlue, double DBlue);
    void WhiteBalance_Coef(double Red, double Green, double Blue);
    void WhiteBalance_GrayWorld();
    // The key pixel in working-bitmap coordinates; false (nothing changes) outside it.
    bool WhiteBalance_WhiteAt(int32_t WhiteX, int32_t WhiteY);
    void WhiteBalance_AutoWhite();
    // rs24RGB images of one size: per-channel PSNR, MSE, RMSE, PAE (largest absolute
    // difference) and MAE, smallest and largest of the three; true when no sample differs.
    // False, outputs untouched, for other images.
    bool ComputeImageEquality(TRSBitmap& SecondImage, double& psnr_min, double& psnr_max, double& mse_min,
                              double& mse_max, double& rmse_min, double& rmse_max, double& pae_min,
                              double& pae_max, double& mae_min, double& mae_max);
    // Grey similarity with SecondImage over the common area (1: identical); DiffBitmap (rs8g or
    // rs8p, else ignored) receives the grey differences.
    double CompareWith(TRSBitmap& SecondImage, TRSBitmap* DiffBitmap);
    // 1 - distance of the grey (GrayScale) or the mean of the red, green and blue histograms.
    double CompareHistogramWith(TRSBitmap& SecondImage, TRSCmpMode Mode, bool GrayScale);
    // The most frequent colour and its share in per cent (rs1g: black or white); -1 when not
    // computed (empty image, other formats).
    double GetDominantColor(TRGB& Color);
    // Row (VertHist) and column (HorizHist) density profiles of the selection's box or the
    // working rectangle: grey sums (rs24RGB) or white counts (rs1g), scaled so the largest is
    // norm_vert / norm_horiz. The vectors are sized here; false (empty) for other formats.
    bool CalcDensityHistogram(std::vector<int32_t>& VertHist, std::vector<int32_t>& HorizHist,
                              int32_t norm_vert, int32_t norm_horiz);

    // ---- orientation and skew of scanned pages (rastrumproc_orient.cpp; kernels in
    //      rsorient.h) ----
    // 0 when the text lines of the whole image run horizontally, 90 when they run vertically
    // (the selection is ignored); 0 when there is no image. rs1g and rs24RGB are measured as
    // they are, other formats through an rs24RGB copy (the image is not converted).
    int32_t CalcOrientation();
    // The angle in degrees that straightens the text lines of the selection's box or the
    // image: StartingAngle plus the best offset tried (see TRSSkewSearch), the image reduced
    // to about 256 columns unless maxQuality. Turning the image by the result straightens
    // it. StartingAngle when refused (no rs1g or rs24RGB image, resolution not above 0,
    // more than kMaxSkewAngles tries; nothing changes then), aborted, or when no line was
    // found; 0 for a box narrower or lower than 2 pixels.
    double SkewDetectionFine(double StartingAngle, double resolution, int32_t range, bool maxQuality);

    // ---- transition frames without a view (rastrumproc_transition.cpp) ----
    // Sizes two images to one frame (iWidth x iHeight; a negative one: the start image's
    // size, for two images the larger of both sides), resampled keeping their shape with
    // ResamplingFilter (bStretchSmall: a smaller image keeps its size) and centred on
    // BackgroundColor (-1: the component's Background); the two bitmaps change in place.
    // Then prepares the component's off-line transition engine with Effect, Timing and
    // Smoothing. Pan and zoom (rsttPanZoom) takes a full-size copy of the start image as its
    // image, StartRect and EndRect kept to the frame's shape when RectMaintainAspectRatio,
    // and needs no end image; any other effect raises "EndBitmap not assigned" without one.
    void PrepareTransitionBitmaps(TRSBitmap* StartBitmap, TRSBitmap* EndBitmap, TRSTransitionType Effect,
                                  const TRect& StartRect, const TRect& EndRect, bool RectMaintainAspectRatio,
                                  int32_t iWidth, int32_t iHeight, bool bStretchSmall, TColor BackgroundColor,
                                  TResampleFilter ResamplingFilter, int32_t Smoothing,
                                  TRSTransitionTiming Timing);
    void PrepareTransitionBitmaps(TRSBitmap* StartBitmap, TRSBitmap* EndBitmap, TRSTransitionType Effect,
                                  int32_t iWidth, int32_t iHeight, TColor BackgroundColor,
                                  TResampleFilter ResamplingFilter);
    // The same on copies of class-library bitmaps (which stay unchanged).
    void PrepareTransitionBitmaps(TBitmap* StartBitmap, TBitmap* EndBitmap, TRSTransitionType Effect,
                                  int32_t iWidth, int32_t iHeight, TColor BackgroundColor,
                                  TResampleFilter ResamplingFilter);
    void PrepareTransitionBitmapsEx(TBitmap* StartBitmap, TBitmap* EndBitmap, TRSTransitionType Effect,
                                    const TRect& StartRect, const TRect& EndRect,
                                    bool RectMaintainAspectRatio, int32_t iWidth, int32_t iHeight,
                                    bool bStretchSmall, TColor BackgroundColor,
                                    TResampleFilter ResamplingFilter, int32_t Smoothing,
                                    TRSTransitionTiming Timing);
    // The frame at TransitionProgress per cent (0 .. 100) of the prepared transition; before
    // any preparation ERSException "Transition has not been prepared!".
    void CreateTransitionBitmap(double TransitionProgress, TRSBitmap* DestBitmap);
    void CreateTransitionBitmap(double TransitionProgress, TBitmap* DestBitmap);

    // ---- morph frames (rastrumproc_morph.cpp; kernel in rsmorph.h) ----
    // Appends FramesCount - 1 frames of the whole image warped from SrcLines towards
    // DstLines (CreateMorphWarpFrames) to Frames; the image does not change (another format
    // is read through an rs24RGB copy) and the selection is ignored. False, nothing
    // appended, for an empty image or when a frame cannot be made; raises "Active layer
    // does not contain bitmap" when there is no image at all.
    bool CreateMorphWarpFrames(std::span<const TRSMorphLine> SrcLines, std::span<const TRSMorphLine> DstLines,
                               std::vector<std::unique_ptr<TRSBitmap>>& Frames, int32_t FramesCount);

    // ---- automatic enhancement (rastrumproc_enhance.cpp; kernels in rsenhance.h) ----
    // rs24RGB, the whole working bitmap (the selection's box, written back under the mask);
    // undo "Auto-Enhance" with operation 10, 11 and 12. Refused arguments change nothing and
    // record no undo entry.
    // Colour equalisation on a copy about SubsampledSize pixels wide (refused for <= 0);
    // Slope in degrees, Cut in per cent; a flat channel stays as it is.
    void AutoVevirUdhance1(int32_t SubsampledSize, int32_t Slope, int32_t Cut, int32_t Neighbour);
    // Multi-scale retinex with colour restoration (refused for ScaleCount outside
    // 1 .. kRetinexMaxScales, the power curves with ScaleHigh <= 2, a Variance not finite).
    void AutoVevirUdhance2(int32_t ScaleCount, int32_t ScaleCurve, double Variance, int32_t ScaleHigh,
                           bool Luminance);
    // Local luminance adaptation, then Gamma and Saturation (100: unchanged); refused for
    // Gamma <= 0.
    void AutoVevirUdhance3(double Gamma, int32_t Saturation);

    // ---- chain codes and object separation (rastrumproc_chains.cpp; tracer in rschains.h) ----
    // The bounding rectangles (inclusive, image coordinates) of the separate objects of the
    // selection's box or the image, any pixel format, traced at Quality 1 .. 4 (see
    // SeparateObjectsRects). Background: rs1g white, rs24RGB at least as light as the average
    // colour, other formats grey 200 or more; with the colour range, rs24RGB pixels within
    // BackgroundColorBegin .. BackgroundColorEnd. MergeCommonAreas joins overlapping
    // rectangles; without it only rectangles lying inside others are joined. std::nullopt when
    // refused (no image, Quality outside 1 .. 4) or aborted through OnProgress.
    std::optional<std::vector<TRect>> SeparateObjects(int32_t Quality, bool MergeCommonAreas);
    std::optional<std::vector<TRect>> SeparateObjects(int32_t Quality, bool MergeCommonAreas,
                                                      TRGB BackgroundColorBegin, TRGB BackgroundColorEnd);

  protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

  private:
    // The off-line transition engine (no owner) and pan and zoom's full-size image, made on
    // first use (the engine's type is known only to the unit that makes it).
    std::shared_ptr<TRSTransitionEffects> fTransition;
    std::unique_ptr<TRSBitmap> fTransitionFullBitmap;
    friend class TRSProcFrame;
    friend class TRSProcProgress;
    bool ImageView() const { return fView != nullptr; }
    void ForgetView();
    void ViewBitmapChange(IRSProcView* View, TRSChangeType Change);
    void NewOwnTarget();
    bool FormatAcceptable(const TRSPixelFormatSet& AllowedFormats);
    void ReportProgress(int32_t Percent);
    // Layer: the view layer an image entry is taken from (-1: the current target).
    std::unique_ptr<TObject> MakeSnapshot(TRSUndoSource Source, bool& Fired, int32_t Layer = -1);
    bool AddEntry(TRSUndoStore& Store, const std::string& Caption, TRSUndoSource Source, int32_t Operation,
                  int32_t Layer = -1);
    void RestoreEntry(TRSUndoSource Source, TObject* Snapshot, const TRSUndoStoreInfo& Info);
    void MoveEntries(TRSUndoStore& From, TRSUndoStore& To, int32_t Position, bool Auto, bool IsUndo);
    bool CopySelectionImpl(bool Cut, bool CutAlpha, bool DeleteOnly);
    bool CopyFullImageImpl(bool Cut, bool DeleteOnly);
    bool PasteFullImageImpl();
    bool CopyLayersImpl(bool Cut, bool DeleteOnly);
    bool PasteDecodedImage(TRSBitmap& Pasted, const TRSClipImageInfo& Info);
    bool PasteIntoSelectionImpl(bool MergeAlpha, bool MaintainAspectRatio, bool CanStretch);
    void FinishFrame(TRSProcFrame& Frame, bool Applied);

    std::unique_ptr<TIPDialogParams> fIPDialogParams;
    TPRPreviewsParams fPreviewsParams{TPRPreviewsParam::prppShowResetButton, TPRPreviewsParam::prppHardReset};
    std::vector<std::string> fPreviewsLog;
    bool fAutoUndo = false;
    bool fAutoConvertFormat = true;
    bool fAborting = false;
    IRSProcView* fView = nullptr;
    void* fViewChangeHandle = nullptr;
    TColor fBackground = 0;
    TBitmap* fBitmap = nullptr;            // wrapped class-library bitmap, not owned
    std::unique_ptr<TRSBitmap> fOwnBitmap; // the own target
    TRSBitmap* fRSBitmap = nullptr;        // the target (own or borrowed)
    bool fSelected = false;
    TRect fSelectedRect{0, 0, 0, 0};
    int32_t fMViewIndex = -1;
    TRSUndoStore fUndoList;
    TRSUndoStore fRedoList;
    TRSLocation fUndoLocation = TRSLocation::rsFile;
    int32_t fUndoLimit = 1;
    TRSTask fProgressTask = TRSTask::rstUnknown;
};

// What DoPreviews hands the effects dialog and takes back from it.
struct TProcPreviewsRequest {
    TPreviewEffects Effects;
    bool IsResizeable = false;
    int32_t FormWidth = -1, FormHeight = -1, FormLeft = -1, FormTop = -1;
    // In: the selection's box (or the whole image) in true colour. Out after OK: the result.
    TRSBitmap* Region = nullptr;
    // Out after OK: the caption of the undo entry ("Adjust HSL, Contrast/Brightness").
    std::string UndoCaption;
};
// The effects dialog: shows Request.Region, answers true after OK (Region then holds the
// result). Installed by the library that holds the dialog (the adjustment dialogs); it keeps
// the component's IPDialogParams, PreviewsParams and PreviewsLog as the dialog leaves them.
using TProcPreviewsDialog = std::function<bool(TRastrumProc& Proc, TProcPreviewsRequest& Request)>;
// Installs the dialog and returns the one before (empty: none; DoPreviews then answers false).
TProcPreviewsDialog SetProcPreviewsDialog(TProcPreviewsDialog Dialog);

// The caption of a message word in the current language.
std::string ProcCaption(TMsgLanguageWords Word);

// The chroma-key test as a mask: Value goes into Mask for every pixel classified as subject
// (SubjectMode) or as key-coloured background. Pixels of any format are read as colours.
void BuildChromaKeyMask(TRSBitmap& Bitmap, TRSMask& Mask, TRGB KeyColor, double Tolerance, int32_t Saturation,
                        bool SubjectMode, int32_t Value);
// The key colour of an image (the most uniform of nine sample areas); black for an empty image.
TRGB DetectChromaKeyColor(TRSBitmap& Bitmap);

} // namespace rs
