#pragma once
// The effects and adjustments dialog without its window: the 22 pages as one table (tab
// sheet, effect value, tab word, undo caption), which tabs a set of effects offers and the
// page it opens on, the options the processing component hands it, the size it opens at and
// the size it remembers, the places of its controls after a resize, and the working copy of
// the remembered parameters that only OK writes back.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rsipdialogparams.h"
#include "rsmsgwords.h"
#include "tset.h"

namespace rs {

// What the dialog takes from PreviewsParams.
struct TPreviewsOptions {
    bool DefaultLockPreview = false;
    bool ShowReset = false;
    bool HardReset = false;
    bool ResetAllTabs = true;
};
TPreviewsOptions PreviewsOptions(TPRPreviewsParams Params);
// After OK only the lock box goes back into the parameters.
TPRPreviewsParams WithDefaultLockPreview(TPRPreviewsParams Params, bool Locked);

// One page of the dialog; the index of a row in PreviewPages() is the page index.
struct TPreviewPageRow {
    const char* TabSheet;
    TPreviewEffect Effect;
    TMsgLanguageWords TabWord;
    TMsgLanguageWords UndoWord;
    bool UndoWithBrightness; // the contrast page: "<word 7>/<word 8>"
};
inline constexpr int kPreviewPageCount = 22;
inline constexpr int kContrastPage = 4;
const std::array<TPreviewPageRow, kPreviewPageCount>& PreviewPages();

// The page of an effect value; -1 for peAll or a value out of range.
int PreviewPageOf(TPreviewEffect Effect);
// Tab caption and undo caption of a page in the current language ("" out of range).
std::string PreviewTabCaption(int Page);
std::string PreviewUndoCaption(int Page);

// The tabs a set of effects offers. An empty set offers every page, as peAll does.
struct TPreviewTabs {
    std::array<bool, kPreviewPageCount> Visible{};
    int StartPage = -1;
    // One page offered (and not peAll): no tabs at all, and the window takes the page's
    // tab caption as its caption.
    bool Tabless = false;
    std::string Caption;
};
// InitialPage: a page to open with, -1 for the first offered one. A page that is not offered
// is not opened: the first offered one is.
TPreviewTabs PreviewTabs(TPreviewEffects Effects, int InitialPage = -1);

// One side of the opening size. Requested > 0 is the outer size; else a positive remembered
// side (in 96-DPI units) times the scale, rounded, is the outer size; else the client side is
// Trunc(Design x scale).
struct TPreviewsSide {
    int32_t Value = 0;
    bool Outer = false;
};
inline constexpr int32_t kPreviewsDesignClientWidth = 619;
inline constexpr int32_t kPreviewsDesignClientHeight = 462;
TPreviewsSide PreviewsOpeningSide(int32_t Requested, int32_t Remembered, int32_t Design, double Scale);
// What is remembered of an outer side on closing: Round(side / scale).
int32_t PreviewsRememberedSide(int32_t OuterSide, double Scale);

// The places the window's resize gives its controls. The fixed parts are where the source
// view sits and the sizes of the buttons and the lock box, which a resize does not change.
struct TPreviewsFixed {
    int32_t SourceLeft = 0, SourceTop = 0;
    int32_t ButtonWidth = 0, ButtonHeight = 0;
    int32_t LockHeight = 0;
};
struct TPreviewsLayout {
    int32_t MinWidth = 0, MinHeight = 0;
    int32_t ViewWidth = 0, ViewHeight = 0; // both views
    int32_t ResultLeft = 0;
    int32_t ResetTop = 0, PreviewTop = 0;
    int32_t CopyLeft = 0, CopyTop = 0; // the copy-result-to-original button
    int32_t ResultLabelLeft = 0;
    int32_t LockTop = 0;
    int32_t PagesLeft = 0, PagesTop = 0, PagesWidth = 0, PagesHeight = 0;
    int32_t ButtonsLeft = 0; // OK, Cancel, Preview and Reset
};
TPreviewsLayout PreviewsLayout(int32_t ClientWidth, int32_t ClientHeight, double Scale,
                               const TPreviewsFixed& Fixed);

// What a page's log line needs beyond the parameters.
struct TPreviewsLogContext {
    bool Final = true;             // the application to the original, not a preview
    bool AlphaEnabled = false;     // the view's alpha channel (soft shadow acts only then)
    int32_t Width = 0, Height = 0; // the bitmap the page applies to (crop)
    bool ResizeToSameSize = false; // the resize edits hold the source size
    std::string CurveText;         // the curves' text form (colour curve, previews)
};
// The log line of an application of Page with the working parameters P; "" when the
// application does nothing (soft shadow without alpha, crop margins that leave nothing, a
// final resize to the same size). The user filter and FFT pages log from their own state
// (the filter text, the frequency selection) and answer "" here.
std::string PreviewsLogLine(int Page, const TIPDialogParams& P, const TPreviewsLogContext& C);

// The undo caption and the operation log of one opening. Each copy of the result to the
// original and the final OK add the active page's undo caption ("Adjust HSL, Contrast/
// Brightness") and, when the application logged anything, its line. Log is the processing
// component's log, cleared when the dialog first shows; Cancel keeps the lines of earlier
// copies.
class TPreviewsRecord {
  public:
    explicit TPreviewsRecord(std::vector<std::string>& Log) : fLog(Log) { fLog.clear(); }
    // CurrentOp: the line of the latest application on that page ("" when it logged nothing).
    void Applied(int Page, const std::string& CurrentOp);
    const std::string& UndoCaption() const { return fUndoCaption; }

  private:
    std::vector<std::string>& fLog;
    std::string fUndoCaption;
};

// The remembered parameters while the dialog is open. The pages read and write Working(), a
// copy taken at the start; Reset (also the hard reset to the factory defaults) changes only
// that copy, and only Commit (OK) writes it back, so Cancel leaves the remembered values as
// they were whatever was reset.
class TPreviewsParamsSession {
  public:
    explicit TPreviewsParamsSession(TIPDialogParams& Remembered);
    ~TPreviewsParamsSession();
    TPreviewsParamsSession(const TPreviewsParamsSession&) = delete;
    TPreviewsParamsSession& operator=(const TPreviewsParamsSession&) = delete;

    TIPDialogParams& Working() { return *fWorking; }
    // Hard: the factory defaults; otherwise the values the dialog opened with.
    void Reset(bool Hard);
    // The same for the named fields only (Reset of the visible page).
    void ResetFields(const std::vector<std::string>& Fields, bool Hard);
    void Commit();

  private:
    TIPDialogParams& fRemembered;
    std::unique_ptr<TIPDialogParams> fOpened;
    std::unique_ptr<TIPDialogParams> fWorking;
};

} // namespace rs
