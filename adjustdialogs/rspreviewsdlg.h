#pragma once
// TfPreviews: the modal effects and adjustments dialog. The source view shows the dialog's
// own copy of the image (or of the selected box), the result view a display-sized rendering
// of what the source view shows with the active page's effect applied; one page per effect,
// 22 in all. The processing component's DoPreviews opens it (through the hook
// RegisterAdjustDialogsUnit installs), hands it the copy, the remembered parameters and the
// operation log, and takes the source view's bitmap back after OK.
//
// A form host window: controls are TFormControl records, the pages are made from one table
// (rspreviews.h for the words, the page rows here for their controls, loaders, savers and
// applications) on the form binder, bound straight to the working copy of the remembered
// parameters; the handlers are named members, so the logic runs and is tested without a
// window. Each page applies the processing component's own operation (a worker or a method
// of the view's component), never a copy of it.
//
// Main thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formhost.h"
#include "rscolorbutton.h"
#include "rsformbinder.h"
#include "rspreviews.h"
#include "rspreviewsframe.h"

namespace rs {

class TRastrumView;
class TRastrumProc;
class TRSBitmap;
class TRSColorCurve;
class THSVBox;
class THistogramBox;
class TRulerBox;
class TRSGradientBar;
class TRSFtImage;
class TTimer;
class TFont;
class TCanvas;

// The debounce of the preview: a change with the lock on asks for a preview DelayMs after
// it; a later change moves that time. Due answers once the time has come. The clock is
// milliseconds from any origin; tests give their own.
class TPreviewsDebounce {
  public:
    static constexpr int64_t kDelayMs = 250;
    void Arm(int64_t Now) { fDueAt = Now + kDelayMs; }
    void Stop() { fDueAt = -1; }
    bool Pending() const { return fDueAt >= 0; }
    // True (and stopped) when a pending preview is due at Now.
    bool Due(int64_t Now);

  private:
    int64_t fDueAt = -1;
};

class TfPreviews {
  public:
    TfPreviews();
    ~TfPreviews();
    TfPreviews(const TfPreviews&) = delete;
    TfPreviews& operator=(const TfPreviews&) = delete;

    // ---- what the caller sets before showing it ----
    TPreviewEffects pe;
    int InitialPage = -1; // -1: the first offered page
    // The remembered parameters (borrowed; only OK writes them) and the operation log.
    void SetParams(TIPDialogParams& Params, std::vector<std::string>& OpList);
    bool DefaultLockPreview = false;
    bool ShowReset = true;
    bool HardReset = true;
    bool ResetAllTabs = true;
    std::string FiltersInitialDir;
    // Progress of the final application made by OK (none for previews).
    std::function<void(int32_t Percent)> Progress;
    TRastrumView& Rastrum1() { return *fPreviewsFrame.Source; }
    TRastrumView& Rastrum2() { return *fPreviewsFrame.Result; }
    TRSColorButton& btnRotateBackground() { return *fRotateBackground; }
    TRSColorButton& btnCropBackground() { return *fCropBackground; }
    // The source (the caller's copy: borrowed; the result of OK is written into it).
    void SetSource(TRSBitmap& Source);
    TFormHost Host;
    TModalResult ShowModal();
    void UpdateLanguage();
    void SetFont(const std::string& Name, int32_t Size);
    // The client area's size now (the last resize).
    int32_t ClientWidth() const { return fClientWidth; }
    int32_t ClientHeight() const { return fClientHeight; }

    // ---- read back ----
    const std::string& UndoCaption() const { return fRecord->UndoCaption(); }
    const std::string& CurrentOp() const { return fCurrentOp; }
    int ActivePage() const { return fActivePage; }

    // ---- handlers ----
    void FormActivate();
    void PageControl1Change();
    void Rastrum1ViewChange();
    void tmrUpdatePreviewTimer();
    void PreviewButtonClick();
    void chkLockPreviewClick();
    void ResultToSourceButtonClick();
    void OkButtonClick();
    void ResetButtonClick();
    // A value changed: with the lock on a preview follows 250 ms after the last change,
    // without it only the Preview button (or a page or view change) makes one.
    void UpdatePreview(bool Force);
    void MakePreviewImage();
    // Applies the active page to the whole bitmap of View (the source for final
    // applications, the result view for previews).
    void ApplyEffect(TRastrumView& View, bool Preview);
    void SelectPage(int Page); // as the user choosing a tab
    // The user filter's Load and Save buttons (the open and save dialogs), and the load itself.
    void Button4Click();
    void Button5Click();
    void LoadFilterFile(const std::string& FileName);
    // The HSV page's colour boxes: the bars take the new colour less the base colour.
    void HSVBox3Change();
    // A press or release on the result view: on the HSV page the base colour becomes the
    // picked one; on the bump-map and lens pages the light or lens centre moves there.
    void Rastrum2MouseUp(TMouseButton Button, int32_t X, int32_t Y);
    // The equalisation page's channel boxes: the histogram shows the checked channels.
    void chkEqualClick();
    // The histograms' scale (the global setting and both boxes).
    void SetHistogramScale(THistogramScale Value);
    // The FFT page: Clear re-applies with the frequency view's selection, Reset removes it,
    // the grey-scale box builds the transform again.
    void ClearClick();
    void Button7Click();
    void CheckBox1Click();
    // The transform's progress: the FFT page's bar shows it, and hides again when it is done.
    void rspFFTProgress(int32_t Percent);
    // The auto-enhance gamma's up-down: the edit stepped by 0.01 within 0.01..1.
    void updAutoEnhance3GammaClick(bool Up);
    // The gamma page's curve: painted from the bar's gamma (DrawGammaCurve asks for it).
    void PaintGammaCurve(TCanvas& Canvas, int32_t W, int32_t H);
    void DrawGammaCurve();

    // ---- for tests and the painter's automation ----
    // A control of the frame or of any page, by name; ERSException for none.
    TFormControl& Control(const std::string& Name);
    TRSFormPage& Page(int Index) { return *fPages[static_cast<size_t>(Index)]; }
    TIPDialogParams& Working();
    // The milliseconds the debounce reads (the steady clock unless a test sets one); a test
    // then calls tmrUpdatePreviewTimer at the times it chooses.
    std::function<int64_t()> Clock;
    const TPreviewsDebounce& Debounce() const { return fDebounce; }
    // The end of a move or size: the resize timer's handler (kResizeEndMs after the last
    // resize, with the primary button up) fits the source and makes a new preview once.
    static constexpr int64_t kResizeEndMs = 200;
    void ResizeEndTimer();
    std::function<bool()> PrimaryButtonDown; // the primary mouse button (tests give their own)
    // How many reduced copies of the source the previews have used so far.
    size_t PreviewLevelCount() const { return fLevels.size(); }
    // How many previews were applied since the window opened.
    int32_t PreviewCount() const { return fPreviewCount; }
    // The rendered preview before the effect (the result view's undo snapshot).
    const TRSBitmap* PreviewSnapshot() const;
    TRSColorCurve& ColorCurve() { return *fCurve; }
    THSVBox& HSVBox3() { return *fHSVBase; }
    THSVBox& HSVBox1() { return *fHSVNew; }
    THistogramBox& hstEqualize() { return *fHstEqualize; }
    THistogramBox& hstLevels() { return *fHstLevels; }
    // The grips of the equalisation and levels pages (the spin edits and edits beside them
    // show the same values).
    TRulerBox& rulEqualize() { return *fRulEqualize; }
    TRulerBox& rulThreshold() { return *fRulThreshold; }
    TRulerBox& rulLevelsIn() { return *fRulLevelsIn; }
    TRulerBox& rulLevelsOut() { return *fRulLevelsOut; }
    // A grip dragged to Pos (the rulers' handler): the limits or levels follow.
    void RulerGripMoved(TRulerBox& Ruler, int32_t Grip, double Pos);
    // The grips take the working values.
    void SyncRulers();
    // The FFT page's frequency view (the spectrum of the reduced source; its selection is
    // what Clear removes from the transform).
    TRastrumView& rsnFFT() { return *fRsnFFT; }
    // The transform the FFT page's previews start from (nullptr before the page was shown).
    const TRSFtImage* FTImage() const { return fFTImage.get(); }
    int32_t MeanR() const { return fMedR; }
    int32_t MeanG() const { return fMedG; }
    int32_t MeanB() const { return fMedB; }
    bool PageInitialised(int Page) const { return fInitialised[static_cast<size_t>(Page)]; }
    double Scale = 1.0; // the form's DPI scale

  private:
    // The views and the frame's controls, as the save-parameters dialog has them (before the
    // controls that reach the result view's component, which let go of it first).
    TRSPreviewsFrame fPreviewsFrame;

  public:
    // The frame's controls: the shared frame's, and the dialog's own two buttons.
    TFormControl &Label1 = fPreviewsFrame.SourceLabel, &Label2 = fPreviewsFrame.ResultLabel,
                 &rsnSource = fPreviewsFrame.SourceBox, &rsnResult = fPreviewsFrame.ResultBox;
    TFormControl ResultToSourceButton;
    TFormControl &OkButton = fPreviewsFrame.OK, &CancelButton = fPreviewsFrame.Cancel,
                 &PreviewButton = fPreviewsFrame.Preview;
    TFormControl ResetButton;
    TFormControl& chkLockPreview = fPreviewsFrame.Lock;

  private:
    friend struct TPreviewsPageKit;
    TFormControl& AddFrame(TFormControl& C, const char* Name, TFormControlKind Kind);
    void BuildPages();
    void InitPage(bool ResetAll);
    void SavePages();
    void SetupSourceMouse();
    void FormResize(int32_t W, int32_t H);
    void Refresh() { UpdatePreview(false); }
    void UpdateHistograms();
    // The picture the preview is rendered from: the source, or a copy of it reduced by a
    // power of two that still has at least the preview's pixels in the shown part (the
    // part's rectangle is converted to it). The copies are made once per source.
    TRSBitmap& PreviewLevel(int32_t& X, int32_t& Y, int32_t& DX, int32_t& DY, int32_t W, int32_t H);
    void BuildFFTImage();
    void FFTApplyTo(TRastrumView& View, bool Preview);
    void FFTProgressDone();
    // The source fitted to its view and the preview made anew, once.
    void FitSource();
    void PageControlChanged(int Page, const std::string& Name);
    int64_t Now() const;
    TRastrumProc& ProcOf(TRastrumView& View);

    std::unique_ptr<TRastrumView> fRsnFFT;
    std::unique_ptr<TRSFtImage> fFTImage;
    std::unique_ptr<TRSColorButton> fRotateBackground, fCropBackground;
    std::unique_ptr<TRSColorCurve> fCurve;
    // After the views: they let go of the result view's component first.
    std::unique_ptr<THSVBox> fHSVBase, fHSVNew;
    std::unique_ptr<THistogramBox> fHstEqualize, fHstLevels;
    std::unique_ptr<TRSGradientBar> fGradient;
    std::unique_ptr<TRulerBox> fRulEqualize, fRulThreshold, fRulLevelsIn, fRulLevelsOut;
    bool fSyncingRulers = false;
    std::vector<std::unique_ptr<TRSFormPage>> fPages;
    std::vector<std::unique_ptr<TFormControl>> fOwnControls;
    TFormControl* fGammaCurve = nullptr; // the gamma page's curve
    TFormControl* fFFTProgress = nullptr;
    // Controls of the pages that edit no field (the dialog fills and reads them itself),
    // bound once when the pages are made.
    struct TOwnFilled {
        TFormControl *AutoEnhanceMode = nullptr, *Rotate = nullptr, *RotateBar = nullptr,
                     *RotateBackgroundLabel = nullptr, *NewWidth = nullptr, *NewHeight = nullptr,
                     *NewWidthPercent = nullptr, *NewHeightPercent = nullptr, *OldWidth = nullptr,
                     *OldHeight = nullptr, *CropBackgroundLabel = nullptr, *ShadowPosition = nullptr,
                     *LensReference = nullptr, *FilterList = nullptr;
        std::array<TFormControl*, 10> Filter{}; // the matrix's nine cells, then the divisor
        std::array<TFormControl*, 4> EqualizeGrips{};
        std::array<TFormControl*, 2> HistogramScales{}; // the equalisation's, the levels'
        std::array<TFormControl*, 2> GammaSteps{};      // the auto-enhance gamma's up, down
    } fOwn;
    std::unique_ptr<TTimer> fTimer;
    std::unique_ptr<TTimer> fResizeTimer;
    int64_t fResizeEndAt = -1;
    bool fResized = false;
    std::unique_ptr<TFont> fFont;
    std::unique_ptr<TPreviewsParamsSession> fSession;
    std::unique_ptr<TPreviewsRecord> fRecord;
    std::unique_ptr<TRSBitmap> fSnapshot;
    std::vector<std::unique_ptr<TRSBitmap>> fLevels; // halves of the source, then their halves
    bool fLevelsStale = true;
    std::vector<std::string> fNoLog;
    TRSBitmap* fSource = nullptr;
    TPreviewsDebounce fDebounce;
    std::array<bool, kPreviewPageCount> fInitialised{};
    int fActivePage = kContrastPage;
    std::vector<int> fTabPages; // the page of each tab (all 22, in index order)
    std::string fCurrentOp;
    bool fHaveActivated = false;
    bool fDoChange = false;
    bool fDoProgress = false;
    bool fDoSelecting = false;
    bool fUpdatingSize = false;
    bool fCurveSourceStale = true;
    int32_t fMedR = 128, fMedG = 128, fMedB = 128;
    int32_t fPreviewCount = 0;
    int32_t fClientWidth = 0, fClientHeight = 0;

  public:
    // The page-local state the controls keep beyond the parameters.
    int32_t SourceWidth() const;
    int32_t SourceHeight() const;
};

// Opens the dialog for the processing component's DoPreviews (the hook it installs).
struct TProcPreviewsRequest;
bool ShowPreviewsDialog(TRastrumProc& Proc, TProcPreviewsRequest& Request);
// Installs that hook (RegisterAdjustDialogsUnit does).
void RegisterPreviewsDialog();

} // namespace rs
