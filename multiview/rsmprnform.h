#pragma once
// TRSMPrnForm: what the multi-image print dialog (TfrsPrnForm3) and the contact-sheet dialog
// (TfrsPrnForm4) share: a form-host window with a thumbnail list of the source's images on
// the left and a page preview in an image view, the 750 ms timer that folds a burst of
// changes into one preview, the list's zoom, the caption, and the window size written back
// to the print settings record when the form closes.
//
// The settings the user edits are page descriptions on the form binder (rsformbinder.h) over
// the print settings record: the selector of all or the selected images here, each dialog's
// own fields in its page (BuildPage). The pages are built with the window and bound to the
// record when it is read (LoadPages); StorePages writes the controls into its fields. Main
// thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formhost.h"
#include "rsview.h"

namespace rs {

class TFont;
class TIOPrintPreviewParams;
class TRSFormPage;
struct TRSFormItem;
class TRastrumMIO;
class TRastrumMView;
class TRastrumView;
class TRSCustomMView;
class TTimer;

// A control's bounds from its left, top, width and height.
inline TRect FormBox(int32_t L, int32_t T, int32_t W, int32_t H) {
    return TRect{L, T, L + W, T + H};
}

// Selects in To the images selected in From (the same indexes; To's multi-selecting state
// kept).
void CopyMViewSelection(TRSCustomMView& From, TRSCustomMView& To);

class TRSMPrnForm {
  public:
    virtual ~TRSMPrnForm();
    TRSMPrnForm(const TRSMPrnForm&) = delete;
    TRSMPrnForm& operator=(const TRSMPrnForm&) = delete;

    // ---- Set up by the caller ----
    TRastrumMIO* mio = nullptr;
    TIOPrintPreviewParams* fPrintPreviewParams = nullptr; // borrowed
    const std::string& DialogCaption() const { return fDialogCaption; }
    void SetDialogCaption(const std::string& Value);
    virtual void UpdateLanguage() = 0;
    // The caller's part of opening: the component's dialog font, then the source view's
    // OnShowDialog.
    void Announce(TRSDlgType Type);
    // Shows the window; FormClose runs with its result.
    TModalResult ShowModal();

    // ---- State ----
    // The page previewed (from 0).
    int32_t fPageIndex = 0;
    // Pages of the last preview.
    int32_t PageCount() const { return fPageCount; }
    TRastrumMView& List() { return *fList; }
    TRastrumView& Preview() { return *fView; }
    TTimer& Timer() { return *fTimer; }
    TFormHost& Host() { return fHost; }
    TFont& Font() { return *fFont; }
    // A control by name; ERSException for none.
    TFormControl& Control(const std::string& Name);

    // ---- Steps and handlers ----
    virtual void FormActivate() = 0;
    // Unless cancelled the settings are saved; the record keeps the client size when the
    // user changed it (-1 each otherwise).
    virtual void FormClose(TModalResult Result);
    virtual void FormResize(int32_t W, int32_t H);
    virtual void SaveParameters() = 0;
    virtual void PrintPreview(const std::string& Sender) = 0;
    // Restarts the timer whose tick runs PrintPreview.
    void DelayedPrintPreview();
    void btnCancelClick();
    // A page button: the previous or next page, previewed after the timer.
    void rsnPreviewButtonClick(bool Next);
    // The list's popup: thumbnails 20 pixels larger or smaller.
    void Add1Click();
    void Delete1Click();

  protected:
    explicit TRSMPrnForm(const std::string& Caption);
    TFormControl& Add(const std::string& Name, TFormControlKind Kind, const std::string& Parent, TRect Bounds,
                      const std::string& Caption = {});
    // The list, the preview, the page buttons and the selector strip at the top of the list,
    // below a settings strip of TopHeight.
    void AddListAndPreview(int32_t TopHeight);
    // Fills the list with the images of mio's target (see rsmprnform.cpp); with FileNames
    // the entries take the source's file names.
    void CopySourceImages(bool ShowText, bool FileNames);
    // The thumbnail view behind mio's target, if any.
    TRSCustomMView* SourceView();
    // The page buttons shown for page Index of Count.
    void ShowPageButtons(int32_t Index, int32_t Count);
    // The preview view shows its bitmap again, fitted.
    void ShowPreviewPage();
    // The dialog's page of the print settings' fields, on the form (once, in Build); a change
    // of a control without a handler of its own previews after the timer.
    TRSFormPage& BuildPage(std::vector<TRSFormItem> Items);
    // Every page's controls from the record's fields.
    void LoadPages();
    // Every page's controls into the record's fields.
    void StorePages();
    TRSFormPage& Page() { return *fPage; }

    TFormHost fHost;
    std::vector<std::unique_ptr<TFormControl>> fControls;
    // Made once by AddListAndPreview: the selector of all or the selected images, the list,
    // the preview and its page buttons.
    TFormControl* fSelector = nullptr;
    TFormControl* fListBox = nullptr;
    TFormControl* fPreviewBox = nullptr;
    TFormControl* fPrevPage = nullptr;
    TFormControl* fNextPage = nullptr;
    std::unique_ptr<TFont> fFont;
    std::unique_ptr<TRastrumMView> fList;
    std::unique_ptr<TRastrumView> fView;
    std::unique_ptr<TTimer> fTimer;
    std::string fDialogCaption;
    std::unique_ptr<TRSFormPage> fPage, fSelectorPage;
    bool fHaveActivated = false;
    bool fActivating = false;
    bool fSourceHasText = false;
    int32_t fPageCount = 0;
    int32_t fTopHeight = 0;
    int32_t fOriginalDlgWidth = 0, fOriginalDlgHeight = 0, fClientW = 0, fClientH = 0;
};

} // namespace rs
